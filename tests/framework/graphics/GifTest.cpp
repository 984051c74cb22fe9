/*
 * Checks GIF reading and writing against files built byte by byte, so that a mistake shared by the
 * encoder and decoder can't hide. The helpers join a header, optional extension blocks and image
 * blocks into a string, which LoadBytes feeds to a TGIFImage. Its frames are then compared pixel
 * by pixel with the expected colours. The writing tests go the other way, checking bytes at fixed
 * offsets or reading the saved file back.
 */
#include "framework/graphics/Gif.h"

#include <gtest/gtest.h>


#include "../ImageFixtures.h"
#include "framework/Exceptions.h"
#include "platform/testing/Testing.h"

using namespace image_fixtures;

namespace {

std::string U16(int v) { return Bytes({v & 0xFF, (v >> 8) & 0xFF}); }

// LZW data that only ever uses literal codes, with a clear code before the table would widen
// the codes: independent of our encoder.
std::string LiteralLzw(const std::vector<int>& pixels, int minimum) {
    // For a minimum of 2 the clear code is 4, the end code 5 and each code takes 3 bits, so pixel
    // values must lie in 0 to 3.
    const int clear = 1 << minimum, width = minimum + 1;
    std::string packed;
    std::uint32_t accumulator = 0;
    int bits = 0, sinceClear = 0;
    auto emit = [&](int code) {
        // Codes are packed from the lowest bit up. Full bytes are moved out at once and up to 7
        // bits wait in the accumulator for the next code.
        accumulator |= static_cast<std::uint32_t>(code) << bits;
        for (bits += width; bits >= 8; bits -= 8, accumulator >>= 8)
            packed.push_back(static_cast<char>(accumulator & 0xFF));
    };
    emit(clear);
    for (int p : pixels) {
        // A decoder adds an entry for each literal after the first since a clear. With a minimum
        // of 2, entries start at 6, so two literals leave the next free one at 7. A clear at this
        // point keeps it from reaching 8, where codes would grow to 4 bits.
        if (sinceClear == clear - 2) {
            emit(clear);
            sinceClear = 0;
        }
        emit(p);
        ++sinceClear;
    }
    emit(clear + 1);
    if (bits > 0)
        packed.push_back(static_cast<char>(accumulator & 0xFF));
    std::string out = Bytes({minimum});
    // GIF data travels in blocks of at most 255 bytes, each led by its length. The zero byte added
    // at the end is the empty block that closes the run.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        std::string block = packed.substr(at, 255);
        out += static_cast<char>(block.size()) + block;
    }
    return out + Bytes({0});
}

// A two-bit global table: black, red, green, blue.
const std::string kTable = Bytes({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});

std::string Header(int width, int height, const char* signature = "GIF89a") {
    // In the flag byte 0x81 the top bit announces a global table and the low bits, 1, give its
    // size as 2^(1+1) = 4 entries, which must match kTable. The image data therefore starts 13 +
    // 12 = 25 bytes in.
    return std::string(signature) + U16(width) + U16(height) + Bytes({0x81, 0, 0}) + kTable;
}

std::string ImageBlock(int left, int top, int width, int height, const std::vector<int>& pixels, int flags = 0) {
    // The comma marks an image block. The minimum code size of 2 fits the four-entry table, and
    // flag 0x40 marks the rows as interlaced.
    return "," + U16(left) + U16(top) + U16(width) + U16(height) + Bytes({flags}) + LiteralLzw(pixels, 2);
}

// A graphic control extension applies to the image that follows, so it has to stand directly
// before its ImageBlock.
std::string Transparent(int index) { return Bytes({0x21, 0xF9, 4, 1, 0, 0, index, 0}); }

std::vector<std::uint32_t> FirstFrameColours(TGIFImage& image) {
    std::vector<std::uint32_t> colours;
    TBitmap* bitmap = image.Frame(0)->GetBitmap();
    for (int y = 0; y < bitmap->GetHeight(); ++y)
        for (int x = 0; x < bitmap->GetWidth(); ++x)
            colours.push_back(PixelAt(*bitmap, x, y));
    return colours;
}

// Red is the lowest byte, as in a COLORREF, while kTable stores red first. W isn't in the table:
// it is what a transparent pixel shows.
constexpr std::uint32_t K = 0x000000, R = 0x0000FF, G = 0x00FF00, B = 0xFF0000, W = 0xFFFFFF;

TEST(Gif, ReadsFramesAsTheFileDescribesThem) {
    // Eight rows of one pixel each, interlaced: rows 0, 4 | 2, 6 | 1, 3, 5, 7.
    const std::vector<int> interlacedOrder = {0, 0, 2, 2, 1, 1, 1, 1};
    struct Row {
        const char* name;
        std::string file;
        int frames;
        std::vector<std::uint32_t> colours;
    };
    // The cut-short file loses the closing zero and two of its three data bytes. The 8 bits left
    // hold the clear code and one literal, so one red pixel is decoded and the other three stay at
    // index 0, black.
    const Row rows[] = {
        {"plain", Header(2, 2) + ImageBlock(0, 0, 2, 2, {1, 2, 3, 0}) + ";", 1, {R, G, B, K}},
        {"transparent index shows white", Header(2, 1) + Transparent(2) + ImageBlock(0, 0, 2, 1, {1, 2}) + ";", 1, {R, W}},
        {"lower-case signature", Header(1, 1, "gif87a") + ImageBlock(0, 0, 1, 1, {3}) + ";", 1, {B}},
        {"width 0 takes the screen's", Header(3, 1) + ImageBlock(0, 0, 0, 1, {1, 2, 3}) + ";", 1, {R, G, B}},
        {"interlaced rows in picture order",
         Header(1, 8) + ImageBlock(0, 0, 1, 8, interlacedOrder, 0x40) + ";", 1, {K, R, G, R, K, R, G, R}},
        {"animation: every frame, the first shown",
         Header(1, 1) + Bytes({0x21, 0xFF, 11}) + "NETSCAPE2.0" + Bytes({3, 1, 0, 0, 0}) + ImageBlock(0, 0, 1, 1, {1}) +
             Bytes({0x21, 0xFE, 2, 'h', 'i', 0}) + ImageBlock(0, 0, 1, 1, {2}) + ";",
         2, {R}},
        {"garbage where a block starts keeps what came before",
         Header(1, 1) + ImageBlock(0, 0, 1, 1, {2}) + "\x99garbage", 1, {G}},
        {"a frame cut short decodes what it has",
         [] { std::string f = Header(4, 1) + ImageBlock(0, 0, 4, 1, {1, 1, 1, 1}); return f.substr(0, f.size() - 3); }(),
         1, {R, K, K, K}},
        {"no frames", Header(1, 1) + ";", 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TGIFImage image;
        LoadBytes(image, row.file);
        ASSERT_EQ(image.Count(), row.frames);
        // With no frames there is no Frame(0) to read.
        if (row.frames) {
            EXPECT_EQ(FirstFrameColours(image), row.colours);
        }
    }
}

TEST(Gif, FrameCapsStopReading) {
    // A 65535 × 65535 frame is far past the cap: nothing is allocated and no frame kept.
    TGIFImage huge;
    // The small frame in front shows that reaching the cap drops the oversized frame without
    // losing what was read before it.
    LoadBytes(huge, Header(1, 1) + ImageBlock(0, 0, 1, 1, {1}) + ImageBlock(0, 0, 0xFFFF, 0xFFFF, {1}) + ";");
    EXPECT_EQ(huge.Count(), 1);

    // 16384 × 8192 frames: each alone is allowed, the total stops before the third.
    std::string many = Header(1, 1);
    // Each block carries data for a single pixel, so the file stays tiny while its declared sizes
    // add up. One frame is 2^27 pixels, two are 2^28, and the third would go beyond that.
    for (int i = 0; i < 3; ++i)
        many += ImageBlock(0, 0, 16384, 8192, {1});
    TGIFImage capped;
    LoadBytes(capped, many + ";");
    EXPECT_EQ(capped.Count(), 2);
}

TEST(Gif, SavesPalettedAndTrueColourPictures) {
    // A 24-bit photograph: one 256-entry global table and one frame without a local table.
    TBitmap photo;
    // The factors keep each channel within a byte (39 * 6 = 234, 29 * 8 = 232) and give 1200
    // different colours, so the encoder has to reduce them to 256.
    Fill24(photo, 40, 30, [](int x, int y) { return static_cast<std::uint32_t>(x * 6 | y * 8 << 8 | (x * y) % 256 << 16); });
    TGIFImage fromPhoto;
    fromPhoto.Assign(&photo);
    const std::string file = SaveBytes(fromPhoto);
    ASSERT_GT(file.size(), 13u + 768u + 10u);
    EXPECT_EQ(file.substr(0, 6), "GIF87a");
    // 0xF7 has the global table bit set and 7 in its low bits, for 2^8 = 256 entries of 3 bytes.
    // The image block thus begins at 13 + 768, and its flag byte, 9 further on, is 0 for no local
    // table and no interlacing.
    EXPECT_EQ(static_cast<unsigned char>(file[10]), 0xF7);
    EXPECT_EQ(file[13 + 768], ',');
    EXPECT_EQ(file[13 + 768 + 9], 0);
    EXPECT_EQ(file.back(), ';');

    // A 1-bit bitmap of two colours: minimum code size 2 and a two-entry table.
    TBitmap mono;
    mono.SetPixelFormat(pf1bit);
    mono.SetSize(10, 3);
    static_cast<std::uint8_t*>(mono.GetScanLine(1))[0] = 0xF0;
    TGIFImage fromMono;
    fromMono.Assign(&mono);
    const std::string monoFile = SaveBytes(fromMono);
    EXPECT_EQ(static_cast<unsigned char>(monoFile[10]) & 7, 0);  // 2 entries
    // Past the 13 header bytes, 6 table bytes and the 10-byte image descriptor. GIF sets 2 as the
    // smallest code size, even for two colours.
    EXPECT_EQ(monoFile[13 + 6 + 10], 2);                          // minimum code size
    TGIFImage back;
    LoadBytes(back, monoFile);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(PixelAt(*back.GetBitmap(), x, 1), PixelAt(mono, x, 1)) << x;
}

TEST(Gif, RoundTripsKeepEveryPixel) {
    // 256 colours of noise: the codes widen to 12 bits and the table is restarted.
    TBitmap indexed;
    indexed.SetPixelFormat(pf8bit);
    indexed.SetSize(150, 120);
    RGBQUAD table[256];
    // Blue equals the index, so all 256 entries differ and a wrongly decoded index shows up as a
    // wrong colour.
    for (int i = 0; i < 256; ++i)
        table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i * 3), static_cast<BYTE>(255 - i), 0};
    indexed.SetPalette(PaletteFromColorTable(table, 256));
    std::uint32_t seed = 1;
    for (int y = 0; y < 120; ++y) {
        auto row = static_cast<std::uint8_t*>(indexed.GetScanLine(y));
        for (int x = 0; x < 150; ++x) {
            seed = seed * 1103515245 + 12345;
            // The left half is noise, which fills the code table quickly, and the right half
            // repeats one value along the row, which gives long matches. The fixed seed makes each
            // run the same.
            row[x] = static_cast<std::uint8_t>(x < 75 ? (seed >> 16) : y);
        }
    }
    TGIFImage image;
    image.Assign(&indexed);
    TGIFImage back;
    LoadBytes(back, SaveBytes(image));
    ASSERT_EQ(back.Count(), 1);
    TBitmap* decoded = back.GetBitmap();
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 150; ++x)
            ASSERT_EQ(PixelAt(*decoded, x, y), PixelAt(indexed, x, y)) << x << "," << y;

    // An interlaced animation read, written and read again shows the same pictures, except
    // for transparency, which GIF87a does not keep.
    TGIFImage animation;
    LoadBytes(animation, Header(1, 8) + ImageBlock(0, 0, 1, 8, {0, 0, 2, 2, 1, 1, 1, 1}, 0x40) + Transparent(3) +
                        ImageBlock(0, 0, 1, 1, {3}) + ";");
    TGIFImage again;
    LoadBytes(again, SaveBytes(animation));
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(FirstFrameColours(again), FirstFrameColours(animation));
    // Index 3 is transparent in the first file and reads as white. After saving, the same pixel
    // shows its table colour, blue.
    EXPECT_EQ(PixelAt(*animation.Frame(1)->GetBitmap(), 0, 0), W);
    EXPECT_EQ(PixelAt(*again.Frame(1)->GetBitmap(), 0, 0), B);
}

}  // namespace
