/*
 * Draws small pictograms from plain GDI shapes sized to the rectangle they are given. A scoped pen
 * and brush pair colours each shape, and a text helper puts a single white or black character over
 * some of the message box icons. The caller's device context gets its drawing objects and text
 * settings back, though its current position moves when the cross is drawn.
 */
#include "platform/dialogs/DialogGlyphs.h"

#include <algorithm>

#include "platform/GdiText.h"
#include "platform/dialogs/DialogRunner.h"

namespace platform::dialogs {
namespace {

// Selects a pen and a brush for the shapes drawn between, and puts the old ones back.
class Ink {
public:
    Ink(HDC dc, COLORREF line, COLORREF fill, int width = 1)
        : dc_(dc), pen_(CreatePen(PS_SOLID, width, line)), brush_(CreateSolidBrush(fill)) {
        oldPen_ = SelectObject(dc, pen_);
        oldBrush_ = SelectObject(dc, brush_);
    }
    // The old objects go back first, because GDI objects must not be deleted while they are
    // selected in a device context.
    ~Ink() {
        SelectObject(dc_, oldPen_);
        SelectObject(dc_, oldBrush_);
        DeleteObject(pen_);
        DeleteObject(brush_);
    }
    // A copy would delete the same pen and brush a second time.
    Ink(const Ink&) = delete;
    Ink& operator=(const Ink&) = delete;

private:
    HDC dc_;
    HPEN pen_;
    HBRUSH brush_;
    HGDIOBJ oldPen_;
    HGDIOBJ oldBrush_;
};

// One bold character in the middle of the square.
void Mark(HDC dc, const RECT& square, const char16_t* text, COLORREF color, int dy = 0) {
    LOGFONTW log;
    // A negative height asks for the character height without internal leading; a square 30 pixels
    // high gives -20.
    log.lfHeight = -(square.bottom - square.top) * 2 / 3;
    log.lfWeight = FW_BOLD;
    const char16_t face[] = u"DejaVu Sans";
    std::copy(std::begin(face), std::end(face), log.lfFaceName);
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ old = SelectObject(dc, font);
    // Opaque text would paint a filled box over the shape behind the character.
    int mode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, color);
    RECT r = square;
    OffsetRect(&r, 0, dy);
    DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, mode);
    SelectObject(dc, old);
    DeleteObject(font);
}

}  // namespace

void DrawBoxIcon(HDC dc, const RECT& square, UINT iconType) {
    RECT r = square;
    InflateRect(&r, -1, -1);
    switch (iconType & MB_ICONMASK) {
        case MB_ICONHAND: {
            {
                Ink ink(dc, RGB(150, 0, 0), RGB(220, 30, 30));
                Ellipse(dc, r.left, r.top, r.right, r.bottom);
            }
            // For a disc 30 pixels wide the arms start 9 pixels in and the pen is 3 wide; tiny
            // discs still get a pen of 2.
            int w = r.right - r.left, pad = w * 3 / 10;
            Ink cross(dc, RGB(255, 255, 255), RGB(255, 255, 255), std::max(2, w / 8));
            MoveToEx(dc, r.left + pad, r.top + pad, nullptr);
            LineTo(dc, r.right - pad, r.bottom - pad);
            MoveToEx(dc, r.right - pad, r.top + pad, nullptr);
            LineTo(dc, r.left + pad, r.bottom - pad);
            return;
        }
        case MB_ICONQUESTION:
        case MB_ICONASTERISK: {
            {
                Ink ink(dc, RGB(20, 60, 150), RGB(40, 100, 210));
                Ellipse(dc, r.left, r.top, r.right, r.bottom);
            }
            Mark(dc, r, (iconType & MB_ICONMASK) == MB_ICONQUESTION ? u"?" : u"i", RGB(255, 255, 255));
            return;
        }
        case MB_ICONEXCLAMATION: {
            {
                Ink ink(dc, RGB(120, 90, 0), RGB(250, 200, 30));
                POINT tri[3] = {{(r.left + r.right) / 2, r.top}, {r.right, r.bottom - 1}, {r.left, r.bottom - 1}};
                Polygon(dc, tri, 3);
            }
            // The triangle is narrow at the top, so the mark moves down by an eighth of the
            // height: 4 pixels for 32.
            Mark(dc, r, u"!", RGB(0, 0, 0), (r.bottom - r.top) / 8);
            return;
        }
        default: return;
    }
}

void DrawFileGlyph(HDC dc, const RECT& r, bool folder) {
    // The shapes are drawn for 96 dpi and grow with the screen, their outline too.
    const int h = std::min<int>(r.bottom - r.top - ToScreen(2), ToScreen(14));
    // In a row 20 pixels high at 96 dpi h is 14, which makes a folder 16 wide and a page 11.
    const int w = folder ? h + ToScreen(2) : h - ToScreen(3);
    const int x = r.left + (r.right - r.left - w) / 2;
    const int y = r.top + (r.bottom - r.top - h) / 2;
    const int two = ToScreen(2), four = ToScreen(4);
    if (folder) {
        Ink ink(dc, RGB(150, 110, 20), RGB(240, 200, 90), ToScreen(1));
        POINT tab[4] = {{x, y + two}, {x + w / 3, y + two}, {x + w / 3 + two, y + four}, {x, y + four}};
        Polygon(dc, tab, 4);
        Rectangle(dc, x, y + four, x + w, y + h);
    } else {
        Ink ink(dc, RGB(90, 90, 90), RGB(255, 255, 255), ToScreen(1));
        // Five corners, because the top right one is cut off by a slant of four scaled pixels.
        POINT page[5] = {{x, y}, {x + w - four, y}, {x + w, y + four}, {x + w, y + h}, {x, y + h}};
        Polygon(dc, page, 5);
    }
}

}  // namespace platform::dialogs
