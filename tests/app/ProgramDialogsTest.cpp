// The dialogs reached from the running program's commands, with what they change beyond the
// active document.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "commands/Command.h"
#include "editing/EditingEntry.h"
#include "dialogs/GoToFrm.h"
#include "framework/testing/DialogDriver.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "proofing/analysis/OverusedWords.h"
#include "shell/documents/DocDisp.h"
#include "shell/settings/Options.h"

#include "ProgramWorld.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

class ProgramDialogs : public app_tests::ProgramWorld {};

// Font "&Default...": Yes puts the dialog's record into the default template and saves it; the
// active document keeps its text formatting and its undo list.
TEST_F(ProgramDialogs, TheFontDialogsDefaultChangesTheTemplateOnly) {
    Run([&](model::TDoc& document) {
        editing::TypeTextArguments typed;
        typed.text = "Plain";
        document.PerformOperation(editing::EditAction::TypeText, &typed);
        Settle();
        DialogDriver driver;
        bool ran = false;
        driver.OnModal("Font Format", [&](FormDriver& f) {
            ran = true;
            f.SetChecked("BChkBx", true);
            driver.AnswerMessageDialogs({6});
            f.Click("DefBtn");
            f.PressCancel();
        });
        const std::int32_t serial = document.GetLastOperationSerial();
        commands::CommandManager().ExecuteCommand(12000);
        Settle();
        ASSERT_TRUE(ran);
        ASSERT_EQ(driver.MessageDialogs().size(), 1u);
        EXPECT_NE(driver.MessageDialogs()[0].Text.find("default font settings"), std::string::npos);
        model::CharFormat format{};
        document.GetCharAttrsAt({0, 2}, format);
        EXPECT_EQ(format[model::CharSlot::Bold], 0) << "the active document is unchanged";
        EXPECT_EQ(document.GetLastOperationSerial(), serial);
        // The saved template, read again, is bold throughout.
        std::u16string path = DocDispatcher().GetFormatTemplatePath(Options().DefDocFmt);
        if (path.empty() || path[0] != u'/')
            path = DocDispatcher().GetTemplatesFolder() + path;
        ASSERT_TRUE(std::filesystem::exists(WideToUtf8(path))) << WideToUtf8(path);
        std::unique_ptr<model::TDoc> owned;
        model::TDoc* saved = DocDispatcher().LoadTemplate(path, owned);
        ASSERT_NE(saved, nullptr);
        ASSERT_NE(saved, &document);
        model::CharFormat templateFormat{};
        saved->GetCharAttrsAt({0, 0}, templateFormat);
        EXPECT_EQ(templateFormat[model::CharSlot::Bold], 1);
    });
}

// Editing a header closes the windows that move the caret in the main text: Go To and Overused
// Words (with Find/Replace, the main window's other tool windows stay as they are).
TEST_F(ProgramDialogs, EditingAHeaderClosesGoToAndOverusedWords) {
    Run([&](model::TDoc& document) {
        commands::CommandManager().ExecuteCommand(4500);
        proofing::ShowOverusedWordsWindow();
        Settle();
        ASSERT_NE(dialogs::GoToWindow(), nullptr);
        const auto shown = [](TWinControl* window) { return window->HasWindow() && IsWindowVisible(window->Handle()); };
        ASSERT_TRUE(shown(dialogs::GoToWindow()));
        ASSERT_TRUE(shown(&proofing::ShowOverusedWords()));
        commands::CommandManager().ExecuteCommand(7200);
        Settle();
        ASSERT_TRUE(document.IsEditingHeaderFooter());
        EXPECT_FALSE(shown(dialogs::GoToWindow()));
        EXPECT_FALSE(shown(&proofing::ShowOverusedWords()));
        commands::CommandManager().ExecuteCommand(7200);
    });
}

}  // namespace
