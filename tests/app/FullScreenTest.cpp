// Full-screen mode in the running program: what it hides and puts back, Esc, the settings that
// keep elements on screen (also changed in the Options dialog while full screen is on), the
// personalisation wizard leaving it.
#include <gtest/gtest.h>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "framework/App.h"
#include "framework/Menus.h"
#include "platform/Menus.h"
#include "dialogs/options/OptEdFrm.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"
#include "shell/documents/DocDisp.h"
#include "shell/mainwindow/FullScreen.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/mainwindow/StatusBar.h"

#include "ProgramWorld.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

class FullScreenRun : public app_tests::ProgramWorld {
protected:
    static void Command(int id) {
        commands::CommandManager().ExecuteCommand(id);
        Settle();
    }
    static RECT WindowRect(HWND window) {
        RECT r{};
        GetWindowRect(window, &r);
        return r;
    }
    static RECT Monitor(bool workArea) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(MainForm->Handle(), MONITOR_DEFAULTTONEAREST), &info);
        return workArea ? info.rcWork : info.rcMonitor;
    }
    static bool Same(const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    static docwindow::TDocForm& Window(model::TDoc& document) { return *docwindow::DocFormOf(document); }
    // Both rulers on through their commands (off in fresh settings), so that full-screen mode
    // has something to hide.
    static void ShowRulers() {
        ASSERT_EQ(GetOptionsHolder().NormalViewControls[0], 0);
        Command(6060);
        Command(6065);
        ASSERT_EQ(GetOptionsHolder().NormalViewControls[0], 1);
        ASSERT_EQ(Options().ViewControls[1], 1);
    }
};

TEST_F(FullScreenRun, EnteringHidesTheBarsAndEscPutsTheWindowBackAsItWas) {
    Run([&](model::TDoc& document) {
        ShowRulers();
        docwindow::TDocForm& window = Window(document);
        window.SetWindowState(wsNormal);
        window.SetBounds(20, 20, 400, 300);
        Settle();
        const RECT mainBefore = WindowRect(MainForm->Handle());
        const RECT documentBefore = WindowRect(window.Handle());
        ASSERT_TRUE(window.Ruler->Visible && window.VerRuler->Visible);
        ASSERT_TRUE(MainForm->StatusBar->Visible && MainForm->Band->Visible);

        Command(7000);
        ASSERT_TRUE(MainForm->FullScreen());
        // Frameless and without menu bar over the work area (the taskbar stays by default).
        EXPECT_EQ(GetWindowLongPtrW(MainForm->Handle(), GWL_STYLE) & WS_CAPTION, 0);
        EXPECT_EQ(GetMenu(MainForm->Handle()), nullptr);
        {
            const RECT w = WindowRect(MainForm->Handle()), m = Monitor(true);
            EXPECT_TRUE(Same(w, m)) << w.left << "," << w.top << "," << w.right << "," << w.bottom << " vs " << m.left << "," << m.top << "," << m.right << "," << m.bottom;
        }
        // The document fills the window; rulers, status bar and toolbars are gone (the toolbars
        // come back when the pointer reaches the screen's top edge).
        EXPECT_EQ(window.WindowState(), wsMaximized);
        EXPECT_FALSE(window.Ruler->Visible);
        EXPECT_FALSE(window.VerRuler->Visible);
        EXPECT_FALSE(MainForm->StatusBar->Visible);
        SetCursorPos(600, 500);
        Settle();
        EXPECT_FALSE(MainForm->Band->Visible);
        // The hidden elements' commands say why they are off.
        EXPECT_FALSE(commands::CommandManager().IsCommandEnabled(6140));
        EXPECT_FALSE(commands::CommandManager().IsCommandEnabled(6060));

        // Esc in the document leaves full screen.
        SetFocus(window.Handle());
        SendMessageW(window.Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        SendMessageW(window.Handle(), WM_KEYUP, VK_ESCAPE, 0);
        Settle();
        ASSERT_FALSE(MainForm->FullScreen());
        EXPECT_NE(GetWindowLongPtrW(MainForm->Handle(), GWL_STYLE) & WS_CAPTION, 0);
        EXPECT_EQ(GetMenu(MainForm->Handle()), MainForm->MainMenu->Handle());
        EXPECT_TRUE(Same(WindowRect(MainForm->Handle()), mainBefore));
        EXPECT_EQ(window.WindowState(), wsNormal);
        EXPECT_TRUE(Same(WindowRect(window.Handle()), documentBefore));
        EXPECT_TRUE(window.Ruler->Visible && window.VerRuler->Visible);
        EXPECT_TRUE(MainForm->StatusBar->Visible);
        EXPECT_TRUE(MainForm->Band->Visible);
    });
}

TEST_F(FullScreenRun, TheSettingsKeepChosenElementsAndTheOptionsDialogReappliesThem) {
    Run([&](model::TDoc& document) {
        ShowRulers();
        // Menu, rulers and status bar kept; the taskbar hidden: the whole monitor.
        Options().FSGUI = full_screen::kMenu | full_screen::kRulers | full_screen::kStatusBar;
        Command(7000);
        ASSERT_TRUE(MainForm->FullScreen());
        EXPECT_NE(GetMenu(MainForm->Handle()), nullptr);
        EXPECT_TRUE(Same(WindowRect(MainForm->Handle()), Monitor(false)));
        EXPECT_TRUE(MainForm->StatusBar->Visible);
        EXPECT_TRUE(Window(document).Ruler->Visible);

        // The Options dialog's full-screen boxes: the status bar now hidden too, at once.
        dialogs::LastOptionsPage = dialogs::kViewPage;
        DialogDriver driver;
        driver.OnModal("Options", [](FormDriver& f) {
            f.SetChecked("FSStatusBarChkBx", true);
            f.PressOk();
        });
        Command(640);
        EXPECT_TRUE(MainForm->FullScreen());
        EXPECT_EQ(Options().FSGUI & full_screen::kStatusBar, 0);
        EXPECT_FALSE(MainForm->StatusBar->Visible);
        EXPECT_TRUE(Window(document).Ruler->Visible);
        Command(7000);
        EXPECT_TRUE(MainForm->StatusBar->Visible);
    });
}

TEST_F(FullScreenRun, ADocumentClosedInFullScreenLeavesTheOthersToBePutBack) {
    Run([&](model::TDoc& first) {
        ASSERT_TRUE(DocDispatcher().NewDocument({}, 0, 0));
        Settle();
        model::TDoc* second = ActiveDocument();
        ASSERT_NE(second, &first);
        Window(first).SetWindowState(wsNormal);
        Window(*second).SetWindowState(wsNormal);
        Window(first).SetBounds(10, 10, 300, 200);
        Window(*second).SetBounds(60, 60, 350, 250);
        Settle();
        const RECT firstBefore = WindowRect(Window(first).Handle());
        Command(7000);
        EXPECT_EQ(Window(*second).WindowState(), wsMaximized);
        second->SetModified(false);
        DocDispatcher().CloseDocument(second, true);
        Settle();
        Command(7000);
        ASSERT_EQ(DocDispatcher().Documents().size(), 1u);
        EXPECT_EQ(Window(first).WindowState(), wsNormal);
        EXPECT_TRUE(Same(WindowRect(Window(first).Handle()), firstBefore));
    });
}

TEST_F(FullScreenRun, ThePersonalisationWizardLeavesFullScreenAndPutsTheWindowStateBack) {
    Run([&](model::TDoc&) {
        const TWindowState before = MainForm->WindowState();
        Command(7000);
        ASSERT_TRUE(MainForm->FullScreen());
        DialogDriver driver;
        driver.AnswerMessageDialogs({IDYES});
        bool shown = false;
        driver.OnModal("TPersonalizeForm", [&](FormDriver& f) {
            shown = true;
            EXPECT_FALSE(MainForm->FullScreen());
            EXPECT_EQ(MainForm->WindowState(), wsMaximized);
            f.PressButton("CancelBtn");
        });
        Command(620);
        EXPECT_TRUE(shown);
        // Full screen is not entered again; the window is as it was before full screen.
        EXPECT_FALSE(MainForm->FullScreen());
        EXPECT_EQ(MainForm->WindowState(), before);
        EXPECT_NE(GetWindowLongPtrW(MainForm->Handle(), GWL_STYLE) & WS_CAPTION, 0);
    });
}

}  // namespace
