// The system measures and interface fonts at the screen's resolution: what the back end reports
// at start-up is what every size of the window chrome follows.
#include <gtest/gtest.h>

#include "platform/Gdi.h"
#include "platform/User.h"
#include "platform/gdi/DeviceContext.h"

namespace {

// The headless screen at a resolution for one test, back at 96 afterwards.
class AtResolution {
public:
    explicit AtResolution(int dpi) { platform::gdi::SetScreenDpi(dpi); }
    ~AtResolution() { platform::gdi::SetScreenDpi(96); }
};

TEST(ScreenResolution, ChromeMeasuresAndInterfaceFontsFollowTheScreen) {
    struct Row {
        int dpi;
        int caption, scroll, menu, icon, smallIcon, font;
    };
    const Row rows[] = {
        {96, 19, 16, 19, 32, 16, -11},
        {144, 29, 24, 29, 48, 24, -17},  // halves round away from zero
        {192, 38, 32, 38, 64, 32, -22},
    };
    for (const Row& row : rows) {
        AtResolution screen(row.dpi);
        HDC dc = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), row.dpi);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), row.dpi);
        ReleaseDC(nullptr, dc);
        EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), row.caption) << row.dpi;
        EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), row.scroll) << row.dpi;
        EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), row.scroll) << row.dpi;
        EXPECT_EQ(GetSystemMetrics(SM_CYMENU), row.menu) << row.dpi;
        EXPECT_EQ(GetSystemMetrics(SM_CXICON), row.icon) << row.dpi;
        EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), row.smallIcon) << row.dpi;
        // Hairlines and the mouse's slop keep their pixels at any resolution.
        EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1) << row.dpi;
        EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2) << row.dpi;
        EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), 4) << row.dpi;
        EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1) << row.dpi;

        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
        EXPECT_EQ(metrics.iScrollWidth, row.scroll) << row.dpi;
        EXPECT_EQ(metrics.iCaptionHeight, GetSystemMetrics(SM_CYSIZE)) << row.dpi;
        for (const LOGFONTW* font : {&metrics.lfCaptionFont, &metrics.lfMenuFont, &metrics.lfStatusFont,
                                     &metrics.lfMessageFont})
            EXPECT_EQ(font->lfHeight, row.font) << row.dpi;
    }
}

TEST(ScreenResolution, AResolutionOutsideReasonIsIgnored) {
    AtResolution screen(144);
    platform::gdi::SetScreenDpi(0);
    platform::gdi::SetScreenDpi(5000);
    EXPECT_EQ(platform::gdi::GetScreenInfo().dpi, 144);
}

}  // namespace
