// The typing routine of the editing entry under its older name; typing lives in Typing.
#pragma once

#include "editing/EditingEntry.h"
#include "editing/Typing.h"

namespace editing {

// Action 13: types the text at the cursor or over the selection (TypeTextAction).
void TypePlainText(model::TDoc& document, ActionArguments* arguments);

}  // namespace editing
