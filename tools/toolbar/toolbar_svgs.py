#!/usr/bin/env python3
"""Writes the toolbar pictures as SVG from the recipe table.

Every picture is 24 x 24 and composed of a few shared primitives (page, text lines, letters,
table grid, picture frame, bullets, arrows, brush, badges ...). A recipe line is

    ID  primitive[:arg,arg...]  primitive ...   # comment (a blank before the '#')

and the primitives are drawn in order, later ones on top. An id of the picture list without a
recipe gets the neutral stand-in and is listed in the stand-in file, so that a test can check
that no command of a default toolbar is left with it.

usage: toolbar_svgs.py RECIPES IDS OUTDIR
writes OUTDIR/svg/<id>.svg, OUTDIR/Strip.svg (all pictures side by side),
OUTDIR/ImageCommands.bin (the ids as little-endian u32) and OUTDIR/Standins.txt.
"""
import math
import re
import os
import struct
import sys

INK = "#2e3436"
GRAY = "#888a85"
LIGHT = "#d3d7cf"
PALE = "#eeeeec"
PAPER = "#ffffff"
BLUE = "#3465a4"
DBLUE = "#204a87"
LBLUE = "#729fcf"
GREEN = "#4e9a06"
LGREEN = "#8ae234"
RED = "#cc0000"
LRED = "#ef2929"
ORANGE = "#f57900"
YELLOW = "#edd400"
LYELLOW = "#fce94f"
BROWN = "#8f5902"
TAN = "#e9b96e"
PURPLE = "#75507b"
COLORS = {
    "ink": INK, "gray": GRAY, "light": LIGHT, "pale": PALE, "paper": PAPER, "blue": BLUE, "dblue": DBLUE,
    "lblue": LBLUE, "green": GREEN, "lgreen": LGREEN, "red": RED, "lred": LRED, "orange": ORANGE,
    "yellow": YELLOW, "lyellow": LYELLOW, "brown": BROWN, "tan": TAN, "purple": PURPLE,
}
FONT = "DejaVu Sans"


def col(name, default=INK):
    if not name:
        return default
    return COLORS.get(name, name)


def num(v, default=0.0):
    return float(v) if v not in (None, "") else default


def arg(args, i, default=None):
    return args[i] if i < len(args) and args[i] != "" else default


# ---- Primitives. Each takes the recipe's arguments (strings) and returns SVG text.

def page(a):
    """A sheet with a folded corner; arguments: x, y, width, height (default the whole cell)."""
    x, y = num(arg(a, 0), 4.5), num(arg(a, 1), 1.5)
    w, h = num(arg(a, 2), 15), num(arg(a, 3), 21)
    f = min(5, w / 3)
    return (f'<path d="M{x},{y} H{x+w-f} L{x+w},{y+f} V{y+h} H{x} Z" fill="{PAPER}" stroke="{GRAY}"/>'
            f'<path d="M{x+w-f},{y} V{y+f} H{x+w}" fill="{PALE}" stroke="{GRAY}"/>')


def sheet(a):
    """A plain rectangle of paper: x, y, width, height."""
    x, y, w, h = num(arg(a, 0), 3.5), num(arg(a, 1), 3.5), num(arg(a, 2), 17), num(arg(a, 3), 17)
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{PAPER}" stroke="{GRAY}"/>'


def landscape(a):
    return (f'<path d="M1.5,5.5 H18.5 L22.5,9.5 V19.5 H1.5 Z" fill="{PAPER}" stroke="{GRAY}"/>'
            f'<path d="M18.5,5.5 V9.5 H22.5" fill="{PALE}" stroke="{GRAY}"/>')


def lines(a):
    """Text lines: alignment (left, center, right, justify, page), colour, first y, count, x0, x1."""
    kind = arg(a, 0, "page")
    c = col(arg(a, 1), GRAY)
    y0 = num(arg(a, 2), 8 if kind == "page" else 4)
    n = int(num(arg(a, 3), 5 if kind == "page" else 5))
    x0, x1 = num(arg(a, 4), 7 if kind == "page" else 3), num(arg(a, 5), 17 if kind == "page" else 21)
    step = 3 if kind == "page" else 4
    out = []
    full = x1 - x0
    for i in range(n):
        y = y0 + i * step
        short = full * (0.6 if i % 2 else 0.8)
        if kind in ("page", "justify"):
            a0, a1 = x0, x1 if (kind == "justify" and i < n - 1) or (kind == "page" and i % 3 != 2) else x0 + short
        elif kind == "left":
            a0, a1 = x0, x0 + (full if i % 2 == 0 else short)
        elif kind == "right":
            a0, a1 = x1 - (full if i % 2 == 0 else short), x1
        else:
            w = full if i % 2 == 0 else short
            a0, a1 = x0 + (full - w) / 2, x0 + (full + w) / 2
        out.append(f'<path d="M{a0},{y+0.5} H{a1}" stroke="{c}" stroke-width="{2 if kind != "page" else 1}"/>')
    return "".join(out)


def text(a):
    """Letters: text, colour, size, weight (b, n, i, bi), x, y, decoration (u, s, uu, ss)."""
    t = arg(a, 0, "A").replace("_", " ").replace("\\c", ",")
    c = col(arg(a, 1))
    size = num(arg(a, 2), 16)
    style = arg(a, 3, "b")
    x, y = num(arg(a, 4), 12), num(arg(a, 5), 18)
    weight = "bold" if "b" in style else "normal"
    italic = "italic" if "i" in style else "normal"
    family = "DejaVu Serif" if "r" in style else FONT
    out = (f'<text x="{x}" y="{y}" font-family="{family}" font-size="{size}" font-weight="{weight}" '
           f'font-style="{italic}" text-anchor="middle" fill="{c}">{escape(t)}</text>')
    deco = arg(a, 6, "")
    half = size * 0.33 * max(1, len(t))
    if deco.startswith("u"):
        out += f'<path d="M{x-half},{y+2.5} H{x+half}" stroke="{c}" stroke-width="1.5"/>'
        if deco == "uu":
            out += f'<path d="M{x-half},{y+4.5} H{x+half}" stroke="{c}" stroke-width="1"/>'
    if deco.startswith("s"):
        out += f'<path d="M{x-half-1},{y-size*0.35} H{x+half+1}" stroke="{RED}" stroke-width="1.5"/>'
        if deco == "ss":
            out += f'<path d="M{x-half-1},{y-size*0.35-3} H{x+half+1}" stroke="{RED}" stroke-width="1.5"/>'
    return out


def escape(t):
    return t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def bar(a):
    """A filled band: x, y, width, height, colour."""
    return (f'<rect x="{num(arg(a,0))}" y="{num(arg(a,1))}" width="{num(arg(a,2),24)}" '
            f'height="{num(arg(a,3),3)}" fill="{col(arg(a,4), RED)}"/>')


def box(a):
    """An outlined rectangle: x, y, width, height, stroke, fill, dashed."""
    dash = ' stroke-dasharray="2,1"' if arg(a, 6) else ""
    return (f'<rect x="{num(arg(a,0))}" y="{num(arg(a,1))}" width="{num(arg(a,2))}" height="{num(arg(a,3))}" '
            f'fill="{col(arg(a,5), "none")}" stroke="{col(arg(a,4), GRAY)}"{dash}/>')


def line(a):
    """A line: x0, y0, x1, y1, colour, width, dashes (lengths joined by "-")."""
    dashes = arg(a, 6)
    pattern = f' stroke-dasharray="{dashes.replace("-", ",")}"' if dashes else ' stroke-linecap="round"'
    return (f'<path d="M{num(arg(a,0))},{num(arg(a,1))} L{num(arg(a,2))},{num(arg(a,3))}" '
            f'stroke="{col(arg(a,4), INK)}" stroke-width="{num(arg(a,5),1)}"{pattern}/>')


def wave(a):
    """A wavy line from x 3 to 21: y, colour, width."""
    y = num(arg(a, 0), 20)
    d = f"M3,{y}" + "".join(f" q1.5,-2 3,0 q1.5,2 3,0" for _ in range(3))
    return f'<path d="{d}" fill="none" stroke="{col(arg(a,1), BLUE)}" stroke-width="{num(arg(a,2),1.2)}"/>'



def dot(a):
    """A disc: x, y, radius, colour, outline."""
    stroke = f' stroke="{col(arg(a,4))}"' if arg(a, 4) else ""
    return f'<circle cx="{num(arg(a,0))}" cy="{num(arg(a,1))}" r="{num(arg(a,2),1.5)}" fill="{col(arg(a,3), INK)}"{stroke}/>'


def ring(a):
    """A circle outline: x, y, radius, colour, width."""
    return (f'<circle cx="{num(arg(a,0),12)}" cy="{num(arg(a,1),12)}" r="{num(arg(a,2),8)}" fill="none" '
            f'stroke="{col(arg(a,3), INK)}" stroke-width="{num(arg(a,4),1.5)}"/>')


def table(a):
    """A table grid: x, y, columns, rows, cell width, cell height, header colour."""
    x, y = num(arg(a, 0), 2.5), num(arg(a, 1), 4.5)
    cols, rows = int(num(arg(a, 2), 3)), int(num(arg(a, 3), 3))
    cw, ch = num(arg(a, 4), 6), num(arg(a, 5), 5)
    head = col(arg(a, 6), LBLUE)
    w, h = cols * cw, rows * ch
    out = [f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{PAPER}" stroke="{INK}"/>']
    if head != "none":
        out.append(f'<rect x="{x}" y="{y}" width="{w}" height="{ch}" fill="{head}" stroke="{INK}"/>')
    for i in range(1, cols):
        out.append(f'<path d="M{x+i*cw},{y} V{y+h}" stroke="{INK}"/>')
    for j in range(1, rows):
        out.append(f'<path d="M{x},{y+j*ch} H{x+w}" stroke="{INK}"/>')
    return "".join(out)


def cell(a):
    """Fills a cell of the default table: column, row, colour."""
    c, r = int(num(arg(a, 0))), int(num(arg(a, 1)))
    return f'<rect x="{3+c*6}" y="{5+r*5}" width="5" height="4" fill="{col(arg(a,2), ORANGE)}"/>'


def picture(a):
    """A picture frame with hills and a sun: x, y, width, height."""
    x, y, w, h = num(arg(a, 0), 2.5), num(arg(a, 1), 4.5), num(arg(a, 2), 19), num(arg(a, 3), 15)
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{LBLUE}" stroke="{DBLUE}"/>'
            f'<circle cx="{x+w*0.72}" cy="{y+h*0.3}" r="{min(w,h)*0.13}" fill="{LYELLOW}" stroke="{ORANGE}" stroke-width="0.6"/>'
            f'<path d="M{x+0.5},{y+h-0.5} L{x+w*0.35},{y+h*0.45} L{x+w*0.6},{y+h*0.75} L{x+w*0.75},{y+h*0.6} '
            f'L{x+w-0.5},{y+h-0.5} Z" fill="{GREEN}" stroke="{GREEN}" stroke-linejoin="round"/>')


def bullets(a):
    """A bulleted or numbered list: kind (dot, square, num, alpha, outline), colour, lines."""
    kind = arg(a, 0, "dot")
    c = col(arg(a, 1), BLUE)
    n = int(num(arg(a, 2), 3))
    out = []
    for i in range(n):
        y = 5 + i * 7 if n == 3 else 4 + i * 5
        indent = 4 if kind == "outline" and i == 1 else 0
        if kind == "dot":
            out.append(f'<circle cx="{4+indent}" cy="{y}" r="2" fill="{c}"/>')
        elif kind == "square":
            out.append(f'<rect x="{2+indent}" y="{y-2}" width="4" height="4" fill="{c}"/>')
        else:
            label = str(i + 1) if kind in ("num", "outline") else "abc"[i]
            out.append(f'<text x="{4+indent}" y="{y+3}" font-family="{FONT}" font-size="8" font-weight="bold" '
                       f'text-anchor="middle" fill="{c}">{label}</text>')
        out.append(f'<path d="M{9+indent},{y+0.5} H21" stroke="{GRAY}" stroke-width="2"/>')
    return "".join(out)


def arrow(a):
    """A straight arrow: direction (l, r, u, d), colour, x, y (the tip), length, width."""
    d = arg(a, 0, "r")
    c = col(arg(a, 1), GREEN)
    x, y = num(arg(a, 2), 12), num(arg(a, 3), 12)
    n = num(arg(a, 4), 10)
    s = num(arg(a, 5), 3.5)
    vx, vy = {"l": (-1, 0), "r": (1, 0), "u": (0, -1), "d": (0, 1)}[d]
    tx, ty = x, y
    bx, by = x - vx * n, y - vy * n
    hx, hy = x - vx * s * 1.3, y - vy * s * 1.3
    px, py = -vy * s, vx * s
    return (f'<path d="M{bx},{by} L{hx},{hy}" stroke="{c}" stroke-width="{max(2, s*0.7)}"/>'
            f'<path d="M{tx},{ty} L{hx+px},{hy+py} L{hx-px},{hy-py} Z" fill="{c}"/>')


def curve(a):
    """A bent arrow as for undo and redo: direction (l, r), colour, scale."""
    d = arg(a, 0, "l")
    c = col(arg(a, 1), BLUE)
    if d == "l":
        return (f'<path d="M19,19 C21,11 14,7 8,9" fill="none" stroke="{c}" stroke-width="3" stroke-linecap="round"/>'
                f'<path d="M2,10 L10,3.5 L10.5,15 Z" fill="{c}"/>')
    return (f'<path d="M5,19 C3,11 10,7 16,9" fill="none" stroke="{c}" stroke-width="3" stroke-linecap="round"/>'
            f'<path d="M22,10 L14,3.5 L13.5,15 Z" fill="{c}"/>')


def circular(a):
    """A circular refresh arrow: x, y, radius, colour."""
    x, y, r = num(arg(a, 0), 12), num(arg(a, 1), 12), num(arg(a, 2), 7)
    c = col(arg(a, 3), GREEN)
    sx, sy = x + r * math.cos(math.radians(-60)), y + r * math.sin(math.radians(-60))
    ex, ey = x + r * math.cos(math.radians(200)), y + r * math.sin(math.radians(200))
    s = r * 0.45
    return (f'<path d="M{sx:.2f},{sy:.2f} A{r},{r} 0 1 1 {ex:.2f},{ey:.2f}" fill="none" stroke="{c}" stroke-width="{max(1.5, r/3.5):.2f}"/>'
            f'<path d="M{sx+s:.2f},{sy-s*0.2:.2f} L{sx-s*0.6:.2f},{sy-s:.2f} L{sx-s*0.2:.2f},{sy+s:.2f} Z" fill="{c}"/>')


def folder(a):
    return (f'<path d="M1.5,5.5 H8.5 L10.5,7.5 H19.5 V19.5 H1.5 Z" fill="{TAN}" stroke="{BROWN}"/>'
            f'<path d="M1.5,19.5 L5.5,10.5 H22.5 L19.5,19.5 Z" fill="{LYELLOW}" stroke="{BROWN}" stroke-linejoin="round"/>')


def floppy(a):
    c = col(arg(a, 0), BLUE)
    x, y = num(arg(a, 1), 0), num(arg(a, 2), 0)
    return (f'<g transform="translate({x},{y})">'
            f'<path d="M2.5,2.5 H18.5 L21.5,5.5 V21.5 H2.5 Z" fill="{c}" stroke="{DBLUE}"/>'
            f'<rect x="6.5" y="2.5" width="10" height="7" fill="{PALE}" stroke="{DBLUE}"/>'
            f'<rect x="13" y="4" width="2" height="4" fill="{DBLUE}"/>'
            f'<rect x="5.5" y="13.5" width="13" height="8" fill="{PAPER}" stroke="{DBLUE}"/></g>')


def printer(a):
    return (f'<rect x="6.5" y="2.5" width="11" height="8" fill="{PAPER}" stroke="{GRAY}"/>'
            f'<rect x="1.5" y="9.5" width="21" height="9" rx="1.5" fill="{LIGHT}" stroke="{INK}"/>'
            f'<rect x="5.5" y="15.5" width="13" height="6" fill="{PAPER}" stroke="{GRAY}"/>'
            f'<path d="M7.5,18 H16.5 M7.5,20 H14" stroke="{GRAY}"/><circle cx="19" cy="12.5" r="1" fill="{GREEN}"/>')


def envelope(a):
    return (f'<rect x="1.5" y="5.5" width="21" height="14" fill="{PAPER}" stroke="{INK}"/>'
            f'<path d="M1.5,5.5 L12,13.5 L22.5,5.5" fill="{PALE}" stroke="{INK}"/>')


def clipboard(a):
    return (f'<rect x="3.5" y="3.5" width="17" height="19" rx="1" fill="{TAN}" stroke="{BROWN}"/>'
            f'<rect x="6.5" y="6.5" width="11" height="13" fill="{PAPER}" stroke="{GRAY}"/>'
            f'<rect x="8.5" y="1.5" width="7" height="4" rx="1" fill="{LIGHT}" stroke="{INK}"/>')


def scissors(a):
    return (f'<path d="M7,2 L15,16 M17,2 L9,16" stroke="{GRAY}" stroke-width="2"/>'
            f'<circle cx="7" cy="18.5" r="3.2" fill="none" stroke="{RED}" stroke-width="2"/>'
            f'<circle cx="17" cy="18.5" r="3.2" fill="none" stroke="{RED}" stroke-width="2"/>')


def pages(a):
    """Two sheets, one over the other: the back one at (x, y)."""
    return (f'<path d="M2.5,1.5 H11.5 L14.5,4.5 V16.5 H2.5 Z" fill="{PAPER}" stroke="{GRAY}"/>'
            f'<path d="M9.5,7.5 H18.5 L21.5,10.5 V22.5 H9.5 Z" fill="{PAPER}" stroke="{GRAY}"/>'
            f'<path d="M11.5,12.5 H19 M11.5,15.5 H19 M11.5,18.5 H17" stroke="{GRAY}"/>')


def magnifier(a):
    """A magnifying glass: x, y of the lens centre, radius."""
    x, y, r = num(arg(a, 0), 10), num(arg(a, 1), 10), num(arg(a, 2), 6)
    k = r * 0.72
    return (f'<path d="M{x+k},{y+k} L{x+k+r*0.9},{y+k+r*0.9}" stroke="{BROWN}" stroke-width="{max(2.5,r/2):.1f}" stroke-linecap="round"/>'
            f'<circle cx="{x}" cy="{y}" r="{r}" fill="#dbe8f6" fill-opacity="0.85" stroke="{INK}" stroke-width="1.5"/>')


def brush(a):
    """The format brush: colour of the bristles."""
    c = col(arg(a, 0), YELLOW)
    return (f'<path d="M4.5,2.5 H19.5 V9.5 H4.5 Z" fill="{c}" stroke="{BROWN}"/>'
            f'<path d="M6,9.5 H18 L16,13 H8 Z" fill="{LIGHT}" stroke="{GRAY}"/>'
            f'<rect x="10.5" y="13" width="3" height="9.5" rx="1.2" fill="{BROWN}"/>')


def marker(a):
    """A highlighter pen over a coloured band: colour."""
    c = col(arg(a, 0), YELLOW)
    return (f'<rect x="1" y="18" width="22" height="5" fill="{c}"/>'
            f'<path d="M17,2 L22,7 L11,18 L6,13 Z" fill="{LIGHT}" stroke="{INK}"/>'
            f'<path d="M6,13 L11,18 L7,19.5 L4.5,17 Z" fill="{c}" stroke="{INK}"/>')


def polar(x, y, radii, start):
    """The points of a polygon around (x, y) at the given radii, evenly spaced from angle start."""
    step = 360 / len(radii)
    return " ".join(f"{x+r*math.cos(math.radians(start+i*step)):.2f},{y+r*math.sin(math.radians(start+i*step)):.2f}"
                    for i, r in enumerate(radii))


def star(a):
    """A star: x, y, radius, colour."""
    x, y, r = num(arg(a, 0), 12), num(arg(a, 1), 12), num(arg(a, 2), 10)
    c = col(arg(a, 3), YELLOW)
    points = polar(x, y, [r if i % 2 == 0 else r * 0.45 for i in range(10)], -90)
    return f'<polygon points="{points}" fill="{c}" stroke="{BROWN if c == YELLOW else INK}" stroke-linejoin="round"/>'


def globe(a):
    """A globe: x, y, radius."""
    x, y, r = num(arg(a, 0), 12), num(arg(a, 1), 12), num(arg(a, 2), 9.5)
    return (f'<circle cx="{x}" cy="{y}" r="{r}" fill="{LBLUE}" stroke="{DBLUE}"/>'
            f'<ellipse cx="{x}" cy="{y}" rx="{r*0.45}" ry="{r}" fill="none" stroke="{DBLUE}"/>'
            f'<path d="M{x-r},{y} H{x+r} M{x-r*0.85},{y-r*0.5} H{x+r*0.85} M{x-r*0.85},{y+r*0.5} H{x+r*0.85}" stroke="{DBLUE}" stroke-width="0.8"/>')


def link(a):
    """Two chain links: colour."""
    c = col(arg(a, 0), BLUE)
    return (f'<rect x="1.5" y="8.5" width="12" height="7" rx="3.5" fill="none" stroke="{c}" stroke-width="2.2"/>'
            f'<rect x="10.5" y="8.5" width="12" height="7" rx="3.5" fill="none" stroke="{DBLUE}" stroke-width="2.2"/>')


def ribbon(a):
    """A bookmark ribbon: x, colour."""
    x = num(arg(a, 0), 7)
    c = col(arg(a, 1), RED)
    return f'<path d="M{x},1.5 H{x+10} V21 L{x+5},16 L{x},21 Z" fill="{c}" stroke="#a40000"/>'


def gear(a):
    """A cog: x, y, radius."""
    x, y, r = num(arg(a, 0), 12), num(arg(a, 1), 12), num(arg(a, 2), 9)
    points = polar(x, y, [r if (i // 2) % 2 == 0 else r * 0.75 for i in range(32)], 0)
    return (f'<polygon points="{points}" fill="{GRAY}" stroke="{INK}" stroke-width="0.8"/>'
            f'<circle cx="{x}" cy="{y}" r="{r*0.35:.2f}" fill="{PAPER}" stroke="{INK}" stroke-width="0.8"/>')


def book(a):
    c = col(arg(a, 0), RED)
    return (f'<path d="M4.5,2.5 H19.5 V21.5 H6.5 A2,2 0 0 1 4.5,19.5 Z" fill="{c}" stroke="{INK}"/>'
            f'<path d="M6.5,17.5 H19.5 V21.5 H6.5 A2,2 0 0 1 6.5,17.5 Z" fill="{PAPER}" stroke="{INK}"/>'
            f'<path d="M8,6.5 H16" stroke="{PAPER}" stroke-width="1.5"/>')


def calendar(a):
    return (f'<rect x="2.5" y="3.5" width="19" height="18" fill="{PAPER}" stroke="{INK}"/>'
            f'<rect x="2.5" y="3.5" width="19" height="5" fill="{RED}" stroke="{INK}"/>'
            + "".join(f'<rect x="{5+c*4}" y="{11+r*3.5}" width="2.5" height="2" fill="{GRAY}"/>' for c in range(4) for r in range(3)))


def clock(a):
    """A clock face: x, y, radius."""
    x, y, r = num(arg(a, 0), 12), num(arg(a, 1), 12), num(arg(a, 2), 9.5)
    return (f'<circle cx="{x}" cy="{y}" r="{r}" fill="{PAPER}" stroke="{INK}" stroke-width="1.5"/>'
            f'<path d="M{x},{y-r*0.7} V{y} H{x+r*0.55}" fill="none" stroke="{INK}" stroke-width="1.5"/>')


def window(a):
    """A window: x, y, width, height, title colour."""
    x, y, w, h = num(arg(a, 0), 1.5), num(arg(a, 1), 2.5), num(arg(a, 2), 21), num(arg(a, 3), 19)
    c = col(arg(a, 4), BLUE)
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{PAPER}" stroke="{INK}"/>'
            f'<rect x="{x}" y="{y}" width="{w}" height="3.5" fill="{c}" stroke="{INK}"/>')


def monitor(a):
    return (f'<rect x="1.5" y="2.5" width="21" height="15" rx="1" fill="{INK}"/>'
            f'<rect x="3" y="4" width="18" height="12" fill="{LBLUE}"/>'
            f'<path d="M9,17.5 L8,21.5 H16 L15,17.5" fill="{GRAY}"/>')


def eye(a):
    return (f'<path d="M1.5,12 C6,5 18,5 22.5,12 C18,19 6,19 1.5,12 Z" fill="{PAPER}" stroke="{INK}" stroke-width="1.2"/>'
            f'<circle cx="12" cy="12" r="4" fill="{BLUE}"/><circle cx="12" cy="12" r="1.7" fill="{INK}"/>')


def house(a):
    return (f'<path d="M2,12 L12,3 L22,12" fill="none" stroke="{RED}" stroke-width="2.2" stroke-linejoin="round"/>'
            f'<path d="M5.5,11 V21.5 H18.5 V11" fill="{PALE}" stroke="{INK}"/>'
            f'<rect x="10" y="15" width="4" height="6.5" fill="{BROWN}"/>')


def columns(a):
    """Newspaper columns: count."""
    n = int(num(arg(a, 0), 2))
    out = []
    w = (19 - (n - 1) * 2) / n
    for i in range(n):
        x0 = 2.5 + i * (w + 2)
        for j in range(5):
            out.append(f'<path d="M{x0:.2f},{4.5+j*3.5} H{x0+w:.2f}" stroke="{GRAY}" stroke-width="2"/>')
    return "".join(out)


def panes(a):
    """A window split in two: orientation (h, v)."""
    o = arg(a, 0, "h")
    out = window(["1.5", "2.5", "21", "19"])
    if o == "h":
        out += f'<path d="M1.5,13.5 H22.5" stroke="{INK}" stroke-width="1.5"/>'
    else:
        out += f'<path d="M12,6 V21.5" stroke="{INK}" stroke-width="1.5"/>'
    return out


def pilcrow(a):
    """The paragraph mark: colour, size, x, y."""
    return text(["\u00b6", arg(a, 0, "blue"), arg(a, 1, "18"), "b", arg(a, 2, "12"), arg(a, 3, "19")])


def headerband(a):
    """A page with its header (top) or footer (bottom) band marked."""
    where = arg(a, 0, "top")
    y = 2 if where == "top" else 18
    return (page([]) + f'<rect x="5" y="{y}" width="14" height="4" fill="{LYELLOW}" stroke="{ORANGE}" stroke-dasharray="2,1"/>')


def spotlight(a):
    return (f'<rect x="1.5" y="1.5" width="21" height="21" fill="{GRAY}"/>'
            f'<ellipse cx="12" cy="12" rx="8" ry="5" fill="{LYELLOW}"/>'
            f'<path d="M6,12 H18" stroke="{INK}" stroke-width="1.5"/>')


def dropcap(a):
    return (f'<text x="6.5" y="13" font-family="DejaVu Serif" font-size="14" font-weight="bold" text-anchor="middle" fill="{BLUE}">A</text>'
            f'<path d="M13,3.5 H22 M13,7.5 H22 M13,11.5 H22 M2,16.5 H22 M2,20.5 H18" stroke="{GRAY}" stroke-width="2"/>')


def hrule(a):
    c = col(arg(a, 0), BLUE)
    return (f'<path d="M2,5.5 H22 M2,18.5 H16" stroke="{LIGHT}" stroke-width="2"/>'
            f'<rect x="1.5" y="10.5" width="21" height="3" fill="{c}"/>')


def omega(a):
    return text(["\u03a9", "blue", "19", "b", "12", "19"])


def calculator(a):
    out = (f'<rect x="4.5" y="1.5" width="15" height="21" rx="1.5" fill="{LIGHT}" stroke="{INK}"/>'
           f'<rect x="6.5" y="3.5" width="11" height="5" fill="{LGREEN}" stroke="{GRAY}"/>')
    for r in range(3):
        for c in range(3):
            out += f'<rect x="{7+c*3.7:.1f}" y="{10.5+r*3.7:.1f}" width="2.5" height="2.5" fill="{INK if (r, c) != (2, 2) else ORANGE}"/>'
    return out


def checkmark(a):
    """A tick: x, y, size, colour."""
    x, y, s = num(arg(a, 0), 12), num(arg(a, 1), 12), num(arg(a, 2), 8)
    c = col(arg(a, 3), GREEN)
    return (f'<path d="M{x-s},{y} L{x-s*0.3},{y+s*0.7} L{x+s},{y-s*0.8}" fill="none" stroke="{c}" '
            f'stroke-width="{max(2, s/3):.1f}" stroke-linecap="round" stroke-linejoin="round"/>')


def cross(a):
    """A cross: x, y, size, colour."""
    x, y, s = num(arg(a, 0), 12), num(arg(a, 1), 12), num(arg(a, 2), 7)
    c = col(arg(a, 3), RED)
    return (f'<path d="M{x-s},{y-s} L{x+s},{y+s} M{x+s},{y-s} L{x-s},{y+s}" stroke="{c}" '
            f'stroke-width="{max(2, s/2.5):.1f}" stroke-linecap="round"/>')


def plus(a):
    x, y, s = num(arg(a, 0), 12), num(arg(a, 1), 12), num(arg(a, 2), 7)
    c = col(arg(a, 3), GREEN)
    return (f'<path d="M{x-s},{y} H{x+s} M{x},{y-s} V{y+s}" stroke="{c}" stroke-width="{max(2, s/2.5):.1f}"/>')


def minus(a):
    x, y, s = num(arg(a, 0), 12), num(arg(a, 1), 12), num(arg(a, 2), 7)
    c = col(arg(a, 3), RED)
    return f'<path d="M{x-s},{y} H{x+s}" stroke="{c}" stroke-width="{max(2, s/2.5):.1f}"/>'


def pencil(a):
    """A pencil: x, y of the tip, length."""
    x, y, n = num(arg(a, 0), 3), num(arg(a, 1), 21), num(arg(a, 2), 17)
    k = n / math.sqrt(2)
    return (f'<path d="M{x},{y} L{x+2},{y-5} L{x+k},{y-k-3} L{x+k+3},{y-k} L{x+5},{y-2} Z" fill="{YELLOW}" stroke="{BROWN}" stroke-linejoin="round"/>'
            f'<path d="M{x},{y} L{x+1.2},{y-3} L{x+3},{y-1.2} Z" fill="{INK}"/>')


def lock(a):
    x, y = num(arg(a, 0), 12), num(arg(a, 1), 14)
    return (f'<path d="M{x-3.5},{y} V{y-3} A3.5,3.5 0 0 1 {x+3.5},{y-3} V{y}" fill="none" stroke="{GRAY}" stroke-width="2"/>'
            f'<rect x="{x-5.5}" y="{y-0.5}" width="11" height="8" rx="1" fill="{YELLOW}" stroke="{BROWN}"/>')


def zipper(a):
    """A zipped archive box."""
    return (f'<rect x="3.5" y="2.5" width="17" height="19" fill="{TAN}" stroke="{BROWN}"/>'
            + "".join(f'<rect x="{11 if i % 2 else 12}" y="{3+i*2}" width="2" height="1.5" fill="{INK}"/>' for i in range(6))
            + f'<rect x="10" y="15" width="4" height="5" fill="{LIGHT}" stroke="{INK}"/>')


def split_arrows(a):
    """Two arrows apart (or together): direction out, in."""
    if arg(a, 0, "out") == "out":
        return arrow(["l", "blue", "2", "12", "8", "3"]) + arrow(["r", "blue", "22", "12", "8", "3"])
    return arrow(["r", "blue", "10", "12", "8", "3"]) + arrow(["l", "blue", "14", "12", "8", "3"])


def sigma(a):
    return text(["\u03a3", arg(a, 0, "blue"), "18", "b", "12", "19"])


def question(a):
    """A help disc: x, y, radius."""
    x, y, r = num(arg(a, 0), 12), num(arg(a, 1), 12), num(arg(a, 2), 10)
    return (f'<circle cx="{x}" cy="{y}" r="{r}" fill="{BLUE}" stroke="{DBLUE}"/>'
            f'<text x="{x}" y="{y+r*0.5}" font-family="{FONT}" font-size="{r*1.45:.1f}" font-weight="bold" text-anchor="middle" fill="{PAPER}">?</text>')


def info(a):
    x, y, r = num(arg(a, 0), 12), num(arg(a, 1), 12), num(arg(a, 2), 10)
    return (f'<circle cx="{x}" cy="{y}" r="{r}" fill="{BLUE}" stroke="{DBLUE}"/>'
            f'<text x="{x}" y="{y+r*0.5}" font-family="DejaVu Serif" font-size="{r*1.45:.1f}" font-weight="bold" text-anchor="middle" fill="{PAPER}">i</text>')


def person(a):
    x, y = num(arg(a, 0), 12), num(arg(a, 1), 12)
    c = col(arg(a, 2), BLUE)
    return (f'<circle cx="{x}" cy="{y-4}" r="3.5" fill="{TAN}" stroke="{BROWN}"/>'
            f'<path d="M{x-6},{y+9} C{x-6},{y+1} {x+6},{y+1} {x+6},{y+9} Z" fill="{c}" stroke="{DBLUE}"/>')


def speaker(a):
    return (f'<path d="M3.5,9.5 H7.5 L13.5,4.5 V19.5 L7.5,14.5 H3.5 Z" fill="{GRAY}" stroke="{INK}"/>'
            f'<path d="M16,8.5 Q18.5,12 16,15.5 M18.5,6 Q22.5,12 18.5,18" fill="none" stroke="{INK}" stroke-width="1.5"/>')


def keyboard(a):
    out = f'<rect x="1.5" y="6.5" width="21" height="12" rx="1.5" fill="{LIGHT}" stroke="{INK}"/>'
    for r in range(2):
        for c in range(6):
            out += f'<rect x="{3.5+c*3}" y="{8.5+r*3}" width="2" height="2" fill="{INK}"/>'
    out += f'<rect x="6.5" y="15" width="11" height="2" fill="{INK}"/>'
    return out


def stack(a):
    """A pile of sheets."""
    return "".join(f'<rect x="{2.5+i*3}" y="{2.5+i*3}" width="13" height="15" fill="{PAPER}" stroke="{GRAY}"/>' for i in range(3))


def chevron(a):
    """A small triangle: direction (l, r, u, d), colour, x, y, size."""
    d = arg(a, 0, "d")
    c = col(arg(a, 1), INK)
    x, y, s = num(arg(a, 2), 12), num(arg(a, 3), 12), num(arg(a, 4), 4)
    pts = {"d": [(x-s, y-s/2), (x+s, y-s/2), (x, y+s/2)], "u": [(x-s, y+s/2), (x+s, y+s/2), (x, y-s/2)],
           "l": [(x+s/2, y-s), (x+s/2, y+s), (x-s/2, y)], "r": [(x-s/2, y-s), (x-s/2, y+s), (x+s/2, y)]}[d]
    return f'<polygon points="{" ".join(f"{px:.2f},{py:.2f}" for px, py in pts)}" fill="{c}"/>'


def badge(a):
    """A small sign in the lower right corner: kind, colour."""
    kind = arg(a, 0, "plus")
    c = arg(a, 1)
    back = f'<circle cx="17.5" cy="17.5" r="5.8" fill="{PAPER}" fill-opacity="0.9"/>'
    draw = {
        "plus": lambda: plus(["17.5", "17.5", "4.5", c or "green"]),
        "minus": lambda: minus(["17.5", "17.5", "4.5", c or "red"]),
        "cross": lambda: cross(["17.5", "17.5", "3.8", c or "red"]),
        "check": lambda: checkmark(["17.5", "17.5", "4.5", c or "green"]),
        "star": lambda: star(["17.5", "17.5", "5.5", c or "yellow"]),
        "pencil": lambda: pencil(["12.5", "23", "11"]),
        "gear": lambda: gear(["17.5", "17.5", "5.5"]),
        "glass": lambda: magnifier(["16", "16", "3.8"]),
        "refresh": lambda: circular(["17.5", "17.5", "4.2", c or "green"]),
        "up": lambda: arrow(["u", c or "green", "17.5", "12", "10", "3"]),
        "down": lambda: arrow(["d", c or "green", "17.5", "23", "10", "3"]),
        "left": lambda: arrow(["l", c or "green", "12", "17.5", "10", "3"]),
        "right": lambda: arrow(["r", c or "green", "23", "17.5", "10", "3"]),
        "link": lambda: (f'<rect x="11.5" y="14.5" width="7" height="5" rx="2.5" fill="none" stroke="{BLUE}" stroke-width="1.6"/>'
                         f'<rect x="16.5" y="15.5" width="7" height="5" rx="2.5" fill="none" stroke="{DBLUE}" stroke-width="1.6"/>'),
        "globe": lambda: globe(["17.5", "17.5", "5.5"]),
        "zip": lambda: (f'<rect x="12.5" y="12.5" width="10" height="10" fill="{TAN}" stroke="{BROWN}"/>'
                        f'<path d="M17.5,12.5 V22.5" stroke="{INK}" stroke-dasharray="1,1" stroke-width="1.5"/>'),
        "lock": lambda: lock(["17.5", "18"]),
        "info": lambda: info(["17.5", "17.5", "5.5"]),
        "question": lambda: question(["17.5", "17.5", "5.5"]),
        "clock": lambda: clock(["17.5", "17.5", "5.5"]),
        "select": lambda: f'<rect x="12.5" y="12.5" width="10" height="10" fill="{LBLUE}" fill-opacity="0.5" stroke="{DBLUE}" stroke-dasharray="2,1"/>',
        "copy": lambda: (f'<rect x="11.5" y="11.5" width="7" height="8" fill="{PAPER}" stroke="{INK}"/>'
                         f'<rect x="15.5" y="14.5" width="7" height="8" fill="{PAPER}" stroke="{INK}"/>'),
        "off": lambda: (f'<circle cx="17.5" cy="17.5" r="5" fill="none" stroke="{RED}" stroke-width="1.8"/>'
                        f'<path d="M14,21 L21,14" stroke="{RED}" stroke-width="1.8"/>'),
        "az": lambda: text(["A", "blue", "7", "b", "15", "16"]) + text(["Z", "red", "7", "b", "20", "23"]),
        "za": lambda: text(["Z", "red", "7", "b", "15", "16"]) + text(["A", "blue", "7", "b", "20", "23"]),
        "hash": lambda: text(["#", c or "blue", "11", "b", "17.5", "22"]),
        "one": lambda: text(["1", c or "blue", "11", "b", "17.5", "22"]),
        "text": lambda: text([arg(a, 2, "A"), c or "blue", "10", "b", "17.5", "22"]),
        "heart": lambda: f'<path d="M17.5,22 L12.5,17 A2.6,2.6 0 0 1 17.5,14 A2.6,2.6 0 0 1 22.5,17 Z" fill="{RED}"/>',
        "person": lambda: person(["17.5", "15", "blue"]).replace("r=\"3.5\"", "r=\"2.5\""),
        "picture": lambda: picture(["11.5", "12.5", "11", "9"]),
        "paragraph": lambda: text(["\u00b6", c or "blue", "11", "b", "17.5", "22"]),
    }[kind]
    return back + draw()


def tag(a):
    """A small label of text anywhere: text, colour, size, x, y, weight."""
    return text([arg(a, 0, "A"), arg(a, 1, "ink"), arg(a, 2, "8"), arg(a, 5, "b"), arg(a, 3, "12"), arg(a, 4, "12")])


def move(a):
    """Shifts and scales what follows until the end of the recipe: dx, dy, scale."""
    return None


PRIMITIVES = {name: f for name, f in globals().items()
              if callable(f) and name not in ("col", "num", "arg", "escape", "main", "parse", "polar", "render", "move")}

STANDIN = (f'<rect x="4.5" y="4.5" width="15" height="15" rx="3" fill="{PALE}" stroke="{GRAY}"/>'
           f'<circle cx="12" cy="12" r="2.5" fill="{GRAY}"/>')


def parse(path):
    recipes = {}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = re.split(r"\s#", raw, maxsplit=1)[0].strip() if not raw.lstrip().startswith("#") else ""
            if not line:
                continue
            fields = line.split()
            try:
                ident = int(fields[0])
            except ValueError:
                sys.exit(f"{path}:{number}: error: expected a command id")
            if ident in recipes:
                sys.exit(f"{path}:{number}: error: a second recipe for {ident}")
            steps = []
            for field in fields[1:]:
                name, _, rest = field.partition(":")
                if name not in PRIMITIVES and name not in ("move", "same"):
                    sys.exit(f"{path}:{number}: error: unknown primitive '{name}'")
                steps.append((name, rest.split(",") if rest else []))
            recipes[ident] = steps
    return recipes


def render(ident, recipes, depth=0):
    """The SVG body of a picture; None for a stand-in."""
    steps = recipes.get(ident)
    if steps is None or depth > 4:
        return None
    body = []
    opened = 0
    for name, args in steps:
        if name == "same":
            inner = render(int(args[0]), recipes, depth + 1)
            if inner is None:
                return None
            body.append(inner)
        elif name == "move":
            # A move replaces the one before it.
            body.append("</g>" * opened)
            dx, dy, s = num(arg(args, 0)), num(arg(args, 1)), num(arg(args, 2), 1)
            body.append(f'<g transform="translate({dx},{dy}) scale({s})">')
            opened = 1
        else:
            body.append(PRIMITIVES[name](args))
    body.append("</g>" * opened)
    return "".join(body)


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    recipes = parse(argv[1])
    with open(argv[2], encoding="utf-8") as f:
        ids = [int(l.split("#")[0]) for l in f if l.split("#")[0].strip()]
    if ids != sorted(ids) or len(set(ids)) != len(ids) or ids[0] != 0:
        sys.exit(f"{argv[2]}: error: the ids must ascend from 0")
    unknown = sorted(set(recipes) - set(ids))
    if unknown:
        sys.exit(f"{argv[1]}: error: recipes for ids without a picture: {unknown[:10]}")
    out = argv[3]
    os.makedirs(os.path.join(out, "svg"), exist_ok=True)
    head = ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" '
            'fill="none" stroke-width="1">')
    strip = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{24*len(ids)}" height="24" '
             f'viewBox="0 0 {24*len(ids)} 24"><rect width="{24*len(ids)}" height="24" fill="#ffffff"/>']
    standins = []
    for i, ident in enumerate(ids):
        body = render(ident, recipes) if ident else ""
        if body is None:
            body = STANDIN
            standins.append(ident)
        picture = head + body + "</svg>\n"
        with open(os.path.join(out, "svg", f"{ident}.svg"), "w", encoding="utf-8") as f:
            f.write(picture)
        strip.append(f'<svg x="{24*i}" y="0" width="24" height="24" viewBox="0 0 24 24" fill="none" '
                     f'stroke-width="1" overflow="hidden">{body}</svg>')
    strip.append("</svg>\n")
    with open(os.path.join(out, "Strip.svg"), "w", encoding="utf-8") as f:
        f.write("\n".join(strip))
    with open(os.path.join(out, "ImageCommands.bin"), "wb") as f:
        f.write(b"".join(struct.pack("<I", i) for i in ids))
    with open(os.path.join(out, "Standins.txt"), "w", encoding="utf-8") as f:
        f.write("".join(f"{i}\n" for i in standins))


if __name__ == "__main__":
    main(sys.argv)
