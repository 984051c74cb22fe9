#include "layout/BoxLayout.h"

#include <algorithm>
#include <limits>

#include "layout/BoxWalk.h"
#include "layout/Pagination.h"
#include "layout/ParLines.h"
#include "layout/TableLayout.h"
#include "model/DocObjects.h"
#include "model/ParagraphTags.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"

namespace layout {
namespace {

using model::GetParFormatAttr;
namespace ParAttr = model::ParAttr;

std::int32_t Attr(const model::TDoc& document, int paragraph, int n) {
    return GetParFormatAttr(document.Paragraph(paragraph)->format, n);
}

bool ValidParagraph(const model::TDoc& document, int paragraph) {
    return paragraph >= 0 && paragraph < document.ParagraphCount();
}

bool SameStyle(const model::TDoc& document, int a, int b) {
    return ValidParagraph(document, a) && ValidParagraph(document, b) &&
           Attr(document, a, ParAttr::Style) == Attr(document, b, ParAttr::Style);
}

bool HasPlacedLine(const TBox& box) {
    for (int i = 0; i < box.LineCount(); ++i)
        if (box.LineAt(i))
            return true;
    for (int i = 0; i < box.Count(); ++i)
        if (HasPlacedLine(*box.SubBox(i)))
            return true;
    return false;
}

// Sub-boxes one below the other from top, keeping their heights.
void StackFrom(TBox& box, std::int32_t top) {
    for (int i = 0; i < box.Count(); ++i) {
        TBox& sub = *box.SubBox(i);
        const std::int32_t height = sub.Height();
        sub.Bounds.top = top;
        sub.Bounds.bottom = top + height;
        top += height;
    }
}

std::int32_t FreeHeight(const TBox& box) {
    return box.Height() - box.Insets.top - box.Insets.bottom - box.SubBoxesHeight();
}

// Offset of box's top-left corner on its page.
POINT BoxOriginOnPage(const TBox& box) {
    POINT origin{0, 0};
    for (const TBox* b = &box; b && b->Parent; b = b->Parent) {
        origin.x += b->Bounds.left;
        origin.y += b->Bounds.top;
    }
    return origin;
}

// A table overlapping floating shapes of its page that text flows around (anchored outside
// tables) moves below them: the gap goes into its top inset, which its cells take at the end of
// the table part. Returns the distance moved. Each move clears one more shape, so the loop ends.
std::int32_t MoveTableBelowShapes(TBox& table) {
    const TBox* root = table.Root;
    if (!root || root->Kind != BoxKind::Page || !table.Doc)
        return 0;
    const TList* shapes = static_cast<const TPage*>(root)->Shapes;
    if (!shapes || shapes->Count() == 0)
        return 0;
    const bool withoutPages = table.Doc->viewMode != 0;
    const POINT origin = BoxOriginOnPage(table);
    RECT r{origin.x, origin.y + table.Insets.top, origin.x + table.Width(), origin.y + std::max(table.Height(), table.Insets.top + 1)};
    for (int i = 0; i < table.Count(); ++i) {
        r.left = std::min(r.left, origin.x + table.SubBox(i)->Bounds.left);
        r.right = std::max(r.right, origin.x + table.SubBox(i)->Bounds.right);
    }
    std::int32_t moved = 0;
    for (int pass = 0; pass <= shapes->Count(); ++pass) {
        bool again = false;
        for (int i = 0; i < shapes->Count(); ++i) {
            const model::TShape* shape = shapes->GetAs<model::TShape>(i);
            const int mode = shape ? shape->GetWrapMode(withoutPages) : model::wmNone;
            if (mode == model::wmNone || mode == model::wmInline || mode == model::wmThrough)
                continue;
            const model::TPar* anchor = shape->anchorParagraph;
            if (anchor && GetParFormatAttr(anchor->format, ParAttr::InTable))
                continue;
            const RECT& s = shape->rect;
            if (r.left < s.right && s.left < r.right && r.top < s.bottom && s.top < r.bottom) {
                const std::int32_t d = s.bottom - r.top;
                r.top += d;
                r.bottom += d;
                moved += d;
                again = true;
            }
        }
        if (!again)
            break;
    }
    table.Insets.top += moved;
    return moved;
}

bool GrowBoxBy(TBox* parent, TBox* box, std::int32_t extra, bool allowPartial, std::int32_t& granted);

}  // namespace

bool GrowBox(TBox* parent, TBox* box, std::int32_t extra, bool allowPartial, std::int32_t& granted) {
    granted = 0;
    if (!box || extra <= 0)
        return box != nullptr;
    const std::int32_t moved = box->Kind == BoxKind::Table ? MoveTableBelowShapes(*box) : 0;
    const bool ok = GrowBoxBy(parent, box, extra + moved, allowPartial, granted);
    // The gap below the shapes stays only as far as the table's height took it in.
    if (granted < moved)
        box->Insets.top -= moved - std::max(0, granted);
    return ok;
}

namespace {

bool GrowBoxBy(TBox* parent, TBox* box, std::int32_t extra, bool allowPartial, std::int32_t& granted) {
    granted = 0;
    if (box->Doc && box->Doc->Switch(5))
        allowPartial = true;
    std::int32_t grant = extra;
    if (static_cast<std::int64_t>(box->Limit) < static_cast<std::int64_t>(box->Height()) + extra) {
        grant = box->Limit - box->Height();
        if (!allowPartial || grant <= 0)
            return false;
    }
    if (parent) {
        std::int64_t needed;
        if (parent->Kind == BoxKind::Table) {
            needed = box->Bounds.bottom;
            std::int64_t exactBottom = -1;
            if (box->Kind == BoxKind::Cell) {
                const auto* cell = static_cast<const TCellBox*>(box);
                // A cell of a row with an exact height takes all its text, but the table only
                // makes room for the row's height: what lies below is clipped.
                if (cell->Row && cell->Row->record.height < 0)
                    exactBottom = static_cast<std::int64_t>(box->Bounds.top) - cell->Row->record.height;
                if (cell->CellProps) {
                    needed += cell->CellProps->borders[3].width / 2;
                    if (exactBottom >= 0)
                        exactBottom += cell->CellProps->borders[3].width / 2;
                }
            }
            if (exactBottom >= 0)
                needed = std::min(needed + grant, exactBottom) - grant;
        } else if ((parent->BoxFlags & (BoxFlag::Column | BoxFlag::PageArea)) || !parent->Parent) {
            needed = parent->SubBoxesHeight();
        } else {
            needed = box->Height();
        }
        needed += grant;
        std::int64_t growth = needed + parent->Bounds.top + parent->Insets.top + parent->Insets.bottom - parent->Bounds.bottom;
        if (growth > 0) {
            std::int32_t parentGranted = 0;
            bool ok = false;
            if (parent->Parent) {
                // A table moving below shapes is granted more than it asked for.
                ok = GrowBox(parent->Parent, parent, static_cast<std::int32_t>(growth), allowPartial, parentGranted) &&
                     parentGranted >= growth;
            } else {
                const std::int64_t room = static_cast<std::int64_t>(parent->Limit) - parent->Height();
                parentGranted = static_cast<std::int32_t>(std::clamp<std::int64_t>(room, 0, growth));
                ok = parentGranted == growth;
                if (ok || allowPartial)
                    parent->Bounds.bottom += parentGranted;
            }
            if (!ok) {
                if (!allowPartial)
                    return false;
                grant -= static_cast<std::int32_t>(std::max<std::int64_t>(0, growth - parentGranted));
                if (grant <= 0)
                    return false;
            }
        }
    }
    box->Bounds.bottom += grant;
    granted = grant;
    return allowPartial || grant == extra;
}

}  // namespace

bool IsBoxAtPageTop(const TBox& box) {
    if (HasPlacedLine(box))
        return false;
    const TBox* child = &box;
    for (const TBox* parent = box.Parent; parent && !(child->BoxFlags & BoxFlag::Column);
         child = parent, parent = parent->Parent) {
        if (child->Kind == BoxKind::Cell) {
            for (int i = 0; i < parent->Count(); ++i)
                if (parent->SubBox(i)->Bounds.top < child->Bounds.top)
                    return false;
        } else if (parent->Get(0) != child) {
            return false;
        }
    }
    const TBox* block = &box;
    while (block && !(block->BoxFlags & BoxFlag::SectionBlock))
        block = block->Parent;
    if (block && block->Parent) {
        const TBox& page = *block->Parent;
        for (int i = 0; i < page.Count() && page.SubBox(i) != block; ++i)
            if ((page.SubBox(i)->BoxFlags & BoxFlag::SectionBlock) && HasPlacedLine(*page.SubBox(i)))
                return false;
    }
    return true;
}

std::int32_t AvailableWidth(const TBox& box, const model::TPar* paragraph) {
    const bool inTable = paragraph && GetParFormatAttr(paragraph->format, ParAttr::InTable) != 0;
    if (!inTable && box.Doc && box.Doc->viewMode == 1 && box.Root && box.Root->Kind == BoxKind::Page) {
        const auto* page = static_cast<const TPage*>(box.Root);
        if (page->Section)
            return page->Section->pageSetup.textWidth;
    }
    return box.Width() - box.Insets.left - box.Insets.right;
}

void StackAreaBoxes(TBox& box) {
    std::int32_t top = box.Insets.top;
    for (int i = 0; i < box.Count(); ++i) {
        TBox& sub = *box.SubBox(i);
        if (sub.AreaKind != AreaKind::Main && sub.AreaKind != AreaKind::HeaderFooter)
            continue;
        const std::int32_t height = sub.Height();
        sub.Bounds.top = top;
        sub.Bounds.bottom = top + height;
        top += height;
    }
}

void AlignBoxContentTop(TBox& box) { StackFrom(box, box.Insets.top); }

void AlignBoxContentMiddle(TBox& box) { StackFrom(box, box.Insets.top + std::max(0, FreeHeight(box)) / 2); }

void AlignBoxContentBottom(TBox& box) { StackFrom(box, box.Insets.top + std::max(0, FreeHeight(box))); }

bool SameListParagraphs(const model::TDoc& document, int a, int b) {
    if (!ValidParagraph(document, a) || !ValidParagraph(document, b))
        return false;
    const std::int32_t list = Attr(document, a, ParAttr::List);
    return list != 0 && list == Attr(document, b, ParAttr::List);
}

std::int32_t EffectiveSpaceBefore(const model::TDoc& document, int paragraph, const SpaceBeforeContext& context) {
    const std::int32_t own = Attr(document, paragraph, ParAttr::SpaceBefore);
    if (own == 0)
        return 0;
    if (context.afterTable)
        return own == kAutoSpacing ? kAutoSpacingTwips : own;
    std::int32_t value;
    if (context.firstOfStory ||
        (Attr(document, paragraph, ParAttr::ContextualSpacing) && SameStyle(document, paragraph, paragraph - 1)))
        value = 0;
    else if (own == kAutoSpacing)
        value = !context.blockHasLines || SameListParagraphs(document, paragraph, paragraph - 1) ? 0 : kAutoSpacingTwips;
    else
        value = own;
    if (context.pageLayout) {
        value = std::max(0, value - context.previousSpaceAfter);
        if (context.atPageTop && !context.afterForcedBreak && !Attr(document, paragraph, ParAttr::PageBreakBefore))
            value = 0;
    } else if (!context.firstOfStory) {
        value = std::max(0, value - context.previousSpaceAfter);
    }
    return value;
}

std::int32_t EffectiveSpaceAfter(const model::TDoc& document, int paragraph, bool lastOfStory) {
    const std::int32_t own = Attr(document, paragraph, ParAttr::SpaceAfter);
    if (own == 0)
        return 0;
    const int next = paragraph + 1;
    const bool inTable = Attr(document, paragraph, ParAttr::InTable) != 0;
    if (!inTable && !lastOfStory && ValidParagraph(document, next) && Attr(document, next, ParAttr::InTable))
        return own == kAutoSpacing ? kAutoSpacingTwips : own;
    if (!lastOfStory && Attr(document, paragraph, ParAttr::ContextualSpacing) && SameStyle(document, paragraph, next))
        return 0;
    if (own == kAutoSpacing)
        return lastOfStory || SameListParagraphs(document, paragraph, next) ? 0 : kAutoSpacingTwips;
    return own;
}

namespace {

namespace CharCode = model::CharCode;

bool SameStart(const model::DocRange& a, const model::DocRange& b) {
    return a.start.paragraph == b.start.paragraph && a.start.offset == b.start.offset;
}

int BreakBits(const TLine& line) {
    if (line.Flags & LineFlag::PageBreakBeside)
        return LayoutResult::PageBreak;
    if (line.CharCount <= 0)
        return 0;
    const std::uint8_t last = line.CharAt(line.CharCount - 1);
    if (last == CharCode::PageBreak || (line.CharCount > 1 && line.CharAt(line.CharCount - 2) == CharCode::PageBreak))
        return LayoutResult::PageBreak;
    if (last == CharCode::ColumnBreak)
        return LayoutResult::ColumnBreak;
    if (last == CharCode::SectionBreak)
        return LayoutResult::SectionBreak;
    return 0;
}

TLine* LastPlacedLine(const TBox& box) {
    for (int i = box.LineCount() - 1; i >= 0; --i)
        if (box.LineAt(i))
            return box.LineAt(i);
    return nullptr;
}

bool HoldsMainText(const TBox& box) {
    if (box.AreaKind == AreaKind::Main && LastPlacedLine(box))
        return true;
    for (int i = 0; i < box.Count(); ++i)
        if (HoldsMainText(*box.SubBox(i)))
            return true;
    return false;
}

// A text block made right after a table part in its area: the table's last row is the
// area's last placed line.
bool FollowsTablePart(const TBox& block) {
    const TBox* area = block.Parent;
    if (!area)
        return false;
    for (int i = area->Count() - 1; i > 0; --i)
        if (area->SubBox(i) == &block)
            return area->SubBox(i - 1)->Kind == BoxKind::Table;
    return false;
}

// Whether a paragraph with page-break-before, laid out into block, starts a new page: the page
// holds main text already. After a collapsed range it does not, nor does a cell's first text
// when all the page's main text so far is that cell's own.
bool PageBreakBeforeApplies(const model::TDoc& document, const TBox& block, const TBox& page, int paragraph) {
    int first = -1, last = -1;
    document.FindCollapsedRange(paragraph - 1, first, last);
    if (first >= 0 || !HoldsMainText(page))
        return false;
    const TBox* cell = FindEnclosingCellBox(const_cast<TBox*>(&block));
    if (!cell || HasPlacedLine(block))
        return true;
    const model::DocRange& own = static_cast<const TCellBox*>(cell)->CellRange;
    TList* lines = CollectLinesInAreas(page, kMainTextMask);
    bool others = false;
    for (int i = 0; lines && i < lines->Count() && !others; ++i)
        if (const auto* line = lines->GetAs<TLine>(i); line && line->Par)
            others = line->Par->index < own.start.paragraph || line->Par->index > own.end.paragraph;
    if (lines)
        ReleaseList(lines);
    return others;
}

bool LastOfStory(const model::TDoc& document, int paragraph) {
    return paragraph + 1 >= document.ParagraphCount() ||
           document.GetStoryOfParagraph(paragraph + 1) != document.GetStoryOfParagraph(paragraph);
}

bool InTable(const model::TDoc& document, int paragraph) { return Attr(document, paragraph, ParAttr::InTable) != 0; }

bool KeepsWithNext(const model::TDoc& document, int paragraph) {
    return Attr(document, paragraph, ParAttr::KeepWithNext) != 0 && document.Paragraph(paragraph)->Length() > 1;
}

int LineIndexAt(const model::TPar& par, int offset) {
    const int count = par.LineCount();
    for (int i = 0; i < count; ++i) {
        const TLine& line = *LineAt(par, i);
        if (offset < line.CharOffset + line.CharCount)
            return i;
    }
    return count - 1;
}

// Puts line on the row of above, right of its text and with its height.
void ContinueRow(TLine& above, TLine& line) {
    constexpr std::int32_t kMinimumWidth = 150;  // layout units
    above.Flags |= LineFlag::FollowedOnRow;
    line.Flags = static_cast<std::uint16_t>((line.Flags | LineFlag::ContinuesRow) & ~LineFlag::ScreenWidthsValid);
    line.Top = above.Top;
    line.Height = above.Height;
    line.SpaceBefore = above.SpaceBefore;
    line.SpaceAfter = above.SpaceAfter;
    const std::int32_t shift = above.X(above.CharCount) - line.X(0);
    line.ShiftX(0, line.CharCount, shift);
    line.SetX(line.CharCount, std::max(line.X(line.CharCount), line.X(0) + kMinimumWidth));
}

// The space before and after this placement uses instead of the paragraph's own.
void ApplyEffectiveSpacing(TLine& line, int index, int count, std::int32_t before, std::int32_t after) {
    LineHeight(line);
    const model::ParFormat& format = line.Par->format;
    // Beside a drop cap the first text line is line 1; beside a shape every segment of its row
    // takes the space before.
    const TLine* first = LineAt(*line.Par, 0);
    const TLine* firstText = first && first->IsDropCap() ? LineAt(*line.Par, 1) : first;
    if (index == 0 || (firstText && (index == firstText->Index || line.Row == firstText->Row))) {
        const std::int32_t change = before - std::max(0, GetParFormatAttr(format, ParAttr::SpaceBefore));
        line.Height += change;
        line.SpaceBefore += change;
    }
    if (index == count - 1) {
        const std::int32_t change = after - std::max(0, GetParFormatAttr(format, ParAttr::SpaceAfter));
        line.Height += change;
        line.SpaceAfter += change;
    }
}

// A line's height, spacing and row flags as they stood before a placement was tried. A line
// that does not fit is left as it was: it may still stand in a kept page below (the heading at
// the top of the next page, tried at the foot of this one), where the space before it had at
// the foot would draw it over the line under it.
struct LineFit {
    explicit LineFit(const TLine& line)
        : height(line.Height), before(line.SpaceBefore), after(line.SpaceAfter), flags(line.Flags) {}
    void Restore(TLine& line) const {
        line.Height = height, line.SpaceBefore = before, line.SpaceAfter = after, line.Flags = flags;
    }
    std::int32_t height, before, after;
    std::uint16_t flags;
};

// The last note reference mark of one kind on line; a drop cap's text line also answers for
// the marks inside the letters.
std::uint32_t LineNoteRef(const TLine& line, bool endnote) {
    std::uint32_t ref = endnote ? line.EndnoteRef : line.FootnoteRef;
    const TLine* first = line.Index == 1 ? LineAt(*line.Par, 0) : nullptr;
    if (!ref && first && first->IsDropCap())
        ref = endnote ? first->EndnoteRef : first->FootnoteRef;
    return ref;
}

// The page's next note number follows the last numbered note whose mark is on the placed line.
// A note with a mark of its own was never given a number (0): it neither restarts nor advances
// the count, and an automatic note before it on the line still counts.
void AdvanceNoteNumber(std::int32_t& next, const TLine& line, bool endnote) {
    const std::uint32_t ref = LineNoteRef(line, endnote);
    const model::TField* mark = ref ? model::FieldFromHandle(ref) : nullptr;
    if (!mark)
        return;
    if ((mark->flags & model::FieldFlag::AutoNumber) || mark->number > 0) {
        next = mark->number + 1;
        return;
    }
    const model::TField* last = nullptr;
    const int end = line.CharOffset + line.CharCount;
    model::ForEachParagraphTag(*line.Par, [&](int, int chars, int type, std::uint32_t value) {
        if (chars > end)
            return false;
        if (chars >= line.CharOffset && type == model::TagType::ObjectEnd)
            if (const model::TField* field = model::FieldFromHandle(value);
                field && field->kind == model::FieldKind::NoteReference && field->endnote == endnote &&
                (field->flags & model::FieldFlag::AutoNumber))
                last = field;
        return true;
    });
    if (last)
        next = last->number + 1;
}

// The first footnote of a page takes room for the separator above the notes.
bool ReserveNoteSeparator(TBox& block) {
    TBox* notes = GetPageArea(&block, AreaKind::Footnotes);
    if (!notes || notes->Insets.top >= kNoteSeparatorTwips || HasPlacedLine(*notes))
        return true;
    std::int32_t granted = 0;
    if (!GrowBox(notes->Parent, notes, kNoteSeparatorTwips - notes->Insets.top, false, granted))
        return false;
    notes->Insets.top = kNoteSeparatorTwips;
    return true;
}

bool NotesWaiting(const model::TCompoundFragment* notes) {
    for (int i = 0; notes && i < notes->Count(); ++i)
        if (!RangeEmpty(notes->GetRange(i)))
            return true;
    return false;
}

// Puts a note body, or what is left of it, behind the notes waiting for the next page.
void QueueFootnote(TPage& page, const model::DocRange& body) {
    if (!page.Footnotes)
        page.Footnotes = model::AcquireFragment();
    model::TCompoundFragment& notes = *page.Footnotes;
    if (!NotesWaiting(&notes)) {
        model::ResetFragment(notes);
        if (notes.Count() == 0)
            model::InsertFragmentRange(notes, 0, body);
        else
            notes.GetRange(0) = body;
    } else {
        model::InsertFragmentRange(notes, notes.Count(), body);
    }
}

enum class NotePlacement { Placed, RunOver, Failed };

// Lays the bodies of the footnotes referenced on line into the footnote area of block's
// column. A body that does not fit whole runs over: what is left of it, and the bodies after
// it, wait in the page's footnote fragment for the next page, behind notes already waiting.
// When nothing of the first body fits (or there is no room for the separator) the placement
// fails, unless the line must stay, in which case every body waits.
NotePlacement PlaceLineFootnotes(TBox& block, const TLine& line, TPage& page, bool mustStay) {
    TBox* notes = GetPageArea(&block, AreaKind::Footnotes);
    if (!notes)
        return NotePlacement::Placed;
    bool waiting = NotesWaiting(page.Footnotes);
    if (!waiting && !ReserveNoteSeparator(block)) {
        if (!mustStay)
            return NotePlacement::Failed;
        waiting = true;
    }
    model::TCompoundFragment* refs = CollectNoteRefs(line, false, nullptr);
    NotePlacement result = waiting ? NotePlacement::RunOver : NotePlacement::Placed;
    bool first = true;
    for (int i = 0; i < refs->Count(); ++i) {
        model::DocRange body = refs->GetRange(i);
        if (RangeEmpty(body))
            continue;
        if (!waiting) {
            const model::DocPosition start = body.start;
            if (LayoutBox(*notes, body) & LayoutResult::Completed)
                continue;
            if (first && !mustStay && model::ComparePositions(start, body.start) == 0) {
                result = NotePlacement::Failed;
                break;
            }
            waiting = true;
            result = NotePlacement::RunOver;
        }
        first = false;
        QueueFootnote(page, body);
    }
    model::ReleaseFragment(refs);
    return result;
}

}  // namespace

namespace {

RECT OffsetBy(const RECT& r, POINT origin) {
    return {r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
}

// A tight or through shape with its own wrap polygon keeps text out of its polygon's slices only,
// so lines beside a narrow part of the picture come closer than its rectangle. Each slice takes
// the shape's side distances, and reaches the column's edge on the side the whole shape closes to
// text, so a slice never lets text onto it.
void AppendPolygonSlices(model::TShape& shape, const RECT& r, std::int32_t columnRight, TWrapContext& wrap) {
    const std::int32_t left = shape.Props().GetProp(model::spWrapDistLeft) / model::kEmuPerTwip;
    const std::int32_t right = shape.Props().GetProp(model::spWrapDistRight) / model::kEmuPerTwip;
    const int side = shape.GetWrapSide(r, columnRight);
    for (const RECT& eighths : shape.GetWrapRectangles()) {
        RECT slice{r.left + eighths.left / 8 - left, r.top + eighths.top / 8, r.left + (eighths.right + 7) / 8 + right,
                   r.top + (eighths.bottom + 7) / 8};
        if (side == model::wsRight)
            slice.left = std::min<LONG>(slice.left, 0);
        if (side == model::wsLeft)
            slice.right = std::max<LONG>(slice.right, columnRight);
        if (slice.bottom > slice.top && slice.right > slice.left)
            wrap.Exclusions.Append(&slice, sizeof slice);
    }
}

// Fills wrap with the exclusions of the page's floating shapes that text in block flows
// around; false when there are none.
bool CollectShapeExclusions(const TBox& block, const TPage* page, TWrapContext& wrap) {
    wrap.Exclusions.Clear();
    // Drop caps still reaching below CurY keep the text beside them.
    for (int i = 0; i < block.Count(); ++i) {
        const TBox* sub = block.SubBox(i);
        if (!(sub->BoxFlags & BoxFlag::DropCap) || sub->Bounds.bottom <= block.CurY)
            continue;
        const RECT r{sub->Bounds.left - block.Insets.left, sub->Bounds.top, sub->Bounds.right - block.Insets.left,
                     sub->Bounds.bottom};
        wrap.Exclusions.Append(&r, sizeof r);
    }
    if (!page || !page->Shapes || (block.AreaKind != AreaKind::Main && block.AreaKind != AreaKind::HeaderFooter))
        return wrap.Exclusions.Size() > 0;
    const bool withoutPages = block.Doc && block.Doc->viewMode != 0;
    const POINT origin = BoxOriginOnPage(block);
    const std::int32_t columnRight = block.Width() - block.Insets.left - block.Insets.right;
    const TCellBox* cell = nullptr;
    for (const TBox* b = block.Parent; b && !cell; b = b->Parent)
        cell = b->Kind == BoxKind::Cell ? static_cast<const TCellBox*>(b) : nullptr;
    for (int i = 0; i < page->Shapes->Count(); ++i) {
        model::TShape* shape = page->Shapes->GetAs<model::TShape>(i);
        const int mode = shape ? shape->GetWrapMode(withoutPages) : model::wmNone;
        if (mode == model::wmNone || mode == model::wmInline)
            continue;
        // Text in a cell flows around the shapes anchored in that cell only; other text around
        // the shapes anchored outside tables.
        const model::TPar* anchor = shape->anchorParagraph;
        if (cell ? !anchor || anchor->index < cell->CellRange.start.paragraph || anchor->index > cell->CellRange.end.paragraph
                 : anchor && GetParFormatAttr(anchor->format, ParAttr::InTable))
            continue;
        // Text coordinates start at the block's left inset.
        const POINT offset{origin.x + block.Insets.left, origin.y};
        const RECT r = OffsetBy(shape->rect, offset);
        // A polygon reaching outside the picture's rectangle decides whether the shape meets the
        // column at all.
        const bool ownPolygon = shape->Props().HasWrapPolygon();
        const RECT reach =
            shape->GetWrapExclusion(ownPolygon ? OffsetBy(shape->GetWrapBounds(), offset) : r, columnRight);
        if (reach.right <= 0 || reach.left >= columnRight || reach.bottom <= reach.top)
            continue;
        if ((mode == model::wmTight || mode == model::wmThrough) && ownPolygon) {
            AppendPolygonSlices(*shape, r, columnRight, wrap);
            continue;
        }
        // Without a polygon of its own the shape's reach is its rectangle's exclusion already.
        const RECT exclusion = ownPolygon ? shape->GetWrapExclusion(r, columnRight) : reach;
        wrap.Exclusions.Append(&exclusion, sizeof exclusion);
    }
    return wrap.Exclusions.Size() > 0;
}

// The lowest bottom, in block's coordinates, of the floating shapes anchored in the cell holding
// block that its text wraps around; 0 outside cells or without such shapes. The cell's block
// holds them: its row grows to their bottom as it does to its text's.
std::int32_t CellShapesBottom(const TBox& block, const TPage* page) {
    const TCellBox* cell = nullptr;
    for (const TBox* b = block.Parent; b && !cell; b = b->Parent)
        cell = b->Kind == BoxKind::Cell ? static_cast<const TCellBox*>(b) : nullptr;
    if (!cell || !page || !page->Shapes || block.AreaKind != AreaKind::Main)
        return 0;
    const bool withoutPages = block.Doc && block.Doc->viewMode != 0;
    const std::int32_t originY = BoxOriginOnPage(block).y;
    std::int32_t bottom = 0;
    for (int i = 0; i < page->Shapes->Count(); ++i) {
        const model::TShape* shape = page->Shapes->GetAs<model::TShape>(i);
        const int mode = shape ? shape->GetWrapMode(withoutPages) : model::wmNone;
        const model::TPar* anchor = shape ? shape->anchorParagraph : nullptr;
        if (mode == model::wmNone || mode == model::wmInline || !anchor ||
            anchor->index < cell->CellRange.start.paragraph || anchor->index > cell->CellRange.end.paragraph)
            continue;
        bottom = std::max(bottom, shape->rect.bottom - originY);
    }
    return bottom;
}

// Puts the drop-cap line (par's line 0) into a drop-cap box of its own under block at CurY and
// adds the box to wrap's exclusions, so the text lines are rebuilt beside it.
void PlaceDropCap(TBox& block, model::TPar& par, bool atTop, TWrapContext& wrap) {
    TLine& line = *LineAt(par, 0);
    const model::TField* object = model::GetDropCapObject(par);
    const model::DropCapSettings* settings = object ? object->dropCap.get() : nullptr;
    const std::int32_t distance = settings ? std::max(0, settings->distance) : 0;
    const std::int32_t textWidth = line.CharCount > 0 ? LayoutToTwips(line.X(line.CharCount) - line.X(0)) : 0;
    // The letters were sized to reach from the text's top to the baseline of the last line they
    // drop over; the box ends half the text's descent below that baseline, so that exactly those
    // lines stand beside it and the painter's baseline (four fifths down, less the letters' own
    // lowering) puts the letters' foot on that baseline. The big font's own ascent and descent
    // reach about a line further.
    // A picture on the first text line (built before the letters took their room) makes that
    // line taller than the text the letters were sized for: its text alone measures the lines.
    std::int32_t height = LayoutToTwips(line.Ascent + line.Descent);
    if (const TLine* text = par.LineCount() > 1 ? LineAt(par, 1) : nullptr; text && text->Height > 0) {
        const std::int32_t lines = settings ? std::max(1, settings->lines) : 3;
        const int ascent = text->TextAscent > 0 ? text->TextAscent : text->Ascent;
        const std::int32_t pictures = SpacedHeight(par.format, text->Ascent, text->Descent, text->TextAscent) -
                                      SpacedHeight(par.format, ascent, text->Descent, text->TextAscent);
        height = LayoutToTwips(ascent) + std::max(0, text->Height - pictures) * (lines - 1) + LayoutToTwips(text->Descent) / 2;
    }
    // The box reaches 280 twips left of the paragraph, which its left inset takes back; the
    // paragraph starts at the block's left inset (the page margin).
    constexpr std::int32_t kLead = 280;
    const std::int32_t boxWidth = textWidth + distance + kLead;
    std::int32_t left = block.Insets.left - kLead + Attr(*block.Doc, par.index, ParAttr::LeftIndent);
    if (settings && settings->position == 2)
        left -= boxWidth;
    const std::int32_t pageX = BoxOriginOnPage(block).x + left;
    if (pageX < 0)
        left -= pageX;

    const std::int32_t free = block.Height() - block.Insets.top - block.Insets.bottom;
    if (block.CurY + height > free) {
        std::int32_t granted = 0;
        GrowBox(block.Parent, &block, block.CurY + height - free, atTop || block.AreaKind == AreaKind::HeaderFooter,
                granted);
    }
    TBox* box = AddLayoutBox(block, BoxKind::Box);
    box->BoxFlags = BoxFlag::TextBlock | BoxFlag::DropCap;
    box->AreaKind = AreaKind::Main;
    box->Bounds = RECT{left, block.CurY, left + boxWidth, block.CurY + height};
    box->Insets.left = kLead;
    box->PlaceLine(line);
    line.Top = 0;
    box->CurY = height;
    const RECT exclusion{box->Bounds.left - block.Insets.left, box->Bounds.top, box->Bounds.right - block.Insets.left,
                         box->Bounds.bottom};
    wrap.Exclusions.Append(&exclusion, sizeof exclusion);
}

// The numbered line standing before line: earlier rows of its paragraph, then the first
// segment of the last row of each earlier paragraph outside tables and collapsed text (whose
// lines keep the numbers of an earlier layout); null when there is none.
const TLine* PreviousNumberedLine(const model::TDoc& doc, const TLine& line) {
    const model::TPar& par = *line.Par;
    for (int i = line.Index - 1; i >= 0; --i)
        if (LineAt(par, i)->LineNumber > 0)
            return LineAt(par, i);
    for (int p = par.index - 1; p >= 0; --p) {
        int hiddenFirst = -1, hiddenLast = -1;
        doc.FindCollapsedRange(p, hiddenFirst, hiddenLast);
        if (hiddenFirst >= 0) {
            p = hiddenFirst;
            continue;
        }
        const model::TPar& earlier = *doc.Paragraph(p);
        if (InTable(doc, p) || earlier.LineCount() == 0)
            continue;
        const TLine* last = LineAt(earlier, FirstSegmentOfRow(earlier, earlier.LineCount() - 1));
        if (last->LineNumber > 0)
            return last;
    }
    return nullptr;
}

// Numbers line when the section numbers its lines; 0 for lines that carry no number.
std::int32_t NumberLine(model::TDoc& doc, const TLine& line, const TBox& block) {
    if (doc.viewMode != 0 || block.AreaKind != AreaKind::Main || (line.Flags & LineFlag::ContinuesRow))
        return 0;
    const model::TPar& par = *line.Par;
    const model::TSection* section = doc.GetSectionOfParagraph(par.index);
    if (!section || section->pageSetup.lineNumberInterval <= 0 || Attr(doc, par.index, ParAttr::SuppressLineNumbers) ||
        ((line.Flags & LineFlag::Segment) && !(line.Flags & LineFlag::FirstSegment)) ||
        (par.LineCount() == 1 && line.CharCount <= 1))
        return 0;
    const TLine* previous = PreviousNumberedLine(doc, line);
    bool restart = previous == nullptr;
    if (previous && section->pageSetup.lineNumberRestart == 0)
        restart = !previous->Box || !line.Box || PageOfBox(*previous->Box) != PageOfBox(*line.Box);
    else if (previous && section->pageSetup.lineNumberRestart == 1)
        restart = doc.GetSectionOfParagraph(previous->Par->index) != section;
    return restart ? std::max<std::int32_t>(1, section->pageSetup.firstLineNumber) : previous->LineNumber + 1;
}

// Rolls the page back to the checkpoint at depth but leaves its floating shapes placed.
void RollBackKeepingShapes(TPage& page, int depth) {
    const std::uint32_t keep = page.BoxFlags & BoxFlag::KeepShapesOnRestore;
    page.BoxFlags |= BoxFlag::KeepShapesOnRestore;
    RollBackToCheckpoint(&page, depth);
    page.BoxFlags = (page.BoxFlags & ~BoxFlag::KeepShapesOnRestore) | keep;
}

// Set on the last pass LayoutBoxInPasses allows: shapes stay where they are and ask for no
// further pass. Layout runs on one thread.
thread_local bool finalShapePass = false;

// Where line's row begins in its box before wrapping moves it: a first line pushed below a shape
// that leaves it no room keeps its paragraph's place for what is anchored there, so a picture
// beside its own first line does not follow the line it pushes down.
std::int32_t UnpushedTop(const TLine& line) {
    if (line.Index != 0 || !(line.Flags & LineFlag::TopFixed) || !line.Box || !line.Box->Lines)
        return line.Top;
    const TBox& box = *line.Box;
    std::int32_t top = 0;
    for (int i = 0; i < box.LineCount() && i < line.BoxIndex; ++i)
        if (const TLine* before = box.LineAt(i))
            top = std::max(top, before->Top + before->Height);
    return std::min(top, line.Top);
}

// The page and anchor a floating shape anchored in line's paragraph is placed by: the page's
// size, margins (mirrored on pages showing an even number) and index, the anchor box as the column (a column of a
// multi-column section, a table cell, a header or footer), the paragraph's indents and the
// anchor line.
model::TShapePlacement AnchorPlacement(TBox& block, const TLine& line, TPage& page) {
    const POINT origin = BoxOriginOnPage(block);
    const std::int32_t textWidth = block.Width() - block.Insets.left - block.Insets.right;
    model::TShapePlacement place;
    place.pageWidth = page.Width();
    place.pageHeight = page.Height();
    place.columnLeft = origin.x + block.Insets.left;
    place.columnWidth = textWidth;
    const int pageIndex = block.Doc ? block.Doc->pages.IndexOf(&page) : -1;
    place.pageIndex = std::max(pageIndex, 0);
    if (page.Section) {
        const model::PageSetup& setup = page.Section->pageSetup;
        std::int32_t left = 0, right = 0;
        GetPageMargins(setup, setup.mirrorMargins && page.Doc ? ShownPageNumber(*page.Doc, page.PageNumber) : 1, left, right);
        place.marginLeft = left;
        place.marginRight = right;
        place.marginTop = PageTopMargin(page);
        place.marginBottom = PageBottomMargin(page);
        place.sectionTopMargin = setup.topMargin;
        place.sectionBottomMargin = setup.bottomMargin;
    } else {
        place.marginLeft = place.columnLeft;
        place.marginRight = std::max<std::int32_t>(0, place.pageWidth - place.columnLeft - textWidth);
    }
    if (line.Par) {
        place.indentLeft = model::GetParFormatAttr(line.Par->format, model::ParAttr::LeftIndent);
        place.indentRight = model::GetParFormatAttr(line.Par->format, model::ParAttr::RightIndent);
        place.anchorInTable = block.Doc && block.Doc->IsInTable(line.Par->index);
    }
    place.anchorLineY = UnpushedTop(line);
    place.anchorBoxTop = origin.y;
    place.viewWithoutPages = block.Doc && block.Doc->viewMode != 0;
    place.inHeaderFooter = block.AreaKind == AreaKind::HeaderFooter;
    return place;
}

// Places the floating shapes anchored in line's paragraph, whose anchors count as standing on
// the paragraph's first line, relative to block. True when one was added to the page or moved
// there, so the text must be laid out again around it.
bool PlaceAnchoredShapes(TBox& block, const TLine& line, TPage& page) {
    model::TPar& par = *line.Par;
    if (line.Index != 0 || !(par.flags & model::ParFlag::AnchorsShapes) || !par.AnchoredShapes() ||
        (block.AreaKind != AreaKind::Main && block.AreaKind != AreaKind::HeaderFooter))
        return false;
    const POINT origin = BoxOriginOnPage(block);
    const model::TShapePlacement place = AnchorPlacement(block, line, page);
    bool changed = false;
    for (int k = 0; k < par.AnchoredShapes()->Count(); ++k) {
        auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(par.AnchoredShapes()->GetInt(k)),
                                                                model::ModelObjectKind::Shape);
        if (!shape || shape->Props().wrapMode == model::wmInline || (shape->flags & model::kShapeExcluded))
            continue;
        // Whose text flows around it, and what a table moves below, go by its anchor.
        shape->anchorParagraph = &par;
        shape->anchorIndex = par.index;
        const bool onPage = page.Shapes && page.Shapes->Contains(shape);
        if (onPage && finalShapePass)
            continue;
        RECT r = model::ResolveShapeRect(*shape, shape->Props().rect, place);
        const std::int32_t w = r.right - r.left, h = r.bottom - r.top;
        // Without pages a shape stands below the shapes placed before it that it would cover.
        if (place.viewWithoutPages && page.Shapes)
            for (bool again = true; again;) {
                again = false;
                for (int i = 0; i < page.Shapes->Count() && page.Shapes->Get(i) != shape; ++i) {
                    const RECT& other = page.Shapes->GetAs<model::TShape>(i)->rect;
                    if (r.left < other.right && other.left < r.right && r.top < other.bottom && other.top < r.bottom) {
                        const std::int32_t down = other.bottom - r.top;
                        r.top += down;
                        r.bottom += down;
                        again = true;
                    }
                }
            }
        // Inside the block horizontally, and on the page vertically outside cells and footers.
        const std::int32_t right = origin.x + block.Width();
        if (r.right > right)
            r.left = right - w;
        if (r.left < origin.x)
            r.left = origin.x;
        const bool keepOnPage = !place.anchorInTable && !IsInsideFooterArea(&block);
        if (keepOnPage && r.top + h > page.Height())
            r.top = page.Height() - h;
        if (keepOnPage && r.top < 0)
            r.top = 0;
        r.right = r.left + w;
        r.bottom = r.top + h;
        if (onPage && r.left == shape->rect.left && r.top == shape->rect.top && r.right == shape->rect.right &&
            r.bottom == shape->rect.bottom)
            continue;
        shape->rect = r;
        shape->pageBox = &page;
        shape->anchorBox = nullptr;
        if (!onPage) {
            if (!page.Shapes)
                page.Shapes = new TList();
            page.Shapes->Add(shape);
        }
        changed = true;
    }
    return changed && !finalShapePass;
}

}  // namespace

bool RangeEmpty(const model::DocRange& range) {
    return range.start.paragraph > range.end.paragraph ||
           (range.start.paragraph == range.end.paragraph && range.start.offset >= range.end.offset);
}

TPage* PageOfBox(TBox& box) {
    TBox* root = box.Root ? box.Root : &box;
    return root->Kind == BoxKind::Page ? static_cast<TPage*>(root) : nullptr;
}

int SaveCheckpointAt(TPage* page) {
    if (!page)
        return -1;
    SaveCheckpoint(*page);
    return static_cast<int>(page->Checkpoints.size()) - 1;
}

void DropCheckpointsTo(TPage* page, int depth) {
    while (page && depth >= 0 && static_cast<int>(page->Checkpoints.size()) > depth)
        DropCheckpoint(*page);
}

void RollBackToCheckpoint(TPage* page, int depth) {
    if (!page || depth < 0)
        return;
    DropCheckpointsTo(page, depth + 1);
    RestoreCheckpoint(*page);
    DropCheckpoint(*page);
}

namespace {

// The character offset inside par at which range ends, -1 when it ends at or past its end.
int ForcedEndIn(const model::DocRange& range, const model::TPar& par) {
    return range.end.paragraph == par.index && range.end.offset > 0 && range.end.offset < par.Length()
               ? range.end.offset
               : -1;
}

// Gives par the forced end offset, or none for -1.
void SetForcedEnd(model::TPar& par, int offset) {
    if (offset >= 0)
        par.flags |= model::ParFlag::ForcedEnd;
    else
        par.flags &= static_cast<std::uint16_t>(~model::ParFlag::ForcedEnd);
    par.forcedEndOffset = offset;
}

}  // namespace

int LayoutBoxWithShapes(TBox& block, model::DocRange& range) {
    if (!block.Doc || RangeEmpty(range))
        return LayoutResult::NothingPlaced;
    model::TDoc& doc = *block.Doc;
    TPage* page = PageOfBox(block);
    const bool pageLayout = doc.viewMode == 0;
    const bool atTop = IsBoxAtPageTop(block);
    const model::DocRange original = range;
    const int baseDepth = page ? static_cast<int>(page->Checkpoints.size()) : 0;
    int result = 0;
    bool full = false;

    while (!full && !RangeEmpty(range) && !(result & LayoutResult::Breaks)) {
        const int p = range.start.paragraph;
        model::TPar& par = *doc.Paragraph(p);
        model::NormalizeParagraphStream(par);
        const bool fromStart = range.start.offset == 0;
        // A range ending inside the paragraph ends its lines there. Where that end moves or goes,
        // the lines from the one holding the earlier end are built again (below).
        const int forcedEnd = ForcedEndIn(range, par);
        const bool endWasActive = (par.flags & model::ParFlag::ForcedEnd) != 0;
        const int formerBreak = par.forcedEndOffset;
        SetForcedEnd(par, forcedEnd);
        if (fromStart && pageLayout && block.AreaKind == AreaKind::Main && p > 0 &&
            Attr(doc, p, ParAttr::PageBreakBefore) && page && PageBreakBeforeApplies(doc, block, *page, p)) {
            result |= LayoutResult::PageBreak;
            break;
        }
        // The paragraph's lines end at its right indent (a negative one counts as 0 in the draft views).
        std::int32_t rightIndent = Attr(doc, p, ParAttr::RightIndent);
        if (rightIndent < 0 && (doc.viewMode == 1 || doc.viewMode == 2))
            rightIndent = 0;
        const std::int32_t width = AvailableWidth(block, &par) - rightIndent;
        // The space the paragraph takes above its first line here; rows beside shapes are fitted
        // with it.
        std::int32_t before = 0;
        const TLine* above = LastPlacedLine(block);
        if (fromStart) {
            SpaceBeforeContext context;
            context.blockHasLines = above != nullptr;
            context.pageLayout = pageLayout;
            context.atPageTop = atTop && !InTable(doc, p);
            context.afterTable = !InTable(doc, p) && block.Kind != BoxKind::Cell &&
                                 !(block.Parent && block.Parent->Kind == BoxKind::Cell) &&
                                 (above ? InTable(doc, above->Par->index) : FollowsTablePart(block));
            context.firstOfStory = p == 0 || doc.GetStoryOfParagraph(p - 1) != doc.GetStoryOfParagraph(p);
            if (p > 0 && doc.Paragraph(p - 1)->LineCount() > 0)
                context.afterForcedBreak = IsLineEndedByForcedBreak(*LineAt(*doc.Paragraph(p - 1), doc.Paragraph(p - 1)->LineCount() - 1));
            if (above)
                context.previousSpaceAfter = EffectiveSpaceAfter(doc, above->Par->index, LastOfStory(doc, above->Par->index));
            before = EffectiveSpaceBefore(doc, p, context);
        }
        TWrapContext wrap;
        wrap.SpaceBefore = before;
        bool wrapped = fromStart && CollectShapeExclusions(block, page, wrap);
        if (wrapped) {
            // The cell's block reaches down to the pictures its text wraps around.
            const std::int32_t shapes = CellShapesBottom(block, page);
            const std::int32_t free = block.Height() - block.Insets.top - block.Insets.bottom;
            if (shapes > free) {
                std::int32_t granted = 0;
                GrowBox(block.Parent, &block, shapes - free, atTop, granted);
                if (shapes > block.Height() - block.Insets.top - block.Insets.bottom && !atTop) {
                    full = true;
                    break;
                }
            }
        }
        // The first line built here, with the end above already in force: from it on, nothing
        // needs building again for that end.
        int builtFrom = std::numeric_limits<int>::max();
        if (wrapped) {
            // Lines flow around the shapes from where the paragraph starts in the block.
            wrap.Y = block.CurY;
            if (!par.Lines())
                FormatParagraphLines(par, 0, width, nullptr);  // makes the paragraph's line list
            FormatParagraphLines(par, 0, width, &wrap);
        } else if (!par.IsLaidOut() || par.LineCount() == 0 || LineAt(par, 0)->Width != width ||
                   (fromStart && (LineAt(par, 0)->Flags & LineFlag::TopFixed))) {
            FormatParagraphLines(par, 0, width, nullptr);
            builtFrom = 0;
        }
        if (fromStart && (par.flags & model::ParFlag::DropCap) && par.LineCount() > 0 && !LineAt(par, 0)->IsDropCap()) {
            FormatParagraphLines(par, 0, width, wrapped ? &wrap : nullptr);
            builtFrom = 0;
        }
        // Automatic note references take their numbers from the page as their lines are placed,
        // the notes' own number marks from the note; a changed number changes the lines.
        if (page && par.LineCount() > 0) {
            const int from = LineIndexAt(par, range.start.offset);
            const bool renumbered =
                block.AreaKind == AreaKind::Main
                    ? model::NumberNoteReferences(doc, p, LineAt(par, from)->CharOffset, page->NextFootnote,
                                                  page->NextEndnote)
                    : fromStart && (block.AreaKind == AreaKind::Footnotes || block.AreaKind == AreaKind::Endnotes) &&
                          model::UpdateNoteNumberText(doc, p);
            if (renumbered) {
                FormatParagraphLines(par, from, width, wrapped ? &wrap : nullptr);
                builtFrom = std::min(builtFrom, from);
            }
        }
        if (!wrapped && par.LineCount() > 0) {
            int changed = -1;
            if (formerBreak >= 0 && formerBreak != forcedEnd)
                changed = formerBreak;  // a break an earlier end left goes
            if (forcedEnd >= 0 && !(endWasActive && formerBreak == forcedEnd))
                changed = changed < 0 ? forcedEnd : std::min(changed, forcedEnd);
            if (changed >= 0) {
                const int line = std::max(LineIndexAt(par, range.start.offset), LineIndexAt(par, std::max(0, changed - 1)));
                if (line < builtFrom)
                    FormatParagraphLines(par, line, width, nullptr);
            }
        }
        // Lines placed before the range's start keep the break an earlier end left: the paragraph
        // laid out from before it again has the line holding it built anew.
        if (forcedEnd < 0)
            par.forcedEndOffset = !wrapped && formerBreak >= 0 && range.start.offset >= formerBreak ? formerBreak : -1;
        const bool dropCap = fromStart && par.LineCount() > 0 && LineAt(par, 0)->IsDropCap();
        int count = par.LineCount();
        if (count == 0)
            break;

        const std::int32_t after = EffectiveSpaceAfter(doc, p, LastOfStory(doc, p));

        // Taken back when an anchored shape asks for a new pass.
        const int shapeCheck = (par.flags & model::ParFlag::AnchorsShapes) ? SaveCheckpointAt(page) : -1;
        const bool widow = Attr(doc, p, ParAttr::WidowControl) != 0;
        const bool keepLines = Attr(doc, p, ParAttr::KeepTogether) != 0;
        const bool checks = page && count > 1 && block.AreaKind <= AreaKind::Endnotes;
        int firstCheck = -1, widowCheck = -1, dropCheck = -1, placed = 0;
        if (checks && fromStart && !atTop && (widow || keepLines))
            firstCheck = SaveCheckpointAt(page);
        if (dropCap) {
            // Taken back when no text line fits beside the letters.
            dropCheck = SaveCheckpointAt(page);
            if (!wrapped)
                CollectShapeExclusions(block, page, wrap);
            PlaceDropCap(block, par, atTop, wrap);
            wrap.Y = block.CurY;
            FormatParagraphLines(par, 1, width, &wrap);
            wrapped = true;
            count = par.LineCount();
        }
        const int first = dropCap ? 1 : LineIndexAt(par, range.start.offset);
        int last = count - 1;
        if (range.end.paragraph == p)
            last = std::max(first, LineIndexAt(par, std::max(range.start.offset, range.end.offset - 1)));

        for (int i = first; i <= last; ++i) {
            TLine& line = *LineAt(par, i);
            const LineFit unplaced(line);
            line.Flags &= static_cast<std::uint16_t>(~(LineFlag::FollowedOnRow | LineFlag::ContinuesRow));
            if (checks && i == count - 2 && widow && !keepLines && fromStart && last == count - 1)
                widowCheck = SaveCheckpointAt(page);
            const std::uint32_t footnote = LineNoteRef(line, false);
            const bool placesNote = footnote != 0 && page && block.AreaKind == AreaKind::Main;
            const int noteCheck = placesNote ? SaveCheckpointAt(page) : -1;
            ApplyEffectiveSpacing(line, i, count, before, after);
            // Rows pushed below a shape keep the top wrapping gave them; a segment after the first
            // of its row stands beside the one before it.
            const TLine* rowBefore = i > first && (line.Flags & LineFlag::Segment) && !(line.Flags & LineFlag::FirstSegment)
                                         ? LineAt(par, i - 1)
                                         : nullptr;
            const bool sameRow = rowBefore && rowBefore->Row == line.Row && rowBefore->Box == &block;
            const bool fixedTop = wrapped && (line.Flags & LineFlag::TopFixed) && line.Top >= block.CurY;
            const std::int32_t top = sameRow ? rowBefore->Top : fixedTop ? line.Top : block.CurY;
            const std::int32_t bottom = top + line.Height;
            const std::int32_t free = block.Height() - block.Insets.top - block.Insets.bottom;
            // A picture fitted to the page goes to a page of its own when floating shapes stand
            // on this one (at the top of a page it stays, so layout moves on).
            const bool pagePicture = pageLayout && IsScaledPictureLineInMainText(line, &block);
            if (pagePicture && page && page->Shapes && page->Shapes->Count() > 0 && !(atTop && !LastPlacedLine(block))) {
                unplaced.Restore(line);
                result |= LayoutResult::PageBreak;
                break;
            }
            // A paragraph holding only a section break takes no height: it goes on the row above.
            TLine* rowAbove = pageLayout && count == 1 && line.CharCount == 1 && line.CharAt(0) == CharCode::SectionBreak
                                  ? LastPlacedLine(block)
                                  : nullptr;
            if (!rowAbove && bottom > free) {
                const bool partial = atTop || IsLoneBreakLine(line) || block.AreaKind == AreaKind::HeaderFooter;
                std::int32_t granted = 0;
                GrowBox(block.Parent, &block, bottom - free, partial, granted);
                bool fits = bottom <= block.Height() - block.Insets.top - block.Insets.bottom;
                // A paragraph's last line may let its space after hang below the foot of the
                // column whose last block it is.
                const TBox* area = block.Parent;
                if (!fits && pageLayout && i == count - 1 && after > 0 && block.AreaKind == AreaKind::Main && area &&
                    (area->BoxFlags & BoxFlag::PageArea) && area->SubBox(area->Count() - 1) == &block) {
                    const std::int32_t missing = bottom - after - (block.Height() - block.Insets.top - block.Insets.bottom);
                    fits = missing <= 0 || GrowBox(block.Parent, &block, missing, false, granted);
                }
                // An empty block at the top of a page takes its first line whatever its height, so
                // layout always moves on.
                if (!fits && !(atTop && !LastPlacedLine(block))) {
                    unplaced.Restore(line);
                    full = true;
                    break;
                }
            }
            const bool wasEmpty = !LastPlacedLine(block);
            block.PlaceLine(line);
            if (rowAbove)
                ContinueRow(*rowAbove, line);
            else
                line.Top = top, block.CurY = std::max(block.CurY, bottom);
            line.LineNumber = NumberLine(doc, line, block);
            // A first line at the page top stays whatever its notes need, so layout moves on.
            const NotePlacement notes =
                placesNote ? PlaceLineFootnotes(block, line, *page, atTop && wasEmpty)
                           : NotePlacement::Placed;
            if (notes == NotePlacement::Failed) {
                RollBackToCheckpoint(page, noteCheck);
                full = true;
                break;
            }
            DropCheckpointsTo(page, noteCheck);
            if (page) {
                if (placesNote && footnote)
                    AdvanceNoteNumber(page->NextFootnote, line, false);
                AdvanceNoteNumber(page->NextEndnote, line, true);
            }
            if (page && PlaceAnchoredShapes(block, line, *page)) {
                // The text before and around the new shape is laid out again in a new pass.
                RollBackKeepingShapes(*page, shapeCheck);
                DropCheckpointsTo(page, baseDepth);
                range = original;
                return result | LayoutResult::NewPass | LayoutResult::NothingPlaced;
            }
            ++placed;
            if (i == count - 1)
                range.start = model::DocPosition{p + 1, 0, 0, 0};
            else
                range.start.offset = line.CharOffset + line.CharCount;
            // Nothing follows a picture fitted to the page on its page.
            const int breaks = (BreakBits(line) | (pagePicture ? LayoutResult::PageBreak : 0)) &
                               (pageLayout ? LayoutResult::Breaks : LayoutResult::SectionBreak);
            if (breaks) {
                result |= breaks;
                break;
            }
            if (notes == NotePlacement::RunOver) {
                full = true;  // the rest of the page belongs to the notes that wait
                break;
            }
        }

        if (full && !(result & LayoutResult::Breaks)) {
            if (widowCheck >= 0 && range.start.paragraph == p) {
                RollBackToCheckpoint(page, widowCheck);
                range.start.offset = LineAt(par, count - 2)->CharOffset;
                --placed;
            }
            const bool allPlaced = range.start.paragraph != p;
            if (firstCheck >= 0 && (placed < 2 || (keepLines && !allPlaced))) {
                RollBackToCheckpoint(page, firstCheck);
                range.start.offset = 0;
            }
        }
        if (dropCheck >= 0 && placed == 0 && static_cast<int>(page->Checkpoints.size()) > dropCheck) {
            // Letters alone at the bottom of a block would part from their text.
            RollBackToCheckpoint(page, dropCheck);
            range.start.offset = 0;
        }
        DropCheckpointsTo(page, baseDepth);
    }
    if (SameStart(range, original))
        return result | LayoutResult::NothingPlaced;
    return result | (RangeEmpty(range) ? LayoutResult::Completed : LayoutResult::TextLeft);
}

namespace {

// Moves range's start past the text a collapsed heading hides there; false when none is hidden.
// sectionChange: the heading and the text after the hidden range are in different sections.
bool SkipCollapsedText(model::TDoc& doc, model::DocRange& range, bool& sectionChange) {
    if (range.start.offset != 0 || doc.UpdateCollapsedRanges() == 0)
        return false;
    int first = -1, last = -1;
    doc.FindCollapsedRange(range.start.paragraph, first, last);
    if (first < 0 || last < range.start.paragraph)
        return false;
    range.start = model::DocPosition{last + 1, 0, 0, 0};
    if (model::ComparePositions(range.start, range.end) > 0)
        range.start = range.end;
    const int next = std::min(range.start.paragraph, doc.ParagraphCount() - 1);
    sectionChange = doc.GetSectionOfParagraph(std::max(0, first - 1)) != doc.GetSectionOfParagraph(next);
    return true;
}

}  // namespace

int LayoutBox(TBox& box, model::DocRange& range) {
    if (!box.Doc)
        return LayoutResult::NothingPlaced;
    model::TDoc& doc = *box.Doc;
    TPage* page = PageOfBox(box);
    const model::DocRange original = range;
    int result = 0;
    int chain = -1, chainLast = -1;
    bool chainAtTop = false;
    model::DocRange chainStart{};

    while (!RangeEmpty(range)) {
        bool sectionChange = false;
        if (box.AreaKind == AreaKind::Main && SkipCollapsedText(doc, range, sectionChange)) {
            DropCheckpointsTo(page, chain), chain = -1;
            if (RangeEmpty(range))
                result = (result | LayoutResult::Completed) & ~LayoutResult::TextLeft;
            if (sectionChange) {
                result |= LayoutResult::SectionBreak;
                break;
            }
            continue;
        }
        const int p = range.start.paragraph;
        if (InTable(doc, p) && box.Kind != BoxKind::Cell) {
            const int table = LayoutTable(box, range);
            const bool chainDone = RangeEmpty(range) || range.start.paragraph > chainLast;
            if (table & (LayoutResult::NothingPlaced | LayoutResult::TextLeft)) {
                // A chain reaching into the table moves with its first row unless it starts the page.
                if (chain >= 0 && !chainDone && !chainAtTop)
                    RollBackToCheckpoint(page, chain), range = chainStart;
                else
                    DropCheckpointsTo(page, chain);
                chain = -1;
                result |= LayoutResult::TextLeft;
                break;
            }
            if (chain >= 0 && chainDone)
                DropCheckpointsTo(page, chain), chain = -1;
            if (RangeEmpty(range))
                result = (result | LayoutResult::Completed) & ~LayoutResult::TextLeft;
            continue;
        }
        // In a table cell keeping with the next paragraph keeps the row with the next row
        // (RowKeepsWithNext): the cell's own text, a nested table's flattened rows included,
        // breaks across pages as the row allows.
        if (chain < 0 && page && range.start.offset == 0 && box.AreaKind < AreaKind::HeaderFooter && box.Kind != BoxKind::Cell &&
            KeepsWithNext(doc, p)) {
            chainAtTop = IsBoxAtPageTop(box);
            chainLast = p;
            while (chainLast + 1 < doc.ParagraphCount() && KeepsWithNext(doc, chainLast) && !LastOfStory(doc, chainLast)) {
                ++chainLast;
                if (InTable(doc, chainLast)) {
                    // A table takes part in the chain with its first row (and the rows kept with it).
                    model::DocRange row{};
                    doc.GetRowRange(chainLast, row);
                    while (RowKeepsWithNext(doc, row.start.paragraph) && row.end.paragraph + 1 < doc.ParagraphCount() &&
                           InTable(doc, row.end.paragraph + 1))
                        doc.GetRowRange(row.end.paragraph + 1, row);
                    chainLast = row.end.paragraph;
                    break;
                }
            }
            chainStart = range;
            chain = SaveCheckpointAt(page);
        }

        int paragraphCheck = -1;
        TBox* block = box.Count() > 0 && (box.SubBox(box.Count() - 1)->BoxFlags & BoxFlag::TextBlock) ? box.SubBox(box.Count() - 1) : nullptr;
        if (!block) {
            paragraphCheck = SaveCheckpointAt(page);
            std::int32_t top = box.Insets.top;
            for (int i = 0; i < box.Count(); ++i)
                top = std::max(top, box.SubBox(i)->Bounds.bottom);
            block = AddLayoutBox(box, BoxKind::Box);
            block->BoxFlags = BoxFlag::TextBlock;
            block->AreaKind = box.AreaKind;
            block->Bounds = RECT{0, top, box.Width(), top};
            block->Insets.left = box.Insets.left;
            block->Insets.right = box.Insets.right;
        }
        model::DocRange part = range;
        if (part.end.paragraph > p)
            part.end = model::DocPosition{p + 1, 0, 0, 0};
        const int placed = LayoutBoxWithShapes(*block, part);
        const int breaks = placed & LayoutResult::Breaks;

        if (placed & LayoutResult::NothingPlaced) {
            // A shape that asks for a new pass stays on the page for it.
            auto rollBack = [&](int depth) {
                if ((placed & LayoutResult::NewPass) && page)
                    RollBackKeepingShapes(*page, depth);
                else
                    RollBackToCheckpoint(page, depth);
            };
            if (paragraphCheck >= 0)
                rollBack(paragraphCheck);
            else if (!page && block->LineCount() == 0)
                ReleaseLayoutBox(block), box.DeleteLast();
            if (chain >= 0) {
                if (chainAtTop || breaks)
                    DropCheckpointsTo(page, chain);
                else
                    rollBack(chain), range = chainStart;
                chain = -1;
            }
            if (placed & LayoutResult::NewPass)
                result = (result | LayoutResult::NewPass) & ~LayoutResult::TextLeft;
            else
                result |= breaks | LayoutResult::TextLeft;
            break;
        }
        DropCheckpointsTo(page, paragraphCheck);
        range.start = part.start;
        if (chain >= 0 && (RangeEmpty(range) || range.start.paragraph > chainLast))
            DropCheckpointsTo(page, chain), chain = -1;
        // A forced break ends the page wherever the chain stands: what it leaves goes on after it.
        if ((placed & LayoutResult::TextLeft) && chain >= 0 && !breaks) {
            if (!chainAtTop)
                RollBackToCheckpoint(page, chain), range = chainStart;  // the whole chain moves on
            else
                DropCheckpointsTo(page, chain);
            chain = -1;
            result |= LayoutResult::TextLeft;
            break;
        }
        if (RangeEmpty(range))
            result = (result | LayoutResult::Completed) & ~LayoutResult::TextLeft;
        else
            result |= LayoutResult::TextLeft;
        if (breaks) {
            DropCheckpointsTo(page, chain);
            result |= breaks;
            break;
        }
        if (placed & LayoutResult::TextLeft)
            break;  // the box is full
    }
    if (SameStart(range, original))
        result |= LayoutResult::NothingPlaced;
    return result;
}

int LayoutBoxInPasses(TBox& box, model::DocRange& range) {
    TPage* page = PageOfBox(box);
    const model::DocRange original = range;
    const int depth = SaveCheckpointAt(page);
    TList shapesBefore;
    if (page && page->Shapes)
        shapesBefore.Assign(*page->Shapes);
    int result = 0;
    // A table cell's passes run inside its page area's: the area's last pass is the cell's too.
    const bool outerFinal = finalShapePass;
    for (int pass = 1;; ++pass) {
        finalShapePass = outerFinal || pass >= kMaxShapePasses;
        result = LayoutBox(box, range);
        finalShapePass = outerFinal;
        if (!(result & LayoutResult::NewPass) || !page)
            break;
        // Start again with the shapes placed so far kept on the page.
        RollBackKeepingShapes(*page, depth);
        SaveCheckpointAt(page);
        range = original;
    }
    DropCheckpointsTo(page, depth);
    // A shape placed in a pass whose anchor line the last pass left for a later page goes there
    // with it (a cell's text moving on below a picture the row cannot hold here).
    for (int i = page && page->Shapes ? page->Shapes->Count() - 1 : -1; i >= 0; --i) {
        auto* shape = page->Shapes->GetAs<model::TShape>(i);
        if (shapesBefore.Contains(shape) || !shape->anchorParagraph)
            continue;
        const model::TPar& anchor = *shape->anchorParagraph;
        const TLine* line = anchor.LineCount() > 0 ? LineAt(anchor, 0) : nullptr;
        if (!line || !line->Box || PageOfBox(*line->Box) != page)
            page->Shapes->Delete(i);
    }
    return result;
}

namespace {

// Whether some of paragraph's text lies in range.
bool RangeHoldsParagraph(const model::DocRange& range, int paragraph) {
    const bool endsBefore = range.end.paragraph > range.start.paragraph && range.end.offset == 0;
    return paragraph >= range.start.paragraph && paragraph <= range.end.paragraph - (endsBefore ? 1 : 0);
}

}  // namespace

int LayoutHeaderFooter(TPage& page, std::uint32_t object) {
    const bool footer = object != 0 && object == page.FooterObject;
    TBox* box = footer ? page.FooterBox : object != 0 && object == page.HeaderObject ? page.HeaderBox : nullptr;
    model::DocRange range{};
    if (!box || !page.Doc || !model::DocObjectRange(*page.Doc, object, range))
        return LayoutResult::NothingPlaced;
    const model::DocRange story = range;
    // Laid out afresh for each page: what an earlier layout left is given back first.
    ReleaseSubBoxes(*box);
    box->CurY = 0;
    // Shapes of the header or footer take part only in its own passes.
    TList* pageShapes = page.Shapes;
    page.Shapes = nullptr;
    const int result = LayoutBoxInPasses(*box, range);
    const std::int32_t topBefore = box->Count() > 0 ? box->SubBox(0)->Bounds.top : 0;
    if (footer)
        AlignBoxContentBottom(*box);
    else
        AlignBoxContentTop(*box);
    // The shapes anchored in the story move with its text.
    const std::int32_t moved = box->Count() > 0 ? box->SubBox(0)->Bounds.top - topBefore : 0;
    for (int i = 0; page.Shapes && moved != 0 && i < page.Shapes->Count(); ++i) {
        auto* shape = page.Shapes->GetAs<model::TShape>(i);
        shape->rect.top += moved;
        shape->rect.bottom += moved;
    }
    // Then they join the page's shapes, in place of those an earlier layout of the story left
    // there, to be painted and hit with the page.
    TList* storyShapes = page.Shapes;
    page.Shapes = pageShapes ? pageShapes : new TList();
    model::TDoc& doc = *page.Doc;
    for (int p = std::max(story.start.paragraph, 0); p < doc.ParagraphCount() && RangeHoldsParagraph(story, p); ++p) {
        const TList* anchored = doc.Paragraph(p)->AnchoredShapes();
        for (int k = 0; anchored && k < anchored->Count(); ++k)
            if (auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(anchored->GetInt(k)),
                                                                         model::ModelObjectKind::Shape))
                page.Shapes->Remove(shape);
    }
    for (int i = 0; storyShapes && i < storyShapes->Count(); ++i)
        if (!page.Shapes->Contains(storyShapes->Get(i)))
            page.Shapes->Add(storyShapes->Get(i));
    delete storyShapes;
    UpdateBoxScreenRects(*box);
    return result;
}

namespace {

// The page showing the header or footer story that holds paragraph, with the story's object:
// the page the story is being edited on, else the first page showing it; null when none does.
TPage* PageShowingStoryOf(model::TDoc& document, int paragraph, std::uint32_t& object) {
    auto holds = [&](std::uint32_t candidate) {
        model::DocRange range{};
        return candidate != 0 && model::DocObjectRange(document, candidate, range) && RangeHoldsParagraph(range, paragraph);
    };
    auto shows = [&](TPage* page) {
        if (!page)
            return false;
        if (page->HeaderBox && holds(page->HeaderObject))
            object = page->HeaderObject;
        else if (page->FooterBox && holds(page->FooterObject))
            object = page->FooterObject;
        else
            return false;
        return true;
    };
    const int edited = document.editedHeaderFooterPage;
    if (edited >= 0 && edited < document.pages.Count() && shows(document.pages.GetAs<TPage>(edited)))
        return document.pages.GetAs<TPage>(edited);
    for (int n = 0; n < document.pages.Count(); ++n)
        if (shows(document.pages.GetAs<TPage>(n)))
            return document.pages.GetAs<TPage>(n);
    return nullptr;
}

}  // namespace

bool GetShapePlacement(const model::TShape& shape, model::TShapePlacement& place) {
    // The paragraph whose anchored shapes list it: the one it remembers last, else any.
    model::TDoc* document = shape.Document();
    if (!document)
        return false;
    auto anchors = [&](int p) {
        const model::TPar* candidate = p >= 0 && p < document->ParagraphCount() ? document->Paragraph(p) : nullptr;
        const TList* shapes = candidate ? candidate->AnchoredShapes() : nullptr;
        for (int k = 0; shapes && k < shapes->Count(); ++k)
            if (static_cast<std::uint32_t>(shapes->GetInt(k)) == shape.Handle())
                return true;
        return false;
    };
    int anchor = shape.anchorIndex;
    if (!anchors(anchor)) {
        anchor = -1;
        for (int p = 0; anchor < 0 && p < document->ParagraphCount(); ++p)
            if (anchors(p))
                anchor = p;
    }
    if (anchor < 0)
        return false;
    return GetParagraphShapePlacement(*document, anchor, place);
}

bool GetParagraphShapePlacement(model::TDoc& document, int paragraph, model::TShapePlacement& place) {
    const model::TPar* par =
        paragraph >= 0 && paragraph < document.ParagraphCount() ? document.Paragraph(paragraph) : nullptr;
    if (!par)
        return false;
    auto firstLine = [&]() -> const TLine* {
        const TLine* line = par->Lines() && par->Lines()->Count() > 0 ? LineAt(*par, 0) : nullptr;
        return line && line->Box && PageOfBox(*line->Box) ? line : nullptr;
    };
    if (const TLine* line = firstLine()) {
        place = AnchorPlacement(*line->Box, *line, *PageOfBox(*line->Box));
        return true;
    }
    // A header or footer is only measured by pagination and laid out again on each page as it
    // is painted: it is laid out on the page it is edited on, or the first showing it, and
    // given back once the placement is known.
    std::uint32_t object = 0;
    TPage* page = document.GetStoryOfParagraph(paragraph) == model::Story::HeadersFooters
                      ? PageShowingStoryOf(document, paragraph, object)
                      : nullptr;
    if (!page)
        return false;
    TBox* area = object == page->HeaderObject ? page->HeaderBox : page->FooterBox;
    LayoutHeaderFooter(*page, object);
    const TLine* line = firstLine();
    if (line)
        place = AnchorPlacement(*line->Box, *line, *page);
    if (area)
        ReleaseSubBoxes(*area);
    return line != nullptr;
}

}  // namespace layout
