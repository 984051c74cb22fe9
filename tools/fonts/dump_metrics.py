#!/usr/bin/python3
"""Dumps the numbers our font tests check into tests/platform/data/fonts/<file>.txt.

Made once with python3-fonttools from the Debian font files and committed; the tests compare
our own table reader and measuring against these numbers, never against the font files' bytes.

Lines:
    head unitsPerEm
    os2 usWinAscent usWinDescent xAvgCharWidth ulCodePageRange1 isFixedPitch panoseFamily
    hhea ascender descender lineGap
    family <legacy family name, name ID 1>
    width <byte> <advance>      bytes 0-255 through code page 1252 (undefined bytes: notdef)
    kern <first> <second> <amount>   kern pairs whose characters are both cp1252 bytes
"""
import os
import sys

from fontTools.ttLib import TTFont

FONTS = [
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
]


def cp1252(byte):
    try:
        return ord(bytes([byte]).decode("cp1252"))
    except UnicodeDecodeError:
        return None


def dump(path, out):
    font = TTFont(path)
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    hmtx = font["hmtx"].metrics
    os2 = font["OS/2"]
    hhea = font["hhea"]
    lines = [
        "head %d" % font["head"].unitsPerEm,
        "os2 %d %d %d %d %d %d" % (os2.usWinAscent, os2.usWinDescent, os2.xAvgCharWidth,
                                   os2.ulCodePageRange1, font["post"].isFixedPitch,
                                   os2.panose.bFamilyType),
        "hhea %d %d %d" % (hhea.ascent, hhea.descent, hhea.lineGap),
        "family %s" % font["name"].getName(1, 3, 1, 0x409).toUnicode(),
    ]
    glyph_bytes = {}
    for byte in range(256):
        code = cp1252(byte)
        glyph = cmap.get(code, order[0]) if code is not None else order[0]
        lines.append("width %d %d" % (byte, hmtx[glyph][0]))
        if code is not None and code in cmap:
            glyph_bytes.setdefault(glyph, []).append(byte)
    pairs = {}
    if "kern" in font:
        for table in font["kern"].kernTables:
            for (left, right), value in table.kernTable.items():
                for a in glyph_bytes.get(left, []):
                    for b in glyph_bytes.get(right, []):
                        pairs[(a, b)] = value
    for (a, b), value in sorted(pairs.items()):
        lines.append("kern %d %d %d" % (a, b, value))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "platform", "data", "fonts")
    for path in FONTS:
        name = os.path.splitext(os.path.basename(path))[0]
        dump(path, os.path.join(folder, name + ".txt"))


if __name__ == "__main__":
    main()
