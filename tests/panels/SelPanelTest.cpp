// The Selection page: one row per fragment cut to its first paragraph and 100 characters, the
// locked fragments before the selection, and the hover previews of its rows.
#include "panels/SelPanel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../files/RtfTestSupport.h"
#include "commands/Command.h"
#include "docwindow/ActiveDocument.h"
#include "editing/EditingEntry.h"
#include "editing/fields/Fields.h"
#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/controls/StdCtrls.h"
#include "framework/base/Utils.h"
#include "framework/graphics/Bitmaps.h"
#include "commands/CommandBar.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "platform/testing/GuiHarness.h"
#include "shell/settings/Options.h"

namespace {

// A first paragraph of 130 characters, then two short ones.
std::string ThreeParagraphs() {
    std::string first;
    for (int i = 0; i < 13; ++i)
        first += "abcdefghi" + std::to_string(i % 10);
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard " + first + "\\par\\pard Second one\\par\\pard Third\\par}";
}

class SelPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        commands::CreateCommandManager();
        editing::InstallFieldOperations();
        savedFlags = Options().ViewFlags;
        app = std::make_unique<TApp>();
        main = new TForm(nullptr);
        main->SetBounds(0, 0, 300, 600);
        app->MainWindowForm = main;
        main->Show();
        panel = new panels::TSelPanel(main);
        panel->SetParent(main);
        panel->SetBounds(0, 0, 250, 400);
        const std::string rtf = ThreeParagraphs();
        files::OpenContext open(doc, rtf.data(), rtf.size());
        ASSERT_TRUE(files::ReadRtf(open));
        docwindow::SetActiveDocument(&doc);
    }
    void TearDown() override {
        docwindow::SetActiveDocument(nullptr);
        delete main;
        app.reset();
        Options().ViewFlags = savedFlags;
        commands::DestroyCommandManager();
    }
    std::u16string Row(int row) { return panel->Texts.at(static_cast<std::size_t>(row)); }
    // Locks two fragments: the start of the first paragraph and the second paragraph.
    void LockTwo() {
        for (const auto& [paragraph, end] : {std::pair{0, 7}, std::pair{1, 6}}) {
            doc.SetSelection(paragraph, 0, 0, end, paragraph);
            editing::LockRangesArguments lock;
            doc.PerformOperation(editing::EditAction::LockRanges, &lock);
        }
    }

    rtf_testing::FixedFonts fonts;
    testing_support::GuiHarness gui;
    std::unique_ptr<TApp> app;
    TForm* main = nullptr;
    panels::TSelPanel* panel = nullptr;
    model::TDoc doc{false};
    std::uint32_t savedFlags = 0;
};

TEST_F(SelPanelTest, ARangeOverThreeParagraphsIsOneRowOfItsFirstParagraphAndLockedFragmentsComeFirst) {
    panels::BuildSelectionPage(*panel, &doc);
    EXPECT_EQ(panel->Caption->Text(), "<No selected fragments>");
    EXPECT_FALSE(panel->List->Visible);

    doc.SetSelection(0, 20, 0, 3, 2);
    panels::BuildSelectionPage(*panel, &doc);
    EXPECT_EQ(panel->Caption->Text(), "Selected fragments (1):");
    ASSERT_EQ(panel->List->Items.Count(), 1);
    // The list fills the page below its caption.
    EXPECT_EQ(panel->List->Width(), 250 - 2 * GetSystemMetrics(SM_CXEDGE));
    EXPECT_GT(panel->List->Height(), 300);
    EXPECT_EQ(panel->List->ItemHeight(), ScaledListItemHeight());
    EXPECT_EQ(WideToUtf8(Row(0)), ThreeParagraphs().substr(ThreeParagraphs().find("\\pard ") + 6 + 20, 100));
    const int refills = panel->RefillCount;
    panels::BuildSelectionPage(*panel, &doc);
    EXPECT_EQ(panel->RefillCount, refills);

    // A locked fragment is listed instead of the (larger) selection.
    doc.SetSelection(1, 0, 0, 6, 1);
    editing::LockRangesArguments lock;
    doc.PerformOperation(editing::EditAction::LockRanges, &lock);
    doc.SetSelection(0, 0, 0, 5, 2);
    panels::BuildSelectionPage(*panel, &doc);
    EXPECT_EQ(panel->Caption->Text(), "Locked fragments (1):");
    ASSERT_EQ(panel->List->Items.Count(), 1);
    EXPECT_EQ(WideToUtf8(Row(0)), "Second");
}

TEST_F(SelPanelTest, PointingAtARowShowsItsFragmentForTheMoment) {
    Options().ViewFlags |= 0x200u;
    doc.SetSelection(1, 2, 0, 4, 2);
    panels::BuildSelectionPage(*panel, &doc);
    ASSERT_EQ(panel->List->Items.Count(), 1);
    panel->List->Hover(4, 1);
    ASSERT_NE(doc.highlight.state, 0);
    const model::DocRange shown = doc.highlight.fragment->GetRange(0);
    EXPECT_EQ(shown.start.paragraph, 1);
    EXPECT_EQ(shown.start.offset, 2);
    EXPECT_EQ(shown.end.paragraph, 2);
    EXPECT_EQ(shown.end.offset, 4);
    // Still the row's fragment while the preview shows; below the last row it ends and the
    // selection is back.
    panel->List->Hover(4, 2);
    EXPECT_NE(doc.highlight.state, 0);
    panel->List->Hover(4, 3 * panel->List->ItemHeight() + 1);
    EXPECT_EQ(doc.highlight.state, 0);
    ASSERT_TRUE(doc.HasSelection());
    EXPECT_EQ(doc.selection->GetRange(0).start.offset, 2);
    EXPECT_EQ(doc.selection->GetRange(0).end.paragraph, 2);
    // Nor does a program in the background, nor previews switched off.
    app->Active = false;
    panel->List->Hover(4, 1);
    EXPECT_EQ(doc.highlight.state, 0);
    app->Active = true;
    Options().ViewFlags &= ~0x200u;
    panel->List->Hover(4, 1);
    EXPECT_EQ(doc.highlight.state, 0);
}

// Locked fragments are acted on together, so their list takes several rows at once and the
// page names every highlighted one; the selection's own ranges are listed one at a time. Rows
// that stay through a rebuild keep their highlight.
TEST_F(SelPanelTest, LockedFragmentsCanBeHighlightedTogether) {
    doc.SetSelection(0, 0, 0, 5, 2);
    panels::BuildSelectionPage(*panel, &doc);
    EXPECT_FALSE(panel->List->MultiSelect());
    panel->List->SetItemIndex(0);
    EXPECT_EQ(panel->SelectedRows(), std::vector<int>{0});

    LockTwo();
    panels::BuildSelectionPage(*panel, &doc);
    EXPECT_EQ(panel->Caption->Text(), "Locked fragments (2):");
    ASSERT_TRUE(panel->List->MultiSelect());
    ASSERT_EQ(panel->List->Items.Count(), 2);
    panel->List->SetSelected(0, true);
    panel->List->SetSelected(1, true);
    EXPECT_EQ(panel->SelectedRows(), (std::vector<int>{0, 1}));
    panels::BuildSelectionPage(*panel, &doc);
    EXPECT_EQ(panel->SelectedRows(), (std::vector<int>{0, 1}));
}

// A row shows its number, then its text in bold shortened with "..." to the room the number
// leaves; a short text is shown whole and nothing is painted past the row's end.
TEST_F(SelPanelTest, RowsShortenTheirTextInBoldToTheRowsWidth) {
    doc.SetSelection(0, 0, 0, 3, 2);
    panels::BuildSelectionPage(*panel, &doc);
    TBitmap picture;
    picture.SetSize(160, 20);
    TCanvas& canvas = *picture.GetCanvas();
    canvas.Font()->Assign(&panel->List->Font);
    const std::u16string shown = panel->ShownRowText(canvas, 0, 150);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
    EXPECT_EQ(shown.substr(0, shown.size() - 3), Row(0).substr(0, shown.size() - 3));
    canvas.Font()->SetStyle(0);
    const int number = canvas.TextWidthW(u"1. ");
    canvas.Font()->SetStyle(fsBold);
    EXPECT_LE(canvas.TextWidthW(shown), 150 - number - 6);

    panel->DrawItem(canvas, 0, RECT{0, 0, 150, 20}, false);
    for (int x = 145; x < 150; ++x)
        for (int y = 0; y < 20; ++y)
            ASSERT_EQ(canvas.GetPixel(x, y), commands::BarBackground) << x << "," << y;

    doc.SetSelection(2, 0, 0, 5, 2);
    panels::BuildSelectionPage(*panel, &doc);
    EXPECT_EQ(panel->ShownRowText(canvas, 0, 150), u"Third");
}

}  // namespace
