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
#include "framework/forms/BaseForms.h"
#include "framework/controls/ComCtrls.h"
#include "framework/controls/HyperBox.h"
#include "framework/Menus.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "platform/Controls.h"
#include "model/Document.h"
#include "proofing/find/FindOperations.h"
#include "proofing/find/FindPanel.h"
#include "proofing/find/SavedSearches.h"
#include "proofing/find/FindPattern.h"
#include "proofing/find/FindReplaceForm.h"
#include "shell/settings/Options.h"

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

// The line over the results names every option the search runs with, in the grey text colour.
TEST(FindPage, OptionsSummary) {
    const struct {
        std::uint8_t options;
        bool format;
        const char16_t* line;
    } cases[] = {
        {0, false, u"Search options: any case, parts of words."},
        {proofing::kFindExactMatch, false, u"Search options: exact case, parts of words."},
        {proofing::kFindWholeWords | proofing::kFindWildcards, true,
         u"Search options: any case, whole words, wildcards, format."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panels::FindOptionsSummary(c.options, c.format),
                  std::u16string(1, hyper::Grey) + c.line + hyper::Grey + u"\r");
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
    // Text typed into a box: the edit part tells the combo box of its change.
    void Type(TComboBox* box, const std::u16string& text) {
        box->SetTextW(text);
        SendMessageW(GetParent(box->Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box->Handle()), CBN_EDITCHANGE),
                     reinterpret_cast<LPARAM>(box->Handle()));
    }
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
    // Before anything is typed the list shows how the page will search and asks for a text.
    const std::u16string summary = panels::FindOptionsSummary(proofing::FindOptions() & ~proofing::kFindBackward, false);
    panels::BuildFindResultsPage(*panel, doc.get());
    EXPECT_EQ(panel->ResultsBox->Text, summary + u"Please specify text to find.");
    Type(panel->FindBox, u"cat");
    // Typing goes on: nothing is collected yet; once it paused for a second the search runs.
    for (int pass = 0; pass < 3; ++pass)
        panels::BuildFindResultsPage(*panel, doc.get());
    EXPECT_TRUE(panel->ResultsOf(*doc).Found.empty());
    panel->Edits.LastEditTick -= proofing::kResultEditPauseMs;
    for (int pass = 0; pass < 5; ++pass)
        panels::BuildFindResultsPage(*panel, doc.get());
    EXPECT_EQ(panel->ResultsLabel->Text(), "Results (3):");
    EXPECT_TRUE(panel->SelectAllBtn->Enabled);
    EXPECT_TRUE(panel->ReplaceAllBtn->Enabled);
    ASSERT_EQ(panel->ResultsOf(*doc).Found.size(), 3u);
    EXPECT_NE(panel->ResultsBox->Text.find(u"3.\u00A0"), std::u16string::npos);
    EXPECT_EQ(panel->ResultsBox->Text.rfind(summary, 0), 0u);
    // Nothing found.
    Type(panel->FindBox, u"dog");
    panel->Edits.LastEditTick -= proofing::kResultEditPauseMs;
    for (int pass = 0; pass < 5; ++pass)
        panels::BuildFindResultsPage(*panel, doc.get());
    EXPECT_EQ(panel->ResultsBox->Text, summary + u"No matches.");
    EXPECT_FALSE(panel->SelectAllBtn->Enabled);
    delete panel;
}

// The page's actions on a document with three matches of "cat".
class FindPageActions : public FindPageBuild {
protected:
    // Counts what the find operations would tell or ask the user.
    struct RecordingUi : proofing::TFindUi {
        int spoken = 0;
        void Information(const std::string&) override { ++spoken; }
        bool Question(const std::string&, int) override {
            ++spoken;
            return true;
        }
    };
    void SetUp() override {
        FindPageBuild::SetUp();
        histories[0] = Options().FindHistory;
        histories[1] = Options().ReplaceHistory;
        const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard one cat, two cats\\par three cat\\par}";
        doc = std::make_unique<model::TDoc>(false);
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        ASSERT_TRUE(files::ReadRtf(open));
        docwindow::SetActiveDocument(doc.get());
        panel = new proofing::TFindPanel(main);
        panel->SetParent(main);
        panel->SetBounds(0, 0, 250, 400);
        panels::ConnectFindPage(*panel);
        gui.RunUntilIdle();
        proofing::FindOperations().SetUi(&ui);
        Type(panel->FindBox, u"cat");
        panel->Edits.LastEditTick -= proofing::kResultEditPauseMs;
        for (int pass = 0; pass < 5; ++pass)
            panels::BuildFindResultsPage(*panel, doc.get());
        ASSERT_EQ(panel->ResultsOf(*doc).Found.size(), 3u);
    }
    void TearDown() override {
        proofing::FreeFindReplaceForm();
        Options().FindHistory = histories[0];
        Options().ReplaceHistory = histories[1];
        proofing::FindOperations().SetUi(nullptr);
        proofing::FindOptions() = 0;
        delete panel;
        FindPageBuild::TearDown();
    }
    std::string Text() {
        model::DocRange all{};
        doc->GetWholeDocumentRange(all);
        std::u16string text;
        doc->GetMultiParagraphText(all, 0, text);
        return WideToUtf8(text);
    }
    // The classes the Find/Replace window is made of.
    static void RegisterWindowClasses() {
        RegisterStdControls();
        RegisterComControls();
        RegisterMenuClasses();
        RegisterPanelClasses();
        RegisterFormClasses();
    }
    static bool Same(const model::DocRange& a, const model::DocRange& b) {
        return model::PositionsEqual(a.start, b.start) && model::PositionsEqual(a.end, b.end);
    }

    std::unique_ptr<model::TDoc> doc;
    proofing::TFindPanel* panel = nullptr;
    RecordingUi ui;
    std::vector<std::u16string> histories[2];
};

// A result chosen in the list is selected as a find's; its replace item replaces that one match
// and nothing else.
TEST_F(FindPageActions, ChoosingAResultSelectsOrReplacesIt) {
    const proofing::TFindResults results = panel->ResultsOf(*doc);
    panels::ChooseFindResult(*panel, *doc, 1, false);
    ASSERT_EQ(doc->selection->Count(), 1);
    EXPECT_TRUE(Same(doc->selection->GetRange(0), results.Found[1]));
    EXPECT_TRUE(doc->selectionFromFind);
    EXPECT_TRUE(Same(doc->lastMatchRange, results.Matches[1]));

    panel->ReplaceBox->SetTextW(u"dog");
    panels::ChooseFindResult(*panel, *doc, 2, true);
    EXPECT_EQ(Text(), "one cat, two cats\r\nthree dog\r\n");
    panels::ChooseFindResult(*panel, *doc, 7, false);  // no such result: nothing happens
    EXPECT_EQ(ui.spoken, 0);
}

// Select All selects every result; Replace All replaces them all without a question or a summary
// and starts the search again.
TEST_F(FindPageActions, SelectAllAndReplaceAll) {
    const std::vector<model::TDoc*> documents = {doc.get()};
    panels::SelectAllFindResults(*panel, documents);
    const proofing::TFindResults& results = panel->ResultsOf(*doc);
    ASSERT_EQ(doc->selection->Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Same(doc->selection->GetRange(i), results.Found[static_cast<std::size_t>(i)])) << i;

    panel->ReplaceBox->SetTextW(u"dog");
    panels::ReplaceAllFindResults(*panel, documents);
    EXPECT_EQ(Text(), "one dog, two dogs\r\nthree dog\r\n");
    EXPECT_EQ(ui.spoken, 0);
    EXPECT_TRUE(panel->CollectedText.empty());
}

// Enter in the find box finds the next match forward whatever the direction, which stays; Enter
// in the replace box keeps its text in the window's history.
TEST_F(FindPageActions, EnterInTheFindBoxFindsForward) {
    proofing::FindOptions() = proofing::kFindBackward;
    doc->SetSelection(0, 5, 0, 5, 0);
    doc->cursor = doc->selection->GetRange(0).start;
    ASSERT_NE(panel->FindBox->EditHandle(), nullptr);
    SendMessageW(panel->FindBox->EditHandle(), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(doc->selection->Count(), 1);
    EXPECT_TRUE(Same(doc->selection->GetRange(0), panel->ResultsOf(*doc).Found[1]));
    EXPECT_EQ(proofing::FindOptions(), proofing::kFindBackward);
    // Enter in the replace box keeps its text in the window's history.
    RegisterWindowClasses();
    proofing::TFindReplaceForm& window = proofing::FindReplaceForm();
    panel->ShowReplace(true);
    panel->ReplaceBox->SetTextW(u"dog");
    ASSERT_NE(panel->ReplaceBox->EditHandle(), nullptr);
    SendMessageW(panel->ReplaceBox->EditHandle(), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_GE(window.ReplaceCmbBx->Items.Count(), 1);
    EXPECT_EQ(window.ReplaceCmbBx->Items.GetWide(0), u"dog");
    // A tab typed into a box becomes "^t" there and in the window's box.
    Type(panel->ReplaceBox, u"a\tb");
    EXPECT_EQ(panel->ReplaceBox->GetTextW(), u"a^tb");
    EXPECT_EQ(window.ReplaceCmbBx->GetTextW(), u"a^tb");
}

// A find text that does not compile is told in the list instead of results; a command that
// turned wildcards on (in the settings) is taken up by the next build.
TEST_F(FindPageActions, AnInvalidPatternIsToldInTheList) {
    const std::int32_t saved = Options().FindTextFlags;
    Options().FindTextFlags = proofing::kFindWildcards;
    Type(panel->FindBox, u"[a");
    panel->Edits.LastEditTick -= proofing::kResultEditPauseMs;
    panels::BuildFindResultsPage(*panel, doc.get());
    Options().FindTextFlags = saved;
    EXPECT_EQ(proofing::FindOptions(), proofing::kFindWildcards);
    EXPECT_NE(WideToUtf8(panel->ResultsBox->Text).find(proofing::kFindPatternInvalid), std::string::npos)
        << WideToUtf8(panel->ResultsBox->Text);
    EXPECT_FALSE(panel->SelectAllBtn->Enabled);
}

// The page's More/Less button presses the window's switch: More shows the replace line, the
// Format boxes and the second symbol button, Less hides them again. A special symbol chosen for
// the find box goes into it and on to the window.
TEST_F(FindPageActions, MoreLessAndTheSpecialSymbols) {
    RegisterWindowClasses();
    proofing::TFindReplaceForm& window = proofing::FindReplaceForm();
    window.SetMore(false);
    panel->ShowReplace(false);
    ASSERT_NE(panel->MoreButton, nullptr);
    for (bool more : {true, false}) {
        SCOPED_TRACE(more);
        panel->ToggleMore();
        EXPECT_EQ(window.More, more);
        EXPECT_EQ(panel->ReplaceShown, more);
        EXPECT_EQ(panel->ReplaceBox->Visible, more);
        EXPECT_EQ(panel->FormatBoxes[0]->Visible, more);
        EXPECT_EQ(panel->SymbolButtons[1]->Visible, more);
        EXPECT_TRUE(panel->SymbolButtons[0]->Visible);
        EXPECT_EQ(panel->MoreButton->Hint, more ? "Less" : "More");
        // An empty find box asks for a text, offering a format pattern with More.
        panel->FindBox->SetTextW(u"");
        panels::BuildFindResultsPage(*panel, doc.get());
        const std::string asked = WideToUtf8(panel->ResultsBox->Text);
        const std::string expected = more ? proofing::kFindSpecifyTextOrFormatBox : proofing::kFindSpecifyText;
        EXPECT_TRUE(asked.ends_with(expected)) << asked;
    }
    panel->FindBox->SetTextW(u"");
    panel->InsertSymbol(0, u"^p");
    EXPECT_EQ(panel->FindBox->GetTextW(), u"^p");
    EXPECT_EQ(window.FindCmbBx->GetTextW(), panel->FindBox->GetTextW());
}

// A document whose header is being edited lists the matches of its main text only; choosing one
// leaves the header.
TEST_F(FindPageBuild, ChoosingAResultLeavesTheHeaderBeingEdited) {
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\header\\pard cat in the header\\par}\\pard one cat\\par}";
    auto doc = std::make_unique<model::TDoc>(false);
    files::OpenContext open(*doc, rtf.data(), rtf.size());
    ASSERT_TRUE(files::ReadRtf(open));
    docwindow::SetActiveDocument(doc.get());
    doc->ToggleHeaderFooterMode(0, 0, nullptr);
    ASSERT_TRUE(doc->IsEditingHeaderFooter());
    auto* panel = new proofing::TFindPanel(main);
    panel->SetParent(main);
    panel->SetBounds(0, 0, 250, 400);
    Type(panel->FindBox, u"cat");
    panel->Edits.LastEditTick -= proofing::kResultEditPauseMs;
    for (int pass = 0; pass < 5; ++pass)
        panels::BuildFindResultsPage(*panel, doc.get());
    ASSERT_EQ(panel->ResultsOf(*doc).Found.size(), 1u);
    panels::ChooseFindResult(*panel, *doc, 0, false);
    EXPECT_FALSE(doc->IsEditingHeaderFooter());
    EXPECT_EQ(doc->selection->GetRange(0).start.paragraph, 0);
    EXPECT_EQ(doc->selection->GetRange(0).start.offset, 4);
    delete panel;
}

// Results of a document edited since they were collected are dropped once the edits paused, and
// a click meanwhile selects nothing.
TEST_F(FindPageActions, AnEditedDocumentIsSearchedAgain) {
    proofing::TFindOperations& operations = proofing::FindOperations();
    operations.FindText = u"cat";
    operations.ReplaceText = u"kitten";
    operations.SetupSearchScope(*doc);
    operations.FindAll(*doc, true, true);
    panels::BuildFindResultsPage(*panel, doc.get());
    EXPECT_NE(panel->Edits.LastEditTick, 0u);
    panels::ChooseFindResult(*panel, *doc, 0, false);
    EXPECT_FALSE(doc->selectionFromFind);
    panel->Edits.LastEditTick -= proofing::kResultEditPauseMs;
    for (int pass = 0; pass < 3; ++pass)
        panels::BuildFindResultsPage(*panel, doc.get());
    const std::u16string text = panel->ResultsBox->Text;
    EXPECT_EQ(text.substr(text.size() - 11), u"No matches.");
}

// Texts typed in the Find/Replace window stay there when the histories it grew reach the page:
// the page put its own older texts back into the window (after a Replace All of "fox" by "cat"
// the window showed the page's "The" and an empty replacement).
TEST_F(FindPageActions, TheWindowsTextsSurviveItsHistoriesReachingThePage) {
    RegisterWindowClasses();
    proofing::TFindReplaceForm& window = proofing::FindReplaceForm();
    window.FindCmbBx->SetTextW(u"fox");
    window.ReplaceCmbBx->SetTextW(u"cat");
    // The page still holds its older text ("cat"), as when the window is typed in while shown.
    window.AddToHistory(0, u"fox");
    window.AddToHistory(1, u"cat");
    panel->CopyHistories();
    EXPECT_EQ(window.FindCmbBx->GetTextW(), u"fox");
    EXPECT_EQ(window.ReplaceCmbBx->GetTextW(), u"cat");
    EXPECT_EQ(panel->FindBox->GetTextW(), u"fox");
    EXPECT_EQ(panel->ReplaceBox->GetTextW(), u"cat");
}

// A saved search chosen from the page's options menu fills the page's boxes, and the page
// searches for its text.
TEST_F(FindPageActions, AChosenSavedSearchFillsThePage) {
    RegisterWindowClasses();
    const std::string savedValue = Options().SavedSearches;
    proofing::TSavedSearch search;
    search.Name = u"Dogs";
    search.FindText = u"two";
    search.ReplaceText = u"three";
    search.MoreShown = true;
    proofing::SavedSearches().clear();
    proofing::AddSavedSearch(search);
    proofing::FindReplaceForm().ApplySavedSearch(0);
    panel->Edits.LastEditTick = 0;
    panels::BuildFindResultsPage(*panel, doc.get());
    panel->Edits.LastEditTick = 0;
    for (int pass = 0; pass < 5; ++pass)
        panels::BuildFindResultsPage(*panel, doc.get());
    EXPECT_EQ(panel->FindBox->GetTextW(), u"two");
    EXPECT_EQ(panel->ReplaceBox->GetTextW(), u"three");
    EXPECT_EQ(panel->ResultsOf(*doc).Found.size(), 1u);
    proofing::SavedSearches().clear();
    Options().SavedSearches = savedValue;
}

}  // namespace
