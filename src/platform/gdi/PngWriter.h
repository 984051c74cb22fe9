// A small PNG writer (8-bit RGB, no interlace) for test output and snapshots of any bitmap or
// DC surface.
#pragma once

#include <string>

#include "platform/Gdi.h"
#include "platform/gdi/Bitmap.h"

namespace platform::gdi {

// The PNG bytes of a bitmap's pixels, or an empty string when compression fails.
std::string EncodePng(const BitmapObject& bitmap);
// Writes the bitmap, or the surface a DC draws on (for a memory DC its selected bitmap).
bool WritePng(const std::string& path, HBITMAP bitmap);
bool WritePng(const std::string& path, HDC hdc);

}  // namespace platform::gdi
