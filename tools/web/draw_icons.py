#!/usr/bin/env python3
"""Draws the page's app icons (a rag-doll fighter throwing a punch) into OUT_DIR as PNG files:
icon-192.png, icon-512.png and icon-maskable-512.png (the figure kept inside the middle 80 %, for
launchers that cut the icon to a circle). Only the standard library: shapes are distance fields,
anti-aliased over one pixel."""
import math
import pathlib
import struct
import sys
import zlib

BACKGROUND_TOP = (0x22, 0x2a, 0x44)
BACKGROUND_BOTTOM = (0x10, 0x13, 0x1c)
ACCENT = (0xf2, 0x9a, 0x2e)  # the fighter
PAPER = (0xf2, 0xe9, 0xc9)   # the head and fists
SHADOW = (0x08, 0x0a, 0x10)


def capsule(px, py, ax, ay, bx, by, r):
    """Distance from (px, py) to a capsule from a to b of radius r (negative inside)."""
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - ax - t * dx, py - ay - t * dy) - r


def circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


# The figure in a unit square (0..1, y down): trunk, legs apart, one arm punching to the right,
# the other guarding, the head tilted into the blow.
LIMBS = [
    ((0.47, 0.40, 0.50, 0.62), 0.085),  # trunk
    ((0.49, 0.62, 0.36, 0.84), 0.050),  # left leg
    ((0.51, 0.62, 0.63, 0.83), 0.050),  # right leg
    ((0.50, 0.43, 0.80, 0.36), 0.045),  # punching arm
    ((0.46, 0.44, 0.32, 0.52), 0.042),  # guarding upper arm
    ((0.32, 0.52, 0.38, 0.38), 0.040),  # guarding forearm
]
HEAD = (0.49, 0.25, 0.095)
FISTS = [(0.82, 0.355, 0.060), (0.385, 0.37, 0.052)]
FEET = [((0.36, 0.84, 0.29, 0.85), 0.040), ((0.63, 0.83, 0.71, 0.85), 0.040)]


def shade(u, v, px):
    """Colour at (u, v) of the unit square; px is one pixel in those units."""
    t = v
    colour = [BACKGROUND_TOP[i] * (1 - t) + BACKGROUND_BOTTOM[i] * t for i in range(3)]

    def over(rgb, distance):
        a = max(0.0, min(1.0, 0.5 - distance / px))
        if a > 0:
            for i in range(3):
                colour[i] = colour[i] * (1 - a) + rgb[i] * a

    # A soft ground shadow, then the figure.
    over(SHADOW, (math.hypot((u - 0.5) / 0.28, (v - 0.87) / 0.04) - 1) * 0.04 + 0.01)
    body = min(capsule(u, v, *seg, r) for seg, r in LIMBS + FEET)
    over(ACCENT, body)
    over(PAPER, min(circle(u, v, *HEAD), *(circle(u, v, *f) for f in FISTS)))
    return colour


def draw(size, inset):
    """size x size pixels; the figure scaled into the middle (1 - 2 inset) of the square."""
    rows = []
    span = 1 - 2 * inset
    px = 1.0 / (size * span)
    for y in range(size):
        row = bytearray([0])  # PNG filter: none
        for x in range(size):
            u = ((x + 0.5) / size - inset) / span
            v = ((y + 0.5) / size - inset) / span
            r, g, b = shade(u, v, px)
            row += bytes((int(r + 0.5), int(g + 0.5), int(b + 0.5)))
        rows.append(bytes(row))
    return png(size, size, b"".join(rows))


def png(width, height, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    for name, size, inset in (("icon-192.png", 192, 0.04), ("icon-512.png", 512, 0.04),
                              ("icon-maskable-512.png", 512, 0.14)):
        (out / name).write_bytes(draw(size, inset))


if __name__ == "__main__":
    main()
