// Headings of the main text that hide the paragraphs below them, up to the next heading of the
// same or a higher level, from layout, painting, cursor movement and search; and the hooks by
// which the find panel highlights its results in a document. The TDoc methods of this group
// are defined in CollapsedHeadings.cpp.
#pragma once

namespace model {
class TDoc;
}

namespace layout {

// Installs the document model's lookup of hidden paragraphs; the collapsed-heading methods do
// it on first use too.
void InstallCollapsedHeadingHooks();

// Opens every collapsed heading that hides the paragraph (for a note paragraph: its reference),
// nested ones included; true when one was opened. lowestPage: the lowest page index of an
// opened heading that is placed, -1 when none is.
bool ExpandHeadingsHiding(model::TDoc& document, int paragraph, int& lowestPage);

}  // namespace layout
