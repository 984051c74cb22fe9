#include "dialogs/references/Footnotes.h"

#include <algorithm>
#include <memory>

#include "dialogs/InsertSymbolFrm.h"
#include "dialogs/format/FntFormat.h"
#include "dialogs/format/PageFrmt.h"
#include "editing/EditingEntry.h"
#include "editing/UndoHistory.h"
#include "editing/sections/SectionNoteEditing.h"
#include "framework/StringLists.h"
#include "framework/controls/NumEdits.h"
#include "framework/CodePoint.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/NumberStyles.h"
#include "platform/Nls.h"

namespace dialogs {

const TClass TFootnoteFrmClass{"TFootnoteFrm", &TStdDlgFormClass, &CreateComponent<TFootnoteFrm>, {}, {}, {}};
const TClass TConvertNotesFormClass{"TConvertNotesForm", &TStdDlgFormClass, &CreateComponent<TConvertNotesForm>,
                                    {}, {}, {}};

std::u16string LastMarkFont;
std::uint32_t LastMarkChar = 0;
std::uint32_t SymbolMarkLanguage = 0;

namespace {

// The modal result of "&Apply" ("&Insert" closes with OK).
constexpr int kApplied = 6;
constexpr int kFootnotesHelpContext = 37600, kFontHelpContext = 14000;
constexpr std::int32_t kFootnotesMaxStart = 16383;
// The font dialog's flag allowing mixed values.
constexpr int kFontMixedAllowed = 1;

struct Choice {
    const char* text;
    std::int32_t value;
};
constexpr Choice kFootnoteLocations[] = {{"Bottom of page", 1}, {"Below text", 2}};
constexpr Choice kEndnoteLocations[] = {{"End of section", 0}, {"End of document", 3}};
constexpr Choice kNumberings[] = {{"Continuous", 0}, {"Restart each section", 1}, {"Restart each page", 2}};

void FillChoices(TComboBox* box, const Choice* choices, std::size_t count) {
    box->Items.Clear();
    for (std::size_t i = 0; i < count; ++i)
        box->Items.AddObject(choices[i].text, AsObject(choices[i].value));
}

void SelectValue(TComboBox* box, std::int32_t value) {
    int at = -1;
    for (int i = 0; i < box->Items.Count(); ++i)
        if (OfObject(box->Items.GetObject(i)) == value)
            at = i;
    box->SetItemIndex(at);
}

std::int32_t SelectedValue(TComboBox* box) {
    const int at = box->GetItemIndex();
    return at < 0 ? -1 : static_cast<std::int32_t>(OfObject(box->Items.GetObject(at)));
}

void MoveUp(TControl* control, int by) {
    if (control)
        control->SetTop(control->Top() - by);
}

bool SelectionInMainText(model::TDoc& document) {
    if (document.IsEditingHeaderFooter())
        return false;
    const int mainEnd = document.GetStoryEnd(model::Story::Main);
    if (document.HasSelection())
        return document.selection->Last().end.paragraph <= mainEnd;
    return document.cursor.paragraph <= mainEnd;
}

}  // namespace

std::u16string NoteFormatSample(int format) {
    std::u16string text;
    for (int n = 1; n <= 7; ++n)
        text += model::FormatNoteNumber(n, format) + u", ";
    return text + u"...";
}

TFootnoteFrm::TFootnoteFrm(TComponent* owner) : TFormatDlgForm(owner) {
    // The dialog has buttons of its own.
    ButtonRow->ButtonSet = 0;
}

void TFootnoteFrm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    FootRadBtn = FindComponentAs<TRadioButton>(this, "FootRadBtn");
    EndRadBtn = FindComponentAs<TRadioButton>(this, "EndRadBtn");
    FootLocatCmbBx = FindComponentAs<TComboBox>(this, "FootLocatCmbBx");
    EndLocatCmbBx = FindComponentAs<TComboBox>(this, "EndLocatCmbBx");
    NumFmtCmbBx = FindComponentAs<TComboBox>(this, "NumFmtCmbBx");
    NumberingCmbBx = FindComponentAs<TComboBox>(this, "NumberingCmbBx");
    ApplyCmbBx = FindComponentAs<TComboBox>(this, "ApplyCmbBx");
    CustomMarkEdt = FindComponentAs<TEdit>(this, "CustomMarkEdt");
    StartAtUpDnEdt = FindComponentAs<TValEdit>(this, "StartAtUpDnEdt");
    SymbBtn = FindComponentAs<TButton>(this, "SymbBtn");
    FntBtn = FindComponentAs<TButton>(this, "FntBtn");
    InsBtn = FindComponentAs<TButton>(this, "InsBtn");
    CancelBtn = FindComponentAs<TButton>(this, "CancelBtn");
    ApplyBtn = FindComponentAs<TButton>(this, "ApplyBtn");
    ConvertBtn = FindComponentAs<TButton>(this, "ConvertBtn");
    CustomMarkLbl = FindComponentAs<TLabel>(this, "CustomMarkLbl");
    ApplyLbl = FindComponentAs<TLabel>(this, "ApplyLbl");
}

void TFootnoteFrm::Bind() {
    StartAtUpDnEdt->SetMin(1);
    StartAtUpDnEdt->SetMax(kFootnotesMaxStart);
    FillChoices(FootLocatCmbBx, kFootnoteLocations, std::size(kFootnoteLocations));
    FillChoices(EndLocatCmbBx, kEndnoteLocations, std::size(kEndnoteLocations));
    NumFmtCmbBx->Items.Clear();
    for (int format : kNoteNumberFormats)
        NumFmtCmbBx->Items.AddObjectWide(NoteFormatSample(format), AsObject(format));

    auto kindClick = [this](TRadioButton* button, std::uint8_t kind) {
        return [this, button, kind](TObject* s) {
            if (button->Checked())
                Change(s, [this, kind] { Options.kind = kind; });
        };
    };
    FootRadBtn->OnClick = kindClick(FootRadBtn, 1);
    EndRadBtn->OnClick = kindClick(EndRadBtn, 2);
    // A double-click on a kind acts as the variant's default button.
    auto kindDoubleClick = [this](TObject*) {
        if (InsBtn->Visible && InsBtn->Enabled)
            Close(NoteDialogResult::Insert);
        else if (!InsBtn->Visible)
            Close(NoteDialogResult::Apply);
    };
    FootRadBtn->OnDblClick = kindDoubleClick;
    EndRadBtn->OnDblClick = kindDoubleClick;
    FootLocatCmbBx->OnChange = [this](TObject* s) {
        Change(s, [this] { Footnotes.position = SelectedValue(FootLocatCmbBx); });
    };
    EndLocatCmbBx->OnChange = [this](TObject* s) {
        Change(s, [this] { Endnotes.position = SelectedValue(EndLocatCmbBx); });
    };
    NumFmtCmbBx->OnChange = [this](TObject* s) {
        Change(s, [this] { Current().numberFormat = SelectedValue(NumFmtCmbBx); });
    };
    StartAtUpDnEdt->OnValChange = [this](TObject* s) {
        // An invalid start changes nothing and leaves the controls as they are.
        if (!Ready || !StartAtUpDnEdt->IsValid())
            return;
        Change(s, [this] { Current().startNumber = StartAtUpDnEdt->Value(); });
    };
    NumberingCmbBx->OnChange = [this](TObject* s) {
        Change(s, [this] { Current().restart = static_cast<std::uint8_t>(SelectedValue(NumberingCmbBx)); });
    };
    CustomMarkEdt->OnChange = [this](TObject*) {
        if (!Ready)
            return;
        // Typing makes the mark plain text in the interface font.
        CustomMarkEdt->SetFont(&Font);
        MarkIsSymbol = false;
    };
    SymbBtn->OnClick = [this](TObject*) { ChooseMarkSymbol(); };
    FntBtn->OnClick = [this](TObject*) { EditNumberFont(); };
    InsBtn->OnClick = [this](TObject*) { Close(NoteDialogResult::Insert); };
    ApplyBtn->OnClick = [this](TObject*) { Close(NoteDialogResult::Apply); };
    CancelBtn->OnClick = [this](TObject*) { ModalResult = mrCancel; };
    ConvertBtn->OnClick = [this](TObject*) { Convert(); };
}

void TFootnoteFrm::Close(int result) {
    if (!ValidateFields())
        return;
    ModalResult = result == NoteDialogResult::Insert ? mrOk : kApplied;
}

bool TFootnoteFrm::ValidateFields() { return StartAtUpDnEdt->Validate(); }

void TFootnoteFrm::ChooseMarkSymbol() {
    std::u16string font = LastMarkFont;
    const std::uint32_t code = ChooseSymbol(font, LastMarkChar, nullptr, 0);
    if (code == 0)
        return;
    LastMarkChar = code;
    LastMarkFont = font;
    const bool ready = Ready;
    Ready = false;
    CustomMarkEdt->Font.SetWideName(font);
    CustomMarkEdt->SetFont(&CustomMarkEdt->Font);
    const std::u16string text = CodePointToWide(code);
    CustomMarkEdt->SetTextW(text);
    Ready = ready;
    MarkIsSymbol = true;
}

void TFootnoteFrm::EditNumberFont() {
    FontPreviewText = StartAtUpDnEdt->GetTextW();
    model::CharFormat& format = Options.kind == 2 ? Options.endnoteNumberFormat : Options.footnoteNumberFormat;
    ShowFontFormatDialog(format, kFontMixedAllowed, kFontHelpContext);
}

void TFootnoteFrm::Convert() {
    if (!Document)
        return;
    if (ShowConvertNotesDialog(*Document)) {
        CancelBtn->SetText("Close");
        ConvertBtn->SetEnabled(!Document->GetNoteBodies(model::Story::Footnotes).empty() ||
                               !Document->GetNoteBodies(model::Story::Endnotes).empty());
    }
}

void TFootnoteFrm::ArrangeVariant() {
    if (Mode == NoteDialogMode::Insert)
        return;
    const int row = StartAtUpDnEdt->Top() - CustomMarkEdt->Top();
    TControl* group = CustomMarkEdt->Parent();
    // The buttons: Apply (or OK) takes the place of Insert and becomes the default.
    InsBtn->SetVisible(false);
    InsBtn->SetDefault(false);
    const int cancelTop = CancelBtn->Top();
    ApplyBtn->SetTop(InsBtn->Top());
    CancelBtn->SetTop(cancelTop);
    ApplyBtn->SetDefault(true);
    ApplyBtn->SetTabOrder(InsBtn->TabOrder());
    for (TControl* control : std::initializer_list<TControl*>{CustomMarkLbl, CustomMarkEdt, SymbBtn})
        if (control)
            control->SetVisible(false);
    // Everything below the custom mark moves up by one row.
    if (auto* parent = dynamic_cast<TWinControl*>(group)) {
        const int markTop = CustomMarkEdt->Top();
        for (TControl* child : parent->Children())
            if (child->Top() > markTop + row / 2)
                MoveUp(child, row);
        parent->SetHeight(parent->Height() - row);
    }
    MoveUp(ApplyLbl, row);
    MoveUp(ApplyCmbBx, row);
    int shrink = row;
    if (Mode == NoteDialogMode::Section) {
        ApplyBtn->SetText("OK");
        ConvertBtn->SetVisible(false);
        ApplyLbl->SetVisible(false);
        ApplyCmbBx->SetVisible(false);
        shrink += ApplyCmbBx->Top() + ApplyCmbBx->Height() - (group->Top() + group->Height());
    }
    SetClientHeight(ClientHeight() - shrink);
}

void TFootnoteFrm::Start(model::TDoc& document, int mode) {
    Document = &document;
    Mode = mode;
    SetHelpTopic(kFootnotesHelpContext);
    Bind();
    if (Options.kind != 2)
        Options.kind = 1;
    (Options.kind == 2 ? EndRadBtn : FootRadBtn)->SetChecked(true);
    ActiveControl = Options.kind == 2 ? EndRadBtn : FootRadBtn;
    if (!Options.customMark.empty()) {
        CustomMarkEdt->SetTextW(Options.customMark);
        if (!Options.markFont.empty()) {
            CustomMarkEdt->Font.SetWideName(Options.markFont);
            CustomMarkEdt->SetFont(&CustomMarkEdt->Font);
            MarkIsSymbol = true;
        }
    }
    if (mode != NoteDialogMode::Section) {
        FillApplyToBox(*ApplyCmbBx, document,
                       (1u << model::ApplyTo::WholeDocument) | (1u << model::ApplyTo::ThisSection) |
                           (1u << model::ApplyTo::SelectedSections),
                       false, ApplyCodes);
        const bool inMain = SelectionInMainText(document);
        CustomMarkEdt->SetEnabled(inMain);
        SymbBtn->SetEnabled(inMain);
        InsBtn->SetEnabled(inMain);
    }
    ConvertBtn->SetEnabled(!document.GetNoteBodies(model::Story::Footnotes).empty() ||
                           !document.GetNoteBodies(model::Story::Endnotes).empty());
    ArrangeVariant();
    Ready = false;
    RefreshControls();
    Ready = true;
}

int TFootnoteFrm::ApplyTo() const {
    const int at = ApplyCmbBx ? ApplyCmbBx->GetItemIndex() : -1;
    if (at < 0 || at >= static_cast<int>(ApplyCodes.size()))
        return ApplyCodes.empty() ? model::ApplyTo::WholeDocument : ApplyCodes.front();
    return ApplyCodes[static_cast<std::size_t>(at)];
}

void TFootnoteFrm::RefreshControls() {
    const bool footnotes = Options.kind != 2;
    SelectValue(FootLocatCmbBx, Footnotes.position);
    SelectValue(EndLocatCmbBx, Endnotes.position);
    FootLocatCmbBx->SetEnabled(footnotes);
    EndLocatCmbBx->SetEnabled(!footnotes);
    const model::NoteSettings& current = Current();
    SelectValue(NumFmtCmbBx, current.numberFormat);
    if (Editing != StartAtUpDnEdt) {
        TValEdit* edit = StartAtUpDnEdt;
        const std::uint8_t notify = edit->NotifyChange;
        edit->NotifyChange = 0;
        // The field shows numbers in the kind's format; a new format empties it first.
        if (ShownFormat != current.numberFormat) {
            edit->SetNumberStyle(current.numberFormat);
            edit->SetText("");
            ShownFormat = current.numberFormat;
        }
        if (edit->Text().empty() || !edit->IsValid() || edit->Value() != current.startNumber) {
            edit->SetText("");
            edit->SetValue(current.startNumber);
        }
        edit->NotifyChange = notify ? notify : 1;
    }
    NumberingCmbBx->Items.Clear();
    for (const Choice& choice : kNumberings)
        if (choice.value != 2 || footnotes)
            NumberingCmbBx->Items.AddObject(choice.text, AsObject(choice.value));
    SelectValue(NumberingCmbBx, current.restart);
}

void TFootnoteFrm::StoreCustomMark() {
    Options.customMark = CustomMarkEdt->GetTextW();
    if (MarkIsSymbol && !Options.customMark.empty()) {
        Options.markFont = Utf8ToWide(CustomMarkEdt->Font.Name());
        Options.markLanguage = SymbolMarkLanguage ? SymbolMarkLanguage : GetUserDefaultLangID();
    } else {
        Options.markFont.clear();
        Options.markLanguage = 0;
    }
}

int ShowNoteDialog(model::TDoc& document, model::NoteSettings& footnotes, model::NoteSettings& endnotes, int& applyTo,
                   int mode, InsertNoteOptions& options) {
    RegisterFormatDialogControls();
    RegisterClass(TFootnoteFrmClass);
    std::unique_ptr<TFootnoteFrm> form(CreateForm<TFootnoteFrm>(nullptr));
    if (!form->FootRadBtn || !form->EndRadBtn || !form->FootLocatCmbBx || !form->EndLocatCmbBx ||
        !form->NumFmtCmbBx || !form->NumberingCmbBx || !form->ApplyCmbBx || !form->CustomMarkEdt ||
        !form->StartAtUpDnEdt || !form->SymbBtn || !form->FntBtn || !form->InsBtn || !form->CancelBtn ||
        !form->ApplyBtn || !form->ConvertBtn || !form->CustomMarkLbl || !form->ApplyLbl)
        return NoteDialogResult::Cancel;
    form->Footnotes = footnotes;
    form->Endnotes = endnotes;
    form->Options = options;
    form->Start(document, mode);
    const int modal = form->RunModal();
    if (modal != mrOk && modal != kApplied)
        return NoteDialogResult::Cancel;
    footnotes = form->Footnotes;
    endnotes = form->Endnotes;
    options.kind = form->Options.kind;
    options.footnoteNumberFormat = form->Options.footnoteNumberFormat;
    options.endnoteNumberFormat = form->Options.endnoteNumberFormat;
    if (mode != NoteDialogMode::Section) {
        applyTo = form->ApplyTo();
        form->StoreCustomMark();
        options.customMark = form->Options.customMark;
        options.markFont = form->Options.markFont;
        options.markLanguage = form->Options.markLanguage;
    }
    return modal == mrOk ? NoteDialogResult::Insert : NoteDialogResult::Apply;
}

// ---- Convert Notes

void TConvertNotesForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    F2ERadBtn = FindComponentAs<TRadioButton>(this, "F2ERadBtn");
    E2FRadBtn = FindComponentAs<TRadioButton>(this, "E2FRadBtn");
    SwapRadBtn = FindComponentAs<TRadioButton>(this, "SwapRadBtn");
}

void TConvertNotesForm::Start(bool hasFootnotes, bool hasEndnotes) {
    F2ERadBtn->SetEnabled(hasFootnotes);
    E2FRadBtn->SetEnabled(hasEndnotes);
    SwapRadBtn->SetEnabled(hasFootnotes && hasEndnotes);
    if (hasFootnotes)
        F2ERadBtn->SetChecked(true);
    else if (hasEndnotes)
        E2FRadBtn->SetChecked(true);
    for (TRadioButton* button : {F2ERadBtn, E2FRadBtn, SwapRadBtn})
        button->OnDblClick = [this](TObject*) {
            if (Choice() >= 0)
                ModalResult = mrOk;
        };
}

int TConvertNotesForm::Choice() const {
    if (F2ERadBtn->Checked())
        return 0;
    if (E2FRadBtn->Checked())
        return 1;
    if (SwapRadBtn->Checked())
        return 2;
    return -1;
}

bool ShowConvertNotesDialog(model::TDoc& document) {
    RegisterFormatDialogControls();
    RegisterClass(TConvertNotesFormClass);
    std::unique_ptr<TConvertNotesForm> form(CreateForm<TConvertNotesForm>(nullptr));
    if (!form->F2ERadBtn || !form->E2FRadBtn || !form->SwapRadBtn)
        return false;
    const std::vector<std::uint32_t> footnotes = document.GetNoteBodies(model::Story::Footnotes);
    const std::vector<std::uint32_t> endnotes = document.GetNoteBodies(model::Story::Endnotes);
    form->Start(!footnotes.empty(), !endnotes.empty());
    if (form->RunModal() != mrOk)
        return false;
    const int choice = form->Choice();
    editing::ConvertNotesArguments args;
    if (choice == 0 || choice == 2)
        args.notes.insert(args.notes.end(), footnotes.begin(), footnotes.end());
    if (choice == 1 || choice == 2)
        args.notes.insert(args.notes.end(), endnotes.begin(), endnotes.end());
    if (args.notes.empty())
        return false;
    document.PerformOperation(editing::EditAction::ConvertNotes, &args);
    return true;
}

bool ApplyNoteNumberFormats(model::TDoc& document, const model::CharFormat& footnoteNumbers,
                            const model::CharFormat& endnoteNumbers) {
    model::CharFormat footnotes = document.footnoteReferenceFormat, endnotes = document.endnoteReferenceFormat;
    model::MergeCharAttrs(footnotes, footnoteNumbers);
    model::MergeCharAttrs(endnotes, endnoteNumbers);
    if ((model::CharAttrsEqual(footnotes, document.footnoteReferenceFormat) &&
         model::CharAttrsEqual(endnotes, document.endnoteReferenceFormat)) ||
        document.SectionCount() == 0)
        return false;
    // The formats belong to the document: the settings of the caret's section go along unchanged.
    const model::TSection* section = document.GetSectionOfParagraph(document.cursor.paragraph);
    if (!section)
        section = document.Section(0);
    model::DocRange range{};
    model::MakeCollapsedRange(section->firstParagraph, 0, range);
    auto* operation = new editing::TOperation(document, editing::OperationKind::FormatSections);
    editing::FormatNotes(document, range, section->footnotes, footnotes, endnotes, section->endnotes);
    document.EndOperation();
    if (operation->Count() == 0) {
        delete operation;
        return false;
    }
    document.CommitOperation(operation);
    return true;
}

}  // namespace dialogs
