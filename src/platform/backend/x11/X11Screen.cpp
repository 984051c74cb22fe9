#include "platform/backend/x11/X11Screen.h"

#include "platform/backend/x11/X11ScreenImpl.h"

namespace platform::backend {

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
    impl->netWmStateMaxVert = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    impl->netWmStateMaxHorz = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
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

    // Xft.dpi is what the desktop's other programs scale by; without it, the screen's size.
    const int screenNumber = DefaultScreen(dpy);
    int dpi = DpiFromScreenSize(DisplayWidth(dpy, screenNumber), DisplayWidthMM(dpy, screenNumber));
    if (const char* resources = XResourceManagerString(dpy))
        dpi = DpiFromResources(resources, dpi);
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
        Impl::Lock lock(*impl_);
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
    Impl::Lock lock(*impl_);
    int screen = DefaultScreen(impl_->dpy);
    return {DisplayWidth(impl_->dpy, screen), DisplayHeight(impl_->dpy, screen)};
}

RECT X11Screen::WorkArea() const {
    Impl::Lock lock(*impl_);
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
    Impl::Lock lock(*impl_);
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
    Impl::Lock lock(*impl_);
    auto it = hwnd ? impl_->surfaces.find(hwnd) : impl_->surfaces.end();
    const bool known = it != impl_->surfaces.end() && it->second.framed;
    // The layout that shows a window comes while it is still hidden. The wait lets the lock
    // go, and the surface may go with it.
    if (known && !(style & WS_VISIBLE)) {
        impl_->AwaitFrame(it->second, exStyle, (style & WS_MAXIMIZE) && !(style & WS_MINIMIZE), lock);
        it = impl_->surfaces.find(hwnd);
    }
    if (extents)
        *extents = it != impl_->surfaces.end() && it->second.framed
                       ? it->second.extents
                       : impl_->guessedExtents[(exStyle & WS_EX_TOOLWINDOW) ? 1 : 0];
    return true;
}

void X11Screen::SurfaceDestroyed(HWND hwnd) {
    Impl::Lock lock(*impl_);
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
    Impl::Lock lock(*impl_);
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
        // The system's largest window (the screen and a border) is no limit of the window's own:
        // less the frame, it kept a full-screen window a frame short of the monitor.
        int cx = static_cast<int>(frame.left + frame.right), cy = static_cast<int>(frame.top + frame.bottom);
        const bool maxWidth = limits.ptMaxTrackSize.x < GetSystemMetrics(SM_CXMAXTRACK);
        const bool maxHeight = limits.ptMaxTrackSize.y < GetSystemMetrics(SM_CYMAXTRACK);
        hints.min_width = std::clamp<int>(limits.ptMinTrackSize.x - cx, 1, SHRT_MAX);
        hints.min_height = std::clamp<int>(limits.ptMinTrackSize.y - cy, 1, SHRT_MAX);
        hints.max_width = maxWidth ? std::clamp<int>(limits.ptMaxTrackSize.x - cx, hints.min_width, SHRT_MAX) : SHRT_MAX;
        hints.max_height = maxHeight ? std::clamp<int>(limits.ptMaxTrackSize.y - cy, hints.min_height, SHRT_MAX) : SHRT_MAX;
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
    // A frame not known yet is asked for, ideally answered before the frame is seen; not for a
    // window to be maximised (see AwaitFrame), whose frame comes with the map.
    if (visible && s.framed && !s.mapped && !s.extentsReported && !s.maximized && !(style & WS_MAXIMIZE))
        impl_->RequestFrame(s);
    if (visible && (style & WS_MINIMIZE) && !s.overrideRedirect) {
        impl_->Iconify(s);
    } else if (visible) {
        impl_->UpdateFullScreen(s, style, exStyle, s.known);
        impl_->UpdateMaximized(s, style, exStyle);
        s.focusOnMap = activate && !s.overrideRedirect;
        s.handOver = None;
        if (s.iconic)
            impl_->Deiconify(s);
        else
            XMapRaised(impl_->dpy, s.xid);
    } else {
        impl_->HandFocusToOwner(s);
        XUnmapWindow(impl_->dpy, s.xid);
    }
    XFlush(impl_->dpy);
    Wake();
}

void X11Screen::SurfaceMoved(HWND hwnd, const RECT& screenRect) {
    DWORD style = 0, exStyle = 0;
    RECT normal{};
    if (user::WindowPtr w = user::PeekWindowObject(hwnd)) {
        style = w->style;
        exStyle = w->exStyle;
        normal = w->normalRect;
    }
    RECT frame = LayoutFrameOf(hwnd);
    Impl::Lock lock(*impl_);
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
    // A place the window manager reported is no word on maximising: the program hears the
    // window manager's maximise or restore after such places, and asking the window manager
    // for the state the program still had undid what the user just did.
    if (!user::FollowingDesktop(hwnd))
        impl_->UpdateMaximized(s, style, exStyle);
    s.layoutFrame = frame;
    // Back from full screen, the window is laid out with the frame given back: what the window
    // manager reports from now on is its own doing again.
    if (s.leavingFullScreen && s.extentsReported && AnyFrame(frame) && EqualRect(&frame, &s.extents))
        s.leavingFullScreen = false;
    // A window mapped maximised stands in its restored place, inside the frame it will have
    // there, until the window manager maximises it, which then knows where to restore it to.
    const bool restoredPlace = s.maximized && !s.mapped && normal.right > normal.left && normal.bottom > normal.top;
    const RECT placing = impl_->PlacingFrame(s, frame, style);
    RECT r = ClampToX11(restoredPlace ? Shrink(normal, s.normalExtentsKnown ? s.normalExtents : placing)
                                      : Shrink(screenRect, placing));
    if (EqualRect(&r, &s.known)) {
        done();
        return;  // the window system following a move the desktop made
    }
    if (user::FollowingDesktop(hwnd) && s.mapped && !s.fixedSize) {
        // Where the window manager put the window: asking it again for the same place, worked
        // out from a frame that was changing meanwhile, moved it back and forth.
        s.known = r;
        done();
        return;
    }
    // Going into full screen the program takes the frame away before the window covers the
    // monitor, and coming back it lays the window out without one before the window manager gives
    // the frame back. Placed by such a layout inside the frame, the X window moved up and left by
    // the frame on the way in (and the window manager brought it back there from full screen), and
    // on the way out it sometimes ended there for good. So it stays put until the layout has a
    // frame again (refitted when the window manager reports the frame) or covers the monitor.
    const bool frameless = !AnyFrame(frame);
    const bool wmFramed = s.framed && s.mapped && s.extentsReported && !s.overrideRedirect;
    if (frameless && wmFramed && !impl_->CoversAMonitor(r)) {
        // The window rectangle still being the window manager's frame around the X window is
        // the frame taken away on the way in. A window restored on its way in (full screen from
        // maximised) stands in its normal frame while the maximised one is still the last
        // reported: compared with that one only, the X window was moved to the window
        // rectangle, and the window manager brought it back there from full screen.
        const RECT framedPlace = Grow(s.known, s.extents);
        const RECT normalPlace = Grow(s.known, s.normalExtents);
        const bool losingFrame = !s.fullScreen && !s.leavingFullScreen && AnyFrame(s.extents) &&
                                 (EqualRect(&screenRect, &framedPlace) ||
                                  (s.normalExtentsKnown && EqualRect(&screenRect, &normalPlace)));
        if ((s.fullScreen || s.leavingFullScreen || losingFrame) && impl_->WindowManagerRuns()) {
            impl_->UpdateFullScreen(s, style, exStyle, r);
            done();
            return;
        }
    }
    bool resized = r.right - r.left != s.known.right - s.known.left || r.bottom - r.top != s.known.bottom - s.known.top;
    s.known = r;
    s.requested.push_back(r);
    if (s.requested.size() > 32)
        s.requested.pop_front();
    if (s.fixedSize && resized)
        impl_->SetFixedSizeHints(s);
    impl_->UpdateFullScreen(s, style, exStyle, r);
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

bool X11Screen::DesktopMaximizes(HWND hwnd) const {
    Impl::Lock lock(*impl_);
    auto it = impl_->surfaces.find(hwnd);
    return it != impl_->surfaces.end() && it->second.maximized;
}

void X11Screen::SurfaceTitle(HWND hwnd, const std::u16string& title) {
    Impl::Lock lock(*impl_);
    auto it = impl_->surfaces.find(hwnd);
    if (it == impl_->surfaces.end())
        return;
    impl_->SetTitle(it->second, title);
    XFlush(impl_->dpy);
}

void X11Screen::SurfaceIcon(HWND hwnd, HICON big, HICON small) {
    std::vector<CursorPixels> icons = IconImages(big, small);
    Impl::Lock lock(*impl_);
    auto it = impl_->surfaces.find(hwnd);
    if (it == impl_->surfaces.end())
        return;
    impl_->SetIcons(it->second.xid, icons);
    XFlush(impl_->dpy);
}

void X11Screen::SurfaceActivated(HWND hwnd) {
    Impl::Lock lock(*impl_);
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
    Impl::Lock lock(*impl_);
    auto it = impl_->surfaces.find(hwnd);
    if (it == impl_->surfaces.end())
        return;
    Impl::Surface& s = it->second;
    s.layoutFrame = frame;
    // The X window shows the surface inside the window manager's frame.
    int dx = static_cast<int>(frame.left), dy = static_cast<int>(frame.top);
    int width = std::clamp(surface.Width() - dx - static_cast<int>(frame.right), 1, static_cast<int>(SHRT_MAX));
    int height = std::clamp(surface.Height() - dy - static_cast<int>(frame.bottom), 1, static_cast<int>(SHRT_MAX));
    RECT area = damage;
    if (width != s.width || height != s.height) {
        impl_->ResizePixels(s, width, height);
        Wake();  // attaching may have read events the event thread has not seen
        area = RECT{0, 0, surface.Width(), surface.Height()};  // the resized pixels start blank
    }
    int left = std::max(0, static_cast<int>(area.left) - dx), top = std::max(0, static_cast<int>(area.top) - dy);
    int right = std::min({width, static_cast<int>(area.right) - dx, surface.Width() - dx});
    int bottom = std::min({height, static_cast<int>(area.bottom) - dy, surface.Height() - dy});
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
        Impl::Lock lock(*impl_);
        own = cursor && !impl_->cursorNames.count(cursor);
    }
    own = own && CursorImage(cursor, &image);
    Impl::Lock lock(*impl_);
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
    Impl::Lock lock(*impl_);
    XWarpPointer(impl_->dpy, None, impl_->root, 0, 0, 0, 0, screen.x, screen.y);
    XFlush(impl_->dpy);
}

bool X11Screen::QueryCursor(POINT* screen) {
    Impl::Lock lock(*impl_);
    ::Window rootReturn = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(impl_->dpy, impl_->root, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        return false;  // the pointer is on another screen
    *screen = POINT{rootX, rootY};
    return true;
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
    Impl::Lock lock(*impl_);
    impl_->pointerGrab = xid;
    impl_->ApplyPointerGrab();
    XFlush(impl_->dpy);
}

void X11Screen::HandOnForeignPresses(bool on) {
    Impl::Lock lock(*impl_);
    if (impl_->handOnPresses == on)
        return;
    impl_->handOnPresses = on;
    if (impl_->pointerGrab)
        impl_->ApplyPointerGrab();
    XFlush(impl_->dpy);
}

void X11Screen::GrabKeyboard(HWND hwnd) {
    Window xid = GrabWindowOf(hwnd);
    Impl::Lock lock(*impl_);
    if (xid)
        XGrabKeyboard(impl_->dpy, xid, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    else
        XUngrabKeyboard(impl_->dpy, CurrentTime);
    XFlush(impl_->dpy);
}

void X11Screen::Beep(UINT) {
    Impl::Lock lock(*impl_);
    XBell(impl_->dpy, 0);
    XFlush(impl_->dpy);
}

void X11Screen::SelectKeyboardGroup(size_t index) {
    Impl::Lock lock(*impl_);
    // Locking the group the server already has sends no state change, so no loop.
    XkbLockGroup(impl_->dpy, XkbUseCoreKbd, static_cast<unsigned>(index));
    XFlush(impl_->dpy);
}

void X11Screen::CaretPlaced(HWND hwnd, POINT client, int height) {
    POINT screen = client;
    if (!ClientToScreen(hwnd, &screen))
        return;
    HWND top = GetAncestor(hwnd, GA_ROOT);
    Impl::Lock lock(*impl_);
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
    Impl::Lock lock(*impl_);
    auto it = impl_->surfaces.find(topLevel);
    if (it == impl_->surfaces.end() || !it->second.spotKnown)
        return false;
    *spot = it->second.spot;
    return true;
}

bool X11Screen::UsesSharedMemory() const {
    Impl::Lock lock(*impl_);
    return impl_->shmAvailable;
}

unsigned long X11Screen::XWindowOf(HWND hwnd) const {
    Impl::Lock lock(*impl_);
    auto it = impl_->surfaces.find(hwnd);
    return it == impl_->surfaces.end() ? 0 : it->second.xid;
}

bool X11Screen::PublishClipboard(std::vector<SelectionItem> items) {
    Impl::Lock lock(*impl_);
    impl_->owned.clear();
    for (SelectionItem& item : items)
        impl_->owned.emplace_back(XInternAtom(impl_->dpy, item.target.c_str(), False), std::move(item.bytes));
    XSetSelectionOwner(impl_->dpy, impl_->clipboard, impl_->clipWindow, CurrentTime);
    impl_->owner = XGetSelectionOwner(impl_->dpy, impl_->clipboard) == impl_->clipWindow;
    Wake();
    return impl_->owner;
}

bool X11Screen::ClipboardIsForeign() {
    Impl::Lock lock(*impl_);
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
    Impl::Lock lock(d);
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
        d.clipCv.wait_until(lock.held(), from + wait);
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
        Impl::Lock lock(*impl_);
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
        Impl::Lock lock(*impl_);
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
    Impl::Lock lock(*impl_);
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
        Impl::Lock lock(*impl_);
        if (!impl_->owner || XGetSelectionOwner(impl_->dpy, impl_->clipboardManager) == None)
            return false;
    }
    return ReadSelection(impl_->clipboardManager, impl_->saveTargets, nullptr, timeoutMs);
}

bool X11Screen::ForeignWindowAt(POINT screen) {
    Impl::Lock lock(*impl_);
    return impl_->ForeignAt(screen);
}

DWORD X11Screen::DragOverDesktop(POINT screen, DWORD allowed, DWORD preferred,
                                 const std::function<std::vector<SelectionItem>()>& render) {
    Impl& d = *impl_;
    bool rendered;
    {
        Impl::Lock lock(d);
        rendered = d.dragOut.active;
    }
    // What the drag carries is rendered on the caller's thread, outside the X lock.
    std::vector<SelectionItem> items = rendered ? std::vector<SelectionItem>{} : render();
    Impl::Lock lock(d);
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
    Impl::Lock lock(*impl_);
    impl_->LeaveOutgoingTarget();
}

DWORD X11Screen::DropOnDesktop(DWORD timeoutMs) {
    Impl& d = *impl_;
    Impl::Lock lock(d);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The answer to the last position decides whether the window takes the drop.
    d.dragCv.wait_until(lock.held(), deadline, [&] { return !d.dragOut.awaitingStatus && !d.dragOut.positionPending; });
    DWORD effect = DROPEFFECT_NONE;
    if (d.dragOut.target && d.dragOut.accepted) {
        d.dragOut.finished = false;
        d.SendXdnd(d.dragOut.target, d.xdndDrop, d.clipWindow, 0, CurrentTime, 0, 0);
        if (d.dragCv.wait_until(lock.held(), deadline, [&] { return d.dragOut.finished; }) && d.dragOut.finishedOk)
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
    Impl::Lock lock(*impl_);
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
                Impl::Lock lock(*impl_);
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
        const DWORD keys = d.DragKeyState();
        d.incoming.at = at;
        d.incoming.allowed = allowed;
        actions.push_back([this, onWindowThread, data, at, allowed, keys, source, window] {
            onWindowThread([this, data, at, allowed, keys, source, window] {
                DWORD effect = dragdrop::DesktopDragOver(data, at, keys, allowed);
                Impl::Lock lock(*impl_);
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
        // The button is up at a drop; Ctrl still held makes dropped files links.
        const DWORD keys = d.DragKeyState() & ~static_cast<DWORD>(MK_LBUTTON);
        d.incoming = {};
        actions.push_back([this, onWindowThread, data, at, allowed, keys, source, window] {
            onWindowThread([this, data, at, allowed, keys, source, window] {
                DWORD effect = dragdrop::DesktopDrop(data, at, keys, allowed);
                Impl::Lock lock(*impl_);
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
    {
        std::lock_guard lock(d.mutex);
        d.eventThread = std::this_thread::get_id();
    }
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {d.wakePipe[0], POLLIN, 0}};
        bool pending;
        std::chrono::steady_clock::time_point due;
        {
            std::lock_guard lock(d.mutex);
            pending = XPending(d.dpy) > 0;
            due = d.focusLossDue;
            const auto held = d.NextHeldDue();
            if (held != std::chrono::steady_clock::time_point{} && (due == decltype(due){} || held < due))
                due = held;
        }
        // The loop sleeps until the server sends something or a thread wakes it (events Xlib
        // queued while another thread held the lock, a stop); only a focus loss waiting to be
        // confirmed and a held configure set a deadline.
        if (!pending) {
            int timeout = -1;
            if (due != std::chrono::steady_clock::time_point{}) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
                timeout = static_cast<int>(std::clamp<long long>(left.count(), 1, 1000));
            }
            poll(fds, 2, timeout);
        }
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
                bool handedOn = false;
                if (ev.type == ButtonPress || ev.type == ButtonRelease || ev.type == MotionNotify)
                    handedOn = d.PassPointerEvent(ev);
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
                // Looked up once: a window without a record (taken away meanwhile) gets none.
                Impl::Surface* const surface = d.SurfaceOf(hwnd);
                if (ev.type == KeyPress && hwnd && !deadKey) {
                    XIC ic = surface ? surface->ic : nullptr;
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
                        const bool capsLock = ev.xkey.state & LockMask;
                        // A key the compiled layout lacks (xdotool remaps a spare key code for
                        // characters the layout has not) types its character as a packet.
                        KeySym keysym = XkbKeycodeToKeysym(d.dpy, static_cast<KeyCode>(keycode), static_cast<int>(group),
                                                           (ev.xkey.state & ShiftMask) ? 1 : 0);
                        actions.push_back([keycode, group, numLock, capsLock, up, keysym] {
                            user::SyncLockKeys(numLock, capsLock);
                            size_t active = 0;
                            auto layouts = keyboard::InstalledLayouts(&active);
                            if (layouts.empty())
                                return;
                            size_t index = std::min<size_t>(group, layouts.size() - 1);
                            if (index != active)
                                keyboard::ActivateLayoutIndex(index, false);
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
                        actions.push_back([pt, button, up, handedOn] {
                            user::InjectMouseMove(pt);
                            if (button == 4 || button == 5) {
                                if (!up)
                                    user::InjectWheel(button == 4 ? 120 : -120, pt);
                            } else if (button >= 1 && button <= 3) {
                                // X numbers the middle button 2; ours is 3. A press handed on
                                // to another program ends our menu but its release goes there.
                                const int ours = button == 1 ? 1 : button == 2 ? 3 : 2;
                                if (handedOn)
                                    user::InjectHandedOnPress(ours, pt);
                                else
                                    user::InjectMouseButton(ours, up, pt);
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
                        if (surface)
                            d.PutPixels(*surface, ev.xexpose.x, ev.xexpose.y, std::min(ev.xexpose.width, surface->width - ev.xexpose.x),
                                        std::min(ev.xexpose.height, surface->height - ev.xexpose.y));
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
                        if (surface && surface->ic) {
                            if (ev.type == FocusIn)
                                XSetICFocus(surface->ic);
                            else
                                XUnsetICFocus(surface->ic);
                        }
                        // Grabs (a window manager's switcher) and pointer focus are passing states.
                        if (ev.xfocus.mode == NotifyNormal || ev.xfocus.mode == NotifyWhileGrabbed)
                            if (ev.xfocus.detail != NotifyPointer && ev.xfocus.detail != NotifyInferior)
                                d.focusMoved = true;
                        break;
                    case ConfigureNotify:
                        if (surface && ev.xconfigure.window == ev.xconfigure.event) {
                            // Inside a frame, a real configure (relative to the frame) is one step
                            // of the window manager's; its synthetic configure, in root coordinates,
                            // tells where the steps ended (see configureHeld).
                            Impl::Surface& s = *surface;
                            const XConfigureEvent& c = ev.xconfigure;
                            s.configureHeld = !c.send_event && s.parent != d.root;
                            if (s.configureHeld)
                                s.heldDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
                            else
                                d.TakeConfigure(hwnd, s, RECT{c.x, c.y, c.x + c.width, c.y + c.height}, actions);
                        }
                        break;
                    case ReparentNotify:
                        if (surface && ev.xreparent.window == ev.xreparent.event)
                            surface->parent = ev.xreparent.parent;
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
                        if (surface) {
                            surface->mapped = false;
                            d.FocusOwnerIfLost(*surface);
                        }
                        break;
                    case MapNotify:
                        if (surface) {
                            Impl::Surface& s = *surface;
                            s.mapped = true;
                            // The last configure before the map is where the window manager put
                            // the window; one still held is taken where the window is now.
                            d.TakeHeldConfigure(hwnd, s, actions);
                            // A window maximised before it was mapped: the window manager may have
                            // listed the state before the map, when its news was not read.
                            if (s.maximizeAsked && d.HeldMaximized(s) == s.maximized)
                                s.maximizeAsked = false;
                            if (s.unmappedPlace && !s.leavingFullScreen)
                                d.TakeServerPlace(hwnd, s, *s.unmappedPlace, actions);
                            s.unmappedPlace.reset();
                        }
                        if (surface && !d.startupId.empty() && !surface->overrideRedirect)
                            d.EndStartupNotification();
                        if (surface && surface->focusOnMap) {
                            surface->focusOnMap = false;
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
                        if (surface && ev.xproperty.atom == d.netFrameExtents && surface->framed)
                            d.TakeFrameReport(hwnd, *surface, ev.xproperty.state != PropertyNewValue, actions);
                        if (surface && ev.xproperty.atom == d.netWmState && surface->mapped && surface->framed &&
                            !surface->overrideRedirect && !surface->fullScreen) {
                            // The window manager maximised or restored the window (its caption
                            // button, a double click, a drag): the program hears it as from
                            // its own caption. In full screen the program holds the window
                            // maximised itself, whatever the window manager lists.
                            if (std::optional<bool> maximized = d.MaximizedByWindowManager(*surface))
                                d.TellOther(*surface, actions,
                                            [hwnd, on = *maximized] { user::DesktopMaximized(hwnd, on); });
                        }
                        if (surface && ev.xproperty.atom == d.wmState && !surface->overrideRedirect) {
                            // The window manager minimised or restored the window: the program
                            // hears it as from the caption buttons and the task bar.
                            Impl::Surface& s = *surface;
                            long state = ev.xproperty.state == PropertyNewValue ? d.ReadWmState(s.xid) : 0;
                            if (state == IconicState && !s.iconic) {
                                s.iconic = true;
                                d.TellOther(s, actions, [hwnd] { PostMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0); });
                            } else if (state == NormalState && s.iconic) {
                                s.iconic = false;
                                d.TellOther(s, actions, [hwnd] { PostMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0); });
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
                                actions.push_back([group] { keyboard::ActivateLayoutIndex(group, false); });
                            }
                        }
                        break;
                }
            }
            const auto now = std::chrono::steady_clock::now();
            for (auto& [hwnd, s] : d.surfaces)
                if (s.configureHeld && s.heldDue <= now)
                    d.TakeHeldConfigure(hwnd, s, actions);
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
        Impl::Lock lock(*impl_);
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
