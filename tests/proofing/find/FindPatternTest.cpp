/*
 * Compiles find and replacement texts into token trees and checks the shape, the error text and
 * the flags that result. Find and Replace fill two shared roots, and Shape turns a root into a
 * short string that table rows can state as literals. Compiling also reads shared state, the
 * option flags and the find format, so a test sets these before the compile they should affect.
 * The last test stands apart and examines a newly constructed format record.
 */
#include "proofing/find/FindPattern.h"

#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "framework/Utf8.h"

namespace {

using namespace proofing;

class FindPatterns : public ::testing::Test {
protected:
    void SetUp() override {
        InitFindPatterns();
        // The options outlive a test; a leftover kFindWholeWords would put < and > around plain
        // patterns.
        FindOptions() = 0;
    }
    bool Find(const std::u16string& text, bool wildcards = true) {
        int position = 1;
        return CompilePattern(FindRoot(), text, position, wildcards, false);
    }
    bool Replace(const std::u16string& text, bool wildcards = true) {
        int position = 1;
        return CompilePattern(ReplaceRoot(), text, position, wildcards, true);
    }
    // The top-level tokens as short codes: G group, C<code>, S set, N negated set, R<index>, <, >, P.
    static std::string Shape(const TToken& root) {
        std::string out;
        for (const auto& token : root.Tokens) {
            if (!out.empty()) out += ' ';
            switch (token->Kind) {
            case TokenKind::Group: out += "G" + std::to_string(token->Tokens.size()); break;
            case TokenKind::Char: out += "C" + std::to_string(token->Code); break;
            case TokenKind::Set: out += "S" + std::to_string(token->Ranges.size()); break;
            case TokenKind::NegatedSet: out += "N" + std::to_string(token->Ranges.size()); break;
            // GroupIndex counts from zero, so \1 shows as R0, while ^& for the whole match shows
            // as R-1.
            case TokenKind::GroupRef: out += "R" + std::to_string(token->GroupIndex); break;
            case TokenKind::WordStart: out += "<"; break;
            case TokenKind::WordEnd: out += ">"; break;
            case TokenKind::ParagraphStart: out += "P"; break;
            }
            // A token matched exactly once gets no suffix, so its greediness stays out of the
            // string. Otherwise a{2,3} gives C97{2,3g}, and a{2}@ gives C97{2,*l} because its
            // maximum is kUnboundedCount.
            if (token->MinCount != 1 || token->MaxCount != 1)
                out += "{" + std::to_string(token->MinCount) + "," +
                       (token->MaxCount == kUnboundedCount ? std::string("*") : std::to_string(token->MaxCount)) +
                       (token->Greedy ? "g" : "l") + "}";
        }
        return out;
    }
};

TEST_F(FindPatterns, RejectedFindPatternsAndTheirTexts) {
    struct Row {
        const char16_t* pattern;
        const char* error;  // empty: a failure without text
    } rows[] = {
        {u"a{0,0}", "\"{0,0}\" is not allowed."},
        {u"a{0}", "\"{0}\" is not allowed."},
        {u"a{3,2}", "\"{3,2}\" is not allowed."},
        {u"a{2,3 }", "Missing closing bracket \"}\"."},
        {u"a{2", "Missing closing bracket \"}\"."},
        {u"{2}", "\"{\" must be preceded by a character."},
        {u"@", "\"@\" must be preceded by a character."},
        {u"a|@", "\"|@\" is not allowed."},
        {u"[a-]", "\"...-]\" is not allowed."},
        {u"[]", "\"[]\" is not allowed."},
        {u"[-a]", "\"[-\" is not allowed."},
        {u"[z-a]", "\"[...z-a...\" is not allowed."},
        {u"[a--b]", "\"[...--\" is not allowed."},
        {u"[^t-z]", "\"[^...-\" is not allowed."},
        {u"[^?]", "\"[...^?...]\" is not allowed."},
        {u"[ab", "Missing closing bracket \"]\"."},
        {u"(a(b))", "\"(...(...)...)\" is not allowed."},
        {u"(a|b)", "\"(...|...)\" is not allowed."},
        {u"(ab", "Missing closing bracket \")\"."},
        {u"ab)", "Closing bracket \")\" with no opening bracket."},
        {u"a]", "Closing bracket \"]\" with no opening bracket."},
        {u"\\1(ab)", "\"\\1\" is not a valid group number."},
        {u"(ab)\\0", "\"\\0\" is not a valid group number."},
        {u"a\\", "\"\\\" must be followed by a character."},
        {u"a|b|c|d", "\"...|...|...|...\" is not allowed."},
        {u"a||b", "\"||\" is not allowed."},
        {u"<<<<", "\"<<<<\" is not allowed."},
        {u"a><", "\"><\" is not allowed."},
        {u"a<>", "\"<>\" is not allowed."},
        {u"^c", "\"^c\" is not allowed."},
        {u"^&", "\"^&\" is not allowed."},
        {u"^0", "\"^0\" is not allowed."},
        {u"^", "\"^\" must be followed by a character to form a valid special character."},
        {u"()", ""},
        {u"(<)", ""},
        {u"<>", "\"<>\" is not allowed."},
        {u"a\x01", ""},
    };
    // Nothing resets the error text between rows. The row ^ leaves a message and the next one, (),
    // expects none, so a compile must also clear what an earlier failure wrote.
    for (const Row& row : rows) {
        EXPECT_FALSE(Find(row.pattern)) << WideToUtf8(row.pattern);
        EXPECT_EQ(PatternError(), row.error) << WideToUtf8(row.pattern);
    }
}

TEST_F(FindPatterns, AcceptedFindPatterns) {
    // The mode decides what ? becomes: the plain character 63 without wildcards, the code 21 with
    // them. A code inside a set adds its own ranges: ^w alone has six, so [a^w] has seven.
    struct Row {
        const char16_t* pattern;
        bool wildcards;
        const char* shape;
    } rows[] = {
        {u"colou?r", false, "C99 C111 C108 C111 C117 C63 C114"},
        {u"colou?r", true, "C99 C111 C108 C111 C117 C21 C114"},
        {u"a{ 2 , 3}", true, "C97{2,3g}"},
        {u"a{2;3}", true, "C97{2,3g}"},
        {u"a{2}@", true, "C97{2,*l}"},
        {u"?{1,}", true, "C21{1,*l}"},   // stays lazy: behaves like ?@
        {u"*x", true, "C21{0,*l} C120"},
        {u"(ab)\\1", true, "G2 R0"},
        {u"(ab){2,}", true, "G2{2,*g}"},
        {u"[!^p^b]", true, "N2"},
        {u"[a-z]", true, "S3"},          // æ and œ come with a-z
        {u"[a^w]", true, "S7"},
        {u"^w", true, "S6{1,*g}"},
        {u"<<the", true, "P C116 C104 C101"},
        {u"<<<", true, "P <"},
        {u"^p^13", false, "C2 C2"},
        {u"^u8212\u2014", false, "C13 C13"},
        {u"\u00A0\u2011\u00AD", false, "C11 C12 C15"},
        {u"^0150^150", false, "C14 C251"},
        {u"\\(\\*", true, "C40 C42"},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(Find(row.pattern, row.wildcards)) << WideToUtf8(row.pattern) << ": " << PatternError();
        EXPECT_EQ(Shape(FindRoot()), row.shape) << WideToUtf8(row.pattern);
    }
    ASSERT_TRUE(Find(u"|x"));
    EXPECT_EQ(FindRoot().ContextStart, 0);
    EXPECT_EQ(FindRoot().ContextEnd, kNoContext);
    // Both indexes count top-level tokens, a group as one. Here a, b, (c), d and e are tokens 0 to
    // 4, so the part between the bars runs from 1 up to but not including 4.
    ASSERT_TRUE(Find(u"a|b(c)d|e"));
    EXPECT_EQ(FindRoot().ContextStart, 1);
    EXPECT_EQ(FindRoot().ContextEnd, 4);
    ASSERT_EQ(FindRoot().Groups.size(), 1u);
    // A code is matched exactly; a typed character loosely.
    ASSERT_TRUE(Find(u"^u8212-", false));
    EXPECT_TRUE(FindRoot().Tokens[0]->IsCode);
    EXPECT_FALSE(FindRoot().Tokens[1]->IsCode);
    EXPECT_TRUE(SkipSoftHyphens());
    // A pattern that names a soft hyphen with ^- turns the skipping off, since a skipped hyphen
    // could not be matched.
    ASSERT_TRUE(Find(u"a^-b", false));
    EXPECT_FALSE(SkipSoftHyphens());
}

// An anchor is added only at an end of the pattern that can belong to a word: "end." gets < alone,
// ".net" gets > alone, ^w gets neither and ^# gets both.
TEST_F(FindPatterns, WholeWordsAnchorsBesideWordCodes) {
    FindOptions() = kFindWholeWords;
    struct Row {
        const char16_t* pattern;
        const char* shape;
    } rows[] = {{u"word", "< C119 C111 C114 C100 >"}, {u"end.", "< C101 C110 C100 C46"},
                {u".net", "C46 C110 C101 C116 >"},     {u"^w", "S6{1,*g}"},
                {u"^#", "< C22 >"}};
    for (const Row& row : rows) {
        ASSERT_TRUE(Find(row.pattern, false));
        EXPECT_EQ(Shape(FindRoot()), row.shape) << WideToUtf8(row.pattern);
    }
    // With wildcards on, the whole-words flag adds no anchors; such a pattern can state < and >
    // itself.
    FindOptions() = kFindWholeWords | kFindWildcards;
    ASSERT_TRUE(Find(u"word", true));
    EXPECT_EQ(Shape(FindRoot()), "C119 C111 C114 C100");
}

TEST_F(FindPatterns, FormatOnlySearches) {
    ASSERT_TRUE(Find(u"", false));
    EXPECT_TRUE(FormatOnlyPattern());
    EXPECT_EQ(Shape(FindRoot()), "C21{1,*g}");  // greedy for a character format
    // The style is read during the compile, so it must be set first. It changes the shape from a
    // run of code 21 to a run outside a two-range set, then at most one character from a two-range
    // set.
    FindFormat().Style = u"Heading 1";
    ASSERT_TRUE(Find(u"", false));
    EXPECT_EQ(Shape(FindRoot()), "N2{0,*g} S2{0,1g}");
    EXPECT_TRUE(IsFindFormatEmpty(ReplaceFormat()));
    EXPECT_FALSE(IsFindFormatEmpty(FindFormat()));
    // Typed text ends the format-only state even though the style is still set.
    ASSERT_TRUE(Find(u"x", false));
    EXPECT_FALSE(FormatOnlyPattern());
}

TEST_F(FindPatterns, ReplacePatterns) {
    // Group numbers in a replacement are checked against this pattern, so it must be compiled
    // first; one compile serves all rows because replacements go to their own root. The bars put
    // groups 1 and 4 in the contexts, leaving 2 and 3 usable, and 5 does not exist.
    ASSERT_TRUE(Find(u"(a)|(b)(c)|(d)"));
    struct Row {
        const char16_t* pattern;
        const char* error;  // nullptr: accepted
        const char* shape;
    } rows[] = {
        {u"^& ^&", nullptr, "R-1 C32 R-1"},
        {u"\\2\\3", nullptr, "R1 R2"},
        {u"(x)*?", nullptr, "C40 C120 C41 C42 C63"},  // plain characters in a replacement
        {u"^&-\\2", "\"^&...\\n\" is not allowed.", ""},
        {u"\\1", "\"\\1\" is not allowed.", ""},      // a group of the leading context
        {u"\\4", "\"\\4\" is not allowed.", ""},      // a group of the trailing context
        {u"\\5", "\"\\5\" is not a valid group number.", ""},
        {u"^?", "\"^?\" is not allowed.", ""},
        {u"^b", "\"^b\" is not allowed.", ""},
        {u"x^cy", nullptr, "C120 C30 C121"},
    };
    for (const Row& row : rows) {
        const bool ok = Replace(row.pattern);
        EXPECT_EQ(ok, row.error == nullptr) << WideToUtf8(row.pattern);
        if (row.error) EXPECT_EQ(PatternError(), row.error) << WideToUtf8(row.pattern);
        else EXPECT_EQ(Shape(ReplaceRoot()), row.shape) << WideToUtf8(row.pattern);
    }
    // Without wildcards a backslash is a character.
    ASSERT_TRUE(Replace(u"\\1", false));
    EXPECT_EQ(Shape(ReplaceRoot()), "C92 C49");
}

}  // namespace

namespace {

// A record made without clearing (a saved search built field by field) holds no condition, not
// whatever the memory held: such garbage once turned into a style with a font number in the
// billions that the settings writer tried to make room for.
TEST(FindFormatTest, ANewRecordHoldsNoCondition) {
    alignas(proofing::TFindFormat) unsigned char memory[sizeof(proofing::TFindFormat)];
    // A member the constructor leaves unset keeps these non-zero bytes, so the checks below can
    // notice it.
    std::memset(memory, 0xAB, sizeof memory);
    // No parentheses after the type: with them, value-initialization could zero the members first
    // and hide a missing initializer.
    auto* format = new (memory) proofing::TFindFormat;
    EXPECT_TRUE(proofing::IsFindFormatEmpty(*format));
    EXPECT_FALSE(proofing::HasParagraphCondition(*format));
    // Placement new has no matching delete here, so the destructor is called by hand to release
    // what members such as Style own; the buffer itself is on the stack.
    format->~TFindFormat();
}

}  // namespace
