#include "framework/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/Utf8.h"

namespace {

TEST(CompareLocale, PushMapsLanguagesAndPopRestores) {
    ASSERT_EQ(CurrentCompareLocale(), kInitialCompareLocale);
    struct Row {
        DWORD pushed, current;
    };
    const Row rows[] = {{0, 1033}, {7, 1031}, {1049, 1049}, {118, 1033}, {118 + 1024, 1033}, {147, 1033},
                        {146, 1170}, {0x0C0C, 0x0C0C}};
    for (const Row& r : rows) {
        PushCompareLocale(1036);
        PushCompareLocale(r.pushed);
        EXPECT_EQ(CurrentCompareLocale(), r.current) << r.pushed;
        PopCompareLocale();
        EXPECT_EQ(CurrentCompareLocale(), 1036u);
        PopCompareLocale();
    }
    EXPECT_EQ(CurrentCompareLocale(), kInitialCompareLocale);
    PopCompareLocale();  // an unpaired pop leaves the locale alone
    EXPECT_EQ(CurrentCompareLocale(), kInitialCompareLocale);
}

TEST(CompareLocale, StringSortCountsHyphensAndCaseRulesFollowTheLocale) {
    ScopedCompareLocale english(1033);
    std::vector<std::string> words = {"coop", "cook", "co-op"};
    std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return CompareLocale(a.c_str(), b.c_str()) < 0;
    });
    EXPECT_EQ(words, (std::vector<std::string>{"co-op", "cook", "coop"}));
    EXPECT_EQ(CompareLocaleIgnoreCaseW(u"\u00C4BC", u"\u00E4bc"), 0);
    EXPECT_NE(CompareLocaleW(u"\u00C4BC", u"\u00E4bc"), 0);
    EXPECT_EQ(CompareTextW(u"Stra\u00DFe", u"STRA\u00DFE"), 0);
    EXPECT_EQ(CompareStrLocale("abc", "abd"), -1);
    EXPECT_EQ(CompareStrLocaleIgnoreCase("ABD", "abc"), 1);
    // The first n characters, never beyond a shorter text.
    EXPECT_EQ(CompareLocaleN("abcX", "abcY", 3), 0);
    EXPECT_NE(CompareLocaleNW(u"ab", u"abc", 3), 0);
    EXPECT_EQ(CompareLocaleIgnoreCaseN("ABCx", "abcy", 3), 0);

    ScopedCompareLocale turkish(1055);
    EXPECT_EQ(UpperCaseW(u"i"), u"\u0130");
    EXPECT_EQ(LowerCaseCharW(u'I'), u'\u0131');
}

TEST(Compare, OrdinalAndAscii) {
    EXPECT_LT(CompareTextCase("abc", "abd"), 0);
    EXPECT_GT(CompareTextCase("\xE9", "z"), 0);  // bytes compare unsigned
    EXPECT_EQ(CompareTextCaseN("abcX", "abcY", 3), 0);
    EXPECT_EQ(CompareTextCaseN("x", "y", 0), 0);
    EXPECT_LT(CompareTextCaseN("ab", "abc", 5), 0);
    EXPECT_GT(CompareTextCaseW(u"\uFFFF", u"a"), 0);
    EXPECT_EQ(CompareTextIgnoreCase("Hello", "hELLO"), 0);
    EXPECT_NE(CompareTextIgnoreCase("\xC9", "\xE9"), 0);  // only a-z fold
    EXPECT_EQ(CompareTextIgnoreCaseN("abcQ", "ABCr", 3), 0);
    EXPECT_EQ(CompareStrIgnoreCase("ABC", "abcde"), -2);
    EXPECT_TRUE(SameTextW(u"Caf\u00E9", u"CAF\u00C9"));
    EXPECT_FALSE(SameTextW(u"ab", u"abc"));
    EXPECT_TRUE(StartsTextW(u"Hello world", u"HELLO"));
    EXPECT_FALSE(StartsTextW(u"He", u"Hello"));
    EXPECT_TRUE(SameBytes("abcdefg", "abcdefX", 6));
    EXPECT_FALSE(SameBytes("abcdefg", "abcdefX", 7));
}

TEST(CaseTests, CapitalizationAndMixedCase) {
    ScopedCompareLocale english(1033);
    struct Row {
        const char* text;
        bool capitalized, allCapitalized, mixed, anyMixed;
    };
    // HasMixedCase is a word test: on a phrase it sees all of its letters.
    const Row rows[] = {
        {"Paris", true, true, false, false},  {"PAris", false, false, true, true},
        {"pARIS", false, false, true, true},  {"eMail", false, false, true, true},
        {"McAdam", false, false, true, true}, {"New York", false, true, true, false},
        {"New  York", false, false, true, false}, {"", false, false, false, false},
        {"O'Neil-Smith", false, true, true, false}, {"the iPhone", false, false, true, true},
        {"ABC", false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        std::u16string wide = Utf8ToWide(r.text);
        EXPECT_EQ(IsCapitalized(r.text), r.capitalized);
        EXPECT_EQ(IsCapitalizedW(wide), r.capitalized);
        EXPECT_EQ(AllWordsCapitalized(r.text), r.allCapitalized);
        EXPECT_EQ(AllWordsCapitalizedW(wide), r.allCapitalized);
        EXPECT_EQ(HasMixedCase(r.text), r.mixed);
        EXPECT_EQ(HasMixedCaseW(wide), r.mixed);
        EXPECT_EQ(AnyWordMixedCase(r.text), r.anyMixed);
        EXPECT_EQ(AnyWordMixedCaseW(wide), r.anyMixed);
    }
}

TEST(CaseTests, MappingAndClasses) {
    ScopedCompareLocale english(1033);
    EXPECT_EQ(UpperCase("abc"), "ABC");
    EXPECT_EQ(LowerCaseAscii("AbC\xC9"), "abc\xC9");
    EXPECT_EQ(UpCaseAscii('q'), 'Q');
    EXPECT_TRUE(IsUpperCharW(u'\u00C9'));
    EXPECT_TRUE(IsLowerCharW(u'\u00E9'));
    EXPECT_FALSE(IsUpperCharW(u'1'));
    EXPECT_TRUE(IsAlphaChar('\xE9'));  // é in the locale's page 1252
    EXPECT_FALSE(IsAlphaChar('1'));
    EXPECT_TRUE(IsAlphaNumChar('1'));
    EXPECT_EQ(MatchCase(u'A', u'b'), u'B');
    EXPECT_EQ(MatchCase('a', 'B'), 'b');
    EXPECT_TRUE(IsUpperCaseW(u"ABC 1"));
    EXPECT_FALSE(IsLowerCase("abC"));
    EXPECT_EQ(BaseCharW(u'\u00E9'), u'e');
    EXPECT_EQ(BaseCharW(u'x'), u'x');
}

TEST(TextFunctions, SearchingAndEditing) {
    EXPECT_EQ(ReplaceText("aaa", "aa", "b"), "ab");
    EXPECT_EQ(ReplaceText("aaa", "aa", "a"), "aa");  // replaced text is not scanned again
    EXPECT_EQ(ReplaceText("a.b.c", ".", "::"), "a::b::c");
    EXPECT_EQ(ReplaceText("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceTextW(u"x--y--", u"--", u"-"), u"x-y-");
    EXPECT_EQ(TrimSpaces("  \ta b\t  "), "\ta b\t");
    EXPECT_EQ(TrimSpacesW(u"   "), u"");
    EXPECT_EQ(RemoveAmpersandsW(u"&Save && &Exit&"), u"Save & Exit");
    EXPECT_EQ(PosText("lo", "hello"), 4);
    EXPECT_EQ(PosText("", "hello"), 0);
    EXPECT_EQ(PosW(u"z", u"hello"), 0);
    EXPECT_EQ(PosCharW(u"hello", u'l'), 3);
    EXPECT_EQ(ScanByte("abc", 'c', 3), 2);
    EXPECT_EQ(ScanByte("abc", 'c', 0), -1);
    const char* text = "abc";
    EXPECT_EQ(FindCharZ(text, '\0'), text + 3);
    EXPECT_EQ(FindTextZ(text, ""), nullptr);
    EXPECT_EQ(FindTextZ(text, "bc"), text + 1);
    EXPECT_EQ(LastDelimiterW("/.", u"a/b.c/d"), 6);
    EXPECT_EQ(LastDelimiterW("/", u"abc"), 0);
    EXPECT_EQ(CopyFrom("hello", 4), "lo");
    EXPECT_EQ(CopyFromW(u"hello", 9), u"");
    EXPECT_EQ(LeftW(u"hello", 9), u"hello");
    std::string s("ab\0cd", 5);
    SetLengthToNul(s);
    EXPECT_EQ(s, "ab");
    DeleteLastChar(s);
    DeleteFirstChar(s);
    DeleteFirstChar(s);
    EXPECT_EQ(LastChar(s), '\0');
    EXPECT_EQ(RemoveCharW(u"a-b-c", u'-'), u"abc");
    EXPECT_EQ(ReplaceChar("a-b", '-', '+'), "a+b");
}

TEST(TextFunctions, MemoryHelpers) {
    char a[] = "0123456789";
    char b[] = "abcdefghij";
    SwapMem(a, b, 10);
    EXPECT_STREQ(a, "abcdefghij");
    EXPECT_STREQ(b, "0123456789");
    std::int32_t v[5] = {1, 2, 3, 4, 5};
    MoveDwords(v, v + 1, 4);  // overlapping, target after source
    EXPECT_EQ(std::vector<int>(v, v + 5), (std::vector<int>{1, 1, 2, 3, 4}));
    std::uint16_t w[3] = {};
    FillWords(w, 3, 0xBEEF);
    EXPECT_EQ(w[2], 0xBEEF);
}

}  // namespace
