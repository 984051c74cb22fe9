// The clip library on a temporary folder tree: what a rescan reports and keeps, the folder and
// clip look-ups of the clip-name popup, the previews and icons of clips.
#include "panels/ClipLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "framework/Utf8.h"
#include "panels/ClipPreviews.h"
#include "shell/settings/Options.h"

namespace {

namespace fs = std::filesystem;
using panels::ClipEntry;
using panels::TClipLibFolder;

// A 24-bit bottom-up BMP of one colour.
void WriteBmp(const fs::path& path, int width, int height, std::uint8_t grey) {
    // Rows in a BMP are padded to a multiple of four bytes. A width of 5 needs 15 bytes: 15 + 3 =
    // 18, and clearing the two low bits gives 16.
    const int stride = (width * 3 + 3) & ~3;
    const std::uint32_t pixels = static_cast<std::uint32_t>(stride * height);
    // The 14-byte file header and the 40-byte info header, all zero. Fields not set below keep 0,
    // which for the compression field means plain pixels.
    std::string out(54, '\0');
    // Writes a number with its lowest byte first, as the format demands: 0x1234 in two bytes
    // becomes 0x34, 0x12.
    auto put = [&](int at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out[static_cast<std::size_t>(at + i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    out[0] = 'B', out[1] = 'M';
    // The file's size and, at 10, where the pixels begin. From 14 on comes the info header: its
    // own size, the width and height, one plane, 24 bits a pixel and the size of the pixel data.
    put(2, 54 + pixels, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixels, 4);
    // Blue, green and red get the same byte, which makes a grey. The padding is filled with it
    // too, which readers skip.
    out.append(pixels, static_cast<char>(grey));
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << out;
}

class ClipLibraryTest : public ::testing::Test {
protected:
    // Each test gets a library folder of its own that does not exist yet, since the first rescan
    // is expected to create it. The shared library and previews are dropped once the option points
    // there.
    void SetUp() override {
        root = fs::temp_directory_path() / ("quillora-cliplib-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        savedFolder = Options().ClipLibraryFolder;
        savedRecent = Options().RecentClip;
        Options().ClipLibraryFolder = Utf8ToWide((root / "Clip Library").string());
        panels::FreeClipLibrary();
        panels::FreeInlinePreviewCache();
        // The folder shown by the page is remembered outside the library, so it is cleared too.
        // With one left over, the look-up in the current folder would not turn to the recent clip.
        panels::SetShownClipFolder({});
    }
    void TearDown() override {
        panels::FreeClipLibrary();
        panels::FreeInlinePreviewCache();
        Options().ClipLibraryFolder = savedFolder;
        Options().RecentClip = savedRecent;
        fs::remove_all(root);
    }
    fs::path Library() const { return root / "Clip Library"; }
    // Hands back the file's path so that a test can change the file's time afterwards.
    fs::path Write(const std::string& relative, const std::string& text = "{\\rtf1 Clip\\par}") {
        const fs::path path = Library() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }
    std::u16string Path(const std::string& relative) const { return Utf8ToWide((Library() / relative).string()); }
    // The result is 0 when nothing changed, 1 when files changed within the same folders, and 2
    // when the folders themselves did.
    int Rescan() { return panels::ClipLibrary().RescanClipLibrary(); }
    TClipLibFolder* Root() { return panels::ClipLibrary().Root(); }
    // Cuts the library's own path off the results. Path("") ends with the separator, so what
    // remains is "Misc/b.rtf" and not "/b.rtf", and the expectations do not depend on the
    // temporary folder.
    std::vector<std::string> Collect(const std::u16string& prefix, int mode) {
        std::vector<ClipEntry> list;
        panels::CollectClips(Root(), prefix, mode, list);
        std::vector<std::string> out;
        for (const ClipEntry& e : list)
            out.push_back(WideToUtf8(e.path.substr(Path("").size())));
        return out;
    }

    fs::path root;
    std::u16string savedFolder, savedRecent;
};

TEST_F(ClipLibraryTest, ARescanTellsFileChangesFromFolderChanges) {
    // The first rescan makes the library with its "Images" folder.
    EXPECT_EQ(Rescan(), 2);
    EXPECT_TRUE(fs::is_directory(Library() / "Images"));
    Write("Misc/Deep/a.rtf");
    const fs::path b = Write("Misc/b.rtf");
    ASSERT_EQ(Rescan(), 2);
    // Kept to be compared after the later rescans: a result of 1 promises that pointers to folders
    // stay good.
    TClipLibFolder* misc = panels::FindClipFolder(Root(), Path("Misc/"));
    ASSERT_NE(misc, nullptr);
    EXPECT_EQ(Rescan(), 0);

    // File changes keep the folder objects.
    Write("Misc/c.rtf");
    EXPECT_EQ(Rescan(), 1);
    EXPECT_EQ(panels::FindClipFolder(Root(), Path("Misc/")), misc);
    EXPECT_EQ(misc->Files.size(), 2u);
    // Rewritten with the same size at the same time of day on another day.
    fs::last_write_time(b, fs::last_write_time(b) - std::chrono::hours(24));
    EXPECT_EQ(Rescan(), 1);
    EXPECT_EQ(panels::FindClipFolder(Root(), Path("Misc/")), misc);
    // Hidden files and folders are no part of the library.
    Write(".hidden.rtf");
    Write("Misc/.cache/x.rtf");
    EXPECT_EQ(Rescan(), 0);

    // A file added beside a folder added deep down: the folders changed.
    Write("top.rtf");
    fs::create_directories(Library() / "Misc" / "Deep" / "Deeper");
    // Both kinds of change happened at once and the result is the stronger one, so a caller that
    // sees 2 must expect changed files as well.
    EXPECT_EQ(Rescan(), 2);
    EXPECT_NE(panels::FindClipFolder(Root(), Path("Misc/Deep/Deeper/")), nullptr);
    // Counts "top.rtf" alone; ".hidden.rtf" lies in the same folder and would have made it 2.
    EXPECT_EQ(Root()->Files.size(), 1u);
}

TEST_F(ClipLibraryTest, ALinkToAnAncestorFolderIsNotFollowed) {
    Write("Misc/a.rtf");
    // The link inside "Misc" leads back to the library itself. A scan that went through it would
    // meet "Misc/Loop/Misc/Loop" and so on without end.
    fs::create_directory_symlink(Library(), Library() / "Misc" / "Loop");
    EXPECT_EQ(Rescan(), 2);
    TClipLibFolder* misc = panels::FindClipFolder(Root(), Path("Misc/"));
    ASSERT_NE(misc, nullptr);
    // The link is left out altogether, neither counted as a subfolder nor, on the next line,
    // listed as a file.
    EXPECT_EQ(misc->Count(), 0);
    EXPECT_EQ(misc->Files.size(), 1u);
}

TEST_F(ClipLibraryTest, FoldersAndClipsAreFoundByPathAndPrefix) {
    Write("Abstract.rtf");
    Write("tab.rtf");
    Write("Misc/abacus.txt");
    Write("Misc/About/zebra.rtf");
    Write("images/Bullets/ball.bmp");
    ASSERT_EQ(Rescan(), 2);
    // Paths compare exactly, with their final separator.
    EXPECT_EQ(panels::FindClipFolder(Root(), Path("Misc")), nullptr);
    TClipLibFolder* about = panels::FindClipFolder(Root(), Path("Misc/About/"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(WideToUtf8(about->Name), "About");

    // The prefix is compared with the start of the file name, ignoring case, in the subfolders
    // too. "tab.rtf" has "ab" inside and is left out, and so is "zebra.rtf", whose folder "About"
    // matches but whose own name does not.
    EXPECT_EQ(Collect(u"ab", panels::kAllClips), (std::vector<std::string>{"Abstract.rtf", "Misc/abacus.txt"}));
    // This mode compares folder names and gives back folders, recognisable by the final separator.
    EXPECT_EQ(Collect(u"AB", panels::kClipFolders), (std::vector<std::string>{"Misc/About/"}));
    // The current folder: the page's, else the recent clip's.
    Options().RecentClip = Path("Misc/About/zebra.rtf");
    EXPECT_EQ(Collect(u"", panels::kCurrentFolderClips), (std::vector<std::string>{"Misc/About/zebra.rtf"}));
    // From here on the page's folder wins, although the recent clip still lies in "About". The
    // result lacks "zebra.rtf", so this mode does not go down into subfolders.
    panels::SetShownClipFolder(Path("Misc/"));
    EXPECT_EQ(Collect(u"", panels::kCurrentFolderClips), (std::vector<std::string>{"Misc/abacus.txt"}));

    // Top folders by name, ignoring case; the root lies in none.
    TClipLibFolder* bullets = panels::FindClipFolder(Root(), Path("images/Bullets/"));
    // "Bullets" lies one level down; what counts is the top folder above it, here "images".
    EXPECT_TRUE(panels::IsImagesFolder(bullets));
    EXPECT_FALSE(panels::IsSymbolsFolder(bullets));
    EXPECT_FALSE(panels::IsImagesFolder(about));
    EXPECT_FALSE(panels::IsInTopFolder(Root(), u"Clip Library"));
}

TEST(ClipPreviewSize, PicturesShrinkToTheLimitButNeverBelowTwoPixels) {
    struct Case {
        int width, height, limit, expectedWidth, expectedHeight;
    };
    // The longer side is brought to the limit and the other scaled with it: 400 x 100 in 30 gives
    // 30 by 7.5, rounded to 8. For 1 x 300 in 40 the width would come to 0.13 and is raised to 2.
    // A 20 x 30 picture fits already and is not enlarged.
    for (const Case& c : {Case{400, 100, 40, 40, 10}, Case{400, 100, 30, 30, 8}, Case{1, 300, 40, 2, 40},
                          Case{20, 30, 40, 20, 30}, Case{80, 80, 40, 40, 40}}) {
        const SIZE size = panels::ClipPreviewPictureSize(c.width, c.height, c.limit);
        EXPECT_EQ(size.cx, c.expectedWidth) << c.width << "x" << c.height << " in " << c.limit;
        EXPECT_EQ(size.cy, c.expectedHeight) << c.width << "x" << c.height << " in " << c.limit;
    }
}

TEST_F(ClipLibraryTest, PicturePreviewsAreCentredAndHintAtTheirSize) {
    WriteBmp(Library() / "Images" / "Sun.bmp", 640, 480, 0x40);
    WriteBmp(Library() / "Images" / "Band.bmp", 400, 100, 0);
    ASSERT_EQ(Rescan(), 2);
    panels::TInlinePreviewCache& cache = panels::InlinePreviewCache();
    TClipLibFolder* images = panels::FindClipFolder(Root(), Path("Images/"));
    // The cache keeps the bitmap it returns, so the test does not delete it.
    TBitmap* band = cache.GetClipPreview(Path("Images/Band.bmp"), images);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->GetWidth(), panels::kClipPreviewSize);
    // 40 × 10 placed 15 pixels down: white above, the picture from row 15.
    EXPECT_EQ(band->GetCanvas()->GetPixel(20, 14) & 0xFFFFFF, RGB(255, 255, 255));
    // The picture covers rows 15 to 24, since (40 - 10) / 2 = 15. Rows 14 and 25 are its white
    // neighbours. The mask drops the top byte, which is no part of the colour.
    EXPECT_EQ(band->GetCanvas()->GetPixel(20, 15) & 0xFFFFFF, RGB(0, 0, 0));
    EXPECT_EQ(band->GetCanvas()->GetPixel(20, 25) & 0xFFFFFF, RGB(255, 255, 255));
    // The width comes first in the hint.
    cache.GetClipPreview(Path("Images/Sun.bmp"), images);
    EXPECT_EQ(WideToUtf8(cache.GetClipPreviewHint(Path("Images/Sun.bmp"))), "Sun.bmp\rSize: 640x480 pixels");
    EXPECT_EQ(cache.GetClipPreviewHint(Path("Images/Other.bmp")), u"");
    // A rewritten file is drawn again after the next rescan.
    EXPECT_EQ(cache.GetClipPreview(Path("Images/Band.bmp"), images), band);
    WriteBmp(Library() / "Images" / "Band.bmp", 100, 100, 0);
    EXPECT_EQ(Rescan(), 1);
    // The rescan drops the preview of the changed file and leaves that of the other one. The
    // pointer taken for "Band.bmp" earlier must not be used after this.
    EXPECT_FALSE(cache.Holds(Path("Images/Band.bmp")));
    EXPECT_TRUE(cache.Holds(Path("Images/Sun.bmp")));
}

TEST_F(ClipLibraryTest, ADocumentWithoutAFirstCharacterIsTriedAgainEachTime) {
    Write("Symbols/Star.rtf", "{\\rtf1 *\\par}");
    // The first paragraph is empty. "Later" in the second one does not count, so there is no
    // character to draw.
    Write("Symbols/Empty.rtf", "{\\rtf1 \\par Later\\par}");
    ASSERT_EQ(Rescan(), 2);
    panels::TInlinePreviewCache& cache = panels::InlinePreviewCache();
    TClipLibFolder* symbols = panels::FindClipFolder(Root(), Path("Symbols/"));
    EXPECT_NE(cache.GetClipPreview(Path("Symbols/Star.rtf"), symbols), nullptr);
    EXPECT_TRUE(cache.Holds(Path("Symbols/Star.rtf")));
    // The caller still gets a bitmap to show, but the cache does not hold it, so the next request
    // looks at the file again. The same goes for "Gone.rtf", which does not exist.
    EXPECT_NE(cache.GetClipPreview(Path("Symbols/Empty.rtf"), symbols), nullptr);
    EXPECT_FALSE(cache.Holds(Path("Symbols/Empty.rtf")));
    EXPECT_NE(cache.GetClipPreview(Path("Symbols/Gone.rtf"), symbols), nullptr);
    EXPECT_FALSE(cache.Holds(Path("Symbols/Gone.rtf")));
    // A document preview has no size hint.
    EXPECT_EQ(cache.GetClipPreviewHint(Path("Symbols/Star.rtf")), u"");
}

TEST(ClipIconCache, OneIconPerExtensionButOnePerIconFile) {
    panels::TClipIconCache cache;
    int loads = 0;
    cache.Release = [](HICON) {};  // the handles are made up
    // Counts the loads and uses the count as the handle. It starts at 1, so no handle is null and
    // two loads cannot give equal ones.
    cache.Loader = [&](const std::u16string&) -> HICON {
        ++loads;
        return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(loads));
    };
    const HICON a = cache.GetIcon(u"/lib/a.txt");
    // Another folder, another name and capitals, yet the same icon: for this type the extension
    // without regard to case is the key.
    EXPECT_EQ(cache.GetIcon(u"/lib/Other/B.TXT"), a);
    EXPECT_EQ(cache.GetIcon(u"/lib/a.txt"), a);
    // An icon file shows its own picture, so here the whole path is the key, again ignoring case.
    const HICON first = cache.GetIcon(u"/lib/one.ico");
    const HICON second = cache.GetIcon(u"/lib/two.ico");
    EXPECT_NE(first, second);
    EXPECT_EQ(cache.GetIcon(u"/lib/ONE.ico"), first);
    // One load for the text files and one for each of the two icon files; the other three requests
    // were answered from the cache.
    EXPECT_EQ(loads, 3);
}

}  // namespace
