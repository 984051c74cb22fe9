// The background language analysis: when a finished spelling pass leaves much of a document
// marked misspelled or of unknown language, every installed spellchecker counts the
// misspellings it would find in the text, a few characters per tick from the last paragraph
// up; when one of them finds clearly fewer than the document's own languages, the user is asked
// whether the whole document is in that language, and Yes gives it that language in one step.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Types.h"

namespace model {
class TDoc;
}

namespace proofing {

// The analysis cursor before the spellcheckers are loaded.
inline constexpr std::int32_t kAnalysisNotStarted = 0x7FFFFFFF;
// The optional message that asks the question.
inline constexpr int kLanguageQuestionMessage = 50;
// Each step of the analysis waits this long for a quiet user.
inline constexpr std::uint64_t kAnalysisQuietMs = 5000;
// The misspellings a pass must leave before an analysis is worth it.
inline constexpr int kAnalysisMisspellings = 10;
inline constexpr int kAnalysisMaxParagraphs = 32768;
// Characters one spellchecker checks in one step, and the time one tick may take.
inline constexpr int kAnalysisStepChars = 32;
inline constexpr std::uint64_t kAnalysisTickMs = 10;
// Text marked with this language is never proofed and keeps its mark.
inline constexpr LANGID kNoProofingLanguage = 1024;

// At the end of a background spelling pass (state 3 or 4): asks for the analysis when the
// document is not settled yet, no header or footer is edited, it has fewer than 32,768
// paragraphs, enough spellcheckers are installed (one for words of unknown language, two for
// misspellings), the question has no remembered answer and the paragraphs' misspellings reach
// 10. True when asked for.
bool RequestLanguageAnalysis(model::TDoc& document, int installedSpellcheckers);

// The spellchecker whose language is proposed: the one with the fewest misspellings (on equal
// counts the one of the user's language), when it has more than 10 fewer than the document's
// own total, below 90 % of it and below one for every 70 characters of text; else −1.
// Spellcheckers that could not be loaded have a negative total and never win.
int ChooseDocumentLanguage(int documentTotal, const std::vector<int>& totals, const std::vector<DWORD>& languages,
                           DWORD userLanguage, int characters);

// One tick of a requested analysis at the tick count now; userQuietMs is how long the user has
// been quiet. Each step waits until both the user and the analysis's own last step are 5 s
// behind.
void LanguageAnalysisTick(model::TDoc& document, std::uint64_t now, std::uint64_t userQuietMs);
// Drops the document's request and what was counted for it.
void DropLanguageAnalysis(const model::TDoc& document);
bool LanguageAnalysisRequested(const model::TDoc& document);

// Every text of the document not marked 1024 takes the language, and so does the document's
// default language, as one undoable step. False when nothing changed.
bool ApplyDocumentLanguage(model::TDoc& document, LANGID language);

// The question of the verdict (Yes true); unset: optional message 50.
using LanguageQuestion = std::function<bool(model::TDoc& document, DWORD language)>;
void SetLanguageQuestion(LanguageQuestion question);

}  // namespace proofing
