/*
 * Checks how strings are ordered, by the rules of a language and by plain code units. The locale
 * tests go through CompareW, which passes explicit lengths, while the tests of lengths, errors and
 * 8-bit text call the functions directly. Results are the CSTR_ codes, and zero stands for
 * failure, with the reason in GetLastError. The ordinal test at the end shows where comparison
 * without a locale gives other answers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NlsTesting.h"

namespace {

// The result is 1, 2 or 3 for less, equal or greater, and 0 for an error, so compare it with the
// CSTR_ names and not with zero.
int CompareW(LCID lcid, DWORD flags, const std::u16string& a, const std::u16string& b) {
    return CompareStringW(lcid, flags, a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
}

TEST(Compare, StringSortCountsPunctuationWordSortDoesNot) {
    std::vector<std::u16string> words = {u"coop", u"cook", u"co-op"};
    std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
        // std::sort needs a strict "less than": equal strings must give false, so CSTR_LESS_THAN
        // alone counts as true.
        return CompareW(1033, SORT_STRINGSORT, a, b) == CSTR_LESS_THAN;
    });
    // The hyphen counts as a character sorted before the letters, so "co-op" comes ahead of "cook"
    // at the third place.
    EXPECT_EQ(words, (std::vector<std::u16string>{u"co-op", u"cook", u"coop"}));
    std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
        return CompareW(1033, 0, a, b) == CSTR_LESS_THAN;
    });
    // The hyphen now carries almost no weight: "co-op" sorts as "coop" would, after "cook", and
    // the hyphen merely settles the order between the two.
    EXPECT_EQ(words, (std::vector<std::u16string>{u"cook", u"co-op", u"coop"}));
}

struct LanguageRow {
    const char* name;
    LCID lcid;
    DWORD flags;
    const char16_t* a;
    const char16_t* b;
    int expected;
};
// Many rows come in pairs that change one thing, the language or a flag, and expect another
// result. For "a10" and "a9", text order compares "1" with "9" and gives less; number order
// compares 10 with 9 and gives greater.
const LanguageRow kLanguageRows[] = {
        {"case ignored", 1031, NORM_IGNORECASE | SORT_STRINGSORT, u"ÄBC", u"äbc", CSTR_EQUAL},
        {"case counts", 1031, SORT_STRINGSORT, u"ÄBC", u"äbc", CSTR_GREATER_THAN},
        {"accents count", 1033, NORM_IGNORECASE, u"résumé", u"resume", CSTR_GREATER_THAN},
        {"accents ignored", 1036, NORM_IGNORENONSPACE, u"résumé", u"resume", CSTR_EQUAL},
        {"German ö beside o", 1031, 0, u"öl", u"zebra", CSTR_LESS_THAN},
        {"Swedish ö after z", 1053, 0, u"öl", u"zebra", CSTR_GREATER_THAN},
        {"modern Spanish ch", 3082, 0, u"chico", u"czar", CSTR_LESS_THAN},
        {"traditional Spanish ch", 1034, 0, u"chico", u"czar", CSTR_GREATER_THAN},
        {"digits as text", 1033, 0, u"a10", u"a9", CSTR_LESS_THAN},
        {"digits as numbers", 1033, SORT_DIGITSASNUMBERS, u"a10", u"a9", CSTR_GREATER_THAN},
        {"symbols ignored", 1033, NORM_IGNORESYMBOLS, u"a-b", u"ab", CSTR_EQUAL},
        {"default locale", LOCALE_USER_DEFAULT, 0, u"a", u"b", CSTR_LESS_THAN},
        {"shorter first", 1033, SORT_STRINGSORT, u"ab", u"abc", CSTR_LESS_THAN},
};

TEST(Compare, LanguagesAndFlags) {
    for (const auto& row : kLanguageRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CompareW(row.lcid, row.flags, row.a, row.b), row.expected);
    }
}

TEST(Compare, LengthsAndErrors) {
    // The length 3 stops before the "X", while -1 reads up to the NUL; the two forms can be mixed
    // in one call.
    EXPECT_EQ(CompareStringW(1033, 0, u"abcX", 3, u"abc", -1), CSTR_EQUAL);
    EXPECT_EQ(CompareStringW(1033, 0, u"abc", -1, u"abd", -1), CSTR_LESS_THAN);
    SetLastError(0);
    // A null string is an error even with length -1; it is not treated as empty.
    EXPECT_EQ(CompareStringW(1033, 0, nullptr, -1, u"a", -1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CompareStringW(0x9999, 0, u"a", -1, u"a", -1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CompareStringW(1033, 0x40000000, u"a", -1, u"a", -1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

// The 8-bit texts are in the locale's page: 0xE0 is the Cyrillic "а" under Russian, "à" under
// English, which ignoring accents is an "a".
TEST(Compare, AnsiFormReadsTheLocalePage) {
    const DWORD loose = NORM_IGNORECASE | NORM_IGNORENONSPACE;
    EXPECT_EQ(CompareStringA(1033, loose, "\xE0", -1, "a", -1), CSTR_EQUAL);
    EXPECT_NE(CompareStringA(1049, loose, "\xE0", -1, "a", -1), CSTR_EQUAL);
    // LOCALE_USE_CP_ACP reads the bytes in the default ANSI page instead of the Russian one, so
    // 0xE0 is an accented "a" again.
    EXPECT_EQ(CompareStringA(1049, LOCALE_USE_CP_ACP | loose, "\xE0", -1, "a", -1), CSTR_EQUAL);
    EXPECT_EQ(CompareStringA(1049, NORM_IGNORECASE, "\xC0\xC1", -1, "\xE0\xE1", -1), CSTR_EQUAL);
    EXPECT_EQ(CompareStringA(1033, SORT_STRINGSORT, "co-op", -1, "cook", -1), CSTR_LESS_THAN);
    // Long texts as well as words.
    const std::string lower = std::string(100, 'x') + "\xE0", upper = std::string(100, 'X') + "\xC0";
    // The texts have 101 characters and differ in case throughout, with the Cyrillic pair at the
    // very end, so a comparison that stopped early would miss it.
    EXPECT_EQ(CompareStringA(1049, NORM_IGNORECASE, lower.c_str(), -1, upper.c_str(), -1), CSTR_EQUAL);
    EXPECT_EQ(CompareStringA(1049, NORM_IGNORECASE, lower.c_str(), -1, "x", -1), CSTR_GREATER_THAN);
}

// Looks at the numbers of the code units: "a" is 0x61 and "B" is 0x42, so "a" is greater. Ignoring
// case compares 0x41 with 0x42 and turns the result round. The full-width "A", U+FF21, stays
// greater than the plain one, since no width folding takes place.
TEST(Compare, OrdinalComparesCodeUnits) {
    struct Row {
        const char16_t* a;
        const char16_t* b;
        BOOL ignoreCase;
        int expected;
    } rows[] = {
        {u"abc", u"ABC", TRUE, CSTR_EQUAL},      {u"a", u"B", FALSE, CSTR_GREATER_THAN},
        {u"a", u"B", TRUE, CSTR_LESS_THAN},      {u"ab", u"abc", FALSE, CSTR_LESS_THAN},
        {u"straße", u"STRASSE", TRUE, CSTR_GREATER_THAN},  // no expansion, ß stays
        {u"é", u"É", TRUE, CSTR_EQUAL},          {u"\uFF21", u"A", TRUE, CSTR_GREATER_THAN},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(nls_testing::Utf8(row.a) + " " + nls_testing::Utf8(row.b));
        EXPECT_EQ(CompareStringOrdinal(row.a, -1, row.b, -1, row.ignoreCase), row.expected);
    }
}

}  // namespace
