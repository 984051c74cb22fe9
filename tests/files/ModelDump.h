// The model of a document as text, for the tests that write a document and read it again and
// expect the same model: the writers of every format share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/Utf8.h"
#include "model/DocGraphic.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/ObjectHandles.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "model/Tables.h"

namespace model_dump {

using namespace model;

// A shading pattern as " pattern/percent", nothing when there is none.
inline std::string Pattern(COLORREF color, std::int32_t percent) {
    // The leading space lets callers append the result straight after a number. The colour is
    // dropped when there is no pattern, so two models that differ only in an unused pattern colour
    // dump alike.
    return HasShadingPattern(percent) ? " " + std::to_string(color) + "/" + std::to_string(percent) : std::string();
}

// The model as text, paragraph by paragraph: story, format, each character with the slots that
// changed before it, row records and sections. Character styles are left out: note references
// carry the writer's note styles by design. Lists are named by their first use and described
// once, as their handles differ from one read to the next.
inline std::string DumpModel(TDoc& doc) {
    std::string out;
    // Handles in the order paragraphs first use them. A list's name is its position plus one,
    // which leaves 0 for a paragraph without a list.
    std::vector<std::uint32_t> lists;
    auto listName = [&](std::int32_t handle) -> std::int64_t {
        if (handle == 0)
            return 0;
        // Handles 900, 700, 900 give the names 1, 2, 1; another read with handles 40, 55, 40 gives
        // the same names, so the dumps still match.
        const auto it = std::find(lists.begin(), lists.end(), static_cast<std::uint32_t>(handle));
        if (it != lists.end())
            return it - lists.begin() + 1;
        lists.push_back(static_cast<std::uint32_t>(handle));
        return static_cast<std::int64_t>(lists.size());
    };
    auto number = [&](std::int64_t v) { out += std::to_string(v); };
    out += "defaults";
    for (int slot = 0; slot < CharSlot::Count; ++slot) {
        out += ' ';
        // The document's own defaults are written here because the paragraphs below are compared
        // against the program's default format and would not show them.
        number(doc.defaultCharFormat[slot]);
    }
    out += "\n";
    for (int p = 0; p < doc.ParagraphCount(); ++p) {
        TPar& par = *doc.Paragraph(p);
        out += "P" + std::to_string(p) + " story " + std::to_string(doc.GetStoryOfParagraph(p)) + " fmt";
        for (int n = 0; n < ParAttr::Count; ++n) {
            out += ' ';
            const std::int32_t value = GetParFormatAttr(par.format, n);
            // The list attribute goes through listName, which also collects the handle for the
            // list descriptions near the end; the other attributes are written as they are.
            number(n == ParAttr::List ? listName(value) : value);
        }
        out += "\n  ";
        // Every paragraph starts from the program's default format, whatever the document's is.
        CharFormat now = model::DefaultCharFormat(), shown = now;
        // Writes the slots that differ from those of the last character written, then the text.
        // Changes are held back until a character needs them, so a slot set and set back between
        // two characters leaves no trace, and neither does a tag that repeats the current value.
        auto character = [&](const std::string& text) {
            for (int slot = 0; slot < CharSlot::Count; ++slot)
                if (slot != CharSlot::CharStyle && now[slot] != shown[slot])
                    out += "[" + std::to_string(slot) + "=" + std::to_string(now[slot]) + "]";
            shown = now;
            out += text;
        };
        const std::uint8_t* data = par.Stream().Data();
        const int size = par.Stream().Size();
        // The loop has no step of its own: pos moves by the item's length at the bottom, also for
        // tags that print nothing, so it stays on item boundaries.
        for (int pos = 0; pos < size;) {
            const int length = StreamItemLength(data, pos, size);
            // A nonzero first byte means text, written byte by byte so that a format change lands
            // before the exact character it affects. A zero byte starts a tag, with its type in
            // the next byte.
            if (data[pos] != 0) {
                for (int i = 0; i < length; ++i)
                    character(std::string(1, static_cast<char>(data[pos + i])));
            } else if (length == kTagSize) {
                const int type = data[pos + 1];
                const std::uint32_t value = TagValueAt(data, pos);
                if (type <= TagType::LastAttribute) {
                    // The type of an attribute tag doubles as the slot index. Nothing is written
                    // yet, so an attribute at the end of a paragraph with no character after it
                    // does not appear in the dump.
                    now[type] = static_cast<std::int32_t>(value);
                } else if (type == TagType::RowEnd) {
                    const TTableRow* row = TableRowFromHandle(value);
                    // The row is described by its contents and never by its handle. A handle that
                    // finds no row gives a bare "<row>".
                    std::string text = "<row";
                    if (row) {
                        const TableRowRecord& r = row->record;
                        // The casts give the braced list a single element type, which the loop
                        // needs in order to compile.
                        for (const std::int32_t v : {r.alignment, r.left, r.height, r.preferredWidth, r.margins[0],
                                                     r.margins[1], r.margins[2], r.margins[3],
                                                     static_cast<std::int32_t>(r.shading), r.cellCount})
                            text += " " + std::to_string(v);
                        text += Pattern(r.patternColor, r.shadingPercent);
                        for (const Border& b : r.borders)
                            text += " " + std::to_string(b.style) + "/" + std::to_string(b.width) + "/" + std::to_string(b.color);
                        for (int c = 0; c < row->CellCount(); ++c) {
                            const TableCell& cell = r.cells[c];
                            text += " |" + std::to_string(cell.right) + "," + std::to_string(cell.mergeStart) + "," +
                                    std::to_string(cell.merged) + "," + std::to_string(cell.verticalAlign) + "," +
                                    std::to_string(cell.shading) + Pattern(cell.patternColor, cell.shadingPercent);
                            for (const Border& b : cell.borders)
                                text += "," + std::to_string(b.style) + "/" + std::to_string(b.width) + "/" + std::to_string(b.color);
                        }
                    }
                    character(text + ">");
                } else if (type == TagType::Shape) {
                    // Shapes by what they show: their handles differ from one read to the next.
                    auto* shape = LookupModelObjectAs<TShape>(value, ModelObjectKind::Shape);
                    // A handle that finds no shape is written as "<shape?>", so a lost picture
                    // shows up as a difference in the text instead of a null access.
                    character(shape ? "<shape " + std::to_string(static_cast<int>(shape->Picture().Kind())) + " " +
                                          std::to_string(shape->Props().wrapMode) + " " +
                                          std::to_string(shape->Props().scaleX) + " " + std::to_string(shape->Props().scaleY) + ">"
                                    : std::string("<shape?>"));
                } else if (TagInSet(kCharacterTags, type)) {
                    // A section break is written without its value; the sections themselves are
                    // described by index at the end.
                    character("<" + std::to_string(type) + ":" + (type == TagType::SectionBreak ? "" : std::to_string(value)) + ">");
                } else if (type == TagType::ObjectStart || type == TagType::ObjectEnd) {
                    const TField* field = FieldFromHandle(value);
                    // Field marks bypass character(), so they do not bring out pending format
                    // changes: a change made just before a field start appears after the "{...",
                    // ahead of the next character. A field that is not found is written as "{?".
                    out += type == TagType::ObjectEnd ? std::string("}") : "{" + (field ? std::to_string(field->kind) + ":" +
                           std::to_string(field->fieldCode) + ":" + WideToUtf8(field->instruction) : std::string("?"));
                }
            }
            pos += length;
        }
        out += "\n";
    }
    for (std::int32_t i = 0; i < doc.styleList->Count(); ++i) {
        const TStyle& style = (*doc.styleList)[i];
        out += "Style " + WideToUtf8(style.displayName) + " " + std::to_string(style.basedOn) + " " +
               std::to_string(style.next) + " " + std::to_string(style.hotKey);
        for (int slot = 0; slot < CharSlot::Count; ++slot)
            out += " " + std::to_string(style.format[slot]);
        // The list attribute is skipped because it holds a handle, and a style's list is not given
        // a name here.
        for (int n = 0; n < ParAttr::Count; ++n)
            if (n != ParAttr::List)
                out += " " + std::to_string(GetParFormatAttr(style.parFormat, n));
        out += "\n";
    }
    // Only lists that some paragraph refers to are described; a list that is used by none, or only
    // by a style, leaves no line.
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const TAutoList* list = ListFromHandle(lists[i]);
        out += "L" + std::to_string(i + 1);
        // When the handle finds no list the loop ends at once, leaving just the name, such as
        // "L1".
        for (int level = 0; list && level < list->UsedLevels(); ++level) {
            const TListLevel& l = list->levels[level];
            out += " " + std::to_string(l.start) + "/" + std::to_string(l.numberStyle) + "/" + std::to_string(l.alignment) +
                   "/" + std::to_string(l.follower) + "/" + std::to_string(l.numberText.size());
            // Number texts may hold control characters that stand for level numbers, so the length
            // and the code units are written as decimals: a lone U+F0B7 gives "1,61623".
            for (const char16_t c : l.numberText)
                out += "," + std::to_string(static_cast<int>(c));
        }
        out += "\n";
    }
    for (int s = 0; s < doc.SectionCount(); ++s) {
        const TSection& section = *doc.Section(s);
        const PageSetup& page = section.pageSetup;
        out += "S" + std::to_string(s);
        // The order of the values is the only key to them, so a new one shifts those that follow.
        // With one column the spacing is written as 0, and sections with spacing 720 and 360 dump
        // alike.
        for (const std::int32_t v : {page.pageWidth, page.pageHeight, page.leftMargin, page.rightMargin, page.topMargin,
                                     page.bottomMargin, page.headerDistance, page.footerDistance,
                                     static_cast<std::int32_t>(page.orientation), static_cast<std::int32_t>(page.firstPage),
                                     static_cast<std::int32_t>(section.format.breakKind), section.format.columnCount,
                                     // spacing means something only between columns
                                     section.format.columnCount > 1 ? section.format.spacing : 0,
                                     static_cast<std::int32_t>(section.pageNumberFormat),
                                     section.pageNumberStart, section.footnotes.numberFormat, section.endnotes.numberFormat})
            out += " " + std::to_string(v);
        out += "\n";
    }
    return out;
}

}  // namespace model_dump
