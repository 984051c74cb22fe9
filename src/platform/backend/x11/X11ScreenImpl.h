// The X11 screen's private state: the connection, the surfaces of our windows and what the
// event loop shares with the program's threads (clipboard transfers, drags, focus). Only
// X11Screen.cpp includes it.
#pragma once

#include "platform/backend/x11/X11Screen.h"
#include "platform/backend/x11/X11Conversions.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "platform/DragDrop.h"
#include "platform/Keyboard.h"
#include "platform/Nls.h"
#include "platform/backend/CursorImage.h"
#include "platform/clipboard/ClipboardState.h"
#include "platform/core/Input.h"
#include "platform/core/MessageQueue.h"
#include "platform/core/Window.h"
#include "platform/gdi/Bitmap.h"
#include "platform/keyboard/KeyboardLayouts.h"
#include "platform/ole/DesktopDrag.h"

// Xlib last: its macros (None, Status, Bool) would otherwise reach our headers.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::backend {
namespace {

// Xlib's default handler ends the program on any protocol error; a requestor that vanished
// or a window the window manager destroyed first is normal on a desktop.
std::atomic<bool> g_xError{false};

// One clipboard transfer holds at most this much, whatever an INCR owner claims.
constexpr size_t kMaxTransferBytes = size_t{256} << 20;
// XDND: the version we speak, and how long a drop waits for the source's data.
constexpr long kXdndVersion = 5;
constexpr DWORD kXdndReadMs = 2000;
int IgnoreXError(Display*, XErrorEvent*) {
    g_xError = true;  // read where a request may fail, such as attaching shared memory
    return 0;
}

// The pixels of a window's icons, big first; icons without pixels are left out.
std::vector<CursorPixels> IconImages(HICON big, HICON small) {
    std::vector<CursorPixels> images;
    for (HICON icon : {big, small != big ? small : nullptr}) {
        CursorPixels image;
        if (CursorImage(icon, &image))
            images.push_back(std::move(image));
    }
    return images;
}

// An owner of a window as the window system has it, read on the window's thread.
struct OwnerLink {
    HWND hwnd = nullptr;
    bool visible = false;
    bool enabled = true;
};

// The owners of a window, nearest first.
std::vector<OwnerLink> OwnersOf(HWND hwnd) {
    std::vector<OwnerLink> chain;
    user::WindowPtr w = user::PeekWindowObject(hwnd);
    for (int depth = 0; w && w->owner && depth < 32; ++depth) {
        HWND owner = w->owner;
        w = user::PeekWindowObject(owner);
        if (!w)
            break;
        chain.push_back({owner, (w->style & WS_VISIBLE) != 0, !(w->style & WS_DISABLED)});
    }
    return chain;
}

// The frame widths the core laid the window out with (0 for windows we frame ourselves).
RECT LayoutFrameOf(HWND hwnd) {
    if (user::WindowPtr w = user::PeekWindowObject(hwnd))
        if (const RECT* frame = user::DesktopFrameOf(*w))
            return *frame;
    return {};
}

// Whether frame widths are any frame at all (a full-screen window's are all 0).
bool AnyFrame(const RECT& extents) {
    return extents.left || extents.top || extents.right || extents.bottom;
}

}  // namespace

struct X11Screen::Impl {
    Display* dpy = nullptr;
    Window root = 0;
    Window clipWindow = 0;
    Visual* visual = nullptr;
    int depth = 24;
    GC gc = nullptr;
    int xkbEventBase = -1;
    int wakePipe[2] = {-1, -1};
    bool stop = false;
    mutable std::mutex mutex;
    std::thread::id eventThread;  // set under the lock as the event loop starts

    // The X lock as the program's threads take it. The event thread sleeps in a poll of the
    // socket until the server sends something, so a thread letting the lock go sends its
    // buffered requests (an answer the server is to pass on may wait for them), and wakes the
    // event thread when Xlib read events into its own queue while waiting for a reply there:
    // the socket no longer shows those.
    class Lock {
    public:
        explicit Lock(const Impl& d) : d_(d), lock_(d.mutex) {}
        ~Lock() { unlock(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        void unlock() {
            if (!lock_.owns_lock())
                return;
            const bool wake = LettingGo();
            lock_.unlock();
            if (wake)
                WakeEventThread();
        }
        // For waits on a condition, which let the lock go and take it again.
        std::unique_lock<std::mutex>& held() {
            if (LettingGo())
                WakeEventThread();  // it takes the lock once the wait has let it go
            return lock_;
        }

    private:
        bool LettingGo() const {
            if (std::this_thread::get_id() == d_.eventThread)
                return false;
            XFlush(d_.dpy);
            return XQLength(d_.dpy) > 0;
        }
        void WakeEventThread() const {
            char byte = 1;
            [[maybe_unused]] ssize_t n = write(d_.wakePipe[1], &byte, 1);
        }

        const Impl& d_;
        std::unique_lock<std::mutex> lock_;
    };

    struct Surface {
        Window xid = 0;
        // The last pixels presented, for expose: in a shared-memory image when the server
        // can map it, else on the heap.
        std::vector<uint32_t> heap;
        XImage* shmImage = nullptr;
        XShmSegmentInfo shm{};
        size_t shmBytes = 0;  // the size of the attached segment, which may exceed the image's
        uint32_t* Pixels() { return shmImage ? reinterpret_cast<uint32_t*>(shmImage->data) : heap.data(); }
        int width = 0, height = 0;
        bool focusOnMap = false;
        // The owner a window the program hid handed the focus to, until the server has taken
        // the window away (see HandFocusToOwner).
        Window handOver = None;
        bool mapped = false;
        bool overrideRedirect = false;
        // A window with no area, such as the application's hidden owner of its forms: it has
        // nothing to show, so it is never mapped, and no window manager lists it.
        bool placeholder = false;
        // Shown while its owner is disabled: a modal dialog for the window manager; and the
        // window it is transient for, when any.
        bool modal = false;
        Window transientFor = None;
        std::u16string title;
        // The window's parent: the root, or the frame a window manager put it in.
        Window parent = 0;
        // Where the X window is, and the placements we asked for that the server has not
        // confirmed yet (a configure matching one is our own echo): both in root coordinates of
        // the X window itself, inside any window manager's frame.
        RECT known{};
        std::deque<RECT> requested;
        // Where the server last put the window while it was not mapped, when that was neither
        // our own echo nor followed by one: the window manager's last word on where the window
        // goes (openbox maximises a window before it maps it). Passed over when it came, it is
        // taken at the map, so a report made from the place the window was asked for (a frame
        // reported around it) cannot outlast it.
        std::optional<RECT> unmappedPlace;
        // A real configure of a window inside a window manager's frame, held until the window
        // manager's own (synthetic) configure follows or `heldDue` passes. A window manager
        // moves the frame and the window in it in several steps, each reported as it happens:
        // taken one by one, the steps between (the new size at the old place, say) went to the
        // program as places of the window's, each laid out and painted.
        bool configureHeld = false;
        std::chrono::steady_clock::time_point heldDue{};
        // Places reported to the program, counted, and the count when the last other notice of
        // the window went out (a maximise, a new frame): a place overtaken by a later one before
        // the window's thread takes it is passed over unless another notice came between.
        unsigned placeSerial = 0;
        unsigned placeBarrier = 0;
        bool fullScreen = false;
        // Out of full screen until the program has placed the window inside the frame the
        // window manager puts back: the window was placed without one, and what the window
        // manager reports while it frames the window again is no placement of the user's.
        bool leavingFullScreen = false;
        // Maximised by the window manager, as the window's WS_MAXIMIZE asks; and whether a
        // change was asked for that the window manager has not confirmed yet.
        bool maximized = false;
        bool maximizeAsked = false;
        // The frame widths last reported while the window was not maximised, and whether it is
        // being restored: until the program lays the window out with that frame again, the
        // frame it has in hand is the maximised one, and placing its restored rectangle inside
        // that put the window off by the difference at every restore.
        RECT normalExtents{};
        bool normalExtentsKnown = false;
        bool restoring = false;
        // Decorated by the window manager, with the frame widths it reported (or the guess the
        // window was made with), those the window is laid out with now, and whether its size is
        // fixed for the window manager.
        bool framed = false;
        bool tool = false;
        RECT extents{};
        bool extentsReported = false;
        // A frame asked for before the window shows, which a layout waits for (see AwaitFrame),
        // and whether the window manager left such a question unanswered.
        bool frameAwaited = false;
        bool frameUnanswered = false;
        bool maximizedFrameAsked = false;  // the maximised frame was asked for as well
        RECT layoutFrame{};
        bool fixedSize = false;
        // Minimised: the window manager's icon, or merely unmapped where none runs.
        bool iconic = false;
        // The window's input context of the input method, when one is open, and where the
        // caret's baseline starts in the window, as last told.
        XIC ic = nullptr;
        POINT spot{};
        bool spotKnown = false;
    };
    // The input method: the one XMODIFIERS names, else Xlib's own (compose sequences); and
    // whether it takes the caret's position (over-the-spot), to put its windows there.
    XIM im = nullptr;
    bool overTheSpot = false;

    // Tells the input context where the caret's baseline starts in its X window.
    void PlaceSpot(Surface& s) {
        if (!s.ic || !overTheSpot || !s.spotKnown)
            return;
        XPoint spot{static_cast<short>(std::clamp<long>(s.spot.x, SHRT_MIN, SHRT_MAX)),
                    static_cast<short>(std::clamp<long>(s.spot.y, SHRT_MIN, SHRT_MAX))};
        XVaNestedList attributes = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
        XSetICValues(s.ic, XNPreeditAttributes, attributes, nullptr);
        XFree(attributes);
    }
    // The last frame widths reported for a normal and a tool window: the best guess for new
    // windows until their own report comes.
    RECT guessedExtents[2]{};
    // Woken when a frame a layout waits for is reported.
    std::condition_variable frameCv;

    // Lays out a window that has not shown yet with the frame the window manager will give it:
    // asks the window manager for the frame widths and waits a little for the answer. Laid out
    // with a guess (none at all for the first window), the main window was laid out and painted
    // again when the window manager reported its frame while it framed the window. The frame is
    // asked for without the maximised states first: it is the frame the window is restored into.
    // A window about to show maximised then asks for its (thinner) maximised frame as well, so
    // that it is laid out and painted once, at its maximised size. Openbox answering for a
    // window that carries the maximised states also moves it to where it would be maximised;
    // mapped from there, the window had nowhere to restore to, so it is put back in its
    // restored place. Called with the lock held, by the lock's owner.
    void AwaitFrame(Surface& s, DWORD exStyle, bool maximized, Lock& lock) {
        if (s.mapped || s.placeholder || s.overrideRedirect || s.fullScreen || s.frameUnanswered ||
            std::this_thread::get_id() == eventThread)
            return;
        if (s.extentsReported && (!maximized || s.maximizedFrameAsked || !s.normalExtentsKnown))
            return;
        if (!WindowManagerRuns()) {
            s.frameUnanswered = true;
            return;
        }
        // The normal frame is known by now: this question is for the maximised one.
        const bool maximizedFrame = s.extentsReported;
        if (maximizedFrame)
            s.maximizedFrameAsked = true;
        const RECT restored = s.known;
        SetInitialStates(s, exStyle, maximizedFrame);
        RequestFrame(s);
        s.frameAwaited = true;
        const Window xid = s.xid;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        // The surface may go while the lock is let go: it is found again by its X window.
        auto awaited = [&] {
            auto it = byX.find(xid);
            return it == byX.end() ? nullptr : &surfaces[it->second];
        };
        while (Surface* still = awaited()) {
            if (!still->frameAwaited)
                break;
            if (frameCv.wait_until(lock.held(), until) == std::cv_status::timeout) {
                if (Surface* late = awaited()) {
                    // Its answer, should it come, is taken as any later report.
                    late->frameAwaited = false;
                    late->frameUnanswered = true;
                }
                break;
            }
        }
        Surface* still = awaited();
        if (!still || !maximizedFrame)
            return;
        SetInitialStates(*still, exStyle);
        Window parent = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (!XGetGeometry(dpy, xid, &parent, &x, &y, &width, &height, &border, &depth))
            return;
        const RECT now{x, y, x + static_cast<LONG>(width), y + static_cast<LONG>(height)};
        if (EqualRect(&now, &restored))
            return;
        still->requested.push_back(restored);
        XMoveResizeWindow(dpy, xid, restored.left, restored.top, static_cast<unsigned>(restored.right - restored.left),
                          static_cast<unsigned>(restored.bottom - restored.top));
    }

    // _NET_REQUEST_FRAME_EXTENTS: a window manager answers with _NET_FRAME_EXTENTS before the
    // window is mapped.
    void RequestFrame(const Surface& s) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = s.xid;
        ev.xclient.message_type = netRequestFrameExtents;
        ev.xclient.format = 32;
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }
    // The top-level the server last gave the keyboard to, as the window system heard it; and
    // when focus left our windows, the time to tell it so unless focus comes back first.
    HWND focused = nullptr;
    unsigned programChoices = 0;  // activations the program made, to spot overtaken notices
    bool focusMoved = false;
    std::chrono::steady_clock::time_point focusLossDue{};
    std::map<HWND, Surface> surfaces;
    std::map<Window, HWND> byX;

    // The server put the window somewhere the program did not ask for: requests still unanswered
    // are overtaken, and the program hears where the window now is.
    void TakeServerPlace(HWND hwnd, Surface& s, const RECT& r, std::vector<std::function<void()>>& actions) {
        s.requested.clear();
        if (EqualRect(&r, &s.known))
            return;
        s.known = r;
        TellPlace(hwnd, s, s.framed ? Grow(r, s.extents) : r, actions);
    }

    // Tells the program a window rectangle the desktop gave; see placeSerial.
    void TellPlace(HWND hwnd, Surface& s, const RECT& placed, std::vector<std::function<void()>>& actions) {
        const unsigned serial = ++s.placeSerial;
        actions.push_back([this, hwnd, placed, serial] {
            user::DesktopPlace(hwnd, placed, [this, hwnd, serial] {
                std::lock_guard lock(mutex);
                auto it = surfaces.find(hwnd);
                return it != surfaces.end() &&
                       (it->second.placeSerial == serial || it->second.placeBarrier >= serial);
            });
        });
    }

    // Another notice of the window's goes out: places told before it are taken in their turn.
    void TellOther(Surface& s, std::vector<std::function<void()>>& actions, std::function<void()> notice) {
        s.placeBarrier = s.placeSerial;
        actions.push_back(std::move(notice));
    }

    // Where a configure the server sent puts the window: our own echo, a place passed over while
    // the window manager takes the window on, or the server's place for the program.
    void TakeConfigure(HWND hwnd, Surface& s, const RECT& r, std::vector<std::function<void()>>& actions) {
        s.unmappedPlace.reset();
        auto echo = std::find_if(s.requested.begin(), s.requested.end(), [&](const RECT& q) { return EqualRect(&q, &r); });
        if (echo != s.requested.end()) {
            s.requested.erase(s.requested.begin(), echo + 1);
        } else if (!s.mapped || s.leavingFullScreen) {
            // While a window manager takes a window on, it reports places the window passes
            // through (openbox: inside a frame still at the top left). Where the window stands
            // is known once it is mapped; taken now, such a report moved a centred dialog to the
            // corner. So it is while it frames a window back from full screen again.
            if (!s.mapped)
                s.unmappedPlace = r;
        } else {
            TakeServerPlace(hwnd, s, r, actions);
        }
    }

    // The window manager reported the frame it puts around a window (none when it took the
    // property away). A frame the window's layout waits for (AwaitFrame) is taken by that layout.
    // Otherwise the first report corrects the guess the window was made with: the program's
    // window rectangle holds and the X window fits inside, so saved placements do not creep by a
    // frame each run. Later the frame changes around an X window that stays put.
    void TakeFrameReport(HWND hwnd, Surface& s, bool deleted, std::vector<std::function<void()>>& actions) {
        RECT extents{};
        if (deleted || !ReadFrameExtents(s.xid, &extents))
            extents = {};
        // A window manager lets go of a window that is hidden and takes its frame away (openbox
        // lists a frame of nothing); the frame comes back when the window shows again. Taken,
        // the hidden window was told that its frame had gone, and a dialog shown again at once
        // (the next question of a modal run) grew by a frame each time.
        if (!s.mapped && !s.frameAwaited && s.extentsReported && !s.fullScreen && !AnyFrame(extents))
            return;
        guessedExtents[s.tool ? 1 : 0] = extents;
        // No frame at all is the full screen's, reported late now and then, after the window had
        // left it: kept as the normal frame, the next return from full screen placed the window a
        // frame up and left.
        const bool frameless = !AnyFrame(extents);
        const bool maximizedAnswer = s.frameAwaited && s.maximizedFrameAsked;
        if (!s.fullScreen && !frameless && !maximizedAnswer && (s.frameAwaited || !HeldMaximized(s))) {
            s.normalExtents = extents;
            s.normalExtentsKnown = true;
        }
        if (s.frameAwaited) {
            s.frameAwaited = false;
            s.extentsReported = true;
            s.extents = extents;
            frameCv.notify_all();
            return;
        }
        // A window back from full screen was placed without a frame: the program's window
        // rectangle holds as on the first report. Taken as standing inside this frame, the
        // window moved up and left by the frame at every return.
        const bool refit = !s.extentsReported || (s.leavingFullScreen && !frameless);
        s.extentsReported = true;
        if (EqualRect(&extents, &s.extents))
            return;
        s.extents = extents;
        // The window rectangle that holds is the one the window has when the news arrives: the
        // program may have maximised it meanwhile. A window of fixed size (a dialog laid out for
        // its client area, perhaps made before any frame was known) keeps what it shows.
        if (refit && !s.fixedSize)
            TellOther(s, actions, [hwnd] { user::DesktopFramed(hwnd); });
        else
            TellPlace(hwnd, s, Grow(s.known, extents), actions);
    }

    // A held configure (see configureHeld) that no synthetic one followed: the window is taken
    // where the server has it now, which is past the steps that configure was one of.
    void TakeHeldConfigure(HWND hwnd, Surface& s, std::vector<std::function<void()>>& actions) {
        if (!s.configureHeld)
            return;
        s.configureHeld = false;
        XWindowAttributes a{};
        int x = 0, y = 0;
        Window child = 0;
        if (!XGetWindowAttributes(dpy, s.xid, &a) || !XTranslateCoordinates(dpy, s.xid, root, 0, 0, &x, &y, &child))
            return;
        TakeConfigure(hwnd, s, RECT{x, y, x + a.width, y + a.height}, actions);
    }

    // The earliest time a held configure is due, or none.
    std::chrono::steady_clock::time_point NextHeldDue() const {
        std::chrono::steady_clock::time_point due{};
        for (const auto& [hwnd, s] : surfaces)
            if (s.configureHeld && (due == std::chrono::steady_clock::time_point{} || s.heldDue < due))
                due = s.heldDue;
        return due;
    }

    // System cursors by their shared handles, and the X cursor of each theme name.
    std::map<HCURSOR, const char*> cursorNames;
    std::map<std::string, Cursor> cursors;
    Cursor current = None;
    Cursor ownCursor = None;  // made from the program's pixels, freed when replaced

    bool CoversAMonitor(const RECT& r) {
        int screen = DefaultScreen(dpy);
        bool covers = r.left == 0 && r.top == 0 && r.right == DisplayWidth(dpy, screen) &&
                      r.bottom == DisplayHeight(dpy, screen);
        int count = 0;
        if (XRRMonitorInfo* monitors = XRRGetMonitors(dpy, root, True, &count)) {
            for (int i = 0; i < count; ++i)
                covers = covers || (r.left == monitors[i].x && r.top == monitors[i].y &&
                                    r.right == monitors[i].x + monitors[i].width &&
                                    r.bottom == monitors[i].y + monitors[i].height);
            XRRFreeMonitors(monitors);
        }
        return covers;
    }

    // A frameless window covering a monitor is the program's full screen: managed, so it can
    // take the keyboard, and in _NET_WM_STATE_FULLSCREEN above the desktop's panels. The place
    // is the X window's, where it stands or where it is about to go.
    void UpdateFullScreen(Surface& s, DWORD style, DWORD exStyle, const RECT& place) {
        bool want = (style & WS_CAPTION) != WS_CAPTION && CoversAMonitor(place);
        if (want == s.fullScreen)
            return;
        s.fullScreen = want;
        s.leavingFullScreen = !want && s.framed && WindowManagerRuns();
        if (want && s.overrideRedirect && !s.mapped) {
            XSetWindowAttributes managed{};
            managed.override_redirect = False;
            XChangeWindowAttributes(dpy, s.xid, CWOverrideRedirect, &managed);
            s.overrideRedirect = false;
        }
        AskStates(s, netWmStateFullScreen, None, want, exStyle);
    }

    // A framed window the program maximises is maximised by the window manager, which then
    // owns its place and size until it is restored. A frameless window the program maximises
    // (its full screen) is not the window manager's to maximise: asked for both, openbox kept
    // the window maximised under its full screen and brought it back maximised, whatever it had
    // been before.
    void UpdateMaximized(Surface& s, DWORD style, DWORD exStyle) {
        bool want = (style & WS_MAXIMIZE) && !(style & WS_MINIMIZE) && s.framed && FramedStyle(style) &&
                    !s.overrideRedirect;
        if (want == s.maximized || (want && !WindowManagerRuns()))
            return;
        s.restoring = !want;
        s.maximized = want;
        s.maximizeAsked = true;
        AskStates(s, netWmStateMaxVert, netWmStateMaxHorz, want, exStyle);
    }

    // Sets or clears one or two _NET_WM_STATE atoms. A mapped window's state belongs to the
    // window manager, which is asked; one not mapped yet carries the states it is to be mapped
    // with. Until the map is seen the window manager may have taken the window on already and
    // read the property: it is asked as well (one that has not ignores the question).
    void AskStates(Surface& s, Atom first, Atom second, bool on, DWORD exStyle) {
        if (!s.mapped)
            SetInitialStates(s, exStyle);
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = s.xid;
        ev.xclient.message_type = netWmState;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = on ? 1 : 0;
        ev.xclient.data.l[1] = static_cast<long>(first);
        ev.xclient.data.l[2] = static_cast<long>(second);
        ev.xclient.data.l[3] = 1;
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }

    // The window manager's _NET_WM_STATE of a window changed: whether it now holds the window
    // maximised, when that is news the program should hear; nothing otherwise.
    std::optional<bool> MaximizedByWindowManager(Surface& s) {
        bool now = HeldMaximized(s);
        if (now == s.maximized) {
            s.maximizeAsked = false;  // the window manager did what was asked
            return std::nullopt;
        }
        if (s.maximizeAsked)
            return std::nullopt;  // a report from before the question was answered
        s.restoring = !now;
        s.maximized = now;
        return now;
    }

    // Whether the window manager's _NET_WM_STATE of a window holds it maximised both ways.
    bool HeldMaximized(const Surface& s) {
        std::vector<long> states = LongsOf(s.xid, netWmState, XA_ATOM, 32);
        auto has = [&](Atom a) {
            return std::find(states.begin(), states.end(), static_cast<long>(a)) != states.end();
        };
        return has(netWmStateMaxVert) && has(netWmStateMaxHorz);
    }

    // The frame widths to place a window rectangle of the program's inside: those it is laid
    // out with, except while it is being restored and that is still the maximised frame.
    // A frameless window (full screen) has no frame to be placed in.
    RECT PlacingFrame(Surface& s, const RECT& layout, DWORD style) {
        if (!s.restoring || !FramedStyle(style))
            return layout;
        if (s.maximized || !s.normalExtentsKnown || EqualRect(&layout, &s.normalExtents)) {
            s.restoring = false;
            return layout;
        }
        return s.normalExtents;
    }

    // The launcher's start-up notification (DESKTOP_STARTUP_ID): the first managed window mapped
    // ends the launcher's busy feedback with a "remove" message, sent in 20-byte pieces as the
    // start-up notification protocol has it. The windows themselves do not carry the id: a
    // window manager that never heard of the launch (openbox) then placed them at the top left,
    // whatever position they asked for.
    std::string startupId;
    void EndStartupNotification() {
        std::string message = "remove: ID=\"";
        for (char c : startupId) {
            if (c == '"' || c == '\\')
                message += '\\';
            message += c;
        }
        message += "\"";
        message += '\0';
        Atom begin = XInternAtom(dpy, "_NET_STARTUP_INFO_BEGIN", False);
        Atom more = XInternAtom(dpy, "_NET_STARTUP_INFO", False);
        for (size_t at = 0; at < message.size(); at += 20) {
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = clipWindow;
            ev.xclient.message_type = at == 0 ? begin : more;
            ev.xclient.format = 8;
            message.copy(ev.xclient.data.b, 20, at);
            XSendEvent(dpy, root, False, PropertyChangeMask, &ev);
        }
        startupId.clear();
    }

    // Before a window is mapped: WM_TRANSIENT_FOR names the nearest owner that shows on the
    // desktop. A dialog or tool window whose owners are all hidden (the application's owner of
    // its forms) belongs to the window that was active when it came, so it opens above that
    // one rather than behind it. A window shown while its owner is disabled is modal.
    void PlaceForWindowManager(Surface& s, const std::vector<OwnerLink>& owners, HWND active, DWORD exStyle) {
        Window over = None;
        for (const OwnerLink& link : owners) {
            auto it = surfaces.find(link.hwnd);
            if (link.visible && it != surfaces.end() && !it->second.placeholder) {
                over = it->second.xid;
                break;
            }
        }
        // The active window may be the hidden owner itself; the window with the keyboard focus
        // is the one the user works in then.
        bool belongs = (exStyle & (WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW)) != 0;
        for (HWND candidate : {active, focused}) {
            if (over != None || !belongs || owners.empty() || !candidate)
                break;
            auto it = surfaces.find(candidate);
            if (it != surfaces.end() && !it->second.placeholder && it->second.mapped && &it->second != &s)
                over = it->second.xid;
        }
        // Early after start the window manager may not have given any window the focus yet:
        // a dialog of the hidden owner then belongs to the program's window on screen.
        for (auto it = surfaces.begin(); over == None && belongs && !owners.empty() && it != surfaces.end(); ++it)
            if (&it->second != &s && it->second.mapped && it->second.framed && !it->second.placeholder &&
                !it->second.overrideRedirect)
                over = it->second.xid;
        if (over != None)
            XSetTransientForHint(dpy, s.xid, over);
        else
            XDeleteProperty(dpy, s.xid, XA_WM_TRANSIENT_FOR);
        s.transientFor = over;
        s.modal = !owners.empty() && !owners.front().enabled;
        SetInitialStates(s, exStyle);
    }

    // A window with the keyboard focus that goes away gives it to the window it stood over
    // first. Otherwise the server lets the focus fall to the root until the window manager
    // picks the next window, and the keys typed meanwhile (the first word after a dialog closed)
    // reach no window. The window manager may still be giving the window the focus as it goes
    // (it focuses a window it has just mapped, such as a question that closes at once): so the
    // owner takes the focus before the window is unmapped also when the owner or no window has
    // it, which makes a focus request of the window manager's from before it stale, and the
    // owner is given the focus once more if it fell to no window after all (FocusOwnerIfLost).
    // Called before the window is unmapped.
    void HandFocusToOwner(Surface& s) {
        s.handOver = None;
        const Window owner = OwnerToFocus(s);
        if (owner == None)
            return;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy, &focus, &revert);
        if (focus != s.xid && focus != owner && !FocusLost(s, focus))
            return;  // another program's window has it
        FocusOwner(owner, focus);
        s.handOver = owner;
    }

    // The server has taken away a window the program hid: the focus that fell to no window
    // meanwhile goes to the window's owner.
    void FocusOwnerIfLost(Surface& s) {
        const Window owner = std::exchange(s.handOver, None);
        if (owner == None || OwnerToFocus(s) != owner)
            return;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy, &focus, &revert);
        if (FocusLost(s, focus))
            FocusOwner(owner, focus);
    }

    // The window a hidden window hands the focus to: the one it stood over, while that one is
    // mapped and not minimised; None otherwise.
    Window OwnerToFocus(const Surface& s) {
        auto owner = byX.find(s.transientFor);
        if (s.transientFor == None || owner == byX.end())
            return None;
        auto next = surfaces.find(owner->second);
        if (next == surfaces.end() || !next->second.mapped || next->second.iconic)
            return None;
        return s.transientFor;
    }

    // Whether the focus is on no window of anyone's: the root, none, the pointer's root, or the
    // frame the window manager put the hidden window in, where a focus may revert to.
    bool FocusLost(const Surface& s, Window focus) const {
        return focus == None || focus == PointerRoot || focus == root || (focus == s.parent && s.parent != root);
    }

    // Gives the owner the focus (asked even when it has it, so that the server's focus time moves
    // past any earlier request). The program activates the next window itself as one of its
    // windows hides, so the focus events are no news to it; but a program already told that
    // its windows lost the focus hears that the owner has it again.
    void FocusOwner(Window owner, Window focus) {
        if (focus != owner && focused) {
            ++programChoices;
            focused = HwndOf(owner);
        }
        XSetInputFocus(dpy, owner, RevertToParent, CurrentTime);
    }

    // _NET_WM_STATE of a window not mapped yet; once mapped it is the window manager's.
    void SetInitialStates(Surface& s, DWORD exStyle) { SetInitialStates(s, exStyle, s.maximized); }
    void SetInitialStates(Surface& s, DWORD exStyle, bool maximized) {
        std::vector<Atom> states;
        if (exStyle & WS_EX_TOPMOST)
            states.push_back(netWmStateAbove);
        if (s.fullScreen)
            states.push_back(netWmStateFullScreen);
        if (maximized) {
            states.push_back(netWmStateMaxVert);
            states.push_back(netWmStateMaxHorz);
        }
        if (s.modal)
            states.push_back(netWmStateModal);
        XChangeProperty(dpy, s.xid, netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
    }

    // The 32-bit items of a property of the given type (Xlib hands them over as longs); none
    // when it is absent or of another format.
    std::vector<long> LongsOf(Window xid, Atom property, Atom type, long most) {
        Atom got = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> items;
        if (XGetWindowProperty(dpy, xid, property, 0, most, False, type, &got, &format, &count, &after, &data) !=
                Success || !data)
            return items;
        if (format == 32)
            items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        XFree(data);
        return items;
    }

    // _NET_FRAME_EXTENTS as left, top, right, bottom; false when absent or malformed. The
    // widths come from another client: absurd ones are bounded.
    bool ReadFrameExtents(Window xid, RECT* extents) {
        std::vector<long> v = LongsOf(xid, netFrameExtents, XA_CARDINAL, 4);
        if (v.size() != 4)
            return false;
        auto width = [](long value) { return static_cast<LONG>(std::clamp(value, 0L, 1000L)); };
        *extents = {width(v[0]), width(v[2]), width(v[1]), width(v[3])};
        return true;
    }

    // _MOTIF_WM_HINTS: the window manager's decorations and functions follow the styles of a
    // framed window; others paint what frame they have themselves and get none.
    void SetDecorations(Window xid, bool framed, DWORD style) {
        constexpr long kFunctions = 1, kDecorations = 2;
        constexpr long kFnResize = 2, kFnMove = 4, kFnMinimize = 8, kFnMaximize = 16, kFnClose = 32;
        constexpr long kDeBorder = 2, kDeResize = 4, kDeTitle = 8, kDeMenu = 16, kDeMinimize = 32, kDeMaximize = 64;
        long motif[5] = {kDecorations, 0, 0, 0, 0};
        if (framed) {
            bool sizable = style & WS_THICKFRAME;
            motif[0] |= kFunctions;
            motif[1] = kFnMove | kFnClose | (sizable ? kFnResize : 0) | ((style & WS_MINIMIZEBOX) ? kFnMinimize : 0) |
                       ((style & WS_MAXIMIZEBOX) ? kFnMaximize : 0);
            motif[2] = kDeBorder | kDeTitle | ((style & WS_SYSMENU) ? kDeMenu : 0) | (sizable ? kDeResize : 0) |
                       ((style & WS_MINIMIZEBOX) ? kDeMinimize : 0) | ((style & WS_MAXIMIZEBOX) ? kDeMaximize : 0);
        }
        XChangeProperty(dpy, xid, motifHints, motifHints, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif),
                        5);
    }

    // The size a window manager may give the window: fixed ones get their own size as both
    // bounds, so a move request is never answered with a resize.
    void SetFixedSizeHints(Surface& s) {
        XSizeHints hints{};
        long supplied = 0;
        XGetWMNormalHints(dpy, s.xid, &hints, &supplied);
        hints.flags = (hints.flags & (USPosition | PPosition | PWinGravity)) | PMinSize | PMaxSize;
        hints.min_width = hints.max_width = static_cast<int>(s.known.right - s.known.left);
        hints.min_height = hints.max_height = static_cast<int>(s.known.bottom - s.known.top);
        XSetWMNormalHints(dpy, s.xid, &hints);
    }

    // An EWMH window manager names a window of its own on the root, and that window names itself.
    bool WindowManagerRuns() {
        std::vector<long> check = LongsOf(root, netSupportingWmCheck, XA_WINDOW, 1);
        return check.size() == 1 && check[0] && LongsOf(check[0], netSupportingWmCheck, XA_WINDOW, 1) == check;
    }

    // The modifier keys the keyboard holds down now, as virtual keys (the generic key and its
    // side).
    std::set<BYTE> HeldModifierKeys() {
        char keys[32] = {};
        XQueryKeymap(dpy, keys);
        struct Modifier {
            KeySym sym;
            BYTE generic, side;
        };
        static constexpr Modifier kModifiers[] = {
            {XK_Shift_L, VK_SHIFT, VK_LSHIFT},     {XK_Shift_R, VK_SHIFT, VK_RSHIFT},
            {XK_Control_L, VK_CONTROL, VK_LCONTROL}, {XK_Control_R, VK_CONTROL, VK_RCONTROL},
            {XK_Alt_L, VK_MENU, VK_LMENU},         {XK_Alt_R, VK_MENU, VK_RMENU},
            {XK_Meta_L, VK_MENU, VK_LMENU},
            {XK_Super_L, VK_LWIN, VK_LWIN},        {XK_Super_R, VK_RWIN, VK_RWIN}};
        std::set<BYTE> held;
        // AltGr arrives as Ctrl+Right Alt, as Windows makes it.
        if (const KeyCode altGr = XKeysymToKeycode(dpy, XK_ISO_Level3_Shift); altGr && (keys[altGr / 8] & (1 << (altGr % 8))))
            held.insert({VK_CONTROL, VK_LCONTROL, VK_MENU, VK_RMENU});
        for (const Modifier& m : kModifiers) {
            const KeyCode code = XKeysymToKeycode(dpy, m.sym);
            if (code && (keys[code / 8] & (1 << (code % 8)))) {
                held.insert(m.generic);
                held.insert(m.side);
            }
        }
        return held;
    }

    // The window manager's WM_STATE of a window: 1 normal, 3 iconic; 0 when it set none.
    long ReadWmState(Window xid) {
        std::vector<long> state = LongsOf(xid, wmState, wmState, 2);
        return state.empty() ? 0 : state[0];
    }

    void SetInitialState(Window xid, int state) {
        XWMHints* hints = XGetWMHints(dpy, xid);
        XWMHints fresh{};
        XWMHints* use = hints ? hints : &fresh;
        use->flags |= StateHint;
        use->initial_state = state;
        XSetWMHints(dpy, xid, use);
        if (hints)
            XFree(hints);
    }

    // A minimised window becomes the window manager's icon rather than a window far off screen.
    void Iconify(Surface& s) {
        if (s.iconic)
            return;
        s.iconic = true;
        if (!WindowManagerRuns()) {
            XUnmapWindow(dpy, s.xid);
        } else if (s.mapped) {
            XIconifyWindow(dpy, s.xid, DefaultScreen(dpy));
        } else {
            SetInitialState(s.xid, IconicState);
            XMapWindow(dpy, s.xid);
        }
    }

    // Back from an icon: mapping an iconic window is how a client restores it.
    void Deiconify(Surface& s) {
        s.iconic = false;
        SetInitialState(s.xid, NormalState);
        XMapRaised(dpy, s.xid);
    }

    // _NET_WM_ICON: each image as width, height and ARGB rows, a long an item; none deletes it.
    void SetIcons(Window xid, const std::vector<CursorPixels>& images) {
        std::vector<long> data;
        for (const CursorPixels& image : images) {
            data.push_back(image.width);
            data.push_back(image.height);
            data.insert(data.end(), image.argb.begin(), image.argb.end());
        }
        if (data.empty())
            XDeleteProperty(dpy, xid, netWmIcon);
        else
            XChangeProperty(dpy, xid, netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
    }

    // Atoms.
    Atom netFrameExtents, netRequestFrameExtents, netWmTypeDialog, netSupportingWmCheck, wmState;
    Atom netWmStateMaxVert, netWmStateMaxHorz;
    Atom netWmIcon, netWmStateFullScreen, wmProtocols, wmDelete, netWmName, utf8String, clipboard, targets, text, textPlain, netWorkArea,
        netWmState, netWmStateAbove, netWmType, netWmTypeUtility, netWmTypeNormal, motifHints, xkbRules,
        clipProperty, netWmPid, incr, netWmStateModal;

    Atom multiple, atomPair, clipboardManager, saveTargets;
    Atom xdndAware, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop, xdndFinished, xdndSelection,
        xdndTypeList, xdndActionCopy, xdndActionMove;

    // The drag another program runs over one of our windows.
    struct IncomingDrag {
        Window source = 0;
        POINT at;
        DWORD allowed = 0;
        std::shared_ptr<dragdrop::DesktopDragData> data;
    };
    IncomingDrag incoming;

    // Our drag over another program's window: the targets it carries, the window taking XDND
    // messages and its answers. A position waits for the status of the one before.
    struct OutgoingDrag {
        bool active = false;
        std::vector<std::pair<Atom, std::string>> items;
        Window target = 0;
        long version = 0;
        bool awaitingStatus = false;
        bool positionPending = false;
        POINT pending;
        Atom pendingAction = 0;
        bool accepted = false;
        Atom acceptedAction = 0;
        bool finished = false;
        bool finishedOk = false;
        Atom finishedAction = 0;
    };
    OutgoingDrag dragOut;
    std::condition_variable dragCv;

    DWORD EffectOf(Atom action) const {
        return action == xdndActionMove ? DROPEFFECT_MOVE : action == xdndActionCopy ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }

    // The pointer grab: the window holding it (0 for none), whether presses over other programs
    // go on to them, and whether the server holds each pointer event until it is passed on.
    Window pointerGrab = 0;
    bool handOnPresses = false;
    bool pointerHeld = false;
    unsigned long pointerHeldFrom = 0;  // the serial of the synchronous grab's request

    // Takes the pointer for pointerGrab, or lets it go. Handing presses on, the grab is
    // synchronous: the server freezes the pointer at each event it reports, so a press over
    // another program's window can still be replayed to it (PassPointerEvent). That grab is on
    // the root: the server offers a replayed press only to the passive grabs below the released
    // grab's window, and the window manager's (click to focus and raise) must be among them.
    void ApplyPointerGrab() {
        pointerHeld = false;
        if (!pointerGrab) {
            XUngrabPointer(dpy, CurrentTime);
            return;
        }
        const int mode = handOnPresses ? GrabModeSync : GrabModeAsync;
        pointerHeldFrom = NextRequest(dpy);
        const int taken = XGrabPointer(dpy, handOnPresses ? root : pointerGrab, False,
                                       ButtonPressMask | ButtonReleaseMask | PointerMotionMask, mode, GrabModeAsync,
                                       None, None, CurrentTime);
        if (taken == GrabSuccess && handOnPresses) {
            pointerHeld = true;
            XAllowEvents(dpy, SyncPointer, CurrentTime);
        }
    }

    // After a pointer event of a synchronous grab: a press of a button over another program's
    // window ends the grab and is processed again for that program; anything else lets the
    // next event come. True when the press went to the other program.
    bool PassPointerEvent(const XEvent& ev) {
        // Events from before the grab froze nothing: letting the next one come for them would
        // let a press go by unfrozen, and it could not be replayed.
        // The server freezes the pointer at presses and releases only, never at motion: motion
        // asks for nothing, or it would let a press go by unfrozen.
        if (!pointerHeld || ev.xany.serial < pointerHeldFrom || ev.type == MotionNotify)
            return false;
        const bool press = ev.type == ButtonPress && ev.xbutton.button >= 1 && ev.xbutton.button <= 3;
        if (press && ForeignAt(POINT{ev.xbutton.x_root, ev.xbutton.y_root})) {
            // The keyboard goes too: the window manager may want it to act on the press.
            XUngrabKeyboard(dpy, ev.xbutton.time);
            XAllowEvents(dpy, ReplayPointer, ev.xbutton.time);
            pointerHeld = false;
            pointerGrab = 0;
            XFlush(dpy);
            return true;
        }
        XAllowEvents(dpy, SyncPointer, CurrentTime);
        XFlush(dpy);
        return false;
    }

    // Whether the point shows another program's window (or the bare desktop), none of ours.
    bool ForeignAt(POINT screen) {
        for (Window window : WindowsAt(screen))
            if (HwndOf(window))
                return false;
        return true;
    }

    // The windows under a root point, outermost first.
    std::vector<Window> WindowsAt(POINT screen) {
        std::vector<Window> chain;
        Window from = root, child = 0;
        int x = 0, y = 0;
        while (XTranslateCoordinates(dpy, root, from, screen.x, screen.y, &x, &y, &child) && child && chain.size() < 16) {
            chain.push_back(child);
            from = child;
        }
        return chain;
    }

    long XdndVersionOf(Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long version = 0;
        if (XGetWindowProperty(dpy, window, xdndAware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 32 && count == 1)
            version = *reinterpret_cast<long*>(data);
        if (data)
            XFree(data);
        return version;
    }

    void SendPosition(POINT at, Atom action) {
        SendXdnd(dragOut.target, xdndPosition, clipWindow, 0, (static_cast<long>(at.x) << 16) | (at.y & 0xFFFF),
                 CurrentTime, static_cast<long>(action));
        dragOut.awaitingStatus = true;
        dragOut.positionPending = false;
    }

    void LeaveOutgoingTarget() {
        if (dragOut.target)
            SendXdnd(dragOut.target, xdndLeave, clipWindow, 0, 0, 0, 0);
        dragOut.target = 0;
        dragOut.awaitingStatus = dragOut.positionPending = dragOut.accepted = false;
    }

    // XdndStatus and XdndFinished from the window our drag is over.
    void TakeXdndAnswer(const XClientMessageEvent& message) {
        if (!dragOut.active || static_cast<Window>(message.data.l[0]) != dragOut.target)
            return;
        if (message.message_type == xdndStatus) {
            dragOut.accepted = message.data.l[1] & 1;
            dragOut.acceptedAction = dragOut.accepted ? static_cast<Atom>(message.data.l[4]) : None;
            dragOut.awaitingStatus = false;
            if (dragOut.positionPending)
                SendPosition(dragOut.pending, dragOut.pendingAction);
        } else if (message.message_type == xdndFinished) {
            dragOut.finished = true;
            dragOut.finishedOk = dragOut.version < 5 || (message.data.l[1] & 1);
            dragOut.finishedAction = dragOut.version < 5 ? dragOut.acceptedAction : static_cast<Atom>(message.data.l[2]);
        }
        dragCv.notify_all();
    }

    void SendXdnd(Window to, Atom type, Window from, long l1, long l2, long l3, long l4) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = to;
        ev.xclient.message_type = type;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(from);
        ev.xclient.data.l[1] = l1;
        ev.xclient.data.l[2] = l2;
        ev.xclient.data.l[3] = l3;
        ev.xclient.data.l[4] = l4;
        XSendEvent(dpy, to, False, NoEventMask, &ev);
        XFlush(dpy);
    }

    Atom ActionOf(DWORD effect) const {
        return (effect & DROPEFFECT_MOVE) ? xdndActionMove : (effect & DROPEFFECT_COPY) ? xdndActionCopy : None;
    }

    // The keys of a drag another program runs, as a drop target hears them: the source holds
    // the pointer and the keyboard, so the modifiers are read from the server. The left button
    // counts as held, as it is while the source drags.
    DWORD DragKeyState() {
        Window rootOut = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        DWORD keys = MK_LBUTTON;
        if (XQueryPointer(dpy, root, &rootOut, &child, &rootX, &rootY, &x, &y, &mask)) {
            if (mask & ControlMask)
                keys |= MK_CONTROL;
            if (mask & ShiftMask)
                keys |= MK_SHIFT;
        }
        return keys;
    }

    // The types an XdndEnter offers: three in the message, or the source's XdndTypeList.
    std::vector<std::string> XdndTypes(const XClientMessageEvent& enter) {
        std::vector<Atom> atoms;
        if (enter.data.l[1] & 1) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(dpy, static_cast<Window>(enter.data.l[0]), xdndTypeList, 0, 1024, False, XA_ATOM,
                                   &type, &format, &count, &after, &data) == Success &&
                data && format == 32)
                atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
            if (data)
                XFree(data);
        } else {
            for (int i = 2; i < 5; ++i)
                if (enter.data.l[i])
                    atoms.push_back(static_cast<Atom>(enter.data.l[i]));
        }
        std::vector<std::string> names;
        for (Atom atom : atoms)
            if (char* name = XGetAtomName(dpy, atom)) {
                names.push_back(name);
                XFree(name);
            }
        return names;
    }
    int xfixesEventBase = -1;

    // The selection we own: every target rendered when the program copied.
    bool owner = false;
    std::vector<std::pair<Atom, std::string>> owned;
    // Transfers too large for one property, sent in chunks as the requestor deletes each.
    struct Outgoing {
        Window requestor = 0;
        Atom property = 0;
        Atom type = 0;
        std::string bytes;
        size_t offset = 0;
    };
    std::vector<Outgoing> outgoing;

    // Our read in progress (one at a time) and its answer.
    std::mutex readMutex;
    std::condition_variable clipCv;
    Atom clipSelection = 0, clipTarget = 0;
    bool clipReplied = false;
    bool clipOk = false;
    bool clipIncr = false;  // chunks of an INCR transfer are arriving
    std::chrono::steady_clock::time_point clipProgress;
    std::string clipReply;

    HWND HwndOf(Window xid) const {
        auto it = byX.find(xid);
        return it == byX.end() ? nullptr : it->second;
    }

    // A window's record, or null for none (never made on a miss).
    Surface* SurfaceOf(HWND hwnd) {
        auto it = hwnd ? surfaces.find(hwnd) : surfaces.end();
        return it == surfaces.end() ? nullptr : &it->second;
    }

    bool shmAvailable = false;

    // UTF-8 for window managers that read _NET_WM_NAME, WM_NAME for the rest.
    void SetTitle(Surface& s, const std::u16string& title) {
        s.title = title;
        std::string utf8 = Utf8(title);
        XChangeProperty(dpy, s.xid, netWmName, utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
        XStoreName(dpy, s.xid, utf8.c_str());
    }

    void ReleasePixels(Surface& s) {
        if (s.shmImage) {
            XShmDetach(dpy, &s.shm);
            s.shmImage->data = nullptr;
            XDestroyImage(s.shmImage);
            shmdt(s.shm.shmaddr);
            s.shmImage = nullptr;
            s.shmBytes = 0;
        }
        s.heap.clear();
        s.width = s.height = 0;
    }

    // A window the window manager frames and maximises changes size several times in its first
    // second (restored, maximised, then less its frame): while the new size fits the attached
    // segment, only the image that describes it is made anew, with no new segment nor round trip.
    bool ReuseSegment(Surface& s, int width, int height) {
        if (!s.shmImage || static_cast<size_t>(width) * height * 4 > s.shmBytes)
            return false;
        XImage* image = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &s.shm,
                                        static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (!image)
            return false;
        if (image->bytes_per_line != width * 4) {
            XDestroyImage(image);
            return false;
        }
        image->data = s.shm.shmaddr;
        s.shmImage->data = nullptr;  // the segment stays; only the old description goes
        XDestroyImage(s.shmImage);
        s.shmImage = image;
        s.width = width;
        s.height = height;
        std::fill_n(s.Pixels(), static_cast<size_t>(width) * height, 0xFFFFFFu);
        return true;
    }

    void ResizePixels(Surface& s, int width, int height) {
        if (ReuseSegment(s, width, height))
            return;
        ReleasePixels(s);
        s.width = width;
        s.height = height;
        if (shmAvailable && (s.shmImage = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                                          &s.shm, static_cast<unsigned>(width),
                                                          static_cast<unsigned>(height)))) {
            size_t bytes = static_cast<size_t>(s.shmImage->bytes_per_line) * height;
            s.shm.shmid = s.shmImage->bytes_per_line == width * 4 ? shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600) : -1;
            void* address = s.shm.shmid >= 0 ? shmat(s.shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
            if (address != reinterpret_cast<void*>(-1)) {
                s.shm.shmaddr = s.shmImage->data = static_cast<char*>(address);
                s.shm.readOnly = False;
                g_xError = false;
                XShmAttach(dpy, &s.shm);
                XSync(dpy, False);
                s.shmBytes = bytes;
            }
            if (s.shm.shmid >= 0)
                shmctl(s.shm.shmid, IPC_RMID, nullptr);  // goes when both sides detach
            if (address == reinterpret_cast<void*>(-1) || g_xError) {
                // A remote server cannot map our memory: present through the socket from now on.
                if (address != reinterpret_cast<void*>(-1))
                    shmdt(address);
                s.shmImage->data = nullptr;
                XDestroyImage(s.shmImage);
                s.shmImage = nullptr;
                shmAvailable = false;
            }
        }
        if (!s.shmImage)
            s.heap.assign(static_cast<size_t>(width) * height, 0);
        std::fill_n(s.Pixels(), static_cast<size_t>(width) * height, 0xFFFFFFu);
    }

    void PutPixels(Surface& s, int x, int y, int w, int h) {
        if (!s.width || w <= 0 || h <= 0)
            return;
        if (s.shmImage) {
            XShmPutImage(dpy, s.xid, gc, s.shmImage, x, y, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                         False);
            return;
        }
        XImage* image = XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                     reinterpret_cast<char*>(s.heap.data()), static_cast<unsigned>(s.width),
                                     static_cast<unsigned>(s.height), 32, s.width * 4);
        if (!image)
            return;
        XPutImage(dpy, s.xid, gc, image, x, y, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
        image->data = nullptr;  // the pixels belong to the surface record
        XDestroyImage(image);
    }

    std::vector<std::string> ReadLayoutNames() {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, root, xkbRules, 0, 1024, False, XA_STRING, &type, &format, &count, &after,
                               &data) != Success ||
            !data)
            return {};
        // rules, model, layout, variant, options: NUL-separated.
        std::vector<std::string> fields;
        for (size_t start = 0; start < count;) {
            std::string field(reinterpret_cast<char*>(data) + start);
            start += field.size() + 1;
            fields.push_back(field);
        }
        XFree(data);
        return fields.size() > 2 ? LayoutNames(fields[2], fields.size() > 3 ? fields[3] : "") : std::vector<std::string>{};
    }

    using Items = std::vector<std::pair<Atom, std::string>>;

    const std::string* OwnedBytes(Atom target, const Items& items) const {
        for (const auto& [atom, bytes] : items)
            if (atom == target)
                return &bytes;
        return nullptr;
    }
    const std::string* OwnedBytes(Atom target) const { return OwnedBytes(target, owned); }

    // Puts one target of the items on the requestor's property; false when we cannot serve it.
    bool Convert(Window requestor, Atom target, Atom property, const Items& items) {
        if (target == targets) {
            std::vector<Atom> list{targets, multiple};
            for (const auto& item : items)
                list.push_back(item.first);
            if (OwnedBytes(utf8String, items))
                list.push_back(text);
            XChangeProperty(dpy, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
            return true;
        }
        const std::string* bytes = OwnedBytes(target == text ? utf8String : target, items);
        if (!bytes)
            return false;
        Atom type = target == text ? utf8String : target;
        if (bytes->size() <= MaxChunk()) {
            XChangeProperty(dpy, requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<int>(bytes->size()));
            return true;
        }
        // INCR: announce the size, then a chunk each time the requestor deletes the property.
        // Its deletions pace the chunks; its end drops the transfer.
        XSelectInput(dpy, requestor, PropertyChangeMask | StructureNotifyMask);
        long size = static_cast<long>(bytes->size());
        XChangeProperty(dpy, requestor, property, incr, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
        outgoing.push_back({requestor, property, type, *bytes, 0});
        return true;
    }

    size_t MaxChunk() const { return static_cast<size_t>(std::max(XMaxRequestSize(dpy) * 4 - 256, 4096L)); }

    // The requestor deleted a property of an INCR transfer: the next chunk, the empty one last.
    void ContinueOutgoing(Window window, Atom property) {
        auto it = std::find_if(outgoing.begin(), outgoing.end(),
                               [&](const Outgoing& o) { return o.requestor == window && o.property == property; });
        if (it == outgoing.end())
            return;
        size_t n = std::min(MaxChunk(), it->bytes.size() - it->offset);
        XChangeProperty(dpy, window, property, it->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(it->bytes.data() + it->offset), static_cast<int>(n));
        it->offset += n;
        if (n == 0)
            outgoing.erase(it);
    }

    void AnswerSelectionRequest(const XSelectionRequestEvent& req) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = req.display;
        reply.requestor = req.requestor;
        reply.selection = req.selection;
        reply.target = req.target;
        reply.time = req.time;
        reply.property = None;
        Atom property = req.property ? req.property : req.target;
        const Items* items = req.selection == clipboard && owner             ? &owned
                             : req.selection == xdndSelection && dragOut.active ? &dragOut.items
                                                                                : nullptr;
        if (items) {
            if (req.target == multiple && req.property) {
                // Pairs of target and property; a pair we cannot serve gets None as property.
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(dpy, req.requestor, req.property, 0, 1 << 16, False, AnyPropertyType, &type,
                                       &format, &count, &after, &data) == Success &&
                    data && format == 32) {
                    auto* pairs = reinterpret_cast<Atom*>(data);
                    for (unsigned long i = 0; i + 1 < count; i += 2)
                        if (!Convert(req.requestor, pairs[i], pairs[i + 1], *items))
                            pairs[i + 1] = None;
                    XChangeProperty(dpy, req.requestor, req.property, atomPair, 32, PropModeReplace, data,
                                    static_cast<int>(count));
                    reply.property = req.property;
                }
                if (data)
                    XFree(data);
            } else if (Convert(req.requestor, req.target, property, *items)) {
                reply.property = property;
            }
        }
        XSendEvent(dpy, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    }

    // Reads and deletes our transfer property: false when it holds nothing. Lists of atoms
    // (format 32) come as the Atom values' bytes.
    bool TakeProperty(std::string* bytes, Atom* type) {
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, clipWindow, clipProperty, 0, LONG_MAX / 4, True, AnyPropertyType, type, &format,
                               &count, &after, &data) != Success ||
            !data)
            return false;
        size_t unit = format == 32 ? sizeof(long) : format == 16 ? 2 : 1;
        bytes->assign(reinterpret_cast<char*>(data), count * unit);
        XFree(data);
        return true;
    }

    void FinishRead(bool ok) {
        clipOk = ok;
        clipIncr = false;
        clipReplied = true;
        clipCv.notify_all();
    }

    void TakeSelectionReply(const XSelectionEvent& ev) {
        if (clipReplied || ev.selection != clipSelection || ev.target != clipTarget)
            return;  // the answer to a read that already gave up
        clipReply.clear();
        Atom type = None;
        if (ev.property == None)
            return FinishRead(false);
        if (clipTarget == saveTargets)
            return FinishRead(true);  // the manager took the data: no bytes to read
        if (!TakeProperty(&clipReply, &type))
            return FinishRead(false);
        if (type == incr) {
            // Deleting the INCR property asked the owner for the first chunk; a claimed size
            // past the cap is refused before any of it arrives.
            long claimed = 0;
            if (clipReply.size() >= sizeof claimed)
                std::memcpy(&claimed, clipReply.data(), sizeof claimed);
            clipReply.clear();
            if (claimed < 0 || static_cast<unsigned long>(claimed) > kMaxTransferBytes)
                return FinishRead(false);
            clipIncr = true;
            clipProgress = std::chrono::steady_clock::now();
            return;
        }
        FinishRead(true);
    }

    // One chunk of an INCR transfer; the empty chunk ends it.
    void TakeIncrChunk() {
        std::string chunk;
        Atom type = None;
        if (!TakeProperty(&chunk, &type))
            return FinishRead(false);
        if (chunk.empty())
            return FinishRead(true);
        if (clipReply.size() + chunk.size() > kMaxTransferBytes)
            return FinishRead(false);
        clipReply += chunk;
        clipProgress = std::chrono::steady_clock::now();
        clipCv.notify_all();
    }
};

}  // namespace platform::backend
