/*
 * Builds the list of replacements offered for a misspelt word. GenerateSuggestions sets the
 * compare locale and hands the word to a Generator, whose Run collects candidates into one list,
 * from hunspell, the lexicons and a series of edits to the word. Most edits are kept only if the
 * spellchecker or a lexicon accepts the result. Rank then orders, recases and shortens the list;
 * it relies on two counts that Run leaves behind, so it must come second, and raw callers go
 * without it. Candidates found early keep their place when the same text turns up again, so the
 * order of the steps in Run shapes the result.
 */
#include "proofing/spelling/Suggestions.h"
#include "proofing/spelling/SpellcheckManager.h"

#include "platform/Nls.h"
#include "proofing/autocorrect/WordCompletion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "framework/StringLists.h"
#include "framework/SysUtils.h"
#include "proofing/spelling/Lexicon.h"
#include "proofing/spelling/Spellcheck.h"

namespace proofing {

namespace {

// Bounds the positions at which a word is edited, and so the number of lexicon lookups for a very
// long word.
constexpr int kMaxEditLength = 63;
constexpr int kMaxRoman = 2500;
// Limits the accent search, which multiplies with each vowel: seven vowels of five forms already
// give 5^7 = 78125 trials.
constexpr int kMaxFrenchVowels = 7;

// A prefix in capitals and how it may be set off from the rest. With space set, the two-word form
// is offered too. For hyphen, 2 means hyphenate, 1 means hyphenate unless the spellchecker is for
// US English and the rest is not capitalised, and 0 means hyphenate only where two equal vowels
// would meet.
struct CompoundPrefix {
    const char* text;
    bool space;
    int hyphen;
};
// The order matters. Splits stops at the first entry whose initial is past the word's, so entries
// must stay grouped by ascending first letter. The first fitting prefix wins, so a longer one must
// precede the shorter one it begins with, as COUNTER does CO and PROTO does PRO.
constexpr std::array<CompoundPrefix, 41> kCompoundPrefixes = {{
    {"AGRO", false, 1}, {"ALL", true, 2},    {"ANTI", false, 1},   {"AUTO", false, 2},   {"BACK", true, 2},
    {"BIO", false, 1},  {"CON", false, 0},   {"COUNTER", true, 1}, {"CO", false, 2},     {"DE", false, 1},
    {"ECO", false, 2},  {"EX", false, 2},    {"FORE", false, 0},   {"HALF", true, 2},    {"INTER", false, 1},
    {"KILO", false, 0}, {"MICRO", false, 1}, {"MID", false, 1},    {"MINI", false, 1},   {"MONO", false, 1},
    {"MULTI", false, 1}, {"NEO", false, 1},  {"NEURO", false, 1},  {"NON", false, 1},    {"OFF", true, 2},
    {"OUT", true, 2},   {"OVER", true, 1},   {"PRE", false, 1},    {"PROTO", false, 2},  {"PRO", false, 1},
    {"PSEUDO", false, 1}, {"QUARTER", true, 2}, {"QUASI", false, 2}, {"RE", false, 1},  {"SELF", true, 2},
    {"SEMI", false, 1}, {"SUB", false, 1},   {"SUPER", false, 1},  {"TRANS", false, 1},  {"ULTRA", false, 1},
    {"UN", false, 0},
}};

// None of these begins another, so a word can match one at most and NegativePrefixes may stop at
// its first match.
constexpr std::array<const char*, 8> kNegativePrefixes = {"AB", "DIS", "IL", "IM", "IN", "IR", "NON", "UN"};

// French vowels with their accented forms (the plain vowel first), code page 1252.
constexpr std::array<const char*, 5> kFrenchVowels = {"a\xE0\xE2", "e\xE8\xE9\xEA\xEB", "i\xEE\xEF", "o\xF4",
                                                      "u\xF9\xFB\xFC"};

// Punctuation that may split a word (code page 1252), and the part of it that never does.
constexpr char kSplitting[] = "!\"'(),.:;?\x84\x91\x92\x93\x94\xAB\xBB`";
// A full stop is left to MissingSpaceAfterStop, which has its own conditions.
constexpr char kNeverSplits[] = "'.`\x91\x92";

// Needs at least one letter with case: "123" is not all upper, yet AllLower accepts it, as it does
// the empty string.
bool SuggestionsAllUpper(const std::string& s) { return !s.empty() && UpperCase(s) == s && LowerCase(s) != s; }
bool AllLower(const std::string& s) { return LowerCase(s) == s; }
bool Capital(const std::string& s) { return !s.empty() && IsUpperChar(s[0]); }

std::string Capitalized(std::string s) {
    if (!s.empty()) s[0] = UpperCaseCharInLocale(s[0]);
    return s;
}

// A character moved to a new place takes the case of the one that stood there.
char CaseLike(char moved, char stood) {
    return IsUpperChar(stood) ? UpperCaseCharInLocale(moved) : LowerCaseChar(moved);
}

// Collects the candidates for one word. It keeps a reference to the spellchecker, which must
// outlive it, and its own copy of the word. Call Run once and then, unless the forms are wanted as
// found, Rank.
class Generator {
public:
    Generator(TSpellchecker& spellchecker, const std::string& word, DWORD language, bool inQuotes, bool raw)
        : sc_(spellchecker), w_(word), language_(language), inQuotes_(inQuotes), raw_(raw) {
        // A final full stop is left out of the editable length but stays in w_, so for "teh." l_
        // is 3 while the string has 4 characters. Edits thus leave the stop alone, and a suffix
        // taken from w_ still carries it.
        int length = static_cast<int>(w_.size());
        if (!w_.empty() && w_.back() == '.') --length;
        l_ = std::min(length, kMaxEditLength);
    }

    // Candidates in order of discovery until Rank reorders them. An empty item stands for a known
    // misspelling whose entry lists no alternatives.
    std::vector<std::string> items;
    // Case variants counted by CaseFormsAndAlternatives. Rank neither sorts nor recases the first
    // c1 items.
    int c1 = 0;
    // Alternatives counted for known misspellings. Any at all keeps Splits from running, and Rank
    // sorts their stretch of the list separately.
    int c2 = 0;

    // CaseFormsAndAlternatives has to run before the edits, because its counts mark the head of
    // the list for Rank and decide whether Splits runs.
    void Run() {
        for (const std::string& s : sc_.HunspellSuggestions(w_)) Add(s);
        CaseFormsAndAlternatives();
        const DWORD primary = PRIMARYLANGID(language_);
        if (primary == 12) FrenchVowels();
        // Six characters is the least NegativePrefixes can use (a prefix of two and four more),
        // and it lets EnglishEndings look at the last three characters without a length check.
        if (primary == 9 && l_ >= 6) {
            NegativePrefixes();
            EnglishEndings();
        }
        // Swaps neighbours while the capitals stay in place: "Hte" becomes "The", not "tHe".
        for (int p = 0; p + 1 < l_; ++p) {
            std::string t = w_;
            t[p] = CaseLike(w_[p + 1], w_[p]);
            t[p + 1] = CaseLike(w_[p], w_[p + 1]);
            Try(t);
        }
        if (l_ > 2) Deletions();
        Wildcards();
        // The inserted "ph" is lower case, so the check ignores case: "FONE" is tried as "phONE",
        // and Rank later makes it "PHONE".
        for (int p = 0; p < l_; ++p) {
            if (w_[p] != 'f' && w_[p] != 'F') continue;
            std::string t = w_;
            t.replace(static_cast<std::size_t>(p), 1, "ph");
            Try(t, true);
        }
        // Swaps the endings, so "cooky" leads to "cookie" and "candie" to "candy". These are rules
        // of the dictionary's language, hence sc_.Language here. A final full stop keeps both from
        // applying.
        if (PRIMARYLANGID(sc_.Language) == 9 && l_ > 3) {
            const std::string lower = LowerCase(w_);
            if (l_ > 4 && lower.back() == 'y') Try(w_.substr(0, w_.size() - 1) + "ie", true);
            if (l_ > 5 && lower.size() >= 2 && lower.compare(lower.size() - 2, 2, "ie") == 0)
                Try(w_.substr(0, w_.size() - 2) + "y", true);
        }
        if (l_ > 2) {
            for (int p = 0; p + 2 < l_; ++p) {
                const char a = w_[p], b = w_[p + 1], c = w_[p + 2];
                // Of the five other orders of three letters, these are the three that the swaps of
                // neighbours above have not tried. Each position keeps its case.
                for (const std::array<char, 3> order : {std::array<char, 3>{c, b, a}, {b, c, a}, {c, a, b}}) {
                    std::string t = w_;
                    for (int k = 0; k < 3; ++k) t[p + k] = CaseLike(order[static_cast<std::size_t>(k)], w_[p + k]);
                    Try(t);
                }
            }
        }
        // Splitting is a guess, so it is left out when a lexicon has already named the
        // alternatives for this misspelling.
        if (c2 == 0 && w_.find('\'') == std::string::npos && w_.find('-') == std::string::npos) Splits();
        if (l_ > 4) MissingSpaceAfterStop();
        if (l_ > 2) MissingSpaceAtPunctuation();
        const std::string upper = UpperCase(w_);
        // Offers "XIV" for "xiv" without asking any lexicon. A word already in capitals would only
        // get itself back.
        if (!SuggestionsAllUpper(w_)) {
            const int value = RomanNumeralValue(upper);
            if (value > 0 && value <= kMaxRoman) Add(upper);
        }
    }

    // Puts the list in its final order and form. The first k items, the case variants and the
    // known alternatives, stay ahead of the edits throughout.
    void Rank() {
        const int k = c1 + c2;
        if (!items.empty() && items.front().empty()) items.erase(items.begin());
        const bool lower = AllLower(w_);
        const bool upper = SuggestionsAllUpper(w_);
        // Sends names and all-capital forms behind the ordinary words when the user wrote none.
        // Walking backwards keeps the positions still to visit valid after each erase, and the
        // last item needs no move. Forms that differ from the word by case alone stay put.
        for (int i = static_cast<int>(items.size()) - 2; i >= k && i >= 0; --i) {
            const std::string item = items[static_cast<std::size_t>(i)];
            if (CompareStrLocaleIgnoreCase(item, w_) == 0) continue;
            if ((Capital(item) && lower) || (SuggestionsAllUpper(item) && !upper)) {
                items.erase(items.begin() + i);
                items.push_back(item);
            }
        }
        if (static_cast<int>(items.size()) > c1 + 1) {
            // The words the user types most, and the common words, come first.
            TWordCompletionData* typed = sc_.Completion.get();
            // The loader must be done before the typed words and phrases are read below.
            if (typed) typed->WaitForLoader();
            auto score = [&](const std::string& s) {
                // The binary search needs PriorityWords sorted and in lower case. A priority word
                // scores 5, to which the figures stored for typed words and phrases are added, so
                // a word with a typed figure of 6 outranks an unused priority word.
                int total = std::binary_search(sc_.PriorityWords.begin(), sc_.PriorityWords.end(), LowerCase(s)) ? 5 : 0;
                if (typed) {
                    if (const int at = typed->TypedWords.Find(s); at >= 0)
                        total += typed->TypedWords.Items[static_cast<std::size_t>(at)].second;
                    if (const int at = typed->TypedPhrases.Find(s); at >= 0)
                        total += typed->TypedPhrases.Items[static_cast<std::size_t>(at)].second;
                }
                return total;
            };
            auto sortFrom = [&](int from, int to) {
                if (from >= to) return;
                // The sort must be stable: most candidates may score 0, and these should keep the
                // order in which Run found them.
                std::stable_sort(items.begin() + from, items.begin() + to,
                                 [&](const std::string& a, const std::string& b) { return score(a) > score(b); });
            };
            // The counts also rise for forms the list already held, so k can exceed the list's
            // size and is clamped before it serves as a position.
            sortFrom(std::min(k, static_cast<int>(items.size())), static_cast<int>(items.size()));
            if (c2 > 1) sortFrom(c1, std::min(k, static_cast<int>(items.size())));
        }
        // Gives candidates the word's capitals: "the" becomes "The" for "Teh" and "THE" for "TEH".
        // Mixed-case forms such as names change only when the whole word is in capitals. The case
        // variants at the front are skipped, as their capitals are the very point of offering
        // them.
        for (std::size_t i = static_cast<std::size_t>(std::min(c1, static_cast<int>(items.size()))); i < items.size(); ++i) {
            if (upper) items[i] = UpperCase(items[i]);
            else if (Capital(w_) && AllLower(items[i])) items[i] = Capitalized(items[i]);
        }
        // Must follow the recasing, which is what turns accented small letters into accented
        // capitals.
        if (language_ == 3084) AddUnaccentedCapitals();
        // Add compared the forms before recasing, so "the" and "The" can both have become "The".
        // Removing repeats before the cut keeps them from using up places in the shortened list.
        std::vector<std::string> unique;
        for (const std::string& item : items)
            if (std::find(unique.begin(), unique.end(), item) == unique.end()) unique.push_back(item);
        items = std::move(unique);
        if (items.size() > static_cast<std::size_t>(kMaxSuggestions)) items.resize(kMaxSuggestions);
    }

private:
    // French as written in Canada accepts capitals without their accents: after each
    // suggestion with accented capitals comes its unaccented form, unless the list has it.
    void AddUnaccentedCapitals() {
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::string plain = items[i];
            for (char& c : plain)
                if (const char base = UnaccentedCapital(c)) c = base;
            // The search covers the whole list, so an unaccented form found further down stays
            // where it is.
            if (plain == items[i] || std::find(items.begin(), items.end(), plain) != items.end()) continue;
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(i) + 1, plain);
            // Steps over the form just inserted.
            ++i;
        }
    }

    // Compares exactly, so "polish" and "Polish" are two candidates.
    void Add(const std::string& s) {
        if (std::find(items.begin(), items.end(), s) == items.end()) items.push_back(s);
    }

    // Asks the spellchecker whether it accepts the text outright; any other result counts as no.
    // To ignore case it clears a bit in the spellchecker's own SCFlags, which must be put back
    // before anything else uses them.
    bool IsWord(const std::string& text, bool anyCase = false) {
        const std::uint32_t flags = sc_.SCFlags;
        if (anyCase) sc_.SCFlags &= ~kSpellMatchCase;
        int result = kWordMisspelled;
        sc_.CheckWord(text, -1, result, nullptr, language_);
        sc_.SCFlags = flags;
        return result == kWordCorrect;
    }

    // Adds the text if it is a word other than the original. True means it was accepted, even if
    // the list already had it; Deletions uses this to decide whether to try a second form.
    bool Try(const std::string& text, bool anyCase = false) {
        if (text.empty() || text == w_ || !IsWord(text, anyCase)) return false;
        Add(text);
        return true;
    }

    // The forms the lexicons hold of text in any case (plain lists and packed lexicons); known
    // misspellings give their alternatives.
    void CaseFormsAndAlternatives() {
        const std::size_t before = items.size();
        for (TSpellcheckLexicon* lexicon : sc_.Lexicons) {
            // Hunspell's proposals were already fetched at the start of Run.
            if (lexicon == sc_.HunspellLexicon.get()) continue;
            if (lexicon->IsList) {
                if (!lexicon->Words) continue;
                int index;
                if (!lexicon->Words->Find(w_, index)) continue;
                // Entries equal but for case stand together in the sorted list, so the walk starts
                // at the match and ends at the first different entry.
                for (; index < lexicon->Words->Count(); ++index) {
                    const std::string item = lexicon->Words->Get(index);
                    if (CompareStrLocaleIgnoreCase(item, w_) != 0) break;
                    if (item == w_) continue;
                    Add(item);
                    ++c1;
                }
            } else {
                int first, last;
                lexicon->FindEntries(w_, first, last);
                for (int i = first; i <= last; ++i) {
                    if (lexicon->HasAlternatives(i)) {
                        const std::vector<std::string> alternatives = lexicon->Alternatives(i);
                        // Bypasses Add and is not counted in c2. Rank removes the empty item when
                        // it stands first; a raw caller receives it.
                        if (alternatives.empty()) items.emplace_back();
                        for (const std::string& a : alternatives) {
                            Add(a);
                            ++c2;
                        }
                    } else if (lexicon->EntryText(i) != w_) {
                        Add(lexicon->EntryText(i));
                        ++c1;
                    }
                }
            }
        }
        if (Capital(w_) && !raw_)
            for (std::size_t i = before; i < items.size(); ++i)
                if (AllLower(items[i])) items[i] = Capitalized(items[i]);
    }

    // Tries every combination of accents on the word's first vowels, at most kMaxFrenchVowels of
    // them. The plain vowel is among the forms, so accents are dropped as well as added. "eleve"
    // has three vowels of five forms, which makes 125 trials, "élève" among them.
    void FrenchVowels() {
        const std::string lower = LowerCase(w_);
        std::vector<std::size_t> vowels;
        // The null test is needed because strchr also finds the terminator of the set.
        for (std::size_t i = 0; i < lower.size() && vowels.size() < static_cast<std::size_t>(kMaxFrenchVowels); ++i)
            for (const char* forms : kFrenchVowels)
                if (std::strchr(forms, lower[i]) && lower[i] != '\0') vowels.push_back(i);
        std::string trial = lower;
        const std::size_t before = items.size();
        // Fixes the form of vowel k and recurses to the next; once all are fixed, trial holds one
        // complete spelling to check.
        std::function<void(std::size_t)> walk = [&](std::size_t k) {
            if (k == vowels.size()) {
                // Found in any case, the word is offered as the lexicon holds it (a name keeps its capital).
                if (trial != lower && IsWord(trial, true)) Add(LexiconForm(trial));
                return;
            }
            const char original = lower[vowels[k]];
            const char* forms = nullptr;
            for (const char* f : kFrenchVowels)
                if (std::strchr(f, original)) forms = f;
            for (const char* c = forms; c && *c; ++c) {
                trial[vowels[k]] = *c;
                walk(k + 1);
            }
            trial[vowels[k]] = original;
        };
        walk(0);
        for (std::size_t i = before; i < items.size() && !raw_; ++i) {
            if (SuggestionsAllUpper(w_)) items[i] = UpperCase(items[i]);
            else if (Capital(w_) && AllLower(items[i])) items[i] = Capitalized(items[i]);
        }
    }

    // Exchanges a negative prefix for each of the others: "unpossible" is tried as "dispossible",
    // "impossible" and so on, and those that are words are kept. At least four characters must
    // follow the prefix.
    void NegativePrefixes() {
        const std::string upper = UpperCase(w_);
        for (const char* prefix : kNegativePrefixes) {
            const std::size_t n = std::strlen(prefix);
            if (upper.compare(0, n, prefix) != 0 || static_cast<std::size_t>(l_) < n + 4) continue;
            for (const char* other : kNegativePrefixes) {
                if (other == prefix) continue;
                std::string replaced = LowerCase(other);
                // The first letter of the new prefix follows the word's first letter and the
                // others follow its second, giving "Impossible" for "Unpossible" and "IMPOSSIBLE"
                // for "UNPOSSIBLE".
                if (IsUpperChar(w_[0])) replaced[0] = UpperCaseCharInLocale(replaced[0]);
                if (w_.size() > 1 && IsUpperChar(w_[1]))
                    for (std::size_t i = 1; i < replaced.size(); ++i) replaced[i] = UpperCaseCharInLocale(replaced[i]);
                Try(replaced + w_.substr(n));
            }
            break;
        }
    }

    // Repairs three endings, the first that fits: "basicly" to "basically", "gymnasty" to
    // "gymnastics", "partys" to "parties". The caller guarantees at least six characters, without
    // which the position n - 3 could wrap around.
    void EnglishEndings() {
        const std::string lower = LowerCase(w_);
        const bool upper = SuggestionsAllUpper(w_);
        const std::size_t n = w_.size();
        if (lower.compare(n - 3, 3, "cly") == 0) Try(w_.substr(0, n - 2) + (upper ? "AL" : "al") + w_.substr(n - 2));
        else if (lower.back() == 'y') Try(w_.substr(0, n - 1) + (upper ? "ICS" : "ics"));
        else if (lower.compare(n - 2, 2, "ys") == 0) Try(w_.substr(0, n - 2) + (upper ? "IES" : "ies"));
    }

    void Deletions() {
        for (int p = 0; p < l_; ++p) {
            std::string t = w_;
            t.erase(static_cast<std::size_t>(p), 1);
            if (Try(t)) continue;
            const char removed = w_[p];
            // Dropping an apostrophe or hyphen between letters can leave a stray capital inside
            // the word. "Non-Stop" first gives "NonStop"; if that is refused, the S takes the case
            // of the n before the hyphen and "Nonstop" is tried. The letter after the S must agree
            // in case with that n.
            if (p < 1 || p + 1 >= l_ || (removed != '\'' && removed != '-')) continue;
            if (!IsAlphaChar(w_[p - 1]) || !IsAlphaChar(w_[p + 1])) continue;
            if (p + 2 < static_cast<int>(w_.size())) {
                const char after = w_[p + 2];
                if (!IsAlphaChar(after) || IsUpperChar(after) != IsUpperChar(w_[p - 1])) continue;
            }
            t[p] = IsUpperChar(w_[p - 1]) ? UpperCaseCharInLocale(t[p]) : LowerCaseChar(t[p]);
            Try(t);
        }
    }

    // Insertions and replacements of one character, tried against the lexicons' word lists: a
    // plain list tries the language's word characters, a packed lexicon the characters its
    // entries hold, so "dont" finds "don't" and "alot" "a lot".
    void Wildcards() {
        // Puts each candidate character at one position of the pattern and looks the result up in
        // the lexicon that supplied the character, not through the full check.
        auto tryCharacters = [&](const std::string& pattern, std::size_t at) {
            for (TSpellcheckLexicon* lexicon : sc_.Lexicons) {
                // With hunspell, only the plain lists (the user's) take part.
                if (lexicon == sc_.HunspellLexicon.get() || (sc_.UsesHunspell && !lexicon->IsList)) continue;
                std::string t = pattern;
                for (const char c : lexicon->IsList ? sc_.WordChars : lexicon->Letters) {
                    // A leading hyphen is a user dictionary's mark for a word it rejects.
                    if (c == '\x01' || (at == 0 && c == '-')) continue;
                    t[at] = c;
                    if (InLexicon(*lexicon, t)) Add(t);
                }
            }
        };
        // Insertions: the \x01 holds the place to be filled, from before the first character to
        // after the last. "dont" with the gap at 3 is "don\x01t", which an apostrophe completes.
        for (int p = 0; p <= l_; ++p) tryCharacters(w_.substr(0, static_cast<std::size_t>(p)) + '\x01' + w_.substr(static_cast<std::size_t>(p)), static_cast<std::size_t>(p));
        // Replacements. A one-letter word is excluded, since every other one-letter word would
        // match it.
        if (l_ > 1)
            for (int p = 0; p < l_; ++p) tryCharacters(w_, static_cast<std::size_t>(p));
    }

    // Whether this one lexicon accepts the text, capitals included. Entries that carry
    // alternatives are known misspellings and do not count.
    bool InLexicon(const TSpellcheckLexicon& lexicon, const std::string& text) {
        if (lexicon.IsList) {
            if (!lexicon.Words) return false;
            int index;
            if (!lexicon.Words->Find(text, index)) return false;
            for (; index < lexicon.Words->Count(); ++index) {
                const std::string item = lexicon.Words->Get(index);
                if (CompareStrLocaleIgnoreCase(item, text) != 0) break;
                if (CaseMatches(text, item)) return true;
            }
            return false;
        }
        int first, last;
        lexicon.FindEntries(text, first, last);
        for (int i = first; i <= last; ++i)
            if (!lexicon.HasAlternatives(i) && CaseMatches(text, lexicon.EntryText(i))) return true;
        return false;
    }

    // The form in which the lexicons hold text (found in any case), or text itself when only the
    // hunspell dictionary or a rule knows it.
    std::string LexiconForm(const std::string& text) {
        // The first lexicon that holds the text decides its capitals.
        for (TSpellcheckLexicon* lexicon : sc_.Lexicons) {
            if (lexicon == sc_.HunspellLexicon.get()) continue;
            if (lexicon->IsList) {
                int index;
                if (lexicon->Words && lexicon->Words->Find(text, index) && index < lexicon->Words->Count() &&
                    CompareStrLocaleIgnoreCase(lexicon->Words->Get(index), text) == 0)
                    return lexicon->Words->Get(index);
            } else {
                int first, last;
                lexicon->FindEntries(text, first, last);
                for (int i = first; i <= last; ++i)
                    if (!lexicon->HasAlternatives(i)) return lexicon->EntryText(i);
            }
        }
        return text;
    }

    // Offers the word in two parts: for English first at a known prefix, with the hyphen or space
    // that prefix calls for, then with a plain space wherever both halves are words.
    void Splits() {
        int usedSplit = -1;
        if (PRIMARYLANGID(sc_.Language) == 9) {
            const std::string upper = UpperCase(w_);
            for (const CompoundPrefix& prefix : kCompoundPrefixes) {
                if (upper.empty() || prefix.text[0] > upper[0]) break;
                const std::size_t n = std::strlen(prefix.text);
                // At least three characters must follow the prefix.
                if (upper.compare(0, n, prefix.text) != 0 || n + 3 > static_cast<std::size_t>(l_)) continue;
                std::string rest = w_.substr(n);
                // The first fitting prefix settles the matter: if what follows is no word, no
                // other prefix is tried.
                if (!IsWord(rest, true)) break;
                // Asks whether the manager exists first, because SpellcheckManager() would create
                // it and load the dictionaries as a side effect.
                const std::string form = sc_.GetDictionaryForm(rest, SpellcheckManagerExists() ? SpellcheckManager().Generation : sc_.FormsGeneration);
                // Takes over the lexicon's capitals, which then influence the hyphen: in
                // "antiamerican" the rest "american" becomes "American", so US English gets
                // "anti-American".
                if (!form.empty() && !CaseMatches(rest, form) && CompareStrLocaleIgnoreCase(form, rest) == 0) rest = form;
                const std::string p = w_.substr(0, n);
                bool hyphen = false;
                int mode = prefix.hyphen;
                if (mode == 2) hyphen = true;
                if (mode == 1) {
                    if (sc_.Language != 1033) hyphen = true;
                    else if (Capital(rest) || (SuggestionsAllUpper(rest) && !IsWord(LowerCase(rest)))) hyphen = true;
                    else mode = 0;
                }
                // A hyphen separates two equal vowels, as in "anti-inflammatory", except after the
                // listed prefixes, where a form such as "reenter" is left closed.
                if (mode == 0 && !hyphen) {
                    const std::string name = prefix.text;
                    const char first = rest.empty() ? '\0' : rest[0];
                    const bool vowel = first && std::strchr("AEIOUaeiou", first);
                    const bool excluded = name == "CO" || name == "DE" || name == "PRE" || name == "PRO" || name == "RE";
                    if (vowel && !excluded && LowerCaseChar(first) == LowerCaseChar(p.back())) hyphen = true;
                }
                if (hyphen) Add(p + "-" + rest);
                if (prefix.space) Add(p + " " + rest);
                // Recorded even if neither form was added, so that the loop below does not offer
                // the prefix as a separate word.
                usedSplit = static_cast<int>(n);
                break;
            }
        }
        for (int s = 1; s < l_; ++s) {
            if (s == usedSplit) continue;
            const std::string left = w_.substr(0, static_cast<std::size_t>(s));
            const std::string right = w_.substr(static_cast<std::size_t>(s));
            // Some endings must not be cut off as words of their own. The list is searched in
            // lower case.
            if (std::find(sc_.NonSplitSuffixes.begin(), sc_.NonSplitSuffixes.end(), LowerCase(right)) !=
                sc_.NonSplitSuffixes.end())
                continue;
            if (IsWord(left) && IsWord(right)) Add(left + " " + right);
        }
    }

    // Handles a space forgotten between sentences: "end.then" gives "end. Then". There must be
    // exactly one full stop, with at least two characters on either side, and both parts must be
    // words as written.
    void MissingSpaceAfterStop() {
        const std::size_t stop = w_.find('.');
        if (stop == std::string::npos || w_.find('.', stop + 1) != std::string::npos) return;
        const int p = static_cast<int>(stop);
        if (p < 2 || p >= l_ - 2) return;
        const std::string left = w_.substr(0, stop);
        std::string right = w_.substr(stop + 1);
        if (!IsWord(left) || !IsWord(right)) return;
        if (AllLower(right)) right = Capitalized(right);
        Add(left + ". " + right);
    }

    // Handles a space forgotten at a single punctuation mark. The whole word is scanned, so a
    // final full stop counts as a second mark and "one,two." gets nothing here.
    void MissingSpaceAtPunctuation() {
        int count = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < w_.size(); ++i)
            if (std::strchr(kSplitting, w_[i]) && w_[i] != '\0') {
                ++count;
                at = i;
            }
        if (count != 1 || std::strchr(kNeverSplits, w_[at])) return;
        const std::string left = w_.substr(0, at);
        std::string right = w_.substr(at + 1);
        if (left.empty() || right.empty() || !IsWord(left) || !IsWord(right)) return;
        const char mark = w_[at];
        // These marks end a sentence, so the next word gets a capital: "wait!what" becomes "wait!
        // What".
        if (mark == '!' || mark == '?') {
            if (AllLower(right)) right = Capitalized(right);
            Add(left + mark + " " + right);
        } else if (mark == '"') {
            // The mark becomes the language's own quotes when AutoCorrect puts those in as the
            // user types, unless the word stands between plain quotes, which the text keeps.
            std::string opening = "\"", closing = "\"";
            TSpellAutocorrectSource* source = GetSpellAutocorrectSource();
            std::string styleOpening, styleClosing;
            // Only one-character marks are taken over; a language whose quotes are longer strings
            // gets the plain ones.
            if (!inQuotes_ && source && source->DoubleQuoteMarks(language_, styleOpening, styleClosing) &&
                styleOpening.size() == 1 && styleClosing.size() == 1) {
                opening = styleOpening;
                closing = styleClosing;
            }
            // A plain quote does not show whether it opens or closes, so both readings are
            // offered, the opening one first.
            Add(left + " " + opening + right);
            Add(left + closing + " " + right);
        } else if (mark == '(' || mark == '\x84' || mark == '\x93' || mark == '\xAB') {
            Add(left + " " + mark + right);
        } else {
            Add(left + mark + " " + right);
        }
    }

    TSpellchecker& sc_;
    const std::string w_;
    // The language of the text, which may differ from sc_.Language; it selects the French steps,
    // the prefix and ending rules and the quote style.
    DWORD language_;
    bool inQuotes_;
    bool raw_;  // the caller wants the forms as found: no case is adapted
    int l_ = 0;
};

}  // namespace

// Looks back from start for the nearest double quote, and only if there is none looks on from end.
// That one mark decides: plain gives true, typographic false, and no mark at all false.
bool StandsBetweenPlainQuotes(std::string_view text, std::size_t start, std::size_t end) {
    // 0 not a double quote, 1 a plain one, 2 a typographic one (code page 1252).
    const auto kind = [](char c) {
        switch (static_cast<unsigned char>(c)) {
        case '"': return 1;
        case 0x84: case 0x93: case 0x94: case 0xAB: case 0xBB: return 2;
        default: return 0;
        }
    };
    for (std::size_t i = std::min(start, text.size()); i-- > 0;)
        if (const int k = kind(text[i])) return k == 1;
    for (std::size_t i = end; i < text.size(); ++i)
        if (const int k = kind(text[i])) return k == 1;
    return false;
}

// One list shared by all callers and kept until the program ends, so its contents last only until
// the next caller fills it.
TStringList& ScratchSuggestions() {
    static TStringList list;
    return list;
}

// Fills the list with the suggestions for the word, discarding what it held; an empty word leaves
// it empty. With raw set, the candidates come as Run found them: unsorted, without adapted
// capitals and not cut to kMaxSuggestions.
void GenerateSuggestions(TSpellchecker& spellchecker, const std::string& word, DWORD language, TStrings& list,
                         bool raw, bool inQuotes) {
    list.Clear();
    if (word.empty()) return;
    // Must be in force before the generator runs, since the searches in sorted word lists and the
    // comparisons ignoring case depend on the dictionary language's rules.
    ScopedCompareLocale locale(spellchecker.Language);
    Generator generator(spellchecker, word, language, inQuotes, raw);
    generator.Run();
    if (!raw) generator.Rank();
    for (const std::string& item : generator.items) list.Add(item);
}

}  // namespace proofing
