// Which parts of the view an edit changed: the visible pages' boxes and lines before and after a
// re-layout, compared, so that a keystroke paints the lines it changed instead of the whole view.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Gdi.h"

namespace model {
class TDoc;
class TPar;
}  // namespace model

namespace layout {

// The boxes and lines of the visible pages, in canvas pixels.
struct ViewLayoutSnapshot {
    struct Item {
        RECT rect{};
        const model::TPar* paragraph = nullptr;  // a line's paragraph; null for a box
        std::int32_t charCount = 0;
        std::uint32_t kind = 0;  // a box's kind and flags
        std::uint64_t content = 0;  // a line's text, formatting, positions and metrics, hashed
    };
    bool valid = false;  // false: the view shows something the comparison does not know
    int firstPage = -1, lastPage = -1;
    std::vector<RECT> pageRects;
    std::vector<Item> items;  // sorted
};

ViewLayoutSnapshot SnapshotVisibleLayout(model::TDoc& document);

// An edit remembers the view's layout before it changes anything (identified by its operation's
// serial); its post-actions take it back once to compare. One edit at a time: remembering
// again replaces it, and forgetting drops it when the edit ends without post-actions.
void RememberViewLayout(model::TDoc& document, std::int32_t operation);
ViewLayoutSnapshot TakeViewLayout(const model::TDoc& document, std::int32_t operation);
void ForgetViewLayout();

// The canvas rectangles to paint again after the layout went from before to after: every box
// or line found in only one of the two. A line counts as the same when its place, paragraph,
// length and content are (a line further along an edited paragraph keeps its text and breaks
// though its offset moved). False when the whole view is to be painted: either
// snapshot is not valid, or the pages shown or their places differ. scrolled: the view moved
// between the two and its drawn pixels moved with it, so a page shown in only one of them is
// either out of view or in the uncovered strip the scroll paints; the pages shown in both must
// still overlap and keep their places.
bool ChangedViewRects(const ViewLayoutSnapshot& before, const ViewLayoutSnapshot& after, std::vector<RECT>& rects,
                      bool scrolled = false);

// Scrolls the view by delta pixels, moving the drawn pixels and painting only the uncovered
// strip when the window shows most of the old view still; otherwise the whole view is painted.
// True when the pixels moved.
bool ScrollViewPixels(model::TDoc& document, int delta, bool vertical);

// Paints the given canvas rectangles of the view again, and nothing else when the view has a
// window; without one the whole view is painted.
void RepaintViewRects(model::TDoc& document, const std::vector<RECT>& rects);

}  // namespace layout
