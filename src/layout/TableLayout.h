// Table layout: a TTableBox per table part holding a TCellBox per cell of each row that fits,
// rows given one height, header rows repeated at the top of continued parts.
#pragma once

#include "layout/BoxLayout.h"

namespace layout {

// Lays the table that starts at range's start into box and advances range past the rows
// placed; LayoutResult bits (TextLeft when the part stopped before the table's end).
int LayoutTable(TBox& box, model::DocRange& range);

}  // namespace layout
