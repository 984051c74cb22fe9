/*
 * Runs one floating window that finds words repeated too close together, finds overlong sentences
 * and lists how often words occur in the active document. The searches read their limits from the
 * edit fields, store them in the options and mark what they find as the document's selection. For
 * the frequencies, RefreshFrequencies has the document's table counted, turns it into entries_ and
 * fills the list box, whose rows must stay in step with entries_ because selection, drawing and
 * tips go by index. Busy and Aborted keep half-built or missing entries from being used, and Ready
 * mutes the controls while code sets them. The user's word lists are kept per language.
 */
#include "proofing/analysis/OverusedWords.h"

#include <algorithm>
#include <cstring>

#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "commands/HotKeys.h"
#include "docwindow/ActiveDocument.h"
#include "editing/UndoHistory.h"
#include "framework/App.h"
#include "framework/CodePages.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/Forms.h"
#include "framework/forms/Hints.h"
#include "framework/Menus.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "proofing/analysis/OverusedWordsData.h"
#include "proofing/analysis/OverusedWordsSearch.h"
#include "proofing/analysis/WordFrequencies.h"
#include "shell/MessageBoxes.h"
#include "shell/Languages.h"
#include "shell/mainwindow/MainForm.h"
#include "shell/settings/Options.h"
#include "proofing/spelling/WordForms.h"
#include "framework/StringLists.h"
#include "shell/clipboard/ClipboardManager.h"
#include "framework/base/Utils.h"
#include "platform/ServicePorts.h"

namespace proofing {

const TClass TOverusedWordsFormClass{"TOverusedWordsForm", &TFloatingNonModalFormClass,
                                     &CreateComponent<TOverusedWordsForm>, {}, {}, {}};

namespace {

constexpr int kOverusedWordsHelpContext = 20020;
// The one window of this kind, null until ShowOverusedWords creates it. The form's destructor and
// FreeOverusedWordsForm both reset it, so it does not outlive the object.
TOverusedWordsForm* overusedWordsWindow = nullptr;

// Asked afresh by each action, because the window is not modal and another document may have
// become active since. The result can be null, and callers test for that.
model::TDoc* TargetDocument() { return docwindow::ActiveDocument(); }

// The documents whose frequency tables an unwanted-words change reaches: every open document,
// the Vodedi Daru and the active one.
std::vector<model::TDoc*> DocumentsWithFrequencyTables(model::TDoc& active) {
    // VodediDaru() may return null and either extra document may already be in the list; both
    // cases are skipped below, so no table is changed twice.
    std::vector<model::TDoc*> documents = commands::Shell().OpenDocuments();
    for (model::TDoc* more : {commands::Shell().VodediDaru(), &active})
        if (more && std::find(documents.begin(), documents.end(), more) == documents.end())
            documents.push_back(more);
    return documents;
}

// The browse commands run the searches with the command manager's flag 4: no "not found" box.
bool QuietSearch() { return (commands::CommandManager().flags & commands::CommandFlag::Browsing) != 0; }

// The parts of a group's text ("go / went / gone").
std::vector<std::string> GroupParts(const std::string& text) {
    // Cuts at " / " with its blanks, so a slash inside a word does not split it. In "go / went /
    // gone" the separators are found at 2 and 9, and the parts start at 0, 5 and 12. A text
    // without a separator comes back as its only part.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find(" / ", start);
        parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            return parts;
        start = bar + 3;
    }
}

// The view buttons: picture (command id), hint and the option bit (bit 4 for both orders).
struct ViewButtonKind {
    std::int32_t image;
    const char* hint;
    unsigned bit;
};
// The order matters: ViewButtonClick treats the first two positions as a pair of alternatives over
// one bit and the others as switches of their own, and UpdateControls shows position 1 as down
// when that bit is clear.
constexpr ViewButtonKind kViewButtons[6] = {
    {1000000015, "Sort in alphabetical order", OverusedFlag::Alphabetical},
    {1000000016, "Sort by frequency", OverusedFlag::Alphabetical},
    {1000000030, "Bring unwanted words to top", OverusedFlag::UnwantedFirst},
    {1000000031, "Group inflected forms", OverusedFlag::GroupInflected},
    {1000000032, "Report numerals", OverusedFlag::Numerals},
    {1000000033, "Report phrases", OverusedFlag::Phrases},
};

constexpr COLORREF kUnwantedColour = 255;  // red
// Room kept between an entry's text and its count.
constexpr int kCountGap = 15;

// The row the tip over a cut-off entry shows: set when the list answers the tip's question,
// read by the tip overusedWordsWindow as it measures and paints.
struct EntryTip {
    // The texts are copies, so the tip can still paint after entries_ has been rebuilt.
    std::u16string text, count;
    bool unwanted = false;
    RECT row{};  // screen rectangle of the row
    int textWidth = 0, countWidth = 0;
    // The list's font, copied: the tip may paint after the overusedWordsWindow has gone.
    std::string fontName;
    int fontHeight = 0;
    std::uint8_t fontCharset = 0;
};
// One record is shared by the list and the tip window: EntryHint fills it before the tip is made,
// and MeasureTip and Paint read it afterwards.
EntryTip& Tip() {
    static EntryTip tip;
    return tip;
}

// The tip over an entry that the list cuts: the whole text with its count, exactly over the row.
class TOverusedWordsLstBxHintWindow : public THintWindow {
public:
    explicit TOverusedWordsLstBxHintWindow(TComponent* owner) : THintWindow(owner) { Color = clInfoBk; }
    static THintWindow* Make(TComponent* owner) { return new TOverusedWordsLstBxHintWindow(owner); }
    RECT MeasureTip(int, const std::string&) override {
        const EntryTip& tip = Tip();
        // Two pixels left of the row and one above it; the overusedWordsWindow adds 2 to each side's size.
        RECT rect{tip.row.left - 2, tip.row.top - 1, 0, 0};
        // The constants add up to 23 pixels, the same as the margins and gap in EntryHint's test
        // of whether a row is cut (4 + 15 + 4). A text 200 wide with a count 20 wide thus gives a
        // rectangle 243 wide. If one of the two sums changes, the other has to follow.
        rect.right = rect.left + tip.textWidth + 10 + tip.countWidth + kCountGap - 2;
        rect.bottom = rect.top + (tip.row.bottom - tip.row.top);
        return rect;
    }

protected:
    void Paint(HDC) override {
        const EntryTip& tip = Tip();
        RECT client{0, 0, Width(), Height()};
        Canvas.Brush()->SetColor(clInfoBk);
        Canvas.FillRect(client);
        // The name is empty only when no font was recorded; the canvas then keeps its own font.
        if (!tip.fontName.empty()) {
            Canvas.Font()->SetName(tip.fontName);
            Canvas.Font()->SetHeight(tip.fontHeight);
            Canvas.Font()->SetCharset(tip.fontCharset);
            Canvas.Font()->SetStyle(0);
        }
        Canvas.Font()->SetColor(tip.unwanted ? static_cast<TColor>(kUnwantedColour) : clInfoText);
        Canvas.Brush()->SetStyle(bsClear);
        const int rowHeight = tip.row.bottom - tip.row.top;
        // The row's text starts 4 pixels in; the tip lies 2 pixels further left, inside its border.
        Canvas.TextOutW(5, (rowHeight - Canvas.TextHeight()) / 2, tip.text);
        // Bold must be set before the count is measured, because the count is placed from the
        // right edge by its width and bold digits are wider.
        Canvas.Font()->SetStyle(Canvas.Font()->Style() | fsBold);
        const int countWidth = Canvas.TextWidthW(tip.count);
        Canvas.TextOutW(client.right - 4 - countWidth, (rowHeight - Canvas.TextHeight()) / 2, tip.count);
    }
};

}  // namespace

// Puts a blank between groups of three digits, working from the right so that the positions still
// to come are not shifted. 1234567 has seven digits: a blank goes in at 4, then at 1, giving "1
// 234 567". With three digits or fewer the loop does not run.
std::string GroupedCount(int count) {
    std::string digits = std::to_string(count);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), " ");
    return digits;
}

// Builds one line per entry, text and count parted by a tab, as in "the", tab, "1 234". Line
// breaks go between entries and not after the last. Testing whether the text is empty is enough to
// know the first entry, since every line adds at least its tab.
std::u16string FrequencyListText(const std::vector<FrequencyListEntry>& entries) {
    std::u16string text;
    for (const FrequencyListEntry& entry : entries) {
        if (!text.empty())
            text += u"\r\n";
        text += AnsiToWideCP(entry.text, 1252) + u"\t" +
                Utf8ToWide(GroupedCount(static_cast<int>(entry.occurrences.size())));
    }
    return text;
}

TOverusedWordsForm::TOverusedWordsForm(TComponent* owner) : TFloatingNonModalForm(owner) {
    SetHelpTopic(kOverusedWordsHelpContext);
    Placement = 1;
}

// The global is cleared only if it still points here. FreeOverusedWordsForm has already reset it
// by then, but a form deleted in another way would leave it dangling.
TOverusedWordsForm::~TOverusedWordsForm() {
    if (overusedWordsWindow == this)
        overusedWordsWindow = nullptr;
}

// Looks the controls up by name once the form's resource has been read, then attaches the
// handlers. If a single control is missing the method returns before attaching any handler and
// before creating the view buttons.
void TOverusedWordsForm::ResourcesRead() {
    TFloatingNonModalForm::ResourcesRead();
    PgCtrl = FindComponentAs<TPageControl>(this, "PgCtrl");
    TooCloseTabSheet = FindComponentAs<TTabSheet>(this, "TooCloseTabSheet");
    StatsTabSheet = FindComponentAs<TTabSheet>(this, "StatsTabSheet");
    SentTabSheet = FindComponentAs<TTabSheet>(this, "SentTabSheet");
    InflectChkBx = FindComponentAs<TCheckBox>(this, "InflectChkBx");
    HomophoneChkBx = FindComponentAs<TCheckBox>(this, "HomophoneChkBx");
    MinDistUpDnEdt = FindComponentAs<TUpDownEdit>(this, "MinDistUpDnEdt");
    PrevBtn = FindComponentAs<TButton>(this, "PrevBtn");
    NextBtn = FindComponentAs<TButton>(this, "NextBtn");
    IgnoreBtn = FindComponentAs<TButton>(this, "IgnoreBtn");
    WordLstBx = FindComponentAs<TListBox>(this, "WordLstBx");
    AbortedPanel = FindComponentAs<TPanel>(this, "AbortedPanel");
    ResumeBtn = FindComponentAs<TButton>(this, "ResumeBtn");
    PrevOccurBtn = FindComponentAs<TButton>(this, "PrevOccurBtn");
    NextOccurBtn = FindComponentAs<TButton>(this, "NextOccurBtn");
    SelAllBtn = FindComponentAs<TButton>(this, "SelAllBtn");
    SentSizeEdt = FindComponentAs<TUpDownEdit>(this, "SentSizeEdt");
    SentPrevBtn = FindComponentAs<TButton>(this, "SentPrevBtn");
    SentNextBtn = FindComponentAs<TButton>(this, "SentNextBtn");
    CloseBtn = FindComponentAs<TButton>(this, "CloseBtn");
    AddToUnwantedBtn = FindComponentAs<TButton>(this, "AddToUnwantedBtn");
    RmvFromUnwantedBtn = FindComponentAs<TButton>(this, "RmvFromUnwantedBtn");
    InflectBtn = FindComponentAs<TButton>(this, "InflectBtn");
    HomophoneBtn = FindComponentAs<TButton>(this, "HomophoneBtn");
    IgnoredBtn = FindComponentAs<TButton>(this, "IgnoredBtn");
    UnwantedBtn = FindComponentAs<TButton>(this, "UnwantedBtn");
    if (!PgCtrl || !TooCloseTabSheet || !StatsTabSheet || !SentTabSheet || !InflectChkBx || !HomophoneChkBx ||
        !MinDistUpDnEdt || !PrevBtn || !NextBtn || !IgnoreBtn || !WordLstBx || !AbortedPanel || !ResumeBtn ||
        !PrevOccurBtn || !NextOccurBtn || !SelAllBtn || !SentSizeEdt || !SentPrevBtn || !SentNextBtn || !CloseBtn ||
        !AddToUnwantedBtn || !RmvFromUnwantedBtn || !InflectBtn || !HomophoneBtn || !IgnoredBtn ||
        !UnwantedBtn)
        return;
    UnwantedBtn->OnClick = [this](TObject*) { EditUnwantedWords(); };
    InflectBtn->OnClick = [this](TObject*) { EditWordList(1); };
    HomophoneBtn->OnClick = [this](TObject*) { EditWordList(2); };
    IgnoredBtn->OnClick = [this](TObject*) { EditWordList(0); };
    AddToUnwantedBtn->Hint = "Add highlighted item to Unwanted Words & Phrases";
    RmvFromUnwantedBtn->Hint = "Remove highlighted item from Unwanted Words & Phrases";
    AddToUnwantedBtn->OnClick = [this](TObject*) { ChangeUnwanted(true); };
    RmvFromUnwantedBtn->OnClick = [this](TObject*) { ChangeUnwanted(false); };
    PrevBtn->OnClick = [this](TObject*) { FindRepetitionClick(false); };
    NextBtn->OnClick = [this](TObject*) { FindRepetitionClick(true); };
    IgnoreBtn->OnClick = [this](TObject*) { IgnoreClick(); };
    SentPrevBtn->OnClick = [this](TObject*) { FindSentenceClick(false); };
    SentNextBtn->OnClick = [this](TObject*) { FindSentenceClick(true); };
    PrevOccurBtn->OnClick = [this](TObject*) { StepOccurrence(false); };
    NextOccurBtn->OnClick = [this](TObject*) { StepOccurrence(true); };
    SelAllBtn->OnClick = [this](TObject*) { SelectAllOccurrences(); };
    WordLstBx->OnDblClick = [this](TObject*) { SelectAllOccurrences(); };
    WordLstBx->OnClick = [this](TObject*) { UpdateControls(); };
    // Aborted has to be cleared first, because RefreshFrequencies returns at once while it is set.
    ResumeBtn->OnClick = [this](TObject*) {
        Aborted = false;
        RefreshFrequencies(false);
    };
    CloseBtn->OnClick = [this](TObject*) { Close(); };
    // Ties a check box to one option bit. The handler captures the box and the bit by value, since
    // it outlives this helper. Setting a box from UpdateControls may raise the click as well, and
    // the test of Ready keeps that from writing the options. UpdateControls then enables or
    // disables the button that edits the matching word list.
    auto box = [this](TCheckBox* check, unsigned bit) {
        check->OnClick = [this, check, bit](TObject*) {
            if (!Ready)
                return;
            if (check->Checked())
                Options().OWFlags |= static_cast<std::int32_t>(bit);
            else
                Options().OWFlags &= ~static_cast<std::int32_t>(bit);
            UpdateControls();
        };
    };
    box(InflectChkBx, OverusedFlag::InflectedForms);
    box(HomophoneChkBx, OverusedFlag::Homophones);
    WordLstBx->OnDrawItem = [this](TWinControl*, int index, const RECT& rect, UINT) { DrawEntry(index, rect); };
    WordLstBx->OnHintShow = [this](TMessage& message) { EntryHint(message); };
    WordLstBxPopupMenu = new TPopupMenu(this);
    auto* sendItem = new TMenuItem(WordLstBxPopupMenu);
    sendItem->SetCaption("Send to &Clipboard");
    sendItem->OnClick = [this](TObject*) { SendToClipboard(); };
    WordLstBxPopupMenu->Items()->Add(sendItem);
    WordLstBx->SetContextMenu(WordLstBxPopupMenu);
    // The view buttons are made here in code. The command id serves only to pick the picture, with
    // a negative image index replaced by 0; the click passes the position in kViewButtons, not the
    // command id.
    for (int i = 0; i < 6; ++i) {
        auto* button = new commands::TCommandBarButton(this);
        button->SetParent(StatsTabSheet);
        button->Tag = kViewButtons[i].image;
        button->ImageIndex = std::max(0, commands::GetCommandImageIndex(kViewButtons[i].image));
        button->Hint = kViewButtons[i].hint;
        button->OnClick = [this, i](TObject*) { ViewButtonClick(i); };
        ViewButtons[static_cast<std::size_t>(i)] = button;
    }
    PlaceViewButtons();
    // Changing the page and activating the window are the moments when the list catches up with
    // edits made in the document. Both may call freely, because RefreshFrequencies returns early
    // when nothing it depends on has changed.
    PgCtrl->OnChange = [this](TObject*) { RefreshFrequencies(false); };
    OnActivate = [this](TObject*) { RefreshFrequencies(false); };
    // The sentence's word count goes with the window's focus, and the panels come back (an
    // empty message of its own would leave the bar blank).
    OnDeactivate = [](TObject*) { model::GetDocumentServices().ClearStatusNote(); };
}

// Pages are numbered 0 for repetitions, 1 for frequencies and 2 for sentences, the numbers
// BrowseOverusedWords is called with. Any other number leaves the page as it is.
void TOverusedWordsForm::SelectPage(int page) {
    TTabSheet* sheets[] = {TooCloseTabSheet, StatsTabSheet, SentTabSheet};
    if (PgCtrl && page >= 0 && page < 3)
        PgCtrl->SetActivePage(sheets[page]);
}

// Searches for the next or previous repetition with the distance and options shown in the window.
// BrowseOverusedWords also calls it while the window may be hidden, so an invalid distance first
// brings the window up and then has the field validated; no search is made in that case.
void TOverusedWordsForm::FindRepetitionClick(bool next) {
    model::TDoc* document = TargetDocument();
    if (!document || !MinDistUpDnEdt)
        return;
    if (!MinDistUpDnEdt->IsValid()) {
        ShowFloating(true);
        if (HasWindow())
            SetForegroundWindow(Handle());
        MinDistUpDnEdt->Validate();
        return;
    }
    Options().OWMinDistance = MinDistUpDnEdt->Value();
    // The inflection box is stored again just before the search because the search takes its
    // options from OWFlags. The homophone bit is used as its own handler last left it.
    if (InflectChkBx->Checked())
        Options().OWFlags |= OverusedFlag::InflectedForms;
    else
        Options().OWFlags &= ~static_cast<std::int32_t>(OverusedFlag::InflectedForms);
    if (document->IsEditingHeaderFooter())
        commands::CommandManager().ExecuteCommand(7200);
    const RepetitionFound found =
        FindRepetition(*document, next, Options().OWMinDistance, static_cast<unsigned>(Options().OWFlags));
    // The search may have set or removed the repetition mark in the selection, and the Ignore
    // button is enabled by that mark.
    UpdateControls();
    if (!found.found && !QuietSearch())
        ShowInfoMessage("No word repetitions.");
}

// Works like FindRepetitionClick, with the longest allowed sentence as its limit. A hit shows its
// word count as a status note, which stays until the window loses the focus and OnDeactivate
// clears it.
void TOverusedWordsForm::FindSentenceClick(bool next) {
    model::TDoc* document = TargetDocument();
    if (!document || !SentSizeEdt)
        return;
    if (!SentSizeEdt->IsValid()) {
        ShowFloating(true);
        if (HasWindow())
            SetForegroundWindow(Handle());
        SentSizeEdt->Validate();
        return;
    }
    Options().OWSentSize = SentSizeEdt->Value();
    const SentenceFound found = FindOverlongSentence(*document, next, Options().OWSentSize);
    if (found.found) {
        model::GetDocumentServices().ShowStatusNote(Utf8ToWide("Words in sentence: " + std::to_string(found.words)));
    } else if (!QuietSearch()) {
        ShowInfoMessage("No overlong sentences.");
    }
}

// Works only on a marked repetition, where the first and the last range of the selection are the
// two words. They are stored as one line, such as "problem,problematic", the same form
// EditWordList keeps, in the list of the language found at the first word.
void TOverusedWordsForm::IgnoreClick() {
    model::TDoc* document = TargetDocument();
    if (!document || !HasRepetitionMark(*document))
        return;
    const model::DocRange first = document->selection->GetRange(0);
    const model::DocRange last = document->selection->Last();
    std::string a, b;
    document->GetRangeAnsiText(first, a);
    document->GetRangeAnsiText(last, b);
    TOverusedWords_LangData& data =
        GetOverusedWordsData(document->GetLanguageAt(first.start.paragraph, first.start.offset));
    data.IgnoredPairs.Add(a + "," + b);
    StoreOverusedWordsData();
    // Start and end are the same position, so the selection shrinks to a caret behind the first
    // word. The pair is then no longer marked.
    document->SetSelection(first.end.paragraph, first.end.offset, 0, first.end.offset, first.end.paragraph);
    document->Repaint();
    UpdateControls();
}

// Brings the frequency list up to date, and does nothing unless the statistics page is showing and
// no stopped count is pending. With resortOnly it keeps the entries it has and only orders and
// shows them again; otherwise it counts and rebuilds them, unless document, undo serials and
// listing options are those of the last run.
void TOverusedWordsForm::RefreshFrequencies(bool resortOnly) {
    model::TDoc* document = TargetDocument();
    if (!PgCtrl || PgCtrl->ActivePage() != StatsTabSheet || !document || Aborted)
        return;
    const unsigned allFlags = static_cast<unsigned>(Options().OWFlags);
    const unsigned flags = allFlags & 0x78u;  // the bits that decide what is listed
    const std::int32_t serial1 = document->GetLastOperationSerial();
    const std::int32_t serial2 = editing::NextRedoSerial(*document);
    // The table is current when both stamps match the document's undo state: the last operation
    // and the next one to redo. EditUnwantedWords spoils a stamp on purpose to force a new count.
    const bool current = document->frequencies.exists && document->frequencies.stamp1 == serial1 &&
                         document->frequencies.stamp2 == serial2;
    if (!resortOnly && current && keyDocument_ == document && keySerial_ == serial1 && keySerial2_ == serial2 &&
        keyFlags_ == flags)
        return;
    std::string remembered;
    int formerRow = 0;
    if (const Entry* selected = SelectedEntry()) {
        // Only the first part of a group is remembered, so "go / went / gone" is remembered as
        // "go". That lets the entry be found again whether the next list is grouped or not.
        remembered = selected->text.substr(0, selected->text.find(" / "));
        // The row's distance from the top of the visible list, used at the end to put the
        // selection back at the same height. It is negative when the selection was scrolled out
        // above.
        formerRow = WordLstBx->GetItemIndex() - WordLstBx->GetTopIndex();
    }
    // Messages are handled during the count, so the list may be asked to paint, show a tip or copy
    // itself. While Busy is set, those methods leave entries_ alone.
    Busy = true;
    if (!resortOnly) {
        commands::TCommandManager& manager = commands::CommandManager();
        // A stop request left over from earlier would otherwise end the new count at once.
        manager.flags &= ~commands::CommandFlag::StopRequested;
        FrequencyCountHooks hooks;
        hooks.processMessages = [] {
            if (App)
                App->DrainMessages();
            if (MainForm)
                MainForm->SetBusyCursor();
        };
        SetFrequencyCountHooks(hooks);
        bool counted = false;
        {
            // Esc in the program's windows asks the counting to stop.
            struct EscapeWatch {
                commands::TCommandManager& manager;
                explicit EscapeWatch(commands::TCommandManager& m) : manager(m) {
                    manager.flags |= commands::CommandFlag::LongSearch;
                    if (commands::HotKeyManagerExists())
                        commands::HotKeyManager().RegisterEscapeHotKey();
                }
                ~EscapeWatch() {
                    if (commands::HotKeyManagerExists())
                        commands::HotKeyManager().UnregisterEscapeHotKey();
                    manager.flags &= ~commands::CommandFlag::LongSearch;
                }
            } watch(manager);
            // Messages are handled between the steps: the program's windows stay disabled
            // meanwhile, so that no click edits the document being counted.
            const HWND focused = GetFocus();
            TDisabledWindow* disabled = DisableThreadWindows(nullptr);
            counted = CountWordFrequencies(*document);
            ReenableWindows(disabled);
            // Disabling the windows can take the focus away. It is given back only if the former
            // window still exists and is visible and nothing else has the focus by now.
            if (focused && IsWindow(focused) && IsWindowVisible(focused) && !GetFocus())
                SetFocus(focused);
        }
        // The hooks are needed for this count alone, so they are removed before the result is
        // used.
        SetFrequencyCountHooks({});
        entries_.clear();
        if (!counted) {
            manager.flags &= ~commands::CommandFlag::StopRequested;
            // A stopped count leaves the list empty and shows the panel with the Resume button.
            // Aborted also blocks later refreshes, so that activating the window does not start
            // the long count again by itself.
            Aborted = true;
        } else {
            const model::WordFrequencyTable& table = document->frequencies;
            for (std::size_t e = 0; e < table.entries.size(); ++e) {
                // offsets[e] is a byte offset into the shared record buffer, where the records of
                // entry e lie one after another. The first record holds the count and the marks
                // for the whole entry; the others are read for their positions.
                const auto* records = reinterpret_cast<const model::FrequencyRecord*>(table.records.Data() + table.offsets[e]);
                if ((records->numeral && !(flags & OverusedFlag::Numerals)) ||
                    (records->phrase && !(flags & OverusedFlag::Phrases)))
                    continue;
                Entry entry;
                entry.text = table.entries[e];
                entry.unwanted = records->unwanted != 0;
                entry.phrase = records->phrase != 0;
                for (int i = 0; i < records->count; ++i) {
                    model::DocRange range{};
                    // An occurrence lies within one paragraph, so the same paragraph number serves
                    // as start and end.
                    model::MakeDocRange(records[i].paragraph, records[i].start, records[i].paragraph, records[i].end, range);
                    entry.occurrences.push_back(range);
                }
                entries_.push_back(std::move(entry));
            }
            // Grouping comes after the numerals and phrases have been filtered out, and before
            // sorting, so that groups are ordered by their combined occurrences. It uses the word
            // lists of the language the table was counted in.
            if (flags & OverusedFlag::GroupInflected)
                GroupInflectedForms(entries_, GetOverusedWordsData(table.language));
        }
    }
    Busy = false;
    if (!Aborted) {
        const bool alphabetical = allFlags & OverusedFlag::Alphabetical;
        // Equal counts fall back to the order of the words, so the list looks the same after each
        // refresh. The order bit is read from the unmasked options, because a change of order
        // calls for a resort and not for a count.
        std::stable_sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
            if (alphabetical || a.occurrences.size() == b.occurrences.size())
                return CompareWords(a.text, b.text) < 0;
            return a.occurrences.size() > b.occurrences.size();
        });
        // The partition is stable, so the chosen order holds within the unwanted entries and
        // within the rest.
        if (flags & OverusedFlag::UnwantedFirst)
            std::stable_partition(entries_.begin(), entries_.end(), [](const Entry& e) { return e.unwanted; });
    }
    // The rows are drawn from the entries; the items carry their texts for keys and readers.
    WordLstBx->Items.BeginUpdate();
    WordLstBx->Items.Clear();
    for (const Entry& entry : entries_)
        WordLstBx->Items.AddWide(AnsiToWideCP(entry.text, 1252));
    WordLstBx->Items.EndUpdate();
    // The remembered entry again; with grouping, the group that now holds it.
    int selected = -1;
    if (!remembered.empty()) {
        // An exact match of the text is tried first. With grouping, a remembered "went" has no
        // entry of its own and is then looked for among the parts of each group. If neither finds
        // it, the first entry is selected.
        for (std::size_t i = 0; i < entries_.size() && selected < 0; ++i)
            if (entries_[i].text == remembered)
                selected = static_cast<int>(i);
        if (selected < 0 && (flags & OverusedFlag::GroupInflected))
            for (std::size_t i = entries_.size(); i-- > 0 && selected < 0;) {
                const std::vector<std::string> parts = GroupParts(entries_[i].text);
                if (std::any_of(parts.begin(), parts.end(),
                                [&](const std::string& part) { return CompareWords(part, remembered) == 0; }))
                    selected = static_cast<int>(i);
            }
    }
    if (selected < 0 && !entries_.empty())
        selected = 0;
    WordLstBx->SetItemIndex(selected);
    if (selected >= 0) {
        // The selection keeps its row where it can.
        const int rowHeight = std::max(1, WordLstBx->ItemHeight());
        const RECT client = WordLstBx->ClientArea();
        const int visible = std::max(1, static_cast<int>((client.bottom - client.top) / rowHeight));
        // With 20 visible rows, an entry now at 40 that stood on row 5 gives a top index of 35 and
        // keeps its row. Had it stood on row 25, outside the list, 40 - 20 + 1 = 21 wins and puts
        // it on the last row. The outer minimum stops the top from passing the selection when the
        // former row was negative.
        WordLstBx->SetTopIndex(std::min(selected, std::max(std::max(0, selected - formerRow), selected - visible + 1)));
    }
    if (!resortOnly) {
        // The serials read before the count are kept, not fresh ones, so a document that changed
        // since then does not match. After a stopped count the null document makes the next
        // refresh count again.
        keyDocument_ = Aborted ? nullptr : document;
        keySerial_ = serial1;
        keySerial2_ = serial2;
        keyFlags_ = flags;
    }
    UpdateControls();
}

// Holds the dialog that edits a word list, installed through SetOverusedListEditor. It is empty
// until then, and the two edit methods return without doing anything.
static OverusedListEditor& OverusedWordsListEditor() {
    static OverusedListEditor editor;
    return editor;
}

// Asks the word list itself and not the entry's mark. A group counts as unwanted as soon as one of
// its parts is in the list, so the Remove button is then offered for the whole group.
bool TOverusedWordsForm::SelectedIsUnwanted() {
    model::TDoc* document = TargetDocument();
    const Entry* entry = SelectedEntry();
    if (!document || !entry)
        return false;
    const TOverusedWords_LangData& data = GetOverusedWordsData(document->frequencies.language);
    const std::vector<std::string> parts = GroupParts(entry->text);
    return std::any_of(parts.begin(), parts.end(), [&](const std::string& part) { return data.UnwantedWords.Contains(part); });
}

// Edits one of three lists: tag 0 is the ignored pairs, 1 the inflected forms and 2 the
// homophones. The tag also indexes the captions, labels and explanations below, so their order
// must match.
void TOverusedWordsForm::EditWordList(int tag) {
    model::TDoc* document = TargetDocument();
    if (!document || !OverusedWordsListEditor())
        return;
    // The language is that of the marked repetition if there is one, since its words are the
    // likely reason for editing, and otherwise that of the text at the caret.
    const model::DocPosition at = HasRepetitionMark(*document) ? document->selection->GetRange(0).start : document->cursor;
    const int language = document->GetLanguageAt(at.paragraph, at.offset);
    TOverusedWords_LangData& data = GetOverusedWordsData(language);
    // A reference into the stored data: assigning to it further down changes the list itself.
    std::vector<std::string>& lines =
        tag == 1 ? data.CustomInflected : tag == 2 ? data.CustomHomophones : data.IgnoredPairs.items;
    TStringList words;
    for (const std::string& line : lines)
        words.AddWide(AnsiToWideCP(line, 1252));
    static const char* const kCaptions[] = {"Words to ignore: ", "Inflected forms: ", "Homophones: "};
    static const char* const kLabels[] = {"Word to &ignore:", "&Inflected forms:", "&Homophones:"};
    static const char16_t* const kExplanations[] = {
        u"Enter word pairs.\rSeparate words with a comma.\r\rExample: problem,problematic",
        u"Enter sets of two or more words.\rSeparate words with a comma.\r\rExamples:\rclose,closing\rbad,worse,worst",
        u"Enter sets of two or more words.\rSeparate words with a comma.\r\rExamples:\rI,eye\rallusion,elusion,illusion"};
    const std::u16string caption =
        Utf8ToWide(kCaptions[tag]) + GetLangManager().GetLanguageName(static_cast<std::uint32_t>(language));
    OverusedListRules rules;
    rules.explanation = kExplanations[tag];
    rules.accepts = [pair = tag == 0](const std::u16string& line) { return AcceptsGroupLine(line, pair); };
    // The editor works on the copy in words, so when it returns false the stored list is
    // untouched.
    if (!OverusedWordsListEditor()(caption, Utf8ToWide(kLabels[tag]), words, rules))
        return;
    std::vector<std::string> edited;
    for (int i = 0; i < words.Count(); ++i)
        edited.push_back(WideToAnsiCP(words.GetWide(i), 1252));
    edited = NormalizeGroupLines(edited, tag == 0);
    if (tag == 0) {
        // The pairs are put in one by one through Add, as IgnoreClick does, instead of assigning
        // the lines.
        data.IgnoredPairs.items.clear();
        for (const std::string& pair : edited)
            data.IgnoredPairs.Add(pair);
    } else {
        lines = edited;
        // The indexes and the remembered inflections are derived from the old lines. Without these
        // two calls later searches could still go by groups the user has just removed.
        data.RebuildCustomGroupIndexes();
        ClearInflectionMemo();
    }
    StoreOverusedWordsData();
}

void TOverusedWordsForm::EditUnwantedWords() {
    model::TDoc* document = TargetDocument();
    if (!document || !OverusedWordsListEditor())
        return;
    // A counted table names the language its entries were judged by, so the list edited is the one
    // that colours them. Before any count the document's main language has to do.
    const int language = document->frequencies.exists ? document->frequencies.language : document->GetMainLanguage();
    TOverusedWords_LangData& data = GetOverusedWordsData(language);
    TStringList words;
    for (const std::string& line : data.UnwantedWords.items)
        words.AddWide(AnsiToWideCP(line, 1252));
    const std::u16string caption =
        u"Unwanted words: " + GetLangManager().GetLanguageName(static_cast<std::uint32_t>(language));
    if (!OverusedWordsListEditor()(caption, u"&Unwanted words && phrases:", words, {}))
        return;
    data.UnwantedWords.items.clear();
    for (int i = 0; i < words.Count(); ++i) {
        std::string line = WideToAnsiCP(words.GetWide(i), 1252);
        // Trims blanks at both ends and drops lines of blanks only. In "  very much " the first
        // letter is at 2 and the last at 10, so 10 - 2 + 1 = 9 characters are kept.
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos)
            data.UnwantedWords.Add(line.substr(first, line.find_last_not_of(' ') - first + 1));
    }
    StoreOverusedWordsData();
    // The records carry the unwanted marks, and the whole list may have changed, so each table is
    // made stale and counted again when next needed. Clearing keyDocument_ makes this window's own
    // list follow too.
    for (model::TDoc* counted : DocumentsWithFrequencyTables(*document))
        counted->frequencies.stamp1 = model::kStaleFrequencyStamp;
    keyDocument_ = nullptr;
    RefreshFrequencies(false);
}

// Adds the selected entry to the unwanted words or takes it out, part by part for a group. Unlike
// EditUnwantedWords it knows exactly which words change, so it corrects the marks in the counted
// tables in place and spares a new count.
void TOverusedWordsForm::ChangeUnwanted(bool add) {
    model::TDoc* document = TargetDocument();
    const Entry* selected = SelectedEntry();
    if (!document || !selected)
        return;
    // SelectedEntry gives a const pointer into entries_; the index reaches the same entry for
    // writing.
    const std::size_t index = static_cast<std::size_t>(selected - entries_.data());
    TOverusedWords_LangData& data = GetOverusedWordsData(document->frequencies.language);
    const std::vector<model::TDoc*> counted = DocumentsWithFrequencyTables(*document);
    for (const std::string& part : GroupParts(selected->text)) {
        if (add)
            data.UnwantedWords.Add(part);
        else
            data.UnwantedWords.Remove(part);
        for (model::TDoc* table : counted)
            MarkUnwantedInTable(*table, part, add);
    }
    StoreOverusedWordsData();
    Entry& entry = entries_[index];
    entry.unwanted = add;
    // A phrase with a single occurrence stays in the list only while it is unwanted, so it goes
    // together with its mark. The reference entry is not valid after the erase.
    if (!add && entry.phrase && entry.occurrences.size() == 1)
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    // The table changed under the same undo serials: the keys stay, only the order changes.
    RefreshFrequencies(true);
}

// Turns the selected row into its entry, or null without a window or a selection. The pointer
// leads into entries_ and is good only until the entries are rebuilt, sorted or erased.
const TOverusedWordsForm::Entry* TOverusedWordsForm::SelectedEntry() {
    if (!WordLstBx || !WordLstBx->HasWindow())
        return nullptr;
    const int index = WordLstBx->GetItemIndex();
    return index >= 0 && index < static_cast<int>(entries_.size()) ? &entries_[static_cast<std::size_t>(index)] : nullptr;
}

// Moves to the nearest occurrence after or before the caret and wraps round at the ends. It relies
// on the occurrences being in document order. With starts at 10, 50 and 90 in one paragraph and
// the caret at 50, next goes to 90 and then to 10, while previous goes to 10 and then to 90.
void TOverusedWordsForm::StepOccurrence(bool next) {
    model::TDoc* document = TargetDocument();
    const Entry* entry = SelectedEntry();
    if (!document || !entry || entry->occurrences.empty())
        return;
    if (document->IsEditingHeaderFooter())
        commands::CommandManager().ExecuteCommand(7200);
    const model::DocPosition caret = document->cursor;
    auto before = [&](const model::DocPosition& p) {
        return p.paragraph < caret.paragraph || (p.paragraph == caret.paragraph && p.offset < caret.offset);
    };
    const model::DocRange* target = nullptr;
    if (next) {
        for (const model::DocRange& r : entry->occurrences)
            if (!before(r.start) && !(r.start.paragraph == caret.paragraph && r.start.offset == caret.offset)) {
                target = &r;
                break;
            }
        if (!target)
            target = &entry->occurrences.front();
    } else {
        // There is no break here on purpose: each occurrence before the caret replaces the one
        // found earlier, which leaves the closest.
        for (const model::DocRange& r : entry->occurrences)
            if (before(r.start))
                target = &r;
        if (!target)
            target = &entry->occurrences.back();
    }
    document->SetSelection(target->start.paragraph, target->start.offset, 0, target->end.offset, target->end.paragraph);
    document->SelectionChanged();
    // The caret goes to the start of the occurrence, not its end. Previous looks for starts before
    // the caret, so from the end it would find the same occurrence again and never move on.
    document->cursor.paragraph = target->start.paragraph;
    document->cursor.offset = target->start.offset;
    document->ScrollToCaret(1);
    document->Repaint();
}

// Selects the occurrences as separate ranges of one selection. SetSelection first makes a single
// range from the first to the last occurrence; SetCount then makes room for one range each, and
// the loop overwrites them, so these steps must stay in this order.
void TOverusedWordsForm::SelectAllOccurrences() {
    model::TDoc* document = TargetDocument();
    const Entry* entry = SelectedEntry();
    if (!document || !entry || entry->occurrences.empty())
        return;
    const model::DocRange& first = entry->occurrences.front();
    const model::DocRange& last = entry->occurrences.back();
    document->SetSelection(first.start.paragraph, first.start.offset, 0, last.end.offset, last.end.paragraph);
    document->selection->SetCount(static_cast<int>(entry->occurrences.size()));
    for (std::size_t i = 0; i < entry->occurrences.size(); ++i)
        document->selection->GetRange(static_cast<int>(i)) = entry->occurrences[i];
    document->cursor.paragraph = first.start.paragraph;
    document->cursor.offset = first.start.offset;
    document->ScrollToCaret(entry->occurrences.size() == 1 ? 1 : 2);
    document->SelectionChanged();
    document->Repaint();
}

// Sets the controls from the options, the selection and the entries. Call it after anything that
// changes one of these. Ready is off meanwhile, so that the handlers do not take the changes for
// clicks by the user.
void TOverusedWordsForm::UpdateControls() {
    if (!PgCtrl)
        return;
    Ready = false;
    const unsigned flags = static_cast<unsigned>(Options().OWFlags);
    InflectChkBx->SetChecked(flags & OverusedFlag::InflectedForms);
    HomophoneChkBx->SetChecked(flags & OverusedFlag::Homophones);
    model::TDoc* document = TargetDocument();
    IgnoreBtn->SetEnabled(document && HasRepetitionMark(*document));
    InflectBtn->SetEnabled(flags & OverusedFlag::InflectedForms);
    HomophoneBtn->SetEnabled(flags & OverusedFlag::Homophones);
    AbortedPanel->SetVisible(Aborted);
    WordLstBx->SetVisible(!Aborted);
    const bool hasEntries = !Aborted && !entries_.empty();
    // The word list is asked only if there are entries, and then exactly one of the Add and Remove
    // buttons is enabled.
    const bool unwanted = hasEntries && SelectedIsUnwanted();
    AddToUnwantedBtn->SetEnabled(hasEntries && !unwanted);
    RmvFromUnwantedBtn->SetEnabled(hasEntries && unwanted);
    UnwantedBtn->SetEnabled(!Aborted);
    PrevOccurBtn->SetEnabled(hasEntries);
    NextOccurBtn->SetEnabled(hasEntries);
    SelAllBtn->SetEnabled(hasEntries);
    for (std::size_t i = 0; i < ViewButtons.size(); ++i) {
        const bool set = (flags & kViewButtons[i].bit) != 0;
        // Positions 0 and 1 show the same bit, the second one inverted, so one of the two orders
        // is down at any time.
        commands::SetButtonDown(ViewButtons[i], i == 1 ? !set : set);
    }
    Ready = true;
}

// The first two positions choose an order and only resort; the rest flip their bit and rebuild the
// list, because they bear on what is gathered from the table. Choosing the order already in force
// returns early: with the bit set, position 0 does nothing and position 1 clears it.
void TOverusedWordsForm::ViewButtonClick(int position) {
    if (!Ready || position < 0 || position >= static_cast<int>(ViewButtons.size()))
        return;
    const unsigned bit = kViewButtons[position].bit;
    std::int32_t& flags = Options().OWFlags;
    if (position < 2) {
        const bool alphabetical = position == 0;
        if (((flags & static_cast<std::int32_t>(bit)) != 0) == alphabetical)
            return;
        flags = alphabetical ? flags | static_cast<std::int32_t>(bit) : flags & ~static_cast<std::int32_t>(bit);
        RefreshFrequencies(true);
    } else {
        flags ^= static_cast<std::int32_t>(bit);
        RefreshFrequencies(false);
    }
    UpdateControls();
}

void TOverusedWordsForm::SendToClipboard() {
    // Opening the clipboard is the last test, so no refusal after it can leave the clipboard open.
    if (Busy || Aborted || !ClipboardManagerExists() || !ClipboardManager().Open(10000))
        return;
    ClipboardManager().SetWideText(FrequencyListText(entries_));
    ClipboardManager().Close();
}

// Lines the buttons up above the list, filling from the right so that the last one ends at the
// list's right edge. With a size of 22, a gap of 3 and that edge at 300, the last button starts at
// 278, the one before at 253 and the first at 153.
void TOverusedWordsForm::PlaceViewButtons() {
    if (!WordLstBx)
        return;
    const int size = ScaleForUi(22), gap = ScaleForUi(3);
    int left = WordLstBx->Left() + WordLstBx->Width() - size;
    const int top = WordLstBx->Top() - gap - size;
    for (auto it = ViewButtons.rbegin(); it != ViewButtons.rend(); ++it) {
        if (*it)
            (*it)->SetBounds(left, top, size, size);
        left -= size + gap;
    }
}

// Draws one row: the bold count at the right, then the text in the room left over, shortened with
// an ellipsis if needed. The background is filled before the tests, so a row without a usable
// entry is blank instead of keeping old pixels.
void TOverusedWordsForm::DrawEntry(int index, const RECT& rect) {
    TCanvas& canvas = WordLstBx->Canvas;
    canvas.FillRect(rect);
    if (Busy || Aborted || index < 0 || index >= static_cast<int>(entries_.size()))
        return;
    const Entry& entry = entries_[static_cast<std::size_t>(index)];
    if (entry.unwanted)
        canvas.Font()->SetColor(static_cast<TColor>(kUnwantedColour));
    canvas.Brush()->SetStyle(bsClear);
    const int height = rect.bottom - rect.top;
    const TFontStyles plain = canvas.Font()->Style();
    // The count comes first because its bold width decides where the text must end. In a row from
    // 0 to 200 with a count 30 wide, the count starts at 166 and the text gets 166 - 15 - 4 = 147
    // pixels.
    canvas.Font()->SetStyle(plain | fsBold);
    const std::u16string count = Utf8ToWide(GroupedCount(static_cast<int>(entry.occurrences.size())));
    const int countWidth = canvas.TextWidthW(count);
    const int countLeft = rect.right - 4 - countWidth;
    canvas.TextOutW(countLeft, rect.top + (height - canvas.TextHeight()) / 2, count);
    canvas.Font()->SetStyle(plain);
    const int room = countLeft - kCountGap - (rect.left + 4);
    canvas.TextOutW(rect.left + 4, rect.top + (height - canvas.TextHeight()) / 2,
                    canvas.EllipsizeText(AnsiToWideCP(entry.text, 1252), std::max(0, room)));
}

// Answers the list's question for a tip. The text is emptied first, so each early return means no
// tip; only a row whose text is cut gets as far as naming the tip window and its rectangle.
void TOverusedWordsForm::EntryHint(TMessage& message) {
    THintInfo& info = *reinterpret_cast<THintInfo*>(message.LParam);
    message.Result = 0;
    info.Text.clear();
    const int index = Busy || Aborted ? -1 : WordLstBx->ItemAtPos(info.ClientCursor);
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return;
    const Entry& entry = entries_[static_cast<std::size_t>(index)];
    EntryTip& tip = Tip();
    tip.text = AnsiToWideCP(entry.text, 1252);
    tip.count = Utf8ToWide(GroupedCount(static_cast<int>(entry.occurrences.size())));
    tip.unwanted = entry.unwanted;
    tip.fontName = WordLstBx->Font.Name();
    tip.fontHeight = WordLstBx->Font.Height();
    tip.fontCharset = WordLstBx->Font.Charset();
    TCanvas& canvas = WordLstBx->Canvas;
    // The canvas may still hold the font of the last drawn row, so the list's own font is set
    // before measuring and restored after the bold count.
    canvas.Font()->Assign(&WordLstBx->Font);
    tip.textWidth = canvas.TextWidthW(tip.text);
    canvas.Font()->SetStyle(canvas.Font()->Style() | fsBold);
    tip.countWidth = canvas.TextWidthW(tip.count);
    canvas.Font()->Assign(&WordLstBx->Font);
    // Exactly the entries the row cuts get the tip: the text and count with their gap and
    // margins of 4 pixels, against the row (the client area without the scroll bar).
    const RECT row = WordLstBx->ItemRect(index);
    // Must agree with DrawEntry. A text of 200 and a count of 20 need 243 pixels: a row that wide
    // shows everything, while one of 242 leaves the text 199 and cuts it.
    if (4 + tip.textWidth + kCountGap + tip.countWidth + 4 <= row.right - row.left)
        return;
    // The tip is a window of its own and is placed in screen coordinates, whereas ItemRect gives
    // those of the list.
    const POINT topLeft = WordLstBx->ClientToScreenPoint({row.left, row.top});
    tip.row = RECT{topLeft.x, topLeft.y, topLeft.x + (row.right - row.left), topLeft.y + (row.bottom - row.top)};
    info.Text = WideToUtf8(tip.text);
    info.WindowClass = &TOverusedWordsLstBxHintWindow::Make;
    info.RectAsGiven = true;
    info.AskAgainAfter = 100;  // the tip follows the pointer from row to row
    info.Data = &entries_[static_cast<std::size_t>(index)];
}

// Tells whether a typed line is a usable group: no blank items, no comma at the end, and at least
// two items, or exactly two for a pair. "bad,worse,worst" passes as a group and fails as a pair;
// "close" fails as both.
bool AcceptsGroupLine(const std::u16string& line, bool pair) {
    if (line.empty() || line.back() == u',')
        return false;
    int items = 1;
    std::size_t start = 0;
    // Runs one step past the end, so the last item, which no comma follows, is checked like the
    // others. Each comma adds one to the starting count of 1.
    for (std::size_t at = 0; at <= line.size(); ++at) {
        if (at < line.size() && line[at] != u',')
            continue;
        std::u16string_view item(line.data() + start, at - start);
        while (!item.empty() && item.front() == u' ')
            item.remove_prefix(1);
        if (item.empty())
            return false;
        if (at < line.size())
            ++items;
        start = at + 1;
    }
    return pair ? items == 2 : items >= 2;
}

void SetOverusedListEditor(OverusedListEditor editor) { OverusedWordsListEditor() = std::move(editor); }
QUILLORA_SERVICE_PORT(SetOverusedListEditor, OverusedWordsListEditor() != nullptr);

// Brings edited lines into the stored form: items trimmed, empty ones dropped and the rest joined
// by bare commas. " bad, worse ,,worst" becomes "bad,worse,worst". Lines left with fewer than two
// items are dropped without notice, and so are lines of three or more when pairs are wanted.
std::vector<std::string> NormalizeGroupLines(const std::vector<std::string>& lines, bool pairs) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::vector<std::string> items;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = line.find(',', start);
            std::string item = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const std::size_t first = item.find_first_not_of(' ');
            item = first == std::string::npos ? std::string() : item.substr(first, item.find_last_not_of(' ') - first + 1);
            if (!item.empty())
                items.push_back(item);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        if (items.size() < 2 || (pairs && items.size() != 2))
            continue;
        std::string joined;
        for (const std::string& item : items)
            joined += (joined.empty() ? "" : ",") + item;
        out.push_back(joined);
    }
    return out;
}

// Creates the window on first use and loads the stored limits into its fields, but does not make
// it visible; ShowOverusedWordsWindow does that. This lets BrowseOverusedWords search with the
// window's settings while it stays hidden.
TOverusedWordsForm& ShowOverusedWords() {
    if (!overusedWordsWindow) {
        RegisterClass(TOverusedWordsFormClass);
        overusedWordsWindow = CreateForm<TOverusedWordsForm>(nullptr);
    }
    if (overusedWordsWindow->MinDistUpDnEdt) {
        overusedWordsWindow->MinDistUpDnEdt->SetMin(1);
        overusedWordsWindow->MinDistUpDnEdt->SetMax(500);
        overusedWordsWindow->MinDistUpDnEdt->SetValue(Options().OWMinDistance);
    }
    if (overusedWordsWindow->SentSizeEdt) {
        overusedWordsWindow->SentSizeEdt->SetMin(2);
        overusedWordsWindow->SentSizeEdt->SetMax(500);
        overusedWordsWindow->SentSizeEdt->SetValue(Options().OWSentSize);
    }
    overusedWordsWindow->UpdateControls();
    return *overusedWordsWindow;
}

void ShowOverusedWordsWindow() {
    TOverusedWordsForm& form = ShowOverusedWords();
    form.ShowFloating(true);
    form.Show();
    if (form.HasWindow())
        SetForegroundWindow(form.Handle());
}

// Runs a search as if the window's button had been pressed. Page 2 searches for sentences; any
// other page searches for repetitions.
void BrowseOverusedWords(int page, bool next) {
    TOverusedWordsForm& form = ShowOverusedWords();
    form.SelectPage(page);
    if (page == 2)
        form.FindSentenceClick(next);
    else
        form.FindRepetitionClick(next);
}

// Only hides the window; the form, its entries and its settings stay for the next time.
void HideOverusedWordsWindow() {
    if (overusedWordsWindow && overusedWordsWindow->HasWindow() && IsWindowVisible(overusedWordsWindow->Handle()))
        overusedWordsWindow->Hide();
}

void FreeOverusedWordsForm() {
    if (!overusedWordsWindow)
        return;
    TOverusedWordsForm* form = overusedWordsWindow;
    // The global is reset before the delete, so code that runs during the destruction finds no
    // window instead of a half-destroyed one.
    overusedWordsWindow = nullptr;
    delete form;
}

}  // namespace proofing
