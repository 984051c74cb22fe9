// COMBOBOX through the harness: the dropped list and the order of what the parent hears, keys
// open and closed, the list's size and place, the edit child and owner draw.
#include "ControlTesting.h"

namespace control_tests {
namespace {

// Drives combo boxes with simulated keys, mouse input and messages, then checks the selection,
// text, focus, capture, list placement and drawing that result. Tests that care about order call
// Record after the setup, so that parent notifications and edit text changes land in one shared
// log of strings, compared whole with the expected sequence. Each log entry captures the selection
// and list visibility while the notification is being handled, not afterwards. The hooks stay
// installed until TearDown, which removes them in a fixed order. Input only takes effect as the
// harness runs the message loop, so checks follow a gui call, a RunUntilIdle or a direct
// SendMessageW.
class ComboBoxTest : public ControlTest {
protected:
    // The rectangle's height covers the dropped list as well as the closed field, hence 190 pixels
    // for a one-line box. Items beyond the fifth all get the text "more", so a test with 40 items
    // can rely on their number but not on distinct names.
    HWND MakeCombo(DWORD style, int items = 3, RECT r = {10, 10, 160, 200}) {
        HWND combo = Make(u"COMBOBOX", style | WS_VSCROLL, r);
        const char16_t* names[] = {u"red", u"green", u"blue", u"cyan", u"magenta"};
        for (int i = 0; i < items; ++i)
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(i < 5 ? names[i] : u"more"));
        // Focus is given and the queue drained before the log is cleared, so that messages from
        // creation and focusing don't count in the test that follows.
        SetFocus(combo);
        gui.RunUntilIdle();
        ClearLog();
        return combo;
    }
    HWND ListOf(HWND combo) {
        COMBOBOXINFO info;
        EXPECT_TRUE(GetComboBoxInfo(combo, &info));
        return info.hwndList;
    }
    HWND EditOf(HWND combo) {
        COMBOBOXINFO info;
        EXPECT_TRUE(GetComboBoxInfo(combo, &info));
        return info.hwndItem;
    }
    // An unlisted code comes out as its number, so an unexpected notification still appears in the
    // log and fails the comparison instead of vanishing.
    static std::string Name(WORD code) {
        switch (code) {
            case CBN_SELCHANGE: return "SELCHANGE";
            case CBN_DROPDOWN: return "DROPDOWN";
            case CBN_CLOSEUP: return "CLOSEUP";
            case CBN_SELENDOK: return "SELENDOK";
            case CBN_SELENDCANCEL: return "SELENDCANCEL";
            case CBN_SETFOCUS: return "SETFOCUS";
            case CBN_KILLFOCUS: return "KILLFOCUS";
            case CBN_EDITCHANGE: return "EDITCHANGE";
            case CBN_EDITUPDATE: return "EDITUPDATE";
            default: return std::to_string(code);
        }
    }
    // Records the combo box's notifications (with the selection and whether the list shows
    // at that moment) and the texts set on its edit, through a subclass of the edit.
    void Record(HWND combo) {
        // Call this once per test: a second call would overwrite the one saved procedure and the
        // one thunk. Call it after the initial CB_SETCURSEL too, or the text set by that message
        // joins the log.
        HWND list = ListOf(combo);
        // The handles are captured by value because the lambda outlives this call. It returns
        // nullopt for every message, so it only observes.
        spy().react = [this, combo, list](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            // The selection is asked for while the box is still inside its notification. That is
            // how the log can tell a selection put back before CBN_SELENDCANCEL from one put back
            // after it.
            if (msg == WM_COMMAND && reinterpret_cast<HWND>(lParam) == combo)
                events.push_back(Name(HIWORD(wParam)) + " sel=" + std::to_string(SendMessageW(combo, CB_GETCURSEL, 0, 0)) +
                                 (IsWindowVisible(list) ? " shown" : ""));
            return std::nullopt;
        };
        // With no item window there is nothing to subclass, and only notifications are logged.
        if (HWND edit = EditOf(combo)) {
            editProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC));
            thunk_ = platform::NewWindowProcThunk([this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
                if (msg == WM_SETTEXT) {
                    // The text is logged before the edit receives it. Narrowing each UTF-16 unit
                    // to a char below is lossless only for plain ASCII item names.
                    std::u16string text = reinterpret_cast<const char16_t*>(lParam);
                    events.push_back("edit text " + std::string(text.begin(), text.end()));
                }
                return CallWindowProcW(editProc_, hwnd, msg, wParam, lParam);
            });
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(thunk_));
        }
    }
    void TearDown() override {
        // The hook goes first: it refers to this fixture, and in some tests to locals of a test
        // body that has already returned, so no teardown message may reach it.
        spy().react = nullptr;
        ControlTest::TearDown();
        // The thunk goes last. The subclass is never undone, so the edit keeps calling it for as
        // long as it receives messages, including any sent during the base teardown.
        if (thunk_)
            platform::FreeWindowProcThunk(thunk_);
    }

    std::vector<std::string> events;

private:
    WNDPROC editProc_ = nullptr;
    WNDPROC thunk_ = nullptr;
};

TEST_F(ComboBoxTest, EscPutsTheSelectionBackInOrder) {
    HWND combo = MakeCombo(CBS_DROPDOWN);
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    Record(combo);
    gui.Press(VK_F4);
    gui.Press(VK_DOWN);
    gui.Press(VK_ESCAPE);
    // Esc restores index 0 before CBN_SELENDCANCEL, while the list still shows. The list is hidden
    // by the time of CBN_CLOSEUP, and only then does the edit go back to "red".
    EXPECT_EQ(events, (std::vector<std::string>{"DROPDOWN sel=0", "edit text green", "SELCHANGE sel=1 shown",
                                                "SELENDCANCEL sel=0 shown", "CLOSEUP sel=0", "edit text red"}));
    EXPECT_EQ(Text(combo), u"red");
    // The same keys ending in Enter keep index 1. The edit is written again after the close
    // although it already says "green".
    events.clear();
    gui.Press(VK_F4);
    gui.Press(VK_DOWN);
    gui.Press(VK_RETURN);
    EXPECT_EQ(events, (std::vector<std::string>{"DROPDOWN sel=0", "edit text green", "SELCHANGE sel=1 shown",
                                                "SELENDOK sel=1 shown", "CLOSEUP sel=1", "edit text green"}));
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
}

// A parent that keeps the item reached with the keys selects it again while it hears
// CBN_SELENDCANCEL; the edit's last text is then that item's.
TEST_F(ComboBoxTest, ParentReselectingOnCancelHasTheLastWord) {
    HWND combo = MakeCombo(CBS_DROPDOWN);
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    Record(combo);
    // A copy of the recording hook, taken because the next statement replaces it; the new hook
    // calls it first so that logging goes on.
    auto record = spy().react;
    spy().react = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        record(hwnd, msg, wParam, lParam);
        if (msg == WM_COMMAND && HIWORD(wParam) == CBN_SELENDCANCEL)
            SendMessageW(combo, CB_SETCURSEL, 2, 0);
        return std::nullopt;
    };
    gui.Press(VK_F4);
    gui.Press(VK_DOWN);
    gui.Press(VK_ESCAPE);
    ASSERT_FALSE(events.empty());
    // Esc puts back index 0, the parent then picks index 2 during the notification, and the text
    // written last must follow the current selection: "blue", not "red".
    EXPECT_EQ(events.back(), "edit text blue");
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Text(combo), u"blue");
}

TEST_F(ComboBoxTest, MouseDropsHoversPicksAndCancelsOutside) {
    HWND combo = MakeCombo(CBS_DROPDOWNLIST);
    Record(combo);
    RECT client;
    GetClientRect(combo, &client);
    gui.Click(combo, {client.right - 5, 5});  // the button
    ASSERT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    HWND list = ListOf(combo);
    // The list holds the mouse capture, which lets it notice a click elsewhere, yet it must not
    // take activation from the parent's window.
    EXPECT_EQ(GetCapture(), list);
    EXPECT_NE(GetActiveWindow(), list);
    gui.MoveTo(list, {5, 15});  // row 1
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    // Heights 15 and 25 fall in rows 1 and 2 for rows of 9 to 12 pixels. Hovering alone already
    // moves the selection; the click moves it on to row 2 and confirms it.
    gui.Click(list, {5, 25});
    EXPECT_EQ(events, (std::vector<std::string>{"DROPDOWN sel=-1", "SELCHANGE sel=1 shown", "SELCHANGE sel=2 shown",
                                                "SELENDOK sel=2 shown", "CLOSEUP sel=2"}));
    EXPECT_EQ(Text(combo), u"blue");
    events.clear();
    gui.Click(combo, {client.right - 5, 5});
    gui.MoveTo(list, {5, 5});
    gui.Click(nullptr, {400, 350});  // far outside
    // Hovering row 0 changes the selection from 2 to 0, and the outside click brings 2 back before
    // the parent hears of the cancel.
    EXPECT_EQ(events, (std::vector<std::string>{"DROPDOWN sel=2", "SELCHANGE sel=0 shown", "SELENDCANCEL sel=2 shown",
                                                "CLOSEUP sel=2"}));
    EXPECT_EQ(GetCapture(), nullptr);
}

// A quick click brings its press and its release together, before the press has dropped the
// list: the release over the box leaves the list open, for both styles.
TEST_F(ComboBoxTest, AQuickClickOnTheButtonLeavesTheListOpen) {
    for (DWORD style : {DWORD(CBS_DROPDOWNLIST), DWORD(CBS_DROPDOWN)}) {
        HWND combo = MakeCombo(style);
        RECT client;
        GetClientRect(combo, &client);
        POINT pt{client.right - 5, 5};
        ClientToScreen(combo, &pt);
        // The pointer is moved and settled first, so that only the press and release are left to
        // arrive together, with no run of the loop between them.
        platform::user::InjectMouseMove(pt);
        gui.RunUntilIdle();
        platform::user::InjectMouseButton(1, false, pt);
        platform::user::InjectMouseButton(1, true, pt);
        gui.RunUntilIdle();
        EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE) << style;
        EXPECT_EQ(GetCapture(), ListOf(combo)) << style;
        // Closing and destroying the box keeps an open list and its capture from leaking into the
        // next style's pass.
        SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
        DestroyWindow(combo);
    }
}

TEST_F(ComboBoxTest, ClosedListTakesLettersAndArrows) {
    HWND combo = MakeCombo(CBS_DROPDOWNLIST, 5);  // red green blue cyan magenta
    Record(combo);
    gui.Type(u"c");
    EXPECT_EQ(Text(combo), u"cyan");
    gui.Press(VK_UP);
    EXPECT_EQ(Text(combo), u"blue");
    // Time is let pass so that "m" can start a search of its own instead of continuing the one
    // begun with "c".
    gui.Advance(2000);
    gui.Type(u"m");
    EXPECT_EQ(Text(combo), u"magenta");
    // Each move of a closed box is a choice made: CBN_SELENDOK comes first.
    EXPECT_EQ(events, (std::vector<std::string>{"SELENDOK sel=3", "SELCHANGE sel=3", "SELENDOK sel=2", "SELCHANGE sel=2",
                                                "SELENDOK sel=4", "SELCHANGE sel=4"}));
    EXPECT_EQ(SendMessageW(combo, WM_GETDLGCODE, 0, 0), 0x81);
}

TEST_F(ComboBoxTest, DroppedListSizeWidthAndPlace) {
    HWND combo = MakeCombo(CBS_DROPDOWNLIST, 40);
    EXPECT_EQ(SendMessageW(combo, CB_SETMINVISIBLE, 30, 0), TRUE);
    SendMessageW(combo, CB_SETDROPPEDWIDTH, 300, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    HWND list = ListOf(combo);
    RECT client, window, comboRect;
    GetClientRect(list, &client);
    GetWindowRect(list, &window);
    GetWindowRect(combo, &comboRect);
    // The integer division tolerates a leftover strip smaller than a row, while the width below is
    // measured on the whole window, borders included.
    EXPECT_EQ(client.bottom / SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 30);
    EXPECT_EQ(window.right - window.left, 300);
    EXPECT_EQ(window.top, comboRect.bottom);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    // Near the bottom of the work area the list drops upward.
    SetWindowPos(combo, nullptr, 10, 320, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The list was closed before the moves, so its place is worked out afresh at the next drop.
    // The offsets add up: 320 inside a parent moved to 350 puts the box low on the screen.
    SendMessageW(combo, CB_SETMINVISIBLE, 10, 0);
    SetWindowPos(parent, nullptr, 0, 350, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    GetWindowRect(list, &window);
    GetWindowRect(combo, &comboRect);
    EXPECT_EQ(window.bottom, comboRect.top);
}

TEST_F(ComboBoxTest, EditChildInfoAndTyping) {
    HWND combo = MakeCombo(CBS_DROPDOWN);
    HWND edged = Make(u"COMBOBOX", CBS_DROPDOWN, {200, 200, 300, 220}, u"", 102, WS_EX_CLIENTEDGE);
    RECT window, client;
    GetWindowRect(edged, &window);
    GetClientRect(edged, &client);
    EXPECT_EQ(window.right - window.left, client.right) << "one edge only: its own, in the client area";
    // The second box was created in between, so focus is set again and the log cleared; the count
    // below then covers just the two typed letters, one CBN_EDITCHANGE each.
    SetFocus(combo);
    gui.RunUntilIdle();
    ClearLog();
    HWND edit = GetWindow(combo, GW_CHILD);
    EXPECT_EQ(GetDlgCtrlID(edit), 1001);
    COMBOBOXINFO info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    EXPECT_EQ(info.hwndItem, edit);
    EXPECT_EQ(info.hwndCombo, combo);
    EXPECT_NE(info.hwndList, nullptr);
    EXPECT_EQ(GetFocus(), edit);
    gui.Type(u"gr");
    EXPECT_EQ(Text(combo), u"gr");
    auto notes = Notes(combo);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), CBN_EDITCHANGE), 2);
    // The simple style has no drop-down button and a list that always shows.
    HWND simple = Make(u"COMBOBOX", CBS_SIMPLE, {200, 10, 300, 150}, u"", 101);
    ASSERT_TRUE(GetComboBoxInfo(simple, &info));
    EXPECT_TRUE(IsWindowVisible(info.hwndList));
    EXPECT_EQ(GetParent(info.hwndList), simple);
    EXPECT_EQ(info.stateButton, STATE_SYSTEM_INVISIBLE);
}

// A chosen text wider than the box is shown from its beginning, all of it selected: when it is
// chosen and again when the box takes the focus.
TEST_F(ComboBoxTest, ALongChoiceShowsItsBeginning) {
    HWND combo = MakeCombo(CBS_DROPDOWN, 0, {10, 10, 70, 200});
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Heading with a very long style name"));
    HWND edit = EditOf(combo);
    // MakeCombo left the focus in the box. It is taken away so that the first check covers a
    // choice made without focus.
    SetFocus(nullptr);
    auto expectBeginningShown = [&](const char* when) {
        gui.RunUntilIdle();
        const LRESULT first = SendMessageW(edit, EM_POSFROMCHAR, 0, 0);
        // The x position is a signed 16-bit value: a first character scrolled 20 pixels off to the
        // left arrives as 65516 and must be read as -20.
        EXPECT_GE(static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(first))), 0) << when;
        // The starting values match neither expected result, so a message that fills in nothing
        // fails the checks. The text is 35 characters long, so 0 to 35 is all of it.
        DWORD start = 1, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u) << when;
        EXPECT_EQ(end, 35u) << when;
    };
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    expectBeginningShown("chosen");
    SetFocus(combo);
    expectBeginningShown("focused");
    // Typed to its end, the text scrolls; once the focus leaves the box, its beginning shows.
    SendMessageW(edit, EM_SETSEL, 35, 35);
    gui.RunUntilIdle();
    // Proves that the text really has scrolled; otherwise the final check would pass without
    // testing anything.
    ASSERT_LT(static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(SendMessageW(edit, EM_POSFROMCHAR, 0, 0)))), 0);
    SetFocus(nullptr);
    gui.RunUntilIdle();
    EXPECT_GE(static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(SendMessageW(edit, EM_POSFROMCHAR, 0, 0)))), 0)
        << "left";
}

TEST_F(ComboBoxTest, OwnerDrawnFieldAndList) {
    std::vector<std::pair<UINT, UINT>> drawn;  // item, state
    // Installed before the box is made, because the height is asked for during creation.
    spy().react = [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg == WM_MEASUREITEM) {
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 14;
            EXPECT_EQ(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->CtlType, ODT_COMBOBOX);
            return TRUE;
        }
        if (msg == WM_DRAWITEM) {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            EXPECT_EQ(dis->CtlType, ODT_COMBOBOX);
            drawn.emplace_back(dis->itemID, dis->itemState);
            return TRUE;
        }
        return std::nullopt;
    };
    HWND combo = Make(u"COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, {10, 10, 160, 200});
    // Without CBS_HASSTRINGS an owner-drawn box stores the LPARAM itself as item data, so plain
    // numbers can stand where a string pointer would otherwise go.
    for (LPARAM data : {1, 2})
        SendMessageW(combo, CB_ADDSTRING, 0, data);
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    SetFocus(combo);
    gui.RunUntilIdle();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().first, 1u);
    // The mask ignores other state bits, so only these three are required: the closed field is
    // drawn as selected and focused.
    EXPECT_EQ(drawn.back().second & (ODS_COMBOBOXEDIT | ODS_SELECTED | ODS_FOCUS), ODS_COMBOBOXEDIT | ODS_SELECTED | ODS_FOCUS);
    drawn.clear();
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    gui.RunUntilIdle();
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 14);
    bool listItemDrawn = false;
    // The closed field may be repainted during the drop too, so entries with ODS_COMBOBOXEDIT are
    // passed over; item 1 must have been drawn selected in the list itself.
    for (auto [item, state] : drawn)
        if (!(state & ODS_COMBOBOXEDIT) && item == 1 && (state & ODS_SELECTED))
            listItemDrawn = true;
    EXPECT_TRUE(listItemDrawn);
}

}  // namespace
}  // namespace control_tests
