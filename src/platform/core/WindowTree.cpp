// Creating and destroying windows, the parent/child/owner tree and its queries, enumeration
// and window texts.

#include <algorithm>
#include <unistd.h>

#include "platform/Kernel.h"
#include "platform/backend/Backend.h"
#include "platform/core/MessageQueue.h"
#include "platform/core/Window.h"
#include "platform/gdi/DeviceContext.h"

namespace platform::user {
namespace {

// Builds the root of the window tree by hand instead of through CreateWindowExW: no creation
// messages are sent, and parent stays unset, so climbs through parent pointers can end here.
WindowPtr MakeDesktop() {
    auto cls = std::make_shared<WindowClass>();
    cls->name = u"#32769";
    cls->proc = DefaultProcedure;
    // Windows lets a class give a system colour index plus one in place of a brush handle; the
    // added one keeps colour index 0 apart from a null brush.
    cls->background = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BACKGROUND + 1));
    auto w = std::make_shared<Window>();
    w->cls = cls;
    w->proc = DefaultProcedure;
    w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    gdi::ScreenInfo screen = gdi::GetScreenInfo();
    w->rect = w->client = {0, 0, screen.width, screen.height};
    w->hwnd = MakeHandle<HWND>(HandleTable::Instance().Add(HandleKind::Window, w));
    w->nccreated = true;
    return w;
}

// Climbs from a child window and sends WM_PARENTNOTIFY to one ancestor after another, stopping
// short of the desktop. For a button in a panel in a frame, the panel is told and, being a child
// itself, passes the walk on; the frame is told and ends it.
void NotifyParents(Window& w, UINT event) {
    if (!w.IsChildStyle() || (w.exStyle & WS_EX_NOPARENTNOTIFY))
        return;
    WPARAM wParam = MAKEWPARAM(static_cast<WORD>(event), static_cast<WORD>(w.id));
    for (Window* p = w.parent; p && !IsDesktop(*p); p = p->parent) {
        // The shared pointer holds the ancestor for the length of the call, so its state can still
        // be read afterwards even if the handler destroyed it.
        WindowPtr pinned = PeekWindowObject(p->hwnd);
        if (!pinned)
            break;
        CallProcedure(pinned, WM_PARENTNOTIFY, wParam, reinterpret_cast<LPARAM>(w.hwnd));
        if (!pinned->IsChildStyle() || (pinned->exStyle & WS_EX_NOPARENTNOTIFY) || pinned->destroyed)
            break;
    }
}

// Takes the window out of its parent's list and clears the raw parent pointer; the owner handle
// stays as it is. A message-only window has a parent but is in no list, so the erase finds
// nothing. The caller must hold its own reference, because the list entry dropped here is one of
// those that keep the object alive.
void Unlink(Window& w) {
    std::lock_guard lock(TreeMutex());
    if (w.parent) {
        auto& siblings = w.parent->children;
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == &w; }),
                       siblings.end());
    }
    w.parent = nullptr;
}

// The last step of destruction: the window leaves the tree, the table and every reference.
void Teardown(const WindowPtr& w) {
    // Set before anything is taken apart, so that code holding this window from an earlier
    // snapshot can tell that it is gone.
    w->destroyed = true;
    ForgetWindowInTimers(*w);
    ForgetWindowInFocus(*w);
    ForgetWindowInInput(*w);
    ForgetWindowInCaret(*w);
    ForgetWindowMenus(*w);
    // Emptied before UpdatePaintPending runs, so that it meets a window with nothing left to
    // paint.
    w->update = gdi::Region();
    w->internalPaint = w->frameNeeded = false;
    UpdatePaintPending(*w);
    Unlink(*w);
    // FinalDestroy has normally removed the children by now. One still listed, such as a child
    // added during the last messages, would keep a raw pointer to a dead parent unless it is
    // cleared here.
    for (auto& child : ChildrenSnapshot(*w))
        child->parent = nullptr;
    w->children.clear();
    w->props.clear();
    if (w->surface)
        backend::Current().SurfaceDestroyed(w->hwnd);
    w->surface.reset();
    --w->cls->windowCount;
    // From here on the handle no longer resolves, while the object lives on for as long as some
    // caller holds a WindowPtr.
    HandleTable::Instance().Remove(HandleValue(w->hwnd), HandleKind::Window);
}

// WM_DESTROY runs parent first; a window already on its way out (its own DestroyWindow is
// further up the stack) is skipped, and finishes there.
void SendDestroy(const WindowPtr& w) {
    // Set before the message goes out: a handler that calls DestroyWindow on this window again
    // gets TRUE at once instead of starting a second destruction.
    w->destroying = true;
    CallProcedure(w, WM_DESTROY, 0, 0);
    for (auto& child : ChildrenSnapshot(*w))
        if (!child->destroying)
            SendDestroy(child);
}

// WM_NCDESTROY runs children first. A handler may destroy any of these windows meanwhile, so
// each step checks again; the snapshots keep every object alive until the loop is done.
void FinalDestroy(const WindowPtr& w) {
    if (w->destroyed)
        return;
    for (auto& child : ChildrenSnapshot(*w))
        FinalDestroy(child);
    if (w->destroyed)
        return;
    CallProcedure(w, WM_NCDESTROY, 0, 0);
    Teardown(w);
}

// Puts the window at the top of its own group. The front of the list is the top of the Z order and
// topmost windows come first: with two topmost and three ordinary windows, a new ordinary one goes
// to index 2, a new topmost one to index 0. Callers hold TreeMutex.
void InsertTopLevel(const WindowPtr& w) {
    auto& list = Desktop().children;
    auto pos = list.begin();
    if (!(w->exStyle & WS_EX_TOPMOST))
        while (pos != list.end() && ((*pos)->exStyle & WS_EX_TOPMOST))
            ++pos;
    list.insert(pos, w);
}

std::u16string TextOf(const char16_t* text) {
    if (!text)
        return {};
    // A resource number cast to a pointer has nothing above its low 16 bits: 101 >> 16 is 0, while
    // 65536 >> 16 is 1 and counts as an address. Reading text through such a number would crash.
    if ((reinterpret_cast<std::uintptr_t>(text) >> 16) == 0)
        return {};  // a resource id (dialog icons): no text
    return text;
}

}  // namespace

// Allocated once and not freed, so it can still be locked while other statics are being destroyed
// at exit. It has to be recursive: SetParent holds it while calling Unlink, which locks it again.
std::recursive_mutex& TreeMutex() {
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

// Made on the first call. MakeDesktop must not lead back here, since re-entering the
// initialisation of a function-local static is undefined.
Window& Desktop() {
    static WindowPtr* desktop = new WindowPtr(MakeDesktop());  // never destroyed
    return **desktop;
}

bool IsDesktop(const Window& w) {
    return &w == &Desktop();
}

// Looks a handle up without setting an error itself, for queries where a dead handle is an
// ordinary answer. The static cast relies on asking the table for the Window kind.
WindowPtr PeekWindowObject(HWND hwnd) {
    auto object = HandleTable::Instance().Get(HandleValue(hwnd), HandleKind::Window);
    return std::static_pointer_cast<Window>(object);
}

// The same lookup for calls that must report a bad handle; their callers need only return when
// this gives null.
WindowPtr GetWindowObject(HWND hwnd) {
    WindowPtr w = PeekWindowObject(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Gives the ancestor directly below the desktop, which may be the window itself. The desktop and
// windows in a branch cut off from the tree have none, so callers must expect null.
Window* TopLevelOf(Window& w) {
    if (IsDesktop(w))
        return nullptr;
    Window* p = &w;
    while (p->parent && !IsDesktop(*p->parent))
        p = p->parent;
    // The loop ends either just below the desktop or at a window without a parent; only the first
    // is a top-level window.
    return p->parent || IsTopLevel(*p) ? p : nullptr;
}

// Message-only windows pass this test too: their parent is the desktop, although they are missing
// from its child list.
bool IsTopLevel(const Window& w) {
    return w.parent && IsDesktop(*w.parent);
}

// A window counts as visible only if it and its ancestors up to the desktop are visible and still
// linked. The desktop itself gives true, as the loop never runs for it.
bool IsReallyVisible(const Window& w) {
    for (const Window* p = &w; p && !IsDesktop(*p); p = p->parent) {
        if (!p->Visible())
            return false;
        if (!p->parent)
            return false;  // taken out of the tree
    }
    return true;
}

// Stricter than IsReallyVisible: redrawing switched off on the window or an ancestor, or a
// minimised top-level above it, also rules out drawing.
bool IsDrawable(const Window& w) {
    for (const Window* p = &w; p && !IsDesktop(*p); p = p->parent) {
        if (!p->Visible() || !p->redraw || !p->parent)
            return false;
        if ((p->style & WS_MINIMIZE) && IsTopLevel(*p))
            return false;  // off screen; a minimised child still shows its caption bar
    }
    return true;
}

// Client rectangles are relative to the parent's client area, so the offsets add up on the way to
// the desktop. A child client at (10, 20) in a top-level client at (104, 130) starts at (114, 150)
// on screen.
POINT ClientOriginOnScreen(const Window& w) {
    POINT pt{0, 0};
    for (const Window* p = &w; p && !IsDesktop(*p); p = p->parent) {
        pt.x += p->client.left;
        pt.y += p->client.top;
    }
    return pt;
}

// The window rectangle is relative to the parent's client area too, so the parent's origin is
// added and not the window's own. With that origin at (100, 50), {10, 20, 60, 40} becomes {110,
// 70, 160, 90}.
RECT WindowRectOnScreen(const Window& w) {
    POINT origin = w.parent ? ClientOriginOnScreen(*w.parent) : POINT{0, 0};
    return {w.rect.left + origin.x, w.rect.top + origin.y, w.rect.right + origin.x, w.rect.bottom + origin.y};
}

// Surface coordinates start at the outer corner of the top-level window, frame included. With its
// window rectangle at (100, 100) and its client area at (104, 130), the top-level's own client
// origin comes out as (4, 30). The top-level's rectangle can be subtracted directly because it is
// already in screen coordinates.
POINT ClientOriginInSurface(const Window& w) {
    POINT pt = ClientOriginOnScreen(w);
    if (Window* top = TopLevelOf(const_cast<Window&>(w))) {
        pt.x -= top->rect.left;
        pt.y -= top->rect.top;
    }
    return pt;
}

RECT WindowRectInSurface(const Window& w) {
    RECT r = WindowRectOnScreen(w);
    if (Window* top = TopLevelOf(const_cast<Window&>(w))) {
        r.left -= top->rect.left;
        r.right -= top->rect.left;
        r.top -= top->rect.top;
        r.bottom -= top->rect.top;
    }
    return r;
}

// The copy is made under the lock but walked without it, so window procedures may change the tree
// during a loop. Its entries keep the windows alive, though some may be destroyed by the time they
// are reached, which callers have to check.
std::vector<WindowPtr> ChildrenSnapshot(const Window& w) {
    std::lock_guard lock(TreeMutex());
    return w.children;
}

std::vector<WindowPtr> TopLevelSnapshot() {
    return ChildrenSnapshot(Desktop());
}

// A thread that ends takes its windows along. Their procedures cannot run any more, so they
// leave the tree and the table without messages.
void DiscardWindowsOfThread(DWORD threadId) {
    std::vector<WindowPtr> doomed;
    for (auto& top : TopLevelSnapshot())
        if (top->threadId == threadId)
            doomed.push_back(top);
    // The vector grows while it is walked, which would invalidate iterators, hence the index. Each
    // pass appends the children of one entry until whole subtrees are listed.
    for (std::size_t i = 0; i < doomed.size(); ++i)
        for (auto& child : ChildrenSnapshot(*doomed[i]))
            doomed.push_back(child);
    // Backwards, so descendants go before their ancestors: a list of A, B, A1, A11 is taken apart
    // as A11, A1, B, A, and Unlink still finds each parent in place.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        Window& w = **it;
        w.destroying = w.destroyed = true;
        ForgetWindowInFocus(w);
        ForgetWindowInInput(w);
        Unlink(w);
        if (w.surface)
            backend::Current().SurfaceDestroyed(w.hwnd);
        w.surface.reset();
        --w.cls->windowCount;
        HandleTable::Instance().Remove(HandleValue(w.hwnd), HandleKind::Window);
    }
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

// Makes the window in a fixed order: link it, settle its size, WM_NCCREATE, layout and surface,
// WM_CREATE, first size and position, then show it. A handler may destroy the window during any of
// these messages, so destroyed is tested again before going on; the local WindowPtr keeps that
// test valid.
HWND CreateWindowExW(DWORD exStyle, const char16_t* className, const char16_t* windowName, DWORD style, int x,
                     int y, int width, int height, HWND parentHandle, HMENU menu, HINSTANCE instance, void* param) {
    try {
        auto cls = FindClass(className);
        if (!cls) {
            SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
            return nullptr;
        }
        Window* parent = &Desktop();
        HWND owner = nullptr;
        bool messageOnly = parentHandle == HWND_MESSAGE;
        if (style & WS_CHILD) {
            WindowPtr p = messageOnly ? nullptr : GetWindowObject(parentHandle);
            // A child needs a living parent, so HWND_MESSAGE, a bad handle and a parent already
            // being destroyed are all refused with the same error.
            if (!p || p->destroying) {
                SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
                return nullptr;
            }
            parent = p.get();
        } else if (parentHandle && !messageOnly) {
            WindowPtr o = GetWindowObject(parentHandle);
            if (!o)
                return nullptr;
            // The owner is raised to a top-level window: passing a button's handle makes the
            // window around that button the owner. It is kept as a handle, not a pointer, so a
            // dead owner cannot dangle.
            if (Window* top = TopLevelOf(*o))
                owner = top->hwnd;
        }
        // Neither child nor popup means overlapped, which always gets a caption. WS_CAPTION
        // contains WS_DLGFRAME, so the next test gives such a window its raised edge as well.
        if (!(style & (WS_CHILD | WS_POPUP)))
            style |= WS_CLIPSIBLINGS | WS_CAPTION;
        if ((exStyle & WS_EX_DLGMODALFRAME) || (style & (WS_DLGFRAME | WS_THICKFRAME)))
            exStyle |= WS_EX_WINDOWEDGE;

        bool overlapped = !(style & (WS_CHILD | WS_POPUP));
        // A default x decides y too, whatever the caller passed for it; a default width likewise
        // decides the height below. On a 1920 by 1080 screen an overlapped window gets 1440 by
        // 810.
        if (x == CW_USEDEFAULT) {
            x = y = overlapped ? 26 : 0;
        }
        if (width == CW_USEDEFAULT) {
            gdi::ScreenInfo screen = gdi::GetScreenInfo();
            width = overlapped ? screen.width * 3 / 4 : 0;
            height = overlapped ? screen.height * 3 / 4 : 0;
        }
        width = std::max(width, 0);
        height = std::max(height, 0);

        auto w = std::make_shared<Window>();
        w->threadId = GetCurrentThreadId();
        w->queue = CurrentQueuePtr();
        w->cls = cls;
        w->proc = cls->proc;
        // Visibility is held back until the end, so the creation messages run on a hidden window.
        // The style parameter keeps the bit, and the final step tests that.
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        w->instance = instance;
        w->id = reinterpret_cast<LONG_PTR>(menu);
        w->extra.assign(static_cast<std::size_t>(cls->wndExtra), 0);
        w->owner = owner;
        w->messageOnly = messageOnly;
        w->rect = w->client = {x, y, x + width, y + height};
        w->normalRect = w->rect;
        w->hwnd = MakeHandle<HWND>(HandleTable::Instance().Add(HandleKind::Window, w));
        // Nothing is linked or counted yet, so there is nothing to undo here.
        if (!w->hwnd) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        ++cls->windowCount;
        // Linked before WM_NCCREATE: the procedure may already ask for its parent and siblings.
        {
            std::lock_guard lock(TreeMutex());
            w->parent = parent;
            if (messageOnly)
                ;  // in no child list: never enumerated, never shown
            else if (IsDesktop(*parent))
                InsertTopLevel(w);
            else
                parent->children.push_back(w);  // below its siblings: creation order is Z order and tab order
        }

        CREATESTRUCTW cs;
        cs.lpCreateParams = param;
        cs.hInstance = instance;
        cs.hMenu = menu;
        // The procedure is shown the handle the caller passed, not the top-level owner worked out
        // from it.
        cs.hwndParent = parentHandle;
        cs.cx = width;
        cs.cy = height;
        cs.x = x;
        cs.y = y;
        cs.style = static_cast<LONG>(style);
        cs.lpszName = windowName;
        cs.lpszClass = className;
        cs.dwExStyle = exStyle;

        if ((style & WS_THICKFRAME) || overlapped) {
            MINMAXINFO mmi;
            gdi::ScreenInfo screen = gdi::GetScreenInfo();
            mmi.ptMaxSize = {screen.width, screen.height};
            mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
            mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
            // This arrives even before WM_NCCREATE, so a procedure that sets up its state there
            // must cope with a message that comes first.
            CallProcedure(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
            if (!w->destroyed) {
                // std::clamp is undefined when the lower bound exceeds the upper, and a handler
                // can write any limits. Raising the upper bound lets the minimum win: with minimum
                // 112 and maximum 100, the width becomes 112.
                cs.cx = std::clamp<int>(cs.cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
                cs.cy = std::clamp<int>(cs.cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
                w->rect = w->client = {x, y, x + cs.cx, y + cs.cy};
                w->normalRect = w->rect;
            }
        }
        if (w->destroyed)
            return nullptr;
        // Zero refuses the window. It then gets WM_NCDESTROY but no WM_DESTROY, since WM_CREATE
        // was never sent.
        if (!CallProcedure(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
            if (!w->destroyed)
                FinalDestroy(w);
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        w->nccreated = true;
        if (w->destroyed)
            return nullptr;
        RecalcClient(w, w->rect, false);
        EnsureSurface(*w);
        // With its window on the desktop made, a top-level may know the frame a window manager
        // gives it: it is laid out with that frame before WM_CREATE, so that what it works out
        // from its client size holds. A frame learnt at a later layout changed the client area
        // under a size worked out for the guess (a dialog of designed client size came out a
        // frame narrower).
        if (!w->destroyed && DesktopFrameChanged(*w)) {
            RecalcClient(w, w->rect, false);
            backend::Current().SurfaceMoved(w->hwnd, w->rect);
        }
        if (w->destroyed)
            return nullptr;
        // At this stage a refusal takes the full DestroyWindow path, WM_DESTROY included. The
        // error is set after the cleanup, so handlers run by it cannot leave another code behind.
        if (CallProcedure(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
            if (!w->destroyed)
                DestroyWindow(w->hwnd);
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (w->destroyed)
            return nullptr;
        // These go straight to the procedure, so it learns its first size and position even if the
        // window is never shown. Each value is cut to 16 bits: a left edge of -5 travels as 0xFFFB
        // and has to be sign-extended by the reader.
        CallProcedure(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(w->ClientWidth()),
                                                             static_cast<WORD>(w->ClientHeight())));
        CallProcedure(w, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(w->client.left), static_cast<WORD>(w->client.top)));
        NotifyParents(*w, WM_CREATE);
        if (w->destroyed)
            return nullptr;
        if ((style & WS_VISIBLE) && !messageOnly) {
            int show = (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW;
            // Cleared so that ShowWindow starts from a normal window and makes the change of state
            // itself. If both bits were given, maximised has won above.
            w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
            ShowWindow(w->hwnd, show);
        }
        return w->destroyed ? nullptr : w->hwnd;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Only the thread that created a window may destroy it. Parents are told first, then the window is
// hidden, owned windows go, and the subtree gets WM_DESTROY and WM_NCDESTROY in two separate
// passes.
BOOL DestroyWindow(HWND hwnd) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return FALSE;
    if (IsDesktop(*w) || w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (w->destroying)
        return TRUE;  // already on its way out
    // Marked before the parents hear of it, since their handlers may call DestroyWindow on this
    // window again.
    w->destroying = true;
    NotifyParents(*w, WM_DESTROY);
    if (w->destroyed)
        return TRUE;
    if (w->Visible()) {
        if (!IsTopLevel(*w) && w->parent && IsDrawable(*w->parent))
            InvalidateWindow(*w->parent, nullptr, true, true);  // FIXME: only the uncovered part
        w->style &= ~WS_VISIBLE;
        ActivateOtherWindow(*w);
    }
    if (IsTopLevel(*w) || w->messageOnly) {
        // Windows owned by this one go before it does, and each nested call takes care of what
        // that window owns in turn. The snapshot allows the list to shrink meanwhile.
        for (auto& other : TopLevelSnapshot())
            if (other->owner == hwnd && !other->destroying)
                DestroyWindow(other->hwnd);
    }
    // The first pass finishes for the whole subtree before the second starts, so a parent handling
    // WM_DESTROY can normally still reach its children.
    SendDestroy(w);
    FinalDestroy(w);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return PeekWindowObject(hwnd) != nullptr;
}

BOOL IsChild(HWND parentHandle, HWND hwnd) {
    WindowPtr w = PeekWindowObject(hwnd);
    if (!w || !parentHandle)
        return FALSE;
    // Climbs only through windows with the child style, so an owned popup is not a child of its
    // owner. The comparison starts at the parent, so a window is not its own child.
    for (Window* p = w.get(); p && p->IsChildStyle(); p = p->parent)
        if (p->parent && p->parent->hwnd == parentHandle)
            return TRUE;
    return FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    WindowPtr w = PeekWindowObject(hwnd);
    return w && IsReallyVisible(*w);
}

BOOL IsWindowEnabled(HWND hwnd) {
    WindowPtr w = PeekWindowObject(hwnd);
    return w && w->Enabled();
}

BOOL IsIconic(HWND hwnd) {
    WindowPtr w = PeekWindowObject(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
    WindowPtr w = PeekWindowObject(hwnd);
    return w && (w->style & WS_MAXIMIZE);
}

// Answers with the parent for a child and the owner for a popup. An overlapped window gives null
// even when it has an owner.
HWND GetParent(HWND hwnd) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return nullptr;
    if (w->IsChildStyle())
        return w->parent && !IsDesktop(*w->parent) ? w->parent->hwnd : nullptr;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND GetDesktopWindow() {
    return Desktop().hwnd;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w || IsDesktop(*w))
        return nullptr;
    switch (flags) {
        // Unlike GetParent, this gives the desktop for a top-level window and ignores owners.
        case GA_PARENT: return w->parent ? w->parent->hwnd : nullptr;
        case GA_ROOT: {
            Window* top = TopLevelOf(*w);
            return top ? top->hwnd : hwnd;
        }
        case GA_ROOTOWNER: {
            HWND current = hwnd;
            // GetParent crosses from child to parent and from popup to owner, so a button in a
            // popup dialog leads to the dialog, then to the dialog's owner, and so on until there
            // is no next one.
            for (HWND next = GetParent(current); next; next = GetParent(current))
                current = next;
            return current;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// Moves a window to another parent and returns the old one; a null newParent means the desktop. A
// visible window is hidden at its old place and shown again at the new one.
HWND SetParent(HWND hwnd, HWND newParent) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w || IsDesktop(*w))
        return nullptr;
    WindowPtr p = newParent ? GetWindowObject(newParent) : PeekWindowObject(Desktop().hwnd);
    if (!p)
        return nullptr;
    // Climbs from the new parent to the root. Meeting the window on the way means it would end up
    // inside its own subtree; naming the window as its own parent is caught on the first step.
    for (Window* a = p.get(); a; a = a->parent)
        if (a == w.get()) {
            SetLastError(ERROR_INVALID_PARAMETER);  // would make a cycle
            return nullptr;
        }
    HWND old = w->parent ? w->parent->hwnd : nullptr;
    bool wasVisible = w->Visible();
    if (wasVisible)
        ShowWindow(hwnd, SW_HIDE);
    POINT screen = {w->rect.left, w->rect.top};
    if (w->parent) {
        POINT o = ClientOriginOnScreen(*w->parent);
        screen.x += o.x;
        screen.y += o.y;
    }
    {
        // One lock covers both leaving and joining, so a snapshot taken by another thread never
        // misses the window in between. A moved child goes to the top of its new siblings, whereas
        // a newly created one goes to the bottom.
        std::lock_guard lock(TreeMutex());
        Unlink(*w);
        w->parent = p.get();
        if (IsDesktop(*p))
            InsertTopLevel(w);
        else
            p->children.insert(p->children.begin(), w);
    }
    // Keep the window where it was on screen.
    POINT o = ClientOriginOnScreen(*p);
    // With left 10 in a parent at 100, the window is at 110 on screen. For a new parent at 30, dx
    // is 110 - 30 - 10 = 70, so left becomes 80, and 30 + 80 is 110 again. Both rectangles move by
    // the same amount, which preserves the frame widths.
    int dx = screen.x - o.x - w->rect.left, dy = screen.y - o.y - w->rect.top;
    OffsetRect(&w->rect, dx, dy);
    OffsetRect(&w->client, dx, dy);
    EnsureSurface(*w);
    if (wasVisible)
        ShowWindow(hwnd, SW_SHOWNA);
    return old == Desktop().hwnd ? GetDesktopWindow() : old;
}

HWND GetTopWindow(HWND parentHandle) {
    WindowPtr p = parentHandle ? GetWindowObject(parentHandle) : PeekWindowObject(Desktop().hwnd);
    if (!p)
        return nullptr;
    auto children = ChildrenSnapshot(*p);
    return children.empty() ? nullptr : children.front()->hwnd;
}

HWND GetWindow(HWND hwnd, UINT command) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return nullptr;
    switch (command) {
        case GW_OWNER: return IsTopLevel(*w) ? w->owner : nullptr;
        case GW_CHILD: return GetTopWindow(hwnd);
        case GW_ENABLEDPOPUP:
            for (auto& other : TopLevelSnapshot())
                if (other->owner == hwnd && other->Visible() && other->Enabled())
                    return other->hwnd;
            return nullptr;
        case GW_HWNDFIRST:
        case GW_HWNDLAST:
        case GW_HWNDNEXT:
        case GW_HWNDPREV: {
            if (!w->parent)
                return nullptr;
            auto siblings = ChildrenSnapshot(*w->parent);
            if (siblings.empty())
                return nullptr;
            if (command == GW_HWNDFIRST)
                return siblings.front()->hwnd;
            if (command == GW_HWNDLAST)
                return siblings.back()->hwnd;
            // The window can be missing from the list although it has a parent, as a message-only
            // window is. The next window is the one below in Z order, the previous one the one
            // above.
            auto it = std::find(siblings.begin(), siblings.end(), w);
            if (it == siblings.end())
                return nullptr;
            if (command == GW_HWNDNEXT)
                return ++it == siblings.end() ? nullptr : (*it)->hwnd;
            return it == siblings.begin() ? nullptr : (*--it)->hwnd;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// The remembered popup counts only while it exists, is still owned by this window, and is visible
// and enabled; otherwise the window's own handle is returned.
HWND GetLastActivePopup(HWND hwnd) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return nullptr;
    WindowPtr popup = PeekWindowObject(w->lastActivePopup);
    if (popup && popup->owner == hwnd && popup->Visible() && popup->Enabled())
        return popup->hwnd;
    return hwnd;
}

HWND GetDlgItem(HWND parentHandle, int id) {
    WindowPtr p = GetWindowObject(parentHandle);
    if (!p)
        return nullptr;
    // Searches direct children only, from the top of the Z order, so with duplicate ids the
    // topmost child is found.
    for (auto& child : ChildrenSnapshot(*p))
        if (static_cast<int>(child->id) == id)
            return child->hwnd;
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
}

// The id field holds whatever was passed as the menu argument at creation, which is a control id
// only for a child; other windows give 0.
int GetDlgCtrlID(HWND hwnd) {
    WindowPtr w = GetWindowObject(hwnd);
    return w && w->IsChildStyle() ? static_cast<int>(w->id) : 0;
}

namespace {

// Calls an enumeration callback; an exception stops the enumeration.
bool CallEnum(WNDENUMPROC proc, HWND hwnd, LPARAM lParam) {
    try {
        return proc(hwnd, lParam) != FALSE;
    } catch (...) {
        // The exception is reported and goes no further, so the caller of the enumeration sees an
        // ordinary early stop.
        ReportDispatchException(std::current_exception());
        return false;
    }
}

// Visits a window before its descendants. A false from any depth is handed up through every level
// and ends the whole walk.
bool EnumDescendants(Window& w, WNDENUMPROC proc, LPARAM lParam) {
    for (auto& child : ChildrenSnapshot(w)) {
        // An earlier callback may have destroyed this window after the snapshot was taken. If the
        // callback below destroys it, Teardown has emptied its child list and the descent finds
        // nothing.
        if (child->destroyed)
            continue;
        if (!CallEnum(proc, child->hwnd, lParam) || !EnumDescendants(*child, proc, lParam))
            return false;
    }
    return true;
}

}  // namespace

// Works on the list as it was at the start: windows created by a callback are not visited, and
// those destroyed meanwhile are skipped.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (auto& w : TopLevelSnapshot())
        if (!w->destroyed && !CallEnum(proc, w->hwnd, lParam))
            return FALSE;
    return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (auto& w : TopLevelSnapshot())
        if (!w->destroyed && w->threadId == threadId && !CallEnum(proc, w->hwnd, lParam))
            return FALSE;
    return TRUE;
}

BOOL EnumChildWindows(HWND parentHandle, WNDENUMPROC proc, LPARAM lParam) {
    WindowPtr p = parentHandle ? GetWindowObject(parentHandle) : PeekWindowObject(Desktop().hwnd);
    if (!p || !proc)
        return FALSE;
    return EnumDescendants(*p, proc, lParam);
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return 0;
    // The process id is always this process's own, whichever thread the window belongs to.
    if (processId)
        *processId = static_cast<DWORD>(getpid());
    return w->threadId;
}

int GetWindowTextW(HWND hwnd, char16_t* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    // Terminated before anything can fail, so a caller who ignores the result still finds an empty
    // string.
    buffer[0] = 0;
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The text is asked for by message, so a window procedure that keeps its own text can answer.
    // The size counts the terminating zero.
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowTextW(HWND hwnd, const char16_t* text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Null or a resource number becomes an empty string, so the procedure always receives a
    // readable pointer. The copy lives until SendMessageW returns; a handler that wants to keep
    // the text has to copy it.
    std::u16string copy = TextOf(text);
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str())) ? TRUE : FALSE;
}
