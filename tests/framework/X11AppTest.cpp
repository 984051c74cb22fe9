// The application object's tip window and program cursors on a real X server (Xvfb). Skipped,
// with a message, where Xvfb or xdotool is not installed.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/forms/Hints.h"
#include "platform/core/Input.h"
#include "platform/testing/Xvfb.h"

#include <X11/Xlib.h>  // last: its macros would reach our headers

namespace {

// Shows the open hand over its client area, as a control with that cursor does.
class HandForm : public TForm {
public:
    using TForm::TForm;

protected:
    void ControlProc(TMessage& message) override {
        if (message.Msg == WM_SETCURSOR && LOWORD(message.LParam) == HTCLIENT) {
            SetCursor(App->CursorHandle(17));
            message.Result = 1;
            return;
        }
        TForm::ControlProc(message);
    }
};

class X11AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!testing_support::OnPath(tool))
                GTEST_SKIP() << tool << " is not installed (apt-get install xvfb xdotool): not checked on X11";
        ASSERT_TRUE(xvfb.Start()) << "no Xvfb display could be started";
        platform::user::ResetInputState();
        app = std::make_unique<TApp>();
        main = new HandForm(nullptr);
        main->Caption = u"Main";
        main->SetBounds(100, 100, 400, 300);
        app->MainWindowForm = main;
        main->Show();
        UpdateWindow(main->Handle());
        std::string id = std::to_string(xvfb.Screen()->XWindowOf(main->Handle()));
        ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return Focus() == id; }))
            << "the main window never took the X input focus";
    }
    void TearDown() override {
        if (!xvfb.Running())
            return;
        delete main;
        app.reset();
        Pump(std::chrono::milliseconds(50), [] { return false; });
        xvfb.Stop();
        platform::user::ResetInputState();
    }
    bool Pump(std::chrono::milliseconds limit, const std::function<bool()>& done) {
        return testing_support::PumpUntil(limit, done, app ? std::function<void()>([this] { app->DrainMessages(); })
                                                            : std::function<void()>());
    }
    std::string Focus() {
        std::string focus = xvfb.Shell("xdotool getwindowfocus 2>/dev/null");
        while (!focus.empty() && focus.back() == '\n')
            focus.pop_back();
        return focus;
    }

    testing_support::XvfbSession xvfb;
    std::unique_ptr<TApp> app;
    TForm* main = nullptr;
};

TEST_F(X11AppTest, TheTipIsOverrideRedirectAndLeavesTheFocusWhereItWas) {
    std::string before = Focus();
    app->HintWindow->ShowTip({150, 150, 260, 175}, "A tip on the X server");
    unsigned long xid = xvfb.Screen()->XWindowOf(app->HintWindow->Handle());
    ASSERT_NE(xid, 0u);
    Display* dpy = XOpenDisplay((":" + std::to_string(xvfb.Display())).c_str());
    ASSERT_TRUE(dpy);
    XWindowAttributes attributes{};
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] {
        return XGetWindowAttributes(dpy, xid, &attributes) && attributes.map_state == IsViewable;
    })) << "the tip is not mapped";
    EXPECT_TRUE(attributes.override_redirect);
    XCloseDisplay(dpy);
    Pump(std::chrono::milliseconds(200), [] { return false; });
    EXPECT_EQ(Focus(), before);
}

TEST_F(X11AppTest, AProgramCursorShowsItsPictureAndHotSpot) {
    xvfb.WarpPointer(200, 180);
    SetCursor(app->CursorHandle(17));  // the open hand, hot spot in its middle
    PostMessageW(main->Handle(), WM_NULL, 0, 0);
    testing_support::ShownCursor shown;
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return xvfb.Cursor(&shown) && shown.xhot == 16; }));
    ASSERT_EQ(shown.width, 32);
    EXPECT_EQ(shown.yhot, 16);
    EXPECT_EQ(shown.pixels[0] >> 24, 0u) << "the corner is transparent";
    EXPECT_EQ(shown.pixels[4 * 32 + 15], 0xFF000000u) << "a finger's outline";
    SetCursor(app->CursorHandle(1));
}

}  // namespace
