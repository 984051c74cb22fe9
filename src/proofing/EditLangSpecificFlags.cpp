#include "proofing/EditLangSpecificFlags.h"

#include <memory>

#include "framework/controls/CheckLists.h"
#include "framework/controls/StdCtrls.h"
#include "proofing/autocorrect/Autocorrect.h"

namespace proofing {

const TClass TLangSpecificFlagsFormClass{"TLangSpecificFlagsForm", &TStdDlgFormClass,
                                         &CreateComponent<TLangSpecificFlagsForm>, {}, {}, {}};

void TLangSpecificFlagsForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    ChkLstBx = dynamic_cast<TCheckListBox*>(FindComponent(this, "ChkLstBx"));
}

bool EditLangSpecificFlags(const std::u16string& caption, int row, std::int32_t& flags) {
    const std::vector<std::u16string>& names = LangFlagNames(row);
    if (names.empty()) return false;
    RegisterStdControls();
    RegisterCheckLists();
    RegisterClass(TLangSpecificFlagsFormClass);
    std::unique_ptr<TLangSpecificFlagsForm> form(CreateForm<TLangSpecificFlagsForm>(nullptr));
    if (!form->ChkLstBx) return false;
    if (!caption.empty()) {
        form->Caption = caption;
        if (form->HasWindow()) form->SetTextW(caption);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        form->ChkLstBx->Items.AddWide(names[i]);
        form->ChkLstBx->SetChecked(static_cast<int>(i), (flags & (1 << i)) ? clChecked : clUnchecked);
    }
    if (form->RunModal() != mrOk) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (form->ChkLstBx->GetChecked(static_cast<int>(i)) == clChecked)
            flags |= 1 << i;
        else
            flags &= ~(1 << i);
    }
    return true;
}

}  // namespace proofing
