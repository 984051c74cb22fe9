// The small pictures of the platform's dialogs, drawn with GDI: the message box's four icons
// and the file list's folder and document marks.
#pragma once

#include "platform/Dialogs.h"

namespace platform::dialogs {

// The icon of an MB_ICON* type in a square; nothing for a type without one.
void DrawBoxIcon(HDC dc, const RECT& square, UINT iconType);
// A folder or a document mark, centred in the rectangle.
void DrawFileGlyph(HDC dc, const RECT& r, bool folder);

}  // namespace platform::dialogs
