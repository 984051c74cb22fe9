// Taking paragraphs out of their lists as one undoable step.
#pragma once

#include "model/Document.h"

namespace editing {

// Paragraphs first..last lose their list and list level.
void RemoveListFormatting(model::TDoc& document, int first, int last);

}  // namespace editing
