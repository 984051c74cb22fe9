/*
 * Maps between LCIDs, locale names and ICU locales through two constant tables: one of locale
 * rows, and one of names built from it at compile time. Both are searched by bisection, so their
 * order is checked when the program is built. Lookups by number go through FindLocale, which first
 * replaces the default ids with the user's locale; lookups by name go through LcidFromName, which
 * shortens a name until something matches. The user's locale comes from the environment on first
 * use and is kept in an atomic until ForgetUserLocale clears it. The global functions at the end
 * wrap these lookups and add the buffer checks and error codes.
 */
#include "platform/nls/Lcid.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/Kernel.h"
#include "platform/core/Ascii.h"

namespace platform::nls {
namespace {

// ANSI and OEM page pairs of the language groups.
#define WEST 1252, 850
#define WEST_US 1252, 437
#define CENTRAL 1250, 852
#define CYRILLIC 1251, 866
#define ARABIC 1256, 720
#define BALTIC 1257, 775
// Each of these macros fills the last two fields of a row, ansiPage and then oemPage. The 0 here
// is what makes AnsiPageOfLocale fall back to GetACP().
#define UNICODE_ONLY 0, 1

// A new row must go in at its place by LCID, since RowOf bisects the table. The order also settles
// ties: where two rows of a language rank alike, DefaultRowOfLanguage takes the one that stands
// first. The first row has an empty name and gets no tag, so LcidFromName does not find it.
constexpr LocaleRow kRows[] = {
    {0x007F, "", nullptr, "en_US_POSIX", WEST_US},
    {0x0401, "ar-SA", nullptr, nullptr, ARABIC},
    {0x0402, "bg-BG", nullptr, nullptr, CYRILLIC},
    {0x0403, "ca-ES", "ca-AD", nullptr, WEST},
    {0x0404, "zh-TW", nullptr, "zh_Hant_TW", 950, 950},
    {0x0405, "cs-CZ", nullptr, nullptr, CENTRAL},
    {0x0406, "da-DK", nullptr, nullptr, WEST},
    {0x0407, "de-DE", nullptr, nullptr, WEST},
    {0x0408, "el-GR", nullptr, nullptr, 1253, 737},
    {0x0409, "en-US", nullptr, nullptr, WEST_US},
    {0x040A, "es-ES_tradnl", "es-ES-ts", "es_ES@collation=traditional", WEST},
    {0x040B, "fi-FI", nullptr, nullptr, WEST},
    {0x040C, "fr-FR", nullptr, nullptr, WEST},
    {0x040D, "he-IL", nullptr, nullptr, 1255, 862},
    {0x040E, "hu-HU", nullptr, nullptr, CENTRAL},
    {0x040F, "is-IS", nullptr, nullptr, WEST},
    {0x0410, "it-IT", nullptr, nullptr, WEST},
    {0x0411, "ja-JP", nullptr, nullptr, 932, 932},
    {0x0412, "ko-KR", nullptr, nullptr, 949, 949},
    {0x0413, "nl-NL", nullptr, nullptr, WEST},
    {0x0414, "nb-NO", nullptr, nullptr, WEST},
    {0x0415, "pl-PL", nullptr, nullptr, CENTRAL},
    {0x0416, "pt-BR", nullptr, nullptr, WEST},
    {0x0418, "ro-RO", nullptr, nullptr, CENTRAL},
    {0x0419, "ru-RU", nullptr, nullptr, CYRILLIC},
    {0x041A, "hr-HR", nullptr, nullptr, CENTRAL},
    {0x041B, "sk-SK", nullptr, nullptr, CENTRAL},
    {0x041C, "sq-AL", nullptr, nullptr, CENTRAL},
    {0x041D, "sv-SE", nullptr, nullptr, WEST},
    {0x041E, "th-TH", nullptr, nullptr, 874, 874},
    {0x041F, "tr-TR", nullptr, nullptr, 1254, 857},
    {0x0420, "ur-PK", nullptr, nullptr, ARABIC},
    {0x0421, "id-ID", nullptr, nullptr, WEST},
    {0x0422, "uk-UA", nullptr, nullptr, CYRILLIC},
    {0x0423, "be-BY", nullptr, nullptr, CYRILLIC},
    {0x0424, "sl-SI", nullptr, nullptr, CENTRAL},
    {0x0425, "et-EE", nullptr, nullptr, BALTIC},
    {0x0426, "lv-LV", nullptr, nullptr, BALTIC},
    {0x0427, "lt-LT", nullptr, nullptr, BALTIC},
    {0x0428, "tg-Cyrl-TJ", "tg-TJ-Cyrl", "tg_TJ", CYRILLIC},
    {0x0429, "fa-IR", nullptr, nullptr, ARABIC},
    {0x042A, "vi-VN", nullptr, nullptr, 1258, 1258},
    {0x042B, "hy-AM", nullptr, nullptr, UNICODE_ONLY},
    {0x042C, "az-Latn-AZ", "az-AZ-Latn", "az_Latn_AZ", 1254, 857},
    {0x042D, "eu-ES", nullptr, nullptr, WEST},
    {0x042F, "mk-MK", nullptr, nullptr, CYRILLIC},
    {0x0432, "tn-ZA", nullptr, nullptr, WEST},
    {0x0434, "xh-ZA", nullptr, nullptr, WEST},
    {0x0435, "zu-ZA", nullptr, nullptr, WEST},
    {0x0436, "af-ZA", nullptr, nullptr, WEST},
    {0x0437, "ka-GE", nullptr, nullptr, UNICODE_ONLY},
    {0x0438, "fo-FO", nullptr, nullptr, WEST},
    {0x0439, "hi-IN", nullptr, nullptr, UNICODE_ONLY},
    {0x043A, "mt-MT", nullptr, nullptr, UNICODE_ONLY},
    {0x043E, "ms-MY", nullptr, nullptr, WEST},
    {0x043F, "kk-KZ", nullptr, nullptr, CYRILLIC},
    {0x0440, "ky-KG", nullptr, nullptr, CYRILLIC},
    {0x0441, "sw-KE", nullptr, nullptr, WEST_US},
    {0x0442, "tk-TM", nullptr, nullptr, CENTRAL},
    {0x0443, "uz-Latn-UZ", "uz-UZ-Latn", "uz_Latn_UZ", 1254, 857},
    {0x0444, "tt-RU", nullptr, nullptr, CYRILLIC},
    {0x0445, "bn-IN", nullptr, nullptr, UNICODE_ONLY},
    {0x0446, "pa-IN", nullptr, "pa_Guru_IN", UNICODE_ONLY},
    {0x0447, "gu-IN", nullptr, nullptr, UNICODE_ONLY},
    {0x0448, "or-IN", nullptr, nullptr, UNICODE_ONLY},
    {0x0449, "ta-IN", nullptr, nullptr, UNICODE_ONLY},
    {0x044A, "te-IN", nullptr, nullptr, UNICODE_ONLY},
    {0x044B, "kn-IN", nullptr, nullptr, UNICODE_ONLY},
    {0x044C, "ml-IN", nullptr, nullptr, UNICODE_ONLY},
    {0x044D, "as-IN", nullptr, nullptr, UNICODE_ONLY},
    {0x044E, "mr-IN", nullptr, nullptr, UNICODE_ONLY},
    {0x044F, "sa-IN", nullptr, nullptr, UNICODE_ONLY},
    {0x0450, "mn-MN", nullptr, nullptr, CYRILLIC},
    {0x0451, "bo-CN", nullptr, nullptr, UNICODE_ONLY},
    {0x0452, "cy-GB", nullptr, nullptr, WEST},
    {0x0453, "km-KH", nullptr, nullptr, UNICODE_ONLY},
    {0x0454, "lo-LA", nullptr, nullptr, UNICODE_ONLY},
    {0x0456, "gl-ES", nullptr, nullptr, WEST},
    {0x0457, "kok-IN", nullptr, nullptr, UNICODE_ONLY},
    {0x045A, "syr-SY", nullptr, nullptr, UNICODE_ONLY},
    {0x045B, "si-LK", nullptr, nullptr, UNICODE_ONLY},
    {0x045D, "iu-Cans-CA", "iu-CA-Cans", "iu_CA", UNICODE_ONLY},
    {0x045E, "am-ET", nullptr, nullptr, UNICODE_ONLY},
    {0x0461, "ne-NP", nullptr, nullptr, UNICODE_ONLY},
    {0x0462, "fy-NL", nullptr, nullptr, WEST},
    {0x0463, "ps-AF", nullptr, nullptr, UNICODE_ONLY},
    {0x0464, "fil-PH", nullptr, nullptr, WEST_US},
    {0x0465, "dv-MV", "div-MV", nullptr, UNICODE_ONLY},
    {0x0468, "ha-Latn-NG", "ha-NG-Latn", "ha_NG", WEST_US},
    {0x046A, "yo-NG", nullptr, nullptr, WEST_US},
    {0x046B, "quz-BO", nullptr, "qu_BO", WEST},
    {0x0476, "la-Latn", nullptr, "la", WEST},
    {0x0478, "ii-CN", nullptr, nullptr, UNICODE_ONLY},
    {0x0480, "ug-CN", nullptr, nullptr, ARABIC},
    {0x0481, "mi-NZ", nullptr, nullptr, UNICODE_ONLY},
    {0x0804, "zh-CN", nullptr, "zh_Hans_CN", 936, 936},
    {0x0807, "de-CH", nullptr, nullptr, WEST},
    {0x0809, "en-GB", nullptr, nullptr, WEST},
    {0x080A, "es-MX", nullptr, nullptr, WEST},
    {0x080C, "fr-BE", nullptr, nullptr, WEST},
    {0x0810, "it-CH", nullptr, nullptr, WEST},
    {0x0813, "nl-BE", nullptr, nullptr, WEST},
    {0x0814, "nn-NO", nullptr, nullptr, WEST},
    {0x0816, "pt-PT", nullptr, nullptr, WEST},
    {0x081A, "sr-Latn-CS", "sr-SP-Latn", "sr_Latn_RS", CENTRAL},
    {0x081D, "sv-FI", nullptr, nullptr, WEST},
    {0x0820, "ur-IN", nullptr, nullptr, ARABIC},
    {0x082C, "az-Cyrl-AZ", "az-AZ-Cyrl", "az_Cyrl_AZ", CYRILLIC},
    {0x083B, "se-SE", nullptr, nullptr, WEST},
    {0x083C, "ga-IE", nullptr, nullptr, WEST},
    {0x083E, "ms-BN", nullptr, nullptr, WEST},
    {0x0843, "uz-Cyrl-UZ", "uz-UZ-Cyrl", "uz_Cyrl_UZ", CYRILLIC},
    {0x0851, "bo-BT", nullptr, nullptr, UNICODE_ONLY},
    {0x085F, "tzm-Latn-DZ", "ber-DZ", "kab_DZ", WEST},
    {0x086B, "quz-EC", nullptr, "qu_EC", WEST},
    {0x0C01, "ar-EG", nullptr, nullptr, ARABIC},
    {0x0C04, "zh-HK", nullptr, "zh_Hant_HK", 950, 950},
    {0x0C07, "de-AT", nullptr, nullptr, WEST},
    {0x0C09, "en-AU", nullptr, nullptr, WEST},
    {0x0C0A, "es-ES", nullptr, nullptr, WEST},
    {0x0C0C, "fr-CA", nullptr, nullptr, WEST},
    {0x0C1A, "sr-Cyrl-CS", "sr-SP-Cyrl", "sr_Cyrl_RS", 1251, 855},
    {0x0C6B, "quz-PE", nullptr, "qu_PE", WEST},
    {0x1001, "ar-LY", nullptr, nullptr, ARABIC},
    {0x1004, "zh-SG", nullptr, "zh_Hans_SG", 936, 936},
    {0x1007, "de-LU", nullptr, nullptr, WEST},
    {0x1009, "en-CA", nullptr, nullptr, WEST},
    {0x100A, "es-GT", nullptr, nullptr, WEST},
    {0x100C, "fr-CH", nullptr, nullptr, WEST},
    {0x101A, "hr-BA", nullptr, nullptr, CENTRAL},
    {0x1401, "ar-DZ", nullptr, nullptr, ARABIC},
    {0x1404, "zh-MO", nullptr, "zh_Hant_MO", 950, 950},
    {0x1407, "de-LI", nullptr, nullptr, WEST},
    {0x1409, "en-NZ", nullptr, nullptr, WEST},
    {0x140A, "es-CR", nullptr, nullptr, WEST},
    {0x140C, "fr-LU", nullptr, nullptr, WEST},
    {0x1801, "ar-MA", nullptr, nullptr, ARABIC},
    {0x1809, "en-IE", nullptr, nullptr, WEST},
    {0x180A, "es-PA", nullptr, nullptr, WEST},
    {0x180C, "fr-MC", nullptr, nullptr, WEST},
    {0x1C01, "ar-TN", nullptr, nullptr, ARABIC},
    {0x1C09, "en-ZA", nullptr, nullptr, WEST_US},
    {0x1C0A, "es-DO", nullptr, nullptr, WEST},
    {0x2001, "ar-OM", nullptr, nullptr, ARABIC},
    {0x2009, "en-JM", nullptr, nullptr, WEST},
    {0x200A, "es-VE", nullptr, nullptr, WEST},
    {0x2401, "ar-YE", nullptr, nullptr, ARABIC},
    {0x2409, "en-029", "en-CB", "en_029", WEST},
    {0x240A, "es-CO", nullptr, nullptr, WEST},
    {0x2801, "ar-SY", nullptr, nullptr, ARABIC},
    {0x2809, "en-BZ", nullptr, nullptr, WEST},
    {0x280A, "es-PE", nullptr, nullptr, WEST},
    {0x2C01, "ar-JO", nullptr, nullptr, ARABIC},
    {0x2C09, "en-TT", nullptr, nullptr, WEST},
    {0x2C0A, "es-AR", nullptr, nullptr, WEST},
    {0x3001, "ar-LB", nullptr, nullptr, ARABIC},
    {0x3009, "en-ZW", nullptr, nullptr, WEST_US},
    {0x300A, "es-EC", nullptr, nullptr, WEST},
    {0x3401, "ar-KW", nullptr, nullptr, ARABIC},
    {0x3409, "en-PH", nullptr, nullptr, WEST_US},
    {0x340A, "es-CL", nullptr, nullptr, WEST},
    {0x3801, "ar-AE", nullptr, nullptr, ARABIC},
    {0x380A, "es-UY", nullptr, nullptr, WEST},
    {0x3C01, "ar-BH", nullptr, nullptr, ARABIC},
    {0x3C0A, "es-PY", nullptr, nullptr, WEST},
    {0x4001, "ar-QA", nullptr, nullptr, ARABIC},
    {0x4009, "en-IN", nullptr, nullptr, WEST_US},
    {0x400A, "es-BO", nullptr, nullptr, WEST},
    {0x4409, "en-MY", nullptr, nullptr, WEST_US},
    {0x440A, "es-SV", nullptr, nullptr, WEST},
    {0x4809, "en-SG", nullptr, nullptr, WEST_US},
    {0x480A, "es-HN", nullptr, nullptr, WEST},
    {0x4C0A, "es-NI", nullptr, nullptr, WEST},
    {0x500A, "es-PR", nullptr, nullptr, WEST},
    {0x540A, "es-US", nullptr, nullptr, WEST},
};

#undef WEST
#undef WEST_US
#undef CENTRAL
#undef CYRILLIC
#undef ARABIC
#undef BALTIC
#undef UNICODE_ONLY

// Names that are no row's name or alias: language-only names whose default is not the first
// row of that language, and script names.
constexpr TagRow kExtraTags[] = {
    {"no", 0x0414},      {"zh", 0x0804},      {"zh-Hans", 0x0804}, {"zh-Hant", 0x0404},
    {"sr-Latn", 0x081A}, {"sr-Cyrl", 0x0C1A}, {"sr-Latn-RS", 0x081A}, {"sr-Cyrl-RS", 0x0C1A},
    {"pt", 0x0416},
};

// Case-insensitive ASCII order; "_" counts as "-".
constexpr int CompareTags(std::string_view a, std::string_view b) {
    // Only the common length is compared here. Since "_" is read as "-" and case is folded,
    // "de_DE" and "DE-de" are both equal to "de-DE".
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        char x = a[i] == '_' ? '-' : LowerAscii(a[i]);
        char y = b[i] == '_' ? '-' : LowerAscii(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one name is the beginning of the other, the shorter sorts first: "sr" comes before
    // "sr-Latn".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Gives the exact size of kTags, so its conditions must match those that fill the array below. If
// it counted too few, the fill would run past the array and the build would stop; if too many,
// empty entries with a null tag would be left over.
constexpr std::size_t CountTags() {
    std::size_t n = std::size(kExtraTags);
    for (const auto& r : kRows)
        n += (r.name[0] ? 1 : 0) + (r.alias ? 1 : 0);
    return n;
}

// The tag table, sorted while the program is built.
constexpr auto kTags = [] {
    std::array<TagRow, CountTags()> tags{};
    std::size_t n = 0;
    for (const auto& r : kRows) {
        // Leaves out the row with the empty name, just as CountTags does.
        if (r.name[0])
            tags[n++] = {r.name, r.lcid};
        if (r.alias)
            tags[n++] = {r.alias, r.lcid};
    }
    for (const auto& t : kExtraTags)
        tags[n++] = t;
    // The order must come from CompareTags, because LcidFromName bisects with the same comparison.
    // With plain string order, names that differ in case or in "_" could be missed.
    std::sort(tags.begin(), tags.end(),
              [](const TagRow& a, const TagRow& b) { return CompareTags(a.tag, b.tag) < 0; });
    return tags;
}();

// The comparison is strict, so a repeated LCID fails as well as one out of order.
constexpr bool RowsAscend() {
    for (std::size_t i = 1; i < std::size(kRows); ++i)
        if (kRows[i - 1].lcid >= kRows[i].lcid)
            return false;
    return true;
}
// Comparing neighbours is enough, because kTags is already sorted and equal names stand side by
// side. Equal means equal to CompareTags: "zh-hans" and "zh_Hans" would count as a duplicate.
constexpr bool TagsUnique() {
    for (std::size_t i = 1; i < kTags.size(); ++i)
        if (CompareTags(kTags[i - 1].tag, kTags[i].tag) == 0)
            return false;
    return true;
}
static_assert(RowsAscend(), "locale rows must ascend by LCID");
static_assert(TagsUnique(), "a locale name is listed twice");

// Exact lookup without any fallback: the defaults, sort ids and bare languages are dealt with in
// FindLocale. The pointer refers to the constant table and stays valid for the whole run.
const LocaleRow* RowOf(LCID lcid) {
    // Runs of calls ask for one locale: the last answer is kept at hand.
    thread_local LCID lastLcid = 0;
    // The pointer, not the LCID, tells whether an answer is stored, so a first call with 0 is not
    // taken for a hit. One copy per thread means no locking is needed.
    thread_local const LocaleRow* lastRow = nullptr;
    if (lastRow && lcid == lastLcid)
        return lastRow;
    // lower_bound gives the first row whose LCID is not below the one asked for. That may be a
    // later row or the end, hence the test for equality that follows.
    auto it = std::lower_bound(std::begin(kRows), std::end(kRows), lcid,
                               [](const LocaleRow& r, LCID id) { return r.lcid < id; });
    const LocaleRow* row = it != std::end(kRows) && it->lcid == lcid ? &*it : nullptr;
    // A miss is not stored, and the last row that was found stays at hand.
    if (row) {
        lastLcid = lcid;
        lastRow = row;
    }
    return row;
}

// The result is a view into the argument: "sr-Latn-CS" gives "sr", and a name without a separator
// comes back whole.
std::string_view LanguageOf(std::string_view name) {
    auto dash = name.find_first_of("-_");
    return dash == std::string_view::npos ? name : name.substr(0, dash);
}

// The default row of a language: "xx-XX" when it exists, else the one with the default
// sublanguage, else the lowest LCID.
const LocaleRow* DefaultRowOfLanguage(std::string_view lang) {
    const LocaleRow* best = nullptr;
    // One worse than the lowest rank below, so the first row of the language is always taken.
    int bestRank = 3;
    for (const auto& r : kRows) {
        std::string_view name = r.name;
        if (CompareTags(LanguageOf(name), lang) != 0)
            continue;
        // Ranks run from 0, the best, to 2. For "es", the row es-ES_tradnl (0x040A) gets 1 for its
        // default sublanguage, es-MX gets 2, and es-ES (0x0C0A) gets 0 and wins. For "en" no row
        // has the form "en-EN", so en-US wins with 1.
        int rank = 2;
        // The language parts compared equal, so they are equally long and the cut falls right at
        // the separator. A remainder of three characters is a separator and a two-letter part.
        std::string_view rest = name.substr(lang.size());
        if (rest.size() == 3 && CompareTags(rest.substr(1), lang) == 0)
            rank = 0;
        else if (SUBLANGID(LANGIDFROMLCID(r.lcid)) == SUBLANG_DEFAULT)
            rank = 1;
        // Strictly less, so that among rows of equal rank the first one, with the lowest LCID, is
        // kept.
        if (rank < bestRank) {
            best = &r;
            bestRank = rank;
        }
    }
    return best;
}

}  // namespace

std::span<const LocaleRow> LocaleRows() { return kRows; }
std::span<const TagRow> TagRows() { return kTags; }

const LocaleRow* FindLocale(LCID lcid) {
    // Keeps the low 16 bits and so drops the sort id: 0x10407 is looked up as 0x0407.
    LANGID lang = LANGIDFROMLCID(lcid);
    // Default ids stand for the user's locale and must be replaced before the table is searched,
    // as they have no rows. UserLcid works by name and does not call back into this function, so
    // there is no recursion.
    if (lang == LOCALE_NEUTRAL || lang == LOCALE_USER_DEFAULT || lang == LOCALE_SYSTEM_DEFAULT ||
        lang == LOCALE_CUSTOM_DEFAULT || lang == MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT))
        lang = LANGIDFROMLCID(UserLcid());
    if (const LocaleRow* row = RowOf(lang))
        return row;
    // A language with a sublanguage that is not in the table fails here, and no relative is put in
    // its place. Only a bare language goes on to the fallbacks.
    if (SUBLANGID(lang) != SUBLANG_NEUTRAL)
        return nullptr;
    // A bare language: its default sublanguage, else any row of that language.
    if (const LocaleRow* row = RowOf(MAKELANGID(PRIMARYLANGID(lang), SUBLANG_DEFAULT)))
        return row;
    // Reached by languages that have no row with the default sublanguage: 0x3C finds nothing at
    // 0x043C and ends at ga-IE, 0x083C. The sublanguage of lang is 0 at this point, so it can be
    // compared directly with a primary language id.
    for (const auto& r : kRows)
        if (PRIMARYLANGID(LANGIDFROMLCID(r.lcid)) == lang)
            return &r;
    return nullptr;
}

const LocaleRow* ResolveLocale(LCID lcid) {
    const LocaleRow* row = FindLocale(lcid);
    if (!row)
        SetLastError(ERROR_INVALID_PARAMETER);
    return row;
}

// Exact names come first, then ever shorter ones, and the ranking of DefaultRowOfLanguage last.
// "zh-Hant-HK" is not in the table, so it is cut to "zh-Hant" and gives 0x0404. "pt" is found in
// kExtraTags and gives 0x0416; the ranking alone would have chosen pt-PT, 0x0816.
LCID LcidFromName(std::string_view name) {
    while (!name.empty()) {
        auto it = std::lower_bound(kTags.begin(), kTags.end(), name,
                                   [](const TagRow& t, std::string_view n) { return CompareTags(t.tag, n) < 0; });
        if (it != kTags.end() && CompareTags(it->tag, name) == 0)
            return it->lcid;
        // Either separator may be cut at, so "de_DE-x" becomes "de_DE". Each pass shortens the
        // name, so the loop ends.
        auto dash = name.find_last_of("-_");
        if (dash == std::string_view::npos)
            break;
        name = name.substr(0, dash);
    }
    // Taken for an empty argument and for one such as "_US", which is cut down to nothing. Without
    // this test an empty language would match the row with the empty name and return 0x007F.
    if (name.empty())
        return 0;
    const LocaleRow* row = DefaultRowOfLanguage(name);
    return row ? row->lcid : 0;
}

icu::Locale IcuLocale(const LocaleRow& row, bool withNative) {
    // The row's own ICU id goes first, as for zh-TW, which becomes "zh_Hant_TW". Other rows use
    // their name, so de-DE becomes "de_DE".
    std::string id = row.icu ? row.icu : row.name;
    std::replace(id.begin(), id.end(), '-', '_');
    icu::Locale locale(id.c_str());
    UErrorCode status = U_ZERO_ERROR;
    // Keywords already in the id, such as the collation of es-ES_tradnl, stay in place next to the
    // ones set here.
    locale.setKeywordValue("calendar", "gregorian", status);
    if (!withNative)
        locale.setKeywordValue("numbers", "latn", status);
    return locale;
}

namespace {

// The user's locale as read from the environment; 0 until it is first asked for. Comparisons,
// case mapping and formatting in the user's locale ask for it on every call.
std::atomic<LCID> g_userLcid{0};

// The first variable that is set and not empty decides. If its language is unknown, the result is
// US English and the later variables are not tried. The result is never 0, which UserLcid needs
// because 0 means "not read yet".
LCID ReadUserLcid() {
    const char* value = nullptr;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = std::getenv(var);
        if (value && *value)
            break;
        // Clears a value that was set but empty, so that after the last variable the test for null
        // below also covers that case.
        value = nullptr;
    }
    constexpr LCID kEnglishUs = 0x0409;
    if (!value)
        return kEnglishUs;
    // "de_DE.UTF-8@euro" → "de_DE"
    std::string_view name(value);
    // Without "." or "@" the search gives npos, and substr keeps the whole name.
    name = name.substr(0, name.find_first_of(".@"));
    // Checked after the cut, so "C.UTF-8" counts as "C".
    if (name.empty() || name == "C" || name == "POSIX")
        return kEnglishUs;
    LCID lcid = LcidFromName(name);
    return lcid ? lcid : kEnglishUs;
}

}  // namespace

// Two threads that arrive together may both read the environment and both store their result,
// which costs time but needs no lock. Relaxed order is enough, because the number stands alone and
// no other data is published through it.
LCID UserLcid() {
    LCID lcid = g_userLcid.load(std::memory_order_relaxed);
    if (lcid == 0) {
        lcid = ReadUserLcid();
        g_userLcid.store(lcid, std::memory_order_relaxed);
    }
    return lcid;
}

// Sets the marker that makes the next UserLcid read the variables again. The row remembered in
// RowOf needs no reset, as it is keyed by LCID and does not depend on the user's locale.
void ForgetUserLocale() { g_userLcid.store(0, std::memory_order_relaxed); }

UINT AnsiPageOfLocale(const LocaleRow& row, DWORD flags) {
    // The flag wins even when the row has a page of its own. For hi-IN, whose page is 0, the
    // result is GetACP() with or without it.
    if ((flags & LOCALE_USE_CP_ACP) || row.ansiPage == 0)
        return GetACP();
    return row.ansiPage;
}

}  // namespace platform::nls

// ---------------------------------------------------------------------------------------------

using platform::nls::FindLocale;

// User, system and interface language are one and the same here, all taken from UserLcid.
LCID GetUserDefaultLCID() { return platform::nls::UserLcid(); }
LANGID GetUserDefaultLangID() { return LANGIDFROMLCID(platform::nls::UserLcid()); }
LCID GetSystemDefaultLCID() { return platform::nls::UserLcid(); }
LANGID GetSystemDefaultLangID() { return LANGIDFROMLCID(platform::nls::UserLcid()); }
LANGID GetUserDefaultUILanguage() { return LANGIDFROMLCID(platform::nls::UserLcid()); }

BOOL IsValidLocale(LCID locale, DWORD flags) {
    // Only concrete ids are valid here, as in Windows: the default aliases are not.
    const auto* row = FindLocale(locale);
    // FindLocale also answers for aliases and bare languages, so the row's LCID is compared with
    // the one asked for. 0x0400 and 7 may both lead to 0x0407 and are refused, while 0x10407
    // passes because the sort id is dropped on both sides.
    return row && row->lcid == LANGIDFROMLCID(locale) ? TRUE : FALSE;
}

int LCIDToLocaleName(LCID locale, char16_t* name, int cchName, DWORD flags) {
    const auto* row = platform::nls::ResolveLocale(locale);
    if (!row)
        return 0;
    std::size_t len = std::strlen(row->name);
    // A size of 0 asks for the length needed, terminator included, and name may then be null:
    // "de-DE" gives 6.
    if (cchName == 0)
        return static_cast<int>(len + 1);
    // Nothing is written unless the whole name and its terminator fit. A null buffer is an invalid
    // parameter; a negative or short size with a buffer is reported as insufficient.
    if (!name || cchName < 0 || static_cast<std::size_t>(cchName) < len + 1) {
        SetLastError(name ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The names in the table are ASCII, so widening each character is the whole conversion.
    for (std::size_t i = 0; i < len; ++i)
        name[i] = static_cast<char16_t>(row->name[i]);
    name[len] = 0;
    return static_cast<int>(len + 1);
}

LCID LocaleNameToLCID(const char16_t* name, DWORD flags) {
    // Null and the empty string differ: null means the user's locale, the empty string the
    // invariant one.
    if (!name) {
        return GetUserDefaultLCID();
    }
    std::string ascii;
    for (const char16_t* p = name; *p; ++p) {
        // The length is tested before each append, so a name of exactly LOCALE_NAME_MAX_LENGTH
        // characters still passes and one more fails. Refusing values above 0x7F keeps the
        // narrowing below free of loss.
        if (*p > 0x7F || ascii.size() >= LOCALE_NAME_MAX_LENGTH) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        ascii.push_back(static_cast<char>(*p));
    }
    if (ascii.empty())
        return LOCALE_INVARIANT;
    LCID lcid = platform::nls::LcidFromName(ascii);
    // LcidFromName returns 0 when even the language is unknown, so 0 serves as the failure value
    // here, together with the error code.
    if (!lcid)
        SetLastError(ERROR_INVALID_PARAMETER);
    return lcid;
}
