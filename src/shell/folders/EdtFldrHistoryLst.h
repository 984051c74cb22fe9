// "Edit Folder History List": the folders of a file dialog's history, added through the folder
// browser, removed one by one, and the list's lock.
#pragma once

#include "framework/forms/BaseForms.h"

class TListBox;
class TButton;
class TCheckBox;
class TFileList;

extern const TClass TEdtFldrHistoryLstFrmClass;

class TEdtFldrHistoryLstFrm : public TStdDlgForm {
public:
    explicit TEdtFldrHistoryLstFrm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TEdtFldrHistoryLstFrmClass; }

    TListBox* LstBx = nullptr;
    TButton* AddBtn = nullptr;
    TButton* DelBtn = nullptr;
    TCheckBox* LockChkBx = nullptr;

    void AddBtnClick();
    void DelBtnClick();

protected:
    void ResourcesRead() override;
};

// Runs the editor on a history list; OK copies the folders and the lock back. True on OK.
bool EditFolderHistory(TFileList& list);
