// Controls: the base of everything visible (TControl), controls with a window of their own
// (TWinControl) with their children, tab order, alignment and key routing, and controls that
// paint themselves on their window (TCustomControl), with the map from a window back to its
// control and the search for the control under a point.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/graphics/Canvas.h"
#include "framework/Components.h"
#include "framework/graphics/Graphics.h"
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
inline constexpr UINT CM_CANCELMODE = 0xB004;
inline constexpr UINT CM_DIALOGKEY = 0xB005;
inline constexpr UINT CM_DIALOGCHAR = 0xB006;
inline constexpr UINT CM_FOCUSCHANGED = 0xB007;
inline constexpr UINT CM_PARENTCOLORCHANGED = 0xB009;
inline constexpr UINT CM_HITTEST = 0xB00A;
inline constexpr UINT CM_VISIBLECHANGED = 0xB00B;
inline constexpr UINT CM_ENABLEDCHANGED = 0xB00C;
inline constexpr UINT CM_COLORCHANGED = 0xB00D;
inline constexpr UINT CM_FONTCHANGED = 0xB00E;
inline constexpr UINT CM_CURSORCHANGED = 0xB00F;
inline constexpr UINT CM_TEXTCHANGED = 0xB012;
inline constexpr UINT CM_MOUSEENTER = 0xB013;
inline constexpr UINT CM_MOUSELEAVE = 0xB014;
inline constexpr UINT CM_ENDHINT = 0xB016;  // never sent here; ends a shown tip
inline constexpr UINT CM_APPSYSCOMMAND = 0xB017;
inline constexpr UINT CM_SHOWINGCHANGED = 0xB019;
inline constexpr UINT CM_ENTER = 0xB01A;  // entered by the focus
inline constexpr UINT CM_EXIT = 0xB01B;
inline constexpr UINT CM_WANTSPECIALKEY = 0xB01E;
inline constexpr UINT CM_WINDOWHOOK = 0xB020;
inline constexpr UINT CM_SYSCOLORCHANGE = 0xB024;
inline constexpr UINT CM_FONTCHANGE = 0xB026;
inline constexpr UINT CM_TABSTOPCHANGED = 0xB028;
inline constexpr UINT CM_CONTROLLISTCHANGE = 0xB02C;
inline constexpr UINT CM_CHILDKEY = 0xB02E;
inline constexpr UINT CM_DRAG = 0xB02F;
inline constexpr UINT CM_HINTSHOW = 0xB030;
inline constexpr UINT CM_RECREATEWND = 0xB033;
inline constexpr UINT CM_INVALIDATE = 0xB034;
inline constexpr UINT CM_CONTROLCHANGE = 0xB036;
inline constexpr UINT CM_CHANGED = 0xB037;
inline constexpr UINT CN_BASE = 0xBC00;
inline constexpr UINT CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
inline constexpr UINT CN_KEYUP = CN_BASE + WM_KEYUP;
inline constexpr UINT CN_CHAR = CN_BASE + WM_CHAR;
inline constexpr UINT CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;
inline constexpr UINT CN_SYSKEYUP = CN_BASE + WM_SYSKEYUP;
inline constexpr UINT CN_SYSCHAR = CN_BASE + WM_SYSCHAR;

// Shift states as bit sets.
using TShiftState = std::uint8_t;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;
inline constexpr TShiftState ssLeft = 8;
inline constexpr TShiftState ssRight = 16;
inline constexpr TShiftState ssMiddle = 32;
inline constexpr TShiftState ssDouble = 64;

TShiftState MouseKeysToShift(WPARAM keys);
TShiftState KeyDataToShift(LPARAM keyData);

enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

// Traits of a control (ControlTraits).
inline constexpr std::uint16_t ctContainer = 1 << 0;       // clips its children, a control parent
inline constexpr std::uint16_t ctCaptureMouse = 1 << 1;    // captures while the left button is down
inline constexpr std::uint16_t ctClicks = 1 << 2;          // produces click events
inline constexpr std::uint16_t ctOpaque = 1 << 3;          // paints its whole rectangle
inline constexpr std::uint16_t ctDoubleClicks = 1 << 4;    // otherwise a double click is a second press
inline constexpr std::uint16_t ctFixedWidth = 1 << 5;
inline constexpr std::uint16_t ctFixedHeight = 1 << 6;
inline constexpr std::uint16_t ctParentBackground = 1 << 7;
inline constexpr std::uint16_t ctNoInheritedMenu = 1 << 8;  // the context-menu search stops here
inline constexpr std::uint16_t ctNoKeyboardNav = 1 << 9;    // out of the tab order

// State flags of a control (ControlFlags).
inline constexpr std::uint16_t cfLeftDown = 1 << 0;
inline constexpr std::uint16_t cfClicked = 1 << 1;
inline constexpr std::uint16_t cfPalette = 1 << 2;
inline constexpr std::uint16_t cfReading = 1 << 3;
inline constexpr std::uint16_t cfAlignPending = 1 << 4;
inline constexpr std::uint16_t cfFocusing = 1 << 5;
inline constexpr std::uint16_t cfToolbarBand = 1 << 7;  // left out of automatic scroll ranges
inline constexpr std::uint16_t cfKeepSizeOnAlign = 1 << 8;
inline constexpr std::uint16_t cfQuietShow = 1 << 9;

class TWinControl;
class TForm;
class TDragObject;
class THintWindow;

// A drag-to-resize edge of an aligned control (zero-filled when first asked for). Side 3 is the
// right edge of a left-aligned control, side 4 the left edge of a right-aligned one, 0 takes the
// side from Align.
struct TEdgeSizer {
    bool Enabled = false;
    std::uint8_t Side = 0;
    bool Dragging = false;
    bool ThinLine = false;
    int MinWidth = 0, MaxWidth = 0;
    int PressX = 0;
    int Offset = 0;
    int LinePos = 0;
    int LineTop = 0, LineBottom = 0;  // screen; equal values mean the control's own height
    TNotifyEvent OnDoubleClick;
    int GripWidth = 0;
    bool ShowSizeTip = false;
    bool TipFollowsCursor = false;
    THintWindow* SizeTip = nullptr;
    std::function<void(int width, std::string& text)> OnTipText;
    std::function<void(TObject* sender, int& newWidth)> OnSizing;
    std::function<void(TObject* sender, int& newWidth)> OnSized;
    bool LineShown = false;  // the inverted line is on the screen
};
class TPopupMenu;

// The program's hot-key manager as the framework sees it. The default registers nothing and
// takes no key; the hot-key subsystem installs the real one at start-up.
class THotKeyManager {
public:
    virtual ~THotKeyManager() = default;
    // Esc as a system-wide hot key for the window that holds the capture (drags, sizing).
    virtual void RegisterEscapeHotKey(HWND window) {}
    virtual void UnregisterEscapeHotKey() {}
    // A key the control did not use; set the message's Result non-zero to claim it.
    virtual void HandleKeyDown(TMessage& message) {}
    virtual void HandleSysKeyDown(TMessage& message) {}
    // A key released while Alt and keypad digits were being typed ends the character's code.
    virtual void HandleSysKeyUp(TMessage& message) {}
    virtual void HandleSysChar(TMessage& message) {}
    // The name of a key code (byte 0 the modifiers: 1 Shift, 2 Alt, 4 Ctrl; byte 1 the key;
    // byte 2 the second key of a two-stroke combination), as the hot-key editors show it.
    virtual std::string KeyCodeText(std::uint32_t code);
    // Whether the code (modifiers and key) is the first stroke of a two-stroke combination.
    virtual bool IsChordPrefix(std::uint32_t code) { return false; }
};
THotKeyManager& HotKeyManager();
void SetHotKeyManager(THotKeyManager* manager);  // nil restores the default

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char16_t& key)>;
// Drag states as DragOver sees them: the kind of the drag message (enter, leave, move).
enum TDragState : std::uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
using TDragOverEvent =
    std::function<void(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int x, int y)>;
using TEndDragEvent = std::function<void(TObject* sender, TObject* target, int x, int y)>;
using TStartDragEvent = std::function<void(TObject* sender, TDragObject*& dragObject)>;

// The class records of the control bases that published controls derive from.
extern const TClass TControlClass;
extern const TClass TWinControlClass;
extern const TClass TGraphicControlClass;
extern const TClass TCustomControlClass;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;
    const TClass* ClassType() const override { return &TControlClass; }

    // Calls the control's current window procedure with a message record and gives its result.
    LRESULT Deliver(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // The current window procedure; bound to ControlProc at creation, replaceable to watch.
    std::function<void(TMessage&)> MessageProc;

    TWinControl* Parent() const { return parent_; }
    // Moves the control from its old parent into the new one (nil: out of any).
    virtual void SetParent(TWinControl* parent);
    virtual void SetBounds(int left, int top, int width, int height);
    // Each writer marks its bound in ScaleMarks (scaled later when set while loading).
    void SetLeft(int value) { SetBounds(value, top_, width_, height_); ScaleMarks |= 1; }
    void SetTop(int value) { SetBounds(left_, value, width_, height_); ScaleMarks |= 2; }
    void SetWidth(int value) { SetBounds(left_, top_, value, height_); ScaleMarks |= 4; }
    void SetHeight(int value) { SetBounds(left_, top_, width_, value); ScaleMarks |= 8; }
    void MoveTo(int left, int top) { SetBounds(left, top, width_, height_); }
    void SetBoundsFromRect(const RECT& r) { SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top); }
    // Sizes the control so that its client area becomes width × height.
    void ResizeClient(int width, int height);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    RECT BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
    // Brings the control above its siblings: a graphic one to the end of its parent's graphic
    // children, a windowed one to the top of the Z order.
    virtual void MoveToFront();

    // Top-left of the client area in screen coordinates.
    virtual POINT ClientOrigin() const;
    virtual RECT ClientArea() const { return {0, 0, width_, height_}; }
    // A context to paint the control with; the window whose context it is comes back. Without
    // a window of its own: the parent's, moved to the control's place and clipped to it.
    virtual HDC AcquireDC(HWND& window);
    POINT ClientToScreenPoint(POINT client) const;
    POINT ScreenToClientPoint(POINT screen) const;
    virtual bool HasOwnWindow() const { return false; }

    TAlign Align() const { return align_; }
    void SetAlign(TAlign value);
    void SetVisible(bool value);
    void SetEnabled(bool value);
    void SetColor(TColor value);
    void SetInheritColor(bool value);
    void SetFont(TFont* font) { Font.Assign(font); }
    void SetContextMenu(TPopupMenu* menu);
    virtual void SetAutoDrag(std::uint8_t mode) { DragStartMode = mode; }
    void SetCursorIndex(int value);  // sends the cursor-changed message
    // Scales the bounds by numerator / denominator (forms adapting to the screen font).
    virtual void RescaleBy(int numerator, int denominator);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    virtual void Invalidate();
    // Paints at once: an opaque control straight on its parent's window, others by invalidating
    // and updating.
    virtual void Repaint();
    virtual void Update();

    // The text: UTF-16 through WM_GETTEXT and WM_SETTEXT, UTF-8 for Caption and Text.
    std::u16string GetTextW();
    void SetTextW(const std::u16string& text);
    std::string Text();
    void SetText(const std::string& text);

    // Takes the mouse (true) or lets it go; a control without a window captures through its parent.
    void CaptureMouse(bool capture);
    bool HoldsMouse() const;
    TEdgeSizer& GetEdgeSizer();
    virtual TPopupMenu* GetContextMenu() { return ContextMenu; }
    // The control's own palette; plain controls have none.
    virtual HPALETTE GetPalette() { return nullptr; }
    // Reading from a form resource: the control is marked as reading meanwhile and takes the
    // parent the reader names.
    void ReadState(TReader& reader) override;
    void SetParentComponent(TComponent* parent) override;
    TComponent* GetParentComponent() override;
    // A control the wheel scrolls: whether it does so with the cursor at a screen point over
    // the window, and one step (a line step times the lines, or a page) in a direction.
    virtual bool ScrollsByWheelAt(HWND under, POINT screen) const { return false; }
    // A scroll bar: it scrolls by the wheel of a control it serves while the cursor is over
    // that control.
    virtual bool IsWheelBar() const { return false; }
    // Whether the control's own window handles a wheel turn it does not scroll itself, with the
    // cursor over the window `under`: a windowed control when that is its window; a combo box
    // only while its edit has the focus, so a turn over a closed list changes no choice.
    virtual bool TakesWheelItself(HWND under) const { return false; }
    virtual bool WheelStepIsPage(int lines) const { return false; }
    virtual void WheelScroll(int direction, int lines, bool page) {}

    // The control's font; a change of it reaches the control as the font-changed message.
    TFont Font;
    int LastFontHeight = 0;
    bool Visible = true;  // written through SetVisible once placed
    bool Enabled = true;  // written through SetEnabled once placed
    bool InheritColor = true;
    TColor Color = clWindow;
    int Cursor = 0;  // cursor index, 0 = none of its own
    int DragOverCursor = 8;
    std::uint8_t DragStartMode = 0;  // 0 manual, 1 automatic
    std::uint16_t ControlTraits = ctCaptureMouse | ctClicks | ctDoubleClicks;
    std::uint16_t ControlFlags = 0;
    std::uint8_t ScaleMarks = 0;
    TEdgeSizer* EdgeSizer = nullptr;  // nil until GetEdgeSizer
    std::string StoredText;  // UTF-8; the text while there is no window
    std::string Hint;        // UTF-8
    TPopupMenu* ContextMenu = nullptr;  // written through SetContextMenu
    TControl* WheelTarget = nullptr;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnClick, OnDblClick;
    // Replaces the built-in wheel scrolling: (shift, wheel units, direction, lines per notch).
    std::function<void(TShiftState shift, int units, int direction, int lines)> OnWheel;
    // Answers the hint-show message: receives it and sets its result (0 shows the tip).
    std::function<void(TMessage&)> OnHintShow;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;
    TStartDragEvent OnStartDrag;

    // Dragging the control within the program (Dragging.cpp). Immediate starts at once;
    // otherwise the drag starts once the pointer moved far enough.
    void StartDragging(bool immediate);
    // Ends this control's drag with a drop (true) or a cancel.
    void StopDragging(bool drop);
    bool IsDragged() const;
    virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
    virtual void DragDrop(TObject* source, int x, int y);
    virtual void EndDragNotify(TObject* target, int x, int y);

protected:
    // The default window procedure of a control.
    virtual void ControlProc(TMessage& message);
    void Notification(TComponent* component, TOperation operation) override;
    // Runs before Visible changes.
    virtual void VisibleChanging() {}
    // Realizes the control's palette in the foreground or background; true when it has one.
    virtual bool PaletteChanged(bool foreground);
    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    // Message handling when the control has no handler of its own for the number.
    virtual void DefaultHandling(TMessage& message);
    // Marks the control's rectangle on its parent's window for repainting.
    void InvalidateInParent(bool erase);
    void HandleMouse(TMessage& message);
    void HandleWheel(TMessage& message);
    // Notes a changed font height for later scaling and tells the control.
    void FontAltered();
    // The edge sizer's side (3 or 4) and whether a client x lies on its edge.
    int SizerSide() const;
    bool OnSizerEdge(int x, int tolerance) const;
    // Draws or erases (the same call) the sizer's inverted line on the screen.
    void InvertSizerLine(bool erasing);
    int SizerWidthAt(int x) const;
    void EndSizerDrag();
    // Pops the nearest context menu up the parents at a screen point; false when none.
    bool PopupContextMenu(POINT screen);

    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;

    friend class TWinControl;
};

// Nil-safe delivery: a nil control answers 0.
inline LRESULT DeliverTo(TControl* control, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return control ? control->Deliver(msg, wParam, lParam) : 0;
}

// The top of the control's parent chain when it is a form, otherwise nil.
TForm* ParentFormOf(const TControl* control);
// True when the caption, "&&" aside, has a single "&" not at its end followed by the character.
bool IsAccelChar(char16_t ch, const std::u16string& caption);

// What a windowed control asks for when its window is made.
struct TCreateParams {
    std::u16string Caption;
    DWORD Style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
    void* CreateParam = nullptr;
    WNDCLASSW WindowClass{CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, DefWindowProcW, 0, 0, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr};
    UINT& ClassStyle = WindowClass.style;
    std::u16string ClassName;
    HBRUSH& Background = WindowClass.hbrBackground;

    TCreateParams() = default;
    TCreateParams(const TCreateParams&) = delete;
    TCreateParams& operator=(const TCreateParams&) = delete;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    const TClass* ClassType() const override { return &TWinControlClass; }
    // Writing a form: the child controls that root owns, in the order they were placed; the
    // root also names first the components it owns that sit in no control (menus, timers).
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

    HWND Handle() const { return handle_; }
    bool HasWindow() const { return handle_ != nullptr; }
    bool HasOwnWindow() const override { return true; }
    bool TakesWheelItself(HWND under) const override { return handle_ && handle_ == under; }
    // Creates the window (and the parents' first) when there is none yet.
    void EnsureWindow();
    HWND EnsuredHandle() {
        EnsureWindow();
        return handle_;
    }
    void DestroyOwnWindow();
    // Destroys the windows of the children (last first), then this one's, keeping the text.
    void DestroyWindowTree();
    void RecreateWindow();
    // A foreign window to live in when the control has no Parent (0 for none).
    HWND HostWindow() const { return hostWindow_; }
    void SetHostWindow(HWND window);
    // The window is shown: the control and all its parents are visible and showing.
    bool Shown() const { return shown_; }
    POINT ClientOrigin() const override;
    RECT ClientArea() const override;
    void SetBounds(int left, int top, int width, int height) override;
    void RescaleBy(int numerator, int denominator) override;
    void Invalidate() override;
    void Repaint() override;
    void Update() override;
    void MoveToFront() override { RaiseToTop(); }
    void ReadState(TReader& reader) override;

    // Children: graphic ones in painting order, windowed ones in Z order (later ones above).
    const std::vector<TControl*>& Children() const { return children_; }
    const std::vector<TControl*>& GraphicChildren() const { return graphic_; }
    const std::vector<TWinControl*>& WindowedChildren() const { return windowed_; }
    const std::vector<TWinControl*>& TabSequence() const { return tabs_; }
    // A child by index: the graphic children first, then the windowed ones.
    TControl* ChildAt(int index) const;
    int ChildCount() const { return static_cast<int>(graphic_.size() + windowed_.size()); }
    bool Contains(const TControl* control) const;
    // Delivers the message to every child until one answers non-zero.
    void OfferToChildren(TMessage& message);
    void NotifyChildren(UINT msg);
    // The window procedure bound to this control (valid once a window was asked for).
    WNDPROC WindowProcBinding() const { return thunk_; }
    // The visible graphic child under a point of the client area that takes the mouse there,
    // the last one added winning; disabled ones only when asked.
    TControl* ChildAtPoint(POINT client, bool allowDisabled) const;
    void ScrollContent(int dx, int dy);

    // Alignment of the children.
    void HoldAligning() { ++alignHold_; }
    void ReleaseAligning();
    void ArrangeFor(TControl* control);
    void Rearrange() { ArrangeFor(nullptr); }

    // Focus and tab order.
    bool HasFocus() const { return handle_ && GetFocus() == handle_; }
    bool IsFocusable() const;
    int TabOrder() const;
    void SetTabOrder(int value);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool value);
    TWinControl* NextInTabOrder(TWinControl* current, bool forward, bool editsOnly, bool checkParent,
                                bool checkTabStop);
    void FocusNext(TWinControl* current, bool forward, bool checkTabStop);
    // Makes the form's active control the first edit control, one with a tab stop preferred.
    void FocusFirst();
    virtual void TakeFocus();
    // Shows the page the control lies on (the first page up to the form), then takes the focus.
    void FocusShowingPage();
    // A page of a page control makes itself the active page and answers true; others false.
    virtual bool ShowAsActivePage() { return false; }
    // Counts as an edit control for FocusFirst (an editable edit, a list box, an editable
    // drop-down combo box).
    virtual bool IsEditTarget() const { return false; }
    virtual void SetDrawsParentBackground(bool value);
    // Releases the capture (and the Esc hot key) when this control's window holds it.
    void ReleaseMouseCapture();
    void RaiseToTop();

    // The background brush, in Color.
    TBrush Brush;
    // TabOrder read from a form resource, applied once loading ends; -1 for none.
    int PendingTabOrder = -1;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter, OnExit;
    bool NoErase = false;
    bool RouteKeysToHotKeys = false;
    // Called after the control and each descendant painted: (painted control, context).
    std::function<void(TControl* painted, HDC dc)> AfterPaint;

protected:
    virtual void FillCreateParams(TCreateParams& params);
    // Makes the window from the parameters (the window's first message sets Handle).
    virtual void MakeWindow(TCreateParams& params);
    virtual void KillWindow();
    // Keeps the window's text (a password's excepted) in StoredText, releases the cached
    // canvas contexts and destroys the window.
    virtual void TearDownWindow();
    // Copies a system class's record (its procedure becomes the default handling).
    void SubclassWindowClass(TCreateParams& params, const char16_t* systemClass);
    virtual void AlignChildren(TControl* moving, RECT& rect);
    virtual void PaintOnDC(HDC dc);
    virtual int CursorAt(int x, int y) { return 1; }
    virtual void KeyDown(WORD& key, TShiftState shift);
    virtual void KeyUp(WORD& key, TShiftState shift);
    virtual void KeyPress(char16_t& key);
    void ControlProc(TMessage& message) override;
    bool PaletteChanged(bool foreground) override;
    HDC AcquireDC(HWND& window) override;
    // The window procedure the window had before the control bound it (its class's).
    void DefaultHandling(TMessage& message) override;
    // Paints the graphic children from the given one on (all for nil) on a context.
    void PaintGraphicChildren(HDC dc, TControl* from);
    void RunAfterPaint(HDC dc);
    void ReadWindowBounds();
    void RefreshShown();
    // Shows or hides the window by Visible, creating it and its children's when showing.
    void ApplyShown();
    // Gives the visible windowed children their windows (a window made after them, as a form
    // built in code gets when first shown, has none under it yet).
    void ShowWindowedChildren();

    HWND handle_ = nullptr;

private:
    friend class TControl;
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void HandlePaint(TMessage& message);
    bool HandleKeyNotification(TMessage& message);
    bool HandleKeyMessage(TMessage& message);
    bool HandleEdgeSizer(TMessage& message);
    void HandleChildMouse(TMessage& message, bool& handled);
    void UpdateKeyboardCues(WORD key);
    void CollectTabOrder(std::vector<TWinControl*>& list) const;

    std::vector<TControl*> children_;
    std::vector<TControl*> graphic_;
    std::vector<TWinControl*> windowed_;
    std::vector<TWinControl*> tabs_;
    WNDPROC thunk_ = nullptr;
    WNDPROC classProc_ = nullptr;
    bool tabStop_ = false;
    int alignHold_ = 0;
    HWND hostWindow_ = nullptr;
    bool shown_ = false;
};

// A canvas drawing on a control. Its context is taken from the control on demand and kept in a
// program-wide cache of four; every window message of a windowed control ends with all of them
// released.
class TControlCanvas : public TCanvas {
public:
    explicit TControlCanvas(TControl* control = nullptr) : control_(control) {}
    ~TControlCanvas() override;
    TControl* Control() const { return control_; }
    void AttachControl(TControl* control);
    void ReleaseContext();
    void CreateHandle() override;

private:
    TControl* control_;
    HDC dc_ = nullptr;
    HWND window_ = nullptr;
};
void ReleaseOldestContext();
void ReleaseAllContexts();
// How many control canvases hold a context now.
int CachedContextCount();

// A control without a window that paints itself on its parent's window.
class TGraphicControl : public TControl {
public:
    using TControl::TControl;
    const TClass* ClassType() const override { return &TGraphicControlClass; }
    TControlCanvas Canvas{this};

protected:
    void ControlProc(TMessage& message) override;
    // Paints on the context its parent hands over (also given to Canvas meanwhile).
    virtual void Paint(HDC dc) {}
};

// A windowed control that paints itself.
class TCustomControl : public TWinControl {
public:
    using TWinControl::TWinControl;
    const TClass* ClassType() const override { return &TCustomControlClass; }
    TControlCanvas Canvas{this};

protected:
    void PaintOnDC(HDC dc) override;
    virtual void Paint(HDC dc) {}
};

// The control that owns a window, nil for none or a foreign window.
TControl* ControlOfWindow(HWND hwnd);
// The control of the window at a screen point, or of the nearest parent window that has one.
TControl* FindWindowControl(POINT screen);
TControl* FindControlAtPoint(POINT screen, bool allowDisabled);
// The control holding the mouse capture (a graphic child when it captured through its parent).
TControl* MouseCaptor();
// Moves the capture (with the Esc hot key) to a control, or releases it for nil.
void SetMouseCaptor(TControl* control);
// Captures the mouse for a windowed control's window and registers Esc as a hot key.
void CaptureMouseWithEsc(TWinControl* control);
// Sends a message to the application window; 0 when there is none.
LRESULT SendToApp(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Moves a context's window origin by (-dx, -dy).
void ShiftWindowOrigin(HDC dc, int dx, int dy);
// Paints the parent's background under a graphic control on a context of the control.
void EraseParentBackground(TControl* control, HDC dc);

// Helpers for the published tables of controls: properties read and written through the
// control's own getter and setter, and events whose handler is a published method.
namespace control_props {

template <typename T>
struct SetterOf;
template <typename C, typename A>
struct SetterOf<void (C::*)(A)> {
    using Class = C;
    using Arg = A;
};

template <auto Getter, auto Setter>
TPropInfo Ordinal(const char* name, TTypeKind kind = TTypeKind::Integer, const TEnumInfo* type = nullptr) {
    using C = typename SetterOf<decltype(Setter)>::Class;
    using A = typename SetterOf<decltype(Setter)>::Arg;
    TPropInfo prop{name, kind};
    prop.Enum = type;
    if (kind != TTypeKind::Integer) {
        prop.Width = 1;
        prop.Signed = false;
    }
    prop.GetOrd = [](TObject* o, int) { return static_cast<std::int32_t>((static_cast<C*>(o)->*Getter)()); };
    prop.SetOrd = [](TObject* o, std::int32_t v, int) { (static_cast<C*>(o)->*Setter)(static_cast<A>(v)); };
    return prop;
}

template <auto Getter, auto Setter>
TPropInfo Boolean(const char* name) {
    return Ordinal<Getter, Setter>(name, TTypeKind::Enumeration, &BooleanEnum);
}

template <typename F>
struct EventOf;
template <typename... A>
struct EventOf<std::function<void(A...)>> {
    // A handler: the published method's code run on the object it belongs to.
    static std::function<void(A...)> Bind(const TMethod& method) {
        if (!method)
            return nullptr;
        auto code = reinterpret_cast<void (*)(TObject*, A...)>(const_cast<void*>(method.Code));
        TObject* data = method.Data;
        return [code, data](A... args) { code(data, args...); };
    }
};

template <auto Member>
TPropInfo Event(const char* name) {
    using Traits = component_detail::MemberOf<decltype(Member)>;
    using C = typename Traits::Class;
    using F = typename Traits::Field;
    TPropInfo prop{name, TTypeKind::Method};
    prop.SetMethod = [](TObject* o, const TMethod& m) { static_cast<C*>(o)->*Member = EventOf<F>::Bind(m); };
    return prop;
}

}  // namespace control_props
