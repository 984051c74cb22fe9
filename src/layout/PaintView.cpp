#include "layout/PaintView.h"

#include <algorithm>

#include "framework/ServiceBitmap.h"
#include "platform/User.h"

namespace layout {

namespace {

ViewPaintState* currentPaint = nullptr;

int Channel(COLORREF color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

}  // namespace

ViewPaintState* CurrentViewPaint() { return currentPaint; }

void AddSelectionRect(model::TDoc& document, const RECT& rect) {
    ViewPaintState* paint = currentPaint;
    if (!paint || paint->document != &document || !paint->selection)
        return;
    RECT r = rect;
    if (ServiceBitmap)
        ServiceBitmap->ClipToBitmap(r);
    if (IsRectEmpty(&r))
        return;
    if (paint->framedHighlight)
        InflateRect(&r, 2, 2);
    HRGN add = CreateRectRgnIndirect(&r);
    CombineRgn(paint->selection, paint->selection, add, RGN_OR);
    DeleteObject(add);
}

COLORREF LightOverlayColor(COLORREF selection) {
    COLORREF result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int c = Channel(selection, shift);
        result |= static_cast<COLORREF>(std::max(208, c + (255 - c) / 3)) << shift;
    }
    return result;
}

void BlendOverlayRect(const RECT& rect, int overlay, COLORREF color, int phase) {
    if (!ServiceBitmap || !ServiceBitmap->Bits())
        return;
    GdiFlush();
    RECT r = rect;
    ServiceBitmap->ClipToBitmap(r);
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    // Pixels are 0x00RRGGBB in the DIB; the overlay is a COLORREF.
    const int red = Channel(color, 0), green = Channel(color, 8), blue = Channel(color, 16);
    const bool light = (red + green + blue) / 3 >= 128;
    auto blend = [light](int c, int p) { return light ? std::max(0, c - (255 - p) * 2 / 3) : std::min(255, c + (255 - p)); };
    std::uint32_t* bits = ServiceBitmap->Bits();
    for (int y = r.bottom - 1; y >= r.top; --y) {
        std::uint32_t* row = bits + static_cast<std::size_t>(y) * ServiceBitmap->Width;
        bool havePrevious = false;
        std::uint32_t previousIn = 0, previousOut = 0;
        for (int x = r.left; x < r.right; ++x) {
            const int pattern = x + y + phase;
            if (overlay == Overlay::LockedRanges && ((pattern % 6 + 6) % 6) > 1)
                continue;
            if ((overlay == Overlay::WordOccurrences || overlay == Overlay::FindResults) && (pattern & 1) == 0)
                continue;
            const std::uint32_t in = row[x];
            if (!havePrevious || in != previousIn) {
                const int pr = static_cast<int>((in >> 16) & 0xFF), pg = static_cast<int>((in >> 8) & 0xFF),
                          pb = static_cast<int>(in & 0xFF);
                previousOut = (static_cast<std::uint32_t>(blend(red, pr)) << 16) |
                              (static_cast<std::uint32_t>(blend(green, pg)) << 8) | static_cast<std::uint32_t>(blend(blue, pb));
                previousIn = in;
                havePrevious = true;
            }
            row[x] = previousOut;
        }
    }
}

}  // namespace layout
