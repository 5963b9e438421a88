#!/usr/bin/env python3
"""Draws the program icon: a rounded square in the brand red with a white slanted stroke.

Writes one .ico holding 32-bit images of every size the program's icon group carries.
Usage: icon.py OUTPUT.ico
"""
import math
import struct
import sys

SIZES = (16, 24, 32, 48, 64, 128, 256)
RED = (0xE4, 0x00, 0x3A)
WHITE = (0xFF, 0xFF, 0xFF)


def rounded_square_distance(x, y, size):
    """Signed distance in pixels from (x, y) to the edge of the rounded square (negative inside)."""
    half = size / 2
    inset = max(0.5, size / 32)
    radius = size * 0.22
    qx = abs(x - half) - (half - inset - radius)
    qy = abs(y - half) - (half - inset - radius)
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0) - radius


def stroke_distance(x, y, size):
    """Signed distance from (x, y) to the slanted stroke: a segment with round ends."""
    ax, ay = 0.40 * size, 0.76 * size
    bx, by = 0.60 * size, 0.24 * size
    width = max(1.5, 0.15 * size)
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) - width / 2


def coverage(distance):
    return max(0.0, min(1.0, 0.5 - distance))


def pixels(size):
    """Rows of (b, g, r, a), top row first, with straight (not premultiplied) alpha."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            x, y = px + 0.5, py + 0.5
            square = coverage(rounded_square_distance(x, y, size))
            stroke = coverage(stroke_distance(x, y, size))
            colour = [WHITE[i] * stroke + RED[i] * (1 - stroke) for i in range(3)]
            row.append((round(colour[2]), round(colour[1]), round(colour[0]), round(255 * square)))
        rows.append(row)
    return rows


def dib(size):
    """A 32-bit BMP icon image: header, bottom-up BGRA rows, then the 1-bit AND mask."""
    rows = pixels(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes(c for p in row for c in p) for row in reversed(rows))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for px, p in enumerate(row):
            if p[3] == 0:
                bits[px // 8] |= 0x80 >> (px % 8)
        mask += bits
    return header + colour + bytes(mask)


def ico(sizes):
    images = [dib(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(ico(SIZES))
