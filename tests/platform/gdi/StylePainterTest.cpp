/*
 * Checks the classic control drawing of DrawEdge and DrawFrameControl against the system colours.
 * Controls are painted on small canvases, and single pixels, filled areas and ink counts are
 * compared with GetSysColor values. Many canvases start in RGB(1, 2, 3), a colour the expectations
 * use for untouched pixels. The last test changes a system colour for the whole process and has to
 * restore it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Gdi.h"
#include "platform/testing/Pixels.h"

using testing_support::CountPixels;
using testing_support::ExpectFilled;
using testing_support::ExpectOnly;
using testing_support::Image;
using testing_support::MemoryDc;

namespace {

COLORREF Sys(int index) {
    return GetSysColor(index);
}

TEST(StylePainterTest, EdgesUseTheClassicColoursSideBySide) {
    struct Row {
        const char* name;
        UINT edge;
        // An edge is two one-pixel rings, and in each the top and left sides share one colour and
        // the bottom and right sides another.
        COLORREF outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
    } rows[] = {
        {"raised", EDGE_RAISED, Sys(COLOR_3DLIGHT), Sys(COLOR_3DDKSHADOW), Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_BTNSHADOW)},
        {"sunken", EDGE_SUNKEN, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_3DDKSHADOW), Sys(COLOR_3DLIGHT)},
        {"etched", EDGE_ETCHED, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_BTNSHADOW)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryDc dc(10, 10, RGB(1, 2, 3));
        RECT r{0, 0, 10, 10};
        ASSERT_TRUE(DrawEdge(dc.dc(), &r, row.edge, BF_RECT | BF_ADJUST));
        // BF_ADJUST shrinks the caller's rectangle by both rings, so 0..10 becomes 2..8.
        EXPECT_EQ(r.left, 2);
        EXPECT_EQ(r.right, 8);
        Image image = dc.Snapshot();
        EXPECT_EQ(image.At(0, 5), row.outerTopLeft);
        EXPECT_EQ(image.At(5, 0), row.outerTopLeft);
        EXPECT_EQ(image.At(9, 5), row.outerBottomRight);
        EXPECT_EQ(image.At(5, 9), row.outerBottomRight);
        EXPECT_EQ(image.At(0, 9), row.outerBottomRight);  // the far corners belong to the bottom-right
        // Column 1 belongs to the inner ring on the left, column 8 to the one on the right.
        EXPECT_EQ(image.At(1, 5), row.innerTopLeft);
        EXPECT_EQ(image.At(8, 5), row.innerBottomRight);
        EXPECT_TRUE(ExpectFilled(image, {2, 2, 8, 8}, RGB(1, 2, 3)));  // no BF_MIDDLE
    }
}

TEST(StylePainterTest, OnlyTheNamedSidesAreDrawn) {
    MemoryDc dc(10, 4, RGB(1, 2, 3));
    RECT r{0, 0, 10, 4};
    DrawEdge(dc.dc(), &r, EDGE_ETCHED, BF_TOP);
    Image image = dc.Snapshot();
    // The etched top is a dark row above a light one. The check stops before the last column and
    // makes no claim about how the line ends there.
    EXPECT_TRUE(ExpectFilled(image, {0, 0, 9, 1}, Sys(COLOR_BTNSHADOW)));
    EXPECT_TRUE(ExpectFilled(image, {0, 1, 9, 2}, Sys(COLOR_BTNHIGHLIGHT)));
    // Without the other side flags the remaining rows keep the background across the full width.
    EXPECT_TRUE(ExpectFilled(image, {0, 2, 10, 4}, RGB(1, 2, 3)));
}

TEST(StylePainterTest, PushButtonStatesAndAdjustedRect) {
    MemoryDc up(20, 12), down(20, 12);
    RECT a{0, 0, 20, 12}, b{0, 0, 20, 12};
    DrawFrameControl(up.dc(), &a, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT);
    DrawFrameControl(down.dc(), &b, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED | DFCS_ADJUSTRECT);
    // DFCS_ADJUSTRECT takes two pixels off each side: left 0 becomes 2 and bottom 12 becomes 10.
    EXPECT_EQ(a.left, 2);
    EXPECT_EQ(a.bottom, 10);
    Image upImage = up.Snapshot(), downImage = down.Snapshot();
    EXPECT_TRUE(ExpectFilled(upImage, {2, 2, 18, 10}, Sys(COLOR_BTNFACE)));
    EXPECT_EQ(upImage.At(19, 11), Sys(COLOR_3DDKSHADOW));
    // The pushed button swaps its light: shadow moves to the top left and highlight to the bottom
    // right.
    EXPECT_EQ(downImage.At(0, 0), Sys(COLOR_BTNSHADOW));
    EXPECT_EQ(downImage.At(19, 11), Sys(COLOR_BTNHIGHLIGHT));
}

TEST(StylePainterTest, CheckBoxAndRadioStates) {
    struct Row {
        const char* name;
        UINT state;
        COLORREF face;
        COLORREF mark;  // 0xFFFFFFFF: no mark
    } rows[] = {
        {"check off", DFCS_BUTTONCHECK, Sys(COLOR_WINDOW), CLR_INVALID},
        {"check on", DFCS_BUTTONCHECK | DFCS_CHECKED, Sys(COLOR_WINDOW), Sys(COLOR_WINDOWTEXT)},
        {"check on, inactive", DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE, Sys(COLOR_BTNFACE), Sys(COLOR_GRAYTEXT)},
        {"radio off", DFCS_BUTTONRADIO, Sys(COLOR_WINDOW), CLR_INVALID},
        {"radio on", DFCS_BUTTONRADIO | DFCS_CHECKED, Sys(COLOR_WINDOW), Sys(COLOR_WINDOWTEXT)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryDc dc(13, 13, RGB(1, 2, 3));
        RECT r{0, 0, 13, 13};
        ASSERT_TRUE(DrawFrameControl(dc.dc(), &r, DFC_BUTTON, row.state));
        Image image = dc.Snapshot();
        // This asks for a visible area of the face colour without fixing the exact shape of the
        // box or circle.
        EXPECT_GT(CountPixels(image, row.face), 10);
        if (row.mark == CLR_INVALID) {
            // With the mark switched off, no pixel may have the colour that a mark would use.
            EXPECT_EQ(CountPixels(image, Sys(COLOR_WINDOWTEXT)), 0);
        } else {
            // (6, 6) is the centre of the 13×13 box, and both the check mark and the radio dot
            // must cover it.
            EXPECT_EQ(image.At(6, 6), row.mark);
        }
    }
}

// A spin button's halves are about 16 by 11 pixels: their arrows are still triangles of three
// rows, widest at the base (they were single dots).
TEST(StylePainterTest, SmallScrollArrowsKeepTheirShape) {
    for (const UINT kind : {DFCS_SCROLLUP, DFCS_SCROLLDOWN}) {
        MemoryDc dc(16, 11, RGB(1, 2, 3));
        RECT r{0, 0, 16, 11};
        ASSERT_TRUE(DrawFrameControl(dc.dc(), &r, DFC_SCROLL, kind));
        Image image = dc.Snapshot();
        std::vector<int> widths;  // ink per row, top to bottom, rows with ink only
        for (int y = 0; y < 11; ++y) {
            // The comparison adds 1 for a pixel in the text colour and 0 otherwise, so ink is the
            // arrow's width in this row.
            int ink = 0;
            for (int x = 0; x < 16; ++x)
                ink += image.At(x, y) == Sys(COLOR_BTNTEXT);
            // Rows without ink are dropped, so the arrow's vertical position does not matter, just
            // its shape.
            if (ink)
                widths.push_back(ink);
        }
        ASSERT_EQ(widths.size(), 3u) << kind;
        // The upward arrow starts with its one-pixel tip, the downward arrow with its five-pixel
        // base.
        if (kind == DFCS_SCROLLUP)
            EXPECT_EQ(widths, (std::vector<int>{1, 3, 5}));
        else
            EXPECT_EQ(widths, (std::vector<int>{5, 3, 1}));
    }
}

TEST(StylePainterTest, MenuGlyphsAreBlackOnWhiteMasks) {
    for (UINT glyph : {DFCS_MENUCHECK, DFCS_MENUARROW, DFCS_MENUBULLET}) {
        SCOPED_TRACE(glyph);
        MemoryDc dc(12, 12, RGB(1, 2, 3));
        RECT r{0, 0, 12, 12};
        ASSERT_TRUE(DrawFrameControl(dc.dc(), &r, DFC_MENU, glyph));
        Image image = dc.Snapshot();
        // The canvas began in neither black nor white, so this also proves that the whole
        // rectangle was painted and not the glyph alone.
        EXPECT_TRUE(ExpectOnly(image, image.Bounds(), {RGB(0, 0, 0), RGB(255, 255, 255)}));
        EXPECT_GT(CountPixels(image, RGB(0, 0, 0)), 2);
    }
}

TEST(StylePainterTest, FollowsChangedSystemColours) {
    int index = COLOR_BTNFACE;
    COLORREF pink = RGB(255, 192, 203);
    // This changes the colour for the process and not just for this DC, so it must be undone
    // before other tests run.
    SetSysColors(1, &index, &pink);
    MemoryDc dc(6, 6);
    RECT r{0, 0, 6, 6};
    DrawEdge(dc.dc(), &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    // BF_MIDDLE fills the area inside the two rings with the button face colour, and (3, 3) lies
    // in it.
    EXPECT_EQ(GetPixel(dc.dc(), 3, 3), pink);
    // The check above is an EXPECT and does not end the test, so the reset runs even when that
    // check fails.
    platform::ResetSysColors();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
}

}  // namespace
