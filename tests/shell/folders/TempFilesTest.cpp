#include "shell/folders/TempFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "../ProgramWorld.h"
#include "model/DocGraphic.h"
#include "model/Shapes.h"

namespace {

using TempFiles = ProgramWorld;

TEST_F(TempFiles, FolderIsPrivateAndNamesSkipWhatExists) {
    const std::u16string folder = GetTempFolder();
    EXPECT_EQ(folder, W("/run/quillora/"));
    EXPECT_EQ(std::filesystem::status(Root() + "/run/quillora").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    Write("/run/quillora/~Qil0.tmp");
    Write("/run/quillora/~Qil1.tmp");
    EXPECT_EQ(MakeTempFileName(u".tmp"), folder + u"~Qil2.tmp");
    EXPECT_TRUE(Exists("/run/quillora/~Qil2.tmp"));  // claimed, so no other caller gets it
    EXPECT_EQ(MakeTempFileNameOfKind(2), folder + u"~Qil3.rtf");
    EXPECT_EQ(MakeTempFileNameOfKind(1), folder + u"~Qil4.qsf");
    EXPECT_EQ(MakeUninstallTempFileName(u".exe"), folder + u"Qil5.exe");

    Write("/run/quillora/~Qil0/inside");
    EXPECT_EQ(CreateTempFolder(), folder + u"~Qil1/");
    EXPECT_TRUE(std::filesystem::is_directory(Root() + "/run/quillora/~Qil1"));

    EXPECT_TRUE(CanCreateTempFile(u"~Qil0.tmp"));
    EXPECT_TRUE(CanCreateTempFile(u"probe.txt"));
    EXPECT_FALSE(Exists("/run/quillora/probe.txt"));
    EXPECT_FALSE(CanCreateTempFile(u"no/such/folder.txt"));
}

TEST_F(TempFiles, CleanUpDeletesOnlyOurEntriesAndNeverFollowsLinks) {
    GetTempFolder();
    Write("/outside/keep.txt");
    Write("/run/quillora/~Qil0.tmp");
    Write("/run/quillora/~Qil1/deep/file.rtf");
    Write("/run/quillora/other.txt");
    Write("/run/quillora/~qil9.tmp");  // not our spelling
    std::filesystem::create_directory_symlink(Root() + "/outside", Root() + "/run/quillora/~Qil2");
    std::filesystem::create_directory_symlink(Root() + "/outside", Root() + "/run/quillora/~Qil1/link");

    // Another instance holds its mark: nothing may go.
    int other = open((Root() + "/run/quillora/instances.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_SH), 0);
    CleanUpTempFiles();
    EXPECT_TRUE(Exists("/run/quillora/~Qil0.tmp"));
    close(other);

    CleanUpTempFiles();
    EXPECT_FALSE(Exists("/run/quillora/~Qil0.tmp"));
    EXPECT_FALSE(Exists("/run/quillora/~Qil1"));
    EXPECT_FALSE(Exists("/run/quillora/~Qil2"));
    EXPECT_TRUE(Exists("/run/quillora/other.txt"));
    EXPECT_TRUE(Exists("/run/quillora/~qil9.tmp"));
    EXPECT_TRUE(Exists("/outside/keep.txt"));
}

// A killed process leaves its picture copies behind: the next start removes them, while the
// copies a running instance holds open (here this process's own picture) stay.
TEST_F(TempFiles, AbandonedPictureCopiesGoAndHeldOnesStay) {
    GetTempFolder();
    model::TShape shape(nullptr);
    ASSERT_TRUE(shape.Picture().SetSolidColor(0x0000FF));
    const std::string held = shape.Picture().FileName();
    ASSERT_EQ(held.rfind(Root() + "/run/quillora/qpic", 0), 0u) << held;
    Write("/run/quillora/qpic0BADF00D0001.tmp");
    Write("/run/quillora/qpic0BADF00D0002.tmp");
    Write("/run/quillora/qpic-notes.txt");  // not a picture copy
    EXPECT_EQ(RemoveAbandonedPictureCopies(GetTempFolder()), 2);
    EXPECT_FALSE(Exists("/run/quillora/qpic0BADF00D0001.tmp"));
    EXPECT_FALSE(Exists("/run/quillora/qpic0BADF00D0002.tmp"));
    EXPECT_TRUE(Exists("/run/quillora/qpic-notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(held));
    shape.Picture().SetUnloaded(true);
    shape.Picture().SetUnloaded(false);
    EXPECT_FALSE(shape.Picture().IsUnloaded()) << "the held copy still reads";
}

}  // namespace
