/*
 * Draws red on a small 32-bit memory bitmap and reads the pixels back. The fixture's helpers look
 * just for kInk, so black counts as empty, whether untouched or painted over. The tests cover byte
 * order, clipping, empty areas and the phase of dotted lines.
 */
#include "framework/graphics/ServiceBitmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ServiceBitmapTest : public ::testing::Test {
protected:
    // AllocateBits takes no size, so width and height must be set first.
    ServiceBitmapTest() {
        bitmap.Width = 40;
        bitmap.Height = 20;
        bitmap.AllocateBits();
    }
    std::vector<int> DotsOnRow(int y) {
        std::vector<int> xs;
        for (int x = 0; x < bitmap.Width; ++x)
            if (bitmap.Pixel(x, y) == kInk)
                xs.push_back(x);
        return xs;
    }
    int CountInk() {
        int n = 0;
        for (int y = 0; y < bitmap.Height; ++y)
            n += static_cast<int>(DotsOnRow(y).size());
        return n;
    }
    static constexpr std::uint32_t kInk = 0x00FF0000;  // red in DIB order
    TServiceBitmap bitmap;
};

TEST_F(ServiceBitmapTest, ColourIsStoredInDibOrder) {
    ASSERT_NE(bitmap.Bits(), nullptr);
    bitmap.SetPixel(3, 4, clRed);
    EXPECT_EQ(bitmap.Pixel(3, 4), kInk);
    BITMAP bm;
    ASSERT_GT(GetObjectW(bitmap.DibHandle(), sizeof bm, &bm), 0);
    EXPECT_EQ(bm.bmWidth, 40);
    EXPECT_EQ(bm.bmBitsPixel, 32);
}

TEST_F(ServiceBitmapTest, FillsAndFramesClipAndSkipEmptyAreas) {
    // The arguments run left, top, colour, bottom, right.
    bitmap.FillArea(5, 5, clRed, 8, 5);  // right == left
    bitmap.FillArea(6, 5, clRed, 8, 5);  // right < left
    EXPECT_EQ(CountInk(), 0);
    bitmap.FrameArea(2, 2, clRed, 3, 3);
    EXPECT_EQ(CountInk(), 1);
    bitmap.Clip = RECT{0, 0, 10, 10};
    bitmap.FillArea(-5, -5, clRed, 100, 100);
    EXPECT_EQ(CountInk(), 100);
    // SetPixel heeds the bitmap's bounds but not Clip.
    bitmap.SetPixel(30, 15, clRed);  // outside the clip, inside the bitmap
    EXPECT_EQ(bitmap.Pixel(30, 15), kInk);
    bitmap.Clip = RECT{-50, -50, 500, 500};  // a careless clip never writes past the bitmap
    bitmap.FillArea(-100, -100, clRed, 1000, 1000);
    EXPECT_EQ(CountInk(), 40 * 20);
}

TEST_F(ServiceBitmapTest, DottedLinesFollowTheirPhase) {
    struct Row {
        const char* name;
        int phase, x1, clipLeft, pattern;
        std::vector<int> dots;
    };
    // For pattern 3 a dot falls where (x + phase) % 8 is 0 or 3: phase 1 gives 2, 7, 10, 15.
    // Positions count from column 0, not from x1 or the clip, so a line starting at 4 has its
    // first dot at 8.
    const Row rows[] = {
        {"pattern 3 phase 0", 0, 0, 0, 3, {0, 3, 8, 11, 16, 19, 24, 27, 32, 35}},
        {"pattern 3 phase 1", 1, 0, 0, 3, {2, 7, 10, 15, 18, 23, 26, 31, 34, 39}},
        {"clipped start keeps positions", 0, 0, 9, 3, {11, 16, 19, 24, 27, 32, 35}},
        {"x1 inside a period", 0, 4, 0, 3, {8, 11, 16, 19, 24, 27, 32, 35}},
        {"pattern 4", 0, 0, 0, 4, {0, 1, 3, 4, 8, 9, 11, 12, 16, 17, 19, 20, 24, 25, 27, 28, 32, 33, 35, 36}},
        {"unknown pattern as 0", 0, 30, 0, 9, {30, 32, 34, 36, 38}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row's clip still applies here, which is enough, as that row's dots all lie
        // inside it.
        bitmap.FillArea(0, 0, clBlack, bitmap.Height, bitmap.Width);
        bitmap.Clip = RECT{row.clipLeft, 0, bitmap.Width, bitmap.Height};
        bitmap.HorzPhase = row.phase;
        bitmap.DrawDottedHLine(row.x1, 1000, 7, clRed, row.pattern);
        EXPECT_EQ(DotsOnRow(7), row.dots);
    }
}

TEST_F(ServiceBitmapTest, VerticalDotsUseTheVerticalPhase) {
    bitmap.VertPhase = 1;
    // Dots fall where (y + 1) % 3 is 0.
    bitmap.DrawDottedVLine(5, 0, 12, clRed, 1);
    std::vector<int> ys;
    for (int y = 0; y < bitmap.Height; ++y)
        if (bitmap.Pixel(5, y) == kInk)
            ys.push_back(y);
    EXPECT_EQ(ys, (std::vector<int>{2, 5, 8, 11}));
}

}  // namespace
