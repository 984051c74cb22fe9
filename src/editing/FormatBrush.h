// Applying the Format Brush: the formatting that a command picked up earlier (a style, or
// character and paragraph attributes and table-row properties) given to the selection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editing/EditingEntry.h"
#include "model/Document.h"
#include "model/Tables.h"

namespace editing {

// What the brush carries; the commands that pick formatting up fill it.
struct FormatBrushState {
    model::CharFormat characters = model::AllMixedCharFormat();  // kMixed: not carried
    model::ParFormat paragraph = model::AllMixedParFormat();
    std::u16string styleName;  // a style's display name; empty: no style
    // The picked rows' properties with the records of the picked cells, in order.
    std::vector<model::TableRowRecord> rows;
    std::uint8_t tableSelectionKind = 0;  // at pick-up: 2 whole rows, 3 the whole table
};

// A brush carrying a style applies that style alone (nothing when the document lacks it);
// otherwise its characters, paragraph format and table rows are applied.
void ApplyFormatBrush(model::TDoc& document, const FormatBrushState& brush);

struct ApplyFormatBrushArguments : ActionArguments {
    const FormatBrushState* brush = nullptr;  // not owned
};

// Action 4.
void InstallFormatBrush();

}  // namespace editing
