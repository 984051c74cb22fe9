/*
 * Writes a small DC to a PNG file, then parses the file independently of the writer: signature,
 * header size, chunk checksums, and the inflated pixels.
 */
#include "platform/gdi/PngWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/gdi/DeviceContext.h"
#include "platform/testing/Pixels.h"
#include "platform/testing/Testing.h"

namespace {

// The casts through uint8_t stop bytes above 0x7F from being sign-extended. The caller must make
// sure that at + 3 lies inside the string.
std::uint32_t BigEndian(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint8_t(s[at + 3]);
}

TEST(PngWriterTest, WritesValidChunksAndTheRightPixels) {
    testing_support::MemoryDc dc(3, 2, RGB(10, 20, 30));
    SetPixelV(dc.dc(), 2, 1, RGB(255, 0, 0));
    testing_support::TempFolder folder;
    std::string path = folder.File("out.png");
    ASSERT_TRUE(platform::gdi::WritePng(path, dc.dc()));
    std::string png = testing_support::ReadFile(path);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // The width follows 8 signature bytes, 4 of length and 4 of type.
    EXPECT_EQ(BigEndian(png, 16), 3u);
    EXPECT_EQ(BigEndian(png, 20), 2u);
    // Walk the chunks, checking each CRC, and inflate the image data.
    std::size_t at = 8;
    std::string idat;
    // A chunk has 12 bytes besides its data: length, type and CRC.
    while (at + 12 <= png.size()) {
        std::uint32_t length = BigEndian(png, at);
        std::string type = png.substr(at + 4, 4);
        // The CRC covers type and data but not the length.
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
        EXPECT_EQ(BigEndian(png, at + 8 + length), crc) << type;
        if (type == "IDAT")
            idat += png.substr(at + 8, length);
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size());
    // A row is one filter byte plus three RGB pixels.
    std::string raw(2 * (1 + 3 * 3), '\0');
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                         reinterpret_cast<const Bytef*>(idat.data()), idat.size()),
              Z_OK);
    EXPECT_EQ(raw.substr(1, 3), std::string("\x0a\x14\x1e", 3));
    // Row 1 starts at 10; skip its filter byte and two pixels.
    EXPECT_EQ(raw.substr(10 + 1 + 6, 3), std::string("\xff\x00\x00", 3));
}

}  // namespace
