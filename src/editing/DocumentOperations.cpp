/*
 * Changes the kind of a section break, switches the edited header or footer between an own story
 * and a continued one, and replaces the document's descriptive texts. A section whose headerFooter
 * slot is 0 continues the nearest earlier section that has this slot filled, and the header code
 * rests on that rule. FindEditedSlot walks back through the sections to learn who holds the edited
 * story, and ToggleSameAsPrevious picks its direction from the answer. The changing functions
 * return before any operation is made when there is nothing to change. InstallDocumentOperations
 * ties them to their edit actions.
 */
#include "editing/DocumentOperations.h"

#include "editing/DeleteText.h"
#include "editing/ObjectTags.h"
#include "editing/Paste.h"
#include "editing/SwapOperations.h"
#include "editing/sections/HeaderFooterStories.h"
#include "editing/sections/SectionNoteEditing.h"
#include "editing/sections/SectionOperations.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/Section.h"

namespace editing {

void ChangeSectionBreak(model::TDoc& document, int paragraph, std::uint8_t kind) {
    if (paragraph < 0 || paragraph >= document.ParagraphCount())
        return;
    const model::TSection* section = document.GetSectionOfParagraph(paragraph);
    // Only the last paragraph of a section is accepted, since that is where its break sits. A kind
    // that is already set returns here too, so no empty operation is executed.
    if (!section || section->lastParagraph != paragraph || section->format.breakKind == kind)
        return;
    (new TChangeSectBreakOperation(paragraph, kind))->Execute(document);
    model::ResetFragment(*document.GetPostActions().selection);
}

namespace {

// The header/footer slot of the edited story: the section holding it (the page's own section
// or the nearest earlier one it continues) and the slot; owner null when none holds it.
struct EditedSlot {
    model::TSection* page = nullptr;
    model::TSection* owner = nullptr;
    int slot = -1;
};

// Gives -1 for a section that is not in the document, and the backward loop in FindEditedSlot then
// ends before its first step.
int SectionIndexOf(model::TDoc& document, const model::TSection* section) {
    for (int s = 0; s < document.SectionCount(); ++s)
        if (document.Section(s) == section)
            return s;
    return -1;
}

// A negative section stands for the one of the page being edited. Page can be set while owner
// stays null, so callers test the member they use.
EditedSlot FindEditedSlot(model::TDoc& document, int section = -1) {
    EditedSlot found;
    if (!document.IsEditingHeaderFooter())
        return found;
    found.page = section >= 0 ? document.Section(section) : document.GetSectionOfPage(document.editedHeaderFooterPage);
    for (int s = SectionIndexOf(document, found.page); s >= 0; --s) {
        model::TSection* section = document.Section(s);
        // The search starts with the page's own section, so owner equals page exactly when the
        // section has the story itself.
        for (int slot = 0; slot < model::HeaderSlot::Count; ++slot)
            if (section->headerFooter[slot] == document.editedHeaderFooter) {
                found.owner = section;
                found.slot = slot;
                return found;
            }
    }
    return found;
}

void EditStoryStart(model::TDoc& document, std::uint32_t object) {
    int first = 0, last = 0;
    // Set before the range is looked up: if that fails, the edited story has changed but the
    // cursor stays where it was.
    document.editedHeaderFooter = object;
    if (!document.GetHeaderFooterRange(object, first, last))
        return;
    document.cursor = model::DocPosition{first, 0, document.editedHeaderFooterPage, 0};
    document.GetPostActions().cursor = document.cursor;
}

}  // namespace

bool EditedHeaderFooterContinuesPrevious(model::TDoc& document) {
    const EditedSlot found = FindEditedSlot(document);
    return found.owner && found.owner != found.page;
}

bool EditedHeaderFooterHasPreviousSection(model::TDoc& document) {
    const EditedSlot found = FindEditedSlot(document);
    // Index 0 is the first section and -1 means not found, so both answer false.
    return found.page && SectionIndexOf(document, found.page) > 0;
}

void ToggleSameAsPrevious(model::TDoc& document, int edited) {
    const EditedSlot found = FindEditedSlot(document, edited);
    if (!found.owner)
        return;
    int first = 0, last = 0;
    // The range is read while the section still links to the story, because the text is deleted
    // only after that link is gone.
    if (!document.GetHeaderFooterRange(document.editedHeaderFooter, first, last))
        return;
    model::TSection* section = found.page;
    if (found.owner != section) {
        const int index = SectionIndexOf(document, section);
        if (index < 0)
            return;
        if (const std::uint32_t created = CreateOwnHeaderFooter(document, index, found.slot, document.editedHeaderFooter))
            EditStoryStart(document, created);
    } else {
        // The section's own story is emptied and the nearest earlier section's is used again.
        const int index = SectionIndexOf(document, section);
        // Empty slots are skipped. With 7, 0 and 9 in sections 0 to 2, toggling section 2 passes
        // the 0 and takes 7. In the first section the loop finds nothing and the story is kept.
        std::uint32_t previous = 0;
        for (int s = index - 1; s >= 0 && !previous; --s)
            previous = document.Section(s)->headerFooter[found.slot];
        if (!previous)
            return;
        std::uint32_t links[model::HeaderSlot::Count];
        std::copy(std::begin(section->headerFooter), std::end(section->headerFooter), std::begin(links));
        // Only the edited slot is cleared; the other links go back as they were.
        links[found.slot] = 0;
        ChangeSectionHeaderLinks(document, section, links);
        // The range stops before the last paragraph's end code. A story of one paragraph with
        // length 1 gives offset 0 and has nothing to delete.
        const model::DocRange text{{first, 0, 0, 0}, {last, std::max(0, document.ParLength(last) - 1), 0, 0}};
        if (text.start.paragraph != text.end.paragraph || text.end.offset > 0)
            DeleteText(document, text, 0);
        EditStoryStart(document, previous);
    }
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
    SetActionRoutine(EditAction::ToggleSameAsPrevious,
                     [](model::TDoc& d, ActionArguments* a) {
        // Unlike the other two routines, this one also runs without arguments and then takes the
        // edited page's section.
        auto* args = dynamic_cast<ToggleSameAsPreviousArguments*>(a);
        ToggleSameAsPrevious(d, args ? args->section : -1);
    });
    SetActionRoutine(EditAction::ChangeDocumentProperties, [](model::TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<ChangeDocumentPropertiesArguments*>(a))
            ChangeDocumentProperties(d, args->properties);
    });
}

}  // namespace editing
