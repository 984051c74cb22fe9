/*
 * Chooses a document's default language and applies it through a document operation. Fill loads
 * the languages and selects the one in force, the check box decides whether the selection counts,
 * and Choice folds both into one number where 0 means no default language. OK and the template
 * button both read Choice and end in ApplyLanguage, one for the open document and the other for
 * the template. Fill must run before the dialog is shown, since it sets the document and the
 * number of recent languages.
 */
#include "dialogs/options/DefLangFrm.h"

#include <memory>

#include "dialogs/ChooseLang.h"
#include "dialogs/format/FormatDialog.h"
#include "editing/DocSettingsOperations.h"
#include "editing/EditingEntry.h"
#include "framework/StringLists.h"
#include "framework/controls/StdCtrls.h"
#include "model/Document.h"
#include "platform/Nls.h"
#include "platform/OwnerDraw.h"
#include "shell/documents/DocDisp.h"
#include "shell/Languages.h"

namespace dialogs {

const TClass TDefLangFormClass{"TDefLangForm", &TStdDlgFormClass, &CreateComponent<TDefLangForm>, {}, {}, {}};

namespace {

// The change goes through PerformOperation and not straight into the document's field, so the
// document treats it like its other editing operations.
void ApplyLanguage(model::TDoc& document, std::uint16_t language) {
    editing::ChangeDefaultLanguageArguments arguments;
    arguments.language = language;
    document.PerformOperation(static_cast<int>(editing::EditAction::ChangeDefaultLanguage), &arguments);
}

}  // namespace

TDefLangForm::TDefLangForm(TComponent* owner) : TStdDlgForm(owner) {}

void TDefLangForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    ChkBx = dynamic_cast<TCheckBox*>(FindComponent(this, "ChkBx"));
    CmbBx = dynamic_cast<TComboBox*>(FindComponent(this, "CmbBx"));
    DefBtn = dynamic_cast<TButton*>(FindComponent(this, "DefBtn"));
    if (ChkBx)
        ChkBx->OnClick = [this](TObject*) { ChkBxClick(); };
    if (DefBtn)
        DefBtn->OnClick = [this](TObject*) { DefBtnClick(); };
    if (CmbBx)
        CmbBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT state) {
            // Windows asks for item -1 when the edit area has no selection to draw.
            if (index < 0 || index >= CmbBx->Items.Count())
                return;
            const int id = static_cast<int>(OfObject(CmbBx->Items.GetObject(index)));
            // The line under the recent languages belongs to the list, not to the edit area.
            const bool separator = index == RecentCount - 1 && (state & ODS_COMBOBOXEDIT) == 0;
            GetLangManager().DrawLanguageItem(id, CmbBx->Canvas, separator, rect, LanguageItemGlyphs());
        };
}

void TDefLangForm::Fill(model::TDoc& document) {
    Document = &document;
    const std::uint16_t language = document.defaultLanguage;
    // A document without a default language still gets a sensible selection, the Windows user's
    // language, but the box stays unchecked.
    const std::uint32_t shown = language != 0 ? language : GetUserDefaultLangID();
    TLangManager& manager = GetLangManager();
    // The drawing code puts a line under row RecentCount - 1. Three recent languages put it under
    // row 2; none gives -1, which no row matches.
    RecentCount = static_cast<int>(manager.History().size());
    for (const TLanguageItem& item : manager.FillLanguageList(false, shown))
        CmbBx->Items.AddObjectWide(item.name, AsObject(item.id));
    // The first match wins, so a language listed twice is selected at its upper place. With no
    // match nothing is selected here.
    for (int i = 0; i < CmbBx->Items.Count(); ++i)
        if (static_cast<std::uint32_t>(OfObject(CmbBx->Items.GetObject(i))) == shown) {
            CmbBx->SetItemIndex(i);
            break;
        }
    ChkBx->SetChecked(language != 0);
    // Called directly so that the list is enabled or greyed to match the box from the start.
    ChkBxClick();
}

std::uint16_t TDefLangForm::Choice() {
    const int index = CmbBx->GetItemIndex();
    if (!ChkBx->Checked() || index < 0 || index >= CmbBx->Items.Count())
        return 0;
    return static_cast<std::uint16_t>(OfObject(CmbBx->Items.GetObject(index)));
}

void TDefLangForm::ChkBxClick() { CmbBx->SetEnabled(ChkBx->Checked()); }

void TDefLangForm::DefBtnClick() {
    // Read before the question is put, and captured by value for the callback that receives the
    // template.
    const std::uint16_t language = Choice();
    DocDispatcher().ChangeDefaultTemplate(
        u"Do you want the current default language to become that of your default document template?",
        [language](model::TDoc& templateDocument) { ApplyLanguage(templateDocument, language); });
}

bool TDefLangForm::OkAccepted() {
    const std::uint16_t language = Choice();
    // A choice of 0 is applied too, which is how unchecking the box removes the default language.
    if (Document)
        ApplyLanguage(*Document, language);
    // 0 is no language, so it stays out of the recent ones.
    if (language != 0)
        GetLangManager().AddToHistory(language);
    return true;
}

bool ShowDefaultLanguageDialog(model::TDoc& document) {
    RegisterFormatDialogControls();
    RegisterClass(TDefLangFormClass);
    std::unique_ptr<TDefLangForm> form(CreateForm<TDefLangForm>(nullptr));
    if (!form->ChkBx || !form->CmbBx)
        return false;
    form->Fill(document);
    return form->RunModal() == mrOk;
}

}  // namespace dialogs
