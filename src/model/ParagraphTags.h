// Walking the tags of a paragraph stream with the number of characters before each, for the
// units that read attributes, objects and row records at character positions.
#pragma once

#include "model/Paragraph.h"

namespace model {

// Calls visit(streamPos, charsBefore, type, value) for every whole tag in stream order; stops
// when visit returns false.
template <typename Visit>
void ForEachParagraphTag(const TPar& paragraph, Visit visit) {
    const std::uint8_t* data = paragraph.Stream().Data();
    const int size = paragraph.Stream().Size();
    int chars = 0;
    for (int pos = 0; pos < size;) {
        const int length = StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            chars += length;
        } else if (length == kTagSize) {
            const int type = data[pos + 1];
            if (!visit(pos, chars, type, TagValueAt(data, pos)))
                return;
            if (TagInSet(kCharacterTags, type))
                ++chars;
        }
        pos += length;
    }
}

// Whether the paragraph holds the start or end tag of an object (a bookmark, a story, a field).
inline bool HoldsObjectTags(const TPar& paragraph) {
    bool found = false;
    ForEachParagraphTag(paragraph, [&](int, int, int type, std::uint32_t) {
        found = type == TagType::ObjectStart || type == TagType::ObjectEnd;
        return !found;
    });
    return found;
}

}  // namespace model
