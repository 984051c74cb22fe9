// AutoCorrect's lists and options per primary language: exceptions to sentence capitals, words
// never corrected, replace pairs, ordinal suffixes, the language's own flags, the quotation
// style and the two smart-space sets. The lists start from the program's built-in "TXT"
// resources; the settings keep only what the user added to them or removed from them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TSettingsStorage;

namespace proofing {

// Global "Autocorrect" flags (TOptions::AutocorrectFlags).
namespace AutocorrectFlag {
enum : std::int32_t {
    AsYouType = 0x0001, TwoInitialCaps = 0x0002, CapitalizeSentences = 0x0004, CapsLock = 0x0008,
    SmartSpaces = 0x0010, ReplaceText = 0x0020, Ordinals = 0x0040, Fractions = 0x0080, Hyperlinks = 0x0100,
    Numbering = 0x0200, ChangeAllAdds = 0x0400, Tables = 0x0800, HorizontalLine = 0x1000,
};
}
inline constexpr std::int32_t kDefaultAutocorrectFlags = 0x1BFF;
inline constexpr int kAutocorrectLanguages = 147;  // primary languages 0-146

enum : int { kLangFrench = 12, kLangSpanish = 10, kLangEnglish = 9, kLangGerman = 7 };

// One line of the replace list: the text to replace and its replacement.
struct TReplaceText_Pair {
    std::u16string Replace;
    std::u16string With;
};
TReplaceText_Pair SplitReplaceLine(std::u16string_view line);

// The language-specific flags: the row of a language in the table, -1 for none; the names.
int LangFlagsRow(int language);
const std::vector<std::u16string>& LangFlagNames(int row);

class TAutocorrectLangOptions {
public:
    // From the built-in resources and, when storage is given, the user's settings.
    TAutocorrectLangOptions(int language, TSettingsStorage* storage);
    std::unique_ptr<TAutocorrectLangOptions> CreateCopy() const;
    void Assign(const TAutocorrectLangOptions& source);

    bool OrdinalsSorted = false;
    int Language = 0;
    std::vector<std::u16string> CapSentEx;  // sorted, ignoring case
    std::vector<std::u16string> OtherEx;    // sorted, ignoring case
    std::vector<std::u16string> RplcTxt;    // replace TAB with; sorted by the replace text
    int MaxReplaceLength = 0;
    // Replace texts decided in a document pass: 1 accept all, 2 reject all.
    std::map<std::u16string, int> ReplaceDecisions;
    bool ReplaceListChanged = false;
    bool OrdinalsUserDefined = false;
    std::vector<std::u16string> Ordinals;
    int LangFlagsIndex = -1;
    std::int32_t Flags = 0x7FFFFFFF;
    bool AllowQuotes = true;
    std::uint8_t Quotes = 0;  // 0 “ ” 1 « » 2 „ “ 3 » «
    std::u16string SL;        // sorted; 13 em dash, 14 en dash
    std::u16string SR;
    bool TwoSentSpcs = true;
    bool NonbrSpcs = true;

    void UpdateMaxReplaceLength();
    int FindReplaceKey(std::u16string_view text) const;
    TReplaceText_Pair GetReplacePair(int index) const;
    void SetReplacePair(const std::u16string& replace, const std::u16string& with);
    // The sorted index a line takes (or has) in RplcTxt.
    int ReplaceLineIndex(std::u16string_view line) const;
    void SortOrdinals();
    // The suffix of an ordinal word (start offset inside the word and length); length 0 none.
    void FindOrdinalSuffix(std::u16string_view word, int& suffixStart, int& suffixLength);
    // The built-in replace list of the language, sorted.
    std::vector<std::u16string> DefaultReplaceList() const;
    void RestoreDefaultReplaceList();
    bool IsException(std::u16string_view text) const;
    // Quotation classes under the style.
    bool IsOpeningQuote(char16_t c) const;
    bool IsClosingQuote(char16_t c) const;
    bool IsOpeningMark(char16_t c) const;
    bool IsClosingMark(char16_t c) const;

    void Save(TSettingsStorage& writer) const;
};

// The double quotation marks of a quote style (TAutocorrectLangOptions::Quotes, 0-3).
struct QuotePair {
    char16_t opening;
    char16_t closing;
};
QuotePair DoubleQuotesOfStyle(int style);

// The default smart-space sets of a language.
std::u16string DefaultSmartSpaceSet(int language, bool left);
// The printable members of the smart-space universe, with 13 and 14 for the dashes.
bool IsSmartSpaceUniverse(char16_t c);
bool IsSmartSpacePrintable(char16_t c);

// Adds or removes a list line keeping the order; for the case-insensitive exception lists.
void InsertSortedIgnoringCase(std::vector<std::u16string>& list, const std::u16string& line);
void SortReplaceList(std::vector<std::u16string>& list);
void SortIgnoringCase(std::vector<std::u16string>& list);

// Number part (decimal), whether it was Roman, suffix; true when both are non-empty.
bool SplitOrdinal(std::u16string_view text, bool romanAllowed, std::u16string& number, bool& roman,
                  std::u16string& suffix);

std::u16string ApplyFrenchLigatures(const TAutocorrectLangOptions& options, std::u16string_view text);
bool ExpandLigatures(const TAutocorrectLangOptions& options, std::u16string& word);
bool ExpandLigatures(const TAutocorrectLangOptions& options, std::string& word);  // code page 1252
bool SameTextForLanguage(std::u16string_view a, std::u16string_view b, const TAutocorrectLangOptions& options);
bool WordInList(const std::vector<std::u16string>& list, std::u16string_view text,
                const TAutocorrectLangOptions& options);
// The case rule between a typed text and a list text.
bool CaseRuleHolds(std::u16string_view typed, std::u16string_view listed);

// Expands the front coding of a built-in list (bytes 14-31 at the start of a line part
// repeat the start of the same part of the line before).
std::vector<std::string> ExpandFrontCoding(std::string_view text);

class TAutocorrectManager {
public:
    TAutocorrectManager();
    ~TAutocorrectManager();
    // Settings are read from this storage (the options holder's when not set).
    void SetStorage(TSettingsStorage* storage) { storage_ = storage; }
    TAutocorrectLangOptions& GetLangOptions(int language);
    void SaveAll(TSettingsStorage& writer);
    // Forgets the loaded languages (tests, a settings reload).
    void Clear();
    // Every language's ReplaceDecisions emptied.
    void ClearReplaceDecisions();
    const std::vector<std::unique_ptr<TAutocorrectLangOptions>>& Loaded() const { return languages_; }

private:
    TSettingsStorage& Storage();
    TSettingsStorage* storage_ = nullptr;
    std::vector<std::unique_ptr<TAutocorrectLangOptions>> languages_;
};

TAutocorrectManager& AutocorrectManager();
// Registers the manager's sections with the options holder and installs the services that
// other layers read the lists through (smart spacing, the spellchecker's AutoCorrect words).
void InstallAutocorrectManager();

}  // namespace proofing
