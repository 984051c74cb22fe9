#include "editing/DocumentOperations.h"

#include "editing/SectionOperations.h"
#include "editing/SwapOperations.h"
#include "model/CompoundFragment.h"
#include "model/Section.h"

namespace editing {

void ChangeSectionBreak(model::TDoc& document, int paragraph, std::uint8_t kind) {
    if (paragraph < 0 || paragraph >= document.ParagraphCount())
        return;
    const model::TSection* section = document.GetSectionOfParagraph(paragraph);
    if (!section || section->lastParagraph != paragraph || section->format.breakKind == kind)
        return;
    (new TChangeSectBreakOperation(paragraph, kind))->Execute(document);
    model::ResetFragment(*document.GetPostActions().selection);
}

void ChangeDocumentProperties(model::TDoc& document, const model::DocumentProperties& properties) {
    const model::DocumentProperties& now = document.properties;
    if (now.title == properties.title && now.subject == properties.subject && now.author == properties.author &&
        now.manager == properties.manager && now.company == properties.company &&
        now.category == properties.category && now.keywords == properties.keywords &&
        now.comments == properties.comments)
        return;
    (new TChangeDocPropsOperation(properties))->Execute(document);
}

void InstallDocumentOperations() {
    SetActionRoutine(EditAction::ChangeSectionBreak, [](model::TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<ChangeSectionBreakArguments*>(a))
            ChangeSectionBreak(d, args->paragraph, args->kind);
    });
    SetActionRoutine(EditAction::ChangeDocumentProperties, [](model::TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<ChangeDocumentPropertiesArguments*>(a))
            ChangeDocumentProperties(d, args->properties);
    });
}

}  // namespace editing
