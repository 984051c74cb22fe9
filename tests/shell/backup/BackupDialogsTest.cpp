// The backup dialogs and the folder browser driven by script.
#include "shell/backup/BackupDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../../framework/ShownMainForm.h"
#include "../ProgramWorld.h"
#include "framework/App.h"
#include "framework/controls/CheckLists.h"
#include "framework/forms/DlgButtons.h"
#include "framework/forms/Forms.h"
#include "framework/controls/StdCtrls.h"
#include "platform/Controls.h"
#include "framework/controls/TreeViewEx.h"
#include "framework/testing/DialogDriver.h"
#include "platform/testing/GuiHarness.h"
#include "shell/backup/BackupOptions.h"
#include "shell/folders/FolderBrowser.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;
namespace fs = std::filesystem;

// A choice in a drop-down list as the user ends it (the list closes on the item).
void ChooseItem(FormDriver& f, const std::string& name, int index) {
    f.Choose(name, index);
    auto* combo = f.FindAs<TComboBox>(name);
    // The notification goes to the list's parent, as Windows sends it: control id in the low word,
    // code in the high word and the control's handle as the last parameter.
    SendMessageW(GetParent(combo->Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo->Handle()), CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(combo->Handle()));
}

// Options() outlives a test, so SetUp copies the backup options and the flags, and TearDown puts
// them back. The main form is shown after ProgramWorld has set the folders and is closed before
// they are reset.
class BackupDialogsTest : public ProgramWorld, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        ProgramWorld::SetUp();
        ShowMainForm();
        saved = BackupOptionsOf(Options());
        savedFlags = Options().LoadSaveFlags;
    }
    void TearDown() override {
        ApplyBackupOptions(Options(), saved);
        Options().LoadSaveFlags = savedFlags;
        CloseMainForm();
        ProgramWorld::TearDown();
    }
    // Backups of one document, oldest first: day 1 to count of March 2023.
    void Backups(const std::string& folder, const std::string& name, int count) {
        // The day is a "0" and one digit, so count must stay below 10. Day 1 of "Notes" becomes
        // "Notes 23-03-01 1200.rtf", the form in which the dialogs recognise a backup.
        for (int day = 1; day <= count; ++day)
            Write(folder + "/" + name + " 23-03-0" + std::to_string(day) + " 1200.rtf");
    }

    TBackupOptions saved;
    std::uint32_t savedFlags = 0;
};

TEST_F(BackupDialogsTest, FolderChangeDialogPreselectsAndOffersOverwriteUnlessIgnoring) {
    DialogDriver driver;
    // This only stores the script. It runs while the dialog is modal inside
    // ShowChangeFolderDialog, so it has to be registered before that call.
    driver.OnModal("Changing User Folder", [](FormDriver& f) {
        EXPECT_TRUE(f.IsChecked("MoveRb"));
        EXPECT_TRUE(f.IsEnabled("OverwriteChkBx"));
        f.Click("IgnoreRb");
        EXPECT_FALSE(f.IsEnabled("OverwriteChkBx"));
        f.Click("CopyRb");
        EXPECT_TRUE(f.IsEnabled("OverwriteChkBx"));
        f.SetChecked("OverwriteChkBx", false);
        f.PressOk();
    });
    // The choice goes in as 2, which checks MoveRb, and comes back as 1 for CopyRb. The cancelled
    // second run leaves it at 1.
    int choice = 2;
    bool overwrite = true;
    ASSERT_TRUE(ShowChangeFolderDialog(choice, overwrite, "Changing User Folder"));
    EXPECT_EQ(choice, 1);
    EXPECT_FALSE(overwrite);

    driver.OnModal("Changing User Folder", [](FormDriver& f) { f.PressCancel(); });
    EXPECT_FALSE(ShowChangeFolderDialog(choice, overwrite, "Changing User Folder"));
    EXPECT_EQ(choice, 1);
}

TEST_F(BackupDialogsTest, DeleteBackupFilesListsEachDocumentOnce) {
    Backups("/bk", "Report", 2);
    // The same document in another folder and in small letters: it joins "Report" in one entry.
    // Report.rtf itself is no backup, so the list has two rows, sorted by name.
    Backups("/bk/sub", "report", 1);
    Write("/bk/Report.rtf");
    Backups("/bk", "Letter", 1);
    DialogDriver driver;
    // The one reply is for the message that the first OK brings up while nothing is checked.
    driver.AnswerMessageDialogs({mrOk});
    driver.OnModal("Delete Backup Files", [](FormDriver& f) {
        auto* list = f.FindAs<TCheckListBox>("DocsLst");
        ASSERT_EQ(list->Items.Count(), 2);
        EXPECT_EQ(list->Items.GetWide(0), u"Letter.rtf");
        EXPECT_EQ(list->Items.GetWide(1), u"Report.rtf");
        f.PressOk();  // nothing checked: told so, stays open
        list->SetChecked(1, 1);
        f.PressOk();
    });
    EXPECT_TRUE(ShowDeleteBackupFilesDialog(W("/bk")));
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "Please specify documents whose backup files you want to delete.");
    EXPECT_FALSE(Exists("/bk/Report 23-03-01 1200.rtf"));
    // The only file in this folder was a backup of the chosen document, and the emptied folder
    // goes with it.
    EXPECT_FALSE(Exists("/bk/sub"));
    EXPECT_TRUE(Exists("/bk/Report.rtf"));
    EXPECT_TRUE(Exists("/bk/Letter 23-03-01 1200.rtf"));
}

TEST_F(BackupDialogsTest, LoweringTheLimitAsksAndDeletesTheOldest) {
    Options().BackupFolder = W("/bk");
    // The option holds the index in the drop-down list, not a number of files: index 5 stands for
    // 10 files and index 2 for 3.
    Options().BackupMaxFiles = 5;  // 10
    Options().LoadSaveFlags &= ~0x20u;
    Backups("/bk", "Notes", 5);
    DialogDriver driver;
    // The replies are used in order, No (7) for the first choice and Yes (6) for the second. After
    // No the list is back at index 5, so the script has to choose 2 again. With 3 files allowed,
    // the oldest two of the five backups go.
    driver.AnswerMessageDialogs({7, 6});
    driver.OnModal("Backup Files", [](FormDriver& f) {
        EXPECT_NE(f.ReadText("SizeLbl").find(u"Disk space currently used by the backups: "), std::u16string::npos);
        EXPECT_TRUE(f.IsEnabled("DeleteBtn"));
        ChooseItem(f, "MaxFilesCmbBx", 2);  // No: the limit stays
        EXPECT_EQ(f.Selection("MaxFilesCmbBx"), 5);
        ChooseItem(f, "MaxFilesCmbBx", 2);  // 3
        f.PressOk();
    });
    ASSERT_TRUE(ShowBackupFilesDialog(Options()));
    EXPECT_EQ(Options().BackupMaxFiles, 2);
    EXPECT_FALSE(Exists("/bk/Notes 23-03-01 1200.rtf"));
    EXPECT_FALSE(Exists("/bk/Notes 23-03-02 1200.rtf"));
    EXPECT_TRUE(Exists("/bk/Notes 23-03-03 1200.rtf"));
    ASSERT_EQ(driver.MessageDialogs().size(), 2u);
    EXPECT_EQ(driver.MessageDialogs()[1].Text,
              "Quillora is about to remove excess backup files.\rWould you like to proceed?");
}

TEST_F(BackupDialogsTest, SubFolderToggleRemovesOnlyBackups) {
    Options().BackupFolder = W("/bk");
    Options().BackupMaxFiles = 5;
    // The sub-folder option, bit 0x20, starts off so that the click in the script turns it on.
    Options().LoadSaveFlags &= ~0x20u;
    Backups("/bk", "Notes", 2);
    Write("/bk/mine.txt");
    DialogDriver driver;
    // Yes to the question removes the existing backups at once.
    driver.AnswerMessageDialogs({6});
    driver.OnModal("Backup Files", [](FormDriver& f) {
        f.Click("SubFolderChkBx");
        EXPECT_TRUE(f.IsChecked("SubFolderChkBx"));
        f.PressCancel();
    });
    EXPECT_FALSE(ShowBackupFilesDialog(Options()));
    // Cancel drops the changed option, but the backups already deleted do not come back. mine.txt
    // does not have the form of a backup name and stays.
    EXPECT_FALSE(Options().LoadSaveFlags & 0x20u);
    EXPECT_FALSE(Exists("/bk/Notes 23-03-01 1200.rtf"));
    EXPECT_TRUE(Exists("/bk/mine.txt"));
}

TEST_F(BackupDialogsTest, ANewFolderTakesTheBackupsAlongAtOnce) {
    Options().BackupFolder = W("/bk");
    Backups("/bk", "Notes", 2);
    // Writing this file also creates the new folder, and it shows that the move leaves what is
    // already there alone.
    Write("/newbk/other.txt");
    DialogDriver driver;
    // Scripts are found by caption, not by order: "Backup Files" is registered last but opens
    // first, and its Browse button brings up the other two while it is still open.
    driver.OnModal("Choose a folder for your backups:", [&](FormDriver& f) {
        auto& browser = *static_cast<TFolderBrowserForm*>(f.Form());
        EXPECT_EQ(browser.SelectedFolder(), W("/bk"));
        const int target = browser.NodeOf(W("/newbk"));
        ASSERT_GE(target, 0);
        // The click needs the node in view, so the tree is scrolled to it first.
        browser.Tree->ScrollToNode(target);
        f.ClickTreeNode("FolderTree", target);
        f.PressOk();
    });
    driver.OnModal("Changing Backup Folder", [](FormDriver& f) {
        EXPECT_TRUE(f.IsChecked("MoveRb"));
        f.PressOk();
    });
    driver.OnModal("Backup Files", [&](FormDriver& f) {
        f.Click("BrowseBtn");
        EXPECT_EQ(f.ReadText("FolderEdt"), W("/newbk"));
        auto& dialog = *static_cast<TBackupFilesForm*>(f.Form());
        EXPECT_EQ(dialog.ButtonRow->Button(dbCancel)->GetTextW(), u"Close");
        f.PressCancel();  // the change cannot be undone: Close keeps it
    });
    // The result is true although the dialog was left by its cancel button, because the files have
    // already moved and the option must follow them.
    EXPECT_TRUE(ShowBackupFilesDialog(Options()));
    EXPECT_EQ(Options().BackupFolder, W("/newbk"));
    EXPECT_TRUE(Exists("/newbk/Notes 23-03-01 1200.rtf"));
    EXPECT_TRUE(Exists("/newbk/other.txt"));
    EXPECT_FALSE(Exists("/bk/Notes 23-03-01 1200.rtf"));
}

TEST_F(BackupDialogsTest, NetworkFoldersAreNotAllowed) {
    std::filesystem::create_directories(Root() + "/net/share");
    // MountAt would list its folders as vfat, so the mount list is written by hand here. Its
    // second line makes <root>/net an nfs4 mount, while /home falls under the ext4 root.
    Write("/sys/proc/self/mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 0:50 / " + Root() +
                                          "/net rw - nfs4 server:/export rw\n");
    platform::SetSystemInfoRoot(Root() + "/sys");
    EXPECT_FALSE(IsAllowedBackupFolder(W("/net/share")));
    EXPECT_TRUE(IsAllowedBackupFolder(W("/home")));
    // No mount is listed for this path; its two leading slashes alone mark it as a network path.
    EXPECT_FALSE(IsAllowedBackupFolder(u"//server/share"));
}

TEST_F(BackupDialogsTest, BrowserOpensAtTheFolderOrHomeAndCancelKeepsThePath) {
    // The files are there only to create the folders a and b that the browser will show.
    Write("/home/docs/a/file.txt");
    Write("/home/docs/b/file.txt");
    DialogDriver driver;
    driver.OnModal("Pick one:", [&](FormDriver& f) {
        auto& browser = *static_cast<TFolderBrowserForm*>(f.Form());
        EXPECT_EQ(browser.SelectedFolder(), W("/home/docs"));
        const int b = browser.NodeOf(W("/home/docs/b"));
        ASSERT_GE(b, 0);
        browser.Tree->ScrollToNode(b);
        f.ClickTreeNode("FolderTree", b);
        f.PressOk();
    });
    // The slash at the end does not hinder the match: the browser reports the folder without it,
    // and the chosen path comes back without one as well.
    std::u16string path = W("/home/docs/");
    ASSERT_TRUE(BrowseForFolder("Pick one:", path));
    EXPECT_EQ(path, W("/home/docs/b"));

    driver.OnModal("Pick one:", [&](FormDriver& f) {
        EXPECT_EQ(static_cast<TFolderBrowserForm*>(f.Form())->SelectedFolder(), W("/home"));
        f.PressCancel();
    });
    // This folder does not exist, so the browser opens at the home that ProgramWorld has set.
    // After Cancel the path is still the one passed in, not the home that was shown.
    path = W("/missing/folder");
    EXPECT_FALSE(BrowseForFolder("Pick one:", path));
    EXPECT_EQ(path, W("/missing/folder"));
}

// The age limit is a whole number of days: the default 120 shows as "120", and a typed number is
// kept as it reads.
TEST_F(BackupDialogsTest, TheAgeLimitShowsAndTakesWholeDays) {
    Options().BackupFolder = W("/bk");
    // No backups are written in this test, so the age limit finds nothing to remove and no reply
    // to a question has to be prepared.
    Options().BackupAutoRemoveAfter = 120;
    Options().LoadSaveFlags |= option_bits::kLoadSaveRemoveOldBackups;
    DialogDriver driver;
    driver.OnModal("Backup Files", [](FormDriver& f) {
        EXPECT_EQ(f.ReadText("DaysEdt"), u"120");
        f.SetText("DaysEdt", u"30");
        f.PressOk();
    });
    ASSERT_TRUE(ShowBackupFilesDialog(Options()));
    EXPECT_EQ(Options().BackupAutoRemoveAfter, 30);
}

}  // namespace
