// Word completion: the words and word sequences the user has typed, counted per spellchecker
// and kept in a ".cache" file beside its description, and the ranked candidates that complete
// the text before the caret. Words are 8-bit text in the spellchecker's code page.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace proofing {

inline constexpr std::uint32_t kCompletionCacheMagic = 0xBFE54B04u;

// A list sorted without regard to case (ASCII letters), each item with its count.
class TTypedList {
public:
    std::vector<std::pair<std::string, std::int32_t>> Items;
    // The index of the item equal to the text ignoring case, or -1.
    int Find(const std::string& text) const;
    // Adds a new item with `first` or raises a known one by 1.
    void Count(const std::string& text, std::int32_t first);
    bool Empty() const { return Items.empty(); }
};

// Case-insensitive ordering of the lists (ASCII letters folded).
int CompareNoCase(const std::string& a, const std::string& b);

class TWordCompletionData {
public:
    TWordCompletionData() = default;
    ~TWordCompletionData();  // joins the loader
    TWordCompletionData(const TWordCompletionData&) = delete;
    TWordCompletionData& operator=(const TWordCompletionData&) = delete;

    TTypedList TypedWords, TypedPhrases;
    bool Modified = false;

    // A finished word: shorter than three characters is ignored; new words start at 0.
    void CollectWord(const std::string& word);
    // A word sequence: new ones start at 1.
    void CountPhrase(const std::string& text);
    // A word taken from the completion list: its count in either list drops by 1, not below 0.
    void UncountWord(const std::string& word);
    // The two- and three-word sequences ending with the checked word: `before` is the paragraph's
    // text before it.
    void CollectTypedPhrases(const std::string& before, const std::string& word);

    // The cache file's bytes; empty when either list is empty (nothing is written then).
    std::string EncodeCache();
    // Reads cache bytes; false, with both lists empty, for a short, foreign or inconsistent file.
    bool DecodeCache(const std::string& bytes);
    // Reads the cache file on a worker thread at low priority; readers wait for it.
    void StartLoading(const std::string& path);
    void WaitForLoader();
    bool Loading() const { return loading_; }
    // Writes the cache file (after the loader); faults are ignored.
    void SaveCache(const std::string& path);

private:
    std::thread loader_;
    std::atomic<bool> loading_{false};
};

// What ranking needs to know besides the lists.
struct TCompletionRequest {
    std::string typed;          // T: the text being completed
    std::string before;         // the paragraph's text before T
    int minAdded = 2;           // "PowerType_SuggAddedLength"
    int maxCount = 6;           // 10 for French
    bool english = true;
    bool beginsSentence = false;
    std::vector<std::string> singularDeterminers, pluralDeterminers;
    // SpellcheckWord: whether a form is spelled correctly.
    std::function<bool(const std::string&)> isCorrect;
    // The document's paragraphs near the caret in the order they were visited (the caret's own
    // first, with the text being typed blanked out): words found there count for a candidate.
    std::vector<std::string> nearbyText;
    // Whether two words are forms of one word (the overused-words data); null: no grouping.
    std::function<bool(const std::string&, const std::string&)> sameGroup;
};

struct TCompletion {
    std::string text;
    std::int32_t count = 0;  // the count in TypedWords
    std::int32_t score = 0;
};

// The items of TypedWords that begin with T (ignoring case), in T's case; T must be longer than
// two characters.
std::vector<TCompletion> FindCandidates(const TTypedList& words, const std::string& typed);
// Candidates for T, with the phrase filters, number agreement, scores from the typed sequences
// and from the nearby text, sorting, forms of one word kept together, and the length and count
// limits.
std::vector<TCompletion> RankCompletions(const TWordCompletionData& data, const TCompletionRequest& request);

// The ranked candidates of a second source (the other English variant) merged into the first
// source's: one already offered with a score at least as high is passed over; otherwise, when
// acceptable (every word of it, split at spaces and hyphens, correct for the first source), it
// takes the place of the one offered and goes before the first candidate with a lower score.
// Forms of one word are kept together and the count limit applies again.
std::vector<TCompletion> MergeCompletions(std::vector<TCompletion> first, const std::vector<TCompletion>& second,
                                          const TCompletionRequest& request);

// Where the completion list goes: under the caret line, or above it (best candidate nearest the
// caret, so the order is reversed) when it would reach below the work area's bottom.
bool CompletionListAbove(int lineBottom, int listHeight, int workAreaBottom);

}  // namespace proofing
