/*
 * Reads an icon's mask and colour bitmaps and writes one premultiplied ARGB value per pixel. Real
 * alpha in the colour bitmap decides transparency; without it the AND mask does. The output is
 * touched only once the sizes have passed, and the bitmap copies are deleted on success and
 * failure alike.
 */
#include "platform/backend/CursorImage.h"

#include <algorithm>

#include "platform/Gdi.h"
#include "platform/gdi/Bitmap.h"

namespace platform::backend {

bool CursorImage(HICON cursor, CursorPixels* out) {
    ICONINFO info;
    if (!out || !cursor || !GetIconInfo(cursor, &info))
        return false;
    // GetIconInfo hands us copies to delete.
    auto mask = gdi::GetBitmap(info.hbmMask);
    auto color = info.hbmColor ? gdi::GetBitmap(info.hbmColor) : nullptr;
    bool ok = false;
    if (mask) {
        int width = mask->Width();
        int height = color ? color->Height() : mask->Height() / 2;  // monochrome: AND above XOR
        // Zero height makes the size check below reject bitmaps that don't match.
        if (color && (color->Width() != width || mask->Height() < height))
            height = 0;
        if (width > 0 && height > 0 && width <= 256 && height <= 256) {
            ok = true;
            out->width = width;
            out->height = height;
            // Keeps the hot spot inside the image: x 40 in a 32-wide cursor becomes 31.
            out->hotSpot = {static_cast<LONG>(std::min<DWORD>(info.xHotspot, width - 1)),
                            static_cast<LONG>(std::min<DWORD>(info.yHotspot, height - 1))};
            out->argb.assign(static_cast<size_t>(width) * height, 0);
            // A 32-bit bitmap whose alpha bytes are all zero is taken to have no alpha; otherwise
            // the whole cursor would vanish.
            bool alpha = false;
            if (color && color->Bpp() == 32)
                for (int y = 0; y < height && !alpha; ++y)
                    for (int x = 0; x < width && !alpha; ++x)
                        alpha = color->Row(y)[x * 4 + 3] != 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    std::uint32_t& pixel = out->argb[static_cast<size_t>(y) * width + x];
                    if (alpha) {
                        const std::uint8_t* p = color->Row(y) + x * 4;  // B G R A
                        std::uint32_t a = p[3];
                        // Adding 127 rounds to nearest: c = 201, a = 128 gives 25855 / 255 = 101,
                        // where plain division gives 100.
                        auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
                        pixel = a << 24 | pre(p[2]) << 16 | pre(p[1]) << 8 | pre(p[0]);
                        continue;
                    }
                    bool andBit = mask->GetPixelColor(x, y) != 0;
                    std::uint32_t xorColour = color ? color->GetPixelColor(x, y)  // 0x00RRGGBB
                                                    : (mask->GetPixelColor(x, y + height) ? 0xFFFFFFu : 0u);
                    if (andBit && !xorColour)
                        continue;  // transparent
                    if (andBit)
                        xorColour = 0;  // inverts the screen on Windows
                    // Full alpha, so the colour needs no premultiplying.
                    pixel = 0xFF000000u | xorColour;
                }
        }
    }
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return ok;
}

}  // namespace platform::backend
