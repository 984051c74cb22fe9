#include "framework/controls/AdvComboBox.h"

#include <algorithm>

#include "framework/App.h"
#include "framework/graphics/ChromeColors.h"
#include "framework/controls/ControlServices.h"
#include "platform/Controls.h"
#include "platform/Gdi.h"
#include "platform/Keyboard.h"

// ---- TAdvComboBox

void TAdvComboBox::ControlProc(TMessage& m) {
    if (m.Msg == CN_COMMAND) {
        switch (HIWORD(m.WParam)) {
        case CBN_SELCHANGE:
            if (cancelled_) {
                cancelled_ = false;
                return;
            }
            if (GetDroppedDown()) {
                // Moving through the dropped list changes nothing yet.
                reached_ = GetItemIndex();
                return;
            }
            break;
        case CBN_DROPDOWN:
            cancelled_ = false;
            reached_ = -1;
            break;
        case CBN_CLOSEUP:
            if (OnCloseUp)
                OnCloseUp(this);
            // The cancel's echoes have passed; a flag left set would swallow the next real change.
            cancelled_ = false;
            reached_ = -1;
            break;
        case CBN_SELENDCANCEL:
            // The item reached with the keys stays chosen.
            cancelled_ = true;
            if (reached_ >= 0 && GetItemIndex() != reached_)
                SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(reached_), 0);
            return;
        case CBN_SELENDOK:
            reached_ = -1;
            break;
        default:
            break;
        }
    }
    TComboBox::ControlProc(m);
}

void TAdvComboBox::DropDown() {
    ControlServices().PlayEventSound(kComboDropSound);
    TComboBox::DropDown();
}

LRESULT TAdvComboBox::EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_SETTEXT && cancelled_)
        return TRUE;  // the reset after a cancel
    bool arrow = wParam == VK_UP || wParam == VK_DOWN;
    bool withAlt = (lParam >> 29) & 1;
    if (arrow && (msg == WM_KEYDOWN || (msg == WM_SYSKEYDOWN && withAlt)) && HasWindow() && !GetDroppedDown()) {
        SetDroppedDown(true);
        return 0;
    }
    return TComboBox::EditProc(hwnd, msg, wParam, lParam);
}

// ---- TComboBoxHint

namespace {
constexpr UINT_PTR kFollowTimer = 1;
constexpr UINT kFollowInterval = 50;  // ms
}  // namespace

TComboBoxHint::TComboBoxHint(TAdvComboBox* combo, TComboHintPaint paint, int height, int width)
    : THintWindow(nullptr), combo_(combo), paint_(std::move(paint)), width_(width), height_(height) {
    combo_->OnDropDown = [this](TObject*) { ShowBeside(); };
    combo_->OnCloseUp = [this](TObject*) { HideBeside(); };
}

TComboBoxHint::~TComboBoxHint() {
    HideBeside();
}

void TComboBoxHint::ShowBeside() {
    Color = static_cast<TColor>(PageBackgroundColor());
    POINT origin = combo_->ClientOrigin();
    int dropped = combo_->HasWindow()
                      ? static_cast<int>(SendMessageW(combo_->Handle(), CB_GETDROPPEDWIDTH, 0, 0))
                      : combo_->Width();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(combo_->EnsuredHandle(), MONITOR_DEFAULTTONEAREST), &monitor);
    int left = origin.x + dropped;
    int middle = (monitor.rcMonitor.left + monitor.rcMonitor.right) / 2;
    if (left + width_ > monitor.rcMonitor.right && origin.x > middle)
        left = origin.x - width_;
    int top = origin.y + combo_->Height();
    int height = height_;
    if (ListRows > 0)
        height = std::min(ListRows, combo_->Items.Count()) * combo_->ItemHeight() + 2 * GetSystemMetrics(SM_CYBORDER);
    SetBounds(left, top, width_, height);
    SetWindowPos(EnsuredHandle(), HWND_TOPMOST, left, top, width_, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Painted at once: with no item under the mouse nothing else would paint the tip until the
    // highlight moves, and the dropped list holds the mouse meanwhile.
    shown_ = combo_->GetItemIndex();
    InvalidateRect(handle_, nullptr, TRUE);
    UpdateWindow(handle_);
    SetTimer(handle_, kFollowTimer, kFollowInterval, nullptr);
    if (!installed_ && App) {
        previous_ = App->IdleHandler;
        App->IdleHandler = [this]() { IdlePass(); };
        installed_ = true;
    }
}

void TComboBoxHint::HideBeside() {
    if (installed_ && App) {
        App->IdleHandler = previous_;
        previous_ = nullptr;
    }
    installed_ = false;
    if (HasWindow()) {
        KillTimer(handle_, kFollowTimer);
        ShowWindow(handle_, SW_HIDE);
    }
}

void TComboBoxHint::FollowHighlight() {
    int index = combo_->GetItemIndex();
    if (index != shown_) {
        shown_ = index;
        Invalidate();
        Update();
    }
}

void TComboBoxHint::IdlePass() {
    FollowHighlight();
    if (previous_)
        previous_();
}

void TComboBoxHint::ControlProc(TMessage& message) {
    if (message.Msg == WM_TIMER && message.WParam == kFollowTimer) {
        FollowHighlight();
        return;
    }
    THintWindow::ControlProc(message);
}

void TComboBoxHint::Paint(HDC dc) {
    if (!paint_) {
        THintWindow::Paint(dc);
        return;
    }
    RECT r = ClientArea();
    HBRUSH brush = CreateSolidBrush(ResolveColor(Color));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    paint_(this, dc, shown_);
}

const TClass TAdvComboBoxClass{"TAdvComboBox", &TComboBoxClass, &CreateComponent<TAdvComboBox>, {}, {}, {}};

void RegisterAdvComboBox() {
    RegisterClass(TAdvComboBoxClass);
}
