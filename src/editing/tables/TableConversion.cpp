#include "editing/tables/TableConversion.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "editing/DeleteText.h"
#include "editing/DropCaps.h"
#include "editing/FormattedText.h"
#include "editing/Formatting.h"
#include "editing/ParagraphOperations.h"
#include "editing/sections/SectionJoining.h"
#include "editing/tables/TableFormat.h"
#include "editing/tables/TableRecording.h"
#include "editing/tables/TableSelection.h"
#include "model/CompoundFragment.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Selection.h"
#include "model/TabStops.h"
#include "model/Tables.h"

namespace editing {

using model::DocPosition;
using model::DocRange;
using model::TDoc;
using model::TTableRow;

namespace {

std::uint8_t EndCode(const TDoc& document, int par) { return ParagraphEndCode(document, par); }

// The formats of new table paragraphs: in a table, without keeps and page breaks.
model::ParFormat CellParFormat() {
    model::ParFormat format = model::AllMixedParFormat();
    model::SetParFormatAttr(format, model::ParAttr::KeepWithNext, 0);
    model::SetParFormatAttr(format, model::ParAttr::KeepTogether, 0);
    model::SetParFormatAttr(format, model::ParAttr::PageBreakBefore, 0);
    model::SetParFormatAttr(format, model::ParAttr::InTable, 1);
    return format;
}

}  // namespace

void ConvertTableToText(TDoc& document, std::uint8_t separator) {
    const int anchor = document.HasSelection() ? document.selection->GetRange(0).start.paragraph : document.cursor.paragraph;
    if (!document.IsInTable(anchor))
        return;
    model::TCompoundFragment* source = model::AcquireFragment();
    if (document.HasSelection() && GetTableSelectionKind(document) == TableSelectionKind::WholeRows) {
        source->Assign(*document.selection);
    } else {
        DocRange table{};
        document.GetTableRange(anchor, table);
        source->SetSingleRange(table.start.paragraph, 0, table.end.paragraph, table.end.offset);
    }
    model::TCompoundFragment* rows = SplitRangesAtTableRows(document, *source);
    model::ReleaseFragment(source);
    // Each range covers whole rows; convert row by row from the last.
    std::vector<int> rowStarts;
    for (int i = 0; i < rows->Count(); ++i) {
        const DocRange& range = rows->GetRange(i);
        for (int p = range.start.paragraph; p <= range.end.paragraph + 1 && document.IsInTable(p);) {
            DocRange row{};
            document.GetRowRange(p, row);
            if (std::find(rowStarts.begin(), rowStarts.end(), row.start.paragraph) == rowStarts.end())
                rowStarts.push_back(row.start.paragraph);
            p = row.end.paragraph + 1;
            if (p > range.end.paragraph)
                break;
        }
    }
    model::ReleaseFragment(rows);
    if (rowStarts.empty())
        return;
    std::sort(rowStarts.begin(), rowStarts.end());
    const int firstText = rowStarts.front();
    int lastText = firstText;
    for (auto it = rowStarts.rbegin(); it != rowStarts.rend(); ++it) {
        model::FlagPush suspended(document, TableTempFlag::NormalizationSuspended);
        model::FlagPush marks(document, DeleteTempFlag::CellEndAllowed);
        DocRange row{};
        document.GetRowRange(*it, row);
        const int rowEnd = row.end.paragraph;
        const TTableRow* props = document.GetRowProps(rowEnd);
        std::vector<int> cellEnds;
        for (int p = row.start.paragraph; p < rowEnd; ++p)
            if (EndCode(document, p) == model::CharCode::CellEnd)
                cellEnds.push_back(p);
        model::ParFormat format = model::AllMixedParFormat();
        model::SetParFormatAttr(format, model::ParAttr::InTable, 0);
        if (separator == CellSeparator::Tab && props) {
            model::TTabTable stops;
            for (int c = 0; c < props->CellCount(); ++c)
                model::AddTabStop(stops, model::PackTabStop(props->record.cells[c].right, 0, 0));
            model::SetParFormatAttr(format, model::ParAttr::Tabs, model::InternTabTable(stops));
        }
        {
            model::FlagPush rowEnds(document, FormatTempFlag::TableOperation);
            const DocRange whole{row.start, model::PositionAt(rowEnd, document.ParLength(rowEnd))};
            FormatParagraphs(document, nullptr, &whole, format);
        }
        DeleteText(document, DocRange{model::PositionAt(rowEnd, 0), model::PositionAt(rowEnd, document.ParLength(rowEnd))}, 0);
        int removed = 1;
        for (auto cell = cellEnds.rbegin(); cell != cellEnds.rend(); ++cell) {
            const int p = *cell;
            const int mark = document.ParLength(p) - 1;
            if (separator == CellSeparator::ParagraphMarks || cell == cellEnds.rbegin()) {
                RecordBreakCharacterChange(document, p, mark, model::CharCode::ParagraphEnd);
                continue;
            }
            InsertPlainText(document, std::string(1, static_cast<char>(separator)), model::PositionAt(p, mark), InsertFlag::OutsideTable);
            DeleteText(document, DocRange{model::PositionAt(p, mark + 1), model::PositionAt(p, document.ParLength(p))}, DeleteFlag::KeepJoinFormat);
            ++removed;
        }
        if (separator == CellSeparator::ParagraphMarks)
            removed = 1;
        if (it == rowStarts.rbegin())
            lastText = rowEnd - removed;
        else
            lastText -= removed;
        document.ClearTableCache();
        if (document.IsInTable(lastText + 1))
            NormalizeTableRecorded(document, lastText + 1);
    }
    lastText = std::clamp(lastText, firstText, document.ParagraphCount() - 1);
    document.SetSelection(firstText, 0, model::SelectFlag::Replace, document.ParLength(lastText), lastText);
    document.cursor = model::PositionAt(firstText, 0);
    document.GetPostActions().selection->Assign(*document.selection);
    document.GetPostActions().cursor = document.cursor;
}

namespace {

// The template for new rows: the row just above or below the text, or none.
const TTableRow* AdjacentRow(TDoc& document, int first, int last) {
    if (document.IsRowEndParagraph(first - 1))
        return document.GetRowProps(first - 1);
    if (document.IsInTable(last + 1))
        return document.GetRowProps(last + 1);
    return nullptr;
}

// Row r of rows: a copy of the adjacent table's row spread over the columns, or a new row in
// the look of the user's default table.
void MakeRowRecord(model::TableRowRecord& record, const TTableRow* templ, const model::TableTemplate& defaults, int columns,
                   int r, int rows) {
    if (!templ) {
        model::InitNewRowRecord(record, columns);
        model::TakeDefaultTableRow(record, defaults.rows, r, rows);
        return;
    }
    record = templ->record;
    const int count = templ->CellCount();
    if (count == columns || count == 0)
        return;
    const std::int32_t left = record.left;
    const std::int32_t width = templ->record.cells[count - 1].right - left;
    for (int k = 0; k < columns; ++k) {
        if (k >= count)
            record.cells[k] = templ->record.cells[count - 1];
        record.cells[k].mergeStart = record.cells[k].merged = 0;
        record.cells[k].right = left + MulDivRounded(width, k + 1, columns);
    }
    for (int k = columns; k < model::kMaxTableCells; ++k)
        record.cells[k] = model::TableCell{};
    record.cellCount = columns;
}

bool MatchesSeparator(std::uint8_t code, std::uint8_t separator) {
    if (separator == '-' && (code == 12 || code == 13 || code == 14))
        return true;
    return code == separator;
}

}  // namespace

void ConvertTextToTable(TDoc& document, int columns, int rows, std::uint8_t separator) {
    columns = std::clamp(columns, 1, model::kMaxTableCells);
    rows = std::max(rows, 1);
    DocRange range{};
    if (document.HasSelection()) {
        model::GetFragmentBounds(*document.selection, range);
    } else {
        range = DocRange{model::PositionAt(document.cursor.paragraph, 0), model::PositionAt(document.cursor.paragraph, document.ParLength(document.cursor.paragraph))};
    }
    if (document.IsInTable(range.start.paragraph) || document.IsInTable(range.end.paragraph))
        return;
    const int story = document.GetStoryOfParagraph(range.start.paragraph);
    // Whole paragraphs, and an ordinary paragraph left at the story's end.
    if (range.end.offset == 0 && range.end.paragraph > range.start.paragraph) {
        --range.end.paragraph;
    } else if (range.end.offset < document.ParLength(range.end.paragraph) - 1) {
        InsertPlainText(document, std::string_view("\r"), range.end, 0);
    }
    if (range.end.paragraph == document.GetStoryEnd(story))
        InsertPlainText(document, std::string_view("\r"),
                        model::PositionAt(range.end.paragraph, document.ParLength(range.end.paragraph) - 1), 0);
    if (range.start.offset > 0) {
        InsertPlainText(document, std::string_view("\r"), range.start, 0);
        ++range.start.paragraph;
        ++range.end.paragraph;
    }
    int first = range.start.paragraph;
    int last = range.end.paragraph;
    // Drop caps have no place in a table.
    RemoveDropCapsIn(document, DocRange{model::PositionAt(first, 0), model::PositionAt(last, document.ParLength(last))});

    // Breaks inside the text: sections join, column and page breaks become line breaks.
    for (int p = last; p >= first; --p) {
        if (EndCode(document, p) == model::CharCode::SectionBreak) {
            for (int s = 0; s + 1 < document.SectionCount(); ++s) {
                bool holds = false;
                model::ForEachParagraphTag(*document.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
                    holds = holds || (type == model::TagType::SectionBreak && value == document.Section(s)->Handle());
                    return !holds;
                });
                if (holds) {
                    JoinSections(document, s, s + 1);
                    break;
                }
            }
        }
        const std::string plain(document.Paragraph(p)->PlainText().View());
        for (int i = static_cast<int>(plain.size()) - 2; i >= 0; --i)
            if (plain[static_cast<std::size_t>(i)] == model::CharCode::ColumnBreak ||
                plain[static_cast<std::size_t>(i)] == model::CharCode::PageBreak)
                RecordBreakCharacterChange(document, p, i, model::CharCode::LineBreak);
    }
    const TTableRow* templ = AdjacentRow(document, first, last);
    const model::TableTemplate defaults = templ ? model::TableTemplate{} : model::LoadDefaultTableTemplate(false);
    auto record = std::make_unique<model::TableRowRecord>();
    const model::ParFormat cellFormat = CellParFormat();

    int p = first;
    for (int r = 0; r < rows; ++r) {
        MakeRowRecord(*record, templ, defaults, columns, r, rows);
        const int rowFirst = p;
        int cells = 0;
        if (separator == CellSeparator::ParagraphMarks) {
            while (cells < columns && p <= last) {
                RecordBreakCharacterChange(document, p, document.ParLength(p) - 1, model::CharCode::CellEnd);
                ++p, ++cells;
            }
        } else if (p <= last) {
            const std::string plain(document.Paragraph(p)->PlainText().View());
            std::vector<int> found;
            for (int i = static_cast<int>(plain.size()) - 2; i >= 0 && static_cast<int>(found.size()) < columns - 1; --i)
                if (MatchesSeparator(static_cast<std::uint8_t>(plain[static_cast<std::size_t>(i)]), separator))
                    found.push_back(i);
            // Split at the first separators, as many times as were found.
            int at = p;
            for (std::size_t k = 0; k < found.size(); ++k) {
                const std::string text(document.Paragraph(at)->PlainText().View());
                int i = 0;
                while (i < static_cast<int>(text.size()) - 1 &&
                       !MatchesSeparator(static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]), separator))
                    ++i;
                DeleteText(document, DocRange{model::PositionAt(at, i), model::PositionAt(at, i + 1)}, DeleteFlag::KeepParagraphEnds);
                InsertPlainText(document, std::string_view("\r"), model::PositionAt(at, i), 0);
                RecordBreakCharacterChange(document, at, document.ParLength(at) - 1, model::CharCode::CellEnd);
                ++at, ++last, ++cells;
            }
            if (separator == CellSeparator::Tab) {
                const std::string text(document.Paragraph(at)->PlainText().View());
                int tabs = 0;
                while (tabs < static_cast<int>(text.size()) - 1 && text[static_cast<std::size_t>(tabs)] == model::CharCode::Tab)
                    ++tabs;
                if (tabs > 0)
                    DeleteText(document, DocRange{model::PositionAt(at, 0), model::PositionAt(at, tabs)}, DeleteFlag::KeepParagraphEnds);
            }
            RecordBreakCharacterChange(document, at, document.ParLength(at) - 1, model::CharCode::CellEnd);
            ++cells;
            p = at + 1;
        }
        // The missing cells and the row end after the row's last cell.
        TMemory block;
        const int lastCell = p - 1;
        const bool hasCells = cells > 0;
        const model::CharFormat attributes =
            hasCells ? CharFormatAt(document, model::PositionAt(lastCell, document.ParLength(lastCell) - 1))
                     : CharFormatAt(document, model::PositionAt(p, 0));
        const model::ParFormat lastFormat = document.Paragraph(hasCells ? lastCell : std::min(p, document.ParagraphCount() - 1))->format;
        for (int k = cells; k < columns; ++k) {
            model::AppendCharAttrTags(block, attributes);
            model::AppendParagraphTag(block, model::TagType::CellEnd, 0);
            model::AppendParagraphBreak(block, lastFormat);
        }
        model::AppendParagraphTag(block, model::TagType::RowEnd, model::CreateTableRow(*record));
        model::AppendParagraphBreak(block, model::TableParFormat());
        const int added = columns - cells + 1;
        InsertFormattedBlock(document, std::string(block.View()), model::PositionAt(p, 0), added, static_cast<std::uint8_t>(story), 0);
        p += added;
        last += added;
        const DocRange rowRange{model::PositionAt(rowFirst, 0), model::PositionAt(p - 2, document.ParLength(p - 2))};
        if (p - 2 >= rowFirst)
            FormatParagraphs(document, nullptr, &rowRange, cellFormat);
        document.ClearTableCache();
    }
    document.cursor = model::PositionAt(first, 0);
    DocRange table{};
    document.GetTableRange(first, table);
    document.SetSelection(table.start.paragraph, 0, model::SelectFlag::Replace, table.end.offset, table.end.paragraph);
    document.GetPostActions().selection->Assign(*document.selection);
    document.GetPostActions().cursor = document.cursor;
}

void InstallTableConversion() {
    SetActionRoutine(EditAction::ConvertTableToText, [](TDoc& d, ActionArguments* a) {
        auto* args = dynamic_cast<ConvertTableArguments*>(a);
        ConvertTableToText(d, args ? args->separator : CellSeparator::ParagraphMarks);
    });
    SetActionRoutine(EditAction::ConvertTextToTable, [](TDoc& d, ActionArguments* a) {
        if (auto* args = dynamic_cast<ConvertTableArguments*>(a))
            ConvertTextToTable(d, args->columns, args->rows, args->separator);
    });
}

}  // namespace editing
