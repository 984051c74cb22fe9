/*
 * Tests the pixel-copying calls BitBlt, MaskBlt and StretchBlt by drawing tiny pictures into
 * memory DCs and reading the pixels back. The usual path is to paint a source and a destination,
 * run a blit and compare the outcome with colours worked out by hand. Tests of refused calls also
 * look at the destination, which must stay as it was. A GDI object that a test selects into a DC
 * itself is swapped back out before it is deleted.
 */
#include <gtest/gtest.h>

#include "platform/Gdi.h"
#include "platform/testing/Pixels.h"

using testing_support::CountPixels;
using testing_support::ExpectFilled;
using testing_support::Image;
using testing_support::MemoryDc;

namespace {

using namespace testing_support::colours;

// Paints a 2×2 DC pixel by pixel, left to right, top to bottom.
void Paint2x2(HDC dc, const COLORREF (&pixels)[4]) {
    // Index i maps to column i % 2 and row i / 2, so i = 2 is the bottom-left pixel (0,1).
    // Expect2x2 uses the same mapping, which lets arrays be compared position by position.
    for (int i = 0; i < 4; ++i)
        SetPixelV(dc, i % 2, i / 2, pixels[i]);
}

void Expect2x2(HDC dc, const COLORREF (&expected)[4]) {
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetPixel(dc, i % 2, i / 2), expected[i]) << "pixel " << i;
}

TEST(BlitTest, TernaryRasterOperationsOn2x2Fixtures) {
    // Source and destination together cover the four bit combinations; the brush is red.
    const COLORREF source[4] = {K, K, W, W};
    const COLORREF dest[4] = {K, W, K, W};
    // The expected array reads as a truth table over the source and dest arrays. Index 2 pairs a
    // white source with a black destination, the one case where SRCERASE (source AND NOT
    // destination) leaves white. PATINVERT XORs the red brush with the destination: red over
    // black, and red's complement over white.
    struct Row {
        const char* name;
        DWORD rop;
        COLORREF expected[4];
    } rows[] = {
        {"SRCCOPY", SRCCOPY, {K, K, W, W}},
        {"SRCAND", SRCAND, {K, K, K, W}},
        {"SRCPAINT", SRCPAINT, {K, W, W, W}},
        {"SRCINVERT", SRCINVERT, {K, W, W, K}},
        {"SRCERASE", SRCERASE, {K, K, W, K}},
        {"NOTSRCCOPY", NOTSRCCOPY, {W, W, K, K}},
        {"NOTSRCERASE", NOTSRCERASE, {W, K, K, K}},
        {"DSTINVERT", DSTINVERT, {W, K, W, K}},
        {"PATCOPY", PATCOPY, {R, R, R, R}},
        {"PATINVERT", PATINVERT, {R, C, R, C}},
        {"MERGECOPY", MERGECOPY, {K, K, R, R}},
        {"brush where source is white", 0x00E20746, {K, W, R, R}},
        {"BLACKNESS", BLACKNESS, {K, K, K, K}},
        {"WHITENESS", WHITENESS, {W, W, W, W}},
    };
    MemoryDc src(2, 2);
    Paint2x2(src.dc(), source);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The destination is rebuilt for each row because the blit overwrites it, while the source
        // is only read and can be shared.
        MemoryDc dst(2, 2);
        Paint2x2(dst.dc(), dest);
        HBRUSH red = CreateSolidBrush(R);
        HGDIOBJ old = SelectObject(dst.dc(), red);
        ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, row.rop));
        Expect2x2(dst.dc(), row.expected);
        // The brush has to leave the DC before DeleteObject, since a selected object must not be
        // deleted.
        SelectObject(dst.dc(), old);
        DeleteObject(red);
    }
}

TEST(BlitTest, TernaryOperationsWorkOnIndexedTargets) {
    // On an 8-bit DIB the operations act on colour-table indexes, as GDI's do.
    MemoryDc src(2, 2, K, 8);
    MemoryDc dst(2, 2, K, 8);
    const COLORREF source[4] = {K, K, W, W};
    const COLORREF dest[4] = {K, W, K, W};
    Paint2x2(src.dc(), source);
    Paint2x2(dst.dc(), dest);
    // Pixels 1 and 2 AND black's index with white's, and the result must land on a black entry of
    // the table.
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, SRCAND));
    Expect2x2(dst.dc(), {K, K, K, W});
}

TEST(BlitTest, MaskBltKeepsDestinationWhereMaskIsWhite) {
    MemoryDc src(2, 2, R);
    MemoryDc dst(2, 2, B);
    // Only two pixels are set below, so the expected result relies on the other two starting as 0
    // (black) when no bits are passed.
    HBITMAP mask = CreateBitmap(2, 2, 1, 1, nullptr);
    HDC maskDc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(maskDc, mask);
    SetPixelV(maskDc, 0, 0, W);
    SetPixelV(maskDc, 1, 1, W);
    // MaskBlt takes the mask as a bitmap handle, not through a DC, so it is deselected first.
    // DeleteObject would also refuse it while a DC held it.
    SelectObject(maskDc, old);
    DeleteDC(maskDc);

    // The top byte 0xCC copies the source where the mask bit is 0, and 0xAA keeps the destination
    // where it is 1. White mask pixels at (0,0) and (1,1) therefore stay blue and the other two
    // turn red.
    ASSERT_TRUE(MaskBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, mask, 0, 0, 0xCCAA0029));
    Expect2x2(dst.dc(), {B, R, R, B});
    DeleteObject(mask);
}

TEST(BlitTest, MaskBltRefusesColourOrTooSmallMasks) {
    MemoryDc src(4, 4, R);
    MemoryDc dst(4, 4, B);
    HBITMAP small = CreateBitmap(2, 2, 1, 1, nullptr);
    // The format comes from the bitmap selected in dst. A fresh memory DC would yield a monochrome
    // bitmap here, which would be a valid mask and defeat the check.
    HBITMAP colour = CreateCompatibleBitmap(dst.dc(), 4, 4);
    EXPECT_FALSE(MaskBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, small, 0, 0, 0xCCAA0029));
    EXPECT_FALSE(MaskBlt(dst.dc(), 0, 0, 4, 4, src.dc(), 0, 0, colour, 0, 0, 0xCCAA0029));
    // A refused call must not have painted part of the area before failing.
    EXPECT_TRUE(ExpectFilled(dst.Snapshot(), {0, 0, 4, 4}, B));
    DeleteObject(small);
    DeleteObject(colour);
}

TEST(BlitTest, ColourToMonochromeSetsWhiteExactlyWhereSourceIsBackground) {
    MemoryDc src(2, 2);
    Paint2x2(src.dc(), {R, B, RGB(254, 0, 0), R});
    // The source DC's background colour decides what becomes white. RGB(254, 0, 0) is one step
    // away from it and must become black, so the match is exact rather than nearest.
    SetBkColor(src.dc(), R);
    HDC monoDc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(2, 2, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(monoDc, mono);
    ASSERT_TRUE(BitBlt(monoDc, 0, 0, 2, 2, src.dc(), 0, 0, SRCCOPY));
    Expect2x2(monoDc, {W, K, K, W});
    // Black made by inverting white matches a black background although the inversion also
    // set the unused fourth byte of each pixel.
    MemoryDc inverted(2, 2, W);
    // Only the left column is inverted. It turns black and matches the new background, while the
    // right column stays white and becomes 0, which gives {W, K, W, K}.
    BitBlt(inverted.dc(), 0, 0, 1, 2, nullptr, 0, 0, DSTINVERT);
    SetBkColor(inverted.dc(), K);
    ASSERT_TRUE(BitBlt(monoDc, 0, 0, 2, 2, inverted.dc(), 0, 0, SRCCOPY));
    Expect2x2(monoDc, {W, K, W, K});
    SelectObject(monoDc, old);
    DeleteDC(monoDc);
    DeleteObject(mono);
}

TEST(BlitTest, MonochromeToColourMapsZeroToTextAndOneToBackground) {
    HDC monoDc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(2, 2, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(monoDc, mono);
    Paint2x2(monoDc, {W, K, K, W});
    MemoryDc dst(2, 2);
    // In this direction the colours are taken from the destination DC, whereas the
    // colour-to-monochrome copy uses the source DC's background.
    SetTextColor(dst.dc(), G);
    SetBkColor(dst.dc(), B);
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 2, monoDc, 0, 0, SRCCOPY));
    Expect2x2(dst.dc(), {B, G, G, B});
    SelectObject(monoDc, old);
    DeleteDC(monoDc);
    DeleteObject(mono);
}

TEST(BlitTest, TransparentCopyByMaskBltEqualsTheFourBlitRecipe) {
    // The framework's two ways to copy a picture except its transparent colour (red here).
    MemoryDc src(2, 2);
    Paint2x2(src.dc(), {R, G, R, B});
    HDC maskDc = CreateCompatibleDC(nullptr);
    HBITMAP mask = CreateBitmap(2, 2, 1, 1, nullptr);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    // With red as the background, the copy below sets mask bits to 1 on the transparent pixels, so
    // the mask is {1, 0, 1, 0}.
    SetBkColor(src.dc(), R);
    BitBlt(maskDc, 0, 0, 2, 2, src.dc(), 0, 0, SRCCOPY);
    SetBkColor(src.dc(), W);

    MemoryDc viaMask(2, 2, C);
    SelectObject(maskDc, oldMask);
    ASSERT_TRUE(MaskBlt(viaMask.dc(), 0, 0, 2, 2, src.dc(), 0, 0, mask, 0, 0, 0xCCAA0029));
    // The blits below read the mask through maskDc, so it has to be selected again after MaskBlt
    // used it by handle.
    SelectObject(maskDc, mask);

    MemoryDc viaBlits(2, 2, C);
    MemoryDc work(2, 2);
    // The mask lands in work as {W, K, W, K}. SRCERASE then keeps the picture only where work is
    // black, giving {K, G, K, B}: transparent pixels become black, which the final XOR leaves
    // without effect.
    StretchBlt(work.dc(), 0, 0, 2, 2, maskDc, 0, 0, 2, 2, SRCCOPY);
    StretchBlt(work.dc(), 0, 0, 2, 2, src.dc(), 0, 0, 2, 2, SRCERASE);
    // These colours turn mask bit 0 into black and 1 into white, so SRCAND blackens the opaque
    // pixels and keeps the others: {C, K, C, K}. XOR with work then fills the black holes, giving
    // {C, G, C, B}.
    SetTextColor(viaBlits.dc(), K);
    SetBkColor(viaBlits.dc(), W);
    StretchBlt(viaBlits.dc(), 0, 0, 2, 2, maskDc, 0, 0, 2, 2, SRCAND);
    StretchBlt(viaBlits.dc(), 0, 0, 2, 2, work.dc(), 0, 0, 2, 2, SRCINVERT);

    Expect2x2(viaMask.dc(), {C, G, C, B});
    Expect2x2(viaBlits.dc(), {C, G, C, B});
    SelectObject(maskDc, oldMask);
    DeleteDC(maskDc);
    DeleteObject(mask);
}

TEST(BlitTest, NewMemoryDcHoldsMonochromeBitmapSoCompatibleBitmapsAreMono) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    // A new memory DC starts with a monochrome bitmap, and CreateCompatibleBitmap copies that
    // format. Code that wants a colour bitmap must therefore pass a screen DC or one holding a
    // colour bitmap.
    EXPECT_EQ(info.bmBitsPixel, 1);
    HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP colour = CreateCompatibleBitmap(screen, 4, 4);
    GetObjectW(colour, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 32);
    DeleteObject(bitmap);
    DeleteObject(colour);
    DeleteDC(dc);
    DeleteDC(screen);
}

TEST(BlitTest, BlitIsClippedToSourceAndDestination) {
    MemoryDc src(4, 4, R);
    MemoryDc dst(6, 6, W);
    IntersectClipRect(dst.dc(), 0, 0, 5, 5);
    // Half the source lies outside its bitmap, and part of the target outside the clip.
    ASSERT_TRUE(BitBlt(dst.dc(), 2, 2, 6, 6, src.dc(), 0, 0, SRCCOPY));
    Image image = dst.Snapshot();
    EXPECT_TRUE(ExpectFilled(image, {2, 2, 5, 5}, R));
    // The target (2,2)-(8,8) shrinks to (2,2)-(6,6) because the source is 4×4, then to (2,2)-(5,5)
    // by the clip. That leaves 3 × 3 = 9 pixels, and the count shows that nothing outside was
    // painted.
    EXPECT_EQ(CountPixels(image, R), 9);
}

TEST(BlitTest, OverlappingCopyWithinOneBitmapMovesPixelsIntact) {
    MemoryDc dc(1, 4);
    SetPixelV(dc.dc(), 0, 0, R);
    SetPixelV(dc.dc(), 0, 1, G);
    SetPixelV(dc.dc(), 0, 2, B);
    // Rows 0-2 move down to rows 1-3. Copying row by row from the top would read rows already
    // overwritten and smear red over all three.
    ASSERT_TRUE(BitBlt(dc.dc(), 0, 1, 1, 3, dc.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(dc.dc(), 0, 1), R);
    EXPECT_EQ(GetPixel(dc.dc(), 0, 2), G);
    EXPECT_EQ(GetPixel(dc.dc(), 0, 3), B);
}

TEST(BlitTest, StretchModes) {
    // A 4×1 source of black and white pairs shrunk to 2×1.
    MemoryDc src(4, 1, W);
    SetPixelV(src.dc(), 0, 0, K);
    SetPixelV(src.dc(), 2, 0, K);
    // Each destination pixel covers one black and white pair. Averaging gives 127.5, expected as
    // 128. BLACKONWHITE ANDs the pair to black and WHITEONBLACK ORs it to white.
    struct Row {
        const char* name;
        int mode;
        COLORREF expected;
    } rows[] = {
        {"COLORONCOLOR drops columns", COLORONCOLOR, K},
        {"HALFTONE averages", HALFTONE, RGB(128, 128, 128)},
        {"BLACKONWHITE keeps black", BLACKONWHITE, K},
        {"WHITEONBLACK keeps white", WHITEONBLACK, W},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Red is none of the expected results, so a pixel the stretch never wrote is noticed.
        MemoryDc dst(2, 1, R);
        SetStretchBltMode(dst.dc(), row.mode);
        ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 4, 1, SRCCOPY));
        EXPECT_EQ(GetPixel(dst.dc(), 0, 0), row.expected);
        EXPECT_EQ(GetPixel(dst.dc(), 1, 0), row.expected);
    }
}

TEST(BlitTest, StretchEnlargesAndMirrors) {
    MemoryDc src(2, 1);
    SetPixelV(src.dc(), 0, 0, R);
    SetPixelV(src.dc(), 1, 0, B);
    MemoryDc dst(4, 2);
    // This mode repeats source pixels without blending, so each half can be compared with one
    // exact colour.
    SetStretchBltMode(dst.dc(), COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 4, 2, src.dc(), 0, 0, 2, 1, SRCCOPY));
    Image image = dst.Snapshot();
    EXPECT_TRUE(ExpectFilled(image, {0, 0, 2, 2}, R));
    EXPECT_TRUE(ExpectFilled(image, {2, 0, 4, 2}, B));
    // A negative destination width mirrors.
    ASSERT_TRUE(StretchBlt(dst.dc(), 4, 0, -4, 2, src.dc(), 0, 0, 2, 1, SRCCOPY));
    image = dst.Snapshot();
    // The target runs leftwards from x = 4 to 0, so the first source pixel, red, now fills columns
    // 2-3.
    EXPECT_TRUE(ExpectFilled(image, {0, 0, 2, 2}, B));
    EXPECT_TRUE(ExpectFilled(image, {2, 0, 4, 2}, R));
}

TEST(BlitTest, SourceRopWithoutSourceFails) {
    MemoryDc dst(2, 2);
    EXPECT_FALSE(BitBlt(dst.dc(), 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 2, nullptr, 0, 0, DSTINVERT));
    // DSTINVERT needs no source. One inversion ends in solid black only if the refused SRCCOPY
    // left the bitmap white.
    EXPECT_TRUE(ExpectFilled(dst.Snapshot(), {0, 0, 2, 2}, K));
}

}  // namespace
