// The owner-drawn scroll bar and the list boxes it scrolls, over the headless platform with its
// virtual clock: layout of the parts, position limits, auto-repeat, extra buttons, and the list
// box's bar shown only when its items overflow.

#include "../AppFixture.h"

#include <vector>

#include "framework/graphics/ChromeColors.h"
#include "framework/controls/ScrollBarEx.h"
#include "platform/Controls.h"
#include "platform/User.h"

namespace app_tests {
namespace {

// Drives scroll bars and list boxes by window messages and a virtual clock, then reads back
// positions, part rectangles, pixels and fired events. Bar and PlacedList build a control that
// already has its window, since the messages go to its handle, and Bar also lays the parts out so
// that Centre can find them. Press and Release are separate, which lets a test advance the clock
// or take the capture away in between. A list box lays out its bar while painting, so AddAndPaint
// has to run before the bar of a filled list is examined.
class ScrollBarExTest : public AppTest {
protected:
    TScrollBarEx* Bar(int length) {
        auto* bar = new TScrollBarEx(main);
        bar->SetParent(main);
        // The width is the system's scroll bar width, which the layout tests use again as the
        // length of one arrow button.
        bar->SetBounds(300, 10, GetSystemMetrics(SM_CXVSCROLL), length);
        bar->EnsureWindow();
        bar->UpdateLayout();
        return bar;
    }
    // The point is in the bar's client coordinates, as the mouse messages expect, and holds only
    // until the next layout moves the part.
    static POINT Centre(TScrollBarEx* bar, int part) {
        RECT r = bar->PartRect(part);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static void Press(TScrollBarEx* bar, POINT p) {
        // The message goes straight to the window, so the cursor itself stays where it was.
        SendMessageW(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    }
    static void Release(TScrollBarEx* bar, POINT p) {
        SendMessageW(bar->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    // A list box 150 × 100 on the form, with its window.
    TListBoxEx* PlacedList() {
        auto* list = new TListBoxEx(main);
        list->SetParent(main);
        list->SetBounds(10, 10, 150, 100);
        list->EnsureWindow();
        return list;
    }
    // Adds items and lets the list paint, which lays its bar out.
    void AddAndPaint(TListBoxEx* list, int count, const char* text) {
        for (int i = 0; i < count; ++i)
            list->Items.Add(text);
        // The items alone do not place the bar. The paint that follows from this invalidation
        // does, and running until idle makes sure it has happened.
        list->Invalidate();
        gui.RunUntilIdle();
    }
};

// The last position is Max - PageSize + 1, here 100 - 10 + 1 = 91. Asking for 92 while at 91 is
// therefore no change and raises no event, which leaves two events: 0 to 91 and 91 to 0.
TEST_F(ScrollBarExTest, ThePositionStopsWhereTheLastPageStarts) {
    auto* bar = Bar(200);
    bar->Max = 100;
    bar->PageSize = 10;
    int changes = 0;
    bar->OnChange = [&](TObject*) { ++changes; };
    bar->SetPosition(91);
    EXPECT_EQ(bar->Position(), 91);
    bar->SetPosition(92);
    EXPECT_EQ(bar->Position(), 91);
    bar->SetPosition(-5);
    EXPECT_EQ(bar->Position(), 0);
    EXPECT_EQ(changes, 2);
}

TEST_F(ScrollBarExTest, PartsAreStackedAndAShortBarShowsOnlyItsArrows) {
    int b = GetSystemMetrics(SM_CXVSCROLL);
    auto* bar = Bar(2 * b);
    // Each part is one bit of the mask, at the position given by its number. Two button lengths
    // leave nothing between the arrows, so the track and the thumb drop out.
    EXPECT_EQ(bar->VisibleParts(), (1 << sbpLineUp) | (1 << sbpLineDown));

    auto* longer = Bar(200);
    longer->AllowedParts = 0x7F;
    longer->Max = 100;
    longer->PageSize = 50;
    longer->UpdateLayout();
    EXPECT_EQ(longer->VisibleParts(), 0x7F);
    // The extra buttons are stacked at the end, below the down arrow. With b = 17 the arrow ends
    // at 200 - 51 = 149 and the track runs from 17 to 132; a page of 50 in 100 gives the thumb
    // half of those 115 pixels, 57 in whole pixels.
    EXPECT_EQ(longer->PartRect(sbpExtra3).bottom, 200);
    EXPECT_EQ(longer->PartRect(sbpLineDown).bottom, 200 - 3 * b);
    RECT track = longer->PartRect(sbpTrack), thumb = longer->PartRect(sbpThumb);
    EXPECT_EQ(track.top, b);
    EXPECT_EQ(track.bottom, 200 - 4 * b);
    EXPECT_EQ(thumb.bottom - thumb.top, (track.bottom - track.top) / 2) << "the thumb shows the page's share";

    // The two arrows take 2 * b, which leaves two and a half button lengths. A half button is not
    // shown, and the second extra button is the one that gives way.
    longer->SetBounds(300, 10, b, 4 * b + b / 2);  // room for two of the three extra buttons
    longer->UpdateLayout();
    EXPECT_EQ(longer->VisibleParts() & 0x70, (1 << sbpExtra1) | (1 << sbpExtra3));
}

TEST_F(ScrollBarExTest, PartsArePaintedInTheChromeColours) {
    auto* bar = Bar(200);
    bar->Max = 100;
    bar->PageSize = 25;
    bar->SetPosition(50);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 220);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The bar is painted at an offset, so each sampled pixel below adds 5 to the part's x and 10
    // to its y. The bitmap's height of 220 holds the 200 of the bar below that offset.
    bar->PaintAt(dc, 5, 10);
    RECT thumb = bar->PartRect(sbpThumb), track = bar->PartRect(sbpTrack);
    int x = 5 + (thumb.left + thumb.right) / 2;
    EXPECT_EQ(GetPixel(dc, x, 10 + track.top + 1), ResolveColor(ChromeColors.ScrollTrack)) << "track before the thumb";
    EXPECT_EQ(GetPixel(dc, x, 10 + (thumb.top + thumb.bottom) / 2), ResolveColor(ChromeColors.Face));
    EXPECT_EQ(GetPixel(dc, x, 10 + thumb.top), RGB(191, 191, 191)) << "frame: the grey lightened by half";
    EXPECT_EQ(GetPixel(dc, x, 10 + track.bottom - 1), ResolveColor(ChromeColors.ScrollTrack)) << "track after it";
    // The bitmap leaves the context before it is deleted, as GDI requires.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

// A document's height changes with nearly every key while pages are still being counted; the
// bar paints again only when its thumb or parts move by a pixel.
TEST_F(ScrollBarExTest, ARangeChangeRepaintsOnlyWhenThePartsMove) {
    auto* bar = Bar(200);
    bar->Show();
    // Both values change inside one update, so the bar judges the finished range and not a mix of
    // the new maximum with the old page.
    const auto setRange = [bar](int max, int page) {
        bar->BeginUpdate();
        bar->Max = max;
        bar->PageSize = page;
        bar->EndUpdate();
    };
    setRange(100000, 1000);
    bar->SetPosition(50000);
    const struct {
        const char* name;
        int max, page, position;
        bool repaints;
    } cases[] = {
        {"a few units more", 100010, 1000, 50000, false},
        {"a position within the same pixel", 100010, 1000, 50010, false},
        {"half the range: the thumb grows", 50000, 1000, 50010, true},
        {"the position moves the thumb", 50000, 1000, 10000, true},
        {"no range: the thumb fills the track", 0, 1000, 0, true},
    };
    // Each case starts from the range and position the one before it left, so their order is part
    // of the test. In the third, 50010 lies past the end of the halved range and the position
    // stops at 50000 - 1000 + 1 = 49001.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Painting whatever is pending empties the update region. Without this and the check after
        // it, a leftover from the case before would count as a repaint.
        UpdateWindow(bar->Handle());
        ASSERT_FALSE(GetUpdateRect(bar->Handle(), nullptr, FALSE));
        setRange(c.max, c.page);
        bar->SetPosition(c.position);
        EXPECT_EQ(GetUpdateRect(bar->Handle(), nullptr, FALSE) != FALSE, c.repaints);
    }
}

// The first step comes with the press itself. The clock then stands at 450 ms with no repeat, at
// 500 ms with the second step, and at 700 ms with four more, one for every 50 ms, which makes 6.
TEST_F(ScrollBarExTest, HoldingAnArrowStepsAtOnceThenRepeatsAfterHalfASecond) {
    auto* bar = Bar(200);
    bar->Max = 1000;
    int ends = 0;
    bar->OnEndScroll = [&](TObject*) { ++ends; };
    POINT down = Centre(bar, sbpLineDown);
    Press(bar, down);
    EXPECT_EQ(bar->Position(), 1);
    gui.Advance(450);
    EXPECT_EQ(bar->Position(), 1) << "no repeat before 500 ms";
    gui.Advance(50);
    EXPECT_EQ(bar->Position(), 2);
    gui.Advance(200);
    EXPECT_EQ(bar->Position(), 6) << "then one step every 50 ms";
    Release(bar, down);
    gui.Advance(500);
    EXPECT_EQ(bar->Position(), 6);
    EXPECT_EQ(ends, 1);

    // Pressing the track pages towards the cursor.
    bar->LargeChange = 100;
    RECT track = bar->PartRect(sbpTrack);
    // Near the end of the track and so beyond the thumb, which makes the press page forwards: 6 +
    // 100 = 106. The release follows at once, before a repeat can start.
    POINT below{track.left + 2, track.bottom - 2};
    Press(bar, below);
    Release(bar, below);
    EXPECT_EQ(bar->Position(), 106);

    // Another window taking the capture ends the press and its repeat.
    Press(bar, down);
    // The press has already made its one step to 107. Losing the capture must stop the timer, or
    // the second that follows would add more steps, and it counts as the third end of scrolling.
    SetCapture(main->Handle());
    gui.Advance(1000);
    ReleaseCapture();
    EXPECT_EQ(bar->Position(), 107);
    EXPECT_EQ(bar->PressedPart(), sbpNone);
    EXPECT_EQ(ends, 3);
}

// A button counts only when it is released over the part that was pressed. The fourth press ends
// over the up arrow and therefore adds nothing to the list.
TEST_F(ScrollBarExTest, ExtraButtonsFireWhenReleasedOverThem) {
    auto* bar = Bar(200);
    bar->AllowedParts = 0x7F;
    bar->UpdateLayout();
    std::vector<int> buttons;
    bar->OnButton = [&](TObject*, int part) { buttons.push_back(part); };
    for (int part : {sbpExtra1, sbpExtra2, sbpExtra3}) {
        Press(bar, Centre(bar, part));
        EXPECT_EQ(bar->PressedPart(), part);
        Release(bar, Centre(bar, part));
    }
    Press(bar, Centre(bar, sbpExtra2));
    Release(bar, Centre(bar, sbpLineUp));  // moved off before letting go
    EXPECT_EQ(buttons, (std::vector<int>{sbpExtra1, sbpExtra2, sbpExtra3}));
    EXPECT_EQ(bar->PressedPart(), sbpNone);
}

// A repeating button held fires after half a second and every 50 ms, and not again when let
// go; a click fires once at the release; the other buttons never repeat. A held part shows
// pressed until it is let go by its owner.
TEST_F(ScrollBarExTest, RepeatingExtraButtonsFireWhileHeld) {
    auto* bar = Bar(200);
    bar->AllowedParts = 0x7F;
    // The same bit numbering as AllowedParts. The second extra button is left out on purpose for
    // the later check that it fires only once.
    bar->RepeatingButtons = (1u << sbpExtra1) | (1u << sbpExtra3);
    bar->UpdateLayout();
    std::vector<int> buttons;
    bar->OnButton = [&](TObject*, int part) { buttons.push_back(part); };
    const POINT next = Centre(bar, sbpExtra3);
    Press(bar, next);
    gui.Advance(450);
    EXPECT_TRUE(buttons.empty()) << "nothing before 500 ms";
    // The clock reaches 600 ms, so the button has fired at 500, 550 and 600. The release
    // afterwards must not add a fourth.
    gui.Advance(150);
    EXPECT_EQ(buttons, (std::vector<int>(3, sbpExtra3)));
    Release(bar, next);
    EXPECT_EQ(buttons.size(), 3u);

    buttons.clear();
    Press(bar, Centre(bar, sbpExtra1));
    Release(bar, Centre(bar, sbpExtra1));
    Press(bar, Centre(bar, sbpExtra2));
    // Long enough for a repeating button to fire many times. This one waits for its release and
    // fires once.
    gui.Advance(1000);
    Release(bar, Centre(bar, sbpExtra2));
    EXPECT_EQ(buttons, (std::vector<int>{sbpExtra1, sbpExtra2}));

    bar->SetHeldPart(sbpExtra2);
    EXPECT_EQ(bar->HeldPart(), sbpExtra2);
    bar->SetHeldPart(sbpNone);
    EXPECT_EQ(bar->HeldPart(), sbpNone);
}

TEST_F(ScrollBarExTest, AListBoxShowsItsBarOnlyWhenItsItemsOverflow) {
    auto* list = PlacedList();
    // The native scroll bar style must be absent, or the list would show a second bar beside the
    // owner-drawn one.
    EXPECT_FALSE(GetWindowLongPtrW(list->Handle(), GWL_STYLE) & WS_VSCROLL);
    AddAndPaint(list, 5, "item");
    // States what the next two checks rely on: five items really do fit into the list.
    ASSERT_LE(5 * list->ItemHeight(), 100);
    EXPECT_FALSE(list->NeedsScrollBar());
    EXPECT_FALSE(list->ScrollBar()->Visible);

    AddAndPaint(list, 20, "more");
    TScrollBarEx* bar = list->ScrollBar();
    ASSERT_TRUE(bar->Visible);
    RECT client = list->ClientArea();
    // The border is half of what the width loses to the client area, as it lies on both sides.
    int border = (list->Width() - (client.right - client.left)) / 2;
    EXPECT_EQ(bar->Left() + bar->Width(), list->Left() + list->Width() - border) << "inside the border at the right";
    EXPECT_EQ(bar->Height(), client.bottom - client.top);
    EXPECT_EQ(bar->Max, 25);
    // The page counts whole items, not pixels; a maximum of 25 is likewise the number of items
    // added.
    EXPECT_EQ(bar->PageSize, 100 / list->ItemHeight());

    // The link works in both ways tested here: moving the bar scrolls the list, and hiding the
    // list hides the bar.
    bar->SetPosition(4);
    EXPECT_EQ(list->GetTopIndex(), 4);
    list->SetVisible(false);
    EXPECT_FALSE(bar->Visible);
}

TEST_F(ScrollBarExTest, TheWheelOverAListBoxScrollsItThroughItsBar) {
    auto* list = PlacedList();
    AddAndPaint(list, 40, "item");
    TScrollBarEx* bar = list->ScrollBar();
    ASSERT_TRUE(bar->Visible);
    UINT lines = 3;
    // The step is read from the system, so the expectations hold for whatever number of lines is
    // set there.
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const POINT over = list->ClientToScreenPoint({20, 20});
    SetCursorPos(over.x, over.y);
    auto wheel = [&](int notches) {
        // Turning towards the user gives a negative delta, hence the sign: one notch down is -120,
        // which the cast keeps as the 16-bit pattern 0xFF88. Even 100 notches, -12000, still fit
        // into the signed 16 bits.
        SendMessageW(list->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120 * notches)),
                     MAKELPARAM(over.x, over.y));
    };
    wheel(1);
    EXPECT_EQ(bar->Position(), static_cast<int>(lines));
    EXPECT_EQ(list->GetTopIndex(), bar->Position()) << "the list follows its bar";
    gui.KeyDown(VK_SHIFT);
    wheel(1);
    gui.KeyUp(VK_SHIFT);
    EXPECT_EQ(bar->Position(), static_cast<int>(lines) + bar->LargeChange) << "Shift turns pages";
    // Far more than the list holds, so the scrolling has to stop at the last full page. With 6
    // items showing, that would be item 34 of 40.
    wheel(100);
    list->Invalidate();
    gui.RunUntilIdle();
    EXPECT_EQ(list->GetTopIndex(), 40 - static_cast<int>(list->ClientArea().bottom / list->ItemHeight()))
        << "the last page at most";
    EXPECT_EQ(bar->Position(), list->GetTopIndex());
}

TEST_F(ScrollBarExTest, ANonFlickListBoxErasesOnlyBelowItsItems) {
    auto* list = new TNonFlickListBox(main);
    list->SetParent(main);
    list->SetBounds(10, 10, 150, 100);
    list->EnsureWindow();
    list->Items.Add("one");
    list->Items.Add("two");
    HDC dc = GetDC(list->Handle());
    RECT all = list->ClientArea();
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Red marks the pixels that the erasing leaves untouched; blue, set below, marks those it
    // fills.
    FillRect(dc, &all, red);
    DeleteObject(red);
    list->EraseColor = RGB(0, 0, 255);
    // The device context travels in wParam, and the answer 1 tells Windows that the background has
    // been dealt with.
    EXPECT_EQ(SendMessageW(list->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    int below = 2 * list->ItemHeight();
    EXPECT_EQ(GetPixel(dc, 5, below - 1), RGB(255, 0, 0)) << "the items' area is left alone";
    EXPECT_EQ(GetPixel(dc, 5, below + 1), RGB(0, 0, 255));
    ReleaseDC(list->Handle(), dc);

    list->EraseColor = 0xFF000000u;
    // With the erase colour set above, the list asks this query for its colour. The query is
    // shared by the whole program, so it is removed again below before another test can meet it.
    SetPageBackgroundQuery([] { return RGB(1, 2, 3); });
    EXPECT_EQ(list->ResolvedEraseColor(), RGB(1, 2, 3));
    SetPageBackgroundQuery(nullptr);
    list->EraseColor = 0x80000000u;
    EXPECT_EQ(list->ResolvedEraseColor(), GetSysColor(COLOR_WINDOW));
}

}  // namespace
}  // namespace app_tests
