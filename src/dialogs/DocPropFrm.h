// The "Document Properties" dialog: the eight descriptive texts of a document.
#pragma once

#include "framework/forms/BaseForms.h"
#include "framework/controls/StdCtrls.h"

class TMemo;

namespace model {
struct DocumentProperties;
}

namespace dialogs {

extern const TClass TDocPropertiesFormClass;

class TDocPropertiesForm : public TStdDlgForm {
public:
    explicit TDocPropertiesForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TDocPropertiesFormClass; }

    void Fill(const model::DocumentProperties& properties);
    void Store(model::DocumentProperties& properties) const;

    TEdit *TitleEdt = nullptr, *SubjEdt = nullptr, *AuthorEdt = nullptr, *ManagerEdt = nullptr,
          *CompanyEdt = nullptr, *CategoryEdt = nullptr, *KeywordsEdt = nullptr;
    TMemo* CommentMemo = nullptr;

protected:
    void ResourcesRead() override;
};

// Each text takes at most this many characters.
inline constexpr int kDocPropertyMaxLength = 2048;

// True on OK with the eight texts replaced by the dialog's; the other properties stay.
bool ShowDocPropertiesDialog(model::DocumentProperties& properties);

}  // namespace dialogs
