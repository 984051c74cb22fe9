// The message box: its buttons, default button and icon by type, the keys that answer it, the
// task-modal run, the trace on stderr and the tests' interceptor.
#include <gtest/gtest-spi.h>

#include <vector>

#include "DialogTesting.h"
#include "platform/testing/DialogAnswers.h"

namespace dialog_tests {
namespace {

using testing_support::GuiHarness;

// Each box test queues steps with the harness before it opens a message box, because the call does
// not return until a step answers the box. A step runs while the box is up, takes the active
// window as the box, copies what it sees into locals held by reference and then presses or clicks
// an answer. The assertions on those locals follow once the call has returned. The last test puts
// prepared answers in place instead, so no step is needed, and reads back the calls they recorded.
class MessageBoxTest : public ::testing::Test {
protected:
    // Every window is asked to be 300 wide and 200 high, so x values of 20 and 400 give windows
    // that do not overlap (20 to 320 and 400 to 700). Running until idle lets the creation
    // messages finish before the test goes on.
    HWND Top(const char16_t* title, int x) {
        HWND hwnd = MakeTopLevel(title, {x, 40, x + 300, 240});
        gui.RunUntilIdle();
        return hwnd;
    }
    // The buttons of the box that runs, in order, as "id caption".
    static std::vector<std::string> Buttons(HWND box) {
        std::vector<std::string> out;
        // The walk starts at the top of the child order and follows the siblings down, so the
        // result also checks the order of the buttons.
        for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            char16_t cls[32] = {};
            GetClassNameW(c, cls, 32);
            // The icon and the text are children too; the class name keeps them out of the list.
            if (std::u16string_view(cls) != u"Button")
                continue;
            std::u16string text = TextOf(c);
            // Each character is narrowed on its own, which holds for ASCII captions such as those
            // in the table.
            out.push_back(std::to_string(IdOf(c)) + " " + std::string(text.begin(), text.end()));
        }
        return out;
    }

    GuiHarness gui;
};

TEST_F(MessageBoxTest, ButtonSetsDefaultsAndAnswers) {
    struct Case {
        UINT type;
        std::vector<std::string> buttons;
        BYTE key;
        int focusId;  // the default button has the focus
        int answer;
    };
    // Enter takes the focused button, so MB_DEFBUTTON2 on Yes/No answers 7. Esc takes Cancel
    // wherever the focus is, and takes OK when that is the sole button. A plain letter answers by
    // its underlined caption without Alt.
    const Case cases[] = {
        {MB_OK, {"1 OK"}, VK_ESCAPE, IDOK, IDOK},
        {MB_OKCANCEL, {"1 OK", "2 Cancel"}, VK_ESCAPE, IDOK, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, {"6 &Yes", "7 &No"}, VK_RETURN, IDYES, IDYES},
        {MB_YESNO | MB_ICONQUESTION, {"6 &Yes", "7 &No"}, 'N', IDYES, IDNO},
        {MB_YESNO | MB_DEFBUTTON2, {"6 &Yes", "7 &No"}, VK_RETURN, IDNO, IDNO},
        {MB_YESNOCANCEL | MB_ICONWARNING, {"6 &Yes", "7 &No", "2 Cancel"}, VK_ESCAPE, IDYES, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {"3 &Abort", "4 &Retry", "5 &Ignore"}, VK_RETURN, IDIGNORE, IDIGNORE},
        {MB_RETRYCANCEL | MB_ICONERROR, {"4 &Retry", "2 Cancel"}, 'R', IDRETRY, IDRETRY},
        {MB_CANCELTRYCONTINUE, {"2 Cancel", "10 &Try Again", "11 &Continue"}, 'C', IDCANCEL, IDCONTINUE},
        {MB_OK | MB_HELP | MB_ICONINFORMATION, {"1 OK", "9 Help"}, VK_RETURN, IDOK, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<std::string> seen;
        int focus = 0;
        bool icon = false;
        gui.ScriptModal({[&] {
            HWND box = GetActiveWindow();
            seen = Buttons(box);
            focus = IdOf(GetFocus());
            // Control 20 is asked for its icon. The result is zero both when it has none and when
            // there is no such control, so either reads as no icon.
            icon = SendDlgItemMessageW(box, 20, STM_GETICON, 0, 0) != 0;
            // The key ends the box, so everything must be read before it.
            Tap(c.key);
        }});
        EXPECT_EQ(MessageBoxExW(nullptr, u"Go on?", u"Quillora", c.type, 0), c.answer);
        EXPECT_EQ(seen, c.buttons);
        EXPECT_EQ(focus, c.focusId);
        EXPECT_EQ(icon, (c.type & MB_ICONMASK) != 0);
    }
}

// A global, since a window procedure is a plain function and cannot capture a test's locals.
int g_helpAsked = 0;
LRESULT HelpOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only help asked from the Help button counts; a request that names another control is passed
    // on uncounted.
    if (msg == WM_HELP && reinterpret_cast<HELPINFO*>(lParam)->iCtrlId == IDHELP)
        ++g_helpAsked;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(MessageBoxTest, EscIsIgnoredWithoutCancelAndHelpAsksTheOwner) {
    // The second step can run only if Esc left the box open. Alt+Y then answers it, so IDYES shows
    // that Esc gave no answer.
    gui.ScriptModal({[] { Tap(VK_ESCAPE); }, [] { Chord({VK_MENU, 'Y'}); }});
    EXPECT_EQ(MessageBoxW(nullptr, u"Keep?", u"Quillora", MB_YESNO), IDYES);

    WNDCLASSW wc;
    wc.lpfnWndProc = HelpOwnerProc;
    wc.lpszClassName = u"HelpOwner";
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, u"HelpOwner", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    g_helpAsked = 0;
    bool open = false;
    // The first step presses Help and the second looks for the same button again, which proves
    // that Help did not close the box.
    gui.ScriptModal({[] { ClickControl(GetDlgItem(GetActiveWindow(), IDHELP)); },
                     [&] {
                         open = GetDlgItem(GetActiveWindow(), IDHELP) != nullptr;
                         ClickControl(GetDlgItem(GetActiveWindow(), IDOK));
                     }});
    EXPECT_EQ(MessageBoxW(owner, u"Go?", u"Quillora", MB_OKCANCEL | MB_HELP), IDOK);
    EXPECT_EQ(g_helpAsked, 1);
    EXPECT_TRUE(open);
}

TEST_F(MessageBoxTest, ABoxThatOutlivesItsScriptIsEndedWithAFailure) {
    int answer = 0;
    gui.ScriptModal({});
    // The failure the harness reports is expected here and so counts as a pass. The non-fatal form
    // of the macro is needed because its statement may write to a local variable.
    EXPECT_NONFATAL_FAILURE(answer = MessageBoxW(nullptr, u"Keep?", u"Quillora", MB_YESNO), "outlived its script");
    // The forced end gives IDCANCEL although a Yes/No box has no Cancel button.
    EXPECT_EQ(answer, IDCANCEL);
}

TEST_F(MessageBoxTest, TaskModalDisablesEveryTopLevelAndSaysItOnStderr) {
    HWND a = Top(u"A", 20), b = Top(u"B", 400);
    // Without an owner and task-modality the box leaves the windows alone.
    bool aloneEnabled = false;
    // The comma makes both windows be read before Enter closes the box.
    gui.ScriptModal({[&] { aloneEnabled = IsWindowEnabled(a) && IsWindowEnabled(b), Tap(VK_RETURN); }});
    MessageBoxW(nullptr, u"Note", u"Quillora", MB_OK);
    EXPECT_TRUE(aloneEnabled);

    std::vector<bool> enabled;
    // The third entry is the box itself, which must stay enabled or it could not be answered.
    gui.ScriptModal({[&] {
        enabled = {IsWindowEnabled(a) != FALSE, IsWindowEnabled(b) != FALSE,
                   IsWindowEnabled(GetActiveWindow()) != FALSE};
        Tap(VK_RETURN);
    }});
    ::testing::internal::CaptureStderr();
    int answer = MessageBoxExW(nullptr, u"Disk full", u"Quillora", MB_TASKMODAL | MB_ICONERROR, 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, true}));
    // Both windows must be usable again as soon as the call returns.
    EXPECT_TRUE(IsWindowEnabled(a));
    EXPECT_TRUE(IsWindowEnabled(b));
    EXPECT_NE(err.find("Quillora: Disk full"), std::string::npos);
}

TEST_F(MessageBoxTest, AnOwnedBoxDisablesTheThreadsWindowsAndShowsTheWholeText) {
    // Only a owns the box; b shows that the thread's other windows are disabled as well.
    HWND a = Top(u"A", 20), b = Top(u"B", 400);
    std::vector<bool> enabled;
    RECT text{}, box{};
    const std::u16string longText(300, u'x');
    gui.ScriptModal({[&] {
        HWND hwnd = GetActiveWindow();
        enabled = {IsWindowEnabled(a) != FALSE, IsWindowEnabled(b) != FALSE};
        // 0xFFFF is the id of the static control that holds the text. Both rectangles are in
        // screen coordinates, so their edges can be compared directly.
        GetWindowRect(GetDlgItem(hwnd, 0xFFFF), &text);
        GetWindowRect(hwnd, &box);
        EXPECT_EQ(GetWindow(hwnd, GW_OWNER), a);
        Tap(VK_RETURN);
    }});
    std::u16string spaced;
    // The 300 letters become 30 groups of ten, each with a space after it, 330 characters in all.
    // The spaces give the box places to wrap.
    for (std::size_t i = 0; i < longText.size(); i += 10)
        spaced += longText.substr(i, 10) + u" ";
    EXPECT_EQ(MessageBoxW(a, spaced.c_str(), nullptr, MB_OK), IDOK);
    EXPECT_EQ(enabled, (std::vector<bool>{false, false}));
    EXPECT_TRUE(IsWindowEnabled(a));
    EXPECT_TRUE(IsWindowEnabled(b));
    EXPECT_GT(text.bottom - text.top, 20);  // wrapped onto several lines
    EXPECT_LE(text.right, box.right);
    EXPECT_LE(box.right - box.left, 1024);
}

// A box is centred over its owner; an owner with no area (a hidden application window, a
// visible popup of size 0 at the origin) gives way to the active window, so the box does not
// open in the screen's corner.
TEST_F(MessageBoxTest, ABoxIsCentredOverItsOwnerOrTheActiveWindowWhenTheOwnerHasNoArea) {
    HWND owner = Top(u"Owner", 20);
    HWND active = Top(u"Active", 400);
    HWND empty = CreateWindowExW(0, u"DialogTestWindow", u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr,
                                 nullptr, nullptr);
    struct Case {
        const char* name;
        HWND owner, over;
    } cases[] = {{"owner with an area", owner, owner}, {"owner without one", empty, active}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second window is made active in both rounds, so the first case shows that an owner
        // with an area wins over the active window.
        SetActiveWindow(active);
        gui.RunUntilIdle();
        RECT box{};
        gui.ScriptModal({[&] {
            GetWindowRect(GetActiveWindow(), &box);
            Tap(VK_RETURN);
        }});
        EXPECT_EQ(MessageBoxW(c.owner, u"Centred", nullptr, MB_OK), IDOK);
        RECT over{};
        GetWindowRect(c.over, &over);
        // Halving an odd sum loses half a pixel, hence the tolerance of 1.
        EXPECT_NEAR((box.left + box.right) / 2, (over.left + over.right) / 2, 1);
        EXPECT_NEAR((box.top + box.bottom) / 2, (over.top + over.bottom) / 2, 1);
    }
    DestroyWindow(empty);
}

TEST_F(MessageBoxTest, ScriptedAnswersComeWithoutAWindow) {
    // The answers are used up in call order: the first box gets IDNO, the second IDRETRY.
    testing_support::MessageBoxAnswers answers({IDNO, IDRETRY});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(nullptr, u"Save?", nullptr, MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"Again?", u"Disk", MB_RETRYCANCEL), IDRETRY);
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(answers.Calls().size(), 2u);
    // A null caption is recorded as "Error", and the trace uses the same word.
    EXPECT_EQ(answers.Calls()[0].caption, u"Error");
    EXPECT_EQ(answers.Calls()[0].text, u"Save?");
    EXPECT_EQ(answers.Calls()[1].type, MB_RETRYCANCEL);
    EXPECT_NE(err.find("Error: Save?"), std::string::npos);
}

}  // namespace
}  // namespace dialog_tests
