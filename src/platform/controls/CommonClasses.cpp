// The common control classes, the MDI client and the pop-up menu window, registered with the
// window system's class table; and what the common controls share.

#include "platform/controls/CommonControl.h"
#include "platform/controls/ControlClasses.h"
#include "platform/menus/MenuObject.h"

namespace platform::controls {

std::vector<WNDCLASSW> CommonControlClasses() {
    // A class background may be a system colour index plus one, cast to a brush handle; the added
    // one keeps index 0 apart from a null brush.
    auto face = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
    auto workspace = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_APPWORKSPACE + 1));
    return MakeClasses({
        {WC_TABCONTROLW, TabControlProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, IDC_ARROW, face},
        {TRACKBAR_CLASSW, TrackbarProc, 0, IDC_ARROW, face},
        {PROGRESS_CLASSW, ProgressProc, CS_HREDRAW | CS_VREDRAW, IDC_ARROW, face},
        {UPDOWN_CLASSW, UpDownProc, 0, IDC_ARROW, face},
        {u"MDICLIENT", user::MdiClientProcedure, CS_DBLCLKS, IDC_ARROW, workspace},
        {u"#32768", user::PopupMenuProcedure, CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW},
    });
}

// The three common fields are filled in here, so a caller with a larger notification structure
// passes its leading NMHDR and sets just the rest. The local header can live on the stack because
// SendMessageW returns after the parent has answered; with no target the answer is 0.
LRESULT NotifyParent(HWND hwnd, UINT code, NMHDR* header) {
    NMHDR plain;
    NMHDR* h = header ? header : &plain;
    h->hwndFrom = hwnd;
    h->idFrom = static_cast<UINT_PTR>(ControlId(hwnd));
    h->code = code;
    HWND target = NotifyTarget(hwnd);
    return target ? SendMessageW(target, WM_NOTIFY, h->idFrom, reinterpret_cast<LPARAM>(h)) : 0;
}

// The position travels in the high word of wParam, so its low 16 bits arrive.
void ScrollToParent(HWND hwnd, bool vertical, WORD code, int position) {
    if (HWND target = NotifyTarget(hwnd))
        SendMessageW(target, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)),
                     reinterpret_cast<LPARAM>(hwnd));
}

}  // namespace platform::controls

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
    return TRUE;
}

void InitCommonControls() {}
