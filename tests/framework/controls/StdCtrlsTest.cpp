// Standard controls over the headless platform: an edit steering its list box, check boxes and
// radio buttons, combo-box drop-downs, default and cancel buttons, scroll bars, labels and list
// boxes, each read back from its window.

#include "../AppFixture.h"

#include <string>

#include "framework/controls/ComCtrls.h"
#include "framework/Dragging.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Streams.h"
#include "platform/Clipboard.h"
#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"
#include "platform/Keyboard.h"
#include "platform/core/Input.h"
#include "resc/FormCompiler.h"

namespace app_tests {
namespace {

// Places standard controls on a form, acts on them through setters, keys, clicks or messages, and
// then compares the control's own state with what its window reports. Notify plays the part of
// Windows by sending a control's notification to the form, which must pass it back to the control.
// LinkedEditTest adds an edit tied to a list box that shows exactly four items. Input may be
// queued, so several tests drain the messages before they look. Settings shared by the whole
// program, such as the interface scaler, are put back within the test that changes them.
class StdControlsTest : public ControlsOnFormTest {
protected:
    void Notify(TWinControl* control, UINT msg, WPARAM wParam) {
        // The control's handle goes in lParam, where the form finds out which child the
        // notification concerns.
        SendMessageW(main->Handle(), msg, wParam, reinterpret_cast<LPARAM>(control->Handle()));
    }
    // Numbering starts at 0, so the text "item 7" stands at index 7. The linked list tests rely on
    // that.
    static void AddItems(TStrings& items, int count, const std::string& prefix = "item ") {
        for (int i = 0; i < count; ++i)
            items.Add(prefix + std::to_string(i));
    }
};

// ---- Edit and its linked list

class LinkedEditTest : public StdControlsTest {
protected:
    void SetUp() override {
        StdControlsTest::SetUp();
        edit = Place<TEdit>(10, 10, 120, 25);
        list = Place<TListBox>(10, 40, 120, 68);
        AddItems(list->Items, 10);
        edit->LinkedListBox = list;
        RECT client = list->ClientArea();
        // Makes the client area four items high while keeping the border. With a height of 68, a
        // client of 62 and items of 16, the new height is 68 + 64 - 62 = 70.
        list->SetHeight(list->Height() + 4 * list->ItemHeight() - (client.bottom - client.top));
        client = list->ClientArea();
        // The paging test counts on a page of exactly four, so the set-up stops here if the resize
        // did not give it.
        ASSERT_EQ((client.bottom - client.top) / list->ItemHeight(), 4) << "four items show";
        Focus(edit);
    }
    // Brings list and edit into a known state, where the text may differ from the selected item on
    // purpose. Draining the queue keeps late messages from mixing with the key pressed next.
    void Show(int top, int index, const std::string& text) {
        list->SetTopIndex(top);
        list->SetItemIndex(index);
        edit->SetText(text);
        app->DrainMessages();
    }
    TEdit* edit = nullptr;
    TListBox* list = nullptr;
};

// A page of four moves by 4 - 1 = 3, from item 2 to item 5. With ten items the top may go as far
// as 6, so item 5 can really become the top one.
TEST_F(LinkedEditTest, PageDownMovesAPageLessOneAndMakesTheItemTheTopOne) {
    Show(0, 2, "item 2");
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    Press(VK_NEXT);
    EXPECT_EQ(list->GetItemIndex(), 5);
    EXPECT_EQ(list->GetTopIndex(), 5);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(edit->SelStart(), 0);
    EXPECT_EQ(edit->SelLength(), 6) << "the whole text is selected";
}

// Item 5 is selected but the edit says "item 7", so the first key only brings the list into line
// with the text. The second one moves on from there.
TEST_F(LinkedEditTest, TypedTextOfAListedItemIsSelectedBeforeTheKeyMoves) {
    Show(4, 5, "item 7");
    Press(VK_DOWN);
    EXPECT_EQ(list->GetItemIndex(), 7) << "the typed item, no move";
    Press(VK_DOWN);
    EXPECT_EQ(list->GetItemIndex(), 8);
    EXPECT_EQ(edit->Text(), "item 7") << "moves leave the text to the list's click handler";
}

TEST_F(LinkedEditTest, WithNothingSelectedASteeringKeySelectsTheTopItem) {
    for (BYTE key : {VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT}) {
        SCOPED_TRACE(key);
        // Set up again for each key, because the key before has selected an item and filled the
        // edit.
        Show(3, -1, "");
        Press(key);
        EXPECT_EQ(list->GetItemIndex(), 3);
        EXPECT_EQ(edit->Text(), "item 3");
    }
    // Unlike plain End, which stays with the edit in the next test, End with Ctrl goes to the
    // list.
    Show(3, -1, "");
    Chord(VK_CONTROL, VK_END);
    EXPECT_EQ(list->GetItemIndex(), 3) << "Ctrl+End steers too";
}

TEST_F(LinkedEditTest, EditingKeysAndCtrlPageDownStayWithTheEdit) {
    for (BYTE key : {VK_HOME, VK_END, VK_LEFT, VK_RIGHT}) {
        SCOPED_TRACE(key);
        Show(0, 2, "item 2");
        Press(key);
        EXPECT_EQ(list->GetItemIndex(), 2);
    }
    // The list starts at item 2 with item 0 on top. Both must stay, since paging would have moved
    // the selection and the top.
    Show(0, 2, "item 2");
    Chord(VK_CONTROL, VK_NEXT);
    EXPECT_EQ(list->GetItemIndex(), 2);
    EXPECT_EQ(list->GetTopIndex(), 0);
}

// ---- Edit

TEST_F(StdControlsTest, ControlsReadFromFormTextTakeTheirBoundsTextsAndTabOrder) {
    // The reader creates the controls by class name, so the classes have to be registered before
    // the data is read.
    RegisterStdControls();
    RegisterPanelClasses();
    formc::Schema schema;
    schema.Load(std::string(QUILLORA_SOURCE_DIR) + "/resources/forms/Schema.txt");
    formc::FormSet forms(schema);
    forms.AddText("object Root: TPanel\n"
                  "  object OK: TButton\n"
                  "    Left = 10\n    Top = 20\n    Width = 75\n    Height = 25\n"
                  "    Caption = 'OK'\n    Hint = 'Closes the box'\n    TabOrder = 1\n"
                  "    Font.Height = -16\n    Font.Style = [fsBold, fsItalic]\n"
                  "  end\n"
                  "  object Entry: TEdit\n"
                  "    Align = alTop\n    Text = 'abc'\n    Enabled = False\n    TabOrder = 0\n"
                  "  end\n"
                  "end\n",
                  "Root.qfm");
    const std::string bytes = forms.Compile("TPanel");
    auto* root = Place<TPanel>(0, 0, 300, 200);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    // Back to the start, since writing left the position behind the last byte.
    stream.MoveTo(0);
    stream.ReadFormData(root);

    auto* ok = dynamic_cast<TButton*>(FindComponent(root, "OK"));
    auto* entry = dynamic_cast<TEdit*>(FindComponent(root, "Entry"));
    // The pointers are null when a component is missing or has another class. The assertions stop
    // the test before they are used.
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(ok->Parent(), root);
    EXPECT_EQ(ok->BoundsRect().left, 10);
    EXPECT_EQ(ok->BoundsRect().top, 20);
    EXPECT_EQ(ok->Width(), 75);
    EXPECT_EQ(ok->Height(), 25);
    EXPECT_EQ(ok->GetTextW(), u"OK");
    EXPECT_EQ(ok->Hint, "Closes the box");
    EXPECT_EQ(ok->Font.Height(), -16);
    EXPECT_EQ(ok->Font.Style(), fsBold | fsItalic);
    EXPECT_EQ(entry->Align(), alTop);
    EXPECT_EQ(entry->GetTextW(), u"abc");
    EXPECT_FALSE(entry->Enabled);
    EXPECT_EQ(root->TabSequence(), (std::vector<TWinControl*>{entry, ok}));
}

// The setters run while a window exists, and the values are then read from a second window. This
// shows that the control keeps them itself and hands them over when it creates a window.
TEST_F(StdControlsTest, EditPropertiesReachTheWindowAndSurviveRecreation) {
    auto* edit = Place<TEdit>(10, 10, 120, 40);
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    edit->SetMaxLength(5);
    edit->SetReadOnly(true);
    edit->SetText("abc");
    EXPECT_EQ(changes, 1);
    // Giving the new window its text could look like typing. The change count must stay at 1.
    edit->RecreateWindow();
    EXPECT_EQ(changes, 1) << "creating the window is no change";
    EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETLIMITTEXT, 0, 0), 5);
    EXPECT_TRUE(GetWindowLongPtrW(edit->Handle(), GWL_STYLE) & ES_READONLY);
    EXPECT_FALSE(GetWindowLongPtrW(edit->Handle(), GWL_STYLE) & WS_BORDER);
    EXPECT_TRUE(GetWindowLongPtrW(edit->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(edit->Text(), "abc");

    // Measures the edit's font independently to check the automatic height. A text height of 13
    // with borders of 1 gives 13 + 8 = 21, well below the 40 the edit was placed with.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, edit->Font.GetHandle());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(edit->Height(), tm.tmHeight + 8 * GetSystemMetrics(SM_CYBORDER)) << "the new window fits the font";
}

TEST_F(StdControlsTest, APasswordIsNeitherCopiedNorDraggedOut) {
    auto* edit = Place<TEdit>(10, 10, 120, 25);
    // The text is there before the password character, so setting the character has to carry it
    // over.
    edit->SetText("secret");
    edit->SetPasswordChar('*');
    EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), '*');
    EXPECT_EQ(edit->Text(), "secret") << "the text is set again under the new character";

    ASSERT_TRUE(OpenClipboard(main->Handle()));
    // Emptied first, so that text found on the clipboard afterwards could only have come from the
    // edit.
    EmptyClipboard();
    CloseClipboard();
    edit->SelectAll();
    SendMessageW(edit->Handle(), WM_COPY, 0, 0);
    // Cutting must fail as a whole: nothing reaches the clipboard and the selected text is not
    // deleted either.
    SendMessageW(edit->Handle(), WM_CUT, 0, 0);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(edit->Text(), "secret");

    // With this mode a press would normally begin a drag, as the list box test below shows. The
    // password edit must not start one.
    edit->DragStartMode = 1;
    edit->Deliver(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(edit->IsDragged());
    edit->Deliver(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// The hint is worked out again with each new text. One that fits clears it, and one wider than the
// 60 pixels of the edit becomes the hint.
TEST_F(StdControlsTest, AFullTextHintShowsOnlyATextWiderThanTheEdit) {
    auto* edit = Place<TEdit>(10, 10, 60, 25);
    edit->FullTextHint = true;
    edit->SetText("short");
    EXPECT_EQ(edit->Hint, "");
    edit->SetText("a text far too long for this edit");
    EXPECT_EQ(edit->Hint, "a text far too long for this edit");
}

// ---- Check boxes and radio buttons

TEST_F(StdControlsTest, AGrayedCheckBoxCyclesThroughItsStatesOnClicks) {
    auto* box = Place<TCheckBox>(10, 10, 100, 17);
    box->SetText("Grayed");
    box->AllowGrayed = true;
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    struct Step {
        TCheckBoxState state;
        LRESULT check;
    } steps[] = {{cbGrayed, BST_INDETERMINATE}, {cbChecked, BST_CHECKED}, {cbUnchecked, BST_UNCHECKED}};
    for (const Step& step : steps) {
        gui.Click(box->Handle(), {5, 5});
        app->DrainMessages();
        EXPECT_EQ(box->State(), step.state);
        EXPECT_EQ(SendMessageW(box->Handle(), BM_GETCHECK, 0, 0), step.check);
    }
    EXPECT_EQ(clicks, 3);

    box->SetState(cbChecked);
    box->RecreateWindow();
    EXPECT_EQ(SendMessageW(box->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED) << "the state outlives the window";
}

// The height for one line serves as the measure. If a line takes the text height plus two borders
// of 1, then 2 * oneLine - 4 is exactly two text heights, the least that both lines need.
TEST_F(StdControlsTest, ACheckBoxCaptionWithALineBreakShowsBothLines) {
    auto* box = Place<TCheckBox>(10, 10, 100, 17);
    box->SetText("Short");
    const int oneLine = box->Height();
    box->SetText("A first line that is long\rSecond");
    EXPECT_GE(box->Height(), 2 * oneLine - 4) << "as high as both lines";
    // The same characters without the break. Measuring the whole caption as one line would make
    // both boxes equally wide.
    auto* joined = Place<TCheckBox>(10, 40, 100, 17);
    joined->SetText("A first line that is longSecond");
    EXPECT_LT(box->Width(), joined->Width()) << "as wide as the wider line";
}

// Radio buttons exclude each other only within one parent. The one in the group box was checked
// after a, and neither that nor the click on b changes the other group.
TEST_F(StdControlsTest, CheckingARadioButtonClearsItsSiblingsOnly) {
    auto* a = Place<TRadioButton>(10, 10, 100, 17);
    auto* b = Place<TRadioButton>(10, 30, 100, 17);
    auto* group = Place<TGroupBox>(150, 10, 150, 100);
    auto* elsewhere = Place<TRadioButton>(10, 30, 100, 17, group);
    a->SetChecked(true);
    elsewhere->SetChecked(true);
    // Tab should reach a group at its chosen button, so the tab stop moves together with the
    // check.
    EXPECT_TRUE(a->TabStop()) << "a checked radio button is a tab stop";
    EXPECT_FALSE(b->TabStop());

    gui.Click(b->Handle(), {5, 5});
    app->DrainMessages();
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    EXPECT_EQ(SendMessageW(a->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(a->TabStop());
    EXPECT_TRUE(elsewhere->Checked()) << "another parent's buttons stay";
}

// Alt and a radio button's access key choose that option, as in the Zoom dialog's "&1"
// buttons: the key focused the button and left the other one checked.
TEST_F(StdControlsTest, ARadioButtonsAccessKeyChoosesIt) {
    auto* one = Place<TRadioButton>(10, 10, 100, 17);
    auto* two = Place<TRadioButton>(10, 30, 100, 17);
    one->SetText("&1 page");
    two->SetText("&2 pages");
    two->SetChecked(true);
    int clicks = 0;
    one->OnClick = [&](TObject*) { ++clicks; };
    // The focus starts on the checked button, so the key has to move both the focus and the check.
    Focus(two);
    Chord(VK_MENU, '1');
    EXPECT_EQ(GetFocus(), one->Handle());
    EXPECT_TRUE(one->Checked());
    EXPECT_FALSE(two->Checked());
    EXPECT_EQ(SendMessageW(one->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(clicks, 1);
}

TEST_F(StdControlsTest, CheckBoxesAreSizedToTheirCaption) {
    auto* box = Place<TCheckBox>(10, 10, 100, 17);
    box->AdjustBounds();
    EXPECT_EQ(box->Width(), 17) << "an empty caption gives the glyph alone";
    // Doubling makes the scaling easy to see: the glyph's 17 becomes 34. The scaler is taken away
    // again before the caption is measured.
    SetUiScaler([](int size) { return size * 2; });
    box->AdjustBounds();
    EXPECT_EQ(box->Width(), 34);
    SetUiScaler(nullptr);

    // The ampersand only marks the access key, so the width is that of "Wrap" plus three borders
    // and the 17 for the glyph.
    box->SetText("&Wrap");
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, box->Font.GetHandle());
    SIZE size{};
    GetTextExtentPoint32W(dc, u"Wrap", 4, &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(box->Width(), size.cx + 3 * GetSystemMetrics(SM_CXBORDER) + 17);
    EXPECT_EQ(box->Height(), size.cy + 2 * GetSystemMetrics(SM_CYBORDER));
    EXPECT_EQ(box->Left(), 10);
}

// ---- Combo box

TEST_F(StdControlsTest, ADroppedListShowsUpToDropDownCountRowsAndIsWideEnough) {
    auto* combo = Place<TComboBox>(10, 10, 100, 25);
    combo->SetStyle(csDropDownList);
    AddItems(combo->Items, 40, "a rather long item number ");
    combo->SetDroppedDown(true);
    app->DrainMessages();
    ASSERT_TRUE(combo->GetDroppedDown());
    RECT r;
    GetWindowRect(combo->ListHandle(), &r);
    int itemHeight = static_cast<int>(SendMessageW(combo->Handle(), CB_GETITEMHEIGHT, 0, 0));
    EXPECT_EQ(r.bottom - r.top, 30 * itemHeight + 2);
    int widest = 0;
    // Finds the widest item by measuring all forty, because the digits at the end need not be
    // equally wide.
    for (int i = 0; i < 40; ++i)
        widest = std::max(widest, MeasureTextWidth(combo, combo->Items.GetWide(i)));
    EXPECT_EQ(r.right - r.left, widest + 6 + GetSystemMetrics(SM_CXVSCROLL)) << "the scroll bar is counted in";
    combo->SetDroppedDown(false);
}

// The edit and the list of a drop-down combo box take the combo's own colours: its font's for the
// text and its brush behind it.
TEST_F(StdControlsTest, AComboBoxsChildrenTakeItsColours) {
    auto* combo = Place<TComboBox>(10, 10, 100, 25);
    combo->SetColor(RGB(255, 255, 200));
    combo->Font.SetColor(RGB(128, 0, 0));
    app->DrainMessages();
    ASSERT_NE(combo->EditHandle(), nullptr);
    HDC dc = GetDC(combo->EditHandle());
    for (auto [message, child] : {std::pair{WM_CTLCOLOREDIT, combo->EditHandle()},
                                  std::pair{WM_CTLCOLORLISTBOX, combo->ListHandle()}}) {
        // Clears both colours before each message, so the values left by the first child cannot
        // pass for those of the second.
        SetTextColor(dc, 0);
        SetBkColor(dc, 0);
        // Windows asks the parent of a control for its colours, so the message goes to the combo
        // box with the child's handle in lParam. The answer is the background brush, and the text
        // colours are set on the device context.
        const LRESULT brush = SendMessageW(combo->Handle(), message, reinterpret_cast<WPARAM>(dc),
                                           reinterpret_cast<LPARAM>(child));
        EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), combo->Brush.GetHandle()) << message;
        EXPECT_EQ(GetTextColor(dc), RGB(128, 0, 0)) << message;
        EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 200)) << message;
    }
    ReleaseDC(combo->EditHandle(), dc);
}

// Down moves the selection from 1 to 2 while the list is open, and Esc only closes it. The choice
// is reported once, not for the key and the closing separately.
TEST_F(StdControlsTest, EscAfterMovingWithTheKeysKeepsTheItemReached) {
    auto* combo = Place<TComboBox>(10, 10, 100, 25);
    combo->SetStyle(csDropDownList);
    AddItems(combo->Items, 5);
    combo->SetItemIndex(1);
    int clicks = 0, changes = 0;
    combo->OnClick = [&](TObject*) { ++clicks; };
    combo->OnChange = [&](TObject*) { ++changes; };
    Focus(combo);
    combo->SetDroppedDown(true);
    Press(VK_DOWN);
    Press(VK_ESCAPE);
    EXPECT_FALSE(combo->GetDroppedDown());
    EXPECT_EQ(combo->GetItemIndex(), 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(StdControlsTest, TheKeysOnAClosedComboChooseAtOnce) {
    auto* combo = Place<TComboBox>(10, 10, 100, 25);
    combo->SetStyle(csDropDownList);
    AddItems(combo->Items, 5);
    combo->SetItemIndex(1);
    int clicks = 0, changes = 0;
    combo->OnClick = [&](TObject*) { ++clicks; };
    combo->OnChange = [&](TObject*) { ++changes; };
    Focus(combo);
    // With the list closed there is no later confirmation, so the key must both choose and report
    // at once.
    Press(VK_DOWN);
    EXPECT_FALSE(combo->GetDroppedDown());
    EXPECT_EQ(combo->GetItemIndex(), 2);
    EXPECT_EQ(combo->Text(), combo->Items.Get(2));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(changes, 1);
    combo->SetItemIndex(4);
    EXPECT_EQ(changes, 1) << "setting the selection from code is no choice";
    // The choice is the box's CBN_SELENDOK; the CBN_SELCHANGE behind it chooses nothing again.
    combo->Deliver(CN_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(StdControlsTest, TheWheelChangesAComboOnlyThroughItsFocusedEdit) {
    auto* list = Place<TComboBox>(10, 10, 100, 25);
    list->SetStyle(csDropDownList);
    auto* edit = Place<TComboBox>(10, 50, 100, 25);
    for (TComboBox* combo : {list, edit}) {
        AddItems(combo->Items, 5);
        combo->SetItemIndex(1);
    }
    // Moves the cursor over the box before sending one notch down, so that the cursor and the
    // coordinates in the message agree.
    auto wheelOver = [](TComboBox* combo) {
        const POINT p = combo->ClientToScreenPoint({10, 5});
        SetCursorPos(p.x, p.y);
        SendMessageW(combo->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(p.x, p.y));
    };
    Focus(list);
    wheelOver(list);
    EXPECT_EQ(list->GetItemIndex(), 1) << "a turn over a closed list chooses nothing";
    wheelOver(edit);
    EXPECT_EQ(edit->GetItemIndex(), 1) << "nor over a box whose edit has no focus";
    // The focus goes to the inner edit window, not to the combo box around it. Only then does the
    // notch move the selection from 1 to 2.
    SetFocus(edit->EditHandle());
    app->DrainMessages();
    wheelOver(edit);
    EXPECT_EQ(edit->GetItemIndex(), 2);
}

TEST_F(StdControlsTest, ComboItemsSurviveRecreationAndSorting) {
    auto* combo = Place<TComboBox>(10, 10, 100, 25);
    for (const char* item : {"pear", "apple", "fig"})
        combo->Items.Add(item);
    // The object is attached to "pear" at index 0 and must be found at index 2 once the sorting
    // has moved the item.
    combo->Items.PutObject(0, combo);
    combo->SetSorted(true);
    ASSERT_EQ(combo->Items.Count(), 3);
    EXPECT_EQ(combo->Items.Get(0), "apple");
    EXPECT_EQ(combo->Items.Get(2), "pear");
    EXPECT_EQ(combo->Items.GetObject(2), combo) << "objects go with their items";
    // In this style the text need not match an item. Clearing the items must therefore not touch
    // it.
    combo->SetText("typed");
    combo->Items.Clear();
    EXPECT_EQ(combo->Items.Count(), 0);
    EXPECT_EQ(combo->Text(), "typed") << "clearing the items keeps the text";
}

TEST_F(StdControlsTest, OwnerDrawnItemsDrawSelectedInTheHighlightColour) {
    auto* combo = Place<TComboBox>(10, 10, 100, 25);
    combo->SetStyle(csOwnerDrawFixed);
    combo->Items.Add("x");
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 60, 20);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    // Stands in for the structure Windows passes when an item needs drawing, filled with just the
    // type, window, context, rectangle and state.
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.hwndItem = combo->Handle();
    item.hDC = dc;
    item.rcItem = {0, 0, 60, 20};
    struct Case {
        UINT state;
        int colour;
    } cases[] = {{ODS_SELECTED, COLOR_HIGHLIGHT}, {0, COLOR_WINDOW}};
    for (const Case& c : cases) {
        item.itemState = c.state;
        combo->Deliver(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
        // The sampled pixel lies well to the right of the single letter, so it shows the
        // background of the item and not its text.
        EXPECT_EQ(GetPixel(dc, 50, 10), GetSysColor(c.colour)) << c.state;
    }
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// ---- Buttons

TEST_F(StdControlsTest, EnterClicksTheDefaultButtonAndEscTheCancelButton) {
    auto* edit = Place<TEdit>(10, 10, 100, 25);
    auto* ok = Place<TButton>(10, 50, 75, 22);
    auto* cancel = Place<TButton>(100, 50, 75, 22);
    ok->SetDefault(true);
    ok->ModalResult = 1;
    cancel->Cancel = true;
    cancel->ModalResult = 2;
    Focus(edit);
    Press(VK_RETURN);
    EXPECT_EQ(main->ModalResult, 1);
    Press(VK_ESCAPE);
    EXPECT_EQ(main->ModalResult, 2);

    // Reset, since the value 2 from Esc would hide whether Enter reached the default button again.
    main->ModalResult = 0;
    auto* hotKey = Place<THotKey>(10, 80, 100, 25);
    Focus(hotKey);
    Press(VK_RETURN);
    EXPECT_EQ(main->ModalResult, 0) << "a hot-key edit takes Enter itself";
    // The key stands in the second byte of the value: VK_RETURN is 13, so the result is 13 * 256 =
    // 3328 with no modifier bits set.
    EXPECT_EQ(hotKey->HotKey(), static_cast<std::uint32_t>(VK_RETURN) << 8);
}

TEST_F(StdControlsTest, AnAcceleratorClicksTheButton) {
    auto* edit = Place<TEdit>(10, 10, 100, 25);
    auto* button = Place<TButton>(10, 50, 75, 22);
    button->SetText("&Open");
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    Focus(edit);
    // The focus is in the edit, so the key has to find the button through the form.
    Chord(VK_MENU, 'O');
    EXPECT_EQ(clicks, 1);
    button->SetEnabled(false);
    Chord(VK_MENU, 'O');
    EXPECT_EQ(clicks, 1) << "a disabled button stays";
}

TEST_F(StdControlsTest, TheDefaultFrameFollowsTheFocus) {
    auto* edit = Place<TEdit>(10, 10, 100, 25);
    // The recording variant logs the messages it receives, which the last check needs to prove
    // that a message was not sent.
    auto* first = Place<Recording<TButton>>(10, 50, 75, 22);
    auto* second = Place<TButton>(100, 50, 75, 22);
    first->SetDefault(true);
    // Masks the style down to the button type, as the other bits say nothing about the default
    // frame.
    auto style = [](TButton* b) { return GetWindowLongPtrW(b->Handle(), GWL_STYLE) & BS_TYPEMASK; };
    Focus(edit);
    EXPECT_TRUE(first->Active);
    EXPECT_EQ(style(first), BS_DEFPUSHBUTTON);
    Focus(second);
    EXPECT_FALSE(first->Active);
    EXPECT_TRUE(second->Active);
    EXPECT_EQ(style(first), BS_PUSHBUTTON);
    EXPECT_EQ(style(second), BS_DEFPUSHBUTTON);
    Focus(edit);
    EXPECT_TRUE(first->Active);
    // The focus is already on the edit. The log is emptied and the same notice is sent once more,
    // so a style message found now would be a needless repaint.
    first->Log.clear();
    main->Deliver(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(edit));
    EXPECT_FALSE(first->Got(BM_SETSTYLE)) << "no style message without a change";
}

// ---- Scroll bar

TEST_F(StdControlsTest, ScrollCodesMoveThePositionWithinTheRange) {
    auto* bar = Place<TScrollBar>(10, 10, 200, 17);
    bar->LargeChange = 10;
    int changes = 0;
    bar->OnChange = [&](TObject*) { ++changes; };
    struct Case {
        int from;
        WORD code;
        int to;
    } cases[] = {{100, SB_LINEDOWN, 100}, {100, SB_LINEUP, 99}, {50, SB_PAGEDOWN, 60},
                 {95, SB_PAGEDOWN, 100}, {50, SB_TOP, 0},     {50, SB_BOTTOM, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        bar->SetPosition(c.from);
        // Setting the start position may itself count as a change, so the counter starts afresh
        // before the scroll code is sent.
        changes = 0;
        Notify(bar, WM_HSCROLL, c.code);
        EXPECT_EQ(bar->Position(), c.to);
        EXPECT_EQ(GetScrollPos(bar->Handle(), SB_CTL), c.to);
        EXPECT_EQ(changes, c.from == c.to ? 0 : 1);
    }
    // Turning the bar swaps its width and height. The position of 100 comes from the last case and
    // has to reach the new window.
    bar->SetKind(sbVertical);
    EXPECT_EQ(bar->Width(), 17);
    EXPECT_EQ(bar->Height(), 200);
    EXPECT_TRUE(GetWindowLongPtrW(bar->Handle(), GWL_STYLE) & SBS_VERT);
    EXPECT_EQ(GetScrollPos(bar->Handle(), SB_CTL), 100) << "the new window keeps the position";
}

// ---- Label

TEST_F(StdControlsTest, ALabelFitsItsTextAndItsAcceleratorDropsTheComboBox) {
    auto* label = Place<TLabel>(10, 10, 10, 10);
    auto* combo = Place<TComboBox>(10, 40, 100, 25);
    combo->SetStyle(csDropDownList);
    combo->Items.Add("one");
    // The width is measured without the ampersand, which is not shown as a character.
    label->SetText("&Name");
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, label->Font.GetHandle());
    SIZE size{};
    GetTextExtentPoint32W(dc, u"Name", 4, &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(label->Width(), size.cx + 4 * GetSystemMetrics(SM_CXBORDER));

    label->SetFocusControl(combo);
    // The lower-case letter matches the capital N of the caption. The label cannot take the focus
    // itself, so it passes it to the combo box and opens the list.
    EXPECT_EQ(main->Deliver(CM_DIALOGCHAR, 'n', 0), 1);
    EXPECT_EQ(GetFocus(), combo->Handle());
    EXPECT_TRUE(combo->GetDroppedDown());
    combo->SetDroppedDown(false);

    // The label holds only a pointer to the combo box and must let go of it here, or it would
    // point to freed memory.
    delete combo;
    EXPECT_EQ(label->FocusControl(), nullptr) << "a freed control is forgotten";
}

// ---- List box

TEST_F(StdControlsTest, ListBoxKeepsItemsTopAndIndexAcrossRecreation) {
    auto* list = Place<TListBox>(10, 10, 120, 68);
    for (char c = 'a'; c < 'a' + 20; ++c)
        list->Items.Add(std::string(1, c));
    list->Items.PutObject(7, list);
    list->SetTopIndex(5);
    list->SetItemIndex(7);
    // Windows takes the sort style only when a list box is created, so this setter needs a new
    // window. The items run from a to t and are already in order, so the indexes must stay the
    // same.
    list->SetSorted(true);
    EXPECT_EQ(list->Items.Count(), 20);
    EXPECT_EQ(list->GetTopIndex(), 5);
    EXPECT_EQ(list->GetItemIndex(), 7);
    EXPECT_EQ(list->GetSelectedObject(), list);
    EXPECT_TRUE(GetWindowLongPtrW(list->Handle(), GWL_STYLE) & LBS_SORT);
}

// A point just inside the second item gives 1, while points below the last item or left of the
// list give -1. The rectangle one past the last item is still defined; the one after it is empty.
TEST_F(StdControlsTest, ItemAtPosFindsItemsAndNothingBelowTheLast) {
    auto* list = Place<TListBox>(10, 10, 120, 100);
    AddItems(list->Items, 3);
    int h = list->ItemHeight();
    EXPECT_EQ(list->ItemAtPos({5, h + 1}), 1);
    EXPECT_EQ(list->ItemAtPos({5, 3 * h + 2}), -1);
    EXPECT_EQ(list->ItemAtPos({-1, 1}), -1);
    RECT below = list->ItemRect(3);
    EXPECT_EQ(below.top, 3 * h) << "the rectangle under the last item";
    RECT none = list->ItemRect(4);
    EXPECT_TRUE(IsRectEmpty(&none));
}

TEST_F(StdControlsTest, PressOnASelectedItemArmsADragAndKeepsTheSelection) {
    auto* list = Place<TListBox>(10, 10, 120, 100);
    list->SetMultiSelect(true);
    AddItems(list->Items, 5);
    list->SetSelected(1, true);
    list->SetSelected(3, true);
    list->DragStartMode = 1;
    int h = list->ItemHeight();
    // The press lands on item 1, one of the two selected. A plain click would reduce the selection
    // to that item, which would make dragging several items impossible.
    list->Deliver(WM_LBUTTONDOWN, 0, MAKELPARAM(5, h + 2));
    EXPECT_TRUE(list->IsDragged());
    EXPECT_EQ(list->GetSelCount(), 2);
    // The drag would otherwise go on into whatever runs next.
    AbortDragging();
}

// Selecting all four items is one action for the owner, so OnClick comes once and not for each
// item.
TEST_F(StdControlsTest, CtrlASelectsEveryItem) {
    auto* list = Place<TListBox>(10, 10, 120, 100);
    list->SetMultiSelect(true);
    list->SelectAllOnCtrlA = true;
    AddItems(list->Items, 4);
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    Focus(list);
    Chord(VK_CONTROL, 'A');
    EXPECT_EQ(list->GetSelCount(), 4);
    EXPECT_EQ(clicks, 1);
}

TEST_F(StdControlsTest, FullTextHintsNameOnlyItemsWiderThanTheList) {
    auto* list = Place<TListBox>(10, 10, 80, 100);
    list->FullTextHints = true;
    list->Items.Add("short");
    list->Items.Add("an item much wider than the list box");
    int h = list->ItemHeight();
    // The first point is on the second, wide item and the next on the short one. Moving there must
    // clear the hint that was set before.
    Hover(list, {5, h + 2});
    EXPECT_EQ(list->Hint, "an item much wider than the list box");
    Hover(list, {5, 2});
    EXPECT_EQ(list->Hint, "");
}

}  // namespace
}  // namespace app_tests

namespace app_tests {
namespace {

// The inner edit is a window of its own, so keys and pastes arrive there and not at the combo box.
// The control has to pick them up and raise its own events for them.
TEST_F(StdControlsTest, TheEditOfADropDownComboRoutesItsKeysAndPastesThroughTheControl) {
    auto* combo = Place<TComboBox>(10, 10, 120, 25);
    ASSERT_NE(combo->EditHandle(), nullptr);
    std::vector<WORD> keys;
    int changes = 0, pastes = 0;
    combo->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { keys.push_back(key); };
    combo->OnChange = [&](TObject*) { ++changes; };
    combo->OnPaste = [&](TObject*) { ++pastes; };
    SetFocus(combo->EditHandle());
    app->DrainMessages();
    Press('X');
    EXPECT_EQ(keys, std::vector<WORD>{'X'});
    // The key event carries the key code, which is the capital letter, while the character typed
    // without Shift is a small x.
    EXPECT_EQ(combo->Text(), "x");
    EXPECT_EQ(changes, 1);
    SendMessageW(combo->EditHandle(), WM_PASTE, 0, 0);
    EXPECT_EQ(pastes, 1);
    EXPECT_EQ(SendMessageW(combo->EditHandle(), EM_GETMARGINS, 0, 0), 0) << "no inner margins";
}

TEST_F(StdControlsTest, LoadingScalesTheItemHeightForTheInterfaceFont) {
    // Integer arithmetic decides the result: an item height of 16 gives 240 / 13 = 18, with the
    // remainder dropped.
    SetUiScaler([](int size) { return size * 15 / 13; });
    auto* list = new TListBox(main);
    auto* combo = new TComboBox(main);
    for (TComponent* c : {static_cast<TComponent*>(list), static_cast<TComponent*>(combo)}) {
        // Puts the control into the state it has while a form is being read, so that Loaded runs
        // as it does at the end of loading. Neither control has a parent or needs a window for
        // this.
        c->ComponentState |= csLoading;
        c->Loaded();
    }
    SetUiScaler(nullptr);
    EXPECT_EQ(list->ItemHeight(), 18);
    EXPECT_EQ(combo->ItemHeight(), 18);
}

TEST_F(StdControlsTest, AGroupBoxFramesItsChildrenBelowTheCaption) {
    auto* group = Place<TGroupBox>(10, 10, 200, 120);
    group->SetText("Options");
    auto* child = new TEdit(main);
    child->SetParent(group);
    // Filling the client area makes the child's bounds show the inner frame directly: one text
    // line plus 2 at the top, and 2 on the left and right, which together take 4 from the width.
    child->SetAlign(alClient);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, group->Font.GetHandle());
    SIZE size{};
    GetTextExtentPoint32W(dc, u"0", 1, &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    RECT client = group->ClientArea();
    EXPECT_EQ(child->Top(), size.cy + 2);
    EXPECT_EQ(child->Left(), 2);
    EXPECT_EQ(child->Width(), client.right - 4);
}

// A dialog asks a control through WM_GETDLGCODE which keys it wants. The memo never claims Tab
// here, and it claims Enter only while the text can be edited, so the read-only memo lets Enter
// reach the default button.
TEST_F(StdControlsTest, AMemoLeavesTabAndAReadOnlyMemoEnterToTheDialog) {
    auto* memo = Place<TMemo>(10, 10, 150, 80);
    memo->SetScrollBars(ssVertical);
    EXPECT_TRUE(GetWindowLongPtrW(memo->Handle(), GWL_STYLE) & WS_VSCROLL);
    EXPECT_TRUE(GetWindowLongPtrW(memo->Handle(), GWL_STYLE) & ES_MULTILINE);
    EXPECT_FALSE(memo->Deliver(WM_GETDLGCODE) & DLGC_WANTTAB);
    EXPECT_TRUE(memo->Deliver(WM_GETDLGCODE) & DLGC_WANTALLKEYS);
    memo->SetReadOnly(true);
    EXPECT_FALSE(memo->Deliver(WM_GETDLGCODE) & DLGC_WANTALLKEYS);
    auto* ok = Place<TButton>(10, 100, 75, 22);
    ok->SetDefault(true);
    ok->ModalResult = 1;
    Focus(memo);
    Press(VK_RETURN);
    EXPECT_EQ(main->ModalResult, 1);
}

}  // namespace
}  // namespace app_tests

namespace app_tests {
namespace {

// A form's handler as form resources name it: a published method's thunk.
struct HandlerOwner : TObject {
    int Changes = 0;
    // A plain function that gets the object as its first argument, so its address and the object
    // can be stored apart in a TMethod. The cast is valid only when the stored object is a
    // HandlerOwner.
    static void ChangeThunk(TObject* self, TObject*) { ++static_cast<HandlerOwner*>(self)->Changes; }
};

// Sets properties by name before a window exists, as a form reader does, and then checks that the
// window is created with them.
TEST_F(StdControlsTest, PublishedPropertiesSetByNameReachTheWindow) {
    RegisterStdControls();
    auto* combo = static_cast<TComboBox*>(FindClass("TComboBox")->Create(main));
    combo->SetParent(main);
    const TClass* cls = combo->ClassType();
    SetOrdinalProperty(combo, *FindPublishedProperty(cls, "Style"), csDropDownList);
    SetOrdinalProperty(combo, *FindPublishedProperty(cls, "DropDownCount"), 7);
    auto* items = static_cast<TStrings*>(FindPublishedProperty(cls, "Items")->GetObject(combo));
    items->Add("one");
    items->Add("two");
    HandlerOwner owner;
    // Joins the address of the thunk with the object it is to run on. The event then calls the
    // thunk with that owner as self.
    SetMethodProperty(combo, *FindPublishedProperty(cls, "OnChange"),
                      TMethod{reinterpret_cast<const void*>(&HandlerOwner::ChangeThunk), &owner});
    combo->EnsureWindow();
    // The two lowest bits hold the kind of combo box, and CBS_DROPDOWNLIST is the value 3.
    EXPECT_EQ(GetWindowLongPtrW(combo->Handle(), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
    EXPECT_EQ(SendMessageW(combo->Handle(), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(combo->DropDownCount, 7);
    combo->SetItemIndex(1);
    // The notification code belongs in the high word of wParam. Selecting from code raised no
    // event, so this message accounts for the single change.
    SendMessageW(main->Handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo->Handle()));
    EXPECT_EQ(owner.Changes, 1) << "the handler runs on its form";

    auto* edit = static_cast<TEdit*>(FindClass("TEdit")->Create(main));
    edit->SetParent(main);
    SetOrdinalProperty(edit, *FindPublishedProperty(edit->ClassType(), "MaxLength"), 12);
    SetOrdinalProperty(edit, *FindPublishedProperty(edit->ClassType(), "ReadOnly"), 1);
    edit->EnsureWindow();
    EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETLIMITTEXT, 0, 0), 12);
    EXPECT_TRUE(GetWindowLongPtrW(edit->Handle(), GWL_STYLE) & ES_READONLY);
}

}  // namespace
}  // namespace app_tests

namespace app_tests {
namespace {

// The handler runs in the middle of opening the list. Once it has given the focus to another
// control, the list must not stay open without it.
TEST_F(StdControlsTest, MovingTheFocusWhileDroppingCancelsTheDrop) {
    auto* combo = Place<TComboBox>(10, 10, 120, 25);
    combo->SetStyle(csDropDownList);
    combo->Items.Add("one");
    auto* other = Place<TEdit>(10, 50, 120, 25);
    Focus(combo);
    combo->OnDropDown = [&](TObject*) { other->TakeFocus(); };
    combo->SetDroppedDown(true);
    app->DrainMessages();
    EXPECT_FALSE(combo->GetDroppedDown());
    EXPECT_EQ(GetFocus(), other->Handle());
}

TEST_F(StdControlsTest, TheKeyboardFocusSelectsAnEditsText) {
    auto* edit = Place<TEdit>(10, 10, 120, 25);
    auto* other = Place<TEdit>(10, 50, 120, 25);
    edit->SetText("hello");
    Focus(other);
    // The edit has to lose the focus and gain it again, because the selecting happens on arrival.
    Focus(edit);
    EXPECT_EQ(edit->SelLength(), 5);
    edit->AutoSelect = false;
    // Leaves a caret with nothing selected, so a length of 0 after the return shows that the text
    // was not selected again.
    edit->SetSelStart(2);
    Focus(other);
    Focus(edit);
    EXPECT_EQ(edit->SelLength(), 0);
}

TEST_F(StdControlsTest, MouseOverAComboEditReachesTheComboBoxInItsCoordinates) {
    auto* combo = Place<TComboBox>(10, 10, 120, 25);
    POINT at{};
    combo->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) { at = {x, y}; };
    POINT origin{0, 0};
    // Gives the place of the edit's corner inside the combo box. The handler must report the
    // clicked point shifted by it, for example (7, 6) when the corner is at (3, 3).
    MapWindowPoints(combo->EditHandle(), combo->Handle(), &origin, 1);
    SendMessageW(combo->EditHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 3));
    SendMessageW(combo->EditHandle(), WM_LBUTTONUP, 0, MAKELPARAM(4, 3));
    EXPECT_EQ(at.x, origin.x + 4);
    EXPECT_EQ(at.y, origin.y + 3);
}

}  // namespace
}  // namespace app_tests

namespace app_tests {
namespace {

// A form that takes F11 from its controls before they see it.
class PreviewingForm : public TForm {
public:
    using TForm::TForm;
    int Previewed = 0;
    // Returning true takes the key away from the control, and false lets it travel on. Other
    // messages and other keys pass through uncounted.
    bool PreviewChildKey(TControl*, TMessage& message) override {
        if (message.Msg != WM_KEYDOWN || message.WParam != VK_F11)
            return false;
        ++Previewed;
        return true;
    }
};

TEST_F(StdControlsTest, TheFormSeesTheKeysOfAComboEditFirst) {
    // Made without an owner, so the test deletes it at the end, and the combo box it owns goes
    // with it.
    auto* form = new PreviewingForm(nullptr);
    form->SetBounds(50, 50, 300, 200);
    form->Show();
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    combo->EnsureWindow();
    std::vector<WORD> keys;
    combo->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { keys.push_back(key); };
    SetFocus(combo->EditHandle());
    app->DrainMessages();
    // The two keys take different ways: F11 is counted by the form and never reaches the combo
    // box, and F12 passes the form and arrives in OnKeyDown.
    Press(VK_F11);
    Press(VK_F12);
    EXPECT_EQ(form->Previewed, 1);
    EXPECT_EQ(keys, std::vector<WORD>{WORD{VK_F12}});
    delete form;
}

}  // namespace
}  // namespace app_tests
