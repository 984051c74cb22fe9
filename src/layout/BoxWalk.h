// Walking a box tree: enclosing boxes, point mapping between a box and its ancestors, finding
// and counting lines by area, hit-testing screen points and keeping screen rectangles current.
#pragma once

#include <cstdint>

#include "layout/Boxes.h"

namespace layout {

// Bit k admits boxes of AreaKind k; boxes bound to no area always pass.
inline constexpr std::uint8_t kMainTextMask = 1;
inline constexpr std::uint8_t kTextAndNotesMask = 7;

TBox* FindEnclosingColumnOrAreaBox(TBox* box);
TBox* FindEnclosingCellBox(TBox* box);
TBox* FindEnclosingTableBox(TBox* box);
// ancestor is one of box's parents (not box itself).
bool IsBoxInside(const TBox* box, const TBox* ancestor);
bool IsInsideFooterArea(const TBox* box);

// Adds the offsets of box and of each parent below ancestor (null: to the top of the tree).
POINT MapBoxPointToAncestor(const TBox* box, POINT point, const TBox* ancestor);
POINT MapBoxScreenPointToAncestor(const TBox* box, POINT point, const TBox* ancestor);
POINT MapBoxPointToRoot(const TBox* box, POINT point);
POINT MapBoxPointToPage(const TBox* box, POINT point);

TLine* FindFirstLineInAreas(const TBox& box, std::uint8_t mask);
TLine* FindLastLineInAreas(const TBox& box, std::uint8_t mask);
// A list from the list pool (give it back with ReleaseList) of the lines in tree order.
TList* CollectLinesInAreas(const TBox& box, std::uint8_t mask);
int CountLinesInAreas(const TBox& box, std::uint8_t mask);
int CountLinesBefore(const TBox& box, const TLine& line);
// The smallest Index of the paragraph's lines placed in the tree; INT32_MAX when none is.
std::int32_t FirstLineIndexOfParagraph(const TBox& box, int paragraph);
model::TSection* GetBoxSection(const TBox& box);
// Where the laid-out page's main text starts: the paragraph and offset of its first line; false
// when the page is not built or holds no main text.
bool PageStartPosition(model::TDoc& document, int page, int& paragraph, int& offset);

// The cell's left and right edges in its row's coordinates; 0x3FFFFFFF for both on a row-end box.
void CellHorizontalExtent(const TCellBox& cell, std::int32_t& left, std::int32_t& right);

// The box of root's tree nearest to the screen point (root's coordinates); covered cells never.
TBox* HitTestBoxes(TBox& root, int x, int y, std::uint8_t mask, bool anyBox);
// Table handles in pixels: the move handle's side and its distance from the table.
inline constexpr int kTableHandleSize = 14;
inline constexpr int kTableHandleOffset = 2;

// Screen rectangles of box and its tree from their twips at the document's zoom: bounds (kept
// inside the parent), insets, a table's extent and handles (kept on the page), and the border
// widths of drawn cells (a border of any width at least one pixel).
void UpdateBoxScreenRects(TBox& box);

}  // namespace layout
