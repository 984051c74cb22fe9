/*
 * Decides where a paragraph's lines end, one character at a time, and shifts or stretches a
 * finished line to its alignment. A character goes through AddCharToLine, or in bulk through
 * PutPlainRun once PlainTextMeasurable has agreed and stored the run's measures; both append
 * positions and leave the latest break opportunity in break_. A character that does not fit ends
 * the line before itself or at that opportunity, unless TryHyphenate first stores a word's break
 * points in word_ and restart_ is set. The hyphenation service and the manual hyphenation state
 * are shared by the whole program, not kept per line.
 */
#include "layout/LineBreak.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "layout/Measure.h"
#include "layout/ParLines.h"
#include "model/ObjectHandles.h"
#include "model/Shapes.h"
#include "platform/Nls.h"
#include "platform/ServicePorts.h"

namespace layout {

using namespace model;

namespace {

// Null until a service is set, and TryHyphenate then gives up at once. The pointer is only
// borrowed; nothing here deletes it.
HyphenationService* hyphenation = nullptr;
// Says which line the dialog asks about, and takes back the word and break position found while
// that line is being broken.
ManualHyphenationState manual;

// These codes may hang past the right edge and add no height to the line. The non-breaking space
// is left out: it adds no height either, but must fit like a letter.
bool IsSpaceLike(std::uint8_t code) {
    return code == CharCode::Tab || code == ' ' || (code >= CharCode::EnSpace && code <= CharCode::QuarterEmSpace);
}

// Whether a shape lies across the band of the row being built.
bool ExclusionInBand(const TWrapContext& wrap) {
    const auto* rects = reinterpret_cast<const RECT*>(wrap.Exclusions.Data());
    const int count = wrap.Exclusions.Size() / static_cast<int>(sizeof(RECT));
    // A row without height yet counts as one unit high, so it can still meet a shape. A shape that
    // ends exactly at the row's top does not count.
    for (int e = 0; e < count; ++e)
        if (rects[e].top < wrap.Y + std::max(1, wrap.RowHeight) && rects[e].bottom > wrap.Y)
            return true;
    return false;
}

bool IsApostrophe(std::uint8_t c) { return c == 39 || c == 96 || c == 145 || c == 146; }

// Halves to even, as the justification spreads its remainder.
std::int32_t RoundHalfEven(std::int64_t numerator, std::int64_t denominator) {
    // Expects a numerator of 0 or more and a positive denominator. 5/2 gives q = 2 with an exact
    // half and stays 2; 7/2 gives q = 3, which is odd, and becomes 4.
    std::int64_t q = numerator / denominator;
    const std::int64_t r = numerator % denominator;
    if (2 * r > denominator || (2 * r == denominator && (q & 1)))
        ++q;
    return static_cast<std::int32_t>(q);
}

}  // namespace

ManualHyphenationState& ManualHyphenation() { return manual; }

// Document, paragraph index and line index must all match, so at most one line at a time gets the
// special treatment in the break code.
bool ManualHyphenationAsks(const TLine& line) {
    return manual.Active && line.Par && manual.Document == line.Par->Document() && manual.Paragraph == line.Par->index &&
           manual.Line == line.Index;
}

void SetHyphenationService(HyphenationService* service) { hyphenation = service; }
QUILLORA_SERVICE_PORT(SetHyphenationService, hyphenation != nullptr);
HyphenationService* GetHyphenationService() { return hyphenation; }

// The break falls after the character, which stays on the line it ends. PutChar may still refuse
// an optional hyphen on the line the dialog asks about.
bool IsBreakAfterChar(std::uint8_t code) {
    switch (code) {
    case CharCode::Tab:
    case CharCode::EmDash:
    case CharCode::EnDash:
    case CharCode::OptionalHyphen:
    case CharCode::EnSpace:
    case CharCode::EmSpace:
    case CharCode::QuarterEmSpace:
    case ' ':
    case '-':
        return true;
    default:
        return false;
    }
}

bool IsBreakSeparatorChar(std::uint8_t c) {
    if ((c >= 2 && c <= 14) || c == 16 || (c >= 18 && c <= 20))
        return true;
    // The ampersand (38) and the apostrophe (39) are kept as parts of a word, so "don't" is not
    // split at its apostrophe.
    if (c >= 32 && c <= 47)
        return c != 38 && c != 39;
    if ((c >= 58 && c <= 64) || (c >= 91 && c <= 95) || (c >= 123 && c <= 126))
        return true;
    switch (c) {
    case 128: case 130: case 132: case 133: case 147: case 148: case 153: case 169: case 171: case 174: case 187:
        return true;
    default:
        return false;
    }
}

// Only English words (primary language 9) are changed: "dog's" becomes "dog", "goin'" becomes
// "going" and "dogs'" becomes "dogs". Characters are cut or replaced only at the end, so offsets
// counted from the word's start stay valid for what is left.
std::string TrimWordForHyphenation(std::string word, LANGID language) {
    if ((language & 0x3FF) != 9 || word.empty())
        return word;
    const std::size_t n = word.size();
    if (n >= 2 && IsApostrophe(static_cast<std::uint8_t>(word[n - 2])) && (word[n - 1] == 's' || word[n - 1] == 'S')) {
        word.resize(n - 2);
    } else if (IsApostrophe(static_cast<std::uint8_t>(word[n - 1]))) {
        if (n >= 2 && (word[n - 2] == 'n' || word[n - 2] == 'N'))
            word[n - 1] = 'g';
        else
            word.resize(n - 1);
    }
    return word;
}

// Widens the last character's cell to make room for the hyphen. It adds to the present position,
// so a second call on the same line would widen it twice.
void ApplyHyphenWidth(TLine& line, std::int32_t hyphenWidth) {
    if (line.CharCount <= 0)
        return;
    // The dialog shows its own hyphen on the line it asks about.
    if ((line.Flags & LineFlag::Hyphenated) ||
        (line.CharAt(line.CharCount - 1) == CharCode::OptionalHyphen && !ManualHyphenationAsks(line)))
        line.SetX(line.CharCount, line.X(line.CharCount) + hyphenWidth);
}

// Counts upwards from the line just above and stops at the first one without the Hyphenated flag.
// With a limit of 2 and two flagged lines above, TryHyphenate refuses a third.
int ConsecutiveHyphenLines(const TLine& line) {
    int count = 0;
    for (int i = line.Index - 1; i >= 0; --i) {
        const TLine* before = LineAt(*line.Par, i);
        if (!before || !(before->Flags & LineFlag::Hyphenated))
            break;
        ++count;
    }
    return count;
}

void AlignLine(TLine& line) {
    int alignment = GetParFormatAttr(line.Par->format, ParAttr::Alignment);
    // A horizontal rule follows its shape's own alignment instead of the paragraph's; a missing
    // shape or a value outside 0 to 2 falls back to left.
    if (line.Flags & LineFlag::HorizontalRule) {
        const TShape* rule = LookupModelObjectAs<TShape>(FirstShapeOnLine(line), ModelObjectKind::Shape);
        alignment = rule ? rule->Props().GetProp(spAlignHR) : 0;
        if (alignment < 0 || alignment > 2)
            alignment = 0;
    }
    // A width of 0x7FFFFFFF means the line has no right edge, so there is no free space to share
    // out.
    if (alignment == 0 || line.CharCount <= 0 || line.Width == 0x7FFFFFFF)
        return;
    // A line's height is worked out again as it is placed; its text is shifted only once.
    if (line.Flags2 & kAlignedLine)
        return;
    line.Flags2 |= kAlignedLine;
    // Trailing spaces, breaks and the paragraph mark are left out, so the last visible character
    // meets the edge and the spaces hang beyond it.
    int textEnd = line.CharCount;  // characters counted by alignment
    while (textEnd > 0) {
        const std::uint8_t c = line.CharAt(textEnd - 1);
        if (!((c >= CharCode::ParagraphEnd && c <= CharCode::PageBreak) || c == ' '))
            break;
        --textEnd;
    }
    // The line's width is in twips and its positions in layout units, so the width is converted
    // before the two are subtracted.
    const std::int32_t free = std::max(0, TwipsToLayout(line.Width) - line.X(textEnd));
    if (free == 0)
        return;
    if (alignment == 1 || alignment == 2) {
        const std::int32_t shift = alignment == 1 ? free / 2 : free;
        line.ShiftX(0, line.CharCount, shift);
        return;
    }
    if (line.CharOffset + line.CharCount >= line.Par->Length())
        return;  // a justified paragraph's last line stays left-aligned
    // Only the text after the last tab is stretched, since text before it must keep its place at
    // the tab stops. Spaces directly after that tab keep their width too.
    int start = 0;
    for (int i = 0; i < textEnd; ++i)
        if (line.CharAt(i) == CharCode::Tab)
            start = i + 1;
    while (start < textEnd && line.CharAt(start) == ' ')
        ++start;
    int spaces = 0;
    for (int i = start; i < textEnd; ++i)
        spaces += line.CharAt(i) == ' ';
    // Besides having nothing to stretch, a line without spaces would make the division below
    // divide by zero.
    if (spaces == 0)
        return;
    // Taken before the loop moves the two edges it is computed from.
    const std::int32_t lastWidth = line.X(line.CharCount) - line.X(line.CharCount - 1);
    int k = 0;
    // Each edge is moved by its share of the total, so rounding errors do not add up. With 10
    // units free and 4 spaces, the text after each space moves by 2, 5, 8 and 10. The loop runs
    // past textEnd so that hanging spaces move along with the text.
    for (int i = start; i < line.CharCount; ++i) {
        if (i < textEnd && line.CharAt(i) == ' ')
            ++k;
        line.SetX(i + 1, line.X(i + 1) + RoundHalfEven(static_cast<std::int64_t>(free) * k, spaces));
    }
    line.SetX(line.CharCount, line.X(line.CharCount - 1) + lastWidth);
    NarrowPositions(line);  // the widened spaces may fit the byte form again
}

// --- the break decision for each measured character ------------------------------------------

bool LineFiller::IsHyphenPoint(int charIndex) const {
    // after[k] is the number of letters up to and including character k, and points holds the
    // letter counts where a break is allowed. In "paper" with a point at 2, the character at k = 1
    // matches, so the break falls behind "pa".
    const int k = charIndex - word_.start;
    if (word_.start < 0 || k < 0 || k >= static_cast<int>(word_.after.size()))
        return false;
    const int after = word_.after[k];
    if (after == (k > 0 ? word_.after[k - 1] : 0))
        return false;  // a control code inside the word
    return std::find(word_.points.begin(), word_.points.end(), after) != word_.points.end();
}

bool LineFiller::AddCharToLine(std::uint8_t code, std::int32_t width, int ascent, int textAscent, int descent) {
    const std::int32_t limit = Limit();
    bool hyphenPoint = code != CharCode::OptionalHyphen && IsHyphenPoint(charIndex_);
    // A hyphen is worth using only when breaking at the last ordinary opportunity would leave a
    // gap wider than the zone. In layout units, with a limit of 5000, an ordinary break at 4700
    // and a zone of 400, the gap of 300 rules the point out.
    if (hyphenPoint && doc_ && doc_->hyphenationZone > 0 && limit != 0x7FFFFFFF)
        hyphenPoint = limit - ordinaryX_ > TwipsToLayout(doc_->hyphenationZone);

    // A rule or scaled picture shares its line with nothing after it. A forced end needs at least
    // one character on the line already, otherwise the line would end empty.
    if (line_.CharCount > 0 && ((line_.Flags & (LineFlag::HorizontalRule | LineFlag::ScaledPicture)) || charIndex_ == forcedEnd_))
        return EndBefore(false);
    // Spaces add no height, so one left in a larger font does not make the line taller.
    if (IsSpaceLike(code) || code == CharCode::NonBreakingSpace)
        ascent = textAscent = descent = 0;
    const std::int32_t raise = CurrentState()[CharSlot::VertPos];
    // Only raised or lowered text asks the paragraph's spacing, so plain text reads no format.
    auto exactSpacing = [&] {
        // A multiple of 0 with a negative spacing marks a fixed line height, which raised or
        // lowered text must not change.
        const ParFormat& format = line_.Par->format;
        return GetParFormatAttr(format, ParAttr::LineSpacingMultiple) == 0 &&
               GetParFormatAttr(format, ParAttr::LineSpacing) < 0;
    };
    // The raise moves height from descent to ascent: an offset of 60 turns 200 and 50 into 260 and
    // 0. textAscent stays as it was, so it still describes the unraised text.
    if (raise != 0 && (ascent || descent) && !line_.IsDropCap() && !exactSpacing()) {
        const std::int32_t offset = TwipsToLayout(raise * 20);
        ascent = std::max(0, ascent + offset);
        descent = std::max(0, descent - offset);
    }

    // The dialog may break anywhere inside its word, so those characters leave room for a hyphen.
    const bool asked = ManualHyphenationAsks(line_);
    // The word's last character is left out because a break after it needs no hyphen: a word of 5
    // at 10 reserves room at 10 to 13.
    const bool withHyphen = hyphenPoint || (asked && charIndex_ >= manual.WordStart &&
                                            charIndex_ < manual.WordStart + manual.WordLength - 1);
    // Summed in 64 bits so that a position near the 32-bit limit cannot wrap around and seem to
    // fit.
    const std::int64_t right = static_cast<std::int64_t>(CurrentX()) + width + pendingKerning_ + (withHyphen ? hyphenWidth_ : 0);
    const bool withinWidth = limit == 0x7FFFFFFF || right <= limit;
    // RowFits also updates the row's height and segments, so it runs only for a character that is
    // within the width.
    if (withinWidth && (!wrap_ || RowFits(right, ascent, descent, textAscent))) {
        PutChar(code, width, ascent, textAscent, descent, hyphenPoint);
        return true;
    }
    if (wrap_ && !withinWidth)
        wrap_->X = wrap_->Right;  // the row is full
    if (IsSpaceLike(code)) {
        // Trailing spaces hang past the edge; a tab after one ends the line.
        if (code == CharCode::Tab && spaceOverhangs_)
            return EndBefore(false);
        spaceOverhangs_ = true;
        PutChar(code, width, ascent, textAscent, descent, false);
        return true;
    }
    if (wrap_ && (exclusionHit_ || wrap_->Segments.Size() > static_cast<int>(sizeof(RECT)) || ExclusionInBand(*wrap_))) {
        // Beside a shape the segment ends at its last opportunity, or stays empty so that the
        // text goes on in the next segment or row.
        if (break_.count > 0 && !spaceOverhangs_)
            return EndAtOpportunity();
        // The spaces already hang past the edge, so the line simply ends before this character and
        // keeps them.
        if (spaceOverhangs_)
            return EndBefore(false);
        // Empties the segment completely; the pending tab goes as well, since it would point at a
        // character no longer on the line.
        line_.CharCount = 0;
        line_.StreamLength = 0;
        tab_ = PendingTab{};
        return false;
    }
    // Hyphenation is tried here only when the line has no earlier opportunity. If that fails, a
    // word wider than the line is cut before the character that no longer fits.
    if (spaceOverhangs_ || forcingWord_ || (line_.CharCount > 0 && break_.count == 0))
        return EndBefore(break_.count == 0);
    if (break_.count > 0)
        return EndAtOpportunity();
    // The line is still empty and even its first character is too wide. It is placed past the edge
    // all the same, because a line that took nothing would never move on through the text.
    forcingWord_ = true;
    PutChar(code, width, ascent, textAscent, descent, false);
    return true;
}

void LineFiller::PutChar(std::uint8_t code, std::int32_t width, int ascent, int textAscent, int descent, bool hyphenPoint) {
    // Kerning between two characters belongs to the edge they share, so it widens the previous
    // cell. At the start of a line there is no such cell and the kerning is dropped.
    if (line_.CharCount > 0)
        line_.SetX(line_.CharCount, line_.X(line_.CharCount) + pendingKerning_);
    pendingKerning_ = 0;
    // An optional hyphen takes no room inside a line; ApplyHyphenWidth gives it a width if the
    // line ends there.
    if (width < 0 || code == CharCode::OptionalHyphen)
        width = 0;
    PushPosition(line_, CurrentX() + width);
    line_.Ascent = std::max<std::uint16_t>(line_.Ascent, static_cast<std::uint16_t>(ascent));
    line_.TextAscent = std::max<std::uint16_t>(line_.TextAscent, static_cast<std::uint16_t>(textAscent));
    line_.Descent = std::max<std::uint16_t>(line_.Descent, static_cast<std::uint16_t>(descent));
    // While the dialog asks about the line, a soft hyphen only breaks right after the last break.
    const bool breaks = hyphenPoint || (IsBreakAfterChar(code) && (code != CharCode::OptionalHyphen || !ManualHyphenationAsks(line_) ||
                                                                    line_.CharCount - 1 == break_.count));
    // Comes after the position and heights are updated, because NoteBreak copies them and the line
    // may be cut back to exactly this state.
    if (breaks)
        NoteBreak(hyphenPoint);
}

// Saves what EndAtOpportunity needs to cut the line back here. itemEnd_ must already stand behind
// the character, or the stream length would leave it out.
void LineFiller::NoteBreak(bool hyphenPoint) {
    break_.count = line_.CharCount;
    break_.bytes = itemEnd_ - line_.StreamOffset;
    break_.footnote = line_.FootnoteRef;
    break_.endnote = line_.EndnoteRef;
    break_.ascent = line_.Ascent;
    break_.textAscent = line_.TextAscent;
    break_.descent = line_.Descent;
    break_.hyphen = hyphenPoint;
    // A state saved for an earlier break does not belong to this one.
    break_.stateSaved = false;
    // Hyphenation points do not move this position, so the zone is measured from the last break
    // that needs no hyphen.
    if (!hyphenPoint)
        ordinaryX_ = CurrentX();
}

// Agrees only when nothing on the line needs the steps PutPlainRun skips, such as kerning, shapes,
// raised text, capitals or hyphenation points. The font is selected first because its metrics are
// stored below.
bool LineFiller::PlainTextMeasurable() {
    if (fontChanged_)
        SelectFont();
    const CharFormat& state = CurrentState();
    if (wideFont_ || kerning_ || inSymbol_ || wrap_ || word_.start >= 0 || state[CharSlot::SmallCaps] > 0 ||
        state[CharSlot::AllCaps] > 0 || state[CharSlot::VertPos] != 0 || ManualHyphenationAsks(line_) ||
        (line_.Flags & (LineFlag::HorizontalRule | LineFlag::ScaledPicture)))
        return false;
    // These values hold only as long as the font, character state and limit stay the same; ask
    // again after a change before the next run.
    plainSpacing_ = TwipsToLayout(state[CharSlot::Spacing]);
    plainLimit_ = Limit();
    plainAscent_ = fullFont_->metrics.tmAscent;
    plainDescent_ = fullFont_->belowBaseline;
    return true;
}

void LineFiller::PutPlainRun(int end) {
    // As MeasureText: no kerning, each byte's own width; as AddCharToLine: no hyphenation point,
    // so only the line's width refuses a character. The line's height grows with the first
    // character that is not a space, before a break after it is noted. Kept in locals: the
    // positions written would otherwise have every member read again for each character.
    const std::array<int, 256>& widths = font_->widths;
    const std::uint8_t* const data = data_;
    const std::int32_t spacing = plainSpacing_, limit = plainLimit_;
    std::int32_t x = CurrentX();
    bool grown = false;
    const int first = pos_;
    // A forced end ends the line before its character: that one goes the long way.
    if (forcedEnd_ >= charIndex_ && (forcedEnd_ > charIndex_ || line_.CharCount > 0))
        end = std::min(end, first + (forcedEnd_ - charIndex_));
    int pos = first;
    for (; pos < end; ++pos) {
        const std::uint8_t byte = data[pos];
        // Control codes need handling of their own, so the run stops in front of them without
        // taking them.
        if (byte < 0x20)
            break;
        const std::int32_t width = widths[byte] + spacing;
        // The refused character stays at pos: at x = 950 with a limit of 1000, a width of 60 stops
        // the run and a width of 50 is still taken.
        if (limit != 0x7FFFFFFF && static_cast<std::int64_t>(x) + width > limit)
            break;
        x += std::max(width, 0);
        PushPosition(line_, x);
        if (byte != ' ' && !grown) {
            line_.Ascent = std::max<std::uint16_t>(line_.Ascent, static_cast<std::uint16_t>(plainAscent_));
            line_.TextAscent = std::max<std::uint16_t>(line_.TextAscent, static_cast<std::uint16_t>(plainAscent_));
            line_.Descent = std::max<std::uint16_t>(line_.Descent, static_cast<std::uint16_t>(plainDescent_));
            grown = true;
        }
        if (byte == ' ' || byte == '-') {
            // Must be set before NoteBreak, which takes the break's stream length from it.
            itemEnd_ = pos + 1;
            NoteBreak(false);
        }
    }
    // Nothing was taken, so the members keep their values and the character at pos_ is still to be
    // handled.
    if (pos == first)
        return;
    pos_ = pos;
    charIndex_ += pos - first;
    itemEnd_ = pos;
    pendingKerning_ = 0;
    suppressKerning_ = false;
    previousUpper_ = data[pos - 1];
    wide_ = false;
}

// Tries the row with its current segment stretched to xEnd and its height grown for the new
// character. On failure wrap_->X tells where text could go on; the segments are put back, but the
// grown RowHeight stays.
bool LineFiller::RowFits(std::int64_t xEnd, int ascent, int descent, int textAscent) {
    TWrapContext& wrap = *wrap_;
    const int segmentCount = wrap.Segments.Size() / static_cast<int>(sizeof(RECT));
    if (segmentCount == 0)
        return true;
    auto* segments = reinterpret_cast<RECT*>(wrap.Segments.Data());
    RECT& current = segments[segmentCount - 1];
    // Segments and shapes are in twips. The clamp keeps the cast to 32 bits from overflowing.
    const std::int32_t end = LayoutToTwips(static_cast<std::int32_t>(std::min<std::int64_t>(xEnd, 0x7FFFFFF0)));
    wrap.NeedWidth = std::max(1, end - current.left);
    if (end > wrap.Right && wrap.RowHeight > 0) {
        wrap.X = wrap.Right;
        return false;
    }
    const int rowAscent = std::max<int>(line_.Ascent, ascent);
    const int rowTextAscent = std::max<int>(line_.TextAscent, textAscent);
    const int rowDescent = std::max<int>(line_.Descent, descent);
    // The row's band starts above the space before its text, so the space too keeps clear of shapes.
    wrap.RowHeight = std::max(wrap.RowHeight, wrap.RowSpaceBefore + SpacedHeight(line_.Par->format, rowAscent, rowDescent, rowTextAscent));

    const std::vector<RECT> saved(segments, segments + segmentCount);
    // A character without width still gets a strip one twip wide, so that it can meet a shape.
    current.right = end == current.left ? end + 1 : end;
    for (int i = 0; i < segmentCount; ++i)
        segments[i].bottom = segments[i].top + wrap.RowHeight;
    const auto* exclusions = reinterpret_cast<const RECT*>(wrap.Exclusions.Data());
    const int exclusionCount = wrap.Exclusions.Size() / static_cast<int>(sizeof(RECT));
    bool fits = true;
    // A taller row can make a segment finished earlier run into a shape. The largest X sets this
    // apart from a hit in the current segment, where X is the shape's right edge.
    for (int i = 0; i + 1 < segmentCount && fits; ++i)
        for (int e = 0; e < exclusionCount && fits; ++e)
            if (RectsMeet(segments[i], exclusions[e])) {
                fits = false;
                wrap.X = 0x7FFFFFFF;
            }
    if (fits) {
        RECT tested = current;
        if (end > wrap.Right)
            tested.left = 0;
        for (int e = 0; e < exclusionCount; ++e)
            if (RectsMeet(tested, exclusions[e])) {
                fits = false;
                exclusionHit_ = true;
                wrap.X = exclusions[e].right;
                break;
            }
        if (!fits) {
            // The place right of one shape may lie inside another, so X is pushed on until a strip
            // one twip wide is free. With shapes at 100–200 and 180–300, X goes from 200 to 300. X
            // only grows, so the loop ends.
            for (bool moved = true; moved;) {
                moved = false;
                const RECT probe{wrap.X, wrap.Y, wrap.X + 1, wrap.Y + std::max(1, wrap.RowHeight)};
                for (int e = 0; e < exclusionCount; ++e)
                    if (RectsMeet(probe, exclusions[e]) && exclusions[e].right > wrap.X) {
                        wrap.X = exclusions[e].right;
                        moved = true;
                    }
            }
        }
    }
    if (!fits)
        std::copy(saved.begin(), saved.end(), segments);
    return fits;
}

// Returns false in each case, which AddCharToLine passes on as its refusal. When hyphenation
// succeeds the line is left unfinished, with restart_ set.
bool LineFiller::EndBefore(bool tryHyphenation) {
    if (tryHyphenation && TryHyphenate(charIndex_)) {
        restart_ = true;
        return false;
    }
    line_.StreamLength = pos_ - line_.StreamOffset;
    if (ManualHyphenationAsks(line_))
        RecordManualBreak(charIndex_);
    return false;
}

// Turns the break into an offset within the word, at most its length: for a word of 8 at 40, a
// break at 45 gives 5 and one at 52 gives 8. A break at or before the word's start leaves nothing
// to ask about.
void LineFiller::RecordManualBreak(int breakIndex) {
    if (breakIndex > manual.WordStart)
        manual.BreakPosition = std::min(breakIndex, manual.WordStart + manual.WordLength) - manual.WordStart;
    else
        manual.Candidate = false;
}

// Hyphenation goes first, since part of the overflowing word may still fit behind the noted break.
// Otherwise the line is cut back to what NoteBreak saved.
bool LineFiller::EndAtOpportunity() {
    if (TryHyphenate(charIndex_)) {
        restart_ = true;
        return false;
    }
    if (ManualHyphenationAsks(line_))
        RecordManualBreak(line_.CharOffset + break_.count);
    line_.CharCount = break_.count;
    line_.StreamLength = break_.bytes;
    line_.FootnoteRef = break_.footnote;
    line_.EndnoteRef = break_.endnote;
    line_.Ascent = break_.ascent;
    line_.TextAscent = break_.textAscent;
    line_.Descent = break_.descent;
    if (break_.stateSaved)
        CurrentState() = break_.state;
    // A tab waiting to be resolved may have been among the characters just cut off.
    if (tab_.index >= line_.CharCount)
        tab_ = PendingTab{};
    // Must come before ApplyHyphenWidth, which adds room for the hyphen only when it finds this
    // flag or a closing optional hyphen.
    if (break_.hyphen)
        line_.Flags |= LineFlag::Hyphenated;
    ApplyHyphenWidth(line_, hyphenWidth_);
    // The font in use may belong to text after the cut, so it has to be selected again.
    fontChanged_ = true;
    return false;
}

bool LineFiller::TryHyphenate(int charIndex) {
    TPar& par = *line_.Par;
    if (!doc_ || !hyphenation || (!doc_->autoHyphenation && !ManualHyphenationAsks(line_)) ||
        GetParFormatAttr(par.format, ParAttr::NoHyphenation) > 0)
        return false;
    if (doc_->hyphenationLimit > 0 && ConsecutiveHyphenLines(line_) >= doc_->hyphenationLimit)
        return false;
    // Words are looked up by paragraph index, so the paragraph must really be the document's own
    // at that index.
    if (par.index < 0 || par.index >= doc_->ParagraphCount() || doc_->Paragraph(par.index) != &par)
        return false;
    if (HyphenateWordAt(charIndex))
        return true;
    // Punctuation after the word: step back over it and try the word before.
    const std::uint8_t* text = par.PlainText().Data();
    // Set by the HyphenateWordAt call just above, even when that call failed.
    const int start = lastWordStart_;
    if (start <= line_.CharOffset + break_.count || start <= 0 || !IsBreakSeparatorChar(text[start - 1]))
        return false;
    int before = start - 1;
    while (before > line_.CharOffset && IsBreakSeparatorChar(text[before]))
        --before;
    return !IsBreakSeparatorChar(text[before]) && HyphenateWordAt(before);
}

bool LineFiller::HyphenateWordAt(int charIndex) {
    TPar& par = *line_.Par;
    const DocPosition at{par.index, std::min(charIndex, par.Length() - 1), 0, 0};
    TextSpan word;
    doc_->GetWordAt(at, word);
    const int start = word.position.offset;
    lastWordStart_ = word.length > 0 ? start : charIndex;
    // A word that already has its points is refused. Without this, each restart would find the
    // same word again and the line would never be finished.
    if (word.length <= 1 || start == word_.start)
        return false;
    const int lineEnd = line_.CharOffset + line_.CharCount;
    // The word must begin on this line and reach past the last opportunity: with a break noted at
    // 30, a word of 5 at 25 offers nothing better.
    if (start >= lineEnd || start + word.length <= line_.CharOffset + break_.count)
        return false;
    TextSpan token;
    doc_->GetTokenAt(at, token);
    if (token.length > 0)
        return false;
    const std::uint8_t* text = par.PlainText().Data();
    // A soft hyphen already on the line keeps the word from automatic hyphenation; manual
    // hyphenation offers it all the same (its soft hyphens on this line make way).
    if (!ManualHyphenationAsks(line_))
        for (int i = std::max(start, line_.CharOffset); i < lineEnd; ++i)
            if (text[i] == CharCode::OptionalHyphen)
                return false;
    const LANGID language = doc_->GetLanguageAt(par.index, start);
    if (language == 1024)
        return false;
    // Recorded before the checks below, so the dialog is offered the word even when the service
    // finds no points in it. The position stays -1 until RecordManualBreak fills it in.
    if (ManualHyphenationAsks(line_) && word.length > 3 &&
        (doc_->hyphenationZone <= 0 || Limit() == 0x7FFFFFFF || Limit() - ordinaryX_ > TwipsToLayout(doc_->hyphenationZone))) {
        // The word the dialog offers for this line.
        manual.Candidate = true;
        manual.WordStart = start;
        manual.WordLength = word.length;
        manual.Language = language;
        manual.BreakPosition = -1;
    }
    std::string ansi;
    std::vector<int> after(static_cast<std::size_t>(word.length));
    // Codes below 32 are left out of the text given to the service, and after maps the characters
    // back to it. For "co", a control code and "op" it holds 1, 2, 2, 3, 4; the repeated 2 is how
    // IsHyphenPoint knows the code.
    for (int i = 0; i < word.length; ++i) {
        if (text[start + i] >= 32)
            ansi += static_cast<char>(text[start + i]);
        after[i] = static_cast<int>(ansi.size());
    }
    ansi = TrimWordForHyphenation(ansi, language);
    if (ansi.empty() || static_cast<int>(ansi.size()) > kMaxHyphenatedWord)
        return false;
    // A word counts as capitals when upper-casing changes none of its characters: "NASA" is
    // refused, "Nasa" is not.
    if (!doc_->hyphenateCapitals) {
        bool lower = false;
        for (char c : ansi) {
            char in = c, out = c;
            lower |= LCMapStringA(language, LCMAP_UPPERCASE, &in, 1, &out, 1) == 1 && out != in;
        }
        if (!lower)
            return false;
    }
    if (!hyphenation->HasHyphenationData(language))
        return false;
    std::vector<int> points;
    hyphenation->GetBreakPoints(language, ansi, points);
    // A point at either end would leave one side of the hyphen empty. The size is that of the
    // trimmed word, so no break falls at or after an ending that was cut off.
    points.erase(std::remove_if(points.begin(), points.end(),
                                [&](int p) { return p <= 0 || p >= static_cast<int>(ansi.size()); }),
                 points.end());
    if (points.empty())
        return false;
    // These points take effect as the line's characters are added again and IsHyphenPoint looks
    // them up.
    word_ = WordPoints{start, std::move(after), std::move(points)};
    suppressKerning_ = true;
    return true;
}

}  // namespace layout
