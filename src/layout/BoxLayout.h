// Box layout helpers: growing a box through its parents, the top-of-page test, the width text
// may use, stacking and aligning sub-boxes, and the effective paragraph spacing rules.
#pragma once

#include <cstdint>

#include "layout/Boxes.h"

namespace model {
class TShape;
struct TShapePlacement;
}  // namespace model

namespace layout {

inline constexpr std::int32_t kAutoSpacing = -20;
inline constexpr std::int32_t kAutoSpacingTwips = 280;
inline constexpr std::int32_t kNoteSeparatorTwips = 270;

// Asks the parent chain for extra twips more height for box. True when all of it (or, with
// allowPartial, any of it) was granted; granted receives what box grew by.
bool GrowBox(TBox* parent, TBox* box, std::int32_t extra, bool allowPartial, std::int32_t& granted);
bool IsBoxAtPageTop(const TBox& box);
std::int32_t AvailableWidth(const TBox& box, const model::TPar* paragraph);
void StackAreaBoxes(TBox& box);
void AlignBoxContentTop(TBox& box);
void AlignBoxContentMiddle(TBox& box);
void AlignBoxContentBottom(TBox& box);

// Both indexes are paragraphs of the document and belong to the same (non-nil) list.
bool SameListParagraphs(const model::TDoc& document, int a, int b);

// Where the paragraph whose space before is asked for stands.
struct SpaceBeforeContext {
    bool afterTable = false;       // the area's last placed line is in a table, outside cells
    bool firstOfStory = false;     // first paragraph of its area's story or of its cell
    bool blockHasLines = false;
    bool pageLayout = true;
    bool atPageTop = false;        // outside tables
    bool afterForcedBreak = false;  // the previous paragraph ended with a forced break
    std::int32_t previousSpaceAfter = 0;  // effective space after standing above it
};
std::int32_t EffectiveSpaceBefore(const model::TDoc& document, int paragraph, const SpaceBeforeContext& context);
// lastOfStory: the last paragraph of its area's story or of its cell.
std::int32_t EffectiveSpaceAfter(const model::TDoc& document, int paragraph, bool lastOfStory);

}  // namespace layout

namespace layout {

namespace LayoutResult {
enum : int {
    NothingPlaced = 0x01,
    NewPass = 0x02,
    Completed = 0x04,
    TextLeft = 0x08,
    PageBreak = 0x10,
    ColumnBreak = 0x20,
    SectionBreak = 0x40,
    Breaks = PageBreak | ColumnBreak | SectionBreak,
};
}  // namespace LayoutResult

// The page of box's tree, null when the tree has none.
TPage* PageOfBox(TBox& box);
// Checkpoints are addressed by their depth on the page's list: SaveCheckpointAt returns it (-1
// without a page); rolling back restores that one and drops it with all later ones.
int SaveCheckpointAt(TPage* page);
void DropCheckpointsTo(TPage* page, int depth);
void RollBackToCheckpoint(TPage* page, int depth);
bool RangeEmpty(const model::DocRange& range);

// Fills box with as much of range as fits, advancing range's start; LayoutResult bits.
int LayoutBox(TBox& box, model::DocRange& range);
// Places the lines of one paragraph's part of range into a text-block box.
int LayoutBoxWithShapes(TBox& block, model::DocRange& range);

// Passes LayoutBoxInPasses makes at most; on the last one shapes stay where they are, so
// shapes that push each other (or their own anchor line) cannot keep layout going forever.
inline constexpr int kMaxShapePasses = 8;
// LayoutBox again from range as long as placing floating shapes asks for a new pass.
int LayoutBoxInPasses(TBox& box, model::DocRange& range);
// The page and anchor the layout placed a floating shape by (its anchor paragraph's first
// laid-out line); false while that paragraph is not laid out.
bool GetShapePlacement(const model::TShape& shape, model::TShapePlacement& place);
// The same for a shape that would be anchored in paragraph.
bool GetParagraphShapePlacement(model::TDoc& document, int paragraph, model::TShapePlacement& place);
// Lays the story of the page's header or footer object into its box, a footer's content at
// the bottom of the box; LayoutResult bits, nothing placed for another object.
int LayoutHeaderFooter(TPage& page, std::uint32_t object);

}  // namespace layout
