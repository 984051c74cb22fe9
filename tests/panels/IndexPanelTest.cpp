// The Index page: which row stays selected after a deletion, deleting and changing entries as
// one undo step each, the place an entry's hover preview shows, and the incremental search.
#include "panels/IndexPanel.h"

#include <gtest/gtest.h>

#include <memory>

#include "../editing/DocInvariants.h"
#include "../editing/EditingFakes.h"
#include "../files/RtfTestSupport.h"
#include "editing/EditingEntry.h"
#include "editing/UndoHistory.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/Fields.h"
#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/Utf8.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "panels/PanelPages.h"
#include "platform/testing/GuiHarness.h"

namespace {

// Checks the Index page's helper functions on documents read from short RTF strings, then the page
// itself in a real window. The fixture reads the RTF, rebuilds the field index and hands back a
// document whose entries can be collected in text order. Collected field pointers serve as
// identities, so two entries with the same code can still be told apart. Edits are judged by
// writing the remaining entry codes into one string before and after, with a single undo expected
// to restore it. The window test builds its own application and form and does not use the fixture.
TEST(IndexPanel, TheRowKeptAfterDeletingTheSelectedRows) {
    const struct {
        std::vector<bool> selected;
        int focused;
        // An index in the list as it stands before the deletion: with rows 1 and 2 going, the
        // answer is 3, although that row moves up to 1 afterwards. It is -1 when no row is left.
        int kept;
    } cases[] = {
        {{false, true, true, false, false}, 1, 3},  // rows 2 and 3 of five, row 2 focused: row 4
        {{false, true, true, false, false}, 2, 3},
        {{false, false, false, true, true}, 3, 2},  // all selected from the focus on: the last free row
        {{true, false, true, true, true}, 2, 1},
        {{true, true, true}, 0, -1},
        {{false, true}, -1, 0},  // no focused row counts from the first
    };
    for (const auto& c : cases)
        EXPECT_EQ(panels::RowAfterDeletion(c.selected, c.focused), c.kept) << c.focused;
}

class IndexEntriesTest : public editing_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        editing::InstallFieldOperations();
    }
    std::unique_ptr<model::TDoc> Read(const std::string& body) {
        const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + body + "}";
        auto doc = std::make_unique<model::TDoc>(false);
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        // EXPECT and not ASSERT, since a fatal gtest assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(files::ReadRtf(open));
        editing::RebuildFieldIndex(*doc);
        return doc;
    }
    // The field result is empty, so an entry adds no characters to its paragraph and the offsets
    // in these tests count the plain text alone.
    static std::string Entry(const std::string& text) {
        return "{\\field{\\*\\fldinst XE \"" + text + "\"}{\\fldrslt }}";
    }
    static std::string Codes(model::TDoc& doc) {
        // Callers have just edited or undone something, so the index is rebuilt before the entries
        // are collected. Three entries a, b and c come out as XE "a"|XE "b"|XE "c".
        editing::RebuildFieldIndex(doc);
        std::string out;
        for (const model::TField* field : editing::CollectIndexEntryFields(doc, false))
            out += (out.empty() ? "" : "|") + WideToUtf8(field->instruction);
        return out;
    }
    rtf_testing::FixedFonts fonts;
};

TEST_F(IndexEntriesTest, DeletingSeveralEntriesIsOneIndexStepAndKeepsTheText) {
    auto doc = Read("\\pard one" + Entry("a") + " two" + Entry("b") + "\\par\\pard three" + Entry("c") + "\\par");
    const std::string before = Codes(*doc);
    const std::vector<model::TField*> entries = editing::CollectIndexEntryFields(*doc, false);
    ASSERT_EQ(entries.size(), 3u);
    // The first and last entries lie in different paragraphs with a kept one between them.
    panels::DeleteIndexEntries(*doc, {entries[0], entries[2]});
    EXPECT_EQ(Codes(*doc), "XE \"b\"");
    EXPECT_EQ(editing::LastOperation(*doc)->kind, editing::OperationKind::Index);
    EXPECT_EQ(WideToUtf8(doc->Paragraph(0)->WideText()).substr(0, 7), "one two");
    // One undo has to bring both entries back; with a step for each deletion, one of them would
    // still be missing here.
    doc->Undo(false);
    EXPECT_EQ(Codes(*doc), before);
}

TEST_F(IndexEntriesTest, ChangingAnEntrysCodeIsOneUndoStep) {
    auto doc = Read("\\pard word" + Entry("old") + "\\par");
    // The pointer is copied out of the temporary vector, which is gone after this line.
    model::TField* entry = editing::CollectIndexEntryFields(*doc, false).front();
    panels::ChangeIndexEntryCode(*doc, *entry, u"XE \"Birds:Parrot\" \\b");
    EXPECT_EQ(Codes(*doc), "XE \"Birds:Parrot\" \\b");
    doc->Undo(false);
    EXPECT_EQ(Codes(*doc), "XE \"old\"");
}

// A new entry becomes the page's remembered one: the entry nearest before the caret (the one
// just inserted), and the page's top row asks to be worked out again.
TEST_F(IndexEntriesTest, ANewEntryBecomesThePagesRememberedOne) {
    auto doc = Read("\\pard x" + Entry("a") + "y" + Entry("b") + "z" + Entry("a") + "w\\par");
    const std::vector<model::TField*> entries = editing::CollectIndexEntryFields(*doc, false);
    ASSERT_EQ(entries.size(), 3u);
    panels::SidePanelView& view = panels::ViewOf(*doc);
    // The text is xyzw with entries at offsets 1, 2 and 3. Caret 1 shows that an entry right at
    // the caret counts as before it; caret 4 has w between it and the nearest entry. The first and
    // third have the same code, so the pointers are compared.
    const struct {
        int caret;
        const model::TField* remembered;
    } cases[] = {{1, entries[0]}, {2, entries[1]}, {4, entries[2]}};  // the entries take no room
    for (const auto& c : cases) {
        view.indexEntry = nullptr;
        view.indexTop = 4;
        doc->cursor = {0, c.caret};
        panels::RememberNewIndexEntry(*doc);
        EXPECT_EQ(view.indexEntry, c.remembered) << c.caret;
        // The old top row is kept as its bitwise complement, so 4 becomes -5: a negative value
        // marks it as due to be worked out again.
        EXPECT_EQ(view.indexTop, ~4) << c.caret;
    }
    view.indexEntry = entries[1];
    doc->cursor = {0, 0};
    panels::RememberNewIndexEntry(*doc);
    EXPECT_EQ(view.indexEntry, entries[1]) << "no entry before the caret changes nothing";
}

TEST_F(IndexEntriesTest, AnEntryWithoutTextPreviewsTheCharactersBesideIt) {
    // Entries in the middle, at the start and at the end of a paragraph.
    auto doc = Read("\\pard ab" + Entry("mid") + "cd\\par\\pard " + Entry("first") + "xy" + Entry("last") + "\\par");
    const std::vector<model::TField*> entries = editing::CollectIndexEntryFields(*doc, false);
    ASSERT_EQ(entries.size(), 3u);
    // The range takes one character on either side and stops at the paragraph's ends. In abcd the
    // entry sits at 2, giving 1 to 3, or bc; in xy the entry at 0 gives just x and the one at 2
    // just y.
    const struct {
        int entry;
        int paragraph, start, end;
    } cases[] = {{0, 0, 1, 3}, {1, 1, 0, 1}, {2, 1, 1, 2}};
    for (const auto& c : cases) {
        model::DocRange range;
        ASSERT_TRUE(panels::IndexEntryPreviewRange(*doc, *entries[static_cast<std::size_t>(c.entry)], range));
        EXPECT_EQ(range.start.paragraph, c.paragraph) << c.entry;
        EXPECT_EQ(range.start.offset, c.start) << c.entry;
        EXPECT_EQ(range.end.offset, c.end) << c.entry;
    }
}

TEST(IndexPanel, TypedLettersPickTheFirstEntryBeginningWithThemAndRestartWhenNoneContinues) {
    testing_support::GuiHarness gui;
    auto app = std::make_unique<TApp>();
    auto* main = new TForm(nullptr);
    main->SetBounds(0, 0, 300, 400);
    app->MainWindowForm = main;
    main->Show();
    auto* panel = new panels::TIndexPanel(main);
    panel->SetParent(main);
    panel->SetBounds(0, 0, 200, 300);
    gui.RunUntilIdle();
    // Only the addresses matter: they give the five rows distinct objects.
    int objects[5] = {};
    panel->View().Fill({{&objects[0], u"Ant"},
                        {&objects[1], u"Bee\r(id: x)"},
                        {&objects[2], u"bird"},
                        {&objects[3], u"Birds:Parrot"},
                        {&objects[4], u"Cat"}},
                       false);
    // Case is ignored. Typing c after birds would make birdsc, which no row begins with, so the
    // search restarts as c and finds Cat. The x finds nothing even after restarting, and the
    // selection stays on row 4.
    const struct {
        char16_t typed;
        const char* search;
        int selected;
    } steps[] = {
        {u'b', "b", 1}, {u'i', "bi", 2}, {u'r', "bir", 2},  // "bird" already begins with "bir"
        {u'd', "bird", 2}, {u's', "birds", 3}, {u'c', "c", 4}, {u'x', "x", 4},
    };
    for (const auto& step : steps) {
        panel->TypeCharacter(step.typed);
        EXPECT_EQ(WideToUtf8(panel->TypeAhead), step.search);
        EXPECT_EQ(panel->View().Selected(), step.selected) << step.search;
    }
    EXPECT_EQ(panel->SelectedEntries().size(), 1u);
    panel->ClearTypeAhead();
    EXPECT_TRUE(panel->TypeAhead.empty());
    delete main;
}

}  // namespace
