/*
 * Turns a bitmap into a complete PNG in memory and stores it on disk. Pixels are flattened into
 * filter-prefixed RGB rows, compressed with zlib as one block, and wrapped in length- and
 * CRC-framed chunks. An empty string signals failure from the encoder to the file step.
 */
#include "platform/gdi/PngWriter.h"

#include <zlib.h>

#include <fstream>
#include <vector>

#include "platform/core/BigEndian.h"
#include "platform/gdi/DeviceContext.h"

namespace platform::gdi {

namespace {

// The length field counts only the data, while the CRC covers type and data together, hence the
// joined body.
void PutChunk(std::string& out, const char* type, const std::string& data) {
    AppendBE32(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    AppendBE32(out, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    // Checked before opening, so a failed encode leaves an existing file untouched.
    if (bytes.empty())
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

}  // namespace

std::string EncodePng(const BitmapObject& bitmap) {
    int width = bitmap.Width(), height = bitmap.Height();
    std::vector<std::uint8_t> raw;
    // One filter byte plus three bytes per pixel: a 2×2 bitmap needs 2 * (2 * 3 + 1) = 14 bytes.
    raw.reserve(std::size_t(height) * (std::size_t(width) * 3 + 1));
    std::vector<std::uint32_t> line(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        bitmap.ReadRaw(y, 0, width, line.data());
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = bitmap.PixelFromRaw(line[std::size_t(x)]);
            raw.push_back((p >> 16) & 0xFF);
            raw.push_back((p >> 8) & 0xFF);
            raw.push_back(p & 0xFF);
        }
    }
    // packedSize goes in as the worst-case capacity and comes back as the real length, to which
    // the buffer is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    packed.resize(packedSize);
    std::string ihdr;
    AppendBE32(ihdr, static_cast<std::uint32_t>(width));
    AppendBE32(ihdr, static_cast<std::uint32_t>(height));
    // The explicit length keeps the zero bytes, which would otherwise end the literal.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter set, no interlace
    std::string out("\x89PNG\r\n\x1a\n", 8);
    PutChunk(out, "IHDR", ihdr);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

bool WritePng(const std::string& path, HBITMAP bitmap) {
    auto object = GetBitmap(bitmap);
    return object && WriteBytes(path, EncodePng(*object));
}

bool WritePng(const std::string& path, HDC hdc) {
    auto dc = GetDc(hdc);
    return dc && WriteBytes(path, EncodePng(*dc->surface));
}

}  // namespace platform::gdi
