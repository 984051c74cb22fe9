// STATIC and BUTTON through the harness: painting into a given DC, clicks and keys, and the
// notifications the parent gets.
#include "ControlTesting.h"

namespace control_tests {
namespace {

using StaticTest = ControlTest;
using ButtonTest = ControlTest;

// Two windows compare the same character with and without SS_NOPREFIX: in the first the ampersand
// vanishes and underlines the next letter, in the second it is drawn as text.
TEST_F(StaticTest, PrefixUnderlinesTheLetterUnlessNoPrefix) {
    HWND prefixed = Make(u"STATIC", SS_LEFT, {10, 10, 110, 30}, u"&\u00C9\u00C9");
    HWND plain = Make(u"STATIC", SS_LEFT | SS_NOPREFIX, {10, 40, 110, 60}, u"&File", 101);
    auto lines = PaintLines(plain);
    EXPECT_TRUE(AnyLineHas(lines, "'&File'")) << ::testing::PrintToString(lines);
    // The box face fills "É" above the baseline only; the underline is the only ink below it,
    // under the first letter alone.
    HDC dc = platform::gdi::CreateRecordingDC(100, 20);
    // A DC in wParam makes the control paint there instead of on its window, so both the recorded
    // calls and the pixels can be examined.
    SendMessageW(prefixed, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    EXPECT_TRUE(AnyLineHas(platform::gdi::RecordedLines(dc), "ExtTextOut 0,0 '\xC3\x89\xC3\x89'"))
        << ::testing::PrintToString(platform::gdi::RecordedLines(dc));
    // The control's font has to be selected again before measuring, or tmAscent would describe
    // whatever font the DC holds now.
    SelectObject(dc, font());
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    // The point lies far to the right of two letters, so it shows the bare background.
    COLORREF background = GetPixel(dc, 95, 15);
    // The text starts at y = 0, so the rows from tmAscent down to the bottom edge at 20 are those
    // below the baseline.
    auto inkBelowBaseline = [&](int left, int right) {
        for (int y = tm.tmAscent; y < 20; ++y)
            for (int x = left; x < right; ++x)
                if (GetPixel(dc, x, y) != background)
                    return true;
        return false;
    };
    // The first letter takes columns 0 to 9 and the second starts at 10, so these two ranges tell
    // an underline of one letter from one of the whole text.
    EXPECT_TRUE(inkBelowBaseline(0, 10));
    EXPECT_FALSE(inkBelowBaseline(10, 40));
    DeleteDC(dc);
}

// A click reaches exactly one of two places: with SS_NOTIFY the label turns it into STN_CLICKED,
// without it the mouse message goes to the parent underneath.
TEST_F(StaticTest, ClickFallsThroughWithoutNotify) {
    const struct {
        const char* name;
        DWORD style;
        bool notified;
    } rows[] = {{"plain", 0, false}, {"SS_NOTIFY", SS_NOTIFY, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HWND label = Make(u"STATIC", row.style, {10, 10, 110, 30}, u"Label");
        ClearLog();
        gui.Click(label, {5, 5});
        EXPECT_EQ(Notes(label), row.notified ? std::vector<WORD>{STN_CLICKED} : std::vector<WORD>{});
        // Without SS_NOTIFY the parent sees the press itself.
        EXPECT_EQ(spy().Of(parent, WM_LBUTTONDOWN).size(), row.notified ? 0u : 1u);
        // The next row puts its label on the same spot, so this one must not be left there to take
        // the click.
        DestroyWindow(label);
    }
}

TEST_F(StaticTest, AsksTheParentForItsColours) {
    HWND label = Make(u"STATIC", 0, {10, 10, 110, 30}, u"Hi");
    HBRUSH brush = CreateSolidBrush(RGB(0, 128, 0));
    // The parent answers in two ways at once: it sets the text colour on the DC it is handed in
    // wParam, and returns the brush for the background.
    spy().react = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_CTLCOLORSTATIC)
            return std::nullopt;
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 0, 0));
        return reinterpret_cast<LRESULT>(brush);
    };
    auto lines = PaintLines(label);
    // The rectangle is the whole client area, 100 by 20, and RGB(0, 128, 0) is recorded as
    // #008000.
    EXPECT_TRUE(AnyLineHas(lines, "FillRect 0,0,100,20 solid #008000")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(AnyLineHas(lines, "#FF0000"));
    // The callback hands out the brush, so it is removed before the brush is deleted.
    spy().react = nullptr;
    DeleteObject(brush);
}

// A group box frames its siblings: it paints its frame and its label's background, never its
// interior, which would cover the controls it holds.
TEST_F(ButtonTest, AGroupBoxLeavesItsInteriorAlone) {
    HWND box = Make(u"BUTTON", BS_GROUPBOX, {0, 0, 100, 60}, u"Group");
    HDC dc = platform::gdi::CreateRecordingDC(100, 60);
    RECT all{0, 0, 100, 60};
    // Red serves as a marker: a pixel still red after WM_PAINT was not touched by the group box.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    DeleteObject(red);
    SendMessageW(box, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    // The point (50, 40) is well inside the frame, where sibling controls would lie.
    EXPECT_EQ(GetPixel(dc, 50, 40), RGB(255, 0, 0));
    EXPECT_NE(GetPixel(dc, 14, 8), RGB(255, 0, 0));  // the label's background
    DeleteDC(dc);
}

// The click is always reported, but the check changes by itself only in the automatic styles. The
// values are 0 for unchecked, 1 for checked and 2 for indeterminate, so the automatic 3-state goes
// 0, 1, 2 and back to 0.
TEST_F(ButtonTest, ClicksChangeOnlyAutomaticChecks) {
    const struct {
        const char* name;
        DWORD style;
        std::vector<LRESULT> checks;  // after each of three clicks
    } rows[] = {
        {"3-state leaves the check to the parent", BS_3STATE, {0, 0, 0}},
        {"check box leaves it too", BS_CHECKBOX, {0, 0, 0}},
        {"automatic check box toggles", BS_AUTOCHECKBOX, {1, 0, 1}},
        {"automatic 3-state cycles", BS_AUTO3STATE, {1, 2, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HWND box = Make(u"BUTTON", row.style, {10, 10, 110, 30}, u"Box");
        ClearLog();
        for (std::size_t i = 0; i < row.checks.size(); ++i) {
            gui.Click(box, {5, 5});
            EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), row.checks[i]);
        }
        // Round brackets matter here: they make three entries of BN_CLICKED, while braces would
        // make a list holding 3 and BN_CLICKED.
        EXPECT_EQ(Notes(box), std::vector<WORD>(3, BN_CLICKED));
        DestroyWindow(box);
    }
}

// WS_GROUP starts a group that runs to the next control with that style, so A and B belong
// together and C stands alone.
TEST_F(ButtonTest, AutomaticRadioUnchecksItsGroupOnly) {
    // A group runs along the Z order, which is creation order: A and B, then C's own group.
    HWND a = Make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, {10, 10, 110, 30}, u"A", 1);
    HWND b = Make(u"BUTTON", BS_AUTORADIOBUTTON, {10, 40, 110, 60}, u"B", 2);
    HWND c = Make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, {10, 70, 110, 90}, u"C", 3);
    // The group is found by walking the siblings, so the later results mean nothing if this order
    // does not hold.
    ASSERT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    // C is checked before the others are clicked; otherwise its final state could not show that
    // their clicks left it alone.
    SendMessageW(c, BM_SETCHECK, BST_CHECKED, 0);
    // A is clicked first so that B's click has a check to take away.
    gui.Click(a, {5, 5});
    gui.Click(b, {5, 5});
    EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), BST_CHECKED);
}

// A click needs press and release on the same button, and it is the release that reports it, for
// the mouse as for the space bar.
TEST_F(ButtonTest, ReleaseOutsideIsNoClickAndSpaceIsOne) {
    HWND button = Make(u"BUTTON", BS_PUSHBUTTON, {10, 10, 110, 40}, u"OK");
    // The button is 100 by 30, so (200, 200) is far outside it when the mouse is let go.
    Drag(button, {5, 5}, {200, 200});
    EXPECT_TRUE(Notes(button).empty());
    EXPECT_EQ(GetCapture(), nullptr);
    // The abandoned press still gave the button the focus, which is what brings the space key to
    // it below.
    EXPECT_EQ(GetFocus(), button);
    gui.KeyDown(VK_SPACE);
    // BM_GETSTATE returns several flags together, so the pushed bit is masked out before
    // comparing.
    EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
    EXPECT_TRUE(Notes(button).empty());
    gui.KeyUp(VK_SPACE);
    EXPECT_EQ(Notes(button), std::vector<WORD>{BN_CLICKED});
    ClearLog();
    // BM_CLICK reports like a real click, without mouse or key input.
    SendMessageW(button, BM_CLICK, 0, 0);
    EXPECT_EQ(Notes(button), std::vector<WORD>{BN_CLICKED});
}

TEST_F(ButtonTest, OwnerDrawnIsSelectedWhilePressed) {
    HWND button = Make(u"BUTTON", BS_OWNERDRAW, {10, 10, 110, 40}, u"OK", 7);
    std::vector<UINT> states;
    // Each WM_DRAWITEM is checked for its sender and its state is kept, so the test can follow the
    // button's look over time. Returning TRUE marks the message as handled.
    spy().react = [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg == WM_DRAWITEM) {
            auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            EXPECT_EQ(dis->CtlType, ODT_BUTTON);
            EXPECT_EQ(dis->CtlID, 7u);
            EXPECT_EQ(dis->hwndItem, button);
            states.push_back(dis->itemState);
            return TRUE;
        }
        return std::nullopt;
    };
    // Invalid areas are gathered into a single WM_PAINT, so running until idle yields exactly one
    // drawing to start from.
    InvalidateRect(button, nullptr, TRUE);
    gui.RunUntilIdle();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states.back() & ODS_SELECTED, 0u);
    Press(button, {5, 5});
    // Taking the focus and going down may each redraw the button, so the number is a minimum and
    // the last state is the one that counts.
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.back() & (ODS_SELECTED | ODS_FOCUS), ODS_SELECTED | ODS_FOCUS);
    Release(button, {5, 5});
    EXPECT_EQ(states.back() & ODS_SELECTED, 0u);
    EXPECT_EQ(Notes(button), std::vector<WORD>{BN_CLICKED});
    // The callback refers to the local list of states and must not outlive it.
    spy().react = nullptr;
}

// A check box of two wrapped lines (the text area is 83 pixels: "one two" and "three") in a
// control 50 high: BS_TOP puts text and box at the top, otherwise both are centred.
TEST_F(ButtonTest, MultiLineCaptionsAlignAsTheStyleSays) {
    // The numbers follow from a height of 50, a box of 13 and two lines of 10. Centred, the box
    // starts at (50 - 13) / 2 = 18 and the text at (50 - 20) / 2 = 15; at the bottom they start at
    // 37 and 30. The text begins at x = 17, which leaves 100 - 17 = 83 for wrapping.
    const struct {
        const char* name;
        DWORD style;
        std::vector<std::string> expected;
    } rows[] = {
        {"top", BS_TOP, {"DrawFrameControl 0,0,13,13", "ExtTextOut 17,0 'one two'", "ExtTextOut 17,10 'three'"}},
        {"centred", 0, {"DrawFrameControl 0,18,13,31", "ExtTextOut 17,15 'one two'", "ExtTextOut 17,25 'three'"}},
        {"bottom", BS_BOTTOM, {"DrawFrameControl 0,37,13,50", "ExtTextOut 17,30 'one two'", "ExtTextOut 17,40 'three'"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HWND box = Make(u"BUTTON", BS_3STATE | BS_MULTILINE | row.style, {10, 10, 110, 60}, u"one two three");
        auto lines = PaintLines(box);
        // The expected strings are looked for one by one, so other drawing in between does no
        // harm.
        for (const auto& expected : row.expected)
            EXPECT_TRUE(AnyLineHas(lines, expected)) << expected << " in " << ::testing::PrintToString(lines);
        DestroyWindow(box);
    }
}

TEST_F(ButtonTest, PaintsClassicFramesThroughTheChromePainter) {
    HWND push = Make(u"BUTTON", BS_PUSHBUTTON, {10, 10, 110, 40}, u"OK");
    HWND check = Make(u"BUTTON", BS_AUTOCHECKBOX, {10, 50, 110, 70}, u"Box", 101);
    SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
    auto lines = PaintLines(push);
    EXPECT_TRUE(AnyLineHas(lines, "DrawFrameControl 0,0,100,30 type=4 state=" + std::to_string(DFCS_BUTTONPUSH | DFCS_ADJUSTRECT)))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(AnyLineHas(lines, "'OK'"));
    HWND picture = Make(u"BUTTON", BS_PUSHBUTTON | BS_BITMAP, {10, 80, 110, 110}, u"unseen", 102);
    // The screen DC merely supplies the pixel format for the bitmap and is given back at once.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 10);
    ReleaseDC(nullptr, screen);
    SendMessageW(picture, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    lines = PaintLines(picture);
    // The bitmap of 20 by 10 is centred in the button of 100 by 30: (100 - 20) / 2 = 40 and (30 -
    // 10) / 2 = 10. With BS_BITMAP the caption is not drawn.
    EXPECT_TRUE(AnyLineHas(lines, "BitBlt 40,10,20,10")) << ::testing::PrintToString(lines);
    EXPECT_FALSE(AnyLineHas(lines, "unseen"));
    DeleteObject(bitmap);
    lines = PaintLines(check);
    // The box of 13 is centred in the height of 20, with (20 - 13) / 2 rounded down to 3.
    EXPECT_TRUE(AnyLineHas(lines, "DrawFrameControl 0,3,13,16 type=4 state=" + std::to_string(DFCS_CHECKED)))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(AnyLineHas(lines, "'Box'"));
}

}  // namespace
}  // namespace control_tests

namespace control_tests {
namespace {

// What every class shares: the font it was given, the parent's colours asked before painting
// into a given DC, and its answer to WM_GETDLGCODE.
TEST_F(ControlTest, EveryClassKeepsItsFontAndAsksItsParentForColours) {
    // BUTTON and EDIT appear more than once because their dialog code depends on the style, while
    // the colour message stays the same for the class.
    const struct {
        const char16_t* cls;
        DWORD style;
        UINT colourMessage;
        LRESULT dialogCode;
    } rows[] = {
        {u"STATIC", SS_LEFT, WM_CTLCOLORSTATIC, DLGC_STATIC},
        {u"BUTTON", BS_PUSHBUTTON, WM_CTLCOLORBTN, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        {u"BUTTON", BS_DEFPUSHBUTTON, WM_CTLCOLORBTN, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
        {u"BUTTON", BS_AUTORADIOBUTTON, WM_CTLCOLORBTN, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {u"BUTTON", BS_AUTOCHECKBOX, WM_CTLCOLORBTN, DLGC_BUTTON},
        {u"EDIT", ES_AUTOHSCROLL, WM_CTLCOLOREDIT, 0x89},
        {u"EDIT", ES_MULTILINE, WM_CTLCOLOREDIT, 0x8D},
        {u"LISTBOX", 0, WM_CTLCOLORLISTBOX, 0x81},
        {u"COMBOBOX", CBS_DROPDOWNLIST, WM_CTLCOLORLISTBOX, 0x81},
        {u"SCROLLBAR", SBS_HORZ, WM_CTLCOLORSCROLLBAR, 0x01},
    };
    for (const auto& row : rows) {
        // The class name alone would not tell the rows apart, so the style is added to the trace.
        SCOPED_TRACE(::testing::PrintToString(std::u16string(row.cls)) + " " + std::to_string(row.style));
        HWND ctl = Make(row.cls, row.style, {10, 10, 110, 40});
        EXPECT_EQ(SendMessageW(ctl, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font()));
        EXPECT_EQ(SendMessageW(ctl, WM_GETDLGCODE, 0, 0), row.dialogCode);
        std::vector<UINT> asked;
        spy().react = [&](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            // The WM_CTLCOLOR messages have consecutive numbers, so this range catches a wrong one
            // as well as the expected one.
            if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) {
                EXPECT_EQ(reinterpret_cast<HWND>(lParam), ctl);
                EXPECT_NE(wParam, 0u);
                asked.push_back(msg);
            }
            return std::nullopt;
        };
        PaintLines(ctl);
        spy().react = nullptr;
        // Comparing the whole list also fails if the control asks twice or sends a second kind of
        // colour message.
        EXPECT_EQ(asked, std::vector<UINT>{row.colourMessage});
        DestroyWindow(ctl);
    }
}

// A superclass built from the class information keeps the control working and gets extra
// bytes of its own after the control's; a subclass sees the control's messages first.
LRESULT (*g_baseEdit)(HWND, UINT, WPARAM, LPARAM) = nullptr;
// A window procedure is a plain function pointer and cannot capture anything, so the counter and
// the base procedure are globals.
int g_superChars = 0;
// Counts the characters and passes every message on, WM_CHAR included, so the edit behaves as
// before.
LRESULT SuperEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CHAR)
        ++g_superChars;
    return CallWindowProcW(g_baseEdit, hwnd, msg, wParam, lParam);
}

TEST_F(ControlTest, SuperclassedAndSubclassedEditsStillEdit) {
    WNDCLASSW wc;
    ASSERT_TRUE(GetClassInfoW(nullptr, u"EDIT", &wc));
    g_baseEdit = wc.lpfnWndProc;
    // The control's own extra bytes come first, so their size is the offset of the first byte the
    // superclass may use. Writing at a lower offset would overwrite the control's data.
    int ownBytes = wc.cbWndExtra;
    wc.cbWndExtra += static_cast<int>(sizeof(LONG_PTR));
    wc.lpfnWndProc = SuperEditProc;
    wc.lpszClassName = u"QuilloraTestEdit";
    RegisterClassW(&wc);  // a second test run in the process finds it registered
    HWND edit = Make(u"QuilloraTestEdit", ES_AUTOHSCROLL, {10, 10, 210, 30});
    SetWindowLongPtrW(edit, ownBytes, 1234);
    SetFocus(edit);
    // The counter is global and may still hold the count of an earlier run.
    g_superChars = 0;
    gui.Type(u"hi");
    EXPECT_EQ(Text(edit), u"hi");
    EXPECT_EQ(g_superChars, 2);
    // The value is intact after typing, so the control kept to its own bytes.
    EXPECT_EQ(GetWindowLongPtrW(edit, ownBytes), 1234);

    int refused = 0;
    // The procedure replaced here is SuperEditProc, so a message now passes through the thunk,
    // then SuperEditProc, then the edit's own procedure.
    auto base = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC));
    // The thunk turns a lambda with captures into something that can be stored as a WNDPROC.
    WNDPROC thunk = platform::NewWindowProcThunk([&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // Returning without calling the base swallows the character: of "!a" just the "a" arrives,
        // and the text goes from "hi" to "hia".
        if (msg == WM_CHAR && wParam == u'!') {
            ++refused;
            return 0;
        }
        return CallWindowProcW(base, hwnd, msg, wParam, lParam);
    });
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(thunk));
    gui.Type(u"!a");
    EXPECT_EQ(Text(edit), u"hia");
    EXPECT_EQ(refused, 1);
    // Destroying a window still sends it messages through the thunk, so the thunk may be freed
    // only afterwards.
    DestroyWindow(edit);
    platform::FreeWindowProcThunk(thunk);
}

}  // namespace
}  // namespace control_tests
