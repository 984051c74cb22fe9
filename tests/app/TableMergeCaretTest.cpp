// Merging and splitting table cells in the running program, with the keys a writer uses: after
// each merge and split the caret stands in a cell that exists, Tab and the arrows move on, and
// typed text goes where the caret shows.
#include <gtest/gtest.h>

#include <string>

#include "ProgramWorld.h"
#include "commands/Command.h"
#include "framework/testing/DialogDriver.h"
#include "model/Paragraph.h"
#include "model/Selection.h"
#include "model/Tables.h"

namespace {

using app_tests::Key;

class TableMergeCaret : public app_tests::ProgramWorld {
protected:
    // A document of one table row of four cells, "a" to "d".
    std::u16string FourCellTable() {
        return FileInWorld("table.rtf",
                           "{\\rtf1\\ansi\\trowd\\cellx1500\\cellx3000\\cellx4500\\cellx6000\\pard\\intbl "
                           "a\\cell b\\cell c\\cell d\\cell\\row\\pard after\\par}");
    }
};

// Letters as typed on the keyboard (capitals with Shift).
void TypeKeys(const std::string& text) {
    for (const char c : text) {
        const bool capital = c >= 'A' && c <= 'Z';
        const BYTE vk = static_cast<BYTE>(capital ? c : c - 'a' + 'A');
        if (capital)
            Key(VK_SHIFT, false);
        Key(vk, false);
        Key(vk, true);
        if (capital)
            Key(VK_SHIFT, true);
    }
}

void Press(BYTE vk) {
    Key(vk, false);
    Key(vk, true);
}

std::string CellText(model::TDoc& document, int paragraph) {
    std::string text = WideToUtf8(document.Paragraph(paragraph)->WideText());
    while (!text.empty() && static_cast<unsigned char>(text.back()) < ' ')
        text.pop_back();
    return text;
}

// The texts of the table's cells row by row, "|" between cells and "/" after each row.
std::string TableText(model::TDoc& document) {
    std::string out;
    bool rowStart = true;
    for (int p = 0; p < document.ParagraphCount() && document.IsInTable(p); ++p) {
        if (document.IsRowEndParagraph(p)) {
            out += "/";
            rowStart = true;
            continue;
        }
        if (!rowStart)
            out += "|";
        rowStart = false;
        out += CellText(document, p);
    }
    return out;
}

// A table of four cells; Tab in the last one adds a row; its first two cells are merged and
// "Total" typed there; the row's last cell is split in two. Tab then goes on to the new cell and
// typing fills it, the arrows move, and one undo takes the typing back whole.
TEST_F(TableMergeCaret, AfterMergingAndSplittingTheCaretMovesOnAndTypingGoesWhereItStands) {
    Run(
        [&](model::TDoc& document) {
            document.SetCursor(3, 1, 0, 0);
            Settle();
            Press(VK_TAB);
            ASSERT_EQ(TableText(document), "a|b|c|d/|||/");
            ASSERT_EQ(document.cursor.paragraph, 5);

            document.SetSelection(5, 0, model::SelectFlag::Replace, document.ParLength(6), 6);
            Settle();
            commands::CommandManager().ExecuteCommand(16110);
            Settle();
            ASSERT_EQ(TableText(document), "a|b|c|d/||/");
            EXPECT_FALSE(document.IsInCoveredMergedCell(document.cursor.paragraph));
            TypeKeys("Total");
            EXPECT_EQ(TableText(document), "a|b|c|d/Total||/");

            // To the row's last cell with Tab, then Split Cells into two columns.
            Press(VK_TAB);
            Press(VK_TAB);
            ASSERT_EQ(document.cursor.paragraph, 7);
            testing_support::DialogDriver driver;
            driver.OnModal("TSplitCellsForm", [](testing_support::FormDriver& f) {
                f.SetText("ColEdt", u"2");
                f.SetText("RowEdt", u"1");
                f.PressOk();
            });
            commands::CommandManager().ExecuteCommand(16111);
            Settle();
            ASSERT_EQ(driver.Ran().size(), 1u);
            ASSERT_EQ(TableText(document), "a|b|c|d/Total|||/");
            EXPECT_EQ(document.cursor.paragraph, 7);

            Press(VK_TAB);
            EXPECT_EQ(document.cursor.paragraph, 8);
            TypeKeys("x");
            EXPECT_EQ(TableText(document), "a|b|c|d/Total|||x/");
            TypeKeys("yz");
            EXPECT_EQ(TableText(document), "a|b|c|d/Total|||xyz/");
            // One undo takes the typed word back whole.
            document.Undo(true);
            Settle();
            EXPECT_EQ(TableText(document), "a|b|c|d/Total|||/");

            // The arrows move out of the merged cell too.
            document.SetCursor(5, 5, 0, 0);
            Settle();
            Press(VK_RIGHT);
            EXPECT_EQ(document.cursor.paragraph, 6);
            Press(VK_UP);
            EXPECT_LT(document.cursor.paragraph, 5);
        },
        {FourCellTable()});
}

}  // namespace
