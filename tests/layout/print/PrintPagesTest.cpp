#include "layout/print/PrintPages.h"

#include <gtest/gtest.h>

namespace {

using layout::PageParity;
using layout::PageSpan;

struct RangeCase {
    const char16_t* text;
    std::vector<PageSpan> spans;  // empty: invalid
};

TEST(PageRanges, ReadsPartsAndRefusesInvalidOnes) {
    const RangeCase cases[] = {
        {u"1,3,7-14", {{0, 0}, {2, 2}, {6, 13}}},
        {u" 1 - 3 ; 5, 18-20", {{0, 2}, {4, 4}, {17, 19}}},
        {u"2,4,", {{1, 1}, {3, 3}}},
        {u"5-", {}},
        {u"1,,3", {}},
        {u",2", {}},
        {u"2,4,,", {}},
        {u"20", {{19, 19}}},
        {u"5-3", {}},
        {u"0", {}},
        {u"2-x", {}},
        {u"21", {}},
        {u"3-21", {}},
        {u"-4", {}},
        {u"1-2-3", {}},
        {u"99999999999999999999", {}},
        {u"", {}},
        {u" , ", {}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        auto spans = layout::ParsePageRanges(c.text, 20);
        if (c.spans.empty()) {
            EXPECT_FALSE(spans.has_value());
        } else {
            ASSERT_TRUE(spans.has_value());
            EXPECT_EQ(*spans, c.spans);
        }
    }
}

TEST(PageRanges, AllPagesLeaveOutTrailingEnvelopes) {
    EXPECT_EQ(layout::AllPagesRange(7, 2), (std::vector<PageSpan>{{0, 4}}));
    EXPECT_TRUE(layout::AllPagesRange(2, 2).empty());
}

TEST(PageSlots, FilterParityAndReverse) {
    const std::vector<PageSpan> oneToFive{{0, 4}};
    EXPECT_EQ(layout::BuildPageSlots(oneToFive, PageParity::EvenOnly, false), (std::vector<int>{1, 3}));
    EXPECT_EQ(layout::BuildPageSlots(oneToFive, PageParity::EvenOnly, true), (std::vector<int>{3, 1}));
    EXPECT_EQ(layout::BuildPageSlots(oneToFive, PageParity::OddOnly, false), (std::vector<int>{0, 2, 4}));
    // Parity goes by page number, not by position in the list; repeated pages stay.
    EXPECT_EQ(layout::BuildPageSlots({{1, 1}, {0, 2}}, PageParity::All, true), (std::vector<int>{2, 1, 0, 1}));
}

}  // namespace
