// A cursor or icon as the straight pixels a desktop wants (Xcursor images, _NET_WM_ICON):
// premultiplied ARGB, rows top down, with the hot spot. Windows' AND/XOR masks have no such
// form for inverting pixels; those show black, as most desktops draw them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/User.h"

namespace platform::backend {

struct CursorPixels {
    int width = 0;
    int height = 0;
    POINT hotSpot{0, 0};
    std::vector<std::uint32_t> argb;  // 0xAARRGGBB, premultiplied
};

// False for handles without pixels (system shapes, cursors not decoded) or larger than 256.
bool CursorImage(HICON cursor, CursorPixels* out);

}  // namespace platform::backend
