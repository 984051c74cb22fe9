// Forms: top-level windows owned by the application window, and the program-wide helpers for
// disabling the thread's windows, finding a window to focus and reading shift states.
//
// TForm carries for now what the application object needs of it: its style (plain, MDI frame,
// MDI child), its MDI client window, its window state and closing. Modal runs, activation and
// the form's own key handling join it later.
#pragma once

#include <cstdint>

#include "framework/Controls.h"

enum TFormStyle : std::uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    TFormStyle FormStyle = fsNormal;
    std::u16string Caption;
    // The MDI client window of an MDI frame, once made.
    HWND ClientHandle = nullptr;

    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
    void Show();
    void Hide();
    // Closing the main window ends the program; another form is hidden.
    virtual void Close();
    // The active MDI child of a frame, or nil.
    TForm* ActiveMdiChild() const;

    // Offers a key message of a child to the form first; true when the form used it.
    virtual bool PreviewChildKey(TControl* child, TMessage& message) { return false; }
    // Notes the control that received the window focus; false when a handler moved it meanwhile.
    virtual bool RecordFocus(TWinControl* control);
    // Gives the focus to a control of the form.
    virtual void FocusOn(TWinControl* control);
    // A control of the form is going away: the form lets go of it.
    virtual void ControlRemoving(TWinControl* control);

    TWinControl* ActiveControl = nullptr;
    bool KeyPreview = false;
    int ModalResult = 0;

protected:
    void FillCreateParams(TCreateParams& params) override;
    void ControlProc(TMessage& message) override;
};

// The windows disabled by DisableThreadWindows, as a singly linked list.
struct TDisabledWindow {
    TDisabledWindow* Next;
    HWND Window;
};
// Disables every visible, enabled window of the thread except the given one.
TDisabledWindow* DisableThreadWindows(HWND except);
// Re-enables the listed windows that still exist and frees the list.
void ReenableWindows(TDisabledWindow* list);
// A visible, enabled window of the thread other than the given one and the application window,
// preferring windows that are not top-most; nullptr when there is none.
HWND FindFocusableWindow(HWND except);
// Sends the message (wParam and lParam 0); true when its handler did not move the focus.
bool SendKeepingFocus(HWND hwnd, UINT msg);
// True when the active window belongs to this thread.
bool IsAppActive();

// Counts every focus change a form makes; SendKeepingFocus compares it.
extern std::uint32_t FocusChangeCount;
// Cleared while the application window moves the focus for a forwarded system command: forms
// then ignore activation and focus messages.
extern bool FocusMovesFollowed;
