/*
 * Checks how dates and times are written as text, from a locale's own formats and from explicit
 * pictures. Date and Time build the input, and DateW and TimeW run the wide calls and return
 * UTF-8, so that expected values can be plain strings. The tables cover ordinary output, and the
 * later tests cover refused input, buffer sizes and the 8-bit forms, whose bytes are in the
 * locale's page.
 */
#include <gtest/gtest.h>

#include <string>

#include "NlsTesting.h"

namespace {

using nls_testing::Utf8;

// The other fields are zero, wDayOfWeek included. Weekday names in the results must therefore come
// from the date itself: 1 May 2024 has 0 here and is still written as Wednesday.
SYSTEMTIME Date(int y, int m, int d) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(m);
    t.wDay = static_cast<WORD>(d);
    return t;
}

// Carries a valid date as well; the values are not checked here, so Time(24, 0, 0) can be used to
// test the refusal.
SYSTEMTIME Time(int h, int m, int s) {
    SYSTEMTIME t = Date(2024, 5, 1);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(m);
    t.wSecond = static_cast<WORD>(s);
    return t;
}

// The returned count includes the NUL, hence n - 1. A failure returns zero and becomes "<failed>",
// which no row expects, so it shows up as a plain mismatch.
std::string DateW(LCID lcid, DWORD flags, const SYSTEMTIME& t, const char16_t* picture) {
    char16_t out[256];
    int n = GetDateFormatW(lcid, flags, &t, picture, out, 256);
    return n ? Utf8(std::u16string(out, n - 1)) : "<failed>";
}

std::string TimeW(LCID lcid, DWORD flags, const SYSTEMTIME& t, const char16_t* picture) {
    char16_t out[256];
    int n = GetTimeFormatW(lcid, flags, &t, picture, out, 256);
    return n ? Utf8(std::u16string(out, n - 1)) : "<failed>";
}

TEST(DateFormat, PicturesAndLocaleDates) {
    struct Row {
        LCID lcid;
        DWORD flags;
        SYSTEMTIME date;
        // Null asks for the locale's own format, chosen by the flags. In a picture, quotes enclose
        // literal text and a doubled quote gives one quote: 'o''clock' ''d'' on the 5th becomes
        // o'clock '5'.
        const char16_t* picture;
        const char* expected;
    } rows[] = {
        {1036, DATE_LONGDATE, Date(2024, 5, 1), nullptr, "mercredi 1 mai 2024"},
        {1033, DATE_LONGDATE, Date(2024, 5, 1), nullptr, "Wednesday, May 1, 2024"},
        {1031, DATE_LONGDATE, Date(2024, 5, 1), nullptr, "Mittwoch, 1. Mai 2024"},
        {1033, DATE_SHORTDATE, Date(2024, 5, 1), nullptr, "5/1/2024"},
        {1031, 0, Date(2024, 5, 1), nullptr, "01.05.2024"},
        {1033, DATE_YEARMONTH, Date(2024, 5, 1), nullptr, "May 2024"},
        {1033, 0, Date(2009, 1, 5), u"d/M/yy y", "5/1/09 9"},
        {1033, 0, Date(2009, 1, 5), u"dd MMM yyyy, ddd", "05 Jan 2009, Mon"},
        {1033, 0, Date(2009, 1, 5), u"'Today is' dddd", "Today is Monday"},
        {1033, 0, Date(2009, 1, 5), u"'o''clock' ''d''", "o'clock '5'"},
        {1033, 0, Date(2024, 2, 29), u"gg yyyy hh:mm", "AD 2024 hh:mm"},  // time letters are text
        {1049, 0, Date(2024, 5, 1), u"d MMMM yyyy", "1 мая 2024"},      // genitive beside the day
        {1049, 0, Date(2024, 5, 1), u"MMMM yyyy", "май 2024"},
        {1041, 0, Date(2024, 5, 1), nullptr, "2024/05/01"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(DateW(row.lcid, row.flags, row.date, row.picture), row.expected);
    }
}

TEST(DateFormat, TimesAndTheirFlags) {
    struct Row {
        LCID lcid;
        // The flags act on pictures too: TIME_NOTIMEMARKER removes the marker from "tt h:mm"
        // together with the space after it, leaving "1:05".
        DWORD flags;
        SYSTEMTIME time;
        const char16_t* picture;
        const char* expected;
    } rows[] = {
        {1033, 0, Time(13, 5, 9), nullptr, "1:05:09 PM"},
        {1033, TIME_NOSECONDS, Time(13, 5, 9), nullptr, "1:05 PM"},
        {1033, TIME_NOMINUTESORSECONDS, Time(13, 5, 9), nullptr, "1 PM"},
        {1033, TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT, Time(13, 5, 9), nullptr, "13:05:09"},
        {1033, 0, Time(0, 0, 0), u"h tt", "12 AM"},
        {1033, 0, Time(13, 5, 9), u"hh:mm t", "01:05 P"},
        {1033, TIME_NOTIMEMARKER, Time(13, 5, 9), u"tt h:mm", "1:05"},
        {1031, 0, Time(13, 5, 9), nullptr, "13:05:09"},
        {1031, 0, Time(7, 5, 9), u"H 'Uhr' m", "7 Uhr 5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(TimeW(row.lcid, row.flags, row.time, row.picture), row.expected);
    }
}

TEST(DateFormat, ErrorsAndBuffers) {
    char16_t out[64];
    // 2023 is not a leap year, so the date does not exist.
    SYSTEMTIME bad = Date(2023, 2, 29);
    SetLastError(0);
    EXPECT_EQ(GetDateFormatW(1033, 0, &bad, nullptr, out, 64), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SYSTEMTIME ok = Date(2024, 5, 1);
    // A format flag and a picture both say how to write the date, so giving the two together is
    // refused, as are two format flags at once.
    EXPECT_EQ(GetDateFormatW(1033, DATE_SHORTDATE, &ok, u"d", out, 64), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(GetDateFormatW(1033, DATE_SHORTDATE | DATE_LONGDATE, &ok, nullptr, out, 64), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    // Without a buffer the call returns the size needed: four digits and the NUL. Four units are
    // then one too few.
    EXPECT_EQ(GetDateFormatW(1033, 0, &ok, u"yyyy", nullptr, 0), 5);
    EXPECT_EQ(GetDateFormatW(1033, 0, &ok, u"yyyy", out, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    SYSTEMTIME late = Time(24, 0, 0);
    EXPECT_EQ(GetTimeFormatW(1033, 0, &late, nullptr, out, 64), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A null time means the current one, so the text cannot be known; more than 1 means something
    // besides the NUL was written.
    EXPECT_GT(GetDateFormatW(1033, 0, nullptr, nullptr, out, 64), 1);  // today
}

TEST(DateFormat, AnsiFormsUseTheLocalePage) {
    SYSTEMTIME t = Date(2024, 5, 1);
    char out[64];
    int n = GetDateFormatA(1049, 0, &t, "MMMM", out, 64);
    // The Russian month "май" in page 1251. The test on n avoids a negative length, which would
    // turn into a huge size if the call failed.
    EXPECT_EQ(std::string(out, n > 0 ? n - 1 : 0), "\xEC\xE0\xE9");
    n = GetDateFormatA(1036, 0, &t, "d MMMM", out, 64);
    EXPECT_EQ(std::string(out, n > 0 ? n - 1 : 0), "1 mai");
    SYSTEMTIME noon = Time(12, 30, 0);
    n = GetTimeFormatA(1033, TIME_NOSECONDS, &noon, nullptr, out, 64);
    EXPECT_EQ(std::string(out, n > 0 ? n - 1 : 0), "12:30 PM");
}

}  // namespace
