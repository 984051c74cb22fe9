/*
 * Turns a mouse position over a toolbar into a place in its command list and edits that list in
 * the settings. FindDropPosition gives the index and the marker's coordinates, DropAllowed refuses
 * moves that change nothing, and DropOnToolbar and RemoveFromToolbar edit the list and set
 * Modified. Indexes count places in the list as it stands before the edit.
 */
#include "commands/ToolbarDragging.h"

#include <algorithm>
#include <cstdlib>

namespace commands {

namespace {

// The toolbar's own list, made from its defaults the first time it is edited.
std::vector<CommandId>& EditableList(TToolbarSettings& layout, int toolbar) {
    // Unchecked index: callers test the toolbar's range first. The returned reference points into
    // the settings, so edits need no writing back.
    auto& custom = layout.CustomCommands[static_cast<std::size_t>(toolbar)];
    if (!custom)
        custom = GetToolbarCommands(layout, toolbar);
    return *custom;
}

}  // namespace

DropPosition FindDropPosition(const std::vector<DropCandidate>& items, SIZE bar, int rowsUsed, int x, int y,
                              int overflowFirst) {
    DropPosition out;
    if (x < 0 || y < 0 || x >= bar.cx || y >= bar.cy)
        return out;
    const int pitch = ButtonExtent + ButtonGap;
    // The clamp sends points above the first row or below the last to the nearest row.
    const int row = std::clamp((y - ButtonGap) / std::max(1, pitch), 0, std::max(0, rowsUsed - 1));
    const int rowTop = ButtonGap + row * pitch;
    out = {kDropAtEnd, ButtonGap, rowTop};
    int best = INT_MAX;
    bool found = false;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const RECT& r = it->rect;
        const int centre = (r.top + r.bottom) / 2;
        if (centre < rowTop || centre > rowTop + ButtonExtent)
            continue;
        const int distance = x >= r.left && x < r.right ? 0 : std::min(std::abs(x - r.left), std::abs(x - r.right));
        // Walking backwards and refusing ties lets the later button win when two are equally near.
        if (distance >= best)
            continue;
        best = distance;
        found = true;
        // The nearer half decides: left inserts before this button, right before the next one's
        // list place.
        if (x - r.left < r.right - x) {
            out.x = r.left - ButtonGap / 2;
            out.index = it->listIndex;
        } else {
            out.x = r.right + ButtonGap / 2;
            out.index = it->nextListIndex;
        }
    }
    // With no button on the row, a non-negative overflowFirst replaces the end as the target.
    if (!found && overflowFirst >= 0)
        out.index = overflowFirst;
    return out;
}

bool DropAllowed(int source, int dropIndex, int listLength) {
    if (dropIndex < 0)
        return false;
    // Dropping item 2 at 2 or 3 leaves the order unchanged, so both are refused.
    const int e = dropIndex == kDropAtEnd ? listLength : dropIndex;
    return e < source || e > source + 1;
}

void DropOnToolbar(TToolbarSettings& layout, int toolbar, CommandId id, bool fromPalette, int source, int dropIndex) {
    if (toolbar < 0 || toolbar >= kToolbarCount || dropIndex < 0)
        return;
    std::vector<CommandId>& list = EditableList(layout, toolbar);
    const int length = static_cast<int>(list.size());
    int at = dropIndex == kDropAtEnd ? length : std::min(dropIndex, length);
    if (fromPalette) {
        list.insert(list.begin() + at, id);
        // A stored width of 0 means the default; the minimum is asked for after the insertion, so
        // it can count the new command.
        const int stored = layout.ToolbarWidths[static_cast<std::size_t>(toolbar)];
        const int width = stored ? stored : GetDefaultToolbarWidth(layout, toolbar);
        const int least = GetMinToolbarWidth(layout, toolbar);
        if (width < least)
            layout.ToolbarWidths[static_cast<std::size_t>(toolbar)] = least;
    } else {
        if (source < 0 || source >= length)
            return;
        const CommandId moved = list[static_cast<std::size_t>(source)];
        list.erase(list.begin() + source);
        // Removal shifts later places down: moving item 0 to 3 in A B C D inserts at 2, giving B C
        // A D.
        if (source < at)
            --at;
        list.insert(list.begin() + at, moved);
    }
    layout.Modified = true;
}

void RemoveFromToolbar(TToolbarSettings& layout, int toolbar, int index) {
    if (toolbar < 0 || toolbar >= kToolbarCount)
        return;
    std::vector<CommandId>& list = EditableList(layout, toolbar);
    if (index < 0 || index >= static_cast<int>(list.size()))
        return;
    list.erase(list.begin() + index);
    layout.Modified = true;
}

}  // namespace commands
