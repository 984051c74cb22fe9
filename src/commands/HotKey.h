// The Hot Key dialog: one key for a symbol or a Format Palette item, with the list of unused
// keys and Clear. It refuses reserved keys and asks before taking a key from its owner.
#pragma once

#include <string>

#include "commands/HotKeys.h"
#include "framework/forms/BaseForms.h"

class THotKey;
class TButton;

namespace commands {

extern const TClass THotKeyFormClass;

class THotKeyForm : public TStdDlgForm {
public:
    explicit THotKeyForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &THotKeyFormClass; }
    // The key it was opened with, and what the key is for ("'Symbol' symbol #945").
    void Start(HotKeyCode key, const std::string& description, bool withChords);

    THotKey* HotKey = nullptr;
    TButton* ChooseBtn = nullptr;
    TButton* ClearBtn = nullptr;
    HotKeyCode OpenedWith = 0;
    std::string Description;
    bool WithChords = false;

    bool OkAccepted() override;

protected:
    void ResourcesRead() override;

private:
    void CheckClose(bool& canClose);
};

// True with the new key (0 when cleared) when the user pressed OK.
bool EditHotKey(HotKeyCode& code, const std::string& description, bool withChords);

}  // namespace commands
