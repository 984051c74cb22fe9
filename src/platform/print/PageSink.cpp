/*
 * Paints GDI drawing calls, handed over as MetaCall records, onto a PageCanvas, mapping
 * coordinates to device pixels and turning pens, brushes and bitmaps into strokes, fills and
 * images. Accepts turns down calls whose result depends on pixels already on the page. Draw
 * handles a non-text call inside its own Save, clip and Restore; text takes the canvas from
 * BeginVector instead. BeginVector leaves its saved clip open for the next call with the same
 * clip, so Draw closes it first, and vectorOpen_ keeps Save and Restore paired.
 */
#include "platform/print/PageSink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gdi/Objects.h"
#include "platform/gdi/Raster.h"

namespace platform::print {

using gdi::DeviceContext;
using gdi::MetaCall;
using gdi::MetaOp;

namespace {

// A 32-bit target for turning brushes and source bitmaps into plain BGRX colours.
const gdi::BitmapObject& ColourTarget() {
    static auto target = [] {
        gdi::BitmapFormat format;
        format.bitsPerPixel = 32;
        format.isDib = true;
        return gdi::BitmapObject::Create(1, 1, true, format);
    }();
    return *target;
}

void ClipTo(PageCanvas& page, const gdi::Region& clip) {
    const std::vector<RECT> rects = clip.Rects();
    page.ClipToRects(rects);
}

// Makes the brush the source; false for a null brush.
bool SetBrush(PageCanvas& page, const DeviceContext& dc, const gdi::BrushObject& brush) {
    if (brush.log.lbStyle == BS_NULL)
        return false;
    const gdi::DcState& s = dc.state;
    gdi::Pattern pattern = gdi::MakeBrushPattern(brush, ColourTarget(), s.textColor, s.bkColor, s.bkMode,
                                                 dc.ToSurface(s.brushOrigin), s.dcBrushColor);
    // A solid brush needs only its colour; others become tiles whose cells are either fully opaque
    // or zero, which the canvas takes as transparent. An empty opaque list means that no cell is
    // see-through.
    if (pattern.solid) {
        page.SetColour(pattern.raw & 0xFFFFFF);
        return true;
    }
    std::vector<std::uint32_t> cells(static_cast<std::size_t>(pattern.width) * pattern.height);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const bool opaque = pattern.opaque.empty() || pattern.opaque[i];
        cells[i] = opaque ? (0xFF000000u | (pattern.cells[i] & 0xFFFFFF)) : 0;
    }
    page.SetTiles(cells.data(), pattern.width, pattern.height, pattern.origin.x, pattern.origin.y);
    return true;
}

// Strokes the current path with the DC's pen.
void StrokePen(PageCanvas& page, const DeviceContext& dc, LineCap cap) {
    const gdi::PenObject& pen = *dc.state.penObject;
    if ((pen.log.lopnStyle & PS_STYLE_MASK) == PS_NULL) {
        // Fill may have kept the path for the pen, so a null pen must drop it or it would join the
        // next shape.
        page.NewPath();
        return;
    }
    page.SetColour(RgbOf(pen.isDcPen ? dc.state.dcPenColor : pen.log.lopnColor));
    // A pen of width 0 still draws one device pixel. Only pens one pixel wide get dashes: a dash
    // of 18 at 600 dpi becomes 18 * 600 / 96 = 112.5 pixels.
    int width = std::max(1, dc.ScaleX(pen.log.lopnWidth.x));
    // Styled thin pens keep the dashes they have on a 96-dpi screen.
    const std::vector<int>* dashes = width == 1 ? gdi::DashPattern(pen.log.lopnStyle) : nullptr;
    std::vector<double> lengths;
    if (dashes && dc.page)
        for (int d : *dashes)
            lengths.push_back(d * dc.page->dpiX / 96.0);
    page.Stroke(width, lengths, cap);
}

// The fill keeps the path so that the stroke can reuse it and lie on top. With a null brush
// nothing is filled and the path still awaits the pen.
void FillBrushThenPen(PageCanvas& page, const DeviceContext& dc) {
    if (SetBrush(page, dc, *dc.state.brushObject))
        page.Fill(dc.state.polyFillMode != WINDING, true);
    StrokePen(page, dc, LineCap::Square);
}

void RectPath(PageCanvas& page, const RECT& r) { page.Rectangle(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Paints part of a bitmap (surface pixels of src) into a device rectangle, through the rop's
// source inversion; mono sources take the destination DC's text and background colours.
void PaintBitmap(PageCanvas& page, const DeviceContext& dc, const gdi::BitmapObject& src, COLORREF srcBk, RECT from,
                 const RECT& to, bool invert) {
    from.left = std::max<LONG>(from.left, 0);
    from.top = std::max<LONG>(from.top, 0);
    from.right = std::min<LONG>(from.right, src.Width());
    from.bottom = std::min<LONG>(from.bottom, src.Height());
    int w = from.right - from.left, h = from.bottom - from.top;
    if (w <= 0 || h <= 0 || to.right <= to.left || to.bottom <= to.top)
        return;
    gdi::RawConverter convert(src, ColourTarget(), srcBk, dc.state.textColor, dc.state.bkColor);
    std::vector<std::uint32_t> image(static_cast<std::size_t>(w) * h);
    std::vector<std::uint32_t> raw(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        std::uint32_t* pixels = image.data() + static_cast<std::size_t>(y) * w;
        src.ReadRaw(from.top + y, from.left, w, raw.data());
        convert.Convert(raw.data(), pixels, w);
        // Inversion flips the unused top byte as well, so the mask comes last: 0x00FF0000 becomes
        // 0xFF00FFFF, then 0x00FFFF.
        for (int x = 0; x < w; ++x)
            pixels[x] = (invert ? ~pixels[x] : pixels[x]) & 0xFFFFFF;
    }
    // HALFTONE smooths; the other stretch modes keep pixels whole.
    page.Image(image.data(), w, h, w, false, to.left, to.top, to.right - to.left, to.bottom - to.top,
               dc.state.stretchMode == HALFTONE);
}

// A rop that uses no source paints the brush, black or white over the rectangle.
void PaintPatternRop(PageCanvas& page, const DeviceContext& dc, std::uint8_t rop, const RECT& r) {
    if (rop == 0x00)
        page.SetColour(0x000000);
    else if (rop == 0xFF)
        page.SetColour(0xFFFFFF);
    else if (rop == 0xF0) {
        if (!SetBrush(page, dc, *dc.state.brushObject))
            return;
    } else {
        return;  // the rest (the brush inverted) has no use on paper
    }
    RectPath(page, r);
    page.Fill(false);
}

void Blit(PageCanvas& page, const DeviceContext& dc, const MetaCall& call) {
    // Rops part three ways here: those without a source go to PaintPatternRop, 0xCC copies the
    // source and 0x33 copies it inverted. Others draw nothing.
    std::uint8_t rop = gdi::RopIndex(call.rop);
    RECT to = dc.ToDeviceRect(call.rect);
    if (!gdi::RopNeedsSource(rop)) {
        PaintPatternRop(page, dc, rop, to);
        return;
    }
    if (rop != 0xCC && rop != 0x33)
        return;  // source mixed with the brush: not used on printers
    if (call.op == MetaOp::StretchDIBits) {
        // The DIB is decoded by the GDI itself into a 32-bit bitmap of the source rectangle.
        const RECT& s = call.sourceRect;
        // Here right and bottom hold the width and height. They are bounded before they size the
        // temporary bitmap.
        if (s.right <= 0 || s.bottom <= 0 || s.right > kMaxBitmapDimension || s.bottom > kMaxBitmapDimension)
            return;
        HDC mem = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = s.right;
        info.bmiHeader.biHeight = -s.bottom;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (mem && bitmap) {
            SelectObject(mem, bitmap);
            // Copied plainly even for 0x33: PaintBitmap does the inversion, and doing it here too
            // would undo it.
            if (StretchDIBits(mem, 0, 0, s.right, s.bottom, s.left, s.top, s.right, s.bottom, call.bits, call.info,
                              call.usage, SRCCOPY) != 0) {
                auto source = gdi::GetDc(mem);
                PaintBitmap(page, dc, *source->surface, source->state.bkColor, {0, 0, s.right, s.bottom}, to,
                            rop == 0x33);
            }
        }
        // The bitmap is still selected into the DC, so the DC goes first. Either may be null if
        // its creation failed.
        if (mem)
            DeleteDC(mem);
        if (bitmap)
            DeleteObject(bitmap);
        return;
    }
    auto source = gdi::GetDc(call.source);
    if (!source || !source->surface || source->kind == gdi::DcKind::Printer)
        return;
    const RECT& s = call.sourceRect;  // x, y, width, height in the source's logical units
    // Width and height become edges before mapping: 10, 20, 30, 40 turns into the rectangle 10,
    // 20, 40, 60.
    RECT from = source->ToSurface(source->ToDeviceRect({s.left, s.top, s.left + s.right, s.top + s.bottom}));
    PaintBitmap(page, dc, *source->surface, source->state.bkColor, from, to, rop == 0x33);
}

// A region's rectangles (device units) as one path.
void RegionPath(PageCanvas& page, const gdi::Region& region) {
    for (const RECT& r : region.Rects())
        RectPath(page, r);
}

}  // namespace

bool PageSink::Accepts(const DeviceContext& dc, const MetaCall& call) const {
    switch (call.op) {
    // Inverting needs the colours already there, and a PageCanvas has no call to read them.
    case MetaOp::InvertRect:
    case MetaOp::InvertRgn: return false;
    case MetaOp::PatBlt:
    case MetaOp::BitBlt:
    case MetaOp::StretchBlt:
    case MetaOp::StretchDIBits: return !gdi::RopNeedsDest(gdi::RopIndex(call.rop));
    case MetaOp::FillRect:
    case MetaOp::FrameRect:
    case MetaOp::FillRgn:
    case MetaOp::FrameRgn:
    case MetaOp::TextOut: return true;
    // Lines, shapes, single pixels and PaintRgn follow the DC's drawing mode, so the mode decides:
    // plain copying passes, an XOR pen does not.
    default: return !gdi::RopNeedsDest(gdi::Rop2ToRop3(dc.state.rop2));
    }
}

// Returns the canvas with the clip in place, or null without a page. Successive calls with an
// equal clip share one saved state instead of saving and clipping again.
PageCanvas* PageSink::BeginVector(DeviceContext& dc, const gdi::Region& clip) {
    if (!page)
        return nullptr;
    // The page is clipped to the printable area from its start: a clip that is all of it
    // (what text on an unclipped DC has) adds nothing.
    const auto& bands = clip.Bands();
    // One band with one left and right pair is a single rectangle. It must start at the origin and
    // match both the surface and the page, so a surface smaller than the page does not count as
    // whole.
    const bool wholePage = bands.size() == 1 && bands[0].spans.size() == 2 && dc.page && dc.surface &&
                           bands[0].top == 0 && bands[0].spans[0] == 0 && bands[0].bottom == dc.surface->Height() &&
                           bands[0].spans[1] == dc.surface->Width() && dc.page->width == dc.surface->Width() &&
                           dc.page->height == dc.surface->Height();
    if (vectorOpen_ && wholePage == vectorWholePage_ && (wholePage || clip == vectorClip_)) {
        page->NewPath();  // what the previous call may have left
        return page;
    }
    CloseVector();
    page->Save();
    if (!wholePage)
        ClipTo(*page, clip);
    vectorOpen_ = true;
    vectorWholePage_ = wholePage;
    // A whole-page clip is not compared region by region, so no copy of it is kept.
    vectorClip_ = wholePage ? gdi::Region() : clip;
    return page;
}

// The state stays open here so that BeginVector can reuse it; CloseVector restores it.
void PageSink::EndVector(DeviceContext&) {}

void PageSink::CloseVector() {
    if (vectorOpen_ && page)
        page->Restore();
    vectorOpen_ = false;
}

void PageSink::Draw(DeviceContext& dc, const MetaCall& call) {
    if (!page || call.op == MetaOp::TextOut)
        return;  // text comes through BeginVector with its glyphs
    // Must come before Save, or this call would also be cut by the clip left from text.
    CloseVector();
    PageCanvas& cr = *page;
    // Cases leave the switch by break, not by return, so that the Restore at the end is reached.
    cr.Save();
    ClipTo(cr, dc.EffectiveClip());
    // Lines run through pixel centres.
    auto at = [&](int x, int y) {
        // Device pixel 10 is drawn at 10.5. Filled rectangles and single pixels below go without
        // this shift, as they cover whole pixels.
        POINT p = dc.ToDevice(x, y);
        return std::pair<double, double>{p.x + 0.5, p.y + 0.5};
    };
    switch (call.op) {
    case MetaOp::LineTo: {
        auto a = at(dc.state.position.x, dc.state.position.y);
        auto b = at(call.rect.left, call.rect.top);
        cr.MoveTo(a.first, a.second);
        cr.LineTo(b.first, b.second);
        StrokePen(cr, dc, LineCap::Butt);
        break;
    }
    case MetaOp::Polyline:
    case MetaOp::Polygon:
        for (int i = 0; i < call.count; ++i) {
            auto p = at(call.points[i].x, call.points[i].y);
            i == 0 ? cr.MoveTo(p.first, p.second) : cr.LineTo(p.first, p.second);
        }
        if (call.op == MetaOp::Polygon) {
            cr.ClosePath();
            FillBrushThenPen(cr, dc);
        } else {
            StrokePen(cr, dc, LineCap::Square);
        }
        break;
    case MetaOp::Rectangle:
    case MetaOp::Ellipse: {
        RECT r = dc.ToDeviceRect(call.rect);
        // The outline lies inside the box, half a pen's width in from its edges.
        const gdi::PenObject& pen = *dc.state.penObject;
        // With a pen 4 pixels wide, a box from 0 to 100 gives an inset of 2 and a path from 2 to
        // 98, so the stroke's outer edge meets the box.
        double inset = (pen.log.lopnStyle & PS_STYLE_MASK) == PS_NULL ? 0 : std::max(1, dc.ScaleX(pen.log.lopnWidth.x)) / 2.0;
        double x = r.left + inset, y = r.top + inset;
        double w = r.right - r.left - 2 * inset, h = r.bottom - r.top - 2 * inset;
        if (w <= 0 || h <= 0)
            break;
        if (call.op == MetaOp::Rectangle)
            cr.Rectangle(x, y, w, h);
        else
            cr.Ellipse(x, y, w, h);
        FillBrushThenPen(cr, dc);
        break;
    }
    case MetaOp::FillRect:
    case MetaOp::FrameRect: {
        auto brush = gdi::GetBrush(gdi::ResolveBrushHandle(call.brush));
        RECT r = dc.ToDeviceRect(call.rect);
        if (!brush || !SetBrush(cr, dc, *brush))
            break;
        RectPath(cr, r);
        // The inner rectangle makes a hole under the even-odd rule, leaving a border one pixel
        // wide. A side of 2 pixels or less has no room for a hole, so the whole rectangle is
        // filled.
        const bool frame = call.op == MetaOp::FrameRect;
        if (frame && r.right - r.left > 2 && r.bottom - r.top > 2)
            RectPath(cr, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
        cr.Fill(frame);
        break;
    }
    case MetaOp::PatBlt:
        PaintPatternRop(cr, dc, gdi::RopIndex(call.rop), dc.ToDeviceRect(call.rect));
        break;
    case MetaOp::SetPixel: {
        POINT p = dc.ToDevice(call.rect.left, call.rect.top);
        cr.SetColour(RgbOf(call.color));
        cr.Rectangle(p.x, p.y, 1, 1);
        cr.Fill(false);
        break;
    }
    case MetaOp::FillRgn:
    case MetaOp::PaintRgn:
    case MetaOp::FrameRgn: {
        auto region = gdi::GetRegion(call.region);
        auto brush = call.op == MetaOp::PaintRgn ? dc.state.brushObject : gdi::GetBrush(gdi::ResolveBrushHandle(call.brush));
        if (!region || !brush || !SetBrush(cr, dc, *brush))
            break;
        // Works on a copy of the region. For FrameRgn, taking the eroded region away leaves a
        // border of stroke.cx by stroke.cy.
        gdi::Region area = region->region;
        if (call.op == MetaOp::FrameRgn)
            area = gdi::Region::Combine(area, gdi::Erode(area, call.stroke.cx, call.stroke.cy), RGN_DIFF);
        RegionPath(cr, area);
        cr.Fill(false);
        break;
    }
    case MetaOp::BitBlt:
    case MetaOp::StretchBlt:
    case MetaOp::StretchDIBits: Blit(cr, dc, call); break;
    default: break;
    }
    cr.Restore();
}

}  // namespace platform::print
