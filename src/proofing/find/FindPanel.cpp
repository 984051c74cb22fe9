/*
 * Builds the find page of the side panel and the list of matches it shows. CollectResults searches
 * a document in time slices with the matcher's shared state, which it saves and puts back, and
 * FindResultText turns each match into one marked line of context. TFindPanel holds the controls
 * and mirrors the Find/Replace window: edits in the page are written to the window at once, while
 * CopyHistories brings the window's ticks, hints, lists and texts back. A change records its time
 * in Edits and requests a refresh from the shell; RefreshAfterPause arms a timer that requests one
 * when typing has paused.
 */
#include "proofing/find/FindPanel.h"

#include <algorithm>

#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "commands/MenuResources.h"
#include "framework/Menus.h"
#include "framework/controls/Panels.h"
#include "framework/controls/HyperBox.h"
#include "framework/controls/StdCtrls.h"
#include "framework/SysUtils.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "platform/Nls.h"
#include "platform/Time.h"
#include "platform/User.h"
#include "proofing/find/FindMatcher.h"
#include "proofing/find/FindPattern.h"
#include "proofing/find/FindReplaceForm.h"
#include "framework/base/Utils.h"
#include "platform/ServicePorts.h"

namespace proofing {

namespace {

// Counts the text alone: a shortened part can reach 37 characters, 32 of text and 5 for kCut, and
// more when its outer word is too long to drop.
constexpr std::size_t kPartLength = 32;
constexpr std::u16string_view kCut = u" ... ";

bool FindPanelIsAlnum(char16_t c) { return IsCharAlphaNumericW(c); }

// A paragraph's text without its end mark, from one offset to another (−1: its end).
std::u16string Text(model::TDoc& document, int paragraph, int from, int to = -1) {
    // A paragraph number outside the document gives empty text, so a caller may ask for a
    // neighbour without testing that it exists.
    if (paragraph < 0 || paragraph >= document.ParagraphCount())
        return {};
    const int length = document.ParLength(paragraph);
    // Clamped to the paragraph's length, so an end offset beyond it reads as far as the text goes.
    if (to < 0 || to > length)
        to = length;
    // Covers an empty paragraph and a start at or past the end, such as from 10 in a paragraph of
    // length 10; no reversed range reaches the document.
    if (from >= to)
        return {};
    model::DocRange range{};
    model::MakeDocRange(paragraph, from, paragraph, to, range);
    std::u16string text;
    document.GetRangeTextW(range, 0, text);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n'))
        text.pop_back();
    // Tabs, line, page and column breaks read as spaces: as codes they would switch the result
    // list's bold or colour.
    for (char16_t& c : text)
        if (c < 0x20)
            c = u' ';
    return text;
}

// Spaces are enough here because Text has already turned tabs and breaks into spaces. A \r that
// joins two paragraphs is kept.
void TrimEnd(std::u16string& text) {
    while (!text.empty() && text.back() == u' ')
        text.pop_back();
}

void TrimStart(std::u16string& text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] == u' ')
        ++n;
    text.erase(0, n);
}

}  // namespace

// Shortens from the side away from the match, so the words next to it survive. A part of 36
// characters starting with "alpha beta", taken as the text before, loses "alpha" and the space
// after it; the 30 left fit, and " ... " goes in front. Text that already fits comes back
// unchanged, without the cut mark.
std::u16string ShortenResultPart(const std::u16string& part, bool before) {
    if (part.size() <= kPartLength)
        return part;
    std::u16string text = part;
    while (text.size() > kPartLength) {
        // The outermost character: the first for the text before a match, else the last.
        const std::size_t outer = before ? 0 : text.size() - 1;
        // Spaces and punctuation go one at a time until a word stands at the outer edge; the word
        // step below relies on that to remove at least one letter.
        if (!FindPanelIsAlnum(text[outer])) {
            text.erase(outer, 1);
            continue;
        }
        // The whole word there, with one character on its inner side.
        std::size_t word = 0;
        if (before) {
            while (word < text.size() && FindPanelIsAlnum(text[word]))
                ++word;
        } else {
            while (word < text.size() && FindPanelIsAlnum(text[text.size() - 1 - word]))
                ++word;
        }
        // The min covers a text that is a single word, with no character on its inner side to take
        // along.
        const std::size_t removed = std::min(word + 1, text.size());
        // Stops before fewer than 9 characters would remain. A single word of 40 letters would
        // leave 0, so it stays whole, over the limit, and still gets the cut mark.
        if (text.size() - removed < 9)
            break;
        if (before)
            text.erase(0, removed);
        else
            text.erase(text.size() - removed);
    }
    return before ? std::u16string(kCut) + text : text + std::u16string(kCut);
}

// The found part comes from selectedRange, but the context starts and ends at wholeRange, which
// can be wider. Characters that were matched but not selected therefore appear in neither.
std::u16string FindResultText(model::TDoc& document, const model::DocRange& selectedRange,
                              const model::DocRange& wholeRange) {
    // A start on a paragraph's end mark is the start of the next paragraph.
    auto normalized = [&document](model::DocRange range) {
        const int paragraph = range.start.paragraph;
        // The range must reach a later paragraph for its start to move; otherwise the start would
        // pass the end. The length is that of the stripped text, so a start on the end mark counts
        // as past it.
        if (paragraph + 1 < document.ParagraphCount() && range.end.paragraph > paragraph &&
            range.start.offset >= static_cast<int>(Text(document, paragraph, 0).size()))
            range.start = model::PositionAt(paragraph + 1, 0);
        return range;
    };
    const model::DocRange selected = normalized(selectedRange);
    const model::DocRange whole = normalized(wholeRange);
    // The matched text: its first paragraph and, when that is short, the next one.
    std::u16string matched;
    if (selected.start.paragraph == selected.end.paragraph) {
        matched = Text(document, selected.start.paragraph, selected.start.offset, selected.end.offset);
    } else {
        matched = Text(document, selected.start.paragraph, selected.start.offset);
        // Up to 32 characters count as short. One further paragraph is added at most, however many
        // the match spans: up to the match's end when it ends there, else the whole paragraph.
        if (matched.size() < kPartLength + 1) {
            const int next = selected.start.paragraph + 1;
            matched += u'\r';
            matched += Text(document, next, 0, next == selected.end.paragraph ? selected.end.offset : -1);
        }
    }
    TrimEnd(matched);

    // Before: the match's paragraph up to it, or the paragraph before when it starts a paragraph.
    std::u16string before = Text(document, whole.start.paragraph, 0, whole.start.offset);
    // A match at offset 0 has no text before it in its own paragraph. The \r keeps the paragraph
    // break visible to the shortening, which treats it as a character outside any word.
    if (whole.start.offset == 0 && whole.start.paragraph > 0) {
        std::u16string previous = Text(document, whole.start.paragraph - 1, 0);
        if (before.size() < kPartLength + 1) {
            TrimStart(previous);
            before = previous + u'\r' + before;
        }
    }

    // After: to the end of the match's paragraph, or of the next one when the match ends at the
    // paragraph's end mark.
    std::u16string after;
    const int endParagraph = whole.end.paragraph;
    const int endLength = Text(document, endParagraph, 0).size();
    // In the document's last paragraph there is no next one to show, so the other branch runs and
    // yields empty text when the match ends at the end.
    if (whole.end.offset >= endLength && endParagraph + 1 < document.ParagraphCount()) {
        after = Text(document, endParagraph + 1, 0);
    } else {
        after = Text(document, endParagraph, whole.end.offset);
    }
    TrimEnd(after);

    // The marks work in pairs around each part, context, found, context, so an empty part still
    // needs both of its marks or the parts after it would be shown in the wrong style.
    std::u16string display;
    display += kResultContextMark;
    display += ShortenResultPart(before, true);
    display += kResultContextMark;
    display += kResultFoundMark;
    display += ShortenResultPart(matched, false);
    display += kResultFoundMark;
    display += kResultContextMark;
    display += ShortenResultPart(after, false);
    display += kResultContextMark;
    return display;
}

// Appends the matches from paragraph ResumePar on, for about sliceMs milliseconds, and returns
// true when the document is done. On false, call it again with the same results and text. With
// last at 99 and time running out in paragraph 12, the slice still finishes paragraph 12, sets
// ResumePar to 13 and returns false; the next call starts there.
bool CollectResults(model::TDoc& document, TFindResults& results, const std::u16string& findText, int sliceMs) {
    if (results.ResumePar < 0)
        return true;
    // The main text, the footnotes and the endnotes; headers and footers are not searched.
    const int last = document.GetStoryEnd(model::Story::Endnotes);
    // The document may have become shorter since the last slice, which leaves nothing to resume.
    // Like the return above, this one comes before any shared state is changed, so there is
    // nothing to restore.
    if (last < 0 || results.ResumePar > last) {
        results.ResumePar = -1;
        return true;
    }
    // The matcher reads its options and scope from shared places that the user's own searches use
    // too. All four values saved here must be put back on each way out after this point.
    const bool quiet = QuietMatching();
    const std::uint8_t options = FindOptions();
    const std::uint8_t scopeMode = document.searchScopeMode;
    model::TCompoundFragment* savedScope = model::AcquireFragment();
    savedScope->Assign(document.searchScope);
    QuietMatching() = true;
    // The search has to run forward: ResumePar and the stepping of the start position both assume
    // that matches come in document order.
    FindOptions() = static_cast<std::uint8_t>(options & ~kFindBackward);
    document.searchScopeMode = 1;
    document.searchScope.SetCount(0);
    const model::DocRange scope{model::PositionAt(results.ResumePar, 0), model::PositionAt(last, document.ParLength(last))};
    model::InsertFragmentRange(document.searchScope, 0, scope);
    document.RemoveHiddenRanges(document.searchScope);

    bool done = true;
    int position = 1;
    // A pattern that does not compile ends the search as finished with no new results, so the
    // caller does not keep retrying it.
    if (CompilePattern(FindRoot(), findText, position, options & kFindWildcards, false)) {
        // The slice ends with the paragraph where its time ran out.
        std::uint64_t deadline = GetTickCount64() + static_cast<std::uint64_t>(sliceMs);
        int limit = -1;
        // Narrows the scope to end with the given paragraph once time is up, so that the next
        // slice can start at a paragraph's beginning without missing or repeating matches. It runs
        // once per slice, because limit is no longer negative afterwards.
        auto finishParagraph = [&](int paragraph) {
            limit = std::min(paragraph, last);
            // Zero takes the time limit out of play, so the rest of the paragraph is searched
            // without another stop on time.
            deadline = 0;
            document.searchScope.SetCount(0);
            const model::DocRange rest{model::PositionAt(results.ResumePar, 0), model::PositionAt(limit, document.ParLength(limit))};
            model::InsertFragmentRange(document.searchScope, 0, rest);
            document.RemoveHiddenRanges(document.searchScope);
        };
        model::DocPosition at = model::PositionAt(results.ResumePar, 0);
        for (;;) {
            SearchResult result;
            SearchFrom(document, at, result, deadline, 0, false, model::PositionAt(document.ParagraphCount(), 0));
            if (!result.Found) {
                // A search without a result means either that the time ran out or that the scope
                // is exhausted. In the first case it goes on from where it stopped, to the end of
                // that paragraph; in the second the loop ends.
                if (limit < 0 && deadline != 0 && GetTickCount64() >= deadline && result.StopAt.paragraph <= last) {
                    at = result.StopAt;
                    finishParagraph(result.StopAt.paragraph);
                    continue;
                }
                break;
            }
            const model::DocRange selected{result.SelStart, result.SelEnd};
            model::DocRange whole = selected;
            const TToken& root = FindRoot();
            // The root token's range is used if it is not empty and starts no later than the
            // selection; otherwise the selection itself serves as the whole match.
            if (model::ComparePositions(root.MatchStart, root.MatchEnd) < 0 &&
                model::ComparePositions(root.MatchStart, result.SelStart) <= 0)
                whole = model::DocRange{root.MatchStart, root.MatchEnd};
            // The three lists run in parallel: the same index gives a match's selection, its whole
            // range and its text.
            results.Found.push_back(selected);
            results.Matches.push_back(whole);
            results.Texts.push_back(FindResultText(document, selected, whole));
            at = result.SelEnd;
            // An empty match would be found again at the same place forever, so the next search
            // starts one character further on.
            if (model::PositionsEqual(result.SelEnd, result.SelStart))
                ++at.offset;
            // The test of limit is needed as well as the time: after finishParagraph the deadline
            // is 0, which any tick count has passed.
            if (limit < 0 && GetTickCount64() >= deadline)
                finishParagraph(result.SelEnd.paragraph);
        }
        // A negative limit means the scope ran out before the time did. A slice that stopped in
        // the last paragraph has also covered everything, so no empty extra slice follows.
        if (limit < 0 || limit >= last) {
            results.ResumePar = -1;
        } else {
            results.ResumePar = limit + 1;
            done = false;
        }
    } else {
        results.ResumePar = -1;
    }

    document.searchScope.Assign(*savedScope);
    model::ReleaseFragment(savedScope);
    document.searchScopeMode = scopeMode;
    FindOptions() = options;
    QuietMatching() = quiet;
    return done;
}

// Scope 0 gives the active document, or an empty list when there is none. Scope 1 needs at least
// two selected documents; a single one gives an empty list. Other values give all the documents in
// open.
std::vector<model::TDoc*> GetSearchDocuments(int scope, model::TDoc* active, const std::vector<model::TDoc*>& selected,
                                             const std::vector<model::TDoc*>& open) {
    switch (scope) {
    case 0: return active ? std::vector<model::TDoc*>{active} : std::vector<model::TDoc*>{};
    case 1: return selected.size() >= 2 ? selected : std::vector<model::TDoc*>{};
    default: return open;
    }
}

}  // namespace proofing

// ---- The side panel's find page


const TClass proofing::TFindPanelClass{"TFindPanel", &TCustomControlClass, nullptr};

namespace proofing {

namespace {

std::function<bool()>& FindHost() {
    // A static inside the function is built at the first call, so a host can be registered during
    // start-up whatever the order in which files are initialised.
    static std::function<bool()> host;
    return host;
}

}  // namespace

namespace {
// The side panel makes one find page; the keys ask whether it shows.
TFindPanel* liveFindPanel = nullptr;
}  // namespace

// IsWindowVisible is also false when a parent window is hidden, so a page behind a closed side
// panel does not count as showing. On false, text is left as it was.
bool SidePanelFindText(std::u16string& text) {
    if (!liveFindPanel || !liveFindPanel->HasWindow() || !IsWindowVisible(liveFindPanel->Handle()))
        return false;
    text = liveFindPanel->FindBox->GetTextW();
    return true;
}

TFindPanel::TFindPanel(TComponent* owner) : TCustomControl(owner) {
    liveFindPanel = this;
    HeaderLabel = new TLabel(this);
    HeaderLabel->SetParent(this);
    HeaderLabel->SetText("Find what:");
    FindBox = new TComboBox(this);
    FindBox->SetParent(this);
    // Tabs are replaced first so that the window receives the corrected text, and it is set only
    // when it differs, which keeps the two boxes from answering each other's changes.
    FindBox->OnChange = [this](TObject*) {
        ReplaceTypedTabs(*FindBox);
        // The window searches with the page's text.
        if (FindReplaceFormExists() && FindReplaceForm().FindCmbBx &&
            FindReplaceForm().FindCmbBx->GetTextW() != FindBox->GetTextW())
            FindReplaceForm().FindCmbBx->SetTextW(FindBox->GetTextW());
        // The edit counts from now, so a refresh waits for the typing pause. The handlers for
        // ticks, format commands and scope pass a time one full pause earlier instead, which makes
        // the pause count as already over.
        Edits.Edited(GetTickCount64());
        if (commands::Shell().Installed())
            commands::Shell().RequestRefresh();
    };
    ReplaceLabel = new TLabel(this);
    ReplaceLabel->SetParent(this);
    ReplaceLabel->SetText("Replace with:");
    ReplaceLabel->SetVisible(false);
    ReplaceBox = new TComboBox(this);
    ReplaceBox->SetParent(this);
    ReplaceBox->SetVisible(false);
    // No edit is recorded here: the result list depends on the find text, not on the replacement.
    ReplaceBox->OnChange = [this](TObject*) {
        ReplaceTypedTabs(*ReplaceBox);
        if (FindReplaceFormExists() && FindReplaceForm().ReplaceCmbBx)
            FindReplaceForm().ReplaceCmbBx->SetTextW(ReplaceBox->GetTextW());
    };
    // Box 0 belongs to the find text and box 1 to the replacement, here and in the other arrays of
    // two. The handlers capture box and command by value because they run long after the loop has
    // ended.
    for (int box = 0; box < 2; ++box) {
        auto* format = new TCheckBox(this);
        format->SetParent(this);
        format->SetText("Format");
        format->SetVisible(false);
        format->OnClick = [this, box](TObject*) {
            // The window's box holds the state (unticking it drops that format).
            if (FindReplaceFormExists()) {
                TCheckBox* windowBox = box == 0 ? FindReplaceForm().FindFmtChkBx : FindReplaceForm().RplcFmtChkBx;
                if (windowBox && windowBox->Checked() != FormatBoxes[box]->Checked())
                    windowBox->SetChecked(FormatBoxes[box]->Checked());
            }
            Edits.Edited(GetTickCount64() - kResultEditPauseMs);
            // Ticking the box shows or hides its four buttons, which moves everything below them.
            Layout(Width(), Height());
            if (commands::Shell().Installed())
                commands::Shell().RequestRefresh();
        };
        FormatBoxes[box] = format;
        for (int i = 0; i < 4; ++i) {
            auto* button = new TButton(this);
            button->SetParent(this);
            button->SetText(kFindFormatCaptions[i]);
            button->SetVisible(false);
            const int command = kFindFormatCommands[box][i];
            button->OnClick = [this, command](TObject*) {
                commands::CommandManager().ExecuteCommand(command);
                Edits.Edited(GetTickCount64() - kResultEditPauseMs);
                if (commands::Shell().Installed())
                    commands::Shell().RequestRefresh();
            };
            FormatButtons[box][i] = button;
        }
    }
    MoreButton = new TSpeedButton(this);
    MoreButton->SetParent(this);
    MoreButton->Hint = "More";
    MoreButton->SetTextW(u"More");
    MoreButton->OnClick = [this](TObject*) { ToggleMore(); };
    MoreButton->OnDrawGlyph = [this](TObject*, const RECT& rect, POINT offsets) {
        return DrawMoreLessArrows(MoreButton->Canvas, rect, offsets, !ReplaceShown);
    };
    for (int box = 0; box < 2; ++box) {
        auto* button = new TSpeedButton(this);
        button->SetParent(this);
        button->Hint = "Add special symbol";
        button->SetTextW(u"^");
        button->DropDownArrow = true;
        button->SetVisible(box == 0);
        button->OnClick = [this, box](TObject*) { ShowSymbolMenu(box); };
        SymbolButtons[box] = button;
    }
    OptionsButton = new TSpeedButton(this);
    OptionsButton->SetParent(this);
    OptionsButton->Hint = "Search options";
    OptionsButton->SetTextW(u"Options");
    OptionsButton->DropDownArrow = true;
    OptionsButton->OnClick = [this](TObject*) { ShowOptionsMenu(); };
    ScopeBox = new TComboBox(this);
    ScopeBox->SetParent(this);
    ScopeBox->SetStyle(csDropDownList);
    ScopeBox->OnChange = [this](TObject*) {
        Edits.Edited(GetTickCount64() - kResultEditPauseMs);
        if (commands::Shell().Installed())
            commands::Shell().RequestRefresh();
    };
    ResultsLabel = new TLabel(this);
    ResultsLabel->SetParent(this);
    ResultsLabel->Font.SetStyle(fsBold);
    ResultsLabel->SetText("Results:");
    ResultsBox = new THyperBox(this);
    ResultsBox->SetParent(this);
    ResultsBox->OnLinkClick = [this](THyperBoxHLink* link, POINT, int kind) {
        // Other kinds of click on a link are ignored, and OnResultLink may be unset.
        if (link && kind == 0 && OnResultLink)
            OnResultLink(link->Id, link->Id2);
    };
    SelectAllBtn = new TButton(this);
    SelectAllBtn->SetParent(this);
    SelectAllBtn->SetText("Select All");
    ReplaceAllBtn = new TButton(this);
    ReplaceAllBtn->SetParent(this);
    ReplaceAllBtn->SetText("Replace All");
    ReplaceAllBtn->SetVisible(false);  // with More
}

TFindPanel::~TFindPanel() {
    // If another page has been made since, the pointer already refers to that one and must stay.
    if (liveFindPanel == this)
        liveFindPanel = nullptr;
}

// Brings the page in line with the window: format ticks and hints, the texts of an applied saved
// search, and both history lists. It does nothing until the window exists. Each part is compared
// first, so repeated calls without a change leave the controls' lists, texts and layout alone.
void TFindPanel::CopyHistories() {
    if (!FindReplaceFormExists() || !FindReplaceForm().FindCmbBx)
        return;
    TFindReplaceForm& window = FindReplaceForm();
    bool relayout = false;
    for (int box = 0; box < 2; ++box) {
        const TCheckBox* windowBox = box == 0 ? window.FindFmtChkBx : window.RplcFmtChkBx;
        if (windowBox && windowBox->Checked() != FormatBoxes[box]->Checked()) {
            FormatBoxes[box]->SetChecked(windowBox->Checked());
            relayout = true;
        }
        for (int i = 0; i < 4; ++i)
            FormatButtons[box][i]->Hint = window.FormatHint(box, i);
    }
    if (relayout)
        Layout(Width(), Height());
    TComboBox* windowBoxes[2] = {FindReplaceForm().FindCmbBx, FindReplaceForm().ReplaceCmbBx};
    TComboBox* boxes[2] = {FindBox, ReplaceBox};
    // A saved search chosen from the options menu set the window's texts; the page shows them.
    if (SavedSearchesTaken != window.SavedSearchesApplied) {
        SavedSearchesTaken = window.SavedSearchesApplied;
        for (int i = 0; i < 2; ++i)
            if (boxes[i]->GetTextW() != windowBoxes[i]->GetTextW())
                boxes[i]->SetTextW(windowBoxes[i]->GetTextW());
    }
    for (int i = 0; i < 2; ++i) {
        const TComboBox& from = *windowBoxes[i];
        TComboBox& to = *boxes[i];
        bool same = from.Items.Count() == to.Items.Count();
        for (int k = 0; same && k < from.Items.Count(); ++k)
            same = from.Items.GetWide(k) == to.Items.GetWide(k);
        if (same)
            continue;
        // The list changes under the text, which is the window's: what is typed in the page
        // reaches the window at once, and the window may have been typed in meanwhile.
        const std::u16string text = windowBoxes[i]->GetTextW();
        to.Items.Clear();
        for (int k = 0; k < from.Items.Count(); ++k)
            to.Items.InsertWide(k, from.Items.GetWide(k));
        if (to.GetTextW() != text)
            to.SetTextW(text);
    }
}

void TFindPanel::ShowReplace(bool shown) {
    // Nothing to do when the state is already right; callers need not test it.
    if (shown == ReplaceShown)
        return;
    ReplaceShown = shown;
    MoreButton->SetTextW(shown ? u"Less" : u"More");
    MoreButton->Hint = shown ? "Less" : "More";
    MoreButton->Invalidate();
    // The format buttons are not switched here, since their visibility also depends on the ticks;
    // Layout at the end decides it.
    SymbolButtons[1]->SetVisible(shown);
    FormatBoxes[0]->SetVisible(shown);
    FormatBoxes[1]->SetVisible(shown);
    ReplaceLabel->SetVisible(shown);
    ReplaceBox->SetVisible(shown);
    ReplaceAllBtn->SetVisible(shown);
    // The window holds the current replacement, so the box takes its text each time it appears.
    if (shown && FindReplaceFormExists() && FindReplaceForm().ReplaceCmbBx)
        ReplaceBox->SetTextW(FindReplaceForm().ReplaceCmbBx->GetTextW());
    Layout(Width(), Height());
}

void TFindPanel::ShowOptionsMenu() {
    // The menu is built at the first use and kept. The saved searches can change between uses, so
    // their entries are filled in each time, and the commands' states are updated as it opens.
    if (!OptionsMenu) {
        OptionsMenu = new TPopupMenu(this);
        commands::LoadMenuFromResource(OptionsMenu, "FINDPANEL");
        commands::CommandManager().PrepareMenu(OptionsMenu);
        TPopupMenu* menu = OptionsMenu;
        OptionsMenu->OnPopup = [menu](TObject*) { commands::CommandManager().UpdateMenu(menu); };
    }
    FillSavedSearchMenu(OptionsMenu->Items());
    // Popup takes screen coordinates; this point is the button's lower left corner.
    const POINT at = OptionsButton->ClientToScreenPoint({0, OptionsButton->Height()});
    OptionsMenu->Popup(at.x, at.y);
}

void TFindPanel::ToggleMore() {
    TFindReplaceForm& window = FindReplaceForm();
    // The window owns the More state. It is changed there first and then read back, so page and
    // window show the same.
    window.SetMore(!window.More);
    ShowReplace(window.More);
    Edits.Edited(GetTickCount64() - kResultEditPauseMs);
    if (commands::Shell().Installed())
        commands::Shell().RequestRefresh();
}

void TFindPanel::ShowSymbolMenu(int box) {
    // The menu from the previous use is kept until here, and deleting a null pointer the first
    // time does nothing. The new one is stored so that the next call can delete it.
    delete SymbolMenu;
    SymbolMenu = new TPopupMenu(this);
    PopupSymbolMenu(*SymbolMenu, box, *SymbolButtons[box],
                    [this, box](const std::u16string& code) { InsertSymbol(box, code); });
}

void TFindPanel::InsertSymbol(int box, const std::u16string& code) {
    TComboBox* combo = box == 0 ? FindBox : ReplaceBox;
    // With an edit control the code replaces the selection or goes in at the caret. Without one
    // there is no caret, so it is appended: "ab" and "^p" give "ab^p".
    if (combo->EditHandle())
        combo->ReplaceSelection(code);
    else
        combo->SetTextW(combo->GetTextW() + code);
    // The box's own change handler passes the text on to the window and the result search.
    if (combo->OnChange)
        combo->OnChange(combo);
}

// Results are kept per document and found by its address. A document asked for the first time gets
// a fresh entry.
TFindResults& TFindPanel::ResultsOf(const model::TDoc& document) {
    for (auto& [owner, results] : Results)
        if (owner == &document)
            return results;
    Results.emplace_back(&document, TFindResults{});
    return Results.back().second;
}

// Places the controls from top to bottom, each from the actual position and height of the one
// above, since a combo box may not take the height it is given. Widths have a floor of 1 for a
// very narrow panel. With m 2, width 200 and a More button of 64, inner is 196: the label ends at
// 130 and the button starts at 134, leaving the gap of 4.
void TFindPanel::Layout(int width, int height) {
    const int m = GetSystemMetrics(SM_CXEDGE);
    const int row = ScaledPanelCaptionHeight();
    const int inner = std::max(1, width - 2 * m);
    const int moreWidth = std::min(inner / 2, ScaleForUi(64));
    HeaderLabel->SetBounds(m, 0, std::max(1, inner - moreWidth - 4), row);
    MoreButton->SetBounds(m + inner - moreWidth, 0, moreWidth, row);
    // Each box with its "Add special symbol" button at its right.
    const int symbolWidth = ScaleForUi(28);
    const int boxWidth = std::max(1, inner - symbolWidth - 2);
    FindBox->SetBounds(m, row, boxWidth, row + 6);
    SymbolButtons[0]->SetBounds(m + boxWidth + 2, row, symbolWidth, FindBox->Height());
    int next = FindBox->Top() + FindBox->Height() + 4;
    // A Format box and, while it is ticked, its four buttons in two rows.
    auto formats = [&](int box) {
        FormatBoxes[box]->SetBounds(m, next, inner, row);
        next += row + 2;
        const bool shown = ReplaceShown && FormatBoxes[box]->Checked();
        const int half = std::max(1, inner / 2 - 2);
        for (int i = 0; i < 4; ++i) {
            FormatButtons[box][i]->SetBounds(m + (i % 2) * (half + 4), next + (i / 2) * (row + 6), half, row + 4);
            FormatButtons[box][i]->SetVisible(shown);
        }
        if (shown)
            next += 2 * (row + 6) + 2;
    };
    if (ReplaceShown) {
        formats(0);
        ReplaceLabel->SetBounds(m, next, inner, row);
        ReplaceBox->SetBounds(m, next + row, boxWidth, row + 6);
        SymbolButtons[1]->SetBounds(m + boxWidth + 2, next + row, symbolWidth, ReplaceBox->Height());
        next = ReplaceBox->Top() + ReplaceBox->Height() + 4;
        formats(1);
    } else {
        // The lambda does not run in this state, so buttons left visible by a ticked Format box
        // have to be hidden here.
        for (int box = 0; box < 2; ++box)
            for (TButton* button : FormatButtons[box])
                button->SetVisible(false);
    }
    const int optionsWidth = std::min(inner / 2, ScaleForUi(76));
    ScopeBox->SetBounds(m, next, std::max(1, inner - optionsWidth - 4), row + 6);
    OptionsButton->SetBounds(m + inner - optionsWidth, next, optionsWidth, ScopeBox->Height());
    const int buttons = ScopeBox->Top() + ScopeBox->Height() + 4;
    if (ReplaceShown) {
        SelectAllBtn->SetBounds(m, buttons, std::max(1, inner / 2 - 2), row + 8);
        ReplaceAllBtn->SetBounds(m + inner / 2 + 2, buttons, std::max(1, inner / 2 - 2), row + 8);
    } else {
        SelectAllBtn->SetBounds(m, buttons, inner, row + 8);
    }
    // The buttons above are row + 8 high; the other 4 are the gap.
    ResultsLabel->SetBounds(m, buttons + row + 12, inner, row);
    const int top = ResultsLabel->Top() + row;
    ResultsBox->SetBounds(m, top, inner, std::max(1, height - top - m));
    // At least 1, because the next line divides by it. A box 208 high with lines of 20 gives (208
    // - 8) / 20 = 10 visible lines.
    const int lineHeight = std::max(1, ResultsBox->GetLineHeight());
    ResultsBox->VisibleLines = std::max(1, (ResultsBox->Height() - 8) / lineHeight);
}

namespace {
constexpr UINT_PTR kPauseTimer = 1;
}

// Arms a timer for the moment when the typing pause ends. Calling it again replaces the pending
// timer, as the window and timer number are the same, so further typing pushes the refresh back.
// An edit tick of 0 means there is nothing to wait for.
void TFindPanel::RefreshAfterPause(std::uint64_t now) {
    if (!HasWindow() || Edits.LastEditTick == 0)
        return;
    const std::uint64_t due = Edits.LastEditTick + static_cast<std::uint64_t>(kResultEditPauseMs);
    // The comparison comes first because the ticks are unsigned: subtracting a later now would
    // wrap to a huge wait. A pause already over gives 1 ms, so the refresh still arrives through
    // the timer.
    SetTimer(Handle(), kPauseTimer, static_cast<UINT>(due > now ? due - now : 1), nullptr);
}

void TFindPanel::ControlProc(TMessage& message) {
    TCustomControl::ControlProc(message);
    if (message.Msg == WM_SIZE)
        Layout(Width(), Height());
    if (message.Msg == WM_TIMER && message.WParam == kPauseTimer) {
        // A Windows timer repeats until it is killed; this makes it fire once for each pause.
        KillTimer(Handle(), kPauseTimer);
        if (commands::Shell().Installed())
            commands::Shell().RequestRefresh();
    }
}

void SetSidePanelFindHost(std::function<bool()> host) { FindHost() = std::move(host); }
QUILLORA_SERVICE_PORT(SetSidePanelFindHost, FindHost() != nullptr);

// False when no host has been set, or when the host itself reports false.
bool ShowSidePanelFindPage() { return FindHost() && FindHost()(); }

}  // namespace proofing
