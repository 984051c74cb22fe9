// The backup dialogs: "Backup Files", which edits the backup part of the load and save options,
// "Delete Backup Files", and the folder-change dialog shared with the move of the user files
// folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/forms/BaseForms.h"

class TButton;
class TCheckBox;
class TCheckListBox;
class TComboBox;
class TEdit;
class TLabel;
struct TOptions;
class TRadioButton;
class TValEdit;

extern const TClass TChangeSysFolderFrmClass;
extern const TClass TDelBackupFilesFormClass;
extern const TClass TBackupFilesFormClass;

// The backup part of the "LoadSave" options, as the dialog edits it.
struct TBackupOptions {
    std::uint32_t flags = 0;   // 0x10 timed backups, 0x20 a sub-folder per document, 0x4000 remove old ones
    std::u16string folder;     // without a final "/"
    std::int32_t maxFiles = 5;      // index into 1, 2, 3, 4, 6, 10, 20, 30, 50, Max
    std::int32_t minDiff = 2;       // index into the intervals
    std::int32_t removeAfter = 120;  // days
};
TBackupOptions BackupOptionsOf(const TOptions& options);
void ApplyBackupOptions(TOptions& options, const TBackupOptions& backup);

class TChangeSysFolderFrm : public TStdDlgForm {
public:
    explicit TChangeSysFolderFrm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TChangeSysFolderFrmClass; }
    // 0 ignore, 1 copy, 2 move.
    void SetChoice(int choice);
    int Choice() const;

    TRadioButton* IgnoreRb = nullptr;
    TRadioButton* CopyRb = nullptr;
    TRadioButton* MoveRb = nullptr;
    TCheckBox* OverwriteChkBx = nullptr;

protected:
    void ResourcesRead() override;

private:
    void UpdateOverwrite();
};

// The folder-change dialog with the caller's caption: choice in and out (0 ignore, 1 copy,
// 2 move the current folder's files), overwrite out. True on OK.
bool ShowChangeFolderDialog(int& choice, bool& overwrite, const std::string& caption);
// The question of a user files folder move at start-up ("Changing User Folder"), in the form
// ChangeUserFilesFolderAtStart asks it.
bool AskUserFolderChange(int& action, bool& overwrite);

class TDelBackupFilesForm : public TStdDlgForm {
public:
    explicit TDelBackupFilesForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TDelBackupFilesFormClass; }

    std::u16string Folder;
    TCheckListBox* DocsLst = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

// "Delete Backup Files" on the folder; true when backups were deleted.
bool ShowDeleteBackupFilesDialog(const std::u16string& folder);

class TBackupFilesForm : public TStdDlgForm {
public:
    explicit TBackupFilesForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TBackupFilesFormClass; }

    // Shows the options (the dialog's copy) and the folder's state.
    void ShowOptions();
    void RefreshSize();

    TBackupOptions Backup;
    TCheckBox* IntervalChkBx = nullptr;
    TComboBox* IntervalCmbBx = nullptr;
    TEdit* FolderEdt = nullptr;
    TButton* BrowseBtn = nullptr;
    TCheckBox* SubFolderChkBx = nullptr;
    TLabel* SizeLbl = nullptr;
    TComboBox* MaxFilesCmbBx = nullptr;
    TCheckBox* RemoveChkBx = nullptr;
    TValEdit* DaysEdt = nullptr;
    TButton* ViewBtn = nullptr;
    TButton* DeleteBtn = nullptr;
    // The folder changed: it cannot be undone, so Cancel became Close.
    bool FolderChanged = false;
    // Runs command 122 (View Backups); start-up installs it.
    static inline std::function<void()> ViewBackups;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    void SubFolderClick();
    void MaxFilesChange();
    void BrowseClick();
    void DeleteClick();
    bool updating_ = false;
};

// "Backup Files" on the options; OK copies the dialog's options back. True on OK.
bool ShowBackupFilesDialog(TOptions& options);
