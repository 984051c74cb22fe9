// The Control Board: its measures and page sets, and a board on a shown form with recording
// pages — page buttons, showing pages, refreshing — and the commands' side of the boards.
#include "panels/ControlBrd.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "../framework/ShownMainForm.h"
#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandPorts.h"
#include "framework/graphics/Resample.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "platform/testing/Pixels.h"
#include "SavedBoardOptions.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"

namespace {

using panels_tests::SavedBoardOptions;

struct GridCase {
    int width, count, a, b;
    int perRow, rows, columns;
};

TEST(ControlBoardMeasures, MinimumWidthGridAndWidth) {
    EXPECT_EQ(panels::ControlBoardMinWidth(24, 2), 7 * 26 + 2 + 2);
    const int min = panels::ControlBoardMinWidth(24, 2);
    const GridCase cases[] = {
        {min, 11, 24, 2, 7, 2, 6},  // a row of six and a row of five
        {min, 7, 24, 2, 7, 1, 7},
        {min, 8, 24, 2, 7, 2, 4},   // rows filled evenly
        {min + 4 * 26, 11, 24, 2, 11, 1, 11},
        {min, 0, 24, 2, 0, 0, 0},
    };
    for (const GridCase& c : cases) {
        const panels::PageButtonGrid grid = panels::PageButtonLayout(c.width, c.count, c.a, c.b);
        EXPECT_EQ(grid.perRow, c.perRow) << c.count;
        EXPECT_EQ(grid.rows, c.rows) << c.count;
        EXPECT_EQ(grid.columns, c.columns) << c.count;
    }
    TOptions o;
    o.CBWidth[0] = 5000;  // whatever "CB_cx" says: half the screen at most
    o.CBWidth[1] = 40;
    EXPECT_EQ(panels::ControlBoardWidth(o, 0, 1280, min), 640);
    EXPECT_EQ(panels::ControlBoardWidth(o, 1, 1280, min), min + 40);
    EXPECT_EQ(panels::AlternateRowColour(RGB(200, 100, 50), false), RGB(194, 97, 48));
    EXPECT_EQ(panels::AlternateRowColour(RGB(200, 100, 50), true), 0x606060u);
}

TEST(ControlBoardPages, StoredIdsAndTheSetsOfEachBoard) {
    EXPECT_EQ(panels::PageFromStoredId(2), panels::kSectionsPage);
    EXPECT_EQ(panels::PageFromStoredId(10), panels::kFindPage);
    EXPECT_EQ(panels::PageFromStoredId(77), 0);
    EXPECT_STREQ(panels::PageName(panels::kRevealPage), "Reveal formatting");
    EXPECT_EQ(panels::PageCommands(panels::kFindPage)[0], 0);
    EXPECT_EQ(panels::PageCommands(1)[0], 4537);

    TOptions o;
    o.DisabledCBPages = 1 << 2;
    o.SecondBoardPages = (1 << 2) | (1 << 5);
    o.ControlBoard[1] = 2;
    // Switched off wins over the second set; a second-set page is on the right board.
    EXPECT_EQ(panels::PagesOfBoard(o, 1), 1u << 5);
    EXPECT_EQ(panels::PagesOfBoard(o, 0), panels::kAllBoardPages & ~((1u << 2) | (1u << 5)));
    o.ControlBoard[1] = 1;  // one board: the second set counts for nothing
    EXPECT_EQ(panels::PagesOfBoard(o, 0), panels::kAllBoardPages & ~(1u << 2));
    EXPECT_EQ(panels::PagesOfBoard(o, 1), 0u);
}

// Every command of a page's command bar shows a picture and has a hint: a blank button or
// "Unknown command" tells nothing.
TEST(ControlBoardPages, EveryPageCommandHasAPictureAndAHint) {
    commands::InitCommandBarUnit();
    for (int page = 0; page < panels::kBoardPageCount; ++page)
        for (std::int32_t id : panels::PageCommands(page)) {
            if (id != 0) {
                EXPECT_GT(commands::GetCommandImageIndex(id), 0) << "page " << page << " command " << id;
                EXPECT_NE(commands::CommandManager().GetCommandHint(id, 2), "") << "page " << page << " command " << id;
            }
        }
}

// A board on a shown form, every page a plain panel whose builder counts its runs.
class BoardTest : public app_tests::ShownMainForm, public ::testing::Test {
protected:
    void SetUp() override {
        saved.Take();
        ShowMainForm(900);
        for (int page = 0; page < panels::kBoardPageCount; ++page) {
            panels::BoardPageKind kind;
            kind.create = [](panels::TControlBoard& owner) -> TWinControl* { return new TPanel(&owner); };
            kind.build = [this, page](panels::TControlBoard&, TWinControl&) { ++builds[page]; };
            kind.shown = [this, page] { ++shownHooks[page]; };
            panels::RegisterBoardPage(page, std::move(kind));
        }
    }
    void TearDown() override {
        delete board;
        for (int page = 0; page < panels::kBoardPageCount; ++page)
            panels::RegisterBoardPage(page, {});
        CloseMainForm();
        saved.Restore();
    }
    panels::TControlBoard& MakeBoard(int width) {
        board = new panels::TControlBoard(main, 0);
        board->SetBounds(0, 0, width, 400);
        board->SetParent(main);
        board->Relayout();
        gui.RunUntilIdle();
        return *board;
    }
    std::vector<TControl*> PageButtons() {
        std::vector<TControl*> out;
        for (TControl* child : board->PageButtons()->Children())
            if (dynamic_cast<commands::TCommandBarButton*>(child))
                out.push_back(child);
        return out;
    }

    SavedBoardOptions saved;
    panels::TControlBoard* board = nullptr;
    std::map<int, int> builds, shownHooks;
};

TEST_F(BoardTest, ElevenPagesAtTheMinimumWidthGiveARowOfSixAndACentredRowOfFive) {
    MakeBoard(panels::GetControlBoardMinWidth());
    const std::vector<TControl*> buttons = PageButtons();
    ASSERT_EQ(buttons.size(), 11u);
    std::map<int, std::vector<TControl*>> rows;
    for (TControl* button : buttons)
        rows[button->Top()].push_back(button);
    ASSERT_EQ(rows.size(), 2u);
    const auto& first = rows.begin()->second;
    const auto& second = rows.rbegin()->second;
    EXPECT_EQ(first.size(), 6u);
    EXPECT_EQ(second.size(), 5u);
    auto centre = [](const std::vector<TControl*>& row) {
        int left = 1 << 30, right = 0;
        for (TControl* b : row) {
            left = std::min(left, b->Left());
            right = std::max(right, b->Left() + b->Width());
        }
        return left + right;
    };
    const int barWidth = board->PageButtons()->Width();
    EXPECT_NEAR(centre(first), barWidth, 2);
    EXPECT_NEAR(centre(second), barWidth, 2);
    EXPECT_EQ(board->ShownPage(), 0);
}

TEST_F(BoardTest, ShowPageRefreshesOnlyForAnotherPageThatIsSwitchedOn) {
    MakeBoard(300);
    EXPECT_EQ(builds[0], 1);
    board->ShowPage(0);  // already shown
    EXPECT_EQ(builds[0], 1);
    Options().DisabledCBPages = 1 << 4;
    board->ShowPage(4);  // switched off
    EXPECT_EQ(builds[4], 0);
    EXPECT_EQ(board->ShownPage(), 0);
    board->ShowPage(panels::kFindPage);
    EXPECT_EQ(builds[panels::kFindPage], 1);
    EXPECT_EQ(shownHooks[panels::kFindPage], 1);
    EXPECT_EQ(Options().CBPage[0], panels::kFindPage);
    EXPECT_TRUE(board->HostPanel(panels::kFindPage)->Visible);
    EXPECT_FALSE(board->HostPanel(0)->Visible);
    // The find page has no command bar; the sections page has one.
    EXPECT_FALSE(board->PageCommandBar()->Visible);
    board->ShowPage(panels::kSectionsPage);
    EXPECT_TRUE(board->PageCommandBar()->Visible);
    // The page control is made once and kept.
    TWinControl* control = panels::BoardPageControl(panels::kSectionsPage);
    ASSERT_NE(control, nullptr);
    board->RefreshPage();
    EXPECT_EQ(panels::BoardPageControl(panels::kSectionsPage), control);
    EXPECT_EQ(builds[panels::kSectionsPage], 2);
}

// A page's list, its combo boxes and the panels inside it pass unhandled keys to the hot keys,
// so shortcuts work from the page (a combo box keeps its editing keys).
TEST_F(BoardTest, APageAndItsWindowedChildrenPassKeysToHotKeys) {
    TListBox* list = nullptr;
    TComboBox* combo = nullptr;
    panels::BoardPageKind kind;
    kind.create = [&](panels::TControlBoard& owner) -> TWinControl* {
        auto* page = new TPanel(&owner);
        auto* inner = new TPanel(page);
        inner->SetParent(page);
        list = new TListBox(inner);
        list->SetParent(inner);
        combo = new TComboBox(page);
        combo->SetParent(page);
        return page;
    };
    panels::RegisterBoardPage(panels::kStylesPage, std::move(kind));
    MakeBoard(300);
    board->ShowPage(panels::kStylesPage);
    TWinControl* page = panels::BoardPageControl(panels::kStylesPage);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(page->RouteKeysToHotKeys);
    EXPECT_TRUE(list->RouteKeysToHotKeys);
    EXPECT_TRUE(list->Parent()->RouteKeysToHotKeys);
    EXPECT_TRUE(combo->RouteKeysToHotKeys);
}

// The buttons of both command bars show their pictures once the board has painted, without the
// mouse over them: the board's own painting must not cover the bars it holds.
TEST_F(BoardTest, TheBarsButtonsArePaintedWithoutHover) {
    commands::InitCommandBarUnit();
    commands::LoadToolbarImages(true, 1);
    MakeBoard(300);
    board->ShowPage(panels::kSectionsPage);
    gui.RunUntilIdle();
    HBITMAP shot = testing_support::GuiHarness::SnapshotClient(board->Handle());
    const testing_support::Image image = testing_support::Image::Of(shot);
    DeleteObject(shot);
    for (commands::TCommandBar* bar : {board->PageButtons(), board->PageCommandBar()}) {
        int buttons = 0;
        for (TControl* child : bar->Children()) {
            auto* button = dynamic_cast<commands::TCommandBarButton*>(child);
            if (!button || !child->Visible || commands::GetCommandImageIndex(button->Tag) <= 0)
                continue;  // a command without a picture shows a plain button
            ++buttons;
            const RECT r{bar->Left() + child->Left(), bar->Top() + child->Top(), bar->Left() + child->Left() + child->Width(),
                         bar->Top() + child->Top() + child->Height()};
            int drawn = 0;
            for (int y = r.top; y < r.bottom && y < image.Height(); ++y)
                for (int x = r.left; x < r.right && x < image.Width(); ++x)
                    drawn += image.At(x, y) != commands::BarBackground;
            EXPECT_GT(drawn, 0) << "command " << button->Tag << " is not drawn";
        }
        EXPECT_GT(buttons, 0);
    }
}

// While the personalisation wizard points at the boards each draws the wizard's frame, four
// scaled pixels of red, round itself.
TEST_F(BoardTest, TheWizardsAttentionFrameIsDrawnRoundTheBoard) {
    MakeBoard(300);
    for (bool on : {true, false}) {
        panels::SetBoardAttention(on);
        gui.RunUntilIdle();
        HBITMAP shot = testing_support::GuiHarness::SnapshotClient(board->Handle());
        const testing_support::Image image = testing_support::Image::Of(shot);
        DeleteObject(shot);
        const int inset = ScaleToScreenDpi(3);
        for (POINT p : {POINT{0, 0}, POINT{inset, inset}, POINT{image.Width() - 1 - inset, image.Height() - 1 - inset}})
            EXPECT_EQ(image.At(p.x, p.y) == RGB(255, 0, 0), on) << on << " " << p.x << "," << p.y;
    }
}

TEST_F(BoardTest, ResizingStoresTheExtraWidthAndSwitchedOffPagesLoseTheirButtons) {
    MakeBoard(panels::GetControlBoardMinWidth() + 30);
    EXPECT_EQ(Options().CBWidth[0], 30);
    board->SetBounds(0, 0, panels::GetControlBoardMinWidth() - 10, 400);
    board->Relayout();
    EXPECT_EQ(Options().CBWidth[0], 0);
    Options().DisabledCBPages = (1 << 1) | (1 << 2);
    board->Relayout();
    EXPECT_EQ(PageButtons().size(), 9u);
}

TEST_F(BoardTest, ThePortAnswersFromTheOptionsAndMovesTheBoardsPages) {
    MakeBoard(300);
    commands::PanelsPort& port = panels::PanelsPortOfProgram();
    Options().ControlBoard[1] = 2;
    Options().SecondBoardPages = 1 << 6;
    Options().DisabledCBPages = 1 << 9;
    EXPECT_EQ(port.PanelBoard(6), 2);
    EXPECT_EQ(port.PanelBoard(9), 0);
    EXPECT_EQ(port.PanelBoard(3), 1);
    Options().CBPage[1] = 6;
    EXPECT_EQ(port.BoardPage(2), 6);
    Options().ControlBoard[1] = 0;
    EXPECT_EQ(port.BoardPage(2), -1);
    // Selecting a page shows it on the board at once.
    EXPECT_TRUE(port.SelectBoardPage(1, panels::kSectionsPage));
    EXPECT_EQ(board->ShownPage(), panels::kSectionsPage);
    // All pages off: normalising keeps page 0.
    Options().DisabledCBPages = panels::kAllBoardPages;
    port.NormaliseBoardPages();
    EXPECT_EQ(Options().DisabledCBPages, panels::kAllBoardPages & ~1u);
    EXPECT_EQ(Options().CBPage[0], 0);
}

}  // namespace
