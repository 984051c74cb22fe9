// Paragraph and table-row sprms: the paragraph staging with its row values, the paragraph's
// borders, tabs, Word 6 automatic numbering and list overrides. Counts and cell indexes taken
// from operands are cut to the staging's 63 cells and 64 edges.
#include <algorithm>
#include <memory>

#include "files/OpenContext.h"
#include "files/RtfDestinations.h"
#include "formats/winword/WordRead.h"
#include "formats/winword/WordSprmTable.h"
#include "formats/winword/WordSprms.h"
#include "formats/winword/WordStories.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/Styles.h"

namespace formats {

namespace {

using A = SprmAct;
namespace P = model::ParAttr;

// The border of a cell or table nothing has set yet. TBrcCv writes only the colour of a cell
// border and TCellBrcType only its style, so each field needs its own unset mark.
constexpr model::Border kUnsetBorder{kUnset, kUnset, static_cast<COLORREF>(kUnset), kUnset, {0, 0, 0}};

std::int32_t Attr(const PapStaging& staging, int n) { return model::GetParFormatAttr(staging.par, n); }
void SetAttr(PapStaging& staging, int n, std::int32_t value) { model::SetParFormatAttr(staging.par, n, value); }
// Index order is left, top, right, bottom, between, and the paragraph border sprms' row argument
// uses the same order. The result refers into the set, so assigning to it changes the set itself.
model::Border& BorderOf(model::BorderSet& set, int which) {
    model::Border* borders[] = {&set.left, &set.top, &set.right, &set.bottom, &set.between};
    return *borders[std::clamp(which, 0, 4)];
}

// The document style of a file's istd, and the paragraph format it gives.
void StartFromStyle(PapStaging& staging, std::uint32_t istd, WordReadContext& context) {
    const model::TStyleList& styles = *context.document.styleList;
    // Without styles there is nothing to resolve, so the paragraph gets the model's default format
    // and style 0.
    if (styles.Count() == 0) {
        staging.par = model::DefaultParFormat();
        SetAttr(staging, P::Style, 0);
        return;
    }
    // An istd is the file's own number, not a position in the document's list, so it is looked up
    // first. The style attribute is set after the resolve, which fills the whole format and could
    // otherwise leave another value there.
    const std::int32_t index = files::FindStyleIndexByNumber(styles, static_cast<std::int32_t>(istd));
    model::ResolveStyleFormatting(styles[index], nullptr, &staging.par, 0);
    SetAttr(staging, P::Style, index);
}

// The tab list a tab change starts from: the staged tab table, else none.
void StagedTabs(const PapStaging& staging, model::TTabTable& list) {
    list.Clear();
    const std::int32_t index = Attr(staging, P::Tabs);
    if (model::IsSet(index) && index > 0)
        if (const model::TTabTable* table = model::TabManager().GetTabTable(index))
            list.Assign(*table);
}

// Edits a copy of the staged tab list and stages the result as a new interned table. The operand
// holds a deleted count, the deleted positions, with tolerances a second array of the same length,
// then an added count, the added positions and one kind byte for each.
void ChangeTabs(const SprmOperand& op, PapStaging& staging, bool tolerances) {
    model::TTabTable list;
    StagedTabs(staging, list);
    const std::uint8_t* b = op.body;
    const std::size_t size = op.bodySize;
    if (size < 1)
        return;
    const std::size_t deleted = b[0];
    const std::size_t positionsAt = 1, tolerancesAt = 1 + 2 * deleted;
    // With 2 deleted and 1 added stop, the added count sits at byte 5 without tolerances and at
    // byte 9 with them; the kind byte then follows at 8 or 12.
    const std::size_t addAt = 1 + (tolerances ? 4 : 2) * deleted;
    for (std::size_t i = 0; i < deleted && positionsAt + 2 * i + 2 <= size; ++i) {
        const std::int32_t position = static_cast<std::int16_t>(ReadU16(b + positionsAt + 2 * i));
        if (!tolerances) {
            model::RemoveTabStop(list, position);
            continue;
        }
        const std::size_t at = tolerancesAt + 2 * i;
        // A tolerance cut off by the operand's end reads as 0, so only a stop exactly at the
        // position goes.
        const std::int32_t tolerance = at + 2 <= size ? static_cast<std::int16_t>(ReadU16(b + at)) : 0;
        // Runs from the back because a deletion moves the later stops down; counting up would skip
        // the one that slides into the gap.
        for (int k = list.Count() - 1; k >= 0; --k) {
            const std::int32_t p = model::UnpackTabStop(list.Stop(k)).position;
            if (p >= position - tolerance && p <= position + tolerance)
                list.Delete(k);
        }
    }
    if (addAt < size) {
        const std::size_t added = b[addAt];
        const std::size_t kindsAt = addAt + 1 + 2 * added;
        // The kind bytes lie behind all added positions, so a kind byte inside the operand proves
        // that its position is inside too.
        for (std::size_t i = 0; i < added && kindsAt + i < size; ++i) {
            const std::int32_t position = static_cast<std::int16_t>(ReadU16(b + addAt + 1 + 2 * i));
            const std::uint8_t tbd = b[kindsAt + i];
            const int alignment = tbd & 7;
            // This kind adds nothing, and as the test comes before the removal below, a stop
            // already at the position stays.
            if (alignment == 6)
                continue;
            // Bits 0 to 2 are the alignment and bits 3 to 5 the leader, where bit 5 alone decides
            // for leader 3. A byte of 0x0A gives alignment 2 and leader 1.
            const int leader = (tbd & 0x20) ? 3 : (tbd >> 3) & 7;
            // Taking out an existing stop first makes the added one replace it, so a position
            // never holds two.
            model::RemoveTabStop(list, position);
            model::AddTabStop(list, model::PackTabStop(position, alignment <= 4 ? alignment : 0, leader));
        }
    }
    model::SortTabStops(list);
    SetAttr(staging, P::Tabs, model::InternTabTable(list));
}

// The list whose override numbers hold ilfo - 1 becomes the paragraph's; its level's defined
// attributes are copied, tabs added to the paragraph's. 0 is no list.
void ApplyListOverride(std::uint32_t ilfo, PapStaging& staging, WordReadContext& context) {
    if (ilfo == 0) {
        // An explicit 0 takes the paragraph out of the list its style numbers it in: a file
        // that writes the numbers as text says so, or they would show twice.
        SetAttr(staging, P::List, 0);
        return;
    }
    // The operand counts from 1 and the lists' override numbers from 0: ilfo 1 looks for override
    // 0. When no list has the number, the staging stays as it was.
    const std::uint32_t handle = files::FindListByOverride(context.document, static_cast<std::int32_t>(ilfo) - 1);
    model::TAutoList* list = handle ? model::ListFromHandle(handle) : nullptr;
    if (!list)
        return;
    // The level is read from the staging, so a level sprm has to come before this one to choose
    // whose attributes are copied. An unset level counts as 0.
    std::int32_t level = Attr(staging, P::ListLevel);
    level = model::IsSet(level) ? std::clamp(level, 0, model::kListLevelCount - 1) : 0;
    const model::ParFormat& levelFormat = list->levels[level].parFormat;
    for (int n = 0; n < P::Count; ++n) {
        // The list level and the table flag belong to the paragraph itself and are never taken
        // from the list. A mixed attribute is one the level does not define.
        if (n == P::ListLevel || n == P::InTable || model::IsParFormatAttrMixed(levelFormat, n))
            continue;
        if (n != P::Tabs) {
            model::CopyParFormatAttr(staging.par, n, levelFormat);
            continue;
        }
        model::TTabTable tabs;
        StagedTabs(staging, tabs);
        // The paragraph's own stops win: a stop of the level is added only where the paragraph has
        // none at that position.
        if (const model::TTabTable* extra = model::TabManager().GetTabTable(model::GetParFormatAttr(levelFormat, n)))
            for (int i = 0; i < extra->Count(); ++i)
                if (!model::HasTabStop(tabs, model::UnpackTabStop(extra->Stop(i)).position))
                    model::AddTabStop(tabs, extra->Stop(i));
        model::SortTabStops(tabs);
        SetAttr(staging, P::Tabs, model::InternTabTable(tabs));
    }
    // Set after the loop, since the loop may copy the level format's own list attribute over this
    // one.
    SetAttr(staging, P::List, static_cast<std::int32_t>(handle));
}

// Word 6 automatic numbering: a new one-list definition for the staged level.
void ApplyAnld(const SprmOperand& op, PapStaging& staging, WordReadContext& context) {
    // Numbering is switched off by a preceding PNLvlAnm of 12. The fixed part of the operand takes
    // 20 bytes and its texts follow, so a shorter one cannot be read.
    if (context.sprms.numberingOff || op.bodySize < 20)
        return;
    const std::uint8_t* b = op.body;
    std::int32_t level = Attr(staging, P::ListLevel);
    if (!model::IsSet(level) || level < 0 || level >= model::kListLevelCount)
        level = 0;
    auto list = std::make_unique<model::TAutoList>();
    model::TListLevel& target = list->levels[level];
    target.numberStyle = b[0];
    target.alignment = static_cast<std::uint8_t>(std::min(b[3] & 3, 2));
    // The texts stay inside the operand, whatever their counts say.
    const std::size_t textSize = op.bodySize - 20;
    // The text before the number is served first and the text after it gets what remains. A
    // 24-byte operand has 4 bytes of text, so counts of 3 and 5 become 3 and 1.
    const std::size_t before = std::min<std::size_t>(b[1], textSize);
    const std::size_t after = std::min<std::size_t>(b[2], textSize - before);
    target.textBefore.assign(b + 20, b + 20 + before);
    target.textAfter.assign(b + 20 + before, b + 20 + before + after);
    // A text after the number that is a single null character is replaced by a full stop.
    if (target.textAfter == std::u16string(1, u'\0'))
        target.textAfter = u".";
    target.includesPrevious = (b[3] >> 2) & 1;
    // From here on only what the operand defines is set; the other character attributes stay
    // cleared.
    model::ClearCharAttrs(target.charFormat);
    namespace C = model::CharSlot;
    // One bit in byte 3 says whether the attribute is defined and one in byte 4 gives its value.
    // For bold, 0x10 with 0x08 is on, 0x10 without 0x08 is explicitly off, and without 0x10 the
    // slot stays cleared.
    const struct {
        int slot, setBit, valueBit;
    } flags[] = {{C::Bold, 0x10, 0x08}, {C::Italic, 0x20, 0x10}, {C::SmallCaps, 0x40, 0x20}, {C::AllCaps, 0x80, 0x40}};
    for (const auto& flag : flags)
        if (b[3] & flag.setBit)
            target.charFormat[flag.slot] = (b[4] & flag.valueBit) ? 1 : 0;
    if (b[4] & 0x01)
        target.charFormat[C::Strike] = (b[4] >> 7) & 1;
    if (b[4] & 0x02)
        target.charFormat[C::Underline] = b[5] & 7;
    // Byte 5 holds the underline in its low three bits and the colour index in the upper five:
    // 0x31 is underline 1 and colour 6. Indexes above 16 leave the colour cleared.
    if ((b[5] >> 3) < 17)
        target.charFormat[C::TextColor] = static_cast<std::int32_t>(WordIcoColor(b[5] >> 3));
    // The file's font number is an index into the font map; a number beyond the map leaves the
    // font cleared.
    const std::uint16_t ftc = ReadU16(b + 6);
    if (ftc < context.fontMap.size())
        target.charFormat[C::Font] = context.fontMap[ftc];
    if (const std::uint16_t hps = ReadU16(b + 8))
        target.charFormat[C::Size] = hps;
    target.start = static_cast<std::int16_t>(ReadU16(b + 10));
    // The level defines just the two indents staged up to this point. The rest stays mixed, which
    // ApplyListOverride reads as not defined.
    target.parFormat = model::AllMixedParFormat();
    model::CopyParFormatAttr(target.parFormat, P::FirstIndent, staging.par);
    model::CopyParFormatAttr(target.parFormat, P::LeftIndent, staging.par);
    list->singleLevel = level == 0 ? 1 : 0;
    // The handle is taken while the pointer still owns the list; after the move into the document
    // the pointer is empty.
    const std::uint32_t handle = list->Handle();
    context.document.lists.push_back(std::move(list));
    SetAttr(staging, P::List, static_cast<std::int32_t>(handle));
}

// The cells first..limit-1 of an operand, cut to the staging.
struct CellRange {
    int first, limit;
};
// Both ends are cut to 63, so an operand naming cells 2 to 200 covers 2 to 62. A first cell at or
// behind the limit gives an empty range, which the callers' loops pass over.
CellRange Cells(std::uint32_t first, std::uint32_t limit) {
    return {static_cast<int>(std::min<std::uint32_t>(first, kMaxCells)),
            static_cast<int>(std::min<std::uint32_t>(limit, kMaxCells))};
}

// Sides the mask does not name keep their padding. Mask 10 with width 108 sets the left and right
// paddings, elements 0 and 2.
void SetPaddings(std::int32_t (&padding)[4], std::uint32_t mask, std::int32_t width) {
    // Mask bits: 1 top, 2 left, 4 bottom, 8 right; the paddings are left, top, right, bottom.
    if (mask & 1) padding[1] = width;
    if (mask & 2) padding[0] = width;
    if (mask & 4) padding[3] = width;
    if (mask & 8) padding[2] = width;
}

// A cell's values are spread over three parallel arrays, and this and MoveCell must treat all
// three together, or shading and padding would end up with another cell.
void UnsetCell(PapStaging& s, int i) {
    s.cells[i] = WordCellStaging{kUnset, kUnset, kUnset, {kUnsetBorder, kUnsetBorder, kUnsetBorder, kUnsetBorder}, kUnset, kUnset};
    s.cellShading[i] = kUnset;
    std::fill(std::begin(s.cellPadding[i]), std::end(s.cellPadding[i]), kUnset);
}

// The source cell keeps its values, so callers that shift several cells must go in the direction
// that reads each one before it is overwritten.
void MoveCell(PapStaging& s, int from, int to) {
    s.cells[to] = s.cells[from];
    s.cellShading[to] = s.cellShading[from];
    std::copy(std::begin(s.cellPadding[from]), std::end(s.cellPadding[from]), s.cellPadding[to]);
}

// True once a row definition has given a usable cell count. The functions that edit cells rely on
// it, since cellCount then bounds their indexes and edges 0 to cellCount all exist.
bool HasCells(const PapStaging& s) { return model::IsSet(s.cellCount) && s.cellCount >= 0 && s.cellCount <= kMaxCells; }

void DefineTable(const SprmOperand& op, PapStaging& s, bool word97) {
    if (op.bodySize < 1)
        return;
    const std::uint8_t* b = op.body;
    const std::size_t declared = b[0];
    const int count = static_cast<int>(std::min<std::size_t>(declared, kMaxCells));
    s.cellCount = count;
    // A row of n cells has n + 1 edges. The operand's length ends the loop as well, and edges it
    // does not reach keep their staged values.
    for (int i = 0; i <= count && std::size_t(1 + 2 * i + 2) <= op.bodySize; ++i)
        s.edges[i] = static_cast<std::int16_t>(ReadU16(b + 1 + 2 * i));
    const std::size_t tcSize = word97 ? 20 : 10;
    // The cell entries follow the edges of all declared cells, not just the ones kept. With 70
    // declared they start at byte 143; counting from the 63 kept would give 129, in the middle of
    // the edges.
    std::size_t at = 1 + 2 * (declared + 1);
    for (int i = 0; i < count && at + tcSize <= op.bodySize; ++i, at += tcSize) {
        // A flags word of 0x00E2 gives a cell merged to the left, merged above, restarting its
        // merge and with vertical alignment 1.
        const std::uint16_t flags = ReadU16(b + at);
        WordCellStaging& cell = s.cells[i];
        cell.mergedLeft = (flags >> 1) & 1;
        cell.mergedAbove = (flags >> 5) & 1;
        cell.mergeRestart = (flags >> 6) & 1;
        cell.verticalAlign = (flags >> 7) & 3;
        cell.hideMark = ((flags >> 14) & 3) == 1 ? 1 : 0;
        // The four borders take 4 bytes each from byte 4 of a Word 97 entry, and 2 bytes each from
        // byte 2 of a Word 6 entry.
        for (int side = 0; side < 4; ++side)
            cell.borders[side] = word97 ? DecodeBrc80(b + at + 4 + 4 * side) : DecodeBrc6(ReadU16(b + at + 2 + 2 * side));
    }
}

void InsertCells(const SprmOperand& op, PapStaging& s) {
    if (op.n < 4 || !HasCells(s))
        return;
    const int index = op.p[0];
    const int width = static_cast<std::int16_t>(ReadU16(op.p + 2));
    // The count is cut so that the row stays within 63 cells, which also keeps the last shifted
    // edge within the 64 there are.
    const int count = std::min<int>(op.p[1], kMaxCells - s.cellCount);
    if (index > s.cellCount || count <= 0)
        return;
    // Edges and cells behind the gap move from the last to the first, so none is overwritten
    // before it is read. With edges 0, 100, 200, one cell of width 50 inserted at index 1 gives 0,
    // 100, 150, 250.
    for (int e = s.cellCount; e >= index; --e)
        s.edges[e + count] = model::IsSet(s.edges[e]) ? s.edges[e] + count * width : kUnset;
    for (int c = s.cellCount - 1; c >= index; --c)
        MoveCell(s, c, c + count);
    for (int k = index; k < index + count; ++k) {
        s.edges[k + 1] = model::IsSet(s.edges[k]) ? s.edges[k] + width : kUnset;
        UnsetCell(s, k);
    }
    s.cellCount += count;
}

void DeleteCells(const SprmOperand& op, PapStaging& s) {
    if (op.n < 2 || !HasCells(s))
        return;
    const int first = std::min<int>(op.p[0], s.cellCount);
    const int last = std::min<int>(op.p[1], s.cellCount);
    if (first >= last)
        return;
    const int removed = last - first;
    // The width closed up is known only when both edges of the deleted range are; otherwise the
    // remaining edges are renumbered but keep their positions.
    const bool known = model::IsSet(s.edges[first]) && model::IsSet(s.edges[last]);
    const std::int32_t width = known ? s.edges[last] - s.edges[first] : 0;
    // Here the shift goes from the first to the last, as the cells move down. Deleting cell 1 from
    // edges 0, 100, 250, 400 leaves 0, 100, 250.
    for (int c = last; c < s.cellCount; ++c)
        MoveCell(s, c, c - removed);
    for (int e = last; e <= s.cellCount; ++e)
        s.edges[e - removed] = model::IsSet(s.edges[e]) ? s.edges[e] - width : kUnset;
    s.cellCount -= removed;
}

void SetColumnWidths(const SprmOperand& op, PapStaging& s) {
    if (op.n < 4 || !HasCells(s))
        return;
    const int first = std::min<int>(op.p[0], s.cellCount);
    const int last = std::min<int>(op.p[1], s.cellCount);
    const std::int32_t width = static_cast<std::int16_t>(ReadU16(op.p + 2));
    // The total by which the edges behind the changed cells must move so that those cells keep
    // their own widths. With edges 0, 100, 200, 300, setting cells 0 and 1 to 150 adds up to 100
    // and gives 0, 150, 300, 400.
    std::int32_t change = 0;
    for (int c = first; c < last; ++c) {
        if (!model::IsSet(s.edges[c]) || !model::IsSet(s.edges[c + 1]))
            return;
        const std::int32_t moved = s.edges[c + 1] + change;
        change += s.edges[c] + width - moved;
        s.edges[c + 1] = s.edges[c] + width;
    }
    for (int e = std::max(last, first) + 1; e <= s.cellCount; ++e)
        if (model::IsSet(s.edges[e]))
            s.edges[e] += change;
}

// A 10-byte shading entry is two colours and a pattern. The model keeps one colour: the first for
// pattern 1, the second for any other.
std::int32_t ShdColor(const SprmOperand& op, std::size_t at) {
    const std::uint32_t color = BodyU16(op, at + 8) == 1 ? BodyU32(op, at) : BodyU32(op, at + 4);
    return static_cast<std::int32_t>(color);
}

// Declared ahead because the two functions call each other: a huge PAPX is itself a sprm, and its
// content is walked through ApplyPapSprm again.
void ApplyHugePapx(const SprmOperand& op, PapStaging& staging, PapMode mode, WordReadContext& context);

void ApplyPapSprm(const std::uint8_t* sprm, std::size_t length, PapStaging& s, PapMode mode,
                  WordReadContext& context) {
    const SprmRow* row = FindSprm(sprm, context);
    // Unknown sprms and those of the character group are passed over without an error.
    if (!row || row->act >= kFirstCharAct)
        return;
    const SprmOperand op = GetSprmOperand(sprm, length, context);
    const std::uint32_t value = op.Value();
    switch (row->act) {
    case A::PIstd:
        // In a style's own sprms the number is staged as the file has it; elsewhere it is
        // translated to the index in the document's list.
        if (mode == PapMode::Style) {
            SetAttr(s, P::Style, static_cast<std::int32_t>(value));
        } else if (context.document.styleList->Count() > 0) {
            const std::int32_t index =
                files::FindStyleIndexByNumber(*context.document.styleList, static_cast<std::int32_t>(value));
            SetAttr(s, P::Style, index);
            if (mode != PapMode::Piece)
                RestyleWrittenCharacters(index, context);
        }
        break;
    case A::PJc: SetAttr(s, row->arg, context.word97 && value >= 4 ? 0 : static_cast<std::int32_t>(value)); break;
    case A::PToggle: SetAttr(s, row->arg, value == 129 ? 127 : static_cast<std::int32_t>(value)); break;
    case A::PValue: SetAttr(s, row->arg, static_cast<std::int32_t>(value)); break;
    case A::PSigned: SetAttr(s, row->arg, op.Signed()); break;
    case A::PInTable:
        // When the document takes no tables, the paragraph is not marked as in one and no table
        // repair is asked for.
        if (context.document.Switch(model::DocSwitch::NoTables))
            break;
        SetAttr(s, row->arg, static_cast<std::int32_t>(value));
        context.open.repairTables = true;
        break;
    case A::PTtp: s.rowEnd = static_cast<std::int32_t>(value); break;
    case A::PInnerTtp: s.innerRowEnd = static_cast<std::int32_t>(value); break;
    case A::PAutoSpace:
        // The value -20 marks automatic spacing. Switching it off clears only that mark, so a
        // measured spacing staged before, such as 240, stays.
        if (value == 1)
            SetAttr(s, row->arg, -20);
        else if (Attr(s, row->arg) == -20)
            SetAttr(s, row->arg, 0);
        break;
    case A::PIlvl: SetAttr(s, row->arg, value <= 8 ? static_cast<std::int32_t>(value) : 0); break;
    case A::PIlfo: ApplyListOverride(value, s, context); break;
    case A::PAnld: ApplyAnld(op, s, context); break;
    case A::PNLvlAnm:
        // Values 1 to 9 are levels 0 to 8. Value 12 turns numbering off for the ApplyAnld calls
        // that follow, and any other value turns it on again.
        SetAttr(s, P::ListLevel, value >= 1 && value <= 9 ? static_cast<std::int32_t>(value) - 1 : 0);
        context.sprms.numberingOff = value == 12;
        break;
    case A::PDyaLine:
        if (op.n >= 4) {
            SetAttr(s, P::LineSpacing, static_cast<std::int16_t>(ReadU16(op.p)));
            SetAttr(s, P::LineSpacingMultiple, static_cast<std::int16_t>(ReadU16(op.p + 2)));
        }
        break;
    case A::PChgTabsPapx: ChangeTabs(op, s, false); break;
    case A::PChgTabs: ChangeTabs(op, s, true); break;
    case A::PBrc: {
        // Borders gather in the shared sprm state, not in the staging; ApplyPapSprms interns the
        // finished set after the walk, and only if bordersApplied says one was read.
        model::Border& border = BorderOf(context.sprms.borders, row->arg);
        if (!context.word97)
            border = DecodeBrc6(static_cast<std::uint16_t>(value));
        else if (op.body != op.p && op.bodySize >= 8)
            border = DecodeBrc(op.body);
        else if (op.body == op.p && op.n >= 4)
            border = DecodeBrc80(op.p);
        else
            break;
        context.sprms.bordersApplied = true;
        break;
    }
    case A::PShd:
        // Only a plain background can be kept as one colour, so patterned shading leaves the
        // attribute alone. In the Word 6 form bits 5 to 9 are the colour: 0x00E0 is colour index
        // 7.
        if (context.word97) {
            if (op.bodySize >= 10 && BodyU32(op, 0) == model::kAutoColor && BodyU16(op, 8) == 0)
                SetAttr(s, row->arg, static_cast<std::int32_t>(BodyU32(op, 4)));
        } else if ((value & 31) == 0 && (value >> 10) == 0) {
            SetAttr(s, row->arg, static_cast<std::int32_t>(WordIcoColor((value >> 5) & 31)));
        }
        break;
    case A::PDcs: s.dropCap = static_cast<std::int32_t>(value); break;
    case A::PDxaFromText: s.dropCapDistance = op.Signed(); break;
    case A::PHugePapx: ApplyHugePapx(op, s, mode, context); break;
    case A::TJc: s.rowAlign = static_cast<std::int32_t>(value); break;
    case A::TDxaAbs:
        // A positioned table's horizontal place: 0 left, -4 centred, -8 right of its anchor; a
        // measured position or the inside and outside places leave the row's alignment.
        switch (op.Signed()) {
        case 0: s.rowSide = 0; break;
        case -4: s.rowSide = 1; break;
        case -8: s.rowSide = 2; break;
        default: break;
        }
        break;
    case A::TDxaLeft:
        // Moves the whole row so that its first edge lies half a gap left of the given position;
        // the cell widths do not change. It works on the edges and gap staged so far, so the row
        // definition must come first.
        if (HasCells(s) && model::IsSet(s.edges[0])) {
            const std::int32_t shift = op.Signed() - (model::IsSet(s.gapHalf) ? s.gapHalf : 0) - s.edges[0];
            for (int e = 0; e <= s.cellCount; ++e)
                if (model::IsSet(s.edges[e]))
                    s.edges[e] += shift;
        }
        break;
    case A::TDxaGapHalf: {
        // Keeps the sum of the first edge and the half gap: with the edge at -108, a change from
        // 108 to 70 moves it to -70. The other edges stay.
        const std::int32_t old = model::IsSet(s.gapHalf) ? s.gapHalf : 0;
        s.gapHalf = op.Signed();
        if (model::IsSet(s.edges[0]))
            s.edges[0] += old - s.gapHalf;
        break;
    }
    case A::TCantSplit: s.cantSplit = static_cast<std::int32_t>(value); break;
    case A::THeader: s.headerRow = static_cast<std::int32_t>(value); break;
    case A::TRowHeight: s.rowHeight = op.Signed(); break;
    case A::TDefTable: DefineTable(op, s, context.word97); break;
    case A::TBorders:
        for (int i = 0; i < 6; ++i) {
            if (context.word97 && op.bodySize >= 4 * std::size_t(i) + 4)
                s.tableBorders[i] = DecodeBrc80(op.body + 4 * i);
            else if (!context.word97 && op.n >= 2 * std::size_t(i) + 2)
                s.tableBorders[i] = DecodeBrc6(ReadU16(op.p + 2 * i));
        }
        break;
    case A::TBorders8:
        for (int i = 0; i < 6 && op.bodySize >= 8 * std::size_t(i) + 8; ++i)
            s.tableBorders[i] = DecodeBrc(op.body + 8 * i);
        break;
    case A::TShd80:
        // Pattern 1 takes the foreground colour in the low five bits, any other the background in
        // the next five: 0x0402 and 0x0040 both give colour index 2.
        for (std::size_t i = 0; i < op.bodySize / 2 && i < kMaxCells; ++i) {
            const std::uint16_t shd = BodyU16(op, 2 * i);
            s.cellShading[i] = static_cast<std::int32_t>(WordIcoColor((shd >> 10) == 1 ? shd & 31 : (shd >> 5) & 31));
        }
        break;
    case A::TShd:
        for (std::size_t i = 0; i < op.bodySize / 10 && i < kMaxCells; ++i)
            s.cellShading[i] = ShdColor(op, 10 * i);
        break;
    case A::TShdTable:
        if (op.bodySize >= 10)
            s.tableShading = ShdColor(op, 0);
        break;
    case A::TBrcCv:
        for (std::size_t i = 0; i < op.bodySize / 4 && i < kMaxCells; ++i)
            s.cells[i].borders[row->arg].color = BodyU32(op, 4 * i);
        break;
    case A::TCellBrcType:
        for (std::size_t i = 0; i < op.bodySize / 4 && i < kMaxCells; ++i)
            for (int side = 0; side < 4; ++side) {
                const std::int32_t style = op.body[4 * i + side];
                s.cells[i].borders[side].style = style > 27 ? 1 : style;
            }
        break;
    case A::TVertMerge:
        // The operand is a cell index and a merge state: 0 is no merge, 1 merged with the cell
        // above, 3 the start of a merge.
        if (op.bodySize >= 2 && op.body[0] < kMaxCells) {
            WordCellStaging& cell = s.cells[op.body[0]];
            switch (op.body[1]) {
            case 0: cell.mergedAbove = cell.mergeRestart = 0; break;
            case 1: cell.mergedAbove = 1; break;
            case 3: cell.mergedAbove = cell.mergeRestart = 1; break;
            default: break;
            }
        }
        break;
    case A::TVertAlign:
        if (op.bodySize >= 3)
            for (int c = Cells(op.body[0], op.body[1]).first; c < Cells(op.body[0], op.body[1]).limit; ++c)
                s.cells[c].verticalAlign = op.body[2];
        break;
    case A::TCellPadding:
        if (op.bodySize >= 6) {
            const CellRange range = Cells(op.body[0], op.body[1]);
            for (int c = range.first; c < range.limit; ++c)
                SetPaddings(s.cellPadding[c], op.body[2], static_cast<std::int16_t>(BodyU16(op, 4)));
        }
        break;
    case A::TCellPaddingDefault:
        if (op.bodySize >= 6)
            SetPaddings(s.defaultPadding, op.body[2], static_cast<std::int16_t>(BodyU16(op, 4)));
        break;
    case A::TWidth:
        // Only a width of type 2 is kept. Any other is staged as 0, which still differs from
        // unset, where no width sprm was met.
        if (op.n >= 3)
            s.tableWidth = op.p[0] == 2 ? ReadU16(op.p + 1) : 0;
        break;
    case A::TInsert: InsertCells(op, s); break;
    case A::TDelete: DeleteCells(op, s); break;
    case A::TDxaCol: SetColumnWidths(op, s); break;
    default: break;
    }
}

void WalkPapSprms(const std::uint8_t* grpprl, std::size_t length, PapStaging& staging, PapMode mode,
                  WordReadContext& context) {
    // The sprms act in the order they are stored, and several of them build on what earlier ones
    // staged, so the order must not change.
    WalkSprms(grpprl, length, context, context.word97, [&](const std::uint8_t* sprm, std::size_t n) {
        ApplyPapSprm(sprm, n, staging, mode, context);
    });
}

// The paragraph sprms stored in the data stream; one inside them is ignored, so a huge PAPX
// cannot name itself.
void ApplyHugePapx(const SprmOperand& op, PapStaging& staging, PapMode mode, WordReadContext& context) {
    if (context.sprms.inHugePapx || op.n < 4)
        return;
    if (!context.dataStream.stream)
        throw WordReadError(u"its Data stream is missing");
    // The operand is an offset into the data stream, where a two-byte length stands before the
    // sprms and sizes the buffer for them.
    std::uint8_t count[2];
    ReadStreamAt(context.dataStream, op.Value(), count, 2);
    WordBuffer grpprl(ReadU16(count));
    ReadStreamAt(context.dataStream, -1, grpprl.data(), static_cast<std::int64_t>(grpprl.size()));
    context.sprms.inHugePapx = true;
    try {
        WalkPapSprms(grpprl.data(), grpprl.size(), staging, mode, context);
    } catch (...) {
        // The flag lives in the context, not in this call; left set after an error, it would make
        // every later huge PAPX be ignored.
        context.sprms.inHugePapx = false;
        throw;
    }
    context.sprms.inHugePapx = false;
}

}  // namespace

// Marks every value as not given, so that a zero written by a sprm can be told from one never
// written.
void FillUnset(PapStaging& s) {
    s.par = model::AllMixedParFormat();
    for (std::int32_t* value : {&s.rowEnd, &s.rowAlign, &s.rowSide, &s.gapHalf, &s.rowHeight, &s.cantSplit, &s.headerRow,
                                &s.tableShading, &s.cellCount, &s.tableWidth, &s.dropCap, &s.dropCapDistance, &s.innerRowEnd})
        *value = kUnset;
    std::fill(std::begin(s.edges), std::end(s.edges), kUnset);
    for (int i = 0; i < kMaxCells; ++i)
        UnsetCell(s, i);
    std::fill(std::begin(s.tableBorders), std::end(s.tableBorders), kUnsetBorder);
    std::fill(std::begin(s.defaultPadding), std::end(s.defaultPadding), kUnset);
}

// Style and paragraph modes begin with a fresh staging, while a piece continues on the one the
// paragraph left, so its paragraph must have been applied first.
void ApplyPapSprms(const std::uint8_t* grpprl, std::size_t length, PapStaging& staging, PapMode mode,
                   WordReadContext& context) {
    WordSprmState& state = context.sprms;
    std::size_t start = 0;
    if (mode == PapMode::Style) {
        FillUnset(staging);
        const model::TStyleList& styles = *context.document.styleList;
        if (state.styleBasedOn >= 0 && state.styleBasedOn < styles.Count()) {
            model::ParFormat based;
            model::ResolveStyleFormatting(styles[state.styleBasedOn], nullptr, &based, 0);
            // Tab sprms are changes to an existing list, so a style needs the tabs of the one it
            // is based on. Its other attributes stay mixed unless its own sprms set them.
            model::CopyParFormatAttr(staging.par, P::Tabs, based);
        } else {
            SetAttr(staging, P::WidowControl, 1);
        }
    } else if (mode == PapMode::Paragraph) {
        FillUnset(staging);
        // A paragraph's data begins with its two-byte istd, and the sprms follow. With fewer than
        // two bytes the istd counts as 0 and nothing is left to walk.
        start = std::min<std::size_t>(2, length);
        StartFromStyle(staging, length >= 2 ? ReadU16(grpprl) : 0, context);
    }
    // A piece's modifiers change the borders staged for the paragraph; the others start from none.
    model::InitBorderSet(state.borders);
    const std::int32_t staged = Attr(staging, P::Borders);
    if (mode == PapMode::Piece && model::IsSet(staged) && staged > 0)
        state.borders = model::GetBorderSet(staged);
    // The state is shared between calls, so the flag of the previous one must be cleared before
    // the walk.
    state.bordersApplied = false;

    WalkPapSprms(grpprl + start, length - start, staging, mode, context);

    // A paragraph with a first-line indent but no left indent gets an explicit left indent of 0. A
    // style keeps it unset.
    if (mode != PapMode::Style && model::IsSet(Attr(staging, P::FirstIndent)) && !model::IsSet(Attr(staging, P::LeftIndent)))
        SetAttr(staging, P::LeftIndent, 0);
    // Without a border sprm the staged attribute stays, including one that came from the style.
    // With one, a set in which no border has a line is stored as 0.
    if (state.bordersApplied) {
        // Every border counts: an explicit empty left border beside a real bottom border keeps it.
        bool any = false;
        for (int i = 0; i < 5; ++i) {
            const std::int32_t style = BorderOf(state.borders, i).style;
            any = any || (style != 0 && style != model::kBorderNone);
        }
        SetAttr(staging, P::Borders, any ? model::InternBorderSet(state.borders) : 0);
    }
}

}  // namespace formats
