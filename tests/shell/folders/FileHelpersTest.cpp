#include "shell/folders/FileHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "framework/Format.h"
#include "framework/Utf8.h"
#include "platform/Kernel.h"
#include "platform/testing/Testing.h"

namespace {

using testing_support::TempFolder;

TEST(FileSizeText, UnitsAndRounding) {
    struct Row {
        std::int64_t size;
        const char* text;
    };
    const Row rows[] = {
        {0, "0 bytes"},
        {1000, "1 000 bytes"},
        {65534, "65 534 bytes"},
        {65535, "64 KB"},
        {1048576, "1 MB"},
        {1500000, "1 465 KB"},
        {16777215, "16.00 MB"},
        {20000000, "19.07 MB"},
        {5368709120LL, "5 120.00 MB"},
        {-5, "0 bytes"},
    };
    const char saved = DecimalSeparator;
    DecimalSeparator = '.';
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        EXPECT_EQ(FileSizeText(row.size), row.text);
    }
    DecimalSeparator = ',';
    EXPECT_EQ(FileSizeText(20000000), "19,07 MB");
    DecimalSeparator = saved;
}

TEST(ShortenPathForDisplay, DropsMiddleFoldersThenTheFirstThenShortensTheName) {
    const auto width = [](const std::u16string& text) { return static_cast<int>(text.size()); };
    const std::u16string path = u"/home/anna/letters/2024/draft.rtf";  // 33 characters
    struct Row {
        int maxWidth;
        bool whole;
        const char16_t* expected;
    };
    const Row rows[] = {
        {40, true, u"/home/anna/letters/2024/draft.rtf"},
        {32, true, u"/home/.../letters/2024/draft.rtf"},
        {31, true, u"/home/.../2024/draft.rtf"},
        {20, true, u"/home/.../draft.rtf"},
        {15, true, u"/.../draft.rtf"},
        {5, false, u"draft.rtf"},  // a file name alone is never cut below 10 characters
        {9, false, u"draft.rtf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.maxWidth);
        EXPECT_EQ(ShortenPathForDisplay(path, width, row.maxWidth, row.whole), row.expected);
    }
    EXPECT_EQ(ShortenPathForDisplay(u"/a/b/c/", width, 100, false), u"/a/b/c/");  // folders show whole
    EXPECT_EQ(ShortenPathForDisplay(u"/a/b/c/d/", width, 8, false), u"/.../d/");
    // The name keeps 10 of its characters even when the text still does not fit.
    EXPECT_EQ(ShortenPathForDisplay(u"/x/a-very-long-file-name.rtf", width, 16, true), u"/.../a-ver...e.rtf");
    EXPECT_EQ(ShortenPathForDisplay(u"/x/a-very-long-file-name.rtf", width, 22, true), u"/.../a-very-...ame.rtf");
}

TEST(FileHelpers, NamesAndSwitches) {
    EXPECT_EQ(RemoveInvalidFileNameChars(u"a\"b*c/d:e<f>g?h\\i|j k.rtf"), u"abcdefghij k.rtf");

    const std::vector<std::u16string> params = {u"quillora", u"/ui", u"-UIx", u"-Ui", u"-ui", u"doc.rtf"};
    EXPECT_EQ(FindSwitchPosition(params, u"ui"), 3);  // first match, case ignored
    EXPECT_EQ(FindSwitchPosition(params, u"sd"), 0);
    EXPECT_EQ(FindSwitchPosition({u"quillora"}, u"ui"), 0);
}

TEST(FileHelpers, WholeFiles) {
    TempFolder folder;
    const std::u16string a = Utf8ToWide(folder.File("a.bin"));
    const std::u16string b = Utf8ToWide(folder.File("b.bin"));
    ASSERT_TRUE(SaveStringToFile(a, std::string("x\0y", 3)));
    ASSERT_TRUE(SaveStringToFile(b, std::string("x\0y", 3)));
    EXPECT_EQ(GetFileSizeByName(a), 3u);
    EXPECT_TRUE(SameFileContents(a, b));
    ASSERT_TRUE(SaveStringToFile(b, std::string("x\0z", 3)));
    EXPECT_FALSE(SameFileContents(a, b));
    EXPECT_FALSE(SameFileContents(a, a + u".missing"));
    EXPECT_EQ(GetFileSizeByName(a + u".missing"), 0u);
    EXPECT_FALSE(SaveStringToFile(Utf8ToWide(folder.File("no/such/c.bin")), "x"));
}

TEST(FileHelpers, TimesAndPaths) {
    TempFolder folder;
    const std::string file = folder.Write("t.txt", "x");
    const std::u16string path = Utf8ToWide(file);
    // 2021-03-04 05:06:07 UTC (the tests run in UTC): the DOS form halves the seconds.
    struct timespec times[2] = {{1614834367, 0}, {1614834367, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_DOUBLE_EQ(GetFileModifiedTime(path), EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 6, 0));
    const TDateTime before = Now();
    EXPECT_GE(GetFileModifiedTime(path + u".missing"), before);

    EXPECT_EQ(DateTimeToSeconds(EncodeDate(1899, 12, 30) + EncodeTime(0, 0, 1, 999)), 693594LL * 86400 + 1);
    EXPECT_EQ(DateTimeToSeconds(1.5), 693595LL * 86400 + 43200);

    EXPECT_EQ(NormalizePath(u"/a/./b/../c"), u"/a/c");
    EXPECT_EQ(NormalizePath(u""), u"");
}

TEST(FileHelpers, CurrentDirectoryStack) {
    TempFolder folder;
    const std::u16string start = GetCurrentFolder();
    PushCurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectoryW(Utf8ToWide(folder.Path().string()).c_str()));
    EXPECT_EQ(GetCurrentFolder(), Utf8ToWide(folder.Path().string()) + u"/");
    PopCurrentDirectory();
    EXPECT_EQ(GetCurrentFolder(), start);
    PopCurrentDirectory();  // an empty stack does nothing
    EXPECT_EQ(GetCurrentFolder(), start);
}

}  // namespace
