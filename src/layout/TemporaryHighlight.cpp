/*
 * Selects a passage temporarily and later puts the view back, picks the range to spotlight, and
 * searches for further occurrences of the selected text. BeginTemporaryHighlight stores the
 * passage and the current view, StepTemporaryHighlight shows it on its first call, and
 * EndTemporaryHighlight restores the view while AcceptTemporaryHighlight leaves it where it is.
 * For occurrences, FindSelectedWordOccurrences prepares a pattern, then SearchWordOccurrences is
 * called repeatedly and collects hits in timed batches. SwapOccurrencesForPainting lends those
 * hits to the selection around a paint. Progress is held in the document's highlight and
 * occurrences members, so the calls depend on the state left by earlier ones.
 */
#include "layout/TemporaryHighlight.h"

#include <algorithm>

#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/CaretScrolling.h"
#include "layout/Lines.h"
#include "layout/ViewServices.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/TextExtraction.h"
#include "platform/Nls.h"
#include "platform/Time.h"

namespace layout {

// Writes text so that a pattern search takes it literally: the caret is the escape character and
// is doubled, and the listed control characters become two-character codes. The text a^b followed
// by a tab becomes a^^b^t.
std::u16string ToFindPattern(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text) {
        switch (c) {
        case u'^': out += u"^^"; break;
        case u'\t': out += u"^t"; break;
        case u'\r': out += u"^p"; break;
        case 11: out += u"^l"; break;
        case 12: out += u"^m"; break;
        case 0xA0: out += u"^s"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Skips each caret together with the character after it, since the p in ^p is a code and not a
// letter of the text. Thus ^p^t has no word character, while ^pa has one.
bool PatternHasWordCharacter(const std::u16string& pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'^') {
            ++i;
            continue;
        }
        if (IsCharAlphaNumericW(pattern[i]))
            return true;
    }
    return false;
}

// The inverse of ToFindPattern. An unknown code is dropped with its caret, and so is a lone caret
// at the end of the pattern.
std::u16string FromFindPattern(const std::u16string& pattern) {
    std::u16string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != u'^') {
            out += pattern[i];
            continue;
        }
        if (++i >= pattern.size())
            break;
        switch (pattern[i]) {
        case u'^': out += u'^'; break;
        case u't': out += u'\t'; break;
        case u'p': out += u'\r'; break;
        case u'l': out += char16_t{11}; break;
        case u'm': out += char16_t{12}; break;
        case u's': out += char16_t{0xA0}; break;
        default: break;
        }
    }
    return out;
}

}  // namespace layout

namespace model {

using namespace layout;

namespace {

// Keeps the tick count to 31 bits, so no time equals 0x80000000, the value that marks an unset
// firstBatch. When the count wraps, the unsigned differences taken below become very large, so a
// waiting period ends early and does not hang.
std::uint32_t Now() { return GetTickCount() & 0x7FFFFFFFu; }

// Both ends of the paragraph count as boundaries, which also keeps the two reads inside the text.
// Elsewhere a separator on either side is enough: in "a cat", offset 2 is a boundary because of
// the space before it, and offset 3 is not.
bool IsWordBoundary(TDoc& document, int paragraph, int offset) {
    const int length = document.ParLength(paragraph);
    if (offset <= 0 || offset >= length)
        return true;
    const std::uint8_t* text = document.Paragraph(paragraph)->PlainText().Data();
    return IsSeparatorChar(text[offset - 1]) || IsSeparatorChar(text[offset]);
}

// SetSelection spans everything from the first start to the last end; Assign then puts the
// separate ranges back, so the gaps between them are not selected. An empty fragment leaves the
// selection as it was.
void SetSelectionFromFragment(TDoc& document, const TCompoundFragment& fragment) {
    if (fragment.Count() == 0)
        return;
    const DocRange& first = fragment.GetRange(0);
    const DocRange& last = fragment.Last();
    document.SetSelection(first.start.paragraph, first.start.offset, 0, last.end.offset, last.end.paragraph);
    document.selection->Assign(fragment);
}

}  // namespace

// Works on its own clone, which highlight.fragment owns until the next different passage replaces
// it. The selection and scroll position are not touched here; the first step does that.
void TDoc::BeginTemporaryHighlight(const TCompoundFragment& source, bool showSpecialSymbols) {
    TCompoundFragment* fragment = CloneFragment(source);
    // A range hidden under collapsed headings is shown on its heading line.
    if (UpdateCollapsedRanges() > 0) {
        for (int i = 0; i < fragment->Count(); ++i) {
            DocRange& r = fragment->GetRange(i);
            int first = -1, last = -1;
            FindCollapsedRange(r.start.paragraph, first, last);
            if (first >= 0) {
                const int heading = GetVisibleParagraphBefore(r.start.paragraph);
                // The start goes to the heading's last character and the end behind it, so a
                // passage hidden entirely under a heading of length 12 becomes 11 to 12. The max
                // keeps the start at 0 for an empty heading.
                r.start = DocPosition{heading, std::max(0, ParLength(heading) - 1), 0, 0};
            }
            FindCollapsedRange(r.end.paragraph, first, last);
            if (first >= 0) {
                const int heading = GetVisibleParagraphBefore(r.end.paragraph);
                r.end = DocPosition{heading, ParLength(heading), 0, 0};
            }
        }
    }
    fragment->Normalize();
    // The comparison needs the adjusted and normalized ranges. Asking again for the passage
    // already active changes nothing, so its stepping goes on undisturbed.
    if (highlight.state != 0 && highlight.fragment && highlight.fragment->Equals(*fragment)) {
        ReleaseFragment(fragment);
        return;
    }
    if (highlight.fragment)
        ReleaseFragment(highlight.fragment);
    highlight.fragment = fragment;
    // The view is saved only when no highlight is active. If one passage replaces another, the
    // saved values still describe the view before the first, and that is where
    // EndTemporaryHighlight returns.
    if (highlight.state == 0) {
        highlight.savedCursor = cursor;
        if (!highlight.savedSelection)
            highlight.savedSelection = AcquireFragment();
        highlight.savedSelection->Assign(*selection);
        highlight.savedScroll = scroll;
        highlight.savedSpecialSymbols = GetViewServices().SpecialSymbolsShown();
    }
    highlight.showSpecialSymbols = showSpecialSymbols;
    highlight.state = 1;
    highlight.lastStep = Now();
}

// State 1 shows the passage and moves to 2. Later calls repaint while the state runs 2, 3, 4, 5, 6
// and back to 2, so it does not return to 1 until a new passage is begun.
void TDoc::StepTemporaryHighlight() {
    if (highlight.state == 0 || !highlight.fragment)
        return;
    PushFlag(DocSwitch::KeepSelectedShapes);
    ViewServices& services = GetViewServices();
    if (highlight.state == 1) {
        highlight.state = 2;
        SetSelectionFromFragment(*this, *highlight.fragment);
        // Placing the cursor must not scroll by itself, because the visibility test below decides
        // whether the view moves at all.
        PushFlag(DocSwitch::NoScrollToCaret);
        SetCursor(highlight.fragment->GetRange(0).end.paragraph, highlight.fragment->GetRange(0).end.offset, 0, 0);
        PopFlag();
        const DocRange& first = highlight.fragment->GetRange(0);
        // Tests just the last character of the first range: an end at offset 5 gives 4 to 5. At
        // offset 0 the tested range stays empty.
        DocRange end{first.end, first.end};
        if (first.end.offset > 0)
            end.start.offset = first.end.offset - 1;
        if (!IsRangeVisible(end)) {
            PushFlag(DocSwitch::NoRepaint);
            if (highlight.fragment->Count() == 1) {
                // Halfway between the end at the window's bottom and near its top: the middle.
                const POINT saved = scroll;
                ScrollToCaret(ScrollMode::Bottom);
                const POINT bottom = scroll;
                // The scroll position is put back after each trial, so both are measured from the
                // same starting point. Vertical results of 1000 and 1600 give a final position of
                // 1300.
                scroll = saved;
                ScrollToCaret(ScrollMode::NearTop);
                const POINT top = scroll;
                scroll = saved;
                ScrollTo((bottom.x + top.x) / 2, (bottom.y + top.y) / 2);
            } else {
                ScrollToCaret(ScrollMode::Centre);
            }
            PopFlag();
        }
        Repaint();
        services.RefreshUserInterface();
        const bool shown = services.SpecialSymbolsShown();
        // Symbols are switched off only if they were off before the highlight began, for instance
        // when an earlier passage had switched them on. Symbols the user already had showing stay.
        if ((highlight.showSpecialSymbols && !shown) ||
            (!highlight.showSpecialSymbols && shown && !highlight.savedSpecialSymbols))
            services.ToggleSpecialSymbols();
        // Stays set when a new passage puts the state back to 1, so EndTemporaryHighlight still
        // knows that there is a changed view to restore.
        highlight.shown = true;
    } else if (highlight.state == 6) {
        highlight.state = 2;
        Repaint();
    } else {
        ++highlight.state;
        Repaint();
    }
    highlight.lastStep = Now();
    PopFlag();
}

// A highlight that was begun but not yet stepped has changed nothing in the view, so only its
// state is reset. While highlight.suspended is set, the call does nothing.
void TDoc::EndTemporaryHighlight() {
    if (highlight.suspended)
        return;
    if (highlight.state > 1 || highlight.shown) {
        PushFlag(DocSwitch::KeepSelectedShapes);
        ViewServices& services = GetViewServices();
        if (services.SpecialSymbolsShown() != highlight.savedSpecialSymbols)
            services.ToggleSpecialSymbols();
        PushFlag(DocSwitch::NoRepaint);
        // With both flags pushed, restoring the cursor neither undoes the scroll position just set
        // nor paints a half-restored view. PopFlags(2) removes these two, leaving
        // KeepSelectedShapes in force until after the repaint.
        PushFlag(DocSwitch::NoScrollToCaret);
        ScrollTo(highlight.savedScroll.x, highlight.savedScroll.y);
        SetCursor(highlight.savedCursor.paragraph, highlight.savedCursor.offset, highlight.savedCursor.line, 0);
        if (highlight.savedSelection) {
            if (IsFragmentEmpty(highlight.savedSelection))
                CollapseSelection(0);
            else
                SetSelectionFromFragment(*this, *highlight.savedSelection);
        }
        PopFlags(2);
        services.RefreshUserInterface();
        highlight.state = 0;
        Repaint();
        PopFlag();
    }
    highlight.state = 0;
    highlight.shown = false;
}

// Ends the highlight without restoring the saved view. With collapse, a passage already shown
// leaves the cursor at the start of its first range; without it, the selection is kept.
void TDoc::AcceptTemporaryHighlight(bool collapse) {
    if (highlight.suspended)
        return;
    if ((highlight.state > 1 || highlight.shown) && collapse && HasSelection()) {
        const DocRange& first = selection->GetRange(0);
        SetCursor(first.start.paragraph, first.start.offset, 0, CursorFlag::Collapse);
    }
    highlight.state = 0;
    highlight.shown = false;
    if (highlight.state == 0 && collapse)
        Repaint();
}

// With a selection the result is its bounds, otherwise the cursor's line, or the full paragraphs
// if the service asks for them.
void TDoc::GetSpotlightRange(DocRange& out) {
    const bool whole = GetViewServices().SpotlightWholeParagraphs();
    if (HasSelection()) {
        GetFragmentBounds(*selection, out);
        if (whole) {
            out.start.offset = 0;
            out.end.offset = ParLength(out.end.paragraph);
        }
        const bool startInTable = IsInTable(out.start.paragraph), endInTable = IsInTable(out.end.paragraph);
        if (startInTable || endInTable) {
            DocRange startRow{}, endRow{};
            if (startInTable)
                GetRowRange(out.start.paragraph, startRow);
            if (endInTable)
                GetRowRange(out.end.paragraph, endRow);
            // A selection within one row keeps its exact bounds. Otherwise each end lying in a
            // table is widened to its row, so a range from text into a table keeps its start and
            // ends at the end of the last row.
            const bool sameRow = startInTable && endInTable && startRow.start.paragraph == endRow.start.paragraph;
            if (!sameRow) {
                if (startInTable)
                    out.start = startRow.start;
                if (endInTable)
                    out.end = endRow.end;
            }
        }
        return;
    }
    const int par = cursor.paragraph;
    MakeDocRange(par, 0, par, ParLength(par), out);
    if (whole)
        return;
    const TPar& paragraph = *Paragraph(par);
    for (int i = 0; i < paragraph.LineCount(); ++i) {
        const TLine& line = *LineAt(paragraph, i);
        if (cursor.offset >= line.CharOffset && (cursor.offset < line.CharOffset + line.CharCount || i == paragraph.LineCount() - 1)) {
            MakeDocRange(par, line.CharOffset, par, line.CharOffset + line.CharCount, out);
            return;
        }
    }
}

// Drops the previous results and sets up a new search without running it. From here on,
// occurrences.state holds the index of the next paragraph to search.
void TDoc::FindSelectedWordOccurrences() {
    occurrences.state = OccurrenceSearch::None;
    if (occurrences.found)
        occurrences.found->SetCount(0);
    occurrences.progress = 0;
    occurrences.lastBatch = 0;
    occurrences.firstBatch = 0x80000000u;
    occurrences.text.clear();
    ViewServices& services = GetViewServices();
    if (services.HighlightWordOccurrences() && !IsSpotlightActive() && HasSelection() && selection->Count() == 1) {
        const DocRange& r = selection->GetRange(0);
        const int length = r.end.offset - r.start.offset;
        // Only the two ends must be word boundaries, so a phrase of several words qualifies as
        // long as it stays in one paragraph and within the length limit.
        if (r.start.paragraph == r.end.paragraph && length > 0 && length <= kMaxOccurrenceText &&
            IsWordBoundary(*this, r.start.paragraph, r.start.offset) &&
            IsWordBoundary(*this, r.end.paragraph, r.end.offset) && !RangeCrossesObjectBoundary(r)) {
            std::u16string text;
            GetRangeTextW(r, 0, text);
            if (!text.empty() && (text.back() == char16_t{7}))
                text.pop_back();
            const std::u16string pattern = ToFindPattern(text);
            if (PatternHasWordCharacter(pattern)) {
                DocRange story{};
                GetEditableRange(story);
                occurrences.text = pattern;
                occurrences.state = story.start.paragraph;
            }
        }
    }
    services.RefreshUserInterface();
}

// Returns true while there is more to do, so the caller should call again, and false when no
// search is pending or the last paragraph is done.
bool TDoc::SearchWordOccurrences() {
    if (occurrences.state < 0)
        return false;
    const std::uint32_t now = Now();
    // Leaves at least kOccurrenceBatchMs between the end of one batch and the start of the next. A
    // lastBatch of 0 means none has run, so the first starts at once.
    if (occurrences.lastBatch != 0 && now - occurrences.lastBatch < kOccurrenceBatchMs)
        return true;
    if (occurrences.firstBatch == 0x80000000u)
        occurrences.firstBatch = now;
    if (!occurrences.found)
        occurrences.found = AcquireFragment();
    // A single empty range is no hit; removing it keeps Count() equal to the number of
    // occurrences.
    if (occurrences.found->Count() == 1 && IsFragmentEmpty(occurrences.found))
        occurrences.found->SetCount(0);
    DocRange story{};
    GetEditableRange(story);
    ViewServices& services = GetViewServices();
    const std::uint32_t started = Now();
    while (occurrences.state <= story.end.paragraph) {
        // The index advances before the search, so the next batch resumes behind this paragraph.
        // The time is checked after searching, so every batch gets through at least one paragraph
        // that is not hidden, if any remain.
        const int paragraph = occurrences.state++;
        if (IsHiddenParagraph(paragraph))
            continue;
        services.FindInParagraph(*this, paragraph, occurrences.text, *occurrences.found);
        if (Now() - started >= kOccurrenceBatchMs)
            break;
    }
    occurrences.lastBatch = Now();
    if (occurrences.state > story.end.paragraph) {
        occurrences.state = OccurrenceSearch::Finished;
        if (occurrences.found->Count() > 1)
            Repaint();
        services.RefreshUserInterface();
        return false;
    }
    // The interface is refreshed at 300 ms, 600 ms and so on after the first batch, at most one
    // step per batch.
    if (Now() - occurrences.firstBatch >= 300u * static_cast<std::uint32_t>(occurrences.progress + 1)) {
        ++occurrences.progress;
        services.RefreshUserInterface();
    }
    return true;
}

// At least two hits are needed, because the selected text is itself one of them.
bool TDoc::AreOccurrencesShown() const {
    return occurrences.state == OccurrenceSearch::Finished && !printPreview && occurrences.found &&
           occurrences.found->Count() >= 2 && HasSelection() && selection->Count() == 1 &&
           !GetDocumentServices().FindPanelHighlights(*this);
}

// Call with true before painting and false after it. The swapped flag makes a repeated call do
// nothing, so the saved range cannot be overwritten by the borrowed hits. Only one range is saved
// and put back, which fits the single-range selection that AreOccurrencesShown requires.
void TDoc::SwapOccurrencesForPainting(bool before) {
    if (before) {
        if (occurrences.swapped || !occurrences.found)
            return;
        occurrences.savedSelection = selection->GetRange(0);
        TCompoundFragment* shown = CloneFragment(*occurrences.found);
        // Runs backwards so that a deletion does not shift ranges still to be checked. The user's
        // own range is taken out of the clone, and occurrences.found stays complete.
        for (int i = shown->Count() - 1; i >= 0; --i) {
            const DocRange& r = shown->GetRange(i);
            const DocRange& s = occurrences.savedSelection;
            if (r.start.paragraph == s.start.paragraph && r.start.offset == s.start.offset &&
                r.end.paragraph == s.end.paragraph && r.end.offset == s.end.offset)
                DeleteFragmentRange(*shown, i);
        }
        selection->Assign(*shown);
        ReleaseFragment(shown);
        occurrences.swapped = true;
    } else if (occurrences.swapped) {
        selection->SetCount(1);
        selection->GetRange(0) = occurrences.savedSelection;
        occurrences.swapped = false;
    }
}

void TDoc::SelectAllOccurrences() {
    // Gives up any active highlight first; otherwise a later EndTemporaryHighlight would replace
    // the new selection with the saved one.
    AcceptTemporaryHighlight(false);
    if (occurrences.found && occurrences.found->Count() > 0)
        SetSelectionFromFragment(*this, *occurrences.found);
    occurrences.state = OccurrenceSearch::None;
    Repaint();
    GetViewServices().RefreshUserInterface();
}

void TDoc::ClearOccurrenceHighlight() {
    if (occurrences.suspended)
        return;
    // This test reads the state, so it has to come before the reset. A repaint is scheduled only
    // if there were enough hits to be shown.
    if (occurrences.state == OccurrenceSearch::Finished && occurrences.found && occurrences.found->Count() > 1)
        ScheduleRepaint(100);
    occurrences.state = OccurrenceSearch::None;
}

}  // namespace model
