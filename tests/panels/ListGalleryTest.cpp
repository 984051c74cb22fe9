// The List Gallery: the built-in presets in order with their defaults, a settings text that
// lacks a kind, defaults out of range, picture presets from the clip library's bullet folder,
// what the settings keep, and the preset operations that keep the defaults on their presets.
#include "panels/ListGallery.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "../files/PictureFixtures.h"
#include "../files/RtfTestSupport.h"
#include "KeptSettings.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/NumberStyles.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "model/DocGraphic.h"
#include "panels/ClipLibrary.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/settings/SettingsStorage.h"

namespace fs = std::filesystem;

namespace {

using panels_tests::KeptSettings;

// The gallery, the clip library and the options are shared by the whole process, so the fixture
// resets them both before and after each test. A test that leaves a default index, a loaded preset
// or its own folder behind would otherwise change the results of the next one.
class ListGalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name give each test its own folder, so test programs
        // running at the same time don't delete each other's pictures.
        root = fs::temp_directory_path() / ("quillora-lstgal-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        savedFolder = Options().ClipLibraryFolder;
        savedFlags = Options().GeneralFlags;
        // Nothing creates this folder until Bullet writes into it, so a test that adds no picture
        // sees only the built-in presets.
        Options().ClipLibraryFolder = Utf8ToWide((root / "Clip Library").string());
        panels::FreeClipLibrary();
        panels::FreeListGallery();
        for (int kind = 0; kind < panels::kListKindCount; ++kind)
            panels::SetGalleryDefaultIndex(kind, 0);
    }
    void TearDown() override {
        panels::FreeListGallery();
        panels::FreeClipLibrary();
        for (int kind = 0; kind < panels::kListKindCount; ++kind)
            panels::SetGalleryDefaultIndex(kind, 0);
        Options().ClipLibraryFolder = savedFolder;
        Options().GeneralFlags = savedFlags;
        fs::remove_all(root);
    }
    // Writes a PNG of the given width, 20 pixels high, into the folder the picture presets come
    // from. Call it before loading the gallery. The stream is a temporary, so the file is closed
    // and complete when the method returns.
    void Bullet(const std::string& name, int width) {
        const fs::path path = root / "Clip Library" / "Images" / "Bullets" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << picture_fixtures::PngBytes(width, 20);
    }
    std::vector<int> Ids() {
        std::vector<int> ids;
        for (int i = 0; i < panels::GalleryCount(); ++i)
            ids.push_back(panels::GalleryList(i).listId);
        return ids;
    }
    // Looks at the first level only, which is enough for the single indents compared here.
    static std::int32_t Attr(const model::TAutoList& list, int attr) {
        return model::GetParFormatAttr(list.levels[0].parFormat, attr);
    }
    rtf_testing::FixedFonts fonts;
    fs::path root;
    std::u16string savedFolder;
    std::uint32_t savedFlags = 0;
};

// Eight bulleted presets, then seven numbered, then five outline. 65555 stands fifth, out of
// numeric order, so this list must not be sorted or generated as a range.
const std::vector<int> kBuiltInIds = {65536, 65537, 65538, 65539, 65555, 65540, 65541, 65542, 65543, 65544,
                                      65545, 65546, 65547, 65548, 65549, 65550, 65551, 65552, 65553, 65554};

TEST_F(ListGalleryTest, TheBuiltInGalleryHoldsTwentyPresetsInOrderWithDefaultsOneNineAndSixteen) {
    panels::LoadListGallery(true);
    EXPECT_EQ(Ids(), kBuiltInIds);
    EXPECT_EQ(panels::GalleryKindList(0).size(), 8u);
    EXPECT_EQ(panels::GalleryKindList(1).size(), 7u);
    EXPECT_EQ(panels::GalleryKindList(2).size(), 5u);
    // Each kind's default index is 0 here, counted within its kind. In the whole gallery that
    // gives positions 0, 8 and 15, the first preset of each run in kBuiltInIds.
    EXPECT_EQ(panels::DefaultGalleryList(0).listId, 65536);
    EXPECT_EQ(panels::DefaultGalleryList(1).listId, 65543);
    EXPECT_EQ(panels::DefaultGalleryList(2).listId, 65550);
    EXPECT_FALSE(panels::ListGalleryCustomised());
    // Spot checks of the table: list 11 is upper roman right-aligned, list 17 all arabic with
    // growing indents, list 19 legal at level 2.
    const model::TAutoList& roman = panels::GalleryList(10);
    EXPECT_EQ(roman.levels[0].numberStyle, model::ListNumberStyle::UpperRoman);
    EXPECT_EQ(roman.levels[0].alignment, 2);
    // The length is given because the text starts with a zero character, at which a plain literal
    // would end and compare as empty. The characters below the space stand for level numbers
    // counted from zero, so the three-level text further down has six characters.
    EXPECT_EQ(roman.levels[0].numberText, std::u16string(u"\x00.", 2));
    const model::TAutoList& legal = panels::GalleryList(16);
    EXPECT_EQ(legal.levels[2].numberText, std::u16string(u"\x00.\x01.\x02.", 6));
    EXPECT_EQ(model::GetParFormatAttr(legal.levels[8].parFormat, model::ParAttr::FirstIndent), -1440);
    EXPECT_EQ(model::GetParFormatAttr(legal.levels[8].parFormat, model::ParAttr::LeftIndent), 4320);
    EXPECT_EQ(panels::GalleryList(18).levels[1].legal, 1);
    EXPECT_EQ(panels::GalleryList(18).levels[1].numberStyle, model::ListNumberStyle::LeadingZero);
}

TEST_F(ListGalleryTest, ASettingsTextWithoutOutlinePresetsOrWithDefaultsOutOfRangeFallsBack) {
    // A gallery of only the bulleted and numbered presets, as the settings would keep it.
    panels::LoadListGallery(true);
    // Takes the outline presets straight out of the gallery's document, so the text written next
    // holds fifteen presets and no list of kind 2.
    std::erase_if(panels::ListGalleryDocument().lists, [](const auto& list) { return list->GetListKind() == 2; });
    const std::string partial = panels::ListGalleryText();
    panels::FreeListGallery();
    // Index 3 would be valid among eight bulleted presets. It still ends as 0, which shows that
    // falling back to the built-in gallery also resets the defaults.
    panels::SetGalleryDefaultIndex(0, 3);
    panels::LoadListGalleryFromText(partial);
    EXPECT_EQ(Ids(), kBuiltInIds);
    EXPECT_EQ(panels::GalleryDefaultIndex(0), 0);

    panels::FreeListGallery();
    // 50 is beyond the seven numbered presets and becomes 0, while 5 fits the eight bulleted ones
    // and stays. An index out of range resets its own kind only.
    panels::SetGalleryDefaultIndex(1, 50);
    panels::SetGalleryDefaultIndex(0, 5);
    panels::LoadListGallery(true);
    EXPECT_EQ(panels::GalleryDefaultIndex(1), 0);
    EXPECT_EQ(panels::GalleryDefaultIndex(0), 5);
}

// A stored gallery whose text has no closing paragraph end gets one.
TEST_F(ListGalleryTest, AStoredGalleryWithoutAParagraphEndGetsOne) {
    panels::LoadListGallery(true);
    std::string stored = panels::ListGalleryText();
    // Searching from the back finds the last paragraph end; the four characters erased are the
    // backslash and "par".
    const std::size_t end = stored.rfind("\\par");
    ASSERT_NE(end, std::string::npos) << stored.substr(stored.size() - 80);
    stored.erase(end, 4);
    panels::FreeListGallery();
    panels::LoadListGalleryFromText(stored);
    ASSERT_EQ(panels::GalleryCount(), 20);
    // The count alone can't tell the two outcomes apart, because a rebuilt gallery has twenty
    // presets as well.
    EXPECT_TRUE(panels::ListGalleryCustomised()) << "read from the text, not rebuilt";
    model::TDoc& gallery = panels::ListGalleryDocument();
    const model::TPar& last = *gallery.Paragraph(gallery.ParagraphCount() - 1);
    ASSERT_GT(last.Length(), 0);
    EXPECT_EQ(last.PlainText().Data()[last.Length() - 1], model::CharCode::ParagraphEnd);
}

TEST_F(ListGalleryTest, BulletPicturesBecomePresetsAfterTheSymbolBulletsWithRoomForTheirWidth) {
    Bullet("a-narrow.png", 20);
    Bullet("b-wide.png", 30);
    // A file that can't be read as a picture must add no preset: the count below is 20 + 2, not 20
    // + 3.
    const fs::path broken = root / "Clip Library" / "Images" / "Bullets" / "c-broken.png";
    std::ofstream(broken, std::ios::binary) << "not a picture";
    panels::LoadListGallery(true);
    ASSERT_EQ(panels::GalleryCount(), 22);
    std::vector<int> ids = Ids();
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 8), std::vector<int>(kBuiltInIds.begin(), kBuiltInIds.begin() + 8));
    EXPECT_EQ(std::vector<int>(ids.begin() + 10, ids.end()), std::vector<int>(kBuiltInIds.begin() + 8, kBuiltInIds.end()));
    const model::TAutoList& narrow = panels::GalleryList(8);
    const model::TAutoList& wide = panels::GalleryList(9);
    EXPECT_NE(narrow.levels[0].pictureBullet, 0u);
    // Kept as a PNG with a palette: the fixture has few colours.
    auto* shape = model::LookupModelObjectAs<model::TShape>(narrow.levels[0].pictureBullet, model::ModelObjectKind::Shape);
    ASSERT_NE(shape, nullptr);
    const std::string png = shape->Picture().BuildPngCopy();
    ASSERT_GT(png.size(), 25u);
    // In a PNG, byte 25 is the colour type: 8 bytes of signature, 8 of chunk length and name, 8 of
    // width and height and 1 of bit depth come before it. Type 3 means indexed colours.
    EXPECT_EQ(png[25], 3);
    // Model sizes are in twips, 15 to a pixel, so 20 pixels give 300.
    EXPECT_EQ(shape->Props().naturalWidth, 20 * 15);
    EXPECT_EQ(Attr(narrow, model::ParAttr::FirstIndent), -360);
    EXPECT_EQ(Attr(narrow, model::ParAttr::LeftIndent), 720);
    // The wide bullet is 30 * 15 = 450 twips, more than the usual hanging indent of 360, so the
    // indent grows to 540. The left indent grows by the same 180, from 720 to 900, and the bullet
    // itself still starts at 360.
    EXPECT_EQ(Attr(wide, model::ParAttr::FirstIndent), -540);
    EXPECT_EQ(Attr(wide, model::ParAttr::LeftIndent), 900);
    EXPECT_EQ(panels::GalleryKindList(0).size(), 10u);
    EXPECT_FALSE(panels::ListGalleryCustomised());
}

TEST_F(ListGalleryTest, TheSettingsKeepACustomisedGalleryAndForgetItAfterARestore) {
    KeptSettings kept;
    panels::LoadListGalleryFromText(std::string());
    model::TAutoList& third = *panels::GalleryKindList(1)[2];
    // Choosing another default is enough to make the gallery customised, though no preset has
    // changed.
    panels::SetDefaultGalleryList(third);
    EXPECT_TRUE(panels::ListGalleryCustomised());
    EXPECT_EQ(panels::GalleryDefaultIndex(1), 2);
    const std::string text = panels::ListGalleryText();
    // The kept text must be a single line.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("\\listid65554"), std::string::npos);

    // Read back and unchanged: the same presets in the same order, and still written back.
    std::vector<std::unique_ptr<model::TAutoList>> before;
    // Copies the levels, because freeing the gallery ends the life of the lists that GalleryList
    // refers to.
    for (int i = 0; i < panels::GalleryCount(); ++i) {
        before.push_back(std::make_unique<model::TAutoList>());
        before.back()->AssignLevels(panels::GalleryList(i));
    }
    panels::FreeListGallery();
    panels::LoadListGalleryFromText(text);
    ASSERT_EQ(panels::GalleryCount(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(model::ListsEqual(panels::GalleryList(i), *before[static_cast<std::size_t>(i)], 0)) << i;
    EXPECT_EQ(panels::GalleryDefaultIndex(1), 2);
    EXPECT_TRUE(panels::ListGalleryCustomised());
    // Writing what was just read must give the identical text, or the kept settings would drift
    // with each load.
    EXPECT_EQ(panels::ListGalleryText(), text);

    panels::RestoreListGallery();
    EXPECT_FALSE(panels::ListGalleryCustomised());
    EXPECT_EQ(panels::GalleryDefaultIndex(1), 0);
}

TEST_F(ListGalleryTest, DefaultsFollowTheirPresetsThroughMovesAndDeletions) {
    panels::LoadListGallery(true);
    model::TAutoList& third = *panels::GalleryKindList(1)[2];
    panels::SetDefaultGalleryList(third);
    // The third numbered preset goes from gallery position 10 to 9, and the default index of its
    // kind from 2 to 1. The addresses compared below show that the same object is still the
    // default.
    ASSERT_TRUE(panels::MoveGalleryList(third, -1));
    EXPECT_EQ(panels::GalleryDefaultIndex(1), 1);
    EXPECT_EQ(&panels::DefaultGalleryList(1), &third);
    EXPECT_EQ(panels::GalleryList(9).listId, third.listId);

    // The default preset of a kind can't be deleted.
    EXPECT_FALSE(panels::DeleteGalleryList(third));
    model::TAutoList& first = *panels::GalleryKindList(1)[0];
    // Removing a preset ahead of the default lowers the index from 1 to 0, so it still names the
    // same list.
    ASSERT_TRUE(panels::DeleteGalleryList(first));
    EXPECT_EQ(panels::GalleryDefaultIndex(1), 0);
    EXPECT_EQ(&panels::DefaultGalleryList(1), &third);
    EXPECT_EQ(panels::GalleryCount(), 19);

    // The first and last presets of a kind stay where they are.
    EXPECT_FALSE(panels::MoveGalleryList(*panels::GalleryKindList(0).front(), -1));
    EXPECT_FALSE(panels::MoveGalleryList(*panels::GalleryKindList(0).back(), +1));
}

TEST_F(ListGalleryTest, AddedListsGoAfterTheLastPresetOfTheirKindAndAreFoundAgain) {
    panels::LoadListGallery(true);
    model::TAutoList list;
    list.AssignLevels(panels::GalleryList(0));
    // One changed level text is enough for the search to find no match, since it compares the
    // contents of the lists.
    list.levels[0].numberText = u"*";
    EXPECT_EQ(panels::FindGalleryList(list), -1);
    EXPECT_EQ(panels::FindGalleryList(panels::GalleryList(12)), 12);
    // This is the position of the last bulleted preset, not the one the new list gets: the list is
    // added after it, at 8, and the numbered presets then start at 9.
    EXPECT_EQ(panels::GalleryInsertIndex(0), 7);
    EXPECT_EQ(panels::FirstGalleryIndexOfKind(1), 8);
    model::TAutoList& added = panels::AddToListGallery(list);
    EXPECT_EQ(&panels::GalleryList(8), &added);
    EXPECT_EQ(panels::FindGalleryList(list), 8);
    EXPECT_EQ(panels::GalleryKindList(0).back(), &added);
    EXPECT_EQ(panels::FirstGalleryIndexOfKind(1), 9);
    EXPECT_TRUE(panels::ListGalleryCustomised());
}

}  // namespace
