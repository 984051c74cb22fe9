// Changing the kind of a section break and the document's descriptive properties, each as one
// undoable operation.
#pragma once

#include <cstdint>

#include "editing/EditingEntry.h"
#include "model/Document.h"

namespace editing {

struct ChangeSectionBreakArguments : ActionArguments {
    std::int32_t paragraph = 0;  // the paragraph holding the section's break
    std::uint8_t kind = 0;       // SectionBreakKind
};

struct ChangeDocumentPropertiesArguments : ActionArguments {
    model::DocumentProperties properties;  // only the descriptive texts are taken
};

// Action 43: the section that ends at paragraph takes break kind; nothing when it has it already.
void ChangeSectionBreak(model::TDoc& document, int paragraph, std::uint8_t kind);
// Action 79: title, subject, author, manager, company, category, keywords and comments; the
// automatic properties (dates, counts, last saved by) stay.
void ChangeDocumentProperties(model::TDoc& document, const model::DocumentProperties& properties);

struct ToggleSameAsPreviousArguments : ActionArguments {
    int section = -1;  // the section whose header or footer is edited; -1: the edited page's
};

// Whether the header or footer being edited continues an earlier section's: it is not one of
// the six of the section its page belongs to.
bool EditedHeaderFooterContinuesPrevious(model::TDoc& document);
// Whether the section of the page whose header or footer is edited has a section before it.
bool EditedHeaderFooterHasPreviousSection(model::TDoc& document);
// Action 44 on the header or footer being edited: one that continues an earlier section's
// becomes a copy of its own (bookmarks renamed where they clash); the section's own one is
// emptied and the section takes the nearest earlier section's again, which is then edited.
void ToggleSameAsPrevious(model::TDoc& document, int section = -1);

void InstallDocumentOperations();

}  // namespace editing
