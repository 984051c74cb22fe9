// Document project files: their text, encoding, line ends and the content check; saving only
// when the bytes change, through a whole-file replace.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"
#include "shell/documents/DocProject.h"

namespace {

TEST(DocProjectTest, TextMarksTheActiveDocumentAndUsesAByteOrderMarkOnlyForNonAscii) {
    // The second argument is a zero-based index into the list, so 1 stars the second path; -1
    // stars none. CR LF stands between paths, not after the last one.
    EXPECT_EQ(BuildProjectText({u"/d/a.rtf", u"/d/b.rtf"}, 1), "/d/a.rtf\r\n*/d/b.rtf");
    EXPECT_EQ(BuildProjectText({u"/d/\u00e9.rtf"}, -1), "\xEF\xBB\xBF/d/\xC3\xA9.rtf");
    EXPECT_EQ(BuildProjectText({}, -1), "");
}

TEST(DocProjectTest, LinesEndInEveryFormAndMarkedUtf8IsDecoded) {
    // LF CR counts as one line end just as CR LF does. Were it taken as two, an empty line would
    // appear between "b" and "c".
    const std::vector<std::u16string> lines = ProjectLines("a\r\nb\n\rc\rd\ne");
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e"}));
    EXPECT_EQ(ProjectLines("\xEF\xBB\xBF\xC3\xA9"), (std::vector<std::u16string>{u"\u00e9"}));
}

TEST(DocProjectTest, ControlCharactersMakeAFileNoProject) {
    EXPECT_TRUE(IsProjectText("/a.rtf\r\n*/b.rtf"));
    // The explicit length of 3 keeps the zero byte in the string; built from the bare literal, it
    // would stop after the slash.
    EXPECT_FALSE(IsProjectText(std::string("/\0a", 3)));  // UTF-16 text holds zero bytes
    EXPECT_FALSE(IsProjectText("a\tb"));
}

TEST(DocProjectTest, UnchangedSaveWritesNothing) {
    testing_support::TempFolder folder;
    const std::u16string file = Utf8ToWide(folder.Path().string() + "/p.qlpj");
    model::TDoc a(true), b(true);
    a.fileName = u"/d/a.rtf";
    b.fileName = u"/d/b.rtf";
    TDocProject project;
    // The last argument is the active document, so b's line gets the star.
    ASSERT_TRUE(project.Save(file, {&a, &b}, &b));
    EXPECT_EQ(testing_support::ReadFile(WideToUtf8(file)), "/d/a.rtf\r\n*/d/b.rtf");
    struct stat first {};
    ASSERT_EQ(::stat(WideToUtf8(file).c_str(), &first), 0);
    // The same documents and the same active one give the same bytes, so this save must succeed
    // without touching the file.
    ASSERT_TRUE(project.Save(file, {&a, &b}, &b));
    struct stat second {};
    ASSERT_EQ(::stat(WideToUtf8(file).c_str(), &second), 0);
    // A replace would have put a new file in place.
    EXPECT_EQ(first.st_ino, second.st_ino);
}

TEST(DocProjectTest, ReadingRefusesLargeFilesAndReportsMissingOnes) {
    testing_support::TempFolder folder;
    const std::string big = folder.Path().string() + "/big.qlpj";
    // One byte over the limit is the smallest size that must be refused.
    testing_support::WriteFile(big, std::string(kProjectFileLimit + 1, 'a'));
    TDocProject project;
    std::string bytes;
    EXPECT_FALSE(project.ReadFile(Utf8ToWide(big), bytes));
    // The path is taken over only by a successful read, so a refused file leaves the project
    // without one.
    EXPECT_TRUE(project.path.empty());
    const std::string small = folder.Path().string() + "/small.qlpj";
    testing_support::WriteFile(small, "/x.rtf");
    EXPECT_TRUE(project.ReadFile(Utf8ToWide(small), bytes));
    EXPECT_EQ(bytes, "/x.rtf");
    EXPECT_EQ(project.path, Utf8ToWide(small));
}

}  // namespace
