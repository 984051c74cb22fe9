// The dialog runner: a modal form driven by keys through its own loop (Tab order, access keys,
// arrows in a group, the default button on Enter, Cancel on Esc), the owner disabled while it
// runs, and the item calls.
#include <gtest/gtest-spi.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "DialogTesting.h"
#include "platform/gdi/DeviceContext.h"

namespace dialog_tests {
namespace {

using testing_support::GuiHarness;

// Runs one small form through the dialog runner and records what happened to it. Form builds the
// template, FormProc handles its messages, and the fixture's Run queues the scripted steps and
// blocks in DialogBoxIndirectParamW until the form ends. FormProc is a plain function, so it
// reaches the running test's results through g_outcome, which the fixture sets and clears. Steps
// add their own notes to the same log, so its order shows how initialisation and input followed
// each other. Later tests create the form modeless to check item calls and the layout at other
// resolutions and screen sizes.
struct Outcome {
    std::u16string name;
    UINT bold = 0;
    int radio = 0;
    std::vector<std::string> log;
};
// Points at the current fixture's outcome and is null between tests. FormProc uses it unchecked,
// so a form must be created and ended within a test.
Outcome* g_outcome = nullptr;

constexpr int kName = 10;
constexpr int kBold = 11;
constexpr int kLeft = 12;
constexpr int kRight = 13;

// Logs the control offered the focus and the creation parameter, then collects the controls' state
// when OK or Cancel is clicked. Returning TRUE at WM_INITDIALOG lets the dialog set that first
// focus itself.
INT_PTR FormProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        g_outcome->log.push_back("init first=" + std::to_string(IdOf(reinterpret_cast<HWND>(wParam))) +
                                 " param=" + std::to_string(lParam));
        CheckRadioButton(dialog, kLeft, kRight, kLeft);
        return TRUE;
    }
    // Enter, Esc and WM_CLOSE arrive here as clicks too, so the tests see one path for ending the
    // form by key, button or close.
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        char16_t buffer[64] = {};
        // The controls are read before EndDialog, because they no longer exist once the modal call
        // has returned. Cancel collects them as well, and the access key test relies on that.
        GetDlgItemTextW(dialog, kName, buffer, 64);
        g_outcome->name = buffer;
        g_outcome->bold = IsDlgButtonChecked(dialog, kBold);
        g_outcome->radio = IsDlgButtonChecked(dialog, kRight) ? kRight : kLeft;
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// The order of the items carries meaning: the label stands just before the edit, so Alt+N leads to
// the edit. WS_GROUP on Left and on OK bounds the radio group, and Right has no WS_TABSTOP, so it
// is reached by arrow and not by Tab. Positions and sizes are in dialog units.
platform::DialogTemplate Form() {
    platform::DialogTemplate t;
    t.caption = u"Form";
    t.cx = 180;
    t.cy = 90;
    t.items = {
        {u"Static", u"&Name:", 9, 0, 5, 5, 40, 10},
        {u"Edit", u"", kName, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 50, 5, 100, 12},
        {u"Button", u"&Bold", kBold, BS_AUTOCHECKBOX | WS_TABSTOP, 5, 22, 60, 12},
        {u"Button", u"&Left", kLeft, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 5, 38, 60, 12},
        {u"Button", u"&Right", kRight, BS_AUTORADIOBUTTON, 70, 38, 60, 12},
        {u"Button", u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 60, 70, 50, 14},
        {u"Button", u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 120, 70, 50, 14},
    };
    return t;
}

class DialogRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_outcome = &outcome;
        owner = MakeTopLevel(u"Owner", {50, 50, 650, 450});
        gui.RunUntilIdle();
    }
    void TearDown() override { g_outcome = nullptr; }

    // The steps must be queued before the call, since DialogBoxIndirectParamW does not return
    // until the form ends. The 42 is the creation parameter that FormProc writes to the log.
    INT_PTR Run(std::vector<std::function<void()>> steps) {
        gui.ScriptModal(std::move(steps));
        platform::DialogTemplate t = Form();
        return DialogBoxIndirectParamW(nullptr, &t, owner, FormProc, 42);
    }
    void Note(const std::string& what) { outcome.log.push_back(what); }
    // Gives 0 when nothing has the focus.
    static int FocusId() { return IdOf(GetFocus()); }

    GuiHarness gui;
    HWND owner = nullptr;
    Outcome outcome;
};

TEST_F(DialogRunnerTest, TypedTextTabAndEnterReachTheDefaultButton) {
    bool ownerDisabled = false;
    INT_PTR r = Run({
        [&] {
            // Read inside a step, as the owner is disabled only while the form runs; the check
            // after the call expects it enabled again.
            ownerDisabled = !IsWindowEnabled(owner);
            Note("focus " + std::to_string(FocusId()));
            TypeKeys(u"hi");
        },
        [&] { Tap(VK_TAB); },
        [&] {
            Note("focus " + std::to_string(FocusId()));
            // Tab has moved the focus to the check box, so Space checks it. Enter in the next step
            // still reaches OK, as a check box does not take over the default.
            Tap(VK_SPACE);
        },
        [&] { Tap(VK_RETURN); },
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(outcome.name, u"hi");
    EXPECT_EQ(outcome.bold, BST_CHECKED);
    // The init line comes first, so FormProc saw WM_INITDIALOG before the first step ran.
    EXPECT_EQ(outcome.log, (std::vector<std::string>{"init first=10 param=42", "focus 10", "focus 11"}));
}

TEST_F(DialogRunnerTest, TabOrderSkipsTheGroupAndAFocusedButtonTakesTheDefault) {
    std::vector<int> focus;
    bool okLostDefault = false;
    INT_PTR r = Run({
        [&] { Tap(VK_TAB); },                                  // Bold
        [&] { focus.push_back(FocusId()), Tap(VK_TAB); },      // Left (the group's stop)
        [&] { focus.push_back(FocusId()), Tap(VK_TAB); },      // OK
        [&] { focus.push_back(FocusId()), Tap(VK_TAB); },      // Cancel
        [&] {
            focus.push_back(FocusId());
            // The focused control is a direct child of the form, so its parent is the dialog.
            HWND ok = GetDlgItem(GetParent(GetFocus()), IDOK);
            // While Cancel has the focus it is the default button, and OK must have dropped to the
            // plain push button style.
            okLostDefault = (GetWindowLongW(ok, GWL_STYLE) & BS_TYPEMASK) == BS_PUSHBUTTON;
            Chord({VK_SHIFT, VK_TAB});
        },
        [&] { focus.push_back(FocusId()), Tap(VK_TAB); },
        [&] { focus.push_back(FocusId()), Tap(VK_TAB); },      // wraps to the name box
        [&] { focus.push_back(FocusId()), Chord({VK_SHIFT, VK_TAB}); },
        [&] { Tap(VK_RETURN); },                               // the focused Cancel button
    });
    // Right never appears, as the group has one tab stop. From Cancel, Shift+Tab goes back to OK,
    // then Tab passes Cancel and wraps to the name box.
    EXPECT_EQ(focus, (std::vector<int>{kBold, kLeft, IDOK, IDCANCEL, IDOK, IDCANCEL, kName}));
    EXPECT_TRUE(okLostDefault);
    // The last Shift+Tab wraps backwards from the name box to Cancel. That stop is not in the
    // list, but Enter ending the form with IDCANCEL shows it.
    EXPECT_EQ(r, IDCANCEL);
}

TEST_F(DialogRunnerTest, AccessKeysArrowsAndEsc) {
    std::vector<int> focus;
    INT_PTR r = Run({
        [&] { Chord({VK_MENU, 'B'}); },   // checks Bold and focuses it
        [&] { focus.push_back(FocusId()), Tap('N'); },  // a letter a button ignores: the label's control
        [&] { focus.push_back(FocusId()), Chord({VK_MENU, 'L'}); },
        [&] { focus.push_back(FocusId()), Tap(VK_RIGHT); },  // the next radio button, checked
        [&] { focus.push_back(FocusId()), Tap(VK_ESCAPE); },
    });
    // Alt+B lands on Bold, plain N on the name box, Alt+L on Left and the right arrow on Right.
    // Each step records where the step before it led.
    EXPECT_EQ(focus, (std::vector<int>{kBold, kName, kLeft, kRight}));
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(outcome.bold, BST_CHECKED);
    EXPECT_EQ(outcome.radio, kRight);
    EXPECT_EQ(outcome.name, u"");  // "n" went to no edit
}

TEST_F(DialogRunnerTest, NextControlMessageDefaultIdAndClose) {
    int def = 0, afterSet = 0;
    int focused = 0;
    INT_PTR r = Run({
        [&] {
            HWND dialog = GetActiveWindow();
            // Only the low word is the id; the high word holds DC_HASDEFID, which the second
            // reading checks too.
            def = LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0));
            SendMessageW(dialog, DM_SETDEFID, IDCANCEL, 0);
            afterSet = static_cast<int>(SendMessageW(dialog, DM_GETDEFID, 0, 0));
            // A nonzero lParam makes wParam a window handle. With lParam 0, as below, wParam is a
            // direction, and 1 means the previous control.
            SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kBold)), TRUE);
            // SendMessageW returns after the focus has moved, so it can be read in the same step,
            // unlike the effect of an injected key.
            focused = FocusId();
            SendMessageW(dialog, WM_NEXTDLGCTL, 1, 0);  // back one: the name box
            // Packs both ids into one number: Bold is 11 and the name box 10, so 1110 is expected.
            focused = focused * 100 + FocusId();
            // Posted, so this step returns before the close is handled. The close reaches FormProc
            // as a click on Cancel.
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        },
    });
    EXPECT_EQ(def, IDOK);
    EXPECT_EQ(afterSet, static_cast<int>(MAKELONG(IDCANCEL, DC_HASDEFID)));
    EXPECT_EQ(focused, kBold * 100 + kName);
    EXPECT_EQ(r, IDCANCEL);
}

// No steps are queued, so a loop that started anyway would wait for input and fail the test. The
// result 77 is no button's id, so it can only come from the EndDialog call.
TEST_F(DialogRunnerTest, EndedDuringInitNeverRunsTheLoop) {
    struct Ends {
        static INT_PTR Proc(HWND dialog, UINT msg, WPARAM, LPARAM) {
            if (msg == WM_INITDIALOG)
                EndDialog(dialog, 77);
            return FALSE;
        }
    };
    platform::DialogTemplate t = Form();
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, owner, Ends::Proc, 0), 77);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogRunnerTest, AnUnscriptedRunFailsTheTestAndEnds) {
    platform::DialogTemplate t = Form();
    INT_PTR r = 0;
    // Passes only if the statement reports exactly one non-fatal failure containing this text. The
    // statement runs in place, so it can assign the local r.
    EXPECT_NONFATAL_FAILURE(r = DialogBoxIndirectParamW(nullptr, &t, owner, FormProc, 0), "waited for input");
    // The abandoned run ends as a cancel, and the owner has to be usable again afterwards.
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(DialogRunnerTest, ModelessItemCallsAndDialogUnits) {
    platform::DialogTemplate t = Form();
    // A modeless form is shown at creation only with this style; the modal call shows the form by
    // itself.
    t.style |= WS_VISIBLE;
    HWND dialog = CreateDialogIndirectParamW(nullptr, &t, owner, FormProc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog));
    // TRUE writes the value as signed, so the edit holds "-12" and not a large unsigned number.
    EXPECT_TRUE(SetDlgItemInt(dialog, kName, static_cast<UINT>(-12), TRUE));
    BOOL ok = FALSE;
    EXPECT_EQ(static_cast<int>(GetDlgItemInt(dialog, kName, &ok, TRUE)), -12);
    EXPECT_TRUE(ok);
    SetDlgItemTextW(dialog, kName, u"12x");
    GetDlgItemInt(dialog, kName, &ok, FALSE);
    // A letter after the digits makes the whole conversion fail. The flag was TRUE from the call
    // before, so the change shows.
    EXPECT_FALSE(ok);
    EXPECT_EQ(SendDlgItemMessageW(dialog, kLeft, BM_GETCHECK, 0, 0), BST_CHECKED);

    // The edit was placed at 50,5 dialog units of the interface font.
    RECT units{50, 5, 150, 17};
    // The rectangle holds edges, not sizes: 150 is 50 + 100 and 17 is 5 + 12, from the edit's
    // entry in Form.
    ASSERT_TRUE(MapDialogRect(dialog, &units));
    RECT edit;
    GetWindowRect(GetDlgItem(dialog, kName), &edit);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&edit), 2);
    EXPECT_EQ(edit.left, units.left);
    EXPECT_EQ(edit.top, units.top);
    EXPECT_EQ(edit.right - edit.left, units.right - units.left);
    LONG base = GetDialogBaseUnits();
    // A horizontal unit is a quarter of the base character width: with a width of 6, 50 units
    // would make 75 pixels.
    EXPECT_EQ(units.left, MulDiv(50, LOWORD(base), 4));
    // No EndDialog closes a modeless form, so the test destroys it.
    DestroyWindow(dialog);
}

// The platform's own dialogs (open, save, print, colour, message boxes) are laid out in dialog
// units of the interface font: on a screen of twice the resolution the font, and with it every
// control and the dialog itself, is twice as large.
TEST_F(DialogRunnerTest, DialogsGrowWithTheScreensResolution) {
    struct Measure {
        int dialogWidth, editWidth, editHeight, textHeight;
    };
    // Creates the form at the given resolution, measures it and sets 96 again before returning. If
    // creation fails the sizes stay 0, which the assertion on the first width catches.
    auto measure = [&](int dpi) {
        platform::gdi::SetScreenDpi(dpi);
        platform::DialogTemplate t = Form();
        HWND dialog = CreateDialogIndirectParamW(nullptr, &t, owner, FormProc, 0);
        Measure m{};
        if (dialog) {
            RECT client, edit;
            GetClientRect(dialog, &client);
            GetWindowRect(GetDlgItem(dialog, kName), &edit);
            HDC dc = GetDC(nullptr);
            // The text is measured in the dialog's own font. The old font goes back into the DC
            // before it is released.
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
            SIZE text{};
            GetTextExtentPoint32W(dc, u"Ag", 2, &text);
            SelectObject(dc, old);
            ReleaseDC(nullptr, dc);
            m = {client.right, edit.right - edit.left, edit.bottom - edit.top, text.cy};
            DestroyWindow(dialog);
        }
        platform::gdi::SetScreenDpi(96);
        return m;
    };
    const Measure one = measure(96), two = measure(192);
    ASSERT_GT(one.dialogWidth, 0);
    // Heights are rounded to whole pixels at each resolution, so doubling may be off by a pixel or
    // two.
    EXPECT_NEAR(two.textHeight, 2 * one.textHeight, 1);
    EXPECT_NEAR(two.editHeight, 2 * one.editHeight, 2);
    // Widths follow the font's average character, which the larger font rounds a little wider:
    // at least twice as wide, and at most a tenth more than that.
    for (auto [at96, at192] : {std::pair{one.dialogWidth, two.dialogWidth}, std::pair{one.editWidth, two.editWidth}}) {
        // A width of 100 at 96 dpi may be 198 to 220 at 192.
        EXPECT_GE(at192, 2 * at96 - 2);
        EXPECT_LE(at192, 2 * at96 * 11 / 10);
    }
}

}  // namespace
}  // namespace dialog_tests

namespace dialog_tests {
namespace {

// A dialog taller than the work area is laid out in a smaller font, so all of it, its OK and
// Cancel included, lies on screen; one that fits keeps the interface font.
TEST_F(DialogRunnerTest, ADialogLargerThanTheWorkAreaShrinksToFitIt) {
    std::vector<LONG> fontHeights;
    // The tall screen comes first, so fontHeights[0] belongs to the form that fits and
    // fontHeights[1] to the one that must shrink.
    for (int screenHeight : {768, 200}) {
        SCOPED_TRACE(screenHeight);
        platform::gdi::SetScreenSize(1024, screenHeight);
        platform::DialogTemplate t = Form();
        t.cy = 150;  // well over 200 pixels at 96 dpi
        HWND dialog = CreateDialogIndirectParamW(nullptr, &t, owner, FormProc, 0);
        ASSERT_NE(dialog, nullptr);
        RECT frame, cancel;
        GetWindowRect(dialog, &frame);
        GetWindowRect(GetDlgItem(dialog, IDCANCEL), &cancel);
        EXPECT_GE(frame.top, 0);
        EXPECT_LE(frame.bottom, screenHeight);
        // A frame that fits is not enough: Cancel has to lie inside it, so the contents must have
        // shrunk along with the frame.
        EXPECT_LE(cancel.bottom, frame.bottom);
        LOGFONTW used{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof(used), &used);
        // lfHeight is negative when it gives the character height, so only its size is compared.
        fontHeights.push_back(std::abs(used.lfHeight));
        DestroyWindow(dialog);
    }
    // The screen size outlives the form, so it is put back for the tests that follow.
    platform::gdi::SetScreenSize(1024, 768);
    ASSERT_EQ(fontHeights.size(), 2u);
    EXPECT_LT(fontHeights[1], fontHeights[0]);
    // The font may shrink, but not below a height of 8.
    EXPECT_GE(fontHeights[1], 8);
}

}  // namespace
}  // namespace dialog_tests
