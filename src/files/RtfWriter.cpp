/*
 * Writes a document, or a range of it, as RTF through the output buffer of a save frame. WriteRtf
 * settles the range and the modes, writes the header and its tables, and hands the body to
 * WriteBody, which goes paragraph by paragraph through ParagraphWriter. The shared RtfWriteContext
 * holds the paragraph and character formatting a reader has reached at this point of the output.
 * Each format writer compares the wanted values with that state, writes the difference, and it or
 * its caller then records the new state. So code that writes a reset or closes a group must put
 * the recorded state back in step, or later formatting is wrongly left out.
 */
#include "files/RtfWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "files/RtfWriterTables.h"
#include "framework/CodePages.h"
#include "framework/base/StdColors.h"
#include "model/Borders.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Styles.h"
#include "model/TabStops.h"
#include "model/Tables.h"
#include "platform/Nls.h"

namespace files {

using model::CharFormat;
namespace CharSlot = model::CharSlot;
using model::GetParFormatAttr;
namespace ParAttr = model::ParAttr;
using model::ParFormat;
namespace TagType = model::TagType;
using model::TDoc;
using model::TPar;

namespace {

// The number a note's mark shows in the note's text: that of the note whose body or number
// object starts last before the mark (at stream position before).
std::u16string NoteMarkText(const TPar& par, int before) {
    // Each note object met before the mark may replace the text, so the last one stands at the
    // end. An object that has no number, neither through its linked reference nor of its own,
    // leaves the text of an earlier one in place.
    std::u16string text;
    model::ForEachParagraphTag(par, [&](int pos, int, int type, std::uint32_t value) {
        if (pos >= before)
            return false;
        if (type != TagType::ObjectStart)
            return true;
        const model::TField* field = model::FieldFromHandle(value);
        if (!field || (field->kind != model::FieldKind::NoteBody && field->kind != model::FieldKind::NoteNumber))
            return true;
        // The number of the linked reference in the main text goes before the object's own
        // numberText, which serves only when no note reference is linked.
        if (field->linked && field->linked->kind == model::FieldKind::NoteReference)
            text = field->linked->numberText;
        else if (!field->numberText.empty())
            text = field->numberText;
        return true;
    });
    return text;
}

// Counts nested internal saves for the whole program, not for one context. Begin and end calls
// must pair up; an end too many leaves it at zero.
int internalSaveCount = 0;

// Passes the bytes on without looking at pendingDelimiter. A caller whose text starts with a
// letter, digit or space must first write the space that closes a preceding control word.
void Out(RtfWriteContext& wc, std::string_view text) { WriteOutputBytes(text.data(), text.size(), wc.frame); }

// "\word" into out; returns the length.
int PutWord(char* out, int index) {
    // The length comes from the keyword table, and no terminating zero is added, so callers must
    // use the returned length. The caller's buffer has to hold the backslash, the word and
    // whatever it puts around them; "par" gives 4.
    const int length = RtfKeywordLength(index);
    out[0] = '\\';
    std::memcpy(out + 1, RtfKeywordTable[index], static_cast<std::size_t>(length));
    return length + 1;
}

// The length is tested first, so an empty paragraph's text is not touched. A paragraph with a row
// end next to other characters does not count.
bool IsRowEndParagraph(const TPar& par) {
    return par.Length() == 1 && par.PlainText().Data()[0] == model::CharCode::RowEnd;
}

// Just the value 1 counts as being in a table; an unset or mixed value does not.
bool RtfWriterInTable(const ParFormat& format) { return GetParFormatAttr(format, ParAttr::InTable) == 1; }

// Stops at the first row-end tag with a nonzero handle. The result is 0 when the paragraph has
// none, and WriteRowDefinition then depends on the lookup of that handle giving no row.
std::uint32_t RowHandleOf(const TPar& par) {
    std::uint32_t handle = 0;
    model::ForEachParagraphTag(par, [&](int, int, int type, std::uint32_t value) {
        if (type == TagType::RowEnd)
            handle = value;
        return handle == 0;
    });
    return handle;
}

// Adds one for each cell-end character. Summed over the paragraphs before a position in a row,
// this gives the index of the cell at that position, since a cell may span several paragraphs.
int CountCellEnds(const TPar& par) {
    int count = 0;
    for (int i = 0; i < par.Length(); ++i)
        count += par.PlainText().Data()[i] == model::CharCode::CellEnd;
    return count;
}

// Values without a case of their own, 5 and 8 among them, go out as the long thick dash, so an
// unknown underline still shows as some underline. Zero is written as a word too, because it has
// to switch off an underline already in force.
int UnderlineWord(std::int32_t value) {
    using namespace RtfKw;
    switch (value) {
    case 0: return kUlnone;
    case 1: return kUl;
    case 2: return kUlw;
    case 3: return kUldb;
    case 4: return kUld;
    case 6: return kUlth;
    case 7: return kUldash;
    case 9: return kUldashd;
    case 10: return kUldashdd;
    case 11: return kUlwave;
    case 20: return kUlthd;
    case 23: return kUlthdash;
    case 25: return kUlthdashd;
    case 26: return kUlthdashdd;
    case 27: return kUlhwave;
    case 39: return kUlldash;
    case 43: return kUluldbwave;
    default: return kUlthldash;
    }
}

int BorderStyleWord(std::int32_t style) {
    using namespace RtfKw;
    // Indexed by border style, 0 to 27: style 3 gives kBrdrdb, while 0, 1 and 4 share the plain
    // single line. A new style must be added at its own index.
    static const int words[] = {kBrdrs, kBrdrs, kBrdrth, kBrdrdb, kBrdrs, kBrdrhair, kBrdrdot, kBrdrdash,
                                kBrdrdashd, kBrdrdashdd, kBrdrtriple, kBrdrtnthsg, kBrdrthtnsg, kBrdrtnthtnsg,
                                kBrdrtnthmg, kBrdrthtnmg, kBrdrtnthtnmg, kBrdrtnthlg, kBrdrthtnlg, kBrdrtnthtnlg,
                                kBrdrwavy, kBrdrwavydb, kBrdrdashsm, kBrdrdashdotstr, kBrdremboss, kBrdrengrave,
                                kBrdroutset, kBrdrinset};
    // This test has to come first: the table holds no word for an absent border, and both it and
    // the range test below would turn one into a visible line. Styles outside the table, such as
    // 28, become a single line.
    if (style == model::kBorderNone)
        return kBrdrnone;
    if (style < 0 || style >= static_cast<std::int32_t>(std::size(words)))
        return kBrdrs;
    return words[style];
}

// Nothing to say for a border that is absent.
bool HasBorder(const model::Border& border) {
    // Style 0 counts as absent here although BorderStyleWord would give it a single line, so
    // callers that must not draw such a border have to ask this first.
    return border.style != model::kBorderNone && border.style != 0 && border.style != model::kMixed;
}

// A shading pattern over a row's or cell's fill: its colour (automatic when not given) and
// its strength in hundredths of a percent.
void WriteRtfPattern(RtfWriteContext& wc, COLORREF color, std::int32_t percent, int colorWord, int percentWord) {
    // Without a pattern neither word is written, not even the colour. The fill itself is written
    // separately by the caller.
    if (!model::HasShadingPattern(percent))
        return;
    if (color != model::kAutoColor && color != model::kUnsetColor)
        WriteRtfNumber(wc, colorWord, wc.frame.ColorNumber(color));
    WriteRtfNumber(wc, percentWord, percent);
}

bool IsStandardHighlight(std::uint32_t color) {
    // Entry 0 is passed over, so its colour does not count as a highlight. WriteRtfCharAttr uses
    // the answer to choose between a highlight number and a background colour.
    for (std::size_t i = 1; i < StandardColors.size(); ++i)
        if (StandardColors[i] == color)
            return true;
    return false;
}

// The slots a run of attribute tags starting at pos sets, applied to chars; returns the position
// after the run.
int ApplyAttributeRun(const std::uint8_t* data, int pos, int size, CharFormat& chars, std::uint32_t* slots) {
    // A tag is a zero byte, a type byte and a value; types up to LastAttribute are at the same
    // time the slot numbers in CharFormat. The size test keeps a cut-off tag at the end of the
    // stream from being read.
    while (pos + model::kTagSize <= size && data[pos] == 0 && data[pos + 1] <= TagType::LastAttribute) {
        const int slot = data[pos + 1];
        chars[slot] = static_cast<std::int32_t>(model::TagValueAt(data, pos));
        // One bit per slot, so slot numbers must stay below 32. FindUndoingRun compares two such
        // masks; callers that need no mask pass null.
        if (slots)
            *slots |= 1u << slot;
        pos += model::kTagSize;
    }
    return pos;
}

// Compares the bytes of the two formats, which holds as long as CharFormat is a flat set of slots
// with no pointers or padding.
bool CharsEqual(const CharFormat& a, const CharFormat& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Where a run of attribute tags at pos is exactly undone by the next run with only text and
// character tags between them, at most charsLeft characters on: the position of the undoing
// run, else -1.
int FindUndoingRun(const std::uint8_t* data, int pos, int size, int charsLeft, const CharFormat& before) {
    // Suppose bold is off and the stream has bold on, "abc", bold off. The first run makes inside
    // bold, three characters are counted, and the second run brings the format back to before, so
    // the position of the bold-off tag is returned. The caller can then write the middle as a
    // group and needs no words to switch bold off.
    CharFormat inside = before;
    std::uint32_t changed = 0;
    int p = ApplyAttributeRun(data, pos, size, inside, &changed);
    // A run that only repeats values already in force would give a group with nothing to undo.
    if (CharsEqual(inside, before))
        return -1;
    int chars = 0;
    while (p < size) {
        if (data[p] != 0) {
            const int length = model::StreamItemLength(data, p, size);
            chars += length;
            p += length;
            continue;
        }
        if (p + model::kTagSize > size)
            return -1;
        const int type = data[p + 1];
        if (type <= TagType::LastAttribute)
            break;
        // Any tag that is neither formatting nor a character, such as an object start, rules the
        // group out, so the pair of braces cannot straddle the start or end of an object.
        if (!model::TagInSet(model::kCharacterTags, type))
            return -1;
        ++chars;
        p += model::kTagSize;
    }
    // The undoing run must lie inside the range being written and must exist: reaching the end of
    // the stream means that the formatting was not undone in this paragraph.
    if (chars == 0 || chars > charsLeft || p >= size)
        return -1;
    CharFormat after = inside;
    std::uint32_t undone = 0;
    ApplyAttributeRun(data, p, size, after, &undone);
    // The second run must restore the full earlier format and may touch no slot that the first one
    // left alone. If the first run sets bold and the second clears bold and also sets italic, the
    // answer is -1, even where italic keeps its old value.
    if (!CharsEqual(after, before) || (undone & ~changed) != 0)
        return -1;
    return p;
}

// The row-end paragraph of the row that holds paragraph; -1 when the table stops short of it.
int FindRowEnd(const TDoc& doc, int paragraph, int last) {
    // The search begins with the paragraph itself, so a row-end paragraph finds itself. The
    // row-end test comes before the in-table test, and the first paragraph outside a table ends
    // the search.
    for (int q = paragraph; q <= last; ++q) {
        const TPar& par = *doc.Paragraph(q);
        if (IsRowEndParagraph(par))
            return q;
        if (!RtfWriterInTable(par.format))
            return -1;
    }
    return -1;
}

// Writes one paragraph, or the part of it between two character offsets. While walking the stream
// it keeps the formatting that the model asks for in cur_, and wc_.chars holds what the reader
// has; Sync writes the difference just before something that shows it. The object lives for a
// single Write call.
class ParagraphWriter {
public:
    // A negative end means the end of the paragraph. Write brings both offsets into range, so they
    // are not checked here.
    ParagraphWriter(RtfWriteContext& wc, int index, int start, int end)
        : wc_(wc), index_(index), par_(*wc.doc.Paragraph(index)), start_(start), end_(end) {}

    void Write();

private:
    void WriteRowDefinition();
    void WriteDropCapFrame();
    void WriteListText();
    void WriteText();
    // Has to run before each piece of output that takes character formatting, because a change in
    // cur_ alone writes nothing. Several changes in a row thus cost only the words for the final
    // values.
    void Sync() { WriteRtfCharState(wc_, cur_); }
    // A note waiting in the context goes out right after the next character written, and for that
    // reason WriteTextRun goes one character at a time while a note is pending.
    void AfterCharacter() {
        if (wc_.pendingNote)
            WriteRtfNote(wc_);
    }
    void WriteTextRun(const std::uint8_t* bytes, int count);
    void WriteSpecial(std::uint32_t code);
    void WriteTag(int type, std::uint32_t value);
    void EndDropCap();
    // The formatting of the first character after the tag being written.
    CharFormat FirstResultChars() const;

    RtfWriteContext& wc_;
    int index_;
    TPar& par_;
    // After the clamping in Write the range is start_ up to but not including end_, counted in
    // characters of the paragraph and not in bytes of the stream.
    int start_;
    int end_;
    // The formatting in force at the current stream position, built up from the attribute tags
    // passed so far.
    CharFormat cur_{};
    int tagPos_ = 0;  // of the tag being written
};

void ParagraphWriter::Write() {
    // The stream is normalized before its length is taken, because the offsets and positions used
    // below must refer to the final stream. This may change the paragraph in the document.
    model::NormalizeParagraphStream(par_);
    wc_.paragraph = index_;
    const int length = par_.Length();
    if (end_ < 0 || end_ > length)
        end_ = length;
    // The start is held to the end, so an inverted range comes out empty: start 12 with end 10
    // becomes 10 to 10.
    start_ = std::clamp(start_, 0, end_);
    const bool dropCap = (par_.flags & model::ParFlag::DropCap) != 0 && !wc_.inListText;
    if (dropCap) {
        WriteDropCapFrame();
    } else if (wc_.tableOutput && RtfWriterInTable(par_.format) && !wc_.inListText) {
        // A row begins at the document's first paragraph, after a paragraph outside tables, or
        // after a row end. A range that begins in the middle of a row needs a definition as well,
        // which is why its first paragraph is also accepted below.
        const bool firstOfRow = index_ == 0 || !RtfWriterInTable(wc_.doc.Paragraph(index_ - 1)->format) ||
                                IsRowEndParagraph(*wc_.doc.Paragraph(index_ - 1));
        if (firstOfRow || index_ == wc_.firstParagraph) {
            TDoc& doc = wc_.doc;
            if (FindRowEnd(doc, index_, doc.ParagraphCount() - 1) >= 0) {
                WriteRowDefinition();
            } else {
                // These table paragraphs have no row end, so no row can be defined for them. The
                // whole stretch is noted as loose: RtfParagraphFormat then takes it out of the
                // table and WriteTag turns its cell ends into paragraph ends. If paragraphs 5 to 7
                // are such a stretch, looseFirst is 5 and looseLast is 7.
                wc_.looseFirst = wc_.looseLast = index_;
                while (wc_.looseLast + 1 < doc.ParagraphCount() && RtfWriterInTable(doc.Paragraph(wc_.looseLast + 1)->format))
                    ++wc_.looseLast;
            }
        }
    }
    if (!wc_.inListText && par_.HasNumberText())
        WriteListText();
    if (!dropCap) {
        // A list paragraph with a hanging indent needs a stop where its text begins, after the
        // number. With a left indent of 720, a first indent of -360 and no stop at 720, the value
        // 720 is passed on as an extra list tab; a stop that is already there is not doubled.
        std::int32_t listTab = 0;
        const std::int32_t first = GetParFormatAttr(par_.format, ParAttr::FirstIndent);
        const std::int32_t left = GetParFormatAttr(par_.format, ParAttr::LeftIndent);
        if (GetParFormatAttr(par_.format, ParAttr::List) != 0 && first < 0 && left > 0 && first != model::kMixed) {
            const model::TTabTable* tabs = model::TabManager().GetTabTable(GetParFormatAttr(par_.format, ParAttr::Tabs));
            if (!tabs || !model::HasTabStop(*tabs, left))
                listTab = left;
        }
        // A false result means that the format already equals the recorded state, so wc_.par needs
        // no update in that case.
        const ParFormat format = RtfParagraphFormat(wc_, index_);
        if (WriteRtfParFormat(wc_, format, wc_.par, listTab))
            wc_.par = format;
    }
    WriteText();
    // A paragraph cut short (the last of a note, a range ending inside it) goes on in the
    // group around it; a line break there would only be noise.
    if (!wc_.raw && end_ == length)
        WriteRtfLineBreak(wc_);
}

// Writes the row properties and then the cells from the current one to the last one in the range.
// A range can begin or end inside a row, and the definition must match the cells that really
// follow, or the text would land in the wrong columns.
void ParagraphWriter::WriteRowDefinition() {
    TDoc& doc = wc_.doc;
    const int rowEnd = FindRowEnd(doc, index_, doc.ParagraphCount() - 1);
    if (rowEnd < 0)
        return;
    const model::TTableRow* row = model::TableRowFromHandle(RowHandleOf(*doc.Paragraph(rowEnd)));
    if (!row)
        return;
    const model::TableRowRecord& r = row->record;
    const int cells = row->CellCount();
    int rowStart = index_;
    // Goes back to the row's first paragraph and counts the cell ends up to the current one, which
    // gives the index of the cell where writing begins.
    while (rowStart > 0 && RtfWriterInTable(doc.Paragraph(rowStart - 1)->format) && !IsRowEndParagraph(*doc.Paragraph(rowStart - 1)))
        --rowStart;
    int firstCell = 0;
    for (int q = rowStart; q < index_; ++q)
        firstCell += CountCellEnds(*doc.Paragraph(q));
    int lastCell = cells - 1;
    // True when the row lies fully inside the range and the range does not start partway into the
    // row's first paragraph. Just such a row keeps its preferred width, which would not fit a row
    // reduced to some of its cells.
    const bool whole = rowStart >= wc_.firstParagraph && rowEnd <= wc_.lastParagraph &&
                       (rowStart > wc_.firstParagraph || wc_.firstOffset == 0);
    if (index_ == rowEnd) {
        firstCell = 0;  // a row reached only through its end
    } else if (rowEnd > wc_.lastParagraph) {
        // Finds the cell in which the range ends. If writing begins in cell 1 of four and one cell
        // end lies before the last paragraph, cell becomes 2 and cells 1 and 2 are defined.
        int cell = firstCell;
        for (int q = index_; q < wc_.lastParagraph; ++q)
            cell += CountCellEnds(*doc.Paragraph(q));
        lastCell = std::min(cell, cells - 1);
    }
    // Guards against more cell ends in the text than the row record has cells. For a row without
    // cells this gives 0 while lastCell is -1, so the cell loop does not run.
    firstCell = std::min(firstCell, std::max(cells - 1, 0));
    using namespace RtfKw;
    // This word resets the reader's row to its defaults, so it must come before all the other row
    // and cell words; properties equal to the defaults can then be left out.
    WriteRtfControlWord(wc_, kTrowd);
    if (r.headerRow)
        WriteRtfControlWord(wc_, kTrhdr);
    if (r.cannotSplit)
        WriteRtfControlWord(wc_, kTrkeep);
    if (r.alignment == 1 || r.alignment == 2)
        WriteRtfControlWord(wc_, r.alignment == 1 ? kTrqc : kTrqr);
    WriteRtfNumber(wc_, kTrgaph, r.margins[0]);
    WriteRtfNumber(wc_, kTrleft, r.left);
    if (r.height != 0)
        WriteRtfNumber(wc_, kTrrh, r.height);
    if (whole && r.preferredWidth > 0) {
        // The unit goes with the width that follows: unit 2 makes the reader take the number as a
        // share of the available width and not as twips.
        WriteRtfCommandString(wc_, "\\trftsWidth2");
        WriteRtfNumber(wc_, kTrwwidth, r.preferredWidth);
    }
    if (r.shading != model::kAutoColor)
        WriteRtfNumber(wc_, kTrcbpat, wc_.frame.ColorNumber(r.shading));
    WriteRtfPattern(wc_, r.patternColor, r.shadingPercent, kTrcfpat, kTrshdng);
    const int rowSides[6][2] = {{model::RowSide::Top, kTrbrdrt},    {model::RowSide::Left, kTrbrdrl},
                                {model::RowSide::Bottom, kTrbrdrb}, {model::RowSide::Right, kTrbrdrr},
                                {model::RowSide::InsideHorizontal, kTrbrdrh}, {model::RowSide::InsideVertical, kTrbrdrv}};
    // Remembered for the cells below: a cell side without a border has to be spelled out only when
    // the row has borders that the cell would take over.
    bool rowBorders = false;
    for (const auto& side : rowSides)
        if (HasBorder(r.borders[side[0]])) {
            WriteRtfBorder(wc_, side[1], r.borders[side[0]], false);
            rowBorders = true;
        }
    static const int padWords[4][2] = {{kTrpaddfb, kTrpaddb}, {kTrpaddfl, kTrpaddl}, {kTrpaddfr, kTrpaddr}, {kTrpaddft, kTrpaddt}};
    // The words go bottom, left, right, top, while margins are stored left, top, right, bottom;
    // this array maps one order to the other. The first word of each pair gives the unit, 3 for
    // twips, and the second the amount.
    static const int padIndex[4] = {3, 0, 2, 1};
    for (int i = 0; i < 4; ++i) {
        WriteRtfNumber(wc_, padWords[i][0], 3);
        WriteRtfNumber(wc_, padWords[i][1], r.margins[padIndex[i]]);
    }
    // When leading cells are left out, the remaining right edges move left by the width of those
    // cells. With left at 100, cell 0 ending at 2100 and cell 1 at 4100, a definition that begins
    // with cell 1 has a shift of 2000 and writes 2100 for its edge.
    const std::int32_t shift = firstCell > 0 ? r.cells[firstCell - 1].right - r.left : 0;
    for (int i = firstCell; i <= lastCell && i < cells; ++i) {
        const model::TableCell& cell = r.cells[i];
        // A cell marked both ways is written as the start of the merge, since the start is tested
        // first.
        if (cell.mergeStart)
            WriteRtfControlWord(wc_, kClvmgf);
        else if (cell.merged)
            WriteRtfControlWord(wc_, kClvmrg);
        if (cell.relativeWidth)
            WriteRtfControlWord(wc_, kClrltvwdth);
        const int sides[4][2] = {{model::CellSide::Top, kClbrdrt}, {model::CellSide::Left, kClbrdrl},
                                 {model::CellSide::Bottom, kClbrdrb}, {model::CellSide::Right, kClbrdrr}};
        // A side without a border says so when the row has borders, which it would take else.
        for (const auto& side : sides)
            if (HasBorder(cell.borders[side[0]]) || (rowBorders && cell.borders[side[0]].style == model::kBorderNone))
                WriteRtfBorder(wc_, side[1], cell.borders[side[0]], false);
        // Margins marked kMarginFromRow are left to the row's own. As soon as one side differs,
        // the four unit words are written, though amounts go out just for the sides that have
        // their own.
        if (cell.margins[0] != model::kMarginFromRow || cell.margins[1] != model::kMarginFromRow ||
            cell.margins[2] != model::kMarginFromRow || cell.margins[3] != model::kMarginFromRow) {
            const int pads[4][2] = {{kClpadl, 0}, {kClpadt, 1}, {kClpadb, 3}, {kClpadr, 2}};
            for (const auto& pad : pads)
                if (cell.margins[pad[1]] != model::kMarginFromRow)
                    WriteRtfNumber(wc_, pad[0], cell.margins[pad[1]]);
            for (const int unit : {kClpadfl, kClpadft, kClpadfb, kClpadfr})
                WriteRtfNumber(wc_, unit, 3);
        }
        if (cell.verticalAlign == 1 || cell.verticalAlign == 2)
            WriteRtfControlWord(wc_, cell.verticalAlign == 1 ? kClvertalc : kClvertalb);
        if (cell.shading != model::kAutoColor)
            WriteRtfNumber(wc_, kClcbpat, wc_.frame.ColorNumber(cell.shading));
        WriteRtfPattern(wc_, cell.patternColor, cell.shadingPercent, kClcfpat, kClshdng);
        // The right edge closes the definition of a cell: the words before it belong to this cell
        // and those after it to the next. It must therefore stay last in the loop.
        WriteRtfNumber(wc_, kCellx, cell.right - shift);
    }
}

void ParagraphWriter::WriteDropCapFrame() {
    const model::TField* dropCap = model::GetDropCapObject(par_);
    // A paragraph flagged as having a drop cap but lacking the object's settings falls back to
    // default ones.
    const model::DropCapSettings settings = dropCap && dropCap->dropCap ? *dropCap->dropCap : model::DropCapSettings{};
    using namespace RtfKw;
    WriteRtfControlWord(wc_, kPard);
    // From here each word with a counterpart in ParFormat is also recorded in wc_.par, because
    // this method bypasses WriteRtfParFormat. The frame words have no slot there; the \pard in
    // EndDropCap clears them.
    wc_.par = RtfWriteContext::PardFormat();
    const std::int32_t left = GetParFormatAttr(par_.format, ParAttr::LeftIndent);
    if (left != 0 && left != model::kMixed) {
        WriteRtfNumber(wc_, kLi, left);
        model::SetParFormatAttr(wc_.par, ParAttr::LeftIndent, left);
    }
    if (GetParFormatAttr(par_.format, ParAttr::PageBreakBefore) == 1) {
        WriteRtfControlWord(wc_, kPagebb);
        model::SetParFormatAttr(wc_.par, ParAttr::PageBreakBefore, 1);
    }
    WriteRtfControlWord(wc_, kKeepn);
    model::SetParFormatAttr(wc_.par, ParAttr::KeepWithNext, 1);
    WriteRtfCommandString(wc_, "\\pvpara");
    WriteRtfNumber(wc_, kDropcapli, settings.lines);
    WriteRtfNumber(wc_, kDropcapt, settings.position);
    if (settings.position == 2)
        WriteRtfCommandString(wc_, "\\phpg");
    if (settings.distance > 0) {
        WriteRtfNumber(wc_, kDxfrtext, settings.distance);
        const std::string frame = "\\dfrmtxtx" + std::to_string(settings.distance) + "\\dfrmtxty0";
        WriteRtfCommandString(wc_, frame);
    }
}

CharFormat ParagraphWriter::FirstResultChars() const {
    CharFormat chars = cur_;
    const std::uint8_t* data = par_.Stream().Data();
    const int size = par_.Stream().Size();
    // Looks ahead from the current tag without moving the writer. Attribute tags are applied,
    // other non-character tags are passed over, and the first text byte or character tag ends the
    // search. The formatting is needed before the object tag is written, when cur_ does not hold
    // it yet.
    for (int pos = tagPos_ + model::kTagSize; pos + model::kTagSize <= size && data[pos] == 0; pos += model::kTagSize) {
        const int type = data[pos + 1];
        if (model::TagInSet(model::kCharacterTags, type))
            break;
        if (type <= TagType::LastAttribute)
            chars[type] = static_cast<std::int32_t>(model::TagValueAt(data, pos));
    }
    return chars;
}

// Closes the framed paragraph that holds the large initial and starts the paragraph proper. The
// pending formatting is written first so that the paragraph end carries it.
void ParagraphWriter::EndDropCap() {
    Sync();
    WriteRtfControlWord(wc_, RtfKw::kPar);
    WriteRtfControlWord(wc_, RtfKw::kPard);
    wc_.par = RtfWriteContext::PardFormat();
    ParFormat format = par_.format;
    // WriteDropCapFrame has already written the page break before the frame. Repeating it here
    // would put the rest of the paragraph on yet another page.
    model::SetParFormatAttr(format, ParAttr::PageBreakBefore, 0);
    WriteRtfParFormat(wc_, format, wc_.par);
    wc_.par = format;
}

void ParagraphWriter::WriteListText() {
    TPar* number = par_.ListNumberParagraph();
    // A number paragraph that is missing, empty or owned by another document writes nothing, not
    // even an empty group.
    if (!number || number->Length() == 0 || number->Document() != &wc_.doc)
        return;
    // The group's end returns the reader to the state before it, so both recorded states are saved
    // here and put back after the closing brace.
    const RtfWriterState saved{wc_.par, wc_.chars};
    WriteRtfGroupStart(wc_, RtfKw::kListtext);
    WriteRtfControlWord(wc_, RtfKw::kPard);
    WriteRtfControlWord(wc_, RtfKw::kPlain);
    wc_.par = RtfWriteContext::PardFormat();
    wc_.chars = wc_.PlainChars();
    wc_.inListText = true;
    // The number paragraph is a paragraph of its own that the document does not list.
    model::NormalizeParagraphStream(*number);
    const std::uint8_t* data = number->Stream().Data();
    const int size = number->Stream().Size();
    CharFormat chars = model::DefaultCharFormat();
    // A smaller form of the loop in WriteText: text, wide characters, tabs and pictures are
    // written, while other special characters and object tags are passed over.
    for (int pos = 0; pos < size;) {
        const int length = model::StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            WriteRtfCharState(wc_, chars);
            WriteRtfText(wc_, std::string_view(reinterpret_cast<const char*>(data + pos), static_cast<std::size_t>(length)));
        } else if (length == model::kTagSize) {
            const int type = data[pos + 1];
            const std::uint32_t value = model::TagValueAt(data, pos);
            if (type <= TagType::LastAttribute) {
                chars[type] = static_cast<std::int32_t>(value);
            } else if (type == TagType::Wide) {
                WriteRtfCharState(wc_, chars);
                WriteRtfUnicode(wc_, static_cast<char16_t>(value));
            } else if (type == TagType::Special && (value & 0xFF) == model::CharCode::Tab) {
                WriteRtfCharState(wc_, chars);
                WriteRtfControlWord(wc_, RtfKw::kTab);
            } else if (type == TagType::Shape) {
                // A picture bullet goes out as the level's own picture.
                const model::TAutoList* list =
                    model::ListFromHandle(static_cast<std::uint32_t>(GetParFormatAttr(par_.format, ParAttr::List)));
                // The level is clamped because it indexes the list's levels. Without a list or a
                // level picture, the shape named in the tag is written instead.
                const int level = std::clamp(GetParFormatAttr(par_.format, ParAttr::ListLevel), 0, model::kListLevelCount - 1);
                const std::uint32_t bullet = list ? list->Level(level).pictureBullet : 0;
                WriteRtfCharState(wc_, chars);
                WriteRtfPicture(wc_, bullet ? bullet : value);
            }
        }
        pos += length;
    }
    wc_.inListText = false;
    WriteRtfGroupEnd(wc_);
    wc_.par = saved.par;
    wc_.chars = saved.chars;
}

void ParagraphWriter::WriteTextRun(const std::uint8_t* bytes, int count) {
    int i = 0;
    // Each round takes bytes of one output class and moves on by at least one, so the loop ends
    // even where a writer reports nothing consumed. While a symbol's result is being passed over,
    // the bytes are counted but not written.
    while (i < count) {
        const std::uint8_t cls = RtfOutputClass(bytes[i]);
        int n;
        if (cls == RtfOutClass::Plain) {
            n = CountRtfPlainBytes(bytes + i, count - i);
            // A waiting note belongs after exactly one character, so the run is cut to one byte
            // and AfterCharacter writes the note before the rest goes on.
            if (wc_.pendingNote)
                n = 1;
            if (!wc_.inSymbolResult) {
                // Without this space the text would join the control word: \b followed by "abc"
                // would be read as the word \babc. The reader takes the space as the end of the
                // word and not as text.
                if (wc_.frame.pendingDelimiter)
                    WriteOutputChar(' ', wc_.frame);
                WriteOutputBytes(bytes + i, static_cast<std::size_t>(n), wc_.frame);
            }
        } else if (cls == RtfOutClass::Escaped) {
            n = 1;
            if (!wc_.inSymbolResult) {
                // The backslash ends any control word before it, so no space is needed here.
                const char escaped[2] = {'\\', static_cast<char>(bytes[i])};
                Out(wc_, std::string_view(escaped, 2));
            }
        } else {
            n = std::max(1, WriteRtfBytes(wc_, bytes + i, wc_.pendingNote ? 1 : count - i));
        }
        i += n;
        AfterCharacter();
    }
}

void ParagraphWriter::WriteSpecial(std::uint32_t code) {
    using namespace RtfKw;
    namespace C = model::CharCode;
    // While a symbol's result is passed over, its characters are dropped, but a paragraph end
    // still goes out so that paragraphs do not run together.
    if (wc_.inSymbolResult && code != C::ParagraphEnd)
        return;
    switch (code) {
    case C::ParagraphEnd: WriteRtfParagraphEnd(wc_); break;
    case C::ColumnBreak: WriteRtfControlWord(wc_, kColumn); break;
    case C::LineBreak: WriteRtfControlWord(wc_, kLine); break;
    case C::PageBreak: WriteRtfControlWord(wc_, kPage); break;
    case C::Tab: WriteRtfControlWord(wc_, kTab); break;
    // A control symbol ends itself, and a space after it would be read as text. It therefore goes
    // through WriteRtfString, which clears the pending delimiter, and not through
    // WriteRtfControlWord, which sets it.
    case C::NonBreakingSpace: WriteRtfString(wc_, "\\~"); break;
    case C::NonBreakingHyphen: WriteRtfString(wc_, "\\_"); break;
    case C::EmDash: WriteRtfControlWord(wc_, kEmdash); break;
    case C::EnDash: WriteRtfControlWord(wc_, kEndash); break;
    case C::OptionalHyphen: WriteRtfString(wc_, "\\-"); break;
    case C::NoteNumber: {
        // A note's own mark copied out of its note (a range of note text, no footnote group
        // around it) reads back as a mark of nothing: it goes as the number it shows.
        const int story = wc_.doc.GetStoryOfParagraph(index_);
        if (wc_.noteGroups == 0 && (story == model::Story::Footnotes || story == model::Story::Endnotes))
            WriteRtfText(wc_, NoteMarkText(par_, tagPos_));
        else
            WriteRtfControlWord(wc_, kChftn);
        break;
    }
    case C::EnSpace: WriteRtfUnicode(wc_, 8194); break;
    case C::EmSpace: WriteRtfUnicode(wc_, 8195); break;
    case C::QuarterEmSpace: WriteRtfUnicode(wc_, 8197); break;
    default: break;
    }
}

void ParagraphWriter::WriteTag(int type, std::uint32_t value) {
    using namespace RtfKw;
    TDoc& doc = wc_.doc;
    switch (type) {
    case TagType::Special:
        // The layout keeps a tab's stop kind in the value's second byte: the code is the first.
        value &= 0xFF;
        Sync();
        WriteSpecial(value);
        // A paragraph end does not release a waiting note, which must follow a character inside
        // the paragraph.
        if (value != model::CharCode::ParagraphEnd)
            AfterCharacter();
        break;
    case TagType::Wide:
        Sync();
        if (!wc_.inSymbolResult)
            WriteRtfUnicode(wc_, static_cast<char16_t>(value));
        AfterCharacter();
        break;
    case TagType::SectionBreak: {
        Sync();
        WriteRtfControlWord(wc_, kSect);
        WriteRtfControlWord(wc_, kSectd);
        // The tag's value is the handle of the section that ends here. The words after the break
        // describe the section that follows, so its format comes from s + 1, while the break kind
        // comes from the section found. When no section matches, the reset alone stands.
        for (int s = 0; s + 1 < doc.SectionCount(); ++s) {
            if (doc.Section(s)->Handle() != value)
                continue;
            WriteRtfSectionFormat(wc_, *doc.Section(s + 1), false);
            WriteRtfSectionBreakKind(wc_, *doc.Section(s));
            break;
        }
        break;
    }
    case TagType::CellEnd:
        Sync();
        // Loose table paragraphs have no row, so their cell ends become plain paragraph ends.
        if (index_ >= wc_.looseFirst && index_ <= wc_.looseLast) {
            WriteRtfParagraphEnd(wc_);
            break;
        }
        WriteRtfControlWord(wc_, kCell);
        // The range ends at a cell end and not at a row end, so the open row is closed here,
        // unless the options ask to leave it open. The reset brings the reader out of the table,
        // and the paragraph end after it is left out for the clipboard or on request.
        if (index_ == wc_.lastParagraph && !(wc_.frame.options.flags & SaveFlag::LastRowOpen) && wc_.tableOutput) {
            WriteRtfControlWord(wc_, kRow);
            WriteRtfControlWord(wc_, kPard);
            wc_.par = RtfWriteContext::PardFormat();
            if (!(wc_.frame.options.flags & SaveFlag::NoParAfterRow) && !wc_.frame.options.clipboard)
                WriteRtfParagraphEnd(wc_);
        }
        break;
    case TagType::RowEnd:
        Sync();
        if (wc_.tableOutput)
            WriteRtfControlWord(wc_, kRow);
        else
            WriteRtfParagraphEnd(wc_);
        break;
    case TagType::Shape:
        Sync();
        WriteRtfPicture(wc_, value);
        AfterCharacter();
        break;
    case TagType::ObjectStart:
    case TagType::ObjectEnd: {
        const model::TField* field = model::FieldFromHandle(value);
        // The start of a drop cap writes nothing, since WriteDropCapFrame has already opened the
        // frame; its end closes the frame, and only when the paragraph carries the flag.
        if (type == TagType::ObjectEnd && field && field->kind == model::FieldKind::DropCap) {
            if (par_.flags & model::ParFlag::DropCap)
                EndDropCap();
            break;
        }
        if (type == TagType::ObjectStart && field && field->kind == model::FieldKind::DropCap)
            break;
        // A shape anchored in the paragraph goes out only when the whole paragraph is written, so
        // a range of part of the text leaves it behind.
        if (field && field->kind == model::FieldKind::ShapeAnchor && !(start_ == 0 && end_ == par_.Length()))
            break;
        Sync();
        // Must be set before the object tag is written, because the tag writer gets no other view
        // of the formatting with which the field's result begins.
        if (type == TagType::ObjectStart && field && field->kind == model::FieldKind::Field)
            wc_.fieldResultChars = FirstResultChars();
        WriteRtfObjectTag(wc_, type == TagType::ObjectStart, value, index_);
        break;
    }
    default:
        break;
    }
}

void ParagraphWriter::WriteText() {
    const std::uint8_t* data = par_.Stream().Data();
    const int size = par_.Stream().Size();
    // The paragraph's tags are what differs from the program's default format, where the model
    // starts every paragraph (not the document's, whose language may be another).
    cur_ = model::DefaultCharFormat();
    int pos = 0;
    int chars = 0;
    // Formatting in force at the start offset; object starts among the leading tags are written
    // as they come.
    while (pos < size) {
        const int length = model::StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            if (chars + length > start_)
                break;
            chars += length;
        } else if (length == model::kTagSize) {
            const int type = data[pos + 1];
            if (model::TagInSet(model::kCharacterTags, type)) {
                if (chars >= start_)
                    break;
                ++chars;
            } else if (type <= TagType::LastAttribute) {
                cur_[type] = static_cast<std::int32_t>(model::TagValueAt(data, pos));
            } else if (chars >= start_ && type == TagType::ObjectStart) {
                tagPos_ = pos;
                WriteTag(type, model::TagValueAt(data, pos));
            }
        }
        pos += length;
    }
    // Brings the reader to the starting format even when the range holds no characters, for the
    // end mark that may follow.
    Sync();
    // The stream position of the run that undoes the open group's formatting, or -1 when no group
    // is open. Groups of this kind do not nest: a new one is opened only while this is -1.
    int groupEnd = -1;
    CharFormat groupSaved{};
    // True just after a character. It lets the search for an undoing run start only at the first
    // tag of a run; from the middle, the saved format would already hold part of the change.
    bool afterCharacter = false;
    while (pos < size) {
        const int length = model::StreamItemLength(data, pos, size);
        if (data[pos] != 0) {
            if (chars >= end_)
                break;
            // A run that starts before the start offset is written from part of the way in.
            const int from = std::max(start_ - chars, 0);
            // With a start of 5, an end of 6 and a run of 4 bytes that begins at 3, from is 2 and
            // count is min(4, 3) - 2 = 1, so exactly the character at offset 5 is written.
            const int count = std::min(length, end_ - chars) - from;
            if (count > 0) {
                Sync();
                WriteTextRun(data + pos + from, count);
            }
            chars += length;
            afterCharacter = true;
            pos += length;
            continue;
        }
        if (length != model::kTagSize) {
            pos += length;
            continue;
        }
        const int type = data[pos + 1];
        const std::uint32_t value = model::TagValueAt(data, pos);
        if (model::TagInSet(model::kCharacterTags, type)) {
            if (chars >= end_)
                break;
            tagPos_ = pos;
            WriteTag(type, value);
            ++chars;
            afterCharacter = true;
            pos += length;
            continue;
        }
        if (type <= TagType::LastAttribute) {
            if (pos == groupEnd) {
                // The closing brace returns the reader to the format saved at the opening one. The
                // undoing run then only updates cur_, and since it equals that saved format no
                // words follow.
                WriteRtfGroupEnd(wc_);
                wc_.chars = groupSaved;
                pos = ApplyAttributeRun(data, pos, size, cur_, nullptr);
                groupEnd = -1;
                afterCharacter = false;
                continue;
            }
            if (afterCharacter && groupEnd < 0 && chars < end_) {
                const int undo = FindUndoingRun(data, pos, size, end_ - chars, cur_);
                if (undo > 0) {
                    // The earlier formatting must be fully written before the brace. The reader
                    // returns to what it had at the brace, and groupSaved claims that this was
                    // cur_.
                    Sync();
                    groupSaved = cur_;
                    WriteOutputChar('{', wc_.frame);
                    // The whole run is applied at once and written inside the brace, so the
                    // changes end with the group.
                    pos = ApplyAttributeRun(data, pos, size, cur_, nullptr);
                    Sync();
                    groupEnd = undo;
                    afterCharacter = false;
                    continue;
                }
            }
            cur_[type] = static_cast<std::int32_t>(value);
            afterCharacter = false;
            pos += length;
            continue;
        }
        // Object tags: ends that directly follow the end offset still belong to the range.
        if (chars >= end_ && type != TagType::ObjectEnd)
            break;
        tagPos_ = pos;
        WriteTag(type, value);
        afterCharacter = false;
        pos += length;
    }
    if (groupEnd >= 0) {
        // A group still open when the loop stops has to be closed here, or its brace would take in
        // everything after this paragraph.
        WriteRtfGroupEnd(wc_);
        wc_.chars = groupSaved;
    }
    // Cut short before its end mark (the last paragraph of a note): the mark a reader adds at
    // the group's end takes the formatting in force there.
    if (end_ < par_.Length())
        Sync();
}

}  // namespace

bool RangeHasRows(const model::TDoc& doc, int first, int last) {
    // Both ends are included, and a range whose last paragraph lies before its first gives false.
    for (int p = first; p <= last; ++p)
        if (RtfWriterInTable(doc.Paragraph(p)->format))
            return true;
    return false;
}

// Takes the document by reference from the frame, so the frame must have one; WriteRtf tests that
// before it makes a context. The recorded state starts at the document's default characters and
// the \pard paragraph format.
RtfWriteContext::RtfWriteContext(SaveFrame& saveFrame) : frame(saveFrame), doc(*saveFrame.document) {
    chars = doc.defaultCharFormat;
    par = PardFormat();
}

CharFormat RtfWriteContext::PlainChars() const {
    CharFormat plain = model::DefaultCharFormat();
    plain[CharSlot::Language] = doc.defaultCharFormat[CharSlot::Language];
    // Which font "plain" selects depends on the reader's font table; it is always written.
    plain[CharSlot::Font] = model::kMixed;
    return plain;
}

// The format a reader has after \pard. Code that writes that word must also set wc.par to this,
// and WriteRtfParFormat measures against it when it resets.
const ParFormat& RtfWriteContext::PardFormat() { return model::DefaultParFormat(); }

ParFormat RtfParagraphFormat(const RtfWriteContext& wc, int paragraph) {
    // Works on a copy, so a loose paragraph is written as one outside tables while the document
    // keeps its table mark.
    ParFormat format = wc.doc.Paragraph(paragraph)->format;
    if (paragraph >= wc.looseFirst && paragraph <= wc.looseLast)
        model::SetParFormatAttr(format, ParAttr::InTable, 0);
    return format;
}

void BeginInternalRtfSave() { ++internalSaveCount; }
void EndInternalRtfSave() {
    if (internalSaveCount > 0)
        --internalSaveCount;
}
int InternalRtfSaveCount() { return internalSaveCount; }

void WriteRtfControlWord(RtfWriteContext& wc, int index) {
    char buffer[48];
    const int n = PutWord(buffer, index);
    Out(wc, std::string_view(buffer, static_cast<std::size_t>(n)));
    // The space is not written yet, only noted: another control word or a brace can follow without
    // one, and the next plain text adds it.
    wc.frame.pendingDelimiter = true;
}

void WriteRtfGroupStart(RtfWriteContext& wc, int index) {
    char buffer[48];
    buffer[0] = '{';
    const int n = PutWord(buffer + 1, index) + 1;
    Out(wc, std::string_view(buffer, static_cast<std::size_t>(n)));
    wc.frame.pendingDelimiter = true;
}

void WriteRtfIgnorableStart(RtfWriteContext& wc, int index) {
    // The star marks a destination that a reader without knowledge of it passes over as a whole,
    // so its contents do not turn up as text.
    char buffer[48] = {'{', '\\', '*'};
    const int n = PutWord(buffer + 3, index) + 3;
    Out(wc, std::string_view(buffer, static_cast<std::size_t>(n)));
    wc.frame.pendingDelimiter = true;
}

void WriteRtfGroupEnd(RtfWriteContext& wc) { WriteOutputChar('}', wc.frame); }

void WriteRtfToggle(RtfWriteContext& wc, int index, bool on) {
    char buffer[48];
    int n = PutWord(buffer, index);
    // Off is the word with a 0 after it, as in \b0, and on is the bare word \b.
    if (!on)
        buffer[n++] = '0';
    Out(wc, std::string_view(buffer, static_cast<std::size_t>(n)));
    wc.frame.pendingDelimiter = true;
}

void WriteRtfNumber(RtfWriteContext& wc, int index, std::int32_t value) {
    char buffer[64];
    int n = PutWord(buffer, index);
    // The digits follow the word directly, so size 24 comes out as \fs24. The conversion adds no
    // terminating zero; the returned pointer gives the length.
    n = static_cast<int>(std::to_chars(buffer + n, buffer + sizeof buffer, value).ptr - buffer);
    Out(wc, std::string_view(buffer, static_cast<std::size_t>(n)));
    wc.frame.pendingDelimiter = true;
}

void WriteRtfNumberGroup(RtfWriteContext& wc, int index, std::int32_t value) {
    WriteOutputChar('{', wc.frame);
    WriteRtfNumber(wc, index, value);
    WriteRtfGroupEnd(wc);
}

namespace {

// "\uN " alone: the caller writes the one fallback character "\uc1" asks for.
void WriteRtfUnicodeWord(RtfWriteContext& wc, char16_t unit) {
    char buffer[16] = {'\\', 'u'};
    // The number is a signed 16-bit one, so units from 0x8000 up come out negative: 0xF0B7 is
    // 61623 and is written as -3913. One byte of the buffer is held back for the space that ends
    // the word.
    char* end = std::to_chars(buffer + 2, buffer + sizeof buffer - 1, static_cast<std::int16_t>(unit)).ptr;
    *end++ = ' ';
    Out(wc, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

// A fallback byte as a reader without \u takes it: printable ASCII as itself, anything else
// as \'hh.
void WriteRtfFallbackByte(RtfWriteContext& wc, std::uint8_t byte) {
    if (byte >= 32 && byte < 128 && byte != '\\' && byte != '{' && byte != '}') {
        WriteOutputChar(byte, wc.frame);
        return;
    }
    // Four characters for one byte: backslash, quote and two hexadecimal digits, without a
    // terminating zero. Braces and backslashes come this way too, so they count as one fallback
    // character and do not disturb the grouping.
    char hex[4];
    BytesToRtfHexEscapes(&byte, hex, 1);
    Out(wc, std::string_view(hex, 4));
}

}  // namespace

void WriteRtfUnicode(RtfWriteContext& wc, char16_t unit) {
    WriteRtfUnicodeWord(wc, unit);
    const unsigned page = RtfFontTextPage(wc.chars[CharSlot::Font]);
    const int byte = page ? ExactByteOfChar(unit, page) : -1;
    WriteRtfFallbackByte(wc, byte >= 0 ? static_cast<std::uint8_t>(byte) : '?');
}

void WriteRtfString(RtfWriteContext& wc, std::string_view text) {
    Out(wc, text);
    // For text that does not end in a control word. A space added after it would become part of
    // the document, in contrast to WriteRtfCommandString below, whose text ends in a word.
    wc.frame.pendingDelimiter = false;
}

void WriteRtfCommandString(RtfWriteContext& wc, std::string_view text) {
    Out(wc, text);
    wc.frame.pendingDelimiter = true;
}

void WriteRtfLineBreak(RtfWriteContext& wc) {
    // The space closes the word before the line ends, so that it stays closed even where the line
    // break is lost.
    if (wc.frame.pendingDelimiter)
        WriteOutputChar(' ', wc.frame);
    WriteOutputWord(0x0A0D, wc.frame);
}

void WriteRtfText(RtfWriteContext& wc, std::u16string_view text) {
    for (const char16_t c : text) {
        if (c > 127) {
            WriteRtfUnicode(wc, c);
        } else if (c == u'\\' || c == u'{' || c == u'}') {
            const char escaped[2] = {'\\', static_cast<char>(c)};
            Out(wc, std::string_view(escaped, 2));
        } else if (c == u'\t') {
            // The ending space is part of the string, so no pending delimiter needs to be set for
            // the character that follows.
            Out(wc, "\\tab ");
        } else if (c < 32) {
            const auto byte = static_cast<std::uint8_t>(c);
            char hex[4];
            BytesToRtfHexEscapes(&byte, hex, 1);
            Out(wc, std::string_view(hex, 4));
        } else {
            if (wc.frame.pendingDelimiter)
                WriteOutputChar(' ', wc.frame);
            WriteOutputChar(static_cast<std::uint8_t>(c), wc.frame);
        }
    }
}

void WriteRtfText(RtfWriteContext& wc, std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const int count = static_cast<int>(text.size());
    int i = 0;
    // The same split by output class as in ParagraphWriter::WriteTextRun, but for text outside the
    // paragraph stream: it neither releases notes nor holds text back inside a symbol's result.
    while (i < count) {
        const std::uint8_t cls = RtfOutputClass(bytes[i]);
        if (cls == RtfOutClass::Plain) {
            const int n = CountRtfPlainBytes(bytes + i, count - i);
            if (wc.frame.pendingDelimiter)
                WriteOutputChar(' ', wc.frame);
            WriteOutputBytes(bytes + i, static_cast<std::size_t>(n), wc.frame);
            i += n;
        } else if (cls == RtfOutClass::Escaped) {
            const char escaped[2] = {'\\', static_cast<char>(bytes[i])};
            Out(wc, std::string_view(escaped, 2));
            ++i;
        } else {
            i += std::max(1, WriteRtfBytes(wc, bytes + i, count - i));
        }
    }
}

int WriteRtfBytes(RtfWriteContext& wc, const std::uint8_t* bytes, int count) {
    if (count <= 0)
        return 0;
    // Returns how many bytes were used, at least 1 for a positive count: the run of high bytes at
    // the front, or a single byte when there is none. Callers advance by this number.
    int n = CountRtfHighBytes(bytes, count);
    if (n == 0)
        n = 1;
    // The bytes count as used although nothing is written, so the caller's position stays right.
    if (wc.inSymbolResult)
        return n;
    const bool control = RtfOutputClass(bytes[0]) == RtfOutClass::Control;
    // In raw mode high bytes go out unchanged, but a control byte is still escaped, since a reader
    // would not take it as text.
    if (wc.raw && !control) {
        if (wc.frame.pendingDelimiter)
            WriteOutputChar(' ', wc.frame);
        WriteOutputBytes(bytes, static_cast<std::size_t>(n), wc.frame);
        return n;
    }
    // Other programs read a byte in the page they take the font's character set for, which
    // need not be ours: each character of a single-byte page goes out as \u, its byte following
    // for readers without \u.
    const unsigned page = control ? 0 : RtfFontTextPage(wc.chars[CharSlot::Font]);
    for (int i = 0; page != 0 && i < n; ++i) {
        char16_t unit = 0;
        const char byte = static_cast<char>(bytes[i]);
        if (MultiByteToWideChar(page, 0, &byte, 1, &unit, 1) == 1 && unit >= 0x80 &&
            ExactByteOfChar(unit, page) == bytes[i])
            WriteRtfUnicodeWord(wc, unit);
        WriteRtfFallbackByte(wc, bytes[i]);
    }
    if (page != 0)
        return n;
    // Reached for control bytes and for fonts without a single-byte page. Each byte takes four
    // characters, so a step of 64 bytes fills the buffer exactly.
    char hex[256];
    for (int done = 0; done < n;) {
        const int step = std::min(n - done, 64);
        BytesToRtfHexEscapes(bytes + done, hex, step);
        Out(wc, std::string_view(hex, static_cast<std::size_t>(step) * 4));
        done += step;
    }
    return n;
}

void WriteRtfParagraphEnd(RtfWriteContext& wc) {
    // Also in raw mode a word rather than a backslash before a line break: a reader that joins
    // lines would run that backslash into the next paragraph's text.
    WriteRtfControlWord(wc, RtfKw::kPar);
}

void WriteRtfCharAttr(RtfWriteContext& wc, int slot, std::int32_t value) {
    using namespace RtfKw;
    // A mixed value stands for no single setting, so there is nothing to write.
    if (value == model::kMixed)
        return;
    const auto color = static_cast<std::uint32_t>(value);
    switch (slot) {
    case CharSlot::Font: WriteRtfNumber(wc, kF, value); break;
    case CharSlot::Size: WriteRtfNumber(wc, kFs, value); break;
    case CharSlot::Bold: WriteRtfToggle(wc, kB, value != 0); break;
    case CharSlot::Italic: WriteRtfToggle(wc, kI, value != 0); break;
    case CharSlot::Strike: WriteRtfToggle(wc, kStrike, value != 0); break;
    case CharSlot::DoubleStrike: WriteRtfNumber(wc, kStriked, value); break;
    case CharSlot::Underline: WriteRtfControlWord(wc, UnderlineWord(value)); break;
    case CharSlot::UnderlineColor: WriteRtfNumber(wc, kUlc, wc.frame.ColorNumber(color)); break;
    case CharSlot::CharStyle: break;
    case CharSlot::SmallCaps: WriteRtfToggle(wc, kScaps, value != 0); break;
    case CharSlot::AllCaps: WriteRtfToggle(wc, kCaps, value != 0); break;
    case CharSlot::Shadow: WriteRtfToggle(wc, kShad, value != 0); break;
    case CharSlot::Outline: WriteRtfToggle(wc, kOutl, value != 0); break;
    case CharSlot::Emboss: WriteRtfToggle(wc, kEmbo, value != 0); break;
    case CharSlot::Engrave: WriteRtfToggle(wc, kImpr, value != 0); break;
    case CharSlot::TextColor: WriteRtfNumber(wc, kCf, wc.frame.ColorNumber(color)); break;
    case CharSlot::BackColor:
        // The pattern strength and pattern colour are cleared first, so that the background shows
        // as a plain fill. A standard colour then goes out as a highlight with the fill set to 0,
        // and any other colour as the fill.
        WriteRtfNumber(wc, kChshdng, 0);
        WriteRtfNumber(wc, kChcfpat, 0);
        if (IsStandardHighlight(color)) {
            WriteRtfNumber(wc, kChcbpat, 0);
            WriteRtfNumber(wc, kHighlight, wc.frame.ColorNumber(color));
        } else {
            WriteRtfNumber(wc, kChcbpat, wc.frame.ColorNumber(color));
        }
        break;
    case CharSlot::VertAlign:
        if (value >= 0 && value <= 2)
            WriteRtfControlWord(wc, value == 0 ? kNosupersub : value == 1 ? kSuper : kSub);
        break;
    case CharSlot::HorzScale: WriteRtfNumber(wc, kCharscalex, value); break;
    case CharSlot::Spacing:
        // The same spacing in two units: quarter points in the older word and twips in the second.
        // A value of 30 twips gives 6 and 30; the division drops the remainder, so the second word
        // is the exact one.
        WriteRtfNumber(wc, kExpnd, value * 4 / 20);
        WriteRtfNumber(wc, kExpndtw, value);
        break;
    case CharSlot::VertPos:
        if (value < 0)
            WriteRtfNumber(wc, kDn, -2 * value);
        else
            WriteRtfNumber(wc, kUp, 2 * value);
        break;
    case CharSlot::Kerning: WriteRtfNumber(wc, kKerning, value); break;
    case CharSlot::Language: WriteRtfNumber(wc, kLang, value); break;
    default: break;
    }
}

void WriteRtfCharState(RtfWriteContext& wc, const CharFormat& chars) {
    for (int slot = 0; slot < CharSlot::Count; ++slot) {
        // Slots with a mixed value are neither written nor recorded, so wc.chars goes on saying
        // what the reader really has. This is the main place where character words are left out,
        // and it is right only while that record is right.
        if (chars[slot] == wc.chars[slot] || chars[slot] == model::kMixed)
            continue;
        WriteRtfCharAttr(wc, slot, chars[slot]);
        wc.chars[slot] = chars[slot];
    }
}

void WriteRtfBorder(RtfWriteContext& wc, int sideWord, const model::Border& border, bool paragraph) {
    using namespace RtfKw;
    WriteRtfControlWord(wc, sideWord);
    WriteRtfControlWord(wc, BorderStyleWord(border.style));
    // An absent border needs no width or colour; the side and the "none" word are enough.
    if (border.style != model::kBorderNone) {
        WriteRtfNumber(wc, kBrdrw, border.width);
        if (border.color != model::kAutoColor)
            WriteRtfNumber(wc, kBrdrcf, wc.frame.ColorNumber(border.color));
    }
    if (paragraph)
        WriteRtfNumber(wc, kBrsp, border.spacing);
}

bool WriteRtfParFormat(RtfWriteContext& wc, const ParFormat& format, const ParFormat& state, std::int32_t extraListTab) {
    using namespace RtfKw;
    // False tells the caller that nothing was written and the recorded state still holds. The
    // function does not update wc.par itself; callers do so after a true result.
    if (model::ParFormatsEqual(format, state) && extraListTab == 0)
        return false;
    const ParFormat& defaults = RtfWriteContext::PardFormat();
    // Two ways are weighed: words for what changed since state, or \pard and words for what
    // differs from the defaults. Going from a left indent to the same indent plus centring counts
    // 1 against 2 and stays incremental. Going from both indents to centring alone counts 3
    // against 1 and resets.
    int fromState = 0, fromDefault = 0;
    for (int n = 0; n < ParAttr::Count; ++n) {
        const std::int32_t v = GetParFormatAttr(format, n);
        fromState += v != GetParFormatAttr(state, n);
        fromDefault += v != GetParFormatAttr(defaults, n);
    }
    auto attr = [](const ParFormat& f, int n) { return GetParFormatAttr(f, n); };
    // Some attributes can be changed incrementally only towards certain values. Each of these
    // lines accepts an unchanged value or one that passes the test; anything else, such as leaving
    // a table or dropping a list, forces the reset.
    auto sameOr = [&](int n, auto ok) { return attr(format, n) == attr(state, n) || ok(attr(format, n)); };
    const bool incremental =
        fromDefault >= fromState && !wc.inStylesheet &&
        sameOr(ParAttr::List, [](std::int32_t v) { return v != 0; }) &&
        sameOr(ParAttr::KeepWithNext, [](std::int32_t v) { return v == 1; }) &&
        sameOr(ParAttr::KeepTogether, [](std::int32_t v) { return v == 1; }) &&
        sameOr(ParAttr::PageBreakBefore, [](std::int32_t v) { return v == 1; }) &&
        sameOr(ParAttr::ContextualSpacing, [](std::int32_t v) { return v == 1; }) &&
        sameOr(ParAttr::InTable, [](std::int32_t v) { return v == 1; }) &&
        sameOr(ParAttr::SuppressLineNumbers, [](std::int32_t v) { return v != 1; }) &&
        sameOr(ParAttr::OutlineLevel, [](std::int32_t v) { return v != 9; }) &&
        (attr(state, ParAttr::Tabs) == 0 || attr(state, ParAttr::Tabs) == attr(format, ParAttr::Tabs)) &&
        attr(state, ParAttr::Collapsed) != 1 && attr(format, ParAttr::Borders) == attr(state, ParAttr::Borders) &&
        attr(format, ParAttr::Shading) == attr(state, ParAttr::Shading);
    // The comparisons below use base, so after a reset they list what differs from the defaults.
    // In the stylesheet and the list table no \pard is written and the given state stays the base.
    const ParFormat* base = &state;
    if (!incremental && !wc.inStylesheet && !wc.inListTable) {
        WriteRtfControlWord(wc, kPard);
        base = &defaults;
    }
    auto differs = [&](int n) {
        return !model::IsParFormatAttrMixed(format, n) && attr(format, n) != attr(*base, n);
    };
    auto number = [&](int n, int word) {
        if (differs(n))
            WriteRtfNumber(wc, word, attr(format, n));
    };
    number(ParAttr::FirstIndent, kFi);
    number(ParAttr::LeftIndent, kLi);
    // The two values are written together even if one alone changed, because the second tells the
    // reader how to take the first.
    if (differs(ParAttr::LineSpacing) || differs(ParAttr::LineSpacingMultiple)) {
        WriteRtfNumber(wc, kSl, attr(format, ParAttr::LineSpacing));
        WriteRtfNumber(wc, kSlmult, attr(format, ParAttr::LineSpacingMultiple) == 1 ? 1 : 0);
    }
    number(ParAttr::RightIndent, kRi);
    if (differs(ParAttr::Alignment)) {
        static const int words[4] = {kQl, kQc, kQr, kQj};
        // The clamp keeps an unexpected value inside the table: 5 is written as 3, justified.
        WriteRtfControlWord(wc, words[std::clamp(attr(format, ParAttr::Alignment), 0, 3)]);
    }
    if (differs(ParAttr::KeepWithNext))
        WriteRtfControlWord(wc, attr(format, ParAttr::KeepWithNext) == 1 ? kKeepn : kKeepnoff);
    if (differs(ParAttr::KeepTogether))
        WriteRtfControlWord(wc, attr(format, ParAttr::KeepTogether) == 1 ? kKeep : kKeepoff);
    if (differs(ParAttr::PageBreakBefore))
        WriteRtfControlWord(wc, attr(format, ParAttr::PageBreakBefore) == 1 ? kPagebb : kPagebboff);
    if (differs(ParAttr::WidowControl)) {
        const bool on = attr(format, ParAttr::WidowControl) == 1;
        if (wc.inStylesheet) {
            WriteRtfControlWord(wc, on ? kWidctlpar : kNowidctlpar);
        } else {
            WriteRtfControlWord(wc, kNowidctlpar);
            if (on)
                WriteRtfControlWord(wc, kWidctlpar);
        }
    }
    if (differs(ParAttr::NoHyphenation))
        WriteRtfToggle(wc, kHyphpar, attr(format, ParAttr::NoHyphenation) != 1);
    for (const int n : {ParAttr::SpaceBefore, ParAttr::SpaceAfter}) {
        if (!differs(n))
            continue;
        const int word = n == ParAttr::SpaceBefore ? kSb : kSa;
        const int autoWord = n == ParAttr::SpaceBefore ? kSbauto : kSaauto;
        // Here -20 stands for automatic spacing. It goes out as a fixed 280 for readers without
        // the automatic word, followed by that word. On leaving automatic spacing the word must be
        // switched off explicitly, or it would outweigh the new amount.
        if (attr(format, n) == -20) {
            WriteRtfNumber(wc, word, 280);
            WriteRtfNumber(wc, autoWord, 1);
        } else {
            WriteRtfNumber(wc, word, attr(format, n));
            if (attr(*base, n) == -20)
                WriteRtfNumber(wc, autoWord, 0);
        }
    }
    if (differs(ParAttr::ContextualSpacing))
        WriteRtfToggle(wc, kContextualspace, attr(format, ParAttr::ContextualSpacing) == 1);
    if (differs(ParAttr::SuppressLineNumbers))
        WriteRtfToggle(wc, kNoline, attr(format, ParAttr::SuppressLineNumbers) == 1);
    number(ParAttr::Style, kS);
    if (differs(ParAttr::OutlineLevel)) {
        const std::int32_t style = attr(format, ParAttr::Style);
        const model::TStyleList& styles = *wc.doc.styleList;
        // A heading style brings its own outline level, so the level is written only for other
        // styles or a mixed one. The index is tested before the style is looked up.
        const bool heading = style >= 0 && style < styles.Count() && styles[style].IsHeading();
        if (model::IsParFormatAttrMixed(format, ParAttr::Style) || !heading)
            WriteRtfNumber(wc, kOutlinelevel, attr(format, ParAttr::OutlineLevel));
    }
    if (differs(ParAttr::Tabs) || extraListTab != 0) {
        const model::TTabTable* tabs = model::TabManager().GetTabTable(attr(format, ParAttr::Tabs));
        std::vector<std::uint32_t> stops;
        for (int i = 0; tabs && i < tabs->Count(); ++i)
            stops.push_back(tabs->Stop(i));
        if (extraListTab != 0)
            stops.push_back(model::PackTabStop(extraListTab, 6, 0));
        // Puts the added list tab in its place among the others: stops at 1440 and 2880 with a
        // list tab at 720 come out as 720, 1440, 2880. Stops at equal positions keep their order.
        std::stable_sort(stops.begin(), stops.end(), [](std::uint32_t a, std::uint32_t b) {
            return model::UnpackTabStop(a).position < model::UnpackTabStop(b).position;
        });
        for (const std::uint32_t packed : stops) {
            const model::UnpackedTabStop stop = model::UnpackTabStop(packed);
            if (wc.inListTable)
                WriteRtfControlWord(wc, kJclisttab);
            if (stop.alignment == model::taBar) {
                WriteRtfNumber(wc, kTb, stop.position);
                continue;
            }
            // -1 marks kinds without a word, which go out as the plain default stop. Kind 6 is
            // left out in the list table because its word was already written above. The kind and
            // leader apply to the next position, so \tx comes last.
            static const int kinds[7] = {-1, kTqc, kTqr, kTqdec, -1, -1, kJclisttab};
            if (stop.alignment > 0 && stop.alignment < 7 && kinds[stop.alignment] >= 0 &&
                !(wc.inListTable && stop.alignment == 6))
                WriteRtfControlWord(wc, kinds[stop.alignment]);
            static const int leaders[4] = {-1, kTldot, kTlhyph, kTlul};
            if (stop.leader > 0 && stop.leader < 4)
                WriteRtfControlWord(wc, leaders[stop.leader]);
            WriteRtfNumber(wc, kTx, stop.position);
        }
    }
    // A reader gives the paragraph the list and level of a style named here; what the paragraph
    // has goes after it, \ls0 when it has no number of its own.
    std::int32_t baseList = attr(*base, ParAttr::List), baseLevel = attr(*base, ParAttr::ListLevel);
    const std::int32_t style = attr(format, ParAttr::Style);
    const model::TStyleList& styleList = *wc.doc.styleList;
    if (differs(ParAttr::Style) && !wc.inStylesheet && !wc.inListTable && style >= 0 && style < styleList.Count()) {
        const model::ParFormat& styleFormat = styleList[style].parFormat;
        const std::int32_t styleHandle = attr(styleFormat, ParAttr::List);
        // The style's list counts only if its handle still leads to a list; otherwise the
        // comparison stays with the base.
        if (styleHandle != 0 && styleHandle != model::kMixed && model::ListFromHandle(static_cast<std::uint32_t>(styleHandle))) {
            baseList = styleHandle;
            baseLevel = attr(styleFormat, ParAttr::ListLevel) == model::kMixed ? 0 : attr(styleFormat, ParAttr::ListLevel);
        }
    }
    const bool listDiffers = !model::IsParFormatAttrMixed(format, ParAttr::List) && attr(format, ParAttr::List) != baseList;
    if (listDiffers) {
        const model::TAutoList* list = model::ListFromHandle(static_cast<std::uint32_t>(attr(format, ParAttr::List)));
        const int number = list ? wc.frame.ListNumber(list) : 0;
        // If the style has a list and the paragraph none, number is 0 and \ls0 removes the
        // inherited list. When there was no list to begin with, a list without a number in the
        // file's table writes nothing.
        if (number != 0 || (baseList != 0 && baseList != model::kMixed))
            WriteRtfNumber(wc, kLs, number);
    }
    if (!model::IsParFormatAttrMixed(format, ParAttr::ListLevel) && attr(format, ParAttr::ListLevel) != baseLevel)
        WriteRtfNumber(wc, kIlvl, attr(format, ParAttr::ListLevel));
    if (differs(ParAttr::InTable) && attr(format, ParAttr::InTable) == 1 && (wc.tableOutput || wc.inStylesheet))
        WriteRtfControlWord(wc, kIntbl);
    if (differs(ParAttr::Collapsed) && attr(format, ParAttr::Collapsed) == 1)
        WriteRtfControlWord(wc, kCollapsedh);
    if (differs(ParAttr::Borders)) {
        const model::BorderSet set = model::GetBorderSet(attr(format, ParAttr::Borders));
        const std::pair<const model::Border*, int> sides[] = {
            {&set.top, kBrdrt}, {&set.left, kBrdrl}, {&set.bottom, kBrdrb}, {&set.right, kBrdrr}, {&set.between, kBrdrbtw}};
        // Borders that differ rule out the incremental way, so in the body a \pard has already
        // cleared the old ones, and sides without a border can be left out.
        for (const auto& [border, word] : sides)
            if (border->style != model::kBorderNone && border->style != model::kMixed)
                WriteRtfBorder(wc, word, *border, true);
    }
    if (differs(ParAttr::Shading) && attr(format, ParAttr::Shading) >= 0)
        WriteRtfNumber(wc, kCbpat, wc.frame.ColorNumber(static_cast<std::uint32_t>(attr(format, ParAttr::Shading))));
    return true;
}

// A negative end offset writes to the end of the paragraph. The writer object is temporary; what
// must outlast the paragraph is kept in the context.
void WriteRtfParagraph(RtfWriteContext& wc, int paragraph, int startOffset, int endOffset) {
    ParagraphWriter(wc, paragraph, startOffset, endOffset).Write();
}

// To be called where a group begins, so that PopRtfWriterState can restore what the reader falls
// back to at the closing brace.
void PushRtfWriterState(RtfWriteContext& wc) { wc.stack.push_back({wc.par, wc.chars}); }

void PopRtfWriterState(RtfWriteContext& wc) {
    if (wc.stack.empty())
        return;
    const RtfWriterState saved = wc.stack.back();
    wc.stack.pop_back();
    // The reader has just left the group: it is back at the pushed state, and the next text
    // brings it to the current values again.
    wc.chars = saved.chars;
    // Paragraph formatting is written again at once, measured against the saved state, while
    // characters wait for the next Sync. An equal format writes nothing and the saved state is
    // simply taken over.
    if (wc.paragraph >= 0 && wc.paragraph < wc.doc.ParagraphCount()) {
        const ParFormat format = RtfParagraphFormat(wc, wc.paragraph);
        if (WriteRtfParFormat(wc, format, saved.par))
            wc.par = format;
        else
            wc.par = saved.par;
    }
}

namespace {

bool RangeHasNotes(RtfWriteContext& wc, bool endnotes) {
    for (int p = wc.firstParagraph; p <= wc.lastParagraph; ++p) {
        bool found = false;
        model::ForEachParagraphTag(*wc.doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (type == TagType::ObjectStart) {
                const model::TField* field = model::FieldFromHandle(value);
                // Each object start overwrites found, but the walk stops at the first match, so a
                // later object cannot undo it. Whole paragraphs are searched, whatever the range's
                // offsets.
                found = field && field->kind == model::FieldKind::NoteReference && (field->endnote != 0) == endnotes;
            }
            return !found;
        });
        if (found)
            return true;
    }
    return false;
}

void WriteBody(RtfWriteContext& wc) {
    using namespace RtfKw;
    TDoc& doc = wc.doc;
    if (doc.GetStoryOfParagraph(wc.firstParagraph) == model::Story::Main && !wc.frame.options.tableTransfer) {
        model::TSection* section = doc.GetSectionOfParagraph(wc.firstParagraph);
        // Section properties go out only when the section ends inside the range; a piece from the
        // middle of a section does not bring its page layout along.
        if (section && section->lastParagraph <= wc.lastParagraph)
            WriteRtfSectionFormat(wc, *section, true);
    }
    WriteRtfNumber(wc, kFet, wc.hasEndnotes ? 1 : 0);
    // Bit 1 stands for the footnote separators and bit 2 for the endnote ones. Without notes the
    // groups are needed only if a separator is switched off: the value 1 gives the first two
    // groups their marks and leaves the last two with an empty paragraph.
    if (wc.hasFootnotes || wc.hasEndnotes || (doc.noteSeparators & 3) != 3) {
        const int words[4] = {kFtnsep, kFtnsepc, kAftnsep, kAftnsepc};
        for (int i = 0; i < 4; ++i) {
            WriteRtfIgnorableStart(wc, words[i]);
            WriteRtfControlWord(wc, kPard);
            WriteRtfControlWord(wc, kPlain);
            const bool on = (doc.noteSeparators & (i < 2 ? 1 : 2)) != 0;
            if (on)
                WriteRtfControlWord(wc, i % 2 == 0 ? kChftnsep : kChftnsepc);
            WriteRtfParagraphEnd(wc);
            WriteRtfGroupEnd(wc);
        }
    }
    WriteRtfControlWord(wc, kPard);
    WriteRtfControlWord(wc, kPlain);
    wc.chars = wc.PlainChars();
    const CharFormat& defaults = doc.defaultCharFormat;
    WriteRtfNumber(wc, kF, defaults[CharSlot::Font]);
    WriteRtfNumber(wc, kFs, defaults[CharSlot::Size]);
    // Font and size were written directly, so they are recorded by hand; otherwise the first Sync
    // would write them again. The other slots keep the plain values that \plain gave the reader.
    wc.chars[CharSlot::Font] = defaults[CharSlot::Font];
    wc.chars[CharSlot::Size] = defaults[CharSlot::Size];
    wc.par = RtfWriteContext::PardFormat();
    for (int p = wc.firstParagraph; p <= wc.lastParagraph; ++p) {
        // The offsets apply only to the outer paragraphs of the range. For a range within one
        // paragraph both apply to the same call.
        WriteRtfParagraph(wc, p, p == wc.firstParagraph ? wc.firstOffset : 0, p == wc.lastParagraph ? wc.lastOffset : -1);
        ++wc.frame.paragraphCounter;
        if (p != wc.firstParagraph && p != wc.lastParagraph)
            UpdateSaveProgress(wc.frame);
    }
    // Objects that continue past the end of the range are closed from the innermost outwards, so
    // that their groups are complete. The loop relies on each call taking its entry off the list.
    while (!wc.openObjects.empty())
        WriteRtfObjectTag(wc, false, wc.openObjects.back().handle, wc.lastParagraph);
    if (!wc.frame.options.toMemory) {
        const TPar& last = *doc.Paragraph(wc.lastParagraph);
        const int length = last.Length();
        const bool hasEndMark = length > 0 && (last.PlainText().Data()[length - 1] == model::CharCode::ParagraphEnd ||
                                               last.PlainText().Data()[length - 1] == model::CharCode::CellEnd);
        // In a file, a last paragraph cut off just before its mark still needs a paragraph end:
        // with length 11 and a last offset of 10 one is added. Output to memory goes without it,
        // so the text can be joined to a paragraph at its target.
        if ((hasEndMark && wc.lastOffset < length) || (wc.frame.options.tableTransfer && !RtfWriterInTable(last.format)))
            WriteRtfParagraphEnd(wc);
    }
}

}  // namespace

// Returns 0 on success and 2 when there is no document or anything is thrown on the way. Output
// already passed on at that point is not taken back.
int WriteRtf(SaveFrame& frame) {
    if (!frame.document)
        return 2;
    try {
        // The pre-pass leaves at least the automatic colour; without it no font could be named.
        if (frame.colors.empty())
            CollectUsedFontsAndColors(frame);
        RtfWriteContext wc(frame);
        TDoc& doc = wc.doc;
        const SaveOptions& options = frame.options;
        const bool fileTarget = !options.toMemory;
        wc.raw = options.settingsDocument ||
                 (fileTarget && !frame.eastAsianFonts &&
                  (options.format == model::DocFormat::Encrypted || options.safeCopy || options.supercompact));
        wc.nativePictures = options.supercompact || options.settingsDocument ||
                            options.format == model::DocFormat::Encrypted || options.safeCopy;
        if (options.wholeDocument) {
            wc.firstParagraph = doc.GetStoryStart(model::Story::Main);
            wc.lastParagraph = std::max(doc.GetStoryEnd(model::Story::Main), wc.firstParagraph);
            wc.firstOffset = 0;
            wc.lastOffset = doc.ParLength(wc.lastParagraph);
        } else {
            // A given range may be out of date, so paragraphs and offsets are clamped to the
            // document. The last paragraph is held at or after the first.
            wc.firstParagraph = std::clamp(options.range.start.paragraph, 0, doc.ParagraphCount() - 1);
            wc.lastParagraph = std::clamp(options.range.end.paragraph, wc.firstParagraph, doc.ParagraphCount() - 1);
            wc.firstOffset = std::clamp(options.range.start.offset, 0, doc.ParLength(wc.firstParagraph));
            wc.lastOffset = std::clamp(options.range.end.offset, 0, doc.ParLength(wc.lastParagraph));
        }
        wc.styleCount = doc.styleList->Count();
        wc.tableOutput =
            !(options.flags & SaveFlag::ShapesOnly) && RangeHasRows(doc, wc.firstParagraph, wc.lastParagraph);
        // Row definitions and \intbl are then left out, and row ends are written as paragraph
        // ends.
        if (wc.tableOutput && wc.firstOffset > 0 && RtfWriterInTable(doc.Paragraph(wc.firstParagraph)->format))
            wc.tableOutput = false;  // the range begins inside a cell it does not cover
        // These searches use the paragraph range, so they must come after it is settled. WriteBody
        // reads both results for the note settings.
        wc.hasFootnotes = RangeHasNotes(wc, false);
        wc.hasEndnotes = RangeHasNotes(wc, true);
        const bool encrypted = options.format == model::DocFormat::Encrypted;
        // The envelope's header has to precede the first byte of RTF, which is written just below.
        // The hook may be unset and is tested first.
        if (encrypted && GetEncryptedEnvelope().writeHeader)
            GetEncryptedEnvelope().writeHeader(frame);
        // Every character beyond ASCII goes out as \u with one fallback character; \ansicpg
        // names the page of the default font for readers that want one.
        const unsigned documentPage = model::ParagraphCodePage(doc.defaultCharFormat[CharSlot::Font]);
        WriteRtfCommandString(wc, "{\\rtf1\\ansi\\ansicpg" + std::to_string(documentPage) + "\\uc1");
        if (options.flags & SaveFlag::ShapesOnly) {
            WriteRtfControlWord(wc, RtfKw::kShpsel);
            for (int i = 0; i < doc.shapes.Count(); ++i)
                WriteRtfShape(wc, static_cast<std::uint32_t>(doc.shapes.GetInt(i)), -1);
            WriteRtfParagraphEnd(wc);
        } else {
            std::int32_t language = doc.defaultCharFormat[CharSlot::Language];
            // Falls back in steps: the default characters' language, then the document's own, then
            // 1033, so that a language is always named.
            if (language == model::kMixed || language <= 0)
                language = doc.defaultLanguage ? doc.defaultLanguage : 1033;
            WriteRtfNumber(wc, RtfKw::kDeflang, language);
            if (doc.defaultLanguage != 0)
                WriteRtfNumber(wc, RtfKw::kDeflangcoding, doc.defaultLanguage);
            // The tables come before the body because text and styles name fonts, colours, styles
            // and lists by number, and a reader must know those numbers when it meets them.
            WriteRtfFontTable(wc);
            WriteRtfColorTable(wc);
            WriteRtfStylesheet(wc);
            WriteRtfListTable(wc);
            WriteRtfInfo(wc);
            WriteRtfDocSettings(wc);
            WriteBody(wc);
        }
        WriteRtfGroupEnd(wc);
        if (!options.toMemory) {
            // The body is flushed before the trailer is written, so the trailer follows output
            // that is complete; the second flush sends out the trailer itself.
            FlushOutputBuffer(frame);
            if (encrypted && GetEncryptedEnvelope().writeTrailer) {
                GetEncryptedEnvelope().writeTrailer(frame);
                FlushOutputBuffer(frame);
            }
        }
        return 0;
    } catch (...) {
        // No exception leaves this function, so callers learn of a failure only from the return
        // value.
        return 2;
    }
}

std::string WriteRtfToString(TDoc& document, const SaveOptions& options) {
    // Local to this call: the frame writes into it, and the result is copied into the string
    // before it goes away. The target set in the caller's options is replaced, while the range and
    // the flags are kept.
    TMemory memory;
    SaveFrame frame;
    frame.options = options;
    frame.options.toMemory = true;
    frame.options.memory = &memory;
    frame.document = &document;
    CollectUsedFontsAndColors(frame);
    // A failed write gives an empty string and not the part written so far, so callers can tell
    // failure by emptiness.
    if (WriteRtf(frame) != 0)
        return {};
    return std::string(memory.View());
}

}  // namespace files
