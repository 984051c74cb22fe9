/*
 * Checks how single typed values are read from and written to the stores behind the settings: the
 * base store, which holds nothing, ini files and the registry. The section is opened first, then a
 * value is asked for by name, mostly with a default to fall back on. SettingsVersion changes how
 * an ini file's texts are taken, so old and current forms can be tested with one file.
 */
#include "shell/settings/SettingsStorage.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "framework/Utf8.h"
#include "platform/testing/Testing.h"
#include "shell/settings/IniFile.h"

namespace {

using testing_support::TempFolder;

std::unique_ptr<TIniFile> ReaderOf(const TempFolder& folder, const std::string& bytes) {
    return std::make_unique<TIniFile>(Utf8ToWide(folder.Write("s.ini", bytes)), true, false);
}

TEST(SettingsStorage, EmptyStoreGivesDefaults) {
    TSettingsStorage store;
    store.OpenSection("General");
    store.WriteInteger("x", 3);
    EXPECT_FALSE(store.SectionExists("General"));
    // The default 99 comes back although it lies above the maximum 10: the limits apply to stored
    // values, not to the default.
    EXPECT_EQ(store.ReadInteger("x", 1, 99, 10), 99);
    EXPECT_EQ(store.ReadString("x", "d"), "d");
    EXPECT_EQ(store.ReadWideString("x", u"w"), u"w");
    EXPECT_TRUE(store.ReadBool("x", true));
    EXPECT_TRUE(store.ReadBinary("x").empty());
}

TEST(SettingsStorage, IntegerValueForms) {
    struct Row {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    // Leading spaces are allowed, trailing ones are not. Hex digits after $ fill all 32 bits, so
    // $FFFFFFFF is -1, while decimal 2147483648, one above INT_MAX, is refused.
    const Row rows[] = {
        {"12", true, 12},          {"  -12", true, -12},       {"+3", true, 3},
        {"$0A", true, 10},         {"$ff", true, 255},         {"$FFFFFFFF", true, -1},
        {"-2147483648", true, INT_MIN}, {"2147483648", false, 0}, {"12 ", false, 0},
        {"", false, 0},            {"$", false, 0},            {"0x10", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::int32_t value = 0;
        EXPECT_EQ(ParseSettingsInteger(row.text, value), row.ok);
        if (row.ok)
            EXPECT_EQ(value, row.value);
    }
}

TEST(SettingsStorage, ByteGroupsTakeTheDefaultByteOutOfRange) {
    TempFolder folder;
    auto ini = ReaderOf(folder, "[S]\r\ng=$0409\r\nok=$0302\r\n");
    ini->OpenSection("S");
    std::uint8_t b0 = 0, b1 = 0, b2 = 77;
    // Each byte is checked against its own byte of the maximum 0x0303: in $0409 both 9 and 4 are
    // too large, so 0x0201 supplies 1 and 2.
    ini->ReadByteGroup("g", &b0, &b1, nullptr, &b2, 0, 0x0303, 0x0201);
    EXPECT_EQ(b0, 1);
    EXPECT_EQ(b1, 2);
    EXPECT_EQ(b2, 77);  // targets end at the first null
    ini->ReadByteGroup("ok", &b0, &b1, nullptr, nullptr, 0, 0x0303, 0x0201);
    EXPECT_EQ(b0, 2);
    EXPECT_EQ(b1, 3);

    TIniFile out(u"/nonexistent/x.ini", true, true);
    const std::uint8_t w0 = 9, w1 = 4;
    out.OpenSection("S");
    // Writing does not limit the bytes: 9 + 4 * 256 = 1033. The last pointer comes after a null
    // and adds nothing.
    out.WriteByteGroup("g", &w0, &w1, nullptr, &w0);
    EXPECT_EQ(out.OutputBytes(), "[S]\r\ng=1033");
}

TEST(SettingsStorage, BinaryValues) {
    TempFolder folder;
    auto ini = ReaderOf(folder, "[S]\r\nodd=0aBc1\r\nstop=01zz03\r\nfour=01020304\r\n");
    ini->OpenSection("S");
    EXPECT_EQ(ini->ReadBinary("odd"), (std::vector<std::uint8_t>{0x0A, 0xBC}));
    // The pair zz ends the decoding but the length stays three; the bytes from there on are zero.
    EXPECT_EQ(ini->ReadBinary("stop"), (std::vector<std::uint8_t>{0x01, 0x00, 0x00}));

    const std::uint8_t fallback[4] = {9, 9, 9, 9};
    std::uint8_t target[4] = {};
    ini->ReadBinaryFixed("four", target, fallback, 4);
    EXPECT_EQ(target[3], 4);
    ini->ReadBinaryFixed("odd", target, fallback, 4);  // wrong length: the default
    EXPECT_EQ(target[0], 9);
}

TEST(SettingsStorage, OldSettingsForms) {
    TempFolder folder;
    auto ini = ReaderOf(folder, "[S]\r\nw=caf\xE9\r\nlong=plain\r\n[long]\r\nCount=2\r\n0=ab\r\n1=cd\r\n");
    ini->SettingsVersion = MakeVersionNumber(4, 1, 9, 0);  // ANSI texts
    ini->OpenSection("S");
    EXPECT_EQ(ini->ReadWideString("w", u""), u"caf\u00e9");

    ini->SettingsVersion = MakeVersionNumber(4, 2, 0, 3);
    EXPECT_EQ(ini->ReadLongString("long", "d"), "abcd");
    // S is opened again because the pieces were read from another section.
    ini->OpenSection("S");
    ini->SettingsVersion = MakeVersionNumber(4, 2, 0, 4);
    EXPECT_EQ(ini->ReadLongString("long", "d"), "plain");
    ini->SettingsVersion = 0;  // current settings
    EXPECT_EQ(ini->ReadLongString("long", "d"), "plain");
    EXPECT_EQ(MakeVersionNumber(4, 2, 2, 2), 40202002);
}

class RegistrySettings : public ::testing::Test {
protected:
    void SetUp() override { platform::SetRegistryFile(folder_.File("registry.txt")); }
    void TearDown() override { platform::SetRegistryFile(""); }
    TempFolder folder_;
};

TEST_F(RegistrySettings, ReadsAnOlderInstallation) {
    TRegistry seed;
    ASSERT_TRUE(seed.OpenKey("\\Software\\Quillora\\General"));
    seed.WriteInteger("Zoom", 500);
    seed.WriteInteger("On", 2);
    seed.WriteString("Name", "abc");

    TRegistryEx store;
    store.PushKeyPrefix("\\Software\\Quillora\\");
    EXPECT_TRUE(store.SectionExists("General"));
    EXPECT_FALSE(store.SectionExists("Missing"));
    store.OpenSection("General");
    // A stored 500 is brought down to the maximum 400; the default is not used for it.
    EXPECT_EQ(store.ReadInteger("Zoom", 10, 100, 400), 400);
    EXPECT_EQ(store.ReadInteger("Absent", 10, 5, 400), 5);
    EXPECT_TRUE(store.ReadBool("On", false));
    EXPECT_EQ(store.ReadString("Name", ""), "abc");
    EXPECT_EQ(store.ReadString("Absent", "d"), "d");
}

}  // namespace
