/*
 * Holds the autocorrect options of each language (replacement pairs, exception words, ordinals,
 * smart-space sets, flags and quote style) and moves them between built-in resources, the settings
 * and the layers that use them. The constructor of TAutocorrectLangOptions starts from the
 * built-in data and applies what the user added or removed, and Save writes back the differences.
 * TAutocorrectManager builds one such object per primary language on first request and keeps it
 * until Clear. The adapters near the end read these shared objects for spacing, spelling, sentence
 * tests and saving, once InstallAutocorrectManager has registered them. RplcTxt must stay in
 * ReplaceLess order, since it is searched by halving, and a change to it must end in
 * UpdateMaxReplaceLength.
 */
#include "proofing/autocorrect/Autocorrect.h"

#include <algorithm>
#include <cstdio>

#include "framework/CodePages.h"
#include "framework/FileUtils.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "framework/Zlib.h"
#include "editing/FormattedText.h"
#include "model/TextExtraction.h"
#include "platform/Nls.h"
#include "platform/core/Ascii.h"
#include "proofing/spelling/Spellcheck.h"
#include "framework/base/Consts.h"
#include "shell/settings/OptionsHolder.h"
#include "shell/settings/SettingsStorage.h"

namespace proofing {

namespace {

// Replacement texts in settings older than this may be written as "^_#U" and hexadecimal digits.
// LoadList decodes them, and SaveAll then rewrites stored sections in today's form instead of
// copying them.
constexpr std::int32_t kVersionHexReplacements = MakeVersionNumber(4, 2, 1, 2);

// A version below 1 does not count as old, so settings without a usable version number are read in
// the current format.
bool WrittenBefore(std::int32_t version, std::int32_t limit) { return version >= 1 && version < limit; }

// Language 9 gives "Autocorrect\9". Loading and saving both build the name here, so they meet in
// the same section.
std::string SectionName(int language) { return "Autocorrect\\" + std::to_string(language); }

// ---- Built-in resources

std::string ResourceText(const std::string& name, bool compressed) {
    // A missing resource and a failed inflation both come back as empty text, so a language
    // without a built-in list simply gets an empty one.
    std::size_t size = 0;
    const void* data = LoadResourceData(name.c_str(), "TXT", size);
    if (!data) return {};
    if (!compressed) return std::string(static_cast<const char*>(data), size);
    std::optional<std::string> inflated = ZlibInflate(data, size);
    return inflated ? *inflated : std::string();
}

// Tells a missing resource from an empty one, which ResourceText cannot. The choice of replacement
// list and the question whether ordinals belong to the user depend on it.
bool ResourceExists(const std::string& name) {
    std::size_t size = 0;
    return LoadResourceData(name.c_str(), "TXT", size) != nullptr;
}

// Conversion comes after ExpandFrontCoding, because the repeat counts of the front coding are in
// UTF-8 bytes and would cut at the wrong place in UTF-16 text.
std::vector<std::u16string> WideLines(const std::vector<std::string>& lines) {
    std::vector<std::u16string> out;
    out.reserve(lines.size());
    for (const std::string& line : lines) out.push_back(Utf8ToWide(line));
    return out;
}

// ---- Comparisons

int CompareReplaceKeys(std::u16string_view a, std::u16string_view b) {
    // Each side is cut at its first tab, so a whole line and a bare key can be compared: "teh"
    // equals "teh<tab>the". FindReplaceKey relies on this when it looks up typed text among full
    // lines.
    std::u16string ka(a.substr(0, a.find(u'\t'))), kb(b.substr(0, b.find(u'\t')));
    ka += u'\t';
    kb += u'\t';
    return CompareTextW(ka, kb);
}

// Lines with equal keys are ordered by their full text, which gives different lines one fixed
// order. Sorting and ReplaceLineIndex must both use this order, or lines would be inserted at the
// wrong place.
bool ReplaceLess(const std::u16string& a, const std::u16string& b) {
    const int c = CompareReplaceKeys(a, b);
    return c != 0 ? c < 0 : a < b;
}

// The plain comparison settles ties, so entries that differ in case alone still have a fixed order
// for sorting and for the search in InsertSortedIgnoringCase.
bool IgnoreCaseLess(const std::u16string& a, const std::u16string& b) {
    const int c = CompareTextW(a, b);
    return c != 0 ? c < 0 : a < b;
}

// Compares whole lines, so for a replacement list the same key with another replacement text
// counts as a different line.
bool Contains(const std::vector<std::u16string>& list, const std::u16string& line, bool caseSensitive) {
    return std::any_of(list.begin(), list.end(), [&](const std::u16string& item) {
        return caseSensitive ? item == line : SameTextW(item, line);
    });
}

// ---- Settings lists

std::vector<std::u16string> SplitSettingsList(const std::string& value) {
    // "a||b" gives two lines and "a||" gives "a" and an empty line, while an empty value gives no
    // lines at all. Callers have to skip empty lines themselves.
    std::vector<std::u16string> lines;
    if (value.empty()) return lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t bar = value.find("||", from);
        lines.push_back(Utf8ToWide(value.substr(from, bar == std::string::npos ? std::string::npos : bar - from)));
        if (bar == std::string::npos) break;
        from = bar + 2;
    }
    return lines;
}

// The inverse of SplitSettingsList. An empty list gives an empty string, which
// WriteStringIfNonEmpty can then leave out.
std::string JoinSettingsList(const std::vector<std::u16string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "||";
        out += WideToUtf8(lines[i]);
    }
    return out;
}

// "^_#U" followed by groups of four hexadecimal digits, one UTF-16 character each.
std::u16string DecodeHexText(std::u16string_view text) {
    std::u16string out;
    // Digits left over after the last full group of four are ignored: "00410042" gives "AB", and
    // "0041004" gives "A".
    for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
        int value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int d = platform::HexDigitValue(text[i + k]);
            // A character that is no hexadecimal digit ends the decoding, and the characters
            // finished before it are kept.
            if (d < 0) return out;
            value = value * 16 + d;
        }
        out += static_cast<char16_t>(value);
    }
    return out;
}

std::string ReadListValue(TSettingsStorage& storage, const std::string& name, int language) {
    std::string value = storage.ReadLongString(name, std::string());
    // Old settings hold the text in the ANSI code page of the language, so it is turned into UTF-8
    // here and SplitSettingsList has one encoding to deal with. Adding 0x400 to a primary language
    // id makes the id with the default sublanguage, which the code page lookup is given.
    if (WrittenBefore(storage.SettingsVersion, kFirstUtf8SettingsVersion))
        value = WideToUtf8(AnsiToWideCP(value, CodePageOfLocale(static_cast<DWORD>(language | 0x400))));
    return value;
}

// Builds a list from the user's own lines, then the built-in lines that are neither listed under
// name + "_Rmv" nor present already, and sorts the result. Without storage it is the built-in list
// alone. The names are short, so the caller must have pushed the key prefix of the language's
// section first.
std::vector<std::u16string> LoadList(TSettingsStorage* storage, int language, const std::string& name,
                                     const std::string& resource, bool compressed, bool caseSensitive,
                                     bool replaceList) {
    std::vector<std::u16string> list, removed;
    if (storage) {
        for (const std::u16string& line : SplitSettingsList(ReadListValue(*storage, name, language))) {
            // A line that starts with a tab has an empty key and could not match any typed text,
            // so it is dropped along with empty lines.
            if (line.empty() || line[0] == u'\t') continue;
            std::u16string kept = line;
            if (replaceList && WrittenBefore(storage->SettingsVersion, kVersionHexReplacements)) {
                const TReplaceText_Pair pair = SplitReplaceLine(line);
                // The first four characters are the marker itself, so decoding starts after them:
                // "ae<tab>^_#U00E6" becomes "ae<tab>æ", as 00E6 is 14 * 16 + 6 = 230.
                if (pair.With.rfind(u"^_#U", 0) == 0) kept = pair.Replace + u'\t' + DecodeHexText(pair.With.substr(4));
            }
            if (!Contains(list, kept, caseSensitive)) list.push_back(kept);
        }
        removed = SplitSettingsList(ReadListValue(*storage, name + "_Rmv", language));
    }
    for (const std::u16string& line : WideLines(ExpandFrontCoding(ResourceText(resource, compressed)))) {
        // With caseSensitive set the removed line must match exactly, replacement text included. A
        // built-in pair the user changed is therefore hidden by its "_Rmv" line, while the new
        // pair comes from the stored lines above.
        if (line.empty() || Contains(removed, line, caseSensitive) || Contains(list, line, caseSensitive)) continue;
        list.push_back(line);
    }
    // Replacement lists are ordered by key for FindReplaceKey; the word lists use the order
    // InsertSortedIgnoringCase expects.
    if (replaceList)
        SortReplaceList(list);
    else
        SortIgnoringCase(list);
    return list;
}

// Languages without a replacement list of their own share the default one. Loading and BuiltInList
// both choose through here, so Save compares against the same list that was loaded.
std::string ReplaceResource(int language) {
    const std::string own = "RplcTxt_" + std::to_string(language);
    return ResourceExists(own) ? own : std::string("RplcTxt_Def");
}

// The numbers follow the order of the lists table in Save: 0 for CapSentEx, 1 for OtherEx,
// anything else for RplcTxt. Resource names and compression must match the LoadList calls in the
// constructor, or unchanged entries would be saved as additions.
std::vector<std::u16string> BuiltInList(int language, int which) {
    switch (which) {
        case 0:
            return WideLines(ExpandFrontCoding(ResourceText("CapSentEx_" + std::to_string(language), true)));
        case 1:
            return WideLines(ExpandFrontCoding(ResourceText("OtherEx_" + std::to_string(language), false)));
        default: {
            std::vector<std::u16string> list = WideLines(ExpandFrontCoding(ResourceText(ReplaceResource(language), true)));
            // This list can become RplcTxt directly through RestoreDefaultReplaceList, so it has
            // to be free of empty lines and sorted. The two word lists above may keep empty lines,
            // which Save skips.
            list.erase(std::remove(list.begin(), list.end(), std::u16string()), list.end());
            SortReplaceList(list);
            return list;
        }
    }
}

// ---- Smart-space sets

constexpr char16_t kUniverseExtra[] = u"!#$%()*+,-./:;<=>?[\\]^_{|}~\"@\u00A1\u00A9\u00AB\u00AE\u00BB\u00BF\u201C\u201D\u201E\u2026\u20AC\u2122";

// Adds the codes that belong to both sides: 2 to 9, 11, 12, 18 to 20 and the space, plus 16 on the
// right. The result is sorted without duplicates, because AutocorrectReadSet inserts by binary
// search and erases a single occurrence.
std::u16string WithBase(std::u16string printable, bool right) {
    for (char16_t c = 2; c <= 9; ++c) printable += c;
    printable += u"\x0B\x0C\x12\x13\x14 ";
    if (right) printable += u'\x10';
    std::sort(printable.begin(), printable.end());
    printable.erase(std::unique(printable.begin(), printable.end()), printable.end());
    return printable;
}

// Inside a set the en dash is held as code 14 and the em dash as 13, while the settings hold the
// real dashes. The two functions are each other's inverse and must change together.
char16_t StoredToSet(char16_t c) { return c == u'\u2013' ? 14 : c == u'\u2014' ? 13 : c; }
char16_t SetToStored(char16_t c) { return c == 14 ? u'\u2013' : c == 13 ? u'\u2014' : c; }

// The stored string is a list of changes to the default set, not the set itself: each character in
// it flips its membership. With the general right-hand default, a stored "%€" takes "%" out, since
// it is there, and puts "€" in, since it is not.
std::u16string AutocorrectReadSet(TSettingsStorage* storage, const std::string& key, int language, bool left) {
    std::u16string set = DefaultSmartSpaceSet(language, left);
    if (!storage) return set;
    for (char16_t stored : storage->ReadWideString(key, std::u16string())) {
        const char16_t c = StoredToSet(stored);
        // Codes from WithBase such as the tab or the space fail the printable test, so a stored
        // string cannot remove them from a set.
        if (!IsSmartSpaceUniverse(c) || !IsSmartSpacePrintable(c)) continue;
        const std::size_t at = set.find(c);
        // Inserting at the lower bound keeps the set sorted for the next character's search.
        if (at != std::u16string::npos)
            set.erase(at, 1);
        else
            set.insert(std::lower_bound(set.begin(), set.end(), c), c);
    }
    return set;
}

// Writes removed and added characters into one string without marking which is which;
// AutocorrectReadSet can tell them apart by looking at the default set. Equal sets give an empty
// string.
std::u16string SetDifference(const std::u16string& set, const std::u16string& defaults) {
    std::u16string out;
    for (char16_t c : defaults)
        if (set.find(c) == std::u16string::npos) out += SetToStored(c);
    for (char16_t c : set)
        if (defaults.find(c) == std::u16string::npos) out += SetToStored(c);
    return out;
}

// Bits 0 to 30 start out set, except that French starts with bit 1 (value 2) clear. Save compares
// with this value, so changing it also changes what existing settings without a "Flags" entry
// mean.
std::int32_t DefaultFlags(int language) { return language == kLangFrench ? 0x7FFFFFFD : 0x7FFFFFFF; }
// The numbers index the table in DoubleQuotesOfStyle: „ “ for German, « » for French and “ ” for
// other languages.
int DefaultQuotes(int language) { return language == kLangGerman ? 2 : language == kLangFrench ? 1 : 0; }

// ---- Roman numerals and ligatures

int RomanValue(char16_t c) {
    // Small letters give 0, so "iv" is not read as a numeral. SplitOrdinal also uses 0 to find
    // where the numeral ends.
    switch (c) {
        case u'I': return 1;
        case u'V': return 5;
        case u'X': return 10;
        case u'L': return 50;
        case u'C': return 100;
        case u'D': return 500;
        case u'M': return 1000;
        default: return 0;
    }
}

// The value of a Roman numeral with subtractive pairs; 0 when it is not a valid one.
int ParseRoman(std::u16string_view text) {
    // A digit smaller than the one after it is subtracted: "XIV" is 10 - 1 + 5 = 14. The sum alone
    // would also accept misspelled numerals, as "IIX" is 1 - 1 + 10 = 10, and the comparison with
    // the canonical "X" turns those away.
    int total = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int v = RomanValue(text[i]);
        const int next = i + 1 < text.size() ? RomanValue(text[i + 1]) : 0;
        total += v < next ? -v : v;
    }
    // Empty text gives a total of 0 and ends here. From 4000 on, the canonical spelling would need
    // four M in a row.
    if (total <= 0 || total >= 4000) return 0;
    // Valid only when the canonical spelling of the value is the text.
    static const std::pair<int, const char16_t*> kParts[] = {{1000, u"M"}, {900, u"CM"}, {500, u"D"}, {400, u"CD"},
                                                             {100, u"C"},  {90, u"XC"},  {50, u"L"},  {40, u"XL"},
                                                             {10, u"X"},   {9, u"IX"},   {5, u"V"},   {4, u"IV"},
                                                             {1, u"I"}};
    std::u16string canonical;
    int rest = total;
    // Takes the largest part that still fits, which needs kParts in descending order with the
    // subtractive pairs in their places.
    for (const auto& [value, spelling] : kParts)
        while (rest >= value) {
            canonical += spelling;
            rest -= value;
        }
    return canonical == text ? total : 0;
}

// French words in which "ae" or "oe" stays two letters, such as "paella" or "coexister".
// LigateWord looks them up with WordInList, so a capital first letter does not matter.
const std::vector<std::u16string>& FrenchLigatureExceptions() {
    static const std::vector<std::u16string> words = [] {
        const char* list =
            "autoextinguibilité autoextinguibilités autoextinguible autoextinguibles boer boers caen coempereur "
            "coempereurs coemption coemptions coentreprise coentreprises coenzyme coenzymes coercibilité "
            "coercibilités coercible coercibles coercitif coercitifs coercition coercitions coercitive coercitives "
            "coexista coexistai coexistaient coexistais coexistait coexistâmes coexistant coexistante coexistantes "
            "coexistants coexistas coexistasse coexistassent coexistasses coexistassiez coexistassions coexistât "
            "coexistâtes coexiste coexisté coexistence coexistences coexistent coexister coexistera coexisterai "
            "coexisteraient coexisterais coexisterait coexisteras coexistèrent coexisterez coexisteriez "
            "coexisterions coexisterons coexisteront coexistes coexistez coexistiez coexistions coexistons defoe "
            "électroencéphalogramme électroencéphalogrammes électroencéphalographie électroencéphalographies foehn "
            "foehns gastroentérite gastroentérites gastroentéropathie gastroentéropathies goethe groenland "
            "groenlandais groenlandaise groenlandaises hypoesthésie hypoesthésies hypoeutectique hypoeutectiques "
            "incoercibilité incoercibilités incoercible incoercibles incoercitif incoercitifs incoercition "
            "incoercitions incoercitive incoercitives maelström maerl maestoso maestria maestro maestros minoens "
            "neuroendocrinologie neuroendocrinologies paella paellas paléoethnologiste paléoethnologistes reggae "
            "roentgen roentgens";
        std::vector<std::u16string> out;
        std::string text(list);
        std::size_t from = 0;
        // Words are split at single spaces, so each piece of the literal but the last must end in
        // one, or two words would run together. The bytes go through Utf8ToWide, which needs the
        // literal to be compiled as UTF-8.
        while (from < text.size()) {
            std::size_t space = text.find(' ', from);
            if (space == std::string::npos) space = text.size();
            out.push_back(Utf8ToWide(text.substr(from, space - from)));
            from = space + 1;
        }
        return out;
    }();
    return words;
}

// Both letters must have the same case: "ll" and "LL" count as doubled, "Ll" does not.
bool DoubledKeepLetter(char16_t a, char16_t b) {
    if (a != b) return false;
    return std::u16string_view(u"lftsnmLFTSNM").find(a) != std::u16string_view::npos;
}

// Joins "ae" and "oe" into one character, whose case follows the first letter: "Oe" and "OE" both
// give "Œ". French exception words are returned unchanged.
std::u16string LigateWord(const TAutocorrectLangOptions& options, std::u16string word) {
    const bool french = options.Language == kLangFrench;
    if (french && WordInList(FrenchLigatureExceptions(), word, options)) return word;
    const bool skipDoubled = french && (SameTextW(word, u"loess") || SameTextW(word, u"loessique"));
    // Runs from the last character down to index 1, so word[i - 1] exists and a shortened tail
    // does not move what is still to be read. After a replacement i is lowered once more to step
    // over the joined character. If the pair opened the word, i is then 0 and the test ends the
    // loop before the wrapped value is used.
    for (std::size_t i = word.size(); i-- > 1;) {
        const char16_t c = word[i];
        if (c != u'e' && c != u'E') continue;
        const char16_t before = word[i - 1];
        if (before == u'a' || before == u'A') {
            word.replace(i - 1, 2, 1, before == u'a' ? u'\u00E6' : u'\u00C6');
            --i;
        } else if (before == u'o' || before == u'O') {
            // "oe" before a doubled consonant stays as it is, so "moelle" keeps its letters while
            // "coeur" becomes "cœur". The French words "loess" and "loessique" are let through
            // despite their "ss".
            if (!skipDoubled && i + 2 < word.size() && DoubledKeepLetter(word[i + 1], word[i + 2])) continue;
            word.replace(i - 1, 2, 1, before == u'o' ? u'\u0153' : u'\u0152');
            --i;
        }
    }
    return word;
}

}  // namespace

// ---- Free helpers

TReplaceText_Pair SplitReplaceLine(std::u16string_view line) {
    // The first tab separates key and replacement, so later tabs stay in the replacement. A line
    // without a tab is all key.
    const std::size_t tab = line.find(u'\t');
    if (tab == std::u16string_view::npos) return {std::u16string(line), {}};
    return {std::u16string(line.substr(0, tab)), std::u16string(line.substr(tab + 1))};
}

int LangFlagsRow(int language) {
    if (language == kLangFrench) return 0;
    if (language == kLangSpanish) return 1;
    return -1;
}

// A row outside the table, such as the -1 that LangFlagsRow gives for languages without extra
// options, yields a static empty list, so the returned reference stays valid.
const std::vector<std::u16string>& LangFlagNames(int row) {
    static const std::vector<std::u16string> rows[2] = {
        {u"Replace \"ae\" with \"\u00E6\", \"oe\" with \"\u0153\"", u"Separate thousands with spaces",
         u"Accept unaccented UPPERCASE characters (EDITION)"},
        {u"Replace \"a\" and \"o\" in ordinals with \"\u00AA\" and \"\u00BA\" (\"1o\" >> \"1\u00BA\")"}};
    static const std::vector<std::u16string> none;
    return row >= 0 && row < 2 ? rows[row] : none;
}

// Undoes the compression of the built-in lists, where a line shares its beginning with the line
// before. Key and replacement are coded separately: a first byte of 14 to 31 means "take that byte
// minus 13 bytes from the same part of the previous line". After "accept", byte 19 followed by
// "ed" takes 6 bytes and gives "accepted". Empty lines are kept, so callers filter them.
std::vector<std::string> ExpandFrontCoding(std::string_view text) {
    std::vector<std::string> lines;
    std::string previousParts[2];
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(from, end - from);
        from = end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::size_t tab = raw.find('\t');
        std::string_view parts[2] = {raw.substr(0, tab), tab == std::string_view::npos ? std::string_view() : raw.substr(tab + 1)};
        std::string line;
        for (int p = 0; p < 2; ++p) {
            // A line without a tab gets none added and leaves the remembered replacement part
            // untouched for later lines.
            if (p == 1 && tab == std::string_view::npos) break;
            std::string part;
            if (!parts[p].empty() && static_cast<unsigned char>(parts[p][0]) >= 14 &&
                static_cast<unsigned char>(parts[p][0]) <= 31) {
                const std::size_t repeat = static_cast<unsigned char>(parts[p][0]) - 13u;
                // The count is limited to the length of the previous part, so a count that is too
                // large takes the whole part.
                part = previousParts[p].substr(0, std::min(repeat, previousParts[p].size()));
                part += parts[p].substr(1);
            } else {
                part = std::string(parts[p]);
            }
            // The expanded part is remembered, not the coded one, because the next line's count
            // refers to the full text.
            previousParts[p] = part;
            if (p == 1) line += '\t';
            line += part;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Tells which characters a smart-space set may take from the settings. Apostrophes belong only
// while ApostrophesAreSeparators() holds, so the answer can differ between calls, and a stored
// apostrophe is ignored if it does not hold when the language is loaded.
bool IsSmartSpaceUniverse(char16_t c) {
    if ((c >= 2 && c <= 14) || c == 16 || (c >= 18 && c <= 20) || c == u' ') return true;
    if (std::u16string_view(kUniverseExtra).find(c) != std::u16string_view::npos) return true;
    const bool apostrophe = c == u'\'' || c == u'`' || c == u'\u2018' || c == u'\u2019';
    return apostrophe && ApostrophesAreSeparators();
}

// Codes 13 and 14 pass although they are control codes, because they stand for the dashes in a
// set. The other codes up to 32 and the straight double quote fail.
bool IsSmartSpacePrintable(char16_t c) { return !((c <= 12) || (c >= 15 && c <= 32) || c == u'"'); }

std::u16string DefaultSmartSpaceSet(int language, bool left) {
    // 0x0C0C is French (Canada): a user with that locale gets the general sets even for French
    // text. The French sets lack $, « and € on the left and !, %, :, ? and » on the right.
    bool french = language == kLangFrench && GetUserDefaultLCID() != 0x0C0C;
    if (left)
        return WithBase(french ? u"#(*+-/[^_{~\u00A1\u00BF\u201C\u201E@" : u"#$(*+-/[^_{~\u00A1\u00AB\u00BF\u201C\u201E\u20AC@",
                        false);
    return WithBase(french ? u")*+,-./;]^_}~\u201D@" : u"!%)*+,-./:;?]^_}~\u00BB\u201D@", true);
}

void SortReplaceList(std::vector<std::u16string>& list) { std::stable_sort(list.begin(), list.end(), ReplaceLess); }
void SortIgnoringCase(std::vector<std::u16string>& list) { std::stable_sort(list.begin(), list.end(), IgnoreCaseLess); }

// The list must already be in IgnoreCaseLess order. An entry that differs from the new line in
// case alone counts as present, and the list is then left as it is.
void InsertSortedIgnoringCase(std::vector<std::u16string>& list, const std::u16string& line) {
    if (Contains(list, line, false)) return;
    list.insert(std::upper_bound(list.begin(), list.end(), line, IgnoreCaseLess), line);
}

// Expects two texts that already match apart from case. A listed word in small letters accepts any
// typed case; a capitalized one such as "Paris" accepts "PARIS" but not "paris"; a mixed one such
// as "kHz" accepts only itself.
bool CaseRuleHolds(std::u16string_view typed, std::u16string_view listed) {
    if (typed == listed) return true;
    if (IsLowerCaseW(listed)) return true;
    if (AllWordsCapitalizedW(listed)) return AllWordsCapitalizedW(typed) || IsUpperCaseW(typed);
    return false;
}

bool SplitOrdinal(std::u16string_view text, bool romanAllowed, std::u16string& number, bool& roman,
                  std::u16string& suffix) {
    number.clear();
    suffix.clear();
    roman = false;
    std::size_t i = 0;
    // The numeral takes in every leading Roman capital, and its value is returned as decimal
    // digits: "XIVth" gives "14", roman set and "th". A misspelled numeral leaves number empty, so
    // the function returns false, though roman and suffix are filled in.
    if (romanAllowed && !text.empty() && RomanValue(text[0])) {
        while (i < text.size() && RomanValue(text[i])) ++i;
        roman = true;
        const int value = ParseRoman(text.substr(0, i));
        if (value) number = Utf8ToWide(std::to_string(value));
    } else {
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
        number = std::u16string(text.substr(0, i));
    }
    suffix = std::u16string(text.substr(i));
    return !number.empty() && !suffix.empty();
}

std::u16string ApplyFrenchLigatures(const TAutocorrectLangOptions& options, std::u16string_view text) {
    // Bit 12 is the Language0 rule and is consulted for French alone.
    if (options.Language == kLangFrench && !(options.Flags & (1 << 12))) return std::u16string(text);
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] < 0x20) {
            out += text[i++];
            continue;
        }
        // Control characters are copied and split the text; a space does not. LigateWord looks up
        // its exceptions for the whole run, so they take effect only where a run is a single word.
        std::size_t j = i;
        while (j < text.size() && text[j] >= 0x20) ++j;
        out += LigateWord(options, std::u16string(text.substr(i, j - i)));
        i = j;
    }
    return out;
}

namespace {

// One body serves UTF-16 and single-byte words, with the caller supplying the four ligature codes.
// Returns whether anything was expanded.
template <typename Text, typename Char>
bool ExpandLigaturesIn(Text& word, Char oeSmall, Char oeCap, Char aeSmall, Char aeCap) {
    const std::size_t before = word.size();
    // Working from the end means that a word growing by one character does not shift the positions
    // still to be visited.
    for (std::size_t i = word.size(); i-- > 0;) {
        const Char c = word[i];
        if (c != oeSmall && c != oeCap && c != aeSmall && c != aeCap) continue;
        const bool oe = c == oeSmall || c == oeCap;
        Text pair;
        if (c == oeSmall || c == aeSmall) {
            pair = oe ? Text{Char('o'), Char('e')} : Text{Char('a'), Char('e')};
        } else {
            // A capital ligature becomes "Oe" or "Ae" only at the start of a longer word with no
            // capital A to Z after it: "Œuvre" gives "Oeuvre" and "ŒUVRE" gives "OEUVRE". A
            // ligature standing alone gives two capitals.
            bool restLower = i == 0;
            for (std::size_t k = 1; restLower && k < word.size(); ++k)
                if (word[k] >= Char('A') && word[k] <= Char('Z')) restLower = false;
            const Char first = oe ? Char('O') : Char('A');
            pair = restLower && word.size() > 1 ? Text{first, Char('e')} : Text{first, Char('E')};
        }
        word.replace(i, 1, pair);
    }
    // Each replacement adds exactly one character, so a changed length means that something was
    // replaced.
    return word.size() != before;
}

}  // namespace

bool ExpandLigatures(const TAutocorrectLangOptions&, std::u16string& word) {
    return ExpandLigaturesIn<std::u16string, char16_t>(word, u'\u0153', u'\u0152', u'\u00E6', u'\u00C6');
}

bool ExpandLigatures(const TAutocorrectLangOptions&, std::string& word) {
    // These are the Windows-1252 codes of œ, Œ, æ and Æ, so the word must be in that code page; in
    // others the same bytes can be different letters.
    return ExpandLigaturesIn<std::string, char>(word, static_cast<char>(156), static_cast<char>(140),
                                                static_cast<char>(230), static_cast<char>(198));
}

bool SameTextForLanguage(std::u16string_view a, std::u16string_view b, const TAutocorrectLangOptions& options) {
    // Compares in capitals. For French with flag value 4 set, the grave, acute and circumflex
    // vowels also lose their accents on both sides, so "école" equals "ECOLE", and "où" equals
    // "ou" as well. The two strings below are parallel: position n in one is replaced by position
    // n in the other.
    std::u16string ua = UpperCaseW(a), ub = UpperCaseW(b);
    if (options.Language == kLangFrench && (options.Flags & 4)) {
        static const std::u16string_view from = u"\u00C0\u00C1\u00C2\u00C8\u00C9\u00CA\u00CC\u00CD\u00CE\u00D2\u00D3\u00D4\u00D9\u00DA\u00DB";
        static const std::u16string_view to = u"AAAEEEIIIOOOUUU";
        for (std::u16string* s : {&ua, &ub})
            for (char16_t& c : *s) {
                const std::size_t at = from.find(c);
                if (at != std::u16string_view::npos) c = to[at];
            }
    }
    return ua == ub;
}

bool WordInList(const std::vector<std::u16string>& list, std::u16string_view text, const TAutocorrectLangOptions& options) {
    return std::any_of(list.begin(), list.end(), [&](const std::u16string& entry) {
        // The length test comes first, so entries of another length are passed over without making
        // upper-case copies.
        return entry.size() == text.size() && SameTextForLanguage(entry, text, options);
    });
}

// ---- One language

TAutocorrectLangOptions::TAutocorrectLangOptions(int language, TSettingsStorage* storage) : Language(language) {
    LangFlagsIndex = LangFlagsRow(language);
    Flags = DefaultFlags(language);
    Quotes = static_cast<std::uint8_t>(DefaultQuotes(language));
    const std::string section = SectionName(language);
    if (storage) {
        storage->OpenSection(section);
        Flags = storage->ReadIntegerFull("Flags", DefaultFlags(language));
        AllowQuotes = storage->ReadBool("AllowQuotes", true);
        // Limited to 0 to 3, the four styles of DoubleQuotesOfStyle, whatever number the settings
        // hold.
        Quotes = static_cast<std::uint8_t>(std::clamp(storage->ReadIntegerFull("Quotes", DefaultQuotes(language)), 0, 3));
    }
    SL = AutocorrectReadSet(storage, "SL", language, true);
    SR = AutocorrectReadSet(storage, "SR", language, false);
    if (storage) {
        TwoSentSpcs = storage->ReadBool("TwoSentSpcs", true);
        NonbrSpcs = storage->ReadBool("NonbrSpcs", true);
        // From here the list names resolve under this language's section. The storage is shared
        // with other readers, so the prefix has to be popped again at the end of the constructor.
        storage->PushKeyPrefix(section + "\\");
    }
    const std::string id = std::to_string(language);
    CapSentEx = LoadList(storage, language, "CapSentEx", "CapSentEx_" + id, true, false, false);
    OtherEx = LoadList(storage, language, "OtherEx", "OtherEx_" + id, false, false, false);
    RplcTxt = LoadList(storage, language, "RplcTxt", ReplaceResource(language), true, true, true);
    UpdateMaxReplaceLength();
    const std::string ordinals = "Ordinals_" + id;
    // Where the program has ordinals for the language, those are used and stored ones are not
    // read. Otherwise the list is the user's own, and OrdinalsUserDefined makes Save write it.
    if (ResourceExists(ordinals)) {
        Ordinals = WideLines(ExpandFrontCoding(ResourceText(ordinals, false)));
        Ordinals.erase(std::remove(Ordinals.begin(), Ordinals.end(), std::u16string()), Ordinals.end());
    } else {
        OrdinalsUserDefined = true;
        if (storage) {
            if (WrittenBefore(storage->SettingsVersion, kFirstPlainLongStringVersion)) storage->OpenSection(section);
            for (std::u16string& line : SplitSettingsList(ReadListValue(*storage, "Ordinals", language)))
                if (!line.empty()) Ordinals.push_back(std::move(line));
        }
    }
    if (storage) storage->PopKeyPrefix();
}

std::unique_ptr<TAutocorrectLangOptions> TAutocorrectLangOptions::CreateCopy() const {
    auto copy = std::make_unique<TAutocorrectLangOptions>(*this);
    return copy;
}

void TAutocorrectLangOptions::Assign(const TAutocorrectLangOptions& source) {
    *this = source;
    // The assignment also copied the source's flag, so it is set afterwards; the spellchecker then
    // learns of the new list from TakeReplaceListChanged.
    ReplaceListChanged = true;
}

// Finds the length of the longest key in UTF-16 units, without the tab and replacement. It also
// raises ReplaceListChanged, so it has to run after each change to RplcTxt, even one that leaves
// the longest key alone.
void TAutocorrectLangOptions::UpdateMaxReplaceLength() {
    MaxReplaceLength = 0;
    for (const std::u16string& line : RplcTxt) {
        const std::size_t tab = line.find(u'\t');
        MaxReplaceLength = std::max(MaxReplaceLength, static_cast<int>(tab == std::u16string::npos ? line.size() : tab));
    }
    ReplaceListChanged = true;
}

// Binary search by key, valid only while RplcTxt is in ReplaceLess order. An empty list makes hi
// -1 and gives -1 at once. If several lines share the key, the result is whichever the halving
// meets first.
int TAutocorrectLangOptions::FindReplaceKey(std::u16string_view text) const {
    int lo = 0, hi = static_cast<int>(RplcTxt.size()) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareReplaceKeys(RplcTxt[static_cast<std::size_t>(mid)], text);
        if (c == 0) return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// An index out of range gives an empty pair, so the -1 of FindReplaceKey can be passed in
// directly.
TReplaceText_Pair TAutocorrectLangOptions::GetReplacePair(int index) const {
    if (index < 0 || index >= static_cast<int>(RplcTxt.size())) return {};
    return SplitReplaceLine(RplcTxt[static_cast<std::size_t>(index)]);
}

// Gives the place where the line belongs, or where it already stands; for a line beyond the last
// one that is the size of the list.
int TAutocorrectLangOptions::ReplaceLineIndex(std::u16string_view line) const {
    const std::u16string key(line);
    return static_cast<int>(std::lower_bound(RplcTxt.begin(), RplcTxt.end(), key, ReplaceLess) - RplcTxt.begin());
}

// An existing line is overwritten in place: its key compares equal to the new one, so the key
// order that FindReplaceKey needs still holds. A new key goes in at its sorted position.
void TAutocorrectLangOptions::SetReplacePair(const std::u16string& replace, const std::u16string& with) {
    const std::u16string line = replace + u'\t' + with;
    const int found = FindReplaceKey(replace);
    if (found >= 0)
        RplcTxt[static_cast<std::size_t>(found)] = line;
    else
        RplcTxt.insert(RplcTxt.begin() + ReplaceLineIndex(line), line);
    UpdateMaxReplaceLength();
}

std::vector<std::u16string> TAutocorrectLangOptions::DefaultReplaceList() const { return BuiltInList(Language, 2); }

void TAutocorrectLangOptions::RestoreDefaultReplaceList() {
    RplcTxt = DefaultReplaceList();
    UpdateMaxReplaceLength();
}

// An entry must match in letters and also satisfy CaseRuleHolds, so an entry "Paris" does not make
// "paris" an exception.
bool TAutocorrectLangOptions::IsException(std::u16string_view text) const {
    if (text.empty()) return false;
    return std::any_of(OtherEx.begin(), OtherEx.end(), [&](const std::u16string& entry) {
        return SameTextW(entry, text) && CaseRuleHolds(text, entry);
    });
}

// Puts entries with longer numbers first, so "11th" is tried before "1st"; FindOrdinalSuffix
// depends on that. Roman numerals are not parsed here, so such entries count as length 0 and go
// last. The sort runs once, and code that changes Ordinals must clear OrdinalsSorted.
void TAutocorrectLangOptions::SortOrdinals() {
    if (OrdinalsSorted) return;
    auto numberLength = [](const std::u16string& entry) {
        std::u16string number, suffix;
        bool roman = false;
        SplitOrdinal(entry, false, number, roman, suffix);
        return number.size();
    };
    std::stable_sort(Ordinals.begin(), Ordinals.end(), [&](const std::u16string& a, const std::u16string& b) {
        const std::size_t la = numberLength(a), lb = numberLength(b);
        if (la != lb) return la > lb;
        return CompareTextW(a, b) < 0;
    });
    OrdinalsSorted = true;
}

// Finds the part of a word such as "21st" that can be raised, by comparing the end of its number
// with the listed ordinals. "21" ends in the "1" of an entry "1st" and the suffixes agree, so the
// result is start 2, length 2. Start and length stay 0 when nothing fits.
void TAutocorrectLangOptions::FindOrdinalSuffix(std::u16string_view word, int& suffixStart, int& suffixLength) {
    suffixStart = 0;
    suffixLength = 0;
    if (Ordinals.empty()) return;
    SortOrdinals();
    const bool romanAllowed = Language == kLangEnglish || Language == kLangFrench;
    std::u16string number, suffix;
    bool roman = false;
    if (!SplitOrdinal(word, romanAllowed, number, roman, suffix)) return;
    if (roman) {
        // The limit of 30 keeps ordinary words from being read as numerals: "Me" would be 1000
        // followed by "e". A suffix that is not in small letters is refused as well.
        if (!IsLowerCaseW(suffix) || std::stoi(WideToUtf8(number)) > 30) return;
        if (Language == kLangFrench) {
            static const char16_t* kArticles[] = {u"le", u"les", u"ce", u"ces", u"cet", u"cette", u"de", u"des", u"me", u"mes"};
            for (const char16_t* article : kArticles)
                if (SameTextW(word, article)) return;
        }
    }
    // Measured from the word, not from number, because a Roman number was converted: "XIV" takes
    // three characters where "14" has two.
    const std::size_t wordNumberLength = word.size() - suffix.size();
    std::size_t kept = 0;
    for (const std::u16string& entry : Ordinals) {
        std::u16string entryNumber, entrySuffix;
        bool entryRoman = false;
        if (!SplitOrdinal(entry, true, entryNumber, entryRoman, entrySuffix)) continue;
        if (entryNumber.size() > number.size() || number.compare(number.size() - entryNumber.size(), entryNumber.size(), entryNumber) != 0)
            continue;
        // Once an entry with a longer number has matched the end of this one, shorter entries no
        // longer count. For "11st", an entry "11th" matches the number but not the suffix and sets
        // kept to 2, so "1st" with its single digit ends the search.
        if (entryNumber.size() < kept) break;
        // French suffixes must match in case as well: "1ER" in capitals is left as typed.
        const bool same = SameTextW(entrySuffix, suffix) && (Language != kLangFrench || entrySuffix == suffix);
        if (same && !IsException(word)) {
            suffixStart = static_cast<int>(wordNumberLength);
            suffixLength = static_cast<int>(suffix.size());
            return;
        }
        kept = entryNumber.size();
    }
}

// The rows follow the values of Quotes: “ ”, « », „ “ and » «. The mask keeps any number within
// the four rows.
QuotePair DoubleQuotesOfStyle(int style) {
    static constexpr QuotePair kStyles[4] = {
        {u'\u201C', u'\u201D'}, {u'\u00AB', u'\u00BB'}, {u'\u201E', u'\u201C'}, {u'\u00BB', u'\u00AB'}};
    return kStyles[style & 3];
}

// The role of a mark depends on the style: “ opens except in style 2, where it closes „ “, and »
// opens only in style 3. IsClosingQuote must stay the exact opposite for “, « and », so that each
// has one role in a given style.
bool TAutocorrectLangOptions::IsOpeningQuote(char16_t c) const {
    switch (c) {
        case u'\u201E': return true;
        case u'\u201C': return Quotes != 2;
        case u'\u00BB': return Quotes == 3;
        case u'\u00AB': return Quotes != 3;
        default: return false;
    }
}

bool TAutocorrectLangOptions::IsClosingQuote(char16_t c) const {
    switch (c) {
        case u'\u201D': return true;
        case u'\u201C': return Quotes == 2;
        case u'\u00AB': return Quotes == 3;
        case u'\u00BB': return Quotes != 3;
        default: return false;
    }
}

bool TAutocorrectLangOptions::IsOpeningMark(char16_t c) const { return IsOpeningQuote(c) || c == u'(' || c == u'[' || c == u'{'; }
bool TAutocorrectLangOptions::IsClosingMark(char16_t c) const { return IsClosingQuote(c) || c == u')' || c == u']' || c == u'}'; }

// Writes what differs from the language's defaults. A value back at its default is not written, so
// a writer that still held the old value would keep it.
void TAutocorrectLangOptions::Save(TSettingsStorage& w) const {
    w.OpenSection(SectionName(Language));
    if (Flags != DefaultFlags(Language)) w.WriteInteger("Flags", Flags);
    if (!AllowQuotes) w.WriteBool("AllowQuotes", false);
    if (Quotes != DefaultQuotes(Language)) w.WriteInteger("Quotes", Quotes);
    w.WriteWideStringIfNonEmpty("SL", SetDifference(SL, DefaultSmartSpaceSet(Language, true)));
    w.WriteWideStringIfNonEmpty("SR", SetDifference(SR, DefaultSmartSpaceSet(Language, false)));
    if (!TwoSentSpcs) w.WriteBool("TwoSentSpcs", false);
    if (!NonbrSpcs) w.WriteBool("NonbrSpcs", false);
    const std::pair<const char*, const std::vector<std::u16string>*> lists[] = {
        {"CapSentEx", &CapSentEx}, {"OtherEx", &OtherEx}, {"RplcTxt", &RplcTxt}};
    for (int which = 0; which < 3; ++which) {
        const bool caseSensitive = which == 2;
        const std::vector<std::u16string> builtIn = BuiltInList(Language, which);
        const std::vector<std::u16string>& current = *lists[which].second;
        // A changed replacement shows up on both sides: turning "teh<tab>the" into "teh<tab>ten"
        // adds the new line and lists the old one as removed. LoadList needs both to rebuild the
        // list.
        std::vector<std::u16string> added, removed;
        for (const std::u16string& line : current)
            if (!Contains(builtIn, line, caseSensitive)) added.push_back(line);
        for (const std::u16string& line : builtIn)
            if (!line.empty() && !Contains(current, line, caseSensitive)) removed.push_back(line);
        const std::string name = lists[which].first;
        w.WriteStringIfNonEmpty(name, JoinSettingsList(added));
        w.WriteStringIfNonEmpty(name + "_Rmv", JoinSettingsList(removed));
    }
    if (OrdinalsUserDefined) w.WriteStringIfNonEmpty("Ordinals", JoinSettingsList(Ordinals));
}

// ---- The manager

TAutocorrectManager::TAutocorrectManager() = default;
TAutocorrectManager::~TAutocorrectManager() = default;

TSettingsStorage& TAutocorrectManager::Storage() { return storage_ ? *storage_ : GetOptionsHolder().OpenStorage(); }

// The mask keeps the primary language, so 0x0409 and 0x0809 both become 9 and share one object.
// The objects are held by pointer, so a reference stays valid while the vector grows, until Clear.
TAutocorrectLangOptions& TAutocorrectManager::GetLangOptions(int language) {
    language &= 0x3FF;
    for (std::size_t i = languages_.size(); i-- > 0;)
        if (languages_[i]->Language == language) return *languages_[i];
    languages_.push_back(std::make_unique<TAutocorrectLangOptions>(language, &Storage()));
    return *languages_.back();
}

void TAutocorrectManager::SaveAll(TSettingsStorage& writer) {
    TSettingsStorage& reader = Storage();
    // Settings older than the hexadecimal replace texts are loaded and written in today's form;
    // otherwise a stored language that was not used this time keeps its section as it stands.
    const bool older = WrittenBefore(reader.SettingsVersion, kVersionHexReplacements);
    for (int language = 0; language < kAutocorrectLanguages; ++language) {
        const std::string section = SectionName(language);
        const bool loaded = std::any_of(languages_.begin(), languages_.end(),
                                        [&](const auto& options) { return options->Language == language; });
        if (!loaded && !reader.SectionExists(section)) continue;
        std::optional<SettingsValues> stored;
        if (!loaded && !older) stored = reader.SectionValues(section);
        // Reached with no values when the language is loaded, when the settings are old, or when
        // the section gave none. GetLangOptions then loads the language if necessary, and Save
        // writes it in the current format.
        if (!stored) {
            GetLangOptions(language).Save(writer);
            continue;
        }
        writer.OpenSection(section);
        for (const auto& [key, value] : *stored) writer.WriteString(key, value);
    }
}

// Ends every reference handed out by GetLangOptions. The next request reads the language from
// storage again, so changes not saved by then are lost.
void TAutocorrectManager::Clear() { languages_.clear(); }

void TAutocorrectManager::ClearReplaceDecisions() {
    for (auto& options : languages_) options->ReplaceDecisions.clear();
}

TAutocorrectManager& AutocorrectManager() {
    static TAutocorrectManager manager;
    return manager;
}

// ---- Services for the other layers

namespace {

class TAutocorrectSettingsOwner : public TSettingsSectionOwner {
public:
    void SaveSettings(TSettingsStorage& writer) override { AutocorrectManager().SaveAll(writer); }
};

// Turns the internal codes 13 and 14 back into dashes and drops the other codes below 32, so the
// editing layer gets characters that occur in text.
std::u16string RealCharacters(const std::u16string& set) {
    std::u16string out;
    for (char16_t c : set) {
        if (c == 13 || c == 14)
            out += SetToStored(c);
        else if (c >= 32)
            out += c;
    }
    return out;
}

editing::AutoCorrectLangOptions SpacingOptions(model::TDoc&, LANGID language) {
    const TAutocorrectLangOptions& o = AutocorrectManager().GetLangOptions(language);
    editing::AutoCorrectLangOptions options;
    options.sl = RealCharacters(o.SL);
    options.sr = RealCharacters(o.SR);
    options.quotes = o.Quotes;
    options.twoSentenceSpaces = o.TwoSentSpcs;
    return options;
}

class TSpellSource : public TSpellAutocorrectSource {
public:
    // Reading clears the flag, so a change is reported to one caller, once. A language just loaded
    // reports true, because its constructor ran UpdateMaxReplaceLength.
    bool TakeReplaceListChanged(DWORD language) override {
        TAutocorrectLangOptions& o = AutocorrectManager().GetLangOptions(static_cast<int>(language));
        const bool changed = o.ReplaceListChanged;
        o.ReplaceListChanged = false;
        return changed;
    }
    std::vector<std::pair<std::string, std::string>> ReplacePairs(DWORD language) override {
        const TAutocorrectLangOptions& o = AutocorrectManager().GetLangOptions(static_cast<int>(language));
        const UINT codePage = CodePageOfLocale(language | 0x400);
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const std::u16string& line : o.RplcTxt) {
            const TReplaceText_Pair pair = SplitReplaceLine(line);
            // Entries with no replacement or with a "^" in it are held back, so the spellchecker
            // receives neither their key nor their text.
            if (!pair.With.empty() && pair.With.find(u"^") == std::u16string::npos)
                pairs.emplace_back(WideToAnsiCP(pair.Replace, codePage), WideToAnsiCP(pair.With, codePage));
        }
        return pairs;
    }
    std::vector<std::string> ExceptionWords(DWORD language) override {
        const TAutocorrectLangOptions& o = AutocorrectManager().GetLangOptions(static_cast<int>(language));
        const UINT codePage = CodePageOfLocale(language | 0x400);
        std::vector<std::string> words;
        // The two lists are joined as they stand, so a word found in both is returned twice.
        for (const auto* list : {&o.CapSentEx, &o.OtherEx})
            for (const std::u16string& word : *list) words.push_back(WideToAnsiCP(word, codePage));
        return words;
    }
    bool AcceptsUnaccentedCapitals(DWORD language) override {
        const TAutocorrectLangOptions& o = AutocorrectManager().GetLangOptions(static_cast<int>(language));
        return o.Language == kLangFrench && (o.Flags & 4);
    }
    std::string RestoreLigatures(DWORD language, const std::string& word) override {
        const TAutocorrectLangOptions& o = AutocorrectManager().GetLangOptions(static_cast<int>(language));
        const UINT codePage = CodePageOfLocale(language | 0x400);
        return WideToAnsiCP(ApplyFrenchLigatures(o, AnsiToWideCP(word, codePage)), codePage);
    }
    bool IsOrdinal(DWORD language, const std::string& word) override {
        // Not const, because FindOrdinalSuffix may sort the ordinals on first use.
        TAutocorrectLangOptions& o = AutocorrectManager().GetLangOptions(static_cast<int>(language));
        int start = 0, length = 0;
        o.FindOrdinalSuffix(AnsiToWideCP(word, CodePageOfLocale(language | 0x400)), start, length);
        return length > 0;
    }
    bool DoubleQuoteMarks(DWORD language, std::string& opening, std::string& closing) override {
        const TAutocorrectLangOptions& o = AutocorrectManager().GetLangOptions(static_cast<int>(language));
        // With quotes switched off the caller's strings are left untouched, so they may be used
        // only after a true result.
        if (!o.AllowQuotes)
            return false;
        const UINT codePage = CodePageOfLocale(language | 0x400);
        const QuotePair pair = DoubleQuotesOfStyle(o.Quotes);
        opening = WideToAnsiCP(std::u16string(1, pair.opening), codePage);
        closing = WideToAnsiCP(std::u16string(1, pair.closing), codePage);
        return true;
    }
};

}  // namespace

bool SentenceException(LANGID language, std::u16string_view word) {
    const TAutocorrectLangOptions& o = AutocorrectManager().GetLangOptions(language);
    // The match ignores case completely; unlike IsException, it does not apply CaseRuleHolds.
    return std::any_of(o.CapSentEx.begin(), o.CapSentEx.end(),
                       [&](const std::u16string& entry) { return SameTextW(entry, word); });
}

void InstallAutocorrectManager() {
    // The owner and the source are static because other layers receive their addresses and may use
    // them for as long as the program runs.
    static TAutocorrectSettingsOwner owner;
    model::SetSentenceExceptionTest(&SentenceException);
    static TSpellSource source;
    GetOptionsHolder().Register(SettingsSlot::AutoCorrect, &owner);
    editing::SetAutoCorrectLangOptionsLookup(&SpacingOptions);
    SetSpellAutocorrectSource(&source);
}

}  // namespace proofing

