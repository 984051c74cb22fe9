// Small pictures made at run time for the reader tests.
#pragma once

#include <cstdint>
#include <string>

#include "framework/graphics/Png.h"
#include "framework/Streams.h"

namespace picture_fixtures {

// The bytes of a black 24-bit PNG of the size.
inline std::string PngBytes(int width, int height) {
    TPNGImage image;
    image.SetPixelFormat(pf24bit);
    image.SetSize(width, height);
    TMemoryStream stream;
    image.SaveToStream(stream);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

// Bytes as lower-case hexadecimal digits, as RTF writes picture data.
inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<std::uint8_t>(c) >> 4];
        out += digits[static_cast<std::uint8_t>(c) & 15];
    }
    return out;
}

}  // namespace picture_fixtures
