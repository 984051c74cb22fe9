// The one blit engine behind BitBlt, StretchBlt, MaskBlt, StretchDIBits and SetDIBitsToDevice.
#pragma once

#include "platform/gdi/DeviceContext.h"

namespace platform::gdi {

struct BlitSource {
    const BitmapObject* bitmap = nullptr;
    COLORREF bkColor = RGB(255, 255, 255);  // the source DC's, for colour → mono
    int x = 0, y = 0, width = 0, height = 0;  // source pixels; a negative size mirrors
};

struct BlitMask {
    const BitmapObject* bitmap = nullptr;  // monochrome
    int x = 0, y = 0;
};

// Draws into the destination's surface rectangle (x, y, width, height in surface pixels; a
// negative size mirrors), clipped by the DC. The foreground ROP (bits 16-23) applies where the
// mask is 1 or there is no mask, the background ROP (bits 24-31) where it is 0. Sizes that
// differ stretch by the DC's stretch mode. Source pixels outside the source bitmap are not
// drawn. False when the operation needs a source and has none.
bool Blit(DeviceContext& dst, int x, int y, int width, int height, const BlitSource* src, DWORD rop4,
          const BlitMask* mask);

}  // namespace platform::gdi
