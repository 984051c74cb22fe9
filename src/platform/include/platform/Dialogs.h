// Dialog boxes: the dialog class "#32770" and DefDlgProcW, layouts described in code (the
// platform has no dialog resources), modal and modeless runs, keyboard navigation through
// IsDialogMessageW, and the message box.
//
// Layouts are in dialog units of the interface font (DEFAULT_GUI_FONT unless the layout names
// a font): a horizontal unit is a quarter of the font's average character width, a vertical
// unit an eighth of its height.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/User.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Command ids of the standard buttons, and the message box's results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// Dialog styles.
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;

// The dialog's window bytes: the result of a handled message, the dialog procedure and a
// slot for the program.
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = static_cast<int>(sizeof(LONG_PTR));
inline constexpr int DWLP_USER = static_cast<int>(2 * sizeof(LONG_PTR));
inline constexpr int DLGWINDOWEXTRA = static_cast<int>(4 * sizeof(LONG_PTR));

inline constexpr const char16_t* WC_DIALOG = u"#32770";

inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr UINT DM_REPOSITION = WM_USER + 2;
inline constexpr WORD DC_HASDEFID = 0x534B;

namespace platform {

// One control of a layout; position and size in dialog units.
struct DialogItem {
    const char16_t* className = u"Static";
    std::u16string text;
    int id = -1;
    DWORD style = 0;  // WS_CHILD and WS_VISIBLE are added
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    DWORD exStyle = 0;
};

// The in-code form of a dialog: the frame's style, caption and client size in dialog units,
// then the controls in tab and Z order.
struct DialogTemplate {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    std::u16string caption;
    int x = 0;  // ignored with DS_CENTER, and for modal runs, which centre on the owner
    int y = 0;
    int cx = 0;
    int cy = 0;
    HFONT font = nullptr;  // null: the interface font
    std::vector<DialogItem> items;
};

}  // namespace platform

// Modeless: the dialog is shown when its style has WS_VISIBLE. Returns null when the window
// cannot be made.
HWND CreateDialogIndirectParamW(HINSTANCE instance, const platform::DialogTemplate* layout, HWND parent,
                                DLGPROC proc, LPARAM param);
// Modal: with an owner, disables the thread's other top-level windows (the owner's among
// them), runs until EndDialog and gives its result;
// -1 when the dialog cannot be made. The loop calls the modal-idle hook whenever its queue
// is empty.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const platform::DialogTemplate* layout, HWND owner,
                                DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Takes the dialog keys of a message for the dialog (Tab, arrows, Enter, Esc, access keys)
// and dispatches everything else of the dialog and its controls; FALSE for other windows'.
BOOL IsDialogMessageW(HWND dialog, MSG* msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

BOOL SetDlgItemTextW(HWND dialog, int id, const char16_t* text);
UINT GetDlgItemTextW(HWND dialog, int id, char16_t* buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// Dialog units to pixels in the dialog's font.
BOOL MapDialogRect(HWND dialog, RECT* rect);
// The interface font's base units: width in the low word, height in the high word.
LONG GetDialogBaseUnits();

// ---------------------------------------------------------------------------------------------
// The message box.

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_DEFBUTTON4 = 0x00000300;
inline constexpr UINT MB_DEFMASK = 0x00000F00;
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;
inline constexpr UINT MB_HELP = 0x00004000;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;
inline constexpr UINT MB_TOPMOST = 0x00040000;

inline constexpr int HELPINFO_WINDOW = 1;  // HELPINFO.iContextType of a window's WM_HELP

inline const char16_t* const IDI_HAND = IDI_ERROR;
inline const char16_t* const IDI_EXCLAMATION = IDI_WARNING;
inline const char16_t* const IDI_ASTERISK = IDI_INFORMATION;

// Runs a modal box with the text, the caption ("Error" when null) and the buttons, icon and
// default button of the type; the text also goes to stderr. Help (MB_HELP) sends WM_HELP to
// the owner and leaves the box open. With an owner, or with
// MB_TASKMODAL, every top-level window of the thread is disabled while the box runs. Without a screen the box
// answers its default button at once. The language is ignored: the captions are English.
int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type);
int MessageBoxExW(HWND owner, const char16_t* text, const char16_t* caption, UINT type, WORD languageId);

namespace platform {

// The program's one interface font: the font the dialogs draw with, at the screen's
// resolution. The handle lives for the run; callers never delete it.
HFONT InterfaceFont();

// Ends every modal dialog run of this thread (message boxes and common dialogs too), innermost
// first, with the result.
void EndModalDialogs(INT_PTR result);

// A test's stand-in for the message box: it sees every box before it is shown, and an answer
// it gives is returned without a window (the text still goes to stderr). Returns the previous
// one.
using MessageBoxInterceptor =
    std::function<std::optional<int>(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type)>;
// Test-only by design: the program installs none.
MessageBoxInterceptor SetMessageBoxInterceptor(MessageBoxInterceptor interceptor);

}  // namespace platform
