/*
 * Keeps, for each language, the word groups that tell which words are inflected forms or
 * homophones of one another, plus the user's own groups, ignored pairs and unwanted words.
 * GetOverusedWordsData is the way in: its first call unpacks the user's records from the options,
 * and a language not yet in the shared list is built from compressed resources, with the inflected
 * groups also cached on disk. A group is a line of comma-separated words, its number is the line's
 * position, and a sorted index leads from a word to that number. StoreOverusedWordsData packs the
 * user's part back into the options and has to run before FreeOverusedWordsData empties the list.
 * A different cache folder has to be set before the first language is loaded.
 */
#include "proofing/analysis/OverusedWordsData.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "framework/base/Bytes.h"
#include "framework/FileUtils.h"
#include "framework/Utf8.h"
#include "framework/Zlib.h"
#include "platform/PrivateFiles.h"
#include "shell/folders/FileHelpers.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/folders/ProgramFolders.h"
#include "proofing/spelling/WordForms.h"

namespace proofing {

namespace {

// Lower-cases one byte of Windows-1252 text without depending on the locale: 0xC9 becomes 0xE9,
// 0x8A becomes 0x9A. 0xD7 is left out of its range because it is the multiplication sign, and 0x9F
// needs its own case because its small letter lies far away at 0xFF.
unsigned char OverusedWordsDataFold(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    if (c == 0x8A || c == 0x8C || c == 0x8E)
        return static_cast<unsigned char>(c + 16);
    if (c == 0x9F)
        return 0xFF;
    return c;
}

// Empty items are kept: "a,,b" gives three items, and an empty line gives one empty item, so the
// result has at least one element.
std::vector<std::string> SplitAtCommas(std::string_view line) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        items.emplace_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            return items;
        start = comma + 1;
    }
}

// Takes CR, LF or a pair of the two as one line break. Empty lines in the middle are kept, but a
// break at the very end starts no further line: "a\r\n" gives one line, and empty text gives none.
std::vector<std::string> OverusedWordsDataSplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.emplace_back(text.substr(i, end - i));
        if (end < text.size()) {
            const char first = text[end];
            ++end;
            // Only two different break characters form a pair. In "a\n\nb" the second LF is a
            // break of its own, so the empty line between them survives.
            if (end < text.size() && (text[end] == '\r' || text[end] == '\n') && text[end] != first)
                ++end;
        }
        i = end;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

// An empty string means that no override is set and the platform's private cache folder is used.
std::u16string& CacheFolderOverride() {
    static std::u16string folder;
    return folder;
}

std::u16string CachePath(const std::string& name) {
    std::u16string folder = CacheFolderOverride().empty() ? platform::PrivateCacheFolderW(u"") : CacheFolderOverride();
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    return folder + Utf8ToWide(name);
}

// Earlier versions kept the cache among the settings; a copy left there is stale for good.
void RemoveCacheLeftAmongSettings(const std::string& name) {
    // With an override set, the user's settings folder is left untouched.
    if (!CacheFolderOverride().empty())
        return;
    const std::u16string settings = GetProgramFolder(kUserDataFolder);
    if (!settings.empty())
        DeleteFileW((settings + Utf8ToWide(name)).c_str());
}

// Owns the language objects. They are held by pointer, so references given out by
// GetOverusedWordsData stay valid while the list grows, until FreeOverusedWordsData clears it.
std::vector<std::unique_ptr<TOverusedWords_LangData>>& DataList() {
    static std::vector<std::unique_ptr<TOverusedWords_LangData>> list;
    return list;
}

// A little-endian reader that refuses to run past its end.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}
    bool U32(std::uint32_t& value) {
        // pos_ never passes the end, so this unsigned subtraction cannot wrap. A read that fails
        // leaves the position where it was.
        if (data_.size() - pos_ < 4)
            return false;
        // The top byte is widened to unsigned before the shift, because a value of 128 or more
        // shifted by 24 would not fit a signed int.
        value = static_cast<unsigned char>(data_[pos_]) | static_cast<unsigned char>(data_[pos_ + 1]) << 8 |
                static_cast<unsigned char>(data_[pos_ + 2]) << 16 |
                static_cast<std::uint32_t>(static_cast<unsigned char>(data_[pos_ + 3])) << 24;
        pos_ += 4;
        return true;
    }
    bool U16(std::uint32_t& value) {
        if (data_.size() - pos_ < 2)
            return false;
        value = static_cast<unsigned char>(data_[pos_]) | static_cast<unsigned char>(data_[pos_ + 1]) << 8;
        pos_ += 2;
        return true;
    }
    bool U8(std::uint32_t& value) {
        if (data_.size() - pos_ < 1)
            return false;
        value = static_cast<unsigned char>(data_[pos_++]);
        return true;
    }
    bool Bytes(std::size_t n, std::string& out) {
        if (data_.size() - pos_ < n)
            return false;
        out.assign(data_.substr(pos_, n));
        pos_ += n;
        return true;
    }
    bool AtEnd() const { return pos_ >= data_.size(); }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

// The cache's first field names the resource it was built from, so that a cache left by another
// version of the program is built again rather than used with groups that are gone or changed.
std::uint32_t ResourceStamp(const void* packed, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    const auto* bytes = static_cast<const std::uint8_t*>(packed);
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash | 1u;  // never 0, which no cache of ours carries any more
}

// Reads what WriteCache wrote: the stamp, the line count, lines with two-byte lengths, the word
// count, then words with one-byte lengths, each followed by its group number. The items are not
// sorted here, since they were stored in index order.
bool ReadCache(const std::u16string& path, std::uint32_t stamp, std::vector<std::string>& lines, TWordIndex& index) {
    std::ifstream file(WideToUtf8(path), std::ios::binary);
    if (!file)
        return false;
    const std::string packed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (packed.empty())
        return false;
    const std::optional<std::string> data = ZlibInflate(packed.data(), packed.size(), std::size_t(1) << 28);
    // Data of four bytes or fewer could hold no more than the stamp.
    if (!data || data->size() <= 4)
        return false;
    Reader reader(*data);
    std::uint32_t reserved = 0, count = 0;
    if (!reader.U32(reserved) || reserved != stamp || !reader.U32(count))
        return false;
    // From here on a failure can leave both outputs partly filled, so the caller has to clear them
    // when the result is false.
    lines.clear();
    index.Clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0;
        std::string line;
        if (!reader.U16(length) || !reader.Bytes(length, line))
            return false;
        lines.push_back(std::move(line));
    }
    if (!reader.U32(count))
        return false;
    index.items.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0, group = 0;
        std::string word;
        // A group number has to point at one of the lines just read, since AddGroupForms and
        // FormsOf use it as a position. Compared unsigned, a stored negative number is also turned
        // down.
        if (!reader.U8(length) || !reader.Bytes(length, word) || !reader.U32(group) || group >= lines.size())
            return false;
        index.items.emplace_back(std::move(word), static_cast<std::int32_t>(group));
    }
    return true;
}

void WriteCache(const std::u16string& path, std::uint32_t stamp, const std::vector<std::string>& lines,
                const TWordIndex& index) {
    std::string data;
    AppendLE32(data, stamp);
    AppendLE32(data, static_cast<std::uint32_t>(lines.size()));
    for (const std::string& line : lines) {
        // A line's length has to fit two bytes and a word's, further down, one. The stored length
        // and the stored bytes are cut alike, so the reader stays in step. A length of 300 is
        // written as 0x2C, 0x01.
        const std::size_t length = std::min<std::size_t>(line.size(), 0xFFFF);
        data += static_cast<char>(length & 0xFF);
        data += static_cast<char>(length >> 8);
        data.append(line, 0, length);
    }
    AppendLE32(data, static_cast<std::uint32_t>(index.items.size()));
    for (const auto& [word, group] : index.items) {
        const std::size_t length = std::min<std::size_t>(word.size(), 0xFF);
        data += static_cast<char>(length);
        data.append(word, 0, length);
        AppendLE32(data, static_cast<std::uint32_t>(group));
    }
    if (std::optional<std::string> packed = ZlibDeflate(data.data(), data.size()))
        SaveStringToFile(path, *packed);  // a failure leaves the index to be rebuilt next time
}

// Undoes StoreOverusedWordsData: each record is a language number and four texts with their
// lengths, namely inflected groups, homophone groups, ignored pairs and unwanted words. Records
// read before a bad one are kept.
void ParseCustomData(const std::vector<std::uint8_t>& value) {
    const std::optional<std::string> data = ZlibInflate(value.data(), value.size(), std::size_t(1) << 26);
    if (!data)
        return;
    Reader reader(*data);
    // Each record's lengths are checked against what is left; the first bad record ends the walk.
    while (!reader.AtEnd()) {
        std::uint32_t language = 0;
        std::string texts[4];
        bool ok = reader.U32(language);
        for (std::string& text : texts) {
            std::uint32_t length = 0;
            // Once a read has failed, the short circuit skips the remaining ones, so no text is
            // taken from a wrong position.
            ok = ok && reader.U32(length) && reader.Bytes(length, text);
        }
        if (!ok)
            break;
        auto data = std::make_unique<TOverusedWords_LangData>();
        // The low ten bits of a Windows language identifier are the primary language, so regional
        // variants share one object.
        data->Language = static_cast<std::int32_t>(language & 0x3FF);
        data->CustomInflected = OverusedWordsDataSplitLines(texts[0]);
        data->CustomHomophones = OverusedWordsDataSplitLines(texts[1]);
        data->IgnoredPairs.SetText(texts[2]);
        data->UnwantedWords.SetText(texts[3]);
        if (data->Language == 9)
            data->DefaultIgnoredPairs = kEnglishIgnoredPairs;
        TOverusedWords_LangData* object = data.release();
        object->LoadBuiltInLists();  // the list takes it
    }
}

}  // namespace

// Orders by folded byte values, not by dictionary rules, and puts a word before its own
// extensions: "Tea" against "team" agrees for three bytes, then the shorter one comes first. The
// index and the sorted texts rely on this one order for both sorting and searching.
int CompareWords(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = OverusedWordsDataFold(static_cast<unsigned char>(a[i]));
        const unsigned char y = OverusedWordsDataFold(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string FoldWord(std::string_view word) {
    std::string folded;
    FoldWordInto(word, folded);
    return folded;
}

// Writes into the caller's string, so folding many words can reuse one buffer.
void FoldWordInto(std::string_view word, std::string& folded) {
    folded.resize(word.size());
    for (std::size_t i = 0; i < word.size(); ++i)
        folded[i] = static_cast<char>(OverusedWordsDataFold(static_cast<unsigned char>(word[i])));
}

// Has to run after words are added and before Find, which searches by halves. Being stable, it
// keeps equal words in the order they were added, and Find then returns the one added first.
void TWordIndex::Sort() {
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return CompareWords(a.first, b.first) < 0; });
}

// Returns the first of several equal entries, or -1. A caller that wants all groups of a word
// walks on from there while the word stays the same.
int TWordIndex::Find(std::string_view word) const {
    auto it = std::lower_bound(items.begin(), items.end(), word,
                               [](const Item& item, std::string_view w) { return CompareWords(item.first, w) < 0; });
    if (it == items.end() || CompareWords(it->first, word) != 0)
        return -1;
    return static_cast<int>(it - items.begin());
}

bool TSortedTexts::Contains(std::string_view text) const {
    return std::binary_search(items.begin(), items.end(), text,
                              [](std::string_view a, std::string_view b) { return CompareWords(a, b) < 0; });
}

// Inserts at the sorted place, which keeps the binary searches valid. Texts that differ only in
// case count as duplicates: with "tea" present, adding "Tea" returns false and the first spelling
// stays.
bool TSortedTexts::Add(const std::string& text) {
    auto it = std::lower_bound(items.begin(), items.end(), text,
                               [](std::string_view a, std::string_view b) { return CompareWords(a, b) < 0; });
    if (it != items.end() && CompareWords(*it, text) == 0)
        return false;
    items.insert(it, text);
    return true;
}

bool TSortedTexts::Remove(std::string_view text) {
    auto it = std::lower_bound(items.begin(), items.end(), text,
                               [](std::string_view a, std::string_view b) { return CompareWords(a, b) < 0; });
    if (it == items.end() || CompareWords(*it, text) != 0)
        return false;
    items.erase(it);
    return true;
}

// Lines may come in any order and with repeats, since each passes through Add. Text() can
// therefore differ from the text given here.
void TSortedTexts::SetText(std::string_view text) {
    items.clear();
    for (std::string& line : OverusedWordsDataSplitLines(text))
        Add(line);
}

std::string TSortedTexts::Text() const { return JoinLines(items); }

// A word may belong to several groups, so all of them are compared. If word1 is in groups 3 and 8
// and word2 in 5 and 8, the shared 8 makes the answer true.
bool TOverusedWords_LangData::InSameGroup(std::string_view word1, std::string_view word2, const TWordIndex& index) const {
    const int first = index.Find(word1);
    if (first < 0)
        return false;
    std::vector<std::int32_t> groups;
    for (int i = first; i < static_cast<int>(index.items.size()) && SameWord(index.items[i].first, word1); ++i)
        groups.push_back(index.items[i].second);
    const int second = index.Find(word2);
    if (second < 0)
        return false;
    for (int i = second; i < static_cast<int>(index.items.size()) && SameWord(index.items[i].first, word2); ++i)
        if (std::find(groups.begin(), groups.end(), index.items[i].second) != groups.end())
            return true;
    return false;
}

// Appends every form of the word's first group, the word itself included, each paired with tag.
// The index and the lines have to belong together; the range check only catches a number that fits
// no line.
void TOverusedWords_LangData::AddGroupForms(std::string_view word, std::int32_t tag,
                                            std::vector<std::pair<std::string, std::int32_t>>& target,
                                            const TWordIndex& index, const std::vector<std::string>& lines) const {
    const int found = index.Find(word);
    if (found < 0)
        return;
    const std::int32_t group = index.items[found].second;
    if (group < 0 || group >= static_cast<std::int32_t>(lines.size()))
        return;
    for (std::string& form : SplitAtCommas(lines[group]))
        target.emplace_back(std::move(form), tag);
}

// Brings both custom indexes in line with the lists and has to run after a list changes, because
// group numbers are line positions. Inflected lines sharing a word are merged in CustomInflected
// itself, so the merged form is also what gets stored. Homophone lines stay apart, and a word may
// then have several groups.
void TOverusedWords_LangData::RebuildCustomGroupIndexes() {
    CustomInflectedIndex.Clear();
    for (std::size_t line = 0; line < CustomInflected.size();) {
        const std::vector<std::string> words = SplitAtCommas(CustomInflected[line]);
        std::int32_t group = static_cast<std::int32_t>(line);
        bool merged = false;
        for (const std::string& word : words) {
            // A plain search, because the index is not sorted until the loop has ended. Only the
            // first word found in an earlier line decides where this line goes.
            auto it = std::find_if(CustomInflectedIndex.items.begin(), CustomInflectedIndex.items.end(),
                                   [&](const TWordIndex::Item& item) { return SameWord(item.first, word); });
            if (it != CustomInflectedIndex.items.end()) {
                group = it->second;
                CustomInflected[group] += "," + CustomInflected[line];
                CustomInflected.erase(CustomInflected.begin() + static_cast<std::ptrdiff_t>(line));
                merged = true;
                break;
            }
        }
        // Added only after the search: otherwise a line such as "go,go" would find its own first
        // word, be merged into itself and then erased.
        for (const std::string& word : words)
            CustomInflectedIndex.Add(word, group);
        if (!merged)
            ++line;  // after a merge the next line has moved into this place
    }
    CustomInflectedIndex.Sort();
    CustomHomophoneIndex.Clear();
    for (std::size_t line = 0; line < CustomHomophones.size(); ++line)
        for (std::string& word : SplitAtCommas(CustomHomophones[line]))
            CustomHomophoneIndex.Add(std::move(word), static_cast<std::int32_t>(line));
    CustomHomophoneIndex.Sort();
}

// Hands this object to the shared list, which then owns it. It must have been made with new, be
// released by any other owner, and be loaded this way only once.
void TOverusedWords_LangData::LoadBuiltInLists() {
    InflectedGroups = LoadWordGroups(InflectedIndex, ("INFLECTEDFORMS_" + std::to_string(Language)).c_str(),
                                     "infl" + std::to_string(Language) + ".tmp");
    // Only the index of the homophones is kept, since InSameGroup needs no lines. The empty cache
    // name means that no cache file is read or written.
    LoadWordGroups(HomophoneIndex, ("HOMOPHONES_" + std::to_string(Language)).c_str(), "");
    RebuildCustomGroupIndexes();
    DataList().emplace_back(this);
}

// Decides whether the language gets a record in the options. Removing a default pair counts as a
// change just as adding one does, so the removal is stored too.
bool TOverusedWords_LangData::HasDefaultUserData() const {
    return CustomInflected.empty() && CustomHomophones.empty() && IgnoredPairs.Text() == DefaultIgnoredPairs &&
           UnwantedWords.items.empty();
}

void SetOverusedWordsCacheFolder(const std::u16string& folder) { CacheFolderOverride() = folder; }

// Undoes front coding: a first byte from 14 to 31 says how many characters, 1 to 18, to take over
// from the item before. After "walk", an item of byte 17 and "ed" takes 17 - 13 = 4 characters and
// gives "walked"; byte 17 and "ing" then gives "walking". The codes lie above CR and LF, so
// splitting into lines first does not break them.
std::vector<std::string> ExpandFrontCodedLines(std::string_view text) {
    std::vector<std::string> lines = OverusedWordsDataSplitLines(text);
    std::string previous;
    for (std::string& line : lines) {
        if (line.empty())
            continue;
        std::string expanded;
        for (std::string& item : SplitAtCommas(line)) {
            if (!item.empty() && static_cast<unsigned char>(item[0]) >= 14 && static_cast<unsigned char>(item[0]) <= 31) {
                // The item before may be the last one of an earlier line, as previous is not reset
                // between lines. The minimum covers a count longer than that item.
                const std::size_t shared = std::min<std::size_t>(static_cast<unsigned char>(item[0]) - 13, previous.size());
                item = previous.substr(0, shared) + item.substr(1);
            }
            if (!expanded.empty())
                expanded += ',';
            expanded += item;
            previous = item;
        }
        line = std::move(expanded);
    }
    // Only empty lines at the end go. Removing one in the middle would shift the group numbers of
    // the lines after it.
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Returns the group lines and fills the index to match, from the cache when its stamp fits the
// resource, otherwise from the resource itself. Without a resource and a usable cache, both come
// back empty.
std::vector<std::string> LoadWordGroups(TWordIndex& index, const char* resource, const std::string& cacheName) {
    std::vector<std::string> lines;
    index.Clear();
    std::size_t size = 0;
    const void* packed = LoadResourceData(resource, "TXT", size);
    const std::uint32_t stamp = ResourceStamp(packed, packed ? size : 0);
    bool fromCache = false;
    if (!cacheName.empty()) {
        RemoveCacheLeftAmongSettings(cacheName);
        fromCache = ReadCache(CachePath(cacheName), stamp, lines, index);
        if (!fromCache) {
            // Made for other resources or damaged: it goes, and is made again below.
            lines.clear();
            index.Clear();
            DeleteFileW(CachePath(cacheName).c_str());
        }
    }
    // An empty index is the sign that nothing was loaded, which is why a failed cache read has to
    // be cleared first: a half-filled index would pass for a complete one.
    if (index.Empty()) {
        std::optional<std::string> text;
        if (packed)
            text = ZlibInflate(packed, size);
        lines = text ? ExpandFrontCodedLines(*text) : std::vector<std::string>{};
        for (std::size_t line = 0; line < lines.size(); ++line)
            for (std::string& word : SplitAtCommas(lines[line]))
                index.Add(std::move(word), static_cast<std::int32_t>(line));
        index.Sort();
    }
    // An empty result is not cached, and a cache just read is not written again.
    if (!cacheName.empty() && !index.Empty() && !fromCache)
        WriteCache(CachePath(cacheName), stamp, lines, index);
    return lines;
}

// Finds or builds the data of a language. The first call for a language can be slow, as it may
// inflate and index its resources; later ones only walk the list.
TOverusedWords_LangData& GetOverusedWordsData(std::int32_t language) {
    TOptions& options = Options();
    GetOptionsHolder().SetOverusedWordsRequested(true);
    // Has to match the masking in ParseCustomData, or saved records would not be found: 0x0409 and
    // 0x0809 both become 9.
    language &= 0x3FF;
    if (options.OWCustomDataRead) {
        options.OWCustomDataRead = false;  // parsed once; the objects are the truth from now on
        if (!options.OWCustomData.empty())
            ParseCustomData(options.OWCustomData);
    }
    auto& list = DataList();
    // Searched from the back, so if two records name the same language, the later one is used.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->Language == language)
            return **it;
    auto data = std::make_unique<TOverusedWords_LangData>();
    data->Language = language;
    if (language == 9) {
        data->IgnoredPairs.SetText(kEnglishIgnoredPairs);
        data->DefaultIgnoredPairs = data->IgnoredPairs.Text();
    }
    TOverusedWords_LangData* object = data.release();
    object->LoadBuiltInLists();
    return *object;
}

// Rebuilds the saved data from the loaded objects alone. Run before the saved records have been
// parsed, or after the list was freed, it would leave the options empty.
void StoreOverusedWordsData() {
    std::string records;
    for (const auto& data : DataList()) {
        if (data->HasDefaultUserData())
            continue;
        AppendLE32(records, static_cast<std::uint32_t>(data->Language));
        // The order of the four texts has to match the order in which ParseCustomData assigns
        // them.
        for (const std::string& text : {JoinLines(data->CustomInflected), JoinLines(data->CustomHomophones),
                                        data->IgnoredPairs.Text(), data->UnwantedWords.Text()}) {
            AppendLE32(records, static_cast<std::uint32_t>(text.size()));
            records += text;
        }
    }
    TOptions& options = Options();
    options.OWCustomData.clear();
    if (records.empty())
        return;
    if (std::optional<std::string> packed = ZlibDeflate(records.data(), records.size()))
        options.OWCustomData.assign(packed->begin(), packed->end());
}

const std::vector<std::unique_ptr<TOverusedWords_LangData>>& OverusedWordsDataList() { return DataList(); }

// Destroys every language object, so references from GetOverusedWordsData must not be used
// afterwards.
void FreeOverusedWordsData() {
    DataList().clear();
    GetOptionsHolder().SetOverusedWordsRequested(false);
}

// Called for its side effect: the English object is then in the list and later requests find it
// ready.
void PreloadEnglishOverusedWordsData() { GetOverusedWordsData(9); }

namespace {

// Lets the spelling side's word form lookups use these groups. Custom and built-in groups are
// numbered separately, so a number from GroupOf has to go to FormsOf with the same custom flag,
// and a custom number holds only until the custom groups are rebuilt.
class TOverusedWordFormGroups : public TWordFormGroups {
public:
    int GroupOf(DWORD language, std::string_view word, bool custom) override {
        const TOverusedWords_LangData& data = GetOverusedWordsData(static_cast<std::int32_t>(language));
        const TWordIndex& index = custom ? data.CustomInflectedIndex : data.InflectedIndex;
        const int found = index.Find(word);
        return found < 0 ? -1 : index.items[found].second;
    }
    std::vector<std::string> FormsOf(DWORD language, int group, bool custom) override {
        const TOverusedWords_LangData& data = GetOverusedWordsData(static_cast<std::int32_t>(language));
        const std::vector<std::string>& lines = custom ? data.CustomInflected : data.InflectedGroups;
        // Also covers the -1 that GroupOf returns for an unknown word, which gives no forms.
        if (group < 0 || group >= static_cast<int>(lines.size()))
            return {};
        return SplitAtCommas(lines[group]);
    }
};

}  // namespace

void InstallOverusedWordFormGroups() {
    // Static because its address is handed over and has to stay valid after this function returns.
    static TOverusedWordFormGroups groups;
    SetWordFormGroups(&groups);
}

}  // namespace proofing
