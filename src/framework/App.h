// The application object: the hidden application window that owns every top-level form, the
// one-message loop with its filters and idle pass, the focus and activation bookkeeping, the
// cursor table, top-most windows while the program is inactive, exception reports and the
// hint machinery (whose operations live in Hints.cpp).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "framework/Classes.h"
#include "framework/controls/Controls.h"
#include "framework/Exceptions.h"

class TForm;
class TWinControl;
class THintWindow;
struct THintInfo;
struct TDisabledWindow;

// The kind of tip window a control asks for: makes one (owner nil).
using THintWindowClass = THintWindow* (*)(TComponent* owner);

// A hook of the application window: true ends the message's handling (its Result stands).
using TWindowHookProc = bool (*)(void* data, TMessage& message);
struct TWindowHook {
    TWindowHookProc Code = nullptr;
    void* Data = nullptr;
};

// Number of entries of the cursor table; cursor indexes run 1 … kCursorCount.
inline constexpr int kCursorCount = 63;
// The table's resource name of a program cursor, or nullptr for a system cursor (or 0).
const char* CursorResourceName(int index);

class TApp : public TObject {
public:
    TApp();
    ~TApp() override;

    // One message from the queue, or one idle pass when the queue is empty.
    void HandleOneMessage();
    // Takes and handles one queued message; false when there was none.
    bool TakeQueuedMessage();
    // Handles queued messages until the queue is empty.
    void DrainMessages();

    // The cursor of a cursor index (1 … 63), loaded on first use.
    HCURSOR CursorHandle(int index);
    // Clears every reference to a control that is going away.
    void ForgetControl(TControl* control);

    void MinimizeApp();
    void RestoreApp();
    void ActivateLastPopup();
    void LowerTopMostWindows(bool includeHidden);
    void RaiseTopMostWindows();
    void SyncAppWindowVisibility();
    void AddWindowHook(TWindowHookProc code, void* data);
    void RemoveWindowHook(TWindowHookProc code, void* data);
    // Reports an exception caught while handling a message (the current one by default).
    void ReportException(TObject* sender, std::exception_ptr error = std::current_exception());

    // Hints (Hints.cpp).
    void TrackHintMouse(TControl* control, const TMessage& mouseMove);
    void ShowHintAt(POINT screen);
    void HintTimerTick();
    void ArmHintTimer(int interval, int mode);
    void KillHintTimer();
    void HideHintWindow();
    void DropHint();
    void FilterHintMessage(const MSG& msg);

    TControl* ControlUnderMouse = nullptr;
    bool HintRecentlyShown = false;
    std::uint8_t HintTimerMode = 0;  // 0 show, 1 hide
    UINT_PTR HintTimerId = 0;
    int FirstHintDelay = 500;
    int NextHintDelay = 50;
    int HintHideDelay = 15000;
    THintWindow* HintWindow = nullptr;
    THintWindowClass HintWindowClass = nullptr;  // the class HintWindow was made of
    TList TopMostWindows;
    int TopMostLevel = 0;
    TDisabledWindow* DisabledWindows = nullptr;
    std::function<void(TObject* sender, std::exception_ptr error)> ExceptionHandler;
    std::function<void(MSG& msg, bool& handled)> MessageHandler;
    std::function<void()> IdleHandler;
    HCURSOR CursorCache[kCursorCount + 1] = {};
    TList ModalStack;
    HWND Handle = nullptr;
    TForm* MainWindowForm = nullptr;
    HICON Icon = nullptr;
    std::u16string Title;
    TList FormList;
    TWinControl* FocusedControl = nullptr;
    TForm* FocusedForm = nullptr;
    TForm* ActivatedForm = nullptr;
    bool Terminated = false;
    bool Active = false;
    TControl* HintSource = nullptr;

private:
    LRESULT AppWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void HandleAppMessage(TMessage& message);
    void IdlePass();
    bool FilterMdiAccelerator(MSG& msg);
    bool FilterKeyMessage(MSG& msg);
    // A key that reached a form's window while nothing had the focus goes to the form's own
    // focus target as a plain key, instead of being taken for a menu letter.
    void RouteUnfocusedKey(MSG& msg);

    std::vector<TWindowHook> windowHooks_;
    WNDPROC windowProcThunk_ = nullptr;
    FatalMessageSink previousFatalSink_ = nullptr;
};

// The one application object; made at start-up, freed at shut-down.
extern TApp* App;

// Services of higher subsystems the loop asks, wired at start-up.
// Whether the user is customising toolbars (MDI accelerators are off then). Default: never.
extern bool (*ToolbarsBeingCustomized)();

// A hidden tool window of class "TPUtilWindow" whose messages go to the function (or to the
// default procedure without one).
HWND CreateUtilityWindow(platform::WindowProcFunction proc);
void DestroyUtilityWindow(HWND hwnd);

// Shows a text in a task-modal error box without a caption of its own.
void ShowErrorBox(const std::u16string& text);
