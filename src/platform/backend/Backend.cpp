/*
 * Keeps the process's single back end in one slot and converts clipboard text for whichever one is
 * installed. Current and Install take the same mutex, but it guards only the slot: the reference
 * Current returns stays valid just as long as the back end it names, so whoever replaces one must
 * know nobody still uses it. StartFromEnvironment sets the screen's size and DPI before
 * installing, so the new back end is not reachable with the old metrics.
 */
#include "platform/backend/Backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/Nls.h"
#include "platform/backend/headless/HeadlessScreen.h"
#include "platform/backend/x11/X11Screen.h"
#include "platform/gdi/DeviceContext.h"

namespace platform::backend {
namespace {

std::mutex& BackendMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::unique_ptr<Backend>& Slot() {
    static auto* slot = new std::unique_ptr<Backend>;  // never destroyed: windows may outlive statics
    return *slot;
}

}  // namespace

// Headless is the default so that library code and tests never need a display.
Backend& Current() {
    std::lock_guard lock(BackendMutex());
    auto& slot = Slot();
    if (!slot)
        slot = std::make_unique<HeadlessScreen>();
    return *slot;
}

std::unique_ptr<Backend> Install(std::unique_ptr<Backend> backend) {
    std::lock_guard lock(BackendMutex());
    // The old back end goes to the caller instead of dying under the lock; installing null leaves
    // the slot empty, and the next Current makes a headless one.
    std::unique_ptr<Backend> old = std::move(Slot());
    Slot() = std::move(backend);
    return old;
}

bool StartFromEnvironment(bool displayOptional) {
    const char* chosen = std::getenv("QUILLORA_BACKEND");
    const char* display = std::getenv("DISPLAY");
    const bool hasDisplay = display && *display;
    // Empty variables count as unset, here and below.
    if (!(chosen && *chosen) && !hasDisplay && !displayOptional) {
        std::fprintf(stderr, "quillora: cannot open the display: DISPLAY is not set\n");
        std::exit(1);
    }
    std::string name = chosen && *chosen ? chosen : (hasDisplay ? "x11" : "headless");
    auto startHeadless = [] {
        // The headless screen has no resolution of its own: QUILLORA_SCREEN_DPI gives it one, so
        // that the program can be run and measured as on a finer screen.
        if (const char* dpi = std::getenv("QUILLORA_SCREEN_DPI"))
            gdi::SetScreenDpi(std::atoi(dpi));
        Install(std::make_unique<HeadlessScreen>());
    };
    if (name == "headless") {
        startHeadless();
        return false;
    }
    if (name == "x11") {
        std::string why;
        if (auto x11 = X11Screen::Open(nullptr, &why)) {
            // Read before the move below, which leaves x11 null.
            SIZE size = x11->ScreenSize();
            gdi::SetScreenSize(size.cx, size.cy);  // pointer positions and metrics span the real screen
            gdi::SetScreenDpi(x11->Dpi());
            Install(std::move(x11));
            return true;
        }
        // Only an x11 picked because of DISPLAY falls back; one named in QUILLORA_BACKEND ends the
        // program with the reason.
        if (displayOptional && !(chosen && *chosen)) {
            startHeadless();
            return false;
        }
        std::fprintf(stderr, "quillora: %s\n", why.c_str());
    } else
        std::fprintf(stderr, "quillora: unknown back end \"%s\" (use headless or x11)\n", name.c_str());
    std::exit(1);
}

bool Backend::PublishClipboardText(const std::u16string& text) {
    // The first call only measures, the second fills: "é" is one UTF-16 unit but gives n = 2. A
    // failed measurement yields an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr, nullptr);
    return PublishClipboard({{"UTF8_STRING", utf8}, {"text/plain;charset=utf-8", utf8}});
}

bool Backend::ReadClipboardText(std::u16string* text, DWORD timeoutMs) {
    std::string utf8;
    // On failure the caller's text is left as it was.
    if (!text || !ReadClipboard("UTF8_STRING", &utf8, timeoutMs))
        return false;
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    text->assign(static_cast<size_t>(std::max(n, 0)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text->data(), n);
    return true;
}

}  // namespace platform::backend
