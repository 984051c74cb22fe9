// The platform's own window classes beyond the window system core, and what the common
// controls share.

#include "platform/SysColors.h"
#include "platform/controls/CommonControl.h"
#include "platform/menus/MenuObject.h"

namespace platform::user {

LRESULT TabControlProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TrackbarProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ProgressProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT UpDownProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

void RegisterPlatformClasses() {
    RegisterMdiClass();
    RegisterCommonControlClasses();
}

void RegisterControlClass(const char16_t* name, WNDPROC proc, UINT style) {
    WNDCLASSW wc;
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

void RegisterCommonControlClasses() {
    RegisterControlClass(WC_TABCONTROLW, TabControlProcedure, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
    RegisterControlClass(TRACKBAR_CLASSW, TrackbarProcedure, 0);
    RegisterControlClass(PROGRESS_CLASSW, ProgressProcedure, CS_HREDRAW | CS_VREDRAW);
    RegisterControlClass(UPDOWN_CLASSW, UpDownProcedure, 0);
}

LRESULT NotifyParent(HWND hwnd, UINT code, NMHDR* header) {
    NMHDR plain;
    NMHDR* h = header ? header : &plain;
    h->hwndFrom = hwnd;
    h->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    h->code = code;
    HWND parent = GetParent(hwnd);
    return parent ? SendMessageW(parent, WM_NOTIFY, h->idFrom, reinterpret_cast<LPARAM>(h)) : 0;
}

void ScrollToParent(HWND hwnd, bool vertical, WORD code, int position) {
    if (HWND parent = GetParent(hwnd))
        SendMessageW(parent, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)),
                     reinterpret_cast<LPARAM>(hwnd));
}

HFONT ControlFont(HFONT set) {
    return set ? set : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace platform::user

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
    return TRUE;
}

void InitCommonControls() {}
