#include "layout/LineBidi.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "layout/Clusters.h"
#include "layout/Lines.h"
#include "layout/Measure.h"
#include "model/Document.h"
#include "model/Paragraph.h"

namespace layout {

namespace {

// Characters whose direction is right to left, and the controls that open right-to-left text.
bool IsRightToLeft(char16_t c) {
    if (U16_IS_SURROGATE(c))
        return c == 0xD802 || c == 0xD803 || c == 0xD83A || c == 0xD83B;  // the planes' right-to-left blocks
    switch (u_charDirection(c)) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_RIGHT_TO_LEFT_ISOLATE: return true;
    default: return false;
    }
}

// The line's places in display order and embedding levels; false (both empty) for a line shown
// as stored.
bool OrderLine(model::TPar& par, int first, int count, std::vector<int>& place, std::vector<std::uint8_t>& level) {
    place.clear();
    level.clear();
    // Plain ASCII lines (the usual case) are left to right without building the UTF-16 text.
    if (first < 0 || count <= 0 || first + count > par.Length())
        return false;
    const std::uint8_t* plain = par.PlainText().Data() + first;
    if (std::all_of(plain, plain + count, [](std::uint8_t b) { return b < 0x80 && b != model::CharCode::WideChar; }))
        return false;
    const std::u16string& text = par.WideText();
    if (static_cast<std::size_t>(first) + static_cast<std::size_t>(count) > text.size())
        return false;
    bool rightToLeft = false;
    for (int i = first; i < first + count && !rightToLeft; ++i)
        rightToLeft = IsRightToLeft(text[static_cast<std::size_t>(i)]);
    if (!rightToLeft)
        return false;
    // The paragraph's own codes below the space (its end mark, breaks, field and object marks)
    // would take the level of the text before them; as spaces they stand at the line's base
    // level at its end and between runs as any neutral does. Tabs keep their own class.
    std::u16string shown(text);
    for (char16_t& c : shown)
        if (c < 0x20 && c != u'\t')
            c = u' ';
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(shown.size());
    UBiDi* paragraph = ubidi_openSized(length, 0, &status);
    UBiDi* line = ubidi_openSized(count, 0, &status);
    ubidi_setPara(paragraph, shown.data(), length, UBIDI_LTR, nullptr, &status);
    ubidi_setLine(paragraph, first, first + count, line, &status);
    std::vector<int32_t> logicalOf(static_cast<std::size_t>(count));
    ubidi_getVisualMap(line, logicalOf.data(), &status);
    const UBiDiLevel* levels = U_SUCCESS(status) ? ubidi_getLevels(line, &status) : nullptr;
    if (U_SUCCESS(status) && levels)
        level.assign(levels, levels + count);
    ubidi_close(line);
    ubidi_close(paragraph);
    if (U_FAILURE(status) || level.size() != static_cast<std::size_t>(count)) {
        level.clear();
        return false;
    }
    place.assign(static_cast<std::size_t>(count), 0);
    for (int v = 0; v < count; ++v) {
        const int32_t logical = logicalOf[static_cast<std::size_t>(v)];
        if (logical >= 0 && logical < count)
            place[static_cast<std::size_t>(logical)] = v;
    }
    return true;
}

}  // namespace

std::vector<int> LineVisualOrder(model::TPar& par, int first, int count) {
    std::vector<int> place;
    std::vector<std::uint8_t> level;
    OrderLine(par, first, count, place, level);
    return place;
}

TVisualLine::TVisualLine(model::TPar& par, int first, int count, std::vector<int> edges)
    : par_(&par), first_(first), count_(std::max(0, count)), edges_(std::move(edges)) {
    edges_.resize(static_cast<std::size_t>(count_) + 1, edges_.empty() ? 0 : edges_.back());
    if (!OrderLine(par, first, count_, place_, level_))
        return;
    // Characters keep their widths; their x follows the display order from the line's start.
    std::vector<int> logicalAt(place_.size());
    for (std::size_t i = 0; i < place_.size(); ++i)
        logicalAt[static_cast<std::size_t>(place_[i])] = static_cast<int>(i);
    left_.assign(place_.size(), 0);
    int left = edges_[0];
    for (int logical : logicalAt) {
        left_[static_cast<std::size_t>(logical)] = left;
        left += width(logical);
    }
}

int TVisualLine::Left(int i) const {
    i = std::clamp(i, 0, std::max(0, count_ - 1));
    if (!Reordered() || count_ == 0)
        return edges_[static_cast<std::size_t>(i)];
    return left_[static_cast<std::size_t>(i)];
}

int TVisualLine::CaretX(int offset) const {
    offset = std::clamp(offset, 0, count_);
    if (!Reordered())
        return edges_[static_cast<std::size_t>(offset)];
    // The leading edge of a character is its left one when it reads left to right; the trailing
    // edge is the other.
    auto leading = [&](int i) { return rightToLeft(i) ? Right(i) : Left(i); };
    auto trailing = [&](int i) { return rightToLeft(i) ? Left(i) : Right(i); };
    if (offset == 0)
        return leading(0);
    if (offset == count_)
        return trailing(count_ - 1);
    const std::uint8_t before = level_[static_cast<std::size_t>(offset) - 1], after = level_[static_cast<std::size_t>(offset)];
    return after > before ? leading(offset) : trailing(offset - 1);
}

std::vector<std::pair<int, int>> TVisualLine::Spans(int from, int to) const {
    from = std::clamp(from, 0, count_);
    to = std::clamp(to, from, count_);
    std::vector<std::pair<int, int>> spans;
    if (!Reordered()) {
        if (from < to)
            spans.emplace_back(edges_[static_cast<std::size_t>(from)], edges_[static_cast<std::size_t>(to)]);
        return spans;
    }
    for (int i = from; i < to; ++i)
        spans.emplace_back(Left(i), Right(i));
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> joined;
    for (const auto& span : spans) {
        if (!joined.empty() && span.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, span.second);
        else
            joined.push_back(span);
    }
    return joined;
}

bool TVisualLine::caretPlace(int offset) const { return !InsideCluster(*par_, first_ + offset); }

int TVisualLine::OffsetAtX(int x, int last) const {
    last = std::clamp(last, 0, count_);
    int best = 0, distance = -1;
    for (int offset = 0; offset <= last; ++offset) {
        if (!caretPlace(offset))
            continue;
        const int d = std::abs(CaretX(offset) - x);
        if (distance < 0 || d < distance) {
            best = offset;
            distance = d;
        }
    }
    return best;
}

int TVisualLine::CharAtX(int x) const {
    int found = -1, nearest = -1, distance = -1;
    for (int i = 0; i < count_ && found < 0; ++i) {
        if (x >= Left(i) && x < Right(i))
            found = i;
        const int d = std::min(std::abs(x - Left(i)), std::abs(x - Right(i)));
        if (distance < 0 || d < distance) {
            nearest = i;
            distance = d;
        }
    }
    return found >= 0 ? found : std::max(0, nearest);
}

int TVisualLine::Step(int offset, int direction, int last) const {
    last = std::clamp(last, 0, count_);
    const int from = CaretX(offset);
    int best = -1, bestX = 0;
    for (int candidate = 0; candidate <= last; ++candidate) {
        if (candidate == offset || !caretPlace(candidate))
            continue;
        const int x = CaretX(candidate);
        if ((x - from) * direction <= 0)
            continue;
        // The nearest x that way; of places sharing it, the one nearest in the text.
        if (best < 0 || (x - bestX) * direction < 0 ||
            (x == bestX && std::abs(candidate - offset) < std::abs(best - offset))) {
            best = candidate;
            bestX = x;
        }
    }
    return best;
}

bool LineIsReordered(TLine& line) {
    std::vector<int> place;
    std::vector<std::uint8_t> level;
    return line.Par && OrderLine(*line.Par, line.CharOffset, line.CharCount, place, level);
}

namespace {

// The x of the line's character edges in stored order, at 100 % or at the document's zoom from left.
std::vector<int> ScreenEdges(TLine& line, int left, bool zoomed) {
    std::vector<int> edges(static_cast<std::size_t>(std::max(0, line.CharCount)) + 1);
    const model::TDoc* doc = line.Par->Document();
    for (int i = 0; i <= line.CharCount; ++i) {
        const int x = GetCharXInLine(line, i);
        edges[static_cast<std::size_t>(i)] = left + (doc && zoomed ? doc->ApplyZoom(x) : x);
    }
    return edges;
}

}  // namespace

TVisualLine LaidOutVisualLine(TLine& line) {
    std::vector<int> edges(static_cast<std::size_t>(std::max(0, line.CharCount)) + 1);
    for (int i = 0; i <= line.CharCount; ++i)
        edges[static_cast<std::size_t>(i)] = line.X(i);
    return TVisualLine(*line.Par, line.CharOffset, line.CharCount, std::move(edges));
}

std::vector<std::pair<int, int>> CharRangesInXSpan(TLine& line, std::int32_t left, std::int32_t right) {
    std::vector<std::pair<int, int>> ranges;
    int first = 0, last = 0;
    if (!line.Par || !LineIsReordered(line)) {
        if (CharsInXSpan(line, left, right, first, last))
            ranges.emplace_back(first, last);
        return ranges;
    }
    if (left == right)
        return ranges;
    if (left > right)
        std::swap(left, right);
    const TVisualLine shown = LaidOutVisualLine(line);
    const bool endMark = line.CharOffset + line.CharCount >= line.Par->Length();
    const int count = line.CharCount - (endMark ? 1 : 0);
    bool inside = false;
    for (int i = 0; i < count; ++i) {
        // Twice the middle, so a span ending halfway across a cell takes it at its start only. A
        // mark drawn with its letter goes with the letter.
        const std::int64_t middle = std::int64_t{shown.Left(i)} + shown.Right(i);
        if (i == 0 || !InsideCluster(*line.Par, line.CharOffset + i))
            inside = middle >= 2 * std::int64_t{left} && middle < 2 * std::int64_t{right};
        if (!inside)
            continue;
        if (!ranges.empty() && ranges.back().second == i - 1)
            ranges.back().second = i;
        else
            ranges.emplace_back(i, i);
    }
    return ranges;
}

TVisualLine ScreenVisualLine(TLine& line, int left) {
    return TVisualLine(*line.Par, line.CharOffset, line.CharCount, ScreenEdges(line, left, true));
}

std::int32_t GetCaretXInLine(TLine& line, int index) {
    if (!line.Par || !LineIsReordered(line))
        return GetCharXInLine(line, index);
    // At 100 %: the caller applies the zoom.
    return TVisualLine(*line.Par, line.CharOffset, line.CharCount, ScreenEdges(line, 0, false)).CaretX(index);
}

}  // namespace layout
