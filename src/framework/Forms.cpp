/*
 * Implements the program's forms and the handling of all top-level windows of the calling thread.
 * A form enters the application's list on construction, but its window is made only when a method
 * such as Show needs it, with FillCreateParams choosing the style. Each focus change passes
 * through RecordFocus, whose counter lets SendKeepingFocus notice a move during a message.
 * DisableThreadWindows and ReenableWindows form a pair: the list returned by the first must be
 * given to the second once, which frees it.
 */
#include "framework/Forms.h"

#include "framework/App.h"
#include "framework/Hints.h"
#include "platform/Keyboard.h"
#include "platform/Menus.h"
#include "platform/Threads.h"

// Only compared for equality before and after a message, so its absolute value has no meaning.
std::uint32_t FocusChangeCount = 0;
bool FocusMovesFollowed = true;

// ---- TForm

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    Visible = false;
    ControlTraits = ctContainer | ctCaptureMouse | ctClicks | ctDoubleClicks;
    // The newest form goes to the front of the list.
    if (App)
        App->FormList.Insert(0, this);
}

TForm::~TForm() {
    // The form leaves both lists before its window is destroyed, so code that walks them meanwhile
    // does not meet a half-destroyed form. The application window is synchronised last, when the
    // list is already up to date.
    if (App) {
        App->FormList.Remove(this);
        App->ModalStack.Remove(this);
    }
    DestroyOwnWindow();
    if (App) {
        App->SyncAppWindowVisibility();
        if (App->FormList.Count() == 0 && App->HintWindow)
            App->HintWindow->DropWindow();  // made again with the next tip
    }
}

void TForm::FillCreateParams(TCreateParams& params) {
    TWinControl::FillCreateParams(params);
    params.Caption = Caption;
    params.ClassName = u"TQForm";
    // Win32 takes a system colour as a class background when its index plus one is passed in place
    // of a brush.
    params.Background = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
    if (FormStyle == fsMDIChild) {
        params.Style = WS_CHILD | WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS;
        params.ExStyle = WS_EX_MDICHILD;
        params.WndParent = parent_ ? parent_->Handle() : nullptr;
    } else {
        params.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
        // For a top-level window this handle names the owner, not a parent, so the form stays
        // above the application's window.
        params.WndParent = App ? App->Handle : nullptr;
        if (FormStyle == fsStayOnTop)
            params.ExStyle |= WS_EX_TOPMOST;
    }
    if (Visible)
        params.Style |= WS_VISIBLE;
}

void TForm::ControlProc(TMessage& message) {
    TWinControl::ControlProc(message);
    if (message.Msg == WM_CLOSE)
        message.Result = 0;
}

// The state is read from the window and not stored, which is why SetWindowState must make the
// window first.
TWindowState TForm::WindowState() const {
    if (!HasWindow())
        return wsNormal;
    if (IsIconic(Handle()))
        return wsMinimized;
    return IsZoomed(Handle()) ? wsMaximized : wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
    EnsureWindow();
    ShowWindow(Handle(), state == wsMinimized ? SW_MINIMIZE : state == wsMaximized ? SW_MAXIMIZE : SW_RESTORE);
}

void TForm::Show() {
    // Set before the window is made because FillCreateParams reads it.
    Visible = true;
    EnsureWindow();
    ShowWindow(Handle(), SW_SHOWNORMAL);
    if (App)
        App->SyncAppWindowVisibility();
}

void TForm::Hide() {
    Visible = false;
    if (HasWindow())
        ShowWindow(Handle(), SW_HIDE);
    if (App)
        App->SyncAppWindowVisibility();
}

// Closing the main form only ends the message loop. Other forms are hidden, not deleted, and can
// be shown again.
void TForm::Close() {
    if (App && App->MainWindowForm == this)
        PostQuitMessage(0);
    else
        Hide();
}

TForm* TForm::ActiveMdiChild() const {
    if (FormStyle != fsMDIForm || !ClientHandle)
        return nullptr;
    auto active = reinterpret_cast<HWND>(SendMessageW(ClientHandle, WM_MDIGETACTIVE, 0, 0));
    return dynamic_cast<TForm*>(ControlOfWindow(active));
}

bool TForm::RecordFocus(TWinControl* control) {
    ActiveControl = control;
    ++FocusChangeCount;
    // Buttons follow the focus with their default frame.
    Deliver(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
    return true;
}

// The control is remembered even while the form is hidden; the system focus moves only when the
// form's window is visible.
void TForm::FocusOn(TWinControl* control) {
    if (!control || !Contains(control))
        return;
    ActiveControl = control;
    if (HasWindow() && IsWindowVisible(Handle()) && control->EnsuredHandle())
        SetFocus(control->Handle());
}

// Testing with Contains also covers an active control nested inside the one that goes, which would
// otherwise leave a dangling pointer.
void TForm::ControlRemoving(TWinControl* control) {
    if (ActiveControl && control->Contains(ActiveControl))
        ActiveControl = nullptr;
}

// ---- The thread's windows

namespace {

struct DisableWalk {
    HWND except;
    TDisabledWindow* list;
};

// Only windows that were visible and enabled are listed, so ReenableWindows does not enable one
// that was already disabled before.
BOOL DisableOne(HWND hwnd, LPARAM lParam) {
    auto* walk = reinterpret_cast<DisableWalk*>(lParam);
    if (hwnd != walk->except && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        walk->list = new TDisabledWindow{walk->list, hwnd};
        EnableWindow(hwnd, FALSE);
    }
    return TRUE;
}

struct FocusableWalk {
    HWND except;
    HWND plain = nullptr;
    HWND topMost = nullptr;
};

// Returning FALSE ends the search at the first ordinary window. A topmost one is merely noted and
// the search goes on, so it serves as a fallback.
BOOL ConsiderFocusable(HWND hwnd, LPARAM lParam) {
    auto* walk = reinterpret_cast<FocusableWalk*>(lParam);
    if (hwnd == walk->except || (App && hwnd == App->Handle) || !IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd))
        return TRUE;
    if (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) {
        if (!walk->topMost)
            walk->topMost = hwnd;
        return TRUE;
    }
    walk->plain = hwnd;
    return FALSE;
}

}  // namespace

TDisabledWindow* DisableThreadWindows(HWND except) {
    DisableWalk walk{except, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&walk));
    return walk.list;
}

void ReenableWindows(TDisabledWindow* list) {
    while (list) {
        TDisabledWindow* next = list->Next;
        // A window may have been destroyed since it was listed.
        if (IsWindow(list->Window))
            EnableWindow(list->Window, TRUE);
        delete list;
        list = next;
    }
}

// Returns null when no window of the thread qualifies.
HWND FindFocusableWindow(HWND except) {
    FocusableWalk walk{except};
    EnumThreadWindows(GetCurrentThreadId(), ConsiderFocusable, reinterpret_cast<LPARAM>(&walk));
    return walk.plain ? walk.plain : walk.topMost;
}

// True when RecordFocus did not run while the message was handled.
bool SendKeepingFocus(HWND hwnd, UINT msg) {
    std::uint32_t before = FocusChangeCount;
    SendMessageW(hwnd, msg, 0, 0);
    return FocusChangeCount == before;
}

bool IsAppActive() {
    HWND active = GetActiveWindow();
    return active && GetWindowThreadProcessId(active, nullptr) == GetCurrentThreadId();
}
