/*
 * Exercises free helpers around the Windows-style API by comparing their results with fixed values
 * or with what the system calls report. Several helpers share state between calls, so order
 * matters: a tick reading precedes the elapsed check, suspending animation precedes restoring it,
 * and initialising precedes reading the global metrics. Tick tests run on a virtual clock and
 * never sleep.
 */
#include "framework/SystemInterface.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemHelpers, PackingPointsAndRectangles) {
    // The low word 0x0010 gives x = 16; the high word 0xFFF0 must be sign-extended to give y =
    // -16, not 65520.
    POINT p = PointFromLParam(static_cast<LPARAM>(0xFFF00010u));
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, -16);
    POINT back = PointFromLParam(PointToLParam(POINT{-5, 300}));
    EXPECT_EQ(back.x, -5);
    EXPECT_EQ(back.y, 300);
    EXPECT_EQ(MakeLong(0x1234, 0xABCD), 0xABCD1234u);
    // The last two arguments are width and height: right = 10 + 30, bottom = 20 + 40.
    RECT r = MakeBounds(10, 20, 30, 40);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 60);
    EXPECT_EQ(MakeColorRef(1, 2, 3), 0x030201u);
}

TEST(SystemHelpers, OrdinalComparison) {
    EXPECT_EQ(CompareOrdinal(u"Hello", -1, u"hELLO", true, -1), 0);
    EXPECT_LT(CompareOrdinal(u"Hello", -1, u"hELLO", false, -1), 0);
    EXPECT_LT(CompareOrdinal(u"ab", 2, u"abc", false, 3), 0);
    EXPECT_EQ(CompareOrdinal(u"abX", 2, u"abY", false, 2), 0);
    // A null string compares as empty, even when its count claims 5 characters.
    EXPECT_EQ(CompareOrdinal(nullptr, 5, u"", false, -1), 0);
    EXPECT_GT(CompareOrdinal(u"a", -1, nullptr, false, 3), 0);
}

TEST(SystemHelpers, TicksKeepWorkingAcrossTheWraps) {
    platform::ScopedVirtualClock clock;
    // The last two starts lie 100 ticks before 2^31 and 2^32, so the 500-tick span crosses each
    // wrap.
    for (ULONGLONG start : {ULONGLONG{1000000}, (ULONGLONG{1} << 31) - 100, (ULONGLONG{1} << 32) - 100}) {
        SCOPED_TRACE(start);
        platform::VirtualClock::SetTickCount(start);
        // Sets the mark from which the checks below measure.
        ReadTickCount();
        EXPECT_FALSE(TicksElapsedAtLeast(500));
        clock.Advance(499);
        EXPECT_FALSE(TicksElapsedAtLeast(500));
        clock.Advance(1);
        EXPECT_TRUE(TicksElapsedAtLeast(500));
    }
    platform::VirtualClock::SetTickCount((ULONGLONG{1} << 31) + 5);
    EXPECT_EQ(GetTickCount31(), 5u);
}

}  // namespace

TEST(SystemHelpers, WindowAnimationIsSwitchedOffAndPutBack) {
    ANIMATIONINFO on;
    on.iMinAnimate = 1;
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETANIMATION, sizeof on, &on, 0));

    SuspendWindowAnimation();
    ANIMATIONINFO now;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETANIMATION, sizeof now, &now, 0));
    EXPECT_EQ(now.iMinAnimate, 0);

    RestoreWindowAnimation();
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETANIMATION, sizeof now, &now, 0));
    EXPECT_EQ(now.iMinAnimate, 1);
    RestoreWindowAnimation();  // unpaired: changes nothing
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETANIMATION, sizeof now, &now, 0));
    EXPECT_EQ(now.iMinAnimate, 1);

    // Leaves animation off for whatever runs next in this process.
    on.iMinAnimate = 0;
    SystemParametersInfoW(SPI_SETANIMATION, sizeof on, &on, 0);
}

TEST(SystemHelpers, StartUpValuesAndSystemSettings) {
    InitSystemInterface();
    EXPECT_EQ(HScrollBarHeight, GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(VScrollBarWidth, GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(EdgeWidth, GetSystemMetrics(SM_CXEDGE));
    EXPECT_EQ(ArialFontName, u"Arial");
    DoneSystemInterface();
    EXPECT_TRUE(ArialFontName.empty());

    EXPECT_FALSE(SnapToDefaultButton());
    NONCLIENTMETRICSW metrics;
    ASSERT_TRUE(GetNonClientMetrics(metrics));
    EXPECT_EQ(metrics.cbSize, 500u);
    EXPECT_EQ(metrics.iScrollWidth, GetSystemMetrics(SM_CXVSCROLL));
}
