// What the Format Brush carries beside the main window's character and paragraph formats: the
// picked paragraph's style by its name (so that it means the same style in any document) and,
// for a brush taken from table cells, the rows' properties with those of the picked cells.
#pragma once

#include "editing/FormatBrush.h"
#include "model/FormatRecords.h"

namespace model {
class TDoc;
}

namespace commands {

// Takes the brush from the document: the character format at the cursor; the cursor
// paragraph's format with its style name when a selected range holds a paragraph end (else no
// paragraph format and no style); with a cell selection the table-selection kind and, row by
// row, each row's properties holding only its selected cells, in order.
void PickUpFormatBrush(model::TDoc& document);
// The whole brush as the main window holds it, ready for action 4.
editing::FormatBrushState CarriedFormatBrush();
// A Format Palette item becomes the brush: its formats alone, no style by name, no rows.
void LoadFormatBrush(const model::CharFormat& chars, const model::ParFormat& paragraph);

}  // namespace commands
