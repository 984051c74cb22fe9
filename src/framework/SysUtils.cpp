/*
 * Compares, case-maps, searches and edits 8-bit and UTF-16 text, and holds process-wide locale and
 * screen settings that InitSysUtils fills at start-up. Locale-aware functions read a per-thread
 * comparison locale, which callers change with PushCompareLocale and restore with
 * PopCompareLocale. Locale comparisons end in CompareA or SysUtilsCompareW and locale case mapping
 * in MapA or MapW; the upper and lower case tests and the capitalization checks are built on that
 * mapping. The CompareTextCase and CompareTextIgnoreCase families work on code units and do not
 * consult the locale. The Pos functions and LastDelimiterW count from 1 and return 0 for no match,
 * whereas ScanByte counts from 0 and returns −1.
 */
#include "framework/SysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/CodePages.h"
#include "framework/Exceptions.h"
#include "framework/Format.h"
#include "framework/Memory.h"
#include "framework/SystemInterface.h"
#include "platform/Kernel.h"
#include "platform/Nls.h"
#include "platform/SystemMetrics.h"
#include "platform/core/Ascii.h"

// The three starting values agree with each other: 1033 is sublanguage 1 times 1024 plus primary
// language 9. InitSysUtils replaces them together, so code that changes one must keep the others
// in step.
DWORD UserLocale = 1033;
DWORD UserPrimaryLanguage = 9;
DWORD UserSubLanguage = 1;
bool DoubleByteSystem = false;
int ScreenWidth = 1024;
int ScreenHeight = 768;
DWORD RandomSeed = 0;
bool IsWin2000OrLater = true;
bool IsWinXPOrLater = true;
bool IsVistaOrLater = true;
bool IsWin7OrLater = true;

// The table has 128 entries, so a byte of 0x80 or above must be ruled out before it is used as an
// index.
const std::uint8_t HexDigitValue[128] = {
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,  //
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,  //
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,  //
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   255, 255, 255, 255, 255, 255,  //
    255, 10,  11,  12,  13,  14,  15,  255, 255, 255, 255, 255, 255, 255, 255, 255,  //
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,  //
    255, 10,  11,  12,  13,  14,  15,  255, 255, 255, 255, 255, 255, 255, 255, 255,  //
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
};

namespace {

// Each thread has its own locale and stack; the program's own use is the main thread's.
thread_local DWORD t_compareLocale = kInitialCompareLocale;
// Locales to return to, innermost last; the one in force is in t_compareLocale and not on the
// stack.
thread_local std::vector<DWORD> t_localeStack;

// GetLocaleInfoA counts the terminating NUL, so a result of 1 is an empty string and 0 a failed
// call; both give the fallback.
char FirstCharOfLocaleInfo(LCTYPE type, char fallback) {
    char buffer[16] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer) > 1)
        return buffer[0];
    return fallback;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// A Windows comparison result as −1, 0 or 1; a failed call falls back to the code units.
template <typename Char>
int LocaleResult(int windowsResult, const Char* a, int na, const Char* b, int nb) {
    // Windows returns 1, 2 or 3 for less, equal or greater, so subtracting 2 gives −1, 0 or 1.
    // Zero is kept apart because it means the call failed, and 0 − 2 would read as "less".
    if (windowsResult != 0)
        return windowsResult - 2;
    std::basic_string_view<Char> x(a, static_cast<std::size_t>(na));
    std::basic_string_view<Char> y(b, static_cast<std::size_t>(nb));
    return Sign(x.compare(y));
}

// The bound is tested before the character is read, so a buffer of exactly n characters needs no
// terminator.
int LengthUpTo(const char* s, int n) {
    int k = 0;
    while (k < n && s[k])
        ++k;
    return k;
}

int LengthUpTo(const char16_t* s, int n) {
    int k = 0;
    while (k < n && s[k])
        ++k;
    return k;
}

// A negative length marks NUL-terminated text. It is measured here instead of being handed to
// Windows, because LocaleResult builds views from the lengths and −1 would turn into a huge size.
int CompareA(const char* a, int na, const char* b, int nb, DWORD flags) {
    if (na < 0)
        na = static_cast<int>(std::strlen(a));
    if (nb < 0)
        nb = static_cast<int>(std::strlen(b));
    // SORT_STRINGSORT makes hyphen and apostrophe sort like other symbols; the default word sort
    // gives them a special low weight, so the order of existing sorted data depends on this flag.
    int r = CompareStringA(t_compareLocale, flags | SORT_STRINGSORT, a, na, b, nb);
    return LocaleResult(r, a, na, b, nb);
}

int SysUtilsCompareW(const char16_t* a, int na, const char16_t* b, int nb, DWORD flags) {
    if (na < 0)
        na = static_cast<int>(std::char_traits<char16_t>::length(a));
    if (nb < 0)
        nb = static_cast<int>(std::char_traits<char16_t>::length(b));
    int r = CompareStringW(t_compareLocale, flags | SORT_STRINGSORT, a, na, b, nb);
    return LocaleResult(r, a, na, b, nb);
}

// The output buffer is as long as the input, so mapping keeps the length. The single-character
// functions rely on this when they take element 0 of the result. Empty input skips the call, since
// Windows rejects a source length of 0.
std::string MapA(std::string_view s, DWORD flags, DWORD locale) {
    std::string out(s);
    if (!s.empty())
        LCMapStringA(locale, flags, s.data(), static_cast<int>(s.size()), out.data(), static_cast<int>(out.size()));
    return out;
}

std::u16string MapW(std::u16string_view s, DWORD flags) {
    std::u16string out(s);
    if (!s.empty())
        LCMapStringW(t_compareLocale, flags, s.data(), static_cast<int>(s.size()), out.data(), static_cast<int>(out.size()));
    return out;
}

// Apostrophe and hyphen split words just as a space does, so "O'Neil-Smith" is the three words O,
// Neil and Smith.
bool IsWordSeparator(char16_t c) { return c == u' ' || c == u'\'' || c == u'-'; }

// Splits at separators; calls test for each word (empty ones included).
template <typename S, typename F>
void ForEachWord(S text, F&& test) {
    std::size_t start = 0;
    // The loop runs one step past the last character so that the final word is tested too. Text
    // ending in a separator therefore ends with an empty word, and empty text consists of one
    // empty word.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsWordSeparator(static_cast<char16_t>(text[i]))) {
            // A false result from test ends the walk; callers use this to stop as soon as the
            // answer is settled.
            if (!test(text.substr(start, i - start)))
                return;
            start = i + 1;
        }
    }
}

// Tells whether capitals fall where neither a lower-case, an all-capitals nor a capitalized word
// has them. "eBook" qualifies through its lower-case start and "McCoy" through its second capital;
// "Word" has only its initial capital, and "ABC" has no lower-case letter. A word starting with a
// digit never qualifies, because its first character is neither upper nor lower case.
template <typename S, typename Upper, typename Lower>
bool MixedCase(S word, Upper isUpper, Lower isLower) {
    int upper = 0;
    int lower = 0;
    for (auto c : word) {
        if (isUpper(c))
            ++upper;
        else if (isLower(c))
            ++lower;
    }
    if (upper == 0 || lower == 0 || word.empty())
        return false;
    return isLower(word[0]) || (isUpper(word[0]) && upper > 1);
}

// Scans from the end towards the start, so a replacement never shifts text still to be examined,
// and inserted text is not searched again. Of overlapping matches the rightmost wins: replacing
// "aa" by "b" in "aaa" gives "ab".
template <typename Str, typename View>
Str Replace(View s, View from, View to) {
    Str result(s);
    std::size_t m = from.size();
    // An empty pattern would match everywhere, and a pattern longer than the text would make the
    // unsigned subtraction below wrap around; both return the text unchanged.
    if (m == 0 || m > result.size())
        return result;
    for (std::ptrdiff_t p = static_cast<std::ptrdiff_t>(result.size() - m); p >= 0;) {
        if (result.compare(static_cast<std::size_t>(p), m, from.data(), m) == 0) {
            result.replace(static_cast<std::size_t>(p), m, to.data(), to.size());
            p -= static_cast<std::ptrdiff_t>(m);  // the window must end before the new text
        } else {
            --p;
        }
    }
    return result;
}

// The second loop stops at a, so text made up of blanks alone gives an empty string. Tabs count as
// blanks only on request, which is the difference between TrimSpacesW and TrimBlanksW.
template <typename Str, typename View>
Str Trim(View s, bool tabs = false) {
    const auto blank = [tabs](auto c) { return c == ' ' || (tabs && c == '\t'); };
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && blank(s[a]))
        ++a;
    while (b > a && blank(s[b - 1]))
        --b;
    return Str(s.substr(a, b - a));
}

}  // namespace

void InitSysUtils() {
    LCID user = GetUserDefaultLCID();
    // The low 16 bits of a locale identifier are the language id, itself 10 bits of primary
    // language below 6 bits of sublanguage. For 3079 that gives primary 7 and sublanguage 3, as 3
    // × 1024 + 7 = 3079. UserLocale must be set first because the code page and charset below are
    // derived from it.
    UserLocale = user & 0xFFFF;
    UserPrimaryLanguage = UserLocale & 0x3FF;
    UserSubLanguage = (UserLocale >> 10) & 0x3F;
    DoubleByteSystem = false;
    DefaultCodePage = CodePageOfLocale(UserLocale);
    DefaultCharset = CharsetOfLocale(UserLocale, true);
    ThousandSeparator = FirstCharOfLocaleInfo(LOCALE_STHOUSAND, ',');
    DecimalSeparator = FirstCharOfLocaleInfo(LOCALE_SDECIMAL, '.');
    ListSeparator = FirstCharOfLocaleInfo(LOCALE_SLIST, ',');
    // The screen's size as the system reports it now (kept when it reports none).
    if (int width = GetSystemMetrics(SM_CXSCREEN); width > 0)
        ScreenWidth = width;
    if (int height = GetSystemMetrics(SM_CYSCREEN); height > 0)
        ScreenHeight = height;
    RandomSeed = GetTickCount31();
    InitExceptions();
    InitOutputBuffer();
    ReadTickCount();
}

// ---- The comparison locale

DWORD CurrentCompareLocale() { return t_compareLocale; }

// Each call saves the current locale, even when the new one is the same, so each needs exactly one
// PopCompareLocale on the same thread.
void PushCompareLocale(DWORD languageId) {
    t_localeStack.push_back(t_compareLocale);
    DWORD primary = languageId & 0x3FF;
    // Id 0 and primary languages outside the accepted set fall back to 1033. A bare primary
    // language gains the default sublanguage: 7 becomes 7 + 1024 = 1031.
    if (languageId == 0 || primary == 118 || primary > 146)
        languageId = 1033;
    else if (languageId < 1024)
        languageId += 1024;
    t_compareLocale = languageId;
}

void PopCompareLocale() {
    // A pop without a matching push leaves the locale as it is.
    if (t_localeStack.empty())
        return;
    t_compareLocale = t_localeStack.back();
    t_localeStack.pop_back();
}

// ---- Comparisons

int CompareTextCase(const char* a, const char* b) { return CompareTextCaseN(a, b, INT32_MAX); }

int CompareTextCaseW(const char16_t* a, const char16_t* b) { return CompareTextCaseNW(a, b, INT32_MAX); }

// Returns the difference of the first unequal bytes, not just −1, 0 or 1, so callers may test only
// the sign. "ab" against "abc" gives 0 − 99 = −99. The terminator of the shorter text always ends
// the loop, so neither text is read beyond its end even when n is larger.
int CompareTextCaseN(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        // Going through unsigned char places bytes from 0x80 up after ASCII; a signed char would
        // make them negative and sort them first.
        int x = static_cast<unsigned char>(a[i]);
        int y = static_cast<unsigned char>(b[i]);
        if (x != y || x == 0)
            return x - y;
    }
    return 0;
}

int CompareTextCaseNW(const char16_t* a, const char16_t* b, int n) {
    for (int i = 0; i < n; ++i) {
        int x = a[i];
        int y = b[i];
        if (x != y || x == 0)
            return x - y;
    }
    return 0;
}

int CompareTextIgnoreCase(const char* a, const char* b) { return CompareTextIgnoreCaseN(a, b, INT32_MAX); }

// Both bytes pass through UpCaseAscii before they are compared, and the result is the difference
// of the mapped values.
int CompareTextIgnoreCaseN(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        int x = static_cast<unsigned char>(UpCaseAscii(a[i]));
        int y = static_cast<unsigned char>(UpCaseAscii(b[i]));
        if (x != y || x == 0)
            return x - y;
    }
    return 0;
}

// The lengths come from the views, so a NUL inside the text is compared like any other byte. When
// one text is the start of the other, the shorter one comes first.
int CompareStrIgnoreCase(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int x = static_cast<unsigned char>(UpCaseAscii(a[i]));
        int y = static_cast<unsigned char>(UpCaseAscii(b[i]));
        if (x != y)
            return x - y;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

int CompareLocale(const char* a, const char* b) { return CompareA(a, -1, b, -1, 0); }
int CompareLocaleW(const char16_t* a, const char16_t* b) { return SysUtilsCompareW(a, -1, b, -1, 0); }
// Each side is cut at n characters or at its own NUL before the locale comparison, so "abcdef" and
// "abcxyz" are equal for n = 3.
int CompareLocaleN(const char* a, const char* b, int n) {
    return CompareA(a, LengthUpTo(a, n), b, LengthUpTo(b, n), 0);
}
int CompareLocaleNW(const char16_t* a, const char16_t* b, int n) {
    return SysUtilsCompareW(a, LengthUpTo(a, n), b, LengthUpTo(b, n), 0);
}
int CompareLocaleIgnoreCase(const char* a, const char* b) { return CompareA(a, -1, b, -1, NORM_IGNORECASE); }
int CompareLocaleIgnoreCaseW(const char16_t* a, const char16_t* b) { return SysUtilsCompareW(a, -1, b, -1, NORM_IGNORECASE); }
int CompareLocaleIgnoreCaseN(const char* a, const char* b, int n) {
    return CompareA(a, LengthUpTo(a, n), b, LengthUpTo(b, n), NORM_IGNORECASE);
}
int CompareLocaleIgnoreCaseNW(const char16_t* a, const char16_t* b, int n) {
    return SysUtilsCompareW(a, LengthUpTo(a, n), b, LengthUpTo(b, n), NORM_IGNORECASE);
}
int CompareStrLocale(std::string_view a, std::string_view b) {
    return CompareA(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), 0);
}
int CompareStrLocaleIgnoreCase(std::string_view a, std::string_view b) {
    return CompareA(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), NORM_IGNORECASE);
}
// Ignores case, though the name does not say so; CompareLocaleW is the case-sensitive counterpart
// for terminated text.
int CompareTextW(std::u16string_view a, std::u16string_view b) {
    return SysUtilsCompareW(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), NORM_IGNORECASE);
}

// Unequal lengths settle the answer at once. No comparison locale is passed on, so
// PushCompareLocale has no influence here, unlike in CompareTextW.
bool SameTextW(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           CompareOrdinal(a.data(), static_cast<int>(a.size()), b.data(), true, static_cast<int>(b.size())) == 0;
}

// The length test comes first so that the cut-off start has exactly the length of the prefix, as
// SameTextW requires for a match.
bool StartsTextW(std::u16string_view s, std::u16string_view prefix) {
    return s.size() >= prefix.size() && SameTextW(s.substr(0, prefix.size()), prefix);
}

// Zero bytes are equal without calling memcmp, so null pointers are acceptable for empty blocks.
bool SameBytes(const void* a, const void* b, std::size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

// ---- Case mapping and character classes

std::string LowerCase(std::string_view s) { return MapA(s, LCMAP_LOWERCASE, t_compareLocale); }
std::string UpperCase(std::string_view s) { return MapA(s, LCMAP_UPPERCASE, t_compareLocale); }
std::u16string LowerCaseW(std::u16string_view s) { return MapW(s, LCMAP_LOWERCASE); }
std::u16string UpperCaseW(std::u16string_view s) { return MapW(s, LCMAP_UPPERCASE); }

std::string LowerCaseAscii(std::string_view s) { return platform::LowerAscii(std::string(s)); }

std::string UpperCaseAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = UpCaseAscii(c);
    return out;
}

char LowerCaseChar(char c) { return LowerCaseCharOfLocale(c, t_compareLocale); }
char UpperCaseCharInLocale(char c) { return UpperCaseCharOfLocale(c, t_compareLocale); }
char LowerCaseCharOfLocale(char c, DWORD locale) { return MapA(std::string_view(&c, 1), LCMAP_LOWERCASE, locale)[0]; }
char UpperCaseCharOfLocale(char c, DWORD locale) { return MapA(std::string_view(&c, 1), LCMAP_UPPERCASE, locale)[0]; }
char16_t LowerCaseCharW(char16_t c) { return MapW(std::u16string_view(&c, 1), LCMAP_LOWERCASE)[0]; }
char16_t UpperCaseCharW(char16_t c) { return MapW(std::u16string_view(&c, 1), LCMAP_UPPERCASE)[0]; }
// A character is upper case when lower-casing changes it, and lower case when upper-casing does.
// Digits and punctuation are neither, so "not upper" must not be read as "lower".
bool IsUpperChar(char c) { return LowerCaseChar(c) != c; }
bool IsUpperCharW(char16_t c) { return LowerCaseCharW(c) != c; }
bool IsLowerChar(char c) { return UpperCaseCharInLocale(c) != c; }
bool IsLowerCharW(char16_t c) { return UpperCaseCharW(c) != c; }

namespace {

// Reads the byte in the code page of the comparison locale, so the same byte can be a letter under
// one locale and not under another. A failed conversion gives NUL, which is neither a letter nor a
// digit.
char16_t WideOfByte(char c) {
    char16_t w = 0;
    if (MultiByteToWideChar(CodePageOfLocale(t_compareLocale), MB_PRECOMPOSED, &c, 1, &w, 1) != 1)
        return 0;
    return w;
}

}  // namespace

bool IsAlphaChar(char c) { return IsCharAlphaW(WideOfByte(c)) != FALSE; }
bool IsAlphaNumChar(char c) { return IsCharAlphaNumericW(WideOfByte(c)) != FALSE; }
// A model without case, such as a digit, counts as not upper and so yields the lower-case form of
// c.
char MatchCase(char model, char c) { return IsUpperChar(model) ? UpperCaseCharInLocale(c) : LowerCaseChar(c); }
char16_t MatchCase(char16_t model, char16_t c) { return IsUpperCharW(model) ? UpperCaseCharW(c) : LowerCaseCharW(c); }
bool IsLowerCase(std::string_view s) { return LowerCase(s) == s; }
bool IsLowerCaseW(std::u16string_view s) { return LowerCaseW(s) == s; }
bool IsUpperCase(std::string_view s) { return UpperCase(s) == s; }
bool IsUpperCaseW(std::u16string_view s) { return UpperCaseW(s) == s; }

// MAP_COMPOSITE splits a precomposed character into its base followed by combining marks, so the
// first element is the base: U+00E9 becomes "e" and U+0301, and "e" is returned. If folding fails,
// c comes back unchanged.
char16_t BaseCharW(char16_t c) {
    char16_t folded[8] = {};
    int n = FoldStringW(MAP_COMPOSITE, &c, 1, folded, 8);
    return n > 0 ? folded[0] : c;
}

// ---- Capitalization

bool IsCapitalized(std::string_view word) {
    return !word.empty() && IsUpperChar(word[0]) && IsLowerCase(word.substr(1));
}

bool IsCapitalizedW(std::u16string_view word) {
    return !word.empty() && IsUpperCharW(word[0]) && IsLowerCaseW(word.substr(1));
}

bool AllWordsCapitalized(std::string_view text) {
    if (text.empty())
        return false;
    bool all = true;
    // The lambda stores each verdict and returns it, so the first word that fails ends the walk
    // with all left false. An empty word fails as well, which means doubled, leading or trailing
    // separators make the result false.
    ForEachWord(text, [&](std::string_view w) { return all = IsCapitalized(w); });
    return all;
}

bool AllWordsCapitalizedW(std::u16string_view text) {
    if (text.empty())
        return false;
    bool all = true;
    ForEachWord(text, [&](std::u16string_view w) { return all = IsCapitalizedW(w); });
    return all;
}

bool HasMixedCase(std::string_view word) { return MixedCase(word, IsUpperChar, IsLowerChar); }
bool HasMixedCaseW(std::u16string_view word) { return MixedCase(word, IsUpperCharW, IsLowerCharW); }

bool AnyWordMixedCase(std::string_view text) {
    bool any = false;
    // The negation stops the walk at the first mixed-case word while any is still true. Empty text
    // needs no check of its own, because its single empty word is not mixed.
    ForEachWord(text, [&](std::string_view w) { return !(any = HasMixedCase(w)); });
    return any;
}

bool AnyWordMixedCaseW(std::u16string_view text) {
    bool any = false;
    ForEachWord(text, [&](std::u16string_view w) { return !(any = HasMixedCaseW(w)); });
    return any;
}

// ---- Searching

int PosChar(std::string_view s, char c) {
    // The position counts from 1, so 'b' in "abc" gives 1 + 1 = 2 and 0 is free to mean "not
    // found".
    std::size_t p = s.find(c);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int PosCharW(std::u16string_view s, char16_t c) {
    std::size_t p = s.find(c);
    return p == std::u16string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int PosText(std::string_view sub, std::string_view s) {
    // An empty pattern counts as not found; without this test find would report a match at the
    // start and the result would be 1.
    if (sub.empty())
        return 0;
    std::size_t p = s.find(sub);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int PosW(std::u16string_view sub, std::u16string_view s) {
    if (sub.empty())
        return 0;
    std::size_t p = s.find(sub);
    return p == std::u16string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int ScanByte(const void* block, std::uint8_t byte, int n) {
    // Must come before the cast, which would turn a negative count into an enormous one.
    if (n <= 0)
        return -1;
    const void* hit = std::memchr(block, byte, static_cast<std::size_t>(n));
    return hit ? static_cast<int>(static_cast<const std::uint8_t*>(hit) - static_cast<const std::uint8_t*>(block)) : -1;
}

const char* FindCharZ(const char* text, char c) { return text ? std::strchr(text, c) : nullptr; }

const char* FindTextZ(const char* text, const char* sub) {
    // An empty pattern gives null here, whereas strstr itself would return text.
    if (!text || !sub || !*sub)
        return nullptr;
    return std::strstr(text, sub);
}

const char* EndOfTextZ(const char* text) { return text + std::strlen(text); }

int LastDelimiterW(std::string_view delimiters, std::u16string_view s) {
    // Testing i before decrementing it lets the unsigned index cover element 0 and then stop
    // without wrapping.
    for (std::size_t i = s.size(); i-- > 0;)
        if (s[i] < 0x80 && delimiters.find(static_cast<char>(s[i])) != std::string_view::npos)
            return static_cast<int>(i) + 1;
    return 0;
}

// ---- Editing

std::string LeftStr(std::string_view s, int n) { return std::string(s.substr(0, static_cast<std::size_t>(std::max(n, 0)))); }
std::u16string LeftW(std::u16string_view s, int n) { return std::u16string(s.substr(0, static_cast<std::size_t>(std::max(n, 0)))); }

// Positions count from 1, so CopyFrom("abcdef", 3) gives "cdef". Positions below 1 mean the whole
// text, and one past the end gives an empty string before substr could throw.
std::string CopyFrom(std::string_view s, int pos) {
    if (pos < 1)
        pos = 1;
    return static_cast<std::size_t>(pos) > s.size() ? std::string() : std::string(s.substr(static_cast<std::size_t>(pos) - 1));
}

std::u16string CopyFromW(std::u16string_view s, int pos) {
    if (pos < 1)
        pos = 1;
    return static_cast<std::size_t>(pos) > s.size() ? std::u16string() : std::u16string(s.substr(static_cast<std::size_t>(pos) - 1));
}

void DeleteFirstChar(std::string& s) {
    if (!s.empty())
        s.erase(0, 1);
}
void DeleteFirstCharW(std::u16string& s) {
    if (!s.empty())
        s.erase(0, 1);
}
void DeleteLastChar(std::string& s) {
    if (!s.empty())
        s.pop_back();
}
void DeleteLastCharW(std::u16string& s) {
    if (!s.empty())
        s.pop_back();
}
char LastChar(std::string_view s) { return s.empty() ? '\0' : s.back(); }
char16_t LastCharW(std::u16string_view s) { return s.empty() ? u'\0' : s.back(); }

std::string TrimSpaces(std::string_view s) { return Trim<std::string>(s); }
std::u16string TrimSpacesW(std::u16string_view s) { return Trim<std::u16string>(s); }
std::u16string TrimBlanksW(std::u16string_view s) { return Trim<std::u16string>(s, true); }

std::string RemoveChar(std::string_view s, char c) {
    std::string out(s);
    // std::remove only moves the kept characters forward and returns their new end; erase then
    // cuts off the remainder.
    out.erase(std::remove(out.begin(), out.end(), c), out.end());
    return out;
}

std::u16string RemoveCharW(std::u16string_view s, char16_t c) {
    std::u16string out(s);
    out.erase(std::remove(out.begin(), out.end(), c), out.end());
    return out;
}

std::string ReplaceChar(std::string_view s, char from, char to) {
    std::string out(s);
    std::replace(out.begin(), out.end(), from, to);
    return out;
}

std::u16string ReplaceCharW(std::u16string_view s, char16_t from, char16_t to) {
    std::u16string out(s);
    std::replace(out.begin(), out.end(), from, to);
    return out;
}

std::string ReplaceText(std::string_view s, std::string_view from, std::string_view to) {
    return Replace<std::string>(s, from, to);
}

std::u16string ReplaceTextW(std::u16string_view s, std::u16string_view from, std::u16string_view to) {
    return Replace<std::u16string>(s, from, to);
}

std::u16string RemoveAmpersandsW(std::u16string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'&') {
            // A doubled ampersand stands for one literal ampersand, and ++i consumes the second so
            // that it is not examined again. "&File" becomes "File", "A && B" becomes "A & B", and
            // a single ampersand at the end is dropped.
            if (i + 1 < s.size() && s[i + 1] == u'&')
                out.push_back(s[++i]);
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

// Cuts a string used as a buffer at its first NUL. Because c_str() is always terminated, a string
// without an inner NUL keeps its length.
void SetLengthToNul(std::string& s) { s.resize(std::strlen(s.c_str())); }
void SetLengthToNulW(std::u16string& s) { s.resize(std::char_traits<char16_t>::length(s.c_str())); }

// ---- Memory helpers

void SwapMem(void* a, void* b, std::size_t n) {
    auto* x = static_cast<std::uint8_t*>(a);
    auto* y = static_cast<std::uint8_t*>(b);
    std::uint8_t chunk[256];
    while (n > 0) {
        std::size_t k = std::min(n, sizeof chunk);
        std::memcpy(chunk, x, k);
        std::memcpy(x, y, k);
        std::memcpy(y, chunk, k);
        x += k;
        y += k;
        n -= k;
    }
}

void SwapBytesAt(std::uint8_t& a, std::uint8_t& b) { std::swap(a, b); }
void SwapInts(std::int32_t& a, std::int32_t& b) { std::swap(a, b); }

void* AllocZeroed(std::size_t n) {
    // At least one byte is requested because calloc(0) may return null, which would be mistaken
    // for running out of memory.
    void* block = std::calloc(n ? n : 1, 1);
    if (!block)
        RaiseOutOfMemory();
    return block;
}

// n counts 4-byte units, not bytes. The source comes first, unlike in memmove, and the two ranges
// may overlap.
void MoveDwords(const void* source, void* target, std::size_t n) { std::memmove(target, source, n * 4); }

void FillWords(void* target, std::size_t n, std::uint16_t value) {
    auto* p = static_cast<std::uint8_t*>(target);
    for (std::size_t i = 0; i < n; ++i)
        std::memcpy(p + 2 * i, &value, 2);
}
