// The Sections page: the summary text of a section with its link tags, the list's selection
// rules, and the links that change the document as one undo step each.
#include "panels/Sections.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../files/RtfTestSupport.h"
#include "../framework/ShownMainForm.h"
#include "commands/Command.h"
#include "docwindow/ActiveDocument.h"
#include "editing/PageSettings.h"
#include "editing/SectionNoteEditing.h"
#include "editing/UndoHistory.h"
#include "files/OpenContext.h"
#include "files/RtfReader.h"
#include "framework/App.h"
#include "framework/Forms.h"
#include "framework/HyperBox.h"
#include "platform/testing/GuiHarness.h"
#include "framework/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Section.h"
#include "panels/PanelPages.h"
#include "SavedBoardOptions.h"
#include "shell/Options.h"
#include "shell/Units.h"

namespace {

using panels_tests::SavedBoardOptions;

// The box's codes as readable tokens: [tag:text] links, *bold*, ~grey~, (-) (+) glyphs,
// [x] [ ] check boxes, "---" rules, "\n" line breaks.
std::string Tokens(const std::u16string& text) {
    std::string out;
    bool inLink = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
            case hyper::Link:
                if (inLink) {
                    out += "]";
                    inLink = false;
                } else {
                    inLink = true;
                    out += "[";
                    std::size_t j = i + 2;
                    while (j < text.size() && text[j] != hyper::IdEnd)
                        out += static_cast<char>(text[j++]);
                    out += ":";
                    i = j;
                }
                break;
            case hyper::Bold: out += "*"; break;
            case hyper::Grey: out += "~"; break;
            case hyper::LineEnd: out += "\n"; break;
            case hyper::Rule: out += "---"; break;
            case hyper::Expand: out += "(-)"; break;
            case hyper::Collapse: out += "(+)"; break;
            case hyper::Checked: out += "[x]"; break;
            case hyper::Unchecked: out += "[ ]"; break;
            default: out += WideToUtf8(std::u16string(1, c)); break;
        }
    }
    return out;
}

// Two A4 sections: the first with a blank own header and a continuous break after it, the
// second with a footnote and an endnote.
const char kTwoSections[] =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt1440\\margb1440"
    "\\sectd{\\header\\pard\\par}\\pard One\\par\\sect"
    "\\sectd\\sbknone\\pard Two{\\chftn{\\footnote\\pard{\\chftn} foot\\par}}"
    " and{\\chftn{\\footnote\\ftnalt\\pard{\\chftn} end\\par}}\\par}";

class SectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved.Take();
        savedUnit = MeasurementUnit();
        SetMeasurementUnit(1);  // inches
        commands::CreateCommandManager();
    }
    void TearDown() override {
        docwindow::SetActiveDocument(nullptr);
        commands::DestroyCommandManager();
        SetMeasurementUnit(savedUnit);
        saved.Restore();
    }
    std::unique_ptr<model::TDoc> Read(const std::string& rtf) {
        auto doc = std::make_unique<model::TDoc>(false);
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        EXPECT_TRUE(files::ReadRtf(open));
        doc->RebuildSectionRanges();
        return doc;
    }
    SavedBoardOptions saved;
    int savedUnit = 0;
    rtf_testing::FixedFonts fonts;
};

TEST_F(SectionsTest, TheSummaryOfASecondSectionAfterAContinuousBreak) {
    auto doc = Read(kTwoSections);
    ASSERT_EQ(doc->SectionCount(), 2);
    const std::string summary = Tokens(panels::BuildSectionSummary(*doc, 1, 127));
    const std::string rule = "\n\n---\n";
    EXPECT_EQ(summary,
              "\n[0:(-)]*[0:Breaks]:*\n"
              "\n[7:Continuous section break] before." +
                  rule +
                  "[1:(-)]*[1:Page Settings]:*\n"
                  "\nPaper format: A4 sheet, 210 x 297 mm, portrait orientation. [10:Change...]"
                  "\n\nMargins: left 1\", top 1\", right 1\", bottom 1\", header 0.5\", footer 0.5\". [11:Change...]"
                  "\n\n*Note:* The above settings are those of Section 2. Even so, the pages of Section 2 currently "
                  "display with the margins and page format of [46:Section 1]. This is because Section 2 is separated "
                  "from [46:Section 1] by *continuous* section break(s). If you want the Section 2 pages to display "
                  "with their own individual settings, you need to change the type of section break separating "
                  "Section 2 from [46:Section 1].\n[7:Click here to change break type.]"
                  "\n\n[12:[ ]] Mirror margins in all the document sections" +
                  rule +
                  "[2:(-)]*[2:Column Settings]:*\n\n1 column. [9:Change...]" + rule +
                  "[3:(-)]*[3:Page Numbering]:*\n"
                  "\nDefault number format: 1, 2, 3, 4, 5, ...; numbering continues from previous section. "
                  "[16:Change...]" +
                  rule + "[4:(-)]*[4:Line Numbers]:*\n\nNo line numbers. [17:Change...]" + rule +
                  "[5:(-)]*[5:Headers/Footers]:*\n"
                  "\nThe document pages of Section 2 use headers and footers of previous section because Section 2 "
                  "is separated from previous section by a *Continuous* Section Break."
                  "\n\n[43:[ ]] Different headers/footers on odd and even pages in all the document sections" +
                  rule +
                  "[6:(-)]*[6:Footnotes/Endnotes]:*\n"
                  "\nFootnote location: bottom of page; number format: 1, 2, 3, 4, ...; footnote numbering starts "
                  "at: 1; numbering continues from previous section. [44:Change...]"
                  "\n\nEndnote location: end of document; number format: i, ii, iii, iv, ...; endnote numbering "
                  "starts at: i; numbering continues from previous section. [45:Change...]"
                  "\n\n[13:[x]] Suppress endnotes"
                  "\n\n[14:[x]] Footnote separators in all the document sections"
                  "\n\n[15:[x]] Endnote separators in all the document sections\n\n");
    // The first section: only the break after it, and its blank own header offers "Create".
    const std::string first = Tokens(panels::BuildSectionSummary(*doc, 0, 127));
    EXPECT_NE(first.find("[0:Breaks]:*\n\n[8:Continuous section break] after.\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("before."), std::string::npos);
    EXPECT_NE(first.find("\nNo own Odd Page header. [22:Create]\n"), std::string::npos) << first;
    EXPECT_NE(first.find("[42:[ ]] Different header and footer on the first page of Section 1"), std::string::npos);
}

TEST_F(SectionsTest, OneSectionHasNoBreaksAndCollapsedCategoriesShowOnlyTheirHeaders) {
    auto doc = Read("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard One\\par}");
    const std::string expanded = Tokens(panels::BuildSectionSummary(*doc, 0, 127));
    EXPECT_EQ(expanded.find("Breaks"), std::string::npos);
    EXPECT_NE(expanded.find("\n[1:(-)]*[1:Page Settings]:*\n"), std::string::npos) << expanded;
    const std::string collapsed = Tokens(panels::BuildSectionSummary(*doc, 0, 0));
    EXPECT_EQ(collapsed,
              "\n[1:(+)]*[1:Page Settings]*"
              "\n\n---\n[2:(+)]*[2:Column Settings]*"
              "\n\n---\n[3:(+)]*[3:Page Numbering]*"
              "\n\n---\n[4:(+)]*[4:Line Numbers]*"
              "\n\n---\n[5:(+)]*[5:Headers/Footers]*"
              "\n\n---\n[6:(+)]*[6:Footnotes/Endnotes]*\n\n");
}

TEST_F(SectionsTest, TheListFollowsTheCaretUntilARowIsHighlightedAndSeveralSectionsSelectNone) {
    testing_support::GuiHarness gui;
    auto app = std::make_unique<TApp>();
    auto* main = new TForm(nullptr);
    main->SetBounds(0, 0, 300, 600);
    app->MainWindowForm = main;
    main->Show();
    auto doc = Read(kTwoSections);
    docwindow::SetActiveDocument(doc.get());
    auto* panel = new panels::TSectionPanel(main);
    panel->SetParent(main);
    panel->SetBounds(0, 0, 250, 500);
    gui.RunUntilIdle();
    // The caret in the second section.
    doc->cursor.paragraph = doc->Section(1)->firstParagraph;
    panels::BuildSectionsPage(*panel, doc.get());
    ASSERT_EQ(panel->List->Items.Count(), 2);
    EXPECT_EQ(panel->List->GetItemIndex(), 1);
    // Refreshing without a change refills nothing.
    const int refills = panel->RefillCount;
    panels::BuildSectionsPage(*panel, doc.get());
    EXPECT_EQ(panel->RefillCount, refills);
    // A highlighted row is remembered: the caret no longer decides.
    panel->List->SetItemIndex(0);
    panel->List->OnClick(panel->List);
    panels::BuildSectionsPage(*panel, doc.get());
    EXPECT_EQ(panel->List->GetItemIndex(), 0);
    EXPECT_NE(panel->Summary->Text.find(u"after."), std::u16string::npos);
    // A second document whose selection spans both sections selects no row.
    auto other = Read(kTwoSections);
    other->SetSelection(0, 0, 0, 1, other->ParagraphCount() - 1);
    panels::BuildSectionsPage(*panel, other.get());
    EXPECT_EQ(panel->List->GetItemIndex(), -1);
    EXPECT_EQ(panel->Summary->Text, std::u16string(1, hyper::Grey) + u"<No section selected>" + hyper::Grey);
    docwindow::SetActiveDocument(nullptr);
    delete main;
}

// Stands in for the page dialogs: records what it was opened with and answers as scripted.
class ScriptedDialogs : public panels::SectionDialogs {
public:
    bool PageSettings(model::TDoc&, model::PageSetup& setup, int page, int& applyTo) override {
        openedPage = page;
        openedApplyTo = applyTo;
        if (ok)
            setup.leftMargin = 2880;
        return ok;
    }
    int openedPage = -1, openedApplyTo = -1;
    bool ok = true;
};

TEST_F(SectionsTest, LinksChangeTheHighlightedSectionInOneUndoStep) {
    editing::InstallPageSettings();
    testing_support::GuiHarness gui;
    auto app = std::make_unique<TApp>();
    auto* main = new TForm(nullptr);
    main->SetBounds(0, 0, 300, 600);
    app->MainWindowForm = main;
    main->Show();
    auto doc = std::make_unique<model::TDoc>(false);
    {
        const std::string rtf = kTwoSections;
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        ASSERT_TRUE(files::ReadRtf(open));
    }
    doc->RebuildSectionRanges();
    auto* panel = new panels::TSectionPanel(main);
    panel->SetParent(main);
    panels::ViewOf(*doc).section = doc->Section(1);
    panels::BuildSectionsPage(*panel, doc.get());
    ASSERT_EQ(panel->List->GetItemIndex(), 1);
    const int before = editing::OperationCount(*doc);
    const model::PageSetup first = doc->Section(0)->pageSetup;
    // Toggles: one step of the sections kind each.
    struct Toggle {
        int tag;
        std::uint8_t model::PageSetup::*flag;
    } toggles[] = {{12, &model::PageSetup::mirrorMargins}, {42, &model::PageSetup::firstPage},
                   {43, &model::PageSetup::oddAndEven}};
    int steps = before;
    for (const Toggle& t : toggles) {
        const std::uint8_t was = doc->Section(1)->pageSetup.*(t.flag);
        panels::SectionLinkAction(*panel, *doc, t.tag);
        EXPECT_NE(doc->Section(1)->pageSetup.*(t.flag), was) << t.tag;
        ASSERT_EQ(editing::OperationCount(*doc), ++steps) << t.tag;
        EXPECT_EQ(editing::LastOperation(*doc)->kind, editing::OperationKind::FormatSections) << t.tag;
    }
    // The margins link: the dialog on its "Margins" page for this section; OK changes only it.
    ScriptedDialogs dialogs;
    panels::SetSectionDialogs(&dialogs);
    panels::SectionLinkAction(*panel, *doc, 11);
    EXPECT_EQ(dialogs.openedPage, 0);
    EXPECT_EQ(dialogs.openedApplyTo, model::ApplyTo::ThisSection);
    EXPECT_EQ(doc->Section(1)->pageSetup.leftMargin, 2880);
    EXPECT_EQ(doc->Section(0)->pageSetup.leftMargin, first.leftMargin);
    EXPECT_EQ(editing::OperationCount(*doc), ++steps);
    // Cancelled: nothing changes.
    dialogs.ok = false;
    panels::SectionLinkAction(*panel, *doc, 10);
    EXPECT_EQ(dialogs.openedPage, 1);
    EXPECT_EQ(editing::OperationCount(*doc), steps);
    panels::SetSectionDialogs(nullptr);
    // A section link only highlights that section.
    panels::SectionLinkAction(*panel, *doc, panels::kSectionLinkBase);
    EXPECT_EQ(panels::ViewOf(*doc).section, doc->Section(0));
    EXPECT_EQ(editing::OperationCount(*doc), steps);
    delete main;
}

TEST(SectionLinks, CursorsAndHints) {
    struct Case {
        int tag, cursor;
        const char* hint;
    } cases[] = {
        {0, 1, ""},
        {7, 20, "Click to change break type"},
        {12, 1, ""},
        {18, 20, "Click to create header for highlighted section"},
        {29, 20, "Click to delete footer"},  // kind 2, delete
        {43, 1, ""},
        {45, 20, "Click to change the footnote/endnote options"},
        {48, 20, "Click to highlight Section 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panels::SectionLinkCursor(c.tag), c.cursor) << c.tag;
        EXPECT_EQ(panels::SectionLinkHint(c.tag), c.hint) << c.tag;
    }
}

}  // namespace
