// The index-entry dialog: the code of one XE field — the entry with its subentries, an entry
// type identifier, the reference (the entry's page, a cross-reference or a bookmark's page
// range) and the page number's bold and italic — for marking an entry or changing one.
#pragma once

#include <string>

#include "framework/forms/BaseForms.h"
#include "framework/controls/StdCtrls.h"

class TRadioButton;

namespace model {
class TDoc;
}

namespace dialogs {

// The dialog's results besides Cancel (2).
namespace IndexEntryResult {
enum : int { Mark = 1, Cancel = 2, MarkAll = 8 };
}

extern const TClass TXEFormClass;

class TXEForm : public TFormEx {
public:
    explicit TXEForm(TComponent* owner) : TFormEx(owner) {}
    const TClass* ClassType() const override { return &TXEFormClass; }

    void Start(model::TDoc& document, const std::u16string& code, int mode);
    // The checks of both buttons; true closes with the button's result.
    bool Accept(bool markAll);
    std::u16string BuildCode();

    model::TDoc* Document = nullptr;

    TEdit *XEEdt = nullptr, *CrossRefEdt = nullptr;
    TComboBox *IDCmbBx = nullptr, *BookmarkCmbBx = nullptr;
    TRadioButton *Ref1Btn = nullptr, *Ref2Btn = nullptr, *Ref3Btn = nullptr;
    TCheckBox *BChkBx = nullptr, *IChkBx = nullptr;
    TButton *MarkBtn = nullptr, *MarkAllBtn = nullptr, *CancelBtn = nullptr;

protected:
    void ResourcesRead() override;
};

// Whether an index entry's text is acceptable: not empty once trimmed, and, spaces removed,
// without "::" and neither beginning nor ending with ":". The message for a refused text.
std::string CheckIndexEntryText(const std::u16string& entry);

// code in: a full XE code; out on any result but Cancel: the new code. mode 0 marks ("Mark"
// and "Mark All"), 1 modifies ("OK").
int ShowIndexEntryDialog(model::TDoc& document, std::u16string& code, int mode);

}  // namespace dialogs
