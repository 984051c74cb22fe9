/*
 * Ties control objects to Win32 windows: creates a window on demand, routes its messages to the
 * object, and finds the control under a screen point. EnsureWindow publishes the control in a
 * global, the window's first message picks it up, and from then on messages run through a thunk
 * into WindowProc and the virtual ControlProc. Deliver enters the same ControlProc without needing
 * a window. A map shared by the functions here leads from a window back to its control; it is
 * filled at that first message and emptied when the window dies.
 */
#include "framework/Controls.h"

#include <algorithm>
#include <unordered_map>

#include "framework/App.h"
#include "framework/Forms.h"
#include "platform/Threads.h"

namespace {

// The window of every control maps back to it; foreign windows are absent.
std::unordered_map<HWND, TControl*>& WindowControls() {
    // Allocated once and not deleted, so the map still exists while static objects are destroyed
    // and a control that dies that late can still erase its entry.
    static auto* map = new std::unordered_map<HWND, TControl*>;
    return *map;
}

// The control whose window is being created: its first message binds the window to it.
TWinControl* g_creating = nullptr;

LRESULT InitialWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace

// ---- TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {}

// Unhooks the control from what may still point at it: the application first, then the parent's
// child list. Without the second step the parent would search and detach a dead child.
TControl::~TControl() {
    if (App)
        App->ForgetControl(this);
    SetParent(nullptr);
}

// The result is 0 unless a procedure on the way sets it, and the call works for controls that have
// no window.
LRESULT TControl::Deliver(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage message{msg, wParam, lParam, 0};
    ControlProc(message);
    return message.Result;
}

void TControl::ControlProc(TMessage& message) {
    switch (message.Msg) {
    case WM_MOUSEMOVE:
        if (App)
            App->TrackHintMouse(this, message);
        break;
    case CM_HINTSHOW:
        if (OnHintShow)
            OnHintShow(message);
        break;
    default:
        break;
    }
}

// Setting the same parent again changes nothing, so the control keeps its place among its
// siblings. Moving to another parent appends it there, which puts it in front for ChildAtPoint.
// Null only detaches.
void TControl::SetParent(TWinControl* parent) {
    if (parent_ == parent)
        return;
    if (parent_) {
        auto& list = parent_->children_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    parent_ = parent;
    if (parent)
        parent->children_.push_back(this);
}

// The bounds are stored even without a window, because FillCreateParams reads them when one is
// made later; an existing window is moved at once.
void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (auto* self = dynamic_cast<TWinControl*>(this); self && self->HasWindow())
        MoveWindow(self->Handle(), left, top, width, height, TRUE);
}

// Adds offsets up the parent chain until a parent with a window supplies a real screen position. A
// control at (10, 20) in a window whose client area starts at (300, 200) gives (310, 220).
POINT TControl::ClientOrigin() const {
    if (!parent_)
        return {left_, top_};
    POINT origin = parent_->ClientOrigin();
    return {origin.x + left_, origin.y + top_};
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    // Iterates over a copy, since each SetParent call erases the child from children_. The
    // children are detached, not deleted; their lifetime belongs to their owner.
    for (TControl* child : std::vector<TControl*>(children_))
        child->SetParent(nullptr);
    // The window must go before the thunk is freed: DestroyWindow still sends messages, and they
    // arrive through the thunk.
    DestroyOwnWindow();
    if (thunk_)
        platform::FreeWindowProcThunk(thunk_);
}

void TWinControl::FillCreateParams(TCreateParams& params) {
    params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (Visible)
        params.Style |= WS_VISIBLE;
    if (!Enabled)
        params.Style |= WS_DISABLED;
    params.X = left_;
    params.Y = top_;
    params.Width = width_;
    params.Height = height_;
    params.ClassName = u"TQControl";
    // Asking the parent for its window first makes creation run from the outermost control
    // inwards, so a child has a parent handle to be created in.
    if (parent_) {
        parent_->EnsureWindow();
        params.WndParent = parent_->Handle();
    }
}

// Does nothing when the window exists. Otherwise handle_ is set by WindowProc during
// CreateWindowExW, not from its return value, so message handlers that run during creation can
// already use it.
void TWinControl::EnsureWindow() {
    if (handle_)
        return;
    TCreateParams params;
    // Must come before g_creating is set, because it may create the parent's window, which uses
    // the same global.
    FillCreateParams(params);
    WNDCLASSW existing;
    if (!GetClassInfoW(nullptr, params.ClassName.c_str(), &existing)) {
        WNDCLASSW wc;
        wc.style = params.ClassStyle;
        wc.lpfnWndProc = InitialWindowProc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = params.Background;
        wc.lpszClassName = params.ClassName.c_str();
        RegisterClassW(&wc);
    }
    // Made once and kept until the destructor, so a window created again after DestroyOwnWindow
    // uses the same binding.
    if (!thunk_)
        thunk_ = platform::NewWindowProcThunk(
            [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return WindowProc(hwnd, msg, wParam, lParam); });
    classProc_ = DefWindowProcW;
    g_creating = this;
    CreateWindowExW(params.ExStyle, params.ClassName.c_str(), params.Caption.c_str(), params.Style, params.X,
                    params.Y, params.Width, params.Height, params.WndParent, nullptr, nullptr, nullptr);
    // InitialWindowProc has normally cleared this already; clearing it here covers a creation that
    // failed before any message came.
    g_creating = nullptr;
}

void TWinControl::DestroyOwnWindow() {
    if (!handle_)
        return;
    // A copy is needed because WM_NCDESTROY, sent inside DestroyWindow, makes WindowProc clear
    // handle_.
    HWND hwnd = handle_;
    DestroyWindow(hwnd);
    WindowControls().erase(hwnd);
    handle_ = nullptr;
}

POINT TWinControl::ClientOrigin() const {
    if (!handle_)
        return TControl::ClientOrigin();
    POINT origin{0, 0};
    ClientToScreen(handle_, &origin);
    return origin;
}

// Walks from the last child added to the first, so the frontmost wins. Right and bottom edges are
// exclusive: a child at left 10 with width 50 covers x from 10 to 59.
TControl* TWinControl::ChildAtPoint(POINT client, bool allowDisabled) const {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        TControl* child = *it;
        if (!child->Visible || (!child->Enabled && !allowDisabled))
            continue;
        if (child->HasOwnWindow() && child->Enabled)
            continue;  // an enabled windowed child is found through its own window
        if (client.x >= child->left_ && client.x < child->left_ + child->width_ && client.y >= child->top_ &&
            client.y < child->top_ + child->height_)
            return child;
    }
    return nullptr;
}

void TWinControl::DefaultHandling(TMessage& message) {
    message.Result = CallWindowProcW(classProc_ ? classProc_ : DefWindowProcW, handle_, message.Msg,
                                     message.WParam, message.LParam);
}

// The base procedure runs first, then the default one. For messages passed on, the default
// procedure's answer replaces a result set earlier.
void TWinControl::ControlProc(TMessage& message) {
    TControl::ControlProc(message);
    if (message.Msg == CM_HINTSHOW || message.Msg >= CN_BASE || (message.Msg >= 0xB000 && message.Msg <= 0xB0FF))
        return;  // the framework's own messages stop here; foreign key notifications answer 0
    if (handle_)
        DefaultHandling(message);
}

LRESULT TWinControl::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!handle_)
        handle_ = hwnd;
    TMessage message{msg, wParam, lParam, 0};
    ControlProc(message);
    // Cleared only after ControlProc, since default handling of this last message still needs
    // handle_. This also covers a window destroyed by Windows along with its parent.
    if (msg == WM_NCDESTROY && handle_ == hwnd) {
        WindowControls().erase(hwnd);
        handle_ = nullptr;
    }
    return message.Result;
}

// ---- TCustomControl

void TCustomControl::ControlProc(TMessage& message) {
    // Painting is answered entirely here. BeginPaint marks the area as painted; without it Windows
    // would keep sending WM_PAINT.
    if (message.Msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(handle_, &ps);
        Paint(dc);
        EndPaint(handle_, &ps);
        message.Result = 0;
        return;
    }
    TWinControl::ControlProc(message);
}

// ---- Finding controls

namespace {

// Receives the first message of a new window, switches the window over to the control's thunk and
// passes that message on, so the control misses nothing. With no control waiting, the window gets
// default handling.
LRESULT InitialWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWinControl* control = g_creating;
    if (!control)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Cleared before the message is forwarded, so a window created while handling it cannot be
    // bound to this control by mistake.
    g_creating = nullptr;
    WNDPROC thunk = reinterpret_cast<WNDPROC>(control->WindowProcBinding());
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(thunk));
    // A child window without an id gets its own handle as id, which tells it apart from its
    // siblings.
    if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) && GetWindowLongPtrW(hwnd, GWLP_ID) == 0)
        SetWindowLongPtrW(hwnd, GWLP_ID, reinterpret_cast<LONG_PTR>(hwnd));
    WindowControls()[hwnd] = control;
    return CallWindowProcW(thunk, hwnd, msg, wParam, lParam);
}

// Compares with the calling thread, so the answer is about the main thread only when asked from
// there.
bool OfMainThread(HWND hwnd) {
    return GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId();
}

}  // namespace

TControl* ControlOfWindow(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    auto& map = WindowControls();
    auto it = map.find(hwnd);
    return it == map.end() ? nullptr : it->second;
}

TControl* FindWindowControl(POINT screen) {
    HWND hwnd = WindowFromPoint(screen);
    // Climbs from the window hit to its parents, so a point on a foreign window inside a control
    // still finds that control.
    if (hwnd && OfMainThread(hwnd))
        for (HWND w = hwnd; w; w = GetParent(w))
            if (TControl* control = ControlOfWindow(w))
                return control;
    // When no control was found, the active MDI child is taken if its client area contains the
    // point.
    if (App && App->MainWindowForm && App->MainWindowForm->FormStyle == fsMDIForm) {
        TForm* child = App->MainWindowForm->ActiveMdiChild();
        if (child && child->HasWindow()) {
            RECT client;
            GetClientRect(child->Handle(), &client);
            POINT p = screen;
            ScreenToClient(child->Handle(), &p);
            if (PtInRect(&client, p))
                return child;
        }
    }
    return nullptr;
}

TControl* FindControlAtPoint(POINT screen, bool allowDisabled) {
    auto* window = dynamic_cast<TWinControl*>(FindWindowControl(screen));
    if (!window)
        return nullptr;
    // Windows gives disabled windows no mouse messages: their children are looked for here.
    for (;;) {
        POINT origin = window->ClientOrigin();
        TControl* child = window->ChildAtPoint({screen.x - origin.x, screen.y - origin.y}, allowDisabled);
        if (!child)
            return window;
        auto* windowed = dynamic_cast<TWinControl*>(child);
        if (!windowed)
            return child;
        window = windowed;
    }
}

TControl* MouseCaptor() {
    return ControlOfWindow(GetCapture());
}
