// What the combo box needs of the list box inside it beyond the LB_ messages.
#pragma once

#include "platform/User.h"

namespace platform::controls {

// Makes a list the drop-down list or the list part of a combo box: owner-draw messages then
// go to the combo box's parent in the combo box's name (ODT_COMBOBOX), and the list's own
// notifications (LBN_*) to the combo box.
void SetListHost(HWND list, HWND combo);

// The item under a client point, or -1 (outside the items).
int ListItemAt(HWND list, POINT client);

// Makes an item the current one and selects it as a click would, without notifying; true when
// the selection changed.
bool ListSelectQuietly(HWND list, int index);
// The combo box a list belongs to, or null.
HWND ListHost(HWND list);
// The height of the first rows of the list.
int ListRowsHeight(HWND list, int rows);

}  // namespace platform::controls
