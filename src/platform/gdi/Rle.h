// Run-length decoding of BI_RLE8 and BI_RLE4 bitmaps. The streams come from documents and the
// clipboard: every run, literal and delta is checked against the row, the bitmap and the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gdi {

struct RleImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;  // top-down, one byte per pixel
    std::vector<std::uint8_t> written;  // 1 where the stream set the pixel (deltas skip pixels)
};

// bitsPerPixel is 8 or 4. False for a malformed stream (a run or literal past the end of its
// row, a delta or pixel past the last row, data ending inside a command); nothing outside the
// image is ever written. A stream that ends without its end-of-bitmap mark keeps what it set.
bool DecodeRle(const std::uint8_t* data, std::size_t size, int bitsPerPixel, int width, int height, RleImage& out);

}  // namespace platform::gdi
