/*
 * Checks the placement arithmetic of the floating toolbar and the full preview with plain
 * rectangles, so each expected number can be worked out by hand.
 */
#include "shell/FloatingWindows.h"

#include <gtest/gtest.h>

namespace {

// The longer row sets the width: seven buttons of 22 plus a gap of 2, and 4 more, give 172.
TEST(SelectObjectToolbar, SevenAndSixBrowseObjectsAndItsSize) {
    const auto rows = FloatingToolbarRows(0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<int>{4230, 4232, 4236, 4238, 4240, 4242, 4234}));
    EXPECT_EQ(rows[1], (std::vector<int>{4231, 4235, 4237, 4239, 4241, 4233}));
    EXPECT_EQ(FloatingToolbarKind(0).helpContext, 37900);
    EXPECT_EQ(std::u16string(FloatingToolbarKind(0).caption), u"Select object");
    const SIZE size = FloatingToolbarClientSize(0, 22, 2);
    EXPECT_EQ(size.cx, 2 + 2 + 7 * 24);
    EXPECT_EQ(size.cy, 2 * 24 + 2 + 2);
}

// Right edges line up while the top follows the button; at 700 the window would end at 780, past
// 740, so it moves up to 635.
TEST(SelectObjectToolbar, BesideTheBrowseButtonAndAboveTheWorkAreaBottom) {
    const RECT work{0, 0, 1366, 740};
    const SIZE window{180, 80};
    POINT at = SelectObjectToolbarPosition(RECT{1340, 400, 1357, 417}, window, work, 20);
    EXPECT_EQ(at.x, 1357 - 180);
    EXPECT_EQ(at.y, 400);
    at = SelectObjectToolbarPosition(RECT{1340, 700, 1357, 717}, window, work, 20);
    EXPECT_EQ(at.y, 740 - 80 - 20 - 5);
}

TEST(FullPreview, GrowsByAPixelAndMovesIntoTheWorkArea) {
    const RECT work{0, 0, 1000, 700};
    struct Row {
        RECT item, bounds;
    };
    // Growth comes before the move: the second item becomes 202 by 102, then shifts to end at 1000
    // and 700. An oversized one keeps its size and starts at the area's top left.
    const Row rows[] = {
        {{100, 100, 300, 200}, {99, 99, 301, 201}},          // inside
        {{900, 650, 1100, 750}, {798, 598, 1000, 700}},      // sticking out right and below
        {{-50, -20, 50, 30}, {0, 0, 102, 52}},               // left and above
        {{100, 100, 1300, 900}, {0, 0, 1202, 802}},          // larger than the work area
    };
    // RECT has no equality operator, hence the comparison edge by edge.
    for (const Row& row : rows) {
        const RECT got = FullPreviewBounds(row.item, work);
        EXPECT_EQ(got.left, row.bounds.left);
        EXPECT_EQ(got.top, row.bounds.top);
        EXPECT_EQ(got.right, row.bounds.right);
        EXPECT_EQ(got.bottom, row.bounds.bottom);
    }
}

}  // namespace
