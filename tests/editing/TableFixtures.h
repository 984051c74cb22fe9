// Small tables for the table editing tests: built from one text line per row and described
// back as text, so that a test compares a whole table with one picture of it.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../model/StreamBuilder.h"
#include "DocInvariants.h"
#include "EditingFakes.h"
#include "editing/EditingEntry.h"
#include "editing/UndoHistory.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/Tables.h"

namespace editing_test {

// Rows as "a|b|c": cells split by '|', a cell's paragraphs by '/'; a cell "^" is covered by the
// cell above it, which becomes a merge start. Every cell is `width` twips wide from 0. The
// table stands after the paragraphs of `before` and before the paragraph "after".
inline std::unique_ptr<model::TDoc> MakeTableDoc(const std::vector<std::string>& rows, std::int32_t width = 1000,
                                                 const std::vector<std::string>& before = {}) {
    auto doc = std::make_unique<model::TDoc>(false);
    std::vector<std::string> texts = before;
    texts.push_back("after");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        model::TPar* par = i == 0 ? doc->Paragraph(0) : doc->AppendParagraph(model::Story::Main);
        model_test::Load(*par, model_test::Stream().Text(texts[i]).End());
    }
    std::vector<std::vector<std::string>> cells;
    for (const std::string& row : rows) {
        cells.emplace_back();
        std::stringstream in(row);
        for (std::string cell; std::getline(in, cell, '|');)
            cells.back().push_back(cell);
        if (!row.empty() && row.back() == '|')
            cells.back().push_back("");
    }
    std::vector<model::TableRowRecord> records(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        model::InitNewRowRecord(records[r], static_cast<int>(cells[r].size()));
        records[r].left = 0;
        for (std::size_t c = 0; c < cells[r].size(); ++c) {
            records[r].cells[c].right = static_cast<std::int32_t>((c + 1) * width);
            if (cells[r][c] == "^") {
                records[r].cells[c].merged = 1;
                cells[r][c].clear();
                model::TableCell& above = records[r - 1].cells[c];
                if (!above.merged)
                    above.mergeStart = above.merged = 1;
            }
        }
    }
    doc->cursor = model::DocPosition{static_cast<int>(before.size()), 0, 0, 0};
    int par = doc->InsertTable(static_cast<int>(rows.size()), 1, false, &records);
    for (const auto& row : cells) {
        for (const std::string& cell : row) {
            std::vector<std::string> paragraphs;
            std::stringstream in(cell);
            for (std::string p; std::getline(in, p, '/');)
                paragraphs.push_back(p);
            if (paragraphs.empty())
                paragraphs.push_back("");
            for (std::size_t i = 0; i + 1 < paragraphs.size(); ++i) {
                auto* extra = new model::TPar(doc.get());
                extra->format = doc->Paragraph(par)->format;
                model_test::Load(*extra, model_test::Stream().Text(paragraphs[i]).End());
                doc->InsertParagraph(par++, model::Story::Main, extra);
            }
            std::string stream(doc->Paragraph(par)->Stream().View());
            stream.insert(stream.size() - model::kTagSize, paragraphs.back());
            doc->Paragraph(par)->SetStream(stream.data(), static_cast<int>(stream.size()));
            ++par;
        }
        ++par;  // the row end
    }
    // As a document read from a file: streams hold no redundant tags.
    for (int p = 0; p < doc->ParagraphCount(); ++p)
        model::NormalizeParagraphStream(*doc->Paragraph(p));
    doc->ClearTableCache();
    doc->cursor = model::DocPosition{static_cast<int>(before.size()), 0, 0, 0};
    return doc;
}

inline std::string ParText(model::TDoc& doc, int par) {
    std::string plain(doc.Paragraph(par)->PlainText().View());
    return plain.substr(0, plain.empty() ? 0 : plain.size() - 1);
}

// The table holding par, one line per row in MakeTableDoc's notation ("^" marks a covered
// cell, whatever it holds); with edges, each cell is followed by "@right".
inline std::string DescribeTable(model::TDoc& doc, int par, bool edges = false) {
    model::DocRange table{};
    doc.GetTableRange(par, table);
    std::string out;
    std::string cell;
    int index = 0;
    for (int p = table.start.paragraph; p <= table.end.paragraph; ++p) {
        if (doc.IsRowEndParagraph(p)) {
            out += '\n';
            index = 0;
            continue;
        }
        const model::TTableRow* row = doc.GetRowProps(p);
        const std::string plain(doc.Paragraph(p)->PlainText().View());
        cell += ParText(doc, p);
        if (plain.empty() || plain.back() != model::CharCode::CellEnd) {
            cell += '/';
            continue;
        }
        const model::TableCell& record = row->record.cells[index];
        if (index > 0)
            out += '|';
        out += record.merged && !record.mergeStart ? "^" : cell;
        if (edges)
            out += "@" + std::to_string(record.right);
        cell.clear();
        ++index;
    }
    return out;
}

// Puts an object tag at the start of the paragraph's stream, or right before its end mark.
inline void PutObjectTag(model::TDoc& doc, int par, bool beforeEndMark, int type, std::uint32_t handle) {
    model::TPar& paragraph = *doc.Paragraph(par);
    const int at = beforeEndMark ? paragraph.Stream().Size() - model::kTagSize : 0;
    model::InsertParagraphTag(paragraph.Stream(), at, type, handle);
    paragraph.RebuildPlainText();
    paragraph.StreamChanged();
}

// The object's tags in document order: +1 for its start, -1 for its end.
inline std::vector<int> ObjectTagOrder(model::TDoc& doc, std::uint32_t handle) {
    std::vector<int> order;
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        model::ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (value == handle && (type == model::TagType::ObjectStart || type == model::TagType::ObjectEnd))
                order.push_back(type == model::TagType::ObjectStart ? 1 : -1);
            return true;
        });
    return order;
}

// A range of cells to select: paragraphs and offsets, -1 standing for a paragraph's length.
struct CellSpan {
    int p0, o0, p1, o1;
};

// Selects the spans, with the cursor at the first one's start.
inline void SelectSpans(model::TDoc& doc, const std::vector<CellSpan>& spans) {
    doc.selection->SetCount(static_cast<int>(spans.size()));
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const CellSpan& r = spans[i];
        model::MakeDocRange(r.p0, r.o0, r.p1, r.o1 < 0 ? doc.ParLength(r.p1) : r.o1,
                            doc.selection->GetRange(static_cast<int>(i)));
    }
    doc.cursor = model::DocPosition{spans.front().p0, spans.front().o0, 0, 0};
    doc.SelectionChanged();
}

// Table tests install the routines they run and give back the ones they replaced.
class TableActionTest : public EditingTest {
protected:
    void TearDown() override {
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it)
            editing::SetActionRoutine(it->first, it->second);
        EditingTest::TearDown();
    }
    // Clears the actions' routines for the test's installers to fill.
    void Take(std::initializer_list<int> actions) {
        for (int action : actions)
            replaced.emplace_back(action, editing::SetActionRoutine(action, nullptr));
    }
    // Runs the action, then checks the document, the table's picture, and that undoing
    // everything gives back the bytes before and redoing the result.
    static void Run(model::TDoc& doc, int action, editing::ActionArguments* args, int tablePar, bool edges,
                    const std::string& after) {
        const auto before = Snapshot(doc);
        doc.PerformOperation(action, args);
        ASSERT_TRUE(DocumentConsistent(doc));
        EXPECT_EQ(DescribeTable(doc, tablePar, edges), after);
        ExpectUndoAllAndRedoAll(doc, before);
    }
    std::vector<std::pair<int, editing::ActionRoutine>> replaced;
};

}  // namespace editing_test
