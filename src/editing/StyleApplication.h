// Applying a paragraph style: the paragraphs take the style's resolved paragraph format and
// its index as one undoable step.
#pragma once

#include <vector>

#include "editing/SubOperations.h"
#include "model/Document.h"

namespace editing {

// The attributes that are set in wanted and differ in the paragraph's format.
TFormatParsOperation::Record ParFormatRecord(const model::TDoc& document, int paragraph, const model::ParFormat& wanted);
// Executes the records that change something, as one step.
void ExecuteParFormatRecords(model::TDoc& document, std::vector<TFormatParsOperation::Record> records);

// Gives paragraphs first..last the set attributes of wanted, as one step.
void FormatParagraphSpan(model::TDoc& document, int first, int last, const model::ParFormat& wanted);

// Gives paragraphs first..last the full paragraph format of the style (on top of the document
// defaults); table membership stays. An index outside the style list changes nothing.
void ApplyStyle(model::TDoc& document, int first, int last, int style);

}  // namespace editing
