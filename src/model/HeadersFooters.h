// Header and footer editing mode: the stories live in story 3, one kind-5 object each; the
// document records the object being edited and its page (TDoc methods in HeadersFooters.cpp).
#pragma once

#include "model/Document.h"

namespace model {

// Creates the first section's missing header/footer stories as one undo step and tells whether
// any was created. Installed by the editing layer; without it nothing is created.
using HeaderFooterStoryCreator = bool (*)(TDoc& document);
void SetHeaderFooterStoryCreator(HeaderFooterStoryCreator creator);

// The header and footer objects a laid-out page shows; false when the page does not exist.
// Installed by the layout engine, which owns the pages.
using PageHeaderFooterLookup = bool (*)(TDoc& document, int page, std::uint32_t& header,
                                        std::uint32_t& footer);
void SetPageHeaderFooterLookup(PageHeaderFooterLookup lookup);

}  // namespace model
