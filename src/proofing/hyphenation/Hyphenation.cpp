#include "proofing/hyphenation/Hyphenation.h"

#include <algorithm>
#include <cstring>

#include "framework/base/Bytes.h"
#include "framework/CodePages.h"
#include "framework/FileUtils.h"
#include "framework/Format.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "framework/Zlib.h"
#include "platform/Nls.h"
#include "shell/Languages.h"
#include "shell/MessageBoxes.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/folders/DesktopPlaces.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/settings/SettingsStorage.h"
#include "shell/startup/CommandLine.h"

namespace proofing {

namespace {

// Passed to ZlibInflate as the size limit for one language block: 64 MiB.
constexpr std::size_t kInflateLimit = std::size_t(64) << 20;

// Keeps the low ten bits, the primary language, and adds 0x400, the default sublanguage, so 9
// becomes 0x409. Regional variants of a language therefore share one code page.
UINT CodePageOfPrimary(LANGID primary) { return CodePageOfLocale(static_cast<DWORD>((primary & 0x3FF) | 0x400)); }

// Expects a lower-case byte: capitals count as consonants, so callers lower the word first. The
// accented ranges are those of code page 1252 whatever the language's own code page is.
bool IsHyphVowel(unsigned char c) {
    switch (c) {
    case 'a': case 'e': case 'i': case 'o': case 'u': case 'y':
        return true;
    default:
        // à … æ, è … ï, ò … ö, ø … ý of code page 1252.
        return (c >= 0xE0 && c <= 0xE6) || (c >= 0xE8 && c <= 0xEF) || (c >= 0xF2 && c <= 0xF6) ||
               (c >= 0xF8 && c <= 0xFD);
    }
}

// The hyphenated form ends in a hyphen, so the hyphenated rest of the word can be appended
// directly.
struct Prefix {
    const char* plain;
    const char* hyphenated;
};
// The first match wins, so a longer prefix must stand before a shorter one that begins it: "under"
// before "un", "des" before "de".
constexpr Prefix kHyphenationEnglishPrefixes[] = {
    {"after", "af-ter-"}, {"air", "air-"},       {"anti", "an-ti-"},     {"under", "un-der-"},
    {"over", "over-"},    {"trans", "trans-"},   {"back", "back-"},      {"un", "un-"},
    {"in", "in-"},        {"non", "non-"},       {"re", "re-"},          {"out", "out-"},
    {"per", "per-"},      {"psycho", "psy-cho-"}, {"sub", "sub-"},        {"sup", "sup-"},
    {"para", "para-"},    {"semi", "semi-"},     {"pre", "pre-"},        {"tele", "tele-"},
    {"en", "en-"},        {"des", "des-"},       {"dis", "dis-"},        {"de", "de-"},
    {"mis", "mis-"},      {"micro", "mi-cro-"},  {"stereo", "stereo-"}, {"out", "out-"},
};

// An entry before[k] asks for a hyphen in front of letter k, and before[0] is ignored. With
// before[2] set, "table" gives "ta-ble". The vector must have at least as many entries as the word
// has bytes.
std::string FromBreaks(const std::string& word, const std::vector<bool>& before) {
    std::string out;
    out.reserve(word.size() + 8);
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (k > 0 && before[k])
            out += '-';
        out += word[k];
    }
    return out;
}

// Splits at line feeds and drops one carriage return before them. Empty lines in the middle are
// kept, but a line end at the very end of the text adds no extra empty line.
std::vector<std::string> HyphenationSplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Bytes that a word's break mask takes in the module: one bit per letter, so 8 letters need one
// byte and 9 need two. Four is the ceiling, also for words over 32 letters. The writer and the
// reader both take the size from here, since the file does not store it.
int MaskBytes(std::size_t length) { return length <= 8 ? 1 : length <= 16 ? 2 : length <= 24 ? 3 : 4; }

std::string CustomWordsKey(int language) { return std::to_string(language); }

}  // namespace

namespace {

// Keeps the byte length, so break positions found in the lowered word hold for the original too.
std::string LowerIn(const std::string& word, LANGID language, UINT codePage) {
    std::string out = word;
    if (codePage == 1252) {
        for (char& ch : out) {
            const auto c = static_cast<unsigned char>(ch);
            // In 1252 most capitals lie 0x20 below their small letters; 0xD7 is the multiplication
            // sign and must stay. The capitals at 0x8A, 0x8C and 0x8E lie 0x10 below theirs, and
            // 0x9F pairs with 0xFF.
            if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
                ch = static_cast<char>(c + 0x20);
            else if (c == 0x8A || c == 0x8C || c == 0x8E)
                ch = static_cast<char>(c + 0x10);
            else if (c == 0x9F)
                ch = static_cast<char>(0xFF);
        }
        return out;
    }
    if (!out.empty())
        LCMapStringA(static_cast<LCID>((language & 0x3FF) | 0x400), LCMAP_LOWERCASE, word.data(),
                     static_cast<int>(word.size()), out.data(), static_cast<int>(out.size()));
    return out;
}

std::string RuleHyphenateIn(const std::string& word, LANGID language, UINT codePage);

}  // namespace

std::string LowerHyphenationWord(const std::string& word, LANGID language) {
    return LowerIn(word, language, CodePageOfPrimary(language));
}

// Spaces go first, so that hyphens parted only by spaces become neighbours and collapse: " -ta-
// -ble" ends as "ta-ble". Input of nothing but spaces and hyphens gives an empty string.
std::u16string NormalizeHyphenationPattern(std::u16string pattern) {
    pattern.erase(std::remove(pattern.begin(), pattern.end(), u' '), pattern.end());
    for (std::size_t at; (at = pattern.find(u"--")) != std::u16string::npos;)
        pattern.erase(at, 1);
    while (!pattern.empty() && pattern.front() == u'-')
        pattern.erase(0, 1);
    while (!pattern.empty() && pattern.back() == u'-')
        pattern.pop_back();
    return pattern;
}

// Turns "hy-phen-ation" into 2 and 6, the numbers of letters before the hyphens, in ascending
// order. Leading, doubled and trailing hyphens yield no point.
std::vector<int> HyphenPositions(const std::string& hyphenated) {
    std::vector<int> points;
    int letters = 0;
    for (char c : hyphenated) {
        if (c == '-') {
            if (letters > 0 && (points.empty() || points.back() != letters))
                points.push_back(letters);
        } else {
            ++letters;
        }
    }
    // A hyphen after the last letter was recorded like the others, because the total was not yet
    // known.
    while (!points.empty() && points.back() >= letters)
        points.pop_back();
    return points;
}

std::string RuleHyphenate(const std::string& word, LANGID language) {
    return RuleHyphenateIn(word, language, CodePageOfPrimary(language));
}

namespace {

// Scans from the end of the word, gathering one syllable at a time and setting a hyphen in front
// of it. The result is in lower case, except that words of up to three letters come back
// unchanged.
std::string RuleHyphenateIn(const std::string& word, LANGID language, UINT codePage) {
    if (word.size() <= 3)
        return word;
    const std::string w = LowerIn(word, language, codePage);
    const bool english = (language & 0x3FF) == 9;
    // An English prefix is taken off with its fixed hyphens and the rest is treated as a word of
    // its own: "undertake" becomes "un-der-" plus "take", which gets no hyphen. The size test
    // keeps the rest from being empty.
    if (english)
        for (const Prefix& p : kHyphenationEnglishPrefixes) {
            const std::size_t len = std::strlen(p.plain);
            if (w.size() > len && w.compare(0, len, p.plain) == 0)
                return p.hyphenated + RuleHyphenateIn(w.substr(len), language, codePage);
        }
    const int n = static_cast<int>(w.size());
    auto vowel = [&](int i) { return IsHyphVowel(static_cast<unsigned char>(w[static_cast<std::size_t>(i)])); };
    std::vector<bool> before(static_cast<std::size_t>(n), false);  // a hyphen before letter k
    int resultLength = n;
    int i = n - 1;
    while (i >= 0) {
        // Counts the consonants of the syllable, both those closing it and those opening it. With
        // none, as between two bare vowels, no hyphen is set.
        int consonants = 0;
        while (i >= 0 && !vowel(i)) {
            ++consonants;
            --i;
        }
        // An English syllable takes one vowel and at most one consonant before it.
        if (english) {
            if (i >= 0 && vowel(i))
                --i;
            if (i >= 0 && !vowel(i)) {
                ++consonants;
                --i;
            }
        } else {
            // Other languages take the whole run of vowels and the consonants before it, but leave
            // a consonant that directly follows a vowel to the syllable before. So "fenster"
            // divides as "fen-ster": t and s are taken, n stays.
            while (i >= 0 && vowel(i))
                --i;
            if (i >= 0) {
                ++consonants;
                --i;
                while (i >= 0 && !vowel(i) && (i == 0 || !vowel(i - 1))) {
                    ++consonants;
                    --i;
                }
            }
        }
        if (i < 0)
            break;
        const int at = i + 1;  // no hyphen stands before it yet
        // Keeps two or more letters before the first hyphen and three or more after the last one.
        // In "take" the candidate place is 2, which is not below 4 - 2, so it is refused.
        if (at >= 2 && at < resultLength - 2 && consonants > 0) {
            before[static_cast<std::size_t>(at)] = true;
            ++resultLength;
        }
    }
    // A hyphen at or before the first vowel would leave an opening syllable without a vowel.
    // English "string" first gets a hyphen before r, and this loop takes it out again.
    for (int k = 0; k < n; ++k) {
        if (before[static_cast<std::size_t>(k)]) {
            before[static_cast<std::size_t>(k)] = false;
            break;
        }
        if (vowel(k)) {
            break;
        }
    }
    return FromBreaks(w, before);
}

}  // namespace

// Looked up at the first call and cached; zero means not looked up yet.
UINT TLangHyphData::CodePage() const {
    if (codePage_ == 0)
        codePage_ = CodePageOfPrimary(Language);
    return codePage_;
}

// Splits the patterns into letters and digits and sorts them by how they are looked up. It must
// run after Patterns changes, because PatternHyphenate reads only what is built here.
void TLangHyphData::IndexPatterns() {
    compiled_.clear();
    byLetters_.clear();
    wildcards_.clear();
    longest_ = 0;
    for (const std::string& text : Patterns) {
        Pattern p;
        for (char c : text) {
            // The offset is the number of letters before the digit, so "a1b" gives the letters
            // "ab" and the digit 1 at offset 1, the gap before b.
            if (c >= '0' && c <= '9')
                p.digits.emplace_back(static_cast<int>(p.letters.size()), c);
            else
                p.letters += c;
        }
        // Skipped patterns make an index into compiled_ differ from the index into Patterns.
        if (p.letters.empty() || p.digits.empty())
            continue;
        const int index = static_cast<int>(compiled_.size());
        longest_ = std::max(longest_, p.letters.size());
        if (p.letters.find('?') != std::string::npos)
            wildcards_.push_back(index);
        else
            byLetters_[p.letters].push_back(index);
        compiled_.push_back(std::move(p));
    }
}

// Starts from the hyphens of the rule and lets the pattern digits remove or shift them. Patterns
// do not add hyphens of their own, so a word the rule leaves whole stays whole.
std::string TLangHyphData::PatternHyphenate(const std::string& word) const {
    const std::string w = LowerIn(word, Language, CodePage());
    const std::string rule = RuleHyphenateIn(w, Language, CodePage());
    if (compiled_.empty())
        return rule;
    const int n = static_cast<int>(w.size());
    // The spare entries let the marks at the end of the word and one place past a hyphen be
    // touched without a range check.
    std::vector<bool> brk(static_cast<std::size_t>(n) + 2, false);
    {
        int letters = 0;
        for (char c : rule) {
            if (c == '-')
                brk[static_cast<std::size_t>(letters)] = true;
            else
                ++letters;
        }
    }
    // Slot j belongs to character j of ".word."; -1 stands for "no value yet".
    const std::string text = "." + w + ".";
    std::vector<int> slot(text.size(), -1);
    std::vector<int> applied;
    // Adds a pattern's digits to the slots, where the greatest value wins, so the order in which
    // different patterns are applied does not matter. For ".cab." the pattern "a1b" matches at 2
    // and puts 1 into slot 3, that of b.
    auto apply = [&](int index, std::size_t start) {
        if (std::find(applied.begin(), applied.end(), index) != applied.end())
            return;  // a pattern acts at its first match only
        applied.push_back(index);
        for (const auto& [offset, digit] : compiled_[static_cast<std::size_t>(index)].digits) {
            const std::size_t at = start + static_cast<std::size_t>(offset);
            if (at < slot.size())
                slot[at] = std::max(slot[at], digit - '0');
        }
    };
    const std::string_view whole(text);
    // Looks up the substrings up to the longest pattern's length. Starts ascend, so a pattern is
    // first met at its leftmost match.
    for (std::size_t start = 0; start < text.size(); ++start)
        for (std::size_t len = 1; len <= longest_ && start + len <= text.size(); ++len) {
            const auto found = byLetters_.find(whole.substr(start, len));
            if (found != byLetters_.end())
                for (int index : found->second)
                    apply(index, start);
        }
    // Patterns with a question mark cannot be found by key and are tried at successive places. The
    // mark stands for one character of the word but not for the dots at its ends, while a literal
    // dot in a pattern ties it to an end.
    for (int index : wildcards_) {
        const std::string& letters = compiled_[static_cast<std::size_t>(index)].letters;
        for (std::size_t start = 0; start + letters.size() <= text.size(); ++start) {
            bool match = true;
            for (std::size_t j = 0; j < letters.size() && match; ++j)
                match = letters[j] == '?' ? text[start + j] != '.' : letters[j] == text[start + j];
            if (match) {
                apply(index, start);
                break;
            }
        }
    }
    // The gap before letter k; the dots' slots are dropped.
    auto gap = [&](int k) { return k >= 0 && k < n ? slot[static_cast<std::size_t>(k) + 1] : -1; };
    // An even value under a hyphen drives it away; a high odd one attracts it. Zero, 1 and the "no
    // value" of -1 are neither, and 3 counts only in the last English test below.
    auto even = [](int v) { return v == 2 || v == 4 || v == 6 || v == 8; };
    auto high = [](int v) { return v == 5 || v == 7 || v == 9; };
    auto hyphensIn = [&](int from, int to) {
        int count = 0;
        for (int j = std::max(from, 1); j < to && j < n; ++j)
            count += brk[static_cast<std::size_t>(j)] ? 1 : 0;
        return count;
    };
    const bool english = (Language & 0x3FF) == 9;
    // Handles the hyphens that stand on an even value, from left to right. The order of attempts
    // is: one place left, two places left, one place right, then one left on weaker grounds. If
    // none applies, the hyphen is dropped.
    for (int k = 1; k < n;) {
        if (!brk[static_cast<std::size_t>(k)] || !even(gap(k))) {
            ++k;
            continue;
        }
        // Both lengths count the hyphens as well as the letters on that side, so the limits below
        // apply to the hyphenated text.
        const int before = k + hyphensIn(1, k);
        const int after = (n - k) + hyphensIn(k + 1, n);
        brk[static_cast<std::size_t>(k)] = false;
        // A hyphen moves left only where it leaves no one-letter syllable before it.
        auto free = [&](int to) { return to >= 2 && !brk[static_cast<std::size_t>(to)] && !brk[static_cast<std::size_t>(to) - 1]; };
        auto moveLeft = [&](int to) {
            if (free(to))
                brk[static_cast<std::size_t>(to)] = true;
        };
        // In an eight-letter word whose one hyphen is before letter 3, before is 3 and after is 5.
        // With 4 at gap 3 and 5 at gap 2, the hyphen moves to 2.
        if (before >= 3 && high(gap(k - 1)) && free(k - 1)) {
            moveLeft(k - 1);
        } else if (before >= 4 && k >= 2 && high(gap(k - 2)) && free(k - 2)) {
            moveLeft(k - 2);
        } else {
            const bool consonant = !IsHyphVowel(static_cast<unsigned char>(w[static_cast<std::size_t>(k)]));
            // English moves right past a consonant unless the next gap is even, and past a vowel
            // only for a high value. Other languages need the high value in either case.
            const bool right = english ? after >= 4 && !even(gap(k + 1)) && (consonant || high(gap(k + 1)))
                                       : after >= 4 && high(gap(k + 1));
            if (right) {
                if (k + 2 < n && brk[static_cast<std::size_t>(k) + 2]) {
                    ++k;  // the letter after the new place already ends a syllable: the hyphen goes
                    continue;
                }
                brk[static_cast<std::size_t>(k) + 1] = true;
                ++k;  // examined again at its new place
                continue;
            }
            // For English a 3 is enough here. Elsewhere a gap without a value will do, as long as
            // it is not even.
            const bool left = english ? before >= 3 && (gap(k - 1) == 3 || high(gap(k - 1)))
                                      : before >= 3 && !even(gap(k - 1));
            if (left)
                moveLeft(k - 1);
        }
        ++k;
    }
    brk.resize(static_cast<std::size_t>(n));
    return FromBreaks(w, brk);
}

// Rebuilds two parallel lists: the lowered words without hyphens, sorted for binary search, and
// the lines as given. Lines without letters are dropped.
void TLangHyphData::SetCustomPatterns(const std::vector<std::string>& hyphenated) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& line : hyphenated) {
        std::string plain;
        for (char c : line)
            if (c != '-')
                plain += c;
        if (plain.empty())
            continue;
        pairs.emplace_back(LowerIn(plain, Language, CodePage()), line);
    }
    // The stable sort keeps equal words in the order given, so of "ta-ble" and "tab-le" the one
    // listed first survives.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    CustomWords.clear();
    CustomPatterns.clear();
    for (auto& [plain, line] : pairs) {
        if (!CustomWords.empty() && CustomWords.back() == plain)
            continue;
        CustomWords.push_back(std::move(plain));
        CustomPatterns.push_back(std::move(line));
    }
}

// The first source that knows the word decides, even when it offers no break: a custom word stored
// without hyphens is not divided. Custom words also work for a language without module data. The
// points are counts of letters before the break.
void TLangHyphData::GetBreakPoints(const std::string& word, std::vector<int>& points) const {
    points.clear();
    const std::string w = LowerIn(word, Language, CodePage());
    const auto custom = std::lower_bound(CustomWords.begin(), CustomWords.end(), w);
    if (custom != CustomWords.end() && *custom == w) {
        points = HyphenPositions(CustomPatterns[static_cast<std::size_t>(custom - CustomWords.begin())]);
        return;
    }
    if (!HasData)
        return;
    const auto found = std::lower_bound(Words.begin(), Words.end(), w,
                                        [](const auto& item, const std::string& key) { return item.first < key; });
    if (found != Words.end() && found->first == w) {
        // Bit k of the mask allows a break after k letters; 32 bits reach no further than 31.
        for (int k = 1; k < 32 && k < static_cast<int>(w.size()); ++k)
            if (found->second & (1u << k))
                points.push_back(k);
        return;
    }
    points = HyphenPositions(PatternHyphenate(w));
}

// Writes the layout that THyphManager reads: the magic, the deflated blocks, a directory of
// 12-byte entries (language, offset, packed size) and the directory's length in the last four
// bytes.
std::string EncodeHyphenationFile(const std::vector<THyphenationSource>& sources) {
    std::string file;
    AppendLE32(file, kHyphenationMagic);
    std::string directory;
    for (const THyphenationSource& source : sources) {
        AppendLE32(directory, static_cast<std::uint32_t>(source.language));
        AppendLE32(directory, static_cast<std::uint32_t>(file.size()));
        // A size of zero marks a language without data, which GetLangData treats like one that is
        // not listed.
        if (source.empty) {
            AppendLE32(directory, 0);
            continue;
        }
        std::string patterns;
        for (const std::string& p : source.patterns)
            patterns += p + "\r\n";
        std::vector<std::pair<std::string, std::uint32_t>> words;
        for (const std::string& line : source.words) {
            std::string plain;
            std::uint32_t mask = 0;
            for (char c : line) {
                if (c == '-') {
                    if (!plain.empty() && plain.size() < 32)
                        mask |= 1u << plain.size();
                } else {
                    plain += c;
                }
            }
            if (!plain.empty())
                words.emplace_back(plain, mask);
        }
        // Sorting puts words with a common beginning side by side, which makes the shared counts
        // below long. The masks follow in the same order.
        std::sort(words.begin(), words.end());
        std::string wordText, masks;
        std::string previous;
        for (const auto& [plain, mask] : words) {
            std::size_t common = 0;
            // The limit of 41 keeps the count character at or below 'Y', so a reader can tell it
            // from a word written whole, which begins at 'Z' or above.
            while (common < previous.size() && common < plain.size() && common < 41 && previous[common] == plain[common])
                ++common;
            // After "table" the word "tablet" is written as "5t": five letters from the previous
            // word, then the rest. A word that shares nothing but begins below 'Z' gets a '0' in
            // front.
            if (common == 0 && static_cast<unsigned char>(plain[0]) >= 'Z')
                wordText += plain;
            else
                wordText += static_cast<char>('0' + common) + plain.substr(common);
            wordText += "\r\n";
            for (int b = 0; b < MaskBytes(plain.size()); ++b)
                masks += static_cast<char>((mask >> (8 * b)) & 0xFF);
            previous = plain;
        }
        std::string block;
        AppendLE32(block, static_cast<std::uint32_t>(patterns.size()));
        block += patterns;
        AppendLE32(block, static_cast<std::uint32_t>(wordText.size()));
        block += wordText;
        AppendLE32(block, static_cast<std::uint32_t>(words.size()));
        block += masks;
        const std::string packed = ZlibDeflate(block.data(), block.size()).value_or(std::string());
        AppendLE32(directory, static_cast<std::uint32_t>(packed.size()));
        file += packed;
    }
    file += directory;
    AppendLE32(file, static_cast<std::uint32_t>(directory.size()));
    return file;
}

// Reads and checks the directory but no language block. With null settings the custom words come
// from the options' own storage.
THyphManager::THyphManager(const std::u16string& fileName, TSettingsStorage* settings) : settings_(settings) {
    // A run that closes again at once needs no hyphenation and asks nothing about it.
    if (IsSwitchPresent(kSwitchShutDown))
        return;
    file_ = std::fopen(WideToUtf8(fileName).c_str(), "rb");
    if (!file_) {
        if (FileExistsW(fileName))
            QueueMessage(FormatWideText("Cannot open file \"%s\".", fileName), 1, 4);
        else
            QueueMessage(OptionalMessage(26).text, 2, OptionalMessage(26).buttons, 26);
        return;
    }
    std::fseek(file_, 0, SEEK_END);
    const long size = std::ftell(file_);
    fileSize_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    std::string head(4, '\0'), tail(4, '\0');
    // Eight bytes are the least possible: the magic and an empty directory's length.
    bool ok = fileSize_ >= 8 && std::fseek(file_, 0, SEEK_SET) == 0 && std::fread(head.data(), 1, 4, file_) == 4 &&
              ReadU32(head, 0) == kHyphenationMagic;
    if (ok) {
        ok = std::fseek(file_, static_cast<long>(fileSize_ - 4), SEEK_SET) == 0 &&
             std::fread(tail.data(), 1, 4, file_) == 4;
        const std::uint32_t d = ok ? ReadU32(tail, 0) : 0;
        // The directory must fit between the magic and the last four bytes. In a file of 100 bytes
        // with a directory of 24, it begins at 72.
        if (ok && d <= fileSize_ - 8) {
            directory_.resize(d);
            ok = std::fseek(file_, static_cast<long>(fileSize_ - 4 - d), SEEK_SET) == 0 &&
                 (d == 0 || std::fread(directory_.data(), 1, d, file_) == d);
        } else {
            ok = false;
        }
    }
    if (ok) {
        loaded_ = true;
        return;
    }
    // With loaded_ unset the manager still serves, but on custom words alone.
    directory_.clear();
    QueueMessage(FormatWideText("The current hyphenation module (\"%s\") is of a wrong version, or is corrupted. "
                                   "Please use the setup of Quillora to re-install the hyphenation module.",
                                   fileName),
                 2, 4);
}

THyphManager::~THyphManager() {
    if (file_)
        std::fclose(file_);
}

TSettingsStorage& THyphManager::Settings() { return settings_ ? *settings_ : GetOptionsHolder().OpenStorage(); }

// Keeps one record per primary language, so 0x409 and 0x809 share theirs. The record stays even
// when nothing was found, so the search and its message are not repeated. The reference survives
// later additions, because the list holds pointers.
TLangHyphData& THyphManager::GetLangData(LANGID language) {
    const LANGID primary = static_cast<LANGID>(language & 0x3FF);
    for (auto it = languages_.rbegin(); it != languages_.rend(); ++it)
        if ((*it)->Language == primary)
            return **it;
    languages_.push_back(std::make_unique<TLangHyphData>(primary));
    TLangHyphData& data = *languages_.back();
    if (loaded_) {
        std::uint32_t offset = 0, size = 0;
        bool listed = false;
        for (std::size_t at = 0; at + 12 <= directory_.size(); at += 12) {
            std::uint32_t entry[3];
            std::memcpy(entry, directory_.data() + at, 12);  // little-endian hosts only
            if (entry[0] == primary) {
                listed = true;
                offset = entry[1];
                size = entry[2];
                break;
            }
        }
        if (listed && size > 0)
            LoadBlock(data, offset, size);
        else if (!quiet_) {
            const std::string text = FormatWideText(OptionalMessage(27).text,
                                                       GetLangManager().GetLanguageName(static_cast<std::uint32_t>(primary | 0x400)));
            QueueMessage(text, 2, OptionalMessage(27).buttons, 27);
        }
    }
    ReadCustomWords(data);
    return data;
}

// Nothing is stored in the record until the whole word list has been decoded, so a malformed block
// leaves HasData and the lists untouched.
void THyphManager::LoadBlock(TLangHyphData& data, std::uint32_t offset, std::uint32_t size) {
    // The block must lie between the magic and the directory.
    const std::uint64_t directoryStart = fileSize_ - 4 - directory_.size();
    // The sum is made in 64 bits, so a large offset and size cannot wrap around to a small number.
    if (offset < 4 || static_cast<std::uint64_t>(offset) + size > directoryStart)
        return;
    std::string packed(size, '\0');
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(packed.data(), 1, size, file_) != size)
        return;
    const std::optional<std::string> inflated = ZlibInflate(packed.data(), packed.size(), kInflateLimit);
    if (!inflated)
        return;
    const std::string& block = *inflated;
    std::size_t at = 0;
    // Reads a text preceded by its 32-bit length. The position does not pass the end of the block,
    // so the unsigned subtractions cannot underflow.
    auto take = [&](std::string& out) {
        if (block.size() - at < 4)
            return false;
        const std::uint32_t length = ReadU32(block, at);
        at += 4;
        if (block.size() - at < length)
            return false;
        out.assign(block, at, length);
        at += length;
        return true;
    };
    std::string patternText, wordText;
    if (!take(patternText) || !take(wordText) || block.size() - at < 4)
        return;
    // Steps over the stored word count; the lines themselves determine how many masks are read.
    at += 4;
    std::vector<std::pair<std::string, std::uint32_t>> words;
    std::string previous;
    for (const std::string& line : HyphenationSplitLines(wordText)) {
        if (line.empty())
            continue;
        std::string word;
        const auto first = static_cast<unsigned char>(line[0]);
        // Undoes the shortening of EncodeHyphenationFile: after "table" the line "5t" gives
        // "tablet". A count beyond the previous word's length ends the loading.
        if (first < 'Z') {
            const int repeat = static_cast<int>(first) - '0';
            if (repeat < 0 || repeat > static_cast<int>(previous.size()))
                return;
            word = previous.substr(0, static_cast<std::size_t>(repeat)) + line.substr(1);
        } else {
            word = line;
        }
        if (word.empty())
            return;
        const int bytes = MaskBytes(word.size());
        if (block.size() - at < static_cast<std::size_t>(bytes))
            return;
        std::uint32_t mask = 0;
        for (int b = 0; b < bytes; ++b)
            mask |= static_cast<std::uint32_t>(static_cast<unsigned char>(block[at + static_cast<std::size_t>(b)])) << (8 * b);
        at += static_cast<std::size_t>(bytes);
        words.emplace_back(word, mask);
        previous = std::move(word);
    }
    for (std::string& line : HyphenationSplitLines(patternText))
        if (!line.empty())
            data.Patterns.push_back(std::move(line));
    // GetBreakPoints searches this list by halves, so its order must not depend on the file.
    std::sort(words.begin(), words.end());
    data.Words = std::move(words);
    data.HasData = true;
    data.IndexPatterns();
}

// The switch against loading settings applies only when the manager has no storage of its own.
void THyphManager::ReadCustomWords(TLangHyphData& data) {
    if (!settings_ && GetOptionsHolder().Switches.dontLoadSettings)
        return;
    TSettingsStorage& storage = Settings();
    const std::int32_t version = storage.SettingsVersion;
    std::string value;
    // Version 0 is handled like the newest layout, both here and for the encoding below.
    if (version != 0 && version < kFirstPlainLongStringVersion) {
        value = storage.ReadLongString("Hyphenation\\" + std::to_string(data.Language), std::string());
    } else {
        storage.OpenSection("Hyphenation");
        value = storage.ReadString(CustomWordsKey(data.Language), std::string());
    }
    if (value.empty())
        return;
    const bool utf8 = version == 0 || version >= kFirstUtf8SettingsVersion;
    const UINT codePage = CodePageOfPrimary(data.Language);
    std::vector<std::string> lines;
    // Items from older settings are taken as bytes already in the language's code page; newer ones
    // are UTF-8 and are converted to it, since lookups compare such bytes.
    for (std::string& item : SplitSettingsList(value))
        if (!item.empty())
            lines.push_back(utf8 ? WideToAnsiCP(Utf8ToWide(item), codePage) : std::move(item));
    data.SetCustomPatterns(lines);
}

// Languages not used so far may still have words in the settings. They are loaded first, because
// only loaded records are written. The quiet flag keeps this from queuing messages about missing
// language data.
void THyphManager::SaveCustomWords(TSettingsStorage& writer) {
    quiet_ = true;
    if (&writer != settings_ && (settings_ || !GetOptionsHolder().Switches.dontLoadSettings)) {
        TSettingsStorage& storage = Settings();
        const std::int32_t version = storage.SettingsVersion;
        const bool old = version != 0 && version < kFirstPlainLongStringVersion;
        for (int id = 0; id < kHyphenationLanguageCount; ++id) {
            bool known = false;
            for (const auto& data : languages_)
                known |= data->Language == id;
            if (known)
                continue;
            std::string value;
            if (old) {
                value = storage.ReadLongString("Hyphenation\\" + std::to_string(id), std::string());
            } else {
                storage.OpenSection("Hyphenation");
                value = storage.ReadString(CustomWordsKey(id), std::string());
            }
            // Called for its side effect: the new record reads its custom words.
            if (!value.empty())
                GetLangData(static_cast<LANGID>(id));
        }
    }
    quiet_ = false;
    std::vector<const TLangHyphData*> sorted;
    for (const auto& data : languages_)
        sorted.push_back(data.get());
    // Sorts a list of pointers, so the keys are written in language order while the manager's own
    // list keeps its order.
    std::sort(sorted.begin(), sorted.end(), [](auto a, auto b) { return a->Language < b->Language; });
    writer.OpenSection("Hyphenation");
    for (const TLangHyphData* data : sorted) {
        if (data->CustomPatterns.empty())
            continue;
        const UINT codePage = CodePageOfPrimary(data->Language);
        std::vector<std::string> items;
        for (const std::string& pattern : data->CustomPatterns)
            items.push_back(WideToUtf8(AnsiToWideCP(pattern, codePage)));
        writer.WriteString(CustomWordsKey(data->Language), JoinSettingsList(items));
    }
}

// The first question about a language loads it and may queue a message. Custom words alone are
// enough for a yes.
bool THyphManager::HasHyphenationData(LANGID language) {
    const TLangHyphData& data = GetLangData(language);
    return data.HasData || data.HasCustomWords();
}

void THyphManager::GetBreakPoints(LANGID language, const std::string& word, std::vector<int>& points) {
    GetLangData(language).GetBreakPoints(word, points);
}

namespace {

std::unique_ptr<THyphManager> g_manager;

// Without a manager it writes nothing and does not create one, so saving by itself does not open
// the module.
class THyphenationSettingsOwner : public TSettingsSectionOwner {
public:
    void SaveSettings(TSettingsStorage& writer) override {
        if (g_manager)
            g_manager->SaveCustomWords(writer);
    }
};
THyphenationSettingsOwner g_owner;

}  // namespace

THyphManager& GetHyphManager() {
    if (!g_manager) {
        g_manager = std::make_unique<THyphManager>(ProgramDataFolder() + kHyphenationFileName);
        // Takes the place of the lazy service, so later questions go straight to the manager. The
        // service is given a bare pointer, which FreeHyphenation withdraws before the manager is
        // destroyed.
        layout::SetHyphenationService(g_manager.get());
    }
    return *g_manager;
}

namespace {

// Line breaking's service until the first question makes the manager (and opens the file).
class TLazyHyphenation : public layout::HyphenationService {
public:
    bool HasHyphenationData(LANGID language) override { return GetHyphManager().HasHyphenationData(language); }
    void GetBreakPoints(LANGID language, const std::string& word, std::vector<int>& points) override {
        GetHyphManager().GetBreakPoints(language, word, points);
    }
};
TLazyHyphenation g_lazy;

}  // namespace

// If the manager was already made it stays the service; the settings owner is registered in either
// case.
void InstallHyphenation() {
    if (!g_manager)
        layout::SetHyphenationService(&g_lazy);
    GetOptionsHolder().Register(SettingsSlot::Hyphenation, &g_owner);
}

void FreeHyphenation() {
    GetOptionsHolder().Unregister(SettingsSlot::Hyphenation);
    // The service is cleared only if it is one of the two from here, so another one set meanwhile
    // stays. This must come before the reset, or line breaking would keep a pointer to a destroyed
    // manager.
    layout::HyphenationService* current = layout::GetHyphenationService();
    if (current == &g_lazy || (g_manager && current == g_manager.get()))
        layout::SetHyphenationService(nullptr);
    g_manager.reset();
}

}  // namespace proofing
