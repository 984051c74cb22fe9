// The language's own AutoCorrect options, one check line per flag of its row.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/BaseForms.h"

class TCheckListBox;

namespace proofing {

extern const TClass TLangSpecificFlagsFormClass;

class TLangSpecificFlagsForm : public TStdDlgForm {
public:
    explicit TLangSpecificFlagsForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TLangSpecificFlagsFormClass; }
    TCheckListBox* ChkLstBx = nullptr;

protected:
    void ResourcesRead() override;
};

// True on OK, with the flag bits of the row's lines set or cleared.
bool EditLangSpecificFlags(const std::u16string& caption, int row, std::int32_t& flags);

}  // namespace proofing
