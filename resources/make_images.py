#!/usr/bin/env python3
"""Draws the extension's images into resources/ (python3 standard library only).

plus.png              a white plus sign on transparent (a mask: opaque where the plus is)
edit_overlay.png      a translucent dark rounded square with a light pencil mark
selected_overlay.png  a light tint with a checkmark badge in the lower right corner

Each at 60x60 points: name.png at 1x and name@2x.png at 2x. The PNGs are committed; run this
again only to change them.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4  # per axis, for smooth edges


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 8 bits each."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(size, shade):
    """shade(u, v) -> (r, g, b, a) floats in 0..1 at unit coordinates; supersampled."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    u = (x + (sx + 0.5) / SAMPLES) / size
                    v = (y + (sy + 0.5) / SAMPLES) / size
                    r, g, b, a = shade(u, v)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            a = acc[3] / n
            if a > 0:
                r, g, b = (acc[i] / acc[3] for i in range(3))
            else:
                r = g = b = 0.0
            row.append(tuple(max(0, min(255, round(c * 255))) for c in (r, g, b, a)))
        rows.append(row)
    return rows


def in_rounded_square(u, v, inset, radius):
    lo, hi = inset, 1 - inset
    if not (lo <= u <= hi and lo <= v <= hi):
        return False
    cx = min(max(u, lo + radius), hi - radius)
    cy = min(max(v, lo + radius), hi - radius)
    return (u - cx) ** 2 + (v - cy) ** 2 <= radius**2


def segment_distance(u, v, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(u - (ax + t * dx), v - (ay + t * dy))


def in_triangle(u, v, p, q, r):
    def side(a, b):
        return (b[0] - a[0]) * (v - a[1]) - (b[1] - a[1]) * (u - a[0])

    s1, s2, s3 = side(p, q), side(q, r), side(r, p)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


CLEAR = (0.0, 0.0, 0.0, 0.0)
WHITE = (1.0, 1.0, 1.0, 1.0)


def plus(u, v):
    half_length, half_width = 0.27, 0.045
    du, dv = abs(u - 0.5), abs(v - 0.5)
    if (du <= half_length and dv <= half_width) or (dv <= half_length and du <= half_width):
        return WHITE
    return CLEAR


def edit_overlay(u, v):
    # A pencil along the diagonal from the lower left (tip) to the upper right (end).
    tip = (0.30, 0.70)
    end = (0.70, 0.30)
    direction = ((end[0] - tip[0]) / math.hypot(end[0] - tip[0], end[1] - tip[1]),
                 (end[1] - tip[1]) / math.hypot(end[0] - tip[0], end[1] - tip[1]))
    normal = (-direction[1], direction[0])
    half_width = 0.055
    tip_length = 0.10
    body_start = (tip[0] + direction[0] * tip_length, tip[1] + direction[1] * tip_length)
    mark = 0.92
    if segment_distance(u, v, body_start, end) <= half_width:
        # a darker band near the end: the eraser
        along = (u - tip[0]) * direction[0] + (v - tip[1]) * direction[1]
        total = math.hypot(end[0] - tip[0], end[1] - tip[1])
        if total - along < 0.07:
            mark = 0.75
        return (mark, mark, mark, 0.95)
    corner1 = (body_start[0] + normal[0] * half_width, body_start[1] + normal[1] * half_width)
    corner2 = (body_start[0] - normal[0] * half_width, body_start[1] - normal[1] * half_width)
    if in_triangle(u, v, tip, corner1, corner2):
        return (mark, mark, mark, 0.95)
    if in_rounded_square(u, v, 0.0, 0.22):
        return (0.05, 0.05, 0.07, 0.55)
    return CLEAR


def selected_overlay(u, v):
    centre, radius, ring = (0.74, 0.74), 0.17, 0.035
    d = math.hypot(u - centre[0], v - centre[1])
    if d <= radius:
        # a white check inside a blue disc
        a = (centre[0] - 0.085, centre[1] + 0.005)
        b = (centre[0] - 0.025, centre[1] + 0.065)
        c = (centre[0] + 0.09, centre[1] - 0.07)
        if segment_distance(u, v, a, b) <= 0.025 or segment_distance(u, v, b, c) <= 0.025:
            return WHITE
        if d >= radius - ring:
            return WHITE
        return (0.0, 0.48, 1.0, 1.0)
    return (1.0, 1.0, 1.0, 0.30)


def main():
    for name, shade in (("plus", plus), ("edit_overlay", edit_overlay), ("selected_overlay", selected_overlay)):
        for scale, suffix in ((1, ""), (2, "@2x")):
            size = 60 * scale
            write_png(os.path.join(HERE, f"{name}{suffix}.png"), size, size, render(size, shade))


if __name__ == "__main__":
    main()
