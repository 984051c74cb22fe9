#include "proofing/Hyphenation.h"

#include <gtest/gtest.h>

namespace {

using namespace proofing;

TEST(Hyphenation, ManagerServesLineBreakingWithEmptyDataPerPrimaryLanguage) {
    THyphManager& manager = GetHyphManager();
    EXPECT_EQ(layout::GetHyphenationService(), &manager);
    // 0x0409 and 0x0809 share English data.
    EXPECT_EQ(&manager.GetLangData(0x0409), &manager.GetLangData(0x0809));
    EXPECT_EQ(manager.GetLangData(0x0407).Language(), 0x07);
    EXPECT_FALSE(manager.HasHyphenationData(0x0409));
    std::vector<int> points{3, 5};
    manager.GetBreakPoints(0x0409, "hyphenation", points);
    EXPECT_TRUE(points.empty());
}

}  // namespace
