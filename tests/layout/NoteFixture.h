// A footnote for layout tests: its one-paragraph body in the footnote story and its reference
// mark, linked both ways with the ranges the field index would give them.
#pragma once

#include <string>

#include "../model/StreamBuilder.h"
#include "model/DocObjects.h"
#include "model/Document.h"

namespace layout_test {

// Appends the note paragraph holding text inside body's tags; the mark covers one character
// at (paragraph, offset). Returns the note paragraph's index.
inline int AddFootnote(model::TDoc& doc, model::TField& body, model::TField& mark, const std::string& text,
                       int paragraph, int offset) {
    model::TPar* note = doc.AppendParagraph(model::Story::Footnotes);
    model_test::Load(*note, model_test::Stream()
                                .Tag(model::TagType::ObjectStart, body.Handle())
                                .Text(text)
                                .Tag(model::TagType::ObjectEnd, body.Handle())
                                .End());
    const int index = doc.GetStoryEnd(model::Story::Footnotes);
    body.kind = model::FieldKind::NoteBody;
    body.range = model::DocRange{{index, 0, 0, 0}, {index + 1, 0, 0, 0}};
    body.linked = &mark;
    mark.kind = model::FieldKind::NoteReference;
    mark.linked = &body;
    mark.range = model::DocRange{{paragraph, offset, 0, 0}, {paragraph, offset + 1, 0, 0}};
    return index;
}

}  // namespace layout_test
