// Windows output-buffer rules shared by the calls of this area: the result counts units
// including the NUL, a size of 0 asks for that count, a smaller buffer fails.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Kernel.h"
#include "platform/nls/CodePages.h"

namespace platform::nls {

template <typename Char>
int CopyOut(std::basic_string_view<Char> text, Char* buffer, int size) {
    const int needed = static_cast<int>(text.size()) + 1;
    if (size == 0)
        return needed;
    if (!buffer || size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return needed;
}

// Results that carry their NUL only when the source did (conversions, mappings): exactly the
// units produced, none added.
template <typename Char>
int CopyUnits(std::basic_string_view<Char> text, Char* buffer, int size) {
    if (size == 0)
        return static_cast<int>(text.size());
    if (text.size() > static_cast<std::size_t>(size)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(text.begin(), text.end(), buffer);
    return static_cast<int>(text.size());
}

inline int CopyOutW(const std::optional<std::u16string>& text, char16_t* buffer, int size) {
    return text ? CopyOut<char16_t>(*text, buffer, size) : 0;
}

// The A form of a result: the text in the given page.
inline int CopyOutA(const std::optional<std::u16string>& text, UINT page, char* buffer, int size) {
    if (!text)
        return 0;
    return CopyOut<char>(Utf16ToBytes(page, *text), buffer, size);
}

}  // namespace platform::nls
