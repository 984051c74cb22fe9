/*
 * Checks how a language id leads to a downloadable spellchecker or a Hunspell package, how
 * dictionaries in a system folder get descriptions in the spellcheck folder, and how missing
 * languages are offered to the user. The fixture builds both folders afresh on disk and passes
 * them to the generator, so a second run sees what the first one left. The offer test works
 * through installed command services instead, which it resets at its end.
 */
#include "proofing/spelling/SpellcheckDownloads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/Utf8.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckCommand.h"
#include "proofing/spelling/SpellcheckManager.h"

namespace {

using namespace proofing;

TEST(SpellcheckDownloads, TheTableAndThePackages) {
    struct Row {
        DWORD language;
        const char* namePart;  // null: not in the table
        const char* package;   // null: no package
    } rows[] = {
        {1033, "en", "hunspell-en-us"}, {2057, "en", "hunspell-en-gb"},       {4105, "en", "hunspell-en-ca"},
        {1044, "no_bokmal", "hunspell-no"}, {2068, "no_nynorsk", "hunspell-no"}, {1041, nullptr, nullptr},
        {1031, "de_new", "hunspell-de-de"}, {3079, "de_new", "hunspell-de-at"},
    };
    for (const Row& row : rows) {
        const int index = DownloadableSpellcheckerIndex(row.language);
        if (row.namePart) {
            // Stops the test on a negative index, which the cast below would turn into a huge one.
            ASSERT_GE(index, 0) << row.language;
            EXPECT_STREQ(kDownloadableSpellcheckers[static_cast<std::size_t>(index)].NamePart, row.namePart);
        } else {
            EXPECT_EQ(index, -1) << row.language;
        }
        const char* package = HunspellPackageFor(row.language);
        // EXPECT_STREQ tells null from an empty string, so both sides are mapped the same way
        // before they are compared.
        EXPECT_STREQ(package ? package : "", row.package ? row.package : "") << row.language;
    }
    EXPECT_EQ(HunspellDictionaryLanguage(u"de_DE.dic"), 1031u);
    EXPECT_EQ(HunspellDictionaryLanguage(u"de_DE_frami.dic"), 1031u);
    EXPECT_EQ(HunspellDictionaryLanguage(u"hyph_xx.dic"), 0u);
}

class SystemDictionaries : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of one another's
        // folders.
        root_ = std::filesystem::temp_directory_path() / ("spell-downloads-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "system");
        std::filesystem::create_directories(root_ / "spellcheck");
        std::ofstream(root_ / "system" / "de_DE.aff") << "SET ISO8859-1\nTRY esianrtolcdugmphbyfvkwz\n";
        std::ofstream(root_ / "system" / "de_DE.dic") << "1\nHund\n";
        std::ofstream(root_ / "system" / "en_US.aff") << "SET UTF-8\n";
        std::ofstream(root_ / "system" / "en_US.dic") << "1\ndog\n";
        std::ofstream(root_ / "system" / "fr_FR.dic") << "1\nchien\n";  // no affix file
        // The name differs from en_US on purpose: the description has to be matched by its
        // Language value, not by its file name.
        std::ofstream(root_ / "spellcheck" / "english.qsk") << "[General]\r\nLanguage=1033\r\n";
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    int Generate() {
        return GenerateHunspellDescriptions(Utf8ToWide((root_ / "system").string()) + u"/",
                                            Utf8ToWide((root_ / "spellcheck").string()) + u"/");
    }
    std::filesystem::path root_;
};

TEST_F(SystemDictionaries, ALanguageWithoutDescriptionGetsOneOnce) {
    // Three .dic files give a count of 1: 1033 is already described by english.qsk and fr_FR lacks
    // its .aff, which leaves de_DE.
    EXPECT_EQ(Generate(), 1);
    const std::filesystem::path made = root_ / "spellcheck" / "de_DE.qsk";
    ASSERT_TRUE(std::filesystem::exists(made));
    std::stringstream text;
    // The temporary stream lives until the end of this statement, so its buffer is still valid
    // while it is copied.
    text << std::ifstream(made).rdbuf();
    EXPECT_NE(text.str().find("Language=1031"), std::string::npos);
    EXPECT_NE(text.str().find("Engine=hunspell"), std::string::npos);
    EXPECT_NE(text.str().find("UTF=0"), std::string::npos);
    EXPECT_NE(text.str().find("Lexicon1=de_DE.dic"), std::string::npos);
    EXPECT_EQ(ReadDescriptionLanguage(Utf8ToWide(made.string())), 1031u);
    EXPECT_EQ(Generate(), 0);
    // A description that failed and was moved aside is not made again.
    std::filesystem::rename(made, root_ / "spellcheck" / "de_DE._sc");
    EXPECT_EQ(Generate(), 0);
    EXPECT_FALSE(std::filesystem::exists(made));
}

TEST(SpellcheckOffers, EachLanguageIsNamedOnceAndNothingIsDownloaded) {
    std::vector<std::u16string> told;
    SpellcheckCommandServices services;
    services.inform = [&](int id, const std::u16string& text) {
        EXPECT_EQ(id, 49);
        told.push_back(text);
    };
    SetSpellcheckCommandServices(services);
    TSpellcheckManager manager;
    manager.MissingLanguages = {1031, 1041};
    EXPECT_FALSE(OfferSpellcheckerDownload(manager));
    ASSERT_EQ(told.size(), 1u);  // Japanese has no package
    EXPECT_NE(told[0].find(u"hunspell-de-de"), std::u16string::npos);
    // 1041 is recorded as offered although no message named it, so the second call below has
    // nothing left to tell.
    EXPECT_EQ(manager.OfferedLanguages, (std::vector<DWORD>{1031, 1041}));
    EXPECT_FALSE(OfferSpellcheckerDownload(manager));
    EXPECT_EQ(told.size(), 1u);
    EXPECT_TRUE(PendingProgram().empty());
    EXPECT_FALSE(ThesaurusAvailable());
    // The callback refers to the local list told, so it has to be replaced before that list is
    // destroyed.
    SetSpellcheckCommandServices({});
}

}  // namespace
