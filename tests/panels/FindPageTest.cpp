// The find page: the result list's text and caption, the buttons' states, and a build over a
// real document that collects its matches.
#include "panels/FindPage.h"

#include <gtest/gtest.h>

#include <memory>

#include "../files/RtfTestSupport.h"
#include "../framework/ShownMainForm.h"
#include "docwindow/ActiveDocument.h"
#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "framework/HyperBox.h"
#include "framework/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "proofing/FindPanel.h"
#include "proofing/FindPattern.h"

namespace {

TEST(FindPage, TooManyMatchesAreNotListedAndDoNotEnableSelectAll) {
    panels::FindResultsBlock many{0, u"big.rtf", 40000, false, {}};
    EXPECT_EQ(WideToUtf8(panels::FindResultsText({many}, false, false, 1, 2)), "Too many matches.\r\r");
    EXPECT_FALSE(panels::FindSelectAllEnabled(true, {many}));
    panels::FindResultsBlock few{1, u"small.rtf", 2, false, {u"one", u"two"}};
    EXPECT_TRUE(panels::FindSelectAllEnabled(true, {many, few}));
    EXPECT_FALSE(panels::FindSelectAllEnabled(false, {few}));
    // Rows: numbered links on alternating backgrounds.
    const std::u16string rows = panels::FindResultsText({few}, false, false, 7, 9);
    EXPECT_EQ(rows, std::u16string(1, hyper::BackColor) + u"7" + hyper::BackColor + u"1.\u00A0" +
                        hyper::MakeLink(1001, 0, u"one") + u"\r" + hyper::BackColor + u"9" + hyper::BackColor +
                        u"2.\u00A0" + hyper::MakeLink(1001, 1, u"two") + u"\r");
    // A row whose bold or grey switch stays open closes it, so the next row starts plain.
    panels::FindResultsBlock open{0, u"a.rtf", 1, false, {std::u16string(u"x") + hyper::Bold + u"y"}};
    EXPECT_NE(panels::FindResultsText({open}, false, false, 7, 9).find(std::u16string(u"x") + hyper::Bold + u"y" +
                                                                        hyper::Bold + hyper::Link),
              std::u16string::npos);
    // Several documents: a header per document; a collapsed one lists nothing.
    few.collapsed = true;
    const std::string multi = WideToUtf8(panels::FindResultsText({few}, true, false, 7, 9));
    EXPECT_NE(multi.find("small.rtf"), std::string::npos);
    EXPECT_NE(multi.find(" (2)"), std::string::npos);
    EXPECT_EQ(multi.find("one"), std::string::npos);
}

TEST(FindPage, Captions) {
    EXPECT_EQ(panels::FindResultsCaption(false, true, 0, 0), "Results:");
    EXPECT_EQ(panels::FindResultsCaption(true, true, 12, 0), "Results (12):");
    EXPECT_EQ(panels::FindResultsCaption(true, true, 0, 0), "Results:");
    EXPECT_EQ(panels::FindResultsCaption(true, false, 3, 0), "Results (3...  ):");
    EXPECT_EQ(panels::FindResultsCaption(true, false, 0, 300), "Results ( ... ):");
}

class FindPageBuild : public app_tests::ShownMainForm, public ::testing::Test {
protected:
    void SetUp() override {
        proofing::InitFindPatterns();
        ShowMainForm();
    }
    void TearDown() override {
        docwindow::SetActiveDocument(nullptr);
        CloseMainForm();
    }
    rtf_testing::FixedFonts fonts;
};

TEST_F(FindPageBuild, TheActiveDocumentsMatchesAreCountedAndListed) {
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard one cat, two cats\\par three cat\\par}";
    auto doc = std::make_unique<model::TDoc>(false);
    files::OpenContext open(*doc, rtf.data(), rtf.size());
    ASSERT_TRUE(files::ReadRtf(open));
    docwindow::SetActiveDocument(doc.get());
    auto* panel = new proofing::TFindPanel(main);
    panel->SetParent(main);
    panel->SetBounds(0, 0, 250, 400);
    gui.RunUntilIdle();
    panel->FindBox->SetTextW(u"cat");
    for (int pass = 0; pass < 5; ++pass)
        panels::BuildFindResultsPage(*panel, doc.get());
    EXPECT_EQ(panel->ResultsLabel->Text(), "Results (3):");
    EXPECT_TRUE(panel->SelectAllBtn->Enabled);
    EXPECT_TRUE(panel->ReplaceAllBtn->Enabled);
    ASSERT_EQ(panel->ResultsOf(*doc).Found.size(), 3u);
    EXPECT_NE(panel->ResultsBox->Text.find(u"3.\u00A0"), std::u16string::npos);
    // Nothing found.
    panel->FindBox->SetTextW(u"dog");
    for (int pass = 0; pass < 5; ++pass)
        panels::BuildFindResultsPage(*panel, doc.get());
    EXPECT_EQ(panel->ResultsBox->Text, u"No matches.");
    EXPECT_FALSE(panel->SelectAllBtn->Enabled);
    delete panel;
}

}  // namespace
