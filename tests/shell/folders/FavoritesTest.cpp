// The favourites folder's sub-folders and their chooser, adding documents, removing links whose
// documents are gone, and the clip library options.
#include "shell/folders/Favorites.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../../framework/ShownMainForm.h"
#include "../ProgramWorld.h"
#include "framework/controls/StdCtrls.h"
#include "framework/testing/DialogDriver.h"
#include "shell/settings/Options.h"
#include "shell/WebLinks.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DialogDriver;
using testing_support::FormDriver;

// Runs with the main form shown and a Favorites folder inside the test's own root. The options and
// hooks are shared by the whole program, so whatever a test changes here has to be put back in
// TearDown.
class FavoritesTest : public ProgramWorld, protected app_tests::ShownMainForm {
protected:
    void SetUp() override {
        ProgramWorld::SetUp();
        ShowMainForm();
        // The old values must be read before the folder is replaced below, or TearDown would
        // restore the test's own path.
        saved = Options().FavoritesFolder;
        savedSub = Options().FavSubfolder;
        savedClip = Options().ClipLibraryFolder;
        savedFlags = Options().ClipLibFlags;
        Options().FavoritesFolder = W("/Favorites");
        fs::create_directories(Root() + "/Favorites");
    }
    void TearDown() override {
        // The recording hook holds a pointer to this fixture, so it must not outlive the test.
        FavoritesHooks() = {};
        Options().FavoritesFolder = saved;
        Options().FavSubfolder = savedSub;
        Options().ClipLibraryFolder = savedClip;
        Options().ClipLibFlags = savedFlags;
        CloseMainForm();
        ProgramWorld::TearDown();
    }
    // Hooks that add the picked files by recording them.
    void RecordAdds(std::vector<std::u16string> picked) {
        // The list is captured by copy because the hook runs later, from the dialog, when the
        // parameter of RecordAdds is gone.
        FavoritesHooks().pickDocuments = [picked](std::vector<std::u16string>& files) {
            files = picked;
            return true;
        };
        FavoritesHooks().addFavorite = [this](const std::u16string& path, const std::u16string& subfolder) {
            // Path and sub-folder are joined by a bar, so an entry ending in "|" means the
            // favourites folder itself.
            added.push_back(path + u"|" + subfolder);
        };
    }
    std::u16string saved, savedSub, savedClip;
    std::int32_t savedFlags = 0;
    std::vector<std::u16string> added;
};

TEST_F(FavoritesTest, FoldersAreListedDepthFirstSortedAndIndentedByLevel) {
    fs::create_directories(Root() + "/Favorites/Work/Old");
    fs::create_directories(Root() + "/Favorites/Home");
    // The link leads back to the folder that holds it, so following it would never come to an end.
    fs::create_directory_symlink(Root() + "/Favorites", Root() + "/Favorites/Work/loop");  // never walked
    Write("/Favorites/Work/report.desktop");
    const std::vector<std::u16string> folders = CollectFavoriteFolders();
    // Folders are given relative to the favourites folder, which is itself the empty string at the
    // front. The link and report.desktop don't appear.
    EXPECT_EQ(folders, (std::vector<std::u16string>{u"", u"Home", u"Work", u"Work/Old"}));
    // Each level adds five spaces and only the last part of the path is shown: Work/Old is at
    // level 2, so ten spaces and "Old". The root shows its folder name despite the closing slash.
    EXPECT_EQ(FavoriteFolderItems(W("/Favorites/"), folders),
              (std::vector<std::u16string>{u"Favorites", u"     Home", u"     Work", u"          Old"}));
}

TEST_F(FavoritesTest, ChooserSelectsTheRememberedFolderOrTheRoot) {
    fs::create_directories(Root() + "/Favorites/Work/Old");
    const struct {
        std::u16string remembered;
        // Rows follow the folder list: 0 is the root, 1 is Work, 2 is Work/Old. A remembered
        // folder that no longer exists falls back to row 0.
        int selected;
    } cases[] = {{u"Work/Old", 2}, {u"Gone", 0}, {u"", 0}};
    for (const auto& c : cases) {
        // Set anew for each case, since the round before ended by storing Work.
        Options().FavSubfolder = c.remembered;
        DialogDriver driver;
        driver.OnModal("Add to Favorites", [&](FormDriver& f) {
            EXPECT_EQ(f.Selection("LstBx"), c.selected);
            f.Choose("LstBx", 1);
            f.PressOk();
        });
        EXPECT_TRUE(ChooseFavoritesFolder());
        EXPECT_EQ(Options().FavSubfolder, u"Work");
    }
    DialogDriver driver;
    // Cancelling must return false and keep the remembered folder.
    driver.OnModal("Add to Favorites", [](FormDriver& f) { f.PressCancel(); });
    Options().FavSubfolder = u"Work/Old";
    EXPECT_FALSE(ChooseFavoritesFolder());
    EXPECT_EQ(Options().FavSubfolder, u"Work/Old");
}

TEST_F(FavoritesTest, AddingAsksForTheFolderOnlyWhenThereAreSubfolders) {
    RecordAdds({u"/d/a.rtf", u"/d/b.rtf"});
    DialogDriver driver;
    // The handler has to be in place before the dialog is shown, because the call that shows it
    // returns only after the dialog closes.
    driver.OnModal("Organize Favorites", [](FormDriver& f) {
        f.Click("AddBtn");
        f.PressCancel();
    });
    ShowOrganizeFavorites();
    // There are no sub-folders yet, so both files go straight to the favourites folder and the
    // folder chooser stays out of it.
    EXPECT_EQ(added, (std::vector<std::u16string>{u"/d/a.rtf|", u"/d/b.rtf|"}));

    fs::create_directories(Root() + "/Favorites/Work");
    added.clear();
    driver.OnModal("Organize Favorites", [](FormDriver& f) {
        f.Click("AddBtn");
        f.PressCancel();
    });
    // The chooser now opens from within the Add click. It is asked once, and row 1, Work, applies
    // to both picked files.
    driver.OnModal("Add to Favorites", [](FormDriver& f) {
        f.Choose("LstBx", 1);
        f.PressOk();
    });
    ShowOrganizeFavorites();
    EXPECT_EQ(added, (std::vector<std::u16string>{u"/d/a.rtf|Work", u"/d/b.rtf|Work"}));
}

TEST_F(FavoritesTest, RemoveObsoleteDeletesOnlyLinksToMissingDocumentsOnce) {
    Write("/docs/here.rtf");
    fs::create_directories(Root() + "/Favorites/Sub");
    ASSERT_TRUE(CreateShortcut(W("/Favorites/here.rtf.desktop"), W("/docs/here.rtf"), u"", u"", W("/docs")));
    // /docs/gone.rtf is never written, so this link is the one to be removed. It lies in a
    // sub-folder to show that the search goes below the top level.
    ASSERT_TRUE(CreateShortcut(W("/Favorites/Sub/gone.rtf.desktop"), W("/docs/gone.rtf"), u"", u"", W("/docs")));
    // No target can be read from this file, so nothing shows that its document is missing and it
    // must stay.
    Write("/Favorites/broken.desktop", "not a link at all");
    int changed = 0;
    FavoritesHooks().favoritesChanged = [&] { ++changed; };
    DialogDriver driver;
    driver.OnModal("Organize Favorites", [](FormDriver& f) {
        EXPECT_TRUE(f.IsEnabled("RmvBtn"));
        f.Click("RmvBtn");
        // The button turns itself off after one pass, and the change hook is expected to run once
        // for that pass.
        EXPECT_FALSE(f.IsEnabled("RmvBtn"));
        f.PressCancel();
    });
    ShowOrganizeFavorites();
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(Exists("/Favorites/here.rtf.desktop"));
    EXPECT_FALSE(Exists("/Favorites/Sub/gone.rtf.desktop"));
    EXPECT_TRUE(Exists("/Favorites/broken.desktop"));
}

TEST_F(FavoritesTest, ClipLibraryOptionsShowTheFolderAndToggleTheFlagAtOnce) {
    Options().ClipLibraryFolder = W("/Clips");
    // 3 has the bit of value 4 clear, so the box starts unchecked. Clicking it gives 3 + 4 = 7,
    // with the two lower bits kept.
    Options().ClipLibFlags = 3;
    DialogDriver driver;
    driver.OnModal("Clip Library Options", [this](FormDriver& f) {
        EXPECT_EQ(f.ReadText("LocatEdt"), W("/Clips"));
        EXPECT_FALSE(f.IsChecked("RplcChkBx"));
        f.Click("RplcChkBx");
        // Read while the dialog is still open: the click itself stores the flag, so the cancel
        // that follows doesn't undo it.
        EXPECT_EQ(Options().ClipLibFlags, 7);
        f.PressCancel();
    });
    ShowClipLibraryOptions();
    EXPECT_EQ(Options().ClipLibFlags, 7);
}

}  // namespace
