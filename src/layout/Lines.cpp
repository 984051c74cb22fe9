/*
 * Keeps the lines of laid-out text: it pools line objects, stores the x of each character in wide,
 * 16-bit or byte form, and answers what a line contains and where a point falls on it. Measuring
 * calls ResetPositions, then PushPositionGrowing for each character; NarrowPositions may then pack
 * the result, and DropPositions may give it up until a reader has it restored. Code that changes x
 * must go through SetX, SetCompactX or ShiftX, because only the wide form stores plain
 * coordinates. The pool, the byte count, the box detacher and the current character state are
 * shared by all lines and have no locking here.
 */
#include "layout/Lines.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/Exceptions.h"
#include "layout/Boxes.h"
#include "layout/Clusters.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "model/ParQueries.h"
#include "model/Section.h"
#include "platform/ServicePorts.h"

namespace layout {

using namespace model;

namespace {

// Pooled lines are freed with the pool when the program ends.
struct LinePool : TList {
    // Lines in the pool were detached from their boxes and lost their positions in ReleaseLine, so
    // deleting the objects is all that remains.
    ~LinePool() override {
        for (int i = Count() - 1; i >= 0; --i)
            delete GetAs<TLine>(i);
    }
};
LinePool linePool;
// Installed through SetLineBoxDetacher. While it is null, Detach just clears the line's own
// pointer to its box.
LineBoxDetacher boxDetacher = nullptr;
// NewLine interns this as the start state of the line it hands out, so it must already describe
// the format at the line's start.
CharFormat currentState = {};

// Lines are not pooled once the program's heap passes this size.
constexpr std::size_t kPoolHeapLimit = std::size_t(1) << 30;
// Bytes in positions blocks only; the line objects are not counted. Every allocation here adds its
// size and FreePositions subtracts it again, so a block's size word must stay true for the sum to
// hold.
std::size_t liveLineBytes = 0;

// Runs the detacher while the line still points to its box, and clears the pointer afterwards in
// any case.
void Detach(TLine& line) {
    if (!line.Box)
        return;
    if (boxDetacher)
        boxDetacher(line);
    line.Box = nullptr;
}

// What every line that gave its positions back points to; never written.
std::int32_t droppedPositions[2] = {kDroppedPositionsMark, 0};

// The bytes a line's positions block holds, in any form.
std::size_t PositionBytes(const std::int32_t* positions) {
    if (!positions || positions[0] == kDroppedPositionsMark)
        return 0;
    // Packed blocks keep their size doubled and negated, with the low bit telling the two forms
    // apart: a 32-byte block has -64 in the 16-bit form and -65 in the byte form, and both give 32
    // here.
    return static_cast<std::size_t>(positions[0] < 0 ? -positions[0] >> 1 : positions[0]);
}

// The shared dropped block is static and must never reach free. The size is read before the block
// goes, and the null left behind makes a second call harmless.
void FreePositions(TLine& line) {
    if (line.Positions != droppedPositions) {
        liveLineBytes -= PositionBytes(line.Positions);
        std::free(line.Positions);
    }
    line.Positions = nullptr;
}

// Rounds to nearest with halves away from zero, so both signs behave alike: 24 / 16 gives 2 and
// -24 / 16 gives -2. The 64-bit operands keep the callers' multiplications from overflowing.
std::int32_t RoundedDiv(std::int64_t value, std::int64_t divisor) {
    return static_cast<std::int32_t>(value >= 0 ? (value + divisor / 2) / divisor : -((-value + divisor / 2) / divisor));
}

std::int32_t Unzoom(std::int32_t units) {
    // Half-points from an em height in layout units: 32 units a half-point, in thirds.
    return RoundedDiv(static_cast<std::int64_t>(units < 0 ? -units : units) * 3, 32);
}

}  // namespace

// 16 layout units make 15 twips, so 1536 units are 1440 twips, which is one inch.
std::int32_t LayoutToTwips(std::int32_t units) { return RoundedDiv(static_cast<std::int64_t>(units) * 15, 16); }
std::int32_t TwipsToLayout(std::int32_t twips) {
    // From 134217727 twips on the result saturates at the largest 32-bit value, so the cast in
    // RoundedDiv cannot wrap.
    if (twips >= 0x7FFFFFFF / 16)
        return 0x7FFFFFFF;
    return RoundedDiv(static_cast<std::int64_t>(twips) * 16, 15);
}
std::int32_t LayoutFontHeight(std::int32_t halfPoints) {
    // The result is never positive, whatever the sign of the input: 24 half-points give -256.
    // Unzoom turns -256 back into 24.
    return -RoundedDiv(static_cast<std::int64_t>(halfPoints < 0 ? -halfPoints : halfPoints) * 32, 3);
}

// The new line continues where the paragraph's last line ends, in the stream and in the
// characters. It is not added to the paragraph's list here, so a second call before the caller
// adds it would return the same offsets.
TLine* NewLine(TPar& par) {
    TLine* line;
    if (linePool.Count() > 0) {
        line = linePool.GetAs<TLine>(linePool.Count() - 1);
        linePool.Delete(linePool.Count() - 1);
        *line = TLine{};
    } else {
        line = new TLine;
    }
    line->Par = &par;
    TList* lines = par.Lines();
    if (lines && lines->Count() > 0) {
        const TLine* last = lines->GetAs<TLine>(lines->Count() - 1);
        line->StreamOffset = last->StreamOffset + last->StreamLength;
        line->CharOffset = last->CharOffset + last->CharCount;
    }
    // Without a document there is no table to intern into, and the line keeps its default start
    // state.
    if (par.Document())
        line->StartState = InternAttributeState(*par.Document(), currentState);
    return line;
}

// Takes over the line: the caller must have removed it from its paragraph, since the object may be
// handed out again by the next NewLine.
void ReleaseLine(TLine* line) {
    if (!line)
        return;
    // The line's own positions are still counted at this point.
    if (liveLineBytes > kPoolHeapLimit) {
        DestroyLine(line);
        return;
    }
    Detach(*line);
    FreePositions(*line);
    linePool.Add(line);
}

// Unlike ReleaseLine this always deletes the object, for lines that must not return to the pool.
void DestroyLine(TLine* line) {
    if (!line)
        return;
    Detach(*line);
    FreePositions(*line);
    delete line;
}

int PooledLineCount() { return linePool.Count(); }
void SetLineBoxDetacher(LineBoxDetacher detach) { boxDetacher = detach; }
QUILLORA_SERVICE_PORT(SetLineBoxDetacher, boxDetacher != nullptr);

namespace {

enum class PositionForm { Wide, Offsets16, Widths8 };

// Needs a block that is neither null nor the shared dropped one. The sign separates wide from
// packed, and the low bit then separates the two packed forms.
PositionForm FormOf(const std::int32_t* positions) {
    if (positions[0] >= 0)
        return PositionForm::Wide;
    return (positions[0] & 1) ? PositionForm::Widths8 : PositionForm::Offsets16;
}

// The byte form: widths from [2] on, the offsets of every 16th x backwards from the block's end.
const std::uint8_t* PackedWidths(const std::int32_t* positions) {
    return reinterpret_cast<const std::uint8_t*>(positions + 2);
}
// Checkpoint 0 fills the last two bytes of the block and higher ones lie before it, while the
// widths grow upwards from byte 8. The address comes from the size word, which must therefore be
// set before any checkpoint is written.
std::uint16_t* PackedCheckpoint(std::int32_t* positions, int k) {
    return reinterpret_cast<std::uint16_t*>(reinterpret_cast<std::uint8_t*>(positions) + PositionBytes(positions)) - 1 - k;
}

// The line's positions rebuilt in form (from whichever form they are in), in a block of their
// size; a wide block holds at least bytes.
void Repack(TLine& line, PositionForm form, int bytes = 0) {
    // There are n + 1 positions for n characters: X(0) is the left edge of the first and X(n) the
    // right edge of the last.
    const int n = line.CharCount;
    if (form == PositionForm::Wide) {
        bytes = std::max(bytes, 4 * (n + 2));
        if (bytes > 320)
            bytes = (bytes + 31) & ~31;
    } else if (form == PositionForm::Offsets16) {
        bytes = 8 + 2 * (n + 1);
    } else {
        // Widths are padded to an even count so the checkpoints stay aligned. For 20 characters
        // that is 8 + 20 + 4 = 32 bytes, against 50 in the 16-bit form and 88 in the wide one.
        bytes = 8 + ((n + 1) & ~1) + 2 * ((n >> 4) + 1);
    }
    auto* block = static_cast<std::int32_t*>(std::malloc(static_cast<std::size_t>(bytes)));
    if (!block)
        RaiseOutOfMemory();
    const std::int32_t start = line.X(0);
    block[1] = start;
    if (form == PositionForm::Wide) {
        block[0] = bytes;
        for (int i = 1; i <= n; ++i)
            block[1 + i] = line.X(i);
    } else if (form == PositionForm::Offsets16) {
        block[0] = -2 * bytes;
        auto* offsets = reinterpret_cast<std::int16_t*>(block + 2);
        // The caller has to know that the offsets fit, as the cast would cut off larger ones;
        // FitOf tells.
        for (int i = 0; i <= n; ++i)
            offsets[i] = static_cast<std::int16_t>(line.X(i) - start);
    } else {
        block[0] = -(2 * bytes + 1);
        auto* widths = reinterpret_cast<std::uint8_t*>(block + 2);
        std::int32_t previous = start;
        for (int i = 1; i <= n; ++i) {
            const std::int32_t x = line.X(i);
            widths[i - 1] = static_cast<std::uint8_t>(x - previous);
            previous = x;
            // Stores the distance from the start after every 16 characters, so a read never adds
            // up more than 15 widths.
            if ((i & 15) == 0)
                *PackedCheckpoint(block, i >> 4) = static_cast<std::uint16_t>(x - start);
        }
        *PackedCheckpoint(block, 0) = 0;
    }
    liveLineBytes += static_cast<std::size_t>(bytes);
    // The old block is freed only now because each line.X(i) above still reads from it.
    FreePositions(line);
    line.Positions = block;
}

// Which compact forms the line's positions fit.
struct CompactFit {
    bool widths8 = true, offsets16 = true;
};
// The byte form needs widths of 0 to 255 and a total of at most 65535, so one x that steps
// backwards rules it out. The 16-bit form allows steps backwards as long as each offset from the
// start lies in -32768 to 32767. A line with no characters fits both.
CompactFit FitOf(const TLine& line) {
    CompactFit fit;
    const std::int32_t start = line.X(0);
    std::int32_t previous = start;
    for (int i = 1; i <= line.CharCount && (fit.widths8 || fit.offsets16); ++i) {
        const std::int32_t x = line.X(i);
        const std::int64_t width = static_cast<std::int64_t>(x) - previous, offset = static_cast<std::int64_t>(x) - start;
        fit.widths8 = fit.widths8 && width >= 0 && width <= UINT8_MAX && offset <= UINT16_MAX;
        fit.offsets16 = fit.offsets16 && offset >= INT16_MIN && offset <= INT16_MAX;
        previous = x;
    }
    return fit;
}

// Makes the block wide and at least bytes long, keeping the x it holds. Sizes above 320 are
// rounded up to a multiple of 32, so long lines do not reallocate on each character.
void GrowPositions(TLine& line, int bytes) {
    if (line.HasDroppedPositions())
        line.Positions = nullptr;  // the shared block is never grown
    if (bytes > 320)
        bytes = (bytes + 31) & ~31;
    if (line.HasNarrowPositions()) {
        Repack(line, PositionForm::Wide, bytes);
        return;
    }
    // Only a null or a wide block gets this far, so the first word is the plain size.
    const int old = line.Positions ? line.Positions[0] : 0;  // read before realloc frees it
    void* block = std::realloc(line.Positions, static_cast<std::size_t>(bytes));
    if (!block)
        RaiseOutOfMemory();
    line.Positions = static_cast<std::int32_t*>(block);
    liveLineBytes += static_cast<std::size_t>(bytes - old);
    line.Positions[0] = bytes;
}

}  // namespace

// Prepares the line for measuring: no characters, start x 0 and a wide block. The count in chars
// is only a hint for the first allocation.
void ResetPositions(TLine& line, int chars) {
    // Capacity word, start x and one x a character.
    int bytes = 4 * (chars + 2);
    // 320 bytes hold 78 characters. Longer lines start with that and grow in PushPositionGrowing.
    if (bytes > 320)
        bytes = 320;
    if (line.HasNarrowPositions() || line.HasDroppedPositions())
        FreePositions(line);  // measured again from the start: the old x are not kept
    if (!line.Positions || line.Positions[0] < bytes)
        GrowPositions(line, bytes);
    line.CharCount = 0;
    line.Positions[1] = 0;
    // Fresh x values have not been aligned yet, so the mark of an earlier alignment must go.
    line.Flags2 &= static_cast<std::uint16_t>(~kAlignedLine);
}

// Appends the right edge of the next character. The new x is written at word 2 + CharCount, so the
// block needs CharCount + 3 words: with 78 characters that is 324 bytes, which GrowPositions
// rounds to 352, enough for 86. A packed block has a negative first word, fails the size test and
// is widened first.
void PushPositionGrowing(TLine& line, std::int32_t x) {
    const int need = 4 * (line.CharCount + 3);
    if (!line.Positions || line.Positions[0] < need)
        GrowPositions(line, need);
    line.Positions[2 + line.CharCount] = x;
    ++line.CharCount;
}

void NarrowPositions(TLine& line) {
    if (!line.Positions || line.CharCount < 0 || line.HasDroppedPositions())
        return;
    const CompactFit fit = FitOf(line);
    // The byte form is tried first because it takes about one byte a character, against two in the
    // 16-bit form and four in the wide one.
    const PositionForm form = fit.widths8 ? PositionForm::Widths8 : fit.offsets16 ? PositionForm::Offsets16 : PositionForm::Wide;
    const PositionForm now = FormOf(line.Positions);
    // A block kept for measuring gives back its spare room even when the form stays.
    if (form != now && !(form == PositionForm::Wide && now != PositionForm::Wide))
        Repack(line, form);
}

// Starts from the nearest checkpoint at or before i and adds the remaining widths: for i = 37 it
// takes checkpoint 2, the offset at character 32, and adds widths 32 to 36.
std::int32_t ByteFormX(const TLine& line, int i) {
    std::int32_t* positions = line.Positions;
    const int k = i >> 4;
    std::int32_t x = positions[1] + *PackedCheckpoint(positions, k);
    const std::uint8_t* widths = PackedWidths(positions);
    for (int j = k << 4; j < i; ++j)
        x += widths[j];
    return x;
}

// The caller's array must have room for CharCount + 1 values, the end x included.
void CopyX(const TLine& line, std::int32_t* out) {
    RestorePositions(line);
    if (!line.HasBytePositions()) {
        for (int i = 0; i <= line.CharCount; ++i)
            out[i] = line.X(i);
        return;
    }
    // One running sum replaces a checkpoint lookup and up to 15 additions for every character.
    std::int32_t x = line.Positions[1];
    out[0] = x;
    const std::uint8_t* widths = PackedWidths(line.Positions);
    for (int i = 1; i <= line.CharCount; ++i)
        out[i] = x += widths[i - 1];
}

// Writes one x into a packed or dropped line, in place where the form can hold it and otherwise
// after converting the block. Only the x at i may change; all others must read as before.
void SetCompactX(TLine& line, int i, std::int32_t x) {
    if (line.HasDroppedPositions()) {
        RestorePositions(line);
        line.SetX(i, x);
        return;
    }
    std::int32_t* positions = line.Positions;
    const std::int64_t offset = static_cast<std::int64_t>(x) - positions[1];
    if (FormOf(positions) == PositionForm::Offsets16) {
        // Index 0 cannot be set in place: every offset counts from the start x, so changing it
        // would move the whole line.
        if (i > 0 && offset >= INT16_MIN && offset <= INT16_MAX) {
            reinterpret_cast<std::int16_t*>(positions + 2)[i] = static_cast<std::int16_t>(offset);
            return;
        }
        Repack(line, PositionForm::Wide);
        line.Positions[1 + i] = x;
        return;
    }
    // The byte form takes a new end in place (a hyphen's or the kerning's width); any other x
    // changes two widths, or every offset after it, and the line takes the 16-bit form first.
    if (i > 0 && i == line.CharCount) {
        const std::int64_t width = static_cast<std::int64_t>(x) - line.X(i - 1);
        if (width >= 0 && width <= UINT8_MAX && offset >= 0 && offset <= UINT16_MAX) {
            reinterpret_cast<std::uint8_t*>(positions + 2)[i - 1] = static_cast<std::uint8_t>(width);
            // When the end falls on a multiple of 16, its x is read from the checkpoint alone.
            // With 32 characters X(32) adds no widths, so a new width without a new checkpoint
            // would go unnoticed.
            if ((i & 15) == 0)
                *PackedCheckpoint(positions, i >> 4) = static_cast<std::uint16_t>(offset);
            return;
        }
    }
    // The fit is judged on the old positions, before x is set. If x itself does not suit the
    // 16-bit form, setting it there widens the line in a second step.
    Repack(line, FitOf(line).offsets16 ? PositionForm::Offsets16 : PositionForm::Wide);
    line.SetX(i, x);
}

void TLine::ShiftX(int from, int to, std::int32_t shift) {
    RestorePositions(*this);
    if (from == 0 && to >= CharCount && HasNarrowPositions()) {
        Positions[1] += shift;  // the offsets are from the start: the whole line moves with it
        return;
    }
    // Both ends are included, and a to equal to CharCount moves the line's end as well.
    for (int i = from; i <= to; ++i)
        SetX(i, X(i) + shift);
}

// The read path for a line whose positions were dropped: they are restored first and then read in
// the normal way.
std::int32_t DroppedX(const TLine& line, int i) {
    RestorePositions(line);
    return line.X(i);
}

// Gives up the positions if the line can be measured again with the same result, and returns false
// with the line untouched if not. Afterwards the line points to the shared block, which must be
// neither written nor freed.
bool DropPositions(TLine& line) {
    if (!line.Positions || line.HasDroppedPositions() || line.CharCount <= 0 || !line.Par || line.IsDropCap() ||
        (line.Flags & (LineFlag::Segment | LineFlag::ContinuesRow | LineFlag::HorizontalRule | LineFlag::ScaledPicture |
                       LineFlag::Painting)))
        return false;
    const TPar& par = *line.Par;
    TDoc* doc = par.Document();
    // Measured again, a line must meet what it met when it was built: not a paragraph cut at a
    // range's end or wrapped around shapes, nor one outside the main text, whose page fields
    // read the page being laid out.
    if (!doc || (par.flags & (ParFlag::Auxiliary | ParFlag::DropCap | ParFlag::ForcedEnd | ParFlag::LineBuildState)) ||
        par.forcedEndOffset >= 0 || !(par.flags & ParFlag::LaidOut) || par.index < 0 ||
        par.index >= doc->ParagraphCount() || doc->Paragraph(par.index) != &par ||
        doc->GetStoryOfParagraph(par.index) != Story::Main || LineAt(par, line.Index) != &line)
        return false;
    // A full table of start formats hands its last slot to each new format in turn: a line that
    // started in it could not find its format again.
    if (line.Index > 0 && line.StartState >= model::kMaxAttrStates - 1)
        return false;
    FreePositions(line);
    line.Positions = droppedPositions;
    return true;
}

// Gives line the positions of measured and always leaves measured without a block. With equal
// character counts the block simply changes owner, so the byte count stays as it is.
void AdoptPositions(const TLine& line, TLine& measured) {
    TLine& target = const_cast<TLine&>(line);  // only its positions change, for readers of a const line
    if (measured.Positions && measured.CharCount == line.CharCount) {
        FreePositions(target);
        target.Positions = measured.Positions;
        measured.Positions = nullptr;
        return;
    }
    const int n = std::max(0, line.CharCount);
    const int bytes = 4 * (n + 2);
    auto* block = static_cast<std::int32_t*>(std::malloc(static_cast<std::size_t>(bytes)));
    // The measured block is freed before raising so that it does not leak.
    if (!block) {
        FreePositions(measured);
        RaiseOutOfMemory();
    }
    block[0] = bytes;
    // The line keeps its own character count, and x beyond the measured end repeat the last one:
    // if 8 characters were measured for a line of 10, X(9) and X(10) equal the measured X(8). With
    // nothing measured all x are 0.
    for (int i = 0; i <= n; ++i)
        block[1 + i] = measured.Positions && measured.CharCount >= 0 ? measured.X(std::min(i, measured.CharCount)) : 0;
    liveLineBytes += static_cast<std::size_t>(bytes);
    FreePositions(measured);
    FreePositions(target);
    target.Positions = block;
}

void FreeLinePositions(TLine& line) { FreePositions(line); }

namespace {

// Visits the box's own lines first and then those of its sub-boxes, to any depth. Empty slots are
// skipped.
template <typename Visit>
void ForEachBoxLine(TBox& box, Visit visit) {
    for (int i = 0; i < box.LineCount(); ++i)
        if (TLine* line = box.LineAt(i))
            visit(*line);
    for (int i = 0; i < box.Count(); ++i)
        if (TBox* sub = box.SubBox(i))
            ForEachBoxLine(*sub, visit);
}

}  // namespace

void DropBoxPositions(TBox& box) {
    ForEachBoxLine(box, [](TLine& line) { DropPositions(line); });
}

// Must run while the texts are still released: it marks the lines of just those paragraphs, so
// that LetGoBoxTexts later releases these again and leaves the others alone.
void MarkBoxLetGoTexts(TBox& box) {
    ForEachBoxLine(box, [](TLine& line) {
        if (line.Par && line.Par->PlainTextReleased())
            line.Flags2 |= kTextLetGoLine;
    });
}

void LetGoBoxTexts(TBox& box) {
    ForEachBoxLine(box, [](TLine& line) {
        if (!(line.Flags2 & kTextLetGoLine))
            return;
        // The mark is cleared as it is used, so a second call without new marks releases nothing.
        line.Flags2 &= static_cast<std::uint16_t>(~kTextLetGoLine);
        if (line.Par)
            line.Par->ReleasePlainText();
    });
}

TPaginatedLineInfo TPaginatedLineInfo::From(const TLine& line) {
    TPaginatedLineInfo info;
    info.Box = line.Box;
    info.BoxIndex = line.BoxIndex;
    info.Top = line.Top;
    // Flags goes into the low 16 bits and Flags2 into the high 16.
    info.Flags = line.Flags | static_cast<std::uint32_t>(line.Flags2) << 16;
    info.Height = line.Height;
    info.SpaceBefore = line.SpaceBefore;
    info.SpaceAfter = line.SpaceAfter;
    info.LineNumber = line.LineNumber;
    return info;
}

// Sets only the line's side of the link to its box; the box's list of lines is not touched.
void TPaginatedLineInfo::RestoreInto(TLine& line) const {
    line.Box = Box;
    line.BoxIndex = BoxIndex;
    line.Top = Top;
    line.Height = Height;
    line.SpaceBefore = SpaceBefore;
    line.SpaceAfter = SpaceAfter;
    line.LineNumber = LineNumber;
    // Only bits 7 to 11 of the saved Flags come back, and they are added to those the line has
    // now: a saved 0x00011280 contributes 0x0280. The saved Flags2 is not restored.
    line.Flags |= static_cast<std::uint16_t>(Flags & 0x0F80u);
}

CharFormat& CurrentState() { return currentState; }

std::uint16_t InternAttributeState(TDoc& document, const CharFormat& state) {
    return static_cast<std::uint16_t>(model::InternAttrState(document, state));
}

// Interned states hold sizes in layout units, while the caller gets half-points: a stored size of
// -256 comes back as 24. An unknown index yields the default format, unconverted.
void RestoreAttributeState(TDoc& document, std::uint16_t index, CharFormat& out) {
    if (!model::GetAttrState(document, index, out)) {
        out = DefaultCharFormat();
        return;
    }
    out[CharSlot::Size] = Unzoom(out[CharSlot::Size]);
    // Zero and negative kerning are passed on as they are, since Unzoom would drop the sign.
    if (out[CharSlot::Kerning] > 0)
        out[CharSlot::Kerning] = Unzoom(out[CharSlot::Kerning]);
}

// Whether the line's characters are all still in its paragraph's text: a line laid out before
// an edit shortened the paragraph (one the next layout pass has not reached yet) reads nothing
// past the text's end.
bool LineWithinText(const TLine& line) {
    return line.CharCount > 0 && line.Par && line.CharOffset >= 0 && line.CharOffset + line.CharCount <= line.Par->Length();
}

bool IsLineEndedByBreak(const TLine& line) {
    if (!LineWithinText(line))
        return false;
    const std::uint8_t last = line.CharAt(line.CharCount - 1);
    if (last == CharCode::ColumnBreak || last == CharCode::LineBreak || last == CharCode::PageBreak)
        return true;
    // A page break may be followed by one more character on its line, such as the paragraph's end
    // mark.
    return line.CharCount > 1 && line.CharAt(line.CharCount - 2) == CharCode::PageBreak;
}

// Narrower than IsLineEndedByBreak in that a plain line break does not count, and wider in that
// some section breaks do.
bool IsLineEndedByForcedBreak(const TLine& line) {
    if (!LineWithinText(line))
        return false;
    const std::uint8_t last = line.CharAt(line.CharCount - 1);
    if (last == CharCode::ColumnBreak || last == CharCode::PageBreak)
        return true;
    if (line.CharCount > 1 && line.CharAt(line.CharCount - 2) == CharCode::PageBreak)
        return true;
    if (last == CharCode::SectionBreak) {
        TSection* section = line.Par->GetSectionMark();
        // A missing section mark counts as kind 0, which does not force a break.
        const int kind = section ? section->format.breakKind : 0;
        return kind >= 1 && kind <= 3;
    }
    return false;
}

bool IsLoneBreakLine(const TLine& line) { return line.CharCount == 1 && IsLineEndedByForcedBreak(line); }

namespace {

// Only column and page breaks stand among the paragraph's characters [from, to).
bool OnlyBreaksBetween(const TPar& par, int from, int to) {
    // An empty range gives true, so a line at offset 0 always starts the text. The range is not
    // checked against the length; callers must stay within the text.
    const std::uint8_t* text = par.PlainText().Data();
    for (int i = from; i < to; ++i)
        if (text[i] != CharCode::ColumnBreak && text[i] != CharCode::PageBreak)
            return false;
    return true;
}

}  // namespace

bool LineStartsParagraphText(const TLine& line) { return OnlyBreaksBetween(*line.Par, 0, line.CharOffset); }

bool LineCarriesListNumber(const TLine& line) {
    const TPar* number = line.Par->HasNumberText() ? line.Par->ListNumberParagraph() : nullptr;
    // The number paragraph's own end mark does not count as text.
    if (!number || number->Length() <= 1)
        return false;
    // If the paragraph begins with a page break on a line of its own, that line is passed over and
    // the next one, at offset 1, carries the number.
    return LineStartsParagraphText(line) && !IsLoneBreakLine(line) && !line.IsDropCap();
}

bool IsFirstTextLine(const TLine& line) {
    if (line.IsDropCap() || IsLoneBreakLine(line))
        return false;
    // The drop cap's letters stand on their own line before the text.
    const TLine* first = LineAt(*line.Par, 0);
    // The drop cap's letters are skipped in the check, so after a one-letter drop cap the line at
    // offset 1 is the first text line.
    const int start = first && first != &line && first->IsDropCap() ? first->CharCount : 0;
    return OnlyBreaksBetween(*line.Par, start, line.CharOffset);
}

bool IsLineBesideDropCap(const TLine& line) {
    const TLine* dropCap = LineAt(*line.Par, 0);
    if (line.IsDropCap() || line.Index < 1 || !dropCap || !dropCap->IsDropCap())
        return false;
    const TField* object = GetDropCapObject(*line.Par);
    const int spanned = object && object->dropCap ? std::max(1, object->dropCap->lines) : 1;
    return line.Index <= spanned;
}

bool IsScaledPictureLineInMainText(const TLine& line, const TBox* box) {
    TDoc* doc = line.Par->Document();
    const int par = line.Par->index;
    // The index must still lead back to this very paragraph, otherwise the table and story lookups
    // would answer for another one.
    if (!(line.Flags & LineFlag::ScaledPicture) || !doc || par < 0 || par >= doc->ParagraphCount() ||
        doc->Paragraph(par) != line.Par || doc->IsInTable(par) || doc->GetStoryOfParagraph(par) != Story::Main)
        return false;
    const TBox* column = EnclosingColumn(const_cast<TBox*>(box));
    return !column || column->ColumnIndex == 255;
}

std::int32_t GetLineShownHeight(const TLine& line) {
    // A drop cap fills its box, so its height is the box's height less the top and bottom insets.
    if (line.IsDropCap() && line.Box)
        return line.Box->Height() - line.Box->Insets.top - line.Box->Insets.bottom;
    return line.Height;
}

int GetLinePixelHeight(const TLine& line) {
    const TDoc* doc = line.Par->Document();
    if (!doc)
        return std::max(1, GetLineShownHeight(line));
    int height = doc->TwipsToPixelsY(GetLineShownHeight(line));
    // The next line of the box may belong to the next paragraph: rounding must leave no gap
    // between the two either.
    const TBox* box = line.Box;
    // The slot is compared with the line itself, because an outdated BoxIndex would lead to the
    // wrong neighbour.
    if (!line.IsDropCap() && box && box->Lines && line.BoxIndex < box->LineCount() && box->LineAt(line.BoxIndex) == &line) {
        for (int i = line.BoxIndex + 1; i < box->LineCount(); ++i) {
            const TLine* next = box->LineAt(i);
            // Later segments of a row in the same paragraph do not lie below this line, so the
            // search goes on to the next row.
            if (!next || (next->Par == line.Par && (next->Flags & LineFlag::Segment) && !(next->Flags & LineFlag::FirstSegment)))
                continue;
            // Top and height are converted separately and may round apart: with a top at pixel 10,
            // a height of 16 and the next top at 27, the line ends at 26 and gets one more pixel.
            if (doc->TwipsToPixelsY(next->Top) > doc->TwipsToPixelsY(line.Top) + height)
                ++height;
            break;
        }
    }
    return std::max(1, height);
}

// Returns the character edge nearest to x. The scan takes the first edge at or beyond x and steps
// back if the one before is strictly closer: between edges at 30 and 40, 34 goes to 30 and 35 to
// 40.
int CharIndexAtX(const TLine& line, std::int32_t x) {
    // A place inside a cluster shares its x with the cluster's end: take the end.
    auto clusterEdge = [&](int i) {
        return ClusterEnd(*line.Par, line.CharOffset + i, line.CharOffset + line.CharCount - 1) - line.CharOffset;
    };
    for (int i = 0; i < line.CharCount; ++i) {
        const std::int32_t at = line.X(i);
        if (at >= x) {
            if (i > 0 && x - line.X(i - 1) < at - x)
                return clusterEdge(i - 1);
            return clusterEdge(i);
        }
    }
    // Beyond the left edge of the last character the result is the line's end, except on the
    // paragraph's last line, where it stays in front of the end mark.
    const bool last = line.CharOffset + line.CharCount >= line.Par->Length();
    return last && line.CharCount > 0 ? line.CharCount - 1 : line.CharCount;
}

// Finds the characters first to last, both included, that a horizontal span covers, in either
// direction. With edges at 0, 10, 20 and 30, a span from 4 to 16 snaps to 0 and 20 and gives
// characters 0 and 1; one from 11 to 14 snaps to 10 twice and gives none.
bool CharsInXSpan(const TLine& line, std::int32_t left, std::int32_t right, int& first, int& last) {
    first = last = 0;
    if (left == right || line.CharCount <= 0)
        return false;
    if (left > right)
        std::swap(left, right);
    const bool endMark = line.CharOffset + line.CharCount >= line.Par->Length();
    const int edges = line.CharCount - (endMark ? 1 : 0);  // last edge a span may end at
    // Nearest edge in [0, edges]; ties go to the earlier edge.
    auto nearestEdge = [&](std::int32_t x) {
        int edge = 0;
        while (edge < edges && line.X(edge + 1) < x)
            ++edge;
        if (edge < edges && line.X(edge + 1) - x < x - line.X(edge))
            ++edge;
        return edge;
    };
    const int start = nearestEdge(left);
    const int end = nearestEdge(right);
    if (end <= start)
        return false;
    first = start;
    last = end - 1;
    return true;
}

namespace {

// Whether range shares at least one character with the line's characters.
bool RangeMeetsLine(const DocRange& range, const TLine& line) {
    DocRange text;
    MakeDocRange(line.Par->index, line.CharOffset, line.Par->index, line.CharOffset + line.CharCount, text);
    return IntersectRanges(nullptr, range, text);
}

}  // namespace

// Sets first and last to indices into the selection's ranges, not to characters. Both are -1 when
// the result is false.
bool LineSelectionRanges(const TLine& line, int& first, int& last) {
    first = last = -1;
    const TDoc* doc = line.Par->Document();
    const TCompoundFragment* selection = doc ? doc->selection : nullptr;
    if (!selection || selection->Count() <= 0)
        return false;
    const int paragraph = line.Par->index;
    // The ranges are sorted and disjoint: find one that reaches the paragraph.
    int low = 0, high = selection->Count() - 1, found = -1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const DocRange& range = selection->GetRange(mid);
        if (range.end.paragraph < paragraph)
            low = mid + 1;
        else if (range.start.paragraph > paragraph)
            high = mid - 1;
        else {
            found = mid;
            break;
        }
    }
    if (found < 0)
        return false;
    // Several ranges may lie in the paragraph; widen to all of them, then keep those on the line.
    int lo = found, hi = found;
    while (lo > 0 && selection->GetRange(lo - 1).end.paragraph >= paragraph)
        --lo;
    while (hi + 1 < selection->Count() && selection->GetRange(hi + 1).start.paragraph <= paragraph)
        ++hi;
    for (int i = lo; i <= hi; ++i) {
        if (!RangeMeetsLine(selection->GetRange(i), line))
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    return first >= 0;
}

// Adds the text ranges of the notes referred to on this line, either footnotes or endnotes, to
// fragment. A null fragment is replaced by an acquired one, which is returned even if no note was
// found.
TCompoundFragment* CollectNoteRefs(const TLine& line, bool endnotes, TCompoundFragment* fragment) {
    if (!fragment)
        fragment = AcquireFragment();
    TDoc* doc = line.Par->Document();
    if (!doc)
        return fragment;
    // A drop cap's text line also owns the marks in front of it, inside the drop-cap line.
    const TLine* dropCap = line.Index == 1 ? LineAt(*line.Par, 0) : nullptr;
    const bool fromStart = dropCap && dropCap->IsDropCap();
    const int begin = fromStart ? 0 : line.StreamOffset;
    const int end = line.StreamOffset + line.StreamLength;
    const std::uint8_t* data = line.Par->Stream().Data();
    // A line laid out before its paragraph was shortened may reach past the stream, so the end is
    // limited to what is there.
    const int size = std::min(end, line.Par->Stream().Size());
    for (int pos = begin; pos < size;) {
        const int length = StreamItemLength(data, pos, size);
        // An item without a length would keep the loop in place for ever.
        if (length <= 0)
            break;
        if (data[pos] == 0 && length == kTagSize && TagTypeAt(data, pos) == TagType::ObjectStart) {
            const TField* mark = FieldFromHandle(TagValueAt(data, pos));
            DocRange body;
            if (mark && mark->kind == FieldKind::NoteReference && (mark->endnote != 0) == endnotes && mark->linked &&
                DocObjectRange(*doc, mark->linked->Handle(), body)) {
                // An empty fragment has its first range overwritten. After that, a body that
                // begins in the paragraph right after the last range extends it: paragraphs 4 to 5
                // followed by 6 become one range from 4 to 6.
                if (IsFragmentEmpty(fragment))
                    fragment->GetRange(0) = body;
                else if (body.start.paragraph == fragment->Last().end.paragraph + 1)
                    fragment->Last().end = body.end;
                else
                    InsertFragmentRange(*fragment, fragment->Count(), body);
            }
        }
        pos += length;
    }
    return fragment;
}

// Null for an index outside the list or a paragraph without lines, so callers can ask for a
// neighbour without checking bounds.
TLine* LineAt(const TPar& par, int index) {
    TList* lines = par.Lines();
    return lines && index >= 0 && index < lines->Count() ? lines->GetAs<TLine>(index) : nullptr;
}

// Segments of a row are neighbours in the list and share its Row value: with rows 0, 1, 1, 1, 2,
// index 2 gives 1 here and 3 in LastSegmentOfRow. An index without a line is returned unchanged.
int FirstSegmentOfRow(const TPar& par, int index) {
    const TLine* line = LineAt(par, index);
    if (!line)
        return index;
    while (index > 0 && LineAt(par, index - 1)->Row == line->Row)
        --index;
    return index;
}

int LastSegmentOfRow(const TPar& par, int index) {
    const TLine* line = LineAt(par, index);
    if (!line)
        return index;
    while (LineAt(par, index + 1) && LineAt(par, index + 1)->Row == line->Row)
        ++index;
    return index;
}

}  // namespace layout
