// "Default Language": the language given to all new text of the document commands act on, as
// one undoable step; "Default..." gives the choice to the default document template.
#pragma once

#include <cstdint>

#include "framework/forms/BaseForms.h"

class TCheckBox;
class TComboBox;
class TButton;

namespace model {
class TDoc;
}

namespace dialogs {

extern const TClass TDefLangFormClass;

class TDefLangForm : public TStdDlgForm {
public:
    explicit TDefLangForm(TComponent* owner);
    const TClass* ClassType() const override { return &TDefLangFormClass; }

    TCheckBox* ChkBx = nullptr;
    TComboBox* CmbBx = nullptr;
    TButton* DefBtn = nullptr;
    model::TDoc* Document = nullptr;
    int RecentCount = 0;

    void Fill(model::TDoc& document);
    // The language of the dialog's choice: the selected one with the box checked, else 0.
    std::uint16_t Choice();
    void ChkBxClick();
    void DefBtnClick();

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;
};

// Runs the dialog on the document; true on OK (the language was applied).
bool ShowDefaultLanguageDialog(model::TDoc& document);

}  // namespace dialogs
