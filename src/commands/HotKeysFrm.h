// The Hot Keys dialog: command categories and the value lists on the left, their commands or
// values beside them, and for the selected one its assigned and original keys, a key box with
// the list of unused keys, and Assign, Remove, Restore and Restore All.
#pragma once

#include <string>

#include "commands/HotKeys.h"
#include "framework/forms/BaseForms.h"

class TListBox;
class TButton;
class THotKey;

namespace commands {

extern const TClass THotKeysFrmClass;

class THotKeysFrm : public TStdDlgForm {
public:
    explicit THotKeysFrm(TComponent* owner);
    const TClass* ClassType() const override { return &THotKeysFrmClass; }

    void CatLstBxClick();
    void CmdLstBxClick();
    void UpdateAssignButton();
    void AssignBtnClick();
    void RmvBtnClick();
    void RestoreBtnClick();
    void RestoreAllBtnClick();
    void ChooseBtnClick();

    TListBox* CatLstBx = nullptr;
    TListBox* CmdLstBx = nullptr;
    TListBox* AssignedLstBx = nullptr;
    TListBox* OriginalLstBx = nullptr;
    TButton* RmvBtn = nullptr;
    TButton* ChooseBtn = nullptr;
    TButton* AssignBtn = nullptr;
    TButton* RestoreBtn = nullptr;
    TButton* RestoreAllBtn = nullptr;
    TButton* HotKeyListBtn = nullptr;
    THotKey* HotKey = nullptr;

    bool OkAccepted() override;

protected:
    void ResourcesRead() override;

private:
    // The object of the selected category line: 0-30 a category, 32 all commands, -1 to -4 the
    // value lists 0-3.
    int Category();
    bool ValueCategory() { return Category() < 0; }
    int ValueList() { return -1 - Category(); }
    // The selected line's command, or its value for a value category.
    CommandId SelectedCommand();
    TVarCommand_Param SelectedValue();
    std::vector<HotKeyCode> AssignedKeys();
    std::string TargetDescription();
    void DrawCategory(int index, const RECT& rect, UINT state);
    void DrawCommand(int index, const RECT& rect, UINT state);
    void CheckClose(bool& canClose);
};

}  // namespace commands
