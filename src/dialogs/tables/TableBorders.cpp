#include "dialogs/tables/TableBorders.h"

#include <algorithm>
#include <climits>

#include "dialogs/tables/TableProps.h"

namespace dialogs {

namespace {

constexpr std::uint32_t kNoColor = 0xFF000000u;
constexpr std::uint32_t kMixedColor = 0x80000000u;

std::int32_t LeftOf(const RowCopies& rows, CellRef c) {
    const model::TableRowRecord& row = rows[static_cast<std::size_t>(c.row)];
    return c.cell == 0 ? row.left : row.cells[c.cell - 1].right;
}

std::int32_t RightOf(const RowCopies& rows, CellRef c) { return rows[static_cast<std::size_t>(c.row)].cells[c.cell].right; }

model::TableCell& CellAt(RowCopies& rows, CellRef c) { return rows[static_cast<std::size_t>(c.row)].cells[c.cell]; }
const model::TableCell& CellAt(const RowCopies& rows, CellRef c) {
    return rows[static_cast<std::size_t>(c.row)].cells[c.cell];
}

int Opposite(int side) { return (side + 2) % 4; }

bool SameBorder(const model::Border& a, const model::Border& b) {
    if (a.style != b.style)
        return false;
    if (a.style == model::kBorderNone)
        return true;
    return a.width == b.width && a.color == b.color;
}

void WriteBorder(model::Border& to, const model::Border& from) {
    to.style = from.style;
    to.width = from.width;
    to.color = from.color;
}

int PositionOf(const std::vector<CellRef>& list, CellRef c) {
    const auto at = std::find(list.begin(), list.end(), c);
    return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}

}  // namespace

std::vector<TCellNeighbors> BuildCellNeighbors(const RowCopies& rows, const std::vector<CellRef>& fragment) {
    std::vector<TCellNeighbors> out(fragment.size());
    std::vector<std::pair<int, int>> spans;
    spans.reserve(fragment.size());
    for (const CellRef& c : fragment)
        spans.push_back(MergeSpan(rows, c));
    for (std::size_t i = 0; i < fragment.size(); ++i) {
        const CellRef c = fragment[i];
        if (model::IsCovered(CellAt(rows, c)))
            continue;
        const auto [f, l] = spans[i];
        const std::int32_t left = LeftOf(rows, c), right = RightOf(rows, c);
        for (std::size_t j = 0; j < fragment.size(); ++j) {
            if (j == i)
                continue;
            const CellRef d = fragment[j];
            const auto [f2, l2] = spans[j];
            if (f2 > l + 1 || l2 < f - 1)
                continue;  // not in the rows around c
            const std::int32_t left2 = LeftOf(rows, d), right2 = RightOf(rows, d);
            if (!model::IsCovered(CellAt(rows, d)) && std::max(f, f2) <= std::min(l, l2)) {
                if (model::NearlyEqual(right2, left))
                    out[i].Add(model::CellSide::Left, static_cast<int>(j));
                else if (model::NearlyEqual(left2, right))
                    out[i].Add(model::CellSide::Right, static_cast<int>(j));
            }
            if (std::min(right, right2) - std::max(left, left2) > 3) {
                if (f == l2 + 1)
                    out[i].Add(model::CellSide::Top, static_cast<int>(j));
                else if (l + 1 == f2)
                    out[i].Add(model::CellSide::Bottom, static_cast<int>(j));
            }
        }
    }
    return out;
}

BorderZones ComputeBorderZones(const RowCopies& rows, const std::vector<CellRef>& shown, const std::vector<CellRef>& whole) {
    BorderZones zones;
    for (model::Border& z : zones.zone) {
        z = model::Border{};
        z.style = kUnsetZone;
    }
    const std::vector<TCellNeighbors> n1 = BuildCellNeighbors(rows, shown);
    const std::vector<TCellNeighbors> n2 = BuildCellNeighbors(rows, whole);
    for (const TCellNeighbors& n : n1) {
        zones.twoRows = zones.twoRows || n.Has(model::CellSide::Top) || n.Has(model::CellSide::Bottom);
        zones.twoColumns = zones.twoColumns || n.Has(model::CellSide::Left) || n.Has(model::CellSide::Right);
    }
    auto merge = [](model::Border& zone, const model::Border& candidate) {
        if (zone.style == kUnsetZone) {
            zone = candidate;
            return true;
        }
        if (!SameBorder(zone, candidate)) {
            zone.style = kMixedZone;
            return false;
        }
        return true;
    };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const CellRef c = shown[i];
        const model::TableCell& cell = CellAt(rows, c);
        if (model::IsCovered(cell))
            continue;
        const int at = PositionOf(whole, c);
        for (int side = 0; side < 4; ++side) {
            const bool inside = n1[i].Has(side);
            model::Border& zone =
                zones.zone[inside ? (side == model::CellSide::Top || side == model::CellSide::Bottom ? 4 : 5) : side];
            if (zone.style == kMixedZone)
                continue;
            const model::Border& own = cell.borders[side];
            if (at >= 0 && n2[static_cast<std::size_t>(at)].Has(side)) {
                for (int k : n2[static_cast<std::size_t>(at)].lists[side]) {
                    const model::Border& facing = CellAt(rows, whole[static_cast<std::size_t>(k)]).borders[Opposite(side)];
                    if (!merge(zone, model::CompareBorders(own, facing) >= 0 ? own : facing))
                        break;
                }
            } else {
                merge(zone, own);
            }
        }
    }
    return zones;
}

TableBorderClipboardRecord::TableBorderClipboardRecord() {
    for (model::Border& slot : slots) {
        slot = model::Border{};
        slot.style = kUnsetZone;
    }
}

TableBorderClipboardRecord& TableBorderClipboard() {
    static TableBorderClipboardRecord clipboard;
    return clipboard;
}

void ApplyTableBorders(RowCopies& rows, const std::vector<CellRef>& p, const std::vector<CellRef>& q, bool wholeTable,
                       unsigned clearZones, unsigned setZones, const model::Border& chosen,
                       const TableBorderClipboardRecord* clip) {
    const std::vector<CellRef>& target = wholeTable ? p : q;
    const std::vector<TCellNeighbors> np = BuildCellNeighbors(rows, p);
    const std::vector<TCellNeighbors> nq = BuildCellNeighbors(rows, target);
    auto inTarget = [&](CellRef c) { return PositionOf(target, c) >= 0; };
    auto neighboursIn = [&](CellRef c) -> const TCellNeighbors* {
        const int at = PositionOf(p, c);
        return at < 0 ? nullptr : &np[static_cast<std::size_t>(at)];
    };
    auto setNeighbour = [&](CellRef n, int side, const model::Border& b) {
        model::Border& current = CellAt(rows, n).borders[side];
        if (wholeTable) {
            WriteBorder(current, b);
            return;
        }
        const bool weaker = model::CompareBorders(b, current) < 0;
        const TCellNeighbors* around = neighboursIn(n);
        if (!around)
            return;
        const std::vector<int>& facing = around->lists[side];
        bool allInside = true;
        std::int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (int k : facing) {
            const CellRef m = p[static_cast<std::size_t>(k)];
            allInside = allInside && inTarget(m);
            lo = std::min(lo, LeftOf(rows, m));
            hi = std::max(hi, RightOf(rows, m));
        }
        bool sticksOut = false;
        if (side == model::CellSide::Top || side == model::CellSide::Bottom) {
            const int last = model::CellsOf(rows[static_cast<std::size_t>(n.row)]) - 1;
            sticksOut = (n.cell == 0 && LeftOf(rows, n) < lo - 3) || (n.cell == last && RightOf(rows, n) > hi + 3);
        }
        bool strongerThanAFacing = false;
        for (int k : facing) {
            const model::Border& theirs = CellAt(rows, p[static_cast<std::size_t>(k)]).borders[Opposite(side)];
            strongerThanAFacing = strongerThanAFacing || model::CompareBorders(b, theirs) > 0;
        }
        if ((allInside && !sticksOut) || (weaker && !strongerThanAFacing))
            WriteBorder(current, b);
    };
    auto spread = [&](CellRef c, int side, const model::Border& b) {
        WriteBorder(CellAt(rows, c).borders[side], b);
        if (const TCellNeighbors* around = neighboursIn(c))
            for (int k : around->lists[side])
                setNeighbour(p[static_cast<std::size_t>(k)], Opposite(side), b);
    };
    for (int i = static_cast<int>(target.size()) - 1; i >= 0; --i) {
        const CellRef c = target[static_cast<std::size_t>(i)];
        const TCellNeighbors& within = nq[static_cast<std::size_t>(i)];
        for (int z = kBorderZones - 1; z >= 0; --z) {
            const unsigned bit = 1u << z;
            if (!((clearZones | setZones) & bit))
                continue;
            model::Border b{};
            if ((clearZones & bit) || (clip && clip->slots[z].style == model::kBorderNone)) {
                b.style = model::kBorderNone;
                b.width = 0;
                b.color = kNoColor;
            } else if (clip) {
                if (clip->slots[z].style < 0)
                    continue;
                b = clip->slots[z];
            } else {
                b = chosen;
            }
            if (z < 4) {
                if (!within.Has(z))
                    spread(c, z, b);
            } else if (z == 4) {
                if (within.Has(model::CellSide::Top))
                    spread(c, model::CellSide::Top, b);
                if (within.Has(model::CellSide::Bottom))
                    spread(c, model::CellSide::Bottom, b);
            } else {
                if (within.Has(model::CellSide::Left))
                    spread(c, model::CellSide::Left, b);
                if (within.Has(model::CellSide::Right))
                    spread(c, model::CellSide::Right, b);
            }
        }
    }
}

std::uint32_t CommonCellShading(const RowCopies& rows, const std::vector<CellRef>& cells) {
    bool any = false;
    std::uint32_t common = kMixedColor;
    for (const CellRef& c : cells) {
        const model::TableCell& cell = CellAt(rows, c);
        if (model::IsCovered(cell))
            continue;
        if (!any)
            common = cell.shading;
        else if (common != cell.shading)
            return kMixedColor;
        any = true;
    }
    return common;
}

void ShadeCells(RowCopies& rows, const std::vector<CellRef>& cells, std::uint32_t color) {
    if (color == kMixedColor)
        return;
    std::vector<int> rowsSeen;
    for (const CellRef& c : cells)
        if (std::find(rowsSeen.begin(), rowsSeen.end(), c.row) == rowsSeen.end())
            rowsSeen.push_back(c.row);
    for (int r : rowsSeen)
        model::MoveRowFillIntoCells(rows[static_cast<std::size_t>(r)]);
    for (const CellRef& c : cells)
        model::SetCellShading(CellAt(rows, c), color);
}

}  // namespace dialogs
