#include "framework/CodePages.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePages, OfLocalesAndCharsets) {
    EXPECT_EQ(CodePageOfLocale(7), 1252u);
    EXPECT_EQ(CodePageOfLocale(1049), 1251u);
    EXPECT_EQ(CodePageOfLocale(1041), 932u);
    EXPECT_EQ(CodePageOfLocale(0x7ABC), 1252u);  // unknown to the platform
    EXPECT_EQ(CharsetOfLocale(1049, false), 204u);
    EXPECT_EQ(CharsetOfCodePage(1250), 238u);
    EXPECT_EQ(CodePageOfCharset(204), 1251u);
    EXPECT_EQ(CodePageOfCharset(250), DefaultCodePage);  // unknown character set
}

TEST(CodePages, Conversions) {
    std::string sjis = WideToAnsiCP(u"\u65E5\u672Ca", 932);
    EXPECT_EQ(sjis.size(), 5u);  // two bytes per kanji
    EXPECT_EQ(AnsiToWideCP(sjis, 932), u"\u65E5\u672Ca");
    EXPECT_EQ(AnsiToWideCP("\xE9t\xE9", 1252), u"\u00E9t\u00E9");
    EXPECT_EQ(WideToAnsiCP(u"\u0416", 1251), "\xC6");
    EXPECT_EQ(WideToAnsiCP(u"\u0416", 1252), "?");
    EXPECT_EQ(AnsiToWideCP("", 1252), u"");
}

}  // namespace
