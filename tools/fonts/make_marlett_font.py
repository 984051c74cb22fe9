#!/usr/bin/python3
"""Writes resources/fonts/Marlett.ttf, the built-in "Marlett" symbol face of our own drawing.

Menus and controls draw their small symbols as characters of this face, so they scale with the
font: "a" the check mark, "8" the sub-menu arrow, "3" "4" "5" "6" triangles pointing left,
right, up and down, "i" a round bullet and "r" a close cross. Every glyph is one em square
(ascent = em, no descent) and symbol-encoded, so GDI reaches it by the bytes of its charset.

Run once with python3-fonttools and commit the result; the build does not need Python.
"""
import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1000


def polygon(*contours):
    pen = TTGlyphPen(None)
    for points in contours:
        pen.moveTo(points[0])
        for p in points[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def circle(cx, cy, r, steps=24):
    # Clockwise, as TrueType fills outer contours.
    return [(round(cx + r * math.cos(-2 * math.pi * i / steps)), round(cy + r * math.sin(-2 * math.pi * i / steps)))
            for i in range(steps)]


GLYPHS = {
    # A thick check mark: the short arm down to the notch, the long arm up to the right.
    "a": polygon([(140, 520), (240, 620), (400, 460), (760, 820), (860, 720), (400, 260)]),
    "8": polygon([(400, 250), (400, 750), (650, 500)]),
    "3": polygon([(650, 200), (350, 500), (650, 800)]),
    "4": polygon([(350, 200), (350, 800), (650, 500)]),
    "5": polygon([(200, 350), (500, 650), (800, 350)]),
    "6": polygon([(200, 650), (800, 650), (500, 350)]),
    "i": polygon(circle(500, 500, 180)),
    "r": polygon([(200, 270), (430, 500), (200, 730), (270, 800), (500, 570), (730, 800), (800, 730), (570, 500),
                  (800, 270), (730, 200), (500, 430), (270, 200)]),
}


def main(out):
    order = [".notdef", "space"] + sorted(GLYPHS)
    glyphs = {".notdef": polygon([(0, 0), (0, EM), (EM, EM), (EM, 0)]), "space": polygon()}
    glyphs.update(GLYPHS)
    # Symbol fonts map their bytes at U+F000 + byte in a (3,0) table.
    cmap = {0xF020: "space"}
    for ch in GLYPHS:
        cmap[0xF000 + ord(ch)] = ch

    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    # The left side bearing is each outline's left edge, so the outline stays where it was drawn.
    glyf = fb.font["glyf"]
    fb.setupHorizontalMetrics({name: (EM, getattr(glyf[name], "xMin", 0)) for name in order})
    fb.setupHorizontalHeader(ascent=EM, descent=0, lineGap=0)
    fb.setupNameTable({
        "familyName": "Marlett",
        "styleName": "Regular",
        "uniqueFontIdentifier": "Quillora Marlett Regular 1.0",
        "fullName": "Marlett",
        "psName": "Marlett",
        "version": "Version 1.0",
    })
    fb.setupOS2(
        sTypoAscender=EM, sTypoDescender=0, sTypoLineGap=0, usWinAscent=EM, usWinDescent=0,
        xAvgCharWidth=EM, usWeightClass=400, fsSelection=0x40,
        ulCodePageRange1=0x80000000, ulCodePageRange2=0,
        panose={"bFamilyType": 5, "bSerifStyle": 0, "bWeight": 0, "bProportion": 0,
                "bContrast": 0, "bStrokeVariation": 0, "bArmStyle": 0, "bLetterForm": 0,
                "bMidline": 0, "bXHeight": 0},
        sxHeight=EM // 2, sCapHeight=EM)
    fb.setupPost(isFixedPitch=1, underlinePosition=-EM // 10, underlineThickness=EM // 20)
    table = fb.font["cmap"]
    table.tables = [t for t in table.tables if t.platformID == 3]
    for t in table.tables:
        t.platEncID = 0
    fb.font["head"].created = fb.font["head"].modified = 3786000000  # fixed, for a stable file
    fb.save(out)


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "fonts", "Marlett.ttf"))
