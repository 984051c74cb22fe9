#include "platform/controls/EditClipboard.h"

#include <cstring>

#include "platform/Clipboard.h"
#include "platform/Kernel.h"

namespace platform::controls {

bool PutClipboardText(HWND owner, const std::u16string& text) {
    const SIZE_T bytes = (text.size() + 1) * sizeof(char16_t);
    HANDLE block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block)
        return false;
    if (void* data = GlobalLock(block)) {
        std::memcpy(data, text.c_str(), bytes);
        GlobalUnlock(block);
    }
    if (!OpenClipboard(owner)) {
        GlobalFree(block);
        return false;
    }
    EmptyClipboard();
    // The clipboard owns the block once it takes it.
    const bool taken = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    CloseClipboard();
    if (!taken)
        GlobalFree(block);
    return taken;
}

bool GetClipboardText(HWND owner, std::u16string* text) {
    if (!text || !OpenClipboard(owner))
        return false;
    bool found = false;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        const SIZE_T bytes = GlobalSize(block);
        if (const auto* data = static_cast<const char16_t*>(GlobalLock(block))) {
            const SIZE_T units = bytes / sizeof(char16_t);
            SIZE_T length = 0;
            while (length < units && data[length] != 0)
                ++length;
            text->assign(data, length);
            GlobalUnlock(block);
            found = true;
        }
    }
    CloseClipboard();
    return found;
}

}  // namespace platform::controls
