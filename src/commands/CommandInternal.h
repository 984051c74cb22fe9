// What the command manager's units share among themselves.
#pragma once

#include "commands/Command.h"
#include <vector>

#include "model/FormatRecords.h"

namespace model {
class TShape;
}

namespace commands {

// The formatting the formatting commands look at: the Format Brush's in Format Brush mode (for
// its commands), else the target document's at the cursor or over the selection, else all mixed.
struct FormattingSnapshot {
    model::CharFormat chars;
    model::ParFormat paragraph;
    bool fromBrush = false;
};
void TakeFormattingSnapshot(TCommandManager& manager, CommandId id, FormattingSnapshot& out);

// Whether floating objects are selected as objects in the document.
bool HasSelectedObjects(const model::TDoc& document);
// The pictures in the selection and the floating ones selected as objects.
std::vector<model::TShape*> SelectedPictures(model::TDoc& document);

}  // namespace commands
