#include "framework/DateTime.h"

#include <gtest/gtest.h>

#include "framework/Utf8.h"
#include "platform/Kernel.h"

namespace {

TEST(DateTime, EncodeAndSplitRoundTrip) {
    EXPECT_EQ(EncodeDate(2023, 2, 29), 0);
    EXPECT_EQ(EncodeDate(2024, 2, 29), 45351);
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    for (auto [y, m, d] : {std::tuple{0, 1, 1}, std::tuple{10000, 1, 1}, std::tuple{2020, 13, 1},
                           std::tuple{2020, 4, 31}, std::tuple{1900, 2, 29}, std::tuple{2020, 1, 0}})
        EXPECT_EQ(EncodeDate(y, m, d), 0) << y << "-" << m << "-" << d;

    struct Row {
        TDateTime value;
        int y, m, d;
    };
    const Row rows[] = {{0, 1899, 12, 30}, {2, 1900, 1, 1}, {-1.25, 1899, 12, 29}, {36526, 2000, 1, 1},
                        {EncodeDate(2000, 2, 29), 2000, 2, 29}, {EncodeDate(9999, 12, 31), 9999, 12, 31},
                        {EncodeDate(1, 1, 1), 1, 1, 1}, {EncodeDate(2100, 12, 31), 2100, 12, 31},
                        {-693594, 0, 0, 0}};
    for (const Row& r : rows) {
        int y, m, d;
        SplitDate(r.value, y, m, d);
        EXPECT_EQ(std::tuple(y, m, d), std::tuple(r.y, r.m, r.d)) << r.value;
    }
}

TEST(DateTime, TimeOfDayAndSystemTime) {
    TDateTime t = EncodeDate(2024, 5, 1) + EncodeTime(13, 45, 30, 250);
    int h, mi, s, ms;
    SplitTime(t, h, mi, s, ms);
    EXPECT_EQ(std::tuple(h, mi, s, ms), std::tuple(13, 45, 30, 250));
    SplitTime(-1.25, h, mi, s, ms);
    EXPECT_EQ(h, 6);
    SYSTEMTIME st = DecodeDateTime(t);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wMinute, 45);
    // 23:59:59.9999 rounds to the next day, not to a 24th hour.
    SplitTime(EncodeDate(2024, 5, 1) + 0.99999999999, h, mi, s, ms);
    EXPECT_EQ(h, 0);
}

TEST(DateTime, PackedFileDateAndClock) {
    DWORD packed = (44u << 25) | (5u << 21) | (1u << 16) | (13u << 11) | (45u << 5) | 15u;
    TDateTime t = FileDateToDateTime(packed);
    SYSTEMTIME st = DecodeDateTime(t);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 5);
    EXPECT_EQ(st.wHour, 13);
    EXPECT_EQ(st.wSecond, 30);

    platform::ScopedVirtualClock clock;
    EXPECT_EQ(Today(), EncodeDate(2024, 1, 15));
    EXPECT_DOUBLE_EQ(Now(), EncodeDate(2024, 1, 15) + EncodeTime(9, 0, 0, 0));
}

}  // namespace

namespace {

TEST(DateTimeFormat, PicturesNamesAndFrenchDays) {
    TDateTime mayDay = EncodeDate(2024, 5, 1) + EncodeTime(14, 5, 9, 0);
    struct Row {
        const char* name;
        std::u16string pattern;
        LCID locale;
        TDateTime value;
        std::u16string expected;
    };
    const Row rows[] = {
        {"French first of month", u"d MMMM yyyy", 1036, mayDay, u"1er mai 2024"},
        {"French other day", u"d MMMM yyyy", 1036, mayDay + 1, u"2 mai 2024"},
        {"French dd stays", u"dd/MM/yyyy", 1036, mayDay, u"01/05/2024"},
        {"time part cut out", u"yyyy-MM-dd HH:mm:ss", 1033, mayDay, u"2024-05-01 14:05:09"},
        {"quoted text kept", u"'day' d", 1033, mayDay, u"day 1"},
        {"only a time", u"H:mm", 1031, mayDay, u"14:05"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(WideToUtf8(FormatDateTimeW(r.pattern, r.locale, r.value)), WideToUtf8(r.expected)) << r.name;
    // The user's pictures: tests run with the user's language set to English (United States).
    EXPECT_FALSE(DateToTextW(mayDay).empty());
    EXPECT_NE(DateTimeToTextW(mayDay).find(u":05:09"), std::u16string::npos);
}

}  // namespace
