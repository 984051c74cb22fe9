/*
 * Builds PNG files byte by byte and checks how TPNGImage decodes, refuses and writes them. The
 * image_fixtures helpers assemble header, chunks and deflated scanlines into a string; LoadBytes
 * feeds it to a picture, and PixelAt gives back colours with red in the low byte and blue in the
 * third. Saving is tested the other way round: SaveBytes yields a file, which ChunksOf splits so
 * that header fields and palette size can be read, or which is loaded again and compared pixel by
 * pixel. A last test hands written files to the external pngcheck tool when it is installed.
 */
#include "framework/graphics/Png.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "../ImageFixtures.h"
#include "framework/Exceptions.h"
#include "platform/testing/Testing.h"

using namespace image_fixtures;

namespace {

// Raw rows of an Adam7-interlaced 8-bit image, filter None; pixel gives each pixel's bytes.
std::string Adam7Raw(int width, int height, const std::function<std::string(int, int)>& pixel) {
    // One row for each pass: first x, x step, first y, y step. The second pass, {4, 8, 0, 8},
    // takes columns 4, 12, 20 and so on from rows 0, 8, 16.
    static const int kPasses[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                      {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    std::string raw;
    for (const auto& p : kPasses) {
        // A pass that starts right of the image has no pixels and must not leave filter bytes
        // behind either: at width 2 the passes starting at columns 4 and 2 vanish, while the one
        // starting at column 1 stays. A pass that starts below the image needs no such check, as
        // its row loop does not run.
        if (p[0] >= width)
            continue;
        for (int y = p[2]; y < height; y += p[3]) {
            // Each row of each pass has its own filter byte, even when it holds a single pixel.
            raw.push_back(0);
            for (int x = p[0]; x < width; x += p[1])
                raw += pixel(x, y);
        }
    }
    return raw;
}

// The chunks of a file we wrote: type → data (the last of each type).
std::map<std::string, std::string> ChunksOf(const std::string& png) {
    std::map<std::string, std::string> chunks;
    // Starts behind the 8-byte signature. Length, type and CRC take 12 bytes, so with fewer left
    // there can be no further chunk. The CRC is skipped, not checked.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        // The length is big-endian. Without the unsigned char casts a byte of 0x80 or more could
        // be sign-extended and set all the bits above it.
        auto length = static_cast<std::size_t>(static_cast<unsigned char>(png[at]) << 24 |
                                               static_cast<unsigned char>(png[at + 1]) << 16 |
                                               static_cast<unsigned char>(png[at + 2]) << 8 |
                                               static_cast<unsigned char>(png[at + 3]));
        chunks[png.substr(at + 4, 4)] = png.substr(at + 8, length);
        at += 12 + length;
    }
    return chunks;
}

TEST(Png, DecodesColourTypesToBitmaps) {
    struct Row {
        const char* name;
        std::string file;
        TPixelFormat format;
        // Written as 0xBBGGRR, so the palette entry 1, 2, 3 appears as 0x030201. The number of
        // colours is also the expected width.
        std::vector<std::uint32_t> expected;  // colour values of the first row, left to right
    };
    // The leading 0 is the filter byte, so more pixels can be appended: {100, 128} adds grey 100
    // at alpha 128, which blends to (100 × 128 + 255 × 127) / 255 = 177, or 0xB1.
    const std::string ga = Bytes({0, 30, 255, 200, 0});  // grey 30 opaque, grey 200 transparent
    // The half-transparent red keeps red at 255, while green and blue become 255 × 127 / 255 =
    // 127, or 0x7F. Packed samples start at the high bit: 0x1B is 00 01 10 11, the four grey
    // levels in order, and 0x40 at one bit is index 0, then 1. The interlaced row has two filter
    // bytes because its two pixels fall into different passes.
    const Row rows[] = {
        {"RGBA half-transparent red over white", Png(Ihdr(1, 1, 8, 6), Bytes({0, 255, 0, 0, 128})), pf24bit,
         {0x7F7FFF}},
        {"RGB 16-bit keeps the high bytes", Png(Ihdr(1, 1, 16, 2), Bytes({0, 0x12, 0xFF, 0x34, 0x00, 0x56, 0x01})),
         pf24bit, {0x563412}},
        {"grey with alpha blends onto white: its grey levels, not the alpha's", Png(Ihdr(3, 1, 8, 4), ga + Bytes({100, 128})),
         pf8bit, {0x1E1E1E, 0xFFFFFF, 0xB1B1B1}},
        {"grey with alpha interlaced blends the same",
         Png(Ihdr(2, 1, 8, 4, 1), Bytes({0, 30, 255}) + Bytes({0, 200, 0})), pf8bit, {0x1E1E1E, 0xFFFFFF}},
        {"2-bit grey levels", Png(Ihdr(4, 1, 2, 0), Bytes({0, 0x1B})), pf4bit,
         {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF}},
        {"1-bit palette", Png(Ihdr(2, 1, 1, 3), Bytes({0, 0x40}), Chunk("PLTE", Bytes({1, 2, 3, 4, 5, 6}))), pf1bit,
         {0x030201, 0x060504}},
        {"palette with tRNS blends onto white",
         Png(Ihdr(1, 1, 8, 3), Bytes({0, 0}), Chunk("PLTE", Bytes({0, 0, 0})) + Chunk("tRNS", Bytes({0}))), pf8bit,
         {0xFFFFFF}},
        {"IDAT around a text chunk with a bad CRC",
         kPngSignature + Ihdr(2, 1, 8, 0) +
             [] {
                 // The compressed stream is cut after three bytes, so neither IDAT chunk can be
                 // inflated alone; the decoder has to carry the stream on across the chunk between
                 // them.
                 std::string z = Deflate(Bytes({0, 10, 20}));
                 return Chunk("IDAT", z.substr(0, 3)) + Chunk("tEXt", "Comment\0hi", false) + Chunk("IDAT", z.substr(3));
             }() + Chunk("IEND", ""),
         pf8bit, {0x0A0A0A, 0x141414}},
        {"16-bit grey with alpha blends onto white", Png(Ihdr(1, 1, 16, 4), Bytes({0, 0, 0, 0, 0})), pf8bit, {0xFFFFFF}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TPNGImage picture;
        LoadBytes(picture, row.file);
        ASSERT_EQ(picture.PixelFormat(), row.format);
        // Asserted rather than expected, because the loop below reads one pixel for each expected
        // colour and would run past a narrower picture.
        ASSERT_EQ(picture.GetWidth(), static_cast<int>(row.expected.size()));
        for (std::size_t x = 0; x < row.expected.size(); ++x)
            EXPECT_EQ(PixelAt(picture, static_cast<int>(x), 0), row.expected[x]) << "x=" << x;
    }
}

TEST(Png, TwoBitGreyPaletteShowsFourLevels) {
    TPNGImage picture;
    LoadBytes(picture, Png(Ihdr(1, 1, 2, 0), Bytes({0, 0})));
    PALETTEENTRY e[16];
    // The assertion also guards the loop: the array is not initialised, so entries that were not
    // copied must not be read.
    ASSERT_EQ(GetPaletteEntries(picture.GetPalette(), 0, 16, e), 16u);
    // Four levels repeat through all 16 entries: entry 6 is (6 % 4) × 85 = 170, the same as entry
    // 2.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(e[i].peRed, (i % 4) * 85) << i;
}

TEST(Png, FiltersAndInterlacingGiveTheSamePicture) {
    // 9 × 9 RGB: every Adam7 pass is present and rows use each filter type.
    auto colour = [](int x, int y) { return Bytes({x * 20, y * 25, (x * y) % 256}); };
    std::string plain;
    // The filters treat the row above the first one as zeros; 27 is 9 pixels of 3 bytes.
    std::string previous(27, '\0');
    for (int y = 0; y < 9; ++y) {
        std::string row;
        for (int x = 0; x < 9; ++x)
            row += colour(x, y);
        // Rows 0 to 4 use None, Sub, Up, Average and Paeth, then the cycle starts again.
        const int filter = y % 5;
        std::string filtered(row.size(), '\0');
        for (std::size_t i = 0; i < row.size(); ++i) {
            // a, b and c are the bytes to the left, above and above left, where left means the
            // same channel one pixel, or 3 bytes, back. They come from unfiltered rows, since a
            // decoder predicts from bytes it has already restored.
            int a = i >= 3 ? static_cast<unsigned char>(row[i - 3]) : 0;
            int b = static_cast<unsigned char>(previous[i]);
            int c = i >= 3 ? static_cast<unsigned char>(previous[i - 3]) : 0;
            int predicted = 0;
            if (filter == 1) predicted = a;
            if (filter == 2) predicted = b;
            if (filter == 3) predicted = (a + b) / 2;
            if (filter == 4) {
                // Paeth picks the neighbour nearest to a + b − c, and ties must go to a, then b,
                // then c, or encoder and decoder disagree. With a = 40, b = 50, c = 30, p is 60
                // and the distances are 20, 10 and 30, so b is used.
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            // The difference wraps modulo 256 and the decoder's addition wraps back: byte 10
            // predicted as 25 is stored as 241, and 25 + 241 = 266 gives 10 again.
            filtered[i] = static_cast<char>(static_cast<unsigned char>(row[i]) - predicted);
        }
        plain += static_cast<char>(filter) + filtered;
        previous = row;
    }
    TPNGImage a, b;
    LoadBytes(a, Png(Ihdr(9, 9, 8, 2), plain));
    LoadBytes(b, Png(Ihdr(9, 9, 8, 2, 1), Adam7Raw(9, 9, colour)));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // Each channel fits its byte, so the shifts do not collide: pixel (8, 8) is 160, 200,
            // 64, or 0x40C8A0.
            std::uint32_t want = static_cast<std::uint32_t>(x * 20) | (y * 25) << 8 | ((x * y) % 256) << 16;
            ASSERT_EQ(PixelAt(a, x, y), want) << x << "," << y;
            ASSERT_EQ(PixelAt(b, x, y), want) << x << "," << y;
        }
}

TEST(Png, GammaChunkAppliesOnlyBeforeTheData) {
    const std::string gamma = Chunk("gAMA", BigEndian32(100000));  // file gamma 1: exponent 1/2.2
    // All three files hold one pixel of grey 64 and differ just in where the gAMA chunk stands or
    // what it says, so a changed colour can come from nothing else.
    TPNGImage before, after, zero;
    LoadBytes(before, kPngSignature + Ihdr(1, 1, 8, 2) + gamma + Chunk("IDAT", Deflate(Bytes({0, 64, 64, 64}))) +
                     Chunk("IEND", ""));
    LoadBytes(after, kPngSignature + Ihdr(1, 1, 8, 2) + Chunk("IDAT", Deflate(Bytes({0, 64, 64, 64}))) + gamma +
                    Chunk("IEND", ""));
    // gAMA 0 would divide by zero: the chunk is ignored.
    LoadBytes(zero, Png(Ihdr(1, 1, 8, 2), Bytes({0, 64, 64, 64}), Chunk("gAMA", BigEndian32(0))));
    EXPECT_EQ(PixelAt(before, 0, 0) & 0xFF, 136u);  // round(255 × (64/255)^(1/2.2))
    EXPECT_EQ(PixelAt(after, 0, 0), 0x404040u);
    EXPECT_EQ(PixelAt(zero, 0, 0), 0x404040u);
}

TEST(Png, DamagedPalettesAndDataAreSurvived) {
    // More than 256 PLTE entries: the first 256 are used.
    std::string big;
    for (int i = 0; i < 300; ++i)
        big += Bytes({i % 256, 7, 9});
    TPNGImage many;
    // Index 255 is the last one a byte can hold, and its entry is 255, 7, 9.
    LoadBytes(many, Png(Ihdr(1, 1, 8, 3), Bytes({0, 255}), Chunk("PLTE", big)));
    EXPECT_EQ(PixelAt(many, 0, 0), 0x0907FFu);

    // A 2-bit palette image with one entry: the missing entries are black.
    TPNGImage shortPalette;
    // 0x30 is 00 11 00 00: the first pixel is sample 0, the second sample 3, for which the palette
    // has no entry.
    LoadBytes(shortPalette, Png(Ihdr(2, 1, 2, 3), Bytes({0, 0x30}), Chunk("PLTE", Bytes({200, 100, 50}))));
    EXPECT_EQ(PixelAt(shortPalette, 0, 0), 0x3264C8u);
    EXPECT_EQ(PixelAt(shortPalette, 1, 0), 0x000000u);

    // A 2-bit palette image with 20 entries: sample 3 still shows entry 3.
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += Bytes({i, i, i});
    TPNGImage longPalette;
    // 0xC0 has sample 3 in its top two bits. Twenty entries are more than two-bit samples can
    // address, and more than the 16 of a four-bit colour table.
    LoadBytes(longPalette, Png(Ihdr(1, 1, 2, 3), Bytes({0, 0xC0}), Chunk("PLTE", twenty)));
    EXPECT_EQ(PixelAt(longPalette, 0, 0), 0x030303u);

    // The image data stops after the first of three black rows: the rest stay blank (white).
    // Stored (level 0): 2 bytes of zlib header and 5 of block header, then the rows as they are.
    std::string data = Deflate(Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0}), 0);
    TPNGImage truncated;
    // The 3 bytes kept after the headers are the first row: its filter byte and two pixels. The
    // file has no IEND either. Black data against a white blank shows which rows were decoded.
    LoadBytes(truncated, kPngSignature + Ihdr(2, 3, 8, 0) + Chunk("IDAT", data.substr(0, 7 + 3)));
    EXPECT_EQ(PixelAt(truncated, 1, 0), 0x000000u);
    EXPECT_EQ(truncated.GetHeight(), 3);
    EXPECT_EQ(PixelAt(truncated, 0, 2), 0xFFFFFFu);
}

TEST(Png, RefusesFilesItCannotShow) {
    // A complete scanline for one 8-bit pixel. Paired with a bad header or palette, it leaves the
    // data itself out of the reasons for a refusal.
    const std::string row = Bytes({0, 0});
    // The two size rows differ in kind: 0x7FFFFFFF is the largest side the format permits, while
    // 30000 is modest for one side but makes 900,000,000 pixels in all.
    const struct {
        const char* name;
        std::string file;
    } rows[] = {
        {"wrong signature", "GIF89a" + std::string(20, '\0')},
        {"no chunks", kPngSignature},
        {"IHDR not first", kPngSignature + Chunk("gAMA", BigEndian32(45455)) + Ihdr(1, 1, 8, 0) +
                               Chunk("IDAT", Deflate(row))},
        {"no IDAT", kPngSignature + Ihdr(1, 1, 8, 0) + Chunk("IEND", "")},
        {"palette image without PLTE", Png(Ihdr(1, 1, 8, 3), row)},
        {"PLTE not a multiple of 3", Png(Ihdr(1, 1, 8, 3), row, Chunk("PLTE", "ab"))},
        {"unknown filter", Png(Ihdr(1, 1, 8, 0), Bytes({5, 0}))},
        {"unknown interlace", Png(Ihdr(1, 1, 8, 0, 2), row)},
        {"unknown colour type", Png(Ihdr(1, 1, 8, 5), row)},
        {"depth not allowed for the type", Png(Ihdr(1, 1, 4, 2), row)},
        {"zero width", Png(Ihdr(0, 1, 8, 0), row)},
        {"huge IHDR", Png(Ihdr(0x7FFFFFFF, 0x7FFFFFFF, 8, 6), row)},
        {"too many pixels", Png(Ihdr(30000, 30000, 8, 0), row)},
        {"short IHDR", kPngSignature + Chunk("IHDR", "abc") + Chunk("IDAT", Deflate(row))},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TPNGImage picture;
        EXPECT_THROW(LoadBytes(picture, r.file), EAbort);
    }
}

TEST(Png, SavesPaletteAndTrueColourBitmaps) {
    TPNGImage wide;
    wide.SetPixelFormat(pf32bit);
    wide.SetSize(3, 2);
    auto written = ChunksOf(SaveBytes(wide));
    // IHDR starts with 4 bytes each of width and height, so byte 8 is the bit depth and byte 9 the
    // colour type: 2 for RGB, 3 for palette.
    EXPECT_EQ(written["IHDR"][8], 8);
    EXPECT_EQ(written["IHDR"][9], 2);
    EXPECT_EQ(written.count("PLTE"), 0u);
    // After the save the picture itself is 24-bit, not the pf32bit set above, so code that goes on
    // using its scan lines must count 3 bytes a pixel.
    EXPECT_EQ(wide.PixelFormat(), pf24bit);

    TPNGImage indexed;
    indexed.SetPixelFormat(pf8bit);
    indexed.SetSize(2, 2);
    RGBQUAD table[256];
    // RGBQUAD lists blue first: entry 200 is blue 200, green 55, red 7.
    for (int i = 0; i < 256; ++i)
        table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 7, 0};
    indexed.SetPalette(PaletteFromColorTable(table, 256));
    static_cast<std::uint8_t*>(indexed.GetScanLine(1))[1] = 200;
    const std::string file = SaveBytes(indexed);
    written = ChunksOf(file);
    EXPECT_EQ(written["IHDR"][8], 8);
    EXPECT_EQ(written["IHDR"][9], 3);
    // 256 entries of 3 bytes: the whole table is written, not just the colours in use.
    EXPECT_EQ(written["PLTE"].size(), 768u);

    TPNGImage back;
    LoadBytes(back, file);
    EXPECT_EQ(back.PixelFormat(), pf8bit);
    EXPECT_EQ(PixelAt(back, 1, 1), PixelAt(indexed, 1, 1));
}

TEST(Png, TrueColourRoundTripAndFilterChoice) {
    TPNGImage picture;
    // Row 0 is plain grey for the filter check below. Further down the formula outgrows 24 bits
    // (79,199,234 at x = 39, y = 29), so the loaded pixels have to be compared with the picture's
    // own and not with the formula.
    Fill24(picture, 40, 30, [](int x, int y) { return static_cast<std::uint32_t>(y < 1 ? 0x505050 : x * 6 + y * 1000 + x * y * 70000); });
    const std::string file = SaveBytes(picture);
    TPNGImage back;
    LoadBytes(back, file);
    ASSERT_EQ(back.GetWidth(), 40);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(PixelAt(back, x, y), PixelAt(picture, x, y)) << x << "," << y;

    // The first row is one repeated byte: None already has the most runs.
    const std::string data = ChunksOf(file)["IDAT"];
    // Room for one filter byte and the 40 pixels of the first row, no more.
    std::string raw(40 * 3 + 1, '\0');
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(raw.data());
    z.avail_out = static_cast<uInt>(raw.size());
    // Inflating stops once the 121 bytes are full, long before the stream ends, so inflateEnd has
    // to free the state of an unfinished stream.
    inflate(&z, Z_SYNC_FLUSH);
    inflateEnd(&z);
    // With zeros above it, Up gives this row the same bytes as None, so a tie has to go to None.
    // Sub would give 0x50 three times, then 117 zeros.
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0x50);
}

TEST(Png, PngcheckAcceptsWhatWeWrite) {
    // A machine without the tool skips the test instead of failing it.
    if (std::system("command -v pngcheck >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pngcheck is not installed (scripts/setup.sh installs it)";
    testing_support::TempFolder folder;
    TPNGImage rgb, mono, nibble;
    Fill24(rgb, 33, 17, [](int x, int y) { return static_cast<std::uint32_t>(x * 7919 + y * 104729); });
    // At one bit, 9 pixels need 2 bytes with 7 bits left over; at four bits, 5 pixels need 3 bytes
    // with half a byte over. Both leave a partly used last byte in each row.
    mono.SetPixelFormat(pf1bit);
    mono.SetSize(9, 3);
    nibble.SetPixelFormat(pf4bit);
    nibble.SetSize(5, 5);
    int n = 0;
    for (TPNGImage* picture : {&rgb, &mono, &nibble}) {
        const std::string path = folder.Write("p" + std::to_string(n++) + ".png", SaveBytes(*picture));
        EXPECT_EQ(std::system(("pngcheck -q " + path + " >/dev/null").c_str()), 0) << path;
    }
}

}  // namespace
