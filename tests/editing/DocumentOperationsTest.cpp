/*
 * Performs document-level edit actions through PerformOperation and checks the model after them
 * and after undo, in the header test after redo as well. The fixture installs the editing
 * routines; the tests then build a document by hand or read it from RTF, fill an arguments struct
 * and pass its address. Some results come back in that same struct, such as the new bookmark
 * object or the changed flag. The list continuation test also calls the search directly and sets a
 * routine of its own for one action.
 */
#include "editing/DocumentOperations.h"

#include <gtest/gtest.h>

#include "DocInvariants.h"
#include "EditingFakes.h"
#include "RandomEdits.h"
#include "TableFixtures.h"
#include "editing/Bookmarks.h"
#include "editing/fields/FieldIndex.h"
#include "editing/lists/ListFormatting.h"
#include "editing/Paste.h"
#include "files/PasteTransfer.h"
#include "framework/Utf8.h"
#include "editing/UndoHistory.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/Section.h"

namespace {

using model_test::Stream;
namespace ParAttr = model::ParAttr;
namespace CharSlot = model::CharSlot;

class DocumentOperationsTest : public editing_test::TableActionTest {
protected:
    void SetUp() override {
        TableActionTest::SetUp();
        Take({editing::EditAction::ChangeSectionBreak, editing::EditAction::ChangeDocumentProperties,
              editing::EditAction::StepListNumberSize, editing::EditAction::ToggleSameAsPrevious,
              editing::EditAction::AddBookmark});
        editing::InstallBookmarks();
        editing::InstallDocumentOperations();
        editing::InstallListFormatting();
    }
};

TEST_F(DocumentOperationsTest, SectionBreakKindChangesOnceAndUndoes) {
    auto doc = MakeDoc(2);
    auto* first = new model::TSection(doc.get());
    doc->InsertSection(0, first);
    // The break tag names its section by handle, so the section is created and inserted before
    // this stream is loaded. Paragraph 0 then closes the first section.
    model_test::Load(*doc->Paragraph(0), Stream().Text("a").Tag(model::TagType::SectionBreak, first->Handle()));
    model_test::Load(*doc->Paragraph(1), Stream().Text("b").End());
    ASSERT_EQ(doc->GetSectionOfParagraph(0), first);
    ASSERT_EQ(first->lastParagraph, 0);
    first->format.breakKind = model::SectionBreakKind::NextPage;

    editing::ChangeSectionBreakArguments same;
    same.paragraph = 0;
    same.kind = model::SectionBreakKind::NextPage;
    doc->PerformOperation(editing::EditAction::ChangeSectionBreak, &same);
    // This also relies on the setup writing straight to the model: an operation recorded by the
    // insertion or the loads would show up here.
    EXPECT_EQ(editing::LastOperation(*doc), nullptr);  // nothing to change, nothing recorded

    editing::ChangeSectionBreakArguments args;
    args.paragraph = 0;
    args.kind = model::SectionBreakKind::Continuous;
    doc->PerformOperation(editing::EditAction::ChangeSectionBreak, &args);
    EXPECT_EQ(first->format.breakKind, model::SectionBreakKind::Continuous);
    doc->Undo(false);
    EXPECT_EQ(first->format.breakKind, model::SectionBreakKind::NextPage);
}

// The text of a header/footer object's story, its paragraphs joined by "|".
std::string StoryText(model::TDoc& doc, std::uint32_t object) {
    int first = 0, last = 0;
    // "(none)" keeps a header that does not exist apart from one that exists without text, which
    // gives an empty string.
    if (!object || !doc.GetHeaderFooterRange(object, first, last))
        return "(none)";
    std::string text;
    for (int p = first; p <= last; ++p) {
        const auto plain = doc.Paragraph(p)->PlainText().View();
        // The last character of a paragraph's plain text is its end mark and is left out. An empty
        // paragraph still holds that one character, so stepping back from the end stays in range.
        // "A head" and "two" become "A head|two".
        text += (p > first ? "|" : "") + std::string(plain.begin(), plain.end() - 1);
    }
    return text;
}

TEST_F(DocumentOperationsTest, SameAsPreviousLinksTheEarlierHeaderAndCopiesItBack) {
    files::InstallPasteTransfer();
    model::TDoc doc(false);
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\header A head\\par two\\par}"
        "first\\par\\sect\\sectd{\\header B own\\par}second\\par}";
    files::OpenContext open(doc, rtf.data(), rtf.size());
    ASSERT_TRUE(files::ReadRtf(open));
    files::RunPostLoadFixUps(open);
    editing_test::CloseOpenParagraphs(doc);
    // \sect closes the first section and the text after it forms the second, each with its own
    // header group.
    ASSERT_EQ(doc.SectionCount(), 2);
    model::TSection& first = *doc.Section(0);
    model::TSection& second = *doc.Section(1);
    const std::uint32_t earlier = first.headerFooter[model::HeaderSlot::Header];
    ASSERT_EQ(StoryText(doc, earlier), "A head|two");
    // A bookmark in the first header, whose name the copy must not take.
    int first0 = 0, last0 = 0;
    ASSERT_TRUE(doc.GetHeaderFooterRange(earlier, first0, last0));
    doc.SetSelection(first0, 2, 0, 6, first0);
    editing::AddBookmarkArguments mark;
    mark.name = u"mark";
    doc.PerformOperation(editing::EditAction::AddBookmark, &mark);
    ASSERT_NE(mark.object, nullptr);
    ASSERT_EQ(StoryText(doc, second.headerFooter[model::HeaderSlot::Header]), "B own");
    // Streams are normalised lazily (entering the header reads the formats at the cursor), so
    // the text is compared in its normal form.
    for (int i = 0; i < doc.ParagraphCount(); ++i)
        model::NormalizeParagraphStream(*doc.Paragraph(i));
    // Taken after the bookmark was added, so the two undos at the end have to stop with the
    // bookmark still in place.
    const auto before = editing_test::Snapshot(doc);

    // The section's own header goes empty and the first section's is edited again.
    const std::uint32_t own = second.headerFooter[model::HeaderSlot::Header];
    doc.EnterHeaderFooter(own, 1);
    editing::ToggleSameAsPreviousArguments args;
    args.section = 1;  // the section of the page being edited
    doc.PerformOperation(editing::EditAction::ToggleSameAsPrevious, &args);
    ASSERT_TRUE(editing_test::DocumentConsistent(doc));
    EXPECT_EQ(second.headerFooter[model::HeaderSlot::Header], 0u);
    // An empty string rather than "(none)": the old header loses its text but keeps its place in
    // the document.
    EXPECT_EQ(StoryText(doc, own), "");
    EXPECT_EQ(doc.editedHeaderFooter, earlier);

    // Back to a header of its own: a copy of the linked one, its bookmark under a new name.
    doc.PerformOperation(editing::EditAction::ToggleSameAsPrevious, &args);
    ASSERT_TRUE(editing_test::DocumentConsistent(doc));
    const std::uint32_t copy = second.headerFooter[model::HeaderSlot::Header];
    EXPECT_NE(copy, 0u);
    // The slot must not simply hold the linked header's handle, or both sections would share one
    // story and an edit in either would change the other.
    EXPECT_NE(copy, earlier);
    EXPECT_EQ(StoryText(doc, copy), "A head|two");
    EXPECT_EQ(StoryText(doc, earlier), "A head|two");
    EXPECT_EQ(doc.editedHeaderFooter, copy);
    int start = 0, end = 0;
    ASSERT_TRUE(doc.GetHeaderFooterRange(copy, start, end));
    // Editing moves along to the copy, with the cursor at its very start, since the story that was
    // being edited belongs to the first section.
    EXPECT_EQ(doc.cursor.paragraph, start);
    EXPECT_EQ(doc.cursor.offset, 0);
    // The index is rebuilt so that it covers the copied story too. Names are then counted by their
    // beginning, as the test does not fix the new one: "mark" and one other name starting with it
    // give 2.
    editing::RebuildFieldIndex(doc);
    int marks = 0;
    for (const auto& entry : editing::FieldIndexOf(doc).bookmarkNames)
        marks += entry.first.rfind(u"mark", 0) == 0 ? 1 : 0;
    EXPECT_EQ(marks, 2);

    const auto after = editing_test::Snapshot(doc);
    // One undo for each toggle: the first takes away the copy, the second gives the section its
    // old header back. Redo runs through them in the opposite order.
    doc.Undo(false);
    doc.Undo(false);
    EXPECT_TRUE(editing_test::Snapshot(doc) == before);
    doc.Redo();
    doc.Redo();
    EXPECT_TRUE(editing_test::Snapshot(doc) == after);
    // The paste transfer is set without naming a document, so it would outlast this test and reach
    // later ones.
    editing::SetPasteTransfer(nullptr);
}

TEST_F(DocumentOperationsTest, PropertiesChangeButAutomaticOnesStay) {
    auto doc = MakeDoc(1);
    doc->properties.title = u"Old";
    doc->properties.lastSavedBy = u"Saver";
    doc->properties.words = 12;
    editing::ChangeDocumentPropertiesArguments args;
    args.properties.title = u"New";
    args.properties.keywords = u"k";
    // This name, and the word count left at its default, must not reach the document, which keeps
    // "Saver" and 12.
    args.properties.lastSavedBy = u"Someone else";
    doc->PerformOperation(editing::EditAction::ChangeDocumentProperties, &args);
    EXPECT_EQ(doc->properties.title, u"New");
    EXPECT_EQ(doc->properties.keywords, u"k");
    EXPECT_EQ(doc->properties.lastSavedBy, u"Saver");
    EXPECT_EQ(doc->properties.words, 12);
    doc->Undo(false);
    EXPECT_EQ(doc->properties.title, u"Old");
    EXPECT_TRUE(doc->properties.keywords.empty());
    EXPECT_EQ(doc->properties.lastSavedBy, u"Saver");
}

TEST_F(DocumentOperationsTest, ListNumberSizeStepsWithinLimits) {
    // The step depends on the size: 10 drops by 2, 24 grows by 4 and 40 by 6. A size of 8 is
    // already the smallest and stays. In the mixed row the level has no size of its own, so the
    // step starts from the paragraph's 24 and gives 28.
    const struct {
        std::int32_t size;  // kMixed: the paragraphs' own size
        bool grow;
        std::int32_t after;
    } cases[] = {
        {10, false, 8}, {140, true, 144}, {40, true, 46}, {8, false, 8}, {model::kMixed, true, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto doc = MakeDoc(1);
        doc->lists.push_back(std::make_unique<model::TAutoList>());
        model::TAutoList& list = *doc->lists.back();
        list.levels[0].charFormat[CharSlot::Size] = c.size;
        model_test::Load(*doc->Paragraph(0), Stream().Tag(CharSlot::Size, 24).Text("item").End());
        model::SetParFormatAttr(doc->Paragraph(0)->format, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
        editing::StepListNumberSizeArguments args;
        args.grow = c.grow;
        doc->PerformOperation(editing::EditAction::StepListNumberSize, &args);
        EXPECT_EQ(args.changed, c.after != c.size);
        EXPECT_EQ(list.levels[0].charFormat[CharSlot::Size], c.after);
        // With the size already at its limit nothing changes, so there is no step to undo. In the
        // mixed case undo must bring back kMixed itself, not the 24 the step started from.
        if (args.changed) {
            doc->Undo(false);
            EXPECT_EQ(list.levels[0].charFormat[CharSlot::Size], c.size);
        }
    }
}

TEST_F(DocumentOperationsTest, ListToContinueMustBeEqualAndNear) {
    auto doc = MakeTextDoc({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"});
    // The returned reference stays valid when more lists are added, because the vector holds
    // pointers and only those move when it grows.
    auto add = [&](int start) -> model::TAutoList& {
        doc->lists.push_back(std::make_unique<model::TAutoList>());
        doc->lists.back()->levels[0].start = start;
        // The length is passed because the text begins with a zero character; without it the
        // string would end there and come out empty.
        doc->lists.back()->levels[0].numberText = std::u16string(u"\x00.", 2);
        return *doc->lists.back();
    };
    model::TAutoList& earlier = add(1);
    model::TAutoList& pasted = add(1);
    model::TAutoList& other = add(5);
    auto give = [&](model::TAutoList& list, std::initializer_list<int> pars) {
        for (int p : pars)
            model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::List, static_cast<std::int32_t>(list.Handle()));
    };
    give(earlier, {0, 1});
    give(pasted, {2, 3});
    // The earlier list ends at paragraph 1 and the pasted one begins at 2, and both start at 1
    // with the same number text, so they can be joined.
    EXPECT_EQ(editing::FindListToContinue(*doc, pasted, {2, 3}), &earlier);
    EXPECT_EQ(editing::FindListToContinue(*doc, other, {2, 3}), nullptr);  // not equal

    // Merging after the paste runs as one undoable step.
    static std::vector<model::TAutoList*> pastedLists;
    // The routine below is a lambda without captures, so it can reach this vector only because it
    // is static. The merge empties the vector once it is done.
    pastedLists = {&pasted};
    Take({editing::EditAction::ApplyList});
    editing::SetActionRoutine(editing::EditAction::ApplyList, [](model::TDoc& d, editing::ActionArguments*) {
        editing::MergePastedLists(d, pastedLists);
    });
    doc->PerformOperation(editing::EditAction::ApplyList, nullptr);
    EXPECT_TRUE(pastedLists.empty());
    EXPECT_EQ(editing::GetListParagraphs(*doc, earlier, editing::ListStories::All), (std::vector<int>{0, 1, 2, 3}));
    // Undo gives paragraphs 2 and 3 back to the pasted list, so the merge has to record its
    // changes to the paragraph formats.
    doc->Undo(false);
    EXPECT_EQ(editing::GetListParagraphs(*doc, pasted, editing::ListStories::All), (std::vector<int>{2, 3}));
    // Two paragraphs of the earlier list, far from the pasted ones: no continuation.
    give(pasted, {12, 13});
    // Without this the pasted list would still hold 2 and 3, right behind the earlier one. Once
    // they are cleared, ten paragraphs, 2 to 11, lie between the two lists.
    for (int p : {2, 3})
        model::SetParFormatAttr(doc->Paragraph(p)->format, ParAttr::List, 0);
    EXPECT_EQ(editing::FindListToContinue(*doc, pasted, {12, 13}), nullptr);
}

}  // namespace
