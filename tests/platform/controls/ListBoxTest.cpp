// LISTBOX through the harness: selection styles, notifications, sorting, keys, owner draw and
// item geometry.
#include "ControlTesting.h"

namespace control_tests {
namespace {

// Exercises LISTBOX controls by clicks, keys and messages and checks selection, order, geometry,
// scrolling and what the parent is told or asked. MakeList fills a list with strings and clears
// the log, so Notes shows only what the test itself causes. Owner-drawn lists need the parent's
// answers, which the tests give through the spy's react hook; it is set before the items it
// concerns are added or the keys pressed. The expected numbers rest on rows of 10 pixels, unless
// the parent measures the items. A multi-column list is tested at the end on the plain ControlTest
// fixture.
class ListBoxTest : public ControlTest {
protected:
    // The default rectangle is 100 pixels high and so shows ten rows. Items are added after Make
    // has set the font.
    HWND MakeList(DWORD style, std::initializer_list<const char16_t*> items, RECT r = {10, 10, 110, 110}) {
        HWND list = Make(u"LISTBOX", style, r);
        for (const char16_t* item : items)
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        gui.RunUntilIdle();
        ClearLog();
        return list;
    }
    // The box face makes every row 10 pixels high.
    POINT Row(int index) { return {5, index * 10 + 5}; }
    // The key is held down around the whole click, so that the list finds it pressed when the
    // button goes down.
    void ClickWith(HWND list, int index, BYTE key) {
        gui.KeyDown(key);
        gui.Click(list, Row(index));
        gui.KeyUp(key);
    }
    std::vector<int> Selected(HWND list) {
        int items[64];
        // The reply is the number of items written, or LB_ERR, which is negative, for a
        // single-selection list; the max below turns that into an empty result.
        int n = static_cast<int>(SendMessageW(list, LB_GETSELITEMS, 64, reinterpret_cast<LPARAM>(items)));
        return std::vector<int>(items, items + std::max(n, 0));
    }
};

TEST_F(ListBoxTest, ExtendedSelectionByClicks) {
    HWND list = MakeList(LBS_EXTENDEDSEL | LBS_NOTIFY, {u"a", u"b", u"c", u"d", u"e", u"f", u"g"});
    // A plain click also sets the anchor, so the Shift click on 5 selects from 2 to 5, four items.
    gui.Click(list, Row(2));
    ClickWith(list, 5, VK_SHIFT);
    EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 4);
    EXPECT_EQ(Selected(list), (std::vector<int>{2, 3, 4, 5}));
    // Ctrl switches one item and leaves the others: 3 goes out of the selection, then 0 comes in.
    ClickWith(list, 3, VK_CONTROL);
    EXPECT_EQ(Selected(list), (std::vector<int>{2, 4, 5}));
    ClickWith(list, 0, VK_CONTROL);
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 2, 4, 5}));
    // Without a key the click drops the rest and makes 6 both anchor and caret, where the Shift+Up
    // below starts.
    gui.Click(list, Row(6));
    EXPECT_EQ(Selected(list), std::vector<int>{6});
    EXPECT_EQ(SendMessageW(list, LB_GETCARETINDEX, 0, 0), 6);
    // Keys: Shift+Up extends from the anchor.
    gui.Chord({VK_SHIFT, VK_UP});
    EXPECT_EQ(Selected(list), (std::vector<int>{5, 6}));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 5);  // the caret of a multiple-selection list
}

TEST_F(ListBoxTest, OnlyTheUserChangesNotify) {
    HWND list = MakeList(LBS_NOTIFY, {u"a", u"b", u"c"});
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 1, 0), 1);
    EXPECT_TRUE(Notes(list).empty());
    // The click brings the focus first and changes the selection after it, and the codes must
    // arrive in that order.
    gui.Click(list, Row(2));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Notes(list), (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE}));
    ClearLog();
    // The two keys move from 2 to 1 and then to 0, one LBN_SELCHANGE each.
    gui.Press(VK_UP);
    gui.Press(VK_HOME);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Notes(list), (std::vector<WORD>{LBN_SELCHANGE, LBN_SELCHANGE}));
    ClearLog();
    // The first press selects item 1 and the second is the double click, so the selection is not
    // reported twice.
    gui.DoubleClick(list, Row(1));
    EXPECT_EQ(Notes(list), (std::vector<WORD>{LBN_SELCHANGE, LBN_DBLCLK}));
    // Without LBS_NOTIFY only the focus changes are told.
    HWND quiet = MakeList(0, {u"a", u"b"}, {120, 10, 220, 110});
    gui.Click(quiet, Row(1));
    EXPECT_EQ(Notes(quiet), std::vector<WORD>{LBN_SETFOCUS});
}

TEST_F(ListBoxTest, SortsInTheUsersCollationAndFinds) {
    HWND list = MakeList(LBS_SORT, {u"pear", u"Apple", u"banana", u"apple", u"Cherry"});
    std::vector<std::u16string> order;
    for (int i = 0; i < 5; ++i) {
        char16_t buffer[32];
        // LB_GETTEXT is given no buffer size, so the buffer must be large enough for the longest
        // item.
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        order.emplace_back(buffer);
    }
    // A comparison by character codes would put "Cherry" before "apple"; here case does not
    // separate the words.
    EXPECT_EQ(order, (std::vector<std::u16string>{u"Apple", u"apple", u"banana", u"Cherry", u"pear"}));
    // Starting at -1 searches from the first item, and "CH" finds "Cherry" because case is
    // ignored.
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"CH")), 3);
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, 0, reinterpret_cast<LPARAM>(u"apple")), 1);  // after item 0
    // The exact search needs the whole text, so "ban" does not find "banana".
    EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"ban")), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"pe")), 4);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 4);
}

TEST_F(ListBoxTest, TypeAheadMatchesPrefixesAndStepsOnOneLetter) {
    HWND list = MakeList(LBS_NOTIFY, {u"alpha", u"beta", u"bravo", u"brown", u"charlie"});
    SetFocus(list);
    gui.Type(u"b");
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    // Letters typed in quick succession build a prefix: "b" gives beta, "br" bravo and "bro"
    // brown.
    gui.Type(u"r");
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    gui.Type(u"o");
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
    // The pause ends the prefix "bro", so the next letter starts a new search.
    gui.Advance(2000);
    gui.Type(u"b");
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);  // wraps to the first b after brown
    // No item starts with "bb", so the repeated letter steps on to the next item with b, from beta
    // to bravo.
    gui.Type(u"b");
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
}

TEST_F(ListBoxTest, ItemRectanglesAndTheOneBelowTheLast) {
    HWND list = MakeList(0, {u"a", u"b", u"c"});
    RECT r{};
    EXPECT_EQ(SendMessageW(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.bottom, 20);
    // Index 3 equals the number of items. It is still accepted and gives the row just below the
    // last, 30 to 40; index 4 is an error.
    EXPECT_EQ(SendMessageW(list, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.bottom, 40);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&r)), LB_ERR);
    // y = 25 lies in the row from 20 to 30, which is item 2.
    EXPECT_EQ(SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 25)), 2);
}

TEST_F(ListBoxTest, ScrollBarFollowsTheItems) {
    HWND list = MakeList(WS_VSCROLL, {});
    for (int i = 0; i < 25; ++i)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
    // The bar's range ends at the last index, 24, and its page is the ten rows in view.
    EXPECT_EQ(si.nMax, 24);
    EXPECT_EQ(si.nPage, 10u);
    SendMessageW(list, LB_SETCURSEL, 20, 0);
    // The list scrolls just far enough to make item 20 the last in view: 20 - 10 + 1 = 11.
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 11);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 11);
}

TEST_F(ListBoxTest, HorizontalBarShowsOnlyWhileTheExtentIsWiderThanTheList) {
    // Whether the bar shows is read from the window's own style bit, which must change as the bar
    // comes and goes.
    auto barShown = [](HWND list) { return (GetWindowLongW(list, GWL_STYLE) & WS_HSCROLL) != 0; };
    HWND list = MakeList(WS_HSCROLL | WS_VSCROLL, {u"a", u"b"});
    RECT client;
    GetClientRect(list, &client);
    EXPECT_FALSE(barShown(list)) << "nothing is wider than the list";
    EXPECT_EQ(client.bottom, 100);
    SendMessageW(list, LB_SETHORIZONTALEXTENT, client.right, 0);
    EXPECT_FALSE(barShown(list)) << "exactly as wide as the list";
    SendMessageW(list, LB_SETHORIZONTALEXTENT, 300, 0);
    EXPECT_TRUE(barShown(list));
    // The client area is read again because the bar has taken part of its height.
    GetClientRect(list, &client);
    EXPECT_LT(client.bottom, 100);
    SendMessageW(list, WM_HSCROLL, SB_RIGHT, 0);
    // The furthest position puts the end of the 300 pixels at the right edge of the client area.
    EXPECT_EQ(GetScrollPos(list, SB_HORZ), 300 - client.right);
    // The list was scrolled to the right; losing the bar must also bring the position back to 0.
    SendMessageW(list, LB_SETHORIZONTALEXTENT, 20, 0);
    EXPECT_FALSE(barShown(list));
    EXPECT_EQ(GetScrollPos(list, SB_HORZ), 0);

    HWND plain = MakeList(0, {u"a"});
    SendMessageW(plain, LB_SETHORIZONTALEXTENT, 300, 0);
    EXPECT_FALSE(barShown(plain)) << "a list made without the bar never shows one";
}

TEST_F(ListBoxTest, OwnerDrawMeasuresBeforeDrawingAndDeletes) {
    const struct {
        const char* name;
        DWORD style;
        std::vector<UINT> measured;  // item ids measured
    } rows[] = {
        {"fixed: once", LBS_OWNERDRAWFIXED, {0}},
        {"variable: per item", LBS_OWNERDRAWVARIABLE, {0, 1, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> events;
        std::vector<UINT> measured;
        // The hook holds references to variables of this loop pass, so it is taken off at the end
        // of the pass.
        spy().react = [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
            if (msg == WM_MEASUREITEM) {
                auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
                EXPECT_EQ(mis->CtlType, ODT_LISTBOX);
                measured.push_back(mis->itemID);
                // Each item is one pixel higher than the one before: 12, 13 and 14. A fixed list
                // asks only about item 0 and uses 12 for all.
                mis->itemHeight = 12 + mis->itemID;
                events.push_back("measure");
                return TRUE;
            }
            if (msg == WM_DRAWITEM) {
                auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
                events.push_back("draw " + std::to_string(dis->itemID) + " " + std::to_string(dis->rcItem.top) +
                                 ((dis->itemState & ODS_SELECTED) ? " selected" : ""));
                return TRUE;
            }
            if (msg == WM_DELETEITEM) {
                auto* dis = reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
                events.push_back("delete " + std::to_string(dis->itemData));
                return TRUE;
            }
            return std::nullopt;
        };
        // The list is made with the hook already in place, since a fixed-height list asks for its
        // height on creation.
        HWND list = Make(u"LISTBOX", row.style, {10, 10, 110, 110});
        // These lists hold no strings, so the value passed in place of a text is kept as the
        // item's data.
        for (LPARAM data : {100, 101, 102})
            SendMessageW(list, LB_ADDSTRING, 0, data);
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), "measure");
        EXPECT_EQ(measured, row.measured);
        // Drops whatever the set-up produced, so that the forced repaint is seen alone.
        events.clear();
        InvalidateRect(list, nullptr, TRUE);
        gui.RunUntilIdle();
        bool variable = row.style & LBS_OWNERDRAWVARIABLE;
        // Item 2 starts below the two before it, at 12 + 13 = 25 with measured heights and at 12 +
        // 12 = 24 with the fixed one.
        EXPECT_EQ(events, (std::vector<std::string>{"draw 0 0", variable ? "draw 1 12 selected" : "draw 1 12 selected",
                                                    variable ? "draw 2 25" : "draw 2 24"}));
        events.clear();
        // Deleting item 0 reports 100 at once; the other two are reported when the window is
        // destroyed.
        SendMessageW(list, LB_DELETESTRING, 0, 0);
        DestroyWindow(list);
        EXPECT_EQ(events, (std::vector<std::string>{"delete 100", "delete 101", "delete 102"}));
        spy().react = nullptr;
    }
}

TEST_F(ListBoxTest, SortedOwnerDrawnItemsAreComparedByTheParent) {
    spy().react = [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg != WM_COMPAREITEM)
            return std::nullopt;
        auto* cis = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam);
        // The sign of the answer gives the order, and 0 means equal. The list compares while
        // adding, so 30, 10, 20 must end up as 10, 20, 30.
        return cis->itemData1 < cis->itemData2 ? -1 : cis->itemData1 > cis->itemData2 ? 1 : 0;
    };
    HWND list = Make(u"LISTBOX", LBS_OWNERDRAWFIXED | LBS_SORT, {10, 10, 110, 110});
    for (LPARAM data : {30, 10, 20})
        SendMessageW(list, LB_ADDSTRING, 0, data);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0), 10 * (i + 1));
    spy().react = nullptr;
}

TEST_F(ListBoxTest, KeyboardInputGoesToTheParentWhenAsked) {
    // WM_CHARTOITEM is sent only by owner-drawn lists without strings, hence the style.
    HWND list = MakeList(LBS_WANTKEYBOARDINPUT | LBS_OWNERDRAWFIXED, {});
    for (LPARAM data : {1, 2, 3, 4})
        SendMessageW(list, LB_ADDSTRING, 0, data);
    SetFocus(list);
    gui.RunUntilIdle();
    // An answer of 0 or more is the item to select, -1 leaves the key to the list and -2 says that
    // the parent has dealt with it.
    spy().react = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_VKEYTOITEM)
            return LOWORD(wParam) == VK_END ? 2 : -1;  // End goes to item 2; the rest as usual
        if (msg == WM_CHARTOITEM)
            return LOWORD(wParam) == u'x' ? 3 : -2;
        return std::nullopt;
    };
    // End would normally go to the last item, 3, so arriving at 2 proves that the parent's answer
    // was used.
    gui.Press(VK_END);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    gui.Press(VK_UP);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    gui.Type(u"x");
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(spy().Of(parent, WM_CHARTOITEM).size(), 1u);
    EXPECT_EQ(SendMessageW(list, WM_GETDLGCODE, 0, 0), 0x81);
    spy().react = nullptr;
}

}  // namespace
}  // namespace control_tests

namespace control_tests {
namespace {

// Items run down columns of 5 rows (50 pixels of 10-pixel rows), 40 pixels wide, two columns
// in view, and the list scrolls sideways a column at a time.
TEST_F(ControlTest, MultiColumnListFillsColumnsAndScrollsSideways) {
    // The list is 80 by 66 pixels, which leaves two columns of 40 and, under the bar, five rows.
    HWND list = Make(u"LISTBOX", LBS_MULTICOLUMN | LBS_NOTIFY | WS_HSCROLL, {10, 10, 90, 76});
    SendMessageW(list, LB_SETCOLUMNWIDTH, 40, 0);
    for (int i = 0; i < 23; ++i)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
    RECT client;
    GetClientRect(list, &client);
    ASSERT_EQ(client.bottom, 50) << "the horizontal bar takes 16 of the 66";
    RECT r{};
    SendMessageW(list, LB_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&r));
    // Item 7 is in column 7 / 5 = 1 and row 2, hence left 40 and top 20.
    EXPECT_EQ((std::vector<long>{r.left, r.top, r.right, r.bottom}), (std::vector<long>{40, 20, 80, 30}));
    // The reverse: x = 45 is column 1 and y = 35 is row 3, so 1 * 5 + 3 = 8.
    EXPECT_EQ(SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(45, 35)), 8);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(list, SB_HORZ, &si));
    // 23 items fill four columns and part of a fifth; the bar counts columns from 0, not items or
    // pixels.
    EXPECT_EQ(si.nMax, 4);  // five columns
    EXPECT_EQ(si.nPage, 2u);
    // Item 12 is in column 2, so scrolling by one column is enough and the top item becomes 5.
    SendMessageW(list, LB_SETCURSEL, 12, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 5);  // columns 1 and 2 in view
    EXPECT_EQ(GetScrollPos(list, SB_HORZ), 1);
    SetFocus(list);
    // The right arrow moves one column, which is five items. Item 17 is in column 3, so the view
    // moves on to start at item 10.
    gui.Press(VK_RIGHT);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 17);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 10);
    // The top left corner now shows item 10, so the hit test has to take the scrolling into
    // account.
    gui.Click(list, {5, 5});
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 10);
}

}  // namespace
}  // namespace control_tests
