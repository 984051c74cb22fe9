/*
 * Checks the facts GetLocaleInfo reports for a locale, in its wide and its 8-bit form: separators,
 * date and time patterns, names, code pages and numbers. InfoW and InfoA wrap the two calls and
 * turn a failure into "<failed>", so most checks are plain string comparisons. Some answers depend
 * on the user's language as well as on the locale asked for, and those tests rely on English or
 * set a ScopedLanguage first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "NlsTesting.h"

namespace {

using nls_testing::ScopedLanguage;
using nls_testing::Utf8;

// The count includes the NUL, so an empty but valid answer has n = 1 and gives "". That keeps it
// apart from a failure, which has n = 0; the thirteenth month of 1033 needs this difference.
std::string InfoW(LCID lcid, LCTYPE type) {
    char16_t buffer[256];
    int n = GetLocaleInfoW(lcid, type, buffer, 256);
    return n ? Utf8(std::u16string(buffer, n - 1)) : "<failed>";
}

// The result holds bytes in a Windows code page, not UTF-8, so expected values are written as
// escapes.
std::string InfoA(LCID lcid, LCTYPE type) {
    char buffer[256];
    int n = GetLocaleInfoA(lcid, type, buffer, 256);
    return n ? std::string(buffer, n - 1) : "<failed>";
}

TEST(Locale, FactsOfLanguages) {
    // Some codes need a key. LOCALE_IDATE is 0 for month first, 1 for day first and 2 for year
    // first. LOCALE_IFIRSTDAYOFWEEK counts from Monday as 0, so "6" is Sunday. Month types are
    // consecutive, so LOCALE_SMONTHNAME1 + 4 is May. Russian month names differ between the
    // standalone form and the genitive used within a date.
    struct Row {
        LCID lcid;
        LCTYPE type;
        const char* expected;
    } rows[] = {
        {1031, LOCALE_IDEFAULTANSICODEPAGE, "1252"},
        {7, LOCALE_IDEFAULTANSICODEPAGE, "1252"},
        {1049, LOCALE_IDEFAULTANSICODEPAGE, "1251"},
        {1041, LOCALE_IDEFAULTANSICODEPAGE, "932"},
        {1081, LOCALE_IDEFAULTANSICODEPAGE, "0"},  // Hindi is written only in Unicode
        {1033, LOCALE_IDEFAULTCODEPAGE, "437"},
        {1031, LOCALE_IDEFAULTCODEPAGE, "850"},
        {1031, LOCALE_ILANGUAGE, "0407"},
        {1033, LOCALE_SDECIMAL, "."},
        {1031, LOCALE_SDECIMAL, ","},
        {1031, LOCALE_STHOUSAND, "."},
        {1036, LOCALE_STHOUSAND, "\u00A0"},
        {1025, LOCALE_SDECIMAL, "."},  // Arabic with Latin digits
        {1033, LOCALE_SLIST, ","},
        {1031, LOCALE_SLIST, ";"},
        {1033, LOCALE_SSHORTDATE, "M/d/yyyy"},
        {1031, LOCALE_SSHORTDATE, "dd.MM.yyyy"},
        {1036, LOCALE_SSHORTDATE, "dd/MM/yyyy"},
        {1033, LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"},
        {1031, LOCALE_SLONGDATE, "dddd, d. MMMM yyyy"},
        {3082, LOCALE_SLONGDATE, "dddd, d 'de' MMMM 'de' yyyy"},
        {1033, LOCALE_STIMEFORMAT, "h:mm:ss tt"},
        {1031, LOCALE_STIMEFORMAT, "HH:mm:ss"},
        {1033, LOCALE_SDATE, "/"},
        {1031, LOCALE_SDATE, "."},
        {1033, LOCALE_STIME, ":"},
        {1033, LOCALE_IDATE, "0"},
        {1031, LOCALE_IDATE, "1"},
        {1041, LOCALE_IDATE, "2"},
        {1033, LOCALE_ITIME, "0"},
        {1031, LOCALE_ITIME, "1"},
        {1033, LOCALE_IMEASURE, "1"},
        {1031, LOCALE_IMEASURE, "0"},
        {1033, LOCALE_IFIRSTDAYOFWEEK, "6"},
        {1031, LOCALE_IFIRSTDAYOFWEEK, "0"},
        {1033, LOCALE_SCURRENCY, "$"},
        {1031, LOCALE_SCURRENCY, "€"},
        {1031, LOCALE_SINTLSYMBOL, "EUR"},
        {1033, LOCALE_SENGLANGUAGE, "English"},
        {1031, LOCALE_SENGLANGUAGE, "German"},
        {1031, LOCALE_SNATIVELANGNAME, "Deutsch"},
        {1031, LOCALE_SLANGUAGE, "German (Germany)"},  // in the user's language, English here
        {1031, LOCALE_SNATIVECTRYNAME, "Deutschland"},
        {1031, LOCALE_SISO639LANGNAME, "de"},
        {1031, LOCALE_SISO3166CTRYNAME, "DE"},
        {2052, LOCALE_SNAME, "zh-CN"},
        {1036, LOCALE_SMONTHNAME1 + 4, "mai"},
        {1033, LOCALE_SMONTHNAME1, "January"},
        {1033, LOCALE_SMONTHNAME12, "December"},
        {1033, LOCALE_SABBREVMONTHNAME12, "Dec"},
        {1033, LOCALE_SMONTHNAME13, ""},
        {1033, LOCALE_SDAYNAME1, "Monday"},
        {1033, LOCALE_SDAYNAME7, "Sunday"},
        {1033, LOCALE_SABBREVDAYNAME1, "Mon"},
        {1031, LOCALE_SDAYNAME7, "Sonntag"},
        {1049, LOCALE_SMONTHNAME1, "январь"},
        {1049, LOCALE_SMONTHNAME1 | LOCALE_RETURN_GENITIVE_NAMES, "января"},
        {1033, LOCALE_S1159, "AM"},
        {1033, LOCALE_SNEGATIVESIGN, "-"},
    };
    for (const auto& row : rows) {
        // Printed in decimal, since many rows share a locale and only the pair identifies one.
        SCOPED_TRACE(std::to_string(row.lcid) + " type " + std::to_string(row.type));
        EXPECT_EQ(InfoW(row.lcid, row.type), row.expected);
    }
}

// The 8-bit form gives the text in the locale's page, one byte for each separator.
TEST(Locale, AnsiFormUsesTheLocalePage) {
    // The no-break space, one byte in page 1252 where UTF-8 would need two.
    EXPECT_EQ(InfoA(1036, LOCALE_STHOUSAND), "\xA0");
    EXPECT_EQ(InfoA(1031, LOCALE_SCURRENCY), "\x80");
    EXPECT_EQ(InfoA(1049, LOCALE_SMONTHNAME1 + 4), "\xEC\xE0\xE9");  // май in cp1251
    // The flag swaps the locale's page for the user's, here 1252, which has no Cyrillic; each of
    // the three letters becomes "?".
    EXPECT_EQ(InfoA(1049, (LOCALE_SMONTHNAME1 + 4) | LOCALE_USE_CP_ACP), "???");
    EXPECT_EQ(InfoA(1049, LOCALE_IDEFAULTANSICODEPAGE), "1251");
}

TEST(Locale, DefaultLocalesFollowTheUser) {
    ScopedLanguage german("de_DE.UTF-8");
    EXPECT_EQ(InfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), ",");
    // The system default follows the same setting; there is no separate system language.
    EXPECT_EQ(InfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SNAME), "de-DE");
    // The locale asked for is French, but LOCALE_SLANGUAGE is worded in the user's language.
    EXPECT_EQ(InfoW(1036, LOCALE_SLANGUAGE), "Französisch (Frankreich)");
}

TEST(Locale, BuffersNumbersAndErrors) {
    // A null buffer of size 0 asks for the length needed: 7 letters and the NUL make 8.
    EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_SMONTHNAME1, nullptr, 0), 8);  // "January" and the NUL
    char16_t small[3];
    // Cleared so that the error read below must come from the next call.
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(1033, LOCALE_SMONTHNAME1, small, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetLocaleInfoW(0x9999, LOCALE_SDECIMAL, small, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Here the locale is known and the type is not, which gives a different error from the unknown
    // locale above.
    EXPECT_EQ(GetLocaleInfoW(1033, 0x7777, small, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);

    DWORD value = 0;
    // With LOCALE_RETURN_NUMBER the buffer receives a binary DWORD, but its size is still counted
    // in char16_t: 4 bytes / 2 = 2, which is also the value returned.
    EXPECT_EQ(GetLocaleInfoW(1049, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<char16_t*>(&value), sizeof(value) / sizeof(char16_t)), 2);
    EXPECT_EQ(value, 1251u);
    // A separator is text with no numeric form, so asking for a number is an error of flags even
    // though the buffer is large enough.
    EXPECT_EQ(GetLocaleInfoW(1049, LOCALE_SDECIMAL | LOCALE_RETURN_NUMBER, reinterpret_cast<char16_t*>(&value), 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

}  // namespace
