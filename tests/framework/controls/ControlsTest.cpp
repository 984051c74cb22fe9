// Controls: mouse handling, bounds and alignment, text across window re-creation, key routing
// between a control, its form and the hot-key manager, tab order, finding controls and painting
// graphic children.

#include "../AppFixture.h"

#include <memory>

#include "framework/forms/FormReader.h"
#include "framework/forms/Hints.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Menus.h"
#include "framework/Streams.h"
#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"

namespace app_tests {
namespace {

// A platform EDIT wrapped as a windowed control.
class TTestEdit : public TWinControl {
public:
    using TWinControl::TWinControl;
    // Read only while the window is being made, so a test must set it before the control gets its
    // parent; Place would be too late.
    DWORD ExtraStyle = 0;

protected:
    // The base class fills in the ordinary values first, then the platform's EDIT class is put
    // underneath. The name of its own keeps the derived class apart from EDIT itself.
    void FillCreateParams(TCreateParams& params) override {
        TWinControl::FillCreateParams(params);
        SubclassWindowClass(params, u"EDIT");
        params.Style |= ExtraStyle;
        params.ClassName = u"TQTestEdit";
    }
};

// A control that claims every key through its dialog code.
class TWantsAll : public TWinControl {
public:
    using TWinControl::TWinControl;

protected:
    void ControlProc(TMessage& m) override {
        // Only the dialog-code question is answered here; returning at once keeps the base class
        // from replacing the answer. Other messages take the usual way.
        if (m.Msg == WM_GETDLGCODE) {
            m.Result = DLGC_WANTALLKEYS;
            return;
        }
        TWinControl::ControlProc(m);
    }
};

class TPaintedGraphic : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    int Paints = 0;

protected:
    void Paint(HDC dc) override {
        ++Paints;
        // The rectangle starts at 0, 0 because a graphic control paints in its own coordinates,
        // wherever it sits on the parent.
        RECT r{0, 0, Width(), Height()};
        HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
};

// Gives the right and bottom edges, not width and height: a control at 10 that is 100 wide shows
// 110.
std::vector<int> Edges(const TControl* c) {
    RECT r = c->BoundsRect();
    return {r.left, r.top, r.right, r.bottom};
}

class FakeHotKeys : public THotKeyManager {
public:
    std::vector<WPARAM> Keys;
    HWND EscWindow = nullptr;
    // Records the key and claims it with result 1, so a key listed in Keys does not reach the
    // control.
    void HandleKeyDown(TMessage& m) override {
        Keys.push_back(m.WParam);
        m.Result = 1;
    }
    void RegisterEscapeHotKey(HWND window) override { EscWindow = window; }
    void UnregisterEscapeHotKey() override { EscWindow = nullptr; }
};

class ControlsTest : public AppTest {
protected:
    template <typename T>
    T* Place(int left, int top, int width, int height, TWinControl* parent = nullptr) {
        auto* control = new T(main);
        // The bounds are set before the parent so that the window is made in its final place and
        // nothing has to move afterwards.
        control->SetBounds(left, top, width, height);
        control->SetParent(parent ? parent : main);
        // A graphic control has no window: for it the cast gives null and EnsureWindow is skipped.
        // That lets one helper place both kinds.
        if (auto* windowed = dynamic_cast<TWinControl*>(static_cast<TControl*>(control)))
            windowed->EnsureWindow();
        return control;
    }
    // Posts a key to a window and lets the application loop route it.
    void Key(HWND hwnd, WPARAM vk) {
        // The log is emptied first, so that what a test finds in it belongs to this key alone.
        main->Log.clear();
        // Posted and not sent, because a sent message would go straight to the window procedure
        // and pass by the loop that does the routing.
        PostMessageW(hwnd, WM_KEYDOWN, vk, 1);
        app->DrainMessages();
    }
    bool FormGotDialogKey(WPARAM vk) const {
        return std::any_of(main->Log.begin(), main->Log.end(),
                           [vk](const TMessage& m) { return m.Msg == CM_DIALOGKEY && m.WParam == vk; });
    }
};

TEST_F(ControlsTest, AFreedWindowedChildLeavesItsParentsTabOrder) {
    auto* panel = Place<TWinControl>(0, 0, 200, 100);
    auto* a = Place<TWinControl>(0, 0, 50, 20, panel);
    auto* b = Place<TWinControl>(0, 30, 50, 20, panel);
    // The panel's children and its tab sequence are separate lists, and the freed control has to
    // leave both.
    delete a;
    EXPECT_EQ(panel->TabSequence(), std::vector<TWinControl*>{b});
    EXPECT_EQ(panel->ChildCount(), 1);
}

TEST_F(ControlsTest, MouseButtonsClicksAndDoubleClicksFollowTheTraits) {
    auto* control = Place<TWinControl>(10, 10, 80, 40);
    std::vector<TShiftState> downs;
    int clicks = 0, doubles = 0;
    // Only the double-click bit is kept from the shift state, so each press shows as 0 or
    // ssDouble.
    control->OnMouseDown = [&](TObject*, TMouseButton, TShiftState shift, int, int) { downs.push_back(shift & ssDouble); };
    control->OnClick = [&](TObject*) { ++clicks; };
    control->OnDblClick = [&](TObject*) { ++doubles; };

    // Without the trait, a double click counts as two full clicks; with it, the second press
    // carries ssDouble and OnDblClick runs once.
    control->ControlTraits &= ~ctDoubleClicks;
    gui.DoubleClick(control->Handle(), {5, 5});
    EXPECT_EQ(downs, (std::vector<TShiftState>{0, 0})) << "a quick second press arrives as a press";
    EXPECT_EQ(doubles, 0);
    EXPECT_EQ(clicks, 2);

    downs.clear();
    control->ControlTraits |= ctDoubleClicks;
    gui.DoubleClick(control->Handle(), {5, 5});
    EXPECT_EQ(downs, (std::vector<TShiftState>{0, ssDouble}));
    EXPECT_EQ(doubles, 1);

    clicks = 0;
    control->Deliver(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(GetCapture(), control->Handle()) << "the capture trait takes the mouse";
    // The control is 80 wide, so 200 lies outside. The capture still brings the release to the
    // control, which lets go of the mouse but counts no click.
    control->Deliver(WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
    EXPECT_EQ(clicks, 0) << "released outside";
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ControlsTest, AClickHandlerThatFreesItsControlEndsTheMouseHandlingQuietly) {
    auto* control = Place<TWinControl>(10, 10, 80, 40);
    bool mouseUp = false;
    control->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { mouseUp = true; };
    // The sender is gone when this handler returns. OnMouseUp would come after the click, so the
    // flag staying false shows that the mouse handling noticed and stopped.
    control->OnClick = [&](TObject* sender) { delete static_cast<TControl*>(sender); };
    gui.Click(control->Handle(), {5, 5});
    EXPECT_FALSE(mouseUp);
    EXPECT_TRUE(main->Children().empty());
}

TEST_F(ControlsTest, TheRightButtonAndTheAppsKeyOpenTheNearestContextMenu) {
    auto* panel = Place<TWinControl>(0, 0, 200, 200);
    auto* inner = Place<TWinControl>(10, 10, 100, 100, panel);
    std::vector<std::pair<TPopupMenu*, POINT>> shown;
    // Records where it is shown; without items it shows nothing.
    struct ShownMenu : TPopupMenu {
        // Both menus write to the one list they are given, so the order and the number of showings
        // can be read across them.
        ShownMenu(std::vector<std::pair<TPopupMenu*, POINT>>& log) : TPopupMenu(nullptr), log_(log) {}
        void Popup(int x, int y) override {
            log_.emplace_back(this, POINT{x, y});
            TPopupMenu::Popup(x, y);
        }
        std::vector<std::pair<TPopupMenu*, POINT>>& log_;
    } formMenu(shown), panelMenu(shown);
    main->ContextMenu = &formMenu;
    panel->ContextMenu = &panelMenu;

    // The inner control has no menu of its own, so the search climbs to the panel. The menu still
    // names the inner control as the invoking one and opens at its point 3, 4.
    inner->Deliver(WM_RBUTTONUP, 0, MAKELPARAM(3, 4));
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].first, &panelMenu);
    POINT expected = inner->ClientToScreenPoint({3, 4});
    EXPECT_EQ(shown[0].second.x, expected.x);
    EXPECT_EQ(shown[0].second.y, expected.y);
    EXPECT_EQ(panelMenu.InvokingControl, inner);

    // With the panel's menu gone the search would go on to the form's menu; the trait makes it end
    // at the panel instead.
    panel->ContextMenu = nullptr;
    panel->ControlTraits |= ctNoInheritedMenu;
    shown.clear();
    inner->Deliver(WM_RBUTTONUP, 0, MAKELPARAM(3, 4));
    EXPECT_TRUE(shown.empty()) << "the search stops at trait 8";

    panel->ControlTraits &= ~ctNoInheritedMenu;
    // A key has no mouse position, so the menu opens at the control's top left corner.
    inner->Deliver(WM_KEYDOWN, VK_APPS, 0);
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].first, &formMenu);
    POINT origin = inner->ClientToScreenPoint({0, 0});
    EXPECT_EQ(shown[0].second.x, origin.x);
    EXPECT_EQ(shown[0].second.y, origin.y);
    // The menus live on this function's stack and the form outlives them, so the form must not
    // keep the pointer.
    main->ContextMenu = nullptr;
}

TEST_F(ControlsTest, ChangingAlignAcrossAxesSwapsWidthAndHeight) {
    // Top to left and right to bottom cross between lying and standing, which turns 200 by 30 into
    // 30 by 200. With alNone or alClient on one side nothing is swapped.
    struct Case {
        TAlign from, to;
        int width, height;
    } cases[] = {{alTop, alLeft, 30, 200}, {alNone, alLeft, 200, 30}, {alRight, alBottom, 30, 200},
                 {alTop, alClient, 200, 30}};
    for (const Case& c : cases) {
        TControl control(nullptr);
        control.SetAlign(c.from);
        // The bounds are set after the first alignment, so each case starts from 200 by 30.
        // Without a parent no aligning interferes, and only the swap can change the size.
        control.SetBounds(0, 0, 200, 30);
        control.SetAlign(c.to);
        EXPECT_EQ(control.Width(), c.width) << c.from << "->" << c.to;
        EXPECT_EQ(control.Height(), c.height) << c.from << "->" << c.to;
    }
}

TEST_F(ControlsTest, RescalingScalesTheBoundsOfTheControlAndItsChildren) {
    auto* panel = Place<TWinControl>(10, 20, 100, 50);
    auto* inner = Place<TWinControl>(3, 5, 30, 15, panel);
    auto* fixed = Place<TGraphicControl>(40, 5, 30, 15, panel);
    fixed->ControlTraits |= ctFixedHeight;
    // The factor is 1.5. The inner control's edges 3, 5, 33 go to 5, 8 and 50; its bottom edge 20
    // goes to 30, which leaves a height of 22. For the fixed control only the height is exempt: 8
    // + 15 = 23.
    panel->RescaleBy(3, 2);
    EXPECT_EQ(Edges(panel), (std::vector<int>{15, 30, 165, 105}));
    EXPECT_EQ(Edges(inner), (std::vector<int>{5, 8, 50, 30})) << "MulDiv rounds; the height follows the bottom edge";
    EXPECT_EQ(Edges(fixed), (std::vector<int>{60, 8, 105, 23})) << "a fixed height stays";

    TControl loading(nullptr);
    loading.SetBounds(10, 10, 20, 20);
    // Stands for a control in the middle of being read. Only the marked width is scaled: the right
    // edge 30 becomes 60 while the left stays at 10, so the width is 50. The marks are cleared so
    // that nothing is scaled twice.
    loading.ControlFlags |= cfReading;
    loading.ScaleMarks = 4;  // only the width was set in the resource
    loading.RescaleBy(2, 1);
    EXPECT_EQ(Edges(&loading), (std::vector<int>{10, 10, 60, 30})) << "scaled as the right edge, from the old left";
    EXPECT_EQ(loading.ScaleMarks, 0);
}

TEST_F(ControlsTest, AFontChangeReachesTheWindowAndMarksANewHeightForScaling) {
    auto* edit = Place<TTestEdit>(10, 10, 100, 20);
    EXPECT_EQ(SendMessageW(edit->Handle(), WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(edit->Font.GetHandle()));
    // A colour is no part of the font's size, so it must not set the font mark, 16. A new height
    // sets it and is remembered in LastFontHeight.
    edit->Font.SetColor(clRed);
    EXPECT_EQ(edit->ScaleMarks & 16, 0);
    edit->Font.SetHeight(-20);
    EXPECT_EQ(edit->ScaleMarks & 16, 16);
    EXPECT_EQ(edit->LastFontHeight, -20);
    // The new height needs a new font handle, and the window has to be told about it or it would
    // go on using the old one.
    EXPECT_EQ(SendMessageW(edit->Handle(), WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(edit->Font.GetHandle()));
}

TEST_F(ControlsTest, ChildrenAreAlignedInTheShrinkingClientRectangle) {
    RECT client;
    GetClientRect(main->Handle(), &client);
    auto* top = Place<TWinControl>(0, 0, 10, 20);
    auto* left = Place<TWinControl>(0, 0, 30, 10);
    auto* rest = Place<TWinControl>(0, 0, 10, 10);
    top->SetAlign(alTop);
    left->SetAlign(alLeft);
    rest->SetAlign(alClient);
    // The top control takes 20 off the whole width, the left one 30 off what remains, so it starts
    // at 20 and not at 0. The last gets the rest. Each keeps only the one size its alignment
    // leaves free.
    EXPECT_EQ(Edges(top), (std::vector<int>{0, 0, static_cast<int>(client.right), 20}));
    EXPECT_EQ(Edges(left), (std::vector<int>{0, 20, 30, static_cast<int>(client.bottom)}));
    EXPECT_EQ(Edges(rest), (std::vector<int>{30, 20, static_cast<int>(client.right), static_cast<int>(client.bottom)}));
}

TEST(IsAccelCharTest, FindsTheMarkedCharacterOnly) {
    // A doubled ampersand is a literal one and marks nothing. In "A&&&File" the first two form
    // such a pair and the third marks the F; a trailing ampersand has no character to mark.
    struct Case {
        char16_t ch;
        const char16_t* caption;
        bool expected;
    } cases[] = {{u'F', u"&File", true},  {u'f', u"&File", true},   {u'F', u"&&File", false},
                 {u'F', u"File&", false}, {u'i', u"F&ile", true},   {u'F', u"A&&&File", true},
                 {u'x', u"&File", false}, {u'F', u"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsAccelChar(c.ch, c.caption), c.expected) << static_cast<char>(c.ch) << " in "
                                                              << std::string(c.caption, c.caption + std::char_traits<char16_t>::length(c.caption));
}

TEST_F(ControlsTest, HidingOrDisablingAControlHoldingTheActiveControlClearsIt) {
    for (bool hide : {true, false}) {
        auto* panel = Place<TWinControl>(0, 0, 200, 200);
        auto* inner = Place<TWinControl>(10, 10, 50, 20, panel);
        // The active control is the inner one while the change is made to its parent, so the form
        // has to look down the tree and not just compare pointers.
        main->ActiveControl = inner;
        hide ? panel->SetVisible(false) : panel->SetEnabled(false);
        EXPECT_EQ(main->ActiveControl, nullptr) << hide;
        if (hide) {
            EXPECT_FALSE(IsWindowVisible(inner->Handle()));
        }
        // Removes the panel so that the second turn starts with a visible and enabled one.
        delete panel;
    }
}

TEST_F(ControlsTest, TextSurvivesRecreatingTheWindowButAPasswordDoesNot) {
    auto* edit = Place<TTestEdit>(10, 10, 100, 20);
    // The umlauts are there to show that the text comes through the conversion between UTF-8 and
    // the window's UTF-16 unharmed.
    edit->SetText("Grüße");
    HWND before = edit->Handle();
    edit->RecreateWindow();
    ASSERT_TRUE(edit->HasWindow());
    // A different handle proves that the window really was made again and that the text was
    // carried over, not merely left in place.
    EXPECT_NE(edit->Handle(), before);
    EXPECT_EQ(edit->Text(), "Grüße");

    auto* password = new TTestEdit(main);
    // Set before the parent is, so that the window is made as a password field.
    password->ExtraStyle = ES_PASSWORD;
    password->SetBounds(10, 40, 100, 20);
    password->SetParent(main);
    password->SetText("secret");
    // Taking the window down is the moment at which text is put aside for the next window. For a
    // password field nothing may stay behind in StoredText.
    password->DestroyWindowTree();
    EXPECT_TRUE(password->StoredText.empty());

    TControl bare(nullptr);
    bare.SetText("plain");
    EXPECT_EQ(bare.Text(), "plain") << "a control without a window keeps its own text";
}

TEST_F(ControlsTest, KeysReachTheFormAsDialogKeysUnlessTheControlWantsThem) {
    auto* edit = Place<TTestEdit>(10, 10, 100, 20);
    auto* greedy = Place<TWantsAll>(10, 40, 100, 20);
    // Asking for all keys keeps Return away from the form, but Escape and Tab reach it all the
    // same. A letter is no dialog key for either control.
    struct Case {
        TWinControl* control;
        WPARAM vk;
        bool dialogKey;
    } cases[] = {{edit, VK_RETURN, true},   {greedy, VK_RETURN, false}, {greedy, VK_ESCAPE, true},
                 {edit, VK_ESCAPE, true},   {edit, 'A', false},         {greedy, VK_TAB, true},
                 {edit, VK_TAB, true}};
    for (const Case& c : cases) {
        Key(c.control->Handle(), c.vk);
        EXPECT_EQ(FormGotDialogKey(c.vk), c.dialogKey) << (c.control == edit ? "edit " : "greedy ") << c.vk;
    }
}

TEST_F(ControlsTest, TabAndArrowsShowTheFocusCuesAndAltTheAcceleratorCues) {
    auto* edit = Place<TTestEdit>(10, 10, 100, 20);
    // Gives the first cue change in the log or 0 when there is none. Key empties the log, so the
    // answer concerns the last key alone.
    auto cue = [this]() -> WPARAM {
        for (const TMessage& m : main->Log)
            if (m.Msg == WM_CHANGEUISTATE)
                return m.WParam;
        return 0;
    };
    Key(edit->Handle(), VK_TAB);
    EXPECT_EQ(cue(), MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS));
    Key(edit->Handle(), VK_MENU);
    EXPECT_EQ(cue(), MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL));
    Key(edit->Handle(), 'A');
    EXPECT_EQ(cue(), 0U);
}

TEST_F(ControlsTest, RoutedControlsOfferUnclaimedKeysToTheHotKeyManagerFirst) {
    FakeHotKeys hotKeys;
    SetHotKeyManager(&hotKeys);
    auto* edit = Place<TTestEdit>(10, 10, 100, 20);
    // Only with this switch does the edit offer its keys. The fake claims what it is offered, so A
    // ends in its list, while Return and Delete are held back and reach the edit.
    edit->RouteKeysToHotKeys = true;
    std::vector<WORD> reached;
    edit->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { reached.push_back(key); };
    for (WPARAM vk : {WPARAM{'A'}, WPARAM{VK_RETURN}, WPARAM{VK_DELETE}})
        Key(edit->Handle(), vk);
    // Cleared before the fake leaves the scope, because the global pointer would otherwise outlive
    // it.
    SetHotKeyManager(nullptr);
    EXPECT_EQ(hotKeys.Keys, (std::vector<WPARAM>{'A'}));
    EXPECT_EQ(reached, (std::vector<WORD>{VK_RETURN, VK_DELETE}));
}

// A combo box that passes keys on keeps its typing, moving, editing and clipboard keys; the
// function keys and its other Ctrl keys (Ctrl+S, Ctrl+Home) are offered to the hot keys first.
TEST_F(ControlsTest, ARoutedComboBoxKeepsItsEditingKeys) {
    FakeHotKeys hotKeys;
    SetHotKeyManager(&hotKeys);
    auto* combo = Place<TComboBox>(10, 10, 100, 20);
    combo->RouteKeysToHotKeys = true;
    // The keys are posted to the edit window inside the combo box, so the test fails early if
    // there is none.
    ASSERT_NE(combo->EditHandle(), nullptr);
    struct Case {
        WPARAM vk;
        bool ctrl, hotKey;
    } cases[] = {{'A', false, false},    {VK_BACK, false, false}, {VK_HOME, false, false}, {VK_LEFT, false, false},
                 {VK_F12, false, true},  {'S', true, true},       {VK_HOME, true, true},   {'O', true, true},
                 {'C', true, false},     {'V', true, false},      {'Z', true, false},      {VK_LEFT, true, false}};
    BYTE state[256] = {};
    for (const Case& c : cases) {
        // The high bit, 0x80, marks a key as held. It has to be in the keyboard state before the
        // key is routed, since the posted message says nothing about Ctrl.
        state[VK_CONTROL] = c.ctrl ? 0x80 : 0;
        SetKeyboardState(state);
        hotKeys.Keys.clear();
        Key(combo->EditHandle(), c.vk);
        EXPECT_EQ(!hotKeys.Keys.empty(), c.hotKey) << c.vk << (c.ctrl ? " with Ctrl" : "");
    }
    // The keyboard state outlasts this test, so a Ctrl left down would change how later tests read
    // their keys.
    state[VK_CONTROL] = 0;
    SetKeyboardState(state);
    SetHotKeyManager(nullptr);
}

TEST_F(ControlsTest, TheFormPreviewsKeysOfItsControls) {
    auto* edit = Place<TTestEdit>(10, 10, 100, 20);
    main->KeyPreview = true;
    // The form's handler runs before the control's, and a key set to 0 is swallowed: the edit sees
    // W but not Q.
    main->OnKeyDown = [](TObject*, WORD& key, TShiftState) {
        if (key == 'Q')
            key = 0;
    };
    std::vector<WORD> reached;
    edit->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { reached.push_back(key); };
    Key(edit->Handle(), 'Q');
    Key(edit->Handle(), 'W');
    EXPECT_EQ(reached, (std::vector<WORD>{'W'}));
}

TEST_F(ControlsTest, TabOrderWrapsAndSkipsControlsOutOfKeyboardNavigation) {
    auto* a = Place<TWinControl>(0, 0, 10, 10);
    auto* b = Place<TWinControl>(0, 20, 10, 10);
    auto* c = Place<TWinControl>(0, 40, 10, 10);
    for (TWinControl* w : {a, b, c})
        w->SetTabStop(true);
    // The second argument gives the direction. Forwards from the last control wraps to the first,
    // and backwards from the first wraps to the last.
    EXPECT_EQ(main->NextInTabOrder(c, true, false, false, true), a);
    EXPECT_EQ(main->NextInTabOrder(a, false, false, false, true), c);
    b->ControlTraits |= ctNoKeyboardNav;
    EXPECT_EQ(main->NextInTabOrder(a, true, false, false, true), c);
    // Moves c to the front, so the order is now c, a, b. Starting from null means starting before
    // the first one, which gives c.
    c->SetTabOrder(0);
    EXPECT_EQ(c->TabOrder(), 0);
    EXPECT_EQ(main->NextInTabOrder(nullptr, true, false, false, true), c);
    // The one after c is a, since b is out of keyboard navigation. Both the form's record and the
    // real focus have to move.
    main->FocusNext(c, true, true);
    EXPECT_EQ(main->ActiveControl, a);
    EXPECT_EQ(GetFocus(), a->Handle());
}

TEST_F(ControlsTest, FindControlAtPointFindsDisabledControlsOnlyWhenAsked) {
    auto* button = Place<TWinControl>(20, 20, 60, 30);
    button->SetEnabled(false);
    POINT p = button->ClientToScreenPoint({5, 5});
    EXPECT_EQ(FindControlAtPoint(p, true), button);
    // A disabled control is passed over, and the search falls back to the form underneath.
    EXPECT_EQ(FindControlAtPoint(p, false), main);

    // The same must hold for a control without a window, which the platform cannot find by itself.
    auto* graphic = Place<TGraphicControl>(100, 20, 40, 40);
    graphic->SetEnabled(false);
    p = graphic->ClientToScreenPoint({5, 5});
    EXPECT_EQ(FindControlAtPoint(p, true), graphic);
    EXPECT_EQ(FindControlAtPoint(p, false), main);
}

TEST_F(ControlsTest, AGraphicChildGetsTheMouseInItsOwnCoordinatesAndCanCapture) {
    auto* graphic = Place<TGraphicControl>(100, 20, 40, 40);
    std::vector<POINT> downs;
    int clicks = 0;
    graphic->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) { downs.push_back({x, y}); };
    graphic->OnClick = [&](TObject*) { ++clicks; };
    gui.MoveTo(main->Handle(), {107, 29});
    main->Deliver(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(107, 29));
    ASSERT_EQ(downs.size(), 1U);
    // The form's point 107, 29 less the control's corner at 100, 20 gives 7, 9.
    EXPECT_EQ(downs[0].x, 7);
    EXPECT_EQ(downs[0].y, 9);
    EXPECT_EQ(MouseCaptor(), graphic) << "captured through the parent's window";
    // A graphic control has no window to capture with, so the platform's capture belongs to the
    // form, while MouseCaptor tells which control it is for.
    EXPECT_EQ(GetCapture(), main->Handle());
    // The release at 120, 30 is still inside the control, which reaches from 100, 20 to 140, 60,
    // so it counts as a click.
    main->Deliver(WM_LBUTTONUP, 0, MAKELPARAM(120, 30));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(GetCapture(), nullptr);

    // Cancel mode reaches the capturing child, which lets go without a click.
    std::vector<POINT> ups;
    graphic->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) { ups.push_back({x, y}); };
    main->Deliver(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(107, 29));
    main->Deliver(WM_CANCELMODE);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(ups.size(), 1U);
    // A point of -1 lies outside the control. The mouse-up handler still gets its call, but the
    // click count stays at 1.
    EXPECT_EQ(ups[0].x, -1);
}

TEST_F(ControlsTest, TakingTheMouseRegistersTheEscHotKey) {
    FakeHotKeys hotKeys;
    SetHotKeyManager(&hotKeys);
    auto* control = Place<TWinControl>(10, 10, 80, 40);
    // The Esc key is registered for as long as the mouse is held, so the registration has to come
    // and go together with the capture.
    control->CaptureMouse(true);
    EXPECT_EQ(hotKeys.EscWindow, control->Handle());
    EXPECT_TRUE(control->HoldsMouse());
    control->CaptureMouse(false);
    EXPECT_EQ(hotKeys.EscWindow, nullptr);
    CaptureMouseWithEsc(control);
    EXPECT_EQ(GetCapture(), control->Handle());
    EXPECT_EQ(hotKeys.EscWindow, control->Handle());
    // The form does not hold the mouse here, so its release must leave the capture and the Esc key
    // alone.
    main->ReleaseMouseCapture();
    EXPECT_EQ(GetCapture(), control->Handle()) << "only the holder lets go";
    control->ReleaseMouseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(hotKeys.EscWindow, nullptr);
    SetHotKeyManager(nullptr);
}

TEST_F(ControlsTest, GraphicChildrenArePaintedAndAfterPaintRunsUpToTheTop) {
    auto* panel = Place<TWinControl>(0, 0, 200, 200);
    auto* graphic = Place<TPaintedGraphic>(10, 10, 20, 20, panel);
    std::vector<std::pair<TControl*, TControl*>> calls;  // (whose handler, painted control)
    panel->AfterPaint = [&](TControl* painted, HDC) { calls.emplace_back(panel, painted); };
    main->AfterPaint = [&](TControl* painted, HDC) { calls.emplace_back(main, painted); };
    // UpdateWindow paints at once, so the handlers have run before the next line and no message
    // loop is needed.
    InvalidateRect(panel->Handle(), nullptr, TRUE);
    UpdateWindow(panel->Handle());
    EXPECT_GE(graphic->Paints, 1);
    // Checked as a minimum because the panel may be painted more than once; the first two calls
    // are enough to show the order.
    ASSERT_GE(calls.size(), 2U);
    // The panel's own handler comes first, then the form's. Both are told that it was the panel
    // that was painted.
    EXPECT_EQ(calls[0], std::make_pair(static_cast<TControl*>(panel), static_cast<TControl*>(panel)));
    EXPECT_EQ(calls[1], std::make_pair(static_cast<TControl*>(main), static_cast<TControl*>(panel)));
    HBITMAP shot = testing_support::GuiHarness::SnapshotClient(panel->Handle());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    // The graphic child covers 10 to 30 both ways, so 15, 15 is inside it and 5, 5 is bare panel.
    EXPECT_EQ(GetPixel(dc, 15, 15), RGB(255, 0, 0)) << "painted at its place on the parent";
    EXPECT_NE(GetPixel(dc, 5, 5), RGB(255, 0, 0));
    // The bitmap has to leave the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
    main->AfterPaint = nullptr;
}

TEST_F(ControlsTest, NotificationsToTheParentReachTheChildTheyConcern) {
    auto* child = AddControl(10, 10, 50, 20);
    // The child is named by its window handle, in lParam for most of these but in wParam for
    // WM_DRAWITEM. It receives the same message number raised by CN_BASE.
    struct Case {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {{WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(child->Handle())},
                 {WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(child->Handle())},
                 {WM_DRAWITEM, reinterpret_cast<WPARAM>(child->Handle()), 0},
                 {WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, 0), reinterpret_cast<LPARAM>(child->Handle())}};
    for (const Case& c : cases) {
        child->Log.clear();
        main->Deliver(c.msg, c.wParam, c.lParam);
        EXPECT_TRUE(child->Got(c.msg + CN_BASE)) << c.msg;
    }
}

class EdgeSizerTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        panel = Place<TWinControl>(0, 0, 150, 100);
        // A left-aligned panel has a width of its own while the form sets its height, so the width
        // is what dragging changes.
        panel->SetAlign(alLeft);
        TEdgeSizer& sizer = panel->GetEdgeSizer();
        sizer.Enabled = true;
        // Side 3 is the right edge, which is where the tests below take hold of the panel.
        sizer.Side = 3;
        sizer.MinWidth = 100;
        sizer.MaxWidth = 400;
    }
    void Press(int x) { panel->Deliver(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 10)); }
    void Move(int x) { panel->Deliver(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, 10)); }
    void Release(int x) { panel->Deliver(WM_LBUTTONUP, 0, MAKELPARAM(x, 10)); }
    TWinControl* panel = nullptr;
};

TEST_F(EdgeSizerTest, DraggingTheEdgeResizesWithinTheLimits) {
    // At a width of 150 the last pixel is 149. The distance from the edge is kept while dragging,
    // so going on to 199 gives a width of 200.
    Press(149);
    EXPECT_TRUE(panel->EdgeSizer->Dragging);
    EXPECT_EQ(GetCapture(), panel->Handle());
    Move(199);
    Release(199);
    EXPECT_EQ(panel->Width(), 200);
    EXPECT_FALSE(panel->EdgeSizer->Dragging);
    EXPECT_EQ(GetCapture(), nullptr);

    // The edge has moved, so the next press has to be at 199. Dragging to 700 would give 701,
    // which is cut to 400.
    Press(199);
    Move(700);
    Release(700);
    EXPECT_EQ(panel->Width(), 400) << "the maximum stops it";

    // Dragging to 10 would give 11, which is raised to the minimum of 100.
    Press(399);
    Move(10);
    Release(10);
    EXPECT_EQ(panel->Width(), 100) << "the minimum stops it";

    Press(50);
    EXPECT_FALSE(panel->EdgeSizer->Dragging) << "a press away from the edge";
    Release(50);
}

TEST_F(EdgeSizerTest, TheRightButtonCancelsAndTheTipShowsTheHandlersText) {
    TEdgeSizer& sizer = *panel->EdgeSizer;
    sizer.ShowSizeTip = true;
    // The handler replaces the text of the tip; 150 plus the 30 pixels dragged makes 180.
    sizer.OnTipText = [](int width, std::string& text) { text = std::to_string(width) + " px"; };
    Press(149);
    Move(179);
    ASSERT_NE(sizer.SizeTip, nullptr);
    EXPECT_EQ(sizer.SizeTip->Hint, "180 px");
    EXPECT_TRUE(IsWindowVisible(sizer.SizeTip->Handle()));
    panel->Deliver(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(179, 10));
    EXPECT_FALSE(sizer.Dragging);
    EXPECT_EQ(sizer.SizeTip, nullptr);
    // The drag was already cancelled, so this release must not apply the 180 that the tip was
    // showing.
    Release(179);
    EXPECT_EQ(panel->Width(), 150);
}

TEST_F(EdgeSizerTest, TheInvertedLineShowsAndItsEraseRestoresThePixels) {
    // Pending painting is finished first, otherwise the colour taken as the starting value could
    // still change by itself.
    gui.RunUntilIdle();
    auto pixel = [this](int x, int y) {
        HBITMAP shot = testing_support::GuiHarness::SnapshotClient(main->Handle());
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, shot);
        COLORREF c = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(shot);
        return c;
    };
    COLORREF before = pixel(148, 50);
    // The line appears with the press, before any movement.
    Press(149);
    EXPECT_NE(pixel(148, 50), before) << "the line is inverted over the edge";
    // Cancelling has to take the line away. Inverting the same pixels a second time brings the old
    // colours back, so a missed or extra pass would show here.
    panel->Deliver(WM_CANCELMODE);
    EXPECT_EQ(pixel(148, 50), before);
}

TEST_F(ControlsTest, AFifthControlCanvasMakesTheOldestReleaseItsContext) {
    std::vector<TControl*> controls;
    for (int i = 0; i < 5; ++i)
        controls.push_back(Place<TWinControl>(i * 20, 0, 10, 10));
    std::vector<std::unique_ptr<TControlCanvas>> canvases;
    for (TControl* control : controls) {
        canvases.push_back(std::make_unique<TControlCanvas>(control));
        // Asking for the handle is what takes a device context. Four can be held at once, so the
        // fifth request takes the one from the first canvas, whose current handle becomes null.
        canvases.back()->GetHandle();
    }
    EXPECT_EQ(CachedContextCount(), 4);
    EXPECT_EQ(canvases[0]->CurrentHandle(), nullptr);
    for (int i = 1; i < 5; ++i)
        EXPECT_NE(canvases[static_cast<std::size_t>(i)]->CurrentHandle(), nullptr) << i;
    // Every window message of a windowed control ends with the contexts released.
    SendMessageW(main->Handle(), WM_NULL, 0, 0);
    EXPECT_EQ(CachedContextCount(), 0);

    auto* graphic = Place<TGraphicControl>(100, 50, 30, 30);
    graphic->Canvas.Brush()->SetColor(clRed);
    graphic->Canvas.FillRect({0, 0, 30, 30});
    // Lets go of the context before the picture is taken, so that nothing is left held by the
    // canvas.
    graphic->Canvas.ReleaseContext();
    HBITMAP shot = testing_support::GuiHarness::SnapshotClient(main->Handle());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    // The control spans 100 to 130 across the form, so 110 is inside and 135 just outside.
    EXPECT_EQ(GetPixel(dc, 110, 60), RGB(255, 0, 0)) << "a graphic control draws at its place on the parent";
    EXPECT_NE(GetPixel(dc, 135, 60), RGB(255, 0, 0)) << "and only inside its rectangle";
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
}

// An edit-like control for the first-focus search.
class TEditLike : public TWinControl {
public:
    using TWinControl::TWinControl;
    // Marks the control as one that FocusFirst prefers over ordinary controls.
    bool IsEditTarget() const override { return true; }
};

// A page that counts the times it was made the active one.
class TPageLike : public TWinControl {
public:
    using TWinControl::TWinControl;
    int Activations = 0;
    bool ShowAsActivePage() override {
        ++Activations;
        // True tells the caller that this page has dealt with the request, so the search for a
        // page ends here.
        return true;
    }
};

TEST_F(ControlsTest, AControlWithoutParentLivesInItsHostWindowAndMovesToAnother) {
    // The hosts are bare platform windows the framework knows nothing of, so the control can rely
    // on a window handle only, with neither parent nor form.
    HWND hostA = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, main->Handle(), nullptr,
                                 nullptr, nullptr);
    HWND hostB = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 200, 0, 150, 100, main->Handle(),
                                 nullptr, nullptr, nullptr);
    auto control = std::make_unique<TWinControl>(nullptr);
    control->SetBounds(5, 6, 50, 20);
    control->SetText("kept");
    control->SetHostWindow(hostA);
    ASSERT_TRUE(control->HasWindow());
    EXPECT_EQ(GetParent(control->Handle()), hostA);
    EXPECT_TRUE(control->Shown());
    EXPECT_TRUE(IsWindowVisible(control->Handle()));
    auto* inner = new TWinControl(nullptr);
    inner->SetBounds(1, 1, 10, 10);
    inner->SetParent(control.get());
    EXPECT_TRUE(inner->HasWindow()) << "its children show with it";

    HWND before = control->Handle();
    control->SetHostWindow(hostB);
    // Moving to another host keeps the window and with it whatever state it holds; only its parent
    // changes.
    EXPECT_EQ(control->Handle(), before) << "re-parented, not made again";
    EXPECT_EQ(GetParent(before), hostB);
    control->TakeFocus();
    EXPECT_TRUE(control->HasFocus()) << "focused without a form";

    // Taking the host away destroys the windows of the control and of its child, but the objects
    // and the text stay.
    control->SetHostWindow(nullptr);
    EXPECT_FALSE(control->HasWindow());
    EXPECT_FALSE(inner->HasWindow());
    EXPECT_EQ(control->Text(), "kept");
    // The control goes before the hosts do, so it never has a host window that was destroyed under
    // it.
    control.reset();
    DestroyWindow(hostA);
    DestroyWindow(hostB);
}

TEST_F(ControlsTest, EraseParentBackgroundPaintsTheParentUnderAGraphicControl) {
    auto* panel = Place<TWinControl>(0, 0, 200, 200);
    panel->SetColor(clRed);
    auto* graphic = Place<TGraphicControl>(30, 40, 20, 20, panel);
    POINT during{};
    // The former handler is kept because the replacement only looks on: it notes the origin and
    // then lets the real erasing happen.
    auto base = panel->MessageProc;
    panel->MessageProc = [&](TMessage& m) {
        if (m.Msg == WM_ERASEBKGND)
            GetWindowOrgEx(reinterpret_cast<HDC>(m.WParam), &during);
        base(m);
    };
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context because a new memory context holds a monochrome bitmap, and
    // one made from that could not show the red.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 20);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EraseParentBackground(graphic, dc);
    // With the origin at 30, 40 the parent's pixel at that point lands on 0, 0 of the bitmap, so
    // the parent paints exactly the part under the control.
    EXPECT_EQ(during.x, 30);
    EXPECT_EQ(during.y, 40);
    POINT after{-1, -1};
    GetWindowOrgEx(dc, &after);
    EXPECT_EQ(after.x, 0) << "the origin is restored";
    EXPECT_EQ(after.y, 0);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
    ShiftWindowOrigin(dc, 3, 4);
    GetWindowOrgEx(dc, &after);
    // Moving the drawing by 3, 4 lowers the origin by as much: what is drawn at 0, 0 then lands on
    // 3, 4.
    EXPECT_EQ(after.x, -3);
    EXPECT_EQ(after.y, -4);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    // The replacement refers to locals of this test, so the former handler goes back before they
    // end.
    panel->MessageProc = base;
}

TEST_F(ControlsTest, MoveToFrontRaisesAControlAboveItsSiblings) {
    auto* a = Place<TGraphicControl>(10, 10, 40, 40);
    auto* b = Place<TGraphicControl>(20, 20, 40, 40);
    // The two overlap at 30, 30, and the one placed later lies on top.
    EXPECT_EQ(main->ChildAtPoint({30, 30}, false), b);
    a->MoveToFront();
    EXPECT_EQ(main->ChildAtPoint({30, 30}, false), a);

    auto* w1 = Place<TWinControl>(100, 10, 40, 40);
    auto* w2 = Place<TWinControl>(110, 20, 40, 40);
    POINT overlap = main->ClientToScreenPoint({120, 30});
    // The point lies in both windows. Raising w2 and then w1 shows that each call really changes
    // what is on top, whatever the order was before.
    for (TWinControl* raised : {w2, w1}) {
        raised->MoveToFront();
        EXPECT_EQ(WindowFromPoint(overlap), raised->Handle());
    }
    std::vector<TControl*> order;
    for (int i = 0; i < main->ChildCount(); ++i)
        order.push_back(main->ChildAt(i));
    // The control raised last comes last within its kind. A graphic child stays in front of the
    // windowed ones in this list, however often it is raised.
    EXPECT_EQ(order, (std::vector<TControl*>{b, a, w2, w1})) << "graphic children first, then windowed";
    // Four children have the indices 0 to 3; one past the end gives null and no error.
    EXPECT_EQ(main->ChildAt(4), nullptr);
}

TEST_F(ControlsTest, ResizeClientGivesTheClientAreaTheSizeAskedFor) {
    auto* edit = new TTestEdit(main);
    // The border makes the window larger than its client area; without it the two sizes would
    // agree and the test would prove little.
    edit->ExtraStyle = WS_BORDER;
    edit->SetBounds(10, 10, 100, 100);
    edit->SetParent(main);
    edit->ResizeClient(60, 30);
    RECT client = edit->ClientArea();
    EXPECT_EQ(client.right, 60);
    EXPECT_EQ(client.bottom, 30);
    EXPECT_GT(edit->Width(), 60) << "the border comes on top";
}

TEST_F(ControlsTest, SendToAppReachesTheApplicationWindow) {
    // The hook is a plain function without captures, so what it saw has to be kept in a static.
    static WPARAM seen = 0;
    TWindowHookProc hook = [](void*, TMessage& m) {
        // Returning false lets every other message go on to its usual handling; true ends it with
        // the result set here.
        if (m.Msg != WM_USER + 7)
            return false;
        seen = m.WParam;
        m.Result = 42;
        return true;
    };
    app->AddWindowHook(hook, nullptr);
    EXPECT_EQ(SendToApp(WM_USER + 7, 5, 0), 42);
    EXPECT_EQ(seen, 5U);
    // Hooks stay with the application, so this one is removed with the same pair it was added
    // with.
    app->RemoveWindowHook(hook, nullptr);
}

TEST_F(ControlsTest, AFreedContextMenuIsForgotten) {
    auto* control = Place<TWinControl>(10, 10, 50, 50);
    // The control must hear of the menu's end both when the two share an owner and when the menu
    // has none.
    for (TComponent* owner : {static_cast<TComponent*>(main), static_cast<TComponent*>(nullptr)}) {
        auto* menu = new TPopupMenu(owner);
        control->SetContextMenu(menu);
        delete menu;
        EXPECT_EQ(control->ContextMenu, nullptr) << (owner ? "same owner" : "no owner");
    }
    // Nothing is checked after this click: it would follow the menu pointer if one had been left
    // behind.
    control->Deliver(WM_RBUTTONUP, 0, MAKELPARAM(3, 3));
}

TEST_F(ControlsTest, AChildAnswersItsParentsColourQuestionAndFollowsTheParentsColour) {
    auto* panel = Place<TWinControl>(0, 0, 200, 200);
    auto* edit = Place<TTestEdit>(10, 10, 100, 20, panel);
    panel->SetColor(clRed);
    EXPECT_EQ(edit->Color, clRed) << "an inheriting child takes the new colour";
    EXPECT_EQ(edit->Brush.Color(), clRed);
    edit->Font.SetColor(static_cast<TColor>(RGB(0, 0, 255)));
    HDC dc = GetDC(panel->Handle());
    // The platform asks the parent for an edit's colours and names the edit in lParam. The answer
    // has to be the child's brush, and the child's colours have to be in the device context.
    LRESULT brush = panel->Deliver(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                   reinterpret_cast<LPARAM>(edit->Handle()));
    EXPECT_EQ(brush, reinterpret_cast<LRESULT>(edit->Brush.GetHandle()));
    EXPECT_EQ(GetBkColor(dc), RGB(255, 0, 0));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255));
    ReleaseDC(panel->Handle(), dc);
}

TEST_F(ControlsTest, FocusFirstPrefersAnEditWithATabStopAndFocusShowingPageShowsTheNearestPage) {
    // Comes first and has a tab stop, but is no edit, so it must lose to both edits below.
    Place<TWinControl>(0, 0, 20, 20)->SetTabStop(true);
    auto* plain = Place<TEditLike>(30, 0, 20, 20);
    auto* tabbed = Place<TEditLike>(60, 0, 20, 20);
    tabbed->SetTabStop(true);
    // The edit with a tab stop wins although the other one was placed earlier.
    main->FocusFirst();
    EXPECT_EQ(main->ActiveControl, tabbed);
    tabbed->SetTabStop(false);
    // With no tab stop on either edit, the first edit is still preferred to the ordinary control
    // that has one.
    main->FocusFirst();
    EXPECT_EQ(main->ActiveControl, plain);

    auto* outer = Place<TPageLike>(0, 50, 200, 200);
    auto* inner = Place<TPageLike>(0, 0, 100, 100, outer);
    auto* edit = Place<TWinControl>(5, 5, 20, 20, inner);
    edit->FocusShowingPage();
    EXPECT_EQ(inner->Activations, 1);
    EXPECT_EQ(outer->Activations, 0) << "only the nearest page";
    EXPECT_EQ(main->ActiveControl, edit);
}

TEST_F(ControlsTest, RepaintPaintsAnOpaqueControlWithoutTheParent) {
    auto* graphic = Place<TPaintedGraphic>(10, 10, 20, 20);
    gui.RunUntilIdle();
    for (bool opaque : {true, false}) {
        // Changes only the one trait and leaves the others as they were.
        graphic->ControlTraits = opaque ? graphic->ControlTraits | ctOpaque : graphic->ControlTraits & ~ctOpaque;
        int paints = graphic->Paints;
        main->Log.clear();
        graphic->Repaint();
        EXPECT_EQ(graphic->Paints, paints + 1) << opaque;
        // Without the opaque trait the parent has to paint first, since it shows through. An
        // opaque control covers its whole area and can spare the parent that work.
        EXPECT_EQ(main->Got(WM_PAINT), !opaque) << opaque;
    }
}

TEST_F(ControlsTest, SystemColourAndFontChangesReachTheControls) {
    auto* child = AddControl(10, 10, 50, 20);
    main->Log.clear();
    SendMessageW(main->Handle(), WM_SYSCOLORCHANGE, 0, 0);
    // The platform sends the change to the top window only, so the form has to pass it down as a
    // message of its own.
    EXPECT_TRUE(child->Got(CM_SYSCOLORCHANGE));
    SendMessageW(main->Handle(), WM_FONTCHANGE, 0, 0);
    EXPECT_TRUE(main->Got(CM_FONTCHANGE));
}

TEST_F(ControlsTest, APressOutsideTheClientAreaCancelsTheModeOfTheFocusedControl) {
    auto* focused = AddControl(10, 10, 50, 20);
    // The press goes to another control, so the cancel message has to find its way through the
    // form's active control.
    main->ActiveControl = focused;
    auto* other = Place<TWinControl>(100, 10, 50, 20);
    other->Deliver(WM_NCLBUTTONDOWN, HTNOWHERE, 0);
    EXPECT_TRUE(focused->Got(CM_CANCELMODE));
}

TEST_F(ControlsTest, AMinimisedFormKeepsNewBoundsForItsRestore) {
    auto* form = new TForm(nullptr);
    form->SetBounds(50, 50, 300, 200);
    form->Show();
    form->SetWindowState(wsMinimized);
    // A minimised window must not take these bounds at once; they are kept, and Width already
    // answers with the new value.
    form->SetBounds(60, 70, 320, 240);
    EXPECT_EQ(form->Width(), 320);
    form->SetWindowState(wsNormal);
    RECT r;
    // Asks the platform for the real rectangle, to show that the bounds reached the window on
    // restoring and were not just remembered in the object.
    GetWindowRect(form->Handle(), &r);
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.top, 70);
    EXPECT_EQ(r.right - r.left, 320);
    delete form;
}

TEST_F(ControlsTest, ACursorChangeShowsAtOnceUnderThePointer) {
    auto* control = Place<TWinControl>(10, 10, 50, 50);
    // The pointer has to be over the control first, because only then does a new cursor index
    // concern the cursor being shown.
    gui.MoveTo(control->Handle(), {5, 5});
    control->SetCursorIndex(5);
    EXPECT_EQ(GetCursor(), app->CursorHandle(5));
}

// A graphic control with a palette of its own.
class TPaletted : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    ~TPaletted() override { DeleteObject(palette); }
    HPALETTE GetPalette() override { return palette; }
    HPALETTE palette = nullptr;
};

TEST_F(ControlsTest, APaletteOfAChildIsRealizedWhenTheWindowIsAsked) {
    auto* panel = Place<TWinControl>(0, 0, 100, 100);
    auto* child = Place<TPaletted>(10, 10, 20, 20, panel);
    // Asked once before the child has a palette, so that the 1 further down can only come from the
    // child.
    EXPECT_EQ(panel->Deliver(WM_QUERYNEWPALETTE), 0) << "no control has a palette";
    LOGPALETTE logPalette;
    logPalette.palNumEntries = 1;
    logPalette.palPalEntry[0] = {255, 0, 0, 0};
    child->palette = CreatePalette(&logPalette);
    ASSERT_NE(child->palette, nullptr);
    EXPECT_EQ(panel->Deliver(WM_QUERYNEWPALETTE), 1);
    EXPECT_NE(panel->ControlFlags & cfPalette, 0);
    child->Hide();
    EXPECT_EQ(panel->Deliver(WM_PALETTECHANGED), 0) << "a hidden control's palette is left alone";
}

// A panel a form resource can name, with its tab order and width published.
extern const TClass TReadPanelClass;
class TReadPanel : public TWinControl {
public:
    using TWinControl::TWinControl;
    // The descriptor needs the finished class for its create function, and the class needs the
    // descriptor's address here; that is why it is declared above and defined below.
    const TClass* ClassType() const override { return &TReadPanelClass; }
    // Stays at -1 if Width was never read; otherwise it becomes 0 or 1.
    int Tag = -1;
};
TPropInfo IntegerProp(const char* name, void (*set)(TObject*, std::int32_t, int)) {
    TPropInfo prop{name, TTypeKind::Integer};
    prop.SetOrd = set;
    return prop;
}
const TPropInfo kReadPanelProps[] = {
    IntegerProp("TabOrder", [](TObject* o, std::int32_t v, int) { static_cast<TWinControl*>(o)->SetTabOrder(v); }),
    IntegerProp("Width",
                [](TObject* o, std::int32_t v, int) {
                    auto* panel = static_cast<TReadPanel*>(o);
                    panel->SetWidth(v);
                    // Noted at the moment of reading, because afterwards the panel does get a
                    // window and the difference would be gone.
                    panel->Tag = panel->HasWindow();  // whether it had a window while being read
                }),
};
const TClass TReadPanelClass{"TReadPanel", &TComponentClass, &CreateComponent<TReadPanel>, kReadPanelProps, {}, {}};

TEST_F(ControlsTest, ControlsReadFromAFormResourceTakeTheirParentTabOrderAndWindowAfterwards) {
    // The stream names the class only as text, so it has to be registered before the reader can
    // create the children.
    RegisterClass(TReadPanelClass);
    auto* root = Place<TReadPanel>(0, 0, 200, 200);
    std::string bytes = "TPF0";
    // A name is stored as one length byte followed by its characters, which limits it to short
    // names such as these.
    auto name = [&](const std::string& s) { bytes += static_cast<char>(s.size()) + s; };
    auto child = [&](const std::string& childName, int tabOrder) {
        name("TReadPanel");
        name(childName);
        name("TabOrder");
        // A value is one byte for its type followed by the value itself, here a single byte.
        bytes += {static_cast<char>(vaInt8), static_cast<char>(tabOrder)};
        name("Width");
        bytes += {static_cast<char>(vaInt8), 40};
        bytes += {'\0', '\0'};  // end of properties, end of children
    };
    name("TReadPanel");
    name("Root");
    // Ends the root's empty property list, so what follows is read as its children. The zero after
    // the second child ends that list.
    bytes += '\0';
    child("A", 1);
    child("B", 0);
    bytes += '\0';
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    stream.MoveTo(0);
    stream.ReadFormData(root);

    auto* a = dynamic_cast<TReadPanel*>(FindComponent(root, "A"));
    auto* b = dynamic_cast<TReadPanel*>(FindComponent(root, "B"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Parent(), root);
    // A comes first in the stream but asks for place 1, and B for place 0. Applied at once, A's
    // request would come while it was the only child.
    EXPECT_EQ(root->TabSequence(), (std::vector<TWinControl*>{b, a})) << "the tab orders read apply at the end";
    // Back to -1 means that no tab order is left waiting.
    EXPECT_EQ(a->PendingTabOrder, -1);
    EXPECT_EQ(a->ControlFlags & cfReading, 0);
    EXPECT_EQ(a->ScaleMarks & 4, 4) << "the width read is marked for scaling";
    EXPECT_EQ(a->Width(), 40);
    EXPECT_EQ(a->Tag, 0) << "no window while being read";
    EXPECT_TRUE(a->HasWindow() && a->Shown()) << "shown once read";
}

// A windowed control its class makes transparent to the mouse.
class TSeeThrough : public TWinControl {
public:
    using TWinControl::TWinControl;

protected:
    void DefaultHandling(TMessage& m) override {
        // Answered here in the class's own default handling, so the graphic child has to be looked
        // for outside it for the first check below to succeed.
        if (m.Msg == WM_NCHITTEST)
            m.Result = HTTRANSPARENT;
        else
            TWinControl::DefaultHandling(m);
    }
};

TEST_F(ControlsTest, AGraphicChildMakesATransparentWindowTakeTheMouse) {
    auto* panel = Place<TSeeThrough>(0, 0, 100, 100);
    Place<TGraphicControl>(10, 10, 20, 20, panel);
    // Hit tests use screen coordinates, so both points are converted. The child covers 10 to 30,
    // which takes in 15 but not 50.
    POINT over = panel->ClientToScreenPoint({15, 15});
    POINT beside = panel->ClientToScreenPoint({50, 50});
    EXPECT_EQ(panel->Deliver(WM_NCHITTEST, 0, MAKELPARAM(over.x, over.y)), HTCLIENT);
    EXPECT_EQ(panel->Deliver(WM_NCHITTEST, 0, MAKELPARAM(beside.x, beside.y)), HTTRANSPARENT);
}

// A control whose window class does not redraw on resizing.
class TNoRedraw : public TWinControl {
public:
    using TWinControl::TWinControl;

protected:
    void FillCreateParams(TCreateParams& params) override {
        TWinControl::FillCreateParams(params);
        // Clears just the two redraw bits after the base class has set its own style.
        params.ClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
    }
};

TEST_F(ControlsTest, EachKindOfControlHasAWindowClassOfItsOwn) {
    auto* plain = Place<TWinControl>(0, 0, 20, 20);
    auto* other = Place<TNoRedraw>(30, 0, 20, 20);
    // The style is read from the window class. If both controls shared one class, the second would
    // show the redraw bits of the first.
    EXPECT_NE(GetClassLongPtrW(plain->Handle(), GCL_STYLE) & CS_HREDRAW, 0);
    EXPECT_EQ(GetClassLongPtrW(other->Handle(), GCL_STYLE) & CS_HREDRAW, 0);
}

}  // namespace
}  // namespace app_tests
