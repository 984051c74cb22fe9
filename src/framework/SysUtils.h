// The current comparison locale with its stack, and the program-wide text functions on 8-bit
// strings (text in a code page, or UTF-8) and wide strings (UTF-16).
//
// Locale-aware functions use the current comparison locale of the calling thread; every
// PushCompareLocale is paired with one PopCompareLocale on the same path, error paths included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Types.h"

// ---- Start-up values (InitSysUtils)

extern DWORD UserLocale;           // low 16 bits of the user's LCID
extern DWORD UserPrimaryLanguage;  // bits 0–9
extern DWORD UserSubLanguage;      // bits 10–15
extern bool DoubleByteSystem;
extern int ScreenWidth;
extern int ScreenHeight;
extern DWORD RandomSeed;
// The platform reports Windows 7 or later, so every version flag is set.
extern bool IsWin2000OrLater;
extern bool IsWinXPOrLater;
extern bool IsVistaOrLater;
extern bool IsWin7OrLater;
// 0–15 for hexadecimal digits of either case, 255 for every other of the 128 ASCII characters.
extern const std::uint8_t HexDigitValue[128];
// The value of c as a decimal digit, or a hexadecimal one when hex is set; -1 for any other.
inline int DigitOf(char16_t c, bool hex) {
    const int value = c < 128 ? HexDigitValue[c] : 255;
    return value == 255 || (!hex && value > 9) ? -1 : value;
}

// Captures the values above, the code page, character set and separators of the user's locale,
// installs the exception hooks, allocates the shared output buffer and records the start tick.
void InitSysUtils();

// ---- The comparison locale

inline constexpr DWORD kInitialCompareLocale = 1024;  // LOCALE_USER_DEFAULT
DWORD CurrentCompareLocale();
// 0, a primary language of 118 or one above 146 become 1033; below 1024 gets 1024 added.
void PushCompareLocale(DWORD languageId);
void PopCompareLocale();

// Holds a pushed locale for one scope.
class ScopedCompareLocale {
public:
    explicit ScopedCompareLocale(DWORD languageId) { PushCompareLocale(languageId); }
    ~ScopedCompareLocale() { PopCompareLocale(); }
    ScopedCompareLocale(const ScopedCompareLocale&) = delete;
    ScopedCompareLocale& operator=(const ScopedCompareLocale&) = delete;
};

// ---- Comparisons: all return <0, 0 or >0

// Ordinal: the difference of the first differing code units (unsigned).
int CompareTextCase(const char* a, const char* b);
int CompareTextCaseW(const char16_t* a, const char16_t* b);
int CompareTextCaseN(const char* a, const char* b, int n);
int CompareTextCaseNW(const char16_t* a, const char16_t* b, int n);
// ASCII: only a–z folded to A–Z.
int CompareTextIgnoreCase(const char* a, const char* b);
int CompareTextIgnoreCaseN(const char* a, const char* b, int n);
int CompareStrIgnoreCase(std::string_view a, std::string_view b);
// Locale, string sort (hyphens and apostrophes count as characters): −1, 0 or 1. The N forms
// compare the first n characters of each, never reading past a shorter text's end.
int CompareLocale(const char* a, const char* b);
int CompareLocaleW(const char16_t* a, const char16_t* b);
int CompareLocaleN(const char* a, const char* b, int n);
int CompareLocaleNW(const char16_t* a, const char16_t* b, int n);
int CompareLocaleIgnoreCase(const char* a, const char* b);
int CompareLocaleIgnoreCaseW(const char16_t* a, const char16_t* b);
int CompareLocaleIgnoreCaseN(const char* a, const char* b, int n);
int CompareLocaleIgnoreCaseNW(const char16_t* a, const char16_t* b, int n);
int CompareStrLocale(std::string_view a, std::string_view b);
int CompareStrLocaleIgnoreCase(std::string_view a, std::string_view b);
int CompareTextW(std::u16string_view a, std::u16string_view b);
// Equal ignoring case by ordinal comparison.
bool SameTextW(std::u16string_view a, std::u16string_view b);
bool StartsTextW(std::u16string_view s, std::u16string_view prefix);
bool SameBytes(const void* a, const void* b, std::size_t n);

// ---- Case mapping and character classes (current comparison locale)

std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
std::u16string LowerCaseW(std::u16string_view s);
std::u16string UpperCaseW(std::u16string_view s);
std::string LowerCaseAscii(std::string_view s);
std::string UpperCaseAscii(std::string_view s);
constexpr char UpCaseAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
constexpr char LowCaseAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char LowerCaseChar(char c);
char UpperCaseCharInLocale(char c);
char LowerCaseCharOfLocale(char c, DWORD locale);
char UpperCaseCharOfLocale(char c, DWORD locale);
char16_t LowerCaseCharW(char16_t c);
char16_t UpperCaseCharW(char16_t c);
bool IsUpperChar(char c);
bool IsUpperCharW(char16_t c);
bool IsLowerChar(char c);
bool IsLowerCharW(char16_t c);
// The byte taken in the code page of the current comparison locale.
bool IsAlphaChar(char c);
bool IsAlphaNumChar(char c);
char MatchCase(char model, char c);
char16_t MatchCase(char16_t model, char16_t c);
bool IsLowerCase(std::string_view s);
bool IsLowerCaseW(std::u16string_view s);
bool IsUpperCase(std::string_view s);
bool IsUpperCaseW(std::u16string_view s);
// The base letter of an accented letter ("é" → "e"); other characters unchanged.
char16_t BaseCharW(char16_t c);

// Capitalization tests; words are separated by space, apostrophe and hyphen.
bool IsCapitalized(std::string_view word);
bool IsCapitalizedW(std::u16string_view word);
bool AllWordsCapitalized(std::string_view text);
bool AllWordsCapitalizedW(std::u16string_view text);
// Upper and lower case both present, and the first character lower case or several upper
// case characters ("eMail", "McAdam", "PAris"; not "Paris").
bool HasMixedCase(std::string_view word);
bool HasMixedCaseW(std::u16string_view word);
bool AnyWordMixedCase(std::string_view text);
bool AnyWordMixedCaseW(std::u16string_view text);

// ---- Searching: positions are 1-based, 0 means absent

int PosChar(std::string_view s, char c);
int PosCharW(std::u16string_view s, char16_t c);
int PosText(std::string_view sub, std::string_view s);
int PosW(std::u16string_view sub, std::u16string_view s);
// 0-based index of the byte, −1 when absent.
int ScanByte(const void* block, std::uint8_t byte, int n);
// The first c in a NUL-terminated text (the NUL itself can be searched for); null when absent.
const char* FindCharZ(const char* text, char c);
// The first occurrence of sub; null when either is null, sub is empty or absent.
const char* FindTextZ(const char* text, const char* sub);
const char* EndOfTextZ(const char* text);
// The position of the last character of s that is one of the ASCII delimiters.
int LastDelimiterW(std::string_view delimiters, std::u16string_view s);

// ---- Editing

std::string LeftStr(std::string_view s, int n);
std::u16string LeftW(std::u16string_view s, int n);
std::string CopyFrom(std::string_view s, int pos);
std::u16string CopyFromW(std::u16string_view s, int pos);
void DeleteFirstChar(std::string& s);
void DeleteFirstCharW(std::u16string& s);
void DeleteLastChar(std::string& s);
void DeleteLastCharW(std::u16string& s);
char LastChar(std::string_view s);
char16_t LastCharW(std::u16string_view s);
// Only the space character; tabs stay.
std::string TrimSpaces(std::string_view s);
std::u16string TrimSpacesW(std::u16string_view s);
// Spaces and tabs.
std::u16string TrimBlanksW(std::u16string_view s);
std::string RemoveChar(std::string_view s, char c);
std::u16string RemoveCharW(std::u16string_view s, char16_t c);
std::string ReplaceChar(std::string_view s, char from, char to);
std::u16string ReplaceCharW(std::u16string_view s, char16_t from, char16_t to);
// Replaces every occurrence, scanning from the end; replaced text is never scanned again, so
// ReplaceText("aaa", "aa", "b") is "ab". An empty from changes nothing.
std::string ReplaceText(std::string_view s, std::string_view from, std::string_view to);
std::u16string ReplaceTextW(std::u16string_view s, std::u16string_view from, std::u16string_view to);
// Deletes each "&" of a caption; "&&" leaves one "&".
std::u16string RemoveAmpersandsW(std::u16string_view s);
void SetLengthToNul(std::string& s);
void SetLengthToNulW(std::u16string& s);

// ---- Memory helpers

void SwapMem(void* a, void* b, std::size_t n);
void SwapBytesAt(std::uint8_t& a, std::uint8_t& b);
void SwapInts(std::int32_t& a, std::int32_t& b);
// A zero-filled block from std::calloc; raises EOutOfMemory on failure. The caller frees it.
void* AllocZeroed(std::size_t n);
// n 32-bit values between possibly overlapping places.
void MoveDwords(const void* source, void* target, std::size_t n);
void FillWords(void* target, std::size_t n, std::uint16_t value);
