// Formatting in force at a place: attributes read from a paragraph stream at an offset, formats
// merged over fragments, and the paragraph-format clipboard of the format brush. The TDoc
// operations are declared in Document.h.
#pragma once

#include <cstdint>
#include <string>

#include "framework/Memory.h"
#include "model/FormatRecords.h"

namespace model {

class TPar;

// The attributes in force for the character before offset (for offset 0, those set before
// the first character), starting from the default CharFormat; no document-object adjustments.
void ReadCharAttrsInStream(TPar& paragraph, int offset, CharFormat& out);

struct ParFormatClipboard {
    std::uint8_t filled = 0;
    ParFormat format{};
    std::u16string styleName;
    TMemory buffer;
};

// The program-wide clipboard of the format brush.
ParFormatClipboard& GetParFormatClipboard();
// Style, outline level, list, list level, in-table and collapsed become mixed.
void StoreParFormatClipboard(const ParFormat& format, const std::u16string& styleName);

}  // namespace model
