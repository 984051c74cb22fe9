// The common dialogs: open and save (GetOpenFileNameW, GetSaveFileNameW), colour
// (ChooseColorA) and their extended errors. They are platform dialogs built on the dialog
// runner, so a test script drives them like any window; paths are POSIX paths and the
// dialogs never change the current directory.
#pragma once

#include <functional>
#include <optional>

#include "platform/CommCtrl.h"
#include "platform/Dialogs.h"

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPCCHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// ---------------------------------------------------------------------------------------------
// Open and save.

struct OPENFILENAMEW {
    DWORD lStructSize = sizeof(OPENFILENAMEW);
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;
    const char16_t* lpstrFilter = nullptr;  // name, NUL, patterns ("*.rtf;*.doc"), NUL … NUL
    char16_t* lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 0;  // 1-based; 0 takes the first pair
    char16_t* lpstrFile = nullptr;  // in: the initial name; out: the path, or the folder and names
    DWORD nMaxFile = 0;  // units of lpstrFile, the NULs included; nothing is read or written past it
    char16_t* lpstrFileTitle = nullptr;
    DWORD nMaxFileTitle = 0;
    const char16_t* lpstrInitialDir = nullptr;
    const char16_t* lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    const char16_t* lpstrDefExt = nullptr;  // without the dot
    LPARAM lCustData = 0;
    LPOFNHOOKPROC lpfnHook = nullptr;
    const char16_t* lpTemplateName = nullptr;  // an extension panel's name (see SetExtensionPanelSize)
    void* pvReserved = nullptr;
    DWORD dwReserved = 0;
    DWORD FlagsEx = 0;
};

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_SHOWHELP = 0x00000010;
inline constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
inline constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
inline constexpr DWORD OFN_NOVALIDATE = 0x00000100;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
inline constexpr DWORD OFN_SHAREAWARE = 0x00004000;  // accepted; files are never locked against sharing
inline constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
inline constexpr DWORD OFN_NOTESTFILECREATE = 0x00010000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;
inline constexpr DWORD OFN_LONGNAMES = 0x00200000;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000;
inline constexpr DWORD OFN_DONTADDTORECENT = 0x02000000;
inline constexpr DWORD OFN_FORCESHOWHIDDEN = 0x10000000;

// Notifications to the hook (WM_NOTIFY with an OFNOTIFYW).
inline constexpr UINT CDN_FIRST = static_cast<UINT>(0U - 601U);
inline constexpr UINT CDN_INITDONE = CDN_FIRST - 0;
inline constexpr UINT CDN_SELCHANGE = CDN_FIRST - 1;
inline constexpr UINT CDN_FOLDERCHANGE = CDN_FIRST - 2;
inline constexpr UINT CDN_HELP = CDN_FIRST - 4;
inline constexpr UINT CDN_FILEOK = CDN_FIRST - 5;
inline constexpr UINT CDN_TYPECHANGE = CDN_FIRST - 6;

struct OFNOTIFYW {
    NMHDR hdr;
    OPENFILENAMEW* lpOFN = nullptr;
    char16_t* pszFile = nullptr;
};

// Questions to the dialog frame (the hook window's parent). wParam: the buffer's size in
// units, lParam: the buffer. The result is the length the text needs, its NUL included; the
// text is copied only when it fits.
inline constexpr UINT CDM_FIRST = WM_USER + 100;
inline constexpr UINT CDM_GETSPEC = CDM_FIRST + 0;
inline constexpr UINT CDM_GETFILEPATH = CDM_FIRST + 1;
inline constexpr UINT CDM_GETFOLDERPATH = CDM_FIRST + 2;
inline constexpr UINT CDM_SETCONTROLTEXT = CDM_FIRST + 4;
inline constexpr UINT CDM_HIDECONTROL = CDM_FIRST + 5;
inline constexpr UINT CDM_SETDEFEXT = CDM_FIRST + 6;

// Control ids of the open and save dialog's own part.
inline constexpr int kFileDlgNameBox = 1152;
inline constexpr int kFileDlgNameLabel = 1090;
inline constexpr int kFileDlgTypeBox = 1136;
inline constexpr int kFileDlgTypeLabel = 1089;
inline constexpr int kFileDlgFolderBox = 1137;
inline constexpr int kFileDlgFolderLabel = 1091;
inline constexpr int kFileDlgUpButton = 1165;
inline constexpr int kFileDlgList = 1120;
inline constexpr int kFileDlgReadOnly = 1040;
inline constexpr int kFileDlgStandardPart = 1119;

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);

// ---------------------------------------------------------------------------------------------
// Colour.

struct CHOOSECOLORA {
    DWORD lStructSize = sizeof(CHOOSECOLORA);
    HWND hwndOwner = nullptr;
    HWND hInstance = nullptr;
    COLORREF rgbResult = 0;
    COLORREF* lpCustColors = nullptr;  // 16 colours, read and written back
    DWORD Flags = 0;
    LPARAM lCustData = 0;
    LPCCHOOKPROC lpfnHook = nullptr;
    const char* lpTemplateName = nullptr;
};

inline constexpr DWORD CC_RGBINIT = 0x00000001;
inline constexpr DWORD CC_FULLOPEN = 0x00000002;
inline constexpr DWORD CC_PREVENTFULLOPEN = 0x00000004;
inline constexpr DWORD CC_SHOWHELP = 0x00000008;
inline constexpr DWORD CC_ENABLEHOOK = 0x00000010;
inline constexpr DWORD CC_SOLIDCOLOR = 0x00000080;
inline constexpr DWORD CC_ANYCOLOR = 0x00000100;

// Control ids of the colour dialog.
inline constexpr int kColorDlgBasic = 720;       // the 48 basic colours
inline constexpr int kColorDlgCustom = 721;      // the 16 custom colours
inline constexpr int kColorDlgDefine = 719;      // "Define Custom Colors >>"
inline constexpr int kColorDlgField = 710;       // hue (across) by saturation (up)
inline constexpr int kColorDlgLuminance = 702;   // the luminance bar
inline constexpr int kColorDlgSample = 709;
inline constexpr int kColorDlgHue = 703;
inline constexpr int kColorDlgSat = 704;
inline constexpr int kColorDlgLum = 705;
inline constexpr int kColorDlgRed = 706;
inline constexpr int kColorDlgGreen = 707;
inline constexpr int kColorDlgBlue = 708;
inline constexpr int kColorDlgAdd = 712;         // "Add to Custom Colors"

BOOL ChooseColorA(CHOOSECOLORA* cc);

// ---------------------------------------------------------------------------------------------
// Errors: 0 after a cancel.

inline constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
inline constexpr DWORD CDERR_INITIALIZATION = 0x0002;
inline constexpr DWORD CDERR_NOTEMPLATE = 0x0003;
inline constexpr DWORD CDERR_FINDRESFAILURE = 0x0006;
inline constexpr DWORD CDERR_NOHOOK = 0x000B;
inline constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
inline constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

DWORD CommDlgExtendedError();

namespace platform {

// An extension panel stands for a dialog template of the caller's: with OFN_ENABLETEMPLATE,
// lpTemplateName names a panel set here, and the dialog grows by its width to the right of
// its own part and by its height below it. The caller's controls live in the hook window.
void SetExtensionPanelSize(const char16_t* templateName, int width, int height);

// Moves an open or save dialog (its frame or its hook window) to a folder, as a user would;
// FALSE when the folder does not exist.
BOOL SetFolder(HWND dialog, const char16_t* folder);

// A test's stand-in for the common dialogs: it sees each call first, and an answer it gives
// (after filling the record as the dialog would) is returned without a window.
using FileDialogInterceptor = std::function<std::optional<BOOL>(bool save, OPENFILENAMEW* ofn)>;
// Test-only by design, as is the colour dialog's below: the program installs neither.
FileDialogInterceptor SetFileDialogInterceptor(FileDialogInterceptor interceptor);
using ColorDialogInterceptor = std::function<std::optional<BOOL>(CHOOSECOLORA* cc)>;
ColorDialogInterceptor SetColorDialogInterceptor(ColorDialogInterceptor interceptor);

}  // namespace platform
