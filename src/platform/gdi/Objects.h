// Pens, brushes, fonts and palettes behind their handles, and the stock objects.
#pragma once

#include <memory>
#include <vector>

#include "platform/Gdi.h"
#include "platform/core/HandleTable.h"
#include "platform/gdi/Bitmap.h"

namespace platform::gdi {

class GdiObject : public HandleObject {
public:
    bool isStock = false;  // DeleteObject leaves it alone
};

class PenObject : public GdiObject {
public:
    LOGPEN log;
    bool isDcPen = false;  // takes the DC's pen colour
};

class BrushObject : public GdiObject {
public:
    LOGBRUSH log;
    std::shared_ptr<BitmapObject> pattern;  // BS_PATTERN: a private copy of the bitmap
    int sysColor = -1;                      // GetSysColorBrush: follows the system colour
    bool isDcBrush = false;                 // takes the DC's brush colour
    COLORREF Color() const;
};

// A font is its LOGFONT here; realisation and metrics are the fonts area's.
class FontObject : public GdiObject {
public:
    LOGFONTW log;
};

class PaletteObject : public GdiObject {
public:
    std::vector<PALETTEENTRY> entries;
};

std::shared_ptr<PenObject> GetPen(HPEN pen);
std::shared_ptr<BrushObject> GetBrush(HBRUSH brush);
// The dash and gap lengths (pixels) of a pen style, null for solid lines.
const std::vector<int>* DashPattern(UINT style);
// A brush argument as the drawing calls take it: (HBRUSH)(COLOR_x + 1) means that system colour's brush.
HBRUSH ResolveBrushHandle(HBRUSH brush);
std::shared_ptr<FontObject> GetFont(HFONT font);
std::shared_ptr<PaletteObject> GetPalette(HPALETTE palette);

// Adds an object to the handle table; null with ERROR_NOT_ENOUGH_MEMORY when it is full.
std::uintptr_t AddObject(HandleKind kind, std::shared_ptr<HandleObject> object);
HBITMAP AddBitmap(std::shared_ptr<BitmapObject> bitmap);

// The 1×1 monochrome bitmap every new memory DC starts with.
HBITMAP DefaultBitmap();

}  // namespace platform::gdi
