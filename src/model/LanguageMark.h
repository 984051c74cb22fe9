// The language mark of a document: set once the background language analysis has settled which
// language the document's text belongs to (its question answered, the languages changed or
// left), so that the analysis does not ask again. A language the user then chooses for text on
// the Formatting page clears it: the document may be looked at afresh.
#pragma once

namespace model {

class TDoc;

bool LanguageChanged(const TDoc& document);
void SetLanguageChanged(const TDoc& document, bool changed);

}  // namespace model
