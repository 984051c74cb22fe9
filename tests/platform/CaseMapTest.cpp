/*
 * Exercises case mapping, string folding, base letters and character classes through the
 * Win32-style calls. Tables of input and expected output drive most tests; MapW and MapA wrap the
 * two mapping calls so that a row compares as a whole string, and Utf8 turns UTF-16 into text that
 * a failure can print. Buffer sizes, length queries and error codes are tested apart from the
 * tables, with direct calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "NlsTesting.h"

namespace {

using nls_testing::Utf8;

// The length is passed explicitly, so no terminator is mapped or counted and n is exactly the
// result's length. A failed call returns 0 and so yields an empty string. Results must fit 64
// units.
std::u16string MapW(LCID lcid, DWORD flags, const std::u16string& s) {
    char16_t out[64];
    int n = LCMapStringW(lcid, flags, s.data(), static_cast<int>(s.size()), out, 64);
    return std::u16string(out, n);
}

std::string MapA(LCID lcid, DWORD flags, const std::string& s) {
    char out[64];
    int n = LCMapStringA(lcid, flags, s.data(), static_cast<int>(s.size()), out, 64);
    return std::string(out, n);
}

TEST(CaseMap, FollowsTheLocaleAndKeepsTheLength) {
    struct Row {
        LCID lcid;
        DWORD flags;
        const char16_t* in;
        const char16_t* out;
    } rows[] = {
        {1055, LCMAP_UPPERCASE, u"i", u"İ"},
        {1055, LCMAP_LOWERCASE, u"I", u"ı"},
        {1068, LCMAP_UPPERCASE, u"i", u"İ"},  // Azeri as Turkish
        {1033, LCMAP_UPPERCASE, u"i", u"I"},
        {1033, LCMAP_LOWERCASE, u"İ", u"i"},
        {1031, LCMAP_UPPERCASE, u"straße", u"STRAßE"},  // ß would need two letters
        {1049, LCMAP_UPPERCASE, u"привет", u"ПРИВЕТ"},
        {1032, LCMAP_LOWERCASE, u"ΟΔΟΣ", u"οδοσ"},
        {1033, LCMAP_UPPERCASE, u"\U00010428", u"\U00010400"},  // outside the BMP
        {1033, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING, u"abc", u"ABC"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Utf8(row.in));
        EXPECT_EQ(Utf8(MapW(row.lcid, row.flags, row.in)), Utf8(row.out));
    }
}

// The 8-bit form maps in the locale's page; a result the page cannot hold leaves the byte.
TEST(CaseMap, AnsiFormMapsInTheLocalePage) {
    // Strings are used rather than char pointers, so MapA gets the byte count from size(). In the
    // kanji row, 0x93 and 0xFA form one double-byte character between two letters that do change.
    struct Row {
        LCID lcid;
        DWORD flags;
        std::string in;
        std::string out;
    } rows[] = {
        {1055, LCMAP_UPPERCASE, "i", "\xDD"},           // İ in cp1254
        {1033, LCMAP_UPPERCASE, "\xE9\xFF", "\xC9\x9F"},  // é ÿ → É Ÿ in cp1252
        {1033, LCMAP_UPPERCASE, "\xB5", "\xB5"},          // µ: Greek capital mu is not in cp1252
        {1049, LCMAP_UPPERCASE, "\xE0", "\xC0"},
        {1041, LCMAP_UPPERCASE, "a\x93\xFA" "b", "A\x93\xFA" "B"},  // the kanji's bytes stay whole
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(MapA(row.lcid, row.flags, row.in), row.out);
    }
}

TEST(CaseMap, BuffersAndErrors) {
    char16_t out[8];
    EXPECT_EQ(LCMapStringW(1033, LCMAP_UPPERCASE, u"ab", -1, nullptr, 0), 3);  // with the NUL
    EXPECT_EQ(LCMapStringW(1033, LCMAP_UPPERCASE, u"ab", -1, out, 8), 3);
    EXPECT_EQ(std::u16string(out), u"AB");
    // Three units do not fit in two, so the call fails outright instead of returning a truncated
    // length.
    EXPECT_EQ(LCMapStringW(1033, LCMAP_UPPERCASE, u"abc", 3, out, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Upper and lower case exclude each other, so asking for both is a flag error.
    EXPECT_EQ(LCMapStringW(1033, LCMAP_UPPERCASE | LCMAP_LOWERCASE, u"a", 1, out, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(LCMapStringW(0x9999, LCMAP_UPPERCASE, u"a", 1, out, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    char bytes[8];
    EXPECT_EQ(LCMapStringA(1033, LCMAP_UPPERCASE, "ab", -1, nullptr, 0), 3);
    EXPECT_EQ(LCMapStringA(1033, LCMAP_UPPERCASE, "ab", -1, bytes, 8), 3);
    EXPECT_EQ(std::string(bytes), "AB");
    EXPECT_EQ(LCMapStringA(1033, LCMAP_UPPERCASE, "abc", 3, bytes, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// Folding can change the length, unlike the case mapping above: é grows to two units when
// decomposed, and the single ligature U+FB01 becomes the two letters f and i.
TEST(CaseMap, FoldStringForms) {
    struct Row {
        DWORD flags;
        const char16_t* in;
        const char16_t* out;
    } rows[] = {
        {MAP_COMPOSITE, u"é", u"e\u0301"},
        {MAP_PRECOMPOSED, u"e\u0301", u"é"},
        {MAP_FOLDDIGITS, u"\u0663\u0968x", u"32x"},
        {MAP_FOLDCZONE, u"\uFF21\uFB01", u"Afi"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Utf8(row.in));
        char16_t out[16];
        int n = FoldStringW(row.flags, row.in, -1, out, 16);
        // A failure returns 0, and n - 1 below would then be a huge string length, so the test
        // must stop here.
        ASSERT_GT(n, 0);
        // The source length -1 makes the count include the terminator, which n - 1 drops.
        EXPECT_EQ(Utf8(std::u16string(out, n - 1)), Utf8(row.out));
    }
    char16_t out[4];
    EXPECT_EQ(FoldStringW(MAP_COMPOSITE | MAP_PRECOMPOSED, u"a", 1, out, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

// BaseLetter removes every mark, so ǖ loses both of its own and gives u. ß and Ø have no
// decomposition into a letter and a mark and stay as they are.
TEST(CaseMap, BaseLettersAndCharacterClasses) {
    struct Base {
        char32_t in;
        char32_t out;
    } bases[] = {{U'é', U'e'}, {U'Å', U'A'}, {U'ç', U'c'}, {U'ǖ', U'u'}, {U'ß', U'ß'}, {U'a', U'a'}, {U'Ø', U'Ø'}};
    for (const auto& b : bases)
        EXPECT_EQ(platform::BaseLetter(b.in), b.out) << static_cast<unsigned>(b.in);

    struct Class {
        char16_t ch;
        bool alpha, alnum, upper, lower;
    } classes[] = {
        {u'a', true, true, false, true},     {u'É', true, true, true, false},
        {u'Я', true, true, true, false},     {u'5', false, true, false, false},
        {u'-', false, false, false, false},  {u'\u4E00', true, true, false, false},
        {u'\u0663', false, true, false, false}, {0xD800, false, false, false, false},
    };
    // A letter need not have a case: U+4E00 is alphabetic but neither upper nor lower. The Arabic
    // digit U+0663 counts as alphanumeric only, and a lone surrogate belongs to no class.
    for (const auto& c : classes) {
        SCOPED_TRACE(static_cast<unsigned>(c.ch));
        EXPECT_EQ(IsCharAlphaW(c.ch) != 0, c.alpha);
        EXPECT_EQ(IsCharAlphaNumericW(c.ch) != 0, c.alnum);
        EXPECT_EQ(IsCharUpperW(c.ch) != 0, c.upper);
        EXPECT_EQ(IsCharLowerW(c.ch) != 0, c.lower);
    }
}

}  // namespace
