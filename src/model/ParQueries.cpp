/*
 * Works out a paragraph's line indent and the border space below it from its format, and keeps the
 * document's table of character states. InternAttrState turns a state into an index and
 * GetAttrState copies the state back out by that index.
 */
#include "model/ParQueries.h"

#include <algorithm>
#include <cstring>

#include "model/Borders.h"
#include "model/Document.h"

namespace model {

bool TPar::IsAfterOnlyBreaks(int offset) const {
    const TMemory& plain = PlainText();
    const std::uint8_t* text = plain.Data();
    // Clamping lets offset lie past the text. With nothing before it the loop does not run and the
    // answer is true.
    const int end = std::min(offset, plain.Size());
    for (int i = 0; i < end; ++i)
        if (text[i] != CharCode::ColumnBreak && text[i] != CharCode::PageBreak)
            return false;
    return true;
}

int TPar::GetLineIndent(int offset) const {
    const std::int32_t left = GetParFormatAttr(format, ParAttr::LeftIndent);
    const std::int32_t first = GetParFormatAttr(format, ParAttr::FirstIndent);
    std::int32_t indent = left;
    if (offset == 0 || IsAfterOnlyBreaks(offset))
        indent += first;
    // Draft views start no text left of the window's edge.
    if (document_ && document_->viewMode != 0 && !(flags & ParFlag::Auxiliary)) {
        // Both indents shift by the same amount, so a hanging indent keeps its shape: left 200 and
        // first -500 give an outdent of -300, and lines start at 0 and 500 instead of -300 and
        // 200.
        const std::int32_t outdent = std::min(left, left + first);
        if (outdent < 0)
            indent -= outdent;
    }
    // Zoom comes last, on the finished sum; without a document the indent stays unzoomed.
    return document_ ? document_->ApplyZoom(indent) : indent;
}

int TPar::GetBorderSpaceBelow() const {
    const std::int32_t borders = GetParFormatAttr(format, ParAttr::Borders);
    if ((flags & ParFlag::Auxiliary) || borders == 0)
        return 0;
    const BorderSet set = GetBorderSet(borders);
    // Without a document the paragraph counts as a group of its own, so its bottom border applies.
    // Inside a group the border between paragraphs is used instead.
    bool startsGroup = true, endsGroup = true;
    if (document_)
        document_->GetBorderGroupEdges(index, startsGroup, endsGroup);
    const Border& border = endsGroup ? set.bottom : set.between;
    return border.style == kBorderNone ? 0 : border.width + border.spacing;
}

int InternAttrState(TDoc& document, const CharFormat& state) {
    TMemory& table = document.attributeStates;
    constexpr int kRecord = static_cast<int>(sizeof(CharFormat));
    const int count = table.Size() / kRecord;
    for (int i = count - 1; i >= 0; --i)
        if (std::memcmp(table.Data() + i * kRecord, &state, kRecord) == 0)
            return i;
    // Lines keep the index in 16 bits; a table that full reuses its last record's slot rather
    // than handing out an index that wraps onto another state.
    if (count >= kMaxAttrStates) {
        std::memcpy(table.Data() + (count - 1) * kRecord, &state, kRecord);
        return count - 1;
    }
    table.Append(&state, kRecord);
    // The old count is the new record's index; appending leaves earlier indexes pointing at their
    // own records.
    return count;
}

bool GetAttrState(const TDoc& document, int index, CharFormat& out) {
    constexpr int kRecord = static_cast<int>(sizeof(CharFormat));
    const TMemory& table = document.attributeStates;
    if (index < 0 || index >= table.Size() / kRecord)
        return false;
    std::memcpy(&out, table.Data() + index * kRecord, kRecord);
    return true;
}

}  // namespace model
