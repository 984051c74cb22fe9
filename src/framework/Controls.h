// Controls: the base of everything visible (TControl), controls with a window of their own
// (TWinControl) and controls that paint themselves on their window (TCustomControl), with the
// map from a window back to its control and the search for the control under a point.
//
// For now these classes carry what the application object, the loop and the hints rely on:
// bounds, parent, visibility, hint text, message delivery and a lazily created window bound to
// its object. Key routing, alignment, drag and drop and scrolling join them later.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/Components.h"
#include "framework/Graphics.h"
#include "platform/User.h"

// A window message as a control's procedure sees it; the procedure sets Result.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// Component messages between controls ($B000-$B0FF) and the control notification offset.
inline constexpr UINT CM_ACTIVATE = 0xB000;
inline constexpr UINT CM_DEACTIVATE = 0xB001;
inline constexpr UINT CM_MOUSEENTER = 0xB013;
inline constexpr UINT CM_MOUSELEAVE = 0xB014;
inline constexpr UINT CM_ENDHINT = 0xB016;  // never sent here; ends a shown tip
inline constexpr UINT CM_APPSYSCOMMAND = 0xB017;
inline constexpr UINT CM_ENTER = 0xB01A;  // entered by the focus
inline constexpr UINT CM_WINDOWHOOK = 0xB020;
inline constexpr UINT CM_HINTSHOW = 0xB030;
inline constexpr UINT CN_BASE = 0xBC00;

class TWinControl;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    // Calls the control's window procedure with a message record and gives its result.
    LRESULT Deliver(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);
    void SetBounds(int left, int top, int width, int height);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Top-left of the client area in screen coordinates.
    virtual POINT ClientOrigin() const;
    virtual bool HasOwnWindow() const { return false; }

    bool Visible = true;
    bool Enabled = true;
    TColor Color = clWindow;
    int Cursor = 0;    // cursor index, 0 = none of its own
    std::string Hint;  // UTF-8
    // Answers the hint-show message: receives it and sets its result (0 shows the tip).
    std::function<void(TMessage&)> OnHintShow;

protected:
    // The default window procedure of a control.
    virtual void ControlProc(TMessage& message);

    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;

    friend class TWinControl;
};

// Nil-safe delivery: a nil control answers 0.
inline LRESULT DeliverTo(TControl* control, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return control ? control->Deliver(msg, wParam, lParam) : 0;
}

// What a windowed control asks for when its window is made.
struct TCreateParams {
    std::u16string Caption;
    DWORD Style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
    UINT ClassStyle = CS_DBLCLKS;
    std::u16string ClassName;
    HBRUSH Background = nullptr;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    HWND Handle() const { return handle_; }
    bool HasWindow() const { return handle_ != nullptr; }
    bool HasOwnWindow() const override { return true; }
    // Creates the window (and the parent's first) when there is none yet.
    void EnsureWindow();
    void DestroyOwnWindow();
    POINT ClientOrigin() const override;

    const std::vector<TControl*>& Children() const { return children_; }
    // The window procedure bound to this control (valid once a window was asked for).
    WNDPROC WindowProcBinding() const { return thunk_; }
    // The visible child (graphic or windowed) under a point of the client area, the last one
    // added winning; disabled ones only when asked.
    TControl* ChildAtPoint(POINT client, bool allowDisabled) const;

protected:
    virtual void FillCreateParams(TCreateParams& params);
    void ControlProc(TMessage& message) override;
    // The window procedure the window had before the control bound it (its class's).
    void DefaultHandling(TMessage& message);

    HWND handle_ = nullptr;

private:
    friend class TControl;
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    std::vector<TControl*> children_;
    WNDPROC thunk_ = nullptr;
    WNDPROC classProc_ = nullptr;
};

// A windowed control that paints itself.
class TCustomControl : public TWinControl {
public:
    using TWinControl::TWinControl;

protected:
    void ControlProc(TMessage& message) override;
    virtual void Paint(HDC dc) {}
};

// The control that owns a window, nil for none or a foreign window.
TControl* ControlOfWindow(HWND hwnd);
// The control of the window at a screen point, or of the nearest parent window that has one.
TControl* FindWindowControl(POINT screen);
TControl* FindControlAtPoint(POINT screen, bool allowDisabled);
// The control whose window holds the mouse capture.
TControl* MouseCaptor();
