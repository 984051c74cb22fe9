#include "platform/controls/ControlClasses.h"

#include "platform/controls/ControlCommon.h"

namespace platform::controls {

std::vector<WNDCLASSW> StandardControlClasses() {
    struct Row {
        const char16_t* name;
        WNDPROC proc;
        UINT style;
        const char16_t* cursor;
    };
    static const Row rows[] = {
        {u"Button", ButtonProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {u"Static", StaticProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {u"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM},
    };
    std::vector<WNDCLASSW> out;
    for (const Row& row : rows) {
        WNDCLASSW wc;
        wc.style = row.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = row.proc;
        wc.cbWndExtra = kStateBytes;
        wc.hCursor = LoadCursorW(nullptr, row.cursor);
        wc.lpszClassName = row.name;
        out.push_back(wc);
    }
    return out;
}

}  // namespace platform::controls
