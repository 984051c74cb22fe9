#include "framework/CodePages.h"

#include <cstdint>

#include "platform/Nls.h"

UINT DefaultCodePage = 1252;
UINT DefaultCharset = 0;

namespace {

bool Translate(DWORD source, DWORD flags, CHARSETINFO& info) {
    return TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<std::uintptr_t>(source)), &info, flags) != FALSE;
}

}  // namespace

UINT CodePageOfLocale(DWORD languageId) {
    if (languageId < 1024)
        languageId += 1024;
    char buffer[16] = {};
    if (GetLocaleInfoA(languageId, LOCALE_IDEFAULTANSICODEPAGE, buffer, sizeof buffer) <= 1)
        return 1252;
    UINT value = 0;
    for (const char* p = buffer; *p; ++p) {
        if (*p < '0' || *p > '9' || value > 100000)
            return 1252;
        value = value * 10 + static_cast<UINT>(*p - '0');
    }
    return value;
}

UINT CharsetOfLocale(DWORD languageId, bool fallback) {
    CHARSETINFO info;
    UINT charset = Translate(CodePageOfLocale(languageId), TCI_SRCCODEPAGE, info) ? info.ciCharset : 0;
    if (charset == ANSI_CHARSET && fallback && Translate(GetACP(), TCI_SRCCODEPAGE, info))
        charset = info.ciCharset;
    return charset;
}

UINT CodePageOfCharset(UINT charset) {
    CHARSETINFO info;
    return Translate(charset, TCI_SRCCHARSET, info) ? info.ciACP : DefaultCodePage;
}

UINT CharsetOfCodePage(UINT codePage) {
    CHARSETINFO info;
    return Translate(codePage, TCI_SRCCODEPAGE, info) ? info.ciCharset : DefaultCharset;
}

std::u16string AnsiToWideCP(std::string_view text, UINT codePage) {
    if (text.empty())
        return {};
    int n = static_cast<int>(text.size());
    // A byte never gives more than one code unit.
    std::u16string result(text.size(), u'\0');
    int produced = MultiByteToWideChar(codePage, MB_PRECOMPOSED, text.data(), n, result.data(), n);
    result.resize(produced > 0 ? static_cast<std::size_t>(produced) : 0);
    return result;
}

std::string WideToAnsiCP(std::u16string_view text, UINT codePage) {
    if (text.empty())
        return {};
    int n = static_cast<int>(text.size());
    int needed = WideCharToMultiByte(codePage, 0, text.data(), n, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string result(static_cast<std::size_t>(needed), '\0');
    int produced = WideCharToMultiByte(codePage, 0, text.data(), n, result.data(), needed, nullptr, nullptr);
    result.resize(produced > 0 ? static_cast<std::size_t>(produced) : 0);
    return result;
}

std::string WideToAnsi(std::u16string_view text) { return WideToAnsiCP(text, DefaultCodePage); }

int ExactByteOfChar(char16_t c, UINT codePage) {
    char byte = 0;
    BOOL lossy = FALSE;
    if (WideCharToMultiByte(codePage, 0, &c, 1, &byte, 1, nullptr, &lossy) != 1 || lossy)
        return -1;
    char16_t back = 0;
    if (MultiByteToWideChar(codePage, 0, &byte, 1, &back, 1) != 1 || back != c)
        return -1;
    return static_cast<std::uint8_t>(byte);
}
