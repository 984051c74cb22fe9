/*
 * Draws classic window chrome out of solid rectangles and single pixels. DrawEdge and
 * DrawFrameControl check their arguments, open a Composite so the control is logged as one line,
 * and hand over to StylePainter. Edge is the common base: it draws up to two nested rings and
 * returns what is left inside, where buttons and check boxes then put their face or mark. Scroll
 * arrows and caption buttons first draw a push button on a copy of the rectangle and centre their
 * glyph in the area it returns. Callers see their rectangle change only when they set the adjust
 * flag.
 */
#include "platform/gdi/StylePainter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/Kernel.h"
#include "platform/PixelArt.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/RecordingDc.h"

namespace platform::gdi {

namespace {

// The right and bottom are exclusive. An empty or inverted rectangle draws nothing, so callers can
// pass one that edges have shrunk away. The brush lives for this call only.
void Fill(HDC hdc, int left, int top, int right, int bottom, COLORREF color) {
    if (left >= right || top >= bottom)
        return;
    HBRUSH brush = CreateSolidBrush(color);
    RECT r{left, top, right, bottom};
    FillRect(hdc, &r, brush);
    DeleteObject(brush);
}

COLORREF Sys(int index) {
    return GetSysColor(index);
}

// One ring of an edge: top and left in one colour, bottom and right in the other; the
// bottom-right colour owns the two far corners.
void Ring(HDC hdc, RECT& r, UINT flags, COLORREF topLeft, COLORREF bottomRight) {
    // For a 10 by 10 box at the origin, the top line covers x 0 to 8 and the left line y 0 to 8,
    // while the bottom and right lines run the full 0 to 9.
    if (flags & BF_TOP)
        Fill(hdc, r.left, r.top, r.right - 1, r.top + 1, topLeft);
    if (flags & BF_LEFT)
        Fill(hdc, r.left, r.top, r.left + 1, r.bottom - 1, topLeft);
    if (flags & BF_BOTTOM)
        Fill(hdc, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
    if (flags & BF_RIGHT)
        Fill(hdc, r.right - 1, r.top, r.right, r.bottom, bottomRight);
    // The rectangle shrinks only after the four fills, since each measures from the original
    // sides. Only sides that were drawn move in, so a second ring nests directly against the
    // first.
    if (flags & BF_TOP)
        ++r.top;
    if (flags & BF_LEFT)
        ++r.left;
    if (flags & BF_BOTTOM)
        --r.bottom;
    if (flags & BF_RIGHT)
        --r.right;
}

// The largest centred square. An odd leftover pixel goes to the right or bottom: 20 by 13 gives
// side 13, with 3 pixels on the left and 4 on the right.
RECT Square(const RECT& rect) {
    int side = std::min(rect.right - rect.left, rect.bottom - rect.top);
    int left = rect.left + (rect.right - rect.left - side) / 2;
    int top = rect.top + (rect.bottom - rect.top - side) / 2;
    return {left, top, left + side, top + side};
}

// A filled triangle pointing in a direction (0 up, 1 down, 2 left, 3 right), centred.
void Triangle(HDC hdc, const RECT& r, int direction, COLORREF color) {
    int w = r.right - r.left, h = r.bottom - r.top;
    // Half the base: a quarter of the box, but at least three rows where the box holds them,
    // so the small arrows of spin buttons still read as arrows.
    const int side = std::min(w, h);
    // A side of 16 gives 4 rows, 8 gives 3 through the minimum, and 4 gives 2 because half the box
    // caps it. The outer 1 keeps a tip in the smallest boxes.
    int size = std::max({1, side / 4, std::min(3, side / 2)});
    int cx = r.left + w / 2, cy = r.top + h / 2;
    for (int i = 0; i < size; ++i) {
        int half = i;  // row i from the tip widens by one pixel each side
        // Cases 0 and 2 start at the tip and step forward, the others start at the far side and
        // step back. With size 4 and cy 10, up fills rows 8 to 11 and down fills rows 12 to 9.
        switch (direction) {
        case 0: Fill(hdc, cx - half, cy - size / 2 + i, cx + half + 1, cy - size / 2 + i + 1, color); break;
        case 1: Fill(hdc, cx - half, cy + size / 2 - i, cx + half + 1, cy + size / 2 - i + 1, color); break;
        case 2: Fill(hdc, cx - size / 2 + i, cy - half, cx - size / 2 + i + 1, cy + half + 1, color); break;
        default: Fill(hdc, cx + size / 2 - i, cy - half, cx + size / 2 - i + 1, cy + half + 1, color); break;
        }
    }
}

// Scope guard for one logged control: it adds a single line, then suppresses the log until
// destruction, which covers every return path. It must be created before any drawing. The shared
// pointer keeps the device context alive until Resume has run.
class Composite {
public:
    Composite(HDC hdc, std::string line) : dc_(GetDc(hdc)) {
        if (dc_ && dc_->log) {
            dc_->log->Add(std::move(line));
            dc_->log->Suppress();
        }
    }
    ~Composite() {
        if (dc_ && dc_->log)
            dc_->log->Resume();
    }

private:
    std::shared_ptr<DeviceContext> dc_;
};

}  // namespace

// The rectangle is a copy that the rings shrink in place, so the returned value reflects exactly
// the sides and rings that were drawn.
RECT StylePainter::Edge(HDC hdc, RECT r, UINT edge, UINT flags) {
    COLORREF outerTL, outerBR, innerTL, innerBR;
    // Mono is tested before flat and wins when both flags are set; in either case the raised and
    // sunken bits no longer affect the colours.
    if (flags & BF_MONO) {
        outerTL = outerBR = Sys(COLOR_WINDOWFRAME);
        innerTL = innerBR = Sys(COLOR_WINDOW);
    } else if (flags & BF_FLAT) {
        outerTL = outerBR = Sys(COLOR_BTNSHADOW);
        innerTL = innerBR = Sys(COLOR_BTNFACE);
    } else {
        bool soft = (flags & BF_SOFT) != 0;
        // For raised edges, soft swaps the two light shades: the highlight moves to the outer ring
        // and the 3-D light to the inner one.
        outerTL = (edge & BDR_RAISEDOUTER) ? Sys(soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT) : Sys(COLOR_BTNSHADOW);
        outerBR = (edge & BDR_RAISEDOUTER) ? Sys(COLOR_3DDKSHADOW) : Sys(COLOR_BTNHIGHLIGHT);
        innerTL = (edge & BDR_RAISEDINNER) ? Sys(soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT)
                                           : Sys(soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
        innerBR = (edge & BDR_RAISEDINNER) ? Sys(COLOR_BTNSHADOW) : Sys(COLOR_3DLIGHT);
    }
    // BDR_OUTER and BDR_INNER each combine a raised and a sunken bit, so either bit draws the
    // ring. An edge with bits from one group only is one pixel thick.
    if (edge & BDR_OUTER)
        Ring(hdc, r, flags, outerTL, outerBR);
    if (edge & BDR_INNER)
        Ring(hdc, r, flags, innerTL, innerBR);
    // This comes after the rings so that the fill covers only what they left over.
    if (flags & BF_MIDDLE)
        Fill(hdc, r.left, r.top, r.right, r.bottom, Sys((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
    return r;
}

void StylePainter::CheckMark(HDC hdc, int x, int y, COLORREF color, int side) {
    static const char* const kMark[7] = {"......X", ".....XX", "X...XXX", "XX.XXX.", "XXXXX..", ".XXX...", "..X...."};
    // The rows are joined without their terminating nulls, giving a flat grid indexed as row times
    // side plus column.
    std::vector<char> mark;
    for (const char* row : kMark)
        mark.insert(mark.end(), row, row + 7);
    // Keeps the enlargement and the grid index on a positive size.
    side = std::max(side, 1);
    if (side != 7)
        mark = EnlargePixelArt(std::move(mark), 7, 7, side, side);
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col)
            if (mark[static_cast<std::size_t>(row) * side + col] == 'X')
                SetPixelV(hdc, x + col, y + row, color);
}

// MulDiv rounds to nearest: a box of 20 gives 140 / 13, so 11, and a box of 26 gives 14. Boxes
// under 13 still get 7, the size at which the mark is drawn unscaled.
int StylePainter::CheckMarkSide(int boxSide) { return std::max(7, MulDiv(7, boxSide, 13)); }

void StylePainter::PushButton(HDC hdc, RECT& rect, UINT state) {
    // Pushed and checked both sink the edge; only checked without pushed gets the checkerboard.
    bool down = (state & (DFCS_PUSHED | DFCS_CHECKED)) != 0;
    UINT flags = BF_RECT | BF_MIDDLE | BF_SOFT | ((state & DFCS_FLAT) ? BF_FLAT : 0) | ((state & DFCS_MONO) ? BF_MONO : 0);
    RECT inner = Edge(hdc, rect, down ? EDGE_SUNKEN : EDGE_RAISED, flags);
    if ((state & DFCS_CHECKED) && !(state & DFCS_PUSHED)) {
        // A latched button shows a light checkerboard inside its sunken edge.
        for (int y = inner.top; y < inner.bottom; ++y)
            for (int x = inner.left + ((y - inner.top) & 1); x < inner.right; x += 2)
                SetPixelV(hdc, x, y, Sys(COLOR_BTNHIGHLIGHT));
    }
    // ScrollArrow and CaptionButton depend on this flag to learn where the button face is.
    if (state & DFCS_ADJUSTRECT)
        rect = inner;
}

void StylePainter::CheckBox(HDC hdc, const RECT& rect, UINT state) {
    RECT box = Square(rect);
    bool inactive = (state & DFCS_INACTIVE) != 0;
    // Three separate reasons give a grey interior: the box is inactive, it is held down, or it is
    // a three-state box showing its checked state.
    bool grey = inactive || (state & DFCS_PUSHED) || ((state & DFCS_BUTTON3STATE) && (state & DFCS_CHECKED));
    UINT flags = BF_RECT | ((state & DFCS_FLAT) ? BF_FLAT : 0) | ((state & DFCS_MONO) ? BF_MONO : 0);
    RECT inner = Edge(hdc, box, EDGE_SUNKEN, flags);
    // Edge is called without BF_MIDDLE because the interior colour depends on the state.
    Fill(hdc, inner.left, inner.top, inner.right, inner.bottom, Sys(grey ? COLOR_BTNFACE : COLOR_WINDOW));
    if (state & DFCS_CHECKED) {
        const int side = CheckMarkSide(box.right - box.left);
        // A 13-pixel box loses two rings on each side, leaving 9, so the 7-pixel mark sits 1 pixel
        // inside the inner area.
        int x = inner.left + (inner.right - inner.left - side) / 2;
        int y = inner.top + (inner.bottom - inner.top - side) / 2;
        CheckMark(hdc, x, y,
                  Sys(inactive ? COLOR_GRAYTEXT : (state & DFCS_BUTTON3STATE) ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT),
                  side);
    }
}

void StylePainter::RadioButton(HDC hdc, const RECT& rect, UINT state) {
    RECT box = Square(rect);
    int side = box.right - box.left;
    if (side <= 0)
        return;
    // The low byte holds the button kind and is compared whole; the higher bits carry state such
    // as pushed or checked.
    bool mask = (state & 0xFF) == DFCS_BUTTONRADIOMASK;
    Region outer = Region::FromEllipse(box);
    Region middle = Region::FromEllipse({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1});
    Region inner = Region::FromEllipse({box.left + 2, box.top + 2, box.right - 2, box.bottom - 2});
    // The centre is in pixel coordinates: at left 0, side 13 gives 6.0, the middle pixel, and side
    // 12 gives 5.5, between two pixels.
    double cx = box.left + side / 2.0 - 0.5, cy = box.top + side / 2.0 - 0.5;
    // Splits an area along the anti-diagonal through the centre: pixels above and left of it take
    // the first colour, those on or below it the second. Passing one colour twice paints it flat.
    auto paint = [&](const Region& area, COLORREF topLeft, COLORREF bottomRight) {
        for (const RECT& r : area.Rects())
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    SetPixelV(hdc, x, y, (x - cx) + (y - cy) < 0 ? topLeft : bottomRight);
    };
    // The mask is a black disc on a white square, and it ignores the checked and pushed states.
    if (mask) {
        Fill(hdc, box.left, box.top, box.right, box.bottom, RGB(255, 255, 255));
        paint(outer, RGB(0, 0, 0), RGB(0, 0, 0));
        return;
    }
    bool grey = (state & (DFCS_INACTIVE | DFCS_PUSHED)) != 0;
    // Subtracting the next smaller disc leaves a thin ring, so the shading does not run into the
    // face.
    paint(Region::Combine(outer, middle, RGN_DIFF), Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT));
    paint(Region::Combine(middle, inner, RGN_DIFF), Sys(COLOR_3DDKSHADOW), Sys(COLOR_3DLIGHT));
    COLORREF face = Sys(grey ? COLOR_BTNFACE : COLOR_WINDOW);
    paint(inner, face, face);
    if (state & DFCS_CHECKED) {
        // A side of 13 gives a dot of 4, placed 4 pixels in from the left and top.
        int dot = std::max(2, side / 3);
        int left = box.left + (side - dot) / 2, top = box.top + (side - dot) / 2;
        COLORREF ink = Sys((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
        paint(Region::FromEllipse({left, top, left + dot, top + dot}), ink, ink);
    }
}

void StylePainter::ScrollArrow(HDC hdc, RECT& rect, UINT state) {
    RECT r = rect;
    // The low byte is cleared because it holds the scroll kind, which PushButton has no use for.
    // Forcing the adjust flag on the local copy yields the face area whether or not the caller
    // asked for it.
    PushButton(hdc, r, (state & ~0xFFu) | DFCS_ADJUSTRECT);
    int kind = static_cast<int>(state & 0xFF);
    COLORREF ink = Sys((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    RECT glyph = r;
    // A pressed arrow moves one pixel right and down. Only the glyph rectangle moves, so the
    // rectangle handed back to the caller is unaffected.
    if (state & DFCS_PUSHED)
        glyph = {r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    switch (kind) {
    case DFCS_SCROLLUP: Triangle(hdc, glyph, 0, ink); break;
    case DFCS_SCROLLDOWN:
    case DFCS_SCROLLCOMBOBOX: Triangle(hdc, glyph, 1, ink); break;
    case DFCS_SCROLLLEFT: Triangle(hdc, glyph, 2, ink); break;
    case DFCS_SCROLLRIGHT: Triangle(hdc, glyph, 3, ink); break;
    // An unlisted kind leaves a button face with no glyph.
    default: break;
    }
    if (state & DFCS_ADJUSTRECT)
        rect = r;
}

void StylePainter::MenuGlyph(HDC hdc, const RECT& rect, UINT state) {
    // Menu glyphs are drawn black on white, to be used as masks.
    Fill(hdc, rect.left, rect.top, rect.right, rect.bottom, RGB(255, 255, 255));
    // The white background covers the whole rectangle, but the glyph is laid out in the centred
    // square.
    RECT box = Square(rect);
    switch (state & 0xFF) {
    case DFCS_MENUCHECK: {
        const int side = CheckMarkSide(box.right - box.left);
        CheckMark(hdc, box.left + (box.right - box.left - side) / 2, box.top + (box.bottom - box.top - side) / 2,
                  RGB(0, 0, 0), side);
        break;
    }
    case DFCS_MENUBULLET: {
        int dot = std::max(2, (box.right - box.left) / 3);
        int left = box.left + (box.right - box.left - dot) / 2, top = box.top + (box.bottom - box.top - dot) / 2;
        // One flat colour needs no per-pixel choice, so the disc is filled rectangle by rectangle.
        for (const RECT& r : Region::FromEllipse({left, top, left + dot, top + dot}).Rects())
            Fill(hdc, r.left, r.top, r.right, r.bottom, RGB(0, 0, 0));
        break;
    }
    default: Triangle(hdc, box, 3, RGB(0, 0, 0)); break;  // the sub-menu arrow
    }
}

void StylePainter::CaptionButton(HDC hdc, RECT& rect, UINT state) {
    RECT r = rect;
    PushButton(hdc, r, (state & ~0xFFu) | DFCS_ADJUSTRECT);
    COLORREF ink = Sys((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    int w = r.right - r.left, h = r.bottom - r.top;
    // The glyph spans half the shorter side of the face: 12 by 10 gives size 5, placed 3 from the
    // left and 2 from the top.
    int size = std::max(2, std::min(w, h) / 2);
    int left = r.left + (w - size) / 2, top = r.top + (h - size) / 2;
    switch (state & 0xFF) {
    case DFCS_CAPTIONCLOSE:
        // Two strokes, two pixels wide per row, cross in the middle. With size 5, row 0 covers
        // columns 0-1 and 4-5, and row 2 covers 2-3 twice, so the cross is one pixel wider than
        // size.
        for (int i = 0; i < size; ++i) {
            Fill(hdc, left + i, top + i, left + i + 2, top + i + 1, ink);
            Fill(hdc, left + size - 1 - i, top + i, left + size + 1 - i, top + i + 1, ink);
        }
        break;
    case DFCS_CAPTIONMIN: Fill(hdc, left, top + size - 2, left + size, top + size, ink); break;
    case DFCS_CAPTIONMAX:
    // Maximize and restore share one glyph: a frame whose top line is two pixels thick, like a
    // title bar.
    case DFCS_CAPTIONRESTORE:
        Fill(hdc, left, top, left + size, top + 2, ink);
        Fill(hdc, left, top, left + 1, top + size, ink);
        Fill(hdc, left + size - 1, top, left + size, top + size, ink);
        Fill(hdc, left, top + size - 1, left + size, top + size, ink);
        break;
    default: break;
    }
    if (state & DFCS_ADJUSTRECT)
        rect = r;
}

}  // namespace platform::gdi

using namespace platform::gdi;

BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags) {
    // The null test must come first, as the log text below reads the rectangle.
    if (!rect || !GetDc(hdc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The text is built before drawing, so it records the rectangle as passed in, even when
    // BF_ADJUST changes it afterwards.
    Composite log(hdc, "DrawEdge " + RectText(*rect) + " edge=" + std::to_string(edge) + " flags=" + std::to_string(flags));
    RECT inner = StylePainter::Edge(hdc, *rect, edge, flags);
    if (flags & BF_ADJUST)
        *rect = inner;
    return TRUE;
}

BOOL DrawFrameControl(HDC hdc, RECT* rect, UINT type, UINT state) {
    if (!rect || !GetDc(hdc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Composite log(hdc, "DrawFrameControl " + RectText(*rect) + " type=" + std::to_string(type) +
                           " state=" + std::to_string(state));
    switch (type) {
    case DFC_BUTTON:
        // The kinds are tested by bit, push button first. The plain check box kind is zero and has
        // no bit to test, so it has to be the fallback, which also takes three-state boxes.
        if (state & DFCS_BUTTONPUSH)
            StylePainter::PushButton(hdc, *rect, state);
        else if (state & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOMASK | DFCS_BUTTONRADIOIMAGE))
            StylePainter::RadioButton(hdc, *rect, state);
        else
            StylePainter::CheckBox(hdc, *rect, state);
        return TRUE;
    case DFC_SCROLL: StylePainter::ScrollArrow(hdc, *rect, state); return TRUE;
    case DFC_MENU: StylePainter::MenuGlyph(hdc, *rect, state); return TRUE;
    case DFC_CAPTION: StylePainter::CaptionButton(hdc, *rect, state); return TRUE;
    // An unknown type fails without drawing, though its line is already in the log.
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
}
