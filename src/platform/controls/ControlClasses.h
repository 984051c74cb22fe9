// The standard control classes, registered by the window system with its class table so that
// every program and test has them from the first window on.
#pragma once

#include <vector>

#include "platform/User.h"

namespace platform::controls {

std::vector<WNDCLASSW> StandardControlClasses();
// The common controls, "MDICLIENT" and the pop-up menu window "#32768".
std::vector<WNDCLASSW> CommonControlClasses();

}  // namespace platform::controls
