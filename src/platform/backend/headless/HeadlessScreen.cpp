/*
 * Records beeps and the latest cursor shape under one mutex, to be read back later, and reports
 * the entire GDI screen as work area.
 */
#include "platform/backend/headless/HeadlessScreen.h"

#include "platform/gdi/DeviceContext.h"

namespace platform::backend {

RECT HeadlessScreen::WorkArea() const {
    gdi::ScreenInfo screen = gdi::GetScreenInfo();
    return {0, 0, screen.width, screen.height};
}

void HeadlessScreen::Beep(UINT type) {
    std::lock_guard lock(mutex_);
    beeps_.push_back(type);
}

void HeadlessScreen::SetCursorShape(HCURSOR cursor) {
    std::lock_guard lock(mutex_);
    cursor_ = cursor;
}

// Returns a copy, which stays usable after the lock is released.
std::vector<UINT> HeadlessScreen::Beeps() const {
    std::lock_guard lock(mutex_);
    return beeps_;
}

HCURSOR HeadlessScreen::CursorShape() const {
    std::lock_guard lock(mutex_);
    return cursor_;
}

}  // namespace platform::backend
