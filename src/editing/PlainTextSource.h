// The text a plain-text document gives when it is inserted into another: its paragraphs as
// 8-bit input for InsertPlainText, the document's codes mapped back to the input characters
// that produce them.
#pragma once

#include <cstdint>
#include <string>

#include "model/Document.h"

namespace editing {

// The input character that InsertPlainText turns into the plain-text code (a line break, code
// 7, comes back as 11); codes without one stay as they are.
std::uint8_t InputCharacterOfCode(std::uint8_t code);

// The first `paragraphs` main-story paragraphs, each without its end code and followed by 13 10,
// then, when the story goes on, the text of the next paragraph without a line end.
std::string PlainTextForInsertion(const model::TDoc& source, int paragraphs);

}  // namespace editing
