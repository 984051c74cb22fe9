#!/usr/bin/env python3
"""Writes the shared glyph strip as a PNG from its text source.

The source holds blocks headed "glyph N: description", N counting from 0 without gaps, each
followed by 16 rows of colour letters (16 wide for glyphs 0-21, 21 wide from 22 on); lines
starting with "#" and blank lines between blocks are ignored.

usage: draw_glyphs.py SOURCE OUT.png
"""
import re
import struct
import sys
import zlib

COLOURS = {
    ".": (128, 128, 0),  # the key colour
    "K": (0, 0, 0),
    "g": (128, 128, 128),
    "W": (255, 255, 255),
    "R": (204, 0, 0),
    "G": (0, 140, 40),
    "B": (32, 74, 160),
}
HEIGHT = 16


def width_of(n):
    return 16 if n < 22 else 21


def read_glyphs(path):
    glyphs = []
    rows = None
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if line.startswith("#"):
            continue
        header = re.match(r"glyph (\d+):", line)
        if header:
            if int(header.group(1)) != len(glyphs):
                sys.exit(f"{path}:{number}: glyph {header.group(1)} out of order")
            rows = []
            glyphs.append(rows)
            continue
        if not line:
            continue
        if rows is None:
            sys.exit(f"{path}:{number}: a row before the first glyph")
        n = len(glyphs) - 1
        if len(line) != width_of(n) or any(c not in COLOURS for c in line):
            sys.exit(f"{path}:{number}: glyph {n} needs rows of {width_of(n)} colour letters")
        rows.append(line)
    for n, rows in enumerate(glyphs):
        if len(rows) != HEIGHT:
            sys.exit(f"{path}: glyph {n} has {len(rows)} rows, not {HEIGHT}")
    return glyphs


def write_png(path, width, height, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for px in pixels[y * width:(y + 1) * width] for v in px) for y in range(height))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def main():
    source, target = sys.argv[1], sys.argv[2]
    glyphs = read_glyphs(source)
    width = sum(width_of(n) for n in range(len(glyphs)))
    pixels = []
    for y in range(HEIGHT):
        for rows in glyphs:
            pixels.extend(COLOURS[c] for c in rows[y])
    write_png(target, width, HEIGHT, pixels)


main()
