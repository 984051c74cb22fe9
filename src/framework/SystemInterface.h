// Start-up of the system interface and small helpers around the platform calls: packing of
// message parameters, points and rectangles, the two file-opening calls of the program's own
// file code, the millisecond tick and ordinal comparison.
#pragma once

#include <cstdint>

#include "platform/Kernel.h"
#include "platform/User.h"

void InitSystemInterface();
void DoneSystemInterface();

// Start-up values; the default font names are cleared again at exit.
extern int HScrollBarHeight;
extern int VScrollBarWidth;
extern int EdgeWidth;
extern std::u16string SymbolFontName;
extern std::u16string ArialFontName;

// Compares UTF-16 texts code unit by code unit (−1, 0 or 1); a length of −1 means up to the
// terminating NUL, and a null text counts as empty.
int CompareOrdinal(const char16_t* text1, int length1, const char16_t* text2, bool ignoreCase, int length2);

constexpr DWORD MakeLong(WORD low, WORD high) { return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16); }
constexpr DWORD PackSmallPoint(int x, int y) { return MakeLong(static_cast<WORD>(x), static_cast<WORD>(y)); }
// Both halves sign-extended: positions on a monitor left of or above the primary are negative.
constexpr POINT PointFromLParam(LPARAM value) {
    return POINT{static_cast<SHORT>(value & 0xFFFF), static_cast<SHORT>((value >> 16) & 0xFFFF)};
}
constexpr LPARAM PointToLParam(POINT p) {
    return static_cast<LPARAM>(MakeLong(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}
constexpr POINT MakePoint(int x, int y) { return POINT{x, y}; }
constexpr RECT MakeRect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }
constexpr RECT MakeBounds(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }
constexpr RECT MakeSizeRect(int width, int height) { return RECT{0, 0, width, height}; }
constexpr COLORREF MakeColorRef(BYTE red, BYTE green, BYTE blue) { return RGB(red, green, blue); }

// CreateFileW with OPEN_EXISTING and sequential scanning.
HANDLE OpenExistingFileW(const std::u16string& name, DWORD access, DWORD sharing);
// CreateFileW for reading and writing, others may read, created or truncated.
HANDLE CreateNewFileW(const std::u16string& name);

// Milliseconds with the top bit cleared: non-negative, wrapping to 0 every 2^31 ms.
DWORD GetTickCount31();
// Records the reference tick; TicksElapsedAtLeast measures from it on the 64-bit tick, so the
// test keeps working after any number of days.
void ReadTickCount();
bool TicksElapsedAtLeast(ULONGLONG milliseconds);

// Switches the system's minimize/restore animation off, remembering the setting, and puts it
// back; ShowWindowNoAnimation wraps ShowWindow in the pair.
void SuspendWindowAnimation();
void RestoreWindowAnimation();
BOOL ShowWindowNoAnimation(HWND window, int showCommand);
// Whether dialogs move the pointer to their default button (false when the system won't say).
bool SnapToDefaultButton();
// The non-client metrics, asked for with the record size that leaves out the padded border.
bool GetNonClientMetrics(NONCLIENTMETRICSW& metrics);
