/*
 * Reads the state of a document into a plain value, the snapshot, and turns a snapshot into the
 * pixel geometry of a horizontal or vertical ruler. TakeRulerSnapshot gathers formats, page setup,
 * columns and the cursor's table row; RulerSnapshotsDiffer then tells whether two snapshots would
 * look different on one ruler. ComputeRulerLayout works from the snapshot and the ruler metrics,
 * not from the document, so a changed copy of a snapshot can be laid out while the document stays
 * as it is. Positions are kept in twips until the layout converts them at the snapshot's zoomed
 * pixels per inch.
 */
#include "docwindow/RulerModel.h"
#include "docwindow/Ruler.h"

#include <algorithm>
#include <cstring>

#include "layout/Pagination.h"
#include "model/Document.h"
#include "model/CompoundFragment.h"
#include "model/DocumentServices.h"
#include "model/TabStops.h"
#include "model/Tables.h"
#include "framework/base/Units.h"

namespace docwindow {

namespace {

// value × numerator / 1440, a remainder of at least half rounding up, as the document does.
int ScaleTwips(std::int64_t twips, int ppi) {
    // The product is formed in 64 bits so that long distances at a high zoom do not overflow. 720
    // twips at 96 pixels per inch give 69120 / 1440 = 48 pixels.
    const std::int64_t product = twips * ppi;
    std::int64_t quotient = product / 1440;
    // 8 twips at 96 give 768, which rounds up to 1 pixel, while 7 twips give 672 and stay 0. A
    // negative product has no positive remainder, so it is cut toward zero.
    if (product % 1440 >= 720)
        ++quotient;
    return static_cast<int>(quotient);
}

// The index is the measurement unit's number, and the last row serves every number outside 0 to 3.
// The same index goes to UnitHundredthsToTwips, so the order of the rows must not change.
constexpr RulerUnitInfo kUnits[] = {
    {" cm", 100, 16, 4, 6, true},
    {"\"", 100, 16, 8, 6, true},
    {" pt", 3600, 20, 6, 6, false},
    {" pi", 600, 16, 6, 6, false},
    {" mm", 2000, 16, 10, 6, true},
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The cell's own padding wins, then the row's default, and 0 when neither is set.
std::int32_t Padding(std::int32_t own, std::int32_t rowDefault) {
    const std::int32_t value = own != model::kMarginFromRow ? own : rowDefault;
    return value != model::kMarginFromRow ? value : 0;
}

// The cursor's row: the content ends and starts beside each cell edge, in twips from the text
// column's left edge, and the cell content's edges as the references of indents and tabs.
void FillTableEdges(model::TDoc& document, RulerSnapshot& s) {
    // Reads s.paragraph and s.textWidth, so both must be filled in before. Each early return
    // leaves what is not yet set at its initial value: unused cell pairs at kNoCellEdge and the
    // references at 0.
    const int par = s.paragraph;
    if (par < 0 || par >= document.ParagraphCount() || !document.IsInTable(par))
        return;
    const model::TTableRow* row = document.GetRowProps(par);
    if (!row)
        return;
    const model::TableRowRecord& r = row->record;
    const int count = row->CellCount();
    if (count < 1)
        return;
    // A row of three cells has four edges: the left of each cell and, for k == count, the right of
    // the last. Edges beyond kRulerCellPairs are left out.
    for (int k = 0; k <= count && k < kRulerCellPairs; ++k) {
        const std::int32_t at = k == count ? r.cells[count - 1].right : row->CellLeft(k);
        if (at == model::kEdgeNotComputed)
            return;
        // The outer edges have a cell on one side, so the missing side takes the row's default
        // padding. An edge at 3000 with 108 on both sides gives the pair 2892 and 3108.
        const std::int32_t before =
            k == 0 ? Padding(model::kMarginFromRow, r.margins[2]) : Padding(r.cells[k - 1].margins[2], r.margins[2]);
        const std::int32_t after =
            k == count ? Padding(model::kMarginFromRow, r.margins[0]) : Padding(r.cells[k].margins[0], r.margins[0]);
        s.cells[k][0] = at - before;
        s.cells[k][1] = at + after;
    }
    // The paragraph that ends a row lies in no cell, so it gets no references; the flag also makes
    // the hit test pass over indents and tabs.
    s.rowEnd = document.IsRowEndParagraph(par);
    if (s.rowEnd)
        return;
    const int cell = document.GetCellIndex(par);
    if (cell < 0 || cell >= count)
        return;
    const model::TableCell& c = r.cells[cell];
    // For a cell from 3000 to 6000 with padding 108 in a text width of 9000, the left reference is
    // 3108 and the right one 9000 - 5892 = 3108, measured inward from the text's right edge.
    s.leftReference = row->CellLeft(cell) + Padding(c.margins[0], r.margins[0]);
    s.rightReference = s.textWidth - (c.right - Padding(c.margins[2], r.margins[2]));
}

}  // namespace

// The cells array has no initialiser of its own. Unused pairs must hold the marker, since the hit
// test skips them by it and the comparison reads the array's bytes.
RulerSnapshot::RulerSnapshot() {
    for (auto& pair : cells)
        pair[0] = pair[1] = kNoCellEdge;
}

int RulerPixels(const RulerSnapshot& s, int twips, bool vertical) { return ScaleTwips(twips, vertical ? s.ppiY : s.ppiX); }

const RulerUnitInfo& GetRulerUnit(int unit) { return kUnits[unit >= 0 && unit <= 3 ? unit : 4]; }

// Doubles the label step until labels have room, then thins the ticks of the base step. For inches
// at 24 pixels per inch, the 24 pixel step exceeds the 16 needed for labels; 8 parts would be 3
// pixels apart, so 4 parts of 6 pixels remain.
RulerScale ComputeRulerScale(int unit, int pixelsPerInch) {
    const RulerUnitInfo& info = GetRulerUnit(unit);
    const int u = unit >= 0 && unit <= 3 ? unit : 4;
    auto pixelsOf = [&](int hundredths) { return ScaleTwips(UnitHundredthsToTwips(hundredths, u), pixelsPerInch); };
    RulerScale scale;
    scale.majorStep = info.baseStep;
    // The upper bound ends the loop when the pixels per inch are 0 and no step could become wide
    // enough.
    while (pixelsOf(scale.majorStep) < info.leastLabelGap && scale.majorStep < (1 << 28))
        scale.majorStep *= 2;
    scale.majorStepPixels = pixelsOf(scale.majorStep);
    int parts = info.subdivisions;
    const double base = static_cast<double>(UnitHundredthsToTwips(info.baseStep, u)) * pixelsPerInch / 1440.0;
    // The parts fall 8, 4, 2, 1, or 6, 2, 1, or 10, 5, 2, 1, until the ticks are far enough apart;
    // 1 means no ticks.
    while (parts > 1 && base / parts < info.leastTickGap)
        parts = parts == 4 || parts == 6 ? 2 : parts == 8 ? 4 : parts / 2;
    scale.subdivisions = parts;
    // This is a part of the base step even when the label step has been doubled.
    scale.minorStepPixels = static_cast<int>(base / parts);
    return scale;
}

RulerSnapshot TakeRulerSnapshot(model::TDoc& document, POINT textAreaOrigin, SIZE view) {
    RulerSnapshot s;
    const int count = document.ParagraphCount();
    int firstPar = document.cursor.paragraph;
    const bool selected = document.HasSelection() && document.selection && document.selection->Count() > 0;
    // The cursor may stand at either end of the selection, so the smaller paragraph number is the
    // first one selected.
    if (selected)
        firstPar = std::min(firstPar, document.selection->GetRange(0).start.paragraph);
    if (firstPar >= 0 && firstPar < count)
        s.first = document.Paragraph(firstPar)->format;
    else
        s.first = document.selectionParFormat;
    // Without a selection the cursor's paragraph is the whole story.
    s.common = selected ? document.selectionParFormat : s.first;
    document.GetCursorPageSetup(s.setup);
    s.paragraph = document.cursor.paragraph;
    s.offset = document.cursor.offset;
    s.page = document.cursor.page;
    s.line = document.cursor.line;
    // The parity comes from the number shown on the page, which can differ from the page's index.
    s.leftHandPage = (layout::ShownPageNumber(document, s.page) & 1) == 0;
    // From here on leftMargin means the margin that lies on the left of this page. Whoever writes
    // a dragged margin back must exchange the two again, as ApplyMode does.
    if (s.setup.mirrorMargins && s.leftHandPage)
        std::swap(s.setup.leftMargin, s.setup.rightMargin);
    s.pageRect = document.GetPageRect(std::max(0, s.page));
    s.zoom = document.Zoom();
    s.ppiX = document.ZoomedPpiX();
    s.ppiY = document.ZoomedPpiY();
    s.origin = textAreaOrigin;
    s.view = view;
    s.defaultTab = model::EffectiveDefaultTabWidth(document.defaultTabWidth);
    s.preview = document.printPreview != 0;
    s.whiteSpaceHidden = !s.preview && document.viewMode == 0 && model::GetDocumentServices().HideWhiteSpace();
    s.unit = MeasurementUnit();
    s.viewMode = document.viewMode;
    if (s.viewMode != 0) {
        std::int32_t gap = 0, widest = 0;
        document.GetLayoutExtent(gap, widest);
        s.sideSpace = gap;
    }
    // Margins that together exceed the page give a text width of 0, not a negative one.
    s.textWidth = std::max(0, s.setup.pageWidth - s.setup.leftMargin - s.setup.rightMargin);
    if (s.paragraph >= 0 && s.paragraph < count) {
        if (const model::TSection* section = document.GetSectionOfParagraph(s.paragraph)) {
            s.section = section->format;
            // The clamp keeps the column loops and the layout's array of gaps, which has
            // kMaxColumns - 1 places, within bounds.
            s.columnCount = std::clamp(section->format.columnCount, 1, model::kMaxColumns);
        }
    }
    // Must come after paragraph and textWidth are set, as the cell references are derived from
    // them.
    FillTableEdges(document, s);
    s.headerFooter = document.editedHeaderFooter;
    if (s.headerFooter) {
        std::uint32_t header = 0, footer = 0;
        document.GetPageHeaderFooter(s.page, header, footer);
        // An edited part that is not the page's header is taken to be its footer.
        s.footerEdited = header != s.headerFooter;
        s.column = -1;
    } else if (s.columnCount > 1 && s.viewMode == 0) {
        // The column whose extent (with the gap after it) holds the caret.
        const int x = document.PixelsToTwipsX(document.caret.position.x - s.pageRect.left) - s.setup.leftMargin;
        // Starts from the last column, so a caret to the right of all extents belongs there. With
        // columns 4000 wide and a gap of 720, x = 4500 falls in column 0 and x = 4800 in column 1.
        s.column = s.columnCount - 1;
        for (int c = 0; c < s.columnCount; ++c) {
            model::ColumnGeometry g;
            model::GetColumnGeometry(s.section, s.setup, c, g);
            if (x < g.x + g.width + g.gap) {
                s.column = c;
                break;
            }
        }
    }
    s.scroll = document.scroll;
    return s;
}

// Paragraph, offset and line are not compared, so moving the caret between places that look alike
// on the ruler causes no repaint. Scrolling counts only along the ruler's own direction.
bool RulerSnapshotsDiffer(const RulerSnapshot& a, const RulerSnapshot& b, bool vertical) {
    if (a.page != b.page || a.leftHandPage != b.leftHandPage || !SameRect(a.pageRect, b.pageRect) || a.origin.x != b.origin.x ||
        a.origin.y != b.origin.y || a.view.cx != b.view.cx || a.view.cy != b.view.cy || a.zoom != b.zoom ||
        a.ppiX != b.ppiX || a.ppiY != b.ppiY || a.whiteSpaceHidden != b.whiteSpaceHidden || a.preview != b.preview ||
        a.unit != b.unit || a.viewMode != b.viewMode)
        return true;
    if (vertical)
        return a.setup.pageHeight != b.setup.pageHeight || a.setup.topMargin != b.setup.topMargin ||
               a.setup.bottomMargin != b.setup.bottomMargin || a.setup.headerDistance != b.setup.headerDistance ||
               a.setup.footerDistance != b.setup.footerDistance || a.headerFooter != b.headerFooter ||
               a.footerEdited != b.footerEdited || a.scroll.y != b.scroll.y;
    return !model::ParFormatsEqual(a.common, b.common) || !model::ParFormatsEqual(a.first, b.first) ||
           a.setup.pageWidth != b.setup.pageWidth || a.setup.leftMargin != b.setup.leftMargin ||
           a.setup.rightMargin != b.setup.rightMargin || a.setup.mirrorMargins != b.setup.mirrorMargins ||
           a.scroll.x != b.scroll.x || a.defaultTab != b.defaultTab || a.sideSpace != b.sideSpace ||
           a.textWidth != b.textWidth || a.columnCount != b.columnCount || !(a.section == b.section) || a.column != b.column ||
           a.rowEnd != b.rowEnd || std::memcmp(a.cells, b.cells, sizeof a.cells) != 0 ||
           a.leftReference != b.leftReference || a.rightReference != b.rightReference;
}

RulerLayout ComputeRulerLayout(const RulerSnapshot& s, bool vertical) {
    RulerLayout l;
    const RulerMetrics& m = GetRulerMetrics();
    const int grip = m.MarginGrip;
    if (!vertical) {
        const int top = m.HorizontalBandTop, height = m.HorizontalBandHeight;
        const bool draft = s.viewMode == 1 || s.viewMode == 2;
        const int pageLeft = s.origin.x + s.pageRect.left - s.scroll.x;
        int pageWidth = RulerPixels(s, s.setup.pageWidth);
        // In view mode 1 the page is the text with the side space on both sides; the other modes
        // take the width from the page setup.
        if (s.viewMode == 1)
            pageWidth = RulerPixels(s, s.textWidth + 2 * s.sideSpace);
        l.page = RECT{pageLeft, top, pageLeft + pageWidth, top + height};
        const int leftWidth = RulerPixels(s, draft ? s.sideSpace : s.setup.leftMargin);
        const int rightWidth = RulerPixels(s, draft ? s.sideSpace : s.setup.rightMargin);
        l.leftMargin = RECT{l.page.left, top, l.page.left + leftWidth, top + height};
        l.rightMargin = RECT{l.page.right - rightWidth, top, l.page.right, top + height};
        // If the margins cross, the band becomes empty instead of turning inside out.
        l.band = RECT{l.leftMargin.right, top, std::max(l.leftMargin.right, l.rightMargin.left), top + height};
        // The band has taken the full margin edge by now, so shortening the margin areas leaves a
        // strip at each side that the hit test treats as the grip. With a grip of 3, a margin from
        // 0 to 96 becomes 0 to 93.
        l.leftMargin.right = std::max(l.leftMargin.left, l.leftMargin.right - grip);
        l.rightMargin.left = std::min(l.rightMargin.right, l.rightMargin.left + grip);
        l.bandColumn = RECT{l.band.left, 0, l.band.right, TRuler::kThickness};
        // Reaches over the right margin to the page's end and over the ruler's whole thickness; a
        // stop dragged out of it counts as removed.
        l.tabDrag = RECT{l.band.left, 0, l.page.right, TRuler::kThickness};
        l.scale = ComputeRulerScale(s.unit, s.ppiX);
        l.columnWidth = s.textWidth;
        if (s.columnCount > 1 && s.column >= 0 && !draft) {
            model::ColumnGeometry g;
            model::GetColumnGeometry(s.section, s.setup, s.column, g);
            l.columnLeft = RulerPixels(s, g.x);
            l.columnRight = RulerPixels(s, std::max(0, s.textWidth - g.x - g.width));
            l.columnWidth = g.width;
        }
        if (s.columnCount > 1 && !draft) {
            for (int c = 0; c + 1 < s.columnCount; ++c) {
                model::ColumnGeometry a, b;
                model::GetColumnGeometry(s.section, s.setup, c, a);
                model::GetColumnGeometry(s.section, s.setup, c + 1, b);
                l.gaps[l.gapCount++] = RECT{l.band.left + RulerPixels(s, a.x + a.width), top,
                                            l.band.left + RulerPixels(s, b.x), top + height};
            }
        }
        // The scale starts at the caret's text column, so indents and tabs are measured from
        // there, while the gaps above stay relative to the band.
        l.zero = l.band.left + l.columnLeft;
        l.scaleAfter = draft ? RulerPixels(s, s.textWidth)
                             : RulerPixels(s, s.setup.pageWidth - s.setup.leftMargin) - l.columnLeft;
        l.scaleBefore = s.viewMode == 0 ? leftWidth : 0;
        const int left = model::GetParFormatAttr(s.first, model::ParAttr::LeftIndent);
        const int firstLine = model::GetParFormatAttr(s.first, model::ParAttr::FirstIndent);
        const int right = model::GetParFormatAttr(s.first, model::ParAttr::RightIndent);
        // The first-line marker stands at the sum of both indents, so if either is mixed both are
        // taken from the first paragraph.
        l.indentsMixed = model::IsParFormatAttrMixed(s.common, model::ParAttr::LeftIndent) ||
                         model::IsParFormatAttrMixed(s.common, model::ParAttr::FirstIndent);
        l.rightMixed = model::IsParFormatAttrMixed(s.common, model::ParAttr::RightIndent);
        const int cl = l.indentsMixed ? left : model::GetParFormatAttr(s.common, model::ParAttr::LeftIndent);
        const int cf = l.indentsMixed ? firstLine : model::GetParFormatAttr(s.common, model::ParAttr::FirstIndent);
        const int cr = l.rightMixed ? right : model::GetParFormatAttr(s.common, model::ParAttr::RightIndent);
        l.leftIndentX = l.zero + RulerPixels(s, s.leftReference + cl);
        // The first-line indent is relative to the left one: 720 and -360 at 96 pixels per inch
        // put the markers 48 and 24 pixels from the reference.
        l.firstIndentX = l.zero + RulerPixels(s, s.leftReference + cl + cf);
        l.rightIndentX = l.band.right - l.columnRight - RulerPixels(s, s.rightReference + cr);
        return l;
    }
    const int left = m.VerticalBandLeft, width = m.VerticalBandWidth;
    const int pageTop = s.origin.y + s.pageRect.top - s.scroll.y;
    const int pageHeight = RulerPixels(s, s.setup.pageHeight, true);
    l.page = RECT{left, pageTop, left + width, pageTop + pageHeight};
    int topEnd = s.setup.topMargin, bottomStart = s.setup.pageHeight - s.setup.bottomMargin;
    int zero = s.setup.topMargin;
    // With a header edited the band runs from the header distance to the top margin, and is empty
    // if the header distance is the larger.
    if (s.headerFooter && !s.footerEdited) {
        topEnd = s.setup.headerDistance;
        bottomStart = std::max(s.setup.topMargin, s.setup.headerDistance);
        zero = s.setup.headerDistance;
    } else if (s.headerFooter) {
        // On a page 15840 high with bottom margin 1440 and footer distance 720, the band runs from
        // 14400 to 15120 and the scale's zero is at 14400.
        topEnd = std::min(s.setup.pageHeight - s.setup.bottomMargin, s.setup.pageHeight - s.setup.footerDistance);
        bottomStart = s.setup.pageHeight - s.setup.footerDistance;
        zero = s.setup.pageHeight - std::max(s.setup.bottomMargin, s.setup.footerDistance);
    }
    l.scale = ComputeRulerScale(s.unit, s.ppiY);
    // With the white space hidden there are no margin areas; the band is the page less 100 twips
    // at each end, which is why the scale loses 200.
    if (s.whiteSpaceHidden) {
        const int inset = RulerPixels(s, 100, true);
        l.page = RECT{left, s.origin.y + s.pageRect.top - s.scroll.y + inset, left + width,
                      s.origin.y + s.pageRect.bottom - s.scroll.y - inset};
        l.band = l.page;
        l.zero = l.page.top;
        l.scaleAfter = RulerPixels(s, std::max(0, s.setup.pageHeight - 200), true);
        return l;
    }
    l.topMargin = RECT{left, pageTop, left + width, pageTop + RulerPixels(s, topEnd, true)};
    l.bottomMargin = RECT{left, pageTop + RulerPixels(s, bottomStart, true), left + width, l.page.bottom};
    l.band = RECT{left, l.topMargin.bottom, left + width, std::max(l.topMargin.bottom, l.bottomMargin.top)};
    l.topMargin.bottom = std::max(l.topMargin.top, l.topMargin.bottom - grip);
    l.bottomMargin.top = std::min(l.bottomMargin.bottom, l.bottomMargin.top + grip);
    l.zero = pageTop + RulerPixels(s, zero, true);
    l.scaleBefore = RulerPixels(s, zero, true);
    l.scaleAfter = RulerPixels(s, s.setup.pageHeight - zero, true);
    return l;
}

}  // namespace docwindow
