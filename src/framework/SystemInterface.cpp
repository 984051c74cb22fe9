/*
 * Reads scroll bar and edge sizes from the platform at start-up, and wraps its calls for
 * animation, files, ticks and ordinal comparison. InitSystemInterface also sets the reference tick
 * that TicksElapsedAtLeast measures from. The animation pair shares a saved setting and a flag, so
 * a restore acts only after a suspend that could read the setting.
 */
#include "framework/SystemInterface.h"

#include <cstddef>

#include "platform/Nls.h"

// These values stand until InitSystemInterface replaces them with the system's own.
int HScrollBarHeight = 17;
int VScrollBarWidth = 17;
int EdgeWidth = 2;
std::u16string SymbolFontName;
std::u16string ArialFontName;

namespace {

ULONGLONG g_referenceTick = 0;
ANIMATIONINFO g_savedAnimation;
bool g_animationSaved = false;

// The record size older systems accept: everything but the padded-border field.
constexpr UINT kNonClientMetricsSize = offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth);

}  // namespace

void InitSystemInterface() {
    // The optional functions of older systems are always present on the platform layer, and
    // the common controls and OLE need no start-up there.
    HScrollBarHeight = GetSystemMetrics(SM_CYHSCROLL);
    VScrollBarWidth = GetSystemMetrics(SM_CXVSCROLL);
    EdgeWidth = GetSystemMetrics(SM_CXEDGE);
    SymbolFontName = u"Symbol";
    ArialFontName = u"Arial";
    ReadTickCount();
}

void SuspendWindowAnimation() {
    // When the setting can't be read, nothing is changed and the flag stays as it was.
    ANIMATIONINFO info;
    if (!SystemParametersInfoW(SPI_GETANIMATION, sizeof info, &info, 0))
        return;
    g_savedAnimation = info;
    g_animationSaved = true;
    info.iMinAnimate = 0;
    // The final 0 neither writes the change to the user's profile nor broadcasts it.
    SystemParametersInfoW(SPI_SETANIMATION, sizeof info, &info, 0);
}

void RestoreWindowAnimation() {
    if (!g_animationSaved)
        return;  // nothing was switched off
    // Cleared first, so a second restore without a new suspend does nothing.
    g_animationSaved = false;
    SystemParametersInfoW(SPI_SETANIMATION, sizeof g_savedAnimation, &g_savedAnimation, 0);
}

BOOL ShowWindowNoAnimation(HWND window, int showCommand) {
    SuspendWindowAnimation();
    // ShowWindow reports whether the window was visible before, not success.
    BOOL result = ShowWindow(window, showCommand);
    RestoreWindowAnimation();
    return result;
}

bool SnapToDefaultButton() {
    BOOL snap = FALSE;
    return SystemParametersInfoW(SPI_GETSNAPTODEFBUTTON, 0, &snap, 0) && snap;
}

bool GetNonClientMetrics(NONCLIENTMETRICSW& metrics) {
    // The size tells the system how much to fill; iPaddedBorderWidth is left untouched, so callers
    // must not read it from here.
    metrics.cbSize = kNonClientMetricsSize;
    return SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, kNonClientMetricsSize, &metrics, 0) != FALSE;
}

void DoneSystemInterface() {
    SymbolFontName.clear();
    ArialFontName.clear();
}

HANDLE OpenExistingFileW(const std::u16string& name, DWORD access, DWORD sharing) {
    return CreateFileW(name.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

HANDLE CreateNewFileW(const std::u16string& name) {
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD GetTickCount31() { return GetTickCount() & 0x7FFFFFFFu; }

void ReadTickCount() { g_referenceTick = GetTickCount64(); }

// Unsigned difference of 64-bit ticks; before the first ReadTickCount the reference is 0, which
// measures from system start.
bool TicksElapsedAtLeast(ULONGLONG milliseconds) { return GetTickCount64() - g_referenceTick >= milliseconds; }

int CompareOrdinal(const char16_t* text1, int length1, const char16_t* text2, bool ignoreCase, int length2) {
    static const char16_t kEmpty[] = u"";
    if (!text1) {
        text1 = kEmpty;
        // Replaces whatever length came with the null text, −1 included.
        length1 = 0;
    }
    if (!text2) {
        text2 = kEmpty;
        length2 = 0;
    }
    int result = CompareStringOrdinal(text1, length1, text2, length2, ignoreCase ? TRUE : FALSE);
    // CompareStringOrdinal returns 1, 2 or 3, so 3 becomes 1 and 2 becomes 0; its failure value 0
    // also comes out as equal.
    return result == 0 ? 0 : result - 2;
}
