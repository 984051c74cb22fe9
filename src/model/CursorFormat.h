// Formatting in force at a place: attributes read from a paragraph stream at an offset, formats
// merged over fragments, and the paragraph-format clipboard of the format brush. The TDoc
// operations are declared in Document.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Memory.h"
#include "model/FormatRecords.h"

namespace model {

class TDoc;
class TPar;

// The attributes in force for the character before offset (for offset 0, those set before
// the first character), starting from the default CharFormat; no document-object adjustments.
void ReadCharAttrsInStream(TPar& paragraph, int offset, CharFormat& out);

// The attributes TDoc::GetCharAttrsInParagraph gives, read by walking a paragraph's stream once
// for offsets that go forward (or back no further than the offset asked for before the last);
// another paragraph, or an offset further back, starts the walk again. Word-by-word passes over
// a long paragraph use it instead of reading each offset from the paragraph's start. The text
// must not change while a walk is in use (a walk notices a stream that moved or changed size).
class CharAttrWalk {
public:
    explicit CharAttrWalk(TDoc& document) : document_(&document) {}
    const CharFormat& At(int paragraph, int offset);
    LANGID LanguageAt(int paragraph, int offset);

private:
    // How far the walk has read: up to the character before offset.
    struct Place {
        int offset = -1;
        int pos = 0;    // stream position of the next item not yet read
        int chars = 0;  // characters before pos
        std::uint32_t dropCap = 0;
        CharFormat format{};
    };
    void Start(int paragraph);
    void ReadTo(Place& place, int offset) const;
    // Whether a document object ending at offset (or a drop cap) changes what offset reads.
    bool AdjustedAt(const Place& place, int offset) const;

    TDoc* document_;
    TPar* par_ = nullptr;
    int paragraph_ = -1;
    const void* data_ = nullptr;
    int size_ = 0;
    Place last_, before_;
    CharFormat result_{};
};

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
