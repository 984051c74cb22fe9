// The floating toolbar's command lists and the placement of the floating windows.
#include "shell/FloatingWindows.h"

#include <algorithm>

namespace {

constexpr TFloatingToolbarKind kKinds[] = {
    {37900,
     u"Select object",
     {4230, 4232, 4236, 4238, 4240, 4242, 4234, kFloatingToolbarNewRow, 4231, 4235, 4237, 4239, 4241, 4233, 0}},
};

}  // namespace

const TFloatingToolbarKind& FloatingToolbarKind(int kind) {
    return kKinds[kind >= 0 && kind < static_cast<int>(std::size(kKinds)) ? kind : 0];
}

std::vector<std::vector<int>> FloatingToolbarRows(int kind) {
    std::vector<std::vector<int>> rows(1);
    for (std::uint32_t command : FloatingToolbarKind(kind).commands) {
        if (command == 0)
            break;
        if (command == kFloatingToolbarNewRow)
            rows.emplace_back();
        else
            rows.back().push_back(static_cast<int>(command));
    }
    return rows;
}

SIZE FloatingToolbarClientSize(int kind, int buttonSize, int gap) {
    const std::vector<std::vector<int>> rows = FloatingToolbarRows(kind);
    std::size_t widest = 0;
    for (const std::vector<int>& row : rows)
        widest = std::max(widest, row.size());
    const int count = static_cast<int>(rows.size());
    return SIZE{gap + 2 + static_cast<int>(widest) * (buttonSize + gap), count * (buttonSize + gap) + gap + 2};
}

POINT SelectObjectToolbarPosition(const RECT& browseButton, SIZE window, const RECT& workArea, int menuHeight) {
    const int lowest = workArea.bottom - window.cy - menuHeight - 5;
    return POINT{browseButton.right - window.cx, std::min<int>(browseButton.top, lowest)};
}

RECT FullPreviewBounds(const RECT& item, const RECT& workArea) {
    int left = item.left - 1, top = item.top - 1;
    const int width = item.right - item.left + 2, height = item.bottom - item.top + 2;
    if (left + width > workArea.right)
        left = std::max<int>(workArea.left, workArea.right - width);
    if (left < workArea.left)
        left = workArea.left;
    if (top + height > workArea.bottom)
        top = std::max<int>(workArea.top, workArea.bottom - height);
    if (top < workArea.top)
        top = workArea.top;
    return RECT{left, top, left + width, top + height};
}
