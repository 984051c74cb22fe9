// The print and page-setup common dialogs. The print dialog is a platform form chosen by the
// template the caller names: "PRINTDLG" (the document print dialog, with every control the
// program's print options use) or "PRINTENVDLG" (printer, print to file, copies, collate). The
// dialog itself runs the printer list, the page-range radios, copies, collate, print to file and
// OK/Cancel; the other controls belong to the caller's hook. The page-setup dialog answers its
// hidden runs (defaults, or a hook that ends it at WM_INITDIALOG) from the printer's paper.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/CommDlg.h"
#include "platform/Spool.h"

using LPPRINTHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPSETUPHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPPAGESETUPHOOK = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPPAGEPAINTHOOK = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct PRINTDLGW {
    DWORD lStructSize = sizeof(PRINTDLGW);
    HWND hwndOwner = nullptr;
    HGLOBAL hDevMode = nullptr;   // DEVMODEW, in and out; the dialog frees the block it replaces
    HGLOBAL hDevNames = nullptr;  // DEVNAMES, likewise
    HDC hDC = nullptr;
    DWORD Flags = 0;
    WORD nFromPage = 0;
    WORD nToPage = 0;
    WORD nMinPage = 0;
    WORD nMaxPage = 0;
    WORD nCopies = 1;
    HINSTANCE hInstance = nullptr;
    LPARAM lCustData = 0;
    LPPRINTHOOKPROC lpfnPrintHook = nullptr;
    LPSETUPHOOKPROC lpfnSetupHook = nullptr;
    const char16_t* lpPrintTemplateName = nullptr;  // "PRINTDLG" or "PRINTENVDLG"
    const char16_t* lpSetupTemplateName = nullptr;
    HGLOBAL hPrintTemplate = nullptr;
    HGLOBAL hSetupTemplate = nullptr;
};

inline constexpr DWORD PD_ALLPAGES = 0x00000000;
inline constexpr DWORD PD_SELECTION = 0x00000001;
inline constexpr DWORD PD_PAGENUMS = 0x00000002;
inline constexpr DWORD PD_NOSELECTION = 0x00000004;
inline constexpr DWORD PD_NOPAGENUMS = 0x00000008;
inline constexpr DWORD PD_COLLATE = 0x00000010;
inline constexpr DWORD PD_PRINTTOFILE = 0x00000020;
inline constexpr DWORD PD_NOWARNING = 0x00000080;
inline constexpr DWORD PD_RETURNDC = 0x00000100;
inline constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
inline constexpr DWORD PD_SHOWHELP = 0x00000800;  // the form shows its Help button
inline constexpr DWORD PD_ENABLEPRINTHOOK = 0x00001000;
inline constexpr DWORD PD_ENABLEPRINTTEMPLATE = 0x00004000;
// Our forms are chosen by name: with this flag too, lpPrintTemplateName names the form.
inline constexpr DWORD PD_ENABLEPRINTTEMPLATEHANDLE = 0x00010000;
inline constexpr DWORD PD_USEDEVMODECOPIES = 0x00040000;
inline constexpr DWORD PD_DISABLEPRINTTOFILE = 0x00080000;
inline constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;

inline constexpr DWORD PDERR_RETDEFFAILURE = 0x1009;
inline constexpr DWORD PDERR_CREATEICFAILURE = 0x100A;
inline constexpr DWORD PDERR_PRINTERNOTFOUND = 0x100B;

// Control ids the print dialog runs itself.
inline constexpr int kPrintDlgPrinter = 1139;    // combo box of the printers
inline constexpr int kPrintDlgAll = 1056;        // radio: all pages
inline constexpr int kPrintDlgSelection = 1057;  // radio: the selection
inline constexpr int kPrintDlgPages = 1066;      // radio: the pages typed in 1161
inline constexpr int kPrintDlgPageText = 1161;
inline constexpr int kPrintDlgCopies = 1154;     // edit: number of copies
inline constexpr int kPrintDlgCollate = 1041;
inline constexpr int kPrintDlgToFile = 1040;
// The Help button, shown with PD_SHOWHELP: it asks the dialog for its help (WM_HELP to the hook).
inline constexpr int kPrintDlgHelp = 1038;

// Returns TRUE on OK (with DEVMODE, DEVNAMES, and the DC with PD_RETURNDC); FALSE on Cancel
// (CommDlgExtendedError 0) or on failure (PDERR_PRINTERNOTFOUND when the DEVNAMES printer is gone).
BOOL PrintDlgW(PRINTDLGW* pd);

namespace platform {

// A test's stand-in for the user at the print dialog: it sees each run first (once the kept
// printer is found), and an answer it gives is applied as the user's choice in the dialog
// would be, without a window and without the hook.
struct PrintDialogAnswer {
    bool ok = true;          // false: Cancel
    std::u16string printer;  // empty: the one the dialog starts with
    WORD copies = 1;
    DWORD flags = 0;         // PD_COLLATE, PD_PRINTTOFILE, PD_SELECTION, PD_PAGENUMS as left by the user
};
using PrintDialogScript = std::function<std::optional<PrintDialogAnswer>(const PRINTDLGW& pd)>;
PrintDialogScript SetPrintDialogScript(PrintDialogScript script);

}  // namespace platform

struct PAGESETUPDLGW {
    DWORD lStructSize = sizeof(PAGESETUPDLGW);
    HWND hwndOwner = nullptr;
    HGLOBAL hDevMode = nullptr;
    HGLOBAL hDevNames = nullptr;
    DWORD Flags = 0;
    POINT ptPaperSize{};
    RECT rtMinMargin{};
    RECT rtMargin{};
    HINSTANCE hInstance = nullptr;
    LPARAM lCustData = 0;
    LPPAGESETUPHOOK lpfnPageSetupHook = nullptr;
    LPPAGEPAINTHOOK lpfnPagePaintHook = nullptr;
    const char16_t* lpPageSetupTemplateName = nullptr;
    HGLOBAL hPageSetupTemplate = nullptr;
};

inline constexpr DWORD PSD_MARGINS = 0x00000002;
inline constexpr DWORD PSD_INTHOUSANDTHSOFINCHES = 0x00000004;
inline constexpr DWORD PSD_INHUNDREDTHSOFMILLIMETERS = 0x00000008;
inline constexpr DWORD PSD_NOWARNING = 0x00000080;
inline constexpr DWORD PSD_RETURNDEFAULT = 0x00000400;
inline constexpr DWORD PSD_ENABLEPAGESETUPHOOK = 0x00002000;

// The hidden runs only: PSD_RETURNDEFAULT, or PSD_ENABLEPAGESETUPHOOK with a hook that ends
// the dialog at WM_INITDIALOG (IDOK: TRUE, IDCANCEL: FALSE). Paper size and minimum margins
// come from the printer's sheet for the DEVMODE; a run that would need the visible dialog fails
// with CDERR_DIALOGFAILURE.
BOOL PageSetupDlgW(PAGESETUPDLGW* psd);
