// Cursor and icon pixels as a desktop takes them: masks, colour with and without alpha.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/backend/CursorImage.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/testing/GuiHarness.h"

namespace {

using platform::backend::CursorImage;
using platform::backend::CursorPixels;

HCURSOR MakeCursor(HBITMAP mask, HBITMAP color, DWORD hotX, DWORD hotY) {
    ICONINFO info;
    info.fIcon = FALSE;
    info.xHotspot = hotX;
    info.yHotspot = hotY;
    info.hbmMask = mask;
    info.hbmColor = color;
    HCURSOR cursor = CreateIconIndirect(&info);
    DeleteObject(mask);
    if (color)
        DeleteObject(color);
    return cursor;
}

class CursorImageTest : public ::testing::Test {
protected:
    testing_support::GuiHarness gui;
};

TEST_F(CursorImageTest, MonochromeMasksBecomeOpaqueTransparentAndBlackForInverted) {
    // 16×16: AND rows above XOR rows, one bit a pixel, most significant first.
    std::vector<std::uint8_t> bits(2 * 32, 0);
    for (int y = 0; y < 16; ++y)
        bits[y * 2] = bits[y * 2 + 1] = 0xFF;  // AND: transparent everywhere...
    bits[0] = 0x3F;                            // ...but (0,0) and (1,0)
    bits[16 * 2] = 0x80;                       // XOR at (0,0): white
    bits[17 * 2] = 0x20;                       // XOR at (2,1) with AND set: inverts
    HCURSOR cursor = MakeCursor(CreateBitmap(16, 32, 1, 1, bits.data()), nullptr, 3, 40);
    ASSERT_TRUE(cursor);
    CursorPixels image;
    ASSERT_TRUE(CursorImage(cursor, &image));
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 16);
    EXPECT_EQ(image.hotSpot.x, 3);
    EXPECT_EQ(image.hotSpot.y, 15) << "a hot spot outside the image is kept inside it";
    struct Row {
        int x, y;
        std::uint32_t argb;
    };
    for (Row row : {Row{0, 0, 0xFFFFFFFFu}, Row{1, 0, 0xFF000000u}, Row{2, 1, 0xFF000000u}, Row{5, 5, 0u}})
        EXPECT_EQ(image.argb[row.y * 16 + row.x], row.argb) << row.x << "," << row.y;
    DestroyCursor(cursor);
}

TEST_F(CursorImageTest, ColourWithAlphaIsPremultipliedAndWithoutAlphaUsesTheMask) {
    std::vector<std::uint8_t> noMask(2 * 16, 0);  // AND all clear: the colour shows
    const std::uint32_t alphaPixels[] = {0x80FF0000u, 0xFF0000FFu};
    HCURSOR alpha = MakeCursor(CreateBitmap(16, 16, 1, 1, noMask.data()),
                               CreateBitmap(2, 1, 1, 32, alphaPixels), 0, 0);
    CursorPixels image;
    // The mask is wider than the colour: no image rather than a read past the colour rows.
    EXPECT_FALSE(CursorImage(alpha, &image));
    DestroyCursor(alpha);

    std::vector<std::uint32_t> pixels(16 * 16, 0xFF00FF00u);
    pixels[0] = 0x80FF0000u;
    alpha = MakeCursor(CreateBitmap(16, 16, 1, 1, noMask.data()), CreateBitmap(16, 16, 1, 32, pixels.data()), 1, 2);
    ASSERT_TRUE(CursorImage(alpha, &image));
    EXPECT_EQ(image.argb[0], 0x80800000u);
    EXPECT_EQ(image.argb[1], 0xFF00FF00u);
    DestroyCursor(alpha);

    std::vector<std::uint8_t> mask(2 * 16, 0);
    mask[0] = 0x40;  // (1,0) transparent where the colour is black
    std::vector<std::uint32_t> opaque(16 * 16, 0x00FF0000u);  // red, alpha all zero
    opaque[1] = 0;
    HCURSOR plain = MakeCursor(CreateBitmap(16, 16, 1, 1, mask.data()), CreateBitmap(16, 16, 1, 32, opaque.data()), 0, 0);
    ASSERT_TRUE(CursorImage(plain, &image));
    EXPECT_EQ(image.argb[0], 0xFFFF0000u);
    EXPECT_EQ(image.argb[1], 0u);
    DestroyCursor(plain);
}

// An 8 × 8 cursor resource as the resource compiler writes it: a black diagonal line from the top
// left to the bottom right over transparent pixels, hot spot (2, 3).
std::string DiagonalCursorResource() {
    std::string data = {2, 0, 3, 0};
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 8;
    header.biHeight = 16;
    header.biPlanes = 1;
    header.biBitCount = 32;
    data.append(reinterpret_cast<const char*>(&header), sizeof header);
    data.append(8 * 8 * 4, '\0');  // every colour black
    for (int row = 0; row < 8; ++row) {  // bottom up: row 0 is the picture's last line
        const int y = 7 - row;
        const auto andBits = static_cast<char>(0xFF & ~(0x80 >> y));  // opaque only on the diagonal
        data += std::string{andBits, 0, 0, 0};
    }
    return data;
}

TEST_F(CursorImageTest, ProgramCursorsGrowWithTheScreenAsSharpPixelArt) {
    static const std::string resource = DiagonalCursorResource();
    static const ResourceEntry kTable[] = {{"#1", "DIAG96", resource.data(), resource.size()},
                                           {"#1", "DIAG144", resource.data(), resource.size()},
                                           {"#1", "DIAG192", resource.data(), resource.size()}};
    RegisterResourceTable(kTable, 3);
    struct Row {
        int dpi;
        const char16_t* name;
        int side;
        POINT hotSpot;
    };
    for (const Row& row : {Row{96, u"DIAG96", 8, {2, 3}}, Row{144, u"DIAG144", 12, {3, 5}},
                           Row{192, u"DIAG192", 16, {4, 6}}}) {
        platform::gdi::SetScreenDpi(row.dpi);
        CursorPixels image;
        const bool loaded = CursorImage(LoadCursorW(GetModuleHandleW(nullptr), row.name), &image);
        platform::gdi::SetScreenDpi(96);
        ASSERT_TRUE(loaded) << row.dpi;
        EXPECT_EQ(image.width, row.side) << row.dpi;
        EXPECT_EQ(image.height, row.side) << row.dpi;
        EXPECT_EQ(image.hotSpot.x, row.hotSpot.x) << row.dpi;
        EXPECT_EQ(image.hotSpot.y, row.hotSpot.y) << row.dpi;
        // Only the drawing's own two values, never a blend; the line stays on the diagonal and
        // no wider than the scale, with nothing of it left in the far corners.
        for (int y = 0; y < row.side; ++y) {
            int opaque = 0;
            for (int x = 0; x < row.side; ++x) {
                const std::uint32_t pixel = image.argb[y * row.side + x];
                EXPECT_TRUE(pixel == 0u || pixel == 0xFF000000u) << row.dpi << " at " << x << "," << y;
                opaque += pixel != 0;
            }
            EXPECT_GE(opaque, 1) << row.dpi << " row " << y;
            EXPECT_LE(opaque, (row.side + 7) / 8 + 1) << row.dpi << " row " << y;
        }
        EXPECT_EQ(image.argb[row.side - 1], 0u) << row.dpi;
        EXPECT_EQ(image.argb[(row.side - 1) * row.side], 0u) << row.dpi;
        EXPECT_NE(image.argb[(row.side - 1) * row.side + row.side - 1], 0u) << row.dpi;
    }
}

TEST_F(CursorImageTest, HandlesWithoutPixelsGiveNone) {
    CursorPixels image;
    EXPECT_FALSE(CursorImage(LoadCursorW(nullptr, IDC_ARROW), &image)) << "the theme draws system shapes";
    EXPECT_FALSE(CursorImage(nullptr, &image));
    EXPECT_FALSE(CursorImage(reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x7FFF1234)), &image));
}

}  // namespace
