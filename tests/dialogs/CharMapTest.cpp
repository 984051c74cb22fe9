// The character grid: the subset table against the Unicode block list, the characters a font's
// character map gives, and the grid's keys and clicks in the Symbols & Characters window.
#include "dialogs/CharMap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "DialogWorld.h"
#include "dialogs/InsertSymbolFrm.h"
#include "framework/controls/ScrollBarEx.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "model/Fonts.h"

namespace {

using dialogs::kSpecialsSubset;
using dialogs::SubsetOfChar;

// Checks the character grid at two levels. The first tests need no window: they turn codes into
// subset rows and rows into names, and compare these with the system's Unicode block list. The
// others run in a fixture: a test registers a font whose character map lists only chosen ranges,
// then opens the symbol window on it, so the grid's characters, rows and subset items follow from
// those ranges. The font must be added before the window opens, and the window is freed before the
// shared teardown.
std::string SubsetName(std::uint32_t code) {
    const std::int32_t row = SubsetOfChar(code);
    return row == kSpecialsSubset ? "" : model::UnicodeBlockAt(row).name;
}

TEST(UnicodeSubsets, AgreeWithTheUnicodeBlockList) {
    std::ifstream blocks("/usr/share/unicode/Blocks.txt");
    if (!blocks)
        GTEST_SKIP() << "unicode-data is not installed";
    // Names that changed since the table's version of Unicode.
    const std::map<std::string, std::string> renamed{{"Latin-1 Supplement", "Latin-1"},
                                                      {"Cyrillic Supplement", "Cyrillic Supplementary"}};
    // Each table name starts as not seen and is marked when the list has it, so the last loop
    // catches table names that match no block.
    std::map<std::string, bool> named;
    for (int i = 0; i < model::kUnicodeBlockCount; ++i)
        named[model::UnicodeBlockAt(i).name] = false;
    std::string line;
    int checked = 0;
    while (std::getline(blocks, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        unsigned first = 0, last = 0;
        char name[128] = {};
        // A line has the form 0000..007F; Basic Latin. The width 127 leaves room for the
        // terminating null in name, and blocks that start above 0xFFFF are passed over.
        if (std::sscanf(line.c_str(), "%x..%x; %127[^\n]", &first, &last, name) != 3 || first > 0xFFFF)
            continue;
        std::string block = name;
        if (auto it = renamed.find(block); it != renamed.end())
            block = it->second;
        const bool listed = named.count(block) != 0;
        if (listed)
            named[block] = true;
        for (unsigned code = std::max(first, 0x20u); code <= last; ++code) {
            if (code >= 0xFFF0)
                continue;  // "Specials" is left out of the table
            // A block the table lacks must give the empty name, which SubsetName returns for
            // kSpecialsSubset. The assertion is fatal, so the first mismatch ends the test instead
            // of repeating for thousands of codes.
            ASSERT_EQ(SubsetName(code), listed ? block : "") << std::hex << code << " in " << block;
            ++checked;
        }
    }
    // Catches a list that opens but parses to little or nothing, where the loop would pass without
    // comparing anything.
    EXPECT_GT(checked, 60000);
    for (const auto& [block, seen] : named)
        EXPECT_TRUE(seen) << block << " is not in the block list";
    EXPECT_EQ(SubsetOfChar(0x07C0), kSpecialsSubset) << "NKo came after the table";
}

TEST(UnicodeSubsets, SubsetBoxItemsFollowTheCharactersWithSpecialsLast) {
    // 0xFFF0 and 0x0800 belong to no listed subset and share one item, which goes last although
    // 0x43 follows them in the input.
    const auto items = dialogs::SubsetsOfChars({0x41, 0x42, 0xE9, 0xFFF0, 0x0800, 0x43});
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].first, u"Basic Latin");
    EXPECT_EQ(items[1].first, u"Latin-1");
    EXPECT_EQ(items[2].first, u"Basic Latin") << "a subset met again after another is listed again";
    EXPECT_EQ(items[3].first, u"Specials");
    EXPECT_EQ(items[3].second, kSpecialsSubset);
}

class CharMapTest : public dialogs_test::DialogWorld {
protected:
    void TearDown() override {
        dialogs::FreeInsertSymbol();
        DialogWorld::TearDown();
    }
    // The inserting window on the pad face.
    dialogs::TInsertSymbolForm& Window() {
        // The window opens with the font and character kept in the options; the shared teardown
        // puts the old values back.
        Options().InsSymbolFont = u"Quillora Pad";
        Options().InsSymbolChar = 0x41;
        dialogs::ShowInsertSymbol();
        gui.RunUntilIdle();
        return *dialogs::InsertSymbolWindow();
    }
};

TEST_F(CharMapTest, AFontMapOfBasicLatinShowsNinetyFiveCharactersInSixRows) {
    AddPadFont({{0x20, 0x7E}});
    dialogs::TInsertSymbolForm& window = Window();
    dialogs::TCharMap& grid = *window.CharMap;
    EXPECT_EQ(grid.FontName, u"Quillora Pad");
    EXPECT_TRUE(grid.HasCharMap);
    EXPECT_EQ(grid.Chars.size(), 95u);
    // 95 characters fill five rows of 16 and leave 15 for a sixth.
    EXPECT_EQ(grid.TotalRows, 6);
    EXPECT_TRUE(grid.ScrollBar->Enabled);
    ASSERT_EQ(window.SubsetCmbBx->Items.Count(), 1);
    EXPECT_EQ(window.SubsetCmbBx->Items.GetWide(0), u"Basic Latin");
    EXPECT_FALSE(window.SubsetCmbBx->Visible) << "one subset: the box is hidden";
}

TEST_F(CharMapTest, ControlCodesAndTheSoftHyphenNeverShowAndStrayCodesAreSpecials) {
    AddPadFont({{0x20, 0x7E}, {0x80, 0xAE}, {0x0800, 0x0801}, {0xFFF0, 0xFFF0}});
    dialogs::TInsertSymbolForm& window = Window();
    const auto& chars = window.CharMap->Chars;
    for (std::uint32_t code : {0x80u, 0x9Fu, 0xA0u, 0xADu})
        EXPECT_EQ(std::count(chars.begin(), chars.end(), code), 0) << code;
    // 0xAE directly follows the soft hyphen, so it shows that the exclusion ends there.
    EXPECT_EQ(std::count(chars.begin(), chars.end(), 0xAEu), 1);
    const int count = window.SubsetCmbBx->Items.Count();
    // Basic Latin, Latin-1 and a single item for 0x0800, 0x0801 and 0xFFF0 together.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(window.SubsetCmbBx->Items.GetWide(1), u"Latin-1");
    EXPECT_EQ(window.SubsetCmbBx->Items.GetWide(count - 1), u"Specials");
    EXPECT_TRUE(window.SubsetCmbBx->Visible);
    // Choosing "Specials" selects its first character.
    testing_support::FormDriver f(&window);
    f.Choose("SubsetCmbBx", count - 1);
    window.SubsetCmbBxChange();  // the driver's Choose tells a combo box's owner nothing
    EXPECT_EQ(window.CharMap->SelChar, 0x0800u);
}

TEST_F(CharMapTest, KeysStopAtTheEdgesAndAClickPastTheLastCharacterTakesTheNearest) {
    AddPadFont({{0x20, 0x7E}});
    dialogs::TInsertSymbolForm& window = Window();
    dialogs::TCharMap& grid = *window.CharMap;
    testing_support::FormDriver f(&window);
    grid.TakeFocus();
    struct Case {
        const char* what;
        int from;
        BYTE key;
        int expected;
    };
    // The numbers are indexes into Chars, not character codes. Index 79 is row 4, column 15; the
    // cell below it would be index 95, which does not exist, so Down takes the last one, 94.
    const Case cases[] = {
        {"Right on the last", 94, VK_RIGHT, 94},   {"Left on the first", 0, VK_LEFT, 0},
        {"Down on the last row", 90, VK_DOWN, 90}, {"Down above a short column", 79, VK_DOWN, 94},
        {"Up on the first row", 5, VK_UP, 5},      {"Page Up on the first page", 20, VK_PRIOR, 0},
        {"End", 3, VK_END, 94},                    {"Home", 50, VK_HOME, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Selecting afresh keeps a case from depending on where the one before it ended.
        grid.Select(grid.Chars[static_cast<std::size_t>(c.from)], u"", dialogs::kNoChar, false);
        f.PressKey(c.key);
        EXPECT_EQ(grid.SelIndex, c.expected);
    }
    // Page Down on the last page does nothing.
    grid.Select(grid.Chars[94], u"", dialogs::kNoChar, false);
    // Index 94 lies in row 5 and the view holds five rows, so showing it scrolls the grid down by
    // one row.
    ASSERT_EQ(grid.TopRow, 1);
    // Index 30 lies in row 1, now the top row of the view, so selecting it does not scroll and the
    // grid stays on its last page.
    grid.Select(grid.Chars[30], u"", dialogs::kNoChar, false);
    f.PressKey(VK_NEXT);
    EXPECT_EQ(grid.SelIndex, 30);
    EXPECT_EQ(grid.TopRow, 1);
    ASSERT_EQ(grid.TopRow, 1);
    // The last row holds 15 characters: its empty 16th cell is as near to the 15th as to the
    // cell above it, and the first in row order wins.
    f.ClickAt("CharMap", {15 * grid.CellWidth + grid.CellWidth / 2, 4 * grid.CellHeight + grid.CellHeight / 2});
    // View row 4 with TopRow 1 is grid row 5, so the click falls on index 5 * 16 + 15 = 95, one
    // past the end.
    EXPECT_EQ(grid.SelIndex, 79);
    // The field shows the code in decimal: 0x20 + 79 = 111.
    EXPECT_EQ(f.ReadText("CodeEdt"), u"111");
}

}  // namespace
