/*
 * Runs three modal dialogs about backup files: where to put a changed folder's files, which
 * documents' backups to delete, and the backup settings themselves. The settings dialog works on
 * its own TBackupOptions copy, which is filled from TOptions before showing and written back once
 * the dialog ends with mrOk. Its handlers change that copy and then call ShowOptions, which
 * redraws the controls from it. Deleting backups and switching to another folder take effect at
 * once, without waiting for OK. Folders are kept without a final slash and get one just before
 * they go to the file helpers.
 */
#include "shell/backup/BackupDialogs.h"

#include <memory>

#include "framework/App.h"
#include "framework/controls/CheckLists.h"
#include "framework/forms/DlgButtons.h"
#include "framework/forms/Forms.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "shell/folders/FileHelpers.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/backup/BackupOptions.h"
#include "shell/folders/FolderBrowser.h"
#include "shell/folders/FolderTree.h"

const TClass TChangeSysFolderFrmClass{"TChangeSysFolderFrm", &TStdDlgFormClass,
                                      &CreateComponent<TChangeSysFolderFrm>, {}, {}, {}};
const TClass TDelBackupFilesFormClass{"TDelBackupFilesForm", &TStdDlgFormClass,
                                      &CreateComponent<TDelBackupFilesForm>, {}, {}, {}};
const TClass TBackupFilesFormClass{"TBackupFilesForm", &TStdDlgFormClass, &CreateComponent<TBackupFilesForm>,
                                   {}, {}, {}};

namespace {

constexpr int kBackupHelpTopic = 31000;
// Asked in two cases: when the subfolder option is toggled, and when the number of backups drops
// to index 0 while subfolders are on. Both end in DeleteAllBackups.
constexpr const char* kToggleQuestion =
    "Toggling this option will remove all current backup files.\rWould you like to proceed?";
constexpr const char* kExcessQuestion =
    "Quillora is about to remove excess backup files.\rWould you like to proceed?";
constexpr const char* kNotAllowed = "This file location is not allowed.";

// Has to run before CreateForm, so each Show function starts with it. It therefore runs again
// whenever a dialog is shown, and registering a class twice must stay harmless.
void RegisterDialogClasses() {
    RegisterStdControls();
    RegisterCheckLists();
    RegisterNumEdits();
    RegisterClass(TChangeSysFolderFrmClass);
    RegisterClass(TDelBackupFilesFormClass);
    RegisterClass(TBackupFilesFormClass);
}

// Adds the slash only where it is missing: "/home/a" becomes "/home/a/", while "/home/a/" stays.
// An empty path stays empty, since a slash added to it would name the root folder.
std::u16string BackupDialogsAsFolder(const std::u16string& path) { return path.empty() || path.back() == u'/' ? path : path + u'/'; }

}  // namespace

// Copies the whole LoadSaveFlags word, including bits that have nothing to do with backups;
// ApplyBackupOptions filters them out on the way back.
TBackupOptions BackupOptionsOf(const TOptions& options) {
    TBackupOptions backup;
    backup.flags = options.LoadSaveFlags;
    backup.folder = WithoutFinalSlash(options.BackupFolder);
    // An empty setting stands for the default folder. Since the dialog then holds the full path,
    // accepting it stores that path in place of the empty text.
    if (backup.folder.empty())
        backup.folder = GetProgramFolder(kUserFilesFolder) + u"Backup";
    backup.maxFiles = options.BackupMaxFiles;
    backup.minDiff = options.BackupMinDiff;
    backup.removeAfter = options.BackupAutoRemoveAfter;
    return backup;
}

void ApplyBackupOptions(TOptions& options, const TBackupOptions& backup) {
    // Only these three bits are taken from the dialog's copy. The other LoadSaveFlags bits keep
    // the value they have in the options now, even if they changed after the copy was made. A new
    // backup flag must be added here or its change is lost.
    constexpr std::uint32_t kBits = option_bits::kLoadSaveTimedBackups | option_bits::kLoadSaveBackupSubfolder |
                                    option_bits::kLoadSaveRemoveOldBackups;
    options.LoadSaveFlags = (options.LoadSaveFlags & ~kBits) | (backup.flags & kBits);
    options.BackupFolder = backup.folder;
    options.BackupMaxFiles = backup.maxFiles;
    options.BackupMinDiff = backup.minDiff;
    options.BackupAutoRemoveAfter = backup.removeAfter;
}

// --- the folder-change dialog ------------------------------------------------------------------

void TChangeSysFolderFrm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    IgnoreRb = FindComponentAs<TRadioButton>(this, "IgnoreRb");
    CopyRb = FindComponentAs<TRadioButton>(this, "CopyRb");
    MoveRb = FindComponentAs<TRadioButton>(this, "MoveRb");
    OverwriteChkBx = FindComponentAs<TCheckBox>(this, "OverwriteChkBx");
    if (!IgnoreRb || !CopyRb || !MoveRb || !OverwriteChkBx)
        return;
    for (TRadioButton* button : {IgnoreRb, CopyRb, MoveRb})
        button->OnClick = [this](TObject*) { UpdateOverwrite(); };
}

// The choice is 0 to leave the files, 1 to copy and 2 to move them. Any other number selects the
// move button too, so a 7 set here is read back by Choice as 2.
void TChangeSysFolderFrm::SetChoice(int choice) {
    if (!IgnoreRb)
        return;
    IgnoreRb->SetChecked(choice == 0);
    CopyRb->SetChecked(choice == 1);
    MoveRb->SetChecked(choice != 0 && choice != 1);
    UpdateOverwrite();
}

int TChangeSysFolderFrm::Choice() const {
    if (!IgnoreRb || IgnoreRb->Checked())
        return 0;
    return CopyRb->Checked() ? 1 : 2;
}

void TChangeSysFolderFrm::UpdateOverwrite() {
    if (OverwriteChkBx)
        OverwriteChkBx->SetEnabled(Choice() != 0);
}

// Both arguments carry the starting values in and the answers out, and they stay untouched unless
// the dialog ends with mrOk. The overwrite tick is returned even for choice 0, where its box is
// disabled.
bool ShowChangeFolderDialog(int& choice, bool& overwrite, const std::string& caption) {
    RegisterDialogClasses();
    std::unique_ptr<TChangeSysFolderFrm> dialog(CreateForm<TChangeSysFolderFrm>(nullptr));
    dialog->Caption = Utf8ToWide(caption);
    dialog->SetChoice(choice);
    if (dialog->OverwriteChkBx)
        dialog->OverwriteChkBx->SetChecked(overwrite);
    if (dialog->RunModal() != mrOk)
        return false;
    choice = dialog->Choice();
    overwrite = dialog->OverwriteChkBx && dialog->OverwriteChkBx->Checked();
    return true;
}

bool AskUserFolderChange(int& action, bool& overwrite) {
    return ShowChangeFolderDialog(action, overwrite, "Changing User Folder");
}

// --- "Delete Backup Files" ---------------------------------------------------------------------

void TDelBackupFilesForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    DocsLst = FindComponentAs<TCheckListBox>(this, "DocsLst");
    if (ButtonRow)
        if (TDlgButton* ok = ButtonRow->Button(dbOk))
            ok->SetTextW(u"Delete");
}

// Returning false refuses the OK: here when nothing is ticked, or when the list control was not
// found.
bool TDelBackupFilesForm::OkAccepted() {
    if (!DocsLst)
        return false;
    std::vector<std::u16string> chosen;
    for (int i = 0; i < DocsLst->Items.Count(); ++i)
        if (DocsLst->GetChecked(i))
            chosen.push_back(DocsLst->Items.GetWide(i));
    if (chosen.empty()) {
        ShowInfoMessage("Please specify documents whose backup files you want to delete.");
        return false;
    }
    // The list texts double as the document names, so they must stay exactly as BackedUpDocuments
    // returned them.
    DeleteBackupsOf(Folder, chosen);
    return true;
}

bool ShowDeleteBackupFilesDialog(const std::u16string& folder) {
    RegisterDialogClasses();
    std::unique_ptr<TDelBackupFilesForm> dialog(CreateForm<TDelBackupFilesForm>(nullptr));
    // Set before the list is filled, because both the listing and the later deletion in OkAccepted
    // use it.
    dialog->Folder = BackupDialogsAsFolder(folder);
    if (dialog->DocsLst) {
        dialog->DocsLst->Items.BeginUpdate();
        for (const std::u16string& name : BackedUpDocuments(dialog->Folder))
            dialog->DocsLst->Items.AddWide(name);
        dialog->DocsLst->Items.EndUpdate();
    }
    return dialog->RunModal() == mrOk;
}

// --- "Backup Files" ----------------------------------------------------------------------------

void TBackupFilesForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    SetHelpTopic(kBackupHelpTopic);
    IntervalChkBx = FindComponentAs<TCheckBox>(this, "IntervalChkBx");
    IntervalCmbBx = FindComponentAs<TComboBox>(this, "IntervalCmbBx");
    FolderEdt = FindComponentAs<TEdit>(this, "FolderEdt");
    BrowseBtn = FindComponentAs<TButton>(this, "BrowseBtn");
    SubFolderChkBx = FindComponentAs<TCheckBox>(this, "SubFolderChkBx");
    SizeLbl = FindComponentAs<TLabel>(this, "SizeLbl");
    MaxFilesCmbBx = FindComponentAs<TComboBox>(this, "MaxFilesCmbBx");
    RemoveChkBx = FindComponentAs<TCheckBox>(this, "RemoveChkBx");
    DaysEdt = FindComponentAs<TValEdit>(this, "DaysEdt");
    ViewBtn = FindComponentAs<TButton>(this, "ViewBtn");
    DeleteBtn = FindComponentAs<TButton>(this, "DeleteBtn");
    // If a single control is absent, none of the handlers below is attached.
    if (!IntervalChkBx || !IntervalCmbBx || !FolderEdt || !BrowseBtn || !SubFolderChkBx || !SizeLbl ||
        !MaxFilesCmbBx || !RemoveChkBx || !DaysEdt || !ViewBtn || !DeleteBtn)
        return;
    IntervalChkBx->OnClick = [this](TObject*) {
        if (updating_)
            return;
        // The flag is flipped rather than read from the box, so one extra call would leave it
        // inverted. The updating_ test above keeps out clicks raised while ShowOptions sets the
        // box.
        Backup.flags ^= option_bits::kLoadSaveTimedBackups;
        ShowOptions();
    };
    IntervalCmbBx->OnChange = [this](TObject*) {
        if (!updating_)
            Backup.minDiff = IntervalCmbBx->GetItemIndex();
    };
    SubFolderChkBx->OnClick = [this](TObject*) { SubFolderClick(); };
    MaxFilesCmbBx->OnChange = [this](TObject*) { MaxFilesChange(); };
    RemoveChkBx->OnClick = [this](TObject*) {
        if (updating_)
            return;
        Backup.flags ^= option_bits::kLoadSaveRemoveOldBackups;
        ShowOptions();
    };
    BrowseBtn->OnClick = [this](TObject*) { BrowseClick(); };
    ViewBtn->OnClick = [](TObject*) {
        if (ViewBackups)
            ViewBackups();
    };
    DeleteBtn->OnClick = [this](TObject*) { DeleteClick(); };
    // Backups may have come or gone while the user was elsewhere.
    OnActivate = [this](TObject*) { RefreshSize(); };
}

void TBackupFilesForm::ShowOptions() {
    if (!IntervalChkBx)
        return;
    // While this is set, the change handlers return at once, so filling the controls cannot alter
    // Backup or bring up a question.
    updating_ = true;
    const bool timed = Backup.flags & option_bits::kLoadSaveTimedBackups;
    IntervalChkBx->SetChecked(timed);
    IntervalCmbBx->SetItemIndex(Backup.minDiff);
    IntervalCmbBx->SetEnabled(timed);
    FolderEdt->SetTextW(Backup.folder);
    // With a count index of 0 the box is shown unticked and disabled, but the flag itself is kept.
    // The tick returns as soon as the index is above 0 again.
    SubFolderChkBx->SetChecked((Backup.flags & option_bits::kLoadSaveBackupSubfolder) && Backup.maxFiles > 0);
    SubFolderChkBx->SetEnabled(Backup.maxFiles > 0);
    MaxFilesCmbBx->SetItemIndex(Backup.maxFiles);
    const bool remove = Backup.flags & option_bits::kLoadSaveRemoveOldBackups;
    RemoveChkBx->SetChecked(remove);
    DaysEdt->SetValue(Backup.removeAfter);
    DaysEdt->SetEnabled(remove);
    updating_ = false;
    RefreshSize();
}

void TBackupFilesForm::RefreshSize() {
    if (!SizeLbl)
        return;
    const std::u16string folder = BackupDialogsAsFolder(Backup.folder);
    SizeLbl->SetTextW(Utf8ToWide("Disk space currently used by the backups: " +
                                 FileSizeText(static_cast<std::int64_t>(BackupFolderSize(folder)))));
    // Judged by the folder's contents, not by the size shown.
    DeleteBtn->SetEnabled(BackupFolderHoldsAnything(folder));
}

void TBackupFilesForm::SubFolderClick() {
    if (updating_)
        return;
    const std::u16string folder = BackupDialogsAsFolder(Backup.folder);
    if (BackupFolderHoldsAnything(folder)) {
        // Only answer 6 counts as consent. On any other the flag is still unchanged, and
        // ShowOptions puts the box back to match it.
        if (ShowMessageBox(kToggleQuestion, 3, 1 | 2) != 6) {
            ShowOptions();
            return;
        }
        // Only backups go: the folder is the user's and may hold other files.
        DeleteAllBackups(folder);
    }
    Backup.flags ^= option_bits::kLoadSaveBackupSubfolder;
    ShowOptions();
}

void TBackupFilesForm::MaxFilesChange() {
    if (updating_)
        return;
    const int n = MaxFilesCmbBx->GetItemIndex();
    const int current = Backup.maxFiles;
    const std::u16string folder = BackupDialogsAsFolder(Backup.folder);
    if (n < 0 || n == current)
        return;
    // The order of the cases matters. Raising the index, say from 3 to 5, or having no backups
    // needs no question. Going from 3 to 0 with subfolders on removes all backups, and any other
    // drop, such as 3 to 1, removes only the excess.
    if (n >= current || !BackupFolderHoldsAnything(folder)) {
        Backup.maxFiles = n;
    } else if (n == 0 && (Backup.flags & option_bits::kLoadSaveBackupSubfolder)) {
        if (ShowMessageBox(kToggleQuestion, 3, 1 | 2) == 6) {
            Backup.maxFiles = n;
            DeleteAllBackups(folder);
        }
    } else if (ShowMessageBox(kExcessQuestion, 3, 1 | 2) == 6) {
        Backup.maxFiles = n;
        // The combo index is not the number of files itself; BackupLimitOfIndex turns it into the
        // limit.
        DeleteExcessBackups(folder, BackupLimitOfIndex(n));
    }
    // Also reached after a refusal, where it sets the combo back to the unchanged index.
    ShowOptions();
}

void TBackupFilesForm::BrowseClick() {
    std::u16string chosen = Backup.folder;
    // Repeats until an allowed folder is picked. Cancelling, or picking the current folder again,
    // leaves everything as it was.
    for (;;) {
        if (!BrowseForFolder("Choose a folder for your backups:", chosen))
            return;
        if (WithoutFinalSlash(chosen) == Backup.folder)
            return;
        if (IsAllowedBackupFolder(chosen))
            break;
        ShowErrorMessage(kNotAllowed);
    }
    chosen = WithoutFinalSlash(chosen);
    const std::u16string old = BackupDialogsAsFolder(Backup.folder);
    if (BackupFolderHoldsAnything(old)) {
        int choice = 2;
        bool overwrite = true;
        if (!ShowChangeFolderDialog(choice, overwrite, "Changing Backup Folder"))
            return;
        // Choice 0 skips the copying: the old backups stay where they are and only the setting
        // changes. If the copy or move reports failure, the old folder stays in force.
        if (choice == 1 || choice == 2) {
            const bool copied = CopyFolderTree(old, BackupDialogsAsFolder(chosen), overwrite, choice == 2);
            if (!copied)
                return;
        }
    }
    Backup.folder = chosen;
    Options().BackupFolder = chosen;  // at once: the files may have moved already
    FolderChanged = true;
    // The new folder is already stored, so leaving the dialog can no longer undo it. The cancel
    // button becomes "Close" and returns mrOk, which makes ShowBackupFilesDialog apply the other
    // settings as well.
    if (ButtonRow)
        if (TDlgButton* cancel = ButtonRow->Button(dbCancel)) {
            cancel->SetTextW(u"Close");
            cancel->ModalResult = mrOk;
        }
    ShowOptions();
}

void TBackupFilesForm::DeleteClick() {
    const std::u16string folder = BackupDialogsAsFolder(Backup.folder);
    if (!BackupFolderHoldsAnything(folder))
        return;
    ShowDeleteBackupFilesDialog(folder);
    // Done whatever the dialog returned, as the sizes are simply read again from the folder.
    RefreshSize();
}

bool TBackupFilesForm::OkAccepted() {
    // With removal switched off the days field is neither checked nor read, so a bad entry there
    // does not block OK and the earlier number is kept.
    if (Backup.flags & option_bits::kLoadSaveRemoveOldBackups) {
        if (!DaysEdt || !DaysEdt->Validate())
            return false;
        Backup.removeAfter = DaysEdt->Value();
    }
    return true;
}

bool ShowBackupFilesDialog(TOptions& options) {
    RegisterDialogClasses();
    std::unique_ptr<TBackupFilesForm> dialog(CreateForm<TBackupFilesForm>(nullptr));
    // The copy must be filled before ShowOptions, which draws the controls from it.
    dialog->Backup = BackupOptionsOf(options);
    dialog->ShowOptions();
    if (dialog->RunModal() != mrOk)
        return false;
    ApplyBackupOptions(options, dialog->Backup);
    return true;
}
