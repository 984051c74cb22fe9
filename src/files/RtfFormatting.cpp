/*
 * Applies formatting control words to the reading state. ReadRtfControlWord offers a word to one
 * handler group after another, text first and document settings last, and stops at the first that
 * accepts it. The handlers share one RtfReadContext and change its current paragraph, characters,
 * section, row and cell. Several words only leave something there for a later one: a border word
 * picks the target that style, width and colour words fill, and a tab's kind and leader wait for
 * its position. Words must therefore be handled in file order, and the resets (\pard, \plain,
 * \sectd, \trowd) must also clear what is waiting.
 */
#include <algorithm>

#include "files/RtfReader.h"
#include "model/Paragraph.h"
#include "model/Styles.h"

namespace files {

using namespace model;

namespace {

// At 1440 twips to the inch this is 22 inches; divided by 20 it gives the 1584 points that limit
// raised and lowered text.
constexpr std::int32_t kMaxTwips = 31680;

// Stores the value as given. A caller whose attribute has a range clamps first, or goes through
// SetPar16.
void SetPar(RtfReadContext& rc, int attr, std::int32_t value) { SetParFormatAttr(rc.Par(), attr, value); }

// 16-bit fields: kept off the mixed marker 0x8000.
void SetPar16(RtfReadContext& rc, int attr, std::int32_t value) { SetPar(rc, attr, std::clamp(value, -32767, 32767)); }

// A paragraph style brings its list and level, as its other formatting does; \ls and \ilvl
// after it (\ls0 for a paragraph without the style's number) say what the paragraph has.
void TakeStyleList(RtfReadContext& rc) {
    const model::TStyleList& styles = *rc.doc.styleList;
    // The attribute holds an index into the style list, not the number written after \s, so the \s
    // handler must store it before calling here. The range test below also turns away an index
    // that names no style.
    const std::int32_t index = GetParFormatAttr(rc.Par(), ParAttr::Style);
    if (index < 0 || index >= styles.Count())
        return;
    const model::ParFormat& style = styles[index].parFormat;
    // Styles name their lists by override number until the list tables are known.
    const std::int32_t number = GetParFormatAttr(style, ParAttr::List);
    // Three cases end as 0 and leave the paragraph's list alone: the style names no list, its list
    // attribute is unset (mixed), or no list has an override of that number.
    const std::uint32_t list = number == 0 || number == model::kMixed ? 0 : FindListByOverride(rc.doc, number);
    if (list == 0)
        return;
    // A style may name a list without a level; the paragraph then gets level 0. Other values are
    // held to the nine levels 0 to 8.
    const std::int32_t level = GetParFormatAttr(style, ParAttr::ListLevel);
    SetPar(rc, ParAttr::List, static_cast<std::int32_t>(list));
    SetPar(rc, ParAttr::ListLevel, level == model::kMixed ? 0 : std::clamp(level, 0, 8));
}

// Writes the slot only when the value changes, so a repeated \b costs nothing. A toggle other than
// 0 is stored as 1, which keeps the comparison exact.
void SetToggle(RtfReadContext& rc, int slot, std::int32_t toggle) {
    const std::int32_t value = toggle != 0 ? 1 : 0;
    if (rc.chars[slot] != value)
        SetRtfCharAttr(rc, slot, value);
}

int UnderlineCode(int index) {
    using namespace RtfKw;
    switch (index) {
    case kUlnone: return 0;
    case kUlw: return 2;
    case kUldb: return 3;
    case kUld: return 4;
    case kUlth: return 6;
    case kUldash: return 7;
    case kUldashd: return 9;
    case kUldashdd: return 10;
    case kUlwave: return 11;
    case kUlthd: return 20;
    case kUlthdash: return 23;
    case kUlthdashd: return 25;
    case kUlthdashdd: return 26;
    case kUlhwave: return 27;
    case kUlldash: return 39;
    case kUluldbwave: return 43;
    case kUlthldash: return 55;
    default: return -1;
    }
}

// Works as UnderlineCode does, for border styles: -1 tells ReadParagraphWord that the word is not
// one of its own and lets the next handler group try it.
int BorderStyleCode(int index) {
    using namespace RtfKw;
    switch (index) {
    case kBrdrs: return 1;
    case kBrdrth: return 2;
    case kBrdrdb: return 3;
    case kBrdrhair: return 5;
    case kBrdrdot: return 6;
    case kBrdrdash: return 7;
    case kBrdrdashd: return 8;
    case kBrdrdashdd: return 9;
    case kBrdrtriple: return 10;
    case kBrdrtnthsg: return 11;
    case kBrdrthtnsg: return 12;
    case kBrdrtnthtnsg: return 13;
    case kBrdrtnthmg: return 14;
    case kBrdrthtnmg: return 15;
    case kBrdrtnthtnmg: return 16;
    case kBrdrtnthlg: return 17;
    case kBrdrthtnlg: return 18;
    case kBrdrtnthtnlg: return 19;
    case kBrdrwavy: return 20;
    case kBrdrwavydb: return 21;
    case kBrdrdashsm: return 22;
    case kBrdrdashdotstr: return 23;
    case kBrdremboss: return 24;
    case kBrdrengrave: return 25;
    case kBrdroutset: return 26;
    case kBrdrinset: return 27;
    case kBrdrnone: return kBorderNone;
    default: return -1;
    }
}

// Compares with 1 instead of testing for non-zero, so a mixed value does not count as being in a
// table.
bool RtfFormattingInTable(RtfReadContext& rc) { return GetParFormatAttr(rc.Par(), ParAttr::InTable) == 1; }

// Builds the wanted format first, from the defaults with the font and language replaced, and then
// brings the current characters to it slot by slot. Slots numbered up to Language are covered.
void ResetPlain(RtfReadContext& rc) {
    const CharFormat& base = DefaultCharFormat();
    CharFormat next = base;
    // Takes the first entry of the font table, so the table must hold at least one font before a
    // \plain is handled. The text code page comes from the same entry, keeping font and page in
    // step.
    next[CharSlot::Font] = rc.fonts.front().docFont;
    rc.textPage = rc.fonts.front().doubleBytePage;
    next[CharSlot::Language] = rc.doc.defaultCharFormat[CharSlot::Language];
    for (int slot = 0; slot < CharSlot::Language; ++slot)
        if (rc.chars[slot] != next[slot])
            SetRtfCharAttr(rc, slot, next[slot]);
    SetRtfCharAttr(rc, CharSlot::Language, next[CharSlot::Language]);
    // These two decide whether a later \chcbpat is taken. Without the reset, shading given before
    // \plain would go on blocking background colours after it.
    rc.charShading = 0;
    rc.charPattern = kAutoColor;
}

// Picks the settings a note word changes. Anything not listed here gets the footnotes, even a word
// that has nothing to do with notes, so a new endnote word must be added to this list or it will
// change the footnotes instead.
NoteSettings* NotesOf(RtfReadContext& rc, int index) {
    using namespace RtfKw;
    switch (index) {
    case kAftnnar: case kAftnnruc: case kAftnnrlc: case kAftnnauc: case kAftnnalc: case kAftnnchi:
    case kSaftnnar: case kSaftnnruc: case kSaftnnrlc: case kSaftnnauc: case kSaftnnalc: case kSaftnnchi:
    case kAftnstart: case kSaftnstart: case kAftnrstcont: case kAftnrestart: case kSaftnrstcont:
    case kSaftnrestart: case kAendnotes: case kAenddoc:
        return &rc.section->endnotes;
    default:
        return &rc.section->footnotes;
    }
}

// Footnote and endnote words; false when the word is none of them.
bool ReadNoteWord(RtfReadContext& rc, int index, std::int32_t value) {
    using namespace RtfKw;
    // Taken before the word is known to be a note word; that does no harm because nothing is
    // written until a case below matches.
    NoteSettings& notes = *NotesOf(rc, index);
    switch (index) {
    case kFtnbj: case kSftnbj: notes.position = 1; return true;
    case kFtntj: case kSftntj: notes.position = 2; return true;
    case kAendnotes: notes.position = 0; return true;
    case kAenddoc: notes.position = 3; return true;
    case kFtnnar: case kSftnnar: case kAftnnar: case kSaftnnar: notes.numberFormat = 0; return true;
    case kFtnnruc: case kSftnnruc: case kAftnnruc: case kSaftnnruc: notes.numberFormat = 1; return true;
    case kFtnnrlc: case kSftnnrlc: case kAftnnrlc: case kSaftnnrlc: notes.numberFormat = 2; return true;
    case kFtnnauc: case kSftnnauc: case kAftnnauc: case kSaftnnauc: notes.numberFormat = 3; return true;
    case kFtnnalc: case kSftnnalc: case kAftnnalc: case kSaftnnalc: notes.numberFormat = 4; return true;
    case kFtnnchi: case kSftnnchi: case kAftnnchi: case kSaftnnchi: notes.numberFormat = 9; return true;
    case kFtnstart: case kSftnstart: case kAftnstart: case kSaftnstart:
        // \ftnstart0 gives 1 and \ftnstart20000 gives 16383.
        notes.startNumber = std::clamp(value, 1, 16383);
        return true;
    case kFtnrstcont: case kSftnrstcont: case kAftnrstcont: case kSaftnrstcont: notes.restart = 0; return true;
    case kFtnrestart: case kSftnrestart: case kAftnrestart: case kSaftnrestart: notes.restart = 1; return true;
    case kFtnrstpg: case kSftnrstpg: notes.restart = 2; return true;
    default: return false;
    }
}

bool ReadSectionWordOf(RtfReadContext& rc, int index, std::int32_t value);

// A section word read outside notes and headers marks its section as having settings of its own.
bool ReadSectionWord(RtfReadContext& rc, int index, std::int32_t value) {
    if (!ReadSectionWordOf(rc, index, value))
        return false;
    // Words read inside a note or header still change the current section; just the mark is held
    // back.
    if (!(rc.flags & (RtfFlag::Note | RtfFlag::HeaderFooter)))
        rc.section->settingsRead = 1;
    return true;
}

// Changes the current section, except for words that concern the whole document or the section
// before. What it does not know goes on to ReadNoteWord, so a false result means neither of them
// knows the word.
bool ReadSectionWordOf(RtfReadContext& rc, int index, std::int32_t value) {
    using namespace RtfKw;
    TSection& s = *rc.section;
    PageSetup& page = s.pageSetup;
    // The first section carries the mirrored margins and facing pages set by \margmirror and
    // \facingp, and is the source of the paper size and margins that \sectd gives to later
    // sections.
    TSection& first = *rc.doc.Section(0);
    switch (index) {
    case kSectd:
        // With a single section \sectd changes nothing, so paper and margin words read before it
        // stay in force. The same holds inside notes and headers, where it must not reset the
        // section around them.
        if (rc.doc.SectionCount() > 1 && !(rc.flags & (RtfFlag::Note | RtfFlag::HeaderFooter))) {
            // The new section starts as a copy of the one before: what "sectd" resets (the
            // orientation, the first-page header, the header distances, line numbering) must
            // not carry over, or a landscape section makes the next one landscape too.
            const std::uint8_t mirrorMargins = page.mirrorMargins;
            // Mirrored margins and facing pages are saved ahead of InitPageSetup and put back
            // after it, since \sectd is not meant to end them.
            const std::uint8_t facingPages = page.oddAndEven;
            InitPageSetup(page);
            page.mirrorMargins = mirrorMargins;
            page.oddAndEven = facingPages;
            page.noEndnotesHere = 1;  // as at the start of the file: only "endnhere" places them
            // Drops the columns copied from the section before. Column words for this section must
            // therefore come after its \sectd.
            s.format = SectionFormat{};
            s.pageNumberFormat = 0;
            // The same -1 that \pgncont stores: numbering goes on from the section before.
            s.pageNumberStart = -1;
            // Sizes come from the first section, not the previous one. If the first is 12240 wide
            // and the second 15840, a third starting with \sectd is 12240 wide again until a
            // \pgwsxn of its own says otherwise.
            page.pageWidth = first.pageSetup.pageWidth;
            page.pageHeight = first.pageSetup.pageHeight;
            page.leftMargin = first.pageSetup.leftMargin;
            page.rightMargin = first.pageSetup.rightMargin;
            page.topMargin = first.pageSetup.topMargin;
            page.bottomMargin = first.pageSetup.bottomMargin;
        }
        return true;
    // The word tells how the current section begins, but the model keeps the break with the
    // section that ends there. With three sections read, the count is 3 and the kind goes to index
    // 1, the second. The first section has none before it, so the word is accepted without effect.
    case kSbknone: case kSbkpage: case kSbkeven: case kSbkodd:
        if (rc.doc.SectionCount() > 1)
            rc.doc.Section(rc.doc.SectionCount() - 2)->format.breakKind = static_cast<std::uint8_t>(
                index == kSbknone ? 0 : index == kSbkpage ? 1 : index == kSbkeven ? 2 : 3);
        return true;
    case kCols: s.format.columnCount = std::clamp(value, 1, kMaxColumns); return true;
    case kColsx: s.format.spacing = std::clamp(value, 0, kMaxTwips); return true;
    // Limited by the column count known so far, so \cols has to come first: with a count of 1,
    // \colno3 selects column 1.
    case kColno: rc.column = std::clamp(value, 1, s.format.columnCount); return true;
    case kColw: case kColsr: {
        // Column numbers start at 1 and the array at 0. The clamp is repeated here so that the
        // index stays inside the array whatever rc.column holds.
        ColumnRecord& column = s.format.columns[std::clamp(rc.column, 1, kMaxColumns) - 1];
        (index == kColw ? column.width : column.spaceAfter) = std::clamp(value, 0, kMaxTwips);
        // A width or gap given for a single column means the columns are no longer laid out
        // evenly.
        s.format.equalWidths = 0;
        return true;
    }
    case kLinebetcol: s.format.lineBetween = 1; return true;
    // The document form and the section form write the same field of the current section. Read
    // while the first section is current, the values are also what \sectd later hands on.
    case kPaperw: case kPgwsxn: page.pageWidth = value; return true;
    case kPaperh: case kPghsxn: page.pageHeight = value; return true;
    case kMargl: case kMarglsxn: page.leftMargin = value; return true;
    case kMargr: case kMargrsxn: page.rightMargin = value; return true;
    case kMargt: case kMargtsxn: page.topMargin = value; return true;
    case kMargb: case kMargbsxn: page.bottomMargin = value; return true;
    case kHeadery: page.headerDistance = value; return true;
    case kFootery: page.footerDistance = value; return true;
    case kLandscape: case kLndscpsxn: page.orientation = 1; return true;
    case kTitlepg: page.firstPage = 1; return true;
    // This and \facingp go to the first section even when a later one is current.
    case kMargmirror: first.pageSetup.mirrorMargins = 1; return true;
    case kFacingp: first.pageSetup.oddAndEven = 1; return true;
    // The field is the negative of the word: \sectd sets it, and \endnhere clears it again.
    case kEndnhere: page.noEndnotesHere = 0; return true;
    case kPgnstarts: s.pageNumberStart = value; return true;
    case kPgnrestart: s.pageNumberStart = 1; return true;
    case kPgncont: s.pageNumberStart = -1; return true;
    case kPgndec: s.pageNumberFormat = 0; return true;
    case kPgnlcltr: s.pageNumberFormat = 1; return true;
    case kPgnucltr: s.pageNumberFormat = 2; return true;
    case kPgnlcrm: s.pageNumberFormat = 3; return true;
    case kPgnucrm: s.pageNumberFormat = 4; return true;
    // Line numbering values out of range fall back to a fixed value, not to the nearest limit:
    // \linemod200 gives 0, and \linestarts0 gives 1.
    case kLinemod: page.lineNumberInterval = value >= 0 && value <= 100 ? value : 0; return true;
    case kLinex: page.lineNumberDistance = value >= 0 && value <= kMaxTwips ? value : 0; return true;
    case kLinestarts: page.firstLineNumber = value >= 1 && value <= 32767 ? value : 1; return true;
    case kLineppage: page.lineNumberRestart = 0; return true;
    case kLinerestart: page.lineNumberRestart = 1; return true;
    case kLinecont: page.lineNumberRestart = 2; return true;
    // Changes the flags of the context, not a setting of the section.
    case kFtnalt: rc.flags |= RtfFlag::Endnote; return true;
    default: return ReadNoteWord(rc, index, value);
    }
}

// Collects a row definition in rc.row. Cell words describe rc.cell, the cell still to come, and
// \cellx closes that cell by copying it into the row. Margins are indexed left, top, right,
// bottom.
bool ReadTableWord(RtfReadContext& rc, int index, std::int32_t value) {
    using namespace RtfKw;
    TableRowRecord& row = rc.row;
    TableCell& cell = rc.cell;
    const std::int32_t pad = std::clamp(value, 0, kMaxTwips);
    switch (index) {
    case kTrowd:
        row = TableRowRecord{};
        // The fresh record is completed with explicit colour markers: borders and shading become
        // automatic, while the pattern colour and the percentage are marked as not given.
        for (model::Border& border : row.borders)
            border.color = kAutoColor;
        row.shading = kAutoColor;
        row.patternColor = model::kUnsetColor;
        row.shadingPercent = static_cast<std::int32_t>(model::kUnsetColor);
        // The join bits belong to the row just dropped; left in place they would join cells of the
        // new one.
        rc.joinedCells = 0;
        return true;
    case kTrleft: row.left = std::clamp(value, -kMaxTwips, kMaxTwips); return true;
    case kTrrh: row.height = std::clamp(value, -kMaxTwips, kMaxTwips); return true;
    // One word sets both the left and the right margin, so a \trpaddl or \trpaddr has to come
    // after it to prevail.
    case kTrgaph: row.margins[0] = row.margins[2] = pad; return true;
    case kTrpaddl: row.margins[0] = pad; return true;
    case kTrpaddt: row.margins[1] = pad; return true;
    case kTrpaddr: row.margins[2] = pad; return true;
    case kTrpaddb: row.margins[3] = pad; return true;
    case kTrql: row.alignment = 0; return true;
    case kTrqc: row.alignment = 1; return true;
    case kTrqr: row.alignment = 2; return true;
    case kTrhdr: row.headerRow = 1; return true;
    case kTrkeep: row.cannotSplit = 1; return true;
    case kTrftswidth: rc.rowWidthType = value; return true;
    // Needs the width type before it. Type 2 is a percentage in fiftieths, so 2500 means half the
    // available width and 5000 all of it. For other types 0 is stored.
    case kTrwwidth: row.preferredWidth = rc.rowWidthType == 2 ? std::clamp(value, 0, 5000) : 0; return true;
    case kTrcbpat: row.shading = RtfColor(rc, value); return true;
    case kTrcfpat: row.patternColor = RtfColor(rc, value); return true;
    // A percentage outside 0 to 10000 is ignored and the earlier one stays; it is not moved to the
    // nearest limit.
    case kTrshdng: if (value >= 0 && value <= 10000) row.shadingPercent = value; return true;
    // Points into the row record, so the style, width and colour words that follow write straight
    // into it. ReadParagraphWord handles those words for paragraph, row and cell borders alike.
    case kTrbrdrl: rc.borderTarget = &row.borders[RowSide::Left]; return true;
    case kTrbrdrt: rc.borderTarget = &row.borders[RowSide::Top]; return true;
    case kTrbrdrr: rc.borderTarget = &row.borders[RowSide::Right]; return true;
    case kTrbrdrb: rc.borderTarget = &row.borders[RowSide::Bottom]; return true;
    case kTrbrdrh: rc.borderTarget = &row.borders[RowSide::InsideHorizontal]; return true;
    case kTrbrdrv: rc.borderTarget = &row.borders[RowSide::InsideVertical]; return true;
    case kClbrdrl: rc.borderTarget = &cell.borders[CellSide::Left]; return true;
    case kClbrdrt: rc.borderTarget = &cell.borders[CellSide::Top]; return true;
    case kClbrdrr: rc.borderTarget = &cell.borders[CellSide::Right]; return true;
    case kClbrdrb: rc.borderTarget = &cell.borders[CellSide::Bottom]; return true;
    case kClpadl: cell.margins[0] = pad; return true;
    case kClpadt: cell.margins[1] = pad; return true;
    case kClpadr: cell.margins[2] = pad; return true;
    case kClpadb: cell.margins[3] = pad; return true;
    case kClcbpat: cell.shading = RtfColor(rc, value); return true;
    case kClcfpat: cell.patternColor = RtfColor(rc, value); return true;
    case kClshdng: if (value >= 0 && value <= 10000) cell.shadingPercent = value; return true;
    case kClvertalt: cell.verticalAlign = 0; return true;
    case kClvertalc: cell.verticalAlign = 1; return true;
    case kClvertalb: cell.verticalAlign = 2; return true;
    // The first cell of a vertical merge carries both marks, the cells continuing it just the
    // second.
    case kClvmgf: cell.mergeStart = cell.merged = 1; return true;
    case kClvmrg: cell.merged = 1; return true;
    // Horizontal merging is not stored in the cell. The choice waits in this flag until \cellx
    // turns it into a bit of rc.joinedCells.
    case kClmgf: rc.cellJoinsPrevious = false; return true;
    case kClmrg: rc.cellJoinsPrevious = true; return true;
    case kClrltvwdth: cell.relativeWidth = 1; return true;
    case kCellx:
        cell.right = std::min(value, kMaxTwips);
        // Cells past the limit are dropped, but the resets below still run, so what was said about
        // a dropped cell does not reach the next one.
        if (row.cellCount >= 0 && row.cellCount < kMaxTableCells && !rc.NoTables()) {
            if (rc.cellJoinsPrevious)
                rc.joinedCells |= std::uint64_t{1} << row.cellCount;
            // The join bit above uses the index before this increment: for a third cell with
            // \clmrg the count is 2, so bit 2 (value 4) is set. One 64-bit word holds the bits, so
            // kMaxTableCells must not exceed 64.
            row.cells[row.cellCount++] = cell;
        }
        ResetCellDefinition(cell);
        rc.cellJoinsPrevious = false;
        // Without this, a width or colour word after \cellx would change the definition of the
        // next cell.
        rc.borderTarget = nullptr;
        return true;
    default:
        return false;
    }
}

// Changes the paragraph being read, or gathers its tabs and borders in rc.open until they are
// stored. Border style, width and colour words are accepted here for whichever border was named
// last.
bool ReadParagraphWord(RtfReadContext& rc, const RtfToken& token, int index, std::int32_t value) {
    using namespace RtfKw;
    const std::int32_t toggle = RtfTokenToggle(token);
    switch (index) {
    case kFi: SetPar16(rc, ParAttr::FirstIndent, value); return true;
    case kLi: SetPar16(rc, ParAttr::LeftIndent, value); return true;
    case kRi: SetPar16(rc, ParAttr::RightIndent, value); return true;
    case kSl:
        // \sl0 and \sl1000 both mean single spacing and become 240. The multiple is switched off
        // each time, so \slmult takes effect only after its \sl.
        SetPar16(rc, ParAttr::LineSpacing, value == 0 || value == 1000 ? 240 : value);
        SetPar(rc, ParAttr::LineSpacingMultiple, 0);
        return true;
    case kSlmult: {
        const std::int32_t spacing = GetParFormatAttr(rc.Par(), ParAttr::LineSpacing);
        // Negative spacing is an exact height and cannot be a multiple: \sl-240\slmult1 leaves 0,
        // while \sl360\slmult1 gives 1. The mixed marker is not treated as an exact height.
        SetPar(rc, ParAttr::LineSpacingMultiple, spacing < 0 && spacing != kMixed ? 0 : (value != 0 ? 1 : 0));
        return true;
    }
    case kSb: SetPar16(rc, ParAttr::SpaceBefore, value); return true;
    case kSa: SetPar16(rc, ParAttr::SpaceAfter, value); return true;
    case kSbauto: case kSaauto: {
        // Automatic spacing is kept as -20 in the ordinary spacing field. Switching it off clears
        // that marker alone, so \sb120\sbauto0 keeps 120, and an \sb after \sbauto1 replaces the
        // marker.
        const int attr = index == kSbauto ? ParAttr::SpaceBefore : ParAttr::SpaceAfter;
        if (value == 1)
            SetPar(rc, attr, -20);
        else if (GetParFormatAttr(rc.Par(), attr) == -20)
            SetPar(rc, attr, 0);
        return true;
    }
    case kQl: SetPar(rc, ParAttr::Alignment, 0); return true;
    case kQc: SetPar(rc, ParAttr::Alignment, 1); return true;
    case kQr: SetPar(rc, ParAttr::Alignment, 2); return true;
    case kQj: SetPar(rc, ParAttr::Alignment, 3); return true;
    case kKeepn: SetPar(rc, ParAttr::KeepWithNext, 1); return true;
    case kKeepnoff: SetPar(rc, ParAttr::KeepWithNext, 0); return true;
    case kKeep: SetPar(rc, ParAttr::KeepTogether, 1); return true;
    case kKeepoff: SetPar(rc, ParAttr::KeepTogether, 0); return true;
    case kPagebb: SetPar(rc, ParAttr::PageBreakBefore, 1); return true;
    case kPagebboff: SetPar(rc, ParAttr::PageBreakBefore, 0); return true;
    case kWidctlpar: SetPar(rc, ParAttr::WidowControl, 1); return true;
    case kNowidctlpar: SetPar(rc, ParAttr::WidowControl, 0); return true;
    // The attribute says the opposite of the word, hence the swapped values.
    case kHyphpar: SetPar(rc, ParAttr::NoHyphenation, toggle != 0 ? 0 : 1); return true;
    case kContextualspace: SetPar(rc, ParAttr::ContextualSpacing, toggle != 0 ? 1 : 0); return true;
    case kNoline: SetPar(rc, ParAttr::SuppressLineNumbers, toggle != 0 ? 1 : 0); return true;
    case kS:
        // In the stylesheet the number is kept as written; in text it becomes an index into the
        // style list.
        if (rc.flags & RtfFlag::StyleSheet) {
            SetPar16(rc, ParAttr::Style, value);
            return true;
        }
        // Must be stored before TakeStyleList, which reads the index back from the paragraph.
        SetPar16(rc, ParAttr::Style, FindStyleIndexByNumber(*rc.doc.styleList, value));
        TakeStyleList(rc);
        return true;
    // Values on either side of the range become 9, so -1 gives 9 and not 0.
    case kOutlinelevel: SetPar(rc, ParAttr::OutlineLevel, value < 0 || value > 9 ? 9 : value); return true;
    case kIlvl: SetPar(rc, ParAttr::ListLevel, std::clamp(value, 0, 8)); return true;
    // The group decides what the number means: in a list override it names the override being
    // read, at least 1; in text it is exchanged for the list's handle, which is 0 when no override
    // has that number. Text therefore needs the list tables read before it.
    case kLs:
        // In the stylesheet the override number stays until the list tables are known.
        if (rc.flags & RtfFlag::ListOverride)
            rc.tables.overrideNumber = std::max(1, value);
        else if (rc.flags & RtfFlag::StyleSheet)
            SetPar(rc, ParAttr::List, value);
        else
            SetPar(rc, ParAttr::List, static_cast<std::int32_t>(FindListByOverride(rc.doc, value)));
        return true;
    case kIntbl:
        // Still answers true: the word is known, and it is dropped where tables are not allowed.
        if (rc.NoTables())
            return true;
        SetPar(rc, ParAttr::InTable, 1);
        rc.settings.hasTables = true;
        return true;
    case kShading: rc.parShading = value; return true;
    case kCfpat: rc.parPattern = RtfColor(rc, value); return true;
    case kCbpat:
        // The background becomes the paragraph's shading only if no shading amount or pattern
        // colour came before it. After \shading2500, a \cbpat3 leaves the attribute alone.
        if (rc.parShading == 0 && rc.parPattern == kAutoColor && value >= 0)
            SetPar(rc, ParAttr::Shading, static_cast<std::int32_t>(RtfColor(rc, value)));
        return true;
    case kTqc: rc.tabKind = 1; return true;
    case kTqr: rc.tabKind = 2; return true;
    case kTqdec: rc.tabKind = 3; return true;
    // Kind 6 marks a stop that belongs to a list: the \tx after it is read but not added.
    case kJclisttab: rc.tabKind = 6; return true;
    case kTldot: rc.tabLeader = 1; return true;
    case kTlhyph: rc.tabLeader = 2; return true;
    case kTlul: rc.tabLeader = 3; return true;
    case kTx: case kTb:
        if (rc.open.tabs.Count() == 0) {
            // Stops already stored for the paragraph stay when more are added.
            if (const TTabTable* stored = TabManager().GetTabTable(GetParFormatAttr(rc.Par(), ParAttr::Tabs)))
                for (int i = 0; i < stored->Count(); ++i)
                    AddTabStop(rc.open.tabs, stored->Stop(i));
        }
        // A bar tab always has kind 4 and no leader, whatever kind or leader was waiting.
        if (index == kTb)
            AddTabStop(rc.open.tabs, PackTabStop(value, 4, 0));
        else if (rc.tabKind != 6)
            AddTabStop(rc.open.tabs, PackTabStop(value, rc.tabKind, rc.tabLeader));
        // Kind and leader serve one stop: in \tqr\tx2000\tx4000 the stop at 2000 has kind 2 and
        // the one at 4000 kind 0.
        rc.tabKind = rc.tabLeader = 0;
        return true;
    case kBrdrt: case kBrdrl: case kBrdrb: case kBrdrr: case kBrdrbtw: {
        BorderSet& set = rc.open.borders;
        rc.borderTarget = index == kBrdrt ? &set.top : index == kBrdrl ? &set.left
                        : index == kBrdrb ? &set.bottom : index == kBrdrr ? &set.right : &set.between;
        // Tells later steps that rc.open.borders holds something; \pard clears the flag together
        // with the borders.
        rc.flags |= RtfFlag::PendingBorders;
        return true;
    }
    // With no border named before it, this word and the ones for colour, spacing and style are
    // accepted but change nothing.
    case kBrdrw: if (rc.borderTarget) rc.borderTarget->width = std::clamp(value, 0, 255); return true;
    case kBrdrcf: if (rc.borderTarget) rc.borderTarget->color = RtfColor(rc, value); return true;
    case kBrsp: if (rc.borderTarget) rc.borderTarget->spacing = ClampBorderSpacing(value); return true;
    case kDropcapt: rc.dropCapKind = value; return true;
    case kDropcapli: rc.dropCapLines = std::clamp(value, -32767, 32767); return true;
    case kDxfrtext: rc.dropCapDistance = std::clamp(value, -32767, 32767); return true;
    case kPard: ResetRtfParagraph(rc); return true;
    default: {
        const int style = BorderStyleCode(index);
        if (style < 0)
            return false;
        // The target stays: writers give the width and colour after the style.
        if (rc.borderTarget)
            rc.borderTarget->style = style;
        return true;
    }
    }
}

bool ReadCharacterWord(RtfReadContext& rc, const RtfToken& token, int index, std::int32_t value) {
    using namespace RtfKw;
    const std::int32_t toggle = RtfTokenToggle(token);
    switch (index) {
    case kF: SelectRtfFont(rc, value); return true;
    // Sizes are in half-points, so 24 is 12 points. A size outside 2 to 2000 is ignored and the
    // current one stays.
    case kFs: if (value >= 2 && value <= 2000) SetRtfCharAttr(rc, CharSlot::Size, value); return true;
    case kB: SetToggle(rc, CharSlot::Bold, toggle); return true;
    case kI: SetToggle(rc, CharSlot::Italic, toggle); return true;
    case kStrike: SetToggle(rc, CharSlot::Strike, toggle); return true;
    case kStriked: SetRtfCharAttr(rc, CharSlot::DoubleStrike, value != 0 ? 1 : 0); return true;
    case kUl: SetRtfCharAttr(rc, CharSlot::Underline, toggle != 0 ? 1 : 0); return true;
    case kUlc: SetRtfCharAttr(rc, CharSlot::UnderlineColor, static_cast<std::int32_t>(RtfColor(rc, value))); return true;
    case kCs: SetRtfCharAttr(rc, CharSlot::CharStyle, value); return true;
    case kScaps: SetToggle(rc, CharSlot::SmallCaps, toggle); return true;
    case kCaps: SetToggle(rc, CharSlot::AllCaps, toggle); return true;
    case kShad: SetToggle(rc, CharSlot::Shadow, toggle); return true;
    case kOutl: SetToggle(rc, CharSlot::Outline, toggle); return true;
    case kEmbo: SetToggle(rc, CharSlot::Emboss, toggle); return true;
    case kImpr: SetToggle(rc, CharSlot::Engrave, toggle); return true;
    case kCf: SetRtfCharAttr(rc, CharSlot::TextColor, static_cast<std::int32_t>(RtfColor(rc, value))); return true;
    case kHighlight: SetRtfCharAttr(rc, CharSlot::BackColor, static_cast<std::int32_t>(RtfColor(rc, value))); return true;
    case kChcbpat:
        // Follows the rule of \cbpat for characters: the colour is taken only while no shading
        // amount or pattern colour is set.
        if (rc.charShading == 0 && rc.charPattern == kAutoColor)
            SetRtfCharAttr(rc, CharSlot::BackColor, static_cast<std::int32_t>(RtfColor(rc, value)));
        return true;
    case kChshdng: rc.charShading = value; return true;
    case kChcfpat: rc.charPattern = RtfColor(rc, value); return true;
    case kNosupersub: SetRtfCharAttr(rc, CharSlot::VertAlign, 0); return true;
    case kSuper: SetRtfCharAttr(rc, CharSlot::VertAlign, 1); return true;
    case kSub: SetRtfCharAttr(rc, CharSlot::VertAlign, 2); return true;
    case kCharscalex: if (value >= 1 && value <= 600) SetRtfCharAttr(rc, CharSlot::HorzScale, value); return true;
    // Spacing and positions are kept within a page's reach so that no product overflows.
    case kExpnd: SetRtfCharAttr(rc, CharSlot::Spacing, std::clamp(value, -kMaxTwips, kMaxTwips) * 5); return true;
    // This value is already in twips. \expnd counts quarter points, 5 twips each, so \expnd4
    // stores 20. Both write the same slot and the later one wins.
    case kExpndtw: SetRtfCharAttr(rc, CharSlot::Spacing, value); return true;
    // Points, at most a page's height either way: layout works in twips from them.
    case kUp: SetRtfCharAttr(rc, CharSlot::VertPos, std::clamp(value / 2, -kMaxTwips / 20, kMaxTwips / 20)); return true;
    // Half-points become whole points and the sign turns downwards: \dn6 stores -3, and so does
    // \dn7, since the division drops the half. Halving before negating means even the lowest
    // 32-bit value can be negated.
    case kDn: SetRtfCharAttr(rc, CharSlot::VertPos, std::clamp(-(value / 2), -kMaxTwips / 20, kMaxTwips / 20)); return true;
    case kKerning: SetRtfCharAttr(rc, CharSlot::Kerning, value); return true;
    case kLang: SetRtfCharAttr(rc, CharSlot::Language, MapReaderLanguage(value)); return true;
    case kPlain: ResetPlain(rc); return true;
    default: {
        // Tried last, after the words with cases of their own. A negative code passes the word on
        // to the paragraph handler.
        const int code = UnderlineCode(index);
        if (code < 0)
            return false;
        SetRtfCharAttr(rc, CharSlot::Underline, code);
        return true;
    }
    }
}

// Handles words that end something or stand for a character. Paragraph, cell, row and section ends
// act even while text is being skipped; characters and breaks do not.
bool ReadTextWord(RtfReadContext& rc, const RtfToken& token, int index) {
    using namespace RtfKw;
    const bool instruction = (rc.flags & RtfFlag::FieldInstruction) != 0;
    switch (index) {
    case kPar: EndRtfParagraph(rc); return true;
    case kCell: EndRtfCell(rc); return true;
    case kRow: EndRtfRow(rc); return true;
    case kSect: EndRtfSection(rc); return true;
    case kDeleted:
        // Cleared first and set again only for a non-zero toggle, so \deleted0 lets text through
        // again. The cast brings the complement, computed as int, back to the width of the flags.
        rc.flags &= static_cast<std::uint16_t>(~RtfFlag::SkipText);
        if (RtfTokenToggle(token) != 0)
            rc.flags |= RtfFlag::SkipText;
        return true;
    case kU: ReadRtfUnicodeChar(rc, token); return true;
    default: break;
    }
    // A matching word fills exactly one of these: code for a character the model has a code of its
    // own for, byte for one that goes through text conversion.
    std::uint8_t code = 0, byte = 0;
    switch (index) {
    case kTab: code = CharCode::Tab; break;
    case kLine: code = CharCode::LineBreak; break;
    case kColumn: case kPage:
        // Inside a field instruction a break has no place, so it is dropped there as in skipped
        // text.
        if (rc.SkipText() || instruction)
            return true;
        // A note, header, footer or cell has no columns or pages of its own: there a column or
        // page break is a line break.
        if (rc.RestrictedPaste() || RtfFormattingInTable(rc))
            AppendRtfCode(rc, CharCode::LineBreak);
        else
            AppendRtfCode(rc, index == kColumn ? CharCode::ColumnBreak : CharCode::PageBreak);
        return true;
    case kEmdash: code = CharCode::EmDash; break;
    case kEndash: code = CharCode::EnDash; break;
    case kChftn: code = CharCode::NoteNumber; break;
    // Bytes 145 to 149 are the curly quotes and the bullet in the Windows Western code page. They
    // are appended as text, not as codes.
    case kBullet: byte = 149; break;
    case kLquote: byte = 145; break;
    case kRquote: byte = 146; break;
    case kLdblquote: byte = 147; break;
    case kRdblquote: byte = 148; break;
    default: return false;
    }
    // Tested only after the word was recognised, so that a word unknown here still returns false
    // and reaches the other handlers while text is skipped.
    if (rc.SkipText())
        return true;
    if (code)
        AppendRtfCode(rc, code);
    else
        AppendRtfText(rc, &byte, 1, true);
    return true;
}

// Handles words about the whole document. Most values are just noted in rc.settings or the
// document, to be used once more has been read.
bool ReadDocumentWord(RtfReadContext& rc, const RtfToken& token, int index, std::int32_t value) {
    using namespace RtfKw;
    RtfDocumentSettings& s = rc.settings;
    const std::int32_t toggle = RtfTokenToggle(token);
    switch (index) {
    case kAnsicpg: if (value > 0 && value < 65536) rc.codePage = static_cast<std::uint32_t>(value); return true;
    case kMac: rc.flags |= RtfFlag::Mac; return true;
    case kUc: rc.unicodeSkip = std::clamp(value, 0, 255); return true;
    case kDeflang:
        // \plain takes its language from this default, and the characters being read get it at
        // once, so text before the first \plain has it too.
        rc.doc.defaultCharFormat[CharSlot::Language] = MapReaderLanguage(value);
        SetRtfCharAttr(rc, CharSlot::Language, rc.doc.defaultCharFormat[CharSlot::Language]);
        return true;
    case kDeflangcoding:
        // The language the user chose for the document's uncoded text (the Default Language
        // dialog); no other word carries it, so without it a saved choice would be lost.
        s.defaultLanguageCoding = value;
        // The document gets 0 when the value does not fit 16 bits or is not positive; the settings
        // keep the number as read.
        rc.doc.defaultLanguage = value > 0 && value <= 0xFFFF ? static_cast<std::uint16_t>(value) : 0;
        return true;
    // \deftab0 or a negative width gives 720, half an inch, so the tab width is never zero.
    case kDeftab: rc.doc.defaultTabWidth = value < 1 ? 720 : std::min(value, kMaxTwips); return true;
    case kWidowctrl:
        // The setting serves each later \pard. The first paragraph already exists by now, so it is
        // changed directly.
        s.widowControl = true;
        SetParFormatAttr(rc.doc.Paragraph(0)->format, ParAttr::WidowControl, 1);
        return true;
    case kHyphauto: rc.doc.autoHyphenation = toggle != 0; return true;
    case kHyphcaps: rc.doc.hyphenateCapitals = toggle != 0; return true;
    case kHyphconsec: rc.doc.hyphenationLimit = std::max(0, value); return true;
    case kHyphhotz: rc.doc.hyphenationZone = std::clamp(value, 0, kMaxTwips); return true;
    case kVersion: s.version = value; return true;
    case kNofpages: rc.doc.properties.pages = value; return true;
    case kNofwords: rc.doc.properties.words = value; return true;
    case kNofchars: rc.doc.properties.characters = value; return true;
    case kNofcharsws: rc.doc.properties.charactersWithSpaces = value; return true;
    case kViewscale: s.zoomPercent = value; return true;
    case kViewzk: s.zoomKind = value >= 0 && value <= 3 ? value : 0; return true;
    // The parts of a date arrive as separate words and are gathered here in the order year, month,
    // day, hour, minute, second.
    case kYr: s.dateParts[0] = value; return true;
    case kMo: s.dateParts[1] = value; return true;
    case kDy: s.dateParts[2] = value; return true;
    case kHr: s.dateParts[3] = value; return true;
    case kMin: s.dateParts[4] = value; return true;
    case kSec: s.dateParts[5] = value; return true;
    case kClippybank: s.vodediDaru = true; return true;
    case kCollapsedh:
        if (rc.RestrictedPaste())
            return true;
        SetPar(rc, ParAttr::Collapsed, 1);
        s.collapsedHeadings = true;
        return true;
    case kTblseltype:
        s.tableSelectionType = value;
        // -1 stands for a selection type outside 0 to 3, while the settings keep the number as
        // read.
        rc.doc.copiedTableSelection = value >= 0 && value <= 3 ? value : -1;
        return true;
    case kWrttarg: s.writingTarget[0] = value; return true;
    case kWrttargrelto: s.writingTarget[1] = value; return true;
    case kWrttargtype: s.writingTarget[2] = value; return true;
    case kDskcharnr: s.caretChar = value; return true;
    case kDskparnr: s.caretParagraph = value; return true;
    case kShpsel: if (!(rc.flags & RtfFlag::Note) && !rc.PasteIntoNote()) s.shapeSelection = true; return true;
    default: return false;
    }
}

}  // namespace

// Carries out \pard: forgets the tabs and borders gathered for the paragraph, returns its format
// to the defaults, and clears the shading and drop cap values waiting in the context.
void ResetRtfParagraph(RtfReadContext& rc) {
    rc.open.tabs.Clear();
    InitBorderSet(rc.open.borders);
    rc.flags &= static_cast<std::uint16_t>(~RtfFlag::PendingBorders);
    // The target may point into the borders just reset; a stray width or colour word must not fill
    // them again.
    rc.borderTarget = nullptr;
    const bool hasText = rc.open.paragraph->Length() > 0;
    // Has to be read before the format is overwritten below. A page break before a paragraph that
    // already has text is kept, so \pagebb, text, \pard still breaks, while \pagebb\pard with no
    // text between loses the break.
    const std::int32_t pageBreak = GetParFormatAttr(rc.Par(), ParAttr::PageBreakBefore);
    rc.Par() = DefaultParFormat();
    SetPar(rc, ParAttr::PageBreakBefore, hasText ? pageBreak : 0);
    // Comes after the defaults because \widowctrl sets widow control for the document, and \pard
    // must return to that setting.
    SetPar(rc, ParAttr::WidowControl, rc.settings.widowControl ? 1 : 0);
    // With no shading amount or pattern colour waiting, the next \cbpat is taken again.
    rc.parShading = 0;
    rc.parPattern = kAutoColor;
    rc.dropCapKind = rc.dropCapLines = rc.dropCapDistance = 0;
}

void ReadRtfControlWord(RtfReadContext& rc, const RtfToken& token, int index) {
    const std::int32_t value = RtfTokenValue(token);
    // The first handler to return true ends the search, so a word claimed by two groups belongs to
    // the earlier one. Handlers also return true for words they know but choose to ignore, which
    // keeps those from reaching a later group.
    if (ReadTextWord(rc, token, index) || ReadCharacterWord(rc, token, index, value) ||
        ReadParagraphWord(rc, token, index, value) || ReadSectionWord(rc, index, value) ||
        ReadTableWord(rc, index, value))
        return;
    // The result is not needed, as no handler follows: a word unknown here too is passed over
    // without effect.
    ReadDocumentWord(rc, token, index, value);
}

}  // namespace files
