// The hyphenation manager: per-language hyphenation data read from "Hyphenation.dat" beside the
// program, the user's custom hyphenated words kept in the settings, and the break points of a
// word as line breaking, manual hyphenation and the hyphenation dialogs ask for them.
//
// Words are 8-bit text in their language's ANSI code page.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "layout/LineBreak.h"

class TSettingsStorage;

namespace proofing {

inline constexpr std::uint32_t kHyphenationMagic = 0xAA07C3D2u;
inline constexpr int kHyphenationLanguageCount = 147;  // primary ids 0 … 146
inline constexpr char16_t kHyphenationFileName[] = u"Hyphenation.dat";

// The word with "-" at its rule-based syllable breaks (lower case).
std::string RuleHyphenate(const std::string& word, LANGID language);
// Lower case in the language's ANSI code page.
std::string LowerHyphenationWord(const std::string& word, LANGID language);
// A hyphenated pattern as the dialogs take it: spaces gone, "--" made "-", no hyphen at either end.
std::u16string NormalizeHyphenationPattern(std::u16string pattern);
// The counts of characters before each hyphen of a hyphenated word.
std::vector<int> HyphenPositions(const std::string& hyphenated);

class TLangHyphData {
public:
    explicit TLangHyphData(LANGID primary) : Language(primary) {}

    LANGID Language;
    std::vector<std::string> Patterns;
    // Sorted by word; the mask's bit k means a break after the first k characters.
    std::vector<std::pair<std::string, std::uint32_t>> Words;
    std::vector<std::string> CustomWords;     // sorted, without hyphens
    std::vector<std::string> CustomPatterns;  // the same words with hyphens, parallel
    bool HasData = false;
    bool CustomChanged = false;

    bool HasPatterns() const { return !Patterns.empty(); }
    bool HasCustomWords() const { return !CustomWords.empty(); }
    // Fills the sorted custom lists from hyphenated words ("com-bi-na-tion", "draught").
    void SetCustomPatterns(const std::vector<std::string>& hyphenated);
    // Clears points and fills in the counts of characters before each break, ascending.
    void GetBreakPoints(const std::string& word, std::vector<int>& points) const;
    // The word with "-" at the breaks the patterns give, starting from the rule-based ones.
    std::string PatternHyphenate(const std::string& word) const;
    // Builds the pattern index; called once the patterns are read.
    void IndexPatterns();

private:
    struct Pattern {
        std::string letters;
        std::vector<std::pair<int, char>> digits;  // (letters before the digit, digit)
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    UINT CodePage() const;
    std::vector<Pattern> compiled_;
    std::unordered_map<std::string, std::vector<int>, KeyHash, std::equal_to<>> byLetters_;  // patterns without "?"
    mutable UINT codePage_ = 0;
    std::vector<int> wildcards_;
    std::size_t longest_ = 0;
};

// One language block of a data file as the building tool hands it over: patterns and
// hyphenated words ("hy-phen-ation") in the language's code page. A block with `empty` set
// gets a directory entry of size 0.
struct THyphenationSource {
    int language = 0;
    std::vector<std::string> patterns;
    std::vector<std::string> words;
    bool empty = false;
};
// The bytes of a "Hyphenation.dat" holding the given blocks, in the given order.
std::string EncodeHyphenationFile(const std::vector<THyphenationSource>& sources);

class THyphManager : public layout::HyphenationService {
public:
    // Opens the file; `settings` is where custom words are read (null: the options holder's
    // storage), not owned.
    explicit THyphManager(const std::u16string& fileName, TSettingsStorage* settings = nullptr);
    ~THyphManager() override;
    THyphManager(const THyphManager&) = delete;
    THyphManager& operator=(const THyphManager&) = delete;

    bool Loaded() const { return loaded_; }
    // The data of the language's primary language (the low 10 bits), made on first request.
    TLangHyphData& GetLangData(LANGID language);
    // Writes section "Hyphenation": every language with custom words, hyphenated, "||" between.
    void SaveCustomWords(TSettingsStorage& writer);

    bool HasHyphenationData(LANGID language) override;
    void GetBreakPoints(LANGID language, const std::string& word, std::vector<int>& points) override;

private:
    void LoadBlock(TLangHyphData& data, std::uint32_t offset, std::uint32_t size);
    void ReadCustomWords(TLangHyphData& data);
    TSettingsStorage& Settings();

    std::FILE* file_ = nullptr;
    std::uint64_t fileSize_ = 0;
    bool loaded_ = false;
    bool quiet_ = false;
    std::vector<std::uint8_t> directory_;
    std::vector<std::unique_ptr<TLangHyphData>> languages_;
    TSettingsStorage* settings_;
};

// The program's manager, made on first use from the program folder's file and installed as
// line breaking's service.
THyphManager& GetHyphManager();
// Registers the manager's custom words with the options holder's save.
void InstallHyphenation();
void FreeHyphenation();

}  // namespace proofing
