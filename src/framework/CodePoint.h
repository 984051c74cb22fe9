// One Unicode character as UTF-16: for the places that take a code point from the symbol chooser,
// and for the readers that decode UTF-8 or character references themselves.
#pragma once

#include <cstdint>
#include <string>

// A surrogate pair above U+FFFF, else the one code unit.
std::u16string CodePointToWide(std::uint32_t code);
// The same appended to out.
void AppendCodePoint(std::u16string& out, std::uint32_t code);
