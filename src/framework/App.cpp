/*
 * Runs a windowed program from one hidden application window and a loop that handles one message
 * at a time. Constructing the object publishes it in App and creates that window, whose messages
 * then pass through the registered hooks before the built-in handling. The loop takes a queued
 * message, offers it to the key, hint and MDI filters and dispatches what none of them claims;
 * with an empty queue it does idle work and sleeps. Exceptions from either path end in one
 * reporting routine. Top-most windows are lowered and raised in counted pairs, so each lowering
 * needs a matching raise.
 */
#include "framework/App.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "framework/forms/Forms.h"
#include "framework/forms/Hints.h"
#include "framework/Themes.h"
#include "framework/Threads.h"
#include "framework/Utf8.h"
#include "platform/Dialogs.h"
#include "platform/Keyboard.h"
#include "platform/Menus.h"
#include "platform/ServicePorts.h"

TApp* App = nullptr;

namespace {
// The default lets the pointer below be called without a null test, and its address also marks the
// port as not yet wired.
bool NeverCustomizing() {
    return false;
}
}  // namespace

bool (*ToolbarsBeingCustomized)() = NeverCustomizing;
QUILLORA_SERVICE_PORT(ToolbarsBeingCustomized, ToolbarsBeingCustomized != NeverCustomizing);
// The main window's icon is the application's, set by the program before its windows exist.
QUILLORA_SERVICE_PORT(TApp::Icon, App && App->Icon);

// ---- The cursor table

namespace {

// Resource names of the program's cursors by index; nullptr marks the system cursors.
constexpr const char* kCursorNames[kCursorCount + 1] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 0-7
    "DragText", nullptr, "ItCar", "SelLine", "DupText", "FBrNormCar", "FBrItCar", "FBrNormArr",
    "FBrSelLine", "Hand", "Fist", "MagnGlass", nullptr,  // 16-20
    "HltNormCar", "HltItCar", "HltNormArr", "HltSelLine", "FntClrNormCar", "FntClrItCar",
    "FntClrNormArr", "FntClrSelLine", "FmtPick", "WhlScl00", "WhlScl01", "WhlScl02",  // 21-32
    "WhlScl10", "WhlScl11", "WhlScl12", "WhlScl20", "WhlScl21", "WhlScl22", "WhlScl11Stat",
    "DragRmv", "ShiftHor", "SelBul", "Footnote", "HideWhiteSpace", "ShowWhiteSpace",  // 33-45
    "SelectTableCell", "FBrSelCell", "HltSelCell", "FntClrSelCell", "SelectTableCol", "FBrSelCol",
    "HltSelCol", "FntClrSelCol", "HSplit", "VSplit", "MoveTable", "SpotlightCaret", "SelectPic",
    "MovePic", "MoveAnchor", "AddWrapPoint", "DelWrapPoint", "MoveWrapPoint",  // 46-63
};

// Gives ids for the entries that the name table leaves null, apart from 0. A new null entry there
// needs a case here, or its id comes out as 0.
std::uintptr_t SystemCursorId(int index) {
    switch (index) {
    case 1: return 32512;
    case 2: return 32643;
    case 3: return 32645;
    case 4: return 32642;
    case 5: return 32644;
    case 6: return 32514;
    case 7: return 32648;
    case 9: return 32513;
    case 20: return 32649;
    default: return 0;
    }
}

}  // namespace

// An index outside 0 to 63 gives nullptr, the same answer as a system cursor.
const char* CursorResourceName(int index) {
    return index >= 0 && index <= kCursorCount ? kCursorNames[index] : nullptr;
}

// The index goes into both arrays unchecked, so the caller must keep it within 0 to 63. A load
// that fails leaves the cache entry null and is tried again on the next call.
HCURSOR TApp::CursorHandle(int index) {
    if (!CursorCache[index]) {
        // A named cursor comes from the program's own module, a system one from a null module with
        // its id in place of a name. Index 17 loads "Hand"; index 6 has no name and loads id
        // 32514.
        if (const char* name = kCursorNames[index])
            CursorCache[index] = LoadCursorA(GetModuleHandleW(nullptr), name);
        else
            CursorCache[index] = LoadCursorA(nullptr, reinterpret_cast<const char*>(SystemCursorId(index)));
    }
    return CursorCache[index];
}

// ---- Creation

TApp::TApp() {
    // Set before anything else, so that code running while the windows below are made already
    // finds the object.
    App = this;
    HintWindow = THintWindow::Create(nullptr);
    HintWindowClass = THintWindow::Create;
    HintWindow->Color = clInfoBk;
    Active = true;
    // Turns a lambda bound to this object into a plain window procedure. It must outlive the
    // window that uses it.
    windowProcThunk_ = platform::NewWindowProcThunk(
        [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return AppWindowProc(hwnd, msg, wParam, lParam); });
    WNDCLASSW existing;
    // A class name can be registered only once per module, so an existing registration is reused.
    if (!GetClassInfoW(nullptr, u"TApp", &existing)) {
        WNDCLASSW wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TApp";
        RegisterClassW(&wc);
    }
    Handle = CreateWindowExW(0, u"TApp", u"", WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                             0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // The class itself has the default procedure, so messages sent during creation do not reach
    // AppWindowProc. Handle is already set at this point, which HandleAppMessage relies on for its
    // default processing.
    SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(windowProcThunk_));
    // The lambda captures nothing and finds the object through App, so it does nothing once App is
    // null.
    platform::SetDispatchExceptionHandler([](std::exception_ptr error) {
        if (App)
            App->ReportException(nullptr, error);
    });
    previousFatalSink_ = SetFatalMessageSink([](const std::u16string& text) { ShowErrorBox(text); });
}

TApp::~TApp() {
    Active = false;
    DropHint();
    delete HintWindow;
    HintWindow = nullptr;
    platform::SetDispatchExceptionHandler(nullptr);
    SetFatalMessageSink(previousFatalSink_);
    // Destroying the window still sends it messages, which run through the thunk; the thunk may be
    // freed only afterwards.
    if (Handle)
        DestroyWindow(Handle);
    Handle = nullptr;
    platform::FreeWindowProcThunk(windowProcThunk_);
    ReenableWindows(DisabledWindows);
    if (App == this)
        App = nullptr;
}

// One control can hold several of these roles at once, so every pointer is compared on its own. A
// hint source goes through DropHint rather than just being cleared. FormList and ModalStack are
// not touched here.
void TApp::ForgetControl(TControl* control) {
    if (MainWindowForm == control)
        MainWindowForm = nullptr;
    if (ControlUnderMouse == control)
        ControlUnderMouse = nullptr;
    if (FocusedControl == control)
        FocusedControl = nullptr;
    if (FocusedForm == control)
        FocusedForm = nullptr;
    if (ActivatedForm == control)
        ActivatedForm = nullptr;
    if (HintSource == control)
        DropHint();
}

// ---- The loop

void TApp::HandleOneMessage() {
    // The idle pass sleeps until something arrives, so this call can block. The message that wakes
    // it is handled by the next call.
    if (!TakeQueuedMessage())
        IdlePass();
}

void TApp::DrainMessages() {
    while (TakeQueuedMessage()) {
    }
}

void TApp::IdlePass() {
    POINT point{0, 0};
    GetCursorPos(&point);
    TControl* under = FindControlAtPoint(point, true);
    TControl* captor = MouseCaptor();
    // While a control has captured the mouse, only that control is told of entering or leaving. If
    // A holds the capture and the pointer moves from A to B, A gets its leave but B gets no enter.
    if (under != ControlUnderMouse) {
        if (ControlUnderMouse && (!captor || captor == ControlUnderMouse))
            ControlUnderMouse->Deliver(CM_MOUSELEAVE);
        // Changed between the two deliveries: a leave handler still sees the old control here, an
        // enter handler the new one.
        ControlUnderMouse = under;
        if (under && (!captor || captor == under))
            under->Deliver(CM_MOUSEENTER);
    }
    if (!ControlUnderMouse)
        DropHint();
    if (IdleHandler) {
        try {
            IdleHandler();
        } catch (const Exception&) {
            ReportException(this);
        }
    }
    // Waits for the next message; a worker thread's request to run code here wakes the wait
    // too and is served at once.
    CheckSynchronize();
    HANDLE requests = SynchronizeEvent();
    // WAIT_OBJECT_0 means the worker threads' event. A queued message gives WAIT_OBJECT_0 + 1 and
    // simply ends the pass.
    if (MsgWaitForMultipleObjects(1, &requests, FALSE, INFINITE, QS_ALLEVENTS) == WAIT_OBJECT_0)
        CheckSynchronize();
}

bool TApp::TakeQueuedMessage() {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        return false;
    // Quitting counts as a message taken, so the result is true; whoever runs the loop must look
    // at Terminated.
    if (msg.message == WM_QUIT) {
        Terminated = true;
        return true;
    }
    if (msg.message == CM_RELEASE) {
        // A form freeing itself later goes here, outside any procedure of its own.
        if (auto* form = dynamic_cast<TForm*>(ControlOfWindow(msg.hwnd))) {
            delete form;
            return true;
        }
    }
    try {
        // Comes first because it may change the message's window and number, and everything after
        // it must see the final form.
        RouteUnfocusedKey(msg);
        bool handled = false;
        if (MessageHandler)
            MessageHandler(msg, handled);
        // Runs even when MessageHandler has handled the message, so hints still react to it.
        FilterHintMessage(msg);
        // The filters run in this order and the first to claim the message ends its handling. A
        // claimed key is not translated either, so it produces no character message.
        if (!handled && !FilterMdiAccelerator(msg) && !FilterKeyMessage(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    } catch (...) {
        ReportException(this);
    }
    return true;
}

bool TApp::FilterMdiAccelerator(MSG& msg) {
    if (!MainWindowForm || MainWindowForm->FormStyle != fsMDIForm || !FocusedForm ||
        FocusedForm->FormStyle != fsMDIChild || ToolbarsBeingCustomized())
        return false;
    // Ctrl+Shift+Tab is kept from the system's MDI accelerators and goes on to FilterKeyMessage.
    // The match is exact: with Alt held as well it does not apply.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && KeyDataToShift(msg.lParam) == (ssShift | ssCtrl))
        return false;
    return TranslateMDISysAccel(MainWindowForm->ClientHandle, &msg) != FALSE;
}

// Alt and F10 themselves stay system keys, since they are what opens a menu bar. Nothing is
// changed while a window has the focus or the mouse capture.
void TApp::RouteUnfocusedKey(MSG& msg) {
    // With no focus the system sends keys to the active window as system keys, which a menu
    // bar reads as its letters; only a key with Alt held (bit 29) is really one.
    if ((msg.message != WM_SYSKEYDOWN && msg.message != WM_SYSKEYUP) || (msg.lParam & (1 << 29)) ||
        msg.wParam == VK_MENU || msg.wParam == VK_F10 || GetFocus() || GetCapture())
        return;
    auto* form = dynamic_cast<TForm*>(ControlOfWindow(msg.hwnd));
    if (!form || !IsWindowVisible(msg.hwnd) || !IsWindowEnabled(msg.hwnd))
        return;
    form->SetWindowFocus();
    // If the form could not take the focus, the message goes on unchanged as a system key.
    if (HWND focus = GetFocus()) {
        msg.hwnd = focus;
        msg.message = msg.message == WM_SYSKEYDOWN ? WM_KEYDOWN : WM_KEYUP;
    }
}

// Offers a keyboard message to its target window first, renumbered by CN_BASE: WM_KEYDOWN arrives
// as CN_BASE + WM_KEYDOWN. A nonzero answer means the key was used up and must not be dispatched.
// No offer is made during mouse capture.
bool TApp::FilterKeyMessage(MSG& msg) {
    if (msg.message < WM_KEYDOWN || msg.message > 0x108 || GetCapture())
        return false;
    HWND target = msg.hwnd;
    // Keys aimed at the MDI client window are offered to the main form instead.
    if (MainWindowForm && MainWindowForm->ClientHandle && target == MainWindowForm->ClientHandle)
        target = MainWindowForm->Handle();
    return target && SendMessageW(target, msg.message + CN_BASE, msg.wParam, msg.lParam) != 0;
}

// ---- The application window

LRESULT TApp::AppWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage message{msg, wParam, lParam, 0};
    try {
        // Walks a copy, because a hook may add or remove hooks while it runs and so invalidate
        // iterators of the real list.
        for (const TWindowHook& hook : std::vector<TWindowHook>(windowHooks_))
            if (hook.Code(hook.Data, message))
                return message.Result;
        HandleAppMessage(message);
    } catch (...) {
        ReportException(this);
    }
    return message.Result;
}

void TApp::HandleAppMessage(TMessage& m) {
    auto byDefault = [&] { m.Result = DefWindowProcW(Handle, m.Msg, m.WParam, m.LParam); };
    switch (m.Msg) {
    case WM_SETFOCUS:
        // Posted rather than done here, so the focus moves on only after the current focus change
        // is complete. By the time CM_ENTER arrives the focus may have gone elsewhere, hence the
        // test there.
        PostMessageW(Handle, CM_ENTER, 0, 0);
        byDefault();
        break;
    case CM_ENTER:
        if (!IsIconic(Handle) && GetFocus() == Handle)
            if (HWND focusable = FindFocusableWindow(nullptr))
                SetFocus(focusable);
        break;
    case WM_ENABLE:
        if (m.WParam) {
            RaiseTopMostWindows();
            ReenableWindows(DisabledWindows);
            DisabledWindows = nullptr;
            byDefault();
        } else {
            byDefault();
            // A repeated disable must not build a second list, which would overwrite the first and
            // leave its windows disabled.
            if (!DisabledWindows) {
                DisabledWindows = DisableThreadWindows(Handle);
                LowerTopMostWindows(true);
            }
        }
        break;
    case WM_CLOSE:
        if (MainWindowForm)
            MainWindowForm->Close();
        break;
    case WM_ERASEBKGND:
        m.Result = DefWindowProcW(Handle, WM_ICONERASEBKGND, m.WParam, m.LParam);
        break;
    case WM_ENDSESSION:
        // A zero wParam means the session is not ending after all. Otherwise the process ends here
        // and control never returns to the loop.
        if (m.WParam)
            std::exit(0);
        break;
    case WM_ACTIVATEAPP:
        if (Terminated)
            break;
        byDefault();
        // Set before the posted notices, which are handled once the switch is over. This window
        // has no case for either notice, so they reach the hooks and then the default procedure.
        Active = m.WParam != 0;
        if (Active) {
            RaiseTopMostWindows();
            PostMessageW(Handle, CM_ACTIVATE, 0, 0);
        } else {
            LowerTopMostWindows(false);
            PostMessageW(Handle, CM_DEACTIVATE, 0, 0);
        }
        break;
    case WM_CANCELMODE:
        DeliverTo(MainWindowForm, WM_CANCELMODE);
        break;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam itself, so they are masked off before
        // comparing: 0xF022 counts as SC_MINIMIZE, 0xF020.
        if ((m.WParam & 0xFFF0) == SC_MINIMIZE)
            MinimizeApp();
        else if ((m.WParam & 0xFFF0) == SC_RESTORE)
            RestoreApp();
        else
            byDefault();
        break;
    case WM_THEMECHANGED:
        if (ThemeServices)
            ThemeServices->ApplyThemeChange();
        break;
    case CM_APPSYSCOMMAND:
        if (MainWindowForm && MainWindowForm->HasWindow() && IsWindowEnabled(MainWindowForm->Handle()) &&
            IsWindowVisible(MainWindowForm->Handle())) {
            // The focus visits the main form just for the length of the system command, with
            // FocusMovesFollowed off for the whole trip. Result 1 tells the sender the command was
            // passed on; without a visible, enabled main window it stays 0.
            FocusMovesFollowed = false;
            HWND focused = GetFocus();
            SetFocus(MainWindowForm->Handle());
            MainWindowForm->Deliver(WM_SYSCOMMAND, m.WParam, m.LParam);
            SetFocus(focused);
            FocusMovesFollowed = true;
            m.Result = 1;
        }
        break;
    case CM_WINDOWHOOK: {
        // The pair is copied into the list, so the sender's structure has to live only for the
        // length of the call. A nonzero wParam removes the hook, zero adds it.
        const auto* hook = reinterpret_cast<const TWindowHook*>(m.LParam);
        if (m.WParam)
            RemoveWindowHook(hook->Code, hook->Data);
        else
            AddWindowHook(hook->Code, hook->Data);
        break;
    }
    default:
        // A control's colour request comes to its parent; it is sent back to the control named in
        // lParam, whose answer becomes the result.
        if (m.Msg >= WM_CTLCOLORMSGBOX && m.Msg <= WM_CTLCOLORSTATIC)
            m.Result = SendMessageW(reinterpret_cast<HWND>(m.LParam), m.Msg + CN_BASE, m.WParam, m.LParam);
        else
            byDefault();
        break;
    }
}

// Duplicates are not checked: a pair added twice is called twice and needs two removals.
void TApp::AddWindowHook(TWindowHookProc code, void* data) {
    windowHooks_.push_back({code, data});
}

// Both code and data must match. Only the first match goes, and an unknown pair is ignored.
void TApp::RemoveWindowHook(TWindowHookProc code, void* data) {
    for (auto it = windowHooks_.begin(); it != windowHooks_.end(); ++it)
        if (it->Code == code && it->Data == data) {
            windowHooks_.erase(it);
            return;
        }
}

// ---- Top-most windows, minimise and restore

namespace {

struct TopMostWalk {
    TApp* app;
    bool includeHidden;
    // The first window of the application that did not qualify, or null when the walk met none.
    HWND stop = nullptr;
    bool stopped = false;
};

// EnumWindows calls this from the top of the z-order down. Windows of other owners are passed
// over; top-most ones of the application are collected until the first owned window that does not
// qualify, which ends the walk. With includeHidden, hidden windows and the main form qualify too.
BOOL CollectTopMost(HWND hwnd, LPARAM lParam) {
    auto* walk = reinterpret_cast<TopMostWalk*>(lParam);
    TApp* app = walk->app;
    if (GetWindow(hwnd, GW_OWNER) != app->Handle)
        return TRUE;
    bool topMost = (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    bool visible = walk->includeHidden || IsWindowVisible(hwnd);
    bool notMain = walk->includeHidden || !app->MainWindowForm || hwnd != app->MainWindowForm->Handle();
    if (topMost && visible && notMain) {
        app->TopMostWindows.Add(hwnd);
        return TRUE;
    }
    walk->stop = hwnd;
    walk->stopped = true;
    return FALSE;
}

}  // namespace

// Calls nest through TopMostLevel, and only the step from 0 to 1 moves windows.
void TApp::LowerTopMostWindows(bool includeHidden) {
    if (TopMostLevel == 0 && Handle) {
        TopMostWalk walk{this, includeHidden};
        EnumWindows(CollectTopMost, reinterpret_cast<LPARAM>(&walk));
        if (TopMostWindows.Count() > 0) {
            HWND after = HWND_NOTOPMOST;
            // Places the windows just above the one that stopped the walk, by inserting them
            // behind its upper neighbour. If that neighbour is itself top-most, following it would
            // keep them top-most, so HWND_NOTOPMOST stays.
            if (walk.stop) {
                HWND above = GetWindow(walk.stop, GW_HWNDPREV);
                if (above && !(GetWindowLongPtrW(above, GWL_EXSTYLE) & WS_EX_TOPMOST))
                    after = above;
            }
            // Each window is put directly behind the same neighbour, so the last one placed ends
            // highest. Going backwards keeps the order: with A above B, B is placed first and A
            // then lands above it.
            for (int i = TopMostWindows.Count() - 1; i >= 0; --i)
                SetWindowPos(static_cast<HWND>(TopMostWindows[i]), after, 0, 0, 0, 0,
                             SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
        }
    }
    ++TopMostLevel;
}

// Undoes one lowering. After two lowerings the level is 2: the first call makes it 1 and moves
// nothing, the second makes it 0 and restores the windows. Calls beyond that are ignored.
void TApp::RaiseTopMostWindows() {
    if (TopMostLevel == 0)
        return;
    if (--TopMostLevel > 0)
        return;
    for (int i = TopMostWindows.Count() - 1; i >= 0; --i)
        SetWindowPos(static_cast<HWND>(TopMostWindows[i]), HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    // The next walk appends to this list, so it must start empty.
    TopMostWindows.Clear();
}

void TApp::MinimizeApp() {
    // This test and its opposite in RestoreApp keep lowering and raising paired when either is
    // called twice.
    if (IsIconic(Handle))
        return;
    LowerTopMostWindows(false);
    SetActiveWindow(Handle);
    ShowWindow(Handle, SW_MINIMIZE);
}

void TApp::RestoreApp() {
    if (!IsIconic(Handle))
        return;
    SetActiveWindow(Handle);
    ShowWindow(Handle, SW_RESTORE);
    // A main form that is both minimised and hidden would not come back with the application
    // window, so it is shown again in its normal state.
    if (MainWindowForm && MainWindowForm->HasWindow() && IsIconic(MainWindowForm->Handle()) &&
        !IsWindowVisible(MainWindowForm->Handle())) {
        MainWindowForm->SetWindowState(wsNormal);
        MainWindowForm->Show();
    }
    RaiseTopMostWindows();
    if (FocusedControl && FocusedControl->HasWindow())
        SetFocus(FocusedControl->Handle());
}

void TApp::ActivateLastPopup() {
    HWND popup = GetLastActivePopup(Handle);
    // The system returns the window passed in when it has no active popup, so that case is ruled
    // out.
    if (popup && popup != Handle && IsWindowVisible(popup) && IsWindowEnabled(popup))
        SetForegroundWindow(popup);
}

void TApp::SyncAppWindowVisibility() {
    if (!Handle)
        return;
    bool wanted = false;
    // One visible form is enough, so the search stops at the first.
    for (int i = 0; i < FormList.Count() && !wanted; ++i) {
        auto* form = FormList.GetAs<TForm>(i);
        wanted = form->HasWindow() && IsWindowVisible(form->Handle());
    }
    // Touches the window only when its state really changes, and leaves activation, order, place
    // and size alone.
    if (wanted != (IsWindowVisible(Handle) != FALSE))
        SetWindowPos(Handle, nullptr, 0, 0, 0, 0,
                     (wanted ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE |
                         SWP_NOSIZE);
}

// ---- Exceptions

namespace {

std::string Demangled(const char* name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A name that cannot be demangled is shown as it stands.
    std::string result = status == 0 && plain ? plain : name;
    // The demangler allocates its result with malloc, so it is released with free; null is
    // allowed.
    std::free(plain);
    return result;
}

}  // namespace

void TApp::ReportException(TObject* sender, std::exception_ptr error) {
    // Done even without an error to report: a captured mouse would otherwise keep its input from
    // the message box.
    if (HWND captor = GetCapture())
        SendMessageW(captor, WM_CANCELMODE, 0, 0);
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // Caught ahead of Exception, so it ends silently and reaches neither ExceptionHandler nor
        // the error box.
        return;
    } catch (const Exception& e) {
        if (ExceptionHandler)
            ExceptionHandler(sender, error);
        else
            ShowErrorBox(Utf8ToWide(e.Message));
    } catch (const std::exception& e) {
        // Shows the type's name, not its what() text, and does not go through ExceptionHandler.
        ShowErrorBox(Utf8ToWide(Demangled(typeid(e).name())));
    } catch (...) {
        // Covers thrown values of other types: a thrown int is reported as "int". The type is null
        // for an exception foreign to C++.
        const std::type_info* type = abi::__cxa_current_exception_type();
        ShowErrorBox(Utf8ToWide(type ? Demangled(type->name()) : std::string("unknown exception")));
    }
}

void ShowErrorBox(const std::u16string& text) {
    // The box has no owner, so MB_TASKMODAL is what disables the thread's other top-level windows
    // while it is open.
    MessageBoxExW(nullptr, text.c_str(), nullptr, MB_TASKMODAL | MB_ICONERROR, 1033);
}

// ---- Utility windows

namespace {

std::unordered_map<HWND, WNDPROC>& UtilityThunks() {
    // Never deleted, so the map can still be used while static objects are being destroyed at
    // exit.
    static auto* map = new std::unordered_map<HWND, WNDPROC>;
    return *map;
}

}  // namespace

HWND CreateUtilityWindow(platform::WindowProcFunction proc) {
    WNDCLASSW existing;
    bool registered = GetClassInfoW(nullptr, u"TPUtilWindow", &existing) != FALSE;
    // A class registered with some other procedure is replaced, because windows made without a
    // function depend on the default one.
    if (registered && existing.lpfnWndProc != DefWindowProcW) {
        UnregisterClassW(u"TPUtilWindow", nullptr);
        registered = false;
    }
    if (!registered) {
        WNDCLASSW wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TPUtilWindow";
        RegisterClassW(&wc);
    }
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, u"TPUtilWindow", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
    // The function is installed after creation and so does not see the creation messages. A window
    // without one gets no entry in the map.
    if (hwnd && proc) {
        WNDPROC thunk = platform::NewWindowProcThunk(std::move(proc));
        UtilityThunks()[hwnd] = thunk;
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(thunk));
    }
    return hwnd;
}

void DestroyUtilityWindow(HWND hwnd) {
    // The window goes first, since its last messages still run through the thunk freed below.
    DestroyWindow(hwnd);
    auto& thunks = UtilityThunks();
    if (auto it = thunks.find(hwnd); it != thunks.end()) {
        platform::FreeWindowProcThunk(it->second);
        thunks.erase(it);
    }
}
