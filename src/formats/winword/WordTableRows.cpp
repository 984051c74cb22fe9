/*
 * Turns the table part of a paragraph staging into a row record of the model and writes the cell
 * and row marks into the document's paragraphs. The staging of the mark's run decides which it is:
 * a cell mark closes the current paragraph with a cell-end tag, while a row mark empties the
 * current paragraph and leaves a single row-end tag that refers to the record built here. The tag
 * stream and the plain text get their entries together, and the next paragraph is then started
 * from the character after the mark. The run's paragraph staging and effective format must already
 * be up to date for the mark when the handler is called.
 */
#include "formats/winword/WordTableRows.h"

#include <algorithm>
#include <vector>

#include "files/OpenContext.h"
#include "formats/winword/WordRead.h"
#include "formats/winword/WordStories.h"
#include "framework/base/Consts.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"

namespace formats {

namespace {

namespace P = model::ParAttr;

// Edges and heights beyond any page are a damaged file's.
constexpr std::int32_t kMaxTwips = 31680 * 4;

// A stored 0 counts as set and is kept; the fallback stands in for a value that was never staged.
std::int32_t WordTableRowsOr(std::int32_t value, std::int32_t fallback) { return model::IsSet(value) ? value : fallback; }
// Limits a value to 126720 either way and keeps its sign, so a row can start left of the margin:
// -200 stays -200, 200000 becomes 126720.
std::int32_t Twips(std::int32_t value) { return std::clamp(value, -kMaxTwips, kMaxTwips); }

// Returns a border without unset fields, so that HasLine sees style 0 for a border that was never
// staged instead of the unset marker.
model::Border Resolved(const model::Border& border) {
    model::Border out = border;
    out.width = WordTableRowsOr(border.width, 0);
    out.style = WordTableRowsOr(border.style, 0);
    out.color = model::IsSet(static_cast<std::int32_t>(border.color)) ? border.color : 0;
    out.spacing = WordTableRowsOr(border.spacing, 0);
    return out;
}

// Two values mean no line, style 0 and kBorderNone. A cell border staged with either one still
// gives way to the table's border.
bool HasLine(const model::Border& border) { return border.style != 0 && border.style != model::kBorderNone; }

}  // namespace

// The count is checked before row is touched, so a false return leaves the caller's record as it
// was. A count above kMaxCells refuses the whole row instead of cutting it.
bool MakeWordTableRow(const PapStaging& s, model::TableRowRecord& row) {
    if (!model::IsSet(s.cellCount) || s.cellCount <= 0 || s.cellCount > kMaxCells)
        return false;
    row = model::TableRowRecord{};
    row.shading = model::IsSet(s.tableShading) ? static_cast<COLORREF>(s.tableShading) : model::kAutoColor;
    if (model::IsSet(s.rowAlign))
        row.alignment = std::clamp(s.rowAlign, 0, 2);
    // A positioned table keeps to its side, as the DOCX reader reads "w:tblpXSpec".
    if (model::IsSet(s.rowSide))
        row.alignment = s.rowSide;
    // The half gap pads sides 0 and 2 where no default padding is staged, while sides 1 and 3 fall
    // back to 0: gapHalf 108 alone gives the margins 108, 0, 108, 0.
    const std::int32_t gap = std::clamp(WordTableRowsOr(s.gapHalf, 0), 0, kMaxTwips);
    row.margins[0] = model::IsSet(s.defaultPadding[0]) ? s.defaultPadding[0] : gap;
    row.margins[2] = model::IsSet(s.defaultPadding[2]) ? s.defaultPadding[2] : gap;
    row.margins[1] = WordTableRowsOr(s.defaultPadding[1], 0);
    row.margins[3] = WordTableRowsOr(s.defaultPadding[3], 0);
    for (std::int32_t& margin : row.margins)
        margin = std::clamp(margin, 0, kMaxTwips);
    // The staging holds one edge more than there are cells: edges[0] is where the row starts,
    // edges[i + 1] is where cell i ends.
    row.left = Twips(WordTableRowsOr(s.edges[0], 0));
    if (model::IsSet(s.rowHeight))
        row.height = Twips(s.rowHeight);
    if (model::IsSet(s.cantSplit))
        row.cannotSplit = s.cantSplit != 0 ? 1 : 0;
    if (model::IsSet(s.headerRow))
        row.headerRow = s.headerRow != 0 ? 1 : 0;
    if (model::IsSet(s.tableWidth))
        row.preferredWidth = std::clamp(s.tableWidth, 0, 5000);

    // The table's borders: top, left, bottom, right, inside horizontal, inside vertical.
    model::Border table[6];
    for (int i = 0; i < 6; ++i)
        table[i] = Resolved(s.tableBorders[i]);
    row.cellCount = s.cellCount;
    // Carries the right edge of the previous cell. Edges 0, 2000, 1500, 4000 give the right edges
    // 2000, 2000, 4000: the second cell loses its width and the third still ends where it was
    // staged.
    std::int32_t left = row.left;
    for (int i = 0; i < s.cellCount; ++i) {
        model::TableCell& cell = row.cells[i];
        files::ResetCellDefinition(cell);
        // Edges out of order are a damaged file's: a cell never ends left of its start.
        cell.right = std::max(left, Twips(WordTableRowsOr(s.edges[i + 1], left)));
        left = cell.right;
        // A side without padding of its own keeps what ResetCellDefinition left there.
        for (int side = 0; side < 4; ++side)
            if (model::IsSet(s.cellPadding[i][side]))
                cell.margins[side] = std::clamp(s.cellPadding[i][side], 0, kMaxTwips);
        const WordCellStaging& from = s.cells[i];
        cell.verticalAlign = static_cast<std::uint8_t>(std::clamp(WordTableRowsOr(from.verticalAlign, 0), 0, 2));
        cell.merged = WordTableRowsOr(from.mergedAbove, 0) != 0 ? 1 : 0;
        cell.mergeStart = WordTableRowsOr(from.mergeRestart, 0) != 0 ? 1 : 0;
        // Staged top, left, bottom, right; the cell keeps left, top, right, bottom.
        const model::Border own[4] = {Resolved(from.borders[Side::Left]), Resolved(from.borders[Side::Top]),
                                      Resolved(from.borders[Side::Right]), Resolved(from.borders[Side::Bottom])};
        // In a row of three cells the first takes its left border from table[1], the last its
        // right border from table[3], and the sides between them come from table[5]. A single cell
        // takes both outer edges.
        const model::Border fallback[4] = {i == 0 ? table[1] : table[5], table[0],
                                           i == s.cellCount - 1 ? table[3] : table[5], table[2]};
        for (int side = 0; side < 4; ++side)
            cell.borders[side] = HasLine(own[side]) ? own[side] : fallback[side];
        cell.shading = model::IsSet(s.cellShading[i]) ? static_cast<COLORREF>(s.cellShading[i]) : model::kAutoColor;
    }
    return true;
}

void HandleWordTableMark(WordReadContext& context, std::int64_t nextFc) {
    model::TDoc& doc = context.document;
    WordRunState& run = context.run;
    const bool rowEnd = model::IsSet(run.pap.rowEnd) && run.pap.rowEnd != 0;
    if (doc.Switch(model::DocSwitch::NoTables)) {
        // Without tables a cell ends its paragraph and a row leaves nothing.
        if (!rowEnd) {
            EndWordParagraph(context, true);
            NextWordParagraph(context, nextFc);
        }
        return;
    }
    // A mark outside a table writes no tag and ends nothing; the current paragraph goes on.
    if (model::GetParFormatAttr(run.par, P::InTable) != 1)
        return;
    model::TPar* paragraph = context.open.paragraph;
    if (!rowEnd) {
        model::AppendParagraphTag(paragraph->Stream(), model::TagType::CellEnd, 0);
        paragraph->PlainText().AppendByte(model::CharCode::CellEnd);
        context.open.repairTables = true;
        EndWordParagraph(context, false);
        NextWordParagraph(context, nextFc);
        return;
    }
    model::TableRowRecord row;
    // A row without usable cells becomes an ordinary paragraph with a normal end mark. InTable is
    // cleared in the paragraph and in the run's effective format, so that the two agree.
    if (!MakeWordTableRow(run.pap, row)) {
        model::SetParFormatAttr(paragraph->format, P::InTable, 0);
        model::SetParFormatAttr(run.par, P::InTable, 0);
        EndWordParagraph(context, true);
        NextWordParagraph(context, nextFc);
        return;
    }
    // Text before the row mark would be lost with the row paragraph: it keeps a cell of its own.
    if (paragraph->Length() > 0) {
        model::AppendParagraphTag(paragraph->Stream(), model::TagType::CellEnd, 0);
        paragraph->PlainText().AppendByte(model::CharCode::CellEnd);
        EndWordParagraph(context, false);
        // EndWordParagraph moves context.open.paragraph on, so the local pointer has to be fetched
        // again. NextWordParagraph is not called here, which is why the row mark's format is
        // copied by hand.
        paragraph = context.open.paragraph;
        paragraph->format = run.par;
    }
    // Word's horizontally merged cells: a cell that continues the one before it joins it.
    std::uint64_t joined = 0;
    // Bit i stands for cell i. Cell 0 is left out, having no cell before it to join; cells 1 and 2
    // both marked give binary 110.
    for (int i = 1; i < row.cellCount; ++i)
        if (run.pap.cells[i].mergedLeft == 1)
            joined |= std::uint64_t{1} << i;
    files::JoinMergedCells(doc, paragraph->index, doc.GetStoryStart(run.documentStory), row, joined);
    // A bookmark begun at the row mark begins with what follows the row.
    const files::RowEndObjectTags objectTags = files::TakeRowEndObjectTags(*paragraph);
    model::TPar* lastCell = paragraph->index > 0 ? doc.Paragraph(paragraph->index - 1) : nullptr;
    // The object tags were taken out just before, since clearing the stream would drop them with
    // the rest of the paragraph.
    paragraph->Stream().Clear();
    paragraph->PlainText().Clear();
    model::AppendParagraphTag(paragraph->Stream(), model::TagType::RowEnd, model::CreateTableRow(row));
    paragraph->PlainText().AppendByte(model::CharCode::RowEnd);
    paragraph->StreamChanged();
    context.open.repairTables = true;
    EndWordParagraph(context, false);
    NextWordParagraph(context, nextFc);
    // Comes after NextWordParagraph, because the tags go to the paragraph that follows the row.
    files::PlaceRowEndObjectTags(objectTags, *context.open.paragraph, lastCell);
}

}  // namespace formats
