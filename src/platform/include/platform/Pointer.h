// Part of the window services of "platform/User.h".
//
// The pointer's place as the display knows it now. GetCursorPos gives the last place that
// reached the program's windows; over another program's window or the window manager's frames
// no event tells it, so code that follows the pointer there asks this.
#pragma once

#include "platform/Types.h"

BOOL GetPhysicalCursorPos(POINT* point);
