/*
 * Runs the spellcheck manager against real files: tests write .qsk descriptions and word lists to
 * a temporary folder, let a manager load them, and then ask for a spellchecker by language id.
 * Loading only collects the descriptions; a lexicon setup that cannot work shows up when
 * GetSpellchecker is called with true. Other tests first fill the folder from a shipped one beside
 * it, to see which files may join the user's own. The rest covers word caches, user dictionaries,
 * writing back on release and the language-specific lists.
 */
#include "proofing/spelling/SpellcheckManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "shell/startup/StartUp.h"

namespace {

using namespace proofing;

// Gives a test an empty folder, an empty shipped folder and a manager that collects its
// initialisation errors in errors_. Tests that need a fresh start, or have to control when a
// manager is released, create a local one instead.
class ManagerFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("spellcheck-manager-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        // Opening an output file does not create its folder, so the subfolder has to exist before
        // a test describes something like "more/fr".
        std::filesystem::create_directories(dir_ / "more");
        // The shipped folder is a sibling, such as spellcheck-manager-42-shipped for process 42.
        // As a child it would be searched by LoadSpellcheckers, and its descriptions would count
        // as installed.
        std::filesystem::remove_all(Shipped());
        std::filesystem::create_directories(Shipped());
        manager_.ReportInitError = [this](const std::u16string& path) { errors_.push_back(WideToUtf8(path)); };
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        std::filesystem::remove_all(Shipped());
    }
    // The folder beside the program whose files a first start copies in.
    std::filesystem::path Shipped() const { return dir_.string() + "-shipped"; }
    // Both paths are passed with a trailing slash, unlike the folder given to LoadSpellcheckers in
    // Load.
    void CopyShipped() const {
        CopyMissingSpellcheckFiles(Utf8ToWide(Shipped().string()) + u"/", Utf8ToWide(dir_.string()) + u"/");
    }
    // Replaces a file that already exists. Binary mode keeps the line ends and odd bytes exactly
    // as given, and the name may lead into a subfolder or, with "../", out of the folder.
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    // A description of the language with one word list, which initialises.
    void Describe(const std::string& name, int language) const {
        // The list lies beside its description, so the entry holds the bare file name: "more/fr"
        // writes more/fr.txt but lists fr.txt.
        const std::string base = std::filesystem::path(name).filename().string();
        Write(name + ".txt", "word\r\n");
        Write(name + ".qsk", "[General]\r\nLanguage=" + std::to_string(language) +
                                 "\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=" + base + ".txt\r\n");
    }
    void Load() { manager_.LoadSpellcheckers(Utf8ToWide(dir_.string())); }
    // Returns the language of the spellchecker that answers, which may be a substitute for the one
    // asked, or 0 when there is none. Passing false means the spellchecker is not asked to
    // initialise.
    DWORD Serving(DWORD language) {
        TSpellchecker* spellchecker = manager_.GetSpellchecker(language, false);
        return spellchecker ? spellchecker->Language : 0;
    }
    std::filesystem::path dir_;
    TSpellcheckManager manager_;
    std::vector<std::string> errors_;
};

TEST_F(ManagerFolder, DescriptionsAreFoundInTheFolderAndItsSubfolders) {
    Describe("en", 1033);
    Describe("more/fr", 1036);
    Write("none.qsk", "[General]\r\nLanguage=0\r\n");
    Write("broken.qsk", "\xFF\xFE garbage");
    Write("notes.txt", "[General]\r\nLanguage=1031\r\n");
    Load();
    // Five files leave two spellcheckers: language 0, unreadable content and a name ending in .txt
    // each keep a file out, and none of them is reported as an error.
    ASSERT_EQ(manager_.Spellcheckers.size(), 2u);
    EXPECT_TRUE(manager_.HasSpellchecker(1036));
    // The primary language is the low ten bits of the id: 1036 and 3084 both give 12.
    EXPECT_TRUE(manager_.HasSpellchecker(3084));  // Canadian French: same primary language
    EXPECT_FALSE(manager_.HasSpellchecker(1031));
    EXPECT_TRUE(errors_.empty());
}

TEST_F(ManagerFolder, LanguageFallbacks) {
    // A language can be served and still be missing. With only 1033 installed, asking for 2057
    // returns the American spellchecker but notes 2057 as wanted. The noted language need not be
    // the one asked either: 4105 served by 3081 notes 2057.
    struct Row {
        std::vector<std::pair<const char*, int>> installed;
        DWORD asked;
        DWORD served;        // language of the spellchecker returned, 0 for none
        bool has;            // HasSpellchecker's answer
        DWORD missing;       // language that joins MissingLanguages, 0 for none
    } rows[] = {
        {{{"us", 1033}, {"uk", 2057}}, 4105, 2057, true, 0},     // Canada uses the British one
        {{{"uk", 2057}, {"us", 1033}}, 13321, 1033, true, 0},    // the Philippines use the American one
        {{{"au", 3081}}, 4105, 3081, true, 2057},                // neither: the first English one serves
        {{{"us", 1033}}, 2057, 1033, true, 2057},
        {{{"hr", 1050}, {"sr", 3098}}, 2074, 1050, true, 0},     // Serbian (Latin) uses Croatian
        {{{"hr", 1050}, {"sr", 3098}}, 7194, 3098, true, 0},     // Serbian (Cyrillic, Bosnia) uses 3098
        {{{"hr", 1050}}, 3098, 0, false, 3098},
        {{{"nn", 2068}}, 1044, 0, false, 1044},                  // Bokmål never uses Nynorsk
        {{{"de", 1031}}, 2055, 1031, true, 0},                   // Swiss German: the German one serves
        {{}, 1041, 0, false, 0},                                 // Japanese: nothing to download
    };
    for (const Row& row : rows) {
        // Rows must not see one another's files, and the local manager starts each row with an
        // empty MissingLanguages. The subfolder made by SetUp goes too, but no row uses it.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        TSpellcheckManager manager;
        for (const auto& [name, language] : row.installed) Describe(name, language);
        manager.LoadSpellcheckers(Utf8ToWide(dir_.string()));
        SCOPED_TRACE(row.asked);
        EXPECT_EQ(manager.HasSpellchecker(row.asked), row.has);
        TSpellchecker* spellchecker = manager.GetSpellchecker(row.asked, true);
        EXPECT_EQ(spellchecker ? spellchecker->Language : 0, row.served);
        if (spellchecker) EXPECT_TRUE(spellchecker->Initialized);
        if (row.missing) EXPECT_EQ(manager.MissingLanguages, std::vector<DWORD>{row.missing});
        else EXPECT_TRUE(manager.MissingLanguages.empty());
        // A language is noted once.
        manager.GetSpellchecker(row.asked, false);
        // Repeats the request to catch a duplicate entry; the limit of one fits both the rows that
        // note a language and those that note none.
        EXPECT_LE(manager.MissingLanguages.size(), 1u);
    }
}

TEST_F(ManagerFolder, TheLastDescriptionOfALanguageWins) {
    Describe("a", 1033);
    Describe("more/b", 1033);
    Load();
    TSpellchecker* spellchecker = manager_.GetSpellchecker(1033, false);
    ASSERT_NE(spellchecker, nullptr);
    // Compares the objects themselves, because both descriptions carry 1033 and the language could
    // not tell which one was chosen.
    EXPECT_EQ(spellchecker, manager_.Spellcheckers.back().get());
}

TEST_F(ManagerFolder, ASpellcheckerThatCannotInitialiseIsMovedAside) {
    Describe("good", 1036);
    // A hunspell description naming two dictionaries never initialises.
    Write("bad.qsk", "[General]\r\nLanguage=1031\r\nEngine=hunspell\r\n[Fixed Lexicons]\r\nCount=2\r\n"
                     "Lexicon1=a.dic\r\nLexicon2=b.dic\r\n");
    // The target name is already taken, so moving bad.qsk aside has to cope with an existing
    // bad._sc.
    Write("bad._sc", "an older one");
    Load();
    ASSERT_EQ(manager_.Spellcheckers.size(), 2u);
    EXPECT_TRUE(manager_.HasSpellchecker(1031));   // nothing is initialised to answer this
    // Passing true starts the initialisation, and its failure has four effects checked below: one
    // report, a renamed description, a shorter list and no more claim to the language.
    EXPECT_EQ(manager_.GetSpellchecker(1031, true), nullptr);
    ASSERT_EQ(errors_.size(), 1u);
    // The report carries the path from before the move, under which the file no longer exists.
    EXPECT_EQ(errors_[0], (dir_ / "bad.qsk").string());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "bad.qsk"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "bad._sc"));
    EXPECT_EQ(manager_.Spellcheckers.size(), 1u);
    EXPECT_FALSE(manager_.HasSpellchecker(1031));
    EXPECT_EQ(Serving(1036), 1036u);
    // The moved file is not found again.
    TSpellcheckManager again;
    again.LoadSpellcheckers(Utf8ToWide(dir_.string()));
    EXPECT_EQ(again.Spellcheckers.size(), 1u);
}

TEST_F(ManagerFolder, ChangedDictionariesRaiseTheGenerationAndEmptyTheWordCaches) {
    Describe("en", 1033);
    Load();
    int restarts = 0;
    manager_.RestartBackgroundChecking = [&] { ++restarts; };
    // This pointer is used again after ReloadAll, so the reload has to refresh the object in place
    // rather than replace it.
    TSpellchecker* spellchecker = manager_.GetSpellchecker(1033, true);
    ASSERT_NE(spellchecker, nullptr);
    spellchecker->IgnoreAll("qwzx");  // a changed list tells the manager too
    // Ignoring a word and reloading each raise the generation by one, to 2 here and 3 below, and
    // each restarts background checking, which makes two restarts.
    EXPECT_EQ(manager_.Generation, 2);
    EXPECT_EQ(spellchecker->SpellcheckWord("word", -1, true, nullptr, 1033), kWordCorrect);
    // The cache is split by the first byte of the word. The cast matters for accented letters,
    // whose plain char value may be negative and would index before the start.
    ASSERT_FALSE(spellchecker->KnownWords[static_cast<unsigned char>('w')].empty());
    manager_.ReloadAll();
    EXPECT_EQ(manager_.Generation, 3);
    EXPECT_EQ(restarts, 2);
    // Results cached before the reload came from the old dictionaries and would hide any change in
    // the new ones.
    EXPECT_TRUE(spellchecker->KnownWords[static_cast<unsigned char>('w')].empty());
    EXPECT_TRUE(spellchecker->Initialized);
    // Ignore All survives the reload.
    EXPECT_EQ(spellchecker->SpellcheckWord("qwzx", -1, false, nullptr, 1033), kWordCorrect);
}

TEST_F(ManagerFolder, ShippedFilesAreCopiedOnlyWhenMissing) {
    // The path goes up from the test folder and down into its sibling: from /tmp/x,
    // "../x-shipped/us.zlx" ends up in /tmp/x-shipped.
    Write("../" + Shipped().filename().string() + "/english-us.qsk", "[General]\r\nLanguage=1033\r\n");
    Write("../" + Shipped().filename().string() + "/us.zlx", "shipped");
    Write("us.zlx", "the user's own");
    CopyShipped();
    std::ifstream kept(dir_ / "us.zlx");
    // Both folders hold a us.zlx with different content, so reading it back shows whose copy
    // survived; checking that it exists would not.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "english-us.qsk"));
}

// A user whose English (US) spellchecker holds their dictionary keeps it at the next start: the
// shipped description of the same language stays out, other languages still join, and one moved
// aside as broken is not brought back.
TEST_F(ManagerFolder, ShippedDescriptionsNeverCompeteWithTheUsersSpellcheckerOfTheirLanguage) {
    Describe("en_US", 1033);
    Write("My Dictionary 1.tlx", "quillorism\r\n");
    // Replaces the description that Describe has just written, adding the editable list while
    // keeping en_US.txt as the fixed one.
    Write("en_US.qsk", "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en_US.txt\r\n"
                       "[Editable Lexicons]\r\nCount=1\r\nLexicon1=My Dictionary 1.tlx\r\n");
    const std::string shipped = "../" + Shipped().filename().string() + "/";
    Describe(shipped + "english-us", 1033);
    Describe(shipped + "english-uk", 2057);
    Describe(shipped + "french", 1036);
    // Only the moved-aside name exists for French, so the copy has to look for french._sc as well
    // as french.qsk.
    Write("french._sc", "[General]\r\nLanguage=1036\r\n");
    CopyShipped();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "english-us.qsk"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "english-uk.qsk"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "french.qsk"));
    Load();
    TSpellchecker* english = manager_.GetSpellchecker(1033, true);
    ASSERT_NE(english, nullptr);
    // The word is only in the user's own list, so accepting it proves that the user's description
    // is the one serving.
    EXPECT_EQ(english->SpellcheckWord("quillorism", -1, false, nullptr, 1033), kWordCorrect);
    EXPECT_EQ(Serving(2057), 2057u);
}

// Each shipped file is offered once: a spellchecker the user uninstalled stays away at the next
// start, while a file shipped by a later version still joins.
TEST_F(ManagerFolder, AnUninstalledShippedSpellcheckerDoesNotComeBack) {
    const std::string shipped = "../" + Shipped().filename().string() + "/";
    Describe(shipped + "english-uk", 2057);
    // This first copy counts as the offer; the second one below has to remember it, since the
    // user's files are gone by then.
    CopyShipped();
    ASSERT_TRUE(std::filesystem::exists(dir_ / "english-uk.qsk"));
    std::filesystem::remove(dir_ / "english-uk.qsk");
    // The word list goes as well, and it too must stay away: the rule holds for shipped files of
    // either kind, not just for descriptions.
    std::filesystem::remove(dir_ / "english-uk.txt");
    Describe(shipped + "french", 1036);
    CopyShipped();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "english-uk.qsk"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "english-uk.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "french.qsk"));
    Load();
    // French is installed by now but does not stand in for English, as the two have different
    // primary languages.
    EXPECT_EQ(Serving(2057), 0u);
    EXPECT_EQ(Serving(1036), 1036u);
}

// Where a shipped English (US) description was already copied in beside the user's, the same one
// serves at every start, whatever order the file system lists them in.
TEST_F(ManagerFolder, OfTwoDescriptionsOfOneLanguageTheLastByNameServes) {
    for (const char* order : {"en_US", "english-us"}) {
        // Empties the folders again for the second round, as the fixture itself prepares them only
        // once per test.
        SetUp();
        const bool usersFirst = std::string(order) == "en_US";
        // The two descriptions are written in both orders, since a directory listing may follow
        // the order of creation.
        Describe(usersFirst ? "en_US" : "english-us", 1033);
        Describe(usersFirst ? "english-us" : "en_US", 1033);
        Write("en_US.txt", "quillorism\r\n");
        TSpellcheckManager manager;
        manager.LoadSpellcheckers(Utf8ToWide(dir_.string()));
        TSpellchecker* english = manager.GetSpellchecker(1033, false);
        ASSERT_NE(english, nullptr);
        // "Last" depends on how the names are compared. By plain bytes '_' (95) sorts before 'g'
        // (103) and english-us would be last; with letters in upper case 'G' (71) sorts before
        // '_', which puts en_US last, as expected here.
        EXPECT_TRUE(WideToUtf8(english->FileName).ends_with("/en_US.qsk")) << order;
    }
}

#ifdef QUILLORA_SPELLCHECK_BUILD
// The descriptions shipped beside the program give working spellcheckers over the built lexicons.
TEST(ShippedSpellcheckers, EnglishAndFrenchWork) {
    const std::u16string folder = Utf8ToWide(QUILLORA_SPELLCHECK_BUILD) + u"/";
    TSpellcheckManager manager;
    manager.LoadSpellcheckers(folder);
    // Each row pairs a word the language must accept with one it must reject. "color" and "colour"
    // swap places between 1033 and 2057, so the wrong English spellchecker would fail both rows.
    // Words are single-byte text, in which \xE2 is the circumflexed a of the French word.
    struct Row {
        DWORD language;
        const char* good;
        const char* bad;
    } rows[] = {{1033, "color", "colour"},
                {2057, "colour", "color"},
                {1036, "ch\xE2teau", "chateaux"},
                // Long derived words the word lists lack come from the dictionary's affix rules.
                {1033, "internationalization", "internationalizasion"},
                {1033, "unenthusiastically", "unenthusiasticaly"},
                {1033, "functionalities", "functionalitys"}};
    for (const Row& row : rows) {
        TSpellchecker* spellchecker = manager.GetSpellchecker(row.language, true);
        ASSERT_NE(spellchecker, nullptr) << row.language;
        // A fallback could hand back a related language, so the exact id is checked before the
        // words are.
        EXPECT_EQ(spellchecker->Language, row.language);
        EXPECT_EQ(spellchecker->SpellcheckWord(row.good, -1, false, nullptr, row.language), kWordCorrect) << row.good;
        EXPECT_EQ(spellchecker->SpellcheckWord(row.bad, -1, false, nullptr, row.language), kWordMisspelled) << row.bad;
    }
}
#endif

TEST_F(ManagerFolder, UserDictionariesAreEditedAndTellTheManager) {
    Describe("en", 1033);
    Load();
    TSpellchecker* english = manager_.GetSpellchecker(1033, true);
    ASSERT_NE(english, nullptr);
    std::u16string caption;
    std::u16string preset;
    // Takes the place of the word list dialog: it records what it was shown, adds a two-word entry
    // and returns true to accept the edit.
    english->EditWordList = [&](const std::u16string& title, const std::u16string& label, TStrings& words,
                                const std::u16string& word) {
        caption = title + u" " + label;
        preset = word;
        words.Add("new word");
        return true;
    };
    const std::int32_t generation = manager_.Generation;
    // Describe lists no editable lexicon, so there is no user dictionary to open yet; with -1 the
    // edit works on one called My Dictionary 1.tlx, as the caption shows.
    ASSERT_TRUE(english->EditUserDictionary(-1, u"teh"));
    EXPECT_EQ(caption, u"Dictionary \"My Dictionary 1.tlx\" &Words:");
    EXPECT_EQ(preset, u"teh");
    EXPECT_EQ(english->PhraseSpan, 3);
    // The entry "new word" is accepted as a phrase only; its first word alone stays misspelled.
    EXPECT_EQ(english->SpellcheckWord("new", -1, false, nullptr, 1033), kWordMisspelled);
    EXPECT_GT(manager_.Generation, generation);
    english->IgnoreAll("zzq");
    // The edit has raised the generation by at least one, so exceeding the starting value by more
    // than one proves that IgnoreAll raised it again.
    EXPECT_GT(manager_.Generation, generation + 1);
    // Returning false stands for a cancelled dialog, and EditUserDictionary passes that on as its
    // own result.
    english->EditWordList = [](const std::u16string&, const std::u16string&, TStrings&, const std::u16string&) {
        return false;
    };
    EXPECT_FALSE(english->EditUserDictionary(0));
    // The accented letter has to survive the way to single-byte text and back.
    EXPECT_EQ(english->ToWide(english->ToAnsi(u"caf\u00E9")), u"caf\u00E9");
}

TEST_F(ManagerFolder, NothingIsWrittenBackOnceThePortableDriveIsGone) {
    // Loading drops the comment line and marks the list changed; releasing it writes it back,
    // unless the drive the program runs from went away meanwhile.
    for (const bool removed : {false, true}) {
        Describe("en", 1033);
        // Replaces the plain list from Describe with one whose comment line reveals whether the
        // file was rewritten.
        Write("en.txt", "# note\r\nword\r\n");
        {
            TSpellcheckManager manager;
            manager.LoadSpellcheckers(Utf8ToWide(dir_.string()));
            ASSERT_NE(manager.GetSpellchecker(1033, true), nullptr);
            // Has to be set between loading and the closing brace: the manager is destroyed there,
            // and releasing its lists is what writes them back.
            DriveRemoved = removed;
        }
        // The flag outlives this test, so it is cleared before anything else can see it.
        DriveRemoved = false;
        std::ifstream in(dir_ / "en.txt", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The comment line doubles as the marker: with the drive present the list is rewritten and
        // the line is gone, with the drive removed the file is untouched and the line is still
        // there.
        EXPECT_EQ(text.find("# note") != std::string::npos, removed) << text;
    }
}

TEST(DownloadableSpellcheckers, KeysAndNames) {
    // Several languages can share an entry, such as 2074 and 1050 under "sr". The last row
    // combines to 3092, primary language 20 with sublanguage 3, and shows that sharing a primary
    // language with the two Norwegian entries is not enough.
    struct Row {
        DWORD language;
        const char* name;
    } rows[] = {{1033, "en"}, {2057, "en"}, {4105, "en"}, {1044, "no_bokmal"}, {2068, "no_nynorsk"},
                {1031, "de_new"}, {2074, "sr"}, {1050, "sr"}, {1041, nullptr}, {0x0414 | (3u << 10), nullptr}};
    for (const Row& row : rows) {
        const int index = DownloadableSpellcheckerIndex(row.language);
        if (!row.name) {
            EXPECT_EQ(index, -1) << row.language;
            // A failed EXPECT does not end the test, so the row is left here before -1 could be
            // used as an index.
            continue;
        }
        ASSERT_GE(index, 0) << row.language;
        EXPECT_STREQ(kDownloadableSpellcheckers[static_cast<std::size_t>(index)].NamePart, row.name);
    }
}

}  // namespace

namespace {

using namespace proofing;

TEST_F(ManagerFolder, LanguageListsAndDictionaryForms) {
    Write("en.txt", "Paris\r\nword\r\nwords\r\n");
    Write("en.qsk", "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en.txt\r\n");
    Describe("fr", 1036);
    Describe("de", 1031);
    Load();
    TSpellchecker* english = manager_.GetSpellchecker(1033, true);
    TSpellchecker* french = manager_.GetSpellchecker(1036, true);
    TSpellchecker* german = manager_.GetSpellchecker(1031, true);
    // The checks below use all three pointers without testing them again.
    ASSERT_TRUE(english && french && german);
    // The built-in common words come with the English spellchecker only.
    EXPECT_GT(english->PriorityWords.size(), 3000u);
    // A binary search finds words reliably only in a sorted list, so this also depends on
    // PriorityWords being kept in order; the same goes for the determiner lists.
    EXPECT_TRUE(std::binary_search(english->PriorityWords.begin(), english->PriorityWords.end(), "because"));
    EXPECT_TRUE(french->PriorityWords.empty());
    EXPECT_TRUE(std::binary_search(english->SingularDeterminers.begin(), english->SingularDeterminers.end(), "there is"));
    EXPECT_TRUE(std::binary_search(french->PluralDeterminers.begin(), french->PluralDeterminers.end(), "m\xEAmes"));
    EXPECT_TRUE(german->SingularDeterminers.empty());
    EXPECT_EQ(english->NonSplitSuffixes.size(), 11u);
    // In the single-byte text used here \xDF is the German sharp s, a letter for German but not
    // for English, while \xE9, the accented e, counts in English too.
    EXPECT_TRUE(german->IsWordChar('\xDF'));
    EXPECT_FALSE(english->IsWordChar('\xDF'));
    EXPECT_TRUE(english->IsWordChar('\xE9'));
    EXPECT_FALSE(english->IsWordChar(','));
    // Dictionary forms: the lexicon's own capitals, else the form with fewer capitals.
    EXPECT_EQ(english->GetDictionaryForm("WORDS", 1), "words");
    // The order of these calls matters, as "qwzx" is in no list and its form comes from what was
    // seen before. "Qwzx" is remembered first, so "QWZX" then yields "Qwzx"; the lower-case form
    // has fewer capitals still and yields itself. Under generation 2 nothing is remembered, and
    // "QWZX" comes back unchanged.
    EXPECT_EQ(english->GetDictionaryForm("Qwzx", 1), "Qwzx");
    EXPECT_EQ(english->GetDictionaryForm("QWZX", 1), "Qwzx");
    EXPECT_EQ(english->GetDictionaryForm("qwzx", 1), "qwzx");
    EXPECT_EQ(english->GetDictionaryForm("QWZX", 2), "QWZX");  // a new generation forgets
}

}  // namespace
