// System metrics and parameters from one table of classic values, the monitor (one, the
// screen), and the bell.

#include <algorithm>
#include <cstring>

#include "platform/Kernel.h"
#include "platform/backend/Backend.h"
#include "platform/core/HandleTable.h"
#include "platform/gdi/DeviceContext.h"

namespace {

// Answers queries about screen measures, user preferences and the single monitor from constants, a
// small table and the live screen size, work area and resolution. GetSystemMetrics takes
// screen-sized measures from the current screen and looks up the rest in the table, scaling them
// from 96 dpi unless KeepsItsValue exempts them. SystemParametersInfoW builds its window metrics
// from those same results, so both calls agree at any resolution. The wheel line count and the
// animation setting are the only values a caller can change, and they are kept in memory only. The
// monitor calls share one handle, which GetMonitorInfoW compares against.
UINT g_wheelLines = 3;
int g_minAnimate = 0;  // SPI_SETANIMATION is remembered, never acted on

// Pairs a metric index with its value at 96 dpi. The table is searched from the start, so the
// first entry for an index wins.
struct MetricEntry {
    int index;
    int value;
};

// The classic scheme at 96 dpi; screen-dependent entries are computed below.
constexpr MetricEntry kMetrics[] = {
    {SM_CXVSCROLL, 16}, {SM_CYHSCROLL, 16}, {SM_CYCAPTION, 19}, {SM_CXBORDER, 1}, {SM_CYBORDER, 1},
    {SM_CXDLGFRAME, 3}, {SM_CYDLGFRAME, 3}, {SM_CYVTHUMB, 16}, {SM_CXHTHUMB, 16}, {SM_CXICON, 32},
    {SM_CYICON, 32}, {SM_CXCURSOR, 32}, {SM_CYCURSOR, 32}, {SM_CYMENU, 19}, {SM_CYVSCROLL, 16},
    {SM_CXHSCROLL, 16}, {SM_SWAPBUTTON, 0}, {SM_CXMIN, 112}, {SM_CYMIN, 27}, {SM_CXSIZE, 18},
    {SM_CYSIZE, 18}, {SM_CXFRAME, 4}, {SM_CYFRAME, 4}, {SM_CXMINTRACK, 112}, {SM_CYMINTRACK, 27},
    {SM_CXDOUBLECLK, 4}, {SM_CYDOUBLECLK, 4}, {SM_CXICONSPACING, 75}, {SM_CYICONSPACING, 75},
    {SM_MENUDROPALIGNMENT, 0}, {SM_CXEDGE, 2}, {SM_CYEDGE, 2}, {SM_CXSMICON, 16}, {SM_CYSMICON, 16},
    {SM_CYSMCAPTION, 15}, {SM_CXSMSIZE, 12}, {SM_CYSMSIZE, 14}, {SM_CXMENUSIZE, 18}, {SM_CYMENUSIZE, 18},
    {SM_CXDRAG, 4}, {SM_CYDRAG, 4}, {SM_CXMENUCHECK, 13}, {SM_CYMENUCHECK, 13}, {SM_MOUSEWHEELPRESENT, 1},
    {SM_XVIRTUALSCREEN, 0}, {SM_YVIRTUALSCREEN, 0}, {SM_CMONITORS, 1}, {SM_CXFOCUSBORDER, 1},
    {SM_CYFOCUSBORDER, 1},
};

// Measures that stay as they are at any resolution: switches and counts, the virtual screen's
// origin, the one- and two-pixel lines of borders, edges and focus frames (scaled they would blur
// into thick bands), and the mouse's slop, which is about the hand, not the screen.
bool KeepsItsValue(int index) {
    // Anything not listed here is scaled, so a new table entry that is a count, a switch or a thin
    // line must be added here too.
    switch (index) {
        case SM_SWAPBUTTON: case SM_MENUDROPALIGNMENT: case SM_MOUSEWHEELPRESENT: case SM_CMONITORS:
        case SM_XVIRTUALSCREEN: case SM_YVIRTUALSCREEN: case SM_CXBORDER: case SM_CYBORDER:
        case SM_CXEDGE: case SM_CYEDGE: case SM_CXFOCUSBORDER: case SM_CYFOCUSBORDER:
        case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: case SM_CXDRAG: case SM_CYDRAG:
            return true;
    }
    return false;
}

// A 96-dpi measure at the screen's resolution.
int AtScreenDpi(int value) {
    // MulDiv rounds to the nearest whole number instead of cutting off: a caption height of 19 at
    // 120 dpi is 23.75 and becomes 24.
    return MulDiv(value, platform::gdi::GetScreenInfo().dpi, 96);
}

// Starts from a zeroed LOGFONTW, so the fields not set here keep their defaults. A negative height
// asks for a character height rather than a cell height, and the sign survives scaling: -11 at 120
// dpi is -13.75 and becomes -14. The copied name includes its terminating zero.
void FillFont(LOGFONTW& font, int height, int weight) {
    font = LOGFONTW{};
    font.lfHeight = AtScreenDpi(height);
    font.lfWeight = weight;
    const char16_t name[] = u"Tahoma";
    std::copy(std::begin(name), std::end(name), font.lfFaceName);
}

// One monitor: the screen. Its handle is made once and never freed.
HMONITOR PrimaryMonitor() {
    // The static makes the first call create the handle and later calls return the same one, which
    // GetMonitorInfoW relies on when it checks a monitor by equality.
    static std::uintptr_t value = platform::HandleTable::Instance().Add(
        platform::HandleKind::Monitor, std::make_shared<platform::HandleObject>());
    return platform::MakeHandle<HMONITOR>(value);
}

}  // namespace

// Measures that depend on the screen size are answered first, then the table. At 192 dpi SM_CYMENU
// gives 38, while SM_CXEDGE stays 2. An index found in neither place gives 0 without setting an
// error.
int GetSystemMetrics(int index) {
    platform::gdi::ScreenInfo screen = platform::gdi::GetScreenInfo();
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXVIRTUALSCREEN:
        case SM_CXFULLSCREEN:
            return screen.width;
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN:
            return screen.height;
        case SM_CYFULLSCREEN:
            return screen.height - 19;
        case SM_CXMAXTRACK:
            return screen.width + 12;
        case SM_CYMAXTRACK:
            return screen.height + 12;
        case SM_CXMAXIMIZED:
            return screen.width + 8;
        case SM_CYMAXIMIZED:
            return screen.height + 8;
    }
    for (const MetricEntry& m : kMetrics)
        if (m.index == index)
            return KeepsItsValue(index) ? m.value : AtScreenDpi(m.value);
    return 0;
}

UINT GetDoubleClickTime() {
    return 500;
}

BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT) {
    // A case that cannot use its arguments breaks out to the shared failure return at the end; a
    // case that succeeds returns TRUE itself.
    switch (action) {
        case SPI_GETNONCLIENTMETRICS: {
            auto* m = static_cast<NONCLIENTMETRICSW*>(pvParam);
            if (!m || m->cbSize < sizeof(NONCLIENTMETRICSW) - sizeof(int))
                break;
            // The caller's size is saved because the next statement clears the whole structure,
            // cbSize included.
            UINT size = m->cbSize;
            *m = NONCLIENTMETRICSW{};
            m->cbSize = size;
            m->iBorderWidth = 1;
            // These come from GetSystemMetrics and so are already at screen resolution; scaling
            // them again here would enlarge them twice.
            m->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
            m->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
            m->iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
            m->iCaptionHeight = GetSystemMetrics(SM_CYSIZE);
            m->iSmCaptionWidth = GetSystemMetrics(SM_CXSMSIZE);
            m->iSmCaptionHeight = GetSystemMetrics(SM_CYSMSIZE);
            m->iMenuWidth = GetSystemMetrics(SM_CXMENUSIZE);
            m->iMenuHeight = GetSystemMetrics(SM_CYMENUSIZE);
            FillFont(m->lfCaptionFont, -11, 700);
            FillFont(m->lfSmCaptionFont, -11, 700);
            FillFont(m->lfMenuFont, -11, 400);
            FillFont(m->lfStatusFont, -11, 400);
            FillFont(m->lfMessageFont, -11, 400);
            return TRUE;
        }
        case SPI_GETWORKAREA:
            if (!pvParam)
                break;
            *static_cast<RECT*>(pvParam) = platform::backend::Current().WorkArea();
            return TRUE;
        case SPI_GETWHEELSCROLLLINES:
            if (!pvParam)
                break;
            *static_cast<UINT*>(pvParam) = g_wheelLines;
            return TRUE;
        case SPI_SETWHEELSCROLLLINES:
            // Stored as given, without a range check, and handed back by SPI_GETWHEELSCROLLLINES.
            g_wheelLines = uiParam;
            return TRUE;
        case SPI_GETANIMATION:
        case SPI_SETANIMATION: {
            auto* info = static_cast<ANIMATIONINFO*>(pvParam);
            // Both the structure's own size and uiParam must match exactly; on a mismatch neither
            // the structure nor the remembered setting is touched.
            if (!info || info->cbSize != sizeof(ANIMATIONINFO) || uiParam != sizeof(ANIMATIONINFO))
                break;
            if (action == SPI_GETANIMATION)
                info->iMinAnimate = g_minAnimate;
            else
                g_minAnimate = info->iMinAnimate;
            return TRUE;
        }
        case SPI_GETCARETWIDTH:
            if (!pvParam)
                break;
            *static_cast<DWORD*>(pvParam) = 1;
            return TRUE;
        case SPI_GETKEYBOARDCUES:
        case SPI_GETBEEP:
        case SPI_GETDRAGFULLWINDOWS:
            if (!pvParam)
                break;
            *static_cast<BOOL*>(pvParam) = TRUE;
            return TRUE;
        case SPI_GETSNAPTODEFBUTTON:
        case SPI_GETMENUANIMATION:
        case SPI_GETCOMBOBOXANIMATION:
        case SPI_GETLISTBOXSMOOTHSCROLLING:
        case SPI_GETTOOLTIPANIMATION:
            if (!pvParam)
                break;
            *static_cast<BOOL*>(pvParam) = FALSE;  // animations are off
            return TRUE;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    // Reached by the cases that broke out because of a null pointer or a wrong size.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// A null window yields the monitor, but a handle that is not a window yields null. The flags play
// no part.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD) {
    return hwnd && !IsWindow(hwnd) ? nullptr : PrimaryMonitor();
}

// Only MONITOR_DEFAULTTONULL lets a point off the screen give null. PtInRect leaves out the right
// and bottom edges, so on a screen 1920 wide x = 1919 is inside and x = 1920 is not.
HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    platform::gdi::ScreenInfo screen = platform::gdi::GetScreenInfo();
    RECT r{0, 0, screen.width, screen.height};
    if (!PtInRect(&r, point) && flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    return PrimaryMonitor();
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    if (monitor != PrimaryMonitor() || !info || info->cbSize < sizeof(MONITORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform::gdi::ScreenInfo screen = platform::gdi::GetScreenInfo();
    info->rcMonitor = {0, 0, screen.width, screen.height};
    info->rcWork = platform::backend::Current().WorkArea();
    info->dwFlags = MONITORINFOF_PRIMARY;
    return TRUE;
}

// The callback runs at most once, with a null device context and the screen rectangle already cut
// down to the clip. A clip that misses the screen counts as success without a call; otherwise the
// callback's answer is the result.
BOOL EnumDisplayMonitors(HDC, const RECT* clip, MONITORENUMPROC proc, LPARAM lParam) {
    if (!proc)
        return FALSE;
    platform::gdi::ScreenInfo screen = platform::gdi::GetScreenInfo();
    RECT r{0, 0, screen.width, screen.height};
    if (clip && !IntersectRect(&r, &r, clip))
        return TRUE;
    return proc(PrimaryMonitor(), nullptr, &r, lParam) ? TRUE : FALSE;
}

BOOL MessageBeep(UINT type) {
    platform::backend::Current().Beep(type);
    return TRUE;
}
