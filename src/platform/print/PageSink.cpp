#include "platform/print/PageSink.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/Objects.h"
#include "platform/gdi/Raster.h"

namespace platform::print {

using gdi::DeviceContext;
using gdi::MetaCall;
using gdi::MetaOp;

namespace {

constexpr double kPi = 3.14159265358979323846;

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

void SetColour(cairo_t* cr, COLORREF color) {
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

void SetPixelColour(cairo_t* cr, std::uint32_t bgrx) {
    cairo_set_source_rgb(cr, ((bgrx >> 16) & 0xFF) / 255.0, ((bgrx >> 8) & 0xFF) / 255.0, (bgrx & 0xFF) / 255.0);
}

void ClipTo(cairo_t* cr, const gdi::Region& clip) {
    for (const RECT& r : clip.Rects())
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
}

// Makes the brush the source; false for a null brush.
bool SetBrush(cairo_t* cr, const DeviceContext& dc, const gdi::BrushObject& brush) {
    if (brush.log.lbStyle == BS_NULL)
        return false;
    const gdi::DcState& s = dc.state;
    gdi::Pattern pattern = gdi::MakeBrushPattern(brush, ColourTarget(), s.textColor, s.bkColor, s.bkMode,
                                                 dc.ToSurface(s.brushOrigin), s.dcBrushColor);
    if (pattern.solid) {
        SetPixelColour(cr, pattern.raw);
        return true;
    }
    cairo_surface_t* cells = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pattern.width, pattern.height);
    auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(cells));
    int stride = cairo_image_surface_get_stride(cells) / 4;
    for (int y = 0; y < pattern.height; ++y)
        for (int x = 0; x < pattern.width; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * pattern.width + x;
            bool opaque = pattern.opaque.empty() || pattern.opaque[i];
            data[y * stride + x] = opaque ? (0xFF000000u | (pattern.cells[i] & 0xFFFFFF)) : 0;
        }
    cairo_surface_mark_dirty(cells);
    cairo_pattern_t* source = cairo_pattern_create_for_surface(cells);
    cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, -pattern.origin.x, -pattern.origin.y);
    cairo_pattern_set_matrix(source, &m);
    cairo_set_source(cr, source);
    cairo_pattern_destroy(source);
    cairo_surface_destroy(cells);
    return true;
}

// Strokes the current path with the DC's pen; the path is kept for a fill when asked.
void StrokePen(cairo_t* cr, const DeviceContext& dc) {
    const gdi::PenObject& pen = *dc.state.penObject;
    if ((pen.log.lopnStyle & PS_STYLE_MASK) == PS_NULL) {
        cairo_new_path(cr);
        return;
    }
    SetColour(cr, pen.isDcPen ? dc.state.dcPenColor : pen.log.lopnColor);
    int width = std::max(1, dc.ScaleX(pen.log.lopnWidth.x));
    cairo_set_line_width(cr, width);
    // Styled thin pens keep the dashes they have on a 96-dpi screen.
    const std::vector<int>* dashes = width == 1 ? gdi::DashPattern(pen.log.lopnStyle) : nullptr;
    if (dashes && dc.page) {
        std::vector<double> lengths;
        for (int d : *dashes)
            lengths.push_back(d * dc.page->dpiX / 96.0);
        cairo_set_dash(cr, lengths.data(), static_cast<int>(lengths.size()), 0);
    }
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

void FillBrushThenPen(cairo_t* cr, const DeviceContext& dc) {
    if (SetBrush(cr, dc, *dc.state.brushObject)) {
        cairo_set_fill_rule(cr, dc.state.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill_preserve(cr);
    }
    StrokePen(cr, dc);
}

void RectPath(cairo_t* cr, const RECT& r) {
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Paints part of a bitmap (surface pixels of src) into a device rectangle, through the rop's
// source inversion; mono sources take the destination DC's text and background colours.
void PaintBitmap(cairo_t* cr, const DeviceContext& dc, const gdi::BitmapObject& src, COLORREF srcBk, RECT from,
                 const RECT& to, bool invert) {
    from.left = std::max<LONG>(from.left, 0);
    from.top = std::max<LONG>(from.top, 0);
    from.right = std::min<LONG>(from.right, src.Width());
    from.bottom = std::min<LONG>(from.bottom, src.Height());
    int w = from.right - from.left, h = from.bottom - from.top;
    if (w <= 0 || h <= 0 || to.right <= to.left || to.bottom <= to.top)
        return;
    gdi::RawConverter convert(src, ColourTarget(), srcBk, dc.state.textColor, dc.state.bkColor);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image));
    int stride = cairo_image_surface_get_stride(image) / 4;
    std::vector<std::uint32_t> raw(static_cast<std::size_t>(w)), pixels(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        src.ReadRaw(from.top + y, from.left, w, raw.data());
        convert.Convert(raw.data(), pixels.data(), w);
        for (int x = 0; x < w; ++x)
            data[y * stride + x] = (invert ? ~pixels[static_cast<std::size_t>(x)] : pixels[static_cast<std::size_t>(x)]) &
                                   0xFFFFFF;
    }
    cairo_surface_mark_dirty(image);
    cairo_save(cr);
    cairo_translate(cr, to.left, to.top);
    cairo_scale(cr, static_cast<double>(to.right - to.left) / w, static_cast<double>(to.bottom - to.top) / h);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // HALFTONE smooths; the other stretch modes keep pixels whole.
    cairo_pattern_set_filter(cairo_get_source(cr),
                             dc.state.stretchMode == HALFTONE ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
}

// A rop that uses no source paints the brush, black or white over the rectangle.
void PaintPatternRop(cairo_t* cr, const DeviceContext& dc, std::uint8_t rop, const RECT& r) {
    if (rop == 0x00)
        SetColour(cr, RGB(0, 0, 0));
    else if (rop == 0xFF)
        SetColour(cr, RGB(255, 255, 255));
    else if (rop == 0xF0) {
        if (!SetBrush(cr, dc, *dc.state.brushObject))
            return;
    } else {
        return;  // the rest (the brush inverted) has no use on paper
    }
    RectPath(cr, r);
    cairo_fill(cr);
}

void Blit(cairo_t* cr, const DeviceContext& dc, const MetaCall& call) {
    std::uint8_t rop = gdi::RopIndex(call.rop);
    RECT to = dc.ToDeviceRect(call.rect);
    if (!gdi::RopNeedsSource(rop)) {
        PaintPatternRop(cr, dc, rop, to);
        return;
    }
    if (rop != 0xCC && rop != 0x33)
        return;  // source mixed with the brush: not used on printers
    if (call.op == MetaOp::StretchDIBits) {
        // The DIB is decoded by the GDI itself into a 32-bit bitmap of the source rectangle.
        const RECT& s = call.sourceRect;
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
            if (StretchDIBits(mem, 0, 0, s.right, s.bottom, s.left, s.top, s.right, s.bottom, call.bits, call.info,
                              call.usage, SRCCOPY) != 0) {
                auto source = gdi::GetDc(mem);
                PaintBitmap(cr, dc, *source->surface, source->state.bkColor, {0, 0, s.right, s.bottom}, to,
                            rop == 0x33);
            }
        }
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
    RECT from = source->ToSurface(source->ToDeviceRect({s.left, s.top, s.left + s.right, s.top + s.bottom}));
    PaintBitmap(cr, dc, *source->surface, source->state.bkColor, from, to, rop == 0x33);
}

// A region's rectangles (device units) as one path.
void RegionPath(cairo_t* cr, const gdi::Region& region) {
    for (const RECT& r : region.Rects())
        RectPath(cr, r);
}

}  // namespace

bool PageSink::Accepts(const DeviceContext& dc, const MetaCall& call) const {
    switch (call.op) {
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
    default: return !gdi::RopNeedsDest(gdi::Rop2ToRop3(dc.state.rop2));
    }
}

cairo_t* PageSink::BeginVector(DeviceContext& dc, const gdi::Region& clip) {
    if (!page)
        return nullptr;
    // The page is clipped to the printable area from its start: a clip that is all of it
    // (what text on an unclipped DC has) adds nothing.
    const auto& bands = clip.Bands();
    const bool wholePage = bands.size() == 1 && bands[0].spans.size() == 2 && dc.page && dc.surface &&
                           bands[0].top == 0 && bands[0].spans[0] == 0 && bands[0].bottom == dc.surface->Height() &&
                           bands[0].spans[1] == dc.surface->Width() && dc.page->width == dc.surface->Width() &&
                           dc.page->height == dc.surface->Height();
    if (vectorOpen_ && wholePage == vectorWholePage_ && (wholePage || clip == vectorClip_)) {
        // What the previous call left that a caller does not set each time.
        cairo_new_path(page);
        cairo_set_antialias(page, CAIRO_ANTIALIAS_DEFAULT);
        return page;
    }
    CloseVector();
    cairo_save(page);
    if (!wholePage)
        ClipTo(page, clip);
    vectorOpen_ = true;
    vectorWholePage_ = wholePage;
    vectorClip_ = wholePage ? gdi::Region() : clip;
    return page;
}

void PageSink::EndVector(DeviceContext&) {}

void PageSink::CloseVector() {
    if (vectorOpen_ && page)
        cairo_restore(page);
    vectorOpen_ = false;
}

void PageSink::Draw(DeviceContext& dc, const MetaCall& call) {
    if (!page || call.op == MetaOp::TextOut)
        return;  // text comes through BeginVector with its glyphs
    CloseVector();
    cairo_t* cr = page;
    cairo_save(cr);
    ClipTo(cr, dc.EffectiveClip());
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    // Lines run through pixel centres.
    auto at = [&](int x, int y) {
        POINT p = dc.ToDevice(x, y);
        return std::pair<double, double>{p.x + 0.5, p.y + 0.5};
    };
    switch (call.op) {
    case MetaOp::LineTo: {
        auto a = at(dc.state.position.x, dc.state.position.y);
        auto b = at(call.rect.left, call.rect.top);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_move_to(cr, a.first, a.second);
        cairo_line_to(cr, b.first, b.second);
        StrokePen(cr, dc);
        break;
    }
    case MetaOp::Polyline:
    case MetaOp::Polygon:
        for (int i = 0; i < call.count; ++i) {
            auto p = at(call.points[i].x, call.points[i].y);
            i == 0 ? cairo_move_to(cr, p.first, p.second) : cairo_line_to(cr, p.first, p.second);
        }
        if (call.op == MetaOp::Polygon) {
            cairo_close_path(cr);
            FillBrushThenPen(cr, dc);
        } else {
            StrokePen(cr, dc);
        }
        break;
    case MetaOp::Rectangle:
    case MetaOp::Ellipse: {
        RECT r = dc.ToDeviceRect(call.rect);
        // The outline lies inside the box, half a pen's width in from its edges.
        const gdi::PenObject& pen = *dc.state.penObject;
        double inset = (pen.log.lopnStyle & PS_STYLE_MASK) == PS_NULL ? 0 : std::max(1, dc.ScaleX(pen.log.lopnWidth.x)) / 2.0;
        double x = r.left + inset, y = r.top + inset;
        double w = r.right - r.left - 2 * inset, h = r.bottom - r.top - 2 * inset;
        if (w <= 0 || h <= 0)
            break;
        if (call.op == MetaOp::Rectangle) {
            cairo_rectangle(cr, x, y, w, h);
        } else {
            cairo_save(cr);
            cairo_translate(cr, x + w / 2, y + h / 2);
            cairo_scale(cr, w / 2, h / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
            cairo_restore(cr);
        }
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
        if (call.op == MetaOp::FrameRect) {
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            if (r.right - r.left > 2 && r.bottom - r.top > 2)
                RectPath(cr, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
        }
        cairo_fill(cr);
        break;
    }
    case MetaOp::PatBlt:
        PaintPatternRop(cr, dc, gdi::RopIndex(call.rop), dc.ToDeviceRect(call.rect));
        break;
    case MetaOp::SetPixel: {
        POINT p = dc.ToDevice(call.rect.left, call.rect.top);
        SetColour(cr, call.color);
        cairo_rectangle(cr, p.x, p.y, 1, 1);
        cairo_fill(cr);
        break;
    }
    case MetaOp::FillRgn:
    case MetaOp::PaintRgn:
    case MetaOp::FrameRgn: {
        auto region = gdi::GetRegion(call.region);
        auto brush = call.op == MetaOp::PaintRgn ? dc.state.brushObject : gdi::GetBrush(gdi::ResolveBrushHandle(call.brush));
        if (!region || !brush || !SetBrush(cr, dc, *brush))
            break;
        gdi::Region area = region->region;
        if (call.op == MetaOp::FrameRgn)
            area = gdi::Region::Combine(area, gdi::Erode(area, call.stroke.cx, call.stroke.cy), RGN_DIFF);
        RegionPath(cr, area);
        cairo_fill(cr);
        break;
    }
    case MetaOp::BitBlt:
    case MetaOp::StretchBlt:
    case MetaOp::StretchDIBits: Blit(cr, dc, call); break;
    default: break;
    }
    cairo_restore(cr);
}

}  // namespace platform::print
