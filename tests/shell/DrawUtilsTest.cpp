#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Bitmaps.h"
#include "framework/base/Utils.h"
#include "platform/SysColors.h"
#include "platform/testing/Pixels.h"
#include "shell/DrawUtils.h"

namespace {

using testing_support::CountPixels;
using testing_support::ExpectFilled;
using testing_support::Image;
using testing_support::MemoryDc;
namespace colours = testing_support::colours;

// A white bitmap whose canvas draws with a black brush.
struct SampleBitmap {
    SampleBitmap(int width, int height) {
        bitmap.SetSize(width, height);
        canvas = bitmap.GetCanvas();
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect({0, 0, width, height});
        canvas->Brush()->SetColor(clBlack);
    }
    Image Snapshot() { return Image::Of(bitmap.GetHandle()); }

    TBitmap bitmap;
    TCanvas* canvas = nullptr;
};

// Columns of a row that hold the colour, as a string of '#' and '.'.
std::string RowPattern(const Image& image, int y, COLORREF colour) {
    std::string pattern;
    for (int x = 0; x < image.Width(); ++x) pattern += image.At(x, y) == colour ? '#' : '.';
    return pattern;
}

TEST(DrawUtils, UnderlineStyleFourShowsTwoPixelsOnTwoOff) {
    SampleBitmap sample(16, 9);
    DrawUnderlineSample(sample.canvas, {0, 0, 16, 9}, 4, false);
    const Image image = sample.Snapshot();
    EXPECT_EQ(RowPattern(image, 4, colours::K), "##..##..##..##..");
    EXPECT_EQ(CountPixels(image, colours::K), 8);  // nothing but that row
}

TEST(DrawUtils, UnderlineSamplesRepeatFromTheLeftEdgeAndStopAtTheRightEdge) {
    // The rectangle starts at x 2 and ends at x 30 of a 34-pixel row; the rows of a 9-pixel-high
    // rectangle are: 1 high at 4, 2 high at 3-4, double lines at 3 and 5.
    const std::string none(34, '.');
    struct Row {
        int code;
        std::vector<int> rows;
        std::string pattern;
    } rows[] = {
        {1, {4}, "..############################...."},
        {3, {3, 5}, "..############################...."},
        {6, {3, 4}, "..############################...."},
        {4, {4}, "..##..##..##..##..##..##..##......"},
        {20, {3, 4}, "..##..##..##..##..##..##..##......"},
        {7, {4}, "..########....########....####...."},
        {9, {4}, "..########..##..########..##......"},
        {10, {4}, "..########..##..##..########......"},
        {39, {4}, "..############........########...."},
        {55, {3, 4}, "..############........########...."},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.code);
        row.pattern.resize(34, '.');
        SampleBitmap sample(34, 9);
        DrawUnderlineSample(sample.canvas, {2, 0, 30, 9}, row.code, false);
        const Image image = sample.Snapshot();
        for (int y = 0; y < 9; ++y) {
            const bool drawn = std::find(row.rows.begin(), row.rows.end(), y) != row.rows.end();
            EXPECT_EQ(RowPattern(image, y, colours::K), drawn ? row.pattern : none) << "row " << y;
        }
    }
}

TEST(DrawUtils, WavyAndTextSamplesStayInsideTheirRectangle) {
    for (int code : {11, 27, 43}) {
        SCOPED_TRACE(code);
        SampleBitmap sample(40, 15);
        DrawUnderlineSample(sample.canvas, {4, 0, 34, 15}, code, false);
        const Image image = sample.Snapshot();
        EXPECT_GT(CountPixels(image, colours::K), 20);
        EXPECT_TRUE(ExpectFilled(image, {0, 0, 4, 15}, colours::W));
        EXPECT_TRUE(ExpectFilled(image, {34, 0, 40, 15}, colours::W));
        const int band = code == 43 ? 4 : 2;  // amplitude 1 and the pen about the middle row 7
        EXPECT_TRUE(ExpectFilled(image, {0, 0, 40, 7 - band}, colours::W));
        EXPECT_TRUE(ExpectFilled(image, {0, 8 + band, 40, 15}, colours::W));
    }

    // Texts: at the left edge, or centred; a code without a sample draws nothing.
    auto inkBounds = [](int code, bool centred) {
        SampleBitmap sample(120, 24);
        DrawUnderlineSample(sample.canvas, {0, 0, 120, 24}, code, centred);
        const Image image = sample.Snapshot();
        RECT ink{120, 24, -1, -1};
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 120; ++x) {
                if (image.At(x, y) == colours::W) continue;
                ink = {std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x),
                       std::max<LONG>(ink.bottom, y)};
            }
        }
        return ink;
    };
    const RECT left = inkBounds(0, false);
    ASSERT_LT(left.left, 4);
    EXPECT_LT(left.right, 100);
    const RECT centred = inkBounds(2, true);
    EXPECT_NEAR((centred.left + centred.right) / 2, 60, 3);
    EXPECT_NEAR((centred.top + centred.bottom) / 2, 12, 3);
    EXPECT_EQ(inkBounds(5, false).right, -1);
}

TEST(DrawUtils, UnderlineComboItemsKeepAnInsetThatGrowsWithTheInterface) {
    // The box's item: filled with the brush, the sample in the font's colour, 4 pixels off each
    // side at the usual interface size and twice that with an interface font twice as high.
    struct Case {
        int fontHeight, inset;
    };
    for (const Case c : {Case{13, 4}, Case{26, 8}}) {
        SCOPED_TRACE(c.fontHeight);
        SetUiMetrics(96, c.fontHeight);
        SampleBitmap sample(40, 9);
        sample.canvas->Brush()->SetColor(clWhite);
        sample.canvas->Font()->SetColor(clBlack);
        DrawUnderlineComboItem(*sample.canvas, {0, 0, 40, 9}, 1);
        const Image image = sample.Snapshot();
        EXPECT_EQ(RowPattern(image, 4, colours::K), std::string(c.inset, '.') + std::string(40 - 2 * c.inset, '#') +
                                                        std::string(c.inset, '.'));
    }
    SetUiMetrics(96, 13);
    // The box's own edit part with no choice (-1) is only filled.
    SampleBitmap empty(40, 9);
    empty.canvas->Brush()->SetColor(clWhite);
    DrawUnderlineComboItem(*empty.canvas, {0, 0, 40, 9}, -1);
    EXPECT_EQ(CountPixels(empty.Snapshot(), colours::K), 0);
}

TEST(DrawUtils, WavyLinePiecesJoinAndTheClipIsRestored) {
    // Two halves drawn with the same phase give the same pixels as one line.
    MemoryDc whole(60, 20);
    DrawWavyLine(whole.dc(), 0, 60, colours::K, 1, 2, 8, 3, 10);
    MemoryDc halves(60, 20);
    HRGN clip = CreateRectRgn(0, 0, 60, 20);
    SelectClipRgn(halves.dc(), clip);
    DrawWavyLine(halves.dc(), 0, 27, colours::K, 1, 2, 8, 3, 10);
    RECT box{};
    GetClipBox(halves.dc(), &box);
    EXPECT_EQ(box.right, 60);
    EXPECT_EQ(box.top, 0);
    DrawWavyLine(halves.dc(), 27, 60, colours::K, 1, 2, 8, 3, 10);
    const Image a = whole.Snapshot();
    const Image b = halves.Snapshot();
    for (int y = 0; y < 20; ++y) EXPECT_EQ(RowPattern(a, y, colours::K), RowPattern(b, y, colours::K)) << y;
    // The phase puts the low points where x + 3 is a multiple of 8, the high ones half way.
    for (int x : {5, 13, 21, 45}) EXPECT_EQ(a.At(x, 12), colours::K) << x;
    for (int x : {1, 9, 17, 49}) EXPECT_EQ(a.At(x, 8), colours::K) << x;
    EXPECT_TRUE(ExpectFilled(a, {0, 0, 60, 8}, colours::W));
    EXPECT_TRUE(ExpectFilled(a, {0, 13, 60, 20}, colours::W));
    DeleteObject(clip);

    // A wide pen with flat peaks stays in its band; a degenerate period draws nothing.
    MemoryDc thick(60, 30);
    DrawWavyLine(thick.dc(), 0, 60, colours::R, 4, 4, 12, 0, 15);
    EXPECT_GT(CountPixels(thick.Snapshot(), colours::R), 60);
    EXPECT_TRUE(ExpectFilled(thick.Snapshot(), {0, 0, 60, 15 - 4 - 3}, colours::W));
    MemoryDc none(20, 20);
    DrawWavyLine(none.dc(), 0, 20, colours::K, 1, 2, 1, 0, 10);
    DrawWavyLine(none.dc(), 0, 20, colours::K, 1, 2, 0, 0, 10);
    EXPECT_EQ(CountPixels(none.Snapshot(), colours::K), 0);
    // A line far wider than the surface costs only its visible part.
    DrawWavyLine(none.dc(), -2000000000, 2000000000, colours::K, 1, 2, 6, 0, 10);
    EXPECT_GT(CountPixels(none.Snapshot(), colours::K), 20);
}

TEST(DrawUtils, DottedLinesPutADotEveryFivePixelsOfTheDotSize) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        SetUiMetrics(dpi, 13);
        const int size = GetUiMetrics().dotSize;
        MemoryDc h(30, 10);
        DrawDottedHLine(h.dc(), 3, 23, colours::K, 2);
        const Image hi = h.Snapshot();
        for (int y = 0; y < 10; ++y) {
            const bool dotted = y >= 2 && y < 2 + size;
            EXPECT_EQ(RowPattern(hi, y, colours::K), dotted ? "...#....#....#....#....#......" : std::string(30, '.'));
        }
        MemoryDc v(10, 30);
        DrawDottedVLine(v.dc(), 4, 0, colours::K, 9);
        const Image vi = v.Snapshot();
        EXPECT_EQ(CountPixels(vi, colours::K), 2 * size);  // y 0 and 5; 10 is past the end
        EXPECT_TRUE(ExpectFilled(vi, {4, 5, 4 + size, 6}, colours::K));
    }
    SetUiMetrics(96, 13);

    // A line far longer than the surface still dots in its own rhythm.
    MemoryDc far(20, 4);
    DrawDottedHLine(far.dc(), -1000000003, 2000000000, colours::K, 0);
    EXPECT_EQ(RowPattern(far.Snapshot(), 0, colours::K), "..#....#....#....#..");
}

TEST(DrawUtils, PreviewBordersTrimmedToFivePixelsBeforeAndFourAfterTheContent) {
    for (TPixelFormat format : {pf24bit, pf32bit, pf16bit}) {
        SCOPED_TRACE(static_cast<int>(format));
        TBitmap bitmap;
        bitmap.SetPixelFormat(format);
        bitmap.SetSize(40, 30);
        TCanvas* canvas = bitmap.GetCanvas();
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect({0, 0, 40, 30});
        canvas->Brush()->SetColor(clBlack);
        canvas->FillRect({12, 8, 21, 16});  // content in columns 12-20, rows 8-15
        const RECT r = TrimUniformBorder(&bitmap, colours::W);
        EXPECT_EQ(r.left, 7);
        EXPECT_EQ(r.top, 3);
        EXPECT_EQ(r.right, 25);
        EXPECT_EQ(r.bottom, 20);
        // A blank page: only the edges' own limits stop them.
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect({0, 0, 40, 30});
        const RECT blank = TrimUniformBorder(&bitmap, colours::W);
        EXPECT_EQ(blank.left, 35);
        EXPECT_EQ(blank.top, 25);
    }
}

TEST(DrawUtils, FramesEtchedLinesFillsAndRegions) {
    MemoryDc frame(14, 12);
    TCanvas canvas;
    canvas.SetHandle(frame.dc());
    Draw3DFrame(&canvas, {2, 2, 12, 10}, clRed, clBlack);
    const Image fi = frame.Snapshot();
    EXPECT_TRUE(ExpectFilled(fi, {2, 2, 11, 3}, colours::R));
    EXPECT_TRUE(ExpectFilled(fi, {2, 2, 3, 10}, colours::R));
    EXPECT_TRUE(ExpectFilled(fi, {11, 2, 12, 10}, colours::K));
    EXPECT_TRUE(ExpectFilled(fi, {3, 9, 12, 10}, colours::K));
    EXPECT_TRUE(ExpectFilled(fi, {3, 3, 11, 9}, colours::W));

    MemoryDc etched(10, 4);
    canvas.SetHandle(etched.dc());
    DrawEtchedLine(&canvas, 1, 8, 1);
    const Image ei = etched.Snapshot();
    EXPECT_TRUE(ExpectFilled(ei, {1, 1, 8, 2}, GetSysColor(COLOR_BTNSHADOW)));
    EXPECT_TRUE(ExpectFilled(ei, {1, 2, 8, 3}, GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_TRUE(ExpectFilled(ei, {8, 0, 10, 4}, colours::W));
    canvas.SetHandle(nullptr);

    MemoryDc fill(10, 10);
    FillRectColor(fill.dc(), {2, 3, 6, 8}, colours::G);
    EXPECT_EQ(CountPixels(fill.Snapshot(), colours::G), 20);

    HRGN region = CreateRectRgn(0, 0, 10, 10);
    AddRectToRegion({20, 0, 30, 10}, region);
    ExcludeRectFromRegion({4, 4, 6, 6}, region);
    EXPECT_TRUE(PtInRegion(region, 25, 5));
    EXPECT_TRUE(PtInRegion(region, 1, 1));
    EXPECT_FALSE(PtInRegion(region, 5, 5));
    EXPECT_FALSE(PtInRegion(region, 15, 5));
    DeleteObject(region);
}

}  // namespace
