#include <gtest/gtest.h>

#include "shell/ColorUtils.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kYellow = 0x00FFFF;

TEST(ColorUtils, AdjustColorToBackground) {
    struct Row {
        COLORREF color;
        COLORREF background;
        COLORREF expected;
    } rows[] = {
        {kBlack, kWhite, kBlack},
        {kWhite, 0x336699, 0x336699},
        {kWhite, 0x102030, 0x102030},
        {kBlack, kBlack, kWhite},        // dark background: 0 + 2.5 × 255, capped
        {0xC0C0C0, kBlack, 0x9E9E9E},    // dark, channel below 32: 2.5 × 63 rounded
        {0xC0C0C0, 0x404040, 0x7F7F7F},  // dark, channel from 32: 64 + 63
        // Red cannot get as dark as asked on this background: what it lacks is carried and
        // taken off blue in a second pass.
        {RGB(0, 255, 255), RGB(200, 100, 100), RGB(0, 100, 45)},
        {RGB(0, 255, 255), RGB(100, 200, 200), RGB(255, 200, 100)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(AdjustColorToBackground(row.color, row.background), row.expected)
            << std::hex << row.color << " on " << row.background;
    }
}

TEST(ColorUtils, ReadableTextColorAndContrast) {
    EXPECT_NEAR(ContrastRatio(kBlack, kWhite), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(kWhite, kBlack), 21.0, 1e-9);
    EXPECT_NEAR(RelativeLuminance(kYellow), 0.9278, 1e-4);
    EXPECT_EQ(ReadableTextColor(kYellow, kWhite), kBlack);
    EXPECT_EQ(ReadableTextColor(0x404040, kWhite), 0x404040u);  // ratio above 3: kept
    EXPECT_EQ(ReadableTextColor(0x202020, kBlack), kWhite);
    EXPECT_EQ(ReadableTextColor(kBlack, kBlack), kWhite);
}

TEST(ColorUtils, RectanglesAndSegments) {
    RECT r{0, 0, 10, 10};
    EXPECT_TRUE(IntersectRectInPlace(r, RECT{5, 5, 20, 20}));
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.bottom, 10);

    RECT apart{0, 0, 10, 10};
    EXPECT_FALSE(IntersectRectInPlace(apart, RECT{20, 3, 30, 7}));
    EXPECT_EQ(apart.top, 0);  // vertical edges left as they were
    EXPECT_EQ(apart.bottom, 10);

    RECT stacked{0, 0, 10, 10};
    EXPECT_FALSE(IntersectRectInPlace(stacked, RECT{0, 20, 10, 30}));

    EXPECT_TRUE(PointsEqual(POINT{3, 4}, POINT{3, 4}));
    EXPECT_FALSE(PointsEqual(POINT{3, 4}, POINT{4, 3}));

    const POINT a{0, 0};
    const POINT b{10, 0};
    EXPECT_TRUE(IsPointNearSegment(POINT{5, 2}, a, b, 2));
    EXPECT_FALSE(IsPointNearSegment(POINT{5, 3}, a, b, 2));
    EXPECT_FALSE(IsPointNearSegment(POINT{13, 0}, a, b, 2));  // beyond b: measured to b
    EXPECT_TRUE(IsPointNearSegment(POINT{-1, 1}, a, b, 2));
    EXPECT_TRUE(IsPointNearSegment(POINT{3, 4}, a, a, 5));    // zero length: distance to a
    EXPECT_FALSE(IsPointNearSegment(POINT{3, 4}, a, a, 4));

    const RECT moved = WorkspaceToScreenRect(RECT{10, 10, 50, 40}, RECT{100, 30, 200, 90}, RECT{60, 0, 160, 60});
    EXPECT_EQ(moved.left, 50);
    EXPECT_EQ(moved.top, 40);
    EXPECT_EQ(moved.right, 90);
    EXPECT_EQ(moved.bottom, 70);
}

}  // namespace
