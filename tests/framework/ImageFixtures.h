// Small pictures made in the tests: PNG files built chunk by chunk, and bitmaps filled from
// a pixel function.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "framework/graphics/Bitmaps.h"

namespace image_fixtures {

// PNG stores its integers with the most significant byte first. Each cast keeps the low eight bits
// of the shifted value, so 0x01020304 gives the bytes 1, 2, 3, 4.
inline std::string BigEndian32(std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// The length field counts the data alone, while the CRC covers the type and the data. An empty
// chunk such as IEND therefore has length 0 but still a CRC over its four type letters. Passing
// false for goodCrc writes a fixed number in its place, for testing how a reader treats a damaged
// chunk.
inline std::string Chunk(const std::string& type, const std::string& data, bool goodCrc = true) {
    std::string body = type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return BigEndian32(static_cast<std::uint32_t>(data.size())) + body +
           BigEndian32(goodCrc ? static_cast<std::uint32_t>(crc) : 0xDEADBEEF);
}

inline std::string Ihdr(std::uint32_t width, std::uint32_t height, int depth, int colorType, int interlace = 0) {
    return Chunk("IHDR", BigEndian32(width) + BigEndian32(height) +
                             std::string{static_cast<char>(depth), static_cast<char>(colorType), 0, 0,
                                         static_cast<char>(interlace)});
}

inline std::string Deflate(const std::string& raw, int level = Z_DEFAULT_COMPRESSION) {
    // The size goes in as the room available, with compressBound giving the worst case, and comes
    // back as the bytes really written. The resize below cuts the unused tail, which would
    // otherwise end up inside the IDAT chunk.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), level);
    out.resize(size);
    return out;
}

inline const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Signature, IHDR, the extra chunks, one IDAT of the raw (already filtered) rows, IEND.
inline std::string Png(const std::string& ihdr, const std::string& raw, const std::string& extra = "") {
    // The extra chunks go before IDAT because a palette chunk has to precede the image data. Each
    // row in raw must already begin with its filter byte.
    return kPngSignature + ihdr + extra + Chunk("IDAT", Deflate(raw)) + Chunk("IEND", "");
}

// Takes ints so that bytes above 127 can be written in a braced list, where a list of char would
// reject them as narrowing.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// Loads the bytes as the picture's file format.
inline void LoadBytes(TGraphic& picture, const std::string& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    // Writing leaves the position at the end, so without this move the picture would find nothing
    // to read.
    stream.MoveTo(0);
    picture.LoadFromStream(stream);
}

inline std::string SaveBytes(TGraphic& picture) {
    TMemoryStream stream;
    picture.SaveToStream(stream);
    return stream.Bytes();
}

// A 24-bit bitmap whose pixel (x, y) is the colour value (0x00BBGGRR) the function gives.
inline void Fill24(TBitmap& bitmap, int width, int height, const std::function<std::uint32_t(int, int)>& color) {
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        auto row = static_cast<std::uint8_t*>(bitmap.GetScanLine(y));
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = color(x, y);
            // Bytes lie in memory as blue, green, red. The colour 0x00112233 is stored as 11 22
            // 33, with red, the low byte of the value, last.
            row[x * 3] = static_cast<std::uint8_t>(c >> 16);
            row[x * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(c);
        }
    }
}

// The colour value (0x00BBGGRR) shown at (x, y), whatever the bitmap's format.
inline std::uint32_t PixelAt(TBitmap& bitmap, int x, int y) {
    auto row = static_cast<const std::uint8_t*>(bitmap.GetScanLine(y));
    const TPixelFormat format = bitmap.PixelFormat();
    if (format == pf24bit || format == pf32bit) {
        const int size = format == pf24bit ? 3 : 4;
        const std::uint8_t* p = row + x * size;
        return p[2] | (p[1] << 8) | (std::uint32_t{p[0]} << 16);
    }
    // Packed formats keep the leftmost pixel in the highest bits. In a 4-bit row x = 3 is the low
    // half of byte 1; in a 1-bit row x = 10 is bit 5 of byte 1. A format not handled here keeps
    // index 0.
    int index = 0;
    if (format == pf8bit)
        index = row[x];
    else if (format == pf4bit)
        index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    else if (format == pf1bit)
        index = (row[x / 8] >> (7 - x % 8)) & 1;
    PALETTEENTRY e{};
    GetPaletteEntries(bitmap.GetPalette(), static_cast<UINT>(index), 1, &e);
    return e.peRed | (e.peGreen << 8) | (std::uint32_t{e.peBlue} << 16);
}

}  // namespace image_fixtures
