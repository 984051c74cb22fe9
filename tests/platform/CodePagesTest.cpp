/*
 * Checks the conversions between 8-bit code pages and UTF-16, in both directions, along with their
 * flags, error codes and buffer rules. ToWide and ToBytes wrap the usual pair of calls, one to
 * measure and one to fill, and the table of single-byte pages drives two tests: a round trip of
 * all 256 byte values and a comparison with external converters. The later tests take chosen
 * characters, bad input and double-byte pages. The last one changes the language for a while to
 * see which pages CP_ACP and CP_OEMCP then stand for.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "NlsTesting.h"
#include "platform/testing/Testing.h"

namespace {

using nls_testing::ScopedLanguage;

// The first call, with no buffer, returns the length needed and the second must return the same.
// The byte count is passed rather than -1, so NUL bytes inside the text are converted like others
// and no terminator is added. A failed or empty conversion gives an empty string.
std::u16string ToWide(UINT page, const std::string& bytes, DWORD flags = 0) {
    int n = MultiByteToWideChar(page, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(n, u'\0');
    if (n) {
        EXPECT_EQ(MultiByteToWideChar(page, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
    }
    return out;
}

// Measures and then fills, as ToWide does. usedDefault goes to both calls, so the caller sees what
// the last one wrote. UTF-8 refuses a non-null usedDefault, so leave it null for that page.
std::string ToBytes(UINT page, const std::u16string& text, BOOL* usedDefault = nullptr,
                    const char* defaultChar = nullptr) {
    int n = WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, defaultChar,
                                usedDefault);
    std::string out(n, '\0');
    if (n)
        WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), out.data(), n, defaultChar,
                            usedDefault);
    return out;
}

// Each byte stands at its own index, so after a single-byte conversion wide[b] is the character
// for byte b.
std::string AllBytes() {
    std::string bytes(256, '\0');
    for (int b = 0; b < 256; ++b)
        bytes[b] = static_cast<char>(b);
    return bytes;
}

struct SingleBytePage {
    UINT page;
    const char* uconvName;  // the names other tools know the page by
    const char* iconvName;  // nullptr: glibc lacks the page
};

// Page 720 has no iconv name and is compared with uconv alone. A page added here takes part in
// both the round trip and the tool comparison.
const SingleBytePage kSingleBytePages[] = {
    {874, "windows-874", "CP874"},    {1250, "windows-1250", "CP1250"}, {1251, "windows-1251", "CP1251"},
    {1252, "windows-1252", "CP1252"}, {1253, "windows-1253", "CP1253"}, {1254, "windows-1254", "CP1254"},
    {1255, "windows-1255", "CP1255"}, {1256, "windows-1256", "CP1256"}, {1257, "windows-1257", "CP1257"},
    {1258, "windows-1258", "CP1258"}, {437, "cp437", "CP437"},          {720, "ibm-720", nullptr},
    {737, "cp737", "CP737"},          {775, "cp775", "CP775"},          {850, "cp850", "CP850"},
    {852, "cp852", "CP852"},          {855, "cp855", "CP855"},          {857, "cp857", "CP857"},
    {862, "cp862", "CP862"},          {866, "cp866", "CP866"},          {10000, "macintosh", "MACINTOSH"},
};

// The paragraph's UTF-16 copy is indexed like its bytes: one unit per byte, and back again.
TEST(CodePages, EverySingleByteRoundTripsAsOneUnit) {
    for (const auto& p : kSingleBytePages) {
        SCOPED_TRACE(p.page);
        std::u16string wide = ToWide(p.page, AllBytes());
        ASSERT_EQ(wide.size(), 256u);
        // No two bytes may share a character, or the way back could not tell them apart.
        EXPECT_EQ(std::set<char16_t>(wide.begin(), wide.end()).size(), 256u);
        for (int b = 0; b < 0x80; ++b)
            EXPECT_EQ(wide[b], b);
        // Starts as TRUE so that the check below proves the conversion wrote FALSE.
        BOOL usedDefault = TRUE;
        EXPECT_EQ(ToBytes(p.page, wide, &usedDefault), AllBytes());
        EXPECT_FALSE(usedDefault);
    }
}

// Checked against two converters of other origins under the page's public names: ICU's
// command-line tool and glibc's iconv. Each byte goes on a line of its own, so a byte a tool
// leaves undefined (and drops) shows as an empty line. Controls are left out (some IBM tables
// move 0x1A, 0x1C and 0x7F, which Windows keeps in place), as are the bytes where a tool
// disagrees with the Windows page.
TEST(CodePages, SingleBytePagesMatchOtherConverters) {
    struct Tool {
        const char* program;
        const char* command;  // %s: the page's name for the tool
        // Chooses which name column of kSingleBytePages fills the %s.
        bool iconvNames;
        // True for the bytes where this tool is known to differ from the Windows page; they are
        // skipped, not compared.
        bool (*windowsDiffers)(UINT page, int byte);
    } tools[] = {
        {"/usr/bin/uconv", "uconv --from-callback skip -t UTF-16LE -f %s", false,
         [](UINT page, int byte) { return (page == 437 || page == 862) && byte == 0xE6; }},
        {"/usr/bin/iconv", "iconv -c -t UTF-16LE -f %s", true,
         [](UINT page, int byte) { return page == 10000 && (byte == 0xC6 || byte == 0xF0); }},
    };
    testing_support::TempFolder folder;
    std::string lines;
    // Starting at 0x20 keeps the byte 0x0A out of the data, so a newline in the output can be
    // nothing but a separator. That makes 256 - 32 = 224 lines.
    for (int b = 0x20; b < 256; ++b)
        lines += std::string(1, static_cast<char>(b)) + "\n";
    std::string input = folder.Write("bytes", lines);
    std::string output = folder.File("out");
    bool ranAny = false;
    for (const auto& tool : tools) {
        // A tool that is not installed is passed over; the test is skipped as a whole when neither
        // can be run.
        if (access(tool.program, X_OK) != 0)
            continue;
        ranAny = true;
        for (const auto& p : kSingleBytePages) {
            const char* name = tool.iconvNames ? p.iconvName : p.uconvName;
            if (!name)
                continue;
            SCOPED_TRACE(std::string(tool.program) + " " + name);
            char command[512];
            std::snprintf(command, sizeof command, tool.command, name);
            // The exit status is not looked at. A run that gives no output leaves one empty line
            // in theirs and fails the size check below.
            std::system((std::string(command) + " " + input + " > " + output + " 2>/dev/null").c_str());
            std::string utf16 = testing_support::ReadFile(output);
            // Begins with one empty line, and each newline opens the next. The 224 input lines
            // thus give 225 entries, the last one empty, which is why the check asks for at least
            // 224.
            std::vector<std::u16string> theirs(1);
            for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
                // UTF-16LE puts the low byte first: AC 20 becomes 0x20AC. The casts to unsigned
                // char stop bytes from 0x80 up being sign-extended, which would set the high bits
                // of the unit.
                auto unit = static_cast<char16_t>(static_cast<unsigned char>(utf16[i]) |
                                                  (static_cast<unsigned char>(utf16[i + 1]) << 8));
                if (unit == u'\n')
                    theirs.emplace_back();
                else
                    theirs.back().push_back(unit);
            }
            ASSERT_GE(theirs.size(), 256u - 0x20);
            std::u16string ours = ToWide(p.page, AllBytes());
            for (int b = 0x20; b < 256; ++b) {
                const std::u16string& t = theirs[b - 0x20];
                // An empty line means the tool does not define the byte, so there is nothing to
                // compare with.
                if (t.empty() || b == 0x7F || tool.windowsDiffers(p.page, b))
                    continue;
                EXPECT_EQ(std::u16string(1, ours[b]), t) << "byte " << b;
            }
        }
    }
    if (!ranAny)
        GTEST_SKIP() << "neither uconv nor iconv is installed";
}

TEST(CodePages, KnownCharactersConvertBothWays) {
    // The bytes are plain C strings here and end at the first NUL, so a row cannot hold a zero
    // byte.
    struct Row {
        UINT page;
        const char* bytes;
        const char16_t* text;
    } rows[] = {
        {1252, "\x80", u"\u20AC"},
        {1252, "\x81\x8D", u"\u0081\u008D"},  // undefined bytes keep their numbers
        {1251, "\xC0\xFF", u"\u0410\u044F"},
        {1253, "\xC1", u"\u0391"},
        {874, "\xA1", u"\u0E01"},
        {10000, "\x80\xDB", u"\u00C4\u20AC"},
        {932, "\x93\xFA\x96\x7B", u"\u65E5\u672C"},  // two bytes for each kanji
        {932, "A\xB1", u"A\uFF71"},                  // half-width katakana is one byte
        {10001, "\x82\xA8\x93\xC7", u"\u304A\u8AAD"},  // Mac Japanese
        {936, "\xD6\xD0", u"\u4E2D"},
        {949, "\xC7\xD1", u"\uD55C"},
        {950, "\xA4\xA4", u"\u4E2D"},
        {CP_UTF8, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.page);
        // The rows hold in both directions, so they must not contain bytes or characters that
        // convert one way only.
        EXPECT_EQ(ToWide(row.page, row.bytes), row.text);
        EXPECT_EQ(ToBytes(row.page, row.text), row.bytes);
    }
}

TEST(CodePages, UndecodableBytesFollowTheFlags) {
    struct Row {
        UINT page;
        std::string bytes;
        // What comes out with no flags set; with MB_ERR_INVALID_CHARS the same bytes must fail
        // instead.
        std::u16string lenient;
    } rows[] = {
        {932, "a\x81", u"a\u30FB"},               // lead byte without its trail byte
        {936, std::string("\x81\x20", 2), u"? "}, // lead byte with an invalid trail byte
        {CP_UTF8, "a\xC3", u"a\uFFFD"},
        {CP_UTF8, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(ToWide(row.page, row.bytes), row.lenient);
        // Room for more units than any row needs, so the zero result cannot come from a short
        // buffer.
        char16_t out[8];
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(row.page, MB_ERR_INVALID_CHARS, row.bytes.data(),
                                      static_cast<int>(row.bytes.size()), out, 8), 0);
        EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }
}

// No best fit: a look-alike never becomes a meaningful byte.
TEST(CodePages, MissingCharactersBecomeTheDefaultCharacter) {
    BOOL used = FALSE;
    // U+2215 looks like a slash and U+0101 like an "a", yet both become "?", since page 1252 has
    // neither.
    EXPECT_EQ(ToBytes(1252, u"a\u2215b\u0101", &used), "a?b?");
    EXPECT_TRUE(used);
    EXPECT_EQ(ToBytes(1252, u"\U0001F600", &used, "*"), "*");  // one default for the pair
    EXPECT_EQ(ToBytes(932, u"x\u0E01", &used), "x?");
    EXPECT_TRUE(used);
    // The flag is still TRUE from the call before, so this shows that a conversion without losses
    // resets it.
    EXPECT_EQ(ToBytes(1252, u"plain", &used), "plain");
    EXPECT_FALSE(used);

    // A lone surrogate in UTF-8: U+FFFD, or an error when asked for.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    char out[16];
    // One byte for "a", three for U+FFFD and one for "b" make 5; with a length given, no NUL is
    // added.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 16, nullptr, nullptr), 5);
    EXPECT_EQ(std::string(out, 5), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, out, 16, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // UTF-8 has no default character to report.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 16, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePages, BuffersFollowWindowsRules) {
    char16_t wide[8];
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);  // -1 counts the NUL
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, wide, 8), 4);
    EXPECT_EQ(std::u16string(wide), u"abc");
    // Three characters do not fit in two units. The call fails and does not report a shortened
    // text as success.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // A length of zero is an error and not an empty conversion.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 0, wide, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, wide, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // UTF-8 does not take MB_PRECOMPOSED, so the flag itself is refused although the text is plain
    // ASCII.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "abc", 3, wide, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);

    char bytes[8];
    // Two bytes for the kanji and one for the NUL that -1 includes. The two-byte buffer on the
    // next line is therefore one too small.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5", -1, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5", -1, bytes, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(CodePages, CompositeAndPrecomposedForms) {
    // MB_COMPOSITE splits the letter into "e" and a combining acute accent; WC_COMPOSITECHECK
    // below joins such a pair again, so two units give one byte.
    EXPECT_EQ(ToWide(1252, "\xE9", MB_COMPOSITE), u"e\u0301");
    EXPECT_EQ(ToWide(1252, "\xE9", MB_PRECOMPOSED), u"\u00E9");
    char out[4];
    EXPECT_EQ(WideCharToMultiByte(1252, WC_COMPOSITECHECK, u"e\u0301", 2, out, 4, nullptr, nullptr), 1);
    EXPECT_EQ(out[0], '\xE9');
}

TEST(CodePages, LeadBytesAndTheDefaultPages) {
    EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x88));
    EXPECT_FALSE(IsDBCSLeadByteEx(932, 0x41));
    // 0xB1 lies above the first lead range of page 932, 0x81 to 0x9F, and is a half-width katakana
    // complete in one byte.
    EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xB1));
    EXPECT_TRUE(IsDBCSLeadByteEx(949, 0xB0));
    EXPECT_FALSE(IsDBCSLeadByteEx(1252, 0x88));
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(932, &info));
    EXPECT_EQ(info.MaxCharSize, 2u);
    // LeadByte holds pairs of first and last lead byte, ended by zeros. A single-byte page has no
    // pairs and so starts with zero.
    EXPECT_EQ(info.LeadByte[0], 0x81);
    EXPECT_EQ(info.LeadByte[1], 0x9F);
    ASSERT_TRUE(GetCPInfo(1252, &info));
    EXPECT_EQ(info.MaxCharSize, 1u);
    EXPECT_EQ(info.LeadByte[0], 0);

    // The default pages follow the language in force: under Russian the same letter is 0xC0 in the
    // ANSI page and 0x80 in the OEM page.
    ScopedLanguage russian("ru_RU.UTF-8");
    EXPECT_EQ(ToWide(CP_ACP, "\xC0"), u"\u0410");
    EXPECT_EQ(ToWide(CP_OEMCP, "\x80"), u"\u0410");  // cp866
}

}  // namespace
