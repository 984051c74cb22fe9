/*
 * Runs the join, split, sort and move commands through TDoc::PerformOperation on small documents
 * built in memory and compares the resulting texts, selection and undo history. The fixture
 * installs the command routines, a host that records messages and questions, and a line-start
 * lookup fed by a map the tests fill. The usual course is to build a document, take a snapshot,
 * perform the command, and let ExpectUndoAllAndRedoAll check the way back to the snapshot and
 * forward again. Host, routines and lookup are set through free functions without a document, so
 * what a test replaces must be put back.
 */
#include "editing/ParagraphOperations.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DocInvariants.h"
#include "EditingFakes.h"
#include "editing/DeleteText.h"
#include "editing/SubOperations.h"
#include "model/DocObjects.h"
#include "model/ParagraphTags.h"

namespace {

using editing_test::DocumentConsistent;
using editing_test::Snapshot;
using model_test::Stream;
namespace Tag = model::TagType;

// Answers the optional questions with a fixed answer and keeps their numbers.
class AskingHost : public editing_test::RecordingHost {
public:
    // The default answers No, so a sort that finds repeats leaves the selection alone unless the
    // test sets this first.
    bool answer = false;
    std::vector<int> asked;
    bool AskOptional(int id, const std::string&) override {
        asked.push_back(id);
        return answer;
    }
};

// Kept outside the fixture because the lookup installed in SetUp is a lambda without captures. The
// key is the paragraph index, the value the offsets at which its displayed lines start; a
// paragraph no test has filled yields an empty vector through operator[].
std::map<int, std::vector<int>> lineStartsOf;

class ParagraphOperationsTest : public editing_test::EditingTest {
protected:
    void SetUp() override {
        // The base set-up comes first, so that the asking host installed next is the one in force
        // whatever the base sets.
        EditingTest::SetUp();
        editing::SetEditingHost(&asking);
        editing::InstallParagraphOperations();
        editing::InstallTextDeletion();
        lineStartsOf.clear();
        editing::SetLineStartsLookup([](model::TDoc&, int paragraph) { return lineStartsOf[paragraph]; });
    }
    void TearDown() override {
        // The lookup and the routines outlive the fixture, so they are taken out again here.
        // DeleteText is in the list because SetUp installed it beside the paragraph commands.
        editing::SetLineStartsLookup(nullptr);
        for (int action : {editing::EditAction::JoinParagraphs, editing::EditAction::SplitParagraphs,
                           editing::EditAction::SortParagraphs, editing::EditAction::MoveParagraphs,
                           editing::EditAction::DeleteText})
            editing::SetActionRoutine(action, nullptr);
        EditingTest::TearDown();
    }

    // Runs over the whole document, not just the main story, so note paragraphs and table row ends
    // take an entry too. A line break shows up in these strings as code 7.
    static std::vector<std::string> Texts(model::TDoc& doc) {
        std::vector<std::string> out;
        for (int p = 0; p < doc.ParagraphCount(); ++p)
            out.push_back(Text(doc, p));
        return out;
    }
    static void Select(model::TDoc& doc, int sp, int so, int ep, int eo) {
        // Selection and caret are separate state; both are set, with the caret at the end of the
        // range, so that a command reading either one sees the same place.
        doc.selection->SetSingleRange(sp, so, ep, eo);
        doc.cursor = model::DocPosition{ep, eo, 0, 0};
    }
    // Both indices are inclusive: Join(doc, 0, 3) covers four paragraphs.
    static void Join(model::TDoc& doc, int first, int last) {
        editing::ParagraphSpanArguments args;
        args.first = first, args.last = last;
        doc.PerformOperation(editing::EditAction::JoinParagraphs, &args);
    }
    // Passes a direction alone, -1 for up and 1 for down; the block that moves is taken from the
    // selection or, without one, from the caret.
    static void Move(model::TDoc& doc, int direction) {
        editing::MoveParagraphsArguments args;
        args.direction = direction;
        doc.PerformOperation(editing::EditAction::MoveParagraphs, &args);
    }
    static void Sort(model::TDoc& doc, int first, int last, bool descending = false) {
        editing::SortParagraphsArguments args;
        args.first = first, args.last = last;
        args.descending = descending ? 1 : 0;
        doc.PerformOperation(editing::EditAction::SortParagraphs, &args);
    }
    // A document of paragraphs; "\v" stands for a line break.
    static std::unique_ptr<model::TDoc> Lines(std::initializer_list<std::string> texts) {
        // MakeDoc supplies one paragraph per text, and each is then loaded with its own stream. A
        // break has to go in as a tag rather than as a character, which is why the text is fed one
        // character at a time: "a\vb" becomes text, tag, text.
        auto doc = MakeDoc(static_cast<int>(texts.size()));
        int p = 0;
        for (const std::string& text : texts) {
            Stream stream;
            for (char c : text)
                if (c == '\v')
                    stream.Tag(Tag::Special, model::CharCode::LineBreak);
                else
                    stream.Text(std::string(1, c));
            model_test::Load(*doc->Paragraph(p++), stream.End());
        }
        return doc;
    }

    AskingHost asking;
};

TEST_F(ParagraphOperationsTest, JoinKeepsBlankSeparatorsAndFlowsSingleLineBreaks) {
    auto doc = Lines({"a", "", "b", "c"});
    const auto before = Snapshot(*doc);
    // The empty second paragraph acts as a separator: "a" stands alone before it, while "b" and
    // "c" form one block after it and are joined with a space, so four paragraphs become three.
    Select(*doc, 0, 0, 3, 1);
    Join(*doc, 0, 3);
    ASSERT_TRUE(DocumentConsistent(*doc));
    EXPECT_EQ((std::vector<std::string>{"a", "", "b c"}), Texts(*doc));
    std::string undo;
    editing::GetUndoCommandState(*doc, false, undo);
    EXPECT_EQ("&Undo join paragraphs", undo);
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);

    auto lines = Lines({"one\vtwo\v\vthree"});
    // Selecting the whole paragraph asks for its lines to be joined; a selection inside one line
    // would split that line off instead. The single break after "one" turns into a space, the pair
    // after "two" stays.
    Select(*lines, 0, 0, 0, lines->ParLength(0));
    Join(*lines, 0, 0);
    EXPECT_EQ("one two\a\athree", Texts(*lines)[0]);  // code 7 is the line break
}

TEST_F(ParagraphOperationsTest, JoinSplitsOffTheSelectedLine) {
    auto doc = Lines({"l1\vl2\vl3\vl4"});
    const auto before = Snapshot(*doc);
    // With a break at offset 2, the second line fills offsets 3 and 4, so this selects just its
    // first letter. The whole line "l2" still becomes a paragraph, and the break between "l3" and
    // "l4", which does not border it, remains a break.
    Select(*doc, 0, 3, 0, 4);
    Join(*doc, 0, 0);
    ASSERT_TRUE(DocumentConsistent(*doc));
    EXPECT_EQ((std::vector<std::string>{"l1", "l2", "l3\al4"}), Texts(*doc));
    const model::DocRange& selected = doc->selection->GetRange(0);
    EXPECT_EQ(1, selected.start.paragraph);
    EXPECT_EQ(0, selected.start.offset);
    EXPECT_EQ(1, selected.end.paragraph);
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);

    auto single = Lines({"no breaks here"});
    // One paragraph without breaks offers nothing to join or split off, so the command must
    // explain itself in a message and leave the undo history empty.
    Select(*single, 0, 1, 0, 4);
    Join(*single, 0, 0);
    EXPECT_EQ(0, editing::OperationCount(*single));
    ASSERT_EQ(1u, asking.messages.size());
    EXPECT_EQ("The \"join paragraphs\" operation can only be applied to a multiple selection of paragraphs.\r"
              "Make a selection of paragraphs and try again.",
              asking.messages[0]);
}

TEST_F(ParagraphOperationsTest, SplitMakesEachDisplayedLineAParagraph) {
    auto doc = Lines({"aaa bbb ccc", "next"});
    // The lookup takes the place of a real layout: lines start at 0, 4 and 8, so the paragraph is
    // cut before "bbb" and before "ccc". Together with "next" that gives four paragraphs. The
    // checks compare first letters, leaving open what happens to the space at each cut.
    lineStartsOf[0] = {0, 4, 8};
    const auto before = Snapshot(*doc);
    editing::ParagraphSpanArguments args;
    args.first = args.last = 0;
    doc->PerformOperation(editing::EditAction::SplitParagraphs, &args);
    ASSERT_TRUE(DocumentConsistent(*doc));
    const std::vector<std::string> texts = Texts(*doc);
    ASSERT_EQ(4u, texts.size());
    EXPECT_EQ('a', texts[0][0]);
    EXPECT_EQ('b', texts[1][0]);
    EXPECT_EQ('c', texts[2][0]);
    EXPECT_EQ("next", texts[3]);
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

TEST_F(ParagraphOperationsTest, SortOrdersEachSegmentAndRedoReplays) {
    auto doc = Lines({"pear", "apple", "fig", "apple"});
    const auto before = Snapshot(*doc);
    Select(*doc, 0, 0, 3, 5);
    Sort(*doc, 0, 3);
    EXPECT_EQ((std::vector<std::string>{"apple", "apple", "fig", "pear"}), Texts(*doc));
    // Question 43 is the offer to select the duplicates; it is put once, because "apple" occurs
    // twice. The default answer No keeps the selection over all four paragraphs.
    EXPECT_EQ((std::vector<int>{43}), asking.asked);
    EXPECT_EQ(3, doc->selection->GetRange(0).end.paragraph);  // No leaves the selection

    // Static, so that the lambda below can count without capturing. From here until compare is
    // restored, a sort would find all texts equal and raise the counter; a count of 0 shows that
    // redo replays the recorded order instead of sorting again. The restoring line must come
    // before the descending sort further down.
    static int comparisons = 0;
    const auto saved = editing::TSortParsOperation::compare;
    editing::TSortParsOperation::compare = [](const std::string&, const std::string&) { return ++comparisons, 0; };
    doc->Undo(true);
    EXPECT_TRUE(Snapshot(*doc) == before);
    doc->Redo();
    editing::TSortParsOperation::compare = saved;
    EXPECT_EQ(0, comparisons);
    EXPECT_EQ((std::vector<std::string>{"apple", "apple", "fig", "pear"}), Texts(*doc));

    Sort(*doc, 0, 3, true);
    EXPECT_EQ((std::vector<std::string>{"pear", "fig", "apple", "apple"}), Texts(*doc));
}

// Yes selects every repeat, and the document takes the new selection as its own (the formats
// of the selection and the selection it compares the next change with).
TEST_F(ParagraphOperationsTest, SortingOffersTheDuplicatesAndYesSelectsThem) {
    auto doc = Lines({"pear", "apple", "fig", "apple", "fig"});
    Select(*doc, 0, 0, 4, 3);
    asking.answer = true;
    Sort(*doc, 0, 4);
    ASSERT_EQ((std::vector<std::string>{"apple", "apple", "fig", "fig", "pear"}), Texts(*doc));
    // After sorting, the texts at 1 and 3 repeat the ones before them. The first of each group is
    // left out of the selection, so two ranges remain, and the caret goes to the first of them.
    ASSERT_EQ(2, doc->selection->Count());
    EXPECT_EQ(1, doc->selection->GetRange(0).start.paragraph);
    EXPECT_EQ(3, doc->selection->GetRange(1).start.paragraph);
    EXPECT_EQ(1, doc->cursor.paragraph);
    EXPECT_TRUE(doc->previousSelection->Equals(*doc->selection));
}

// Three cells of three paragraphs each: every cell is sorted by itself and keeps its cell end.
TEST_F(ParagraphOperationsTest, SortInTableCells) {
    auto doc = Lines({"after"});
    doc->cursor = model::DocPosition{0, 0, 0, 0};
    // One row of three cells takes paragraphs 0 to 2, its row end is 3 and "after" is 4.
    ASSERT_EQ(0, doc->InsertTable(1, 3, false, nullptr));
    const std::vector<std::vector<std::string>> cells = {{"c", "b", "a"}, {"z", "y", "x"}, {"3", "1", "2"}};
    // Cells are filled from the last to the first so that inserted paragraphs do not shift the
    // indices still to be visited. The existing paragraph holds the cell end and therefore gets
    // the third text, put in front of its stream; the other two are inserted before it, again in
    // reverse.
    for (int cell = 2; cell >= 0; --cell) {
        std::string stream(doc->Paragraph(cell)->Stream().View());
        stream.insert(0, cells[cell][2]);
        doc->Paragraph(cell)->SetStream(stream.data(), static_cast<int>(stream.size()));
        for (int i = 1; i >= 0; --i) {
            auto* par = new model::TPar(doc.get());
            par->format = doc->Paragraph(cell)->format;
            model_test::Load(*par, Stream().Text(cells[cell][i]).End());
            doc->InsertParagraph(cell, model::Story::Main, par);
        }
    }
    ASSERT_TRUE(DocumentConsistent(*doc));
    const auto before = Snapshot(*doc);
    Select(*doc, 0, 0, 8, 1);
    // The span runs to paragraph 9, the row end behind the nine cell paragraphs, and that
    // paragraph must come through in its place.
    Sort(*doc, 0, 9);
    ASSERT_TRUE(DocumentConsistent(*doc));
    const std::vector<std::string> texts = Texts(*doc);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "x", "y", "z", "1", "2", "3"}),
              std::vector<std::string>(texts.begin(), texts.begin() + 9));
    // In the first cell the cell end stood on "a", which sorts to the front; afterwards it must
    // stand on "c", the paragraph now last in the cell. The same holds at 5 and 8.
    for (int p : {2, 5, 8})
        EXPECT_EQ(model::CharCode::CellEnd, editing::ParagraphEndCode(*doc, p)) << p;
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

TEST_F(ParagraphOperationsTest, MoveUpAndDown) {
    auto doc = Lines({"one", "two", "three", "four"});
    doc->cursor = model::DocPosition{0, 1, 0, 0};
    // The first paragraph has nothing above it, so moving it up records no operation.
    Move(*doc, -1);
    EXPECT_EQ(0, editing::OperationCount(*doc));

    const auto before = Snapshot(*doc);
    Move(*doc, 1);
    EXPECT_EQ((std::vector<std::string>{"two", "one", "three", "four"}), Texts(*doc));
    EXPECT_EQ(1, doc->cursor.paragraph);
    std::string undo;
    editing::GetUndoCommandState(*doc, false, undo);
    EXPECT_EQ("&Undo move paragraphs", undo);
    // Paragraphs 1 and 2 are now "one" and "three". They move as one block past "two", and the
    // selection goes with them to 0 and 1.
    Select(*doc, 1, 0, 2, 5);
    Move(*doc, -1);
    EXPECT_EQ((std::vector<std::string>{"one", "three", "two", "four"}), Texts(*doc));
    EXPECT_EQ(0, doc->selection->GetRange(0).start.paragraph);
    EXPECT_EQ(1, doc->selection->GetRange(0).end.paragraph);
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

// Moved paragraphs are new paragraph objects with no lines yet: the re-layout must still be
// asked for, from the page the old ones stood on, by the move, its undo and its redo.
TEST_F(ParagraphOperationsTest, MovingAsksForLayoutFromTheOldLines) {
    // Only the paragraph objects that were laid out know their page, as in the program.
    struct LaidOutHost : AskingHost {
        std::map<const model::TPar*, int> pages;
        void LayOut(model::TDoc& doc) {
            pages.clear();
            for (int p = 0; p < doc.ParagraphCount(); ++p)
                pages[doc.Paragraph(p)] = 3;
        }
        // Looks up by object, not by index: a paragraph object created after the last LayOut is
        // not in the map and answers -1.
        int FirstPageOfParagraph(model::TDoc& doc, int paragraph) override {
            const auto found = pages.find(doc.Paragraph(paragraph));
            return found == pages.end() ? -1 : found->second;
        }
    } host;
    editing::SetEditingHost(&host);
    auto doc = Lines({"one", "two", "three", "four"});
    doc->cursor = model::DocPosition{2, 1, 0, 0};
    for (const char* step : {"move up", "undo", "redo"}) {
        // Each step starts from a fresh layout in which all paragraphs stand on page 3, and from
        // an empty list, so that applied.back() belongs to this step. The expected 2 is the page
        // before that one.
        host.LayOut(*doc);
        host.applied.clear();
        if (step == std::string("move up"))
            Move(*doc, -1);
        else if (step == std::string("undo"))
            doc->Undo(true);
        else
            doc->Redo();
        ASSERT_FALSE(host.applied.empty()) << step;
        EXPECT_EQ(2, host.applied.back().firstPage) << step;
    }
    EXPECT_EQ((std::vector<std::string>{"one", "three", "two", "four"}), Texts(*doc));
    // The local host is about to be destroyed, so the fixture's host must be back in place first.
    editing::SetEditingHost(&asking);
}

// In a table the caret's whole row moves, past the whole next row, and stays selected.
TEST_F(ParagraphOperationsTest, MoveTableRows) {
    auto doc = Lines({"after"});
    doc->cursor = model::DocPosition{0, 0, 0, 0};
    ASSERT_EQ(0, doc->InsertTable(2, 2, false, nullptr));
    ASSERT_EQ(7, doc->ParagraphCount());  // two rows of two cells and a row end, then "after"
    // Index for index the paragraphs of the table; nullptr marks the first row's end, which gets
    // no text.
    const char* texts[] = {"a", "b", nullptr, "c", "d"};
    for (int p = 0; p < 5; ++p) {
        if (!texts[p])
            continue;
        std::string stream(doc->Paragraph(p)->Stream().View());
        stream.insert(0, texts[p]);
        doc->Paragraph(p)->SetStream(stream.data(), static_cast<int>(stream.size()));
    }
    ASSERT_TRUE(DocumentConsistent(*doc));
    const auto before = Snapshot(*doc);
    // The caret sits in "b", the second cell, yet "a" must travel too: the rows trade places as
    // wholes and the moved one starts at paragraph 3.
    doc->cursor = model::DocPosition{1, 0, 0, 0};
    Move(*doc, 1);
    ASSERT_TRUE(DocumentConsistent(*doc));
    const std::vector<std::string> moved = Texts(*doc);
    EXPECT_EQ("c", moved[0]);
    EXPECT_EQ("d", moved[1]);
    EXPECT_EQ("a", moved[3]);
    EXPECT_EQ("b", moved[4]);
    EXPECT_TRUE(doc->IsRowEndParagraph(2));
    EXPECT_TRUE(doc->IsRowEndParagraph(5));
    EXPECT_EQ(3, doc->selection->GetRange(0).start.paragraph);
    // Keeping the cursor at the moved block holds for this move's post-actions only; a later
    // edit whose selection lies off screen must still bring the cursor to it.
    EXPECT_FALSE(doc->Switch(114));
    Move(*doc, 1);  // the last row cannot go further
    EXPECT_EQ(1, editing::OperationCount(*doc));
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

// The recording helpers: a break character changed and the shape selection filed, both undone
// with the operation.
TEST_F(ParagraphOperationsTest, RecordingHelpers) {
    auto doc = Lines({"a\vb"});
    const auto before = Snapshot(*doc);
    doc->selectedShapes = {7};
    {
        // The recording calls file their changes in the operation that is open, so they stand
        // between its construction and EndOperation; CommitOperation then puts it in the history.
        // The break in "a\vb" is at offset 1.
        editing::TOperation* op = new editing::TOperation(*doc, 0);
        editing::RecordShapeSelection(*doc);
        editing::RecordBreakCharacterChange(*doc, 0, 1, model::CharCode::PageBreak);
        doc->EndOperation();
        doc->CommitOperation(op);
    }
    EXPECT_EQ(model::CharCode::PageBreak, Texts(*doc)[0][1]);
    // Emptied by hand, so that finding 7 again after Undo proves the filed selection was restored.
    doc->selectedShapes.clear();
    doc->Undo(true);
    EXPECT_TRUE(Snapshot(*doc) == before);
    EXPECT_EQ(std::vector<std::uint32_t>{7}, doc->selectedShapes);
    doc->Redo();
    EXPECT_EQ(model::CharCode::PageBreak, Texts(*doc)[0][1]);
}

TEST_F(ParagraphOperationsTest, MoveDownPassesACollapsedHeadingsHiddenText) {
    auto doc = Lines({"body", "Heading", "hidden 1", "hidden 2", "after", "last"});
    // Level 0 makes a heading and 9 text beneath one. The collapsed heading thus hides paragraphs
    // 2 and 3, and "after", a heading itself, ends the hidden range. "body" has to land behind
    // "hidden 2", not between the heading and its text.
    model::ParFormat& heading = doc->Paragraph(1)->format;
    model::SetParFormatAttr(heading, model::ParAttr::OutlineLevel, 0);
    model::SetParFormatAttr(heading, model::ParAttr::Collapsed, 1);
    for (int p : {0, 2, 3, 5})
        model::SetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::OutlineLevel, 9);
    model::SetParFormatAttr(doc->Paragraph(4)->format, model::ParAttr::OutlineLevel, 0);
    // The attributes were written directly into the formats, so the document has to be told to
    // work out its hidden ranges anew.
    doc->MarkCollapsedRangesDirty();
    doc->cursor = model::DocPosition{0, 0, 0, 0};
    Move(*doc, 1);
    EXPECT_EQ((std::vector<std::string>{"Heading", "hidden 1", "hidden 2", "body", "after", "last"}), Texts(*doc));
}

TEST_F(ParagraphOperationsTest, MoveRefusesNotesAndMultipleSelections) {
    auto doc = Lines({"one", "two", "three"});
    model::TPar* note = doc->AppendParagraph(model::Story::Footnotes);
    model_test::Load(*note, Stream().Text("note").End());
    // The footnote paragraph follows the three main ones, so its index is 3.
    doc->cursor = model::DocPosition{3, 1, 0, 0};
    Move(*doc, -1);
    doc->selection->SetCount(2);
    doc->selection->GetRange(0) = model::DocRange{{0, 0}, {0, 1}};
    doc->selection->GetRange(1) = model::DocRange{{2, 0}, {2, 1}};
    doc->cursor = model::DocPosition{2, 1, 0, 0};
    Move(*doc, 1);
    ASSERT_EQ(2u, asking.messages.size());
    EXPECT_EQ("This operation is not possible on footnotes/endnotes.", asking.messages[0]);
    EXPECT_EQ(0u, asking.messages[1].find("Currently, a number of non-contiguous fragments"));
    EXPECT_EQ(0, editing::OperationCount(*doc));
}

// A bookmark from the moved paragraph into the next one stays whole (start before end), and
// one undo gives back the exact bytes.
TEST_F(ParagraphOperationsTest, MovingKeepsObjectsThatReachOutOfTheBlockWhole) {
    // Declared before the document, whose tags carry its handle, so that it is destroyed after it.
    model::TField mark;
    mark.kind = model::FieldKind::Bookmark;
    auto doc = MakeDoc(3);
    model_test::Load(*doc->Paragraph(0), Stream().Text("o").Tag(Tag::ObjectStart, mark.Handle()).Text("ne").End());
    model_test::Load(*doc->Paragraph(1), Stream().Text("tw").Tag(Tag::ObjectEnd, mark.Handle()).Text("o").End());
    model_test::Load(*doc->Paragraph(2), Stream().Text("three").End());
    const auto before = Snapshot(*doc);
    for (int direction : {1, -1}) {
        // Both directions swap paragraphs 0 and 1, once from each side. Carried along unchanged,
        // the tags would then stand with the end before the start.
        doc->cursor = model::DocPosition{direction > 0 ? 0 : 1, 0, 0, 0};
        // The previous round can leave a selection on the moved block; it is cleared so that the
        // caret alone names the paragraph.
        model::ResetFragment(*doc->selection);
        Move(*doc, direction);
        ASSERT_TRUE(DocumentConsistent(*doc)) << direction;
        std::vector<int> order;  // +1 start, -1 end, in document order
        for (int p = 0; p < doc->ParagraphCount(); ++p)
            model::ForEachParagraphTag(*doc->Paragraph(p), [&](int, int, int type, std::uint32_t) {
                if (type == Tag::ObjectStart || type == Tag::ObjectEnd)
                    order.push_back(type == Tag::ObjectStart ? 1 : -1);
                return true;
            });
        EXPECT_EQ((std::vector<int>{1, -1}), order) << direction;
        doc->Undo(true);
        EXPECT_TRUE(Snapshot(*doc) == before) << direction;
    }
}

}  // namespace
