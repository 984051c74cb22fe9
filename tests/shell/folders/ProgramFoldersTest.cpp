#include "shell/folders/DesktopPlaces.h"
#include "shell/folders/ProgramFolders.h"

#include <gtest/gtest.h>

#include "../ProgramWorld.h"
#include "shell/DateFormats.h"
#include "shell/settings/Options.h"

namespace {

using ProgramFolders = ProgramWorld;

TEST_F(ProgramFolders, InstalledCopyFollowsXdgAndCreatesEachKind) {
    const std::u16string home = W("/home/");
    struct Row {
        int kind;
        std::u16string expected;
    };
    const Row rows[] = {
        // The desktop's own places use the desktop's lower-case name; the user files folder,
        // which the user sees among the documents, the program's.
        {kCommonDataFolder, home + u".local/share/quillora/"},
        {kHiddenCommonDataFolder, home + u".local/share/quillora/Hidden/"},
        {kPublicCommonDataFolder, home + u".local/share/quillora/Public/"},
        {kUserDataFolder, home + u".config/quillora/"},
        {kUserFilesFolder, home + u"Quillora/"},  // no documents folder configured: the home
        {kSpellcheckFolder, home + u"Quillora/Spellcheck/"},
        {kFontsFolder, home + u".local/share/fonts/"},
        {kLocalDataFolder, home + u".local/share/quillora/"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(GetProgramFolder(row.kind), row.expected);
        EXPECT_TRUE(FolderExists(row.expected));
    }
    EXPECT_EQ(GetProgramFolder(6), u"");
    EXPECT_EQ(GetProgramFolder(29), u"");
    EXPECT_TRUE(CommonDataFolderIsDeletable());
}

TEST_F(ProgramFolders, PortableCopyKeepsEverythingBesideItself) {
    SetProgramLocation(W("/stick/Quillora"), true);
    EXPECT_EQ(GetProgramFolder(kUserDataFolder), W("/stick/Quillora/"));
    EXPECT_EQ(GetProgramFolder(kSpellcheckFolder), W("/stick/Quillora/Spellcheck/"));
    EXPECT_TRUE(FolderExists(W("/stick/Quillora/Spellcheck")));
    // The uninstaller must not wipe the folder that holds the user's own files.
    EXPECT_FALSE(CommonDataFolderIsDeletable());
}

// The data that ships with the program: under "share/quillora" of an installed prefix, else
// beside the program (a build folder, a portable copy).
TEST_F(ProgramFolders, ShippedDataIsFoundFromTheProgramsPrefix) {
    std::filesystem::create_directories(Root() + "/usr/bin");
    SetProgramLocation(W("/usr/bin"), false);
    EXPECT_EQ(ProgramDataFolder(), W("/usr/bin/"));
    std::filesystem::create_directories(Root() + "/usr/share/quillora");
    EXPECT_EQ(ProgramDataFolder(), W("/usr/share/quillora/"));
    SetProgramLocation(W("/build"), false);
    EXPECT_EQ(ProgramDataFolder(), W("/build/"));
}

TEST_F(ProgramFolders, MissingRecordedUserFolderFallsBackToTheDefault) {
    SetUserFilesFolder(W("/gone/elsewhere"));
    EXPECT_EQ(GetProgramFolder(kUserFilesFolder), W("/home/Quillora/"));
    EXPECT_TRUE(FolderExists(W("/home/Quillora")));

    std::filesystem::create_directories(Root() + "/mine");
    SetUserFilesFolder(W("/mine"));
    EXPECT_EQ(GetProgramFolder(kUserFilesFolder), W("/mine/"));
}

TEST_F(ProgramFolders, CommonDataInTheDocumentsFolderIsNeverDeletable) {
    // A data home that cannot be made: the documents folder stands in, as for the user files.
    Write("/blocker");
    testing_support::ScopedEnv data("XDG_DATA_HOME", Root() + "/blocker/data");
    EXPECT_EQ(GetProgramFolder(kCommonDataFolder), W("/home/Quillora/"));
    EXPECT_FALSE(CommonDataFolderIsDeletable());
}

TEST(FolderHelpers, PathPieces) {
    std::u16string path = u"/a/b";
    AppendBackslash(path);
    AppendBackslash(path);
    EXPECT_EQ(path, u"/a/b/");
    std::u16string empty;
    AppendBackslash(empty);
    EXPECT_EQ(empty, u"");
    EXPECT_EQ(RemoveTrailingBackslash(u"/a/b/"), u"/a/b");
    EXPECT_EQ(RemoveTrailingBackslash(u"/"), u"/");

    std::vector<std::u16string> parts;
    SplitRelativePath(u"a/b/", parts);
    EXPECT_EQ(parts, (std::vector<std::u16string>{u"a", u"b"}));
}

TEST(FolderHelpers, CreationAndEmptiness) {
    testing_support::TempFolder folder;
    std::u16string deep = Utf8ToWide(folder.File("x/y/z"));
    CreateFolderPath(deep + u"/");
    EXPECT_TRUE(FolderExists(deep));
    EXPECT_TRUE(IsFolderEmpty(deep));
    folder.Write("x/y/z/.hidden", "");
    EXPECT_FALSE(IsFolderEmpty(deep));
    EXPECT_FALSE(FolderExists(deep + u"/.hidden"));  // a file is no folder
}

}  // namespace

namespace {

TEST_F(ProgramFolders, DefaultLastUsedFoldersAndTableTemplate) {
    const std::u16string files = W("/home/Quillora/");
    EXPECT_EQ(GetDefaultPathFolder(0), files);
    for (int index : {1, 2, 3, 4})
        EXPECT_EQ(GetDefaultPathFolder(index), files + u"Documents/");
    EXPECT_EQ(GetDefaultPathFolder(5), W("/home/"));  // no pictures folder configured: the home
    EXPECT_EQ(GetDefaultTablePath(), files + u"Default Table.rtf");
}

TEST(ToolbarAlignment, ClassicToolbarsStandAtTheTop) {
    auto saved = Options().Toolbars;
    struct Row {
        std::uint8_t style, position;
        int expected;
    } rows[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {1, 2, 0}};
    for (const Row& row : rows) {
        Options().Toolbars = {1, row.style, row.position};
        EXPECT_EQ(GetToolbarAlignment(), row.expected);
    }
    Options().Toolbars = saved;
}

}  // namespace
