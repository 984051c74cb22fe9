// The objects behind HMENU values and the services the window system, MDI and the tracking
// loop share: the bar's layout and painting, item painting and the system menu.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Menus.h"
#include "platform/core/HandleTable.h"
#include "platform/core/Window.h"

namespace platform::user {

struct MenuItem {
    UINT type = 0;   // MFT_ bits
    UINT state = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_HILITE, MF_DEFAULT
    UINT id = 0;
    HMENU submenu = nullptr;
    HBITMAP checkedBitmap = nullptr;
    HBITMAP uncheckedBitmap = nullptr;
    ULONG_PTR data = 0;
    std::u16string text;
    // Size as measured (WM_MEASUREITEM once for owner-drawn items), and where it was laid out:
    // client coordinates of the pop-up, window coordinates of the bar's window.
    bool measured = false;
    SIZE size{};
    RECT rect{};

    bool Separator() const { return (type & MFT_SEPARATOR) != 0; }
    bool OwnerDrawn() const { return (type & MFT_OWNERDRAW) != 0; }
    bool Disabled() const { return (state & (MF_GRAYED | MF_DISABLED)) != 0; }
};

class MenuObject : public HandleObject {
public:
    HMENU handle = nullptr;
    bool popup = false;
    bool system = false;  // a window's system menu
    std::vector<MenuItem> items;
    MENUINFO info;
    // While a loop tracks the bar: whether the hilited item's pop-up is open, and whether
    // the keyboard opened the loop (accelerator cues shown even when the setting hides them).
    bool barOpen = false;
    bool showAccel = false;
};

using MenuPtr = std::shared_ptr<MenuObject>;

// The menu behind a handle, or null with ERROR_INVALID_MENU_HANDLE.
MenuPtr GetMenuObject(HMENU menu);
// The item by command (searched through sub-menus; menuOut gets the menu holding it) or by
// position; null when there is none.
MenuItem* FindMenuItem(MenuPtr& menu, UINT item, bool byPosition, MenuPtr* holder = nullptr, int* position = nullptr);

// The font menus are drawn with (the non-client metrics' menu font); shared, never deleted.
HFONT MenuFont();
// Measures an item for a bar or a pop-up: WM_MEASUREITEM to the owner for owner-drawn items,
// the text and the check column otherwise.
SIZE MeasureMenuItem(MenuItem& item, HWND owner, bool bar);
// Paints one item: WM_DRAWITEM to the owner for owner-drawn items (nothing of the platform's
// inside it), else text, check, arrow and separator in the classic look.
// ods holds the loop's bits (selected, hot, no accelerator cues); the item adds its own.
void PaintMenuItem(HDC hdc, const MenuObject& menu, const MenuItem& item, HWND owner, bool bar, UINT ods);

// The bar of a top-level window: its band in window coordinates, item rectangles laid out
// in it, painting, and the item at a window point (-1 for none).
RECT MenuBarBand(const Window& w);
void LayoutMenuBar(Window& w);
void PaintMenuBar(HDC hdc, Window& w);
// Paints the bar again as it is (DrawMenuBar measures its items anew first).
void RepaintMenuBar(Window& w);
int MenuBarItemAt(Window& w, POINT windowPoint);

// The caption's icon, text and buttons inside its coloured band (window coordinates).
void PaintCaption(HDC hdc, const Window& w, const RECT& band, bool active);
// HTCLOSE, HTMAXBUTTON or HTMINBUTTON over the caption's buttons, else HTCAPTION.
LRESULT CaptionHitTest(const Window& w, const RECT& band, POINT windowPoint);
// Whether an MDI child is the active one of its client.
bool MdiChildActive(HWND child);
// The active child of a frame's MDI client, or null.
HWND ActiveMdiChildOf(Window& frame);

// The decorations a maximised MDI child puts into its frame's bar: its system-menu icon at the
// left and its minimise, restore and close buttons at the right (window coordinates of the
// frame). False when the frame shows none.
struct BarDecorations {
    HWND child = nullptr;
    RECT icon{};
    RECT buttons[3]{};  // minimise, restore, close
};
bool MenuBarDecorations(Window& frame, BarDecorations* out);

// The menu loop behind DefWindowProc: SC_KEYMENU (Alt, F10, Alt+letter) and SC_MOUSEMENU (a
// press on the bar at a screen point) of a top-level window.
void TrackMenuBar(HWND hwnd, WPARAM command, LPARAM lParam);

// The system menu of a window (made on first use), or null for a window without WS_SYSMENU.
HMENU SystemMenuOf(HWND hwnd, bool revert);

// The procedures of the MDI client and of the pop-up menu windows.
LRESULT MdiClientProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT PopupMenuProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace platform::user
