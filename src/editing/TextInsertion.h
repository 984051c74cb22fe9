// Plain typed text inserted into a paragraph stream as an undoable sub-operation, and the typing
// routine of the editing entry built on it. Formatted blocks, replacing a selection and the
// cursor format belong to the full typing routine that replaces this one.
#pragma once

#include <string>

#include "editing/EditingEntry.h"
#include "editing/UndoHistory.h"

namespace editing {

class TInsertPlainText : public TSubOperation {
public:
    TInsertPlainText(int paragraph, int offset, std::string text);
    void Undo(model::TDoc& document) override;
    void Redo(model::TDoc& document) override;

private:
    int paragraph_;
    int offset_;
    std::string text_;
};

// Action 13 on plain text: inserts the text at the cursor and moves the cursor behind it.
void TypePlainText(model::TDoc& document, ActionArguments* arguments);
void InstallPlainTyping();

}  // namespace editing
