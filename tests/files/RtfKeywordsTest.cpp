/*
 * Checks how RTF control words are cut from text and found in the keyword table, along with the
 * small helpers for hexadecimal data and output bytes. Most tests run a string through the
 * tokenizer and compare the token, or the index looked up from it, with a fixed expectation. The
 * table test fills in its tokens by hand, so a tokenizer fault cannot hide a lookup fault.
 */
#include "files/RtfKeywords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace files;

namespace {

// The token refers to its word by pointer and length, so the caller passes a string that outlives
// the token.
RtfToken Tokenize(std::string& text) {
    auto* p = reinterpret_cast<std::uint8_t*>(text.data());
    return ReadRtfToken(p, p + text.size());
}

// Taking the word by value gives the tokenizer writable bytes that last until the lookup has
// returned.
int Lookup(std::string word) { return LookupRtfKeyword(Tokenize(word)); }

}  // namespace

TEST(RtfKeywords, TableIsSortedAndEveryWordFindsItsOwnIndex) {
    for (int i = 0; i < kRtfKeywordCount; ++i) {
        if (i > 0) {
            // The strict comparison refuses duplicates as well as misplaced words.
            EXPECT_LT(std::strcmp(RtfKeywordTable[i - 1], RtfKeywordTable[i]), 0) << i;
        }
        // Built directly: the tokenizer would cut "private1" into a word and a parameter.
        RtfToken token;
        token.word = reinterpret_cast<const std::uint8_t*>(RtfKeywordTable[i]);
        // An end equal to the length means that no parameter follows the word.
        token.length = token.end = static_cast<int>(std::strlen(RtfKeywordTable[i]));
        EXPECT_EQ(LookupRtfKeyword(token), i) << RtfKeywordTable[i];
        EXPECT_EQ(RtfKeywordLength(i), static_cast<int>(std::strlen(RtfKeywordTable[i])));
    }
}

TEST(RtfKeywords, LookupsOfKnownAndUnknownWords) {
    // A miss gives -1, and the beginning of a known word is a miss too: "pa" does not find "par".
    const struct { const char* word; int index; } cases[] = {
        {"aenddoc", 0}, {"par", 298}, {"row", 344}, {"cell", 74}, {"zoomtofitpage", 498},
        {"B", 28}, {"trftsWidth", RtfKw::kTrftswidth}, {"foo", -1}, {"pa", -1}, {"x", -1},
        {"brdrtnthtnlgx", -1}, {"qq", -1}, {"listoverridestartat", RtfKw::kListoverridestartat},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lookup(c.word), c.index) << c.word;
    EXPECT_EQ(LookupRtfKeyword(RtfParToken()), RtfKw::kPar);
    EXPECT_EQ(LookupRtfKeyword(RtfRowToken()), RtfKw::kRow);
    EXPECT_EQ(LookupRtfKeyword(RtfCellToken()), RtfKw::kCell);
}

TEST(RtfKeywords, TokenizerCutsWordParameterAndDelimiter) {
    const struct {
        const char* input;
        const char* word;
        // The end includes one delimiting space but no other delimiter: "fs24 " uses 5 bytes,
        // while "li-360" stops at 6, before the backslash. hasParam counts the parameter's
        // characters, minus sign included. Without a parameter the value is 0 but the toggle is 1,
        // which lets a bare \b switch on and \b0 switch off.
        int end, hasParam, value, toggle;
    } cases[] = {
        {"B1 x", "b", 3, 1, 1, 1},
        {"fs24 Hello", "fs", 5, 2, 24, 24},
        {"fs24  two", "fs", 5, 2, 24, 24},  // the second space stays as text
        {"li-360\\", "li", 6, 4, -360, -360},
        {"li\\", "li", 2, 0, 0, 1},
        {"b0}", "b", 2, 1, 0, 0},
        {"par\\pard", "par", 3, 0, 0, 1},
        {"foo12 x", "foo", 6, 2, 12, 12},
        {"li- x", "li", 4, 1, 0, 0},  // a lone minus is consumed
        {"u4294967295?", "u", 11, 10, -1, -1},  // 32-bit arithmetic wraps
    };
    for (const auto& c : cases) {
        std::string text = c.input;
        const RtfToken token = Tokenize(text);
        // The length is passed because the word is followed by the rest of the text, not by a
        // terminator.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(token.word), token.length), c.word) << c.input;
        EXPECT_EQ(token.end, c.end) << c.input;
        EXPECT_EQ(RtfTokenHasParam(token), c.hasParam) << c.input;
        EXPECT_EQ(RtfTokenValue(token), c.value) << c.input;
        EXPECT_EQ(RtfTokenToggle(token), c.toggle) << c.input;
    }
}

TEST(RtfKeywords, TokenizerStopsAtTheEndOfTheData) {
    std::string text = "fs123456";
    auto* p = reinterpret_cast<std::uint8_t*>(text.data());
    const RtfToken token = ReadRtfToken(p, p + 4);  // "fs12"
    EXPECT_EQ(token.end, 4);
    EXPECT_EQ(RtfTokenValue(token), 12);
}

TEST(RtfKeywords, HexHelpers) {
    std::string run = "\\'e9\\'E8\\'4x\\'";
    auto* p = reinterpret_cast<std::uint8_t*>(run.data());
    // Decoding is done in place: the 14 bytes hold three units of four, which shrink to three
    // bytes at the front and leave 2 over.
    const int rest = DecodeRtfHexRun(p, static_cast<int>(run.size()));
    EXPECT_EQ(rest, 2);  // three units decoded; the cut-off "\'" stays
    EXPECT_EQ(p[0], 0xE9);
    EXPECT_EQ(p[1], 0xE8);
    EXPECT_EQ(p[2], 0x40);  // a digit that is not hexadecimal counts as 0

    const std::string pairs = "0aFfzz";
    const char* pos = pairs.data();
    std::uint8_t out[4] = {};
    // The result counts bytes written, at most the 4 given as room. Decoding halts at "zz", and
    // the position moves only past the two good pairs, 4 characters.
    EXPECT_EQ(DecodeHexPairs(pos, pairs.data() + pairs.size(), out, 4), 2);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(pos - pairs.data(), 4);

    const std::uint8_t bytes[] = {0xE9, 0x0B};
    // Each byte needs two hex digits or a four-character escape, and no terminator is expected.
    char hex[4], escapes[8];
    BytesToHex(bytes, hex, 2);
    EXPECT_EQ(std::string(hex, 4), "e90b");
    BytesToRtfHexEscapes(bytes, escapes, 2);
    EXPECT_EQ(std::string(escapes, 8), "\\'e9\\'0b");
}

TEST(RtfKeywords, OutputClasses) {
    EXPECT_EQ(RtfOutputClass('{'), RtfOutClass::Escaped);
    EXPECT_EQ(RtfOutputClass('\\'), RtfOutClass::Escaped);
    EXPECT_EQ(RtfOutputClass(0xE9), RtfOutClass::Hex);
    EXPECT_EQ(RtfOutputClass(0x0B), RtfOutClass::Control);
    EXPECT_EQ(RtfOutputClass('a'), RtfOutClass::Plain);
    const std::uint8_t text[] = {'a', 'b', '{', 0xE9, 0xEA, 'c'};
    EXPECT_EQ(CountRtfPlainBytes(text, 6), 2);
    EXPECT_EQ(CountRtfHighBytes(text + 3, 3), 2);
    // Both counters measure the run at the start, not a total: this text begins with a plain byte,
    // so its two high bytes do not count.
    EXPECT_EQ(CountRtfHighBytes(text, 6), 0);
}
