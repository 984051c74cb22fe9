/*
 * Joins control objects to native windows and runs their mouse, keyboard, painting, layout and
 * edge-sizing behaviour. A window's first message passes through InitialWindowProc, which binds it
 * to the control in g_creating; later ones reach WindowProc, then MessageProc, ControlProc and,
 * where nothing else answers, DefaultHandling. Controls without a window sit in their parent's
 * graphic_ list and get mouse and paint messages from it in their own coordinates. The mouse
 * capture is kept partly by Windows and partly in g_captureChild, so the two must change together.
 * A control's text is in StoredText while it has no window, and in the window afterwards.
 */
#include "framework/controls/Controls.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "framework/App.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/Dragging.h"
#include "framework/forms/Forms.h"
#include "framework/forms/Hints.h"
#include "framework/Menus.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "platform/CommCtrl.h"
#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"
#include "platform/Threads.h"
#include "platform/ServicePorts.h"

namespace {

// The window of every control maps back to it; foreign windows are absent.
std::unordered_map<HWND, TControl*>& WindowControls() {
    // The map is allocated once and not deleted, so controls destroyed while static objects are
    // being torn down can still look up and erase entries.
    static auto* map = new std::unordered_map<HWND, TControl*>;
    return *map;
}

// The control whose window is being created: its first message binds the window to it.
TWinControl* g_creating = nullptr;
// The control whose left-button release is being handled; cleared when it is destroyed, so the
// handler knows whether a click handler freed it.
TControl* g_clicked = nullptr;
// A control without a window that took the capture through its parent's window.
TControl* g_captureChild = nullptr;

// Stands in until a manager is installed, so callers can use HotKeyManager() without a null test.
THotKeyManager g_nullHotKeys;
THotKeyManager* g_hotKeys = &g_nullHotKeys;

// Declared ahead because EnsureWindow registers it as the class procedure and compares existing
// classes with it.
LRESULT InitialWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The range starts at 0x100 and takes in character and system-key messages as well as plain key
// presses and releases.
bool IsKeyMessage(UINT msg) {
    return msg >= WM_KEYDOWN && msg <= 0x108;
}
// Client-area messages only: a press on the frame, such as WM_NCLBUTTONDOWN, lies outside the
// range and is answered in ControlProc's switch.
bool IsMouseMessage(UINT msg) {
    return msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL;
}
// The halves are signed. While the mouse is captured it can be left of or above the client area,
// and 0xFFFF must then read as -1, not 65535.
POINT PointOf(LPARAM lParam) {
    return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}
// The right and bottom edges are outside: a rectangle from 0 to 10 holds 0 to 9, so two touching
// controls never both claim a point.
bool Inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

THotKeyManager& HotKeyManager() {
    return *g_hotKeys;
}

// Null puts the built-in manager back, so g_hotKeys never becomes null. A replacement is not
// deleted here; it must live as long as it is installed.
void SetHotKeyManager(THotKeyManager* manager) {
    g_hotKeys = manager ? manager : &g_nullHotKeys;
}
QUILLORA_SERVICE_PORT(SetHotKeyManager, g_hotKeys != &g_nullHotKeys);

namespace {

std::string KeyName(BYTE vk) {
    UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    // Windows tells the navigation keys from their numeric-keypad twins by the extended bit, bit
    // 24. Without it, Insert, Delete and the arrows would get the names of the keypad keys.
    bool extended = (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_DIVIDE;
    char16_t name[64] = {};
    // The scan code goes into bits 16 to 23, as in the lParam of a key message. The name follows
    // the user's keyboard layout, and a key without one gives an empty string.
    int n = GetKeyNameTextW(static_cast<LONG>((scan << 16) | (extended ? 1u << 24 : 0u)), name, 64);
    return n > 0 ? WideToUtf8(std::u16string(name, static_cast<std::size_t>(n))) : std::string();
}

}  // namespace

// Bits 0 to 2 hold Shift, Alt and Ctrl, the second byte the key, and the third byte an optional
// second key. On a layout that names the keys C and K, 0x4304 gives "Ctrl+C" and 0x4B4304 gives
// "Ctrl+C, K".
std::string THotKeyManager::KeyCodeText(std::uint32_t code) {
    if (code == 0)
        return {};
    std::string text;
    if (code & 4)
        text += "Ctrl+";
    if (code & 1)
        text += "Shift+";
    if (code & 2)
        text += "Alt+";
    text += KeyName(static_cast<BYTE>(code >> 8));
    if (auto second = static_cast<BYTE>(code >> 16))
        text += ", " + KeyName(second);
    return text;
}

// ---- TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {
    // Deliver calls this member and not ControlProc itself, so replacing it intercepts the
    // control's messages. The lambdas here hold this, which ties them to the object's address.
    MessageProc = [this](TMessage& message) { ControlProc(message); };
    LastFontHeight = Font.Height();
    Font.OnChange = [this](TObject*) { FontAltered(); };
}

// Runs on each change of Font. A new height also sets bit 16 of ScaleMarks, next to the bits 1, 2,
// 4 and 8 that RescaleBy reads for left, top, width and height.
void TControl::FontAltered() {
    if (Font.Height() != LastFontHeight) {
        ScaleMarks |= 16;
        LastFontHeight = Font.Height();
    }
    Deliver(CM_FONTCHANGED);
}

// The records outside the control that may still point to it are cleared first. Leaving the parent
// comes last, since that sends messages carrying a pointer to this control.
TControl::~TControl() {
    if (g_clicked == this)
        g_clicked = nullptr;
    if (g_captureChild == this)
        g_captureChild = nullptr;
    ForgetDragControl(this);
    if (EdgeSizer) {
        delete EdgeSizer->SizeTip;
        delete EdgeSizer;
    }
    if (App)
        App->ForgetControl(this);
    ForgetMenuInvoker(this);
    SetParent(nullptr);
}

// Calls the handler directly, with no queue and no window needed, so it serves graphic controls
// too. Result starts at 0, which is what the caller gets when nobody answers.
LRESULT TControl::Deliver(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage message{msg, wParam, lParam, 0};
    MessageProc(message);
    return message.Result;
}

// The form sees key messages first, and a key it does not take goes on to the switch and its
// default. Mouse messages leave through HandleMouse and never reach the switch.
void TControl::ControlProc(TMessage& message) {
    if (IsKeyMessage(message.Msg)) {
        if (TForm* form = ParentFormOf(this); form && form->PreviewChildKey(this, message))
            return;
    } else if (IsMouseMessage(message.Msg)) {
        HandleMouse(message);
        return;
    }
    switch (message.Msg) {
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        HandleMouse(message);
        return;
    case WM_CANCELMODE: {
        // The window's default handling may let go of the capture itself; what this control
        // held ends here all the same: the Esc hot key goes and a press ends without a click.
        bool held = HoldsMouse();
        DefaultHandling(message);
        // If the default handling already let go of the capture, CaptureMouse(false) would do
        // nothing, because HoldsMouse is false by then. The hot key is therefore taken off
        // directly in that case.
        if (held) {
            if (HoldsMouse())
                CaptureMouse(false);
            else
                HotKeyManager().UnregisterEscapeHotKey();
            // The release is made up at (-1, -1), outside the client area, so HandleMouse clears
            // the pressed state and calls MouseUp but fails its test for Click.
            if (ControlFlags & cfLeftDown)
                Deliver(WM_LBUTTONUP, 0, MAKELPARAM(-1, -1));
        }
        return;
    }
    case WM_NCLBUTTONDOWN:
        // The control pressed travels in lParam, so the active control can tell a press on itself
        // from one elsewhere.
        if (TForm* form = ParentFormOf(this); form && form->ActiveControl)
            form->ActiveControl->Deliver(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(this));
        DefaultHandling(message);
        return;
    case CM_HINTSHOW:
        if (OnHintShow)
            OnHintShow(message);
        return;
    case CM_HITTEST:
        // By default the whole rectangle counts as hit. A control that answers 0 for a point lets
        // ChildAtPoint go on to the sibling behind it.
        message.Result = 1;
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        // Each parent passes the message on with itself in lParam, so a receiver sees its direct
        // child there and not the control where the message began.
        if (parent_)
            parent_->Deliver(message.Msg, 0, reinterpret_cast<LPARAM>(this));
        return;
    case CM_VISIBLECHANGED:
        if (!HasOwnWindow())
            InvalidateInParent(!(Visible && (ControlTraits & ctOpaque)));
        return;
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
        if (!HasOwnWindow())
            Invalidate();
        return;
    case CM_PARENTCOLORCHANGED:
        // A nonzero wParam means that lParam carries the colour; otherwise the parent's is copied.
        // Color is written directly because SetColor would clear InheritColor and cut the control
        // off from later changes.
        if (InheritColor) {
            if (message.WParam)
                Color = static_cast<TColor>(message.LParam);
            else if (parent_)
                Color = parent_->Color;
            InheritColor = true;
        }
        return;
    default:
        DefaultHandling(message);
    }
}

void TControl::DefaultHandling(TMessage& message) {
    // A control without a window keeps its text itself.
    switch (message.Msg) {
    case WM_SETTEXT:
        std::fill(StoredText.begin(), StoredText.end(), '\0');  // the old text may be a password
        StoredText = message.LParam ? WideToUtf8(reinterpret_cast<const char16_t*>(message.LParam)) : std::string();
        message.Result = TRUE;
        break;
    case WM_GETTEXTLENGTH:
        // Counts UTF-16 units without the closing null. StoredText is UTF-8, so its byte count
        // would be wrong: "é" is two bytes there but one unit here.
        message.Result = static_cast<LRESULT>(Utf8ToWide(StoredText).size());
        break;
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char16_t*>(message.LParam);
        auto size = static_cast<std::size_t>(message.WParam);
        if (!buffer || size == 0)
            break;
        std::u16string text = Utf8ToWide(StoredText);
        // One unit is kept back for the null: a buffer of 4 units asked for "Hello" receives
        // "Hel", and the answer is 3.
        std::size_t n = std::min(text.size(), size - 1);
        std::copy_n(text.begin(), n, buffer);
        buffer[n] = 0;
        message.Result = static_cast<LRESULT>(n);
        break;
    }
    default:
        break;
    }
}

void TControl::HandleMouse(TMessage& m) {
    // Without ctDoubleClicks a second quick press counts as an ordinary one, so two fast clicks
    // give two clicks. The message itself is rewritten, so the default handling sees the plain
    // press too.
    if (!(ControlTraits & ctDoubleClicks)) {
        if (m.Msg == WM_LBUTTONDBLCLK)
            m.Msg = WM_LBUTTONDOWN;
        else if (m.Msg == WM_RBUTTONDBLCLK)
            m.Msg = WM_RBUTTONDOWN;
        else if (m.Msg == WM_MBUTTONDBLCLK)
            m.Msg = WM_MBUTTONDOWN;
    }
    POINT p = PointOf(m.LParam);
    TShiftState shift = MouseKeysToShift(m.WParam);
    // Tells the form's active control that the mouse was pressed on this one. It stays silent
    // unless the form is the active window.
    auto cancelModeOfForm = [this] {
        TForm* form = ParentFormOf(this);
        if (form && form->ActiveControl && form->HasWindow() && GetActiveWindow() == form->Handle())
            form->ActiveControl->Deliver(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(this));
    };
    switch (m.Msg) {
    case WM_MOUSEMOVE:
        if (App)
            App->TrackHintMouse(this, m);
        DefaultHandling(m);
        MouseMove(shift, p.x, p.y);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A press within 2 pixels of the grip starts sizing and ends here: no click state is set
        // and MouseDown does not run.
        if (m.Msg == WM_LBUTTONDOWN && EdgeSizer && EdgeSizer->Enabled && OnSizerEdge(p.x, 2)) {
            TEdgeSizer& sizer = *EdgeSizer;
            sizer.Dragging = true;
            sizer.PressX = p.x;
            // Offset is the way from the press to the control's edge, so the line follows the edge
            // and not the cursor. With width 200 and a press at 197 it is 2, and 197 + 2 is the
            // last column, 199. On the left side a press at 2 gives -2, which leads to column 0.
            sizer.Offset = SizerSide() == 3 ? width_ - p.x - 1 : -p.x;
            sizer.LinePos = p.x;
            SetMouseCaptor(this);
            InvertSizerLine(false);
            return;
        }
        // In this mode the press begins a drag at once, so neither the click flags nor MouseDown
        // see it.
        if (m.Msg == WM_LBUTTONDOWN && DragStartMode == 1) {
            StartDragging(true);
            return;
        }
        ControlFlags |= cfLeftDown;
        cancelModeOfForm();
        {
            const HWND before = GetCapture();
            DefaultHandling(m);
            // A press that opened a pop-up holding the mouse (a combo box's dropped list) leaves
            // the mouse with it: taking it back would close the list at once.
            const HWND after = GetCapture();
            if ((ControlTraits & ctCaptureMouse) && (!after || after == before || ControlOfWindow(after) == this))
                CaptureMouse(true);
        }
        // A single press arms cfClicked, which the release needs in order to call Click. A double
        // click calls DblClick here and leaves the flag alone, so its release brings no further
        // Click.
        if (m.Msg == WM_LBUTTONDOWN) {
            if (ControlTraits & ctClicks)
                ControlFlags |= cfClicked;
            MouseDown(mbLeft, shift, p.x, p.y);
        } else {
            if (ControlTraits & ctClicks)
                DblClick();
            MouseDown(mbLeft, shift | ssDouble, p.x, p.y);
        }
        break;
    case WM_LBUTTONUP: {
        ControlFlags &= ~cfLeftDown;
        g_clicked = this;
        DefaultHandling(m);
        // The mouse is released before Click runs; otherwise a handler that opens a window would
        // do so while this control still held the capture.
        if (ControlTraits & ctCaptureMouse)
            CaptureMouse(false);
        // The flag is cleared before the handler runs, since the control may be gone afterwards. A
        // release outside the client area drops the click: with a client width of 100, x = 100 is
        // already outside.
        if (ControlFlags & cfClicked) {
            ControlFlags &= ~cfClicked;
            if (Inside(ClientArea(), p))
                Click();
        }
        if (g_clicked != this)
            return;  // a click handler freed the control: nothing of it may be touched
        g_clicked = nullptr;
        MouseUp(mbLeft, shift, p.x, p.y);
        break;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        DefaultHandling(m);
        // The owner is tested here, not the parent chain: a right press on a control owned by an
        // MDI child form brings that form to the front.
        if (auto* form = dynamic_cast<TForm*>(Owner()); m.Msg == WM_RBUTTONDOWN && form && form->FormStyle == fsMDIChild)
            form->MoveToFront();
        MouseDown(mbRight, shift | (m.Msg == WM_RBUTTONDBLCLK ? ssDouble : 0), p.x, p.y);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        MouseDown(mbMiddle, shift | (m.Msg == WM_MBUTTONDBLCLK ? ssDouble : 0), p.x, p.y);
        break;
    case WM_RBUTTONUP:
        MouseUp(mbRight, shift, p.x, p.y);
        // A handler that sets Result in MouseUp suppresses the menu. If no menu opens, the release
        // goes to the default handling, which for a window is where Windows makes WM_CONTEXTMENU.
        if (m.Result == 0 && !PopupContextMenu(ClientToScreenPoint(p)))
            DefaultHandling(m);
        break;
    case WM_MBUTTONUP:
        MouseUp(mbMiddle, shift, p.x, p.y);
        break;
    case WM_MOUSEWHEEL:
        HandleWheel(m);
        break;
    default:
        DefaultHandling(m);
    }
}

// Climbs from this control to the nearest one with a menu. A parent with ctNoInheritedMenu ends
// the climb before its own menu is tried, though a click on that parent itself still opens it.
// InvokingControl is the control clicked, not the one that has the menu. False tells HandleMouse
// that nothing opened.
bool TControl::PopupContextMenu(POINT screen) {
    for (TControl* control = this; control;) {
        if (TPopupMenu* menu = control->GetContextMenu()) {
            menu->InvokingControl = this;
            if (TForm* form = ParentFormOf(this); form && form->ActiveControl)
                form->ActiveControl->Deliver(CM_CANCELMODE);
            menu->Popup(screen.x, screen.y);
            return true;
        }
        TWinControl* up = control->parent_;
        if (!up || (up->ControlTraits & ctNoInheritedMenu))
            break;
        control = up;
    }
    return false;
}

// The cursor's position decides who scrolls, not the focus. The message either scrolls the target
// (WheelTarget, or this control without one) or goes on to WheelTarget itself, the native handling
// or the window under the cursor.
void TControl::HandleWheel(TMessage& m) {
    static bool forwarding = false;  // a window that sends the wheel back is not asked again
    POINT cursor;
    GetCursorPos(&cursor);
    HWND under = WindowFromPoint(cursor);
    TControl* target = WheelTarget ? WheelTarget : this;
    const POINT origin = ClientToScreenPoint({0, 0});
    RECT screen{origin.x, origin.y, origin.x + width_, origin.y + height_};
    // A windowed control uses its whole window rectangle, frame included; the rectangle computed
    // above starts at the client origin and would be shifted by the frame.
    if (auto* windowed = dynamic_cast<TWinControl*>(this); windowed && windowed->HasWindow())
        GetWindowRect(windowed->Handle(), &screen);
    const bool overThis = Inside(screen, cursor);
    if (!target->ScrollsByWheelAt(under, cursor) && !(target->IsWheelBar() && overThis)) {
        if (WheelTarget && Inside(WheelTarget->ClientArea(), WheelTarget->ScreenToClientPoint(cursor))) {
            m.Result = WheelTarget->Deliver(m.Msg, m.WParam, m.LParam);
            return;
        }
        if (TakesWheelItself(under)) {
            DefaultHandling(m);
        } else if (under && !forwarding) {
            // SendMessageW returns after the receiver has finished, so a wheel message it sends
            // back arrives while the flag is set, and the inner call ends with result 1 without
            // sending again.
            forwarding = true;
            SendMessageW(under, m.Msg, m.WParam, m.LParam);
            forwarding = false;
        }
        m.Result = 1;
        return;
    }
    // 3 lines remain in force if the system setting cannot be read.
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    int delta = GET_WHEEL_DELTA_WPARAM(m.WParam);
    // Turning the wheel towards the user gives a negative delta and direction 1; turning it away
    // gives -1.
    int direction = delta < 0 ? 1 : -1;
    TShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        shift |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0)
        shift |= ssCtrl;
    if (GetKeyState(VK_LBUTTON) < 0)
        shift |= ssLeft;
    if (GetKeyState(VK_RBUTTON) < 0)
        shift |= ssRight;
    int units = delta < 0 ? -delta : delta;
    // Windows reports "one screen at a time" as the largest unsigned value, which becomes -1 here
    // and is tested as such when paging is decided.
    auto signedLines = static_cast<int>(static_cast<INT>(lines));
    // A handler replaces the built-in scrolling completely. It gets the raw distance, 120 for one
    // ordinary notch, not a number of steps.
    if (OnWheel) {
        OnWheel(shift, units, direction, signedLines);
        m.Result = 1;
        return;
    }
    if (shift <= ssShift) {
        // Parts of a notch round up, so a wheel with fine steps still moves something: 30 units
        // give (30 + 119) / 120 = 1 step, and 240 units give 2.
        for (int notch = 0; notch < (units + 119) / 120; ++notch) {
            bool page = (shift & ssShift) || signedLines == -1 || target->WheelStepIsPage(signedLines);
            target->WheelScroll(direction, signedLines, page);
            m.Result = 1;
        }
    }
    if (!m.Result)
        DefaultHandling(m);
}

// ---- The edge sizer

namespace {

// Inverts a screen rectangle where our windows lie under it. Each window inverts only the part
// it shows itself (children and siblings clipped), so every pixel is inverted once, and
// inverting twice restores it. Other programs' windows are never drawn on.
BOOL InvertInWindow(HWND hwnd, LPARAM lParam) {
    const RECT& area = *reinterpret_cast<const RECT*>(lParam);
    RECT bounds, overlap;
    // TRUE keeps the enumeration going. A hidden window, or one the rectangle does not touch, is
    // skipped without ending the run for the others.
    if (!IsWindowVisible(hwnd) || !GetWindowRect(hwnd, &bounds) || !IntersectRect(&overlap, &bounds, &area))
        return TRUE;
    HDC dc = GetDCEx(hwnd, nullptr, DCX_WINDOW | DCX_CLIPCHILDREN | DCX_CLIPSIBLINGS);
    RECT local = area;
    // With DCX_WINDOW the origin is the outer corner of the window, frame included. Screen x 500
    // in a window that starts at 400 therefore becomes 100.
    OffsetRect(&local, -bounds.left, -bounds.top);
    InvertRect(dc, &local);
    ReleaseDC(hwnd, dc);
    return TRUE;
}

// EnumChildWindows goes through descendants at every depth, so one call per top-level window is
// enough.
BOOL InvertInTopLevel(HWND hwnd, LPARAM lParam) {
    InvertInWindow(hwnd, lParam);
    EnumChildWindows(hwnd, InvertInWindow, lParam);
    return TRUE;
}

}  // namespace

// Reaches the windows of the calling thread alone, so it must run on the thread that made the
// controls' windows.
void InvertScreenRect(const RECT& rect) {
    EnumThreadWindows(GetCurrentThreadId(), InvertInTopLevel, reinterpret_cast<LPARAM>(&rect));
}

// The sizer is made on first use and belongs to the control, whose destructor deletes it. Code
// that only asks whether sizing is on should test EdgeSizer, because this call creates it.
TEdgeSizer& TControl::GetEdgeSizer() {
    if (!EdgeSizer)
        EdgeSizer = new TEdgeSizer;
    return *EdgeSizer;
}

// 3 stands for the right edge and 4 for the left. An explicit Side wins; with Side at 0 a
// right-aligned control is sized at its left edge, any other at its right, since that is the edge
// free to move.
int TControl::SizerSide() const {
    if (EdgeSizer && EdgeSizer->Side)
        return EdgeSizer->Side;
    return align_ == alRight ? 4 : 3;
}

// With width 200, grip 4 and tolerance 2, the right edge takes x from 194 up, and the left edge
// takes x below 6.
bool TControl::OnSizerEdge(int x, int tolerance) const {
    int grip = EdgeSizer ? EdgeSizer->GripWidth : 0;
    return SizerSide() == 3 ? x >= width_ - grip - tolerance : x < grip + tolerance;
}

// Adds the mouse movement since the press to width_, which must still be the width from the press.
// Width 200, press at 198 and x = 228 give 230; on the left side a press at 2 and x = -28 give 230
// as well. MaxWidth of 0 or less means no limit, and as it is applied last it wins over a larger
// MinWidth.
int TControl::SizerWidthAt(int x) const {
    const TEdgeSizer& sizer = *EdgeSizer;
    int width = SizerSide() == 3 ? x + width_ - sizer.PressX : sizer.PressX + width_ - x;
    width = std::max(sizer.MinWidth, width);
    return sizer.MaxWidth > 0 ? std::min(width, sizer.MaxWidth) : width;
}

// Drawing and erasing are the same inversion, so the erasing call must come before LinePos
// changes. Nothing may repaint the line's area between the two, or the second inversion would
// leave a mark.
void TControl::InvertSizerLine(bool erasing) {
    TEdgeSizer& sizer = *EdgeSizer;
    bool right = SizerSide() == 3;
    POINT origin = ClientOrigin();
    int x = origin.x + sizer.LinePos + sizer.Offset;
    // The line is four pixels wide around the edge, or two with ThinLine: on the outer side for
    // the right edge and straddling the left one.
    RECT line{x - 1, 0, x + 3, 0};
    if (sizer.ThinLine)
        line = right ? RECT{x + 1, 0, x + 3, 0} : RECT{x - 1, 0, x + 1, 0};
    // Equal values mean that no span was given, and the line takes the control's own height. A
    // given span is in screen coordinates.
    if (sizer.LineTop == sizer.LineBottom) {
        line.top = origin.y;
        line.bottom = origin.y + height_;
    } else {
        line.top = sizer.LineTop;
        line.bottom = sizer.LineBottom;
    }
    if (sizer.SizeTip && sizer.SizeTip->HasWindow() && IsWindowVisible(sizer.SizeTip->Handle()) &&
        (erasing || sizer.TipFollowsCursor)) {
        // Nothing of the tip may stay under the inversion.
        ShowWindow(sizer.SizeTip->Handle(), SW_HIDE);
        // The forms repaint what the tip uncovered right now. If that painting came after the
        // inversion, it would wipe out part of the line and the erasing pass would then draw it
        // instead.
        if (App)
            for (int i = 0; i < App->FormList.Count(); ++i)
                if (auto* form = static_cast<TForm*>(App->FormList[i]); form->HasWindow())
                    UpdateWindow(form->Handle());
    }
    InvertScreenRect(line);
    sizer.LineShown = !erasing;
    if (erasing || !sizer.ShowSizeTip)
        return;
    // This is the width a release here would set. Press at 197 with width 200 and Offset 2, then
    // LinePos 227: 227 + 2 + 1 = 230. On the left, with Offset -2 and LinePos -28: 200 + 28 + 2 =
    // 230.
    int shown = right ? sizer.LinePos + sizer.Offset + 1 : width_ - sizer.LinePos - sizer.Offset;
    std::string text;
    if (sizer.OnTipText)
        sizer.OnTipText(shown, text);
    if (text.empty())
        return;
    // The tip has no owner; EndSizerDrag, a cancelled mode or the control's destructor deletes it.
    if (!sizer.SizeTip) {
        sizer.SizeTip = new THintWindow(nullptr);
        sizer.SizeTip->Color = clInfoBk;
    }
    RECT tip = sizer.SizeTip->MeasureTip(GetSystemMetrics(SM_CXSCREEN), text);
    // Keeps the tip 5 pixels clear of the right screen edge: on a screen 1920 wide, a tip with
    // right edge 60 starts at 1855 at the latest.
    int left = std::min<int>(line.left + 1, GetSystemMetrics(SM_CXSCREEN) - tip.right - 5);
    int top = line.bottom + 2;
    if (sizer.TipFollowsCursor) {
        POINT cursor;
        GetCursorPos(&cursor);
        top = cursor.y + 10;
    }
    OffsetRect(&tip, left, top);
    sizer.SizeTip->ShowTip(tip, text);
    UpdateWindow(sizer.SizeTip->Handle());
}

// The line goes first, while LinePos still tells where it was drawn; the tip is deleted after that
// because erasing may have to hide it.
void TControl::EndSizerDrag() {
    TEdgeSizer& sizer = *EdgeSizer;
    if (sizer.LineShown)
        InvertSizerLine(true);
    sizer.Dragging = false;
    delete std::exchange(sizer.SizeTip, nullptr);
}

// Sees a windowed control's messages before its own switch does. True means the message is
// finished, false lets ControlProc go on with it, so the branches that return true call
// TControl::ControlProc themselves.
bool TWinControl::HandleEdgeSizer(TMessage& m) {
    if (!EdgeSizer || !EdgeSizer->Enabled)
        return false;
    TEdgeSizer& sizer = *EdgeSizer;
    POINT p = PointOf(m.LParam);
    switch (m.Msg) {
    case WM_MOUSEMOVE:
        TControl::ControlProc(m);
        if (sizer.Dragging) {
            int width = SizerWidthAt(p.x);
            if (sizer.OnSizing)
                sizer.OnSizing(this, width);
            // Turns the width back into a mouse position, the reverse of SizerWidthAt, so the line
            // stops at a limit while the mouse goes on. With width 200, press at 198, MaxWidth 250
            // and x = 300, the width is 250 and the line position 248.
            int pos = SizerSide() == 3 ? width + sizer.PressX - width_ : width_ + sizer.PressX - width;
            if (pos != sizer.LinePos) {
                InvertSizerLine(true);
                sizer.LinePos = pos;
                InvertSizerLine(false);
            }
        } else if (App) {
            // Index 5 is the cursor shown over the sizing edge; away from it CursorAt chooses.
            int cursor = OnSizerEdge(p.x, 2) ? 5 : CursorAt(p.x, p.y);
            ::SetCursor(App->CursorHandle(cursor));
        }
        return true;
    case WM_LBUTTONUP: {
        TControl::ControlProc(m);
        if (HoldsMouse())
            SetMouseCaptor(nullptr);
        if (sizer.Dragging) {
            // The line is erased while the control still has the bounds it was drawn for. Resizing
            // first would repaint windows beneath it and leave the second inversion as a stray
            // mark.
            EndSizerDrag();
            int width = SizerWidthAt(p.x);
            // A handler takes over the resizing completely; the control changes its own width only
            // when there is none.
            if (sizer.OnSized)
                sizer.OnSized(this, width);
            else
                SetWidth(width);
        }
        return true;
    }
    case WM_LBUTTONDBLCLK:
        // The cancel makes sure OnDoubleClick starts with no drag, capture or tip left over. False
        // is returned even so, and the ordinary double-click handling follows.
        if (OnSizerEdge(p.x, 3)) {
            Deliver(WM_CANCELMODE);
            if (sizer.OnDoubleClick)
                sizer.OnDoubleClick(this);
        }
        return false;
    case WM_RBUTTONDOWN:
        // A right press during sizing abandons it; at other times it is an ordinary right press.
        if (!sizer.Dragging)
            return false;
        Deliver(WM_CANCELMODE);
        return true;
    case WM_CANCELMODE:
        // This way out calls neither OnSized nor SetWidth, so the control keeps the width it had
        // before the drag.
        TControl::ControlProc(m);
        if (HoldsMouse())
            SetMouseCaptor(nullptr);
        if (sizer.Dragging) {
            EndSizerDrag();
            // The cursor is set by hand, because the sizing shape would otherwise stay until the
            // mouse next moves.
            if (App) {
                POINT cursor;
                GetCursorPos(&cursor);
                POINT c = ScreenToClientPoint(cursor);
                ::SetCursor(App->CursorHandle(CursorAt(c.x, c.y)));
            }
        }
        delete std::exchange(sizer.SizeTip, nullptr);
        return true;
    default:
        return false;
    }
}

// The handler may free the control, so nothing of it is touched after the call.
void TControl::Click() {
    if (OnClick)
        OnClick(this);
}
void TControl::DblClick() {
    if (OnDblClick)
        OnDblClick(this);
}
void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

// Leaves the old parent completely before joining the new one. The old parent hears
// CM_CONTROLCHANGE while the control is still in its lists and CM_CONTROLLISTCHANGE once it is
// out; the new parent hears them in the reverse order, around the insertion. Null only takes the
// control out, and does not delete it.
void TControl::SetParent(TWinControl* parent) {
    if (parent_ == parent)
        return;
    if (parent_) {
        TWinControl* old = parent_;
        old->Deliver(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(this), 0);
        auto* windowed = dynamic_cast<TWinControl*>(this);
        if (windowed) {
            if (TForm* form = ParentFormOf(old))
                form->ControlRemoving(windowed);
            // The window is a child of the old parent's window, so it goes now. Its text is kept
            // in StoredText, and a window is made again when the control is next shown.
            windowed->DestroyWindowTree();
        } else {
            // The area must be marked for repainting while parent_ still names the window it lies
            // in.
            InvalidateInParent(true);
        }
        auto drop = [](auto& list, auto* item) { list.erase(std::remove(list.begin(), list.end(), item), list.end()); };
        drop(old->children_, this);
        drop(old->graphic_, this);
        if (windowed) {
            drop(old->windowed_, windowed);
            drop(old->tabs_, windowed);
        }
        parent_ = nullptr;
        old->Deliver(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(this), 0);
        old->Rearrange();
    }
    if (!parent)
        return;
    parent->Deliver(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(this), 1);
    // children_ holds both kinds in order of insertion. graphic_ and windowed_ hold one kind each,
    // with later entries lying in front, and tabs_ holds the windowed ones once more.
    parent->children_.push_back(this);
    auto* windowed = dynamic_cast<TWinControl*>(this);
    if (windowed) {
        parent->windowed_.push_back(windowed);
        parent->tabs_.push_back(windowed);
    } else {
        parent->graphic_.push_back(this);
    }
    parent_ = parent;
    if (!(ControlFlags & cfReading)) {
        Deliver(CM_PARENTCOLORCHANGED);
        if (windowed)
            windowed->RefreshShown();
        else if (parent->HasWindow())
            Invalidate();
        parent->ArrangeFor(this);
    }
    parent->Deliver(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(this), 1);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Unchanged bounds do nothing at all, so alignment can call this for each child on every pass
    // without a repaint or a request for another pass.
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    // The old rectangle is marked before the fields change and the new one after, since both areas
    // need painting.
    InvalidateInParent(Visible);
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Invalidate();
    // No window sends this for a graphic control, so it is delivered by hand and derived classes
    // can react to moves in the same way for both kinds.
    Deliver(WM_WINDOWPOSCHANGED, 0, 0);
    if (parent_)
        parent_->Rearrange();
}

void TControl::RescaleBy(int numerator, int denominator) {
    if (numerator == denominator)
        return;
    bool loading = (ControlFlags & cfReading) != 0;
    // While the control is being read, only the values marked in ScaleMarks are scaled: 1 is left,
    // 2 top, 4 width and 8 height. Afterwards all four count as marked.
    auto marked = [&](std::uint8_t bit) { return !loading || (ScaleMarks & bit); };
    auto scale = [&](int value) { return MulDiv(value, numerator, denominator); };
    int left = marked(1) ? scale(left_) : left_;
    int top = marked(2) ? scale(top_) : top_;
    int width = width_, height = height_;
    // While loading, the right edge is scaled and the new left taken off, so neighbours keep
    // touching. At 5/4, left 5 and width 5 give left 6, right 13 and width 7, and a neighbour at
    // 10 also moves to 13. Scaling the width alone would give 6 and leave a gap.
    if (marked(4) && !(ControlTraits & ctFixedWidth))
        width = loading ? scale(left_ + width_) - left : scale(width_);
    if (marked(8) && !(ControlTraits & ctFixedHeight))
        height = scale(top_ + height_) - top;
    SetBounds(left, top, width, height);
    // With the marks gone, a second rescale during the same loading leaves these values alone.
    ScaleMarks = 0;
}

void TWinControl::RescaleBy(int numerator, int denominator) {
    if (numerator == denominator)
        return;
    // Layout waits until the control and its children have their new sizes; otherwise aligned
    // children would be arranged from a mixture of old and scaled ones.
    HoldAligning();
    TControl::RescaleBy(numerator, denominator);
    // Works on a copy of the list, because handlers of a bounds change may add or remove children.
    for (TControl* child : std::vector<TControl*>(children_))
        child->RescaleBy(numerator, denominator);
    ReleaseAligning();
}

void TControl::SetAlign(TAlign value) {
    if (value == align_)
        return;
    TAlign old = align_;
    align_ = value;
    auto vertical = [](TAlign a) { return a == alTop || a == alBottom; };
    auto horizontal = [](TAlign a) { return a == alLeft || a == alRight; };
    // Turning a strip by a quarter swaps its sides, so its thickness survives: a bar of 300 x 25
    // at the top, set to alLeft, first becomes 25 x 300, and the parent then stretches it to the
    // free height.
    if (!(ControlFlags & (cfReading | cfKeepSizeOnAlign)) &&
        ((vertical(old) && horizontal(value)) || (horizontal(old) && vertical(value))))
        SetBounds(left_, top_, height_, width_);
    if (parent_)
        parent_->ArrangeFor(this);
}

void TControl::SetVisible(bool value) {
    if (Visible == value)
        return;
    // Runs while Visible still has the old value; handlers of CM_VISIBLECHANGED see the new one.
    VisibleChanging();
    Visible = value;
    Deliver(CM_VISIBLECHANGED, value);
    if (parent_)
        parent_->ArrangeFor(this);
}

void TControl::SetEnabled(bool value) {
    if (Enabled == value)
        return;
    Enabled = value;
    Deliver(CM_ENABLEDCHANGED);
}

void TControl::SetColor(TColor value) {
    // Setting a colour ends the inheritance even when it equals the present colour, so this comes
    // before the early return.
    InheritColor = false;
    if (Color == value)
        return;
    Color = value;
    Deliver(CM_COLORCHANGED);
}

void TControl::SetCursorIndex(int value) {
    if (Cursor == value)
        return;
    Cursor = value;
    Deliver(CM_CURSORCHANGED);
}

// True means that a palette was selected and realized, not that any colour moved; the repaint
// depends on the latter. AcquireDC also fills in the window that the context must be released
// with.
bool TControl::PaletteChanged(bool foreground) {
    HPALETTE palette = GetPalette();
    if (!Visible || !palette)
        return false;
    HWND window = nullptr;
    HDC dc = AcquireDC(window);
    if (!dc)
        return false;
    HPALETTE old = SelectPalette(dc, palette, !foreground);
    bool changed = RealizePalette(dc) != 0;
    SelectPalette(dc, old, TRUE);
    ReleaseDC(window, dc);
    if (changed)
        Invalidate();  // its colours moved
    return true;
}

// A background pass reaches every child even after one has realized a palette, because the call
// stands to the left of the || and is therefore made each time.
bool TWinControl::PaletteChanged(bool foreground) {
    bool realized = TControl::PaletteChanged(foreground);
    // The children from the top down, until one realizes a foreground palette.
    for (auto it = children_.rbegin(); it != children_.rend() && !(foreground && realized); ++it)
        realized = (*it)->PaletteChanged(foreground) || realized;
    return realized;
}

void TControl::SetInheritColor(bool value) {
    if (InheritColor == value)
        return;
    InheritColor = value;
    if (value && parent_)
        Deliver(CM_PARENTCOLORCHANGED);
}

void TControl::SetContextMenu(TPopupMenu* menu) {
    ContextMenu = menu;
    // Asks to be told when the menu is destroyed. That arrives in Notification, which clears
    // ContextMenu so no dangling pointer stays behind.
    if (menu)
        menu->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::Remove && component == ContextMenu)
        ContextMenu = nullptr;
}

// Adds the wished change of the client area to the outer size, which keeps the frame: with width
// 200 and a client width of 192, asking for 300 gives 308.
void TControl::ResizeClient(int width, int height) {
    RECT client = ClientArea();
    SetBounds(left_, top_, width_ + width - (client.right - client.left),
              height_ + height - (client.bottom - client.top));
}

void TControl::MoveToFront() {
    if (!parent_)
        return;
    // The end of graphic_ is the front: it is painted last, and ChildAtPoint tests it first.
    auto& list = parent_->graphic_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.push_back(this);
    Invalidate();
}

void TControl::ReadState(TReader& reader) {
    // While the flag is set, SetParent leaves out colour, showing and layout, and SetAlign does
    // not swap the sides, so the stored bounds come through unchanged. The parent's colour is then
    // taken once at the end.
    ControlFlags |= cfReading;
    TComponent::ReadState(reader);
    ControlFlags &= ~cfReading;
    if (parent_)
        Deliver(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentComponent(TComponent* parent) {
    // Placed while being read: the insertion leaves colour, showing and aligning for later.
    if (ComponentState & csLoading)
        ControlFlags |= cfReading;
    if (auto* windowed = dynamic_cast<TWinControl*>(parent))
        SetParent(windowed);
}

TComponent* TControl::GetParentComponent() {
    return parent_;
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    // The root first reports the components it owns that have no place among the controls: those
    // that are not controls, or have no parent. The loop after it reports children owned by the
    // root, at whatever level it is called.
    if (root == this) {
        for (int i = 0; i < ComponentCount(); ++i) {
            auto* control = dynamic_cast<TControl*>(Components(i));
            if (!control || !control->Parent())
                proc(Components(i));
        }
    }
    for (TControl* child : children_) {
        if (child->Owner() == root)
            proc(child);
    }
}

void TControl::InvalidateInParent(bool erase) {
    if (!Visible || !parent_ || !parent_->HasWindow())
        return;
    RECT r = BoundsRect();
    // Nothing is erased for an opaque control or in an opaque parent: the area is painted over in
    // full, and clearing it first would only flicker.
    if ((ControlTraits & ctOpaque) || (parent_->ControlTraits & ctOpaque))
        erase = false;
    if (erase) {
        // A visible opaque sibling painted below this one that covers it makes the erase useless.
        for (TControl* sibling : parent_->graphic_) {
            if (sibling == this)
                break;
            RECT s = sibling->BoundsRect();
            if (sibling->Visible && (sibling->ControlTraits & ctOpaque) && s.left <= r.left && s.top <= r.top &&
                s.right >= r.right && s.bottom >= r.bottom) {
                erase = false;
                break;
            }
        }
    }
    InvalidateRect(parent_->Handle(), &r, erase);
}

void TControl::Invalidate() {
    InvalidateInParent(!(ControlTraits & ctOpaque));
}

void TControl::Update() {
    if (parent_)
        parent_->Update();
}

void TControl::Repaint() {
    if (!Visible || !parent_)
        return;
    if ((ControlTraits & ctOpaque) && parent_->HasWindow() && IsWindowVisible(parent_->Handle())) {
        // Painted straight on the parent's window, clipped to its rectangle.
        HDC dc = GetDC(parent_->Handle());
        int saved = SaveDC(dc);
        IntersectClipRect(dc, left_, top_, left_ + width_, top_ + height_);
        // Painting starts at this control and goes on through the later siblings, so those that
        // overlap it in front are drawn over it again.
        parent_->PaintGraphicChildren(dc, this);
        RestoreDC(dc, saved);
        ReleaseDC(parent_->Handle(), dc);
        return;
    }
    Invalidate();
    Update();
}

// Adds up positions until a parent with a window is reached, whose own version asks Windows.
// Without a parent the stored position is the answer.
POINT TControl::ClientOrigin() const {
    if (!parent_)
        return {left_, top_};
    POINT origin = parent_->ClientOrigin();
    return {origin.x + left_, origin.y + top_};
}

POINT TControl::ClientToScreenPoint(POINT client) const {
    POINT origin = ClientOrigin();
    return {client.x + origin.x, client.y + origin.y};
}

POINT TControl::ScreenToClientPoint(POINT screen) const {
    POINT origin = ClientOrigin();
    return {screen.x - origin.x, screen.y - origin.y};
}

// Goes through messages, so it works the same whether the text is in a window or in StoredText.
// The buffer has one unit more for the null, which the resize takes off again.
std::u16string TControl::GetTextW() {
    auto length = static_cast<std::size_t>(Deliver(WM_GETTEXTLENGTH));
    std::u16string text(length + 1, u'\0');
    auto got = static_cast<std::size_t>(Deliver(WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data())));
    text.resize(std::min(got, length));
    return text;
}

void TControl::SetTextW(const std::u16string& text) {
    // Equal text sends no CM_TEXTCHANGED, so a handler that sets the same text again does not
    // start a loop.
    if (GetTextW() == text)
        return;
    Deliver(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    Deliver(CM_TEXTCHANGED);
}

std::string TControl::Text() {
    return WideToUtf8(GetTextW());
}

void TControl::SetText(const std::string& text) {
    SetTextW(Utf8ToWide(text));
}

// Only the holder can give the mouse up, so a late release does not take away a capture that
// another control has since received.
void TControl::CaptureMouse(bool capture) {
    if (capture)
        SetMouseCaptor(this);
    else if (HoldsMouse())
        SetMouseCaptor(nullptr);
}

bool TControl::HoldsMouse() const {
    return MouseCaptor() == this;
}

// Climbs to the outermost parent, so for a form placed inside another form the outer one is
// returned. The result is null when the outermost control is no form.
TForm* ParentFormOf(const TControl* control) {
    if (!control)
        return nullptr;
    while (control->Parent())
        control = control->Parent();
    return dynamic_cast<TForm*>(const_cast<TControl*>(control));
}

// The first single "&" decides, and case does not matter: in "Cut && &Paste" the doubled one is
// passed over, and p or P matches.
bool IsAccelChar(char16_t ch, const std::u16string& caption) {
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (i + 1 >= caption.size())
            return false;  // a single "&" at the end marks nothing
        if (caption[i + 1] == u'&') {
            ++i;  // "&&" is a plain ampersand
            continue;
        }
        return UpperCaseCharW(caption[i + 1]) == UpperCaseCharW(ch);
    }
    return false;
}

// ---- TWinControl

namespace {

// Clears a string's bytes before letting it go, so no text of a password stays in memory.
void WipeString(std::string& s) {
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

}  // namespace

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
    Brush.SetColor(Color);
    // Windows calls a plain function with no object, so the thunk is a window procedure of its own
    // for this control, carrying this. It must exist as long as the window does.
    thunk_ = platform::NewWindowProcThunk(
        [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return WindowProc(hwnd, msg, wParam, lParam); });
}

TWinControl::~TWinControl() {
    // Leaves the parent (and its form's focus records, window and tab lists) now: by the time
    // ~TControl takes it off the parent, it no longer knows it was a windowed control.
    SetParent(nullptr);
    DestroyOwnWindow();
    // SetParent takes the child off children_, which is what lets the loop end. Children are
    // deleted with their parent here, whoever their owner is.
    while (!children_.empty()) {
        TControl* child = children_.back();
        child->SetParent(nullptr);
        delete child;
    }
    WipeString(StoredText);
    // Freed after the window is gone, because the messages of its destruction still run through
    // the thunk.
    if (thunk_)
        platform::FreeWindowProcThunk(thunk_);
}

void TWinControl::FillCreateParams(TCreateParams& params) {
    params.Caption = Utf8ToWide(StoredText);
    params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (ControlTraits & ctContainer) {
        params.Style |= WS_CLIPCHILDREN;
        params.ExStyle |= WS_EX_CONTROLPARENT;
    }
    if (Visible)
        params.Style |= WS_VISIBLE;
    if (!Enabled)
        params.Style |= WS_DISABLED;
    if (tabStop_)
        params.Style |= WS_TABSTOP;
    params.X = left_;
    params.Y = top_;
    params.Width = width_;
    params.Height = height_;
    // Each kind of control has a window class of its own, so that class styles never mix.
    std::string kind = typeid(*this).name();
    // The type name is cut to 60 characters, far below the 256 that Windows allows for a class
    // name.
    params.ClassName = u"TQ" + Utf8ToWide(kind.substr(0, 60));
    params.WindowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    if (parent_) {
        // Windows needs the parent's window to create a child, so missing windows are made from
        // the outermost parent inwards.
        parent_->EnsureWindow();
        params.WndParent = parent_->Handle();
    } else {
        params.WndParent = hostWindow_;
    }
}

// Starts from a system class, such as a native edit box. Its window procedure becomes classProc_
// in EnsureWindow and gets what the control does not handle itself. If the class is unknown,
// params stay as they were.
void TWinControl::SubclassWindowClass(TCreateParams& params, const char16_t* systemClass) {
    WNDCLASSW wc;
    if (!GetClassInfoW(nullptr, systemClass, &wc))
        return;
    // The copy must not be global or keep shared or private device contexts. Instance and name are
    // cleared below because EnsureWindow registers it under the control's own class name.
    wc.style &= ~(CS_GLOBALCLASS | CS_PARENTDC | CS_CLASSDC | CS_OWNDC);
    wc.style |= CS_HREDRAW | CS_VREDRAW;
    wc.hInstance = nullptr;
    wc.lpszClassName = nullptr;
    params.WindowClass = wc;
}

// Does nothing when a window exists, so it can be called freely before using the handle. Creation
// may fail, and handle_ then stays null.
void TWinControl::EnsureWindow() {
    if (handle_)
        return;
    TCreateParams params;
    FillCreateParams(params);
    classProc_ = params.WindowClass.lpfnWndProc ? params.WindowClass.lpfnWndProc : DefWindowProcW;
    WNDCLASSW existing;
    bool registered = GetClassInfoW(nullptr, params.ClassName.c_str(), &existing);
    // A class of this name with another procedure would create windows that are never bound to
    // their control, so it is removed and registered anew.
    if (registered && existing.lpfnWndProc != InitialWindowProc) {
        UnregisterClassW(params.ClassName.c_str(), nullptr);
        registered = false;
    }
    if (!registered) {
        WNDCLASSW wc = params.WindowClass;
        wc.lpfnWndProc = InitialWindowProc;
        wc.lpszClassName = params.ClassName.c_str();
        RegisterClassW(&wc);
    }
    g_creating = this;
    MakeWindow(params);
    // Cleared here as well, in case creation failed before the first message; the next window made
    // would otherwise be bound to this control.
    g_creating = nullptr;
    if (!handle_)
        return;
    WipeString(StoredText);
    // A window made before its form shows may already carry WS_VISIBLE; hiding the control
    // later must know to take it away.
    if (parent_)
        shown_ = (GetWindowLongW(handle_, GWL_STYLE) & WS_VISIBLE) != 0;
    // Windows may have adjusted the size or position asked for, so the fields are read back from
    // the real window.
    ReadWindowBounds();
    Deliver(WM_SETFONT, reinterpret_cast<WPARAM>(Font.GetHandle()), 1);
    if (parent_) {
        // The window goes just below the next windowed sibling that has one.
        auto& siblings = parent_->windowed_;
        auto it = std::find(siblings.begin(), siblings.end(), this);
        for (++it; it < siblings.end(); ++it)
            if ((*it)->handle_) {
                // SetWindowPos puts a window behind the one named, which keeps the stacking in
                // step with the order of windowed_.
                SetWindowPos(handle_, (*it)->handle_, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
                break;
            }
    }
}

void TWinControl::MakeWindow(TCreateParams& params) {
    HWND hwnd = CreateWindowExW(params.ExStyle, params.ClassName.c_str(), params.Caption.c_str(), params.Style,
                                params.X, params.Y, params.Width, params.Height, params.WndParent, nullptr, nullptr,
                                params.CreateParam);
    if (hwnd && !handle_)
        handle_ = hwnd;  // a window whose first message went elsewhere is still ours
}

void TWinControl::KillWindow() {
    DestroyWindow(handle_);
}

void TWinControl::DestroyOwnWindow() {
    if (!handle_)
        return;
    // WM_NCDESTROY clears handle_ while the window is being destroyed, so the map entry has to be
    // erased by this copy.
    HWND hwnd = handle_;
    KillWindow();
    WindowControls().erase(hwnd);
    handle_ = nullptr;
}

void TWinControl::DestroyWindowTree() {
    if (!handle_)
        return;
    // Children go first: destroying this window would take theirs with it before TearDownWindow
    // could save their text.
    for (auto it = windowed_.rbegin(); it != windowed_.rend(); ++it)
        (*it)->DestroyWindowTree();
    TearDownWindow();
}

void TWinControl::TearDownWindow() {
    // The text lives on in StoredText until the window is made again; a password does not.
    if (SendMessageW(handle_, EM_GETPASSWORDCHAR, 0, 0) == 0) {
        std::u16string text = GetTextW();
        StoredText = WideToUtf8(text);
        std::fill(text.begin(), text.end(), u'\0');
    } else {
        WipeString(StoredText);
    }
    ReleaseAllContexts();
    DestroyOwnWindow();
}

// Sent as a message so that a derived class can save and restore its content around it. Without a
// window nothing is needed, as the next one is made from the current settings anyway.
void TWinControl::RecreateWindow() {
    if (handle_)
        Deliver(CM_RECREATEWND);
}

// Makes the four fields follow the real window. Bounds of a child window are converted to the
// client coordinates of its parent; other windows keep screen coordinates.
void TWinControl::ReadWindowBounds() {
    if (!handle_)
        return;
    RECT r;
    GetWindowRect(handle_, &r);
    if (IsIconic(handle_)) {
        // A minimised window keeps its bounds as the normal position of its placement.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        GetWindowPlacement(handle_, &placement);
        r = placement.rcNormalPosition;
    } else if (GetWindowLongPtrW(handle_, GWL_STYLE) & WS_CHILD) {
        if (HWND parentWindow = GetParent(handle_)) {
            POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
            ScreenToClient(parentWindow, &corners[0]);
            ScreenToClient(parentWindow, &corners[1]);
            r = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        }
    }
    left_ = r.left;
    top_ = r.top;
    width_ = r.right - r.left;
    height_ = r.bottom - r.top;
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    // The fields are set first because SetWindowPos sends its size and move messages before it
    // returns. Reading back afterwards picks up a size that the window limited.
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (handle_ && !IsIconic(handle_)) {
        SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        ReadWindowBounds();
    } else if (handle_) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        GetWindowPlacement(handle_, &placement);
        placement.rcNormalPosition = {left, top, left + width, top + height};
        SetWindowPlacement(handle_, &placement);
    }
    if (parent_)
        parent_->Rearrange();
}

POINT TWinControl::ClientOrigin() const {
    if (!handle_)
        return TControl::ClientOrigin();
    POINT origin{0, 0};
    ClientToScreen(handle_, &origin);
    return origin;
}

RECT TWinControl::ClientArea() const {
    if (!handle_)
        return TControl::ClientArea();
    RECT r;
    GetClientRect(handle_, &r);
    return r;
}

void TWinControl::Invalidate() {
    Deliver(CM_INVALIDATE);
}

void TWinControl::Update() {
    if (handle_)
        UpdateWindow(handle_);
}

void TWinControl::Repaint() {
    Invalidate();
    Update();
}

void TWinControl::RefreshShown() {
    // Every parent must be showing. The top form shows itself; a control without a form
    // shows in its host window.
    TWinControl* top = this;
    for (TWinControl* p = parent_; p; p = p->parent_) {
        top = p;
        // A parent inside another control or a host window must be shown itself. An outermost form
        // need only have a window, since its showing is handled elsewhere.
        if (p->parent_ || p->hostWindow_ ? !p->shown_ : !p->handle_)
            return;
    }
    // A control that is itself outermost needs a host window to show in, and otherwise the top
    // must be a form or be hosted. For a form without a host, this method thus changes nothing.
    if (top == this ? !hostWindow_ : !(dynamic_cast<TForm*>(top) || top->hostWindow_))
        return;
    ApplyShown();
}

// Windows are made from the parent inwards but shown from the children outwards, so a parent
// appears with its content in place. On hiding, the children are left alone: they vanish with the
// parent's window and keep their own shown_ state.
void TWinControl::ApplyShown() {
    bool showing = Visible && !(ControlFlags & cfReading);
    if (showing) {
        EnsureWindow();
        for (TWinControl* child : windowed_)
            child->ApplyShown();
    }
    if (handle_ && showing != shown_) {
        shown_ = showing;
        Deliver(CM_SHOWINGCHANGED, showing);
    }
}

void TWinControl::ShowWindowedChildren() {
    for (TWinControl* child : std::vector<TWinControl*>(windowed_))
        child->ApplyShown();
}

// Works for a control without a parent only. Going from one host to another moves the window and
// keeps it; in other cases the window is torn down, and RefreshShown makes a new one if there is a
// host.
void TWinControl::SetHostWindow(HWND window) {
    if (parent_ || window == hostWindow_)
        return;
    if (handle_ && hostWindow_ && window) {
        ::SetParent(handle_, window);
        Deliver(WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    } else {
        DestroyWindowTree();
    }
    hostWindow_ = window;
    RefreshShown();
}

// Graphic children come first, then windowed ones: with 3 graphic children, index 3 is the first
// windowed child.
TControl* TWinControl::ChildAt(int index) const {
    auto graphic = static_cast<int>(graphic_.size());
    if (index < 0 || index >= ChildCount())
        return nullptr;
    return index < graphic ? graphic_[static_cast<std::size_t>(index)]
                           : windowed_[static_cast<std::size_t>(index - graphic)];
}

// A control contains itself, so hiding or disabling the very control that is active also counts in
// ControlProc.
bool TWinControl::Contains(const TControl* control) const {
    for (; control; control = control->parent_)
        if (control == this)
            return true;
    return false;
}

// Stops at the first child that sets Result, so a message meant for all children must be left at 0
// by their handlers. The lists are copied because a handler may change them.
void TWinControl::OfferToChildren(TMessage& message) {
    std::vector<TControl*> order(graphic_);
    order.insert(order.end(), windowed_.begin(), windowed_.end());
    for (TControl* child : order) {
        child->MessageProc(message);
        if (message.Result)
            return;
    }
}

void TWinControl::NotifyChildren(UINT msg) {
    TMessage message{msg, 0, 0, 0};
    OfferToChildren(message);
}

// Looks from the front to the back among graphic children only; windowed ones get their mouse
// messages from Windows. The hit test is in the child's coordinates: for a child at (10, 20), the
// point (15, 28) becomes (5, 8).
TControl* TWinControl::ChildAtPoint(POINT client, bool allowDisabled) const {
    for (auto it = graphic_.rbegin(); it != graphic_.rend(); ++it) {
        TControl* child = *it;
        if (!child->Visible || (!child->Enabled && !allowDisabled) || !Inside(child->BoundsRect(), client))
            continue;
        POINT local{client.x - child->left_, client.y - child->top_};
        if (child->Deliver(CM_HITTEST, 0, MAKELPARAM(local.x, local.y)))
            return child;
    }
    return nullptr;
}

void TWinControl::ScrollContent(int dx, int dy) {
    // On a visible window ScrollWindow moves the child windows too, so their bounds need only be
    // read back. In a hidden one they are moved one by one, and children without a window just get
    // new fields.
    bool shown = handle_ && IsWindowVisible(handle_);
    if (shown)
        ScrollWindow(handle_, dx, dy, nullptr, nullptr);
    for (TControl* child : children_) {
        auto* windowed = dynamic_cast<TWinControl*>(child);
        if (!windowed || !windowed->handle_) {
            child->left_ += dx;
            child->top_ += dy;
        } else if (!shown) {
            SetWindowPos(windowed->handle_, nullptr, child->left_ + dx, child->top_ + dy, 0, 0,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
            windowed->ReadWindowBounds();
        } else {
            windowed->ReadWindowBounds();
        }
    }
    Rearrange();
}

// Holds can nest. Only the last release arranges, and only if a request came in meanwhile.
void TWinControl::ReleaseAligning() {
    if (alignHold_ > 0 && --alignHold_ == 0 && (ControlFlags & cfAlignPending))
        Rearrange();
}

void TWinControl::ArrangeFor(TControl* control) {
    if (!handle_)
        return;
    if (alignHold_ > 0) {
        ControlFlags |= cfAlignPending;
        return;
    }
    // Each SetBounds during the pass asks this parent to arrange again. The hold turns those
    // requests into cfAlignPending, which is cleared before the release; without that, one pass
    // would start the next.
    HoldAligning();
    RECT rect = ClientArea();
    AlignChildren(control, rect);
    ControlFlags &= ~cfAlignPending;
    ReleaseAligning();
}

// Each aligned child takes its strip off rect, and alClient gets the rest. In a client area of 400
// x 300, a top bar 30 high and a left panel 100 wide leave 300 x 270 at (100, 30).
void TWinControl::AlignChildren(TControl* moving, RECT& rect) {
    if (std::none_of(children_.begin(), children_.end(), [](TControl* c) { return c->align_ != alNone; }))
        return;
    // Among children on one side, the one already nearest to that edge comes first, so dragging a
    // bar past another changes their order.
    auto precedes = [](TAlign kind, TControl* a, TControl* b) {
        switch (kind) {
        case alTop:
            return a->top_ < b->top_;
        case alBottom:
            return a->top_ + a->height_ > b->top_ + b->height_;
        case alLeft:
            return a->left_ < b->left_;
        case alRight:
            return a->left_ + a->width_ > b->left_ + b->width_;
        default:
            return false;
        }
    };
    for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<TControl*> order;
        if (moving && moving->Visible && moving->align_ == kind)
            order.push_back(moving);
        for (TControl* c : children_) {
            if (c == moving || !c->Visible || c->align_ != kind)
                continue;
            // The control being moved keeps the first place, so the search begins after it. Equal
            // positions stay in the order of children_.
            auto at = std::find_if(order.begin() + (order.empty() || order.front() != moving ? 0 : 1), order.end(),
                                   [&](TControl* o) { return precedes(kind, c, o); });
            order.insert(at, c);
        }
        for (TControl* c : order) {
            // The width or height can turn negative once the bars have used up the space. The
            // child then keeps its own size across, since a negative one makes no sense.
            int width = rect.right - rect.left, height = rect.bottom - rect.top;
            switch (kind) {
            case alTop:
                rect.top += c->height_;
                c->SetBounds(rect.left, rect.top - c->height_, width < 0 ? c->width_ : width, c->height_);
                break;
            case alBottom:
                rect.bottom -= c->height_;
                c->SetBounds(rect.left, rect.bottom, width < 0 ? c->width_ : width, c->height_);
                break;
            case alLeft:
                rect.left += c->width_;
                c->SetBounds(rect.left - c->width_, rect.top, c->width_, height < 0 ? c->height_ : height);
                break;
            case alRight:
                rect.right -= c->width_;
                c->SetBounds(rect.right, rect.top, c->width_, height < 0 ? c->height_ : height);
                break;
            default:
                // Several alClient children all get the same rectangle and overlap. With no space
                // left they keep their old bounds.
                if (width > 0 && height > 0)
                    c->SetBounds(rect.left, rect.top, width, height);
                break;
            }
        }
    }
}

// ---- Messages

void TWinControl::HandleChildMouse(TMessage& m, bool& handled) {
    // Finds the graphic child a mouse message belongs to. A child holding the mouse gets it
    // wherever the point lies, with negative coordinates when it is above or to the left. If
    // another window has the capture, or this one for itself, no child is chosen.
    POINT p = PointOf(m.LParam);
    TControl* child = nullptr;
    if (g_captureChild && g_captureChild->parent_ == this && GetCapture() == handle_)
        child = g_captureChild;
    // A wheel message carries a screen point, not a client one: it stays with the windowed
    // control, which scrolls, instead of going to whatever graphic child that point would name.
    else if (!GetCapture() && m.Msg != WM_MOUSEWHEEL)
        child = ChildAtPoint(p, false);
    if (!child)
        return;
    handled = true;
    m.Result = child->Deliver(m.Msg, m.WParam, MAKELPARAM(p.x - child->left_, p.y - child->top_));
}

// Goes straight to the class's own procedure with the context in wParam. Sending WM_PAINT through
// the control instead would lead back into HandlePaint.
void TWinControl::PaintOnDC(HDC dc) {
    CallWindowProcW(classProc_ ? classProc_ : DefWindowProcW, handle_, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
}

void TWinControl::PaintGraphicChildren(HDC dc, TControl* from) {
    // Starts at the given child, or at the rearmost one for null, and goes towards the front.
    auto it = from ? std::find(graphic_.begin(), graphic_.end(), from) : graphic_.begin();
    for (; it != graphic_.end(); ++it) {
        TControl* child = *it;
        RECT r = child->BoundsRect();
        if (!child->Visible || !RectVisible(dc, &r))
            continue;
        int saved = SaveDC(dc);
        POINT origin;
        GetWindowOrgEx(dc, &origin);
        // Lets the child draw from (0, 0): for a child at left 30 and a window origin of 0, the
        // origin becomes -30, and x = 0 lands on 30. RestoreDC undoes this and the clipping for
        // the next child.
        SetWindowOrgEx(dc, origin.x - child->left_, origin.y - child->top_, nullptr);
        IntersectClipRect(dc, 0, 0, child->width_, child->height_);
        child->Deliver(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        RestoreDC(dc, saved);
    }
}

// Calls the hooks from this control outwards; each gets the control that was painted, not the one
// the hook belongs to.
void TWinControl::RunAfterPaint(HDC dc) {
    for (TWinControl* c = this; c; c = c->parent_)
        if (c->AfterPaint)
            c->AfterPaint(this, dc);
}

void TWinControl::HandlePaint(TMessage& m) {
    PAINTSTRUCT ps{};
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    // A context in wParam comes from a caller who wants the picture there. BeginPaint and EndPaint
    // are used only when there is none, and must stay a pair.
    bool own = !dc;
    if (own)
        dc = BeginPaint(handle_, &ps);
    if (!graphic_.empty()) {
        int saved = SaveDC(dc);
        bool nothingLeft = false;
        for (TControl* child : graphic_) {
            if (!child->Visible || !(child->ControlTraits & ctOpaque))
                continue;
            // The areas of opaque children are cut out so the control does not paint beneath them,
            // which would flicker. If nothing remains, its own painting is skipped.
            if (ExcludeClipRect(dc, child->left_, child->top_, child->left_ + child->width_,
                                child->top_ + child->height_) == NULLREGION) {
                nothingLeft = true;
                break;
            }
        }
        if (!nothingLeft)
            PaintOnDC(dc);
        // Brings the cut-out areas back, as the graphic children are about to paint in them.
        RestoreDC(dc, saved);
        PaintGraphicChildren(dc, nullptr);
        if (!nothingLeft)
            RunAfterPaint(dc);
    } else {
        PaintOnDC(dc);
        RunAfterPaint(dc);
    }
    if (own)
        EndPaint(handle_, &ps);
    m.Result = 0;
}

void TWinControl::DefaultHandling(TMessage& message) {
    // Without a window, the text messages work on StoredText, from which FillCreateParams later
    // takes the caption.
    if (!handle_) {
        TControl::DefaultHandling(message);
        return;
    }
    if (message.Msg >= 0xB000 && message.Msg < 0xC000)
        return;  // the framework's own messages and foreign notifications answer 0
    message.Result = CallWindowProcW(classProc_ ? classProc_ : DefWindowProcW, handle_, message.Msg,
                                     message.WParam, message.LParam);
}

// The order counts: key messages pass the form and the control's key handling, mouse messages may
// go to a graphic child, and the edge sizer has its turn before the switch. What the switch does
// not know goes to TControl::ControlProc.
void TWinControl::ControlProc(TMessage& m) {
    if (HandleKeyNotification(m))
        return;
    if (IsKeyMessage(m.Msg)) {
        if (IsDragged())
            return;  // keys wait until the drag is over
        if (TForm* form = ParentFormOf(this); form && form != this && form->PreviewChildKey(this, m))
            return;
        if (HandleKeyMessage(m))
            return;
    }
    if (IsMouseMessage(m.Msg) || m.Msg == WM_RBUTTONUP || m.Msg == WM_MBUTTONUP) {
        bool handled = false;
        // While the edge is being dragged, mouse messages stay with this control, even when the
        // cursor passes over one of its graphic children.
        if (!(EdgeSizer && EdgeSizer->Dragging))
            HandleChildMouse(m, handled);
        if (handled)
            return;
    }
    if (HandleEdgeSizer(m))
        return;
    // Windows sends a control's notifications to its parent. They are handed back to the control
    // itself with CN_BASE added, so it can tell them from messages of its own children. Unknown
    // windows get the default handling.
    auto reflect = [&](HWND child) {
        if (TControl* control = ControlOfWindow(child); control && control != this)
            m.Result = control->Deliver(m.Msg + CN_BASE, m.WParam, m.LParam);
        else
            DefaultHandling(m);
    };
    switch (m.Msg) {
    case WM_SETFOCUS:
        if (TForm* form = ParentFormOf(this); form && !form->RecordFocus(this))
            return;
        DefaultHandling(m);
        return;
    case WM_KILLFOCUS:
        if (!(ControlFlags & cfFocusing))
            DefaultHandling(m);
        return;
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CHARTOITEM:
    case WM_VKEYTOITEM:
        reflect(reinterpret_cast<HWND>(m.LParam));
        return;
    case WM_NOTIFY:
        reflect(reinterpret_cast<const NMHDR*>(m.LParam)->hwndFrom);
        return;
    case WM_PARENTNOTIFY:
        // For these two events lParam is a window handle. For a mouse press it holds coordinates,
        // which must not be looked up as a window.
        if (LOWORD(m.WParam) == WM_CREATE || LOWORD(m.WParam) == WM_DESTROY)
            reflect(reinterpret_cast<HWND>(m.LParam));
        else
            DefaultHandling(m);
        return;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        reflect(reinterpret_cast<HWND>(m.LParam));
        return;
    case CN_BASE + WM_CTLCOLORMSGBOX:
    case CN_BASE + WM_CTLCOLOREDIT:
    case CN_BASE + WM_CTLCOLORLISTBOX:
    case CN_BASE + WM_CTLCOLORBTN:
    case CN_BASE + WM_CTLCOLORDLG:
    case CN_BASE + WM_CTLCOLORSCROLLBAR:
    case CN_BASE + WM_CTLCOLORSTATIC: {
        // The parent asks this control's colours: the font's for the text, the brush's behind it.
        auto dc = reinterpret_cast<HDC>(m.WParam);
        SetTextColor(dc, ResolveColor(Font.Color()));
        SetBkColor(dc, ResolveColor(Brush.Color()));
        m.Result = reinterpret_cast<LRESULT>(Brush.GetHandle());
        return;
    }
    case WM_NCHITTEST:
        TControl::ControlProc(m);
        // A native control that calls itself transparent would let the mouse through to the window
        // behind. Over a graphic child the point is claimed as client area, so that the child gets
        // its mouse messages.
        if (m.Result == HTTRANSPARENT && ChildAtPoint(ScreenToClientPoint(PointOf(m.LParam)), false))
            m.Result = HTCLIENT;
        return;
    case WM_SYSCOLORCHANGE:
        FreeSysColorObjects();
        Deliver(CM_SYSCOLORCHANGE);
        return;
    case WM_FONTCHANGE:
        Deliver(CM_FONTCHANGE);
        return;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
        ControlFlags |= cfPalette;
        // Only WM_QUERYNEWPALETTE asks for the foreground palette; WM_PALETTECHANGED realizes in
        // the background.
        m.Result = PaletteChanged(m.Msg == WM_QUERYNEWPALETTE);
        return;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
        // wParam carries the control's id here. InitialWindowProc gives a child window without an
        // id its own handle as one, and that is why it can be looked up as a window.
        reflect(reinterpret_cast<HWND>(m.WParam));
        return;
    case WM_CANCELMODE:
        if (g_captureChild && g_captureChild->parent_ == this && GetCapture() == handle_) {
            g_captureChild->MessageProc(m);  // the graphic child holding the mouse through us
            return;
        }
        TControl::ControlProc(m);
        return;
    // Windows uses the low four bits of wParam itself, so they are masked off before the
    // comparison. Space and "-" open window menus and stay with the default handling.
    case WM_SYSCOMMAND:
        // The menu key goes to the form, which passes it towards the application.
        if ((m.WParam & 0xFFF0) == SC_KEYMENU && m.LParam != VK_SPACE && m.LParam != '-' && !IsIconic(handle_) &&
            !GetCapture() && !(App && static_cast<TControl*>(App->MainWindowForm) == this))
            if (TForm* form = ParentFormOf(this); form && form->Deliver(CM_APPSYSCOMMAND, 0, reinterpret_cast<LPARAM>(&m)))
                return;
        DefaultHandling(m);
        return;
    case WM_PAINT:
        if (!graphic_.empty() || dynamic_cast<TCustomControl*>(this))
            HandlePaint(m);
        else
            DefaultHandling(m);
        return;
    case WM_ERASEBKGND:
        // The program runs with visual themes off, by decision, so the themed branches of the
        // windowed controls are left out here and wherever they would sit: erasing with the
        // parent's themed background (trait ctParentBackground), invalidating the children on a
        // themed repaint, and asking the form before showing keyboard cues. HasParent is left
        // out with them: GetParentComponent answers for the reader and the writer.
        if (!NoErase) {
            RECT r;
            GetClientRect(handle_, &r);
            FillRect(reinterpret_cast<HDC>(m.WParam), &r, Brush.GetHandle());
        }
        // 1 tells Windows that the background is done, even with NoErase set, so it does not erase
        // again.
        m.Result = 1;
        return;
    case WM_SIZE:
        ReadWindowBounds();
        DefaultHandling(m);
        // Comes last, so the children are laid out in the new client area.
        Rearrange();
        return;
    case WM_MOVE:
    case WM_WINDOWPOSCHANGED:
        DefaultHandling(m);
        ReadWindowBounds();
        return;
    case WM_SETCURSOR:
        if (static_cast<short>(LOWORD(m.LParam)) == HTERROR && HIWORD(m.LParam) == WM_LBUTTONDOWN && App &&
            App->Handle) {
            // A click on a window disabled by a modal one brings that one forward.
            HWND popup = GetLastActivePopup(App->Handle);
            if (popup && popup != GetForegroundWindow()) {
                App->ActivateLastPopup();
                return;
            }
        }
        if (reinterpret_cast<HWND>(m.WParam) == handle_ && LOWORD(m.LParam) == HTCLIENT && App) {
            POINT p;
            GetCursorPos(&p);
            TControl* child = ChildAtPoint(ScreenToClientPoint(p), false);
            // A graphic child's own cursor comes first, then this control's. 0 means none, and the
            // default handling then decides, which for a child window asks the parent first.
            int cursor = child && child->Cursor ? child->Cursor : Cursor;
            if (cursor) {
                ::SetCursor(App->CursorHandle(cursor));
                m.Result = 1;
                return;
            }
        }
        DefaultHandling(m);
        return;
    case WM_NCDESTROY:
        DefaultHandling(m);
        // Windows may destroy the window by itself, for instance together with its parent's, so
        // the map entry goes here and not only in DestroyOwnWindow.
        WindowControls().erase(handle_);
        handle_ = nullptr;
        shown_ = false;
        return;
    case CM_CURSORCHANGED:
        // A resting mouse sends nothing, so the new cursor would appear only at the next movement.
        // The message is made up when the mouse is over this window and not captured.
        if (handle_ && !GetCapture()) {
            POINT p;
            GetCursorPos(&p);
            if (WindowFromPoint(p) == handle_)
                Deliver(WM_SETCURSOR, reinterpret_cast<WPARAM>(handle_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        }
        return;
    case CM_PARENTCOLORCHANGED: {
        // TControl writes the new colour without a message. Comparing before and after sends
        // CM_COLORCHANGED only for a real change, and that carries the colour on to the children.
        TColor old = Color;
        TControl::ControlProc(m);
        if (Color != old)
            Deliver(CM_COLORCHANGED);
        return;
    }
    case CM_INVALIDATE:
        if (handle_) {
            // The 1 in wParam marks a notice from a child: it climbs through the parents, but they
            // do not repaint themselves for it.
            if (parent_)
                parent_->Deliver(CM_INVALIDATE, 1);
            if (m.WParam == 0)
                InvalidateRect(handle_, nullptr, !(ControlTraits & ctOpaque));
        }
        return;
    case CM_SHOWINGCHANGED:
        if (handle_)
            SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                         (m.WParam ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE |
                             SWP_NOSIZE);
        return;
    case CM_VISIBLECHANGED:
    case CM_ENABLEDCHANGED:
        // A hidden or disabled control cannot keep the focus, so the form forgets its active
        // control if it is this one or lies inside it. This happens before the window itself
        // changes.
        if (parent_ && !(m.Msg == CM_VISIBLECHANGED ? Visible : Enabled))
            if (TForm* form = ParentFormOf(this); form && form->ActiveControl && Contains(form->ActiveControl))
                form->ActiveControl = nullptr;
        if (m.Msg == CM_ENABLEDCHANGED) {
            if (handle_)
                EnableWindow(handle_, Enabled);
        } else {
            RefreshShown();
        }
        return;
    case CM_FONTCHANGED:
        if (handle_)
            Deliver(WM_SETFONT, reinterpret_cast<WPARAM>(Font.GetHandle()), 0);
        return;
    case CM_COLORCHANGED:
        Brush.SetColor(Color);
        InvalidateRect(handle_, nullptr, TRUE);
        for (TControl* child : children_)
            child->Deliver(CM_PARENTCOLORCHANGED);
        return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
    case CM_FOCUSCHANGED:
    case CM_SYSCOLORCHANGE:
        OfferToChildren(m);
        return;
    case CM_CHILDKEY:
    case CM_CHANGED:
    case CM_CONTROLLISTCHANGE:
        // Passes the same message object up, so an answer set by a parent comes back to the sender
        // in Result.
        if (parent_)
            parent_->MessageProc(m);
        return;
    case CM_DRAG:
        m.Result = AnswerDragMessage(this, m.WParam, m.LParam);
        return;
    case CM_ENTER:
        if (OnEnter)
            OnEnter(this);
        return;
    case CM_EXIT:
        if (OnExit)
            OnExit(this);
        return;
    case CM_RECREATEWND: {
        // Asked before the window goes, because the focus is lost with it. The new window takes it
        // back only if it was made.
        bool focused = HasFocus();
        DestroyWindowTree();
        RefreshShown();
        if (focused && handle_)
            SetFocus(handle_);
        return;
    }
    default:
        TControl::ControlProc(m);
    }
}

LRESULT TWinControl::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Set at the first message, before CreateWindowExW has returned, so handlers that run during
    // creation can already use the handle.
    if (!handle_)
        handle_ = hwnd;
    TMessage message{msg, wParam, lParam, 0};
    // A C++ exception must not pass through the Windows code that called this procedure. It is
    // reported, and the result set so far is returned.
    try {
        MessageProc(message);
    } catch (...) {
        if (App)
            App->ReportException(this);
    }
    // Device contexts taken while handling the message are given back at its end, also after an
    // exception.
    ReleaseAllContexts();
    FreeAllBitmapContexts();
    return message.Result;
}

// ---- Finding controls

namespace {

LRESULT InitialWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWinControl* control = g_creating;
    if (!control)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Taken away at once, so that a window created while this message is handled is not bound to
    // the same control.
    g_creating = nullptr;
    WNDPROC thunk = control->WindowProcBinding();
    // From here on Windows calls the control's own thunk; this procedure passes on the first
    // message by hand and is done with the window.
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(thunk));
    if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) && GetWindowLongPtrW(hwnd, GWLP_ID) == 0)
        SetWindowLongPtrW(hwnd, GWLP_ID, reinterpret_cast<LONG_PTR>(hwnd));
    WindowControls()[hwnd] = control;
    return CallWindowProcW(thunk, hwnd, msg, wParam, lParam);
}

// Compares with the calling thread, so it stands for the main thread only when called from there.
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
    // Climbs from a native window that no control knows, such as the edit box inside a combo box,
    // to the nearest one that belongs to a control.
    if (hwnd && OfMainThread(hwnd))
        for (HWND w = hwnd; w; w = GetParent(w))
            if (TControl* control = ControlOfWindow(w))
                return control;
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

// Returns the frontmost graphic child at the point, or else the windowed control itself. With
// allowDisabled, each turn of the loop goes one level deeper into a disabled child window, so it
// ends at the innermost one.
TControl* FindControlAtPoint(POINT screen, bool allowDisabled) {
    auto* window = dynamic_cast<TWinControl*>(FindWindowControl(screen));
    if (!window)
        return nullptr;
    for (;;) {
        POINT client = window->ScreenToClientPoint(screen);
        if (TControl* child = window->ChildAtPoint(client, allowDisabled))
            return child;
        if (!allowDisabled)
            return window;
        // Windows gives disabled windows no mouse messages: they are looked for here.
        TWinControl* disabled = nullptr;
        for (auto it = window->WindowedChildren().rbegin(); it != window->WindowedChildren().rend(); ++it)
            if ((*it)->Visible && !(*it)->Enabled && Inside((*it)->BoundsRect(), client)) {
                disabled = *it;
                break;
            }
        if (!disabled)
            return window;
        window = disabled;
    }
}

// Captures for a whole window without touching g_captureChild. SetMouseCaptor releases the capture
// and the hot key together again.
void CaptureMouseWithEsc(TWinControl* control) {
    SetCapture(control->EnsuredHandle());
    HotKeyManager().RegisterEscapeHotKey(control->Handle());
}

// Answers 0 while there is no application object or its window is not made yet.
LRESULT SendToApp(UINT msg, WPARAM wParam, LPARAM lParam) {
    return App && App->Handle ? SendMessageW(App->Handle, msg, wParam, lParam) : 0;
}

// The signs are turned because moving the origin left moves the drawing right: a positive dx
// shifts what is drawn to the right.
void ShiftWindowOrigin(HDC dc, int dx, int dy) {
    OffsetWindowOrgEx(dc, -dx, -dy, nullptr);
}

void EraseParentBackground(TControl* control, HDC dc) {
    if (!control || !control->Parent())
        return;
    // Lets the parent erase in its own coordinates: for a control at left 40, the parent's x = 40
    // lands on the control's 0. The second call puts the origin back for the caller.
    ShiftWindowOrigin(dc, -control->Left(), -control->Top());
    control->Parent()->Deliver(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ShiftWindowOrigin(dc, control->Left(), control->Top());
}

// g_captureChild counts only while its parent's window really has the capture. If Windows has
// since given the mouse to another window, the old pointer is ignored.
TControl* MouseCaptor() {
    TControl* captor = ControlOfWindow(GetCapture());
    if (captor && g_captureChild && g_captureChild->Parent() == captor)
        return g_captureChild;
    return captor;
}

void SetMouseCaptor(TControl* control) {
    // The earlier capture and its Esc hot key go before the new one is set up, so at most one
    // registration made here is in force.
    if (GetCapture()) {
        ReleaseCapture();
        HotKeyManager().UnregisterEscapeHotKey();
    }
    g_captureChild = nullptr;
    if (!control)
        return;
    auto* window = dynamic_cast<TWinControl*>(control);
    // A control without a window borrows its parent's for the capture, and HandleChildMouse then
    // sends the messages on to it. Without a parent nothing is captured.
    if (!window) {
        window = control->Parent();
        if (!window)
            return;
        g_captureChild = control;
    }
    window->EnsureWindow();
    SetCapture(window->Handle());
    HotKeyManager().RegisterEscapeHotKey(window->Handle());
}
