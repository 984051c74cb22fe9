// Spotlight Settings driven by script: the first use explaining itself and leaving the spotlight
// off when cancelled, the dimming and height choices as stored, the document windows without
// their spotlight while the dialog is open, and the blinking preview.
#include "dialogs/Spotlight.h"

#include <gtest/gtest.h>

#include "DialogWorld.h"
#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "dialogs/DialogServices.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"
#include "platform/User.h"
#include "shell/settings/Options.h"

namespace {

using dialogs::TSpotlightForm;
using namespace dialogs::SpotlightFlag;
using testing_support::DialogDriver;
using testing_support::FormDriver;

constexpr char kFirstUse[] =
    "Before using it for the first time, please choose your desired settings for the Spotlight mode.";

// Tests here write to the global spotlight options, so both values are saved before and put back
// after each one.
class SpotlightTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        savedFlags = Options().Spotlight;
        savedHeight = Options().SpotlightH;
    }
    void TearDown() override {
        Options().Spotlight = savedFlags;
        Options().SpotlightH = savedHeight;
        DialogWorld::TearDown();
    }
    static TSpotlightForm& Form(FormDriver& f) { return *dynamic_cast<TSpotlightForm*>(f.Form()); }
    std::int32_t savedFlags = 0, savedHeight = 0;
};

TEST_F(SpotlightTest, TheFirstUseExplainsItselfAndTheWindowsShowNoSpotlightMeanwhile) {
    // Sets up what commands::Dialogs() calls; FreeDialogs at the end of the test is its
    // counterpart.
    dialogs::InstallDialogs();
    model::TDoc& doc = OpenCorpusDocument();
    doc.spotlight = 1;
    // The value includes the first-use bit, 0x80: Cancel is expected to turn 0xC9 into 0x49.
    Options().Spotlight = 0x00C9;
    DialogDriver driver;
    // Answers the first-use message, which appears before the form does.
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("TSpotlightForm", [&](FormDriver& f) {
        // The bit is already gone from the form's own flags when the script starts, so neither OK
        // nor Cancel can bring it back.
        EXPECT_EQ(Form(f).Flags & NotSetUp, 0);
        EXPECT_EQ(doc.spotlight, 0) << "no spotlight in the windows while the dialog is open";
        EXPECT_NE(commands::CommandManager().flags & commands::CommandFlag::SpotlightPreview, 0u);
        // Changes a setting before Cancel, so that a choice leaking through would show as 0x69
        // instead of 0x49.
        f.Click("ParBtn");
        f.PressCancel();
    });
    EXPECT_FALSE(commands::Dialogs().SpotlightSettings());
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, kFirstUse);
    EXPECT_EQ(Options().Spotlight, 0x0049) << "Cancel: only the first-use bit goes";
    EXPECT_FALSE(commands::Dialogs().SpotlightNeedsSetUp());
    // The document's own spotlight value, cleared while the form was open, is back after Cancel
    // too.
    EXPECT_EQ(doc.spotlight, 1);
    EXPECT_EQ(commands::CommandManager().flags & commands::CommandFlag::SpotlightPreview, 0u);

    // Set up: no message; OK keeps the choices.
    driver.OnModal("TSpotlightForm", [&](FormDriver& f) {
        f.Click("ParBtn");
        f.PressOk();
    });
    EXPECT_TRUE(commands::Dialogs().SpotlightSettings());
    // ParBtn adds 0x20 to the stored 0x49, which gives 0x69.
    EXPECT_EQ(Options().Spotlight, 0x0069);
    // Still the one message from the first call: the second call showed none.
    EXPECT_EQ(driver.MessageDialogs().size(), 1u);
    dialogs::FreeDialogs();
}

TEST_F(SpotlightTest, DimmingAndTheMinimumHeightAreStoredAsChosen) {
    // Passed by reference and written back on OK, so this test needs no global options.
    std::int32_t flags = Centred, height = 90;
    DialogDriver driver;
    // Meant for the message that refuses OK while the edit holds 7.
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("TSpotlightForm", [&](FormDriver& f) {
        // The strength list stays disabled until DimBox is ticked.
        EXPECT_FALSE(f.IsEnabled("DimBox2"));
        EXPECT_EQ(f.ReadText("HEdit"), u"90");
        f.Click("DimBox");  // strong, untouched
        EXPECT_EQ(Form(f).Flags, Centred | DimStrong);
        f.Click("HBox");
        // A cleared box means height 0, but the edit keeps its text, from which the second click
        // restores 90.
        EXPECT_EQ(Form(f).Height, 0);
        EXPECT_FALSE(f.IsEnabled("HEdit"));
        f.Click("HBox");
        EXPECT_EQ(Form(f).Height, 90) << "the edit's value comes back";
        f.SetText("HEdit", u"120");
        EXPECT_EQ(Form(f).Height, 120);
        f.SetText("HEdit", u"7");  // out of range: kept as typed, the height stays
        // The form takes over valid numbers as they are typed. After 120 the 7 is ignored, so
        // Height stays at 120 while the edit shows 7.
        EXPECT_EQ(Form(f).Height, 120);
        EXPECT_EQ(f.ReadText("HEdit"), u"7");
        f.PressOk();  // refused
        // Stops the script if OK closed the form after all, since the steps below need it open.
        ASSERT_TRUE(f.Form()->Visible);
        f.SetText("HEdit", u"40");
        // Row 3 is the heaviest dimming; it replaces DimStrong in the flags and comes out as
        // dimming 4 in the layout settings below.
        f.Choose("DimBox2", 3);
        f.PressOk();
    });
    EXPECT_TRUE(dialogs::ShowSpotlightSettings(flags, height));
    EXPECT_EQ(driver.MessageDialogs().size(), 1u) << "the edit tells why OK was refused";
    EXPECT_EQ(flags, Centred | DimHeavy);
    EXPECT_EQ(height, 40);
    const layout::SpotlightSettings shown = dialogs::SpotlightSettingsOf(flags, height);
    EXPECT_EQ(shown.dimming, 4);
    EXPECT_FALSE(shown.blur);
    EXPECT_EQ(shown.minBandHeight, 40);
}

TEST_F(SpotlightTest, ThePreviewBlinksUnlessTheCursorIsHidden) {
    const UINT savedBlink = GetCaretBlinkTime();
    // A fixed blink time keeps the machine's own setting out of the result. The saved value is put
    // back once the dialog has closed.
    SetCaretBlinkTime(0);
    std::int32_t flags = Blur | DimModerate, height = 0;
    DialogDriver driver;
    driver.OnModal("TSpotlightForm", [&](FormDriver& f) {
        const int renders = Form(f).Renders;
        const std::u16string bar = Form(f).CursorText;
        gui.Advance(500);
        EXPECT_NE(Form(f).CursorText, bar);
        // One blink costs exactly one render: the cursor text changes and the picture is drawn
        // once.
        EXPECT_EQ(Form(f).Renders, renders + 1);
        f.Click("CursorBox");
        EXPECT_EQ(Form(f).CursorText, u"");
        // Read after the click, because the click itself may draw the preview again.
        const int hidden = Form(f).Renders;
        // Twice the step that caused a blink before, and still no render: a hidden cursor must not
        // keep the preview busy.
        gui.Advance(1000);
        EXPECT_EQ(Form(f).Renders, hidden);
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowSpotlightSettings(flags, height));
    SetCaretBlinkTime(savedBlink);
    // Cancel leaves the caller's flags alone, although CursorBox was clicked.
    EXPECT_EQ(flags, Blur | DimModerate);
}

}  // namespace
