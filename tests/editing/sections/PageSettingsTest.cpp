#include "editing/sections/PageSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../files/LayoutFonts.h"
#include "../DocInvariants.h"
#include "../EditingFakes.h"
#include "editing/Formatting.h"
#include "editing/SubOperations.h"
#include "editing/UndoHistory.h"
#include "editing/sections/ModelSectionEditing.h"
#include "model/FormatRecords.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Selection.h"

namespace {

using editing_test::DocumentConsistent;
using editing_test::ExpectUndoAllAndRedoAll;
using editing_test::Snapshot;
using model::PageSetup;
using model_test::Stream;

constexpr std::int32_t kKeep = static_cast<std::int32_t>(0x80000000u);

class PageSettingsTest : public editing_test::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        editing::InstallFormatting();
        editing::InstallPageSettings();
    }
    void TearDown() override {
        for (int action : {editing::EditAction::ChangePageSettings, editing::EditAction::ShrinkPageCount,
                           editing::EditAction::FormatTabs, editing::EditAction::FormatCharacters,
                           editing::EditAction::FormatParagraphs, editing::EditAction::StepCharacterAttribute,
                           editing::EditAction::ResetToStyleFormatting, editing::EditAction::StepParagraphFormat})
            editing::SetActionRoutine(action, nullptr);
        EditingTest::TearDown();
    }

    static PageSetup Given() {
        PageSetup setup{};
        model::ClearPageSetup(setup);
        return setup;
    }
    static PageSetup Portrait() {
        PageSetup setup{};
        model::InitPageSetup(setup);
        setup.pageWidth = 11906;  // A4
        setup.pageHeight = 16838;
        return setup;
    }
    static std::string UndoText(model::TDoc& doc) {
        std::string text;
        editing::GetUndoCommandState(doc, false, text);
        return text;
    }
};

TEST_F(PageSettingsTest, GivenValuesAreClippedToAUsablePage) {
    struct Case {
        const char* what;
        void (*give)(PageSetup&);
        void (*check)(const PageSetup&);
    };
    const Case cases[] = {
        {"left margin past width - right - 180",
         [](PageSetup& s) { s.leftMargin = 20000; },
         [](const PageSetup& s) { EXPECT_EQ(11906 - 1440 - 180, s.leftMargin); EXPECT_EQ(1440, s.rightMargin); }},
        {"right margin against the left just set",
         [](PageSetup& s) { s.leftMargin = 5000; s.rightMargin = 9000; },
         [](const PageSetup& s) { EXPECT_EQ(5000, s.leftMargin); EXPECT_EQ(11906 - 5000 - 180, s.rightMargin); }},
        {"header distance at most 40 % of an 11-inch page",
         [](PageSetup& s) { s.pageWidth = 12240; s.pageHeight = 15840; s.headerDistance = 10000; s.footerDistance = 500; },
         [](const PageSetup& s) { EXPECT_EQ(6336, s.headerDistance); EXPECT_EQ(500, s.footerDistance); }},
        {"the 40 % limit is rounded, not cut (15842 gives 6336.8)",
         [](PageSetup& s) { s.pageWidth = 12240; s.pageHeight = 15842; s.headerDistance = 10000; s.footerDistance = 10000; },
         [](const PageSetup& s) { EXPECT_EQ(6337, s.headerDistance); EXPECT_EQ(6337, s.footerDistance); }},
        {"landscape without sizes turns the page",
         [](PageSetup& s) { s.orientation = 1; },
         [](const PageSetup& s) { EXPECT_EQ(1, s.orientation); EXPECT_EQ(16838, s.pageWidth); EXPECT_EQ(11906, s.pageHeight); }},
        {"landscape with both sizes stores them as given",
         [](PageSetup& s) { s.orientation = 1; s.pageWidth = 11906; s.pageHeight = 16838; },
         [](const PageSetup& s) { EXPECT_EQ(1, s.orientation); EXPECT_EQ(11906, s.pageWidth); EXPECT_EQ(16838, s.pageHeight); }},
        {"portrait on a portrait page changes nothing",
         [](PageSetup& s) { s.orientation = 0; },
         [](const PageSetup& s) { EXPECT_EQ(11906, s.pageWidth); EXPECT_EQ(16838, s.pageHeight); }},
        {"sizes out of range and negative margins meet the page-setup limits",
         [](PageSetup& s) { s.pageWidth = 100; s.pageHeight = 99999999; s.topMargin = -5; },
         [](const PageSetup& s) { EXPECT_EQ(1440, s.pageWidth); EXPECT_EQ(31680, s.pageHeight); EXPECT_EQ(0, s.topMargin);
                                  EXPECT_LE(s.leftMargin + s.rightMargin, 1440 - 180); }},
        {"nothing given keeps every field",
         [](PageSetup&) {},
         [](const PageSetup& s) { EXPECT_TRUE(s == Portrait()); }},
        {"flags and line numbering are taken",
         [](PageSetup& s) { s.firstPage = 1; s.lineNumberInterval = 5; s.lineNumberRestart = 2; },
         [](const PageSetup& s) { EXPECT_EQ(1, s.firstPage); EXPECT_EQ(5, s.lineNumberInterval); EXPECT_EQ(2, s.lineNumberRestart);
                                  EXPECT_EQ(0, s.mirrorMargins); EXPECT_EQ(1, s.firstLineNumber); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageSetup given = Given();
        c.give(given);
        c.check(editing::MergedPageSetup(Portrait(), given));
    }
}

TEST_F(PageSettingsTest, EverySectionOfTheRangeChangesAndOneUndoRestoresThem) {
    auto doc = MakeDoc(3);
    // Three sections, closed by breaks at the ends of paragraphs 0 and 1.
    auto* first = new model::TSection(doc.get());
    first->Init();
    doc->InsertSection(0, first);
    auto* second = new model::TSection(doc.get());
    second->Init();
    doc->InsertSection(1, second);
    model_test::Load(*doc->Paragraph(0), Stream().Text("a").Tag(model::TagType::SectionBreak, first->Handle()));
    model_test::Load(*doc->Paragraph(1), Stream().Text("b").Tag(model::TagType::SectionBreak, second->Handle()));
    model_test::Load(*doc->Paragraph(2), Stream().Text("c").End());
    ASSERT_EQ(3, doc->SectionCount());
    doc->RecomputePageMetrics();
    std::vector<PageSetup> before;
    for (int s = 0; s < 3; ++s)
        before.push_back(doc->Section(s)->pageSetup);

    editing::ChangePageSettingsArguments args;
    args.settings = Given();
    args.settings.leftMargin = 2000;
    args.settings.orientation = 1;
    args.range = model::DocRange{{0, 0}, {1, 1}};
    doc->PerformOperation(editing::EditAction::ChangePageSettings, &args);
    EXPECT_EQ("&Undo change page settings", UndoText(*doc));
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(2000, doc->Section(s)->pageSetup.leftMargin);
        EXPECT_EQ(15840, doc->Section(s)->pageSetup.pageWidth);
    }
    EXPECT_EQ(before[2].leftMargin, doc->Section(2)->pageSetup.leftMargin);
    EXPECT_EQ(12240, doc->Section(2)->pageSetup.pageWidth);

    doc->Undo(true);
    for (int s = 0; s < 3; ++s)
        EXPECT_TRUE(doc->Section(s)->pageSetup == before[static_cast<std::size_t>(s)]) << "section " << s;
    doc->Redo();
    EXPECT_EQ(2000, doc->Section(1)->pageSetup.leftMargin);
    EXPECT_TRUE(DocumentConsistent(*doc));
}

TEST_F(PageSettingsTest, TabsChangeTheDefaultWidthAndTheSelectedParagraphs) {
    auto doc = MakeTextDoc({"one", "two", "three"});
    doc->selection->SetSingleRange(0, 1, 1, 1);
    doc->cursor = model::DocPosition{1, 1};
    const auto before = Snapshot(*doc);
    editing::FormatTabsArguments args;
    args.defaultTabWidth = 360;
    args.tabTable = 5;
    doc->PerformOperation(editing::EditAction::FormatTabs, &args);
    EXPECT_EQ("&Undo format tabs", UndoText(*doc));
    EXPECT_EQ(360, doc->defaultTabWidth);
    EXPECT_EQ(5, model::GetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::Tabs));
    EXPECT_EQ(5, model::GetParFormatAttr(doc->Paragraph(1)->format, model::ParAttr::Tabs));
    EXPECT_NE(5, model::GetParFormatAttr(doc->Paragraph(2)->format, model::ParAttr::Tabs));
    // The Tabs dialog's OK leaves the selection as it found it.
    ASSERT_FALSE(model::IsFragmentEmpty(doc->selection));
    EXPECT_EQ(doc->selection->GetRange(0).start.paragraph, 0);
    EXPECT_EQ(doc->selection->GetRange(0).end.paragraph, 1);
    ExpectUndoAllAndRedoAll(*doc, before);

    // Only the width, at the caret: the tab tables stay.
    model::ResetFragment(*doc->selection);
    doc->cursor = model::DocPosition{2, 0};
    args.defaultTabWidth = 1440;
    args.tabTable = editing::kKeepTabTables;
    doc->PerformOperation(editing::EditAction::FormatTabs, &args);
    EXPECT_EQ(1440, doc->defaultTabWidth);
    EXPECT_NE(5, model::GetParFormatAttr(doc->Paragraph(2)->format, model::ParAttr::Tabs));
    doc->Undo(true);
    EXPECT_EQ(360, doc->defaultTabWidth);
}

// Shrinking paginates the document for real.
class ShrinkPageCountTest : public PageSettingsTest {
protected:
    // The size of the character at offset.
    static std::int32_t SizeAt(model::TDoc& doc, int paragraph, int offset) {
        const model::TPar& par = *doc.Paragraph(paragraph);
        const editing::AttributeState state = editing::AttributeStateAt(par, editing::CharStartPosition(par, offset) + 1);
        return state.present[model::CharSlot::Size] ? state.value[model::CharSlot::Size]
                                                    : doc.defaultCharFormat[model::CharSlot::Size];
    }
    static bool Shrink(model::TDoc& doc) {
        editing::ShrinkPageCountArguments args;
        doc.PerformOperation(editing::EditAction::ShrinkPageCount, &args);
        return args.succeeded;
    }
    testing_support::LayoutFonts fonts;
};

TEST_F(ShrinkPageCountTest, ALastLineOnItsOwnPageComesBack) {
    auto doc = MakeDoc(1);
    // A small run at the smallest size stays there; the rest starts at 12 and 11 points.
    model_test::Load(*doc->Paragraph(0), Stream().Text("Tiny ").Tag(model::CharSlot::Size, 2).Text("x")
                                             .Tag(model::CharSlot::Size, 22).Text(" and more").End());
    // Add lines until the last one spills onto a second page.
    for (int guard = 0; guard < 400; ++guard) {
        doc->DiscardLayout();
        doc->CompletePagination();
        if (doc->pages.Count() >= 2)
            break;
        model_test::Load(*doc->AppendParagraph(model::Story::Main), Stream().Text("A line of text").End());
    }
    ASSERT_EQ(2, doc->pages.Count());
    const int last = doc->ParagraphCount() - 1;
    const std::int32_t lineBefore = SizeAt(*doc, last, 0);
    const auto before = Snapshot(*doc);

    EXPECT_TRUE(Shrink(*doc));
    EXPECT_EQ(1, doc->pages.Count());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ("&Undo shrink page count", UndoText(*doc));
    const std::int32_t step = lineBefore - SizeAt(*doc, last, 0);
    EXPECT_GT(step, 0);
    EXPECT_EQ(2, SizeAt(*doc, 0, 5));
    EXPECT_EQ(22 - step, SizeAt(*doc, 0, 7));
    EXPECT_EQ(24 - step, SizeAt(*doc, 1, 0));
    EXPECT_TRUE(DocumentConsistent(*doc));

    doc->Undo(true);
    EXPECT_TRUE(Snapshot(*doc) == before);
    doc->Redo();
    EXPECT_EQ(24 - step, SizeAt(*doc, 1, 0));
}

TEST_F(ShrinkPageCountTest, TextAtTheSmallestSizeOrNoTextCannotShrinkAndRecordsNothing) {
    // An empty document has no size to step: the loop must still end.
    for (const Stream& text : {Stream().Tag(model::CharSlot::Size, 2).Text("tiny").End(), Stream().End()}) {
        host.messages.clear();
        auto doc = MakeDoc(1);
        model_test::Load(*doc->Paragraph(0), text);
        const auto before = Snapshot(*doc);
        EXPECT_FALSE(Shrink(*doc));
        EXPECT_EQ(std::vector<std::string>{"Cannot shrink page count."}, host.messages);
        EXPECT_EQ(0, editing::OperationCount(*doc));
        EXPECT_TRUE(Snapshot(*doc) == before);
    }
}

TEST_F(ShrinkPageCountTest, AOnePageDocumentStepsDownToTheEndAndIsGivenBack) {
    // Nothing can lose a page: every step is taken back and nothing is left to undo.
    auto doc = MakeTextDoc({"short"});
    model_test::Load(*doc->Paragraph(0), Stream().Tag(model::CharSlot::Size, 6).Text("short").End());
    const auto before = Snapshot(*doc);
    EXPECT_FALSE(Shrink(*doc));
    EXPECT_EQ(std::vector<std::string>{"Cannot shrink page count."}, host.messages);
    EXPECT_EQ(0, editing::OperationCount(*doc));
    EXPECT_TRUE(Snapshot(*doc) == before);
}

// The model applies page settings through the editing layer's section edits: the whole document
// in one undo step, and over selected text with section breaks around it.
TEST_F(PageSettingsTest, TheModelAppliesPageSettingsAsOneUndoStep) {
    editing::InstallModelSectionEditing();
    auto doc = MakeTextDoc({"one", "two", "three"});
    doc->RecomputePageMetrics();
    const PageSetup before = doc->Section(0)->pageSetup;
    model::SectionFormattingRecord record;
    record.setup = Given();
    record.setup.leftMargin = 2000;
    ASSERT_TRUE(doc->ApplySectionFormatting(model::ApplyTo::WholeDocument, nullptr, record));
    EXPECT_EQ(2000, doc->Section(0)->pageSetup.leftMargin);
    EXPECT_EQ("&Undo change page settings", UndoText(*doc));
    doc->Undo(true);
    EXPECT_TRUE(doc->Section(0)->pageSetup == before);

    // Selected text: the middle paragraph gets a section of its own.
    doc->SetSelection(1, 0, model::SelectFlag::Replace, 3, 1);
    record.setup.leftMargin = 3000;
    ASSERT_TRUE(doc->ApplySectionFormatting(model::ApplyTo::SelectedText, nullptr, record));
    ASSERT_GE(doc->SectionCount(), 2);
    EXPECT_EQ(3000, doc->GetSectionOfParagraph(doc->ParagraphCount() / 2)->pageSetup.leftMargin);
    EXPECT_EQ(before.leftMargin, doc->Section(0)->pageSetup.leftMargin);
    EXPECT_TRUE(DocumentConsistent(*doc));
    doc->Undo(true);
    EXPECT_EQ(1, doc->SectionCount());
    EXPECT_TRUE(DocumentConsistent(*doc));

    // Columns (the Columns dialog's and the page settings' section format) go through the
    // section formatting of the editing layer as one step as well.
    model::SectionFormattingRecord columns;
    columns.kind = model::SectionFormatting::Format;
    columns.format = model::EqualColumnLayout(2, 720);
    ASSERT_TRUE(doc->ApplySectionFormatting(model::ApplyTo::WholeDocument, nullptr, columns));
    EXPECT_EQ(2, doc->Section(0)->format.columnCount);
    EXPECT_EQ("&Undo format sections", UndoText(*doc));
    doc->Undo(true);
    EXPECT_EQ(1, doc->Section(0)->format.columnCount);
    editing::RemoveModelSectionEditing();
}

}  // namespace
