// Byte → Unicode tables of the classic symbol fonts, so that text set in "Symbol", "Wingdings"
// or a dingbats face ("Monotype Sorts", "Zapf Dingbats") shows the right bullets, arrows and
// Greek letters through an installed face when the symbol font itself is not installed.
#pragma once

#include <string_view>

namespace platform::fonts {

// Own: a stand-in face whose own codes 0x20-0xFF hold the symbols at their bytes.
enum class SymbolMap { None, Symbol, Wingdings, Dingbats, Own };

// The table for a face name (case-insensitive), or None.
SymbolMap SymbolMapForFace(std::u16string_view face);
// The installed face with the same glyphs at the same widths in the same byte places that
// stands in for a table's faces ("D050000L" for the dingbats faces); empty when there is none.
std::u16string_view MetricSymbolFace(SymbolMap map);
// The Unicode character of a byte; 0 when the font leaves the byte undefined.
char32_t SymbolToUnicode(SymbolMap map, unsigned char byte);

}  // namespace platform::fonts
