/*
 * Turns HDC handles into drawing state and answers the GDI calls that create, save, change and
 * query it. The handle-taking calls look the DC up through GetDc, then work on its DcState, whose
 * fields keep a handle next to the object it names. Coordinates go from logical to device units by
 * the mapping mode, then to surface pixels by the DC origin; the stored clip stays in device units
 * and is moved when EffectiveClip joins it with the surface and the visible region. Screen size,
 * dpi and surface are shared by all threads behind one mutex.
 */
#include "platform/gdi/DeviceContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/Kernel.h"
#include "platform/User.h"
#include "platform/gdi/MetaSink.h"

namespace platform::gdi {

namespace {

// Guards g_screen and g_screenSurface together, so that a size and the surface made for it change
// as one.
std::mutex g_screenMutex;
ScreenInfo g_screen;
std::shared_ptr<BitmapObject> g_screenSurface;

// MulDiv-style scaling, rounding half away from zero.
int Scale(std::int64_t value, std::int64_t num, std::int64_t den) {
    // A zero divisor hands the value back unscaled instead of dividing by zero.
    if (den == 0)
        return static_cast<int>(value);
    std::int64_t p = value * num;
    // Works on absolute values, since integer division truncates; adding half the divisor first
    // gives the rounding. For 5 * 96 / 254, p is 480 and q is (960 + 254) / 508 = 2; the sign is
    // put back afterwards, so -5 gives -2.
    std::int64_t q = (std::abs(p) * 2 + std::abs(den)) / (2 * std::abs(den));
    return static_cast<int>(((p < 0) != (den < 0)) ? -q : q);
}

// The surface as seen from device (0,0). With origin (10, 20) on a 100×50 surface this is (-10,
// -20, 90, 30).
RECT SurfaceRectInDevice(const DeviceContext& dc) {
    return {-dc.origin.x, -dc.origin.y, dc.surface->Width() - dc.origin.x, dc.surface->Height() - dc.origin.y};
}

// The DC's clip in device units, or the whole surface when it has none.
Region CurrentClipOrAll(const DeviceContext& dc) {
    // Combining needs a finite region to start from: "everything minus a rectangle" can only be
    // expressed once everything has bounds.
    return dc.state.clip ? *dc.state.clip : Region(SurfaceRectInDevice(dc));
}

// Reports the complexity of the area drawing can really reach, including the visible region, not
// that of the DC's own clip alone.
int ClipResult(const DeviceContext& dc) {
    Region effective = dc.EffectiveClip();
    return effective.Complexity();
}

BitmapFormat ScreenFormat() {
    BitmapFormat f;
    f.bitsPerPixel = 32;
    return f;
}

HDC AddDc(std::shared_ptr<DeviceContext> dc) {
    return MakeHandle<HDC>(AddObject(HandleKind::Dc, std::move(dc)));
}

}  // namespace

// Computes (logical - window origin) * viewport extent / window extent + viewport origin for each
// axis. MM_TEXT skips the scaling because its extents are 1:1. In MM_LOMETRIC at 96 dpi, with both
// origins at zero, (254, 254) becomes (96, -96). The DC origin is not added here; ToSurface does
// that.
POINT DeviceContext::ToDevice(int x, int y) const {
    const DcState& s = state;
    if (s.mapMode == MM_TEXT)
        return {x - s.windowOrigin.x + s.viewportOrigin.x, y - s.windowOrigin.y + s.viewportOrigin.y};
    return {Scale(std::int64_t{x} - s.windowOrigin.x, s.viewportExtent.cx, s.windowExtent.cx) + s.viewportOrigin.x,
            Scale(std::int64_t{y} - s.windowOrigin.y, s.viewportExtent.cy, s.windowExtent.cy) + s.viewportOrigin.y};
}

// The inverse of ToDevice, with the roles of the extents and origins swapped. Both directions
// round, so a round trip need not be exact: in MM_LOMETRIC at 96 dpi, logical 1 maps to device 0
// and back to 0.
POINT DeviceContext::ToLogical(int x, int y) const {
    const DcState& s = state;
    if (s.mapMode == MM_TEXT)
        return {x - s.viewportOrigin.x + s.windowOrigin.x, y - s.viewportOrigin.y + s.windowOrigin.y};
    return {Scale(std::int64_t{x} - s.viewportOrigin.x, s.windowExtent.cx, s.viewportExtent.cx) + s.windowOrigin.x,
            Scale(std::int64_t{y} - s.viewportOrigin.y, s.windowExtent.cy, s.viewportExtent.cy) + s.windowOrigin.y};
}

RECT DeviceContext::ToDeviceRect(const RECT& logical) const {
    POINT a = ToDevice(logical.left, logical.top);
    POINT b = ToDevice(logical.right, logical.bottom);
    // A negative extent swaps the corners, so they are sorted again. In MM_LOMETRIC at 96 dpi, top
    // 0 and bottom 254 map to 0 and -96, and come out as top -96, bottom 0.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// A width is a distance, so the origins play no part, and a mirrored axis still gives a positive
// result.
int DeviceContext::ScaleX(int logicalWidth) const {
    if (state.mapMode == MM_TEXT)
        return std::abs(logicalWidth);
    return std::abs(Scale(logicalWidth, state.viewportExtent.cx, state.windowExtent.cx));
}

// Intersects the surface, the visible region, the DC's clip and the optional rectangle. The quick
// path holds while the regions present are plain rectangles; the first that is not sends the work
// to the general path below, which starts again from the whole surface. Both paths must apply the
// same parts, so a new limit has to be added to both.
Region DeviceContext::EffectiveClip(const RECT* within) const {
    // Every text call and every fill asks this, and nearly always each part is one rectangle:
    // meet those as rectangles and make one region, without copying the regions.
    RECT box{0, 0, surface->Width(), surface->Height()};
    // When two rectangles do not meet, IntersectRect writes an empty one, and further narrowing
    // keeps it empty.
    auto narrow = [&box](const RECT& r) { IntersectRect(&box, &box, &r); };
    RECT part{};
    bool rects = true;
    // The assignment inside the condition is intended: a missing region leaves rects true, while a
    // region that is not one rectangle clears it. The value in part is used only after IsRect
    // succeeded.
    if (visible && (rects = visible->IsRect(part)))
        narrow(part);
    // The clip is in device units and must be moved by the origin before it meets surface pixels.
    // With origin (10, 20), a clip of (0, 0, 50, 50) becomes (10, 20, 60, 70).
    if (rects && state.clip && (rects = state.clip->IsRect(part)))
        narrow({part.left + origin.x, part.top + origin.y, part.right + origin.x, part.bottom + origin.y});
    if (rects) {
        if (within)
            narrow(*within);
        return Region(box);
    }
    Region clip(RECT{0, 0, surface->Width(), surface->Height()});
    if (visible)
        clip = clip.Intersect(*visible);
    if (state.clip) {
        // Offsets a copy, because moving the stored clip would shift it again on every call.
        Region own = *state.clip;
        own.Offset(origin.x, origin.y);
        clip = clip.Intersect(own);
    }
    if (within)
        clip = clip.Intersect(Region(*within));
    return clip;
}

Pattern DeviceContext::BrushPattern(const BrushObject& brush) const {
    // The brush origin is kept in device units, so it moves with the DC origin and the pattern
    // stays aligned to the DC's own (0,0).
    POINT org = ToSurface(state.brushOrigin);
    return MakeBrushPattern(brush, *surface, state.textColor, state.bkColor, state.bkMode, org, state.dcBrushColor);
}

std::uint32_t DeviceContext::PenRaw() const {
    const PenObject& pen = *state.penObject;
    // A DC pen takes its colour from the DC at the time of drawing, so SetDCPenColor takes effect
    // without selecting the pen again.
    return surface->RawFromPixel(ToPixel(pen.isDcPen ? state.dcPenColor : pen.log.lopnColor));
}

// Reads state.mapMode, so the new mode must be stored before the call. For the fixed modes the
// ratio is dpi pixels to the number of logical units in an inch: MM_LOMETRIC counts tenths of a
// millimetre, 254 to the inch.
void DeviceContext::ResetExtentsForMapMode() {
    int dpi = GetScreenInfo().dpi;
    int unitsPerInch = 0;
    switch (state.mapMode) {
    case MM_LOMETRIC: unitsPerInch = 254; break;
    case MM_HIMETRIC: unitsPerInch = 2540; break;
    case MM_LOENGLISH: unitsPerInch = 100; break;
    case MM_HIENGLISH: unitsPerInch = 1000; break;
    case MM_TWIPS: unitsPerInch = 1440; break;
    case MM_TEXT:
        state.windowExtent = {1, 1};
        state.viewportExtent = {1, 1};
        return;
    default: return;  // isotropic and anisotropic keep their extents
    }
    state.windowExtent = {unitsPerInch, unitsPerInch};
    state.viewportExtent = {dpi, -dpi};  // y grows upwards in the metric and English modes
}

// Sets the last error on failure, so callers just return their own failure value. The shared
// pointer keeps the DC alive while a call works on it, even if its handle is removed meanwhile.
std::shared_ptr<DeviceContext> GetDc(HDC hdc) {
    auto dc = HandleTable::Instance().GetAs<DeviceContext>(HandleValue(hdc), HandleKind::Dc);
    if (!dc)
        SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

ScreenInfo GetScreenInfo() {
    std::lock_guard lock(g_screenMutex);
    return g_screen;
}

void SetScreenSize(int width, int height) {
    std::lock_guard lock(g_screenMutex);
    g_screen.width = width;
    g_screen.height = height;
    g_screenSurface = BitmapObject::Create(width, height, true, ScreenFormat());
}

// Extents already computed from the old dpi are left as they are; a DC picks up the new value when
// its mapping mode next changes to a fixed one.
void SetScreenDpi(int dpi) {
    if (dpi < 48 || dpi > 480)
        return;
    std::lock_guard lock(g_screenMutex);
    g_screen.dpi = dpi;
}

// Made on first use, at the size known by then. It reads g_screen directly because GetScreenInfo
// would lock the same non-recursive mutex again.
std::shared_ptr<BitmapObject> ScreenSurface() {
    std::lock_guard lock(g_screenMutex);
    if (!g_screenSurface)
        g_screenSurface = BitmapObject::Create(g_screen.width, g_screen.height, true, ScreenFormat());
    return g_screenSurface;
}

// Fills the handles first and then the objects from them; drawing code uses the objects. No bitmap
// is set, so CreateCompatibleDC adds one itself.
static void InitDefaultObjects(DcState& s) {
    s.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    s.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    s.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    s.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    s.penObject = GetPen(s.pen);
    s.brushObject = GetBrush(s.brush);
    s.fontObject = GetFont(s.font);
    s.paletteObject = GetPalette(s.palette);
}

HDC CreateSurfaceDC(DcKind kind, std::shared_ptr<BitmapObject> surface, POINT origin, std::optional<Region> visible) {
    // EffectiveClip and PenRaw dereference the surface without a check, so a DC must not be made
    // without one.
    if (!surface) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto dc = std::make_shared<DeviceContext>();
    dc->kind = kind;
    dc->surface = std::move(surface);
    dc->origin = origin;
    dc->visible = std::move(visible);
    InitDefaultObjects(dc->state);
    return AddDc(std::move(dc));
}

// Keeps the rule that a bitmap which is not stock sits in at most one DC, counted by
// selectedCount. Stock bitmaps are exempt and are not counted.
HBITMAP SelectBitmap(DeviceContext& dc, HBITMAP bitmap) {
    auto object = GetBitmap(bitmap);
    if (!object || dc.kind != DcKind::Memory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Must come before the count check: a bitmap already in this DC has a count above zero and
    // would otherwise be refused.
    if (object == dc.state.bitmapObject)
        return bitmap;
    if (!object->isStock && object->selectedCount > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);  // already selected into another DC
        return nullptr;
    }
    HBITMAP old = dc.state.bitmap;
    if (dc.state.bitmapObject && !dc.state.bitmapObject->isStock)
        --dc.state.bitmapObject->selectedCount;
    if (!object->isStock)
        ++object->selectedCount;
    // Handle, object and surface change together; if surface lagged behind, drawing would still go
    // to the old bitmap.
    dc.state.bitmap = bitmap;
    dc.state.bitmapObject = object;
    dc.surface = object;
    return old;
}

}  // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

HDC CreateCompatibleDC(HDC hdc) {
    // The given DC is only checked for validity; nothing is copied from it, and null is accepted.
    if (hdc && !GetDc(hdc))
        return nullptr;
    auto dc = std::make_shared<DeviceContext>();
    dc->kind = DcKind::Memory;
    InitDefaultObjects(dc->state);
    dc->state.bitmap = DefaultBitmap();
    dc->state.bitmapObject = GetBitmap(dc->state.bitmap);
    dc->surface = dc->state.bitmapObject;
    return MakeHandle<HDC>(AddObject(HandleKind::Dc, std::move(dc)));
}

BOOL DeleteDC(HDC hdc) {
    auto dc = GetDc(hdc);
    if (!dc)
        return FALSE;
    // Gives up this DC's hold so that the bitmap can be selected into another DC.
    if (dc->state.bitmapObject && !dc->state.bitmapObject->isStock)
        --dc->state.bitmapObject->selectedCount;
    dc->state.bitmapObject.reset();
    // The local shared pointer keeps the DC alive past the removal, so ownedBitmap can still be
    // read below.
    HandleTable::Instance().Remove(HandleValue(hdc), HandleKind::Dc);
    if (dc->ownedBitmap)
        DeleteObject(dc->ownedBitmap);
    return TRUE;
}

int SaveDC(HDC hdc) {
    auto dc = GetDc(hdc);
    if (!dc)
        return 0;
    if (dc->meta)
        dc->meta->SaveDc(*dc);
    // Copies the whole state, including the shared pointers, so saved objects outlive their
    // handles. A saved bitmap does not count as selected. The returned level is the new stack
    // depth, starting at 1.
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDc) {
    auto dc = GetDc(hdc);
    if (!dc)
        return FALSE;
    int count = static_cast<int>(dc->saved.size());
    // A positive argument names a level, a negative one counts back from the top. With three saved
    // states, -1 gives level 3 and -3 gives level 1; 0 and -4 are refused.
    int level = savedDc > 0 ? savedDc : count + 1 + savedDc;
    if (savedDc == 0 || level < 1 || level > count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Moved out first, because the resize destroys this entry together with the levels saved above
    // it.
    DcState restored = std::move(dc->saved[static_cast<std::size_t>(level - 1)]);
    dc->saved.resize(static_cast<std::size_t>(level - 1));
    // The bitmap comes back only when no other DC took it meanwhile.
    HBITMAP keepBitmap = dc->state.bitmap;
    // The current bitmap stays by default, since the saved one may now be in another DC, and
    // replacing it blindly would break the one-DC rule of SelectBitmap.
    auto keepObject = dc->state.bitmapObject;
    dc->state = std::move(restored);
    HBITMAP wanted = dc->state.bitmap;
    auto wantedObject = dc->state.bitmapObject;
    dc->state.bitmap = keepBitmap;
    dc->state.bitmapObject = keepObject;
    // Applies to memory DCs, the kind whose surface is the selected bitmap. When the swap is
    // allowed, the counts move from the old bitmap to the restored one, as in SelectBitmap.
    if (dc->kind == DcKind::Memory && wantedObject && wantedObject != keepObject &&
        (wantedObject->isStock || wantedObject->selectedCount == 0)) {
        if (keepObject && !keepObject->isStock)
            --keepObject->selectedCount;
        if (!wantedObject->isStock)
            ++wantedObject->selectedCount;
        dc->state.bitmap = wanted;
        dc->state.bitmapObject = wantedObject;
        dc->surface = wantedObject;
    }
    // The recorder gets a relative level: with three saved states, restoring level 3 passes -1 and
    // restoring level 1 passes -3.
    if (dc->meta)
        dc->meta->RestoreDc(*dc, level - 1 - count);
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
    auto dc = GetDc(hdc);
    if (!dc)
        return 0;
    // A printer page answers first; an index it does not handle falls through to the screen's
    // answers, so BITSPIXEL still gives 32.
    if (dc->page) {
        const PageFacts& p = *dc->page;
        switch (index) {
        case TECHNOLOGY: return DT_RASPRINTER;
        // Pixels to millimetres, rounded: 4800 pixels at 600 dpi are 8 inches, 203.2 mm, reported
        // as 203.
        case HORZSIZE: return static_cast<int>(std::lround(p.width * 25.4 / p.dpiX));
        case VERTSIZE: return static_cast<int>(std::lround(p.height * 25.4 / p.dpiY));
        case HORZRES: return p.width;
        case VERTRES: return p.height;
        case LOGPIXELSX: return p.dpiX;
        case LOGPIXELSY: return p.dpiY;
        case PHYSICALWIDTH: return p.physicalWidth;
        case PHYSICALHEIGHT: return p.physicalHeight;
        case PHYSICALOFFSETX: return p.offsetX;
        case PHYSICALOFFSETY: return p.offsetY;
        case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
        default: break;
        }
    }
    ScreenInfo screen = GetScreenInfo();
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // The same conversion in integers, with 25.4 written as 254 / 10. It truncates: 1024 pixels at
    // 96 dpi give 260096 / 960 = 270.
    case HORZSIZE: return screen.width * 254 / (screen.dpi * 10);
    case VERTSIZE: return screen.height * 254 / (screen.dpi * 10);
    case HORZRES: return screen.width;
    case VERTRES: return screen.height;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS: return -1;
    case NUMFONTS: return 0;
    case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return screen.dpi;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    default: return 0;
    }
}

BOOL GdiFlush() {
    return TRUE;  // drawing is synchronous
}

// The handle's kind decides which field changes. Pens, brushes, fonts and bitmaps return the
// previous handle, for the caller to put back later. Palettes have no case here and go through
// SelectPalette.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    auto dc = GetDc(hdc);
    if (!dc)
        return nullptr;
    auto value = reinterpret_cast<std::uintptr_t>(object);
    DcState& s = dc->state;
    switch (HandleTable::Instance().KindOf(value)) {
    case HandleKind::Pen: {
        HGDIOBJ old = s.pen;
        s.penObject = GetPen(static_cast<HPEN>(object));
        s.pen = static_cast<HPEN>(object);
        return old;
    }
    case HandleKind::Brush: {
        HGDIOBJ old = s.brush;
        s.brushObject = GetBrush(static_cast<HBRUSH>(object));
        s.brush = static_cast<HBRUSH>(object);
        return old;
    }
    case HandleKind::Font: {
        HGDIOBJ old = s.font;
        s.fontObject = GetFont(static_cast<HFONT>(object));
        s.font = static_cast<HFONT>(object);
        return old;
    }
    case HandleKind::Bitmap: return SelectBitmap(*dc, static_cast<HBITMAP>(object));
    case HandleKind::Region: {
        // A region replaces the clip, and the result is its complexity code cast to a handle, not
        // an earlier object.
        int result = SelectClipRgn(hdc, static_cast<HRGN>(object));
        return result == ERROR ? HGDI_ERROR : reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(result));
    }
    default: SetLastError(ERROR_INVALID_HANDLE); return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    auto dc = GetDc(hdc);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN: return dc->state.pen;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_FONT: return dc->state.font;
    case OBJ_PAL: return dc->state.palette;
    case OBJ_BITMAP: return dc->state.bitmap;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

// Setters that return the previous value, or a failure value for a bad DC.
#define Q_DC_SETTER(Name, Type, field, fail)  \
    Type Name(HDC hdc, Type value) {          \
        auto dc = GetDc(hdc);                 \
        if (!dc)                              \
            return fail;                      \
        Type old = dc->state.field;           \
        dc->state.field = value;              \
        return old;                           \
    }
// The getter counterpart, with the same failure value for a bad DC.
#define Q_DC_GETTER(Name, Type, field, fail) \
    Type Name(HDC hdc) {                     \
        auto dc = GetDc(hdc);                \
        return dc ? dc->state.field : fail;  \
    }

// These setters store whatever they are given. The modes below have getters alone here, because
// their setters check a range first.
Q_DC_SETTER(SetTextColor, COLORREF, textColor, CLR_INVALID)
Q_DC_GETTER(GetTextColor, COLORREF, textColor, CLR_INVALID)
Q_DC_SETTER(SetBkColor, COLORREF, bkColor, CLR_INVALID)
Q_DC_GETTER(GetBkColor, COLORREF, bkColor, CLR_INVALID)
Q_DC_SETTER(SetDCBrushColor, COLORREF, dcBrushColor, CLR_INVALID)
Q_DC_SETTER(SetDCPenColor, COLORREF, dcPenColor, CLR_INVALID)
Q_DC_SETTER(SetTextAlign, UINT, textAlign, GDI_ERROR)
Q_DC_GETTER(GetTextAlign, UINT, textAlign, GDI_ERROR)
Q_DC_GETTER(GetBkMode, int, bkMode, 0)
Q_DC_GETTER(GetROP2, int, rop2, 0)
Q_DC_GETTER(GetStretchBltMode, int, stretchMode, 0)
Q_DC_GETTER(GetPolyFillMode, int, polyFillMode, 0)
Q_DC_GETTER(GetMapMode, int, mapMode, 0)

// Mode setters check their range: 0 and the last error for a value GDI does not know.
static int SetRangedMode(HDC hdc, int value, int low, int high, int DcState::*field) {
    auto dc = GetDc(hdc);
    if (!dc)
        return 0;
    // Both bounds are included, so TRANSPARENT and OPAQUE themselves pass. A refused value leaves
    // the field unchanged.
    if (value < low || value > high) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int old = dc->state.*field;
    dc->state.*field = value;
    return old;
}

int SetBkMode(HDC hdc, int mode) { return SetRangedMode(hdc, mode, TRANSPARENT, OPAQUE, &DcState::bkMode); }
int SetROP2(HDC hdc, int rop2) { return SetRangedMode(hdc, rop2, R2_BLACK, R2_WHITE, &DcState::rop2); }
int SetStretchBltMode(HDC hdc, int mode) {
    return SetRangedMode(hdc, mode, BLACKONWHITE, HALFTONE, &DcState::stretchMode);
}
int SetPolyFillMode(HDC hdc, int mode) { return SetRangedMode(hdc, mode, ALTERNATE, WINDING, &DcState::polyFillMode); }

// Shared by the origin setters; field selects the member, and offset adds to the point instead of
// replacing it. From (10, 10), an offset of (5, -5) gives (15, 5). The old point is written before
// the change and may be left out by passing null.
static BOOL SetPoint(HDC hdc, int x, int y, POINT* old, POINT DcState::*field, bool offset) {
    auto dc = GetDc(hdc);
    if (!dc)
        return FALSE;
    POINT& p = dc->state.*field;
    if (old)
        *old = p;
    p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return TRUE;
}

// On failure the output is left untouched.
static BOOL GetPoint(HDC hdc, POINT* out, POINT DcState::*field) {
    auto dc = GetDc(hdc);
    if (!dc || !out)
        return FALSE;
    *out = dc->state.*field;
    return TRUE;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) { return SetPoint(hdc, x, y, old, &DcState::brushOrigin, false); }
BOOL GetBrushOrgEx(HDC hdc, POINT* org) { return GetPoint(hdc, org, &DcState::brushOrigin); }
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) { return SetPoint(hdc, x, y, old, &DcState::windowOrigin, false); }
BOOL GetWindowOrgEx(HDC hdc, POINT* org) { return GetPoint(hdc, org, &DcState::windowOrigin); }
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old) {
    return SetPoint(hdc, dx, dy, old, &DcState::windowOrigin, true);
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
    return SetPoint(hdc, x, y, old, &DcState::viewportOrigin, false);
}
BOOL GetViewportOrgEx(HDC hdc, POINT* org) { return GetPoint(hdc, org, &DcState::viewportOrigin); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
    return SetPoint(hdc, dx, dy, old, &DcState::viewportOrigin, true);
}

int SetMapMode(HDC hdc, int mode) {
    auto dc = GetDc(hdc);
    if (!dc)
        return 0;
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int old = dc->state.mapMode;
    // Stored before the reset, which switches on it. Setting the mode already in force leaves the
    // extents alone, so the caller's own values survive in the isotropic and anisotropic modes.
    // The origins are kept in either case.
    dc->state.mapMode = mode;
    if (mode != old)
        dc->ResetExtentsForMapMode();
    return old;
}

// Isotropic mapping keeps one unit the same size on both axes: the viewport extent of the
// axis that would scale more is shrunk.
static void FixIsotropic(DcState& s) {
    // Zero window extents would divide by zero below.
    if (s.mapMode != MM_ISOTROPIC || s.windowExtent.cx == 0 || s.windowExtent.cy == 0)
        return;
    double sx = std::abs(double(s.viewportExtent.cx) / s.windowExtent.cx);
    double sy = std::abs(double(s.viewportExtent.cy) / s.windowExtent.cy);
    if (sx > sy) {
        // With a window extent of 100×100 and a viewport of 300×200, the scales are 3 and 2 pixels
        // per unit, so the viewport width becomes 100 * 2 = 200.
        int v = static_cast<int>(std::abs(double(s.windowExtent.cx)) * sy + 0.5);
        s.viewportExtent.cx = (s.viewportExtent.cx < 0) != (s.windowExtent.cx < 0) ? -v : v;
    } else if (sy > sx) {
        int v = static_cast<int>(std::abs(double(s.windowExtent.cy)) * sx + 0.5);
        s.viewportExtent.cy = (s.viewportExtent.cy < 0) != (s.windowExtent.cy < 0) ? -v : v;
    }
}

static BOOL SetExtent(HDC hdc, int x, int y, SIZE* old, SIZE DcState::*field) {
    auto dc = GetDc(hdc);
    if (!dc)
        return FALSE;
    SIZE& e = dc->state.*field;
    if (old)
        *old = e;
    // Comes after the old value is reported and before the zero check, so a fixed mode returns
    // TRUE even for a zero extent.
    if (dc->state.mapMode != MM_ISOTROPIC && dc->state.mapMode != MM_ANISOTROPIC)
        return TRUE;  // fixed modes ignore new extents
    if (x == 0 || y == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    e = {x, y};
    // Each change refits the viewport to the current window extent, so the order of calls matters.
    // Starting from 1:1 extents, window 300×200 and then viewport 300×200 leaves the viewport at
    // 300×200; the reverse order ends at 200×133.
    FixIsotropic(dc->state);
    return TRUE;
}

static BOOL GetExtent(HDC hdc, SIZE* out, SIZE DcState::*field) {
    auto dc = GetDc(hdc);
    if (!dc || !out)
        return FALSE;
    *out = dc->state.*field;
    return TRUE;
}

BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) { return SetExtent(hdc, x, y, old, &DcState::windowExtent); }
BOOL GetWindowExtEx(HDC hdc, SIZE* ext) { return GetExtent(hdc, ext, &DcState::windowExtent); }
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) {
    return SetExtent(hdc, x, y, old, &DcState::viewportExtent);
}
BOOL GetViewportExtEx(HDC hdc, SIZE* ext) { return GetExtent(hdc, ext, &DcState::viewportExtent); }

// Converts in place to device units without adding the DC origin. A count of zero or less succeeds
// even with a null array.
BOOL LPtoDP(HDC hdc, POINT* points, int count) {
    auto dc = GetDc(hdc);
    if (!dc || (count > 0 && !points))
        return FALSE;
    for (int i = 0; i < count; ++i)
        points[i] = dc->ToDevice(points[i].x, points[i].y);
    return TRUE;
}

// Works in place like LPtoDP, with the same rule for an empty count.
BOOL DPtoLP(HDC hdc, POINT* points, int count) {
    auto dc = GetDc(hdc);
    if (!dc || (count > 0 && !points))
        return FALSE;
    for (int i = 0; i < count; ++i)
        points[i] = dc->ToLogical(points[i].x, points[i].y);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Clipping.

int SelectClipRgn(HDC hdc, HRGN region) {
    // RGN_COPY is the one mode that accepts a null region, so passing null here removes the clip.
    return ExtSelectClipRgn(hdc, region, RGN_COPY);
}

int ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
    auto dc = GetDc(hdc);
    if (!dc)
        return ERROR;
    if (!region) {
        if (mode != RGN_COPY) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
        dc->state.clip.reset();
        return ClipResult(*dc);
    }
    auto object = GetRegion(region);
    if (!object || mode < RGN_AND || mode > RGN_COPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    // The region is taken as it stands, in device units, with no mapping applied. The DC stores
    // its own copy, so later changes to the region object do not move the clip.
    dc->state.clip = mode == RGN_COPY ? object->region : Region::Combine(CurrentClipOrAll(*dc), object->region, mode);
    return ClipResult(*dc);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    auto dc = GetDc(hdc);
    if (!dc)
        return ERROR;
    Region rect(dc->ToDeviceRect({left, top, right, bottom}));
    // With no clip yet, the rectangle itself becomes the clip. It may reach past the surface,
    // since EffectiveClip cuts it to size.
    dc->state.clip = dc->state.clip ? dc->state.clip->Intersect(rect) : rect;
    return ClipResult(*dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    auto dc = GetDc(hdc);
    if (!dc)
        return ERROR;
    Region rect(dc->ToDeviceRect({left, top, right, bottom}));
    // Without a clip, the whole surface is the starting point: excluding (0, 0, 10, 50) from a
    // 100×50 surface with origin (0, 0) leaves (10, 0, 100, 50).
    dc->state.clip = Region::Combine(CurrentClipOrAll(*dc), rect, RGN_DIFF);
    return ClipResult(*dc);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
    auto dc = GetDc(hdc);
    if (!dc)
        return ERROR;
    if (dc->state.clip) {
        // Mapping both ends and subtracting cancels the origins, so only the scale is left.
        // Mapping (dx, dy) alone would add the viewport origin to the move.
        POINT a = dc->ToDevice(0, 0), b = dc->ToDevice(dx, dy);
        dc->state.clip->Offset(b.x - a.x, b.y - a.y);
    }
    return ClipResult(*dc);
}

int GetClipBox(HDC hdc, RECT* rect) {
    auto dc = GetDc(hdc);
    if (!dc || !rect)
        return ERROR;
    // This region is in surface pixels, so the box below loses the DC origin before it is mapped
    // to logical units. The corners are then sorted, because a mapping with y growing upwards
    // swaps top and bottom.
    Region effective = dc->EffectiveClip();
    RECT box = effective.Bounds();
    if (effective.Empty()) {
        *rect = {};
        return NULLREGION;
    }
    POINT a = dc->ToLogical(box.left - dc->origin.x, box.top - dc->origin.y);
    POINT b = dc->ToLogical(box.right - dc->origin.x, box.bottom - dc->origin.y);
    *rect = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return effective.Complexity();
}

// Reports just the clip set by the application, in device units, without the visible region. The
// result is 1 when a clip was copied, 0 when there is none and the target is left unchanged, and
// -1 for a bad handle.
int GetClipRgn(HDC hdc, HRGN region) {
    auto dc = GetDc(hdc);
    auto object = GetRegion(region);
    if (!dc || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (!dc->state.clip)
        return 0;
    object->region = *dc->state.clip;
    return 1;
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
    auto dc = GetDc(hdc);
    if (!dc || !rect)
        return FALSE;
    // The rectangle passes from logical to device to surface units, because EffectiveClip answers
    // in surface pixels.
    return dc->EffectiveClip().IntersectsRect(dc->ToSurface(dc->ToDeviceRect(*rect)));
}

BOOL PtVisible(HDC hdc, int x, int y) {
    auto dc = GetDc(hdc);
    if (!dc)
        return FALSE;
    POINT p = dc->ToSurface(dc->ToDevice(x, y));
    return dc->EffectiveClip().Contains(p.x, p.y);
}

// ---------------------------------------------------------------------------------------------
// Palettes: kept and reported; our surfaces are true colour, so realising does nothing.

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
    auto dc = GetDc(hdc);
    auto object = GetPalette(palette);
    if (!dc || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HPALETTE old = dc->state.palette;
    // Handle and object are replaced together, as for the other selected objects, so the palette
    // stays alive while selected.
    dc->state.palette = palette;
    dc->state.paletteObject = object;
    return old;
}

UINT RealizePalette(HDC hdc) {
    return GetDc(hdc) ? 0 : GDI_ERROR;
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries) {
    // A true-colour screen has no system palette: GDI answers 0 there as well.
    return 0;
}
