#include "model/Colors.h"

#include <gtest/gtest.h>

#include "platform/SysColors.h"

using namespace model;

TEST(ColorNames, AutoTableNamesAndRgbFallback) {
    const struct {
        COLORREF color;
        const char* name;
    } rows[] = {
        {0xFF000000u, "Auto"}, {0x0000FF, "Red"},         {0xFF0000, "Blue"},
        {0x000000, "Black"},   {0xFFFFFF, "White"},       {0x123456, "RGB(86,52,18)"},
        {0x00FFFF, "Yellow"},  {0xFFFFFE, "RGB(254,255,255)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TColorManager::GetColorName(row.color), row.name);
    }
}

TEST(ColorNames, TableIsStrictlyAscendingSoEveryNameIsFound) {
    ASSERT_EQ(kNamedColorCount, 139);
    for (int i = 1; i < kNamedColorCount; ++i) EXPECT_LT(NamedColors[i - 1].Color, NamedColors[i].Color) << i;
    for (const auto& row : NamedColors) EXPECT_EQ(TColorManager::GetColorName(row.Color), row.Name);
}

TEST(ColorScheme, UnsetColorsTakeElementDefaults) {
    TColorScheme scheme;
    EXPECT_EQ(scheme.GetColor(1), RGB(0xC8, 0xDF, 0xF7));
    EXPECT_EQ(scheme.GetColor(13), RGB(0xFF, 0, 0));
    EXPECT_EQ(scheme.GetColor(0), GetSysColor(COLOR_WINDOWTEXT));
    scheme.colors[3] = 0x112233;
    EXPECT_EQ(scheme.GetColor(14), 0x112233u);  // page margin follows the page background
    scheme.colors[14] = 0x445566;
    EXPECT_EQ(scheme.GetColor(14), 0x445566u);
}

TEST(ColorScheme, HexTextRoundTripsAndDropsTrailingUnset) {
    TColorScheme scheme;
    EXPECT_EQ(ColorSchemeToHex(scheme), "");
    scheme.colors[0] = 0;
    scheme.colors[2] = static_cast<std::int32_t>(RGB(0xC8, 0xDF, 0xF7));
    const std::string text = ColorSchemeToHex(scheme);
    EXPECT_EQ(text, "00000000FFFFFFFF00F7DFC8");  // colours 3-14 unset: 24 digits
    TColorScheme back;
    back.SetFromHex(text);
    EXPECT_TRUE(TColorManager::SchemesEqual(scheme, back));
}

TEST(ColorScheme, ReadingTextsOfOddLengths) {
    TColorScheme scheme;
    scheme.SetFromHex(std::string(15 * 8, 'A') + "0123456789");  // 130 characters
    for (int i = 0; i < kSchemeColorCount; ++i) EXPECT_EQ(static_cast<std::uint32_t>(scheme.colors[i]), 0xAAAAAAAAu);

    scheme.SetFromHex("1234567");  // too short: nothing set
    for (auto c : scheme.colors) EXPECT_EQ(c, -1);

    scheme.SetFromHex("00FF00zz00000001");  // a damaged group stays unset
    EXPECT_EQ(scheme.colors[0], -1);
    EXPECT_EQ(scheme.colors[1], 1);
}

namespace {
COLORREF g_lastBackground = 0;
COLORREF RecordingAdjuster(COLORREF color, COLORREF background) {
    g_lastBackground = background;
    return color ^ 0xFFFFFF;
}
int g_refreshes = 0;
void CountRefresh() { ++g_refreshes; }
}  // namespace

TEST(ColorManager, PalettesSwitchAndAdjustAgainstActiveBackground) {
    TColorManager manager;
    manager.SetColorAdjuster(RecordingAdjuster);
    manager.SetRefreshHook(CountRefresh);
    TColorScheme scheme;
    scheme.colors[3] = 0x202020;
    manager.ApplyScheme(scheme);
    EXPECT_EQ(g_refreshes, 1);

    EXPECT_EQ(manager.AdjustToBackground(0x000001), 0xFFFFFEu);
    EXPECT_EQ(g_lastBackground, 0x202020u);
    manager.AdjustToBackground(0, 0x303030);
    EXPECT_EQ(g_lastBackground, 0x303030u);

    manager.UseDefaultPalette();
    EXPECT_EQ(manager.ActivePalette().Color(cePageBackground), 0xFFFFFFu);
    EXPECT_EQ(manager.ActivePalette().Color(5), 0x808080u);
    EXPECT_EQ(manager.ActivePalette().Color(8), RGB(0xC0, 0xC0, 0xC0));  // unset: element default
    manager.AdjustToBackground(0);
    EXPECT_EQ(g_lastBackground, 0xFFFFFFu);
    manager.ApplyScheme(scheme);  // keeps the default palette active
    EXPECT_EQ(&manager.ActivePalette(), &manager.GetDefaultPalette());
    manager.UseUserPalette();
    EXPECT_EQ(manager.ActivePalette().Color(cePageBackground), 0x202020u);
}

TEST(ColorManager, BrushIsMadeOnceAndRemadeAfterColourChange) {
    TPaletteColor color;
    color.SetColor(0x0000FF);
    HBRUSH first = color.GetBrush();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(color.GetBrush(), first);
    color.SetColor(0x00FF00);
    EXPECT_NE(color.GetBrush(), nullptr);
}
