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
        {u"ListBox", ListBoxProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {u"ComboBox", ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {u"ComboLBox", ComboListProc, CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW},
        {u"ScrollBar", ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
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
