/*
 * Answers lookups about characters, names and date formats from tables. Byte tables are indexed by
 * character code and hold a flag or a mapped byte, while the larger UTF-16 sets are sorted arrays
 * searched by bisection. The functions here change only the two word separator tables and the
 * apostrophe flag; BuildCharacterTables resets all three, so an apostrophe choice has to be made
 * after that call. Names are found by binary search in sorted lists, two of them built on first
 * use, and the reverse lookups go by index or number.
 */
#include "framework/base/Consts.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/Nls.h"
#include "platform/core/Ascii.h"

namespace {

struct ByteRange {
    int from;
    int to;
};

// Both ends of a range are included: {2, 14} marks 13 bytes. Bytes outside the ranges stay 0.
constexpr CharClassTable MakeClass(std::initializer_list<ByteRange> ranges) {
    CharClassTable table{};
    for (const auto& r : ranges) {
        for (int b = r.from; b <= r.to; ++b) table[b] = 1;
    }
    return table;
}

constexpr CharClassTable Without(CharClassTable table, std::initializer_list<int> bytes) {
    for (int b : bytes) table[b] = 0;
    return table;
}

// Holds none of kApostropheBytes, so clearing those four later restores the base state. Byte 15 is
// also left out, as it is in kWideWordSeparators.
constexpr CharClassTable kBaseWordSeparators = MakeClass({
    {2, 14}, {16, 16}, {18, 20}, {32, 37}, {40, 47}, {58, 64}, {91, 95}, {123, 126},
    {128, 128}, {130, 130}, {132, 133}, {147, 148}, {153, 153}, {169, 169}, {171, 171},
    {174, 174}, {187, 187}});
// These codes stay word separators but are taken out of SeparatorsNoBlanks.
constexpr std::initializer_list<int> kBlankBytes = {11, 18, 19, 20, 32};
// Inverted question and exclamation marks of code page 1252, separators for Spanish users.
constexpr int kInvertedExclamation = 161;
constexpr int kInvertedQuestion = 191;
constexpr std::array<int, 4> kApostropheBytes = {39, 96, 145, 146};
constexpr std::array<char16_t, 4> kWideApostrophes = {u'\'', u'`', u'\u2018', u'\u2019'};
constexpr LANGID kConstsLangSpanish = 10;

constexpr CharClassTable MakePlainTextBytes() {
    CharClassTable table{};
    for (int b = 32; b < 256; ++b) table[b] = 1;
    // Backslash, both braces and three high bytes are excluded; SpecialCharInputMap has its own
    // codes for 150, 151 and 160.
    for (int b : {92, 123, 125, 150, 151, 160}) table[b] = 0;
    return table;
}

constexpr CharClassTable MakeLowerCaseMap() {
    CharClassTable table{};
    for (int b = 0; b < 256; ++b) table[b] = static_cast<BYTE>(b >= 'A' && b <= 'Z' ? b + 32 : b);
    return table;
}

// Unlike LowerCaseMap, a byte that is no ASCII letter gives 0: 'A' and 'a' both give 97, but '1'
// gives 0 here and 49 there.
constexpr CharClassTable MakeLetterKeyMap() {
    CharClassTable table{};
    for (int b = 'A'; b <= 'Z'; ++b) table[b] = static_cast<BYTE>(b + 32);
    for (int b = 'a'; b <= 'z'; ++b) table[b] = static_cast<BYTE>(b);
    return table;
}

// Bytes without a pair give 0, so 0 in the result reads as "no mapping".
constexpr CharClassTable MakeMap(std::initializer_list<std::pair<int, int>> pairs) {
    CharClassTable table{};
    for (const auto& [from, to] : pairs) table[from] = static_cast<BYTE>(to);
    return table;
}

// Mirrors the apostrophe entries of the two byte tables for the UTF-16 lookup, so it must change
// together with them.
bool g_apostrophesSeparate = false;

// The ordered UTF-16 sets, kept sorted for binary search.
constexpr std::array<char16_t, 59> kWideWordSeparators = {
    2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 19, 20,
    u' ', u'!', u'"', u'#', u'$', u'%', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u':', u';', u'<', u'=', u'>', u'?', u'@', u'[', u'\\', u']', u'^', u'_', u'{', u'|', u'}', u'~',
    0x00A1, 0x00A9, 0x00AB, 0x00AE, 0x00BB, 0x00BF,
    0x201C, 0x201D, 0x201E, 0x2026, 0x20AC, 0x2122};
constexpr std::array<char16_t, 10> kQuotationChars = {
    0x0022, 0x0027, 0x0060, 0x00AC, 0x00BB, 0x2018, 0x2019, 0x201C, 0x201D, 0x201E};
constexpr std::array<char16_t, 33> kAutoCorrectSetA = {
    2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 18, 19, 20,
    u' ', u'#', u'$', u'(', u'*', u'+', u'-', u'/', u'@', u'[', u'^', u'_', u'{', u'~',
    0x00A1, 0x00AB, 0x00BF, 0x201C, 0x201E, 0x20AC};
constexpr std::array<char16_t, 35> kAutoCorrectSetB = {
    2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 16, 18, 19, 20,
    u' ', u'!', u'%', u')', u'*', u'+', u',', u'-', u'.', u'/', u':', u';', u'?', u'@', u']',
    u'^', u'_', u'}', u'~', 0x00BB, 0x201D};
// Sets C and D are A and B less these.
constexpr std::array<char16_t, 3> kNotInSetC = {u'$', 0x00AB, 0x20AC};
constexpr std::array<char16_t, 5> kNotInSetD = {u'!', u'%', u':', u'?', 0x00BB};

// Equal neighbours fail too. Missing initialisers become zeros at the end of an array, so a
// declared size that is too large also stops the build at the asserts below.
template <std::size_t N>
constexpr bool IsStrictlySorted(const std::array<char16_t, N>& a) {
    for (std::size_t i = 1; i < N; ++i) {
        if (a[i - 1] >= a[i]) return false;
    }
    return true;
}
static_assert(IsStrictlySorted(kWideWordSeparators));
static_assert(IsStrictlySorted(kQuotationChars));
static_assert(IsStrictlySorted(kAutoCorrectSetA));
static_assert(IsStrictlySorted(kAutoCorrectSetB));

// Works only on sets that pass the sorting asserts above; on an unsorted one the search could miss
// members.
template <std::size_t N>
bool Contains(const std::array<char16_t, N>& set, char16_t c) {
    return std::binary_search(set.begin(), set.end(), c);
}

template <std::size_t N>
bool ContainsUnsorted(const std::array<char16_t, N>& set, char16_t c) {
    return std::find(set.begin(), set.end(), c) != set.end();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Character classes

CharClassTable WordSeparators = kBaseWordSeparators;
// The initial values of both separator tables are already usable and match a language other than
// Spanish.
CharClassTable SeparatorsNoBlanks = Without(kBaseWordSeparators, kBlankBytes);
CharClassTable ObjectCodes = MakeClass({{2, 8}});
CharClassTable BreakOpportunities = MakeClass({{9, 9}, {13, 15}, {18, 20}, {32, 32}, {45, 45}});
CharClassTable SentenceEnds = MakeClass({{33, 33}, {46, 46}, {63, 63}});
CharClassTable BlankChars = MakeClass({{2, 9}, {11, 11}, {18, 20}, {32, 32}});
CharClassTable DigitChars = MakeClass({{48, 57}});
CharClassTable PlainTextBytes = MakePlainTextBytes();
CharClassTable InvalidFileNameChars = MakeClass({
    {34, 34}, {42, 42}, {47, 47}, {58, 58}, {60, 60}, {62, 62}, {63, 63}, {91, 93}, {123, 125}});
const CharClassTable LowerCaseMap = MakeLowerCaseMap();
const CharClassTable LetterKeyMap = MakeLetterKeyMap();

// Input 151 maps to 13, and the display map below turns 13 back into 151; 160 maps to 11, which
// displays as 176.
const CharClassTable SpecialCharInputMap = MakeMap({
    {9, 9}, {11, 7}, {12, 8}, {15, 6}, {16, 12}, {31, 15}, {150, 14}, {151, 13}, {160, 11}});
// 12 and 14 both display as 150, and 4 and 5 both as 164, so this map cannot be inverted.
const CharClassTable SpecialCharDisplayMap = MakeMap({
    {2, 182}, {4, 164}, {5, 164}, {11, 176}, {12, 150}, {13, 151}, {14, 150}, {15, 45}});

void BuildCharacterTables(LANGID userLanguage) {
    // Starting again from the base drops the marks that an earlier call with a Spanish language
    // set.
    WordSeparators = kBaseWordSeparators;
    // The low 10 bits are the primary language: 0x040A and 0x0C0A both give 10, so regional
    // variants of Spanish match as well.
    if ((userLanguage & 0x3FF) == kConstsLangSpanish) {
        WordSeparators[kInvertedExclamation] = 1;
        WordSeparators[kInvertedQuestion] = 1;
    }
    // Derived after the Spanish marks are set, so that both tables contain them. Neither table
    // holds apostrophes now, hence the cleared flag.
    SeparatorsNoBlanks = Without(WordSeparators, kBlankBytes);
    g_apostrophesSeparate = false;
}

void BuildCharacterTables() {
    BuildCharacterTables(LANGIDFROMLCID(GetUserDefaultLCID()));
}

void TreatApostrophesAsSeparators() {
    // Both byte tables and the flag change together; otherwise byte text and UTF-16 text would be
    // split differently. A later BuildCharacterTables undoes this.
    for (int b : kApostropheBytes) {
        WordSeparators[b] = 1;
        SeparatorsNoBlanks[b] = 1;
    }
    g_apostrophesSeparate = true;
}

void TreatApostrophesAsWordCharacters() {
    // Zero is the base value of these four bytes, so this fully undoes
    // TreatApostrophesAsSeparators.
    for (int b : kApostropheBytes) {
        WordSeparators[b] = 0;
        SeparatorsNoBlanks[b] = 0;
    }
    g_apostrophesSeparate = false;
}

bool ApostrophesAreSeparators() {
    return g_apostrophesSeparate;
}

bool IsWideWordSeparator(char16_t c) {
    // The inverted marks 0x00A1 and 0x00BF are in this set for every language, whereas the byte
    // tables gain them only for Spanish.
    if (Contains(kWideWordSeparators, c)) return true;
    return g_apostrophesSeparate && ContainsUnsorted(kWideApostrophes, c);
}

bool IsQuotationChar(char16_t c) {
    return Contains(kQuotationChars, c);
}

bool IsInAutoCorrectSet(AutoCorrectCharSet set, char16_t c) {
    switch (set) {
    case AutoCorrectCharSet::A: return Contains(kAutoCorrectSetA, c);
    case AutoCorrectCharSet::B: return Contains(kAutoCorrectSetB, c);
    // C and D are computed from A and B, so a character added to A or B also joins C or D unless
    // the exclusion list names it.
    case AutoCorrectCharSet::C: return Contains(kAutoCorrectSetA, c) && !ContainsUnsorted(kNotInSetC, c);
    case AutoCorrectCharSet::D: return Contains(kAutoCorrectSetB, c) && !ContainsUnsorted(kNotInSetD, c);
    }
    return false;
}

BYTE SpecialCharCode(char16_t c) {
    switch (c) {
    case 9: return SC_TAB;
    // Dashes are accepted both as single-byte codes of code page 1252 and as Unicode characters:
    // 150 and 0x2013 give the same result.
    case 150:
    case 0x2013: return SC_EN_DASH;
    case 151:
    case 0x2014: return SC_EM_DASH;
    case 160: return SC_NONBREAKING_SPACE;
    case 173: return SC_OPTIONAL_HYPHEN;
    case 0x2002: return SC_EN_SPACE;
    case 0x2003: return SC_EM_SPACE;
    case 0x2005: return SC_QUARTER_EM_SPACE;
    case 0x2011: return SC_NONBREAKING_HYPHEN;
    default: return SC_NONE;
    }
}

// ---------------------------------------------------------------------------------------------
// Name tables

namespace {

// The index is the field type number, so entries must not be moved; "?" fills the numbers that
// have no name.
constexpr std::array<std::string_view, kFieldTypeCount> kFieldTypeNames = {
    "?", "?", "BOOKMARK", "REF", "XE", "FTNREF", "SET", "IF", "INDEX", "TC", "STYLEREF", "RD",
    "SEQ", "TOC", "INFO", "TITLE", "SUBJECT", "AUTHOR", "KEYWORDS", "COMMENTS", "LASTSAVEDBY",
    "CREATEDATE", "SAVEDATE", "PRINTDATE", "REVNUM", "EDITTIME", "NUMPAGES", "NUMWORDS",
    "NUMCHARS", "FILENAME", "TEMPLATE", "DATE", "TIME", "PAGE", "=", "QUOTE", "?", "PAGEREF",
    "ASK", "FILLIN", "?", "NEXT", "NEXTIF", "SKIPIF", "MERGEREC", "DDE", "DDEAUTO", "?", "PRINT",
    "EQ", "?", "MACROBUTTON", "AUTONUMOUT", "AUTONUMLGL", "AUTONUM", "?", "LINK", "SYMBOL",
    "EMBED", "MERGEFIELD", "USERNAME", "USERINITIALS", "USERADDRESS", "BARCODE", "DOCVARIABLE",
    "SECTION", "SECTIONPAGES", "INCLUDEPICTURE", "INCLUDETEXT", "FILESIZE", "FORMTEXT",
    "FORMCHECKBOX", "NOTEREF", "TOA", "TA", "MERGESEQ", "?", "PRIVATE", "DATABASE", "AUTOTEXT",
    "COMPARE", "ADDIN", "?", "FORMDROPDOWN", "ADVANCE", "DOCPROPERTY", "?", "?", "HYPERLINK",
    "AUTOTEXTLIST", "LISTNUM", "?", "?", "?", "?", "SHAPE"};
constexpr int kFieldTypeXE = 4;

// Indexed by group, in step with kSwitchLocalized. The first two groups differ only in case.
constexpr std::array<std::string_view, kLocalizedSwitchGroups> kSwitchEnglish = {
    "alphabetic", "ALPHABETIC", "Arabic", "Caps", "FirstCap", "MERGEFORMAT"};
// French, German and Spanish forms of each group.
constexpr std::array<std::array<std::u16string_view, 3>, kLocalizedSwitchGroups> kSwitchLocalized = {{
    {u"alphabetique", u"alphabetisch", u"alfab\u00E9tico"},
    {u"ALPHABETIQUE", u"ALPHABETISCH", u"ALFAB\u00C9TICO"},
    {u"Arabe", u"Arabisch", u"Ar\u00E1bigo"},
    {u"Initialesmaj", u"Initial", u"May\u00FAsculas"},
    {u"PremiereMaj", u"SatzanfangGross", u"PrimeraMay\u00FAs"},
    {u"FUSIONFORMAT", u"FORMATVERBINDEN", u"COMFORMATO"},
}};

struct ShapeProperty {
    std::string_view name;
    int number;
    DWORD defaultValue;
};
constexpr DWORD kNone = kNoShapePropertyDefault;
// Sorted by name ignoring case, for the binary search.
constexpr std::array<ShapeProperty, 24> kShapeProperties = {{
    {"alignHR", 916, 0},
    {"dxHeightHR", 917, kNone},
    {"dxWidthHR", 918, kNone},
    {"dxWrapDistLeft", 900, 114305},
    {"dxWrapDistRight", 902, 114305},
    {"dyWrapDistBottom", 903, 0},
    {"dyWrapDistTop", 901, 0},
    {"fBehindDocument", 954, 0},
    {"fFilled", 443, kNone},
    {"fHorizRule", 948, kNone},
    {"fillColor", 385, 0xFFFFFF},
    {"fLayoutInCell", 944, 1},
    {"fLine", 508, kNone},
    {"fLockAspectRatio", 120, 0},
    {"fNoshadeHR", 947, kNone},
    {"fStandardHR", 946, kNone},
    {"pctHR", 915, kNone},
    {"pib", 260, kNone},
    {"posh", 911, 0},
    {"posrelh", 912, 2},
    {"posrelv", 914, 2},
    {"posv", 913, 0},
    {"pWrapPolygonVertices", 899, kNone},
    {"shapeType", 1, kNone},
}};

// Compares two ASCII names ignoring case: <0, 0, >0.
constexpr int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = platform::LowerAscii(a[i]);
        const char y = platform::LowerAscii(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    // The names agree up to the shorter length, so the shorter one sorts first.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The order ignores case: fHorizRule, fillColor, fLayoutInCell is correct here, while a plain byte
// comparison would put both capitals before the small i. Equal names fail as well.
constexpr bool ShapePropertiesSorted() {
    for (std::size_t i = 1; i < kShapeProperties.size(); ++i) {
        if (CompareNoCase(kShapeProperties[i - 1].name, kShapeProperties[i].name) >= 0) return false;
    }
    return true;
}
static_assert(ShapePropertiesSorted());

struct FieldLookup {
    std::string name;
    int type;
};

// Built once, on the first call. Unnamed types are left out, so looking up "?" finds nothing, and
// E and EX are added as further spellings of XE.
const std::vector<FieldLookup>& FieldLookupList() {
    static const std::vector<FieldLookup> list = [] {
        std::vector<FieldLookup> l;
        for (int t = 0; t < kFieldTypeCount; ++t) {
            if (kFieldTypeNames[t] != "?") l.push_back({std::string(kFieldTypeNames[t]), t});
        }
        l.push_back({"E", kFieldTypeXE});
        l.push_back({"EX", kFieldTypeXE});
        // Must order by the same comparison that FindFieldType searches with, or the search would
        // miss entries.
        std::sort(l.begin(), l.end(),
                  [](const FieldLookup& a, const FieldLookup& b) { return CompareNoCase(a.name, b.name) < 0; });
        return l;
    }();
    return list;
}

struct SwitchLookup {
    std::u16string_view name;
    int group;
};

// Sorted by exact code units, because case separates groups: alphabetique belongs to group 0 and
// ALPHABETIQUE to group 1.
const std::vector<SwitchLookup>& SwitchLookupList() {
    static const std::vector<SwitchLookup> list = [] {
        std::vector<SwitchLookup> l;
        for (int g = 0; g < kLocalizedSwitchGroups; ++g) {
            for (auto form : kSwitchLocalized[g]) l.push_back({form, g});
        }
        std::sort(l.begin(), l.end(), [](const SwitchLookup& a, const SwitchLookup& b) { return a.name < b.name; });
        return l;
    }();
    return list;
}

}  // namespace

std::string_view FieldTypeName(int fieldType) {
    // A number out of range gives an empty view, but one in range without a name, such as 0, gives
    // "?".
    if (fieldType < 0 || fieldType >= kFieldTypeCount) return {};
    return kFieldTypeNames[fieldType];
}

int FindFieldType(std::string_view name) {
    const auto& list = FieldLookupList();
    auto it = std::lower_bound(list.begin(), list.end(), name,
                               [](const FieldLookup& e, std::string_view n) { return CompareNoCase(e.name, n) < 0; });
    // lower_bound yields the first entry not less than name, which may be a different one, so it
    // is compared again. "ex" gives 4, which FieldTypeName turns into XE.
    if (it == list.end() || CompareNoCase(it->name, name) != 0) return -1;
    return it->type;
}

std::string_view LocalizedSwitchEnglishName(int group) {
    if (group < 0 || group >= kLocalizedSwitchGroups) return {};
    return kSwitchEnglish[group];
}

int FindLocalizedFormatSwitch(std::u16string_view name) {
    const auto& list = SwitchLookupList();
    auto it = std::lower_bound(list.begin(), list.end(), name,
                               [](const SwitchLookup& e, std::u16string_view n) { return e.name < n; });
    // The English names are not in this list: Arabisch gives 2, but Arabic gives -1.
    if (it == list.end() || it->name != name) return -1;
    return it->group;
}

int FindShapeProperty(std::string_view name) {
    std::size_t lo = 0;
    std::size_t hi = kShapeProperties.size();
    // A match, if there is one, lies in [lo, hi). For "pib" mid goes 12, 18, 15, 17, and entry 17
    // gives 260.
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const int c = CompareNoCase(kShapeProperties[mid].name, name);
        if (c == 0) return kShapeProperties[mid].number;
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return -1;
}

namespace {

// Searched from the last entry to the first; null when the number is unknown.
const ShapeProperty* ShapePropertyByNumber(int number) {
    for (auto it = kShapeProperties.rbegin(); it != kShapeProperties.rend(); ++it) {
        if (it->number == number) return &*it;
    }
    return nullptr;
}

}  // namespace

std::string_view ShapePropertyName(int number) {
    const ShapeProperty* property = ShapePropertyByNumber(number);
    return property ? property->name : std::string_view();
}

// The fallback is also what the table stores for properties without a default, so the result does
// not tell whether the number is known: 900 gives 114305, while 260 and an unknown number give the
// same value. ShapePropertyName tells them apart, being empty only for the unknown one.
DWORD ShapePropertyDefault(int number) {
    const ShapeProperty* property = ShapePropertyByNumber(number);
    return property ? property->defaultValue : kNoShapePropertyDefault;
}

// ---------------------------------------------------------------------------------------------
// Date and time formats

namespace {

constexpr std::string_view kGenericFormats[] = {
    "ddddd", "dddddd", "dd MMMM yyyy", "dd/MM/yy", "yyyy-MM-dd", "dd-MMM-yy", "dd.MM.yyyy",
    "dd MMM. yy", "MMMM yy", "MMM-yy", "dd/MM/yyyy HH:mm", "dd/MM/yyyy HH:mm:ss",
    "dd/MM/yyyy HH:mm tt", "dd/MM/yyyy HH:mm:ss tt", "dddd, dd MMMM yyyy, HH:mm",
    "dddd, dd MMMM yyyy, hh:mm tt", "dddd, dd MMMM yyyy, HH:mm:ss", "dddd, dd MMMM yyyy, hh:mm:ss tt",
    "HH:mm", "HH:mm:ss", "h:mm tt", "h:mm:ss tt"};
constexpr std::string_view kUsFormats[] = {
    "ddddd", "dddddd", "MMMM dd, yyyy", "dd MMMM yyyy", "M/dd/yy", "yyyy-MM-dd", "dd-MMM-yy",
    "M.dd.yyyy", "MMM. dd, yy", "MMMM yy", "M/dd/yyyy HH:mm", "M/dd/yyyy HH:mm:ss",
    "M/dd/yyyy HH:mm tt", "M/dd/yyyy HH:mm:ss tt", "dddd, MMMM dd, yyyy, HH:mm",
    "dddd, MMMM dd, yyyy, hh:mm tt", "dddd, MMMM dd, yyyy, HH:mm:ss", "dddd, MMMM dd, yyyy, hh:mm:ss tt",
    "HH:mm", "HH:mm:ss", "h:mm tt", "h:mm:ss tt"};
constexpr std::string_view kFrenchFormats[] = {
    "ddddd", "dddddd", "dd/MM/yy", "'le' dd/MM/yy", "dd/MM/yyyy", "'le' dd/MM/yyyy", "dd.MM.yyyy",
    "dd.MM.yy", "yy-MM-dd", "dddd d MMMM yyyy", "'le' d MMMM yyyy", "dddd, 'le' d MMMM yyyy",
    "'le' dddd d MMMM yyyy", "d MMMM, yyyy", "dd-MMM-yyyy", "dd-MMM-yy", "MMMM yyyy",
    "dd/MM/yyyy HH:mm:ss", "dddd, d MMMM yyyy HH:mm:ss", "dddd, d MMMM yyyy HH:mm", "dddd, hh:mm",
    "d MMMM yyyy, hh:mm", "dd-MMM-yy, hh:mm", "dddd, dd-MMM-yy hh:mm", "dd-MMM-yy, HH:mm",
    "dd-MMM-yy, HH:mm:ss", "dddd d MMMM yyyy, hh:mm", "dddd d MMMM yyyy, hh:mm:ss",
    "HH:mm", "HH:mm:ss", "hh 'h' mm"};

// Ties the lengths written out in kFormatSets to the lists; the third number of each row there is
// not checked.
static_assert(std::size(kGenericFormats) == 22 && std::size(kUsFormats) == 22 && std::size(kFrenchFormats) == 31);

// Each row holds a list, its length and the index of its first time-only format: HH:mm is entry 18
// in the first two lists and entry 28 in the French one. The formats from there to the end have no
// date part, so a new date format belongs before that index, and the index must move with it.
// DateFormatSet returns row numbers, so the order of rows matters too.
const DateTimeFormatSet kFormatSets[kDateFormatSets] = {
    {kGenericFormats, 22, 18},
    {kUsFormats, 22, 18},
    {kFrenchFormats, 31, 28},
};

constexpr LANGID kConstsLangFrench = 12;
constexpr LANGID kLangEnglishUs = 1033;

}  // namespace

int DateFormatSet(LANGID language) {
    // French is matched by primary language, so 1036 and 3084 both give 2. US English needs the
    // whole number: 2057, also English, falls through to 0.
    if ((language & 0x3FF) == kConstsLangFrench) return 2;
    if (language == kLangEnglishUs) return 1;
    return 0;
}

const DateTimeFormatSet& BuiltInDateTimeFormats(int set) {
    // A bad index falls back to the general set, so the returned reference always names an
    // existing row.
    if (set < 0 || set >= kDateFormatSets) set = 0;
    return kFormatSets[set];
}
