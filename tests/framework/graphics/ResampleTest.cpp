#include "framework/graphics/Resample.h"

#include <gtest/gtest.h>

#include "../ScreenPpiScope.h"

namespace {

// A packed 24-bit image with row pointers over it.
struct RgbImage {
    RgbImage(int w, int h) : pixels(static_cast<std::size_t>(w) * h * 3) {
        rows.Width = w;
        rows.Height = h;
        for (int y = 0; y < h; ++y)
            rows.Rows.push_back(pixels.data() + static_cast<std::size_t>(y) * w * 3);
    }
    void Fill(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        for (std::size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = b;
            pixels[i + 1] = g;
            pixels[i + 2] = r;
        }
    }
    std::uint8_t* At(int x, int y) { return rows.Rows[static_cast<std::size_t>(y)] + x * 3; }
    std::vector<std::uint8_t> pixels;
    PixelRows rows;
};

TEST(Resample, ScaleToScreenDpiTruncates) {
    struct Row { int ppi, value, expected; };
    for (Row r : {Row{96, 16, 16}, Row{120, 16, 20}, Row{144, 16, 24}, Row{120, 15, 18}, Row{120, -15, -18}}) {
        ScreenPpiScope ppi(r.ppi);
        EXPECT_EQ(ScaleToScreenDpi(r.value), r.expected) << r.ppi << " " << r.value;
    }
}

TEST(Resample, MitchellFilterShape) {
    EXPECT_FLOAT_EQ(MitchellFilter(0.0f), 16.0f / 18.0f);
    EXPECT_FLOAT_EQ(MitchellFilter(1.0f), MitchellFilter(-1.0f));
    EXPECT_NEAR(MitchellFilter(1.0f), 1.0f / 18.0f, 1e-6);
    EXPECT_EQ(MitchellFilter(2.0f), 0.0f);
}

TEST(Resample, EnlargingMapsCornersOntoCorners) {
    // Left column 0, right column 180. With scale 2 the destination's first and last columns sit
    // exactly on source pixels, where the filter weighs the pixel 8/9 and each neighbour 1/18:
    // left of the row mirrors (reads the right pixel twice), right of it repeats the last pixel.
    RgbImage source(2, 2), destination(3, 3);
    for (int y = 0; y < 2; ++y)
        source.At(1, y)[2] = 180;
    ResamplePixels(source.rows, destination.rows, false);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(destination.At(0, y)[2], 20) << y;
        EXPECT_EQ(destination.At(2, y)[2], 170) << y;
        EXPECT_EQ(destination.At(1, y)[0], 0) << y;
    }
}

TEST(Resample, FlatAreasStayFlatAtAnySize) {
    struct Row { int sw, sh, dw, dh; bool sharpen; };
    for (Row r : {Row{5, 4, 13, 9, false}, Row{17, 11, 4, 3, false}, Row{6, 6, 9, 9, true}, Row{1, 1, 7, 3, false},
                  Row{9, 5, 1, 1, false}, Row{9, 5, 1, 4, true}}) {
        SCOPED_TRACE(::testing::Message() << r.sw << "x" << r.sh << " -> " << r.dw << "x" << r.dh);
        RgbImage source(r.sw, r.sh), destination(r.dw, r.dh);
        source.Fill(40, 120, 200);
        ResamplePixels(source.rows, destination.rows, r.sharpen);
        for (int y = 0; y < r.dh; ++y)
            for (int x = 0; x < r.dw; ++x) {
                EXPECT_NEAR(destination.At(x, y)[0], 40, 1);
                EXPECT_NEAR(destination.At(x, y)[2], 200, 1);
            }
    }
}

TEST(Resample, OnePixelDestinationAveragesTheLine) {
    RgbImage source(4, 1), destination(1, 1);
    for (int x = 0; x < 4; ++x)
        source.At(x, 0)[1] = static_cast<std::uint8_t>(x * 40);  // 0, 40, 80, 120
    ResamplePixels(source.rows, destination.rows, false);
    EXPECT_EQ(destination.At(0, 0)[1], 60);
}

TEST(Resample, SharpenSnapsNearWhiteAndUsesCentreAtBorders) {
    RgbImage source(2, 2), plain(2, 2), sharp(2, 2);
    source.Fill(251, 252, 253);
    ResamplePixels(source.rows, plain.rows, false);
    ResamplePixels(source.rows, sharp.rows, true);
    EXPECT_EQ(plain.At(0, 0)[0], 251);
    EXPECT_EQ(sharp.At(1, 1)[0], 255);

    // One bright pixel among dark ones; missing neighbours at the border take the centre's value.
    RgbImage flat(3, 3);
    flat.Fill(10, 10, 10);
    flat.At(1, 1)[0] = 100;
    std::vector<std::uint8_t> copy = flat.pixels;
    SharpenPixels(copy, flat.rows);
    EXPECT_EQ(flat.At(1, 1)[0], (28 * 100 - 12 * 10) / 16);
    EXPECT_EQ(flat.At(0, 0)[1], 10);  // corner of a flat channel unchanged
    EXPECT_EQ(flat.At(1, 0)[0], 0);   // (16 × 10 − 2 × 90) / 16 < 0, clamped
}

}  // namespace
