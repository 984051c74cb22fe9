// Locale and code pages: language ids, locale information, comparison, case mapping, character
// classes, code-page conversion and date and time formatting.
//
// Text conventions of this area:
// - The W forms take and give UTF-16.
// - The A forms take and give bytes in a code page: the locale's ANSI page (its
//   LOCALE_IDEFAULTANSICODEPAGE), or GetACP() with LOCALE_USE_CP_ACP or for a locale without
//   an ANSI page. This is what the callers want: they read separators and names as single
//   characters of the same page as their 8-bit document text.
// - Everything comes from ICU plus our own LCID tables, never from the process's C locale.
#pragma once

#include "platform/Kernel.h"

// ---------------------------------------------------------------------------------------------
// Language and locale ids. An LCID holds a LANGID in its low 16 bits and a sort id in bits 16-19;
// a LANGID holds the primary language in bits 0-9 and the sublanguage in bits 10-15.

inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD LANG_INVARIANT = 0x7F;
inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD LANG_FRENCH = 0x0C;
inline constexpr WORD LANG_GERMAN = 0x07;
inline constexpr WORD LANG_TURKISH = 0x1F;
inline constexpr WORD LANG_AZERI = 0x2C;
inline constexpr WORD SUBLANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;
inline constexpr WORD SUBLANG_SYS_DEFAULT = 0x02;
inline constexpr WORD SORT_DEFAULT = 0x0;

constexpr LANGID MAKELANGID(WORD primary, WORD sub) {
    return static_cast<LANGID>((static_cast<WORD>(sub) << 10) | static_cast<WORD>(primary));
}
constexpr WORD PRIMARYLANGID(LANGID lang) { return static_cast<WORD>(lang & 0x3FF); }
constexpr WORD SUBLANGID(LANGID lang) { return static_cast<WORD>(lang >> 10); }
constexpr LCID MAKELCID(LANGID lang, WORD sort) {
    return (static_cast<DWORD>(sort) << 16) | static_cast<DWORD>(lang);
}
constexpr LANGID LANGIDFROMLCID(LCID lcid) { return static_cast<LANGID>(lcid); }
constexpr WORD SORTIDFROMLCID(LCID lcid) { return static_cast<WORD>((lcid >> 16) & 0xF); }

inline constexpr LCID LOCALE_NEUTRAL = 0x0000;
inline constexpr LCID LOCALE_INVARIANT = 0x007F;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_CUSTOM_DEFAULT = 0x0C00;
inline constexpr LCID LOCALE_CUSTOM_UNSPECIFIED = 0x1000;

// The user's language, from LC_ALL, LC_MESSAGES or LANG in that order ("de_DE.UTF-8" → 1031);
// C, POSIX, an unset or an unknown language give English (United States), 1033. The system
// language is the same: there is no separate machine setting.
LCID GetUserDefaultLCID();
LANGID GetUserDefaultLangID();
LCID GetSystemDefaultLCID();
LANGID GetSystemDefaultLangID();
LANGID GetUserDefaultUILanguage();
BOOL IsValidLocale(LCID locale, DWORD flags);

inline constexpr DWORD LCID_INSTALLED = 0x1;
inline constexpr DWORD LCID_SUPPORTED = 0x2;

// Locale names ("en-US"): LCIDToLocaleName gives our canonical name; LocaleNameToLCID also takes
// the older names ("az-AZ-Latn", "sr-SP-Cyrl", "en-CB" ...) and, failing the full name, its
// language part alone. Both return 0 on failure (ERROR_INVALID_PARAMETER).
inline constexpr int LOCALE_NAME_MAX_LENGTH = 85;
int LCIDToLocaleName(LCID locale, char16_t* name, int cchName, DWORD flags);
LCID LocaleNameToLCID(const char16_t* name, DWORD flags);

// ---------------------------------------------------------------------------------------------
// Code pages.

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_MACCP = 2;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_SYMBOL = 42;
inline constexpr UINT CP_UTF7 = 65000;
inline constexpr UINT CP_UTF8 = 65001;

// The ANSI page of the user's language (1252 for a language that has none). The OEM page
// follows the language as Windows sets it up: 437 for English (United States), 850 for the
// other Western languages, 852, 866, 737, 857, 862, 720 and 775 for the others, the ANSI page
// for the East Asian, Thai and Vietnamese languages, 437 when the language has none.
UINT GetACP();
UINT GetOEMCP();
BOOL IsValidCodePage(UINT codePage);
BOOL IsDBCSLeadByte(BYTE testChar);
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);

inline constexpr int MAX_LEADBYTES = 12;
inline constexpr int MAX_DEFAULTCHAR = 2;
struct CPINFO {
    UINT MaxCharSize = 0;
    BYTE DefaultChar[MAX_DEFAULTCHAR] = {};
    BYTE LeadByte[MAX_LEADBYTES] = {};  // pairs of ranges, ended by two zero bytes
};
BOOL GetCPInfo(UINT codePage, CPINFO* info);

inline constexpr DWORD MB_PRECOMPOSED = 0x01;
inline constexpr DWORD MB_COMPOSITE = 0x02;
inline constexpr DWORD MB_USEGLYPHCHARS = 0x04;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
inline constexpr DWORD WC_DISCARDNS = 0x10;
inline constexpr DWORD WC_SEPCHARS = 0x20;
inline constexpr DWORD WC_DEFAULTCHAR = 0x40;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
inline constexpr DWORD WC_COMPOSITECHECK = 0x200;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

// Pages: CP_ACP, CP_OEMCP, CP_UTF8, 874, 932, 936, 949, 950, 1250-1258, 437, 720, 737, 775, 850,
// 852, 855, 857, 862, 866 and 10000 (Mac Roman). A single-byte page maps every byte to exactly
// one UTF-16 unit and back, so text indexed by bytes stays indexed the same way in UTF-16: a
// byte the page leaves undefined becomes the control character of the same number (cp1252
// 0x81 ↔ U+0081), or for 0xA0-0xFF the private-use U+F7A0-U+F7FF rather than a letter. In a
// double-byte page each byte that cannot be decoded becomes one default character (U+30FB in
// 932, "?" in the others). MB_ERR_INVALID_CHARS fails on such bytes and on invalid UTF-8 with
// ERROR_NO_UNICODE_TRANSLATION; without it invalid UTF-8 becomes U+FFFD.
//
// WideCharToMultiByte never maps by best fit: a character the page lacks becomes the default
// character ("?" or lpDefaultChar) and sets *lpUsedDefaultChar, so that no look-alike (a
// fraction slash, a full-width backslash) can turn into a meaningful byte. A lone surrogate
// counts as a character the page lacks (U+FFFD in UTF-8, or an error with WC_ERR_INVALID_CHARS).
// Sizes: -1 converts up to and including the NUL; a destination size of 0 asks for the size.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByteStr, int cbMultiByte,
                        char16_t* wideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wideCharStr, int cchWideChar,
                        char* multiByteStr, int cbMultiByte, const char* defaultChar,
                        BOOL* usedDefaultChar);

// Font character sets and the pages that go with them.
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE MAC_CHARSET = 77;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;
inline constexpr BYTE HANGUL_CHARSET = 129;
inline constexpr BYTE JOHAB_CHARSET = 130;
inline constexpr BYTE GB2312_CHARSET = 134;
inline constexpr BYTE CHINESEBIG5_CHARSET = 136;
inline constexpr BYTE GREEK_CHARSET = 161;
inline constexpr BYTE TURKISH_CHARSET = 162;
inline constexpr BYTE VIETNAMESE_CHARSET = 163;
inline constexpr BYTE HEBREW_CHARSET = 177;
inline constexpr BYTE ARABIC_CHARSET = 178;
inline constexpr BYTE BALTIC_CHARSET = 186;
inline constexpr BYTE RUSSIAN_CHARSET = 204;
inline constexpr BYTE THAI_CHARSET = 222;
inline constexpr BYTE EASTEUROPE_CHARSET = 238;
inline constexpr BYTE OEM_CHARSET = 255;

struct FONTSIGNATURE {
    DWORD fsUsb[4] = {};
    DWORD fsCsb[2] = {};
};
struct CHARSETINFO {
    UINT ciCharset = 0;
    UINT ciACP = 0;
    FONTSIGNATURE fs;
};
inline constexpr DWORD TCI_SRCCHARSET = 1;
inline constexpr DWORD TCI_SRCCODEPAGE = 2;
inline constexpr DWORD TCI_SRCFONTSIG = 3;
inline constexpr DWORD TCI_SRCLOCALE = 0x1000;

// As in Windows the source is passed in the pointer's value for TCI_SRCCHARSET,
// TCI_SRCCODEPAGE and TCI_SRCLOCALE (a DWORD cast to a pointer), and points at the two fsCsb
// words for TCI_SRCFONTSIG. Returns FALSE for an unknown source.
BOOL TranslateCharsetInfo(DWORD* src, CHARSETINFO* cs, DWORD flags);

// ---------------------------------------------------------------------------------------------
// Locale information.

using LCTYPE = DWORD;
inline constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;
inline constexpr LCTYPE LOCALE_USE_CP_ACP = 0x40000000;
inline constexpr LCTYPE LOCALE_RETURN_NUMBER = 0x20000000;
inline constexpr LCTYPE LOCALE_RETURN_GENITIVE_NAMES = 0x10000000;

inline constexpr LCTYPE LOCALE_ILANGUAGE = 0x01;
inline constexpr LCTYPE LOCALE_SLANGUAGE = 0x02;
inline constexpr LCTYPE LOCALE_SLOCALIZEDDISPLAYNAME = 0x02;
inline constexpr LCTYPE LOCALE_SNATIVELANGNAME = 0x04;
inline constexpr LCTYPE LOCALE_SNATIVELANGUAGENAME = 0x04;
inline constexpr LCTYPE LOCALE_SCOUNTRY = 0x06;
inline constexpr LCTYPE LOCALE_SLOCALIZEDCOUNTRYNAME = 0x06;
inline constexpr LCTYPE LOCALE_SNATIVECTRYNAME = 0x08;
inline constexpr LCTYPE LOCALE_SNATIVECOUNTRYNAME = 0x08;
inline constexpr LCTYPE LOCALE_IDEFAULTLANGUAGE = 0x09;
inline constexpr LCTYPE LOCALE_IDEFAULTCODEPAGE = 0x0B;
inline constexpr LCTYPE LOCALE_SLIST = 0x0C;
inline constexpr LCTYPE LOCALE_IMEASURE = 0x0D;
inline constexpr LCTYPE LOCALE_SDECIMAL = 0x0E;
inline constexpr LCTYPE LOCALE_STHOUSAND = 0x0F;
inline constexpr LCTYPE LOCALE_SGROUPING = 0x10;
inline constexpr LCTYPE LOCALE_IDIGITS = 0x11;
inline constexpr LCTYPE LOCALE_ILZERO = 0x12;
inline constexpr LCTYPE LOCALE_SNATIVEDIGITS = 0x13;
inline constexpr LCTYPE LOCALE_SCURRENCY = 0x14;
inline constexpr LCTYPE LOCALE_SINTLSYMBOL = 0x15;
inline constexpr LCTYPE LOCALE_SMONDECIMALSEP = 0x16;
inline constexpr LCTYPE LOCALE_SMONTHOUSANDSEP = 0x17;
inline constexpr LCTYPE LOCALE_ICURRDIGITS = 0x19;
inline constexpr LCTYPE LOCALE_SDATE = 0x1D;
inline constexpr LCTYPE LOCALE_STIME = 0x1E;
inline constexpr LCTYPE LOCALE_SSHORTDATE = 0x1F;
inline constexpr LCTYPE LOCALE_SLONGDATE = 0x20;
inline constexpr LCTYPE LOCALE_IDATE = 0x21;
inline constexpr LCTYPE LOCALE_ILDATE = 0x22;
inline constexpr LCTYPE LOCALE_ITIME = 0x23;
inline constexpr LCTYPE LOCALE_ICENTURY = 0x24;
inline constexpr LCTYPE LOCALE_ITLZERO = 0x25;
inline constexpr LCTYPE LOCALE_IDAYLZERO = 0x26;
inline constexpr LCTYPE LOCALE_IMONLZERO = 0x27;
inline constexpr LCTYPE LOCALE_S1159 = 0x28;
inline constexpr LCTYPE LOCALE_S2359 = 0x29;
inline constexpr LCTYPE LOCALE_SDAYNAME1 = 0x2A;  // Monday; SDAYNAME7 (0x30) is Sunday
inline constexpr LCTYPE LOCALE_SDAYNAME7 = 0x30;
inline constexpr LCTYPE LOCALE_SABBREVDAYNAME1 = 0x31;
inline constexpr LCTYPE LOCALE_SABBREVDAYNAME7 = 0x37;
inline constexpr LCTYPE LOCALE_SMONTHNAME1 = 0x38;
inline constexpr LCTYPE LOCALE_SMONTHNAME12 = 0x43;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME1 = 0x44;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME12 = 0x4F;
inline constexpr LCTYPE LOCALE_SPOSITIVESIGN = 0x50;
inline constexpr LCTYPE LOCALE_SNEGATIVESIGN = 0x51;
inline constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x59;
inline constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x5A;
inline constexpr LCTYPE LOCALE_SNAME = 0x5C;
inline constexpr LCTYPE LOCALE_SISO639LANGNAME2 = 0x67;
inline constexpr LCTYPE LOCALE_SISO3166CTRYNAME2 = 0x68;
inline constexpr LCTYPE LOCALE_SENGLISHDISPLAYNAME = 0x72;
inline constexpr LCTYPE LOCALE_SNATIVEDISPLAYNAME = 0x73;
inline constexpr LCTYPE LOCALE_SSHORTTIME = 0x79;
inline constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;
inline constexpr LCTYPE LOCALE_SENGLISHLANGUAGENAME = 0x1001;
inline constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x1002;
inline constexpr LCTYPE LOCALE_SENGLISHCOUNTRYNAME = 0x1002;
inline constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;
inline constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x1004;
inline constexpr LCTYPE LOCALE_SYEARMONTH = 0x1006;
inline constexpr LCTYPE LOCALE_IPAPERSIZE = 0x100A;
inline constexpr LCTYPE LOCALE_IFIRSTDAYOFWEEK = 0x100C;  // 0 Monday … 6 Sunday
inline constexpr LCTYPE LOCALE_SMONTHNAME13 = 0x100E;
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME13 = 0x100F;
inline constexpr LCTYPE LOCALE_IDEFAULTMACCODEPAGE = 0x1011;

// Windows buffer rules: the result counts characters (W) or bytes (A) including the NUL; a
// size of 0 asks for that count; a smaller buffer fails with ERROR_INSUFFICIENT_BUFFER. An
// unknown locale fails with ERROR_INVALID_PARAMETER, an unknown LCTYPE with ERROR_INVALID_FLAGS.
// LOCALE_SMONTHNAME13 and LOCALE_SABBREVMONTHNAME13 are empty (Gregorian calendar).
// With LOCALE_RETURN_NUMBER a numeric LCTYPE is written as a DWORD (2 units / 4 bytes).
int GetLocaleInfoW(LCID locale, LCTYPE type, char16_t* data, int cchData);
int GetLocaleInfoA(LCID locale, LCTYPE type, char* data, int cchData);

// ---------------------------------------------------------------------------------------------
// Comparison.

inline constexpr DWORD NORM_IGNORECASE = 0x00000001;
inline constexpr DWORD NORM_IGNORENONSPACE = 0x00000002;
inline constexpr DWORD NORM_IGNORESYMBOLS = 0x00000004;
inline constexpr DWORD SORT_DIGITSASNUMBERS = 0x00000008;
inline constexpr DWORD LINGUISTIC_IGNORECASE = 0x00000010;
inline constexpr DWORD LINGUISTIC_IGNOREDIACRITIC = 0x00000020;
inline constexpr DWORD SORT_STRINGSORT = 0x00001000;
inline constexpr DWORD NORM_IGNOREKANATYPE = 0x00010000;
inline constexpr DWORD NORM_IGNOREWIDTH = 0x00020000;
inline constexpr DWORD NORM_LINGUISTIC_CASING = 0x08000000;

inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

// Collation of the locale's language (ICU). Without SORT_STRINGSORT hyphens and apostrophes
// weigh less than letters ("word sort"); with it they count as ordinary characters, so
// "co-op" < "cook" < "coop". Ties are reported as ties: a caller that needs a total order adds
// its own binary tiebreak. Lengths of -1 mean up to the NUL. Returns 0 on failure.
int CompareStringW(LCID locale, DWORD flags, const char16_t* string1, int cchCount1,
                   const char16_t* string2, int cchCount2);
// The texts are in the locale's ANSI page (GetACP() with LOCALE_USE_CP_ACP).
int CompareStringA(LCID locale, DWORD flags, const char* string1, int cchCount1,
                   const char* string2, int cchCount2);
// Code unit by code unit; ignoreCase compares simple upper-case forms, independent of locale.
int CompareStringOrdinal(const char16_t* string1, int cchCount1, const char16_t* string2,
                         int cchCount2, BOOL ignoreCase);

// ---------------------------------------------------------------------------------------------
// Case mapping, folding and character classes.

inline constexpr DWORD LCMAP_LOWERCASE = 0x00000100;
inline constexpr DWORD LCMAP_UPPERCASE = 0x00000200;
inline constexpr DWORD LCMAP_LINGUISTIC_CASING = 0x01000000;

// Case mapping follows the locale (Turkish and Azeri dotted and dotless i) and is one to one:
// the result has as many units (W) or bytes (A) as the source; a character whose mapping would
// change the length, or cannot be written in the page (A), stays as it is. Other LCMAP_ flags
// fail with ERROR_INVALID_FLAGS.
int LCMapStringW(LCID locale, DWORD mapFlags, const char16_t* src, int cchSrc, char16_t* dest,
                 int cchDest);
int LCMapStringA(LCID locale, DWORD mapFlags, const char* src, int cchSrc, char* dest,
                 int cchDest);

inline constexpr DWORD MAP_FOLDCZONE = 0x0010;
inline constexpr DWORD MAP_PRECOMPOSED = 0x0020;
inline constexpr DWORD MAP_COMPOSITE = 0x0040;
inline constexpr DWORD MAP_FOLDDIGITS = 0x0080;

// MAP_COMPOSITE decomposes (NFD: "é" → "e" + U+0301), MAP_PRECOMPOSED composes (NFC),
// MAP_FOLDCZONE folds compatibility characters (NFKC), MAP_FOLDDIGITS turns every decimal digit
// into 0-9. MAP_COMPOSITE with MAP_PRECOMPOSED or MAP_FOLDCZONE fails (ERROR_INVALID_FLAGS).
int FoldStringW(DWORD mapFlags, const char16_t* src, int cchSrc, char16_t* dest, int cchDest);

// Unicode properties of the one code unit; surrogate halves are none of these.
BOOL IsCharAlphaW(char16_t ch);
BOOL IsCharAlphaNumericW(char16_t ch);
BOOL IsCharUpperW(char16_t ch);
BOOL IsCharLowerW(char16_t ch);

namespace platform {
// The base letter of a character: the first code point of its canonical decomposition
// ("é" → "e", "Å" → "A"); a character without one is its own base.
char32_t BaseLetter(char32_t ch);
}  // namespace platform

// ---------------------------------------------------------------------------------------------
// Dates and times with Windows pictures.
//
// Date pictures: d dd (day), ddd dddd (day name), M MM (month), MMM MMMM (month name; the
// genitive form where the language has one and the picture holds a day number), y yy yyyy
// (year), g gg (era); time pictures: h hh H HH m mm s ss t tt. Text in single quotes is copied
// ('' gives one quote); any other character is copied as it is. The Gregorian calendar is used
// for every locale.

inline constexpr DWORD DATE_SHORTDATE = 0x01;
inline constexpr DWORD DATE_LONGDATE = 0x02;
inline constexpr DWORD DATE_USE_ALT_CALENDAR = 0x04;
inline constexpr DWORD DATE_YEARMONTH = 0x08;
inline constexpr DWORD DATE_LTRREADING = 0x10;
inline constexpr DWORD DATE_RTLREADING = 0x20;
inline constexpr DWORD DATE_AUTOLAYOUT = 0x40;
inline constexpr DWORD DATE_MONTHDAY = 0x80;

inline constexpr DWORD TIME_NOMINUTESORSECONDS = 0x01;
inline constexpr DWORD TIME_NOSECONDS = 0x02;
inline constexpr DWORD TIME_NOTIMEMARKER = 0x04;
inline constexpr DWORD TIME_FORCE24HOURFORMAT = 0x08;

// A null date or time means now (GetLocalTime). A null picture uses the locale's (short date
// unless DATE_LONGDATE / DATE_YEARMONTH); a picture together with DATE_SHORTDATE,
// DATE_LONGDATE or DATE_YEARMONTH fails with ERROR_INVALID_FLAGS. An invalid date or time
// fails with ERROR_INVALID_PARAMETER. Buffer rules as GetLocaleInfo.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, const char16_t* format,
                   char16_t* dateStr, int cchDate);
int GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, const char* format,
                   char* dateStr, int cchDate);
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, const char16_t* format,
                   char16_t* timeStr, int cchTime);
int GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, const char* format,
                   char* timeStr, int cchTime);
