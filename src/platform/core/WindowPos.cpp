// Window geometry: the non-client layout, SetWindowPos and ShowWindow with their messages, Z
// order, coordinates, placement and finding the window under a point.

#include <algorithm>
#include <utility>

#include "platform/Kernel.h"
#include "platform/backend/Backend.h"
#include "platform/core/Window.h"
#include "platform/gdi/DeviceContext.h"

namespace platform::user {
namespace {

// SetWindowPos adds these two to the flags it reports, and SendSizeAndMove reads them to leave out
// WM_SIZE or WM_MOVE.
constexpr UINT kNoClientSize = 0x0800;  // SWP_NOCLIENTSIZE, reported in WM_WINDOWPOSCHANGED
constexpr UINT kNoClientMove = 0x1000;  // SWP_NOCLIENTMOVE
// Limits both sides of a window's surface; at 4 bytes a pixel, the largest surface takes 1 GiB.
constexpr int kMaxSurface = 16384;

bool HasMenu(const Window& w) {
    // The id field has two uses: a child's control id, or the menu of a window without the child
    // style.
    return !w.IsChildStyle() && w.id != 0;
}

// Owned windows (and theirs) sit directly above their owner.
void RaiseOwnedAbove(Window& owner) {
    // The list runs from the top of the Z order down. PlaceInZOrder calls this with TreeMutex
    // held.
    auto& list = Desktop().children;
    std::vector<WindowPtr> owned;
    // A work list that grows while it is walked, so it is read by index. If A owns B and B owns C,
    // it becomes A, B, C. The test against owned keeps a window from being added twice, which also
    // ends a ring of owners.
    std::vector<HWND> owners{owner.hwnd};
    for (std::size_t i = 0; i < owners.size(); ++i)
        for (auto& w : list)
            if (w->owner == owners[i] && std::find(owned.begin(), owned.end(), w) == owned.end()) {
                owned.push_back(w);
                owners.push_back(w->hwnd);
            }
    if (owned.empty())
        return;
    // Keep their relative order; take them out and put them back just above the owner.
    std::vector<WindowPtr> ordered;
    // Walks the Z order itself, since owned was filled in the order of discovery.
    for (auto& w : list)
        if (std::find(owned.begin(), owned.end(), w) != owned.end())
            ordered.push_back(w);
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](auto& w) { return std::find(owned.begin(), owned.end(), w) != owned.end(); }),
               list.end());
    // Looked up after the erase, which moved the elements. Inserting before the owner puts the
    // group above it.
    auto at = std::find_if(list.begin(), list.end(), [&](auto& w) { return w.get() == &owner; });
    // An owned window that is not top-most still never goes above the top-most band.
    list.insert(at, ordered.begin(), ordered.end());
}

void PlaceInZOrder(const WindowPtr& w, HWND after, bool ownerZOrder) {
    std::lock_guard lock(TreeMutex());
    // A message-only window, or one without a parent, has no place in the Z order.
    if (!w->parent || w->messageOnly)
        return;
    auto& list = w->parent->children;
    bool topLevel = IsDesktop(*w->parent);
    // Taken out first, so that the positions worked out below do not count the window itself.
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    if (topLevel) {
        // The style bit decides the band, so it must be settled before bandStart reads it.
        // HWND_TOP and a sibling's handle leave it unchanged.
        if (after == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        else if (after == HWND_NOTOPMOST || after == HWND_BOTTOM)
            w->exStyle &= ~WS_EX_TOPMOST;
    }
    // The highest place the window may take: the front of the list, or, for a top-level that is
    // not top-most, the place after the top-most ones.
    auto bandStart = [&] {
        auto it = list.begin();
        if (topLevel && !(w->exStyle & WS_EX_TOPMOST))
            while (it != list.end() && ((*it)->exStyle & WS_EX_TOPMOST))
                ++it;
        return it;
    };
    auto pos = list.end();
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        pos = bandStart();
    } else if (after == HWND_BOTTOM) {
        pos = list.end();
    } else {
        auto it = std::find_if(list.begin(), list.end(), [&](auto& s) { return s->hwnd == after; });
        // The window goes directly below the given sibling; an unknown handle counts as the top of
        // its band.
        pos = it == list.end() ? bandStart() : it + 1;
        // Keeps an ordinary window out of the top-most band. With T1, T2, A, B and T1 given as the
        // sibling, the position would be 1; bandStart gives 2, so the window lands between T2 and
        // A.
        if (topLevel && pos < bandStart())
            pos = bandStart();
    }
    list.insert(pos, w);
    if (topLevel && ownerZOrder)
        RaiseOwnedAbove(*w);
}


// The area a child window left (its rectangle before a move, resize or hide) is drawn again by
// the parent and by the siblings under it. The rectangle is already in the parent's client
// coordinates, which is what the parent's update region holds.
void ExposeInParent(Window& w, const RECT& oldRect) {
    if (!w.parent || IsDesktop(*w.parent) || !IsDrawable(*w.parent))
        return;
    const gdi::Region area{oldRect};
    InvalidateWindow(*w.parent, &area, true, true);
}

void HideOwnedPopups(Window& owner, bool hide) {
    // Goes through a snapshot, because the procedures called in the loop can create, destroy or
    // reorder windows.
    for (auto& w : TopLevelSnapshot()) {
        if (w->owner != owner.hwnd || w->destroyed)
            continue;
        if (hide && w->Visible()) {
            CallProcedure(w, WM_SHOWWINDOW, FALSE, SW_PARENTCLOSING);
            SetWindowPos(w->hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            // Marks the popups that were hidden here. One the program had already hidden is not
            // marked, so it stays hidden when the owner comes back.
            w->hiddenWithOwner = true;
        } else if (!hide) {
            if (!w->hiddenWithOwner)
                continue;
            // Cleared before the messages go out, so that a nested call from a procedure does not
            // show the popup a second time.
            w->hiddenWithOwner = false;
            CallProcedure(w, WM_SHOWWINDOW, TRUE, SW_PARENTOPENING);
            SetWindowPos(w->hwnd, nullptr, 0, 0, 0, 0,
                         SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

// Finds the window under a point given in the parent's client coordinates.
WindowPtr FindChildAt(Window& parent, POINT pt, POINT screen, bool hitTest, LRESULT* hit) {
    for (auto& child : ChildrenSnapshot(parent)) {
        if (!child->Visible() || child->destroyed || !PtInRect(&child->rect, pt))
            continue;
        if (!child->Enabled() && child->IsChildStyle())
            continue;  // input over a disabled control goes to its parent
        // The deepest window under the point is asked first: a parent that is transparent to
        // hit tests (the MDI client) still lets its children take the point.
        POINT inner{pt.x - child->client.left, pt.y - child->client.top};
        // Points on the child's border or scroll bars lie outside its client area, so its own
        // children are not asked about them. For a client area at (10, 20), the point (15, 50)
        // becomes (5, 30) one level down.
        if (PtInRect(&child->client, pt)) {
            if (WindowPtr deeper = FindChildAt(*child, inner, screen, hitTest, hit))
                return deeper;
        }
        LRESULT code = HTCLIENT;
        // A window of another thread is not sent the message; it counts as hit in its client area.
        if (hitTest && child->threadId == GetCurrentThreadId()) {
            // Both coordinates are cut to 16 bits. A negative one, as on a monitor left of the
            // main one, has to be sign-extended by the receiver.
            code = CallProcedure(child, WM_NCHITTEST, 0,
                                 MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
            // The search goes on with the siblings below; if none of them takes the point, the
            // caller falls back to the parent.
            if (code == HTTRANSPARENT)
                continue;
        }
        // A deeper match has already returned above, so the code stored belongs to the window that
        // is returned.
        if (hit)
            *hit = code;
        return child;
    }
    return nullptr;
}

}  // namespace

void SendSizeAndMove(const WindowPtr& w, UINT flags) {
    if (!(flags & kNoClientSize)) {
        // A minimised window reports SIZE_MINIMIZED even if the maximised bit is set too.
        WPARAM kind = (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        CallProcedure(w, WM_SIZE, kind,
                      MAKELPARAM(static_cast<WORD>(w->ClientWidth()), static_cast<WORD>(w->ClientHeight())));
    }
    // The window may have been destroyed while it handled WM_SIZE, so that is tested before the
    // second message.
    if (!(flags & kNoClientMove) && !w->destroyed)
        CallProcedure(w, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(w->client.left), static_cast<WORD>(w->client.top)));
}

// Returns the width taken from each side, not a rectangle on the screen. DefaultClientRect
// subtracts these widths and AdjustWindowRectEx adds them, so the two stay in step.
RECT NonClientInsets(DWORD style, DWORD exStyle, bool menu, const RECT* desktopFrame) {
    RECT in{0, 0, 0, 0};
    if (desktopFrame) {
        in = *desktopFrame;  // the window manager's frame and caption replace ours
    } else {
        // One frame width is chosen, the thick frame before the dialog frame before the plain
        // border; they do not add up.
        int frame = 0;
        if (style & WS_THICKFRAME)
            frame = GetSystemMetrics(SM_CXFRAME);
        else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
            frame = GetSystemMetrics(SM_CXDLGFRAME);
        else if (style & WS_BORDER)
            frame = GetSystemMetrics(SM_CXBORDER);
        in = {frame, frame, frame, frame};
        // WS_CAPTION is made of two bits, the border and the dialog frame, so both must be
        // present. A plain test for non-zero would give a bordered window a caption.
        if ((style & WS_CAPTION) == WS_CAPTION)
            in.top += GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    }
    // The menu row and the edges below are added under either kind of frame, because the desktop's
    // frame replaces just our own frame and caption.
    if (menu)
        in.top += GetSystemMetrics(SM_CYMENU);
    int edge = ((exStyle & WS_EX_CLIENTEDGE) ? GetSystemMetrics(SM_CXEDGE) : 0) + ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
    in.left += edge;
    in.top += edge;
    in.right += edge;
    in.bottom += edge;
    return in;
}

RECT DefaultClientRect(const Window& w, const RECT& windowRect) {
    // A minimised window has an empty client area at its top left corner.
    if (w.style & WS_MINIMIZE)
        return {windowRect.left, windowRect.top, windowRect.left, windowRect.top};
    RECT in = NonClientInsets(w.style, w.exStyle, HasMenu(w), DesktopFrameOf(w));
    RECT c{windowRect.left + in.left, windowRect.top + in.top, windowRect.right - in.right, windowRect.bottom - in.bottom};
    if (w.style & WS_VSCROLL)
        c.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (w.style & WS_HSCROLL)
        c.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // The insets can be larger than a small window. A width of 10 with 8 taken on both sides gives
    // left 8 and right 2; right is then raised to 8, for a width of zero.
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    return c;
}

RECT ScrollBarRect(const Window& w, int bar) {
    RECT in = NonClientInsets(w.style, w.exStyle, HasMenu(w), DesktopFrameOf(w));
    // The result is measured from the window's own top left corner, so the position of the window
    // drops out.
    int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
    RECT inner{in.left, in.top, width - in.right, height - in.bottom};
    int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    // With both bars present, each stops short of the corner they would share. For an inner area
    // of 200 by 100 and bars 17 thick, the vertical bar is (183, 0, 200, 83) and the horizontal
    // one (0, 83, 183, 100).
    if (bar == SB_VERT && (w.style & WS_VSCROLL))
        return {inner.right - cx, inner.top, inner.right, inner.bottom - ((w.style & WS_HSCROLL) ? cy : 0)};
    if (bar == SB_HORZ && (w.style & WS_HSCROLL))
        return {inner.left, inner.bottom - cy, inner.right - ((w.style & WS_VSCROLL) ? cx : 0), inner.bottom};
    // A bar the window's style does not have gives an empty rectangle.
    return {};
}

const RECT* DesktopFrameOf(const Window& w) {
    // Null tells NonClientInsets to use our own frame. The pointer leads into the window object,
    // and RecalcClient rewrites what it points to.
    return w.desktopFramed ? &w.desktopFrame : nullptr;
}

// Compares the desktop's present answer with the one kept from the last layout. It stores nothing;
// RecalcClient does that.
bool DesktopFrameChanged(const Window& w) {
    if (!IsTopLevel(w) || w.messageOnly)
        return false;
    RECT frame{};
    const bool framed = backend::Current().DesktopFrame(w.hwnd, w.style, w.exStyle, &frame);
    return framed != w.desktopFramed || (framed && !EqualRect(&frame, &w.desktopFrame));
}

void RecalcClient(const WindowPtr& w, const RECT& newRect, bool calcValidRects) {
    // Asked on every layout: the window manager reports its frame after the window exists,
    // and a style change may give or take the frame.
    RECT frame{};
    // Stored before WM_NCCALCSIZE goes out, because DefaultClientRect reads the frame from the
    // window.
    w->desktopFramed = IsTopLevel(*w) && !w->messageOnly &&
                       backend::Current().DesktopFrame(w->hwnd, w->style, w->exStyle, &frame);
    w->desktopFrame = w->desktopFramed ? frame : RECT{};
    NCCALCSIZE_PARAMS params;
    // The first rectangle goes in as the new window rectangle and comes back as the client area;
    // the other two tell the procedure the old window and client rectangles.
    params.rgrc[0] = newRect;
    params.rgrc[1] = w->rect;
    params.rgrc[2] = w->client;
    CallProcedure(w, WM_NCCALCSIZE, calcValidRects, reinterpret_cast<LPARAM>(&params));
    RECT c = params.rgrc[0];
    // Keeps the client area inside the window whatever the procedure answered. In a window from 0
    // to 100, an answer of left 120 and right 50 becomes 100 and 100. newRect must not be
    // inverted, since std::clamp needs ordered limits.
    c.left = std::clamp(c.left, newRect.left, newRect.right);
    c.right = std::clamp(c.right, c.left, newRect.right);
    c.top = std::clamp(c.top, newRect.top, newRect.bottom);
    c.bottom = std::clamp(c.bottom, c.top, newRect.bottom);
    // Stored after the message, so the window still reports its old place while it handles
    // WM_NCCALCSIZE.
    w->rect = newRect;
    w->client = c;
}

namespace {

void SizeSurface(Window& w, int width, int height) {
    // An unchanged size keeps the surface and its pixels.
    if (w.surface && w.surface->Width() == width && w.surface->Height() == height)
        return;
    gdi::BitmapFormat format;
    format.bitsPerPixel = 32;
    auto surface = gdi::BitmapObject::Create(width, height, true, format);
    if (surface && w.surface) {
        // The part common to the old and new sizes is copied from the top left corner, at 4 bytes
        // a pixel, so a resize keeps what is already drawn.
        int cw = std::min(width, w.surface->Width()), ch = std::min(height, w.surface->Height());
        for (int y = 0; y < ch; ++y)
            std::copy_n(w.surface->Row(y), static_cast<std::size_t>(cw) * 4, surface->Row(y));
    }
    // Has to be noted before the new surface is moved in. The back end hears of the creation of a
    // first surface, not of its replacement by another size.
    bool fresh = !w.surface;
    w.surface = std::move(surface);  // null when out of memory: drawing then does nothing
    w.unpresented = RECT{0, 0, width, height};
    if (fresh)
        backend::Current().SurfaceCreated(w.hwnd, w.rect, w.style, w.exStyle);
}

// At least one pixel, so a window of zero width still gets a bitmap.
int SurfaceWidth(const Window& w) { return std::clamp<int>(w.rect.right - w.rect.left, 1, kMaxSurface); }
int SurfaceHeight(const Window& w) { return std::clamp<int>(w.rect.bottom - w.rect.top, 1, kMaxSurface); }

}  // namespace

void EnsureSurface(Window& w) {
    // Surfaces belong to top-level windows, so one that has become a child or message-only gives
    // its surface up.
    if (!IsTopLevel(w) || w.messageOnly) {
        w.surface.reset();
        return;
    }
    // A main window is created hidden and sized several times (its saved place, its bars'
    // layout) before it shows: each size would allocate and copy a whole window of pixels that
    // nothing has drawn yet. Until it shows or is drawn on, it keeps a 1x1 placeholder.
    if (!(w.style & WS_VISIBLE)) {
        // A window hidden after it was shown keeps the surface it has; the placeholder is just for
        // one that has none.
        if (!w.surface)
            SizeSurface(w, 1, 1);
        return;
    }
    SizeSurface(w, SurfaceWidth(w), SurfaceHeight(w));
}

void FitSurface(Window& w) {
    // Unlike EnsureSurface, this does not look at visibility, so it brings a hidden window's
    // placeholder up to full size.
    if (w.surface)
        SizeSurface(w, SurfaceWidth(w), SurfaceHeight(w));
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

namespace platform::user {

namespace {

// The top-level whose place the desktop gave is being taken on this thread.
thread_local HWND t_followedWindow = nullptr;

// Through SetWindowPos, so the window hears WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE
// and WM_SIZE as for its own moves, and may still correct the rectangle. Following a place the
// desktop gave, the back end asks nothing; refitting to a new frame, it moves what it shows.
void PlaceForDesktop(HWND top, const RECT& r, bool following) {
    WindowPtr w = PeekWindowObject(top);
    // A minimised window sits at a parking place, so a rectangle from the desktop is not applied
    // to it.
    if (!w || w->destroyed || !IsTopLevel(*w) || (w->style & WS_MINIMIZE))
        return;
    RECT frame{};
    bool framed = !w->messageOnly && backend::Current().DesktopFrame(top, w->style, w->exStyle, &frame);
    bool frameChanged = framed != w->desktopFramed || (framed && !EqualRect(&frame, &w->desktopFrame));
    // A report that matches the present rectangle and frame ends here, so it sends the window no
    // messages.
    if (EqualRect(&w->rect, &r) && !frameChanged)
        return;
    // Without SWP_FRAMECHANGED, SetWindowPos would skip the layout when the rectangle stays the
    // same and just the frame differs.
    UINT flags = SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE | (frameChanged ? SWP_FRAMECHANGED : 0);
    // Dragging a maximised window restores it, as the window system's own caption does; a new
    // frame width alone is no move, nor is a window manager placing a window it maximised.
    if ((w->style & WS_MAXIMIZE) && !frameChanged && (r.left != w->rect.left || r.top != w->rect.top) &&
        !backend::Current().DesktopMaximizes(top)) {
        w->style &= ~WS_MAXIMIZE;
        // The dragged place becomes the normal one, so a later maximise and restore does not go
        // back to the older rectangle.
        w->normalRect = r;
        flags |= SWP_FRAMECHANGED;
    }
    // The window's procedures run inside SetWindowPos and may lead back here for another window,
    // so the outer value is saved and put back.
    const HWND outer = std::exchange(t_followedWindow, following ? top : nullptr);
    // r may be the window's own rect, as in DesktopRefitted, so it is read in full before this
    // call changes it.
    SetWindowPos(top, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
    t_followedWindow = outer;
}

}  // namespace

bool FollowingDesktop(HWND hwnd) {
    // Null is the resting value of t_followedWindow, so without the first test a null handle would
    // count as followed.
    return hwnd && t_followedWindow == hwnd;
}

void DesktopPlaced(HWND top, const RECT& r) {
    PlaceForDesktop(top, r, true);
}

void DesktopRefitted(HWND top) {
    if (WindowPtr w = PeekWindowObject(top))
        PlaceForDesktop(top, w->rect, false);
}

}  // namespace platform::user

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return FALSE;
    // The messages below are sent by direct calls, so just the thread the window belongs to may
    // place it.
    if (IsDesktop(*w) || w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    bool wasVisible = w->Visible();
    // A request that changes nothing is dropped here, so further down these two flags mean a real
    // change of visibility.
    if ((flags & SWP_SHOWWINDOW) && wasVisible)
        flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !wasVisible)
        flags &= ~SWP_HIDEWINDOW;
    if (w->messageOnly)
        flags = (flags | SWP_NOZORDER) & ~SWP_SHOWWINDOW;

    WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
    // The present values are filled in, so the code below can work from pos alone. A place or size
    // written by the procedure therefore counts even when SWP_NOMOVE or SWP_NOSIZE is set.
    if (flags & SWP_NOMOVE) {
        pos.x = w->rect.left;
        pos.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        pos.cx = w->rect.right - w->rect.left;
        pos.cy = w->rect.bottom - w->rect.top;
    }
    pos.cx = std::max(pos.cx, 0);
    pos.cy = std::max(pos.cy, 0);
    if (!(flags & SWP_NOSENDCHANGING)) {
        CallProcedure(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        if (w->destroyed)
            return TRUE;
        // The procedure may change the place, the size and the other flags, but showing and hiding
        // stay as the caller asked.
        pos.flags = (pos.flags & ~(SWP_SHOWWINDOW | SWP_HIDEWINDOW)) | (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW));
    }
    flags = pos.flags;
    // Read after WM_WINDOWPOSCHANGING, because the procedure may have moved the window itself in a
    // nested call.
    RECT oldRect = w->rect, oldClient = w->client;
    // The size is limited again because the procedure may have written a negative one.
    RECT newRect{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
    bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    bool sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
                 (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
    // A top-level coming on screen is laid out with the desktop's frame as it is now: a window
    // manager may have told it since the window's last layout.
    if ((flags & SWP_SHOWWINDOW) && !wasVisible && DesktopFrameChanged(*w))
        flags |= SWP_FRAMECHANGED;
    // SWP_FRAMECHANGED forces a new client area even when the window rectangle stays as it was.
    if (moved || sized || (flags & SWP_FRAMECHANGED)) {
        RecalcClient(w, newRect, true);
        if (w->destroyed)
            return TRUE;
    }
    if (!(flags & SWP_NOZORDER))
        PlaceInZOrder(w, pos.hwndInsertAfter, !(flags & SWP_NOOWNERZORDER));
    if (flags & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW)
        w->style &= ~WS_VISIBLE;
    // Must follow the layout and the style bits, as the surface's size comes from the window
    // rectangle and WS_VISIBLE decides whether a full one is made.
    EnsureSurface(*w);

    bool clientSized = (w->ClientWidth() != oldClient.right - oldClient.left) ||
                       (w->ClientHeight() != oldClient.bottom - oldClient.top);
    bool clientMoved = w->client.left != oldClient.left || w->client.top != oldClient.top;
    if (!(flags & SWP_NOREDRAW)) {
        bool child = !IsTopLevel(*w);
        // Uses the rectangle from before the change, since that is the part of the parent that may
        // have come into view.
        if (child && wasVisible && (moved || sized || (flags & SWP_HIDEWINDOW) || !(flags & SWP_NOZORDER)))
            ExposeInParent(*w, oldRect);
        // Cases where the old pixels cannot stay: the window appears, its frame is new, a child
        // has moved on the shared picture, or its class asks for a full redraw when the client
        // size changes.
        bool wholeWindow = (flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)) || (child && moved) ||
                           (clientSized && (w->cls->style & (CS_HREDRAW | CS_VREDRAW)));
        if (w->Visible() && (wholeWindow || sized)) {
            if (wholeWindow || !clientSized) {
                w->frameNeeded = true;
                InvalidateWindow(*w, nullptr, true, true);
            } else {
                // Only what was uncovered, plus the frame that moved.
                gdi::Region fresh{RECT{0, 0, w->ClientWidth(), w->ClientHeight()}};
                // Growing from 100 by 50 to 120 by 50 leaves a strip from x 100 to 120 to be
                // drawn. When the window shrinks the difference is empty, and frameNeeded alone
                // marks the border for drawing.
                gdi::Region kept{RECT{0, 0, oldClient.right - oldClient.left, oldClient.bottom - oldClient.top}};
                fresh = gdi::Region::Combine(fresh, kept, RGN_DIFF);
                w->frameNeeded = true;
                InvalidateWindow(*w, &fresh, true, true);
                UpdatePaintPending(*w);
            }
        } else if (w->Visible() && !(flags & SWP_NOZORDER) && child) {
            // A visible child that changed its place among its siblings may have come out from
            // under one of them.
            InvalidateWindow(*w, nullptr, true, true);
        }
    }
    // A new frame moves what the desktop shows inside the window rectangle, even in place. A
    // window that comes on screen is placed first, so that a window manager places it once, where
    // the program put it, in its final size.
    const bool placed = IsTopLevel(*w) && (moved || sized || (flags & SWP_FRAMECHANGED));
    const bool shownOrHidden = IsTopLevel(*w) && (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW));
    if (placed && w->Visible())
        backend::Current().SurfaceMoved(hwnd, w->rect);
    if (shownOrHidden)
        backend::Current().SurfaceShown(hwnd, w->Visible(), !(flags & SWP_NOACTIVATE));
    // A window going off the screen is hidden first and moved afterwards, so the move is not seen.
    if (placed && !w->Visible())
        backend::Current().SurfaceMoved(hwnd, w->rect);

    // Activation is settled before WM_WINDOWPOSCHANGED, and its messages may destroy the window,
    // hence the test that follows.
    if (flags & SWP_HIDEWINDOW)
        ActivateOtherWindow(*w);
    else if (IsTopLevel(*w) && w->Visible() && !(flags & SWP_NOACTIVATE) && !(w->exStyle & WS_EX_NOACTIVATE))
        SetActiveWindow(hwnd);
    if (w->destroyed)
        return TRUE;

    pos.flags = flags;
    // A new frame counts as a change of size even if the client area came out the same, so
    // SendSizeAndMove still sends WM_SIZE.
    if (!clientSized && !(flags & SWP_FRAMECHANGED))
        pos.flags |= kNoClientSize;
    if (!clientMoved)
        pos.flags |= kNoClientMove;
    if (!moved && !sized)
        pos.flags |= SWP_NOMOVE | SWP_NOSIZE;
    // Reports the rectangle the window has now, which a procedure called on the way may have
    // changed again.
    pos.x = w->rect.left;
    pos.y = w->rect.top;
    pos.cx = w->rect.right - w->rect.left;
    pos.cy = w->rect.bottom - w->rect.top;
    CallProcedure(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) {
    // SWP_NOACTIVATE is left out, so a visible top-level window is activated as well as raised.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL ShowWindow(HWND hwnd, int command) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return FALSE;
    if (IsDesktop(*w) || w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    bool wasVisible = w->Visible();
    bool topLevel = IsTopLevel(*w);
    UINT flags = SWP_NOZORDER | SWP_NOSIZE | SWP_NOMOVE;
    // Has an effect only in the cases that set resize; otherwise SWP_NOSIZE and SWP_NOMOVE keep
    // the window where it is.
    RECT target = w->rect;
    bool resize = false;
    bool minimizeChange = false, restoring = false;
    if (command == SW_SHOWDEFAULT)
        command = SW_SHOWNORMAL;
    switch (command) {
        case SW_HIDE:
            // The result tells whether the window was visible before, not whether the call worked.
            if (!wasVisible)
                return FALSE;
            flags |= SWP_HIDEWINDOW | SWP_NOACTIVATE;
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE: {
            flags |= SWP_SHOWWINDOW | SWP_FRAMECHANGED;
            if (command != SW_SHOWMINIMIZED)
                flags |= SWP_NOACTIVATE;
            if (!(w->style & WS_MINIMIZE)) {
                // The normal place is saved only when leaving the normal state. A maximised window
                // keeps the rectangle saved when it was maximised.
                if (!(w->style & WS_MAXIMIZE))
                    w->normalRect = w->rect;
                // Changed before SetWindowPos, whose WM_NCCALCSIZE handling needs the new state to
                // lay the window out.
                w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
                target = topLevel ? RECT{-32000, -32000, -32000 + 160, -32000 + 24}
                                  : RECT{0, 0, 160, 24};  // FIXME: arrange minimised children
                resize = minimizeChange = true;
            }
            break;
        }
        case SW_SHOWMAXIMIZED: {
            flags |= SWP_SHOWWINDOW | SWP_FRAMECHANGED;
            if (!(w->style & WS_MAXIMIZE)) {
                if (!(w->style & WS_MINIMIZE))
                    w->normalRect = w->rect;
                // Coming up from the minimised state also brings back the popups that were hidden
                // with the window.
                restoring = (w->style & WS_MINIMIZE) != 0;
                w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
                RECT area = topLevel ? backend::Current().WorkArea()
                                     : RECT{0, 0, w->parent->ClientWidth(), w->parent->ClientHeight()};
                // Our own frame hangs outside the work area; a window manager's stays inside.
                RECT in = NonClientInsets(w->style, w->exStyle, false);
                // With a work area of 1920 by 1040 at (0, 0) and a frame of 8, the proposal is
                // 1936 by 1056 at (-8, -8), which puts the borders just off the screen.
                int frame = w->desktopFramed ? 0 : std::min(in.left, in.right);
                MINMAXINFO mmi;
                mmi.ptMaxSize = {area.right - area.left + 2 * frame, area.bottom - area.top + 2 * frame};
                mmi.ptMaxPosition = {area.left - frame, area.top - frame};
                mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
                mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
                // The window may change the proposal. The maximised size and position are read
                // back below; the tracking limits are sent for its information.
                CallProcedure(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
                if (w->destroyed)
                    return wasVisible;
                target = {mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                          mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
                resize = true;
            }
            break;
        }
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWNOACTIVATE:
            flags |= SWP_SHOWWINDOW;
            if (command == SW_SHOWNOACTIVATE)
                flags |= SWP_NOACTIVATE;
            if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
                restoring = (w->style & WS_MINIMIZE) != 0;
                w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
                // Minimising clears the maximised bit, so a window that was maximised before being
                // minimised comes back at its normal size.
                target = w->normalRect;
                resize = true;
                flags |= SWP_FRAMECHANGED;
            }
            break;
        case SW_SHOW:
            flags |= SWP_SHOWWINDOW;
            break;
        case SW_SHOWNA:
            flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    if (!topLevel)
        flags |= SWP_NOACTIVATE;
    bool showing = (flags & SWP_SHOWWINDOW) != 0;
    // WM_SHOWWINDOW goes out only when visibility changes, and before the change is made.
    if (showing != wasVisible) {
        CallProcedure(w, WM_SHOWWINDOW, showing, 0);
        if (w->destroyed)
            return wasVisible;
    }
    if (resize)
        flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
    // Owned popups leave before their owner is minimised, and come back after it is restored.
    if (minimizeChange && topLevel)
        HideOwnedPopups(*w, true);
    SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top, flags);
    if (restoring && topLevel && !w->destroyed)
        HideOwnedPopups(*w, false);
    // Minimising the active window passes activation to another one, except with SW_SHOWMINIMIZED,
    // which leaves it active.
    if (minimizeChange && topLevel && GetActiveWindow() == hwnd && command != SW_SHOWMINIMIZED)
        ActivateOtherWindow(*w);
    return wasVisible;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = WindowRectOnScreen(*w);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = {0, 0, w->ClientWidth(), w->ClientHeight()};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w || !point)
        return FALSE;
    POINT o = ClientOriginOnScreen(*w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w || !point)
        return FALSE;
    POINT o = ClientOriginOnScreen(*w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    // A null handle stands for the screen, whose origin is (0, 0).
    POINT a{0, 0}, b{0, 0};
    if (from) {
        WindowPtr w = GetWindowObject(from);
        if (!w)
            return 0;
        a = ClientOriginOnScreen(*w);
    }
    if (to) {
        WindowPtr w = GetWindowObject(to);
        if (!w)
            return 0;
        b = ClientOriginOnScreen(*w);
    }
    // The shift is the difference of the two origins. From a client area at (100, 50) to one at
    // (30, 20) it is (70, 30), so the point (5, 5) becomes (75, 35).
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // A shift of zero also returns 0, so the error is cleared to let the caller tell that from a
    // bad handle.
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w || !placement)
        return FALSE;
    placement->flags = 0;
    placement->showCmd = (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                         : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                    : SW_SHOWNORMAL;
    placement->ptMinPosition = {-1, -1};
    placement->ptMaxPosition = {-1, -1};
    // While minimised or maximised, the window's own rect is not its normal place, so the saved
    // one is reported.
    placement->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w || !placement)
        return FALSE;
    const RECT& r = placement->rcNormalPosition;
    // Stored before ShowWindow runs, so that a minimised or maximised window restored by it goes
    // to the new place.
    w->normalRect = r;
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // A hidden window asked to stay hidden is left alone. The move above may have destroyed the
    // window, so that is tested first.
    if (!w->destroyed && (w->Visible() || placement->showCmd != SW_HIDE))
        ShowWindow(hwnd, static_cast<int>(placement->showCmd));
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT frame{};
    // There may be no window yet, so the desktop is asked about the styles alone. A child gets no
    // frame from the desktop.
    bool framed = !(style & WS_CHILD) && backend::Current().DesktopFrame(nullptr, style, exStyle, &frame);
    RECT in = NonClientInsets(style, exStyle, menu != FALSE, framed ? &frame : nullptr);
    // The reverse of DefaultClientRect, except that scroll bars are not counted. Insets of 8, 31,
    // 8 and 8 turn (0, 0, 300, 200) into (-8, -31, 308, 208).
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

namespace platform::user {

WindowPtr WindowAtScreenPoint(POINT screen, bool hitTest, LRESULT* hit, bool topHitTest) {
    // Set at the start, so a search that finds no window leaves HTNOWHERE.
    if (hit)
        *hit = HTNOWHERE;
    for (auto& top : TopLevelSnapshot()) {
        if (!top->Visible() || top->destroyed || (top->style & WS_MINIMIZE) || !PtInRect(&top->rect, screen))
            continue;
        LRESULT code = HTCLIENT;
        // topHitTest asks the top-level windows alone; hitTest asks the children too, through
        // FindChildAt.
        if ((hitTest || topHitTest) && top->threadId == GetCurrentThreadId()) {
            code = CallProcedure(top, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
            if (code == HTTRANSPARENT)
                continue;
        }
        // The rectangles of a top-level window are in screen coordinates, so the point is compared
        // directly and then shifted for the children.
        if (PtInRect(&top->client, screen)) {
            POINT inner{screen.x - top->client.left, screen.y - top->client.top};
            if (WindowPtr child = FindChildAt(*top, inner, screen, hitTest, hit))
                return child;
        }
        if (hit)
            *hit = code;
        return top;
    }
    return nullptr;
}

}  // namespace platform::user

HWND WindowFromPoint(POINT point) {
    // A top-level window of this thread that is transparent to hit tests (a tip lying over the
    // point) is passed over, as the mouse passes over it.
    WindowPtr w = WindowAtScreenPoint(point, false, nullptr, true);
    return w ? w->hwnd : nullptr;
}

HWND ChildWindowFromPoint(HWND parentHandle, POINT point) {
    WindowPtr p = GetWindowObject(parentHandle);
    if (!p)
        return nullptr;
    if (point.x < 0 || point.y < 0 || point.x >= p->ClientWidth() || point.y >= p->ClientHeight())
        return nullptr;
    // Looks at direct children only, and takes hidden and disabled ones too, unlike FindChildAt.
    for (auto& child : ChildrenSnapshot(*p))
        if (PtInRect(&child->rect, point))
            return child->hwnd;
    // Inside the client area but over no child, the parent itself is the answer.
    return parentHandle;
}
