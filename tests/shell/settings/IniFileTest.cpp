/*
 * Pins down the text format of TIniFile from both sides. The writer tests open sections, write
 * values and compare the exact bytes, either from the file after the object is gone or from
 * OutputBytes in memory. The reader tests start from raw bytes, select a section with OpenSection
 * and then read keys with a default for what is missing. The last test joins the two by reading
 * back a file the writer made.
 */
#include "shell/settings/IniFile.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/Utf8.h"
#include "platform/testing/Testing.h"

namespace {

using namespace std::string_literals;
using testing_support::ReadFile;
using testing_support::TempFolder;

// A reader over the given file bytes (the settings form: no conversion without a mark).
struct Reader {
    // Must stay declared before ini: members are built in this order, and the initializer of ini
    // writes a.ini into the folder.
    TempFolder folder;
    TIniFile ini;
    explicit Reader(const std::string& bytes, bool checkBom = true)
        : ini(Utf8ToWide(folder.Write("a.ini", bytes)), checkBom, false) {}
};

TEST(IniFileWriter, WritesExactBytes) {
    TempFolder folder;
    std::string path = folder.File("Quillora.ini");
    {
        // The inner block ends the writer's lifetime, and the file is written by then without a
        // call to Save.
        TIniFile ini(Utf8ToWide(path), true, true);
        ini.OpenSection("General");
        ini.WriteInteger("LastRunVer", 40202002);
        ini.WriteBool("Flag", true);
        ini.OpenSection("Empty");  // dropped: nothing written into it
        ini.OpenSection("DefDocTemplates");
        ini.WriteString("1", "%Templates/a.rtf");
        ini.WriteInteger("Neg", -7);
        ini.OpenSection("TrailingEmpty");
    }
    // One empty line separates sections and no break follows the last value. The two sections
    // without values leave no header, not even at the end.
    EXPECT_EQ(ReadFile(path),
              "[General]\r\nLastRunVer=40202002\r\nFlag=1\r\n\r\n"
              "[DefDocTemplates]\r\n1=%Templates/a.rtf\r\nNeg=-7");
}

// A single character outside ASCII puts the mark in front of the whole file; é becomes the two
// bytes C3 A9.
TEST(IniFileWriter, ByteOrderMarkOnlyWithHighBytes) {
    struct Row {
        const char* name;
        std::u16string value;
        std::string expected;
    };
    const Row rows[] = {
        {"ascii", u"plain", "[S]\r\nk=plain"},
        {"non-ascii", u"caf\u00e9", "\xEF\xBB\xBF[S]\r\nk=caf\xC3\xA9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TIniFile ini(u"/nonexistent/never-written.ini", true, true);
        ini.OpenSection("S");
        ini.WriteWideString("k", row.value);
        EXPECT_EQ(ini.OutputBytes(), row.expected);
        EXPECT_FALSE(ini.Save());  // a folder that does not exist: reported, nothing thrown
    }
}

TEST(IniFileWriter, PrefixAndNoSectionGiveNoEmptyLines) {
    TIniFile ini(u"/nonexistent/x.ini", true, true);
    // The prefix goes in front of the section name at OpenSection; the key k stays as it is. B is
    // opened after the pop and so gets no prefix.
    ini.PushKeyPrefix("Sounds\\");
    ini.OpenSection("A");
    ini.WriteString("k", "v");
    ini.PopKeyPrefix();
    ini.PopKeyPrefix();  // unbalanced pop is harmless
    ini.OpenSection("B");
    ini.WriteString("k", "w");
    EXPECT_EQ(ini.OutputBytes(), "[Sounds\\A]\r\nk=v\r\n\r\n[B]\r\nk=w");

    TIniFile empty(u"/nonexistent/y.ini", true, true);
    empty.OpenSection("Only");
    EXPECT_EQ(empty.OutputBytes(), "");
}

TEST(IniFileReader, ParsesLinesAsWritten) {
    // Mixes four kinds of line ends on purpose. The s suffix keeps the zero byte in the string; a
    // plain literal would be cut off there.
    Reader r(
        "ignored=before any section\r\n"
        "[General]\n"
        "a=\r"          // two characters: skipped
        "ab=\n\r"       // a key with an empty value
        "x=1=2\r\n"
        " k = v \r\n"   // nothing trimmed
        "noequals\r\n"
        "Key=upper\r\n"
        "key=lower\r\n"
        "[General ]\r\n"
        "x=spaced\r\n"
        "[general]\r\n"
        "x=lower\r\n"
        "[General\r\n"  // no closing bracket: the last character goes
        "g=1\r\n"
        "[General]\r\n"
        "late=joined\0after=nul"s);
    TIniFile& ini = r.ini;
    EXPECT_FALSE(ini.SectionExists("ignored"));
    ini.OpenSection("General");
    // The two-character line counts as no entry, so the default comes back. "ab=" is one character
    // longer and yields an empty value instead.
    EXPECT_EQ(ini.ReadString("a", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("ab", "dflt"), "");
    EXPECT_EQ(ini.ReadWideString("ab", u"dflt"), u"");
    // The first equals sign splits the line, and later ones belong to the value.
    EXPECT_EQ(ini.ReadString("x", ""), "1=2");
    EXPECT_EQ(ini.ReadString(" k ", ""), " v ");
    EXPECT_EQ(ini.ReadString("noequals", "none"), "none");
    EXPECT_EQ(ini.ReadString("Key", ""), "upper");
    EXPECT_EQ(ini.ReadString("key", ""), "lower");
    // The second [General] adds to the first one. Reading ends at the zero byte, so the key after
    // it is not found.
    EXPECT_EQ(ini.ReadString("late", ""), "joined");
    EXPECT_EQ(ini.ReadString("after", "none"), "none");
    ini.OpenSection("General ");
    // A trailing space or a different case makes another section.
    EXPECT_EQ(ini.ReadString("x", ""), "spaced");
    ini.OpenSection("general");
    EXPECT_EQ(ini.ReadString("x", ""), "lower");
    EXPECT_TRUE(ini.SectionExists("Genera"));
    ini.OpenSection("Missing");
    EXPECT_EQ(ini.ReadString("x", "dflt"), "dflt");
}

TEST(IniFileReader, IntegersAndBooleans) {
    Reader r("[S]\r\nbig=50\r\nabc=abc\r\nhex=$0A\r\nneg=-3\r\nblank=  7\r\nfive=5\r\n"
             "huge=99999999999\r\nt=1yes\r\nf=true\r\nempty=\r\n");
    TIniFile& ini = r.ini;
    ini.OpenSection("S");
    struct Row {
        const char* key;
        int expected;
    };
    // The arguments are minimum 1, default 5 and maximum 10. Numbers outside the range are
    // clamped, so 50 gives 10 and −3 gives 1, and $0A is read as hexadecimal. Text that is no
    // number, or one too large for an int such as 99999999999, gives the default and not the
    // maximum.
    const Row rows[] = {{"big", 10}, {"abc", 5}, {"hex", 10}, {"neg", 1},   {"blank", 7},
                        {"five", 5}, {"huge", 5}, {"absent", 5}, {"empty", 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(ini.ReadInteger(row.key, 1, 5, 10), row.expected);
    }
    EXPECT_EQ(ini.ReadInteger("absent", 1, 99, 10), 99);  // the default is never clamped
    // "1yes" reads as true but the word "true" as false. A key that is present with an empty value
    // is false too; the default applies when the key is absent.
    EXPECT_TRUE(ini.ReadBool("t", false));
    EXPECT_FALSE(ini.ReadBool("f", true));
    EXPECT_FALSE(ini.ReadBool("empty", true));
    EXPECT_TRUE(ini.ReadBool("absent", true));
}

TEST(IniFileReader, ByteOrderMarkAndAnsiConversion) {
    // The mark makes the bytes UTF-8 even though the flag is false. Without a mark the flag
    // decides: true keeps UTF-8, and false converts from ANSI, where the single byte E9 is é.
    Reader marked("\xEF\xBB\xBF[S]\r\nk=caf\xC3\xA9", false);
    marked.ini.OpenSection("S");
    EXPECT_EQ(marked.ini.ReadWideString("k", u""), u"caf\u00e9");

    Reader settings("[S]\r\nk=caf\xC3\xA9", true);  // checked file without a mark: UTF-8 as it is
    settings.ini.OpenSection("S");
    EXPECT_EQ(settings.ini.ReadWideString("k", u""), u"caf\u00e9");

    Reader ansi("[S]\r\nk=caf\xE9", false);  // an ANSI file of an older version
    ansi.ini.OpenSection("S");
    EXPECT_EQ(ansi.ini.ReadWideString("k", u""), u"caf\u00e9");
}

TEST(IniFileReader, WriterOutputReadsBack) {
    TempFolder folder;
    std::u16string path = Utf8ToWide(folder.File("round.ini"));
    // Includes a zero byte, which would end a plain C string. Stored as two lowercase hex digits
    // per byte, it survives.
    const std::uint8_t bytes[] = {0x00, 0xAB, 0xFF};
    {
        TIniFile out(path, true, true);
        out.OpenSection("S");
        out.WriteWideString("w", u"\u0416x");
        out.WriteBinary("b", bytes, sizeof bytes);
        // Zero and the empty string write no line at all, so reading them back gives the caller's
        // default.
        out.WriteIntegerIfNonZero("zero", 0);
        out.WriteStringIfNonEmpty("none", "");
    }
    TIniFile in(path, true, false);
    in.OpenSection("S");
    EXPECT_EQ(in.ReadWideString("w", u""), u"\u0416x");
    EXPECT_EQ(in.ReadRawString("b"), "00abff");
    EXPECT_EQ(in.ReadBinary("b"), std::vector<std::uint8_t>(bytes, bytes + 3));
    EXPECT_EQ(in.ReadString("zero", "absent"), "absent");
    EXPECT_EQ(in.ReadString("none", "absent"), "absent");
}

}  // namespace
