// Small pictures made at run time for the reader tests.
#pragma once

#include <cstdint>
#include <string>

#include "framework/graphics/Png.h"
#include "framework/Streams.h"

namespace picture_fixtures {

// A 24-bit PNG whose pixel (x, y) has the colour colourAt gives (blue, green, red).
template <typename Colour>
std::string PngOfColours(int width, int height, Colour colourAt) {
    TPNGImage image;
    image.SetPixelFormat(pf24bit);
    image.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<std::uint8_t*>(image.GetScanLine(y));
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = static_cast<std::uint8_t>(colourAt(x, y)[c]);
    }
    TMemoryStream stream;
    image.SaveToStream(stream);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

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

// A JPEG whose header gives 10,000 x 10,000 pixels (one grey block of data): in colour larger
// than a bitmap may be.
inline std::string BigJpegBytes() {
    const std::string hex =
        "ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318281a181616183123"
        "251d283a333d3c3933383740485c4e404457453738506d51575f626768673e4d71797064785c656763ffc0000b082710"
        "271001011100ffc40014000100000000000000000000000000000001ffc4001410010000000000000000000000000000"
        "0000ffda0008010100003f001fffd9";
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The first bytes of a PNG: its signature and header chunk for the size, 8 bits deep in the
// colour type given (2 colour, 3 palette), without a picture.
inline std::string PngHeaderBytes(int width, int height, char colorType) {
    std::string header("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\0\0\0\0\0\x08\0\0\0\0", 29);
    for (int i = 0; i < 4; ++i) {
        header[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        header[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    header[25] = colorType;
    return header;
}

}  // namespace picture_fixtures
