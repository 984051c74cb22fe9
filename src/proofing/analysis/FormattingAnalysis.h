// The formatting analysis of a document's ranges and the search for fragments formatted like
// the selection.
#pragma once

#include <string>

#include "model/Forward.h"

namespace model {
class TDoc;
class TCompoundFragment;
}

namespace proofing {

// TDoc::BuildRevealedFormatting: fills the document's three lists for the fragment's ranges
// under the program's reveal switches; nothing is done for the ranges analysed last.
void AnalyseFormatting(model::TDoc& document, const model::TCompoundFragment& fragment);

// What the similar-formatting search found: the number of ranges it selected (0 none) and the
// message for the information box.
struct SimilarFormattingResult {
    int count = 0;
    std::string message;
};
// Selects every fragment of the editable text whose character formatting, paragraph formatting
// or both equal those of the selection (or the cursor); the selection stays when none is found.
SimilarFormattingResult SelectSimilarFormatting(model::TDoc& document, bool byCharacter, bool byParagraph);
// The command: the search, its message shown in an information box.
void FindSimilarFormatting(model::TDoc& document, bool byCharacter, bool byParagraph);

}  // namespace proofing
