// Editing a toolbar by dragging while Customize Toolbars is open: where a dragged button or box
// would go, whether the place is allowed, and what a drop or a drag off the bar does to the
// layout in force.
#pragma once

#include <climits>
#include <vector>

#include "commands/Toolbars.h"
#include "platform/Types.h"

namespace commands {

inline constexpr int kDropAtEnd = INT_MAX;

// Where a dragged item would go: before the list entry index (kDropAtEnd: at the end, -1: no
// place), with the insertion mark's left edge x and its row's top y.
struct DropPosition {
    int index = -1;
    int x = 0;
    int y = 0;
};

// A button (with its arrow part) or box of a bar, in the bar's coordinates.
struct DropCandidate {
    RECT rect{};
    int listIndex = 0;
    int nextListIndex = kDropAtEnd;  // the entry after it, kDropAtEnd for the last
};

// The drop position at (x, y) of a bar of that size holding the candidates in layout order;
// overflowFirst is the list index of the overflow bar's first item (-1 without one).
DropPosition FindDropPosition(const std::vector<DropCandidate>& items, SIZE bar, int rowsUsed, int x, int y,
                              int overflowFirst);
// Whether an item from listed position source may go before dropIndex: not onto its own place
// nor just after it.
bool DropAllowed(int source, int dropIndex, int listLength);

// A command dropped before dropIndex, from the palette or moved from source on the toolbar.
void DropOnToolbar(TToolbarSettings& layout, int toolbar, CommandId id, bool fromPalette, int source, int dropIndex);
// The entry at index dragged off its toolbar.
void RemoveFromToolbar(TToolbarSettings& layout, int toolbar, int index);

}  // namespace commands
