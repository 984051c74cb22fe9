#include "framework/CommonDialogs.h"

#include <cstring>

#include "framework/Graphics.h"
#include "platform/Kernel.h"
#include "platform/User.h"

namespace {

TDialogServices defaultServices;
TDialogServices* installedServices = nullptr;

const char16_t* const kDialogType = MAKEINTRESOURCEW(5);  // RT_DIALOG

}  // namespace

TDialogServices& DialogServices() {
    return installedServices ? *installedServices : defaultServices;
}

void SetDialogServices(TDialogServices* services) {
    installedServices = services;
}

RECT TDialogServices::CurrentMonitorRect() {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromWindow(GetActiveWindow(), MONITOR_DEFAULTTOPRIMARY), &info))
        return info.rcMonitor;
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void CentreWindowOnMonitor(HWND window) {
    RECT monitor = DialogServices().CurrentMonitorRect();
    RECT frame{};
    GetWindowRect(window, &frame);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    int left = monitor.left + (monitor.right - monitor.left - width) / 2;
    int top = monitor.top + (monitor.bottom - monitor.top - height) / 2;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HGLOBAL LoadDialogTemplateWithUIFont(const char16_t* name) {
    HRSRC resource = FindResourceW(nullptr, name, kDialogType);
    if (!resource)
        return nullptr;
    DWORD size = SizeofResource(nullptr, resource);
    const void* stored = LockResource(LoadResource(nullptr, resource));
    if (!stored)
        return nullptr;
    std::string bytes(static_cast<const char*>(stored), size);

    static const char kPlaceholder[] = {'%', 0, 'F', 0};
    for (std::size_t p = 2; p + 6 <= bytes.size(); p += 2) {
        if (std::memcmp(bytes.data() + p, kPlaceholder, 4) != 0)
            continue;
        bytes[p - 2] = static_cast<char>(MulDiv(-MessageFontHeight(), 72, ScreenPixelsPerInch));
        const std::u16string& face = MessageFontFace();
        std::string name16;
        for (char16_t c : face) {
            name16 += static_cast<char>(c & 0xFF);
            name16 += static_cast<char>(c >> 8);
        }
        // An even-length name takes its own NUL; an odd one ends on the template's padding, so
        // the items behind stay on four-byte boundaries.
        if (face.size() % 2 == 0)
            name16.append(2, '\0');
        bytes.replace(p, 6, name16);
        break;
    }
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size());
    if (block)
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    return block;
}
