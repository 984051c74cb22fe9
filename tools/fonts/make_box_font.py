#!/usr/bin/python3
"""Writes resources/fonts/QuilloraBox.ttf, the fixed-advance face of the headless font set.

Every glyph advances by exactly one em (1000 units) and the cell is 800 units above the
baseline and 200 below, so layout expectations become arithmetic: at em 256 a glyph is 256
wide, and ascent + descent is the em at every size (a 4:1 split never rounds both halves up).
At ems that are multiples of 5 the glyph edges fall on whole pixels. Most characters draw a filled em box; "p" fills only the
part below the baseline and "E" with acute only the part above it, so tests can find the
baseline in pixels. The kern table holds two pairs with round amounts.

Run once with python3-fonttools and commit the result; the build does not need Python.
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0, table__k_e_r_n

EM = 1000
ASCENT = 800
DESCENT = 200

RANGES = [
    (0x0020, 0x007E), (0x00A0, 0x024F), (0x0370, 0x03FF), (0x0400, 0x04FF),
    (0x2000, 0x206F), (0x20A0, 0x20CF), (0x2100, 0x215F), (0x2190, 0x21FF),
    (0x2200, 0x22FF), (0x25A0, 0x25FF), (0x2600, 0x26FF),
]
SPACES = {0x0020, 0x00A0, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
          0x2007, 0x2008, 0x2009, 0x200A, 0x200B, 0x202F, 0x205F, 0x2060}


def rect_glyph(y0, y1):
    pen = TTGlyphPen(None)
    if y1 > y0:
        pen.moveTo((0, y0))
        pen.lineTo((0, y1))
        pen.lineTo((EM, y1))
        pen.lineTo((EM, y0))
        pen.closePath()
    return pen.glyph()


def notdef_glyph():
    # A hollow box, so a missing character is told apart from the filled box in pixels.
    pen = TTGlyphPen(None)
    pen.moveTo((0, -DESCENT))
    pen.lineTo((0, ASCENT))
    pen.lineTo((EM, ASCENT))
    pen.lineTo((EM, -DESCENT))
    pen.closePath()
    t = EM // 8
    pen.moveTo((t, -DESCENT + t))
    pen.lineTo((EM - t, -DESCENT + t))
    pen.lineTo((EM - t, ASCENT - t))
    pen.lineTo((t, ASCENT - t))
    pen.closePath()
    return pen.glyph()


def main(out):
    order = [".notdef", "space", "box", "below", "above"]
    cmap = {}
    for first, last in RANGES:
        for code in range(first, last + 1):
            cmap[code] = "box"
    for code in SPACES:
        cmap[code] = "space"
    cmap[ord("p")] = "below"
    cmap[0x00C9] = "above"
    # The A, V, T glyphs carry the kerning pairs, so they need their own glyphs.
    for ch in "AVT":
        order.append(ch)
        cmap[ord(ch)] = ch

    glyphs = {
        ".notdef": notdef_glyph(),
        "space": rect_glyph(0, 0),
        "box": rect_glyph(-DESCENT, ASCENT),
        "below": rect_glyph(-DESCENT, 0),
        "above": rect_glyph(0, ASCENT),
    }
    for ch in "AVT":
        glyphs[ch] = rect_glyph(-DESCENT, ASCENT)

    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (EM, 0) for name in order})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    fb.setupNameTable({
        "familyName": "Quillora Box",
        "styleName": "Regular",
        "uniqueFontIdentifier": "Quillora Box Regular 1.0",
        "fullName": "Quillora Box",
        "psName": "QuilloraBox-Regular",
        "version": "Version 1.0",
    })
    fb.setupOS2(
        sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
        usWinAscent=ASCENT, usWinDescent=DESCENT,
        xAvgCharWidth=EM, usWeightClass=400, fsSelection=0x40,
        ulCodePageRange1=0x1, ulCodePageRange2=0,
        panose={"bFamilyType": 2, "bSerifStyle": 11, "bWeight": 5, "bProportion": 9,
                "bContrast": 2, "bStrokeVariation": 2, "bArmStyle": 2, "bLetterForm": 2,
                "bMidline": 2, "bXHeight": 4},
        sxHeight=ASCENT // 2, sCapHeight=ASCENT,
        yStrikeoutSize=EM // 20, yStrikeoutPosition=EM * 3 // 10)
    fb.setupPost(isFixedPitch=1, underlinePosition=-EM // 10, underlineThickness=EM // 20)

    kern = table__k_e_r_n()
    kern.version = 0
    sub = KernTable_format_0()
    sub.version = 0
    sub.coverage = 1
    sub.format = 0
    sub.kernTable = {("A", "V"): -125, ("T", "A"): -250}
    kern.kernTables = [sub]
    fb.font["kern"] = kern

    fb.font["head"].created = fb.font["head"].modified = 3786000000  # fixed, for a stable file
    fb.save(out)


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "fonts", "QuilloraBox.ttf"))
