// Lines, rectangles, ellipses, polygons, rectangle fills, pixels and region painting, with
// GDI's rules: right and bottom edges excluded, the last point of a line not drawn, aliased.
#include <algorithm>
#include <cmath>

#include "platform/Kernel.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/MetaSink.h"
#include "platform/gdi/RecordingDc.h"

namespace platform::gdi {

namespace {

// Dash patterns of cosmetic pens, in pixels: on, off, on, off ...
bool PenIsNull(const DeviceContext& dc) {
    return (dc.state.penObject->log.lopnStyle & PS_STYLE_MASK) == PS_NULL;
}

// The scaled pen width, at least 1, so a width of 0 or one that scales down to nothing still draws
// a line. A result of 1 is also what sends DrawSegment to its pixel loop, the only place where
// dashes are drawn.
int PenWidth(const DeviceContext& dc) {
    return std::max(1, dc.ScaleX(dc.state.penObject->log.lopnWidth.x));
}

bool BrushIsNull(const DeviceContext& dc) {
    return dc.state.brushObject->log.lbStyle == BS_NULL;
}

// A wide line as a region: the band of the line plus round ends (surface pixels).
Region WideLine(POINT a, POINT b, int width) {
    // Works from pixel centres. With width 3 and a at (10,10), half is 1.5 and the centre 10.5, so
    // the cap's box runs from 9 to 12 and covers pixels 9, 10 and 11.
    double half = width / 2.0;
    double ax = a.x + 0.5, ay = a.y + 0.5, bx = b.x + 0.5, by = b.y + 0.5;
    RECT capA{int(std::floor(ax - half)), int(std::floor(ay - half)), 0, 0};
    capA.right = capA.left + width;
    capA.bottom = capA.top + width;
    RECT capB{int(std::floor(bx - half)), int(std::floor(by - half)), 0, 0};
    capB.right = capB.left + width;
    capB.bottom = capB.top + width;
    Region result = Region::Combine(Region::FromEllipse(capA), Region::FromEllipse(capB), RGN_OR);
    double len = std::hypot(bx - ax, by - ay);
    // Two equal points have no direction and would make the division below fail; the round ends
    // alone then form a dot.
    if (len > 0) {
        // This is the line's direction turned by a right angle and scaled to half the width, so
        // the four corners lie half a width to each side of the two ends.
        double nx = -(by - ay) / len * half, ny = (bx - ax) / len * half;
        Region::PointF quad[4] = {{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}};
        int count = 4;
        result = Region::Combine(result, Region::FromPolygonsF(quad, &count, 1, WINDING), RGN_OR);
    }
    return result;
}

}  // namespace

// Erodes a region by one pixel in each direction, n times.
Region Erode(Region region, int nx, int ny) {
    // Each pass keeps only pixels whose neighbours in the active directions are in the region too.
    // A 10 by 10 square with nx 2 and ny 1 shrinks to 8 by 8 in the first pass, then only sideways
    // to 6 by 8.
    for (int i = 0; i < std::max(nx, ny); ++i) {
        Region shrunk = region;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            if ((dx && i >= nx) || (dy && i >= ny))
                continue;
            Region moved = region;
            moved.Offset(dx, dy);
            shrunk = shrunk.Intersect(moved);
        }
        region = std::move(shrunk);
    }
    return region;
}

// Draws one segment in surface pixels with the DC's pen; the end point is left out.
void DrawSegment(DeviceContext& dc, Canvas& canvas, POINT a, POINT b) {
    if (PenIsNull(dc))
        return;
    std::uint8_t rop = Rop2ToRop3(dc.state.rop2);
    const PenObject& pen = *dc.state.penObject;
    int width = PenWidth(dc);
    if (width > 1) {
        canvas.Fill(WideLine(a, b, width), rop, Pattern::Solid(dc.PenRaw()));
        return;
    }
    const std::vector<int>* dashes = DashPattern(pen.log.lopnStyle);
    int period = 0;
    if (dashes)
        for (int d : *dashes)
            period += d;
    std::uint32_t ink = dc.PenRaw();
    std::uint32_t paper = dc.surface->RawFromPixel(ToPixel(dc.state.bkColor));
    bool opaqueGaps = dc.state.bkMode == OPAQUE;
    int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int steps = std::max(dx, dy);
    int x = a.x, y = a.y;
    // Integer line stepping, where err decides which axis moves. From (0,0) to (4,2), dx is 4, dy
    // is 2 and err starts at 2, and the loop plots (0,0), (1,0), (2,1) and (3,1). It runs max(dx,
    // dy) times, which is why (4,2) is not plotted.
    int err = (dx > dy ? dx : -dy) / 2;
    for (int i = 0; i < steps; ++i) {
        bool on = true;
        if (dashes) {
            // The offset lives in the DC and goes on counting from one segment to the next, so a
            // pattern runs on around corners. For PS_DASHDOT, position 16 passes the 9 and the 6,
            // leaving 1, which falls in the third part, a drawn run of 3.
            int pos = dc.styleOffset++ % period;
            for (std::size_t k = 0; k < dashes->size(); ++k) {
                if (pos < (*dashes)[k]) {
                    on = (k % 2) == 0;
                    break;
                }
                pos -= (*dashes)[k];
            }
        }
        if (on)
            canvas.Pixel(x, y, rop, ink);
        else if (opaqueGaps)
            canvas.Pixel(x, y, rop, paper);
        // Both tests use the value from before either step, so one turn can move in x and y
        // together.
        int e = err;
        if (e > -dx) {
            err -= dy;
            x += sx;
        }
        if (e < dy) {
            err += dx;
            y += sy;
        }
    }
}

namespace {

// Outlines a closed figure (points in surface pixels) with the pen.
void DrawClosed(DeviceContext& dc, Canvas& canvas, const std::vector<POINT>& points) {
    if (PenIsNull(dc) || points.empty())
        return;
    if (PenWidth(dc) > 1) {
        // The segments are merged into one region before filling. Filled one by one, the joints
        // would be painted twice, and a raster operation such as XOR would undo itself there.
        Region outline;
        for (std::size_t i = 0; i < points.size(); ++i)
            outline = Region::Combine(outline, WideLine(points[i], points[(i + 1) % points.size()], PenWidth(dc)),
                                      RGN_OR);
        canvas.Fill(outline, Rop2ToRop3(dc.state.rop2), Pattern::Solid(dc.PenRaw()));
        return;
    }
    // Each segment leaves out its end point, which the next one draws as its start, and the modulo
    // ties the last point back to the first.
    for (std::size_t i = 0; i < points.size(); ++i)
        DrawSegment(dc, canvas, points[i], points[(i + 1) % points.size()]);
    // A single point makes a segment of zero steps that draws nothing, so its pixel is set here.
    if (points.size() == 1)
        canvas.Pixel(points[0].x, points[0].y, Rop2ToRop3(dc.state.rop2), dc.PenRaw());
}

}  // namespace

// Gives run lengths in pixels, a drawn run first and then gaps and runs in turn, or null for the
// other styles. Each list has an even number of parts, so the next period starts with a drawn run
// again. The lists are static, so the pointer stays valid and must not be freed.
const std::vector<int>* DashPattern(UINT style) {
    static const std::vector<int> kDash = {18, 6}, kDot = {3, 3}, kDashDot = {9, 6, 3, 6},
                                  kDashDotDot = {9, 3, 3, 3, 3, 3}, kAlternate = {1, 1};
    switch (style & PS_STYLE_MASK) {
    case PS_DASH: return &kDash;
    case PS_DOT: return &kDot;
    case PS_DASHDOT: return &kDashDot;
    case PS_DASHDOTDOT: return &kDashDotDot;
    case PS_ALTERNATE: return &kAlternate;
    default: return nullptr;
    }
}

// Small values are system colour numbers plus one and not real handles: 6 stands for colour 5,
// COLOR_WINDOW. Zero is passed on as it is. Brush handles from callers go through here before
// GetBrush.
HBRUSH ResolveBrushHandle(HBRUSH brush) {
    auto value = reinterpret_cast<std::uintptr_t>(brush);
    if (value > 0 && value <= static_cast<std::uintptr_t>(kSysColorCount))
        return GetSysColorBrush(static_cast<int>(value - 1));  // (HBRUSH)(COLOR_x + 1)
    return brush;
}

namespace {

std::shared_ptr<DeviceContext> DcOrFail(HDC hdc) {
    return GetDc(hdc);
}

// Normalises BLACKNESS and WHITENESS to pattern copies of black and white, as GDI means them.
std::uint8_t FixBlackWhite(std::uint8_t rop, Pattern& pattern, const BitmapObject& target) {
    // These two codes ignore the pattern and set or clear the raw bits, which on a surface with a
    // colour table need not mean white or black. They become 0xF0, a plain pattern copy, with the
    // colour converted for the target.
    if (rop == 0x00 || rop == 0xFF) {
        pattern = Pattern::Solid(target.RawFromPixel(rop ? 0xFFFFFF : 0));
        return 0xF0;
    }
    return rop;
}

}  // namespace

}  // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

// Hands out the former position, in logical units, before replacing it. Resetting styleOffset
// makes a dashed line from the new position start with its first dash.
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
    auto dc = DcOrFail(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->state.position;
    dc->state.position = {x, y};
    dc->styleOffset = 0;
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* pos) {
    auto dc = DcOrFail(hdc);
    if (!dc || !pos)
        return FALSE;
    *pos = dc->state.position;
    return TRUE;
}

// Draws from the current position and then moves the position to the end point. A one-pixel pen
// leaves the end pixel out, and a following LineTo draws it as its start. The dash offset is not
// reset, so a pattern continues over successive calls.
BOOL LineTo(HDC hdc, int x, int y) {
    auto dc = DcOrFail(hdc);
    if (!dc)
        return FALSE;
    POINT from = dc->state.position;
    Record(*dc, [&] {
        return "LineTo " + std::to_string(from.x) + "," + std::to_string(from.y) + " " + std::to_string(x) + "," +
               std::to_string(y) + " " + PenText(*dc);
    });
    // On failure the call ends here with the current position unchanged.
    if (!Meta(*dc, {.op = MetaOp::LineTo, .rect = {x, y, x, y}}))
        return FALSE;
    Canvas canvas = dc->MakeCanvas();
    DrawSegment(*dc, canvas, dc->ToSurface(dc->ToDevice(from.x, from.y)), dc->ToSurface(dc->ToDevice(x, y)));
    dc->state.position = {x, y};
    return TRUE;
}

static std::string PointsText(const POINT* points, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? " " : "") + std::to_string(points[i].x) + "," + std::to_string(points[i].y);
    return text;
}

// The current position is neither used nor moved, unlike in PolylineTo. Dashes start afresh once
// for the entire chain and then run on through its corners.
BOOL Polyline(HDC hdc, const POINT* points, int count) {
    auto dc = DcOrFail(hdc);
    if (!dc)
        return FALSE;
    if (!points || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Record(*dc, [&] { return "Polyline " + PointsText(points, count) + " " + PenText(*dc); });
    if (!Meta(*dc, {.op = MetaOp::Polyline, .points = points, .count = count}))
        return FALSE;
    Canvas canvas = dc->MakeCanvas();
    dc->styleOffset = 0;
    for (int i = 0; i + 1 < count; ++i)
        DrawSegment(*dc, canvas, dc->ToSurface(dc->ToDevice(points[i].x, points[i].y)),
                    dc->ToSurface(dc->ToDevice(points[i + 1].x, points[i + 1].y)));
    return TRUE;
}

// Built on LineTo, so each segment is logged and recorded by itself, and the current position ends
// at the last point. If a segment fails, the earlier ones stay drawn. A count of 0 succeeds
// without drawing.
BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count) {
    auto dc = DcOrFail(hdc);
    if (!dc || !points)
        return FALSE;
    for (DWORD i = 0; i < count; ++i)
        if (!LineTo(hdc, points[i].x, points[i].y))
            return FALSE;
    return TRUE;
}

// Fills first and outlines after, so that the pen lies on top of the brush along the edge. The
// points are mapped to surface pixels once and used for both steps.
BOOL Polygon(HDC hdc, const POINT* points, int count) {
    auto dc = DcOrFail(hdc);
    if (!dc)
        return FALSE;
    if (!points || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Record(*dc, [&] {
        return "Polygon " + PointsText(points, count) + " " + PenText(*dc) + " " + BrushText(dc->state.brush);
    });
    if (!Meta(*dc, {.op = MetaOp::Polygon, .points = points, .count = count}))
        return FALSE;
    std::vector<POINT> device;
    for (int i = 0; i < count; ++i)
        device.push_back(dc->ToSurface(dc->ToDevice(points[i].x, points[i].y)));
    Canvas canvas = dc->MakeCanvas();
    if (!BrushIsNull(*dc)) {
        Region area = Region::FromPolygons(device.data(), &count, 1, dc->state.polyFillMode);
        canvas.Fill(area, Rop2ToRop3(dc->state.rop2), dc->BrushPattern(*dc->state.brushObject));
    }
    dc->styleOffset = 0;
    DrawClosed(*dc, canvas, device);
    return TRUE;
}

// Logs a pen-and-brush shape and gives its box in surface pixels.
static RECT StartShape(const DeviceContext& dc, const char* name, const RECT& logical) {
    Record(dc, [&] {
        return std::string(name) + " " + RectText(logical) + " " + PenText(dc) + " " + BrushText(dc.state.brush);
    });
    return dc.ToSurface(dc.ToDeviceRect(logical));
}

// Frame and interior are separate areas, so the raster operation from rop2 is not applied twice to
// a pixel. With a box from 0,0 to 10,5 and a one-pixel pen, the brush covers columns 1 to 8 and
// rows 1 to 3, and the frame takes the rest.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    auto dc = DcOrFail(hdc);
    if (!dc)
        return FALSE;
    RECT r = StartShape(*dc, "Rectangle", {left, top, right, bottom});
    if (!Meta(*dc, {.op = MetaOp::Rectangle, .rect = {left, top, right, bottom}}))
        return FALSE;
    Canvas canvas = dc->MakeCanvas();
    std::uint8_t rop = Rop2ToRop3(dc->state.rop2);
    if (PenIsNull(*dc)) {
        // Without a pen the filled area is one pixel smaller on the right and at the bottom.
        if (!BrushIsNull(*dc))
            canvas.Rect({r.left, r.top, r.right - 1, r.bottom - 1}, rop, dc->BrushPattern(*dc->state.brushObject));
        return TRUE;
    }
    if (r.right - r.left < 1 || r.bottom - r.top < 1)
        return TRUE;
    int w = PenWidth(*dc);
    const PenObject& pen = *dc->state.penObject;
    if (!BrushIsNull(*dc))
        canvas.Rect({r.left + w, r.top + w, r.right - w, r.bottom - w}, rop, dc->BrushPattern(*dc->state.brushObject));
    if (w > 1 || DashPattern(pen.log.lopnStyle) == nullptr) {
        // Solid and wide pens: a frame of the pen's width inside the rectangle.
        Region outer(r);
        Region frame = Region::Combine(outer, Region(RECT{r.left + w, r.top + w, r.right - w, r.bottom - w}), RGN_DIFF);
        canvas.Fill(frame, rop, Pattern::Solid(dc->PenRaw()));
        return TRUE;
    }
    // Dashes start at the top left corner. The right and bottom edges lie outside the box, so the
    // outline runs through right - 1 and bottom - 1.
    dc->styleOffset = 0;
    DrawClosed(*dc, canvas, {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}});
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    auto dc = DcOrFail(hdc);
    if (!dc)
        return FALSE;
    RECT r = StartShape(*dc, "Ellipse", {left, top, right, bottom});
    if (!Meta(*dc, {.op = MetaOp::Ellipse, .rect = {left, top, right, bottom}}))
        return FALSE;
    Canvas canvas = dc->MakeCanvas();
    std::uint8_t rop = Rop2ToRop3(dc->state.rop2);
    if (PenIsNull(*dc)) {
        if (!BrushIsNull(*dc))
            canvas.Fill(Region::FromEllipse({r.left, r.top, r.right - 1, r.bottom - 1}), rop,
                        dc->BrushPattern(*dc->state.brushObject));
        return TRUE;
    }
    // The outline is what erosion takes away: inner is the ellipse shrunk by the pen width, and
    // the ring between the two gets the pen. Brush and pen do not overlap, as in Rectangle.
    Region outer = Region::FromEllipse(r);
    int w = PenWidth(*dc);
    Region inner = Erode(outer, w, w);
    if (!BrushIsNull(*dc))
        canvas.Fill(inner, rop, dc->BrushPattern(*dc->state.brushObject));
    canvas.Fill(Region::Combine(outer, inner, RGN_DIFF), rop, Pattern::Solid(dc->PenRaw()));
    return TRUE;
}

// The DC and brush of a rectangle-and-brush call, logged; false when either is bad.
static bool StartBrushCall(HDC hdc, const RECT* rect, HBRUSH brush, const char* name,
                           std::shared_ptr<DeviceContext>& dc, std::shared_ptr<BrushObject>& object) {
    // The brush is resolved first, so system colour numbers work too. The log line and the
    // callers' Meta records carry the handle as it was passed in.
    dc = DcOrFail(hdc);
    object = GetBrush(ResolveBrushHandle(brush));
    if (!dc || !rect || !object) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    Record(*dc, [&] { return std::string(name) + " " + RectText(*rect) + " " + BrushText(brush); });
    return true;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    std::shared_ptr<DeviceContext> dc;
    std::shared_ptr<BrushObject> object;
    if (!StartBrushCall(hdc, rect, brush, "FillRect", dc, object))
        return FALSE;
    if (!Meta(*dc, {.op = MetaOp::FillRect, .rect = *rect, .brush = brush}))
        return FALSE;
    if (object->log.lbStyle == BS_NULL)
        return TRUE;
    Canvas canvas = dc->MakeCanvas();
    canvas.Rect(dc->ToSurface(dc->ToDeviceRect(*rect)), 0xF0, dc->BrushPattern(*object));
    return TRUE;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    std::shared_ptr<DeviceContext> dc;
    std::shared_ptr<BrushObject> object;
    if (!StartBrushCall(hdc, rect, brush, "FrameRect", dc, object))
        return FALSE;
    if (!Meta(*dc, {.op = MetaOp::FrameRect, .rect = *rect, .brush = brush}))
        return FALSE;
    RECT r = dc->ToSurface(dc->ToDeviceRect(*rect));
    if (r.right <= r.left || r.bottom <= r.top || object->log.lbStyle == BS_NULL)
        return TRUE;
    // The frame is one surface pixel wide at any scale, because the inset is applied after the
    // mapping. A box two pixels wide has no interior left and is painted whole.
    Region frame = Region::Combine(Region(r), Region(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}), RGN_DIFF);
    Canvas canvas = dc->MakeCanvas();
    canvas.Fill(frame, 0xF0, dc->BrushPattern(*object));
    return TRUE;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
    auto dc = DcOrFail(hdc);
    if (!dc || !rect)
        return FALSE;
    Record(*dc, [&] { return "InvertRect " + RectText(*rect); });
    if (!Meta(*dc, {.op = MetaOp::InvertRect, .rect = *rect}))
        return FALSE;
    Canvas canvas = dc->MakeCanvas();
    // 0x55 inverts the destination and uses no pattern, so the solid 0 is only a filler. A second
    // call restores the pixels.
    canvas.Rect(dc->ToSurface(dc->ToDeviceRect(*rect)), 0x55, Pattern::Solid(0));
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
    auto dc = DcOrFail(hdc);
    if (!dc || !rect)
        return FALSE;
    Record(*dc, [&] { return "DrawFocusRect " + RectText(*rect); });
    RECT r = dc->ToSurface(dc->ToDeviceRect(*rect));
    if (r.right <= r.left || r.bottom <= r.top)
        return TRUE;
    // A one-pixel frame of every other pixel, inverted: drawing it twice removes it.
    Pattern dots;
    dots.solid = false;
    dots.width = dots.height = 2;
    std::uint32_t white = dc->surface->RawFromPixel(0xFFFFFF);
    // A 2 by 2 checkerboard. 0x5A combines pattern and surface with XOR, so the 0 cells change
    // nothing and the white ones flip the pixel.
    dots.cells = {white, 0, 0, white};
    Region frame = Region::Combine(Region(r), Region(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}), RGN_DIFF);
    Canvas canvas = dc->MakeCanvas();
    canvas.Fill(frame, 0x5A, dots);
    return TRUE;
}

// Gives back the colour as the surface can store it, which may differ from the one asked for when
// the surface has few colours. A point outside the clip gives CLR_INVALID, though the call has
// been logged and recorded by then.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    auto dc = DcOrFail(hdc);
    if (!dc)
        return CLR_INVALID;
    Record(*dc, [&] { return "SetPixel " + std::to_string(x) + "," + std::to_string(y) + " " + ColorText(color); });
    if (!Meta(*dc, {.op = MetaOp::SetPixel, .rect = {x, y, x + 1, y + 1}, .color = color}))
        return CLR_INVALID;
    POINT p = dc->ToSurface(dc->ToDevice(x, y));
    Canvas canvas = dc->MakeCanvas();
    if (!canvas.Clip().Contains(p.x, p.y))
        return CLR_INVALID;
    std::uint32_t raw = dc->surface->RawFromPixel(ToPixel(color));
    canvas.Pixel(p.x, p.y, 0xF0, raw);
    return ToColorRef(dc->surface->PixelFromRaw(raw));
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
    return SetPixel(hdc, x, y, color) != CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    auto dc = DcOrFail(hdc);
    if (!dc)
        return CLR_INVALID;
    POINT p = dc->ToSurface(dc->ToDevice(x, y));
    // A pixel that exists on the surface but is clipped away gives CLR_INVALID as well.
    if (!dc->EffectiveClip().Contains(p.x, p.y))
        return CLR_INVALID;
    return ToColorRef(dc->surface->GetPixelColor(p.x, p.y));
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    auto dc = DcOrFail(hdc);
    if (!dc)
        return FALSE;
    std::uint8_t code = RopIndex(rop);
    // No source bitmap is available here, so operations that need one are refused before anything
    // is logged.
    if (RopNeedsSource(code)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Record(*dc, [&] {
        return "PatBlt " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
               std::to_string(height) + " " + RopText(rop) + " " + BrushText(dc->state.brush);
    });
    if (!Meta(*dc, {.op = MetaOp::PatBlt, .rect = {x, y, x + width, y + height}, .rop = rop}))
        return FALSE;
    RECT r = dc->ToSurface(dc->ToDeviceRect({x, y, x + width, y + height}));
    Pattern pattern = dc->BrushPattern(*dc->state.brushObject);
    // Tested with the original code, before FixBlackWhite changes it. BLACKNESS and WHITENESS need
    // no pattern, so they still paint when a null brush is selected.
    if (RopNeedsPattern(code) && BrushIsNull(*dc))
        return TRUE;  // a null brush paints nothing
    code = FixBlackWhite(code, pattern, *dc->surface);
    Canvas canvas = dc->MakeCanvas();
    canvas.Rect(r, code, pattern);
    return TRUE;
}

// The brush pointer is borrowed: FillRgn holds the brush and PaintRgn the DC that owns it for the
// length of the call. A null brush serves InvertRgn, whose operation ignores the pattern.
static BOOL PaintRegion(HDC hdc, HRGN region, const BrushObject* brush, std::uint8_t rop, const char* what,
                        HBRUSH brushHandle, MetaOp op) {
    auto dc = DcOrFail(hdc);
    auto object = GetRegion(region);
    if (!dc || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Record(*dc, [&] {
        std::string line = std::string(what) + " " + RectText(object->region.Bounds()) + " rects=" +
                           std::to_string(object->region.Rects().size());
        return brushHandle ? line + " " + BrushText(brushHandle) : line;
    });
    if (!Meta(*dc, {.op = op, .brush = brushHandle, .region = region}))
        return FALSE;
    if (brush && brush->log.lbStyle == BS_NULL)
        return TRUE;
    // A copy is shifted, so the region object itself stays where it is. Region coordinates are not
    // mapped through ToDevice; only the DC's origin is added.
    Region area = object->region;
    area.Offset(dc->origin.x, dc->origin.y);
    Canvas canvas = dc->MakeCanvas();
    canvas.Fill(area, rop, brush ? dc->BrushPattern(*brush) : Pattern::Solid(0));
    return TRUE;
}

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush) {
    auto object = GetBrush(ResolveBrushHandle(brush));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return PaintRegion(hdc, region, object.get(), 0xF0, "FillRgn", brush, MetaOp::FillRgn);
}

// Uses the DC's own brush and rop2, where FillRgn copies the brush it is given over the surface.
BOOL PaintRgn(HDC hdc, HRGN region) {
    auto dc = DcOrFail(hdc);
    if (!dc)
        return FALSE;
    return PaintRegion(hdc, region, dc->state.brushObject.get(), Rop2ToRop3(dc->state.rop2), "PaintRgn",
                       dc->state.brush, MetaOp::PaintRgn);
}

BOOL InvertRgn(HDC hdc, HRGN region) {
    return PaintRegion(hdc, region, nullptr, 0x55, "InvertRgn", nullptr, MetaOp::InvertRgn);
}

// The border is the region minus its eroded copy, so it lies inside the region, and width and
// height are used without scaling. For a 10 by 10 square, width 2 and height 1 leave an inner 6 by
// 8, giving sides of 2 pixels and top and bottom edges of 1.
BOOL FrameRgn(HDC hdc, HRGN region, HBRUSH brush, int width, int height) {
    auto dc = DcOrFail(hdc);
    auto object = GetRegion(region);
    auto brushObject = GetBrush(ResolveBrushHandle(brush));
    if (!dc || !object || !brushObject || width < 1 || height < 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Record(*dc, [&] {
        return "FrameRgn " + RectText(object->region.Bounds()) + " " + std::to_string(width) + "x" +
               std::to_string(height) + " " + BrushText(brush);
    });
    if (!Meta(*dc, {.op = MetaOp::FrameRgn, .brush = brush, .region = region, .stroke = {width, height}}))
        return FALSE;
    Region frame = Region::Combine(object->region, Erode(object->region, width, height), RGN_DIFF);
    frame.Offset(dc->origin.x, dc->origin.y);
    if (brushObject->log.lbStyle != BS_NULL) {
        Canvas canvas = dc->MakeCanvas();
        canvas.Fill(frame, 0xF0, dc->BrushPattern(*brushObject));
    }
    return TRUE;
}
