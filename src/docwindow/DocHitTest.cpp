// The hit test of the document window: the page under a point, the boxes and the text box there,
// the table and cell, the line and the positions in it, the selection and the objects at the
// text position. It reads the document and the window's mouse state and writes only its record.
#include "docwindow/DocHitTest.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "docwindow/DocForm.h"
#include "docwindow/DocWindowServices.h"
#include "editing/fields/FieldIndex.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/Clusters.h"
#include "layout/LineBidi.h"
#include "layout/Lines.h"
#include "layout/Measure.h"
#include "layout/PaintBoxes.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/DocView.h"
#include "model/FormatRecords.h"
#include "model/Document.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"
#include "model/ViewState.h"
#include "model/TextExtraction.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"
#include "platform/User.h"

namespace docwindow {

namespace {

constexpr int kSelectionBarReach = 8, kListSelectionBarReach = 4;
constexpr int kPageGapStrip = 5, kWidePageGapStrip = 10;
constexpr int kTableReachX = 30, kTableReachY = 15;
constexpr int kCollapseMarkReach = 2 * 9;
constexpr int kBodyTextLevel = 9;
constexpr int kWrapVertexSquare = 7;

bool Holds(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The box's top-left corner in canvas pixels.
bool IsAncestorOrSelf(const layout::TBox* ancestor, const layout::TBox* box) {
    for (; box; box = box->Parent)
        if (box == ancestor)
            return true;
    return false;
}

layout::TBox* HeaderFooterArea(layout::TBox* box) {
    layout::TBox* outer = nullptr;
    for (; box; box = box->Parent)
        if (box->AreaKind == layout::AreaKind::HeaderFooter)
            outer = box;
    return outer;
}

// A line's left and top in canvas pixels and the x of each of its character boundaries.
struct LineGeometry {
    int left = 0, top = 0, height = 1;
    int last = 0;  // the boundary after the last character the caret may stand before
    std::vector<int> edges;
    // A line with right-to-left text as shown; edges stay in stored order.
    std::optional<layout::TVisualLine> shown;
};

void MeasureLine(model::TDoc& doc, layout::TLine& line, LineGeometry& out) {
    const POINT origin = CanvasOrigin(line.Box);
    out.left = origin.x + doc.TwipsToPixelsX(line.Box->Insets.left);
    out.top = origin.y + doc.TwipsToPixelsY(line.Top);
    out.height = layout::GetLinePixelHeight(line);
    int last = line.CharCount;
    // The caret stands before a line's final break and before the paragraph's end mark.
    if (last > 0 && model::IsBreakCode(line.CharAt(last - 1)))
        --last;
    if (line.Par && line.CharOffset + last >= doc.ParLength(line.Par->index))
        last = std::max(0, std::min(last, doc.ParLength(line.Par->index) - 1 - line.CharOffset));
    out.last = last;
    out.edges.resize(static_cast<std::size_t>(last) + 1);
    for (int i = 0; i <= last; ++i)
        out.edges[static_cast<std::size_t>(i)] = out.left + doc.ApplyZoom(layout::GetCharXInLine(line, i));
    out.shown.reset();
    if (layout::LineIsReordered(line))
        out.shown.emplace(layout::ScreenVisualLine(line, out.left));
}

// The line of a text box under a canvas point: from the last line, the first whose top lies at
// or above the point (the first line always); of the pieces of a line split by a floating
// shape, the last whose left edge lies at or left of the point.
layout::TLine* LineUnder(model::TDoc& doc, layout::TBox& box, POINT canvas) {
    const POINT origin = CanvasOrigin(&box);
    layout::TLine* found = nullptr;
    int index = -1;
    for (int i = box.LineCount() - 1; i >= 0; --i) {
        layout::TLine* line = box.LineAt(i);
        if (!line || !line->Par)
            continue;
        found = line;
        index = i;
        if (origin.y + doc.TwipsToPixelsY(line->Top) <= canvas.y)
            break;
    }
    // Left of the drop cap's right edge, a line beside the drop cap stands for the drop cap.
    if (found && layout::IsLineBesideDropCap(*found))
        if (layout::TLine* dropCap = layout::LineAt(*found->Par, 0); dropCap && dropCap->Box &&
                                                                     canvas.x < CanvasRect(dropCap->Box).right)
            return dropCap;
    if (!found || !(found->Flags & layout::LineFlag::Segment))
        return found;
    // Pieces of one visual line share their top.
    layout::TLine* best = found;
    for (int i = index; i >= 0; --i) {
        layout::TLine* line = box.LineAt(i);
        if (!line || !line->Par || line->Top != found->Top)
            break;
        const int left = origin.x + doc.TwipsToPixelsX(box.Insets.left) + doc.ApplyZoom(layout::GetCharXInLine(*line, 0));
        best = line;
        if (left <= canvas.x)
            break;
    }
    return best;
}

// The width of the list number before a line's text, in screen pixels.
int ListNumberPixels(const model::TDoc& doc, const layout::TLine& line) {
    return layout::ListNumberWidth(line) * layout::ScreenZoom(doc) / 1600;
}

// A heading of the main text outside tables.
bool IsHeading(const model::TDoc& doc, int paragraph) {
    return doc.GetStoryOfParagraph(paragraph) == model::Story::Main && !doc.IsInTable(paragraph) &&
           model::OutlineLevelOf(doc, paragraph) < kBodyTextLevel;
}

// The run of characters around a position up to white space, less the punctuation that ends a
// sentence, when it reads as a web or mail address.
void FindWebAddress(const model::TPar& par, const model::DocPosition& at, WebAddressSpan& out) {
    const auto* text = static_cast<const unsigned char*>(par.PlainText().Data());
    const int length = par.Length();
    if (!text || at.offset < 0 || at.offset > length)
        return;
    auto part = [&](int i) { return text[i] > ' ' && text[i] != '"' && text[i] != '<' && text[i] != '>'; };
    int from = at.offset, to = at.offset;
    while (from > 0 && part(from - 1))
        --from;
    while (to < length && part(to))
        ++to;
    while (to > from && std::strchr(".,;:!?)]}'", text[to - 1]))
        --to;
    while (from < to && std::strchr("([{'", text[from]))
        ++from;
    if (to - from < 4 || at.offset < from || at.offset > to)
        return;
    std::u16string word;
    for (int i = from; i < to; ++i)
        word += static_cast<char16_t>(text[i]);
    if (!model::LooksLikeWebAddress(word))
        return;
    out.start = model::DocPosition{par.index, from, at.page, at.line};
    out.length = to - from;
}

bool SelectedRangeHolds(const model::TCompoundFragment& selection, const model::DocPosition& p) {
    for (int i = 0; i < selection.Count(); ++i) {
        const model::DocRange& r = selection.GetRange(i);
        if (!PlaceBefore(p, r.start) && PlaceBefore(p, r.end))
            return true;
    }
    return false;
}

constexpr int kHandleSize = 8;

// A table part's cells' extent on the canvas (its box may span the whole column).
RECT TableCanvasRect(const layout::TBox* table) {
    const POINT o = CanvasOrigin(table);
    RECT r = static_cast<const layout::TTableBox*>(table)->ScreenExtent;
    if (r.right <= r.left)
        return CanvasRect(table);
    OffsetRect(&r, o.x, o.y);
    return r;
}

// The part of a table (by its first paragraph) on the page whose rectangle, widened 30 pixels
// each side and 15 above and below, holds the point.
layout::TBox* TablePartNear(layout::TBox& box, int table, POINT canvas) {
    for (int i = 0; i < box.Count(); ++i) {
        layout::TBox* sub = box.SubBox(i);
        if (sub->Kind == layout::BoxKind::Table && static_cast<layout::TTableBox*>(sub)->CellIndex == table) {
            RECT r = TableCanvasRect(sub);
            InflateRect(&r, kTableReachX, kTableReachY);
            if (Holds(r, canvas))
                return sub;
        }
        if (layout::TBox* found = TablePartNear(*sub, table, canvas))
            return found;
    }
    return nullptr;
}

// The drawn cells of a table part (not row ends, not covered cells), in order.
void TableCells(layout::TBox& box, std::vector<layout::TCellBox*>& out) {
    for (int i = 0; i < box.Count(); ++i) {
        layout::TBox* sub = box.SubBox(i);
        if (sub->Kind == layout::BoxKind::Cell) {
            if (!(sub->BoxFlags & (layout::BoxFlag::RowEnd | layout::BoxFlag::CoveredCell)))
                out.push_back(static_cast<layout::TCellBox*>(sub));
        } else if (sub->Kind != layout::BoxKind::Table) {
            TableCells(*sub, out);
        }
    }
}

// Cell borders: the boxes depth first, each box before its children and the children from the
// last; the first cell whose bottom, right or left strip holds the point.
bool CellBorderIn(layout::TBox& box, POINT p, HitInfo& info) {
    if (box.Kind == layout::BoxKind::Cell && !(box.BoxFlags & (layout::BoxFlag::RowEnd | layout::BoxFlag::CoveredCell))) {
        const RECT r = CanvasRect(&box);
        const int h = r.bottom - r.top;
        const RECT bottom{r.left, r.bottom - 2, r.right, r.bottom + 2};
        if (!Holds(bottom, p)) {
            const RECT left{r.left - 2, r.top + 2, r.left + 2, r.top + 2 + std::max(1, h - 4)};
            const RECT right{left.left + (r.right - r.left), left.top, left.right + (r.right - r.left), left.bottom};
            if (Holds(right, p)) {
                info.CellBorder = 5;
                info.GrabX = r.right - p.x;
            } else if (Holds(left, p)) {
                info.CellBorder = 4;
                info.GrabX = r.left - p.x;
            }
        } else if (box.BoxFlags & layout::BoxFlag::CellComplete) {
            // Only where the cell ends on this page can its row's height be dragged.
            info.CellBorder = 7;
            info.GrabY = r.bottom - p.y;
        }
        if (info.CellBorder) {
            info.BorderCell = &box;
            return true;
        }
    }
    for (int i = box.Count() - 1; i >= 0; --i)
        if (CellBorderIn(*box.SubBox(i), p, info))
            return true;
    return false;
}

// A cell of a table in the part of the page not being edited (the body while a header or
// footer is edited, a header or footer otherwise).
bool CellInactive(const model::TDoc& doc, const layout::TBox& cell) {
    return doc.IsParagraphInactive(static_cast<const layout::TCellBox&>(cell).CellRange.start.paragraph);
}

// The first cell border under the point; a border of an inactive cell is no border.
void FindCellBorder(model::TDoc& doc, layout::TPage& page, POINT canvas, HitInfo& info) {
    for (int i = page.Count() - 1; i >= 0; --i)
        if (CellBorderIn(*page.SubBox(i), canvas, info)) {
            if (CellInactive(doc, *info.BorderCell)) {
                info.CellBorder = 0;
                info.BorderCell = nullptr;
                info.GrabX = info.GrabY = 0;
            }
            return;
        }
}

// The move and resize handles of a table part and its row and column insertion marks.
void FindTableHandles(model::TDoc& doc, const TableInsertMark& hovered, layout::TTableBox& table, POINT canvas, bool continuous,
                      HitInfo& info) {
    const POINT origin = CanvasOrigin(&table);
    const RECT& e = table.ScreenExtent;
    RECT move = table.MoveHandle, resize = table.ResizeHandle;
    OffsetRect(&move, origin.x, origin.y);
    OffsetRect(&resize, origin.x, origin.y);
    if (!continuous && move.right > move.left && Holds(move, canvas)) {
        info.OnTableMoveHandle = true;
        info.GrabX = origin.x + e.left - canvas.x;
        info.GrabY = origin.y + e.top - canvas.y;
        return;
    }
    if (resize.right > resize.left && Holds(resize, canvas)) {
        info.OnTableResizeHandle = true;
        info.GrabX = canvas.x - (origin.x + e.right);
        info.GrabY = canvas.y - (origin.y + e.bottom);
    }
    // A mark being hovered stays while the pointer is on it.
    if (hovered.kind && hovered.tableParagraph == table.CellIndex && Holds(hovered.rect, canvas)) {
        info.InsertMark = hovered;
        return;
    }
    std::vector<layout::TCellBox*> cells;
    TableCells(table, cells);
    if (cells.empty())
        return;
    struct RowPlace {
        model::TTableRow* row;
        RECT r;  // from the first cell's left and the row's top to the row's right and bottom
    };
    std::vector<RowPlace> rows;
    int tableLeft = INT_MAX;
    for (layout::TCellBox* cell : cells) {
        const RECT r = CanvasRect(cell);
        tableLeft = std::min<int>(tableLeft, r.left);
        if (rows.empty() || rows.back().row != cell->Row)
            rows.push_back(RowPlace{cell->Row, r});
        RECT& row = rows.back().r;
        row = RECT{std::min(row.left, r.left), std::min(row.top, r.top), std::max(row.right, r.right), std::max(row.bottom, r.bottom)};
    }
    constexpr int kMark = 20;
    auto rowMark = [&](const RowPlace& place, int y, model::TTableRow* before) {
        if (canvas.x < place.r.left - 3 || canvas.x > place.r.left || std::abs(canvas.y - y) >= 4)
            return false;
        info.InsertMark.kind = 1;
        info.InsertMark.rect = RECT{tableLeft - kMark, y - kMark / 2, tableLeft, y + kMark / 2};
        info.InsertMark.tableParagraph = table.CellIndex;
        info.InsertMark.beforeRow = before;
        info.InsertMark.rowLineLength = place.r.right - place.r.left + 2;
        return true;
    };
    for (const RowPlace& place : rows)
        if (rowMark(place, place.r.top, place.row))
            return;
    if ((table.BoxFlags & layout::BoxFlag::TableLastRow) && rowMark(rows.back(), rows.back().r.bottom, nullptr))
        return;
    if (!(table.BoxFlags & layout::BoxFlag::TableStarts) || std::abs(canvas.y - rows.front().r.top) >= 4)
        return;
    // The column edges of every row (rows may differ in their cells), placed from the table's
    // left origin as the first row's first cell shows it.
    const layout::TCellBox& first = *cells.front();
    if (!first.Row || first.CellIndex < 0 || first.CellIndex >= first.Row->CellCount())
        return;
    const std::int32_t firstTwips = first.Row->CellLeft(first.CellIndex);
    const int firstLeft = CanvasRect(&first).left;
    for (const std::int32_t twips : doc.GetTableColumnEdges(table.CellIndex, true)) {
        const int x = firstLeft + doc.TwipsToPixelsX(twips - firstTwips);
        if (std::abs(canvas.x - x) < 4) {
            info.InsertMark.kind = 2;
            info.InsertMark.rect = RECT{x - kMark / 2, rows.front().r.top - kMark, x + kMark / 2, rows.front().r.top};
            info.InsertMark.tableParagraph = table.CellIndex;
            info.InsertMark.columnEdge = twips;
            info.InsertMark.rowLineLength = 0;
            return;
        }
    }
}

// The edge tolerance of 3 pixels at 96 pixels per inch, scaled to the screen.
int EdgeTolerance() {
    HDC screen = GetDC(nullptr);
    const int ppi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return std::max(1, 3 * (ppi > 0 ? ppi : 96) / 96);
}

// The wrap polygon's vertex (its 7-pixel square) and edge (within the edge tolerance) under
// the point, the polygon closed by its first vertex again, walked from the last real vertex
// down; the vertex being dragged in its dragged place.
void FindWrapPoint(const model::TDoc& doc, const layout::TPage& page, const model::TShape& shape, POINT p, int dragIndex,
                   POINT dragPoint, HitInfo& info) {
    std::vector<POINT> polygon = shape.Props().HasWrapPolygon() ? shape.Props().wrapPolygon : model::DefaultWrapPolygon();
    if (dragIndex >= 0 && dragIndex < static_cast<int>(polygon.size()))
        polygon[static_cast<std::size_t>(dragIndex)] = dragPoint;
    else if (dragIndex != INT32_MIN && dragIndex < 0 && -dragIndex <= static_cast<int>(polygon.size()))
        polygon.insert(polygon.begin() - dragIndex, dragPoint);
    if (polygon.size() < 2)
        return;
    const RECT r = ShapeCanvasRect(doc, page, shape);
    const int w = std::max<int>(1, r.right - r.left), h = std::max<int>(1, r.bottom - r.top);
    std::vector<POINT> screen;
    for (const POINT& v : polygon)
        screen.push_back(POINT{r.left + static_cast<int>(static_cast<std::int64_t>(v.x) * w / model::kWrapUnit),
                               r.top + static_cast<int>(static_cast<std::int64_t>(v.y) * h / model::kWrapUnit)});
    screen.push_back(screen.front());
    const int tolerance = EdgeTolerance();
    bool edgeFound = false;
    for (int n = static_cast<int>(screen.size()) - 2; n >= 0; --n) {
        const POINT a = screen[static_cast<std::size_t>(n)], b = screen[static_cast<std::size_t>(n) + 1];
        if (info.WrapPoint < 0 && std::abs(p.x - a.x) <= kWrapVertexSquare / 2 && std::abs(p.y - a.y) <= kWrapVertexSquare / 2) {
            info.WrapPoint = n;
            if (!edgeFound) {
                info.WrapX = polygon[static_cast<std::size_t>(n)].x;
                info.WrapY = polygon[static_cast<std::size_t>(n)].y;
            }
        }
        if (!edgeFound) {
            // The distance from the point to the segment.
            const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
            double t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
            if (ex * ex + ey * ey <= static_cast<double>(tolerance) * tolerance) {
                edgeFound = true;
                info.WrapEdge = n + 1;
                const POINT at = WrapPolygonPoint(doc, page.ScreenBounds, shape, p);
                info.WrapX = at.x;
                info.WrapY = at.y;
            }
        }
    }
}

}  // namespace

bool PlaceBefore(const model::DocPosition& a, const model::DocPosition& b) {
    return a.paragraph < b.paragraph || (a.paragraph == b.paragraph && a.offset < b.offset);
}

bool SamePlace(const model::DocPosition& a, const model::DocPosition& b) {
    return a.paragraph == b.paragraph && a.offset == b.offset;
}

POINT CanvasOrigin(const layout::TBox* box) { return layout::MapBoxScreenPointToAncestor(box, POINT{0, 0}, nullptr); }

RECT CanvasRect(const layout::TBox* box) {
    const POINT o = CanvasOrigin(box);
    return RECT{o.x, o.y, o.x + box->ScreenBounds.right - box->ScreenBounds.left,
                o.y + box->ScreenBounds.bottom - box->ScreenBounds.top};
}

RECT ShapeCanvasRect(const model::TDoc& doc, const layout::TPage& page, const model::TShape& shape) {
    const int x = page.ScreenBounds.left, y = page.ScreenBounds.top;
    return RECT{x + doc.TwipsToPixelsX(shape.rect.left), y + doc.TwipsToPixelsY(shape.rect.top),
                x + doc.TwipsToPixelsX(shape.rect.right), y + doc.TwipsToPixelsY(shape.rect.bottom)};
}

POINT WrapPolygonPoint(const model::TDoc& doc, const RECT& pageBounds, const model::TShape& shape, POINT canvas) {
    const int tx = doc.PixelsToTwipsX(canvas.x - pageBounds.left) - shape.rect.left;
    const int ty = doc.PixelsToTwipsY(canvas.y - pageBounds.top) - shape.rect.top;
    const int tw = std::max<int>(1, shape.rect.right - shape.rect.left);
    const int th = std::max<int>(1, shape.rect.bottom - shape.rect.top);
    return POINT{static_cast<LONG>(static_cast<std::int64_t>(tx) * model::kWrapUnit / tw),
                 static_cast<LONG>(static_cast<std::int64_t>(ty) * model::kWrapUnit / th)};
}

std::uint8_t ShapeHandleAt(const RECT& r, POINT p) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const bool middlesX = w >= 3 * kHandleSize, middlesY = h >= 3 * kHandleSize;
    const int s = kHandleSize;
    const RECT squares[9] = {{},
                             {r.left, r.top, r.left + s, r.top + s},
                             {cx - s / 2, r.top, cx + s / 2, r.top + s},
                             {r.right - s, r.top, r.right, r.top + s},
                             {r.left, cy - s / 2, r.left + s, cy + s / 2},
                             {r.right - s, cy - s / 2, r.right, cy + s / 2},
                             {r.left, r.bottom - s, r.left + s, r.bottom},
                             {cx - s / 2, r.bottom - s, cx + s / 2, r.bottom},
                             {r.right - s, r.bottom - s, r.right, r.bottom}};
    std::uint8_t found = 0;
    for (std::uint8_t k = 1; k <= 8; ++k) {
        if (((k == 2 || k == 7) && !middlesX) || ((k == 4 || k == 5) && !middlesY))
            continue;
        if (Holds(squares[k], p))
            found = k;  // the higher number wins where squares overlap
    }
    return found;
}

std::uint8_t PictureHandleAt(const RECT& r, POINT p) {
    const int s = kHandleSize;
    const int cx = (r.left + r.right) / 2 - s / 2, cy = (r.top + r.bottom) / 2 - s / 2;
    const POINT squares[9] = {{},
                              {r.left, r.top},       {cx, r.top},       {r.right - s, r.top},
                              {r.left, cy},          {r.right - s, cy}, {r.left, r.bottom - s},
                              {cx, r.bottom - s},    {r.right - s, r.bottom - s}};
    std::uint8_t best = 0;
    int bestDistance = INT_MAX;
    for (std::uint8_t k = 1; k <= 8; ++k) {
        const RECT zone{squares[k].x - 4, squares[k].y - 4, squares[k].x - 4 + 2 * s, squares[k].y - 4 + 2 * s};
        if (!Holds(zone, p))
            continue;
        const int distance = std::abs(p.x - (zone.left + s)) + std::abs(p.y - (zone.top + s));
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = k;
        }
    }
    return best;
}

RECT ResizePictureRect(const RECT& start, int h, POINT point, const PictureResizeLimits& limits, bool lockRatio,
                       double ratio) {
    RECT r = start;
    const bool left = h == 1 || h == 4 || h == 6, right = h == 3 || h == 5 || h == 8;
    const bool top = h == 1 || h == 2 || h == 3, bottom = h == 6 || h == 7 || h == 8;
    int width = start.right - start.left, height = start.bottom - start.top;
    if (left)
        width = start.right - point.x;
    else if (right)
        width = point.x - start.left;
    if (top)
        height = start.bottom - point.y;
    else if (bottom)
        height = point.y - start.top;
    width = std::clamp(width, limits.minWidth, std::max(limits.minWidth, limits.maxWidth));
    height = std::clamp(height, limits.minHeight, std::max(limits.minHeight, limits.maxHeight));
    if (lockRatio && ratio > 0 && (left || right) && (top || bottom)) {
        // Narrower than the proportions: the width follows the height; wider: the height.
        if (width < height * ratio)
            width = static_cast<int>(std::lround(height * ratio));
        else if (width > height * ratio)
            height = static_cast<int>(std::lround(width / ratio));
    }
    if (left)
        r.left = r.right - width;
    else
        r.right = r.left + width;
    if (top)
        r.top = r.bottom - height;
    else
        r.bottom = r.top + height;
    return r;
}

HeaderFooterSpot HeaderFooterSpotOf(model::TDoc& doc, layout::TBox* box) {
    layout::TBox* area = nullptr;
    layout::TPage* page = nullptr;
    for (; box; box = box->Parent) {
        if (box->AreaKind == layout::AreaKind::HeaderFooter)
            area = box;
        if (box->Kind == layout::BoxKind::Page)
            page = static_cast<layout::TPage*>(box);
    }
    HeaderFooterSpot spot;
    if (!area || !page)
        return spot;
    spot.index = doc.pages.IndexOf(page);
    if (spot.index < 0)
        return spot;
    spot.page = page;
    spot.header = area == page->HeaderBox;
    return spot;
}

namespace {

// What the hit's text positions hold in the paragraph they lie in: a space under the point, and
// a web or mail address written as text around the caret position.
void DescribeTextAt(model::TDoc& doc, const model::TPar& par, HitInfo& info) {
    if (info.CharPos.offset < doc.ParLength(info.CharPos.paragraph) && par.PlainText().Data()[info.CharPos.offset] == ' ')
        info.CharPos.offset = kSpaceCharOffset;
    FindWebAddress(par, info.CaretPos, info.WebAddress);
    info.OnWebAddress = info.InLineHeight && info.InLineExtent && info.WebAddress.length > 0 &&
                        info.CaretPos.offset < info.WebAddress.start.offset + info.WebAddress.length;
}

// Fields, links and notes at the hit's text position; beyondPoint tells whether a field that
// starts at a position lies right of the point, and so does not count yet.
template <typename BeyondPoint>
void FindFieldsAt(model::TDoc& doc, HitInfo& info, const BeyondPoint& beyondPoint) {
    auto fieldAt = [&](const model::DocPosition& at, int kind, int code) -> model::TField* {
        model::DocRange range{};
        model::TField* field = editing::FindField(doc, at, &range, kind, code < 0 ? editing::kAnyFieldCode : code);
        if (field && range.start.paragraph == at.paragraph && range.start.offset == at.offset && beyondPoint(at))
            return nullptr;
        return field;
    };
    info.Field = fieldAt(info.SpanPos, model::FieldKind::Field, -1);
    info.Hyperlink = fieldAt(info.SpanPos, model::FieldKind::Field, model::kWordFieldHyperlink);
    info.NoteBody = fieldAt(info.SpanPos, model::FieldKind::NoteBody, -1);
    const model::DocPosition refAt = info.CharPos.offset == kSpaceCharOffset ? info.SpanPos : info.CharPos;
    info.NoteRef = fieldAt(refAt, model::FieldKind::NoteReference, -1);
    const int story = doc.GetStoryOfParagraph(info.SpanPos.paragraph);
    if (story == model::Story::Footnotes || story == model::Story::Endnotes)
        info.NoteNumber = fieldAt(refAt, model::FieldKind::NoteNumber, -1);
}

}  // namespace

bool TDocForm::HitTest(int x, int y, HitInfo& info, std::uint8_t areaMask) {
    info = HitInfo{};
    info.CaretPos.paragraph = kNoHitParagraph;
    info.CaretPos.page = -1;
    if (!Doc)
        return false;
    model::TDoc& doc = *Doc;
    DocWindowServices& services = GetDocWindowServices();
    const bool fromKeyboard = HasFlag(DocFlag::KeyboardMenu);
    const POINT canvas = ClientToDoc(POINT{x, y});
    const bool continuous = doc.viewMode != model::ViewMode::PrintLayout;

    layout::TPage* page = nullptr;
    int pageIndex = -1;
    if (fromKeyboard) {
        info.CaretPos = doc.cursor;
        info.InSelection = doc.HasSelection();
    } else {
        const int count = doc.pages.Count();
        for (int i = 0; i < count && !page && !info.OnPageGap; ++i) {
            auto* candidate = doc.pages.GetAs<layout::TPage>(i);
            const RECT& r = candidate->ScreenBounds;
            if (!continuous && !services.FullScreen()) {
                const int strip = !candidate->Trimmed && r.top <= kWidePageGapStrip ? kWidePageGapStrip : kPageGapStrip;
                // The strip reaches down over the page's first row of pixels.
                if (Holds(RECT{r.left, r.top - strip, r.right, r.top + 1}, canvas)) {
                    info.OnPageGap = true;
                    break;
                }
            }
            const POINT tested{continuous ? r.left : canvas.x, canvas.y};
            if (Holds(r, tested)) {
                page = candidate;
                pageIndex = i;
            }
        }
        if (!page && !info.OnPageGap && continuous && count > 0) {
            auto* first = doc.pages.GetAs<layout::TPage>(0);
            pageIndex = canvas.y <= first->ScreenBounds.top ? 0 : count - 1;
            page = doc.pages.GetAs<layout::TPage>(pageIndex);
        }
    }

    layout::TLine* line = nullptr;
    bool onShapeBorder = false;
    const bool editingWrapPoints = doc.selectedShapes.size() == 1 && doc.selectedShapes[0] == doc.caret.editedShape;
    if (page && page->Shapes && !fromKeyboard && !services.FullScreen() && editingWrapPoints)
        for (int i = 0; i < page->Shapes->Count(); ++i)
            if (auto* shape = page->Shapes->GetAs<model::TShape>(i); shape && shape->Handle() == doc.caret.editedShape &&
                                                                      layout::HasWrapOutline(*shape))
                FindWrapPoint(doc, *page, *shape, canvas, HasFlag(DocFlag::DraggingWrapPoint) ? WrapDragIndex : INT32_MIN,
                              WrapDragPoint, info);
    // While a header or footer is edited, only the shapes of the page it is edited on count.
    const bool shapesCount = page && !fromKeyboard && (!doc.IsEditingHeaderFooter() || pageIndex == doc.editedHeaderFooterPage);
    if (shapesCount && !doc.selectedShapes.empty() && layout::PlaceShapeAnchorMark(*page)) {
        // The anchor icon of the selected floating shapes.
        RECT mark = layout::BoxPaintState(doc).AnchorMark;
        OffsetRect(&mark, page->ScreenBounds.left, page->ScreenBounds.top);
        info.OnAnchorIcon = Holds(mark, canvas);
    }
    if (shapesCount && page->Shapes) {
        // Floating shapes, the topmost first; only those anchored in the story being edited.
        const int editedStory = doc.IsEditingHeaderFooter() ? model::Story::HeadersFooters
                                                             : doc.GetStoryOfParagraph(doc.cursor.paragraph);
        auto selected = [&](const model::TShape* shape) {
            return std::find(doc.selectedShapes.begin(), doc.selectedShapes.end(), shape->Handle()) != doc.selectedShapes.end();
        };
        auto inStory = [&](const model::TShape* shape) {
            const int story = shape->anchorParagraph ? doc.GetStoryOfParagraph(shape->anchorParagraph->index) : -1;
            return story == editedStory || (editedStory != model::Story::HeadersFooters && story >= 0 &&
                                            story != model::Story::HeadersFooters);
        };
        for (int i = page->Shapes->Count() - 1; i >= 0 && !info.FloatingShape; --i) {
            auto* shape = page->Shapes->GetAs<model::TShape>(i);
            if (!shape || !inStory(shape))
                continue;
            const RECT r = ShapeCanvasRect(doc, *page, *shape);
            if (!Holds(r, canvas))
                continue;
            info.FloatingShape = shape;
            const int edge = EdgeTolerance();
            onShapeBorder = selected(shape) && !Holds(RECT{r.left + edge, r.top + edge, r.right - edge, r.bottom - edge}, canvas);
        }
        // While a shape's wrap points are edited its points are the handles.
        for (int i = page->Shapes->Count() - 1; i >= 0 && !info.ShapeHandle && !editingWrapPoints; --i) {
            auto* shape = page->Shapes->GetAs<model::TShape>(i);
            if (!shape || !selected(shape) || !inStory(shape))
                continue;
            const std::uint8_t handle = ShapeHandleAt(ShapeCanvasRect(doc, *page, *shape), canvas);
            if (handle) {
                info.ShapeHandle = handle;
                info.HandleShape = shape;
            }
        }
    }
    if (page) {
        // Boxes: a running mouse selection keeps to the story of its anchor.
        std::uint8_t mask = areaMask;
        if (HasFlag(DocFlag::MouseSelecting | DocFlag::ColumnBlockSelecting)) {
            const int story = doc.GetStoryOfParagraph(doc.anchor.paragraph);
            if (story >= 0 && story < 8)
                mask = static_cast<std::uint8_t>(1u << story);
        }
        const POINT onPage{canvas.x - page->ScreenBounds.left, canvas.y - page->ScreenBounds.top};
        info.Box = layout::HitTestBoxes(*page, onPage.x, onPage.y, mask, true);
        layout::TBox* text = layout::HitTestBoxes(*page, onPage.x, onPage.y, mask, false);
        if (!mask) {
            layout::TBox* area = HeaderFooterArea(info.Box);
            if (doc.IsEditingHeaderFooter()) {
                const bool edited = area && pageIndex == doc.editedHeaderFooterPage &&
                                    ((area == page->HeaderBox && page->HeaderObject == doc.editedHeaderFooter) ||
                                     (area == page->FooterBox && page->FooterObject == doc.editedHeaderFooter));
                text = edited ? layout::HitTestBoxes(*page, onPage.x, onPage.y, 1u << layout::AreaKind::HeaderFooter, false)
                              : nullptr;
            } else if (area || (text && HeaderFooterArea(text))) {
                text = area ? nullptr : text;
                if (text && HeaderFooterArea(text))
                    text = nullptr;
            }
        }
        if (text && info.Box && !IsAncestorOrSelf(text, info.Box)) {
            const POINT origin = CanvasOrigin(info.Box);
            if (layout::TBox* inner = layout::HitTestBoxes(*info.Box, canvas.x - origin.x, canvas.y - origin.y, mask, false))
                text = inner;
        }
        info.TextBox = text;

        // Cells and tables.
        if (info.Box) {
            info.Cell = layout::FindEnclosingCellBox(info.Box);
            if (info.Cell && doc.HasSelection()) {
                const auto& cell = static_cast<const layout::TCellBox&>(*info.Cell);
                for (int i = 0; i < doc.selection->Count() && !info.InSelection; ++i) {
                    const model::DocRange& r = doc.selection->GetRange(i);
                    info.InSelection = doc.IsCellSelection(*doc.selection) && !PlaceBefore(r.end, cell.CellRange.start) &&
                                       PlaceBefore(r.start, cell.CellRange.end);
                }
            }
            if (info.Cell && !(info.Cell->BoxFlags & layout::BoxFlag::RowEnd) && !CellInactive(doc, *info.Cell)) {
                // The strips inside a cell that select the cell and, in the first row, the column;
                // none in a table of the part of the page not being edited.
                const POINT o = CanvasOrigin(info.Cell);
                const int w = info.Cell->ScreenBounds.right - info.Cell->ScreenBounds.left;
                const int h = info.Cell->ScreenBounds.bottom - info.Cell->ScreenBounds.top;
                info.OnCellStrip = Holds(RECT{o.x + 2, o.y + 1, o.x + 6, o.y + 1 + std::max(1, h - 2)}, canvas);
                info.OnColumnStrip = (info.Cell->BoxFlags & layout::BoxFlag::FirstRowCell) &&
                                     Holds(RECT{o.x + 1, o.y + 1, o.x + 1 + std::max(1, w - 2), o.y + 5}, canvas);
            }
            const bool tableActive =
                info.Box->Kind == layout::BoxKind::Table &&
                !doc.IsParagraphInactive(static_cast<const layout::TTableBox*>(info.Box)->CellIndex);
            if (tableActive) {
                // Left of a row's first cell: the row-selection zone.
                std::vector<layout::TBox*> cells;
                std::vector<layout::TBox*> stack{info.Box};
                while (!stack.empty()) {
                    layout::TBox* b = stack.back();
                    stack.pop_back();
                    for (int i = 0; i < b->Count(); ++i) {
                        layout::TBox* sub = b->SubBox(i);
                        if (sub->Kind == layout::BoxKind::Cell && !(sub->BoxFlags & (layout::BoxFlag::RowEnd | layout::BoxFlag::CoveredCell)))
                            cells.push_back(sub);
                        else
                            stack.push_back(sub);
                    }
                }
                for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
                    const POINT o = CanvasOrigin(*it);
                    const int h = (*it)->ScreenBounds.bottom - (*it)->ScreenBounds.top;
                    if (o.x > canvas.x + 5 && canvas.y >= o.y && canvas.y < o.y + h) {
                        info.OnRowStrip = true;
                        info.Cell = *it;
                        break;
                    }
                }
            }
            FindCellBorder(doc, *page, canvas, info);
            // The table hovered keeps its place a little beyond its edges; else the table here.
            const int hovered = layout::BoxPaintState(doc).CurrentTable;
            if (hovered >= 0 && !fromKeyboard)
                info.Table = TablePartNear(*page, hovered, canvas);
            if (!info.Table)
                if (layout::TBox* table = layout::FindEnclosingTableBox(info.Box)) {
                    const RECT r = TableCanvasRect(table);
                    if (canvas.x >= r.left - kTableReachX && canvas.x < r.right + kTableReachX)
                        info.Table = table;
                }
            // A table of the part of the page not being edited is no table to the mouse: no
            // hover, handles or insertion marks.
            if (info.Table && doc.IsParagraphInactive(static_cast<const layout::TTableBox*>(info.Table)->CellIndex))
                info.Table = nullptr;
            if (info.Table && !fromKeyboard)
                FindTableHandles(doc, HoveredMark, *static_cast<layout::TTableBox*>(info.Table), canvas, continuous, info);
        }
        if (info.TextBox)
            line = LineUnder(doc, *info.TextBox, canvas);
    }
    if (!fromKeyboard && line) {
        LineGeometry g;
        MeasureLine(doc, *line, g);
        const int start = line->CharOffset;
        const int paragraph = line->Par->index;
        info.XInLine = canvas.x - CanvasOrigin(info.TextBox).x;
        info.InLineExtent = true;
        int ex = canvas.x;
        const int firstEdge = g.edges.front(), lastEdge = g.edges.back();
        if (ex > lastEdge) {
            ex = lastEdge;
            info.InLineExtent = false;
        } else if (ex < firstEdge) {
            ex = firstEdge;
            info.InLineExtent = false;
            const bool numbered = layout::LineCarriesListNumber(*line);
            info.InSelectionBar = canvas.x < firstEdge - (numbered ? kListSelectionBarReach : kSelectionBarReach);
            // The list number stands just left of the text; the collapse mark left of both.
            const int numberLeft = firstEdge - ListNumberPixels(doc, *line);
            info.OnListNumber = numbered && canvas.x > numberLeft;
            info.OnCollapseMark = !info.OnListNumber && layout::IsFirstTextLine(*line) && doc.CanCollapseHeading(paragraph) &&
                                  canvas.x >= numberLeft - kCollapseMarkReach && canvas.x < numberLeft;
        }
        info.InLineHeight = canvas.y >= g.top && canvas.y <= g.top + g.height;
        if (info.InLineHeight && IsHeading(doc, paragraph))
            info.HeadingPar = line->Par;
        int j = g.last;
        for (int i = 0; i <= g.last; ++i)
            if (g.edges[static_cast<std::size_t>(i)] >= ex) {
                j = i;
                break;
            }
        const int edge = g.edges[static_cast<std::size_t>(j)];
        const int before = j > 0 ? g.edges[static_cast<std::size_t>(j - 1)] : edge;
        info.SpanPos = model::DocPosition{paragraph, start + j - (j > 0 && ex < edge ? 1 : 0), pageIndex, line->Index};
        info.CaretPos = model::DocPosition{paragraph, start + j - (j > 0 && ex - before < edge - ex ? 1 : 0), pageIndex, line->Index};
        info.CharPos = model::DocPosition{paragraph, start + std::max(0, j - 1), pageIndex, line->Index};
        // A place inside a cluster shares its x with the cluster's end: the caret goes there,
        // never between a letter and the sign or conjunct drawn with it.
        info.CaretPos.offset = layout::ClusterEnd(*line->Par, info.CaretPos.offset, start + g.last);
        if (g.shown) {
            // Shown right to left: the caret place drawn nearest the point, the character under it.
            info.CaretPos.offset = start + g.shown->OffsetAtX(ex, g.last);
            info.SpanPos.offset = start + std::min(g.shown->CharAtX(ex), g.last);
            info.CharPos.offset = info.SpanPos.offset;
        }
        DescribeTextAt(doc, *line->Par, info);
        // The selection under the point.
        if (info.InLineHeight && info.InLineExtent && doc.HasSelection() && !ListItemsActive() &&
            SelectedRangeHolds(*doc.selection, info.SpanPos)) {
            const int lineEnd = start + line->CharCount;
            for (int i = 0; i < doc.selection->Count() && !info.InSelection; ++i) {
                const model::DocRange& r = doc.selection->GetRange(i);
                info.InSelection = r.start.paragraph != paragraph || r.start.offset < lineEnd;
            }
        }
        // An inline picture under the point.
        const int spanIndex = info.SpanPos.offset - start;
        if (info.InLineHeight && info.InLineExtent && spanIndex >= 0 && spanIndex < g.last &&
            g.edges[static_cast<std::size_t>(spanIndex)] < canvas.x) {
            if (const std::uint32_t handle = doc.GetShapeAt(info.SpanPos)) {
                info.OnInlinePicture = true;
                info.PictureShape = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
                // From the character's left edge up from the baseline, at the picture's scaled size.
                const int left = g.edges[static_cast<std::size_t>(spanIndex)];
                int width = g.edges[static_cast<std::size_t>(spanIndex) + 1] - left, height = g.height;
                if (info.PictureShape) {
                    const model::TShapeProps& props = info.PictureShape->Props();
                    const auto [scaleX, scaleY] = info.PictureShape->GetScalePercent();
                    if (props.naturalWidth > 0 && props.naturalHeight > 0) {
                        width = doc.TwipsToPixelsX(static_cast<int>(static_cast<std::int64_t>(props.naturalWidth) * scaleX / 100));
                        height = doc.TwipsToPixelsY(static_cast<int>(static_cast<std::int64_t>(props.naturalHeight) * scaleY / 100));
                    }
                }
                // A raised picture stands that much above the baseline, a lowered one below it.
                model::CharFormat chars{};
                doc.GetCharAttrsAt(model::DocPosition{paragraph, info.SpanPos.offset + 1, 0, 0}, chars);
                const int baseline = g.top + doc.TwipsToPixelsY(std::max(0, line->SpaceBefore)) +
                                     doc.TwipsToPixelsY(layout::LayoutToTwips(line->Ascent)) -
                                     doc.TwipsToPixelsY(chars[model::CharSlot::VertPos] * 20);
                info.PictureRect = RECT{left, baseline - height, left + width, baseline};
                if (info.InSelection && doc.IsSingleShapeSelected() && info.PictureShape &&
                    !(line->Flags & layout::LineFlag::HorizontalRule) && !fromKeyboard)
                    info.PictureHandle = PictureHandleAt(info.PictureRect, canvas);
            }
        }
        // A field's first position counts only once the point lies right of its start.
        if (info.InLineHeight && info.InLineExtent)
            FindFieldsAt(doc, info, [&](const model::DocPosition& at) {
                return g.edges[static_cast<std::size_t>(std::clamp(at.offset - start, 0, g.last))] >= canvas.x;
            });
    } else if (fromKeyboard && info.HasCaretPos() && info.CaretPos.paragraph < doc.ParagraphCount()) {
        // A menu opened from the keyboard asks about the caret: the character after it stands
        // for the one under the point, the one before it for the one left of the point, so
        // that a field, link or note the caret stands in brings its part of the menu.
        const model::TPar& par = *doc.Paragraph(info.CaretPos.paragraph);
        info.SpanPos = info.CaretPos;
        info.CharPos = info.CaretPos;
        info.CharPos.offset = std::max(0, info.CaretPos.offset - 1);
        info.InLineHeight = info.InLineExtent = true;
        DescribeTextAt(doc, par, info);
        FindFieldsAt(doc, info, [](const model::DocPosition&) { return false; });
    }
    // A shape behind the text (or wrapped tightly) gives way to the text over it, unless the
    // point is on its selected border or Alt is held.
    if (info.FloatingShape && info.InLineHeight && info.InLineExtent && info.FloatingShape->IsBehindOrTight() &&
        !onShapeBorder && GetKeyState(VK_MENU) >= 0)
        info.FloatingShape = nullptr;
    if (info.FloatingShape && doc.IsParagraphFullySelected(info.FloatingShape->anchorParagraph ? info.FloatingShape->anchorParagraph->index : -1)) {
        info.SpanPos = info.CaretPos;
        info.InSelection = true;
    }
    if (doc.IsSpotlightActive()) {
        model::DocRange spot{};
        doc.GetSpotlightRange(spot);
        info.OutsideSpotlight = !info.HasCaretPos() || !page || !info.InLineHeight || PlaceBefore(info.CaretPos, spot.start) ||
                                PlaceBefore(spot.end, info.CaretPos);
    }
    return info.OutsideSpotlight;
}

}  // namespace docwindow
