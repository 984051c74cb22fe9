// Not a Windows call: the installed font families without realising any of their faces.
#pragma once

#include <string>
#include <vector>

#include "platform/GdiText.h"

// The families EnumFontFamiliesExW reports for an empty face name and this character set, with
// the LOGFONT fields it would pass, read from the face records alone. No face is realised, so a
// start that only needs the names does not open every font file.
struct FontFamilyEntry {
    std::u16string family;
    BYTE charset = ANSI_CHARSET;
    BYTE pitchAndFamily = 0;  // as lfPitchAndFamily
};
std::vector<FontFamilyEntry> ListFontFamilies(BYTE charset);
