// The "Style" chooser: a style name of the active document (or none), typed or picked from the
// sorted list, with the chosen style described below.
#pragma once

#include <string>

#include "framework/forms/BaseForms.h"

class TEdit;
class TListBox;
class TMemo;

namespace model {
class TDoc;
}

namespace dialogs {

extern const TClass TStyleNameFormClass;

class TStyleNameForm : public TStdDlgForm {
public:
    explicit TStyleNameForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TStyleNameFormClass; }
    void Fill(model::TDoc* document, const std::u16string& name);
    // The row equal to the typed name selected (or none), and its description.
    void EdtChange();

    TEdit* Edt = nullptr;
    TListBox* LstBx = nullptr;
    TMemo* Memo = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    model::TDoc* document_ = nullptr;
    bool filling_ = false;
};

// True on OK with the name, which may be empty (no style condition).
bool ShowStyleNameDialog(std::u16string& name);

}  // namespace dialogs
