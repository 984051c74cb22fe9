// The name checks of the in-place name editors (new bookmarks, renamed clips) and going to a
// bookmark by its place in the list.
#include <filesystem>
#include <string>

#include "commands/ClipCommands.h"
#include "commands/Command.h"
#include "commands/CommandMenus.h"
#include "commands/CommandPorts.h"
#include "docwindow/ActiveDocument.h"
#include "editing/Bookmarks.h"
#include "editing/EditingEntry.h"
#include "editing/fields/FieldIndex.h"
#include "framework/controls/StdCtrls.h"
#include "framework/forms/BaseForms.h"
#include "framework/forms/DlgButtons.h"
#include "framework/Menus.h"
#include "framework/controls/NumEdits.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "framework/base/Consts.h"
#include "framework/base/Utils.h"

namespace commands {

namespace {

constexpr const char* kBlank = "This value cannot be blank.";

std::string Quoted(const char* format, const std::string& value) {
    std::string out = format;
    const std::size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

std::u16string CommandHandlersFileNameOf(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The extension includes its dot and is cut from the file name, not from the path, so a dot in a
// folder name does not count: "my.clips/note" gives an empty string, "clips/a.b.rtf" gives ".rtf".
std::u16string ExtensionOf(const std::u16string& path) {
    const std::u16string name = CommandHandlersFileNameOf(path);
    const std::size_t dot = name.find_last_of(u'.');
    return dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

std::int32_t TagOf(TComponent* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    return item ? item->Tag : 0;
}

constexpr std::uint8_t kCommandHandlersLanguageOperation = 39;  // "change language"

}  // namespace

void TCommandManager::AddToDictionaryItemClick(TComponent* item) {
    const std::u16string word = Proofing().ProblemWord();
    if (!word.empty())
        MenuServices().AddToCustomDictionary(TagOf(item), word);
}

void TCommandManager::EditDictionaryItemClick(TComponent* item) {
    MenuServices().EditCustomDictionary(TagOf(item), MenuServices().MisspeltWord());
}

// Puts the cursor at the end of the misspelt word, selects the word and lets the host replace the
// selection. The host's range is first checked against the document as it is now, paragraph before
// length, because ParLength needs a valid paragraph.
void TCommandManager::ReplaceWithSuggestionItemClick(TComponent* item) {
    model::TDoc* document = docwindow::ActiveDocument();
    int paragraph = 0, start = 0, length = 0;
    MenuHost& host = MenuServices();
    if (!document || !host.MisspellingRange(paragraph, start, length) || paragraph < 0 ||
        paragraph >= document->ParagraphCount() || start < 0 || start + length > document->ParLength(paragraph))
        return;
    {
        // The selection and the replacement show once, when both are done.
        model::FlagPush held(*document, model::DocSwitch::NoRepaint);
        document->cursor.paragraph = paragraph;
        document->cursor.offset = start + length;
        document->SetSelection(paragraph, start, 0, start + length, paragraph);
        // Menu items carry suggestions as negative tags: -1 is suggestion 0, -2 suggestion 1, -3
        // suggestion 2.
        host.ReplaceWithSuggestion(*document, -1 - TagOf(item));
    }
    // Stands outside the block, so that the NoRepaint flag is released before the document is
    // asked to draw.
    document->Repaint();
}

// The entry is stored before the replacement, so the misspelt word is read while it still stands
// in the text. Passing the same item on makes its tag pick the same suggestion in both steps.
void TCommandManager::AddAutoCorrectItemClick(TComponent* item) {
    MenuHost& host = MenuServices();
    const std::u16string suggestion = host.Suggestion(-1 - TagOf(item));
    if (suggestion.empty())
        return;
    host.AddAutoCorrectEntry(host.MisspeltWord(), suggestion);
    ReplaceWithSuggestionItemClick(item);
}

// The item's tag is the language id with a minus sign, so -1033 sets language 1033; zero and
// positive tags do nothing.
void TCommandManager::SetLanguageItemClick(TComponent* item) {
    auto* menuItem = dynamic_cast<TMenuItem*>(item);
    model::TDoc* document = docwindow::ActiveDocument();
    if (!menuItem || !document || menuItem->Tag >= 0)
        return;
    const auto language = static_cast<std::uint16_t>(-menuItem->Tag);
    editing::FormatCharactersArguments arguments;
    // All attributes start as mixed and the language slot alone gets a value, which limits the
    // change to the language and leaves the other character formatting as it is.
    arguments.attributes = model::AllMixedCharFormat();
    arguments.attributes[model::CharSlot::Language] = language;
    if (!dynamic_cast<TMainMenu*>(menuItem->ParentMenu()))
        MenuServices().MarkChangeFromContextMenu(*document);
    document->operationKindOverride = kCommandHandlersLanguageOperation;
    document->PerformOperation(editing::EditAction::FormatCharacters, &arguments);
    MenuServices().AddLanguageToHistory(language);
}

void TCommandManager::RefreshToolbarsAndPalette() {
    MenuServices().UpdateToolbars();
    MenuServices().RepaintFormatPalette();
}

// Clears the brush's palette item only when the shell reports formats and at least one of the two,
// paragraph or character, is not empty; otherwise the item stays and nothing is redrawn. Clearing
// comes before the refresh, so that the toolbars and the palette are drawn without it.
void TCommandManager::DropBrushPaletteItem() {
    MenuHost& host = MenuServices();
    if (host.FormatBrushPaletteItem().empty())
        return;
    model::CharFormat chars = model::AllMixedCharFormat();
    model::ParFormat paragraph = model::AllMixedParFormat();
    if (!Shell().FormatBrushFormats(chars, paragraph))
        return;
    if (model::IsParFormatEmpty(paragraph) && model::IsCharAttrsEmpty(chars))
        return;
    host.ClearFormatBrushPaletteItem();
    RefreshToolbarsAndPalette();
}

// The index counts in the order of bookmarkNames, so a list that passes it must show that order.
// With three bookmarks 0 to 2 are valid; -1 or 3 does nothing.
void TCommandManager::GoToBookmarkByIndex(int index) {
    model::TDoc* document = docwindow::ActiveDocument();
    if (!document || index < 0)
        return;
    const auto& names = editing::FieldIndexOf(*document).bookmarkNames;
    if (static_cast<std::size_t>(index) < names.size())
        editing::GoToBookmark(*document, names[static_cast<std::size_t>(index)].first, false, nullptr);
}

// Works on a copy and writes the name back only when the checks have passed: "my mark" comes back
// as "my_mark", while a refused name stays as typed. The blank check has to come first, so that
// text[0] exists at the digit check, and the search for a taken name uses the underscored form,
// the one that is stored.
bool TCommandManager::ValidateBookmarkName(std::u16string& name) {
    MenuHost& host = MenuServices();
    // A name of spaces alone would be stored as underscores only: it counts as blank.
    if (name.find_first_not_of(u' ') == std::u16string::npos) {
        host.ShowMessage(kBlank);
        return false;
    }
    if (host.BookmarkNameReserved(name))
        return false;
    std::u16string text = name;
    for (char16_t& c : text)
        if (c == u' ')
            c = u'_';
    // The underscore is let through before the separator test, since it stands for the spaces
    // replaced above. The first offending character ends the check and is the one shown.
    for (char16_t c : text)
        if (c != u'_' && (IsWideWordSeparator(c) || IsQuotationChar(c))) {
            host.ShowMessage(Quoted("Bookmark names cannot contain the following character:\r\r%s",
                                    WideToUtf8(std::u16string(1, c))));
            return false;
        }
    if (text[0] >= u'0' && text[0] <= u'9') {
        host.ShowMessage("Bookmark names must begin with a letter.");
        return false;
    }
    // A taken name takes the document to the bookmark that has it, so that the user sees which.
    if (model::TDoc* document = GetCommandTargetDoc()) {
        // Rebuilt before the search, so that bookmarks added or removed since the last build
        // count. Without a target document the block is skipped and the name is accepted.
        editing::RebuildFieldIndex(*document);
        if (editing::BookmarkExists(*document, text)) {
            editing::GoToBookmark(*document, text, false, nullptr);
            Panels().HighlightBookmark(*document, editing::FindBookmark(*document, text));
            host.RefreshInterface();
            host.ShowMessage(Quoted("Bookmark \"%s\" already exists. Please choose another name.", WideToUtf8(text)));
            return false;
        }
    }
    name = text;
    return true;
}

// Checks a new name, given without extension, for the panel's current clip. The length limit
// counts UTF-16 units, and a name of exactly kMaxClipName passes. Characters are looked up in the
// table only below 128, so accented and non-Latin letters are accepted.
bool TCommandManager::ValidateClipName(const std::u16string& name) {
    MenuHost& host = MenuServices();
    if (name.empty()) {
        host.ShowMessage(kBlank);
        return false;
    }
    if (name.size() > static_cast<std::size_t>(kMaxClipName)) {
        host.ShowMessage("The clip name is too long.");
        return false;
    }
    // The characters file names forbid elsewhere too, so that the library travels; control
    // characters would make a name no list shows.
    for (char16_t c : name)
        if (c < 32 || (c < 128 && InvalidFileNameChars[c])) {
            host.ShowMessage(Quoted("The clip name contains invalid character: \"%s\"", WideToUtf8(std::u16string(1, c))));
            return false;
        }
    const std::u16string current = Panels().CurrentClip();
    // The clip keeps its extension: with the current clip "old.rtf" and the name "New" the folder
    // is searched for "New.rtf". For "Old" the listed file "old.rtf" matches without regard to
    // case but equals own, so changing just the case is allowed.
    const std::u16string wanted = name + ExtensionOf(current);
    const std::u16string own = CommandHandlersFileNameOf(current);
    // Any file of the folder by that name, in any case, refuses it: renaming never replaces a
    // file, and a clip's own name in other case is its own.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(WideToUtf8(current)).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::u16string listed = Utf8ToWide(entry.path().filename().string());
        if (SameTextW(listed, wanted) && listed != own) {
            host.ShowMessage(Quoted("A clip with same name (\"%s\") is already present in the current clip folder. "
                                    "Please choose a different name.",
                                    WideToUtf8(name)));
            return false;
        }
    }
    return true;
}

// Turning the feature on needs Spellcheck-As-You-Type. If that is off the user is asked: yes
// stores the option first and then starts the background check and rechecks the documents; no
// clears the box again.
void TCommandManager::PowerTypeCheckClick() {
    TCheckBox* box = powerType.enable;
    if (!box)
        return;
    if (box->Checked() && !Shell().Option(CommandOption::SpellcheckAsYouType)) {
        MenuHost& host = MenuServices();
        if (host.AskOptionalQuestion(39, "The Quillora Vivir Uded feature needs Spellcheck-As-You-Type (Tools | Options > "
                                         "Spellcheck) to be active.\r\rDo you want to enable Spellcheck-As-You-Type?")) {
            Shell().SetOption(CommandOption::SpellcheckAsYouType, 1);
            host.StartBackgroundSpellcheck();
            Proofing().RecheckDocuments();
            Shell().RequestRefresh();
        } else {
            box->SetChecked(false);
        }
    }
    // Reads the box once more, because a refusal above has cleared it: the option is then stored
    // as 0 and the dependent controls are disabled.
    Shell().SetOption(CommandOption::VivirUded, box->Checked() ? 1 : 0);
    UpdatePowerTypeControls();
}

void TCommandManager::PowerTypeOptionClick(TComponent* sender) {
    // A null sender is ruled out first, since it would equal a control pointer that is not set,
    // and Checked would then be called on null.
    if (sender && sender == powerType.collect)
        MenuServices().SetCollectWords(powerType.collect->Checked());
    else if (sender && sender == powerType.exclude)
        MenuServices().SetExcludeProtectedDocuments(powerType.exclude->Checked());
    UpdatePowerTypeControls();
}

// Works in two stages: the new controls are laid out against the dialog's old positions, then old
// and new ones are moved to make room. The originals are copied before the first control is added,
// so the later loops over them move just what the dialog already had.
void TCommandManager::ExtendPowerTypeDialog(TStdDlgForm* dialog, TWinControl* mainControl, TEdit* textBox) {
    if (!dialog || !mainControl)
        return;
    if (textBox)
        textBox->SetMaxLength(63);
    MenuHost& host = MenuServices();
    const std::vector<TControl*> originals = dialog->Children();
    const int left = mainControl->Left();
    const int boxHeight = ScaleForUi(17);
    const int width = std::max(mainControl->Width(), ScaleForUi(300));
    auto checkBox = [&](const char* caption, bool bold, bool checked, int x, int y) {
        auto* box = new TCheckBox(dialog);
        box->SetParent(dialog);
        box->SetText(caption);
        if (bold)
            box->Font.SetStyle(fsBold);
        box->SetBounds(x, y, width - (x - left), boxHeight);
        box->SetChecked(checked);
        return box;
    };
    // The switch stands above the main control and whatever caption or text box stands over it.
    int top = mainControl->Top();
    // With the main control at 40 and its caption at 24 the switch goes to 24; a control wholly to
    // the left or right of the switch's width has no influence.
    for (TControl* control : originals)
        if (control != mainControl && control->Top() < top && control->Left() < left + width &&
            control->Left() + control->Width() > left)
            top = control->Top();
    powerType = {};
    powerType.enable = checkBox("E&nable Vivir Uded", true, Shell().Option(CommandOption::VivirUded) != 0, left, top);
    powerType.enable->SetTabOrder(0);
    powerType.enable->OnClick = [this](TObject*) { PowerTypeCheckClick(); };
    int y = mainControl->Top() + mainControl->Height() + ScaleForUi(7);
    powerType.collect = checkBox("&Collect words for Vivir Uded", true, host.CollectWords(), left, y);
    powerType.collect->OnClick = [this](TObject* sender) { PowerTypeOptionClick(dynamic_cast<TComponent*>(sender)); };
    y += boxHeight;
    powerType.exclude = checkBox("Exclude &password-protected documents", false, host.ExcludeProtectedDocuments(),
                                 left + ScaleForUi(20), y);
    powerType.exclude->OnClick = [this](TObject* sender) { PowerTypeOptionClick(dynamic_cast<TComponent*>(sender)); };
    y += boxHeight + ScaleForUi(9);
    auto* label = new TLabel(dialog);
    label->SetParent(dialog);
    label->SetText("Suggestions must be &longer\rthan the typed word by at least");
    // Two lines as wide as the interface font needs (never narrower than 160).
    const std::u16string longer = u"Suggestions must be longer", than = u"than the typed word by at least";
    const int labelWidth =
        std::max(ScaleForUi(160), std::max(MeasureTextWidth(dialog, longer), MeasureTextWidth(dialog, than)) + ScaleForUi(4));
    label->SetBounds(left, y, labelWidth, ScaleForUi(28));
    auto* number = new TUpDownEdit(dialog);
    number->SetParent(dialog);
    number->SetMin(1);
    number->SetMax(20);
    number->SetSepDigits(0);
    number->Increment = 1;  // the spin buttons count characters one by one
    number->SetBounds(left + labelWidth + ScaleForUi(4), y + ScaleForUi(3), ScaleForUi(60), ScaleForUi(23));
    // A stored length outside the limits is shown at the nearest one, 0 as 1 and 35 as 20.
    // OnValChange is attached later, so the correction is not written back from here.
    number->SetValue(std::clamp(host.SuggestionAddedLength(), 1, 20));
    // Made here rather than read from a form: typing reports the value and the spin buttons
    // stand beside the edit only once asked to.
    number->NotifyChange = 1;
    number->PlaceUpDown();
    number->OnValChange = [number](TObject*) {
        if (number->IsValid())
            MenuServices().SetSuggestionAddedLength(number->Value());
    };
    label->SetFocusControl(number);
    auto* unit = new TLabel(dialog);
    unit->SetParent(dialog);
    unit->SetText("character(s)");
    const TControl* spin = number->UpDown() ? static_cast<TControl*>(number->UpDown()) : number;
    const int unitLeft = spin->Left() + spin->Width() + ScaleForUi(6);
    const int unitWidth = MeasureTextWidth(dialog, u"character(s)") + ScaleForUi(4);
    unit->SetBounds(unitLeft, y + ScaleForUi(7), unitWidth, ScaleForUi(14));
    powerType.length = number;
    UpdatePowerTypeControls();

    // The dialog grows below the main control by the new block, then everything it had moves
    // down by the height of the check box that now stands on top.
    const int block = y + ScaleForUi(28) - (mainControl->Top() + mainControl->Height());
    // Unscaled example: a main control from 40 to 140 puts collect at 147, exclude at 164 and the
    // length row at 190, so block is 190 + 28 - 140 = 78 and shift is 17 + 4 = 21. A button at 150
    // moves to 228 and then to 249, and the dialog grows by 99.
    const int shift = boxHeight + ScaleForUi(4);
    for (TControl* control : originals)
        if (control->Top() > mainControl->Top() + mainControl->Height())
            control->SetTop(control->Top() + block);
    // The enable box is left out: it keeps the place at the top that the shift of the others frees
    // for it.
    for (TControl* control : {static_cast<TControl*>(powerType.collect), static_cast<TControl*>(powerType.exclude),
                              static_cast<TControl*>(label), static_cast<TControl*>(number), static_cast<TControl*>(unit)})
        control->SetTop(control->Top() + shift);
    // The spin buttons are a control of their own, so they are placed again after the edit has
    // moved.
    number->PlaceUpDown();
    for (TControl* control : originals)
        control->SetTop(control->Top() + shift);
    dialog->SetClientHeight(dialog->ClientHeight() + block + shift);
    // Wide enough for the length row, with the dialog's own margin on the right.
    dialog->SetClientWidth(std::max(dialog->ClientWidth(), unitLeft + unitWidth + left));
    if (dialog->ButtonRow)
        dialog->ButtonRow->CreateButtons();
}

// Without a length control, as in a dialog that was not extended, there is nothing to check and
// the answer is true.
bool TCommandManager::PowerTypeValuesValid() const {
    auto* number = dynamic_cast<TValEdit*>(powerType.length);
    return !number || number->IsValid();
}

// Derives the enabled states from the stored options and not from the boxes, so a handler must
// store its change before it calls here. The exclusion box also needs word collection to be on.
// The enable box is left alone, since it is the way to switch the feature back on.
void TCommandManager::UpdatePowerTypeControls() {
    const bool on = Shell().Option(CommandOption::VivirUded) != 0;
    if (powerType.collect)
        powerType.collect->SetEnabled(on);
    if (powerType.length)
        powerType.length->SetEnabled(on);
    if (powerType.exclude)
        powerType.exclude->SetEnabled(on && MenuServices().CollectWords());
}

}  // namespace commands
