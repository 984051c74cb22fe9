/*
 * Runs the modal Spellcheck dialog for one word at a time and turns the button pressed into the
 * command's answer. AskSpellcheckDialog keeps a single form, refills it with Prepare for each
 * question, runs it and reads the outcome from ModalResult and ReplaceWord, which ButtonClick
 * sets. The buttons also feed the spellchecker's own lists: change all, ignore all and the user
 * dictionaries. A second, short-lived dialog lets the user choose the capitalisation of a word
 * through AskWordCase. Controls are looked up by name and may be null, hence the checks before
 * their use.
 */
#include "proofing/spelling/SpellcheckForm.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "framework/App.h"
#include "framework/FileUtils.h"
#include "framework/controls/StdCtrls.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "proofing/DialogPlacement.h"
#include "proofing/autocorrect/Autocorrect.h"
#include "proofing/spelling/Lexicon.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "proofing/spelling/WordForms.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"

namespace proofing {

const TClass TSpellcheckFormClass{"TSpellcheckForm", &TFormExClass, &CreateComponent<TSpellcheckForm>, {}, {}, {}};
const TClass TAdjustWordCaseFrmClass{"TAdjustWordCaseFrm", &TStdDlgFormClass, &CreateComponent<TAdjustWordCaseFrm>,
                                     {}, {}, {}};

namespace {

constexpr int kYes = 6;
constexpr int kSpellcheckHelp = 20000;
constexpr std::uint16_t kYesNo = 1 | 2;

// Puts the values, in order, into the first "%s" still left. Values beyond the last placeholder
// are dropped.
std::u16string Fill(std::u16string text, std::initializer_list<std::u16string> values) {
    for (const std::u16string& value : values) {
        const std::size_t at = text.find(u"%s");
        if (at == std::u16string::npos) break;
        text.replace(at, 2, value);
    }
    return text;
}

// Cuts the folder and the last extension: "/home/user/names.dic" gives "names". A path without a
// slash is taken as a bare file name.
std::u16string NameWithoutExtension(const std::u16string& path) {
    std::u16string name = path.substr(path.find_last_of(u'/') == std::u16string::npos ? 0 : path.find_last_of(u'/') + 1);
    const std::size_t dot = name.find_last_of(u'.');
    return dot == std::u16string::npos ? name : name.substr(0, dot);
}

// Freed by FreeSpellcheckDialog at program end, never by the static destructors (the
// application may be gone by then).
TSpellcheckForm* dialog = nullptr;

}  // namespace

void TSpellcheckForm::ResourcesRead() {
    TFormEx::ResourcesRead();
    SetHelpTopic(kSpellcheckHelp);
    auto find = [this](const char* name) { return FindComponent(this, name); };
    // A control that is absent from the form resource, or is of another class, comes out null here
    // and its part of the dialog is simply left out.
    MisspeltWordLbl = dynamic_cast<TLabel*>(find("MisspeltWordLbl"));
    MisspeltWordEdt = dynamic_cast<TEdit*>(find("MisspeltWordEdt"));
    RplcWithEdt = dynamic_cast<TEdit*>(find("RplcWithEdt"));
    SuggestLstBx = dynamic_cast<TListBox*>(find("SuggestLstBx"));
    ChangeBtn = dynamic_cast<TButton*>(find("ChangeBtn"));
    ChangeAllBtn = dynamic_cast<TButton*>(find("ChangeAllBtn"));
    IgnoreBtn = dynamic_cast<TButton*>(find("IgnoreBtn"));
    IgnoreAllBtn = dynamic_cast<TButton*>(find("IgnoreAllBtn"));
    AddToLexBtn = dynamic_cast<TButton*>(find("AddToLexBtn"));
    AddReplacementToLexBtn = dynamic_cast<TButton*>(find("AddReplacementToLexBtn"));
    LexCmbBx = dynamic_cast<TComboBox*>(find("LexCmbBx"));
    EditLexBtn = dynamic_cast<TButton*>(find("EditLexBtn"));
    CloseBtn = dynamic_cast<TButton*>(find("CloseBtn"));
    TButton* buttons[] = {ChangeBtn, ChangeAllBtn, IgnoreBtn, IgnoreAllBtn, AddToLexBtn, AddReplacementToLexBtn,
                          EditLexBtn, CloseBtn};
    // The tags are the case numbers of ButtonClick, matched to the buttons by position. A change
    // to one of the two arrays has to be made in the other and in the switch as well.
    const int tags[] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 8; ++i)
        if (buttons[i]) buttons[i]->OnClick = [this, tag = tags[i]](TObject*) { ButtonClick(tag); };
    if (SuggestLstBx) {
        SuggestLstBx->OnClick = [this](TObject*) { SuggestLstBxClick(); };
        // Without suggestions the list holds only the "no suggestions" line, and a double click on
        // that must not change the word.
        SuggestLstBx->OnDblClick = [this](TObject*) {
            if (hasSuggestions_) ButtonClick(0);
        };
    }
    if (RplcWithEdt)
        RplcWithEdt->OnChange = [this](TObject*) {
            // Only the user's own edits count: emptying a replacement there is on purpose.
            if (!filling_) replacementEmptied_ = RplcWithEdt->GetTextW().empty();
            UpdateHints();
        };
    if (LexCmbBx) LexCmbBx->OnChange = [this](TObject*) { UpdateHints(); };
}

// The word goes to the lexicons in the spellchecker's own encoding, so it is converted by the
// spellchecker; UTF-8 serves only when there is none.
std::string TSpellcheckForm::DocumentWord() const {
    const std::u16string text = MisspeltWordEdt ? MisspeltWordEdt->GetTextW() : std::u16string();
    return Spellchecker ? Spellchecker->ToAnsi(text) : WideToUtf8(text);
}

std::string TSpellcheckForm::Replacement() const {
    const std::u16string text = RplcWithEdt ? RplcWithEdt->GetTextW() : std::u16string();
    return Spellchecker ? Spellchecker->ToAnsi(text) : WideToUtf8(text);
}

// Lists the editable dictionaries in the order of EditableLexicons, so that the index in the box
// is also the dictionary's number for the spellchecker.
void TSpellcheckForm::FillDictionaries() {
    if (!LexCmbBx) return;
    LexCmbBx->Items.Clear();
    if (Spellchecker)
        for (const TLexiconSlot& slot : Spellchecker->EditableLexicons) LexCmbBx->Items.AddWide(NameWithoutExtension(slot.Path));
    const int count = LexCmbBx->Items.GetCount();
    const int last = Spellchecker ? Spellchecker->LastUserDictionary : 0;
    // The last used number may be out of date, as the list can have become shorter: 3 with two
    // dictionaries left selects 1. With none the index is -1, which SelectedDictionary passes on
    // as "no dictionary".
    LexCmbBx->SetItemIndex(count > 0 ? std::clamp(last, 0, count - 1) : -1);
    LexCmbBx->SetEnabled(count > 0);
    if (EditLexBtn) EditLexBtn->SetEnabled(count > 0);
}

int TSpellcheckForm::SelectedDictionary() const { return LexCmbBx ? LexCmbBx->GetItemIndex() : -1; }

// The form outlives the question, so everything the previous word left behind is reset here: the
// outcome flags, the texts, the suggestions and the dictionaries. UpdateHints comes last because
// it reads the word, the replacement, the suggestions and the selected dictionary.
void TSpellcheckForm::Prepare(const TSpellcheckQuestion& question) {
    Spellchecker = question.Spellchecker;
    SingleWord = question.SingleWord;
    LanguageName = question.LanguageName;
    ReplaceWord = false;
    WholeDocumentWanted = false;
    SetTextW(question.Caption);
    Caption = question.Caption;
    if (MisspeltWordLbl) MisspeltWordLbl->SetTextW(question.Label);
    if (MisspeltWordEdt) MisspeltWordEdt->SetTextW(question.Misspelled);
    // Setting the text can raise OnChange as typing does. The flag keeps an empty proposal from
    // being taken for a replacement the user emptied, which would lead to the question about
    // deleting the word.
    filling_ = true;
    if (RplcWithEdt) RplcWithEdt->SetTextW(question.Replacement);
    filling_ = false;
    replacementEmptied_ = false;
    hasSuggestions_ = !question.Suggestions.empty();
    if (SuggestLstBx) {
        SuggestLstBx->Items.Clear();
        if (hasSuggestions_) {
            for (const std::u16string& item : question.Suggestions) SuggestLstBx->Items.AddWide(item);
            // The proposed replacement is shown as selected if it is one of the suggestions;
            // otherwise nothing is selected.
            int selected = -1;
            for (std::size_t i = 0; i < question.Suggestions.size(); ++i)
                if (question.Suggestions[i] == question.Replacement) selected = static_cast<int>(i);
            SuggestLstBx->SetItemIndex(selected);
        } else {
            SuggestLstBx->Items.AddWide(kNoSuggestions);
        }
        SuggestLstBx->SetEnabled(hasSuggestions_);
    }
    // The arrow and page keys in the replacement step through the suggestions, when there are any.
    if (RplcWithEdt) RplcWithEdt->LinkedListBox = hasSuggestions_ ? SuggestLstBx : nullptr;
    if (IgnoreBtn) IgnoreBtn->SetEnabled(!SingleWord);
    FillDictionaries();
    if (RplcWithEdt) SetActiveControl(RplcWithEdt);
    UpdateHints();
}

// Copies the clicked suggestion into the replacement edit, from where the Change buttons take it.
// The placeholder line is kept out by hasSuggestions_.
void TSpellcheckForm::SuggestLstBxClick() {
    if (!hasSuggestions_ || !SuggestLstBx || !RplcWithEdt) return;
    const int index = SuggestLstBx->GetItemIndex();
    if (index >= 0) RplcWithEdt->SetTextW(SuggestLstBx->Items.GetWide(index));
}

// Hints quote the current word and replacement, so this has to run after a change to either of
// them, to the suggestions or to the selected dictionary.
void TSpellcheckForm::UpdateHints() {
    const std::u16string w = MisspeltWordEdt ? MisspeltWordEdt->GetTextW() : std::u16string();
    const std::u16string r = RplcWithEdt ? RplcWithEdt->GetTextW() : std::u16string();
    auto hint = [](TButton* button, const std::u16string& text) {
        if (button) button->Hint = WideToUtf8(text);
    };
    hint(ChangeBtn, Fill(u"Replace current document occurrence of \"%s\" with \"%s\"", {w, r}));
    hint(ChangeAllBtn, Fill(u"Replace all document occurrences of \"%s\" with \"%s\"", {w, r}));
    hint(IgnoreBtn, Fill(u"Ignore current document occurrence of \"%s\"", {w}));
    hint(IgnoreAllBtn, Fill(u"Ignore all document occurrences of \"%s\"", {w}));
    // A replacement that is exactly one of the suggestions, case included, can't be added to a
    // dictionary. An empty one leaves the button enabled, and ButtonClick then asks for a word.
    bool among = false;
    if (SuggestLstBx && hasSuggestions_)
        for (int i = 0; i < SuggestLstBx->Items.GetCount(); ++i)
            if (SuggestLstBx->Items.GetWide(i) == r) among = true;
    if (AddReplacementToLexBtn) AddReplacementToLexBtn->SetEnabled(!among);
    // Without a dictionary there is no target to describe, so the two hints are blank. AddToLexBtn
    // is not disabled for it, since a click there offers to create a dictionary.
    if (SelectedDictionary() < 0) {
        hint(AddToLexBtn, u"");
        hint(AddReplacementToLexBtn, u"");
        return;
    }
    hint(AddToLexBtn, Fill(u"Add document word \"%s\" to current user dictionary", {w}));
    hint(AddReplacementToLexBtn,
         !r.empty() && !among ? Fill(u"Suggested replacement \"%s\"\ris added to the current user dictionary\rand "
                                     u"substitutes for the document word",
                                     {r})
                              : u"");
}

// True means that Spellchecker is set and has at least one editable dictionary, which the callers
// rely on when they use it straight after. If there is none, the user is asked and a new one is
// created in the spellchecker's folder.
bool TSpellcheckForm::EnsureUserDictionary() {
    if (!Spellchecker) return false;
    if (!Spellchecker->EditableLexicons.empty()) return true;
    const std::u16string question =
        Fill(u"No custom dictionary is currently available for this language (%s). Would you like to create one?",
             {LanguageName});
    if (ShowMessageBox(WideToUtf8(question), 3, kYesNo) != kYes) return false;
    const std::u16string path = NewUserDictionaryName(Spellchecker->Folder());
    Spellchecker->AddLexicon(path, 2);
    Spellchecker->LastUserDictionary = 0;
    FillDictionaries();
    if (LexCmbBx) LexCmbBx->SetItemIndex(LexCmbBx->Items.GetCount() - 1);
    // The list is looked at again rather than taking the creation for granted, so a dictionary
    // that did not get into it counts as failure and the word is not added.
    return !Spellchecker->EditableLexicons.empty();
}

// Answers whether a change may go ahead. On false the matter is already settled: either the word
// was passed over as with Ignore, which closes the dialog, or the user declined the deletion and
// is back in the edit. The caller must then leave ModalResult and ReplaceWord alone.
bool TSpellcheckForm::ChangesToNothingAgreed() {
    if (!RplcWithEdt || !RplcWithEdt->GetTextW().empty())
        return true;
    // An edit left empty (a word without suggestions) changes nothing: the word is passed over.
    if (!replacementEmptied_) {
        ButtonClick(2);
        return false;
    }
    const std::u16string question =
        Fill(u"The replacement is empty: \"%s\" will be deleted from the document.\r\rDo you want to delete it?",
             {MisspeltWordEdt ? MisspeltWordEdt->GetTextW() : std::u16string()});
    if (ShowMessageBox(WideToUtf8(question), 3, kYesNo) == kYes)
        return true;
    SetActiveControl(RplcWithEdt);
    return false;
}

// Setting ModalResult is what ends the dialog; a branch that leaves it alone keeps the dialog
// open. mrOk goes together with ReplaceWord, true for a change and false for going on, while
// mrCancel ends the spellchecking. Both texts are read first, before a branch can alter the
// controls.
void TSpellcheckForm::ButtonClick(int tag) {
    const std::string word = DocumentWord();
    const std::string replacement = Replacement();
    switch (tag) {
    case 0:
        if (!ChangesToNothingAgreed())
            break;
        ReplaceWord = true;
        ModalResult = mrOk;
        break;
    case 1:
        // Changing all makes no sense while one word is checked. On Yes the manager gets a flag
        // asking for the command, and this dialog is cancelled so that the single-word check ends
        // first.
        if (SingleWord) {
            if (ShowMessageBox("This function requires spellchecking of the entire document.\r\rDo you want Quillora "
                               "to start spellchecking the whole document?",
                               3, kYesNo) == kYes) {
                WholeDocumentWanted = true;
                if (SpellcheckManagerExists()) SpellcheckManager().Flags |= kSpellManagerDialogCommand;
                ModalResult = mrCancel;
            }
            break;
        }
        if (!ChangesToNothingAgreed())
            break;
        if (Spellchecker) {
            std::string changed = word;
            const int language = static_cast<int>(Spellchecker->Language);
            // With this option the pair is also handed to autocorrect for the language, as Unicode
            // text rather than in the spellchecker's encoding.
            if (::Options().AutocorrectFlags & AutocorrectFlag::ChangeAllAdds)
                AutocorrectManager().GetLangOptions(language).SetReplacePair(Spellchecker->ToWide(word),
                                                                             Spellchecker->ToWide(replacement));
            // The ligatures of the word are spelt out for the change-all list.
            if ((language & 0x3FF) == 9 || (language & 0x3FF) == 12) {
                std::u16string wide = Spellchecker->ToWide(word);
                if (ExpandLigatures(AutocorrectManager().GetLangOptions(language), wide)) changed = Spellchecker->ToAnsi(wide);
            }
            // The list is made on the first "change all" for this spellchecker. It is
            // case-sensitive, so "polish" and "Polish" can have different replacements.
            if (!Spellchecker->ChangeAllList) {
                Spellchecker->ChangeAllList = NewListLexicon(Spellchecker->Language);
                Spellchecker->ChangeAllList->Words->CaseSensitive = true;
                Spellchecker->ChangeAllList->Replacements = std::make_unique<TStringList>();
            }
            TSpellcheckLexicon& list = *Spellchecker->ChangeAllList;
            const int at = list.Replacements->Add(replacement);
            const int index = list.Words->Add(changed);
            // The object slot holds a number, not an address: the position of the replacement in
            // Replacements. The first pair stores 0, the third 2. Replacements must therefore not
            // be sorted or have entries removed, and the slot must never be freed or dereferenced.
            list.Words->PutObject(index, reinterpret_cast<void*>(static_cast<std::intptr_t>(at)));
        }
        ReplaceWord = true;
        ModalResult = mrOk;
        break;
    case 2:
        ReplaceWord = false;
        ModalResult = mrOk;
        break;
    case 3:
        if (Spellchecker) Spellchecker->IgnoreAll(word);
        ReplaceWord = false;
        ModalResult = mrOk;
        break;
    case 4:
        // EnsureUserDictionary has to come first, as it may create the dictionary that the index
        // refers to. Index 0 stands in when nothing is selected. If the word is not added, the
        // dialog stays open on it.
        if (EnsureUserDictionary() && Spellchecker->AddToUserDictionary(word, std::max(0, SelectedDictionary()))) {
            ReplaceWord = false;
            ModalResult = mrOk;
        }
        break;
    case 5:
        if (replacement.empty()) {
            if (RplcWithEdt) SetActiveControl(RplcWithEdt);
            ShowInfoMessage("Please specify the word you want added to the dictionary.");
            break;
        }
        // Once the replacement is in the dictionary, the document word is changed to it just as
        // with the Change button. If adding fails, neither happens.
        if (EnsureUserDictionary() && Spellchecker->AddToUserDictionary(replacement, std::max(0, SelectedDictionary())))
            ButtonClick(0);
        break;
    case 6:
        // Editing the dictionary does not answer the question, so ModalResult is left alone and
        // the dialog stays on the same word.
        if (Spellchecker)
            Spellchecker->EditUserDictionary(SelectedDictionary(), MisspeltWordEdt ? MisspeltWordEdt->GetTextW() : u"");
        break;
    case 7:
        ModalResult = mrCancel;
        break;
    default:
        break;
    }
}

// Shows the question and translates the outcome into 0, 1 or 3 for the command. The form is
// created at the first question and kept, so it is placed at the bottom only once and later stays
// where the user moved it.
int AskSpellcheckDialog(TSpellcheckQuestion& question) {
    if (!dialog) {
        RegisterStdControls();
        dialog = CreateForm<TSpellcheckForm>(nullptr);
        // Low over the main window, away from the word it asks about; later where the user left it.
        PlaceAtMainWindowBottom(*dialog);
    }
    dialog->Prepare(question);
    // The word asked about stays in sight above the dialog.
    if (question.Document) KeepCaretClearOfForm(*question.Document, *dialog);
    // The buttons' hints explain a lot: they come later and stay longer while the dialog is up.
    int result = mrCancel;
    if (App) {
        // The delays belong to the whole application, so they are saved and put back on both ways
        // out, the exception included. Without that they would grow with each word: a delay of 500
        // would be 1500 for the first and 4500 for the second.
        const int first = App->FirstHintDelay, next = App->NextHintDelay, hide = App->HintHideDelay;
        const auto restore = [&] {
            App->FirstHintDelay = first;
            App->NextHintDelay = next;
            App->HintHideDelay = hide;
        };
        App->FirstHintDelay = first * 3;
        App->NextHintDelay = next * 3;
        App->HintHideDelay = hide * 4;
        try {
            result = dialog->RunModal();
        } catch (...) {
            restore();
            throw;
        }
        restore();
    } else {
        result = dialog->RunModal();
    }
    // The selected dictionary is remembered whatever the answer was, even after Close, and
    // FillDictionaries selects it again for the next word.
    if (dialog->Spellchecker && dialog->SelectedDictionary() >= 0)
        dialog->Spellchecker->LastUserDictionary = dialog->SelectedDictionary();
    // ReplaceWord counts only after mrOk, so the order of these tests matters. The question's
    // replacement is written back for answer 1 alone and otherwise keeps the proposal.
    if (result != mrOk) return 3;
    if (!dialog->ReplaceWord) return 0;
    question.Replacement = dialog->RplcWithEdt ? dialog->RplcWithEdt->GetTextW() : question.Replacement;
    return 1;
}

// Clearing the pointer makes a second call do nothing and lets a later question create a new form.
void FreeSpellcheckDialog() {
    delete dialog;
    dialog = nullptr;
}

// ---- The capitalisation of a word added to a dictionary ---------------------------------------

void TAdjustWordCaseFrm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty()) Caption = GetTextW();
    RadBtn1 = dynamic_cast<TRadioButton*>(FindComponent(this, "RadBtn1"));
    RadBtn2 = dynamic_cast<TRadioButton*>(FindComponent(this, "RadBtn2"));
    RadBtn3 = dynamic_cast<TRadioButton*>(FindComponent(this, "RadBtn3"));
    L1 = dynamic_cast<TLabel*>(FindComponent(this, "L1"));
    L2 = dynamic_cast<TLabel*>(FindComponent(this, "L2"));
    L3 = dynamic_cast<TLabel*>(FindComponent(this, "L3"));
    // Button and label of the same index belong together: the label shows the word forms of its
    // button's choice.
    TRadioButton* buttons[] = {RadBtn1, RadBtn2, RadBtn3};
    TLabel* labels[] = {L1, L2, L3};
    for (int i = 0; i < 3; ++i) {
        TRadioButton* button = buttons[i];
        if (!button) continue;
        button->OnDblClick = [this](TObject*) { ModalResult = mrOk; };
        if (labels[i]) {
            // The labels stand beside the buttons as separate controls, so a click on one has to
            // check its button and clear the other two by hand. A double click on a label or
            // button also accepts the choice.
            labels[i]->OnClick = [this, button](TObject*) {
                for (TRadioButton* other : {RadBtn1, RadBtn2, RadBtn3})
                    if (other) other->SetChecked(other == button);
                SetActiveControl(button);
            };
            labels[i]->OnDblClick = [this](TObject*) { ModalResult = mrOk; };
        }
    }
}

namespace {

bool IsSplitter(char16_t c) { return c == u' ' || c == u'\'' || c == u'-' || c == u'\u2019'; }

// A part holding capitals and small letters that starts small or has more than one capital.
bool IrregularCapitals(const std::u16string& word) {
    // Each part between splitters is judged alone: "Jean-Paul" and "NATO's" are regular,
    // "McDonald" has two capitals with small letters and "iPhone" starts small, so both are
    // irregular. The loop also runs with start at the end of the word, where the part is empty;
    // part[0] is then not read because the capitals test fails first.
    std::size_t start = 0;
    while (start <= word.size()) {
        std::size_t end = start;
        while (end < word.size() && !IsSplitter(word[end])) ++end;
        const std::u16string part = word.substr(start, end - start);
        int capitals = 0, small = 0;
        for (char16_t c : part) {
            if (IsUpperCharW(c)) ++capitals;
            else if (IsLowerCharW(c)) ++small;
        }
        if (capitals > 0 && small > 0 && (IsLowerCharW(part[0]) || capitals > 1)) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

// False means that the user cancelled, and word is then untouched. True means go on, with word
// either as it was or in the chosen capitalisation.
bool AskWordCase(std::string& word, DWORD language) {
    TSpellchecker* spellchecker = SpellcheckManagerExists() ? SpellcheckManager().GetSpellchecker(language, false) : nullptr;
    const std::u16string wide = spellchecker ? spellchecker->ToWide(word) : Utf8ToWide(word);
    // Nothing is asked where there is no real choice: a single character, a word all in small
    // letters, or one whose irregular capitals, as in "McDonald", are to be kept as typed.
    if (wide.size() <= 1 || LowerCaseW(wide) == wide || IrregularCapitals(wide)) return true;
    const std::u16string upper = UpperCaseW(wide);
    const std::u16string lower = LowerCaseW(wide);
    std::u16string title = lower;
    const bool apostrophes = (language & 0x3FF) == 9 || IsElisionLanguage(language);
    for (std::size_t i = 0; i < title.size(); ++i)
        if (i == 0 || title[i - 1] == u'-' || (apostrophes && (title[i - 1] == u'\'' || title[i - 1] == u'\u2019')))
            title[i] = UpperCaseCharW(title[i]);
    RegisterStdControls();
    std::unique_ptr<TAdjustWordCaseFrm> form(CreateForm<TAdjustWordCaseFrm>(nullptr));
    // Each label lists its own form and those with more capitals. For "Paris" the first shows
    // "paris", "Paris" and "PARIS", the second "Paris" and "PARIS", the third only "PARIS".
    if (form->L1) form->L1->SetTextW(lower + u"\r" + title + u"\r" + upper);
    if (form->L2) form->L2->SetTextW(title + u"\r" + upper);
    if (form->L3) form->L3->SetTextW(upper);
    // The choice nearest to the typed word is preset: "PARIS" selects the third button, "Paris"
    // the second.
    const bool allUpper = upper == wide;
    if (form->RadBtn3) form->RadBtn3->SetChecked(allUpper);
    if (form->RadBtn2) form->RadBtn2->SetChecked(!allUpper);
    if (form->RunModal() != mrOk) return false;
    // The title form is also the fallback if neither the first nor the third button is checked, so
    // the result is never empty.
    const std::u16string chosen = form->RadBtn1 && form->RadBtn1->Checked()   ? lower
                                  : form->RadBtn3 && form->RadBtn3->Checked() ? upper
                                                                              : title;
    word = spellchecker ? spellchecker->ToAnsi(chosen) : WideToUtf8(chosen);
    return true;
}

}  // namespace proofing
