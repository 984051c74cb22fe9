/*
 * Edits a list of strings in a modal dialog, working on a copy: EditStringList has Start load the
 * caller's entries into Working, runs the form, and writes Working back only after OK. Row i of
 * the list box shows entry i of Working, so the button handlers change both at the same index. The
 * entry to add comes from the edit, or from the combo box when predefined values are given.
 * EventsOn is off while code fills the controls, which keeps the change handlers from answering
 * the dialog's own updates.
 */
#include "dialogs/StrListEdit.h"

#include "framework/controls/AdvComboBox.h"

#include <algorithm>
#include <memory>

#include "framework/forms/CommonDialogs.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "shell/MessageBoxes.h"

namespace dialogs {

const TClass TStrLstEditFormClass{"TStrLstEditForm", &TStdDlgFormClass, &CreateComponent<TStrLstEditForm>, {}, {}, {}};

std::u16string StrListEditInitialText;

namespace {

constexpr int kUnaddedEntryMessage = 42;

// The caption as a file name: without the characters file names cannot hold.
std::u16string StripFileNameChars(const std::u16string& text) {
    // "Words: A/B" becomes "Words AB"; the characters are dropped, not replaced.
    std::u16string result;
    for (char16_t c : text)
        if (std::u16string_view(u"\"*/:<>?\\|").find(c) == std::u16string_view::npos)
            result.push_back(c);
    return result;
}

}  // namespace

TStrLstEditForm::TStrLstEditForm(TComponent* owner) : TStdDlgForm(owner) {
    Working.WideItems = true;
    Working.SetSorted(true);
    Predefined.WideItems = true;
}

void TStrLstEditForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    if (Caption.empty())
        Caption = GetTextW();
    MainLbl = FindComponentAs<TLabel>(this, "MainLbl");
    StrEdt = FindComponentAs<TEdit>(this, "StrEdt");
    PredefCmbBx = FindComponentAs<TComboBox>(this, "PredefCmbBx");
    StrLstBx = FindComponentAs<TListBox>(this, "StrLstBx");
    AddBtn = FindComponentAs<TButton>(this, "AddBtn");
    DelBtn = FindComponentAs<TButton>(this, "DelBtn");
    DelAllBtn = FindComponentAs<TButton>(this, "DelAllBtn");
    LoadBtn = FindComponentAs<TButton>(this, "LoadBtn");
    SaveBtn = FindComponentAs<TButton>(this, "SaveBtn");
    if (!MainLbl || !StrEdt || !PredefCmbBx || !StrLstBx || !AddBtn || !DelBtn || !DelAllBtn || !LoadBtn || !SaveBtn)
        return;
    // The combo box shares this handler, so both ways of entering text refresh the buttons alike.
    StrEdt->OnChange = [this](TObject*) {
        if (EventsOn)
            UpdateButtons();
    };
    PredefCmbBx->OnChange = StrEdt->OnChange;
    StrLstBx->OnClick = [this](TObject*) {
        if (EventsOn)
            StrLstBxClick();
    };
    StrLstBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) {
        TCanvas& canvas = StrLstBx->Canvas;
        canvas.FillRect(rect);
        // Windows can ask an empty owner-drawn list to paint item -1; then only the background is
        // filled.
        if (index >= 0 && index < StrLstBx->Items.Count())
            canvas.TextOutW(rect.left + 2, rect.top + 1, StrLstBx->Items.GetWide(index));
    };
    AddBtn->OnClick = [this](TObject*) { AddBtnClick(); };
    DelBtn->OnClick = [this](TObject*) { DelBtnClick(); };
    DelAllBtn->OnClick = [this](TObject*) { DelAllBtnClick(); };
    LoadBtn->OnClick = [this](TObject*) { LoadBtnClick(); };
    SaveBtn->OnClick = [this](TObject*) { SaveBtnClick(); };
}

// Rebuilds the whole box from Working, which puts the rows back in step after a bulk change.
void TStrLstEditForm::ShowList() {
    StrLstBx->Items.BeginUpdate();
    StrLstBx->Items.Clear();
    for (int i = 0; i < Working.Count(); ++i)
        StrLstBx->Items.AddWide(Working.GetWide(i));
    StrLstBx->Items.EndUpdate();
}

void TStrLstEditForm::Start(const TStrings& list, const TStrings* predefined) {
    EventsOn = false;
    // Sorting is off while the entries are appended and comes back on once, after the last one.
    Working.SetSorted(false);
    Working.Clear();
    for (int i = 0; i < list.Count(); ++i)
        Working.AddWide(list.GetWide(i));
    Working.SetSorted(true);
    HasPredefined = predefined != nullptr;
    if (predefined) {
        for (int i = 0; i < predefined->Count(); ++i) {
            Predefined.AddWide(predefined->GetWide(i));
            PredefCmbBx->Items.AddWide(predefined->GetWide(i));
        }
        PredefCmbBx->SetVisible(true);
        StrEdt->SetVisible(false);
        MainLbl->SetFocusControl(PredefCmbBx);
        LoadBtn->SetVisible(false);
        SaveBtn->SetVisible(false);
    } else {
        PredefCmbBx->SetVisible(false);
        StrEdt->SetVisible(true);
        StrEdt->LinkedListBox = StrLstBx;
    }
    ShowList();
    UpdateButtons();
    EventsOn = true;
    if (Working.Count() > 0) {
        // With no row selected, the click handler empties the edit and sets the buttons to match.
        StrLstBx->SetItemIndex(-1);
        StrLstBxClick();
    }
    // Has to follow the simulated click above, which would otherwise wipe this text from the edit.
    if (!StrListEditInitialText.empty() && !predefined) {
        EventsOn = false;
        StrEdt->SetTextW(StrListEditInitialText);
        EventsOn = true;
        UpdateButtons();
    }
    // Cleared even when predefined values kept it from being used, so it cannot turn up in a later
    // editor.
    StrListEditInitialText.clear();
}

// With predefined values only a selected combo box item counts; no selection gives an empty entry,
// which the callers treat as nothing to add.
std::u16string TStrLstEditForm::EntryText() const {
    if (HasPredefined) {
        const int index = PredefCmbBx->GetItemIndex();
        return index >= 0 ? PredefCmbBx->Items.GetWide(index) : u"";
    }
    return StrEdt->GetTextW();
}

// Decides the buttons from the current entry. With "apple" and "pear" listed, typing "pe" scrolls
// to "pear" and allows Add if the validator agrees; typing "pear" turns Add off and Delete on. The
// old EventsOn is restored because callers may already have it off.
void TStrLstEditForm::UpdateButtons() {
    const bool old = EventsOn;
    EventsOn = false;
    const std::u16string text = EntryText();
    int at = -1;
    const bool listed = !text.empty() && Working.FindWide(text, at);
    // NoListScroll is set during a click on a row, so the list does not jump under the mouse.
    if (!NoListScroll && !text.empty()) {
        const int first = Working.IndexOfPrefix(text);
        if (first >= 0)
            StrLstBx->SetTopIndex(first);
    }
    // Delete follows the selected row here but the typed text in the other mode; DelBtnClick picks
    // its index by the same rule.
    if (HasPredefined) {
        AddBtn->SetEnabled(PredefCmbBx->GetItemIndex() >= 0 && !listed);
        DelBtn->SetEnabled(StrLstBx->GetItemIndex() >= 0);
    } else {
        AddBtn->SetEnabled(!text.empty() && !listed && (!ItemValidator || ItemValidator(text)));
        DelBtn->SetEnabled(listed);
    }
    DelAllBtn->SetEnabled(Working.Count() > 0);
    EventsOn = old;
}

void TStrLstEditForm::StrLstBxClick() {
    if (HasPredefined) {
        UpdateButtons();
        return;
    }
    NoListScroll = true;
    const int index = StrLstBx->GetItemIndex();
    const bool old = EventsOn;
    // Setting the text would otherwise run UpdateButtons through OnChange, just before the call
    // below.
    EventsOn = false;
    StrEdt->SetTextW(index >= 0 && index < Working.Count() ? Working.GetWide(index) : u"");
    EventsOn = old;
    UpdateButtons();
    NoListScroll = false;
    // Start also comes through here before the dialog is run, when the edit need not be on screen
    // to take the focus.
    if (StrEdt->Shown()) {
        StrEdt->TakeFocus();
        StrEdt->SelectAll();
    }
}

void TStrLstEditForm::AddBtnClick() {
    const std::u16string text = EntryText();
    int at = -1;
    if (text.empty() || Working.FindWide(text, at))
        return;
    // The sorted list returns the position it chose: "fig" between "apple" and "pear" gives 1, and
    // the box gets its row there too.
    at = Working.AddWide(text);
    StrLstBx->Items.InsertWide(at, text);
    StrLstBx->SetItemIndex(at);
    StrLstBx->SetTopIndex(at);
    StrLstBxClick();
}

void TStrLstEditForm::DelBtnClick() {
    int index = -1;
    if (HasPredefined) {
        index = StrLstBx->GetItemIndex();
    } else if (!Working.FindWide(EntryText(), index)) {
        index = -1;
    }
    if (index < 0 || index >= Working.Count())
        return;
    const int top = StrLstBx->GetTopIndex();
    Working.Delete(index);
    StrLstBx->Items.Delete(index);
    // Selects the entry that moved up into the gap, or the new last one: deleting index 2 of three
    // entries selects min(2, 1) = 1.
    if (Working.Count() > 0)
        StrLstBx->SetItemIndex(std::min(index, Working.Count() - 1));
    StrLstBx->SetTopIndex(std::min(top, std::max(0, Working.Count() - 1)));
    StrLstBxClick();
}

void TStrLstEditForm::DelAllBtnClick() {
    // Any answer but 6 leaves the list alone. Even after a 6, the caller's list is untouched until
    // OK.
    if (ShowMessageBox("Are you sure that you want to delete all items in this list?", 3, 1 | 2) != 6)
        return;
    Working.Clear();
    StrLstBx->Items.Clear();
    StrLstBxClick();
}

void TStrLstEditForm::LoadBtnClick() {
    RegisterCommonDialogs();
    std::unique_ptr<TOpenDialog> dialog(new TOpenDialog(nullptr));
    dialog->Title = "Load From File";
    dialog->DefaultExt = "txt";
    dialog->Filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*";
    dialog->Options |= OpenOptionBit(ofPathMustExist) | OpenOptionBit(ofFileMustExist);
    dialog->FolderKind = -1;
    if (!dialog->Execute())
        return;
    TStringList loaded;
    loaded.WideItems = true;
    loaded.LoadFromFile(dialog->FileName);
    Working.SetSorted(false);
    Working.Clear();
    for (int i = 0; i < loaded.Count(); ++i)
        Working.AddWide(loaded.GetWide(i));
    Working.SetSorted(true);
    // Goes backwards so that a deletion does not shift entries still to be checked. Sorting has
    // put equal entries side by side: from "", "a", "a", "b" the second "a" goes at i = 2 and the
    // empty entry at i = 0.
    for (int i = Working.Count() - 1; i >= 0; --i) {
        const std::u16string entry = Working.GetWide(i);
        if (entry.empty() || (ItemValidator && !ItemValidator(entry)) || (i > 0 && Working.GetWide(i - 1) == entry))
            Working.Delete(i);
    }
    // The edit keeps its text, so the buttons are judged again against the loaded list.
    ShowList();
    UpdateButtons();
}

void TStrLstEditForm::SaveBtnClick() {
    RegisterCommonDialogs();
    std::unique_ptr<TSaveDialog> dialog(new TSaveDialog(nullptr));
    dialog->Title = "Save To File";
    dialog->DefaultExt = "txt";
    dialog->Filter = "Text files (*.txt)|*.txt";
    dialog->Options |= kSaveFileOptions;
    dialog->FolderKind = -1;
    dialog->FileName = StripFileNameChars(Caption) + u".txt";
    if (!dialog->Execute())
        return;
    // Writes the list as edited so far, whether or not OK follows.
    Working.SaveToFile(dialog->FileName);
}

bool TStrLstEditForm::OkAccepted() {
    // An enabled Add button means that a valid, unlisted entry is still waiting in the field.
    if (AddBtn->Enabled) {
        const std::u16string text = EntryText();
        std::string message = "Are you sure that you want close this dialog without adding \"" + WideToUtf8(text) +
                              "\" to the list?";
        // Answer 7 keeps the dialog open so that the entry can still be added.
        if (ShowOptionalMessage(message, 3, kUnaddedEntryMessage) == 7)
            return false;
    } else if (CloseValidator && !CloseValidator(Working)) {
        return false;
    }
    return true;
}

namespace {

// The explanation stands under the list; the dialog grows by its height and a little more, and
// what stood under the list moves down with it.
void AddExplanation(TStrLstEditForm& form, const std::u16string& text) {
    // Taken before the label exists, so the loop below does not move the label itself.
    const std::vector<TControl*> originals = form.Children();
    TListBox& list = *form.StrLstBx;
    const int top = list.Top() + list.Height() + ScaleForUi(5);
    int lines = 1, width = 0;
    std::size_t from = 0;
    // Runs one step past the last character so that the last line is measured too: "ab\rcd"
    // measures "ab" at 2 and "cd" at 5, and counts two lines.
    for (std::size_t at = 0; at <= text.size(); ++at)
        if (at == text.size() || text[at] == u'\r') {
            width = std::max(width, MeasureTextWidth(&form, text.substr(from, at - from)));
            from = at + 1;
            lines += at < text.size() ? 1 : 0;
        }
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetTextW(text);
    const int height = lines * ScaleForUi(15);
    label->SetBounds(list.Left(), top, std::max(list.Width(), width + ScaleForUi(4)), height);
    const int grow = height + ScaleForUi(5);
    for (TControl* control : originals)
        if (control->Top() >= list.Top() + list.Height())
            control->SetTop(control->Top() + grow);
    form.SetClientHeight(form.ClientHeight() + grow);
    form.SetClientWidth(std::max(form.ClientWidth(), label->Left() + label->Width() + list.Left()));
    if (form.ButtonRow)
        form.ButtonRow->CreateButtons();
}

}  // namespace

bool EditStringList(TStrings& list, const StringListEdit& edit) {
    RegisterStdControls();
    RegisterAdvComboBox();
    RegisterClass(TStrLstEditFormClass);
    std::unique_ptr<TStrLstEditForm> form(CreateForm<TStrLstEditForm>(nullptr));
    if (!form->StrLstBx)
        return false;
    form->SetHelpTopic(edit.helpTopic);
    // Needed before Start, whose UpdateButtons call already consults it.
    form->ItemValidator = edit.itemValidator;
    form->Start(list, edit.predefined);
    // Runs on a filled form, but the caption and label set below replace any it sets.
    if (edit.initialiser)
        edit.initialiser(*form);
    form->Caption = edit.caption;
    if (form->HasWindow())
        form->SetTextW(edit.caption);
    form->MainLbl->SetTextW(edit.label);
    if (!edit.loadAndSave || edit.predefined) {
        form->LoadBtn->SetVisible(false);
        form->SaveBtn->SetVisible(false);
    }
    if (!edit.explanation.empty())
        AddExplanation(*form, edit.explanation);
    form->CloseValidator = edit.closeValidator;
    if (form->RunModal() != mrOk)
        return false;
    // Reached only after OK; an empty Working leaves the caller with an empty list.
    list.BeginUpdate();
    list.Clear();
    for (int i = 0; i < form->Working.Count(); ++i)
        list.AddWide(form->Working.GetWide(i));
    list.EndUpdate();
    return true;
}

}  // namespace dialogs
