/*
 * Runs the find and replace window: it keeps the two text boxes, option byte, format conditions
 * and histories in step with the settings, and hands searches to FindOperations(). User clicks go
 * through ControlChange, which edits the shared option byte and stores it; RunAction then copies
 * the box texts into the operations and starts one. UpdateLayout redraws the controls from More,
 * ActivePage and the find state, with LayoutReady cleared so that its own changes don't count as
 * user input. The window is created on first use by FindReplaceForm(). The free functions at the
 * end choose format conditions, fill the saved search menu and take up changed settings.
 */
#include "proofing/find/FindReplaceForm.h"

#include <algorithm>
#include <functional>

#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "docwindow/ActiveDocument.h"
#include "framework/App.h"
#include "framework/forms/BaseForms.h"
#include "framework/graphics/Canvas.h"
#include "framework/controls/ComCtrls.h"
#include "framework/Menus.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/controls/StrEdit.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "framework/base/Utils.h"
#include "model/Document.h"
#include "model/FormatDescription.h"
#include "proofing/DialogPlacement.h"
#include "platform/Controls.h"
#include "platform/SysColors.h"
#include "proofing/find/FindMatcher.h"
#include "proofing/find/FindPanel.h"
#include "proofing/find/FindPattern.h"
#include "proofing/find/SavedSearches.h"
#include "shell/documents/DocDisp.h"
#include "shell/Languages.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/Options.h"
#include "shell/TextHelpers.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/mainwindow/StatusBar.h"
#include "shell/startup/StartUp.h"
#include "platform/ServicePorts.h"

namespace proofing {

// Ties the class name to its parent's class record and to the factory that creates the form.
const TClass TFindReplaceFormClass{"TFindReplaceForm", &TFloatingNonModalFormClass,
                                   &CreateComponent<TFindReplaceForm>, {}, {}, {}};

namespace {

constexpr int kFindReplaceFormHelpContext = 6000;
// Bit of Options().EditFlags that lets ShowFindReplace fill the Find box from the selection or the
// word at the cursor.
constexpr std::uint32_t kEditFindWordAtCursor = 0x8;
// The longest selection, in characters, that ShowFindReplace copies into the Find box; a longer
// one leaves the box as it was.
constexpr int kMaxCursorText = 1024;
// The program sound of a found match.
constexpr int kTextFoundSound = 2500;

// The special-symbol menu's entries, in the caret-code table's order: code letter, where it is
// allowed (1 find, 2 replace, 3 both) and caption.
struct SymbolEntry {
    // Case counts here: l and L are different codes, as are u'p'-style small letters and the
    // capitals U and L. The letter goes behind a caret unchanged.
    char16_t letter;
    // Tested as bits by SymbolEntries, so an entry with 3 appears in the menus of both boxes.
    int allowed;
    const char* caption;
};
constexpr SymbolEntry kSymbols[] = {
    {u'p', 3, "&Paragraph End Mark"},  {u'l', 3, "&Line Break"},        {u'n', 3, "Col&umn Break"},
    {u'm', 3, "P&age Break"},          {u'b', 1, "Section &Break"},     {u't', 3, "&Tab"},
    {u'g', 1, "Pi&cture"},             {u'f', 1, "&Footnote Mark"},     {u'e', 1, "Endnote Mar&k"},
    {u'w', 1, "&White Space"},         {u's', 3, "Nonbreaking &Space"}, {u'~', 3, "Nonbreaking &Hyphen"},
    {u'-', 3, "Optio&nal Hyphen"},     {u'+', 3, "Long &Dash"},         {u'=', 3, "Sho&rt Dash"},
    {u'^', 3, "L&id Symbol"},          {u'?', 1, "An&y Character"},     {u'#', 1, "Any Di&git"},
    {u'$', 1, "Any L&etter"},          {u'U', 1, "Any Uppercase Letter"}, {u'L', 1, "Any Lowercase Letter"},
    {u'&', 2, "Find What Text"},       {u'c', 2, "Clipboard Contents"},
};


// The one window, or null before the first FindReplaceForm() call and after FreeFindReplaceForm().
// Functions that must not create the window test this pointer instead of calling
// FindReplaceForm().
TFindReplaceForm* findReplaceFormWindow = nullptr;
// The settings' find options as the find state last took them up or stored them.
std::int32_t syncedFindFlags = -1;

// Without exact, both texts are lowered before the comparison, so "Cat" equals "cat". AddToHistory
// uses it to decide which older entries a new one replaces.
bool SameText(const std::u16string& a, const std::u16string& b, bool exact) {
    if (exact)
        return a == b;
    return LowerCaseW(a) == LowerCaseW(b);
}

// A range is a part of a single word: it starts at the word's start and ends inside it, starts
// inside and ends at its end, or lies strictly inside.
bool PartOfOneWord(model::TDoc& document, const model::DocRange& range) {
    if (range.start.paragraph != range.end.paragraph)
        return false;
    // The word is looked up at the range's start only, so a range that runs past that word's end
    // fails the bounds test below.
    model::TextSpan word{};
    document.GetWordAt(range.start, word);
    if (word.length <= 0 || word.position.paragraph != range.start.paragraph)
        return false;
    const int start = word.position.offset, end = start + word.length;
    const int s = range.start.offset, e = range.end.offset;
    if (s < start || e > end)
        return false;
    // The whole word itself doesn't count as a part. For a word at offsets 10 to 15, the range 10
    // to 13 gives true, 10 to 15 gives false, and 12 to 18 has already failed because 18 lies past
    // the end.
    return !(s == start && e == end);
}

// A selection the user may want to search: not made by a find, and no range of it a single
// character or a part of one word in a paragraph shorter than 128 characters.
bool SubstantialSelection(model::TDoc& document) {
    // A selection left by a find is the last result, not an area to search, so it never brings up
    // the scope buttons.
    if (!document.HasSelection() || document.selectionFromFind)
        return false;
    const model::TCompoundFragment& selection = *document.selection;
    for (int i = 0; i < selection.Count(); ++i) {
        // One small range is enough to refuse the whole selection. Ranges that cross paragraphs,
        // or lie in a paragraph with at least 128 characters before its end mark, pass without the
        // word test.
        const model::DocRange range = selection.GetRange(i);
        // The paragraph's length counts its end mark.
        if (range.start.paragraph != range.end.paragraph || document.ParLength(range.start.paragraph) - 1 >= 128)
            continue;
        if (range.end.offset - range.start.offset <= 1 || PartOfOneWord(document, range))
            return false;
    }
    return true;
}

// Puts ", " between the phrases and nothing before the first; an empty list gives an empty string,
// which FormatHint reads as no condition.
std::string Joined(const std::vector<std::string>& phrases) {
    std::string text;
    for (const std::string& phrase : phrases)
        text += (text.empty() ? "" : ", ") + phrase;
    return text;
}

// Fills in the first %s only: "Search for %s" with "bold" gives "Search for bold". The value is
// inserted as plain text, so a percent sign in a style or language name is not taken as a format
// code.
std::string FindReplaceFormFormat(const char* pattern, const std::string& value) {
    std::string text = pattern;
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

}  // namespace

TFindReplaceForm::TFindReplaceForm(TComponent* owner) : TFloatingNonModalForm(owner) {
    SetHelpTopic(kFindReplaceFormHelpContext);
}

// The find operations hold a pointer to this window as their user interface, so it must be taken
// back before the object is gone.
TFindReplaceForm::~TFindReplaceForm() {
    if (findReplaceFormWindow == this)
        findReplaceFormWindow = nullptr;
    FindOperations().SetUi(nullptr);
}

// Looks up the controls by name, hooks up their handlers and loads the stored state. The base call
// comes first because the components must have been read before they can be found. If a control is
// missing, it returns before any handler is set and before LayoutReady is turned on.
void TFindReplaceForm::ResourcesRead() {
    TFloatingNonModalForm::ResourcesRead();
    PageControl = FindComponentAs<TPageControl>(this, "PageControl");
    Panel = FindComponentAs<TPanel>(this, "Panel");
    SearchScopeLbl = FindComponentAs<TLabel>(this, "SearchScopeLbl");
    SearchScopeLbl2 = FindComponentAs<TLabel>(this, "SearchScopeLbl2");
    SelRadBtn = FindComponentAs<TRadioButton>(this, "SelRadBtn");
    WholeDocRadBtn = FindComponentAs<TRadioButton>(this, "WholeDocRadBtn");
    FindCmbBx = FindComponentAs<TComboBox>(this, "FindCmbBx");
    FindFmtChkBx = FindComponentAs<TCheckBox>(this, "FindFmtChkBx");
    ReplaceLbl = FindComponentAs<TLabel>(this, "ReplaceLbl");
    ReplaceCmbBx = FindComponentAs<TComboBox>(this, "ReplaceCmbBx");
    RplcFmtChkBx = FindComponentAs<TCheckBox>(this, "RplcFmtChkBx");
    OptPanel = FindComponentAs<TPanel>(this, "OptPanel");
    WholeWordsChkBx = FindComponentAs<TCheckBox>(this, "WholeWordsChkBx");
    MatchChkBx = FindComponentAs<TCheckBox>(this, "MatchChkBx");
    WildcardChkBx = FindComponentAs<TCheckBox>(this, "WildcardChkBx");
    DirectionCmbBx = FindComponentAs<TComboBox>(this, "DirectionCmbBx");
    FindNextBtn = FindComponentAs<TButton>(this, "FindNextBtn");
    FindAllBtn = FindComponentAs<TButton>(this, "FindAllBtn");
    RplcBtn = FindComponentAs<TButton>(this, "RplcBtn");
    RplcAllBtn = FindComponentAs<TButton>(this, "RplcAllBtn");
    CloseBtn = FindComponentAs<TButton>(this, "CloseBtn");
    MoreLessBtn = FindComponentAs<TSpeedButton>(this, "MoreLessBtn");
    if (!PageControl || !Panel || !SearchScopeLbl || !SearchScopeLbl2 || !SelRadBtn || !WholeDocRadBtn || !FindCmbBx ||
        !FindFmtChkBx || !ReplaceLbl || !ReplaceCmbBx || !RplcFmtChkBx || !OptPanel || !WholeWordsChkBx ||
        !MatchChkBx || !WildcardChkBx || !DirectionCmbBx || !FindNextBtn || !FindAllBtn || !RplcBtn || !RplcAllBtn ||
        !CloseBtn || !MoreLessBtn)
        return;

    // The panel and the scope line lie over the page control.
    for (TControl* control : std::initializer_list<TControl*>{Panel, SearchScopeLbl, SearchScopeLbl2, SelRadBtn,
                                                              WholeDocRadBtn})
        control->MoveToFront();
    FindOperations().LastAction = 4;
    ClearFindFormat(FindFormat());
    ClearFindFormat(ReplaceFormat());
    for (TComboBox* box : {FindCmbBx, ReplaceCmbBx})
        box->OnChange = [this, box](TObject*) { BoxChanged(box); };
    for (TControl* control : std::initializer_list<TControl*>{FindFmtChkBx, RplcFmtChkBx, MoreLessBtn, MatchChkBx,
                                                              WholeWordsChkBx, WildcardChkBx})
        control->OnClick = [this](TObject* sender) { ControlChange(sender); };
    DirectionCmbBx->OnChange = [this](TObject* sender) { ControlChange(sender); };
    // The arrows point down while the options are hidden and up while they are shown. More is read
    // at each drawing, so a repaint after the switch is enough.
    MoreLessBtn->OnDrawGlyph = [this](TObject*, const RECT& rect, POINT offsets) {
        return DrawMoreLessArrows(MoreLessBtn->Canvas, rect, offsets, !More);
    };
    FindNextBtn->OnClick = [this](TObject*) { RunAction(0); };
    FindAllBtn->OnClick = [this](TObject*) { RunAction(1); };
    RplcBtn->OnClick = [this](TObject*) { RunAction(2); };
    RplcAllBtn->OnClick = [this](TObject*) { RunAction(3); };
    CloseBtn->OnClick = [this](TObject*) { Close(); };
    PageControl->OnChange = [this](TObject*) {
        // With no active page, or a page index of -1, the Find page is taken; ActivePage is
        // unsigned and can't hold a negative index.
        const TTabSheet* page = PageControl->ActivePage();
        ActivePage = page ? static_cast<std::uint8_t>(std::max(page->GetPageIndex(), 0)) : 0;
        UpdateLayout(false);
    };
    // The selection may have changed while the user worked in the document, so the scope is worked
    // out again each time the window becomes active.
    OnActivate = [this](TObject*) {
        for (TControl* control : std::initializer_list<TControl*>{SearchScopeLbl2, SelRadBtn, WholeDocRadBtn})
            control->SetEnabled(true);
        UpdateScopeLabel();
    };
    OnDeactivate = [this](TObject*) {
        for (TControl* control : std::initializer_list<TControl*>{SearchScopeLbl2, SelRadBtn, WholeDocRadBtn})
            control->SetEnabled(false);
    };
    // Closing only hides the window, so its texts and options are still there when it is shown
    // again. The search origins are reset so that the next search doesn't carry on from this one;
    // the target document is handled on its own as well, so it is covered whether or not the shell
    // lists it among the open ones.
    OnClose = [](TObject*, TCloseAction& action) {
        action = caHide;
        for (model::TDoc* document : commands::Shell().OpenDocuments())
            ResetSearchOrigin(*document);
        if (model::TDoc* document = FindTargetDocument())
            ResetSearchOrigin(*document);
    };

    // The find state the settings hold.
    const TOptions& options = Options();
    FindOptions() = static_cast<std::uint8_t>(options.FindTextFlags);
    // Must match the byte just loaded, or AdoptStoredFindOptions would take the settings for
    // changed at its first call.
    syncedFindFlags = options.FindTextFlags & 0xFF;
    More = options.FindReplaceSize != 0;
    LoadHistories();
    // Set last. Until the histories are in place, AddToHistory must not write the half-filled
    // lists back to the settings, and text changes must not count as a new search.
    LayoutReady = true;
}

// WM_SHOWWINDOW arrives both when the window appears and when it goes, so the refresh and the
// repaint cover both directions. They are skipped before the shell is installed and while the main
// window is terminating.
void TFindReplaceForm::ControlProc(TMessage& message) {
    TFloatingNonModalForm::ControlProc(message);
    if (message.Msg != WM_SHOWWINDOW || !commands::Shell().Installed() || (MainForm && MainForm->Terminating()))
        return;
    commands::Shell().RequestRefresh();
    // The page's result marks show only while the window is hidden.
    for (model::TDoc* document : commands::Shell().OpenDocuments())
        document->ScheduleRepaint(0);
}

void TFindReplaceForm::LoadHistories() {
    // These are copies on purpose: once LayoutReady is set, AddToHistory calls StoreHistories,
    // which clears the very settings lists being read here.
    const std::vector<std::u16string> lists[2] = {Options().FindHistory, Options().ReplaceHistory};
    for (int box = 0; box < 2; ++box) {
        Box(box)->Items.Clear();
        // AddToHistory puts each entry at the top, so the list is walked from its end: stored a,
        // b, c is added as c, b, a and shows as a, b, c again.
        for (auto it = lists[box].rbegin(); it != lists[box].rend(); ++it)
            AddToHistory(box, *it);
        Box(box)->SetTextW(u"");
    }
}

// Replaces both settings lists with the boxes' entries, newest first, the order LoadHistories
// expects.
void TFindReplaceForm::StoreHistories() {
    TOptions& options = Options();
    std::vector<std::u16string>* lists[2] = {&options.FindHistory, &options.ReplaceHistory};
    for (int box = 0; box < 2; ++box) {
        lists[box]->clear();
        for (int i = 0; i < Box(box)->Items.Count(); ++i)
            lists[box]->push_back(Box(box)->Items.GetWide(i));
    }
}

// Writes the option byte and the More state to the settings. syncedFindFlags is moved along with
// them so that AdoptStoredFindOptions doesn't mistake the window's own write for a change made
// elsewhere.
void TFindReplaceForm::StoreOptions() {
    Options().FindTextFlags = FindOptions();
    syncedFindFlags = FindOptions();
    Options().FindReplaceSize = More ? 1 : 0;
}

// Moves or adds a text to the top of a box's list; an empty text is ignored. With cat, dog in the
// list and no exact match, adding "Dog" deletes dog and leaves Dog, cat; with exact match on, dog
// stays and the list becomes Dog, cat, dog.
void TFindReplaceForm::AddToHistory(int box, const std::u16string& text) {
    TComboBox* combo = Box(box);
    if (text.empty() || !combo)
        return;
    const bool exact = FindOptions() & kFindExactMatch;
    // Runs from the end so that deleting an entry doesn't shift one that is still to be compared.
    for (int i = combo->Items.Count() - 1; i >= 0; --i)
        if (SameText(combo->Items.GetWide(i), text, exact))
            combo->Items.Delete(i);
    combo->Items.InsertWide(0, text);
    // While the program starts, the limit is not applied, so no loaded entry is cut off then;
    // TrimHistories applies it when the settings change.
    if (!StartingUp) {
        const int limit = std::max(Options().Histories, 0);
        while (combo->Items.Count() > limit)
            combo->Items.Delete(combo->Items.Count() - 1);
    }
    if (LayoutReady)
        StoreHistories();
}

// Applies a changed history limit to both boxes. Entries go from the bottom, where the oldest are;
// a limit of 0 or less empties the lists, and the shortened lists are stored at once.
void TFindReplaceForm::TrimHistories() {
    const int limit = std::max(Options().Histories, 0);
    for (int box = 0; box < 2; ++box)
        while (Box(box)->Items.Count() > limit)
            Box(box)->Items.Delete(Box(box)->Items.Count() - 1);
    StoreHistories();
}

// Replacing a tab sets the box's text, which can raise OnChange again; changingText_ stops that
// second call from going round once more.
void TFindReplaceForm::BoxChanged(TComboBox* box) {
    if (changingText_)
        return;
    changingText_ = true;
    ReplaceTypedTabs(*box);
    changingText_ = false;
    if (LayoutReady)
        SearchChanged();
}

// The marks of the last search's results no longer stand for what is asked now.
void TFindReplaceForm::SearchChanged() {
    if (DocDispatcherExists())
        DocDispatcher().ClearFindResultMarks();
    if (commands::Shell().Installed())
        commands::Shell().RequestRefresh();
}

// Returns true when the text was changed. Without a tab it leaves the box alone, so ordinary
// typing doesn't move the caret.
bool ReplaceTypedTabs(TComboBox& box) {
    const std::u16string text = box.GetTextW();
    if (text.find(u'\t') == std::u16string::npos)
        return false;
    // Tabs typed or pasted become the caret code that finds them.
    std::u16string escaped;
    for (char16_t c : text)
        escaped += c == u'\t' ? std::u16string(u"^t") : std::u16string(1, c);
    box.SetTextW(escaped);
    // Setting the text loses the caret position, so it is put at the end: "a", tab, "b" becomes
    // "a^tb" and the caret goes to 4. The edit handle is tested since there is nothing to send the
    // message to without it.
    if (box.EditHandle())
        SendMessageW(box.EditHandle(), EM_SETSEL, escaped.size(), escaped.size());
    return true;
}

// Gives the caret code and caption of each symbol allowed in the box: box 0 is Find what, and the
// other value is Replace with. The first entry for either box is "^p".
std::vector<std::pair<std::u16string, std::string>> TFindReplaceForm::SymbolEntries(int box) {
    std::vector<std::pair<std::u16string, std::string>> entries;
    for (const SymbolEntry& entry : kSymbols)
        if (entry.allowed & (box == 0 ? 1 : 2))
            entries.emplace_back(std::u16string{u'^', entry.letter}, entry.caption);
    return entries;
}

// With an edit control, the code replaces the selection or goes in at the caret; without one there
// is no caret to go by, and the code is added at the end.
void TFindReplaceForm::InsertSymbol(int box, const std::u16string& code) {
    TComboBox* combo = Box(box);
    combo->TakeFocus();
    if (combo->EditHandle())
        combo->ReplaceSelection(code);
    else
        combo->SetTextW(combo->GetTextW() + code);
}

void PopupSymbolMenu(TPopupMenu& menu, int box, TSpeedButton& button,
                     const std::function<void(const std::u16string&)>& insert) {
    for (const auto& [code, caption] : TFindReplaceForm::SymbolEntries(box)) {
        auto* item = new TMenuItem(&menu);
        item->SetCaption(caption);
        // The bindings refer to the temporary list of this loop, which is gone by the time an item
        // is clicked. The handler therefore gets a copy of its own.
        const std::u16string inserted = code;
        item->OnClick = [insert, inserted](TObject*) { insert(inserted); };
        menu.Items()->Add(item);
    }
    // The point just below the button's lower left corner, so the menu drops down from the button.
    const POINT at = button.ClientToScreenPoint({0, button.Height()});
    menu.Popup(at.x, at.y);
}

// The menu is kept in a member, not a local, so that its items and their handlers outlive this
// call; the next call replaces it.
void TFindReplaceForm::ShowSymbolMenu(int box) {
    symbolMenu_ = std::make_unique<TPopupMenu>(nullptr);
    PopupSymbolMenu(*symbolMenu_, box, *SymbolButtons[box],
                    [this, box](const std::u16string& code) { InsertSymbol(box, code); });
}

// Creates each box's symbol button and its four format buttons once. UpdateLayout calls this every
// time, and a box that has its symbol button already is skipped together with its format buttons.
void TFindReplaceForm::CreateBoxButtons() {
    for (int box = 0; box < 2; ++box) {
        if (SymbolButtons[box])
            continue;
        auto* button = new TSpeedButton(this);
        button->SetParent(Panel);
        button->Hint = "Add special symbol";
        button->SetTextW(u"^");
        button->DropDownArrow = true;
        button->OnClick = [this, box](TObject*) { ShowSymbolMenu(box); };
        SymbolButtons[box] = button;
        for (int i = 0; i < 4; ++i) {
            auto* format = new TButton(this);
            format->SetParent(Panel);
            format->SetText(kFindFormatCaptions[i]);
            format->SetTabStop(false);
            const int command = kFindFormatCommands[box][i];
            // The command may change the conditions behind the button, so the layout is updated
            // afterwards to bring the hints up to date.
            format->OnClick = [this, command](TObject*) {
                commands::CommandManager().ExecuteCommand(command);
                UpdateLayout(false);
            };
            FormatButtons[box][i] = format;
        }
    }
}

void TFindReplaceForm::PlaceBoxButtons(int box, bool shown, bool barShown) {
    TComboBox* combo = Box(box);
    TSpeedButton* button = SymbolButtons[box];
    // The symbol button is a square beside the box, centred on the box's height.
    const int size = SquareGlyphButtonSize(combo->Height());
    button->SetBounds(combo->Left() + combo->Width() + ScaleForUi(3), combo->Top() + (combo->Height() - size) / 2, size,
                      size);
    button->SetVisible(shown);
    // The format bar: four buttons in a row at the right under the box.
    const int widths[4] = {ScaleForUi(44), ScaleForUi(66), ScaleForUi(44), ScaleForUi(66)};
    // The row is laid out from the right edge of the box to the left, so the last button ends
    // flush with the box whatever the scaling. Unscaled, the four widths add up to 220.
    int right = combo->Left() + combo->Width();
    for (int i = 3; i >= 0; --i) {
        TButton* format = FormatButtons[box][i];
        right -= widths[i];
        format->SetBounds(right, combo->Top() + combo->Height() + ScaleForUi(3), widths[i], ScaleForUi(22));
        format->SetVisible(barShown);
        format->Hint = FormatHint(box, i);
    }
}

// Builds the hint that tells what a format button currently asks for. The buttons are font,
// paragraph, style and language, in that order, and each describes only its own part of the
// format.
std::string TFindReplaceForm::FormatHint(int bar, int button) const {
    const TFindFormat& format = bar == 0 ? FindFormat() : ReplaceFormat();
    const bool find = bar == 0;
    switch (button) {
    case 0: {
        model::CharFormat chars = format.Chars;
        // The language is a character slot too, but it has a button and a hint of its own. It is
        // blanked in a copy, so the stored condition stays as it is.
        chars[model::CharSlot::Language] = kNoCharCondition;
        model::ParFormat none = model::AllMixedParFormat();
        const std::string words = Joined(model::DescribeFormattingPhrases(chars, none, 0));
        if (words.empty())
            return find ? "No font format specified to search for" : "No font format specified to format found text with";
        return FindReplaceFormFormat(find ? "Search for %s" : "Format found text with %s", words);
    }
    case 1: {
        model::ParFormat paragraph = format.Paragraph;
        // These attributes are set to mixed, which means no condition, so that the hint leaves
        // them out. Again only a copy is changed.
        for (int attr : {model::ParAttr::Style, model::ParAttr::List, model::ParAttr::ListLevel, model::ParAttr::InTable,
                         model::ParAttr::Collapsed})
            model::SetParFormatAttr(paragraph, attr, model::kMixed);
        model::CharFormat none{};
        // A new CharFormat is not taken to be free of conditions, so each slot is set to
        // kNoCharCondition before the paragraph phrases are asked for.
        for (std::int32_t& slot : none.slots)
            slot = kNoCharCondition;
        const std::string words = Joined(model::DescribeFormattingPhrases(none, paragraph, 0));
        if (words.empty())
            return find ? "No paragraph format specified to search for"
                        : "No paragraph format specified to format found text with";
        return FindReplaceFormFormat(find ? "Search for %s" : "Format found text with %s", words);
    }
    case 2:
        if (format.Style.empty())
            return find ? "No style specified to search for" : "No style specified to apply to found text";
        return FindReplaceFormFormat(find ? "Search for \"%s\" style" : "Apply \"%s\" style to found text", WideToUtf8(format.Style));
    default: {
        const std::int32_t language = format.Chars[model::CharSlot::Language];
        if (language == kNoCharCondition || language == model::kMixed)
            return find ? "No language specified to search for" : "No language specified to mark found text with";
        const std::string name = WideToUtf8(GetLangManager().GetLanguageName(static_cast<std::uint32_t>(language)));
        return FindReplaceFormFormat(find ? "Search for text marked with the \"%s\" language" : "Mark found text with the \"%s\" language",
                      name);
    }
    }
}

// Brings every control in line with More, ActivePage, the option byte and the format boxes. With
// resize, the window's height is set as well; callers leave it false when only the contents
// changed. It can be called before the controls exist and then does nothing.
void TFindReplaceForm::UpdateLayout(bool resize) {
    if (!Panel)
        return;
    const bool wasReady = LayoutReady;
    // Setting check boxes below can raise their click handlers. ControlChange ignores those while
    // LayoutReady is false; the earlier value is put back at the end, so a call made before the
    // window is ready doesn't make it ready.
    LayoutReady = false;
    const int m = More ? 1 : 0;
    const bool replacePage = ActivePage == 1;
    if (PageControl->PageCount() > ActivePage)
        PageControl->SetActivePage(PageControl->Pages()[ActivePage]);
    FindFmtChkBx->SetVisible(More);
    ReplaceLbl->SetVisible(replacePage);
    ReplaceCmbBx->SetVisible(replacePage);
    // With More, the Find box's format row takes 40 more units, so the replace row moves down by
    // that much: the box's top goes from 36 to 76 before scaling.
    ReplaceLbl->SetTop(ScaleForUi(40 + 40 * m));
    ReplaceCmbBx->SetTop(ScaleForUi(36 + 40 * m));
    RplcFmtChkBx->SetTop(ScaleForUi(64 + 40 * m));

    CreateBoxButtons();
    PlaceBoxButtons(0, true, More && FindFmtChkBx->Checked());
    PlaceBoxButtons(1, replacePage, More && replacePage && RplcFmtChkBx->Checked());

    RplcFmtChkBx->SetVisible(replacePage && More);
    OptPanel->SetVisible(More);
    const std::uint8_t options = FindOptions();
    const bool wildcards = options & kFindWildcards;
    // Whole words shows as off while wildcards are on, but its bit in the option byte is left
    // alone. The box returns to its old state when wildcards are switched off.
    WholeWordsChkBx->SetChecked((options & kFindWholeWords) && !wildcards);
    WholeWordsChkBx->SetEnabled(!wildcards);
    MatchChkBx->SetChecked(options & kFindExactMatch);
    WildcardChkBx->SetChecked(wildcards);
    // Item 0 stands for searching backward and item 1 for forward; ControlChange reads the list
    // the same way.
    DirectionCmbBx->SetItemIndex((options & kFindBackward) ? 0 : 1);

    // With More the closing buttons move under the action buttons, beside the options.
    if (More) {
        CloseBtn->SetBounds(ScaleForUi(370), ScaleForUi(128), ScaleForUi(100), ScaleForUi(22));
        MoreLessBtn->SetBounds(ScaleForUi(370), ScaleForUi(153), ScaleForUi(70), ScaleForUi(22));
    } else {
        CloseBtn->SetBounds(ScaleForUi(264), ScaleForUi(72), ScaleForUi(66), ScaleForUi(22));
        MoreLessBtn->SetBounds(ScaleForUi(4), ScaleForUi(72), ScaleForUi(70), ScaleForUi(22));
    }
    if (resize) {
        Panel->SetHeight(ScaleForUi(97 + 80 * m));
        PageControl->SetHeight(ScaleForUi(130 + 80 * m));
        // Taken before the height changes, since it tells whether the window was resting on the
        // main window's bottom edge.
        const int oldBottom = Top() + Height();
        SetClientHeight(ScaleForUi(145 + 80 * m));
        // The window stays above the main window's bottom when it grows, and follows that
        // bottom down when it shrinks from it.
        if (TForm* main = App ? App->MainWindowForm : nullptr) {
            const int mainBottom = main->Top() + main->Height();
            // The top is held at 0 or below, so a window taller than the space keeps its title bar
            // on the screen. When shrinking, 80 is the height the options took up, so moving down
            // by it brings the bottom edge back to where it was.
            if (More && Top() + Height() > mainBottom)
                SetTop(std::max(0, mainBottom - Height()));
            else if (!More && oldBottom == mainBottom)
                SetTop(Top() + ScaleForUi(80));
        }
    }
    MoreLessBtn->SetTextW(More ? u"Less" : u"More");
    MoreLessBtn->Invalidate();
    RplcBtn->SetVisible(replacePage);
    RplcAllBtn->SetVisible(replacePage);
    LayoutReady = wasReady;
}

// Draws two chevrons, one above the other, at the right of the button, and returns the width they
// take. The size is rounded up to an even number so that the tip falls in the middle: 13 gives 14,
// and 10 stays 10.
int DrawMoreLessArrows(TCanvas& canvas, const RECT& rect, POINT offsets, bool down) {
    const int size = (ScaleForUi(10) + 1) / 2 * 2;
    const int left = rect.right - size - ScaleForUi(6) + offsets.x;
    const int top = (rect.top + rect.bottom) / 2 - size / 2 + offsets.y;
    // The high bit marks the value as a system colour index, so the arrows follow the user's
    // button text colour.
    canvas.Pen()->SetColor(static_cast<TColor>(0x80000000u | COLOR_BTNTEXT));
    for (int chevron = 0; chevron < 2; ++chevron) {
        // With size 10, the first chevron starts 1 above top and the second 2 below it. Each is 5
        // high, so the two overlap in height without touching.
        const int y = top + chevron * size / 3 - size / 6;
        const int edge = down ? y : y + size / 2;
        const int tip = down ? y + size / 2 : y;
        // A second pass, one pixel lower, makes the lines two pixels thick.
        for (int thick = 0; thick < 2; ++thick) {
            canvas.MoveTo(left, edge + thick);
            canvas.LineTo(left + size / 2, tip + thick);
            // The stroke goes one pixel past the arm's end, along its slope, because a GDI line
            // leaves out its end point.
            canvas.LineTo(left + size + 1, edge + thick - (down ? 1 : -1));
        }
    }
    return size;
}

// Switches the options on or off, stores the state and resizes the window. The formats are cleared
// directly and not left to the check boxes' click handlers, so they go even when a box was already
// unchecked.
void TFindReplaceForm::SetMore(bool more) {
    More = more;
    // Less drops the format conditions with the boxes that show them.
    if (!More) {
        if (FindFmtChkBx && RplcFmtChkBx) {
            FindFmtChkBx->SetChecked(false);
            RplcFmtChkBx->SetChecked(false);
        }
        ClearFindFormat(FindFormat());
        ClearFindFormat(ReplaceFormat());
    }
    StoreOptions();
    UpdateLayout(true);
}

// The common handler for the options. It changes the option byte or the format conditions, then
// stores the options and drops the marks of the last results. The More button leaves early because
// SetMore does its own storing.
void TFindReplaceForm::ControlChange(TObject* sender) {
    if (!LayoutReady)
        return;
    std::uint8_t& options = FindOptions();
    if (sender == MoreLessBtn) {
        SetMore(!More);
        // The side panel's find page shows its replace box and its own More/Less by the window's.
        if (commands::Shell().Installed())
            commands::Shell().RequestRefresh();
        return;
    }
    if (sender == FindFmtChkBx || sender == RplcFmtChkBx) {
        auto* box = static_cast<TCheckBox*>(sender);
        // Checking the box only shows the format buttons; unchecking it also throws the conditions
        // away, so no hidden condition stays in force.
        if (!box->Checked())
            ClearFindFormat(sender == FindFmtChkBx ? FindFormat() : ReplaceFormat());
        UpdateLayout(false);
    } else if (sender == MatchChkBx || sender == WholeWordsChkBx || sender == WildcardChkBx) {
        const std::uint8_t bit = sender == MatchChkBx ? kFindExactMatch
                                 : sender == WholeWordsChkBx ? kFindWholeWords
                                                             : kFindWildcards;
        // Only the box's own bit changes: with options 3, unchecking Whole words gives 3 & ~2 = 1,
        // and exact match stays on.
        if (static_cast<TCheckBox*>(sender)->Checked())
            options |= bit;
        else
            options &= static_cast<std::uint8_t>(~bit);
        // The wildcard bit decides whether Whole words can be used, so the layout has to follow;
        // the other two boxes affect nothing else.
        if (sender == WildcardChkBx)
            UpdateLayout(false);
    } else if (sender == DirectionCmbBx) {
        if (DirectionCmbBx->GetItemIndex() == 1)
            options &= static_cast<std::uint8_t>(~kFindBackward);
        else
            options |= kFindBackward;
    }
    StoreOptions();
    SearchChanged();
}

// Opens find (page 0) or replace (page above 0); a negative page keeps the current one. It may
// first fill the Find box from the document, then shows either the side panel's page or the
// window.
void TFindReplaceForm::ShowFindReplace(int page) {
    if (page >= 0)
        ActivePage = static_cast<std::uint8_t>(page > 0 ? 1 : 0);
    model::TDoc* document = FindTargetDocument();
    if (document && (Options().EditFlags & kEditFindWordAtCursor) && document->selectedShapes.empty()) {
        std::u16string text;
        if (document->HasSelection()) {
            const model::TCompoundFragment& selection = *document->selection;
            const model::DocRange range = selection.GetRange(0);
            // Only a selection of one range inside a single paragraph, up to kMaxCursorText
            // characters, is used. In other cases text stays empty and the Find box keeps what it
            // had.
            if (selection.Count() == 1 && range.start.paragraph == range.end.paragraph &&
                range.end.offset - range.start.offset <= kMaxCursorText)
                document->GetRangeTextW(range, 0, text);
        } else {
            model::TextSpan word{};
            document->GetWordAt(document->cursor, word);
            if (word.length > 0) {
                model::DocRange range{};
                model::MakeDocRange(word.position.paragraph, word.position.offset, word.position.paragraph,
                                    word.position.offset + word.length, range);
                document->GetRangeTextW(range, 0, text);
            }
        }
        if (!text.empty())
            FindCmbBx->SetTextW(EscapeWildcards(text, FindOptions() & kFindWildcards));
    }
    // The size is set only when the window is not on the screen yet, so one that is already open
    // doesn't move or change height.
    UpdateLayout(!HasWindow() || !IsWindowVisible(Handle()));
    if (ShowFindOnSidePanel())
        return;
    ShowFloating(true);
    Show();
    UpdateScopeLabel();
    FindCmbBx->TakeFocus();
    // Selects the whole text so that typing replaces it at once.
    if (FindCmbBx->EditHandle())
        SendMessageW(FindCmbBx->EditHandle(), EM_SETSEL, 0, -1);
    if (HasWindow())
        SetForegroundWindow(Handle());
}

// Returns true when the side panel has taken over, and then the window must not be shown. The
// option is tested first, so the panel is not opened for users who don't use it; if the panel
// can't show its page, the caller falls back on the window.
bool TFindReplaceForm::ShowFindOnSidePanel() {
    if (!commands::Shell().Option(commands::CommandOption::UseFindPanel) || !ShowSidePanelFindPage())
        return false;
    // FindPageSearch refuses to work while the window is visible, so the window has to go before
    // the page is used.
    if (HasWindow() && IsWindowVisible(Handle()))
        Hide();
    // The page shows its replace box only with More.
    if (ActivePage == 1 && !More) {
        More = true;
        StoreOptions();
        UpdateLayout(true);
    }
    return true;
}

// Skips the layout and the showing when the window is already open on the right page, and only
// moves the focus to the box of that page.
void TFindReplaceForm::ShowAndFocus(int page) {
    if (!HasWindow() || !IsWindowVisible(Handle()) || ActivePage != page) {
        ActivePage = static_cast<std::uint8_t>(page > 0 ? 1 : 0);
        UpdateLayout(!HasWindow() || !IsWindowVisible(Handle()));
        ShowFloating(true);
        Show();
    }
    Box(page > 0 ? 1 : 0)->TakeFocus();
}

// Gives the texts to search with from the side panel. False means that the window is open, and so
// in charge, or that the panel has no find text to give; the replace text is left untouched then.
bool TFindReplaceForm::FindPageSearch(std::u16string& find, std::u16string& replace) {
    // The page is out of use while the window shows.
    if ((HasWindow() && IsWindowVisible(Handle())) || !SidePanelFindText(find))
        return false;
    // The page's replace box is the window's, mirrored.
    replace = ReplaceCmbBx ? ReplaceCmbBx->GetTextW() : std::u16string();
    return true;
}

bool TFindReplaceForm::FormatBoxChecked() { return FindFmtChkBx && FindFmtChkBx->Checked(); }

// Returns 1 for the selection, 0 for the whole document and -1 when the user has no choice because
// UpdateScopeLabel has hidden the buttons.
int TFindReplaceForm::ScopeChoice() {
    if (!SelRadBtn || !SelRadBtn->Visible)
        return -1;
    return SelRadBtn->Checked() ? 1 : 0;
}

// Shows either a line of text or the two scope buttons, never both. A selection worth searching
// brings up the buttons, set to the selection in mode 1 and to the whole document in mode 0; mode
// 2 shows its text even if there is such a selection. Without a document, nothing is shown.
void TFindReplaceForm::UpdateScopeLabel() {
    if (!SearchScopeLbl)
        return;
    model::TDoc* document = FindTargetDocument();
    const int mode = document ? FindOperations().GetSelectionScope(*document) : 0;
    const bool substantial = document && SubstantialSelection(*document);
    std::u16string label;
    bool radios = false;
    bool selection = false;
    if (mode == 1 && substantial) {
        radios = selection = true;
    } else if (mode == 1) {
        label = u"Searching selection";
    } else if (mode == 2) {
        label = u"Searching document remainder";
    } else if (substantial) {
        radios = true;
    }
    SearchScopeLbl->SetTextW(label);
    for (TControl* control : std::initializer_list<TControl*>{SearchScopeLbl2, SelRadBtn, WholeDocRadBtn})
        control->SetVisible(radios);
    if (radios) {
        SelRadBtn->SetChecked(selection);
        WholeDocRadBtn->SetChecked(!selection);
    }
}

void TFindReplaceForm::Information(const std::string& text) { ShowInfoMessage(text); }

bool TFindReplaceForm::Question(const std::string& text, int optionalMessage) {
    return ShowOptionalMessage(text, 3, optionalMessage) == 6;
}

// Sets the status bar's text and a range from 0 to maximum. The position is then moved by the
// Progress hook that FindReplaceForm() installs, and EndProgress clears the text.
void TFindReplaceForm::BeginProgress(const std::string& text, int maximum) {
    if (!MainForm || !MainForm->StatusBar)
        return;
    MainForm->StatusBar->SetMessage(1, Utf8ToWide(text));
    MainForm->StatusBar->SetProgress(0, maximum);
}

void TFindReplaceForm::EndProgress() {
    if (MainForm && MainForm->StatusBar)
        MainForm->StatusBar->SetMessage(0, u"");
}

void TFindReplaceForm::PlayFoundSound() {
    BaseFormServices().PlayEventSound(kTextFoundSound);
}

// Returns true only if it did hide the window, which tells the caller whether there is a window to
// bring back with ShowAfterOperation.
bool TFindReplaceForm::HideForOperation() {
    if (!HasWindow() || !IsWindowVisible(Handle()))
        return false;
    Hide();
    return true;
}

void TFindReplaceForm::ShowAfterOperation() {
    Show();
    UpdateScopeLabel();
}

// Stores the texts, options and conditions as a named search. Returns false, with nothing added,
// when an equal search exists or the user gives up the name dialog.
bool TFindReplaceForm::SaveCurrentSearch() {
    TSavedSearch search;
    search.MoreShown = More;
    // The direction is left out: it is no part of a saved search, and ApplySavedSearch keeps the
    // one in use.
    search.Options = FindOptions() & (kFindExactMatch | kFindWholeWords | kFindWildcards);
    search.FindText = FindCmbBx->GetTextW();
    if (More)
        search.ReplaceText = ReplaceCmbBx->GetTextW();
    // Conditions are taken over only from checked boxes, and those for replacing only with More.
    // Otherwise the saved search holds empty ones, which ApplySavedSearch shows as unchecked
    // boxes.
    ClearFindFormat(search.FindFormat);
    ClearFindFormat(search.ReplaceFormat);
    if (FindFmtChkBx->Checked())
        search.FindFormat = FindFormat();
    if (More && RplcFmtChkBx->Checked())
        search.ReplaceFormat = ReplaceFormat();
    const int existing = FindEqualSavedSearch(search);
    if (existing >= 0) {
        ShowInfoMessageFmt(kSearchAlreadySaved, SavedSearches()[static_cast<std::size_t>(existing)].Name);
        return false;
    }
    // The find text is offered as the name. The check runs on what the user enters: a refusal is
    // shown as a warning and the name is not accepted.
    std::u16string name = search.FindText;
    const bool confirmed = ShowStringEditDialog(name, "Save Search As...", [](const std::u16string& text) {
        const std::string refusal = CheckSavedSearchName(text);
        if (refusal.empty())
            return true;
        ShowWarningMessage(refusal);
        return false;
    });
    if (!confirmed)
        return false;
    search.Name = name;
    AddSavedSearch(std::move(search));
    return true;
}

// Loads a saved search into the window without running it. An index outside the list is ignored,
// which covers a menu item left over from a longer list.
void TFindReplaceForm::ApplySavedSearch(int index) {
    const std::vector<TSavedSearch>& searches = SavedSearches();
    if (index < 0 || index >= static_cast<int>(searches.size()))
        return;
    const TSavedSearch& search = searches[static_cast<std::size_t>(index)];
    More = search.MoreShown;
    // Keeps the direction and replaces the other three options: with 5 in use (exact match,
    // backward) and 8 saved (wildcards), the result is 12, wildcards and backward.
    FindOptions() = static_cast<std::uint8_t>((FindOptions() & kFindBackward) |
                                              (search.Options & (kFindExactMatch | kFindWholeWords | kFindWildcards)));
    // Keeps BoxChanged from treating the two texts as typed by the user.
    changingText_ = true;
    FindCmbBx->SetTextW(search.FindText);
    ReplaceCmbBx->SetTextW(search.ReplaceText);
    changingText_ = false;
    ++SavedSearchesApplied;
    FindFormat() = search.FindFormat;
    ReplaceFormat() = search.ReplaceFormat;
    const bool wasReady = LayoutReady;
    // The check boxes are set from the formats just loaded. With LayoutReady off, ControlChange
    // doesn't answer those clicks by storing options or laying out the window halfway through.
    LayoutReady = false;
    FindFmtChkBx->SetChecked(!IsFindFormatEmpty(search.FindFormat));
    RplcFmtChkBx->SetChecked(!IsFindFormatEmpty(search.ReplaceFormat));
    LayoutReady = wasReady;
    StoreOptions();
    UpdateLayout(true);
}

// Starts find next (0), find all (1), replace (2) or replace all (any other value) on the target
// document. It does nothing while an operation is running, so a second click can't start another
// inside the first.
void TFindReplaceForm::RunAction(int action) {
    TFindOperations& operations = FindOperations();
    if (operations.Busy)
        return;
    // Comes before the operation starts, so that options changed in the settings since the last
    // search already apply to this one.
    AdoptStoredFindOptions();
    model::TDoc* document = FindTargetDocument();
    if (!document)
        return;
    operations.FindText = FindCmbBx->GetTextW();
    operations.ReplaceText = ReplaceCmbBx->GetTextW();
    switch (action) {
    case 0: operations.FindNext(*document); break;
    case 1: operations.FindAll(*document, false, false); break;
    case 2: operations.Replace(*document, false); break;
    default: operations.FindAll(*document, true, false); break;
    }
    // The document window shows the new selection while this window keeps the focus.
    if (FindTargetDocument() == document)
        document->Repaint();
    UpdateScopeLabel();
}

// Creates the window on the first call and connects it to the find operations and the progress
// display. Use FindReplaceFormExists() to ask about the window without creating it.
TFindReplaceForm& FindReplaceForm() {
    if (!findReplaceFormWindow) {
        findReplaceFormWindow = CreateForm<TFindReplaceForm>(nullptr);
        FindOperations().SetUi(findReplaceFormWindow);
        TSearchHooks hooks;
        hooks.Progress = [](int position) {
            // The hook runs long after it is set, so the main window and its status bar are tested
            // at each call.
            if (MainForm && MainForm->StatusBar)
                MainForm->StatusBar->SetProgressPosition(position);
        };
        SetSearchHooks(std::move(hooks));
    }
    return *findReplaceFormWindow;
}

bool FindReplaceFormExists() { return findReplaceFormWindow != nullptr; }

void HideFindReplaceWindow() {
    if (findReplaceFormWindow && findReplaceFormWindow->HasWindow() && IsWindowVisible(findReplaceFormWindow->Handle()))
        findReplaceFormWindow->Hide();
}

void FreeFindReplaceForm() {
    if (!findReplaceFormWindow)
        return;
    TFindReplaceForm* form = findReplaceFormWindow;
    // The pointer is cleared and the operations and hooks are disconnected before the delete, so
    // nothing can reach the window while it is being destroyed.
    findReplaceFormWindow = nullptr;
    FindOperations().SetUi(nullptr);
    SetSearchHooks({});
    delete form;
}

model::TDoc* FindTargetDocument() { return docwindow::ActiveDocument(); }

namespace {
// Null until SetFindStyleChooser is called; ChooseConditionStyle returns false until then.
FindStyleChooser styleChooser = nullptr;
}  // namespace

void SetFindStyleChooser(FindStyleChooser chooser) { styleChooser = chooser; }
QUILLORA_SERVICE_PORT(SetFindStyleChooser, styleChooser != nullptr);

namespace {

FindConditionDialogs conditionDialogs;

// A condition changed: the marks of the last search no longer stand for it, and the window's
// format lines and hints follow.
void ConditionChanged(int box) {
    // Only box 0 affects what is found; a changed replace condition leaves the result marks in
    // place.
    if (box == 0 && DocDispatcherExists())
        DocDispatcher().ClearFindResultMarks();
    if (findReplaceFormWindow && findReplaceFormWindow->HasWindow())
        findReplaceFormWindow->UpdateLayout(false);
}

}  // namespace

// The chooser works on a copy of the name, so cancelling leaves the condition as it was. True
// means that a style was chosen and the window updated.
bool ChooseConditionStyle(int box) {
    if (!styleChooser)
        return false;
    TFindFormat& format = box == 0 ? FindFormat() : ReplaceFormat();
    std::u16string name = format.Style;
    if (!styleChooser(name))
        return false;
    format.Style = name;
    ConditionChanged(box);
    return true;
}

void SetFindConditionDialogs(const FindConditionDialogs& dialogs) { conditionDialogs = dialogs; }

// Runs the dialog for the font (0), paragraph (1) or language (3) condition. Style, number 2, goes
// through ChooseConditionStyle and returns false here. Each dialog edits a copy, so a missing or
// cancelled dialog changes nothing.
bool ChooseCondition(int box, int condition) {
    TFindFormat& format = box == 0 ? FindFormat() : ReplaceFormat();
    std::int32_t& language = format.Chars.slots[model::CharSlot::Language];
    switch (condition) {
    case 0: {
        if (!conditionDialogs.font)
            return false;
        model::CharFormat chars = format.Chars;
        // Only the find conditions can ask for any highlight at all.
        if (!conditionDialogs.font(chars, box == 0 ? 1 | 8 : 1))
            return false;
        // The language has its own dialog, so the value it had before is put back over whatever
        // the font dialog left in that slot.
        chars.slots[model::CharSlot::Language] = language;
        format.Chars = chars;
        break;
    }
    case 1: {
        if (!conditionDialogs.paragraph)
            return false;
        model::ParFormat paragraph = format.Paragraph;
        if (!conditionDialogs.paragraph(paragraph))
            return false;
        format.Paragraph = paragraph;
        break;
    }
    case 3: {
        if (!conditionDialogs.language)
            return false;
        // With no language condition, the dialog starts from 0, since the marker for no condition
        // is not a language.
        std::uint32_t chosen = language == kNoCharCondition ? 0 : static_cast<std::uint32_t>(language);
        if (!conditionDialogs.language(chosen, box == 0 ? u"Find Language" : u"Replace with Language"))
            return false;
        language = static_cast<std::int32_t>(chosen);
        break;
    }
    default:
        return false;
    }
    ConditionChanged(box);
    return true;
}

namespace {

// Searches the menu tree for the separator with tag 3677 and returns the menu that directly holds
// it, or null. Saved searches are listed above that separator.
TMenuItem* SavedSearchSubmenu(TMenuItem* menu) {
    for (int i = 0; i < menu->GetCount(); ++i) {
        TMenuItem* item = menu->GetItem(i);
        if (item->IsSeparator() && item->Tag == 3677)
            return menu;
        if (TMenuItem* found = item->GetCount() > 0 ? SavedSearchSubmenu(item) : nullptr)
            return found;
    }
    return nullptr;
}

}  // namespace

void FillSavedSearchMenu(TMenuItem* root) {
    TMenuItem* submenu = root ? SavedSearchSubmenu(root) : nullptr;
    if (!submenu)
        return;
    // Removes the old entries down to the separator, which itself stays, as do the items below it.
    // Each item is first taken out of the menu and then freed.
    while (submenu->GetCount() > 0 && !(submenu->GetItem(0)->IsSeparator() && submenu->GetItem(0)->Tag == 3677)) {
        TMenuItem* old = submenu->GetItem(0);
        submenu->Delete(0);
        delete old;
    }
    const std::vector<TSavedSearch>& searches = SavedSearches();
    for (std::size_t i = 0; i < searches.size(); ++i) {
        auto* item = new TMenuItem(submenu);
        item->SetCaptionW(searches[i].Name);
        // The handler keeps the position, not a reference to the search, since the list can change
        // while the menu exists; ApplySavedSearch checks the index.
        const int index = static_cast<int>(i);
        item->OnClick = [index](TObject*) {
            FindReplaceForm().ApplySavedSearch(index);
            if (commands::Shell().Installed())
                commands::Shell().RequestRefresh();
        };
        // Inserting at the entry's own index keeps the list order and pushes the separator down
        // behind the entries.
        submenu->Insert(index, item);
    }
}

// Returns true when the option byte has changed. If the window stores 3, stored and synced are
// both 3 and nothing happens; if the settings are then set to 9, the byte becomes 9 and the
// window's boxes follow.
bool AdoptStoredFindOptions() {
    // Only a change made to the settings since the find state last met them is taken up.
    const std::int32_t stored = Options().FindTextFlags & 0xFF;
    if (stored == syncedFindFlags)
        return false;
    // Updated even if the option byte already has this value, so the same change isn't looked at
    // again.
    syncedFindFlags = stored;
    if (FindOptions() == stored)
        return false;
    FindOptions() = static_cast<std::uint8_t>(stored);
    if (findReplaceFormWindow && findReplaceFormWindow->LayoutReady)
        findReplaceFormWindow->UpdateLayout(false);
    return true;
}

// Called after the settings change: takes up new find options and cuts the histories to the new
// limit. Without a ready window only the options are handled.
void FindSettingsChanged() {
    AdoptStoredFindOptions();
    if (findReplaceFormWindow && findReplaceFormWindow->LayoutReady)
        findReplaceFormWindow->TrimHistories();
}

}  // namespace proofing
