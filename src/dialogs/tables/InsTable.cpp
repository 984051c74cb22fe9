#include "dialogs/tables/InsTable.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "commands/CommandPorts.h"
#include "dialogs/format/FormatDialog.h"
#include "files/FileFlow.h"
#include "framework/Menus.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Files.h"
#include "shell/MessageBoxes.h"

namespace dialogs {

const TClass TInsTableFormClass{"TInsTableForm", &TStdDlgFormClass, &CreateComponent<TInsTableForm>, {}, {}, {}};

namespace {

// The no-break hyphen, em dash and en dash as the model stores them.
bool IsHyphenLike(char16_t c) { return c == u'-' || c == 12 || c == 13 || c == 14; }

int CountSeparators(const std::u16string& text, char16_t separator) {
    if (separator == u'-')
        return static_cast<int>(std::count_if(text.begin(), text.end(), IsHyphenLike));
    return static_cast<int>(std::count(text.begin(), text.end(), separator));
}

bool FileExists(const std::u16string& path) {
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

char16_t GuessTableSeparator(const std::vector<std::u16string>& paragraphs) {
    if (paragraphs.empty())
        return 0;
    for (char16_t candidate : {u'\t', u',', u'-'}) {
        const int first = CountSeparators(paragraphs.front(), candidate);
        if (first == 0)
            continue;
        if (std::all_of(paragraphs.begin(), paragraphs.end(),
                        [&](const std::u16string& text) { return CountSeparators(text, candidate) == first; }))
            return candidate;
    }
    return 0;
}

int ColumnsForSeparator(const std::vector<std::u16string>& paragraphs, char16_t separator) {
    if (separator == 0 || paragraphs.empty())
        return 1;
    int fewest = INT_MAX;
    for (const std::u16string& text : paragraphs)
        fewest = std::min(fewest, CountSeparators(text, separator) + 1);
    return std::clamp(fewest, 1, 63);
}

TInsTableForm::TInsTableForm(TComponent* owner) : TStdDlgForm(owner) {}

void TInsTableForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    SeparatePanel = FindComponentAs<TPanel>(this, "SeparatePanel");
    SizePanel = FindComponentAs<TPanel>(this, "SizePanel");
    ParRadBtn = FindComponentAs<TRadioButton>(this, "ParRadBtn");
    TabRadBtn = FindComponentAs<TRadioButton>(this, "TabRadBtn");
    CommaRadBtn = FindComponentAs<TRadioButton>(this, "CommaRadBtn");
    OtherRadBtn = FindComponentAs<TRadioButton>(this, "OtherRadBtn");
    OtherEdt = FindComponentAs<TEdit>(this, "OtherEdt");
    ColEdt = FindComponentAs<TValEdit>(this, "ColEdt");
    RowEdt = FindComponentAs<TValEdit>(this, "RowEdt");
    DefBtn = FindComponentAs<TSpeedButton>(this, "DefBtn");
    for (TRadioButton* radio : {ParRadBtn, TabRadBtn, CommaRadBtn, OtherRadBtn})
        if (radio)
            radio->OnClick = [this](TObject* sender) { ControlChange(sender); };
    if (OtherEdt)
        OtherEdt->OnChange = [this](TObject* sender) { ControlChange(sender); };
    if (ColEdt)
        ColEdt->OnValChange = [this](TObject* sender) { ControlChange(sender); };
    if (DefBtn)
        DefBtn->OnClick = [this](TObject*) { DefBtnClick(); };
    DefPopupMenu = new TPopupMenu(this);
    DefMenuItem1 = new TMenuItem(DefPopupMenu);
    DefMenuItem1->SetCaption("Edit");
    DefMenuItem1->OnClick = [this](TObject*) { DefMenuItem1Click(); };
    DefMenuItem2 = new TMenuItem(DefPopupMenu);
    DefMenuItem2->SetCaption("Restore");
    DefMenuItem2->OnClick = [this](TObject*) { DefMenuItem2Click(); };
    DefPopupMenu->Items()->Add(DefMenuItem1);
    DefPopupMenu->Items()->Add(DefMenuItem2);
}

char16_t TInsTableForm::Separator() const {
    if (TabRadBtn && TabRadBtn->Checked())
        return u'\t';
    if (CommaRadBtn && CommaRadBtn->Checked())
        return u',';
    if (OtherRadBtn && OtherRadBtn->Checked()) {
        const std::u16string text = Utf8ToWide(OtherEdt->Text());
        return text.empty() ? 0 : text[0];
    }
    return 0;
}

void TInsTableForm::InitControls(InsertTableChoice& choice) {
    Choice = &choice;
    Ready = false;
    ColEdt->SetMin(1);
    ColEdt->SetMax(63);
    if (choice.converting) {
        SeparatePanel->SetVisible(true);
        // The size fields line up with the bottom of the separator choice.
        SizePanel->SetBounds(SizePanel->Left(), SeparatePanel->Top() + SeparatePanel->Height() - SizePanel->Height(),
                             SizePanel->Width(), SizePanel->Height());
        RowEdt->SetMin(1);
        RowEdt->SetMax(INT_MAX);
        RowEdt->SetEnabled(false);
        RowEdt->SetColor(clBtnFace);
        const char16_t guess = GuessTableSeparator(choice.paragraphs);
        TRadioButton* radio = guess == u'\t' ? TabRadBtn : guess == u',' ? CommaRadBtn : guess == u'-' ? OtherRadBtn : ParRadBtn;
        if (guess == u'-')
            OtherEdt->SetText("-");
        radio->SetChecked(true);
        Ready = true;
        ControlChange(radio);
    } else {
        SeparatePanel->SetVisible(false);
        SizePanel->SetBounds((ClientWidth() - SizePanel->Width()) / 2, SizePanel->Top(), SizePanel->Width(),
                             SizePanel->Height());
        RowEdt->SetMin(1);
        RowEdt->SetMax(16384);
        ColEdt->SetValue(std::clamp(choice.columns, 1, 63));
        RowEdt->SetValue(std::clamp(choice.rows, 1, 16384));
        ParRadBtn->SetChecked(true);
        OtherEdt->SetEnabled(false);
        OtherEdt->SetColor(clBtnFace);
        Ready = true;
    }
    if (DefBtn)
        DefBtn->SetEnabled(!choice.editingDefaultTable);
}

void TInsTableForm::ControlChange(TObject* sender) {
    if (!Ready || !Choice || !Choice->converting)
        return;
    const bool fromColumns = sender == ColEdt;
    if (fromColumns && !ColEdt->IsValid())
        return;
    Ready = false;
    const bool other = OtherRadBtn->Checked();
    OtherEdt->SetEnabled(other);
    OtherEdt->SetColor(other ? clWindow : clBtnFace);
    if (other && sender == OtherRadBtn)
        ::SetFocus(OtherEdt->Handle());
    const char16_t separator = Separator();
    const int paragraphs = std::max<int>(1, static_cast<int>(Choice->paragraphs.size()));
    int rows = paragraphs;
    if (!fromColumns) {
        ColEdt->SetValue(ColumnsForSeparator(Choice->paragraphs, separator));
    } else if (separator == 0) {
        const int columns = std::max(1, ColEdt->Value());
        rows = (paragraphs + columns - 1) / columns;
    }
    RowEdt->SetValue(rows);
    Ready = true;
}

void TInsTableForm::DefBtnClick() {
    if (!DefBtn || !DefPopupMenu)
        return;
    DefMenuItem2->SetEnabled(Choice && FileExists(Choice->defaultTablePath));
    const POINT at = DefBtn->ClientToScreenPoint({-1, DefBtn->Height()});
    DefPopupMenu->Popup(at.x, at.y);
}

void TInsTableForm::DefMenuItem1Click() {
    if (Choice)
        Choice->editDefaultTable = true;
    ModalResult = mrCancel;
}

void TInsTableForm::DefMenuItem2Click() {
    if (!Choice)
        return;
    if (ShowMessageBox("Do you want to revert to the built-in default properties for new tables?", 3, 1 | 2) != 6)
        return;
    if (ReleaseDefaultTableDocument(Choice->defaultTablePath))
        DefMenuItem2->SetEnabled(false);
}

bool ReleaseDefaultTableDocument(const std::u16string& path) {
    if (path.empty())
        return false;
    if (model::TDoc* open = files::GetFileFlow().FindOpenDocument(path)) {
        if (open->Modified() &&
            ShowMessageBox("The default table document is open and holds unsaved changes. Do you want to close it "
                           "without saving them?",
                           3, 1 | 2) != 6)
            return false;
        commands::Shell().CloseDocument(*open, 0);
    }
    if (FileExists(path))
        DeleteFileW(path.c_str());
    return true;
}

bool TInsTableForm::OkAccepted() {
    if (!ColEdt->Validate() || (RowEdt->Enabled && !RowEdt->Validate()))
        return false;
    if (Choice && Choice->converting && OtherRadBtn->Checked() && OtherEdt->Text().empty()) {
        ShowWarningMessage("This value cannot be blank.");
        ::SetFocus(OtherEdt->Handle());
        return false;
    }
    return true;
}

bool ShowInsertTableDialog(const std::u16string& title, InsertTableChoice& choice) {
    RegisterFormatDialogControls();
    RegisterClass(TInsTableFormClass);
    std::unique_ptr<TInsTableForm> form(CreateForm<TInsTableForm>(nullptr));
    if (!form->ColEdt || !form->RowEdt || !form->SeparatePanel || !form->SizePanel || !form->ParRadBtn ||
        !form->TabRadBtn || !form->CommaRadBtn || !form->OtherRadBtn || !form->OtherEdt)
        return false;
    form->Caption = title;
    form->SetTextW(title);
    choice.editDefaultTable = false;
    form->InitControls(choice);
    const int result = form->RunModal();
    form->Choice = nullptr;
    if (result != mrOk)
        return false;
    choice.columns = form->ColEdt->Value();
    choice.rows = form->RowEdt->Value();
    choice.separator = choice.converting ? form->Separator() : 0;
    return true;
}

}  // namespace dialogs
