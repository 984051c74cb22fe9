// Menus: the objects and their calls, pop-ups tracked with owner-drawn items, the bar driven by
// keys and clicks, WM_MENUCHAR answers, placement around an excluded rectangle, and the
// system menu.

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "../WindowSpy.h"
#include "platform/Menus.h"
#include "platform/backend/Backend.h"
#include "platform/core/Input.h"
#include "platform/gdi/RecordingDc.h"
#include "platform/menus/MenuTracking.h"

namespace window_tests {
namespace {

using platform::user::InjectKey;
using platform::user::InjectMouseButton;
using platform::user::InjectMouseMove;

// Steps a test takes inside a menu loop, one each time the loop waits for input; with no step
// left the menu is cancelled and the test fails.
class Script {
public:
    explicit Script(testing_support::GuiHarness& gui) {
        gui.OnModalIdle([this] {
            if (steps_.empty()) {
                ADD_FAILURE() << "the menu loop waited with no step left";
                EndMenu();
                return;
            }
            auto step = std::move(steps_.front());
            steps_.pop_front();
            step();
        });
    }
    void Then(std::function<void()> step) { steps_.push_back(std::move(step)); }
    void Key(BYTE vk) {
        Then([vk] {
            InjectKey(vk, false);
            InjectKey(vk, true);
        });
    }
    bool Done() const { return steps_.empty(); }

private:
    std::deque<std::function<void()>> steps_;
};

void ClickAt(POINT screen, int button = 1) {
    InjectMouseMove(screen);
    InjectMouseButton(button, false, screen);
    InjectMouseButton(button, true, screen);
}

HMENU OwnerDrawnPopup(std::initializer_list<UINT> ids, UINT extraType = 0) {
    HMENU menu = CreatePopupMenu();
    for (UINT id : ids) {
        MENUITEMINFOW info;
        info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_TYPE | MIIM_DATA;
        info.fType = MFT_OWNERDRAW | (id == 3 ? extraType : 0);
        info.wID = id;
        std::u16string text = u"Item " + std::u16string(1, static_cast<char16_t>(u'0' + id));
        info.dwTypeData = text.data();
        InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
    }
    return menu;
}

class MenuTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        top = TopLevel(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 400});
        SetFocus(top);
        gui.RunUntilIdle();
        // The owner measures every item 80 × 20 and draws it as one red fill.
        spy().react = [this](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
            if (msg == WM_MEASUREITEM) {
                auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
                mis->itemWidth = 80;
                mis->itemHeight = 20;
                return TRUE;
            }
            if (msg == WM_DRAWITEM) {
                auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
                HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
                FillRect(dis->hDC, &dis->rcItem, red);
                DeleteObject(red);
                drawn.push_back(*dis);
                return TRUE;
            }
            if (msg == WM_MENUCHAR && menuChar)
                return menuChar;
            return std::nullopt;
        };
        spy().log.clear();
    }
    void TearDown() override {
        platform::SetModalIdleHook(nullptr);
        WindowTest::TearDown();
    }
    std::vector<UINT> MenuMessages() const {
        return Spy::Get().Messages(top, {WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_MEASUREITEM, WM_DRAWITEM,
                                         WM_MENUCHAR, WM_EXITMENULOOP, WM_COMMAND, WM_SYSCOMMAND});
    }
    RECT ItemOnScreen(HMENU menu, int position) {
        auto popups = platform::user::OpenPopupWindows();
        RECT r{};
        EXPECT_FALSE(popups.empty());
        if (!popups.empty())
            GetMenuItemRect(popups.back(), menu, static_cast<UINT>(position), &r);
        return r;
    }
    HWND top = nullptr;
    std::vector<DRAWITEMSTRUCT> drawn;
    LRESULT menuChar = 0;
};

TEST_F(MenuTest, HandlesStatesTextsAndSubMenus) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU recent = CreatePopupMenu();
    AppendMenuW(recent, MF_STRING, 30, u"one");
    AppendMenuW(file, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"&Recent");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING | MF_CHECKED | MF_MENUBREAK, 11, u"Ch\u00e8que\tCtrl+K");
    AppendMenuW(bar, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
    AppendMenuW(bar, MF_STRING | MF_GRAYED | MF_MENUBARBREAK, 20, u"&Help");

    struct Row {
        HMENU menu;
        UINT item, flags, state;
    };
    const Row rows[] = {
        {bar, 0, MF_BYPOSITION, MF_POPUP | (3u << 8)},
        {bar, 20, MF_BYCOMMAND, MF_GRAYED | MF_MENUBARBREAK},
        {file, 1, MF_BYPOSITION, MF_SEPARATOR},
        {bar, 11, MF_BYCOMMAND, MF_CHECKED | MF_MENUBREAK},  // found in a sub-menu
        {file, 0, MF_BYPOSITION, MF_POPUP | (1u << 8)},
        {bar, 99, MF_BYCOMMAND, 0xFFFFFFFFu},
    };
    for (const Row& row : rows)
        EXPECT_EQ(GetMenuState(row.menu, row.item, row.flags), row.state) << row.item;

    EnableMenuItem(bar, 20, MF_BYCOMMAND | MF_ENABLED);
    EXPECT_EQ(CheckMenuItem(bar, 11, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(bar, 20, MF_BYCOMMAND), MF_MENUBARBREAK);
    EnableMenuItem(bar, 20, MF_BYCOMMAND | MF_DISABLED);
    EXPECT_EQ(GetMenuState(bar, 20, MF_BYCOMMAND), MF_DISABLED | MF_MENUBARBREAK);

    char text[32];
    EXPECT_EQ(GetMenuStringA(file, 11, text, sizeof text, MF_BYCOMMAND), 14);
    EXPECT_STREQ(text, "Ch\xC3\xA8que\tCtrl+K");
    EXPECT_EQ(GetMenuStringA(file, 11, text, 4, MF_BYCOMMAND), 2);  // never half a character
    EXPECT_STREQ(text, "Ch");
    EXPECT_EQ(GetSubMenu(bar, 0), file);
    EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuItemID(bar, 1), 20u);

    // RemoveMenu keeps a sub-menu; DeleteMenu and DestroyMenu take sub-menus with them.
    EXPECT_TRUE(RemoveMenu(file, 0, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(recent));
    InsertMenuW(file, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(recent), u"&Recent");
    EXPECT_TRUE(DeleteMenu(file, 0, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(recent));
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(file));
    EXPECT_EQ(GetMenuItemCount(file), -1);
    HMENU reused = CreateMenu();
    EXPECT_NE(reused, bar);  // a stale handle never reaches a new menu
    EXPECT_FALSE(DestroyMenu(bar));
    DestroyMenu(reused);
}

TEST_F(MenuTest, PopupOfOwnerDrawnItemsMeasuresDrawsAndPostsTheClickedCommand) {
    HMENU menu = OwnerDrawnPopup({1, 2, 3});
    Script script(gui);
    std::vector<std::string> recorded;
    script.Then([&] {
        EXPECT_EQ(MenuMessages(), (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_MEASUREITEM, WM_MEASUREITEM,
                                                   WM_MEASUREITEM, WM_DRAWITEM, WM_DRAWITEM, WM_DRAWITEM}));
        EXPECT_TRUE(platform::MenuLoopActive());
        // Painted again into a recording DC: after the pop-up's own background and frame, only
        // the owner's fills; no check, arrow or text of the platform's inside the items.
        HWND popup = platform::user::OpenPopupWindows().back();
        HDC rec = platform::gdi::CreateRecordingDC(200, 200);
        platform::user::PaintPopupMenu(popup, rec);
        recorded = platform::gdi::RecordedLines(rec);
        DeleteDC(rec);
        ClickAt(Centre(ItemOnScreen(menu, 1)));
    });
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_LEFTALIGN, 300, 200, 0, top, nullptr));
    EXPECT_FALSE(platform::MenuLoopActive());
    ASSERT_EQ(recorded.size(), 5u);
    for (std::size_t i = 2; i < recorded.size(); ++i)
        EXPECT_EQ(recorded[i].rfind("FillRect", 0), 0u) << recorded[i];
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].CtlType, ODT_MENU);
    EXPECT_EQ(drawn[0].hwndItem, reinterpret_cast<HWND>(menu));
    EXPECT_EQ(drawn[1].itemID, 2u);
    gui.RunUntilIdle();
    auto messages = MenuMessages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], WM_EXITMENULOOP);
    EXPECT_EQ(messages.back(), WM_COMMAND);
    EXPECT_EQ(spy().Of(top, WM_COMMAND).back().wParam, 2u);
    EXPECT_TRUE(platform::user::OpenPopupWindows().empty());

    // Measured once: a second showing only draws. Esc gives 0 and posts nothing.
    spy().log.clear();
    script.Key(VK_ESCAPE);
    EXPECT_FALSE(TrackPopupMenu(menu, 0, 300, 200, 0, top, nullptr));
    gui.RunUntilIdle();
    EXPECT_EQ(MenuMessages(), (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_DRAWITEM, WM_DRAWITEM,
                                               WM_DRAWITEM, WM_EXITMENULOOP}));
    DestroyMenu(menu);
}

// Shift+F10 held past the key's repeat delay: F10's repeated presses and its release reach the
// context menu it opened, which stays open; a fresh F10 press and release closes it.
TEST_F(MenuTest, AHeldF10RepeatingIntoAPopupLeavesItOpen) {
    HMENU menu = OwnerDrawnPopup({1, 2, 3});
    InjectKey(VK_SHIFT, false);
    InjectKey(VK_F10, false);
    gui.RunUntilIdle();
    std::size_t open = 0;
    Script script(gui);
    script.Then([] {
        InjectKey(VK_F10, false);  // repeats
        InjectKey(VK_F10, false);
        InjectKey(VK_F10, true);
        InjectKey(VK_SHIFT, true);
    });
    script.Then([&] {
        open = platform::user::OpenPopupWindows().size();
        InjectKey(VK_F10, false);
        InjectKey(VK_F10, true);
    });
    EXPECT_FALSE(TrackPopupMenu(menu, 0, 300, 200, 0, top, nullptr));
    EXPECT_EQ(open, 1u);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(platform::MenuLoopActive());
    DestroyMenu(menu);
}

TEST_F(MenuTest, ReturnCmdRightButtonAndAClickOutside) {
    HMENU menu = OwnerDrawnPopup({1, 2, 3});
    HWND other = Child(top, 5, {0, 0, 50, 50});
    Script script(gui);
    script.Then([&] {
        POINT p = Centre(ItemOnScreen(menu, 2));
        InjectMouseMove(p);
        InjectMouseButton(2, false, p);
        InjectMouseButton(2, true, p);
    });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 300, 200, top, nullptr), 3);
    gui.RunUntilIdle();
    EXPECT_TRUE(spy().Of(top, WM_COMMAND).empty());

    // A click outside every pop-up ends the menu and reaches nothing else.
    spy().log.clear();
    script.Then([&] {
        POINT p{0, 0};
        ClientToScreen(other, &p);
        ClickAt(POINT{p.x + 10, p.y + 10});
    });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 300, 200, top, nullptr), 0);
    gui.RunUntilIdle();
    EXPECT_TRUE(spy().Of(other, WM_LBUTTONDOWN).empty());
    DestroyMenu(menu);
}

// A window that opens its menu when the right button goes down, at the pointer, as the document
// window does: a quick click, whose release is already queued behind the press, leaves the menu
// open just as a held one does.
TEST_F(MenuTest, AMenuOpenedByARightPressStaysOpenAfterItsQueuedRelease) {
    HMENU menu = OwnerDrawnPopup({1, 2, 3});
    auto react = spy().react;
    int shown = 0;
    spy().react = [&, react](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (hwnd == top && msg == WM_RBUTTONDOWN) {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(top, &p);
            TrackPopupMenuEx(menu, TPM_VERTICAL | TPM_RIGHTBUTTON, p.x, p.y, top, nullptr);
            return 0;
        }
        return react(hwnd, msg, wParam, lParam);
    };
    for (const bool quick : {true, false}) {
        SCOPED_TRACE(quick ? "release queued with the press" : "release after the menu showed");
        shown = 0;
        spy().log.clear();
        Script script(gui);
        if (!quick)
            script.Then([] {
                POINT p;
                GetCursorPos(&p);
                InjectMouseButton(2, true, p);
            });
        script.Then([&] {
            shown = static_cast<int>(platform::user::OpenPopupWindows().size());
            EndMenu();
        });
        POINT at{150, 100};
        ClientToScreen(top, &at);
        InjectMouseMove(at);
        InjectMouseButton(2, false, at);
        if (quick)
            InjectMouseButton(2, true, at);
        gui.RunUntilIdle();
        EXPECT_EQ(shown, 1) << "the menu closed before the user saw it";
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(spy().Of(top, WM_COMMAND).empty());
    }
    DestroyMenu(menu);
}

TEST_F(MenuTest, PlacementAvoidsTheExcludedRectangleAndStaysInTheWorkArea) {
    const RECT band{0, 700, 1024, 720};
    struct Row {
        const char* name;
        POINT at;
        UINT flags;
        const RECT* exclude;
        RECT expected;
    };
    const Row rows[] = {
        {"vertical, above the band", {100, 700}, TPM_VERTICAL, &band, {100, 600, 200, 700}},
        {"vertical, below a band with room", {100, 100}, TPM_VERTICAL, &band, {100, 100, 200, 200}},
        {"flips above the point", {100, 700}, 0, nullptr, {100, 600, 200, 700}},
        {"flips left of the point", {1000, 10}, TPM_VERTICAL, nullptr, {900, 10, 1000, 110}},
        {"pushed in from the right", {1000, 10}, TPM_CENTERALIGN, nullptr, {924, 10, 1024, 110}},
        {"right aligned", {500, 10}, TPM_RIGHTALIGN, nullptr, {400, 10, 500, 110}},
    };
    for (const Row& row : rows) {
        RECT r = platform::user::PlacePopupMenu(SIZE{100, 100}, row.at, row.flags, row.exclude);
        EXPECT_TRUE(EqualRect(&r, &row.expected))
            << row.name << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }

    // The real pop-up, with a column break: the third item starts a column right of the first;
    // the taller column makes it too high for the room below the band.
    HMENU menu = OwnerDrawnPopup({1, 2, 3, 4, 5}, MFT_MENUBREAK);
    TPMPARAMS params;
    params.rcExclude = band;
    RECT window{}, first{}, third{};
    Script script(gui);
    script.Then([&] {
        GetWindowRect(platform::user::OpenPopupWindows().back(), &window);
        first = ItemOnScreen(menu, 0);
        third = ItemOnScreen(menu, 2);
        InjectKey(VK_DOWN, false);
        InjectKey(VK_DOWN, true);
    });
    // Right and Left move between the columns.
    auto lit = [&](int position) { return (GetMenuState(menu, position, MF_BYPOSITION) & MF_HILITE) != 0; };
    script.Then([&] {
        EXPECT_TRUE(lit(0));
        InjectKey(VK_RIGHT, false);
        InjectKey(VK_RIGHT, true);
    });
    script.Then([&] {
        EXPECT_TRUE(lit(2));
        EXPECT_FALSE(lit(0));
        InjectKey(VK_LEFT, false);
        InjectKey(VK_LEFT, true);
    });
    script.Then([&] {
        EXPECT_TRUE(lit(0));
        InjectKey(VK_ESCAPE, false);
        InjectKey(VK_ESCAPE, true);
    });
    TrackPopupMenuEx(menu, TPM_VERTICAL, 100, 700, top, &params);
    EXPECT_TRUE(script.Done());
    RECT overlap;
    EXPECT_FALSE(IntersectRect(&overlap, &window, &band));
    EXPECT_EQ(window.bottom, 700);
    EXPECT_GE(third.left, first.right);
    EXPECT_EQ(third.top, first.top);
    DestroyMenu(menu);
}

class MenuBarTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        bar = CreateMenu();
        file = OwnerDrawnPopup({1, 2});
        edit = OwnerDrawnPopup({3});
        auto add = [&](const char16_t* text, HMENU sub, UINT id) {
            MENUITEMINFOW info;
            info.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU;
            info.fType = MFT_OWNERDRAW;
            info.wID = id;
            info.hSubMenu = sub;
            std::u16string t = text;
            info.dwTypeData = t.data();
            InsertMenuItemW(bar, static_cast<UINT>(GetMenuItemCount(bar)), TRUE, &info);
        };
        add(u"&File", file, 100);
        add(u"&Edit", edit, 101);
        add(u"&Help", nullptr, 77);
        SetMenu(top, bar);
        gui.RunUntilIdle();
        spy().log.clear();
        drawn.clear();
    }
    HMENU bar = nullptr, file = nullptr, edit = nullptr;
};

TEST_F(MenuBarTest, AltLetterAsksTheOwnerAndFollowsItsAnswer) {
    // MNC_EXECUTE at an item without a sub-menu runs it.
    menuChar = MAKELONG(2, MNC_EXECUTE);
    gui.Chord({VK_MENU, 'H'});
    gui.RunUntilIdle();
    auto chars = spy().Of(top, WM_MENUCHAR);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(LOWORD(chars[0].wParam), u'h');
    EXPECT_EQ(HIWORD(chars[0].wParam) & MF_POPUP, 0u);
    EXPECT_EQ(chars[0].lParam, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(spy().Messages(top, {WM_ENTERMENULOOP, WM_INITMENU, WM_MENUCHAR, WM_EXITMENULOOP, WM_COMMAND}),
              (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_MENUCHAR, WM_EXITMENULOOP, WM_COMMAND}));
    EXPECT_EQ(spy().Of(top, WM_COMMAND).back().wParam, 77u);

    // MNC_EXECUTE at a sub-menu opens it; MNC_SELECT only lights the item.
    spy().log.clear();
    menuChar = MAKELONG(1, MNC_EXECUTE);
    Script script(gui);
    script.Then([&] {
        EXPECT_EQ(spy().Of(top, WM_INITMENUPOPUP).back().wParam, reinterpret_cast<WPARAM>(edit));
        menuChar = MAKELONG(0, MNC_SELECT);
        InjectKey(VK_ESCAPE, false);  // back to the bar
        InjectKey(VK_ESCAPE, true);
        InjectKey('F', false);
        InjectKey('F', true);
    });
    script.Then([&] {
        EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & MF_HILITE, static_cast<UINT>(MF_HILITE));
        EXPECT_EQ(GetMenuState(bar, 1, MF_BYPOSITION) & MF_HILITE, 0u);
        EXPECT_EQ(spy().Of(top, WM_INITMENUPOPUP).size(), 1u);  // nothing opened
        InjectKey(VK_ESCAPE, false);
        InjectKey(VK_ESCAPE, true);
    });
    gui.Chord({VK_MENU, 'E'});
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & MF_HILITE, 0u);
    EXPECT_TRUE(spy().Of(top, WM_COMMAND).empty());

    // MNC_CLOSE ends the menu, MNC_IGNORE with nothing lit leaves it too.
    for (WORD answer : {MNC_CLOSE, MNC_IGNORE}) {
        spy().log.clear();
        menuChar = MAKELONG(0, answer);
        gui.Chord({VK_MENU, 'X'});
        EXPECT_FALSE(platform::MenuLoopActive());
        EXPECT_EQ(spy().Of(top, WM_EXITMENULOOP).size(), 1u);
    }
}

TEST_F(MenuBarTest, F10ThenArrowsOpenTheSecondMenuAndEnterChooses) {
    EnableMenuItem(edit, 3, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
    auto lastState = [&](UINT id) {
        for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
            if (it->itemID == id)
                return it->itemState;
        ADD_FAILURE() << "item " << id << " never drawn";
        return 0u;
    };
    Script script(gui);
    script.Key(VK_RIGHT);
    script.Then([&] {
        // Lit on the bar without its menu open: hot; then open: selected.
        EXPECT_EQ(lastState(101) & (ODS_HOTLIGHT | ODS_SELECTED), static_cast<UINT>(ODS_HOTLIGHT));
        InjectKey(VK_DOWN, false);
        InjectKey(VK_DOWN, true);
    });
    script.Then([&] {
        EXPECT_EQ(lastState(101) & (ODS_HOTLIGHT | ODS_SELECTED), static_cast<UINT>(ODS_SELECTED));
        EXPECT_EQ(lastState(3) & (ODS_SELECTED | ODS_GRAYED | ODS_DISABLED), ODS_SELECTED | ODS_GRAYED | ODS_DISABLED);
        EnableMenuItem(edit, 3, MF_BYCOMMAND | MF_ENABLED);
        InjectKey(VK_ESCAPE, false);  // back to the bar, and down again
        InjectKey(VK_ESCAPE, true);
        InjectKey(VK_DOWN, false);
        InjectKey(VK_DOWN, true);
    });
    script.Then([&] {
        auto popups = spy().Of(top, WM_INITMENUPOPUP);
        EXPECT_EQ(popups.size(), 2u);
        EXPECT_EQ(popups.back().wParam, reinterpret_cast<WPARAM>(edit));
        EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(popups.back().lParam)), 1);
        // Opened by the keyboard: the first item is selected and no accelerator cue is hidden.
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.back().itemState & ODS_NOACCEL, 0u);
        InjectKey(VK_RETURN, false);
        InjectKey(VK_RETURN, true);
    });
    gui.Press(VK_F10);
    EXPECT_TRUE(script.Done());
    gui.RunUntilIdle();
    EXPECT_EQ(spy().Of(top, WM_COMMAND).back().wParam, 3u);
    EXPECT_TRUE(spy().Of(top, WM_CHAR).empty()) << "the Enter that chose the item is typed as well";
    auto selects = spy().Of(top, WM_MENUSELECT);
    ASSERT_FALSE(selects.empty());
    EXPECT_EQ(selects.back().wParam, MAKEWPARAM(0, 0xFFFF));  // the closing notice
    // Lighting bar items repaints the bar without measuring it again: only the pop-up's one
    // item was measured, once for both times it opened.
    EXPECT_EQ(spy().Of(top, WM_MEASUREITEM).size(), 1u);
}

// A sub-menu and then its menu closed by Esc Esc leave the bar lit: Alt+F there opens File
// again and stays open once Alt is let go, and no key's character reaches the window. Letting
// go of Alt ended the menu whatever had been pressed while it was held, and the character of
// the Esc that closed the menu was typed into the window afterwards.
TEST_F(MenuBarTest, AltLetterAfterEscEscFromASubMenuOpensTheMenuAgain) {
    HMENU more = OwnerDrawnPopup({5});
    InsertMenuW(file, 0, MF_BYPOSITION | MF_POPUP | MF_OWNERDRAW, reinterpret_cast<UINT_PTR>(more), nullptr);
    menuChar = MAKELONG(0, MNC_EXECUTE);
    auto opened = [&] { return spy().Of(top, WM_INITMENUPOPUP); };
    Script script(gui);
    script.Then([&] {
        ASSERT_EQ(opened().size(), 1u);
        EXPECT_EQ(opened().back().wParam, reinterpret_cast<WPARAM>(file));
        InjectKey(VK_RIGHT, false);
        InjectKey(VK_RIGHT, true);
    });
    script.Then([&] {
        EXPECT_EQ(opened().back().wParam, reinterpret_cast<WPARAM>(more));
        EXPECT_EQ(platform::user::OpenPopupWindows().size(), 2u);
        InjectKey(VK_ESCAPE, false);
        InjectKey(VK_ESCAPE, true);
    });
    script.Key(VK_ESCAPE);
    script.Then([&] {
        EXPECT_TRUE(platform::user::OpenPopupWindows().empty());
        EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & MF_HILITE, static_cast<UINT>(MF_HILITE));
        InjectKey(VK_MENU, false);
        InjectKey('F', false);
        InjectKey('F', true);
        InjectKey(VK_MENU, true);
    });
    script.Then([&] {
        EXPECT_EQ(opened().size(), 3u);
        EXPECT_EQ(opened().back().wParam, reinterpret_cast<WPARAM>(file));
        EXPECT_EQ(platform::user::OpenPopupWindows().size(), 1u);
        InjectKey(VK_ESCAPE, false);
        InjectKey(VK_ESCAPE, true);
    });
    script.Key(VK_ESCAPE);
    gui.Chord({VK_MENU, 'F'});
    gui.RunUntilIdle();
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(platform::MenuLoopActive());
    EXPECT_TRUE(spy().Of(top, WM_CHAR).empty());
    EXPECT_TRUE(spy().Of(top, WM_COMMAND).empty());
}

TEST_F(MenuBarTest, AClickOnTheBarOpensItsMenuAndAClickOnAnItemChoosesIt) {
    RECT item{};
    ASSERT_TRUE(GetMenuItemRect(top, bar, 0, &item));
    RECT window;
    GetWindowRect(top, &window);
    EXPECT_GT(item.top, window.top);
    EXPECT_EQ(SendMessageW(top, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(item.left + 2), static_cast<WORD>(item.top + 2))),
              HTMENU);
    Script script(gui);
    script.Then([&] {
        EXPECT_EQ(spy().Of(top, WM_INITMENUPOPUP).back().wParam, reinterpret_cast<WPARAM>(file));
        EXPECT_EQ(spy().Of(top, WM_INITMENU).size(), 1u);
        ClickAt(Centre(ItemOnScreen(file, 1)));
    });
    POINT p{item.left + 4, item.top + 4};
    InjectMouseMove(p);
    InjectMouseButton(1, false, p);
    gui.RunUntilIdle();
    InjectMouseButton(1, true, p);
    gui.RunUntilIdle();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(spy().Of(top, WM_COMMAND).back().wParam, 2u);
}

// Esc in a menu opened with the mouse ends the loop at once (a sub-menu first steps back to its
// menu): the letters typed next reach the window and open no menu. Opened by the keyboard, the
// bar stays lit after Esc (above).
TEST_F(MenuBarTest, EscInAMenuOpenedWithTheMouseEndsTheLoop) {
    HMENU more = OwnerDrawnPopup({5});
    InsertMenuW(file, 0, MF_BYPOSITION | MF_POPUP | MF_OWNERDRAW, reinterpret_cast<UINT_PTR>(more), nullptr);
    menuChar = MAKELONG(0, MNC_EXECUTE);
    RECT fileItem{};
    ASSERT_TRUE(GetMenuItemRect(top, bar, 0, &fileItem));
    for (bool cascade : {false, true}) {
        SCOPED_TRACE(cascade ? "from a sub-menu" : "from the menu");
        spy().log.clear();
        Script script(gui);
        if (cascade) {
            script.Then([] {
                for (BYTE vk : {VK_DOWN, VK_RIGHT}) {
                    InjectKey(vk, false);
                    InjectKey(vk, true);
                }
            });
            script.Then([&] {
                EXPECT_EQ(platform::user::OpenPopupWindows().size(), 2u);
                InjectKey(VK_ESCAPE, false);
                InjectKey(VK_ESCAPE, true);
            });
        }
        script.Then([&] {
            EXPECT_EQ(platform::user::OpenPopupWindows().size(), 1u);
            InjectKey(VK_ESCAPE, false);
            InjectKey(VK_ESCAPE, true);
        });
        ClickAt(POINT{fileItem.left + 4, fileItem.top + 4});
        gui.RunUntilIdle();
        EXPECT_TRUE(script.Done());
        EXPECT_FALSE(platform::MenuLoopActive());
        EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & MF_HILITE, 0u);
        const std::size_t opened = spy().Of(top, WM_INITMENUPOPUP).size();
        gui.Type(u"fix");
        gui.RunUntilIdle();
        EXPECT_EQ(spy().Of(top, WM_INITMENUPOPUP).size(), opened);
        EXPECT_EQ(spy().Of(top, WM_ENTERMENULOOP).size(), 1u);
        EXPECT_EQ(spy().Of(top, WM_CHAR).size(), 3u);
        EXPECT_TRUE(spy().Of(top, WM_COMMAND).empty());
    }
}

// A menu of the bar opened by the keyboard and closed by Esc leaves the bar lit with the loop
// running. A press outside the bar then ends the loop and still reaches the window under the pointer (a right
// click there asks for its context menu at once), while a press on the bar opens that menu and
// a press outside an open menu only closes it. A press on another program's window, even one
// lying over the bar, only ends the loop.
TEST_F(MenuBarTest, APressOutsideTheLitBarEndsTheLoopAndReachesItsWindow) {
    HWND view = Child(top, 5, {10, 10, 210, 160});
    RECT fileItem{}, editItem{};
    ASSERT_TRUE(GetMenuItemRect(top, bar, 0, &fileItem));
    ASSERT_TRUE(GetMenuItemRect(top, bar, 1, &editItem));
    POINT inView{60, 40};
    ClientToScreen(view, &inView);
    const POINT onEdit{editItem.left + 4, editItem.top + 4};
    // Another program's window lying over ours at the point pressed.
    class Covered final : public platform::backend::Backend {
    public:
        explicit Covered(POINT at) : at_(at) {}
        const char* Name() const override { return "covered"; }
        RECT WorkArea() const override { return RECT{0, 0, 1024, 768}; }
        bool ForeignWindowAt(POINT p) override { return p.x == at_.x && p.y == at_.y; }

    private:
        POINT at_;
    };
    struct Case {
        const char* name;
        bool escape;  // Esc closes File before the press
        int button;
        UINT down, up;  // what the view should get; 0: nothing
        bool covered = false;
        bool onBar = false;  // the press is on Edit in the bar rather than in the view
    };
    for (const Case& c : {Case{"right press after Esc", true, 2, WM_RBUTTONDOWN, WM_RBUTTONUP},
                          Case{"left press after Esc", true, 1, WM_LBUTTONDOWN, WM_LBUTTONUP},
                          Case{"left press with File open", false, 1, 0, 0},
                          Case{"right press on another program's window", true, 2, 0, 0, true},
                          Case{"left press on another program's window over the bar", true, 1, 0, 0, true, true}}) {
        SCOPED_TRACE(c.name);
        spy().log.clear();
        Script script(gui);
        if (c.escape) {
            script.Key(VK_DOWN);
            script.Key(VK_ESCAPE);
        }
        std::unique_ptr<platform::backend::Backend> previous;
        script.Then([&] {
            EXPECT_EQ(platform::user::OpenPopupWindows().size(), c.escape ? 0u : 1u);
            const POINT at = c.onBar ? onEdit : inView;
            if (c.covered)
                previous = platform::backend::Install(std::make_unique<Covered>(at));
            ClickAt(at, c.button);
        });
        if (c.escape)
            gui.Press(VK_F10);
        else
            ClickAt(POINT{fileItem.left + 4, fileItem.top + 4});
        gui.RunUntilIdle();
        if (previous)
            platform::backend::Install(std::move(previous));
        EXPECT_TRUE(script.Done());
        EXPECT_FALSE(platform::MenuLoopActive());
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION) & MF_HILITE, 0u);
        EXPECT_EQ(GetMenuState(bar, 1, MF_BYPOSITION) & MF_HILITE, 0u);
        EXPECT_TRUE(platform::user::OpenPopupWindows().empty());
        std::vector<UINT> expected;
        if (c.down)
            expected = {c.down, c.up};
        if (c.button == 2 && c.down)
            expected.push_back(WM_CONTEXTMENU);
        // A swallowed press may still leave its release to the window: only presses count then.
        // (On the desktop the release over another program's window goes to that program; this
        // screen knows no such window, so it hands the release, and its WM_CONTEXTMENU, to ours.)
        std::set<UINT> counted = {WM_LBUTTONDOWN, WM_RBUTTONDOWN};
        if (c.down)
            counted.insert({WM_LBUTTONUP, WM_RBUTTONUP});
        if (!c.covered)
            counted.insert(WM_CONTEXTMENU);
        auto seen = spy().Messages(view, counted);
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(spy().Of(top, WM_COMMAND).empty());
    }

    // After Esc a press on the bar keeps its meaning: it opens that menu.
    spy().log.clear();
    Script script(gui);
    script.Key(VK_DOWN);
    script.Key(VK_ESCAPE);
    script.Then([&] { ClickAt(POINT{editItem.left + 4, editItem.top + 4}); });
    script.Then([&] {
        EXPECT_EQ(spy().Of(top, WM_INITMENUPOPUP).back().wParam, reinterpret_cast<WPARAM>(edit));
        EndMenu();
    });
    gui.Press(VK_F10);
    gui.RunUntilIdle();
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(spy().Messages(view, {WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
}

TEST_F(MenuTest, SystemMenuFollowsTheWindowAndPostsSysCommand) {
    HMENU sys = GetSystemMenu(top, FALSE);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(GetSystemMenu(top, FALSE), sys);
    EXPECT_NE(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_TRUE(DeleteMenu(sys, SC_MAXIMIZE, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(GetSystemMenu(Child(top, 3, {0, 0, 10, 10}), FALSE), nullptr);

    // Alt+Space opens it with Restore greyed for a normal window; Up from the top wraps to Close.
    Script script(gui);
    script.Then([&] {
        EXPECT_EQ(spy().Of(top, WM_INITMENUPOPUP).back().wParam, reinterpret_cast<WPARAM>(sys));
        EXPECT_EQ(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
        InjectKey(VK_UP, false);
        InjectKey(VK_UP, true);
        InjectKey(VK_RETURN, false);
        InjectKey(VK_RETURN, true);
    });
    SetMenu(top, nullptr);
    spy().log.clear();
    gui.Chord({VK_MENU, VK_SPACE});
    gui.RunUntilIdle();
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(IsWindow(top));  // SC_CLOSE reached DefWindowProc
}

TEST_F(MenuTest, CascadesOpenByKeyAndMouseAndCloseByLevel) {
    HMENU sub = OwnerDrawnPopup({7, 8});
    HMENU menu = OwnerDrawnPopup({1});
    MENUITEMINFOW info;
    info.fMask = MIIM_TYPE | MIIM_ID | MIIM_SUBMENU;
    info.fType = MFT_OWNERDRAW;
    info.wID = 50;
    info.hSubMenu = sub;
    InsertMenuItemW(menu, 1, TRUE, &info);
    // The pop-ups paint on the owner's background brush.
    MENUINFO mi;
    mi.fMask = MIM_BACKGROUND | MIM_APPLYTOSUBMENUS;
    mi.hbrBack = CreateSolidBrush(RGB(0, 0, 255));
    SetMenuInfo(menu, &mi);
    auto popups = [] { return platform::user::OpenPopupWindows().size(); };
    auto opened = [&] { return spy().Of(top, WM_INITMENUPOPUP); };
    Script script(gui);
    script.Key(VK_DOWN);
    script.Key(VK_DOWN);
    script.Key(VK_RIGHT);  // opens the sub-menu with its first item lit
    script.Then([&] {
        ASSERT_EQ(popups(), 2u);
        EXPECT_EQ(opened().back().wParam, reinterpret_cast<WPARAM>(sub));
        EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(opened().back().lParam)), 1);
        EXPECT_NE(GetMenuState(sub, 0, MF_BYPOSITION) & MF_HILITE, 0u);
        HDC rec = platform::gdi::CreateRecordingDC(100, 100);
        platform::user::PaintPopupMenu(platform::user::OpenPopupWindows().back(), rec);
        EXPECT_EQ(platform::gdi::RecordedLines(rec).front().find("solid #0000FF") != std::string::npos, true)
            << platform::gdi::RecordedLines(rec).front();
        DeleteDC(rec);
        InjectKey(VK_LEFT, false);  // back to the first level
        InjectKey(VK_LEFT, true);
    });
    script.Then([&] {
        EXPECT_EQ(popups(), 1u);
        // The mouse over the sub-menu item opens it again; a click in it chooses.
        POINT p = Centre(ItemOnScreen(menu, 1));
        InjectMouseMove(p);
    });
    script.Then([&] {
        ASSERT_EQ(popups(), 2u);
        ClickAt(Centre(ItemOnScreen(sub, 1)));
    });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 300, 200, top, nullptr), 8);
    EXPECT_TRUE(script.Done());

    // Esc closes one level at a time.
    script.Key(VK_DOWN);
    script.Key(VK_DOWN);
    script.Key(VK_RETURN);
    script.Then([&] {
        EXPECT_EQ(popups(), 2u);
        InjectKey(VK_ESCAPE, false);
        InjectKey(VK_ESCAPE, true);
    });
    script.Then([&] {
        EXPECT_EQ(popups(), 1u);
        InjectKey(VK_ESCAPE, false);
        InjectKey(VK_ESCAPE, true);
    });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 300, 200, top, nullptr), 0);
    EXPECT_TRUE(script.Done());
    DeleteObject(mi.hbrBack);
    DestroyMenu(menu);
}

TEST_F(MenuTest, AccessKeysOfTextItemsAndMenuCharInAPopup) {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, u"&Open");
    AppendMenuW(menu, MF_STRING, 2, u"&Print");
    AppendMenuW(menu, MF_STRING, 3, u"&Paste");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 4, u"&Close");
    Script script(gui);
    // One match runs at once.
    script.Key('O');
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 300, 200, top, nullptr), 1);
    // Two matches only move the selection; a character no item has goes to the owner with
    // MF_POPUP and the menu.
    menuChar = MAKELONG(2, MNC_SELECT);
    script.Key('P');
    script.Key('P');
    script.Key('Z');
    script.Then([&] {
        EXPECT_NE(GetMenuState(menu, 2, MF_BYPOSITION) & MF_HILITE, 0u);
        auto chars = spy().Of(top, WM_MENUCHAR);
        ASSERT_EQ(chars.size(), 1u);
        EXPECT_EQ(LOWORD(chars[0].wParam), u'z');
        EXPECT_EQ(HIWORD(chars[0].wParam) & MF_POPUP, static_cast<WORD>(MF_POPUP));
        EXPECT_EQ(chars[0].lParam, reinterpret_cast<LPARAM>(menu));
        InjectKey(VK_RETURN, false);
        InjectKey(VK_RETURN, true);
    });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 300, 200, top, nullptr), 3);
    // A grayed item is found but not chosen.
    script.Key('C');
    script.Key(VK_ESCAPE);
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 300, 200, top, nullptr), 0);
    EXPECT_TRUE(script.Done());
    DestroyMenu(menu);
}

TEST_F(MenuTest, RightClicksAndShiftF10AskForTheContextMenu) {
    HWND child = Child(top, 5, {10, 10, 110, 60});
    SetFocus(child);
    gui.RunUntilIdle();
    spy().log.clear();
    gui.Click(child, POINT{20, 15}, 2);
    // The child asks first; left to the default, the question goes up to the parent.
    auto asked = spy().Of(child, WM_CONTEXTMENU);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].wParam, reinterpret_cast<WPARAM>(child));
    POINT at{20, 15};
    ClientToScreen(child, &at);
    EXPECT_EQ(GET_X_LPARAM(asked[0].lParam), at.x);
    EXPECT_EQ(GET_Y_LPARAM(asked[0].lParam), at.y);
    auto up = spy().Of(top, WM_CONTEXTMENU);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].wParam, reinterpret_cast<WPARAM>(child));

    spy().log.clear();
    gui.Chord({VK_SHIFT, VK_F10});
    asked = spy().Of(child, WM_CONTEXTMENU);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].lParam, -1);  // from the keyboard
    EXPECT_TRUE(spy().Of(top, WM_ENTERMENULOOP).empty());
    // Tools that press keys often let them go in the order pressed: Shift is up before F10 is.
    // The Shift held at the press decides, and F10's release does not light the menu bar.
    spy().log.clear();
    for (auto [vk, up] : {std::pair<BYTE, bool>{VK_SHIFT, false}, {VK_F10, false}, {VK_SHIFT, true}, {VK_F10, true}})
        InjectKey(vk, up);
    gui.RunUntilIdle();
    EXPECT_EQ(spy().Of(child, WM_CONTEXTMENU).size(), 1u);
    EXPECT_TRUE(spy().Of(top, WM_ENTERMENULOOP).empty());
    EXPECT_TRUE(spy().Of(top, WM_SYSCOMMAND).empty());

    // On the caption it is the system menu, and its command is carried out.
    RECT window;
    GetWindowRect(top, &window);
    POINT caption{window.left + 60, window.top + GetSystemMetrics(SM_CYFRAME) + 5};
    Script script(gui);
    script.Then([&] {
        auto popups = spy().Of(top, WM_INITMENUPOPUP);
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].wParam, reinterpret_cast<WPARAM>(GetSystemMenu(top, FALSE)));
        InjectKey(VK_UP, false);  // up from the top reaches Close at the bottom
        InjectKey(VK_UP, true);
        InjectKey(VK_RETURN, false);
        InjectKey(VK_RETURN, true);
    });
    gui.Click(nullptr, caption, 2);
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(IsWindow(top));
}

}  // namespace
}  // namespace window_tests
