// ASCII case folding: letters A to Z become a to z and every other unit stays, whatever the
// locale. For names, keys and tags the program compares without case; text a user reads goes
// through the locale's case mapping instead.
#pragma once

#include <string>

namespace platform {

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

}  // namespace platform
