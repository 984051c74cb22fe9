/*
 * Checks two ways of bringing a 24-bit bitmap down to a palette. ReduceBitmapToPalette works in
 * place and picks the smallest format that holds all the colours exactly, or leaves the bitmap at
 * 24 bits. QuantizeBitmap leaves its result in a new bitmap, which the tests own, and may
 * approximate or dither. Fill24 paints the sources from a function of x and y, and where colours
 * must survive, the same function gives the expected pixels. PaletteOf and ColorOf turn palette
 * entries into values that compare directly with PixelAt.
 */
#include "framework/graphics/Quantize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "../ImageFixtures.h"

using namespace image_fixtures;

namespace {

std::vector<PALETTEENTRY> PaletteOf(TBitmap& bitmap) {
    std::vector<PALETTEENTRY> entries(256);
    // The vector is shrunk to the number of entries copied, so its size tells how many the palette
    // has.
    entries.resize(GetPaletteEntries(bitmap.GetPalette(), 0, 256, entries.data()));
    return entries;
}

std::uint32_t ColorOf(const PALETTEENTRY& e) { return e.peRed | (e.peGreen << 8) | (std::uint32_t{e.peBlue} << 16); }

// Ten colour values, each channel a multiple of 20.
std::uint32_t TenColours(int x, int y) {
    // For i = 3 the colour is red 60, green 140 and blue 21 % 10 × 20 = 20, or 0x148C3C.
    int i = (x + y) % 10;
    return static_cast<std::uint32_t>(i * 20) | static_cast<std::uint32_t>(200 - i * 20) << 8 |
           static_cast<std::uint32_t>(i * 7 % 10 * 20) << 16;
}

TEST(Quantize, ReduceKeepsExactColoursSorted) {
    struct Row {
        const char* name;
        std::function<std::uint32_t(int, int)> colour;
        TPixelFormat format;
    };
    // On 20 × 15 pixels x + 20 × y numbers the pixels 0 to 299 without repeats. Modulo 200 leaves
    // 200 colours, which fit 8 bits; tripling keeps all 300 apart, too many for a 256-entry table,
    // so that bitmap stays as it is.
    const Row rows[] = {
        {"two colours", [](int x, int) { return x % 2 ? 0x0000FFu : 0xFF0000u; }, pf1bit},
        {"ten colours", TenColours, pf4bit},
        {"two hundred colours", [](int x, int y) { return static_cast<std::uint32_t>((x + 20 * y) % 200); }, pf8bit},
        {"three hundred colours", [](int x, int y) { return static_cast<std::uint32_t>((x + 20 * y) * 3); }, pf24bit},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TBitmap bitmap;
        Fill24(bitmap, 20, 15, row.colour);
        ReduceBitmapToPalette(&bitmap);
        ASSERT_EQ(bitmap.PixelFormat(), row.format);
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(PixelAt(bitmap, x, y), row.colour(x, y)) << x << "," << y;
        if (row.format == pf24bit)
            continue;
        // Ascending 24-bit pixel values (blue in the low byte).
        auto palette = PaletteOf(bitmap);
        std::vector<std::uint32_t> values;
        std::set<std::uint32_t> distinct;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 20; ++x)
                distinct.insert(row.colour(x, y));
        // The table can be larger than the number of colours in use, so just the first entries are
        // checked. Swapping red and blue turns a colour value into the pixel value by which the
        // table is ordered.
        for (std::size_t i = 0; i < distinct.size(); ++i)
            values.push_back(SwapRedBlue(ColorOf(palette[i])));
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    }
    TBitmap two;
    // Blue 1 comes first, then red 1. Ordered by colour value red (0x000001) would lead; ordered
    // by pixel value, with blue in the low byte, blue does.
    Fill24(two, 2, 1, [](int x, int) { return x ? 0x000001u : 0x010000u; });
    ReduceBitmapToPalette(&two);
    EXPECT_EQ(ColorOf(PaletteOf(two)[0]), 0x010000u);  // pixel value 0x000001 is the smaller
}

TEST(Quantize, TransparentColourBecomesWhite) {
    TBitmap bitmap;
    Fill24(bitmap, 3, 1, [](int x, int) { return x == 1 ? 0xFF00FFu : 0x00FF00u; });
    bitmap.TransparentColor = 0xFF00FF;
    bitmap.SetTransparent(true);
    ReduceBitmapToPalette(&bitmap);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), 0x00FF00u);
}

TEST(Quantize, FewColoursComeOutExactly) {
    TBitmap source;
    Fill24(source, 30, 20, TenColours);
    std::vector<int> rowsDone;
    std::unique_ptr<TBitmap> result(QuantizeBitmap(&source, 7, [&rowsDone](int rows) { rowsDone.push_back(rows); }));
    // The progress hears every row as it is done, up to the bitmap's height.
    ASSERT_EQ(rowsDone.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(rowsDone[static_cast<std::size_t>(i)], i + 1);
    ASSERT_EQ(result->PixelFormat(), pf8bit);
    auto palette = PaletteOf(*result);
    ASSERT_EQ(palette.size(), 256u);
    // Compared as sets, since the order of the ten entries is left open. A duplicate among them
    // would still show, as the set would then be too small.
    std::set<std::uint32_t> first;
    for (int i = 0; i < 10; ++i)
        first.insert(ColorOf(palette[static_cast<std::size_t>(i)]));
    std::set<std::uint32_t> wanted;
    for (int i = 0; i < 10; ++i)
        wanted.insert(TenColours(i, 0));
    EXPECT_EQ(first, wanted);
    for (std::size_t i = 10; i < 256; ++i)
        EXPECT_EQ(ColorOf(palette[i]), 0u) << i;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(PixelAt(*result, x, y), TenColours(x, y)) << x << "," << y;
}

TEST(Quantize, DithersFromSixtyFourColours) {
    // A smooth ramp: without dithering every pixel takes its nearest entry; with it some do not.
    TBitmap source;
    // The 64 × 16 pixels all differ, so 1024 colours have to share at most 256 entries and no
    // palette can be exact.
    Fill24(source, 64, 16, [](int x, int y) { return static_cast<std::uint32_t>(x * 4 * 0x010101 + y); });
    // Looks every source pixel up in the result's own palette and gives false at the first one
    // drawn in another colour. Colours are compared, not indexes, so equal entries do no harm.
    auto nearestEverywhere = [&source](TBitmap& result) {
        auto palette = PaletteOf(result);
        TColorLookup lookup(palette);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) {
                std::uint32_t c = PixelAt(source, x, y);
                PALETTEENTRY e{};
                lookup.Lookup(c & 0xFF, (c >> 8) & 0xFF, c >> 16, &e);
                if (ColorOf(e) != PixelAt(result, x, y))
                    return false;
            }
        return true;
    };
    std::unique_ptr<TBitmap> plain(QuantizeBitmap(&source, 3));
    std::unique_ptr<TBitmap> dithered(QuantizeBitmap(&source, 5));
    EXPECT_TRUE(nearestEverywhere(*plain));
    EXPECT_FALSE(nearestEverywhere(*dithered));
}

TEST(Quantize, BlackAndWhiteByNearestSum) {
    TBitmap source;
    // The three channels are added and compared with black at 0 and white at 765. 0x7F7F7F sums to
    // 381, which is 381 from black and 384 from white, so it turns black; 0x808080 sums to 384 and
    // turns white. Pure red, 255, is black and 0xFFFF00, 510, is white.
    const std::uint32_t colours[] = {0x7F7F7F, 0x808080, 0x0000FF, 0xFFFF00, 0x102030};
    Fill24(source, 5, 1, [&](int x, int) { return colours[x]; });
    std::unique_ptr<TBitmap> result(QuantizeBitmap(&source, 0));
    const std::uint32_t expected[] = {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(PixelAt(*result, x, 0), expected[x]) << x;
}

TEST(Quantize, OctreeStaysWithinItsLimit) {
    TBitmap source;
    // Red follows x and green follows y, so all 4096 pixels differ and the tree has to merge
    // leaves to stay at 16.
    Fill24(source, 64, 64, [](int x, int y) { return static_cast<std::uint32_t>(x * 4 | y * 4 << 8 | (x ^ y) * 4 << 16); });
    TColorQuantizer quantizer(16);
    quantizer.AddBitmap(&source);
    EXPECT_LE(quantizer.LeafCount(), 16);
    std::vector<RGBQUAD> table;
    quantizer.GetColorTable(table);
    // The table has one entry for each leaf that is left.
    EXPECT_EQ(static_cast<int>(table.size()), quantizer.LeafCount());
}

}  // namespace
