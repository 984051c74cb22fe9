// The folder history editor.
#include "shell/folders/EdtFldrHistoryLst.h"

#include <memory>

#include "framework/forms/Forms.h"
#include "framework/controls/StdCtrls.h"
#include "framework/StringLists.h"
#include "shell/folders/FileList.h"
#include "shell/folders/FolderBrowser.h"

const TClass TEdtFldrHistoryLstFrmClass{"TEdtFldrHistoryLstFrm", &TStdDlgFormClass,
                                        &CreateComponent<TEdtFldrHistoryLstFrm>, {}, {}, {}};

namespace {

constexpr int kFolderHistoryHelpTopic = 37400;

}  // namespace

void TEdtFldrHistoryLstFrm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    LstBx = FindComponentAs<TListBox>(this, "LstBx");
    AddBtn = FindComponentAs<TButton>(this, "AddBtn");
    DelBtn = FindComponentAs<TButton>(this, "DelBtn");
    LockChkBx = FindComponentAs<TCheckBox>(this, "LockChkBx");
    if (AddBtn)
        AddBtn->OnClick = [this](TObject*) { AddBtnClick(); };
    if (DelBtn)
        DelBtn->OnClick = [this](TObject*) { DelBtnClick(); };
    SetHelpTopic(kFolderHistoryHelpTopic);
}

void TEdtFldrHistoryLstFrm::AddBtnClick() {
    if (!LstBx)
        return;
    std::u16string folder;
    const int current = LstBx->GetItemIndex();
    if (current >= 0)
        folder = LstBx->Items.GetWide(current);
    if (!BrowseForFolder("Choose a folder to add to the history list:", folder))
        return;
    if (folder.empty() || (folder.back() != u'\\' && folder.back() != u'/'))
        folder.push_back(u'/');
    for (int i = 0; i < LstBx->Items.GetCount(); ++i)
        if (LstBx->Items.GetWide(i) == folder) {
            LstBx->SetItemIndex(i);
            return;
        }
    LstBx->Items.AddWide(folder);
    LstBx->SetItemIndex(LstBx->Items.GetCount() - 1);
    if (DelBtn)
        DelBtn->SetEnabled(true);
}

void TEdtFldrHistoryLstFrm::DelBtnClick() {
    if (!LstBx)
        return;
    const int index = LstBx->GetItemIndex();
    if (index < 0)
        return;
    LstBx->Items.Delete(index);
    const int count = LstBx->Items.GetCount();
    if (count > 0)
        LstBx->SetItemIndex(std::min(index, count - 1));
    if (DelBtn)
        DelBtn->SetEnabled(count > 0);
}

bool EditFolderHistory(TFileList& list) {
    RegisterStdControls();
    RegisterClass(TEdtFldrHistoryLstFrmClass);
    std::unique_ptr<TEdtFldrHistoryLstFrm> dialog(CreateForm<TEdtFldrHistoryLstFrm>(nullptr));
    if (!dialog->LstBx)
        return false;
    dialog->Caption = u"Edit Folder History List";
    for (int i = 0; i < list.Count(); ++i)
        dialog->LstBx->Items.AddWide(list.GetWide(i));
    if (list.Count() > 0)
        dialog->LstBx->SetItemIndex(0);
    if (dialog->LockChkBx)
        dialog->LockChkBx->SetChecked(list.Locked);
    if (dialog->DelBtn)
        dialog->DelBtn->SetEnabled(list.Count() > 0);
    if (dialog->RunModal() != mrOk)
        return false;
    list.Clear();
    for (int i = 0; i < dialog->LstBx->Items.GetCount(); ++i)
        list.AddWide(dialog->LstBx->Items.GetWide(i));
    list.Locked = dialog->LockChkBx && dialog->LockChkBx->Checked();
    return true;
}
