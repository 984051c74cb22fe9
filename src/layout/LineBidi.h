// The display order of a line: the bidirectional algorithm runs over the whole paragraph (its
// base left to right), and each line takes its own share, so right-to-left words read from the
// right across the runs, spaces and fonts they are stored in. The caret, the selection and the
// pointer follow the same order.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace model {
class TPar;
}

namespace layout {

struct TLine;

// For each of the count characters from first, its place counted from the left of the line;
// empty when the line holds no right-to-left character, and is shown as stored.
std::vector<int> LineVisualOrder(model::TPar& par, int first, int count);

// A line's characters as shown. Built from the x of the character edges in stored order (count + 1
// of them); on a line without right-to-left text every answer is the stored-order one.
class TVisualLine {
public:
    TVisualLine(model::TPar& par, int first, int count, std::vector<int> edges);

    bool Reordered() const { return !place_.empty(); }
    // The line's character i's place counted from the left (i itself when not reordered).
    int Place(int i) const { return Reordered() ? place_[static_cast<std::size_t>(i)] : i; }
    // The shown left and right x of the line's character i.
    int Left(int i) const;
    int Right(int i) const { return Left(i) + width(i); }
    // The x of the caret before the line's character offset (offset = count: after the last).
    // Where a right-to-left run meets left-to-right text one place has two edges; the caret takes
    // the edge of the more deeply embedded character, so every place shows at an x of its own.
    int CaretX(int offset) const;
    // The shown x spans of the characters [from, to), neighbours joined, left to right.
    std::vector<std::pair<int, int>> Spans(int from, int to) const;
    // The caret place in [0, last] shown nearest x; never inside a cluster.
    int OffsetAtX(int x, int last) const;
    // The character shown under x (the first or last one beyond the line's ends).
    int CharAtX(int x) const;
    // The caret place in [0, last] shown next to the left (direction -1) or right (1) of offset's,
    // -1 when offset's is the line's outermost that way.
    int Step(int offset, int direction, int last) const;

private:
    int width(int i) const { return edges_[static_cast<std::size_t>(i) + 1] - edges_[static_cast<std::size_t>(i)]; }
    bool rightToLeft(int i) const { return (level_[static_cast<std::size_t>(i)] & 1) != 0; }
    bool caretPlace(int offset) const;

    model::TPar* par_;
    int first_, count_;
    std::vector<int> edges_;
    std::vector<int> place_, left_;
    std::vector<std::uint8_t> level_;
};

// The caret's x before the line's character index in 100 % screen pixels, as shown: on a line
// with right-to-left text, from the display order (GetCharXInLine's stored-order x otherwise).
std::int32_t GetCaretXInLine(TLine& line, int index);
// The line shown at the document's zoom, its x counted from left (the line box's content edge).
TVisualLine ScreenVisualLine(TLine& line, int left = 0);
// The line as laid out, in the units of TLine::X.
TVisualLine LaidOutVisualLine(TLine& line);
// Whether the line holds right-to-left text (cheap for plain text).
bool LineIsReordered(TLine& line);
// The characters of the line shown between the x positions left and right (in the units of
// TLine::X), as stored ranges of first and last character (inclusive), in stored order: a
// character counts when the middle of its shown cell lies in the span, which snaps each end to
// the nearer edge as CharsInXSpan does; never the paragraph's end mark. On a line shown as
// stored this is CharsInXSpan's one range; a block across right-to-left text may cover several.
std::vector<std::pair<int, int>> CharRangesInXSpan(TLine& line, std::int32_t left, std::int32_t right);

}  // namespace layout
