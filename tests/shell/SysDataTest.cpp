/*
 * Checks TSysData, which keeps tagged records in one byte string, and the program-wide instance
 * behind SysData(). Record builds the expected bytes on its own, so validation, replacement and
 * the file round trip are compared byte for byte. The last test needs ProgramWorld because the
 * program-wide records depend on HOME; there ResetProgramFolders has to follow each change of home
 * before SysData() is asked again.
 */
#include "shell/SysData.h"

#include <gtest/gtest.h>

#include "ProgramWorld.h"
#include "framework/Utf8.h"
#include "platform/testing/Testing.h"

namespace {

using namespace std::string_literals;

// Lays out tag and length as four bytes each, lowest byte first, then the value. A length of -2
// means the value's own size; other numbers are written as given, so a test can claim -1 or 1000.
// Record(6, "/a") is 06 00 00 00 02 00 00 00 and the two letters, ten bytes.
std::string Record(std::uint32_t tag, const std::string& value, std::int32_t length = -2) {
    std::string bytes;
    auto put = [&bytes](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(tag);
    put(static_cast<std::uint32_t>(length == -2 ? static_cast<std::int32_t>(value.size()) : length));
    return bytes + value;
}

TEST(SysData, ValidateDropsWhatDoesNotFitWhole) {
    struct Row {
        const char* name;
        std::string bytes;
        std::size_t kept;
    };
    const std::string two = Record(6, "/a") + Record(0x107, "/bb");
    // The cut value keeps 11 of its 14 bytes: a header that promises 6 bytes and only 3 of them.
    // Validation stops at the first bad record, so the good record 8 after the negative length is
    // dropped too.
    const Row rows[] = {
        {"whole", two, two.size()},
        {"cut in a value", two + Record(9, "abcdef").substr(0, 11), two.size()},
        {"cut in a header", two + "\x09\0\0"s, two.size()},
        {"negative length", two + Record(9, "", -1) + Record(8, "x"), two.size()},
        {"length beyond the end", Record(9, "ab", 1000), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TSysData data;
        data.SetBytes(row.bytes);
        data.Validate();
        EXPECT_EQ(data.Bytes().size(), row.kept);
    }
}

TEST(SysData, ValuesByLowByteOfTheTag) {
    TSysData data;
    // The low byte of 0x106 is 6, so this record answers to 6. Changed in place it keeps 0x106;
    // appended anew it gets the plain tag 6.
    data.SetBytes(Record(0x106, "/old") + Record(3, "keep"));
    EXPECT_EQ(data.GetValue(6), "/old");
    EXPECT_EQ(data.GetValue(7), "");

    data.SetValue(6, "/new");  // same length: in place
    EXPECT_EQ(data.Bytes(), Record(0x106, "/new") + Record(3, "keep"));
    data.SetValue(6, "/longer");  // else removed and appended
    EXPECT_EQ(data.Bytes(), Record(3, "keep") + Record(6, "/longer"));
    data.SetValue(7, "");
    EXPECT_EQ(data.GetValue(7), "");
    // An empty value is stored as a bare header of 8 bytes, although GetValue cannot tell it from
    // an absent tag.
    EXPECT_EQ(data.Bytes().size(), Record(3, "keep").size() + Record(6, "/longer").size() + 8);
}

TEST(SysData, LoadAndSave) {
    testing_support::TempFolder folder;
    const std::u16string path = Utf8ToWide(folder.File("qlr.dat"));
    TSysData missing(path);
    missing.Load();
    EXPECT_TRUE(missing.Bytes().empty());

    testing_support::WriteFile(folder.File("qlr.dat"), Record(6, "/u") + "\x07\0\0\0\x10\0"s);
    TSysData data(path);
    data.Load();
    EXPECT_EQ(data.Bytes(), Record(6, "/u"));
    data.SetValue(7, "/v");
    ASSERT_TRUE(data.Save());
    EXPECT_EQ(testing_support::ReadFile(folder.File("qlr.dat")), Record(6, "/u") + Record(7, "/v"));
}

class SysDataWorld : public ProgramWorld {};

// The program-wide records come from the current home: a run with another home (the next
// program run in one process) neither sees nor writes the last one's, and the old home's come
// back with it.
TEST_F(SysDataWorld, TheProgramWideRecordsFollowTheHome) {
    SysData().SetValue(kSysDataUserFilesFolder, "/first");
    ASSERT_TRUE(SysData().Save());
    const std::u16string firstFile = SysData().FileName();
    {
        std::filesystem::create_directories(Root() + "/other");
        testing_support::ScopedEnv home("HOME", Root() + "/other");
        ResetProgramFolders();
        EXPECT_NE(SysData().FileName(), firstFile);
        EXPECT_EQ(SysData().GetValue(kSysDataUserFilesFolder), "");
        SysData().SetValue(kSysDataUserFilesFolder, "/second");
    }
    // HOME is back only when the block's ScopedEnv has gone, so this reset must stand after the
    // brace.
    ResetProgramFolders();
    EXPECT_EQ(SysData().FileName(), firstFile);
    EXPECT_EQ(SysData().GetValue(kSysDataUserFilesFolder), "/first");
}

}  // namespace
