#include "formats/winword/WordWriteProps.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/WriterBuffer.h"
#include "formats/winword/WordSections.h"
#include "formats/winword/WordWriteTables.h"
#include "framework/base/StdColors.h"
#include "model/Borders.h"
#include "model/Lists.h"
#include "model/Section.h"
#include "model/TabStops.h"
#include "model/Tables.h"

namespace formats {

namespace {

namespace C = model::CharSlot;
namespace PA = model::ParAttr;

void Sprm(WordBuffer& out, std::uint16_t code) { Put16(out, code); }
void Sprm8(WordBuffer& out, std::uint16_t code, std::int32_t v) {
    Put16(out, code);
    Put8(out, static_cast<std::uint32_t>(v));
}
void Sprm16(WordBuffer& out, std::uint16_t code, std::int32_t v) {
    Put16(out, code);
    Put16(out, static_cast<std::uint32_t>(v));
}
void Sprm32(WordBuffer& out, std::uint16_t code, std::uint32_t v) {
    Put16(out, code);
    Put32(out, v);
}
// A 10-byte SHD: automatic foreground, the background colour, pattern 0.
void SprmShd(WordBuffer& out, std::uint16_t code, std::uint32_t background) {
    Sprm8(out, code, 10);
    Put32(out, model::kAutoColor);
    Put32(out, background);
    Put16(out, 0);
}

// The page count and bytes of one of the work pages' kinds.
void ClosePage(WordFkpPage& page, WordBuffer& pages) {
    if (page.runs == 0)
        return;
    page.bytes[511] = static_cast<std::uint8_t>(page.runs);
    pages.insert(pages.end(), page.bytes, page.bytes + 512);
    page = WordFkpPage{};
}

void SetU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Pads "WordDocument" with zeros to the next multiple of 512.
void AlignWordStream(WordWriteContext& context) {
    const std::uint32_t pad = (512 - context.word.position % 512) % 512;
    if (pad) {
        const std::uint8_t zeros[512] = {};
        context.Write(context.word, zeros, pad);
    }
}

}  // namespace

void EncodeChpx(const model::CharFormat& format, const model::CharFormat& paragraphBase, WordWriteContext& context,
                WordBuffer& out) {
    // A run in a note reference style: a reader lays the style's format over the paragraph's,
    // so the run's own values are written where they differ from that.
    model::CharFormat base = paragraphBase;
    if (context.noteReferenceIstd >= 0) {
        Sprm16(out, 0x4A30, context.noteReferenceIstd);
        const model::CharFormat& style = context.noteReferenceIstd == NoteReferenceIstd(true)
                                             ? context.document.endnoteReferenceFormat
                                             : context.document.footnoteReferenceFormat;
        for (int slot = 0; slot < C::Count; ++slot)
            if (style[slot] != kUnset)
                base[slot] = style[slot];
    }
    for (int slot = 0; slot < C::Count; ++slot) {
        const std::int32_t v = format[slot];
        if (v == kUnset || v == base[slot])
            continue;
        switch (slot) {
        case C::Font: {
            const std::int32_t number =
                v >= 0 && static_cast<std::size_t>(v) < context.fontNumbers.size() ? context.fontNumbers[v] : -1;
            if (number >= 0) {
                Sprm16(out, 0x4A4F, number);
                Sprm16(out, 0x4A51, number);
            }
            break;
        }
        case C::Size: Sprm16(out, 0x4A43, v); break;
        case C::Bold: Sprm8(out, 0x0835, v); break;
        case C::Italic: Sprm8(out, 0x0836, v); break;
        case C::Strike: Sprm8(out, 0x0837, v); break;
        case C::DoubleStrike: Sprm8(out, 0x2A53, v); break;
        case C::Underline: Sprm8(out, 0x2A3E, v); break;
        case C::UnderlineColor: Sprm32(out, 0x6877, static_cast<std::uint32_t>(v)); break;
        case C::CharStyle: break;
        case C::SmallCaps: Sprm8(out, 0x083A, v); break;
        case C::AllCaps: Sprm8(out, 0x083B, v); break;
        case C::Shadow: Sprm8(out, 0x0839, v); break;
        case C::Outline: Sprm8(out, 0x0838, v); break;
        case C::Emboss: Sprm8(out, 0x0858, v); break;
        case C::Engrave: Sprm8(out, 0x0854, v); break;
        case C::TextColor: {
            const auto color = static_cast<COLORREF>(v);
            Sprm8(out, 0x2A42, color == model::kAutoColor ? 0 : NearestStandardColor(color));
            Sprm32(out, 0x6870, color);
            break;
        }
        case C::BackColor: {
            const auto color = static_cast<COLORREF>(v);
            const int index = NearestStandardColor(color, 0xFFFFFF);
            if (color == model::kAutoColor || (index > 0 && StandardColors[index] == color))
                Sprm8(out, 0x2A0C, color == model::kAutoColor ? 0 : index);
            else
                SprmShd(out, 0xCA71, color);
            break;
        }
        case C::VertAlign: Sprm8(out, 0x2A48, v); break;
        case C::HorzScale: Sprm16(out, 0x4852, v); break;
        case C::Spacing: Sprm16(out, 0x8840, v); break;
        case C::VertPos: Sprm16(out, 0x4845, v * 2); break;
        case C::Kerning: Sprm16(out, 0x484B, v); break;
        case C::Language:
            Sprm16(out, 0x486D, v);
            Sprm16(out, 0x4873, v);
            break;
        default: break;
        }
    }
}

void EncodePapx(const model::ParFormat& format, const model::ParFormat& base, std::uint16_t istd, bool headingStyle,
                WordWriteContext& context, WordBuffer& out) {
    Put16(out, istd);
    const auto set = [&](int attr) {
        return !model::IsParFormatAttrMixed(format, attr) &&
               (model::IsParFormatAttrMixed(base, attr) ||
                model::GetParFormatAttr(format, attr) != model::GetParFormatAttr(base, attr));
    };
    const auto value = [&](int attr) { return model::GetParFormatAttr(format, attr); };
    if (set(PA::ListLevel))
        Sprm8(out, 0x260A, value(PA::ListLevel));
    if (set(PA::List)) {
        // The list's writer number; a list that is not written leaves the paragraph unlisted.
        const model::TAutoList* list = model::ListFromHandle(static_cast<std::uint32_t>(value(PA::List)));
        std::size_t number = 0;
        for (std::size_t i = 0; list && i < context.frame.usedLists.size(); ++i)
            if (context.frame.usedLists[i] == list)
                number = i + 1;
        if (number > 0 || !model::IsParFormatAttrMixed(base, PA::List))
            Sprm16(out, 0x460B, static_cast<std::int32_t>(number));
    }
    if (set(PA::FirstIndent)) {
        Sprm16(out, 0x8411, value(PA::FirstIndent));
        Sprm16(out, 0x8460, value(PA::FirstIndent));
    }
    if (set(PA::LeftIndent)) {
        Sprm16(out, 0x840F, value(PA::LeftIndent));
        Sprm16(out, 0x845E, value(PA::LeftIndent));
    }
    if ((set(PA::LineSpacing) || set(PA::LineSpacingMultiple)) && !model::IsParFormatAttrMixed(format, PA::LineSpacing)) {
        Sprm(out, 0x6412);
        Put16(out, static_cast<std::uint32_t>(value(PA::LineSpacing)));
        Put16(out, model::IsParFormatAttrMixed(format, PA::LineSpacingMultiple)
                       ? 1u
                       : static_cast<std::uint32_t>(value(PA::LineSpacingMultiple)));
    }
    if (set(PA::RightIndent)) {
        Sprm16(out, 0x840E, value(PA::RightIndent));
        Sprm16(out, 0x845D, value(PA::RightIndent));
    }
    if (set(PA::Alignment)) {
        Sprm8(out, 0x2403, value(PA::Alignment));
        Sprm8(out, 0x2461, value(PA::Alignment));
    }
    static constexpr std::pair<int, std::uint16_t> kFlags[] = {
        {PA::KeepWithNext, 0x2406}, {PA::KeepTogether, 0x2405}, {PA::PageBreakBefore, 0x2407},
        {PA::WidowControl, 0x2431}, {PA::NoHyphenation, 0x242A}};
    for (const auto& [attr, code] : kFlags)
        if (set(attr))
            Sprm8(out, code, value(attr));
    for (const auto& [attr, code, autoCode] :
         {std::tuple{PA::SpaceBefore, std::uint16_t{0xA413}, std::uint16_t{0x245B}},
          std::tuple{PA::SpaceAfter, std::uint16_t{0xA414}, std::uint16_t{0x245C}}})
        if (set(attr)) {
            const bool automatic = value(attr) == -20;
            Sprm16(out, code, automatic ? 280 : value(attr));
            Sprm8(out, autoCode, automatic ? 1 : 0);
        }
    if (set(PA::ContextualSpacing))
        Sprm8(out, 0x246D, value(PA::ContextualSpacing));
    if (set(PA::SuppressLineNumbers))
        Sprm8(out, 0x240C, value(PA::SuppressLineNumbers));
    if (set(PA::OutlineLevel) && !headingStyle)
        Sprm8(out, 0x2640, value(PA::OutlineLevel));
    if (set(PA::Tabs)) {
        const std::int32_t baseTabs =
            model::IsParFormatAttrMixed(base, PA::Tabs) ? 0 : model::GetParFormatAttr(base, PA::Tabs);
        if (value(PA::Tabs) != 0 || baseTabs != 0) {
            Sprm(out, 0xC60D);
            EncodeTabsOperand(value(PA::Tabs), baseTabs, out);
        }
    }
    if (set(PA::Borders)) {
        const model::BorderSet borders = model::GetBorderSet(value(PA::Borders));
        const model::Border* sides[] = {&borders.top, &borders.left, &borders.bottom, &borders.right, &borders.between};
        bool inexact = false;
        for (int i = 0; i < 5; ++i) {
            Sprm32(out, static_cast<std::uint16_t>(0x6424 + i), EncodeBrc80(*sides[i]));
            const COLORREF color = sides[i]->color;
            if (sides[i]->style != model::kBorderNone && color != model::kAutoColor && IsNonStandardColor(color))
                inexact = true;
        }
        if (inexact)
            for (int i = 0; i < 5; ++i)
                AppendBrcSprm(*sides[i], static_cast<std::uint16_t>(0xC64E + i), out);
    }
    // No shading is written only where it takes away the shading of the style below.
    if (set(PA::Shading) && (static_cast<COLORREF>(value(PA::Shading)) != model::kAutoColor ||
                             !model::IsParFormatAttrMixed(base, PA::Shading)))
        SprmShd(out, 0xC64D, static_cast<std::uint32_t>(value(PA::Shading)));
}

std::uint32_t EncodeBrc80(const model::Border& border) {
    // No line is an all-zero BRC80 (line type 0). The "nil" form, all ones, would say the same
    // to Word, but other readers take its space bits for 31 points of padding around every
    // paragraph and cell that has no border.
    if (border.style == model::kBorderNone)
        return 0;
    std::uint32_t style = static_cast<std::uint32_t>(border.style) & 0xFF;
    if (style == 26 || style == 27)
        style -= 12;
    const std::uint32_t color =
        border.color == model::kAutoColor ? 0u : static_cast<std::uint32_t>(NearestStandardColor(border.color));
    return (static_cast<std::uint32_t>(border.width * 8 / 20) & 0xFF) | style << 8 | (color & 0xFF) << 16 |
           (static_cast<std::uint32_t>(border.spacing / 20) & 0xFF) << 24;
}

void AppendBrcSprm(const model::Border& border, std::uint16_t code, WordBuffer& out) {
    if (border.style == model::kBorderNone)
        return;
    Sprm8(out, code, 8);
    Put32(out, border.color);
    Put16(out, (static_cast<std::uint32_t>(border.width * 8 / 20) & 0xFF) |
                   (static_cast<std::uint32_t>(border.style) & 0xFF) << 8);
    Put16(out, static_cast<std::uint32_t>(border.spacing / 20));
}

void EncodeTabsOperand(std::int32_t own, std::int32_t base, WordBuffer& out) {
    model::TTabManager& manager = model::TabManager();
    const model::TTabTable* ownStops = manager.GetTabTable(own);
    const model::TTabTable* baseStops = manager.GetTabTable(base);
    const auto has = [](const model::TTabTable* list, std::int32_t position) {
        return list && model::HasTabStop(*list, position);
    };
    const auto hasStop = [](const model::TTabTable* list, std::uint32_t stop) {
        if (!list)
            return false;
        for (int i = 0; i < list->Count(); ++i)
            if (list->Stop(i) == stop)
                return true;
        return false;
    };
    // The size byte holds at most 255: 1 + 2 per deletion + 1 + 3 per addition.
    std::vector<std::int32_t> deleted;
    std::vector<model::UnpackedTabStop> added;
    if (baseStops)
        for (int i = 0; i < baseStops->Count(); ++i) {
            const std::int32_t position = model::UnpackTabStop(baseStops->Stop(i)).position;
            if (!has(ownStops, position) && deleted.size() < 126)
                deleted.push_back(position);
        }
    if (ownStops)
        for (int i = 0; i < ownStops->Count(); ++i)
            if (!hasStop(baseStops, ownStops->Stop(i)) && 2 + 2 * deleted.size() + 3 * (added.size() + 1) <= 255)
                added.push_back(model::UnpackTabStop(ownStops->Stop(i)));
    Put8(out, static_cast<std::uint32_t>(2 + 2 * deleted.size() + 3 * added.size()));
    Put8(out, static_cast<std::uint32_t>(deleted.size()));
    for (const std::int32_t position : deleted)
        Put16(out, static_cast<std::uint32_t>(position));
    Put8(out, static_cast<std::uint32_t>(added.size()));
    for (const model::UnpackedTabStop& stop : added)
        Put16(out, static_cast<std::uint32_t>(stop.position));
    for (const model::UnpackedTabStop& stop : added)
        Put8(out, static_cast<std::uint32_t>((stop.alignment & 7) | (stop.leader & 7) << 3));
}

std::int32_t TableIndentOfRow(const model::TableRowRecord& row) {
    const std::int32_t cellMargin = row.cellCount > 0 ? row.cells[0].margins[0] : model::kMarginFromRow;
    return row.left + (cellMargin == model::kMarginFromRow ? row.margins[0] : cellMargin);
}

void WriteTableRowProps(const model::TableRowRecord& row, std::int32_t tableIndent, WordBuffer& papx) {
    const int n = model::CellsOf(row);
    Sprm8(papx, 0x2416, 1);
    Sprm8(papx, 0x2417, 1);
    Sprm16(papx, 0x9602, row.margins[0]);
    // The cells: the row's left edge, every cell's right edge, and a TC80 each (borders top,
    // left, bottom, right; the model keeps left, top, right, bottom).
    Sprm(papx, 0xD608);
    Put16(papx, static_cast<std::uint32_t>(22 * n + 4));  // the bytes after it, plus one
    Put8(papx, static_cast<std::uint32_t>(n));
    Put16(papx, static_cast<std::uint32_t>(row.left));
    std::int32_t edge = row.left;
    for (int c = 0; c < n; ++c) {
        if (row.cells[c].right != model::kEdgeNotComputed)
            edge = std::max(edge, row.cells[c].right);
        Put16(papx, static_cast<std::uint32_t>(edge));
    }
    for (int c = 0; c < n; ++c) {
        const model::TableCell& cell = row.cells[c];
        std::uint32_t flags = 0;
        if (cell.merged)
            flags |= 1u << 5;
        if (cell.mergeStart)
            flags |= 1u << 6;
        flags |= (cell.verticalAlign & 3u) << 7;
        // A relative width is not marked here: bit 14 is the hidden-cell-mark flag to every
        // reader of the format (ours included), which would hide the cell's end mark.
        Put16(papx, flags);
        Put16(papx, 0);
        for (const int side : {1, 0, 3, 2})
            Put32(papx, EncodeBrc80(cell.borders[side]));
    }
    if (row.height != 0)
        Sprm16(papx, 0x9407, row.height);
    if (row.preferredWidth != 0) {
        Sprm(papx, 0xF614);
        Put8(papx, 2);
        Put16(papx, static_cast<std::uint32_t>(row.preferredWidth));
    }
    if (row.cannotSplit)
        Sprm8(papx, 0x3403, 1);
    if (row.headerRow)
        Sprm8(papx, 0x3404, 1);
    Sprm16(papx, 0x5400, row.alignment);
    Sprm16(papx, 0x548A, row.alignment);
    int shaded = 0;
    for (int c = 0; c < n; ++c)
        if (row.cells[c].shading != model::kAutoColor)
            shaded = c + 1;
    if (shaded > 0) {
        // The shading as colour indexes for older readers; the exact colours follow below.
        Sprm8(papx, 0xD609, 2 * shaded);
        for (int c = 0; c < shaded; ++c) {
            const COLORREF color = row.cells[c].shading;
            Put16(papx, color == model::kAutoColor ? 0u
                                                   : static_cast<std::uint32_t>(NearestStandardColor(color, 0xFFFFFF)) << 5);
        }
    }
    if (row.shading != model::kAutoColor)
        SprmShd(papx, 0xD660, row.shading);
    for (int c = 0; c < n; ++c)
        for (int side = 0; side < 4; ++side) {
            static constexpr std::uint8_t kBits[] = {2, 1, 8, 4};  // left, top, right, bottom
            const std::int32_t margin = row.cells[c].margins[side];
            if (margin == model::kMarginFromRow)
                continue;
            Sprm(papx, 0xD632);
            Put8(papx, 6);
            Put8(papx, static_cast<std::uint32_t>(c));
            Put8(papx, static_cast<std::uint32_t>(c + 1));
            Put8(papx, kBits[side]);
            Put8(papx, 3);
            Put16(papx, static_cast<std::uint32_t>(margin));
        }
    for (int side = 0; side < 4; ++side) {
        static constexpr std::uint8_t kBits[] = {2, 1, 8, 4};
        if (row.margins[side] == 0)
            continue;
        Sprm(papx, 0xD634);
        Put8(papx, 6);
        Put8(papx, 0);
        Put8(papx, 1);
        Put8(papx, kBits[side]);
        Put8(papx, 3);
        Put16(papx, static_cast<std::uint32_t>(row.margins[side]));
    }
    Sprm(papx, 0xF661);
    Put8(papx, 3);
    Put16(papx, static_cast<std::uint32_t>(tableIndent));
    bool newTypes = false, inexact = false;
    for (int c = 0; c < n; ++c)
        for (const model::Border& border : row.cells[c].borders) {
            newTypes |= border.style == 26 || border.style == 27;
            inexact |= border.style != model::kBorderNone && border.color != model::kAutoColor &&
                       IsNonStandardColor(border.color);
        }
    if (newTypes) {
        Sprm(papx, 0xD662);
        Put8(papx, static_cast<std::uint32_t>(4 * n));
        for (int c = 0; c < n; ++c)
            for (const int side : {1, 0, 3, 2})
                Put8(papx, row.cells[c].borders[side].style);
    }
    if (inexact) {
        // Top, left, bottom, right.
        static constexpr std::pair<std::uint16_t, int> kColors[] = {{0xD61A, 1}, {0xD61B, 0}, {0xD61C, 3}, {0xD61D, 2}};
        for (const auto& [code, side] : kColors) {
            Sprm(papx, code);
            Put8(papx, static_cast<std::uint32_t>(4 * n));
            for (int c = 0; c < n; ++c)
                Put32(papx, row.cells[c].borders[side].color);
        }
    }
    if (shaded > 0)
        for (const std::uint16_t code : {std::uint16_t{0xD612}, std::uint16_t{0xD670}}) {
            Sprm(papx, code);
            Put8(papx, static_cast<std::uint32_t>(10 * shaded));
            for (int c = 0; c < shaded; ++c) {
                Put32(papx, model::kAutoColor);
                Put32(papx, row.cells[c].shading);
                Put16(papx, 0);
            }
        }
}

void StoreHugePapx(WordBuffer& papx, WordWriteContext& context) {
    if (papx.size() < 481)
        return;
    WordBuffer key(papx.begin() + 2, papx.end());
    std::uint32_t offset;
    if (auto found = context.hugePapx.find(key); found != context.hugePapx.end()) {
        offset = found->second;
    } else {
        WordOutStream& data = context.EnsureDataStream();
        offset = data.position;
        WordBuffer stored;
        Put16(stored, static_cast<std::uint32_t>(key.size()));
        stored.insert(stored.end(), key.begin(), key.end());
        context.Write(data, stored.data(), stored.size());
        context.hugePapx.emplace(std::move(key), offset);
    }
    papx.resize(2);
    Sprm32(papx, 0x6646, offset);
}

void AddChpxToFkp(std::uint32_t fcFirst, std::uint32_t fcLim, const WordBuffer& chpx, WordWriteContext& context) {
    WordFkpPage* page = &context.chpxPage;
    const int length = static_cast<int>(chpx.size());
    int block = 0;  // the block's offset; 0 none
    if (page->runs > 0 && page->free >= 5 && length > 0) {
        for (int run = page->runs - 1; run >= 0 && !block; --run) {
            const int at = page->bytes[4 * (page->runs + 1) + run] * 2;
            if (at && page->bytes[at] == length && std::memcmp(page->bytes + at + 1, chpx.data(), chpx.size()) == 0)
                block = at;
        }
    }
    const auto blockRoom = [&](const WordFkpPage& p) {
        if (length == 0)
            return 0;
        const int start = (p.low - (length + 1)) & ~1;
        return p.low - start;
    };
    if (!block && page->runs > 0 && page->free < 5 + blockRoom(*page)) {
        ClosePage(*page, context.chpxPages);
        page = &context.chpxPage;
    }
    if (!block && length > 0) {
        const int room = blockRoom(*page);
        block = page->low - room;
        page->bytes[block] = static_cast<std::uint8_t>(length);
        std::memcpy(page->bytes + block + 1, chpx.data(), chpx.size());
        page->low = block;
        page->free -= room;
    }
    std::uint8_t* b = page->bytes;
    if (page->runs == 0) {
        SetU32(b, fcFirst);
        SetU32(b + 4, fcLim);
        b[8] = static_cast<std::uint8_t>(block / 2);
        page->free -= 9;
    } else {
        const int n = page->runs;
        // The offset bytes move up by four to make room for the new boundary.
        std::memmove(b + 4 * (n + 2), b + 4 * (n + 1), static_cast<std::size_t>(n));
        SetU32(b + 4 * (n + 1), fcLim);
        b[4 * (n + 2) + n] = static_cast<std::uint8_t>(block / 2);
        page->free -= 5;
    }
    ++page->runs;
}

void AddPapxToFkp(std::uint32_t fcFirst, std::uint32_t fcLim, const WordBuffer& papx, WordWriteContext& context) {
    WordFkpPage* page = &context.papxPage;
    const int length = static_cast<int>(papx.size());
    const int words = (length + 1) / 2;
    const int stored = (length + 2 + 1) & ~1;  // zero byte, count byte, grpprl, to even
    int block = 0;
    if (page->runs > 0 && page->free > 16) {
        for (int run = page->runs - 1; run >= 0 && !block; --run) {
            const int at = page->bytes[4 * (page->runs + 1) + 13 * run] * 2;
            if (at && page->bytes[at + 1] * 2 == length &&
                std::memcmp(page->bytes + at + 2, papx.data(), papx.size()) == 0)
                block = at;
        }
    }
    if (!block && page->runs > 0 && page->free < 17 + stored) {
        ClosePage(*page, context.papxPages);
        page = &context.papxPage;
    }
    if (!block) {
        block = (page->low - stored) & ~1;
        page->free -= page->low - block;
        page->bytes[block] = 0;
        page->bytes[block + 1] = static_cast<std::uint8_t>(words);
        std::memcpy(page->bytes + block + 2, papx.data(), papx.size());
        page->low = block;
    }
    std::uint8_t* b = page->bytes;
    const int n = page->runs;
    if (n == 0) {
        SetU32(b, fcFirst);
        SetU32(b + 4, fcLim);
        std::memset(b + 8, 0, 13);
        b[8] = static_cast<std::uint8_t>(block / 2);
        page->free -= 21;
    } else {
        std::memmove(b + 4 * (n + 2), b + 4 * (n + 1), static_cast<std::size_t>(13 * n));
        SetU32(b + 4 * (n + 1), fcLim);
        std::memset(b + 4 * (n + 2) + 13 * n, 0, 13);
        b[4 * (n + 2) + 13 * n] = static_cast<std::uint8_t>(block / 2);
        page->free -= 17;
    }
    ++page->runs;
}

void EndCharacterRun(WordWriteContext& context) {
    if (context.fcMac <= context.runStart)
        return;
    WordBuffer chpx;
    EncodeChpx(context.runFormat, context.runStyleFormat, context, chpx);
    AddChpxToFkp(context.runStart, context.fcMac, chpx, context);
    context.runStart = context.fcMac;
}

void WriteBinTable(const WordBuffer& pages, int fcField, int countField, WordWriteContext& context) {
    const std::uint32_t count = static_cast<std::uint32_t>(pages.size() / 512);
    if (count == 0)
        return;
    AlignWordStream(context);
    const std::uint32_t firstPage = context.word.position / 512;
    context.Write(context.word, pages.data(), pages.size());
    WordBuffer plc;
    Put32(plc, ReadU32(pages.data()));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* page = pages.data() + 512 * i;
        Put32(plc, ReadU32(page + 4 * page[511]));
    }
    for (std::uint32_t i = 0; i < count; ++i)
        Put32(plc, firstPage + i);
    context.WriteTable(plc, fcField);
    context.SetFib32(countField, count);
}

void WriteFormattingPages(WordWriteContext& context) {
    ClosePage(context.chpxPage, context.chpxPages);
    ClosePage(context.papxPage, context.papxPages);
    WriteBinTable(context.chpxPages, Fib::fcPlcfbteChpx.word97, FibOut::cpnBteChp, context);
    WriteBinTable(context.papxPages, Fib::fcPlcfbtePapx.word97, FibOut::cpnBtePap, context);
    WordBuffer lvc(512, 0);
    SetU32(lvc.data(), context.fcMin);
    SetU32(lvc.data() + 4, context.fcMac);
    lvc[8] = 0xFE;
    lvc[508] = 2;
    lvc[509] = lvc[510] = lvc[511] = 1;
    WriteBinTable(lvc, FibOut::fcPlcfBteLvc, FibOut::cpnBteLvc, context);
}

void WriteSectionTable(WordWriteContext& context) {
    WordBuffer plc, seds;
    Put32(plc, 0);
    for (std::size_t i = 0; i < context.sections.size(); ++i) {
        const model::TSection& section = *context.sections[i].second;
        const model::PageSetup& page = section.pageSetup;
        const model::SectionFormat& format = section.format;
        WordBuffer s;
        if (page.orientation == 1)
            Sprm8(s, 0x301D, 2);
        Sprm16(s, 0xB01F, page.pageWidth);
        Sprm16(s, 0xB020, page.pageHeight);
        Sprm16(s, 0xB021, page.leftMargin);
        Sprm16(s, 0xB022, page.rightMargin);
        Sprm16(s, 0x9023, page.topMargin);
        Sprm16(s, 0x9024, page.bottomMargin);
        if (page.headerDistance != 720)
            Sprm16(s, 0xB017, page.headerDistance);
        if (page.footerDistance != 720)
            Sprm16(s, 0xB018, page.footerDistance);
        if (page.firstPage)
            Sprm8(s, 0x300A, 1);
        if (page.noEndnotesHere)
            Sprm8(s, 0x3012, 0);
        if (format.columnCount != 1)
            Sprm16(s, 0x500B, format.columnCount - 1);
        // The break kind is stored with the break that ends the previous section.
        const std::uint8_t kind = i == 0 ? format.breakKind : context.sections[i - 1].second->format.breakKind;
        if (kind != model::SectionBreakKind::NextPage) {
            static constexpr std::uint8_t kBkc[] = {0, 2, 3, 4};
            Sprm8(s, 0x3009, kBkc[std::min<int>(kind, 3)]);
        }
        if (format.columnCount > 1) {
            if (format.equalWidths != 1)
                Sprm8(s, 0x3005, format.equalWidths);
            if (format.spacing != 720)
                Sprm16(s, 0x900C, format.spacing);
            for (int c = 0; c < std::min(format.columnCount, model::kMaxColumns); ++c) {
                Sprm(s, 0xF203);
                Put8(s, static_cast<std::uint32_t>(c));
                Put16(s, static_cast<std::uint32_t>(format.columns[c].width));
                Sprm(s, 0xF204);
                Put8(s, static_cast<std::uint32_t>(c));
                Put16(s, static_cast<std::uint32_t>(format.columns[c].spaceAfter));
            }
            if (format.lineBetween)
                Sprm8(s, 0x3019, 1);
        }
        // Page numbers: the pairing of Word's number formats with ours works both ways.
        Sprm8(s, 0x300E, NumberStyleToNfc(section.pageNumberFormat));
        if (section.pageNumberStart != -1) {
            Sprm8(s, 0x3011, 1);
            Sprm16(s, 0x501C, section.pageNumberStart);
        }
        Sprm8(s, 0x303B, section.footnotes.position);
        Sprm16(s, 0x5040, section.footnotes.numberFormat);
        Sprm16(s, 0x503F, section.footnotes.startNumber);
        Sprm8(s, 0x303C, section.footnotes.restart);
        Sprm16(s, 0x5042, section.endnotes.numberFormat);
        Sprm16(s, 0x5041, section.endnotes.startNumber);
        Sprm8(s, 0x303E, section.endnotes.restart);
        if (page.lineNumberInterval > 0) {
            Sprm16(s, 0x5015, page.lineNumberInterval);
            Sprm8(s, 0x3013, page.lineNumberRestart);
            Sprm16(s, 0x9016, page.lineNumberDistance);
            Sprm16(s, 0x501B, page.firstLineNumber - 1);
        }
        const std::uint32_t at = context.word.position;
        WordBuffer sepx;
        Put16(sepx, static_cast<std::uint32_t>(s.size()));
        sepx.insert(sepx.end(), s.begin(), s.end());
        context.Write(context.word, sepx.data(), sepx.size());
        Put32(plc, static_cast<std::uint32_t>(context.sections[i].first));
        Put16(seds, 0);
        Put32(seds, at);
        Put16(seds, 0);
        Put32(seds, 0);
    }
    if (context.sections.empty())
        return;
    plc.insert(plc.end(), seds.begin(), seds.end());
    context.WriteTable(plc, Fib::fcPlcfsed.word97);
}

}  // namespace formats
