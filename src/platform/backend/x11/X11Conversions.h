// The X11 back end's conversions that need no connection to the server.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform::backend {

// UTF-16 text as the UTF-8 of X properties, and back (a sequence cut short at the end is left
// out).
std::string Utf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const char* text, int length);
// Layout names from the server's _XKB_RULES_NAMES: "us,de" with variants ",nodeadkeys".
std::vector<std::string> LayoutNames(const std::string& layouts, const std::string& variants);
// Windows whose frame and caption the window manager draws.
bool FramedStyle(DWORD style);
// A rectangle without, or with, frame widths on each side.
RECT Shrink(const RECT& r, const RECT& by);
RECT Grow(const RECT& r, const RECT& by);
// Clamps a screen rectangle to what X coordinates hold (16-bit positions, sizes 1-32767).
RECT ClampToX11(const RECT& rect);
// Screen dots per inch from the resource database text (Xft.dpi), else otherwise.
int DpiFromResources(const char* resources, int otherwise = 96);
// Screen dots per inch from the screen's width in pixels and millimetres, as the nearest of the
// usual interface scales (96, 120, 144, 192, 240, 288); 96 when the size is unknown or absurd.
int DpiFromScreenSize(int pixels, int millimetres);

}  // namespace platform::backend
