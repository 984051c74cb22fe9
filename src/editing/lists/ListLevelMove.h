// Where one list-level step takes a list item; the step itself is made in Formatting.cpp.
#pragma once

#include <cstdint>

namespace model {
class TDoc;
}

namespace editing {

// Where one list-level step (promote: up a level) takes a paragraph. An item whose paragraph
// style carries the list moves only by taking the style tied to the new level, so without such
// a style it is blocked; the step command and its enabled state both ask this one question.
struct ListLevelMove {
    enum Kind { None, Level, Style, StyleBlocked } kind = None;
    std::int32_t level = 0;  // the new level (Level, Style)
    std::int32_t style = -1;  // the style to apply (Style)
};
ListLevelMove ListLevelMoveOf(const model::TDoc& document, int paragraph, bool promote);

}  // namespace editing
