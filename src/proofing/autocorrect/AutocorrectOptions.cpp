/*
 * Runs the AutoCorrect options dialog for one language and supplies the AutoCorrect commands to
 * the rest of the program. The dialog edits the live language options and the global flags
 * directly: a control's event reaches ControlChange, which stores the new state, lines the list up
 * with the typed text and refreshes what is enabled. ShowAutocorrectOptions therefore takes copies
 * before Setup and writes them back unless the dialog ends with OK. The list box and RplcTxt are
 * parallel, row for row, and the code that changes one must change the other. The refreshing_ flag
 * keeps updates made by the code from being taken for the user's edits.
 */
#include "proofing/autocorrect/AutocorrectOptions.h"

#include <algorithm>

#include "commands/CommandPorts.h"
#include "platform/Keyboard.h"
#include "framework/forms/CommonDialogs.h"
#include "framework/controls/StdCtrls.h"
#include "framework/StringLists.h"
#include "framework/SysUtils.h"
#include "framework/CodePoint.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "proofing/autocorrect/Autocorrect.h"
#include "proofing/autocorrect/AutocorrectBox.h"
#include "proofing/autocorrect/AutocorrectDocument.h"
#include "proofing/autocorrect/AutocorrectRules.h"
#include "proofing/EditLangSpecificFlags.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "framework/base/Consts.h"
#include "shell/Languages.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "platform/ServicePorts.h"

namespace proofing {

const TClass TAutocorrectOptionsFormClass{"TAutocorrectOptionsForm", &TStdDlgFormClass,
                                          &CreateComponent<TAutocorrectOptionsForm>, {}, {}, {}};

namespace {

// Held in a function-local static, which is built on first use, so installing an editor does not
// depend on the initialization order of other globals.
AutocorrectListEditor& AutocorrectOptionsListEditor() {
    static AutocorrectListEditor editor;
    return editor;
}

// The check boxes and the flag each one shows.
struct FlagBox {
    TCheckBox* TAutocorrectOptionsForm::*box;
    std::int32_t flag;
};
// The order matters: ResourcesRead looks up each control's name by its position in this table, so
// a row added, removed or moved here needs the same change in kNames.
const FlagBox kFlagBoxes[] = {
    {&TAutocorrectOptionsForm::AsYouTypeChkBx, AutocorrectFlag::AsYouType},
    {&TAutocorrectOptionsForm::InitCapsChkBx, AutocorrectFlag::TwoInitialCaps},
    {&TAutocorrectOptionsForm::CapSentChkBx, AutocorrectFlag::CapitalizeSentences},
    {&TAutocorrectOptionsForm::CapsLockChkBx, AutocorrectFlag::CapsLock},
    {&TAutocorrectOptionsForm::RmvSpacesChkBx, AutocorrectFlag::SmartSpaces},
    {&TAutocorrectOptionsForm::RplcChkBx, AutocorrectFlag::ReplaceText},
    {&TAutocorrectOptionsForm::OrdinalChkBx, AutocorrectFlag::Ordinals},
    {&TAutocorrectOptionsForm::FractChkBx, AutocorrectFlag::Fractions},
    {&TAutocorrectOptionsForm::FmtUrlChkBx, AutocorrectFlag::Hyperlinks},
    {&TAutocorrectOptionsForm::NumberingChkBx, AutocorrectFlag::Numbering},
    {&TAutocorrectOptionsForm::SplchkChkBx, AutocorrectFlag::ChangeAllAdds},
    {&TAutocorrectOptionsForm::HRChkBx, AutocorrectFlag::HorizontalLine},
};

// Gives null both when no component has the name and when it is of another class, which is why
// most uses of the controls test the pointer first.
template <typename T>
T* Find(TComponent* form, const char* name) {
    return dynamic_cast<T*>(FindComponent(form, name));
}

// Used for painting only; the stored pair keeps its "^s^". For example "10^s^km" is drawn as
// "10°km". Each replacement shortens the text by two characters, so the loop ends.
std::u16string VisibleNbsp(std::u16string text) {
    for (std::size_t p; (p = text.find(u"^s^")) != std::u16string::npos;) text.replace(p, 3, 1, u'\u00B0');
    return text;
}

}  // namespace

// Also applied to whole pair lines, where a "||" in either half rejects the pair.
bool ValidListEntry(const std::u16string& entry) { return !entry.empty() && entry.find(u"||") == std::u16string::npos; }

bool ValidCapitalException(const std::u16string& entry) {
    if (!ValidListEntry(entry) || entry.size() < 2) return false;
    const char16_t last = entry.back();
    if (last != u'.' && last != u'!' && last != u'?') return false;
    // The closing mark was checked above and is left out of the scan. In "e.g." the inner dot
    // passes through the exemption, while "." alone has already failed on length.
    for (std::size_t i = 0; i + 1 < entry.size(); ++i) {
        const char16_t c = entry[i];
        if (IsWideWordSeparator(c) && c != u'-' && c != u'.') return false;
    }
    return true;
}

void SetAutocorrectListEditor(AutocorrectListEditor editor) { AutocorrectOptionsListEditor() = std::move(editor); }
QUILLORA_SERVICE_PORT(SetAutocorrectListEditor, AutocorrectOptionsListEditor() != nullptr);

// Binds the fields to the loaded controls and wires their events. The handlers exist before Setup
// supplies options_, so several of them test it and do nothing until then.
void TAutocorrectOptionsForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    for (const FlagBox& f : kFlagBoxes) {
        static const char* const kNames[] = {"AsYouTypeChkBx", "InitCapsChkBx", "CapSentChkBx",  "CapsLockChkBx",
                                             "RmvSpacesChkBx", "RplcChkBx",     "OrdinalChkBx",  "FractChkBx",
                                             "FmtUrlChkBx",    "NumberingChkBx", "SplchkChkBx", "HRChkBx"};
        // The row's distance from the start of the table is its index in kNames.
        this->*f.box = Find<TCheckBox>(this, kNames[&f - kFlagBoxes]);
    }
    RplcQuotesChkBx = Find<TCheckBox>(this, "RplcQuotesChkBx");
    const char* quotes[] = {"SmartQuotesRadBtn", "FrQuotesRadBtn", "GerQuotesRadBtn", "GerGuillQuotesRadBtn"};
    // The index of a button here is the value stored in the language's Quotes, so this order is
    // part of the settings' meaning.
    for (int i = 0; i < 4; ++i) QuoteRadBtns[i] = Find<TRadioButton>(this, quotes[i]);
    CapSentExceptBtn = Find<TButton>(this, "CapSentExceptBtn");
    RulesBtn = Find<TButton>(this, "RulesBtn");
    OrdinalBtn = Find<TButton>(this, "OrdinalBtn");
    FileExtsBtn = Find<TButton>(this, "FileExtsBtn");
    OtherExBtn = Find<TButton>(this, "OtherExBtn");
    MoreOptBtn = Find<TButton>(this, "MoreOptBtn");
    AddBtn = Find<TButton>(this, "AddBtn");
    RplcBtn = Find<TButton>(this, "RplcBtn");
    DelBtn = Find<TButton>(this, "DelBtn");
    LoadBtn = Find<TButton>(this, "LoadBtn");
    SaveBtn = Find<TButton>(this, "SaveBtn");
    RestoreBtn = Find<TButton>(this, "RestoreBtn");
    RplcEdt = Find<TEdit>(this, "RplcEdt");
    WithEdt = Find<TEdit>(this, "WithEdt");
    RplcLstBx = Find<TListBox>(this, "RplcLstBx");
    // The list, both edits and the Add button are required; without one of them no event is wired.
    if (!RplcLstBx || !RplcEdt || !WithEdt || !AddBtn) return;

    // The "Character map" button at the end of the With row inserts a character from the symbol
    // chooser at the edit's caret; the chooser starts on the last character chosen this run.
    AddCharacterMapButton(*WithEdt, RplcLstBx->Left() + RplcLstBx->Width(), "CharMapBtn")->OnClick = [this](TObject*) {
        static std::u16string lastFont = u"Times New Roman";
        static std::uint32_t lastCode = 0;
        std::u16string font = lastFont;
        const std::uint32_t code = commands::Dialogs().ChooseSymbol(font, lastCode, nullptr, 1);
        // Returning before the two statics are updated keeps the previous choice as the starting
        // point of the next call.
        if (code == 0) return;
        lastFont = font;
        lastCode = code;
        // Focusing the edit selects all of it: its caret is put back first.
        const int start = WithEdt->SelStart(), length = WithEdt->SelLength();
        WithEdt->TakeFocus();
        WithEdt->SetSelStart(start);
        WithEdt->SetSelLength(length);
        WithEdt->ReplaceSelection(CodePointToWide(code));
    };

    // One handler serves the boxes, radio buttons and edits; the sender it passes on lets SyncList
    // tell typing in the With edit from other changes.
    auto change = [this](TObject* sender) { ControlChange(sender); };
    for (const FlagBox& f : kFlagBoxes)
        if (TCheckBox* box = this->*f.box) box->OnClick = change;
    if (RplcQuotesChkBx) RplcQuotesChkBx->OnClick = change;
    for (TRadioButton* button : QuoteRadBtns)
        if (button) button->OnClick = change;
    RplcEdt->OnChange = change;
    WithEdt->OnChange = change;
    RplcLstBx->OnClick = [this](TObject*) { ListClick(); };
    // The list keys in the replace edit first select the pair of the typed replace text.
    RplcEdt->OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
        // Other keys leave here untouched. The four list keys are cleared below even when no pair
        // matches or its row is already selected.
        if (key != VK_PRIOR && key != VK_NEXT && key != VK_UP && key != VK_DOWN) return;
        if (options_) {
            const int found = options_->FindReplaceKey(RplcEdt->GetTextW());
            if (found >= 0 && RplcLstBx->GetItemIndex() != found) RplcLstBx->SetItemIndex(found);
        }
        key = 0;
    };
    // Paints the two columns from RplcTxt by row index and not from the item's own text, so a row
    // out of step with RplcTxt would show the wrong pair.
    RplcLstBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) {
        if (!options_ || index < 0 || index >= static_cast<int>(options_->RplcTxt.size())) return;
        const TReplaceText_Pair pair = options_->GetReplacePair(index);
        TCanvas& canvas = RplcLstBx->Canvas;
        canvas.FillRect(rect);
        // The row is halved with a gap of 4 pixels before the middle: for a row from 0 to 200 the
        // left column ends at 96 and the right one starts at 100.
        const int middle = rect.left + (rect.right - rect.left) / 2;
        RECT left = rect;
        left.right = middle - 4;
        canvas.TextRect(left, rect.left + 2, rect.top + 1, pair.Replace);
        RECT right = rect;
        right.left = middle;
        const std::u16string with = VisibleNbsp(pair.With);
        // For "1^^st" the text before the mark is "1" and the raised part "st"; the mark itself is
        // not drawn.
        const std::size_t raised = with.find(u"^^");
        if (raised == std::u16string::npos) {
            canvas.TextRect(right, middle, rect.top + 1, with);
            return;
        }
        // What follows "^^" is put in superscript: shown a point smaller and 2 pixels higher.
        const std::u16string before = with.substr(0, raised);
        canvas.TextRect(right, middle, rect.top + 1, before);
        const int x = middle + canvas.TextWidthW(before);
        const int size = canvas.Font()->Size();
        const std::uint8_t brush = canvas.Brush()->Style();
        canvas.Font()->SetSize(size - 1);
        // The raised part is drawn with the whole right column as its rectangle, so a filled
        // background would paint over the text just drawn before it. Brush and font size are put
        // back because the canvas serves the other rows too.
        canvas.Brush()->SetStyle(bsClear);
        canvas.TextRect(right, x, rect.top - 1, with.substr(raised + 2));
        canvas.Brush()->SetStyle(brush);
        canvas.Font()->SetSize(size);
    };
    AddBtn->OnClick = [this](TObject*) { AddClick(); };
    if (RplcBtn) RplcBtn->OnClick = [this](TObject*) { ReplaceClick(); };
    if (DelBtn) DelBtn->OnClick = [this](TObject*) { DeleteClick(); };
    if (RestoreBtn) RestoreBtn->OnClick = [this](TObject*) { RestoreClick(); };
    if (LoadBtn) LoadBtn->OnClick = [this](TObject*) { LoadClick(); };
    if (SaveBtn) SaveBtn->OnClick = [this](TObject*) { SaveClick(); };
    if (CapSentExceptBtn) CapSentExceptBtn->OnClick = [this](TObject*) { EditList(0); };
    if (OtherExBtn) OtherExBtn->OnClick = [this](TObject*) { EditList(1); };
    if (OrdinalBtn) OrdinalBtn->OnClick = [this](TObject*) { EditList(2); };
    if (FileExtsBtn) FileExtsBtn->OnClick = [this](TObject*) { EditList(3); };
    if (RulesBtn)
        RulesBtn->OnClick = [this](TObject*) {
            if (options_) ShowSmartSpaceRules(*options_);
        };
    if (MoreOptBtn)
        MoreOptBtn->OnClick = [this](TObject*) {
            if (options_) EditLangSpecificFlags(u"AutoCorrect - Additional Options", options_->LangFlagsIndex, options_->Flags);
        };
}

// Keeps a pointer to the options, which must outlive the form's use. The list is filled before
// RefreshControls, which reads its selection to decide on the Delete button.
void TAutocorrectOptionsForm::Setup(TAutocorrectLangOptions& options, const std::u16string& languageName) {
    options_ = &options;
    SetHelpTopic(20150);
    const std::u16string caption = u"AutoCorrect Options: " + languageName;
    // Kept in the field as well as the window, because SaveClick derives its suggested file name
    // from it.
    Caption = caption;
    if (HasWindow()) SetTextW(caption);
    RplcEdt->SetMaxLength(32);
    FillList();
    RefreshControls();
    if (!options.RplcTxt.empty()) SelectLine(-1);
}

// Adds one row per line of RplcTxt in the same order, which is what lets a row index be used
// directly as an index into RplcTxt. The rows hold just the replace half.
void TAutocorrectOptionsForm::FillList() {
    RplcLstBx->Items.BeginUpdate();
    RplcLstBx->Items.Clear();
    for (const std::u16string& line : options_->RplcTxt) RplcLstBx->Items.AddWide(SplitReplaceLine(line).Replace);
    RplcLstBx->Items.EndUpdate();
}

// An index of -1 clears the selection and leaves the scroll position alone.
void TAutocorrectOptionsForm::SelectLine(int index) {
    RplcLstBx->SetItemIndex(index);
    if (index >= 0) RplcLstBx->SetTopIndex(index);
}

// Shows the stored state and derives what is enabled from it. Setting a box or button can raise
// the same events as a click, so refreshing_ is held meanwhile; otherwise ControlChange would
// store a half-updated set of controls.
void TAutocorrectOptionsForm::RefreshControls(bool fromList) {
    if (!options_) return;
    refreshing_ = true;
    const std::int32_t flags = Options().AutocorrectFlags;
    for (const FlagBox& f : kFlagBoxes)
        if (TCheckBox* box = this->*f.box) box->SetChecked((flags & f.flag) != 0);
    if (RplcQuotesChkBx) RplcQuotesChkBx->SetChecked(options_->AllowQuotes);
    for (int i = 0; i < 4; ++i)
        if (QuoteRadBtns[i]) {
            QuoteRadBtns[i]->SetChecked(options_->Quotes == i);
            QuoteRadBtns[i]->SetEnabled(options_->AllowQuotes);
        }
    if (CapSentExceptBtn) CapSentExceptBtn->SetEnabled((flags & AutocorrectFlag::CapitalizeSentences) != 0);
    if (OrdinalChkBx) OrdinalChkBx->SetEnabled(!options_->Ordinals.empty());
    static const int kNoOrdinalButton[] = {5, 7, 10, 11, 16, 20, 22};
    // Hidden for the languages in the table even when their ordinals are marked as user-defined.
    if (OrdinalBtn)
        OrdinalBtn->SetVisible(options_->OrdinalsUserDefined &&
                               std::find(std::begin(kNoOrdinalButton), std::end(kNoOrdinalButton), options_->Language) ==
                                   std::end(kNoOrdinalButton));
    if (RulesBtn) RulesBtn->SetEnabled((flags & AutocorrectFlag::SmartSpaces) != 0);
    if (MoreOptBtn) MoreOptBtn->SetVisible(options_->LangFlagsIndex >= 0);
    const std::u16string replace = RplcEdt->GetTextW(), with = WithEdt->GetTextW();
    const int key = replace.empty() ? -1 : options_->FindReplaceKey(replace);
    // Add and Replace exclude each other. With the pair "teh" and "the" in the list, typing
    // exactly that enables neither; changing the second text to "then" enables Replace, and a
    // first text with no pair enables Add. An empty replace text enables neither.
    AddBtn->SetEnabled(!replace.empty() && key < 0);
    const std::u16string line = replace + u'\t' + with;
    if (RplcBtn)
        RplcBtn->SetEnabled(key >= 0 &&
                            std::find(options_->RplcTxt.begin(), options_->RplcTxt.end(), line) == options_->RplcTxt.end());
    if (DelBtn) DelBtn->SetEnabled(RplcLstBx->GetItemIndex() >= 0);
    refreshing_ = false;
    (void)fromList;
}

// Stores the state of all the switches at once, whichever control changed; Cancel relies on the
// copies in ShowAutocorrectOptions to undo it.
void TAutocorrectOptionsForm::ControlChange(TObject* sender) {
    if (refreshing_ || !options_) return;
    // Bits within 0x17FF are rebuilt from the checked boxes, and those outside it, 0x0800 among
    // them, are carried over. With no box checked, 0x0801 becomes 0x0800.
    std::int32_t flags = Options().AutocorrectFlags & ~0x17FF;
    for (const FlagBox& f : kFlagBoxes)
        if (TCheckBox* box = this->*f.box; box && box->Checked()) flags |= f.flag;
    Options().AutocorrectFlags = flags | (Options().AutocorrectFlags & 0x0800);
    if (RplcQuotesChkBx) options_->AllowQuotes = RplcQuotesChkBx->Checked();
    for (int i = 0; i < 4; ++i)
        if (QuoteRadBtns[i] && QuoteRadBtns[i]->Checked()) options_->Quotes = static_cast<std::uint8_t>(i);
    // Comes before the refresh because it may select a row, and the Delete button depends on the
    // selection.
    SyncList(sender);
    RefreshControls();
}

// Brings the best match for the typed text to the top of the list, and selects a row only when the
// replace text is that of an existing pair. A partial match just scrolls, so the edits keep what
// the user is typing.
void TAutocorrectOptionsForm::SyncList(TObject* sender) {
    const std::u16string replace = RplcEdt->GetTextW(), with = WithEdt->GetTextW();
    int best = -1;
    if (sender == WithEdt && replace.empty() && !with.empty()) {
        std::size_t bestLength = 0;
        for (std::size_t i = 0; i < options_->RplcTxt.size(); ++i) {
            const std::u16string w = SplitReplaceLine(options_->RplcTxt[i]).With;
            std::size_t n = 0;
            while (n < w.size() && n < with.size() && w[n] == with[n]) ++n;
            // The longest common beginning wins and the first row wins a tie: for "then", rows
            // with "the" and "there" both share three characters, so the earlier one stays.
            if (n > bestLength) {
                bestLength = n;
                best = static_cast<int>(i);
            }
        }
    } else if (!replace.empty()) {
        // The first pass wants a line starting with the text in the same letter case; the second,
        // through StartsTextW, runs only if that found nothing.
        for (int pass = 0; pass < 2 && best < 0; ++pass)
            for (std::size_t i = 0; i < options_->RplcTxt.size() && best < 0; ++i) {
                const std::u16string r = SplitReplaceLine(options_->RplcTxt[i]).Replace;
                if (pass == 0 ? r.rfind(replace, 0) == 0 : StartsTextW(r, replace)) best = static_cast<int>(i);
            }
        // The pair of exactly this text is selected.
        const int key = options_->FindReplaceKey(replace);
        if (key >= 0) {
            SelectLine(key);
            return;
        }
    } else {
        return;
    }
    if (best >= 0) RplcLstBx->SetTopIndex(best);
}

void TAutocorrectOptionsForm::ListClick() {
    const int index = RplcLstBx->GetItemIndex();
    const TReplaceText_Pair pair = options_->GetReplacePair(index);
    // Without the flag, changing the first edit would run ControlChange while the second still
    // held the previous pair's text. One refresh follows when both are set.
    refreshing_ = true;
    RplcEdt->SetTextW(pair.Replace);
    WithEdt->SetTextW(pair.With);
    refreshing_ = false;
    RefreshControls(true);
    if (RplcEdt->HasWindow()) {
        RplcEdt->TakeFocus();
        RplcEdt->SelectAll();
    }
}

// Repeats the Add button's conditions before changing anything, as a duplicate replace text would
// make lookups by that text ambiguous.
void TAutocorrectOptionsForm::AddClick() {
    const std::u16string replace = RplcEdt->GetTextW();
    if (replace.empty() || options_->FindReplaceKey(replace) >= 0) return;
    const std::u16string line = replace + u'\t' + WithEdt->GetTextW();
    if (!ValidListEntry(line)) return;
    // The same index goes to RplcTxt and to the list box, which keeps the two parallel. The
    // maximum length is updated after the insertion because it depends on the lines present.
    const int index = options_->ReplaceLineIndex(line);
    options_->RplcTxt.insert(options_->RplcTxt.begin() + index, line);
    options_->UpdateMaxReplaceLength();
    RplcLstBx->Items.InsertWide(index, replace);
    SelectLine(index);
    RefreshControls(true);
}

// Unlike Add and Delete, this refills the whole list and looks the row up again, so it does not
// assume where SetReplacePair leaves the line.
void TAutocorrectOptionsForm::ReplaceClick() {
    const std::u16string replace = RplcEdt->GetTextW(), with = WithEdt->GetTextW();
    if (!ValidListEntry(replace + u'\t' + with)) return;
    options_->SetReplacePair(replace, with);
    FillList();
    SelectLine(options_->FindReplaceKey(replace));
    RefreshControls(true);
}

void TAutocorrectOptionsForm::DeleteClick() {
    const int index = RplcLstBx->GetItemIndex();
    if (index < 0 || index >= static_cast<int>(options_->RplcTxt.size())) return;
    options_->RplcTxt.erase(options_->RplcTxt.begin() + index);
    options_->UpdateMaxReplaceLength();
    RplcLstBx->Items.Delete(index);
    // Selects the row that moved into the gap, or the new last one: deleting row 2 of three gives
    // min(2, 1) = 1. Deleting the only row gives -1, which clears the selection. The edits keep
    // their text, so Add can put the pair back.
    SelectLine(std::min(index, RplcLstBx->Items.Count() - 1));
    RefreshControls(true);
}

void TAutocorrectOptionsForm::RestoreClick() {
    if (ShowMessageBox("Do you want to restore the default \"Replace With\" pairs?", 3, 1 | 2) != 6) return;
    options_->RestoreDefaultReplaceList();
    FillList();
    // Emptying the edits leaves Add disabled, so text left from the old list does not make
    // OkAccepted ask about it.
    RplcEdt->SetTextW({});
    WithEdt->SetTextW({});
    RefreshControls();
}

// Replaces the whole list with the file's lines and does not merge them. They are gathered apart
// first, so RplcTxt stays as it was until the file has been read and filtered.
void TAutocorrectOptionsForm::LoadClick() {
    TOpenDialog dialog(this);
    dialog.Title = "Load From File";
    dialog.Filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
    if (!dialog.Execute()) return;
    auto list = NewStringList();
    list->LoadFromFile(dialog.GetFileName());
    std::vector<std::u16string> lines;
    for (int i = 0; i < list->Count(); ++i) {
        const std::u16string line = list->GetWide(i);
        // Drops lines that are empty, contain "||" or start with a tab, which would have no text
        // to replace. The validity check comes first so that line[0] exists.
        if (ValidListEntry(line) && line[0] != u'\t') lines.push_back(line);
    }
    SortReplaceList(lines);
    options_->RplcTxt = std::move(lines);
    options_->UpdateMaxReplaceLength();
    FillList();
    RplcEdt->SetTextW({});
    WithEdt->SetTextW({});
    RefreshControls();
}

void TAutocorrectOptionsForm::SaveClick() {
    TSaveDialog dialog(this);
    dialog.Title = "Save To File";
    dialog.Filter = "Text files (*.txt)|*.txt";
    std::u16string name;
    // Removes characters that Windows forbids in file names: "AutoCorrect Options: French"
    // suggests "AutoCorrect Options French.txt".
    for (char16_t c : Caption)
        if (std::u16string_view(u"\"*/:<>?\\|").find(c) == std::u16string_view::npos) name += c;
    dialog.FileName = name + u".txt";
    if (!dialog.Execute()) return;
    auto list = NewStringList();
    // Writes one line per pair, replace and with texts parted by a tab, the form LoadClick takes
    // back.
    for (const std::u16string& line : options_->RplcTxt) list->AddWide(line);
    list->SaveToFile(dialog.GetFileName());
}

// The number picks caption, label, list and check together: 0 capital exceptions, 1 other
// exceptions, 2 ordinals, 3 file extensions. The first three belong to the language, the last is
// global.
void TAutocorrectOptionsForm::EditList(int which) {
    if (!AutocorrectOptionsListEditor()) return;
    static const char16_t* kCaptions[] = {u"AutoCorrect Exceptions", u"AutoCorrect Exceptions", u"AutoCorrect Ordinals",
                                          u"Supported File Extensions"};
    static const char16_t* kLabels[] = {u"Do&n't capitalize after:", u"Do&n't correct:",
                                        u"&Superscript ordinals terminated with:", u"File e&xtensions:"};
    std::vector<std::u16string>* list = which == 0   ? &options_->CapSentEx
                                        : which == 1 ? &options_->OtherEx
                                        : which == 2 ? &options_->Ordinals
                                                     : &Options().AutoCorrectFileExts;
    std::function<bool(const std::u16string&)> check = &ValidListEntry;
    if (which == 0) check = &ValidCapitalException;
    // Extensions are kept without their dot, so "txt" is accepted and ".txt" refused. The first
    // test rules out an empty entry before entry[0] is read.
    if (which == 3) check = [](const std::u16string& entry) { return ValidListEntry(entry) && entry[0] != u'.'; };
    // The editor works on a copy, so cancelling leaves the real list unchanged.
    std::vector<std::u16string> items = *list;
    if (!AutocorrectOptionsListEditor()(kCaptions[which], kLabels[which], which == 2 ? 20200 : 0, check, items)) return;
    if (which < 2)
        SortIgnoringCase(items);
    *list = std::move(items);
    // The new list is stored in the order the editor returned, so an earlier sort no longer holds.
    if (which == 2) options_->OrdinalsSorted = false;
    RefreshControls();
}

// An enabled Add button means the typed replace text has no pair yet. The question covers that
// case; answer 7 refuses the OK, and any other closes without adding the pair.
bool TAutocorrectOptionsForm::OkAccepted() {
    if (!AddBtn->Enabled) return true;
    const std::string text = "Are you sure that you want close this dialog without adding \"" +
                             WideToUtf8(RplcEdt->GetTextW()) + "\" to the list?";
    return ShowOptionalMessage(text, 3, 42) != 7;
}

void ShowAutocorrectOptions(int language, const std::u16string& replace) {
    RegisterStdControls();
    RegisterClass(TAutocorrectOptionsFormClass);
    TAutocorrectLangOptions& options = AutocorrectManager().GetLangOptions(language);
    std::unique_ptr<TAutocorrectOptionsForm> form(CreateForm<TAutocorrectOptionsForm>(nullptr));
    if (!form->RplcLstBx) return;
    // Taken before Setup, because from then on the handlers write straight into these three
    // places: the language's options, the global flags and the global extension list.
    const std::unique_ptr<TAutocorrectLangOptions> copy = options.CreateCopy();
    const std::int32_t flags = Options().AutocorrectFlags;
    const std::vector<std::u16string> extensions = Options().AutoCorrectFileExts;
    // Keeps the primary language and sets the default sublanguage, so the title names the language
    // without its region: 0x0C0C gives 0x00C, then 0x040C.
    form->Setup(options, GetLangManager().GetLanguageName(static_cast<std::uint32_t>((language & 0x3FF) | 0x400)));
    if (!replace.empty()) {
        // Set after Setup, since ControlChange ignores changes while options_ is null.
        form->RplcEdt->SetTextW(replace);
        if (form->WithEdt->HasWindow()) form->WithEdt->TakeFocus();
    }
    if (form->RunModal() == mrOk) {
        // Reloads a spellcheck manager that already exists and does not create one for this.
        if (SpellcheckManagerExists()) SpellcheckManager().ReloadAll();
        return;
    }
    // Copies back into the same object, so references to it held elsewhere stay valid.
    options.Assign(*copy);
    Options().AutocorrectFlags = flags;
    Options().AutoCorrectFileExts = extensions;
}

namespace {

// Adapts the command port to this module. The queries read the current options on each call, so a
// change in the dialog shows at once, even before OK.
class TAutoCorrectCommands : public commands::AutoCorrectPort {
public:
    // The namespace is needed: the method hides the free function, and the bare name would make it
    // call itself. The result that tells of a cancelled pass is dropped.
    void AutoCorrectDocument(model::TDoc& document) override { proofing::AutoCorrectDocument(document); }
    void ShowOptions(std::uint16_t language, const std::u16string& word) override {
        ShowAutocorrectOptions(language, word);
    }
    bool AsYouType() const override { return (Options().AutocorrectFlags & AutocorrectFlag::AsYouType) != 0; }
    bool NonBreakingSpaces(std::uint16_t language) const override {
        return AutocorrectManager().GetLangOptions(language).NonbrSpcs;
    }
};

}  // namespace

// The port is static because it is installed by address and has to last as long as the commands
// may use it.
void InstallAutocorrectCommands() {
    static TAutoCorrectCommands port;
    commands::InstallAutoCorrectPort(&port);
    SetAutocorrectPassUi(&ProgramAutocorrectPassUi());
}

}  // namespace proofing
