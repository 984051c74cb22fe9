#include "editing/DocSettingsOperations.h"

#include <utility>

namespace editing {

void TChangeDefLangOperation::Undo(model::TDoc& document) {
    std::swap(language_, document.defaultLanguage);
}

void TNoteSeparatorOperation::Undo(model::TDoc& document) {
    std::swap(flags_, document.noteSeparators);
    if (document.ParagraphCount() > 0)
        document.MarkChangedFromParagraph(0);
}

void TDeactivate_OvertypeMulSelection_Operation::Undo(model::TDoc& document) {
    document.multiSelectionOvertype = 0;
}

}  // namespace editing
