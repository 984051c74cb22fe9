// "Insert Hyperlink" and "Edit Hyperlink": the text shown, the tip and the target (a file, a web
// or mail address, a bookmark of this document or of another). The dialog checks the target and
// makes the change itself, as one undo step.
#pragma once

#include <functional>
#include <string>

#include "framework/forms/BaseForms.h"

class TButton;
class TCheckBox;
class TEdit;

namespace model {
class TDoc;
class TField;
}

namespace dialogs {

// Picks one of the document's bookmarks; false when none was chosen. The default is the pop-up
// string browser over the bookmark names; tests install their own.
using BookmarkChooser = std::function<bool(model::TDoc& document, std::u16string& name)>;
void SetBookmarkChooser(BookmarkChooser chooser);
bool ChooseBookmark(model::TDoc& document, std::u16string& name);

extern const TClass THyperlinkFormClass;

class THyperlinkForm : public TStdDlgForm {
public:
    explicit THyperlinkForm(TComponent* owner) : TStdDlgForm(owner) {}
    const TClass* ClassType() const override { return &THyperlinkFormClass; }
    // Finds the hyperlink to edit (4541: the first of the selection) or prepares an insertion.
    void Start(model::TDoc& document, int command);
    void FileBtnClick();
    void BookmarkBtnClick();
    void OtherDocBtnClick();
    void RmvBtnClick();
    // Cancel: a token the dialog selected itself is let go.
    void Cancelled();

    TEdit* TextEdt = nullptr;
    TEdit* TipEdt = nullptr;
    TEdit* URLEdt = nullptr;
    TButton* FileBtn = nullptr;
    TButton* BookmarkBtn = nullptr;
    TButton* OtherDocBtn = nullptr;
    TCheckBox* RelPathChkBx = nullptr;
    TButton* RmvBtn = nullptr;
    model::TField* Link = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    bool Check();
    void Apply();
    model::TDoc* document_ = nullptr;
    bool hadSelection_ = false;
    bool removed_ = false;
};

// Runs the dialog for the command (4540 insert or edit at the caret, 4541 edit the selection's
// first link); true when it changed the document.
bool ShowHyperlinkDialog(model::TDoc& document, int command);

}  // namespace dialogs
