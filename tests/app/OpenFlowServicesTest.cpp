// What the File and Tools commands ask of the main window in the running program: the Open
// command's read-only flow and the folder it starts in, the file histories' Remove Obsolete and
// Remove All, and the factory settings' restart after exit (dropped again when a document
// refuses the close).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "files/DocOpen.h"
#include "framework/testing/DialogDriver.h"
#include "model/Document.h"
#include "shell/documents/DocDisp.h"
#include "shell/DateFormats.h"
#include "shell/ExtDialogs.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/folders/FileList.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/startup/ExitProgram.h"

#include "ProgramWorld.h"

namespace {

class OpenFlowServices : public app_tests::ProgramWorld {};

TEST_F(OpenFlowServices, TheOpenCommandsReadOnlyBoxHoldsForEveryChosenFileAndEndsWithTheFlow) {
    Run([&](model::TDoc&) {
        const std::filesystem::path first = CopyOfCorpus("rtf/pandoc/formatting.rtf");
        const std::filesystem::path second = first.parent_path() / "second.rtf";
        std::filesystem::copy_file(first, second);
        {
            testing_support::DialogDriver driver;
            driver.OnPlatformDialog("Open Document", [&](testing_support::PlatformDialogDriver& d) {
                auto* dialog = dynamic_cast<TExOpenDialog*>(CurrentCommonDialog);
                ASSERT_NE(dialog, nullptr);
                ASSERT_TRUE(dialog->ReadOnlyBox->Visible);
                dialog->ReadOnlyBox->SetChecked(true);
                d.GoToFolder(Utf8ToWide(first.parent_path().string()));
                d.SelectFiles({u"formatting.rtf", u"second.rtf"});
                d.PressOk();
            });
            commands::CommandManager().ExecuteCommand(120);
            Settle();
        }
        for (const auto& path : {first, second}) {
            model::TDoc* opened = DocDispatcher().FindDocument(Utf8ToWide(path.string()), true);
            ASSERT_NE(opened, nullptr) << path;
            EXPECT_TRUE(files::FileStateOf(*opened).readOnly) << path;
        }
        EXPECT_FALSE(DocDispatcher().flags & DispatcherFlag::OpenReadOnly);

        // A file opened after the flow may be written again.
        const std::filesystem::path third = first.parent_path() / "third.rtf";
        std::filesystem::copy_file(first, third);
        ASSERT_TRUE(commands::Shell().OpenDocument(Utf8ToWide(third.string()), 7, 0));
        EXPECT_FALSE(files::FileStateOf(*ActiveDocument()).readOnly);
    });
}

TEST_F(OpenFlowServices, RemoveObsoleteAndRemoveAllTrimTheirOwnHistory) {
    Run([&](model::TDoc&) {
        const std::filesystem::path kept = CopyOfCorpus("rtf/pandoc/formatting.rtf");
        const std::u16string keptFile = Utf8ToWide(kept.string());
        const std::u16string keptFolder = Utf8ToWide(kept.parent_path().string());
        const std::u16string gone = Utf8ToWide((root.Path() / "gone" / "old.rtf").string());
        const std::u16string goneFolder = Utf8ToWide((root.Path() / "gone").string());
        struct Case {
            int removeObsolete, removeAll;
            RecentList list;
            bool folders;
        };
        for (const Case& c : {Case{340, 343, kRecentDocs, false}, Case{351, 352, kDocPaths, true},
                              Case{345, 346, kInsertDocs, false}, Case{349, 350, kInsertPics, false}}) {
            SCOPED_TRACE(c.removeObsolete);
            TFileList& list = GetOptionsHolder().Recent(c.list);
            list.Clear();
            list.Locked = true;
            list.AddWide(c.folders ? goneFolder : gone);
            list.AddWide(c.folders ? keptFolder : keptFile);
            commands::CommandManager().ExecuteCommand(c.removeObsolete);  // the lock does not matter
            ASSERT_EQ(list.GetCount(), 1);
            EXPECT_EQ(list.GetWide(0), c.folders ? keptFolder : keptFile);
            commands::CommandManager().ExecuteCommand(c.removeAll);  // locked: left alone
            EXPECT_EQ(list.GetCount(), 1);
            list.Locked = false;
            commands::CommandManager().ExecuteCommand(c.removeAll);
            EXPECT_EQ(list.GetCount(), 0);
        }
    });
}

TEST_F(OpenFlowServices, FactorySettingsRestartTheProgramItselfOnlyWhenTheWindowCloses) {
    Run([&](model::TDoc& document) {
        char16_t own[4096];
        const DWORD length = GetModuleFileNameW(nullptr, own, 4096);
        ASSERT_GT(length, 0u);
        auto switchToFactorySettings = [](testing_support::DialogDriver& driver) {
            driver.OnModal("Factory Settings", [](testing_support::FormDriver& f) { f.Click("Btn2"); });
        };

        // The unsaved document's question is cancelled: the program stays, nothing restarts.
        document.SetModified(true);
        {
            testing_support::DialogDriver driver;
            switchToFactorySettings(driver);
            driver.AnswerMessageDialogs({IDYES, IDCANCEL});
            commands::CommandManager().ExecuteCommand(647);
            Settle();
            EXPECT_EQ(driver.MessageDialogs().size(), 2u);
        }
        EXPECT_FALSE(App->Terminated);
        EXPECT_EQ(ProgramToRunAtExit(), u"");

        // Without the question the window closes and the program is to start again, without
        // loading the settings, saving its defaults under the same settings file.
        document.SetModified(false);
        {
            testing_support::DialogDriver driver;
            switchToFactorySettings(driver);
            driver.AnswerMessageDialogs({IDYES});
            commands::CommandManager().ExecuteCommand(647);
        }
        EXPECT_TRUE(MainForm->ClosingConfirmed);
        EXPECT_EQ(ProgramToRunAtExit(), std::u16string(own, length));
        EXPECT_EQ(ProgramToRunAtExitParameters(), (std::vector<std::u16string>{u"-dls", u"-sfn", u"Quillora.ini"}));
        // This test program is not to run again.
        ClearProgramToRunAtExit();
    });
}

// The Open dialog starts where the user last opened a document, in the same run and in the
// next one; before any choice it starts in the documents folder rather than the working folder.
TEST_F(OpenFlowServices, TheOpenDialogStartsInTheLastFolderUsed) {
    const std::filesystem::path file = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    const std::u16string chosen = Utf8ToWide(file.parent_path().string());
    auto openCommand = [&](const std::function<void(testing_support::PlatformDialogDriver&)>& answer) {
        testing_support::DialogDriver driver;
        driver.OnPlatformDialog("Open Document", answer);
        commands::CommandManager().ExecuteCommand(120);
        Settle();
    };
    Run([&](model::TDoc&) {
        openCommand([&](testing_support::PlatformDialogDriver& d) {
            // The documents folder is not made yet: its nearest existing folder stands in.
            ASSERT_FALSE(std::filesystem::exists(WideToUtf8(GetDefaultPathFolder(1))));
            EXPECT_EQ(d.Folder() + u"/", GetProgramFolder(kUserFilesFolder));
            d.GoToFolder(chosen);
            d.SelectFiles({u"formatting.rtf"});
            d.PressOk();
        });
        ASSERT_NE(DocDispatcher().FindDocument(Utf8ToWide(file.string()), true), nullptr);
        openCommand([&](testing_support::PlatformDialogDriver& d) {
            EXPECT_EQ(d.Folder(), chosen) << "in the same run";
            d.PressCancel();
        });
    });
    Run([&](model::TDoc&) {
        openCommand([&](testing_support::PlatformDialogDriver& d) {
            EXPECT_EQ(d.Folder(), chosen) << "in the next run";
            d.PressCancel();
        });
    });
}

}  // namespace
