#include "editing/tables/TableConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../DocInvariants.h"
#include "../EditingFakes.h"
#include "../TableFixtures.h"
#include "editing/DeleteText.h"
#include "editing/UndoHistory.h"
#include "editing/sections/SectionJoining.h"
#include "editing/tables/TableSelection.h"
#include "model/Section.h"
#include "model/Selection.h"
#include "model/TabStops.h"
#include "model/Tables.h"

namespace {

using editing_test::DescribeTable;
using editing_test::DocumentConsistent;
using editing_test::MakeTableDoc;
using editing_test::ParText;
using editing_test::Snapshot;
using model::TDoc;

class TableConversionTest : public editing_test::TableActionTest {
protected:
    void SetUp() override {
        TableActionTest::SetUp();
        Take({editing::EditAction::ConvertTableToText, editing::EditAction::ConvertTextToTable, editing::EditAction::DeleteText});
        editing::InstallTableConversion();
        editing::InstallTextDeletion();
    }
    static std::vector<std::string> Texts(TDoc& doc) {
        std::vector<std::string> out;
        for (int p = 0; p < doc.StoryCount(model::Story::Main); ++p)
            out.push_back(ParText(doc, p));
        return out;
    }
    static void Convert(TDoc& doc, int action, std::uint8_t separator, int columns = 1, int rows = 1) {
        editing::ConvertTableArguments args;
        args.separator = separator;
        args.columns = columns;
        args.rows = rows;
        doc.PerformOperation(action, &args);
        ASSERT_TRUE(DocumentConsistent(doc));
        EXPECT_EQ(editing::LastOperation(doc)->kind, editing::OperationKind::FormatTable);
    }
};

TEST_F(TableConversionTest, TableToText) {
    struct Case {
        std::uint8_t separator;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {editing::CellSeparator::Tab, {"c1\tc2", "c3\tc4", "after"}},
        {editing::CellSeparator::ParagraphMarks, {"c1", "c2", "c3", "c4", "after"}},
        {editing::CellSeparator::Comma, {"c1,c2", "c3,c4", "after"}},
    };
    for (const Case& c : cases) {
        auto doc = MakeTableDoc({"c1|c2", "c3|c4"});
        const auto before = Snapshot(*doc);
        Convert(*doc, editing::EditAction::ConvertTableToText, c.separator);
        EXPECT_EQ(Texts(*doc), c.texts);
        for (int p = 0; p < doc->ParagraphCount(); ++p)
            EXPECT_FALSE(doc->IsInTable(p));
        if (c.separator == editing::CellSeparator::Tab) {
            const auto* stops = model::TabManager().GetTabTable(
                model::GetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::Tabs));
            ASSERT_NE(stops, nullptr);
            ASSERT_EQ(stops->Count(), 2);
            EXPECT_EQ(model::UnpackTabStop(stops->Stop(0)).position, 1000);
            EXPECT_EQ(model::UnpackTabStop(stops->Stop(1)).position, 2000);
        }
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

TEST_F(TableConversionTest, TextToTable) {
    struct Case {
        std::vector<const char*> texts;
        int lastSelected;
        std::uint8_t separator;
        int columns, rows;
        const char* table;
    };
    const Case cases[] = {
        {{"a,b,c", "end"}, 0, editing::CellSeparator::Comma, 2, 1, "a|b,c\n"},
        {{"x", "y", "z", "end"}, 2, editing::CellSeparator::ParagraphMarks, 2, 2, "x|y\nz|\n"},
        {{"p\tq", "end"}, 0, editing::CellSeparator::Tab, 2, 1, "p|q\n"},
        {{"solo", "end"}, 0, editing::CellSeparator::Comma, 3, 1, "solo||\n"},
    };
    for (const Case& c : cases) {
        auto doc = MakeDoc(static_cast<int>(c.texts.size()));
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            model_test::Load(*doc->Paragraph(static_cast<int>(i)), model_test::Stream().Text(c.texts[i]).End());
        doc->SetSelection(0, 0, model::SelectFlag::Replace, doc->ParLength(c.lastSelected), c.lastSelected);
        const auto before = Snapshot(*doc);
        Convert(*doc, editing::EditAction::ConvertTextToTable, c.separator, c.columns, c.rows);
        EXPECT_EQ(DescribeTable(*doc, 0), c.table) << c.texts[0];
        EXPECT_EQ(ParText(*doc, doc->ParagraphCount() - 1), "end");
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

// Away from other tables the new rows take the look of the user's default table: the first
// template row for the first row, the last for the last, the first row's left edge for all.
TEST_F(TableConversionTest, TextAwayFromTablesTakesTheDefaultTablesLook) {
    model::SetDefaultTableTemplateLoader([](model::TableTemplate& out) {
        out.rows.resize(2);
        for (int r = 0; r < 2; ++r) {
            model::InitNewRowRecord(out.rows[static_cast<std::size_t>(r)], 1);
            out.rows[static_cast<std::size_t>(r)].left = r == 0 ? 50 : 90;
            out.rows[static_cast<std::size_t>(r)].height = r == 0 ? 400 : -700;
            out.rows[static_cast<std::size_t>(r)].cells[0].verticalAlign = static_cast<std::uint8_t>(r + 1);
        }
        return true;
    });
    auto doc = MakeTextDoc({"x", "y", "z", "end"});
    doc->SetSelection(0, 0, model::SelectFlag::Replace, doc->ParLength(2), 2);
    Convert(*doc, editing::EditAction::ConvertTextToTable, editing::CellSeparator::ParagraphMarks, 1, 3);
    model::SetDefaultTableTemplateLoader(nullptr);
    EXPECT_EQ(DescribeTable(*doc, 0), "x\ny\nz\n");
    const std::vector<int> starts = editing::TableRowStarts(*doc, 0);
    ASSERT_EQ(starts.size(), 3u);
    const struct {
        std::int32_t height;
        int align;
    } rows[] = {{400, 1}, {400, 1}, {-700, 2}};
    for (std::size_t r = 0; r < 3; ++r) {
        const model::TTableRow* row = doc->GetRowProps(starts[r]);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->record.left, 50) << r;
        EXPECT_EQ(row->record.height, rows[r].height) << r;
        EXPECT_EQ(row->record.cells[0].verticalAlign, rows[r].align) << r;
    }
}

TEST_F(TableConversionTest, TextUnderATableTakesItsColumns) {
    auto doc = MakeTableDoc({"a|b"}, 1500);
    doc->AppendParagraph(model::Story::Main);
    model_test::Load(*doc->Paragraph(3), model_test::Stream().Text("p,q").End());
    model_test::Load(*doc->Paragraph(4), model_test::Stream().Text("end").End());
    doc->SetSelection(3, 0, model::SelectFlag::Replace, doc->ParLength(3), 3);
    const auto before = Snapshot(*doc);
    Convert(*doc, editing::EditAction::ConvertTextToTable, editing::CellSeparator::Comma, 2, 1);
    EXPECT_EQ(DescribeTable(*doc, 0, true), "a@1500|b@3000\np@1500|q@3000\n");
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

TEST_F(TableConversionTest, ASectionBreakInTheTextIsJoinedAway) {
    auto doc = MakeDoc(3);
    auto* first = new model::TSection(doc.get());
    doc->InsertSection(0, first);
    model_test::Load(*doc->Paragraph(0), model_test::Stream().Text("x").Tag(model::TagType::SectionBreak, first->Handle()));
    model_test::Load(*doc->Paragraph(1), model_test::Stream().Text("y").End());
    model_test::Load(*doc->Paragraph(2), model_test::Stream().Text("end").End());
    doc->SetSelection(0, 0, model::SelectFlag::Replace, doc->ParLength(1), 1);
    const auto before = Snapshot(*doc);
    Convert(*doc, editing::EditAction::ConvertTextToTable, editing::CellSeparator::ParagraphMarks, 2, 1);
    EXPECT_EQ(doc->SectionCount(), 1);
    EXPECT_EQ(DescribeTable(*doc, 0), "x|y\n");
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

}  // namespace
