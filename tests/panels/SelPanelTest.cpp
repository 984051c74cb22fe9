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
    std::u16string Row(int row) { return panel->List->Items.GetWide(row); }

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
    EXPECT_EQ(WideToUtf8(Row(0)), "1. " + ThreeParagraphs().substr(ThreeParagraphs().find("\\pard ") + 6 + 20, 100));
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
    EXPECT_EQ(WideToUtf8(Row(0)), "1. Second");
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
    // Previews switched off show nothing.
    Options().ViewFlags &= ~0x200u;
    panel->List->Hover(4, 1);
    EXPECT_EQ(doc.highlight.state, 0);
}

}  // namespace
