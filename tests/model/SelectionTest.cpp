/*
 * Exercises how a document's selection is normalised, extended, inverted, queried and matched with
 * shapes, notes and hidden text. A test builds a small document, loads paragraphs with text and
 * tags where needed, makes one call and compares the resulting ranges as text of the form
 * (paragraph,offset)-(paragraph,offset). The end offset is exclusive, and a tag, a cell end or a
 * paragraph end takes one offset just like a character, so "two" has length 4. Repaint routine,
 * object facts and hidden-paragraph lookup are installed outside the document, so the tests that
 * set them put null back before they finish.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DocBuilder.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Selection.h"
#include "model/SelectionRepaint.h"
#include "model/Shapes.h"
#include "model/Tables.h"

namespace {

using namespace model;
using model_test::R;
using model_test::Str;
using model_test::MakeDoc;
using model_test::Ranges;
using model_test::Stream;

// "before", a 3 x 3 table whose cells hold "cell" (paragraphs 1-12), then "after" (13).
std::unique_ptr<TDoc> DocWithTable() {
    auto doc = MakeDoc({"before", "after"});
    // The table goes in at the cursor, which stands at the start of "after" and so pushes that
    // paragraph down to 13. Rows then occupy paragraphs 1-4, 5-8 and 9-12, with the row-end
    // paragraphs at 4, 8 and 12.
    doc->cursor = DocPosition{1, 0, 0, 0};
    doc->InsertTable(3, 3, false, nullptr);
    std::vector<TTableRow*> rows;
    DocRange range{};
    doc->GetTableRows(1, rows, range);
    ResolveRowEdges(rows, 9000, true);
    // Each cell becomes four characters plus its cell end, so a whole cell is offsets 0 to 5.
    // Row-end paragraphs are skipped because loading cell text there would replace the row end;
    // they keep length 1, which is why whole rows end at offset 1 in the expected ranges.
    for (int p = range.start.paragraph; p <= range.end.paragraph; ++p)
        if (!doc->IsRowEndParagraph(p))
            model_test::Load(*doc->Paragraph(p), Stream().Text("cell").Tag(TagType::CellEnd, 0));
    return doc;
}

TEST(Selection, RangeEndsTakeTheirNormalForm) {
    auto doc = MakeDoc({"zero", "hello", "two", "three"});
    // The arguments run start paragraph, start offset, flags, end offset, end paragraph: the end
    // is given offset first, unlike R() and SetSingleRange(). An empty range is kept as a range
    // but does not count as a selection.
    doc->SetSelection(2, 0, 0, 0, 2);
    EXPECT_FALSE(doc->HasSelection());
    EXPECT_EQ(Ranges(*doc->selection), "(2,0)-(2,0)");
    // Reversed ends are exchanged and an end at offset 0 goes back to the paragraph before.
    doc->SetSelection(3, 0, 0, 5, 1);
    // The call gave (3,0) to (1,5). Exchanged, the end is (3,0), which selects nothing of
    // paragraph 3, so it becomes the end of "two": three characters plus the paragraph end, offset
    // 4.
    EXPECT_EQ(Ranges(*doc->selection), "(1,5)-(2,4)");
    EXPECT_TRUE(doc->HasSingleSelection());
    // A start at a paragraph's end moves on; offsets past the end are clamped.
    doc->SetSelection(0, 99, 0, 2, 1);
    // Offset 99 is clamped to the end of "zero", and a start there holds none of that paragraph,
    // so it moves to (1,0).
    EXPECT_EQ(Ranges(*doc->selection), "(1,0)-(1,2)");
    doc->CollapseSelection(0);
    EXPECT_FALSE(doc->HasSelection());
}

TEST(Selection, TableSelectionsCoverWholeCellsOrRows) {
    auto doc = DocWithTable();
    // Inside one cell: untouched.
    doc->SetSelection(1, 1, 0, 3, 1);
    EXPECT_EQ(Ranges(*doc->selection), "(1,1)-(1,3)");
    // From inside the first cell of row 0 to inside the second cell of row 1: the 2 x 2 block.
    doc->SetSelection(1, 2, 0, 2, 6);
    // Cells 1 and 2 of row 0 and cells 5 and 6 of row 1 form the block. The rows need separate
    // ranges because cell 3 and the row end at 4 lie between them in paragraph order but outside
    // the block.
    EXPECT_EQ(Ranges(*doc->selection), "(1,0)-(2,5) (5,0)-(6,5)");
    EXPECT_TRUE(doc->IsCellSelection(*doc->selection));
    // From text before the table into the middle of its second row: to the end of that row.
    doc->SetSelection(0, 2, 0, 2, 6);
    // Only the end inside the table is widened, to the row end at paragraph 8; the start keeps its
    // offset 2 in plain text. A range that also holds text outside the table is no cell selection.
    EXPECT_EQ(Ranges(*doc->selection), "(0,2)-(8,1)");
    EXPECT_FALSE(doc->IsCellSelection(*doc->selection));
    // The cell end sits at offset 4, so a range up to 5 takes it and cuts into the row's
    // structure, while one up to 3 holds only characters of the cell.
    DocRange range = R(1, 2, 1, 5);
    EXPECT_TRUE(doc->RangeSplitsTableRow(range));
    range = R(1, 2, 1, 3);
    EXPECT_FALSE(doc->RangeSplitsTableRow(range));
}

TEST(Selection, NeighbouringRangesMergeOnlyInOneStory) {
    auto doc = MakeDoc({"first", "second"});
    TPar* note = doc->AppendParagraph(Story::Footnotes);
    model_test::Load(*note, Stream().Text("note").End());
    TCompoundFragment* fragment = AcquireFragment();
    // Offset 6 is past the paragraph end of "first", so this range and the one starting at (1,0)
    // touch without a gap and become one.
    fragment->SetSingleRange(0, 0, 0, 6);
    InsertFragmentRange(*fragment, 1, R(1, 0, 1, 3));
    doc->ConstrainFragment(*fragment);
    EXPECT_EQ(Ranges(*fragment), "(0,0)-(1,3)");
    fragment->SetSingleRange(1, 0, 1, 7);
    // Paragraph 2 is the footnote and directly follows "second" by number. The ranges touch just
    // as before, but the change of story keeps them apart.
    InsertFragmentRange(*fragment, 1, R(2, 0, 2, 3));
    doc->ConstrainFragment(*fragment);
    EXPECT_EQ(fragment->Count(), 2);
    ReleaseFragment(fragment);
}

TEST(Selection, InvertingGivesTheRestOfTheStory) {
    auto doc = MakeDoc({"one", "two", "three"});
    doc->SelectAll();
    EXPECT_EQ(Ranges(*doc->selection), "(0,0)-(2,6)");
    doc->InvertSelection();
    // Nothing is left after inverting a full selection, yet the fragment still holds one empty
    // range. Code must therefore ask HasSelection() rather than test the count for zero.
    EXPECT_FALSE(doc->HasSelection());
    EXPECT_EQ(doc->selection->Count(), 1);

    doc->SetSelection(1, 1, 0, 2, 1);
    doc->InvertSelection();
    EXPECT_EQ(Ranges(*doc->selection), "(0,0)-(1,1) (1,2)-(2,6)");
}

// The window shows an inverted selection at once: the span from the old selection's start to the
// new one's end (here the whole story) is handed to the window's repaint routine.
TEST(Selection, InvertingRepaintsTheWholeChange) {
    // Static, because the lambda below captures nothing and can still reach a static local.
    static std::vector<DocRange> repainted;
    repainted.clear();
    SetSelectionRepaintRoutine([](TDoc&, const DocRange* ranges, int count) {
        repainted.insert(repainted.end(), ranges, ranges + count);
    });
    auto doc = MakeDoc({"one", "two", "three"});
    doc->SetSelection(1, 1, 0, 2, 1);
    // Drops whatever the setup selection reported, so that the single range checked below comes
    // from the inversion alone.
    repainted.clear();
    doc->InvertSelection();
    // Removed before the ASSERT, which leaves the test at once on failure and would otherwise
    // leave the routine installed for later tests.
    SetSelectionRepaintRoutine(nullptr);
    ASSERT_EQ(repainted.size(), 1u);
    EXPECT_EQ(Str(repainted[0]), "(0,0)-(2,6)");
}

TEST(Selection, InvertingAcrossATableSplitsAtCells) {
    auto doc = DocWithTable();
    // Around the middle cell: its row keeps the cells on either side apart, whole rows join the
    // text next to the table.
    doc->SetSelection(6, 0, 0, 5, 6);
    doc->InvertSelection();
    // The selection is the whole cell 6. "before" and row 0 join up to (4,1), cell 5 stands alone,
    // cell 7 goes with its row end at 8, and row 2 joins "after", whose length is 6.
    EXPECT_EQ(Ranges(*doc->selection), "(0,0)-(4,1) (5,0)-(5,5) (7,0)-(8,1) (9,0)-(13,6)");
    doc->SetSelection(0, 0, 0, 7, 0);
    doc->InvertSelection();
    // With all of "before" selected, the rest starts at the table's first cell, and no row is cut,
    // so one range is enough.
    EXPECT_EQ(Ranges(*doc->selection), "(1,0)-(13,6)");
}

TEST(Selection, AnchorMovesToTheNearerEnd) {
    auto doc = MakeDoc({"abcdefghij"});
    struct Case {
        int anchor;
        int expected;
    };
    // The selection covers offsets 2 to 8. Anchor 7 is nearer 8 and 3 is nearer 2; 5 is equally
    // far from both and goes to the start. An anchor outside, such as 9, goes to the start too,
    // even though 8 is closer.
    for (const Case& c : {Case{7, 8}, Case{3, 2}, Case{5, 2}, Case{9, 2}}) {
        doc->SetSelection(0, 2, 0, 8, 0);
        doc->anchor = DocPosition{0, c.anchor, 0, 0};
        doc->AdjustSelectionAnchor();
        EXPECT_EQ(doc->anchor.offset, c.expected) << c.anchor;
    }
}

TEST(Selection, Queries) {
    auto doc = MakeDoc({"one", "two"});
    TPar* note = doc->AppendParagraph(Story::Footnotes);
    model_test::Load(*note, Stream().Text("n\tb").End());
    doc->SetSelection(0, 0, 0, 4, 0);
    // "one" plus its paragraph end is length 4, so the range 0 to 4 is the whole paragraph. Offset
    // 3, the paragraph end itself, is inside; offset 4 is the exclusive end and is not.
    EXPECT_TRUE(doc->IsParagraphFullySelected(0));
    EXPECT_FALSE(doc->IsParagraphFullySelected(1));
    EXPECT_TRUE(doc->IsInSelection(DocPosition{0, 3, 0, 0}));
    EXPECT_FALSE(doc->IsInSelection(DocPosition{0, 4, 0, 0}));
    EXPECT_EQ(doc->GetSelectionStory(), Story::Main);
    doc->SetSelection(2, 0, SelectFlag::Replace, 1, 2);
    EXPECT_EQ(doc->GetSelectionStory(), Story::Footnotes);
    // The tab is at offset 1: a range ending at 1 stops before it, one ending at 2 includes it.
    EXPECT_FALSE(doc->RangeContainsSpecialChar(R(2, 0, 2, 1)));
    EXPECT_TRUE(doc->RangeContainsSpecialChar(R(2, 0, 2, 2)));
}

TEST(Selection, RowEndsShapesAndTables) {
    auto doc = DocWithTable();
    // Paragraph 4 is the row end of row 0. With no selection the cursor decides; with one, the row
    // end alone qualifies, but a selection that starts in the last cell, paragraph 3, does not.
    doc->cursor = DocPosition{4, 0, 0, 0};
    EXPECT_TRUE(doc->IsAtRowEnd());
    doc->SetSelection(4, 0, 0, 1, 4);
    EXPECT_TRUE(doc->IsAtRowEnd());
    doc->SetSelection(3, 0, 0, 1, 4);
    EXPECT_FALSE(doc->IsAtRowEnd());
    doc->cursor = DocPosition{2, 0, 0, 0};
    doc->CollapseSelection(0);
    EXPECT_TRUE(doc->IsSelectionInOneTable());
    doc->SetSelection(0, 0, 0, 2, 2);
    EXPECT_FALSE(doc->IsSelectionInOneTable());

    // Replaces "after" with a character at offset 0 and the tag of shape 77 at offset 1.
    // GetShapeAt() answers for the exact offset and gives 0 where there is no shape.
    model_test::Load(*doc->Paragraph(13), Stream().Text("a").Tag(TagType::Shape, 77).End());
    EXPECT_EQ(doc->GetShapeAt(DocPosition{13, 1, 0, 0}), 77u);
    EXPECT_EQ(doc->GetShapeAt(DocPosition{13, 0, 0, 0}), 0u);
    doc->SetSelection(13, 1, 0, 2, 13);
    EXPECT_TRUE(doc->IsSingleShapeSelected());
    doc->MoveCursorToSelectionStart();
    EXPECT_EQ(doc->cursor.paragraph, 13);
    EXPECT_EQ(doc->cursor.offset, 1);
}

TEST(Selection, RangesAcrossObjectBoundaries) {
    auto doc = MakeDoc({"", "", "plain"});
    // Offsets in paragraph 0: a 0, b 1, start of object 5 at 2, c 3, d 4. In paragraph 1: e 0, f
    // 1, end of 5 at 2, start of 6 at 3, g 4, end of 6 at 5, h 6. A range crosses when it takes
    // just one of the two tags of an object that spans paragraphs.
    model_test::Load(*doc->Paragraph(0), Stream().Text("ab").Tag(TagType::ObjectStart, 5).Text("cd").End());
    model_test::Load(*doc->Paragraph(1),
                     Stream().Text("ef").Tag(TagType::ObjectEnd, 5).Tag(TagType::ObjectStart, 6).Text("g")
                         .Tag(TagType::ObjectEnd, 6).Text("h").End());
    struct Case {
        DocRange range;
        bool crosses;
    };
    const Case cases[] = {
        {R(0, 0, 0, 3), true},    // takes the start of the object running into paragraph 1
        {R(0, 0, 1, 3), false},   // the whole object
        {R(1, 0, 1, 1), false},   // inside it
        {R(1, 1, 1, 5), true},    // its end, not its start
        {R(1, 3, 1, 4), false},   // a one-paragraph object cut: not across paragraphs
        {R(2, 0, 2, 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc->RangeCrossesObjectBoundary(c.range), c.crosses) << Str(c.range);
}

TEST(Selection, AddingRangesToTheSavedSelection) {
    auto doc = MakeDoc({"zero", "one", "two", "three"});
    doc->SetSelection(0, 1, 0, 3, 0);
    doc->SaveSelectionForAdd();
    // Add combines the new range with those stored by SaveSelectionForAdd(), so the save has to
    // come first.
    doc->SetSelection(2, 0, SelectFlag::Add, 2, 2);
    EXPECT_EQ(Ranges(*doc->selection), "(0,1)-(0,3) (2,0)-(2,2)");
    EXPECT_FALSE(doc->IsSelectionOneRange());
    EXPECT_FALSE(doc->HasSingleSelection());
    // Replace wins over Add and forgets the saved ranges.
    doc->SetSelection(3, 0, SelectFlag::Add | SelectFlag::Replace, 1, 3);
    EXPECT_EQ(Ranges(*doc->selection), "(3,0)-(3,1)");
    // The saved ranges went with the Replace, so this Add has nothing to join and yields only its
    // own range.
    doc->SetSelection(1, 0, SelectFlag::Add, 1, 1);
    EXPECT_EQ(Ranges(*doc->selection), "(1,0)-(1,1)");
    TCompoundFragment* a = AcquireFragment();
    TCompoundFragment* b = AcquireFragment();
    a->SetSingleRange(0, 0, 0, 5);
    InsertFragmentRange(*a, 1, R(1, 0, 1, 2));
    b->SetSingleRange(0, 0, 1, 2);
    // Fragment a is split at (0,5), the end of "zero", and resumes at (1,0). No text lies between,
    // so it covers the same as the single range in b, and equivalence does not depend on how
    // ranges are divided.
    EXPECT_TRUE(doc->FragmentsEquivalent(*a, *b));
    ReleaseFragment(a);
    ReleaseFragment(b);
}

TEST(Selection, AWholeTableStaysAsItIs) {
    auto doc = DocWithTable();
    doc->SetSelection(1, 0, 0, 1, 12);
    // A whole table remains one range instead of being split by row as a partial block is, and
    // still counts as a cell selection.
    EXPECT_EQ(Ranges(*doc->selection), "(1,0)-(12,1)");
    EXPECT_TRUE(doc->IsCellSelection(*doc->selection));
}

// Answers that any object is a note body, whatever its number, so the object tags loaded in the
// test are taken as footnotes.
class NoteFacts : public ParagraphObjects {
public:
    DocObjectFacts ObjectFacts(std::uint32_t) override {
        DocObjectFacts facts;
        facts.kind = DocObjectKind::NoteBody;
        return facts;
    }
    bool IsHorizontalRule(std::uint32_t) override { return false; }
    void ShapePlaced(std::uint32_t, TPar&, int, std::uint32_t) override {}
};

TEST(Selection, NoteBodyEnds) {
    // Declared before the document so that it outlives it. The checks are EXPECTs, which carry on
    // after a failure, so the reset at the end of the test is still reached.
    NoteFacts facts;
    SetParagraphObjects(&facts);
    auto doc = MakeDoc({"main"});
    // Footnote 41 over two paragraphs, its closing mark "x"; footnote 42 in one.
    model_test::Load(*doc->AppendParagraph(Story::Footnotes),
                     Stream().Tag(TagType::ObjectStart, 41).Text("first").End());
    model_test::Load(*doc->AppendParagraph(Story::Footnotes),
                     Stream().Text("ax").Tag(TagType::ObjectEnd, 41).Tag(TagType::ObjectStart, 42).Text("by")
                         .Tag(TagType::ObjectEnd, 42).End());
    EXPECT_EQ(doc->GetNoteBodies(Story::Footnotes), (std::vector<std::uint32_t>{41, 42}));
    EXPECT_TRUE(doc->GetNoteBodies(Story::Endnotes).empty());
    // In paragraph 2, a is at 0, x at 1, the end of note 41 at 2, the start of note 42 at 3 and b
    // at 4. A range up to offset 2 takes x and touches the note's end; one up to 1 stops short of
    // it.
    EXPECT_TRUE(doc->RangeTouchesNoteEnd(R(1, 0, 2, 2)));
    EXPECT_FALSE(doc->RangeTouchesNoteEnd(R(1, 0, 2, 1)));
    EXPECT_FALSE(doc->RangeTouchesNoteEnd(R(0, 0, 0, 4)));
    EXPECT_TRUE(doc->IsAtNoteBodyEnd(DocPosition{2, 2, 0, 0}));
    EXPECT_TRUE(doc->IsAtNoteBodyEnd(DocPosition{2, 4, 0, 0}));
    EXPECT_FALSE(doc->IsAtNoteBodyEnd(DocPosition{2, 1, 0, 0}));
    // Covers only the tag at offset 3 that opens note 42, right behind the end of note 41, and
    // this too counts as touching a note end.
    doc->SetSelection(2, 3, 0, 4, 2);
    EXPECT_TRUE(doc->SelectionTouchesNoteEnd());
    SetParagraphObjects(nullptr);
}

// Stands in for a collapsed heading: the two paragraphs below "Heading" are hidden, whatever the
// document.
bool HidesParagraphsOneAndTwo(const TDoc&, int paragraph) { return paragraph == 1 || paragraph == 2; }

TEST(Selection, CollapsedParagraphs) {
    auto doc = MakeDoc({"Heading", "body", "more", "next"});
    SetHiddenParagraphLookup(HidesParagraphsOneAndTwo);
    TCompoundFragment* fragment = AcquireFragment();
    fragment->SetSingleRange(0, 0, 0, 8);
    EXPECT_TRUE(doc->ExtendOverCollapsedText(*fragment));
    // The heading is selected whole, from 0 to its length 8, so the hidden paragraphs below it are
    // taken along up to the end of "more", length 5.
    EXPECT_EQ(Ranges(*fragment), "(0,0)-(2,5)");
    fragment->SetSingleRange(0, 2, 0, 8);  // not from the paragraph's start
    EXPECT_FALSE(doc->ExtendOverCollapsedText(*fragment));

    fragment->SetSingleRange(0, 3, 3, 2);
    doc->RemoveHiddenRanges(*fragment);
    // The hidden paragraphs are cut out of the middle, which leaves one range on each side of
    // them.
    EXPECT_EQ(Ranges(*fragment), "(0,3)-(0,8) (3,0)-(3,2)");

    DocPosition moved{};
    // Word movement steps over hidden paragraphs in both directions: forward from the end of
    // "Heading" it lands in paragraph 3, and back from there at offset 7, the heading's paragraph
    // end.
    doc->NextWordStart(DocPosition{0, 7, 0, 0}, moved);
    EXPECT_EQ(moved.paragraph, 3);
    doc->PrevWordStart(DocPosition{3, 0, 0, 0}, moved);
    EXPECT_EQ(moved.paragraph, 0);
    EXPECT_EQ(moved.offset, 7);

    // A selection over hidden text keeps only what shows.
    doc->SetSelection(1, 0, 0, 5, 2);
    EXPECT_FALSE(doc->HasSelection());
    SetHiddenParagraphLookup(nullptr);
    ReleaseFragment(fragment);
}

// Makes any object a shape anchor and derives the shape number from the object number, so object
// 51 yields shape 1051 and the expected lists can be read off the tags.
class AnchorFacts : public ParagraphObjects {
public:
    DocObjectFacts ObjectFacts(std::uint32_t field) override {
        DocObjectFacts facts;
        facts.kind = DocObjectKind::ShapeAnchor;
        facts.shape = field + 1000;
        return facts;
    }
    bool IsHorizontalRule(std::uint32_t) override { return false; }
    void ShapePlaced(std::uint32_t, TPar&, int, std::uint32_t) override {}
};

TEST(Selection, ShapesAnchoredInWhollySelectedParagraphs) {
    AnchorFacts facts;
    SetParagraphObjects(&facts);
    auto doc = MakeDoc({"", "", "plain"});
    model_test::Load(*doc->Paragraph(0), Stream().Tag(TagType::ObjectStart, 51).Tag(TagType::ObjectEnd, 51).Text("a").End());
    model_test::Load(*doc->Paragraph(1), Stream().Tag(TagType::ObjectStart, 52).Tag(TagType::ObjectEnd, 52).Text("b").End());
    TCompoundFragment* fragment = AcquireFragment();
    std::vector<std::uint32_t> shapes;
    // The anchor's two tags in paragraph 1 are at offsets 0 and 1. An end at 1 takes only the
    // opening tag, so shape 1052 is left out; an end at 2 takes both and brings it in.
    fragment->SetSingleRange(0, 0, 1, 1);
    doc->CollectAnchoredShapes(*fragment, shapes);
    EXPECT_EQ(shapes, std::vector<std::uint32_t>{1051});
    shapes.clear();
    fragment->SetSingleRange(0, 0, 1, 2);
    doc->CollectAnchoredShapes(*fragment, shapes);
    EXPECT_EQ(shapes, (std::vector<std::uint32_t>{1051, 1052}));
    ReleaseFragment(fragment);
    SetParagraphObjects(nullptr);
}

TEST(Selection, SelectedShapesByKind) {
    auto doc = MakeDoc({"", "plain"});
    TShape picture(doc.get());
    TShape floating(doc.get());
    floating.Props().wrapMode = wmSquare;
    // The picture's tag is at offset 1 and the floating shape's at 3, which gives the one-unit
    // ranges (0,1)-(0,2) and (0,3)-(0,4) in the table below. The value 3 asks for both kinds.
    model_test::Load(*doc->Paragraph(0), Stream()
                                             .Text("a")
                                             .Tag(TagType::Shape, picture.Handle())
                                             .Text("b")
                                             .Tag(TagType::Shape, floating.Handle())
                                             .End());
    struct Row {
        const char* name;
        DocRange selection;
        int flags;
        std::vector<std::uint32_t> shapes;
        std::string ranges;
    } rows[] = {
        {"inline only", R(0, 0, 1, 0), SelectedShapeKind::Inline, {picture.Handle()}, "(0,1)-(0,2)"},
        {"floating only", R(0, 0, 1, 0), SelectedShapeKind::Floating, {floating.Handle()}, "(0,3)-(0,4)"},
        {"both", R(0, 0, 1, 0), 3, {picture.Handle(), floating.Handle()}, "(0,1)-(0,2) (0,3)-(0,4)"},
        {"range ends before the shape", R(0, 0, 0, 1), 3, {}, "(0,0)-(0,0)"},
        {"range starts after the picture", R(0, 2, 0, 4), 3, {floating.Handle()}, "(0,3)-(0,4)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Written straight into the fragment, so the range is used as given, without the
        // normalisation that SetSelection() does.
        doc->selection->SetSingleRange(row.selection.start.paragraph, row.selection.start.offset,
                                       row.selection.end.paragraph, row.selection.end.offset);
        std::vector<std::uint32_t> shapes;
        TCompoundFragment* ranges = AcquireFragment();
        EXPECT_EQ(doc->CollectSelectedShapes(&shapes, ranges, row.flags), static_cast<int>(row.shapes.size()));
        EXPECT_EQ(shapes, row.shapes);
        // With no shape found, the output fragment still holds one empty range, (0,0)-(0,0).
        EXPECT_EQ(Ranges(*ranges), row.ranges);
        ReleaseFragment(ranges);
    }
    // The index is 0 although the picture's tag is at offset 1, so it is not a text offset.
    EXPECT_EQ(picture.anchorIndex, 0);
    EXPECT_EQ(picture.anchorParagraph, doc->Paragraph(0));
    // Counting alone needs neither list nor fragment.
    doc->selection->SetSingleRange(0, 0, 1, 0);
    EXPECT_EQ(doc->CollectSelectedShapes(nullptr, nullptr, 3), 2);
    // Inline shapes come with the floating shapes anchored in wholly selected paragraphs; the
    // anchor object tells normalisation its shape by itself.
    TField anchor;
    anchor.kind = FieldKind::ShapeAnchor;
    anchor.shape = floating.Handle();
    model_test::Load(*doc->Paragraph(1), Stream().Tag(TagType::ObjectStart, anchor.Handle()).Tag(TagType::ObjectEnd, anchor.Handle()).Text("p").End());
    doc->shapes.AddInt(static_cast<std::int32_t>(floating.Handle()));
    doc->ShapesChanged();
    TShape selected(doc.get());
    doc->selectedShapes = {selected.Handle()};
    doc->selection->SetSingleRange(0, 0, 1, 2);
    // Changing the fragment directly does not update what depends on the selection; this call
    // does.
    doc->SelectionChanged();
    EXPECT_TRUE(doc->selectedShapes.empty());  // a new selection drops the shapes selected before
    doc->selectedShapes = {selected.Handle()};
    std::vector<std::uint32_t> shapes;
    EXPECT_EQ(doc->CollectSelectedShapes(&shapes, nullptr, SelectedShapeKind::Inline), 3);
    // The order is fixed: shapes in the text, then the separately selected ones, then those found
    // through anchors. The floating shape is listed despite the Inline flag because its anchor
    // object in paragraph 1 is covered.
    EXPECT_EQ(shapes, (std::vector<std::uint32_t>{picture.Handle(), selected.Handle(), floating.Handle()}));
    // Kept shapes stay selected unless their anchor paragraph is now selected whole.
    doc->SetSwitch(DocSwitch::KeepSelectedShapes, true);
    selected.anchorParagraph = doc->Paragraph(1);
    // Ending at offset 1 cuts through the anchor object in paragraph 1, so the kept shape
    // survives; the later range ending at 2 covers the object and drops it.
    doc->selection->SetSingleRange(0, 0, 1, 1);
    doc->SelectionChanged();
    EXPECT_EQ(doc->selectedShapes, std::vector<std::uint32_t>{selected.Handle()});
    // Editing a shape's wrap points goes on only for a selected shape that wraps tightly or through.
    for (const auto& [mode, stays] : {std::pair{wmTight, true}, std::pair{wmThrough, true}, std::pair{wmSquare, false}}) {
        selected.Props().wrapMode = mode;
        doc->caret.editedShape = selected.Handle();
        doc->SelectionChanged();
        EXPECT_EQ(doc->caret.editedShape, stays ? selected.Handle() : 0u) << mode;
    }
    doc->selection->SetSingleRange(0, 0, 1, 2);
    doc->SelectionChanged();
    EXPECT_TRUE(doc->selectedShapes.empty());
    // The shapes are locals destroyed before the document, so their handles are taken off its list
    // first.
    doc->shapes.Clear();
}

TEST(Selection, ANewSelectionIsNoLongerTheFindsOwn) {
    auto doc = MakeDoc({"one two three"});
    // The mark must go with either set of flags; only the KeepFindState switch preserves it.
    for (const int flags : {0, static_cast<int>(SelectFlag::NoDerivedState)}) {
        doc->selectionFromFind = 1;
        doc->SetSelection(0, 0, flags, 3, 0);
        EXPECT_EQ(doc->selectionFromFind, 0) << flags;
    }
    // The find selects its match with the mark kept.
    doc->SetSwitch(DocSwitch::KeepFindState, true);
    doc->selectionFromFind = 1;
    doc->SetSelection(0, 4, 0, 7, 0);
    EXPECT_EQ(doc->selectionFromFind, 1);
}

TEST(Selection, PositionedShapesAreCachedUntilTheShapesChange) {
    auto doc = MakeDoc({"a"});
    TShape picture(doc.get());
    TShape floating(doc.get());
    floating.Props().wrapMode = wmTight;
    doc->shapes.AddInt(static_cast<std::int32_t>(picture.Handle()));
    EXPECT_FALSE(doc->HasPositionedShapes());
    doc->shapes.AddInt(static_cast<std::int32_t>(floating.Handle()));
    // Still false although a tightly wrapped shape was just added: the earlier query stored its
    // answer, and only ShapesChanged() makes the document look again. The same call is needed
    // after a shape's flags change.
    EXPECT_FALSE(doc->HasPositionedShapes());
    doc->ShapesChanged();
    EXPECT_TRUE(doc->HasPositionedShapes());
    floating.flags |= kShapeExcluded;
    doc->ShapesChanged();
    EXPECT_FALSE(doc->HasPositionedShapes());
    doc->shapes.Clear();
}

}  // namespace
