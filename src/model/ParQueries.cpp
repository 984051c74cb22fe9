#include "model/ParQueries.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model/Borders.h"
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

int TPar::GetBorderSpaceBelow() const {
    const std::int32_t borders = GetParFormatAttr(format, ParAttr::Borders);
    if ((flags & ParFlag::Auxiliary) || borders == 0)
        return 0;
    const BorderSet set = GetBorderSet(borders);
    bool startsGroup = true, endsGroup = true;
    if (document_)
        document_->GetBorderGroupEdges(index, startsGroup, endsGroup);
    const Border& border = endsGroup ? set.bottom : set.between;
    return border.style == kBorderNone ? 0 : border.width + border.spacing;
}

namespace {

int RowAt(const std::vector<PageRowSpan>& rows, int y) {
    int low = 0, high = static_cast<int>(rows.size()) - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        if (y < rows[mid].top)
            high = mid - 1;
        else if (y >= rows[mid].bottom)
            low = mid + 1;
        else
            return mid;
    }
    return -1;
}

}  // namespace

int FirstVisiblePage(const std::vector<PageRowSpan>& rows, int viewTop, int pagesPerRow, bool firstRowSingle) {
    const int row = RowAt(rows, viewTop);
    if (row < 0)
        return 0;
    return std::max(0, row * pagesPerRow - (firstRowSingle ? 1 : 0));
}

int LastVisiblePage(const std::vector<PageRowSpan>& rows, int viewTop, int viewBottom, int pagesPerRow,
                    bool firstRowSingle) {
    int row = RowAt(rows, viewTop);
    if (row < 0)
        return 0;
    while (row + 1 < static_cast<int>(rows.size()) && rows[row + 1].top < viewBottom)
        ++row;
    const int last = (row + 1) * pagesPerRow - 1;
    return firstRowSingle && last - 1 >= 0 ? last - 1 : last;
}

int MostVisiblePage(const std::vector<PageRowSpan>& pages, int firstPage, int viewTop, int viewBottom) {
    int best = -1;
    long long bestDistance = 0;
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
        const PageRowSpan& page = pages[i];
        if (page.top >= viewTop && page.bottom <= viewBottom)
            return firstPage + i;
        const long long distance = std::llabs(static_cast<long long>(page.top) - viewTop) +
                                   std::llabs(static_cast<long long>(page.bottom) - viewBottom);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return firstPage + std::max(best, 0);
}

int InternAttrState(TDoc& document, const CharFormat& state) {
    TMemory& table = document.attributeStates;
    constexpr int kRecord = static_cast<int>(sizeof(CharFormat));
    const int count = table.Size() / kRecord;
    for (int i = count - 1; i >= 0; --i)
        if (std::memcmp(table.Data() + i * kRecord, &state, kRecord) == 0)
            return i;
    table.Append(&state, kRecord);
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
