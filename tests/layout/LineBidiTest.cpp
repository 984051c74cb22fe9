#include "layout/LineBidi.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "LayoutFixture.h"

namespace {

using layout::TVisualLine;
using layout_test::LayoutTest;
using model::TPar;
namespace TagType = model::TagType;
using model_test::Stream;

// Every character ten pixels wide: edge i at 10 i in stored order.
std::vector<int> TenEach(int count) {
    std::vector<int> edges;
    for (int i = 0; i <= count; ++i)
        edges.push_back(10 * i);
    return edges;
}

class VisualLine : public LayoutTest {
protected:
    // Shown as "ab דג בא" and the end mark.
    TVisualLine Mixed() {
        TPar& par = Lay(layout_test::LatinThenHebrewWords(), layout::kUnlimitedWidth);
        return TVisualLine(par, 0, par.Length(), TenEach(par.Length()));
    }
};

// Each caret place shows at an x of its own: inside the Hebrew run the caret walks leftwards as
// the text goes on, the place before the run stands at its right edge and the one after it at
// its left edge, next to the Latin text.
TEST_F(VisualLine, CaretPlacesFollowTheDisplayOrder) {
    const TVisualLine line = Mixed();
    ASSERT_TRUE(line.Reordered());
    std::vector<int> xs;
    for (int offset = 0; offset <= 8; ++offset)
        xs.push_back(line.CaretX(offset));
    EXPECT_EQ(xs, (std::vector<int>{0, 10, 20, 80, 70, 60, 50, 40, 30}));
    EXPECT_EQ(line.Left(8), 80) << "the end mark stays at the right, after the Hebrew text";
}

// A click maps to the caret place drawn nearest to it, and the character under the pointer is
// the one drawn there.
TEST_F(VisualLine, PointsMapToTheNearestShownPlace) {
    const TVisualLine line = Mixed();
    const std::pair<int, int> clicks[] = {{2, 0}, {18, 2}, {33, 8}, {44, 7}, {72, 4}, {79, 3}, {200, 3}};
    for (const auto& [x, offset] : clicks)
        EXPECT_EQ(line.OffsetAtX(x, 8), offset) << "x " << x;
    EXPECT_EQ(line.CharAtX(75), 3);
    EXPECT_EQ(line.CharAtX(35), 7);
}

// Right and Left move by what is shown: from the space before the Hebrew words Right goes to the
// run's left edge (the place after its last letter) and on leftwards through the text; the ends
// of the line answer -1.
TEST_F(VisualLine, StepsGoByShownPlace) {
    const TVisualLine line = Mixed();
    std::vector<int> rightwards;
    for (int at = 0; at >= 0; at = line.Step(at, 1, 8))
        rightwards.push_back(at);
    EXPECT_EQ(rightwards, (std::vector<int>{0, 1, 2, 8, 7, 6, 5, 4, 3}));
    std::vector<int> leftwards;
    for (int at = 3; at >= 0; at = line.Step(at, -1, 8))
        leftwards.push_back(at);
    EXPECT_EQ(leftwards, (std::vector<int>{3, 4, 5, 6, 7, 8, 2, 1, 0}));
}

// A stored range shows as the visual pieces it covers, joined where they touch.
TEST_F(VisualLine, SelectionsSplitIntoTheirShownPieces) {
    const TVisualLine line = Mixed();
    using Spans = std::vector<std::pair<int, int>>;
    EXPECT_EQ(line.Spans(3, 5), (Spans{{60, 80}})) << "the first Hebrew word";
    EXPECT_EQ(line.Spans(1, 4), (Spans{{10, 30}, {70, 80}})) << "Latin and the first Hebrew letter";
    EXPECT_EQ(line.Spans(3, 8), (Spans{{30, 80}}));
    EXPECT_TRUE(line.Spans(4, 4).empty());
}

// A line without right-to-left text answers in stored order, and an Arabic word's places run
// from the right; a vowel mark drawn with its letter is no caret place.
TEST_F(VisualLine, StoredOrderAndArabicClusters) {
    TPar& latin = Lay("abc", layout::kUnlimitedWidth);
    const TVisualLine plain(latin, 0, latin.Length(), TenEach(latin.Length()));
    EXPECT_FALSE(plain.Reordered());
    EXPECT_EQ(plain.CaretX(2), 20);
    EXPECT_EQ(plain.OffsetAtX(14, 3), 1);
    // "سَلام": sin, fatha, lam, alef, mim.
    TPar& arabic = Lay(Stream()
                           .Tag(TagType::Wide, u'\u0633')
                           .Tag(TagType::Wide, u'\u064E')
                           .Tag(TagType::Wide, u'\u0644')
                           .Tag(TagType::Wide, u'\u0627')
                           .Tag(TagType::Wide, u'\u0645')
                           .End(),
                       layout::kUnlimitedWidth);
    std::vector<int> edges{0, 10, 10, 20, 30, 40, 50};  // the fatha drawn over the sin
    const TVisualLine word(arabic, 0, arabic.Length(), edges);
    ASSERT_TRUE(word.Reordered());
    EXPECT_EQ(word.CaretX(0), 40) << "the word starts at the right";
    EXPECT_EQ(word.CaretX(5), 0);
    std::vector<int> leftwards;
    for (int at = 0; at >= 0; at = word.Step(at, -1, 5))
        leftwards.push_back(at);
    EXPECT_EQ(leftwards, (std::vector<int>{0, 2, 3, 4, 5})) << "never between the sin and its fatha";
    EXPECT_EQ(word.OffsetAtX(31, 5), 2);
}

// A span across the line takes the characters whose shown middles lie inside it, as stored
// pieces; a mark drawn with its letter goes with the letter, and the end mark is never taken.
TEST_F(VisualLine, SpansOfXTakeTheShownCharacters) {
    using Ranges = std::vector<std::pair<int, int>>;
    TPar& mixed = Lay(layout_test::LatinThenHebrewWords(), layout::kUnlimitedWidth);
    layout::TLine& line = Line(mixed, 0);
    const int cell = line.X(1) - line.X(0);
    // Shown: a b space, then dalet gimel space bet alef, then the end mark.
    const struct {
        int left, right;
        Ranges ranges;
    } cases[] = {
        {cell, 5 * cell, Ranges{{1, 2}, {6, 7}}},
        {7 * cell, 2 * cell, Ranges{{2, 2}, {4, 7}}},
        {7 * cell + cell / 2, 8 * cell, Ranges{{3, 3}}},
        {7 * cell, 20 * cell, Ranges{{3, 3}}},
        {cell + 1, cell + 2, Ranges{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout::CharRangesInXSpan(line, c.left, c.right), c.ranges) << c.left << ".." << c.right;
    // "سَل": sin, fatha, lam; the fatha has no width of its own.
    TPar& arabic = Lay(Stream()
                           .Tag(TagType::Wide, u'\u0633')
                           .Tag(TagType::Wide, u'\u064E')
                           .Tag(TagType::Wide, u'\u0644')
                           .End(),
                       layout::kUnlimitedWidth);
    layout::TLine& word = Line(arabic, 0);
    const layout::TVisualLine shown = layout::LaidOutVisualLine(word);
    const int sinMiddle = (shown.Left(0) + shown.Right(0)) / 2;
    EXPECT_EQ(layout::CharRangesInXSpan(word, sinMiddle - 1, shown.Right(0)), (Ranges{{0, 1}}));
    EXPECT_EQ(layout::CharRangesInXSpan(word, shown.Left(2), sinMiddle - 1), (Ranges{{2, 2}}));
}

}  // namespace
