// The writing target: its counting, its panel and its dialog driven by script.
#include "shell/writing/WritingTarget.h"

#include <gtest/gtest.h>

#include "../../framework/ShownMainForm.h"
#include "../../model/DocBuilder.h"
#include "../ProgramWorld.h"
#include "framework/testing/DialogDriver.h"
#include "shell/settings/Options.h"

namespace {

using model_test::Load;
using model_test::MakeDoc;
using model_test::Stream;
using testing_support::DialogDriver;
using testing_support::FormDriver;

void SetParagraph(model::TDoc& doc, int index, const char* text) { Load(*doc.Paragraph(index), Stream().Text(text).End()); }
void AddParagraph(model::TDoc& doc, const char* text) {
    Load(*doc.AppendParagraph(model::Story::Main), Stream().Text(text).End());
}

// The destructor's body runs before the members are destroyed, so ForgetWritingTarget still gets a
// living document.
class WritingTarget : public ::testing::Test {
protected:
    WritingTarget() : doc(MakeDoc({"One two three four five."})) {}
    ~WritingTarget() override { ForgetWritingTarget(*doc); }
    std::unique_ptr<model::TDoc> doc;
};

TEST_F(WritingTarget, CountsWhatWasAddedSinceItWasSet) {
    EXPECT_EQ(CountForWritingTarget(*doc, kTargetWords), 5);
    // The 19 letters and the full stop make 20 characters, the four spaces make 24; the
    // paragraph's end is not counted.
    EXPECT_EQ(CountForWritingTarget(*doc, kTargetCharsWithSpaces), 24);
    EXPECT_EQ(CountForWritingTarget(*doc, kTargetCharsWithoutSpaces), 20);

    SetWritingTarget(*doc, true, 500, kTargetWords);
    // Setting a target stores the present count, and progress is the later count less this
    // baseline: 8 - 5 = 3 after the next paragraph.
    EXPECT_EQ(WritingTargetOf(*doc).baseline, 5);
    AddParagraph(*doc, "six seven eight");
    // The result tells whether this very call reached the target, not whether the progress
    // changed.
    EXPECT_FALSE(UpdateWritingTarget(*doc));
    EXPECT_EQ(WritingTargetOf(*doc).progress, 3);
    EXPECT_EQ(WritingTargetPanel(WritingTargetOf(*doc)).text, u"   3 of 500 words   ");

    // A new amount of the same kind keeps the progress.
    SetWritingTarget(*doc, true, 800, kTargetWords);
    EXPECT_EQ(WritingTargetOf(*doc).progress, 3);
    EXPECT_EQ(WritingTargetOf(*doc).amount, 800);
    // The amount is also remembered in the options, where the dialog takes its defaults from.
    EXPECT_EQ(Options().WritingTarget, 800);
    // Another kind starts afresh from the text as it is.
    SetWritingTarget(*doc, true, 800, kTargetCharsWithSpaces);
    const TWritingTarget chars = WritingTargetOf(*doc);
    EXPECT_EQ(chars.progress, 0);
    // Words and characters cannot be compared, so a change of kind takes a new baseline that
    // includes the paragraph added above.
    EXPECT_EQ(chars.baseline, CountForWritingTarget(*doc, kTargetCharsWithSpaces));
    EXPECT_EQ(WritingTargetPanel(chars).text, u"   0 of 800 chars   ");
}

TEST_F(WritingTarget, RemovingMoreThanWasAddedShowsNothingGainedAndTheNote) {
    SetWritingTarget(*doc, true, 100, kTargetWords);
    SetParagraph(*doc, 0, "One.");
    UpdateWritingTarget(*doc);
    // One word is left of the five in the baseline: 1 - 5 = -4. The stored progress stays
    // negative; only the panel's text and fill stop at 0.
    EXPECT_EQ(WritingTargetOf(*doc).progress, -4);
    const TWritingTargetPanel panel = WritingTargetPanel(WritingTargetOf(*doc));
    EXPECT_EQ(panel.text, u"   0 of 100 words   ");
    EXPECT_EQ(panel.fillPerMille, 0);
    EXPECT_TRUE(panel.removedMore);
    EXPECT_EQ(panel.hint, u"\r\rNote: after setting the writing target, you removed more text than added.");
}

TEST_F(WritingTarget, ReachingItOnceAndRemovingIt) {
    SetWritingTarget(*doc, true, 10, kTargetWords);
    AddParagraph(*doc, "a b c d e f g h i j");
    // Ten added words on a baseline of five give a progress of exactly 10, which already counts as
    // reached.
    EXPECT_TRUE(UpdateWritingTarget(*doc));
    EXPECT_TRUE(WritingTargetOf(*doc).Reached());
    EXPECT_FALSE(UpdateWritingTarget(*doc));  // reached stays reached
    const TWritingTargetPanel panel = WritingTargetPanel(WritingTargetOf(*doc));
    EXPECT_EQ(panel.text, u"   10 of 10 words   ");
    // The fill is in thousandths, so 10 of 10 words give 1000.
    EXPECT_EQ(panel.fillPerMille, 1000);
    EXPECT_TRUE(panel.reached);
    SetWritingTarget(*doc, false, 0, 0);
    EXPECT_FALSE(WritingTargetOf(*doc).Set());
    EXPECT_TRUE(WritingTargetPanel(WritingTargetOf(*doc)).text.empty());
}

// Runs the real dialog on a shown main form. TearDown goes backwards through SetUp: the target is
// forgotten while its document exists, then the form closes, and the program world goes last.
class WritingTargetDialog : public ProgramWorld, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        ProgramWorld::SetUp();
        ShowMainForm();
        doc = MakeDoc({"One two three four five."});
    }
    void TearDown() override {
        ForgetWritingTarget(*doc);
        CloseMainForm();
        ProgramWorld::TearDown();
    }
    std::unique_ptr<model::TDoc> doc;
};

TEST_F(WritingTargetDialog, AmountsOutsideTheRangeKeepItOpen) {
    Options().WritingTarget = 500;
    Options().WritingTargetType = 2;
    DialogDriver driver;
    // One answer for each refused amount below; the count of message dialogs at the end confirms
    // that 1000 raised none.
    driver.AnswerMessageDialogs({mrOk, mrOk});
    // The script has to be registered before ShowWritingTargetDialog, because that call does not
    // return until the dialog is closed.
    driver.OnModal("Writing Target", [](FormDriver& f) {
        // Without a target the box is off and the remembered defaults wait, disabled.
        EXPECT_FALSE(f.IsChecked("ChkBx"));
        EXPECT_FALSE(f.IsEnabled("Edt"));
        EXPECT_EQ(f.ReadText("Edt"), u"500");
        EXPECT_EQ(f.Selection("CmbBx"), 2);
        f.Click("ChkBx");
        EXPECT_TRUE(f.IsEnabled("Edt"));
        EXPECT_TRUE(f.IsEnabled("CmbBx"));
        for (const char16_t* refused : {u"9", u"1000001"}) {
            f.SetText("Edt", refused);
            f.PressOk();
            EXPECT_TRUE(IsWindowVisible(f.Form()->Handle())) << "still open";
        }
        f.SetText("Edt", u"1000");
        f.Choose("CmbBx", 0);
        f.PressOk();
    });
    ASSERT_TRUE(ShowWritingTargetDialog(*doc));
    EXPECT_EQ(driver.MessageDialogs().size(), 2u);
    const TWritingTarget target = WritingTargetOf(*doc);
    EXPECT_EQ(target.amount, 1000);
    // Entry 0 of the box is the count without spaces, so the baseline is 20 and not the 24 with
    // spaces.
    EXPECT_EQ(target.kind, kTargetCharsWithoutSpaces);
    EXPECT_EQ(target.baseline, 20);
}

TEST_F(WritingTargetDialog, AReachedTargetGoesBeforeTheDialogOpens) {
    SetWritingTarget(*doc, true, 10, kTargetWords);
    AddParagraph(*doc, "a b c d e f g h i j");
    ASSERT_TRUE(UpdateWritingTarget(*doc));
    DialogDriver driver;
    driver.OnModal("Writing Target", [](FormDriver& f) {
        EXPECT_FALSE(f.IsChecked("ChkBx"));
        f.PressCancel();
    });
    // Cancelling does not bring the reached target back: it was dropped before the script saw the
    // unticked box.
    EXPECT_FALSE(ShowWritingTargetDialog(*doc));
    EXPECT_FALSE(WritingTargetOf(*doc).Set());
}

}  // namespace
