/*
 * Checks the arithmetic on document positions and half-open ranges: building, comparing,
 * intersecting and taking the difference. The range tables use R to build a range from four
 * numbers and Str to print it as "(paragraph,offset)-(paragraph,offset)", so the expected values
 * are plain text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RangeText.h"
#include "model/DocPosition.h"

namespace {

using namespace model;

using model_test::R;
using model_test::Str;

TEST(DocPosition, BuildersKeepLayoutHintsAndComparisonsIgnoreThem) {
    DocPosition p{9, 9, 4, 7};
    MakeDocPosition(2, 5, p);
    EXPECT_EQ(p.page, 4);
    EXPECT_EQ(p.line, 7);

    DocPosition q{2, 5, 0, 0};
    EXPECT_EQ(ComparePositions(p, q), 0);
    // The paragraph is compared first: offset 99 in paragraph 1 still comes before offset 0 in
    // paragraph 2.
    EXPECT_EQ(ComparePositions(DocPosition{1, 99}, DocPosition{2, 0}), -1);
    EXPECT_EQ(ComparePositions(DocPosition{2, 6}, DocPosition{2, 5}), 1);

    DocRange r{};
    MakeOneCharRange(3, 4, r);
    EXPECT_EQ(Str(r), "(3,4)-(3,5)");
    // A span's length is added to the offset within the same paragraph: 2 + 5 = 7.
    SpanToRange(TextSpan{{1, 2}, 5}, r);
    EXPECT_EQ(Str(r), "(1,2)-(1,7)");

    // Half open: the end is touched, not contained.
    EXPECT_TRUE(RangeContainsPosition(DocPosition{1, 2}, r));
    EXPECT_FALSE(RangeContainsPosition(DocPosition{1, 7}, r));
    EXPECT_TRUE(RangeTouchesPosition(DocPosition{1, 7}, r));
    EXPECT_FALSE(RangeTouchesPosition(DocPosition{1, 8}, r));
}

TEST(DocPosition, IntersectRanges) {
    struct Row {
        const char* name;
        DocRange a, b;
        bool nonEmpty;
        const char* result;
    } rows[] = {
        {"overlap", R(0, 0, 0, 5), R(0, 3, 1, 0), true, "(0,3)-(0,5)"},
        {"inside", R(0, 0, 2, 0), R(1, 1, 1, 2), true, "(1,1)-(1,2)"},
        {"touching", R(0, 0, 0, 5), R(0, 5, 0, 9), false, "(0,5)-(0,5)"},
        {"apart", R(0, 0, 0, 2), R(0, 5, 0, 9), false, "(0,5)-(0,2)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Preset to a value that occurs in no row, so a result that was not written would show.
        // The result is the later start with the earlier end; for "apart" that gives (0,5)-(0,2),
        // which runs backwards, so callers have to go by the return value.
        DocRange out = R(7, 7, 7, 7);
        EXPECT_EQ(IntersectRanges(&out, row.a, row.b), row.nonEmpty);
        EXPECT_EQ(Str(out), row.result);  // written even when empty
        // The output may be null when just the yes or no is wanted, and swapping the inputs does
        // not change the answer.
        EXPECT_EQ(IntersectRanges(nullptr, row.b, row.a), row.nonEmpty);
    }
    // The result may be one of the inputs.
    DocRange a = R(0, 0, 0, 5);
    EXPECT_TRUE(IntersectRanges(&a, a, R(0, 3, 1, 0)));
    EXPECT_EQ(Str(a), "(0,3)-(0,5)");
}

TEST(DocPosition, SymmetricRangeDifference) {
    struct Row {
        const char* name;
        DocRange a, b;
        std::vector<std::string> parts;
    } rows[] = {
        {"both empty", R(0, 1, 0, 1), R(0, 4, 0, 4), {}},
        {"only b", R(0, 1, 0, 1), R(0, 2, 0, 4), {"(0,2)-(0,4)"}},
        {"only a", R(0, 2, 0, 4), R(0, 1, 0, 1), {"(0,2)-(0,4)"}},
        {"apart", R(0, 5, 0, 9), R(0, 0, 0, 2), {"(0,0)-(0,2)", "(0,5)-(0,9)"}},
        {"touching", R(0, 0, 0, 5), R(0, 5, 0, 9), {"(0,0)-(0,5)", "(0,5)-(0,9)"}},
        {"equal", R(0, 3, 1, 2), R(0, 3, 1, 2), {}},
        {"same start, a longer", R(0, 3, 0, 9), R(0, 3, 0, 5), {"(0,5)-(0,9)"}},
        {"same start, b longer", R(0, 3, 0, 5), R(0, 3, 0, 9), {"(0,5)-(0,9)"}},
        {"same end", R(0, 0, 0, 9), R(0, 4, 0, 9), {"(0,0)-(0,4)"}},
        {"inside", R(0, 0, 0, 9), R(0, 3, 0, 5), {"(0,0)-(0,3)", "(0,5)-(0,9)"}},
        {"overlap", R(0, 0, 0, 5), R(0, 3, 0, 9), {"(0,0)-(0,3)", "(0,5)-(0,9)"}},
        {"overlap reversed", R(0, 3, 0, 9), R(0, 0, 0, 5), {"(0,0)-(0,3)", "(0,5)-(0,9)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DocRange first{}, second{};
        // The return value, 0 to 2, tells how many outputs count. Parts come in text order
        // whichever input they stem from: 0-9 against 3-5 leaves 0-3 and 5-9. Touching ranges stay
        // two parts.
        const int n = SymmetricRangeDifference(first, second, row.a, row.b);
        // Has to stop the test on a mismatch, because n is used below as an index into row.parts.
        ASSERT_EQ(n, static_cast<int>(row.parts.size()));
        if (n >= 1) {
            EXPECT_EQ(Str(first), row.parts[0]);
        }
        if (n >= 2) {
            EXPECT_EQ(Str(second), row.parts[1]);
        }
    }
}

}  // namespace
