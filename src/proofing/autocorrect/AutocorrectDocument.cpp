/*
 * Runs the AutoCorrect rules over the selection or the story and has each change confirmed after
 * it is made. Two walks per paragraph pick the rules for each position; a rule that reports a
 * change has already edited the document, so the answer keeps the edit or undoes it. Questions go
 * through the installed pass interface, worded from the report the last rule left. Answers for all
 * later cases are held in the shared rule decisions and in each language's ReplaceDecisions, and
 * both are emptied when the pass ends.
 */
#include "proofing/autocorrect/AutocorrectDocument.h"

#include <algorithm>
#include <vector>

#include "editing/EditingEntry.h"
#include "editing/UndoHistory.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "layout/ViewServices.h"
#include "model/Document.h"
#include "model/DocumentServices.h"
#include "model/Paragraph.h"
#include "proofing/autocorrect/Autocorrect.h"
#include "proofing/autocorrect/AutoFormat.h"
#include "framework/base/Consts.h"
#include "platform/ServicePorts.h"

namespace proofing {

using model::DocPosition;
using model::TDoc;

namespace {

// Not owned here: the pointer is stored and used, never freed, and may be null.
TAutocorrectPassUi* passUi = nullptr;

// Apostrophes, grave accents and single curly quotes count as part of a word even where the rules
// treat them as separators, so "don't" is walked as one word.
bool AutocorrectDocumentIsWordChar(char16_t c) {
    return !IsAutocorrectSeparator(c) || c == u'\'' || c == u'`' || c == u'\u2018' || c == u'\u2019';
}

// Leaves out the last position of the paragraph's length, so offsets from 0 to the text's size are
// valid caret places in front of the paragraph's end.
std::u16string AutocorrectDocumentParText(TDoc& document, int paragraph) {
    std::u16string text = document.Paragraph(paragraph)->WideText();
    const int length = std::max(0, document.ParLength(paragraph) - 1);
    if (static_cast<int>(text.size()) > length) text.resize(static_cast<std::size_t>(length));
    return text;
}

// Fills the first %s still in the pattern with each value in turn and stops when none is left, so
// a pattern with one %s ignores the empty default of b.
std::u16string AutocorrectDocumentFormat(std::u16string pattern, const std::u16string& a, const std::u16string& b = {}) {
    for (const std::u16string* value : {&a, &b}) {
        const std::size_t at = pattern.find(u"%s");
        if (at == std::u16string::npos) break;
        pattern.replace(at, 2, *value);
    }
    return pattern;
}

// One instance lives through the whole pass, so the count of accepted changes, the automatic mode
// and a cancellation carry over from paragraph to paragraph.
struct PassState {
    int accepted = 0;
    bool cancelled = false;
    bool automatic = false;
    bool boxShown = false;
};

// Asks about (or settles by the decisions already made) the change the rule just made and
// carries out the answer; false when the pass is to end.
bool ApplyAnswer(TDoc& document, int rule, PassState& pass, int& position) {
    // The language is read one character before the caret, at offset 0 or later, since the rule
    // leaves the caret behind the text it changed.
    TAutocorrectLangOptions& options = AutocorrectManager().GetLangOptions(
        document.GetLanguageAt(document.cursor.paragraph, std::max(document.cursor.offset - 1, 0)));
    const TAutocorrectAt_Report& report = AutocorrectReport();
    auto& decisions = RuleDecisions();
    int result = ReviewResult::None;
    const bool replace = rule == AutocorrectRule::ReplaceText;
    const auto keyDecision = options.ReplaceDecisions.find(report.ReplaceKey);
    const bool keyDecided = replace && keyDecision != options.ReplaceDecisions.end();
    // After AutoCorrect All nothing is asked. A replace text is accepted unless its key was
    // decided as 2; another rule is accepted if its decision is 1, which every undecided rule was
    // given when the mode began.
    if (pass.automatic) {
        if (replace)
            result = keyDecided && keyDecision->second != 1 ? ReviewResult::Reject : ReviewResult::Accept;
        else
            result = decisions[static_cast<std::size_t>(rule)] == 1 ? ReviewResult::Accept : ReviewResult::Reject;
    } else if (!replace && decisions[static_cast<std::size_t>(rule)] == 1) {
        result = ReviewResult::Accept;
    } else if (keyDecided) {
        result = keyDecision->second == 1 ? ReviewResult::Accept : ReviewResult::Reject;
    } else if (passUi) {
        // The change asked about is shown first.
        if (document.window) document.Repaint();
        result = passUi->Review(document, GetReportText(rule), report.ReportWord,
                                document.GetLanguageAt(document.cursor.paragraph, document.cursor.offset), false);
        pass.boxShown = true;
    } else {
        // With no interface installed, a change that nobody has decided on is taken back.
        result = ReviewResult::Reject;
    }
    switch (result) {
        case ReviewResult::AutoCorrectAll:
            // Just the undecided rules turn to 1, so a rule set to 2 by Reject All stays rejected
            // in automatic mode.
            for (std::uint8_t& decision : decisions)
                if (decision == 0) decision = 1;
            pass.automatic = true;
            [[fallthrough]];
        case ReviewResult::AcceptAll:
            // AutoCorrect All also falls through to here; the test keeps it from recording a
            // decision for this one replace key or rule.
            if (result == ReviewResult::AcceptAll) {
                if (replace)
                    options.ReplaceDecisions[report.ReplaceKey] = 1;
                else
                    decisions[static_cast<std::size_t>(rule)] = 1;
            }
            [[fallthrough]];
        case ReviewResult::Accept:
            // From the second accepted change on, the newest undo operation is flagged as
            // continuing; the first goes without the flag because no accepted change precedes it.
            if (pass.accepted > 0)
                if (editing::TOperation* last = editing::LastOperation(document))
                    last->flags |= editing::OperationFlag::Continues;
            ++pass.accepted;
            // The rules leave the caret past what they inserted (a space before the character too).
            position = document.cursor.offset;
            return true;
        case ReviewResult::RejectAll:
            if (replace)
                options.ReplaceDecisions[report.ReplaceKey] = 2;
            else
                decisions[static_cast<std::size_t>(rule)] = 2;
            [[fallthrough]];
        case ReviewResult::Reject:
            // The review box redoes a change that was blinked out before it returns, so the change
            // is in place here and one undo removes it. Clearing redo keeps the rejected change
            // from being brought back.
            document.Undo(true);
            document.ClearRedo();
            // The walk resumes at the reported right end of the spaces; after any other rejected
            // rule the position stays where it was.
            if (rule == AutocorrectRule::SpareSpaces) position = report.SpacesRight;
            return true;
        // Cancel, or an unexpected answer, takes back the change in question but leaves those
        // accepted earlier.
        default:
            document.Undo(true);
            document.ClearRedo();
            pass.cancelled = true;
            return false;
    }
}

// After each decision the selection that undo, redo or the blinking left goes. The view is
// repainted before each question and once the pass ends, not after every decision.
bool Decide(TDoc& document, int rule, PassState& pass, int& position) {
    const bool goOn = ApplyAnswer(document, rule, pass, position);
    const DocPosition caret = document.cursor;
    // Collapses the selection to the caret; the caret is stored first and written back afterwards,
    // so it holds whatever the selection call does to it.
    if (document.HasSelection()) document.SetSelection(caret.paragraph, caret.offset, 0, caret.offset, caret.paragraph);
    document.cursor = caret;
    return goOn;
}

// One walk over the paragraph with the rule sets it chooses at each position.
bool Walk(TDoc& document, int paragraph, bool wordRules, PassState& pass) {
    // The position is the caret offset just after the character that ends a word. In "teh cat" the
    // first word has 3 characters, so the walk starts at 4, behind the space, and goes on to 7,
    // the paragraph's end.
    std::u16string text = AutocorrectDocumentParText(document, paragraph);
    int first = 0;
    while (first < static_cast<int>(text.size()) && AutocorrectDocumentIsWordChar(text[static_cast<std::size_t>(first)])) ++first;
    int position = std::min(first + 1, static_cast<int>(text.size()));
    if (first == 0) position = std::min(1, static_cast<int>(text.size()));
    using namespace AutocorrectRule;
    for (;;) {
        // The text is read again each round because an accepted change may have altered its
        // length.
        text = AutocorrectDocumentParText(document, paragraph);
        const int end = static_cast<int>(text.size());
        if (position > end) break;
        std::uint32_t rules;
        if (!wordRules) {
            // The second walk handles quotes, spacing, numbering and lines, at the same kind of
            // positions as the word rules.
            rules = RuleBit(Quotes) | RuleBit(SpareSpaces) | RuleBit(MissingSpaces) | RuleBit(NonbreakingSpaces) |
                    RuleBit(Numbering) | RuleBit(HorizontalLine);
        } else if (position < 2) {
            // This case also protects the next test, which reads the character at position - 2. An
            // empty paragraph comes here once, with position 0.
            rules = RuleBit(ReplaceText);
        } else if (IsAutocorrectSeparator(text[static_cast<std::size_t>(position - 2)])) {
            rules = RuleBit(ReplaceText);
            // At the paragraph's end no separator need follow the last word, so position - 2 can
            // fall inside the final expression and the fraction rule still has to run.
            if (position == end) rules |= RuleBit(Fractions);
            model::TextSpan token{};
            document.GetTokenAt(model::PositionAt(paragraph, position - 2), token);
            if (token.length > 0) rules |= RuleBit(Hyperlinks);
        } else {
            rules = RuleBit(ReplaceText) | RuleBit(TwoInitialCaps) | RuleBit(CapsLock) | RuleBit(SentenceCapital) |
                    RuleBit(Ordinals) | RuleBit(Fractions) | RuleBit(Hyperlinks) | RuleBit(Language0) |
                    RuleBit(Language1) | RuleBit(Language2);
        }
        // Rules run in the order of their numbers. An accepted change moves the position, so the
        // rules after it in the same round work from the new place, though the set chosen above
        // stays.
        for (int rule = 0; rule < Count; ++rule) {
            if (!(rules & RuleBit(rule))) continue;
            if (!PerformAutoCorrectRule(document, model::PositionAt(paragraph, position), rule)) continue;
            if (!Decide(document, rule, pass, position)) return false;
        }
        // On to the next word's end and the character after it.
        text = AutocorrectDocumentParText(document, paragraph);
        if (position >= static_cast<int>(text.size())) break;
        if (IsAutocorrectSeparator(text[static_cast<std::size_t>(position)])) {
            ++position;
        } else {
            while (position < static_cast<int>(text.size()) && AutocorrectDocumentIsWordChar(text[static_cast<std::size_t>(position)])) ++position;
            // A word that ends the paragraph is followed by its end: the rules run there once.
            if (position < static_cast<int>(text.size())) ++position;
        }
    }
    return true;
}

bool AutoCorrectParagraph(TDoc& document, int paragraph, PassState& pass) {
    model::GetDocumentServices().StepStatusProgress();
    // The word walk comes first, and the second one reads the text it left. A cancelled first walk
    // skips the second.
    return Walk(document, paragraph, true, pass) && Walk(document, paragraph, false, pass);
}

}  // namespace

// Null is allowed: undecided changes are then rejected and no closing message appears.
void SetAutocorrectPassUi(TAutocorrectPassUi* ui) { passUi = ui; }
QUILLORA_SERVICE_PORT(SetAutocorrectPassUi, passUi != nullptr);
TAutocorrectPassUi* AutocorrectPassUi() { return passUi; }

// Valid just after a rule has made its change, since the wording comes from the shared report,
// which describes the latest one.
std::u16string GetReportText(int rule) {
    using namespace AutocorrectRule;
    const TAutocorrectAt_Report& r = AutocorrectReport();
    switch (rule) {
        case ReplaceText: {
            if (r.SuperscriptStart >= 0) return u"Superscript the abbreviated part";
            std::u16string with = r.ReplaceText;
            // A nonbreaking space would look like an ordinary one in the question, so it is shown
            // as a degree sign: "10 km" appears as "10°km".
            std::replace(with.begin(), with.end(), u'\u00A0', u'\u00B0');
            return AutocorrectDocumentFormat(u"Replace\r\"%s\" with\r\"%s\"", r.ReplaceMatched, with);
        }
        case TwoInitialCaps: return u"Correct two initial capitals";
        case CapsLock: return u"Correct accidental use of Caps Lock key";
        case SentenceCapital: return u"Capitalize first letter of sentence";
        case Quotes: {
            if (r.QuoteTyped == u'\'') return AutocorrectDocumentFormat(u"Replace straight '\rwith curly %s", std::u16string(1, r.QuoteNew));
            static const char16_t* kStyles[] = {u"\u201Ccurly\u201D", u"\u00ABFrench\u00BB", u"\u201EGerman\u201C",
                                                u"\u00BBGerman guillemets\u00AB"};
            int style = 0;
            switch (r.QuoteNew) {
                case u'\u00AB': case u'\u00BB': style = 1; break;
                case u'\u201E': style = 2; break;
                default: style = 0; break;
            }
            return AutocorrectDocumentFormat(u"Replace \"straight\" quote\rwith %s quote", kStyles[style]);
        }
        case SpareSpaces: return u"Remove spare spaces or tabs";
        case MissingSpaces: return u"Add missing spaces";
        case NonbreakingSpaces: return u"Replace ordinary space\rwith nonbreaking space";
        case Ordinals: return u"Format ordinals with superscript";
        case Fractions: return u"Format fraction with super/subscript (\u00BD)";
        case Hyperlinks: return u"Format hyperlink";
        case Numbering: return u"Replace manual bulleting or numbering with automatic";
        case Language0:
        case Language1:
        case Language2: {
            // The low ten bits of a language identifier are its primary language: 0x040C gives 12,
            // French. A rule without a name in that row yields empty text.
            const std::vector<std::u16string>& names = LangFlagNames(LangFlagsRow(r.Language & 0x3FF));
            const std::size_t bit = static_cast<std::size_t>(rule - Language0);
            return bit < names.size() ? names[bit] : std::u16string();
        }
        case HorizontalLine: return u"Replace hyphens with horizontal line";
        default: return {};
    }
}

// Returns false when the pass was cancelled, true otherwise, even if nothing changed.
bool AutoCorrectDocument(TDoc& document) {
    // The paragraphs: the selection's, else the story from the caret's paragraph to its end and
    // then from its start up to the caret's paragraph.
    std::vector<int> paragraphs;
    if (document.HasSelection()) {
        // Ranges can meet in one paragraph, so each paragraph is entered once, in the order first
        // found.
        for (int i = 0; i < document.selection->Count(); ++i) {
            const model::DocRange& range = document.selection->GetRange(i);
            for (int p = range.start.paragraph; p <= range.end.paragraph; ++p)
                if (std::find(paragraphs.begin(), paragraphs.end(), p) == paragraphs.end()) paragraphs.push_back(p);
        }
    } else {
        // With a story of paragraphs 0 to 9 and the caret in 4, the order is 4 to 9, then 0 to 3.
        const int story = document.GetStoryOfParagraph(document.cursor.paragraph);
        const int start = document.GetStoryStart(story), end = document.GetStoryEnd(story);
        for (int p = document.cursor.paragraph; p <= end; ++p) paragraphs.push_back(p);
        for (int p = start; p < document.cursor.paragraph; ++p) paragraphs.push_back(p);
        // Text under collapsed headings is not shown, so nothing there is asked about.
        paragraphs.erase(std::remove_if(paragraphs.begin(), paragraphs.end(),
                                        [&](int p) { return document.IsHiddenParagraph(p); }),
                         paragraphs.end());
    }
    document.cursor = model::PositionAt(paragraphs.empty() ? 0 : paragraphs.front(), 0);

    // The pass shows what it changes: spaces and tabs it adds or removes among them.
    layout::ViewServices& view = layout::GetViewServices();
    // True when the symbols were off, so the same flag decides at the end whether to switch them
    // off again.
    const bool showSymbols = !view.SpecialSymbolsShown();
    if (showSymbols) view.ToggleSpecialSymbols();
    model::DocumentServices& services = model::GetDocumentServices();
    services.BeginStatusProgress(static_cast<int>(paragraphs.size()), u"Performing AutoCorrect ...");
    PassState pass;
    for (int paragraph : paragraphs) {
        // The indices were collected before any change, so one that now lies beyond the document's
        // last paragraph is skipped.
        if (paragraph >= document.ParagraphCount()) continue;
        if (!AutoCorrectParagraph(document, paragraph, pass)) break;
        // Once a question has been shown, the interface is polled between paragraphs without
        // waiting. The program's own box answers None here; an interface that answers Cancel ends
        // the pass.
        if (pass.boxShown && passUi && passUi->Review(document, {}, {}, 0, true) == ReviewResult::Cancel) {
            pass.cancelled = true;
            break;
        }
    }
    if (document.window) document.Repaint();
    if (!pass.cancelled) services.SetStatusProgressPosition(static_cast<int>(paragraphs.size()));
    services.EndStatusProgress();
    if (showSymbols) view.ToggleSpecialSymbols();
    // Decisions hold for one pass. The loop leaves by break, so a cancelled pass also gets here
    // and the next one starts undecided.
    AutocorrectManager().ClearReplaceDecisions();
    RuleDecisions().fill(0);
    // The count includes changes accepted through earlier decisions or automatic mode, not just
    // those answered in the box.
    if (!pass.cancelled && passUi)
        passUi->Information(u"AutoCorrect complete.\r" + Utf8ToWide(std::to_string(pass.accepted)) + u" change(s) made.");
    return !pass.cancelled;
}

}  // namespace proofing
