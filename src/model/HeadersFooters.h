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

// Keeps the header or footer object laid out on the page it is edited on (edited true: the
// lines the caret, hit tests and typing work on, laid out first when the page is not yet), or
// gives that page's area back to be laid out afresh at each paint like any other (false).
// Object 0 with edited true only lays the page out when it is not yet.
// Installed by the layout engine; without it nothing is laid out.
using EditedHeaderFooterLayout = void (*)(TDoc& document, int page, std::uint32_t object, bool edited);
void SetEditedHeaderFooterLayout(EditedHeaderFooterLayout layout);

}  // namespace model
