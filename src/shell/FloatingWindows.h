// The small windows that belong to the main window: the floating "Select object" toolbar beside
// the document window's browse button, and the full preview shown for a list item. Here: their
// command lists and where they go on the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

// In a floating toolbar's command list: a new row starts; 0 ends the list.
inline constexpr std::uint32_t kFloatingToolbarNewRow = 0x80000000;

struct TFloatingToolbarKind {
    int helpContext;
    const char16_t* caption;
    std::uint32_t commands[16];
};
// Kind 0, "Select object": the browse objects in two rows.
const TFloatingToolbarKind& FloatingToolbarKind(int kind);
std::vector<std::vector<int>> FloatingToolbarRows(int kind);
// The client size for buttons of the size with the gap between them.
SIZE FloatingToolbarClientSize(int kind, int buttonSize, int gap);
// Where the "Select object" toolbar goes: its right edge at the browse button's, its top at
// the button's top, but never lower than the work area's bottom less its height, the menu
// height and 5 pixels.
POINT SelectObjectToolbarPosition(const RECT& browseButton, SIZE window, const RECT& workArea, int menuHeight);
// The full preview's bounds: the item's rectangle grown by a pixel on every side, moved inside
// the work area (one larger than the work area starts at its left or top).
RECT FullPreviewBounds(const RECT& item, const RECT& workArea);
