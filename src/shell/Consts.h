// The program's fixed vocabularies: character classes of one-byte text, the one-byte special
// character codes, the names of Word's built-in styles and field types, localized format
// switches, drawing-shape properties, URL schemes and the built-in date and time formats.
//
// Pure tables with no dependency on the shell: any layer may include this header. The byte
// classes start out built for a non-Spanish user and are valid before start-up; start-up calls
// BuildCharacterTables once with the user's language. Only the apostrophe switch changes them
// afterwards, and only from the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/Types.h"

// ---------------------------------------------------------------------------------------------
// Character classes of one-byte characters (code page of the text): 1 = member.

using CharClassTable = std::array<BYTE, 256>;

extern CharClassTable WordSeparators;
extern CharClassTable SeparatorsNoBlanks;     // the word separators less the blanks 11, 18-20, 32
extern CharClassTable ObjectCodes;            // 2-8
extern CharClassTable BreakOpportunities;
extern CharClassTable SentenceEnds;           // ! . ?
extern CharClassTable BlankChars;
extern CharClassTable DigitChars;
extern CharClassTable PlainTextBytes;         // copied in runs by the text readers
extern CharClassTable InvalidFileNameChars;   // replaced by blanks in names built from titles
// Maps: A-Z to a-z, every other byte unchanged; letters of either case to a-z, others to 0.
extern const CharClassTable LowerCaseMap;
extern const CharClassTable LetterKeyMap;

// Builds the byte classes for a user of the given language (a Spanish user also treats the
// inverted marks 161 and 191 as separators) and the wide sets. Apostrophes become word
// characters again.
void BuildCharacterTables(LANGID userLanguage);

// Apostrophe-like characters (39, 96, 145, 146 and U+0027, U+0060, U+2018, U+2019) as word
// separators, for spellcheck and find options that split words at them; undone by the second.
void TreatApostrophesAsSeparators();
void TreatApostrophesAsWordCharacters();
bool ApostrophesAreSeparators();

// Ordered sets of UTF-16 characters.
bool IsWideWordSeparator(char16_t c);
bool IsQuotationChar(char16_t c);
enum class AutoCorrectCharSet { A, B, C, D };
bool IsInAutoCorrectSet(AutoCorrectCharSet set, char16_t c);

// ---------------------------------------------------------------------------------------------
// Special-character codes inside paragraph text.

inline constexpr BYTE SC_TAB = 9;
inline constexpr BYTE SC_NONBREAKING_SPACE = 11;
inline constexpr BYTE SC_NONBREAKING_HYPHEN = 12;
inline constexpr BYTE SC_EM_DASH = 13;
inline constexpr BYTE SC_EN_DASH = 14;
inline constexpr BYTE SC_OPTIONAL_HYPHEN = 15;
inline constexpr BYTE SC_EN_SPACE = 18;
inline constexpr BYTE SC_EM_SPACE = 19;
inline constexpr BYTE SC_QUARTER_EM_SPACE = 20;
inline constexpr BYTE SC_NONE = 255;

// The code of a UTF-16 character, SC_NONE when it is not special.
BYTE SpecialCharCode(char16_t c);
// Byte of plain and Word text → code (0 = no special meaning).
extern const CharClassTable SpecialCharInputMap;
// Code → byte shown for it with formatting marks visible (0 = none).
extern const CharClassTable SpecialCharDisplayMap;

// ---------------------------------------------------------------------------------------------
// Name tables. Texts are UTF-8.

inline constexpr int kBuiltInStyleCount = 92;
// The name of Word's built-in style identifier 0-91, English or French; empty when out of range.
std::string_view BuiltInStyleName(int styleId, bool french = false);

inline constexpr int kFieldTypeCount = 96;
// The name of a Word field type 0-95; "?" for an unused number, empty when out of range.
std::string_view FieldTypeName(int fieldType);
// The field type of a name (ASCII case ignored), including "E" and "EX" for type 4; −1 when
// unknown. "?" names no type.
int FindFieldType(std::string_view name);

// Localized format switches: six groups (0 "alphabetic", 1 "ALPHABETIC", 2 "Arabic", 3 "Caps",
// 4 "FirstCap", 5 "MERGEFORMAT"), each with French, German and Spanish forms.
inline constexpr int kLocalizedSwitchGroups = 6;
std::string_view LocalizedSwitchEnglishName(int group);
// The group of a French, German or Spanish form (case counts: "alphabetique" and "ALPHABETIQUE"
// are different groups); −1 when the text is none of them.
int FindLocalizedFormatSwitch(std::u16string_view name);

// Drawing-shape properties of Office drawings.
inline constexpr DWORD kNoShapePropertyDefault = 0x80000000u;
int FindShapeProperty(std::string_view name);     // property number, −1 when unknown
std::string_view ShapePropertyName(int number);   // empty when unknown
DWORD ShapePropertyDefault(int number);           // kNoShapePropertyDefault when it has none

inline constexpr std::array<std::string_view, 11> UrlSchemes = {
    "ftp", "http", "https", "gopher", "mailto", "news", "nntp", "telnet", "wais", "file", "prospero"};
// By picture type.
inline constexpr std::array<std::string_view, 6> PictureExtensions = {
    ".bmp", ".emf", ".wmf", ".jpg", ".gif", ".png"};
// By kind of temporary file.
inline constexpr std::array<std::string_view, 4> TempFileExtensions = {".tmp", ".qsf", ".rtf", ".bmp"};

// ---------------------------------------------------------------------------------------------
// Built-in date and time formats. Each set lists its date formats first, then the time formats.

struct DateTimeFormatSet {
    const std::string_view* formats;
    int count;
    int dateCount;  // formats before the first time-only one

    std::string_view operator[](int index) const { return formats[index]; }
};

inline constexpr int kDateFormatSets = 3;
// Set 2 for a French language, 1 for exactly U.S. English (1033), else 0.
int DateFormatSet(LANGID language);
const DateTimeFormatSet& BuiltInDateTimeFormats(int set);
