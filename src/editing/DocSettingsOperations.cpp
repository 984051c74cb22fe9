/*
 * Applies document-wide settings as undoable steps: an operation holds the value not in force and
 * swaps it with the document's, so one routine serves both undo and redo.
 */
#include "editing/DocSettingsOperations.h"

#include <utility>

#include "model/CompoundFragment.h"

namespace editing {

void TChangeDefLangOperation::Undo(model::TDoc& document) {
    std::swap(language_, document.defaultLanguage);
}

void TNoteSeparatorOperation::Undo(model::TDoc& document) {
    std::swap(flags_, document.noteSeparators);
    // The flags belong to the whole document, so the change counts from paragraph 0, which an
    // empty document lacks.
    if (document.ParagraphCount() > 0)
        document.MarkChangedFromParagraph(0);
}

void TDeactivate_OvertypeMulSelection_Operation::Undo(model::TDoc& document) {
    document.multiSelectionOvertype = 0;
}

void ChangeDefaultLanguage(model::TDoc& document, std::uint16_t language) {
    if (language == document.defaultLanguage || !HistoryOf(document).open)
        return;
    // Made at once and filed directly.
    auto* change = new TChangeDefLangOperation(language);
    // Going from 1033 to 1031, this swap leaves 1031 in the document and 1033 in the operation,
    // ready for undo.
    change->Redo(document);
    HistoryOf(document).open->Add(change);
    model::TPostActions& post = document.GetPostActions();
    post.cursor = document.cursor;
    post.selection->Assign(*document.selection);
}

void InstallDefaultLanguage() {
    SetActionRoutine(EditAction::ChangeDefaultLanguage, [](model::TDoc& d, ActionArguments* a) {
        // Null arguments or ones of another type fail the cast and change nothing.
        if (auto* args = dynamic_cast<ChangeDefaultLanguageArguments*>(a))
            ChangeDefaultLanguage(d, args->language);
    });
}

}  // namespace editing
