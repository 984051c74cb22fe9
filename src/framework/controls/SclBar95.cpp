/*
 * Scroll bar that moves its own position when its scroll notifications arrive and keeps a page
 * size, which is stored at once but reaches the window only when one exists, so creation applies
 * it again.
 */
#include "framework/controls/SclBar95.h"

#include <algorithm>

#include "platform/Controls.h"

void TScrollBar95::SetPageSize(std::int32_t value) {
    pageSize_ = value;
    ApplyPage();
}

void TScrollBar95::ApplyPage() {
    if (!HasWindow())
        return;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_PAGE;
    info.nPage = static_cast<UINT>(std::max(0, pageSize_));
    SetScrollInfo(handle_, SB_CTL, &info, TRUE);
}

void TScrollBar95::Step(WORD code) {
    long long pos;
    if (!ScrollTarget(code, Position(), pos))
        return;
    // The upper bound never drops below Min, as clamp requires: with Min 10 and Max 5 the position
    // becomes 10.
    pos = std::clamp<long long>(pos, Min(), std::max(Min(), Max()));
    SetParams(static_cast<int>(pos), Min(), Max());
}

void TScrollBar95::ControlProc(TMessage& m) {
    switch (m.Msg) {
    case WM_CREATE:
        TScrollBar::ControlProc(m);
        // A result of -1 from WM_CREATE means the window is not going to exist.
        if (m.Result != -1)
            ApplyPage();
        return;
    case CN_HSCROLL:
    case CN_VSCROLL:
        Step(LOWORD(m.WParam));
        m.Result = 0;
        return;
    default:
        TScrollBar::ControlProc(m);
    }
}

const TClass TScrollBar95Class{"TScrollBar95", &TScrollBarClass, &CreateComponent<TScrollBar95>, {}, {}, {}};

void RegisterScrollBar95() {
    RegisterClass(TScrollBar95Class);
}
