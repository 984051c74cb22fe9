// AutoCorrect over a document: the rules run word by word over the selection or the story
// being edited, each change its own undoable step, and the user asked about each in the review
// box (accept, accept all of its kind, accept everything from now on, reject, reject all of its
// kind, cancel). Accepted changes end up as one undo step.
#pragma once

#include <string>

namespace model {
class TDoc;
}

namespace proofing {

// Answers of the review box (its buttons' tags); closing the box is Cancel.
namespace ReviewResult {
enum : int { None = 0, Accept = 1, AcceptAll = 2, AutoCorrectAll = 3, Reject = 4, RejectAll = 5, Cancel = 6 };
}

// What the pass needs of the windows: the review box and the completion message.
class TAutocorrectPassUi {
public:
    virtual ~TAutocorrectPassUi() = default;
    // Blocking: shows the question and waits for an answer. Non-blocking: lets waiting messages
    // run once and returns what the user chose meanwhile (None when nothing).
    virtual int Review(model::TDoc& document, const std::u16string& text, const std::u16string& word, int language,
                       bool nonBlocking) = 0;
    virtual void Information(const std::u16string& text) = 0;
};
// Not owned; null: no user interface (every change is rejected).
void SetAutocorrectPassUi(TAutocorrectPassUi* ui);
TAutocorrectPassUi* AutocorrectPassUi();

// The question the review box asks about the last change of a rule.
std::u16string GetReportText(int rule);

// The AutoCorrect command on the document. False when the user cancelled.
bool AutoCorrectDocument(model::TDoc& document);

}  // namespace proofing
