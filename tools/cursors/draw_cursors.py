#!/usr/bin/env python3
"""Draws the program's own mouse cursors as 32 x 32 text pictures with hot spots.

Every cursor is composed from a few shapes (pointer arrow, text caret, small badges for the
format brush, the highlighter and the font colour, hands, arrows, table and picture marks).
Glyphs are drawn in ink and get a one-pixel white rim so that they stay visible on any
background. The output is one file per cursor, "hotspot X Y" followed by 32 rows of 32
characters ('.' transparent, K black, W white, G grey, L light grey, R red, Y yellow, B blue,
N green, O orange, C cyan), which tools/resc compiles into cursor resources.

usage: draw_cursors.py OUTDIR     (the committed output lives in resources/cursors)
"""
import os
import sys

SIZE = 32


class Pic:
    def __init__(self):
        self.px = [['.'] * SIZE for _ in range(SIZE)]
        self.hot = (0, 0)

    def set(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def get(self, x, y):
        return self.px[y][x] if 0 <= x < SIZE and 0 <= y < SIZE else '.'

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def rect(self, x0, y0, x1, y1, c, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge:
                    self.set(x, y, c)
                elif fill:
                    self.set(x, y, fill)

    def polygon(self, pts, fill, edge):
        ys = [p[1] for p in pts]
        for y in range(min(ys), max(ys) + 1):
            xs = []
            for i in range(len(pts)):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % len(pts)]
                if (ya <= y < yb) or (yb <= y < ya):
                    xs.append(xa + (y - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(round(xs[i])), int(round(xs[i + 1])) + 1):
                    self.set(x, y, fill)
        if edge:
            for i in range(len(pts)):
                self.line(*pts[i], *pts[(i + 1) % len(pts)], edge)

    def circle(self, cx, cy, r, c, fill=None):
        for y in range(cy - r - 1, cy + r + 2):
            for x in range(cx - r - 1, cx + r + 2):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if abs(d - r) < 0.6:
                    self.set(x, y, c)
                elif fill and d < r:
                    self.set(x, y, fill)

    def rim(self):
        """A white rim around everything drawn so far that is not white already."""
        add = []
        for y in range(SIZE):
            for x in range(SIZE):
                if self.px[y][x] != '.':
                    continue
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (-1, -1), (1, -1), (-1, 1)):
                    if self.get(x + dx, y + dy) not in '.W':
                        add.append((x, y))
                        break
        for x, y in add:
            self.set(x, y, 'W')

    def text(self):
        rows = ''.join(''.join(r) + '\n' for r in self.px)
        return 'hotspot %d %d\n%s' % (self.hot[0], self.hot[1], rows)


# ---- Shapes

def arrow(p, x=0, y=0):
    """The pointer arrow with its tip at (x, y): white, black edge, over what was drawn."""
    p.rim()
    pts = [(0, 0), (0, 15), (4, 11), (7, 17), (9, 16), (6, 10), (11, 10)]
    p.polygon([(x + a, y + b) for a, b in pts], 'W', 'K')
    p.hot = (x, y)


def arrow_right(p, x, y):
    """The line-selection arrow, pointing up and to the right with its tip at (x, y)."""
    pts = [(0, 0), (-11, 0), (-7, 4), (-13, 10), (-10, 13), (-4, 7), (0, 11)]
    p.polygon([(x + a, y + b) for a, b in pts], 'W', 'K')
    p.hot = (x, y)


def caret(p, x, y, italic=False, ink='K'):
    """The text caret (I-beam), its middle at (x, y)."""
    top, bottom = y - 8, y + 8
    lean = 3 if italic else 0
    p.line(x + lean, top, x - lean, bottom, ink)
    p.line(x + lean - 3, top, x + lean + 3, top, ink)
    p.line(x - lean - 3, bottom, x - lean + 3, bottom, ink)
    p.rim()
    p.hot = (x, y)


def cell_arrow(p, x, y):
    """The small black arrow that selects a table cell, tip at (x, y), pointing up-right."""
    p.polygon([(x, y), (x - 7, y), (x - 5, y + 2), (x - 9, y + 6), (x - 6, y + 9), (x - 2, y + 5), (x, y + 7)],
              'K', 'K')
    p.rim()
    p.hot = (x, y)


def column_arrow(p, x, y):
    """The short black arrow that selects a table column, pointing down to (x, y)."""
    p.polygon([(x, y), (x - 5, y - 5), (x - 2, y - 5), (x - 2, y - 11), (x + 2, y - 11), (x + 2, y - 5), (x + 5, y - 5)],
              'K', 'K')
    p.rim()
    p.hot = (x, y)


def brush(p, x, y):
    """The format brush badge, its top-left at (x, y)."""
    p.rect(x, y, x + 9, y + 4, 'K', 'Y')
    p.line(x + 9, y + 2, x + 11, y + 2, 'K')
    p.line(x + 11, y + 2, x + 11, y + 6, 'K')
    p.line(x + 11, y + 6, x + 5, y + 6, 'K')
    p.rect(x + 4, y + 6, x + 6, y + 12, 'K', 'G')
    p.rim()


def highlighter(p, x, y):
    """The highlighter badge: a slanted marker with a yellow tip."""
    p.polygon([(x + 2, y + 10), (x + 9, y + 3), (x + 12, y + 6), (x + 5, y + 13)], 'L', 'K')
    p.polygon([(x, y + 12), (x + 2, y + 10), (x + 5, y + 13), (x + 3, y + 15)], 'Y', 'K')
    p.rim()


def font_color(p, x, y):
    """The font-colour badge: a letter A over a red bar."""
    p.line(x + 5, y, x + 1, y + 9, 'K')
    p.line(x + 5, y, x + 9, y + 9, 'K')
    p.line(x + 3, y + 6, x + 7, y + 6, 'K')
    p.rect(x, y + 11, x + 10, y + 13, 'R', 'R')
    p.rim()


def page(p, x0, y0, x1, y1, dotted=True):
    """A small text block being dragged."""
    for x in range(x0, x1 + 1):
        for y in (y0, y1):
            if not dotted or (x - x0) % 2 == 0:
                p.set(x, y, 'K')
    for y in range(y0, y1 + 1):
        for x in (x0, x1):
            if not dotted or (y - y0) % 2 == 0:
                p.set(x, y, 'K')


def plus(p, x, y, c='K'):
    p.rect(x - 3, y - 1, x + 3, y + 1, c, c)
    p.rect(x - 1, y - 3, x + 1, y + 3, c, c)


def minus(p, x, y, c='K'):
    p.rect(x - 3, y - 1, x + 3, y + 1, c, c)


def cross(p, x, y, c='R'):
    for d in range(-3, 4):
        p.set(x + d, y + d, c)
        p.set(x + d, y - d, c)
        p.set(x + d + 1, y + d, c)
        p.set(x + d + 1, y - d, c)


def head(p, x, y, dx, dy, c='K', size=4):
    """An arrow head with its tip at (x, y) pointing along (dx, dy)."""
    for i in range(size + 1):
        for j in range(-i, i + 1):
            if dx:
                p.set(x - dx * i, y + j, c)
            else:
                p.set(x + j, y - dy * i, c)


def double_arrow(p, cx, cy, horizontal, length=10, c='K'):
    if horizontal:
        p.rect(cx - length + 3, cy, cx + length - 3, cy, c)
        head(p, cx - length, cy, -1, 0, c)
        head(p, cx + length, cy, 1, 0, c)
    else:
        p.rect(cx, cy - length + 3, cx, cy + length - 3, c)
        head(p, cx, cy - length, 0, -1, c)
        head(p, cx, cy + length, 0, 1, c)


def four_arrows(p, cx, cy, length=10):
    double_arrow(p, cx, cy, True, length)
    double_arrow(p, cx, cy, False, length)


def splitter(p, vertical, double, inward=False):
    """A bar (or two) across the middle with arrows on either side, pointing away from it or,
    inward, towards it; vertical bars have their arrows left and right."""
    def at(u, v):  # u runs along the bar, v across it
        return (v, u) if vertical else (u, v)

    for v in ((14, 17) if double else (15, 16)):
        p.line(*at(6, v), *at(26, v), 'K')
    for side in (-1, 1):
        tip, stem = (16 + side * 4, 16 + side * 11) if inward else (16 + side * 11, 16 + side * 4)
        (x, y), (sx, sy) = at(16, tip), at(16, stem)
        p.line(x, y, sx, sy, 'K')
        d = side if not inward else -side
        head(p, x, y, d if vertical else 0, 0 if vertical else d)
    p.rim()
    p.hot = (16, 16)


def hand(p, closed):
    """An open or closed hand, the palm about the middle."""
    if closed:
        p.polygon([(8, 12), (24, 12), (26, 16), (25, 24), (20, 28), (12, 28), (8, 24), (7, 16)], 'W', 'K')
        for x in (12, 16, 20):
            p.line(x, 12, x, 15, 'K')
        p.line(8, 16, 11, 18, 'K')
    else:
        for x, top in ((10, 7), (14, 4), (18, 4), (22, 7)):
            p.rect(x, top, x + 3, 17, 'K', 'W')
        p.polygon([(6, 16), (10, 16), (10, 17), (25, 17), (25, 24), (20, 28), (12, 28), (4, 19)], 'W', 'K')
    p.rim()
    p.hot = (16, 16)


def magnifier(p):
    p.circle(12, 12, 7, 'K', 'W')
    p.circle(12, 12, 6, 'K')
    for d in range(6):
        p.rect(17 + d, 17 + d, 19 + d, 19 + d, 'K', 'K')
    p.rim()
    p.hot = (12, 12)


def wheel(p, h, v):
    """The wheel-scrolling cursor: a centre dot with the directions it scrolls in."""
    p.circle(16, 16, 3, 'K', 'K')
    if h == 1 and v == 1:
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            head(p, 16 + dx * 12, 16 + dy * 12, dx, dy, 'K', 4)
    else:
        if h != 1:
            dx = -1 if h == 0 else 1
            head(p, 16 + dx * 12, 16, dx, 0, 'K', 4)
        if v != 1:
            dy = -1 if v == 0 else 1
            head(p, 16, 16 + dy * 12, 0, dy, 'K', 4)
    p.rim()
    p.hot = (16, 16)


def picture(p, x0, y0):
    """A small picture: a frame with a hill and a sun."""
    p.rect(x0, y0, x0 + 11, y0 + 8, 'K', 'W')
    p.polygon([(x0 + 1, y0 + 7), (x0 + 4, y0 + 3), (x0 + 7, y0 + 7)], 'N', None)
    p.set(x0 + 8, y0 + 2, 'O')
    p.set(x0 + 9, y0 + 2, 'O')
    p.set(x0 + 8, y0 + 3, 'O')
    p.set(x0 + 9, y0 + 3, 'O')


# ---- The cursors

def make(name):
    p = Pic()
    n = name
    if n == 'DragText':
        page(p, 8, 18, 18, 26)
        arrow(p)
    elif n == 'DupText':
        page(p, 8, 18, 18, 26)
        plus(p, 24, 25)
        p.rim()
        arrow(p)
    elif n == 'DragRmv':
        page(p, 8, 18, 18, 26)
        cross(p, 24, 25)
        p.rim()
        arrow(p)
    elif n == 'ItCar':
        caret(p, 16, 16, italic=True)
    elif n == 'SelLine':
        arrow_right(p, 20, 2)
    elif n in ('FBrNormCar', 'HltNormCar', 'FntClrNormCar', 'FBrItCar', 'HltItCar', 'FntClrItCar'):
        badge(p, n)
        caret(p, 8, 12, italic='It' in n)
    elif n in ('FBrNormArr', 'HltNormArr', 'FntClrNormArr'):
        badge(p, n)
        arrow(p)
    elif n in ('FBrSelLine', 'HltSelLine', 'FntClrSelLine'):
        badge(p, n, 16, 16)
        arrow_right(p, 14, 2)
    elif n in ('SelectTableCell', 'FBrSelCell', 'HltSelCell', 'FntClrSelCell'):
        if n != 'SelectTableCell':
            badge(p, n, 16, 16)
        cell_arrow(p, 12, 2)
    elif n in ('SelectTableCol', 'FBrSelCol', 'HltSelCol', 'FntClrSelCol'):
        if n != 'SelectTableCol':
            badge(p, n, 16, 16)
        column_arrow(p, 8, 14)
    elif n == 'Hand':
        hand(p, closed=False)
    elif n == 'Fist':
        hand(p, closed=True)
    elif n == 'MagnGlass':
        magnifier(p)
    elif n == 'FmtPick':
        p.polygon([(2, 29), (4, 25), (16, 13), (18, 15), (6, 27)], 'C', 'K')
        p.polygon([(16, 9), (20, 5), (26, 11), (22, 15)], 'K', 'K')
        p.rim()
        p.hot = (2, 29)
    elif n.startswith('WhlScl'):
        wheel(p, int(n[6]), int(n[7]))
        if n.endswith('Stat'):
            p.circle(16, 16, 6, 'K')
            p.rim()
    elif n in ('ShiftHor', 'VSplit'):
        splitter(p, vertical=True, double=n == 'VSplit')
    elif n == 'SelBul':
        p.circle(22, 20, 3, 'K', 'K')
        arrow(p)
    elif n == 'Footnote':
        p.rect(14, 16, 14, 24, 'K')
        p.line(12, 18, 14, 16, 'K')
        p.rect(12, 24, 16, 24, 'K')
        p.rect(19, 22, 26, 23, 'B', 'B')
        p.rim()
        arrow(p)
    elif n in ('HideWhiteSpace', 'ShowWhiteSpace'):
        splitter(p, vertical=False, double=False, inward=n == 'HideWhiteSpace')
    elif n == 'HSplit':
        splitter(p, vertical=False, double=True)
    elif n == 'MoveTable':
        four_arrows(p, 16, 16, 12)
        p.rect(13, 13, 19, 19, 'K', 'W')
        p.line(13, 16, 19, 16, 'K')
        p.line(16, 13, 16, 19, 'K')
        p.rim()
        p.hot = (16, 16)
    elif n == 'SpotlightCaret':
        p.circle(21, 8, 4, 'O', 'Y')
        caret(p, 10, 16)
    elif n == 'SelectPic':
        picture(p, 14, 18)
        p.rim()
        arrow(p)
    elif n == 'MovePic':
        picture(p, 16, 20)
        four_arrows(p, 10, 10, 9)
        p.rim()
        p.hot = (10, 10)
    elif n == 'MoveAnchor':
        p.circle(16, 6, 2, 'K')
        p.rect(16, 9, 16, 26, 'K')
        p.rect(11, 12, 21, 12, 'K')
        p.line(8, 20, 16, 27, 'K')
        p.line(24, 20, 16, 27, 'K')
        head(p, 8, 19, 0, -1, 'K', 2)
        head(p, 24, 19, 0, -1, 'K', 2)
        p.rim()
        p.hot = (16, 16)
    elif n in ('AddWrapPoint', 'DelWrapPoint', 'MoveWrapPoint'):
        p.rect(14, 14, 18, 18, 'K', 'K')
        if n == 'MoveWrapPoint':
            four_arrows(p, 16, 16, 12)
        else:
            p.line(16, 4, 16, 11, 'K')
            p.line(16, 21, 16, 28, 'K')
            p.line(4, 16, 11, 16, 'K')
            p.line(21, 16, 28, 16, 'K')
            (plus if n == 'AddWrapPoint' else minus)(p, 25, 25)
        p.rim()
        p.hot = (16, 16)
    else:
        raise SystemExit('no drawing for cursor ' + n)
    return p


def badge(p, name, x=18, y=14):
    if name.startswith('FBr'):
        brush(p, x, y)
    elif name.startswith('Hlt'):
        highlighter(p, x, y)
    else:
        font_color(p, x, y)


NAMES = [
    'DragText', 'ItCar', 'SelLine', 'DupText', 'FBrNormCar', 'FBrItCar', 'FBrNormArr', 'FBrSelLine',
    'Hand', 'Fist', 'MagnGlass', 'HltNormCar', 'HltItCar', 'HltNormArr', 'HltSelLine', 'FntClrNormCar',
    'FntClrItCar', 'FntClrNormArr', 'FntClrSelLine', 'FmtPick', 'WhlScl00', 'WhlScl01', 'WhlScl02',
    'WhlScl10', 'WhlScl11', 'WhlScl12', 'WhlScl20', 'WhlScl21', 'WhlScl22', 'WhlScl11Stat', 'DragRmv',
    'ShiftHor', 'SelBul', 'Footnote', 'HideWhiteSpace', 'ShowWhiteSpace', 'SelectTableCell', 'FBrSelCell',
    'HltSelCell', 'FntClrSelCell', 'SelectTableCol', 'FBrSelCol', 'HltSelCol', 'FntClrSelCol', 'HSplit',
    'VSplit', 'MoveTable', 'SpotlightCaret', 'SelectPic', 'MovePic', 'MoveAnchor', 'AddWrapPoint',
    'DelWrapPoint', 'MoveWrapPoint',
]


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    assert len(NAMES) == 54
    for name in NAMES:
        with open(os.path.join(out, name + '.txt'), 'w') as f:
            f.write('# %s, drawn by tools/cursors/draw_cursors.py\n' % name)
            f.write(make(name).text())


if __name__ == '__main__':
    main()
