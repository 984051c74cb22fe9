/*
 * Checks tables stored as runs of ordinary paragraphs: in these documents each cell is one
 * paragraph, and each row closes with a row-end paragraph whose tag leads to its TTableRow.
 * InsertTable creates the paragraphs and row objects, the table queries find ranges and rows from
 * a paragraph index, and ResolveRowEdges turns unset cell edges into positions. Tests that depend
 * on positions must therefore resolve edges first. The row pointers they fetch refer to the
 * document's own records, so writing through them changes the table directly, and they must be
 * fetched again once rows are removed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "DocBuilder.h"
#include "model/Document.h"
#include "model/CompoundFragment.h"
#include "model/ObjectHandles.h"
#include "model/Tables.h"

namespace {

using namespace model;
using model_test::R;
using model_test::Str;
using model_test::MakeDoc;
using model_test::Ranges;
using model_test::Stream;

TEST(Tables, InsertingIntoAnEmptyParagraph) {
    auto doc = MakeDoc({""});
    // Returns the index of the table's first paragraph. Two rows of three cells and a row end make
    // 2 * (3 + 1) = 8 paragraphs, which push the old empty paragraph to index 8.
    EXPECT_EQ(doc->InsertTable(2, 3, false, nullptr), 0);
    ASSERT_EQ(doc->ParagraphCount(), 9);  // 8 table paragraphs before the old empty one
    DocRange table{};
    doc->GetTableRange(4, table);
    // The range takes in the last row end: offset 1 lies just after the single mark in paragraph
    // 7.
    EXPECT_EQ(Str(table), Str(R(0, 0, 7, 1)));
    EXPECT_EQ(doc->GetCellIndex(2), 2);
    // A row end counts as the position after the last cell, here 3, and counting starts again at 0
    // in the next row.
    EXPECT_EQ(doc->GetCellIndex(3), 3);
    EXPECT_EQ(doc->GetCellIndex(4), 0);
    EXPECT_TRUE(doc->IsRowEndParagraph(3));
    EXPECT_FALSE(doc->IsRowEndParagraph(2));
    EXPECT_FALSE(doc->IsInTable(8));

    std::int32_t left = 0, right = 0;
    // Paragraph 3 is a row end and no cell, so it has neither a left nor a right edge.
    doc->GetCellExtent(3, left, right);
    EXPECT_EQ(left, kNoCellEdge);
    EXPECT_EQ(right, kNoCellEdge);

    DocRange range{};
    doc->GetCellRange(1, range);
    EXPECT_EQ(Str(range), Str(R(1, 0, 1, 1)));
    doc->GetRowRange(5, range);
    EXPECT_EQ(Str(range), Str(R(4, 0, 7, 1)));
    doc->GetNthCellRange(0, 2, range);
    EXPECT_EQ(Str(range), Str(R(2, 0, 2, 1)));
    // Outside a table the "cell" is the paragraph itself, so callers get a usable range anywhere.
    doc->GetCellRange(8, range);
    EXPECT_EQ(Str(range), Str(R(8, 0, 8, 1)));

    const TTableRow* row = doc->GetRowProps(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->record.cellCount, 3);
    EXPECT_EQ(row->record.preferredWidth, 5000);
    EXPECT_EQ(row->record.margins[CellSide::Left], 108);
    // A new row has no positions yet; its edges hold this marker until ResolveRowEdges fills them
    // in.
    EXPECT_EQ(row->record.cells[2].right, kEdgeNotComputed);
    EXPECT_EQ(row->record.cells[2].borders[CellSide::Bottom].style, kBorderSingle);
    EXPECT_EQ(row->record.cells[2].borders[CellSide::Bottom].width, 10);
    EXPECT_NE(doc->GetRowProps(4), row);

    // The vector borrows the document's row objects and owns none of them. A cursor outside the
    // table gives an empty list, while one anywhere inside gives every row, not just its own.
    std::vector<TTableRow*> rows;
    doc->cursor = DocPosition{8, 0, 0, 0};
    doc->GetCurrentTableRows(rows, range);
    EXPECT_TRUE(rows.empty());
    doc->cursor = DocPosition{6, 0, 0, 0};
    doc->GetCurrentTableRows(rows, range);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Str(range), Str(R(0, 0, 7, 1)));
    // With no edges set, the width is shared out equally: 9000 / 3 cells = 3000 each.
    ResolveRowEdges(rows, 9000, true);
    for (TTableRow* r : rows) {
        EXPECT_EQ(r->record.cells[0].right, 3000);
        EXPECT_EQ(r->record.cells[1].right, 6000);
        EXPECT_EQ(r->record.cells[2].right, 9000);
        EXPECT_EQ(r->record.layoutWidth, 9000);
    }
    // Paragraph 5 is the middle cell of the second row, so its left edge is the right edge of the
    // cell before it.
    doc->GetCellExtent(5, left, right);
    EXPECT_EQ(left, 3000);
    EXPECT_EQ(right, 6000);
}

TEST(Tables, InsertingInsideTextSplitsTheParagraphAndJoinsNoTableBefore) {
    auto doc = MakeDoc({"abcd"});
    // Splitting "abcd" at offset 2 leaves "ab" at 0, the cell at 1, the row end at 2 and "cd" at
    // 3. Both halves end with a paragraph mark of their own.
    doc->cursor = DocPosition{0, 2, 0, 0};
    EXPECT_EQ(doc->InsertTable(1, 1, false, nullptr), 1);
    ASSERT_EQ(doc->ParagraphCount(), 4);
    EXPECT_EQ(model_test::PlainOf(*doc->Paragraph(0)), "ab\x02");
    EXPECT_EQ(model_test::PlainOf(*doc->Paragraph(3)), "cd\x02");
    // Right after a table, a new table gets an empty paragraph between the two.
    doc->cursor = DocPosition{3, 0, 0, 0};
    // The cursor stands at the start of paragraph 3, directly after the first table. The
    // separating paragraph takes index 3, so the new table starts at 4, and the first table's
    // range still ends at 2.
    EXPECT_EQ(doc->InsertTable(1, 1, false, nullptr), 4);
    EXPECT_FALSE(doc->IsInTable(3));
    DocRange table{};
    doc->GetTableRange(1, table);
    EXPECT_EQ(Str(table), Str(R(1, 0, 2, 1)));
}

TEST(Tables, CacheFollowsParagraphChanges) {
    auto doc = MakeDoc({"x"});
    doc->InsertTable(1, 2, false, nullptr);
    DocRange table{};
    // This query comes before the insertion on purpose, so that there is an earlier answer that
    // could go stale.
    doc->GetTableRange(0, table);
    EXPECT_EQ(Str(table), Str(R(0, 0, 2, 1)));
    auto* before = new TPar(doc.get());
    model_test::Load(*before, Stream().Text("y").End());
    // The new paragraph at the front moves the table from 0-2 to 1-3; an answer remembered from
    // before would still say 0-2. The document takes over the paragraph, so it is not deleted
    // here.
    doc->InsertParagraph(0, Story::Main, before);
    doc->GetTableRange(2, table);
    EXPECT_EQ(Str(table), Str(R(1, 0, 3, 1)));
}

TEST(Tables, RowObjectsGoWithTheirParagraphs) {
    // Declared outside the block because the last check runs after the document has been
    // destroyed.
    int live = 0;
    {
        auto doc = MakeDoc({""});
        live = LiveModelObjectCount();
        doc->InsertTable(3, 2, false, nullptr);
        // Three rows add three counted objects; their cell paragraphs add none to this count.
        EXPECT_EQ(LiveModelObjectCount(), live + 3);
        // Takes away the first row's two cells and its row end. The row object must go along with
        // them, since nothing else would release it.
        doc->DeleteParagraphs(0, 3);
        EXPECT_EQ(LiveModelObjectCount(), live + 2);
    }
    EXPECT_EQ(LiveModelObjectCount(), live - 1);  // the document's section went too
}

TEST(Tables, ColumnEdgesMergeByOccurrence) {
    struct Case {
        // Edges at most 3 apart may merge, and the one used by more rows wins: 1440 three times
        // beats 1442 once. 1440 and 1444 differ by 4 and both stay, and without merging even close
        // edges stay separate. In the last case 13 (three rows) beats 12 (two), and 10 then stays
        // although it is only 3 away from 13.
        std::vector<std::int32_t> rightEdges;  // one single-cell row each, all at left edge 0
        bool merge;
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        {{1440, 1440, 1440, 1442}, true, {0, 1440}},
        {{1440, 1442, 1442, 1442}, true, {0, 1442}},
        {{1440, 1442}, true, {0, 1442}},  // equal counts: the smaller position goes
        {{1440, 1442}, false, {0, 1440, 1442}},
        {{1440, 1444}, true, {0, 1440, 1444}},
        // The pair below a merged pair is not looked at against the survivor.
        {{10, 12, 12, 13, 13, 13}, true, {0, 10, 13}},
    };
    for (const Case& c : cases) {
        // Owns the rows while the plain pointers in the other vector are in use; both must live
        // until the edges are computed.
        std::vector<std::unique_ptr<TTableRow>> owned;
        std::vector<TTableRow*> rows;
        for (std::int32_t edge : c.rightEdges) {
            owned.push_back(std::make_unique<TTableRow>());
            InitNewRowRecord(owned.back()->record, 1);
            owned.back()->record.cells[0].right = edge;
            rows.push_back(owned.back().get());
        }
        EXPECT_EQ(ComputeColumnEdges(rows, c.merge), c.expected) << c.rightEdges.size() << " rows";
    }
    // The tolerance includes 3: 1443 snaps to 1440, while 1444 is 4 away and keeps its value.
    EXPECT_EQ(SnapToEdge(1443, {0, 1440}), 1440);
    EXPECT_EQ(SnapToEdge(1444, {0, 1440}), 1444);
    // A difference within the tolerance counts as 0; a larger one is returned whole, 10 - 6 = 4,
    // not just the part above the tolerance.
    EXPECT_EQ(DiffBeyondTolerance(10, 7), 0);
    EXPECT_EQ(DiffBeyondTolerance(10, 6), 4);
}

TEST(Tables, ScalingToThePreferredWidth) {
    TTableRow row;
    InitNewRowRecord(row.record, 2);
    row.record.preferredWidth = 2500;  // half the width
    row.record.cells[0].right = 4000;
    row.record.cells[1].right = 8000;
    // A preferred width of 5000 stands for the full width, so 2500 gives 8000 * 2500 / 5000 =
    // 4000. Each edge shrinks in the same proportion, 4000 to 2000 and 8000 to 4000, while
    // layoutWidth remembers the 8000 it was laid out for.
    ResolveRowEdges({&row}, 8000, false);
    EXPECT_EQ(row.record.cells[0].right, 2000);
    EXPECT_EQ(row.record.cells[1].right, 4000);
    EXPECT_EQ(row.record.scaledWidth, 4000);
    EXPECT_EQ(row.record.layoutWidth, 8000);
    // A row of zero width cannot be scaled and is left alone.
    TTableRow flat;
    InitNewRowRecord(flat.record, 1);
    flat.record.cells[0].right = 0;
    // A copy of the whole record, so the comparison notices a change to any field and not only to
    // the edges. Scaling this row would mean dividing by its width of zero.
    const TableRowRecord unscaled = flat.record;
    ResolveRowEdges({&flat}, 8000, false);
    EXPECT_EQ(std::memcmp(&flat.record, &unscaled, sizeof unscaled), 0);
}

// Giving rows edges (as a save does) or laying them out fills only rows that lack them; a row
// that has its edges keeps its record byte for byte, so nothing outside the undo history
// changes it.
TEST(Tables, GivingEdgesLeavesRowsThatHaveThem) {
    // Both modes must obey the same rule, so the same pair of rows goes through each.
    for (const bool edgesOnly : {true, false}) {
        SCOPED_TRACE(edgesOnly ? "edges only" : "laid out");
        TTableRow laid, bare;
        InitNewRowRecord(laid.record, 2);
        laid.record.cells[0].right = 3000;
        laid.record.cells[1].right = 6000;
        InitNewRowRecord(bare.record, 2);
        bare.record.cells[0].right = bare.record.cells[1].right = kEdgeNotComputed;
        laid.record.preferredWidth = bare.record.preferredWidth = 0;  // absolute edges: nothing to scale
        const TableRowRecord before = laid.record;
        // The two rows go in together: having to fill in one must not cause a rewrite of the
        // other, not even of its layout width.
        ResolveRowEdges({&laid, &bare}, 8000, edgesOnly);
        EXPECT_EQ(std::memcmp(&laid.record, &before, sizeof before), 0);
        // The shares are equal, 8000 / 2 = 4000, but they are counted from the row's own left
        // edge, not from zero.
        EXPECT_EQ(bare.record.cells[0].right, bare.record.left + 4000);
        EXPECT_EQ(bare.record.cells[1].right, bare.record.left + 8000);
        EXPECT_EQ(bare.record.layoutWidth, 8000);
    }
}

TEST(Tables, NormalizingRemovesCoveredRowsAndStaleMerges) {
    auto doc = MakeDoc({""});
    doc->InsertTable(3, 2, false, nullptr);
    std::vector<TTableRow*> rows;
    DocRange range{};
    doc->GetTableRows(0, rows, range);
    ResolveRowEdges(rows, 4000, true);
    // Row 0 starts merges in both cells; row 1 is covered throughout; row 2 is plain.
    for (int c = 0; c < 2; ++c) {
        // A merge start carries both flags, while a cell covered by a merge from above carries
        // only merged. This is how the two are told apart.
        rows[0]->record.cells[c].mergeStart = rows[0]->record.cells[c].merged = 1;
        rows[1]->record.cells[c].merged = 1;
    }
    EXPECT_TRUE(doc->IsInCoveredMergedCell(3));
    EXPECT_FALSE(doc->IsInCoveredMergedCell(0));
    // The result is true because a row was removed. Each row has three paragraphs, so 9 + 1
    // shrinks to 7.
    EXPECT_TRUE(doc->NormalizeTable(0));
    ASSERT_EQ(doc->ParagraphCount(), 7);
    // The rows are fetched again because the object behind the old rows[1] went with its
    // paragraphs.
    doc->GetTableRows(0, rows, range);
    ASSERT_EQ(rows.size(), 2u);
    // Nothing is covered below the merge starts any more.
    EXPECT_EQ(rows[0]->record.cells[0].mergeStart, 0);
    EXPECT_EQ(rows[0]->record.cells[1].merged, 0);
    // The second run finds nothing left to remove, so normalizing settles after one pass.
    EXPECT_FALSE(doc->NormalizeTable(0));
}

TEST(Tables, NormalizingSnapsEdgesAndKeepsRealMerges) {
    auto doc = MakeDoc({""});
    doc->InsertTable(3, 2, false, nullptr);
    std::vector<TTableRow*> rows;
    DocRange range{};
    doc->GetTableRows(0, rows, range);
    ResolveRowEdges(rows, 1440, true);
    // Two rows have this edge at 720 and one at 722, so 720 wins and this cell is moved to it.
    rows[2]->record.cells[0].right = 722;
    rows[0]->record.cells[0].mergeStart = rows[0]->record.cells[0].merged = 1;
    rows[1]->record.cells[0].merged = 1;
    // A merged block's lower border belongs to its lowest covered cell. Normalizing copies the
    // width 40 up to the merge start, which stands for the whole block.
    rows[1]->record.cells[0].borders[CellSide::Bottom].width = 40;
    // False although an edge and a border change: the result tells whether rows were removed. Row
    // 1 stays because its second cell is not covered.
    EXPECT_FALSE(doc->NormalizeTable(0));
    EXPECT_EQ(doc->ParagraphCount(), 10);
    EXPECT_EQ(rows[2]->record.cells[0].right, 720);
    EXPECT_EQ(rows[0]->record.cells[0].mergeStart, 1);
    EXPECT_EQ(rows[0]->record.cells[0].borders[CellSide::Bottom].width, 40);
    EXPECT_TRUE(doc->IsInCoveredMergedCell(3));
}

TEST(Tables, NormalizingSkipsARowEndWithoutItsRow) {
    auto doc = MakeDoc({""});
    doc->InsertTable(4, 2, false, nullptr);
    std::vector<TTableRow*> rows;
    DocRange range{};
    doc->GetTableRows(0, rows, range);
    ResolveRowEdges(rows, 1440, true);
    // Placed in the last row, so the snap to 720 is only seen if normalizing carries on past the
    // broken first row.
    rows[3]->record.cells[0].right = 722;
    // The first row-end tag loses its row (as from a damaged file).
    FreeTableRow(TagValueAt(doc->Paragraph(2)->Stream().Data(), 0));
    // The cache was filled while the first row still existed and has to be dropped before the next
    // query. From here on rows[0] points to a freed object and must not be used; rows[3] is still
    // good.
    doc->ClearTableCache();
    EXPECT_FALSE(doc->NormalizeTable(0));
    EXPECT_EQ(rows[3]->record.cells[0].right, 720);
    std::int32_t left = 0, right = 0;
    // The cell's paragraph is still there, but without a row object no edges can be read, so the
    // answer is the same as for a place that has none.
    doc->GetCellExtent(0, left, right);
    EXPECT_EQ(left, kNoCellEdge);
}

TEST(Tables, BorderGroupsJoinNearlyEqualIndents) {
    struct Case {
        int secondLeft;
        int borders;
        bool grouped;
    };
    // Indents of 720 and 722 count as equal, 720 and 740 do not. The third case has equal indents
    // but no borders on the second paragraph, and that alone keeps it out of the group.
    for (const Case& c : {Case{722, 1, true}, Case{740, 1, false}, Case{720, 0, false}}) {
        auto doc = MakeDoc({"a", "b", "c"});
        for (int i = 0; i < 3; ++i) {
            SetParFormatAttr(doc->Paragraph(i)->format, ParAttr::Borders, i == 1 ? c.borders : 1);
            SetParFormatAttr(doc->Paragraph(i)->format, ParAttr::LeftIndent, i == 1 ? c.secondLeft : 720);
        }
        // Replaces the 720 set in the loop, so the third paragraph stays out of the group in all
        // cases.
        SetParFormatAttr(doc->Paragraph(2)->format, ParAttr::LeftIndent, 1000);
        int first = -1, last = -1;
        doc->GetBorderGroup(0, first, last);
        EXPECT_EQ(first, 0) << c.secondLeft;
        EXPECT_EQ(last, c.grouped ? 1 : 0) << c.secondLeft;
        // Shading groups also need a shading on the neighbour.
        doc->GetShadingGroup(0, first, last);
        EXPECT_EQ(last, 0);
        // The edges of every paragraph's group agree with the whole group.
        for (int p = 0; p < 3; ++p) {
            bool starts = false, ends = false;
            doc->GetBorderGroupEdges(p, starts, ends);
            doc->GetBorderGroup(p, first, last);
            EXPECT_EQ(starts, first == p) << c.secondLeft << " " << p;
            EXPECT_EQ(ends, last == p) << c.secondLeft << " " << p;
        }
    }
}

// A 3 x 3 table at paragraphs 0-11 with columns 0-3000-6000-9000; cells hold only their end mark.
std::unique_ptr<TDoc> ThreeByThree() {
    // Row r starts at paragraph 4 * r, so the row ends are at 3, 7 and 11, and the old empty
    // paragraph follows at 12.
    auto doc = MakeDoc({""});
    doc->InsertTable(3, 3, false, nullptr);
    std::vector<TTableRow*> rows;
    DocRange range{};
    doc->GetTableRows(0, rows, range);
    ResolveRowEdges(rows, 9000, true);
    return doc;
}

TEST(Tables, MergeableBlocksOfWholeCells) {
    auto doc = ThreeByThree();
    // Fragments are acquired and released by hand, so every one taken here needs its
    // ReleaseFragment at the end of the test.
    TCompoundFragment* selection = AcquireFragment();
    TCompoundFragment* block = AcquireFragment();
    struct Case {
        DocRange selected;
        const char* expected;
    };
    const Case cases[] = {
        {R(0, 0, 1, 1), "(0,0)-(1,1)"},                 // two cells of row 0
        {R(1, 0, 5, 1), "(0,0)-(0,0)"},                 // through a row end: no rectangle
        {R(0, 0, 0, 0), "(0,0)-(0,0)"},                 // not a whole cell
    };
    // The same result fragment serves all cases. As the first one fills it, the later ones also
    // show that a refused selection empties it instead of leaving the old block.
    for (const Case& c : cases) {
        selection->SetSingleRange(c.selected.start.paragraph, c.selected.start.offset, c.selected.end.paragraph,
                                  c.selected.end.offset);
        doc->GetMergeableCellBlock(*selection, *block);
        EXPECT_EQ(Ranges(*block), c.expected) << Str(c.selected);
    }
    selection->SetSingleRange(1, 0, 2, 1);
    // Each range covers part of one row. Cells 1 and 2 of row 0 and the same cells of row 1 form a
    // rectangle, which is given back as one range per row.
    InsertFragmentRange(*selection, 1, R(5, 0, 6, 1));
    doc->GetMergeableCellBlock(*selection, *block);
    EXPECT_EQ(Ranges(*block), "(1,0)-(2,1) (5,0)-(6,1)");
    // Setting a single range throws away the second one added before, so the fragment starts
    // afresh.
    selection->SetSingleRange(1, 0, 2, 1);
    InsertFragmentRange(*selection, 1, R(9, 0, 10, 1));  // rows 0 and 2 do not follow each other
    doc->GetMergeableCellBlock(*selection, *block);
    EXPECT_TRUE(IsFragmentEmpty(block));
    // A merge from the first cell reaches down over the cell it covers.
    std::vector<TTableRow*> rows;
    DocRange range{};
    doc->GetTableRows(0, rows, range);
    // Paragraph 4 is the first cell of row 1. Selecting only the merge start must bring it in, or
    // a new merge would cut through the existing one.
    rows[0]->record.cells[0].mergeStart = rows[0]->record.cells[0].merged = 1;
    rows[1]->record.cells[0].merged = 1;
    selection->SetSingleRange(0, 0, 0, 1);
    doc->GetMergeableCellBlock(*selection, *block);
    EXPECT_EQ(Ranges(*block), "(0,0)-(0,1) (4,0)-(4,1)");
    // Starting on the covered cell is no block.
    selection->SetSingleRange(4, 0, 5, 1);
    doc->GetMergeableCellBlock(*selection, *block);
    EXPECT_TRUE(IsFragmentEmpty(block));
    ReleaseFragment(selection);
    ReleaseFragment(block);
}

TEST(Tables, CellsOfAColumnBand) {
    auto doc = ThreeByThree();
    TCompoundFragment* band = AcquireFragment();
    doc->GetColumnBandCells(R(0, 0, 11, 1), kNoLevelFilter, 3000, 6000, 0, *band);
    EXPECT_EQ(Ranges(*band), "(1,0)-(1,1) (5,0)-(5,1) (9,0)-(9,1)");
    // Within the tolerance the neighbouring columns stay out.
    doc->GetColumnBandCells(R(0, 0, 3, 1), kNoLevelFilter, 2998, 6002, 0, *band);
    EXPECT_EQ(Ranges(*band), "(1,0)-(1,1)");
    // From 2000 to 4000 the band overlaps each of the first two columns by 1000, so both cells are
    // taken whole.
    doc->GetColumnBandCells(R(0, 0, 3, 1), kNoLevelFilter, 2000, 4000, 0, *band);
    EXPECT_EQ(Ranges(*band), "(0,0)-(0,1) (1,0)-(1,1)");
    // The row-end marks form the column beyond the last cell: a band of that column alone, and
    // one reaching from a cell to it, take them.
    doc->GetColumnBandCells(R(0, 0, 7, 1), kNoLevelFilter, kNoCellEdge, kNoCellEdge, 0, *band);
    EXPECT_EQ(Ranges(*band), "(3,0)-(3,1) (7,0)-(7,1)");
    doc->GetColumnBandCells(R(0, 0, 7, 1), kNoLevelFilter, 6000, kNoCellEdge, 0, *band);
    EXPECT_EQ(Ranges(*band), "(2,0)-(2,1) (3,0)-(3,1) (6,0)-(6,1) (7,0)-(7,1)");
    ReleaseFragment(band);
}

bool TwoRowTemplate(TableTemplate& out) {
    // The template is smaller than the table built from it, which shows how its rows and cells are
    // stretched. The four formats run row by row, so the first belongs to the top left cell.
    out.rows.assign(2, TableRowRecord{});
    for (TableRowRecord& row : out.rows)
        InitNewRowRecord(row, 2);
    out.rows[0].alignment = 1;
    out.rows[0].cells[0].shading = 0x0000FF;
    out.rows[0].cells[1].shading = 0x00FF00;
    out.rows[1].left = 100;
    out.formats.resize(4);
    for (TemplateCellFormat& cell : out.formats) {
        cell.paragraph = DefaultParFormat();
        cell.characters = DefaultCharFormat();
    }
    SetParFormatAttr(out.formats[0].paragraph, ParAttr::Alignment, 2);
    out.formats[0].characters[CharSlot::Bold] = 1;
    // Set together with bold to show the difference: bold is taken over by the new cell, the font
    // is not.
    out.formats[0].characters[CharSlot::Font] = 9;
    return true;
}

TEST(Tables, NewTablesTakeTheDefaultTemplate) {
    // The loader is a global setting. It is reset after the insertion, or tables in later tests
    // would be built from this template too.
    SetDefaultTableTemplateLoader(TwoRowTemplate);
    TableTemplate templ = LoadDefaultTableTemplate(true);
    // References count from 1 in row order, so the last cell of two rows by two gets 4. Loaded
    // with false, they stay 0, which means no format.
    EXPECT_EQ(templ.rows[1].cells[1].parFormatRef, 4u);
    EXPECT_EQ(LoadDefaultTableTemplate(false).rows[0].cells[0].charFormatRef, 0u);
    auto doc = MakeDoc({""});
    doc->InsertTable(3, 3, false, nullptr);
    SetDefaultTableTemplateLoader(nullptr);
    // Rows: first, first again (short of the last), last. Cells likewise.
    const TTableRow* first = doc->GetRowProps(0);
    EXPECT_EQ(first->record.alignment, 1);
    EXPECT_EQ(first->record.cellCount, 3);
    EXPECT_EQ(first->record.cells[0].shading, 0x0000FFu);
    EXPECT_EQ(first->record.cells[1].shading, 0x0000FFu);
    EXPECT_EQ(first->record.cells[2].shading, 0x00FF00u);
    // Three table rows come from two template rows: paragraph 4 lies in the middle row, which
    // repeats the first, and paragraph 8 in the last, which takes the template's last row.
    EXPECT_EQ(doc->GetRowProps(4)->record.alignment, 1);
    EXPECT_EQ(doc->GetRowProps(8)->record.left, 100);
    // The first cell's look comes from the template; its font stays the text's.
    EXPECT_EQ(GetParFormatAttr(doc->Paragraph(0)->format, ParAttr::Alignment), 2);
    // The template's paragraph format must not wipe out this flag, or the cell would stop being
    // part of the table.
    EXPECT_EQ(GetParFormatAttr(doc->Paragraph(0)->format, ParAttr::InTable), 1);
    CharFormat format{};
    doc->GetCharAttrsInParagraph(0, 0, format);
    EXPECT_EQ(format[CharSlot::Bold], 1);
    EXPECT_EQ(format[CharSlot::Font], DefaultCharFormat()[CharSlot::Font]);
}

}  // namespace
