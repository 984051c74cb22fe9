// What the platform's own dialogs (the message box and the common dialogs) share with the
// dialog runner: disabling a thread's windows around a task-modal run, and the interface
// font's metrics.
#pragma once

#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace platform::dialogs {

// Disables every visible, enabled top-level window of this thread and gives the list back;
// Reenable undoes it.
std::vector<HWND> DisableThreadWindows();
void Reenable(const std::vector<HWND>& windows);

// Centres a top-level dialog over a window (the work area when null), kept on the work area.
void CentreDialog(HWND dialog, HWND over);

// The interface font the platform's dialogs draw with, at the screen's resolution.
using platform::InterfaceFont;
// A measure in 96-dpi pixels at the screen's resolution, for the dialogs placed in pixels.
int ToScreen(int pixels);
// The size of text in a font, measured as the dialogs lay it out (DT_CALCRECT, wrapped at
// maxWidth when it is positive).
SIZE MeasureText(HFONT font, const std::u16string& text, int maxWidth);

// A child window of a dialog in pixels, with the dialog's font.
HWND AddControl(HWND dialog, const char16_t* className, const std::u16string& text, int id, DWORD style, RECT r,
                DWORD exStyle = 0);

// The one slot of a test interceptor (a std::function type of the public headers).
template <typename Interceptor>
Interceptor& InterceptorSlot() {
    static auto* slot = new Interceptor;
    return *slot;
}

// The thread's common-dialog error that CommDlgExtendedError reports.
void SetCommDlgError(DWORD error);

}  // namespace platform::dialogs
