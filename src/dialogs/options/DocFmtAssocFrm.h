// "Document Formats & Templates": the format of new documents and the template each writable
// format starts from.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TButton;
class TComboBox;
class TEdit;
class TListBox;

namespace dialogs {

// The settings' "DefDocTemplates": the format code of new documents and one template file name
// per writable format (RTF, DOC, DOCX, encrypted, plain text); names without a folder are in the
// templates folder.
struct TDefDocTemplates {
    int DefDocFmt = 0;
    std::array<std::u16string, 5> Templates;
};

// The writable formats by code, in list order.
inline constexpr int kWritableFormats[5] = {0, 1, 2, 4, 6};

extern const TClass TDocFmtAssocFormClass;

class TDocFmtAssocForm : public TStdDlgForm {
public:
    explicit TDocFmtAssocForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TDocFmtAssocFormClass; }

    void Fill();
    void LstBxClick();
    void ChangeBtnClick();
    void CmbBxChange();

    TDefDocTemplates Record;
    TListBox* LstBx = nullptr;
    TComboBox* CmbBx = nullptr;
    TEdit* TemplEdt = nullptr;

protected:
    void ResourcesRead() override;
};

// The template chooser and the templates folder; tests put their own in. Empty puts the
// document dispatcher's back.
struct DocTemplateServices {
    std::function<std::u16string()> templatesFolder;
    std::function<bool(std::u16string& name)> chooseTemplate;
};
void SetDocTemplateServices(const DocTemplateServices* services);

// Runs the dialog on a copy of the record; OK writes it back and returns true.
bool ShowDocFormatsDialog(TDefDocTemplates& templates);

}  // namespace dialogs
