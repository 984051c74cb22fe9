// Applying a paragraph style: the paragraphs take the style's resolved paragraph format and
// its index as one undoable step.
#pragma once

#include "model/Document.h"

namespace editing {

// Gives paragraphs first..last the full paragraph format of the style (on top of the document
// defaults); table membership stays. An index outside the style list changes nothing.
void ApplyStyle(model::TDoc& document, int first, int last, int style);

}  // namespace editing
