// Keys typed on a real X server (Xvfb) reach the hot-key manager through a window that
// forwards its keys: Ctrl+S as its key code, and AltGr combinations of a German layout as the
// characters they type. Skipped, with a message, where Xvfb, xdotool or setxkbmap is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "HotKeysTestSupport.h"
#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "platform/core/Input.h"
#include "platform/testing/Xvfb.h"

namespace commands_test {
namespace {

// Forwards its keys to the hot-key manager and records the characters it is given.
class KeyForm : public TForm {
public:
    using TForm::TForm;
    std::u16string Typed;

protected:
    void ControlProc(TMessage& message) override {
        if (message.Msg == WM_CHAR)
            Typed.push_back(static_cast<char16_t>(message.WParam));
        TForm::ControlProc(message);
    }
};

class HotKeysX11Test : public HotKeysTest {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "setxkbmap"})
            if (!testing_support::OnPath(tool))
                GTEST_SKIP() << tool << " is not installed (apt-get install xvfb xdotool x11-xkb-utils): not checked on X11";
        HotKeysTest::SetUp();
        ASSERT_TRUE(xvfb.Start()) << "no Xvfb display could be started";
        platform::user::ResetInputState();
        app = std::make_unique<TApp>();
        main = new KeyForm(nullptr);
        main->Caption = u"Keys";
        main->RouteKeysToHotKeys = true;
        main->SetBounds(100, 100, 300, 200);
        app->MainWindowForm = main;
        main->Show();
        UpdateWindow(main->Handle());
        id = std::to_string(xvfb.Screen()->XWindowOf(main->Handle()));
        ASSERT_TRUE(Pump(std::chrono::seconds(5), [&] { return Focus() == id; }))
            << "the window never took the X input focus";
    }
    void TearDown() override {
        if (xvfb.Running()) {
            delete main;
            app.reset();
            Pump(std::chrono::milliseconds(50), [] { return false; });
            xvfb.Stop();
            platform::user::ResetInputState();
        }
        HotKeysTest::TearDown();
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
    KeyForm* main = nullptr;
    std::string id;
};

TEST_F(HotKeysX11Test, CtrlSReachesTheManagerAsItsKeyCode) {
    // Ctrl+S made Copy's only key: without a document Copy tells why it cannot run, which
    // shows the code 0x5304 was looked up.
    Keys().StoreBinding(3340, {0x5304});
    xvfb.Shell("xdotool key --window " + id + " ctrl+s");
    ASSERT_TRUE(Pump(std::chrono::seconds(3), [&] { return !host.optional.empty(); }));
    EXPECT_EQ(host.optional[0].rfind("52: The \"", 0), 0u) << host.optional[0];
    EXPECT_TRUE(main->Typed.empty());
}

TEST_F(HotKeysX11Test, AltGrOfAGermanLayoutTypesItsCharacter) {
    xvfb.Shell("setxkbmap de");
    Pump(std::chrono::milliseconds(200), [] { return false; });
    xvfb.Shell("xdotool key --window " + id + " ISO_Level3_Shift+q");
    EXPECT_TRUE(Pump(std::chrono::seconds(3), [&] { return main->Typed == u"@"; })) << "typed: " << main->Typed.size();
    EXPECT_TRUE(host.optional.empty());
    EXPECT_EQ(Keys().flags & 1, 0);
}

}  // namespace
}  // namespace commands_test
