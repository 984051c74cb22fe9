// Inserting columns left or right of the selected cells, each row that has the edge there
// receiving new empty cells as wide as the narrowest cell next to the edge.
#pragma once

#include "model/CompoundFragment.h"
#include "model/Document.h"

namespace editing {

inline constexpr const char* kTooManyColumnsMessage =
    "This operation would exceed the maximum number of columns in a table row.";

// Actions 73 (left) and 74 with no fragment. With a fragment, only the row of its first
// paragraph receives columns. With checkOnly nothing changes and no message is shown.
// False when a row would exceed the cell limit (then nothing changes).
bool InsertColumns(model::TDoc& document, bool left, const model::TCompoundFragment* fragment, bool checkOnly);

void InstallTableColumns();

}  // namespace editing
