// The common controls: tab strips ("SysTabControl32"), sliders ("msctls_trackbar32"), progress
// bars ("msctls_progress32") and spin buttons ("msctls_updown32"). Their classes exist from the
// start; InitCommonControlsEx has nothing to do.
#pragma once

#include "platform/User.h"

// Shared vocabulary between a program and four window classes: style bits go in at creation,
// messages go in through SendMessage, and results come back as WM_NOTIFY records or scroll
// messages. Notification records begin with an NMHDR, so a parent reads the sender and code first
// and only then casts to the larger record. The numbers follow the Win32 contract, so a change to
// one breaks sender and receiver alike. Tab messages have numbers of their own, while the other
// three classes count from WM_USER and reuse each other's values.
struct INITCOMMONCONTROLSEX {
    DWORD dwSize = sizeof(INITCOMMONCONTROLSEX);
    DWORD dwICC = 0;
};
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
void InitCommonControls();

// WM_NOTIFY
struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

// The cast wraps the negative number to the top of the unsigned range, 0xFFFFFFFE for a 32-bit
// UINT, so compare it with the unsigned code field and not with a plain -2.
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2);

// ---------------------------------------------------------------------------------------------
// Tab control.

inline constexpr const char16_t* WC_TABCONTROLW = u"SysTabControl32";

inline constexpr DWORD TCS_HOTTRACK = 0x0040;
inline constexpr DWORD TCS_BUTTONS = 0x0100;
inline constexpr DWORD TCS_MULTILINE = 0x0200;
inline constexpr DWORD TCS_FIXEDWIDTH = 0x0400;
inline constexpr DWORD TCS_FOCUSONBUTTONDOWN = 0x1000;
inline constexpr DWORD TCS_FOCUSNEVER = 0x8000;

// Tab messages are fixed numbers from 0x1300 up, so they cannot be mistaken for a WM_USER message
// of another class.
inline constexpr UINT TCM_GETITEMCOUNT = 0x1304;
inline constexpr UINT TCM_DELETEITEM = 0x1308;
inline constexpr UINT TCM_DELETEALLITEMS = 0x1309;
inline constexpr UINT TCM_GETITEMRECT = 0x130A;
inline constexpr UINT TCM_GETCURSEL = 0x130B;
inline constexpr UINT TCM_SETCURSEL = 0x130C;
inline constexpr UINT TCM_HITTEST = 0x130D;
inline constexpr UINT TCM_ADJUSTRECT = 0x1328;
inline constexpr UINT TCM_GETROWCOUNT = 0x132C;
inline constexpr UINT TCM_GETITEMW = 0x133C;
inline constexpr UINT TCM_SETITEMW = 0x133D;
inline constexpr UINT TCM_INSERTITEMW = 0x133E;

// These bits go in TCITEMW::mask and say which fields take part in a get, set or insert.
inline constexpr UINT TCIF_TEXT = 0x0001;
inline constexpr UINT TCIF_IMAGE = 0x0002;
inline constexpr UINT TCIF_PARAM = 0x0008;
inline constexpr UINT TCIF_STATE = 0x0010;

// Wraps to 0xFFFFFDD9 with a 32-bit UINT.
inline constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);
// In Win32 this one comes before the change, and a TRUE answer from the parent keeps the old tab.
inline constexpr UINT TCN_SELCHANGING = static_cast<UINT>(-552);

struct TCITEMW {
    // Zero selects no field, so a caller must set the TCIF_ bits for what it fills in or wants
    // back.
    UINT mask = 0;
    DWORD dwState = 0;
    DWORD dwStateMask = 0;
    // Not const because a get writes through it: there it is the caller's buffer of cchTextMax
    // units, while a set or insert reads a NUL-terminated string.
    char16_t* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = -1;
    LPARAM lParam = 0;
};

inline constexpr UINT TCHT_NOWHERE = 0x0001;
// Two bits, 0x0002 and 0x0004, so test with a mask: a hit on just one part of the tab does not
// equal 0x0006.
inline constexpr UINT TCHT_ONITEM = 0x0006;

struct TCHITTESTINFO {
    POINT pt;
    UINT flags = 0;
};

// ---------------------------------------------------------------------------------------------
// Track bar.

inline constexpr const char16_t* TRACKBAR_CLASSW = u"msctls_trackbar32";

inline constexpr DWORD TBS_AUTOTICKS = 0x0001;
inline constexpr DWORD TBS_VERT = 0x0002;
// Zero cannot be tested with a mask; a bar is horizontal when TBS_VERT is absent.
inline constexpr DWORD TBS_HORZ = 0x0000;
inline constexpr DWORD TBS_TOP = 0x0004;
inline constexpr DWORD TBS_BOTH = 0x0008;
inline constexpr DWORD TBS_NOTICKS = 0x0010;
inline constexpr DWORD TBS_ENABLESELRANGE = 0x0020;
inline constexpr DWORD TBS_NOTHUMB = 0x0080;

inline constexpr UINT TBM_GETPOS = WM_USER;
// WM_USER numbers mean something only within one class: this value is also PBM_SETRANGE, so a
// message sent to the wrong control is misread, not rejected.
inline constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
inline constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
inline constexpr UINT TBM_SETTIC = WM_USER + 4;
inline constexpr UINT TBM_SETPOS = WM_USER + 5;
// Packs both limits into the 16-bit halves of lParam; TBM_SETRANGEMIN and TBM_SETRANGEMAX each
// carry a full-width value.
inline constexpr UINT TBM_SETRANGE = WM_USER + 6;
inline constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
inline constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
inline constexpr UINT TBM_CLEARTICS = WM_USER + 9;
inline constexpr UINT TBM_SETSEL = WM_USER + 10;
inline constexpr UINT TBM_SETSELSTART = WM_USER + 11;
inline constexpr UINT TBM_SETSELEND = WM_USER + 12;
inline constexpr UINT TBM_GETNUMTICS = WM_USER + 16;
inline constexpr UINT TBM_GETSELSTART = WM_USER + 17;
inline constexpr UINT TBM_GETSELEND = WM_USER + 18;
inline constexpr UINT TBM_CLEARSEL = WM_USER + 19;
inline constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
inline constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
inline constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
inline constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
inline constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
inline constexpr UINT TBM_GETTHUMBRECT = WM_USER + 25;
inline constexpr UINT TBM_GETCHANNELRECT = WM_USER + 26;

// Scroll codes of a track bar's WM_HSCROLL / WM_VSCROLL to its parent (lParam: the track bar).
inline constexpr WORD TB_LINEUP = 0;
inline constexpr WORD TB_LINEDOWN = 1;
inline constexpr WORD TB_PAGEUP = 2;
inline constexpr WORD TB_PAGEDOWN = 3;
// The two thumb codes carry the position in the high word of wParam; for the other codes the
// parent asks with TBM_GETPOS.
inline constexpr WORD TB_THUMBPOSITION = 4;
inline constexpr WORD TB_THUMBTRACK = 5;
inline constexpr WORD TB_TOP = 6;
inline constexpr WORD TB_BOTTOM = 7;
inline constexpr WORD TB_ENDTRACK = 8;

// ---------------------------------------------------------------------------------------------
// Progress bar.

inline constexpr const char16_t* PROGRESS_CLASSW = u"msctls_progress32";

inline constexpr DWORD PBS_SMOOTH = 0x01;
inline constexpr DWORD PBS_VERTICAL = 0x04;

// Minimum in the low word of lParam, maximum in the high word, so 0 to 100 is 0x00640000;
// PBM_SETRANGE32 passes them unpacked in wParam and lParam.
inline constexpr UINT PBM_SETRANGE = WM_USER + 1;
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_DELTAPOS = WM_USER + 3;
inline constexpr UINT PBM_SETSTEP = WM_USER + 4;
inline constexpr UINT PBM_STEPIT = WM_USER + 5;
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
inline constexpr UINT PBM_GETRANGE = WM_USER + 7;
inline constexpr UINT PBM_GETPOS = WM_USER + 8;

struct PBRANGE {
    int iLow = 0;
    int iHigh = 0;
};

// ---------------------------------------------------------------------------------------------
// Up-down control.

inline constexpr const char16_t* UPDOWN_CLASSW = u"msctls_updown32";

inline constexpr DWORD UDS_WRAP = 0x0001;
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_ALIGNLEFT = 0x0008;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;
inline constexpr DWORD UDS_HORZ = 0x0040;
inline constexpr DWORD UDS_NOTHOUSANDS = 0x0080;

// Upper limit first, the reverse of PBM_SETRANGE: 0 to 100 is MAKELPARAM(100, 0), or 0x00000064.
inline constexpr UINT UDM_SETRANGE = WM_USER + 101;  // lParam: MAKELPARAM(upper, lower)
inline constexpr UINT UDM_GETRANGE = WM_USER + 102;  // MAKELONG(upper, lower)
inline constexpr UINT UDM_SETPOS = WM_USER + 103;
inline constexpr UINT UDM_GETPOS = WM_USER + 104;  // MAKELONG(position, error)
inline constexpr UINT UDM_SETBUDDY = WM_USER + 105;
inline constexpr UINT UDM_GETBUDDY = WM_USER + 106;
// Here the lower limit comes first, in wParam, and the upper one in lParam.
inline constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
inline constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
inline constexpr UINT UDM_SETPOS32 = WM_USER + 113;
inline constexpr UINT UDM_GETPOS32 = WM_USER + 114;

inline constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);

// hdr must stay the first member, since the receiver gets an NMHDR pointer and casts it once the
// code is UDN_DELTAPOS. In Win32 that notice precedes the change: iPos is the present position,
// iDelta the proposed step, and a nonzero answer stops it.
struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};
