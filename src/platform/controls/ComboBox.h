// What the EDIT inside a combo box asks of the combo box.
#pragma once

#include "platform/User.h"

namespace platform::controls {

// The combo box an edit is the edit part of, or null.
HWND ComboOfEdit(HWND edit);
// The combo box's keys (Up, Down, F4, Enter and Esc while dropped …) pressed in its edit;
// true when the combo box took the key.
bool ComboEditKey(HWND combo, WPARAM vk, LPARAM keyData);
// What the combo box adds to its edit's WM_GETDLGCODE.
LRESULT ComboEditDialogCode(HWND combo, LPARAM msg);

}  // namespace platform::controls
