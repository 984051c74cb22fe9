#include "layout/print/PrintPages.h"

#include <algorithm>

namespace layout {

namespace {

// A page number of one part: digits only, at most the page count (larger values, however many
// digits, are out of range rather than overflowing).
std::optional<int> ReadPageNumber(std::u16string_view digits, int pageCount) {
    if (digits.empty()) return std::nullopt;
    long long value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > pageCount) return std::nullopt;
    }
    if (value < 1) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<PageSpan> ReadPart(std::u16string_view part, int pageCount) {
    std::size_t hyphen = part.find(u'-');
    if (hyphen == std::u16string_view::npos) {
        std::optional<int> page = ReadPageNumber(part, pageCount);
        if (!page) return std::nullopt;
        return PageSpan{*page - 1, *page - 1};
    }
    std::optional<int> from = ReadPageNumber(part.substr(0, hyphen), pageCount);
    std::optional<int> to = ReadPageNumber(part.substr(hyphen + 1), pageCount);
    if (!from || !to || *from > *to) return std::nullopt;
    return PageSpan{*from - 1, *to - 1};
}

}  // namespace

std::optional<std::vector<PageSpan>> ParsePageRanges(const std::u16string& text, int pageCount) {
    if (pageCount < 1) return std::nullopt;
    std::u16string compact;
    for (char16_t c : std::u16string_view(text).substr(0, std::min(text.size(), kPageRangeTextLimit))) {
        if (c == u' ' || c == u'\t') continue;
        compact += (c == u';') ? u',' : c;
    }
    // One separator may end the text; any other empty part ("1,,3", ",2") is invalid.
    if (!compact.empty() && compact.back() == u',') compact.pop_back();
    std::vector<PageSpan> spans;
    std::size_t start = 0;
    while (start <= compact.size()) {
        std::size_t comma = compact.find(u',', start);
        if (comma == std::u16string::npos) comma = compact.size();
        std::optional<PageSpan> span = ReadPart(std::u16string_view(compact).substr(start, comma - start), pageCount);
        if (!span) return std::nullopt;
        spans.push_back(*span);
        start = comma + 1;
    }
    if (spans.empty()) return std::nullopt;
    return spans;
}

std::vector<PageSpan> AllPagesRange(int pageCount, int envelopePages) {
    int last = pageCount - std::max(envelopePages, 0) - 1;
    if (last < 0) return {};
    return {PageSpan{0, last}};
}

std::vector<int> BuildPageSlots(const std::vector<PageSpan>& spans, PageParity parity, bool reverse) {
    std::vector<int> slots;
    for (const PageSpan& span : spans) {
        for (int index = span.first; index <= span.last; ++index) {
            if (parity == PageParity::OddOnly && index % 2 != 0) continue;
            if (parity == PageParity::EvenOnly && index % 2 == 0) continue;
            slots.push_back(index);
        }
    }
    if (reverse) std::reverse(slots.begin(), slots.end());
    return slots;
}

}  // namespace layout
