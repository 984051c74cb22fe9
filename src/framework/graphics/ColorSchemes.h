// The interface's colour tables: the named colours, the colour elements of the document window
// and the built-in colour schemes. Texts are UTF-8 and never change at run time.
#pragma once

#include "platform/Types.h"

struct TNamedColor {
    COLORREF Color;
    const char* Name;
};

// The CSS named colours without duplicate spellings (Aqua, not Cyan; Magenta, not Fuchsia; the
// "Gray" spellings only), names in capitalised words, ascending by COLORREF value so that a
// binary search by value finds a colour's name.
inline constexpr int kNamedColorCount = 139;
extern const TNamedColor NamedColors[kNamedColorCount];

// The colour elements of the document window and its rulers, by index.
inline constexpr int kColorElementCount = 15;
extern const char* const ColorElementNames[kColorElementCount];

// A built-in scheme: one 8-digit upper-case hexadecimal COLORREF per element in element order,
// without separators. A scheme may give fewer than kColorElementCount colours; FFFFFFFF, like
// any colour not given, keeps the element's default.
struct TColorSchemeText {
    const char* Name;
    const char* Colors;
};

inline constexpr int kBuiltInSchemeCount = 17;
extern const TColorSchemeText BuiltInColorSchemes[kBuiltInSchemeCount];
