// What the command manager's units share among themselves.
#pragma once

#include "commands/Command.h"
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "framework/base/Bytes.h"
#include "model/FormatRecords.h"

namespace editing {
class TOperation;
}
namespace model {
class TShape;
}

namespace commands {

// Whether the command is one of those listed.
inline bool CommandIn(CommandId id, std::initializer_list<CommandId> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The formatting the formatting commands look at: the Format Brush's in Format Brush mode (for
// its commands), else the target document's at the cursor or over the selection, else all mixed.
struct FormattingSnapshot {
    model::CharFormat chars;
    model::ParFormat paragraph;
    bool fromBrush = false;
};
void TakeFormattingSnapshot(TCommandManager& manager, CommandId id, FormattingSnapshot& out);

// One undoable step of the given operation kind around several editing steps of a command:
// opened before them, closed after them; a step that changed nothing leaves no trace.
class OwnOperation {
public:
    OwnOperation(model::TDoc& document, int kind);
    ~OwnOperation();
    OwnOperation(const OwnOperation&) = delete;
    OwnOperation& operator=(const OwnOperation&) = delete;

private:
    model::TDoc& document_;
    editing::TOperation* operation_;
};

// Whether floating objects are selected as objects in the document.
bool HasSelectedObjects(const model::TDoc& document);
// The pictures in the selection and the floating ones selected as objects.
std::vector<model::TShape*> SelectedPictures(model::TDoc& document);
// After the caret has gone into another header or footer: the caret is placed on its line, the
// view brought to it and the window and bars repainted, before the user moves it.
void ShowCaretInOtherStory(model::TDoc& document);

}  // namespace commands
