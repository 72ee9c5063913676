#!/usr/bin/env python3
"""Writes a product-like package for the unpacking benchmark, the same bytes for the same seed,
or its files as a tree for the end-to-end benchmark to pack with Info-ZIP zip.

Usage: make_package.py OUT.zip [--seed N] [--scale F] [--files G]
       make_package.py OUT_DIR --directory [...]    the same files, written under OUT_DIR
About 2,000 files (G times as many) in nested directories (scale 1 gives an archive of about
285 MB, about 575 MB unpacked, whatever the number of files): text (sources, markup, settings; deflated about 3:1), binaries (code, tables and padding;
deflated about 2:1) and media (already compressed, stored as zip stores what does not shrink), plus
the directory entries zip -r writes. Deflate level 6, zip's default.
"""
import argparse
import os
import random
import zipfile

# (kind, files, total unpacked MiB at scale 1, lognormal sigma of the sizes, extensions)
KINDS = [
    ("text", 1300, 220, 1.3, [".cpp", ".h", ".json", ".xml", ".html", ".ini", ".txt", ".qml", ".css", ".js"]),
    ("binary", 450, 230, 1.6, [".so", ".dll", ".bin", ".dat", ".pak", ".exe"]),
    ("media", 250, 100, 1.0, [".png", ".jpg", ".ogg", ".mp4", ".woff2"]),
]
TOP = ["bin", "lib", "plugins", "resources", "share", "locale", "data"]


def directory_tree(rng):
    """About 60 directories, up to five levels deep."""
    directories = list(TOP)
    while len(directories) < 60:
        parent = rng.choice(directories)
        if parent.count("/") >= 4:
            continue
        directories.append(f"{parent}/{rng.choice(['core', 'ui', 'net', 'img', 'snd', 'fonts', 'x64', 'gen', 'doc', 'ext'])}{len(directories)}")
    return directories


def sizes(rng, count, total, sigma):
    raw = [rng.lognormvariate(0, sigma) for _ in range(count)]
    factor = total / sum(raw)
    return [max(64, int(r * factor)) for r in raw]


def text_pool(rng, size):
    """Lines of words from a skewed vocabulary, many of them repeating a recent line with a small
    change, as sources and markup do: deflates about 4:1."""
    letters = "eeettaaoinnsshrrdlcumwfgypbvk_"
    vocabulary = ["".join(rng.choices(letters, k=rng.randint(2, 10))) for _ in range(3000)]
    weights = [1 / (rank + 1) ** 1.1 for rank in range(len(vocabulary))]
    separators = [" ", " ", " ", ", ", "(", ") ", " = ", ".", "->", "::"]
    lines, have = [], 0
    while have < size:
        if len(lines) > 50 and rng.random() < 0.5:
            line = rng.choice(lines[-300:])
            line = line.replace(rng.choice(vocabulary[:50]), rng.choice(vocabulary[:200]), 1)
        else:
            words = rng.choices(vocabulary, weights, k=rng.randint(2, 12))
            line = " " * (4 * rng.randint(0, 4)) + "".join(w + rng.choice(separators) for w in words) + ";"
        lines.append(line)
        have += len(line) + 1
    return "\n".join(lines).encode()[:size]


def text_bytes(rng, pool, size):
    parts, have = [], 0
    while have < size:
        start = rng.randrange(len(pool) - 70000)
        part = pool[start:start + min(size - have, rng.randint(4096, 65536))]
        parts.append(part)
        have += len(part)
    return b"".join(parts)


# Machine code is dominated by a few opcodes and small operands.
CODE_TABLE = bytes(([0x00] * 96 + [0xff] * 24 + [0x48, 0x89, 0x8b, 0xe8, 0x0f, 0x85, 0x74, 0xc3] * 8 +
                    list(range(256)))[:256])


def binary_bytes(rng, pool, size):
    parts, have = [], 0
    while have < size:
        n = min(size - have, rng.randint(2048, 32768))
        kind = rng.random()
        if kind < 0.55:
            parts.append(rng.randbytes(n).translate(CODE_TABLE))  # code
        elif kind < 0.72:
            parts.append(bytes(n))  # padding and zeroed tables
        elif kind < 0.82:
            parts.append(rng.randbytes(n))  # packed or encrypted data
        else:
            parts.append(text_bytes(rng, pool, n))  # strings and resources
        have += n
    return b"".join(parts)


def package_files(args):
    """Yields (name, bytes, mode, zip method) for every file, in the order they are written."""
    rng = random.Random(args.seed)
    directories = directory_tree(rng)
    pool = text_pool(rng, 8 << 20)
    names = set()
    for kind, count, total_mib, sigma, extensions in KINDS:
        count = round(count * args.files)
        for index, size in enumerate(sizes(rng, count, total_mib * args.scale * (1 << 20), sigma)):
            name = f"{rng.choice(directories)}/{kind}{index:04d}{rng.choice(extensions)}"
            while name in names:
                name = name.replace("/", "/x", 1)
            names.add(name)
            mode = 0o755 if kind == "binary" else 0o644
            if kind == "text":
                yield name, text_bytes(rng, pool, size), mode, zipfile.ZIP_DEFLATED
            elif kind == "binary":
                yield name, binary_bytes(rng, pool, size), mode, zipfile.ZIP_DEFLATED
            else:
                yield name, rng.randbytes(size), mode, zipfile.ZIP_STORED


def write_archive(args):
    rng = random.Random(args.seed)
    when = (2024, 12, 1, 10, 30, 0)
    with zipfile.ZipFile(args.out, "w", allowZip64=False) as archive:
        for directory in directory_tree(rng):
            info = zipfile.ZipInfo(directory + "/", when)
            info.create_system = 3
            info.external_attr = (0o40755 << 16) | 0x10
            archive.writestr(info, b"")
        for name, data, mode, method in package_files(args):
            info = zipfile.ZipInfo(name, when)
            info.create_system = 3
            info.external_attr = (0o100000 | mode) << 16
            archive.writestr(info, data, compress_type=method, compresslevel=6)


def write_directory(args):
    """The same files as a tree, for an archiver of one's choice to pack."""
    for name, data, mode, _ in package_files(args):
        path = os.path.join(args.out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=20241216)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--files", type=float, default=1.0)
    parser.add_argument("--directory", action="store_true", help="write the files under OUT, no archive")
    args = parser.parse_args()
    (write_directory if args.directory else write_archive)(args)


if __name__ == "__main__":
    main()
