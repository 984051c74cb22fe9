// The hyphenation dialogs driven by script.
#include "proofing/hyphenation/HyphenationDialogs.h"

#include <gtest/gtest.h>

#include "../../framework/ShownMainForm.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/base/Units.h"
#include "framework/testing/DialogDriver.h"
#include "proofing/hyphenation/Hyphenation.h"

namespace {

using namespace proofing;
using testing_support::DialogDriver;
using testing_support::FormDriver;

// The measurement unit is program-wide state, so the fixture saves it once the main form is up and
// puts it back before the form closes. A test may change the unit freely in between, because
// TearDown restores the saved value and not the 1 set here.
class HyphenationDialogsTest : public ::testing::Test, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        ShowMainForm();
        unit_ = MeasurementUnit();
        // The scripts type zones in inches: "0.5" has to come back as 720 twips, which holds only
        // at 1440 twips to the unit.
        SetMeasurementUnit(1);
    }
    void TearDown() override {
        SetMeasurementUnit(unit_);
        CloseMainForm();
    }
    int unit_ = 0;
};

TEST_F(HyphenationDialogsTest, OptionsKeepTheZoneInRangeAndReadNoLimitAsZero) {
    DialogDriver driver;
    driver.OnModal("THyphOptForm", [&](FormDriver& f) {
        EXPECT_EQ(f.Form()->GetTextW(), u"Hyphenation: English (United States)");
        EXPECT_EQ(f.ReadText("HyphLimitEdt"), u"No limit");
        f.SetChecked("AutoBx", true);
        // Going through 3 first proves that "No limit" is produced by the 0 typed next and is not
        // merely the text the dialog opened with.
        f.SetText("HyphLimitEdt", u"3");
        f.SetText("HyphLimitEdt", u"0");
        EXPECT_EQ(f.ReadText("HyphLimitEdt"), u"No limit");
        f.SetText("HyphZoneEdt", u"0.01");  // below 144 twips: the dialog stays
        // The answer is queued before OK is pressed, because the message box opens and closes
        // inside that call.
        driver.AnswerMessageDialogs({mrOk});
        f.PressOk();
        EXPECT_TRUE(f.Form()->HasWindow() && f.Form()->ModalResult == mrNone);
        // 0.5 inch is 0.5 * 1440 = 720 twips, well above the lower bound of 144, so this OK closes
        // the dialog.
        f.SetText("HyphZoneEdt", u"0.5");
        f.PressOk();
    });
    THyphenationSettings settings;
    settings.zone = 100;  // out of range on the way in
    settings.limit = 0;
    // The result tells the caller how the dialog ended: 0 here for OK, 1 after Cancel and 2 after
    // the manual button in the tests below.
    EXPECT_EQ(ShowHyphenationOptions(settings, 9), 0);
    EXPECT_EQ(settings.autoHyphenation, 1);
    EXPECT_EQ(settings.limit, 0);
    EXPECT_EQ(settings.zone, 720);
    // Exactly one message: the refused 0.01 raised it, while the out-of-range 100 passed in and
    // the second OK raised none.
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
}

// OK without a change keeps the zone as it was, though centimetres show it rounded
// (360 twips read back from "0.64 cm" would be 363), and the limit as given.
TEST_F(HyphenationDialogsTest, AnUnchangedZoneKeepsItsTwips) {
    SetMeasurementUnit(UNIT_CM);
    DialogDriver driver;
    driver.OnModal("THyphOptForm", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("HyphLimitEdt"), u"2");
        f.PressOk();
    });
    THyphenationSettings settings;
    settings.zone = 360;
    settings.limit = 2;
    EXPECT_EQ(ShowHyphenationOptions(settings, 9), 0);
    EXPECT_EQ(settings.zone, 360);
    EXPECT_EQ(settings.limit, 2);
}

TEST_F(HyphenationDialogsTest, CustomizeNormalisesAddsAndReplacesAndCancelRestores) {
    // This is a reference into the program's own manager, so changes to it outlast the dialogs and
    // the test. That is why the custom patterns are emptied at the end.
    TLangHyphData& data = GetHyphManager().GetLangData(0x0409);
    data.SetCustomPatterns({"draught"});
    DialogDriver driver;
    // The customize dialog opens from within the options dialog, so both scripts are registered
    // before the outer one is shown. The inner dialog is confirmed and the outer one then
    // cancelled.
    driver.OnModal("THyphOptForm", [&](FormDriver& f) {
        f.Click("CustomizeBtn");
        f.PressCancel();
    });
    driver.OnModal("TCustomizeHyphForm", [&](FormDriver& f) {
        EXPECT_EQ(f.Form()->GetTextW(), u"Customize Hyphenation: English (United States)");
        f.SetText("PatternEdt", u" com--bi-na-tion- ");
        EXPECT_TRUE(f.IsEnabled("AddBtn"));
        f.Click("AddBtn");
        // The capital makes no difference to the match with the existing "draught", so the button
        // turns from adding to replacing.
        f.SetText("PatternEdt", u"Draught");
        EXPECT_EQ(f.ReadText("AddBtn"), u"&Replace");
        f.Click("AddBtn");
        auto& form = *static_cast<TCustomizeHyphForm*>(f.Form());
        // Two entries and not three: "Draught" took the place of "draught", and the new pattern
        // sorts before it.
        ASSERT_EQ(form.PatternLstBx->Items.GetCount(), 2);
        EXPECT_EQ(form.PatternLstBx->Items.GetWide(0), u"com-bi-na-tion");
        EXPECT_EQ(form.PatternLstBx->Items.GetWide(1), u"Draught");
        f.PressOk();
    });
    THyphenationSettings settings;
    EXPECT_EQ(ShowHyphenationOptions(settings, 9), 1);
    EXPECT_EQ(data.CustomPatterns, (std::vector<std::string>{"draught"}));  // Cancel restored them

    // The same edits confirmed.
    driver.OnModal("TCustomizeHyphForm", [&](FormDriver& f) {
        f.SetText("PatternEdt", u" com--bi-na-tion- ");
        f.Click("AddBtn");
        f.PressOk();
    });
    // Called directly, without the options dialog around it, so no outer Cancel can undo what OK
    // stores.
    EXPECT_TRUE(CustomizeHyphenation(data, u""));
    EXPECT_EQ(data.CustomPatterns, (std::vector<std::string>{"com-bi-na-tion", "draught"}));
    std::vector<int> points;
    data.GetBreakPoints("combination", points);
    // Each point is the number of letters before a break: com is 3, com-bi is 5 and com-bi-na is
    // 7.
    EXPECT_EQ(points, (std::vector<int>{3, 5, 7}));
    data.SetCustomPatterns({});
}

TEST_F(HyphenationDialogsTest, ManualAsksBeforeSwitchingAutomaticOff) {
    DialogDriver driver;
    driver.OnModal("THyphOptForm", [&](FormDriver& f) {
        f.SetChecked("AutoBx", true);
        // 7 is the answer No, which must leave both the dialog and the tick as they are; the 6
        // queued later is Yes.
        driver.AnswerMessageDialogs({7});
        f.Click("ManBtn");  // No: back to the dialog
        EXPECT_TRUE(f.IsChecked("AutoBx"));
        driver.AnswerMessageDialogs({6});
        f.Click("ManBtn");
    });
    THyphenationSettings settings;
    // Yes closes the dialog with 2 and clears the automatic setting, although the script had
    // ticked its box.
    EXPECT_EQ(ShowHyphenationOptions(settings, 9), 2);
    EXPECT_EQ(settings.autoHyphenation, 0);
    ASSERT_EQ(driver.MessageDialogs().size(), 2u);
    EXPECT_EQ(driver.MessageDialogs()[0].OptionalMessage, 28);
}

TEST_F(HyphenationDialogsTest, ManualHyphenationClampsTheClickedBreak) {
    DialogDriver driver;
    driver.OnModal("TManualHyphForm", [&](FormDriver& f) {
        auto& form = *static_cast<TManualHyphForm*>(f.Form());
        THyphenationBox& box = *form.Box;
        // "hyphenation" has 11 letters and 2 must stay on the right, so a break after 9 is the
        // last one allowed.
        EXPECT_EQ(box.Selected(), 9);  // the last suggestion in range
        EXPECT_TRUE(f.IsVisible("Lbl2"));
        // The word is drawn centred in the box, so a letter boundary has to be shifted by half the
        // spare width to become a click position.
        const int left = (box.Width() - box.TextSize().cx) / 2;
        const POINT beforeSecond{left + box.Boundaries()[1], box.Height() / 2};
        f.ClickAt("HyphBox", beforeSecond);
        // The click falls after the first letter; a break there would leave 1 letter on the left,
        // so it moves to 2.
        EXPECT_EQ(box.Selected(), 2);  // KeepLeft 2
        EXPECT_TRUE(f.IsEnabled("YesBtn"));
        f.Click("YesBtn");
    });
    int position = 0;
    EXPECT_TRUE(AskManualHyphenation("hyphenation", 9, {2, 5, 9}, position, 2, 2));
    EXPECT_EQ(position, 2);

    // No still returns true but sets the position to -1, meaning no break for this word, while
    // Cancel returns false.
    driver.OnModal("TManualHyphForm", [&](FormDriver& f) { f.Click("NoBtn"); });
    EXPECT_TRUE(AskManualHyphenation("hyphenation", 9, {}, position, 2, 2));
    EXPECT_EQ(position, -1);
    driver.OnModal("TManualHyphForm", [&](FormDriver& f) { f.Click("CancelBtn"); });
    EXPECT_FALSE(AskManualHyphenation("hyphenation", 9, {}, position, 2, 2));
}

// The manual-hyphenation dialog comes back where the user last left it, its left and bottom
// edges kept, frame included.
TEST_F(HyphenationDialogsTest, ManualHyphenationReturnsWhereItWasLeft) {
    DialogDriver driver;
    int bottom = 0;
    driver.OnModal("TManualHyphForm", [&](FormDriver& f) {
        TForm& dialog = *f.Form();
        dialog.SetBounds(7, 40, dialog.Width(), dialog.Height());
        // Kept outside the script so that the second dialog can be compared with it. The bottom
        // edge is used because the top depends on the height.
        bottom = dialog.Top() + dialog.Height();
        f.Click("NoBtn");
    });
    int position = 0;
    EXPECT_TRUE(AskManualHyphenation("hyphenation", 9, {2, 5, 9}, position, 2, 2));
    driver.OnModal("TManualHyphForm", [&](FormDriver& f) {
        EXPECT_EQ(f.Form()->Left(), 7);
        EXPECT_EQ(f.Form()->Top() + f.Form()->Height(), bottom);
        f.Click("NoBtn");
    });
    EXPECT_TRUE(AskManualHyphenation("hyphenation", 9, {}, position, 2, 2));
}

}  // namespace
