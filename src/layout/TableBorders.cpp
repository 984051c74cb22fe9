#include "layout/TableBorders.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "framework/Exceptions.h"
#include "framework/graphics/ServiceBitmap.h"
#include "layout/PaintLinesMarks.h"
#include "model/Colors.h"
#include "model/Document.h"
#include "model/Tables.h"
#include "platform/Gdi.h"

namespace layout {

namespace {

// The borders of a table in the inactive part (the body while a header or footer is edited, or
// the reverse) stand back in the grey of dimmed text, whatever their own colour.
constexpr COLORREF kDimmedBorderColor = 0xC0C0C0;
constexpr std::int32_t kGridlineTwips = 10;

bool IsGridline(const model::Border& border) { return border.style == model::kBorderNone; }

bool SameLine(const BorderSegment& a, const BorderSegment& b) { return a.Vertical == b.Vertical && a.Line == b.Line; }

// The strongest of the segments of one line covering [from, to), null when none does.
const BorderSegment* StrongestOver(const std::vector<const BorderSegment*>& line, std::int32_t from, std::int32_t to) {
    const BorderSegment* best = nullptr;
    for (const BorderSegment* s : line)
        if (s->Start <= from && s->End >= to && (!best || model::CompareBorders(s->Border, best->Border) > 0))
            best = s;
    return best;
}

void CombineLine(const std::vector<const BorderSegment*>& line, std::vector<BorderSegment>& out) {
    std::vector<std::int32_t> cuts;
    for (const BorderSegment* s : line) {
        cuts.push_back(s->Start);
        cuts.push_back(s->End);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const std::size_t first = out.size();
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const BorderSegment* best = StrongestOver(line, cuts[k], cuts[k + 1]);
        if (!best)
            continue;
        if (out.size() > first && out.back().End == cuts[k] && model::CompareBorders(out.back().Border, best->Border) == 0) {
            out.back().End = cuts[k + 1];
            continue;
        }
        BorderSegment piece = *best;
        piece.Start = cuts[k];
        piece.End = cuts[k + 1];
        out.push_back(piece);
    }
}

}  // namespace

std::vector<BorderSegment> CollectTableBorders(const model::TDoc& document, const TTableBox& table,
                                               const std::vector<const TCellBox*>& headerCells) {
    std::vector<BorderSegment> out;
    const bool pageLayout = document.viewMode == 0;
    const bool partStartsTable = (table.BoxFlags & BoxFlag::TableStarts) != 0;
    std::vector<const TBox*> boxes(headerCells.begin(), headerCells.end());
    for (int i = 0; i < table.Count(); ++i)
        boxes.push_back(table.SubBox(i));
    for (const TBox* box : boxes) {
        if (box->Kind != BoxKind::Cell || (box->BoxFlags & (BoxFlag::CoveredCell | BoxFlag::RowEnd)))
            continue;
        const auto& cell = static_cast<const TCellBox&>(*box);
        if (!cell.CellProps)
            continue;
        const model::Border* borders = cell.CellProps->borders;
        const RECT& r = cell.Bounds;
        out.push_back({true, borders[model::CellSide::Left], r.left, r.top, r.bottom});
        out.push_back({true, borders[model::CellSide::Right], r.right, r.top, r.bottom});
        const bool startsHere = (cell.BoxFlags & BoxFlag::CellStartsHere) != 0;
        const bool firstRow = (cell.BoxFlags & BoxFlag::FirstRowCell) != 0;
        if (!pageLayout || (startsHere && (firstRow || partStartsTable)))
            out.push_back({false, borders[model::CellSide::Top], r.top, r.left, r.right});
        if (!pageLayout || (cell.BoxFlags & BoxFlag::CellComplete))
            out.push_back({false, borders[model::CellSide::Bottom], r.bottom, r.left, r.right});
    }
    return out;
}

std::vector<BorderSegment> CombineBorderSegments(const std::vector<BorderSegment>& segments) {
    std::vector<const BorderSegment*> order;
    for (const BorderSegment& s : segments)
        if (s.End > s.Start)
            order.push_back(&s);
    std::stable_sort(order.begin(), order.end(), [](const BorderSegment* a, const BorderSegment* b) {
        return a->Vertical != b->Vertical ? !a->Vertical : a->Line < b->Line;
    });
    std::vector<BorderSegment> out;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j < order.size() && SameLine(*order[i], *order[j]))
            ++j;
        CombineLine(std::vector<const BorderSegment*>(order.begin() + i, order.begin() + j), out);
        i = j;
    }
    // Stronger borders are drawn last, over the weaker ones they meet.
    std::stable_sort(out.begin(), out.end(), [](const BorderSegment& a, const BorderSegment& b) {
        return model::CompareBorders(a.Border, b.Border) < 0;
    });
    return out;
}

void PaintTableBorders(model::TDoc& document, HDC dc, TTableBox& table, int x, int y,
                       const TableBorderOptions& options, const std::vector<const TCellBox*>& headerCells) {
    const bool gridlines =
        options.ForceGridlines || (!options.Printing && !document.printPreview && options.GridlinesShown);
    std::vector<BorderSegment> combined;
    try {
        std::vector<BorderSegment> segments = CollectTableBorders(document, table, headerCells);
        if (!gridlines)
            segments.erase(std::remove_if(segments.begin(), segments.end(),
                                          [](const BorderSegment& s) { return IsGridline(s.Border); }),
                           segments.end());
        combined = CombineBorderSegments(segments);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    if (combined.empty())
        return;
    const COLORREF gridColor = model::ColorManager().GridColor();
    const bool dimmed = document.IsParagraphInactive(table.CellIndex);
    const int top = y, bottom = y + (table.ScreenBounds.bottom - table.ScreenBounds.top);
    for (const BorderSegment& s : combined) {
        const bool gridline = IsGridline(s.Border);
        const int width = std::max(1, document.TwipsToPixelsX(gridline ? kGridlineTwips : s.Border.width));
        RECT band;
        int center;
        if (s.Vertical) {
            center = x + document.TwipsToPixelsX(s.Line);
            band = RECT{center - width / 2, y + document.TwipsToPixelsY(s.Start), center - width / 2 + width,
                        y + document.TwipsToPixelsY(s.End)};
        } else {
            center = y + document.TwipsToPixelsY(s.Line);
            band = RECT{x + document.TwipsToPixelsX(s.Start), center - width / 2, x + document.TwipsToPixelsX(s.End),
                        center - width / 2 + width};
        }
        if (!s.Vertical) {
            // A border on the part's top or bottom edge lies wholly inside the part: half of it
            // outside would be cut off (a one-pixel line entirely) and painted over by what follows.
            const int up = std::max(0, band.bottom - bottom);
            band.top -= up;
            band.bottom -= up;
            const int down = std::max(0, top - band.top);
            band.top += down;
            band.bottom += down;
        }
        band.top = std::max<int>(band.top, top);
        band.bottom = std::min<int>(band.bottom, bottom);
        if (band.bottom <= band.top || band.right <= band.left)
            continue;
        if (gridline) {
            if (s.Vertical)
                DrawDottedLine(dc, center, band.top, center, band.bottom, gridColor, 2);
            else
                DrawDottedLine(dc, band.left, center, band.right, center, gridColor, 2);
            continue;
        }
        const bool automatic = s.Border.color == model::kAutoColor;
        if (options.Printing && s.Border.style == model::kMixed) {
            // Mixed borders print as a soft grey ramp across the line.
            for (int i = -4; i <= 4; ++i) {
                const int grey = 228 + 6 * std::abs(i);
                const COLORREF color = AdjustToPage(static_cast<COLORREF>(grey | grey << 8 | grey << 16));
                if (s.Vertical)
                    DrawSolidLine(dc, center + i, band.top, center + i, band.bottom, color);
                else
                    DrawSolidLine(dc, band.left, center + i, band.right, center + i, color);
            }
            continue;
        }
        COLORREF color = s.Border.color;
        if (options.Printing)
            color = automatic ? 0 : color;
        else if (dimmed)
            color = AdjustToPage(kDimmedBorderColor);
        else if (automatic)
            color = AdjustToPage(0);
        FillColorRect(dc, band, color);
    }
}

static void PenLine(HDC dc, int style, int x1, int y1, int x2, int y2, COLORREF color) {
    HPEN pen = CreatePen(style, 1, color & 0xFFFFFF);
    if (!pen)
        return;
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void DrawSolidLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF color) { PenLine(dc, PS_SOLID, x1, y1, x2, y2, color); }

void DrawDottedLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF color, int pattern) {
    if (ServiceBitmap && ServiceBitmap->DC() == dc) {
        if (y1 == y2)
            ServiceBitmap->DrawDottedHLine(std::min(x1, x2), std::max(x1, x2), y1, static_cast<TColor>(color & 0xFFFFFF),
                                           pattern);
        else
            ServiceBitmap->DrawDottedVLine(x1, std::min(y1, y2), std::max(y1, y2), static_cast<TColor>(color & 0xFFFFFF),
                                           pattern);
        return;
    }
    // The gridline pattern dots like a dotted pen; the guides' finer pattern every other pixel.
    PenLine(dc, pattern == 2 ? PS_DOT : PS_ALTERNATE, x1, y1, x2, y2, color);
}

}  // namespace layout
