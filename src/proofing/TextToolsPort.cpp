// The proofing port's answers for the text tools: the similar-formatting search, the editing
// time, the calculator and the Overused Words window.
#include "model/Document.h"
#include "proofing/Calculator.h"
#include "proofing/analysis/FormattingAnalysis.h"
#include "proofing/analysis/OverusedWords.h"
#include "proofing/ProofingPort.h"

namespace proofing {

bool ProgramProofingPort::FindSimilarFormatting(model::TDoc& document, bool font, bool paragraph) {
    proofing::FindSimilarFormatting(document, font, paragraph);
    return true;
}

bool ProgramProofingPort::AccumulateEditingTime(model::TDoc& document) {
    document.AccumulateEditingTime();
    return true;
}

bool ProgramProofingPort::CalculateExpression(model::TDoc& document) {
    proofing::CalculateExpression(document);
    return true;
}

bool ProgramProofingPort::ShowOverusedWords() {
    ShowOverusedWordsWindow();
    return true;
}

bool ProgramProofingPort::BrowseOverusedWords(int page, bool next) {
    proofing::BrowseOverusedWords(page, next);
    return true;
}

}  // namespace proofing
