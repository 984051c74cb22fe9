#include "model/CaretBitmap.h"

#include <gtest/gtest.h>

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Graphics.h"

namespace model {
namespace {

CaretMetrics Build(const TextCursorOptions& options, CaretFontMetrics font, int flags, bool smallCaps = false) {
    CharFormat format{};
    format[CharSlot::SmallCaps] = smallCaps ? 1 : 0;
    CaretMetrics metrics;
    BuildCaretBitmapFor(options, format, font, metrics, flags);
    return metrics;
}

// Every pixel of the shared bitmap inside rect, or -1 when they differ.
long long UniformPixel(int left, int top, int right, int bottom) {
    TCanvas* canvas = CaretBitmap()->GetCanvas();
    const COLORREF first = canvas->GetPixel(left, top);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (canvas->GetPixel(x, y) != first)
                return -1;
    return first;
}

TEST(CaretBitmap, DefaultUprightCaretInvertsEverything) {
    ReadDefaultCaretThickness();
    const CaretMetrics metrics = Build({}, {19, 4, false}, CaretFlag::Draw);
    EXPECT_EQ(metrics.width, DefaultCaretThickness());
    EXPECT_EQ(metrics.height, 19);
    EXPECT_EQ(metrics.xOffset, 0);
    EXPECT_EQ(metrics.yOffset, 0);
    EXPECT_EQ(CaretBitmap()->GetWidth(), metrics.width);
    EXPECT_EQ(UniformPixel(0, 0, metrics.width, 19), 0xFFFFFF);
}

TEST(CaretBitmap, OverwriteColourIsDrawnAsItsComplement) {
    TextCursorOptions options;
    options.overwriteColor = 0x0000FF;
    options.overwriteThickness = 3;
    const CaretMetrics metrics = Build(options, {16, 3, false}, CaretFlag::Draw | CaretFlag::Overwrite);
    EXPECT_EQ(metrics.width, 3);
    EXPECT_EQ(UniformPixel(0, 0, 3, 16), 0xFFFF00);
    // Insert mode keeps its own (default) look.
    Build(options, {16, 3, false}, CaretFlag::Draw);
    EXPECT_EQ(UniformPixel(0, 0, CaretBitmap()->GetWidth(), 16), 0xFFFFFF);
}

TEST(CaretBitmap, SmallCapitalsAndItalicShapes) {
    TextCursorOptions options;
    options.insertThickness = 2;
    EXPECT_EQ(Build(options, {16, 3, false}, 0, true).height, 20);

    const CaretMetrics italic = Build(options, {18, 5, true}, CaretFlag::Draw);
    EXPECT_EQ(italic.width, 2 + 4);
    EXPECT_EQ(italic.xOffset, 3);  // ceil(5 / 4) + 1
    TCanvas* canvas = CaretBitmap()->GetCanvas();
    // The bottom step starts at the left edge, the top step four pixels to the right.
    EXPECT_EQ(canvas->GetPixel(0, 17), 0xFFFFFFu);
    EXPECT_EQ(canvas->GetPixel(2, 17), 0u);
    EXPECT_EQ(canvas->GetPixel(4, 0), 0xFFFFFFu);
    EXPECT_EQ(canvas->GetPixel(0, 0), 0u);
}

TEST(CaretBitmap, IndicatorDiscKeepsTheThicknessParity) {
    const int saved = ScreenPixelsPerInch;
    ScreenPixelsPerInch = 96;
    TextCursorOptions options;
    options.options = 1;
    options.indicatorSize = 4;
    struct Case { int thickness, disc; } cases[] = {{2, 14}, {3, 13}};
    for (const Case& c : cases) {
        options.insertThickness = c.thickness;
        const CaretMetrics metrics = Build(options, {19, 4, false}, 0);
        EXPECT_EQ(metrics.width, c.disc) << c.thickness;
        EXPECT_EQ(metrics.yOffset, c.disc - 1) << c.thickness;
        EXPECT_EQ(metrics.height, 19 + 2 * c.disc - 2) << c.thickness;
        EXPECT_EQ(metrics.xOffset, (c.disc - c.thickness) / 2) << c.thickness;
    }
    ScreenPixelsPerInch = saved;
}

TEST(CaretBitmap, IndicatorCacheAndMetricsOnlyCalls) {
    TextCursorOptions options;
    options.options = 1;
    options.insertThickness = 2;
    Build(options, {19, 4, false}, CaretFlag::Draw);
    const int builds = CaretIndicatorBuilds();
    const int width = CaretBitmap()->GetWidth();
    Build(options, {19, 4, false}, CaretFlag::Draw);
    EXPECT_EQ(CaretIndicatorBuilds(), builds);  // same key: cached disc
    options.indicatorColor = 0x00FF00;
    Build(options, {30, 4, false}, 0);
    EXPECT_EQ(CaretIndicatorBuilds(), builds);  // no drawing, no rebuild
    EXPECT_EQ(CaretBitmap()->GetWidth(), width);
    Build(options, {19, 4, false}, CaretFlag::Draw);
    EXPECT_EQ(CaretIndicatorBuilds(), builds + 1);
}

TEST(CaretBitmap, GoToLastEditShowsTheIndicator) {
    SetGoToLastEditQuery([] { return true; });
    TextCursorOptions options;
    options.insertThickness = 1;
    const CaretMetrics metrics = Build(options, {19, 4, false}, 0);
    SetGoToLastEditQuery(nullptr);
    EXPECT_GT(metrics.yOffset, 0);
    EXPECT_EQ(metrics.width % 2, 1);
}

}  // namespace
}  // namespace model
