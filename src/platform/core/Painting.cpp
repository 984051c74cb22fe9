// Painting: update regions, WM_PAINT and WM_ERASEBKGND, window DCs over the top-level
// surface with children and siblings clipped, and scrolling.

#include <algorithm>
#include <cstring>

#include <utility>
#include <vector>

#include "platform/Kernel.h"
#include "platform/backend/Backend.h"
#include "platform/core/MessageQueue.h"
#include "platform/core/Window.h"
#include "platform/gdi/DeviceContext.h"

namespace platform::user {
namespace {

// Tracks which parts of each window are out of date, gets them repainted, and sends the finished
// pixels to the desktop. Invalidation gathers areas in a window's update region and keeps its
// queue's paintPending count in step, and FindPaintWindow picks the next window that needs
// painting. BeginPaint takes the update region over and returns a context clipped to it, and
// ReleaseDC, also reached through EndPaint, presents what changed. A top-level window and its
// descendants share one surface, so update regions in client coordinates are shifted into surface
// coordinates before drawing. Scrolling moves pixels on that surface directly and invalidates only
// what it uncovers.
enum class ChildMode { None, UnlessClipChildren, All };

HWND g_locked = nullptr;  // LockWindowUpdate; GUI thread only

// A lock covers the locked window and its descendants, so the walk goes up through the parents
// looking for the locked handle.
bool IsLocked(const Window& w) {
    if (!g_locked)
        return false;
    for (const Window* p = &w; p; p = p->parent)
        if (p->hwnd == g_locked)
            return true;
    return false;
}

RECT ClientBox(const Window& w) {
    return {0, 0, w.ClientWidth(), w.ClientHeight()};
}

// The client area in the coordinates of the top-level surface, where visible regions and device
// contexts work; ClientBox gives the same size with its origin at zero.
RECT ClientInSurface(const Window& w) {
    POINT o = ClientOriginInSurface(w);
    return {o.x, o.y, o.x + w.ClientWidth(), o.y + w.ClientHeight()};
}

// The region is in w's client coordinates, and null means the whole client area. The part inside
// the client area joins the update region, then the walk goes down into visible children as far as
// the mode allows. An erase request is only ever added here, so a later call without erase does
// not cancel an earlier one.
void Invalidate(Window& w, const gdi::Region* region, bool erase, ChildMode mode) {
    if (!IsDrawable(w))
        return;
    gdi::Region add = region ? region->Intersect(gdi::Region(ClientBox(w))) : gdi::Region(ClientBox(w));
    if (!add.Empty()) {
        w.update = gdi::Region::Combine(w.update, add, RGN_OR);
        if (erase)
            w.eraseNeeded = true;
    }
    UpdatePaintPending(w);
    if (mode == ChildMode::None || (mode == ChildMode::UnlessClipChildren && (w.style & WS_CLIPCHILDREN)))
        return;
    // The children are tested against the region as given, not against the part already cut to the
    // client area.
    gdi::Region area = region ? *region : gdi::Region(ClientBox(w));
    for (auto& child : ChildrenSnapshot(w)) {
        if (!child->Visible() || !area.IntersectsRect(child->rect))
            continue;
        gdi::Region part = area.Intersect(gdi::Region(child->rect));
        if (!part.Intersect(gdi::Region(child->client)).Empty() || !EqualRect(&child->rect, &child->client)) {
            // The frame is the child's whole rectangle minus its client area. Touching any bit of
            // it marks the entire frame, because frame damage is kept as a flag and not as a
            // region.
            gdi::Region frame = gdi::Region::Combine(gdi::Region(child->rect), gdi::Region(child->client), RGN_DIFF);
            if (!part.Intersect(frame).Empty()) {
                child->frameNeeded = true;
                UpdatePaintPending(*child);
            }
        }
        // Shifts the area from the parent's client coordinates to the child's: with the child's
        // client area starting at x = 10, a span from 15 to 30 becomes 5 to 20.
        part.Offset(-child->client.left, -child->client.top);
        Invalidate(*child, &part, erase, mode);
    }
}

// The one test of whether a window counts as pending. Code that changes the update region,
// internalPaint or frameNeeded must call UpdatePaintPending afterwards, or the queue's count
// drifts.
bool NeedsPaint(const Window& w) {
    return !w.destroyed && (!w.update.Empty() || w.internalPaint || w.frameNeeded);
}

// Searches depth first and returns a window before its descendants, so children paint over their
// parent. A hidden window, or one with redraw off, hides its whole subtree from the search. A
// window that fails the thread or filter test is still searched for children that pass.
Window* FindPaint(Window& w, DWORD threadId, HWND filter) {
    // A minimised top-level window is off screen; a minimised child shows as its caption bar.
    if (w.destroyed || !w.Visible() || !w.redraw || ((w.style & WS_MINIMIZE) && IsTopLevel(w)))
        return nullptr;
    if (w.threadId == threadId && NeedsPaint(w) && (!filter || w.hwnd == filter || IsChild(filter, w.hwnd)))
        return &w;
    auto children = ChildrenSnapshot(w);
    // The child list runs from the topmost down, so going through it backwards finds the lowest
    // child first.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Window* found = FindPaint(**it, threadId, filter))
            return found;
    return nullptr;
}

std::shared_ptr<gdi::BitmapObject> SurfaceOf(Window& w) {
    Window* top = TopLevelOf(w);
    if (!top)
        return nullptr;
    // A hidden window's contexts draw nothing (their visible region is empty): it keeps its
    // placeholder until it shows. Fitted here, a main window measuring text through a context
    // while it was still being built made a surface at its restored size and sent it to the
    // desktop, only to make another at the size it showed with.
    if (top->style & WS_VISIBLE)
        FitSurface(*top);
    return top->surface;
}

// A 1×1 target for DCs of windows that have nothing to draw on (message-only, out of the tree).
std::shared_ptr<gdi::BitmapObject> NullSurface() {
    // Held through a pointer that is never deleted, so the surface is not destroyed with other
    // statics at exit.
    static auto* surface = new std::shared_ptr<gdi::BitmapObject>(gdi::BitmapObject::Create(1, 1, true, {}));
    return *surface;
}

// Returns a context whose origin is the window's or the client area's corner on the shared
// surface. A window that is locked or cannot be drawn still gets a context, but with an empty
// visible region, so callers can draw without checking. The limit, if given, must already be in
// surface coordinates.
HDC MakeWindowDc(Window& w, bool wholeWindow, bool clipChildren, bool clipSiblings, const gdi::Region* limit) {
    auto surface = SurfaceOf(w);
    if (!surface) {
        gdi::Region empty;
        return gdi::CreateSurfaceDC(gdi::DcKind::Window, NullSurface(), {0, 0}, empty);
    }
    gdi::Region visible;
    if (IsDrawable(w) && !IsLocked(w))
        visible = VisibleRegion(w, clipChildren, clipSiblings, wholeWindow);
    if (limit)
        visible = visible.Intersect(*limit);
    RECT box = wholeWindow ? WindowRectInSurface(w) : ClientInSurface(w);
    return gdi::CreateSurfaceDC(gdi::DcKind::Window, surface, {box.left, box.top}, visible);
}

}  // namespace

// countedAsPending records whether this window is already in its queue's count, so repeated calls
// change the count only when the need for painting flips. Invalidating a window twice adds one,
// not two.
void UpdatePaintPending(Window& w) {
    bool needs = NeedsPaint(w);
    if (needs == w.countedAsPending || !w.queue)
        return;
    w.countedAsPending = needs;
    w.queue->paintPending += needs ? 1 : -1;
}

void InvalidateWindow(Window& w, const gdi::Region* region, bool erase, bool children) {
    Invalidate(w, region, erase, children ? ChildMode::All : ChildMode::None);
}

// A null region validates everything, the frame included; validating by region leaves frameNeeded
// alone even when nothing else remains. Once the update region is empty, the pending erase and
// internal paint go with it.
void ValidateWindow(Window& w, const gdi::Region* region) {
    if (region)
        w.update = gdi::Region::Combine(w.update, *region, RGN_DIFF);
    else
        w.update = gdi::Region();
    if (w.update.Empty()) {
        w.eraseNeeded = false;
        w.internalPaint = false;
        if (!region)
            w.frameNeeded = false;
    }
    UpdatePaintPending(w);
}

// The result is in surface coordinates. It starts from the window's own rectangle, is cut to the
// surface and to each ancestor's client area, and then loses the siblings above and, if asked, the
// children.
gdi::Region VisibleRegion(const Window& w, bool clipChildren, bool clipSiblings, bool wholeWindow) {
    Window* top = TopLevelOf(const_cast<Window&>(w));
    if (!top || !top->surface)
        return {};
    // Fitting may change the surface, so it has to come before the surface's size is read below.
    FitSurface(*top);
    gdi::Region region(wholeWindow ? WindowRectInSurface(w) : ClientInSurface(w));
    region = region.Intersect(gdi::Region(RECT{0, 0, top->surface->Width(), top->surface->Height()}));
    // The walk ends at the top-level window, whose own siblings are not subtracted.
    for (const Window* c = &w; c->parent && !IsDesktop(*c->parent); c = c->parent) {
        const Window* p = c->parent;
        region = region.Intersect(gdi::Region(ClientInSurface(*p)));
        // The caller decides about siblings for the window itself; for each ancestor its own
        // WS_CLIPSIBLINGS style decides.
        bool clip = c == &w ? clipSiblings : (c->style & WS_CLIPSIBLINGS) != 0;
        if (clip) {
            for (auto& sibling : p->children) {
                if (sibling.get() == c)
                    break;  // only the ones above
                if (sibling->Visible())
                    region = gdi::Region::Combine(region, gdi::Region(WindowRectInSurface(*sibling)), RGN_DIFF);
            }
        }
    }
    if (clipChildren) {
        // A child shows only inside this window's client area: a part of it reaching further
        // (a maximised MDI child's frame) never hides this window's own frame.
        const gdi::Region clientArea(ClientInSurface(w));
        for (auto& child : w.children)
            if (child->Visible())
                region = gdi::Region::Combine(region, gdi::Region(WindowRectInSurface(*child)).Intersect(clientArea),
                                              RGN_DIFF);
    }
    return region;
}

HWND FindPaintWindow(ThreadQueue& queue, HWND filter) {
    for (auto& top : TopLevelSnapshot())
        if (Window* w = FindPaint(*top, queue.threadId, filter))
            return w->hwnd;
    return nullptr;
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

namespace {

// Copies the region out, so the caller can shift or cut it without changing the object behind the
// handle. On false, out is left as it was.
bool RegionFromHandle(HRGN handle, gdi::Region& out) {
    auto object = gdi::GetRegion(handle);
    if (!object)
        return false;
    out = object->region;
    return true;
}

int Complexity(const gdi::Region& region) {
    return region.Empty() ? NULLREGION : region.Complexity();
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    return RedrawWindow(hwnd, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

// Validation goes through with RDW_NOCHILDREN, so the children keep their own update regions.
BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
    return RedrawWindow(hwnd, nullptr, region, RDW_VALIDATE | RDW_NOCHILDREN);
}

// The common path for the invalidate and validate calls. A region handle takes precedence over the
// rectangle, and with neither the whole client area is meant. RDW_INVALIDATE wins over
// RDW_VALIDATE if both are set, and painting at once, if requested, comes last so that it sees the
// final state.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN regionHandle, UINT flags) {
    if (!hwnd) {
        // A null window stands for the calling thread's top-level windows. The result is TRUE
        // whatever the single calls return.
        for (auto& top : TopLevelSnapshot())
            if (top->threadId == GetCurrentThreadId())
                RedrawWindow(top->hwnd, rect, regionHandle, flags);
        return TRUE;
    }
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return FALSE;
    std::optional<gdi::Region> region;
    if (regionHandle) {
        gdi::Region r;
        if (!RegionFromHandle(regionHandle, r)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        region = std::move(r);
    } else if (rect) {
        region = gdi::Region(*rect);
    }
    // RDW_ALLCHILDREN wins over RDW_NOCHILDREN. With neither, the walk stops at a window that has
    // WS_CLIPCHILDREN.
    ChildMode mode = (flags & RDW_ALLCHILDREN)  ? ChildMode::All
                     : (flags & RDW_NOCHILDREN) ? ChildMode::None
                                                : ChildMode::UnlessClipChildren;
    if (flags & RDW_INVALIDATE) {
        if ((flags & RDW_FRAME) && IsDrawable(*w))
            w->frameNeeded = true;
        Invalidate(*w, region ? &*region : nullptr, (flags & RDW_ERASE) != 0, mode);
    } else if (flags & RDW_VALIDATE) {
        ValidateWindow(*w, region ? &*region : nullptr);
        if (flags & RDW_NOERASE)
            w->eraseNeeded = false;
        if (flags & RDW_NOFRAME)
            w->frameNeeded = false;
        if (mode == ChildMode::All)
            for (auto& child : ChildrenSnapshot(*w))
                RedrawWindow(child->hwnd, nullptr, nullptr, flags);
    }
    if ((flags & RDW_INTERNALPAINT) && IsDrawable(*w))
        w->internalPaint = true;
    if (flags & RDW_NOINTERNALPAINT)
        w->internalPaint = false;
    // The frame and internal paint flags may have changed after the last count update, so the
    // count is brought in line before any painting starts.
    UpdatePaintPending(*w);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        // The window paints before its children, so the children end up on top. Each child call
        // carries no invalidate flag and only paints what is already pending, then goes on to its
        // own children.
        UpdateWindow(hwnd);
        if (mode != ChildMode::None)
            for (auto& child : ChildrenSnapshot(*w))
                RedrawWindow(child->hwnd, nullptr, nullptr, RDW_UPDATENOW | (mode == ChildMode::All ? RDW_ALLCHILDREN : 0));
    }
    return TRUE;
}

// Calls the window procedure directly instead of waiting for the message loop, and does nothing
// when no paint is pending.
BOOL UpdateWindow(HWND hwnd) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return FALSE;
    if (IsDrawable(*w) && (!w->update.Empty() || w->frameNeeded || w->internalPaint)) {
        CallProcedure(w, WM_PAINT, 0, 0);
        // A procedure that handles WM_PAINT without BeginPaint leaves the update region in place.
        // It is cleared here, or the window would stay pending and be asked to paint again and
        // again.
        if (!w->destroyed && (!w->update.Empty() || w->internalPaint))
            ValidateWindow(*w, nullptr);
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return FALSE;
    // With nothing to update the caller gets an all-zero rectangle and FALSE.
    RECT bounds = w->update.Empty() ? RECT{} : w->update.Bounds();
    if (rect)
        *rect = bounds;
    return !w->update.Empty();
}

int GetUpdateRgn(HWND hwnd, HRGN regionHandle, BOOL) {
    WindowPtr w = GetWindowObject(hwnd);
    auto object = gdi::GetRegion(regionHandle);
    if (!w || !object)
        return 0;  // ERROR
    // The region object receives a copy, and the window's update region stays pending: asking does
    // not validate.
    object->region = w->update;
    return Complexity(w->update);
}

// The order matters: the caret is taken out, the frame is painted, the update state is taken over,
// and only then is the context made and the background erased. A successful call needs a matching
// EndPaint, which presents the pixels and brings the caret back.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w || !paint) {
        if (w)
            SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SuspendCaret(*w);
    if (w->frameNeeded) {
        // Cleared before the call, so a frame request made by the handler itself is kept for a
        // later paint. The WPARAM of 1 stands for the whole frame.
        w->frameNeeded = false;
        CallProcedure(w, WM_NCPAINT, 1, 0);
        // The handler may destroy the window; the caret is then resumed here, since the caller
        // gets null.
        if (w->destroyed) {
            ResumeCaret(*w);
            return nullptr;
        }
    }
    // Read after WM_NCPAINT, so what that handler invalidated is included. From here on, new
    // invalidations gather in a fresh update region.
    gdi::Region update = w->update;
    bool erase = w->eraseNeeded;
    w->update = gdi::Region();
    w->eraseNeeded = false;
    w->internalPaint = false;
    UpdatePaintPending(*w);

    POINT origin = ClientOriginInSurface(*w);
    // The limit is a shifted copy for the surface, while update itself stays in client coordinates
    // for rcPaint.
    gdi::Region limit = update;
    limit.Offset(origin.x, origin.y);
    HDC hdc = MakeWindowDc(*w, false, (w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0, &limit);
    if (!hdc) {
        ResumeCaret(*w);  // no EndPaint follows
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    paint->hdc = hdc;
    if (!update.Empty()) {
        RECT bounds = update.Bounds(), box = ClientBox(*w);
        IntersectRect(&paint->rcPaint, &bounds, &box);
    }
    paint->fErase = FALSE;
    if (erase) {
        // The background is erased through the paint's own context, so it too is clipped to the
        // update region. A zero result means nothing was erased, and fErase passes that on to the
        // caller.
        LRESULT erased = CallProcedure(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
        paint->fErase = erased ? FALSE : TRUE;
    }
    return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (!paint)
        return FALSE;
    // Releasing the paint's context brings the caret back, as BeginPaint took it out.
    ReleaseDC(hwnd, paint->hdc);
    return TRUE;
}

// A null window gives a context for the screen. For a window, the clipping styles apply even when
// the matching DCX flags are missing. The caret is suspended only once a context exists, and
// ReleaseDC resumes it.
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
    if (!hwnd)
        return CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return nullptr;
    bool clipChildren = (flags & DCX_CLIPCHILDREN) || (w->style & WS_CLIPCHILDREN);
    bool clipSiblings = (flags & DCX_CLIPSIBLINGS) || (w->style & WS_CLIPSIBLINGS);
    gdi::Region limit;
    bool limited = false;
    if (clip && RegionFromHandle(clip, limit)) {
        RECT box = (flags & DCX_WINDOW) ? WindowRectInSurface(*w) : ClientInSurface(*w);
        // The clip region is relative to the window's or the client area's corner, depending on
        // DCX_WINDOW, and is shifted to surface coordinates.
        limit.Offset(box.left, box.top);
        limited = true;
    }
    HDC hdc = MakeWindowDc(*w, (flags & DCX_WINDOW) != 0, clipChildren, clipSiblings, limited ? &limit : nullptr);
    if (hdc)
        SuspendCaretForDc(*w);
    return hdc;
}

HDC GetDC(HWND hwnd) {
    return GetDCEx(hwnd, nullptr, 0);
}

HDC GetWindowDC(HWND hwnd) {
    return GetDCEx(hwnd, nullptr, DCX_WINDOW);
}

// Accepts only window and screen contexts and returns 0 for other kinds. For a window the changed
// area is presented before the context is deleted, because the context's visible region tells how
// far drawing could have reached.
int ReleaseDC(HWND hwnd, HDC hdc) {
    auto dc = gdi::GetDc(hdc);
    if (!dc || (dc->kind != gdi::DcKind::Window && dc->kind != gdi::DcKind::Screen))
        return 0;
    WindowPtr w = hwnd && dc->kind == gdi::DcKind::Window ? PeekWindowObject(hwnd) : nullptr;
    // If the top-level window has received another surface since this context was made, the pixels
    // drawn here are not on the current one and nothing is presented.
    if (w)
        if (Window* top = TopLevelOf(*w); top && top->surface && top->surface == dc->surface) {
            // Only what this context could reach goes to the desktop, with whatever else changed
            // since: a small window's paint copied and sent the whole window's pixels before, eight
            // times over while the main window's bars and view painted at each size at start.
            const RECT whole{0, 0, top->surface->Width(), top->surface->Height()};
            // A context bounded by 10 to 50 on both axes, with 40 to 80 still unpresented, gives
            // one rectangle from 10 to 80.
            RECT damage = dc->visible ? dc->visible->Bounds() : whole;
            if (!IsRectEmpty(&top->unpresented))
                UnionRect(&damage, &damage, &top->unpresented);
            IntersectRect(&damage, &damage, &whole);
            // A hidden window has nothing on the desktop to update: what changed waits for the
            // first context released once it shows.
            if (top->style & WS_VISIBLE) {
                top->unpresented = RECT{};
                backend::Current().Present(top->hwnd, *top->surface, damage);
            } else {
                top->unpresented = damage;
            }
        }
    const BOOL deleted = DeleteDC(hdc);
    if (w)
        ResumeCaretForDc(*w);
    return deleted ? 1 : 0;
}

// One window can be locked at a time, and a second lock fails. Drawing made under the lock was
// clipped away entirely, so unlocking invalidates the window with its frame and all its children.
BOOL LockWindowUpdate(HWND hwnd) {
    if (hwnd) {
        if (g_locked || !IsWindow(hwnd))
            return FALSE;
        g_locked = hwnd;
        return TRUE;
    }
    HWND was = std::exchange(g_locked, nullptr);
    if (was)
        RedrawWindow(was, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return TRUE;
}

namespace {

// Moves the pixels that land in the region by (dx, dy) on the surface itself. A copy through
// a buffer the size of the area cost a fresh, zeroed allocation of several megabytes for a
// document view: the page faults made a key that scrolled the view take 20-40 ms. Rows are
// taken in the order that reads each source row before it is written over (from the bottom
// when moving down), and spans within a row likewise from the right when moving right.
void MovePixelsInPlace(gdi::BitmapObject& surface, const gdi::Region& moved, int dx, int dy) {
    // The region describes destinations: the pixel at (x, y) is read from (x - dx, y - dy), at
    // four bytes per pixel. The caller must make sure that the sources lie on the surface too.
    std::vector<RECT> rects = moved.Rects();
    const RECT b = moved.Bounds();
    std::sort(rects.begin(), rects.end(), [dx](const RECT& a, const RECT& c) {
        return dx > 0 ? a.left > c.left : a.left < c.left;
    });
    for (int i = 0; i < b.bottom - b.top; ++i) {
        // Moving up by 10 (dy = -10), row 0 reads row 10 and the work goes downwards, so row 10 is
        // overwritten only after it has been read.
        const int y = dy > 0 ? b.bottom - 1 - i : b.top + i;
        for (const RECT& r : rects)
            if (y >= r.top && y < r.bottom)
                std::memmove(surface.Row(y) + static_cast<std::size_t>(r.left) * 4,
                             surface.Row(y - dy) + static_cast<std::size_t>(r.left - dx) * 4,
                             static_cast<std::size_t>(r.right - r.left) * 4);
    }
}

}  // namespace

// Shifts the visible pixels inside the scroll and clip rectangles, works out what was uncovered,
// and then moves children, invalidates and reports as the flags and arguments ask. The result is
// the complexity of the uncovered region, or 0 for an unknown window.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect, HRGN updateHandle,
                   RECT* updateRect, UINT flags) {
    WindowPtr w = GetWindowObject(hwnd);
    if (!w)
        return 0;
    RECT area = ClientBox(*w);
    if (scrollRect)
        IntersectRect(&area, &area, scrollRect);
    if (clipRect)
        IntersectRect(&area, &area, clipRect);
    gdi::Region invalid;
    auto surface = SurfaceOf(*w);
    if (IsDrawable(*w) && !IsLocked(*w) && surface && !IsRectEmpty(&area)) {
        // The caret has to be off the surface first, or its image would be moved along with the
        // other pixels.
        SuspendCaret(*w);
        POINT o = ClientOriginInSurface(*w);
        gdi::Region areaS(area);
        areaS.Offset(o.x, o.y);
        gdi::Region visible = VisibleRegion(*w, (w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0, false)
                                  .Intersect(areaS);
        gdi::Region moved = visible;
        moved.Offset(dx, dy);
        // Keeps the destinations that are visible and whose source was visible as well. With rows
        // 0 to 100 visible and dy = -10, the shifted rows are -10 to 90, moved is 0 to 90, and 90
        // to 100 is left as invalid. Areas hidden by children or siblings leave such gaps too.
        moved = moved.Intersect(visible);
        if (!moved.Empty())
            MovePixelsInPlace(*surface, moved, dx, dy);
        invalid = gdi::Region::Combine(visible, moved, RGN_DIFF);
        invalid.Offset(-o.x, -o.y);
        // These pixels changed without a device context, so they are noted as unpresented and go
        // out with the next context released for this top-level window.
        if (!moved.Empty())
            if (Window* top = TopLevelOf(*w)) {
                RECT b = moved.Bounds();
                UnionRect(&top->unpresented, &top->unpresented, &b);
            }
        // Pending invalid parts travel with the pixels.
        gdi::Region inside = w->update.Intersect(gdi::Region(area));
        if (!inside.Empty()) {
            gdi::Region outside = gdi::Region::Combine(w->update, gdi::Region(area), RGN_DIFF);
            inside.Offset(dx, dy);
            w->update = gdi::Region::Combine(outside, inside.Intersect(gdi::Region(area)), RGN_OR);
            UpdatePaintPending(*w);
        }
        ResumeCaret(*w);
    } else if (IsDrawable(*w)) {
        // A locked window, or one without a surface, has no pixels to move, so the whole area
        // counts as uncovered.
        invalid = gdi::Region(area);
    }
    if (flags & SW_SCROLLCHILDREN) {
        for (auto& child : ChildrenSnapshot(*w)) {
            // With a scroll rectangle, only children touching it move, and they move whole.
            if (scrollRect && !IntersectRect(&area, scrollRect, &child->rect))
                continue;
            // SWP_NOREDRAW keeps the move from repainting by itself; the child is then invalidated
            // completely, frame included, with its own children.
            SetWindowPos(child->hwnd, nullptr, child->rect.left + dx, child->rect.top + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
            InvalidateWindow(*child, nullptr, true, true);
            child->frameNeeded = true;
            UpdatePaintPending(*child);
        }
    }
    if (flags & SW_INVALIDATE)
        InvalidateWindow(*w, &invalid, (flags & SW_ERASE) != 0, !(w->style & WS_CLIPCHILDREN));
    if (auto object = gdi::GetRegion(updateHandle))
        object->region = invalid;
    if (updateRect)
        *updateRect = invalid.Empty() ? RECT{} : invalid.Bounds();
    return Complexity(invalid);
}

// Children move along only when no scroll rectangle is given. The uncovered area is always
// invalidated with erasing, and a scroll that uncovers nothing still returns TRUE, because
// NULLREGION is not zero.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect) {
    UINT flags = SW_INVALIDATE | SW_ERASE | (scrollRect ? 0 : SW_SCROLLCHILDREN);
    return ScrollWindowEx(hwnd, dx, dy, scrollRect, clipRect, nullptr, nullptr, flags) ? TRUE : FALSE;
}
