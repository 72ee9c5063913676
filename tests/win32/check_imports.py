#!/usr/bin/env python3
"""Holds Windows programs to what Windows XP SP3 loads: PE32 for i386, loader versions of 5.1 or
lower, the GUI subsystem, large-address-aware (4 GiB of address space under WOW64 for the download
buffer), no COMCTL32 function that only its version 6 exports by name (a manifest beside the
program may activate version 5.8x, where the loader would refuse it), and no import that the list
kept in the tree does not name. Each line of the list is one DLL!function present in Windows XP
SP3 and where a person found that out: Microsoft's page (whose minimum must then be XP SP3 or
older), the export table of the DLL XP SP3 ships (for a page that names only the current SDK's
minimum), or XP's own msvcrt.dll. A line without a source, or whose page names a later Windows
without the export table to answer for it, fails; so does a line no program imports any more.

Usage: check_imports.py OBJDUMP LIST PROGRAM...
"""
import re
import struct
import subprocess
import sys

# The minimums a page may give for its answer to stand on its own: all of them are XP SP3 or older.
DOCUMENTED_ON_XP = {"Windows 2000", "Windows XP", "Windows XP SP2", "Windows XP SP3"}
# Where an answer comes from (windows_imports.txt's header says what each one means).
DOCS, XP_EXPORTS, XP_MSVCRT = "docs", "xp-exports", "xp-msvcrt"
I386 = 0x14C
PE32 = "010b"
XP = (5, 1)
LARGE_ADDRESS_AWARE = 0x20
# Exported by name from COMCTL32 version 6 only; version 5.8x has them as unnamed ordinals.
COMCTL32_VERSION_6_ONLY = {"SetWindowSubclass", "DefSubclassProc", "RemoveWindowSubclass", "GetWindowSubclass"}


def line_problem(name, source, minimum):
    """What is wrong with one line of the list, or None."""
    dll, bang, function = name.partition("!")
    if not bang or not function:
        return f"not DLL!function: {name}"
    if source == DOCS:
        if minimum not in DOCUMENTED_ON_XP:
            return (f"{name}: its page gives {minimum or 'no Windows'}, not XP SP3 or older (accepted: "
                    f"{', '.join(sorted(DOCUMENTED_ON_XP))}); if XP SP3's DLL exports it, say {XP_EXPORTS}")
    elif source == XP_EXPORTS:
        if not minimum:
            return f"{name}: {XP_EXPORTS} needs the later Windows its page gives"
    elif source == XP_MSVCRT:
        if dll.lower() != "msvcrt.dll" or minimum:
            return f"{name}: {XP_MSVCRT} stands alone, and for msvcrt.dll only"
    else:
        return f"{name}: source {source or 'missing'}, not {DOCS}, {XP_EXPORTS} or {XP_MSVCRT}"
    return None


def read_list(path):
    allowed, problems = {}, []
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split(" ", 2)
            name, source, minimum = (fields + ["", ""])[:3]
            problem = line_problem(name, source, minimum.strip())
            if problem:
                problems.append(f"{path}:{number}: {problem}")
            dll, _, function = name.partition("!")
            allowed[(dll.lower(), function)] = number
    return allowed, problems


def machine(program):
    with open(program, "rb") as f:
        head = f.read(4096)
    (pe,) = struct.unpack_from("<I", head, 0x3C)
    if head[pe:pe + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", head, pe + 4)[0]


def header_and_imports(objdump, program):
    text = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
    fields = dict(re.findall(r"^(\w+)\s+(\S+)", text, re.MULTILINE))
    imports, dll = set(), None
    for line in text.splitlines():
        named = re.match(r"\s+DLL Name: (\S+)", line)
        if named:
            dll = named.group(1).lower()
            continue
        entry = re.match(r"\t[0-9a-f]+\t +(\d+) +(\S*)", line)
        if dll and entry:
            imports.add((dll, entry.group(2) or f"<ordinal {entry.group(1)}>"))
        elif not line.strip():
            pass
        elif not line.startswith("\t"):
            dll = None
    return fields, imports


def check_header(program, fields):
    problems = []
    if fields.get("Magic") != PE32:
        problems.append(f"{program}: Magic {fields.get('Magic')}, not {PE32} (PE32)")
    if machine(program) != I386:
        problems.append(f"{program}: machine {machine(program)!r}, not i386 (0x14c)")
    for kind in ("OSystem", "Subsystem"):
        version = (int(fields.get(f"Major{kind}Version", "99")), int(fields.get(f"Minor{kind}Version", "99")))
        if version > XP:
            problems.append(f"{program}: {kind} version {version[0]}.{version[1]}, above XP's 5.1")
    if fields.get("Subsystem") != "00000002":
        problems.append(f"{program}: subsystem {fields.get('Subsystem')}, not the GUI (2)")
    if not int(fields.get("Characteristics", "0"), 16) & LARGE_ADDRESS_AWARE:
        problems.append(f"{program}: not large-address-aware (link with --large-address-aware)")
    return problems


def main(objdump, list_path, programs):
    allowed, problems = read_list(list_path)
    used = set()
    for program in programs:
        fields, imports = header_and_imports(objdump, program)
        problems += check_header(program, fields)
        for dll, function in sorted(imports):
            if dll == "comctl32.dll" and function in COMCTL32_VERSION_6_ONLY:
                problems.append(f"{program}: imports {dll}!{function}, which only COMCTL32 version 6 "
                                "exports by name: with an older one the program does not load")
            elif (dll, function) not in allowed:
                problems.append(f"{program}: imports {dll}!{function}, which {list_path} does not list: "
                                "check its minimum Windows and add it")
        used |= imports
    for (dll, function), number in sorted(allowed.items(), key=lambda item: item[1]):
        if (dll, function) not in used:
            problems.append(f"{list_path}:{number}: {dll}!{function} is imported by none of the programs")
    for problem in problems:
        print(problem)
    print(f"{len(used)} imports of {len(programs)} programs checked against {len(allowed)} listed")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
