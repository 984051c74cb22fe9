// AutoCorrect and auto-format as you type: the rule engine that runs the AutoCorrect rules at a
// position of a paragraph, as the typing action (after a typed separator) and one rule at a
// time for the document pass. Every change goes through the editing entry.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/DocPosition.h"

namespace model {
class TDoc;
}

namespace proofing {

class TAutocorrectLangOptions;

namespace AutocorrectRule {
enum : int {
    ReplaceText = 0, TwoInitialCaps, CapsLock, SentenceCapital, Quotes, SpareSpaces, MissingSpaces,
    NonbreakingSpaces, Ordinals, Fractions, Hyperlinks, Numbering, Language0, Language1, Language2, Tables,
    HorizontalLine, Count
};
}
inline constexpr std::uint32_t RuleBit(int rule) { return 1u << rule; }

// The last correction, for the review box and the document pass.
struct TAutocorrectAt_Report {
    std::u16string ReportWord;
    int ReplaceIndex = -1;
    std::u16string ReplaceKey, ReplaceWith, ReplaceText, ReplaceMatched;
    int ReplaceStart = 0, ReplaceEnd = 0;
    int SuperscriptStart = -1, SuperscriptEnd = 0;
    int SpacesLeft = 0, SpacesRight = 0;
    bool SpaceBefore = false, SpaceAfter = false;
    char16_t QuoteTyped = 0, QuoteNew = 0;
    int Language = 0;  // the language the rules last ran in
};
TAutocorrectAt_Report& AutocorrectReport();
// One byte per rule for the document pass: 0 undecided, 1 accept all, 2 reject all.
std::array<std::uint8_t, AutocorrectRule::Count>& RuleDecisions();

// A character that ends a word for the autocorrect rules: a control character or a word separator.
bool IsAutocorrectSeparator(char16_t c);

// Runs the enabled rules of the set in rule order at the position (updated in place when a rule
// changes text before it). mode 2 typing, 1 the document pass. Runs inside an open operation.
void AutoFormatAsYouType(model::TDoc& document, model::DocPosition& position, std::uint32_t rules,
                         int language, int mode);
// The routine of the typing action: the character typed just before position.
void AutoCorrectTyping(model::TDoc& document, char16_t code, model::DocPosition position);
// One rule in mode 1 at the position, in the language there; the caret stays at the position.
void AutoCorrectRuleAt(model::TDoc& document, model::DocPosition position, int rule);

// Whether the spellchecker of the language accepts the word (its ignore options off); installed
// by the spellcheck manager. Without one no word counts as accepted.
using AutocorrectAcceptedWordTest = bool (*)(int language, const std::u16string& word);
void SetAutocorrectAcceptedWordTest(AutocorrectAcceptedWordTest test);
// Whether Caps Lock is on, and turning it off (the platform's keyboard state by default).
struct CapsLockServices {
    virtual ~CapsLockServices() = default;
    virtual bool On();
    virtual void TurnOff();
};
void SetCapsLockServices(CapsLockServices* services);

// Installs the typing action and the one-rule action of the editing entry.
void InstallAutocorrectActions();

// Runs one rule as its own editing action at the position; true when it changed the document.
bool PerformAutoCorrectRule(model::TDoc& document, model::DocPosition position, int rule);

}  // namespace proofing
