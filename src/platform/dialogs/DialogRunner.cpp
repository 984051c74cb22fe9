/*
 * Builds dialogs from templates, runs them modally or modeless, and gives them their keyboard
 * behaviour. MakeDialog creates the window and its controls in pixels worked out from the font,
 * then sends WM_INITDIALOG; DefDlgProcW keeps a heap state per dialog and offers messages to the
 * program's procedure first. A modal run disables the thread's other windows and pumps messages
 * through IsDialogMessageW until EndDialog sets a flag in that state. The state dies with the
 * window, so code that has called out to a dialog procedure must check IsWindow before using it
 * again.
 */
#include "platform/dialogs/DialogRunner.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <mutex>
#include <string_view>
#include <string>

#include "platform/CommDlg.h"
#include "platform/Controls.h"
#include "platform/GdiText.h"
#include "platform/Kernel.h"
#include "platform/Keyboard.h"
#include "platform/SysColors.h"
#include "platform/core/MessageQueue.h"
#include "platform/gdi/DeviceContext.h"

namespace platform::dialogs {
namespace {

// What DefDlgProcW keeps for a dialog, behind the program's slot of the window bytes.
struct DialogState {
    // The font reported to the controls. It is not freed through this field, since it may belong
    // to the template or be the shared interface font.
    HFONT font = nullptr;
    HFONT ownedFont = nullptr;  // a smaller font made to fit the work area
    // Average character width and height of the font in pixels; a dialog unit is a quarter of the
    // one and an eighth of the other.
    SIZE base{};
    HWND focus = nullptr;  // the control to give the focus back to
    // The id of the default push button, 0 for none.
    int defId = 0;
    // Set by EndDialog and polled by the modal loop, which then returns the result below.
    bool ended = false;
    INT_PTR result = 0;
};

// The state pointer takes the last pointer-sized bytes of the extra window memory that
// EnsureDialogClass reserves.
constexpr int kStateSlot = DLGWINDOWEXTRA - static_cast<int>(sizeof(LONG_PTR));

// The dialogs of this thread's modal runs, outermost first.
thread_local std::vector<HWND> t_modalRuns;

// The class name is checked first because the slot means something only in a window of the dialog
// class. Null comes back for other windows, and also for a dialog whose state is already gone.
DialogState* DialogRunnerStateOf(HWND hwnd) {
    char16_t name[16] = {};
    if (!GetClassNameW(hwnd, name, 16) || std::u16string_view(name) != WC_DIALOG)
        return nullptr;
    return reinterpret_cast<DialogState*>(GetWindowLongPtrW(hwnd, kStateSlot));
}

void EnsureDialogClass() {
    WNDCLASSW existing;
    // A class that is already registered is kept, so this can run before each dialog is made.
    if (GetClassInfoW(nullptr, WC_DIALOG, &existing))
        return;
    WNDCLASSW wc;
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class background may be a system colour index plus one in place of a real brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_3DFACE + 1));
    wc.lpszClassName = WC_DIALOG;
    RegisterClassW(&wc);
}

// The width is the average over the 52 letters, rounded: an extent of 338 gives 338 / 26 = 13,
// then (13 + 1) / 2 = 7. Neither value falls below 1, so a layout does not collapse to nothing
// when measuring fails.
SIZE BaseUnits(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    static const char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    GetTextExtentPoint32W(dc, letters, 52, &extent);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return SIZE{std::max<LONG>((extent.cx / 26 + 1) / 2, 1), std::max<LONG>(tm.tmHeight, 1)};
}

LRESULT DialogCode(HWND hwnd, const MSG* msg) {
    return SendMessageW(hwnd, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// Only push buttons answer with one of these two codes, so check boxes and radio buttons do not
// count here.
bool IsPushButton(HWND hwnd) {
    return hwnd && (DialogCode(hwnd, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// Visible by its own style: a dialog's controls count while the dialog itself is still hidden.
bool Shown(HWND hwnd) {
    return (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

// The dialog's controls in tab order: children in Z order, stepping into control parents
// (nested dialogs such as a common dialog's extension panel) instead of taking them.
void CollectControls(HWND parent, std::vector<HWND>& out) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
            // A hidden or disabled panel takes its whole subtree out of the tab order, whatever
            // the styles of the controls inside.
            if (Shown(child) && IsWindowEnabled(child))
                CollectControls(child, out);
        } else {
            out.push_back(child);
        }
    }
}

std::vector<HWND> Controls(HWND dialog) {
    std::vector<HWND> out;
    CollectControls(dialog, out);
    return out;
}

// WS_TABSTOP is not asked for, so arrow keys and labels can reach controls that Tab passes over.
bool CanTakeFocus(HWND hwnd) {
    return Shown(hwnd) && IsWindowEnabled(hwnd) &&
           !(DialogCode(hwnd, nullptr) & DLGC_STATIC);
}

// Push buttons show the default look on the focused push button, else on the default id.
void UpdateDefaultLook(HWND dialog, HWND focus) {
    DialogState* s = DialogRunnerStateOf(dialog);
    if (!s)
        return;
    // This changes the look only; defId stays, and the default button gets its look back when the
    // focus leaves the push buttons.
    HWND lookOn = IsPushButton(focus) ? focus : (s->defId ? GetDlgItem(dialog, s->defId) : nullptr);
    for (HWND c : Controls(dialog)) {
        if (!IsPushButton(c))
            continue;
        // The current look is asked for first, so a button is restyled and redrawn only when it
        // has to change.
        LRESULT code = DialogCode(c, nullptr);
        if (c == lookOn && (code & DLGC_UNDEFPUSHBUTTON))
            SendMessageW(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        else if (c != lookOn && (code & DLGC_DEFPUSHBUTTON))
            SendMessageW(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
}

void FocusControl(HWND dialog, HWND control) {
    if (!control)
        return;
    // Remembered even when the focus cannot move yet; WM_ACTIVATE and WM_SETFOCUS hand it over
    // later.
    if (DialogState* s = DialogRunnerStateOf(dialog))
        s->focus = control;
    // Edit fields get their whole text selected, so typing replaces it.
    if (DialogCode(control, nullptr) & DLGC_HASSETSEL)
        SendMessageW(control, EM_SETSEL, 0, -1);
    // A hidden or inactive dialog must not pull the focus away from the window the user works in.
    HWND top = GetAncestor(dialog, GA_ROOT);
    if (IsWindowVisible(top) && GetActiveWindow() == top)
        SetFocus(control);
    UpdateDefaultLook(dialog, control);
}

// The access key of a control's text: the letter after a single "&", lower-cased.
char16_t AccessKey(HWND hwnd) {
    char16_t text[256] = {};
    int n = GetWindowTextW(hwnd, text, 256);
    for (int i = 0; i + 1 < n; ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return static_cast<char16_t>(std::towlower(text[i + 1]));
    }
    return 0;
}

// Runs the control with the access key; false when the dialog has none.
bool AccessKeyPressed(HWND dialog, char16_t c) {
    c = static_cast<char16_t>(std::towlower(c));
    std::vector<HWND> controls = Controls(dialog);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        HWND ctl = controls[i];
        if (!Shown(ctl) || AccessKey(ctl) != c)
            continue;
        LRESULT code = DialogCode(ctl, nullptr);
        if (code & DLGC_STATIC) {
            // With this style the "&" is ordinary text and not an access key.
            if (GetWindowLongW(ctl, GWL_STYLE) & SS_NOPREFIX)
                continue;
            // A label names the control after it.
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                if (CanTakeFocus(controls[j])) {
                    FocusControl(dialog, controls[j]);
                    break;
                }
            // The key counts as used even when no control after the label can take the focus.
            return true;
        }
        if (!IsWindowEnabled(ctl))
            continue;
        if (code & DLGC_BUTTON) {
            // Check boxes and radio buttons take the focus before the click, while a push button
            // is clicked with the focus left where it is.
            if (!IsPushButton(ctl))
                FocusControl(dialog, ctl);
            SendMessageW(ctl, BM_CLICK, 0, 0);
        } else {
            FocusControl(dialog, ctl);
        }
        return true;
    }
    return false;
}

// A focused push button wins over the default id, which matches the look set by UpdateDefaultLook.
// With neither, IDOK is sent, even if the dialog has no such button; lParam is then null.
void PressDefault(HWND dialog) {
    HWND focus = GetFocus();
    int id = 0;
    if (focus && IsChild(dialog, focus) && IsPushButton(focus)) {
        id = GetDlgCtrlID(focus);
    } else {
        LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
    }
    HWND button = GetDlgItem(dialog, id);
    // A disabled button refuses the key with a beep, so Enter cannot get round a dialog that has
    // switched it off.
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// Shared by Esc and WM_CLOSE. A dialog without a Cancel button still receives the IDCANCEL command
// and can end itself.
void PressCancel(HWND dialog) {
    HWND button = GetDlgItem(dialog, IDCANCEL);
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// For these messages the dialog procedure's return value is itself the answer, such as a brush or
// a list index; for others it only says whether the message was handled. The colour messages have
// consecutive numbers, which the range test relies on.
bool ReturnsDirectly(UINT msg) {
    return (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_COMPAREITEM ||
           msg == WM_VKEYTOITEM || msg == WM_CHARTOITEM || msg == WM_INITDIALOG;
}

}  // namespace

namespace {

// The rectangle of a window that shows on screen: visible, not minimised and with an area.
bool ShownRect(HWND hwnd, RECT* r) {
    return hwnd && IsWindowVisible(hwnd) && !IsIconic(hwnd) && GetWindowRect(hwnd, r) && r->right > r->left &&
           r->bottom > r->top;
}

}  // namespace

void CentreDialog(HWND dialog, HWND over) {
    RECT frame, area;
    GetWindowRect(dialog, &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT target = area;
    // An owner with nothing on screen (the application's hidden owner of its forms) leaves the
    // dialog over the window the user works in, else in the middle of the work area.
    HWND active = GetActiveWindow();
    // The dialog itself does not serve as a target, as it would be centred on its old place. The
    // reset is needed because a failed ShownRect may have left an empty rectangle behind.
    if (!ShownRect(over, &target) && (active == dialog || !ShownRect(active, &target)))
        target = area;
    int w = frame.right - frame.left, h = frame.bottom - frame.top;
    int x = target.left + (target.right - target.left - w) / 2;
    int y = target.top + (target.bottom - target.top - h) / 2;
    // Keeps the dialog inside the work area: with x worked out as -40 and an area starting at 0 it
    // lands at 0. The inner max keeps the bounds in order when the dialog is wider than the area,
    // and its left edge then stays visible.
    x = std::clamp<int>(x, area.left, std::max<int>(area.left, area.right - w));
    y = std::clamp<int>(y, area.top, std::max<int>(area.top, area.bottom - h));
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// Returns null when the template is missing, when the window or a control cannot be created, or
// when the procedure destroys the dialog during WM_INITDIALOG. The dialog is built hidden and
// shown here only if the template asks for WS_VISIBLE.
HWND MakeDialog(HINSTANCE instance, const DialogTemplate* layout, HWND parent, DLGPROC proc, LPARAM param,
                bool modal) {
    if (!layout) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EnsureDialogClass();
    HFONT font = layout->font ? layout->font : InterfaceFont();
    SIZE base = BaseUnits(font);
    DWORD style = layout->style & ~WS_VISIBLE;
    // The client area in pixels for a font's units, and the frame around it.
    auto clientFor = [layout](SIZE units) {
        // With base units of 7 by 16, a template of 200 by 100 becomes 350 by 200 pixels.
        return SIZE{MulDiv(layout->cx, units.cx, 4), MulDiv(layout->cy, units.cy, 8)};
    };
    SIZE client = clientFor(base);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, FALSE, layout->exStyle);
    const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
    // A top-level dialog larger than the work area (a large font on a small screen) is laid out
    // in a proportionally smaller font, so all of it, its buttons included, is on screen.
    HFONT ownedFont = nullptr;
    RECT area{};
    if (!(style & WS_CHILD) && SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) && area.bottom > area.top) {
        const int roomWidth = area.right - area.left - frameWidth, roomHeight = area.bottom - area.top - frameHeight;
        LOGFONTW lf{};
        if ((client.cx > roomWidth || client.cy > roomHeight) && roomWidth > 0 && roomHeight > 0 &&
            GetObjectW(font, sizeof(lf), &lf) == sizeof(lf)) {
            // The tighter direction decides: 1600 by 1000 pixels in a room of 1200 by 800 gives
            // min(0.75, 0.8) = 0.75.
            const double ratio = std::min(double(roomWidth) / client.cx, double(roomHeight) / client.cy);
            // Rounded down, and a pixel less again when the measured units still overshoot.
            for (int step = 0; step < 4; ++step) {
                LOGFONTW smaller = lf;
                // The step moves the height towards zero whatever its sign. From -20 at a ratio of
                // 0.75 the tries are -15, -14, -13 and -12.
                smaller.lfHeight = static_cast<LONG>(lf.lfHeight * ratio) - (lf.lfHeight < 0 ? -step : step);
                // Text under 8 pixels is not tried; the last font made stays, even if the dialog
                // is still too large.
                if (std::abs(smaller.lfHeight) < 8)
                    break;
                HFONT candidate = CreateFontIndirectW(&smaller);
                if (!candidate)
                    break;
                // The previous try is dropped only after its successor exists, so font does not
                // end up naming a deleted object.
                if (ownedFont)
                    DeleteObject(ownedFont);
                ownedFont = candidate;
                font = candidate;
                base = BaseUnits(candidate);
                client = clientFor(base);
                if (client.cx <= roomWidth && client.cy <= roomHeight)
                    break;
            }
        }
    }
    int x = MulDiv(layout->x, base.cx, 4), y = MulDiv(layout->y, base.cy, 8);
    HWND dialog = CreateWindowExW(layout->exStyle, WC_DIALOG, layout->caption.c_str(), style, x, y,
                                  client.cx + frameWidth, client.cy + frameHeight, parent, nullptr, instance, nullptr);
    if (!dialog) {
        // No dialog state has taken over the font yet, so it is freed by hand here. Once it is
        // stored in the state, WM_NCDESTROY frees it.
        if (ownedFont)
            DeleteObject(ownedFont);
        return nullptr;
    }
    DialogState* s = DialogRunnerStateOf(dialog);
    // Must come before the controls are made, since AddControl asks the dialog for this font with
    // WM_GETFONT.
    s->font = font;
    s->ownedFont = ownedFont;
    s->base = base;
    // Set only now, so the procedure does not see the messages sent while the window was being
    // created.
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (!(style & WS_CHILD) && (modal || (style & DS_CENTER)))
        CentreDialog(dialog, parent ? GetAncestor(parent, GA_ROOT) : nullptr);
    for (const DialogItem& item : layout->items) {
        // Both edges are converted instead of the width, so neighbours that share an edge in
        // dialog units share it in pixels too. At base width 7, an item at 3 with width 3 ends at
        // pixel 11, where an item at 6 begins; a width converted alone would end at 10.
        RECT ir{MulDiv(item.x, base.cx, 4), MulDiv(item.y, base.cy, 8), MulDiv(item.x + item.cx, base.cx, 4),
                MulDiv(item.y + item.cy, base.cy, 8)};
        HWND ctl = AddControl(dialog, item.className, item.text, item.id, item.style, ir, item.exStyle);
        if (!ctl) {
            DestroyWindow(dialog);
            return nullptr;
        }
        // The first control that calls itself a default push button sets the default id.
        if (!s->defId && (DialogCode(ctl, nullptr) & DLGC_DEFPUSHBUTTON))
            s->defId = item.id;
    }
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    LRESULT focusFirst = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // Has to come before the next use of s, which is freed together with the window.
    if (!IsWindow(dialog))
        return nullptr;
    // The first tab stop is looked up again because the procedure may have enabled, hidden or
    // added controls. A focus already chosen through the dialog is left alone.
    if (focusFirst && !s->focus)
        FocusControl(dialog, GetNextDlgTabItem(dialog, nullptr, FALSE));
    if (layout->style & WS_VISIBLE)
        ShowWindow(dialog, SW_SHOWNORMAL);
    return dialog;
}

}  // namespace

// Returns just the windows that this call disabled. Those already disabled, for example by an
// outer modal run, are not in the list, so undoing an inner run does not wake them too early. The
// windows are gathered first and changed afterwards.
std::vector<HWND> DisableThreadWindows() {
    struct Collect {
        static BOOL Proc(HWND hwnd, LPARAM lParam) {
            if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd))
                reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
            return TRUE;
        }
    };
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), Collect::Proc, reinterpret_cast<LPARAM>(&windows));
    for (HWND hwnd : windows)
        EnableWindow(hwnd, FALSE);
    return windows;
}

// Some of the windows may have been destroyed while the dialog was running.
void Reenable(const std::vector<HWND>& windows) {
    for (HWND hwnd : windows)
        if (IsWindow(hwnd))
            EnableWindow(hwnd, TRUE);
}

namespace {
// Kept per thread, so a dialog on one thread does not change the error another thread reads.
thread_local DWORD t_commDlgError = 0;
}  // namespace

void SetCommDlgError(DWORD error) {
    t_commDlgError = error;
}

// Scales a length meant for 96 dpi, rounding to the nearest pixel: 14 becomes 21 at 144 dpi.
int ToScreen(int pixels) {
    return MulDiv(pixels, gdi::GetScreenInfo().dpi, 96);
}

// DT_CALCRECT draws nothing and only adjusts the rectangle. A positive maxWidth wraps the text at
// that width and the height grows; zero or less measures one unbroken line. DT_NOPREFIX counts "&"
// as a visible character.
SIZE MeasureText(HFONT font, const std::u16string& text, int maxWidth) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{0, 0, maxWidth > 0 ? maxWidth : 0, 0};
    UINT format = DT_CALCRECT | DT_NOPREFIX | (maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Makes the control visible whatever style is passed. For a child window the menu argument carries
// the control id, which GetDlgItem later looks for.
HWND AddControl(HWND dialog, const char16_t* className, const std::u16string& text, int id, DWORD style, RECT r,
                DWORD exStyle) {
    HWND ctl = CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, dialog,
                               reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
    if (ctl)
        SendMessageW(ctl, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
    return ctl;
}

}  // namespace platform::dialogs

HFONT platform::InterfaceFont() {
    // The stock font is drawn for 96 dpi. On a finer screen the dialogs take it at the screen's
    // resolution, and with it their dialog units, so every control, gap and text grows alike.
    // One font per resolution, kept for the run: dialogs hold on to the handle.
    static std::mutex mutex;
    static std::map<int, HFONT> fonts;
    const int dpi = platform::gdi::GetScreenInfo().dpi;
    if (dpi == 96)
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    std::lock_guard lock(mutex);
    // A new resolution starts as a null entry. If creating the font fails the entry stays null,
    // and the next call tries again.
    HFONT& font = fonts[dpi];
    if (!font) {
        LOGFONTW log{};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof log, &log);
        log.lfHeight = MulDiv(log.lfHeight, dpi, 96);
        font = CreateFontIndirectW(&log);
    }
    return font;
}

using namespace platform;
using namespace platform::dialogs;

// The program's procedure sees a message first, and the default handling below runs when it
// declines. Creation and final destruction are kept from it, because the state is being made or
// freed then.
LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, kStateSlot, reinterpret_cast<LONG_PTR>(new DialogState));
    auto* s = reinterpret_cast<DialogState*>(GetWindowLongPtrW(hwnd, kStateSlot));
    if (auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
        proc && msg != WM_NCCREATE && msg != WM_NCDESTROY) {
        // Cleared first, so a procedure that handles a message without setting a result answers 0
        // and not the value left by an earlier message.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(hwnd, msg, wParam, lParam);
        // The procedure may have destroyed the window, and s with it.
        if (!IsWindow(hwnd))
            return handled;
        if (handled)
            return ReturnsDirectly(msg) ? handled : GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
        if (ReturnsDirectly(msg) && msg != WM_INITDIALOG)
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // Messages can arrive before WM_NCCREATE has made the state.
    if (!s)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_NCDESTROY: {
            LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
            // The slot is emptied before the state is deleted, so a later lookup finds null and
            // not a dangling pointer.
            SetWindowLongPtrW(hwnd, kStateSlot, 0);
            if (s->ownedFont)
                DeleteObject(s->ownedFont);
            delete s;
            return r;
        }
        case WM_INITDIALOG: return TRUE;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
        // Only the reported handle changes. The base units stay as they were at creation, and the
        // controls are not told.
        case WM_SETFONT: s->font = reinterpret_cast<HFONT>(wParam); return 0;
        case WM_CLOSE: PressCancel(hwnd); return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                // Saves the focused control on the way out, so the branch below can return to it
                // on the next activation.
                if (focus && IsChild(hwnd, focus))
                    s->focus = focus;
            } else if (s->focus && IsWindow(s->focus) && IsChild(hwnd, s->focus)) {
                SetFocus(s->focus);
            } else {
                FocusControl(hwnd, GetNextDlgTabItem(hwnd, nullptr, FALSE));
            }
            return 0;
        // The dialog passes the focus on to a control, and keeps it only when it has no control to
        // give it to.
        case WM_SETFOCUS:
            if (s->focus && IsWindow(s->focus) && IsChild(hwnd, s->focus) && IsWindowVisible(s->focus))
                SetFocus(s->focus);
            else if (HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE))
                FocusControl(hwnd, first);
            return 0;
        case WM_NEXTDLGCTL: {
            // A nonzero low word of lParam means that wParam is the control itself; otherwise
            // wParam is a direction, nonzero for backwards.
            HWND to = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                     : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
            if (to && IsChild(hwnd, to))
                FocusControl(hwnd, to);
            return 0;
        }
        case DM_GETDEFID:
            // The mark in the high word tells a real id from the plain 0 of a dialog without a
            // default; PressDefault tests for it.
            return s->defId ? static_cast<LRESULT>(MAKELONG(static_cast<WORD>(s->defId), DC_HASDEFID)) : 0;
        case DM_SETDEFID:
            s->defId = static_cast<int>(wParam);
            UpdateDefaultLook(hwnd, GetFocus());
            return TRUE;
        case DM_REPOSITION:
            if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD))
                CentreDialog(hwnd, GetWindow(hwnd, GW_OWNER));
            return 0;
        case WM_GETDLGCODE: return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const DialogTemplate* layout, HWND parent, DLGPROC proc,
                                LPARAM param) {
    return MakeDialog(instance, layout, parent, proc, param, false);
}

// Returns the value given to EndDialog, -1 when the dialog cannot be made or is destroyed without
// being ended, and IDCANCEL when the program quits during the run. The windows are disabled before
// the dialog exists, so it is not among them.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DialogTemplate* layout, HWND owner, DLGPROC proc,
                                LPARAM param) {
    // An owned run is modal for the whole thread: its other windows wait too.
    HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    std::vector<HWND> disabled;
    if (top) {
        disabled = DisableThreadWindows();
        // The owner can be missing from the list, for instance when it is hidden. It is added only
        // if still enabled, so an owner disabled beforehand stays so afterwards.
        if (IsWindowEnabled(top)) {
            EnableWindow(top, FALSE);
            disabled.push_back(top);
        }
    }
    HWND dialog = MakeDialog(instance, layout, top, proc, param, true);
    auto restore = [&] { Reenable(disabled); };
    if (!dialog) {
        restore();
        return -1;
    }
    DialogState* s = DialogRunnerStateOf(dialog);
    // The procedure may have ended the dialog already during WM_INITDIALOG.
    if (!s->ended)
        ShowWindow(dialog, SW_SHOWNORMAL);
    t_modalRuns.push_back(dialog);
    // Takes the run off the list on every way out below.
    struct PopRun {
        ~PopRun() { t_modalRuns.pop_back(); }
    } popRun;
    // The window test must come first, because s is freed when the dialog is destroyed.
    while (IsWindow(dialog) && !s->ended) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            user::ModalWait();
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // the program's own loop ends too
            break;
        }
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (!IsWindow(dialog)) {
        restore();
        return -1;
    }
    // Read before DestroyWindow below, which frees the state.
    INT_PTR result = s->ended ? s->result : IDCANCEL;
    // The owner is enabled before the dialog goes away, so that it can be activated again; a
    // disabled window would lose its turn to some other one.
    restore();
    if (top && IsWindow(top) && GetActiveWindow() == dialog)
        SetActiveWindow(top);
    DestroyWindow(dialog);
    return result;
}

// Only marks the dialog as ended and hides it. The window lives on until the modal loop sees the
// flag and destroys it, so the procedure can go on using the handle after this call. A modeless
// dialog is merely hidden.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* s = DialogRunnerStateOf(dialog);
    if (!s) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    s->ended = true;
    s->result = result;
    ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> controls = Controls(dialog);
    if (controls.empty())
        return nullptr;
    auto tabbable = [](HWND c) {
        return (GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP) && Shown(c) && IsWindowEnabled(c);
    };
    auto at = std::find(controls.begin(), controls.end(), control);
    int n = static_cast<int>(controls.size());
    // An unknown or null control starts just outside the list: with 5 controls, forwards begins at
    // 4 and tries 0 first, while backwards begins at 0 and tries 4 first.
    int start = at == controls.end() ? (previous ? 0 : n - 1) : static_cast<int>(at - controls.begin());
    // The last step comes back to the starting control, so a sole tab stop returns itself.
    for (int step = 1; step <= n; ++step) {
        // The remainder of a negative number is negative in C++, hence the second one: (0 - 1) % 5
        // = -1, then (-1 + 5) % 5 = 4.
        int i = ((start + (previous ? -step : step)) % n + n) % n;
        if (tabbable(controls[i]))
            return controls[i];
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> controls = Controls(dialog);
    auto at = std::find(controls.begin(), controls.end(), control);
    if (at == controls.end())
        return control;
    // The group runs from a WS_GROUP control to the one before the next.
    auto groupStart = at;
    while (groupStart != controls.begin() && !(GetWindowLongW(*groupStart, GWL_STYLE) & WS_GROUP))
        --groupStart;
    // Starts after the control itself, which may carry WS_GROUP as the head of its group.
    auto groupEnd = at + 1;
    while (groupEnd != controls.end() && !(GetWindowLongW(*groupEnd, GWL_STYLE) & WS_GROUP))
        ++groupEnd;
    std::vector<HWND> group(groupStart, groupEnd);
    int n = static_cast<int>(group.size());
    int here = static_cast<int>(at - groupStart);
    // Stops short of a full round, so the control itself comes back only when no other member can
    // take the focus.
    for (int step = 1; step < n; ++step) {
        HWND c = group[static_cast<std::size_t>(((here + (previous ? -step : step)) % n + n) % n)];
        if (CanTakeFocus(c))
            return c;
    }
    return control;
}

// TRUE means that the message is finished, dispatched here if it was not a dialog key, so the
// caller must not dispatch it again. FALSE is for messages that belong to other windows.
BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
    if (!msg || !IsWindow(dialog) || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
        return FALSE;
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    LRESULT code = key ? DialogCode(msg->hwnd, msg) : 0;
    // A control that asks for this very message gets it untouched.
    if (key && !(code & DLGC_WANTMESSAGE)) {
        switch (msg->message) {
            case WM_KEYDOWN:
                switch (msg->wParam) {
                    case VK_TAB:
                        if (code & DLGC_WANTTAB)
                            break;
                        SendMessageW(dialog, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
                        return TRUE;
                    case VK_LEFT:
                    case VK_UP:
                    case VK_RIGHT:
                    case VK_DOWN: {
                        if (code & DLGC_WANTARROWS)
                            break;
                        bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                        HWND next = GetNextDlgGroupItem(dialog, msg->hwnd, back);
                        if (next && next != msg->hwnd) {
                            FocusControl(dialog, next);
                            // Moving with the arrows also selects a radio button, through the same
                            // click a mouse would give.
                            if (DialogCode(next, nullptr) & DLGC_RADIOBUTTON)
                                SendMessageW(next, BM_CLICK, 0, 0);
                        }
                        return TRUE;
                    }
                    case VK_RETURN: PressDefault(dialog); return TRUE;
                    case VK_ESCAPE: PressCancel(dialog); return TRUE;
                }
                break;
            case WM_CHAR:
                // Tab, Enter and Esc come here only from keys a control asked for.
                if ((code & DLGC_WANTCHARS) || msg->wParam == u'\t' || msg->wParam == u'\r' || msg->wParam == 0x1B)
                    break;
                if (AccessKeyPressed(dialog, static_cast<char16_t>(msg->wParam)))
                    return TRUE;
                break;
            // Alt with a letter reaches the access keys even from an edit field that wants
            // characters.
            case WM_SYSCHAR:
                if (AccessKeyPressed(dialog, static_cast<char16_t>(msg->wParam)))
                    return TRUE;
                break;
        }
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}

BOOL SetDlgItemTextW(HWND dialog, int id, const char16_t* text) {
    HWND ctl = GetDlgItem(dialog, id);
    return ctl ? SetWindowTextW(ctl, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, char16_t* buffer, int size) {
    HWND ctl = GetDlgItem(dialog, id);
    if (!ctl) {
        // Leaves an empty string when the control does not exist, so the caller does not read old
        // contents.
        if (buffer && size > 0)
            buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(ctl, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // 0xFFFFFFFF is written as "-1" when signed and as "4294967295" when not.
    std::string digits = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    std::u16string text(digits.begin(), digits.end());
    return SetDlgItemTextW(dialog, id, text.c_str());
}

// Accepts spaces around the digits and, when signed, one leading minus. Text that is empty, has
// other characters or is out of range gives 0, and only translated tells that from a real zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    char16_t buffer[64] = {};
    GetDlgItemTextW(dialog, id, buffer, 64);
    std::u16string_view text(buffer);
    while (!text.empty() && text.front() == u' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    bool negative = isSigned && !text.empty() && text.front() == u'-';
    if (negative)
        text.remove_prefix(1);
    long long value = 0;
    bool ok = !text.empty();
    for (char16_t c : text) {
        // The size test before each multiplication keeps value far from overflowing, however many
        // digits follow.
        if (c < u'0' || c > u'9' || value > 0xFFFFFFFFLL) {
            ok = false;
            break;
        }
        value = value * 10 + (c - u'0');
    }
    // The negative side reaches one further: "-2147483648" is accepted and "2147483648" is not.
    if (ok && (isSigned ? value > (negative ? 0x80000000LL : 0x7FFFFFFFLL) : value > 0xFFFFFFFFLL))
        ok = false;
    if (translated)
        *translated = ok ? TRUE : FALSE;
    if (!ok)
        return 0;
    return static_cast<UINT>(negative ? -value : value);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND ctl = GetDlgItem(dialog, id);
    return ctl ? SendMessageW(ctl, msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND ctl = GetDlgItem(dialog, id);
    if (!ctl)
        return FALSE;
    SendMessageW(ctl, BM_SETCHECK, check, 0);
    return TRUE;
}

// A missing control reads as 0, the same as an unchecked button.
UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

// The ids of the group must be consecutive. Missing ones are passed over, and a check outside the
// range clears the whole group.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    for (int id = first; id <= last; ++id)
        SendDlgItemMessageW(dialog, id, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

// Uses the units the dialog was laid out with, a shrunken font included, so controls added later
// line up with those of the template.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
    DialogState* s = DialogRunnerStateOf(dialog);
    if (!s || !rect)
        return FALSE;
    rect->left = MulDiv(rect->left, s->base.cx, 4);
    rect->right = MulDiv(rect->right, s->base.cx, 4);
    rect->top = MulDiv(rect->top, s->base.cy, 8);
    rect->bottom = MulDiv(rect->bottom, s->base.cy, 8);
    return TRUE;
}

namespace platform {

// Marks this thread's runs as ended, innermost first. Each loop stops when control returns to it,
// so the outer ones finish only after the inner ones have returned.
void EndModalDialogs(INT_PTR result) {
    for (auto it = t_modalRuns.rbegin(); it != t_modalRuns.rend(); ++it)
        if (IsWindow(*it))
            EndDialog(*it, result);
}

}  // namespace platform

DWORD CommDlgExtendedError() {
    return t_commDlgError;
}

// Describes the interface font, width in the low word and height in the high one. A dialog with
// its own or a shrunken font has other units, which MapDialogRect applies.
LONG GetDialogBaseUnits() {
    SIZE base = BaseUnits(InterfaceFont());
    return static_cast<LONG>(MAKELONG(static_cast<WORD>(base.cx), static_cast<WORD>(base.cy)));
}
