// TDoc's word frequencies and editing statistics.
#include "proofing/analysis/WordFrequencies.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "model/Document.h"
#include "commands/Command.h"
#include "editing/UndoHistory.h"
#include "framework/CodePages.h"
#include "framework/Utf8.h"
#include "model/DocumentServices.h"
#include "model/Paragraph.h"
#include "model/ProofingCache.h"
#include "proofing/analysis/OverusedWordsData.h"
#include "proofing/spelling/WordForms.h"
#include "platform/Time.h"
#include "shell/settings/Options.h"

namespace proofing {

using namespace model;

// Packs the date into one number: 5 March 2024 gives 2024 × 365 + 3 × 31 + 5 = 738,858. The
// leading :: is needed, since inside this namespace the plain name would find this very function
// and hide the global one that takes a day number.
WritingRecord MakeWritingRecord(const TDoc& document, int year, int month, int day) {
    return ::MakeWritingRecord(document, year * 365 + month * 31 + day);
}

void RecordEditingStats(const TDoc& document, std::int32_t dayNumber) { RecordWritingStatistics(document, dayNumber); }

namespace {

// The one set of hooks that the counting shares. It is built at the first call, empty, so a count
// works before SetFrequencyCountHooks has run.
FrequencyCountHooks& Hooks() {
    static FrequencyCountHooks hooks;
    return hooks;
}

// Messages pumped; true when Esc asks to stop.
bool Interrupted() {
    // Pumping comes before the test, so that an Esc still waiting in the message queue can take
    // effect in this same call.
    if (Hooks().processMessages)
        Hooks().processMessages();
    // A set hook decides alone; the command manager's stop flag is read only when there is none.
    if (Hooks().cancelled)
        return Hooks().cancelled();
    return (commands::CommandManager().flags & commands::CommandFlag::StopRequested) != 0;
}

// The characters that code page 1252 keeps in its bytes 0x80-0x9F (0: none).
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The UTF-8 text in the ANSI code page, into the buffer. Characters the code page holds as they
// are are taken over byte by byte; any other goes through the full conversion.
bool DirectAnsi(std::string_view utf8, std::string& buffer) {
    buffer.clear();
    const std::size_t n = utf8.size();
    auto continuation = [&](std::size_t i) { return i < n && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // ASCII bytes are the same in both encodings and are copied as they are.
        if (c < 0x80) {
            buffer += static_cast<char>(c);
            ++i;
            continue;
        }
        char32_t code = 0;
        // Decodes a two-byte sequence, and below it a three-byte one. The lead byte's mask gives
        // the length, and the continuation test also checks the end of the text, so a sequence cut
        // off there is not read past.
        if ((c & 0xE0) == 0xC0 && continuation(i + 1)) {
            code = (static_cast<char32_t>(c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2)) {
            code = (static_cast<char32_t>(c & 0x0F) << 12) |
                   (static_cast<char32_t>(static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
                   (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
            i += 3;
        } else {
            // A four-byte sequence, a stray continuation byte or a broken sequence ends the direct
            // way. The buffer then holds a partial text, which the caller must overwrite.
            return false;
        }
        // From 0xA0 to 0xFF code page 1252 and Unicode give the same characters the same numbers,
        // so the code is the byte.
        if (code >= 0xA0 && code <= 0xFF) {
            buffer += static_cast<char>(code);
            continue;
        }
        const char16_t* high = std::find(std::begin(kCp1252High), std::end(kCp1252High), static_cast<char16_t>(code));
        // Codes below 0x100 are refused even when the table search succeeds: a decoded 0 would
        // match the table's empty places. Example of a hit: the en dash, bytes E2 80 93, decodes
        // to 0x2013, stands at index 22 of the table and becomes byte 0x80 + 22 = 0x96.
        if (code < 0x100 || code > 0xFFFF || high == std::end(kCp1252High))
            return false;
        buffer += static_cast<char>(0x80 + (high - kCp1252High));
    }
    return true;
}

// The result refers to the caller's buffer, so it holds until the next call with the same buffer.
// Callers that need two texts at once must copy the first or use two buffers.
const std::string& AnsiText(std::string_view utf8, std::string& buffer) {
    if (!DirectAnsi(utf8, buffer))
        buffer = WideToAnsiCP(Utf8ToWide(utf8), 1252);
    return buffer;
}

// Texts are hashed as polynomials over their bytes, so that the hash of any stretch of a text
// follows from the hashes of its beginnings: hash(a..b) = prefix(b) - prefix(a) * kBase^(b-a).
constexpr std::uint64_t kBase = 0x100000001B3ull * 0x9E3779B1ull | 1u;

// Must stay the same polynomial as the one in CountedText::Finish, because the unwanted words
// hashed here are looked up by hashes taken from there. "ab" gives 97 × kBase + 98, with overflow
// wrapping modulo 2^64.
std::uint64_t HashBytes(std::string_view bytes) {
    std::uint64_t h = 0;
    for (char c : bytes)
        h = h * kBase + static_cast<unsigned char>(c);
    return h;
}

// Spreads a hash's bits over its low ones, which pick the table slots.
std::uint64_t Mix(std::uint64_t h) {
    // Both the shifts with exclusive or and the multiplications by odd numbers can be undone, so
    // two different hashes stay different after mixing. Mixed and unmixed hashes must not be
    // compared with each other: the counts and the distinct texts use mixed ones, the unwanted
    // texts unmixed ones.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// The counted paragraphs' words in the ANSI code page, each after the separator before it, so
// that the text of a word sequence is one stretch of the text; the folded text beside it (folding
// keeps every byte's place) and the hashes of its beginnings.
class CountedText {
public:
    struct Paragraph {
        int index;
        // Not owned: the list belongs to the paragraph's proofing cache and has to stay there
        // unchanged until the counting is done.
        const ParagraphWordList* list;
        std::size_t firstWord;  // of the word stretches
        // How many occurrences the paragraphs added earlier have listed, which is this paragraph's
        // first index into the per-occurrence array. Add leaves it 0 and the caller sets it.
        std::size_t firstOccurrence = 0;
    };

    // Appends the paragraph's words to the common text. A word's start is noted after its
    // separator has been written, so a stretch from one word to another holds the separators
    // between them but not the one before the first.
    void Add(int index, const ParagraphWordList& list) {
        paragraphs_.push_back({index, &list, starts_.size()});
        const std::size_t begin = ansi_.size();
        for (const ListedWord& word : list.words) {
            ansi_ += AnsiText(word.separator, buffer_);
            starts_.push_back(static_cast<std::uint32_t>(ansi_.size()));
            ansi_ += AnsiText(word.text, buffer_);
            ends_.push_back(static_cast<std::uint32_t>(ansi_.size()));
        }
        // The longest paragraph in bytes bounds the length of any stretch, as a stretch stays
        // within one paragraph; Finish makes just that many powers.
        longest_ = std::max(longest_, ansi_.size() - begin);
    }
    // Folds the text and hashes its beginnings, once every paragraph is in.
    void Finish() {
        // Folded and Hash give nothing usable before this has run, and an Add after it would leave
        // the folded text and the prefixes too short. The starts and ends noted on the unfolded
        // text serve the folded one too, which is why folding may not change the length.
        FoldWordInto(ansi_, folded_);
        prefix_.resize(folded_.size() + 1);
        prefix_[0] = 0;
        for (std::size_t i = 0; i < folded_.size(); ++i)
            prefix_[i + 1] = prefix_[i] * kBase + static_cast<unsigned char>(folded_[i]);
        powers_.resize(longest_ + 1);
        powers_[0] = 1;
        for (std::size_t i = 1; i < powers_.size(); ++i)
            powers_[i] = powers_[i - 1] * kBase;
    }

    std::vector<Paragraph>& Paragraphs() { return paragraphs_; }
    // The stretch of words first to last of the paragraph.
    std::string_view Text(const Paragraph& p, int first, int last) const { return Stretch(ansi_, p, first, last); }
    std::string_view Folded(const Paragraph& p, int first, int last) const { return Stretch(folded_, p, first, last); }
    // Takes constant time whatever the length. With the text "the cat", the second word runs from
    // 4 to 7, so its hash is prefix_[7] - prefix_[4] * powers_[3], the same value HashBytes gives
    // for "cat" alone. The unsigned subtraction may wrap, which does no harm as everything is
    // modulo 2^64.
    std::uint64_t Hash(const Paragraph& p, int first, int last) const {
        const std::size_t a = starts_[p.firstWord + static_cast<std::size_t>(first)];
        const std::size_t b = ends_[p.firstWord + static_cast<std::size_t>(last)];
        return prefix_[b] - prefix_[a] * powers_[b - a];
    }

private:
    std::string_view Stretch(const std::string& text, const Paragraph& p, int first, int last) const {
        const std::size_t a = starts_[p.firstWord + static_cast<std::size_t>(first)];
        const std::size_t b = ends_[p.firstWord + static_cast<std::size_t>(last)];
        return std::string_view(text).substr(a, b - a);
    }

    std::vector<Paragraph> paragraphs_;
    std::string ansi_, folded_, buffer_;
    std::vector<std::uint32_t> starts_, ends_;
    std::vector<std::uint64_t> prefix_, powers_;
    std::size_t longest_ = 0;
};

// Occurrence counts by hash, in one open-addressed table that grows with the distinct hashes.
class HashCounts {
public:
    // The size has to be a power of two, because Find turns a hash into a slot by masking with the
    // size less one. Doubling in Grow keeps it so.
    HashCounts() : keys_(1u << 16, 0), counts_(1u << 16, 0) {}
    // The hash's count raised by one; its slot, kept until the table grows again.
    std::uint32_t Add(std::uint64_t hash) {
        if (hash == 0)
            hash = 1;  // 0 marks a free slot
        std::size_t slot = Find(hash);
        if (keys_[slot] == 0) {
            // At most half the slots are ever taken, so a probe always ends at a free one. The
            // first growth comes with the 32,769th distinct hash, as 32,769 × 2 exceeds 65,536.
            if (++used_ * 2 > keys_.size()) {
                Grow();
                // Growing has moved the entries and changed the mask, so the slot found before is
                // no longer the right one.
                slot = Find(hash);
            }
            keys_[slot] = hash;
        }
        ++counts_[slot];
        return static_cast<std::uint32_t>(slot);
    }
    // A hash that was not added leads to a free slot, whose count is 0. The replacement of 0 by 1
    // must match the one in Add.
    std::uint32_t Count(std::uint64_t hash) const { return counts_[Find(hash == 0 ? 1 : hash)]; }

private:
    // Linear probing: steps on from the hash's own slot, wrapping at the end, to the slot that
    // holds the hash or to the first free one. The caller tells the two apart by the key.
    std::size_t Find(std::uint64_t hash) const {
        const std::size_t mask = keys_.size() - 1;
        std::size_t slot = hash & mask;
        while (keys_[slot] != 0 && keys_[slot] != hash)
            slot = (slot + 1) & mask;
        return slot;
    }
    void Grow() {
        std::vector<std::uint64_t> keys(keys_.size() * 2, 0);
        std::vector<std::uint32_t> counts(counts_.size() * 2, 0);
        // After the swaps the members are the new empty table and the locals the old one, so Find
        // below already probes with the new mask. The number of used slots does not change.
        keys.swap(keys_);
        counts.swap(counts_);
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != 0) {
                const std::size_t slot = Find(keys[i]);
                keys_[slot] = keys[i];
                counts_[slot] = counts[i];
            }
    }

    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> counts_;
    std::size_t used_ = 0;
};

// Works on bytes of the ANSI text. Counting the apostrophe keeps "don't" one word, and counting
// the bytes from 0x80 up keeps accented letters inside theirs.
bool WordFrequenciesIsWordByte(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\'' || c >= 0x80; }

// The first and last words of a phrase and its word count.
void PhraseWords(const std::string& text, std::string& first, std::string& last, int& words) {
    // "to the end" gives "to", "end" and 3; a single word is both first and last. A text that
    // begins or ends with a separator gives an empty first or last word.
    std::size_t i = 0;
    while (i < text.size() && WordFrequenciesIsWordByte(static_cast<unsigned char>(text[i])))
        ++i;
    first = text.substr(0, i);
    std::size_t j = text.size();
    while (j > 0 && WordFrequenciesIsWordByte(static_cast<unsigned char>(text[j - 1])))
        --j;
    last = text.substr(j);
    words = 0;
    bool inWord = false;
    for (char c : text) {
        const bool w = WordFrequenciesIsWordByte(static_cast<unsigned char>(c));
        if (w && !inWord)
            ++words;
        inWord = w;
    }
}

// A phrase that begins or ends with one of these is taken for a cut-off piece of a sentence and
// filtered out of the English list, apart from the "to" case that the caller makes.
bool IsEnglishLinkWord(const std::string& word) {
    for (const char* link : {"a", "and", "or", "that", "the", "to"})
        if (CompareWords(word, link) == 0)
            return true;
    return false;
}

// The offset counts bytes from the start of the block, not records. The pointer goes to the first
// record of an entry, and the entry's other occurrences follow it directly. Take it anew after the
// records have been resized.
FrequencyRecord* RecordAt(WordFrequencyTable& table, std::int32_t offset) {
    return reinterpret_cast<FrequencyRecord*>(table.records.Data() + offset);
}

// The counting's progress runs to 410: the word lists take it to 100, sorting to 300 and the
// filtering of the phrases the rest.
constexpr int kFrequencyProgressMax = 410;
constexpr int kFrequencyProgressSorted = 300;

void Progress(int position) { GetDocumentServices().SetStatusProgressPosition(position); }

// A finished count shows the bar full before it goes; an ended one leaves it where it stood.
void EndProgress(bool full) {
    if (full)
        Progress(kFrequencyProgressMax);
    GetDocumentServices().EndStatusProgress();
}

}  // namespace

// Both hooks are replaced together; an empty struct brings back the default behaviour.
void SetFrequencyCountHooks(FrequencyCountHooks hooks) { Hooks() = std::move(hooks); }

// Runs in fixed stages: word lists, hash counts, distinct texts, sorting, records, filtering. Esc
// is looked for between them and leads to a freed table, so a caller gets a complete table or
// none.
bool CountWordFrequencies(TDoc& document) {
    WordFrequencyTable& table = document.frequencies;
    const std::int32_t serial1 = document.GetLastOperationSerial();
    const std::int32_t serial2 = editing::NextRedoSerial(document);
    // The table still fits when neither the last operation nor the next redo has changed since it
    // was made; then nothing is counted again.
    if (table.exists && table.stamp1 == serial1 && table.stamp2 == serial2)
        return true;
    // Marks the table out of date before anything in it changes. The real stamps are written at
    // the very end, so a count that stops halfway is not taken for a current one.
    table.stamp1 = kStaleFrequencyStamp;
    GetDocumentServices().BeginStatusProgress(kFrequencyProgressMax, u"Retrieving word frequencies... Press Esc to cancel.");
    auto abort = [&] {
        EndProgress(false);
        table.Free();
        return false;
    };
    // First pass: every paragraph's word list, from the last of the notes down to the first.
    const int lastParagraph = std::min(document.ParagraphCount() - 1, std::max(document.GetStoryEnd(Story::Endnotes),
                                                                               document.GetStoryEnd(Story::Main)));
    CountedText counted;
    // From a paragraph's index in the document to its place among the counted ones, -1 for those
    // skipped. The places run against the document order because the paragraphs are added from the
    // last.
    std::vector<int> countedOf(static_cast<std::size_t>(std::max(lastParagraph + 1, 0)), -1);
    std::size_t total = 0;
    for (int p = lastParagraph; p >= 0; --p) {
        if (document.GetStoryOfParagraph(p) != Story::HeadersFooters && !document.IsHiddenParagraph(p)) {
            TPar& paragraph = *document.Paragraph(p);
            BuildParagraphWordList(paragraph, p);
            const ParagraphWordList& list = *ProofingOf(paragraph).wordList;
            countedOf[static_cast<std::size_t>(p)] = static_cast<int>(counted.Paragraphs().size());
            counted.Add(p, list);
            // Set before this paragraph's occurrences are added to the total. The later passes go
            // through the same lists with the same function and rely on meeting the occurrences in
            // this same order.
            counted.Paragraphs().back().firstOccurrence = total;
            ForEachListedText(list, [&total](int, int) { ++total; });
        }
        // Every fiftieth paragraph is enough to stay responsive. With 200 paragraphs, p = 150
        // shows (199 - 150) * 100 / 199 = 24; paragraph 0 also qualifies and brings this stage to
        // 100.
        if (p % 50 == 0) {
            if (Interrupted())
                return abort();
            Progress((lastParagraph - p) * 100 / std::max(1, lastParagraph));
        }
    }
    counted.Finish();
    table.language = document.GetMainLanguage();
    TOverusedWords_LangData& data = GetOverusedWordsData(table.language);
    // A phrase said once is listed only when it is unwanted, so occurrences are first counted
    // by a hash of their folded text, taken as the words are met without making the text: a
    // text whose hash is met once has no twin, and a phrase of it is left out unless the hash
    // is an unwanted text's.
    std::string key;
    HashCounts counts;
    // This pass has to be complete before any phrase is judged, since the twin of a phrase may
    // stand in the last paragraph visited.
    for (const CountedText::Paragraph& p : counted.Paragraphs())
        ForEachListedText(*p.list, [&](int first, int last) { counts.Add(Mix(counted.Hash(p, first, last))); });
    std::unordered_set<std::uint64_t> unwantedHashes;
    for (const std::string& unwanted : data.UnwantedWords.items) {
        FoldWordInto(unwanted, key);
        // Kept unmixed, as the test below looks them up by the unmixed hash.
        unwantedHashes.insert(HashBytes(key));
    }
    if (Interrupted())
        return abort();
    // Each listed occurrence takes the number of its distinct text (texts equal but for case
    // share one, the first met standing for them all); only the distinct texts are made and
    // sorted, and the occurrences are then dealt into their blocks paragraph by paragraph.
    struct Distinct {
        std::string text;
        std::string key;  // the folded text: sorting compares keys bytewise
        std::uint64_t hash;
        std::int32_t count = 0;
        // The byte offset of the text's block in the table's records, -1 while it has none.
        std::int32_t offset = -1;
        // How many records of the block have been written, which is where the next one goes.
        std::int32_t filled = 0;
    };
    std::vector<Distinct> distinct;
    std::vector<std::int32_t> distinctSlots(64, -1);  // open addressing by the mixed hash
    // Gives the number of the distinct text equal to this stretch, adding it when it is new. The
    // numbers are places in the vector and stay valid when the slots are rebuilt.
    auto findOrAdd = [&](const CountedText::Paragraph& p, int first, int last, std::uint64_t hash) {
        const std::string_view folded = counted.Folded(p, first, last);
        std::size_t mask = distinctSlots.size() - 1;
        std::size_t slot = hash & mask;
        for (; distinctSlots[slot] >= 0; slot = (slot + 1) & mask) {
            const Distinct& d = distinct[static_cast<std::size_t>(distinctSlots[slot])];
            // Comparing the folded text as well keeps two texts apart that happen to share a hash.
            if (d.hash == hash && d.key == folded)
                return distinctSlots[slot];
        }
        const auto added = static_cast<std::int32_t>(distinct.size());
        distinct.push_back({std::string(counted.Text(p, first, last)), std::string(folded), hash});
        distinctSlots[slot] = added;
        // Keeps the slots at most half full so that probing ends; the first doubling, from 64 to
        // 128, comes with the 33rd text. The rebuild enters every distinct text again, including
        // the one just added.
        if (distinct.size() * 2 > distinctSlots.size()) {
            distinctSlots.assign(distinctSlots.size() * 2, -1);
            mask = distinctSlots.size() - 1;
            for (std::size_t d = 0; d < distinct.size(); ++d) {
                std::size_t s = distinct[d].hash & mask;
                while (distinctSlots[s] >= 0)
                    s = (s + 1) & mask;
                distinctSlots[s] = static_cast<std::int32_t>(d);
            }
        }
        return added;
    };
    // Sized by the total of the first pass, which counts everything listed. The total is then
    // reset and counts just the occurrences that are kept, for the size of the records.
    std::vector<std::int32_t> distinctOf(total, -1);  // per occurrence; -1: not listed
    std::size_t occurrence = 0;
    total = 0;
    for (const CountedText::Paragraph& p : counted.Paragraphs())
        ForEachListedText(*p.list, [&](int first, int last) {
            const std::size_t at = occurrence++;
            const std::uint64_t hash = counted.Hash(p, first, last);
            const std::uint64_t mixed = Mix(hash);
            // Single words pass whatever their count. Two different phrases sharing a hash can at
            // worst let one through that occurs once, and the filter further down removes it by
            // its exact count.
            if (first != last && counts.Count(mixed) < 2 && !unwantedHashes.count(hash))
                return;
            const std::int32_t d = findOrAdd(p, first, last, mixed);
            ++distinct[static_cast<std::size_t>(d)].count;
            distinctOf[at] = d;
            ++total;
        });
    if (Interrupted())
        return abort();
    std::vector<std::int32_t> sorted(distinct.size());
    for (std::size_t d = 0; d < sorted.size(); ++d)
        sorted[d] = static_cast<std::int32_t>(d);
    // No two keys are equal, as texts with the same folded form share one entry, so the order is
    // fully determined.
    std::sort(sorted.begin(), sorted.end(), [&](std::int32_t a, std::int32_t b) {
        return distinct[static_cast<std::size_t>(a)].key < distinct[static_cast<std::size_t>(b)].key;
    });
    if (Interrupted())
        return abort();
    // One block of records per distinct text, in key order.
    table.exists = true;
    table.entries.clear();
    table.offsets.clear();
    table.entries.reserve(distinct.size());
    table.offsets.reserve(distinct.size());
    // Room for every kept occurrence; it is cut to what was really used once the blocks are
    // filled.
    table.records.SetSize(static_cast<int>(total * sizeof(FrequencyRecord)));
    int used = 0;
    for (std::int32_t d : sorted) {
        Distinct& entry = distinct[static_cast<std::size_t>(d)];
        // An empty text gets no entry, and its offset stays -1, which the dealing below uses to
        // pass over its occurrences.
        if (entry.text.empty())
            continue;
        // Blocks lie one behind the other: with counts 3 and 2 the first begins at 0 and the
        // second three records later.
        entry.offset = used;
        used += entry.count * static_cast<int>(sizeof(FrequencyRecord));
        table.entries.push_back(std::move(entry.text));
        table.offsets.push_back(entry.offset);
    }
    // The paragraphs were met from the last; dealt from the first, each block fills in document
    // order (within a paragraph the occurrences of one text come in the order they begin).
    for (auto p = counted.Paragraphs().rbegin(); p != counted.Paragraphs().rend(); ++p) {
        // Each paragraph finds its own part of the per-occurrence array, so the paragraphs can be
        // visited in the opposite order to the one in which that array was filled.
        occurrence = p->firstOccurrence;
        ForEachListedText(*p->list, [&](int first, int last) {
            const std::int32_t d = distinctOf[occurrence++];
            if (d < 0)
                return;
            Distinct& entry = distinct[static_cast<std::size_t>(d)];
            if (entry.offset < 0)
                return;
            FrequencyRecord record{};
            const WordPosition position = ListedPosition(*p->list, first, last);
            // The position's bytes become the beginning of the record, so WordPosition has to
            // match the record's leading fields. A change to either layout must be made in both.
            std::memcpy(&record, &position, sizeof(WordPosition));
            record.count = 0;
            std::memcpy(table.records.Data() + entry.offset + entry.filled * static_cast<int>(sizeof record), &record,
                        sizeof record);
            ++entry.filled;
        });
    }
    // The count goes into the first record of a block alone; the others keep 0. Readers of the
    // table therefore look at the record an entry's offset points to.
    for (std::int32_t d : sorted) {
        const Distinct& entry = distinct[static_cast<std::size_t>(d)];
        if (entry.offset >= 0)
            RecordAt(table, entry.offset)->count = entry.count;
    }
    table.records.SetSize(used);
    Progress(kFrequencyProgressSorted);
    if (Interrupted())
        return abort();
    // The low ten bits of a Windows language identifier are the primary language, and 9 is
    // English: 0x409 and 0x809 both give 9.
    const bool english = (table.language & 0x3FF) == 9;
    std::unordered_map<std::string, int> entryOf;  // for the covering test, by exact text
    for (std::size_t e = 0; e < table.entries.size(); ++e)
        entryOf.emplace(table.entries[e], static_cast<int>(e));
    // Entries are only marked here and removed after the loop, so the indexes stored in the lookup
    // above stay right meanwhile.
    std::vector<bool> dropped(table.entries.size(), false);
    // Going from the last entry down, a longer phrase is decided before the shorter one it begins
    // with: "in front of" sorts after "in front" and so comes first here.
    for (int e = static_cast<int>(table.entries.size()) - 1; e >= 0; --e) {
        FrequencyRecord* first = RecordAt(table, table.offsets[e]);
        const std::string& text = table.entries[e];
        // Tested before the filters, so an unwanted word or phrase stays listed even when it
        // occurs once or begins with a link word.
        if (data.UnwantedWords.Contains(text)) {
            first->unwanted = 1;
            continue;
        }
        if (!first->phrase)
            continue;
        if (first->count == 1) {
            dropped[e] = true;
            continue;
        }
        if (english) {
            std::string head, tail;
            int words = 0;
            PhraseWords(text, head, tail, words);
            // "to" may open a phrase of three words or more: "to be sure" can stay, "to go" goes.
            // The last word is still tested, so "to go to" goes as well.
            const bool toPhrase = words >= 3 && CompareWords(head, "to") == 0;
            if ((IsEnglishLinkWord(head) && !toPhrase) || IsEnglishLinkWord(tail)) {
                dropped[e] = true;
                continue;
            }
        }
        // Covered by a longer phrase that occurs at least as often around each occurrence.
        const CountedText::Paragraph& p =
            counted.Paragraphs()[static_cast<std::size_t>(countedOf[static_cast<std::size_t>(first->paragraph)])];
        // Looking through the paragraph of the first occurrence is enough to find candidates,
        // since a phrase that covers every occurrence must also cover that one.
        ForEachListedText(*p.list, [&](int from, int to) {
            const WordPosition at = ListedPosition(*p.list, from, to);
            // Passes over stretches that do not contain the first occurrence or are no longer than
            // it, among them the phrase itself.
            if (dropped[e] || at.start > first->start || at.end < first->end ||
                at.end - at.start <= first->end - first->start)
                return;
            key.assign(counted.Text(p, from, to));
            auto found = entryOf.find(key);
            // A phrase already dropped cannot stand in for another, or both would be lost from the
            // list.
            if (found == entryOf.end() || dropped[found->second])
                return;
            const FrequencyRecord* longer = RecordAt(table, table.offsets[found->second]);
            // Besides being a condition for covering, this keeps the indexing below within the
            // longer phrase's block.
            if (longer->count < first->count)
                return;
            bool inside = false;
            for (int i = 0; i < first->count && !inside; ++i)
                inside = longer[i].start > first[i].start && longer[i].end < first[i].end;
            if (!inside)
                dropped[e] = true;
        });
        if (e % 50 == 0) {
            if (Interrupted())
                return abort();
            const int count = std::max(1, static_cast<int>(table.entries.size()));
            // Moves from 300 towards 400: with 200 entries, entry 100 shows 300 + 100 * 100 / 200
            // = 350.
            Progress(kFrequencyProgressSorted + (count - e) * 100 / count);
        }
    }
    // Closes the gaps while keeping the key order. The records are not moved, so the offsets stay
    // valid and the blocks of dropped entries simply lie unused.
    std::size_t kept = 0;
    for (std::size_t e = 0; e < table.entries.size(); ++e)
        if (!dropped[e]) {
            if (kept != e)
                table.entries[kept] = std::move(table.entries[e]);
            table.offsets[kept] = table.offsets[e];
            ++kept;
        }
    table.entries.resize(kept);
    table.offsets.resize(kept);
    // The serials read at the start are stored, not fresh ones: an edit made while messages were
    // pumped then leaves the table recognizably out of date.
    table.stamp1 = serial1;
    table.stamp2 = serial2;
    EndProgress(true);
    return true;
}

void MarkUnwantedInTable(TDoc& document, const std::string& text, bool unwanted) {
    WordFrequencyTable& table = document.frequencies;
    for (std::size_t e = 0; e < table.entries.size(); ++e) {
        if (CompareWords(table.entries[e], text) != 0)
            continue;
        FrequencyRecord* first = RecordAt(table, table.offsets[e]);
        first->unwanted = unwanted ? 1 : 0;
        // Such a phrase was listed for being unwanted alone. Its entry and offset are erased
        // together, as the two vectors run in parallel; its record stays behind unused. Nothing
        // happens when the text is not in the table.
        if (!unwanted && first->phrase && first->count == 1) {
            table.entries.erase(table.entries.begin() + static_cast<std::ptrdiff_t>(e));
            table.offsets.erase(table.offsets.begin() + static_cast<std::ptrdiff_t>(e));
        }
        return;
    }
}

std::vector<FrequencyRow> FrequencyRows(const TDoc& document) {
    std::vector<FrequencyRow> rows;
    const WordFrequencyTable& table = document.frequencies;
    for (std::size_t e = 0; e < table.entries.size(); ++e) {
        // Count and flags come from the first record of the entry's block. The rows are copies and
        // do not follow later changes of the table; without entries the result is empty.
        FrequencyRecord record{};
        std::memcpy(&record, table.records.Data() + table.offsets[e], sizeof record);
        rows.push_back({table.entries[e], record.count, record.unwanted != 0, record.phrase != 0});
    }
    return rows;
}

namespace {

// Empty items are kept: "a,,b" gives three, and an empty line gives one empty item, which is why
// callers test the line first.
std::vector<std::string> CommaItems(const std::string& line) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        items.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

// The line of the word's group in an index, empty when the word is in none.
std::string GroupLine(const std::string& word, const TWordIndex& index, const std::vector<std::string>& lines) {
    const int found = index.Find(word);
    if (found < 0)
        return {};
    const std::int32_t group = index.items[found].second;
    // A group number outside the lines counts as no group.
    return group >= 0 && group < static_cast<std::int32_t>(lines.size()) ? lines[group] : std::string();
}

}  // namespace

// Each entry not yet merged gathers the others that are its forms and is replaced by the group.
// Phrases neither gather nor get gathered. Merged entries are marked and removed at the end, so
// the indexes hold throughout.
void GroupInflectedForms(std::vector<FrequencyListEntry>& entries, TOverusedWords_LangData& data) {
    const DWORD language = static_cast<DWORD>(data.Language);
    std::vector<bool> merged(entries.size(), false);
    for (int e = static_cast<int>(entries.size()) - 1; e >= 0; --e) {
        FrequencyListEntry& entry = entries[static_cast<std::size_t>(e)];
        if (merged[e] || entry.phrase)
            continue;
        const std::string builtIn = GroupLine(entry.text, data.InflectedIndex, data.InflectedGroups);
        const std::string custom = GroupLine(entry.text, data.CustomInflectedIndex, data.CustomInflected);
        std::vector<std::string> forms;
        for (const std::string* line : {&custom, &builtIn})
            if (!line->empty())
                for (std::string& form : CommaItems(*line))
                    forms.push_back(std::move(form));
        // The suffix rules are a fallback for words in neither group. What they make is less
        // certain than a listed form, hence the additional case class test for their matches.
        const bool generated = forms.empty();
        if (generated) {
            std::vector<TWordForm> made;
            GenerateWordForms(entry.text, language, 0, made);
            for (TWordForm& form : made)
                forms.push_back(std::move(form.Text));
        }
        const int caseClass = CaseClass(entry.text, language);
        std::vector<int> members{e};
        for (int x = 0; x < static_cast<int>(entries.size()); ++x) {
            const FrequencyListEntry& other = entries[static_cast<std::size_t>(x)];
            if (x == e || merged[x] || other.phrase)
                continue;
            const bool isForm = std::any_of(forms.begin(), forms.end(),
                                            [&](const std::string& form) { return CompareWords(form, other.text) == 0; });
            if (isForm && (!generated || CaseClass(other.text, language) == caseClass))
                members.push_back(x);
        }
        // A word whose forms do not occur keeps its entry and its text untouched.
        if (members.size() < 2)
            continue;
        // The group's text: the official forms in their line order, then the other members.
        std::vector<std::string> texts;
        auto member = [&](const std::string& form) {
            return std::any_of(members.begin(), members.end(), [&](int m) {
                return CompareWords(entries[static_cast<std::size_t>(m)].text, form) == 0;
            });
        };
        auto listed = [&](const std::string& form) {
            return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return CompareWords(t, form) == 0; });
        };
        // The built-in line comes first here, although the forms were gathered from the custom one
        // first. A form in both lines is taken once, and forms that do not occur in the entries
        // are left out.
        for (const std::string* line : {&builtIn, &custom})
            if (!line->empty())
                for (const std::string& form : CommaItems(*line))
                    if (member(form) && !listed(form))
                        texts.push_back(form);
        std::vector<std::string> others;
        for (int m : members)
            if (!listed(entries[static_cast<std::size_t>(m)].text))
                others.push_back(entries[static_cast<std::size_t>(m)].text);
        // Among words with the same first letter the shorter comes first, so "runs" stands before
        // "runner"; otherwise, and at equal length, the word comparison decides.
        std::sort(others.begin(), others.end(), [](const std::string& a, const std::string& b) {
            if (a.size() != b.size() && !a.empty() && !b.empty() && CompareWords(a.substr(0, 1), b.substr(0, 1)) == 0)
                return a.size() < b.size();
            return CompareWords(a, b) < 0;
        });
        texts.insert(texts.end(), others.begin(), others.end());
        // Limits the displayed text only; the occurrences of every member are still merged below.
        if (texts.size() > 256)
            texts.resize(256);
        std::string text;
        for (const std::string& t : texts)
            text += (text.empty() ? "" : " / ") + t;
        // Built apart and moved in at the end, because the entry to be replaced is itself a member
        // whose occurrences are still to be read.
        FrequencyListEntry group;
        group.text = text;
        for (int m : members) {
            const FrequencyListEntry& source = entries[static_cast<std::size_t>(m)];
            group.occurrences.insert(group.occurrences.end(), source.occurrences.begin(), source.occurrences.end());
            group.unwanted = group.unwanted || source.unwanted;
            if (m != e)
                merged[m] = true;
        }
        // The members' lists were joined one after another, so the position order that a list
        // entry promises has to be made again.
        std::sort(group.occurrences.begin(), group.occurrences.end(), [](const DocRange& a, const DocRange& b) {
            return a.start.paragraph != b.start.paragraph ? a.start.paragraph < b.start.paragraph
                                                          : a.start.offset < b.start.offset;
        });
        entry = std::move(group);
    }
    std::size_t kept = 0;
    for (std::size_t e = 0; e < entries.size(); ++e)
        if (!merged[e]) {
            if (kept != e)
                entries[kept] = std::move(entries[e]);
            ++kept;
        }
    entries.resize(kept);
}

}  // namespace proofing

using namespace model;

bool TDoc::CountWordFrequencies() { return proofing::CountWordFrequencies(*this); }


// Each paragraph outside headers and footers gives one vote, for the language at its beginning,
// whatever its length. Hidden paragraphs vote too, although the frequency count leaves them out.
LANGID TDoc::GetMainLanguage() {
    FlagPush raw(*this, DocSwitch::RawCharAttrs);
    struct Tally {
        int count = 0;
        int lowest = 0;  // the paragraph nearest the start holding it
    };
    std::map<LANGID, Tally> tallies;
    const int last = std::max(GetStoryEnd(Story::Endnotes), GetStoryEnd(Story::Main));
    for (int p = std::min(last, ParagraphCount() - 1); p >= 0; --p) {
        if (GetStoryOfParagraph(p) == Story::HeadersFooters)
            continue;
        Tally& tally = tallies[GetLanguageAt(p, 0)];
        ++tally.count;
        // The loop runs towards the start, so the last value written is the lowest paragraph.
        tally.lowest = p;
    }
    LANGID best = 0;
    // Starting at -1 lets the first tally win; with no paragraph to count the result is language
    // 0.
    Tally winner{-1, 0};
    // Equal counts go to the language that appears first: with 5 paragraphs each, one met at
    // paragraph 0 beats one first met at paragraph 2.
    for (const auto& [language, tally] : tallies)
        if (tally.count > winner.count || (tally.count == winner.count && tally.lowest < winner.lowest)) {
            best = language;
            winner = tally;
        }
    return best;
}
