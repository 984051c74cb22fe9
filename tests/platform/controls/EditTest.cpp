// EDIT through the harness: keys, mouse, notifications, limits, undo, the clipboard messages,
// multi-line text and the password edit.
#include "ControlTesting.h"

#include "platform/Menus.h"
#include "platform/core/Input.h"
#include "platform/controls/EditClipboard.h"

namespace control_tests {
namespace {

// Runs EDIT controls through typed keys, mouse actions and direct messages, then compares the
// text, selection, clipboard and parent notifications with what is expected. MakeEdit gives each
// test a focused control and an empty log, and the injected keys rely on that focus. Notes and
// Count read the log that ClearLog empties, so a test clears it between steps to count one action
// alone. Hooks that refer to a test's local variables are taken off again before the test ends.
class EditTest : public ControlTest {
protected:
    // The log is cleared last, after the focus has arrived, so that EN_SETFOCUS does not show up
    // in the counts.
    HWND MakeEdit(DWORD style = ES_AUTOHSCROLL, const char16_t* text = u"", RECT r = {10, 10, 210, 30}) {
        HWND edit = Make(u"EDIT", style, r, text);
        SetFocus(edit);
        gui.RunUntilIdle();
        ClearLog();
        return edit;
    }
    // The positions are fetched through pointers because the packed reply of EM_GETSEL has only 16
    // bits for each. The smaller position comes first, whichever way the selection was made.
    std::pair<DWORD, DWORD> Selection(HWND edit) {
        DWORD from = 0, to = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        return {from, to};
    }
    static std::u16string Clipboard() {
        std::u16string text;
        platform::controls::GetClipboardText(nullptr, &text);
        return text;
    }
    std::size_t Count(HWND edit, WORD code) {
        auto notes = Notes(edit);
        return static_cast<std::size_t>(std::count(notes.begin(), notes.end(), code));
    }
};

TEST_F(EditTest, SelectionByMessagesKeysAndMouse) {
    using Sel = std::pair<DWORD, DWORD>;
    // Each row acts on "hello world", 11 characters with the space at 5 and the second word from
    // 6. Mouse positions go to the nearest gap between letters: 12 pixels past the margin is 1.2
    // letters and gives 1, while 48 is 4.8 and gives 5.
    const struct {
        const char* name;
        std::function<void(HWND)> act;
        Sel expected;
    } rows[] = {
        {"EM_SETSEL 0,-1 is everything", [this](HWND e) { SendMessageW(e, EM_SETSEL, 0, -1); }, {0, 11}},
        {"EM_SETSEL -1 takes it away",
         [this](HWND e) {
             // This sets up a real selection first; taking it away leaves the caret at its end, 5.
             SendMessageW(e, EM_SETSEL, 2, 5);
             SendMessageW(e, EM_SETSEL, static_cast<WPARAM>(-1), 0);
         },
         {5, 5}},
        {"Shift+Home selects to the start",
         [this](HWND e) {
             SendMessageW(e, EM_SETSEL, 7, 7);
             gui.Chord({VK_SHIFT, VK_HOME});
         },
         {0, 7}},
        {"Shift+Right twice", [this](HWND e) {
             // The anchor stays at 1 while each chord moves the other end on by one, to 2 and then
             // 3.
             SendMessageW(e, EM_SETSEL, 1, 1);
             gui.Chord({VK_SHIFT, VK_RIGHT});
             gui.Chord({VK_SHIFT, VK_RIGHT});
         },
         {1, 3}},
        {"Ctrl+Right goes to the next word", [this](HWND e) {
             // From inside "hello" the caret passes the rest of the word and the space, landing at
             // 6.
             SendMessageW(e, EM_SETSEL, 1, 1);
             gui.Chord({VK_CONTROL, VK_RIGHT});
         },
         {6, 6}},
        {"Ctrl+Shift+Left selects back to the word start", [this](HWND e) {
             SendMessageW(e, EM_SETSEL, 9, 9);
             gui.Chord({VK_CONTROL, VK_SHIFT, VK_LEFT});
         },
         {6, 9}},
        {"End", [this](HWND) { gui.Press(VK_END); }, {11, 11}},
        {"Ctrl+A", [this](HWND) { gui.Chord({VK_CONTROL, 'A'}); }, {0, 11}},
        // The box face: 10 pixels a letter after the 1-pixel margin.
        {"click between letters", [this](HWND e) { gui.Click(e, {1 + 32, 5}); }, {3, 3}},
        {"drag selects", [this](HWND e) { Drag(e, {1 + 12, 5}, {1 + 48, 5}); }, {1, 5}},
        {"double click takes the word", [this](HWND e) { gui.DoubleClick(e, {1 + 73, 5}); }, {6, 11}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new control for each row keeps the text and selection of one case from reaching the
        // next; the old one is destroyed because both use the same rectangle.
        HWND edit = MakeEdit(ES_AUTOHSCROLL, u"hello world");
        row.act(edit);
        EXPECT_EQ(Selection(edit), row.expected);
        DestroyWindow(edit);
    }
}

TEST_F(EditTest, TypingNotifiesEachChangeAndSetTextOnce) {
    HWND edit = MakeEdit();
    gui.Type(u"ab");
    EXPECT_EQ(Text(edit), u"ab");
    EXPECT_EQ(Count(edit, EN_CHANGE), 2u);
    EXPECT_EQ(Count(edit, EN_UPDATE), 2u);
    EXPECT_EQ(SendMessageW(edit, EM_GETMODIFY, 0, 0), TRUE);
    ClearLog();
    // Setting the text replaces everything in one go, so it notifies once whatever the length, and
    // it also resets the modified flag.
    SetWindowTextW(edit, u"xyz");
    EXPECT_EQ(Count(edit, EN_CHANGE), 1u);
    EXPECT_EQ(SendMessageW(edit, EM_GETMODIFY, 0, 0), FALSE);
    ClearLog();
    SendMessageW(edit, EM_SETSEL, 0, 1);
    EXPECT_EQ(Count(edit, EN_CHANGE), 0u);
}

TEST_F(EditTest, LimitKeepsWhatFitsAndBeepsOnce) {
    HWND edit = MakeEdit();
    SendMessageW(edit, EM_LIMITTEXT, 3, 0);
    // The count before typing is kept so that only the beeps of this test are compared.
    std::size_t beeps = gui.Screen().Beeps().size();
    gui.Type(u"abcd");
    EXPECT_EQ(Text(edit), u"abc");
    // The first three letters fit; the fourth is dropped with one beep and one EN_MAXTEXT.
    EXPECT_EQ(gui.Screen().Beeps().size(), beeps + 1);
    EXPECT_EQ(Count(edit, EN_MAXTEXT), 1u);
    // A paste is cut to the room left.
    SendMessageW(edit, EM_SETSEL, 1, 2);
    platform::controls::PutClipboardText(nullptr, u"XYZ");
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(edit), u"aXc");
}

TEST_F(EditTest, EditingKeysUndoAndClipboard) {
    HWND edit = MakeEdit(ES_AUTOHSCROLL, u"one two");
    SendMessageW(edit, EM_SETSEL, 4, 7);
    gui.Chord({VK_CONTROL, 'C'});
    EXPECT_EQ(Clipboard(), u"two");
    // The selection survived the copy, so the cut takes the same word and leaves the space before
    // it.
    gui.Chord({VK_CONTROL, 'X'});
    EXPECT_EQ(Text(edit), u"one ");
    gui.Press(VK_HOME);
    gui.Chord({VK_CONTROL, 'V'});
    EXPECT_EQ(Text(edit), u"twoone ");
    gui.Chord({VK_CONTROL, 'Z'});
    EXPECT_EQ(Text(edit), u"one ");
    gui.Press(VK_END);
    gui.Type(u"six");
    // "one six" loses its last letter here and its first by the Delete below, which gives "ne si".
    gui.Press(VK_BACK);
    gui.Press(VK_HOME);
    gui.Press(VK_DELETE);
    EXPECT_EQ(Text(edit), u"ne si");
    // The run of typing was one step; the deletes after it are undone first, singly.
    SendMessageW(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(edit), u"one si");
    // The undo above gave back only the "o", so earlier steps must still be waiting.
    EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), TRUE);
    SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), FALSE);
}

// A right click shows the edit's own menu, whose Paste pastes; a procedure before the edit's that
// takes WM_CONTEXTMENU (a subclass, as the framework's controls are) keeps it from showing.
TEST_F(EditTest, ContextMenuUnlessTheMessageIsTaken) {
    HWND edit = MakeEdit(ES_AUTOHSCROLL, u"text");
    // The caret at 0 makes the pasted "more " land in front of "text".
    SendMessageW(edit, EM_SETSEL, 0, 0);
    platform::controls::PutClipboardText(edit, u"more ");
    int menuWaits = 0;
    // The menu runs its own message loop inside the click, so the key for it has to be injected
    // from this hook. A second wait would mean that the menu is still open, and EndMenu then keeps
    // the test from hanging.
    gui.OnModalIdle([&] {
        if (++menuWaits == 1) {  // the access key of Paste, into the menu loop's own queue
            platform::user::InjectKey('P', false);
            platform::user::InjectKey('P', true);
        } else
            EndMenu();
    });
    gui.Click(edit, POINT{20, 5}, 2);
    gui.RunUntilIdle();
    EXPECT_EQ(menuWaits, 1);
    EXPECT_EQ(Text(edit), u"more text");

    // The replacement procedure must be a plain function pointer, so its lambda can capture
    // nothing and reaches the old procedure through a static.
    static WNDPROC original = nullptr;
    original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            return m == WM_CONTEXTMENU ? 0 : CallWindowProcW(original, h, m, w, l);
        })));
    menuWaits = 0;
    gui.Click(edit, POINT{20, 5}, 2);
    gui.RunUntilIdle();
    // The hook ran no more, so no menu loop was entered at all.
    EXPECT_EQ(menuWaits, 0);
    // The hook refers to menuWaits, a local variable, and must be gone before the test returns.
    gui.OnModalIdle(nullptr);
}

TEST_F(EditTest, ReadOnlyRefusesTypingButCopies) {
    HWND edit = MakeEdit(ES_READONLY, u"fixed");
    std::size_t beeps = gui.Screen().Beeps().size();
    gui.Type(u"x");
    gui.Press(VK_DELETE);
    SendMessageW(edit, WM_CUT, 0, 0);
    EXPECT_EQ(Text(edit), u"fixed");
    // Typing, Delete and WM_CUT all leave the text alone, and together they add a single beep.
    EXPECT_EQ(gui.Screen().Beeps().size(), beeps + 1);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    gui.Chord({VK_CONTROL, 'C'});
    EXPECT_EQ(Clipboard(), u"fixed");
    // Read-only edits take the static colours.
    std::vector<UINT> asked;
    spy().react = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // The colour messages have consecutive numbers, so this range catches a request for any
        // kind of control, not just the expected one.
        if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC)
            asked.push_back(msg);
        return std::nullopt;
    };
    PaintLines(edit);
    EXPECT_EQ(asked, std::vector<UINT>{WM_CTLCOLORSTATIC});
    spy().react = nullptr;
}

TEST_F(EditTest, MultiLineKeepsCrLfAndMovesByLines) {
    HWND edit = MakeEdit(ES_MULTILINE | ES_AUTOHSCROLL | ES_WANTRETURN, u"", {10, 10, 210, 110});
    gui.Type(u"ab");
    gui.Press(VK_RETURN);
    gui.Type(u"cde");
    EXPECT_EQ(Text(edit), u"ab\r\ncde");
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 1, 0), 4);
    // EM_LINELENGTH takes a character position, not a line number; position 4 lies in "cde".
    EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, 4, 0), 3);
    gui.Press(VK_UP);
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD{2}, DWORD{2}));  // the end of the shorter line
    gui.Press(VK_RIGHT);
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD{4}, DWORD{4}));  // over the line end at once
    gui.Press(VK_BACK);
    EXPECT_EQ(Text(edit), u"abcde");
    EXPECT_EQ(SendMessageW(edit, WM_GETDLGCODE, 0, 0), 0x8D);
    HWND single = Make(u"EDIT", 0, {10, 120, 110, 140}, u"", 101);
    // The single-line reply lacks one bit, 0x04, of the multi-line one.
    EXPECT_EQ(SendMessageW(single, WM_GETDLGCODE, 0, 0), 0x89);
}

TEST_F(EditTest, MultiLineWrapsWordsWithoutHorizontalScrolling) {
    // 10 letters fit the 100-pixel format rectangle (102 wide less the margins).
    HWND edit = MakeEdit(ES_MULTILINE, u"aaaa bbbb cccc", {10, 10, 112, 110});
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 2);
    // "aaaa bbbb " is ten characters, so the space before the break belongs to the first line and
    // the second starts at 10.
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 1, 0), 10);
    EXPECT_EQ(Text(edit), u"aaaa bbbb cccc");  // wrapping adds no line ends
}

// Three lines show (30 pixels of 10-pixel lines); the caret's line is kept in view.
TEST_F(EditTest, MultiLineScrollsToTheCaretAndByTheBar) {
    HWND edit = MakeEdit(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, u"", {10, 10, 210, 40});
    gui.Type(u"1\r2\r3\r4\r5");
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 5);
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &si));
    // The bar counts lines from 0, so five lines end at 4; with a page of 3 its last position is
    // again 2.
    EXPECT_EQ(si.nMax, 4);
    EXPECT_EQ(si.nPage, 3u);
    EXPECT_EQ(si.nPos, 2);
    SendMessageW(edit, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_EQ(GetScrollPos(edit, SB_VERT), 0);
    // The bar moved the view to the top; moving the caret to the end brings the last lines back.
    gui.Chord({VK_CONTROL, VK_END});
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
    auto notes = Notes(edit);
    EXPECT_NE(std::find(notes.begin(), notes.end(), EN_VSCROLL), notes.end());
}

TEST_F(EditTest, PasswordShowsStarsAndKeepsItsTextIn) {
    HWND edit = MakeEdit(ES_PASSWORD | ES_AUTOHSCROLL);
    gui.Type(u"secret");
    EXPECT_EQ(Text(edit), u"secret");
    EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), u'*');
    auto lines = PaintLines(edit);
    EXPECT_TRUE(AnyLineHas(lines, "'******'")) << ::testing::PrintToString(lines);
    for (const auto& line : lines)
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    // Known text on the clipboard shows whether any of the four ways to copy or cut gets through.
    platform::controls::PutClipboardText(nullptr, u"before");
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_COPY, 0, 0);
    SendMessageW(edit, WM_CUT, 0, 0);
    gui.Chord({VK_CONTROL, 'C'});
    gui.Chord({VK_SHIFT, VK_DELETE});
    EXPECT_EQ(Clipboard(), u"before");
    EXPECT_EQ(Text(edit), u"secret");
    // The text lives only in the control's own wiped buffers, never in the window's text.
    char16_t own[16] = {};
    // Calling the default procedure directly passes by the control's own answer to WM_GETTEXT.
    EXPECT_EQ(DefWindowProcW(edit, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(own)), 0);
    // Typing over the selection replaces the text.
    gui.Type(u"x");
    EXPECT_EQ(Text(edit), u"x");
}

TEST_F(EditTest, CaretFollowsTheSelectionAndFocus) {
    HWND edit = MakeEdit(ES_AUTOHSCROLL, u"abc");
    SendMessageW(edit, EM_SETSEL, 2, 2);
    POINT caret{};
    GetCaretPos(&caret);
    // Two letters of 10 pixels after the 1-pixel margin put the caret at 21.
    EXPECT_EQ(caret.x, 1 + 20);
    EXPECT_EQ(Notes(edit), std::vector<WORD>{});
    HWND other = Make(u"EDIT", 0, {10, 120, 110, 140}, u"", 101);
    SetFocus(other);
    gui.RunUntilIdle();
    // Notes filters by control, so the EN_SETFOCUS of the other edit does not appear here.
    EXPECT_EQ(Notes(edit), std::vector<WORD>{EN_KILLFOCUS});
}

}  // namespace
}  // namespace control_tests
