// The text clipboard as the EDIT control uses it (CF_UNICODETEXT): put text for WM_COPY and
// WM_CUT, get it for WM_PASTE. Until the platform clipboard is built these keep the text in an
// in-process store and hand it to the back end's desktop clipboard where there is one; then
// they become calls of the clipboard area.
#pragma once

#include <string>

#include "platform/User.h"

namespace platform::controls {

bool PutClipboardText(HWND owner, const std::u16string& text);
// False when the clipboard holds no text.
bool GetClipboardText(HWND owner, std::u16string* text);

}  // namespace platform::controls
