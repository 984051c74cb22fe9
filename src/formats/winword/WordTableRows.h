// The Word binary reader's tables: the row record a row-end mark's paragraph properties define,
// and the cell and row marks of the text.
#pragma once

#include <cstdint>

#include "formats/winword/WordSprms.h"
#include "model/Tables.h"

namespace formats {

struct WordReadContext;

// The row record of a row-end paragraph's staging; false when the staging defines no cells.
// A cell side without a border of its own takes the table's border at that place (an outer
// edge or an inside line), since the row record keeps no table borders.
bool MakeWordTableRow(const PapStaging& staging, model::TableRowRecord& row);

// A cell or row mark (character 7) of the text; nextFc is the file position of the character
// after it (-1 when the piece has no more).
void HandleWordTableMark(WordReadContext& context, std::int64_t nextFc);

}  // namespace formats
