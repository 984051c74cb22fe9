// Conversions between code pages and UTF-16 for the other units of this area.
#pragma once

#include <string>
#include <string_view>

#include "platform/Nls.h"

namespace platform::nls {

// CP_ACP, CP_OEMCP, CP_THREAD_ACP and CP_MACCP made concrete; 0 for a page we do not convert.
UINT ConcretePage(UINT codePage);

// Whole-text conversions with the default flags: bytes that cannot be decoded and characters
// the page lacks become its default character (see MultiByteToWideChar). The page must be
// concrete and supported; otherwise the bytes are taken as Latin-1 and the characters as "?".
std::u16string BytesToUtf16(UINT codePage, std::string_view bytes);
std::string Utf16ToBytes(UINT codePage, std::u16string_view text, bool* usedDefault = nullptr);
// The unit each byte of a concrete single-byte page decodes to (256 of them), as BytesToUtf16
// gives it; nullptr for a double-byte page, UTF-8 or a page we do not convert.
const char16_t* SingleByteToUnicode(UINT codePage);

}  // namespace platform::nls
