// Code pages and font character sets of languages, and conversions between 8-bit text in a
// Windows code page (std::string) and UTF-16 (std::u16string).
#pragma once

#include <string>
#include <string_view>

#include "framework/Utf8.h"
#include "platform/Types.h"

// Set once at start-up from the user's locale (InitSysUtils).
extern UINT DefaultCodePage;
extern UINT DefaultCharset;

UINT CodePageOfLocale(DWORD languageId);
UINT CharsetOfLocale(DWORD languageId, bool fallback);
UINT CodePageOfCharset(UINT charset);
UINT CharsetOfCodePage(UINT codePage);

std::u16string AnsiToWideCP(std::string_view text, UINT codePage);
std::string WideToAnsiCP(std::u16string_view text, UINT codePage);
std::string WideToAnsi(std::u16string_view text);
// The one byte that stands for c in a single-byte code page and reads back as c; -1 when the
// page holds c only as a look-alike (a combining accent as a spacing one) or not at all.
int ExactByteOfChar(char16_t c, UINT codePage);
