// Helpers of the system dialogs: placing a dialog in the middle of the program's monitor and
// loading a dialog template with the program's default font put in.
#pragma once

#include <string>

#include "platform/Types.h"

// What the dialogs need of the shell: the rectangle of the monitor that holds the main window.
// The default asks the system for the monitor of the active window (the primary one without).
class TDialogServices {
public:
    virtual ~TDialogServices() = default;
    virtual RECT CurrentMonitorRect();
};
TDialogServices& DialogServices();
void SetDialogServices(TDialogServices* services);  // nil restores the defaults

// Moves a window, unchanged in size, to the centre of the current monitor.
void CentreWindowOnMonitor(HWND window);

// A fixed global block (the caller frees it) holding a copy of the RT_DIALOG resource of that
// name with the placeholder typeface "%F" replaced by the default font's name and its point
// size set from the default font's height; without the placeholder the copy is unchanged. Null
// when the resource is missing.
HGLOBAL LoadDialogTemplateWithUIFont(const char16_t* name);
