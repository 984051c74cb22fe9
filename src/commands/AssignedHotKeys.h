// The Assigned Hot Keys dialog: every key in use with what it does, sorted, the keys the user
// changed in bold; the list can be copied to the clipboard as text.
#pragma once

#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TListBox;
class TButton;

namespace commands {

extern const TClass TAssignedHotKeysFormClass;

// One line: the key text, a TAB and the description; bold when the user made the binding.
struct AssignedKeyLine {
    std::string text;
    bool bold = false;
};
// The lines the dialog shows, sorted by their text.
std::vector<AssignedKeyLine> CollectAssignedHotKeys();

class TAssignedHotKeysForm : public TStdDlgForm {
public:
    explicit TAssignedHotKeysForm(TComponent* owner);
    const TClass* ClassType() const override { return &TAssignedHotKeysFormClass; }
    void Fill(const std::vector<AssignedKeyLine>& lines);

    TListBox* LstBx = nullptr;
    TButton* CopyBtn = nullptr;
    std::vector<AssignedKeyLine> Lines;

protected:
    void ResourcesRead() override;
};

void ShowAssignedHotKeys();

}  // namespace commands
