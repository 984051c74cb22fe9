#include "framework/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "framework/Utf8.h"
#include "platform/testing/Testing.h"

namespace {

std::string U8(const std::u16string& s) { return WideToUtf8(s); }

TEST(Paths, PartsOfAPath) {
    struct Row {
        std::u16string path;
        std::string folder, name, ext, noExt;
    };
    const Row rows[] = {
        {u"/home/a.b/c", "/home/a.b/", "c", "", "/home/a.b/c"},
        {u"/x/c.tar.gz", "/x/", "c.tar.gz", ".gz", "/x/c.tar"},
        {u"doc", "", "doc", "", "doc"},
        {u"/", "/", "", "", "/"},
        {u"dir/.hidden", "dir/", ".hidden", ".hidden", "dir/"},
        {u"back\\slash.txt", "", "back\\slash.txt", ".txt", "back\\slash"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(U8(r.path));
        EXPECT_EQ(U8(ExtractFilePathW(r.path)), r.folder);
        EXPECT_EQ(U8(ExtractFileDirNoDriveW(r.path)), r.folder);
        EXPECT_EQ(U8(ExtractFileNameW(r.path)), r.name);
        EXPECT_EQ(U8(ExtractFileExtW(r.path)), r.ext);
        EXPECT_EQ(U8(RemoveFileExtW(r.path)), r.noExt);
        EXPECT_EQ(ExtractFileDriveW(r.path), u"");
    }
    EXPECT_EQ(ChangeFileExtW(u"/tmp/doc", u".rtf"), u"/tmp/doc.rtf");
    EXPECT_EQ(ChangeFileExtW(u"/tmp/doc.txt", u".rtf"), u"/tmp/doc.rtf");
    EXPECT_TRUE(HasFileExtW(u"/a/B.DOC", ".doc"));
    EXPECT_FALSE(HasFileExtW(u"/a/b.docx", ".doc"));
}

TEST(Paths, RelativePaths) {
    struct Row {
        std::u16string base, destination, expected;
    };
    const Row rows[] = {
        {u"/A/B/file.rtf", u"/A/C/pic.png", u"../C/pic.png"},
        {u"/A/B/file.rtf", u"/A/B/pic.png", u"pic.png"},
        {u"/A/B/file.rtf", u"/A/B/sub/deeper/pic.png", u"sub/deeper/pic.png"},
        {u"/A/B/C/file.rtf", u"/X/pic.png", u"../../../X/pic.png"},
        {u"/A/b/file.rtf", u"/A/B/pic.png", u"../B/pic.png"},  // folder names are case-sensitive
        {u"/A/B/file.rtf", u"rel/pic.png", u"rel/pic.png"},    // absolute vs relative: unchanged
    };
    for (const Row& r : rows)
        EXPECT_EQ(U8(ExtractRelativePathW(r.base, r.destination)), U8(r.expected)) << U8(r.destination);
}

TEST(Paths, ExpandFileName) {
    EXPECT_EQ(ExpandFileNameW(u"/a/./b/../c.txt"), u"/a/c.txt");
    std::u16string deep = u"/";
    for (int i = 0; i < 40; ++i)
        deep += u"folder" + Utf8ToWide(std::to_string(i)) + u"/";
    deep += u"x.txt";
    EXPECT_EQ(ExpandFileNameW(deep), deep);  // longer than 260 characters
}

std::vector<std::string> Collect(const std::u16string& folder, const std::u16string& mask) {
    // A recursive walk: the folder search stays open while the searches of its sub-folders run.
    std::vector<std::string> found;
    TSearchRecW files;
    if (FindFirstW(folder + u"/" + mask, 0, files) == 0) {
        do
            found.push_back(U8(folder + u"/" + files.Name));
        while (FindNextW(files) == 0);
        FindCloseW(files);
    }
    TSearchRecW folders;
    if (FindFirstW(folder + u"/*", faDirectory, folders) == 0) {
        do {
            if (folders.Attr & faDirectory) {
                std::vector<std::string> inner = Collect(folder + u"/" + folders.Name, mask);
                found.insert(found.end(), inner.begin(), inner.end());
            }
        } while (FindNextW(folders) == 0);
        FindCloseW(folders);
    }
    return found;
}

TEST(FileSearch, NestedWalksKeepTheirOwnFilter) {
    testing_support::TempFolder temp;
    std::filesystem::create_directories(temp.Path() / "one" / "two");
    for (const char* name : {"a.doc", "b.docx", "one/c.doc", "one/d.docx", "one/two/e.doc", "one/two/f.txt", ".hidden.doc"})
        temp.Write(name, "x");
    std::u16string root = Utf8ToWide(temp.Path().string());
    std::vector<std::string> found = Collect(root, u"*.doc");
    for (std::string& f : found)
        f = f.substr(temp.Path().string().size());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"/a.doc", "/one/c.doc", "/one/two/e.doc"}));

    TSearchRecW all;
    std::vector<std::string> everything;
    ASSERT_EQ(FindFirstW(root + u"/*.*", 0, all), 0u);
    do
        everything.push_back(U8(all.Name));
    while (FindNextW(all) == 0);
    FindCloseW(all);
    std::sort(everything.begin(), everything.end());
    EXPECT_EQ(everything, (std::vector<std::string>{"a.doc", "b.docx"}));

    TSearchRecW none;
    EXPECT_NE(FindFirstW(root + u"/*.xyz", 0, none), 0u);
    EXPECT_EQ(none.FindHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindNextW(none), ERROR_NO_MORE_FILES);
}

TEST(FileSearch, FileExistsTakesNamesLiterally) {
    testing_support::TempFolder temp;
    temp.Write("a.doc", "x");
    std::u16string root = Utf8ToWide(temp.Path().string());
    EXPECT_TRUE(FileExistsW(root + u"/a.doc"));
    EXPECT_FALSE(FileExistsW(root + u"/*.doc"));
    EXPECT_FALSE(FileExistsW(root));
    EXPECT_FALSE(FileExistsW(root + u"/missing"));
}

}  // namespace
