/*
 * Carries out the find commands: it finds the next match, replaces the selected one, replaces or
 * selects all of them, and collects one word's occurrences in a paragraph. An operation compiles
 * the find text into FindRoot(), and the replacing ones also compile ReplaceRoot();
 * SetupSearchScope then fixes the ranges to search and SearchFrom looks for a match. When a pass
 * runs out, AskToContinue widens or restarts the scope, or ends the search. Replacements go
 * through ReplaceFound, which rebuilds the text from the positions the matcher left in the find
 * tokens, so it must follow a successful search directly. The scope, its mode and the search
 * origin live in the document and carry over from one command to the next.
 */
#include "proofing/find/FindOperations.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "commands/Command.h"
#include "commands/HotKeys.h"
#include "docwindow/DocForm.h"
#include "editing/Formatting.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "editing/styles/StyleApplication.h"
#include "framework/Utf8.h"
#include "framework/base/Consts.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Selection.h"
#include "model/Styles.h"
#include "model/TextExtraction.h"
#include "platform/Nls.h"
#include "platform/Time.h"
#include "proofing/find/FindMatcher.h"
#include "proofing/find/FindPattern.h"

namespace proofing {

namespace {

using model::DocPosition;
using model::DocRange;

// Stands in searchOrigin.paragraph while no origin is set; HasSearchOrigin and SetSearchOrigin
// both test for it.
constexpr std::int32_t kNoOrigin = docwindow::kNoSearchOrigin;
constexpr int kFindReplaceKind = 23;
constexpr int kWrapQuestionSelection = 37;
constexpr int kWrapQuestionDocument = 19;

// A search that processes queued messages keeps its operations busy from start to end, so that
// a click on the window's buttons or the side panel meanwhile starts no second search on the
// same compiled tokens. Nested operations (Replace then Find Next) leave the flag as they found it.
class BusySearch {
public:
    explicit BusySearch(bool& busy) : busy_(busy), was_(busy) { busy_ = true; }
    // Restores the value read at construction instead of writing false. When Replace calls
    // FindNext, the inner guard puts back true and the flag stays up until the outer guard ends.
    ~BusySearch() { busy_ = was_; }
    BusySearch(const BusySearch&) = delete;
    BusySearch& operator=(const BusySearch&) = delete;

private:
    bool& busy_;
    bool was_;
};

// One position before p (the last position of the previous paragraph at an offset of 0).
DocPosition OneBefore(model::TDoc& document, const DocPosition& p) {
    // Example: offset 5 of paragraph 3 gives offset 4 of the same paragraph, and offset 0 gives
    // the last offset of paragraph 2. The very start of the document gives offset -1 in paragraph
    // 0, a position that lies before all text.
    if (p.offset > 0) return model::PositionAt(p.paragraph, p.offset - 1);
    if (p.paragraph == 0) return model::PositionAt(0, -1);
    return model::PositionAt(p.paragraph - 1, document.ParLength(p.paragraph - 1) - 1);
}

// Fills in the first "%d" only; a format without one comes back unchanged. "%d replaced" with 7
// gives "7 replaced".
std::string FindOperationsFormat(const char* format, int value) {
    std::string text(format);
    const std::size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
    return text;
}

// The characters the plain-text insertion understands for the pattern codes of a replacement.
char16_t InsertedChar(std::uint16_t code) {
    switch (code) {
    case PatternCode::ParagraphMark: return 13;
    case PatternCode::ColumnBreak: return 15;
    case PatternCode::LineBreak: return 11;
    case PatternCode::PageBreak: return 12;
    case PatternCode::Tab: return 9;
    case PatternCode::NonBreakingSpace: return 0xA0;
    case PatternCode::NonBreakingHyphen: return 16;
    case PatternCode::LongDash: return 151;
    case PatternCode::ShortDash: return 150;
    case PatternCode::OptionalHyphen: return 31;
    case PatternCode::EnSpace: return 0x2002;
    case PatternCode::EmSpace: return 0x2003;
    case PatternCode::QuarterEmSpace: return 0x2005;
    case PatternCode::Caret: return u'^';
    // An ordinary character has no case of its own and is inserted with its own value.
    default: return static_cast<char16_t>(code);
    }
}

// Counts the places where a word character follows a separator or the start of the text, so runs
// of separators between words add nothing. An empty text gives 0.
int CountWords(const std::u16string& text) {
    int words = 0;
    bool inWord = false;
    for (char16_t c : text) {
        // The range test has to come first: the separator test takes a single byte, and a wider
        // character cut down to one could pass for a separator. Everything from 128 up therefore
        // counts as part of a word.
        const bool wordChar = c >= 128 || !model::IsSeparatorChar(static_cast<std::uint8_t>(c));
        if (wordChar && !inWord) ++words;
        inWord = wordChar;
    }
    return words;
}

// Ties an acquired fragment to a scope, so that each way out of a function gives it back. A fresh
// holder's content is not relied on: its users either Assign to it or set its count to 0 before
// reading it.
struct FragmentHolder {
    model::TCompoundFragment* fragment = model::AcquireFragment();
    ~FragmentHolder() { model::ReleaseFragment(fragment); }
};

// The window shows the document as it now stands while a question or a message waits, also
// inside Replace All and Find & Select All, which hold back repainting while they work.
// Scrolls what was found into view. In a window the cursor first gets its line and page (the
// status bar shows that page) and the caret its place there, since the search moved the cursor
// without placing the caret.
void ScrollToFound(model::TDoc& document) {
    if (document.window) {
        model::DocPosition at = document.cursor;
        // The layout call works on a copy, and the cursor takes the adjusted position only if the
        // call reports success.
        if (document.EnsurePositionLaidOut(at, false)) document.cursor = at;
        document.ComputeCaretPosition();
    }
    document.ScrollToCaret(0);
}

// Lifts the repaint block for a single repaint. The pop brings back whatever the caller had in
// force, so a Replace All that pauses for a question goes on without repainting afterwards.
void ShowDocumentNow(model::TDoc& document) {
    document.PushFlagCleared(model::DocSwitch::NoRepaint);
    document.Repaint();
    document.PopFlag();
}

}  // namespace

std::u16string EscapeWildcards(const std::u16string& text, bool wildcards) {
    if (!wildcards) return text;
    std::u16string out;
    for (char16_t c : text) {
        // The null character is excluded because strchr also matches the terminator of its string
        // and would report it as special. With wildcards on, "a(b)" becomes "a\(b\)"; with them
        // off the text is returned as it is.
        if (c < 128 && c != 0 && std::strchr("()*<>?@[\\]{|}", static_cast<char>(c))) out += u'\\';
        out += c;
    }
    return out;
}

// Keeps the first cursor position of a series of searches: later calls change nothing until
// ResetSearchOrigin runs. That is what lets ReturnToSearchOrigin go back to where the user began
// instead of to the previous match.
void SetSearchOrigin(model::TDoc& document) {
    if (document.searchOrigin.paragraph == kNoOrigin) document.searchOrigin = document.cursor;
}
void ResetSearchOrigin(model::TDoc& document) { document.searchOrigin = model::PositionAt(kNoOrigin, 0); }
bool HasSearchOrigin(const model::TDoc& document) { return document.searchOrigin.paragraph != kNoOrigin; }

void TFindUi::BeginLongOperation() {
    commands::CommandManager().flags |= commands::CommandFlag::LongSearch;
    // Esc, watched in the program's own windows, asks the search to stop.
    if (commands::HotKeyManagerExists()) commands::HotKeyManager().RegisterEscapeHotKey();
}
// Also drops the stop request, which BeginLongOperation does not do; a request left standing would
// end the next operation at once. Callers must therefore read Cancelled() before they call this,
// as FindNext and FindAll do.
void TFindUi::EndLongOperation() {
    if (commands::HotKeyManagerExists()) commands::HotKeyManager().UnregisterEscapeHotKey();
    commands::CommandManager().flags &= ~(commands::CommandFlag::LongSearch | commands::CommandFlag::StopRequested);
}
bool TFindUi::Cancelled() { return (commands::CommandManager().flags & commands::CommandFlag::StopRequested) != 0; }

// A null ui selects the object's own default, so the other methods use ui_ without testing it.
TFindOperations::TFindOperations(TFindUi* ui) : ui_(ui ? ui : &defaultUi_) {}

TFindOperations& FindOperations() {
    static TFindOperations operations;
    return operations;
}

bool TFindOperations::Backward() const { return FindOptions() & kFindBackward; }

// With no replacement text but a replace format set, the matched text stays and only its
// formatting changes. Replace and FindAll use this to let through matches at a story or note end,
// which they would otherwise refuse.
bool TFindOperations::FormatOnlyReplacement() const { return ReplaceText.empty() && !IsFindFormatEmpty(ReplaceFormat()); }

// An empty find text is accepted only if the format box is checked and the find format holds a
// condition, which makes a search by formatting alone. On failure the find field gets the focus in
// either case; silent suppresses just the message.
bool TFindOperations::CompileFindPattern(bool silent) {
    if (FindText.empty() && !(ui_->FormatBoxChecked() && !IsFindFormatEmpty(FindFormat()))) {
        ui_->ShowAndFocus(0);
        if (!silent)
            ui_->Information(SpecifyFindTextMessage(ui_->MoreShown(), ui_->FormatBoxChecked()));
        return false;
    }
    int position = 1;
    if (CompilePattern(FindRoot(), FindText, position, FindOptions() & kFindWildcards, false)) return true;
    ui_->ShowAndFocus(0);
    if (!silent) ui_->Information(std::string(kFindPatternInvalid) + (PatternError().empty() ? "" : "\r\r" + PatternError()));
    return false;
}

// Needs the find pattern compiled first, because it marks the parts of FindRoot() that the
// replacement refers to. BuildReplacement reads those marks to tell pieces it must keep from
// pieces that new text may overwrite.
bool TFindOperations::CompileReplacePattern() {
    int position = 1;
    if (!CompilePattern(ReplaceRoot(), ReplaceText, position, FindOptions() & kFindWildcards, true)) {
        ui_->Information(std::string(kReplacePatternInvalid) + (PatternError().empty() ? "" : "\r\r" + PatternError()));
        ui_->ShowAndFocus(1);
        return false;
    }
    TToken& find = FindRoot();
    // The marks are cleared before they are set, so that none remain from an earlier replace text
    // used with the same find tokens.
    find.Referenced = false;
    for (auto& token : find.Tokens) token->Referenced = false;
    for (auto& token : ReplaceRoot().Tokens) {
        if (token->Kind != TokenKind::GroupRef) continue;
        // A negative index refers to the whole match; any other is an index into the find
        // pattern's groups.
        if (token->GroupIndex < 0) find.Referenced = true;
        else find.Groups[static_cast<std::size_t>(token->GroupIndex)]->Referenced = true;
    }
    return true;
}

// Replaces the content of out with the editable range less its hidden ranges, so the result can
// have several ranges.
void TFindOperations::EditableScope(model::TDoc& document, model::TCompoundFragment& out) const {
    DocRange editable{};
    document.GetEditableRange(editable);
    out.SetCount(0);
    model::InsertFragmentRange(out, 0, editable);
    document.RemoveHiddenRanges(out);
}

// Returns 0 for the whole editable text, 1 for the selection and 2 for what remains after the
// selection was searched. Modes 1 and 2 are kept while a scoped search is under way. Otherwise the
// selection decides, and one made by a previous find does not count, since Find Next would then
// look only inside its own last match.
int TFindOperations::GetSelectionScope(model::TDoc& document) {
    if (document.searchScopeMode == 1 || document.searchScopeMode == 2) return document.searchScopeMode;
    if (!document.HasSelection() || document.selectionFromFind) return 0;
    const model::TCompoundFragment& selection = *document.selection;
    if (selection.Count() >= 2) return 1;
    const DocRange range = selection.GetRange(0);
    DocRange editable{};
    document.GetEditableRange(editable);
    // Everything selected is the same as no restriction, so it is searched as a whole document.
    if (model::PositionsEqual(range.start, editable.start) && model::PositionsEqual(range.end, editable.end)) return 0;
    if (range.start.paragraph != range.end.paragraph) return 1;
    std::u16string text;
    document.GetRangeTextW(range, 0, text);
    // A short selection inside one paragraph is taken as something to look for, not as a place to
    // search in. Five words of 30 characters give 0; with six words, or from 128 characters on,
    // the next test decides.
    if (range.end.offset - range.start.offset < 128 && CountWords(text) < 6) return 0;
    // A longer selection limits the search unless its text is the find text itself. It is escaped
    // first when wildcards are on, so that both sides are compared in the same form.
    return EscapeWildcards(text, FindOptions() & kFindWildcards) != FindText ? 1 : 0;
}

void TFindOperations::SetupSearchScope(model::TDoc& document) {
    const std::uint8_t before = document.searchScopeMode;
    int mode = GetSelectionScope(document);
    const int choice = ui_->ScopeChoice();
    // A choice of 0 or more from the user interface overrides the mode worked out from the
    // selection; a negative one leaves it in force.
    if (choice >= 0) mode = choice;
    document.searchScopeMode = static_cast<std::uint8_t>(mode);
    // The selection is copied only on entering mode 1. On later calls in that mode the stored
    // scope stays, because by then the selection is collapsed or holds the last match.
    if (mode == 1 && before != 1) {
        document.searchScope.Assign(*document.selection);
        const model::TCompoundFragment& scope = document.searchScope;
        // The selection becomes the scope; the search runs from its edge.
        document.CollapseSelection(0);
        // Read from the stored scope, as the selection has just been collapsed. A backward search
        // begins at the end of the last range, a forward one at the start of the first.
        document.cursor = Backward() ? scope.Last().end : scope.GetRange(0).start;
    } else if (mode == 0) {
        // Built anew on each call in this mode, so edits made since the last search are taken in.
        EditableScope(document, document.searchScope);
        const model::TCompoundFragment& selection = *document.selection;
        // With the whole scope selected, the cursor goes to its start, so that its position does
        // not depend on which end the selection was made from.
        if (selection.Count() == 1 && document.searchScope.Count() == 1 &&
            model::RangesEqual(selection.GetRange(0), document.searchScope.GetRange(0)))
            document.cursor = document.searchScope.GetRange(0).start;
    }
    ui_->UpdateScopeLabel();
}

// Decides whether a search that ran out goes on. On true, the cursor and the scope are set for
// another pass; on false, the selection, cursor and scroll position are put back. The mode moves
// from the selection (1) to the remainder (2) and then to the whole editable text (0). Only
// further passes in mode 0 raise WrapCount, and once it exceeds 15 the answer is false without a
// question.
bool TFindOperations::AskToContinue(model::TDoc& document) {
    if (WrapCount > 15 || ui_->QuietEnd() || ui_->Cancelled()) return false;
    const model::TCompoundFragment& scope = document.searchScope;
    const DocPosition savedCursor = document.cursor;
    FragmentHolder savedSelection;
    savedSelection.fragment->Assign(*document.selection);
    const std::uint8_t savedFromFind = document.selectionFromFind;
    const POINT savedScroll = document.scroll;
    // While the question shows, the cursor stands at the end of the scope the search has just
    // reached; savedCursor brings it back if the answer is no.
    if (scope.Count() > 0) document.cursor = Backward() ? scope.GetRange(0).start : scope.Last().end;
    DocRange editable{};
    document.GetEditableRange(editable);
    // A very small text is not worth a question and counts as a no. Paragraphs 4 to 5 give 5 - 4 +
    // 1 = 2, which is not above 2, so the length of the first paragraph decides.
    const bool worthAsking =
        editable.end.paragraph - editable.start.paragraph + 1 > 2 || document.ParLength(editable.start.paragraph) > 2;
    const bool headerFooter = document.editedHeaderFooter != 0;
    bool yes = false;
    if (worthAsking) {
        ShowDocumentNow(document);
        if (document.searchScopeMode == 1)
            yes = ui_->Question(headerFooter ? "Quillora has finished searching the selection.\rWould you like to search "
                                               "the remainder of the Header/Footer?"
                                             : "Quillora has finished searching the selection.\rWould you like to search "
                                               "the remainder of this document?",
                                kWrapQuestionSelection);
        else
            yes = ui_->Question(headerFooter ? "Quillora has reached one end of the Header/Footer.\rWould you like to "
                                               "relaunch searching from the other end of the Header/Footer?"
                                             : "Quillora has reached one end of the document.\rWould you like to relaunch "
                                               "searching from the other end of this document?",
                                kWrapQuestionDocument);
    }
    if (!yes) {
        document.selection->Assign(*savedSelection.fragment);
        document.cursor = savedCursor;
        document.selectionFromFind = savedFromFind;
        // The view goes back to where it was when the question came up.
        if (document.scroll.x != savedScroll.x || document.scroll.y != savedScroll.y)
            document.ScrollTo(savedScroll.x, savedScroll.y);
        return false;
    }
    document.cursor = Backward() ? OneBefore(document, editable.end) : editable.start;
    if (document.searchScopeMode == 1) {
        document.searchScopeMode = 2;
        FragmentHolder searched;
        searched.fragment->Assign(document.searchScope);
        // The remainder: the editable range without the ranges already searched.
        FragmentHolder rest;
        rest.fragment->SetCount(0);
        DocPosition from = editable.start;
        // Collects the gaps between the searched ranges and relies on these being in document
        // order. With an editable text from 0 to 100 and searched ranges 20-30 and 50-60, the loop
        // adds 0-20 and 30-50, and the step after it adds 60-100. A range that begins exactly at
        // from leaves no empty gap.
        for (int i = 0; i < searched.fragment->Count(); ++i) {
            const DocRange done = searched.fragment->GetRange(i);
            if (model::PositionBefore(from, done.start)) model::InsertFragmentRange(*rest.fragment, rest.fragment->Count(), DocRange{from, done.start});
            from = done.end;
        }
        if (model::PositionBefore(from, editable.end)) model::InsertFragmentRange(*rest.fragment, rest.fragment->Count(), DocRange{from, editable.end});
        document.searchScope.Assign(*rest.fragment);
    } else if (document.searchScopeMode == 2) {
        // The selection and the remainder have both been gone through, so the next pass takes in
        // the whole editable text again. WrapCount is untouched, as this is the first pass in mode
        // 0.
        document.searchScopeMode = 0;
        EditableScope(document, document.searchScope);
    } else {
        ++WrapCount;
    }
    ui_->UpdateScopeLabel();
    return true;
}

// Puts the cursor and the view back where the series of searches began, or does nothing if no
// origin is set. The collapse comes before the cursor is assigned, so that the origin is what
// remains.
void TFindOperations::ReturnToSearchOrigin(model::TDoc& document) {
    if (!HasSearchOrigin(document)) return;
    DocRange editable{};
    document.GetEditableRange(editable);
    DocPosition p = document.searchOrigin;
    // Edits may have left the origin outside the text. The paragraph is corrected first because
    // the offset limit is taken from that paragraph; the inner maximum keeps the upper limit from
    // falling below 0, which std::clamp does not allow.
    p.paragraph = std::clamp(p.paragraph, editable.start.paragraph, editable.end.paragraph);
    p.offset = std::clamp(p.offset, 0, std::max(document.ParLength(p.paragraph) - 1, 0));
    document.CollapseSelection(0);
    document.cursor = p;
    // The caret is placed anew, so that the view goes to the origin and not to where the last
    // question left the caret.
    document.ComputeCaretPosition();
    document.ScrollToCaret(0);
}

// Returns false only if the user cancelled. A pattern that does not compile and a search without
// result both give true, so the result does not tell whether something was found.
bool TFindOperations::FindNext(model::TDoc& document) {
    const BusySearch busy(Busy);
    if (!CompileFindPattern(false)) return true;
    LastPumpTick() = GetTickCount64();
    SetSearchOrigin(document);
    FragmentHolder savedSelection;
    // Saved before SetupSearchScope, which can collapse the selection and move the cursor.
    savedSelection.fragment->Assign(*document.selection);
    const DocPosition savedCursor = document.cursor;
    const bool savedFromFind = document.selectionFromFind;
    WrapCount = 0;
    ui_->AddToFindHistory(FindText);
    SetupSearchScope(document);
    ui_->BeginLongOperation();

    const bool backward = Backward();
    const bool hasSelection = document.HasSelection();
    const model::TCompoundFragment& selection = *document.selection;
    // The search starts just outside the current selection on the side it is heading for, so the
    // match selected by the previous find is not returned again.
    DocPosition start = backward ? OneBefore(document, hasSelection ? selection.GetRange(0).start : document.cursor)
                                 : (hasSelection ? selection.Last().end : document.cursor);
    const DocPosition origin = hasSelection ? selection.GetRange(0).start : document.cursor;
    const model::TCompoundFragment& scope = document.searchScope;
    // True when this pass starts at the scope's edge or beyond it and so covers the whole scope.
    // With the cursor at the very start of the document, a forward search that finds nothing has
    // seen everything, and the loop ends without asking whether to start over.
    bool atEdge = scope.Count() > 0 &&
                  (backward ? !model::PositionBefore(start, OneBefore(document, scope.Last().end)) : !model::PositionBefore(scope.GetRange(0).start, start));
    bool found = false;
    for (;;) {
        SearchResult result;
        SearchFrom(document, start, result, 0, 0, false, backward ? origin : model::PositionAt(document.ParagraphCount(), 0));
        if (result.Found) {
            document.SetSelection(result.SelStart.paragraph, result.SelStart.offset, 0, result.SelEnd.offset,
                                  result.SelEnd.paragraph);
            document.cursor = result.SelEnd;
            // Marks the selection as a search result. Without it, GetSelectionScope could take a
            // long match for a scope on the next call.
            document.selectionFromFind = 1;
            ScrollToFound(document);
            ui_->PlayFoundSound();
            found = true;
            break;
        }
        if (ui_->Cancelled()) break;
        // Applies to mode 0 alone: after a selection or its remainder there is still other text to
        // offer, even if that scope was covered from edge to edge.
        if (atEdge && document.searchScopeMode == 0) break;
        if (!AskToContinue(document)) break;
        DocRange editable{};
        document.GetEditableRange(editable);
        start = backward ? OneBefore(document, editable.end) : editable.start;
        // Each further pass begins at an end of the editable range, so a miss in mode 0 now ends
        // the search.
        atEdge = true;
    }
    // Has to be read here, as EndLongOperation below clears the stop request.
    const bool cancelled = ui_->Cancelled();
    if (!found) {
        // Brings back a selection the user made, if it held something and the search changed it.
        // One that came from an earlier find is not restored.
        if (!savedFromFind && savedSelection.fragment->Count() > 0 && !model::IsFragmentEmpty(savedSelection.fragment) &&
            !document.FragmentsEquivalent(*savedSelection.fragment, *document.selection)) {
            document.selection->Assign(*savedSelection.fragment);
            document.cursor = savedCursor;
        }
        if (!ui_->QuietEnd()) {
            ReturnToSearchOrigin(document);
            // Browsing by find says nothing when there is nothing more to browse to.
            const bool browsing = (commands::CommandManager().flags & commands::CommandFlag::Browsing) != 0;
            if (!cancelled && !browsing) ui_->Information(kNoInstanceFound);
        }
    }
    ui_->EndLongOperation();
    // FindUsed lets RunCommand repeat the search without opening the window, and LastAction 0
    // makes Find Next the action that is repeated.
    FindUsed = true;
    LastAction = 0;
    ui_->UpdateScopeLabel();
    return !cancelled;
}

namespace {

// One piece of the found text: a group or a character run of the selected part, or the whole
// selected part when the replacement uses "^&". Offsets within the match's one paragraph.
struct Piece {
    const TToken* token;  // null for the whole selected part
    int start;
    int end;
    // Text from the replacement stops in front of a referenced piece, so the piece is still there
    // when its own reference comes up.
    bool referenced;
    // Set once the piece is kept in place, moved or overwritten. Unused pieces at or after the
    // cursor are removed at the end.
    bool used = false;
};

// The text of one run of character tokens of the replace pattern.
std::u16string RunText(const std::vector<std::unique_ptr<TToken>>& tokens, std::size_t& i) {
    // Moves the caller's index past the tokens it takes. It stops, without taking it, at a group
    // reference or a clipboard token, which the caller handles on its next turn.
    std::u16string text;
    for (; i < tokens.size(); ++i) {
        const TToken& token = *tokens[i];
        if (token.Kind != TokenKind::Char || (token.IsCode && token.Code == PatternCode::Clipboard)) break;
        text += token.IsCode ? InsertedChar(token.Code) : static_cast<char16_t>(token.Code);
    }
    return text;
}

// These are the characters InsertedChar gives for paragraph marks, line, page and column breaks. A
// replacement with one of them cannot be built by the offset arithmetic within a single paragraph.
bool HasBreak(const std::u16string& text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c == 13 || c == 11 || c == 12 || c == 15; });
}

// Equal start and end insert the text without removing anything, and an empty text deletes the
// range.
void PutText(model::TDoc& document, int paragraph, int start, int end, const std::u16string& text) {
    editing::TypedText typed;
    typed.wide = text;
    typed.isWide = true;
    editing::ReplaceRangeWithText(document, model::PositionAt(paragraph, start), model::PositionAt(paragraph, end), typed, 0);
}

// The replace format on the new text: its style, then its paragraph and character attributes.
void ApplyReplaceFormat(model::TDoc& document, const DocRange& extent) {
    // The style goes on first, so that the attributes set explicitly in the format are applied
    // over it. A style name the document does not know is passed over, and the other attributes
    // still apply.
    const TFindFormat& format = ReplaceFormat();
    if (IsFindFormatEmpty(format) || !model::PositionBefore(extent.start, extent.end)) return;
    // The formatting calls receive the address of this copy, so extent keeps its end for the
    // cursor below.
    DocRange range = extent;
    if (!format.Style.empty() && document.styleList) {
        const std::int32_t style = document.styleList->FindByDisplayName(format.Style);
        if (style >= 0) editing::ApplyStyle(document, nullptr, &range, style, 0);
    }
    model::ParFormat paragraph = format.Paragraph;
    // The style has been dealt with by name above. Left in, it would also make a format that holds
    // nothing but a style count as paragraph formatting.
    model::ClearParFormatAttr(paragraph, model::ParAttr::Style);
    if (!model::IsParFormatEmpty(paragraph)) editing::FormatParagraphs(document, nullptr, &range, paragraph);
    if (std::any_of(std::begin(format.Chars.slots), std::end(format.Chars.slots),
                    [](std::int32_t slot) { return slot != kNoCharCondition; }))
        editing::FormatCharacters(document, nullptr, &range, format.Chars, editing::kFormatNoSelectionRestore);
    document.cursor = extent.end;
}

// A position after an edit that turned [start, oldEnd) into [start, newEnd).
void ShiftForEdit(DocPosition& p, const DocPosition& start, const DocPosition& oldEnd, const DocPosition& newEnd) {
    // Example: an edit turns offsets 10-15 into 10-12. Position 8 stays, 11 stays, 14 lies past
    // the new end and becomes 12, and 20 becomes 12 + (20 - 15) = 17. In later paragraphs the
    // offset stays and the paragraph number moves by the number of paragraphs gained or lost.
    if (model::PositionBefore(p, start)) return;
    if (model::PositionBefore(p, oldEnd)) {
        if (model::PositionBefore(newEnd, p)) p = newEnd;
        return;
    }
    if (p.paragraph == oldEnd.paragraph) {
        p.offset = newEnd.offset + (p.offset - oldEnd.offset);
        p.paragraph = newEnd.paragraph;
    } else {
        p.paragraph += newEnd.paragraph - oldEnd.paragraph;
    }
}

}  // namespace

// Replaces one match and returns the end of the new text. FindAll continues a forward pass from
// that end, so a replacement containing the find text is not searched again in the same pass. Both
// callers open the edit and the undo operation first. The positions are shifted after the edit
// because they need its final end.
DocPosition TFindOperations::ReplaceFound(model::TDoc& document, const DocRange& range) {
    const DocPosition end = BuildReplacement(document, range);
    ApplyReplaceFormat(document, DocRange{range.start, end});
    // The scope and the origin follow the edit; the scope stays inside the editable range.
    model::TCompoundFragment& scope = document.searchScope;
    for (int i = 0; i < scope.Count(); ++i) {
        ShiftForEdit(scope.GetRange(i).start, range.start, range.end, end);
        ShiftForEdit(scope.GetRange(i).end, range.start, range.end, end);
    }
    if (scope.Count() > 0) {
        DocRange editable{};
        document.GetEditableRange(editable);
        if (model::PositionBefore(editable.end, scope.Last().end)) scope.Last().end = editable.end;
    }
    if (HasSearchOrigin(document)) ShiftForEdit(document.searchOrigin, range.start, range.end, end);
    return end;
}

DocPosition TFindOperations::BuildReplacement(model::TDoc& document, const DocRange& range) {
    // A replacement by format alone leaves the text as it is; ReplaceFound then formats the
    // unchanged range.
    if (ReplaceRoot().Tokens.empty() && !IsFindFormatEmpty(ReplaceFormat())) return range.end;
    const auto& tokens = ReplaceRoot().Tokens;
    const TToken& find = FindRoot();
    const bool whole = std::any_of(tokens.begin(), tokens.end(),
                                   [](const auto& t) { return t->Kind == TokenKind::GroupRef && t->GroupIndex < 0; });
    const int paragraph = range.start.paragraph;
    std::vector<Piece> pieces;
    bool oneParagraph = range.end.paragraph == paragraph;
    if (whole) {
        pieces.push_back({nullptr, range.start.offset, range.end.offset, true});
    } else {
        const auto count = static_cast<std::int32_t>(find.Tokens.size());
        // Only the tokens between the context marks belong to the selected part of the match.
        // Without a mark, the part reaches to the first or the last token.
        const std::int32_t first = find.ContextStart == kNoContext ? 0 : find.ContextStart;
        const std::int32_t last = find.ContextEnd == kNoContext ? count : find.ContextEnd;
        for (std::int32_t k = first; k < last; ++k) {
            const TToken& token = *find.Tokens[static_cast<std::size_t>(k)];
            // A token that matched nothing gets no piece, so a reference to it finds none later
            // on.
            if (model::PositionsEqual(token.MatchStart, token.MatchEnd)) continue;
            // The pieces hold bare offsets within one paragraph. A token matched elsewhere makes
            // them meaningless, so the replacement goes in as plain text instead.
            if (token.MatchStart.paragraph != paragraph || token.MatchEnd.paragraph != paragraph) oneParagraph = false;
            pieces.push_back({&token, token.MatchStart.offset, token.MatchEnd.offset, token.Referenced});
        }
    }
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i]->Kind == TokenKind::Char && HasBreak(std::u16string(1, InsertedChar(tokens[i]->Code))))
            oneParagraph = false;

    if (!oneParagraph) {
        // Marks move between paragraphs: the replacement goes in as text of the match's format.
        std::u16string text;
        for (std::size_t i = 0; i < tokens.size();) {
            const TToken& token = *tokens[i];
            if (token.Kind == TokenKind::GroupRef) {
                const TToken& group = token.GroupIndex < 0 ? find : *find.Groups[static_cast<std::size_t>(token.GroupIndex)];
                const DocRange matched = token.GroupIndex < 0 ? range : DocRange{group.MatchStart, group.MatchEnd};
                std::u16string piece;
                document.GetMultiParagraphText(matched, 0, piece);
                // Drops the line feed after each carriage return, so that "a\r\nb" becomes "a\rb"
                // and a paragraph mark has the same single character as in InsertedChar. The test
                // on k + 1 also keeps an empty text from being indexed.
                for (std::size_t k = 0; k + 1 < piece.size(); ++k)
                    if (piece[k] == u'\r' && piece[k + 1] == u'\n') piece.erase(k + 1, 1);
                text += piece;
                ++i;
            } else if (token.Kind == TokenKind::Char && token.IsCode && token.Code == PatternCode::Clipboard) {
                std::u16string clip;
                if (ui_->ClipboardText(clip)) text += clip;
                ++i;
            } else {
                text += RunText(tokens, i);
            }
        }
        editing::TypedText typed;
        typed.wide = text;
        typed.isWide = true;
        editing::ReplaceRangeWithText(document, range.start, range.end, typed, 0);
        // Relies on the edit leaving the cursor behind the inserted text, since ReplaceFound takes
        // this position for the end of the replacement.
        return document.cursor;
    }

    // Within one paragraph: groups stay where they are or move with their own formatting; new
    // text takes the attributes the whole match shares.
    const model::CharFormat common = editing::RangeCharAttrs(document, DocRange{find.MatchStart, find.MatchEnd});
    // Gives new text the shared attributes, which were read before the first edit, while the match
    // was still whole. Nothing is formatted for an empty span.
    auto takeCommon = [&](int from, int to) {
        if (to <= from) return;
        DocRange inserted{model::PositionAt(paragraph, from), model::PositionAt(paragraph, to)};
        editing::FormatCharacters(document, nullptr, &inserted, common, editing::kFormatNoSelectionRestore);
    };
    // Divides finished output from what is still to be handled: what the replacement has produced
    // so far lies before this offset.
    int cursor = range.start.offset;
    // Adjusts the pieces to an insertion at from. With from 5 and delta 3, a piece at 5-8 moves to
    // 8-11, one at 4-7 contains the point and grows to 4-10, and one at 2-5 ends there and stays.
    auto shift = [&](int from, int delta) {
        for (Piece& piece : pieces) {
            if (piece.start >= from) piece.start += delta;
            if (piece.end > from || (piece.end == from && piece.start >= from)) piece.end += delta;
        }
    };
    auto nextUnused = [&]() -> Piece* {
        for (Piece& piece : pieces)
            if (!piece.used && piece.start >= cursor) return &piece;
        return nullptr;
    };
    // The first reference to a group keeps or moves the original; each later one inserts a copy,
    // so a group can appear several times in the replacement.
    std::vector<bool> copied(pieces.size(), false);
    for (std::size_t i = 0; i < tokens.size();) {
        const TToken& token = *tokens[i];
        if (token.Kind == TokenKind::GroupRef) {
            ++i;
            Piece* piece = nullptr;
            for (Piece& p : pieces)
                if ((token.GroupIndex < 0 && !p.token) ||
                    (token.GroupIndex >= 0 && p.token == find.Groups[static_cast<std::size_t>(token.GroupIndex)]))
                    piece = &p;
            if (!piece) continue;  // an empty group adds nothing
            const std::size_t index = static_cast<std::size_t>(piece - pieces.data());
            const int length = piece->end - piece->start;
            if (!copied[index]) {
                copied[index] = true;
                // The group already stands where the output needs it, so the text is left alone
                // and the cursor passes over it.
                if (piece == nextUnused() && piece->start == cursor) {
                    piece->used = true;
                    cursor = piece->end;
                    continue;
                }
                // Moved to the cursor with its own formatting.
                const int from = piece->start;
                editing::CopyRangeTo(document, nullptr, model::PositionAt(paragraph, from), model::PositionAt(paragraph, piece->end),
                                     model::PositionAt(paragraph, cursor), editing::TypingFlag::Move);
                piece->used = true;
                // The piece moves left to the cursor, and the pieces it jumps over slide right by
                // its length. With groups at 0-2 and 2-5 and a replacement naming the second group
                // first, the second goes to 0-3, the first to 3-5 and the cursor to 3. The first
                // group then already stands at the cursor and is simply kept.
                if (from >= cursor) {
                    for (Piece& other : pieces)
                        if (&other != piece && other.start >= cursor && other.start < from) {
                            other.start += length;
                            other.end += length;
                        }
                    piece->start = cursor;
                    piece->end = cursor + length;
                    cursor += length;
                } else {
                    // The piece comes from before the cursor, so the text between closes up to the
                    // left and the cursor keeps its offset. A piece at 0-2 moved to cursor 5 ends
                    // up at 3-5.
                    for (Piece& other : pieces)
                        if (&other != piece && other.start >= piece->end && other.start < cursor) {
                            other.start -= length;
                            other.end -= length;
                        }
                    piece->start = cursor - length;
                    piece->end = cursor;
                }
            } else {
                editing::CopyRangeTo(document, nullptr, model::PositionAt(paragraph, piece->start), model::PositionAt(paragraph, piece->end),
                                     model::PositionAt(paragraph, cursor), 0);
                // The offsets must follow the inserted copy before the cursor moves on, because
                // the shift is measured from the insertion point.
                shift(cursor, length);
                cursor += length;
            }
            continue;
        }
        std::u16string text;
        if (token.Kind == TokenKind::Char && token.IsCode && token.Code == PatternCode::Clipboard) {
            ++i;
            // Clipboard text is inserted without using up any piece and without taking on the
            // common attributes. An empty clipboard adds nothing.
            ui_->ClipboardText(text);
            if (text.empty()) continue;
            PutText(document, paragraph, cursor, cursor, text);
            shift(cursor, static_cast<int>(text.size()));
            cursor += static_cast<int>(text.size());
            continue;
        }
        text = RunText(tokens, i);
        // The text takes the place of the unreferenced pieces that follow.
        int end = cursor;
        // Takes the run of unreferenced pieces up to the first referenced one. With an
        // unreferenced piece at 0-3, a referenced one at 3-5 and the text "xy", end becomes 3,
        // delta is 2 - 3 = -1, the referenced piece moves to 2-4 and the cursor to 2. If no piece
        // can be taken, end equals the cursor and the text is just inserted.
        for (Piece& piece : pieces) {
            if (piece.used || piece.start < cursor) continue;
            if (piece.referenced) break;
            piece.used = true;
            end = piece.end;
        }
        PutText(document, paragraph, cursor, end, text);
        takeCommon(cursor, cursor + static_cast<int>(text.size()));
        const int delta = static_cast<int>(text.size()) - (end - cursor);
        for (Piece& piece : pieces)
            if (!piece.used && piece.start >= end) {
                piece.start += delta;
                piece.end += delta;
            }
        cursor += static_cast<int>(text.size());
    }
    // What the pattern did not use goes.
    int from = -1;
    int to = -1;
    for (const Piece& piece : pieces)
        if (!piece.used && piece.start >= cursor) {
            from = from < 0 ? piece.start : std::min(from, piece.start);
            to = std::max(to, piece.end);
        }
    // The leftovers go in one deletion, from the lowest start to the highest end. Both values are
    // still -1 when nothing is left over.
    if (from >= 0 && to > from) PutText(document, paragraph, from, to, u"");
    document.cursor = model::PositionAt(paragraph, cursor);
    return document.cursor;
}

// Replaces the selection if it is exactly a match and then, unless noFindNext is set, goes on to
// the next one. With no such selection it only searches, so the first use selects a match and the
// second replaces it. The result is false only if that search was cancelled.
bool TFindOperations::Replace(model::TDoc& document, bool noFindNext) {
    const BusySearch busy(Busy);
    if (!CompileFindPattern(false) || !CompileReplacePattern()) return true;
    LastPumpTick() = GetTickCount64();
    SetSearchOrigin(document);
    WrapCount = 0;
    ui_->AddToFindHistory(FindText);
    ui_->AddToReplaceHistory(ReplaceText);
    if (document.HasSelection() && document.selection->Count() == 1) {
        const DocRange selected = document.selection->GetRange(0);
        const std::uint8_t options = FindOptions();
        const bool fromFind = document.selectionFromFind;
        // The test runs forward: backward it could never find the selection itself.
        FindOptions() = static_cast<std::uint8_t>(options & ~kFindBackward);
        SearchResult result;
        SearchFrom(document, fromFind ? document.lastMatchRange.start : selected.start, result, 0, 0, false, model::PositionAt(0, 0));
        // The user's direction must be back before FindNext runs below, as it reads the options
        // again.
        FindOptions() = options;
        // Both ends must agree. With "cat" as the find text and "cats" selected, the search finds
        // the first three letters, the ends differ, and nothing is replaced.
        if (result.Found && model::PositionsEqual(result.SelStart, selected.start) && model::PositionsEqual(result.SelEnd, selected.end)) {
            const bool formatOnly = FormatOnlyReplacement();
            const int story = document.GetStoryOfParagraph(selected.end.paragraph);
            // True if the match reaches past the last position of its story's final paragraph and
            // so takes in the closing mark. Such a match may be formatted but not replaced.
            const bool storyEnd = selected.end.paragraph == document.GetStoryEnd(story) &&
                                  selected.end.offset >= document.ParLength(selected.end.paragraph);
            if (!formatOnly && document.SelectionTouchesNoteEnd()) {
                ui_->Information(kNoteEndNotReplaced);
                return true;
            }
            if (!formatOnly && storyEnd) {
                ui_->Information(kEndMarksNotReplaced);
                if (!noFindNext) FindNext(document);
                return true;
            }
            model::TDoc::BeginEdit(&document);
            auto operation = std::make_unique<editing::TOperation>(document, kFindReplaceKind);
            ReplaceFound(document, selected);
            document.EndOperation();
            document.ApplyPostActions();
            // Ownership of the operation passes on here, after the edit has been closed and its
            // follow-up actions have run. EndEdit comes last to pair with BeginEdit.
            document.CommitOperation(operation.release());
            model::TDoc::EndEdit();
        }
    }
    bool notCancelled = true;
    if (!noFindNext) notCancelled = FindNext(document);
    ReplaceUsed = true;
    LastAction = 1;
    return notCancelled;
}

// Goes through all matches, replacing them if replaceToo is set and otherwise collecting them into
// one selection. The outer loop makes one pass over the scope per turn, and AskToContinue prepares
// the next. A silent run makes a single pass and shows neither questions nor messages. Returns
// false only if the user cancelled.
bool TFindOperations::FindAll(model::TDoc& document, bool replaceToo, bool silent) {
    const BusySearch busy(Busy);
    if (!CompileFindPattern(silent) || (replaceToo && !CompileReplacePattern())) return true;
    LastPumpTick() = GetTickCount64();
    SetSearchOrigin(document);
    FragmentHolder savedSelection;
    savedSelection.fragment->Assign(*document.selection);
    SetupSearchScope(document);
    const bool windowWasShown = ui_->HideForOperation();
    ui_->BeginLongOperation();
    const DocPosition savedCursor = document.cursor;
    ui_->AddToFindHistory(FindText);
    // No repainting while the matches are gone through; no scrolling until the start is known.
    document.PushFlag(model::DocSwitch::NoRepaint);
    document.PushFlag(model::DocSwitch::NoSelectionRepaint);
    document.PushFlag(model::DocSwitch::NoScrollToCaret);
    const bool backward = Backward();
    const model::TCompoundFragment& scope = document.searchScope;
    // Selecting all starts at the edge of the scope, while replacing all starts at the selection
    // or the cursor and offers the rest of the text through the question at the end of the pass.
    DocPosition cursor;
    if (!replaceToo)
        cursor = backward ? OneBefore(document, scope.Last().end) : scope.GetRange(0).start;
    else if (document.HasSelection())
        cursor = backward ? document.selection->Last().end : document.selection->GetRange(0).start;
    else
        cursor = document.cursor;
    bool atEdge = backward ? !model::PositionBefore(cursor, OneBefore(document, scope.Last().end)) : !model::PositionBefore(scope.GetRange(0).start, cursor);
    // Takes off only the last of the three flags, the one against scrolling. The other two stay
    // until PopFlags(2) at the end, so any new way out in between has to keep the stack balanced.
    document.PopFlag();
    if (replaceToo) ui_->AddToReplaceHistory(ReplaceText);
    const bool formatOnly = replaceToo && FormatOnlyReplacement();
    WrapCount = 0;
    int total = 0;
    FragmentHolder selected;
    selected.fragment->SetCount(0);
    bool first = true;
    for (;;) {
        int pass = 0;
        // Each replacing pass has its own operation, closed before the question about going on is
        // asked, so no edit is open while the user answers.
        std::unique_ptr<editing::TOperation> operation;
        if (replaceToo) {
            model::TDoc::BeginEdit(&document);
            operation = std::make_unique<editing::TOperation>(document, kFindReplaceKind);
            if (!first) operation->flags |= editing::OperationFlag::Continues;
        }
        const int firstScope = scope.Count() ? scope.GetRange(0).start.paragraph : 0;
        const int lastScope = scope.Count() ? scope.Last().end.paragraph : 0;
        // Progress shows only for larger scopes: paragraphs 0 to 100 give 100 and show none, 0 to
        // 101 give 101 and show it with a total of 102.
        const bool progress = lastScope - firstScope > 100;
        if (progress) ui_->BeginProgress("Searching... Press Esc to cancel.", lastScope - firstScope + 1);
        DocPosition at = backward ? OneBefore(document, cursor) : cursor;
        for (;;) {
            // The limit is tested again after the pass, where it ends the outer loop as well.
            if (!replaceToo && selected.fragment->Count() >= kMaxSelectedMatches) break;
            SearchResult result;
            SearchFrom(document, at, result, 0, 0, progress, backward ? cursor : model::PositionAt(document.ParagraphCount(), 0));
            if (!result.Found) break;
            const DocRange match{result.SelStart, result.SelEnd};
            if (replaceToo) {
                const int story = document.GetStoryOfParagraph(match.end.paragraph);
                const bool storyEnd = match.end.paragraph == document.GetStoryEnd(story) &&
                                      match.end.offset >= document.ParLength(match.end.paragraph);
                if (!formatOnly && (storyEnd || document.RangeTouchesNoteEnd(match))) {
                    // The refused match is still in the text, so the search has to step past it or
                    // it would find it for ever: forward to the next paragraph, backward to just
                    // before the match. It is not counted in pass or total.
                    at = backward ? OneBefore(document, match.start) : model::PositionAt(match.end.paragraph + 1, 0);
                    if (backward) cursor = match.start;
                    continue;
                }
                const DocPosition end = ReplaceFound(document, match);
                at = backward ? OneBefore(document, match.start) : end;
                // For a backward pass the cursor is the bound handed to SearchFrom as origin. It
                // moves down with each match, so text already dealt with is not matched again.
                if (backward) cursor = match.start;
            } else {
                model::InsertFragmentRange(*selected.fragment, selected.fragment->Count(), match);
                document.selectionFromFind = 1;
                at = backward ? OneBefore(document, match.start) : match.end;
                if (backward) cursor = match.start;
            }
            ++pass;
            ++total;
            if (ui_->Cancelled()) break;
        }
        if (replaceToo) {
            document.EndOperation();
            // A pass that replaced nothing commits no operation and discards the one it opened.
            // EndOperation and EndEdit run in both cases to match the calls at the start of the
            // pass.
            if (pass > 0) {
                document.ApplyPostActions();
                document.CommitOperation(operation.release());
            } else {
                operation.reset();
            }
            model::TDoc::EndEdit();
        }
        if (progress) ui_->EndProgress();
        first = false;
        if (ui_->Cancelled() || silent) break;
        if (!replaceToo && selected.fragment->Count() >= kMaxSelectedMatches) break;
        // A whole document gone through from its edge has nothing left to offer, unless Replace
        // All changed it (a replacement can make new matches); Find & Select All would only
        // select the same matches again.
        if (atEdge && document.searchScopeMode == 0 && !(replaceToo && pass > 0)) break;
        if (!AskToContinue(document)) break;
        DocRange editable{};
        document.GetEditableRange(editable);
        cursor = backward ? OneBefore(document, editable.end) : editable.start;
        atEdge = true;
    }
    // Read before EndLongOperation, which clears the stop request; the messages and the return
    // value below depend on it.
    const bool cancelled = ui_->Cancelled();
    if (total > 0) {
        if (replaceToo) {
            if (!silent) {
                // The cursor goes back to the origin, which ReplaceFound has shifted along with
                // each edit, before the repaint and the count, so the user sees the starting place
                // behind the message.
                ReturnToSearchOrigin(document);
                ShowDocumentNow(document);
                if (!cancelled) ui_->Information(FindOperationsFormat(kReplacedCount, total));
            }
        } else {
            document.selection->Assign(*selected.fragment);
            document.ValidateSelection();
            document.SelectionChanged();
            document.selectionFromFind = 1;
            document.cursor = selected.fragment->GetRange(0).start;
            ScrollToFound(document);
            ShowDocumentNow(document);
            if (!cancelled && !silent)
                ui_->Information(selected.fragment->Count() >= kMaxSelectedMatches ? FindOperationsFormat(kTooManySelected, kMaxSelectedMatches)
                                                                                  : FindOperationsFormat(kSelectedCount, total));
        }
    } else {
        // With no match at all, the selection that SetupSearchScope may have collapsed is put
        // back.
        document.selection->Assign(*savedSelection.fragment);
        document.cursor = savedCursor;
        if (!cancelled && !silent) ui_->Information(kNoInstanceFound);
    }
    // The next command works out its scope afresh instead of staying within the selection or
    // remainder of this run.
    document.searchScopeMode = 0;
    // Matches the two flags still pushed, those against repainting and against selection
    // repainting.
    document.PopFlags(2);
    ui_->UpdateScopeLabel();
    ui_->EndLongOperation();
    if (replaceToo) {
        ReplaceUsed = true;
        // Makes Replace All the action that is repeated; a run that only selects leaves LastAction
        // as it was.
        LastAction = 3;
        // Find & Select All leaves the window hidden so that every selected match shows.
        if (windowWasShown) ui_->ShowAfterOperation();
    }
    return !cancelled;
}

// Runs Find Next (0), Replace (1) or Replace All (3); kind 2 repeats the last action, for which a
// stored 4 counts as Find Next. An action not yet used and not filled in on the side panel opens
// the window at the find or the replace field instead.
void TFindOperations::RunCommand(model::TDoc& document, int kind) {
    if (kind == 2) kind = LastAction == 4 ? 0 : LastAction;
    // A search typed into the side panel's find page (with its replace box for the replacing
    // ones) runs from the keys at once; otherwise the window asks for it first.
    std::u16string pageFind, pageReplace;
    const bool onPage = ui_->FindPageSearch(pageFind, pageReplace);
    const bool replaceReady = ReplaceUsed || (onPage && ui_->MoreShown());
    if (onPage) {
        FindText = pageFind;
        // The replace text is taken over only when the replace box is showing; otherwise the one
        // used before stays in force.
        if (ui_->MoreShown()) ReplaceText = pageReplace;
    }
    switch (kind) {
    case 0:
        if (FindUsed || onPage) FindNext(document);
        else ui_->ShowAndFocus(0);
        break;
    case 1:
        if (replaceReady) Replace(document, false);
        else ui_->ShowAndFocus(1);
        break;
    case 3:
        if (replaceReady) FindAll(document, true, false);
        else ui_->ShowAndFocus(1);
        break;
    default:
        break;
    }
}

// Appends the occurrences of word in one paragraph to found, without clearing it first. It borrows
// the ordinary matcher by setting the shared options, format and scope for its own search, so any
// new return placed after that setup would have to restore them too. An empty word or a paragraph
// out of range leaves everything untouched.
void FindWordOccurrences(model::TDoc& document, int paragraph, const std::u16string& word, bool exactMatch,
                         model::TCompoundFragment& found) {
    if (word.empty() || paragraph < 0 || paragraph >= document.ParagraphCount()) return;
    // The find state is the user's: everything changed here is put back.
    const bool quiet = QuietMatching();
    const std::uint8_t options = FindOptions();
    const TFindFormat format = FindFormat();
    const std::uint8_t scopeMode = document.searchScopeMode;
    FragmentHolder scope;
    scope.fragment->Assign(document.searchScope);
    const bool apostrophesSeparate = ApostrophesAreSeparators();
    TreatApostrophesAsWordCharacters();
    // Keeps messages from being processed during the search, so no user action can run while the
    // borrowed options and scope are in place.
    QuietMatching() = true;
    FindOptions() = exactMatch ? kFindExactMatch : 0;
    ClearFindFormat(FindFormat());
    document.searchScopeMode = 1;
    document.searchScope.SetCount(0);
    // The scope is this one paragraph, which keeps the search from running on through the rest of
    // the document.
    DocRange whole{model::PositionAt(paragraph, 0), model::PositionAt(paragraph, document.ParLength(paragraph))};
    model::InsertFragmentRange(document.searchScope, 0, whole);

    int position = 1;
    // The word is compiled without wildcards, so special characters in it stand for themselves. If
    // it does not compile, nothing is added and the restoring steps below still run.
    if (CompilePattern(FindRoot(), word, position, false, false)) {
        const std::u16string& text = document.Paragraph(paragraph)->WideText();
        // Offsets outside the paragraph count as separators, so a word at either end passes. The
        // range test must come first because the text is indexed after it.
        auto separator = [&](int offset) {
            return offset < 0 || offset >= document.ParLength(paragraph) ||
                   document.IsWordSeparatorAt(paragraph, document.Paragraph(paragraph)->PlainText().Data()[offset],
                                              model::PositionAt(paragraph, offset));
        };
        // A boundary is demanded only on a side where the word itself ends in a letter or digit.
        // "cat" must stand alone, while "(c)" may directly touch other letters.
        const bool wordStart = IsCharAlphaNumericW(word.front());
        const bool wordEnd = IsCharAlphaNumericW(word.back());
        DocPosition at = model::PositionAt(paragraph, 0);
        for (;;) {
            SearchResult result;
            SearchFrom(document, at, result, 0, 0, false, model::PositionAt(document.ParagraphCount(), 0));
            if (!result.Found || result.SelStart.paragraph != paragraph) break;
            const int s = result.SelStart.offset;
            const int e = result.SelEnd.offset;
            // In "concat" the word "cat" starts at 3 and the character at 2 is no separator, so
            // the match is refused. The end is not tested when the match reaches the last
            // character of the paragraph's text.
            const bool refused = (wordStart && s > 0 && !separator(s - 1)) ||
                                 (wordEnd && e < static_cast<int>(text.size()) - 1 && !separator(e));
            if (refused) {
                // Goes on one position after the refused start, not after its end, so an
                // occurrence overlapping the refused one is still found.
                at = model::PositionAt(paragraph, s + 1);
                continue;
            }
            model::InsertFragmentRange(found, found.Count(), DocRange{result.SelStart, result.SelEnd});
            at = result.SelEnd;
            // An empty match would otherwise be found again at the same place without end.
            if (model::PositionsEqual(result.SelEnd, result.SelStart)) ++at.offset;
        }
    }
    document.searchScope.Assign(*scope.fragment);
    document.searchScopeMode = scopeMode;
    FindFormat() = format;
    FindOptions() = options;
    // Switched back only if apostrophes were separators before; if they already counted as word
    // characters, that stays.
    if (apostrophesSeparate) TreatApostrophesAsSeparators();
    QuietMatching() = quiet;
}

}  // namespace proofing
