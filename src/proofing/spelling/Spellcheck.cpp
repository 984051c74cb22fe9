/*
 * Decides whether a word is spelled correctly in one language and, on request, suggests
 * replacements. A TSpellchecker reads its description file into two groups of lexicon slots;
 * Initialize then loads these through the shared cache, or starts hunspell, and collects them in
 * Lexicons. A check runs from SpellcheckWord through SpellcheckWordAnew, which normalises the word
 * and applies the ignore options, to CheckWord and then Lookup, which goes through Lexicons in
 * order. Several memos keep answers between checks, so code that changes a word list has to clear
 * them and raise cacheGeneration_. Loading, dictionary editing and the language's own word lists
 * are handled here too.
 */
#include "proofing/spelling/Spellcheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include <hunspell.h>
#include <iconv.h>

#include "framework/CodePages.h"
#include "framework/FileUtils.h"
#include "framework/StringLists.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "framework/base/Consts.h"
#include "platform/Nls.h"
#include "proofing/spelling/Suggestions.h"
#include "proofing/autocorrect/WordCompletion.h"
#include "proofing/spelling/WordForms.h"
#include "shell/settings/IniFile.h"
#include "platform/ServicePorts.h"

namespace proofing {

namespace {

// Shared by the spellcheckers and not owned here. It stays null until SetSpellAutocorrectSource is
// called, so its users test it first and do without AutoCorrect when it is missing.
TSpellAutocorrectSource* autocorrectSource = nullptr;

// The character code that stands for a non-breaking hyphen in checked text; SpellcheckWordAnew
// turns it into '-' so that lexicon entries match.
constexpr char kSpellcheckNonBreakingHyphen = 12;
// The highest Roman numeral accepted without a lexicon entry: "MMD" (2500) passes, while "MMDI"
// (2501) has to be found in a lexicon.
constexpr int kMaxRomanValue = 2500;
constexpr int kMaxLexiconKeys = 1000;
// Bounds the accent trials in Lookup: four vowels with four forms each make 256 spellings, one of
// which is the word itself, so at most 255 further lookups.
constexpr int kMaxAccentedVowels = 4;

// The built-in lexicons a language gets when all of their files are in the folder.
std::vector<std::u16string> BuiltInLexicons(DWORD language) {
    switch (language) {
    case 1033:
        return {u"english.zlx", u"us.zlx"};
    case 2057:
        return {u"english.zlx", u"uk.zlx"};
    case 1036:
        return {u"fran\u00E7ais.zlx"};
    default:
        return {};
    }
}

// The built-in lexicons a spellchecker reads when the folder holds them, without needing them:
// the known misspellings, whose corrections come first among the suggestions.
std::vector<std::u16string> OptionalBuiltInLexicons(DWORD language) {
    if (language == 1033 || language == 2057) return {u"english-misspellings.zlx"};
    return {};
}

// True for an empty word as well; SpellcheckWordAnew has already answered that case before it
// asks.
bool AllDigitsHyphensStops(const std::string& word) {
    return std::all_of(word.begin(), word.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

bool HasDigit(const std::string& word) {
    return std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Debian's hunspell dictionary packages install here.
constexpr char16_t kSystemHunspellFolder[] = u"/usr/share/hunspell/";

// The iconv name of a hunspell "SET" encoding.
std::string IconvEncodingName(std::string set) {
    // Upper case first, so the prefix tests below work whatever case the affix file uses:
    // "microsoft-cp1251" becomes "CP1251" and "iso8859-2" becomes "ISO-8859-2". Names that match
    // no rule pass through in capitals.
    for (char& c : set) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (set.rfind("MICROSOFT-", 0) == 0) return set.substr(10);
    if (set.rfind("ISO8859-", 0) == 0) return "ISO-8859-" + set.substr(8);
    if (set == "TIS620-2533") return "TIS-620";
    return set;
}

// UTF-8 text in the 8-bit encoding; false when a character has no place in it.
bool Utf8ToEncoding(const std::string& text, const std::string& encoding, std::string& out) {
    iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string input = text;
    // Four output bytes for each input byte plus a margin, so that iconv does not stop for lack of
    // room; the string is cut to the bytes really written at the end.
    out.assign(text.size() * 4 + 4, '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // A character the encoding lacks makes iconv fail, and input left over counts as failure too.
    // The content of out is then meaningless, and callers drop the word instead of asking hunspell
    // about a mangled one.
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) return false;
    out.resize(out.size() - outLeft);
    return true;
}

// The four forms of an unaccented capital vowel in code page 1252 (itself first, then the grave,
// acute and circumflex capitals); null for any other character.
const char* VowelForms(char c) {
    // The order is relied on: index 0 is the letter itself, so a digit 0 in the accent trials of
    // Lookup leaves that vowel as typed.
    switch (c) {
    case 'A': return "A\xC0\xC1\xC2";
    case 'E': return "E\xC8\xC9\xCA";
    case 'I': return "I\xCC\xCD\xCE";
    case 'O': return "O\xD2\xD3\xD4";
    case 'U': return "U\xD9\xDA\xDB";
    default: return nullptr;
    }
}

}  // namespace

char UnaccentedCapital(char c) {
    // The test for c != 0 is needed because strchr also matches the terminating zero of the
    // string, which would report 'A' for a null character. The base letter itself gives 0, since
    // it carries no accent to remove.
    for (char base : {'A', 'E', 'I', 'O', 'U'})
        if (c != 0 && c != base && std::strchr(VowelForms(base), c)) return base;
    return 0;
}

std::u16string HunspellDictionaryPath(const std::u16string& folder, const std::u16string& name) {
    if (name.empty() || !IsPlainLexiconName(WideToUtf8(name))) return {};
    // A dictionary in the spellchecker's own folder wins over one of the same name installed for
    // the system. An empty result means that neither exists.
    if (FileExistsW(folder + name)) return folder + name;
    const std::u16string system = std::u16string(kSystemHunspellFolder) + name;
    return FileExistsW(system) ? system : std::u16string();
}

void SetSpellAutocorrectSource(TSpellAutocorrectSource* source) { autocorrectSource = source; }
QUILLORA_SERVICE_PORT(SetSpellAutocorrectSource, autocorrectSource != nullptr);
TSpellAutocorrectSource* GetSpellAutocorrectSource() { return autocorrectSource; }

// Exact text matches at once and mixed case matches nothing else. A lower-case entry accepts the
// other casings, so stored "house" takes "House" and "HOUSE". A capitalised entry needs at least
// the capital: stored "Paris" takes "PARIS" but refuses "paris".
bool CaseMatches(std::string_view typed, std::string_view stored) {
    if (typed == stored) return true;
    if (IsMixedCase(typed)) return false;
    if (LowerCase(stored) == stored) return true;
    return IsCapitalizedText(stored) && (IsCapitalizedText(typed) || UpperCase(typed) == typed);
}

// Recognises single characters that are each followed by a stop or hyphen, ignoring quotes and
// marks around them. "U.S.A." and "J.-P." qualify; "U.S.A" fails because the last stop is missing,
// and "etc." fails because "t" directly follows "e".
bool IsInitialism(std::string_view text) {
    auto isQuote = [](char c) {
        switch (static_cast<unsigned char>(c)) {
        case '"': case '\'': case '`': case 0x84: case 0x91: case 0x92: case 0x93: case 0x94: case 0xAB: case 0xBB:
            return true;
        default:
            return false;
        }
    };
    auto isMark = [](char c) { return c == '-' || c == '.'; };
    while (!text.empty() && (isMark(text.front()) || isQuote(text.front()))) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '-' || isQuote(text.back()))) text.remove_suffix(1);
    // Closing quotes and hyphens were stripped above but stops were kept, so the final stop can be
    // required here.
    if (text.empty() || text.back() != '.') return false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || WordSeparators[c] || isMark(text[i])) return false;
        ++i;
        // Each character must be followed by a mark; the loop after this takes a run of marks as
        // one, which lets ".-" stand between two initials.
        if (i >= text.size() || !isMark(text[i])) return false;
        while (i < text.size() && isMark(text[i])) ++i;
    }
    return true;
}

// Returns 0 for anything that is not made wholly of capital numeral letters, and the caller reads
// 0 as "not a numeral". A letter before a larger one is subtracted: "XIV" gives 10 - 1 + 5 = 14.
// The order of the letters is not tested, so "IIII" counts as 4.
int RomanNumeralValue(std::string_view text) {
    auto value = [](char c) {
        switch (c) {
        case 'I': return 1;
        case 'V': return 5;
        case 'X': return 10;
        case 'L': return 50;
        case 'C': return 100;
        case 'D': return 500;
        case 'M': return 1000;
        default: return 0;
        }
    };
    if (text.empty()) return 0;
    int total = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int v = value(text[i]);
        if (v == 0) return 0;
        if (i + 1 < text.size() && value(text[i + 1]) > v) total -= v;
        else total += v;
    }
    return total;
}

// Only stores the path and the reference; nothing is read until LoadDescription or Initialize. The
// cache must outlive the spellchecker, because the destructor still returns lexicons to it.
TSpellchecker::TSpellchecker(std::u16string descriptionPath, TLexiconCache& cache)
    : FileName(std::move(descriptionPath)), cache_(cache) {}

// The lexicons go back to the cache first, then a changed description is written unless the cache
// forbids writing. The background loader is waited for last, before the members it works on are
// destroyed.
TSpellchecker::~TSpellchecker() {
    Uninitialize();
    if (DescriptionModified && !cache_.WritingDisabled) SaveDescription();
    if (Completion) Completion->WaitForLoader();
}

std::u16string TSpellchecker::CompletionCacheName() const { return ChangeFileExtW(FileName, u".cache"); }

std::u16string TSpellchecker::Folder() const { return ExtractFilePathW(FileName); }

// Returns false when the file names no language or reading throws; DescriptionLoaded then stays
// false, so the next Initialize tries again. It may also be called on a spellchecker in use: the
// slots are read afresh, while the loaded lexicons remain reachable through Lexicons until
// Uninitialize releases them.
bool TSpellchecker::LoadDescription() {
    DescriptionLoaded = false;
    try {
        TIniFile ini(FileName, false, false);
        ini.OpenSection("General");
        const DWORD language = static_cast<DWORD>(ini.ReadInteger("Language", 0, 0, 0xFFFF));
        if (language == 0) return false;
        Language = language;
        UsesHunspell = ini.ReadString("Engine", "") == "hunspell";
        Utf8Words = ini.ReadBool("UTF", true);
        CollectWords = ini.ReadBool("PowerTypeCollectsWords", true);
        auto readSection = [&](const char* section, std::vector<TLexiconSlot>& slots) {
            slots.clear();
            ini.OpenSection(section);
            const int count = ini.ReadInteger("Count", 0, 0, kMaxLexiconKeys);
            for (int i = 1; i <= count; ++i) {
                const std::string name = ini.ReadString("Lexicon" + std::to_string(i), "");
                // Names the test refuses are skipped, and the others are taken as files in the
                // description's own folder. A path listed twice gets one slot, so a lexicon is not
                // loaded twice from the same section.
                if (!IsPlainLexiconName(name)) continue;
                const std::u16string path = Folder() + Utf8ToWide(name);
                if (std::none_of(slots.begin(), slots.end(), [&](const TLexiconSlot& s) { return s.Path == path; }))
                    slots.push_back({path, nullptr});
            }
        };
        readSection("Fixed Lexicons", FixedLexicons);
        // A hunspell spellchecker reads its one dictionary only; the built-in lexicons would keep
        // it from initialising.
        const std::vector<std::u16string> builtIn = UsesHunspell ? std::vector<std::u16string>{} : BuiltInLexicons(Language);
        auto addFixed = [&](const std::u16string& name) {
            const std::u16string path = Folder() + name;
            if (std::none_of(FixedLexicons.begin(), FixedLexicons.end(),
                             [&](const TLexiconSlot& s) { return s.Path == path; }))
                FixedLexicons.push_back({path, nullptr});
        };
        // The built-in lexicons come as a set: with english.zlx present but us.zlx missing,
        // neither is added for language 1033. The optional misspellings are looked for only once
        // the set is complete. addFixed skips files the description already lists.
        if (!builtIn.empty() && std::all_of(builtIn.begin(), builtIn.end(),
                                            [&](const std::u16string& name) { return FileExistsW(Folder() + name); })) {
            for (const std::u16string& name : builtIn) addFixed(name);
            for (const std::u16string& name : OptionalBuiltInLexicons(Language))
                if (FileExistsW(Folder() + name)) addFixed(name);
        }
        readSection("Editable Lexicons", EditableLexicons);
    } catch (...) {
        return false;
    }
    // The language may have changed with the description, so the word lists and the completion
    // words have to be loaded again. The Completion object itself is kept when there is one.
    LanguageListsLoaded = false;
    DescriptionLoaded = true;
    DescriptionModified = false;
    if (!Completion) Completion = std::make_unique<TWordCompletionData>();
    CompletionRequested = false;
    // A spellchecker in use keeps its lists and typed words current.
    if (Initialized) LoadLanguageData();
    return true;
}

// Can be called repeatedly: two flags make sure the lists are built once and the loader is started
// once for each reading of the description.
void TSpellchecker::LoadLanguageData() {
    if (!LanguageListsLoaded) {
        LoadLanguageLists();
        LanguageListsLoaded = true;
    }
    // The typed words come in the background; readers wait for them.
    if (Completion && !CompletionRequested) {
        // Set even when there is no cache file, so a missing file is not looked for again on the
        // next call.
        CompletionRequested = true;
        const std::u16string cacheName = CompletionCacheName();
        if (FileExistsW(cacheName)) Completion->StartLoading(WideToUtf8(cacheName));
    }
}

void TSpellchecker::WaitForCompletionLoader() {
    if (Completion) Completion->WaitForLoader();
}

// Writes settings only where they differ from the defaults in LoadDescription (UTF on, collecting
// on, no lexicons), so the defaults on both sides must stay in step. After a failed save
// DescriptionModified keeps its value, which lets the destructor try again. The completion cache
// is written whatever the outcome.
bool TSpellchecker::SaveDescription() {
    TIniFile ini(FileName, false, true);
    ini.OpenSection("General");
    ini.WriteInteger("Language", static_cast<std::int32_t>(Language));
    if (UsesHunspell) ini.WriteString("Engine", "hunspell");
    if (!Utf8Words) ini.WriteInteger("UTF", 0);
    if (!CollectWords) ini.WriteInteger("PowerTypeCollectsWords", 0);
    auto writeSection = [&](const char* section, const std::vector<TLexiconSlot>& slots) {
        ini.OpenSection(section);
        if (!slots.empty()) ini.WriteInteger("Count", static_cast<std::int32_t>(slots.size()));
        // Keys are numbered from 1 without gaps, to match the loop that reads them, and hold the
        // file name without its folder.
        for (std::size_t i = 0; i < slots.size(); ++i)
            ini.WriteString("Lexicon" + std::to_string(i + 1), WideToUtf8(ExtractFileNameW(slots[i].Path)));
    };
    writeSection("Fixed Lexicons", FixedLexicons);
    writeSection("Editable Lexicons", EditableLexicons);
    const bool saved = ini.Save();
    if (saved) DescriptionModified = false;
    if (Completion) Completion->SaveCache(WideToUtf8(CompletionCacheName()));
    return saved;
}

void TSpellchecker::LoadLexicons(std::vector<TLexiconSlot>& slots, bool editable) {
    // Runs from the last slot to the first, so erasing slot k does not move the slots still to be
    // visited. As a result the lexicons stand in Lexicons in reverse slot order.
    for (std::size_t k = slots.size(); k-- > 0;) {
        LexiconResult result;
        TSpellcheckLexicon* lexicon = cache_.Acquire(slots[k].Path, Language, editable, PhraseSpan, result);
        if (!lexicon) {
            // Without a handler an unreadable lexicon stays listed. A dropped one changes the
            // description, which is then saved later.
            const bool retain = AskRetainLexicon ? AskRetainLexicon(slots[k].Path) : true;
            if (!retain) {
                slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(k));
                DescriptionModified = true;
                continue;
            }
            // A fixed lexicon that is kept stays in its slot with no lexicon, so the description
            // does not lose it. An editable one gets an empty list under the same path, so words
            // can still be added to it.
            if (!editable) continue;
            lexicon = cache_.AdoptEmptyList(slots[k].Path, Language);
        }
        slots[k].Lexicon = lexicon;
        Lexicons.push_back(lexicon);
    }
}

// Starts from a clean state and fills Lexicons in this order: hunspell or the fixed lexicons, the
// editable ones, the ignored words, the AutoCorrect exceptions. If the description or hunspell
// cannot be loaded, it returns with Initialized still false, and callers see no error other than
// that flag.
void TSpellchecker::Initialize() {
    Uninitialize();
    if (!DescriptionLoaded && !LoadDescription()) return;
    LoadLanguageData();
    if (UsesHunspell && !InitializeHunspell()) return;
    Initialized = true;
    NonSplitSuffixes.clear();
    if (PRIMARYLANGID(Language) == 9) NonSplitSuffixes = {"able", "hood", "ion", "ling", "mania", "ness", "ology", "phobia",
                                                    "ship", "some", "tropism"};
    if (!UsesHunspell) LoadLexicons(FixedLexicons, false);
    LoadLexicons(EditableLexicons, true);
    // The ignored words survive Uninitialize and therefore a Reload; the exceptions below are
    // built anew each time from the AutoCorrect source.
    if (!IgnoreAllList) IgnoreAllList = NewListLexicon(Language);
    Lexicons.push_back(IgnoreAllList.get());
    AutocorrectExceptions = NewListLexicon(Language);
    if (autocorrectSource) {
        for (const std::string& word : autocorrectSource->ExceptionWords(Language)) {
            // Exceptions that hold a space or other punctuation are left out: "approx." is taken,
            // "e. g." is not. Bytes from 0x80 up are accepted without asking isalnum, which need
            // not know the accented letters of the code page.
            const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
                const unsigned char u = static_cast<unsigned char>(c);
                return c == '.' || c == '-' || u >= 0x80 || std::isalnum(u);
            });
            if (!word.empty() && plain) AutocorrectExceptions->Words->Add(word);
        }
    }
    Lexicons.push_back(AutocorrectExceptions.get());
}

bool TSpellchecker::InitializeHunspell() {
    // A hunspell spellchecker reads exactly one dictionary, with its affix file beside it.
    if (FixedLexicons.size() != 1) return false;
    const std::u16string dictionary = HunspellDictionaryPath(Folder(), ExtractFileNameW(FixedLexicons[0].Path));
    if (dictionary.empty()) return false;
    const std::u16string affix = ChangeFileExtW(dictionary, u".aff");
    if (!FileExistsW(affix)) return false;
    // Hunspell takes the affix file first and the dictionary second.
    HunspellHandle = Hunspell_create(WideToUtf8(affix).c_str(), WideToUtf8(dictionary).c_str());
    if (!HunspellHandle) return false;
    const char* encoding = Hunspell_get_dic_encoding(HunspellHandle);
    // ISO8859-1 is assumed when the engine reports no encoding. The name matters only when
    // Utf8Words is off and words are converted for the engine.
    HunspellEncoding = IconvEncodingName(encoding && *encoding ? encoding : "ISO8859-1");
    // This lexicon holds no words. It gives the engine a place in Lexicons, where LookupPlain
    // recognises it by its address and asks hunspell instead. It belongs to the spellchecker and
    // must not be released to the cache.
    HunspellLexicon = std::make_unique<TSpellcheckLexicon>();
    HunspellLexicon->FileName = dictionary;
    HunspellLexicon->Language = Language;
    FixedLexicons[0].Lexicon = HunspellLexicon.get();
    Lexicons.push_back(HunspellLexicon.get());
    return true;
}

// Converts the word from the language's code page to what the engine reads, and each suggestion
// back again. The result is empty without an engine, or when the word cannot be written in the
// dictionary's encoding.
std::vector<std::string> TSpellchecker::HunspellSuggestions(const std::string& word) const {
    std::vector<std::string> out;
    if (!HunspellHandle) return out;
    const unsigned codePage = CodePageOfLocale(Language);
    const std::string utf8 = WideToUtf8(AnsiToWideCP(word, codePage));
    std::string asked = utf8;
    if (!Utf8Words && !Utf8ToEncoding(utf8, HunspellEncoding, asked)) return out;
    char** list = nullptr;
    const int count = Hunspell_suggest(HunspellHandle, &list, asked.c_str());
    for (int i = 0; i < count; ++i) {
        std::string text = list[i];
        if (!Utf8Words) {
            std::string back;
            iconv_t cd = iconv_open("UTF-8", HunspellEncoding.c_str());
            if (cd == reinterpret_cast<iconv_t>(-1)) continue;
            back.assign(text.size() * 4 + 4, '\0');
            char* in = text.data();
            std::size_t inLeft = text.size();
            char* dst = back.data();
            std::size_t outLeft = back.size();
            const std::size_t done = iconv(cd, &in, &inLeft, &dst, &outLeft);
            iconv_close(cd);
            // A suggestion that cannot be converted is left out; the rest of the list is still
            // used.
            if (done == static_cast<std::size_t>(-1) || inLeft != 0) continue;
            back.resize(back.size() - outLeft);
            text = back;
        }
        out.push_back(ToAnsi(Utf8ToWide(text)));
    }
    // The strings belong to hunspell and must go back through its own function. They are copied
    // into out before this.
    if (list) Hunspell_free_list(HunspellHandle, &list, count);
    return out;
}

bool TSpellchecker::LookupHunspell(const std::string& word) const {
    if (!HunspellHandle) return false;
    const std::string utf8 = WideToUtf8(AnsiToWideCP(word, CodePageOfLocale(Language)));
    if (Utf8Words) return Hunspell_spell(HunspellHandle, utf8.c_str()) != 0;
    // Without UTF-8 the engine takes the words in its dictionary's own 8-bit encoding.
    std::string encoded;
    // A word with a character outside the dictionary's encoding cannot be in the dictionary, so it
    // counts as not found.
    if (!Utf8ToEncoding(utf8, HunspellEncoding, encoded)) return false;
    return Hunspell_spell(HunspellHandle, encoded.c_str()) != 0;
}

// The engine is destroyed even when initialisation did not finish. For an initialised spellchecker
// the lexicons are then given back, the slots emptied and the memos cleared. Calling it twice does
// no harm, because the second call finds no handle and Initialized false.
void TSpellchecker::Uninitialize() {
    if (HunspellHandle) {
        Hunspell_destroy(HunspellHandle);
        HunspellHandle = nullptr;
    }
    if (!Initialized) {
        HunspellLexicon.reset();
        return;
    }
    for (TSpellcheckLexicon* lexicon : Lexicons) {
        // Lists the spellchecker owns itself did not come from the cache and must not be released
        // to it.
        if (lexicon == IgnoreAllList.get() || lexicon == AutocorrectExceptions.get() ||
            lexicon == AutocorrectEntries.get() || lexicon == HunspellLexicon.get())
            continue;
        // The path is copied before the release, since the lexicon may be gone by the time an
        // error is reported.
        const std::u16string path = lexicon->FileName;
        if (!cache_.Release(lexicon) && ReportWriteError) ReportWriteError(path);
    }
    Lexicons.clear();
    for (TLexiconSlot& slot : FixedLexicons) slot.Lexicon = nullptr;
    for (TLexiconSlot& slot : EditableLexicons) slot.Lexicon = nullptr;
    // Reset only after the loop above, which compares against this pointer to tell the hunspell
    // entry from cached lexicons.
    HunspellLexicon.reset();
    ClearWordCaches();
    Initialized = false;
}

void TSpellchecker::Reload() {
    if (!Initialized) return;
    Uninitialize();
    Initialize();
}

// Needed when a word may have become wrong, for instance after a lexicon is removed. If words can
// only have become correct, ClearMisspeltAnswers is enough and keeps the costly list of known
// words.
void TSpellchecker::ClearWordCaches() {
    for (auto& list : KnownWords) list.clear();
    ClearMisspeltAnswers();
}

void TSpellchecker::ClearMisspeltAnswers() {
    CompoundsWhole.clear();
    CompoundsSplit.clear();
    CheckedAnswers.clear();
    MisspeltAnswers.clear();
    // Minus one means "not worked out yet" and makes MayHoldPhrases look again. The new generation
    // outdates lastAnswer_, which is compared by number and not cleared.
    holdsPhrases_ = -1;
    ++cacheGeneration_;
}

void TSpellchecker::IgnoreAll(const std::string& word) {
    if (!IgnoreAllList) IgnoreAllList = NewListLexicon(Language);
    // Stored in normalised form, and added once however often the user ignores the same word.
    const std::string normalized = NormalizeWord(word, Language, true);
    int index;
    if (!IgnoreAllList->Words->Find(normalized, index)) IgnoreAllList->Words->Add(normalized);
    // An entry with a leading hyphen marks its word wrong: then the correct words go too.
    if (normalized.empty() || normalized[0] == '-')
        ClearWordCaches();
    else
        ClearMisspeltAnswers();
    // The argument is false here and true after a user dictionary was changed, so the handler can
    // tell the two apart. The memos are already cleared, so a recheck started by the handler gets
    // fresh answers.
    if (DictionariesChanged) DictionariesChanged(false);
}

// Widens the number of neighbours tried for phrases when a longer entry arrives: "in spite of" has
// two spaces and needs a span of 2. The span is not reduced when entries go, and this method
// raises it to 11 at most.
void TSpellchecker::NotePhrase(const std::string& text) {
    const int spaces = static_cast<int>(std::count(text.begin(), text.end(), ' '));
    if (spaces > PhraseSpan) PhraseSpan = std::min(11, spaces);
}

// Kind 0 adds a fixed lexicon, any other kind an editable one. Kind 2 asks the cache for an
// editable lexicon even if the file does not exist yet, which is how new user dictionaries are
// made. A path already listed in either group changes nothing. Before Initialize just the slot is
// added, and its lexicon is loaded later.
void TSpellchecker::AddLexicon(const std::u16string& path, int kind) {
    auto listed = [&](const std::vector<TLexiconSlot>& slots) {
        return std::any_of(slots.begin(), slots.end(), [&](const TLexiconSlot& s) { return s.Path == path; });
    };
    if (listed(FixedLexicons) || listed(EditableLexicons)) return;
    const bool editable = kind != 0;
    std::vector<TLexiconSlot>& slots = editable ? EditableLexicons : FixedLexicons;
    LexiconResult result;
    // A missing editable file is created empty by the loading itself.
    TSpellcheckLexicon* lexicon =
        Initialized ? cache_.Acquire(path, Language, editable && (kind == 2 || FileExistsW(path)), PhraseSpan, result)
                    : nullptr;
    slots.push_back({path, lexicon});
    if (lexicon) Lexicons.push_back(lexicon);
    // Words found misspelled may be in the new lexicon.
    ClearWordCaches();
    DescriptionModified = true;
}

void TSpellchecker::RemoveLexicon(int index, bool editable) {
    std::vector<TLexiconSlot>& slots = editable ? EditableLexicons : FixedLexicons;
    if (index < 0 || index >= static_cast<int>(slots.size())) return;
    // The hunspell lexicon leaves the search order but is not released, because HunspellLexicon
    // owns it and frees it in Uninitialize.
    if (TSpellcheckLexicon* lexicon = slots[index].Lexicon; lexicon && lexicon == HunspellLexicon.get()) {
        std::erase(Lexicons, lexicon);
    } else if (lexicon) {
        // Taken out of Lexicons before the release, so that no lookup can reach a lexicon the
        // cache may have freed.
        std::erase(Lexicons, lexicon);
        const std::u16string path = lexicon->FileName;
        if (!cache_.Release(lexicon) && ReportWriteError) ReportWriteError(path);
    }
    slots.erase(slots.begin() + index);
    // Words known to be correct may have been found in this lexicon alone, so the known words are
    // dropped as well.
    ClearWordCaches();
    DescriptionModified = true;
}

// A negative index creates a new user dictionary first and remembers it as the last one used.
// Returns false when the index is out of range, the dictionary is not a loaded word list, or no
// word is left after normalising and choosing the case.
bool TSpellchecker::AddToUserDictionary(const std::string& word, int index) {
    if (index < 0) {
        AddLexicon(NewUserDictionaryName(Folder()), 2);
        index = static_cast<int>(EditableLexicons.size()) - 1;
        LastUserDictionary = index;
    }
    if (index < 0 || index >= static_cast<int>(EditableLexicons.size())) return false;
    TSpellcheckLexicon* dictionary = EditableLexicons[index].Lexicon;
    if (!dictionary || !dictionary->IsList || !dictionary->Words) return false;
    std::string entry = NormalizeWord(word, Language, true);
    // The handler may change the entry or empty it; an empty entry ends the call with nothing
    // added.
    if (ChooseWordCase) entry = ChooseWordCase(entry);
    if (entry.empty()) return false;
    dictionary->Words->Add(entry);
    dictionary->Modified = true;
    WriteUserDictionary(*dictionary);
    NotePhrase(entry);
    // Cleared before the handler below runs, so that a recheck it starts already sees the new
    // word.
    ClearWordCaches();
    if (DictionariesChanged) DictionariesChanged(true);
    return true;
}

void TSpellchecker::WriteUserDictionary(TSpellcheckLexicon& dictionary) {
    // Still marked modified after a failure: the release tries again.
    if (!cache_.WriteBack(dictionary) && ReportWriteError) ReportWriteError(dictionary.FileName);
}

// As in AddToUserDictionary, a negative index makes a new dictionary, and it does so before the
// dialog opens, so the dictionary stays listed if the user cancels. A cancelled dialog returns
// false without marking or writing the list.
bool TSpellchecker::EditUserDictionary(int index, const std::u16string& preset) {
    if (index < 0) {
        AddLexicon(NewUserDictionaryName(Folder()), 2);
        index = static_cast<int>(EditableLexicons.size()) - 1;
        LastUserDictionary = index;
    }
    if (index < 0 || index >= static_cast<int>(EditableLexicons.size()) || !EditWordList) return false;
    TSpellcheckLexicon* dictionary = EditableLexicons[static_cast<std::size_t>(index)].Lexicon;
    if (!dictionary || !dictionary->IsList || !dictionary->Words) return false;
    const std::u16string name = ExtractFileNameW(EditableLexicons[static_cast<std::size_t>(index)].Path);
    if (!EditWordList(u"Dictionary \"" + name + u"\"", u"&Words:", *dictionary->Words, preset)) return false;
    // Editing can bring in several phrases at once, so the whole list is measured again.
    for (int i = 0; i < dictionary->Words->Count(); ++i) NotePhrase(dictionary->Words->Get(i));
    dictionary->Modified = true;
    WriteUserDictionary(*dictionary);
    ClearWordCaches();
    if (DictionariesChanged) DictionariesChanged(true);
    return true;
}

std::string TSpellchecker::ToAnsi(std::u16string_view text) const { return WideToAnsiCP(text, CodePageOfLocale(Language)); }
std::u16string TSpellchecker::ToWide(std::string_view text) const { return AnsiToWideCP(text, CodePageOfLocale(Language)); }

// Puts a memo of one answer in front of SpellcheckWordAnew, for the same word asked several times
// in a row. It is used only without suggestions and while no Change All words exist. The flags are
// part of the comparison because the ignore options alter the answer.
int TSpellchecker::SpellcheckWord(std::string word, int position, bool useCache, TStrings* suggestions,
                                  DWORD language) {
    // French answers also follow an AutoCorrect option: they are not kept here.
    const bool remember = useCache && !suggestions && PRIMARYLANGID(language) != 12 && !ChangeAllActive();
    if (!remember) return SpellcheckWordAnew(std::move(word), position, useCache, suggestions, language);
    LastAnswer& last = lastAnswer_;
    if (last.valid && last.language == language && last.flags == SCFlags && last.word == word) {
        // A changed AutoCorrect list empties the misspelt answers.
        if (last.result != kWordCorrect) RebuildAutocorrectEntries();
        if (last.generation == cacheGeneration_) return last.result;
    }
    // The word is passed as a copy because it is stored as the memo's key afterwards. The
    // generation is read after the check, which may itself raise it by rebuilding the AutoCorrect
    // entries.
    const int result = SpellcheckWordAnew(word, position, true, nullptr, language);
    last = LastAnswer{std::move(word), language, SCFlags, cacheGeneration_, result, true};
    return result;
}

// Normalises the word, applies the ignore options, asks CheckWord, and then tries a failed word
// again without its possessive ending. With useCache the correct words go to KnownWords, and
// misspelled ones to MisspeltAnswers if no suggestions were wanted.
int TSpellchecker::SpellcheckWordAnew(std::string word, int position, bool useCache, TStrings* suggestions,
                                      DWORD language) {
    if (word.empty()) return kWordCorrect;
    // A word of plain ASCII letters and digits is as typed after the normalisation below: a word
    // known to be correct is answered at once.
    const auto plain = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    if (useCache && std::all_of(word.begin(), word.end(), plain)) {
        const auto& known = KnownWords[static_cast<unsigned char>(word[0])];
        if (std::binary_search(known.begin(), known.end(), word)) return kWordCorrect;
    }
    ScopedCompareLocale locale(Language);
    char apostrophe = '\'';
    // Runs from the end, so with mixed apostrophes the one kept is the first in the word. The
    // suggestions are given this apostrophe again at the end.
    for (std::size_t i = word.size(); i-- > 0;) {
        if (word[i] == kSpellcheckNonBreakingHyphen) {
            word[i] = '-';
        } else if (IsApostropheChar(word[i], Language)) {
            apostrophe = word[i];
            word[i] = '\'';
        }
    }
    const DWORD primary = PRIMARYLANGID(Language);
    const bool ligaturesExpanded = (primary == 9 || primary == 12) && ExpandLigatures(word);

    const auto first = static_cast<unsigned char>(word[0]);
    // Asked again because normalising may have changed the word: one typed with a curly apostrophe
    // is stored with a plain one. The lists are split by first byte and kept sorted for the binary
    // search.
    if (useCache && std::binary_search(KnownWords[first].begin(), KnownWords[first].end(), word)) return kWordCorrect;
    // Words passed by the options from here on return before the word is stored in KnownWords, so
    // switching an option off later does not leave them marked as known.
    if ((SCFlags & kSpellIgnoreCapitalized) && IsUpperChar(word[0])) return kWordCorrect;
    if ((SCFlags & kSpellIgnoreAllCaps) && UpperCase(word) == word) return kWordCorrect;
    if (AllDigitsHyphensStops(word)) return kWordCorrect;
    if ((SCFlags & kSpellIgnoreNumbers) && HasDigit(word)) return kWordCorrect;
    if ((SCFlags & kSpellIgnoreMixedCase) && IsMixedCase(word)) return kWordCorrect;

    // For French the answer follows the AutoCorrect option and not the variety of French asked
    // for: 3084 makes Lookup try accents on capital vowels, 1036 does not. Without a source it is
    // 1036.
    DWORD effective = language;
    if (PRIMARYLANGID(language) == 12)
        effective = autocorrectSource && autocorrectSource->AcceptsUnaccentedCapitals(language) ? 3084 : 1036;

    // A word found misspelled before gets the same answer until a word list changes: a pass
    // over a document meets the same names and typing errors again and again.
    constexpr std::size_t kMaxMisspeltAnswers = 1u << 16;
    const bool memo = useCache && !suggestions && !ChangeAllActive();
    std::string key;
    if (memo) {
        // Must come before the search, because a changed AutoCorrect list empties MisspeltAnswers.
        // The ignore options need no place in the key, as their words have returned already.
        RebuildAutocorrectEntries();
        key = AnswerKey(word, effective);
        if (const auto found = MisspeltAnswers.find(key); found != MisspeltAnswers.end()) return found->second;
    }

    int result = kWordMisspelled;
    CheckWord(word, position, result, suggestions, effective);

    const DWORD wordPrimary = PRIMARYLANGID(effective);
    // English (9) and Dutch (19) words may carry a possessive ending. "O'" in English is left out,
    // so it is not taken for the possessive of the letter O.
    if (result != kWordCorrect && (wordPrimary == 9 || wordPrimary == 19) &&
        !(wordPrimary == 9 && word.back() == '\'' && UpperCase(word.substr(0, word.size() - 1)) == "O")) {
        for (const char* e : kPossessiveEndings) {
            const std::string ending(e);
            if (wordPrimary == 19 && ending != "'s") continue;
            // Leaves at least one character for the base, since an empty base would count as
            // correct.
            if (ending.size() >= word.size()) continue;
            const std::string typed = word.substr(word.size() - ending.size());
            if (CompareStrLocaleIgnoreCase(typed, ending) != 0) continue;
            const std::string base = word.substr(0, word.size() - ending.size());
            // The base is checked as a word of its own: "Martha's" is judged by "Martha". With
            // suggestions wanted, the list is filled anew for the base and the ending is put back
            // below.
            result = SpellcheckWord(base, -1, useCache, suggestions, effective);
            const std::string after = typed.substr(1);
            const bool afterUpper = !after.empty() && UpperCase(after) == after;
            // An ending in capitals after a base that is not in capitals is an error of its own:
            // "Martha'S" is misspelled and gets "Martha's" as its first suggestion, whereas
            // "MARTHA'S" passes.
            if (result == kWordCorrect && ending.size() >= 2 && UpperCase(base) != base && afterUpper) {
                result = kWordMisspelled;
                if (suggestions) suggestions->Insert(0, base + apostrophe + ending.substr(1));
            } else if (result != kWordCorrect && suggestions) {
                for (int i = 0; i < suggestions->Count(); ++i) {
                    // Each suggestion for the base gets the typed ending back. A capital ending is
                    // lowered when the suggestion is not in capitals, so that the case error above
                    // is not offered as a correction.
                    const std::string s = suggestions->Get(i);
                    suggestions->Put(i, s + (afterUpper && UpperCase(s) != s ? LowerCase(typed) : typed));
                }
            }
            // The first ending that fits settles the matter; later ones are not tried.
            break;
        }
    }
    if (result != kWordCorrect && suggestions && suggestions != &ScratchSuggestions()) {
        // Suggestions were made for the word with its ligatures spelled out: they are offered
        // joined again, as French always writes them and as the user typed them.
        const bool ligate = (primary == 12 || ligaturesExpanded) && autocorrectSource;
        for (int i = 0; i < suggestions->Count(); ++i) {
            std::string s = suggestions->Get(i);
            if (ligate) s = autocorrectSource->RestoreLigatures(Language, s);
            std::replace(s.begin(), s.end(), '\'', apostrophe);
            suggestions->Put(i, s);
        }
    }
    if (result == kWordCorrect && useCache) {
        auto& known = KnownWords[first];
        // Inserted in sorted position, as the binary searches above require. It cannot create a
        // duplicate, because a word already in the list was answered earlier.
        known.insert(std::lower_bound(known.begin(), known.end(), word), word);
    } else if (memo && result != kWordCorrect) {
        // The memo is emptied as a whole at 65536 entries, which bounds its memory without
        // tracking which answers are old.
        if (MisspeltAnswers.size() >= kMaxMisspeltAnswers) MisspeltAnswers.clear();
        MisspeltAnswers.emplace(std::move(key), result);
    }
    return result;
}

bool TSpellchecker::IsNegative(const std::string& word) const {
    // "teh" is looked up as "-teh"; a word that already starts with a hyphen is looked up as it
    // stands. Only word lists can hold such entries, so packed lexicons are passed over.
    const std::string key = word[0] == '-' ? word : "-" + word;
    for (auto it = Lexicons.rbegin(); it != Lexicons.rend(); ++it) {
        int index;
        if ((*it)->IsList && (*it)->Words && (*it)->Words->Find(key, index)) return true;
    }
    return false;
}

// Builds the list of AutoCorrect pairs on first use and again whenever the source reports a
// change. Answers that depended on the old list are dropped with it. Callers run this before they
// read a memo.
void TSpellchecker::RebuildAutocorrectEntries() {
    if (!autocorrectSource) return;
    if (AutocorrectEntries && !autocorrectSource->TakeReplaceListChanged(Language)) return;
    CheckedAnswers.clear();
    MisspeltAnswers.clear();
    holdsPhrases_ = -1;
    ++cacheGeneration_;
    AutocorrectEntries = NewListLexicon(Language);
    AutocorrectEntries->Replacements = NewLanguageStringList(Language);
    const auto pairs = autocorrectSource->ReplacePairs(Language);
    for (std::size_t k = pairs.size(); k-- > 0;) {
        const auto& [replaced, replacement] = pairs[k];
        if (replaced.empty() || replacement.empty() || replacement.find('^') != std::string::npos) continue;
        const int at = AutocorrectEntries->Replacements->Add(replacement);
        // The index of the replacement is stored in the object pointer of the replaced word;
        // LookupList converts it back. It is a number and not an address.
        AutocorrectEntries->Words->AddObject(replaced, reinterpret_cast<void*>(static_cast<std::intptr_t>(at)));
    }
}

void TSpellchecker::CheckWord(const std::string& word, int position, int& result, TStrings* suggestions,
                              DWORD language) {
    (void)position;
    if (suggestions) suggestions->Clear();
    result = kWordMisspelled;
    if (word.empty()) {
        result = kWordCorrect;
        return;
    }
    ScopedCompareLocale locale(Language);
    // Change All words are answered before anything else, even before rejected words and lexicon
    // entries, with the chosen replacement as the one suggestion.
    if (ChangeAllList && ChangeAllList->Words) {
        const int index = ChangeAllList->Words->IndexOf(word);
        if (index >= 0) {
            result = kWordChangeAll;
            if (suggestions && ChangeAllList->Replacements) {
                const auto at = reinterpret_cast<std::intptr_t>(ChangeAllList->Words->GetObject(index));
                suggestions->Add(ChangeAllList->Replacements->Get(static_cast<int>(at)));
            }
            return;
        }
    }
    // A word a user dictionary rejects ("-word") is misspelled whatever the other lexicons hold;
    // it still gets suggestions, only never itself.
    const bool negative = IsNegative(word);
    if (!negative) {
        RebuildAutocorrectEntries();
        // The AutoCorrect entries join Lexicons for this one lookup and come last, so a word found
        // as typed in a real lexicon does not get a replacement suggested. They must be taken off
        // again before any return.
        if (AutocorrectEntries) Lexicons.push_back(AutocorrectEntries.get());
        const bool found = Lookup(word, suggestions, language);
        if (AutocorrectEntries) Lexicons.pop_back();
        if (found) {
            result = kWordCorrect;
            return;
        }
        // Reached only when no dictionary rejects the word, so an entry such as "-XIV" still
        // overrides the numeral rule.
        const int roman = RomanNumeralValue(word);
        if ((roman > 0 && roman <= kMaxRomanValue) || word == "&") {
            result = kWordCorrect;
            return;
        }
    }
    if (suggestions) {
        // At this point the list holds what Lookup added, the AutoCorrect replacements. They are
        // set aside so that they can be put back in front of the generated suggestions.
        std::vector<std::string> found;
        for (int i = 0; i < suggestions->GetCount(); ++i) found.push_back(suggestions->Get(i));
        GenerateSuggestions(*this, word, language, *suggestions, suggestions == &ScratchSuggestions(),
                            WordInPlainQuotes);
        // Replacements AutoCorrect knows for the word come first.
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            const int at = suggestions->IndexOf(*it);
            if (at >= 0) suggestions->Delete(at);
            suggestions->Insert(0, *it);
        }
        if (negative) {
            for (const std::string& own : {word, "-" + word})
                for (int at; (at = suggestions->IndexOf(own)) >= 0;) suggestions->Delete(at);
        }
        while (suggestions->GetCount() > kMaxSuggestions) suggestions->Delete(suggestions->GetCount() - 1);
    }
}

std::string TSpellchecker::AnswerKey(const std::string& text, DWORD language) const {
    std::string key;
    key.reserve(text.size() + sizeof language + 2);
    key = text;
    key += '\0';
    // The language and the case flag take a fixed number of bytes at the end, so two different
    // texts cannot give the same key. Matching case is in the key because it changes what the
    // lexicons accept.
    key.append(reinterpret_cast<const char*>(&language), sizeof language);
    key += (SCFlags & kSpellMatchCase) ? 'c' : 'i';
    return key;
}

// Words the Spellcheck dialog's Change All collected answer apart from the lexicons; they live
// only while the dialog runs, and are asked for directly.
bool TSpellchecker::ChangeAllActive() const {
    return ChangeAllList && ChangeAllList->Words && ChangeAllList->Words->Count() > 0;
}

// Tells whether an entry with a space is possible at all; false means that phrase lookups cannot
// succeed. The answer is kept in holdsPhrases_ until a word list changes.
bool TSpellchecker::MayHoldPhrases() {
    RebuildAutocorrectEntries();
    if (holdsPhrases_ < 0) {
        // In a single-byte code page a space compares equal only to itself and to the no-break
        // space; other pages have wider spaces, taken as possible.
        const UINT page = CodePageOfLocale(Language);
        const bool singleByte = page != 932 && page != 936 && page != 949 && page != 950 && page != 1361 && page != 65001;
        auto spaced = [](std::string_view text) { return text.find_first_of(" \xA0") != std::string_view::npos; };
        // Hunspell's dictionary is not searched for spaces, so with it phrases are taken as
        // possible.
        bool holds = !singleByte || UsesHunspell || HunspellLexicon != nullptr;
        std::vector<const TSpellcheckLexicon*> lexicons(Lexicons.begin(), Lexicons.end());
        if (AutocorrectEntries) lexicons.push_back(AutocorrectEntries.get());
        for (const TSpellcheckLexicon* lexicon : lexicons) {
            if (holds) break;
            if (!lexicon->IsList) {
                // A packed lexicon is judged by its Letters, without going through its entries.
                holds = spaced(lexicon->Letters);
            } else if (lexicon->Words) {
                for (int i = 0; i < lexicon->Words->Count() && !holds; ++i) holds = spaced(lexicon->Words->Get(i));
            }
        }
        holdsPhrases_ = holds ? 1 : 0;
    }
    // Change All words are asked for each time, as their coming and going does not reset
    // holdsPhrases_.
    return holdsPhrases_ == 1 || ChangeAllActive();
}

// Asks CheckWord directly, so the ignore options and possessive endings of SpellcheckWord play no
// part. Both answers are remembered, correct or not. While Change All words exist the memo is
// neither read nor filled, because they answer ahead of the lexicons.
bool TSpellchecker::CheckedCorrect(const std::string& text, DWORD language) {
    constexpr std::size_t kMaxCheckedAnswers = 1u << 16;
    int result = kWordMisspelled;
    if (ChangeAllActive()) {
        CheckWord(text, -1, result, nullptr, language);
        return result == kWordCorrect;
    }
    // The AutoCorrect replacements take part in the lookup: a changed list empties the memo.
    RebuildAutocorrectEntries();
    std::string key = AnswerKey(text, language);
    if (const auto found = CheckedAnswers.find(key); found != CheckedAnswers.end()) return found->second;
    CheckWord(text, -1, result, nullptr, language);
    if (CheckedAnswers.size() >= kMaxCheckedAnswers) CheckedAnswers.clear();
    CheckedAnswers.emplace(std::move(key), result == kWordCorrect);
    return result == kWordCorrect;
}

bool TSpellchecker::LookupList(const TSpellcheckLexicon& lexicon, const std::string& word, TStrings* suggestions) {
    TStringList& words = *lexicon.Words;
    int index;
    if (!words.Find(word, index)) return false;
    // Entries that differ only in case stand next to each other, so the search goes on until the
    // text differs. Typed "polish" passes over "Polish", which demands a capital, and still finds
    // "polish".
    for (; index < words.Count(); ++index) {
        const std::string item = words.Get(index);
        if (CompareStrLocaleIgnoreCase(item, word) != 0) break;
        if ((SCFlags & kSpellMatchCase) && !CaseMatches(word, item)) continue;
        if (&lexicon != AutocorrectEntries.get()) return true;
        // A word AutoCorrect replaces is a typing error: its replacement is the suggestion.
        if (suggestions && lexicon.Replacements) {
            const auto at = reinterpret_cast<std::intptr_t>(words.GetObject(index));
            std::string replacement = lexicon.Replacements->Get(static_cast<int>(at));
            // The replacement follows the case typed: with the pair "teh" and "the", "TEH"
            // suggests "THE" and "Teh" suggests "The". A pair that differs only in case, such as
            // "english" and "English", is left alone, since its case is the correction.
            if (word != item && LowerCase(replacement) != LowerCase(item)) {
                if (UpperCase(word) == word) replacement = UpperCase(replacement);
                else if (IsUpperChar(word[0])) replacement[0] = UpperCaseCharInLocale(replacement[0]);
            }
            suggestions->Add(replacement);
        }
        // A matching AutoCorrect entry does not make a word correct, so the answer is false even
        // though the word was found.
        return false;
    }
    return false;
}

bool TSpellchecker::LookupPacked(const TSpellcheckLexicon& lexicon, const std::string& word) const {
    int first, last;
    lexicon.FindEntries(word, first, last);
    for (int i = first; i <= last; ++i) {
        // An entry with alternatives does not count as a correct word; the search goes on to the
        // next entry in the range.
        if (lexicon.HasAlternatives(i)) continue;
        if (!(SCFlags & kSpellMatchCase) || CaseMatches(word, lexicon.EntryText(i))) return true;
    }
    return false;
}

// Stops at the first lexicon that accepts the word, so the order of Lexicons affects speed and the
// AutoCorrect suggestions, but not whether a word is found.
bool TSpellchecker::LookupPlain(const std::string& word, TStrings* suggestions, DWORD language) {
    (void)language;
    for (TSpellcheckLexicon* lexicon : Lexicons) {
        if (lexicon == HunspellLexicon.get()) {
            if (LookupHunspell(word)) return true;
            continue;
        }
        if (lexicon->IsList ? (lexicon->Words && LookupList(*lexicon, word, suggestions)) : LookupPacked(*lexicon, word))
            return true;
    }
    return false;
}

// Looks the word up as typed and then in spellings the language or the name form allows. These
// trials pass no suggestions, so AutoCorrect replacements are collected for the typed word alone.
bool TSpellchecker::Lookup(const std::string& word, TStrings* suggestions, DWORD language) {
    if (LookupPlain(word, suggestions, language)) return true;
    // Swiss German writes "ss" where other German spelling has "ß" (0xDF in code page 1252):
    // "Strasse" is tried once as "Straße". Each pair after the first letter is replaced in the
    // same trial, and a pair at the start of the word is left.
    if (language == 2055) {
        std::string sharp;
        bool replaced = false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (i > 0 && word[i] == 's' && i + 1 < word.size() && word[i + 1] == 's') {
                sharp.push_back('\xDF');
                ++i;
                replaced = true;
            } else {
                sharp.push_back(word[i]);
            }
        }
        if (replaced && LookupPlain(sharp, nullptr, language)) return true;
    }
    // Canadian French allows capitals without accents, so accented forms of the first four capital
    // vowels are tried.
    if (language == 3084 && LowerCase(word) != word) {
        std::vector<std::size_t> vowels;
        for (std::size_t i = 0; i < word.size() && vowels.size() < kMaxAccentedVowels; ++i)
            if (VowelForms(word[i])) vowels.push_back(i);
        if (!vowels.empty()) {
            std::string trial = word;
            std::size_t combinations = 1;
            for (std::size_t k = 0; k < vowels.size(); ++k) combinations *= 4;
            // The digits of n in base 4 choose a form for each vowel, the first vowel having the
            // lowest digit. For "ECOLE" n = 2 gives the first E form 2 and leaves the others,
            // which makes "ÉCOLE". n = 0 is skipped, as it is the word already looked up.
            for (std::size_t n = 1; n < combinations; ++n) {
                std::size_t code = n;
                for (std::size_t k = 0; k < vowels.size(); ++k, code /= 4)
                    trial[vowels[k]] = VowelForms(word[vowels[k]])[code % 4];
                if (LookupPlain(trial, nullptr, language)) return true;
            }
        }
    }
    auto restUpper = [&](std::size_t from) {
        const std::string rest = word.substr(from);
        // The last comparison demands at least one letter with case, so a rest made of digits does
        // not count as capitals.
        return !rest.empty() && UpperCase(rest) == rest && LowerCase(rest) != rest;
    };
    // In a name set in capitals the prefix often keeps its small letters: "MacDONALD" is looked up
    // as "MacDonald", and below "McDONALD" as "McDonald".
    if (word.size() > 4 && word.compare(0, 3, "Mac") == 0 && restUpper(3)) {
        if (LookupPlain("Mac" + word.substr(3, 1) + LowerCase(word.substr(4)), nullptr, language)) return true;
    }
    if (word.size() > 4 && word.compare(0, 2, "Mc") == 0 && restUpper(2)) {
        if (LookupPlain("Mc" + word.substr(2, 1) + LowerCase(word.substr(3)), nullptr, language)) return true;
    }
    return false;
}

// ---- Language lists

namespace {

constexpr const char* kEnglishSingular[] = {"a", "an", "eighth", "every", "everybody", "everyone", "fifth", "first",
                                            "fourth", "little", "much", "ninth", "one", "second", "seventh", "sixth",
                                            "tenth", "that", "there is", "third", "this"};
constexpr const char* kEnglishPlural[] = {"eight", "few", "fewer", "five", "four", "many", "nine", "one of the",
                                          "seven", "six", "ten", "there are", "these", "those", "three", "twenty",
                                          "two"};
// UTF-8 here; the lists hold them in the language's code page.
constexpr const char* kFrenchSingular[] = {
    "au", "aucun", "aucune", "autre", "beau", "bel", "belle", "bon", "bonne", "bref", "br\u00E8ve", "ce",
    "centi\u00E8me", "certain", "certaine", "cette", "chaque", "cinqui\u00E8me", "court", "courte", "de la",
    "dernier", "derni\u00E8re", "deuxi\u00E8me", "dixi\u00E8me", "douzi\u00E8me", "du", "\u00E9ni\u00E8me", "gentil",
    "gentille", "grand", "grande", "haut", "haute", "huiti\u00E8me", "jeune", "joli", "jolie", "laquelle", "l",
    "lequel", "leur", "long", "longue", "ma", "maint", "mainte", "mauvaise", "m\u00E9chant", "m\u00E9chante",
    "meilleur", "meilleure", "m\u00EAme", "milli\u00E8me", "mon", "neuvi\u00E8me", "notre", "nouveau", "nouvel",
    "nouvelle", "nul", "nulle", "onzi\u00E8me", "petit", "petite", "premier", "premi\u00E8re", "quatorzi\u00E8me",
    "quatri\u00E8me", "quel", "quelconque", "quelle", "quinzi\u00E8me", "sa", "seizi\u00E8me", "septi\u00E8me", "seul",
    "seule", "sixi\u00E8me", "son", "ta", "tel", "telle", "ton", "treizi\u00E8me", "troisi\u00E8me", "un", "une",
    "unique", "vieil", "vieille", "vingti\u00E8me", "votre", "vrai", "vraie"};
constexpr const char* kFrenchPlural[] = {
    "autres", "aux", "billion de", "billions de", "centaine de", "centaines de", "cents", "cent-un", "cent-une",
    "mille", "ces", "cinq", "cinquantaine de", "cinquantaines de", "cinquante", "des", "\u00E8s", "deux", "dix",
    "dix-huit", "dix-neuf", "dix-sept", "dizaines de", "douzaine de", "douzaines de", "douze", "huit", "les", "leurs",
    "maintes", "maints", "m\u00EAmes", "mes", "milles", "milliard de", "milliards de", "millier de", "milliers de",
    "million de", "millions de", "neuf", "nos", "onze", "plusieurs", "quarantaine de", "quarantaines de", "quarante",
    "quatorze", "quatre", "quelles", "quelques", "quels", "quinze", "seize", "sept", "ses", "six", "soixantaine de",
    "soixantaines de", "soixante", "cent", "telles", "tels", "tes", "tous", "toutes", "un", "treize", "trentaine de",
    "trentaines de", "trillion de", "trillions de", "dizaine de", "trois", "vingt", "vingt-et-un", "vingt-et-une",
    "trente", "vos"};

template <std::size_t N>
std::vector<std::string> InCodePage(const char* const (&items)[N], UINT codePage) {
    std::vector<std::string> out;
    for (const char* item : items) out.push_back(WideToAnsiCP(Utf8ToWide(item), codePage));
    // Sorted after the conversion, by bytes, so the order in the tables above does not matter and
    // new entries can go anywhere.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::string LanguageWordChars(DWORD language) {
    std::string chars = " '-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    // The counter is an int because a range may end at 255, where an 8-bit counter would wrap and
    // never finish.
    auto range = [&](int from, int to) {
        for (int c = from; c <= to; ++c) chars.push_back(static_cast<char>(c));
    };
    const UINT codePage = CodePageOfLocale(language);
    if (codePage == 1252) {
        range(192, 221);
        range(224, 246);
        range(248, 253);
        range(255, 255);
        // In code page 1252 the ß (223) lies outside the ranges above and counts as a word
        // character for German only.
        if (PRIMARYLANGID(language) == 7) range(223, 223);
    } else if (codePage == 1250 || codePage == 1257) {
        range(192, 222);
        range(224, 246);
        range(248, 254);
    } else {
        range(128, 255);
    }
    return chars;
}

// Reads just the language, without creating a spellchecker. 0 means that none is given or the file
// could not be read, the same value LoadDescription refuses.
DWORD ReadDescriptionLanguage(const std::u16string& path) {
    try {
        TIniFile ini(path, false, false);
        ini.OpenSection("General");
        return static_cast<DWORD>(ini.ReadInteger("Language", 0, 0, 0xFFFF));
    } catch (...) {
        return 0;
    }
}

void TSpellchecker::LoadLanguageLists() {
    WordChars = LanguageWordChars(Language);
    PriorityWords.clear();
    {
        TStringList words;
        // The resource is chosen by the primary language, so the varieties of a language share one
        // list: 1033 and 2057 both read PRIORITYWORDS_9.
        words.LoadFromCompressedResource(("PRIORITYWORDS_" + std::to_string(PRIMARYLANGID(Language))).c_str());
        // The stored words are shortened by their common prefixes and must be expanded before they
        // are copied out.
        words.ExpandPrefixes();
        for (int i = 0; i < words.Count(); ++i) PriorityWords.push_back(words.Get(i));
        std::sort(PriorityWords.begin(), PriorityWords.end());
    }
    const UINT codePage = CodePageOfLocale(Language);
    // Cleared first, so that after a change to a language other than English or French no
    // determiners of the old one remain.
    SingularDeterminers.clear();
    PluralDeterminers.clear();
    if (PRIMARYLANGID(Language) == 9) {
        SingularDeterminers = InCodePage(kEnglishSingular, codePage);
        PluralDeterminers = InCodePage(kEnglishPlural, codePage);
    } else if (PRIMARYLANGID(Language) == 12) {
        SingularDeterminers = InCodePage(kFrenchSingular, codePage);
        PluralDeterminers = InCodePage(kFrenchPlural, codePage);
    }
}

// Gives one spelling for the different casings of a word. Results are remembered under the
// lower-case word and forgotten when the caller passes a different generation number. The flag
// stored with each form tells whether the dictionary settled it (false) or it is merely a spelling
// met in the text (true).
std::string TSpellchecker::GetDictionaryForm(const std::string& word, std::int32_t generation) {
    if (generation != FormsGeneration) {
        DictionaryForms.clear();
        FormsGeneration = generation;
    }
    ScopedCompareLocale locale(Language);
    const std::string key = LowerCase(word);
    if (const auto it = DictionaryForms.find(key); it != DictionaryForms.end()) {
        auto& [stored, asGiven] = it->second;
        if (!asGiven) return stored;
        if (stored == word) return word;
        auto capitals = [](const std::string& text) { return std::count_if(text.begin(), text.end(), IsUpperChar); };
        // For a word the dictionary does not know, the spelling with the fewest capitals wins, and
        // the later one on a tie. After "Xylor", "XYLOR" still returns "Xylor", but "xylor"
        // replaces it.
        if (capitals(word) <= capitals(stored)) stored = word;
        return stored;
    }
    TStringList suggestions;
    if (SpellcheckWord(key, -1, true, &suggestions, Language) == kWordCorrect) {
        DictionaryForms[key] = {key, false};
        return key;
    }
    // The lower-case form failed, but a first suggestion that differs only in case is the
    // dictionary's own spelling: "paris" leads to "Paris".
    if (suggestions.Count() > 0 && LowerCase(suggestions.Get(0)) == key) {
        const std::string form = suggestions.Get(0);
        DictionaryForms[key] = {form, false};
        return form;
    }
    DictionaryForms[key] = {word, true};
    return word;
}

}  // namespace proofing
