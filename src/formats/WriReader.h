// The Windows Write reader (format code 5, read only): paragraphs with their character and
// paragraph formatting, tabs, page breaks and metafile pictures from the file's 128-byte pages;
// headers and footers are left out.
#pragma once

#include <cstdint>
#include <vector>

#include "files/OpenContext.h"

namespace formats {

// Everything one call of ReadWri works on: the whole file and the font map.
struct WriReadContext {
    files::OpenContext& open;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> fonts;  // document-font index of each font number
    // The code page of the text: the DOS word processor's files (which name a style sheet in
    // their header) are in the OEM code page, Write's in the Windows one.
    unsigned codePage = 1252;
};

// The open flow's reader of format code 5; false for a file that cannot be read.
bool ReadWri(files::OpenContext& open);
// The font map from the font table.
void ReadWriFonts(WriReadContext& context);
// Paragraphs, formatting and pictures of the text.
void ReadWriText(WriReadContext& context);
// Registers ReadWri with the open flow; start-up calls it once.
void RegisterWriReader();

}  // namespace formats
