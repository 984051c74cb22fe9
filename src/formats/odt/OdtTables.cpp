// ODT tables into the table model: the columns give the cells' edges, rows their heights and
// header marks, cells their spans, borders, backgrounds, paddings and vertical alignment. A
// table inside a cell, a note or a paragraph's frame reads as its cells' paragraphs.
#include <algorithm>
#include <string>
#include <vector>

#include "files/OpenContext.h"
#include "formats/odt/OdtContext.h"
#include "formats/odt/OdtVocabulary.h"
#include "model/Borders.h"
#include "model/Document.h"
#include "model/FormatRecords.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Tables.h"

namespace formats {

namespace {

namespace TagType = model::TagType;
namespace CharCode = model::CharCode;

// Rows and columns a file may repeat: more only ever comes from damaged or hostile files.
constexpr int kMaxOdtRepeat = 1000;
constexpr int kMaxOdtTableRows = 20000;
// The padding of a cell without one, as the usual writers give it (0.1 cm).
constexpr std::int32_t kOdtCellPadding = 57;

int OdtRepeatCount(const TXML* node, std::string_view name) {
    const double count = OdtLeadingNumber(OdtAttr(node, name));
    return count >= 1 ? static_cast<int>(std::min<double>(count, kMaxOdtRepeat)) : 1;
}

// The properties element of a table, column, row or cell style, by the style's name: the content's
// automatic styles first, then the named ones.
const TXML* OdtTableStyleProperties(const OdtReadContext& rc, const TXML* element, std::string_view properties) {
    const std::u16string name = OdtAttr(element, "table:style-name");
    if (name.empty())
        return EmptyXmlNode();
    TXML* style = OdtFindNamed(OdtChild(rc.content, "office:automatic-styles"), "style:style", name);
    if (IsEmptyXmlNode(style))
        style = OdtFindNamed(OdtChild(rc.styles, "office:styles"), "style:style", name);
    return OdtChild(style, properties);
}

// The state of the table being read.
struct OdtTable {
    std::vector<std::int32_t> columns;  // widths in twips
    model::TableRowRecord row{};        // the row being read, from the table's template
    model::TableRowRecord templateRow{};
    // By column: the rows still covered by a cell spanning down from above, and its width in
    // columns.
    std::vector<int> coveredRows, coveredSpan;
    std::vector<model::TableCell> coveredCell;  // the cell spanning down, whose format they share
    int column = 0;        // the grid column of the next cell
    int skipCovered = 0;   // covered cells that a cell spanning across stands for
    bool header = false;
    int end = -1;  // the paragraph after the last row end
    // The backgrounds a cell without one of its own shows: its row's, else the table's.
    COLORREF tableBackground = model::kAutoColor, rowBackground = model::kAutoColor;
};

// fo:background-color of the properties; kAutoColor when absent or transparent.
COLORREF OdtBackground(const TXML* props) {
    const std::u16string background = OdtAttr(props, "fo:background-color");
    return background.empty() || background == u"transparent" ? model::kAutoColor : ParseOdtColor(background);
}

// Column widths in twips: absolute ones as given; relative ones share the table's width.
void ReadOdtColumns(OdtReadContext& rc, const TXML* node, OdtTable& table, std::vector<double>& relative, int depth = 0) {
    for (int i = 0; i < node->Count() && depth < 4; ++i) {
        const TXML* child = node->Child(i);
        if (child->Name == "table:table-column") {
            const TXML* props = OdtTableStyleProperties(rc, child, "style:table-column-properties");
            const std::int32_t width = OdtMeasureToTwips(OdtAttr(props, "style:column-width"));
            const double share = OdtLeadingNumber(OdtAttr(props, "style:rel-column-width"));
            for (int k = OdtRepeatCount(child, "table:number-columns-repeated"); k > 0; --k) {
                if (table.columns.size() >= static_cast<std::size_t>(model::kMaxTableCells))
                    return;
                table.columns.push_back(std::max(width, 0));
                relative.push_back(std::max(share, 0.0));
            }
        } else if (child->Name == "table:table-columns" || child->Name == "table:table-header-columns" ||
                   child->Name == "table:table-column-group") {
            ReadOdtColumns(rc, child, table, relative, depth + 1);
        }
    }
}

// "0.5pt solid #000000", "none": width, style and colour in any order.
void ReadOdtBorder(std::u16string_view text, model::Border& border) {
    border = model::Border{};
    border.style = model::kBorderNone;
    border.color = model::kAutoColor;
    border.width = 10;
    bool visible = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(u' ', at), text.size());
        const std::u16string_view word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty())
            continue;
        if (word[0] == u'#') {
            border.color = ParseOdtColor(word);
        } else if ((word[0] >= u'0' && word[0] <= u'9') || word[0] == u'.') {
            border.width = std::clamp(OdtMeasureToTwips(word), 1, 120);
        } else if (word == u"thin" || word == u"medium" || word == u"thick") {
            border.width = word == u"thin" ? 10 : word == u"medium" ? 30 : 60;
        } else {
            static const std::pair<std::u16string_view, std::int32_t> kStyles[] = {
                {u"solid", model::kBorderSingle}, {u"double", 3}, {u"dotted", 6}, {u"dashed", 7}, {u"dot-dash", 8},
                {u"dot-dot-dash", 9}, {u"groove", 25}, {u"ridge", 24}, {u"inset", 27}, {u"outset", 26}};
            for (const auto& [name, style] : kStyles)
                if (word == name) {
                    border.style = style;
                    visible = true;
                }
        }
    }
    if (!visible)
        border.style = model::kBorderNone;
}

}  // namespace

bool ReadOdtBorders(const TXML* properties, model::Border* sides, std::int32_t* paddings) {
    static const char* const kSides[4] = {"left", "top", "right", "bottom"};
    bool any = false;
    const std::u16string all = OdtAttr(properties, "fo:border");
    const std::u16string padding = OdtAttr(properties, "fo:padding");
    for (int k = 0; k < 4; ++k) {
        std::u16string own = OdtAttr(properties, std::string("fo:border-") + kSides[k]);
        if (own.empty())
            own = all;
        if (!own.empty()) {
            ReadOdtBorder(own, sides[k]);
            any = true;
        }
        std::u16string pad = OdtAttr(properties, std::string("fo:padding-") + kSides[k]);
        if (pad.empty())
            pad = padding;
        if (paddings && !pad.empty())
            paddings[k] = std::clamp(OdtMeasureToTwips(pad), 0, 31680);
    }
    return any;
}

namespace {

// The cell's paragraphs: its last paragraph's end becomes the cell's end; a cell without
// paragraphs gets an empty one.
void ReadOdtCellContent(OdtReadContext& rc, const TXML* cell) {
    const int first = rc.Par().index;
    if (cell)
        rc.WalkBody(cell);
    if (rc.Par().index == first)
        rc.EndParagraph();
    files::EndParagraphAsCell(*rc.doc.Paragraph(rc.Par().index - 1));
}

// The cell's right edge after span grid columns from the row's last cell; the grid moves on.
void AddOdtCellEdges(OdtTable& table, model::TableCell& definition, int span) {
    const model::TableRowRecord& row = table.row;
    std::int32_t right = row.cellCount ? row.cells[row.cellCount - 1].right : row.left;
    for (int i = 0; i < span; ++i) {
        const std::size_t column = static_cast<std::size_t>(table.column + i);
        right += column < table.columns.size() ? table.columns[column] : 1440;
    }
    definition.right = std::min(right, 31680 * 4);
    table.column += span;
}

// One cell of the row spanning span grid columns; covered: the lower part of a cell spanning down.
void AddOdtCell(OdtReadContext& rc, OdtTable& table, const TXML* cell, int span, int rowsSpanned, bool covered) {
    model::TableRowRecord& row = table.row;
    if (row.cellCount >= model::kMaxTableCells) {
        rc.WalkBody(cell);  // what no cell can hold stays as paragraphs of the row's last cell
        return;
    }
    model::TableCell definition;
    files::ResetCellDefinition(definition);
    const std::size_t at = static_cast<std::size_t>(table.column);
    if (covered && at < table.coveredCell.size()) {
        // The lower part of a cell spanning down has its borders, background and padding.
        definition = table.coveredCell[at];
        definition.mergeStart = 0;
        AddOdtCellEdges(table, definition, span);
        ReadOdtCellContent(rc, nullptr);
        row.cells[row.cellCount++] = definition;
        return;
    }
    const TXML* props = OdtTableStyleProperties(rc, cell, "style:table-cell-properties");
    std::int32_t padding[4] = {kOdtCellPadding, kOdtCellPadding, kOdtCellPadding, kOdtCellPadding};
    for (model::Border& border : definition.borders) {
        border.style = model::kBorderNone;
        border.width = 10;
    }
    ReadOdtBorders(props, definition.borders, padding);
    for (int k = 0; k < 4; ++k)
        definition.margins[k] = padding[k];
    definition.shading = OdtBackground(props);
    if (definition.shading == model::kAutoColor)
        definition.shading = table.rowBackground != model::kAutoColor ? table.rowBackground : table.tableBackground;
    const std::u16string align = OdtAttr(props, "style:vertical-align");
    definition.verticalAlign = align == u"middle" ? 1 : align == u"bottom" ? 2 : 0;
    if (rowsSpanned > 1 && at < table.coveredRows.size()) {
        definition.merged = 1;
        definition.mergeStart = 1;
        table.coveredRows[at] = std::min(rowsSpanned - 1, kMaxOdtTableRows);
        table.coveredSpan[at] = span;
        table.coveredCell[at] = definition;
    }
    AddOdtCellEdges(table, definition, span);
    ReadOdtCellContent(rc, cell);
    row.cells[row.cellCount++] = definition;
}

void ReadOdtRow(OdtReadContext& rc, OdtTable& table, const TXML* element, int& rowsRead) {
    if (rowsRead >= kMaxOdtTableRows) {
        rc.ReadCellsAsParagraphs(element);
        return;
    }
    const TXML* props = OdtTableStyleProperties(rc, element, "style:table-row-properties");
    table.row = table.templateRow;
    table.row.cellCount = 0;
    table.row.headerRow = table.header ? 1 : 0;
    const std::int32_t exact = OdtMeasureToTwips(OdtAttr(props, "style:row-height"));
    const std::int32_t least = OdtMeasureToTwips(OdtAttr(props, "style:min-row-height"));
    table.row.height = least > 0 ? std::min(least, 31680) : exact > 0 ? -std::min(exact, 31680) : 0;
    table.row.cannotSplit = OdtAttr(props, "fo:keep-together") == u"always" ? 1 : 0;
    table.rowBackground = OdtBackground(props);
    table.column = 0;
    table.skipCovered = 0;
    // A repeated row or cell is read once, as the usual word processors read text tables; the
    // repeats of columns and covered cells count, since they make the grid.
    for (int i = 0; i < element->Count(); ++i) {
        const TXML* cell = element->Child(i);
        const bool coveredElement = cell->Name == "table:covered-table-cell";
        if (!coveredElement && cell->Name != "table:table-cell")
            continue;
        for (int k = coveredElement ? OdtRepeatCount(cell, "table:number-columns-repeated") : 1; k > 0; --k) {
            const std::size_t column = static_cast<std::size_t>(table.column);
            if (coveredElement && table.skipCovered > 0) {
                --table.skipCovered;  // covered by the cell to its left
            } else if (coveredElement && column < table.coveredRows.size() && table.coveredRows[column] > 0) {
                --table.coveredRows[column];
                const int span = std::max(table.coveredSpan[column], 1);
                AddOdtCell(rc, table, cell, span, 1, true);
                table.skipCovered = span - 1;
            } else if (coveredElement) {
                ++table.column;  // a covered cell nothing spans: it holds no text
            } else {
                const int span = std::clamp(
                    static_cast<int>(OdtLeadingNumber(OdtAttr(cell, "table:number-columns-spanned"))), 1, 64);
                const int down = std::clamp(
                    static_cast<int>(OdtLeadingNumber(OdtAttr(cell, "table:number-rows-spanned"))), 1, kMaxOdtTableRows);
                AddOdtCell(rc, table, cell, span, down, false);
                table.skipCovered = span - 1;
            }
        }
    }
    if (table.row.cellCount == 0)
        return;
    model::TPar& par = rc.Par();
    par.format = model::DefaultParFormat();
    par.Stream().Clear();
    par.PlainText().Clear();
    model::AppendParagraphTag(par.Stream(), TagType::RowEnd, model::CreateTableRow(table.row));
    par.PlainText().AppendByte(CharCode::RowEnd);
    rc.open.paragraph = rc.doc.AppendParagraph(rc.story);
    rc.emitted = rc.doc.defaultCharFormat;
    table.end = rc.Par().index;
    ++rowsRead;
}

void ReadOdtRows(OdtReadContext& rc, OdtTable& table, const TXML* node, int& rowsRead, int depth = 0) {
    for (int i = 0; i < node->Count() && depth < 4; ++i) {
        const TXML* child = node->Child(i);
        if (child->Name == "table:table-row") {
            ReadOdtRow(rc, table, child, rowsRead);
        } else if (child->Name == "table:table-header-rows") {
            const bool saved = table.header;
            table.header = true;
            ReadOdtRows(rc, table, child, rowsRead, depth + 1);
            table.header = saved;
        } else if (child->Name == "table:table-rows" || child->Name == "table:table-row-group") {
            ReadOdtRows(rc, table, child, rowsRead, depth + 1);
        }
    }
}

}  // namespace

void OdtReadContext::ReadTable(const TXML* element) {
    if (tableDepth > 0 || inParagraph || inNote || story == model::Story::HeadersFooters) {
        // Nested, in a frame or a note, or in a header or footer (read while a body table may
        // be open): the cells' paragraphs in order.
        ++tableDepth;
        for (int i = 0; i < element->Count(); ++i)
            ReadCellsAsParagraphs(element->Child(i));
        --tableDepth;
        return;
    }
    OdtTable table;
    std::vector<double> relative;
    ReadOdtColumns(*this, element, table, relative);
    const TXML* props = OdtTableStyleProperties(*this, element, "style:table-properties");
    const model::PageSetup& page = LastSection().pageSetup;
    const std::int32_t textWidth = std::max(page.pageWidth - page.leftMargin - page.rightMargin, 1440);
    std::int32_t width = OdtMeasureToTwips(OdtAttr(props, "style:width"));
    if (width <= 0)
        width = textWidth;
    // Columns without an absolute width share the table's width by their relative ones.
    const bool absolute = !table.columns.empty() &&
                          std::all_of(table.columns.begin(), table.columns.end(), [](std::int32_t w) { return w > 0; });
    double shares = 0;
    for (double share : relative)
        shares += share;
    for (std::size_t i = 0; !absolute && i < table.columns.size(); ++i)
        table.columns[i] = shares > 0 ? static_cast<std::int32_t>(width * relative[i] / shares)
                                      : width / static_cast<std::int32_t>(table.columns.size());
    table.coveredRows.assign(table.columns.size() + 64, 0);
    table.coveredSpan.assign(table.columns.size() + 64, 1);
    table.coveredCell.resize(table.columns.size() + 64);

    model::TableRowRecord& row = table.templateRow;
    row.shading = model::kAutoColor;
    const std::u16string align = OdtAttr(props, "table:align");
    row.alignment = align == u"center" ? 1 : align == u"right" ? 2 : 0;
    if (row.alignment == 0)
        row.left = std::clamp(OdtMeasureToTwips(OdtAttr(props, "fo:margin-left")), -31680, 31680);
    row.shading = OdtBackground(props);
    table.tableBackground = row.shading;
    row.cannotSplit = 0;

    const int first = Par().index;
    ++tableDepth;
    int rowsRead = 0;
    ReadOdtRows(*this, table, element, rowsRead);
    --tableDepth;
    // Paragraphs past the last row (of rows beyond the bound) stay outside the table.
    for (int i = first; i < table.end; ++i)
        model::SetParFormatAttr(doc.Paragraph(i)->format, model::ParAttr::InTable, 1);
    if (table.end > first)
        open.repairTables = true;
}

void OdtReadContext::ReadCellsAsParagraphs(const TXML* element) {
    const std::string& name = element->Name;
    if (name == "table:table-cell") {
        WalkBody(element);
    } else if (name == "table:table-row" || name == "table:table-header-rows" || name == "table:table-rows" ||
               name == "table:table-row-group") {
        for (int i = 0; i < element->Count(); ++i)
            ReadCellsAsParagraphs(element->Child(i));
    }
}

}  // namespace formats
