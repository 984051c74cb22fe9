// The password dialogs driven as a user would: the saving dialog's checks in their order, the
// opening dialog's blank check, the remembered passwords and the "show password" toggle, and
// the open flow asking through the real dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include "../framework/AppFixture.h"
#include "FileFlowTestSupport.h"
#include "RtfTestSupport.h"
#include "files/DocSave.h"
#include "files/EncPswdForOpening.h"
#include "files/EncPswdForSaving.h"
#include "files/Encrypt.h"
#include "framework/forms/BaseForms.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "framework/graphics/Graphics.h"
#include "platform/Dialogs.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/core/Input.h"
#include "platform/testing/GuiHarness.h"
#include "platform/testing/Testing.h"

using namespace files;
using testing_support::DialogDriver;
using testing_support::FormDriver;

namespace {

class PasswordDialogTest : public app_tests::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        RegisterStdControls();
        RegisterFormClasses();
        GetFileFlow().SetReuseEncPass(0);
        EncryptionManager().rememberedOpenPassword.clear();
        EncryptionManager().rememberedSavePassword.clear();
    }
    void TearDown() override {
        GetFileFlow().SetReuseEncPass(0);
        AppTest::TearDown();
    }
};

// A user's click on the "show password" button, a graphic control, through its parent's window.
void ClickShowPassword(FormDriver& f) {
    auto* button = f.FindAs<TSpeedButton>("ShowGlyphBtn");
    const POINT at = testing_support::GuiHarness::OnScreen(
        button->Parent()->Handle(), POINT{button->Left() + button->Width() / 2, button->Top() + button->Height() / 2});
    platform::user::InjectMouseMove(at);
    platform::user::InjectMouseButton(1, false, at);
    platform::user::InjectMouseButton(1, true, at);
    testing_support::PumpApp();
}

}  // namespace

// Each refusal says why, keeps the dialog open and clears what the user must type again; an
// 8-character password typed twice is taken.
TEST_F(PasswordDialogTest, SavingDialogChecksInOrder) {
    struct Step {
        const char16_t* first;
        const char16_t* second;
        const char16_t* message;  // null: accepted
        const char16_t* firstAfter;
        const char16_t* secondAfter;
    } steps[] = {
        {u"", u"whatever1", u"This value cannot be blank.", u"", u""},
        {u"seven77", u"seven77", u"The password cannot be shorter than 8 characters.", u"", u""},
        {u"eight888", u"", u"Please reenter password.", u"eight888", u""},
        {u"eight888", u"Eight888", u"Both password entries must match.", u"", u""},
        {u"eight888", u"eight888", nullptr, nullptr, nullptr},
    };
    DialogDriver driver;
    driver.OnModal("TEncPswdForSavingForm", [&](FormDriver& f) {
        EXPECT_EQ(f.Root()->GetTextW(), u"Specify Password");
        EXPECT_EQ(f.FindAs<TEdit>("Edt")->PasswordChar(), '*');
        EXPECT_EQ(f.FindAs<TEdit>("Edt2")->PasswordChar(), '*');
        for (const Step& step : steps) {
            SCOPED_TRACE(WideToUtf8(step.first) + " / " + WideToUtf8(step.second));
            f.SetText("Edt", step.first);
            f.SetText("Edt2", step.second);
            if (!step.message) {
                f.PressOk();
                break;
            }
            driver.AnswerMessages({IDOK});
            f.PressOk();
            // Each answer list records its own calls.
            ASSERT_EQ(driver.MessageCalls().size(), 1u);
            EXPECT_EQ(driver.MessageCalls()[0].text, step.message);
            EXPECT_EQ(f.ReadText("Edt"), step.firstAfter);
            EXPECT_EQ(f.ReadText("Edt2"), step.secondAfter);
        }
    });
    std::string password;
    EXPECT_TRUE(RunSavePasswordDialog(password));
    EXPECT_EQ(password, "eight888");
    EXPECT_EQ(GetFileFlow().ReuseEncPass() & ReusePassword::SuggestOnSave, 0);
    EXPECT_TRUE(EncryptionManager().rememberedSavePassword.empty());
}

// The check box remembers the password (scrambled) and sets bit 1; the next dialog starts with
// it in both edits; the toggle shows the characters of both edits.
TEST_F(PasswordDialogTest, SavingDialogRemembersAndSuggests) {
    DialogDriver driver;
    driver.OnModal("TEncPswdForSavingForm", [](FormDriver& f) {
        f.SetText("Edt", u"Ünïcode pw");
        f.SetText("Edt2", u"Ünïcode pw");
        f.SetChecked("MemChkBx", true);
        ClickShowPassword(f);
        EXPECT_EQ(f.FindAs<TEdit>("Edt")->PasswordChar(), '\0');
        EXPECT_EQ(f.FindAs<TEdit>("Edt2")->PasswordChar(), '\0');
        ClickShowPassword(f);
        EXPECT_EQ(f.FindAs<TEdit>("Edt2")->PasswordChar(), '*');
        f.PressOk();
    });
    std::string password;
    ASSERT_TRUE(RunSavePasswordDialog(password));
    EXPECT_EQ(password, "Ünïcode pw");
    EXPECT_EQ(GetFileFlow().ReuseEncPass(), ReusePassword::SuggestOnSave);
    const std::string remembered = EncryptionManager().rememberedSavePassword;
    EXPECT_NE(remembered, password);
    EXPECT_EQ(EncryptionManager().UnscrambleText(remembered).Bytes(), password);

    driver.OnModal("TEncPswdForSavingForm", [](FormDriver& f) {
        EXPECT_EQ(f.ReadText("Edt"), u"Ünïcode pw");
        EXPECT_EQ(f.ReadText("Edt2"), u"Ünïcode pw");
        EXPECT_TRUE(f.IsChecked("MemChkBx"));
        f.SetChecked("MemChkBx", false);
        f.PressCancel();
    });
    std::string suggestion = "Ünïcode pw";
    EXPECT_FALSE(RunSavePasswordDialog(suggestion));
    EXPECT_EQ(GetFileFlow().ReuseEncPass(), ReusePassword::SuggestOnSave);  // Cancel changes nothing
}

// The toggle is a button with the toolbar picture of the "show password" command (the program's
// pictures are linked in) at the right end of the first edit; a user's click shows the
// characters of both edits, a second one hides them.
TEST_F(PasswordDialogTest, ShowPasswordButtonUsesTheToolbarPicture) {
    DialogDriver driver;
    driver.OnModal("TEncPswdForSavingForm", [](FormDriver& f) {
        auto* button = f.FindAs<TSpeedButton>("ShowGlyphBtn");
        auto* edit = f.FindAs<TEdit>("Edt");
        EXPECT_FALSE(f.Find("ShowBtn")->Visible);
        EXPECT_LE(edit->Left() + edit->Width(), button->Left());
        EXPECT_EQ(button->Top(), edit->Top());
        EXPECT_EQ(button->Hint, "Show password");
        f.SetText("Edt", u"eight888");
        f.SetText("Edt2", u"eight888");
        ClickShowPassword(f);
        EXPECT_TRUE(button->Down());
        EXPECT_EQ(edit->PasswordChar(), '\0');
        EXPECT_EQ(f.FindAs<TEdit>("Edt2")->PasswordChar(), '\0');
        ClickShowPassword(f);
        EXPECT_FALSE(button->Down());
        EXPECT_EQ(edit->PasswordChar(), '*');
        EXPECT_EQ(f.FindAs<TEdit>("Edt2")->PasswordChar(), '*');
        f.PressOk();
    });
    std::string password;
    EXPECT_TRUE(RunSavePasswordDialog(password));
    EXPECT_EQ(password, "eight888");
}

// The opening dialog refuses a blank password, returns the typed one, and with the box checked
// remembers it for the other encrypted documents.
TEST_F(PasswordDialogTest, OpeningDialogRefusesBlankAndRemembers) {
    DialogDriver driver;
    driver.OnModal("TEncPswdForOpeningForm", [&](FormDriver& f) {
        EXPECT_FALSE(f.IsChecked("MemChkBx"));
        driver.AnswerMessages({IDOK});
        f.PressOk();
        ASSERT_EQ(driver.MessageCalls().size(), 1u);
        EXPECT_EQ(driver.MessageCalls()[0].text, u"This value cannot be blank.");
        f.SetText("Edt", u"open sesame");
        f.SetChecked("MemChkBx", true);
        f.PressOk();
    });
    std::string password;
    ASSERT_TRUE(RunOpenPasswordDialog(password));
    EXPECT_EQ(password, "open sesame");
    EXPECT_EQ(GetFileFlow().ReuseEncPass(), ReusePassword::TryOnOpen);
    EXPECT_EQ(EncryptionManager().UnscrambleText(EncryptionManager().rememberedOpenPassword).Bytes(), "open sesame");

    driver.OnModal("TEncPswdForOpeningForm", [](FormDriver& f) {
        EXPECT_TRUE(f.IsChecked("MemChkBx"));
        f.SetText("Edt", u"another");
        f.SetChecked("MemChkBx", false);
        f.PressOk();
    });
    ASSERT_TRUE(RunOpenPasswordDialog(password));
    EXPECT_EQ(GetFileFlow().ReuseEncPass(), 0);
}

// The open flow of a real run asks through the dialog; a wrong password asks the question,
// Yes opens the dialog again.
TEST_F(PasswordDialogTest, OpenFlowAsksThroughTheDialog) {
    testing_support::TempFolder temp;
    std::filesystem::create_directories(temp.Path() / "tmp");
    flow_testing::ScriptedFlow flow(temp.Path().string());
    rtf_testing::FixedFonts fonts;
    model::TDoc source(true);
    ASSERT_TRUE(flow_testing::LoadRtf(source, "{\\rtf1 Hidden text\\par}"));
    FileStateOf(source).scrambledPassword = EncryptionManager().ScrambleText("right one");
    source.documentFormat = model::DocFormat::Encrypted;
    const std::string path = temp.File("dialog.cod");
    ASSERT_EQ(SaveToFile(source, Utf8ToWide(path)), 0);

    flow.silent = false;
    flow.answers = {FlowAnswer::Yes};
    DialogDriver driver;
    driver.OnModal("TEncPswdForOpeningForm", [](FormDriver& f) {
        f.SetText("Edt", u"wrong one");
        f.PressOk();
    });
    driver.OnModal("TEncPswdForOpeningForm", [](FormDriver& f) {
        f.SetText("Edt", u"right one");
        f.PressOk();
    });
    model::TDoc doc(true);
    DocOpeningOptions options;
    options.fileName = Utf8ToWide(path);
    options.format = 7;
    ASSERT_TRUE(OpenDocument(doc, options));
    EXPECT_EQ(driver.Ran().size(), 2u);
    ASSERT_EQ(flow.messages.size(), 1u);
    EXPECT_EQ(flow.messages[0].rfind("Incorrect password.", 0), 0u);
    CloseFileHandle(doc);
}

// The "show password" button stands beside its edit at its full height, whatever the screen's
// resolution: the edit takes its height from its font once its window exists, after the form's
// own scaling.
TEST_F(PasswordDialogTest, ShowPasswordButtonIsAsHighAsItsEditAtEveryResolution) {
    for (const int dpi : {96, 144, 192}) {
        platform::gdi::SetScreenDpi(dpi);
        ReadScreenResolution();
        for (const char* form : {"TEncPswdForSavingForm", "TEncPswdForOpeningForm"}) {
            DialogDriver driver;
            driver.OnModal(form, [dpi](FormDriver& f) {
                auto* button = f.FindAs<TSpeedButton>("ShowGlyphBtn");
                auto* edit = f.FindAs<TEdit>("Edt");
                EXPECT_EQ(button->Top(), edit->Top()) << dpi;
                EXPECT_EQ(button->Height(), edit->Height()) << dpi;
                EXPECT_EQ(button->Width(), 20 * dpi / 96) << dpi;
                f.PressCancel();
            });
            std::string password;
            if (std::string(form) == "TEncPswdForSavingForm")
                RunSavePasswordDialog(password);
            else
                RunOpenPasswordDialog(password);
            EXPECT_EQ(driver.Ran().size(), 1u) << form;
        }
    }
    platform::gdi::SetScreenDpi(96);
    ReadScreenResolution();
}
