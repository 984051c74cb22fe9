// Menus and MDI: menu objects, the menu bar in a window's non-client area, the system menu,
// pop-up menus with their modal tracking loop, and the multiple-document client window with
// its frame and child procedures.
//
// The platform owns the menus, the bar, the pop-up windows and the loop (keys, Alt and F10,
// access keys, cascades, column breaks); an owner-drawn item is drawn by its owner only, the
// platform adds nothing to it. Menu texts given as UTF-8 are the ANSI texts of Windows.
#pragma once

#include <string>

#include "platform/OwnerDraw.h"
#include "platform/User.h"

// ---------------------------------------------------------------------------------------------
// Menu items.

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_BITMAP = 0x0004;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_MENUBARBREAK = 0x0020;
inline constexpr UINT MF_MENUBREAK = 0x0040;
inline constexpr UINT MF_HILITE = 0x0080;
inline constexpr UINT MF_OWNERDRAW = 0x0100;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_DEFAULT = 0x1000;
inline constexpr UINT MF_SYSMENU = 0x2000;
inline constexpr UINT MF_RIGHTJUSTIFY = 0x4000;
inline constexpr UINT MF_MOUSESELECT = 0x8000;

inline constexpr UINT MFT_STRING = MF_STRING;
inline constexpr UINT MFT_BITMAP = MF_BITMAP;
inline constexpr UINT MFT_MENUBARBREAK = MF_MENUBARBREAK;
inline constexpr UINT MFT_MENUBREAK = MF_MENUBREAK;
inline constexpr UINT MFT_OWNERDRAW = MF_OWNERDRAW;
inline constexpr UINT MFT_RADIOCHECK = 0x0200;
inline constexpr UINT MFT_SEPARATOR = MF_SEPARATOR;
inline constexpr UINT MFT_RIGHTJUSTIFY = MF_RIGHTJUSTIFY;

inline constexpr UINT MFS_GRAYED = 0x0003;
inline constexpr UINT MFS_DISABLED = MFS_GRAYED;
inline constexpr UINT MFS_CHECKED = MF_CHECKED;
inline constexpr UINT MFS_HILITE = MF_HILITE;
inline constexpr UINT MFS_ENABLED = MF_ENABLED;
inline constexpr UINT MFS_UNCHECKED = MF_UNCHECKED;
inline constexpr UINT MFS_DEFAULT = MF_DEFAULT;

inline constexpr UINT MIIM_STATE = 0x0001;
inline constexpr UINT MIIM_ID = 0x0002;
inline constexpr UINT MIIM_SUBMENU = 0x0004;
inline constexpr UINT MIIM_CHECKMARKS = 0x0008;
inline constexpr UINT MIIM_TYPE = 0x0010;
inline constexpr UINT MIIM_DATA = 0x0020;
inline constexpr UINT MIIM_STRING = 0x0040;
inline constexpr UINT MIIM_BITMAP = 0x0080;
inline constexpr UINT MIIM_FTYPE = 0x0100;

struct MENUITEMINFOW {
    UINT cbSize = sizeof(MENUITEMINFOW);
    UINT fMask = 0;
    UINT fType = 0;
    UINT fState = 0;
    UINT wID = 0;
    HMENU hSubMenu = nullptr;
    HBITMAP hbmpChecked = nullptr;
    HBITMAP hbmpUnchecked = nullptr;
    ULONG_PTR dwItemData = 0;
    char16_t* dwTypeData = nullptr;  // the text (MIIM_TYPE with a string type, MIIM_STRING)
    UINT cch = 0;
    HBITMAP hbmpItem = nullptr;
};

inline constexpr DWORD MIM_MAXHEIGHT = 0x0001;
inline constexpr DWORD MIM_BACKGROUND = 0x0002;
inline constexpr DWORD MIM_HELPID = 0x0004;
inline constexpr DWORD MIM_MENUDATA = 0x0008;
inline constexpr DWORD MIM_STYLE = 0x0010;
inline constexpr DWORD MIM_APPLYTOSUBMENUS = 0x80000000;

struct MENUINFO {
    DWORD cbSize = sizeof(MENUINFO);
    DWORD fMask = 0;
    DWORD dwStyle = 0;
    UINT cyMax = 0;
    HBRUSH hbrBack = nullptr;
    DWORD dwContextHelpID = 0;
    ULONG_PTR dwMenuData = 0;
};

// ---------------------------------------------------------------------------------------------
// Tracking pop-up menus.

inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_HORIZONTAL = 0x0000;
inline constexpr UINT TPM_VERTICAL = 0x0040;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

struct TPMPARAMS {
    UINT cbSize = sizeof(TPMPARAMS);
    RECT rcExclude;  // screen coordinates; the menu never covers it
};

// WM_MENUCHAR answers, in the high word of the result (the low word is a position).
inline constexpr WORD MNC_IGNORE = 0;
inline constexpr WORD MNC_CLOSE = 1;
inline constexpr WORD MNC_EXECUTE = 2;
inline constexpr WORD MNC_SELECT = 3;

inline constexpr WPARAM SC_MOUSEMENU = 0xF090;
inline constexpr WPARAM SC_PREVWINDOW = 0xF050;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and every sub-menu in it; their handles fail for ever.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info);
// newItem: the id, or the sub-menu with MF_POPUP; text is ignored for separators.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR newItem, const char16_t* text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, const char16_t* text);
// RemoveMenu keeps an item's sub-menu alive; DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// The previous state (MF_CHECKED or MF_UNCHECKED; MF_ENABLED/GRAYED/DISABLED bits), -1 when absent.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
// UTF-8 text; returns its length in bytes (without the terminator).
int GetMenuStringA(HMENU menu, UINT item, char* buffer, int size, UINT flags);
int GetMenuStringW(HMENU menu, UINT item, char16_t* buffer, int size, UINT flags);
// The MF_ state and type bits; for a sub-menu item also MF_POPUP and its item count << 8;
// 0xFFFFFFFF when the item does not exist.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);  // -1 for a bad handle
HMENU GetSubMenu(HMENU menu, int position);
UINT GetMenuItemID(HMENU menu, int position);  // 0xFFFFFFFF for a sub-menu or no item
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* rect);  // screen coordinates
BOOL SetMenuInfo(HMENU menu, const MENUINFO* info);
BOOL GetMenuInfo(HMENU menu, MENUINFO* info);

// The menu bar of a top-level window.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);

// Shows a pop-up menu and tracks it until the user chooses or cancels. Without TPM_RETURNCMD
// the choice is posted to the owner as WM_COMMAND and the result is TRUE; a cancel gives 0.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* reserved2);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params);
// Ends the active menu loop of this thread, as a cancel.
BOOL EndMenu();

// ---------------------------------------------------------------------------------------------
// MDI.

inline constexpr UINT WM_MDIACTIVATE = 0x0222;
inline constexpr UINT WM_MDIRESTORE = 0x0223;
inline constexpr UINT WM_MDINEXT = 0x0224;
inline constexpr UINT WM_MDIMAXIMIZE = 0x0225;
inline constexpr UINT WM_MDITILE = 0x0226;
inline constexpr UINT WM_MDICASCADE = 0x0227;
inline constexpr UINT WM_MDIICONARRANGE = 0x0228;
inline constexpr UINT WM_MDIGETACTIVE = 0x0229;
inline constexpr UINT WM_MDISETMENU = 0x0230;
inline constexpr UINT WM_MDIREFRESHMENU = 0x0234;

inline constexpr DWORD MDIS_ALLCHILDSTYLES = 0x0001;
inline constexpr UINT MDITILE_VERTICAL = 0x0000;
inline constexpr UINT MDITILE_HORIZONTAL = 0x0001;
inline constexpr UINT MDITILE_SKIPDISABLED = 0x0002;

struct CLIENTCREATESTRUCT {
    HMENU hWindowMenu = nullptr;
    UINT idFirstChild = 0;
};

struct MDICREATESTRUCTW {
    const char16_t* szClass = nullptr;
    const char16_t* szTitle = nullptr;
    HINSTANCE hOwner = nullptr;
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    int cx = CW_USEDEFAULT;
    int cy = CW_USEDEFAULT;
    DWORD style = 0;
    LPARAM lParam = 0;
};

// The frame's procedure passes messages on to DefWindowProcW after the MDI client's share
// (sizing the client, the window menu's commands, focus); client may be null.
LRESULT DefFrameProcW(HWND hwnd, HWND client, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Ctrl+F4 closes the active child, Ctrl+F6 and Ctrl+Tab activate the next one (with Shift the
// previous); TRUE when the message was such a key and was handled.
BOOL TranslateMDISysAccel(HWND client, MSG* msg);

// ---------------------------------------------------------------------------------------------
// Our own additions.

namespace platform {

// Whether a menu loop (bar, system menu or pop-up) is running on this thread.
bool MenuLoopActive();

}  // namespace platform
