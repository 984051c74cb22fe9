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

void InstallDocumentOperations();

}  // namespace editing
