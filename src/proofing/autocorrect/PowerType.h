// Word completion while typing: the words the user finishes are counted per spellchecker, and
// after each typed character the candidates that complete the text before the caret are shown
// in a small list under it; Enter puts the chosen one in place of the typed text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/DocPosition.h"
#include "proofing/autocorrect/WordCompletion.h"

namespace model {
class TDoc;
}

namespace proofing {

class TSpellchecker;

// Counts the finished word of the span (spelled correctly) and the two- and three-word
// sequences that end with it, when word completion is on and the document is not left out.
void CollectTypedWord(model::TDoc& document, const model::TextSpan& span);

// The candidates for the caret of the document: the best first, in the typed text's case.
struct CompletionResult {
    std::vector<std::u16string> items;
    std::vector<std::int32_t> weights;  // each item's score from the ranking
    model::TextSpan span{};  // the typed text they complete
    TSpellchecker* spellchecker = nullptr;
};
// Empty when word completion is off, text is selected, the caret does not end a word, or nothing
// was typed before that begins like it.
CompletionResult FindCompletions(model::TDoc& document);

// The list under the caret.
void ShowPowerType(model::TDoc& document, const CompletionResult& completions);
void HidePowerType();
bool PowerTypeShown();
// Where the list stands on the screen (its top left corner); false while it is hidden.
bool PowerTypePlace(int& left, int& top);
bool PowerTypeList(int& current, int& count, int& rows);
void SetPowerTypeItem(int index);
// Enter: the current candidate replaces the typed text, as one undo step; the list hides. The
// candidate's words are uncounted once and the inserted text is then learnt as typed, so that
// a word taken from the list counts as one typed by hand.
bool AcceptCompletion(model::TDoc& document);
// The chosen candidate in place of the typed text that ends at the caret; false when the caret
// moved away from it.
bool InsertCompletion(model::TDoc& document, const model::TextSpan& typed, const std::u16string& chosen);
void FreePowerType();

// Connects both typing pop-ups (word completion and clip names) to the main window.
void InstallTypingPopups();
void RemoveTypingPopups();

}  // namespace proofing
