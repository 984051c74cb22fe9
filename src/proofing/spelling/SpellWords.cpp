/*
 * Finds the stretch of text around a document position that is to be spellchecked as one word, and
 * judges words that depend on their neighbours. GetWordRange is the way in: it takes an address
 * token if the option asks for one, otherwise has Extraction scan a wide run of characters and
 * narrow it by asking the spellchecker, then drops or shortens spans that touch fields and note
 * marks. Hyphenated tokens go through KeepCompoundWhole, whose answers are remembered in two sets
 * of the spellchecker. CheckWordInPhrase works on a span already found and tries it together with
 * the words beside it.
 */
#include "proofing/spelling/SpellWords.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "editing/fields/FieldIndex.h"
#include "framework/CodePages.h"
#include "framework/StringLists.h"
#include "framework/SysUtils.h"
#include "model/DocObjects.h"
#include "model/CursorFormat.h"
#include "model/Document.h"
#include "model/TextExtraction.h"
#include "platform/Nls.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "proofing/spelling/WordForms.h"

namespace proofing {

namespace {

// Both hyphens are control codes in the paragraph's bytes: ScanWord turns the first into '-' and
// leaves the second out.
constexpr std::uint8_t kSpellWordsNonBreakingHyphen = 12;
constexpr std::uint8_t kOptionalHyphen = 15;

// Quote characters of the word rules: " ' ` „ ‘ ’ “ ” « ».
bool IsQuote(std::uint8_t c) {
    return c == '"' || c == '\'' || c == '`' || c == 0x84 || c == 0x91 || c == 0x92 || c == 0x93 || c == 0x94 ||
           c == 0xAB || c == 0xBB;
}

// Punctuation that may glue two words into one token.
bool IsLinking(std::uint8_t c) { return IsQuote(c) || (c != 0 && std::strchr("!(),.:;?", c) != nullptr); }

// The empty test is needed because all_of is true for an empty text.
bool SpellWordsIsInteger(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool EqualsIgnoreCase(const std::string& a, const char* b) { return UpperCaseAscii(a) == UpperCaseAscii(b); }

// A word in a paragraph: its text and, for each of its characters, the paragraph offset it comes
// from. Optional hyphens are left out of the text but stay inside the span.
struct SpellWordsWord {
    // text and at must keep the same length, since at[i] is the place of text[i]. With code 15
    // inside "coop" after the second letter and the word starting at 10, at is 10, 11, 13, 14;
    // Start gives 10 and End 15, five bytes for four characters.
    int paragraph = 0;
    std::string text;
    std::vector<int> at;

    bool Empty() const { return text.empty(); }
    // An empty word gives 0 for both Start and End, which looks like a real offset, so test Empty
    // before using them.
    int Start() const { return at.empty() ? 0 : at.front(); }
    int End() const { return at.empty() ? 0 : at.back() + 1; }
    // Needs a word that is not empty, as does DropBack; erasing from an empty string or vector is
    // undefined.
    void DropFront() {
        text.erase(text.begin());
        at.erase(at.begin());
    }
    void DropBack() {
        text.pop_back();
        at.pop_back();
    }
    // Keeps characters [first, last).
    void Keep(std::size_t first, std::size_t last) {
        // Both members are cut alike to stay in step. Equal bounds leave an empty word.
        text = text.substr(first, last - first);
        at = std::vector<int>(at.begin() + static_cast<std::ptrdiff_t>(first), at.begin() + static_cast<std::ptrdiff_t>(last));
    }
};

// A pointer and a length, not a copy, so it must not be kept across a change of the paragraph's
// text.
struct Paragraph {
    const std::uint8_t* text = nullptr;
    int length = 0;  // without the end mark
};

Paragraph SpellWordsParagraphText(model::TDoc& document, int par) {
    model::TPar& paragraph = *document.Paragraph(par);
    // The paragraph's length counts the end mark; max keeps a length of 0 from becoming -1.
    return {paragraph.PlainText().Data(), std::max(paragraph.Length() - 1, 0)};
}

// The run of word characters around the offset; isWordChar decides which bytes belong.
template <typename IsWordChar>
SpellWordsWord ScanWord(model::TDoc& document, int par, int offset, IsWordChar isWordChar) {
    SpellWordsWord word;
    word.paragraph = par;
    const Paragraph p = SpellWordsParagraphText(document, par);
    if (p.length == 0) return word;
    // The run grows both ways from the offset, so a position right behind a word still finds it:
    // in "cat dog" offset 3 gives "cat" and offset 4 gives "dog". Offsets outside the paragraph
    // are pulled to its nearest end.
    int end = std::clamp(offset, 0, p.length);
    int start = end;
    while (end < p.length && isWordChar(p.text[end])) ++end;
    while (start > 0 && isWordChar(p.text[start - 1])) --start;
    for (int i = start; i < end; ++i) {
        const std::uint8_t c = p.text[i];
        if (c == kOptionalHyphen) continue;
        // With one hyphen character in the text, the later tests need not know the non-breaking
        // one; its offset still points at the original byte.
        word.text.push_back(static_cast<char>(c == kSpellWordsNonBreakingHyphen ? '-' : c));
        word.at.push_back(i);
    }
    return word;
}

bool IsPlainWordChar(std::uint8_t c) { return !model::IsSeparatorChar(c); }

// Takes hyphens and full stops into the run, so that "e.g." or "well-known" is first judged whole
// and cut only if that fails.
bool IsExtendedWordChar(std::uint8_t c) {
    return c == '-' || c == kSpellWordsNonBreakingHyphen || c == '.' || c == kOptionalHyphen || !model::IsSeparatorChar(c);
}

// The extraction of one word, with the spellchecker that judges it.
class Extraction {
public:
    Extraction(TSpellcheckManager& manager, model::TDoc& document, const model::DocPosition& position, DWORD language)
        : manager_(manager), document_(document), position_(position), language_(language) {}

    // The span found; before holds the word as it stood before joining linking punctuation.
    model::TextSpan Run(model::TextSpan& before);

private:
    bool Correct(const std::string& text) {
        return spellchecker_->SpellcheckWord(text, -1, true, nullptr, language_) == kWordCorrect;
    }
    bool Whole(const std::string& text) { return KeepCompoundWhole(manager_, *spellchecker_, text, language_); }
    // Both ends count as inside, so a caret just behind the last letter still belongs to the word.
    bool Holds(const SpellWordsWord& word) const {
        return !word.Empty() && position_.offset >= word.Start() && position_.offset <= word.End();
    }
    bool IsPluralMarker(const SpellWordsWord& word) const;
    void SplitAt(SpellWordsWord& word, bool (*isMark)(char, DWORD)) const;
    model::TextSpan Finish(SpellWordsWord& word, model::TextSpan& before);
    bool Joinable(const SpellWordsWord& next, const SpellWordsWord& word) const;
    SpellWordsWord ConvertedWord(SpellWordsWord word) const;

    TSpellcheckManager& manager_;
    model::TDoc& document_;
    model::DocPosition position_;
    DWORD language_;
    // Null until Run has fetched it. Correct and Whole use it without a test, so call them, or
    // anything that reaches them, only after Run's null check.
    TSpellchecker* spellchecker_ = nullptr;
};

bool IsHyphenMark(char c, DWORD) { return c == '-'; }
bool IsApostropheMark(char c, DWORD language) { return IsApostropheChar(c, language); }

// Languages whose paragraph bytes are read as UTF-16 and put into the language's code page.
SpellWordsWord Extraction::ConvertedWord(SpellWordsWord word) const {
    const DWORD primary = PRIMARYLANGID(language_);
    if (primary != 31 && primary != 38 && primary != 39) return word;
    model::TPar& paragraph = *document_.Paragraph(word.paragraph);
    std::u16string wide;
    // Hyphens are taken from the text and not from the paragraph, where the same offset may hold
    // the non-breaking hyphen's code.
    for (std::size_t i = 0; i < word.at.size(); ++i)
        wide += word.text[i] == '-' ? u'-' : paragraph.WideCharAt(word.at[i]);
    const std::string converted = WideToAnsiCP(wide, CodePageOfLocale(language_));
    // The converted text is taken only when it has one byte per character; otherwise text and at
    // would no longer match, and the original bytes stay.
    if (converted.size() == word.text.size()) word.text = converted;
    return word;
}

bool Extraction::IsPluralMarker(const SpellWordsWord& word) const {
    if (word.Empty()) return false;
    const Paragraph p = SpellWordsParagraphText(document_, word.paragraph);
    const std::string_view text(reinterpret_cast<const char*>(p.text), static_cast<std::size_t>(p.length));
    // The qualified name is needed because the member function hides the free one. That one gets
    // the whole paragraph and the word's place in it, as well as the word's text.
    return proofing::IsPluralMarker(text, word.Start(), word.End() - word.Start(), word.text, language_);
}

// The piece between marks that holds the position.
void Extraction::SplitAt(SpellWordsWord& word, bool (*isMark)(char, DWORD)) const {
    // A mark before the position moves the start behind it; the first mark at or after the
    // position ends the piece. In "well-known" from offset 0 the hyphen is at 4: position 4 keeps
    // "well", position 5 keeps "known".
    std::size_t first = 0;
    std::size_t last = word.text.size();
    for (std::size_t i = 0; i < word.text.size(); ++i) {
        if (!isMark(word.text[i], language_)) continue;
        if (word.at[i] < position_.offset) {
            first = i + 1;
        } else {
            last = i;
            break;
        }
    }
    word.Keep(first, std::max(first, last));
}

bool Extraction::Joinable(const SpellWordsWord& next, const SpellWordsWord& word) const {
    // An equal start means the scan has come back to the word itself. Integers, and words
    // beginning with an apostrophe, are not joined either.
    if (next.Empty() || next.Start() == word.Start() || SpellWordsIsInteger(next.text)) return false;
    return !IsApostropheChar(next.text.front(), language_);
}

// Turns the chosen word into a document span and widens it over punctuation standing directly
// between two words. An empty word gives a span of length 0 at the position.
model::TextSpan Extraction::Finish(SpellWordsWord& word, model::TextSpan& before) {
    model::TextSpan span{position_, 0};
    if (word.Empty()) {
        before = span;
        return span;
    }
    MakeDocPosition(word.paragraph, word.Start(), span.position);
    span.length = word.End() - word.Start();
    // Noted ahead of any joining, because GetWordRange goes back to this span when the last
    // character of the final one lies in a field or note mark.
    before = span;
    if (SpellWordsIsInteger(word.text) || IsPluralMarker(word)) return span;
    const Paragraph p = SpellWordsParagraphText(document_, word.paragraph);
    const bool elision = IsElisionLanguage(language_);
    int start = word.Start();
    int end = word.End();
    // An elided word (an apostrophe right after it) stands alone: it joins nothing either way.
    if (elision && end < p.length && IsApostropheChar(static_cast<char>(p.text[end]), language_)) return span;
    // Forwards over one linking character at a time, not among the paragraph's last two
    // characters, to a word that begins right after it.
    while (end < p.length - 1 && IsLinking(p.text[end])) {
        // In "one,two" with "one" at 0 to 3, the scan at 4 finds "two" and the end moves to 7; in
        // "one, two" it finds nothing and joining stops. The scan also runs backwards, so a
        // linking character that itself counts as a word character gives a start other than end +
        // 1 and stops the loop too.
        SpellWordsWord next = ScanWord(document_, word.paragraph, end + 1, IsPlainWordChar);
        if (next.Empty() || next.Start() != end + 1 || IsPluralMarker(next) || !Joinable(next, word)) break;
        end = next.End();
    }
    // Backwards the same; in an elision language a word ending in an apostrophe stops it.
    while (start > 1 && IsLinking(p.text[start - 1])) {
        if (elision && IsApostropheChar(static_cast<char>(p.text[start - 1]), language_)) break;
        // The linking character is at start - 1, so start - 2 is the last character of a word
        // touching it, and that word must end at start - 1. The loop's start > 1 keeps this offset
        // from going below 0.
        SpellWordsWord previous = ScanWord(document_, word.paragraph, start - 2, IsPlainWordChar);
        if (previous.Empty() || previous.End() != start - 1 || IsPluralMarker(previous) || !Joinable(previous, word))
            break;
        start = previous.Start();
    }
    MakeDocPosition(word.paragraph, start, span.position);
    span.length = end - start;
    return span;
}

// Goes from the widest reading to narrower ones and stops at the first that is accepted, so the
// order of the steps decides the result. Each way out with a spellchecker goes through Finish,
// which also fills before.
model::TextSpan Extraction::Run(model::TextSpan& before) {
    before = model::TextSpan{position_, 0};
    spellchecker_ = manager_.GetSpellchecker(language_, true);
    // Without a spellchecker for the language nothing can be judged, so the document's own idea of
    // a word serves for both spans.
    if (!spellchecker_) {
        model::TextSpan plain;
        document_.GetWordAt(position_, plain);
        before = plain;
        return plain;
    }
    SpellWordsWord word = ConvertedWord(ScanWord(document_, position_.paragraph, position_.offset, IsExtendedWordChar));
    // Replaces one byte by one byte, so the offsets in at still fit.
    for (char& c : word.text)
        if (c == '\xB4' && IsApostropheChar(c, language_)) c = '\'';
    // A run of nothing but hyphens and full stops, such as "--" or "...", is no word.
    if (std::all_of(word.text.begin(), word.text.end(), [](char c) { return c == '-' || c == '.'; })) word = SpellWordsWord{};
    if (word.Empty() || Correct(word.text)) return Finish(word, before);

    const DWORD primary = PRIMARYLANGID(language_);
    // Keeps an English "O" with its quote, in either case, since dropEnds below would cut the
    // quote off.
    if (primary == 9 && word.text.size() > 1 && IsQuote(static_cast<std::uint8_t>(word.text.back())) &&
        UpperCaseAscii(word.text.substr(0, word.text.size() - 1)) == "O")
        return Finish(word, before);

    // The length before trimming shows later whether anything was cut; an uncut text has already
    // failed and need not be checked again.
    const std::size_t length = word.text.size();
    // A full stop is dropped at the front but not at the back, where it may belong to an
    // abbreviation: "-etc.-" becomes "etc.".
    auto dropEnds = [&] {
        while (!word.Empty() && (word.text.front() == '-' || word.text.front() == '.' ||
                                 IsQuote(static_cast<std::uint8_t>(word.text.front()))))
            word.DropFront();
        while (!word.Empty() && (word.text.back() == '-' || IsQuote(static_cast<std::uint8_t>(word.text.back()))))
            word.DropBack();
    };
    dropEnds();
    // Trimming can leave the position outside the word, for instance on a leading hyphen. There is
    // then nothing to narrow, and GetWordRange empties the span if it does not reach the position.
    if (word.Empty() || !Holds(word)) return Finish(word, before);
    if (word.text.size() < length && Correct(word.text)) return Finish(word, before);
    // The stop is added for the check alone; the span stays as it was found.
    if (Correct(word.text + ".")) return Finish(word, before);

    // Counted after trimming but before any split. SplitAt can remove marks, so hyphens and full
    // stops are counted anew further down.
    auto count = [&](auto test) { return std::count_if(word.text.begin(), word.text.end(), test); };
    const auto apostrophes = count([&](char c) { return IsApostropheChar(c, language_); });
    const auto stops = count([](char c) { return c == '.'; });
    const auto hyphens = count([](char c) { return c == '-'; });
    auto withoutFinalStop = [&](bool hyphenated) {
        // Tries the word without its final stop; true (and the word shortened) when it passes.
        if (stops == 0 || word.text.back() != '.') return false;
        const std::string shorter = word.text.substr(0, word.text.size() - 1);
        const bool hasHyphen = shorter.find('-') != std::string::npos;
        if (hyphenated && !hasHyphen) return false;
        // Whole may also accept a misspelled compound, so success here means that the text stays
        // one span, not that it is correct. On failure the word is left as it was.
        const bool ok = hasHyphen ? Whole(shorter) : Correct(shorter);
        if (ok) word.DropBack();
        return ok;
    };

    // In an elision language the apostrophe parts words unless a compound is kept whole. For
    // "l'homme" from offset 0 with the position at 3, the apostrophe at 1 lies before it and
    // SplitAt leaves "homme".
    if (apostrophes > 0 && IsElisionLanguage(language_)) {
        if (stops > 0 && word.text.back() == '.') {
            if (withoutFinalStop(false)) return Finish(word, before);
        } else if (hyphens > 0 && Whole(word.text)) {
            return Finish(word, before);
        }
        SplitAt(word, IsApostropheMark);
    }
    // The fresh count being above 0 also proves that the word is not empty, which back() below
    // relies on.
    if (std::count(word.text.begin(), word.text.end(), '-') > 0) {
        if (stops > 0 && word.text.back() == '.') {
            if (withoutFinalStop(true)) return Finish(word, before);
        } else if (Whole(word.text)) {
            return Finish(word, before);
        }
        SplitAt(word, IsHyphenMark);
    }
    const auto fullStops = std::count(word.text.begin(), word.text.end(), '.');
    if (fullStops > 0 && !word.Empty()) {
        // A single full stop at the end that does not make a correct word is taken for the end of
        // a sentence and dropped.
        if (fullStops == 1 && word.text.back() == '.' && !Correct(word.text)) {
            word.DropBack();
        } else if (fullStops > 1 && !Correct(word.text)) {
            if (fullStops > 2 && word.text.find("...") != std::string::npos) {
                const bool elision = IsElisionLanguage(language_);
                const DWORD language = language_;
                // Scans the paragraph again with full stops ending the run, and apostrophes too in
                // an elision language: "wait...what" with the position in its first four letters
                // gives "wait".
                SpellWordsWord retaken = ScanWord(document_, position_.paragraph, position_.offset, [&](std::uint8_t c) {
                    if (c == '.') return false;
                    if (elision && IsApostropheChar(static_cast<char>(c), language)) return false;
                    return c == '-' || c == kSpellWordsNonBreakingHyphen || c == kOptionalHyphen || !model::IsSeparatorChar(c);
                });
                if (retaken.text.size() == 1 && IsQuote(static_cast<std::uint8_t>(retaken.text[0]))) retaken = SpellWordsWord{};
                return Finish(retaken, before);
            }
            SpellWordsWord shortened = word;
            shortened.DropBack();
            if (Correct(shortened.text) || !IsInitialism(word.text)) word = shortened;
        }
    }
    // Splitting can bring new marks to the front: "foo-.bar" split at the hyphen leaves ".bar",
    // which becomes "bar" here.
    while (!word.Empty() &&
           (word.text.front() == '-' || word.text.front() == '.' || IsQuote(static_cast<std::uint8_t>(word.text.front()))))
        word.DropFront();
    return Finish(word, before);
}

// SpellWordsWord field types whose results may be Roman numerals.
constexpr int kNumberFieldCodes[] = {26, 27, 28, 33, 37, 65, 66, 69, 72};

bool InNumberField(model::TDoc& document, const model::TextSpan& span) {
    model::DocPosition last = span.position;
    // The last character itself, not the place behind it, so that a span ending exactly where the
    // field ends still counts. Needs a length of at least 1.
    last.offset += span.length - 1;
    for (const int code : kNumberFieldCodes) {
        model::DocRange range{};
        if (editing::FindField(document, span.position, &range, model::FieldKind::Field, code) &&
            model::RangeContainsPosition(last, range))
            return true;
    }
    return false;
}

// False when the span holds a character no case mapping turns into a Roman numeral letter: a
// printable ASCII character other than I, V, X, L, C, D and M in either case.
bool MayBeRomanNumeral(model::TDoc& document, const model::TextSpan& span) {
    // A cheap test that spares most words the numeral conversion and the field searches: "MIX"
    // passes, "MAX" fails at its A. Control codes and bytes from 0x7F up are let through.
    const Paragraph p = SpellWordsParagraphText(document, span.position.paragraph);
    const int end = std::min(span.position.offset + span.length, p.length);
    for (int i = std::max(span.position.offset, 0); i < end; ++i) {
        const std::uint8_t c = p.text[i];
        if (c >= 0x20 && c < 0x7F && !std::strchr("IVXLCDMivxlcdm", c)) return false;
    }
    return true;
}

}  // namespace

// Gives the span to check at the position and the language to check it in. A length of 0 means
// there is nothing to check; a paragraph out of range also leaves the language at 0. If a language
// walk is passed, languages are read from it and not from the document.
void GetWordRange(TSpellcheckManager& manager, model::TDoc& document, const model::DocPosition& position,
                  TSpellWordSpan& out, DWORD& language, model::CharAttrWalk* languages) {
    auto languageAt = [&](int paragraph, int offset) -> DWORD {
        return languages ? languages->LanguageAt(paragraph, offset) : document.GetLanguageAt(paragraph, offset);
    };
    out = TSpellWordSpan{model::TextSpan{position, 0}, false};
    language = 0;
    if (position.paragraph < 0 || position.paragraph >= document.ParagraphCount()) return;
    // An address or file name is returned whole and marked as such. This return comes before the
    // switches below are changed, so it has nothing to restore.
    if (manager.SCFlags & kSpellIgnoreAddresses) {
        model::TextSpan token;
        document.GetTokenAt(position, token);
        if (token.length == 0) document.GetFileTokenAt(position, token);
        if (token.length > 0) {
            out.Span = token;
            out.Address = true;
            language = languageAt(position.paragraph, token.position.offset);
            return;
        }
    }
    // The pushed switch and the token navigation setting are undone at the very end; a return
    // added in between would leave both changed for later callers.
    document.PushFlag(model::DocSwitch::RawCharAttrs);
    const bool tokens = model::TokenNavigation();
    model::SetTokenNavigation(false);

    language = manager.SessionSpellchecker ? manager.SessionSpellchecker->Language
                                           : languageAt(position.paragraph, position.offset);
    model::TextSpan before;
    model::TextSpan span = Extraction(manager, document, position, language).Run(before);
    // The word's first character decides the language, which may differ from the one at the
    // position, for example at the border of two languages. The extraction is then repeated once;
    // a session spellchecker's language is not questioned.
    if (!manager.SessionSpellchecker && span.length > 0) {
        const DWORD first = languageAt(span.position.paragraph, span.position.offset);
        if (first != language) {
            language = first;
            span = Extraction(manager, document, position, language).Run(before);
        }
    }
    // A position at either end of the span still counts as inside it.
    if (position.offset < span.position.offset || position.offset > span.position.offset + span.length) span.length = 0;

    // A Roman numeral in one of the listed fields is not checked as a word. The cheapest test
    // comes first and the field search last.
    if (span.length > 0 && MayBeRomanNumeral(document, span)) {
        std::string text;
        document.GetSpanAnsiText(span, text);
        if (RomanNumeralValue(UpperCase(text)) > 0 && InNumberField(document, span)) span.length = 0;
    }
    if (span.length > 0) {
        model::DocPosition last = span.position;
        last.offset += span.length - 1;
        const int story = document.GetStoryOfParagraph(span.position.paragraph);
        // Inside a footnote or endnote the mark is the note's own number; elsewhere it is the
        // reference to a note.
        const int markKind = story == model::Story::Footnotes || story == model::Story::Endnotes
                                 ? model::FieldKind::NoteNumber
                                 : model::FieldKind::NoteReference;
        model::DocRange range{};
        model::TField* object = editing::FindField(document, last, &range, markKind, editing::kAnyFieldCode);
        if (!object) object = editing::FindField(document, last, &range, model::FieldKind::Field, editing::kAnyFieldCode);
        if (object) {
            // Joining may have carried the span into the object, so the unjoined word is used and
            // cut where the object starts. A word at 10 of length 8 with a field starting at 15
            // keeps 5 characters; if the object starts at or before the word, nothing is left.
            span = before;
            if (range.start.paragraph == span.position.paragraph && range.start.offset > span.position.offset)
                span.length = std::min(span.length, range.start.offset - span.position.offset);
            else
                span.length = 0;
        }
    }
    out.Span = span;
    model::SetTokenNavigation(tokens);
    document.PopFlag();
}

// Decides whether a hyphenated token is checked as one word or part by part; true does not mean
// that it is spelled correctly. A token below three characters is simply checked, and a typed one
// stays whole; neither answer is remembered.
bool KeepCompoundWhole(TSpellcheckManager& manager, TSpellchecker& spellchecker, const std::string& token,
                       DWORD language, bool typed) {
    auto correct = [&](const std::string& text) {
        return spellchecker.SpellcheckWord(text, -1, true, nullptr, language) == kWordCorrect;
    };
    if (token.size() < 3) return correct(token);
    if (typed) return true;
    if (spellchecker.CompoundsWhole.count(token)) return true;
    if (spellchecker.CompoundsSplit.count(token)) return false;
    // This answer comes without a suggestion search and is not stored in the sets.
    if (manager.SessionSpellchecker && spellchecker.UsesHunspell) return false;

    const std::uint32_t flags = spellchecker.SCFlags;
    // The options are masked for this one call, which should judge the bare token, and put back at
    // once, because the checks of the parts below and other callers use the same flags.
    spellchecker.SCFlags &= ~(kSpellIgnoreOptions | kSpellMatchCase);
    TStringList suggestions;
    const int whole = spellchecker.SpellcheckWord(token, -1, false, &suggestions, language);
    spellchecker.SCFlags = flags;

    bool keep = whole == kWordCorrect;
    if (!keep) {
        std::vector<std::string> parts;
        std::size_t from = 0;
        // Runs one step past the end so that the last part is stored too. Two hyphens in a row
        // give an empty part, which makes partsCorrect false.
        for (std::size_t i = 0; i <= token.size(); ++i) {
            if (i == token.size() || token[i] == '-') {
                parts.push_back(token.substr(from, i - from));
                from = i + 1;
            }
        }
        const bool partsCorrect = std::all_of(parts.begin(), parts.end(),
                                              [&](const std::string& part) { return !part.empty() && correct(part); });
        const DWORD primary = PRIMARYLANGID(language);
        // Six characters mean that at least one stands before "-like".
        const bool like = primary == 9 && token.size() >= 6 && EqualsIgnoreCase(token.substr(token.size() - 5), "-LIKE");
        std::string joined;
        for (const char c : token)
            if (c != '-') joined.push_back(c);
        if (like || primary == 12) {
            // With the list empty and no part wrong, the count below gives 0 and the token is
            // split.
            if (partsCorrect) suggestions.Clear();
        } else if (primary == 9 && suggestions.IndexOf(joined) >= 0) {
            // For "web-site" with the single suggestion "website" and both parts correct, the list
            // becomes empty and the token is split; another suggestion left in the list would keep
            // it whole.
            if (partsCorrect) suggestions.Delete(suggestions.IndexOf(joined));
        } else if (partsCorrect) {
            // Removes suggestions that differ from the token just in what stands at the hyphens:
            // "ice cream" for "ice-cream" becomes equal once its fourth character is overwritten.
            // Going backwards keeps the indexes still to come valid after a deletion.
            for (int i = suggestions.Count() - 1; i >= 0; --i) {
                std::string suggestion = suggestions.Get(i);
                if (suggestion.size() != token.size()) continue;
                for (std::size_t k = 0; k < token.size(); ++k)
                    if (token[k] == '-') suggestion[k] = '-';
                if (UpperCase(suggestion) == UpperCase(token)) suggestions.Delete(i);
            }
        }
        if (suggestions.Count() > 0) {
            keep = true;
        } else if (token.back() != '.') {
            const auto wrong = std::count_if(parts.begin(), parts.end(),
                                             [&](const std::string& part) { return !part.empty() && !correct(part); });
            // Without suggestions, two or more wrong parts keep the token whole; with one wrong
            // part it is split and that part can be judged alone.
            keep = wrong >= 2;
        }
    }
    (keep ? spellchecker.CompoundsWhole : spellchecker.CompoundsSplit).insert(token);
    return keep;
}

namespace {

bool IsPhraseSpace(std::uint8_t c) { return c == ' ' || c == 11 || (c >= 18 && c <= 20); }
// Codes passed over inside a neighbouring word: they neither end it nor enter its text.
bool IsSkippedCode(std::uint8_t c) { return (c >= 2 && c <= 5) || c == 10 || c == 15 || c == 16; }
bool IsPhraseWordChar(std::uint8_t c) { return c == '-' || c == kSpellWordsNonBreakingHyphen || !model::IsSeparatorChar(c); }

// Up to count words on one side of [start, end) of the paragraph, nearest first.
std::vector<std::string> Neighbours(const Paragraph& p, int start, int end, int count, bool forwards, DWORD language) {
    std::vector<std::string> words;
    // Starts at the first byte outside the span on the chosen side. Gathering ends at the
    // paragraph's edge or at a character that is neither space, word character nor quote, so a
    // phrase does not reach across such punctuation.
    int i = forwards ? end : start - 1;
    auto inside = [&] { return forwards ? i < p.length : i >= 0; };
    auto step = [&] { forwards ? ++i : --i; };
    while (static_cast<int>(words.size()) < count) {
        while (inside() && IsPhraseSpace(p.text[i])) step();
        if (!inside()) break;
        std::string word;
        // A lone quotation character stands as a word of its own.
        if (!IsPhraseWordChar(p.text[i]) && !IsQuote(p.text[i])) break;
        if (IsQuote(p.text[i]) && !IsPhraseWordChar(p.text[i])) {
            word.push_back(static_cast<char>(p.text[i]));
            step();
        } else {
            while (inside() && (IsPhraseWordChar(p.text[i]) || IsSkippedCode(p.text[i]))) {
                if (!IsSkippedCode(p.text[i])) word.push_back(static_cast<char>(p.text[i]));
                step();
            }
        }
        // Going backwards collects "the" as "eht".
        if (!forwards) std::reverse(word.begin(), word.end());
        if (word.empty()) break;
        words.push_back(NormalizeWord(word, language, false));
    }
    return words;
}

bool IsSingleQuote(const std::string& word) { return word.size() == 1 && IsQuote(static_cast<std::uint8_t>(word[0])); }

// Drops `leading` segments before the first hyphens and `trailing` after the last ones.
std::string DropSegments(const std::string& phrase, int leading, int trailing) {
    // Cuts whole hyphen segments from the ends: one leading from "non-in vitro" leaves "in vitro",
    // and one trailing from "in vitro-based" leaves the same. An empty result means that there are
    // too few hyphens or nothing remains.
    std::size_t first = 0;
    for (int k = 0; k < leading; ++k) {
        const std::size_t hyphen = phrase.find('-', first);
        if (hyphen == std::string::npos) return {};
        first = hyphen + 1;
    }
    std::size_t last = phrase.size();
    for (int k = 0; k < trailing; ++k) {
        const std::size_t hyphen = phrase.rfind('-', last - 1);
        // When last is 0, last - 1 wraps round and rfind searches the whole text, so its result
        // cannot be used; hence the test of last here.
        if (hyphen == std::string::npos || hyphen < first || last == 0) return {};
        last = hyphen;
    }
    return last > first ? phrase.substr(first, last - first) : std::string();
}

}  // namespace

// Returns correct if the word forms an accepted phrase with up to PhraseSpan neighbours on either
// side, otherwise misspelled. The suggestions are changed only in the "(s)" case at the end, and
// may be null.
int CheckWordInPhrase(TSpellchecker& spellchecker, model::TDoc& document, const model::TextSpan& span,
                      DWORD language, TStrings* suggestions, const std::string& word) {
    const int par = span.position.paragraph;
    if (par < 0 || par >= document.ParagraphCount()) return kWordMisspelled;
    const Paragraph p = SpellWordsParagraphText(document, par);
    const int start = span.position.offset;
    const int end = start + span.length;
    // Phrases of words apart are looked up only where some list could hold one; a quotation
    // mark glued to the word still makes a text to look up. Without one next to the word every
    // phrase has a space, and the neighbours need not be gathered.
    const bool spaced = spellchecker.MayHoldPhrases();
    const auto gluedOn = [&](bool forwards) {
        const std::vector<std::string> nearest = Neighbours(p, start, end, 1, forwards, language);
        return !nearest.empty() && IsSingleQuote(nearest.front());
    };
    const bool phrases = spellchecker.PhraseSpan > 0 && (spaced || gluedOn(false) || gluedOn(true));
    const std::vector<std::string> before =
        phrases ? Neighbours(p, start, end, spellchecker.PhraseSpan, false, language) : std::vector<std::string>{};
    const std::vector<std::string> after =
        phrases ? Neighbours(p, start, end, spellchecker.PhraseSpan, true, language) : std::vector<std::string>{};
    const std::string self = NormalizeWord(word, language, false);
    const bool english = PRIMARYLANGID(language) == 9;

    // An English text with an apostrophe gets a second look-up in its other normalized form,
    // unless that form is the same text.
    auto check = [&](const std::string& text) {
        if (spellchecker.CheckedCorrect(text, language)) return true;
        if (!english || text.find('\'') == std::string::npos) return false;
        const std::string stripped = NormalizeWord(text, language, true);
        return stripped != text && spellchecker.CheckedCorrect(stripped, language);
    };
    // Tries each number of words before with each number after, except the word alone. Two
    // neighbours on both sides give 3 times 3 less 1, so up to 8 phrases, each with its shortened
    // variants.
    for (std::size_t i = 0; i <= before.size(); ++i) {
        for (std::size_t j = 0; j <= after.size(); ++j) {
            if (i == 0 && j == 0) continue;
            std::string phrase;
            int leadingHyphens = 0;
            int trailingHyphens = 0;
            auto append = [&](const std::string& part, bool glued) {
                if (!phrase.empty() && !glued) phrase += ' ';
                phrase += part;
            };
            // The nearest word comes first in before, so counting down puts the words in reading
            // order. A quote before the word glues to what follows it; on the other side, a quote
            // glues to what precedes it.
            for (std::size_t k = i; k-- > 0;) {
                append(before[k], k + 1 < i && IsSingleQuote(before[k + 1]));
                leadingHyphens += static_cast<int>(std::count(before[k].begin(), before[k].end(), '-'));
            }
            append(self, i > 0 && IsSingleQuote(before[0]));
            for (std::size_t k = 0; k < j; ++k) {
                append(after[k], IsSingleQuote(after[k]));
                trailingHyphens += static_cast<int>(std::count(after[k].begin(), after[k].end(), '-'));
            }
            // Only the neighbours' hyphens were counted, so the cuts cannot reach the word being
            // judged.
            for (int a = 0; a <= leadingHyphens; ++a) {
                for (int b = 0; b <= trailingHyphens; ++b) {
                    const std::string variant = DropSegments(phrase, a, b);
                    if (variant.empty() || (!spaced && variant.find(' ') != std::string::npos)) continue;
                    if (check(variant)) return kWordCorrect;
                }
            }
        }
    }

    // English "(s)" and "(es)" after a word: book(s).
    if (english && (EqualsIgnoreCase(self, "s") || EqualsIgnoreCase(self, "es")) && start > 1 && end < p.length &&
        p.text[start - 1] == '(' && p.text[end] == ')') {
        // In "book(s)" the "s" is at 5, so the scan at 3 finds "book", which must end at 4, right
        // at the bracket. Then "books" is checked.
        SpellWordsWord previous = ScanWord(document, par, start - 2, IsPlainWordChar);
        if (!previous.Empty() && previous.End() == start - 1) {
            if (check(previous.text + self)) return kWordCorrect;
            if (suggestions) {
                const bool upper = IsUpperChar(self[0]);
                const std::string other = EqualsIgnoreCase(self, "s") ? (upper ? "ES" : "es") : (upper ? "S" : "s");
                // For "box(s)", where "boxs" fails and "boxes" passes, "boxes" becomes the sole
                // suggestion, and the result is still misspelled.
                if (check(previous.text + other)) {
                    suggestions->Clear();
                    suggestions->Add(previous.text + other);
                }
            }
        }
    }
    return kWordMisspelled;
}

// Hands the model the elision test that Extraction uses, so that both follow one rule for
// apostrophes.
void InstallApostropheLanguageTest() {
    model::SetApostropheLanguageTest([](LANGID language) { return IsElisionLanguage(language); });
}

}  // namespace proofing
