/*
 * Corrects text as it is typed and, rule by rule, in a pass over the document. TypingRoutine hands
 * the character before the cursor to AutoCorrectTyping, which picks the rules it allows and calls
 * AutoFormatAsYouType in mode 2; PerformAutoCorrectRule reaches the same function through
 * RuleRoutine in mode 1, where the changed range is also recorded for undo. The enabled rules run
 * in rising number, each in a new RuleRun, and share one position that a rule must move when it
 * changes the length before it. InstallAutocorrectActions connects the routines and the
 * spellchecker test, so it has to run first.
 */
#include "proofing/autocorrect/AutoFormat.h"

#include <algorithm>

#include "editing/EditingEntry.h"
#include "editing/EditingHost.h"
#include "editing/fields/FieldIndex.h"
#include "editing/Hyperlinks.h"
#include "editing/lists/ListFormatting.h"
#include "editing/lists/ListOperations.h"
#include "editing/Paste.h"
#include "editing/shapes/ShapeFormatting.h"
#include "editing/DeleteText.h"
#include "editing/tables/TableRows.h"
#include "model/TabStops.h"
#include "model/Tables.h"
#include "model/Shapes.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"
#include "model/CompoundFragment.h"
#include "model/DocGraphic.h"
#include "model/FieldInstructions.h"
#include "editing/Formatting.h"
#include "editing/Typing.h"
#include "editing/UndoHistory.h"
#include "framework/Format.h"
#include "framework/SysUtils.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/Paragraph.h"
#include "platform/Keyboard.h"
#include "platform/Nls.h"
#include "proofing/autocorrect/Autocorrect.h"
#include "proofing/spelling/Spellcheck.h"
#include "proofing/spelling/SpellcheckManager.h"
#include "proofing/spelling/WordForms.h"
#include "framework/base/Consts.h"
#include "shell/settings/Options.h"
#include "platform/core/Ascii.h"

namespace proofing {

using model::DocPosition;
using model::TDoc;

// Control codes count as separators too, so a tab, a break or an inline picture ends a word just
// as a space does.
bool IsAutocorrectSeparator(char16_t c) { return c < 32 || IsWideWordSeparator(c); }

namespace {

// Null until a test is installed; AcceptedWord then answers false and the rules go ahead without
// asking.
AutocorrectAcceptedWordTest acceptedWordTest = nullptr;
// Set when the typed cell borders of the last run became a table: the caret goes to its first cell.
bool tableCreated = false;
CapsLockServices defaultCapsLock;
// Not null at any time: SetCapsLockServices falls back to the default object when it is given
// null.
CapsLockServices* capsLock = &defaultCapsLock;

constexpr char16_t kNbsp = u'\u00A0';

// Carries one rule and its position through PerformOperation to RuleRoutine, which recognises the
// type by dynamic_cast.
struct AutoCorrectRuleArgs : editing::ActionArguments {
    DocPosition position{};
    int rule = 0;
};

bool IsApostrophe(char16_t c) { return c == u'\'' || c == u'`' || c == u'\u2018' || c == u'\u2019'; }
bool AutoFormatIsAlnum(char16_t c) { return IsCharAlphaNumericW(c) != 0; }
// The paragraph's text without its mark.
std::u16string AutoFormatParText(TDoc& document, int paragraph) {
    // A paragraph number outside the document gives empty text, so callers may ask about a
    // paragraph that an edit has removed.
    if (paragraph < 0 || paragraph >= document.ParagraphCount()) return {};
    std::u16string text = document.Paragraph(paragraph)->WideText();
    // The paragraph length counts the mark, hence the one less; the result is held at zero for a
    // paragraph without any length.
    const int length = std::max(0, document.ParLength(paragraph) - 1);
    if (static_cast<int>(text.size()) > length) text.resize(static_cast<std::size_t>(length));
    // The plain-text codes of the special characters as the characters they stand for.
    for (char16_t& c : text) {
        // One code becomes one character, so an offset in this string is also the offset in the
        // paragraph. The rules depend on that when they turn string positions into document
        // positions.
        if (c == 11) c = kNbsp;
        else if (c == 12) c = u'\u2011';
        else if (c == 13) c = u'\u2014';
        else if (c == 14) c = u'\u2013';
    }
    return text;
}

// Whether the character at the offset is in a symbol font (character set 2). The attributes are
// read after it: read at its own offset they would be those of the character before.
bool SymbolFontAt(TDoc& document, int paragraph, int offset) {
    model::CharFormat format{};
    document.GetCharAttrsInParagraph(paragraph, offset + 1, format);
    return model::FontCharsetOf(format[model::CharSlot::Font]) == 2;
}

bool InsideField(TDoc& document, int paragraph, int offset) {
    return editing::FindField(document, model::PositionAt(paragraph, offset), nullptr, editing::kAnyObjectKind, editing::kAnyFieldCode) !=
           nullptr;
}

// The word before the position (the last run of word characters ending at or before it, over
// separators); empty span when none.
struct AutoFormatWord {
    // Offsets are within the paragraph, with end one past the last character; the default value is
    // the empty word.
    int start = 0, end = 0;
    std::u16string text;
    bool Empty() const { return end <= start; }
};

// Separators before the position are skipped first, so the word may end well before it: in "teh, "
// with position 5 the end moves back to 3 and the word is "teh". Callers that need a word just
// completed compare its end with the caret. With slashInWord "1/2 " gives "1/2", otherwise "2".
AutoFormatWord WordBefore(const std::u16string& text, int position, bool slashInWord = false, bool apostrophesSeparate = false) {
    auto separator = [&](char16_t c) {
        return (IsAutocorrectSeparator(c) && !(slashInWord && c == u'/')) || (apostrophesSeparate && IsApostrophe(c));
    };
    // A position past the end of the text is pulled back to it, so the scan does not read outside
    // the string.
    int end = std::min(position, static_cast<int>(text.size()));
    while (end > 0 && separator(text[static_cast<std::size_t>(end - 1)])) --end;
    int start = end;
    while (start > 0 && !separator(text[static_cast<std::size_t>(start - 1)])) --start;
    return {start, end, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))};
}

bool AcceptedWord(int language, const std::u16string& word) { return acceptedWordTest && acceptedWordTest(language, word); }

// The one way the rules edit plain characters: equal offsets insert, and an empty text deletes. It
// does not move the caller's position or refresh text_; both are the rule's own task.
void Replace(TDoc& document, int paragraph, int start, int end, const std::u16string& text) {
    editing::TypedText typed;
    typed.wide = text;
    typed.isWide = true;
    editing::ReplaceRangeWithText(document, model::PositionAt(paragraph, start), model::PositionAt(paragraph, end), typed, 0);
}

// The characters the rules formatted during one rule's run (start above end when none).
struct FormattedSpan {
    // The start values are chosen so that the first min and max in FormatSpan take over the first
    // span as it is. AutoFormatAsYouType resets them before a rule, and RecordChangedRange reads
    // them when the text itself stayed the same.
    int start = 0x7FFFFFFF, end = -1;
} formattedSpan;

// Sets the slot over the span unless it already holds the value there.
bool FormatSpan(TDoc& document, int paragraph, int start, int end, int slot, std::int32_t value) {
    // False means nothing was changed, either because the span is empty or because it already has
    // the value. HyperlinkLook relies on the answer to decide whether there is something to
    // report.
    if (end <= start) return false;
    const model::DocRange range{model::PositionAt(paragraph, start), model::PositionAt(paragraph, end)};
    // A span that already holds the value is left out, so that a rule run again over finished text
    // adds no change to the open operation.
    if (editing::RangeCharAttrs(document, range)[slot] == value) return false;
    formattedSpan.start = std::min(formattedSpan.start, start);
    formattedSpan.end = std::max(formattedSpan.end, end);
    // Starting from the all-mixed format leaves just one slot with a value, so the other
    // attributes of the characters stay as they are.
    model::CharFormat attributes = model::AllMixedCharFormat();
    attributes[slot] = value;
    editing::FormatCharacters(document, nullptr, &range, attributes, editing::kFormatNoSelectionRestore);
    return true;
}

std::u16string Upper(std::u16string_view s) { return UpperCaseW(s); }

// Replaces a word's text, keeping the position right when the length changes.
void ReplaceWord(TDoc& document, int paragraph, const AutoFormatWord& word, const std::u16string& text, DocPosition& position) {
    Replace(document, paragraph, word.start, word.end, text);
    // A position at or behind the word's end moves by the difference in length: with "1234567"
    // grouped into nine characters, a caret at 7 goes to 9. A position inside the word is left
    // where it is.
    if (position.paragraph == paragraph && position.offset >= word.end)
        position.offset += static_cast<int>(text.size()) - (word.end - word.start);
}

// ---- The rules

class RuleRun {
public:
    // The position is held by reference, so a rule that moves at_ moves the caller's caret and the
    // next rule starts from there. Mode 1 is the document pass and mode 2 is typing; CapsLock,
    // Numbering and Table behave differently in the two.
    RuleRun(TDoc& document, DocPosition& position, TAutocorrectLangOptions& options, int language, int mode)
        : d_(document), at_(position), o_(options), language_(language), mode_(mode) {}

    void Run(int rule) {
        // The text is a snapshot taken before the rule runs. A rule that edits and then reads on
        // has to update it, as SetQuote does, or fetch the paragraph again, as Hyperlink does.
        text_ = AutoFormatParText(d_, at_.paragraph);
        switch (rule) {
            case AutocorrectRule::ReplaceText: ReplaceText(); break;
            case AutocorrectRule::TwoInitialCaps: TwoInitialCaps(); break;
            case AutocorrectRule::CapsLock: CapsLock(); break;
            case AutocorrectRule::SentenceCapital: SentenceCapital(); break;
            case AutocorrectRule::Quotes: Quotes(); break;
            case AutocorrectRule::Ordinals: Ordinals(); break;
            case AutocorrectRule::Fractions: Fractions(); break;
            case AutocorrectRule::Hyperlinks: Hyperlink(); break;
            case AutocorrectRule::SpareSpaces: SpareSpaces(); break;
            case AutocorrectRule::MissingSpaces: MissingSpaces(); break;
            case AutocorrectRule::NonbreakingSpaces: NonbreakingSpace(); break;
            case AutocorrectRule::Language0: LanguageRule0(); break;
            case AutocorrectRule::Language1: LanguageRule1(); break;
            case AutocorrectRule::Numbering: Numbering(); break;
            case AutocorrectRule::HorizontalLine: HorizontalLine(); break;
            case AutocorrectRule::Tables: Table(); break;
            default: break;
        }
    }

private:
    // The report is shared by the rules and outlives the run, so a caller can read there what was
    // changed last.
    TAutocorrectAt_Report& Report() { return AutocorrectReport(); }
    int Par() const { return at_.paragraph; }
    bool Symbol(int offset) { return SymbolFontAt(d_, Par(), offset); }

    // Looks for the longest replacement key that ends at the caret, builds the text to put in its
    // place and applies it. The search runs leftwards and goes on after a match, so a longer key
    // found later takes the place of a shorter one.
    void ReplaceText() {
        // The scan reaches back MaxReplaceLength plus two characters and stops at the paragraph
        // start: with 10 and a caret at 30 it begins at 18, with a caret at 5 at 0.
        const int from = std::max(0, at_.offset - o_.MaxReplaceLength - 2);
        std::u16string scanned = text_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(at_.offset - from));
        // Curly apostrophes and the grave accent are read as straight ones, so a key written with
        // a straight apostrophe is found in text whose quotes were already replaced. One character
        // stands for one, which keeps the offsets valid.
        for (char16_t& c : scanned)
            if (c == u'`' || c == u'\u2018' || c == u'\u2019') c = u'\'';
        const int n = static_cast<int>(scanned.size());
        if (n == 0) return;
        // A caret behind a separator means the key may end one character earlier, so "teh " is
        // tried as it stands and then as "teh".
        const bool endsNonAlnum = !AutoFormatIsAlnum(scanned.back());
        int found = -1, foundStart = 0, foundEnd = 0;
        std::u16string foundMatched;
        int left = n;
        // Each turn makes the candidate longer by one separator or one alphanumeric run, so a key
        // is not found in the middle of a word. In "10km" the first candidate is "km", because the
        // run stops between 0 and k, and the second is "10km".
        while (left > 0) {
            // One more character; an alphanumeric one takes its run (a digit run stops where a
            // digit would be followed by a non-digit).
            --left;
            if (AutoFormatIsAlnum(scanned[static_cast<std::size_t>(left)])) {
                while (left > 0 && AutoFormatIsAlnum(scanned[static_cast<std::size_t>(left - 1)]) &&
                       !(platform::IsAsciiDigit(scanned[static_cast<std::size_t>(left - 1)]) && !platform::IsAsciiDigit(scanned[static_cast<std::size_t>(left)])))
                    --left;
            }
            const std::u16string candidate = scanned.substr(static_cast<std::size_t>(left));
            // The shorter form is tried just when the scanned text ends in a separator; after a
            // letter or digit there is nothing to drop.
            for (int attempt = 0; attempt < (endsNonAlnum ? 2 : 1); ++attempt) {
                const std::u16string tried = attempt == 0 ? candidate : candidate.substr(0, candidate.size() - 1);
                // A tab separates a pair's two texts: no replace text holds one.
                if (tried.empty() || tried.find(u'\t') != std::u16string::npos) continue;
                // An exception ends the whole rule, even when a shorter key was matched on an
                // earlier turn.
                if (o_.IsException(tried)) return;
                const int index = o_.FindReplaceKey(tried);
                if (index < 0) continue;
                const TReplaceText_Pair pair = o_.GetReplacePair(index);
                if (!CaseRuleHolds(tried, pair.Replace)) continue;
                // With the last character dropped, the key must end in a letter or digit. A key
                // that ends in punctuation, such as "(c)", is thus matched when its own last
                // character stands right before the caret.
                if (attempt == 1 && !AutoFormatIsAlnum(tried.back())) continue;
                found = index;
                foundStart = from + left;
                foundEnd = foundStart + static_cast<int>(tried.size());
                // Taken from text_ and not from the scanned copy, so that it keeps the apostrophes
                // as they stand in the document.
                foundMatched = text_.substr(static_cast<std::size_t>(foundStart), tried.size());
                break;
            }
        }
        if (found < 0) return;
        const TReplaceText_Pair pair = o_.GetReplacePair(found);
        std::u16string with = pair.With;
        // The code ^s^ in the stored text stands for a nonbreaking space. The loop ends because
        // each turn removes one code and puts in a character that cannot form a new one.
        for (std::size_t p; (p = with.find(u"^s^")) != std::u16string::npos;) with.replace(p, 3, 1, kNbsp);
        int superscript = -1;
        // Two carets mark where superscript begins and are removed from the text: "m^^2" becomes
        // "m2" with superscript from 1. Carets at the very end leave nothing to raise.
        if (const std::size_t p = with.find(u"^^"); p != std::u16string::npos) {
            with.erase(p, 2);
            if (p < with.size()) superscript = static_cast<int>(p);
        }
        if (!with.empty()) {
            // The replacement follows the case of what was typed: for "teh" with "the", "TEH"
            // gives "THE" and "Teh" gives "The". A single capital takes the second branch, and the
            // test for a letter keeps keys made of signs from being turned into capitals.
            if (IsUpperCaseW(foundMatched) && foundMatched.size() > 1 && std::any_of(foundMatched.begin(), foundMatched.end(), IsCharAlphaW))
                with = Upper(with);
            else if (!foundMatched.empty() && IsCharUpperW(foundMatched[0]))
                with[0] = UpperCaseCharW(with[0]);
        }
        // The replacement is inserted after the typed text was handled, so its straight
        // apostrophes are curled here when quotes are to be replaced.
        if (o_.AllowQuotes) std::replace(with.begin(), with.end(), u'\'', u'\u2019');
        // Nothing is done when the result equals the typed text or the key. A replacement with
        // superscript goes on all the same, since its formatting is a change even where the
        // letters agree.
        if (superscript < 0 && (with == foundMatched || (with == pair.Replace && with != foundMatched))) return;
        if (superscript < 0 && pair.With == foundMatched) return;
        // A pair without a recorded decision may be replaced; one with a decision goes ahead just
        // when that decision is 1.
        if (auto it = o_.ReplaceDecisions.find(pair.Replace); it != o_.ReplaceDecisions.end() && it->second != 1) return;
        if (Symbol(from)) return;

        // The offsets reported are those before the edit, so they fit the typed text and not the
        // replacement.
        TAutocorrectAt_Report& r = Report();
        r.ReplaceIndex = found;
        r.ReplaceKey = pair.Replace;
        r.ReplaceWith = pair.With;
        r.ReplaceText = with;
        r.ReplaceMatched = foundMatched;
        r.ReplaceStart = foundStart;
        r.ReplaceEnd = foundEnd;
        r.ReportWord = foundMatched;
        r.SuperscriptStart = -1;
        // When the letters agree and superscript alone is wanted, the text is not touched and
        // keeps its formatting.
        if (with != foundMatched) Replace(d_, Par(), foundStart, foundEnd, with);
        if (superscript >= 0) {
            int end = foundStart + static_cast<int>(with.size());
            // A space at the end of the replacement is left out of the raised span, so the text
            // typed after it does not continue from a superscript character.
            if (!with.empty() && (with.back() == u' ' || with.back() == kNbsp)) --end;
            r.SuperscriptStart = foundStart + superscript;
            r.SuperscriptEnd = end;
            FormatSpan(d_, Par(), r.SuperscriptStart, end, model::CharSlot::VertAlign, 1);
        }
        // The caret moves by the difference in length: "(c)" replaced by one sign takes it two
        // characters back.
        at_.offset += static_cast<int>(with.size()) - (foundEnd - foundStart);
    }

    // Lowers the second letter of a word such as "THe". A word of two letters or one with a
    // further capital is taken as meant, so "TV" and "THE" stay.
    void TwoInitialCaps() {
        const AutoFormatWord w = WordBefore(text_, at_.offset);
        // The word as the spellchecker looks it up: "THe's" is tested as "THe". Only characters
        // are replaced or an ending dropped, so its second character is the typed one.
        const std::u16string word = NormalizeWordW(w.text, language_, true);
        if (word.size() <= 2 || !IsCharUpperW(word[0]) || !IsCharUpperW(word[1])) return;
        for (std::size_t i = 2; i < word.size(); ++i)
            if (!IsCharLowerW(word[i])) return;
        // A word for which an ordinal suffix is found is left alone here; a length of zero means
        // there is none.
        int s = 0, l = 0;
        o_.FindOrdinalSuffix(word, s, l);
        if (l || o_.IsException(word) || Symbol(w.start) || InsideField(d_, Par(), w.start) ||
            AcceptedWord(language_, word))
            return;
        Report().ReportWord = w.text;
        // The change is made on the word as typed and not on its normalised form, and it covers
        // one character, so the caret and the ending behind the apostrophe stay as they are.
        std::u16string fixed = w.text;
        fixed[1] = LowerCaseCharW(fixed[1]);
        Replace(d_, Par(), w.start + 1, w.start + 2, fixed.substr(1, 1));
    }

    // Turns a word typed with Caps Lock on, such as "hELLO", into "Hello" by swapping the case of
    // its letters. One small letter followed by nothing but capitals is the pattern looked for.
    void CapsLock() {
        // While typing, the key has to be on as evidence that the case was unintended. In the
        // document pass the present state of the key says nothing about the text, so it is not
        // asked.
        if (mode_ == 2 && !capsLock->On()) return;
        const AutoFormatWord w = WordBefore(text_, at_.offset);
        std::u16string plain;
        // Apostrophes are left out of the test, so that "dON'T" is judged as "dONT".
        for (char16_t c : w.text)
            if (c != u'\'') plain += c;
        // A single letter is no evidence of a wrong case, and the loop below would accept it
        // without testing anything.
        if (plain.size() <= 1 || !IsCharLowerW(plain[0])) return;
        for (std::size_t i = 1; i < plain.size(); ++i)
            if (!IsCharUpperW(plain[i])) return;
        if (o_.IsException(w.text) || Symbol(w.start) || InsideField(d_, Par(), w.start) ||
            AcceptedWord(language_, w.text))
            return;
        std::u16string toggled = w.text;
        for (char16_t& c : toggled) c = IsCharUpperW(c) ? LowerCaseCharW(c) : UpperCaseCharW(c);
        Report().ReportWord = w.text;
        Replace(d_, Par(), w.start, w.end, toggled);
        // The key is switched off after the correction, so that the next word is not typed the
        // same way.
        if (mode_ == 2) capsLock->TurnOff();
    }

    // Raises the first letter of the word before the position when it starts a sentence. A word
    // that already holds a capital is left, since its case looks chosen.
    void SentenceCapital() {
        const AutoFormatWord w = WordBefore(text_, at_.offset);
        if (w.Empty() || !IsCharAlphaW(w.text[0]) || !IsLowerCaseW(w.text)) return;
        if (InsideField(d_, Par(), w.start) || o_.IsException(w.text)) return;
        model::TextSpan span{model::PositionAt(Par(), w.start), w.end - w.start};
        model::TextSpan token{};
        // An address at this place keeps its small letter; a token with a length is taken as one.
        d_.GetTokenAt(model::PositionAt(Par(), w.start), token);
        if (token.length > 0) return;
        // A list label at the paragraph start ("a)", "iv.") is left alone.
        if (w.start == 0 && w.end < static_cast<int>(text_.size()) && (text_[static_cast<std::size_t>(w.end)] == u')' || text_[static_cast<std::size_t>(w.end)] == u'.')) {
            // The span takes in the bracket or full stop after the word, because the label is
            // recognised together with it: "a)" is tested with length 2.
            model::TextSpan label{model::PositionAt(Par(), w.start), w.end - w.start + 1};
            if (d_.IsListLabel(label)) return;
        }
        // This test comes after the cheaper ones and asks the document, since the start of a
        // sentence cannot be told from the word itself.
        if (!d_.IsSentenceStart(span.position) || Symbol(w.start)) return;
        Report().ReportWord = w.text;
        // One character replaces one, so the position needs no correction.
        Replace(d_, Par(), w.start, w.start + 1, std::u16string(1, UpperCaseCharW(w.text[0])));
    }

    // Decides whether the quote at the index closes. What stands directly before it is asked
    // first; if that does not settle it, the nearest earlier mark in the paragraph does. The order
    // of the tests matters, as the first that fits returns.
    bool QuoteCloses(int index, char16_t quote) {
        // Zero stands for the paragraph start, which the tests below keep apart by also looking at
        // the index.
        const char16_t before = index > 0 ? text_[static_cast<std::size_t>(index - 1)] : 0;
        // In French a quote right after an apostrophe opens, as in l'"ami". Without this test, the
        // letters and punctuation test could take it for a closing one.
        if (o_.Language == kLangFrench && index > 0 && IsApostrophe(before)) return false;
        // A quote directly after a letter, a digit, closing punctuation or the same quote closes.
        if (index > 0 && (before == quote || !IsAutocorrectSeparator(before) || before == u')' || before == u']' || before == u'}' ||
                          before == u'.' || before == u',' || before == u'!' || before == u'?' || before == u';' ||
                          before == u':'))
            return true;
        // A single quote looks back for its partner: after an opening one it closes, after a
        // closing one or with none in the paragraph it opens.
        if (quote == u'\'') {
            for (int i = index - 1; i >= 0; --i) {
                if (text_[static_cast<std::size_t>(i)] == u'\u2018') return true;
                if (text_[static_cast<std::size_t>(i)] == u'\u2019') return false;
            }
            return false;
        }
        // A double quote opens at the paragraph start and after a blank or an opening bracket.
        // What is left, such as another separator, is decided by the search below.
        if (index == 0 || before == kNbsp || before == 11 || before == u' ' || before == 18 || before == 19 || before == 20 ||
            before == u'(' || before == u'[' || before == u'{' || before == 9)
            return false;
        for (int i = index - 1; i >= 0; --i) {
            const char16_t c = text_[static_cast<std::size_t>(i)];
            // The single opening mark is passed over, so an inner quotation does not decide for
            // the double quote around it.
            if (c == u'\u2018' || !IsQuotationMark(c)) continue;
            if (o_.IsOpeningQuote(c)) return true;
            if (o_.IsClosingQuote(c)) return false;
        }
        return false;
    }

    static bool IsQuotationMark(char16_t c) {
        return std::u16string_view(u"\"'`\u00AB\u00BB\u2018\u2019\u201C\u201D\u201E").find(c) != std::u16string_view::npos;
    }

    void Quotes() {
        // An apostrophe before a number or (English) "em" takes the closing mark.
        AutoFormatWord w = WordBefore(text_, at_.offset, false, true);
        // With no word before the caret, the one that begins at the caret is taken, which covers a
        // quote put in front of existing text.
        if (w.Empty()) {
            int end = at_.offset;
            while (end < static_cast<int>(text_.size()) && !IsAutocorrectSeparator(text_[static_cast<std::size_t>(end)]) &&
                   !IsApostrophe(text_[static_cast<std::size_t>(end)]))
                ++end;
            w = {at_.offset, end, text_.substr(static_cast<std::size_t>(at_.offset), static_cast<std::size_t>(end - at_.offset))};
        }
        // The word must end at the caret or one character before it, so an older word further back
        // is not touched; a start above zero makes sure there is a character before it.
        if (!w.Empty() && w.end >= at_.offset - 1 && w.start > 0) {
            const char16_t before = text_[static_cast<std::size_t>(w.start - 1)];
            const char16_t after = w.end < static_cast<int>(text_.size()) ? text_[static_cast<std::size_t>(w.end)] : 0;
            const bool number = std::all_of(w.text.begin(), w.text.end(), [](char16_t c) { return platform::IsAsciiDigit(c); });
            const bool em = Primary(language_) == kLangEnglish && SameTextW(w.text, u"em");
            // The quote may already have been turned into an opening mark when it was typed, hence
            // both forms. In "'90" it becomes the closing mark, while in "'90'" the quote after
            // the number shows a quotation and nothing is done here.
            if ((before == u'\'' || before == u'\u2018') && after != u'\'' && after != u'\u2019' && (number || em)) {
                SetQuote(w.start - 1, before, u'\u2019');
                return;
            }
        }
        const int index = at_.offset - 1;
        if (index < 0 || index >= static_cast<int>(text_.size())) return;
        const char16_t typed = text_[static_cast<std::size_t>(index)];
        // Just the two straight quotes are replaced; a mark that is already curly stays as it is.
        if (typed != u'"' && typed != u'\'') return;
        const bool closes = QuoteCloses(index, typed);
        const QuotePair doubles = DoubleQuotesOfStyle(o_.Quotes);
        // Double quotes follow the chosen style, while single quotes take the same pair of marks
        // in all styles.
        const char16_t mark = typed == u'"' ? (closes ? doubles.closing : doubles.opening) : (closes ? u'\u2019' : u'\u2018');
        SetQuote(index, typed, mark);
        if (!(Options().AutocorrectFlags & AutocorrectFlag::SmartSpaces)) return;
        // Smart spaces: a space inside opening and closing marks the sets do not exempt.
        char16_t lookup = mark;
        // The exemption is looked up under another mark for two styles: style 3 swaps the two
        // angle marks, and style 2 asks for a closing double mark under its other form. The mark
        // in the text is not changed by this.
        if (o_.Quotes == 3 && (mark == u'\u00AB' || mark == u'\u00BB')) lookup = mark == u'\u00AB' ? u'\u00BB' : u'\u00AB';
        if (o_.Quotes == 2 && closes && mark == u'\u201C') lookup = u'\u201D';
        const char16_t space = o_.NonbrSpcs ? kNbsp : u' ';
        if (!closes && o_.IsOpeningMark(mark) && o_.SL.find(lookup) == std::u16string::npos) {
            const bool spaceThere = index + 1 < static_cast<int>(text_.size()) && (text_[static_cast<std::size_t>(index + 1)] == u' ' || text_[static_cast<std::size_t>(index + 1)] == kNbsp);
            if (!spaceThere) {
                // The space goes behind the mark and the caret behind the space: with the mark at
                // 4, the caret moves from 5 to 6.
                Replace(d_, Par(), index + 1, index + 1, std::u16string(1, space));
                ++at_.offset;
            }
        } else if (closes && o_.IsClosingMark(mark) && o_.SR.find(lookup) == std::u16string::npos) {
            const bool spaceThere = index > 0 && (text_[static_cast<std::size_t>(index - 1)] == u' ' || text_[static_cast<std::size_t>(index - 1)] == kNbsp);
            if (!spaceThere) {
                // The space goes in front of the mark, which pushes the mark and the caret one to
                // the right.
                Replace(d_, Par(), index, index, std::u16string(1, space));
                ++at_.offset;
            }
        }
    }

    // Reports the typed and the new mark even when they are equal, and edits just when they
    // differ.
    void SetQuote(int index, char16_t typed, char16_t mark) {
        TAutocorrectAt_Report& r = Report();
        r.QuoteTyped = typed;
        r.QuoteNew = mark;
        r.ReportWord.assign(1, typed);
        if (typed == mark) return;
        Replace(d_, Par(), index, index + 1, std::u16string(1, mark));
        // The snapshot is kept in step with the document, because Quotes goes on reading it after
        // the change.
        text_[static_cast<std::size_t>(index)] = mark;
    }

    // Raises the ending of a number such as "1st". The suffix search gives its start within the
    // word and its length, here 1 and 2, so the raised span is 1 to 3 from the word's start. No
    // characters change, and the caret stays.
    void Ordinals() {
        const AutoFormatWord w = WordBefore(text_, at_.offset);
        if (w.Empty()) return;
        int s = 0, l = 0;
        o_.FindOrdinalSuffix(w.text, s, l);
        if (!l || o_.IsException(w.text) || Symbol(w.start + s)) return;
        Report().ReportWord = w.text;
        FormatSpan(d_, Par(), w.start + s, w.start + s + l, model::CharSlot::VertAlign, 1);
    }

    // Formats one digit, a slash and one digit as a fraction without changing the characters. The
    // slash has to count as part of the word, or "1/2" would be seen as "2".
    void Fractions() {
        const AutoFormatWord w = WordBefore(text_, at_.offset, true);
        // The length test keeps "11/2" and dates out, and the test of the end accepts a word just
        // before the caret or one separator away from it.
        if (w.text.size() != 3 || w.text[1] != u'/' || w.end < at_.offset - 1) return;
        // Zero is left out, so "0/5" and "1/0" stay plain text.
        auto digit = [](char16_t c) { return c >= u'1' && c <= u'9'; };
        if (!digit(w.text[0]) || !digit(w.text[2]) || o_.IsException(w.text) || Symbol(w.start)) return;
        Report().ReportWord = w.text;
        FormatSpan(d_, Par(), w.start, w.start + 1, model::CharSlot::VertAlign, 1);
        // The slash leans, on the base line between the raised and the lowered digit.
        FormatSpan(d_, Par(), w.start + 1, w.start + 2, model::CharSlot::Italic, 1);
        // The slash is put on the base line explicitly, in case the text around it was raised or
        // lowered; where it is there already, FormatSpan does nothing.
        FormatSpan(d_, Par(), w.start + 1, w.start + 2, model::CharSlot::VertAlign, 0);
        FormatSpan(d_, Par(), w.start + 2, w.start + 3, model::CharSlot::VertAlign, 2);
    }

    // Makes a link of the address at the word before the caret. The word just gives a place to
    // ask: the document's token there can reach further on both sides, since an address contains
    // separators.
    void Hyperlink() {
        const AutoFormatWord w = WordBefore(text_, at_.offset);
        if (w.Empty()) return;
        model::TextSpan token{};
        d_.GetTokenAt(model::PositionAt(Par(), w.start), token);
        if (token.length <= 0 || token.position.paragraph != Par()) return;
        const int start = token.position.offset, end = start + token.length;
        // A token that reaches past the paragraph's text is refused, because the substring would
        // not hold the whole address.
        if (end > static_cast<int>(text_.size())) return;
        std::u16string address = text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(token.length));
        if (o_.IsException(address) || Symbol(start)) return;
        // A position inside the address: a field that begins with it holds it too.
        const DocPosition inside = model::PositionAt(Par(), start + 1);
        // Text inside a table of contents is left as it is; this is asked before the link test,
        // since entries there can hold links of their own.
        if (editing::FindField(d_, inside, nullptr, editing::kAnyObjectKind, model::FieldCode::Toc)) return;
        model::DocRange link{};
        if (editing::FindField(d_, inside, &link, editing::kAnyObjectKind, model::FieldCode::Hyperlink)) {
            HyperlinkLook(link, end, address);
            return;
        }
        // The result of any other field is the field's to make.
        if (InsideField(d_, Par(), start)) return;
        static const char16_t* kSchemes[] = {u"ftp", u"http", u"https", u"gopher", u"mailto", u"news", u"nntp",
                                             u"telnet", u"wais", u"file", u"prospero"};
        // Finds hosts named after a scheme, such as those beginning with "ftp.", which are passed
        // on without a scheme being added.
        bool schemeDot = false;
        for (const char16_t* scheme : kSchemes)
            if (StartsTextW(address, std::u16string(scheme) + u".")) schemeDot = true;
        const bool hasScheme = address.find(u':') != std::u16string::npos;
        if (StartsTextW(address, u"www.") || (!hasScheme && address.find(u'@') == std::u16string::npos && !schemeDot))
            address = u"http://" + address;
        Report().ReportWord = address;
        // The address is selected before the insertion, so that the typed characters become the
        // text of the link and no second copy is added.
        d_.selection->SetSingleRange(Par(), start, Par(), end);
        d_.cursor = model::PositionAt(Par(), end);
        editing::InsertHyperlink(d_, model::BuildFieldHyperlink(address, {}, {}), {});
        model::ResetFragment(*d_.selection);
        // The paragraph's text is fetched again, as text_ is out of date after the insertion, and
        // the caret is held within its new length.
        at_.offset = std::min(at_.offset, static_cast<int>(AutoFormatParText(d_, Par()).size()));
    }

    // An address typed inside a link's text: the link's text takes the link's look where it
    // differs from the text at the caret; no second link is made.
    void HyperlinkLook(const model::DocRange& link, int caretOffset, const std::u16string& address) {
        // A link that runs over several paragraphs is left alone, since FormatSpan works within
        // one.
        if (link.start.paragraph != Par() || link.end.paragraph != Par()) return;
        model::CharFormat caret{};
        d_.GetCharAttrsAt(model::PositionAt(Par(), caretOffset), caret);
        const model::CharFormat wanted = editing::Host().HyperlinkFormat();
        bool changed = false;
        // Slots the link format leaves open are skipped. The results are joined with |=, so a slot
        // already changed does not keep the later ones from being applied.
        for (int slot = 0; slot < model::CharSlot::Count; ++slot)
            if (wanted[slot] != model::kMixed && wanted[slot] != caret[slot])
                changed |= FormatSpan(d_, Par(), link.start.offset, link.end.offset, slot, wanted[slot]);
        if (changed) Report().ReportWord = address;
    }

    // Spacing classes of the smart spaces: 0 blank, 1 opening, 2 closing, 3 anything else.
    int SpacingClassOf(char16_t c) const {
        // The closing set is asked before the opening one, so a character that stands in both
        // counts as closing.
        if (c == u' ' || c == kNbsp || c == 9 || c == 18 || c == 19 || c == 20) return 0;
        if (o_.SR.find(c) != std::u16string::npos) return 2;
        if (o_.SL.find(c) != std::u16string::npos) return 1;
        return 3;
    }

    // Removes surplus blanks around the caret. Before a break or the paragraph end the whole run
    // goes; between words one blank stays; next to the inner side of a bracket none does.
    void SpareSpaces() {
        const int n = static_cast<int>(text_.size());
        const int at = std::min(at_.offset, n);
        // The breaks (paragraph, section, cell, row, column, line, page) have codes below the tab;
        // a picture (10) is no break.
        const bool atBreak = at >= n || text_[static_cast<std::size_t>(at)] < 9;
        // At a break the run may also take in tabs and code 15, as they are invisible there;
        // within a line a tab is kept as layout.
        auto blank = [&](char16_t c, bool wide) {
            return c == u' ' || c == kNbsp || c == 18 || c == 19 || c == 20 || (wide && (c == 9 || c == 15));
        };
        int left = at;
        while (left > 0 && blank(text_[static_cast<std::size_t>(left - 1)], atBreak)) --left;
        int right = at;
        while (right < n && blank(text_[static_cast<std::size_t>(right)], atBreak)) ++right;
        if (right - left == 0) return;
        int removeFrom = left, removeTo = right;
        const bool breakAfter = right >= n || text_[static_cast<std::size_t>(right)] < 9;
        if (!atBreak && !breakAfter) {
            const char16_t before = left > 0 ? text_[static_cast<std::size_t>(left - 1)] : 0;
            const char16_t after = text_[static_cast<std::size_t>(right)];
            // Two blanks after a full stop, exclamation mark or question mark stay when the option
            // for two sentence spaces is set.
            if (o_.TwoSentSpcs && right - left == 2 && (before == u'.' || before == u'!' || before == u'?')) return;
            if (left == 0) {
                // Blanks at the paragraph start are left to the user.
                return;
            }
            const int classBefore = SpacingClassOf(before), classAfter = SpacingClassOf(after);
            // The first blank of the run is kept when both neighbours ask for a gap: in "a  b" the
            // run is 1 to 3 and just 2 to 3 is removed. After an opening bracket, or before a
            // closing character, the run goes completely.
            if ((classBefore == 2 || classBefore == 3) && (classAfter == 1 || classAfter == 3)) ++removeFrom;
        }
        // A single blank between two words ends here: keeping it leaves nothing to remove.
        if (removeTo <= removeFrom) return;
        TAutocorrectAt_Report& r = Report();
        r.SpacesLeft = removeFrom;
        r.SpacesRight = removeTo;
        r.ReportWord.clear();
        Replace(d_, Par(), removeFrom, removeTo, {});
        // The caret goes to where the run was cut, since the place it stood at may be gone.
        at_.offset = removeFrom;
    }

    // Adds the blanks that belong around the punctuation before the caret. It first rules out
    // places where punctuation is part of something larger: a number, an address, a file name, an
    // accepted word or an exception.
    void MissingSpaces() {
        const int p = at_.offset;
        const int n = static_cast<int>(text_.size());
        if (p < 1 || p > n) return;
        const char16_t c = text_[static_cast<std::size_t>(p - 1)];
        if (!IsAutocorrectSeparator(c) || c == u'\'' || SpacingClassOf(c) == 0) return;
        // Reading outside the text gives zero, so the tests at either end of the paragraph need no
        // bounds of their own.
        auto at = [&](int i) -> char16_t { return i >= 0 && i < n ? text_[static_cast<std::size_t>(i)] : 0; };
        // Inside a number: 3.5, 1,000, 1/2.
        const bool numberSeparator = c == u',' || c == u'.' || c == u'/' || c == static_cast<unsigned char>(DecimalSeparator);
        if (platform::IsAsciiDigit(at(p - 2)) && numberSeparator && platform::IsAsciiDigit(at(p))) return;
        // The token around the position: an address, a file name, an accepted word or an exception.
        int start = p - 1, end = p;
        while (start > 0 && !IsBlankOrBreak(at(start - 1))) --start;
        while (end < n && !IsBlankOrBreak(at(end))) ++end;
        std::u16string token = text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        model::TextSpan address{};
        d_.GetTokenAt(model::PositionAt(Par(), p - 1), address);
        if (address.length > 0) return;
        d_.GetFileTokenAt(model::PositionAt(Par(), p - 1), address);
        if (address.length > 0) return;
        if (AcceptedWord(language_, token)) return;
        // The token is tested again after each separator taken off its ends, so "(etc.)," comes
        // down to "etc." and can match an exception. A full stop at the end is not taken off, as
        // abbreviations end in one. Each turn shortens the token or leaves the loop.
        for (;;) {
            if (token.empty()) break;
            if (o_.IsException(token) ||
                std::any_of(o_.CapSentEx.begin(), o_.CapSentEx.end(), [&](const std::u16string& e) { return SameTextW(e, token); })) {
                Report().ReportWord = token;
                return;
            }
            if (IsAutocorrectSeparator(token.back()) && token.back() != u'.')
                token.pop_back();
            else if (IsAutocorrectSeparator(token.front()))
                token.erase(0, 1);
            else
                break;
        }
        const char16_t before = at(p - 2), after = at(p);
        const int cls = SpacingClassOf(c);
        // A blank is missing in front when the character before is a word or closing character and
        // the typed one is opening or neutral.
        bool spaceBefore = before && (SpacingClassOf(before) == 2 || SpacingClassOf(before) == 3) && (cls == 1 || cls == 3);
        if (spaceBefore && c == u'(') {
            // An optional plural in brackets: word(s), ami(e).
            const int lang = o_.Language;
            for (const char16_t* ending : {u"s)", u"es)", u"e)"}) {
                const std::u16string e(ending);
                // English knows the endings s and es, French s and e; the bracket then stays
                // attached to its word.
                const bool fits = (lang == kLangEnglish && e != u"e)") || (lang == kLangFrench && e != u"es)");
                if (fits && text_.compare(static_cast<std::size_t>(p), e.size(), e) == 0) spaceBefore = false;
            }
        }
        // A blank is missing behind when a word follows directly. Another separator behind the
        // character does not count, so a row of punctuation stays together.
        const bool spaceAfter = after && !IsAutocorrectSeparator(after) && (cls == 2 || cls == 3) &&
                                (SpacingClassOf(after) == 1 || SpacingClassOf(after) == 3);
        if (!spaceBefore && !spaceAfter) return;
        TAutocorrectAt_Report& r = Report();
        r.SpaceBefore = spaceBefore;
        r.SpaceAfter = spaceAfter;
        if (r.ReportWord.empty()) r.ReportWord = std::u16string(1, c);
        // The blank behind is inserted first, so that the offset p - 1 is still right for the one
        // in front.
        if (spaceAfter) {
            const char16_t space = o_.NonbrSpcs && o_.IsOpeningMark(c) ? kNbsp : u' ';
            Replace(d_, Par(), p, p, std::u16string(1, space));
        }
        if (spaceBefore) {
            // A nonbreaking blank goes in front of characters that stand in neither spacing set
            // and are not opening marks, so the line cannot break before them.
            const bool nonbreaking = o_.NonbrSpcs && o_.SL.find(c) == std::u16string::npos &&
                                     o_.SR.find(c) == std::u16string::npos && !o_.IsOpeningMark(c);
            Replace(d_, Par(), p - 1, p - 1, std::u16string(1, nonbreaking ? kNbsp : u' '));
            // Just the blank in front lies before the caret and moves it; the one behind is
            // inserted at the caret, which stays before it.
            ++at_.offset;
        }
    }

    static bool IsBlankOrBreak(char16_t c) { return c == u' ' || c == kNbsp || c < 32; }

    // Turns the space before the caret into a nonbreaking one when it stands inside quotation
    // marks or in front of punctuation that wants one, so that the two do not part at a line end.
    void NonbreakingSpace() {
        const int p = at_.offset - 1;
        const int n = static_cast<int>(text_.size());
        if (p < 1 || p >= n || text_[static_cast<std::size_t>(p)] != u' ') return;
        const char16_t before = text_[static_cast<std::size_t>(p - 1)];
        const char16_t after = p + 1 < n ? text_[static_cast<std::size_t>(p + 1)] : 0;
        bool wanted = o_.IsOpeningMark(before) || (after && o_.IsClosingMark(after));
        if (!wanted && after && IsAutocorrectSeparator(after) && o_.SL.find(after) == std::u16string::npos &&
            o_.SR.find(after) == std::u16string::npos && !o_.IsOpeningMark(after) && SpacingClassOf(before) != 0 &&
            SpacingClassOf(after) != 0)
            wanted = after != u'"' && after != u'\'' ? true : QuoteCloses(p + 1, after);
        if (!wanted) return;
        Report().ReportWord.clear();
        // One character replaces another, so the caret keeps its offset.
        Replace(d_, Par(), p, p + 1, std::u16string(1, kNbsp));
    }

    // The first rule of a language: ligatures for French, ordinal signs for Spanish. Other
    // languages pass through without a change.
    void LanguageRule0() {
        const AutoFormatWord w = WordBefore(text_, at_.offset);
        if (w.Empty() || o_.IsException(w.text) || Symbol(w.start)) return;
        if (o_.Language == kLangFrench) {
            model::TextSpan token{};
            // Addresses and file names must keep their exact letters, so a word inside one gets no
            // ligature.
            d_.GetTokenAt(model::PositionAt(Par(), w.start), token);
            if (token.length > 0) return;
            d_.GetFileTokenAt(model::PositionAt(Par(), w.start), token);
            if (token.length > 0) return;
            const std::u16string ligated = ApplyFrenchLigatures(o_, w.text);
            if (ligated == w.text) return;
            Report().ReportWord = w.text;
            // A ligature makes the word shorter, so the edit goes through ReplaceWord, which moves
            // the caret with it.
            ReplaceWord(d_, Par(), w, ligated, at_);
        } else if (o_.Language == kLangSpanish) {
            std::u16string number, suffix;
            bool roman = false;
            // The suffix must be a single letter, so "1a" becomes the number with the raised a,
            // while a number with a longer ending stays as typed.
            if (!SplitOrdinal(w.text, false, number, roman, suffix) || suffix.size() != 1) return;
            if (suffix[0] != u'a' && suffix[0] != u'o') return;
            Report().ReportWord = w.text;
            Replace(d_, Par(), w.end - 1, w.end, std::u16string(1, suffix[0] == u'a' ? u'\u00AA' : u'\u00BA'));
        }
    }

    // Groups the digits of a long French number by threes with nonbreaking spaces. Numbers of up
    // to four digits are left, which also spares years.
    void LanguageRule1() {
        if (o_.Language != kLangFrench) return;
        const AutoFormatWord w = WordBefore(text_, at_.offset);
        if (w.text.size() <= 4 || !std::all_of(w.text.begin(), w.text.end(), [](char16_t c) { return platform::IsAsciiDigit(c); }) ||
            o_.IsException(w.text) || Symbol(w.start))
            return;
        std::u16string grouped;
        const int n = static_cast<int>(w.text.size());
        for (int i = 0; i < n; ++i) {
            // The count runs from the right end: for 12345 the space comes before index 2, where
            // three digits remain, giving 12 345. The test of i keeps a number of six digits from
            // starting with a space.
            if (i > 0 && (n - i) % 3 == 0) grouped += kNbsp;
            grouped += w.text[static_cast<std::size_t>(i)];
        }
        Report().ReportWord = w.text;
        ReplaceWord(d_, Par(), w, grouped, at_);
    }

    // ---- Rule 11: a typed bullet or number label becomes an automatic list.

    static model::TAutoList* ListOfParagraph(TDoc& document, int paragraph) {
        // The paragraph format holds the list as a handle, and zero means no list.
        const auto handle = static_cast<std::uint32_t>(
            model::GetParFormatAttr(document.Paragraph(paragraph)->format, model::ParAttr::List));
        return handle ? model::ListFromHandle(handle) : nullptr;
    }

    // The gallery's first single-level list whose first level is bulleted (numbered) and passes test.
    template <class Test>
    static const model::TAutoList* GalleryList(bool bulleted, Test test) {
        // Returns the gallery's own object, which callers copy before they change anything in it.
        for (const model::TAutoList* list : editing::ListGalleryLists()) {
            if (!list || !list->singleLevel) continue;
            if ((bulleted ? list->IsLevelBulleted(0) : list->IsLevelNumbered(0)) && test(*list)) return list;
        }
        return nullptr;
    }

    // The new bullet list for the typed bullet, null when the gallery has none.
    std::unique_ptr<model::TAutoList> BulletListFor(char16_t bullet, bool symbol) {
        const model::TAutoList* base = GalleryList(true, [](const model::TAutoList&) { return true; });
        // A typed > prefers the gallery list that has this bullet text, and falls back to the
        // first bulleted one when there is none.
        if (bullet == u'>')
            if (const model::TAutoList* arrow = GalleryList(true, [](const model::TAutoList& l) {
                    return l.Level(0).numberText == u"\u00D8";
                }))
                base = arrow;
        if (!base) return nullptr;
        auto list = std::make_unique<model::TAutoList>();
        list->AssignWithPictures(*base, d_);
        // The copy is cut loose from a style its model may have, so that it is a plain list of the
        // document.
        list->style = nullptr;
        model::TListLevel& level = list->Level(0);
        const std::int32_t mixedFont = model::AllMixedCharFormat()[model::CharSlot::Font];
        if (symbol) {
            // The typed symbol with its font.
            model::CharFormat first{};
            d_.GetCharAttrsInParagraph(Par(), 0, first);
            level.numberText = std::u16string(1, bullet);
            level.charFormat[model::CharSlot::Font] = first[model::CharSlot::Font];
        } else if (bullet == u'\u2014' || bullet == u'\u2013' || bullet == u'-') {
            // A typed dash is itself the bullet and takes no font of its own. For * and > the
            // gallery's bullet stays.
            level.numberText = std::u16string(1, bullet);
            level.charFormat[model::CharSlot::Font] = mixedFont;
        }
        return list;
    }

    // A small inline picture starting the paragraph: the gallery's bullet list with a copy of the
    // picture as its bullet; null for a floating or larger picture or without a gallery list.
    std::unique_ptr<model::TAutoList> PictureBulletListFor(std::uint32_t handle) {
        // The checks run from cheap to costly and come before the copy is made, so a refusal
        // leaves no shape behind in the document.
        auto* picture = model::LookupModelObjectAs<model::TShape>(handle, model::ModelObjectKind::Shape);
        if (!picture || picture->IsHorizontalRule() || picture->Picture().Kind() == model::GraphicKind::None) return nullptr;
        const model::TShapeProps& props = picture->Props();
        if (props.wrapMode != model::wmInline) return nullptr;
        const auto [scaleX, scaleY] = picture->GetScalePercent();
        // The limit is 1440 for each side after scaling: a natural width of 2880 at 50 percent
        // gives 144000 and just fits. The product is formed in 64 bits, as it can exceed 32.
        if (std::int64_t(props.naturalWidth) * scaleX > 1440 * 100 || std::int64_t(props.naturalHeight) * scaleY > 1440 * 100)
            return nullptr;
        const model::TAutoList* base = GalleryList(true, [](const model::TAutoList&) { return true; });
        if (!base) return nullptr;
        // The bullet needs a copy of its own, because Numbering removes the typed picture together
        // with the label.
        model::TShape* bullet = editing::CopyShapeInto(d_, *picture);
        if (!bullet) return nullptr;
        bullet->Props().scaleX = bullet->Props().scaleY = 100;
        auto list = std::make_unique<model::TAutoList>();
        list->AssignWithPictures(*base, d_);
        list->style = nullptr;
        list->Level(0).pictureBullet = bullet->Handle();
        return list;
    }

    // The list a typed number label continues or starts; null when none fits.
    model::TAutoList* NumberedListFor(const std::u16string& label, std::unique_ptr<model::TAutoList>& made) {
        // Returns an earlier list that the number continues. Otherwise it returns null and, when
        // the label can begin a list, leaves a new one in made; with both empty the label stays
        // text.
        std::string ascii;
        for (char16_t c : label) {
            if (c >= 128) return nullptr;
            ascii += static_cast<char>(c);
        }
        std::u16string pattern;
        std::vector<int> kinds, values;
        // A label can have more than one reading, and kinds[k] belongs to values[k]. The searches
        // below try the readings in this order.
        if (!model::DetectListPrefix(ascii, &pattern, kinds, values)) return nullptr;
        const int story = d_.GetStoryOfParagraph(Par());
        // An earlier list of the story that this number continues.
        std::vector<const model::TAutoList*> seen;
        // The search goes backwards and stays within the story, so the nearest list that fits is
        // taken. A list already seen is not tested again for its other paragraphs.
        for (int p = Par() - 1; p >= 0 && d_.GetStoryOfParagraph(p) == story; --p) {
            model::TAutoList* list = ListOfParagraph(d_, p);
            if (!list || std::find(seen.begin(), seen.end(), list) != seen.end()) continue;
            seen.push_back(list);
            // Lists that belong to a style are passed over, as continuing one would tie the
            // paragraph to that style's numbering.
            if (list->style || editing::IsListUsedByStyle(d_, *list) || !list->IsLevelNumbered(0)) continue;
            const model::TListLevel& level = list->Level(0);
            if (level.numberText != pattern) continue;
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                if (kinds[k] != level.numberStyle) continue;
                int count = 0;
                for (int q : editing::GetListParagraphs(d_, *list, editing::ListStories::All))
                    if (q < Par() && d_.GetStoryOfParagraph(q) == story) ++count;
                // The number must be the next one of the list: with a start of 1 and two
                // paragraphs before this one, just a typed 3 continues it.
                if (values[k] == level.start + count) return list;
            }
        }
        // A new list when the label is the first number.
        std::size_t k = 0;
        while (k < kinds.size() && values[k] != 1 && values[k] != 0) ++k;
        if (k == kinds.size()) return nullptr;
        const int kind = kinds[k];
        const model::TAutoList* base = GalleryList(false, [&](const model::TAutoList& l) {
            return l.Level(0).numberStyle == kind && l.Level(0).numberText == pattern;
        });
        // The choice widens in steps: same style and pattern, then the same style, then the first
        // numbered list. Whatever is taken, start, style and pattern are set from the typed label
        // afterwards.
        if (!base) base = GalleryList(false, [&](const model::TAutoList& l) { return l.Level(0).numberStyle == kind; });
        if (!base) base = GalleryList(false, [](const model::TAutoList&) { return true; });
        made = std::make_unique<model::TAutoList>();
        if (base) made->AssignWithPictures(*base, d_);
        made->style = nullptr;
        model::TListLevel& level = made->Level(0);
        level.start = values[k];
        level.numberStyle = kind;
        level.numberText = pattern;
        return nullptr;
    }

    // Turns a typed bullet, picture or number label into automatic numbering. The label decides on
    // a list, the list is added to the document if it is new, and applying it must leave the
    // paragraph without the typed label. Nothing is changed until these decisions are made, except
    // that a picture bullet has been copied.
    void Numbering() {
        const int n = static_cast<int>(text_.size());
        // The caret must be at the end of the text, the paragraph must not be in a list yet, and
        // three characters are needed, so that text_[1] and text_[2] can be read below.
        if (at_.offset != n || n < 3 || ListOfParagraph(d_, Par())) return;
        if (editing::FindField(d_, model::PositionAt(Par(), std::max(at_.offset - 1, 0)), nullptr, editing::kAnyObjectKind, 13)) return;
        const char16_t first = text_[0];
        // Characters of the private use area count as symbols even when the font does not say so.
        const bool symbol = Symbol(0) || (first >= 0xE000 && first <= 0xF8FF);
        std::unique_ptr<model::TAutoList> made;
        model::TAutoList* list = nullptr;
        int prefix = 0;  // the label with the tab or space after it
        if (first == model::CharCode::Picture) {
            const auto alnum = [&](int i) { return i < n && AutoFormatIsAlnum(text_[static_cast<std::size_t>(i)]); };
            // A picture may stand directly before the text, which gives a prefix of 1, or be
            // followed by one tab or space, which gives 2. In both cases a letter or digit has to
            // follow.
            prefix = alnum(1) ? 1 : (text_[1] == u'\t' || text_[1] == u' ') && alnum(2) ? 2 : 0;
            if (prefix == 0) return;
            made = PictureBulletListFor(d_.GetShapeAt(model::PositionAt(Par(), 0)));
            if (!made) return;
        } else if (symbol || std::u16string_view(u"\u2014\u2013*->").find(first) != std::u16string_view::npos) {
            if ((text_[1] != u'\t' && text_[1] != u' ') || text_[2] <= u' ') return;
            // Lines bulleted by hand after breaks are left alone.
            const std::u16string lead = text_.substr(0, 2);
            // The raw text is read because AutoFormatParText has turned some codes into
            // characters. Both strings have the same offsets, so the break found in one can be
            // followed up in the other.
            const std::u16string& raw = d_.Paragraph(Par())->WideText();
            for (int i = 0; i + 2 < n; ++i) {
                const char16_t c = raw[static_cast<std::size_t>(i)];
                if ((c == model::CharCode::SectionBreak || c == model::CharCode::ColumnBreak ||
                     c == model::CharCode::LineBreak || c == model::CharCode::PageBreak) &&
                    text_.compare(static_cast<std::size_t>(i + 1), 2, lead) == 0)
                    return;
            }
            prefix = 2;
            made = BulletListFor(first, symbol);
        } else {
            int label = 0;
            // The label runs to the first tab or space and has at most 12 characters. In "1. Item"
            // it is "1." with length 2, and the prefix with its space is 3.
            while (label < std::min(n, 13) && text_[static_cast<std::size_t>(label)] != u'\t' && text_[static_cast<std::size_t>(label)] != u' ')
                ++label;
            if (label == 0 || label >= std::min(n, 13) || label + 1 >= n) return;
            prefix = label + 1;
            list = NumberedListFor(text_.substr(0, static_cast<std::size_t>(label)), made);
        }
        // Applying a list removes a label it recognises itself; any other is removed here.
        const int recognised = editing::TypedListPrefixLength(d_, Par());
        // When the list code sees a label of another length, the two disagree about what is label
        // and what is text, so nothing is done.
        if (recognised != 0 && recognised != prefix) return;
        if (!list && !made) return;
        if (made) {
            // An equal list of the document takes its place.
            for (const auto& existing : d_.lists)
                if (!existing->style && model::ListsEqual(*existing, *made, 0) && !editing::IsListUsedByStyle(d_, *existing)) {
                    list = existing.get();
                    break;
                }
            if (!list) {
                // The pointer is taken before made is moved into the operation, as made is empty
                // afterwards.
                list = made.get();
                (new editing::TAddListOperation(std::move(made)))->Execute(d_);
            }
        }
        // The reported label is without the tab or space that follows it.
        Report().ReportWord = text_.substr(0, static_cast<std::size_t>(prefix - 1));
        model::ResetFragment(*d_.selection);
        // The list is applied at the cursor, with the selection reset, so that just this paragraph
        // is affected.
        d_.cursor = model::PositionAt(Par(), 0);
        editing::ApplyList(d_, *list);
        // Done after the list is applied, since the list code recognises the label by its text and
        // would not find it any more.
        if (recognised == 0) editing::DeleteText(d_, model::DocRange{model::PositionAt(Par(), 0), model::PositionAt(Par(), prefix)}, 0);
        at_.offset = std::max(0, d_.ParLength(Par()) - 1);
        // The paragraph the typed Enter started continues the list.
        if (mode_ == 2 && Par() + 1 < d_.ParagraphCount() && d_.GetStoryOfParagraph(Par() + 1) == d_.GetStoryOfParagraph(Par()) &&
            !ListOfParagraph(d_, Par() + 1)) {
            // The cursor visits the new paragraph just for applying the list and is set back
            // below.
            d_.cursor = model::PositionAt(Par() + 1, 0);
            editing::ApplyList(d_, *list);
        }
        d_.cursor = model::PositionAt(Par(), at_.offset);
    }

    // ---- Rule 16: typed dashes become a horizontal line.

    void HorizontalLine() {
        const int n = static_cast<int>(text_.size());
        const auto dash = [](char16_t c) { return c == u'-' || c == u'\u2013' || c == u'\u2014'; };
        const bool three = n >= 3 && dash(text_[0]) && dash(text_[1]) && dash(text_[2]);
        // Two dashes are enough when the first is an en or em dash, which can itself stand for
        // several typed ones. Two plain hyphens do not make a line.
        const bool two = n == 2 && (text_[0] == u'\u2013' || text_[0] == u'\u2014') && dash(text_[1]);
        if (!three && !two) return;
        // The line as the Horizontal Line command makes it: the remembered formatting, completed.
        std::string groups = Options().HRProps + "{\\sp{\\sn fHorizRule}{\\sv 1}}";
        model::TShapeProps props;
        // When the remembered properties can be read, the completed set replaces them. Otherwise
        // the defaults are added behind the text as it stands.
        if (props.FromRtf(groups)) {
            model::SetDefaultHorizontalLineProps(props);
            groups = props.ToRtf();
        } else {
            model::SetDefaultHorizontalLineProps(props);
            groups += props.ToRtf();
        }
        Report().ReportWord = text_;
        const model::DocRange whole{model::PositionAt(Par(), 0), model::PositionAt(Par(), n)};
        // The dashes go before the line is pasted, so that the line lands in the emptied
        // paragraph.
        editing::DeleteText(d_, whole, 0);
        model::ResetFragment(*d_.selection);
        d_.cursor = model::PositionAt(Par(), 0);
        editing::TPasteData data;
        data.source = editing::PasteSource::DroppedData;
        data.command = editing::PasteCommand::Paste;
        // The line is handed over as a small RTF document with a picture that has no image data,
        // just properties, and takes the same path as dropped content.
        data.droppedData = "{\\rtf1\\ansi{\\pict{\\*\\picprop" + groups + "}}}";
        editing::Paste(d_, data);
        at_.offset = std::max(0, d_.ParLength(Par()) - 1);
        d_.cursor = model::PositionAt(Par(), at_.offset);
    }

    // ---- Rule 15: a line of typed cell borders ("+", tabs, "+") becomes a one-row table.

    void Table() {
        // Just typing makes a table, and not inside another one; the document pass leaves such
        // lines alone.
        if (mode_ != 2 || d_.IsInTable(Par())) return;
        const int n = static_cast<int>(text_.size());
        if (n < 3 || (text_[0] != u'+' && text_[0] != u'|')) return;
        std::vector<int> groups;  // tabs per cell
        // Each turn reads one cell: its tabs and the border that closes it. A plus, two tabs, a
        // plus, one tab and a plus give the groups 2 and 1. Reading stops at the greatest number
        // of cells a row can have.
        for (int i = 1; i < n && groups.size() < static_cast<std::size_t>(model::kMaxTableCells);) {
            int tabs = 0;
            while (i < n && text_[static_cast<std::size_t>(i)] == u'\t') ++tabs, ++i;
            // A border without a tab before it, a line that ends in tabs or a foreign character
            // means this is ordinary text, and nothing has been changed so far.
            if (tabs == 0 || i >= n || (text_[static_cast<std::size_t>(i)] != u'+' && text_[static_cast<std::size_t>(i)] != u'|'))
                return;
            groups.push_back(tabs);
            ++i;
        }
        if (groups.empty()) return;
        // Cell edges from the paragraph's tab stops.
        const model::ParFormat& format = d_.Paragraph(Par())->format;
        // The first line's start is the left edge of the table, so the cells begin where the typed
        // border stood.
        const std::int32_t start = model::GetParFormatAttr(format, model::ParAttr::LeftIndent) +
                                   model::GetParFormatAttr(format, model::ParAttr::FirstIndent);
        std::vector<std::int32_t> stops;
        {
            const model::TTabTable& table = model::TabManager().ExpandTabStops(format, d_.defaultTabWidth);
            for (int i = 0; i < table.Count(); ++i) {
                const model::UnpackedTabStop stop = model::UnpackTabStop(table.Stop(i));
                // Bar tabs draw a line and do not stop a typed tab, so they give no cell edge.
                if (stop.alignment != model::taBar) stops.push_back(stop.position);
            }
            // The walk over the edges below takes the next stop to the right and needs them in
            // rising order.
            std::sort(stops.begin(), stops.end());
        }
        model::TableRowRecord record;
        model::InitNewRowRecord(record, static_cast<int>(groups.size()));
        record.preferredWidth = 0;
        record.left = start;
        const model::TableTemplate templ = model::LoadDefaultTableTemplate(false);
        if (!templ.rows.empty()) {
            const model::TableRowRecord& first = templ.rows.front();
            // The template gives the look, the fresh record the shape: number of cells, left edge
            // and cell defaults are carried over, so that a template of another size does no harm
            // to them.
            const model::TableRowRecord fresh = record;
            record = first;
            record.cellCount = fresh.cellCount;
            record.left = fresh.left;
            record.preferredWidth = 0;
            const int from = std::clamp(first.cellCount, 1, model::kMaxTableCells);
            // With a template of three cells and a row of five, the model cells are 0, 1, 1, 1 and
            // 2, so the outer cells keep their own borders.
            for (int c = 0; c < record.cellCount; ++c) {
                // The first cell from the first, the last from the last, the others by index.
                const int k = c == 0 ? 0 : c == record.cellCount - 1 ? from - 1 : std::min(c, std::max(from - 2, 0));
                record.cells[c] = fresh.cells[c];
                std::copy(std::begin(first.cells[k].borders), std::end(first.cells[k].borders), record.cells[c].borders);
                record.cells[c].shading = first.cells[k].shading;
                record.cells[c].patternColor = first.cells[k].patternColor;
                record.cells[c].shadingPercent = first.cells[k].shadingPercent;
            }
        }
        std::int32_t edge = start;
        for (std::size_t c = 0; c < groups.size(); ++c) {
            int tabs = groups[c];
            std::int32_t next = edge;
            for (std::int32_t stop : stops) {
                if (stop <= next) continue;
                next = stop;
                if (--tabs == 0) break;
            }
            // A tab moves to the next stop beyond the edge, and 180 is added for each tab that
            // finds none. From 0, with stops at 720 and 1440 and groups 2 and 1, the edges are
            // 1440 and 1620.
            edge = tabs == 0 ? next : next + 180 * tabs;
            record.cells[c].right = edge;
        }
        Report().ReportWord = text_;
        // The typed line goes, with its paragraph when Enter started one after it.
        const bool next = Par() + 1 < d_.ParagraphCount() && d_.GetStoryOfParagraph(Par() + 1) == d_.GetStoryOfParagraph(Par()) &&
                          !d_.IsInTable(Par() + 1);
        // Deleting up to the start of the next paragraph also removes the mark between them, so no
        // empty paragraph stays behind the line. Without such a paragraph, the text alone is
        // deleted.
        editing::DeleteText(d_, model::DocRange{model::PositionAt(Par(), 0), next ? model::PositionAt(Par() + 1, 0) : model::PositionAt(Par(), n)}, 0);
        model::ResetFragment(*d_.selection);
        d_.cursor = model::PositionAt(Par(), 0);
        const std::vector<model::TableRowRecord> given{record};
        // Returns the paragraph of the first cell; the others are reckoned from it, one paragraph
        // for each cell.
        const int first = editing::InsertTable(d_, 1, static_cast<int>(groups.size()), false, &given);
        // The cells' paragraphs take no indents.
        model::ParFormat wanted = model::AllMixedParFormat();
        for (int attr : {model::ParAttr::LeftIndent, model::ParAttr::FirstIndent, model::ParAttr::RightIndent})
            model::SetParFormatAttr(wanted, attr, 0);
        const int last = first + static_cast<int>(groups.size()) - 1;
        const model::DocRange cells{model::PositionAt(first, 0), model::PositionAt(last, d_.ParLength(last))};
        editing::FormatParagraphs(d_, nullptr, &cells, wanted);
        // The typed line no longer exists, so the position is set afresh to the first cell.
        at_ = model::PositionAt(first, 0);
        d_.cursor = at_;
        // Tells TypingRoutine not to put the cursor back to the paragraph that Enter began.
        tableCreated = true;
    }

    // The low ten bits of a Windows language number are its primary language, so 0x409 and 0x809
    // both give 9.
    static int Primary(int language) { return language & 0x3FF; }

    TDoc& d_;
    // A reference to the caller's position, which the next rule goes on with.
    DocPosition& at_;
    TAutocorrectLangOptions& o_;
    int language_;
    int mode_;
    // The paragraph before the rule's own edits, with offsets equal to those in the document until
    // the first edit.
    std::u16string text_;
};

// Tells whether the settings allow a rule. Most rules hang on the general flags, while quotes,
// nonbreaking spaces and the language rules also depend on the language's own options.
bool RuleEnabled(int rule, const TAutocorrectLangOptions& options) {
    const std::int32_t flags = Options().AutocorrectFlags;
    switch (rule) {
        case AutocorrectRule::ReplaceText: return flags & AutocorrectFlag::ReplaceText;
        case AutocorrectRule::TwoInitialCaps: return flags & AutocorrectFlag::TwoInitialCaps;
        case AutocorrectRule::CapsLock: return flags & AutocorrectFlag::CapsLock;
        case AutocorrectRule::SentenceCapital: return flags & AutocorrectFlag::CapitalizeSentences;
        case AutocorrectRule::Quotes: return options.AllowQuotes;
        case AutocorrectRule::SpareSpaces:
        case AutocorrectRule::MissingSpaces: return flags & AutocorrectFlag::SmartSpaces;
        case AutocorrectRule::NonbreakingSpaces: return (flags & AutocorrectFlag::SmartSpaces) && options.NonbrSpcs;
        case AutocorrectRule::Ordinals: return flags & AutocorrectFlag::Ordinals;
        case AutocorrectRule::Fractions: return flags & AutocorrectFlag::Fractions;
        case AutocorrectRule::Hyperlinks: return flags & AutocorrectFlag::Hyperlinks;
        case AutocorrectRule::Numbering: return flags & AutocorrectFlag::Numbering;
        case AutocorrectRule::Language0:
        case AutocorrectRule::Language1:
        case AutocorrectRule::Language2: {
            // The language rules use the bits 0, 1 and 2 in the order of their numbers, so those
            // numbers must stay next to each other.
            const int bit = rule - AutocorrectRule::Language0;
            // A negative index stands for a language without flags. A bit beyond the list of names
            // is not used, even if it is set.
            return options.LangFlagsIndex >= 0 &&
                   static_cast<int>(LangFlagNames(options.LangFlagsIndex).size()) > bit && (options.Flags & (1 << bit));
        }
        case AutocorrectRule::Tables: return flags & AutocorrectFlag::Tables;
        case AutocorrectRule::HorizontalLine: return flags & AutocorrectFlag::HorizontalLine;
        default: return false;
    }
}

// The document pass (mode 1) records what a rule changed in its paragraph as the operation's
// selection before and after, so that undo and redo (and the review box's blinking) select the
// changed text. Paragraph rules change the whole paragraph; the others the span between the
// text the change left alone at both ends, or the characters they formatted.
void RecordChangedRange(TDoc& document, editing::TOperation& operation, int rule, int paragraph,
                        const std::u16string& before) {
    if (paragraph >= document.ParagraphCount()) return;
    const std::u16string after = AutoFormatParText(document, paragraph);
    const int oldLength = static_cast<int>(before.size()), newLength = static_cast<int>(after.size());
    int start = 0, oldEnd = oldLength, newEnd = newLength;
    if (rule != AutocorrectRule::Numbering && rule != AutocorrectRule::HorizontalLine) {
        // Equal text means the rule formatted at most; the span gathered by FormatSpan is then the
        // change, and without one there is nothing to select.
        if (before == after) {
            if (formattedSpan.end < formattedSpan.start) return;
            start = formattedSpan.start;
            oldEnd = newEnd = formattedSpan.end;
        } else {
            // The common beginning is taken off first. For "teh " changed to "the " the start is
            // 1.
            while (start < oldLength && start < newLength && before[static_cast<std::size_t>(start)] == after[static_cast<std::size_t>(start)])
                ++start;
            // The common end is taken off without going before the start, so the two parts cannot
            // overlap: "aa" changed to "aaa" gives an empty old span at 2 and the new span 2 to 3.
            while (oldEnd > start && newEnd > start &&
                   before[static_cast<std::size_t>(oldEnd - 1)] == after[static_cast<std::size_t>(newEnd - 1)]) {
                --oldEnd;
                --newEnd;
            }
        }
    }
    // The state before is taken from the first change in the operation and then kept; the state
    // after follows the latest change.
    if (!operation.selectionAfterChosen) {
        operation.selectionBefore->SetSingleRange(paragraph, start, paragraph, oldEnd);
        operation.cursorBefore = model::PositionAt(paragraph, oldEnd);
    }
    operation.selectionAfter->SetSingleRange(paragraph, start, paragraph, newEnd);
    operation.selectionAfterChosen = true;
}

void TypingRoutine(TDoc& document, editing::ActionArguments*) {
    const DocPosition at = document.cursor;
    if (at.offset <= 0) {
        // A typed break: the word before the previous paragraph's end is corrected, and the
        // cursor stays at the start of the new paragraph.
        if (at.paragraph <= 0) return;
        const std::u16string previous = AutoFormatParText(document, at.paragraph - 1);
        if (previous.empty()) return;
        AutoCorrectTyping(document, 13, model::PositionAt(at.paragraph - 1, static_cast<int>(previous.size())));
        // The cursor already stands in the first cell, and the paragraph that Enter began may be
        // gone.
        if (tableCreated) return;
        document.cursor = at;
        // The post-actions set a cursor of their own, so the old place has to be given to them as
        // well.
        document.GetPostActions().cursor = at;
        return;
    }
    const std::u16string text = AutoFormatParText(document, at.paragraph);
    // A cursor past the text has no typed character before it, and reading one would go outside
    // the string.
    if (at.offset > static_cast<int>(text.size())) return;
    AutoCorrectTyping(document, text[static_cast<std::size_t>(at.offset - 1)], at);
}

void RuleRoutine(TDoc& document, editing::ActionArguments* arguments) {
    // Arguments of another type, or none, leave the document unchanged.
    auto* args = dynamic_cast<AutoCorrectRuleArgs*>(arguments);
    if (!args) return;
    AutoCorrectRuleAt(document, args->position, args->rule);
}

}  // namespace

// The low bit of the key state is the toggle, the high bit whether the key is held down.
bool CapsLockServices::On() { return (GetKeyState(VK_CAPITAL) & 1) != 0; }

void CapsLockServices::TurnOff() {
    // The whole table is read and written back, because the system takes the state of all keys at
    // once; just the toggle bit of this key is cleared.
    BYTE state[256] = {};
    if (!GetKeyboardState(state)) return;
    state[VK_CAPITAL] &= static_cast<BYTE>(~1u);
    SetKeyboardState(state);
}

// The pointer is kept as it is and not owned, so the object must live until another one or null is
// set.
void SetCapsLockServices(CapsLockServices* services) { capsLock = services ? services : &defaultCapsLock; }
void SetAutocorrectAcceptedWordTest(AutocorrectAcceptedWordTest test) { acceptedWordTest = test; }

// One object for the whole program, filled by the rule that ran last. A pass clears the word and
// sets the language; the other fields keep earlier values until a rule writes them.
TAutocorrectAt_Report& AutocorrectReport() {
    static TAutocorrectAt_Report report;
    return report;
}

// The decisions start at zero and last as long as the program. A rule with the value 2 is skipped
// in every pass.
std::array<std::uint8_t, AutocorrectRule::Count>& RuleDecisions() {
    static std::array<std::uint8_t, AutocorrectRule::Count> decisions{};
    return decisions;
}

// Runs the rules named in the bit mask, in rising number, over one position. A rule must be in the
// mask, not be decided against and be enabled in the settings; the position it leaves is where the
// next one starts.
void AutoFormatAsYouType(TDoc& document, DocPosition& position, std::uint32_t rules, int language, int mode) {
    TAutocorrectLangOptions& options = AutocorrectManager().GetLangOptions(language);
    AutocorrectReport().ReportWord.clear();
    AutocorrectReport().Language = language;
    for (int rule = 0; rule < AutocorrectRule::Count; ++rule) {
        if (!(rules & RuleBit(rule)) || RuleDecisions()[static_cast<std::size_t>(rule)] == 2) continue;
        if (!RuleEnabled(rule, options)) continue;
        const bool apostrophesSeparate = ApostrophesAreSeparators();
        // Keys such as "dont" and "don't" need the apostrophe inside the word. The setting is
        // global, so it is put back after the rule; no way out of the loop may be added between
        // the two.
        if (rule == AutocorrectRule::ReplaceText && apostrophesSeparate) TreatApostrophesAsWordCharacters();
        editing::TOperation* operation = mode == 1 ? editing::HistoryOf(document).open : nullptr;
        // The number of recorded changes tells afterwards whether the rule did anything, also when
        // it changed just formatting.
        const int changesBefore = operation ? operation->Count() : 0;
        // Kept from before the run, since a rule can move the position to another paragraph.
        const int paragraph = position.paragraph;
        const std::u16string textBefore = operation ? AutoFormatParText(document, paragraph) : std::u16string();
        formattedSpan = {};
        RuleRun(document, position, options, language, mode).Run(rule);
        if (operation && operation->Count() > changesBefore)
            RecordChangedRange(document, *operation, rule, paragraph, textBefore);
        if (rule == AutocorrectRule::ReplaceText && apostrophesSeparate) TreatApostrophesAsSeparators();
    }
}

// Handles one typed character: chooses the rules, runs them, then raises the start of a sentence
// in a second pass and puts cursor and typing format in order. The position is a copy that the
// rules move, and the cursor is set from it at the end.
void AutoCorrectTyping(TDoc& document, char16_t code, DocPosition position) {
    using namespace AutocorrectRule;
    // A space, a tab, a paragraph end, a dash and similar codes complete a word, and with it a
    // possible address.
    const bool wordEnd = code == 9 || code == 13 || code == u' ' || code == 11 || code == 12 || code == 15 ||
                         code == u'\u2013' || code == u'\u2014' || code == 14 || code == kNbsp;
    std::uint32_t rules = RuleBit(ReplaceText) | RuleBit(TwoInitialCaps) | RuleBit(CapsLock) | RuleBit(Quotes) |
                          RuleBit(Ordinals) | RuleBit(Fractions) | RuleBit(Numbering) | RuleBit(Language0) |
                          RuleBit(Language1) | RuleBit(Language2) | RuleBit(Tables) | RuleBit(HorizontalLine);
    if (wordEnd) rules |= RuleBit(Hyperlinks);
    // Lists, tables and lines are judged on the complete paragraph, so they wait for Enter.
    if (code != 13) rules &= ~(RuleBit(Numbering) | RuleBit(Tables) | RuleBit(HorizontalLine));

    // Whether the text typed since the last space starts like an address.
    const std::u16string text = AutoFormatParText(document, position.paragraph);
    int spaceBefore = std::min(position.offset, static_cast<int>(text.size())) - 1;
    while (spaceBefore > 0 && text[static_cast<std::size_t>(spaceBefore - 1)] != u' ' &&
           text[static_cast<std::size_t>(spaceBefore - 1)] != kNbsp && text[static_cast<std::size_t>(spaceBefore - 1)] != 11)
        --spaceBefore;
    const std::u16string typed = text.substr(static_cast<std::size_t>(std::max(spaceBefore, 0)));
    const bool urlLike = StartsTextW(typed, u"www") || typed.find(u"://") != std::u16string::npos;

    const model::CharFormat savedFormat = document.cursorFormat;
    // Taken before the rules run, to know whether there was a word here at all.
    const AutoFormatWord before = WordBefore(text, position.offset);
    tableCreated = false;
    const int language = document.GetLanguageAt(position.paragraph, std::max(position.offset - 1, 0));
    AutoFormatAsYouType(document, position, rules, language, 2);

    // The word just completed is capitalised when it starts a sentence.
    const std::u16string after = AutoFormatParText(document, position.paragraph);
    // The word is left in small letters when it is or becomes an address: after www or a scheme,
    // or when an @ has just been typed behind it.
    if (!before.Empty() && !urlLike && code != u'@') {
        const AutoFormatWord again = WordBefore(after, std::min(position.offset, static_cast<int>(after.size())));
        if (!again.Empty()) {
            // A position of its own is used, so the caret is not affected; it lies one behind the
            // word or at the end of the text.
            DocPosition at = model::PositionAt(position.paragraph, std::min(again.end + 1, static_cast<int>(after.size())));
            AutoFormatAsYouType(document, at, RuleBit(SentenceCapital), language, 2);
        }
    }
    if (editing::TOperation* operation = editing::HistoryOf(document).open; operation && operation->Count() > 0) {
        // Edits can change the format at the cursor, so the one from before is put back and the
        // next character typed looks as the user set it.
        document.cursorFormat = savedFormat;
        document.SetSwitch(editing::TempFlag::TypingFormatChanged, true);
    }
    // The cursor keeps the line and page it was laid out on: a pass that changes nothing runs no
    // post-actions to lay it out again, and a cursor made afresh from its paragraph and offset
    // would name the paragraph's first line, putting the caret at that line's end.
    document.cursor = tableCreated ? model::PositionAt(position.paragraph, 0) : position;
    document.GetPostActions().cursor = document.cursor;
}

// The position is a copy and the cursor ends at the place the rule left it. One rule runs in mode
// 1, so the change is recorded in the open operation.
void AutoCorrectRuleAt(TDoc& document, DocPosition position, int rule) {
    const int language = document.GetLanguageAt(position.paragraph, std::max(position.offset - 1, 0));
    AutoFormatAsYouType(document, position, RuleBit(rule), language, 1);
    document.cursor = position;
    document.GetPostActions().cursor = position;
}

bool PerformAutoCorrectRule(TDoc& document, DocPosition position, int rule) {
    AutoCorrectRuleArgs args;
    args.position = position;
    args.rule = rule;
    // The arguments live on this stack frame, so the routine has to be finished with them when the
    // call returns.
    document.PerformOperation(editing::EditAction::AutoCorrectRanges, &args);
    return document.Switch(editing::TempFlag::OperationCommitted);
}

// The spellchecker of the language, when the manager has one, accepts the word.
bool SpellcheckerAccepts(int language, const std::u16string& word) {
    // Asked first, so that a word test while typing is not what brings the spellchecker manager to
    // life.
    if (!SpellcheckManagerExists()) return false;
    TSpellchecker* spellchecker = SpellcheckManager().GetSpellchecker(static_cast<DWORD>(language), true);
    if (!spellchecker) return false;
    // The ignore options would accept any capitalised or mixed-case word: off for the question.
    const auto saved = spellchecker->SCFlags;
    // Other users share this spellchecker, so the flags are changed for one question and put back
    // before the result is looked at.
    spellchecker->SCFlags &= ~kSpellIgnoreOptions;
    const int result = spellchecker->SpellcheckWord(spellchecker->ToAnsi(word), -1, false, nullptr, static_cast<DWORD>(language));
    spellchecker->SCFlags = saved;
    return result == kWordCorrect;
}

// Until this has run, the two actions are not connected to their routines and no word counts as
// accepted.
void InstallAutocorrectActions() {
    SetAutocorrectAcceptedWordTest(&SpellcheckerAccepts);
    editing::SetActionRoutine(editing::EditAction::AutoCorrectPosition, &TypingRoutine);
    editing::SetActionRoutine(editing::EditAction::AutoCorrectRanges, &RuleRoutine);
}

}  // namespace proofing
