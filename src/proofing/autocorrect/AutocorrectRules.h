// The smart-space rules dialog of the AutoCorrect options: the characters before and after
// which a space belongs, and the two spacing switches.
#pragma once

#include <string>

#include "framework/forms/BaseForms.h"

class TCheckBox;
class TEdit;
class TButton;

namespace proofing {

class TAutocorrectLangOptions;

extern const TClass TAutocorrectRulesFormClass;

class TAutocorrectRulesForm : public TStdDlgForm {
public:
    explicit TAutocorrectRulesForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TAutocorrectRulesFormClass; }
    TEdit *REdt = nullptr, *LEdt = nullptr;
    TCheckBox *TwoSpacesBox = nullptr, *NbspBox = nullptr;

protected:
    void ResourcesRead() override;
};

// The characters of the smart-space universe a space belongs next to: the printable ones not
// in the set, separated by single spaces (the dashes as the real dashes).
std::u16string SmartSpaceEditText(const std::u16string& set);
// The set back from an edit: its printable members replaced by those the edit does not hold.
std::u16string SmartSpaceSetFromEdit(const std::u16string& set, const std::u16string& edit);

// The edit's text after the "Character map" button chose c: a character the edit lacks is
// appended, after a space when the text does not end in one; at receives where c stands.
std::u16string SmartSpaceEditWithChar(const std::u16string& text, char16_t c, int& at);

// A square "Character map" button at the right end of an edit's row (a child of the edit's
// parent, named name): right is its right edge; the edit ends 3 scaled pixels before it.
TButton* AddCharacterMapButton(TEdit& edit, int right, const std::string& name);

// True on OK, with the sets and the two switches stored.
bool ShowSmartSpaceRules(TAutocorrectLangOptions& options);

}  // namespace proofing
