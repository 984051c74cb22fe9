/*
 * Builds BMP files byte by byte, loads them into a TBitmap and compares the decoded pixels and the
 * bytes saved again; damaged input has to end in EAbort. The later tests work on bitmaps directly:
 * sharing, pixel formats, masks, device contexts, transparency and resizing. Mind the two colour
 * orders: canvas colours are COLORREF with red in the low byte, while file palettes store blue
 * first, so red is 0x0000FF on a canvas but 0xFF0000 in a saved table.
 */
#include "framework/graphics/Bitmaps.h"

#include <gtest/gtest.h>

#include <cstring>

#include "../ImageFixtures.h"
#include "framework/Exceptions.h"

namespace {

// Appends raw little-endian fields and checks nothing, which lets it write broken files too. The
// caller keeps the file order: file header, info header, colour table or masks, then pixels.
struct BmpBuilder {
    std::string bytes;
    void U16(std::uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); }
    void U32(std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
    // Fourteen bytes. The size field stays 0, so the loader cannot rely on it; several tests also
    // pass offset 0, and then the pixels must be found right after the colour table.
    void FileHeader(std::uint32_t offset) {
        U16(0x4D42);
        U32(0);
        U32(0);
        U32(offset);
    }
    // The amount written is fixed at 40 bytes; headerSize changes only the length that the header
    // claims, which is how the damaged headers are made.
    void InfoHeader(int width, int height, int bits, std::uint32_t colorsUsed, std::uint32_t compression = 0,
                    std::uint32_t headerSize = 40, int planes = 1) {
        U32(headerSize);
        U32(static_cast<std::uint32_t>(width));
        U32(static_cast<std::uint32_t>(height));
        U16(static_cast<std::uint16_t>(planes));
        U16(static_cast<std::uint16_t>(bits));
        U32(compression);
        U32(0);
        U32(0);
        U32(0);
        U32(colorsUsed);
        U32(0);
    }
};

using image_fixtures::LoadBytes;
using image_fixtures::SaveBytes;

// Copies the bytes out because the offset need not be aligned. The string must hold at least four
// bytes from there on.
std::uint32_t U32At(const std::string& s, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

TEST(Bitmaps, TwentyFourBitRoundTripPutsBitsAt54) {
    BmpBuilder b;
    b.FileHeader(54);
    b.InfoHeader(3, 2, 24, 0);
    // Three pixels of three bytes make 9, padded to 12 because rows end on a four-byte boundary;
    // two rows make the 24 bytes expected below.
    const std::string rows = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x00\x00\x00", 12) +
                             std::string("\x11\x12\x13\x14\x15\x16\x17\x18\x19\x00\x00\x00", 12);
    b.bytes += rows;
    TBitmap bitmap;
    LoadBytes(bitmap, b.bytes);
    EXPECT_EQ(bitmap.GetWidth(), 3);
    EXPECT_EQ(bitmap.GetHeight(), 2);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    // Row 0 is the top row, stored last in a bottom-up file.
    EXPECT_EQ(static_cast<std::uint8_t*>(bitmap.GetScanLine(0))[0], 0x11);
    std::string saved = SaveBytes(bitmap);
    EXPECT_EQ(U32At(saved, 10), 54u);
    // Saving fills in the real file size, 78, although the file that was loaded said 0.
    EXPECT_EQ(U32At(saved, 2), 54u + 24u);
    EXPECT_EQ(saved.substr(54), rows);
}

TEST(Bitmaps, EightBitTablesKeepTheirLength) {
    struct Row {
        const char* name;
        std::uint32_t colorsUsed;
        std::uint32_t expectedEntries;
    };
    for (Row row : {Row{"sixteen entries", 16, 16}, Row{"zero means all", 0, 256}, Row{"more than 256 clamps", 300, 256}}) {
        SCOPED_TRACE(row.name);
        BmpBuilder b;
        b.FileHeader(0);
        b.InfoHeader(2, 1, 8, row.colorsUsed);
        // Writes 16, 256 or 300 entries. In the last case only 256 are kept, but the loader still
        // has to step over all 300 to reach the pixels.
        for (std::uint32_t i = 0; i < std::max<std::uint32_t>(row.colorsUsed, row.colorsUsed ? 0 : 256); ++i)
            b.U32(i * 0x010101);
        b.bytes += std::string("\x05\x07\x00\x00", 4);
        TBitmap bitmap;
        LoadBytes(bitmap, b.bytes);
        EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
        std::string saved = SaveBytes(bitmap);
        EXPECT_EQ(U32At(saved, 14 + 32), row.expectedEntries);          // colours used
        EXPECT_EQ(U32At(saved, 10), 54 + 4 * row.expectedEntries);      // offset of the bits
        // Entry 7 was written as 0x070707 and begins at 54 + 28 = 82, which shows that the table
        // was kept in place and in order.
        EXPECT_EQ(saved.substr(54 + 4 * 7, 3), std::string("\x07\x07\x07", 3));
        EXPECT_EQ(saved.substr(saved.size() - 4, 2), "\x05\x07");
    }
}

TEST(Bitmaps, CoreHeaderTableIsWidened) {
    BmpBuilder b;
    b.FileHeader(0);
    // The old 12-byte header: its size, then width, height, planes and bit count as 16-bit values.
    // Its colour table has three bytes for each entry instead of four.
    b.U32(12);
    b.U16(1);
    b.U16(1);
    b.U16(1);
    b.U16(1);
    b.bytes += std::string("\x00\x00\xFF" "\x00\xFF\x00", 6);  // red, green (blue first)
    b.bytes += std::string("\x80\x00\x00\x00", 4);             // pixel 1: green
    TBitmap bitmap;
    LoadBytes(bitmap, b.bytes);
    ASSERT_EQ(bitmap.GetWidth(), 1);
    EXPECT_EQ(bitmap.GetCanvas()->GetPixel(0, 0), 0x00FF00u);
    std::string saved = SaveBytes(bitmap);
    EXPECT_EQ(U32At(saved, 54), 0x00FF0000u);  // red as a 4-byte entry
}

TEST(Bitmaps, DamagedHeadersAreRefused) {
    auto header = [](int width, int height, int bits, std::uint32_t colors, std::uint32_t size, int planes) {
        BmpBuilder b;
        b.FileHeader(54);
        b.InfoHeader(width, height, bits, colors, 0, size, planes);
        return b.bytes;
    };
    struct Row {
        const char* name;
        std::string bytes;
    };
    // Each row breaks one thing. The sizes matter: 30000 × 30000 pixels of 4 bytes are 3.6 billion
    // bytes, a figure that still fits an unsigned 32-bit number, so a limit is needed as well as
    // an overflow check.
    const Row rows[] = {
        {"wrong type", "XM" + header(1, 1, 24, 0, 40, 1).substr(2) + "abcd"},
        {"truncated header", header(1, 1, 24, 0, 40, 1).substr(0, 30)},
        {"header longer than the data", header(1, 1, 24, 0, 4000, 1)},
        {"header size 20", header(1, 1, 24, 0, 20, 1) + "abcd"},
        {"two planes", header(1, 1, 24, 0, 40, 2) + "abcd"},
        {"huge dimensions", header(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 40, 1) + "abcd"},
        {"over the memory limit", header(30000, 30000, 32, 0, 40, 1) + "abcd"},
        {"odd bit count", header(2, 2, 7, 0, 40, 1) + "abcd"},
        {"table past the end", header(2, 2, 8, 0xFFFFFFF0, 40, 1) + "abcd"},
        {"fewer bytes than 14", "BM12"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TBitmap bitmap;
        // Gives the bitmap a size of its own, so that the check after the throw can tell that a
        // failed load left it untouched.
        bitmap.SetSize(2, 3);
        EXPECT_THROW(LoadBytes(bitmap, row.bytes), EAbort);
        EXPECT_EQ(bitmap.GetWidth(), 2);  // the old picture stays
    }
}

TEST(Bitmaps, RunLengthAndBitFieldPictures) {
    BmpBuilder rle;
    rle.FileHeader(0);
    // Compression 1 is 8-bit run-length coding: a count byte followed by the palette index to
    // repeat.
    rle.InfoHeader(4, 1, 8, 2, 1);
    rle.U32(0x000000FF);  // entry 0: blue
    rle.U32(0x0000FF00);  // entry 1: green
    rle.bytes += std::string("\x03\x01\x01\x00\x00\x01", 6);  // three of entry 1, one of 0, end
    TBitmap bitmap;
    LoadBytes(bitmap, rle.bytes);
    // The run of three covers x 0 to 2 in green, and x 3 takes entry 0, the blue one.
    EXPECT_EQ(bitmap.GetCanvas()->GetPixel(2, 0), 0x00FF00u);
    EXPECT_EQ(bitmap.GetCanvas()->GetPixel(3, 0), 0xFF0000u);

    BmpBuilder damaged;
    damaged.FileHeader(0);
    damaged.InfoHeader(4, 1, 8, 2, 1);
    damaged.U32(0);
    damaged.U32(0);
    damaged.bytes += std::string("\xFF\x01\x00\x01", 4);  // a run far past the row
    EXPECT_THROW(LoadBytes(bitmap, damaged.bytes), EAbort);

    BmpBuilder fields;
    // The pixels start at 66 because three 4-byte colour masks follow the 54 header bytes;
    // compression 3 announces them. Both 16-bit pixels share the last value, low half first:
    // 0xF800 is all red, 0x07E0 all green.
    fields.FileHeader(66);
    fields.InfoHeader(2, 1, 16, 0, 3);
    fields.U32(0xF800);
    fields.U32(0x07E0);
    fields.U32(0x001F);
    fields.U32(0x07E0F800);  // red, green
    LoadBytes(bitmap, fields.bytes);
    EXPECT_EQ(bitmap.PixelFormat(), pf16bit);
    std::string saved = SaveBytes(bitmap);
    EXPECT_EQ(U32At(saved, 10), 66u);
    // Masks and pixels must come back unchanged, so the saved file is again a bit-field picture.
    EXPECT_EQ(saved.substr(54), fields.bytes.substr(54));
}

// Damaged copies of good pictures: each loads or is refused with the silent abort, never more.
TEST(Bitmaps, MutatedPicturesLoadOrAreRefused) {
    BmpBuilder eight;
    eight.FileHeader(0);
    eight.InfoHeader(5, 3, 8, 4);
    for (int i = 0; i < 4; ++i)
        eight.U32(0x00102030u * static_cast<unsigned>(i));
    // Five one-byte pixels are padded to 8 for each row, and three rows need these 24 bytes.
    eight.bytes += std::string(24, '\x02');
    BmpBuilder rle;
    rle.FileHeader(0);
    rle.InfoHeader(6, 2, 8, 2, 1);
    rle.U32(0);
    rle.U32(0xFFFFFF);
    rle.bytes += std::string("\x06\x01\x00\x00\x02\x00\x03\x01\x00\x01", 10);
    // A fixed seed repeats the same damage on every run, so a failing round can be found again.
    std::uint32_t seed = 12345;
    // Drops the low eight bits, which repeat after short cycles in a generator of this kind.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (const std::string& good : {eight.bytes, rle.bytes}) {
        for (int round = 0; round < 400; ++round) {
            std::string bytes = good;
            // Overwrites one to four bytes, always behind the 14-byte file header; a broken type
            // mark would get the file refused before the rest was read.
            for (int k = 0, n = 1 + static_cast<int>(next() % 4); k < n; ++k)
                bytes[14 + next() % (bytes.size() - 14)] = static_cast<char>(next());
            // Every seventh round also cuts the file short, but keeps at least those first 14
            // bytes.
            if (round % 7 == 0)
                bytes.resize(14 + next() % (bytes.size() - 14));
            TBitmap bitmap;
            try {
                LoadBytes(bitmap, bytes);
                // Whatever loads must also survive saving, where bad values that got through would
                // be used once more. Any exception other than EAbort fails the test.
                SaveBytes(bitmap);
            } catch (const EAbort&) {
            }
        }
    }
}

TEST(Bitmaps, ShortPixelDataReadsWhatIsThere) {
    BmpBuilder b;
    b.FileHeader(54);
    b.InfoHeader(4, 4, 32, 0);
    b.U32(0x00123456);  // one pixel of sixteen
    TBitmap bitmap;
    LoadBytes(bitmap, b.bytes);
    // Rows are stored bottom-up, so the only pixel present belongs to the lowest row, y 3. Its
    // bytes are blue 0x56, green 0x34 and red 0x12, which as a COLORREF reads 0x563412.
    EXPECT_EQ(bitmap.GetCanvas()->GetPixel(0, 3), 0x563412u);
}

TEST(Bitmaps, SetSizeKeepsPixelsAndFillsWithTheBrush) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    bitmap.GetCanvas()->SetPixel(1, 1, clRed);
    // The brush has to be set before the bitmap grows, since SetSize paints the added area with
    // it. Pixels (0,0) and (1,1) belong to the old area and keep their colours.
    bitmap.GetCanvas()->Brush()->SetColor(0x00FF00);
    bitmap.SetSize(4, 3);
    EXPECT_EQ(bitmap.GetCanvas()->GetPixel(1, 1), static_cast<COLORREF>(clRed));
    EXPECT_EQ(bitmap.GetCanvas()->GetPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(bitmap.GetCanvas()->GetPixel(3, 2), 0x00FF00u);
}

TEST(Bitmaps, AssignedCopiesSplitOnFirstDrawing) {
    TBitmap a, b;
    a.SetSize(3, 3);
    b.Assign(&a);
    // Assign copies no pixels: both bitmaps point to one image until one of them is drawn on.
    EXPECT_EQ(a.Image(), b.Image());
    RECT all{0, 0, 3, 3};
    b.GetCanvas()->Brush()->SetColor(clRed);
    b.GetCanvas()->FillRect(all);
    EXPECT_NE(a.Image(), b.Image());
    EXPECT_EQ(a.GetCanvas()->GetPixel(1, 1), 0xFFFFFFu);
    EXPECT_EQ(b.GetCanvas()->GetPixel(1, 1), static_cast<COLORREF>(clRed));
}

TEST(Bitmaps, PixelFormatsAndTransparentColour) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    bitmap.GetCanvas()->SetPixel(0, 1, 0x345678);
    // The transparent colour is that of the bottom-left pixel, here (0,1), with 0x02000000 added
    // to it.
    EXPECT_EQ(bitmap.GetTransparentColor(), 0x02345678);
    bitmap.SetPixelFormat(pf16bit);
    EXPECT_EQ(bitmap.PixelFormat(), pf16bit);
    // 0xF800 is the red mask of the 5-6-5 layout, which tells this 16-bit format from the 15-bit
    // one.
    EXPECT_EQ(bitmap.Image()->DIB.dsBitfields[0], 0xF800u);
    bitmap.SetPixelFormat(pf15bit);
    EXPECT_EQ(bitmap.PixelFormat(), pf15bit);
    // Fifteen-bit pixels are also stored in 16 bits, so the bit count alone cannot separate the
    // two formats.
    EXPECT_EQ(bitmap.Image()->DIB.dsBmih.biBitCount, 16);
    bitmap.SetMonochrome(true);
    EXPECT_TRUE(bitmap.IsMonochrome());
    EXPECT_EQ(bitmap.GetTransparentColor(), 0x02FFFFFF);
}

TEST(Bitmaps, OneBitCopyOnACanvasTakesItsFontAndBrushColours) {
    TBitmap bitmap;
    bitmap.SetSize(4, 2);
    bitmap.GetCanvas()->Font()->SetColor(0xFF0000);  // blue
    bitmap.GetCanvas()->Brush()->SetColor(clRed);
    // The conversion has to come after the colours are set: it takes the font colour as entry 0
    // and the brush colour as entry 1 of the new table.
    bitmap.SetPixelFormat(pf1bit);
    ASSERT_EQ(bitmap.PixelFormat(), pf1bit);
    const std::string bytes = SaveBytes(bitmap);
    EXPECT_EQ(U32At(bytes, 54), 0x0000FFu);    // entry 0: the font's blue
    EXPECT_EQ(U32At(bytes, 58), 0xFF0000u);    // entry 1: the brush's red

    TBitmap plain;  // no canvas and no palette: black and white, and white stays white
    plain.SetSize(4, 2);
    plain.SetPixelFormat(pf1bit);
    EXPECT_EQ(plain.GetCanvas()->GetPixel(1, 1), 0xFFFFFFu);
    const std::string plainBytes = SaveBytes(plain);
    EXPECT_EQ(U32At(plainBytes, 54), 0u);
    EXPECT_EQ(U32At(plainBytes, 58), 0xFFFFFFu);
}

TEST(Bitmaps, MaskMarksOneColourWhite) {
    TBitmap bitmap;
    bitmap.SetSize(2, 1);
    bitmap.GetCanvas()->SetPixel(1, 0, clRed);
    // Reduces the picture to one bit: pixels of the given colour turn white, the others black.
    bitmap.Mask(clRed);
    EXPECT_TRUE(bitmap.IsMonochrome());
    EXPECT_EQ(bitmap.GetCanvas()->GetPixel(0, 0), 0u);
    EXPECT_EQ(bitmap.GetCanvas()->GetPixel(1, 0), 0xFFFFFFu);
}

TEST(Bitmaps, CanvasContextsLastOneMessage) {
    TBitmap a, b;
    a.SetSize(1, 1);
    b.Assign(&a);
    a.GetCanvas()->SetPixel(0, 0, clRed);
    EXPECT_NE(a.GetCanvas()->CurrentHandle(), nullptr);
    // Releases the device contexts but not the pictures. CurrentHandle then reports null without
    // making a new one, while the GetPixel after it still finds the red pixel.
    FreeAllBitmapContexts();
    EXPECT_EQ(a.GetCanvas()->CurrentHandle(), nullptr);
    EXPECT_EQ(a.GetCanvas()->GetPixel(0, 0), static_cast<COLORREF>(clRed));
}

TEST(Bitmaps, TransparentDrawLeavesTheKeyColourOut) {
    TBitmap sprite, target;
    sprite.SetSize(2, 1);
    sprite.GetCanvas()->SetPixel(0, 0, 0x00FF00);  // bottom-left: the key colour
    sprite.GetCanvas()->SetPixel(1, 0, clRed);
    sprite.SetTransparent(true);
    target.SetSize(2, 1);
    target.GetCanvas()->Brush()->SetColor(0x0000AA);
    // A background that differs from both sprite pixels, so a skipped pixel and a drawn one can be
    // told apart.
    target.GetCanvas()->FillRect(RECT{0, 0, 2, 1});
    target.GetCanvas()->Draw(0, 0, &sprite);
    EXPECT_EQ(target.GetCanvas()->GetPixel(0, 0), 0x0000AAu);
    EXPECT_EQ(target.GetCanvas()->GetPixel(1, 0), static_cast<COLORREF>(clRed));
}

TEST(Bitmaps, ResizedBitmapsShareOrResample) {
    TBitmap source;
    source.SetPixelFormat(pf24bit);
    source.SetSize(4, 4);
    source.GetCanvas()->Brush()->SetColor(0x406080);
    source.GetCanvas()->FillRect(RECT{0, 0, 4, 4});
    std::unique_ptr<TBitmap> same(TBitmap::CreateResized(&source, 4, 4, false));
    // With the size unchanged the result shares the source's image instead of copying it.
    EXPECT_EQ(same->Image(), source.Image());
    std::unique_ptr<TBitmap> larger(TBitmap::CreateResized(&source, 9, 7, true));
    EXPECT_EQ(larger->GetWidth(), 9);
    EXPECT_EQ(larger->PixelFormat(), pf24bit);
    // Blending equal colours must give the same colour, so even the far corner, where a filter
    // reaches past the edge, has to match exactly.
    EXPECT_EQ(larger->GetCanvas()->GetPixel(8, 6), 0x406080u);
}

TEST(Bitmaps, ResamplingConvertsOtherFormatsFirst) {
    TBitmap mono, target;
    mono.SetSize(8, 1);
    mono.SetMonochrome(true);
    target.SetSize(3, 3);
    // Neither bitmap is 24-bit beforehand. The target is left in that format, and the white source
    // must still be white in it.
    TBitmap::ResampleInto(&mono, &target, false);
    EXPECT_EQ(target.PixelFormat(), pf24bit);
    EXPECT_EQ(target.GetCanvas()->GetPixel(2, 2), 0xFFFFFFu);
}

TEST(Bitmaps, HelperArithmetic) {
    // Rows are rounded up to whole 32-bit units: 3 × 24 = 72 bits become 96, or 12 bytes, and 33
    // bits become 64, or 8 bytes.
    EXPECT_EQ(BytesPerScanline(3, 24, 32), 12);
    EXPECT_EQ(BytesPerScanline(33, 1, 32), 8);
    EXPECT_EQ(BytesPerScanline(30000, 32, 32), 120000);
    TBitmap eight;
    eight.SetPixelFormat(pf8bit);
    eight.SetSize(5, 2);
    DWORD header = 0, image = 0;
    GetDIBSizes(eight.GetHandle(), header, image);
    // The header size includes the full table of 256 four-byte entries. The image takes two rows
    // of 5 bytes, each padded to 8.
    EXPECT_EQ(header, 40u + 1024u);
    EXPECT_EQ(image, 16u);
}

}  // namespace
