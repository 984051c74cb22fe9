/*
 * Checks conversion between UTF-16 and UTF-8 with tables of byte sequences, then the raw encoder
 * and the byte order mark helper. Well-formed text and lone surrogates must survive a round trip.
 * Malformed input must not swallow its valid neighbours: each bad byte becomes one U+FFFD.
 */
#include "framework/Utf8.h"

#include <gtest/gtest.h>

namespace {

// Takes unsigned values because a braced 0xC3 would be a narrowing error where char is signed.
std::string Bytes(std::initializer_list<unsigned> bytes) {
    std::string s;
    for (unsigned b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

TEST(Utf8, EncodesStandardSequences) {
    struct Row {
        std::u16string wide;
        std::string utf8;
    };
    const Row rows[] = {
        {u"A", "A"},
        {u"\u00E9", Bytes({0xC3, 0xA9})},
        {u"\u20AC", Bytes({0xE2, 0x82, 0xAC})},
        {u"\U0001F600", Bytes({0xF0, 0x9F, 0x98, 0x80})},
        {u"\U0010FFFF", Bytes({0xF4, 0x8F, 0xBF, 0xBF})},
        // A lone surrogate keeps its three-byte form.
        {std::u16string(1, char16_t(0xD83D)) + u"x", Bytes({0xED, 0xA0, 0xBD, 'x'})},
        {std::u16string(1, char16_t(0xDE00)), Bytes({0xED, 0xB8, 0x80})},
    };
    // Both directions are checked, so the lone surrogate 0xD83D becomes ED A0 BD and must decode
    // to 0xD83D again, not to U+FFFD.
    for (const Row& row : rows) {
        EXPECT_EQ(WideToUtf8(row.wide), row.utf8);
        EXPECT_EQ(Utf8ToWide(row.utf8), row.wide);
    }
}

TEST(Utf8, DecodesOutsideTextWithoutLosingCharacters) {
    const std::u16string fffd(1, char16_t(0xFFFD));
    struct Row {
        const char* name;
        std::string utf8;
        std::u16string wide;
    };
    // For example, E2 82 at the end of the text yields two replacements, one per byte. The 3+3
    // form decodes to units D83D DE00, the same pair as U+1F600. The NUL row needs explicit
    // lengths, since a plain literal would stop after "a".
    const Row rows[] = {
        {"four-byte sequence", Bytes({0xF0, 0x9F, 0x98, 0x80, 'A'}), u"\U0001F600A"},
        {"old 3+3 surrogates", Bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}), u"\U0001F600"},
        {"stray continuation", Bytes({0x80, 'a', 'b', 'c'}), fffd + u"abc"},
        {"Latin-1 byte", Bytes({'c', 'a', 'f', 0xE9, 'x', 'y'}), u"caf" + fffd + u"xy"},
        {"truncated at end", Bytes({'a', 0xE2, 0x82}), u"a" + fffd + fffd},
        {"truncated four-byte", Bytes({0xF0, 0x9F, 0x98}), fffd + fffd + fffd},
        {"overlong", Bytes({0xC0, 0xAF, 0xE0, 0x80, 0xAF}), fffd + fffd + fffd + fffd + fffd},
        {"beyond U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), fffd + fffd + fffd + fffd},
        {"invalid lead", Bytes({0xFF, 'z'}), fffd + u"z"},
        {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Utf8ToWide(row.utf8), row.wide) << row.name;
}

TEST(Utf8, RawEncoderAndHelpers) {
    const char16_t text[] = u"a\u00E9\u20AC";
    // Three bytes for each of the three characters; the text needs 1 + 2 + 3 = 6.
    char out[9];
    EXPECT_EQ(EncodeUtf8(text, 6, out), 6);
    EXPECT_EQ(std::string(out, 6), Bytes({'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
    EXPECT_EQ(Utf8PCharToWide(nullptr), u"");
    EXPECT_EQ(Utf8PCharToWide("x\xC3\xA9"), u"x\u00E9");
    EXPECT_FALSE(HasHighByte("plain"));
    // The mark is added only when a byte of 0x80 or above is present, so plain ASCII stays
    // unchanged.
    EXPECT_EQ(AddUtf8Bom("plain"), "plain");
    EXPECT_EQ(AddUtf8Bom("\xC3\xA9"), "\xEF\xBB\xBF\xC3\xA9");
}

}  // namespace
