/*
 * Checks the shell's text helpers, mostly through tables of inputs and expected results: language
 * tags and ids, code pages, Base64 and some small conversions. The two language tables are also
 * checked themselves, because the lookup by tag depends on their order. The tests do not build on
 * one another.
 */
#include "shell/TextHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(LanguageTags, TagsAndIds) {
    struct Row {
        const char* tag;
        int id;
    };
    // An unknown region still gives the language's id ("en-XX" is 1033), and plain digits are
    // taken as the id itself. Mixed text such as "12ab", wrong case and unknown languages give 0.
    const Row rows[] = {
        {"en-US", 1033}, {"en-XX", 1033}, {"1049", 1049},   {"12ab", 0},       {"", 0},
        {"EN-us", 0},    {"e-US", 0},     {"ko-KR", 1042},  {"kok-IN", 1111},  {"es-ES-ts", 1034},
        {"fr", 1036},    {"la-Latn", 1142}, {"zz-ZZ", 0},   {"sh", 1050},
    };
    for (const Row& row : rows)
        EXPECT_EQ(LanguageIdFromTag(row.tag), row.id) << row.tag;
    EXPECT_EQ(LanguageTagFromId(2057), "en-GB");
    EXPECT_EQ(LanguageTagFromId(9225), "en-CB");
    // An id without a tag becomes its decimal digits, the kind of text that LanguageIdFromTag
    // accepts in "1049".
    EXPECT_EQ(LanguageTagFromId(123456), "123456");
}

TEST(LanguageTags, EveryRowIsFoundByItsOwnTag) {
    // The binary search relies on exact byte order; a misplaced row ("kok-IN" before "ko-KR")
    // hides its neighbours.
    for (const auto* table : {&LanguageTagTable(), &PrimaryLanguageTable()}) {
        EXPECT_TRUE(std::is_sorted(table->begin(), table->end(),
                                   [](const LanguageTagRow& a, const LanguageTagRow& b) { return a.tag < b.tag; }));
    }
    // The counts catch a lost row, which the loop below would pass over in silence.
    EXPECT_EQ(LanguageTagTable().size(), 175u);
    EXPECT_EQ(PrimaryLanguageTable().size(), 71u);
    for (const LanguageTagRow& row : LanguageTagTable())
        EXPECT_EQ(LanguageIdFromTag(row.tag), row.id) << row.tag;
}

TEST(CodePages, CharactersAndRuns) {
    struct Row {
        char16_t c;
        UINT page;
    };
    // The 7 handed in below is no real result of the other rows, so a 7 here means that the
    // character has no page of its own and the fallback came back.
    const Row rows[] = {{u'a', 1252},  {0x20AC, 1252}, {0x0100, 1257}, {0x0110, 1252}, {0x0103, 1250},
                        {0x0108, 7},   {0x011E, 1254}, {0x03B1, 1253}, {0x0416, 1251}, {0x05D0, 1255},
                        {0x0628, 1256}, {0x4E00, 7},   {0x00A0, 1252}};
    for (const Row& row : rows)
        EXPECT_EQ(CodePageOfChar(row.c, 7), row.page) << static_cast<int>(row.c);
    // The last argument turns the no-break space from 1252 to the fallback.
    EXPECT_EQ(CodePageOfChar(0x00A0, 7, true), 7u);

    // A run ends at the index just past it: the first word fills 0 to 2, the space 3 and the
    // second word 4 to 6. The space does not join its Cyrillic neighbours but forms a 1252 run.
    const CodePageRuns runs = SplitTextByCodePage(u"Мир мир");
    EXPECT_EQ(runs.codePages, (std::vector<UINT>{1251, 1252, 1251}));
    EXPECT_EQ(runs.runEnds, (std::vector<int>{3, 4, 7}));
    EXPECT_EQ(runs.bytes, "\xCC\xE8\xF0 \xEC\xE8\xF0");
}

TEST(TextHelpers, Base64) {
    struct Row {
        const char* in;
        std::string out;
    };
    // Bad input empties the whole text instead of leaving a partial result: a length not divisible
    // by four, padding in the middle, a foreign character or data after the padding.
    const Row rows[] = {{"QUJD", "ABC"}, {"QUI=", "AB"}, {"QQ==", "A"}, {"QUJ", ""},
                        {"QU=D", ""},    {"QU!D", ""},   {"QQ==QUJD", ""}, {"", ""}};
    for (const Row& row : rows) {
        std::string text = row.in;
        DecodeBase64(text);
        EXPECT_EQ(text, row.out) << row.in;
    }
}

TEST(TextHelpers, SmallConversions) {
    EXPECT_EQ(EscapeAmpersands("Save & Close"), "Save && Close");
    EXPECT_EQ(EscapeAmpersands("-"), "- ");
    EXPECT_EQ(EscapeAmpersands("--"), "--");

    // The conversion works in place, hence the array; the count of 6 leaves out the terminating
    // zero.
    char mac[] = "\x80\x8E\xA5\xD2\xF0z";
    MacRomanToAnsi(mac, 6);
    EXPECT_EQ(std::string(mac), "\xC4\xE9\xA5\xD2\xF0z");  // Ä, é; unmapped bytes stay

    const std::string guid = NewGuidText();
    ASSERT_EQ(guid.size(), 36u);
    EXPECT_EQ(guid[8], '-');
    // Index 14 holds the version digit, which is 4 for a random UUID.
    EXPECT_EQ(guid[14], '4');
    EXPECT_NE(guid, NewGuidText());

    // The locale's separator is not fixed here, so the test only asks that comma and point, at
    // indexes 1 and 3, became the same character.
    const std::string number = UseLocaleDecimalSeparator("1,5.25");
    EXPECT_EQ(number.size(), 6u);
    EXPECT_EQ(number[1], number[3]);
}

}  // namespace
