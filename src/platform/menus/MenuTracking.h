// What the menu loop shows tests and the MDI code: placement, painting and the open pop-ups.
#pragma once

#include <vector>

#include "platform/Menus.h"

namespace platform::user {

// Where a pop-up of the size opens for a point, TPM_ alignment flags and an optional excluded
// rectangle (screen coordinates): never over the excluded rectangle, beside it (TPM_VERTICAL:
// below or else above it), and inside the work area of the monitor under the point.
RECT PlacePopupMenu(SIZE size, POINT at, UINT flags, const RECT* exclude);
// Paints an open pop-up of the running loop into any DC (its client coordinates).
void PaintPopupMenu(HWND popup, HDC hdc);
// The pop-up windows of the running loop, outermost first.
std::vector<HWND> OpenPopupWindows();

}  // namespace platform::user
