#include "proofing/analysis/OverusedWordsData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/Utf8.h"
#include "framework/Zlib.h"
#include "platform/testing/ScopedEnv.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"

namespace {

using namespace proofing;
namespace fs = std::filesystem;

class OverusedWordsDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(::testing::TempDir()) / ("overused-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        SetOverusedWordsCacheFolder(Utf8ToWide(folder.string()));
        FreeOverusedWordsData();
        saved = Options().OWCustomData;
        Options().OWCustomData.clear();
        Options().OWCustomDataRead = false;
    }
    void TearDown() override {
        FreeOverusedWordsData();
        SetOverusedWordsCacheFolder(u"");
        Options().OWCustomData = saved;
        Options().OWCustomDataRead = false;
        fs::remove_all(folder);
    }
    fs::path Cache() const { return folder / "infl9.tmp"; }
    void WriteCache(const std::string& bytes) {
        std::ofstream(Cache(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string Packed(const std::string& data) { return *ZlibDeflate(data.data(), data.size()); }
    // A new start: the objects are gone, the cache stays.
    TOverusedWords_LangData& Restart() {
        FreeOverusedWordsData();
        return GetOverusedWordsData(9);
    }

    fs::path folder;
    std::vector<std::uint8_t> saved;
};

// Without a folder set, the cache goes to the desktop's cache home, and one that an earlier
// version left among the settings goes away.
TEST_F(OverusedWordsDataTest, TheCacheLivesInTheCacheHomeNotAmongTheSettings) {
    SetOverusedWordsCacheFolder(u"");
    {
        testing_support::ScopedEnv cache("XDG_CACHE_HOME", (folder / "cache").string());
        testing_support::ScopedEnv config("XDG_CONFIG_HOME", (folder / "config").string());
        ResetProgramFolders();
        fs::create_directories(folder / "config/quillora");
        std::ofstream(folder / "config/quillora/infl9.tmp") << "left by an earlier version";
        GetOverusedWordsData(9);
        EXPECT_TRUE(fs::exists(folder / "cache/quillora/infl9.tmp"));
        EXPECT_FALSE(fs::exists(folder / "config/quillora/infl9.tmp"));
    }
    ResetProgramFolders();
}

TEST_F(OverusedWordsDataTest, EnglishGroupsComeFromTheResourceAndTheCache) {
    // Loading ahead of need makes the English object and marks the data as asked for, which
    // stops the idle work from loading again.
    EXPECT_FALSE(GetOptionsHolder().OverusedWordsRequested());
    PreloadEnglishOverusedWordsData();
    EXPECT_TRUE(GetOptionsHolder().OverusedWordsRequested());
    ASSERT_EQ(OverusedWordsDataList().size(), 1u);
    TOverusedWords_LangData& english = GetOverusedWordsData(9);
    EXPECT_EQ(OverusedWordsDataList()[0].get(), &english);
    EXPECT_EQ(&GetOverusedWordsData(2057), &english);  // a full language id names its primary language
    ASSERT_TRUE(fs::exists(Cache()));
    EXPECT_GT(english.InflectedIndex.items.size(), 50000u);
    EXPECT_TRUE(english.InSameGroup("go", "went", english.InflectedIndex));
    EXPECT_TRUE(english.InSameGroup("Closing", "closes", english.InflectedIndex));
    EXPECT_TRUE(english.InSameGroup("cat", "cats", english.InflectedIndex));
    EXPECT_FALSE(english.InSameGroup("cat", "dog", english.InflectedIndex));
    // A letter's plural is no form of the word it spells, nor is a name's suffixed form.
    EXPECT_FALSE(english.InSameGroup("a", "as", english.InflectedIndex));
    EXPECT_FALSE(english.InSameGroup("I", "is", english.InflectedIndex));
    EXPECT_FALSE(english.InSameGroup("ewe", "Ewing", english.InflectedIndex));
    EXPECT_TRUE(english.InSameGroup("is", "were", english.InflectedIndex));
    EXPECT_TRUE(english.InSameGroup("their", "there", english.HomophoneIndex));
    EXPECT_FALSE(english.InSameGroup("their", "theirs", english.HomophoneIndex));
    std::vector<std::pair<std::string, std::int32_t>> forms;
    english.AddGroupForms("went", 7, forms, english.InflectedIndex, english.InflectedGroups);
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(forms[0], (std::pair<std::string, std::int32_t>{"go", 7}));

    // A second start reads the index from the cache as it stands.
    const std::vector<TWordIndex::Item> built = english.InflectedIndex.items;
    EXPECT_EQ(Restart().InflectedIndex.items, built);
    // Its first field names the resource it was built from: a cache of the same resource is
    // read as it stands.
    std::ifstream written(Cache(), std::ios::binary);
    const std::string packedCache((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    const std::string stamp = ZlibInflate(packedCache.data(), packedCache.size())->substr(0, 4);
    EXPECT_NE(stamp, std::string(4, '\0'));
    std::string data = stamp;
    data += std::string("\x01\0\0\0", 4) + std::string("\x07\0", 2) + "zzz,yyy";
    data += std::string("\x02\0\0\0", 4) + "\x03" "yyy" + std::string(4, '\0') + "\x03" "zzz" + std::string(4, '\0');
    WriteCache(Packed(data));
    TOverusedWords_LangData& cached = Restart();
    ASSERT_EQ(cached.InflectedIndex.items.size(), 2u);
    EXPECT_TRUE(cached.InSameGroup("zzz", "YYY", cached.InflectedIndex));

    // Empty, too short and cut-off caches are rebuilt from the resource and written again, and
    // so is one that another version of the program built from other groups.
    std::string overrun = data;
    overrun[4] = 5;  // five lines announced, one there
    std::string older = data;
    older.replace(0, 4, std::string(4, '\0'));
    for (const std::string& bad :
         {std::string(), Packed("abcd"), Packed(data).substr(0, 20), Packed(overrun), Packed(older)}) {
        WriteCache(bad);
        EXPECT_EQ(Restart().InflectedIndex.items, built);
        EXPECT_GT(fs::file_size(Cache()), 100000u);
    }
}

TEST_F(OverusedWordsDataTest, CustomInflectedLinesSharingAWordMerge) {
    TOverusedWords_LangData data;
    data.CustomInflected = {"problem,problematic", "problematic,problems", "cat,kitten"};
    data.CustomHomophones = {"I,eye", "eye,aye"};
    data.RebuildCustomGroupIndexes();
    EXPECT_EQ(data.CustomInflected,
              (std::vector<std::string>{"problem,problematic,problematic,problems", "cat,kitten"}));
    EXPECT_TRUE(data.InSameGroup("problem", "problems", data.CustomInflectedIndex));
    EXPECT_TRUE(data.InSameGroup("cat", "kitten", data.CustomInflectedIndex));
    EXPECT_FALSE(data.InSameGroup("cat", "problem", data.CustomInflectedIndex));
    // Homophone lines never merge.
    EXPECT_FALSE(data.InSameGroup("I", "aye", data.CustomHomophoneIndex));
    EXPECT_TRUE(data.InSameGroup("I", "eye", data.CustomHomophoneIndex));
}

TEST_F(OverusedWordsDataTest, UserDataTravelsInTheSettingsOnlyWhenItDiffers) {
    TOverusedWords_LangData& english = GetOverusedWordsData(9);
    EXPECT_TRUE(english.IgnoredPairs.Contains("the,the"));
    StoreOverusedWordsData();
    EXPECT_TRUE(Options().OWCustomData.empty());

    english.UnwantedWords.Add("very");
    english.CustomHomophones.push_back("flour,flower");
    StoreOverusedWordsData();
    ASSERT_FALSE(Options().OWCustomData.empty());

    FreeOverusedWordsData();
    Options().OWCustomDataRead = true;
    TOverusedWords_LangData& read = GetOverusedWordsData(1033);
    EXPECT_TRUE(read.UnwantedWords.Contains("Very"));
    EXPECT_TRUE(read.InSameGroup("flour", "flower", read.CustomHomophoneIndex));
    EXPECT_TRUE(read.IgnoredPairs.Contains("a,an"));
}

TEST_F(OverusedWordsDataTest, ACustomRecordRunningPastTheDataEndsTheWalk) {
    auto text = [](const std::string& s) { return std::string(1, static_cast<char>(s.size())) + std::string(3, '\0') + s; };
    std::string records = std::string("\x07\0\0\0", 4) + text("") + text("") + text("") + text("sehr");
    // French, with an unwanted-words length far past the end of the data.
    records += std::string("\x0C\0\0\0", 4) + text("") + text("") + text("") + std::string("\xFF\xFF\0\0", 4) + "tres";
    const std::string packed = *ZlibDeflate(records.data(), records.size());
    Options().OWCustomData.assign(packed.begin(), packed.end());
    Options().OWCustomDataRead = true;
    TOverusedWords_LangData& german = GetOverusedWordsData(7);
    EXPECT_TRUE(german.UnwantedWords.Contains("sehr"));
    ASSERT_EQ(OverusedWordsDataList().size(), 1u);  // nothing of the damaged record
    EXPECT_TRUE(GetOverusedWordsData(12).UnwantedWords.items.empty());
}

}  // namespace
