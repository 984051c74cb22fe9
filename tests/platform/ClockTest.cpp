/*
 * Checks the Windows time calls against fixed values: first as plain conversions between
 * SYSTEMTIME and FILETIME, then on a virtual clock, and last on the real one. Make builds the
 * broken-down times and ExpectSameTime compares them field by field. Tests that need a predictable
 * clock hold a ScopedVirtualClock for their whole body, and time then moves through Advance, the
 * setters or Sleep. The last test needs the opposite state and first asserts that no virtual clock
 * is installed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "platform/Kernel.h"

using platform::FileTimeValue;
using platform::MakeFileTime;
using platform::ScopedVirtualClock;
using platform::VirtualClock;

namespace {

// Does not fill in wDayOfWeek, so a result from here must not be used where the weekday matters;
// the conversions are expected to work it out from the date.
SYSTEMTIME Make(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
    SYSTEMTIME st;
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

// Leaves wDayOfWeek out because times from Make carry none; tests that care check the weekday
// separately. EXPECT rather than ASSERT lets one failure show each differing field.
void ExpectSameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    EXPECT_EQ(a.wYear, b.wYear);
    EXPECT_EQ(a.wMonth, b.wMonth);
    EXPECT_EQ(a.wDay, b.wDay);
    EXPECT_EQ(a.wHour, b.wHour);
    EXPECT_EQ(a.wMinute, b.wMinute);
    EXPECT_EQ(a.wSecond, b.wSecond);
    EXPECT_EQ(a.wMilliseconds, b.wMilliseconds);
}

TEST(ClockTest, FileTimeAndSystemTimeConvertBothWays) {
    struct Row {
        const char* name;
        SYSTEMTIME time;
        // Counts 100 ns units since 1 January 1601. The Unix epoch lies 11,644,473,600 seconds
        // later, and times 10,000,000 that gives 116444736000000000.
        ULONGLONG fileTime;
        // Sunday is 0, so the Monday of 1 January 1601 is 1 and the Thursday of 1 January 1970 is
        // 4.
        WORD dayOfWeek;
    } rows[] = {
        {"epoch", Make(1601, 1, 1), 0, 1},
        {"unix epoch", Make(1970, 1, 1), 116444736000000000ull, 4},
        {"leap century day", Make(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ull, 2},
        {"after non-leap century", Make(2100, 3, 1), 157520160000000000ull, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&row.time, &ft));
        EXPECT_EQ(FileTimeValue(ft), row.fileTime);
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        ExpectSameTime(back, row.time);
        EXPECT_EQ(back.wDayOfWeek, row.dayOfWeek);
    }
    // The last representable millisecond survives the round trip.
    SYSTEMTIME last = Make(30827, 12, 31, 23, 59, 59, 999), back;
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&last, &ft));
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    ExpectSameTime(back, last);
}

TEST(ClockTest, OutOfRangeTimesAreRefused) {
    struct Row {
        const char* name;
        SYSTEMTIME time;
    } rows[] = {
        {"before 1601", Make(1600, 12, 31)},  {"month 13", Make(2024, 13, 1)},
        {"day 0", Make(2024, 1, 0)},          {"29 February 1900", Make(1900, 2, 29)},
        {"30 February", Make(2024, 2, 30)},   {"31 April", Make(2024, 4, 31)},
        {"hour 24", Make(2024, 1, 1, 24)},    {"minute 60", Make(2024, 1, 1, 0, 60)},
        {"second 60", Make(2024, 1, 1, 0, 0, 60)}, {"ms 1000", Make(2024, 1, 1, 0, 0, 0, 1000)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FILETIME ft{123, 456};
        // Clears the error left by the row before; otherwise a refusal that set no code would
        // still pass the next check.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&row.time, &ft));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // The smallest value with the top bit set, one past the largest signed 64-bit number; such
    // file times are refused.
    FILETIME tooBig = MakeFileTime(0x8000000000000000ull);
    SYSTEMTIME st;
    SetLastError(0);
    EXPECT_FALSE(FileTimeToSystemTime(&tooBig, &st));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(ClockTest, VirtualClockStartsFixedAndMovesOnlyWhenAdvanced) {
    ScopedVirtualClock clock;
    EXPECT_EQ(GetTickCount64(), VirtualClock::kStartTick);
    SYSTEMTIME local;
    GetLocalTime(&local);
    ExpectSameTime(local, VirtualClock::StartLocalTime());
    // The start is Monday, 15 January 2024, 09:00: the time expected after the advance below, less
    // one day, one hour, one minute, one second and one millisecond.
    EXPECT_EQ(local.wDayOfWeek, 1);
    LARGE_INTEGER counter0, counter1, frequency;
    ASSERT_TRUE(QueryPerformanceCounter(&counter0));
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));

    // One day, one hour, one minute, one second and one millisecond.
    clock.Advance(90'061'001);
    // 86,400,000 + 3,600,000 + 60,000 + 1,000 + 1 = 90,061,001 ms.
    EXPECT_EQ(GetTickCount64(), VirtualClock::kStartTick + 90'061'001);
    GetLocalTime(&local);
    ExpectSameTime(local, Make(2024, 1, 16, 10, 1, 1, 1));
    EXPECT_EQ(local.wDayOfWeek, 2);
    ASSERT_TRUE(QueryPerformanceCounter(&counter1));
    // Multiplying by 1000 before dividing by the frequency keeps the milliseconds, which integer
    // division would otherwise cut off.
    EXPECT_EQ((counter1.QuadPart - counter0.QuadPart) * 1000 / frequency.QuadPart, 90'061'001);

    // UTC = local + bias; the FILETIME form agrees with the broken-down one.
    VirtualClock::SetTimeZoneBias(-60);
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    // With a bias of -60 minutes, local 10:01:01.001 becomes 09:01:01.001 in UTC.
    ExpectSameTime(utc, Make(2024, 1, 16, 9, 1, 1, 1));
    FILETIME utcFile, expected;
    GetSystemTimeAsFileTime(&utcFile);
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &expected));
    EXPECT_EQ(FileTimeValue(utcFile), FileTimeValue(expected));

    ASSERT_TRUE(VirtualClock::SetLocalTime(Make(2030, 6, 1, 12)));
    GetLocalTime(&local);
    ExpectSameTime(local, Make(2030, 6, 1, 12));
    // A date that does not exist is reported by the return value, as in the conversions.
    EXPECT_FALSE(VirtualClock::SetLocalTime(Make(2030, 2, 30)));
}

TEST(ClockTest, TickCountWrapsAt32BitsWhileTheLongTickGoesOn) {
    ScopedVirtualClock clock;
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    // Ten ticks below 2^32, so the low 32 bits are 0xFFFFFFF6. Advancing by 25 passes the limit
    // and leaves 15 in the short count, while the long one keeps the carry.
    VirtualClock::SetTickCount(0x1'0000'0000ull - 10);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF6u);
    clock.Advance(25);
    EXPECT_EQ(GetTickCount(), 15u);
    EXPECT_EQ(GetTickCount64(), 0x1'0000'0000ull + 15);
    // Setting the tick does not move the local time; only the 25 ms advanced show.
    GetLocalTime(&after);
    FILETIME a, b;
    ASSERT_TRUE(SystemTimeToFileTime(&before, &a));
    ASSERT_TRUE(SystemTimeToFileTime(&after, &b));
    // One millisecond is 10,000 file time units, so 25 ms make 250,000.
    EXPECT_EQ(FileTimeValue(b) - FileTimeValue(a), 25u * 10'000);
}

TEST(ClockTest, SleepOnTheVirtualClockAdvancesInsteadOfSleeping) {
    ScopedVirtualClock clock;
    auto realStart = std::chrono::steady_clock::now();
    Sleep(3'600'000);
    // Far below the hour a real sleep would take, however busy the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(60));
    EXPECT_EQ(GetTickCount64(), VirtualClock::kStartTick + 3'600'000);
}

TEST(ClockTest, RealClockFollowsTheSystem) {
    // With a virtual clock still installed, Sleep would return at once and the comparison with
    // time() below would mean nothing.
    ASSERT_FALSE(VirtualClock::IsInstalled());
    ULONGLONG tick0 = GetTickCount64();
    Sleep(20);
    EXPECT_GE(GetTickCount64() - tick0, 20u);

    // The tests run with TZ=UTC, so local time and UTC agree with time().
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // Dividing by 10,000,000 turns 100 ns units into whole seconds since 1601; subtracting the
    // seconds between 1601 and 1970 gives Unix time.
    auto unixSeconds = static_cast<LONGLONG>(FileTimeValue(now) / 10'000'000) - 11'644'473'600;
    // The two clocks are read one after the other and both values are cut to whole seconds, so
    // they may differ slightly even when they agree.
    EXPECT_NEAR(static_cast<double>(unixSeconds), static_cast<double>(std::time(nullptr)), 2.0);
    SYSTEMTIME local, utc;
    GetLocalTime(&local);
    GetSystemTime(&utc);
    EXPECT_EQ(local.wYear, utc.wYear);
    EXPECT_EQ(local.wHour, utc.wHour);
}

}  // namespace
