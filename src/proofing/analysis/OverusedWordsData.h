// The Overused Words checker's per-language word lists: built-in groups of inflected forms and
// homophones (compressed program resources; the inflected-forms index cached in "infl%d.tmp"),
// the user's own groups, ignored pairs and unwanted words (the settings' "CustomData" value of
// section "OverusedWords").
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace proofing {

// A sorted word index: every word of a group list with the number of its group line. Words are
// 8-bit (code page 1252) and compare without regard to case.
class TWordIndex {
public:
    using Item = std::pair<std::string, std::int32_t>;
    std::vector<Item> items;

    void Clear() { items.clear(); }
    void Add(std::string word, std::int32_t group) { items.emplace_back(std::move(word), group); }
    void Sort();
    // The first item equal to word (without regard to case), -1 when none.
    int Find(std::string_view word) const;
    bool Empty() const { return items.empty(); }
};

// Case-insensitive comparison of code page 1252 words, as the indexes sort them.
int CompareWords(std::string_view a, std::string_view b);
// The word with its case folded as CompareWords folds it: two words compare equal exactly when
// their folded forms are equal, and folded forms order (as unsigned bytes) as the words do.
std::string FoldWord(std::string_view word);
// FoldWord into a buffer the caller keeps (its capacity is reused).
void FoldWordInto(std::string_view word, std::string& folded);

// A sorted list of texts compared without regard to case (ignored pairs, unwanted words).
class TSortedTexts {
public:
    std::vector<std::string> items;
    bool Contains(std::string_view text) const;
    bool Add(const std::string& text);     // false when present
    bool Remove(std::string_view text);    // false when absent
    void SetText(std::string_view text);   // lines at CR, LF, CR LF or LF CR
    std::string Text() const;              // lines joined by CR LF
};

class TOverusedWords_LangData {
public:
    std::int32_t Language = 0;
    std::vector<std::string> InflectedGroups;
    TWordIndex InflectedIndex;
    TWordIndex HomophoneIndex;
    std::vector<std::string> CustomInflected;
    std::vector<std::string> CustomHomophones;
    TWordIndex CustomInflectedIndex;
    TWordIndex CustomHomophoneIndex;
    TSortedTexts IgnoredPairs;
    TSortedTexts UnwantedWords;
    std::map<std::string, int> InflectionMemo;  // "word1/word2" → 0 or 1
    std::string DefaultIgnoredPairs;

    bool SameWord(std::string_view a, std::string_view b) const { return CompareWords(a, b) == 0; }
    bool InSameGroup(std::string_view word1, std::string_view word2, const TWordIndex& index) const;
    // Appends every form of the word's group line (from lines) to target with the tag.
    void AddGroupForms(std::string_view word, std::int32_t tag, std::vector<std::pair<std::string, std::int32_t>>& target,
                       const TWordIndex& index, const std::vector<std::string>& lines) const;
    // Rebuilds both custom indexes; inflected-form lines sharing a word merge into the first.
    void RebuildCustomGroupIndexes();
    // Both built-in lists, the custom indexes rebuilt; the object joins the program-wide list.
    void LoadBuiltInLists();
    // Whether the user part equals the defaults (no record is written then).
    bool HasDefaultUserData() const;
};

inline constexpr char kEnglishIgnoredPairs[] = "a,a\r\na,an\r\nan,an\r\nas,as\r\nof,of\r\nthe,the\r\nto,to";

// The folder of the "infl%d.tmp" caches; the per-user cache folder unless set (tests).
void SetOverusedWordsCacheFolder(const std::u16string& folder);

// Loads one built-in group list: the index from the cache file when it reads without fault,
// else from the resource (and the cache written). Returns the group lines.
std::vector<std::string> LoadWordGroups(TWordIndex& index, const char* resource, const std::string& cacheName);

// The object of the primary language of a language id, made and loaded on first request; the
// settings' "CustomData" value is parsed on the first request of any language.
TOverusedWords_LangData& GetOverusedWordsData(std::int32_t language);
// Writes the objects' user parts into the options record's "CustomData" value (nothing changes
// while the value was never parsed); called after every change of a user list.
void StoreOverusedWordsData();
// Every object made so far, in order.
const std::vector<std::unique_ptr<TOverusedWords_LangData>>& OverusedWordsDataList();
// Forgets every object (tests; the end of the program); the data counts as never asked for.
void FreeOverusedWordsData();
// The English object made ahead of need (the main window's idle work, after 5 s of quiet).
void PreloadEnglishOverusedWordsData();

// Gives the word-form helpers (inflected-form tests, word completion) the groups of the
// language data; start-up installs it.
void InstallOverusedWordFormGroups();

// Front-coded text lines expanded: an item beginning with byte 14-31 repeats the first
// (byte - 13) characters of the item before it.
std::vector<std::string> ExpandFrontCodedLines(std::string_view text);

}  // namespace proofing
