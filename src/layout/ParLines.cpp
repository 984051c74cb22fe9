/*
 * Builds and measures the list of lines that makes up a paragraph. FormatParagraphLines drops the
 * lines from a given index on, sets the program-wide running character format to what holds at
 * that point, and then fills the list with full-width lines or, given a wrap context, through
 * BuildWrappedLines with segments beside the exclusion rectangles. MeasureLineChars decides how
 * much of the stream a line takes and LineHeight then turns its ascent and descent into a height
 * with spacing and borders. The running format carries over from one line to the next, so lines
 * must be built in order, and an attempt that is given up must put the format back.
 */
#include "layout/ParLines.h"

#include <algorithm>

#include "layout/LineBreak.h"
#include "layout/Measure.h"
#include "model/Borders.h"
#include "model/DocObjects.h"
#include "model/TabStops.h"

namespace layout {

using namespace model;

namespace {

constexpr std::uint16_t kWrappedAroundShapes = ParFlag::LineBuildState;
constexpr int kParLinesNoWidthLimitSwitch = 69;
constexpr std::uint16_t kLaidOutToForcedEnd = ParFlag::ForcedEnd;

// The stream offset after the drop-cap object's end tag.
int DropCapEnd(const TPar& par, std::uint32_t handle) {
    // Steps item by item, because a zero byte inside a longer item must not pass for the start of
    // a tag. Without a matching end tag the result is the stream size, so the drop-cap line may
    // then take the whole paragraph.
    const std::uint8_t* data = par.Stream().Data();
    const int size = par.Stream().Size();
    for (int pos = 0; pos < size;) {
        const int length = StreamItemLength(data, pos, size);
        if (data[pos] == 0 && length == kTagSize && TagTypeAt(data, pos) == TagType::ObjectEnd && TagValueAt(data, pos) == handle)
            return pos + kTagSize;
        pos += length;
    }
    return size;
}

std::int32_t EffectiveSpace(std::int32_t space) { return space > 0 ? space : 0; }

// Width plus spacing of the border above (top) or below the paragraph's text: its own top or
// bottom border at the ends of its border group, the between border inside it.
std::int32_t BorderSpace(const TPar& par, bool top) {
    // Border groups are looked up by paragraph index, so a paragraph that is not the one its
    // document holds at that index gets no border room.
    const std::int32_t index = GetParFormatAttr(par.format, ParAttr::Borders);
    TDoc* doc = par.Document();
    if (index <= 0 || !doc || par.index < 0 || par.index >= doc->ParagraphCount() || doc->Paragraph(par.index) != &par)
        return 0;
    const BorderSet set = GetBorderSet(index);
    bool startsGroup = true, endsGroup = true;
    doc->GetBorderGroupEdges(par.index, startsGroup, endsGroup);
    // Example: a top border of width 15 and spacing 20 on the first paragraph of a group gives 35.
    // A paragraph in the middle of the group uses the between border for both its top and its
    // bottom.
    const Border& border = top ? (startsGroup ? set.top : set.between) : (endsGroup ? set.bottom : set.between);
    return border.style == kBorderNone || border.style == kMixed ? 0 : std::max(0, border.width) + std::max(0, border.spacing);
}

// Every ordinary line takes at least one item, so damaged streams still end.
void TakeAtLeastOneItem(TLine& line) {
    // The item is taken only while bytes remain. On an empty stream the length stays 0, and the
    // callers' loops end because the offset has reached the size.
    const int size = line.Par->Stream().Size();
    if (line.StreamLength <= 0 && line.StreamOffset < size)
        line.StreamLength = StreamItemLength(line.Par->Stream().Data(), line.StreamOffset, size);
}

int RectCount(const TMemory& rects) { return rects.Size() / static_cast<int>(sizeof(RECT)); }
const RECT* Rects(const TMemory& rects) { return reinterpret_cast<const RECT*>(rects.Data()); }

// An exclusion that starts further down counts too, so rows are built as segments until wrap.Y has
// reached the bottom of the last one. A bottom equal to wrap.Y no longer counts.
bool ExclusionBelow(const TWrapContext& wrap) {
    for (int e = 0; e < RectCount(wrap.Exclusions); ++e)
        if (Rects(wrap.Exclusions)[e].bottom > wrap.Y)
            return true;
    return false;
}

// Moves x right past every exclusion holding the point (x, y).
std::int32_t PastExclusionsAt(const TWrapContext& wrap, std::int32_t x, std::int32_t y) {
    // Passing one exclusion can land x in another that was already checked, hence the repeat. With
    // [100, 200) listed before [0, 100), x = 0 becomes 100 in the first pass and 200 in the
    // second. It ends because x only grows.
    for (bool moved = true; moved;) {
        moved = false;
        for (int e = 0; e < RectCount(wrap.Exclusions); ++e) {
            const RECT& r = Rects(wrap.Exclusions)[e];
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                x = r.right;
                moved = true;
            }
        }
    }
    return x;
}

// The first-line indent applies only at offset 0. The callers pass a character offset, not a
// stream offset.
std::int32_t IndentAt(const TPar& par, int offset) {
    std::int32_t indent = GetParFormatAttr(par.format, ParAttr::LeftIndent);
    if (offset == 0)
        indent += GetParFormatAttr(par.format, ParAttr::FirstIndent);
    return indent;
}

// Rows of segments beside floating shapes, then ordinary lines below them.
void BuildWrappedLines(TPar& par, std::int32_t width, TWrapContext& wrap) {
    TList& lines = *par.Lines();
    const int size = par.Stream().Size();
    wrap.Right = width;
    wrap.NeedWidth = 1;
    int offset = 0, chars = 0;
    // The list may already hold a drop-cap line or lines kept from an earlier build. Work goes on
    // after the last of them, and nothing is added if they cover the whole stream.
    if (lines.Count() > 0) {
        const TLine* last = lines.GetAs<TLine>(lines.Count() - 1);
        offset = last->StreamOffset + last->StreamLength;
        chars = last->CharOffset + last->CharCount;
        if (offset >= size)
            return;
    }
    int row = lines.Count() > 0 ? lines.GetAs<TLine>(lines.Count() - 1)->Row : -1;
    // Both are set after a vain search for a gap: keepX makes the next row start at the x that was
    // found instead of the indent, and unplacedRow tells an ordinary line that it has to be pinned
    // at the new wrap.Y.
    bool unplacedRow = false, keepX = false;
    const int firstIndex = lines.Count();
    do {
        // A paragraph without any bytes still gets its one line, beside a shape or not.
        if (!ExclusionBelow(wrap) || offset >= size) {
            // This branch does not advance wrap.Y, so once no exclusion lies below, the remaining
            // lines are all built here.
            TLine* line = NewLine(par);
            line->Width = width;
            line->Index = lines.Count();
            line->Row = ++row;
            // Only the first ordinary line after a search is pinned. Without a fixed top the
            // distance skipped by the search would be lost.
            if (unplacedRow) {
                line->Flags |= LineFlag::TopFixed;
                line->Top = wrap.Y;
                unplacedRow = false;
            }
            MeasureLineChars(*line, nullptr);
            TakeAtLeastOneItem(*line);
            lines.Add(line);
            LineHeight(*line);
            offset = line->StreamOffset + line->StreamLength;
            chars = line->CharOffset + line->CharCount;
            continue;
        }
        if (!keepX)
            wrap.X = PastExclusionsAt(wrap, IndentAt(par, chars), wrap.Y);
        keepX = false;
        wrap.Segments.Clear();
        wrap.RowHeight = 0;
        wrap.RowSpaceBefore = 0;
        const int rowStart = lines.Count();
        // The paragraph's first row of text (beside a drop cap, the row after the letters) stands
        // below the space before, every segment of it.
        const bool firstTextRow =
            rowStart == firstIndex && (firstIndex == 0 || (firstIndex == 1 && lines.GetAs<TLine>(0)->IsDropCap()));
        // Kept for the case that the row stays empty: the same characters are then measured again
        // further down and must start from the same format.
        const CharFormat rowState = CurrentState();
        while (offset < size && wrap.X < wrap.Right) {
            TLine* line = NewLine(par);
            line->Width = width;
            line->Index = lines.Count();
            line->Top = wrap.Y;
            line->Flags |= LineFlag::Segment | LineFlag::TopFixed;
            if (lines.Count() == rowStart)
                line->Flags |= LineFlag::FirstSegment;
            if (firstTextRow) {
                line->Flags |= LineFlag::FirstRow;
                // A SpaceBefore of 0 or more from the caller overrides the paragraph's own; a
                // negative one means it is worked out here. The FirstRow flag has to be set by
                // now, since GetLineSpaceBefore tests it.
                if (lines.Count() == rowStart)
                    wrap.RowSpaceBefore = wrap.SpaceBefore >= 0 ? wrap.SpaceBefore : GetLineSpaceBefore(*line);
            }
            // The counter itself moves on only when the row has received a segment, so a vain
            // attempt uses up no row number.
            line->Row = row + 1;
            line->SegmentLeft = wrap.X;
            // Goes in before measuring, which is handed wrap, and is taken off again if the
            // segment stays empty. That keeps the rectangles parallel to the lines from rowStart
            // on, as the loop after the row relies on.
            const RECT segment{wrap.X, wrap.Y, wrap.X, wrap.Y};
            wrap.Segments.Append(&segment, sizeof segment);
            wrap.NeedWidth = 1;
            const std::int32_t xBefore = wrap.X;
            const CharFormat segmentState = CurrentState();
            MeasureLineChars(*line, &wrap);
            // Nothing fitted here. If measuring moved wrap.X on, the next place on the row is
            // tried; if not, the row ends, as another try would loop forever.
            if (line->StreamLength <= 0) {
                CurrentState() = segmentState;
                ReleaseLine(line);
                wrap.Segments.SetSize(wrap.Segments.Size() - static_cast<int>(sizeof(RECT)));
                if (wrap.X <= xBefore)
                    break;  // nothing more fits on this row
                continue;
            }
            lines.Add(line);
            offset = line->StreamOffset + line->StreamLength;
            chars = line->CharOffset + line->CharCount;
        }
        if (lines.Count() == rowStart) {
            // No gap on this row is wide enough: look further down for one.
            par.flags |= ParFlag::LineBuildState;
            CurrentState() = rowState;
            // The search starts at the nearest exclusion bottom below wrap.Y, the first height at
            // which the free room can grow.
            std::int32_t top = 0x7FFFFFFF;
            for (int e = 0; e < RectCount(wrap.Exclusions); ++e)
                if (Rects(wrap.Exclusions)[e].bottom > wrap.Y)
                    top = std::min<std::int32_t>(top, Rects(wrap.Exclusions)[e].bottom);
            const std::int32_t left = IndentAt(par, chars);
            // At each height a probe of the needed width slides right past the exclusions it
            // meets. With left 0, Right 1000, NeedWidth 200 and a shape from 0 to 900 that ends
            // 300 lower, x becomes 900, 1100 exceeds 1000, and top moves down 300. Nothing met at
            // a height means that going lower cannot help, so that place is taken even if it is
            // too narrow.
            for (;;) {
                std::int32_t x = left, step = 0x7FFFFFFF;
                for (bool moved = true; moved;) {
                    moved = false;
                    const RECT probe{x, top, x + wrap.NeedWidth, top + std::max(1, wrap.RowHeight)};
                    for (int e = 0; e < RectCount(wrap.Exclusions); ++e) {
                        const RECT& r = Rects(wrap.Exclusions)[e];
                        // The test against x makes each move a real step to the right, so the
                        // sliding ends.
                        if (RectsMeet(probe, r) && r.right > x) {
                            x = r.right;
                            step = std::min<std::int32_t>(step, r.bottom - top);
                            moved = true;
                        }
                    }
                }
                if (wrap.Right >= x + wrap.NeedWidth || step == 0x7FFFFFFF || step <= 0) {
                    wrap.X = x;
                    break;
                }
                top += step;
            }
            // The row is tried again from the top of the loop with the offset unchanged. If no
            // exclusion lies below the new wrap.Y, an ordinary line takes its place.
            wrap.Y = top;
            keepX = true;
            unplacedRow = true;
            continue;
        }
        unplacedRow = false;
        ++row;
        const RECT* segments = Rects(wrap.Segments);
        wrap.Y = segments[0].top + wrap.RowHeight;
        std::uint16_t ascent = 0, descent = 0, textAscent = 0;
        // The segments of a row share the largest ascent and descent, so that their text stands on
        // one baseline. LineHeight must therefore wait until the whole row is known.
        for (int i = rowStart; i < lines.Count(); ++i) {
            const TLine* line = lines.GetAs<TLine>(i);
            ascent = std::max(ascent, line->Ascent);
            descent = std::max(descent, line->Descent);
            textAscent = std::max(textAscent, line->TextAscent);
        }
        for (int i = rowStart; i < lines.Count(); ++i) {
            TLine* line = lines.GetAs<TLine>(i);
            const RECT& rect = segments[i - rowStart];
            // Width becomes the right edge in paragraph coordinates, not the distance from
            // SegmentLeft. With Right 1000 and a shape from 400 to 600, the segment at 0 gets 400
            // and the one at 600 gets 1000, since the shape's left edge lies before it.
            std::int32_t edge = wrap.Right;
            for (int e = 0; e < RectCount(wrap.Exclusions); ++e) {
                const RECT& r = Rects(wrap.Exclusions)[e];
                if (r.left >= rect.left && r.top < rect.top + wrap.RowHeight && rect.top < r.bottom)
                    edge = std::min<std::int32_t>(edge, r.left);
            }
            line->Width = edge;
            line->Ascent = ascent;
            line->Descent = descent;
            line->TextAscent = textAscent;
            LineHeight(*line);
        }
    } while (offset < size);
    wrap.Segments.Clear();
    wrap.RowSpaceBefore = 0;
    const int count = lines.Count();
    // Walks back over the lines with the same row number, so that each segment of the final row is
    // marked and not just the last one.
    if (count > 0 && (lines.GetAs<TLine>(count - 1)->Flags & LineFlag::Segment)) {
        const int lastRow = lines.GetAs<TLine>(count - 1)->Row;
        for (int i = count - 1; i >= 0 && lines.GetAs<TLine>(i)->Row == lastRow; --i)
            lines.GetAs<TLine>(i)->Flags |= LineFlag::LastRow;
    }
    // A rule spans the whole width, so one crossing a shape's band counts as wrapped around it;
    // a paragraph laid out only up to a forced end is left to the box layout.
    if (par.flags & kLaidOutToForcedEnd)
        return;
    // Only lines from this call are checked. The flag is set but not cleared here, so what kept
    // lines have caused stays in force.
    for (int i = firstIndex; i < count; ++i) {
        const TLine* line = lines.GetAs<TLine>(i);
        if (!(line->Flags & LineFlag::HorizontalRule))
            continue;
        const RECT band{0, line->Top, 0x7FFFFFFF, line->Top + std::max(0, line->Height)};
        for (int e = 0; e < RectCount(wrap.Exclusions); ++e)
            if (RectsMeet(band, Rects(wrap.Exclusions)[e]))
                par.flags |= kWrappedAroundShapes;
    }
}

}  // namespace

// Lines before fromLine are kept; a fromLine at or past the end appends. Without a wrap context
// the lines run the full width.
void FormatParagraphLines(TPar& par, int fromLine, std::int32_t width, TWrapContext* wrap) {
    TDoc* doc = par.Document();
    if (fromLine <= 0) {
        fromLine = 0;
        par.flags &= static_cast<std::uint16_t>(~kWrappedAroundShapes);
    }
    if (!par.Lines()) {
        // The paragraph owns its line list and makes it while reformatting, which comes back
        // here through the line hook with the right indent taken off again.
        std::int32_t rightIndent = GetParFormatAttr(par.format, ParAttr::RightIndent);
        if (rightIndent < 0 && doc && (doc->viewMode == 1 || doc->viewMode == 2))
            rightIndent = 0;
        // Adding the right indent makes up for its being taken off on the way back: 9000 with an
        // indent of 500 goes in as 9500 and returns as 9000. kUnlimitedWidth is passed on
        // untouched so that it can still be recognised.
        par.Reformat(true, width == kUnlimitedWidth ? width : width + rightIndent);
        return;
    }
    TList* lines = par.Lines();
    // A reference to the running format that measuring goes on from, so the assignments below
    // change it for the whole program.
    CharFormat& state = CurrentState();
    if (lines && fromLine > lines->Count())
        fromLine = lines->Count();
    if (fromLine == 0 || !lines) {
        state = DefaultCharFormat();  // every paragraph starts from the program's default format
    } else if (fromLine < lines->Count()) {
        // The saved state belongs to a line that is released further down, so it has to be read
        // before that loop.
        RestoreAttributeState(*doc, lines->GetAs<TLine>(fromLine)->StartState, state);
    } else {
        // When appending there is no line to take a start state from, so the format is looked up
        // at the character after the last kept line.
        const TLine* last = lines->GetAs<TLine>(lines->Count() - 1);
        doc->GetCharAttrsInParagraph(par.index, last->CharOffset + last->CharCount, state);
    }
    TabManager().ExpandTabStops(par.format, doc ? doc->defaultTabWidth : kDefaultTabWidth);
    ZoomStateSizes(state);
    SelectStateFont(state);

    if (lines) {
        // Runs backwards so that a deletion does not shift the indices still to be visited.
        for (int i = lines->Count() - 1; i >= fromLine; --i) {
            ReleaseLine(lines->GetAs<TLine>(i));
            lines->Delete(i);
        }
    }
    if (!lines)
        return;
    // Lines built from the start are the paragraph's layout, as when it makes its line list: a
    // paragraph still marked as waiting would be built again from its first line where it runs
    // on to the next page, taking the lines already placed on this one off their page.
    if (fromLine == 0)
        par.flags |= ParFlag::LaidOut;
    const int size = par.Stream().Size();
    int offset = 0;
    if (lines->Count() > 0) {
        const TLine* last = lines->GetAs<TLine>(lines->Count() - 1);
        offset = last->StreamOffset + last->StreamLength;
    }
    if (fromLine == 0 && (par.flags & ParFlag::DropCap)) {
        if (TField* dropCap = GetDropCapObject(par)) {
            TLine* line = NewLine(par);
            line->Width = width;
            line->Flags2 |= kDropCapLine;
            if (doc)
                doc->PushFlag(kParLinesNoWidthLimitSwitch);
            MeasureLineChars(*line, nullptr, DropCapEnd(par, dropCap->Handle()));
            if (doc)
                doc->PopFlag();
            TakeAtLeastOneItem(*line);
            lines->Add(line);
            LineHeight(*line);
            offset = line->StreamOffset + line->StreamLength;
            if (offset >= size)
                return;
        }
    }
    if (wrap) {
        BuildWrappedLines(par, width, *wrap);
        return;
    }
    // The condition is tested after the first line, so an empty paragraph still gets one.
    do {
        TLine* line = NewLine(par);
        line->Width = width;
        line->Index = lines->Count();
        line->Row = line->Index;
        MeasureLineChars(*line, nullptr);
        TakeAtLeastOneItem(*line);
        lines->Add(line);
        LineHeight(*line);
        offset = line->StreamOffset + line->StreamLength;
    } while (offset < size);
}

// As a multiple, the spacing counts in 240ths and scales only the text part. A height of 280 with
// a text part of 240 and spacing 360 gives 280 + 240 * 120 / 240 = 400, so a line taller than its
// text does not grow in proportion to its full height.
std::int32_t SpacedHeight(const ParFormat& format, int ascent, int descent, int textAscent) {
    std::int32_t height = LayoutToTwips(ascent + descent);
    const std::int32_t spacing = GetParFormatAttr(format, ParAttr::LineSpacing);
    if (GetParFormatAttr(format, ParAttr::LineSpacingMultiple) > 0) {
        if (spacing > 0 && spacing != 240)
            height = std::max(1, height + LayoutToTwips(textAscent + descent) * (spacing - 240) / 240);
    } else if (spacing < 0) {
        // Negative spacing is an exact height, used even if the content is taller: -300 gives 300.
        // Positive spacing is only a minimum.
        height = -spacing;
    } else if (spacing > 0) {
        height = std::max(height, spacing);
    }
    return height;
}

void LineHeight(TLine& line) {
    if (line.IsDropCap()) {
        // The box layout places the letter; its height only carries the distance to the text.
        const TField* dropCap = GetDropCapObject(*line.Par);
        // The height is negative: a distance of 100 gives -100. Code that adds up or compares line
        // heights has to allow for this.
        line.Height = dropCap && dropCap->dropCap ? -dropCap->dropCap->distance : 0;
        line.SpaceBefore = line.SpaceAfter = 0;
        return;
    }
    if (line.CharCount > 0)
        AlignLine(line);
    // A list number with a larger ascent than the text makes the line taller. This has to happen
    // before SpacedHeight reads the ascents; the descent is left alone.
    if (LineCarriesListNumber(line)) {
        const TLine* number = LineAt(*line.Par->ListNumberParagraph(), 0);
        if (number) {
            line.Ascent = std::max(line.Ascent, number->Ascent);
            line.TextAscent = std::max(line.TextAscent, number->TextAscent);
        }
    }
    const ParFormat& format = line.Par->format;
    std::int32_t height = SpacedHeight(format, line.Ascent, line.Descent, line.TextAscent);
    const bool last = line.CharOffset + line.CharCount >= line.Par->Length();
    line.SpaceAfter = 0;
    if (last || (line.Flags & LineFlag::ScaledPicture)) {
        // SpaceAfter holds the paragraph spacing alone, with the bottom border's room going only
        // into the height. SpaceBefore, in contrast, includes the top border's room.
        line.SpaceAfter = EffectiveSpace(GetParFormatAttr(format, ParAttr::SpaceAfter));
        height += BorderSpace(*line.Par, false) + line.SpaceAfter;
    }
    line.SpaceBefore = GetLineSpaceBefore(line);
    line.Height = height + line.SpaceBefore;
}

std::int32_t GetLineSpaceBefore(const TLine& line) {
    const TPar& par = *line.Par;
    if ((par.flags & ParFlag::Auxiliary) && !(line.Flags & LineFlag::Painting))
        return 0;
    // The line in the paragraph's list decides, found by index. A segment still being measured is
    // not in the list yet, so the line passed in stands in for it.
    const TLine* same = LineAt(par, line.Index);
    if (!same)
        same = &line;
    // A line that continues a row takes the space before without the tests below.
    if (!(same->Flags & LineFlag::ContinuesRow)) {
        if (same->CharCount > 0) {
            const std::uint8_t first = same->CharAt(0);
            if (first == CharCode::SectionBreak || first == CharCode::ColumnBreak || first == CharCode::PageBreak)
                return 0;
        }
        bool qualifies = same->Index == 0 || (same->Flags & LineFlag::FirstRow);
        // Line 1 also counts as the first text line after a drop cap or a lone break.
        if (!qualifies && same->Index == 1) {
            const TLine* first = LineAt(par, 0);
            qualifies = first && (first->IsDropCap() || IsLoneBreakLine(*first));
        }
        if (!qualifies)
            return 0;
    }
    return EffectiveSpace(GetParFormatAttr(par.format, ParAttr::SpaceBefore)) + BorderSpace(par, true);
}

namespace {

void BuildHook(TPar& paragraph, int width) { FormatParagraphLines(paragraph, 0, width, nullptr); }
void ReleaseHook(void* line) { ReleaseLine(static_cast<TLine*>(line)); }

}  // namespace

// FormatParagraphLines relies on these hooks for a paragraph without a line list, so they must be
// installed before the first layout.
void InstallParagraphLineHooks() { SetParagraphLineHooks(BuildHook, ReleaseHook); }

}  // namespace layout
