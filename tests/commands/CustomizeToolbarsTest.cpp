// The Customize Toolbars window's rules: which toolbars its list offers and what checking them
// does, what Cancel puts back, the widths a dragged border stores and what the palette offers.
#include <gtest/gtest.h>

#include <algorithm>

#include "CommandTestSupport.h"
#include "commands/CommandBar.h"
#include "commands/CustomizeToolbars.h"

namespace commands_test {
namespace {

using namespace commands;

class CustomizeToolbarsTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        savedStyle = ToolbarSettings().style;
        savedBand.Assign(GetToolbarManager().BandSettings);
        savedClassic.Assign(GetToolbarManager().ClassicSettings);
        GetToolbarManager().BandSettings.Reset();
        GetToolbarManager().ClassicSettings.Reset();
        ToolbarSettings().style = 0;
    }
    void TearDown() override {
        ToolbarSettings().style = savedStyle;
        GetToolbarManager().BandSettings.Assign(savedBand);
        GetToolbarManager().ClassicSettings.Assign(savedClassic);
        CommandTest::TearDown();
    }
    static std::vector<int> Toolbars(const std::vector<EnabledToolbarLine>& lines) {
        std::vector<int> out;
        for (const EnabledToolbarLine& line : lines)
            out.push_back(line.toolbar);
        return out;
    }
    int savedStyle = 0;
    TToolbarSettings savedBand, savedClassic;
};

TEST_F(CustomizeToolbarsTest, UncheckingHelpDisablesItAndCancelBringsItBack) {
    const CustomizeSnapshot opening = TakeCustomizeSnapshot();
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    std::vector<EnabledToolbarLine> lines = EnabledToolbarLines(layout, 0);
    EXPECT_EQ(Toolbars(lines), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 30, 31}));
    for (EnabledToolbarLine& line : lines)
        if (line.toolbar == kHelpToolbar)
            line.checked = false;
    ApplyEnabledToolbarLines(layout, 0, lines, opening.documentBarAlign);
    EXPECT_NE(std::find(layout.DisabledToolbars.begin(), layout.DisabledToolbars.end(), 30), layout.DisabledToolbars.end());
    EXPECT_TRUE(layout.Modified);
    // Applying the same marks again changes nothing more.
    layout.Modified = false;
    ApplyEnabledToolbarLines(layout, 0, lines, opening.documentBarAlign);
    EXPECT_FALSE(layout.Modified);
    EXPECT_EQ(std::count(layout.DisabledToolbars.begin(), layout.DisabledToolbars.end(), 30), 1);

    ToolbarSettings().style = 1;
    shell.options[CommandOption::DocumentBarPosition] = 3;
    RestoreCustomizeSnapshot(opening);
    EXPECT_EQ(ToolbarSettings().style, 0);
    EXPECT_TRUE(GetToolbarManager().BandSettings.IsToolbarEnabled(kHelpToolbar));
    EXPECT_FALSE(GetToolbarManager().BandSettings.Modified);
    EXPECT_EQ(shell.Option(CommandOption::DocumentBarPosition), opening.documentBarAlign);
}

TEST_F(CustomizeToolbarsTest, TheClassicStyleOffersTheClassicToolbarsThatCannotBeSwitchedOff) {
    ToolbarSettings().style = 1;
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    std::vector<EnabledToolbarLine> lines = EnabledToolbarLines(layout, 1);
    EXPECT_EQ(Toolbars(lines), (std::vector<int>{7, 31}));
    EXPECT_EQ(EnabledToolbarName(7, 1), "Classic toolbars");
    lines[0].checked = false;
    ApplyEnabledToolbarLines(layout, 1, lines, 0);
    EXPECT_TRUE(layout.DisabledToolbars.empty());
    EXPECT_TRUE(EnabledToolbarLines(layout, 1)[0].checked);
    // The context toolbars join the list when asked for.
    layout.ShowContextToolbarsWhileCustomizing = true;
    EXPECT_EQ(EnabledToolbarLines(layout, 1).size(), 22u);
}

TEST_F(CustomizeToolbarsTest, TheDocumentBarLineEmbedsOrPutsTheBarBack) {
    struct Case {
        int openingAlign;
        bool check;
        int shown, align;  // afterwards
    };
    const Case cases[] = {
        {2, true, 1, 0},   // checking embeds the bar among the toolbars
        {2, false, 1, 2},  // unchecking returns it to where it stood at opening
        {0, false, 0, 0},  // ... or hides it when it was embedded then
    };
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openingAlign);
        shell.options[CommandOption::DocumentBarShown] = 1;
        shell.options[CommandOption::DocumentBarPosition] = 0;
        ApplyEnabledToolbarLines(layout, 0, {{kDocumentBarToolbar, c.check}}, c.openingAlign);
        EXPECT_EQ(shell.Option(CommandOption::DocumentBarShown), c.shown);
        EXPECT_EQ(shell.Option(CommandOption::DocumentBarPosition), c.align);
    }
    EXPECT_FALSE(layout.Modified);
}

TEST_F(CustomizeToolbarsTest, ABorderDraggedBackToTheDefaultWidthStoresZero) {
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    const int standard = GetDefaultToolbarWidth(layout, 1);
    EXPECT_FALSE(SetToolbarWidthFromBorder(layout, 1, 300, 300));
    EXPECT_FALSE(layout.Modified);
    EXPECT_TRUE(SetToolbarWidthFromBorder(layout, 1, standard + 40, standard));
    EXPECT_EQ(layout.ToolbarWidths[1], standard + 40);
    EXPECT_TRUE(SetToolbarWidthFromBorder(layout, 1, standard, standard + 40));
    EXPECT_EQ(layout.ToolbarWidths[1], 0);
    EXPECT_TRUE(layout.Modified);
}

TEST_F(CustomizeToolbarsTest, ThePaletteOffersOnlyCommandsNotOnTheToolbarAndEndsWithSeparatorAndRowBreak) {
    LoadToolbarImages(true, 0);
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    for (int toolbar : {1, 2, 7}) {
        SCOPED_TRACE(toolbar);
        const std::vector<CommandId> offered = PaletteCommands(layout, 0, toolbar, toolbar);
        ASSERT_GE(offered.size(), 2u);
        EXPECT_EQ(offered[offered.size() - 2], kSeparatorCommand);
        EXPECT_EQ(offered.back(), kRowBreakCommand);
        const std::vector<CommandId>& on = GetToolbarCommands(layout, toolbar);
        for (std::size_t i = 0; i + 2 < offered.size(); ++i)
            EXPECT_EQ(std::find(on.begin(), on.end(), offered[i]), on.end()) << offered[i];
    }
    // A command taken off the toolbar is offered again.
    std::vector<CommandId> fewer = GetToolbarCommands(layout, 1);
    const CommandId removed = fewer.front();
    fewer.erase(fewer.begin());
    layout.CustomCommands[1] = fewer;
    const std::vector<CommandId> offered = PaletteCommands(layout, 0, 1, 1);
    EXPECT_NE(std::find(offered.begin(), offered.end(), removed), offered.end());
}

}  // namespace
}  // namespace commands_test
