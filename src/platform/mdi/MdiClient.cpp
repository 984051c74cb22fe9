// The multiple-document interface: the "MDICLIENT" window and its messages, the frame's and the
// children's default procedures, and the keys that move between children.

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/Kernel.h"
#include "platform/menus/MenuObject.h"

namespace platform::user {
namespace {

// State of one MDICLIENT window, entered in the map by its WM_CREATE and erased by WM_NCDESTROY.
struct ClientState {
    HMENU windowMenu = nullptr;
    // The frame reads command ids from this one upwards as children, so the ids must stay
    // contiguous.
    UINT firstId = 0;
    // Null when no child is active. It may name a window that is already gone, so several users
    // check IsWindow first.
    HWND active = nullptr;
    std::vector<HWND> children;  // in id order: children[i] has id firstId + i
};

std::mutex& StateMutex() {
    // Allocated and not freed, like the map below, so no destructor runs at exit while a window
    // may still be looking up its state.
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::map<HWND, ClientState>& States() {
    // Map nodes stay in place when other clients come and go, so a pointer to one client's state
    // lasts until that client's own entry is erased.
    static auto* states = new std::map<HWND, ClientState>;
    return *states;
}

// Windows belong to their thread, so a pointer into the map is used on that thread only.
ClientState* MdiClientStateOf(HWND client) {
    // The lock covers the lookup only, not the use of the pointer. WM_NCDESTROY ends the pointer's
    // life, so code that has sent messages looks the state up again.
    std::lock_guard lock(StateMutex());
    auto it = States().find(client);
    return it == States().end() ? nullptr : &it->second;
}

// Class names are compared without regard to case. Folding a-z is enough, as the name sought is
// plain ASCII.
bool IsMdiClient(const Window& w) {
    std::u16string name = w.cls->name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; });
    return name == u"MDICLIENT";
}

// Null when the parent has no client state. DefMDIChildProcW then leaves most messages to
// DefWindowProcW.
HWND ClientOf(HWND child) {
    HWND parent = GetParent(child);
    return MdiClientStateOf(parent) ? parent : nullptr;
}

// Children in Z order (top first) that may become active.
std::vector<HWND> Candidates(HWND client) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if ((GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_MDICHILD) && IsWindowVisible(c) && IsWindowEnabled(c))
            out.push_back(c);
    return out;
}

// The frame's bar shows a maximised child's icon and buttons.
void RefreshFrame(HWND client) {
    // The client may have no parent window object, and then there is no bar to repaint.
    if (WindowPtr frame = PeekWindowObject(GetParent(client)))
        RepaintMenuBar(*frame);
}

// Every change of the active child goes through here, apart from Forget clearing it. The order is:
// hand over the maximised state, record the child, raise it, tell the old one, then the new one,
// then repaint the bar. A null child just deactivates the old one. Asking for the child that is
// already active does nothing, which also ends the recursion through WM_CHILDACTIVATE and
// WM_SETFOCUS.
void MdiClientActivate(HWND client, HWND child) {
    ClientState* s = MdiClientStateOf(client);
    if (!s || s->active == child)
        return;
    HWND old = s->active;
    bool maximized = old && IsZoomed(old);
    if (child && maximized && !IsZoomed(child)) {
        // The maximised state goes with the activation.
        ShowWindow(child, SW_MAXIMIZE);
        ShowWindow(old, SW_RESTORE);
    }
    // ShowWindow runs window procedures that may destroy the client, so the earlier pointer may be
    // dead and is fetched again.
    s = MdiClientStateOf(client);
    if (!s)
        return;
    // Recorded before any of the messages below. Their handlers can come back here for the same
    // child and must find it active already, or they would start the activation over.
    s->active = child;
    if (child)
        SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The old child is told first and may have been destroyed meanwhile. Both children get the
    // same pair, old in wParam and new in lParam, and tell their role by comparing it with their
    // own handle.
    if (old && IsWindow(old)) {
        SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    }
    if (child) {
        SendMessageW(child, WM_NCACTIVATE, TRUE, 0);
        SendMessageW(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
        HWND top = GetAncestor(client, GA_ROOT);
        // Focus moves only if this top-level window is the active one, so activating a child in
        // the background takes no focus. A control inside the child that already has the focus
        // keeps it.
        if (GetActiveWindow() == top && IsWindow(child)) {
            HWND focus = GetFocus();
            if (!focus || !IsChild(child, focus))
                SetFocus(child);
        }
        if (IsWindow(child))
            SendMessageW(child, WM_CHILDACTIVATE, 0, 0);
    }
    RefreshFrame(client);
}

// Takes a child off the list and activates the next one if it was active. WM_MDIDESTROY calls it
// first and the child's own WM_DESTROY again; the second call no longer finds the child and
// returns.
void Forget(HWND client, HWND child) {
    ClientState* s = MdiClientStateOf(client);
    if (!s)
        return;
    auto it = std::find(s->children.begin(), s->children.end(), child);
    if (it == s->children.end())
        return;
    // The last child takes the id that went, so ids stay contiguous from the first.
    auto index = static_cast<std::size_t>(it - s->children.begin());
    HWND last = s->children.back();
    s->children.pop_back();
    // With first id 100 and children a, b, c, removing a leaves c, b: c moves to index 0 and gets
    // id 100, while b keeps 101. Removing the last child needs no renumbering.
    if (last != child) {
        s->children[index] = last;
        SetWindowLongPtrW(last, GWLP_ID, static_cast<LONG_PTR>(s->firstId + index));
    }
    if (s->active == child) {
        // Cleared first so that the activation below sees no old child and sends the departing one
        // no messages.
        s->active = nullptr;
        std::vector<HWND> next = Candidates(client);
        // The child may still be a visible window at this point, so it has to be kept from being
        // chosen as its own successor.
        next.erase(std::remove(next.begin(), next.end(), child), next.end());
        if (!next.empty())
            MdiClientActivate(client, next.front());
    }
    RefreshFrame(client);
}

// Creates a child hidden, lists it, then shows and activates it. Returns null if the client has no
// state, the structure is missing or the window can't be created.
HWND Create(HWND client, const MDICREATESTRUCTW* mcs) {
    ClientState* s = MdiClientStateOf(client);
    if (!s || !mcs)
        return nullptr;
    DWORD style = mcs->style;
    // Unless the client has MDIS_ALLCHILDSTYLES, the caller chooses only the minimised, maximised
    // and scroll bar bits, and the rest is a standard overlapped window.
    if (!(GetWindowLongW(client, GWL_STYLE) & MDIS_ALLCHILDSTYLES))
        style = WS_OVERLAPPEDWINDOW | (style & (WS_MINIMIZE | WS_MAXIMIZE | WS_HSCROLL | WS_VSCROLL));
    style = (style | WS_CHILD | WS_CLIPSIBLINGS) & ~WS_POPUP;
    HWND old = s->active;
    bool maximizedNow = old && IsZoomed(old);
    int n = static_cast<int>(s->children.size());
    RECT area;
    GetClientRect(client, &area);
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    // Default positions step down and right by a caption and frame height, and start over after
    // eight: with a step of 30, the fourth child (n = 3) lands at 90 and the ninth at 0.
    int x = mcs->x == CW_USEDEFAULT ? (n % 8) * step : mcs->x;
    int y = mcs->y == CW_USEDEFAULT ? (n % 8) * step : mcs->y;
    int cx = mcs->cx == CW_USEDEFAULT ? std::max(area.right * 3 / 4, 100) : mcs->cx;
    int cy = mcs->cy == CW_USEDEFAULT ? std::max(area.bottom * 3 / 4, 60) : mcs->cy;
    // The child is appended at index n, so this id keeps the rule that children[i] has id firstId
    // + i.
    UINT id = s->firstId + static_cast<UINT>(n);
    DWORD shape = style & (WS_MAXIMIZE | WS_MINIMIZE);
    // Visibility, minimising and maximising are held back until the child is on the list. The
    // MDICREATESTRUCTW is passed as the creation parameter, so the child finds it in its own
    // WM_CREATE.
    HWND child = CreateWindowExW(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style & ~(WS_VISIBLE | shape), x, y, cx,
                                 cy, client, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), mcs->hOwner,
                                 const_cast<MDICREATESTRUCTW*>(mcs));
    if (!child)
        return nullptr;
    // The child's creation handlers have run and may have destroyed the client, so the state is
    // looked up again.
    s = MdiClientStateOf(client);
    if (!s)
        return child;
    s->children.push_back(child);
    // If the active child was maximised when creation began, the new one opens maximised too, even
    // if its own style didn't ask for it.
    if (maximizedNow || (shape & WS_MAXIMIZE))
        ShowWindow(child, SW_SHOWMAXIMIZED);
    else if (shape & WS_MINIMIZE)
        ShowWindow(child, SW_SHOWMINNOACTIVE);
    else
        ShowWindow(child, SW_SHOW);
    // A child created minimised is shown without being activated, and the active one stays.
    if (!(shape & WS_MINIMIZE))
        MdiClientActivate(client, child);
    return child;
}

// Rotates the Z order. With A, B, C from the top, a step forward activates B and puts A at the
// bottom, giving B, C, A. A step back raises the bottom child, giving A, B, C again. With fewer
// than two candidates nothing happens.
void Next(HWND client, HWND from, bool previous) {
    ClientState* s = MdiClientStateOf(client);
    if (!s)
        return;
    std::vector<HWND> list = Candidates(client);
    if (!from)
        from = s->active;
    if (list.size() < 2 || !from)
        return;
    if (previous) {
        MdiClientActivate(client, list.back());
    } else {
        auto it = std::find(list.begin(), list.end(), from);
        // Wraps to the top child when the starting one is last, or is not a candidate, for example
        // because it is hidden.
        HWND next = (it == list.end() || it + 1 == list.end()) ? list.front() : *(it + 1);
        MdiClientActivate(client, next);
        SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// The children that tiling and cascading place: visible, enabled and not minimised.
std::vector<HWND> Arrangeable(HWND client) {
    std::vector<HWND> out;
    for (HWND c : Candidates(client))
        if (!IsIconic(c))
            out.push_back(c);
    std::reverse(out.begin(), out.end());  // the bottom one first, the active one last
    return out;
}

// Arranging restores every maximised child that shows, the ones under the active one too.
void RestoreMaximized(HWND client) {
    ClientState* s = MdiClientStateOf(client);
    if (!s)
        return;
    // A copy, because ShowWindow runs handlers that may add or remove children. For the same
    // reason each handle is checked again before use.
    std::vector<HWND> children = s->children;
    bool any = false;
    for (HWND child : children)
        if (IsWindow(child) && IsWindowVisible(child) && IsZoomed(child)) {
            ShowWindow(child, SW_RESTORE);
            any = true;
        }
    if (any)
        RefreshFrame(client);
}

// Minimised children line up along the client's bottom edge, left to right in id order, in
// rows that grow upwards.
void ArrangeIcons(HWND client) {
    ClientState* s = MdiClientStateOf(client);
    if (!s)
        return;
    std::vector<HWND> children = s->children;
    RECT area;
    GetClientRect(client, &area);
    int slot = 0;
    for (HWND child : children) {
        if (!IsWindow(child) || !IsWindowVisible(child) || !IsIconic(child))
            continue;
        RECT r;
        GetWindowRect(child, &r);
        int cx = r.right - r.left, cy = r.bottom - r.top;
        // Both limits matter: the inner one avoids dividing by zero, the outer one keeps a column
        // in a client narrower than one icon.
        int perRow = std::max(1, static_cast<int>(area.right) / std::max(cx, 1));
        // In a client 500 by 300 with icons of 160 by 30, three fit in a row. Slot 4 is then the
        // second in the second row: x is 160 and y is 300 - 2 * 30 = 240.
        int x = (slot % perRow) * cx, y = area.bottom - (slot / perRow + 1) * cy;
        SetWindowPos(child, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ++slot;
    }
}

// Every maximised child follows the client's size, the ones hidden under the active one too:
// each is placed where its WM_GETMINMAXINFO puts it, without activating it or changing the order.
void FitMaximized(HWND client) {
    ClientState* s = MdiClientStateOf(client);
    if (!s)
        return;
    std::vector<HWND> children = s->children;
    RECT area;
    GetClientRect(client, &area);
    for (HWND child : children) {
        if (!IsWindow(child) || !IsZoomed(child))
            continue;
        RECT in = NonClientInsets(static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE)),
                                  static_cast<DWORD>(GetWindowLongW(child, GWL_EXSTYLE)), false);
        // The smaller side inset is taken as the frame's width, so an inset that is larger on one
        // side doesn't count.
        int frame = std::min(in.left, in.right);
        MINMAXINFO mmi{};
        // Starting values for a child that doesn't answer the message; DefMDIChildProcW replaces
        // position and size with its own. With a client of 800 by 600 and a frame of 4, this is
        // 808 by 608 at -4, -4.
        mmi.ptMaxSize = {area.right + 2 * frame, area.bottom + 2 * frame};
        mmi.ptMaxPosition = {-frame, -frame};
        mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
        SendMessageW(child, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        // The handler may have destroyed or restored the child, and a restored one must keep its
        // own size.
        if (IsWindow(child) && IsZoomed(child))
            SetWindowPos(child, nullptr, mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x, mmi.ptMaxSize.y,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// After an arrangement every child is painted anew, frame and all: a child kept in place grows
// into what its siblings covered, and those pixels are still theirs.
void RepaintArranged(HWND client) {
    RedrawWindow(client, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void Tile(HWND client, UINT how) {
    // Has to come before the list is used, or a maximised child would be given a tile while still
    // in the maximised state.
    RestoreMaximized(client);
    std::vector<HWND> list = Arrangeable(client);
    if (list.empty())
        return;
    RECT area;
    GetClientRect(client, &area);
    int n = static_cast<int>(list.size());
    for (int i = 0; i < n; ++i) {
        // Horizontal tiling stacks the children one above the other; vertical puts them side by side.
        if (how & MDITILE_HORIZONTAL)
            MoveWindow(list[i], 0, area.bottom * i / n, area.right, area.bottom * (i + 1) / n - area.bottom * i / n, TRUE);
        else
            MoveWindow(list[i], area.right * i / n, 0, area.right * (i + 1) / n - area.right * i / n, area.bottom, TRUE);
    }
    RepaintArranged(client);
}

void Cascade(HWND client) {
    RestoreMaximized(client);
    std::vector<HWND> list = Arrangeable(client);
    RECT area;
    GetClientRect(client, &area);
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    int n = static_cast<int>(list.size());
    // Each further child takes one step off the size, so that the last one ends at the client's
    // edge: 800 wide with a step of 30 and four children gives 710, and the last starts at 90.
    // With many children the size stops at half the client, and the last ones may reach past the
    // edge.
    int cx = std::max(area.right - step * (n - 1), area.right / 2);
    int cy = std::max(area.bottom - step * (n - 1), area.bottom / 2);
    // The list runs from bottom to top, so raising each in turn keeps the order and leaves the
    // former top child on top.
    for (int i = 0; i < n; ++i)
        SetWindowPos(list[i], HWND_TOP, i * step, i * step, cx, cy, SWP_NOACTIVATE);
    RepaintArranged(client);
}

}  // namespace

LRESULT MdiClientProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            auto* ccs = cs ? static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams) : nullptr;
            ClientState state;
            // Without creation parameters the client still gets its state, with no window menu and
            // ids from 0.
            if (ccs) {
                state.windowMenu = ccs->hWindowMenu;
                state.firstId = ccs->idFirstChild;
            }
            std::lock_guard lock(StateMutex());
            States()[hwnd] = state;
            return 0;
        }
        case WM_NCDESTROY: {
            std::lock_guard lock(StateMutex());
            // From here on, lookups for this client give null and earlier pointers are dead. The
            // message still goes on to DefWindowProcW.
            States().erase(hwnd);
            break;
        }
        case WM_MDICREATE: return reinterpret_cast<LRESULT>(Create(hwnd, reinterpret_cast<const MDICREATESTRUCTW*>(lParam)));
        case WM_MDIDESTROY: {
            auto child = reinterpret_cast<HWND>(wParam);
            // A handle that is not a child of this client is ignored, so the message can't destroy
            // some other window.
            if (GetParent(child) == hwnd) {
                // Forgetting comes first, so the ids and the next active child are settled while
                // the window still exists.
                Forget(hwnd, child);
                DestroyWindow(child);
            }
            return 0;
        }
        // Here the message is a request with the child in wParam. The same message sent on to the
        // children by MdiClientActivate is a notice.
        case WM_MDIACTIVATE: {
            auto child = reinterpret_cast<HWND>(wParam);
            if (GetParent(child) == hwnd)
                MdiClientActivate(hwnd, child);
            return 0;
        }
        case WM_MDIGETACTIVE: {
            ClientState* s = MdiClientStateOf(hwnd);
            HWND active = s ? s->active : nullptr;
            // The maximised flag is optional: a null lParam asks for the handle only.
            if (auto* maximized = reinterpret_cast<BOOL*>(lParam))
                *maximized = active && IsZoomed(active);
            return reinterpret_cast<LRESULT>(active);
        }
        case WM_MDINEXT: Next(hwnd, reinterpret_cast<HWND>(wParam), lParam != 0); return 0;
        case WM_MDIMAXIMIZE:
            ShowWindow(reinterpret_cast<HWND>(wParam), SW_MAXIMIZE);
            RefreshFrame(hwnd);
            return 0;
        case WM_MDIRESTORE: {
            // Read before the restore, because afterwards the child is no longer zoomed and the
            // repaint would be skipped.
            const bool wasMaximized = IsZoomed(reinterpret_cast<HWND>(wParam));
            ShowWindow(reinterpret_cast<HWND>(wParam), SW_RESTORE);
            // The area the maximised child covered is the client's again, all of it: painted
            // anew, it shows no pieces of the maximised child around the restored one.
            if (wasMaximized)
                RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
            RefreshFrame(hwnd);
            return 0;
        }
        case WM_MDITILE: Tile(hwnd, static_cast<UINT>(wParam)); return TRUE;
        case WM_MDICASCADE: Cascade(hwnd); return TRUE;
        case WM_MDIICONARRANGE: ArrangeIcons(hwnd); return 0;
        case WM_MDISETMENU:
        case WM_MDIREFRESHMENU: {
            HWND frame = GetParent(hwnd);
            // Fetched before SetMenu, since the caller gets the previous menu back. A null wParam
            // or lParam leaves that menu as it is, and WM_MDIREFRESHMENU only redraws the bar.
            HMENU old = GetMenu(frame);
            if (msg == WM_MDISETMENU) {
                if (ClientState* s = MdiClientStateOf(hwnd); s && lParam)
                    s->windowMenu = reinterpret_cast<HMENU>(lParam);
                if (wParam)
                    SetMenu(frame, reinterpret_cast<HMENU>(wParam));
            }
            DrawMenuBar(frame);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_SETFOCUS:
            // The client passes the focus on to its active child, and keeps it if there is none.
            if (ClientState* s = MdiClientStateOf(hwnd); s && s->active && IsWindow(s->active))
                SetFocus(s->active);
            return 0;
        case WM_SIZE:
            FitMaximized(hwnd);
            ArrangeIcons(hwnd);
            break;
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool MdiChildActive(HWND child) {
    HWND client = ClientOf(child);
    ClientState* s = client ? MdiClientStateOf(client) : nullptr;
    return s && s->active == child;
}

// The frame's first MDICLIENT child decides. Null if there is none, if it has no active child or
// if that window is gone.
HWND ActiveMdiChildOf(Window& frame) {
    for (const WindowPtr& c : ChildrenSnapshot(frame)) {
        if (!IsMdiClient(*c))
            continue;
        ClientState* s = MdiClientStateOf(c->hwnd);
        return s && IsWindow(s->active) ? s->active : nullptr;
    }
    return nullptr;
}

// Lays out the child's icon at the left of the frame's menu bar and three buttons at the right.
// Without a maximised active child it returns false and leaves the output untouched.
bool MenuBarDecorations(Window& frame, BarDecorations* out) {
    HWND active = ActiveMdiChildOf(frame);
    if (!active || !IsZoomed(active))
        return false;
    RECT band = MenuBarBand(frame);
    int size = band.bottom - band.top - 2, x = band.right - 1;
    out->child = active;
    out->icon = {band.left, band.top, band.left + GetSystemMetrics(SM_CXSMICON) + 4, band.bottom};
    // Goes from right to left, with a gap of 2 after the rightmost button only. For a band from 0
    // to 20 ending at 800, size is 18 and the buttons span 779-799, 757-777 and 737-757.
    for (int i = 2; i >= 0; --i) {
        out->buttons[i] = {x - size - 2, band.top + 1, x, band.bottom - 1};
        x = out->buttons[i].left - (i == 2 ? 2 : 0);
    }
    return true;
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

LRESULT DefFrameProcW(HWND hwnd, HWND client, UINT msg, WPARAM wParam, LPARAM lParam) {
    // With no client, or one without state, s is null and every message ends up in DefWindowProcW.
    ClientState* s = client ? MdiClientStateOf(client) : nullptr;
    switch (msg) {
        case WM_SIZE:
            // The client fills the whole client area of the frame. A frame that wants room for
            // other bars has to place the client itself and not pass this message on.
            if (s)
                MoveWindow(client, 0, 0, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)), TRUE);
            break;
        case WM_SETFOCUS:
            if (s) {
                SetFocus(s->active && IsWindow(s->active) ? s->active : client);
                return 0;
            }
            break;
        case WM_NCACTIVATE:
            // The active child's caption follows the frame's, so both look active or inactive
            // together.
            if (s && s->active && IsWindow(s->active))
                SendMessageW(s->active, WM_NCACTIVATE, wParam, 0);
            break;
        case WM_COMMAND: {
            UINT id = LOWORD(wParam);
            // Ids from firstId on pick children by index: with first id 100 and three children,
            // 102 activates children[2] and 103 is not a child.
            if (s && id >= s->firstId && id < s->firstId + s->children.size()) {
                MdiClientActivate(client, s->children[id - s->firstId]);
                return 0;
            }
            // The maximised child's system-menu commands reach it through the frame's bar.
            if (s && s->active && IsZoomed(s->active) && id >= 0xF000) {
                SendMessageW(s->active, WM_SYSCOMMAND, wParam, lParam);
                return 0;
            }
            break;
        }
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT DefMDIChildProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND client = ClientOf(hwnd);
    switch (msg) {
        case WM_GETMINMAXINFO: {
            auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
            RECT area;
            if (mmi && client && GetClientRect(client, &area)) {
                // Maximised, the frame and caption lie outside the client; the frame's bar shows them.
                RECT in = NonClientInsets(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & ~(WS_VSCROLL | WS_HSCROLL),
                                          static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)), false);
                mmi->ptMaxPosition = {-in.left, -in.top};
                mmi->ptMaxSize = {area.right + in.left + in.right, area.bottom + in.top + in.bottom};
            }
            return 0;
        }
        case WM_SIZE:
            if (client) {
                // A size change may mean the child was maximised or restored, which adds or
                // removes its icon and buttons on the frame's bar.
                RefreshFrame(client);
                if (wParam == SIZE_MINIMIZED) {
                    // Placing the icons moves windows without resizing them, so it doesn't lead
                    // back to this message.
                    ArrangeIcons(client);
                    RedrawWindow(client, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
                }
            }
            break;
        case WM_CHILDACTIVATE:
            if (client)
                MdiClientActivate(client, hwnd);
            return 0;
        case WM_MOUSEACTIVATE:
        case WM_SETFOCUS:
            // A click or focus inside an inactive child activates it. The message then continues
            // to DefWindowProcW for its usual handling.
            if (client && !MdiChildActive(hwnd))
                MdiClientActivate(client, hwnd);
            break;
        case WM_CLOSE:
            if (client) {
                // Closing goes through the client, which updates its list and then destroys the
                // window. Passing the message on as well would destroy it a second time.
                SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
                return 0;
            }
            break;
        case WM_DESTROY:
            // Covers a child destroyed directly rather than through WM_MDIDESTROY, which would
            // otherwise stay on the list and keep its id.
            if (client)
                Forget(client, hwnd);
            break;
        case WM_SYSCOMMAND:
            if (!client)
                break;
            // The low four bits of a system command are used by the system itself and must be
            // masked off before comparing.
            switch (wParam & 0xFFF0) {
                case SC_NEXTWINDOW: Next(client, hwnd, false); return 0;
                case SC_PREVWINDOW: Next(client, hwnd, true); return 0;
                // Sent through the client rather than done here, because the client also repaints
                // the frame's bar and, on a restore, the area that becomes free.
                case SC_MAXIMIZE: SendMessageW(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(hwnd), 0); return 0;
                case SC_RESTORE: SendMessageW(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(hwnd), 0); return 0;
                default: break;
            }
            break;
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Called from the message loop before a message is dispatched. TRUE means the key was turned into
// a command for the active child and must not be dispatched as well.
BOOL TranslateMDISysAccel(HWND client, MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    ClientState* s = MdiClientStateOf(client);
    if (!s || !s->active || !IsWindow(s->active))
        return FALSE;
    // Ctrl must be down and Alt up, so Alt+F4 and Alt+Tab are left alone, and so is AltGr when it
    // reports as Ctrl+Alt.
    if (!(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000))
        return FALSE;
    WPARAM command = 0;
    switch (msg->wParam) {
        case VK_F4: command = SC_CLOSE; break;
        case VK_F6:
        // Shift reverses the direction. The child's default procedure turns the command into a
        // step of Next, starting from that child.
        case VK_TAB: command = (GetKeyState(VK_SHIFT) & 0x8000) ? SC_PREVWINDOW : SC_NEXTWINDOW; break;
        default: return FALSE;
    }
    SendMessageW(s->active, WM_SYSCOMMAND, command, MAKELPARAM(static_cast<WORD>(msg->wParam), 0));
    return TRUE;
}
