/*
 * Reads, searches, caches and writes the spellchecker's word lists. LoadLexiconFile looks at a
 * file's first bytes and builds either a packed lexicon through ReadPacked or a sorted string
 * list; FindEntries answers only for the packed kind. TLexiconCache sits on top, sharing one
 * loaded lexicon per path by RefCount and writing changed lists back when the last user lets go.
 * EncodePackedLexicon is the inverse of ReadPacked: both must agree on the header, the sort order,
 * the count bytes and the case switch, so a change to one needs the same change in the other.
 */
#include "proofing/spelling/Lexicon.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <tuple>

#include "framework/FileUtils.h"
#include "framework/StringLists.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "framework/Zlib.h"
#include "framework/base/Bytes.h"

namespace proofing {

namespace {

// Six 32-bit fields, low byte first: magic, entry count, size of the coded text, size of the
// decoded data, language, alternatives flag.
constexpr std::size_t kHeaderSize = 24;
// Closes each coded entry, so no entry may contain this byte; EncodePackedLexicon drops those that
// do.
constexpr char kEntryEnd = 0x7F;
constexpr int kMaxPhraseSpan = 11;

}  // namespace

// The arrays' own initializer gives zeros, and 0 is a valid entry index, so both are filled with
// the marker for "no entry".
TSpellcheckLexicon::TSpellcheckLexicon() {
    FirstIndex.fill(kNoEntry);
    LastIndex.fill(kNoEntry);
}

TSpellcheckLexicon::~TSpellcheckLexicon() = default;

// Decodes into locals and moves them into the members only after the last check, so a refused file
// leaves the object as it was.
bool TSpellcheckLexicon::ReadPacked(std::string_view file) {
    if (file.size() < kHeaderSize || ReadU32(file, 0) != kLexiconMagic) return false;
    const std::uint32_t count = ReadU32(file, 4);
    const std::uint32_t unpacked = ReadU32(file, 8);
    const std::uint32_t dataSize = ReadU32(file, 12);
    const DWORD language = ReadU32(file, 16);
    const bool withAlternatives = (ReadU32(file, 20) & 0xFF) != 0;
    // Each decoded entry takes at least its ending NUL, so a data size below the count cannot be
    // right. The limits are tested before anything is allocated from these numbers.
    if (count == 0 || count > kMaxLexiconEntries || unpacked > kMaxLexiconBytes || dataSize > kMaxLexiconBytes ||
        dataSize < count)
        return false;
    const auto coded = ZlibInflate(file.data() + kHeaderSize, file.size() - kHeaderSize, unpacked);
    if (!coded || coded->size() != unpacked) return false;

    std::vector<std::uint32_t> ptrs(std::size_t(count) + 1);
    std::string data(std::size_t(dataSize) + 4, '\0');
    std::array<std::uint32_t, 256> first, last;
    first.fill(kNoEntry);
    last.fill(kNoEntry);

    ScopedCompareLocale locale(language);
    const std::string& in = *coded;
    std::size_t pos = 0, out = 0, prevStart = 0, prevLength = 0;
    std::uint32_t j = 0;
    for (; pos < in.size(); ++j) {
        if (j >= count) return false;
        const std::size_t start = out;
        // After the first entry, a leading byte below 0x40 tells how many bytes to copy from the
        // previous entry; a higher byte is already text. With "card" before it, the bytes 3, 'e',
        // 0x7F give "car" + "e" = "care".
        if (j > 0 && static_cast<unsigned char>(in[pos]) < 0x40) {
            const std::size_t shared = static_cast<unsigned char>(in[pos++]);
            if (shared > prevLength || out + shared > dataSize) return false;
            std::memmove(&data[out], &data[prevStart], shared);
            out += shared;
        }
        const std::size_t end = in.find(kEntryEnd, pos);
        if (end == std::string::npos) return false;
        std::size_t own = end - pos;
        bool switchCase = false;
        // A 0 just before the end mark is not text: it asks for the first letter's case to be
        // switched. After "Polish", the bytes 6, 0, 0x7F copy six letters and turn them into
        // "polish".
        if (own > 0 && in[end - 1] == '\0') {
            --own;
            switchCase = true;
        }
        if (out + own + 1 > dataSize) return false;
        std::memcpy(&data[out], in.data() + pos, own);
        out += own;
        pos = end + 1;
        // The switch comes after the shared bytes are copied, since the letter usually comes from
        // them. The next entry then shares with the switched text, as the encoder assumes.
        if (switchCase && out > start) {
            const char c = data[start];
            data[start] = UpperCaseCharOfLocale(c, language) == c ? LowerCaseCharOfLocale(c, language)
                                                                   : UpperCaseCharOfLocale(c, language);
        }
        data[out++] = '\0';
        ptrs[j] = static_cast<std::uint32_t>(start);
        prevStart = start;
        prevLength = out - 1 - start;
        const unsigned char b = static_cast<unsigned char>(data[start]);
        if (first[b] == kNoEntry) first[b] = j;
        last[b] = j;
    }
    // Too few entries, or data shorter than stated, is refused here; the loop has already refused
    // too many.
    if (j != count || out != dataSize) return false;
    // The extra pointer lets the end of entry i be read as WordPtrs[i + 1] for the last entry too.
    ptrs[count] = dataSize;

    // Both cases of a letter share one range, so a capitalized word finds lower-case entries.
    for (int b = 0x20; b <= 0xFF; ++b) {
        const char c = static_cast<char>(b);
        const auto up = static_cast<unsigned char>(UpperCaseCharOfLocale(c, language));
        const auto low = static_cast<unsigned char>(LowerCaseCharOfLocale(c, language));
        if (up == low) continue;
        if (first[up] == kNoEntry) {
            first[up] = first[low];
            last[up] = last[low];
        } else if (first[low] == kNoEntry) {
            first[low] = first[up];
            last[low] = last[up];
        } else {
            // With "Apple", "apricot", "Avon" as entries 0 to 2, 'A' has 0 to 2 and 'a' has 1 to
            // 1; both get 0 to 2. Entries of the two cases lie mixed in the sort order, so the
            // joint range must span them all.
            first[up] = first[low] = std::min(first[up], first[low]);
            last[up] = last[low] = std::max(last[up], last[low]);
        }
    }

    bool present[256] = {};
    for (std::size_t i = 0; i < dataSize; ++i) present[static_cast<unsigned char>(data[i])] = true;
    std::string letters;
    for (int b = 0x20; b <= 0xFF; ++b)
        if (present[b]) letters.push_back(static_cast<char>(b));
    // One byte replaces one byte, so the entry pointers stay valid, and EntryText now ends at the
    // headword.
    if (withAlternatives) std::replace(data.begin(), data.begin() + dataSize, '\t', '\0');

    {
        std::lock_guard lock(foundMutex_);
        // The remembered answers are indexes into the old entry table and mean nothing for the new
        // one.
        found_.clear();
    }
    IsList = false;
    WordCount = static_cast<int>(count);
    WordPtrs = std::move(ptrs);
    Data = std::move(data);
    DataSize = dataSize;
    FirstIndex = first;
    LastIndex = last;
    Language = language;
    Letters = std::move(letters);
    return true;
}

// Compares the entry's full length with its headword: "teh\tthe" is stored as 8 bytes, more than
// the 3 + 1 of "teh" alone. The index must lie in 0 to WordCount - 1, as for Alternatives.
bool TSpellcheckLexicon::HasAlternatives(int index) const {
    return WordPtrs[index + 1] - WordPtrs[index] > std::strlen(EntryText(index)) + 1;
}

std::vector<std::string> TSpellcheckLexicon::Alternatives(int index) const {
    std::vector<std::string> result;
    std::size_t at = WordPtrs[index] + std::strlen(EntryText(index)) + 1;
    while (at < WordPtrs[index + 1]) {
        std::string alternative(Data.data() + at);
        at += alternative.size() + 1;
        // Two tabs in a row in the source leave an empty string between two NULs, which is passed
        // over.
        if (!alternative.empty()) result.push_back(std::move(alternative));
    }
    return result;
}

// A binary search over the range of the first byte, then a walk to both sides, because entries
// differing only in case compare equal and the search may land on any of them. The search needs
// the entries sorted by the same locale comparison it uses.
void TSpellcheckLexicon::FindEntries(std::string_view word, int& first, int& last) const {
    first = 0;
    last = -1;
    if (word.empty() || IsList || WordCount == 0) return;
    const unsigned char b = static_cast<unsigned char>(word[0]);
    if (FirstIndex[b] == kNoEntry) return;
    std::string key(word);
    {
        // The lock covers only the lookup, not the search. Two threads may therefore work out the
        // same word, and emplace keeps the first answer.
        std::lock_guard lock(foundMutex_);
        if (const auto it = found_.find(key); it != found_.end()) {
            std::tie(first, last) = it->second;
            return;
        }
    }
    ScopedCompareLocale locale(Language);
    int lo = static_cast<int>(FirstIndex[b]), hi = static_cast<int>(LastIndex[b]);
    // lo and hi shrink during the search, so the original bounds are kept to stop the walk to the
    // sides.
    const int rangeLo = lo, rangeHi = hi;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = CompareLocaleIgnoreCase(key.c_str(), EntryText(mid));
        if (c == 0) {
            first = last = mid;
            while (first > rangeLo && CompareLocaleIgnoreCase(key.c_str(), EntryText(first - 1)) == 0) --first;
            while (last < rangeHi && CompareLocaleIgnoreCase(key.c_str(), EntryText(last + 1)) == 0) ++last;
            break;
        }
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    std::lock_guard lock(foundMutex_);
    if (found_.size() >= kFoundCacheSize) found_.clear();
    // Misses are stored too, as 0 and -1. The key keeps its case, so "Word" and "word" take two
    // places.
    found_.emplace(std::move(key), std::make_pair(first, last));
}

// An empty name is refused, and ".." is refused anywhere in the name, so "a..b" fails as well.
bool IsPlainLexiconName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

// The string list carries the language; the lexicon's own Language stays 0. RefCount also stays 0
// until the cache takes the lexicon.
std::unique_ptr<TSpellcheckLexicon> NewListLexicon(DWORD language) {
    auto lexicon = std::make_unique<TSpellcheckLexicon>();
    lexicon->IsList = true;
    lexicon->Words = NewLanguageStringList(language);
    lexicon->Words->CaseSensitive = false;
    lexicon->Words->SetSorted(true);
    return lexicon;
}

// Callers must test lexicon and not only the result: a missing editable file returns Missing
// together with a usable empty list.
LexiconResult LoadLexiconFile(const std::u16string& path, DWORD language, bool editable, int& phraseSpan,
                              std::unique_ptr<TSpellcheckLexicon>& lexicon) {
    lexicon.reset();
    if (!FileExistsW(path)) {
        if (!editable) return LexiconResult::Missing;
        auto empty = NewListLexicon(language);
        empty->FileName = path;
        if (!SaveListLexicon(*empty)) return LexiconResult::Failed;
        lexicon = std::move(empty);
        return LexiconResult::Missing;
    }
    std::string bytes;
    if (!ReadWholeFileW(path, bytes)) return LexiconResult::Failed;
    // The bytes read above serve only the packed form; a plain list is read again from its path by
    // the string list.
    if (bytes.size() >= kHeaderSize && ReadU32(bytes, 0) == kLexiconMagic) {
        auto packed = std::make_unique<TSpellcheckLexicon>();
        if (!packed->ReadPacked(bytes)) return LexiconResult::Failed;
        packed->FileName = path;
        lexicon = std::move(packed);
        return LexiconResult::Loaded;
    }
    auto list = NewListLexicon(language);
    list->FileName = path;
    try {
        list->Words->SetSorted(false);
        list->Words->LoadFromFile(path);
        list->Words->SetSorted(true);
    } catch (...) {
        return LexiconResult::Failed;
    }
    TStringList& words = *list->Words;
    // Runs from the end because Delete moves the later lines down, and going forward would skip
    // the line after a deleted one. Since a dropped line sets Modified, the next write-back saves
    // the file without it.
    for (int i = words.Count() - 1; i >= 0; --i) {
        const std::string line = words.Get(i);
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            words.Delete(i);
            list->Modified = true;
            continue;
        }
        // "in spite of" has two spaces and raises a phraseSpan of 1 to 2; a line with 15 spaces
        // raises it to 11.
        const int spaces = static_cast<int>(std::count(line.begin(), line.end(), ' '));
        if (spaces > phraseSpan) phraseSpan = std::min(kMaxPhraseSpan, spaces);
    }
    lexicon = std::move(list);
    return LexiconResult::Loaded;
}

// Fails for a packed lexicon, which has no Words. Exceptions from the write become false, and
// clearing Modified is left to WriteBack.
bool SaveListLexicon(const TSpellcheckLexicon& lexicon) {
    if (!lexicon.Words) return false;
    try {
        lexicon.Words->SaveToFile(lexicon.FileName);
    } catch (...) {
        return false;
    }
    return true;
}

// The folder must end with a separator, as the name is simply appended. Nothing is created, so a
// second call gives the same name until the file exists.
std::u16string NewUserDictionaryName(const std::u16string& folder) {
    for (int n = 1;; ++n) {
        std::u16string name = folder + Utf8ToWide("My Dictionary " + std::to_string(n) + ".tlx");
        if (!FileExistsW(name)) return name;
    }
}

}  // namespace proofing

namespace proofing {

TLexiconCache::~TLexiconCache() = default;

// Paths are compared character by character, so two spellings of one path load twice. The returned
// pointer stays valid while items_ grows, because the vector holds owners and not the lexicons
// themselves.
TSpellcheckLexicon* TLexiconCache::Acquire(const std::u16string& path, DWORD language, bool editable, int& phraseSpan,
                                           LexiconResult& result) {
    for (const auto& item : items_) {
        if (item->FileName == path) {
            ++item->RefCount;
            result = LexiconResult::Loaded;
            return item.get();
        }
    }
    std::unique_ptr<TSpellcheckLexicon> lexicon;
    result = LoadLexiconFile(path, language, editable, phraseSpan, lexicon);
    if (!lexicon) return nullptr;
    lexicon->RefCount = 1;
    items_.push_back(std::move(lexicon));
    return items_.back().get();
}

// Having nothing to write counts as success. Modified is cleared only after a successful save, so
// a failed one is tried again on the next call.
bool TLexiconCache::WriteBack(TSpellcheckLexicon& lexicon) {
    if (!lexicon.IsList || !lexicon.Modified || WritingDisabled) return true;
    if (!SaveListLexicon(lexicon)) return false;
    lexicon.Modified = false;
    return true;
}

// Each Acquire or AdoptEmptyList needs one Release. Writing comes before the erase that frees the
// lexicon; after the last release the pointer must not be used.
bool TLexiconCache::Release(TSpellcheckLexicon* lexicon) {
    if (!lexicon || --lexicon->RefCount > 0) return true;
    const bool written = WriteBack(*lexicon);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->get() == lexicon) {
            items_.erase(it);
            break;
        }
    }
    return written;
}

}  // namespace proofing

namespace proofing {

// While this list is cached, Acquire for the same path returns it instead of trying the file
// again.
TSpellcheckLexicon* TLexiconCache::AdoptEmptyList(const std::u16string& path, DWORD language) {
    auto lexicon = NewListLexicon(language);
    lexicon->FileName = path;
    lexicon->RefCount = 1;
    items_.push_back(std::move(lexicon));
    return items_.back().get();
}

}  // namespace proofing

namespace proofing {

namespace {

void AppendLe32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// Stops at 63 because the count byte must stay below 0x40 to be told from text. Of 70 equal bytes,
// 63 are shared and 7 written out.
std::size_t SharedLength(std::string_view a, std::string_view b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && n < 0x3F && a[n] == b[n]) ++n;
    return n;
}

std::string_view Headword(std::string_view entry) { return entry.substr(0, entry.find('\t')); }

}  // namespace

// Filters, sorts and removes duplicates before coding, since ReadPacked and FindEntries rely on
// all three steps. ReadPacked refuses a count of 0, so at least one entry must survive the filter.
// A failed compression gives an empty string.
std::string EncodePackedLexicon(std::vector<std::string> entries, DWORD language, bool alternatives) {
    ScopedCompareLocale locale(language);
    std::erase_if(entries, [&](const std::string& e) {
        return e.empty() || e[0] == '\t' || e.find('\0') != std::string::npos ||
               e.find(kEntryEnd) != std::string::npos || (!alternatives && e.find('\t') != std::string::npos);
    });
    std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        // Only headwords are compared, as in FindEntries; the tab and the alternatives must not
        // affect the order. Equal headwords fall back to byte order, which puts exact duplicates
        // side by side for unique.
        const std::string ha(Headword(a)), hb(Headword(b));
        const int c = CompareLocaleIgnoreCase(ha.c_str(), hb.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());

    std::string coded;
    std::uint32_t dataSize = 0;
    const std::string* previous = nullptr;
    for (const std::string& entry : entries) {
        dataSize += static_cast<std::uint32_t>(entry.size() + 1);
        if (!previous) {
            coded += entry;
            coded.push_back(kEntryEnd);
            previous = &entry;
            continue;
        }
        // The first letter in the other case, switched back by a trailing 0, when that shares more.
        std::string switched = entry;
        const char c = entry[0];
        const char other = UpperCaseCharOfLocale(c, language) == c ? LowerCaseCharOfLocale(c, language)
                                                                    : UpperCaseCharOfLocale(c, language);
        switched[0] = other;
        const char back = UpperCaseCharOfLocale(other, language) == other ? LowerCaseCharOfLocale(other, language)
                                                                           : UpperCaseCharOfLocale(other, language);
        const std::size_t plain = SharedLength(entry, *previous);
        // Some letters do not come back to themselves after two case changes. The reader could not
        // restore those, so the switch is considered only when it does.
        const std::size_t viaSwitch = back == c && other != c ? SharedLength(switched, *previous) : 0;
        const bool useSwitch = viaSwitch > plain;
        const std::string& text = useSwitch ? switched : entry;
        const std::size_t shared = useSwitch ? viaSwitch : plain;
        // The count may be left out only if it is 0 and the text starts at 0x40 or above. "3rd"
        // with nothing shared needs an explicit 0, or its '3' (0x33) would be read as a count of
        // 51.
        if (shared > 0 || static_cast<unsigned char>(text[0]) < 0x40) coded.push_back(static_cast<char>(shared));
        coded.append(text, shared, std::string::npos);
        if (useSwitch) coded.push_back('\0');
        coded.push_back(kEntryEnd);
        previous = &entry;
    }
    std::string file;
    AppendLe32(file, kLexiconMagic);
    AppendLe32(file, static_cast<std::uint32_t>(entries.size()));
    AppendLe32(file, static_cast<std::uint32_t>(coded.size()));
    AppendLe32(file, dataSize);
    AppendLe32(file, language);
    AppendLe32(file, alternatives ? 1 : 0);
    const auto packed = ZlibDeflate(coded.data(), coded.size());
    return packed ? file + *packed : std::string();
}

}  // namespace proofing
