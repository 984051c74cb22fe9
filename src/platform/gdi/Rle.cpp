/*
 * Walks the command stream once, moving a cursor made of column x and bottom-up scan. The put
 * lambda is the one place that writes pixels; it refuses a position outside the image, and that
 * refusal ends the decode with false. Rows already decoded then stay in out, which is sized and
 * zeroed before the first command is read.
 */
#include "platform/gdi/Rle.h"

namespace platform::gdi {

bool DecodeRle(const std::uint8_t* data, std::size_t size, int bitsPerPixel, int width, int height, RleImage& out) {
    if (!data || width <= 0 || height <= 0 || (bitsPerPixel != 8 && bitsPerPixel != 4))
        return false;
    out.width = width;
    out.height = height;
    out.indices.assign(std::size_t(width) * std::size_t(height), 0);
    out.written.assign(out.indices.size(), 0);
    // Scan lines count from the bottom: scan 0 is the last row of the top-down image.
    std::int64_t x = 0, scan = 0;
    std::size_t pos = 0;
    auto put = [&](std::uint8_t value) {
        if (x >= width || scan >= height)
            return false;
        // With width 4 and height 3, scan 0 and x 1 give (3 - 1 - 0) * 4 + 1 = 9, in the last row.
        std::size_t index = std::size_t(height - 1 - scan) * std::size_t(width) + std::size_t(x);
        out.indices[index] = value;
        out.written[index] = 1;
        ++x;
        return true;
    };
    while (pos < size) {
        if (size - pos < 2)
            return false;
        std::uint8_t count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                // A 4-bit run alternates both nibbles: count 3 with value 0x12 gives 1, 2, 1.
                std::uint8_t pixel = bitsPerPixel == 8 ? value : (i & 1) ? (value & 0x0F) : (value >> 4);
                if (!put(pixel))
                    return false;
            }
            continue;
        }
        switch (value) {
        case 0:  // end of line
            x = 0;
            ++scan;
            break;
        case 1:  // end of bitmap
            return true;
        case 2: {  // delta
            if (size - pos < 2)
                return false;
            x += data[pos];
            scan += data[pos + 1];
            pos += 2;
            // Landing exactly on width or height is allowed; only drawing there fails.
            if (x > width || scan > height)
                return false;
            break;
        }
        default: {  // absolute run of `value` pixels, padded to a 16-bit boundary
            std::size_t bytes = bitsPerPixel == 8 ? value : (std::size_t(value) + 1) / 2;
            std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (size - pos < bytes)
                return false;
            for (int i = 0; i < value; ++i) {
                std::uint8_t b = data[pos + (bitsPerPixel == 8 ? std::size_t(i) : std::size_t(i) / 2)];
                std::uint8_t pixel = bitsPerPixel == 8 ? b : (i & 1) ? (b & 0x0F) : (b >> 4);
                if (!put(pixel))
                    return false;
            }
            // The pad byte may be absent at the end of the data, so the step is clipped.
            pos += size - pos < padded ? size - pos : padded;
            break;
        }
        }
    }
    return true;
}

}  // namespace platform::gdi
