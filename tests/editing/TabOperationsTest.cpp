#include "editing/TabOperations.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DocInvariants.h"
#include "EditingFakes.h"
#include "model/FormatRecords.h"

namespace {

using editing_test::DocumentConsistent;
using editing_test::Snapshot;

class TabOperationsTest : public editing_test::EditingTest {
public:
    static std::int32_t TabsOf(model::TDoc& doc, int par) {
        return model::GetParFormatAttr(doc.Paragraph(par)->format, model::ParAttr::Tabs);
    }
};

TEST_F(TabOperationsTest, WidthAndTabTableGoBackAndForth) {
    auto doc = MakeDoc(3);
    model::SetParFormatAttr(doc->Paragraph(2)->format, model::ParAttr::Tabs, 4);
    const auto before = Snapshot(*doc);
    // Paragraph 9 does not exist and is passed over.
    editing::TFormatTabsOperation op(360, 7, {0, 2, 9});
    op.Redo(*doc);
    EXPECT_EQ(360, doc->defaultTabWidth);
    EXPECT_EQ((std::vector<std::int32_t>{7, 0, 7}), (std::vector<std::int32_t>{TabsOf(*doc, 0), TabsOf(*doc, 1), TabsOf(*doc, 2)}));
    const auto after = Snapshot(*doc);
    for (int round = 0; round < 2; ++round) {
        op.Undo(*doc);
        EXPECT_EQ(720, doc->defaultTabWidth);
        EXPECT_TRUE(Snapshot(*doc) == before);
        op.Redo(*doc);
        EXPECT_EQ(360, doc->defaultTabWidth);
        EXPECT_TRUE(Snapshot(*doc) == after);
    }
    EXPECT_TRUE(DocumentConsistent(*doc));
}

TEST_F(TabOperationsTest, WidthOnlyLeavesTabTablesAlone) {
    auto doc = MakeDoc(1);
    model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::Tabs, 4);
    editing::TFormatTabsOperation op(1440, model::kMixed, {0});
    op.Redo(*doc);
    EXPECT_EQ(1440, doc->defaultTabWidth);
    EXPECT_EQ(4, TabsOf(*doc, 0));
    op.Undo(*doc);
    EXPECT_EQ(720, doc->defaultTabWidth);
    EXPECT_EQ(4, TabsOf(*doc, 0));
}

TEST_F(TabOperationsTest, HyphenationOptionsSwap) {
    auto doc = MakeDoc(1);
    editing::TChangeHyphOptionsOperation op({1, 0, 180});
    op.Redo(*doc);
    EXPECT_EQ(1, doc->autoHyphenation);
    EXPECT_EQ(0, doc->hyphenateCapitals);
    EXPECT_EQ(180, doc->hyphenationZone);
    op.Undo(*doc);
    EXPECT_EQ(0, doc->autoHyphenation);
    EXPECT_EQ(1, doc->hyphenateCapitals);
    EXPECT_EQ(360, doc->hyphenationZone);
}

}  // namespace
