/*
 * Drives the life of a tool-tip, from the wait after the pointer enters a control to the tip's
 * placement, painting and removal. TrackHintMouse picks the source control and arms the one shared
 * timer; HintTimerTick then calls ShowHintAt, which lets the control alter a THintInfo before the
 * tip window measures and shows the text. The same timer, in its other mode, hides the tip later.
 * HintSource, HintRecentlyShown and the timer mode carry the state between these steps, and
 * DropHint resets the first two and stops the timer.
 */
#include "framework/forms/Hints.h"

#include <algorithm>

#include "framework/forms/Forms.h"
#include "framework/Utf8.h"
#include "platform/GdiText.h"

namespace {

void HintTimerCallback(HWND, UINT, UINT_PTR, DWORD) {
    if (App)
        App->HintTimerTick();
}

int RectWidth(const RECT& r) {
    return r.right - r.left;
}
int RectHeight(const RECT& r) {
    return r.bottom - r.top;
}

}  // namespace

RECT HintScreenRect() {
    // Without a main window the handle stays null, and MONITOR_DEFAULTTOPRIMARY then selects the
    // primary monitor.
    HWND main = App && App->MainWindowForm ? App->MainWindowForm->Handle() : nullptr;
    MONITORINFO info;
    if (GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTOPRIMARY), &info))
        return info.rcMonitor;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// ---- The timer and the mouse

void TApp::ArmHintTimer(int interval, int mode) {
    // One timer serves both waits, so a pending one must go first: mode 0 asks for the tip, mode 1
    // hides it.
    KillHintTimer();
    HintTimerId = SetTimer(nullptr, 0, static_cast<UINT>(interval), HintTimerCallback);
    HintTimerMode = static_cast<std::uint8_t>(mode);
}

void TApp::KillHintTimer() {
    if (HintTimerId) {
        KillTimer(nullptr, HintTimerId);
        HintTimerId = 0;
    }
}

void TApp::TrackHintMouse(TControl* control, const TMessage& mouseMove) {
    POINT origin = control->ClientOrigin();
    // The coordinates are signed: a low word of 0xFFFB means 5 pixels left of the client area, not
    // 65531 to the right.
    POINT screen{origin.x + static_cast<short>(LOWORD(mouseMove.LParam)),
                 origin.y + static_cast<short>(HIWORD(mouseMove.LParam))};
    TControl* found = FindControlAtPoint(screen, true);
    // A control with an empty Hint ends another control's tip, but with no source set it still
    // starts the wait, since its CM_HINTSHOW answer may supply the text.
    if (!found || (found->Hint.empty() && HintSource && HintSource != found)) {
        DropHint();
        return;
    }
    if (found == HintSource)
        return;
    int delay = HintRecentlyShown ? NextHintDelay : FirstHintDelay;
    // DropHint clears this flag, so it is carried across the change of source; otherwise the short
    // delay would be lost if the pointer moved on again before the next tip showed.
    bool recent = HintRecentlyShown;
    DropHint();
    HintRecentlyShown = recent;
    HintSource = found;
    ArmHintTimer(delay, 0);
}

void TApp::HintTimerTick() {
    // A SetTimer timer repeats until killed, so each tick stops it. The mode survives the kill and
    // is read next.
    KillHintTimer();
    if (HintTimerMode == 1) {
        // Only the window goes. HintSource stays, so TrackHintMouse returns early and the tip does
        // not come back while the pointer remains on the same control.
        HideHintWindow();
        return;
    }
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    if (HintSource && HintSource == MainWindowForm && MainWindowForm->HasWindow()) {
        POINT client = cursor;
        ScreenToClient(MainWindowForm->Handle(), &client);
        RECT rect;
        GetClientRect(MainWindowForm->Handle(), &rect);
        if (PtInRect(&rect, client)) {
            DropHint();  // the main window's children have tips of their own
            return;
        }
    }
    ShowHintAt(cursor);
}

// ---- Showing and hiding

void TApp::ShowHintAt(POINT screen) {
    HintRecentlyShown = false;
    THintInfo info;
    // The pointer may have moved on during the wait, so the control under it is looked up again.
    // The main form is exempt from that lookup.
    bool show = HintSource && IsAppActive() && !GetCapture() &&
                (HintSource == MainWindowForm || FindControlAtPoint(screen, true) == HintSource);
    if (show) {
        RECT screenRect = HintScreenRect();
        TControl* control = HintSource;
        POINT origin = control->ClientOrigin();
        info.Control = control;
        info.WindowClass = THintWindow::Create;
        info.Position = {screen.x, screen.y + GetSystemMetrics(SM_CYCURSOR) * 3 / 5};
        info.WrapWidth = RectWidth(screenRect) * 4 / 10;
        info.ClientCursor = {screen.x - origin.x, screen.y - origin.y};
        info.HideAfter = HintHideDelay;
        info.Text = control->Hint;
        // The handler may change any field, and a nonzero result refuses the tip. Everything below
        // therefore reads info, not the values set above.
        LRESULT refused = control->Deliver(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
        HintRecentlyShown = refused == 0;
        // HintSource is compared again because the handler itself may have dropped or replaced the
        // source.
        show = refused == 0 && !info.Text.empty() && HintSource == control;
        if (show) {
            THintWindowClass windowClass = info.WindowClass ? info.WindowClass : THintWindow::Create;
            // The tip window is kept between tips and rebuilt only when the control asks for a
            // different window class.
            if (!HintWindow || HintWindowClass != windowClass) {
                delete HintWindow;
                HintWindow = windowClass(nullptr);
                HintWindowClass = windowClass;
            }
            RECT rect = HintWindow->MeasureTip(info.WrapWidth, info.Text);
            if (!info.RectAsGiven) {
                if (info.BesideControl) {
                    int dx = origin.x + control->Width() + 5;
                    int dy = info.BesideAtCursorHeight ? screen.y : origin.y;
                    OffsetRect(&rect, dx, dy);
                    // No room on the right, so the tip flips to the left side. On a screen 1920
                    // wide, a control at 1800 with width 100 and a tip 60 wide would reach 1965,
                    // beyond 1918; the tip takes 1735 to 1795 instead.
                    if (rect.right > screenRect.left + RectWidth(screenRect) - 2) {
                        int width = RectWidth(rect);
                        rect.right = origin.x - 5;
                        rect.left = rect.right - width;
                    }
                } else if (info.AboveControl) {
                    OffsetRect(&rect, info.Position.x, origin.y - RectHeight(rect) - 5);
                } else {
                    OffsetRect(&rect, info.Position.x, info.Position.y);
                }
            }
            // Matching non-null Data means this tip is already up, so it is neither moved nor
            // redrawn; null Data always shows afresh.
            if (!info.Data || HintWindow->ShownData != info.Data) {
                HintWindow->Color = clInfoBk;
                HintWindow->ShownData = info.Data;
                HintWindow->ShowTip(rect, info.Text);
            }
            if (info.AskAgainAfter > 0)
                ArmHintTimer(info.AskAgainAfter, 0);
            else
                ArmHintTimer(info.HideAfter, 1);
            return;
        }
    }
    // A refused or empty tip may still ask to be tried again later; the source must then be kept.
    if (info.AskAgainAfter > 0 && HintSource)
        ArmHintTimer(info.AskAgainAfter, 0);
    else
        DropHint();
}

void TApp::HideHintWindow() {
    if (!HintWindow)
        return;
    if (HintWindow->HasWindow() && IsWindowVisible(HintWindow->Handle()))
        ShowWindow(HintWindow->Handle(), SW_HIDE);
    // Cleared so that a later tip with the same Data is shown again instead of being taken for one
    // still visible.
    HintWindow->ShownData = nullptr;
}

void TApp::DropHint() {
    if (!HintSource)
        return;
    HideHintWindow();
    HintSource = nullptr;
    HintRecentlyShown = false;
    KillHintTimer();
}

void ShowHintNow(TWinControl& control, const std::string& text, POINT client) {
    if (text == control.Hint)
        return;
    // The text is stored even when no tip can show now, so the ordinary wait can use it later.
    control.Hint = text;
    if (!App)
        return;
    App->DropHint();
    if (text.empty() || !control.HasWindow())
        return;
    ClientToScreen(control.Handle(), &client);
    App->HintSource = &control;  // dropping the old tip forgot its control
    App->ShowHintAt(client);
}

void TApp::FilterHintMessage(const MSG& msg) {
    if (HintWindow && HintWindow->EndsTip(msg))
        DropHint();
}

// ---- The tip window

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
    Visible = false;
    Color = clInfoBk;
    NONCLIENTMETRICSW metrics;
    // If the metrics cannot be read, font_ stays null, and measuring and painting both use the
    // font already in the device context.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        font_ = CreateFontIndirectW(&metrics.lfStatusFont);
}

void THintWindow::UseBoldFont() {
    NONCLIENTMETRICSW metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return;
    metrics.lfStatusFont.lfWeight = std::max<LONG>(metrics.lfStatusFont.lfWeight, FW_BOLD);
    // The old font is deleted only once the new one exists, so a failure leaves the tip with a
    // usable font.
    if (HFONT bold = CreateFontIndirectW(&metrics.lfStatusFont)) {
        if (font_)
            DeleteObject(font_);
        font_ = bold;
    }
}

THintWindow::~THintWindow() {
    // The window goes before the font it paints with.
    DestroyOwnWindow();
    if (font_)
        DeleteObject(font_);
}

void THintWindow::FillCreateParams(TCreateParams& params) {
    params.Style = WS_POPUP | WS_BORDER;
    params.ExStyle = WS_EX_TOOLWINDOW;
    // The shadow and the saved bits are accepted and change nothing on this platform.
    params.ClassStyle |= CS_SAVEBITS | CS_DROPSHADOW;
    params.ClassName = u"THintWindow";
    params.WndParent = nullptr;
}

void THintWindow::ControlProc(TMessage& message) {
    switch (message.Msg) {
    case WM_NCHITTEST:
        // Mouse messages pass to the thread's window underneath, so the tip does not get in the
        // way of the control it describes.
        message.Result = HTTRANSPARENT;
        return;
    case WM_MOUSEMOVE:
        return;  // the mouse falls through; a tip never tracks itself
    case WM_ERASEBKGND: {
        RECT rect;
        GetClientRect(Handle(), &rect);
        HBRUSH brush = CreateSolidBrush(ResolveColor(Color));
        FillRect(reinterpret_cast<HDC>(message.WParam), &rect, brush);
        DeleteObject(brush);
        message.Result = 1;
        return;
    }
    default:
        TCustomControl::ControlProc(message);
    }
}

void THintWindow::Paint(HDC dc) {
    HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
    SetTextColor(dc, ResolveColor(clInfoText));
    SetBkMode(dc, TRANSPARENT);
    RECT rect;
    GetClientRect(Handle(), &rect);
    InflateRect(&rect, -kHintMargin, -kHintMargin);
    std::u16string text = Utf8ToWide(Hint);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_NOPREFIX | DT_WORDBREAK);
    if (old)
        SelectObject(dc, old);
}

RECT THintWindow::MeasureTip(int maxWidth, const std::string& text) {
    std::u16string wide = Utf8ToWide(text);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
    auto measure = [&](const std::u16string& s) {
        RECT r{0, 0, maxWidth, 0};
        DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, DT_NOPREFIX | DT_CALCRECT | DT_WORDBREAK);
        return r;
    };
    RECT rect = measure(wide);
    if (rect.right > maxWidth) {
        // A word longer than the line: break it where a run gets wider than the line.
        std::u16string copy;
        std::size_t start = 0;
        for (std::size_t i = 0; i < wide.size(); ++i) {
            SIZE extent{0, 0};
            GetTextExtentPoint32W(dc, wide.c_str() + start, static_cast<int>(i - start + 1), &extent);
            // Requiring i > start keeps at least one character in each piece, even when a single
            // character is wider than the line.
            if (extent.cx > maxWidth && i > start) {
                copy.push_back(u' ');
                start = i;
            }
            copy.push_back(wide[i]);
        }
        rect = measure(copy);
    }
    if (old)
        SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    rect.right += 2 * kHintMargin;
    rect.bottom += 2 * kHintMargin;
    return rect;
}

void THintWindow::ShowTip(RECT rect, const std::string& text) {
    // Two more pixels each way make room for the one-pixel border. Text of 100 by 16 measures 108
    // by 24 with margins and gives a window of 110 by 26, whose client area, less the margins, is
    // 100 by 16 again.
    rect.right += 2;
    rect.bottom += 2;
    RECT screen = HintScreenRect();
    if (rect.bottom > screen.bottom)
        OffsetRect(&rect, 0, screen.bottom - 2 - rect.bottom);
    if (rect.right > screen.right - 2)
        OffsetRect(&rect, screen.right - 2 - rect.right, 0);
    // Left and top are corrected last, so a tip larger than the screen keeps the beginning of its
    // text in view.
    if (rect.left < screen.left)
        OffsetRect(&rect, screen.left - rect.left, 0);
    if (rect.top < screen.top)
        OffsetRect(&rect, 0, screen.top - rect.top);
    if (HasWindow() && text == Hint && IsWindowVisible(Handle())) {
        RECT bounds;
        GetWindowRect(Handle(), &bounds);
        // The same text at the same place is already showing, so a repaint is spared.
        if (EqualRect(&bounds, &rect))
            return;
    }
    Hint = text;
    EnsureWindow();
    // SWP_NOACTIVATE leaves the activation and focus with the window the user is working in.
    SetWindowPos(Handle(), HWND_TOPMOST, rect.left, rect.top, RectWidth(rect), RectHeight(rect),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    InvalidateRect(Handle(), nullptr, TRUE);
    UpdateWindow(Handle());
}

bool THintWindow::EndsTip(const MSG& msg) {
    UINT m = msg.message;
    // The mouse range starts just above WM_MOUSEMOVE, so buttons end the tip but plain movement
    // does not; TrackHintMouse deals with that.
    return (m >= WM_KEYDOWN && m <= 0x108) || m == CM_ACTIVATE || m == CM_DEACTIVATE || m == CM_ENDHINT ||
           m == CM_APPSYSCOMMAND || m == WM_COMMAND || (m >= WM_LBUTTONDOWN && m <= 0x20A);
}
