// Byte → Unicode tables of the two classic symbol fonts, so that text set in "Symbol" or
// "Wingdings" (bullets, arrows, Greek letters) shows the right characters through an
// installed Unicode face when the symbol font itself is not installed.
#pragma once

#include <string_view>

namespace platform::fonts {

enum class SymbolMap { None, Symbol, Wingdings };

// The table for a face name ("Symbol", "Wingdings", case-insensitive), or None.
SymbolMap SymbolMapForFace(std::u16string_view face);
// The Unicode character of a byte; 0 when the font leaves the byte undefined.
char32_t SymbolToUnicode(SymbolMap map, unsigned char byte);

}  // namespace platform::fonts
