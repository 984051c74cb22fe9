// The text a plain-text document gives when it is inserted into another: its paragraphs as
// 8-bit input for InsertPlainText, the document's codes mapped back to the input characters
// that produce them (PlainCodesToInput), so that line breaks stay line breaks.
#pragma once

#include <string>

#include "model/Document.h"

namespace editing {

// The first `paragraphs` main-story paragraphs, each without its end code and followed by 13 10,
// then, when the story goes on, the text of the next paragraph without a line end.
std::string PlainTextForInsertion(const model::TDoc& source, int paragraphs);

}  // namespace editing
