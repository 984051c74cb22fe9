#include "proofing/find/FindMatcher.h"

#include <gtest/gtest.h>

#include "../../files/FileFlowTestSupport.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Time.h"
#include "proofing/find/FindOperations.h"
#include "proofing/find/FindPattern.h"

namespace {

using namespace proofing;

class FindMatching : public ::testing::Test {
protected:
    void SetUp() override {
        InitFindPatterns();
        FindOptions() = 0;
    }
    void TearDown() override {
        FindOptions() = 0;
        ClearFindFormat(FindFormat());
    }

    // The text GetRangeTextW gives for the first match of the pattern in the RTF body searched
    // from the start (or, backward, from the end); "-" when nothing is found.
    std::string First(const std::string& body, const std::u16string& pattern, bool wildcards = true,
                      std::uint8_t options = 0) {
        model::TDoc doc(true);
        EXPECT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi " + body + "}"));
        FindOptions() = options | (wildcards ? kFindWildcards : 0);
        int position = 1;
        if (!CompilePattern(FindRoot(), pattern, position, wildcards, false)) return "error: " + PatternError();
        SearchResult result;
        const bool backward = options & kFindBackward;
        model::DocPosition start{};
        if (backward) {
            start.paragraph = doc.ParagraphCount() - 1;
            start.offset = doc.ParLength(start.paragraph) - 1;
        }
        model::DocPosition origin{doc.ParagraphCount(), 0, 0, 0};
        if (backward) origin = start;
        SearchFrom(doc, start, result, 0, 0, false, origin);
        if (!result.Found) return "-";
        std::u16string text;
        doc.GetMultiParagraphText(model::DocRange{result.SelStart, result.SelEnd}, 0, text);
        return WideToUtf8(text);
    }
    // One paragraph of 10000 "a" and a pattern that backtracks over it for a long time without
    // a match.
    static void LoadLongBacktrackingSearch(model::TDoc& doc) {
        ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi " + std::string(10000, 'a') + "\\par}"));
        FindOptions() = kFindWildcards;
        int position = 1;
        ASSERT_TRUE(CompilePattern(FindRoot(), u"*a*a*a*a*b", position, true, false));
    }
};

TEST_F(FindMatching, LooseAndExactCharacters) {
    struct Row {
        const char* body;
        const char16_t* pattern;
        std::uint8_t options;
        const char* found;
    } rows[] = {
        {"a\\u8211?b\\par", u"a-b", 0, "a\xE2\x80\x93" "b"},       // a hyphen finds an en dash
        {"a\\_b\\par", u"a-b", 0, "a-b"},                              // and a nonbreaking hyphen
        {"a\\~b\\par", u"a b", 0, "a b"},                              // a space finds a nonbreaking space
        {"a\\~b\\par", u"a^sb", 0, "a b"},
        {"a b\\par", u"a^sb", 0, "-"},                                  // a code compares exactly
        {"caf\\'e9\\par", u"cafe", 0, "caf\xC3\xA9"},               // e finds \xC3\xA9
        {"CAF\\'c9\\par", u"cafe", 0, "CAF\xC3\x89"},
        {"caf\\'e9\\par", u"cafe", kFindExactMatch, "-"},
        {"a b\\tab c\\par", u"b^t", 0, "b\t"},                      // a tab only
        {"a b\\tab c\\par", u"a^t", 0, "-"},
        {"\\ldblquote hi\\rdblquote\\par", u"\"hi\"", 0, "\xE2\x80\x9Chi\xE2\x80\x9D"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(First(row.body, row.pattern, false, row.options), row.found) << row.body << " / " << WideToUtf8(row.pattern);
}

TEST_F(FindMatching, RepeatsAndGroups) {
    struct Row {
        const char* body;
        const char16_t* pattern;
        const char* found;
    } rows[] = {
        {"abcx\\par", u"*x", "cx"},              // a leading * takes at most one character
        {"xaxxbxb\\par", u"a*b", "axxb"},        // lazy: the nearest b
        {"aaa\\par", u"a@", "a"},
        {"aaa\\par", u"a{1,}", "aaa"},           // greedy: the longest run
        {"aaab\\par", u"a{2}b", "aab"},
        {"x  \\tab  y\\par", u"x^wy", "x  \t y"},
        {"abcdefghi\\par", u"abc|def|ghi", "def"},
        {"xaab\\par", u"(a)\\1", "aa"},
        {"the cat\\par", u"<cat>", "cat"},
        {"concat\\par", u"<cat", "-"},
        {"ab\\par cd\\par", u"<<c", "c"},
        {"one end\\par Next\\par", u"end^pNext", "end\r\nNext"},
        {"abc\\par", u"[!a-b]", "c"},
        {"ABC\\par", u"[a-c]{3}", "ABC"},        // set codes compare loosely too
    };
    for (const Row& row : rows)
        EXPECT_EQ(First(row.body, row.pattern), row.found) << row.body << " / " << WideToUtf8(row.pattern);
}

TEST_F(FindMatching, TablesOptionalHyphensStylesAndDirection) {
    const std::string table = "\\trowd\\cellx1000\\cellx2000 ab\\cell cd\\cell\\row\\par";
    EXPECT_EQ(First(table, u"b?c"), "-");       // never over a cell end
    EXPECT_EQ(First(table, u"cd"), "cd");
    EXPECT_EQ(First("hy\\-phen\\par", u"hyphen", false), "hyphen");  // the optional hyphen is stepped over
    FindFormat().Style = u"No Such Style";
    EXPECT_EQ(First("text\\par", u"", false), "-");  // a style the document lacks finds nothing
    FindFormat().Style.clear();
    EXPECT_EQ(First("one two one\\par", u"one", false), "one");
    model::TDoc doc(true);
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi one two one\\par}"));
    FindOptions() = kFindBackward;
    int position = 1;
    ASSERT_TRUE(CompilePattern(FindRoot(), u"one", position, false, false));
    SearchResult result;
    const model::DocPosition end{0, doc.ParLength(0) - 1, 0, 0};
    SearchFrom(doc, end, result, 0, 0, false, end);
    ASSERT_TRUE(result.Found);
    EXPECT_EQ(result.SelStart.offset, 8);  // the last "one"
}

// Whether a match is found at all, for the rules that only allow or refuse one.
TEST_F(FindMatching, OptionalHyphensAndTableParagraphsAllowOrRefuseAMatch) {
    const std::string table = "\\trowd\\cellx2000\\intbl ab\\par\\intbl cd\\cell\\row\\pard\\par";
    struct Row {
        std::string body;
        const char16_t* pattern;
        bool found;
    } rows[] = {
        {"hy\\-phen x\\-\\par", u"hyphen x", true},
        {"hy\\-phen x\\-\\par", u"hyphen x^-", false},  // "^-" asked for: optional hyphens count
        {"hy\\-phen x\\-\\par", u"phen x^-", true},
        {"ab\\par cd\\par", u"b^pc", true},
        {table, u"ab", true},
        {table, u"b^pc", false},  // never from one table paragraph into the next
    };
    for (const Row& row : rows)
        EXPECT_EQ(First(row.body, row.pattern, false) != "-", row.found) << row.body << " / " << WideToUtf8(row.pattern);
}

// A format condition holds for the character a token stands on: a match may begin on the
// first character of a formatted run and end on its last one, and a search for the format
// alone selects the run exactly.
TEST_F(FindMatching, FormatConditionsHoldFromTheFirstCharacterOfARun) {
    const std::string twice = "An \\b important\\b0  and \\b important\\b0  note\\par";
    struct Row {
        std::string body;
        const char16_t* pattern;
        bool bold;
        const char* found;  // "offset:text" of the first match, "-" for none
    } rows[] = {
        {twice, u"important", true, "3:important"},
        {twice, u"portan", true, "5:portan"},
        {twice, u"", true, "3:important"},
        {twice, u"important ", true, "-"},  // the space after the run is not bold
        {twice, u"note", true, "-"},
        {twice, u"important", false, "3:important"},
        {"\\b bold\\b0  plain\\par", u"bold", true, "0:bold"},
        {"\\b bold\\b0  plain\\par", u"", true, "0:bold"},
        {"plain \\b b\\b0 \\par", u"b", true, "6:b"},
        {"plain \\b b\\b0 \\par", u"", true, "6:b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body + " / " + WideToUtf8(row.pattern));
        ClearFindFormat(FindFormat());
        if (row.bold) FindFormat().Chars[model::CharSlot::Bold] = 1;
        model::TDoc doc(true);
        ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi " + row.body + "}"));
        int position = 1;
        ASSERT_TRUE(CompilePattern(FindRoot(), row.pattern, position, false, false));
        SearchResult result;
        SearchFrom(doc, model::DocPosition{}, result, 0, 0, false, model::DocPosition{doc.ParagraphCount(), 0, 0, 0});
        std::string found = "-";
        if (result.Found) {
            std::u16string text;
            doc.GetMultiParagraphText(model::DocRange{result.SelStart, result.SelEnd}, 0, text);
            found = std::to_string(result.SelStart.offset) + ":" + WideToUtf8(text);
        }
        EXPECT_EQ(found, row.found);
    }
    // The second bold word is found from behind the first.
    FindFormat().Chars[model::CharSlot::Bold] = 1;
    model::TDoc doc(true);
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi " + twice + "}"));
    int position = 1;
    ASSERT_TRUE(CompilePattern(FindRoot(), u"important", position, false, false));
    SearchResult result;
    SearchFrom(doc, model::DocPosition{0, 4, 0, 0}, result, 0, 0, false, model::DocPosition{1, 0, 0, 0});
    ASSERT_TRUE(result.Found);
    EXPECT_EQ(result.SelStart.offset, 17);
}

// A backtracking pattern on one long paragraph cannot freeze a quiet search: it ends a second
// after its deadline with nothing found.
TEST_F(FindMatching, AQuietSearchEndsSoonAfterItsDeadline) {
    model::TDoc doc(true);
    ASSERT_NO_FATAL_FAILURE(LoadLongBacktrackingSearch(doc));
    QuietMatching() = true;
    const std::uint64_t started = GetTickCount64();
    SearchResult result;
    SearchFrom(doc, model::DocPosition{}, result, started + 100, 0, false, model::DocPosition{1, 0, 0, 0});
    QuietMatching() = false;
    EXPECT_FALSE(result.Found);
    // Without the deadline this search would run for ages; a busy machine may be slow to end it.
    EXPECT_LT(GetTickCount64() - started, 20000u);
}

}  // namespace
