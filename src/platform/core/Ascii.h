// ASCII case folding: letters A to Z become a to z and every other unit stays, whatever the
// locale. For names, keys and tags the program compares without case; text a user reads goes
// through the locale's case mapping instead. And the value of a hexadecimal digit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

inline std::string LowerAscii(std::string text) {
    for (char& c : text)
        c = LowerAscii(c);
    return text;
}

inline std::u16string LowerAscii(std::u16string text) {
    for (char16_t& c : text)
        c = LowerAscii(c);
    return text;
}

// Whether the texts are the same, or the text starts with the prefix, but for ASCII case.
constexpr bool StartsWithAsciiNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (LowerAscii(text[i]) != LowerAscii(prefix[i]))
            return false;
    return true;
}
constexpr bool EqualAsciiNoCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && StartsWithAsciiNoCase(a, b);
}

// 0 to 15 for a hexadecimal digit of either case, -1 for any other unit.
constexpr int HexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    return -1;
}

}  // namespace platform
