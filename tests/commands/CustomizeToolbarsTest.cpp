// The Customize Toolbars window's rules: which toolbars its list offers and what checking them
// does, what Cancel puts back, the widths a dragged border stores and what the palette offers.
#include <gtest/gtest.h>

#include <algorithm>

#include "CommandTestSupport.h"
#include "commands/CommandBar.h"
#include "commands/CommandBarComboBox.h"
#include "commands/CustomizeToolbars.h"
#include "commands/ToolbarDragging.h"
#include "../framework/ShownMainForm.h"
#include "platform/testing/Pixels.h"
#include "framework/Dragging.h"

namespace commands_test {
namespace {

using namespace commands;

class CustomizeToolbarsTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        savedStyle = ToolbarSettings().style;
        savedPosition = ToolbarSettings().position;
        savedBand.Assign(GetToolbarManager().BandSettings);
        savedClassic.Assign(GetToolbarManager().ClassicSettings);
        GetToolbarManager().BandSettings.Reset();
        GetToolbarManager().ClassicSettings.Reset();
        ToolbarSettings().style = 0;
    }
    void TearDown() override {
        ToolbarSettings().style = savedStyle;
        ToolbarSettings().position = savedPosition;
        CustomizeMode = false;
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
    int savedStyle = 0, savedPosition = 0;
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

namespace commands_test {
namespace {

using namespace commands;

TEST_F(CustomizeToolbarsTest, ADraggedButtonMovesAfterRemovalAndNeverOntoItsOwnPlace) {
    // Its own place and just after it are refused; the end counts as the list's length.
    struct Case {
        int source, drop;
        bool allowed;
    };
    const Case cases[] = {{2, 2, false}, {2, 3, false}, {2, 1, true}, {2, 5, true}, {4, kDropAtEnd, true},
                          {5, kDropAtEnd, false}, {5, 6, false}, {0, -1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(DropAllowed(c.source, c.drop, 6), c.allowed) << c.source << " " << c.drop;

    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    const std::vector<CommandId> before = GetToolbarCommands(layout, 1);
    ASSERT_GE(before.size(), 6u);
    // The third button dropped past the fifth (before the sixth) lands at index 4.
    DropOnToolbar(layout, 1, before[2], false, 2, 5);
    ASSERT_TRUE(layout.CustomCommands[1]);
    const std::vector<CommandId>& after = *layout.CustomCommands[1];
    EXPECT_EQ(after[4], before[2]);
    EXPECT_EQ(after[2], before[3]);
    EXPECT_EQ(after[5], before[5]);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(layout.Modified);
    // Dragged off the bar: gone.
    RemoveFromToolbar(layout, 1, 0);
    EXPECT_EQ(layout.CustomCommands[1]->front(), before[1]);
    EXPECT_EQ(layout.CustomCommands[1]->size(), before.size() - 1);
}

TEST_F(CustomizeToolbarsTest, APaletteDropOntoATooNarrowToolbarStoresTheLeastWidth) {
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    const int toolbar = 8;  // a custom toolbar, empty and narrow by default
    DropOnToolbar(layout, toolbar, 3840, true, -1, kDropAtEnd);
    EXPECT_EQ(layout.ToolbarWidths[toolbar], 0);  // a button fits the default width
    // The style box is wider than the width the user gave the toolbar.
    layout.ToolbarWidths[toolbar] = 60;
    DropOnToolbar(layout, toolbar, 209050, true, -1, 0);
    ASSERT_TRUE(layout.CustomCommands[toolbar]);
    EXPECT_EQ(*layout.CustomCommands[toolbar], (std::vector<CommandId>{209050, 3840}));
    ASSERT_GT(GetMinToolbarWidth(layout, toolbar), 60);
    EXPECT_EQ(layout.ToolbarWidths[toolbar], GetMinToolbarWidth(layout, toolbar));
}

// A command dropped from the palette onto the selected toolbar joins it, and the toolbar filled
// again shows its pictures: the bars paint themselves as their states are updated, before the
// band's own repaint comes, which must not cover them.
class ToolbarDropTest : public CustomizeToolbarsTest, public app_tests::ShownMainForm {
protected:
    void TearDown() override {
        SelectedToolbar = -1;
        delete band;
        CloseMainForm();
        LoadToolbarImages(true, 1);
        CustomizeToolbarsTest::TearDown();
    }
    // The band with a bar for every toolbar; toolbar 1 filled and shown.
    TCommandBar* MakeBand() {
        InitCommandBarUnit();
        LoadToolbarImages(true, 1);
        ShowMainForm(900);
        band = new TCommandBarBand(main);
        band->SetBounds(0, 0, 900, 60);
        band->SetParent(main);
        for (int j = 0; j < kToolbarCount; ++j) {
            auto* each = new TCommandBar(band);
            each->Tag = j;
            each->Customizable = true;
            each->SetParent(band);
            band->Bars.push_back(each);
        }
        Fill();
        band->VisibleSet = 1u << 1;
        band->Arrange(false);
        gui.RunUntilIdle();
        return band->Bars[1];
    }
    void Fill() { band->Bars[1]->Populate(GetToolbarCommands(1), 0, 0, 1, 1, GetToolbarWidth(1)); }
    testing_support::Image Shot() {
        HBITMAP shot = testing_support::GuiHarness::SnapshotClient(band->Handle());
        testing_support::Image image = testing_support::Image::Of(shot);
        DeleteObject(shot);
        return image;
    }
    TCommandBarBand* band = nullptr;
};

TEST_F(ToolbarDropTest, APaletteDropJoinsTheToolbarThatShowsItOnceFilledAgain) {
    TCommandBar* bar = MakeBand();
    CustomizeMode = true;
    SelectedToolbar = 1;
    TCommandBar palette(nullptr);
    palette.IsPalette = true;
    palette.Populate({3840}, 0, 2, 1, 1, 300);
    ASSERT_GT(palette.ChildCount(), 0);
    ASSERT_TRUE(bar->OnDragDrop);
    TControl* first = bar->ChildAt(0);
    bar->OnDragDrop(bar, palette.ChildAt(0), first->Left() + 2, first->Top() + first->Height() / 2);
    ASSERT_TRUE(GetToolbarManager().ActiveSettings().CustomCommands[1]);
    EXPECT_EQ(GetToolbarManager().ActiveSettings().CustomCommands[1]->front(), 3840);

    // The rebuild: filled again, everything repainted, the states updated at once.
    Fill();
    band->Arrange(false);
    InvalidateRect(band->Handle(), nullptr, TRUE);
    bar->UpdateStates();
    gui.RunUntilIdle();
    const testing_support::Image image = Shot();
    TControl* dropped = bar->FindCommandControl(3840);
    ASSERT_NE(dropped, nullptr);
    const int left = bar->Left() + dropped->Left(), top = bar->Top() + dropped->Top();
    int drawn = 0;
    for (int y = top; y < top + dropped->Height() && y < image.Height(); ++y)
        for (int x = left; x < left + dropped->Width() && x < image.Width(); ++x)
            drawn += image.At(x, y) != BarBackground;
    EXPECT_GT(drawn, 0);
}

// While carried, the item shows pressed; the pointer tells a drop that adds or moves it from
// one that is refused and from one that takes it off the toolbar; the insertion mark shows
// where it would go and goes when the drag leaves.
// The band's toolbars follow the layout's "advanced tooltips" at every filling; Help never has
// extended hints.
TEST_F(ToolbarDropTest, TheBandsToolbarsShowExtendedHintsAsTheLayoutSays) {
    TCommandBar* bar = MakeBand();
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    TCommandBar* help = band->Bars[kHelpToolbar];
    for (const bool advanced : {true, false}) {
        layout.AdvancedTooltips = advanced;
        Fill();
        help->Populate(GetToolbarCommands(kHelpToolbar), 0, 0, kHelpToolbar, 1, 200);
        EXPECT_EQ(bar->ExtendedHints, advanced);
        EXPECT_FALSE(help->ExtendedHints);
    }
}

TEST_F(ToolbarDropTest, TheCarriedItemItsPointerAndTheInsertionMark) {
    TCommandBar* bar = MakeBand();
    CustomizeMode = true;
    SelectedToolbar = 1;
    Fill();
    gui.RunUntilIdle();
    TCommandBar palette(nullptr);
    palette.IsPalette = true;
    palette.Populate({3840}, 0, 2, 1, 1, 300);
    auto* first = dynamic_cast<TCommandBarButton*>(bar->ChildAt(0));
    ASSERT_NE(first, nullptr);

    TDragObject* object = nullptr;
    first->OnStartDrag(first, object);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(first->DownState, 1);
    const POINT onBar = bar->ClientToScreenPoint({bar->Width() - 3, 5});
    const POINT offBar = bar->ClientToScreenPoint({20, bar->Height() + 200});
    EXPECT_EQ(object->DragCursorFor(true, onBar.x, onBar.y), 8);
    EXPECT_EQ(object->DragCursorFor(false, onBar.x, onBar.y), kNoDropCursor);
    EXPECT_EQ(object->DragCursorFor(false, offBar.x, offBar.y), 40);  // letting go removes it
    first->OnEndDrag(first, bar, 0, 0);
    EXPECT_EQ(first->DownState, 0);
    TDragObject* fromPalette = nullptr;
    palette.ChildAt(0)->OnStartDrag(palette.ChildAt(0), fromPalette);
    ASSERT_NE(fromPalette, nullptr);
    EXPECT_EQ(fromPalette->DragCursorFor(false, offBar.x, offBar.y), kNoDropCursor);

    const testing_support::Image before = Shot();
    TControl* second = bar->ChildAt(2);
    bool accept = false;
    bar->OnDragOver(bar, palette.ChildAt(0), second->Left() + 2, second->Top() + 5, dsDragMove, accept);
    EXPECT_TRUE(accept);
    const testing_support::Image marked = Shot();
    const int markX = bar->Left() + second->Left() - ButtonGap / 2, markY = bar->Top() + second->Top() + 5;
    EXPECT_NE(marked.At(markX, markY), before.At(markX, markY));
    bar->OnDragOver(bar, palette.ChildAt(0), -5, -5, dsDragLeave, accept);
    gui.RunUntilIdle();
    EXPECT_EQ(Shot().At(markX, markY), before.At(markX, markY));
    palette.ChildAt(0)->OnEndDrag(palette.ChildAt(0), nullptr, 0, 0);
}

// A carried drop-down box shows in the highlight colours, and in the window colours once let go.
TEST_F(ToolbarDropTest, ACarriedBoxShowsInTheHighlightColours) {
    MakeBand();
    CustomizeMode = true;
    SelectedToolbar = 2;
    TCommandBar* font = band->Bars[2];
    font->Populate(GetToolbarCommands(2), 0, 0, 2, 1, GetToolbarWidth(2));
    TCommandBarComboBox* box = nullptr;
    for (int i = 0; i < font->ChildCount() && !box; ++i)
        box = dynamic_cast<TCommandBarComboBox*>(font->ChildAt(i));
    ASSERT_NE(box, nullptr) << font->ChildCount();
    TDragObject* object = nullptr;
    box->OnStartDrag(box, object);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(box->Color, static_cast<TColor>(GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_EQ(box->Font.Color(), static_cast<TColor>(GetSysColor(COLOR_HIGHLIGHTTEXT)));
    box->OnEndDrag(box, font, 0, 0);
    EXPECT_EQ(box->Color, static_cast<TColor>(GetSysColor(COLOR_WINDOW)));
    EXPECT_EQ(box->Font.Color(), static_cast<TColor>(GetSysColor(COLOR_WINDOWTEXT)));
}

// A side toolbar's rows follow its bottom grip while it is customised: the drag stores the rows
// the line stands at, a cancelled drag nothing, a double click the default again; a toolbar
// across the top has no grip.
TEST_F(ToolbarDropTest, TheBottomGripOfASideToolbarSetsItsRows) {
    TCommandBar* bar = MakeBand();
    CustomizeMode = true;
    SelectedToolbar = 1;
    ToolbarSettings().position = 1;
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    auto send = [&](UINT message, int x, int y) {
        SendMessageW(bar->Handle(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    };
    const int x = bar->Width() / 2, y = bar->Height() - 2;
    const int extent = ButtonExtent + ButtonGap;
    ASSERT_TRUE(OnToolbarRowGrip(*bar, x, y));
    EXPECT_FALSE(OnToolbarRowGrip(*bar, x, bar->Height() - 5));

    send(WM_LBUTTONDOWN, x, y);
    ASSERT_TRUE(bar->RowResizing);
    send(WM_MOUSEMOVE, x, y + 2 * extent);
    send(WM_LBUTTONUP, x, y + 2 * extent);
    EXPECT_FALSE(bar->RowResizing);
    const int grown = RowsAtGrip(y + 2 * extent, bar->Height() - y - 3);
    EXPECT_EQ(layout.ToolbarRows[1], grown);
    EXPECT_TRUE(layout.Modified);

    // Cancelled half way: the rows stay.
    send(WM_LBUTTONDOWN, x, y);
    send(WM_MOUSEMOVE, x, y + 3 * extent);
    send(WM_CANCELMODE, 0, 0);
    EXPECT_FALSE(bar->RowResizing);
    send(WM_LBUTTONUP, x, y + 3 * extent);
    EXPECT_EQ(layout.ToolbarRows[1], grown);

    // Dragged far up: one row at least. A double click gives the default back.
    send(WM_LBUTTONDOWN, x, y);
    send(WM_MOUSEMOVE, x, -500);
    send(WM_LBUTTONUP, x, -500);
    EXPECT_EQ(layout.ToolbarRows[1], 1);
    send(WM_LBUTTONDBLCLK, x, y);
    EXPECT_EQ(layout.ToolbarRows[1], 0);
    EXPECT_EQ(GetToolbarRows(1), GetToolbarRows(layout, 1));

    ToolbarSettings().position = 0;
    EXPECT_FALSE(OnToolbarRowGrip(*bar, x, y));
    SelectedToolbar = -1;
    CustomizeMode = false;
}

// Rows set by a side bar's grip while the dialog is out of sight bring that toolbar into view.
TEST_F(ToolbarDropTest, RowsSetWithTheDialogHiddenShowTheirToolbar) {
    struct BandHost : CustomizeToolbarsHost {
        TCommandBarBand* band = nullptr;
        TCommandBarBand* Band() override { return band; }
        void ToolbarsRebuilt() override {}
    } host;
    MakeBand();
    host.band = band;
    InstallCustomizeToolbarsHost(&host);
    ToolbarSettings().position = 1;
    ASSERT_FALSE(band->Bars[2]->Visible);
    EXPECT_TRUE(SetToolbarRowsFromBar(2, 3));
    EXPECT_EQ(GetToolbarManager().ActiveSettings().ToolbarRows[2], 3);
    EXPECT_EQ(band->BringIntoView, 2);
    // The same rows again change nothing.
    EXPECT_FALSE(SetToolbarRowsFromBar(2, 3));
    EXPECT_TRUE(SetToolbarRowsFromBar(2, 0));
    InstallCustomizeToolbarsHost(nullptr);
    ToolbarSettings().position = 0;
}

// The selected toolbar's red border sizes it: across the top its own width (its default width
// stored as 0, a double click back to the default), at the left its band's width; the other
// toolbars, Help across the top and every toolbar once customising ends have no sizing border.
TEST_F(ToolbarDropTest, TheSelectedToolbarsRedBorderSetsItsWidth) {
    struct BandHost : CustomizeToolbarsHost {
        TCommandBarBand* band = nullptr;
        TCommandBarBand* Band() override { return band; }
        void ToolbarsRebuilt() override {
            for (TCommandBar* each : band->Bars)
                each->Populate(GetToolbarCommands(each->Tag), 0, 0, each->Tag, GetToolbarRows(each->Tag),
                               GetToolbarWidth(each->Tag));
            band->Arrange(false);
        }
    } host;
    TCommandBar* bar = MakeBand();
    host.band = band;
    InstallCustomizeToolbarsHost(&host);
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    CustomizeMode = true;
    SelectedToolbar = 1;
    MarkResizableBorders();
    auto send = [&](UINT message, int x) {
        SendMessageW(bar->Handle(), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, 4));
    };
    auto drag = [&](int by) {
        const int x = bar->Width() - 1;
        send(WM_LBUTTONDOWN, x);
        send(WM_MOUSEMOVE, x + by);
        send(WM_LBUTTONUP, x + by);
    };
    ASSERT_TRUE(bar->EdgeSizer && bar->EdgeSizer->Enabled);
    EXPECT_EQ(bar->EdgeSizer->MinWidth, GetMinToolbarWidth(layout, 1));
    std::string tip;
    bar->EdgeSizer->OnTipText(250, tip);
    EXPECT_EQ(tip, "250 pixels");
    EXPECT_FALSE(band->Bars[2]->EdgeSizer && band->Bars[2]->EdgeSizer->Enabled);

    const int standard = GetDefaultToolbarWidth(layout, 1);
    drag(standard + 40 - bar->Width());
    EXPECT_EQ(layout.ToolbarWidths[1], standard + 40);
    EXPECT_TRUE(layout.Modified);
    EXPECT_EQ(bar->Width(), standard + 40);
    drag(standard - bar->Width());
    EXPECT_EQ(layout.ToolbarWidths[1], 0);
    drag(-10 * standard);  // never narrower than its buttons need
    EXPECT_EQ(layout.ToolbarWidths[1], GetMinToolbarWidth(layout, 1));
    send(WM_LBUTTONDBLCLK, bar->Width() - 1);
    EXPECT_EQ(layout.ToolbarWidths[1], 0);
    EXPECT_FALSE(ResetToolbarBorderWidth(1));

    SelectedToolbar = kHelpToolbar;
    MarkResizableBorders();
    EXPECT_FALSE(bar->EdgeSizer->Enabled);
    EXPECT_FALSE(band->Bars[kHelpToolbar]->EdgeSizer && band->Bars[kHelpToolbar]->EdgeSizer->Enabled);

    // At the left the border sets the band's width.
    ToolbarSettings().position = 1;
    SelectedToolbar = 1;
    EXPECT_TRUE(SetToolbarBorderWidth(1, GetVerticalBandWidth(layout) + 30));
    EXPECT_NE(layout.VerticalBandWidth, 0);
    EXPECT_TRUE(ResetToolbarBorderWidth(1));
    EXPECT_EQ(layout.VerticalBandWidth, 0);
    EXPECT_EQ(layout.ToolbarWidths[1], 0);

    // A box on the selected toolbar takes its width from its right edge; a double click gives it
    // the table's width again. The bars are filled again at the next idle step.
    ToolbarSettings().position = 0;
    TCommandBar* fonts = band->Bars[2];
    fonts->Populate(GetToolbarCommands(2), 0, 0, 2, 1, GetToolbarWidth(2));
    band->VisibleSet |= 1u << 2;
    band->Arrange(false);
    gui.RunUntilIdle();
    SelectedToolbar = 2;
    MarkResizableBorders();
    auto* box = dynamic_cast<TCommandBarComboBox*>(fonts->FindCommandControl(212100));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->EdgeSizer && box->EdgeSizer->Enabled);
    const int before = GetComboWidth(layout, 2, 212100);
    const int x = box->Width() - 1;
    SendMessageW(box->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 4));
    SendMessageW(box->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 20, 4));
    SendMessageW(box->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x + 20, 4));
    EXPECT_EQ(GetComboWidth(layout, 2, 212100), std::min(box->Width() + 20, GetSystemMetrics(SM_CXSCREEN) / 4));
    EXPECT_NE(GetComboWidth(layout, 2, 212100), before);
    EXPECT_GE(GetToolbarWidth(layout, 2), GetMinToolbarWidth(layout, 2));
    box->EdgeSizer->OnDoubleClick(box);
    EXPECT_EQ(GetComboWidth(layout, 2, 212100), before);

    CustomizeMode = false;
    MarkResizableBorders();
    EXPECT_FALSE(bar->EdgeSizer->Enabled);
    EXPECT_FALSE(box->EdgeSizer->Enabled);
    InstallCustomizeToolbarsHost(nullptr);
}

// The classic style stands across the top even when the tool bands were put at a side: its
// toolbars follow one another along the band, none of them marked as standing at the right.
TEST_F(ToolbarDropTest, TheClassicStyleArrangesAcrossTheTopWhereverTheBandsStood) {
    MakeBand();
    ToolbarSettings().style = 1;
    ToolbarSettings().position = 2;
    for (int t : {19, 20})
        band->Bars[static_cast<std::size_t>(t)]->Populate(GetToolbarCommands(t), 0, 0, t, 2, GetToolbarWidth(t));
    band->VisibleSet = 1u << 19 | 1u << 20;
    band->Arrange(false);
    TCommandBar* table = band->Bars[19];
    TCommandBar* picture = band->Bars[20];
    EXPECT_EQ(picture->Top(), table->Top());
    EXPECT_EQ(picture->Left(), table->Left() + table->Width() - 1);
    EXPECT_FALSE(table->RightAligned);
    EXPECT_FALSE(picture->RightAligned);
}

TEST(ToolbarDropPositionTest, TheNearestEdgeOfTheRowDecidesThePlace) {
    const int pitch = ButtonExtent + ButtonGap;
    const int top = ButtonGap;
    // Three buttons in the first row, the second with an arrow part.
    std::vector<DropCandidate> items = {
        {{ButtonGap, top, ButtonGap + ButtonExtent, top + ButtonExtent}, 0, 1},
        {{ButtonGap + pitch, top, ButtonGap + pitch + ButtonExtent + ArrowPartWidth, top + ButtonExtent}, 1, 2},
        {{ButtonGap + 2 * pitch + ArrowPartWidth, top, ButtonGap + 3 * pitch + ArrowPartWidth - ButtonGap,
          top + ButtonExtent},
         2, kDropAtEnd},
    };
    const SIZE bar{400, 2 * pitch + ButtonGap};
    EXPECT_EQ(FindDropPosition(items, bar, 2, -1, 5, -1).index, -1);              // outside
    EXPECT_EQ(FindDropPosition(items, bar, 2, ButtonGap + 2, top + 4, -1).index, 0);  // left half of the first
    EXPECT_EQ(FindDropPosition(items, bar, 2, ButtonGap + ButtonExtent - 2, top + 4, -1).index, 1);
    EXPECT_EQ(FindDropPosition(items, bar, 2, 390, top + 4, -1).index, kDropAtEnd);  // past the last
    // A row without items: the end, or the overflow bar's first item.
    EXPECT_EQ(FindDropPosition(items, bar, 2, 50, top + pitch + 2, -1).index, kDropAtEnd);
    EXPECT_EQ(FindDropPosition(items, bar, 2, 50, top + pitch + 2, 7).index, 7);
}

}  // namespace
}  // namespace commands_test
