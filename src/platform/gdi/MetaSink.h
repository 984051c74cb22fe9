// The hook through which a metafile DC sees the drawing calls made on it. The GDI calls Meta()
// after a call's arguments are checked; the metafile area implements the sink and turns each
// call into records. State (objects, colours, modes, mapping, clipping) is not hooked: the sink
// compares the DC's state with what it last wrote before each drawing call.
#pragma once

#include <string_view>

#include "platform/Gdi.h"

namespace platform::print {
class PageCanvas;
}

namespace platform::gdi {

class DeviceContext;
class Region;

enum class MetaOp {
    LineTo, Polyline, Polygon, Rectangle, Ellipse,
    FillRect, FrameRect, InvertRect, PatBlt, SetPixel,
    FillRgn, FrameRgn, InvertRgn, PaintRgn,
    BitBlt, StretchBlt, StretchDIBits, TextOut,
};

// One drawing call; which fields mean something depends on op. Coordinates are logical.
struct MetaCall {
    MetaOp op = MetaOp::LineTo;
    RECT rect{};             // shapes, fills, blit destinations (left, top, right, bottom)
    const POINT* points = nullptr;
    int count = 0;
    HBRUSH brush = nullptr;  // FillRect, FrameRect, FillRgn, FrameRgn
    HRGN region = nullptr;
    SIZE stroke{};           // FrameRgn
    COLORREF color = 0;      // SetPixel
    DWORD rop = 0;
    HDC source = nullptr;    // BitBlt, StretchBlt
    RECT sourceRect{};       // source x, y, width, height (StretchDIBits too); text: its box
    const void* bits = nullptr;
    const BITMAPINFO* info = nullptr;
    UINT usage = 0;
    UINT options = 0;        // text: ETO_OPAQUE, ETO_CLIPPED
    std::u16string_view text{};
    const int* dx = nullptr;
};

class MetaSink {
public:
    virtual ~MetaSink() = default;
    virtual void Draw(DeviceContext& dc, const MetaCall& call) = 0;
    virtual void SaveDc(DeviceContext& dc) = 0;  // before the state is pushed
    virtual void RestoreDc(DeviceContext& dc, int relative) = 0;  // after the state is popped
    // A device may refuse a call it cannot carry out (paper cannot be read back, so a printer
    // refuses what reads the destination); the call then fails with ERROR_NOT_SUPPORTED.
    virtual bool Accepts(const DeviceContext&, const MetaCall&) const { return true; }
    // A device that draws vectors itself (a printer page) gives its page canvas in device units,
    // clipped to clip (surface pixels); the caller draws through it and calls EndVector. Null
    // for every other device.
    virtual print::PageCanvas* BeginVector(DeviceContext&, const Region&) { return nullptr; }
    virtual void EndVector(DeviceContext&) {}
};

// Passes a drawing call to the DC's sink; false (with the error set) when the device refuses it.
bool Meta(DeviceContext& dc, const MetaCall& call);

}  // namespace platform::gdi
