// "Apply Document Template": the styles and page settings of a template or of another open
// document applied to the active document, at once as a preview when asked; Cancel takes a
// preview back, OK leaves the chosen source applied.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TCheckBox;
class TListBox;

namespace model {
class TDoc;
}

namespace dialogs {

// The sources: every template file of the folder and its sub-folders ("Normal.rtf" and
// "Plain.rtf" added when missing), sorted, then the open documents not listed, then, when
// offered, the Vodedi Daru (the clipboard manager's collecting document, listed under
// VodediDaruMarker(), also when it is open in a window); the active document left out.
std::vector<std::u16string> TemplateSources(const std::u16string& templatesFolder,
                                            const std::vector<model::TDoc*>& openDocuments,
                                            const model::TDoc& active, bool offerVodediDaru = false);

// Gives the Vodedi Daru's document, loading it on first use; null when there is none.
using VodediDaruSource = std::function<model::TDoc*()>;

// Applies a source's page setup (of its first section) to the main text and its styles (a
// style of the same name replaced) to the document as one undoable step; false when nothing
// changed.
bool ApplyDocumentTemplate(model::TDoc& document, const model::TDoc& source);

extern const TClass TApplyTemplateFormClass;

class TApplyTemplateForm : public TStdDlgForm {
public:
    explicit TApplyTemplateForm(TComponent* owner);
    ~TApplyTemplateForm() override;
    const TClass* ClassType() const override { return &TApplyTemplateFormClass; }
    void Start(model::TDoc& document, const std::u16string& templatesFolder, std::vector<std::u16string> sources,
               VodediDaruSource vodediDaru = {});
    void UpdatePreview();
    void ApplyTemplate();
    void UndoPreview();
    void DlgButtonClick(TObject* button) override;

    TListBox* LstBx = nullptr;
    TCheckBox* PreviewChkBx = nullptr;
    std::vector<std::u16string> Sources;
    bool PreviewApplied = false;

protected:
    void ResourcesRead() override;

private:
    model::TDoc* document_ = nullptr;
    std::unique_ptr<model::TDoc> loaded_;
    VodediDaruSource vodediDaru_;
};

// Command 15500; true when a source was applied.
bool ShowApplyTemplateDialog(model::TDoc& document);
// The same over the templates of a folder; the Vodedi Daru is offered when there is a source
// of it (without one, the clipboard manager's when it exists).
bool ShowApplyTemplateDialog(model::TDoc& document, const std::u16string& templatesFolder,
                             VodediDaruSource vodediDaru = {});

}  // namespace dialogs
