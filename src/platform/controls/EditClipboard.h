// The text clipboard as the EDIT control uses it (CF_UNICODETEXT through the clipboard calls):
// put text for WM_COPY and WM_CUT, get it for WM_PASTE.
#pragma once

#include <string>

#include "platform/User.h"

namespace platform::controls {

bool PutClipboardText(HWND owner, const std::u16string& text);
// False when the clipboard holds no text.
bool GetClipboardText(HWND owner, std::u16string* text);

}  // namespace platform::controls
