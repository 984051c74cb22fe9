/*
 * Runs a modal chooser that accepts a style name of the active document or an empty box.
 * ShowStyleNameDialog creates the form and calls Fill, which loads the list and sets the starting
 * text. EdtChange then ties the typed text to a list row and its description, and OkAccepted holds
 * the dialog open for a name the list lacks. The caller's name is written only after OK.
 */
#include "dialogs/format/StyleNameFrm.h"

#include <memory>

#include "docwindow/ActiveDocument.h"
#include "framework/graphics/Graphics.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Styles.h"
#include "shell/MessageBoxes.h"

namespace dialogs {

const TClass TStyleNameFormClass{"TStyleNameForm", &TStdDlgFormClass, &CreateComponent<TStyleNameForm>, {}, {}, {}};

void TStyleNameForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    Edt = dynamic_cast<TEdit*>(FindComponent(this, "Edt"));
    LstBx = dynamic_cast<TListBox*>(FindComponent(this, "LstBx"));
    Memo = dynamic_cast<TMemo*>(FindComponent(this, "Memo"));
    if (!Edt || !LstBx || !Memo)
        return;
    Memo->SetColor(clBtnFace);
    Edt->LinkedListBox = LstBx;
    Edt->OnChange = [this](TObject*) { EdtChange(); };
    LstBx->OnClick = [this](TObject*) {
        const int index = LstBx->GetItemIndex();
        if (index >= 0)
            Edt->SetTextW(LstBx->Items.GetWide(index));
    };
    LstBx->OnDblClick = [this](TObject* sender) {
        if (LstBx->GetItemIndex() >= 0)
            DlgButtonClick(sender);
    };
}

void TStyleNameForm::Fill(model::TDoc* document, const std::u16string& name) {
    document_ = document;
    filling_ = true;
    // Sorting separates row numbers from style numbers, so each row carries its style's index as
    // its object.
    LstBx->SetSorted(true);
    LstBx->Items.BeginUpdate();
    if (document && document->styleList)
        for (int i = 0; i < document->styleList->Count(); ++i)
            LstBx->Items.AddObjectWide((*document->styleList)[i].displayName,
                                       reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
    LstBx->Items.EndUpdate();
    filling_ = false;
    Edt->SetTextW(name);
    EdtChange();
}

void TStyleNameForm::EdtChange() {
    if (filling_)
        return;
    const int row = LstBx->Items.IndexOfWide(Edt->GetTextW());
    // With no match the row is -1, which clears the selection and leaves the description empty.
    LstBx->SetItemIndex(row);
    std::u16string description;
    if (row >= 0 && document_ && document_->styleList) {
        // Style 7 may stand on row 0, so the index comes from the row's object and is
        // range-checked before use.
        const auto index = static_cast<int>(reinterpret_cast<std::intptr_t>(LstBx->Items.GetObject(row)));
        if (index >= 0 && index < document_->styleList->Count())
            description = (*document_->styleList)[index].Describe(true);
    }
    Memo->SetTextW(description);
}

bool TStyleNameForm::OkAccepted() {
    const std::u16string name = Edt->GetTextW();
    // An empty name passes as "no style".
    if (name.empty() || LstBx->Items.IndexOfWide(name) >= 0)
        return true;
    ShowInfoMessageFmt("The \"%s\" style is not present in the active document.\r\rPlease choose a style from "
                       "the list, or clear the \"Style\" box.",
                       name);
    Edt->TakeFocus();
    return false;
}

bool ShowStyleNameDialog(std::u16string& name) {
    RegisterStdControls();
    RegisterClass(TStyleNameFormClass);
    std::unique_ptr<TStyleNameForm> form(CreateForm<TStyleNameForm>(nullptr));
    // Fill uses these controls unchecked, so a form lacking one ends like a cancel.
    if (!form->Edt || !form->LstBx || !form->Memo)
        return false;
    form->Fill(docwindow::ActiveDocument(), name);
    if (form->RunModal() != mrOk)
        return false;
    const std::u16string chosen = form->Edt->GetTextW();
    // OkAccepted let through only listed or empty names.
    const int row = form->LstBx->Items.IndexOfWide(chosen);
    // The list's spelling of the name.
    name = row >= 0 ? form->LstBx->Items.GetWide(row) : chosen;
    return true;
}

}  // namespace dialogs
