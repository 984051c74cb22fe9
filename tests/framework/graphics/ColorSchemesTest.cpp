/*
 * Checks the built-in colour tables for the properties that code reading them relies on: order,
 * unique names, text format and length. A scheme keeps its colours as one run of hexadecimal
 * digits, which the helpers here split and look up by scheme name. A few fixed entries pin the
 * positions within the tables.
 */
#include "framework/graphics/ColorSchemes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The colours a scheme gives, in element order.
std::vector<COLORREF> SchemeColors(const TColorSchemeText& scheme) {
    // Eight digits make one colour, and an incomplete group at the end is dropped, so the length
    // is checked separately below. "00FFCC99" becomes 0x00FFCC99, whose lowest byte is red: 0x99
    // is 153.
    std::string text = scheme.Colors;
    std::vector<COLORREF> colors;
    for (std::size_t i = 0; i + 8 <= text.size(); i += 8)
        colors.push_back(static_cast<COLORREF>(std::stoul(text.substr(i, 8), nullptr, 16)));
    return colors;
}

const TColorSchemeText& SchemeNamed(const char* name) {
    for (const TColorSchemeText& scheme : BuiltInColorSchemes)
        if (std::strcmp(scheme.Name, name) == 0)
            return scheme;
    // An unknown name throws, so a renamed scheme fails the test instead of yielding some other
    // scheme's colours.
    throw std::out_of_range(name);
}

TEST(ColorSchemesTest, NamedColorsAscendByValue) {
    EXPECT_STREQ(NamedColors[0].Name, "Black");
    EXPECT_EQ(NamedColors[0].Color, 0x000000u);
    EXPECT_STREQ(NamedColors[kNamedColorCount - 1].Name, "White");
    EXPECT_EQ(NamedColors[kNamedColorCount - 1].Color, 0xFFFFFFu);
    // Lookups by value are binary searches: the values must be distinct and ascending.
    std::set<std::string> names;
    for (int i = 0; i < kNamedColorCount; ++i) {
        SCOPED_TRACE(NamedColors[i].Name);
        if (i > 0) {
            // The strict comparison rejects equal neighbours as well as wrong order, so two names
            // can't share a value.
            EXPECT_GT(NamedColors[i].Color, NamedColors[i - 1].Color);
        }
        EXPECT_TRUE(names.insert(NamedColors[i].Name).second);
    }
    struct Sample {
        int index;
        const char* name;
        COLORREF color;
    };
    for (const Sample& s : {Sample{4, "Orange Red", 0x0045FF}, Sample{65, "Rebecca Purple", 0x993366},
                            Sample{134, "Ghost White", 0xFFF8F8}}) {
        EXPECT_STREQ(NamedColors[s.index].Name, s.name);
        EXPECT_EQ(NamedColors[s.index].Color, s.color);
    }
}

TEST(ColorSchemesTest, BuiltInSchemes) {
    EXPECT_STREQ(BuiltInColorSchemes[0].Name, "Standard");
    EXPECT_TRUE(SchemeColors(BuiltInColorSchemes[0]).empty());
    EXPECT_EQ(SchemeColors(SchemeNamed("Deep Blue"))[1], 0x00FFCC99u);  // RGB 153, 204, 255
    EXPECT_EQ(SchemeColors(SchemeNamed("Coconut Nature")).size(), 9u);
    EXPECT_STREQ(BuiltInColorSchemes[kBuiltInSchemeCount - 1].Name, "Plum Aroma");
    for (const TColorSchemeText& scheme : BuiltInColorSchemes) {
        SCOPED_TRACE(scheme.Name);
        std::string text = scheme.Colors;
        // An empty text passes these checks too, as the first scheme needs: it gives no colours at
        // all.
        EXPECT_EQ(text.size() % 8, 0u);
        EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        // No scheme reaches the page margin element, which follows the page background.
        EXPECT_LT(text.size() / 8, static_cast<std::size_t>(kColorElementCount));
    }
    EXPECT_STREQ(ColorElementNames[1], "Selection");
    EXPECT_STREQ(ColorElementNames[kColorElementCount - 1], "Page margin");
}

}  // namespace
