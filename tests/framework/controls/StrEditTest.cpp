// The string entry dialog read from its form: a check that refuses keeps it open with the focus
// in the edit, the length limit serves the next dialog only, and UTF-16 and 8-bit texts come
// back in the form they came in.

#include "../AppFixture.h"

#include <string>
#include <vector>

#include "framework/controls/StdCtrls.h"
#include "framework/controls/StrEdit.h"
#include "framework/testing/DialogDriver.h"

namespace app_tests {
namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

// Each test scripts its dialog before opening it: a handler queued on the driver fills the edit
// and presses a button while ShowStringEditDialog is still running, and the checks after the call
// look at the result and the caller's string. The first test instead creates the form directly and
// measures its layout. ScreenTextHeight and StrEditMaxLength are globals, so a test that changes
// one must not leave it changed for the next.
class StrEditTest : public AppTest {};

TEST_F(StrEditTest, TheFormHoldsItsEditAboveTheButtonRow) {
    RegisterStdControls();
    int saved = ScreenTextHeight;
    // A fixed text height makes the pixel sizes below repeatable. The old value goes back before
    // the first ASSERT, which could leave the test early.
    ScreenTextHeight = 13;
    TStrEditForm* form = CreateForm<TStrEditForm>(nullptr);
    ScreenTextHeight = saved;
    ASSERT_TRUE(form->Edt);
    EXPECT_EQ(form->ClientWidth(), 325);
    EXPECT_EQ(form->ClientHeight(), 65);
    EXPECT_EQ(form->Edt->Left(), 7);
    EXPECT_EQ(form->Edt->Top(), 7);
    EXPECT_EQ(form->Edt->Width(), 310);
    ASSERT_TRUE(form->ButtonRow->Button(dbOk) && form->ButtonRow->Button(dbCancel));
    EXPECT_GT(form->ButtonRow->Button(dbOk)->Top(), form->Edt->Top() + form->Edt->Height());
    delete form;
}

TEST_F(StrEditTest, ARefusedTextKeepsTheDialogOpenWithTheFocusInTheEdit) {
    DialogDriver driver;
    std::vector<std::string> checked;
    driver.OnModal("Rename", [&](FormDriver& f) {
        f.SetText("Edt", u"bad");
        f.PressOk();
        // The refused OK must leave ModalResult at mrNone, so the same handler can type again and
        // press OK a second time.
        EXPECT_EQ(f.Form()->ModalResult, mrNone);
        EXPECT_EQ(GetFocus(), f.FindAs<TEdit>("Edt")->Handle());
        f.SetText("Edt", u"good");
        f.PressOk();
    });
    std::string text = "old";
    EXPECT_TRUE(ShowStringEditDialog(text, "Rename", [&](const std::string& t) {
        // Recorded before the verdict, so the refused text is listed too.
        checked.push_back(t);
        return t != "bad";
    }));
    EXPECT_EQ(text, "good");
    EXPECT_EQ(checked, (std::vector<std::string>{"bad", "good"}));
}

TEST_F(StrEditTest, TheLengthLimitServesTheNextDialogOnly) {
    DialogDriver driver;
    std::vector<int> limits;
    for (int i = 0; i < 2; ++i)
        driver.OnModal("TStrEditForm", [&](FormDriver& f) {
            limits.push_back(f.FindAs<TEdit>("Edt")->MaxLength());
            f.PressCancel();
        });
    std::u16string text = u"abc";
    StrEditMaxLength = 5;
    EXPECT_FALSE(ShowStringEditDialog(text, ""));
    // The first call has already reset the limit, hence 5 then 0 in limits.
    EXPECT_EQ(StrEditMaxLength, 0);
    EXPECT_FALSE(ShowStringEditDialog(text, ""));
    EXPECT_EQ(limits, (std::vector<int>{5, 0}));
    EXPECT_EQ(text, u"abc") << "Cancel leaves the text";
}

TEST_F(StrEditTest, TextsComeBackInTheFormTheyCameIn) {
    DialogDriver driver;
    driver.OnModal("TStrEditForm", [](FormDriver& f) {
        EXPECT_EQ(f.ReadText("Edt"), u"Grüße");
        f.PressOk();
    });
    testing_support::AnswerStringEdit(driver, u"Ärger €", true);
    // The literal is split before the e, because a hex escape would take that letter as another
    // digit.
    std::string narrow = "Gr\xC3\xBC\xC3\x9F" "e";
    EXPECT_TRUE(ShowStringEditDialog(narrow, ""));
    EXPECT_EQ(narrow, "Gr\xC3\xBC\xC3\x9F" "e");
    std::u16string wide = u"x";
    EXPECT_TRUE(ShowStringEditDialog(wide, ""));
    EXPECT_EQ(wide, u"Ärger €");
}

}  // namespace
}  // namespace app_tests
