/*
 * Checks the language side of the NLS layer: tags to ids and back, the sorted tables behind those
 * lookups, the user's language taken from the environment, and the translation between charsets,
 * code pages and font signatures. The tests call the Windows-style functions, and the table test
 * also reads the rows directly, since a row out of order would make a lookup miss without any
 * error.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "NlsTesting.h"
#include "platform/nls/Lcid.h"
#include "platform/testing/Testing.h"

namespace {

using nls_testing::ScopedLanguage;

// Widens byte by byte, which is right only for ASCII; language tags hold nothing else.
std::u16string Ascii16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string NameOf(LCID lcid) {
    char16_t buffer[LOCALE_NAME_MAX_LENGTH];
    int n = LCIDToLocaleName(lcid, buffer, LOCALE_NAME_MAX_LENGTH, 0);
    return n ? std::string(buffer, buffer + n - 1) : "<none>";
}

// Every language tag the program's formats and menus use resolves, and the name of its id
// leads back to the same id.
TEST(Lcid, EveryProgramTagResolvesAndRoundTrips) {
    std::istringstream tags(testing_support::ReadFile(testing_support::TestDataPath("nls/language-tags.txt")));
    std::string tag;
    while (std::getline(tags, tag)) {
        SCOPED_TRACE(tag);
        LCID lcid = LocaleNameToLCID(Ascii16(tag).c_str(), 0);
        ASSERT_NE(lcid, 0u);
        // Ids are compared, not names, because a tag may be a short or older spelling: "de" gives
        // 1031, whose name is "de-DE", and that gives 1031 again.
        EXPECT_EQ(LocaleNameToLCID(Ascii16(NameOf(lcid)).c_str(), 0), lcid);
    }
}

TEST(Lcid, NamesGiveTheirWindowsIds) {
    // The low ten bits of an id are the primary language. Both es-ES, 3082 (0x0C0A), and es-ES-ts,
    // 1034 (0x040A), have 0x0A there and differ only in the bits above. An unknown language gives
    // 0, while a known one with an unknown country falls back to its default.
    struct Row {
        const char* name;
        LCID lcid;
    } rows[] = {
        {"af-ZA", 1078},  {"en-US", 1033},     {"en-GB", 2057},     {"en-CB", 9225},  {"es-ES", 3082},
        {"es-ES-ts", 1034}, {"fr-FR", 1036},   {"de-DE", 1031},     {"la-Latn", 1142}, {"ur-IN", 2080},
        {"zh-TW", 1028},  {"sr-SP-Latn", 2074}, {"az-AZ-Cyrl", 2092}, {"ru-RU", 1049}, {"ja-JP", 1041},
        // Other spellings, and the language alone when the country is unknown.
        {"de_de", 1031},  {"EN-us", 1033},     {"de", 1031},        {"de-XX", 1031},  {"es", 3082},
        {"sr", 2074},     {"zh", 2052},        {"pt", 1046},        {"no", 1044},     {"xx-YY", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LocaleNameToLCID(Ascii16(row.name).c_str(), 0), row.lcid);
    }
    EXPECT_EQ(NameOf(1031), "de-DE");
    EXPECT_EQ(NameOf(7), "de-DE");  // a bare language takes its default country
    EXPECT_EQ(NameOf(0x9999), "<none>");
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Ids are looked up by binary search in both tables, so both must stay sorted; a language's
// rows must agree on its primary language id, which catches a mistyped id.
TEST(Lcid, TablesAreSortedUniqueAndConsistent) {
    auto rows = platform::nls::LocaleRows();
    std::map<std::string, WORD> primaryOfLanguage;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        if (i > 0) {
            // Strictly less, so a duplicate id fails as well as a wrong order.
            EXPECT_LT(rows[i - 1].lcid, rows[i].lcid);
        }
        // Compares addresses: the search must end at this very row, not just at one with equal
        // contents.
        EXPECT_EQ(platform::nls::FindLocale(rows[i].lcid), &rows[i]);
        std::string name = rows[i].name;
        std::string language = name.substr(0, name.find('-'));
        // emplace adds only the first row of a language; for later rows it points to that first
        // entry, which the next check compares with. So en-US (0x0409) and en-GB (0x0809) must
        // both give 9.
        auto [it, added] = primaryOfLanguage.emplace(language, PRIMARYLANGID(LANGIDFROMLCID(rows[i].lcid)));
        EXPECT_EQ(it->second, PRIMARYLANGID(LANGIDFROMLCID(rows[i].lcid))) << language;
    }
    // Tags compare without regard to case, "_" as "-".
    auto key = [](std::string tag) {
        for (char& c : tag)
            c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return tag;
    };
    auto tags = platform::nls::TagRows();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        SCOPED_TRACE(tags[i].tag);
        if (i > 0) {
            // Has to use the same folded order as the lookup, because plain byte order would put
            // capitals and "_" elsewhere.
            EXPECT_LT(key(tags[i - 1].tag), key(tags[i].tag));
        }
        // Every tag must lead to an id that has a row in the other table.
        EXPECT_NE(platform::nls::FindLocale(tags[i].lcid), nullptr);
        EXPECT_EQ(platform::nls::LcidFromName(tags[i].tag), tags[i].lcid);
    }
}

TEST(Lcid, UserLanguageComesFromTheEnvironment) {
    // The three strings are the environment values from weakest to strongest: all wins over
    // messages, and messages over lang. The code pages follow from the language alone, so
    // ja_JP.eucJP still gives 932. "C", an unknown language and no setting at all fall back to
    // 1033.
    struct Row {
        const char* lang;
        const char* messages;
        const char* all;
        LCID lcid;
        UINT acp;
        UINT oemcp;
    } rows[] = {
        {"en_US.UTF-8", nullptr, nullptr, 1033, 1252, 437},
        {"de_DE.UTF-8", nullptr, nullptr, 1031, 1252, 850},
        {"de_DE.UTF-8", "ru_RU.UTF-8", nullptr, 1049, 1251, 866},
        {"de_DE.UTF-8", "ru_RU.UTF-8", "fr_FR@euro", 1036, 1252, 850},
        {"ja_JP.eucJP", nullptr, nullptr, 1041, 932, 932},
        {"hi_IN", nullptr, nullptr, 1081, 1252, 437},  // a language written only in Unicode
        {"C", nullptr, nullptr, 1033, 1252, 437},
        {"xx_YY.UTF-8", nullptr, nullptr, 1033, 1252, 437},
        {nullptr, nullptr, nullptr, 1033, 1252, 437},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lang ? row.lang : "(unset)");
        ScopedLanguage language(row.lang, row.messages, row.all);
        EXPECT_EQ(GetUserDefaultLCID(), row.lcid);
        EXPECT_EQ(GetUserDefaultLangID(), LANGIDFROMLCID(row.lcid));
        EXPECT_EQ(GetACP(), row.acp);
        EXPECT_EQ(GetOEMCP(), row.oemcp);
    }
}

TEST(Lcid, CharsetsAndCodePagesTranslateBothWays) {
    struct Row {
        UINT charset;
        UINT page;
    } rows[] = {
        {0, 1252},   {238, 1250}, {204, 1251}, {161, 1253}, {162, 1254}, {177, 1255}, {178, 1256},
        {186, 1257}, {163, 1258}, {222, 874},  {128, 932},  {134, 936},  {129, 949},  {136, 950},
        {77, 10000}, {2, CP_SYMBOL},
    };
    // For these sources the function takes the number itself in its pointer argument and does not
    // read through it; only TCI_SRCFONTSIG passes a real address.
    auto src = [](UINT v) { return reinterpret_cast<DWORD*>(static_cast<std::uintptr_t>(v)); };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.charset);
        CHARSETINFO cs;
        ASSERT_TRUE(TranslateCharsetInfo(src(row.charset), &cs, TCI_SRCCHARSET));
        EXPECT_EQ(cs.ciACP, row.page);
        ASSERT_TRUE(TranslateCharsetInfo(src(row.page), &cs, TCI_SRCCODEPAGE));
        EXPECT_EQ(cs.ciCharset, row.charset);
        // Copied out first, because cs is also the output of the next call.
        DWORD signature[2] = {cs.fs.fsCsb[0], cs.fs.fsCsb[1]};
        ASSERT_TRUE(TranslateCharsetInfo(signature, &cs, TCI_SRCFONTSIG));
        EXPECT_EQ(cs.ciCharset, row.charset);
    }
    CHARSETINFO cs;
    ASSERT_TRUE(TranslateCharsetInfo(src(OEM_CHARSET), &cs, TCI_SRCCHARSET));
    // OEM_CHARSET has no fixed page of its own, so it follows the user's language.
    EXPECT_EQ(cs.ciACP, GetOEMCP());
    ASSERT_TRUE(TranslateCharsetInfo(src(1049), &cs, TCI_SRCLOCALE));
    EXPECT_EQ(cs.ciCharset, RUSSIAN_CHARSET);
    EXPECT_FALSE(TranslateCharsetInfo(src(99), &cs, TCI_SRCCHARSET));
    // 0 is a valid charset, the first row above, but not a valid code page.
    EXPECT_FALSE(TranslateCharsetInfo(src(0), &cs, TCI_SRCCODEPAGE));
}

}  // namespace
