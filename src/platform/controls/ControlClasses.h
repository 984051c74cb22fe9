// The standard control classes, registered by the window system with its class table so that
// every program and test has them from the first window on.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/User.h"

namespace platform::controls {

// One class of the table: its procedure, class style, cursor and background; every class keeps
// its state behind the first extra pointer.
struct ClassRow {
    const char16_t* name;
    WNDPROC proc;
    UINT style;
    const char16_t* cursor;
    HBRUSH background = nullptr;
};
std::vector<WNDCLASSW> MakeClasses(std::initializer_list<ClassRow> rows);

std::vector<WNDCLASSW> StandardControlClasses();
// The common controls, "MDICLIENT" and the pop-up menu window "#32768".
std::vector<WNDCLASSW> CommonControlClasses();

}  // namespace platform::controls
