// Inserting columns left or right of the selected cells, each row that has the edge there
// receiving new empty cells as wide as the narrowest cell next to the edge.
#pragma once

#include <cstdint>
#include <string>

#include "model/CompoundFragment.h"
#include "model/Document.h"

namespace editing {

inline constexpr const char* kTooManyColumnsMessage =
    "This operation would exceed the maximum number of columns in a table row.";

// Actions 73 (left) and 74 with no fragment. With a fragment, only the row of its first
// paragraph receives columns. With checkOnly nothing changes and no message is shown.
// False when a row would exceed the cell limit (then nothing changes).
bool InsertColumns(model::TDoc& document, bool left, const model::TCompoundFragment* fragment, bool checkOnly);

namespace TableInsertionKind {
enum : std::int32_t { Row = 1, Column = 2 };
}
// Action 70: a row or a column where the document's table insertion point says.
void InsertAtTableInsertionPoint(model::TDoc& document);
// False, after the maximum-columns message, when a row of the insertion point's table already
// holds the most cells a row may.
bool CanInsertColumnAtInsertionPoint(model::TDoc& document);

// The formatted text of count empty cells in the format of cell templ of the row starting at
// rowStart, for inserting before a paragraph of that row.
std::string EmptyCells(model::TDoc& document, int rowStart, int templ, int count);

void InstallTableColumns();

}  // namespace editing
