// The command bar: its layout of a command list, the states of its buttons, hover expansion on
// a virtual clock, button shading, the long hint and the banner; and the band's arrangement.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "CommandTestSupport.h"
#include "commands/CommandBar.h"
#include "commands/HotKeys.h"
#include "commands/Toolbars.h"
#include "editing/Formatting.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/forms/Forms.h"
#include "framework/forms/Hints.h"

namespace commands_test {
namespace {

using namespace commands;

// The clock, the cursor and the monitor the bars see.
class FakeBarPort : public CommandBarPort {
public:
    // The overrides return the public fields below unchanged, so a test sets the time, pointer or
    // counts directly and the bar sees the new value on its next call.
    std::uint32_t Tick() const override { return now; }
    POINT CursorPos() const override { return cursor; }
    RECT MonitorRect() const override { return monitor; }
    bool PopupMenuShown() const override { return menuOpen; }
    // The name is fixed and does not depend on what the document can undo. A hint that lacks it
    // therefore shows that the bar chose not to append it.
    std::string UndoName(bool redo) const override { return redo ? "" : "Typing"; }
    Counts SelectionCounts() const override { return counts; }

    std::uint32_t now = 1000;
    // Starts outside the monitor and away from a bar at the origin, so nothing counts as hovered
    // until a test moves it.
    POINT cursor{-100, -100};
    RECT monitor{0, 0, 1600, 1200};
    bool menuOpen = false;
    Counts counts;
};

// Shared by the bar tests that need a port. It installs the fake port and known metrics before
// each test and puts the shared toolbar state back afterwards.
class CommandBarTestBase : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // The pixel positions expected below rest on these metrics, so a change of icon size here
        // changes them too.
        ComputeButtonMetrics(true, 1);  // icons 24, buttons 30, gaps 2, arrow parts 11
        SetCommandBarEnvironment(&port);
        ToolbarSettings() = ToolbarView{};
    }
    void TearDown() override {
        // Clears the capture even when a test ends early, so that no later test finds a control of
        // a destroyed bar as captor.
        SetMouseCaptor(nullptr);
        // The port is a member of this fixture and goes away with it, so the environment must let
        // go of it first.
        SetCommandBarEnvironment(nullptr);
        // These settings outlive a single test; some tests change the style or the position and
        // rely on this reset.
        ToolbarSettings() = ToolbarView{};
        CommandTest::TearDown();
    }
    FakeBarPort port;
};

using CommandBarLayoutTest = CommandBarTestBase;
using CommandBarStatesTest = CommandBarTestBase;
using CommandBarHoverTest = CommandBarTestBase;
using CommandBarHintTest = CommandBarTestBase;

// ---- Populate -----------------------------------------------------------------------------------

TEST_F(CommandBarLayoutTest, PlacesEntriesInRowsAndHandsTheRestToTheOverflowBar) {
    // The numbers in the table hold for these metrics alone, so the test stops here if they
    // differ.
    ASSERT_EQ(ButtonExtent, 30);
    ASSERT_EQ(ButtonGap, 2);
    const int step = ButtonExtent + ButtonGap;  // one button's advance: w − gap = 34 − 2
    // With a gap of 2 and a step of 32, row 0 starts at 3 and row 1 at 35. The same sums give the
    // left edges 3, 35, 67 and 99.
    const int row0 = ButtonGap + 1, row1 = row0 + step;
    // An overflowStart of -1 means that nothing is left over; otherwise it is the list index at
    // which the overflow bar takes up.
    struct Case {
        const char* name;
        std::vector<CommandId> list;
        int start;
        BarLayoutParams params;
        std::vector<std::pair<int, int>> places;  // (left, top) of every placed entry
        int rowsUsed;
        int overflowStart;
    };
    // At width 50 the four buttons still get places up to 99 + 30 = 129: without an overflow bar
    // there is nowhere else to put them.
    BarLayoutParams panel;  // a single row without overflow shows everything and clips
    panel.rows = 1;
    panel.width = 50;
    BarLayoutParams twoRows;
    twoRows.hasOverflow = true;
    twoRows.rows = 2;
    // The second button would stand at 35, and 35 + 30 + the gap of 2 makes 67. Reaching the width
    // is already too much, so it wraps at 67 and stays at 68.
    twoRows.width = 67;  // the second button would end exactly at the width
    BarLayoutParams wider = twoRows;
    wider.width = 68;
    BarLayoutParams custom;
    // On a customizable bar the row break itself gets a place, here at 35, while the row count
    // stays 1. The overflow start of 2 is then the end of the two-entry list.
    custom.hasOverflow = custom.customizable = true;
    custom.rows = 1;
    custom.width = 400;
    // The -2 case needs a further row to move to: the entry gets no place of its own, yet the
    // empty row it leaves counts, so 3340 lands in row 1 and two rows are used.
    BarLayoutParams threeRows = wider;
    threeRows.rows = 3;
    const Case cases[] = {
        {"panel clips", {3340, 3420, 3200, 3500}, 0, panel, {{3, row0}, {35, row0}, {67, row0}, {99, row0}}, 1, -1},
        {"x + w = width moves on", {3340, 3420, 3200}, 0, twoRows, {{3, row0}, {3, row1}}, 2, 2},
        {"one pixel more fits", {3340, 3420, 3200}, 0, wider, {{3, row0}, {35, row0}, {3, row1}}, 2, -1},
        {"-1 keeps a slot", {3340, -1, 3420}, 0, panel, {{3, row0}, {35, row0}, {67, row0}}, 1, -1},
        {"-2 on an empty row", {-2, 3340}, 0, threeRows, {{3, row1}}, 2, -1},
        {"start at the end", {3340, 3420}, 2, twoRows, {}, 0, -1},
        {"a trailing row break", {3340, kRowBreakCommand}, 0, custom, {{3, row0}, {35, row0}}, 1, 2},
        {"zero ends the list", {3340, 0, 3420}, 0, panel, {{3, row0}}, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BarLayout layout = LayoutCommandBar(c.list, c.start, c.params, nullptr);
        std::vector<std::pair<int, int>> places;
        // Only the left and top edges are compared here; the widths show indirectly in where the
        // next entry starts.
        for (const BarItemPlace& item : layout.items)
            places.emplace_back(item.left, item.top);
        EXPECT_EQ(places, c.places);
        EXPECT_EQ(layout.rowsUsed, c.rowsUsed);
        EXPECT_EQ(layout.overflowStart, c.overflowStart);
    }
    // A split button takes its arrow part's room too; a separator only an arrow part's.
    const BarLayout split = LayoutCommandBar({12160, kSeparatorCommand, 3340}, 0, panel, nullptr);
    // The arrow part is no item of its own in the layout, so three list entries give three items.
    ASSERT_EQ(split.items.size(), 3u);
    // In numbers: 3 + 30 + 11 + 2 = 46 for the separator, and 46 + 11 + 2 = 59 for the button
    // after it.
    EXPECT_EQ(split.items[1].left, 3 + ButtonExtent + ArrowPartWidth + 2);
    EXPECT_EQ(split.items[2].left, split.items[1].left + ArrowPartWidth + 2);
}

// With a row of 32 pixels the expected heights are 100, 65 and 68. An overflow bar across the top
// goes without the upper margin of 3, and a bar without rows has height 0 rather than its bare
// margins.
TEST_F(CommandBarLayoutTest, HeightsFollowTheRowCount) {
    const int row = ButtonExtent + ButtonGap;
    EXPECT_EQ(CommandBarHeight(3, false, true), ButtonGap + 1 + 3 * row + 1);
    EXPECT_EQ(CommandBarHeight(2, true, true), 2 * row + 1);                 // overflow across the top
    EXPECT_EQ(CommandBarHeight(2, true, false), ButtonGap + 1 + 2 * row + 1);  // overflow at an edge
    EXPECT_EQ(CommandBarHeight(0, true, false), 0);
}

TEST_F(CommandBarLayoutTest, PopulateMakesButtonsSplitPartsAndTheOverflowBar) {
    TCommandBar bar(nullptr);
    bar.Tag = 2;
    bar.HasOverflow = true;
    bar.Customizable = true;
    const std::vector<CommandId> list = {12160, kSeparatorCommand, 3340, 3360, 3420, 3200, 3740};
    // By the spacing checked above, 3340 stands at 59 and ends with its gap at 91. The next button
    // would need 91 + 32 = 123 of the 120 pixels, so the list splits there.
    bar.Populate(list, 0, 0, 2, 1, 120);
    ASSERT_GE(bar.ChildCount(), 3);
    // A split button makes two children, the main part and then its arrow part, so child indices
    // run ahead of list indices from here on.
    auto* main = dynamic_cast<TCommandBarButton*>(bar.ChildAt(0));
    auto* arrow = dynamic_cast<TCommandBarButton*>(bar.ChildAt(1));
    auto* separator = dynamic_cast<TCommandBarButton*>(bar.ChildAt(2));
    ASSERT_TRUE(main && arrow && separator);
    EXPECT_EQ(main->Command(), 12160);
    EXPECT_TRUE(main->HasArrowPart);
    EXPECT_TRUE(arrow->IsArrowPart);
    // The two halves point at each other, so either one can reach the other.
    EXPECT_EQ(arrow->Partner, main);
    EXPECT_EQ(main->Partner, arrow);
    EXPECT_EQ(arrow->Left(), main->Left() + ButtonExtent);
    EXPECT_EQ(arrow->Width(), ArrowPartWidth);
    EXPECT_EQ(arrow->ImageWidth, ArrowGlyphWidth);
    EXPECT_EQ(separator->Width(), ArrowPartWidth);
    // A separator has no command to describe, so it must not bring up a tip.
    EXPECT_TRUE(separator->Hint.empty());
    EXPECT_FALSE(main->Hint.empty());
    EXPECT_EQ(bar.RowsUsed, 1);
    // The bar's own height is that of a one-row bar that is not an overflow bar: 3 + 32 + 1 = 36.
    EXPECT_EQ(bar.Height(), CommandBarHeight(1, false, true));
    ASSERT_NE(bar.OverflowBar, nullptr);
    EXPECT_TRUE(bar.OverflowBar->IsOverflowBar);
    EXPECT_EQ(bar.OverflowBar->OwnerBar, &bar);
    // Every entry is shown once, on the bar or on its overflow bar, in list order.
    std::vector<CommandId> shown;
    for (TCommandBar* b : {&bar, bar.OverflowBar})
        for (int k = 0; k < b->ChildCount(); ++k)
            if (auto* button = dynamic_cast<TCommandBarButton*>(b->ChildAt(k)); button && !button->IsArrowPart)
                shown.push_back(button->Command());
    // Arrow parts are skipped above because they belong to an entry already counted. Comparing
    // with the whole list catches an entry lost or doubled where the bar hands over to its
    // overflow.
    EXPECT_EQ(shown, list);
    EXPECT_GT(bar.OverflowBar->ChildCount(), 0);
    EXPECT_EQ(bar.OverflowBar->BorderSides, 3);  // across the top with banners on
    // Everything fits: the overflow bar is emptied.
    bar.Populate(list, 0, 0, 2, 1, 1000);
    // Populating again must clear what the narrower layout had put there, or those buttons would
    // appear on both bars.
    EXPECT_EQ(bar.OverflowBar->ChildCount(), 0);
}

// The narrow parts draw the middle of their picture cells: the arrow of a split button and the
// line of a separator, not a blank strip.
TEST_F(CommandBarLayoutTest, ArrowPartsAndSeparatorsShowTheirPictures) {
    // The pictures must be loaded before rendering, since the test looks for their pixels.
    LoadToolbarImages(true, 1);
    TCommandBar bar(nullptr);
    bar.Populate({12160, kSeparatorCommand, 3340}, 0, 0, 2, 1, 1000);
    // Child 0 is the main part of the split button; 1 is its arrow part and 2 the separator.
    for (int k : {1, 2}) {
        auto* part = dynamic_cast<TCommandBarButton*>(bar.ChildAt(k));
        ASSERT_NE(part, nullptr);
        SCOPED_TRACE(part->IsArrowPart ? "arrow part" : "separator");
        TBitmap shown;
        part->Render(shown);
        std::vector<std::uint8_t*> rows;
        shown.GetScanLines(rows);
        // Pixels darker than the bar's white (a separator is drawn in its greyed look).
        int dark = 0;
        // Inside the frame, whatever colour the frame has.
        for (int y = 1; y + 1 < shown.GetHeight(); ++y)
            for (int x = 1; x + 1 < shown.GetWidth(); ++x) {
                // The scan lines hold three bytes to a pixel, so column x starts at byte 3x.
                const std::uint8_t* px = rows[static_cast<std::size_t>(y)] + x * 3;
                // The darkest channel decides, so a strongly coloured pixel counts as well as a
                // grey one: (100, 50, 200) would count because of its 50.
                dark += std::min({px[0], px[1], px[2]}) < 235 ? 1 : 0;
            }
        // A handful of pixels is enough to tell a drawn glyph or line from a blank strip, without
        // tying the test to the exact picture.
        EXPECT_GE(dark, 6);
    }
}

// The frame on a button's edge tells its state: invisible at rest (grey when always framed),
// the hot colour under the pointer, dark blue while pressed.
TEST_F(CommandBarLayoutTest, AButtonsFrameFollowsItsState) {
    LoadToolbarImages(true, 1);
    TCommandBar bar(nullptr);
    bar.Populate({3340}, 0, 0, 1, 1, 300);
    auto* button = dynamic_cast<TCommandBarButton*>(bar.ChildAt(0));
    ASSERT_NE(button, nullptr);
    // The pointer stays on the button for all four cases, so the flags set in the loop are the
    // only thing that differs between them.
    port.cursor = button->ClientToScreenPoint({4, 4});
    struct Case {
        const char* what;
        bool hot, armed, alwaysFramed;
        COLORREF frame;
    };
    const Case cases[] = {
        {"at rest", false, false, false, BarBackground},
        {"always framed", false, false, true, 0xB0B0B0},
        {"hot", true, false, false, HotFrameColor},
        {"pressed", true, true, false, 0x8B0000},  // dark blue (red in the low byte)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three flags are written for each case, so none carries over from the case before.
        button->Hot = c.hot;
        button->MouseArmed = c.armed;
        button->AlwaysFramed = c.alwaysFramed;
        TBitmap shown;
        button->Render(shown);
        std::vector<std::uint8_t*> rows;
        shown.GetScanLines(rows);
        // The middle of the top row lies on the frame and away from the corners. The bytes are
        // stored blue, green, red, hence the reversed order in RGB below.
        const std::uint8_t* px = rows[0] + (shown.GetWidth() / 2) * 3;
        EXPECT_EQ(RGB(px[2], px[1], px[0]), c.frame);
    }
}

// ---- UpdateStates -------------------------------------------------------------------------------

TEST_F(CommandBarStatesTest, EnabledAndDownStatesHintsAndTheRowBreak) {
    const char rtf[] = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 {\\b bold} plain\\par}";
    auto doc = ReadDoc(rtf);
    Activate(*doc);
    Select(*doc, 0, 0, 0, 6);  // "bold p": mixed
    TCommandBar bar(nullptr);
    // Children 0 to 3 are these four commands in order: one that can be down, one that needs a
    // selection, undo, and the row break.
    bar.Populate({12120, 3340, 3840, kRowBreakCommand}, 0, 0, 2, 1, 1000);
    // The manager caches command states, so each new selection is followed by an invalidation
    // before the bar asks again.
    Manager().InvalidateStateCache();
    bar.UpdateStates();
    auto button = [&](int k) { return dynamic_cast<TCommandBarButton*>(bar.ChildAt(k)); };
    // 2 stands for a mixed state: the selection covers four bold characters and two plain ones.
    // The two bold characters selected next give 1.
    EXPECT_EQ(button(0)->DownState, 2);
    EXPECT_TRUE(button(1)->Enabled);  // something is selected
    EXPECT_FALSE(button(3)->Visible);
    Select(*doc, 0, 0, 0, 2);
    Manager().InvalidateStateCache();
    bar.UpdateStates();
    EXPECT_EQ(button(0)->DownState, 1);
    // An empty selection turns the command at index 1 off.
    Select(*doc, 0, 0, 0, 0);
    Manager().InvalidateStateCache();
    bar.UpdateStates();
    EXPECT_FALSE(button(1)->Enabled);
    // Nothing to undo: no operation name is appended.
    EXPECT_FALSE(button(2)->Enabled);
    // The port would answer "Typing" here, so the plain hint shows that a disabled undo button
    // does not take the name over.
    EXPECT_EQ(button(2)->Hint, Manager().GetCommandHint(3840, 1));
    // Customize mode overrides the document: the selection is still empty, yet the button is
    // enabled, the down state is cleared and the row break can be seen.
    CustomizeMode = true;
    bar.UpdateStates();
    EXPECT_TRUE(button(1)->Enabled);
    EXPECT_EQ(button(0)->DownState, 0);
    EXPECT_TRUE(button(3)->Visible);
    EXPECT_EQ(button(2)->Hint, Manager().GetCommandHint(3840, 1));
}

// ---- Hover --------------------------------------------------------------------------------------

class HoverBar {
public:
    // The bar stands at the origin, so its client coordinates are also screen coordinates and a
    // point found on it can serve as the cursor. By the layout's spacing three buttons fit, the
    // third ending with its gap at 99 of 100, and the other three go to the overflow.
    explicit HoverBar(FakeBarPort& port) : port_(port) {
        bar.Tag = 2;
        bar.HasOverflow = true;
        bar.Populate({3340, 3360, 3420, 3200, 3740, 3500}, 0, 0, 2, 1, 100);
        bar.SetBounds(0, 0, 100, bar.Height());
    }
    // Stands for one timer tick. The cursor and clock must be set first, because TrackHover takes
    // both from the port.
    void At(int x, int y, std::uint32_t tick) {
        port_.cursor = {x, y};
        port_.now = tick;
        bar.TrackHover();
    }
    void At(POINT p, std::uint32_t tick) { At(p.x, p.y, tick); }
    // A point of the bar's free space, between and beside its buttons, where resting opens
    // the overflow.
    POINT Free() const {
        // The scan stays inside the margins, so the point found is on the bar itself and not on
        // its edge.
        for (int y = ButtonGap + 1; y < bar.Height() - ButtonGap; ++y)
            for (int x = ButtonGap + 1; x < bar.Width() - ButtonGap; ++x)
                if (!bar.CursorOnItem({x, y}))
                    return {x, y};
        // This records a failure but does not stop the test, so a point must still be returned.
        ADD_FAILURE() << "no free space on the bar";
        return {};
    }
    // The middle of the bar's first button.
    POINT OnButton() const {
        const RECT r = bar.ChildAt(0)->BoundsRect();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    TCommandBar bar{nullptr};

private:
    FakeBarPort& port_;
};

TEST_F(CommandBarHoverTest, ExpandsAfterRestAndCollapsesAfterLeaving) {
    HoverBar h(port);
    ASSERT_NE(h.bar.OverflowBar, nullptr);
    ASSERT_GT(h.bar.OverflowBar->ChildCount(), 0);
    // Resting on a button shows its hint and never the overflow, which would cover the hint.
    h.At(h.OnButton(), 100);
    h.At(h.OnButton(), 900);
    EXPECT_FALSE(h.bar.Expanded);
    const POINT free = h.Free();
    // The count starts here at 1000. At 1500 exactly 500 ms have passed, which is not enough; 1501
    // opens the overflow. The one-pixel move in between does not restart the count.
    h.At(free, 1000);
    EXPECT_FALSE(h.bar.Expanded);
    h.At(free.x + 1, free.y, 1500);
    EXPECT_FALSE(h.bar.Expanded);
    h.At(free.x + 1, free.y, 1501);
    EXPECT_TRUE(h.bar.Expanded);
    // The overflow form is on screen under the bar with the overflow bar in it.
    ASSERT_TRUE(h.bar.OverflowForm->HasWindow());
    EXPECT_TRUE(IsWindowVisible(h.bar.OverflowForm->Handle()));
    EXPECT_TRUE(h.bar.OverflowBar->HasWindow());
    // The bar's top is at 0, so its height is also its lower edge.
    EXPECT_EQ(h.bar.OverflowForm->Top(), h.bar.Height());
    // Away: the first tick starts the count, 201 ms later it collapses.
    h.At(900, 900, 2000);
    EXPECT_TRUE(h.bar.Expanded);
    h.At(900, 900, 2200);
    EXPECT_TRUE(h.bar.Expanded);
    h.At(900, 900, 2201);
    EXPECT_FALSE(h.bar.Expanded);
    EXPECT_FALSE(IsWindowVisible(h.bar.OverflowForm->Handle()));
}

// The Split toolbar: a bar as wide as its one button, the other two in its overflow.
void FillWithItsButton(TCommandBar& bar) {
    bar.Tag = 27;
    bar.HasOverflow = true;
    // This comes to 36 pixels. The first button ends with its gap at 3 + 32 = 35 and fits, while a
    // second would need 67.
    const int width = ButtonExtent + 2 * ButtonGap + 2;
    bar.Populate({8126, 8127, 8128}, 0, 0, 27, 1, width);
    bar.SetBounds(0, 0, width, bar.Height());
}

// The pointer rests on the rectangle long enough for the overflow to come out.
void RestOn(TCommandBar& bar, FakeBarPort& port, const RECT& r) {
    // The rectangle is in the bar's coordinates, which match the screen's only while the bar
    // stands at the origin.
    port.cursor = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    port.now = 1000;
    bar.TrackHover();
    // 501 ms after the first tick, just past the 500 ms that still keep the overflow shut.
    port.now = 1501;
    bar.TrackHover();
}

// A bar as wide as its one button (the Split and Spotlight toolbars) has no free space to rest
// on: resting on the button brings the rest of its buttons out, or they could not be reached.
TEST_F(CommandBarHoverTest, ABarFilledByItsButtonExpandsOverTheButton) {
    TCommandBar bar(nullptr);
    FillWithItsButton(bar);
    ASSERT_EQ(bar.ChildCount(), 1);
    ASSERT_GT(bar.OverflowBar->ChildCount(), 0);
    const RECT r = bar.ChildAt(0)->BoundsRect();
    RestOn(bar, port, r);
    EXPECT_TRUE(bar.Expanded);
    // Closes the overflow while the bar still exists, since the popup state is shared between
    // bars.
    bar.Collapse();
}

// The tip of that button ("Swap panes") shows before the overflow comes out over the button:
// it starts beside the overflow, so that both can be read. On a bar with free space the
// overflow opens only away from the buttons and their tips stay at the pointer.
TEST_F(CommandBarHoverTest, AButtonsTipStartsBesideTheOverflowThatComesOutOverIt) {
    // Sends the hint request a control gets before its tip appears. The button answers by changing
    // the position in the structure, so the result is read back from there.
    auto tipAt = [](TControl& button, POINT at) {
        THintInfo info;
        info.Control = &button;
        info.Text = button.Hint;
        info.Position = at;
        EXPECT_EQ(button.Deliver(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
        return info.Position;
    };
    TCommandBar bar(nullptr);
    FillWithItsButton(bar);
    ASSERT_EQ(bar.ChildCount(), 1);
    TControl& swap = *bar.ChildAt(0);
    const RECT r = swap.BoundsRect();
    const POINT below{(r.left + r.right) / 2, r.bottom + 4};  // where the pointer's tip goes
    const POINT before = tipAt(swap, below);
    // Already beside the bar before anything has opened, so the tip need not jump when the
    // overflow appears.
    EXPECT_GE(before.x, bar.Width());
    EXPECT_EQ(before.y, below.y);
    RestOn(bar, port, r);
    ASSERT_TRUE(bar.Expanded);
    const RECT overflow = bar.OverflowForm->BoundsRect();
    // The overflow reaches below the height of the tip, so moving the tip sideways is what keeps
    // the two apart.
    EXPECT_GT(overflow.bottom, below.y);
    EXPECT_GE(tipAt(swap, below).x, overflow.right);
    bar.Collapse();

    HoverBar roomy(port);
    EXPECT_EQ(tipAt(*roomy.bar.ChildAt(0), below).x, below.x);
}

TEST_F(CommandBarHoverTest, CaptureKeepsItOpenAndAnOpenMenuKeepsItShut) {
    HoverBar h(port);
    const POINT free = h.Free();
    h.At(free, 1000);
    h.At(free, 1600);
    ASSERT_TRUE(h.bar.Expanded);
    TControl* held = h.bar.OverflowBar->ChildAt(0);
    // The captor is a button of the overflow bar, as when it is held down. Seven seconds away from
    // the bar then do not close it.
    SetMouseCaptor(held);
    h.At(900, 900, 2000);
    h.At(900, 900, 9000);
    EXPECT_TRUE(h.bar.Expanded);
    SetMouseCaptor(nullptr);
    // After the release two ticks 300 ms apart, more than the 200 ms limit, are enough to close
    // it.
    h.At(900, 900, 9100);
    h.At(900, 900, 9400);
    EXPECT_FALSE(h.bar.Expanded);

    port.menuOpen = true;
    h.At(free, 10000);
    h.At(free, 12000);
    EXPECT_FALSE(h.bar.Expanded);
    port.menuOpen = false;
    // Only 50 ms after the last tick with the menu open. The overflow comes out because the rest
    // began at 10000, not when the menu closed.
    h.At(free, 12050);
    EXPECT_TRUE(h.bar.Expanded);  // the rest was counted all along
}

// ---- Shading ------------------------------------------------------------------------------------

TEST(CommandBarShading, FollowsTheStepsForEachLook) {
    struct Case {
        const char* name;
        ShadeParams params;
        int x, y;
        int r, g, b;  // from (100, 50, 200)
    };
    ShadeParams disabled4;
    disabled4.enabledLook = false;
    disabled4.brightness = 4;  // L = 3: +30 % of the way to white, then grey
    ShadeParams enabled0;
    // The channels go 40 % of the way to white: 100 + 62 = 162, 50 + 82 = 132 and 200 + 22 = 222.
    enabled0.brightness = 0;  // L = 4
    ShadeParams enabled4;
    enabled4.brightness = 4;  // L = 0
    ShadeParams mixed = enabled4;
    // In row 0 the columns 1 and 4 are marked and 3 is not, so the pattern repeats after three
    // pixels. It shifts between rows, as (1, 1) is unmarked.
    mixed.downState = 2;
    ShadeParams dark = enabled4;
    dark.dark = true;
    // Adding the lift of 171 to the tinted values gives 54 + 171 = 225 and 27 + 171 = 198. Blue
    // would reach 279 and is held at 255.
    dark.tint = {0, 0, 0, 1.0};
    ShadeParams selected = enabled4;  // a selected document's button, 40 × 30, band 6 wide
    selected.selectedDocument = true;
    // With these sizes x = 1 and 3 lie in the left band and 38 in the right one, while x = 20 is
    // well between them.
    selected.width = 40;
    selected.height = 30;
    ShadeParams selectedActive = selected;
    // Being down as well brings marks into the middle of the button, which a document that is
    // merely selected leaves alone.
    selectedActive.downState = 1;
    // Disabled: 146, 111, 216 → grey 157 + (255 − 157) ÷ 3 = 189.
    // Marked: 200 − (510 − 200) ÷ 3 = 97, 223 − (510 − 100) ÷ 3 = 87, 247 − (510 − 400) ÷ 3 = 211.
    // Dark: lift (765 − 350) ÷ 4 × 10 ÷ 6 = 171; tint o = 350 ÷ 765 leaves 54, 27, 108.
    const Case cases[] = {
        {"disabled at brightness 4", disabled4, 0, 0, 189, 189, 189},
        {"enabled at brightness 0", enabled0, 0, 0, 162, 132, 222},
        {"enabled at brightness 4", enabled4, 0, 0, 100, 50, 200},
        {"mixed, marked pixel", mixed, 1, 0, 97, 87, 211},
        {"mixed, unmarked pixel", mixed, 1, 1, 100, 50, 200},
        {"mixed, unmarked stripe", mixed, 3, 0, 100, 50, 200},
        {"mixed, marked again", mixed, 4, 0, 97, 87, 211},
        {"dark chrome lifts", dark, 0, 0, 225, 198, 255},
        {"selected band, solid line", selected, 1, 10, 97, 87, 211},
        {"selected band, hatched", selected, 3, 10, 97, 87, 211},
        {"selected band, gap in the hatching", selected, 3, 12, 100, 50, 200},
        {"selected band, last line", selected, 38, 15, 97, 87, 211},
        {"selected inside the band keeps its picture", selected, 20, 12, 100, 50, 200},
        {"selected and down inside the band", selectedActive, 20, 13, 97, 87, 211},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ShadePixel works in place, so each case needs a fresh copy of the starting colour.
        int r = 100, g = 50, b = 200;
        ShadePixel(c.params, c.x, c.y, r, g, b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
}

TEST(CommandBarShading, ColourBarSpansItsRectangleWithStripesForMixed) {
    // This test has no fixture, so it sets the metrics itself instead of depending on which test
    // ran before.
    ComputeButtonMetrics(true, 1);
    const RECT bar = ColorIndicatorRect(30, 24);  // c = 3
    // The bar is 20 pixels wide with 5 left free on either side of the 30, and 4 pixels high from
    // 21 to 25.
    EXPECT_EQ(bar.left, 5);
    EXPECT_EQ(bar.top, 21);
    EXPECT_EQ(bar.right, 25);
    EXPECT_EQ(bar.bottom, 25);
    // A plain colour comes back unchanged wherever the pixel lies; the striped value below depends
    // on the position.
    EXPECT_EQ(ColorIndicatorPixel(0x123456, 7, 9), 0x123456u);
    EXPECT_EQ(ColorIndicatorPixel(0x80000000u, 0, 0), 0xF7DFC8u);
    EXPECT_EQ(ColorIndicatorPixel(0x80000000u, 1, 0), 0xF7DFC8u);
    EXPECT_EQ(ColorIndicatorPixel(0x80000000u, 2, 0), 0xFFFFFFu);
    EXPECT_EQ(ColorIndicatorPixel(0x80000000u, 2, 1), 0xFFFFFFu);
    EXPECT_EQ(ColorIndicatorPixel(0x80000000u, 3, 1), 0xF7DFC8u);
}

// ---- Extended hint and banner -------------------------------------------------------------------

TEST(CommandBarHints, NarrowsWhileTheLineCountHolds) {
    // The callback gives the number of lines at a width. The result is the smallest width that
    // needs no further line: 179 would make two lines, so 180 stays. A text of one line stops at
    // 100, and one that wraps again just below 300 keeps 300.
    EXPECT_EQ(NarrowHintWidth([](int w) { return w >= 180 ? 1 : 2; }), 180);
    EXPECT_EQ(NarrowHintWidth([](int) { return 1; }), 100);
    EXPECT_EQ(NarrowHintWidth([](int w) { return w >= 300 ? 3 : 4; }), 300);
}

TEST_F(CommandBarHintTest, ShowsAfterThreeSecondsHandsTheTopicToF1AndClearsIt) {
    // The hint hands its help topic to this manager, so it must exist before the hint is shown.
    CreateHotKeyManager();
    TCommandBar bar(nullptr);
    bar.Tag = 1;
    bar.ExtendedHints = true;
    bar.Populate({kSeparatorCommand, 3340}, 0, 0, 1, 1, 1590);
    bar.SetBounds(0, 0, 1590, bar.Height());
    TControl* separator = bar.ChildAt(0);
    TControl* copy = bar.ChildAt(1);
    bar.StartHintTimer(separator);
    // A start tick of 0 means that no hint is pending; a separator has nothing to explain and
    // leaves it so.
    EXPECT_EQ(bar.HintStartTick, 0u);
    port.now = 5000;
    bar.StartHintTimer(copy);
    ASSERT_NE(bar.HintStartTick, 0u);
    port.cursor = copy->ClientToScreenPoint({5, 5});
    // Exactly 3000 ms after the start at 5000 is still too early; the hint needs one more
    // millisecond.
    port.now = 8000;
    bar.CheckExtHint();
    EXPECT_FALSE(bar.IsShowingExtHint());
    port.now = 8001;
    bar.CheckExtHint();
    ASSERT_TRUE(bar.IsShowingExtHint());
    EXPECT_EQ(commands::HotKeyManager().tooltipHelpId, 212000);
    // The bar takes 1590 of the monitor's 1600 pixels, so a hint at least 100 wide cannot stand to
    // its right.
    const RECT area = CommandBarPopupState().hintArea;
    EXPECT_GE(area.left, port.monitor.left);  // no room right of the bar: it goes left, kept on screen
    EXPECT_LE(area.right - area.left, 300);
    EXPECT_GE(area.right - area.left, 100);
    // The clock stays at 8001: leaving the button hides the hint at the next check, without a
    // delay.
    port.cursor = {1500, 1100};
    bar.CheckExtHint();
    EXPECT_FALSE(bar.IsShowingExtHint());
    EXPECT_EQ(commands::HotKeyManager().tooltipHelpId, 0);
    DestroyHotKeyManager();
}

TEST(CommandBarBanner, TextsAndCounts) {
    CommandBarPort::Counts none;
    // An open document with nothing in it, which the banner treats differently from no document:
    // the notes then show a count of 0.
    none.documentOpen = true;
    CommandBarPort::Counts many = none;
    many.pictures = 3;
    many.footnotes = 1;
    many.endnotes = 0;
    many.hyperlinks = 2;
    // A single picture gives the singular without a number, while three give "Pictures (3)".
    CommandBarPort::Counts one = none;
    one.pictures = 1;
    struct Case {
        int toolbar;
        bool customizing;
        CommandBarPort::Counts counts;
        const char* text;
    };
    const Case cases[] = {
        {24, false, none, "Footnotes (0) &\rEndnotes (0)"},
        {24, false, many, "Footnotes (1) &\rEndnotes (0)"},
        {24, true, many, "Footnote &\rEndnote"},
        {20, false, many, "Pictures (3)"},
        {20, false, one, "Picture"},
        {11, false, many, "Hyperlinks (2)"},
        {12, false, many, "Table of\rContents"},
        {2, false, many, "Font"},
    };
    // While customizing, the counts are left out even though the document has notes, since the
    // banner then names the toolbar and not the document's content.
    for (const Case& c : cases)
        EXPECT_EQ(GetBannerText(c.toolbar, c.customizing, c.counts), c.text) << c.toolbar;
    EXPECT_EQ(GetBannerText(24, false, {}), "Footnote &\rEndnote");  // no document
}

TEST_F(CommandBarHintTest, TheClassicToolbarHasNoBanner) {
    TCommandBar bar(nullptr);
    bar.Tag = kClassicToolbar;
    EXPECT_TRUE(bar.HasBanner());
    // The style takes the banner from this one toolbar; toolbar 2 keeps its banner under the same
    // style.
    ToolbarSettings().style = 1;
    EXPECT_FALSE(bar.HasBanner());
    bar.Tag = 2;
    EXPECT_TRUE(bar.HasBanner());
}

TEST(CommandBarBanner, PlacementStaysOnTheMonitor) {
    const RECT monitor{0, 0, 800, 600};
    // The banner hangs from the anchor's lower edge at 80 and is 8 pixels higher than its text.
    // The text needs less than the anchor's 200 pixels, so the anchor sets the width.
    RECT r = PlaceBanner({100, 50, 300, 80}, {50, 20}, monitor);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 80);
    EXPECT_EQ(r.right, 300);  // at least the anchor's width
    EXPECT_EQ(r.bottom, 108);
    // Here the text is wider than the anchor: 200 + 12 = 212 pixels from 700 would end at 912, so
    // the banner moves left until it ends at 800.
    r = PlaceBanner({700, 50, 790, 80}, {200, 20}, monitor);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.left, 588);
}

// ---- The band -----------------------------------------------------------------------------------

BandArrangeInput Band(int length, std::uint32_t visible, int width) {
    BandArrangeInput in;
    in.bandLength = length;
    in.visible = visible;
    in.extent.fill(width);
    return in;
}

TEST(CommandBarBandArrange, NeighboursOverlapByOnePixel) {
    // Three bars of 100 that share two border pixels need 300 - 2 = 298. At 297 one pixel is
    // missing and scrolling starts.
    BandArrangeResult r = ArrangeBandLayout(Band(298, 0b111, 100));
    EXPECT_FALSE(r.scrolling);
    EXPECT_EQ(r.pos[0], 0);
    EXPECT_EQ(r.pos[1], 99);
    EXPECT_EQ(r.pos[2], 198);
    r = ArrangeBandLayout(Band(297, 0b111, 100));
    EXPECT_TRUE(r.scrolling);
}

TEST(CommandBarBandArrange, ASingleWideBarIsClippedNotScrolled) {
    const BandArrangeResult r = ArrangeBandLayout(Band(300, 1u << 4, 500));
    // Scroll buttons would not help with one bar, as there is no other to move to; it is cut to
    // the band's 300 pixels instead.
    EXPECT_FALSE(r.scrolling);
    EXPECT_EQ(r.pos[4], 0);
    EXPECT_EQ(r.length[4], 300);
}

TEST(CommandBarBandArrange, BringIntoViewMovesJustFarEnough) {
    // Three bars take 298 of the 352 pixels, and a fourth would bring them to 397.
    BandArrangeInput in = Band(400, 0b111111, 100);  // avail 400 − 2 × 24 = 352: three bars fit
    in.bringIntoView = 5;
    BandArrangeResult r = ArrangeBandLayout(in);
    ASSERT_TRUE(r.scrolling);
    // Bars 3 to 5 are the last three that fit together, so 3 is the furthest the band needs to
    // move. They start behind the 24 pixels of the back button, and a bar that is scrolled out
    // gets position -1.
    EXPECT_EQ(r.firstShown, 3);
    EXPECT_EQ(r.pos[3], 24);
    EXPECT_EQ(r.pos[5], 24 + 2 * 99);
    EXPECT_EQ(r.pos[2], -1);
    EXPECT_TRUE(r.backEnabled);
    EXPECT_FALSE(r.forwardEnabled);
    // Back to the first: forward is enabled, back is not.
    in.bringIntoView = 0;
    // The caller passes in the first bar shown so far, so the arrangement starts from where the
    // last one ended.
    in.firstShown = 3;
    r = ArrangeBandLayout(in);
    EXPECT_EQ(r.firstShown, 0);
    EXPECT_FALSE(r.backEnabled);
    EXPECT_TRUE(r.forwardEnabled);
}

TEST(CommandBarBandArrange, HelpStandsFlushRightWithoutScrolling) {
    const BandArrangeResult r = ArrangeBandLayout(Band(500, 1u | 1u << kHelpToolbar, 100));
    EXPECT_FALSE(r.scrolling);
    // The help bar follows its neighbour at 99 and is stretched to 401 pixels to reach the band's
    // end. The shift of 301 is the free space, by which its buttons move to the right.
    EXPECT_EQ(r.pos[kHelpToolbar], 99);
    EXPECT_EQ(r.pos[kHelpToolbar] + r.length[kHelpToolbar], 500);
    EXPECT_EQ(r.helpShift, 500 - 199);
}

// One bar for each toolbar, tagged with its number and standing in the band.
std::vector<std::unique_ptr<TCommandBar>> BarsInBand(TCommandBarBand& band) {
    std::vector<std::unique_ptr<TCommandBar>> bars;
    for (int j = 0; j < kToolbarCount; ++j) {
        bars.push_back(std::make_unique<TCommandBar>(nullptr));
        bars.back()->Tag = j;
        bars.back()->SetParent(&band);
        band.Bars.push_back(bars.back().get());
    }
    return bars;
}

TEST_F(CommandBarHintTest, ForwardSkipsHiddenToolbarsAndEnablesBack) {
    TCommandBarBand band(nullptr);
    const std::vector<std::unique_ptr<TCommandBar>> bars = BarsInBand(band);
    TToolbarSettings& layout = GetToolbarManager().ActiveSettings();
    // The widths belong to the shared active settings, so they are kept here and put back at the
    // end.
    const auto savedWidths = layout.ToolbarWidths;
    for (int j : {0, 1, 3, 4})
        layout.ToolbarWidths[static_cast<std::size_t>(j)] = 400;
    for (int j : {0, 1, 3, 4})
        ASSERT_EQ(GetToolbarWidth(j), 400) << j;
    band.VisibleSet = 1u << 0 | 1u << 1 | 1u << 3 | 1u << 4;  // 2 is hidden
    // Two bars that share a border pixel take 400 + 399 = 799, written here as 1 + 2 × 399, next
    // to the two scroll buttons. The four visible bars would need 1597.
    band.SetBounds(0, 0, 2 * band.ScrollButtons[0]->Width() + 1 + 2 * 399, 40);  // two bars fit
    band.Arrange(false);
    ASSERT_TRUE(band.Scrolling);
    EXPECT_EQ(band.FirstShown, 0);
    EXPECT_FALSE(band.ScrollButtons[0]->Enabled);
    // Button 1 scrolls forward and button 0 back. The click is called directly, so no window
    // message is needed.
    band.ScrollButtonClick(band.ScrollButtons[1]);
    EXPECT_EQ(band.FirstShown, 1);
    EXPECT_TRUE(band.ScrollButtons[0]->Enabled);
    band.ScrollButtonClick(band.ScrollButtons[1]);
    EXPECT_EQ(band.FirstShown, 3);  // 2 is skipped
    EXPECT_TRUE(bars[3]->Visible);
    EXPECT_FALSE(bars[0]->Visible);
    // The bars are declared after the band and so are destroyed before it; they leave it here
    // while both still exist.
    for (auto& bar : bars)
        bar->SetParent(nullptr);
    layout.ToolbarWidths = savedWidths;
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

using CommandBarExpandTest = CommandBarTestBase;

TEST_F(CommandBarExpandTest, PlacesTheFormAndTheBannerAndHandsTheBannerOver) {
    GetToolbarManager().ActiveSettings().ToolbarBanners = true;
    HoverBar first(port);
    // The tag changes after the bar was filled, so its buttons stay as they were and only the
    // banner follows the new number.
    first.bar.Tag = 20;  // Picture
    port.counts.documentOpen = true;
    port.counts.pictures = 4;
    first.bar.Expand();
    // A reference to the live shared state: the checks after the second bar opens read the same
    // object, not a copy.
    const CommandBarPopups& popups = CommandBarPopupState();
    EXPECT_EQ(popups.bannerOwner, &first.bar);
    EXPECT_TRUE(popups.bannerShown);
    EXPECT_EQ(popups.bannerText, u"Pictures (4)");
    const RECT form = first.bar.OverflowBar->ScreenRect();
    EXPECT_EQ(popups.bannerArea.top, form.bottom);  // the banner hangs under the form
    EXPECT_GE(popups.bannerArea.right - popups.bannerArea.left, form.right - form.left);

    // Another bar takes the banner: the first one collapses.
    HoverBar second(port);
    second.bar.Tag = 2;
    // There is one banner for all bars, so opening this one makes the earlier owner give it up and
    // close.
    second.bar.Expand();
    EXPECT_FALSE(first.bar.Expanded);
    EXPECT_EQ(popups.bannerOwner, &second.bar);
    EXPECT_EQ(popups.bannerText, u"Font");
    // Closing the owner also leaves the banner without an owner and hidden.
    second.bar.Collapse();
    EXPECT_EQ(popups.bannerOwner, nullptr);
    EXPECT_FALSE(popups.bannerShown);
}

TEST_F(CommandBarExpandTest, AtTheLeftEdgeTheFormOpensBesideTheBarAndStaysOnTheMonitor) {
    ToolbarSettings().position = 1;
    GetToolbarManager().ActiveSettings().ToolbarBanners = false;
    HoverBar h(port);
    h.bar.SetBounds(0, 500, 100, h.bar.Height());
    // The bar stands at 500 and the monitor ends at 520, so a form opening level with the bar has
    // no room and must move up.
    port.monitor = {0, 0, 1600, 520};
    h.bar.Expand();
    const int formHeight = h.bar.OverflowForm->Height();
    // The form overlaps the bar's right edge at 100 by one pixel. Its lower edge ends 30 pixels
    // above the monitor's, at 490.
    EXPECT_EQ(h.bar.OverflowForm->Left(), 100 - 1);
    EXPECT_EQ(h.bar.OverflowForm->Top(), 520 - formHeight - 30);
    h.bar.Collapse();
    // TearDown resets the toolbar view but not these active settings, so the test turns the
    // banners on again itself.
    GetToolbarManager().ActiveSettings().ToolbarBanners = true;
}

TEST_F(CommandBarExpandTest, BandShowsACommandOnAnOverflowBarAndCollapsesAll) {
    auto doc = ReadDoc("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 text\\par}");
    Activate(*doc);
    // The copy command is enabled only with something selected, and the band is to click it below.
    Select(*doc, 0, 0, 0, 4);
    TCommandBarBand band(nullptr);
    band.SetBounds(0, 0, 1000, 40);
    std::vector<std::unique_ptr<TCommandBar>> bars;
    std::vector<CommandId> clicked;
    for (int j = 0; j < kToolbarCount; ++j) {
        bars.push_back(std::make_unique<TCommandBar>(nullptr));
        TCommandBar& bar = *bars.back();
        bar.Tag = j;
        bar.HasOverflow = j != kHelpToolbar;
        // Records the command of each button clicked, so the test can tell that the band really
        // triggered it and did not just show it.
        bar.OnButtonClick = [&clicked](TObject* sender) {
            clicked.push_back(dynamic_cast<TCommandBarButton*>(sender)->Command());
        };
        bar.SetParent(&band);
        band.Bars.push_back(&bar);
    }
    bars[1]->Populate({3420, 3200, 3500, 3340}, 0, 0, 1, 1, 100);  // 3340 lands in the overflow bar
    band.VisibleSet = 1u << 1;
    band.Arrange(false);
    EXPECT_TRUE(band.IsIdle());
    EXPECT_FALSE(band.ShowCommandControl(3880));  // nothing to undo: not enabled
    // The button sits on a closed overflow bar, so the band has to open that bar before it can
    // click the button.
    ASSERT_TRUE(band.ShowCommandControl(3340));
    EXPECT_EQ(clicked, std::vector<CommandId>{3340});
    EXPECT_TRUE(bars[1]->Expanded);
    // An open overflow bar is enough to make the band busy; closing them all makes it idle again.
    EXPECT_FALSE(band.IsIdle());
    band.CollapseAll();
    EXPECT_FALSE(bars[1]->Expanded);
    EXPECT_TRUE(band.IsIdle());
    for (auto& bar : bars)
        bar->SetParent(nullptr);
}

}  // namespace
}  // namespace commands_test

namespace commands_test {
namespace {

using CommandBarUndoTest = CommandBarTestBase;

TEST_F(CommandBarUndoTest, UndoHintNamesTheOperation) {
    editing::InstallFormatting();
    const char rtf[] = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 plain\\par}";
    auto doc = std::make_unique<model::TDoc>(false);  // a shown document records its undo steps
    // The size leaves out the literal's terminating zero, which is not part of the RTF text.
    files::OpenContext open(*doc, rtf, sizeof rtf - 1);
    ASSERT_TRUE(files::ReadRtf(open));
    Activate(*doc);
    Select(*doc, 0, 0, 0, 5);
    ASSERT_TRUE(Enabled(12120));
    // Running a command on the selection gives the document a step to undo, which is what enables
    // the undo button below.
    Manager().ExecuteCommand(12120);
    TCommandBar bar(nullptr);
    bar.Populate({3840}, 0, 0, 1, 1, 200);
    Manager().InvalidateStateCache();
    bar.UpdateStates();
    auto* undo = dynamic_cast<TCommandBarButton*>(bar.ChildAt(0));
    ASSERT_TRUE(undo->Enabled);
    // The name comes from the port, so it reads "Typing" whatever command was run; the bar adds it
    // after a space.
    EXPECT_EQ(undo->Hint, Manager().GetCommandHint(3840, 1) + " Typing");
    // The document is a local object, so it must stop being the active one before it is destroyed.
    docwindow::SetActiveDocument(nullptr);
}

TEST_F(CommandBarUndoTest, HelpButtonsShiftWithTheFreeSpace) {
    TCommandBarBand band(nullptr);
    const std::vector<std::unique_ptr<TCommandBar>> bars = BarsInBand(band);
    bars[kHelpToolbar]->Populate({100000, 100070}, 0, 0, kHelpToolbar, 1, GetToolbarWidth(kHelpToolbar));
    band.VisibleSet = 1u << kHelpToolbar;
    // The band is 300 pixels wider than the help bar needs, and this is the shift expected of its
    // buttons.
    band.SetBounds(0, 0, GetToolbarWidth(kHelpToolbar) + 300, 40);
    band.Arrange(false);
    TCommandBar& help = *bars[kHelpToolbar];
    EXPECT_EQ(help.Left() + help.Width(), band.Width());
    auto* first = dynamic_cast<TCommandBarButton*>(help.ChildAt(0));
    ASSERT_NE(first, nullptr);
    // LayoutLeft keeps the place the layout gave the button, so the shift is measured from there
    // and does not add up over several arrangements.
    EXPECT_EQ(first->Left(), first->LayoutLeft + 300);
    for (auto& bar : bars)
        bar->SetParent(nullptr);
}

}  // namespace
}  // namespace commands_test
