/*
 * Searches a tree of layout boxes for enclosing boxes, lines and hit targets, and derives pixel
 * rectangles from the twip ones. Line queries go through two depth-first walkers: one stops at its
 * first hit and can run backwards, the other visits matching lines in tree order. Both treat a box
 * holding lines as a leaf. Hit-testing, screen point mapping and table handles read the pixel
 * rectangles, so UpdateBoxScreenRects has to run after layout or zoom changes and before them.
 * Hit-testing also writes scratch distances into the boxes it visits.
 */
#include "layout/BoxWalk.h"

#include <algorithm>
#include <climits>

#include "layout/Lines.h"
#include "layout/ViewServices.h"
#include "model/Document.h"
#include "model/Paragraph.h"

namespace layout {
namespace {

// Stands for "no distance yet" and "no edge". Twice this value still fits a 32-bit int, so adding
// two of them cannot overflow.
constexpr int kFar = 0x3FFFFFFF;

bool Passes(const TBox& box, std::uint8_t mask) {
    if (box.AreaKind == AreaKind::None)
        return true;
    // The bound keeps the shift within the eight bits of the mask. With mask 7, kinds 0, 1 and 2
    // pass and kind 3 does not.
    return box.AreaKind < 8 && (mask & (1u << box.AreaKind)) != 0;
}

// Slots can be null, so a non-zero LineCount alone does not prove that a line is there.
bool HasLines(const TBox& box) {
    for (int i = 0; i < box.LineCount(); ++i)
        if (box.LineAt(i))
            return true;
    return false;
}

// The test starts at box itself, so a box carrying the flag is its own result; a null box gives
// null.
TBox* FindUp(TBox* box, std::uint32_t flag) {
    while (box && !(box->BoxFlags & flag))
        box = box->Parent;
    return box;
}

enum class Search { Found, Stop, Continue };

// A box with lines that fails a non-zero mask ends the whole search, except a header or footer
// area: those stand before the page's text in the tree, and the text after them is still found.
Search FindLine(const TBox& box, std::uint8_t mask, bool forward, TLine*& out) {
    if (HasLines(box)) {
        // A zero mask admits every area, so Passes is not consulted for it.
        if (mask && !Passes(box, mask))
            return box.AreaKind == AreaKind::HeaderFooter ? Search::Continue : Search::Stop;
        const int n = box.LineCount();
        for (int k = 0; k < n; ++k) {
            TLine* line = box.LineAt(forward ? k : n - 1 - k);
            if (line) {
                out = line;
                return Search::Found;
            }
        }
    }
    // Reached only when the box has no lines of its own. Running backwards reverses both the
    // sub-boxes here and the lines above, so the first hit is the last line in tree order.
    const int n = box.Count();
    for (int k = 0; k < n; ++k) {
        const Search found = FindLine(*box.SubBox(forward ? k : n - 1 - k), mask, forward, out);
        if (found != Search::Continue)
            return found;
    }
    return Search::Continue;
}

// Calls visit for every line of the boxes with lines passing mask, in tree order; visit
// returns false to stop.
template <typename Visit>
bool EachLine(const TBox& box, std::uint8_t mask, Visit&& visit) {
    if (HasLines(box)) {
        // A failing box is skipped and the walk goes on, unlike in FindLine, where it can end the
        // search.
        if (mask && !Passes(box, mask))
            return true;
        for (int i = 0; i < box.LineCount(); ++i)
            if (TLine* line = box.LineAt(i); line && !visit(box, *line))
                return false;
        return true;
    }
    for (int i = 0; i < box.Count(); ++i)
        if (!EachLine(*box.SubBox(i), mask, visit))
            return false;
    return true;
}

// Distance from v to the range 0 to size - 1, zero inside it. For size 10, -3 gives 3, 9 gives 0
// and 10 gives 1.
int Distance(int v, int size) {
    if (v < 0)
        return -v;
    return v < size ? 0 : v - size + 1;
}

struct HitState {
    TBox* root;
    TBox* best = nullptr;
    int bestDx = kFar, bestDy = kFar;
    std::uint8_t mask;
    bool anyBox;
};

// The depth of the innermost box at or above box that holds the point; -1 at the root.
int ContainingDepth(const TBox* box, const TBox* root) {
    // Relies on Visit having stored fresh distances in each ancestor below root. Root itself is
    // never visited, so its fields may be stale and are not read.
    while (box && box != root && (box->HitDX || box->HitDY))
        box = box->Parent;
    return box && box != root ? box->HitDepth : -1;
}

// Takes the point in box's own screen coordinates. A covered or masked-out box drops its whole
// subtree, and the distances are stored before the sub-boxes are visited because ContainingDepth
// reads them from there.
void Visit(HitState& state, TBox& box, int x, int y, int depth) {
    if (box.BoxFlags & BoxFlag::CoveredCell)
        return;
    if (state.mask && !Passes(box, state.mask))
        return;
    const int dx = Distance(x, box.ScreenBounds.right - box.ScreenBounds.left);
    const int dy = Distance(y, box.ScreenBounds.bottom - box.ScreenBounds.top);
    box.HitDX = dx;
    box.HitDY = dy;
    box.HitDepth = static_cast<std::uint8_t>(std::min(depth, 255));
    if (HasLines(box) || state.anyBox) {
        // A box holding the point replaces the current best at once, so a qualifying child beats
        // its parent.
        bool wins = (dx == 0 && dy == 0) || !state.best;
        if (!wins) {
            const int mine = ContainingDepth(&box, state.root);
            const int theirs = ContainingDepth(state.best, state.root);
            // For a miss, the deeper containing ancestor counts first and distance second. This
            // keeps a click in a cell's empty part with that cell's text, even when text in a
            // neighbouring cell is closer. On equal distance the box visited later wins.
            wins = mine > theirs || (mine == theirs && dx + dy <= state.bestDx + state.bestDy);
        }
        if (wins) {
            state.best = &box;
            state.bestDx = dx;
            state.bestDy = dy;
        }
    }
    // Sub-boxes go last to first, so where two siblings both hold the point, the one with the
    // lower index is visited later and wins.
    for (int i = box.Count() - 1; i >= 0; --i) {
        TBox& sub = *box.SubBox(i);
        Visit(state, sub, x - sub.ScreenBounds.left, y - sub.ScreenBounds.top, depth + 1);
    }
}

}  // namespace

TBox* FindEnclosingColumnOrAreaBox(TBox* box) {
    if (TBox* column = FindColumnBox(box))
        return column;
    constexpr std::uint32_t kinds = BoxFlag::PageArea | BoxFlag::Table | BoxFlag::Cell;
    // Requires PageArea with neither Table nor Cell set, so an area box that also carries one of
    // those flags is passed over.
    while (box && (box->BoxFlags & kinds) != BoxFlag::PageArea)
        box = box->Parent;
    return box;
}

TBox* FindEnclosingCellBox(TBox* box) { return FindUp(box, BoxFlag::Cell); }
TBox* FindEnclosingTableBox(TBox* box) { return FindUp(box, BoxFlag::Table); }

bool IsBoxInside(const TBox* box, const TBox* ancestor) {
    for (const TBox* parent = box ? box->Parent : nullptr; parent; parent = parent->Parent)
        if (parent == ancestor)
            return true;
    return false;
}

bool IsInsideFooterArea(const TBox* box) {
    for (const TBox* parent = box ? box->Parent : nullptr; parent; parent = parent->Parent)
        if (parent->BoxFlags & BoxFlag::FooterArea)
            return true;
    return false;
}

// Box's own offset is included and ancestor's is not. Point (5,5) in a box at (100,50) whose
// parent is at (20,10) becomes (125,65) above that parent. If ancestor is not on the chain, the
// sum runs to the top.
POINT MapBoxPointToAncestor(const TBox* box, POINT point, const TBox* ancestor) {
    for (; box && box != ancestor; box = box->Parent) {
        point.x += box->Bounds.left;
        point.y += box->Bounds.top;
    }
    return point;
}

// Same sum in pixels; the point must be in pixels too.
POINT MapBoxScreenPointToAncestor(const TBox* box, POINT point, const TBox* ancestor) {
    for (; box && box != ancestor; box = box->Parent) {
        point.x += box->ScreenBounds.left;
        point.y += box->ScreenBounds.top;
    }
    return point;
}

POINT MapBoxPointToRoot(const TBox* box, POINT point) { return MapBoxPointToAncestor(box, point, nullptr); }

// Leaves out the offset of Root, whereas MapBoxPointToRoot adds that of the topmost box as well.
// Without a Root both give the same result.
POINT MapBoxPointToPage(const TBox* box, POINT point) {
    return MapBoxPointToAncestor(box, point, box && box->Root ? box->Root : nullptr);
}

TLine* FindFirstLineInAreas(const TBox& box, std::uint8_t mask) {
    TLine* line = nullptr;
    return FindLine(box, mask, true, line) == Search::Found ? line : nullptr;
}

TLine* FindLastLineInAreas(const TBox& box, std::uint8_t mask) {
    TLine* line = nullptr;
    return FindLine(box, mask, false, line) == Search::Found ? line : nullptr;
}

TList* CollectLinesInAreas(const TBox& box, std::uint8_t mask) {
    TList* lines = AcquireList();
    EachLine(box, mask, [&](const TBox&, TLine& line) {
        lines->Add(&line);
        return true;
    });
    return lines;
}

int CountLinesInAreas(const TBox& box, std::uint8_t mask) {
    int count = 0;
    EachLine(box, mask, [&](const TBox&, TLine&) { return ++count, true; });
    return count;
}

// Header and footer lines are counted apart from the rest, so they do not shift the numbers of
// body lines. A line that is not in the tree yields the full count of its group.
int CountLinesBefore(const TBox& box, const TLine& line) {
    const bool headerFooter = line.Box && line.Box->AreaKind == AreaKind::HeaderFooter;
    int count = 0;
    EachLine(box, 0, [&](const TBox& owner, TLine& placed) {
        if ((owner.AreaKind == AreaKind::HeaderFooter) != headerFooter)
            return true;
        if (&placed == &line)
            return false;
        ++count;
        return true;
    });
    return count;
}

std::int32_t FirstLineIndexOfParagraph(const TBox& box, int paragraph) {
    std::int32_t first = INT32_MAX;
    if (!box.Doc || paragraph < 0 || paragraph >= box.Doc->ParagraphCount())
        return first;
    const int story = box.Doc->GetStoryOfParagraph(paragraph);
    // The story number doubles as the area bit: story 2 gives mask 4. A story outside 0 to 7 has
    // no bit, and a zero mask would admit every area, hence the early return.
    const auto mask = static_cast<std::uint8_t>(story >= 0 && story < 8 ? 1u << story : 0u);
    if (!mask)
        return first;
    EachLine(box, mask, [&](const TBox&, TLine& line) {
        if (line.Par && line.Par->index == paragraph)
            first = std::min(first, line.Index);
        return true;
    });
    return first;
}

model::TSection* GetBoxSection(const TBox& box) {
    const TLine* line = FindFirstLineInAreas(box, kTextAndNotesMask);
    if (!line || !line->Par || !box.Doc)
        return nullptr;
    return box.Doc->GetSectionOfParagraph(line->Par->index);
}

void CellHorizontalExtent(const TCellBox& cell, std::int32_t& left, std::int32_t& right) {
    if (cell.CellIndex < 0 || !cell.Row || cell.CellIndex >= cell.Row->CellCount()) {
        left = right = kFar;
        return;
    }
    left = cell.Row->CellLeft(cell.CellIndex);
    right = cell.Row->record.cells[cell.CellIndex].right;
}

// Root is never a candidate; the result is null when no box below it qualifies.
TBox* HitTestBoxes(TBox& root, int x, int y, std::uint8_t mask, bool anyBox) {
    HitState state{&root, nullptr, kFar, kFar, mask, anyBox};
    for (int i = 0; i < root.Count(); ++i) {
        TBox& sub = *root.SubBox(i);
        Visit(state, sub, x - sub.ScreenBounds.left, y - sub.ScreenBounds.top, 0);
    }
    return state.best;
}

namespace {

// Converts edges rather than sizes, so two rectangles sharing a twip edge also share the pixel
// edge.
RECT ToPixels(const model::TDoc& doc, const RECT& r) {
    return RECT{doc.TwipsToPixelsX(r.left), doc.TwipsToPixelsY(r.top), doc.TwipsToPixelsX(r.right), doc.TwipsToPixelsY(r.bottom)};
}

// Moves r (table coordinates) so that it starts inside the page, or, with keepEnd, also
// ends inside it.
void KeepOnPage(const TBox& table, RECT& r, bool keepEnd) {
    const TBox* page = table.Root ? table.Root : &table;
    const POINT origin = MapBoxScreenPointToAncestor(&table, POINT{0, 0}, page);
    const int width = page->ScreenBounds.right - page->ScreenBounds.left;
    const int height = page->ScreenBounds.bottom - page->ScreenBounds.top;
    int dx = 0, dy = 0;
    if (keepEnd && origin.x + r.right > width)
        dx = width - origin.x - r.right;
    if (keepEnd && origin.y + r.bottom > height)
        dy = height - origin.y - r.bottom;
    // The start is checked last and therefore wins when the rectangle is larger than the page.
    // With page width 600, origin 500 and r from 110 to 118, dx is first -18, giving 92 to 100,
    // which ends exactly at 600.
    if (origin.x + r.left + dx < 0)
        dx = -origin.x - r.left;
    if (origin.y + r.top + dy < 0)
        dy = -origin.y - r.top;
    r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

void UpdateTableScreenFields(const model::TDoc& doc, TBox& box) {
    if (box.Kind == BoxKind::Table) {
        auto& table = static_cast<TTableBox&>(box);
        table.ScreenExtent = ToPixels(doc, table.Extent);
        const RECT& e = table.ScreenExtent;
        // Cleared first, so a table box without the matching flag keeps no handle from an earlier
        // update.
        table.MoveHandle = table.ResizeHandle = RECT{};
        const int handle = std::max(1, GetViewServices().TableHandleSize());
        if (table.BoxFlags & BoxFlag::TableStarts) {
            table.MoveHandle = RECT{e.left - kTableHandleOffset - handle, e.top - kTableHandleOffset - handle,
                                    e.left - kTableHandleOffset, e.top - kTableHandleOffset};
            KeepOnPage(table, table.MoveHandle, false);
        }
        if (table.BoxFlags & BoxFlag::TableLastRow) {
            // A handle size of 14 gives a resize square of 8 pixels.
            const int side = handle / 2 + 1;
            table.ResizeHandle = RECT{e.right, e.bottom, e.right + side, e.bottom + side};
            KeepOnPage(table, table.ResizeHandle, true);
        }
    } else if (box.Kind == BoxKind::Cell) {
        auto& cell = static_cast<TCellBox&>(box);
        const bool drawn = cell.CellProps && !(cell.BoxFlags & (BoxFlag::CoveredCell | BoxFlag::RowEnd));
        for (int side = 0; side < 4; ++side) {
            const std::int32_t width = drawn ? cell.CellProps->borders[side].width : 0;
            // Even sides are measured horizontally and odd ones vertically, as the two scales may
            // differ.
            const int pixels = side % 2 == 0 ? doc.TwipsToPixelsX(width) : doc.TwipsToPixelsY(width);
            cell.ScreenBorders[side] = width > 0 ? std::max(1, pixels) : 0;
        }
    }
}

}  // namespace

// Parents are converted before their sub-boxes, since the clamp and the table handles read the
// rectangles above them. When called on a subtree, the boxes above it must already be current.
void UpdateBoxScreenRects(TBox& box) {
    if (box.Doc) {
        const model::TDoc& doc = *box.Doc;
        box.ScreenBounds = ToPixels(doc, box.Bounds);
        if (box.Parent) {
            const RECT& outer = box.Parent->ScreenBounds;
            // Bounds are relative to the parent, so the limit is its width, not its right edge:
            // under a parent from 10 to 110, a right of 101 becomes 100.
            box.ScreenBounds.right = std::min(box.ScreenBounds.right, outer.right - outer.left);
            box.ScreenBounds.bottom = std::min(box.ScreenBounds.bottom, outer.bottom - outer.top);
        }
        box.ScreenInsets = ToPixels(doc, box.Insets);
        UpdateTableScreenFields(doc, box);
    }
    for (int i = 0; i < box.Count(); ++i)
        UpdateBoxScreenRects(*box.SubBox(i));
}

// On false, paragraph and offset are left untouched.
bool PageStartPosition(model::TDoc& document, int page, int& paragraph, int& offset) {
    if (page < 0 || page >= document.pages.Count())
        return false;
    const TLine* line = FindFirstLineInAreas(*document.pages.GetAs<TPage>(page), kMainTextMask);
    if (!line || !line->Par)
        return false;
    paragraph = line->Par->index;
    offset = line->CharOffset;
    return true;
}

}  // namespace layout
