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
#include <set>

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

    struct Surface {
        Window xid = 0;
        // The last pixels presented, for expose: in a shared-memory image when the server
        // can map it, else on the heap.
        std::vector<uint32_t> heap;
        XImage* shmImage = nullptr;
        XShmSegmentInfo shm{};
        uint32_t* Pixels() { return shmImage ? reinterpret_cast<uint32_t*>(shmImage->data) : heap.data(); }
        int width = 0, height = 0;
        bool focusOnMap = false;
        bool mapped = false;
        bool overrideRedirect = false;
        // A window with no area, such as the application's hidden owner of its forms: it has
        // nothing to show, so it is never mapped, and no window manager lists it.
        bool placeholder = false;
        // Shown while its owner is disabled: a modal dialog for the window manager.
        bool modal = false;
        std::u16string title;
        // Where the X window is, in root coordinates, and the placements we asked for that
        // the server has not confirmed yet: a configure matching one is our own echo.
        Window parent = 0;
        // Both in root coordinates of the X window itself, inside any window manager's frame.
        RECT known{};
        std::deque<RECT> requested;
        bool fullScreen = false;
        // Decorated by the window manager, with the frame widths it reported (or the guess the
        // window was made with), those the window is laid out with now, and whether its size is
        // fixed for the window manager.
        bool framed = false;
        bool tool = false;
        RECT extents{};
        bool extentsReported = false;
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
    // The top-level the server last gave the keyboard to, as the window system heard it; and
    // when focus left our windows, the time to tell it so unless focus comes back first.
    HWND focused = nullptr;
    unsigned programChoices = 0;  // activations the program made, to spot overtaken notices
    bool focusMoved = false;
    std::chrono::steady_clock::time_point focusLossDue{};
    std::map<HWND, Surface> surfaces;
    std::map<Window, HWND> byX;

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
    // take the keyboard, and in _NET_WM_STATE_FULLSCREEN above the desktop's panels.
    void UpdateFullScreen(Surface& s, DWORD style, DWORD exStyle) {
        bool want = (style & WS_CAPTION) != WS_CAPTION && CoversAMonitor(s.known);
        if (want == s.fullScreen)
            return;
        s.fullScreen = want;
        if (s.mapped) {
            // A mapped window's state belongs to the window manager: ask it.
            XEvent ev{};
            ev.xclient.type = ClientMessage;
            ev.xclient.window = s.xid;
            ev.xclient.message_type = netWmState;
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = want ? 1 : 0;
            ev.xclient.data.l[1] = static_cast<long>(netWmStateFullScreen);
            ev.xclient.data.l[3] = 1;
            XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
            return;
        }
        if (want && s.overrideRedirect) {
            XSetWindowAttributes managed{};
            managed.override_redirect = False;
            XChangeWindowAttributes(dpy, s.xid, CWOverrideRedirect, &managed);
            s.overrideRedirect = false;
        }
        SetInitialStates(s, exStyle);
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
        if (over != None)
            XSetTransientForHint(dpy, s.xid, over);
        else
            XDeleteProperty(dpy, s.xid, XA_WM_TRANSIENT_FOR);
        s.modal = !owners.empty() && !owners.front().enabled;
        SetInitialStates(s, exStyle);
    }

    // _NET_WM_STATE of a window not mapped yet; once mapped it is the window manager's.
    void SetInitialStates(Surface& s, DWORD exStyle) {
        std::vector<Atom> states;
        if (exStyle & WS_EX_TOPMOST)
            states.push_back(netWmStateAbove);
        if (s.fullScreen)
            states.push_back(netWmStateFullScreen);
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
        }
        s.heap.clear();
        s.width = s.height = 0;
    }

    void ResizePixels(Surface& s, int width, int height) {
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

// The input method for committed text: XMODIFIERS's, else Xlib's own, in a UTF-8 character
// locale for the time of opening (the method keeps its own). Null when none opens.
static XIM OpenInputMethod(Display* dpy) {
    const char* current = setlocale(LC_CTYPE, nullptr);
    const std::string saved = current ? current : "C";
    if (!setlocale(LC_CTYPE, "") || !XSupportsLocale())
        setlocale(LC_CTYPE, "C.UTF-8");
    XIM im = nullptr;
    if (XSupportsLocale()) {
        if (XSetLocaleModifiers(""))
            im = XOpenIM(dpy, nullptr, nullptr, nullptr);
        if (!im && XSetLocaleModifiers("@im=none"))
            im = XOpenIM(dpy, nullptr, nullptr, nullptr);
    }
    setlocale(LC_CTYPE, saved.c_str());
    return im;
}

int X11ConnectionLost(_XDisplay*) {
    static const char kMessage[] = "The connection to the X server was lost.\n";
    (void)!write(2, kMessage, sizeof kMessage - 1);
    _exit(1);
}

std::unique_ptr<X11Screen> X11Screen::Open(const char* display, std::string* why) {
    XInitThreads();
    Display* dpy = XOpenDisplay(display);
    if (!dpy) {
        const char* name = display ? display : std::getenv("DISPLAY");
        if (why)
            *why = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
        return nullptr;
    }
    XSetErrorHandler(IgnoreXError);
    XSetIOErrorHandler(X11ConnectionLost);
    auto impl = std::make_unique<Impl>();
    impl->dpy = dpy;
    int screen = DefaultScreen(dpy);
    impl->root = RootWindow(dpy, screen);
    impl->visual = DefaultVisual(dpy, screen);
    impl->depth = DefaultDepth(dpy, screen);
    if (impl->depth < 24 || impl->visual->red_mask != 0xFF0000 || impl->visual->blue_mask != 0xFF) {
        if (why)
            *why = "the X display has no 24-bit true-colour visual";
        XCloseDisplay(dpy);
        return nullptr;
    }
    impl->gc = DefaultGC(dpy, screen);
    // Taken, so that programs we start do not end the notice of our own start.
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID"); id && *id) {
        impl->startupId = id;
        unsetenv("DESKTOP_STARTUP_ID");
    }
    impl->shmAvailable = XShmQueryExtension(dpy);
    auto atom = [dpy](const char* name) { return XInternAtom(dpy, name, False); };
    impl->netWmIcon = atom("_NET_WM_ICON");
    impl->netFrameExtents = atom("_NET_FRAME_EXTENTS");
    impl->netSupportingWmCheck = atom("_NET_SUPPORTING_WM_CHECK");
    impl->wmState = atom("WM_STATE");
    impl->netRequestFrameExtents = atom("_NET_REQUEST_FRAME_EXTENTS");
    impl->netWmTypeDialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    impl->netWmStateFullScreen = atom("_NET_WM_STATE_FULLSCREEN");
    impl->wmProtocols = atom("WM_PROTOCOLS");
    impl->wmDelete = atom("WM_DELETE_WINDOW");
    impl->netWmName = atom("_NET_WM_NAME");
    impl->utf8String = atom("UTF8_STRING");
    impl->clipboard = atom("CLIPBOARD");
    impl->targets = atom("TARGETS");
    impl->text = atom("TEXT");
    impl->textPlain = atom("text/plain;charset=utf-8");
    impl->netWorkArea = atom("_NET_WORKAREA");
    impl->netWmState = atom("_NET_WM_STATE");
    impl->netWmStateAbove = atom("_NET_WM_STATE_ABOVE");
    impl->netWmStateModal = atom("_NET_WM_STATE_MODAL");
    impl->netWmType = atom("_NET_WM_WINDOW_TYPE");
    impl->netWmTypeUtility = atom("_NET_WM_WINDOW_TYPE_UTILITY");
    impl->netWmTypeNormal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    impl->motifHints = atom("_MOTIF_WM_HINTS");
    impl->xkbRules = atom("_XKB_RULES_NAMES");
    impl->clipProperty = atom("QUILLORA_CLIPBOARD");
    impl->netWmPid = atom("_NET_WM_PID");
    impl->incr = atom("INCR");
    impl->multiple = atom("MULTIPLE");
    impl->atomPair = atom("ATOM_PAIR");
    impl->clipboardManager = atom("CLIPBOARD_MANAGER");
    impl->saveTargets = atom("SAVE_TARGETS");
    impl->xdndAware = atom("XdndAware");
    impl->xdndEnter = atom("XdndEnter");
    impl->xdndPosition = atom("XdndPosition");
    impl->xdndStatus = atom("XdndStatus");
    impl->xdndLeave = atom("XdndLeave");
    impl->xdndDrop = atom("XdndDrop");
    impl->xdndFinished = atom("XdndFinished");
    impl->xdndSelection = atom("XdndSelection");
    impl->xdndTypeList = atom("XdndTypeList");
    impl->xdndActionCopy = atom("XdndActionCopy");
    impl->xdndActionMove = atom("XdndActionMove");

    // A window no one sees, to own and receive selections.
    impl->clipWindow = XCreateSimpleWindow(dpy, impl->root, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(dpy, impl->clipWindow, PropertyChangeMask);
    // Other programs taking the clipboard raise our sequence number and tell the viewers.
    int xfixesError = 0;
    if (XFixesQueryExtension(dpy, &impl->xfixesEventBase, &xfixesError))
        XFixesSelectSelectionInput(dpy, impl->clipWindow, impl->clipboard, XFixesSetSelectionOwnerNotifyMask);
    else
        impl->xfixesEventBase = -1;
    // setxkbmap may name the layouts after the keyboard notify has gone out: watch the names.
    XSelectInput(dpy, impl->root, PropertyChangeMask);

    int opcode = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(dpy, &opcode, &impl->xkbEventBase, &errorBase, &major, &minor)) {
        unsigned mask = XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask;
        XkbSelectEvents(dpy, XkbUseCoreKbd, mask, mask);
        XkbSetDetectableAutoRepeat(dpy, True, nullptr);  // held keys repeat presses only, as on Windows
    } else {
        impl->xkbEventBase = -1;
    }
    impl->im = OpenInputMethod(dpy);
    XIMStyles* styles = nullptr;
    if (impl->im && !XGetIMValues(impl->im, XNQueryInputStyle, &styles, nullptr) && styles) {
        for (unsigned short i = 0; i < styles->count_styles; ++i)
            impl->overTheSpot = impl->overTheSpot || styles->supported_styles[i] == (XIMPreeditPosition | XIMStatusNothing);
        XFree(styles);
    }
    // Non-blocking: a full pipe already means a wake is pending.
    if (pipe2(impl->wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (why)
            *why = "cannot make the X event thread's wake pipe";
        XCloseDisplay(dpy);
        return nullptr;
    }
    // Shared system cursors are loaded once, so their handles name the theme's shapes.
    const std::pair<const char16_t*, const char*> shapes[] = {
        {IDC_ARROW, "left_ptr"},         {IDC_IBEAM, "xterm"},           {IDC_WAIT, "watch"},
        {IDC_CROSS, "crosshair"},        {IDC_SIZENWSE, "bottom_right_corner"}, {IDC_SIZENESW, "bottom_left_corner"},
        {IDC_SIZEWE, "sb_h_double_arrow"}, {IDC_SIZENS, "sb_v_double_arrow"}, {IDC_SIZEALL, "fleur"},
        {IDC_NO, "crossed_circle"},      {IDC_HAND, "hand2"},
        {IDC_DRAGCOPY, "dnd-copy"},      {IDC_DRAGMOVE, "dnd-move"},
    };
    for (const auto& [id, name] : shapes)
        if (HCURSOR cursor = LoadCursorW(nullptr, id))
            impl->cursorNames[cursor] = name;

    std::vector<std::string> layouts = impl->ReadLayoutNames();
    if (layouts.empty() || !keyboard::InstallLayouts(layouts))
        keyboard::InstallLayouts({"us"});

    int dpi = 96;
    if (const char* resources = XResourceManagerString(dpy))
        dpi = DpiFromResources(resources);
    XFlush(dpy);
    std::unique_ptr<X11Screen> screenBackend(new X11Screen(std::move(impl)));
    screenBackend->dpi_ = dpi;
    return screenBackend;
}

X11Screen::X11Screen(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    thread_ = std::thread([this] { EventLoop(); });
}

X11Screen::~X11Screen() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stop = true;
    }
    Wake();
    if (thread_.joinable())
        thread_.join();
    for (auto& [hwnd, surface] : impl_->surfaces)
        if (surface.ic)
            XDestroyIC(surface.ic);
    if (impl_->im)
        XCloseIM(impl_->im);
    XCloseDisplay(impl_->dpy);
    close(impl_->wakePipe[0]);
    close(impl_->wakePipe[1]);
}

void X11Screen::Wake() {
    char byte = 1;
    [[maybe_unused]] ssize_t n = write(impl_->wakePipe[1], &byte, 1);
}

SIZE X11Screen::ScreenSize() const {
    std::lock_guard lock(impl_->mutex);
    int screen = DefaultScreen(impl_->dpy);
    return {DisplayWidth(impl_->dpy, screen), DisplayHeight(impl_->dpy, screen)};
}

RECT X11Screen::WorkArea() const {
    std::lock_guard lock(impl_->mutex);
    Display* dpy = impl_->dpy;
    int screen = DefaultScreen(dpy);
    RECT area{0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
    int count = 0;
    if (XRRMonitorInfo* monitors = XRRGetMonitors(dpy, impl_->root, True, &count)) {
        for (int i = 0; i < count; ++i)
            if (monitors[i].primary || i == 0)
                area = {monitors[i].x, monitors[i].y, monitors[i].x + monitors[i].width,
                        monitors[i].y + monitors[i].height};
        XRRFreeMonitors(monitors);
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, impl_->root, impl_->netWorkArea, 0, 4, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data) {
        if (items >= 4 && format == 32) {
            auto* v = reinterpret_cast<long*>(data);
            RECT work{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
                      static_cast<LONG>(v[1] + v[3])};
            RECT both{std::max(area.left, work.left), std::max(area.top, work.top),
                      std::min(area.right, work.right), std::min(area.bottom, work.bottom)};
            if (both.left < both.right && both.top < both.bottom)
                area = both;
        }
        XFree(data);
    }
    return area;
}

void X11Screen::SurfaceCreated(HWND hwnd, const RECT& screenRect, DWORD style, DWORD exStyle) {
    // Called on the window's own thread, so its fields may be read here.
    std::u16string title;
    HWND owner = nullptr;
    std::vector<CursorPixels> icons;
    RECT frame{};
    bool framed = false;
    if (user::WindowPtr w = user::PeekWindowObject(hwnd)) {
        title = w->text;
        owner = w->owner;
        icons = IconImages(w->iconBig ? w->iconBig : w->cls->icon, w->iconSmall);
        if (const RECT* f = user::DesktopFrameOf(*w)) {
            framed = true;
            frame = *f;
        }
    }
    std::lock_guard lock(impl_->mutex);
    Display* dpy = impl_->dpy;
    // The X window is what lies inside the window manager's frame.
    RECT r = ClampToX11(Shrink(screenRect, frame));
    bool captioned = (style & WS_CAPTION) == WS_CAPTION;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = (style & WS_POPUP) && !captioned ? True : False;
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | FocusChangeMask | StructureNotifyMask | PropertyChangeMask;
    Window xid = XCreateWindow(dpy, impl_->root, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                               static_cast<unsigned>(r.bottom - r.top), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
    XSetWMProtocols(dpy, xid, &impl_->wmDelete, 1);
    long xdndVersion = kXdndVersion;
    XChangeProperty(dpy, xid, impl_->xdndAware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&xdndVersion), 1);
    impl_->SetDecorations(xid, framed, style);
    // Static gravity: positions we ask for are those of the X window itself, not of the frame
    // around it, so a window rectangle maps through the frame widths both ways.
    XSizeHints sizeHints{};
    sizeHints.flags = USPosition | PPosition | PWinGravity;
    sizeHints.x = r.left;
    sizeHints.y = r.top;
    sizeHints.win_gravity = StaticGravity;
    XSetWMNormalHints(dpy, xid, &sizeHints);
    XWMHints wmHints{};
    wmHints.flags = InputHint;
    wmHints.input = (exStyle & WS_EX_NOACTIVATE) ? False : True;
    XSetWMHints(dpy, xid, &wmHints);
    XClassHint classHint{const_cast<char*>("quillora"), const_cast<char*>("Quillora")};
    XSetClassHint(dpy, xid, &classHint);
    long pid = getpid();
    XChangeProperty(dpy, xid, impl_->netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    Atom type = (exStyle & WS_EX_TOOLWINDOW)       ? impl_->netWmTypeUtility
                : (exStyle & WS_EX_DLGMODALFRAME) ? impl_->netWmTypeDialog
                                                  : impl_->netWmTypeNormal;
    XChangeProperty(dpy, xid, impl_->netWmType, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&type),
                    1);
    if (exStyle & WS_EX_TOPMOST)
        XChangeProperty(dpy, xid, impl_->netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&impl_->netWmStateAbove), 1);
    // Mapping names the owner again (PlaceForWindowManager), as it is shown by then.
    if (auto it = impl_->surfaces.find(owner); owner && it != impl_->surfaces.end() && !it->second.placeholder)
        XSetTransientForHint(dpy, xid, it->second.xid);
    if (impl_->current != None)
        XDefineCursor(dpy, xid, impl_->current);
    Impl::Surface& s = impl_->surfaces[hwnd];
    s.xid = xid;
    impl_->byX[xid] = hwnd;
    if (impl_->im) {
        if (impl_->overTheSpot) {
            XPoint origin{0, 0};
            XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &origin, nullptr);
            s.ic = XCreateIC(impl_->im, XNInputStyle, XIMPreeditPosition | XIMStatusNothing, XNClientWindow, xid,
                             XNFocusWindow, xid, XNPreeditAttributes, preedit, nullptr);
            XFree(preedit);
        }
        if (!s.ic)
            s.ic = XCreateIC(impl_->im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, xid,
                             XNFocusWindow, xid, nullptr);
        long filtered = 0;
        if (s.ic && !XGetICValues(s.ic, XNFilterEvents, &filtered, nullptr) && filtered)
            XSelectInput(dpy, xid, attributes.event_mask | filtered);
    }
    s.parent = impl_->root;
    s.known = r;
    s.overrideRedirect = attributes.override_redirect;
    s.placeholder = screenRect.right <= screenRect.left || screenRect.bottom <= screenRect.top;
    s.framed = framed;
    s.tool = (exStyle & WS_EX_TOOLWINDOW) != 0;
    s.extents = s.layoutFrame = frame;
    impl_->SetTitle(s, title);
    impl_->SetIcons(xid, icons);
    XFlush(dpy);
}

bool X11Screen::DesktopFrame(HWND hwnd, DWORD style, DWORD exStyle, RECT* extents) const {
    if (!FramedStyle(style))
        return false;
    std::lock_guard lock(impl_->mutex);
    auto it = hwnd ? impl_->surfaces.find(hwnd) : impl_->surfaces.end();
    if (extents)
        *extents = it != impl_->surfaces.end() && it->second.framed
                       ? it->second.extents
                       : impl_->guessedExtents[(exStyle & WS_EX_TOOLWINDOW) ? 1 : 0];
    return true;
}

void X11Screen::SurfaceDestroyed(HWND hwnd) {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->surfaces.find(hwnd);
    if (it == impl_->surfaces.end())
        return;
    impl_->byX.erase(it->second.xid);
    if (impl_->focused == hwnd)
        impl_->focused = nullptr;
    impl_->ReleasePixels(it->second);
    if (it->second.ic)
        XDestroyIC(it->second.ic);
    XDestroyWindow(impl_->dpy, it->second.xid);
    impl_->surfaces.erase(it);
    XFlush(impl_->dpy);
}

void X11Screen::SurfaceShown(HWND hwnd, bool visible, bool activate) {
    std::u16string title;
    bool sizable = false;
    DWORD style = 0, exStyle = 0;
    if (user::WindowPtr w = user::PeekWindowObject(hwnd)) {
        title = w->text;
        style = w->style;
        exStyle = w->exStyle;
        sizable = (style & WS_THICKFRAME) != 0;
    }
    std::vector<OwnerLink> owners = visible ? OwnersOf(hwnd) : std::vector<OwnerLink>();
    HWND active = visible ? GetActiveWindow() : nullptr;
    if (active && (active == hwnd || !IsWindowVisible(active)))
        active = nullptr;
    RECT frame = LayoutFrameOf(hwnd);
    // The window's own limits become the window manager's, for sizing by the user.
    MINMAXINFO limits{};
    limits.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    limits.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    if (visible && sizable)
        SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->surfaces.find(hwnd);
    if (it == impl_->surfaces.end())
        return;
    Impl::Surface& s = it->second;
    if (title != s.title)
        impl_->SetTitle(s, title);
    if (s.placeholder) {
        if (s.mapped || !visible)
            XUnmapWindow(impl_->dpy, s.xid);
        XFlush(impl_->dpy);
        return;
    }
    if (visible && !s.mapped && !s.overrideRedirect)
        impl_->PlaceForWindowManager(s, owners, active, exStyle);
    if (visible && sizable) {
        XSizeHints hints{};
        long supplied = 0;
        XGetWMNormalHints(impl_->dpy, s.xid, &hints, &supplied);
        hints.flags = (hints.flags & (USPosition | PPosition | PWinGravity)) | PMinSize | PMaxSize;
        // The limits are of the window rectangle; the window manager's are of what it frames.
        int cx = static_cast<int>(frame.left + frame.right), cy = static_cast<int>(frame.top + frame.bottom);
        hints.min_width = std::clamp<int>(limits.ptMinTrackSize.x - cx, 1, SHRT_MAX);
        hints.min_height = std::clamp<int>(limits.ptMinTrackSize.y - cy, 1, SHRT_MAX);
        hints.max_width = std::clamp<int>(limits.ptMaxTrackSize.x - cx, hints.min_width, SHRT_MAX);
        hints.max_height = std::clamp<int>(limits.ptMaxTrackSize.y - cy, hints.min_height, SHRT_MAX);
        XSetWMNormalHints(impl_->dpy, s.xid, &hints);
    }
    bool framed = FramedStyle(style);
    if (visible && !s.mapped && framed != s.framed) {
        s.framed = framed;  // the styles changed since the window was made
        impl_->SetDecorations(s.xid, framed, style);
    }
    s.fixedSize = s.framed && !sizable;
    if (visible && s.fixedSize)
        impl_->SetFixedSizeHints(s);
    if (visible && s.framed && !s.mapped) {
        // A window manager answers with _NET_FRAME_EXTENTS, ideally before the frame is seen.
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = s.xid;
        ev.xclient.message_type = impl_->netRequestFrameExtents;
        ev.xclient.format = 32;
        XSendEvent(impl_->dpy, impl_->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }
    if (visible && (style & WS_MINIMIZE) && !s.overrideRedirect) {
        impl_->Iconify(s);
    } else if (visible) {
        impl_->UpdateFullScreen(s, style, exStyle);
        s.focusOnMap = activate && !s.overrideRedirect;
        if (s.iconic)
            impl_->Deiconify(s);
        else
            XMapRaised(impl_->dpy, s.xid);
    } else {
        XUnmapWindow(impl_->dpy, s.xid);
    }
    XFlush(impl_->dpy);
    Wake();
}

void X11Screen::SurfaceMoved(HWND hwnd, const RECT& screenRect) {
    DWORD style = 0, exStyle = 0;
    if (user::WindowPtr w = user::PeekWindowObject(hwnd)) {
        style = w->style;
        exStyle = w->exStyle;
    }
    RECT frame = LayoutFrameOf(hwnd);
    std::unique_lock lock(impl_->mutex);
    auto it = impl_->surfaces.find(hwnd);
    if (it == impl_->surfaces.end())
        return;
    Impl::Surface& s = it->second;
    // A window that gains an area while shown is mapped now; one that loses it, unmapped.
    bool empty = screenRect.right <= screenRect.left || screenRect.bottom <= screenRect.top;
    bool grown = s.placeholder && !empty && (style & WS_VISIBLE);
    if (empty && !s.placeholder)
        XUnmapWindow(impl_->dpy, s.xid);
    s.placeholder = empty;
    auto done = [&] {
        XFlush(impl_->dpy);
        if (grown) {
            lock.unlock();
            SurfaceShown(hwnd, true, false);
        }
    };
    if ((style & WS_MINIMIZE) && !s.overrideRedirect && !s.placeholder) {
        impl_->Iconify(s);
        XFlush(impl_->dpy);
        return;
    }
    if (s.iconic && (style & WS_VISIBLE))
        impl_->Deiconify(s);
    s.layoutFrame = frame;
    RECT r = ClampToX11(Shrink(screenRect, frame));
    if (EqualRect(&r, &s.known)) {
        done();
        return;  // the window system following a move the desktop made
    }
    bool resized = r.right - r.left != s.known.right - s.known.left || r.bottom - r.top != s.known.bottom - s.known.top;
    s.known = r;
    s.requested.push_back(r);
    if (s.requested.size() > 32)
        s.requested.pop_front();
    if (s.fixedSize && resized)
        impl_->SetFixedSizeHints(s);
    impl_->UpdateFullScreen(s, style, exStyle);
    if (!s.mapped) {
        // Window managers that still read the position from the size hints find it there too.
        XSizeHints hints{};
        long supplied = 0;
        XGetWMNormalHints(impl_->dpy, s.xid, &hints, &supplied);
        hints.x = r.left;
        hints.y = r.top;
        XSetWMNormalHints(impl_->dpy, s.xid, &hints);
    }
    XMoveResizeWindow(impl_->dpy, it->second.xid, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                      static_cast<unsigned>(r.bottom - r.top));
    done();
}

void X11Screen::SurfaceTitle(HWND hwnd, const std::u16string& title) {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->surfaces.find(hwnd);
    if (it == impl_->surfaces.end())
        return;
    impl_->SetTitle(it->second, title);
    XFlush(impl_->dpy);
}

void X11Screen::SurfaceIcon(HWND hwnd, HICON big, HICON small) {
    std::vector<CursorPixels> icons = IconImages(big, small);
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->surfaces.find(hwnd);
    if (it == impl_->surfaces.end())
        return;
    impl_->SetIcons(it->second.xid, icons);
    XFlush(impl_->dpy);
}

void X11Screen::SurfaceActivated(HWND hwnd) {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->surfaces.find(hwnd);
    if (it == impl_->surfaces.end() || it->second.overrideRedirect)
        return;
    Impl::Surface& s = it->second;
    ++impl_->programChoices;
    if (!s.mapped) {
        s.focusOnMap = true;
        return;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(impl_->dpy, &focus, &revert);
    impl_->focused = hwnd;  // our own choice: its focus events are no news
    if (focus != s.xid) {
        XSetInputFocus(impl_->dpy, s.xid, RevertToParent, CurrentTime);
        XFlush(impl_->dpy);
    }
}

void X11Screen::Present(HWND hwnd, const gdi::BitmapObject& surface, const RECT& damage) {
    RECT frame = LayoutFrameOf(hwnd);
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->surfaces.find(hwnd);
    if (it == impl_->surfaces.end())
        return;
    Impl::Surface& s = it->second;
    s.layoutFrame = frame;
    // The X window shows the surface inside the window manager's frame.
    int dx = static_cast<int>(frame.left), dy = static_cast<int>(frame.top);
    int width = std::clamp(surface.Width() - dx - static_cast<int>(frame.right), 1, static_cast<int>(SHRT_MAX));
    int height = std::clamp(surface.Height() - dy - static_cast<int>(frame.bottom), 1, static_cast<int>(SHRT_MAX));
    if (width != s.width || height != s.height) {
        impl_->ResizePixels(s, width, height);
        Wake();  // attaching may have read events the event thread has not seen
    }
    int left = std::max(0, static_cast<int>(damage.left) - dx), top = std::max(0, static_cast<int>(damage.top) - dy);
    int right = std::min({width, static_cast<int>(damage.right) - dx, surface.Width() - dx});
    int bottom = std::min({height, static_cast<int>(damage.bottom) - dy, surface.Height() - dy});
    if (left >= right || top >= bottom)
        return;
    for (int y = top; y < bottom; ++y) {
        uint32_t* out = s.Pixels() + static_cast<size_t>(y) * width;
        if (surface.Bpp() == 32) {
            std::memcpy(out + left, surface.Row(y + dy) + static_cast<size_t>(left + dx) * 4,
                        static_cast<size_t>(right - left) * 4);
        } else {
            for (int x = left; x < right; ++x)
                out[x] = surface.GetPixelColor(x + dx, y + dy);  // 0x00RRGGBB, as the visual wants
        }
    }
    impl_->PutPixels(s, left, top, right - left, bottom - top);
    XFlush(impl_->dpy);
}

void X11Screen::SetCursorShape(HCURSOR cursor) {
    // The program's own cursors with pixels become ARGB cursors; the rest show the arrow.
    CursorPixels image;
    bool own = false;
    {
        std::lock_guard lock(impl_->mutex);
        own = cursor && !impl_->cursorNames.count(cursor);
    }
    own = own && CursorImage(cursor, &image);
    std::lock_guard lock(impl_->mutex);
    auto named = impl_->cursorNames.find(cursor);
    std::string name = cursor ? (named != impl_->cursorNames.end() ? named->second : "left_ptr") : "";
    Cursor shape = None, previousOwn = impl_->ownCursor;
    impl_->ownCursor = None;
    if (own) {
        if (XcursorImage* x = XcursorImageCreate(image.width, image.height)) {
            x->xhot = static_cast<XcursorDim>(image.hotSpot.x);
            x->yhot = static_cast<XcursorDim>(image.hotSpot.y);
            std::copy(image.argb.begin(), image.argb.end(), x->pixels);
            shape = impl_->ownCursor = XcursorImageLoadCursor(impl_->dpy, x);
            XcursorImageDestroy(x);
        }
        name.clear();
    }
    if (!name.empty()) {
        auto [it, fresh] = impl_->cursors.try_emplace(name, None);
        if (fresh)
            it->second = XcursorLibraryLoadCursor(impl_->dpy, name.c_str());
        shape = it->second;
    }
    if (shape != impl_->current) {
        impl_->current = shape;
        for (auto& [hwnd, surface] : impl_->surfaces)
            XDefineCursor(impl_->dpy, surface.xid, shape);
    }
    // The server keeps a cursor while windows use it: ours may go once replaced.
    if (previousOwn != None)
        XFreeCursor(impl_->dpy, previousOwn);
    XFlush(impl_->dpy);
}

void X11Screen::MoveCursor(POINT screen) {
    std::lock_guard lock(impl_->mutex);
    XWarpPointer(impl_->dpy, None, impl_->root, 0, 0, 0, 0, screen.x, screen.y);
    XFlush(impl_->dpy);
}

// The X window of the top-level holding a window, for grabs; 0 releases.
unsigned long X11Screen::GrabWindowOf(HWND hwnd) {
    if (hwnd)
        if (user::WindowPtr w = user::PeekWindowObject(hwnd))
            if (user::Window* top = user::TopLevelOf(*w))
                return XWindowOf(top->hwnd);
    return 0;
}

void X11Screen::GrabPointer(HWND hwnd) {
    Window xid = GrabWindowOf(hwnd);
    std::lock_guard lock(impl_->mutex);
    if (xid)
        XGrabPointer(impl_->dpy, xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                     GrabModeAsync, None, None, CurrentTime);
    else
        XUngrabPointer(impl_->dpy, CurrentTime);
    XFlush(impl_->dpy);
}

void X11Screen::GrabKeyboard(HWND hwnd) {
    Window xid = GrabWindowOf(hwnd);
    std::lock_guard lock(impl_->mutex);
    if (xid)
        XGrabKeyboard(impl_->dpy, xid, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    else
        XUngrabKeyboard(impl_->dpy, CurrentTime);
    XFlush(impl_->dpy);
}

void X11Screen::Beep(UINT) {
    std::lock_guard lock(impl_->mutex);
    XBell(impl_->dpy, 0);
    XFlush(impl_->dpy);
}

void X11Screen::SelectKeyboardGroup(size_t index) {
    std::lock_guard lock(impl_->mutex);
    // Locking the group the server already has sends no state change, so no loop.
    XkbLockGroup(impl_->dpy, XkbUseCoreKbd, static_cast<unsigned>(index));
    XFlush(impl_->dpy);
}

void X11Screen::CaretPlaced(HWND hwnd, POINT client, int height) {
    POINT screen = client;
    if (!ClientToScreen(hwnd, &screen))
        return;
    HWND top = GetAncestor(hwnd, GA_ROOT);
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->surfaces.find(top ? top : hwnd);
    if (it == impl_->surfaces.end())
        return;
    Impl::Surface& s = it->second;
    s.spot = {screen.x - s.known.left, screen.y + height - s.known.top};
    s.spotKnown = true;
    impl_->PlaceSpot(s);
    XFlush(impl_->dpy);
}

bool X11Screen::InputSpotOf(HWND topLevel, POINT* spot) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->surfaces.find(topLevel);
    if (it == impl_->surfaces.end() || !it->second.spotKnown)
        return false;
    *spot = it->second.spot;
    return true;
}

bool X11Screen::UsesSharedMemory() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->shmAvailable;
}

unsigned long X11Screen::XWindowOf(HWND hwnd) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->surfaces.find(hwnd);
    return it == impl_->surfaces.end() ? 0 : it->second.xid;
}

bool X11Screen::PublishClipboard(std::vector<SelectionItem> items) {
    std::lock_guard lock(impl_->mutex);
    impl_->owned.clear();
    for (SelectionItem& item : items)
        impl_->owned.emplace_back(XInternAtom(impl_->dpy, item.target.c_str(), False), std::move(item.bytes));
    XSetSelectionOwner(impl_->dpy, impl_->clipboard, impl_->clipWindow, CurrentTime);
    impl_->owner = XGetSelectionOwner(impl_->dpy, impl_->clipboard) == impl_->clipWindow;
    Wake();
    return impl_->owner;
}

bool X11Screen::ClipboardIsForeign() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->owner)
        return false;
    return XGetSelectionOwner(impl_->dpy, impl_->clipboard) != None;
}

// Asks the selection's owner for a target and waits, the X thread serving events meanwhile;
// an INCR transfer waits as long again after each chunk.
bool X11Screen::ReadSelection(unsigned long selection, unsigned long target, std::string* bytes, DWORD timeoutMs) {
    if (std::this_thread::get_id() == thread_.get_id())
        return false;
    Impl& d = *impl_;
    std::lock_guard reading(d.readMutex);
    std::unique_lock lock(d.mutex);
    if (XGetSelectionOwner(d.dpy, selection) == None)
        return false;
    d.clipSelection = selection;
    d.clipTarget = target;
    d.clipReplied = d.clipIncr = false;
    d.clipReply.clear();
    XDeleteProperty(d.dpy, d.clipWindow, d.clipProperty);
    XConvertSelection(d.dpy, selection, target, d.clipProperty, d.clipWindow, CurrentTime);
    XFlush(d.dpy);
    Wake();
    auto wait = std::chrono::milliseconds(timeoutMs);
    auto start = std::chrono::steady_clock::now();
    while (!d.clipReplied) {
        auto from = d.clipIncr ? std::max(start, d.clipProgress) : start;
        if (std::chrono::steady_clock::now() >= from + wait)
            break;
        d.clipCv.wait_until(lock, from + wait);
    }
    bool ok = d.clipReplied && d.clipOk;
    if (!d.clipReplied) {
        // Late chunks and replies find no read waiting and are dropped.
        d.clipReplied = true;
        d.clipIncr = false;
    }
    if (ok && bytes)
        bytes->swap(d.clipReply);
    d.clipReply.clear();
    return ok;
}

bool X11Screen::ReadClipboard(const std::string& target, std::string* bytes, DWORD timeoutMs) {
    Atom atom;
    {
        std::lock_guard lock(impl_->mutex);
        atom = XInternAtom(impl_->dpy, target.c_str(), False);
        if (impl_->owner) {
            const std::string* owned = impl_->OwnedBytes(atom == impl_->text ? impl_->utf8String : atom);
            if (owned && bytes)
                *bytes = *owned;
            return owned != nullptr;
        }
    }
    return ReadSelection(impl_->clipboard, atom, bytes, timeoutMs);
}

bool X11Screen::ReadClipboardTargets(std::vector<std::string>* targets, DWORD timeoutMs) {
    std::vector<Atom> atoms;
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->owner)
            for (const auto& item : impl_->owned)
                atoms.push_back(item.first);
    }
    if (atoms.empty()) {
        std::string bytes;
        if (!ReadSelection(impl_->clipboard, impl_->targets, &bytes, timeoutMs))
            return false;
        atoms.resize(bytes.size() / sizeof(Atom));
        std::memcpy(atoms.data(), bytes.data(), atoms.size() * sizeof(Atom));
    }
    std::lock_guard lock(impl_->mutex);
    targets->clear();
    for (Atom atom : atoms) {
        if (!atom)
            continue;
        g_xError = false;
        char* name = XGetAtomName(impl_->dpy, atom);
        if (name) {
            targets->push_back(name);
            XFree(name);
        }
    }
    return true;
}

bool X11Screen::SaveClipboard(DWORD timeoutMs) {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->owner || XGetSelectionOwner(impl_->dpy, impl_->clipboardManager) == None)
            return false;
    }
    return ReadSelection(impl_->clipboardManager, impl_->saveTargets, nullptr, timeoutMs);
}

bool X11Screen::ForeignWindowAt(POINT screen) {
    std::lock_guard lock(impl_->mutex);
    for (Window window : impl_->WindowsAt(screen))
        if (impl_->HwndOf(window))
            return false;
    return true;
}

DWORD X11Screen::DragOverDesktop(POINT screen, DWORD allowed, DWORD preferred,
                                 const std::function<std::vector<SelectionItem>()>& render) {
    Impl& d = *impl_;
    bool rendered;
    {
        std::lock_guard lock(d.mutex);
        rendered = d.dragOut.active;
    }
    // What the drag carries is rendered on the caller's thread, outside the X lock.
    std::vector<SelectionItem> items = rendered ? std::vector<SelectionItem>{} : render();
    std::lock_guard lock(d.mutex);
    if (!d.dragOut.active) {
        d.dragOut = {};
        d.dragOut.active = true;
        std::vector<Atom> types;
        for (SelectionItem& item : items) {
            Atom atom = XInternAtom(d.dpy, item.target.c_str(), False);
            types.push_back(atom);
            d.dragOut.items.emplace_back(atom, std::move(item.bytes));
        }
        XChangeProperty(d.dpy, d.clipWindow, d.xdndTypeList, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(types.data()), static_cast<int>(types.size()));
        XSetSelectionOwner(d.dpy, d.xdndSelection, d.clipWindow, CurrentTime);
    }
    Window target = 0;
    long version = 0;
    for (Window window : d.WindowsAt(screen))
        if ((version = d.XdndVersionOf(window)) >= 3) {
            target = window;
            break;
        }
    if (target != d.dragOut.target) {
        d.LeaveOutgoingTarget();
        if (target) {
            d.dragOut.target = target;
            d.dragOut.version = std::min(version, kXdndVersion);
            const auto& items = d.dragOut.items;
            long more = items.size() > 3 ? 1 : 0;
            auto type = [&](size_t i) { return i < items.size() ? static_cast<long>(items[i].first) : 0L; };
            d.SendXdnd(target, d.xdndEnter, d.clipWindow, (d.dragOut.version << 24) | more, type(0), type(1), type(2));
        }
    }
    if (!target)
        return DROPEFFECT_NONE;
    Atom action = preferred == DROPEFFECT_MOVE ? d.xdndActionMove : d.xdndActionCopy;
    if (d.dragOut.awaitingStatus) {
        d.dragOut.positionPending = true;
        d.dragOut.pending = screen;
        d.dragOut.pendingAction = action;
    } else {
        d.SendPosition(screen, action);
    }
    return d.dragOut.accepted ? d.EffectOf(d.dragOut.acceptedAction) & allowed : DROPEFFECT_NONE;
}

void X11Screen::DragLeaveDesktop() {
    std::lock_guard lock(impl_->mutex);
    impl_->LeaveOutgoingTarget();
}

DWORD X11Screen::DropOnDesktop(DWORD timeoutMs) {
    Impl& d = *impl_;
    std::unique_lock lock(d.mutex);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The answer to the last position decides whether the window takes the drop.
    d.dragCv.wait_until(lock, deadline, [&] { return !d.dragOut.awaitingStatus && !d.dragOut.positionPending; });
    DWORD effect = DROPEFFECT_NONE;
    if (d.dragOut.target && d.dragOut.accepted) {
        d.dragOut.finished = false;
        d.SendXdnd(d.dragOut.target, d.xdndDrop, d.clipWindow, 0, CurrentTime, 0, 0);
        if (d.dragCv.wait_until(lock, deadline, [&] { return d.dragOut.finished; }) && d.dragOut.finishedOk)
            effect = d.EffectOf(d.dragOut.finishedAction ? d.dragOut.finishedAction : d.dragOut.acceptedAction);
        d.dragOut.target = 0;
    } else {
        d.LeaveOutgoingTarget();
    }
    d.dragOut.active = false;
    d.dragOut.items.clear();
    return effect;
}

void X11Screen::EndDesktopDrag() {
    std::lock_guard lock(impl_->mutex);
    impl_->LeaveOutgoingTarget();
    impl_->dragOut.active = false;
    impl_->dragOut.items.clear();
}

// XDND from another program over one of our windows. The X thread keeps the drag's state;
// the window's own thread decides (drop targets, windows that accept files) and answers.
void X11Screen::TakeXdndMessage(HWND hwnd, const XEvent& event, std::vector<std::function<void()>>& actions) {
    Impl& d = *impl_;
    const XClientMessageEvent& message = event.xclient;
    auto source = static_cast<Window>(message.data.l[0]);
    Window window = message.window;
    auto onWindowThread = [hwnd](std::function<void()> task) {
        DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
        if (auto queue = thread ? user::QueueOfThread(thread) : nullptr)
            user::RunOnQueue(*queue, std::move(task));
    };
    if (message.message_type == d.xdndEnter) {
        auto data = std::make_shared<dragdrop::DesktopDragData>();
        data->targets = d.XdndTypes(message);
        data->fetch = [this](const std::string& target, std::string* bytes) {
            Atom atom;
            {
                std::lock_guard lock(impl_->mutex);
                atom = XInternAtom(impl_->dpy, target.c_str(), False);
            }
            return ReadSelection(impl_->xdndSelection, atom, bytes, kXdndReadMs);
        };
        d.incoming = {source, {}, 0, std::move(data)};
        return;
    }
    if (source != d.incoming.source || !d.incoming.data)
        return;
    auto data = d.incoming.data;
    if (message.message_type == d.xdndPosition) {
        long packed = message.data.l[2];
        POINT at{static_cast<SHORT>((packed >> 16) & 0xFFFF), static_cast<SHORT>(packed & 0xFFFF)};
        // The source asks for one action; a move may always become a copy.
        auto asked = static_cast<Atom>(message.data.l[4]);
        DWORD allowed = asked == d.xdndActionMove ? DROPEFFECT_COPY | DROPEFFECT_MOVE : DROPEFFECT_COPY;
        d.incoming.at = at;
        d.incoming.allowed = allowed;
        actions.push_back([this, onWindowThread, data, at, allowed, source, window] {
            onWindowThread([this, data, at, allowed, source, window] {
                DWORD effect = dragdrop::DesktopDragOver(data, at, MK_LBUTTON, allowed);
                std::lock_guard lock(impl_->mutex);
                // Bit 1: positions are wanted all over the window, whose children may differ.
                impl_->SendXdnd(source, impl_->xdndStatus, window, (effect ? 1 : 0) | 2, 0, 0, impl_->ActionOf(effect));
            });
        });
    } else if (message.message_type == d.xdndLeave) {
        d.incoming = {};
        actions.push_back([onWindowThread] { onWindowThread([] { dragdrop::DesktopDragLeave(); }); });
    } else if (message.message_type == d.xdndDrop) {
        POINT at = d.incoming.at;
        DWORD allowed = d.incoming.allowed;
        d.incoming = {};
        actions.push_back([this, onWindowThread, data, at, allowed, source, window] {
            onWindowThread([this, data, at, allowed, source, window] {
                DWORD effect = dragdrop::DesktopDrop(data, at, 0, allowed);
                std::lock_guard lock(impl_->mutex);
                impl_->SendXdnd(source, impl_->xdndFinished, window, effect ? 1 : 0,
                                static_cast<long>(impl_->ActionOf(effect)), 0, 0);
            });
        });
    }
}

// Events become actions on the platform's input path, run after the X lock is let go: the
// input path wakes GUI threads that may be waiting for this lock to present.
void X11Screen::EventLoop() {
    Impl& d = *impl_;
    int fd = ConnectionNumber(d.dpy);
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {d.wakePipe[0], POLLIN, 0}};
        bool pending, lossWaits;
        {
            std::lock_guard lock(d.mutex);
            pending = XPending(d.dpy) > 0;
            lossWaits = d.focusLossDue != std::chrono::steady_clock::time_point{};
        }
        if (!pending)
            poll(fds, 2, lossWaits ? 20 : 100);
        char buffer[256];
        while (read(d.wakePipe[0], buffer, sizeof buffer) > 0) {
        }
        std::vector<std::function<void()>> actions;
        auto reloadLayouts = [&] {
            actions.push_back([names = d.ReadLayoutNames()] {
                if (!names.empty())
                    keyboard::InstallLayouts(names);
            });
        };
        {
            std::lock_guard lock(d.mutex);
            if (d.stop)
                return;
            while (XPending(d.dpy) > 0) {
                XEvent ev;
                XNextEvent(d.dpy, &ev);
                // The input method sees key events first; those it takes go no further. Dead
                // keys stay with the program's own layouts, which compose them as before.
                bool deadKey = false;
                if (d.im && (ev.type == KeyPress || ev.type == KeyRelease)) {
                    const KeySym sym = XkbKeycodeToKeysym(d.dpy, static_cast<KeyCode>(ev.xkey.keycode),
                                                          static_cast<int>((ev.xkey.state >> 13) & 3),
                                                          (ev.xkey.state & ShiftMask) ? 1 : 0);
                    deadKey = sym >= 0xFE50 && sym <= 0xFE8F;
                }
                if (d.im && !deadKey && XFilterEvent(&ev, None))
                    continue;
                HWND hwnd = d.HwndOf(ev.xany.window);
                if (ev.type == KeyPress && hwnd && !deadKey) {
                    auto surface = d.surfaces.find(hwnd);
                    XIC ic = surface != d.surfaces.end() ? surface->second.ic : nullptr;
                    // Text the method committed (a finished compose sequence, a method's
                    // conversion) comes without a key of its own: it goes in as text.
                    if (ic) {
                        char text[256];
                        KeySym sym = NoSymbol;
                        Status status = 0;
                        const int length = Xutf8LookupString(ic, &ev.xkey, text, sizeof text - 1, &sym, &status);
                        const bool chars = (status == XLookupChars || status == XLookupBoth) && length > 0;
                        if (chars && (status == XLookupChars || ev.xkey.keycode == 0)) {
                            actions.push_back([committed = Utf8ToUtf16(text, length)] {
                                user::InjectCommittedText(committed);
                            });
                            continue;
                        }
                    }
                }
                switch (ev.type) {
                    case KeyPress:
                    case KeyRelease: {
                        unsigned keycode = ev.xkey.keycode, group = (ev.xkey.state >> 13) & 3;
                        bool numLock = ev.xkey.state & Mod2Mask, up = ev.type == KeyRelease;
                        // A key the compiled layout lacks (xdotool remaps a spare key code for
                        // characters the layout has not) types its character as a packet.
                        KeySym keysym = XkbKeycodeToKeysym(d.dpy, static_cast<KeyCode>(keycode), static_cast<int>(group),
                                                           (ev.xkey.state & ShiftMask) ? 1 : 0);
                        actions.push_back([keycode, group, numLock, up, keysym] {
                            size_t active = 0;
                            auto layouts = keyboard::InstalledLayouts(&active);
                            if (layouts.empty())
                                return;
                            size_t index = std::min<size_t>(group, layouts.size() - 1);
                            if (index != active)
                                keyboard::ActivateLayoutIndex(index);
                            const keyboard::KeyCode& key = layouts[index]->Key(keycode);
                            BYTE vk = numLock ? key.vkNumLock : key.vk;
                            if (uint32_t own = layouts[index]->Keysym(keycode, 0); vk && own) {
                                // AltGr arrives as Ctrl+Right Alt, as Windows makes it.
                                bool altGr = own == XKB_KEY_ISO_Level3_Shift;
                                if (altGr && !up)
                                    user::InjectKey(VK_LCONTROL, false, 0x1D, false);
                                user::InjectKey(vk, up, key.scan, key.extended);
                                if (altGr && up)
                                    user::InjectKey(VK_LCONTROL, true, 0x1D, false);
                                return;
                            }
                            uint32_t c = xkb_keysym_to_utf32(static_cast<uint32_t>(keysym));
                            if (c && c < 0x10000)
                                user::InjectPacket(static_cast<char16_t>(c), up);
                            else if (vk)
                                user::InjectKey(vk, up, key.scan, key.extended);
                        });
                        break;
                    }
                    case ButtonPress:
                    case ButtonRelease: {
                        POINT pt{ev.xbutton.x_root, ev.xbutton.y_root};
                        unsigned button = ev.xbutton.button;
                        bool up = ev.type == ButtonRelease;
                        actions.push_back([pt, button, up] {
                            user::InjectMouseMove(pt);
                            if (button == 4 || button == 5) {
                                if (!up)
                                    user::InjectWheel(button == 4 ? 120 : -120, pt);
                            } else if (button >= 1 && button <= 3) {
                                // X numbers the middle button 2; ours is 3.
                                user::InjectMouseButton(button == 1 ? 1 : button == 2 ? 3 : 2, up, pt);
                            }
                        });
                        break;
                    }
                    case MotionNotify: {
                        POINT pt{ev.xmotion.x_root, ev.xmotion.y_root};
                        actions.push_back([pt] { user::InjectMouseMove(pt); });
                        break;
                    }
                    case Expose:
                        if (hwnd)
                            d.PutPixels(d.surfaces[hwnd], ev.xexpose.x, ev.xexpose.y, std::min(ev.xexpose.width, d.surfaces[hwnd].width - ev.xexpose.x),
                                        std::min(ev.xexpose.height, d.surfaces[hwnd].height - ev.xexpose.y));
                        break;
                    case FocusIn:
                        // Keys released while another client held the keyboard (the window
                        // manager's Alt+Tab) were never seen here: the program lets them go.
                        if (hwnd && ev.xfocus.detail != NotifyPointer)
                            actions.push_back([keyDown = d.HeldModifierKeys()] {
                                user::DesktopKeysSettled([&](BYTE vk) { return keyDown.count(vk) != 0; });
                            });
                        [[fallthrough]];
                    case FocusOut:
                        if (auto surface = d.surfaces.find(hwnd); hwnd && surface != d.surfaces.end() && surface->second.ic) {
                            if (ev.type == FocusIn)
                                XSetICFocus(surface->second.ic);
                            else
                                XUnsetICFocus(surface->second.ic);
                        }
                        // Grabs (a window manager's switcher) and pointer focus are passing states.
                        if (ev.xfocus.mode == NotifyNormal || ev.xfocus.mode == NotifyWhileGrabbed)
                            if (ev.xfocus.detail != NotifyPointer && ev.xfocus.detail != NotifyInferior)
                                d.focusMoved = true;
                        break;
                    case ConfigureNotify:
                        if (hwnd && ev.xconfigure.window == ev.xconfigure.event) {
                            Impl::Surface& s = d.surfaces[hwnd];
                            int x = ev.xconfigure.x, y = ev.xconfigure.y;
                            Window child = 0;
                            // A frame's window manager reports real configures relative to the
                            // frame, and its synthetic ones in root coordinates.
                            if (!ev.xconfigure.send_event && s.parent != d.root)
                                XTranslateCoordinates(d.dpy, s.xid, d.root, 0, 0, &x, &y, &child);
                            RECT r{x, y, x + ev.xconfigure.width, y + ev.xconfigure.height};
                            auto echo = std::find_if(s.requested.begin(), s.requested.end(),
                                                     [&](const RECT& q) { return EqualRect(&q, &r); });
                            if (echo != s.requested.end()) {
                                s.requested.erase(s.requested.begin(), echo + 1);
                            } else {
                                s.requested.clear();
                                if (!EqualRect(&r, &s.known)) {
                                    s.known = r;
                                    RECT placed = s.framed ? Grow(r, s.extents) : r;
                                    actions.push_back([hwnd, placed] { user::DesktopPlace(hwnd, placed); });
                                }
                            }
                        }
                        break;
                    case ReparentNotify:
                        if (hwnd)
                            d.surfaces[hwnd].parent = ev.xreparent.parent;
                        break;
                    case DestroyNotify: {
                        Window gone = ev.xdestroywindow.window;
                        auto& out = d.outgoing;
                        out.erase(std::remove_if(out.begin(), out.end(),
                                                 [&](const Impl::Outgoing& o) { return o.requestor == gone; }),
                                  out.end());
                        break;
                    }
                    case UnmapNotify:
                        if (hwnd)
                            d.surfaces[hwnd].mapped = false;
                        break;
                    case MapNotify:
                        if (hwnd)
                            d.surfaces[hwnd].mapped = true;
                        if (hwnd && !d.startupId.empty() && !d.surfaces[hwnd].overrideRedirect)
                            d.EndStartupNotification();
                        if (hwnd && d.surfaces[hwnd].focusOnMap) {
                            d.surfaces[hwnd].focusOnMap = false;
                            d.focused = hwnd;
                            XSetInputFocus(d.dpy, ev.xmap.window, RevertToParent, CurrentTime);
                        }
                        break;
                    case ClientMessage:
                        if (hwnd && ev.xclient.message_type == d.wmProtocols &&
                            static_cast<Atom>(ev.xclient.data.l[0]) == d.wmDelete)
                            actions.push_back([hwnd] { PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); });
                        else if (hwnd)
                            TakeXdndMessage(hwnd, ev, actions);
                        else if (ev.xclient.window == d.clipWindow)
                            d.TakeXdndAnswer(ev.xclient);
                        break;
                    case PropertyNotify:
                        if (hwnd && ev.xproperty.atom == d.netFrameExtents && d.surfaces[hwnd].framed) {
                            // The first report corrects the guess the window was made with: the
                            // program's window rectangle holds and the X window fits inside, so
                            // saved placements do not creep by a frame each run. Later the frame
                            // changes around an X window that stays put.
                            Impl::Surface& s = d.surfaces[hwnd];
                            RECT extents{};
                            if (ev.xproperty.state != PropertyNewValue || !d.ReadFrameExtents(s.xid, &extents))
                                extents = {};
                            d.guessedExtents[s.tool ? 1 : 0] = extents;
                            bool first = !s.extentsReported;
                            s.extentsReported = true;
                            if (!EqualRect(&extents, &s.extents)) {
                                s.extents = extents;
                                RECT placed = Grow(s.known, first ? s.layoutFrame : extents);
                                actions.push_back([hwnd, placed] { user::DesktopPlace(hwnd, placed); });
                            }
                        }
                        if (hwnd && ev.xproperty.atom == d.wmState && !d.surfaces[hwnd].overrideRedirect) {
                            // The window manager minimised or restored the window: the program
                            // hears it as from the caption buttons and the task bar.
                            Impl::Surface& s = d.surfaces[hwnd];
                            long state = ev.xproperty.state == PropertyNewValue ? d.ReadWmState(s.xid) : 0;
                            if (state == IconicState && !s.iconic) {
                                s.iconic = true;
                                actions.push_back([hwnd] { PostMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0); });
                            } else if (state == NormalState && s.iconic) {
                                s.iconic = false;
                                actions.push_back([hwnd] { PostMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0); });
                            }
                        }
                        if (ev.xproperty.window == d.clipWindow && ev.xproperty.atom == d.clipProperty &&
                            ev.xproperty.state == PropertyNewValue && d.clipIncr && !d.clipReplied)
                            d.TakeIncrChunk();
                        if (ev.xproperty.state == PropertyDelete && !d.outgoing.empty())
                            d.ContinueOutgoing(ev.xproperty.window, ev.xproperty.atom);
                        if (ev.xproperty.window == d.root && ev.xproperty.atom == d.xkbRules) {
                            reloadLayouts();
                        }
                        break;
                    case MappingNotify:
                        XRefreshKeyboardMapping(&ev.xmapping);
                        break;
                    case SelectionRequest:
                        d.AnswerSelectionRequest(ev.xselectionrequest);
                        break;
                    case SelectionClear:
                        if (ev.xselectionclear.selection == d.clipboard) {
                            d.owner = false;
                            d.owned.clear();
                            // Without XFixes this is the only word that another program took it.
                            if (d.xfixesEventBase < 0)
                                actions.push_back([] { clipboard::DesktopClipboardChanged(); });
                        }
                        break;
                    case SelectionNotify:
                        if (ev.xselection.requestor == d.clipWindow)
                            d.TakeSelectionReply(ev.xselection);
                        break;
                    default:
                        if (d.xfixesEventBase >= 0 && ev.type == d.xfixesEventBase + XFixesSelectionNotify) {
                            const auto& change = reinterpret_cast<const XFixesSelectionNotifyEvent&>(ev);
                            if (change.owner != d.clipWindow)
                                actions.push_back([] { clipboard::DesktopClipboardChanged(); });
                        }
                        if (d.xkbEventBase >= 0 && ev.type == d.xkbEventBase) {
                            const auto& xkb = reinterpret_cast<const XkbEvent&>(ev);
                            if (xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbMapNotify) {
                                reloadLayouts();
                            } else if (xkb.any.xkb_type == XkbStateNotify && (xkb.state.changed & XkbGroupStateMask)) {
                                size_t group = static_cast<size_t>(xkb.state.group);
                                actions.push_back([group] { keyboard::ActivateLayoutIndex(group); });
                            }
                        }
                        break;
                }
            }
            if (d.focusMoved || d.focusLossDue != std::chrono::steady_clock::time_point{})
                SettleFocus(actions, !d.focusMoved);
            XFlush(d.dpy);
        }
        for (auto& action : actions)
            action();
    }
}

// A focus notice holds while the program has activated nothing since the server was asked.
std::function<bool()> X11Screen::StillSo(unsigned serial) {
    return [this, serial] {
        std::lock_guard lock(impl_->mutex);
        return impl_->programChoices == serial;
    };
}

// Called with the X lock held. Focus passing between two of our windows goes out as a focus
// change then a focus in, possibly in different reads, and a hidden window drops the focus
// before the program gives it to the next one: a loss is told only when it lasts.
void X11Screen::SettleFocus(std::vector<std::function<void()>>& actions, bool final) {
    Impl& d = *impl_;
    d.focusMoved = false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d.dpy, &focus, &revert);
    HWND now = d.HwndOf(focus);
    auto idle = std::chrono::steady_clock::time_point{};
    if (now) {
        d.focusLossDue = idle;
        if (now != d.focused) {
            d.focused = now;
            actions.push_back([this, now, serial = d.programChoices] { user::DesktopFocus(now, StillSo(serial)); });
        }
        return;
    }
    if (!d.focused) {
        d.focusLossDue = idle;
        return;
    }
    auto clock = std::chrono::steady_clock::now();
    if (d.focusLossDue == idle || !final) {
        if (d.focusLossDue == idle)
            d.focusLossDue = clock + std::chrono::milliseconds(60);
        return;
    }
    if (clock < d.focusLossDue)
        return;
    d.focusLossDue = idle;
    d.focused = nullptr;
    actions.push_back([this, serial = d.programChoices] { user::DesktopFocus(nullptr, StillSo(serial)); });
}

}  // namespace platform::backend
