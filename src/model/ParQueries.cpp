#include "model/ParQueries.h"

#include <algorithm>

#include "model/Document.h"

namespace model {

bool TPar::IsAfterOnlyBreaks(int offset) const {
    const std::uint8_t* text = plainText_.Data();
    const int end = std::min(offset, plainText_.Size());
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
        const std::int32_t outdent = std::min(left, left + first);
        if (outdent < 0)
            indent -= outdent;
    }
    return document_ ? document_->ApplyZoom(indent) : indent;
}

}  // namespace model
