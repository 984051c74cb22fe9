/*
 * Keeps the document's selection as a fragment of ranges and answers questions about it.
 * SetSelection clamps and normalises the requested ends, replaces the ranges or adds to those
 * stored by SaveSelectionForAdd, lets ValidateSelection fit them to table cells and rows, then has
 * SelectionChanged refresh the derived state before the change is repainted. That derived state
 * (formats, shape lists, previousSelection) is what several queries read, so they depend on
 * SelectionChanged having run. ConstrainFragment gives fragments the joined form in which they are
 * compared and counted. Hidden paragraphs and repainting depend on routines installed from
 * outside; without them nothing counts as hidden and nothing is repainted.
 */
#include "model/Selection.h"
#include "model/SelectionRepaint.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "model/Tables.h"
#include "platform/ServicePorts.h"

namespace model {

namespace {

// While set, ValidateSelection does not turn a range across cells of one table into a cell
// rectangle but widens it to whole rows.
constexpr int kSwitchNoCellRectangles = 146;
// While set, SetSelection leaves kSwitchMultipleOvertype as it is instead of clearing it.
constexpr int kSwitchKeepOvertype = 132;
constexpr int kSwitchMultipleOvertype = 131;
// While set, TakeFormatsAtCursor refreshes the paragraph format and leaves the character formats
// alone.
constexpr int kSwitchNoCursorCharFormat = 36;
// Says that typingFormat holds choices; they count only while the cursor still stands at
// typingFormatAt.
constexpr int kSwitchTypingFormatPending = 35;

// Compares the cell ranges of two paragraphs. Two paragraphs outside tables are never in the same
// cell, not even a paragraph and itself, so callers must handle body text separately.
bool SameCell(const TDoc& doc, int a, int b) {
    if (!doc.IsInTable(a) || !doc.IsInTable(b))
        return false;
    DocRange ra{}, rb{};
    doc.GetCellRange(a, ra);
    doc.GetCellRange(b, rb);
    return RangesEqual(ra, rb);
}

// The row ranges are fetched before the table test, but they decide the result only when both
// paragraphs are in a table.
bool SameRow(const TDoc& doc, int a, int b) {
    DocRange ra{}, rb{};
    doc.GetRowRange(a, ra);
    doc.GetRowRange(b, rb);
    return doc.IsInTable(a) && doc.IsInTable(b) && RangesEqual(ra, rb);
}

// Scans paragraphs until the first one in a table, so a document without tables costs a full pass.
// ConstrainFragment therefore asks once and hands the answer on to MayMerge.
bool DocumentHasTables(const TDoc& doc) {
    for (int i = 0; i < doc.ParagraphCount(); ++i)
        if (doc.IsInTable(i))
            return true;
    return false;
}

bool IsAtCellStart(const TDoc& doc, const DocPosition& p) {
    DocRange cell{};
    doc.GetCellRange(p.paragraph, cell);
    return PositionsEqual(p, cell.start);
}

bool IsAtCellEnd(const TDoc& doc, const DocPosition& p) {
    DocRange cell{};
    doc.GetCellRange(p.paragraph, cell);
    return PositionsEqual(p, cell.end);
}

// Tells whether b can be joined to the end of a. They must meet at a paragraph boundary of one
// story: a ending at the end of paragraph 4 and b starting at offset 0 of paragraph 5 qualify.
// Outside tables that is enough; next to a table, pass 0 joins within a cell or row and pass 1
// joins whole rows with what surrounds them.
bool MayMerge(const TDoc& doc, const DocRange& a, const DocRange& b, bool tables, int pass) {
    if (a.end.offset != doc.ParLength(a.end.paragraph) || b.start.offset != 0 ||
        b.start.paragraph != a.end.paragraph + 1 ||
        doc.GetStoryOfParagraph(a.end.paragraph) != doc.GetStoryOfParagraph(b.start.paragraph))
        return false;
    const bool aIn = doc.IsInTable(a.end.paragraph);
    const bool bIn = doc.IsInTable(b.start.paragraph);
    if (!tables || (!aIn && !bIn))
        return true;
    // Inside one cell any adjoining pieces may join. Across cells of one row both outer ends must
    // lie on cell borders, or the joined range would hold part of a cell.
    if (pass == 0)
        return SameCell(doc, a.end.paragraph, b.start.paragraph) ||
               (SameRow(doc, a.start.paragraph, b.end.paragraph) && IsAtCellStart(doc, a.start) &&
                IsAtCellEnd(doc, b.end));
    DocRange row{};
    // In pass 1 a range ending in a table must reach back at least to the start of its last row
    // and stop exactly at that row's end, so that no partial row is joined to its neighbour.
    if (aIn) {
        doc.GetRowRange(a.end.paragraph, row);
        if (!PositionsEqual(a.end, row.end) || ComparePositions(a.start, row.start) > 0)
            return false;
    }
    // The mirror condition: b must begin exactly at a row's start and cover at least that row.
    if (bIn) {
        doc.GetRowRange(b.start.paragraph, row);
        if (!PositionsEqual(b.start, row.start) || ComparePositions(b.end, row.end) < 0)
            return false;
    }
    return true;
}

// The whole cells of the rectangle spanned by the cells holding a and b, one range per row.
void CellRectangle(TDoc& doc, int a, int b, TCompoundFragment& out) {
    // The rectangle is found by horizontal extent, not by cell number, so rows with different cell
    // counts still give a straight-edged block. The row of a must not lie below the row of b,
    // because the walk only goes downwards.
    std::int32_t aLeft = 0, aRight = 0, bLeft = 0, bRight = 0;
    doc.GetCellExtent(a, aLeft, aRight);
    doc.GetCellExtent(b, bLeft, bRight);
    const std::int32_t left = std::min(aLeft, bLeft);
    const std::int32_t right = std::max(aRight, bRight);
    DocRange row{};
    doc.GetRowRange(a, row);
    DocRange lastRow{};
    doc.GetRowRange(b, lastRow);
    out.SetCount(0);
    for (;;) {
        DocRange piece{};
        bool any = false;
        // Steps from cell to cell by jumping past each cell's last paragraph. The row's own last
        // paragraph is not tried as a cell.
        for (int p = row.start.paragraph; p < row.end.paragraph;) {
            DocRange cell{};
            doc.GetCellRange(p, cell);
            std::int32_t x = 0, y = 0;
            doc.GetCellExtent(p, x, y);
            // A cell counts when it lies wholly within the span, with 3 units of tolerance for
            // edges that do not quite line up. With a span of 1000 to 3000, a cell from 998 to
            // 3002 is taken and one from 990 to 2000 is not.
            if (x >= left - 3 && y <= right + 3) {
                if (!any)
                    piece.start = cell.start;
                piece.end = cell.end;
                any = true;
            }
            p = cell.end.paragraph + 1;
        }
        if (any)
            InsertFragmentRange(out, out.Count(), piece);
        // Ends after the row of b, or earlier when the paragraph after this row is no longer in a
        // table.
        if (row.end.paragraph >= lastRow.end.paragraph || !doc.IsInTable(row.end.paragraph + 1))
            break;
        doc.GetRowRange(row.end.paragraph + 1, row);
    }
    // When no cell fits, the result is one empty range at the start of paragraph a, so callers
    // never get a fragment with a count of zero.
    if (out.Count() == 0)
        out.SetSingleRange(a, 0, a, 0);
}

// Null until a lookup is installed; IsParagraphHidden then answers false and the hidden-text steps
// of SelectionChanged are skipped.
HiddenParagraphLookup hiddenLookup = nullptr;

}  // namespace

void SetHiddenParagraphLookup(HiddenParagraphLookup lookup) { hiddenLookup = lookup; }
QUILLORA_SERVICE_PORT(SetHiddenParagraphLookup, hiddenLookup != nullptr);

// Paragraph numbers outside the document count as not hidden, and the lookup is not called for
// them.
bool IsParagraphHidden(const TDoc& document, int paragraph) {
    return hiddenLookup && paragraph >= 0 && paragraph < document.ParagraphCount() && hiddenLookup(document, paragraph);
}


// Puts a range into normal form in place. Mind the parameter order: p and q are the start
// paragraph and offset, but r is the end offset and s the end paragraph. Reversed ends are
// swapped, a start at a paragraph's end moves to the next paragraph, and an end at offset 0 moves
// back to the previous one. With paragraph 2 five characters long, (2,5) to (4,3) becomes (3,0) to
// (4,3).
void TDoc::NormalizeRangeEnds(int& p, int& q, bool keepTableEnd, int& r, int& s) const {
    const int last = ParagraphCount() - 1;
    p = std::clamp(p, 0, last);
    s = std::clamp(s, 0, last);
    q = std::clamp(q, 0, ParLength(p));
    r = std::clamp(r, 0, ParLength(s));
    if (s < p) {
        std::swap(p, s);
        std::swap(q, r);
    } else if (p == s && r < q) {
        std::swap(q, r);
    }
    // The start stays put in the last paragraph of a table cell, since moving on would carry it
    // into another cell. The cell range is fetched for body paragraphs too, but has no say there.
    if (q >= ParLength(p) && p < last) {
        DocRange cell{};
        GetCellRange(p, cell);
        if (!IsInTable(p) || cell.end.paragraph != p) {
            ++p;
            q = 0;
        }
    }
    // With keepTableEnd an end at offset 0 inside a table is kept, because stepping back could
    // move it into the cell before.
    if (r == 0 && s > 0 && !(keepTableEnd && IsInTable(s))) {
        --s;
        r = ParLength(s);
    }
    // The two moves can cross: (2,5) to (3,0), with five characters in paragraph 2, gives a start
    // of (3,0) and an end of (2,5). The range then collapses to its start.
    if (s < p || (s == p && r < q)) {
        s = p;
        r = q;
    }
}

// Brings a fragment into the form used for comparing and counting: pieces that adjoin are joined
// wherever MayMerge allows. It changes the fragment passed in, not the document.
void TDoc::ConstrainFragment(TCompoundFragment& fragment) const {
    for (int i = 0; i < fragment.Count(); ++i) {
        DocRange& range = fragment.GetRange(i);
        const int par = range.start.paragraph;
        // A range within the last paragraph of a cell that includes that paragraph's end takes in
        // the cell's end, so it is widened to the whole cell.
        if (par == range.end.paragraph && IsInTable(par) && range.end.offset == ParLength(par)) {
            DocRange cell{};
            GetCellRange(par, cell);
            if (cell.end.paragraph == par)
                range.start = cell.start;
        }
    }
    fragment.Normalize();
    const bool tables = DocumentHasTables(*this);
    // Pass 0 builds cells and stretches of a row, pass 1 then joins complete rows with each other
    // and with body text. Pass 1 needs the rows pass 0 has put together. Without tables adjacency
    // alone decides and one pass is enough.
    for (int pass = 0; pass < (tables ? 2 : 1); ++pass) {
        // Goes from the back so that removing range i does not shift the pairs still to be tested,
        // and so that a joined range can join the one before it in the same pass.
        for (int i = fragment.Count() - 1; i >= 1; --i) {
            DocRange& before = fragment.GetRange(i - 1);
            const DocRange& after = fragment.GetRange(i);
            if (MayMerge(*this, before, after, tables, pass)) {
                // The end must be copied before the deletion, because after refers to the entry
                // being deleted.
                before.end = after.end;
                DeleteFragmentRange(fragment, i);
            }
        }
    }
}

// Fits each range to the tables it touches. Inside one cell it stays as it is or becomes the whole
// cell; between cells of one table it becomes a rectangle of cells; between a table and text
// outside, or between two tables, it grows to whole rows.
void TDoc::ValidateSelection() {
    if (IsFragmentEmpty(selection))
        return;
    // A selection that is exactly one whole table is kept as a single range; the steps below would
    // otherwise break it into one range per row.
    if (selection->Count() == 1) {
        const DocRange& only = selection->GetRange(0);
        if (IsInTable(only.start.paragraph)) {
            DocRange table{};
            GetTableRange(only.start.paragraph, table);
            if (RangesEqual(table, only))
                return;
        }
    }
    // Runs from the last range to the first because an entry may be replaced by several, which
    // shifts only the indexes already handled.
    for (int i = selection->Count() - 1; i >= 0; --i) {
        DocRange range = selection->GetRange(i);
        NormalizeRangeEnds(range.start.paragraph, range.start.offset, true, range.end.offset, range.end.paragraph);
        const int sp = range.start.paragraph;
        const int ep = range.end.paragraph;
        DocRange cell{};
        GetCellRange(ep, cell);
        // Reaching the cell's end means the whole cell is selected, so the start moves to the
        // cell's start even when the range began in the middle of its text.
        if (IsInTable(ep) && PositionsEqual(range.end, cell.end) && SameCell(*this, sp, ep))
            range.start = cell.start;
        const bool startIn = IsInTable(sp);
        const bool endIn = IsInTable(ep);
        if (sp == ep || (!startIn && !endIn) || SameCell(*this, sp, ep)) {
            selection->GetRange(i) = range;
            continue;
        }
        DocRange startTable{}, endTable{};
        GetTableRange(sp, startTable);
        GetTableRange(ep, endTable);
        if (startIn && endIn && RangesEqual(startTable, endTable) && !Switch(kSwitchNoCellRectangles)) {
            TCompoundFragment* cells = AcquireFragment();
            CellRectangle(*this, sp, ep, *cells);
            DeleteFragmentRange(*selection, i);
            // Inserting the rows in reverse at the same index leaves them in ascending order.
            for (int k = cells->Count() - 1; k >= 0; --k)
                InsertFragmentRange(*selection, i, cells->GetRange(k));
            ReleaseFragment(cells);
            continue;
        }
        DocRange row{};
        // Only the end that lies in a table is widened: a range from body text into a table keeps
        // its start and runs to the end of the row it reached.
        if (startIn) {
            GetRowRange(sp, row);
            range.start = row.start;
        }
        if (endIn) {
            GetRowRange(ep, row);
            range.end = row.end;
        }
        selection->GetRange(i) = range;
    }
    ConstrainFragment(*selection);
}

namespace {

// Null until the window side installs a routine; SelectionRepaintWanted tests for that.
SelectionRepaintRoutine selectionRepaint = nullptr;

// The span from a fragment's earliest start to its latest end.
DocRange FragmentBounds(const TCompoundFragment& fragment) {
    // Reads range 0 without a check, so a fragment that may have a count of zero must be tested
    // before the call.
    DocRange bounds = fragment.GetRange(0);
    for (int i = 1; i < fragment.Count(); ++i) {
        const DocRange& r = fragment.GetRange(i);
        if (ComparePositions(r.start, bounds.start) < 0)
            bounds.start = r.start;
        if (ComparePositions(r.end, bounds.end) > 0)
            bounds.end = r.end;
    }
    return bounds;
}

// Whether a change of the selection is shown now.
bool SelectionRepaintWanted(const TDoc& doc) {
    // Must be asked before RepaintSelectionSpan, which calls the routine without testing it for
    // null.
    return selectionRepaint && !doc.Switch(DocSwitch::NoSelectionRepaint) && !doc.Switch(DocSwitch::NoRepaint);
}

// Shows a change of the selection over the span from the earlier start to the later end of what
// was selected before (its bounds) and what is selected now.
void RepaintSelectionSpan(TDoc& doc, const DocRange& wasBounds) {
    const DocRange now = FragmentBounds(*doc.selection);
    DocRange span{};
    span.start = ComparePositions(wasBounds.start, now.start) < 0 ? wasBounds.start : now.start;
    span.end = ComparePositions(wasBounds.end, now.end) > 0 ? wasBounds.end : now.end;
    selectionRepaint(doc, &span, 1);
}

}  // namespace

void SetSelectionRepaintRoutine(SelectionRepaintRoutine routine) { selectionRepaint = routine; }
QUILLORA_SERVICE_PORT(SetSelectionRepaintRoutine, selectionRepaint != nullptr);

// Sets the selection from start paragraph sp and offset so to end paragraph ep and offset eo; the
// end offset comes before the end paragraph. The cursor is not moved here. Without SelectFlag::Add
// the new range replaces the selection; with it the range joins those in savedSelection. Replace
// wins when both flags are given.
void TDoc::SetSelection(int sp, int so, int flags, int eo, int ep) {
    // What the window shows now, for repainting the change.
    const bool wasSingle = selection->Count() == 1 && !selection->ColumnBlock;
    // Copies, not references: the ranges are overwritten below, while the repaint at the end still
    // needs the old ones.
    const DocRange wasRange = selection->Count() > 0 ? selection->GetRange(0) : DocRange{};
    const DocRange wasBounds = selection->Count() > 0 ? FragmentBounds(*selection) : DocRange{};
    if (!Switch(kSwitchKeepOvertype))
        SetSwitch(kSwitchMultipleOvertype, false);
    if (!(flags & (SelectFlag::Replace | SelectFlag::NoDerivedState)))
        previousSelection->Assign(*selection);
    const int last = ParagraphCount() - 1;
    // Positions outside the document are pulled to the nearest valid one. Paragraphs come first
    // because the offsets are limited by the length of the paragraph finally chosen.
    sp = std::clamp(sp, 0, last);
    ep = std::clamp(ep, 0, last);
    so = std::clamp(so, 0, ParLength(sp));
    eo = std::clamp(eo, 0, ParLength(ep));
    DocRange fresh{};
    MakeDocRange(sp, so, ep, eo, fresh);
    // The anchor is tested against the range as asked for, before normalising moves its ends. It
    // stays while it touches the new range, so extending a selection keeps its fixed end;
    // otherwise it goes to the start.
    if (!HasSelection() || !RangeTouchesPosition(anchor, fresh))
        MakeDocPosition(sp, so, anchor);
    NormalizeRangeEnds(sp, so, true, eo, ep);
    MakeDocRange(sp, so, ep, eo, fresh);
    selection->ColumnBlock = 0;
    if ((flags & SelectFlag::Replace) || !(flags & SelectFlag::Add)) {
        fresh.start.page = fresh.start.line = INT_MAX;
        selection->SetSingleRange(sp, so, ep, eo);
        // SetSingleRange is given just paragraphs and offsets, so the entry is written over to
        // carry the page and line values set above.
        selection->GetRange(0) = fresh;
        ResetFragment(*savedSelection);
    } else {
        // Adding starts from savedSelection and not from the current ranges. Repeated calls during
        // one extension therefore replace the growing range instead of piling up a copy for each
        // step.
        selection->Assign(*savedSelection);
        // An empty fragment still holds one empty range; dropping it keeps that range from staying
        // beside the new one.
        if (IsFragmentEmpty(selection))
            selection->SetCount(0);
        InsertFragmentRange(*selection, 0, fresh);
    }
    ValidateSelection();
    // Whatever is left of an empty selection becomes one collapsed range at the start of the first
    // entry.
    if (IsFragmentEmpty(selection)) {
        const DocRange kept = selection->GetRange(0);
        selection->SetSingleRange(kept.start.paragraph, kept.start.offset, kept.start.paragraph, kept.start.offset);
    }
    // With NoDerivedState the formats and shape lists keep describing the earlier selection; only
    // the find state is dropped.
    if (!(flags & SelectFlag::NoDerivedState))
        SelectionChanged();
    else
        ForgetSelectionFindState();
    // The change is shown: between two single ranges only their difference, else the span
    // from the earlier start to the later end.
    if (SelectionRepaintWanted(*this)) {
        // Extending a selection from offsets 10 to 20 to offsets 10 to 25 repaints 20 to 25 alone.
        // Equal ranges give a count of 0 and no repaint. Column blocks and several ranges take the
        // span route instead.
        if (wasSingle && selection->Count() == 1 && !selection->ColumnBlock) {
            DocRange changed[2]{};
            const int count = SymmetricRangeDifference(changed[0], changed[1], wasRange, selection->GetRange(0));
            if (count > 0)
                selectionRepaint(*this, changed, count);
        } else {
            RepaintSelectionSpan(*this, wasBounds);
        }
    }
}

// Passes the document's first position and not the cursor's; without a selection the queries below
// go by cursor instead. Nothing happens when the selection is already empty.
void TDoc::CollapseSelection(int flags) {
    if (HasSelection())
        SetSelection(0, 0, flags, 0, 0);
}

// Covers the story the current position belongs to, such as the footnotes, not the whole document.
void TDoc::SelectAll() {
    DocRange story{};
    GetCurrentStoryRange(story);
    SetSelection(story.start.paragraph, 0, 0, story.end.offset, story.end.paragraph);
}

// Cuts ranges at cell borders so that no piece reaches from one cell into another. A range over
// body paragraphs 3 and 4, a cell with paragraph 5, a cell with 6 and 7, and body paragraph 8
// becomes four pieces: 3 to 4, 5, 6 to 7 and 8.
void SplitFragmentAtCells(const TDoc& document, TCompoundFragment& fragment) {
    TCompoundFragment* pieces = AcquireFragment();
    pieces->SetCount(0);
    for (int i = 0; i < fragment.Count(); ++i) {
        const DocRange range = fragment.GetRange(i);
        bool crosses = false;
        // A range needs cutting when it touches a table and its two ends are not in the same cell;
        // others pass through unchanged.
        for (int p = range.start.paragraph; p <= range.end.paragraph && !crosses; ++p)
            crosses = document.IsInTable(p) && !SameCell(document, range.start.paragraph, range.end.paragraph);
        if (!crosses) {
            InsertFragmentRange(*pieces, pieces->Count(), range);
            continue;
        }
        for (int p = range.start.paragraph; p <= range.end.paragraph;) {
            DocRange unit{};
            if (document.IsInTable(p)) {
                document.GetCellRange(p, unit);
            } else {
                // Neighbouring paragraphs outside tables form one unit, so body text is not cut at
                // each paragraph.
                int q = p;
                while (q < range.end.paragraph && !document.IsInTable(q + 1))
                    ++q;
                MakeDocRange(p, 0, q, document.ParLength(q), unit);
            }
            DocRange piece{};
            if (IntersectRanges(&piece, unit, range) || IsRangeEmpty(range))
                InsertFragmentRange(*pieces, pieces->Count(), piece);
            p = unit.end.paragraph + 1;
        }
    }
    if (pieces->Count() == 0)
        ResetFragment(*pieces);
    fragment.Assign(*pieces);
    ReleaseFragment(pieces);
}

// Replaces the fragment by the parts of within that it does not cover. With offsets 20 to 30 and
// 50 to 60 taken out of 0 to 100, what remains is 0 to 20, 30 to 50 and 60 to 100. The ranges must
// come in ascending order, because from moves through them once.
void ComplementFragment(TDoc& doc, TCompoundFragment& fragment, const DocRange& within) {
    TCompoundFragment* gaps = AcquireFragment();
    gaps->SetCount(0);
    DocPosition from = within.start;
    auto addGap = [&](const DocPosition& to) {
        int p = from.paragraph, q = from.offset, s = to.paragraph, r = to.offset;
        if (ComparePositions(from, to) < 0) {
            // Normal form without reordering: a start at a paragraph end goes to the next one,
            // an end at offset 0 back to the previous end.
            if (q >= doc.ParLength(p) && p < s) {
                ++p;
                q = 0;
            }
            if (r == 0 && s > p) {
                --s;
                r = doc.ParLength(s);
            }
            if (s < p || (s == p && r < q)) {
                s = p;
                r = q;
            }
            DocRange gap{};
            MakeDocRange(p, q, s, r, gap);
            // A gap consisting of nothing but a paragraph boundary is dropped: from the end of
            // paragraph 2 to offset 0 of paragraph 3 collapses to an empty range at (3,0).
            if (!IsRangeEmpty(gap))
                InsertFragmentRange(*gaps, gaps->Count(), gap);
        }
    };
    for (int i = 0; i < fragment.Count(); ++i) {
        const DocRange& range = fragment.GetRange(i);
        // Empty ranges cut nothing out, so the complement of an empty fragment is the whole of
        // within.
        if (IsRangeEmpty(range))
            continue;
        addGap(range.start);
        // Moves forward only, so a range overlapped by an earlier one does not reopen text already
        // covered.
        if (ComparePositions(range.end, from) > 0)
            from = range.end;
    }
    addGap(within.end);
    // When everything was covered, the result is an empty range at the start of within.
    if (gaps->Count() == 0)
        gaps->SetSingleRange(within.start.paragraph, within.start.offset, within.start.paragraph, within.start.offset);
    // A gap may run through parts of rows, so it is first cut into cells; ConstrainFragment then
    // joins again the pieces that may be joined.
    SplitFragmentAtCells(doc, *gaps);
    doc.ConstrainFragment(*gaps);
    fragment.Assign(*gaps);
    ReleaseFragment(gaps);
}

void TDoc::InvertSelection() {
    // Taken before the complement overwrites the selection, as the repaint needs the old bounds.
    const DocRange wasBounds = selection->Count() > 0 ? FragmentBounds(*selection) : DocRange{};
    DocRange story{};
    GetCurrentStoryRange(story);
    ComplementFragment(*this, *selection, story);
    SelectionChanged();
    // The whole story changes its highlight, so it is shown again at once, not at the next
    // paint something else asks for.
    if (SelectionRepaintWanted(*this))
        RepaintSelectionSpan(*this, wasBounds);
}

// Lets ranges that end with a whole paragraph grow over the hidden paragraphs right after it: with
// paragraph 4 selected in full and 5 to 7 hidden, the range ends at the end of 7. Ranges with a
// start or end inside a paragraph stay as they are. Returns whether anything grew.
bool TDoc::ExtendOverCollapsedText(TCompoundFragment& fragment) const {
    bool changed = false;
    for (int i = 0; i < fragment.Count(); ++i) {
        DocRange& range = fragment.GetRange(i);
        if (range.start.offset != 0 || range.end.offset != ParLength(range.end.paragraph))
            continue;
        // The story's last paragraph is the limit, so a range never grows into the next story.
        const int storyEnd = GetStoryEnd(GetStoryOfParagraph(range.end.paragraph));
        int last = range.end.paragraph;
        while (last < storyEnd && IsParagraphHidden(*this, last + 1))
            ++last;
        if (last != range.end.paragraph) {
            MakeDocPosition(last, ParLength(last), range.end);
            changed = true;
        }
    }
    // A grown range may now adjoin the one after it, so the fragment is joined again.
    if (changed)
        ConstrainFragment(fragment);
    return changed;
}

// Takes the hidden paragraphs out of the fragment. It gathers them from the stories in which the
// ranges start or end, subtracts them together and leaves the fragment untouched when there are
// none.
void TDoc::RemoveHiddenRanges(TCompoundFragment& fragment) const {
    if (!hiddenLookup)
        return;
    TCompoundFragment* hidden = AcquireFragment();
    hidden->SetCount(0);
    std::vector<int> stories;
    for (int i = 0; i < fragment.Count(); ++i)
        for (int p : {fragment.GetRange(i).start.paragraph, fragment.GetRange(i).end.paragraph}) {
            const int story = GetStoryOfParagraph(p);
            if (std::find(stories.begin(), stories.end(), story) == stories.end())
                stories.push_back(story);
        }
    for (int story : stories)
        for (int p = GetStoryStart(story); p <= GetStoryEnd(story); ++p)
            if (IsParagraphHidden(*this, p)) {
                DocRange whole{};
                MakeDocRange(p, 0, p, ParLength(p), whole);
                InsertFragmentRange(*hidden, hidden->Count(), whole);
            }
    if (hidden->Count() > 0) {
        fragment.Subtract(*hidden);
        for (int i = 0; i < fragment.Count(); ++i) {
            DocRange& r = fragment.GetRange(i);
            // Cutting out whole paragraphs can leave ends at a paragraph's end or at offset 0.
            // They are normalised without keepTableEnd, so an end at offset 0 steps back in tables
            // too.
            NormalizeRangeEnds(r.start.paragraph, r.start.offset, false, r.end.offset, r.end.paragraph);
        }
        ConstrainFragment(fragment);
    }
    ReleaseFragment(hidden);
}

// Compares in joined form, so two adjoining paragraph ranges equal one range over both. It works
// on clones because ConstrainFragment would change the arguments.
bool TDoc::FragmentsEquivalent(const TCompoundFragment& a, const TCompoundFragment& b) const {
    TCompoundFragment* ca = CloneFragment(a);
    TCompoundFragment* cb = CloneFragment(b);
    ConstrainFragment(*ca);
    ConstrainFragment(*cb);
    const bool equal = ca->Equals(*cb);
    ReleaseFragment(ca);
    ReleaseFragment(cb);
    return equal;
}

// Looks for the first range the anchor touches. An anchor on one of its ends stays, and one
// strictly inside moves to an end, so that extending from the anchor starts at a border of the
// range. When no range touches it, it goes to the first range's start.
void TDoc::AdjustSelectionAnchor() {
    for (int i = 0; i < selection->Count(); ++i) {
        const DocRange& range = selection->GetRange(i);
        if (!RangeTouchesPosition(anchor, range))
            continue;
        if (ComparePositions(anchor, range.start) > 0 && ComparePositions(anchor, range.end) < 0) {
            // Distance in characters when both ends share the anchor's paragraph, else by paragraphs.
            const auto distance = [&](const DocPosition& a, const DocPosition& b) {
                return a.paragraph == b.paragraph ? std::abs(a.offset - b.offset)
                                                  : std::abs(a.paragraph - b.paragraph) * (INT_MAX / 4);
            };
            const bool toEnd = distance(anchor, range.end) < distance(anchor, range.start);
            anchor = toEnd ? range.end : range.start;
        }
        return;
    }
    anchor = selection->GetRange(0).start;
}

// Brings everything derived from the selection up to date: shape lists, find state,
// previousSelection and the formats. Code that changes the ranges directly, as InvertSelection
// does, must call it afterwards.
void TDoc::SelectionChanged() {
    // Repainting the shapes that lose their selection is the window's business.
    if (!Switch(DocSwitch::KeepSelectedShapes))
        selectedShapes.clear();
    anchoredShapes.clear();
    // A shape anchored in a fully selected paragraph can come in through anchoredShapes. It leaves
    // selectedShapes because CollectSelectedShapes adds both lists and would count it twice.
    std::erase_if(selectedShapes, [&](std::uint32_t handle) {
        const TShape* shape = LookupModelObjectAs<TShape>(handle, ModelObjectKind::Shape);
        return shape && shape->anchorParagraph && IsParagraphFullySelected(shape->anchorParagraph->index);
    });
    // The shape whose wrap points are being edited stays so only while it is still selected and
    // wraps tightly or through its outline.
    if (caret.editedShape) {
        const TShape* edited = LookupModelObjectAs<TShape>(caret.editedShape, ModelObjectKind::Shape);
        const bool selected =
            std::find(selectedShapes.begin(), selectedShapes.end(), caret.editedShape) != selectedShapes.end();
        if (!edited || !selected || (edited->Props().wrapMode != wmTight && edited->Props().wrapMode != wmThrough))
            caret.editedShape = 0;
    }
    ForgetSelectionFindState();
    // From here on the two fragments may differ: previousSelection includes hidden paragraphs
    // following the selection, while selection loses its hidden ones.
    previousSelection->Assign(*selection);
    if (HasSelection() && hiddenLookup) {
        ExtendOverCollapsedText(*previousSelection);
        RemoveHiddenRanges(*selection);
        // If nothing but hidden text was selected, both fragments end up empty, and the formats
        // are then taken at the cursor.
        if (!HasSelection())
            ResetFragment(*previousSelection);
    }
    if (HasSelection()) {
        GetFragmentParFormat(*selection, selectionParFormat);
        GetFragmentCharAttrs(*selection, selectionCharFormat);
        if (HasPositionedShapes())
            CollectAnchoredShapes(*selection, anchoredShapes);
        return;
    }
    TakeFormatsAtCursor();
}

// A new selection is no longer the one a find made, unless the find itself is selecting.
void TDoc::ForgetSelectionFindState() {
    if (!Switch(DocSwitch::KeepFindState))
        selectionFromFind = 0;
}

void TDoc::TakeFormatsAtCursor() {
    // A cursor paragraph beyond either end of the document reads the format of the nearest
    // existing one.
    const int par = std::clamp(cursor.paragraph, 0, ParagraphCount() - 1);
    selectionParFormat = Paragraph(par)->format;
    if (Switch(kSwitchNoCursorCharFormat))
        return;
    GetCharAttrsAt(cursor, selectionCharFormat);
    // Formatting chosen at this very caret (bold switched on before typing, say) is what the
    // next typed text takes, so the toolbars and the next toggle must see it too.
    if (Switch(kSwitchTypingFormatPending) && PositionsEqual(typingFormatAt, cursor))
        for (int slot = 0; slot < CharSlot::Count; ++slot)
            if (typingFormat[slot] != kMixed)
                selectionCharFormat[slot] = typingFormat[slot];
    // The caret's own format moves with it: what an insertion at the caret puts back for the
    // next typed text (after a symbol, say) is the format where the caret now stands, not the
    // one where it stood before a click.
    cursorFormat = selectionCharFormat;
}

// --- queries ------------------------------------------------------------------------------------

namespace {

// Calls visit(charsBefore, type, value) for each object tag of the paragraph.
template <typename Visit>
void ForEachObjectTag(const TPar& paragraph, Visit visit) {
    // The chars value is the number of characters before the tag, that is, the character offset at
    // which the tag stands.
    ForEachParagraphTag(paragraph, [&](int, int chars, int type, std::uint32_t value) {
        if (type == TagType::ObjectStart || type == TagType::ObjectEnd)
            visit(chars, type, value);
        // Returning true keeps the walk going, so a visitor sees each object tag and cannot stop
        // early.
        return true;
    });
}

}  // namespace

// Tells whether the range holds just one end of some object. With an object starting in paragraph
// 4 and ending in 6, a range over 4 and 5 crosses its boundary.
bool TDoc::RangeCrossesObjectBoundary(const DocRange& range) const {
    // Object tags inside the range (ends included), by object: +1 for a start, +2 for an end.
    std::vector<std::pair<std::uint32_t, int>> seen;
    // Runs parallel to seen: entry i is the paragraph in which object i was first met.
    std::vector<std::pair<std::uint32_t, int>> paragraphOf;
    const int last = std::min(range.end.paragraph, ParagraphCount() - 1);
    for (int p = std::max(range.start.paragraph, 0); p <= last; ++p) {
        ForEachObjectTag(*Paragraph(p), [&](int chars, int type, std::uint32_t value) {
            if ((p == range.start.paragraph && chars < range.start.offset) ||
                (p == range.end.paragraph && chars > range.end.offset))
                return;
            auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& e) { return e.first == value; });
            if (it == seen.end()) {
                seen.emplace_back(value, 0);
                paragraphOf.emplace_back(value, p);
                it = seen.end() - 1;
            }
            // The bits are combined, so 3 means that both the start and the end were found inside.
            it->second |= type == TagType::ObjectStart ? 1 : 2;
        });
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].second == 3)
            continue;
        // Only one end inside: it crosses unless its other end sits in the same paragraph.
        bool otherHere = false;
        const int p = paragraphOf[i].second;
        // Goes over the whole paragraph again, including the parts outside the range, to look for
        // the missing end.
        ForEachObjectTag(*Paragraph(p), [&](int, int type, std::uint32_t value) {
            if (value == seen[i].first && (type == TagType::ObjectStart ? 1 : 2) != seen[i].second)
                otherHere = true;
        });
        if (!otherHere)
            return true;
    }
    return false;
}

namespace {

bool IsNoteStory(int story) { return story == Story::Footnotes || story == Story::Endnotes; }

// The position of the last character (the closing mark) of every note body ending in par.
template <typename Visit>
void ForEachNoteBodyEnd(const TDoc& doc, int par, Visit visit) {
    ForEachObjectTag(*doc.Paragraph(par), [&](int chars, int type, std::uint32_t value) {
        if (type == TagType::ObjectEnd && chars > 0 && GetDocObjectFacts(value).kind == DocObjectKind::NoteBody)
            visit(chars - 1);
    });
}

}  // namespace

// Lists the note bodies of a story in document order by their start tags. A story that does not
// hold notes, or is absent, gives an empty list.
std::vector<std::uint32_t> TDoc::GetNoteBodies(int story) const {
    std::vector<std::uint32_t> bodies;
    if (!IsNoteStory(story) || StoryCount(story) == 0)
        return bodies;
    for (int p = GetStoryStart(story); p <= GetStoryEnd(story); ++p)
        ForEachObjectTag(*Paragraph(p), [&](int, int type, std::uint32_t value) {
            if (type == TagType::ObjectStart && GetDocObjectFacts(value).kind == DocObjectKind::NoteBody)
                bodies.push_back(value);
        });
    return bodies;
}

// Tells whether the range includes the closing mark of a footnote or endnote body. Paragraphs
// outside the two note stories are passed over.
bool TDoc::RangeTouchesNoteEnd(const DocRange& range) const {
    const int last = std::min(range.end.paragraph, ParagraphCount() - 1);
    for (int p = std::max(range.start.paragraph, 0); p <= last; ++p) {
        if (!IsNoteStory(GetStoryOfParagraph(p)))
            continue;
        bool touches = false;
        ForEachNoteBodyEnd(*this, p, [&](int closing) {
            DocPosition mark{p, closing, 0, 0};
            touches |= RangeContainsPosition(mark, range);
        });
        if (touches)
            return true;
    }
    return false;
}

bool TDoc::SelectionTouchesNoteEnd() const {
    for (int i = 0; i < selection->Count(); ++i)
        if (RangeTouchesNoteEnd(selection->GetRange(i)))
            return true;
    return false;
}

bool TDoc::IsAtNoteBodyEnd(const DocPosition& position) const {
    if (position.paragraph < 0 || position.paragraph >= ParagraphCount() ||
        !IsNoteStory(GetStoryOfParagraph(position.paragraph)))
        return false;
    bool atEnd = false;
    // The position looked for is the one right after the closing mark. With 12 characters before
    // the end tag the mark is at offset 11, and the answer is true at offset 12.
    ForEachNoteBodyEnd(*this, position.paragraph, [&](int closing) { atEnd |= closing + 1 == position.offset; });
    return atEnd;
}

// One heading among the touched paragraphs is enough, even if a range covers only part of it.
// Without a selection the cursor's paragraph decides.
bool TDoc::SelectionHasHeading() const {
    auto isHeading = [&](int par) {
        const TStyle* style = par >= 0 && par < ParagraphCount() ? Paragraph(par)->GetStyle() : nullptr;
        return style && style->IsHeading();
    };
    if (!HasSelection())
        return isHeading(cursor.paragraph);
    for (int i = 0; i < selection->Count(); ++i) {
        const DocRange& range = selection->GetRange(i);
        for (int p = range.start.paragraph; p <= range.end.paragraph; ++p)
            if (isHeading(p))
                return true;
    }
    return false;
}

// Must run before SetSelection is called with SelectFlag::Add, which builds on this copy. The copy
// is cut at cell borders, so no stored range reaches across cells.
void TDoc::SaveSelectionForAdd() {
    savedSelection->Assign(*selection);
    SplitFragmentAtCells(*this, *savedSelection);
}

// The anchor moves along with the cursor, so extending afterwards starts from here.
void TDoc::MoveCursorToSelectionStart() {
    anchor = selection->GetRange(0).start;
    cursor = anchor;
    cursor.line = INT_MAX;  // the last line of a position that ends one line and starts the next
}

// The paragraph format held for the selection gives the first answer: a mixed InTable value means
// that some paragraphs lie outside tables. The value must be current, which is not so after
// SetSelection with NoDerivedState.
bool TDoc::IsSelectionInOneTable() {
    const std::int32_t inTable = GetParFormatAttr(selectionParFormat, ParAttr::InTable);
    if (inTable == 0 || inTable == kMixed)
        return false;
    if (!HasSelection())
        return true;
    DocRange a{}, b{};
    // A selection entirely inside tables may still span two of them, so the tables at its first
    // and last paragraph are compared.
    GetTableRange(selection->GetRange(0).start.paragraph, a);
    GetTableRange(selection->Last().end.paragraph, b);
    return IsInTable(a.start.paragraph) && RangesEqual(a, b);
}

bool TDoc::IsSelectionOnlyRowEnds() const {
    if (!IsInTable(cursor.paragraph) || !HasSelection())
        return false;
    // Nothing is left once the row-end marks are taken out.
    for (int i = 0; i < selection->Count(); ++i) {
        const DocRange& range = selection->GetRange(i);
        for (int p = range.start.paragraph; p <= range.end.paragraph; ++p) {
            // A paragraph in which the range covers no characters does not count: the last one
            // when the range ends at its offset 0, or the first one when the range starts at its
            // end.
            const bool emptyHere = (p == range.end.paragraph && range.end.offset == 0) ||
                                   (p == range.start.paragraph && range.start.offset >= ParLength(p));
            if (!emptyHere && !IsRowEndParagraph(p))
                return false;
        }
    }
    return true;
}

bool TDoc::IsAtRowEnd() const {
    if (!IsInTable(cursor.paragraph))
        return false;
    return HasSelection() ? IsSelectionOnlyRowEnds() : IsRowEndParagraph(cursor.paragraph);
}

// Appends the handles of shapes anchored in paragraphs that one range covers from start to end.
// The list is not cleared here; SelectionChanged empties it first.
void TDoc::CollectAnchoredShapes(const TCompoundFragment& fragment, std::vector<std::uint32_t>& shapes) {
    for (int i = 0; i < fragment.Count(); ++i) {
        const DocRange& range = fragment.GetRange(i);
        const int last = std::min(range.end.paragraph, ParagraphCount() - 1);
        for (int p = std::max(range.start.paragraph, 0); p <= last; ++p) {
            if ((p == range.start.paragraph && range.start.offset > 0) ||
                (p == range.end.paragraph && range.end.offset < ParLength(p)))
                continue;
            TPar& paragraph = *Paragraph(p);
            // Done before the flags and the anchor list are read.
            NormalizeParagraphStream(paragraph);
            if (!(paragraph.flags & ParFlag::AnchorsShapes) || !paragraph.AnchoredShapes())
                continue;
            for (int k = 0; k < paragraph.AnchoredShapes()->Count(); ++k)
                shapes.push_back(static_cast<std::uint32_t>(paragraph.AnchoredShapes()->GetInt(k)));
        }
    }
}

// Tells whether the document has a shape that is not inline and not excluded. The answer is kept
// until PositionedShapesKnown is cleared, so a change to the shapes or their wrapping must clear
// that switch for the scan to run again.
bool TDoc::HasPositionedShapes() {
    if (!Switch(DocSwitch::PositionedShapesKnown)) {
        hasPositionedShapes_ = 0;
        for (int i = 0; i < shapes.Count() && !hasPositionedShapes_; ++i) {
            const TShape* shape = LookupModelObjectAs<TShape>(static_cast<std::uint32_t>(shapes.GetInt(i)),
                                                               ModelObjectKind::Shape);
            if (shape && !(shape->flags & kShapeExcluded) && shape->Props().wrapMode != wmInline)
                hasPositionedShapes_ = 1;
        }
        WriteSwitch(DocSwitch::PositionedShapesKnown, true);
    }
    return hasPositionedShapes_ != 0;
}

// Returns the number of shapes taken. Both list and ranges may be null; list is appended to, and
// ranges receives one single-character range for each shape found in the text.
int TDoc::CollectSelectedShapes(std::vector<std::uint32_t>* list, TCompoundFragment* ranges, int flags) {
    int count = 0;
    auto take = [&](std::uint32_t handle) {
        ++count;
        if (list)
            list->push_back(handle);
    };
    for (int i = 0; i < selection->Count(); ++i) {
        const DocRange range = selection->GetRange(i);
        const int last = std::min(range.end.paragraph, ParagraphCount() - 1);
        for (int p = std::max(range.start.paragraph, 0); p <= last; ++p) {
            TPar& paragraph = *Paragraph(p);
            NormalizeParagraphStream(paragraph);
            if (!(paragraph.flags & (ParFlag::HasInlineShape | ParFlag::HasHorizontalRule)))
                continue;
            const int from = p == range.start.paragraph ? range.start.offset : 0;
            const int to = p == range.end.paragraph ? range.end.offset : paragraph.Length();
            ForEachParagraphTag(paragraph, [&](int, int chars, int type, std::uint32_t value) {
                // The end offset is exclusive: for a range from 3 to 5, shapes at offsets 3 and 4
                // are taken and one at 5 stops the walk.
                if (chars >= to)
                    return false;
                if (type != TagType::Shape || chars < from)
                    return true;
                TShape* shape = LookupModelObjectAs<TShape>(value, ModelObjectKind::Shape);
                if (!shape)
                    return true;
                const int kind = shape->Props().wrapMode == wmInline ? SelectedShapeKind::Inline
                                                                      : SelectedShapeKind::Floating;
                if (!(flags & kind))
                    return true;
                // A side effect callers can see: the shape's anchor paragraph and index are
                // refreshed from the place where its tag was found.
                shape->anchorParagraph = &paragraph;
                shape->anchorIndex = p;
                take(value);
                if (ranges) {
                    DocRange one{};
                    MakeDocRange(p, chars, p, chars + 1, one);
                    // An empty fragment holds one empty range, which the first shape replaces.
                    if (IsFragmentEmpty(ranges))
                        ranges->GetRange(0) = one;
                    else
                        InsertFragmentRange(*ranges, ranges->Count(), one);
                }
                return true;
            });
        }
    }
    if (flags & SelectedShapeKind::Inline) {
        for (std::uint32_t handle : selectedShapes)
            take(handle);
        for (std::uint32_t handle : anchoredShapes)
            take(handle);
    }
    return count;
}

// With several ranges, one that starts in a note story is enough.
bool TDoc::IsSelectionInNotes() const {
    auto inNotes = [&](int par) {
        const int story = GetStoryOfParagraph(par);
        return story == Story::Footnotes || story == Story::Endnotes;
    };
    if (!HasSelection())
        return inNotes(cursor.paragraph);
    for (int i = 0; i < selection->Count(); ++i)
        if (inNotes(selection->GetRange(i).start.paragraph))
            return true;
    return false;
}

// Returns the handle of the shape whose character stands at the position, or 0. The offset must
// lie before the paragraph's end, because the text is indexed with it directly.
std::uint32_t TDoc::GetShapeAt(const DocPosition& position) const {
    if (position.paragraph < 0 || position.paragraph >= ParagraphCount() || position.offset < 0 ||
        position.offset >= ParLength(position.paragraph))
        return 0;
    const TPar& paragraph = *Paragraph(position.paragraph);
    if (paragraph.PlainText().Data()[position.offset] != CharCode::Picture)
        return 0;
    // The character alone does not settle it, so its tag in the stream is checked as well: a zero
    // byte followed by the type. The size test comes first so that the tag is not read past the
    // stream's end.
    const int at = paragraph.StreamOffsetOfChar(position.offset);
    const std::uint8_t* data = paragraph.Stream().Data();
    if (at + kTagSize > paragraph.Stream().Size() || data[at] != 0 || data[at + 1] != TagType::Shape)
        return 0;
    return TagValueAt(data, at);
}

// A shape takes up one character, so a range qualifies when it is exactly one character long and a
// shape stands there.
bool TDoc::IsSingleShapeRange(const DocRange& range) const {
    return range.start.paragraph == range.end.paragraph && range.end.offset - range.start.offset == 1 &&
           GetShapeAt(range.start) != 0;
}

bool TDoc::IsSingleShapeSelected() const {
    return selection->Count() == 1 && IsSingleShapeRange(selection->GetRange(0));
}

bool TDoc::IsInSelection(const DocPosition& position) const { return FragmentContainsPosition(position, *selection); }

bool TDoc::HasSingleSelection() const { return selection->Count() == 1 && HasSelection(); }

// Counts after joining, so adjoining ranges are one here although HasSingleSelection would see
// several. The work is done on a clone and the selection stays as it is.
bool TDoc::IsSelectionOneRange() const {
    TCompoundFragment* copy = CloneFragment(*selection);
    ConstrainFragment(*copy);
    const bool one = copy->Count() == 1;
    ReleaseFragment(copy);
    return one;
}

// Tells whether the fragment consists of table cells: its outer ends lie in the same table, and
// each range that stays within one cell reaches that cell's end. Plain text selected inside a cell
// therefore gives false.
bool TDoc::IsCellSelection(const TCompoundFragment& fragment) const {
    if (IsFragmentEmpty(&fragment))
        return false;
    DocRange bounds{};
    GetFragmentBounds(fragment, bounds);
    if (!IsInTable(bounds.start.paragraph) || !IsInTable(bounds.end.paragraph))
        return false;
    DocRange a{}, b{};
    const_cast<TDoc*>(this)->GetTableRange(bounds.start.paragraph, a);
    const_cast<TDoc*>(this)->GetTableRange(bounds.end.paragraph, b);
    if (!RangesEqual(a, b))
        return false;
    for (int i = 0; i < fragment.Count(); ++i) {
        const DocRange& range = fragment.GetRange(i);
        if (SameCell(*this, range.start.paragraph, range.end.paragraph) && !IsAtCellEnd(*this, range.end))
            return false;
    }
    return true;
}

// Returns the story the ranges start in, or Story::None when they start in different ones.
int TDoc::GetSelectionStory() const {
    if (!HasSelection())
        return GetStoryOfParagraph(cursor.paragraph);
    const int story = GetStoryOfParagraph(selection->GetRange(0).start.paragraph);
    for (int i = 1; i < selection->Count(); ++i)
        if (GetStoryOfParagraph(selection->GetRange(i).start.paragraph) != story)
            return Story::None;
    return story;
}

// The paragraph must lie within a single range; two ranges that cover it between them do not
// count.
bool TDoc::IsParagraphFullySelected(int par) const {
    DocRange whole{};
    MakeDocRange(par, 0, par, ParLength(par), whole);
    return selection->FindRangeContaining(whole) >= 0;
}

// Text selected inside one cell without its end leaves the rows alone and gives false. Otherwise
// an end in a table must reach its row's border, so selecting one whole cell of a row with several
// gives true.
bool TDoc::RangeSplitsTableRow(const DocRange& range) const {
    if (SameCell(*this, range.start.paragraph, range.end.paragraph) && !IsAtCellEnd(*this, range.end))
        return false;
    DocRange row{};
    if (IsInTable(range.start.paragraph)) {
        GetRowRange(range.start.paragraph, row);
        if (ComparePositions(range.start, row.start) > 0)
            return true;
    }
    if (IsInTable(range.end.paragraph)) {
        GetRowRange(range.end.paragraph, row);
        if (ComparePositions(range.end, row.end) < 0)
            return true;
    }
    return false;
}

// Looks for a byte value under 32 in the range, leaving out the WideChar code. Offsets are limited
// to the paragraph's text, so a range that runs too far is cut short.
bool TDoc::RangeContainsSpecialChar(const DocRange& range) const {
    for (int p = range.start.paragraph; p <= range.end.paragraph && p < ParagraphCount(); ++p) {
        const std::uint8_t* text = Paragraph(p)->PlainText().Data();
        const int from = p == range.start.paragraph ? range.start.offset : 0;
        const int to = std::min(p == range.end.paragraph ? range.end.offset : ParLength(p), ParLength(p));
        for (int i = std::max(from, 0); i < to; ++i)
            if (text[i] < 32 && text[i] != CharCode::WideChar)
                return true;
    }
    return false;
}

}  // namespace model
