/*
 * Checks the preview pictures for wrapping styles and page positions in two stages. The large
 * drawings are probed pixel by pixel for one of four test colours, then the small previews are
 * built and checked for size, border and reuse. Both tests install their own colour source, which
 * is global state, and set it back to null at the end.
 */
#include "framework/forms/LayoutPreviews.h"

#include <gtest/gtest.h>

#include <cstring>

#include "../ImageFixtures.h"
#include "../ScreenPpiScope.h"
#include "framework/graphics/Png.h"

using namespace image_fixtures;

namespace {

// The four values differ from one another, so the colour of a single pixel tells which part of the
// drawing covered it.
constexpr std::uint32_t kPage = 0xF0F0F0, kPicture = 0x0000C0, kLines = 0x00A000, kBorder = 0xC00000;

TLayoutPreviewColors TestColors() { return TLayoutPreviewColors{kPage, kPicture, kLines, kBorder}; }

// A solid 40 × 30 silhouette: every pixel belongs to the shape.
struct Silhouette {
    Silhouette() {
        bitmap.SetPixelFormat(pf1bit);
        bitmap.SetSize(40, 30);
        RGBQUAD table[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        bitmap.SetPalette(PaletteFromColorTable(table, 2));
        // Forty one-bit pixels fill exactly five bytes, so 0xFF in each of them sets the whole row
        // to palette entry 1, which is black.
        for (int y = 0; y < 30; ++y)
            std::memset(bitmap.GetScanLine(y), 0xFF, 5);
    }
    TBitmap bitmap;
};

TEST(LayoutPreviews, PicturesAndTextLinesLandWhereTheStylesPutThem) {
    SetLayoutPreviewColorSource(TestColors);
    Silhouette cat;  // wrapping: centred at x 180..219, y 185..214 (style 0 at x 25)
    struct Probe { bool wrap; int index, x, y; std::uint32_t expected; };
    const Probe probes[] = {
        {true, 0, 230, 290, kLines},   {true, 0, 100, 290, kPage},    {true, 0, 30, 190, kPicture},
        {true, 1, 50, 140, kLines},    {true, 1, 200, 140, kPage},    {true, 2, 85, 140, kPage},
        {true, 2, 312, 105, kLines},   {true, 3, 200, 105, kLines},   {true, 4, 50, 140, kPage},
        {true, 5, 200, 212, kLines},   {true, 6, 200, 212, kPicture}, {true, 6, 50, 140, kLines},
        // positions: the picture's cell, with the text cleared a quarter of its size around it
        {false, 0, 80, 75, kPicture},  {false, 0, 130, 80, kLines},   {false, 8, 519, 724, kPicture},
        {false, 4, 280, 385, kPicture}, {false, 4, 300, 418, kPage},  {false, 4, 100, 418, kLines},
    };
    for (const Probe& p : probes) {
        TBitmap large;
        if (p.wrap)
            DrawWrapStyle(p.index, &cat.bitmap, &large);
        else
            DrawPosition(p.index, &cat.bitmap, &large);
        ASSERT_EQ(large.GetWidth(), p.wrap ? 400 : 600);
        EXPECT_EQ(PixelAt(large, p.x, p.y), p.expected)
            << (p.wrap ? "style " : "position ") << p.index << " at " << p.x << "," << p.y;
    }
    SetLayoutPreviewColorSource(nullptr);
}

TEST(LayoutPreviews, BuiltOnceAtPreviewSize) {
    // Static, because kTable below holds a bare pointer into these bytes; both then stay valid
    // after the test has returned.
    static const std::string cat = [] {
        TPNGImage picture;
        picture.SetPixelFormat(pf1bit);
        picture.SetSize(40, 30);
        TMemoryStream stream;
        picture.SaveToStream(stream);
        return stream.Bytes();
    }();
    static const ResourceEntry kTable[] = {{"PNG", "CAT", cat.data(), cat.size()}};
    RegisterResourceTable(kTable, 1);
    SetLayoutPreviewColorSource(TestColors);
    // The sizes expected below are pixels at 96 PPI, so the test must not depend on the real
    // screen.
    ScreenPpiScope ppi(96);
    // Building keeps previews that already exist, so any left from earlier, perhaps in other
    // colours, have to go first.
    FreeLayoutPreviews();
    BuildLayoutPreviews();
    TBitmap* wrap = WrapStylePreview(3);
    TBitmap* position = PositionPreview(7);
    ASSERT_NE(wrap, nullptr);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(wrap->GetWidth(), 36);
    EXPECT_EQ(position->GetWidth(), 40);
    EXPECT_EQ(position->GetHeight(), 56);
    EXPECT_EQ(PixelAt(*position, 0, 20), kBorder);
    EXPECT_EQ(PixelAt(*position, 39, 55), kBorder);
    // A second build must hand out the same objects: pointers obtained earlier stay usable until
    // FreeLayoutPreviews.
    BuildLayoutPreviews();
    EXPECT_EQ(WrapStylePreview(3), wrap);
    EXPECT_EQ(PositionPreview(7), position);
    FreeLayoutPreviews();
    EXPECT_EQ(WrapStylePreview(3), nullptr);
    SetLayoutPreviewColorSource(nullptr);
}

}  // namespace
