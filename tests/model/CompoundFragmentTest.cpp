#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "RangeText.h"
#include "model/CompoundFragment.h"

namespace {

using namespace model;

struct R4 {
    int sp, so, ep, eo;
};

using model_test::R;
using model_test::Str;

std::string Str(const TCompoundFragment& f) {
    std::string s;
    for (int i = 0; i < f.Count(); ++i) s += (i ? " " : "") + Str(f.GetRange(i));
    return s;
}

// Owns a pooled fragment for the length of a test.
struct Fragment {
    TCompoundFragment* f = AcquireFragment();
    explicit Fragment(std::initializer_list<R4> ranges = {}) {
        if (ranges.size() == 0) return;
        f->SetCount(0);
        for (const R4& r : ranges) {
            const DocRange range = R(r.sp, r.so, r.ep, r.eo);
            f->Append(&range, sizeof range);
        }
    }
    ~Fragment() { ReleaseFragment(f); }
    TCompoundFragment* operator->() { return f; }
    TCompoundFragment& operator*() { return *f; }
};

TEST(CompoundFragment, ShiftRangesAfterEdit) {
    struct Row {
        const char* name;
        DocRange removed, inserted;
        R4 before;
        const char* after;
    } rows[] = {
        {"empty range at insertion grows", R(0, 0, 0, 0), R(2, 4, 2, 7), {2, 4, 2, 4}, "(2,4)-(2,7)"},
        {"insertion at end joins", R(0, 0, 0, 0), R(2, 4, 2, 7), {2, 1, 2, 4}, "(2,1)-(2,7)"},
        {"after insertion moves", R(0, 0, 0, 0), R(2, 4, 2, 7), {2, 5, 3, 0}, "(2,8)-(3,0)"},
        {"paragraphs inserted", R(0, 0, 0, 0), R(1, 3, 3, 2), {1, 5, 4, 1}, "(3,4)-(6,1)"},
        {"before insertion stays", R(0, 0, 0, 0), R(2, 4, 2, 7), {1, 0, 2, 3}, "(1,0)-(2,3)"},
        {"inside removal collapses", R(2, 4, 4, 1), R(0, 0, 0, 0), {3, 7, 4, 1}, "(2,4)-(2,4)"},
        {"after removal in end paragraph", R(2, 4, 4, 1), R(0, 0, 0, 0), {4, 6, 5, 0}, "(2,9)-(3,0)"},
        {"straddling removal", R(2, 4, 4, 1), R(0, 0, 0, 0), {1, 2, 3, 0}, "(1,2)-(2,4)"},
        {"replacement", R(1, 2, 1, 5), R(1, 2, 1, 3), {1, 6, 1, 9}, "(1,4)-(1,7)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fragment f({row.before});
        ShiftRangesAfterEdit(*f, row.removed, row.inserted);
        EXPECT_EQ(Str(*f), row.after);
    }

    // Equal removed and inserted ranges change nothing; positions keep their layout hints
    // unless they collapse to removed's start.
    Fragment g({{0, 1, 0, 2}});
    ShiftRangesAfterEdit(*g, R(0, 0, 0, 1), R(0, 0, 0, 1));
    EXPECT_EQ(Str(*g), "(0,1)-(0,2)");
    DocRange removed = R(2, 4, 4, 1);
    removed.start.page = 6;
    Fragment h({{3, 7, 4, 1}});
    ShiftRangesAfterEdit(*h, removed, R(0, 0, 0, 0));
    EXPECT_EQ(h->GetRange(0).start.page, 6);
}

TEST(CompoundFragment, NormalizeAndSubtract) {
    struct Row {
        const char* name;
        std::initializer_list<R4> ranges;
        const char* normalized;
    } rows[] = {
        {"touching merge", {{0, 5, 0, 9}, {0, 0, 0, 5}}, "(0,0)-(0,9)"},
        {"lone empty kept", {{0, 3, 0, 3}}, "(0,3)-(0,3)"},
        {"empty dropped", {{1, 0, 1, 2}, {0, 3, 0, 3}}, "(1,0)-(1,2)"},
        {"nested and sorted", {{2, 0, 2, 1}, {0, 0, 1, 0}, {0, 2, 0, 4}}, "(0,0)-(1,0) (2,0)-(2,1)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fragment f(row.ranges);
        f->Normalize();
        EXPECT_EQ(Str(*f), row.normalized);
    }

    Fragment a({{0, 0, 0, 9}});
    Fragment cut({{0, 3, 0, 5}});
    a->Subtract(*cut);
    EXPECT_EQ(Str(*a), "(0,0)-(0,3) (0,5)-(0,9)");

    Fragment many({{0, 0, 0, 9}, {1, 0, 1, 9}});
    Fragment cuts({{0, 2, 0, 3}, {0, 5, 0, 6}, {0, 8, 1, 1}});
    many->Subtract(*cuts);
    EXPECT_EQ(Str(*many), "(0,0)-(0,2) (0,3)-(0,5) (0,6)-(0,8) (1,1)-(1,9)");

    Fragment self({{0, 0, 0, 9}});
    self->Subtract(*self);
    EXPECT_EQ(self->Count(), 1);
    EXPECT_TRUE(IsFragmentEmpty(self.f));
}

TEST(CompoundFragment, ShiftRangesInParagraph) {
    // Four characters at (0,4) become one: the start at (0,4) itself stays, (0,9) after the
    // replaced text moves back, and (0,6)-(0,7) inside it collapses and is dropped.
    Fragment f({{0, 0, 0, 3}, {0, 4, 0, 9}, {0, 6, 0, 7}, {1, 5, 1, 6}});
    ShiftRangesInParagraph(*f, DocPosition{0, 4}, 4, 1);
    EXPECT_EQ(Str(*f), "(0,0)-(0,3) (0,4)-(0,6) (1,5)-(1,6)");
    // A deletion: the ranges come to touch and are merged.
    Fragment g({{0, 2, 0, 4}, {0, 5, 0, 9}});
    ShiftRangesInParagraph(*g, DocPosition{0, 4}, 2, 0);
    EXPECT_EQ(Str(*g), "(0,2)-(0,7)");
}

TEST(CompoundFragment, QueriesAndEditing) {
    Fragment f({{0, 0, 0, 5}, {1, 0, 3, 0}, {1, 2, 1, 4}});
    EXPECT_EQ(f->FindRangeContaining(R(1, 2, 1, 3)), 2);
    EXPECT_EQ(f->FindRangeContaining(R(0, 4, 1, 1)), -1);
    EXPECT_TRUE(FragmentContainsPosition(DocPosition{2, 7}, *f));
    EXPECT_FALSE(FragmentContainsPosition(DocPosition{0, 5}, *f));
    EXPECT_TRUE(FragmentTouchesPosition(DocPosition{0, 5}, *f));

    Fragment inner({{0, 1, 0, 2}, {2, 0, 2, 9}});
    EXPECT_TRUE(f->ContainsFragment(*inner));
    EXPECT_FALSE(inner->ContainsFragment(*f));

    DocRange bounds{};
    GetFragmentBounds(*f, bounds);
    EXPECT_EQ(Str(bounds), "(0,0)-(1,4)");

    InsertFragmentRange(*f, 0, f->GetRange(2));
    DeleteFragmentRange(*f, 3);
    EXPECT_EQ(Str(*f), "(1,2)-(1,4) (0,0)-(0,5) (1,0)-(3,0)");
    EXPECT_EQ(Str(f->Last()), "(1,0)-(3,0)");

    AppendFragment(*inner, *inner);
    EXPECT_EQ(Str(*inner), "(0,1)-(0,2) (2,0)-(2,9) (0,1)-(0,2) (2,0)-(2,9)");

    f->ColumnBlock = 1;
    TCompoundFragment* copy = CloneFragment(*f);
    EXPECT_TRUE(copy->Equals(*f));
    EXPECT_EQ(copy->ColumnBlock, 1);
    copy->SetSingleRange(0, 1, 0, 1);
    EXPECT_EQ(copy->ColumnBlock, 0);
    EXPECT_TRUE(IsFragmentEmpty(copy));
    EXPECT_FALSE(copy->Equals(*f));
    ReleaseFragment(copy);

    EXPECT_TRUE(IsFragmentEmpty(nullptr));
    ResetFragment(*f);
    EXPECT_EQ(f->Count(), 1);
    EXPECT_EQ(f->ColumnBlock, 0);
    EXPECT_EQ(Str(*f), "(0,0)-(0,0)");
}

TEST(CompoundFragment, PoolReusesObjectsButNotLargeBuffers) {
    TrimPools();
    EXPECT_EQ(PooledFragmentCount(), 0);
    EXPECT_EQ(FragmentPoolSlots(), 32);

    TCompoundFragment* f = AcquireFragment();
    f->SetCount(20);  // 640 bytes
    f->ColumnBlock = 1;
    ReleaseFragment(f);
    EXPECT_EQ(PooledFragmentCount(), 1);
    EXPECT_EQ(f->Capacity(), 0);

    TCompoundFragment* again = AcquireFragment();
    EXPECT_EQ(again, f);
    EXPECT_EQ(again->Count(), 1);
    EXPECT_EQ(again->Capacity(), 64);
    EXPECT_EQ(again->ColumnBlock, 0);
    EXPECT_EQ(Str(*again), "(0,0)-(0,0)");

    // A full pool doubles its slots.
    std::vector<TCompoundFragment*> held;
    for (int i = 0; i < 40; ++i) held.push_back(AcquireFragment());
    for (auto* h : held) ReleaseFragment(h);
    EXPECT_EQ(PooledFragmentCount(), 40);
    EXPECT_EQ(FragmentPoolSlots(), 64);
    ReleaseFragment(again);
    TrimPools();
    EXPECT_EQ(PooledFragmentCount(), 0);
}

}  // namespace
