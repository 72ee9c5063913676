#!/usr/bin/env python3
"""Draws the Windows build's pictures at build time, in plain Python (the cross build has no host
toolkit): the 48 x 48 program icon as an .ico file and the wordmark for the progress panel as raw
premultiplied BGRA pixels. Same drawing as ui/tools/draw_images.cpp: strokes only, no fonts.

usage: draw_images.py LOGO.bgra ICON.ico
"""
import math
import struct
import sys

BRAND = (0x1E, 0x6F, 0xD9)
LIGHT = (0x8E, 0xB7, 0xEC)  # the brand colour lightened by half, for the underline
CELL = 130.0


def wordmark():
    """The strokes of "ZARVO" in a 100 x 140 cell per letter, as lists of points."""
    lines = [
        [(0, 0), (100, 0), (0, 140), (100, 140)],
        [(CELL + 0, 140), (CELL + 50, 0), (CELL + 100, 140)],
        [(CELL + 20, 88), (CELL + 80, 88)],
        [(2 * CELL + x, y) for x, y in [(0, 140), (0, 0), (68, 0), (96, 22), (96, 48), (68, 70), (0, 70)]],
        [(2 * CELL + 48, 70), (2 * CELL + 100, 140)],
        [(3 * CELL + 0, 0), (3 * CELL + 50, 140), (3 * CELL + 100, 0)],
    ]
    cx, cy = 4 * CELL + 50, 70
    ring = [(cx + 50 * math.cos(2 * math.pi * k / 96), cy + 70 * math.sin(2 * math.pi * k / 96))
            for k in range(97)]
    lines.append(ring)
    return lines


def segments(polylines):
    return [(a, b) for line in polylines for a, b in zip(line, line[1:])]


def distance(p, seg):
    (ax, ay), (bx, by) = seg
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - ay) * dy) / length2))
    return math.hypot(p[0] - ax - t * dx, p[1] - ay - t * dy)


def stroke_coverage(p, segs, half_width, pixel):
    """Anti-aliased coverage of a round-capped stroke; pixel is one pixel's size in p's units."""
    d = min(distance(p, s) for s in segs)
    return max(0.0, min(1.0, (half_width - d) / pixel + 0.5))


def over(dst, colour, alpha):
    """Paints colour with alpha over a premultiplied (r, g, b, a) pixel."""
    r, g, b, a = dst
    return (colour[0] * alpha + r * (1 - alpha), colour[1] * alpha + g * (1 - alpha),
            colour[2] * alpha + b * (1 - alpha), alpha + a * (1 - alpha))


def draw_logo():
    """Twice the 147 x 42 the window shows, on a 1000 x 300 design grid."""
    width, height = 2 * 147, 2 * 42
    sx, sy = width / 1000.0, height / 300.0
    pixel = (1 / sx + 1 / sy) / 2
    letters = segments(wordmark())
    underline = [((0, 200), (630, 200))]
    pixels = []
    for py in range(height):
        for px in range(width):
            p = ((px + 0.5) / sx - 90, (py + 0.5) / sy - 60)
            value = (0.0, 0.0, 0.0, 0.0)
            value = over(value, LIGHT, stroke_coverage(p, underline, 5, pixel))
            value = over(value, BRAND, stroke_coverage(p, letters, 12, pixel))
            pixels.append(value)
    return width, height, pixels


def rounded_box_coverage(x, y, left, top, size, radius):
    """Coverage of a rounded square from its signed distance."""
    cx, cy = left + size / 2, top + size / 2
    qx, qy = abs(x - cx) - size / 2 + radius, abs(y - cy) - size / 2 + radius
    outside = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
    return max(0.0, min(1.0, 0.5 - outside))


def draw_icon():
    z = segments([[(14, 13), (34, 13), (14, 35), (34, 35)]])
    pixels = []
    for py in range(48):
        for px in range(48):
            p = (px + 0.5, py + 0.5)
            value = over((0.0, 0.0, 0.0, 0.0), BRAND, rounded_box_coverage(p[0], p[1], 1, 1, 46, 9))
            value = over(value, (255, 255, 255), stroke_coverage(p, z, 2.5, 1.0))
            pixels.append(value)
    return pixels


def byte(v):
    return max(0, min(255, int(round(v))))


def write_logo(path):
    width, height, pixels = draw_logo()
    with open(path, "wb") as out:
        out.write(struct.pack("<II", width, height))
        # Premultiplied, top row first: what the system's alpha blending takes as it is.
        out.write(bytes(b for r, g, b_, a in pixels for b in (byte(b_), byte(g), byte(r), byte(a * 255))))


def write_icon(path):
    pixels = draw_icon()
    rows = []
    for row in reversed(range(48)):  # bitmaps in icons are stored bottom row first
        for r, g, b, a in pixels[row * 48:(row + 1) * 48]:
            # Icons hold straight (not premultiplied) colours.
            un = (lambda v: v / a) if a > 0 else (lambda v: 0)
            rows.append(bytes((byte(un(b)), byte(un(g)), byte(un(r)), byte(a * 255))))
    colour = b"".join(rows)
    mask = bytes(48 * 8)  # all zero: the alpha channel decides
    header = struct.pack("<IiiHHIIiiII", 40, 48, 96, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = header + colour + mask
    with open(path, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, 1))
        out.write(struct.pack("<BBBBHHII", 48, 48, 0, 0, 1, 32, len(image), 6 + 16))
        out.write(image)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    write_logo(sys.argv[1])
    write_icon(sys.argv[2])
