#include "shell/folders/FolderTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "framework/Utf8.h"
#include "framework/testing/DialogDriver.h"
#include "platform/testing/ScopedEnv.h"
#include "platform/testing/Testing.h"

namespace {

namespace fs = std::filesystem;

class FolderTree : public ::testing::Test {
protected:
    std::string Root() const { return root_.Path().string(); }
    std::u16string W(const std::string& relative) const { return Utf8ToWide(Root() + relative); }
    void Write(const std::string& relative, const std::string& bytes = "x") const {
        fs::create_directories(fs::path(Root() + relative).parent_path());
        testing_support::WriteFile(Root() + relative, bytes);
    }
    bool Exists(const std::string& relative) const { return fs::exists(fs::symlink_status(Root() + relative)); }
    // Every entry below the folder, relative and sorted.
    std::vector<std::string> Tree(const std::string& relative) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(Root() + relative))
            names.push_back(fs::relative(entry.path(), Root() + relative).string());
        std::sort(names.begin(), names.end());
        return names;
    }
    testing_support::TempFolder root_;
};

TEST_F(FolderTree, CollectListsEmptySubfoldersOnce) {
    Write("/t/a.doc");
    Write("/t/b.docx");
    Write("/t/sub/c.DOC");
    fs::create_directories(Root() + "/t/empty");
    fs::create_directories(Root() + "/t/sub/none");
    std::vector<std::u16string> list;
    CollectFilesRecursive(W("/t"), u"*.doc", list, true);
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::u16string>{W("/t/a.doc"), W("/t/empty/"), W("/t/sub/c.DOC"), W("/t/sub/none/")}));

    std::vector<std::u16string> top;
    fs::create_directories(Root() + "/bare");
    CollectFilesRecursive(W("/bare"), u"*.*", top, true);
    EXPECT_TRUE(top.empty());  // the top folder itself is never listed
}

TEST_F(FolderTree, CopyIntoItsOwnSubfolderCopiesOnlyTheSnapshot) {
    Write("/s/a.txt", "a");
    Write("/s/sub/b.txt", "b");
    ASSERT_TRUE(CopyFolderTree(W("/s"), W("/s/sub/copy"), false, false));
    EXPECT_EQ(Tree("/s/sub/copy"), (std::vector<std::string>{"a.txt", "sub", "sub/b.txt"}));
    EXPECT_FALSE(Exists("/s/sub/copy/sub/copy"));
}

TEST_F(FolderTree, MoveKeepsTheTargetInsideTheSource) {
    Write("/s/a.txt", "a");
    Write("/s/sub/b.txt", "b");
    ASSERT_TRUE(CopyFolderTree(W("/s"), W("/s/sub/moved"), true, true));
    EXPECT_EQ(Tree("/s"), (std::vector<std::string>{"sub", "sub/moved", "sub/moved/a.txt", "sub/moved/sub",
                                                    "sub/moved/sub/b.txt"}));
}

TEST_F(FolderTree, OverwriteChoiceAndCancel) {
    Write("/s/a.txt", "new");
    Write("/s/b.txt", "new");
    Write("/t/a.txt", "old");
    ASSERT_TRUE(CopyFolderTree(W("/s"), W("/t"), false, false));
    EXPECT_EQ(testing_support::ReadFile(Root() + "/t/a.txt"), "old");
    EXPECT_EQ(testing_support::ReadFile(Root() + "/t/b.txt"), "new");
    ASSERT_TRUE(CopyFolderTree(W("/s"), W("/t"), true, false));
    EXPECT_EQ(testing_support::ReadFile(Root() + "/t/a.txt"), "new");

    // A target that cannot be written: asked once per retry, then cancelled; a move deletes nothing.
    Write("/blocker");
    int asked = 0;
    EXPECT_FALSE(CopyFolderTree(W("/s"), W("/blocker/t"), true, true, [&](const std::u16string& target) {
        EXPECT_EQ(target.substr(0, W("/blocker/t/").size()), W("/blocker/t/"));
        return ++asked < 2;
    }));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(Exists("/s/a.txt"));

    // Without an asker of its own the copy asks the user: Retry tries again, Cancel stops.
    testing_support::DialogDriver driver;
    driver.AnswerMessageDialogs({4, 2});
    EXPECT_FALSE(CopyFolderTree(W("/s"), W("/blocker/t"), true, true));
    ASSERT_EQ(driver.MessageDialogs().size(), 2u);
    const TMessageDlgInfo& box = driver.MessageDialogs()[0];
    EXPECT_EQ(box.Text.rfind("Cannot create file \"" + Root() + "/blocker/t/", 0), 0u) << box.Text;
    EXPECT_EQ(box.Kind, mkError);
    EXPECT_EQ(box.Buttons, ButtonBit(mbRetry) | ButtonBit(mbCancel));
    EXPECT_TRUE(Exists("/s/a.txt"));
}

TEST_F(FolderTree, SizeOnDiskAndDeletion) {
    testing_support::ScopedEnv data("XDG_DATA_HOME", Root() + "/data");
    Write("/m/one", "1");
    Write("/m/sub/empty", "");
    EXPECT_EQ(FolderSizeOnDisk(W("/m")), ClusterSize(W("/m")));
    EXPECT_GE(ClusterSize(W("/m")), 512u);

    Write("/outside/keep.txt");
    fs::create_directory_symlink(Root() + "/outside", Root() + "/m/link");
    fs::create_directories(Root() + "/m/gone");
    RemoveEmptySubfolders(W("/m"));
    EXPECT_FALSE(Exists("/m/gone"));
    EXPECT_TRUE(Exists("/m/sub"));
    ASSERT_TRUE(DeleteToRecycleBin(W("/m/one")));
    EXPECT_FALSE(Exists("/m/one"));
    EXPECT_TRUE(Exists("/data/Trash/files/one"));
    DeleteFolderTree(W("/m/"));
    EXPECT_FALSE(Exists("/m"));
    EXPECT_TRUE(Exists("/outside/keep.txt"));
}

}  // namespace
