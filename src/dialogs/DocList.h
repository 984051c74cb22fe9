// The document chooser: one of the open documents, listed by their window captions.
#pragma once

#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TListBox;

namespace model {
class TDoc;
}

namespace dialogs {

extern const TClass TDocListFormClass;

class TDocListForm : public TStdDlgForm {
public:
    explicit TDocListForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &TDocListFormClass; }
    // Lists the documents (the one left out skipped), selects the active one and sizes itself.
    void Fill(const std::vector<model::TDoc*>& documents, const model::TDoc* leaveOut, const model::TDoc* active);
    model::TDoc* SelectedDocument() const;

    TListBox* LstBx = nullptr;

protected:
    void ResourcesRead() override;
};

// The chosen document, or null on Cancel. Lists the documents given (the open ones in their
// order) except leaveOut.
model::TDoc* ChooseDocument(const std::u16string& caption, const std::vector<model::TDoc*>& documents,
                            const model::TDoc* leaveOut, int helpContext);

}  // namespace dialogs
