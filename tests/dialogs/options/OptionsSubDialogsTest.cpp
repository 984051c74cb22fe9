// The small dialogs of the Options dialog driven by script: the font-size list, the optional
// messages' assumed answers, the plain-text choices and the formats' templates.
#include <gtest/gtest.h>

#include <filesystem>

#include "../DialogWorld.h"
#include "dialogs/format/FontSizes.h"
#include "dialogs/options/DocFmtAssocFrm.h"
#include "dialogs/options/OptionalMsg.h"
#include "dialogs/options/TxtSettings.h"
#include "framework/controls/CheckLists.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// Font sizes live in the global options, so the fixture saves them once the base class is set up
// and puts them back before it is torn down. Each OnModal call on the driver registers a script
// for the dialog that a later Show call opens, which is why a script stands above the call that
// runs it.
class OptionsSubDialogsTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        sizes = Options().FontSizes;
    }
    void TearDown() override {
        Options().FontSizes = sizes;
        DialogWorld::TearDown();
    }
    std::vector<std::int32_t> sizes;
    DialogDriver driver;
};

TEST_F(OptionsSubDialogsTest, FontSizesAddRemoveAndRestore) {
    // Starting from the default list makes the row numbers below known: it has 16 sizes, in rows 0
    // to 15, with 20 half-points in row 2.
    Options().FontSizes = DefaultFontSizes();
    driver.OnModal("Font Sizes", [&](FormDriver& f) {
        EXPECT_FALSE(f.IsEnabled("RestoreBtn"));
        f.SetText("UpDnEdt", u"10.1");
        f.Click("AddBtn");  // 20 half-points: already there, only selected
        EXPECT_EQ(f.Selection("LstBx"), 2);
        EXPECT_FALSE(f.IsEnabled("RestoreBtn"));
        // 100 points, or 200 half-points, sorts after the defaults and becomes row 16. The list
        // now differs from the default one, so it can be restored.
        f.SetText("UpDnEdt", u"100");
        f.Click("AddBtn");
        EXPECT_EQ(f.Selection("LstBx"), 16);
        EXPECT_TRUE(f.IsEnabled("RestoreBtn"));
        f.Click("DelBtn");
        EXPECT_EQ(f.Selection("LstBx"), 15);  // the new last entry
        // 10.5 points is 21 half-points, which sorts right after the 20 in row 2 and lands in row
        // 3. The deleted 200 must not show up in the result.
        f.SetText("UpDnEdt", u"10.5");
        f.Click("AddBtn");
        EXPECT_EQ(f.Selection("LstBx"), 3);
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowFontSizesDialog());
    std::vector<std::int32_t> expected = DefaultFontSizes();
    expected.insert(expected.begin() + 3, 21);
    EXPECT_EQ(Options().FontSizes, expected);
    EXPECT_EQ(dialogs::FontSizeText(21), u"10.5");

    // With a single size left, deleting brings up a message, closed by the queued answer 1,
    // instead of emptying the list. Restoring then changes the dialog's list only, so Cancel
    // leaves the option at 20.
    Options().FontSizes = {20};
    driver.AnswerMessageDialogs({1});
    driver.OnModal("Font Sizes", [&](FormDriver& f) {
        f.Click("DelBtn");
        f.Click("RestoreBtn");
        EXPECT_EQ(f.Selection("LstBx"), 0);
        EXPECT_FALSE(f.IsEnabled("RestoreBtn"));
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowFontSizesDialog());
    EXPECT_EQ(Options().FontSizes, std::vector<std::int32_t>{20});
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "Font sizes must include at least one item.");
}

TEST_F(OptionsSubDialogsTest, ClearingAMessageAssumesItsFirstAllowedAnswer) {
    const std::vector<int>& listed = ListedOptionalMessages();
    ASSERT_EQ(listed.size(), 48u);
    // Rows follow the order of the listed messages, not their numbers. A number that is not listed
    // would give 48, one past the last row.
    auto row = [&](int message) { return static_cast<int>(std::find(listed.begin(), listed.end(), message) - listed.begin()); };
    // A Yes/No message and message 26 (OK only).
    int yesNo = -1;
    for (int message : listed)
        if (OptionalMessage(message).buttons == (1 | 2)) {
            yesNo = message;
            break;
        }
    ASSERT_GE(yesNo, 0);
    // The 8 bit is masked out because only the answers count here: 1 is Yes, 2 is No and 4 is OK.
    ASSERT_EQ(OptionalMessage(26).buttons & ~8u, 4u);
    std::vector<std::uint8_t> answers(kOptMsgsSize, 0);
    driver.OnModal("Optional Messages", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TOptionalMsgForm*>(f.Form());
        EXPECT_FALSE(f.IsVisible("AnswerCmbBx"));
        // The handlers are called by hand once the list's state is set. Message 26 goes first so
        // that the Yes/No message is still the selected one when the combo box is checked and
        // changed further down.
        for (int message : {26, yesNo}) {
            form.ChkLstBx->SetItemIndex(row(message));
            form.ChkLstBxClick();
            form.ChkLstBx->SetChecked(row(message), clUnchecked);
            form.ChkLstBxClickCheck();
            EXPECT_TRUE(f.IsVisible("AnswerCmbBx"));
        }
        // Long texts are cut to the list with an ellipsis and shown whole in the hint.
        const int cut = static_cast<int>(std::find(form.Shortened.begin(), form.Shortened.end(), true) - form.Shortened.begin());
        ASSERT_LT(cut, 48);
        EXPECT_EQ(form.ChkLstBx->Items.GetWide(cut).back(), u'\u2026');
        ASSERT_LT(cut, 10);  // on screen
        // The point lies two pixels below the top of the row, counted from the first row, so it
        // hits the right text only while the list is not scrolled.
        form.ChkLstBxMouseMove(30, cut * form.ChkLstBx->ItemHeight() + 2);
        EXPECT_EQ(form.ChkLstBx->Hint.size() > form.ChkLstBx->Items.Get(cut).size(), true);
        form.ChkLstBxMouseMove(-1, -1);
        EXPECT_EQ(form.ChkLstBx->Hint, "");
        // Yes/No offers both, without "&".
        EXPECT_EQ(form.AnswerCmbBx->Items.Count(), 2);
        EXPECT_EQ(form.AnswerCmbBx->Items.GetWide(1), u"No");
        f.Choose("AnswerCmbBx", 1);
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowOptionalMessagesDialog(answers));
    // The high bit marks an assumed answer and the low bits match the position of its button's
    // bit: OK is 4, so 2, and No is 2, so 1.
    EXPECT_EQ(answers[26], 0x80 | 2);      // OK
    EXPECT_EQ(answers[static_cast<std::size_t>(yesNo)], 0x80 | 1);  // No, chosen after Yes was assumed
}

TEST_F(OptionsSubDialogsTest, PlainTextFilesAskOrUseFixedOptions) {
    std::int32_t encoding = 5, lineEnd = 3;
    driver.OnModal("Plain Text Files", [](FormDriver& f) {
        EXPECT_TRUE(f.IsChecked("RadBtn2"));
        EXPECT_EQ(f.Selection("LstBx"), 5);
        EXPECT_EQ(f.Selection("CRLFCmbBx"), 3);
        // This choice is dropped because RadBtn1 is picked before OK: the encoding comes back as
        // -1 and lineEnd stays 3.
        f.Choose("CRLFCmbBx", 0);
        f.Click("RadBtn1");
        EXPECT_FALSE(f.IsEnabled("LstBx"));
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowPlainTextDialog(encoding, lineEnd));
    EXPECT_EQ(encoding, -1);
    EXPECT_EQ(lineEnd, 3);  // the first choice keeps the line ends
    driver.OnModal("Plain Text Files", [](FormDriver& f) {
        // An encoding of -1 names no row, so the list opens on row 1 instead.
        EXPECT_EQ(f.Selection("LstBx"), 1);
        f.Click("RadBtn2");
        EXPECT_TRUE(f.IsEnabled("LstBx"));
        f.Choose("LstBx", 7);
        f.Choose("CRLFCmbBx", 2);
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowPlainTextDialog(encoding, lineEnd));
    EXPECT_EQ(encoding, 7);
    EXPECT_EQ(lineEnd, 2);
}

TEST_F(OptionsSubDialogsTest, FormatsAndTemplates) {
    testing_support::TempFolder templates;
    templates.Write("Normal.rtf", "{\\rtf1}");
    templates.Write("Letter.rtf", "{\\rtf1}");
    // The first service reads the folder by reference, so the folder has to outlive the dialog.
    // The second answers the Change button with a fixed name, so no file window is needed.
    dialogs::DocTemplateServices services{[&] { return Utf8ToWide(templates.Path().string()); },
                                          [](std::u16string& name) {
                                              name = u"Letter.rtf";
                                              return true;
                                          }};
    dialogs::SetDocTemplateServices(&services);
    // Row 1 names a file that was not written to the folder. Plain.rtf is not there either, yet it
    // must bring no message.
    dialogs::TDefDocTemplates record{2, {u"Normal.rtf", u"Missing.rtf", u"Normal.rtf", u"Normal.rtf", u"Plain.rtf"}};
    driver.AnswerMessageDialogs({1});
    driver.OnModal("Document Formats & Templates", [&](FormDriver& f) {
        auto& form = *static_cast<dialogs::TDocFmtAssocForm*>(f.Form());
        EXPECT_EQ(form.CmbBx->Items.Count(), 5);  // no read-only formats
        EXPECT_EQ(f.Selection("CmbBx"), 2);
        f.Choose("LstBx", 1);
        EXPECT_EQ(f.ReadText("TemplEdt"), u"Missing.rtf");
        f.Click("ChangeBtn");
        EXPECT_EQ(f.ReadText("TemplEdt"), u"Letter.rtf");
        // Row 4 of the box stands for format 6, because rows skip the read-only formats; row 2 and
        // format 2 still agree.
        f.Choose("CmbBx", 4);
        f.PressOk();
    });
    // The result is kept until the services are reset, since a failed assertion leaves the test at
    // once and the global pointer would then outlive the local object.
    const bool ok = dialogs::ShowDocFormatsDialog(record);
    dialogs::SetDocTemplateServices(nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(record.DefDocFmt, 6);
    EXPECT_EQ(record.Templates[1], u"Letter.rtf");
    std::vector<std::string> texts;
    for (const TMessageDlgInfo& info : driver.MessageDialogs())
        texts.push_back(info.Text);
    // Only the missing template is reported.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Cannot open file \""), std::string::npos);
    EXPECT_NE(texts[0].find("Missing.rtf"), std::string::npos);
}

}  // namespace
