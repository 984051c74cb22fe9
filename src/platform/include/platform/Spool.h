// Printers and print jobs (winspool's calls and the printer side of gdi32). The printers are the
// catalogue's (CUPS queues in the program) plus the built-in "Print to PDF file" printer, which
// is always there. Forms added with AddFormW live in a table of this process, per printer;
// nothing outside the process changes. Printer DCs (CreateDCW with a printer's name) draw pages
// into a PDF file: the PDF printer's output file, or a spool file handed to the queue at EndDoc.
#pragma once

#include "platform/Gdi.h"
#include "platform/Kernel.h"

inline constexpr int CCHDEVICENAME = 32;
inline constexpr int CCHFORMNAME = 32;

// Printer settings. Sizes are in tenths of a millimetre; dmFields says which members hold a value.
struct DEVMODEW {
    char16_t dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    SHORT dmOrientation;
    SHORT dmPaperSize;
    SHORT dmPaperLength;
    SHORT dmPaperWidth;
    SHORT dmScale;
    SHORT dmCopies;
    SHORT dmDefaultSource;
    SHORT dmPrintQuality;
    SHORT dmColor;
    SHORT dmDuplex;
    SHORT dmYResolution;
    SHORT dmTTOption;
    SHORT dmCollate;
    char16_t dmFormName[CCHFORMNAME];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};

inline constexpr DWORD DM_ORIENTATION = 0x00000001;
inline constexpr DWORD DM_PAPERSIZE = 0x00000002;
inline constexpr DWORD DM_PAPERLENGTH = 0x00000004;
inline constexpr DWORD DM_PAPERWIDTH = 0x00000008;
inline constexpr DWORD DM_COPIES = 0x00000100;
inline constexpr DWORD DM_PRINTQUALITY = 0x00000400;
inline constexpr DWORD DM_DUPLEX = 0x00001000;
inline constexpr DWORD DM_YRESOLUTION = 0x00002000;
inline constexpr DWORD DM_COLLATE = 0x00008000;
inline constexpr DWORD DM_FORMNAME = 0x00010000;

inline constexpr SHORT DMORIENT_PORTRAIT = 1;
inline constexpr SHORT DMORIENT_LANDSCAPE = 2;
inline constexpr SHORT DMDUP_SIMPLEX = 1;
inline constexpr SHORT DMDUP_VERTICAL = 2;
inline constexpr SHORT DMDUP_HORIZONTAL = 3;
inline constexpr SHORT DMCOLLATE_FALSE = 0;
inline constexpr SHORT DMCOLLATE_TRUE = 1;

inline constexpr SHORT DMPAPER_LETTER = 1;
inline constexpr SHORT DMPAPER_LEGAL = 5;
inline constexpr SHORT DMPAPER_EXECUTIVE = 7;
inline constexpr SHORT DMPAPER_A3 = 8;
inline constexpr SHORT DMPAPER_A4 = 9;
inline constexpr SHORT DMPAPER_A5 = 11;
inline constexpr SHORT DMPAPER_B5 = 13;
inline constexpr SHORT DMPAPER_ENV_10 = 20;
inline constexpr SHORT DMPAPER_ENV_DL = 27;
inline constexpr SHORT DMPAPER_ENV_C5 = 28;
inline constexpr SHORT DMPAPER_ENV_C6 = 31;
inline constexpr SHORT DMPAPER_ENV_MONARCH = 37;
inline constexpr SHORT DMPAPER_A6 = 70;

// DocumentPropertiesW modes and results.
inline constexpr DWORD DM_OUT_BUFFER = 2;
inline constexpr DWORD DM_IN_BUFFER = 8;
inline constexpr LONG IDOK_DEVMODE = 1;

// The printer's names: offsets in characters from the block's start, then the strings.
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;
};
inline constexpr WORD DN_DEFAULTPRN = 1;

// Builds a movable DEVNAMES block (GlobalAlloc) naming a printer; null when memory runs out.
HGLOBAL MakeDevNames(const char16_t* driver, const char16_t* device, const char16_t* output, bool isDefault);

// Sizes and imageable areas of forms are in thousandths of a millimetre. The same types as the
// metafile header's, so that both headers can be included together.
using SIZEL = SIZE;
using RECTL = RECT;
struct FORM_INFO_1W {
    DWORD Flags;
    char16_t* pName;
    SIZEL Size;
    RECTL ImageableArea;
};
inline constexpr DWORD FORM_USER = 0;
inline constexpr DWORD FORM_BUILTIN = 1;
inline constexpr DWORD FORM_PRINTER = 2;

inline constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
inline constexpr DWORD ERROR_INVALID_FORM_NAME = 1902;
inline constexpr DWORD ERROR_CANCELLED = 1223;
inline constexpr DWORD ERROR_PRINT_CANCELLED = 63;

BOOL OpenPrinterW(const char16_t* name, HANDLE* printer, const void* defaults);
BOOL ClosePrinter(HANDLE printer);
// The default printer's name; size is in characters and receives the length needed with its
// zero when the buffer is too small (ERROR_INSUFFICIENT_BUFFER).
BOOL GetDefaultPrinterW(char16_t* buffer, DWORD* size);
// mode 0: the size of the printer's DEVMODEW. DM_OUT_BUFFER: its defaults into out; with
// DM_IN_BUFFER, the members of in that its dmFields names are merged over them. IDOK_DEVMODE
// on success, a negative value on failure.
LONG DocumentPropertiesW(HWND owner, HANDLE printer, const char16_t* deviceName, DEVMODEW* out, const DEVMODEW* in,
                         DWORD mode);

inline constexpr WORD DC_PAPERS = 2;
inline constexpr WORD DC_PAPERSIZE = 3;
inline constexpr WORD DC_MINEXTENT = 4;
inline constexpr WORD DC_MAXEXTENT = 5;
inline constexpr WORD DC_PAPERNAMES = 16;
// DC_PAPERS: WORD codes; DC_PAPERSIZE: POINTs in tenths of a millimetre; DC_PAPERNAMES: names
// of 64 characters each. The count of entries (output may be null), -1 for an unknown printer.
// DC_MINEXTENT and DC_MAXEXTENT: the smallest and largest custom paper the printer takes, width
// in the low word and length in the high word (tenths of a millimetre; read the result as a
// DWORD); exactly -1 with ERROR_NOT_SUPPORTED for a printer that takes only its own papers.
int DeviceCapabilitiesW(const char16_t* device, const char16_t* port, WORD capability, char16_t* output,
                        const DEVMODEW* devMode);

// Level 1 only: the printer's own papers, then the forms this process added.
BOOL EnumFormsW(HANDLE printer, DWORD level, BYTE* forms, DWORD size, DWORD* needed, DWORD* returned);
BOOL AddFormW(HANDLE printer, DWORD level, const BYTE* form);
BOOL DeleteFormW(HANDLE printer, const char16_t* name);

// Print jobs on printer DCs.
struct DOCINFOW {
    int cbSize;
    const char16_t* lpszDocName;
    const char16_t* lpszOutput;  // a file the job goes to; null asks for one (the PDF printer)
    const char16_t* lpszDatatype;
    DWORD fwType;
};
inline constexpr int SP_ERROR = -1;

// The job's id (> 0), or SP_ERROR. May run on another thread than the DC's.
int StartDocW(HDC hdc, const DOCINFOW* info);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
// Finishes the file and hands the job over; SP_ERROR when that fails (an existing output file
// is then left whole).
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
// New paper size or orientation for the following pages; the DC itself on success.
HDC ResetDCW(HDC hdc, const DEVMODEW* devMode);
