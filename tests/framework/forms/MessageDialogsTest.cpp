// The message dialog: default and cancel buttons, the results of closing it, the order of its
// buttons, remembered answers of optional messages (only for a button the message offers), the
// "Do not ask again" box with its explanation, driven through the dialog test driver.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../AppFixture.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/RichViewer.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "framework/testing/DialogDriver.h"

namespace app_tests {
namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// Remembered answers in a map; the work area as the test sets it.
class FakeMessageServices : public TMessageDlgServices {
public:
    // Keyed by message index. The top bit of an answer means "do not ask again", the lower bits
    // hold the button.
    std::map<int, std::uint8_t> Answers;
    RECT Area{0, 0, 1024, 768};
    // Looks before reading, so that asking about an unknown message adds no entry; 0 stands for
    // "nothing remembered".
    std::uint8_t RememberedAnswer(int message) override { return Answers.count(message) ? Answers[message] : 0; }
    void SetRememberedAnswer(int message, std::uint8_t answer) override { Answers[message] = answer; }
    RECT WorkArea() override { return Area; }
};

// Puts the fake services in place for each test and clears the global dialog state afterwards. The
// dialog code is given a bare pointer to a member of this fixture, so the pointer must be
// withdrawn before the fixture is destroyed.
class MessageDialogsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetMessageDlgServices(&services);
    }
    void TearDown() override {
        SetMessageDlgServices(nullptr);
        // One test installs a viewer factory that captures its own locals by reference; left in
        // place, it would refer to variables that no longer exist.
        MakeExplanationViewer = MakeRichViewerExplanation;
        // The record is global as well, so a caption or default button that no dialog used up
        // would otherwise show in the next test.
        MessageDlgInfo = TMessageDlgInfo{};
        AppTest::TearDown();
    }
    // Fills the record as the message-box service does.
    static void Describe(std::uint16_t buttons, std::uint8_t kind = mkConfirmation, std::uint8_t optional = kNoOptionalMessage) {
        // Only these four fields are written. Caption, default button, last button, button
        // captions and width keep their values, so whatever an earlier dialog failed to use up
        // stays visible to the tests.
        MessageDlgInfo.Text = "Replace the existing file?";
        MessageDlgInfo.Kind = kind;
        MessageDlgInfo.Buttons = buttons;
        MessageDlgInfo.OptionalMessage = optional;
    }
    // Keeps the order of Buttons(), which is the order from left to right in the row.
    static std::vector<std::string> Captions(TMessageDlgForm& dialog) {
        std::vector<std::string> out;
        for (TButton* button : dialog.Buttons())
            out.push_back(button->Text());
        return out;
    }
    FakeMessageServices services;
};

// A set of buttons is a bit mask with one bit for each mb value; the same mb values serve as plain
// indices elsewhere.
constexpr std::uint16_t kYesNo = ButtonBit(mbYes) | ButtonBit(mbNo);
constexpr std::uint16_t kOkCancel = ButtonBit(mbOK) | ButtonBit(mbCancel);

TEST_F(MessageDialogsTest, DefaultAndCancelButtonsAndTheResultOfClosingTheDialog) {
    struct Case {
        std::uint16_t buttons;
        std::uint8_t defaultButton, cancelButton;
        // The result expected from the close box: 1 is OK, 2 Cancel, 6 Yes and 7 No. Abort, Retry
        // and Ignore have no cancel button among them, and closing that dialog gives 1.
        int closed;
    } cases[] = {
        {kYesNo, mbYes, mbNo, 7},
        {kOkCancel, mbOK, mbCancel, 2},
        {ButtonBit(mbOK), mbOK, mbOK, 1},
        {ButtonBit(mbRetry) | ButtonBit(mbCancel), mbRetry, mbCancel, 2},
        {ButtonBit(mbAbort) | ButtonBit(mbRetry) | ButtonBit(mbIgnore), mbRetry, kNoButton, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        Describe(c.buttons);
        DialogDriver driver;
        // The handler has to be registered before RunMessageDlg, which returns only once the
        // dialog is closed, and it is the handler that closes it.
        driver.OnModal("Confirm", [&](FormDriver& f) {
            auto* dialog = dynamic_cast<TMessageDlgForm*>(f.Form());
            ASSERT_NE(dialog, nullptr);
            for (TButton* button : dialog->Buttons()) {
                EXPECT_EQ(button->Default(), button == dialog->ButtonOf(c.defaultButton)) << button->Text();
                EXPECT_EQ(button->Cancel, button == dialog->ButtonOf(c.cancelButton)) << button->Text();
            }
            EXPECT_EQ(dialog->ActiveControl, dialog->ButtonOf(c.defaultButton)) << "the default button has the focus";
            f.PressCloseBox();
        });
        EXPECT_EQ(RunMessageDlg(), c.closed);
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        EXPECT_EQ(driver.MessageDialogs()[0].Buttons, c.buttons);
    }
}

TEST_F(MessageDialogsTest, AGivenDefaultButtonAndCaptionAreUsedByOneDialogOnly) {
    Describe(kYesNo);
    // Set after Describe, which leaves this field alone. Without it Yes would be the default, as
    // the test above shows for the same two buttons.
    MessageDlgInfo.DefaultButton = mbNo;
    MessageDlgInfo.Caption = "Save Changes";
    DialogDriver driver;
    driver.OnModal("Save Changes", [](FormDriver& f) {
        auto* dialog = static_cast<TMessageDlgForm*>(f.Form());
        EXPECT_TRUE(dialog->ButtonOf(mbNo)->Default());
        // Enter takes the default button, so the result 7 below proves that the default really
        // moved from Yes to No.
        f.PressKey(VK_RETURN);
    });
    EXPECT_EQ(RunMessageDlg(), 7);
    // Default button and caption serve a single dialog: the record must be back to "none" and
    // empty, or the next message would inherit them.
    EXPECT_EQ(MessageDlgInfo.DefaultButton, kNoButton);
    EXPECT_EQ(MessageDlgInfo.Caption, "");
    EXPECT_EQ(MessageDlgInfo.Text, "Replace the existing file?") << "text, kind and buttons stay";
}

TEST_F(MessageDialogsTest, ADialogOpenedOverAnotherShowsItsOwnCaptionsAndAccessKeys) {
    // The first dialog has captions of its own; the one opened while it waits has the standard
    // captions with their access keys, and Alt+N answers it.
    Describe(kYesNo);
    // Captions are stored in the record by button. Describe does not clear them for the inner
    // dialog, so its standard captions show that the first dialog used these up.
    MessageDlgInfo.ButtonCaptions[mbYes] = "Yes, let's do it right now";
    MessageDlgInfo.ButtonCaptions[mbNo] = "No, I will do it later";
    MessageDlgInfo.WideButtons = true;
    EXPECT_EQ(OpenMessageDlgCount(), 0);
    // No button gives -1, so a nested dialog that never ran cannot pass for an answered one.
    int inner = -1;
    DialogDriver driver;
    driver.OnModal("Confirm", [&](FormDriver& f) {
        auto& first = static_cast<TMessageDlgForm&>(*f.Form());
        EXPECT_EQ(Captions(first), (std::vector<std::string>{"Yes, let's do it right now", "No, I will do it later"}));
        EXPECT_EQ(first.Buttons()[0]->Width(), ScaleForUi(166));
        EXPECT_EQ(OpenMessageDlgCount(), 1);
        Describe(kYesNo);
        MessageDlgInfo.Caption = "Language";
        // Runs a second dialog inside the handler of the first. The call returns when the
        // "Language" handler has answered; only then does Enter close the outer dialog with its
        // default, Yes, which is 6.
        inner = RunMessageDlg();
        f.PressKey(VK_RETURN);
    });
    driver.OnModal("Language", [&](FormDriver& f) {
        auto& second = static_cast<TMessageDlgForm&>(*f.Form());
        EXPECT_EQ(Captions(second), (std::vector<std::string>{"&Yes", "&No"}));
        // Back to the normal 83 units: the wide setting of 166 belonged to the first dialog alone.
        EXPECT_EQ(second.Buttons()[0]->Width(), ScaleForUi(83));
        EXPECT_EQ(OpenMessageDlgCount(), 2);
        f.PressKey('N', false, false, true);
    });
    EXPECT_EQ(RunMessageDlg(), 6);
    EXPECT_EQ(inner, 7) << "Alt+N is the inner dialog's No";
    EXPECT_EQ(OpenMessageDlgCount(), 0);
}

TEST_F(MessageDialogsTest, TheLastButtonEndsTheRowAndTheRowIsCentred) {
    const std::uint16_t five =
        ButtonBit(mbYes) | ButtonBit(mbNo) | ButtonBit(mbCancel) | ButtonBit(mbNoToAll) | ButtonBit(mbYesToAll);
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        Describe(five);
        MessageDlgInfo.WideButtons = wide;
        // Moves Cancel to the end of the row, behind the two "to All" buttons.
        MessageDlgInfo.LastButton = mbCancel;
        // Building the form is enough here. The constructor itself takes the one-time fields out
        // of the record, as the checks after it show without the dialog ever being run.
        TMessageDlgForm dialog(nullptr, MessageDlgInfo);
        EXPECT_FALSE(MessageDlgInfo.WideButtons) << "used up by the dialog";
        EXPECT_EQ(Captions(dialog), (std::vector<std::string>{"&Yes", "&No", "N&o to All", "Yes to &All", "Cancel"}));
        EXPECT_EQ(MessageDlgInfo.LastButton, kNoButton);
        const int width = ScaleForUi(wide ? 166 : 83), spacing = ScaleForUi(6);
        // Five buttons have four gaps between them: unscaled, 5 × 83 + 4 × 6 = 439, or 5 × 166 +
        // 24 = 854 with wide buttons.
        const int row = 5 * width + 4 * spacing;
        const auto& buttons = dialog.Buttons();
        EXPECT_EQ(buttons[0]->Width(), width);
        EXPECT_EQ(buttons[0]->Left(), (dialog.ClientWidth() - row) / 2);
        for (std::size_t i = 1; i < buttons.size(); ++i)
            EXPECT_EQ(buttons[i]->Left(), buttons[i - 1]->Left() + width + spacing);
        EXPECT_EQ(buttons[0]->Top() + buttons[0]->Height() + ScaleForUi(13), dialog.ClientHeight());
        // Results belong to the button and not to its place: Cancel still gives 2 in the last
        // position, and Yes to All gives 10 beside it.
        EXPECT_EQ(buttons[4]->ModalResult, 2);
        EXPECT_EQ(buttons[3]->ModalResult, 10);
    }
}

TEST_F(MessageDialogsTest, WithTheBoxTheRowMovesRightOfItAndTheBoxLinesUpWithTheButtons) {
    // Any index other than kNoOptionalMessage makes the message optional, and that is what brings
    // the check box.
    Describe(kYesNo, mkConfirmation, 3);
    TMessageDlgForm dialog(nullptr, MessageDlgInfo);
    const int margin = ScaleForUi(15), width = ScaleForUi(83), row = 2 * width + ScaleForUi(6);
    TCheckBox* box = dialog.OptionalBox();
    ASSERT_NE(box, nullptr);
    const int boxWidth = box->Width();
    EXPECT_EQ(box->Left(), margin / 2);
    TButton* yes = dialog.Buttons()[0];
    EXPECT_EQ(box->Top() + box->Height(), yes->Top() + yes->Height());
    EXPECT_GE(dialog.ClientWidth(), row + boxWidth + 4 * margin);
    // The row starts after the box and two margins, plus a quarter of the width left over. At the
    // smallest width allowed above, unscaled, 30 units are left over; a quarter rounds down to 7,
    // so Yes starts at 37 plus the box width.
    EXPECT_EQ(yes->Left(), 2 * margin + boxWidth + (dialog.ClientWidth() - 2 * margin - boxWidth - row) / 4);
    EXPECT_EQ(dialog.Caption, u"Confirm");
}

// A short message under a long caption (the statistics) must be wide enough for the title bar to
// show the caption whole; a short caption leaves the width to the text and the buttons.
TEST_F(MessageDialogsTest, ALongCaptionWidensANarrowMessageAndTheOkButtonStaysCentred) {
    // Builds a dialog that differs only in its caption and returns its client width. Every field
    // is written on each call because the constructor uses up the caption.
    auto widthFor = [](const char* caption) {
        MessageDlgInfo.Text = "Words: 2";
        MessageDlgInfo.Kind = mkPlain;
        MessageDlgInfo.Buttons = ButtonBit(mbOK);
        MessageDlgInfo.Caption = caption;
        auto dialog = std::make_unique<TMessageDlgForm>(nullptr, MessageDlgInfo);
        EXPECT_EQ(dialog->Caption, Utf8ToWide(caption));
        const int width = dialog->ClientWidth();
        TButton* ok = dialog->Buttons()[0];
        // Centring must be worked out from the final width; placed before the widening, the button
        // would sit too far left.
        EXPECT_EQ(ok->Left(), (width - ok->Width()) / 2);
        return width;
    };
    const int margin = ScaleForUi(15);
    EXPECT_EQ(widthFor("S"), ScaleForUi(83) + 2 * margin) << "the OK button and the margins alone";
    // This caption has 19 characters, the number used in the lower bound at the end, which allows
    // at least five pixels for each.
    const int statistics = widthFor("Document Statistics");
    const int longer = widthFor("Header/Footer Statistics");
    EXPECT_GT(statistics, ScaleForUi(83) + 2 * margin);
    EXPECT_GT(longer, statistics) << "the width follows the caption's length";
    // Room for the frame's icon and buttons comes on top of the caption's text.
    EXPECT_GE(statistics, 5 * GetSystemMetrics(SM_CXSIZE) + 19 * 5);
}

TEST_F(MessageDialogsTest, ARememberedAnswerStandsOnlyForAButtonTheMessageOffers) {
    struct Case {
        // Bit 0x80 means "do not ask", the low seven bits are the button: 0x81 is button 1 (No),
        // 0x80 button 0 (Yes), 0x82 button 2 (OK). An answer counts only if the bit is set and the
        // message has that button.
        std::uint8_t remembered;
        bool shows;
        int result;
    } cases[] = {
        {0x81, false, 7},  // No, remembered
        {0x80, false, 6},  // Yes, remembered
        {0x01, true, 6},   // an answer without the "do not ask" bit
        {0x82, true, 6},   // OK is no button of this message
        {0xFF, true, 6},   // beyond the buttons there are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remembered);
        services.Answers[12] = c.remembered;
        Describe(kYesNo, mkConfirmation, 12);
        DialogDriver driver;
        // An answer is prepared only where a dialog should open. For a remembered answer
        // RunMessageDlg has to return by itself, and the driver must have seen no dialog.
        if (c.shows)
            driver.AnswerMessageDialogs({6});
        EXPECT_EQ(RunMessageDlg(), c.result);
        ASSERT_EQ(driver.MessageDialogs().size(), c.shows ? 1u : 0u);
        if (c.shows) {
            EXPECT_EQ(driver.MessageDialogs()[0].OptionalMessage, 12);
        }
    }
}

TEST_F(MessageDialogsTest, TheBoxRecordsTheClickedAnswerButNotEscOrCancel) {
    struct Case {
        const char* what;
        std::uint16_t buttons;
        std::function<void(FormDriver&)> answer;
        int result;
        // The byte stored for the message, or 0 for none. Esc and the close box return 7 just like
        // a click on No, so only this value tells a deliberate answer from a dismissed dialog.
        std::uint8_t recorded;
    } cases[] = {
        {"Esc", kYesNo, [](FormDriver& f) { f.PressKey(VK_ESCAPE); }, 7, 0},
        {"No", kYesNo, [](FormDriver& f) { f.PressMessageButton(mbNo); }, 7, 0x81},
        {"Yes", kYesNo, [](FormDriver& f) { f.PressMessageButton(mbYes); }, 6, 0x80},
        {"Cancel", kYesNo | ButtonBit(mbCancel), [](FormDriver& f) { f.PressMessageButton(mbCancel); }, 2, 0},
        {"close box", kYesNo, [](FormDriver& f) { f.PressCloseBox(); }, 7, 0},
        {"Enter on OK alone", ButtonBit(mbOK), [](FormDriver& f) { f.PressKey(VK_RETURN); }, 1, 0x82},
        {"Esc on OK alone", ButtonBit(mbOK), [](FormDriver& f) { f.PressKey(VK_ESCAPE); }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An answer kept from the previous case, such as 0x81, would stop the next dialog from
        // opening at all.
        services.Answers.clear();
        Describe(c.buttons, mkConfirmation, 3);
        DialogDriver driver;
        // Found by its class name here, whereas other tests use the caption; the driver accepts
        // either.
        driver.OnModal("TMessageDlgForm", [&](FormDriver& f) {
            EXPECT_EQ(f.ReadText("OptionalBox"),
                      c.buttons == ButtonBit(mbOK) ? u"Do not &show this message again" : u"Do not a&sk again");
            f.SetChecked("OptionalBox", true);
            // Only OK alone leads to a second box, and only when the answer was recorded. Its
            // reply is prepared before the click, since that box opens before RunMessageDlg
            // returns.
            if (c.buttons == ButtonBit(mbOK) && c.recorded)
                driver.AnswerMessageDialogs({1});  // the information box that follows
            c.answer(f);
        });
        EXPECT_EQ(RunMessageDlg(), c.result);
        EXPECT_EQ(services.RememberedAnswer(3), c.recorded);
    }
}

TEST_F(MessageDialogsTest, OkAloneOffersToStopShowingAndThenSaysHowToUndoIt) {
    Describe(ButtonBit(mbOK), mkInformation, 9);
    DialogDriver driver;
    driver.OnModal("Information", [&](FormDriver& f) {
        auto* dialog = static_cast<TMessageDlgForm*>(f.Form());
        EXPECT_EQ(f.ReadText("OptionalBox"), u"Do not &show this message again");
        EXPECT_TRUE(dialog->Explanation().empty());
        f.SetChecked("OptionalBox", true);
        EXPECT_EQ(dialog->ExplanationViewer(), nullptr) << "no explanation for OK alone";
        // The information box after the click runs through the default service: answered here.
        driver.AnswerMessageDialogs({1});
        f.PressOk();
    });
    EXPECT_EQ(RunMessageDlg(), 1);
    EXPECT_EQ(services.RememberedAnswer(9), 0x82);
    // The driver lists dialogs in the order they opened: the message itself first, then the box
    // that says how to undo the choice.
    ASSERT_EQ(driver.MessageDialogs().size(), 2u);
    const TMessageDlgInfo& info = driver.MessageDialogs()[1];
    EXPECT_EQ(info.Text,
              "You have just disabled an optional message.\r\rTo re-enable it, choose the \"Tools | Options...\" "
              "menu command, and click the \"Optional Messages...\" button on the \"General\" tab.");
    EXPECT_EQ(info.Kind, mkInformation);
    EXPECT_EQ(info.Buttons, ButtonBit(mbOK));
    // With index 9 still in force, this box would find the 0x82 just stored for it, which
    // suppresses a message offering OK.
    EXPECT_EQ(info.OptionalMessage, kNoOptionalMessage) << "the information box is no optional message";
    // The second box goes through the same global record, so the caller's index has to be saved
    // and restored around it.
    EXPECT_EQ(MessageDlgInfo.OptionalMessage, 9) << "the caller's index is put back";
}

TEST_F(MessageDialogsTest, TheExplanationNamesTheAnswersAndShowsUnderTheDialogWhileChecked) {
    struct Case {
        std::uint16_t buttons;
        // The answers as the markup names them, ^b and ^d switching bold on and off. Cancel is
        // left out, because it is never remembered. Two names are joined by "or"; from three on
        // there are commas and a final ", or".
        const char* list;
    } cases[] = {
        {kYesNo | ButtonBit(mbCancel), "^bYes^d or ^bNo^d"},
        {ButtonBit(mbNo) | ButtonBit(mbIgnore), "^bNo^d or ^bIgnore^d"},
        {ButtonBit(mbYes) | ButtonBit(mbNo) | ButtonBit(mbCancel) | ButtonBit(mbNoToAll) | ButtonBit(mbYesToAll),
         "^bYes^d, ^bNo^d, ^bNo to All^d, or ^bYes to All^d"},
        {kOkCancel, "^bOK^d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Describe(c.buttons, mkWarning, 4);
        TMessageDlgForm dialog(nullptr, MessageDlgInfo);
        std::string text = WideToUtf8(dialog.Explanation());
        EXPECT_NE(text.find(std::string("button above (") + c.list + ") and"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("before pressing ") + c.list + " in this dialog"), std::string::npos);
        // The formatted message viewer shows it with every answer in bold.
        auto* viewer = dynamic_cast<TRichViewer*>(dialog.ExplanationViewer());
        // The viewer exists as soon as the form is built, although the box has not been ticked
        // yet.
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->Text(), dialog.Explanation());
        EXPECT_EQ(viewer->Height(), viewer->NeededHeight());
        // Collects the bold runs with a bar after each name, so "^bYes^d or ^bNo^d" should give
        // "Yes|No|".
        std::string bold;
        for (int line = 0; line < viewer->LineCount(); ++line)
            for (const TMessageRun& run : viewer->Runs(line))
                if (run.Style.Bold)
                    bold += WideToUtf8(run.Text) + "|";
        std::string names = c.list;
        std::string expected;
        // Cuts out what stands between ^b and ^d. For "^bYes^d or ^bNo^d" the markers at 0 and 5
        // give the three letters of Yes, those at 11 and 15 give No. Stepping on by 2 keeps the
        // search from finding the same ^b again.
        for (std::size_t at = 0; (at = names.find("^b", at)) != std::string::npos; at += 2)
            expected += names.substr(at + 2, names.find("^d", at) - at - 2) + "|";
        // Only the beginning is compared: the text names the answers a second time further on, so
        // more bold runs follow.
        EXPECT_EQ(bold.substr(0, expected.size()), expected);
    }

    int madeWidth = 0;
    // A plain control of fixed height takes the place of the formatted viewer, so the layout sums
    // below do not depend on text measurement.
    MakeExplanationViewer = [&](TForm* dialog, const std::u16string& markup, int width) {
        auto* viewer = new TWinControl(dialog);
        viewer->SetBounds(0, 0, width, 300);
        madeWidth = width;
        return viewer;
    };
    Describe(kYesNo, mkConfirmation, 4);
    TMessageDlgForm dialog(nullptr, MessageDlgInfo);
    TWinControl* viewer = dialog.ExplanationViewer();
    ASSERT_NE(viewer, nullptr);
    const int closedHeight = dialog.ClientHeight();
    // While hidden, the viewer already waits just below the client area; opening it only has to
    // make the dialog taller.
    EXPECT_EQ(viewer->Top(), closedHeight);
    EXPECT_EQ(madeWidth, dialog.ClientWidth() - ScaleForUi(15) - 4);
    EXPECT_FALSE(viewer->Visible);

    // Leaves 100 pixels under the dialog. Opening adds 300 plus the scaled gap of 8, so it cannot
    // fit without moving up.
    services.Area = {0, 0, 1024, dialog.Top() + dialog.Height() + 100};
    dialog.OptionalBox()->SetChecked(true);
    EXPECT_TRUE(viewer->Visible);
    EXPECT_EQ(dialog.ClientHeight(), closedHeight + 300 + ScaleForUi(8));
    EXPECT_EQ(dialog.Top() + dialog.Height(), services.Area.bottom) << "moved up to stay within the work area";
    dialog.OptionalBox()->SetChecked(false);
    EXPECT_FALSE(viewer->Visible);
    // Unticking has to take back exactly the height that was added, or the dialog would grow with
    // every change of the box.
    EXPECT_EQ(dialog.ClientHeight(), closedHeight);
}

TEST_F(MessageDialogsTest, TheWarningBoxOfTheNumericEditsIsTheMessageDialogUntilTheShellInstallsItsOwn) {
    auto* edit = new TValEdit(main);
    edit->SetParent(main);
    edit->SetText("abc");
    DialogDriver driver;
    // Validate opens a modal warning for "abc" and waits for it, so the reply must be ready
    // beforehand.
    driver.AnswerMessageDialogs({1});
    EXPECT_FALSE(edit->Validate());
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "The specified number is invalid.");
    EXPECT_EQ(driver.MessageDialogs()[0].Kind, mkWarning);
    EXPECT_EQ(driver.MessageDialogs()[0].Buttons, ButtonBit(mbOK));
}

}  // namespace
}  // namespace app_tests
