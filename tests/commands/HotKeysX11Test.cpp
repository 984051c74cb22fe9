// Keys typed on a real X server (Xvfb) reach the hot-key manager through a window that
// forwards its keys: Ctrl+S as its key code, every default key held with Ctrl and Alt as its own
// command, and AltGr combinations of a German layout as the characters they type. Skipped, with
// a message, where Xvfb, xdotool or setxkbmap is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
        ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return Focus() == id; }))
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
    // Types a key combination ("ctrl+alt+f") and returns what it did: the commands it ran, or
    // the message of the command it found unavailable, or the characters it typed.
    std::string Press(const std::string& keys) {
        RecordingExecutors::ran().clear();
        host.optional.clear();
        main->Typed.clear();
        Keys().flags &= static_cast<std::uint8_t>(~1u);
        xvfb.Shell("xdotool key --window " + id + " " + keys);
        Pump(std::chrono::seconds(10), [&] {
            return !RecordingExecutors::ran().empty() || !host.optional.empty() || !main->Typed.empty() ||
                   (Keys().flags & 1);
        });
        // Give a second command or character the time to come in after the first.
        Pump(std::chrono::milliseconds(50), [] { return false; });
        std::string done;
        for (commands::CommandId ran : RecordingExecutors::ran())
            done += "ran " + std::to_string(ran) + ";";
        for (const std::string& message : host.optional)
            done += message + ";";
        for (char16_t typed : main->Typed)
            done += "typed " + std::to_string(typed) + ";";
        // A command that keeps quiet when it cannot run (Redo with nothing to redo) shows only
        // that its key was found.
        if (done.empty() && (Keys().flags & 1))
            done = "found;";
        return done;
    }
    // What pressing a key of the command does when it finds it: runs it, or says why not.
    std::string Outcome(commands::CommandId command) {
        if (Manager().IsCommandEnabled(command))
            return "ran " + std::to_string(command) + ";";
        if (Keys().IsSilentCommand(command))
            return "found;";
        return "52: The \"" + Manager().GetCommandHint(command, 2) + "\" command is currently unavailable because " +
               Manager().GetUnavailableReasonText() + ".;";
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
    ASSERT_TRUE(Pump(std::chrono::seconds(10), [&] { return !host.optional.empty(); }));
    EXPECT_EQ(host.optional[0].rfind("52: The \"", 0), 0u) << host.optional[0];
    EXPECT_TRUE(main->Typed.empty());
}

// The X key names of the keys the default table holds with Ctrl and Alt.
std::string XKeyName(std::uint32_t vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return std::string(1, static_cast<char>(vk >= 'A' && vk <= 'Z' ? vk - 'A' + 'a' : vk));
    if (vk >= VK_F1 && vk <= VK_F24)
        return "F" + std::to_string(vk - VK_F1 + 1);
    switch (vk) {
    case VK_INSERT: return "Insert";
    case VK_DELETE: return "Delete";
    case VK_HOME: return "Home";
    case VK_END: return "End";
    case VK_LEFT: return "Left";
    case VK_UP: return "Up";
    case VK_RIGHT: return "Right";
    case VK_DOWN: return "Down";
    case VK_OEM_MINUS: return "minus";
    case VK_OEM_PLUS: return "equal";
    case VK_SUBTRACT: return "KP_Subtract";
    case VK_ADD: return "KP_Add";
    default: return {};
    }
}

std::string XKeys(commands::HotKeyCode code) {
    std::string keys;
    if (code & commands::kCtrlBit)
        keys += "ctrl+";
    if (code & commands::kShiftBit)
        keys += "shift+";
    if (code & commands::kAltBit)
        keys += "alt+";
    return keys + XKeyName((code >> 8) & 0xFF);
}

// Alt held with Ctrl (and Shift) is part of the key: every such default key runs its own
// command, and the same key with Ctrl alone (or Ctrl+Shift) still runs its own.
TEST_F(HotKeysX11Test, CtrlAltKeysRunTheirOwnCommandsAndCtrlKeysTheirs) {
    OpenDocument();
    RecordingExecutors executors;
    // The X server keeps Ctrl+Alt with a function key for switching consoles and never sends
    // it on; a desktop without those server keys does, as here.
    xvfb.Shell("setxkbmap -option srvrkeys:none");
    Pump(std::chrono::milliseconds(200), [] { return false; });
    constexpr commands::HotKeyCode kCtrlAlt = commands::kCtrlBit | commands::kAltBit;
    std::vector<commands::HotKeyCode> codes;
    for (commands::HotKeyCode code : Keys().defaultKeys) {
        if ((code & kCtrlAlt) != kCtrlAlt || (code >> 16) != 0)
            continue;
        codes.push_back(code);
        if (Keys().FindCommand(code & ~commands::kAltBit) >= 0)
            codes.push_back(code & ~commands::kAltBit);
    }
    ASSERT_GE(codes.size(), 10u) << "the table's Ctrl+Alt keys are missing";
    for (commands::HotKeyCode code : codes) {
        const commands::CommandId command = Keys().FindCommand(code);
        ASSERT_GE(command, 0);
        const std::string keys = XKeys(code);
        ASSERT_FALSE(XKeyName((code >> 8) & 0xFF).empty()) << "no X name for key " << ((code >> 8) & 0xFF);
        EXPECT_EQ(Press(keys), Outcome(command)) << keys;
    }
}

// On a layout with AltGr characters, AltGr still types them and runs no command, while Ctrl
// with the left Alt reaches the hot keys.
TEST_F(HotKeysX11Test, CtrlAltKeysAndAltGrCharactersOfAGermanLayout) {
    OpenDocument();
    RecordingExecutors executors;
    xvfb.Shell("setxkbmap de");
    Pump(std::chrono::milliseconds(200), [] { return false; });
    EXPECT_EQ(Press("ISO_Level3_Shift+e"), "typed 8364;");
    EXPECT_EQ(Press("ctrl+alt+f"), Outcome(5051));
    EXPECT_EQ(Press("ctrl+f"), Outcome(Keys().FindCommand(commands::MakeHotKey(commands::kCtrlBit, 'F'))));
}

TEST_F(HotKeysX11Test, AltGrOfAGermanLayoutTypesItsCharacter) {
    xvfb.Shell("setxkbmap de");
    Pump(std::chrono::milliseconds(200), [] { return false; });
    xvfb.Shell("xdotool key --window " + id + " ISO_Level3_Shift+q");
    EXPECT_TRUE(Pump(std::chrono::seconds(10), [&] { return main->Typed == u"@"; })) << "typed: " << main->Typed.size();
    EXPECT_TRUE(host.optional.empty());
    EXPECT_EQ(Keys().flags & 1, 0);
}

}  // namespace
}  // namespace commands_test
