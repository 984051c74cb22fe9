/*
 * Checks how spelling lexicons are read, searched and written, both as packed files and as plain
 * word lists. Packed files are put together in memory from a header and a compressed run of
 * entries, so that a single count or size can be made wrong. An entry is expanded from the one
 * before it and ends with the byte 7F, and lookups return a range of entry numbers. The list tests
 * work on real files in a temporary folder, and the last test encodes a word list and reads it
 * back.
 */
#include "proofing/spelling/Lexicon.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "framework/StringLists.h"
#include "framework/Utf8.h"
#include "framework/Zlib.h"

namespace {

using namespace proofing;

// Stores the low byte first, so 1033 (0x0409) becomes 09 04 00 00.
void PutLe32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A packed lexicon file around coded entries; the sizes are taken from the coding unless given.
std::string PackedFile(const std::string& coded, std::uint32_t count, std::uint32_t dataSize, std::uint32_t flags = 0,
                       std::uint32_t language = 1033, std::int64_t unpacked = -1) {
    // The header is six 4-byte numbers, 24 bytes in all, and the compressed entries follow it.
    std::string file;
    PutLe32(file, kLexiconMagic);
    PutLe32(file, count);
    // A negative value stands for "not given" and selects the true size. The parameter is wider
    // than the field so that large sizes cannot be mistaken for it.
    PutLe32(file, unpacked < 0 ? static_cast<std::uint32_t>(coded.size()) : static_cast<std::uint32_t>(unpacked));
    PutLe32(file, dataSize);
    PutLe32(file, language);
    PutLe32(file, flags);
    return file + *ZlibDeflate(coded.data(), coded.size());
}

// Returns the words in stored order, so a test can check the order of the entries as well.
std::vector<std::string> Entries(const TSpellcheckLexicon& lexicon) {
    std::vector<std::string> words;
    for (int i = 0; i < lexicon.WordCount; ++i) words.emplace_back(lexicon.EntryText(i));
    return words;
}

TEST(Lexicon, PackedEntriesExpandWithSharedPrefixesAndCaseSwitch) {
    // a, and (1 shared byte), 3d (count byte 0), Paris (trailing 0 switches the first letter).
    const std::string coded = std::string("a\x7F\x01nd\x7F") + '\0' + "3d\x7F" + "paris" + '\0' + "\x7F";
    TSpellcheckLexicon lexicon;
    // The data size counts the expanded entries with one end byte each: "a" is 2, "and" is 4, "3d"
    // is 3 and "Paris" is 6. Count bytes and the case switch do not add to it.
    ASSERT_TRUE(lexicon.ReadPacked(PackedFile(coded, 4, 2 + 4 + 3 + 6)));
    EXPECT_EQ(Entries(lexicon), (std::vector<std::string>{"a", "and", "3d", "Paris"}));
    // The index gives the first and last entry for each leading byte: entries 0 and 1 start with
    // 'a', and entry 2 with '3'.
    EXPECT_EQ(lexicon.FirstIndex['a'], 0u);
    EXPECT_EQ(lexicon.LastIndex['a'], 1u);
    EXPECT_EQ(lexicon.FirstIndex['3'], 2u);
    EXPECT_NE(lexicon.Letters.find('P'), std::string::npos);
}

TEST(Lexicon, LookupFindsBothCasesAndAlternativesMarkMisspellings) {
    const std::string coded = "apple\x7F\x01rt\x7F" "banana\x7F" "teh\tthe\ttea\x7F" "\x02st\t\x7F";
    TSpellcheckLexicon lexicon;
    // Tabs and alternatives are part of an entry's size: "teh", "the" and "tea" with two tabs and
    // the end byte make 12. The last entry takes "te" from the one before and becomes "test" with
    // a trailing tab, which makes 6.
    ASSERT_TRUE(lexicon.ReadPacked(PackedFile(coded, 5, 6 + 4 + 7 + 12 + 6, 1)));
    int first, last;
    lexicon.FindEntries("Apple", first, last);
    ASSERT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    lexicon.FindEntries("ART", first, last);
    EXPECT_EQ(first, 1);
    lexicon.FindEntries("cherry", first, last);
    // A word that is not found is reported as an empty range, with first above last, so callers
    // must compare the two before using either.
    EXPECT_GT(first, last);
    lexicon.FindEntries("teh", first, last);
    ASSERT_EQ(first, 3);
    EXPECT_TRUE(lexicon.HasAlternatives(3));
    EXPECT_EQ(lexicon.Alternatives(3), (std::vector<std::string>{"the", "tea"}));
    lexicon.FindEntries("test", first, last);
    ASSERT_EQ(first, 4);
    // The tab alone marks a word as misspelt. Here nothing follows it, so the word is wrong but
    // has no suggestions.
    EXPECT_TRUE(lexicon.HasAlternatives(4));
    EXPECT_TRUE(lexicon.Alternatives(4).empty());
    EXPECT_FALSE(lexicon.HasAlternatives(2));
}

TEST(Lexicon, InconsistentPackedFilesGiveNoLexicon) {
    // Two entries that expand to 2 + 4 = 6 bytes. Most cases keep this text and misstate a count
    // or a size in the header.
    const std::string good = "a\x7F\x01nd\x7F";
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"count beyond the cap", PackedFile(good, kMaxLexiconEntries + 1, 6)},
        {"data size beyond the cap", PackedFile(good, 2, kMaxLexiconBytes + 1)},
        {"unpacked size beyond the cap", PackedFile(good, 2, 6, 0, 1033, std::int64_t(kMaxLexiconBytes) + 1)},
        {"unpacked size short of the stream", PackedFile(good, 2, 6, 0, 1033, 3)},
        {"unpacked size past the stream", PackedFile(good, 2, 6, 0, 1033, 100)},
        {"more entries than counted", PackedFile(good, 1, 6)},
        {"fewer entries than counted", PackedFile(good, 3, 6)},
        {"data larger than stated", PackedFile(good, 2, 5)},
        {"data smaller than stated", PackedFile(good, 2, 7)},
        {"count byte past the previous entry", PackedFile("a\x7F\x05nd\x7F", 2, 9)},
        {"entry without its end", PackedFile("a\x7F\x01nd", 2, 6)},
        {"damaged stream", PackedFile(good, 2, 6).substr(0, 28)},
        {"short header", PackedFile(good, 2, 6).substr(0, 20)},
        {"zero entries", PackedFile("", 0, 0)},
    };
    for (const Case& c : cases) {
        // A new lexicon for each case, so that nothing from an earlier one can hide a wrong
        // result.
        TSpellcheckLexicon lexicon;
        EXPECT_FALSE(lexicon.ReadPacked(c.file)) << c.what;
        // Some cases go wrong only after entries have been expanded, and those must not be left
        // behind.
        EXPECT_EQ(lexicon.WordCount, 0) << c.what;
    }
}

TEST(Lexicon, NamesFromDescriptionsArePlainFileNames) {
    for (const char* good : {"us.zlx", "My Dictionary 1.tlx", "français.zlx", "a.b.zlx"}) EXPECT_TRUE(IsPlainLexiconName(good)) << good;
    // A name from a description is meant to stay within its folder, so separators of either kind
    // and two dots in a row are refused, even in the middle of a name. Single dots, spaces and
    // accented letters are allowed.
    for (const char* bad : {"", "../x.tlx", "..", "sub/x.tlx", "/etc/passwd", "a\\b.tlx", "x..tlx"})
        EXPECT_FALSE(IsPlainLexiconName(bad)) << bad;
}

class LexiconFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test runs going on at the same time out of each other's folder.
        // Numbers are reused, so an old folder of that name is removed first.
        dir_ = std::filesystem::temp_directory_path() / ("lexicon-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::u16string Path(const std::string& name) const { return Utf8ToWide((dir_ / name).string()); }
    void Write(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before a test loads it.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::path dir_;
};

TEST_F(LexiconFiles, UserDictionaryDropsCommentsOnLoadAndSave) {
    Write("words.tlx", "zebra\r\n# mine\r\n\r\n;old\r\n-colour\r\nNew York City\r\napple\r\n");
    // The span goes in as the longest phrase known so far, in words, and loading may raise it.
    // "New York City" has three words, so it stays at 3.
    int span = 3;
    std::unique_ptr<TSpellcheckLexicon> lexicon;
    ASSERT_EQ(LoadLexiconFile(Path("words.tlx"), 1033, true, span, lexicon), LexiconResult::Loaded);
    ASSERT_TRUE(lexicon->IsList);
    // Comments and blank lines were dropped on loading, so the list differs from its file and
    // counts as modified.
    EXPECT_TRUE(lexicon->Modified);
    // Sorted without regard to case, with no line end after the last word. The leading hyphen of
    // "-colour" is part of the entry and is kept.
    EXPECT_EQ(lexicon->Words->GetText(), "-colour\r\napple\r\nNew York City\r\nzebra");
    EXPECT_EQ(span, 3);
    int index;
    EXPECT_TRUE(lexicon->Words->Find("APPLE", index));
    ASSERT_TRUE(SaveListLexicon(*lexicon));
    EXPECT_EQ(Read("words.tlx"), "-colour\r\napple\r\nNew York City\r\nzebra");
}

TEST_F(LexiconFiles, PhrasesRaiseTheSpanUpToEleven) {
    // The first line has five words. The second, with its 30 spaces, would push the span far
    // higher, but it stops at 11.
    Write("phrases.tlx", "a b c d e\r\n" + std::string(30, ' ') + "x\r\n");
    int span = 3;
    std::unique_ptr<TSpellcheckLexicon> lexicon;
    ASSERT_EQ(LoadLexiconFile(Path("phrases.tlx"), 1033, false, span, lexicon), LexiconResult::Loaded);
    EXPECT_EQ(span, 11);
}

TEST_F(LexiconFiles, MissingFilesAndPackedFilesByMagic) {
    int span = 3;
    std::unique_ptr<TSpellcheckLexicon> lexicon;
    EXPECT_EQ(LoadLexiconFile(Path("none.zlx"), 1033, false, span, lexicon), LexiconResult::Missing);
    EXPECT_FALSE(lexicon);
    // A missing user dictionary is created empty.
    EXPECT_EQ(LoadLexiconFile(Path("My Dictionary 1.tlx"), 1033, true, span, lexicon), LexiconResult::Missing);
    // The result is still Missing, but unlike the packed case the caller gets an empty list to
    // work with, and the file now exists on disk.
    ASSERT_TRUE(lexicon);
    EXPECT_EQ(lexicon->Words->Count(), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "My Dictionary 1.tlx"));
    // Number 1 is taken by the file just created, so the next free number is offered.
    EXPECT_EQ(NewUserDictionaryName(Path("")), Path("My Dictionary 2.tlx"));

    Write("good.zlx", PackedFile("a\x7F\x01nd\x7F", 2, 6));
    ASSERT_EQ(LoadLexiconFile(Path("good.zlx"), 1033, false, span, lexicon), LexiconResult::Loaded);
    EXPECT_FALSE(lexicon->IsList);
    EXPECT_EQ(lexicon->WordCount, 2);
    // States 3 entries where the data holds 2.
    Write("bad.zlx", PackedFile("a\x7F\x01nd\x7F", 3, 6));
    EXPECT_EQ(LoadLexiconFile(Path("bad.zlx"), 1033, false, span, lexicon), LexiconResult::Failed);
    // The pointer still held the good lexicon from the load before. A failed load clears it, so
    // the caller cannot go on with the wrong file.
    EXPECT_FALSE(lexicon);
}

}  // namespace

namespace {

using namespace proofing;

TEST(LexiconWriter, EncodedListsReadBackWhole) {
    // The list is unsorted on purpose. The second "a", the empty word and the word containing the
    // end byte 7F must be left out, so 15 words become 12. "Paris" and "paris" differ in case and
    // both stay.
    const std::vector<std::string> words = {"and", "a", "Paris", "paris", "3d", "apple", "Apple", "teh\tthe", "o'clock",
                                            "\xE9t\xE9", "\xC9tienne", "zebra", "a", "", "bad\x7F"};
    TSpellcheckLexicon lexicon;
    ASSERT_TRUE(lexicon.ReadPacked(EncodePackedLexicon(words, 1033, true)));
    std::vector<std::string> expected = {"3d", "a", "and", "Apple", "apple", "\xE9t\xE9", "\xC9tienne", "o'clock",
                                         "paris", "Paris", "teh", "zebra"};
    std::vector<std::string> got = Entries(lexicon);
    // Both lists are sorted in the same way because only the set of words is compared here. The
    // lookups below would fail if the stored order did not suit the search.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    for (const char* word : {"AND", "\xC9TIENNE", "PARIS", "O'CLOCK", "Zebra", "3D"}) {
        int first, last;
        // Words in capitals must find their lower-case entries, including the accented letter,
        // where C9 has to match E9 in code page 1252.
        lexicon.FindEntries(word, first, last);
        EXPECT_LE(first, last) << word;
    }
    int first, last;
    lexicon.FindEntries("teh", first, last);
    ASSERT_EQ(first, last);
    // The text after the tab is not part of the word "teh", but it has to survive encoding as its
    // alternative.
    EXPECT_TRUE(lexicon.HasAlternatives(first));
}

}  // namespace
