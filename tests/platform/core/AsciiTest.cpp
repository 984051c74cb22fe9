/*
 * Checks the ASCII helpers for hex digits and for comparing text without regard to case. The
 * inputs sit at the edges, where a careless range check or case fold goes wrong: the characters
 * next to each digit range, bytes above 127 and pairs that differ in the same bit as a capital and
 * its small letter.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Ascii.h"

namespace {

// Every kind of unit a reader hands over: plain and signed chars (bytes above 127 are negative),
// UTF-16 units and bytes, with the neighbours of each digit range.
TEST(AsciiTest, HexDigitValueTakesBothCasesAndRefusesTheRest) {
    struct Case {
        char32_t unit;
        int value;
    };
    // The refused characters are mostly direct neighbours: '/' and ':' enclose the digits, '@' and
    // '`' come just before 'A' and 'a'. 0xFF10 is the full-width zero, a digit outside ASCII.
    const Case cases[] = {{U'0', 0},  {U'9', 9},  {U'a', 10}, {U'f', 15}, {U'A', 10}, {U'F', 15}, {U'/', -1},
                          {U':', -1}, {U'g', -1}, {U'G', -1}, {U'`', -1}, {U'@', -1}, {U' ', -1}, {0xFF10, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::HexDigitValue(c.unit), c.value) << static_cast<unsigned>(c.unit);
    // Without its top bit 0xC1 would be 0x41, the letter 'A', so dropping that bit would wrongly
    // give 10.
    EXPECT_EQ(platform::HexDigitValue(static_cast<char>(0xC1)), -1) << "a byte above 127 in a signed char";
    EXPECT_EQ(platform::HexDigitValue(u'e'), 14);
    EXPECT_EQ(platform::HexDigitValue(static_cast<unsigned char>('B')), 11);
}

TEST(AsciiTest, NoCaseComparisonsFoldOnlyAsciiLetters) {
    EXPECT_TRUE(platform::EqualAsciiNoCase(u".DeskTop", u".desktop"));
    EXPECT_FALSE(platform::EqualAsciiNoCase(u".desktop", u".desktops"));
    // These letters differ by 0x20 just as 'A' and 'a' do, so folding by that bit alone would call
    // them equal.
    EXPECT_FALSE(platform::EqualAsciiNoCase(u"\u00C9T\u00C9", u"\u00E9t\u00E9")) << "letters beyond ASCII keep their case";
    EXPECT_TRUE(platform::EqualAsciiNoCase(u"", u""));

    EXPECT_TRUE(platform::StartsWithAsciiNoCase(u"HTTPS://example.org", u"https://"));
    EXPECT_TRUE(platform::StartsWithAsciiNoCase(u"file", u""));
    EXPECT_FALSE(platform::StartsWithAsciiNoCase(u"http", u"https")) << "a text shorter than the prefix";
    // '[' is 0x5B and '{' is 0x7B, again 0x20 apart though neither is a letter.
    EXPECT_FALSE(platform::StartsWithAsciiNoCase(u"[x", u"{x")) << "'[' is not the capital of '{'";
}

}  // namespace
