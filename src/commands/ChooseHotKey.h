// The Choose Hot Key dialog: the keys nothing uses, one a line.
#pragma once

#include "commands/HotKeys.h"
#include "framework/forms/BaseForms.h"

class TListBox;

namespace commands {

extern const TClass TChooseHotKeyFrmClass;

class TChooseHotKeyFrm : public TStdDlgForm {
public:
    explicit TChooseHotKeyFrm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TChooseHotKeyFrmClass; }
    // Lists the unused keys (chords too when asked) and selects the first.
    void Fill(bool withChords);
    HotKeyCode SelectedKey();

    TListBox* LstBx = nullptr;
    std::vector<HotKeyCode> Keys;

protected:
    void ResourcesRead() override;
};

// True with the chosen key when the user pressed OK (or double-clicked a line).
bool ChooseUnusedHotKey(HotKeyCode& code, bool withChords);

}  // namespace commands
