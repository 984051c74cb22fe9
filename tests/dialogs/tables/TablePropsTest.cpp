// Table Properties: the width arithmetic on row copies, and the dialog on real tables — typed
// widths waiting for another control, OK as one undo step, Cancel and unchanged copies
// recording nothing, the row page's labels and header-row box, and the cell margins.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../../editing/TableFixtures.h"
#include "../DialogWorld.h"
#include "dialogs/tables/TableProps.h"
#include "docwindow/ActiveDocument.h"
#include "editing/Formatting.h"
#include "editing/tables/TableFormat.h"
#include "editing/tables/TableRows.h"
#include "files/DocOpen.h"
#include "files/FileFlow.h"
#include "framework/forms/Hints.h"
#include "editing/tables/TableSelection.h"
#include "editing/UndoHistory.h"
#include "framework/controls/ComCtrls.h"
#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "commands/CommandBar.h"
#include "dialogs/options/EditColPal.h"
#include "framework/controls/Panels.h"
#include "framework/Menus.h"
#include "framework/SystemInterface.h"
#include "shell/settings/Options.h"
#include "framework/base/Units.h"

namespace {

using testing_support::DialogDriver;
using testing_support::FormDriver;

model::TableRowRecord RowOfWidths(const std::vector<std::int32_t>& widths, std::int32_t left = 0) {
    model::TableRowRecord row{};
    model::InitNewRowRecord(row, static_cast<int>(widths.size()));
    row.preferredWidth = 0;
    row.left = left;
    std::int32_t x = left;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        row.cells[c].right = x += widths[c];
        for (model::Border& b : row.cells[c].borders)
            b.style = model::kBorderNone;
    }
    return row;
}

std::vector<std::int32_t> WidthsOf(const model::TableRowRecord& row) {
    std::vector<std::int32_t> widths;
    for (int c = 0; c < row.cellCount; ++c)
        widths.push_back(row.cells[c].right - (c == 0 ? row.left : row.cells[c - 1].right));
    return widths;
}

TEST(TableWidths, PercentWidthsKeepTheRowAndNeverGoBelowTheFloor) {
    const struct {
        std::vector<std::int32_t> widths;
        std::vector<int> cells;
        std::int32_t tenths, tableWidth;
        std::vector<std::int32_t> expected;
    } cases[] = {
        // 25.0 % of four cells: the right neighbour gives first.
        {{720, 1440, 1800, 1800}, {0}, 250, 5760, {1440, 720, 1800, 1800}},
        // The right neighbours stop at 180 twips, the left one gives the rest.
        {{400, 1000, 200, 200}, {1}, 750, 1800, {180, 1260, 180, 180}},
        // Shrinking widens the next cell that is not concerned.
        {{1000, 1000, 1000}, {0}, 100, 3000, {300, 1700, 1000}},
        // Two concerned cells share the total.
        {{1000, 1000, 1000, 1000}, {1, 2}, 400, 4000, {620, 1600, 1600, 180}},
        // Width x cells x tenths beyond 32 bits.
        {{1000000, 1000000}, {0}, 1000, 2000000, {1999820, 180}},
    };
    for (const auto& c : cases) {
        model::TableRowRecord row = RowOfWidths(c.widths);
        const std::int32_t before = row.cells[row.cellCount - 1].right;
        dialogs::SetCellWidthsInPercent(row, c.cells, c.tenths, c.tableWidth);
        EXPECT_EQ(WidthsOf(row), c.expected) << c.tenths;
        EXPECT_EQ(row.cells[row.cellCount - 1].right, before);
    }
    // Units: each concerned cell takes the width and the row follows.
    model::TableRowRecord row = RowOfWidths({1000, 1000, 1000});
    dialogs::SetCellWidthsInUnits(row, {0, 2}, 500);
    EXPECT_EQ(WidthsOf(row), (std::vector<std::int32_t>{500, 1000, 500}));
}

TEST(TableWidths, ScalingKeepsTheIndentAndLabelsCountFromOne) {
    dialogs::RowCopies rows{RowOfWidths({1000, 1000}, 200), RowOfWidths({500, 1000, 500}, 300)};
    EXPECT_EQ(dialogs::TableIndent(rows), 200);
    EXPECT_EQ(dialogs::TableWidth(rows), 2100);
    dialogs::ScaleTableEdges(rows, 0.5f);
    EXPECT_EQ(rows[0].left, 200);
    EXPECT_EQ(rows[0].cells[1].right, 1200);
    EXPECT_EQ(rows[1].left, 250);
    EXPECT_EQ(rows[1].cells[2].right, 1250);
    dialogs::MoveTableEdges(rows, -200);
    EXPECT_EQ(rows[0].left, 0);
    EXPECT_EQ(rows[1].cells[0].right, 300);

    EXPECT_EQ(dialogs::CountLabel({1}, u"Row"), u"Row 2");
    EXPECT_EQ(dialogs::CountLabel({0, 1}, u"Row"), u"Rows 1-2");
    EXPECT_EQ(dialogs::CountLabel({0, 2}, u"Row"), u"2 rows");
    EXPECT_EQ(dialogs::CountLabel({3, 4, 5}, u"Column"), u"Columns 4-6");

    // Columns: edges within 4 twips are one column.
    dialogs::RowCopies grid{RowOfWidths({1000, 1000}), RowOfWidths({1003, 997})};
    EXPECT_EQ(dialogs::ColumnExtents(grid).size(), 2u);
    EXPECT_EQ(dialogs::ColumnCells(grid, dialogs::ColumnExtents(grid), {1}).size(), 2u);
}

model::Border Line(std::int32_t width) {
    model::Border b{};
    b.style = width ? model::kBorderSingle : model::kBorderNone;
    b.width = width;
    b.color = model::kAutoColor;
    return b;
}

TEST(TableBorders, ZonesShowTheStrongerFacingBorderAndTheShapeOfTheCells) {
    dialogs::RowCopies rows{RowOfWidths({1000, 1000}), RowOfWidths({1000, 1000})};
    rows[0].cells[0].borders[model::CellSide::Right] = Line(30);
    std::vector<dialogs::CellRef> all{{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    const dialogs::BorderZones one = dialogs::ComputeBorderZones(rows, {{0, 1}}, all);
    EXPECT_EQ(one.Shape(), 0);
    EXPECT_EQ(one.zone[0].width, 30);  // the unselected neighbour's stronger border
    EXPECT_EQ(one.zone[2].style, model::kBorderNone);
    EXPECT_EQ(dialogs::ComputeBorderZones(rows, {{0, 0}, {1, 0}}, all).Shape(), 1);
    EXPECT_EQ(dialogs::ComputeBorderZones(rows, {{0, 0}, {0, 1}}, all).Shape(), 2);
    const dialogs::BorderZones whole = dialogs::ComputeBorderZones(rows, all, all);
    EXPECT_EQ(whole.Shape(), 3);
    EXPECT_EQ(whole.zone[5].style, dialogs::kMixedZone);  // one inside line drawn, one not
    EXPECT_EQ(whole.zone[4].style, model::kBorderNone);

    // Setting all zones of the whole table reaches every side.
    dialogs::ApplyTableBorders(rows, all, all, true, 0, 0x3F, Line(15), nullptr);
    for (const dialogs::CellRef& c : all)
        for (const model::Border& b : rows[c.row].cells[c.cell].borders)
            EXPECT_EQ(b.width, 15);
}

TEST(TableBorders, AWeakerEdgeLowersTheNeighbourOnlyWhereNoOtherCellFacesItWeaker) {
    // The left column is one cell merged over two rows; only the top right cell is chosen.
    for (const std::int32_t otherFacing : {0, 60}) {
        dialogs::RowCopies rows{RowOfWidths({1000, 1000}), RowOfWidths({1000, 1000})};
        rows[0].cells[0].mergeStart = rows[0].cells[0].merged = 1;
        rows[1].cells[0].merged = 1;
        rows[0].cells[0].borders[model::CellSide::Right] = Line(60);
        rows[0].cells[1].borders[model::CellSide::Left] = Line(60);
        rows[1].cells[1].borders[model::CellSide::Left] = Line(otherFacing);
        const std::vector<dialogs::CellRef> all{{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        dialogs::ApplyTableBorders(rows, all, {{0, 1}}, false, 0, 1u << 0, Line(10), nullptr);
        EXPECT_EQ(rows[0].cells[1].borders[model::CellSide::Left].width, 10);
        EXPECT_EQ(rows[0].cells[0].borders[model::CellSide::Right].width, otherFacing ? 10 : 60) << otherFacing;
    }
}

TEST(TableBorders, NewShadingKeepsTheRowsColourInItsOtherCells) {
    dialogs::RowCopies rows{RowOfWidths({1000, 1000, 1000})};
    rows[0].shading = 0x00CCCCCC;
    dialogs::ShadeCells(rows, {{0, 1}}, 0x000000FF);
    EXPECT_EQ(rows[0].shading, model::kAutoColor);
    EXPECT_EQ(rows[0].cells[0].shading, 0x00CCCCCCu);
    EXPECT_EQ(rows[0].cells[1].shading, 0x000000FFu);
    EXPECT_EQ(rows[0].cells[2].shading, 0x00CCCCCCu);
    EXPECT_EQ(dialogs::CommonCellShading(rows, {{0, 0}, {0, 2}}), 0x00CCCCCCu);
    EXPECT_EQ(dialogs::CommonCellShading(rows, {{0, 0}, {0, 1}}), 0x80000000u);
}

class TablePropsTest : public dialogs_test::DialogWorld {
protected:
    void SetUp() override {
        DialogWorld::SetUp();
        editing::InstallTableFormat();
        editing::InstallTableSelection();
        dialogs::TablePropsLastPage = 0;  // remembered for the program run
        dialogs::TablePropsBordersOf = dialogs::TablePropsShadingOf = 0;
    }
    model::TDoc& UseTable(const std::vector<std::string>& rows) {
        document = editing_test::MakeTableDoc(rows);
        docwindow::SetActiveDocument(document.get());
        return *document;
    }
    static dialogs::TTablePropsForm& FormOf(FormDriver& f) { return *dynamic_cast<dialogs::TTablePropsForm*>(f.Form()); }
    // 0 Table, 1 Row, 2 Column, 3 Cell, 4 Borders, 5 Shading.
    static void ShowPage(FormDriver& f, int page) {
        dialogs::TTablePropsForm& form = FormOf(f);
        form.Pages->SetActivePage(form.Pages->Pages()[static_cast<std::size_t>(page)]);
    }
    static std::int32_t TextWidth(model::TDoc& doc) {
        model::PageSetup setup;
        doc.GetCursorPageSetup(setup);
        return setup.pageWidth - setup.leftMargin - setup.rightMargin;
    }
};

TEST_F(TablePropsTest, ATypedWidthWaitsForAnotherControlAndOkIsOneUndoStep) {
    model::TDoc& doc = UseTable({"a|b", "c|d"});
    const std::string before = editing_test::DescribeTable(doc, 0, true);
    DialogDriver driver;
    driver.OnModal("Table Properties", [&](FormDriver& f) {
        dialogs::TTablePropsForm& form = FormOf(f);
        EXPECT_EQ(f.Selection("TableWidthCmbBx"), 0);  // a new table takes the whole width
        f.SetText("TableWidthEdt", u"50.0%");
        EXPECT_EQ(form.WorkingRows[0].cells[1].right, 2000);  // not yet
        f.Click("TableRAlignRadBtn");
        EXPECT_EQ(form.WorkingRows[0].alignment, 2);
        EXPECT_FALSE(f.IsEnabled("LeftIndentEdt"));
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowTablePropertiesDialog(doc));
    const model::TableRowRecord& row = doc.GetRowProps(0)->record;
    EXPECT_EQ(row.left, 0);
    EXPECT_LE(std::abs(row.cells[1].right - TextWidth(doc) / 2), 2);
    EXPECT_LE(std::abs(row.cells[0].right - TextWidth(doc) / 4), 2);
    EXPECT_EQ(row.preferredWidth, 2500);
    EXPECT_EQ(row.alignment, 2);
    EXPECT_EQ(editing::OperationCount(doc), 1);
    doc.UndoAll();
    EXPECT_EQ(editing_test::DescribeTable(doc, 0, true), before);

    // A width typed just before OK counts too.
    driver.OnModal("Table Properties", [&](FormDriver& f) {
        f.Choose("TableWidthCmbBx", 1);
        EXPECT_EQ(FormOf(f).WorkingRows[1].preferredWidth, 0);
        f.SetText("TableWidthEdt", Utf8ToWide(FormatTwipsInUnit(3000)));
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowTablePropertiesDialog(doc));
    EXPECT_LE(std::abs(doc.GetRowProps(0)->record.cells[1].right - 3000), 20);
}

TEST_F(TablePropsTest, CancelAndUnchangedCopiesRecordNothing) {
    model::TDoc& doc = UseTable({"a|b", "c|d"});
    const std::string before = editing_test::DescribeTable(doc, 0, true);
    DialogDriver driver;
    driver.OnModal("Table Properties", [&](FormDriver& f) {
        f.Click("TableCAlignRadBtn");
        ShowPage(f, 1);
        f.SetChecked("CantSplitChkBx", false);
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowTablePropertiesDialog(doc));
    driver.OnModal("Table Properties", [&](FormDriver& f) { f.PressOk(); });
    EXPECT_TRUE(dialogs::ShowTablePropertiesDialog(doc));
    EXPECT_EQ(editing::OperationCount(doc), 0);
    EXPECT_EQ(editing_test::DescribeTable(doc, 0, true), before);
    EXPECT_EQ(doc.GetRowProps(0)->record.alignment, 0);
}

TEST_F(TablePropsTest, OneRowAndOneColumnLeaveNothingToStepTo) {
    model::TDoc& doc = UseTable({"a"});
    DialogDriver driver;
    driver.OnModal("Table Properties", [&](FormDriver& f) {
        EXPECT_FALSE(FormOf(f).PrevRowBtn->Enabled);
        EXPECT_FALSE(FormOf(f).NextRowBtn->Enabled);
        EXPECT_FALSE(FormOf(f).PrevColBtn->Enabled);
        EXPECT_EQ(FormOf(f).ColLbl->GetTextW(), u"Column 1");
        f.PressCancel();
    });
    EXPECT_FALSE(dialogs::ShowTablePropertiesDialog(doc));
}

TEST_F(TablePropsTest, TheRowPageNamesTheRowsAndGuardsTheHeaderRow) {
    model::TDoc& doc = UseTable({"a|b", "c|d", "e|f"});
    // Rows 1 and 3: two separate runs.
    const std::vector<int> starts = editing::TableRowStarts(doc, 0);
    doc.selection->SetCount(2);
    doc.selection->GetRange(0) = editing::RowOf(doc, starts[0]);
    doc.selection->GetRange(1) = editing::RowOf(doc, starts[2]);
    DialogDriver driver;
    driver.OnModal("Table Properties", [&](FormDriver& f) {
        EXPECT_EQ(f.ReadText("RowLbl"), u"2 rows");
        EXPECT_FALSE(f.IsEnabled("HeaderRowChkBx"));
        f.Click("NextRowBtn");  // after the last selected row: the first
        EXPECT_EQ(f.ReadText("RowLbl"), u"Row 1");
        EXPECT_TRUE(f.IsEnabled("HeaderRowChkBx"));
        f.Click("NextRowBtn");
        EXPECT_EQ(f.ReadText("RowLbl"), u"Row 2");
        EXPECT_FALSE(f.IsEnabled("HeaderRowChkBx"));  // row 1 is no header row
        f.SetChecked("RowHeightChkBx", true);
        EXPECT_TRUE(f.IsEnabled("RowHeightEdt"));
        f.Choose("RowHeightCmbBx", 1);
        f.SetText("RowHeightEdt", Utf8ToWide(FormatTwipsInUnit(720)));
        f.SetChecked("CantSplitChkBx", false);
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowTablePropertiesDialog(doc));
    EXPECT_EQ(doc.GetRowProps(starts[1])->record.height, -720);
    EXPECT_EQ(doc.GetRowProps(starts[1])->record.cannotSplit, 1);
    EXPECT_EQ(doc.GetRowProps(starts[0])->record.height, 0);
    EXPECT_EQ(editing::OperationCount(doc), 1);
}

TEST_F(TablePropsTest, OkChecksTouchedEditsAndRemembersThePageTheUserEndedOn) {
    model::TDoc& doc = UseTable({"a|b"});
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDOK});
    driver.OnModal("Table Properties", [&](FormDriver& f) {
        dialogs::TTablePropsForm& form = FormOf(f);
        // A refused margin brings the Table page forward with its message.
        f.SetText("DefLMarginEdt", u"x");
        ShowPage(f, 3);
        f.PressOk();
        EXPECT_TRUE(f.Form()->Visible) << "refused";
        EXPECT_EQ(form.Pages->ActivePage()->GetPageIndex(), 0);
        // Valid touched edits on other pages leave the page the user is on.
        f.SetText("DefLMarginEdt", Utf8ToWide(FormatTwipsInUnit(720)));
        ShowPage(f, 3);
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowTablePropertiesDialog(doc));
    ASSERT_EQ(driver.MessageDialogs().size(), 1u);
    EXPECT_EQ(driver.MessageDialogs()[0].Text, "The specified number is invalid.");
    EXPECT_EQ(dialogs::TablePropsLastPage, 3);
    EXPECT_EQ(doc.GetRowProps(0)->record.margins[0], 720);
}

TEST_F(TablePropsTest, OwnCellMarginsStartFromTheTablesOpeningDefaults) {
    model::TDoc& doc = UseTable({"a|b|c|d"});
    const std::int32_t opening = doc.GetRowProps(0)->record.margins[0];
    DialogDriver driver;
    driver.OnModal("Table Properties", [&](FormDriver& f) {
        dialogs::TTablePropsForm& form = FormOf(f);
        f.SetText("DefLMarginEdt", Utf8ToWide(FormatTwipsInUnit(opening + 288)));
        ShowPage(f, 3);
        EXPECT_TRUE(f.IsChecked("SameAsTableChkBx"));
        EXPECT_FALSE(f.IsEnabled("CellLMarginEdt"));
        f.SetChecked("SameAsTableChkBx", false);
        EXPECT_EQ(form.WorkingRows[0].cells[0].margins[0], opening);
        EXPECT_EQ(form.WorkingRows[0].cells[1].margins[0], model::kMarginFromRow);
        EXPECT_TRUE(f.IsEnabled("CellLMarginEdt"));
        // A share of the table for the cursor's cell keeps the row's width.
        f.Choose("CellWidthCmbBx", 0);
        f.SetText("CellWidthEdt", u"40.0%");
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowTablePropertiesDialog(doc));
    const model::TableRowRecord& row = doc.GetRowProps(0)->record;
    EXPECT_EQ(row.cells[0].right, 1600);
    EXPECT_EQ(row.cells[3].right, 4000);
    EXPECT_EQ(row.cells[0].relativeWidth, 1);
    EXPECT_NEAR(row.margins[0], opening + 288, 2);  // through the unit's hundredths
}

TEST_F(TablePropsTest, TheBordersPageOfOneCellAndItsClicksMenuAndPalettes) {
    model::TDoc& doc = UseTable({"a|b", "c|d"});
    const std::vector<std::uint32_t> palette = Options().ColPal;
    DialogDriver driver;
    driver.OnModal("Table Properties", [&](FormDriver& f) {
        dialogs::TTablePropsForm& form = FormOf(f);
        ShowPage(f, 4);
        EXPECT_EQ(f.ReadText("BorderCmbBx"), u"current cell");
        // One cell: no inside zones, only "Remove all borders" and "Set all borders".
        EXPECT_EQ(form.Zones.Shape(), 0);
        EXPECT_TRUE(IsRectEmpty(&form.ZoneRects[4]));
        EXPECT_TRUE(IsRectEmpty(&form.ZoneRects[5]));
        const bool visible[4] = {true, false, false, true};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(form.BorderButtons[i]->Visible, visible[i]) << i;
        const RECT left = form.ZoneRects[0];
        EXPECT_EQ(form.ZoneAtCursor({left.left + 4, (left.top + left.bottom) / 2}), 0);
        // The hot zone's tip: asked again every 50 ms, its identity the zone.
        const auto tip = [&](int zone) {
            form.SetHotZone(zone);
            THintInfo info;
            form.BorderPaintBox->Deliver(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
            EXPECT_EQ(info.AskAgainAfter, 50);
            return std::make_pair(info.Text, info.Data);
        };
        const auto leftTip = tip(0), topTip = tip(1), none = tip(255);
        EXPECT_NE(leftTip.first, "");
        EXPECT_NE(leftTip.second, topTip.second);
        EXPECT_EQ(tip(0).second, leftTip.second) << "the same zone keeps the tip as it is";
        EXPECT_EQ(none.first, "");

        // A click on the left edge showing the chosen border clears it; the next sets it again.
        form.SetHotZone(0);
        form.ControlChange(form.BorderPaintBox);
        EXPECT_EQ(form.WorkingRows[0].cells[0].borders[model::CellSide::Left].style, model::kBorderNone);
        f.Choose("BorderWidthCmbBx", 6);  // 3 pt
        form.ControlChange(form.BorderPaintBox);
        EXPECT_EQ(form.WorkingRows[0].cells[0].borders[model::CellSide::Left].width, 60);
        // Held over a second: the zone's border is picked up, nothing changes.
        f.Choose("BorderWidthCmbBx", 1);
        form.MouseDownTime = GetTickCount31() - 1500;
        form.ControlChange(form.BorderPaintBox);
        EXPECT_EQ(f.Selection("BorderWidthCmbBx"), 6);
        EXPECT_EQ(form.WorkingRows[0].cells[0].borders[model::CellSide::Left].width, 60);

        form.CopyAllBordersItem->OnClick(nullptr);
        form.BorderMenuPopup();
        EXPECT_FALSE(form.PasteBorderItem->Enabled());
        EXPECT_TRUE(form.PasteAllBordersItem->Enabled());
        form.CopyBorderItem->OnClick(nullptr);
        form.BorderMenuPopup();
        EXPECT_TRUE(form.PasteBorderItem->Enabled());
        EXPECT_FALSE(form.PasteAllBordersItem->Enabled());

        // "Set all borders" on the whole table, with the 3 pt picked up.
        ShowPage(f, 4);
        f.Choose("BorderCmbBx", 1);
        EXPECT_EQ(form.Zones.Shape(), 3);
        EXPECT_TRUE(form.BorderButtons[1]->Visible);
        form.BorderButtons[3]->OnClick(nullptr);
        for (const model::TableRowRecord& row : form.WorkingRows)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(row.cells[c].borders[model::CellSide::Bottom].width, 60);

        // A small palette shows the palette control, a foreign colour in its custom slot.
        ShowPage(f, 5);
        Options().ColPal.assign(30, 0x00FF0000);
        form.ShadingColorPal->Value = 0x00123456;
        form.ShadingColorPal->OnChange(form.ShadingColorPal);
        EXPECT_TRUE(form.ShadingColorPal->Visible);
        EXPECT_FALSE(form.ShadingColorCmbBx->Visible);
        EXPECT_TRUE(form.ShadingColorPal->CustomSlotShown());
        EXPECT_EQ(form.WorkingRows[0].cells[0].shading, 0x00123456u);
        Options().ColPal.assign(60, 0x00FF0000);
        form.UpdateControls(nullptr);
        EXPECT_FALSE(form.ShadingColorPal->Visible);
        EXPECT_TRUE(form.ShadingColorCmbBx->Visible);
        f.PressOk();
    });
    ASSERT_TRUE(dialogs::ShowTablePropertiesDialog(doc));
    Options().ColPal = palette;
    EXPECT_EQ(doc.GetRowProps(0)->record.cells[0].shading, 0x00123456u);
    EXPECT_EQ(doc.GetRowProps(3)->record.cells[1].borders[model::CellSide::Right].width, 60);
    EXPECT_EQ(editing::OperationCount(doc), 1);
    EXPECT_EQ(dialogs::TablePropsBordersOf, 1);  // remembered
}

// The file layer's view of the open documents: one default-table document, perhaps modified.
class OpenDefaultTableFlow : public files::FileFlow {
public:
    model::TDoc* FindOpenDocument(const std::u16string& path) override { return path == openPath ? open : nullptr; }
    std::u16string openPath;
    model::TDoc* open = nullptr;
};

TEST_F(TablePropsTest, DefaultWritesTheTableAndAsksBeforeClosingAModifiedDefaultDocument) {
    editing::InstallTableRows();
    model::TDoc& doc = UseTable({"a|b|c"});
    const std::string path = folder.Write("Default Table.rtf", "{\\rtf1 kept}");
    const std::u16string wide(path.begin(), path.end());
    model::TDoc open(false);
    open.SetModified(true);
    OpenDefaultTableFlow flow;
    flow.openPath = wide;
    flow.open = &open;
    files::SetFileFlow(&flow);
    DialogDriver driver;
    driver.AnswerMessageDialogs({IDNO});  // keep the edits in its window
    EXPECT_FALSE(dialogs::WriteDefaultTable({doc.GetRowProps(3)->record}, wide));
    EXPECT_EQ(testing_support::ReadFile(path), "{\\rtf1 kept}");
    driver.AnswerMessageDialogs({IDYES});
    dialogs::RowCopies rows{doc.GetRowProps(3)->record};
    rows[0].cells[1].right = 2500;
    // The second cell's text is bold at 14 pt: its empty copy keeps that format.
    editing::InstallFormatting();
    editing::FormatCharactersArguments bold;
    model::DocRange second{};
    model::MakeDocRange(1, 0, 1, 1, second);
    bold.range = &second;
    bold.attributes = model::AllMixedCharFormat();
    bold.attributes[model::CharSlot::Bold] = 1;
    bold.attributes[model::CharSlot::Size] = 28;
    doc.PerformOperation(editing::EditAction::FormatCharacters, &bold);
    EXPECT_TRUE(dialogs::WriteDefaultTable(rows, wide, &doc, 0));
    files::SetFileFlow(nullptr);
    ASSERT_EQ(driver.MessageDialogs().size(), 2u);
    EXPECT_NE(driver.MessageDialogs()[0].Text.find("unsaved changes"), std::string::npos);
    const std::string written = testing_support::ReadFile(path);
    EXPECT_NE(written.find("\\trowd"), std::string::npos);
    EXPECT_NE(written.find("\\cellx2500"), std::string::npos);
    std::unique_ptr<model::TDoc> back = files::OpenHiddenDocumentFromMemory(written.data(), written.size(), model::DocFormat::Rtf);
    ASSERT_NE(back, nullptr);
    for (const auto& [cell, bolded, size] : {std::tuple{0, 0, doc.defaultCharFormat[model::CharSlot::Size]},
                                             std::tuple{1, 1, 28}}) {
        model::CharFormat at;
        back->GetCharAttrsAt(model::DocPosition{cell, 0}, at);
        EXPECT_EQ(at[model::CharSlot::Bold], bolded) << cell;
        if (bolded)
            EXPECT_EQ(at[model::CharSlot::Size], size) << cell;
    }
}

}  // namespace
