// The dialog test driver on a small dialog: a script fills it in and presses OK, message boxes
// and message dialogs inside the run are answered by script, the platform's own dialogs are
// driven by control id, help, sounds and beeps are recorded, and forms and platform dialogs
// left open, run without a script or badly driven fail the test with their snapshot instead of
// hanging.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "../AppFixture.h"
#include "framework/forms/BaseForms.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/forms/MessageDialogs.h"
#include "framework/testing/DialogDriver.h"
#include "platform/CommDlg.h"
#include "platform/Dialogs.h"
#include "platform/testing/Testing.h"

namespace app_tests {
namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;
using testing_support::PlatformDialogDriver;
using PlatformScript = DialogDriver::PlatformScript;

// The form under test. Its controls carry names by which scripts find them, and it keeps count of
// edits and the answers its two buttons received, so a test can check the form's side as well as
// the driver's records.
class FontDialog : public TStdDlgForm {
public:
    explicit FontDialog(TComponent* owner) : TStdDlgForm(owner) {
        Caption = u"Font";
        NameEdit = Add<TEdit>("NameEdit", 10);
        NameEdit->OnChange = [this](TObject*) { ++Changes; };
        BoldBox = Add<TCheckBox>("BoldBox", 40);
        BoldBox->SetText("Bold");
        SizeCombo = Add<TComboBox>("SizeCombo", 70);
        // With this style the text can be chosen from the list but not typed.
        SizeCombo->SetStyle(csDropDownList);
        for (const char* size : {"8", "10", "12"})
            SizeCombo->Items.Add(size);
        AskButton = Add<TButton>("AskButton", 100);
        AskButton->SetText("Ask");
        // The box runs inside the click, so a script's Click returns after the box has been
        // answered, and Answer is set by then.
        AskButton->OnClick = [this](TObject*) {
            Answer = MessageBoxW(Handle(), u"Really?", u"Font", MB_YESNO);
        };
        ConfirmButton = Add<TButton>("ConfirmButton", 130);
        ConfirmButton->SetText("Apply to all");
        ConfirmButton->OnClick = [this](TObject*) {
            MessageDlgInfo.Text = "Apply the font to the whole document?";
            MessageDlgInfo.Kind = mkConfirmation;
            MessageDlgInfo.Buttons = ButtonBit(mbYes) | ButtonBit(mbNo);
            MessageDlgInfo.OptionalMessage = 21;
            Confirmed = RunMessageDlg();
            // MessageDlgInfo keeps its values after the run, so the optional message is taken
            // back, or the next dialog would start with it.
            MessageDlgInfo.OptionalMessage = kNoOptionalMessage;
        };
        // As a form read from its resource: the client size first, then the button row.
        SetClientWidth(300);
        SetClientHeight(190);
        ButtonRow->CreateButtons();
    }
    template <typename T>
    T* Add(const char* name, int top) {
        // Nothing here deletes the control, as the form is passed as its owner. Name and bounds
        // are set before it gets its parent.
        auto* control = new T(this);
        control->SetName(name);
        control->SetBounds(10, top, 120, 24);
        control->SetParent(this);
        return control;
    }
    TEdit* NameEdit;
    TCheckBox* BoldBox;
    TComboBox* SizeCombo;
    TButton* AskButton;
    TButton* ConfirmButton;
    int Changes = 0;
    int Answer = 0;
    int Confirmed = 0;
};

class DialogDriverTest : public AppTest {
protected:
    // Runs with a driver allowing five idle passes whose failures are caught rather than failing
    // this test; gives the driver's own list of failures.
    static std::vector<std::string> RunCaught(::testing::TestPartResultArray& results,
                                              const std::function<void(DialogDriver&)>& run) {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // Declared after the reporter and therefore destroyed before it, so what the driver
        // reports in its destructor is still caught in results.
        DialogDriver driver;
        driver.IdleLimit = 5;
        run(driver);
        // The list is copied before the driver is destroyed. A failure that its destructor adds,
        // such as an unused script, shows in results but not in this list.
        return driver.Failures();
    }
};

TEST_F(DialogDriverTest, AScriptFillsTheDialogAndPressesOk) {
    FontDialog dialog(nullptr);
    DialogDriver driver;
    // Scripts are registered before RunModal, which does not return until the form is closed; the
    // script runs within that call.
    driver.OnModal("Font", [](FormDriver& f) {
        f.SetText("NameEdit", u"Serif Pro");
        f.SetChecked("BoldBox", true);
        f.Choose("SizeCombo", u"12");
        EXPECT_EQ(f.ReadText("NameEdit"), u"Serif Pro");
        EXPECT_TRUE(f.IsChecked("BoldBox"));
        EXPECT_EQ(f.Selection("SizeCombo"), 2);
        EXPECT_TRUE(f.IsEnabled("AskButton"));
        f.PressOk();
    });
    EXPECT_EQ(dialog.RunModal(), mrOk);
    EXPECT_EQ(driver.Ran(), std::vector<std::string>{"Font"});
    EXPECT_EQ(dialog.NameEdit->GetTextW(), u"Serif Pro");
    // "Serif Pro" has 9 characters. A greater count is allowed.
    EXPECT_GE(dialog.Changes, 9);  // real keystrokes, one change each
    EXPECT_TRUE(dialog.BoldBox->Checked());
    EXPECT_EQ(dialog.SizeCombo->GetItemIndex(), 2);
}

// The layout check reads captions as the controls show them: a check box's caption broken over
// two lines fits when its widest line does, and is a fault when it does not; overlapping
// siblings are a fault, touching ones are not.
TEST_F(DialogDriverTest, LayoutFaultsMeasureCaptionsByTheirLinesAndFindOverlaps) {
    FontDialog dialog(nullptr);
    dialog.Show();
    // Touching the button above it.
    auto* twoLines = dialog.Add<TCheckBox>("TwoLines", dialog.ConfirmButton->Top() + dialog.ConfirmButton->Height());
    // The \r starts the second line, so the box needs the width of the longer line and not that of
    // the whole text.
    twoLines->SetText("Footnote/endnote\rautomatic marks");
    FormDriver f(&dialog);
    // The untouched form must give no fault at all, so each one found here is reported by its own
    // text.
    for (const std::string& fault : f.LayoutFaults())
        ADD_FAILURE() << fault;
    // Four pixels less are enough for the widest line no longer to fit.
    twoLines->SetBounds(twoLines->Left(), twoLines->Top(), twoLines->Width() - 4, twoLines->Height());
    // The box now starts one pixel above the lower edge of NameEdit, the smallest possible
    // overlap. At 17 high it ends well before SizeCombo at 70, so no second pair overlaps.
    dialog.BoldBox->SetBounds(10, dialog.NameEdit->Top() + dialog.NameEdit->Height() - 1, 120, 17);
    std::vector<std::string> faults = f.LayoutFaults();
    ASSERT_EQ(faults.size(), 2u) << ::testing::PrintToString(faults);
    EXPECT_NE(faults[0].find("TwoLines"), std::string::npos) << faults[0];
    EXPECT_NE(faults[1].find("NameEdit"), std::string::npos) << faults[1];
    EXPECT_NE(faults[1].find("BoldBox"), std::string::npos) << faults[1];
}

TEST_F(DialogDriverTest, AMessageBoxInsideTheRunIsAnsweredByScript) {
    FontDialog dialog(nullptr);
    DialogDriver driver;
    driver.OnModal("TStdDlgForm", [](FormDriver& f) { f.PressOk(); });  // the caption wins over the class
    driver.OnModal("Font", [&](FormDriver& f) {
        // The answer is queued before the click, because the message box opens and must be
        // answered while Click is still running.
        driver.AnswerMessages({IDNO});
        f.Click("AskButton");
        f.PressCancel();
    });
    EXPECT_EQ(dialog.RunModal(), mrCancel);
    EXPECT_EQ(dialog.Answer, IDNO);
    ASSERT_EQ(driver.MessageCalls().size(), 1u);
    EXPECT_EQ(driver.MessageCalls()[0].text, u"Really?");
    // The unused class script is reported when the driver goes.
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        DialogDriver* moved = new DialogDriver;
        moved->OnModal("Nobody", [](FormDriver&) {});
        // Deleted while the reporter is in place, so the complaint about the script for "Nobody"
        // lands in results and does not fail this test.
        delete moved;
    }
    EXPECT_EQ(results.size(), 1);
    dialog.Caption.clear();
    // A window that exists already has a text of its own, so clearing Caption alone would leave
    // the old name on it.
    if (dialog.HasWindow())
        dialog.SetTextW(u"");  // without any caption the class names the form
    // Now the class script, passed over in the first run, gets its turn and presses OK. The outer
    // driver thus still works after a second one has come and gone.
    EXPECT_EQ(dialog.RunModal(), mrOk);
    EXPECT_EQ(driver.Ran(), (std::vector<std::string>{"Font", "TStdDlgForm"}));
}

TEST_F(DialogDriverTest, MessageDialogsAreAnsweredOrDrivenAndHelpSoundsAndBeepsAreRecorded) {
    FontDialog dialog(nullptr);
    dialog.SetHelpTopic(4100);
    DialogDriver driver;
    driver.OnModal("Font", [&](FormDriver& f) {
        // One answer for two clicks: the first takes it, the second finds the list empty and opens
        // the dialog, which the "Confirm" script drives.
        driver.AnswerMessageDialogs({6});
        f.Click("ConfirmButton");  // answered from the list
        EXPECT_EQ(dialog.Confirmed, 6);
        f.Click("ConfirmButton");  // no answer left: shown for its own script
        EXPECT_EQ(dialog.Confirmed, 7);
        f.PressKey(VK_F1);
        BaseFormServices().PlayEventSound(410);
        MessageBeep(MB_ICONHAND);
        f.PressOk();
    });
    driver.OnModal("Confirm", [](FormDriver& f) {
        EXPECT_TRUE(f.IsVisible("OptionalBox"));
        f.PressMessageButton(mbNo);
    });
    EXPECT_EQ(dialog.RunModal(), mrOk);
    // The dialog answered from the list was not shown, so "Confirm" is listed once, although both
    // dialogs are recorded in MessageDialogs.
    EXPECT_EQ(driver.Ran(), (std::vector<std::string>{"Font", "Confirm"}));
    ASSERT_EQ(driver.MessageDialogs().size(), 2u);
    for (const TMessageDlgInfo& info : driver.MessageDialogs()) {
        EXPECT_EQ(info.Text, "Apply the font to the whole document?");
        EXPECT_EQ(info.Kind, mkConfirmation);
        EXPECT_EQ(info.Buttons, ButtonBit(mbYes) | ButtonBit(mbNo));
        // The records hold the values of the moment of the call: the form has reset
        // OptionalMessage since, yet 21 must still be found.
        EXPECT_EQ(info.OptionalMessage, 21);
    }
    EXPECT_EQ(driver.HelpTopics(), std::vector<int>{4100});
    EXPECT_EQ(driver.Sounds(), std::vector<int>{410});
    EXPECT_EQ(driver.Beeps(), std::vector<UINT>{MB_ICONHAND});
}

TEST_F(DialogDriverTest, PlatformDialogsAreDrivenByControlId) {
    FontDialog dialog(nullptr);
    DialogDriver driver;
    driver.OnModal("Font", [](FormDriver& f) {
        f.Click("AskButton");
        f.PressOk();
    });
    // Form and message box share the caption "Font". Forms take their scripts from OnModal and
    // platform dialogs from OnPlatformDialog, so the two do not clash.
    driver.OnPlatformDialog("Font", [](PlatformDialogDriver& d) {
        EXPECT_EQ(d.ReadText(IDNO), u"&No");
        d.Click(IDNO);
    });
    EXPECT_EQ(dialog.RunModal(), mrOk);
    EXPECT_EQ(dialog.Answer, IDNO);

    testing_support::TempFolder folder;
    // The structure below holds just a pointer to this text, so the string has to live until the
    // dialog has returned.
    std::u16string initial = folder.Path().u16string();
    // Zeroed, because the dialog reads its starting file name from this buffer before it writes
    // the chosen path there.
    char16_t buffer[512] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = 512;
    ofn.lpstrInitialDir = initial.c_str();
    ofn.lpstrTitle = u"Export";
    driver.OnPlatformDialog("Export", [](PlatformDialogDriver& d) {
        d.SetText(kFileDlgNameBox, u"out.rtf");
        d.PressOk();
    });
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(std::u16string(buffer), initial + u"/out.rtf");
    // "Font" stands twice: once for the form and once for its message box.
    EXPECT_EQ(driver.Ran(), (std::vector<std::string>{"Font", "Font", "Export"}));
}

TEST_F(DialogDriverTest, FormsLeftOpenOrUnscriptedOrBadlyDrivenFailTheTestAndClose) {
    // what names the case and is also the text that the failure message must contain.
    struct Case {
        const char* what;
        std::function<void(DialogDriver&)> arrange;
    } cases[] = {
        {"left open by its script", [](DialogDriver& d) { d.OnModal("Font", [](FormDriver&) {}); }},
        {"without a script", [](DialogDriver&) {}},
        {"no control \"Missing\"", [](DialogDriver& d) { d.OnModal("Font", [](FormDriver& f) { f.Click("Missing"); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontDialog dialog(nullptr);
        // A value other than mrCancel, so the check below cannot pass unless RunModal has returned
        // its own result.
        int result = -1;
        ::testing::TestPartResultArray results;
        std::vector<std::string> failures = RunCaught(results, [&](DialogDriver& driver) {
            c.arrange(driver);
            result = dialog.RunModal();
        });
        EXPECT_EQ(result, mrCancel);
        ASSERT_EQ(results.size(), 1);
        std::string message = results.GetTestPartResult(0).message();
        EXPECT_NE(message.find("\"Font\""), std::string::npos) << message;
        EXPECT_NE(message.find(c.what), std::string::npos) << message;
        EXPECT_NE(message.find("snapshot"), std::string::npos) << message;
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_FALSE(IsWindowVisible(dialog.Handle()));
    }
}

TEST_F(DialogDriverTest, ADialogRefusingCancelStillEndsItsRun) {
    FontDialog dialog(nullptr);
    // Every request to close is turned down, so the driver cannot end the run by an ordinary
    // cancel.
    dialog.OnCloseQuery = [](TObject*, bool& canClose) { canClose = false; };
    ::testing::TestPartResultArray results;
    int result = -1;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        DialogDriver driver;
        // No script is registered, so the one failure expected is the report of the unscripted
        // form; the run must still come back with mrCancel.
        result = dialog.RunModal();
    }
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(results.size(), 1);
}

TEST_F(DialogDriverTest, PlatformDialogsLeftOpenOrUnscriptedOrBadlyDrivenFailTheTestAndAreCancelled) {
    // Each run tells whether its dialog ended cancelled.
    auto boxFromAForm = [](DialogDriver& driver) {
        FontDialog dialog(nullptr);
        driver.OnModal("Font", [](FormDriver& f) {
            f.Click("AskButton");
            f.PressCancel();
        });
        return dialog.RunModal() == mrCancel && dialog.Answer == IDCANCEL;
    };
    // A null Handle after Execute shows that the dialog is gone and not merely reported as
    // cancelled.
    auto openDialog = [](DialogDriver&) {
        TOpenDialog dialog(nullptr);
        dialog.InitialDir = u"/";
        return !dialog.Execute() && dialog.Handle == nullptr;
    };
    // Makes the function that registers a script. Caption and body are captured by copy, as the
    // function is called long after this one has returned. The default body does nothing, which
    // leaves the dialog open.
    auto script = [](const char* caption, PlatformScript body = [](PlatformDialogDriver&) {}) {
        return [=](DialogDriver& d) { d.OnPlatformDialog(caption, body); };
    };
    struct Case {
        const char* caption;
        const char* what;
        std::function<void(DialogDriver&)> arrange;
        std::function<bool(DialogDriver&)> run;
        // The rows without a script register one under another caption, so they give two reports:
        // the dialog nobody drives, then the script nobody used.
        int reports;  // an unused script is reported too
    } cases[] = {
        {"Font", "left open by its script", script("Font"), boxFromAForm, 1},
        {"Font", "without a script", script("Another"), boxFromAForm, 2},
        {"Open", "left open by its script", script("Open"), openDialog, 1},
        {"Open", "without a script", script("Color"), openDialog, 2},
        {"Open", "the list has no \"missing.rtf\"",
         script("Open", [](PlatformDialogDriver& d) { d.SelectFiles({u"missing.rtf"}); }), openDialog, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + ": " + c.what);
        bool cancelled = false;
        ::testing::TestPartResultArray results;
        std::vector<std::string> failures = RunCaught(results, [&](DialogDriver& driver) {
            c.arrange(driver);
            cancelled = c.run(driver);
        });
        EXPECT_TRUE(cancelled);
        ASSERT_EQ(results.size(), c.reports);
        // The dialog's failure comes first, since an unused script is not reported until the
        // driver is destroyed.
        std::string message = results.GetTestPartResult(0).message();
        EXPECT_NE(message.find("platform dialog \"" + std::string(c.caption) + "\""), std::string::npos) << message;
        EXPECT_NE(message.find(c.what), std::string::npos) << message;
        EXPECT_NE(message.find("snapshot"), std::string::npos) << message;
        // One even where two reports are expected, because RunCaught takes this list before the
        // driver's destructor adds the unused script.
        EXPECT_EQ(failures.size(), 1u);
    }
}

}  // namespace
}  // namespace app_tests
