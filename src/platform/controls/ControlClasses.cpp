/*
 * Turns compact rows into the WNDCLASSW records of the built-in controls. A table function hands
 * its rows to MakeClasses, which copies each row and adds what the classes share: the global-class
 * style and the extra bytes where AttachState keeps a window's state pointer. Nothing is
 * registered here; the caller gets the records.
 */
#include "platform/controls/ControlClasses.h"

#include "platform/controls/ControlCommon.h"

namespace platform::controls {

std::vector<WNDCLASSW> MakeClasses(std::initializer_list<ClassRow> rows) {
    std::vector<WNDCLASSW> out;
    for (const ClassRow& row : rows) {
        WNDCLASSW wc;
        wc.style = row.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = row.proc;
        // StateOf reads its pointer at offset 0 of these bytes, so they must be reserved before a
        // window is created.
        wc.cbWndExtra = kStateBytes;
        wc.hCursor = LoadCursorW(nullptr, row.cursor);
        wc.hbrBackground = row.background;
        wc.lpszClassName = row.name;
        out.push_back(wc);
    }
    return out;
}

std::vector<WNDCLASSW> StandardControlClasses() {
    return MakeClasses({
        {u"Button", ButtonProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {u"Static", StaticProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {u"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM},
        {u"ListBox", ListBoxProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {u"ComboBox", ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {u"ComboLBox", ComboListProc, CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW},
        {u"ScrollBar", ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
    });
}

}  // namespace platform::controls
