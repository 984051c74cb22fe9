/*
 * Turns a document position into a caret on screen and scrolls the view to it, to selected ranges
 * or to shapes. A position is first laid out, which paginates as far as needed and fills in its
 * line and page; PlaceCursor then stores it, rebuilds the caret's shape, computes its place and
 * scrolls. These steps share the document's cursor, caret and scroll fields and depend on that
 * order, since the place is computed from metrics the shape step leaves behind. Caret and shape
 * places are canvas pixels, from which the scroll origin is subtracted to reach the window.
 */
#include "layout/CaretScrolling.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "framework/graphics/Bitmaps.h"
#include "layout/BoxLayout.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/CollapsedHeadings.h"
#include "layout/LineBidi.h"
#include "layout/Lines.h"
#include "layout/Measure.h"
#include "layout/ParLines.h"
#include "layout/ViewArrange.h"
#include "model/CaretBitmap.h"
#include "model/ProofingCache.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Paragraph.h"
#include "model/ParQueries.h"
#include "model/Shapes.h"
#include "platform/Keyboard.h"
#include "platform/Time.h"
#include "platform/User.h"

namespace layout {

// Without a font manager, or when no font can be selected, the metrics keep their defaults, so
// callers test the font pointer first.
FormatFontMetrics SelectFormatFont(model::TDoc& document, const model::CharFormat& format, int flags) {
    FormatFontMetrics out;
    if (!model::FontManager)
        return out;
    // Reduced sizes are used only when the caller asks for small caps and the format has them.
    const bool smallCaps = (flags & FormatFontFlag::SmallCaps) && format[model::CharSlot::SmallCaps];
    const int size = std::max(1, format[model::CharSlot::Size]);
    auto height = [&](int halfPoints) {
        halfPoints = std::max(1, halfPoints);
        return (flags & FormatFontFlag::ScreenAtZoom) ? document.HalfPointsToFontHeight(halfPoints)
                                                      : -LayoutFontHeight(halfPoints);
    };
    if (flags & FormatFontFlag::ScriptFont) {
        // 52 is 80 percent of 65, so a script letter in small caps shrinks by both factors. Size
        // 24 gives 24 * 65 / 100 = 15 normally and 24 * 52 / 100 = 12 in small caps.
        const int percent = smallCaps ? 52 : 65;
        out.scriptFont = model::FontManager->SelectSharedFont(format, height(size * percent / 100), true, true, nullptr);
    }
    // The main font is selected after the script font, so it is the latest selection when the
    // kerning pairs are read through the manager's current DC. Small caps at size 24 use 24 * 80 /
    // 100 = 19.
    const int full = height(smallCaps ? size * 80 / 100 : size);
    out.font = model::FontManager->SelectSharedFont(format, full, true, true, nullptr);
    if (!out.font)
        return out;
    out.ascent = out.font->metrics.tmAscent;
    out.descent = out.font->metrics.tmDescent;
    const int threshold = format[model::CharSlot::Kerning];
    // The threshold is compared with the unreduced size; a threshold of 0 or less means no
    // kerning.
    if ((flags & FormatFontFlag::Kerning) && threshold > 0 && size >= threshold)
        model::FontManager->SelectKerningPairs(format, full, model::FontManager->CurrentFontDc());
    return out;
}

// Works from its input alone and moves as little as the mode allows. Each axis is decided on its
// own, then the result is held inside the canvas.
POINT ComputeScrollOriginFor(const ScrollOriginInput& in) {
    POINT origin = in.scroll;
    const int width = static_cast<int>(in.client.cx), height = static_cast<int>(in.client.cy);
    const RECT& r = in.rect;
    const bool slack = in.mode == ScrollMode::HorizontalSlack && !in.textWidthMode;
    if (r.left < origin.x) {
        // The slack is a fifth of the view, so typing on past the edge does not scroll at every
        // character. With a width of 1000, a rectangle starting at 500 gives origin 300.
        origin.x = r.left - (slack ? width / 5 : 0);
    } else if (r.right > origin.x + width) {
        // A rectangle that fits is brought in by its right edge: width 1000, origin 0 and right
        // edge 1100 give 100, or 300 with slack. One wider than the view shows its left end
        // instead.
        if (r.right - r.left <= width)
            origin.x += r.right - (origin.x + width) + (slack ? width / 5 : 0);
        else
            origin.x = r.left;
    }
    const int rectHeight = r.bottom - r.top;
    const int before = origin.y;
    // Comes before the modes, so a rectangle above the view is brought to its top edge even for
    // Centre and NearTop.
    if (r.top < origin.y) {
        origin.y = r.top;
    } else if (in.mode == ScrollMode::Centre) {
        // The max keeps this mode from scrolling up; it only brings the rectangle's bottom up to
        // the middle of the view.
        origin.y = std::max(origin.y, r.bottom - height / 2);
    } else if (in.mode == ScrollMode::NearTop) {
        // Leaves a gap above the rectangle of a twentieth of the view or the rectangle's own
        // height, whichever is larger.
        origin.y = std::max(origin.y, r.top - std::max(height / 20, rectHeight));
    } else if (r.bottom > origin.y + height) {
        if (rectHeight <= height)
            origin.y += r.bottom - (origin.y + height);
        else
            origin.y = r.top;
    }
    if (in.keepContext && origin.y != before) {
        // Scrolls on in the same direction by a third of the free height. With a view of 900 and a
        // rectangle of 30 that is 290, so an origin that moved from 0 to 100 ends at 390.
        const int context = std::max(0, height - rectHeight) / 3;
        origin.y += origin.y < before ? -context : context;
    }
    // A canvas smaller than the view has an upper bound of 0, so the origin stays at 0 there.
    origin.x = std::clamp<long>(origin.x, 0, std::max<long>(0, in.canvas.cx - width));
    origin.y = std::clamp<long>(origin.y, 0, std::max<long>(0, in.canvas.cy - height));
    return origin;
}

// Finds the page from which layout may differ after a change in paragraph, by walking back to the
// earliest content that could move with it. Gives -1 for a paragraph out of range or one whose
// starting content is not placed.
int FirstPageChangedByParagraph(model::TDoc& document, int paragraph) {
    if (paragraph < 0 || paragraph >= document.ParagraphCount())
        return -1;
    const int story = document.GetStoryOfParagraph(paragraph);
    // Header and footer text may show on any page, so the first page is the answer once there is
    // one.
    if (story == model::Story::HeadersFooters)
        return document.pages.Count() > 0 ? 0 : -1;
    const int storyStart = document.GetStoryStart(story);
    int p = paragraph;
    while (p > storyStart && document.IsHiddenParagraph(p))
        --p;
    // A paragraph kept with its successor can move to another page together with it, so the whole
    // chain before the paragraph counts as changed.
    while (p > storyStart &&
           model::GetParFormatAttr(document.Paragraph(p - 1)->format, model::ParAttr::KeepWithNext) != 0)
        --p;
    if (document.IsInTable(p)) {
        auto rowStart = [&](int at) {
            // Stops behind the previous row's end paragraph or at the table's start. With rows 10
            // to 12 and 13 to 15, each ending in its row-end paragraph, 14 goes back to 13.
            while (at > storyStart && document.IsInTable(at - 1) && !document.IsRowEndParagraph(at - 1))
                --at;
            return at;
        };
        p = rowStart(p);
        // Goes one row further up: in the same example 12 is still in the table, so the search
        // restarts there and ends at 10.
        if (p > storyStart && document.IsInTable(p - 1))
            p = rowStart(p - 1);
    }
    const TLine* line = LineAt(*document.Paragraph(p), 0);
    if (!line || !line->Box)
        return -1;
    const TBox* box = line->Box;
    // The box without a parent is the page when the line is on one; for another root IndexOf finds
    // nothing.
    while (box->Parent)
        box = box->Parent;
    const int page = document.pages.IndexOf(const_cast<TBox*>(box));
    return page;
}

namespace {

const TPage* PageShowingShape(model::TDoc& document, const model::TShape& shape) {
    for (int i = 0; i < document.pages.Count(); ++i) {
        const auto* page = document.pages.GetAs<TPage>(i);
        // Membership in the page's own shape list decides, so a shape on a page not yet laid out
        // is not found.
        if (page->Shapes && page->Shapes->IndexOf(const_cast<model::TShape*>(&shape)) >= 0)
            return page;
    }
    return nullptr;
}

}  // namespace

bool ShapeCanvasRect(model::TDoc& document, const model::TShape& shape, RECT& out) {
    const TPage* page = PageShowingShape(document, shape);
    // Paginates in batches until a page shows the shape. A batch that adds no page ends the loop,
    // which would otherwise spin on a shape that is shown nowhere.
    while (!page && !document.PaginatedToEnd()) {
        const int before = document.pages.Count();
        document.Paginate(before, before + 8);
        if (document.pages.Count() <= before)
            break;
        page = PageShowingShape(document, shape);
    }
    if (!page)
        return false;
    // The shape's rectangle is in twips from the page's corner; the page's screen bounds move it
    // into the canvas. On failure out is left untouched.
    out = RECT{page->ScreenBounds.left + document.TwipsToPixelsX(shape.rect.left),
               page->ScreenBounds.top + document.TwipsToPixelsY(shape.rect.top),
               page->ScreenBounds.left + document.TwipsToPixelsX(shape.rect.right),
               page->ScreenBounds.top + document.TwipsToPixelsY(shape.rect.bottom)};
    return true;
}

bool ScrollSelectedShapesIntoView(model::TDoc& document, bool keepWhenVisible) {
    RECT united{};
    bool any = false;
    for (std::uint32_t handle : document.selectedShapes) {
        const auto* shape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
        // Handles that resolve to no shape, and shapes that no page shows, are left out of the
        // union.
        if (!shape)
            continue;
        RECT r{};
        if (!ShapeCanvasRect(document, *shape, r))
            continue;
        if (any)
            UnionRect(&united, &united, &r);
        else
            united = r;
        any = true;
    }
    if (!any)
        return false;
    const SIZE client = ViewClientSize(document);
    const RECT view{document.scroll.x, document.scroll.y, document.scroll.x + client.cx, document.scroll.y + client.cy};
    RECT shown{};
    // Overlap at any point counts as visible here, even when most of the united rectangle lies
    // outside the view.
    if (keepWhenVisible && IntersectRect(&shown, &united, &view))
        return false;
    const POINT before = document.scroll;
    const POINT origin = document.ComputeScrollOrigin(united, 0);
    document.ScrollTo(origin.x, origin.y);
    // Compares what ScrollTo really left behind, so a request that ends at the same place reports
    // false.
    return document.scroll.x != before.x || document.scroll.y != before.y;
}

bool PageContinuesContent(model::TDoc& document, int page) {
    if (page < 0 || page >= document.pages.Count())
        return false;
    const auto* at = document.pages.GetAs<TPage>(page);
    // Notes still waiting in the page's fragments have not been placed, so they have to go on
    // after this page.
    return !model::IsFragmentEmpty(at->Footnotes) || !model::IsFragmentEmpty(at->Endnotes);
}

bool EnsurePositionOnItsLine(model::TDoc& document, model::DocPosition& position) {
    const int wanted = position.line;
    if (!document.EnsurePositionLaidOut(position, false))
        return false;
    // INT_MAX asks for the end of a line, which the earlier line already is.
    if (wanted > position.line && wanted != INT_MAX) {
        model::DocPosition later = position;
        if (document.EnsurePositionLaidOut(later, true) && later.line == wanted)
            position = later;
    }
    return true;
}

}  // namespace layout

namespace model {

using namespace layout;

namespace {

bool IsPlaced(const TPar& par) {
    const int count = par.LineCount();
    if (count == 0)
        return false;
    // Layout places lines in order, so the last line having a box stands for the whole paragraph.
    const TLine* last = LineAt(par, count - 1);
    return last && last->Box;
}

bool IsBreakCode(std::uint8_t code) { return code >= 2 && code <= 8; }

TLine* CursorLine(TDoc& document) {
    if (document.cursor.paragraph < 0 || document.cursor.paragraph >= document.ParagraphCount())
        return nullptr;
    const TPar& par = *document.Paragraph(document.cursor.paragraph);
    // The line is -1 after a failed layout and may be too high after the paragraph was laid out
    // again; both give null.
    if (document.cursor.line < 0 || document.cursor.line >= par.LineCount())
        return nullptr;
    return LineAt(par, document.cursor.line);
}

// The top of a laid-out line's text (below its space before), view pixels.
int LineTextTop(TDoc& document, const TLine& line) {
    // The line must already have a box; ScrollToCaret checks this before calling.
    const POINT origin = MapBoxScreenPointToAncestor(line.Box, POINT{0, 0}, nullptr);
    return origin.y + document.TwipsToPixelsY(line.Top + std::max(0, line.SpaceBefore));
}

}  // namespace

// Clamps the paragraph but leaves the offset as given. On success it sets line and page; on
// failure both become -1. The paragraph counts as laid out once its last line is in a box.
bool TDoc::EnsurePositionLaidOut(DocPosition& position, bool preferNextLine) {
    // Each return below pops this flag, so a new way out has to do the same or the switch stays
    // cleared.
    PushFlagCleared(DocSwitch::UpdateCaretOnScroll);
    position.paragraph = std::clamp(position.paragraph, 0, ParagraphCount() - 1);
    TPar* par = Paragraph(position.paragraph);
    int step = 1;
    // A position under collapsed headings opens them; pages from the highest placed one on are
    // laid out again.
    int from = -1;
    if (ExpandHeadingsHiding(*this, position.paragraph, from) && from >= 0)
        ScheduleRepaint(0);
    // Pagination ends at the document's end; a paragraph no page shows (an unused header, a
    // covered cell) is never placed, so a round that adds no page ends the search too.
    while (from >= 0 || !IsPlaced(*par)) {
        const int before = pages.Count();
        // The first round starts at the page the opened headings changed, even if the paragraph
        // already looks placed. Later rounds start behind the last page.
        const int first = from >= 0 ? from : before;
        from = -1;
        // The document is paginated to its end and the paragraph has lines, yet they are in no
        // box, so more pagination cannot place them.
        if (first == before && Switch(DocSwitch::PaginatedToEnd) && par->LineCount() > 0)
            break;
        // The reach doubles from round to round, 2, 4, 8 pages, so a far position takes few rounds
        // while a near one lays out little too much.
        Paginate(first, first + 2 * step);
        step *= 2;
        if (first == before && pages.Count() == before && !IsPlaced(*par))
            break;
    }
    if (!IsPlaced(*par)) {
        position.line = -1;
        position.page = -1;
        PopFlag();
        return false;
    }
    // A position at a soft line end belongs to the upper line, unless the caller asks for the
    // line that starts there (no line may then be chosen above the one holding the offset).
    const int count = par->LineCount();
    const auto span = [&](int i) {
        const TLine& line = *LineAt(*par, i);
        return model::LineSpan{line.CharOffset, line.CharCount, IsLineEndedByBreak(line)};
    };
    const int found = model::FindLineAt(span, count, position.offset, preferNextLine ? count : 0, false);
    position.line = found;
    TLine& line = *LineAt(*par, found);
    TPage* page = line.Box ? PageOfBox(*line.Box) : nullptr;
    position.page = page ? pages.IndexOf(page) : -1;
    PopFlag();
    return true;
}

// Stepping back from the start of a paragraph goes to the last character of the one before: a
// length of 5 gives offset 4, an empty paragraph 0. Line and page are not updated, so the position
// has to be laid out again before they are used.
bool TDoc::StepPositionBack(DocPosition& position) const {
    if (position.offset > 0) {
        --position.offset;
        return true;
    }
    if (position.paragraph <= 0)
        return false;
    --position.paragraph;
    position.offset = std::max(0, ParLength(position.paragraph) - 1);
    return true;
}

void TDoc::ScheduleRepaint(int delayMs) {
    // A due time of 0 means at once, without a look at the clock. A later call replaces the due
    // time, even an earlier one.
    caret.repaintDue = delayMs <= 0 ? 0 : ((GetTickCount() & 0x7FFFFFFFu) + static_cast<std::uint32_t>(delayMs));
    caret.repaintPending = true;
}

bool TDoc::RunScheduledRepaint() {
    if (!caret.repaintPending)
        return false;
    if (caret.repaintDue != 0 && (GetTickCount() & 0x7FFFFFFFu) < caret.repaintDue)
        return false;
    // Cleared before painting, so a repaint scheduled while painting stays pending for the next
    // call.
    caret.repaintPending = false;
    Repaint();
    return true;
}

void TDoc::Repaint() {
    if (Switch(DocSwitch::NoRepaint))
        return;
    PaintView(nullptr, nullptr);
    if (!caret.rulerUpdatesSuspended)
        GetDocumentServices().UpdateRulers(*this, false);
}

void TDoc::ReformatAll() {
    HWND window = nullptr;
    RECT area{};
    // WM_CANCELMODE ends a mouse capture or similar mode, which could otherwise go on working with
    // lines about to be discarded.
    if (GetDocumentServices().GetTextArea(*this, window, area) && window)
        SendMessageW(window, WM_CANCELMODE, 0, 0);
    if (IsEditingHeaderFooter())
        ToggleHeaderFooterMode(0, -1, nullptr);
    DiscardLayout();
    pagination.repaginationPending = 1;
    ClearPages();
    // The old lines are gone, so the cursor needs a new line and page before PlaceCursor can find
    // its caret.
    EnsurePositionLaidOut(cursor, false);
    // Painting is held back while the cursor is placed, so the view is painted once, by the
    // Repaint below.
    PushFlag(DocSwitch::NoRepaint);
    PlaceCursor(cursor, 0);
    PopFlag();
    Repaint();
}

void TDoc::UpdateCaretShape() {
    CharFormat format{};
    GetCharAttrsAt(cursor, format);
    CaretFontMetrics font;
    const FormatFontMetrics selected = SelectFormatFont(
        *this, format, FormatFontFlag::ScreenAtZoom | FormatFontFlag::ScriptFont | FormatFontFlag::SmallCaps);
    // Without a font the previous ascent and descent stay in force for ComputeCaretPosition.
    if (selected.font) {
        font.lineExtent = selected.font->lineExtent;
        font.belowBaseline = selected.font->belowBaseline;
        font.italic = selected.font->metrics.tmItalic != 0;
        caret.fontAscent = selected.ascent;
        caret.fontDescent = selected.descent;
    }
    int flags = caret.overwrite ? CaretFlag::Overwrite : 0;
    if (caret.active)
        flags |= CaretFlag::Draw;
    BuildCaretBitmapFor(TextCursorSettings(), format, font, caret.metrics, flags);
}

void TDoc::ComputeCaretPosition() {
    TLine* line = CursorLine(*this);
    // With no placed line under the cursor the caret keeps its former place.
    if (!line || !line->Box)
        return;
    const TBox& box = *line->Box;
    const POINT origin = MapBoxScreenPointToAncestor(&box, POINT{0, 0}, nullptr);
    // An offset outside the line is drawn at the line's nearer end.
    const int index = std::clamp(cursor.offset - line->CharOffset, 0, line->CharCount);
    // The bitmap's own offset is taken off, so the stroke inside the bitmap, not its edge, lands
    // on the text position.
    caret.position.x = origin.x + TwipsToPixelsX(box.Insets.left) + ApplyZoom(GetCaretXInLine(*line, index)) -
                       caret.metrics.xOffset;

    const ParFormat& format = line->Par->format;
    // A negative spacing is a fixed line height in twips; with the multiple flag, 240 stands for
    // single spacing.
    const std::int32_t spacing = GetParFormatAttr(format, ParAttr::LineSpacing);
    const bool multiple = GetParFormatAttr(format, ParAttr::LineSpacingMultiple) > 0;
    std::int32_t baseline = line->Top + std::max(0, line->SpaceBefore);
    // The drop cap's letters stand on a baseline four fifths down their box, as they are
    // painted; their line's own height only carries the distance to the text.
    if (line->IsDropCap())
        baseline += box.Height() * 4 / 5;
    else if (!multiple && spacing < 0)
        baseline += -spacing * 4 / 5;
    else
        baseline += LayoutToTwips(line->Ascent);
    int y = origin.y + TwipsToPixelsY(baseline);
    // Below single spacing the line gets less room than its text needs, so the caret moves up by
    // the missing share of the text's ascent. Spacing 180 and an ascent of 200 twips move it up
    // 200 * 60 / 240 = 50 twips.
    if (multiple && spacing > 0 && spacing < 240 && !line->IsDropCap())
        y -= TwipsToPixelsY(LayoutToTwips(line->TextAscent) * (240 - spacing) / 240);

    CharFormat chars{};
    GetCharAttrsAt(cursor, chars);
    int ascent = caret.fontAscent, descent = caret.fontDescent;
    if (chars[CharSlot::SmallCaps]) {
        // The small caps font was selected at 80 percent, so this brings the caret back to full
        // letter height: an ascent of 12 becomes 15.
        ascent = ascent * 100 / 80;
        descent = descent * 100 / 80;
    }
    // 65 is the percentage SelectFormatFont uses for script letters. For value 1, an ascent of 13
    // puts the caret's top 20 pixels above the baseline.
    if (chars[CharSlot::VertAlign] == 1)
        y -= ascent * 100 / 65;
    else if (chars[CharSlot::VertAlign] == 2)
        y += descent * 100 / 65 - (ascent + descent);
    else
        y -= ascent;
    y -= TwipsToPixelsY(chars[CharSlot::VertPos] * 20);
    caret.position.y = y - caret.metrics.yOffset;
}

// Includes the slack on all four sides, so visibility tests and scrolling keep the caret a little
// away from the edge of the view.
RECT TDoc::GetCaretRect() const {
    return RECT{caret.position.x - kCaretSlackX, caret.position.y - kCaretSlackY,
                caret.position.x + caret.metrics.width + kCaretSlackX,
                caret.position.y + caret.metrics.height + kCaretSlackY};
}

bool TDoc::IsCaretVisible() {
    const SIZE client = ViewClientSize(*this);
    const RECT r = GetCaretRect();
    // The whole rectangle has to be inside; a caret partly cut off counts as not visible.
    return r.left >= scroll.x && r.top >= scroll.y && r.right <= scroll.x + client.cx &&
           r.bottom <= scroll.y + client.cy;
}

// Computes the origin without scrolling; the caller passes the result to ScrollTo.
POINT TDoc::ComputeScrollOrigin(const RECT& rect, int mode) {
    ScrollOriginInput in;
    in.rect = rect;
    in.mode = mode;
    in.scroll = scroll;
    in.client = ViewClientSize(*this);
    in.canvas = arrangement.canvas;
    in.keepContext = caret.keepContext;
    in.textWidthMode = pageLayoutMode == 2;
    return ComputeScrollOriginFor(in);
}

void TDoc::ScrollToCaret(int mode) {
    if (caret.scrollSuspended || Switch(DocSwitch::NoScrollToCaret))
        return;
    // A spotlight kept in the window's middle follows the caret by its own re-centring.
    if (SpotlightHalfBand(*this) > 0) {
        RequestSpotlightRecentre(*this);
        return;
    }
    const SIZE client = ViewClientSize(*this);
    RECT r = GetCaretRect();
    const int h = r.bottom - r.top;
    int shift = 0;  // the rectangle moved for a page up or down
    switch (mode) {
    case ScrollMode::Context:
        r.top -= 2 * h;
        r.bottom += 2 * h;
        break;
    case ScrollMode::PageUp:
    case ScrollMode::PageDown: {
        // Moves the target by six caret heights, but no further than the window leaves room for. A
        // caret of 20 in a window of 600 gives min(580, 120) = 120.
        shift = std::min(static_cast<int>(client.cy) - h, 6 * h);
        if (mode == ScrollMode::PageUp)
            shift = -shift;
        OffsetRect(&r, 0, shift);
        break;
    }
    case ScrollMode::Bottom:
        // Makes the rectangle as high as the window and lets it end at the caret, so the caret
        // comes to the bottom edge.
        r.top = r.bottom - static_cast<int>(client.cy);
        break;
    default:
        r.bottom += 4;
        break;
    }
    if (mode != ScrollMode::Bottom) {
        // A caret taller than its line scrolls no further than the line needs, but the limit,
        // taken from the rectangle's grown bottom, never cuts into the line's own text.
        int lineHeight = h;
        // Starting at the bottom makes this bound ineffective when the line has no box, which
        // leaves the height limit alone in charge.
        long lineTop = r.bottom;
        if (TLine* line = CursorLine(*this)) {
            lineHeight = TwipsToPixelsY(GetLineShownHeight(*line));
            // The rectangle was moved by shift, so the line's top has to move with it before the
            // two are compared.
            if (line->Box)
                lineTop = LineTextTop(*this, *line) - kCaretSlackY + shift;
        }
        // Lowers the rectangle's top, never raises it. With top 100, bottom 164, a line height of
        // 20 and a line top of 130, the height limit gives 164 - 22 = 142, the line's own top
        // lowers that to 130, and the top becomes 130.
        r.top = std::max<long>(r.top, std::min<long>(lineTop, r.bottom - std::min<long>(client.cy * 9 / 10, lineHeight * 11 / 10)));
    }
    if (TLine* line = CursorLine(*this)) {
        // At the start of a list paragraph the rectangle moves left by the number's width, so the
        // number scrolls into view too. The cap of nine tenths of the window keeps a very wide
        // number from carrying it too far.
        if (cursor.offset == 0 && LineCarriesListNumber(*line))
            OffsetRect(&r, -std::min<int>(static_cast<int>(client.cx) * 9 / 10,
                                          TwipsToPixelsX(LayoutToTwips(ListNumberWidth(*line)))),
                       0);
    }
    const bool visible = r.left >= scroll.x && r.top >= scroll.y && r.right <= scroll.x + client.cx &&
                         r.bottom <= scroll.y + client.cy;
    // Centre, NearTop and Bottom ask for a certain place, so they apply even when the caret is
    // already visible; the other modes leave a visible caret alone.
    if (mode == ScrollMode::Centre || mode == ScrollMode::NearTop || mode == ScrollMode::Bottom || !visible) {
        const POINT origin = ComputeScrollOrigin(r, mode);
        ScrollTo(origin.x, origin.y);
    }
}

void TDoc::SetSystemCaretPos() {
    HWND window = nullptr;
    RECT area{};
    // Goes from canvas to window pixels: a text area starting at 40, a caret at 500 and a scroll
    // of 300 give 240.
    if (GetDocumentServices().GetTextArea(*this, window, area) && window)
        SetCaretPos(area.left + caret.position.x - scroll.x, area.top + caret.position.y - scroll.y);
}

void TDoc::GetCursorStoryRange(DocRange& out) {
    if (IsEditingHeaderFooter())
        GetCurrentStoryRange(out);
    else
        GetEditableRange(out);
    // An end inside hidden text moves back to the end of the nearest visible paragraph before it,
    // or to paragraph 0 if there is none. The start is not adjusted.
    if (IsHiddenParagraph(out.end.paragraph)) {
        const int visible = std::max(0, GetVisibleParagraphBefore(out.end.paragraph));
        out.end = DocPosition{visible, ParLength(visible), 0, 0};
    }
}

namespace {

// Marks a caret box's place in the document's window for repainting; returns the window, or
// null when the document has none.
HWND InvalidateCaretBox(TDoc& document, const RECT& box) {
    HWND window = nullptr;
    RECT area{};
    if (!GetDocumentServices().GetTextArea(document, window, area) || !window)
        return nullptr;
    RECT r = box;
    OffsetRect(&r, area.left - document.scroll.x, area.top - document.scroll.y);
    // FALSE leaves the background unerased, so the view paints over what is there without a flash.
    InvalidateRect(window, &r, FALSE);
    return window;
}

// Shows a caret box the view paints (the drop caret, the inactive caret) at the caret's
// present place: the old place and the new one are repainted at once.
void ShowCaretBox(TDoc& document, RECT& box, bool& shown) {
    const CaretState& caret = document.caret;
    const RECT next{caret.position.x, caret.position.y, caret.position.x + caret.metrics.width,
                    caret.position.y + caret.metrics.height};
    // Nothing is repainted while the caret stays where the box already is.
    if (shown && EqualRect(&next, &box))
        return;
    if (shown)
        InvalidateCaretBox(document, box);
    // Box and flag are updated before UpdateWindow, which paints synchronously and has to find the
    // new state.
    box = next;
    shown = true;
    if (HWND window = InvalidateCaretBox(document, box))
        UpdateWindow(window);
}

void HideCaretBox(TDoc& document, const RECT& box, bool& shown) {
    if (!shown)
        return;
    // Cleared first, so the synchronous paint below no longer draws the box.
    shown = false;
    if (HWND window = InvalidateCaretBox(document, box))
        UpdateWindow(window);
}

}  // namespace

void TDoc::ShowDropCaret() { ShowCaretBox(*this, caret.drop, caret.dropShown); }

void TDoc::HideDropCaret() { HideCaretBox(*this, caret.drop, caret.dropShown); }

void TDoc::ShowInactiveCaret() { ShowCaretBox(*this, caret.inactive, caret.inactiveShown); }

void TDoc::HideInactiveCaret() { HideCaretBox(*this, caret.inactive, caret.inactiveShown); }

// Expects a position whose line comes from layout, and may move it off a drop cap's end or back
// before a break. The formats, caret and scroll then follow the cursor as stored, not the
// argument.
void TDoc::PlaceCursor(const DocPosition& position, int flags) {
    // ScrollToNextSelected pushes KeepSelectedShapes so that the selection it walks through
    // survives.
    if (!selectedShapes.empty() && !Switch(DocSwitch::KeepSelectedShapes)) {
        selectedShapes.clear();
        ScheduleRepaint(0);
    }
    // A shape can be edited only while it is selected.
    if (caret.editedShape &&
        std::find(selectedShapes.begin(), selectedShapes.end(), caret.editedShape) == selectedShapes.end())
        caret.editedShape = 0;
    // A copy by value, needed because callers may pass the cursor itself as position.
    const DocPosition old = cursor;
    // The spotlight's lit text follows the cursor: a changed range is painted at once.
    DocRange spotlightBefore{};
    const bool spotlightOn = IsSpotlightActive();
    // Read before the cursor changes, since the lit range depends on it.
    if (spotlightOn)
        GetSpotlightRange(spotlightBefore);
    cursor = position;
    if ((flags & CursorFlag::Collapse) && HasSelection())
        CollapseSelection(0);
    if (cursor.paragraph >= 0 && cursor.paragraph < ParagraphCount() && cursor.line >= 0) {
        const TPar& par = *Paragraph(cursor.paragraph);
        if (cursor.line == 0 && par.LineCount() > 1) {
            const TLine& first = *LineAt(par, 0);
            if (first.IsDropCap() && cursor.offset == first.CharOffset + first.CharCount)
                cursor.line = 1;
        }
        if (!(flags & CursorFlag::KeepOnLineEnd) && cursor.line < par.LineCount()) {
            const TLine& line = *LineAt(par, cursor.line);
            // Behind a break the caret would stand after the character that ends the line, so it
            // steps back in front of it. A line starting at 10 with 5 characters turns offset 15
            // into 14, and the position is laid out again to match.
            if (line.CharCount > 0 && cursor.offset == line.CharOffset + line.CharCount &&
                IsBreakCode(line.CharAt(line.CharCount - 1))) {
                --cursor.offset;
                EnsurePositionLaidOut(cursor, false);
            }
        }
    }
    // Compared after the corrections above, so a request that is corrected back to the old place
    // counts as no move.
    const bool unchanged = old.paragraph == cursor.paragraph && old.offset == cursor.offset && old.line == cursor.line;
    // The word left pending by typing is checked once the cursor has left it.
    if (!unchanged)
        CursorLeftPendingWord(*this);
    if (!HasSelection())
        TakeFormatsAtCursor();
    // The caret is already right and in view, so its shape, place and scroll are left alone.
    if ((flags & CursorFlag::KeepCaret) && unchanged && IsCaretVisible())
        return;
    // The cursor has changed by now but the caret has not; whoever suspended the updates has to
    // bring the caret up to date later.
    if (caret.updatesSuspended)
        return;
    // Comes before ComputeCaretPosition, which uses the ascent, descent and bitmap offsets set
    // here.
    if (!caret.keepShape)
        UpdateCaretShape();
    ComputeCaretPosition();
    const POINT scrolledFrom = scroll;
    ScrollToCaret(caret.horizontalSlack ? ScrollMode::HorizontalSlack : ScrollMode::Normal);
    GetDocumentServices().UpdateCaret(*this);
    // A scroll with the spotlight on has painted the whole view already, and a spotlight kept in
    // the middle is painted again by its re-centring.
    if (spotlightOn && IsSpotlightActive() && scroll.x == scrolledFrom.x && scroll.y == scrolledFrom.y &&
        SpotlightHalfBand(*this) == 0) {
        DocRange spotlight{};
        GetSpotlightRange(spotlight);
        const auto same = [](const DocPosition& a, const DocPosition& b) {
            return a.paragraph == b.paragraph && a.offset == b.offset;
        };
        if (!same(spotlight.start, spotlightBefore.start) || !same(spotlight.end, spotlightBefore.end))
            Repaint();
    }
}

void TDoc::SetCursor(int paragraph, int offset, int lineHint, int flags) {
    const int last = ParagraphCount() - 1;
    paragraph = std::clamp(paragraph, 0, last);
    // A covered cell has no place on a page, so the cursor goes to the start of the next paragraph
    // outside one. The search stops at the last paragraph.
    while (paragraph < last && IsInCoveredMergedCell(paragraph)) {
        ++paragraph;
        offset = 0;
    }
    DocPosition position{paragraph, std::clamp(offset, 0, ParLength(paragraph)), 0, lineHint};
    EnsurePositionLaidOut(position, false);
    PlaceCursor(position, flags);
}

void TDoc::MoveCursorTo(const DocPosition& target, int selectionMode, int reason) {
    // End, Home and the arrow keys scroll ahead when the user asks for it.
    caret.keepContext = reason >= VK_END && reason <= VK_DOWN && GetDocumentServices().AnticipatoryScrolling();
    DocPosition position = target;
    const int last = ParagraphCount() - 1;
    position.paragraph = std::clamp(position.paragraph, 0, last);
    // Text under a collapsed heading, a covered merged cell and a note whose reference is hidden
    // are stepped over, not opened.
    while (position.paragraph < last && IsHiddenParagraph(position.paragraph)) {
        ++position.paragraph;
        position.offset = 0;
    }
    position.offset = std::clamp(position.offset, 0, ParLength(position.paragraph));
    layout::EnsurePositionOnItsLine(*this, position);
    // Modes 1 and 2 just place the cursor, and 1 also collapses a selection. Other values extend
    // the selection up to the target.
    if (selectionMode == 1 || selectionMode == 2) {
        PlaceCursor(position, selectionMode == 1 ? CursorFlag::KeepCaret | CursorFlag::Collapse : CursorFlag::KeepCaret);
    } else {
        const bool hadSelection = HasSelection();
        // The fixed end is the anchor of the existing selection, or the cursor where a new one
        // starts.
        const DocPosition from = hadSelection ? anchor : cursor;
        DocPosition to = position;
        // Reaching the start of a later paragraph selects up to the end of the one before.
        if (to.offset == 0 && to.paragraph > from.paragraph) {
            // Extending from paragraph 3 to the start of 5 selects up to the end of 4, while the
            // cursor itself still goes to 5.
            --to.paragraph;
            to.offset = ParLength(to.paragraph);
        }
        // The earlier end is passed first whichever way the selection grows; the anchor remembers
        // which end is fixed.
        const bool forward = to.paragraph > from.paragraph || (to.paragraph == from.paragraph && to.offset >= from.offset);
        if (forward)
            SetSelection(from.paragraph, from.offset, 0, to.offset, to.paragraph);
        else
            SetSelection(to.paragraph, to.offset, 0, from.offset, from.paragraph);
        anchor = from;
        // The selection has shrunk to nothing, so the cursor returns to the anchor instead of the
        // target.
        if (hadSelection && !HasSelection())
            PlaceCursor(anchor, 0);
        else
            PlaceCursor(position, CursorFlag::KeepCaret);
    }
    // The extra context holds for this move alone; later scrolling, such as while typing, would
    // otherwise jump too.
    caret.keepContext = false;
    FindSelectedWordOccurrences();
}

}  // namespace model

namespace model {

using namespace layout;

namespace {

// Calls show(rect) for every piece in which a range is shown on the pages first..last, in canvas
// pixels: one per line in stored order, several on a right-to-left line (an empty range there is
// its caret's place). Stops when show returns true and then returns true.
template <class Show>
bool ForEachShownPiece(TDoc& doc, const DocRange& range, int first, int last, Show show) {
    // The range may reach past the document's end, so it is cut to the existing paragraphs.
    const int lastParagraph = std::min(range.end.paragraph, doc.ParagraphCount() - 1);
    for (int p = std::max(0, range.start.paragraph); p <= lastParagraph; ++p) {
        TPar& par = *doc.Paragraph(p);
        for (int i = 0; i < par.LineCount(); ++i) {
            TLine& line = *LineAt(par, i);
            if (!line.Box)
                continue;
            TPage* page = PageOfBox(*line.Box);
            const int index = page ? doc.pages.IndexOf(page) : -1;
            if (index < first || index > last)
                continue;
            // Cuts the range to this line. A line starting at 20 with 10 characters and a range of
            // 25 to 40 in one paragraph give 25 to 30, which is 5 to 10 within the line.
            const int from = std::max(line.CharOffset, p == range.start.paragraph ? range.start.offset : 0);
            const int to = std::min(line.CharOffset + line.CharCount,
                                    p == range.end.paragraph ? range.end.offset : line.CharOffset + line.CharCount);
            // An empty piece is kept within one paragraph, so an empty range still has a place; in
            // a range over several paragraphs it is dropped.
            if (from > to || (from == to && range.start.paragraph != range.end.paragraph))
                continue;
            const POINT origin = MapBoxScreenPointToAncestor(line.Box, POINT{0, 0}, nullptr);
            const int left = origin.x + doc.TwipsToPixelsX(line.Box->Insets.left);
            std::vector<std::pair<int, int>> pieces;
            if (LineIsReordered(line)) {
                // In a reordered line, neighbouring characters may stand apart on screen, so one
                // range can give several pieces.
                const TVisualLine shown = ScreenVisualLine(line, left);
                pieces = shown.Spans(from - line.CharOffset, to - line.CharOffset);
                if (pieces.empty())
                    pieces.emplace_back(shown.CaretX(from - line.CharOffset), shown.CaretX(from - line.CharOffset));
            } else {
                pieces.emplace_back(left + doc.ApplyZoom(GetCharXInLine(line, from - line.CharOffset)),
                                    left + doc.ApplyZoom(GetCharXInLine(line, to - line.CharOffset)));
            }
            for (const auto& [pieceLeft, pieceRight] : pieces) {
                const RECT r{pieceLeft, origin.y + doc.TwipsToPixelsY(line.Top), pieceRight,
                             origin.y + doc.TwipsToPixelsY(line.Top + GetLineShownHeight(line))};
                if (show(r))
                    return true;
            }
        }
    }
    return false;
}

// Whether a piece of a range shows in the view: its middle, not a sliver at its edge.
bool PieceMeetsView(RECT r, const RECT& view) {
    // Takes a fifth off each side, at most 10 pixels across: a piece 100 wide and 20 high loses 10
    // left and right and 4 above and below.
    const int dx = std::min<int>(10, (r.right - r.left) / 5), dy = (r.bottom - r.top) / 5;
    InflateRect(&r, -dx, -dy);
    // IntersectRect finds nothing for an empty rectangle, so a piece without width, such as a
    // caret place, is widened to one pixel.
    if (r.right <= r.left)
        r.right = r.left + 1;
    if (r.bottom <= r.top)
        r.bottom = r.top + 1;
    RECT meet{};
    return IntersectRect(&meet, &r, &view);
}

RECT ViewRect(TDoc& doc) {
    const SIZE client = ViewClientSize(doc);
    return RECT{doc.scroll.x, doc.scroll.y, doc.scroll.x + client.cx, doc.scroll.y + client.cy};
}

// A selected range or shape with where it stands in the canvas.
struct SelectedPlace {
    RECT rect{};
    bool visible = false;
    // Points into the document's selection, so it must not be used after the selection changes.
    const DocRange* range = nullptr;  // none for a shape
};

// The selected ranges and shapes that pages show, once pagination is complete.
std::vector<SelectedPlace> SelectedPlaces(TDoc& doc) {
    // Without this, ranges on pages not yet laid out would have no lines in boxes and would be
    // missing from the result.
    doc.CompletePagination();
    const RECT view = ViewRect(doc);
    std::vector<SelectedPlace> places;
    for (int i = 0; doc.HasSelection() && i < doc.selection->Count(); ++i) {
        SelectedPlace place;
        place.range = &doc.selection->GetRange(i);
        bool any = false;
        ForEachShownPiece(doc, *place.range, 0, INT_MAX, [&](const RECT& r) {
            if (any)
                UnionRect(&place.rect, &place.rect, &r);
            else
                place.rect = r;
            any = true;
            // One piece in view makes the whole range visible, while the rectangle goes on growing
            // over all its pieces.
            place.visible = place.visible || PieceMeetsView(r, view);
            // Returning false keeps the walk going; stopping early would leave the rectangle
            // incomplete.
            return false;
        });
        // A range with no piece on a page, for example in hidden text, is left out.
        if (any)
            places.push_back(place);
    }
    for (std::uint32_t handle : doc.selectedShapes) {
        const auto* shape = LookupModelObjectAs<TShape>(handle, ModelObjectKind::Shape);
        SelectedPlace place;
        if (!shape || !ShapeCanvasRect(doc, *shape, place.rect))
            continue;
        RECT meet{};
        place.visible = IntersectRect(&meet, &place.rect, &view);
        places.push_back(place);
    }
    return places;
}

}  // namespace

bool TDoc::IsRangeVisible(const DocRange& range) {
    int first = -1, last = -1;
    if (!VisiblePageRange(*this, first, last))
        return false;
    // The view may reach below the last page laid out so far; those pages are needed before the
    // range can be looked for on them.
    if (last >= pages.Count() && !Switch(DocSwitch::PaginatedToEnd))
        Paginate(pages.Count(), last);
    const RECT view = ViewRect(*this);
    return ForEachShownPiece(*this, range, first, last, [&](const RECT& r) { return PieceMeetsView(r, view); });
}

bool TDoc::IsSelectionFullyVisible() {
    const std::vector<SelectedPlace> places = SelectedPlaces(*this);
    // A range counts as soon as one of its pieces shows, so long ranges may still run out of the
    // view. With nothing selected the answer is true.
    return std::all_of(places.begin(), places.end(), [](const SelectedPlace& place) { return place.visible; });
}

bool TDoc::IsSelectionOffScreen() {
    const std::vector<SelectedPlace> places = SelectedPlaces(*this);
    // Also true when nothing is selected or no page shows what is, so it is not simply the
    // opposite of IsSelectionFullyVisible.
    return std::none_of(places.begin(), places.end(), [](const SelectedPlace& place) { return place.visible; });
}

void TDoc::ScrollToNextSelected() {
    PushFlag(DocSwitch::KeepSelectedShapes);
    const std::vector<SelectedPlace> places = SelectedPlaces(*this);
    const RECT view = ViewRect(*this);
    // A visible range or shape that runs on below the window is read to its end before the next
    // one is looked for.
    const bool moreBelow = std::any_of(places.begin(), places.end(), [&](const SelectedPlace& place) {
        return place.visible && place.rect.bottom > view.bottom;
    });
    if (moreBelow) {
        // Moves nine tenths of the window, 540 of 600 pixels, so a strip of what was seen stays in
        // view.
        ScrollTo(scroll.x, scroll.y + (view.bottom - view.top) * 9 / 10);
    } else {
        // The hidden one whose top is nearest below the window, else the nearest anywhere.
        const auto distance = [&](const SelectedPlace& place) {
            // Measured from the top of the place to the nearer window edge; a top inside the
            // window gives 0.
            return place.rect.top >= view.bottom ? place.rect.top - view.bottom
                   : place.rect.top < view.top   ? view.top - place.rect.top
                                                 : 0;
        };
        const SelectedPlace* chosen = nullptr;
        // The first pass takes only places below the window. The second runs if there are none,
        // which leads back up to those above.
        for (int pass = 0; pass < 2 && !chosen; ++pass)
            for (const SelectedPlace& place : places)
                if (!place.visible && (pass == 1 || place.rect.top >= view.bottom) &&
                    (!chosen || distance(place) < distance(*chosen)))
                    chosen = &place;
        if (chosen && chosen->range) {
            // The caret's place at the range says where to scroll (the spotlight kept out of
            // it, which would only re-centre); then the cursor goes back.
            const DocPosition kept = cursor;
            DocPosition at = chosen->range->start;
            if (EnsurePositionLaidOut(at, false)) {
                const std::uint8_t spotlightWas = spotlight;
                spotlight = 0;
                // The cursor field is set directly, so the selection, the formats and the pending
                // word stay untouched, unlike with PlaceCursor.
                cursor = at;
                ComputeCaretPosition();
                ScrollToCaret(ScrollMode::Normal);
                spotlight = spotlightWas;
                cursor = kept;
                // Puts the caret back to the real cursor without scrolling, so the view stays at
                // the chosen range.
                ComputeCaretPosition();
            }
        } else if (chosen) {
            const POINT origin = ComputeScrollOrigin(chosen->rect, ScrollMode::Normal);
            ScrollTo(origin.x, origin.y);
        }
    }
    if (IsSpotlightActive() && SpotlightHalfBand(*this) > 0)
        RequestSpotlightRecentre(*this);
    Repaint();
    PopFlag();
}

}  // namespace model
