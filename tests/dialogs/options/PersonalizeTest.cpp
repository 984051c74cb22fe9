// The Zovad Azezuradodizore wizard driven by script: the pages offered and the step count, the
// buttons of each page, live changes that Cancel puts back and Finish keeps, the cancel
// question on the close box, the first-run messages, and the attention frame.
#include "dialogs/options/Personalize.h"

#include <gtest/gtest.h>

#include "../DialogWorld.h"
#include "commands/Toolbars.h"
#include "dialogs/options/GUIColor.h"
#include "framework/forms/AttentionFrame.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/ColorSchemes.h"
#include "model/Colors.h"
#include "framework/controls/Panels.h"
#include "framework/testing/DialogDriver.h"
#include "commands/CommandPorts.h"
#include "panels/ControlBrd.h"
#include "platform/Dialogs.h"
#include "shell/settings/Options.h"
#include "shell/startup/StartUp.h"

namespace {

using dialogs::TPersonalizeForm;
using testing_support::DialogDriver;
using testing_support::FormDriver;

// The wizard's pages write straight to global settings, and a finished run keeps them, so the
// fixture saves the chrome colour, button size, load/save flags and colour scheme around each
// test. The colours are put back through the functions that apply them, not by assigning the
// option alone.
class PersonalizeTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        color = dialogs::CurrentChromeColor();
        size = commands::GetToolbarManager().ActiveSettings().ButtonSize;
        backups = Options().LoadSaveFlags;
        scheme = Options().Colors2;
    }
    void TearDown() override {
        dialogs::SetChromeColor(color);
        commands::GetToolbarManager().ActiveSettings().ButtonSize = size;
        Options().LoadSaveFlags = backups;
        dialogs::ApplyColorScheme(scheme, u"");
        DialogWorld::TearDown();
    }
    static TPersonalizeForm& Form(FormDriver& f) { return *dynamic_cast<TPersonalizeForm*>(f.Form()); }
    std::uint32_t color = 0, backups = 0;
    std::string scheme;
    std::uint8_t size = 0;
};

TEST_F(PersonalizeTest, CancelPutsBackWhatThePagesChangedAndFinishKeepsIt) {
    // The starting values differ from what the pages will set, so each live change and each later
    // restore can be told apart from no change.
    dialogs::SetChromeColor(0xFFFFFF);
    commands::GetToolbarManager().ActiveSettings().ButtonSize = 0;
    Options().LoadSaveFlags &= ~0x10u;
    const std::string colors = Options().Colors2;
    DialogDriver driver;
    // The answers are used in order: No to the Cancel button, which keeps the wizard open, then
    // Yes to the close box, which ends it.
    driver.AnswerMessageDialogs({IDNO, IDYES});
    driver.OnModal("TPersonalizeForm", [&](FormDriver& f) {
        TPersonalizeForm& form = Form(f);
        // Page holds a page's number, not its position: there are nine pages, yet the last is
        // number 9. The loops below therefore click Next until a number is reached instead of
        // counting clicks.
        EXPECT_EQ(form.Pages.size(), 9u) << "no sounds page without the basic scheme";
        EXPECT_TRUE(f.IsVisible("InfoBtn"));
        EXPECT_FALSE(f.IsVisible("BackBtn"));
        f.Click("NextBtn");
        EXPECT_EQ(form.Page, 1);
        EXPECT_FALSE(f.IsVisible("InfoBtn")) << "the page has no help topic";
        EXPECT_TRUE(f.IsVisible("BackBtn"));
        f.Click("LargeBtn");
        EXPECT_EQ(commands::GetToolbarManager().ActiveSettings().ButtonSize, 2);
        while (form.Page != 5) f.Click("NextBtn");
        // The light presets come first among the swatches: swatch 10 is dark preset 3, so seven
        // swatches precede the dark ones, and swatch 2 in the second run is light preset 2.
        form.ControlChange(form.Swatches[10]);
        EXPECT_EQ(dialogs::CurrentChromeColor(), dialogs::kDarkChromePresets[3]);
        while (form.Page != 7) f.Click("NextBtn");
        EXPECT_EQ(f.Selection("ColSchemeBox"), 0) << "the colours in force";
        f.Choose("ColSchemeBox", 3);
        // The built-in colours are parsed and written out again before comparing, so that both
        // strings have the form the option is stored in. The palette check then shows that the
        // scheme was applied and not just recorded.
        model::TColorScheme chosen;
        chosen.SetFromHex(BuiltInColorSchemes[3].Colors);
        EXPECT_EQ(Options().Colors2, model::ColorSchemeToHex(chosen));
        EXPECT_EQ(model::ColorManager().UserPalette().Color(model::cePageBackground),
                  chosen.GetColor(model::cePageBackground));
        while (form.Page != 9) f.Click("NextBtn");
        EXPECT_EQ(f.ReadText("NextBtn"), u"&Finish");
        EXPECT_FALSE(f.IsEnabled("BackupBtn2"));
        // The first backup button sets the 0x10 flag at once, without waiting for Finish, and the
        // second button is usable only while backups are on.
        f.Click("BackupBtn1");
        EXPECT_NE(Options().LoadSaveFlags & 0x10u, 0u);
        EXPECT_TRUE(f.IsEnabled("BackupBtn2"));
        f.Click("CancelBtn");  // No
        EXPECT_TRUE(f.Form()->Visible);
        f.PressCloseBox();  // Yes
    });
    // The scripted steps run inside this call, which returns when the wizard closes. After that
    // the four settings must be back at their values from before the run.
    dialogs::RunQuickPersonalization(false);
    ASSERT_EQ(driver.MessageDialogs().size(), 2u) << "no message after the command's run";
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "Are you sure that you want to cancel the personalization of Quillora?");
    EXPECT_EQ(dialogs::CurrentChromeColor(), 0xFFFFFFu);
    EXPECT_EQ(commands::GetToolbarManager().ActiveSettings().ButtonSize, 0);
    EXPECT_EQ(Options().LoadSaveFlags & 0x10u, 0u);
    EXPECT_EQ(Options().Colors2, colors);

    // First run: Finish keeps the choices and says the program is ready.
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("TPersonalizeForm", [&](FormDriver& f) {
        TPersonalizeForm& form = Form(f);
        while (form.Page != 5) f.Click("NextBtn");
        form.ControlChange(form.Swatches[2]);
        while (form.Page != 9) f.Click("NextBtn");
        // On page 9 the Next button is Finish, so this click ends the wizard and keeps swatch 2.
        f.Click("NextBtn");
    });
    dialogs::RunQuickPersonalization(true);
    EXPECT_EQ(dialogs::CurrentChromeColor(), dialogs::kLightChromePresets[2]);
    // The driver's list goes on from the first run: two cancel questions there and one message
    // here make three.
    ASSERT_EQ(driver.MessageDialogs().size(), 3u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(driver.MessageDialogs()[2].Text.rfind("Quillora Word Processor is ready to be used.\r\rTo open", 0), 0u);
}

TEST_F(PersonalizeTest, WhileItRunsTheBandBlinksAndSavesRestAndAFirstRunCancelSaysTheShorterText) {
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDYES, IDOK});
    // A nonzero interval and two set bits make the pause visible. The full flag words are kept, so
    // the checks after the run also cover the bits that should not have changed.
    Options().AutoSave = 3;
    const std::uint32_t spelling = Options().SCFlags | 0x80, edit = Options().EditFlags | 0x1000;
    Options().SCFlags = spelling;
    Options().EditFlags = edit;
    driver.OnModal("TPersonalizeForm", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("NextBtn"), u"&Next >");
        // Safeguard saves, spelling as you type and Vivir Uded rest meanwhile.
        EXPECT_EQ(Options().AutoSave, 0);
        EXPECT_EQ(Options().SCFlags & 0x80u, 0u);
        EXPECT_EQ(Options().EditFlags & 0x1000u, 0u);
        // The toolbar band blinks once a second while its page shows, and stops when it is left.
        ASSERT_EQ(commands::ToolbarSettings().displayState, 1);
        // In total time, the mark is on at 100 and still on at 1000, off at 1100, and on again at
        // 2100: about one second for each phase.
        gui.Advance(100);
        EXPECT_EQ(AttentionFlags(), AttentionFlag::ToolBand) << "at once";
        gui.Advance(900);
        EXPECT_EQ(AttentionFlags(), AttentionFlag::ToolBand);
        gui.Advance(100);
        EXPECT_EQ(AttentionFlags(), 0);
        gui.Advance(1000);
        EXPECT_EQ(AttentionFlags(), AttentionFlag::ToolBand);
        f.Click("NextBtn");
        EXPECT_EQ(AttentionFlags(), 0);
        // The Control Board's page marks the boards.
        TPersonalizeForm& form = Form(f);
        while (form.Page != 4) f.Click("NextBtn");
        // The mark is checked only when the Control Board is shown. The wait of one second gives
        // the blink time to come on, and leaving the page must clear it.
        if (commands::Shell().Option(commands::CommandOption::ControlBoardShown)) {
            gui.Advance(1000);
            EXPECT_TRUE(panels::BoardAttention());
            f.Click("NextBtn");
            EXPECT_FALSE(panels::BoardAttention());
        }
        f.Click("CancelBtn");
    });
    dialogs::RunQuickPersonalization(true);
    EXPECT_EQ(Options().AutoSave, 3);
    EXPECT_EQ(Options().SCFlags, spelling);
    EXPECT_EQ(Options().EditFlags, edit);
    ASSERT_EQ(driver.MessageDialogs().size(), 2u);
    // A first run adds the sentence about default settings, which the question of the command's
    // run lacks.
    EXPECT_EQ(driver.MessageDialogs()[0].Text,
              "Are you sure that you want to cancel the personalization of Quillora? In this case, the default "
              "settings of Quillora will be used.");
    EXPECT_EQ(driver.MessageDialogs()[1].Text.rfind("To open the \"Zovad Azezuradodizore\" dialog again", 0), 0u);
}

// The portable copy's drive going away closes the program without questions: the close box
// ends the wizard at once, and nothing is put back into settings that can no longer be written.
TEST_F(PersonalizeTest, AGoneDriveClosesTheWizardWithoutAQuestionOrARestore) {
    commands::GetToolbarManager().ActiveSettings().ButtonSize = 0;
    DialogDriver driver;
    driver.OnModal("TPersonalizeForm", [&](FormDriver& f) {
        f.Click("NextBtn");
        f.Click("LargeBtn");
        // The flags are set after the button size was changed, so there is something the close
        // could have put back.
        DriveBeingRemoved = DriveRemoved = true;
        f.PressCloseBox();
        EXPECT_EQ(f.Form()->ModalResult, mrCancel) << "closed at once";
    });
    dialogs::RunQuickPersonalization(true);
    // These flags are global, so they are cleared right after the run, before the checks and the
    // fixture's own restore.
    DriveBeingRemoved = DriveRemoved = false;
    EXPECT_TRUE(driver.MessageDialogs().empty()) << "neither the cancel question nor the first-run message";
    EXPECT_EQ(commands::GetToolbarManager().ActiveSettings().ButtonSize, 2) << "nothing put back";
    EXPECT_EQ(AttentionFlags(), 0);
}

// The inner panel covers columns 10 to 39 and rows 8 to 27 of the outer one. The frame is drawn
// inside its edges, so four pixels take up columns 10 to 13 and rows 8 to 11, and (14, 12) is the
// first point within.
TEST_F(PersonalizeTest, TheAttentionFrameIsFourScaledPixelsOfRed) {
    TPanel outer(nullptr), inner(nullptr);
    outer.SetBounds(0, 0, 60, 40);
    outer.SetParent(main);
    inner.SetBounds(10, 8, 30, 20);
    inner.SetParent(&outer);
    gui.RunUntilIdle();
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(60, 40);
    TCanvas& canvas = *bitmap.GetCanvas();
    // A white ground makes untouched pixels easy to tell from the frame. Colours here have red in
    // the lowest byte, so 0x0000FF is red.
    canvas.Brush()->SetColor(static_cast<TColor>(0xFFFFFF));
    canvas.FillRect(RECT{0, 0, 60, 40});
    DrawAttentionFrame(&inner, &outer, canvas.GetHandle());
    EXPECT_EQ(canvas.GetPixel(10, 8), 0x0000FFu);
    EXPECT_EQ(canvas.GetPixel(13, 11), 0x0000FFu);
    EXPECT_EQ(canvas.GetPixel(14, 12), 0xFFFFFFu) << "inside the frame";
    EXPECT_EQ(canvas.GetPixel(9, 8), 0xFFFFFFu) << "outside the control";
    // The outer panel is taken off the main form before both local panels are destroyed at the end
    // of the test.
    outer.SetParent(nullptr);
}

}  // namespace
