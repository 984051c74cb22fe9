// The caret: one per process, drawn by XOR into its window's surface and blinked by a timer.

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/Kernel.h"
#include "platform/backend/Backend.h"
#include "platform/core/Window.h"
#include "platform/gdi/DeviceContext.h"

namespace platform::user {
namespace {

struct CaretState {
    HWND hwnd = nullptr;
    HBITMAP bitmap = nullptr;
    int width = 1;
    int height = 1;
    POINT pos{0, 0};
    int hideCount = 1;
    bool drawn = false;
    bool blinkOff = false;
    UINT_PTR timer = 0;
    UINT blinkTime = 530;
};

CaretState g_caret;

// The desktop's input method shows what is being composed, and its candidates, at the caret.
void TellInputMethod() {
    backend::Current().CaretPlaced(g_caret.hwnd, g_caret.pos, g_caret.height);
}

// The windows painting now, innermost last. A paint of the caret's window or of one of its
// ancestors draws where the caret may be, so the caret stays out until it ends, even when it is
// made anew meanwhile.
std::vector<HWND> g_painting;

// Contexts got while this is set leave the caret alone: the caret's own drawing, and copies.
bool g_dcKeepsCaret = false;

bool Painting() {
    if (!g_caret.hwnd)
        return false;
    for (HWND painting : g_painting)
        for (HWND h = g_caret.hwnd; h; h = GetAncestor(h, GA_PARENT))
            if (h == painting)
                return true;
    return false;
}

// Drawing the caret twice restores the pixels, so it needs no saved background; whoever
// draws under it (painting, scrolling, any other context of the window) takes it out first and
// puts it back after.
// The context reaches the caret's rectangle alone, so that releasing it sends only those pixels to
// the desktop: a blink, and every paint of the window (which takes the caret out and puts it back),
// sent the whole window's pixels before.
void Xor() {
    const CaretLeftAlone own;
    HRGN only = CreateRectRgn(g_caret.pos.x, g_caret.pos.y, g_caret.pos.x + g_caret.width,
                              g_caret.pos.y + g_caret.height);
    HDC hdc = GetDCEx(g_caret.hwnd, only, 0);
    DeleteObject(only);
    if (!hdc)
        return;
    if (g_caret.bitmap && g_caret.bitmap != reinterpret_cast<HBITMAP>(1)) {
        HDC mem = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(mem, g_caret.bitmap);
        BitBlt(hdc, g_caret.pos.x, g_caret.pos.y, g_caret.width, g_caret.height, mem, 0, 0, SRCINVERT);
        SelectObject(mem, old);
        DeleteDC(mem);
    } else {
        PatBlt(hdc, g_caret.pos.x, g_caret.pos.y, g_caret.width, g_caret.height, DSTINVERT);
    }
    ReleaseDC(g_caret.hwnd, hdc);
    g_caret.drawn = !g_caret.drawn;
}

bool ShouldShow() {
    return g_caret.hwnd && g_caret.hideCount == 0 && !g_caret.blinkOff && !Painting();
}

void Refresh() {
    if (ShouldShow() != g_caret.drawn)
        Xor();
}

void Blink(HWND, UINT, UINT_PTR, DWORD) {
    g_caret.blinkOff = !g_caret.blinkOff;
    Refresh();
}

}  // namespace

void SuspendCaret(Window& w) {
    g_painting.push_back(w.hwnd);
    Refresh();
}

void ResumeCaret(Window& w) {
    if (const auto it = std::find(g_painting.rbegin(), g_painting.rend(), w.hwnd); it != g_painting.rend())
        g_painting.erase(std::next(it).base());
    Refresh();
}

void SuspendCaretForDc(Window& w) {
    if (!g_dcKeepsCaret)
        SuspendCaret(w);
}

void ResumeCaretForDc(Window& w) {
    if (!g_dcKeepsCaret)
        ResumeCaret(w);
}

CaretLeftAlone::CaretLeftAlone() : was_(std::exchange(g_dcKeepsCaret, true)) {}

CaretLeftAlone::~CaretLeftAlone() { g_dcKeepsCaret = was_; }

void ForgetWindowInCaret(Window& w) {
    std::erase(g_painting, w.hwnd);
    if (g_caret.hwnd == w.hwnd) {
        if (g_caret.timer)
            KillTimer(nullptr, g_caret.timer);
        g_caret = CaretState{};
    }
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    DestroyCaret();
    g_caret.hwnd = hwnd;
    // The caret keeps its own copy: the caller may change its bitmap while the caret is drawn,
    // and taking the caret away must XOR the same pixels again.
    if (bitmap && bitmap != reinterpret_cast<HBITMAP>(1))
        bitmap = static_cast<HBITMAP>(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, 0));
    g_caret.bitmap = bitmap;
    BITMAP info{};
    if (bitmap && bitmap != reinterpret_cast<HBITMAP>(1) && GetObjectW(bitmap, sizeof info, &info)) {
        width = info.bmWidth;
        height = info.bmHeight;
    }
    g_caret.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
    g_caret.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
    g_caret.hideCount = 1;  // a new caret starts hidden: ShowCaret makes it appear
    g_caret.timer = SetTimer(nullptr, 0, g_caret.blinkTime, Blink);
    TellInputMethod();
    return TRUE;
}

BOOL DestroyCaret() {
    if (!g_caret.hwnd)
        return FALSE;
    g_caret.hideCount = 1;
    Refresh();
    if (g_caret.timer)
        KillTimer(nullptr, g_caret.timer);
    UINT blink = g_caret.blinkTime;
    if (g_caret.bitmap && g_caret.bitmap != reinterpret_cast<HBITMAP>(1))
        DeleteObject(g_caret.bitmap);
    g_caret = CaretState{};
    g_caret.blinkTime = blink;
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    if (!g_caret.hwnd || (hwnd && hwnd != g_caret.hwnd) || g_caret.hideCount == 0)
        return FALSE;
    --g_caret.hideCount;
    g_caret.blinkOff = false;
    Refresh();
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    if (!g_caret.hwnd || (hwnd && hwnd != g_caret.hwnd))
        return FALSE;
    ++g_caret.hideCount;
    Refresh();
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!g_caret.hwnd)
        return FALSE;
    if (g_caret.drawn)
        Xor();
    g_caret.pos = {x, y};
    g_caret.blinkOff = false;
    Refresh();
    TellInputMethod();
    return TRUE;
}

BOOL GetCaretPos(POINT* point) {
    if (!point || !g_caret.hwnd)
        return FALSE;
    *point = g_caret.pos;
    return TRUE;
}

UINT GetCaretBlinkTime() {
    return g_caret.blinkTime;
}

BOOL SetCaretBlinkTime(UINT milliseconds) {
    g_caret.blinkTime = milliseconds;
    if (g_caret.timer)
        g_caret.timer = SetTimer(nullptr, g_caret.timer, milliseconds, Blink);
    return TRUE;
}
