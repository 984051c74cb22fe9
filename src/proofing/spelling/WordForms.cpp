/*
 * Evens out words for comparison and works out which words are forms of one another. The early
 * functions settle apostrophes, hyphens, ligatures and case, with rules picked by the primary
 * language number. On top of them, GenerateWordForms strips prefixes and suffixes to guess stems,
 * GatherForms joins those guesses with the installed groups, and IsInflectedForm calls two words
 * related when their lists of forms meet, remembering each answer. The group pointer and that memo
 * are shared state, so installing other groups also empties the memo.
 */
#include "proofing/spelling/WordForms.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <utility>

#include "framework/CodePages.h"
#include "framework/SysUtils.h"
#include "platform/Nls.h"
#include "platform/ServicePorts.h"

namespace proofing {

namespace {

constexpr char kWordFormsNonBreakingHyphen = 12;

bool IsPartSeparator(char c) { return c == ' ' || c == '\'' || c == '-'; }

// Calls part(begin, end) for each part of text between spaces, apostrophes and hyphens; stops
// with false as soon as part does.
template <typename Part>
bool EachPart(std::string_view text, Part part) {
    std::size_t start = 0;
    // Runs one step past the last character so that the final part is closed like the others. The
    // i > start test drops empty parts: "a--b" gives "a" and "b".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsPartSeparator(text[i])) {
            if (i > start && !part(text.substr(start, i - start))) return false;
            start = i + 1;
        }
    }
    return true;
}

}  // namespace

// Works on single bytes that are ligatures in the Western Windows code page, so the language has
// to be settled by the caller; NormalizeWord calls it for English and French. A capital ligature
// takes its second letter's case from the next character: "Œuvre" gives "Oeuvre", "ŒUVRE" gives
// "OEUVRE".
bool ExpandLigatures(std::string& word) {
    const auto ligature = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == 0x8C || b == 0x9C || b == 0xC6 || b == 0xE6;
    };
    if (std::none_of(word.begin(), word.end(), ligature)) return false;
    std::string out;
    bool changed = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        const bool nextUpper = i + 1 < word.size() && IsUpperChar(word[i + 1]);
        switch (c) {
        // A lone ligature has no next letter to judge by and becomes two capitals, while one at
        // the end of a longer word gets "Oe".
        case 0x8C: out += nextUpper || word.size() == 1 ? "OE" : "Oe"; changed = true; break;
        case 0x9C: out += "oe"; changed = true; break;
        case 0xC6: out += nextUpper || word.size() == 1 ? "AE" : "Ae"; changed = true; break;
        case 0xE6: out += "ae"; changed = true; break;
        default: out.push_back(static_cast<char>(c));
        }
    }
    if (changed) word = std::move(out);
    return changed;
}

bool IsElisionLanguage(DWORD language) {
    // The low ten bits are the primary language, so regional variants of French (12) and Italian
    // (16) count too.
    const DWORD primary = language & 0x3FF;
    return primary == 12 || primary == 16;
}

bool IsApostropheChar(char c, DWORD language) {
    switch (static_cast<unsigned char>(c)) {
    case 39:
    case 96:
        return true;
    case 145:
    case 146:
        return true;
    // Byte 180 is a letter in some code pages, such as ґ in Windows-1251, so both code pages must
    // decode it to U+00B4 before it counts as an apostrophe.
    case 180: {
        const std::u16string own = AnsiToWideCP("\xB4", CodePageOfLocale(language));
        return own == u"\u00B4" && AnsiToWideCP("\xB4", DefaultCodePage) == own;
    }
    default:
        return false;
    }
}

bool IsApostropheCharW(char16_t c) {
    return c == u'\'' || c == u'`' || c == u'\u2018' || c == u'\u2019' || c == u'\u00B4';
}

bool EndsWith(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// Characters are evened out first because the endings are written with a plain apostrophe: "dog’s"
// becomes "dog's" and then "dog". Ligatures come last, so the length test sees the word before
// they grow.
std::string NormalizeWord(std::string_view word, DWORD language, bool stripPossessive) {
    std::string w(word);
    for (std::size_t i = w.size(); i-- > 0;) {
        if (w[i] == kWordFormsNonBreakingHyphen) w[i] = '-';
        else if (IsApostropheChar(w[i], language)) w[i] = '\'';
    }
    const DWORD primary = language & 0x3FF;
    if (stripPossessive && (primary == 9 || primary == 19) && w.size() > 2) {
        // A bare final apostrophe goes for Dutch as well as English ("dogs'" to "dogs"), and no
        // further ending is tried after it.
        if (w.back() == '\'') {
            w.pop_back();
        } else {
            ScopedCompareLocale locale(language);
            // At most one ending is removed, and it must be shorter than the word, so "'ll" on its
            // own stays whole. Dutch loses just "'s".
            for (const char* ending : kPossessiveEndings) {
                const std::string_view e(ending);
                if (primary == 19 && e != "'s") continue;
                if (e.size() < w.size() &&
                    CompareStrLocaleIgnoreCase(std::string_view(w).substr(w.size() - e.size()), e) == 0) {
                    w.resize(w.size() - e.size());
                    break;
                }
            }
        }
    }
    if (primary == 9 || primary == 12) ExpandLigatures(w);
    return w;
}

// EachPart stops at the first mixed part, hence the negation. "iPhone" (lower-case start) and
// "McDonald" (two capitals) are mixed. "USA" has no lower-case letter, and "O'Neill" is judged as
// "O" and "Neill", neither of them mixed.
bool IsMixedCase(std::string_view text) {
    return !EachPart(text, [](std::string_view part) {
        int upper = 0, lower = 0;
        for (char c : part) {
            if (IsUpperChar(c)) ++upper;
            else if (IsLowerChar(c)) ++lower;
        }
        const bool mixed = upper > 0 && lower > 0 && (IsLowerChar(part[0]) || upper > 1);
        return !mixed;
    });
}

bool IsCapitalizedText(std::string_view text) {
    // Keeps text without a single part, such as "" or "-", from counting as capitalized. Past the
    // first character only capitals are refused, so "Win32" passes and "3D" does not.
    bool any = false;
    const bool all = EachPart(text, [&any](std::string_view part) {
        any = true;
        if (!IsUpperChar(part[0])) return false;
        for (std::size_t i = 1; i < part.size(); ++i)
            if (IsUpperChar(part[i])) return false;
        return true;
    });
    return any && all;
}

// The order of the tests settles the overlaps: "123" is unchanged by either conversion and counts
// as kAllLower, and a lone "A" is kAllUpper although it would also pass as capitalized.
int CaseClass(std::string_view text, DWORD language) {
    ScopedCompareLocale locale(language);
    if (LowerCase(text) == text) return kAllLower;
    if (UpperCase(text) == text) return kAllUpper;
    if (IsCapitalizedText(text)) return kCapitalized;
    return kMixedCase;
}

// ---- Word forms

namespace {

// Not owned: nothing here deletes it, so the installer must set another or null before destroying
// the object.
TWordFormGroups* wordFormGroups = nullptr;

// More than one can fit a word, and each is tried: "international" gives "ternational" by "in" and
// "national" by "inter".
constexpr const char* kWordFormsEnglishPrefixes[] = {
    "anti", "counter", "de", "dis", "dys", "extra", "fore", "hyper", "im", "in", "inter", "ir",
    "mega", "micro", "mid", "mini", "mis", "mono", "multi", "non", "out", "over", "post", "pre",
    "pro", "re", "semi", "sub", "super", "tele", "trans", "ultra", "un", "under"};

// English suffixes, grouped by their last letter.
constexpr const char* kEnglishSuffixes[] = {
    "'", "ic", "istic", "'d", "ed", "anced", "enced", "ified", "ioned", "ered", "ised", "icised", "alised",
    "tionised", "erised", "atised", "itised", "ated", "icated", "erated", "ested", "ized", "icized", "alized",
    "tionized", "erized", "atized", "itized", "hood", "ee", "ance", "ence", "icide", "age", "like", "able",
    "ionable", "isable", "erisable", "izable", "erizable", "ible", "aire", "ure", "ture", "ature", "ise",
    "alise", "tionise", "erise", "atise", "itise", "ate", "icate", "erate", "ite", "ive", "ative", "ize",
    "alize", "tionize", "erize", "atize", "itize", "ing", "ancing", "encing", "ioning", "ering", "ising",
    "alising", "tionising", "erising", "atising", "itising", "ating", "icating", "erating", "esting",
    "ifying", "izing", "alizing", "tionizing", "erizing", "atizing", "itizing", "ish", "al", "ical",
    "istical", "ial", "atorial", "ential", "inal", "ional", "ational", "ational", "itional", "ental",
    "mental", "estal", "ual", "estual", "ival", "atival", "full", "ifull", "ful", "ism", "alism", "entialism",
    "inalism", "ationalism", "ionism", "tionism", "ationism", "atism", "ivism", "ativism", "ian", "ician",
    "arian", "itarian", "ion", "tion", "ation", "cation", "ification", "isation", "icisation", "alisation",
    "erisation", "atisation", "itisation", "ization", "alization", "atization", "itization", "ition",
    "erisazion", "ship", "anceship", "atorship", "antship", "er", "eer", "ancer", "ier", "ifier", "iser",
    "atiser", "izer", "atizer", "or", "ator", "icator", "s", "'s", "ics", "istics", "ereds", "hoods", "es",
    "ances", "ences", "icides", "ees", "ages", "cies", "acies", "eracies", "ancies", "encies", "ifies",
    "aries", "onaries", "ionaries", "eries", "ories", "atories", "ties", "ities", "icities", "alities",
    "entialities", "inalities", "abilities", "isabilities", "izabilities", "ibilities", "arities", "ivities",
    "alties", "ables", "isables", "izables", "ibles", "aires", "ures", "tures", "atures", "ises", "ises",
    "alises", "tionises", "erises", "atises", "itises", "enses", "nesses", "ednesses", "ienesses",
    "ablenesses", "iblenesses", "atenesses", "ivenesses", "ativenesses", "ingnesses", "alnesses", "ousnesses",
    "ates", "icates", "erates", "ites", "entes", "ives", "atives", "izes", "alizes", "tionizes", "erizes",
    "atizes", "itizes", "ings", "ancings", "erings", "isings", "alisings", "atings", "ifyings", "izings",
    "alizings", "als", "icals", "ials", "atorials", "entials", "inals", "ionals", "ationals", "ationals",
    "itionals", "mentals", "uals", "estuals", "ivals", "ativals", "fulls", "ifulls", "fuls", "isms", "alisms",
    "inalisms", "ationalisms", "ionisms", "tionisms", "ationisms", "atisms", "ivisms", "ians", "icians",
    "arians", "itarians", "ions", "tions", "ations", "cations", "ifications", "isations", "icisations",
    "alisations", "erisations", "atisations", "itisations", "izations", "alizations", "erizations",
    "atizations", "itizations", "itions", "ships", "anceships", "atorships", "antships", "ers", "ancers",
    "eers", "iers", "ifiers", "isers", "atisers", "izers", "atizers", "ors", "ators", "icators", "less",
    "ateless", "iveless", "ionless", "tionless", "ness", "edness", "ieness", "ableness", "ibleness",
    "ateness", "iveness", "ativeness", "ingness", "ishness", "iness", "liness", "ariness", "itariness",
    "alness", "entialness", "fullness", "fulness", "tionness", "lessness", "ousness", "uousness", "ants",
    "ents", "ients", "ments", "isements", "izements", "ests", "iests", "ists", "alists", "entialists",
    "ationalists", "ionists", "tionists", "ationists", "erists", "atists", "us", "ous", "ious", "itious",
    "uous", "ivous", "ant", "ent", "ient", "ment", "isement", "izement", "est", "iest", "ist", "alist",
    "entialist", "ationalist", "ionist", "tionist", "ationist", "erist", "atist", "cy", "acy", "eracy",
    "ancy", "ency", "ify", "ly", "ably", "isably", "izably", "ibly", "edly", "atedly", "ately", "ively",
    "atively", "ingly", "atingly", "ishly", "ily", "arily", "orily", "ally", "ically", "istically", "ially",
    "atorially", "entially", "ionally", "ationally", "ationally", "entally", "estally", "ually", "estually",
    "fully", "ifully", "arly", "lessly", "ionlessly", "ousnessly", "ously", "iously", "uously", "antly",
    "ently", "ary", "onary", "ionary", "tionary", "itary", "ery", "ory", "atory", "icatory", "ty", "ity",
    "icity", "ality", "entiality", "inality", "ability", "isability", "izability", "ibility", "arity",
    "ivity", "alty",
};

// These endings are swapped instead of stripped because the related word has an ending of its own:
// "firemen" gives "fireman".
constexpr std::pair<const char*, const char*> kEndingReplacements[] = {
    {"phobiacs", "phobe"}, {"phobiac", "phobe"}, {"phobia", "phobe"}, {"men", "man"}};

// The zero test is needed because strchr also finds the terminating zero of its string, and Last
// returns zero for empty text. "y" counts as a vowel and not as a consonant; accented letters are
// neither.
bool IsVowel(char c) { return c != 0 && std::strchr("aeiouy", c) != nullptr; }
bool IsConsonant(char c) { return c != 0 && std::strchr("bcdfghjklmnpqrstvwxz", c) != nullptr; }

bool Ends(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

bool Starts(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && text.substr(0, start.size()) == start;
}

char Last(std::string_view text) { return text.empty() ? '\0' : text.back(); }

// "e"-final English words longer than six letters also stand without the "e".
void AppendWithShortE(std::vector<std::string>& list, const std::string& word, bool english) {
    list.push_back(word);
    if (english && word.size() > 6 && word.back() == 'e') list.push_back(word.substr(0, word.size() - 1));
}

void AppendReplacedEndings(const std::string& word, std::vector<TWordForm>& out) {
    // At least three letters must stand before the ending: "firemen" has 7 > 3 + 2, while "omen"
    // is left alone. GenerateWordForms later writes the caller's tag over the 0.
    for (const auto& [ending, replacement] : kEndingReplacements) {
        const std::string_view e(ending);
        if (word.size() > e.size() + 2 && Ends(word, e))
            out.push_back({word.substr(0, word.size() - e.size()) + replacement, 0});
    }
}

// The suffix rules for one English or French word; forms go to list.
void AddSuffixForms(const std::string& d, bool english, DWORD primary, std::vector<std::string>& list) {
    // Tries one suffix. At least three letters must be left, which also keeps b non-empty for the
    // substr that makes b2. The bare stem is added whether or not it is a word; the spelling
    // repairs after it are for English.
    auto consider = [&](std::string_view s) {
        if (s.size() + 3 > d.size() || !Ends(d, s)) return;
        const std::string b = d.substr(0, d.size() - s.size());
        list.push_back(b);
        if (!english) return;
        const char a = Last(b);
        const std::string b2 = b.substr(0, b.size() - 1);
        if (IsVowel(s[0])) {
            // Undoes what a vowel suffix does to the stem's last consonant: "stopping" leaves
            // "stopp", which gives "stop", and "panicked" leaves "panick", which gives "panic".
            if (IsConsonant(a) && Last(b2) == a) list.push_back(b2);
            else if (Last(b2) == 'c' && a == 'k') list.push_back(b2);
            // Turns i back into y: "carried" leaves "carri", which gives "carry".
            if (a == 'i') list.push_back(b2 + "y");
            // The stem may have lost an e or a y. Both are offered without a check that the result
            // exists: "making" leaves "mak", which gives "make" and "maky".
            if (IsConsonant(a)) {
                list.push_back(b + "e");
                list.push_back(b + "y");
            }
            // Puts back the e that stem and suffix share: "agreed" leaves "agre", which gives
            // "agree".
            if (s == "ed" && a == 'e') list.push_back(b + "e");
            // Turns v back into f: "wolves" leaves "wolv", which gives "wolf", and "knives" leaves
            // "kniv", which gives "knife".
            if (s == "es" && a == 'v') {
                list.push_back(b2 + "f");
                list.push_back(b2 + "fe");
            }
        }
        // "abolition" without "tion" leaves "aboli", which gives "abolish".
        if (Starts(s, "tion") && a == 'i') list.push_back(b + "sh");
    };
    if (english) {
        // Suffixes overlap and each match adds its forms: "helpfully" gives "helpful" by "ly" and
        // "help" by "fully". Comparing last letters first is a cheap way past entries that cannot
        // match.
        for (const char* suffix : kEnglishSuffixes)
            if (Last(suffix) == Last(d)) consider(suffix);
    } else if (primary == 12) {
        // The one French rule: "maisons" gives "maison".
        consider("s");
    }
    if (!english) return;
    const std::size_t n = d.size();
    // "bubbly" gives "bubbl" and "bubble".
    if (n > 4 && d.back() == 'y' && IsConsonant(d[n - 2])) {
        list.push_back(d.substr(0, n - 1));
        list.push_back(d.substr(0, n - 1) + "e");
    }
    // The letter before "ie" must be a consonant: "auntie" gives "aunt", "aunte" and "aunty".
    if (n > 5 && Ends(d, "ie") && IsConsonant(d[n - 3])) {
        const std::string stem = d.substr(0, n - 2);
        list.push_back(stem);
        list.push_back(stem + "e");
        list.push_back(stem + "y");
    }
    if (n > 6) {
        if (Ends(d, "ies") && IsConsonant(d[n - 4])) {
            const std::string stem = d.substr(0, n - 3);
            list.push_back(stem);
            list.push_back(stem + "e");
            list.push_back(stem + "y");
        }
        // Takes off "ry" and keeps the t: "forestry" gives "forest".
        if (Ends(d, "try")) list.push_back(d.substr(0, n - 2));
        if (d.find("ph") != std::string::npos) {
            std::string f = d;
            // Respells each "ph" in a copy, so "sulphur" gives "sulfur" next to the forms found so
            // far.
            for (std::size_t at = f.find("ph"); at != std::string::npos; at = f.find("ph", at + 1)) f.replace(at, 2, "f");
            list.push_back(f);
        }
        if (n > 8 && Ends(d, "tries")) list.push_back(d.substr(0, n - 4));
    }
}

std::map<DWORD, std::map<std::string, bool>>& InflectionMemo() {
    static std::map<DWORD, std::map<std::string, bool>> memo;
    return memo;
}

int GroupOf(DWORD language, std::string_view word, bool custom) {
    return wordFormGroups ? wordFormGroups->GroupOf(language, word, custom) : -1;
}

bool ShareGroup(DWORD language, std::string_view a, std::string_view b, bool custom) {
    // The test for zero or more matters: two words without a group both yield -1 and would
    // otherwise seem to share one.
    const int group = GroupOf(language, a, custom);
    return group >= 0 && group == GroupOf(language, b, custom);
}

}  // namespace

// Remembered answers rest on the groups they were worked out with, so they are dropped here. After
// null, GroupOf answers -1 for each word and the rules alone supply forms.
void SetWordFormGroups(TWordFormGroups* groups) {
    wordFormGroups = groups;
    ClearInflectionMemo();
}
QUILLORA_SERVICE_PORT(SetWordFormGroups, wordFormGroups != nullptr);

// Collects candidates in two places, forms for those the suffix rules still have to see and out
// for finished ones, then filters what it added. The same text can be appended more than once, the
// lower-cased word included, so callers that need distinct forms must remove duplicates, as
// GatherForms does.
void GenerateWordForms(std::string_view word, DWORD language, std::intptr_t tag, std::vector<TWordForm>& out,
                       bool groupingCandidates) {
    const DWORD primary = language & 0x3FF;
    const bool english = primary == 9;
    std::string w;
    {
        ScopedCompareLocale locale(language);
        w = LowerCase(word);
    }
    // out may already hold entries from earlier calls; the filter at the end must not touch them.
    const std::size_t first = out.size();
    out.push_back({w, tag});
    std::vector<std::string> forms;
    AppendWithShortE(forms, w, english);
    if (english && !groupingCandidates && !w.empty()) {
        for (const char* prefix : kWordFormsEnglishPrefixes) {
            const std::string_view p(prefix);
            // At least four letters must remain after the prefix: "rewrite" gives "write", but
            // "under" is not cut to "der".
            if (p[0] != w[0] || w.size() < p.size() + 4 || !Starts(w, p)) continue;
            const std::string q = w.substr(p.size());
            AppendWithShortE(forms, q, true);
            std::vector<TWordForm> replaced;
            AppendReplacedEndings(q, replaced);
            for (TWordForm& form : replaced) out.push_back(std::move(form));
        }
    }
    if (english || primary == 12) {
        // The suffix rules run over the word and its prefix-stripped forms, not over their own
        // results, so "unhelpfully" reaches "help" by way of "helpfully". The count is taken
        // beforehand because the loop makes forms grow.
        const std::size_t held = forms.size();
        for (std::size_t i = held; i-- > 0;) {
            // Must be a copy: AddSuffixForms appends to forms, which can move the strings while d
            // is still being read.
            const std::string d = forms[i];
            AddSuffixForms(d, english, primary, forms);
        }
    }
    for (std::string& form : forms) out.push_back({std::move(form), 0});
    if (english) AppendReplacedEndings(w, out);
    // Goes backwards so that erasing leaves the indexes still to come valid, and stops before the
    // word itself, which stays whatever its length or group. "making" thus keeps "make" and loses
    // "mak".
    for (std::size_t i = out.size(); i-- > first + 1;) {
        if (out[i].Text.size() < 4 || GroupOf(language, out[i].Text, false) >= 0)
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
        else
            out[i].Tag = tag;
    }
}

namespace {

// Adds to out the forms of word that are not there yet. User forms come first in found, so an
// index below customCount marks one whose own groups must be followed too.
void GatherForms(std::string_view word, DWORD language, std::vector<std::string>& out, int depth) {
    std::vector<std::string> found;
    std::size_t customCount = 0;
    if (wordFormGroups) {
        const int custom = wordFormGroups->GroupOf(language, word, true);
        if (custom >= 0) found = wordFormGroups->FormsOf(language, custom, true);
        customCount = found.size();
        const int builtIn = wordFormGroups->GroupOf(language, word, false);
        if (builtIn >= 0)
            for (std::string& form : wordFormGroups->FormsOf(language, builtIn, false)) found.push_back(std::move(form));
    }
    // True when no built-in form was found, even if the user's groups gave some; the rules then
    // add their guesses to the user's forms.
    if (found.size() == customCount) {
        std::vector<TWordForm> generated;
        GenerateWordForms(word, language, 0, generated);
        for (TWordForm& form : generated) found.push_back(std::move(form.Text));
    }
    for (std::size_t i = found.size(); i-- > 0;) {
        const std::string& form = found[i];
        if (form == word || std::find(out.begin(), out.end(), form) != out.end()) continue;
        out.push_back(form);
        // A user's group may lead to further groups; the depth guards against cycles in data.
        if (i < customCount && depth < 16) GatherForms(form, language, out, depth + 1);
    }
}

}  // namespace

void AllWordForms(std::string_view word, DWORD language, std::vector<std::string>& out) {
    GatherForms(word, language, out, 0);
    // Added without a duplicate check, and in the caller's own case. A user group that leads back
    // to the word may have put it in already.
    out.emplace_back(word);
}

bool IsInflectedForm(std::string_view first, std::string_view second, DWORD language,
                     std::string (*dictionaryForm)(const std::string& word, DWORD language)) {
    // The key keeps the order of the words, so a pair and its reverse are remembered separately.
    const std::string key = std::string(first) + "/" + std::string(second);
    auto& memo = InflectionMemo()[language];
    if (const auto it = memo.find(key); it != memo.end()) return it->second;
    bool compare = true;
    if (dictionaryForm) {
        // Words the dictionary holds in different case classes, such as a name and a common noun,
        // are not compared unless a built-in or user group joins them.
        compare = CaseClass(dictionaryForm(std::string(first), language), language) ==
                      CaseClass(dictionaryForm(std::string(second), language), language) ||
                  ShareGroup(language, first, second, false) || ShareGroup(language, first, second, true);
    }
    bool answer = false;
    if (compare) {
        std::vector<std::string> formsOfFirst;
        std::vector<std::string> formsOfSecond;
        AllWordForms(first, language, formsOfFirst);
        AllWordForms(second, language, formsOfSecond);
        // binary_search needs this list sorted; the other is just walked through. Without groups,
        // "walked" and "walking" meet at "walk". Empty forms are passed over, so they cannot join
        // two words.
        std::sort(formsOfFirst.begin(), formsOfFirst.end());
        for (const std::string& form : formsOfSecond)
            if (!form.empty() && std::binary_search(formsOfFirst.begin(), formsOfFirst.end(), form)) answer = true;
    }
    memo[key] = answer;
    return answer;
}

// Also needed when the contents of the installed groups change, since stored answers are returned
// without asking the groups again.
void ClearInflectionMemo() { InflectionMemo().clear(); }

// ---- Quotes, UTF-16 words and plural markers

std::string NormalizeQuotes(std::string_view text, DWORD language) {
    // One byte replaces one byte, so length and character positions stay those of the original
    // text.
    std::string out(text);
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u == 0x84 || u == 0x93 || u == 0x94 || u == 0xAB || u == 0xBB) c = '"';
        else if (IsApostropheChar(c, language)) c = '\'';
    }
    return out;
}

// Differs from the 8-bit version in two ways: ligatures stay as they are, and endings are compared
// as plain ASCII without a locale.
std::u16string NormalizeWordW(std::u16string_view word, DWORD language, bool stripPossessive) {
    std::u16string w(word);
    for (char16_t& c : w) {
        if (c == kWordFormsNonBreakingHyphen) c = u'-';
        else if (IsApostropheCharW(c)) c = u'\'';
    }
    const DWORD primary = language & 0x3FF;
    if (stripPossessive && (primary == 9 || primary == 19) && w.size() > 2) {
        if (w.back() == u'\'') {
            w.pop_back();
        } else {
            for (const char* ending : kPossessiveEndings) {
                const std::string_view e(ending);
                if (primary == 19 && e != "'s") continue;
                if (e.size() >= w.size()) continue;
                bool match = true;
                for (std::size_t i = 0; i < e.size() && match; ++i) {
                    const char16_t c = w[w.size() - e.size() + i];
                    // The c < 128 test keeps other characters away from tolower, whose argument
                    // must fit an unsigned char. The endings are lower case, so "DOG'S" loses
                    // "'S".
                    match = c < 128 && std::tolower(static_cast<int>(c)) == e[i];
                }
                if (match) {
                    w.resize(w.size() - e.size());
                    break;
                }
            }
        }
    }
    return w;
}

bool IsPluralMarker(std::string_view paragraph, int start, int length, std::string_view word, DWORD language) {
    const DWORD primary = language & 0x3FF;
    if ((primary != 9 && primary != 12) || word.empty() || word.size() > 2) return false;
    // Both neighbours must exist before they are read. In "house(s)" the span starts at 6 with
    // length 1, so positions 5 and 7 are checked in a text of 8.
    if (start <= 0 || start + length >= static_cast<int>(paragraph.size())) return false;
    if (paragraph[static_cast<std::size_t>(start - 1)] != '(' || paragraph[static_cast<std::size_t>(start + length)] != ')')
        return false;
    const std::string lower = LowerCase(word);
    return (primary == 9 && (lower == "s" || lower == "es")) || (primary == 12 && (lower == "e" || lower == "s"));
}

}  // namespace proofing
