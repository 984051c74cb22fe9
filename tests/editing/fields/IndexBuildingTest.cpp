#include "editing/fields/IndexBuilding.h"

#include <gtest/gtest.h>

#include "../DocInvariants.h"
#include "../EditingFakes.h"
#include "../TableFixtures.h"
#include "editing/UndoHistory.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "model/DocObjects.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "model/TabStops.h"

namespace {

using model_test::Stream;

class IndexBuildingTest : public editing_test::TableActionTest {
protected:
    void SetUp() override {
        TableActionTest::SetUp();
        Take({editing::EditAction::BuildIndex});
        editing::InstallIndexBuilding();
    }
    // A paragraph holding text followed by an XE field for entry.
    static void Entry(model::TDoc& doc, int paragraph, const std::string& text, const std::u16string& entry) {
        model::TField* xe = editing::NewDocumentObject(doc, model::DocObjectKind::Field, model::kWordFieldIndexEntry,
                                                       u"XE \"" + entry + u"\"");
        model_test::Load(*doc.Paragraph(paragraph), Stream()
                                                        .Text(text)
                                                        .Tag(model::TagType::ObjectStart, xe->Handle())
                                                        .Tag(model::TagType::ObjectEnd, xe->Handle())
                                                        .End());
    }
    static std::u16string Wide(model::TDoc& doc, int paragraph) {
        std::u16string text = doc.Paragraph(paragraph)->WideText();
        return text.substr(0, text.empty() ? 0 : text.size() - 1);
    }
};

TEST_F(IndexBuildingTest, IndexGoesInAtTheCursorAndIsReplacedInPlace) {
    auto doc = MakeTextDoc({"a", "b", "c", "end"});
    Entry(*doc, 0, "a", u"Pear");
    Entry(*doc, 1, "b", u"Apple:green");
    Entry(*doc, 2, "c", u"Apple");
    editing::RebuildFieldIndex(*doc);
    const auto before = editing_test::Snapshot(*doc);
    doc->cursor = model::DocPosition{3, 0, 0, 0};
    editing::BuildIndexArguments args;
    doc->PerformOperation(editing::EditAction::BuildIndex, &args);
    ASSERT_TRUE(editing_test::DocumentConsistent(*doc));
    ASSERT_EQ(doc->ParagraphCount(), 7);
    EXPECT_EQ(Wide(*doc, 3), u"Apple, 1");
    EXPECT_EQ(Wide(*doc, 4), u"green, 1");
    EXPECT_EQ(Wide(*doc, 5), u"Pear, 1");
    EXPECT_EQ(Wide(*doc, 6), u"end");
    EXPECT_TRUE(args.settled);
    // Run again from before the last character of its last paragraph (where a rebuild starts), it
    // replaces itself.
    doc->cursor = model::DocPosition{5, doc->ParLength(5) - 2, 0, 0};
    editing::BuildIndexArguments rebuilt;
    doc->PerformOperation(editing::EditAction::BuildIndex, &rebuilt);
    ASSERT_EQ(doc->ParagraphCount(), 7);
    EXPECT_EQ(Wide(*doc, 5), u"Pear, 1");

    // Built again from inside: the old index goes, the new one takes its place.
    doc->cursor = model::DocPosition{4, 2, 0, 0};
    editing::BuildIndexArguments again;
    again.instruction = u"INDEX \\f \"other\"";
    doc->PerformOperation(editing::EditAction::BuildIndex, &again);
    ASSERT_TRUE(editing_test::DocumentConsistent(*doc));
    ASSERT_EQ(doc->ParagraphCount(), 5);
    EXPECT_EQ(Wide(*doc, 3), u"No index entries found.");
    EXPECT_EQ(Wide(*doc, 4), u"end");
    doc->UndoAll();
    EXPECT_EQ(editing_test::Snapshot(*doc), before);
}

TEST_F(IndexBuildingTest, RightAlignedPageNumbersEndAtTheTextWidthThroughTheIndexStyles) {
    model::TStyleManager manager{0};
    model::StyleManager = &manager;
    struct Reset {
        ~Reset() { model::StyleManager = nullptr; }
    } reset;
    auto doc = MakeTextDoc({"a", "b", "end"});
    editing_test::AddStyle(*doc, u"Normal", -1);
    model::PageSetup& setup = doc->Section(0)->pageSetup;
    setup.pageWidth = 12240;
    setup.leftMargin = setup.rightMargin = 1800;
    Entry(*doc, 0, "a", u"Pear");
    Entry(*doc, 1, "b", u"Apple:green");
    editing::RebuildFieldIndex(*doc);
    const auto before = editing_test::Snapshot(*doc);
    doc->cursor = model::DocPosition{2, 0, 0, 0};
    editing::BuildIndexArguments args;
    args.instruction = u"INDEX \\e \"\t\" \\y3";
    doc->PerformOperation(editing::EditAction::BuildIndex, &args);
    ASSERT_TRUE(editing_test::DocumentConsistent(*doc));
    EXPECT_EQ(Wide(*doc, 2), u"Apple");
    EXPECT_EQ(Wide(*doc, 3), u"green\t1");
    EXPECT_EQ(Wide(*doc, 4), u"Pear\t1");
    for (int p : {3, 4}) {
        const model::TStyle* style = doc->Paragraph(p)->GetStyle();
        ASSERT_NE(style, nullptr);
        const model::TTabTable* tabs =
            model::TabManager().GetTabTable(model::GetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::Tabs));
        ASSERT_NE(tabs, nullptr) << p;
        ASSERT_EQ(tabs->Count(), 1);
        const model::UnpackedTabStop stop = model::UnpackTabStop(tabs->Stop(0));
        EXPECT_EQ(stop.position, 8640);
        EXPECT_EQ(stop.alignment, model::taRight);
        EXPECT_EQ(stop.leader, 2);  // \y 3: hyphens
        EXPECT_EQ(model::GetParFormatAttr(style->parFormat, model::ParAttr::Tabs),
                  model::GetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::Tabs));
    }
    doc->UndoAll();
    EXPECT_EQ(editing_test::Snapshot(*doc), before);
}

TEST_F(IndexBuildingTest, ColumnsGetASectionOfTheirOwnAndTheRightStopEndsTheFirstColumn) {
    model::TStyleManager manager{0};
    model::StyleManager = &manager;
    struct Reset {
        ~Reset() { model::StyleManager = nullptr; }
    } reset;
    auto doc = MakeTextDoc({"a", "b", "end"});
    editing_test::AddStyle(*doc, u"Normal", -1);
    model::TSection& page = *doc->Section(0);
    page.pageSetup.pageWidth = 12240;
    page.pageSetup.leftMargin = page.pageSetup.rightMargin = 1800;
    page.format.breakKind = model::SectionBreakKind::NextPage;
    Entry(*doc, 0, "a", u"Pear");
    Entry(*doc, 1, "b", u"Apple");
    editing::RebuildFieldIndex(*doc);
    const auto before = editing_test::Snapshot(*doc);
    doc->cursor = model::DocPosition{2, 0, 0, 0};
    editing::BuildIndexArguments args;
    args.instruction = u"INDEX \\c \"2\" \\e \"\t\"";
    doc->PerformOperation(editing::EditAction::BuildIndex, &args);
    ASSERT_TRUE(editing_test::DocumentConsistent(*doc));
    // Before the index a continuous break; the index's own section holds two equal columns.
    ASSERT_EQ(doc->SectionCount(), 3);
    const model::TSection& before1 = *doc->Section(0);
    const model::TSection& index = *doc->Section(1);
    EXPECT_EQ(before1.format.breakKind, model::SectionBreakKind::Continuous);
    EXPECT_EQ(before1.format.columnCount, 1);
    EXPECT_EQ(index.format.breakKind, model::SectionBreakKind::Continuous);
    EXPECT_EQ(index.format.columnCount, 2);
    EXPECT_EQ(index.format.equalWidths, 1);
    EXPECT_EQ(doc->Section(2), &page);
    EXPECT_EQ(Wide(*doc, 3), u"Apple\t1");
    EXPECT_EQ(Wide(*doc, 4), u"Pear\t1");
    // The index's section holds its lines alone (its columns share out nothing else): the
    // last line ends the section.
    ASSERT_EQ(doc->ParagraphCount(), 6);
    EXPECT_EQ(doc->GetSectionOfParagraph(3), &index);
    EXPECT_EQ(doc->GetSectionOfParagraph(4), &index);
    EXPECT_EQ(index.firstParagraph, 3);
    EXPECT_EQ(index.lastParagraph, 4);
    EXPECT_EQ(Wide(*doc, doc->ParagraphCount() - 1), u"end");
    EXPECT_EQ(doc->GetSectionOfParagraph(doc->ParagraphCount() - 1), &page);
    const model::TTabTable* tabs =
        model::TabManager().GetTabTable(model::GetParFormatAttr(doc->Paragraph(3)->format, model::ParAttr::Tabs));
    ASSERT_NE(tabs, nullptr);
    // Two columns of (8640 - 720) / 2 twips.
    EXPECT_EQ(model::UnpackTabStop(tabs->Stop(0)).position, 3960);
    // Built again from inside: one index, still in one section of its own.
    doc->cursor = model::DocPosition{3, 1, 0, 0};
    editing::BuildIndexArguments again;
    again.instruction = args.instruction;
    doc->PerformOperation(editing::EditAction::BuildIndex, &again);
    ASSERT_TRUE(editing_test::DocumentConsistent(*doc));
    EXPECT_EQ(Wide(*doc, 3), u"Apple\t1");
    EXPECT_EQ(doc->SectionCount(), 3);
    EXPECT_EQ(doc->GetSectionOfParagraph(3)->format.columnCount, 2);
    doc->UndoAll();
    EXPECT_EQ(editing_test::Snapshot(*doc), before);
    EXPECT_EQ(doc->SectionCount(), 1);

    // Inside a table no section breaks go in.
    auto table = editing_test::MakeTableDoc({"a|b"});
    const int sections = table->SectionCount();
    Entry(*table, table->ParagraphCount() - 1, "x", u"Kiwi");
    editing::RebuildFieldIndex(*table);
    table->cursor = model::DocPosition{0, 0, 0, 0};
    editing::BuildIndexArguments inTable;
    inTable.instruction = u"INDEX \\c \"2\"";
    table->PerformOperation(editing::EditAction::BuildIndex, &inTable);
    ASSERT_TRUE(editing_test::DocumentConsistent(*table));
    EXPECT_EQ(table->SectionCount(), sections);
    EXPECT_EQ(Wide(*table, 0), u"Kiwi, 1");
}

}  // namespace
