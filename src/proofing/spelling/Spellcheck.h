// One spellchecker for one language: its description file, its lexicons and the decision
// whether one word is correct. Words are 8-bit text in the ANSI code page of the language.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Types.h"
#include "proofing/spelling/Lexicon.h"

class TStrings;
class TStringList;
struct Hunhandle;

namespace proofing {

// Spelling option bits of the settings.
inline constexpr std::uint32_t kSpellIgnoreCapitalized = 0x01;
inline constexpr std::uint32_t kSpellIgnoreAllCaps = 0x02;
inline constexpr std::uint32_t kSpellIgnoreNumbers = 0x04;
inline constexpr std::uint32_t kSpellIgnoreMixedCase = 0x08;
inline constexpr std::uint32_t kSpellIgnoreAddresses = 0x10;
inline constexpr std::uint32_t kSpellMatchCase = 0x20;
inline constexpr std::uint32_t kSpellReportDoubled = 0x40;
inline constexpr std::uint32_t kSpellAsYouType = 0x80;
inline constexpr std::uint32_t kSpellUnderline = 0x100;
inline constexpr std::uint32_t kSpellIgnoreOptions = kSpellIgnoreCapitalized | kSpellIgnoreAllCaps | kSpellIgnoreNumbers |
                                                     kSpellIgnoreMixedCase;

// Results of a check.
enum : int { kWordCorrect = 0, kWordChangeAll = 1, kWordMisspelled = 2 };

// What the spellchecker asks of AutoCorrect's language lists; installed by the AutoCorrect
// manager at start-up. Without one, no AutoCorrect words take part.
class TSpellAutocorrectSource {
public:
    virtual ~TSpellAutocorrectSource() = default;
    // True once after each recomputation of the language's replace list.
    virtual bool TakeReplaceListChanged(DWORD language) = 0;
    // Replace pairs (replaced text, replacement), 8-bit text in the language's code page.
    virtual std::vector<std::pair<std::string, std::string>> ReplacePairs(DWORD language) = 0;
    // The words of the capital-after-sentence and other exception lists.
    virtual std::vector<std::string> ExceptionWords(DWORD language) = 0;
    // French: whether capitals without accents are accepted (checks run as 3084).
    virtual bool AcceptsUnaccentedCapitals(DWORD language) = 0;
    // A suggestion with its ligatures put back as AutoCorrect makes them (oe to the joined
    // letter and so on), 8-bit text in the language's code page.
    virtual std::string RestoreLigatures(DWORD language, const std::string& word) {
        (void)language;
        return word;
    }
    // Whether the word (8-bit text in the language's code page) is an ordinal of the language's
    // AutoCorrect list, a number with its suffix.
    virtual bool IsOrdinal(DWORD language, const std::string& word) {
        (void)language;
        (void)word;
        return false;
    }
    // Whether AutoCorrect replaces typed double quotes in the language; when it does, the
    // opening and closing marks of its quote style, 8-bit text in the language's code page.
    virtual bool DoubleQuoteMarks(DWORD language, std::string& opening, std::string& closing) {
        (void)language;
        (void)opening;
        (void)closing;
        return false;
    }
};
void SetSpellAutocorrectSource(TSpellAutocorrectSource* source);
TSpellAutocorrectSource* GetSpellAutocorrectSource();

class TWordCompletionData;

struct TLexiconSlot {
    std::u16string Path;
    TSpellcheckLexicon* Lexicon = nullptr;
};

class TSpellchecker {
public:
    TSpellchecker(std::u16string descriptionPath, TLexiconCache& cache);
    ~TSpellchecker();
    TSpellchecker(const TSpellchecker&) = delete;
    TSpellchecker& operator=(const TSpellchecker&) = delete;

    int PhraseSpan = 3;
    bool Utf8Words = true;
    std::u16string FileName;
    bool DescriptionLoaded = false;
    bool Initialized = false;
    bool DescriptionModified = false;
    bool UsesHunspell = false;
    DWORD Language = 0;
    bool CollectWords = true;
    // Set by a caller asking for the suggestions of a word of the document while that word
    // stands between plain double quotes (StandsBetweenPlainQuotes): a split at a double quote
    // then keeps the plain mark.
    bool WordInPlainQuotes = false;
    // The words and word sequences the user typed (word completion), read from the ".cache"
    // file beside the description on a worker thread once the spellchecker is first
    // initialised; null until the description is read.
    std::unique_ptr<TWordCompletionData> Completion;
    // The language lists (word characters, common words, determiners) and the typed words are
    // read on the first initialisation: listing a hundred spellcheckers reads their
    // descriptions only.
    bool LanguageListsLoaded = false;
    bool CompletionRequested = false;
    // The description path with the extension ".cache".
    std::u16string CompletionCacheName() const;
    // The spelling option bits in force (the manager copies them from the settings).
    std::uint32_t SCFlags = kSpellMatchCase;
    std::vector<TLexiconSlot> FixedLexicons;
    std::vector<TLexiconSlot> EditableLexicons;
    // The lexicons consulted, in lookup order.
    std::vector<TSpellcheckLexicon*> Lexicons;
    std::unique_ptr<TSpellcheckLexicon> IgnoreAllList;
    std::unique_ptr<TSpellcheckLexicon> AutocorrectExceptions;
    std::unique_ptr<TSpellcheckLexicon> AutocorrectEntries;
    // Words chosen for Change All: Words (case-sensitive) with the index into Replacements.
    std::unique_ptr<TSpellcheckLexicon> ChangeAllList;
    // Hyphenated tokens already decided: checked as one word, or split into their parts.
    std::set<std::string> CompoundsWhole;
    std::set<std::string> CompoundsSplit;
    // CheckedCorrect's answers by text, language and case matching (bounded; a full memo starts
    // over).
    std::unordered_map<std::string, bool> CheckedAnswers;
    // SpellcheckWord's answers for words it found not correct, asked without suggestions, by
    // word, language and case matching (bounded; a full memo starts over). Cleared with the
    // other word caches.
    std::unordered_map<std::string, int> MisspeltAnswers;
    // The language's word characters (8-bit), each once.
    std::string WordChars;
    // Built-in common words, sorted (English only).
    std::vector<std::string> PriorityWords;
    // English endings never offered as a separate word.
    std::vector<std::string> NonSplitSuffixes;
    // Words after which a singular or a plural noun follows, sorted (English and French).
    std::vector<std::string> SingularDeterminers;
    std::vector<std::string> PluralDeterminers;
    // Memo of dictionary forms by lower-case word: the form and whether it was only the word as
    // given (not found in the lexicons); valid for the manager's generation FormsGeneration.
    std::map<std::string, std::pair<std::string, bool>> DictionaryForms;
    std::int32_t FormsGeneration = 0;
    // Words found correct, sorted, one list per first byte.
    std::array<std::vector<std::string>, 256> KnownWords;
    // Asked when a lexicon cannot be loaded: keep it in the description (true) or drop it.
    // Unset: kept.
    std::function<bool(const std::u16string& path)> AskRetainLexicon;
    // Settles the capitalization of a word added to a user dictionary; empty when cancelled.
    // Unset: the word as given.
    std::function<std::string(const std::string& word)> ChooseWordCase;
    // The hunspell engine of a hunspell spellchecker while initialized, with the encoding its
    // dictionary names (its "SET" line) and the lexicon object that stands for the dictionary.
    Hunhandle* HunspellHandle = nullptr;
    std::string HunspellEncoding;
    std::unique_ptr<TSpellcheckLexicon> HunspellLexicon;
    int LastUserDictionary = 0;
    // Edits a word list in the string-list editor (caption, label); false when cancelled. Unset:
    // nothing is edited.
    std::function<bool(const std::u16string& caption, const std::u16string& label, TStrings& words,
                       const std::u16string& preset)>
        EditWordList;
    // Told after a user dictionary or the Ignore All list changed (the manager raises its
    // generation and the active document repaints its misspellings); shared is false when only
    // this spellchecker's own list changed, whose answers it has already let go.
    std::function<void(bool shared)> DictionariesChanged;
    // Told when a modified user dictionary could not be written back.
    std::function<void(const std::u16string& path)> ReportWriteError;

    // The folder the description's lexicon names are resolved against.
    std::u16string Folder() const;
    // Reads the description; false (and nothing kept) when it is not a spellchecker or
    // cannot be read. Lexicon names that are not plain file names are dropped.
    bool LoadDescription();
    // Replaces the description file with the current state; false when it cannot be written.
    bool SaveDescription();
    // Waits until the typed words have been read (before the dictionaries' files are touched).
    void WaitForCompletionLoader();
    void Initialize();
    void Uninitialize();
    // Initialised afresh (after settings or dictionaries changed); the Ignore All words stay.
    void Reload();

    // 0 correct, 1 in the Change All list, 2 misspelled; position −1 for none.
    int SpellcheckWord(std::string word, int position, bool useCache, TStrings* suggestions, DWORD language);
    void CheckWord(const std::string& word, int position, int& result, TStrings* suggestions, DWORD language);
    // Whether CheckWord finds the text correct, remembered until the word caches are cleared:
    // the phrases around a misspelt word are asked for again wherever the word recurs.
    bool CheckedCorrect(const std::string& text, DWORD language);
    // Whether a text with a space in it can be correct at all: false when no lexicon, user
    // dictionary or AutoCorrect list holds an entry with a space (or a no-break space), no
    // hunspell engine answers and the Change All list is empty. Worked out again once the word
    // caches are cleared.
    bool MayHoldPhrases();
    void IgnoreAll(const std::string& word);
    // Hunspell's own suggestions for the word (8-bit text of the language); none without the
    // engine.
    std::vector<std::string> HunspellSuggestions(const std::string& word) const;
    // Adds the word (possessive ending stripped, its case settled by ChooseWordCase) to user
    // dictionary index; −1 first creates the next "My Dictionary %d.tlx". False when the
    // case choice was cancelled or no dictionary could be had.
    bool AddToUserDictionary(const std::string& word, int index);
    // Opens user dictionary index (−1 first creates the next one) in the word-list editor;
    // false when there is none or the edit was cancelled.
    bool EditUserDictionary(int index, const std::u16string& preset = {});
    // Text of the language's ANSI code page from and to UTF-16.
    std::string ToAnsi(std::u16string_view text) const;
    std::u16string ToWide(std::string_view text) const;
    // Kind 0 fixed, 1 editable, 2 editable with the file created when missing. Nothing when
    // the path is listed already.
    void AddLexicon(const std::u16string& path, int kind);
    void RemoveLexicon(int index, bool editable);
    // Raises PhraseSpan to the number of spaces of a phrase, at most 11.
    void NotePhrase(const std::string& text);
    void ClearWordCaches();
    // Lets go of the answers a word added to a list can change: the misspelt words, the phrases
    // and the hyphenated words; the words known to be correct stay so.
    void ClearMisspeltAnswers();
    bool IsWordChar(char c) const { return WordChars.find(c) != std::string::npos; }
    // The form in which the lexicons hold the word (a proper name keeps its capital); generation
    // is the manager's, and a new one empties the memo.
    std::string GetDictionaryForm(const std::string& word, std::int32_t generation);

private:
    // The key of the answer memos: the text, the language and the case option.
    std::string AnswerKey(const std::string& text, DWORD language) const;
    bool ChangeAllActive() const;
    // MayHoldPhrases' answer while no word list changed: -1 not yet known.
    int holdsPhrases_ = -1;
    // SpellcheckWord without its last answer.
    int SpellcheckWordAnew(std::string word, int position, bool useCache, TStrings* suggestions, DWORD language);
    // Counts the emptyings of the word caches: an answer given before one is stale.
    std::uint32_t cacheGeneration_ = 0;
    // SpellcheckWord's last answer asked with the caches and without suggestions: a word is
    // asked about when it is taken out of the text and again when it is checked.
    struct LastAnswer {
        std::string word;
        DWORD language = 0;
        std::uint32_t flags = 0;
        std::uint32_t generation = 0;
        int result = 0;
        bool valid = false;
    } lastAnswer_;
    bool Lookup(const std::string& word, TStrings* suggestions, DWORD language);
    bool LookupPlain(const std::string& word, TStrings* suggestions, DWORD language);
    bool LookupList(const TSpellcheckLexicon& lexicon, const std::string& word, TStrings* suggestions);
    bool LookupPacked(const TSpellcheckLexicon& lexicon, const std::string& word) const;
    bool LookupHunspell(const std::string& word) const;
    bool InitializeHunspell();
    bool IsNegative(const std::string& word) const;
    void RebuildAutocorrectEntries();
    void LoadLexicons(std::vector<TLexiconSlot>& slots, bool editable);
    // Word characters, priority words and determiners of the language.
    void LoadLanguageLists();
    // The language lists and the typed words, once per description read.
    void LoadLanguageData();
    // Writes a user dictionary the user changed straight away; a failure is reported.
    void WriteUserDictionary(TSpellcheckLexicon& dictionary);

    TLexiconCache& cache_;
};

// The program-wide scratch list: suggestions asked for with it come as found, without case
// adaptation, ranking or trimming.
TStringList& ScratchSuggestions();

// The plain capital of an accented capital vowel of code page 1252 (grave, acute or circumflex);
// 0 for any other character.
char UnaccentedCapital(char c);

// The language of a description file, 0 when it is no spellchecker or cannot be read.
DWORD ReadDescriptionLanguage(const std::u16string& path);
// The word characters of a language by its ANSI code page.
std::string LanguageWordChars(DWORD language);

// Where a hunspell dictionary named in a description is read from: the spellcheck folder when
// it holds the file, else the system's folder of hunspell dictionaries. Empty when neither has it.
std::u16string HunspellDictionaryPath(const std::u16string& folder, const std::u16string& name);

// A chain of single characters each followed by "." or "-" and ending with "." (U.S., e.g.),
// leading "-", "." and quotes and trailing "-" and quotes aside.
bool IsInitialism(std::string_view text);

// Whether typed word T matches lexicon word D in case (current comparison locale).
bool CaseMatches(std::string_view typed, std::string_view stored);
// The value of a Roman numeral in C D I L M V X, 0 when the text is not one.
int RomanNumeralValue(std::string_view text);

}  // namespace proofing
