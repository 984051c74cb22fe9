// Header and footer editing mode: the stories live in story 3, one kind-5 object each; the
// document records the object being edited and its page (TDoc methods in HeadersFooters.cpp).
#pragma once

#include "model/Document.h"

namespace model {

// Creates the first section's missing header/footer stories as one undo step and tells whether
// any was created. Installed by the editing layer; without it nothing is created.
using HeaderFooterStoryCreator = bool (*)(TDoc& document);
void SetHeaderFooterStoryCreator(HeaderFooterStoryCreator creator);

}  // namespace model
