// Device contexts: the drawing state (objects, colours, modes, coordinate mapping, clipping)
// over a target surface.
//
// Every DC draws into a BitmapObject. A memory DC's surface is its selected bitmap; the screen
// DC's is the screen surface. A window DC (made by the window system) targets its top-level
// window's surface with an origin (the client area's offset) and a visible region; drawing is
// then clipped to visible ∩ the DC's own clip region.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Objects.h"
#include "platform/gdi/Raster.h"
#include "platform/gdi/Region.h"

namespace platform::gdi {

class DcLog;
class MetaSink;

struct DcState {
    HBITMAP bitmap = nullptr;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HPALETTE palette = nullptr;
    // The objects themselves: a selected object outlives DeleteObject of its handle.
    std::shared_ptr<BitmapObject> bitmapObject;
    std::shared_ptr<PenObject> penObject;
    std::shared_ptr<BrushObject> brushObject;
    std::shared_ptr<FontObject> fontObject;
    std::shared_ptr<PaletteObject> paletteObject;

    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF dcBrushColor = RGB(255, 255, 255);
    COLORREF dcPenColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    UINT textAlign = 0;
    POINT brushOrigin;
    POINT position;

    int mapMode = MM_TEXT;
    POINT windowOrigin;
    POINT viewportOrigin;
    SIZE windowExtent{1, 1};
    SIZE viewportExtent{1, 1};

    std::optional<Region> clip;  // device units (relative to the DC origin); none = no clipping
};

enum class DcKind { Memory, Screen, Window, Metafile, Printer };

// What GetDeviceCaps reports for a printer page: device pixels, the paper and where the
// printable area (the DC's device space) lies on it.
struct PageFacts {
    int dpiX = 600;
    int dpiY = 600;
    int physicalWidth = 0;
    int physicalHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
    int width = 0;   // printable area
    int height = 0;
};

class DeviceContext : public HandleObject {
public:
    DcKind kind = DcKind::Memory;
    std::shared_ptr<BitmapObject> surface;  // memory DCs: the selected bitmap's object
    POINT origin;                           // device (0,0) in surface pixels
    std::optional<Region> visible;          // in surface pixels; none = the whole surface
    DcState state;
    std::vector<DcState> saved;
    std::shared_ptr<DcLog> log;  // recording DCs only
    std::shared_ptr<MetaSink> meta;  // metafile and printer DCs only
    std::optional<PageFacts> page;   // printer DCs only
    HBITMAP ownedBitmap = nullptr;  // deleted with the DC (recording DCs)
    int styleOffset = 0;            // dash position of the current pen, reset by MoveToEx

    // Logical → device (relative to the DC origin) and back.
    POINT ToDevice(int x, int y) const;
    POINT ToLogical(int x, int y) const;
    // A logical rectangle in device units, normalised (left ≤ right, top ≤ bottom).
    RECT ToDeviceRect(const RECT& logical) const;
    // Device units → surface pixels.
    POINT ToSurface(POINT device) const { return {device.x + origin.x, device.y + origin.y}; }
    RECT ToSurface(RECT device) const {
        return {device.left + origin.x, device.top + origin.y, device.right + origin.x, device.bottom + origin.y};
    }
    int ScaleX(int logicalWidth) const;  // a logical width in device pixels (absolute)

    // The region drawing may touch, in surface pixels.
    // Where drawing may reach, in surface pixels; `within` (surface pixels) narrows it further.
    Region EffectiveClip(const RECT* within = nullptr) const;
    Canvas MakeCanvas() const { return Canvas(*surface, EffectiveClip()); }

    Pattern BrushPattern(const BrushObject& brush) const;
    // The pen colour as a raw value of the surface.
    std::uint32_t PenRaw() const;

    void ResetExtentsForMapMode();
};

std::shared_ptr<DeviceContext> GetDc(HDC hdc);

// Screen facts for the headless world (96 dpi, 1024×768 unless a test or back end says so).
struct ScreenInfo {
    int width = 1024;
    int height = 768;
    int dpi = 96;
};
ScreenInfo GetScreenInfo();
// Replaces the screen surface; existing screen DCs keep drawing on the old one.
void SetScreenSize(int width, int height);
// The screen's dots per inch as the display reports them (48-480; others are ignored).
void SetScreenDpi(int dpi);
std::shared_ptr<BitmapObject> ScreenSurface();

// Makes a DC on a surface; the window system uses it for window DCs. Null on failure.
HDC CreateSurfaceDC(DcKind kind, std::shared_ptr<BitmapObject> surface, POINT origin,
                    std::optional<Region> visible);

// Selects a bitmap into a memory DC (SelectObject's bitmap branch); null on failure.
HBITMAP SelectBitmap(DeviceContext& dc, HBITMAP bitmap);

}  // namespace platform::gdi
