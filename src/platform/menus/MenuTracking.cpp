// The modal menu loop shared by the menu bar, the system menu and TrackPopupMenuEx: pop-up
// windows, placement inside the work area, mouse and keyboard navigation, access keys with
// WM_MENUCHAR, and the command posted when the loop ends.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cwctype>
#include <utility>

#include "platform/Kernel.h"
#include "platform/SysColors.h"
#include "platform/backend/Backend.h"
#include "platform/core/Input.h"
#include "platform/core/MessageQueue.h"
#include "platform/menus/MenuObject.h"
#include "platform/menus/MenuTracking.h"

namespace platform::user {
namespace {

constexpr int kPopupBorder = 3;
constexpr const char16_t* kPopupClass = u"#32768";  // as CommonControlClasses registers it

struct Level {
    MenuPtr menu;
    HWND window = nullptr;
    int selected = -1;
    RECT screen{};  // the pop-up's window rectangle
};

struct Tracker {
    HWND owner = nullptr;
    HWND systemTarget = nullptr;  // who gets WM_SYSCOMMAND for the system menu's items
    WindowPtr barWindow;          // bar mode: the window whose bar is tracked
    MenuPtr bar;
    int barSelected = -1;
    std::vector<Level> levels;
    UINT flags = 0;
    bool keyboard = false;
    // The bar was opened with the mouse: Esc that closes its drop-down ends the loop, as on
    // the Linux desktops, instead of leaving the bar lit to take letters.
    bool byMouse = false;
    bool altDown = false;  // Alt or F10 went down inside the loop: its release ends it
    bool done = false;
    bool handingOn = false;  // a press on another program goes on to it (only the bar is lit)
    bool chose = false;
    bool chosenSystem = false;
    UINT chosen = 0;
    POINT lastPoint{};
    // A press outside the lit bar that ended the loop, to reach its window once the loop is over.
    MSG passOn{};
};

thread_local Tracker* t_active = nullptr;

bool Notify(const Tracker& t) {
    return !(t.flags & TPM_NONOTIFY);
}

UINT NoAccel(const Tracker& t) {
    BOOL cues = TRUE;
    SystemParametersInfoW(SPI_GETKEYBOARDCUES, 0, &cues, 0);
    return !cues && !t.keyboard ? ODS_NOACCEL : 0;
}

// Lays out a pop-up's items in columns; returns the window size.
SIZE LayoutPopup(MenuObject& m, HWND owner) {
    int x = kPopupBorder, y = kPopupBorder, column = 0, bottom = kPopupBorder;
    std::size_t first = 0;
    auto close = [&](std::size_t end) {
        for (std::size_t i = first; i < end; ++i)
            m.items[i].rect.right = m.items[i].rect.left + column;
    };
    for (std::size_t i = 0; i < m.items.size(); ++i) {
        MenuItem& item = m.items[i];
        SIZE s = MeasureMenuItem(item, owner, false);
        if (i > first && (item.type & (MFT_MENUBREAK | MFT_MENUBARBREAK))) {
            close(i);
            x += column + ((item.type & MFT_MENUBARBREAK) ? 4 : 0);
            y = kPopupBorder;
            column = 0;
            first = i;
        }
        item.rect = {x, y, x + s.cx, y + s.cy};
        y += s.cy;
        column = std::max<int>(column, s.cx);
        bottom = std::max(bottom, y);
    }
    close(m.items.size());
    return {x + column + kPopupBorder, bottom + kPopupBorder};
}

RECT WorkAreaAt(POINT p) {
    MONITORINFO info;
    if (GetMonitorInfoW(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &info))
        return info.rcWork;
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

MenuItem* Selected(Level& level) {
    if (level.selected < 0 || static_cast<std::size_t>(level.selected) >= level.menu->items.size())
        return nullptr;
    return &level.menu->items[static_cast<std::size_t>(level.selected)];
}

void Repaint(HWND hwnd) {
    if (hwnd)
        InvalidateRect(hwnd, nullptr, TRUE);
}

void RepaintBar(Tracker& t) {
    if (t.barWindow && !t.barWindow->destroyed)
        RepaintMenuBar(*t.barWindow);
}

void SendMenuSelect(Tracker& t, const MenuObject& m, int index, bool mouse) {
    if (!Notify(t) || index < 0)
        return;
    const MenuItem& item = m.items[static_cast<std::size_t>(index)];
    UINT flags = item.state | (item.type & (MF_OWNERDRAW | MF_SEPARATOR | MF_BITMAP)) | MF_HILITE;
    if (item.submenu)
        flags |= MF_POPUP;
    if (m.system)
        flags |= MF_SYSMENU;
    if (mouse)
        flags |= MF_MOUSESELECT;
    WORD what = item.submenu ? static_cast<WORD>(index) : static_cast<WORD>(item.id);
    SendMessageW(t.owner, WM_MENUSELECT, MAKEWPARAM(what, static_cast<WORD>(flags)), reinterpret_cast<LPARAM>(m.handle));
}

void SetHilite(MenuObject& m, int old, int now) {
    if (old >= 0 && static_cast<std::size_t>(old) < m.items.size())
        m.items[static_cast<std::size_t>(old)].state &= ~MF_HILITE;
    if (now >= 0 && static_cast<std::size_t>(now) < m.items.size())
        m.items[static_cast<std::size_t>(now)].state |= MF_HILITE;
}

void CloseLevels(Tracker& t, std::size_t from) {
    while (t.levels.size() > from) {
        Level level = t.levels.back();
        t.levels.pop_back();
        SetHilite(*level.menu, level.selected, -1);
        if (level.window)
            DestroyWindow(level.window);
    }
    if (t.bar && from == 0) {
        t.bar->barOpen = false;
        RepaintBar(t);
    }
}

void SelectInLevel(Tracker& t, std::size_t li, int index, bool mouse) {
    Level& level = t.levels[li];
    if (level.selected == index)
        return;
    CloseLevels(t, li + 1);
    SetHilite(*level.menu, level.selected, index);
    level.selected = index;
    Repaint(level.window);
    SendMenuSelect(t, *level.menu, index, mouse);
}

bool OpenPopup(Tracker& t, HMENU handle, int parentPosition, POINT at, UINT flags, const RECT* exclude);

// Opens the sub-menu of the level's selected item, to the side of its parent.
bool OpenCascade(Tracker& t, std::size_t li, bool selectFirst) {
    Level& level = t.levels[li];
    MenuItem* item = Selected(level);
    if (!item || !item->submenu || item->Disabled())
        return false;
    if (t.levels.size() > li + 1)
        return true;
    RECT parent = level.screen;
    POINT at{parent.left + item->rect.right, parent.top + item->rect.top - kPopupBorder};
    RECT exclude{parent.left + kPopupBorder, parent.top, parent.right - kPopupBorder, parent.bottom};
    if (!OpenPopup(t, item->submenu, level.selected, at, TPM_LEFTALIGN, &exclude))
        return false;
    if (selectFirst)
        SelectInLevel(t, t.levels.size() - 1, 0, false);
    return true;
}

void SelectBar(Tracker& t, int index, bool mouse) {
    if (!t.bar || index == t.barSelected)
        return;
    SetHilite(*t.bar, t.barSelected, index);
    t.barSelected = index;
    RepaintBar(t);
    SendMenuSelect(t, *t.bar, index, mouse);
}

void Choose(Tracker& t, const MenuObject& m, const MenuItem& item) {
    t.chose = true;
    t.chosen = item.id;
    t.chosenSystem = m.system;
    t.done = true;
}

// Opens the pop-up of the selected bar item below it, or chooses an item without one.
void OpenBarItem(Tracker& t, bool selectFirst) {
    if (!t.bar || t.barSelected < 0 || static_cast<std::size_t>(t.barSelected) >= t.bar->items.size())
        return;
    CloseLevels(t, 0);
    MenuItem& item = t.bar->items[static_cast<std::size_t>(t.barSelected)];
    if (!item.submenu) {
        if (!item.Disabled() && !item.Separator())
            Choose(t, *t.bar, item);
        return;
    }
    if (item.Disabled())
        return;
    RECT window = WindowRectOnScreen(*t.barWindow);
    RECT r = item.rect;
    OffsetRect(&r, window.left, window.top);
    t.bar->barOpen = true;
    RepaintBar(t);
    if (OpenPopup(t, item.submenu, t.barSelected, POINT{r.left, r.bottom}, TPM_VERTICAL, &r) && selectFirst)
        SelectInLevel(t, 0, 0, false);
}

// Next selectable item in a direction, wrapping; separators are passed over.
int Step(const MenuObject& m, int from, int direction) {
    int n = static_cast<int>(m.items.size());
    if (n == 0)
        return -1;
    int i = from;
    for (int k = 0; k < n; ++k) {
        i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
        if (!m.items[static_cast<std::size_t>(i)].Separator())
            return i;
    }
    return -1;
}

void Cancel(Tracker& t) {
    t.done = true;
}

// Runs an item found by a character: opens its sub-menu or chooses it.
void Execute(Tracker& t, int index) {
    if (t.levels.empty()) {
        SelectBar(t, index, false);
        OpenBarItem(t, true);
        return;
    }
    std::size_t li = t.levels.size() - 1;
    SelectInLevel(t, li, index, false);
    MenuItem* item = Selected(t.levels[li]);
    if (!item)
        return;
    if (item->submenu)
        OpenCascade(t, li, true);
    else if (!item->Disabled() && !item->Separator())
        Choose(t, *t.levels[li].menu, *item);
}

bool HasAccessKey(const std::u16string& text, char16_t c) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return std::towupper(text[i + 1]) == std::towupper(c);
    }
    return false;
}

void HandleChar(Tracker& t, char16_t c) {
    if (c < 32)
        return;
    MenuPtr m = t.levels.empty() ? t.bar : t.levels.back().menu;
    if (!m)
        return;
    int current = t.levels.empty() ? t.barSelected : t.levels.back().selected;
    bool ownerDrawn = std::any_of(m->items.begin(), m->items.end(), [](const MenuItem& i) { return i.OwnerDrawn(); });
    WORD mode = MNC_IGNORE, position = 0;
    bool answered = false;
    if (!ownerDrawn) {
        std::vector<int> matches;
        for (std::size_t i = 0; i < m->items.size(); ++i)
            if (HasAccessKey(m->items[i].text, c))
                matches.push_back(static_cast<int>(i));
        if (matches.size() == 1) {
            mode = MNC_EXECUTE, position = static_cast<WORD>(matches[0]), answered = true;
        } else if (matches.size() > 1) {
            auto next = std::find_if(matches.begin(), matches.end(), [&](int i) { return i > current; });
            mode = MNC_SELECT, position = static_cast<WORD>(next == matches.end() ? matches[0] : *next);
            answered = true;
        }
    }
    if (!answered) {
        UINT kind = (m->popup ? MF_POPUP : 0) | (m->system ? MF_SYSMENU : 0);
        LRESULT r = SendMessageW(t.owner, WM_MENUCHAR, MAKEWPARAM(c, static_cast<WORD>(kind)),
                                 reinterpret_cast<LPARAM>(m->handle));
        mode = HIWORD(static_cast<DWORD_PTR>(r));
        position = LOWORD(static_cast<DWORD_PTR>(r));
    }
    if ((mode == MNC_EXECUTE || mode == MNC_SELECT) && position >= m->items.size())
        mode = MNC_IGNORE;
    switch (mode) {
        case MNC_CLOSE: Cancel(t); break;
        case MNC_EXECUTE: Execute(t, position); break;
        case MNC_SELECT:
            if (t.levels.empty())
                SelectBar(t, position, false);
            else
                SelectInLevel(t, t.levels.size() - 1, position, false);
            break;
        default: MessageBeep(0); break;
    }
}

// Moves along the bar, keeping a pop-up open when one was.
void StepBar(Tracker& t, int direction) {
    if (!t.bar)
        return;
    bool open = !t.levels.empty();
    int next = Step(*t.bar, t.barSelected, direction);
    if (next < 0)
        return;
    CloseLevels(t, 0);
    SelectBar(t, next, false);
    if (open)
        OpenBarItem(t, true);
}

// The item of the next column left or right of the selected one, nearest its row; -1 when
// the pop-up has no column that way.
int AcrossColumns(const Level& level, int direction) {
    if (level.selected < 0)
        return -1;
    const RECT& from = level.menu->items[static_cast<std::size_t>(level.selected)].rect;
    int column = direction > 0 ? INT_MAX : INT_MIN;
    for (const MenuItem& item : level.menu->items)
        if (direction > 0 ? (item.rect.left >= from.right && item.rect.left < column)
                          : (item.rect.right <= from.left && item.rect.left > column))
            column = item.rect.left;
    int best = -1, distance = INT_MAX;
    for (std::size_t i = 0; i < level.menu->items.size(); ++i) {
        const MenuItem& item = level.menu->items[i];
        if (item.rect.left != column || item.Separator())
            continue;
        int d = std::abs(item.rect.top - from.top);
        if (d < distance)
            best = static_cast<int>(i), distance = d;
    }
    return best;
}

void HandleKey(Tracker& t, WPARAM vk) {
    t.keyboard = true;
    // Alt (or F10) let go ends the menu only when nothing was pressed while it was held: Alt+F
    // on the lit bar opens File and leaves it open.
    if (vk != VK_MENU && vk != VK_F10)
        t.altDown = false;
    if (t.bar)
        t.bar->showAccel = true;
    switch (vk) {
        case VK_ESCAPE:
            if (t.levels.empty())
                Cancel(t);
            else if (t.levels.size() == 1 && (!t.bar || t.byMouse))
                Cancel(t);
            else
                CloseLevels(t, t.levels.size() - 1);
            break;
        case VK_MENU:
        case VK_F10: t.altDown = true; break;
        case VK_UP:
        case VK_DOWN: {
            if (t.levels.empty()) {
                OpenBarItem(t, true);
                break;
            }
            Level& level = t.levels.back();
            int next = Step(*level.menu, level.selected, vk == VK_DOWN ? 1 : -1);
            if (next >= 0)
                SelectInLevel(t, t.levels.size() - 1, next, false);
            break;
        }
        case VK_RIGHT:
            if (!t.levels.empty() && OpenCascade(t, t.levels.size() - 1, true))
                break;
            if (!t.levels.empty())
                if (int next = AcrossColumns(t.levels.back(), 1); next >= 0) {
                    SelectInLevel(t, t.levels.size() - 1, next, false);
                    break;
                }
            StepBar(t, 1);
            break;
        case VK_LEFT:
            if (!t.levels.empty())
                if (int next = AcrossColumns(t.levels.back(), -1); next >= 0) {
                    SelectInLevel(t, t.levels.size() - 1, next, false);
                    break;
                }
            if (t.levels.size() > 1)
                CloseLevels(t, t.levels.size() - 1);
            else
                StepBar(t, -1);
            break;
        case VK_RETURN:
            if (t.levels.empty()) {
                OpenBarItem(t, true);
            } else {
                std::size_t li = t.levels.size() - 1;
                if (MenuItem* item = Selected(t.levels[li])) {
                    if (item->submenu)
                        OpenCascade(t, li, true);
                    else if (!item->Disabled() && !item->Separator())
                        Choose(t, *t.levels[li].menu, *item);
                }
            }
            break;
        default: break;
    }
}

// Where a screen point falls: a pop-up level and its item, the bar (level -1) or nowhere (-2).
void Locate(Tracker& t, POINT p, int* level, int* index) {
    *index = -1;
    for (int li = static_cast<int>(t.levels.size()) - 1; li >= 0; --li) {
        Level& l = t.levels[static_cast<std::size_t>(li)];
        if (!PtInRect(&l.screen, p))
            continue;
        *level = li;
        POINT c{p.x - l.screen.left, p.y - l.screen.top};
        for (std::size_t i = 0; i < l.menu->items.size(); ++i)
            if (PtInRect(&l.menu->items[i].rect, c))
                *index = static_cast<int>(i);
        return;
    }
    if (t.bar && t.barWindow && !t.barWindow->destroyed) {
        RECT window = WindowRectOnScreen(*t.barWindow);
        RECT band = MenuBarBand(*t.barWindow);
        OffsetRect(&band, window.left, window.top);
        if (PtInRect(&band, p)) {
            *level = -1;
            *index = MenuBarItemAt(*t.barWindow, POINT{p.x - window.left, p.y - window.top});
            return;
        }
    }
    *level = -2;
}

// Opens the window's system menu under its caption, or that of its active MDI child (below
// the child's icon in the bar when maximised); the first item lights.
bool OpenSystemMenu(Tracker& t, Window& w, bool ofChild) {
    HWND target = ofChild ? ActiveMdiChildOf(w) : w.hwnd;
    WindowPtr tw = PeekWindowObject(target);
    HMENU sys = tw ? SystemMenuOf(target, false) : nullptr;
    if (!sys)
        return false;
    RECT r = WindowRectOnScreen(*tw);
    POINT at{r.left, r.top + GetSystemMetrics(SM_CYCAPTION)};
    BarDecorations deco;
    bool inBar = ofChild && MenuBarDecorations(w, &deco);
    RECT icon = deco.icon;
    if (inBar) {
        RECT window = WindowRectOnScreen(w);
        OffsetRect(&icon, window.left, window.top);
        at = {icon.left, icon.bottom};
    }
    t.systemTarget = target;
    if (!OpenPopup(t, sys, 0, at, inBar ? TPM_VERTICAL : 0, inBar ? &icon : nullptr))
        return false;
    SelectInLevel(t, 0, 0, false);
    return true;
}

// A press on a maximised MDI child's icon or buttons in the frame's bar.
bool BarDecorationPressed(Tracker& t, POINT p) {
    BarDecorations deco;
    if (!t.barWindow || !MenuBarDecorations(*t.barWindow, &deco))
        return false;
    RECT window = WindowRectOnScreen(*t.barWindow);
    POINT w{p.x - window.left, p.y - window.top};
    const WPARAM commands[3] = {SC_MINIMIZE, SC_RESTORE, SC_CLOSE};
    for (int i = 0; i < 3; ++i)
        if (PtInRect(&deco.buttons[i], w)) {
            t.done = true;
            PostMessageW(deco.child, WM_SYSCOMMAND, commands[i], MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
            return true;
        }
    if (PtInRect(&deco.icon, w)) {
        CloseLevels(t, 0);
        SelectBar(t, -1, true);
        OpenSystemMenu(t, *t.barWindow, true);
        return true;
    }
    return false;
}

void HandleMouse(Tracker& t, const MSG& msg) {
    int level, index;
    Locate(t, msg.pt, &level, &index);
    UINT m = msg.message;
    bool down = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_LBUTTONDBLCLK ||
                m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK;
    bool up = m == WM_LBUTTONUP || (m == WM_RBUTTONUP && (t.flags & TPM_RIGHTBUTTON));
    if (m == WM_MOUSEMOVE) {
        if (msg.pt.x == t.lastPoint.x && msg.pt.y == t.lastPoint.y)
            return;
        t.lastPoint = msg.pt;
        if (level >= 0 && index >= 0) {
            SelectInLevel(t, static_cast<std::size_t>(level), index, true);
            OpenCascade(t, static_cast<std::size_t>(level), false);
        } else if (level == -1 && index >= 0 && index != t.barSelected && !t.levels.empty()) {
            SelectBar(t, index, true);
            OpenBarItem(t, false);
        }
        return;
    }
    if (down) {
        // With nothing but the bar lit the desktop hands a press on another program's window
        // to that program (HoldInput); that window may lie over ours, even over the bar: the
        // press only ends the loop and acts on nothing of ours.
        if (t.handingOn && backend::Current().ForeignWindowAt(msg.pt)) {
            Cancel(t);
            return;
        }
        if (level == -2) {
            // Outside an open menu the press only closes it. With nothing but the bar lit (after
            // Esc, or F10) no menu covers the spot the user aimed at: the press ends the loop
            // and then goes on to the window under the pointer, when that window is ours.
            if (t.bar && t.levels.empty() && !backend::Current().ForeignWindowAt(msg.pt))
                t.passOn = msg;
            Cancel(t);
        } else if (level == -1) {
            if (index < 0) {
                if (!BarDecorationPressed(t, msg.pt))
                    Cancel(t);
            } else if (index == t.barSelected && !t.levels.empty()) {
                Cancel(t);
            } else {
                SelectBar(t, index, true);
                OpenBarItem(t, false);
            }
        } else if (index >= 0) {
            SelectInLevel(t, static_cast<std::size_t>(level), index, true);
            OpenCascade(t, static_cast<std::size_t>(level), false);
        }
        return;
    }
    if (up && level >= 0 && index >= 0) {
        Level& l = t.levels[static_cast<std::size_t>(level)];
        const MenuItem& item = l.menu->items[static_cast<std::size_t>(index)];
        if (!item.submenu && !item.Disabled() && !item.Separator())
            Choose(t, *l.menu, item);
    }
}

// Keeps the system menu's items in step with the window's state before it opens.
void UpdateSystemMenu(MenuObject& m, HWND target) {
    WindowPtr w = PeekWindowObject(target);
    if (!w)
        return;
    bool min = (w->style & WS_MINIMIZE) != 0, max = (w->style & WS_MAXIMIZE) != 0;
    auto set = [&](UINT id, bool enabled) {
        for (MenuItem& item : m.items)
            if (!item.submenu && item.id == id)
                item.state = (item.state & ~(MF_GRAYED | MF_DISABLED)) | (enabled ? 0 : MF_GRAYED);
    };
    set(SC_RESTORE, min || max);
    set(SC_MOVE, !max);
    set(SC_SIZE, (w->style & WS_THICKFRAME) && !min && !max);
    set(SC_MINIMIZE, (w->style & WS_MINIMIZEBOX) && !min);
    set(SC_MAXIMIZE, (w->style & WS_MAXIMIZEBOX) && !max);
}

}  // namespace

LRESULT PopupMenuProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            if (HDC hdc = BeginPaint(hwnd, &ps)) {
                PaintPopupMenu(hwnd, hdc);
                EndPaint(hwnd, &ps);
            }
            return 0;
        }
        case WM_ERASEBKGND: return 1;
        case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

namespace {

bool OpenPopup(Tracker& t, HMENU handle, int parentPosition, POINT at, UINT flags, const RECT* exclude) {
    MenuPtr m = GetMenuObject(handle);
    if (!m)
        return false;
    if (m->system)
        UpdateSystemMenu(*m, t.systemTarget ? t.systemTarget : t.owner);
    if (Notify(t))
        SendMessageW(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(handle),
                     MAKELPARAM(static_cast<WORD>(parentPosition), m->system ? 1 : 0));
    if (t.done || !IsMenu(handle) || m->items.empty())
        return false;
    SIZE size = LayoutPopup(*m, t.owner);
    RECT r = PlacePopupMenu(size, at, flags, exclude);
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kPopupClass, nullptr, WS_POPUP,
                                  r.left, r.top, r.right - r.left, r.bottom - r.top, t.owner, nullptr, nullptr, nullptr);
    if (!window)
        return false;
    Level level;
    level.menu = m;
    level.window = window;
    level.screen = r;
    t.levels.push_back(level);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    return true;
}

// The window holding the mouse and the keyboard: the outermost pop-up, else the owner.
HWND InputHolder(const Tracker& t) {
    return t.levels.empty() ? t.owner : t.levels.front().window;
}

bool HoldsInput(const Tracker& t) {
    HWND capture = GetCapture();
    return capture == t.owner ||
           std::any_of(t.levels.begin(), t.levels.end(), [&](const Level& l) { return l.window == capture; });
}

// Takes the mouse and the keyboard for the holder, again after the pop-up that held them
// closed; never from a window outside the menu.
void HoldInput(Tracker& t, HWND& held) {
    // With no menu open, nothing of ours covers the spot a press outside the bar aims at: the
    // other program there gets it (and ends the loop).
    if (const bool handOn = t.bar && t.levels.empty(); handOn != t.handingOn) {
        t.handingOn = handOn;
        backend::Current().HandOnForeignPresses(handOn);
    }
    HWND holder = InputHolder(t);
    if (holder == held && GetCapture() == holder)
        return;
    if (GetCapture() && !HoldsInput(t))
        return;
    SetCapture(holder);
    backend::Current().GrabKeyboard(holder);
    held = holder;
}

// The loop itself; the caller has set up the tracker and opened what comes first.
void Run(Tracker& t) {
    HWND owner = t.owner;
    HWND held = nullptr;
    int idle = 0;
    while (!t.done) {
        if (!IsWindow(owner)) {
            Cancel(t);
            break;
        }
        HoldInput(t, held);
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ModalWait();
            // Someone else took the mouse, or a script that has nothing more to do.
            if (!HoldsInput(t) || ++idle > 100000)
                Cancel(t);
            continue;
        }
        idle = 0;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            Cancel(t);
            break;
        }
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
            HandleMouse(t, msg);
        } else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            // Alt or F10 held since before the menu opened (Shift+F10 held for the context
            // menu) repeats its press; only a fresh press may close the menu at its release.
            const bool held = (msg.lParam >> 30) & 1;
            if (held && (msg.wParam == VK_MENU || msg.wParam == VK_F10))
                continue;
            TranslateMessage(&msg);
            HandleKey(t, msg.wParam);
            // The key that ended the menu (Enter on an item, Esc) is spent: the character it
            // made must not reach the window that gets the focus back, where Enter would type.
            MSG typed;
            while (t.done && (PeekMessageW(&typed, nullptr, WM_CHAR, WM_DEADCHAR, PM_REMOVE) ||
                              PeekMessageW(&typed, nullptr, WM_SYSCHAR, WM_SYSDEADCHAR, PM_REMOVE))) {
            }
        } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
            if ((msg.wParam == VK_MENU || msg.wParam == VK_F10) && t.altDown)
                Cancel(t);
        } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
            HandleChar(t, static_cast<char16_t>(msg.wParam));
        } else {
            DispatchMessageW(&msg);
        }
    }
}

// Ends the loop: pop-ups closed, the bar unlit, the exit messages, then the command.
UINT Finish(Tracker& t) {
    CloseLevels(t, 0);
    if (t.bar) {
        SetHilite(*t.bar, t.barSelected, -1);
        t.bar->showAccel = false;
        RepaintBar(t);
    }
    if (std::exchange(t.handingOn, false))
        backend::Current().HandOnForeignPresses(false);
    if (GetCapture() == t.owner)
        ReleaseCapture();
    backend::Current().GrabKeyboard(nullptr);
    t_active = nullptr;
    bool alive = IsWindow(t.owner) != FALSE;
    if (alive && Notify(t)) {
        SendMessageW(t.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageW(t.owner, WM_EXITMENULOOP, t.bar ? FALSE : TRUE, 0);
    }
    if (t.passOn.message)
        RerouteMousePress(t.passOn);
    if (!t.chose)
        return 0;
    if (t.flags & TPM_RETURNCMD)
        return t.chosen;
    if (alive && Notify(t)) {
        if (t.chosenSystem) {
            POINT p;
            GetCursorPos(&p);
            PostMessageW(t.systemTarget ? t.systemTarget : t.owner, WM_SYSCOMMAND, t.chosen,
                         MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
        } else {
            PostMessageW(t.owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(t.chosen), 0), 0);
        }
    }
    return TRUE;
}

bool Begin(Tracker& t) {
    if (t_active || !IsWindow(t.owner))
        return false;
    t_active = &t;
    if (Notify(t))
        SendMessageW(t.owner, WM_ENTERMENULOOP, t.bar ? FALSE : TRUE, 0);
    SetCapture(t.owner);
    if (t.bar && Notify(t))
        SendMessageW(t.owner, WM_INITMENU, reinterpret_cast<WPARAM>(t.bar->handle), 0);
    return true;
}

}  // namespace

RECT PlacePopupMenu(SIZE size, POINT at, UINT flags, const RECT* exclude) {
    int x = at.x, y = at.y;
    if (flags & TPM_RIGHTALIGN)
        x -= size.cx;
    else if (flags & TPM_CENTERALIGN)
        x -= size.cx / 2;
    if (flags & TPM_BOTTOMALIGN)
        y -= size.cy;
    else if (flags & TPM_VCENTERALIGN)
        y -= size.cy / 2;
    RECT work = WorkAreaAt(at);
    RECT r{x, y, x + size.cx, y + size.cy};
    RECT overlap;
    bool vertical = (flags & TPM_VERTICAL) != 0;
    if (exclude && IntersectRect(&overlap, &r, exclude)) {
        if (vertical) {
            OffsetRect(&r, 0, exclude->bottom - r.top);
            if (r.bottom > work.bottom)
                OffsetRect(&r, 0, exclude->top - r.bottom);
        } else {
            OffsetRect(&r, exclude->right - r.left, 0);
            if (r.right > work.right)
                OffsetRect(&r, exclude->left - r.right, 0);
        }
    } else if (!exclude) {
        // A menu opening down and right from the point flips to the other side when it must.
        if (r.bottom > work.bottom && !(flags & (TPM_BOTTOMALIGN | TPM_VCENTERALIGN)) && at.y - size.cy >= work.top)
            OffsetRect(&r, 0, at.y - size.cy - r.top);
        if (r.right > work.right && !(flags & (TPM_RIGHTALIGN | TPM_CENTERALIGN)) && at.x - size.cx >= work.left)
            OffsetRect(&r, at.x - size.cx - r.left, 0);
    }
    // Inside the work area, moving along the side of the excluded rectangle only.
    if (r.right > work.right)
        OffsetRect(&r, work.right - r.right, 0);
    if (r.left < work.left)
        OffsetRect(&r, work.left - r.left, 0);
    if (!(exclude && vertical)) {
        if (r.bottom > work.bottom)
            OffsetRect(&r, 0, work.bottom - r.bottom);
        if (r.top < work.top)
            OffsetRect(&r, 0, work.top - r.top);
    }
    return r;
}

void PaintPopupMenu(HWND popup, HDC hdc) {
    Tracker* t = t_active;
    if (!t)
        return;
    for (Level& level : t->levels) {
        if (level.window != popup)
            continue;
        RECT client{0, 0, level.screen.right - level.screen.left, level.screen.bottom - level.screen.top};
        HBRUSH background = level.menu->info.hbrBack ? level.menu->info.hbrBack : GetSysColorBrush(COLOR_MENU);
        FillRect(hdc, &client, background);
        DrawEdge(hdc, &client, EDGE_RAISED, BF_RECT);
        for (std::size_t i = 0; i < level.menu->items.size(); ++i) {
            const MenuItem& item = level.menu->items[i];
            if ((item.type & MFT_MENUBARBREAK) && i > 0) {
                RECT line{item.rect.left - 3, kPopupBorder, item.rect.left - 1, client.bottom - kPopupBorder};
                DrawEdge(hdc, &line, EDGE_ETCHED, BF_LEFT);
            }
            UINT ods = (static_cast<int>(i) == level.selected ? ODS_SELECTED : 0) | NoAccel(*t);
            PaintMenuItem(hdc, *level.menu, item, t->owner, false, ods);
        }
        return;
    }
}

std::vector<HWND> OpenPopupWindows() {
    std::vector<HWND> out;
    if (t_active)
        for (const Level& level : t_active->levels)
            out.push_back(level.window);
    return out;
}

void TrackMenuBar(HWND hwnd, WPARAM command, LPARAM lParam) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return;
    Tracker t;
    t.owner = hwnd;
    t.barWindow = w;
    t.bar = GetMenuObject(GetMenu(hwnd));
    bool mouse = (command & 0xFFF0) == SC_MOUSEMENU;
    t.keyboard = !mouse;
    t.byMouse = mouse;
    bool systemKey = !mouse && ((lParam == u' ' && SystemMenuOf(hwnd, false)) || (lParam == u'-' && ActiveMdiChildOf(*w)));
    // Without a bar only the system menus have something to open.
    if ((!t.bar && !systemKey) || !Begin(t))
        return;
    if (t.bar)
        t.bar->showAccel = t.keyboard;
    if (systemKey) {
        if (!OpenSystemMenu(t, *w, lParam == u'-'))
            Cancel(t);
    } else if (mouse) {
        RECT window = WindowRectOnScreen(*w);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        t.lastPoint = p;
        int index = MenuBarItemAt(*w, POINT{p.x - window.left, p.y - window.top});
        if (index < 0) {
            if (!BarDecorationPressed(t, p))
                Cancel(t);
        } else {
            SelectBar(t, index, true);
            OpenBarItem(t, false);
        }
    } else if (lParam) {
        HandleChar(t, static_cast<char16_t>(lParam));
        if (t.barSelected < 0 && t.levels.empty())
            Cancel(t);  // no item has that access key
    } else {
        SelectBar(t, Step(*t.bar, -1, 1), false);
    }
    if (!t.done)
        Run(t);
    Finish(t);
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params) {
    if (!GetMenuObject(menu))
        return FALSE;
    if (!IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Tracker t;
    t.owner = owner;
    t.flags = flags;
    if (!Begin(t))
        return FALSE;
    if (!OpenPopup(t, menu, 0, POINT{x, y}, flags, params ? &params->rcExclude : nullptr))
        Cancel(t);
    if (!t.done)
        Run(t);
    return static_cast<BOOL>(Finish(t));
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu() {
    if (!t_active)
        return FALSE;
    t_active->done = true;
    return TRUE;
}

namespace platform {

bool MenuLoopActive() {
    return t_active != nullptr;
}

}  // namespace platform
