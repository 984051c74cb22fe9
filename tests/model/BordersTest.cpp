#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/Borders.h"

namespace {

using namespace model;

Border B(int style, int width = 15, COLORREF color = kAutoColor) {
    Border b{};
    b.style = style;
    b.width = width;
    b.color = color;
    b.spacing = 80;
    return b;
}

TEST(Borders, CompareDecidesTheDrawnBorder) {
    struct Row {
        const char* name;
        Border a, b;
        int expected;
    } rows[] = {
        {"equal singles", B(1), B(1), 0},
        {"wider wins", B(1, 15), B(1, 30), -1},
        {"single beats double", B(1), B(3, 60), 1},
        {"double loses to single", B(3, 60), B(1), -1},
        {"visible beats none", B(3), B(kBorderNone), 1},
        {"none loses to visible", B(kBorderNone), B(3), -1},
        {"none equals none whatever its width", B(kBorderNone, 5, 0xFF), B(kBorderNone, 90), 0},
        {"mixed loses", B(kMixed), B(kBorderNone), -1},
        {"both mixed", B(kMixed, 5), B(kMixed, 90), 0},
        {"colour beats automatic", B(1, 15, 0), B(1, 15, kAutoColor), 1},
        {"higher colour wins", B(1, 15, 0x0000FF), B(1, 15, 0xFF0000), -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CompareBorders(row.a, row.b), row.expected);
        EXPECT_EQ(CompareBorders(row.b, row.a), -row.expected);
    }
    // Precedence decides between equally wide borders when given for both sides.
    EXPECT_EQ(CompareBorders(B(1, 15, 0xFF), B(1, 15, 0), 1, 0), -1);
    EXPECT_EQ(CompareBorders(B(1, 15, 0xFF), B(1, 15, 0), 1, 2), 1);
    EXPECT_EQ(CompareBorders(B(1, 15, 0xFF), B(1, 15, 0), std::nullopt, 0), 1);
}

TEST(Borders, CompareIsAStrictWeakOrder) {
    std::vector<Border> table = {
        B(kMixed),           B(kBorderNone),        B(kBorderNone, 30, 0x00FF00),
        B(1, 15),            B(1, 30),              B(1, 15, 0x0000FF),
        B(2, 15),            B(3, 15),              B(3, 45, 0x000000),
        B(6, 10),            B(20, 30, 0xFF0000),   B(27, 15),
        B(3, 15),            B(kMixed, 60),         B(1, 30),
    };
    const size_t n = table.size();
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            SCOPED_TRACE(testing::Message() << i << " vs " << j);
            const int ij = CompareBorders(table[i], table[j]);
            ASSERT_EQ(ij, -CompareBorders(table[j], table[i]));
            for (size_t k = 0; k < n; ++k) {
                const int jk = CompareBorders(table[j], table[k]);
                const int ik = CompareBorders(table[i], table[k]);
                if (ij < 0 && jk < 0) {
                    ASSERT_LT(ik, 0) << "transitivity, k=" << k;
                }
                if (ij == 0 && jk == 0) {
                    ASSERT_EQ(ik, 0) << "equivalence, k=" << k;
                }
            }
        }
    }
    std::stable_sort(table.begin(), table.end(),
                     [](const Border& a, const Border& b) { return CompareBorders(a, b) < 0; });
    EXPECT_EQ(table.front().style, kMixed);
    EXPECT_EQ(table.back().style, 1);
    EXPECT_EQ(table.back().width, 30);
}

TEST(Borders, ClampAndInit) {
    EXPECT_EQ(ClampBorderSpacing(-5), 0);
    EXPECT_EQ(ClampBorderSpacing(700), 620);
    EXPECT_EQ(ClampBorderSpacing(100), 100);

    BorderSet set;
    std::fill_n(reinterpret_cast<unsigned char*>(&set), sizeof set, 0xAB);
    InitBorderSet(set);
    for (const Border* b : {&set.left, &set.top, &set.right, &set.bottom, &set.between}) {
        EXPECT_EQ(b->style, kBorderNone);
        EXPECT_EQ(b->color, kAutoColor);
        EXPECT_EQ(b->spacing, 80);
        EXPECT_EQ(b->width, 0);
        EXPECT_EQ(b->extra[2], 0);
    }
}

}  // namespace

namespace {

using namespace model;

BorderSet Boxed(int spacing, int width = 15) {
    BorderSet s;
    InitBorderSet(s);
    for (Border* b : {&s.left, &s.top, &s.right, &s.bottom}) {
        b->style = kBorderSingle;
        b->width = width;
        b->spacing = spacing;
    }
    return s;
}

TEST(BorderSets, InterningSharesAndClamps) {
    BorderSet none;
    InitBorderSet(none);
    EXPECT_EQ(InternBorderSet(none), 0);
    // None borders match whatever their other fields hold.
    none.left.width = 99;
    none.top.spacing = 5;
    none.between.color = 0x123456;
    EXPECT_EQ(InternBorderSet(none), 0);

    const BorderSet wide = Boxed(700, 17);
    const int index = InternBorderSet(wide);
    ASSERT_GT(index, 0);
    EXPECT_EQ(GetBorderSet(index).left.spacing, 620);
    EXPECT_EQ(GetBorderSet(index).between.spacing, 620);
    EXPECT_EQ(InternBorderSet(wide), index);
    EXPECT_EQ(InternBorderSet(Boxed(620, 17)), index);  // stored form interns alike
    EXPECT_NE(InternBorderSet(Boxed(600, 17)), index);

    BorderSet spaced = Boxed(100, 19);
    spaced.between.style = kBorderSingle;
    spaced.between.width = 19;
    spaced.between.spacing = 40;
    const int spacedIndex = InternBorderSet(spaced);
    EXPECT_EQ(GetBorderSet(spacedIndex).between.spacing, 100);
    EXPECT_EQ(InternBorderSet(spaced), spacedIndex);
    const int count = BorderSetCount();
    EXPECT_EQ(InternBorderSet(spaced), spacedIndex);
    EXPECT_EQ(BorderSetCount(), count);

    // Indexes outside the table, such as the mixed marker, read as no borders.
    EXPECT_EQ(GetBorderSet(kMixed).left.style, kBorderNone);
    EXPECT_EQ(GetBorderSet(count).top.style, kBorderNone);
}

}  // namespace
