/*
 * Works out which main-text paragraphs collapsed headings hide, and answers visibility questions
 * from that cached list. Queries go through UpdateCollapsedRanges, which rebuilds the list when it
 * is marked dirty or the paragraph count has changed, so a getter may trigger notifications. Notes
 * have no ranges of their own: one is hidden when the paragraph holding its reference mark is.
 * Code that changes the Collapsed attribute must call MarkCollapsedRangesDirty before the next
 * query, then paginate and place the caret again, as toggling and expanding do here.
 */
#include "layout/CollapsedHeadings.h"

#include <algorithm>

#include "layout/BoxLayout.h"
#include "layout/Boxes.h"
#include "layout/CaretScrolling.h"
#include "layout/Lines.h"
#include "layout/ViewServices.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/ParagraphTags.h"
#include "model/Selection.h"

namespace model {

namespace {

// Lower numbers stand higher in the outline; a paragraph at this level can't hide anything, even
// with the Collapsed attribute set.
constexpr int kBodyTextLevel = 9;
constexpr std::int32_t kNoOutlineState = static_cast<std::int32_t>(0x80000000u);

bool IsNoteStory(int story) { return story == Story::Footnotes || story == Story::Endnotes; }

// The note body around a note paragraph's start: one starting at that paragraph's start, else
// the last one started in an earlier paragraph of the story; 0 when none is.
std::uint32_t NoteBodyAt(const TDoc& doc, int paragraph) {
    const int storyStart = doc.GetStoryStart(doc.GetStoryOfParagraph(paragraph));
    for (int p = paragraph; p >= storyStart; --p) {
        std::uint32_t body = 0;
        ForEachParagraphTag(*doc.Paragraph(p), [&](int, int chars, int type, std::uint32_t value) {
            // In the note paragraph itself only tags ahead of its first character count; earlier
            // paragraphs are scanned whole, and the last body started there wins.
            if (p == paragraph && chars > 0)
                return false;
            if (type == TagType::ObjectStart && GetDocObjectFacts(value).kind == DocObjectKind::NoteBody)
                body = value;
            return true;
        });
        if (body)
            return body;
    }
    return 0;
}

// The main-text paragraph of the reference mark of the note around a note paragraph, -1 when
// unknown. The note bodies know their reference marks; the object index is the fallback.
int NoteReferenceOf(TDoc& doc, int paragraph) {
    DocRange range{};
    const std::uint32_t body = NoteBodyAt(doc, paragraph);
    // The body found may already have ended before this paragraph. An end at offset 0 of the
    // paragraph covers none of its text, so that case goes to the fallback too.
    if (body && DocObjectRange(doc, body, range) &&
        (paragraph < range.end.paragraph || (paragraph == range.end.paragraph && range.end.offset > 0))) {
        const TField* field = FieldFromHandle(body);
        DocRange mark{};
        if (field && field->linked && DocObjectRange(doc, field->linked->Handle(), mark))
            return mark.start.paragraph;
    }
    return NoteReferenceParagraph(doc, paragraph);
}

// Hidden under a collapsed heading, or a note whose reference is; covered cells are the
// table code's business.
bool HiddenLookup(const TDoc& doc, int paragraph) {
    if (doc.UpdateCollapsedRanges() == 0)
        return false;
    int first = -1, last = -1;
    doc.FindCollapsedRange(paragraph, first, last);
    return first >= 0 || doc.IsNoteReferenceHidden(paragraph);
}

}  // namespace

// Returns the number of ranges. They are sorted and disjoint, because the scan resumes after each
// range and so skips headings nested in it; FindCollapsedRange's binary search relies on this.
// With a collapsed level 0 heading at paragraph 2, body text at 3, a level 1 heading at 4, body
// text at 5 and level 0 again at 6, the range is 3 to 5.
int TDoc::UpdateCollapsedRanges() const {
    layout::InstallCollapsedHeadingHooks();
    CollapsedHeadingState& state = collapsedHeadings;
    if (!state.dirty && state.builtFor == ParagraphCount())
        return static_cast<int>(state.ranges.size());
    // A dirty mark forces the notifications below even if the ranges come out equal; a mere change
    // of paragraph count notifies only when they differ.
    const bool announced = state.dirty;
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    const int mainEnd = GetStoryEnd(Story::Main);
    for (int i = 0; i <= mainEnd; ++i) {
        const int level = model::OutlineLevelOf(*this, i);
        if (GetParFormatAttr(Paragraph(i)->format, ParAttr::Collapsed) != 1 || level > kBodyTextLevel - 1 ||
            IsInTable(i))
            continue;
        int last = -1;
        int j = i + 1;
        while (j <= mainEnd) {
            // Tables are swallowed whole: outline levels inside cells neither end a range nor
            // start one.
            if (IsInTable(j)) {
                while (j <= mainEnd && IsInTable(j))
                    last = j++;
                continue;
            }
            if (model::OutlineLevelOf(*this, j) <= level)
                break;
            last = j++;
        }
        if (last >= 0) {
            ranges.emplace_back(i + 1, last);
            i = last;
        }
    }
    // The cache is marked current before the services are told, so a query they make in turn
    // doesn't start another rebuild.
    state.dirty = false;
    state.builtFor = ParagraphCount();
    if (ranges == state.ranges && !announced)
        return static_cast<int>(ranges.size());
    state.ranges = std::move(ranges);
    state.outlineState = kNoOutlineState;
    // Spellcheck, word occurrences and find results all read past hidden text.
    TDoc& self = const_cast<TDoc&>(*this);
    GetDocumentServices().CollapsedRangesChanged(self);
    self.ClearFindResultsHighlight();
    return static_cast<int>(state.ranges.size());
}

// Needed for changes that leave the paragraph count as it was, such as a new outline level or
// Collapsed value, which the count check can't notice.
void TDoc::MarkCollapsedRangesDirty() {
    collapsedHeadings.dirty = true;
    collapsedHeadings.outlineState = kNoOutlineState;
}

void TDoc::FindCollapsedRange(int paragraph, int& first, int& last) const {
    first = last = -1;
    if (UpdateCollapsedRanges() == 0)
        return;
    const auto& ranges = collapsedHeadings.ranges;
    // Finds the first range starting after the paragraph; only the one before it can contain the
    // paragraph. With ranges 3-5 and 9-12, paragraph 7 steps back to 3-5 and fails the end test,
    // leaving both results at -1.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), paragraph,
                               [](int p, const std::pair<std::int32_t, std::int32_t>& r) { return p < r.first; });
    if (it == ranges.begin())
        return;
    --it;
    if (paragraph <= it->second) {
        first = it->first;
        last = it->second;
    }
}

bool TDoc::IsNoteReferenceHidden(int paragraph) const {
    if (paragraph < 0 || paragraph >= ParagraphCount() || !IsNoteStory(GetStoryOfParagraph(paragraph)))
        return false;
    if (UpdateCollapsedRanges() == 0)
        return false;
    const int reference = NoteReferenceOf(const_cast<TDoc&>(*this), paragraph);
    if (reference < 0 || GetStoryOfParagraph(reference) != Story::Main)
        return false;
    int first = -1, last = -1;
    FindCollapsedRange(reference, first, last);
    return first >= 0;
}

// The paragraph itself when visible. For hidden main text it is the collapsed heading, which sits
// just before its range and is never inside another one.
int TDoc::GetVisibleParagraphBefore(int paragraph) const {
    int first = -1, last = -1;
    FindCollapsedRange(paragraph, first, last);
    if (first >= 0)
        return first - 1;
    if (!IsNoteReferenceHidden(paragraph))
        return paragraph;
    // Walks back over hidden note paragraphs. The walk can leave the notes and land in collapsed
    // main text, hence the second range lookup.
    int p = paragraph - 1;
    while (p > 0 && IsNoteReferenceHidden(p))
        --p;
    FindCollapsedRange(p, first, last);
    return first >= 0 ? first - 1 : std::max(p, 0);
}

// A visible position is left untouched; a hidden one moves to the end of the visible paragraph
// found.
void TDoc::GetVisiblePositionBefore(DocPosition& position) const {
    const int visible = GetVisibleParagraphBefore(position.paragraph);
    if (visible != position.paragraph)
        MakeDocPosition(visible, ParLength(visible), position);
}

bool TDoc::IsHiddenParagraph(int paragraph) const {
    if (paragraph < 0 || paragraph >= ParagraphCount())
        return false;
    int first = -1, last = -1;
    FindCollapsedRange(paragraph, first, last);
    return first >= 0 || IsInCoveredMergedCell(paragraph) || IsNoteReferenceHidden(paragraph);
}

bool TDoc::CanCollapseHeading(int paragraph) const {
    const int mainEnd = GetStoryEnd(Story::Main);
    if (paragraph < 0 || paragraph >= mainEnd || GetStoryOfParagraph(paragraph) != Story::Main || IsInTable(paragraph))
        return false;
    // The next paragraph must be deeper in the outline, or a table must follow a real heading. A
    // level 1 heading before body text qualifies; one before another level 1 heading has nothing
    // to hide. The mainEnd test above keeps paragraph + 1 within the main text.
    const int level = model::OutlineLevelOf(*this, paragraph);
    return level < model::OutlineLevelOf(*this, paragraph + 1) || (level < kBodyTextLevel && IsInTable(paragraph + 1));
}

void TDoc::ToggleCollapsedHeading(const DocPosition& heading, int page) {
    if (heading.paragraph < 0 || heading.paragraph >= ParagraphCount())
        return;
    ParFormat& format = Paragraph(heading.paragraph)->format;
    SetParFormatAttr(format, ParAttr::Collapsed, GetParFormatAttr(format, ParAttr::Collapsed) == 1 ? 0 : 1);
    MarkCollapsedRangesDirty();
    UpdateCollapsedRanges();
    SetSelection(heading.paragraph, heading.offset, 0, heading.offset, heading.paragraph);
    PushFlagCleared(DocSwitch::UpdateCaretOnScroll);
    // The end bound is at least one past the start: with 5 pages, a page of 7 is clamped to 5 and
    // the bound becomes 6.
    const int from = std::clamp(page, 0, std::max(pages.Count(), 0));
    Paginate(from, std::max(pages.Count(), from + 1));
    DocPosition position = heading;
    EnsurePositionLaidOut(position, false);
    PlaceCursor(position, layout::CursorFlag::Collapse);
    Repaint();
    PopFlag();
    // Hiding or showing text changes the page count and the commands' states.
    layout::GetViewServices().RefreshUserInterface();
}

bool TDoc::ExpandCollapsedInRanges(const TCompoundFragment& fragment) {
    if (UpdateCollapsedRanges() == 0)
        return false;
    bool expanded = false;
    // Every paragraph is tried, since a fragment can span several collapsed headings. Each
    // expansion dirties the ranges, so the next lookup sees the new state.
    for (int i = fragment.Count() - 1; i >= 0; --i) {
        const DocRange& range = fragment.GetRange(i);
        const int low = std::max(range.start.paragraph, 0);
        for (int p = std::min(range.end.paragraph, ParagraphCount() - 1); p >= low; --p) {
            int page = -1;
            expanded |= layout::ExpandHeadingsHiding(*this, p, page);
        }
    }
    if (!expanded)
        return false;
    UpdateCollapsedRanges();
    SetSelection(cursor.paragraph, cursor.offset, 0, cursor.offset, cursor.paragraph);
    PushFlagCleared(DocSwitch::UpdateCaretOnScroll);
    // Headings may have opened anywhere in the fragment, so pagination restarts from the first
    // page rather than from a reported one.
    Paginate(0, std::max(pages.Count(), 1));
    DocPosition position = cursor;
    EnsurePositionLaidOut(position, false);
    PlaceCursor(position, layout::CursorFlag::Collapse);
    Repaint();
    PopFlag();
    layout::GetViewServices().RefreshUserInterface();
    return true;
}

bool TDoc::AreFindResultsHighlighted() const {
    if (printPreview || !findResults.current || findResults.fragment.Count() == 0 ||
        IsFragmentEmpty(&findResults.fragment))
        return false;
    return GetDocumentServices().FindPanelHighlights(*this);
}

// Exchanges the selection with the find results, so a second call restores both.
void TDoc::SwapFindResultsForPainting() {
    TCompoundFragment* held = AcquireFragment();
    held->Assign(*selection);
    selection->Assign(findResults.fragment);
    findResults.fragment.Assign(*held);
    ReleaseFragment(held);
}

void TDoc::ClearFindResultsHighlight() {
    // The test must come before the flag is cleared, because it reports false once the results are
    // no longer current.
    if (AreFindResultsHighlighted())
        ScheduleRepaint(100);
    findResults.current = false;
}

}  // namespace model

namespace layout {

void InstallCollapsedHeadingHooks() { model::SetHiddenParagraphLookup(&model::HiddenLookup); }

bool ExpandHeadingsHiding(model::TDoc& doc, int paragraph, int& lowestPage) {
    using namespace model;
    lowestPage = -1;
    bool expanded = false;
    if (paragraph < 0 || paragraph >= doc.ParagraphCount())
        return false;
    // Each pass opens the outermost heading hiding the target, and the rebuilt ranges then reveal
    // any nested one. If headings 2 and 4 are both collapsed around paragraph 5, the first pass
    // opens 2, the second opens 4 and the third finds nothing and stops.
    for (;;) {
        int target = paragraph;
        if (IsNoteStory(doc.GetStoryOfParagraph(paragraph))) {
            if (!doc.IsNoteReferenceHidden(paragraph))
                break;
            target = NoteReferenceOf(doc, paragraph);
        }
        int first = -1, last = -1;
        doc.FindCollapsedRange(target, first, last);
        if (first < 1)
            break;
        TPar& heading = *doc.Paragraph(first - 1);
        SetParFormatAttr(heading.format, ParAttr::Collapsed, 0);
        doc.MarkCollapsedRangesDirty();
        expanded = true;
        // A heading without a laid-out line or page doesn't contribute, so lowestPage can stay -1
        // although something was expanded.
        if (heading.LineCount() > 0 && LineAt(heading, 0)->Box)
            if (TPage* page = PageOfBox(*LineAt(heading, 0)->Box)) {
                const int index = doc.pages.IndexOf(page);
                if (index >= 0)
                    lowestPage = lowestPage < 0 ? index : std::min(lowestPage, index);
            }
    }
    return expanded;
}

}  // namespace layout
