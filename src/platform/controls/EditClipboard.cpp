#include "platform/controls/EditClipboard.h"

#include <mutex>

#include "platform/backend/Backend.h"

namespace platform::controls {
namespace {

struct TextStore {
    std::mutex mutex;
    std::u16string text;
    bool hasText = false;
};

TextStore& Store() {
    static auto* store = new TextStore;
    return *store;
}

constexpr DWORD kDesktopReadTimeoutMs = 1000;

}  // namespace

bool PutClipboardText(HWND, const std::u16string& text) {
    {
        TextStore& s = Store();
        std::lock_guard lock(s.mutex);
        s.text = text;
        s.hasText = true;
    }
    backend::Current().PublishClipboardText(text);  // other programs see it where a desktop shares one
    return true;
}

bool GetClipboardText(HWND, std::u16string* text) {
    if (!text)
        return false;
    // The desktop's clipboard wins where there is one: another program may have copied since.
    if (backend::Current().ReadClipboardText(text, kDesktopReadTimeoutMs))
        return true;
    TextStore& s = Store();
    std::lock_guard lock(s.mutex);
    if (!s.hasText)
        return false;
    *text = s.text;
    return true;
}

}  // namespace platform::controls
