/*
 * Checks how TJPEGImage loads, saves and converts pictures, and what it keeps when a load fails.
 * SolidJpeg builds input with libjpeg itself, so the loader meets files it did not write; other
 * cases start from a TBitmap assigned to the image. Pixels are read back through GetBitmap and
 * compared by ExpectNear, because JPEG is lossy and exact values cannot be expected.
 */
#include "framework/graphics/Jpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "../ImageFixtures.h"
#include "framework/Exceptions.h"
#include "platform/testing/Testing.h"

using namespace image_fixtures;

namespace {

// A JPEG file written with libjpeg directly: every pixel holds the same samples.
std::string SolidJpeg(J_COLOR_SPACE space, std::vector<int> samples, int width, int height, int densityUnit = 0,
                      int xDensity = 1, int yDensity = 1) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler has to be in place before jpeg_create_compress, which reports through it.
    // The standard one ends the process on an error, so the arguments must describe a valid image.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates and grows the output with malloc. Both out and size
    // are final once jpeg_finish_compress has run, and the caller frees the buffer.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = static_cast<int>(samples.size());
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    // Set after jpeg_set_defaults, which would reset the density to unit 0 and 1 × 1.
    info.density_unit = static_cast<UINT8>(densityUnit);
    info.X_density = static_cast<UINT16>(xDensity);
    info.Y_density = static_cast<UINT16>(yDensity);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row;
    for (int x = 0; x < width; ++x)
        for (int s : samples)
            row.push_back(static_cast<JSAMPLE>(s));
    JSAMPROW rows[1] = {row.data()};
    for (int y = 0; y < height; ++y)
        jpeg_write_scanlines(&info, rows, 1);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

// Compares the three colour bytes one by one, each within the tolerance; the top byte is ignored.
void ExpectNear(std::uint32_t actual, std::uint32_t expected, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(static_cast<int>((actual >> shift) & 0xFF), static_cast<int>((expected >> shift) & 0xFF), tolerance)
            << std::hex << actual << " vs " << expected;
}

TEST(Jpeg, LoadsColourGreyAndCmykWithTheirResolution) {
    struct Row {
        const char* name;
        std::string file;
        std::uint32_t colour;
        int ppiX, ppiY;
    };
    // Colours read 0xBBGGRR, so samples 200, 100, 50 give 0x3264C8. 118 dots per centimetre × 2.54
    // is 299.72, rounded to 300 per inch.
    const Row rows[] = {
        {"RGB, no resolution", SolidJpeg(JCS_RGB, {200, 100, 50}, 17, 9), 0x3264C8, 0, 0},
        {"RGB, dots per centimetre", SolidJpeg(JCS_RGB, {0, 0, 0}, 17, 9, 2, 118, 118), 0x000000, 300, 300},
        {"greyscale, dots per inch", SolidJpeg(JCS_GRAYSCALE, {77}, 17, 9, 1, 300, 150), 0x4D4D4D, 300, 150},
        // Adobe CMYK as Photoshop writes it, channels inverted: (255, 0, 0, 255) is pure red.
        {"CMYK", SolidJpeg(JCS_CMYK, {255, 0, 0, 255}, 17, 9), 0x0000FF, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TJPEGImage image;
        LoadBytes(image, row.file);
        EXPECT_EQ(image.GetWidth(), 17);
        EXPECT_EQ(image.GetHeight(), 9);
        EXPECT_EQ(image.PixelsPerInchX(), row.ppiX);
        EXPECT_EQ(image.PixelsPerInchY(), row.ppiY);
        TBitmap* bitmap = image.GetBitmap();
        ASSERT_EQ(bitmap->PixelFormat(), pf24bit);
        // The last pixel: 17 × 9 is no multiple of the 8-pixel JPEG block, so it lies in a partly
        // filled one.
        ExpectNear(PixelAt(*bitmap, 16, 8), row.colour, 3);
    }
}

TEST(Jpeg, BitmapsCompressAndComeBack) {
    TBitmap source;
    Fill24(source, 64, 48, [](int x, int y) { return x < 32 ? (y < 24 ? 0x0000FFu : 0x00FF00u) : 0xFF8040u; });
    TJPEGImage image;
    image.Assign(&source);
    ASSERT_FALSE(image.GetEmpty());
    EXPECT_EQ(image.Bytes().substr(0, 2), "\xFF\xD8");
    TMemoryStream stream;
    image.SaveToStream(stream);
    stream.MoveTo(0);
    TJPEGImage back;
    back.LoadFromStream(stream);
    ASSERT_EQ(back.GetWidth(), 64);
    // The three points lie at least 16 pixels from a colour border, where compression would blur
    // the colours into each other.
    ExpectNear(PixelAt(*back.GetBitmap(), 8, 8), 0x0000FF, 12);
    ExpectNear(PixelAt(*back.GetBitmap(), 8, 40), 0x00FF00, 12);
    ExpectNear(PixelAt(*back.GetBitmap(), 56, 30), 0xFF8040, 12);

    TBitmap target;
    target.Assign(&back);
    EXPECT_EQ(target.GetWidth(), 64);
}

TEST(Jpeg, DamagedFilesLeaveThePictureAsItWas) {
    const std::string good = SolidJpeg(JCS_RGB, {1, 2, 3}, 8, 8);
    // A start-of-frame claiming 65500 × 65500 pixels: refused from the header alone.
    std::string huge = good;
    const auto sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // After the two marker bytes come a two-byte length and one precision byte, so the height
    // starts at sof + 5 and the width at sof + 7, high byte first: 0xFFDC is 65500.
    huge[sof + 5] = huge[sof + 7] = static_cast<char>(0xFF);
    huge[sof + 6] = huge[sof + 8] = static_cast<char>(0xDC);
    const struct {
        const char* name;
        std::string file;
    } rows[] = {{"empty", ""}, {"not a JPEG", "GIF89a......"}, {"header cut short", good.substr(0, 30)},
                {"oversized", huge}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TJPEGImage image;
        // A good picture goes in first, so that the failed load has something to lose.
        LoadBytes(image, good);
        EXPECT_THROW(LoadBytes(image, row.file), EAbort);
        EXPECT_EQ(image.Bytes(), good);
        EXPECT_EQ(image.GetWidth(), 8);
    }
    // Image data cut short: libjpeg fills the rest; the picture keeps its size.
    TBitmap noise;
    // Noise compresses badly, so image data makes up most of the file and a cut at two thirds
    // falls there, not in the headers.
    Fill24(noise, 64, 64, [](int x, int y) { return static_cast<std::uint32_t>((x * 7919 + y * 104729) * 2654435761u); });
    TJPEGImage whole;
    whole.Assign(&noise);
    TJPEGImage partial;
    LoadBytes(partial, whole.Bytes().substr(0, whole.Bytes().size() * 2 / 3));
    EXPECT_EQ(partial.GetHeight(), 64);
}

TEST(Jpeg, PicturesFindTheirClassByExtension) {
    for (const char* extension : {"jpg", "JPEG", "png", "gif"})
        EXPECT_NE(FileFormats().Find(extension), nullptr) << extension;
    EXPECT_EQ(FileFormats().Find("JPG"), GraphicClassOf<TJPEGImage>());
}

}  // namespace
