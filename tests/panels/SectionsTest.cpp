// The Sections page: the summary text of a section with its link tags, the list's selection
// rules, and the links that change the document as one undo step each.
#include "panels/Sections.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../files/RtfTestSupport.h"
#include "../framework/ShownMainForm.h"
#include "commands/Command.h"
#include "commands/CommandPorts.h"
#include "docwindow/ActiveDocument.h"
#include "editing/sections/PageSettings.h"
#include "editing/Paste.h"
#include "editing/sections/SectionNoteEditing.h"
#include "editing/UndoHistory.h"
#include "files/OpenContext.h"
#include "files/PasteTransfer.h"
#include "files/RtfReader.h"
#include "framework/App.h"
#include "framework/forms/Forms.h"
#include "framework/forms/Hints.h"
#include "framework/controls/HyperBox.h"
#include "framework/forms/MessageDialogs.h"
#include "layout/Pagination.h"
#include "layout/ParLines.h"
#include "platform/testing/GuiHarness.h"
#include "framework/controls/StdCtrls.h"
#include "framework/Utf8.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Section.h"
#include "panels/PanelPages.h"
#include "SavedBoardOptions.h"
#include "shell/settings/Options.h"
#include "framework/base/Units.h"

namespace {

using panels_tests::SavedBoardOptions;

// The box's codes as readable tokens: [tag:text] links, *bold*, ~grey~, (-) (+) glyphs,
// [x] [ ] check boxes, "---" rules, "\n" line breaks.
std::string SectionTokens(const std::u16string& text) {
    // The result is built in one pass: each code becomes a fixed token, other characters pass
    // through as UTF-8, so an expected summary can be written as a plain string.
    std::string out;
    // The same code both opens and closes a link, so this flag decides which bracket is due.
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
                    // The tag id starts two places after the link code and runs up to IdEnd. With
                    // the code at index 0 and the id "10" at 2 and 3, IdEnd is at 4 and the output
                    // is "[10:".
                    std::size_t j = i + 2;
                    // The bound on the size ends the scan when IdEnd is missing; the outer loop
                    // then stops too.
                    while (j < text.size() && text[j] != hyper::IdEnd)
                        out += static_cast<char>(text[j++]);
                    out += ":";
                    // Leaves i on IdEnd, which the loop's own increment steps over, so the link's
                    // text comes next.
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
            // Converts one UTF-16 unit at a time, which is enough for characters such as the
            // no-break space in "View / Edit".
            default: out += WideToUtf8(std::u16string(1, c)); break;
        }
    }
    // A link that is still open here gets no "]", so a lost end code shows up as a difference from
    // the expected text.
    return out;
}

// Two A4 sections: the first with a blank own header and a continuous break after it, the
// second with a footnote and an endnote.
const char kTwoSections[] =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt1440\\margb1440"
    "\\sectd{\\header\\pard\\par}\\pard One\\par\\sect"
    "\\sectd\\sbknone\\pard Two{\\chftn{\\footnote\\pard{\\chftn} foot\\par}}"
    " and{\\chftn{\\footnote\\ftnalt\\pard{\\chftn} end\\par}}\\par}";

// Brings the shared state these tests depend on to known values and puts it back afterwards: the
// Control Board options, the measurement unit, the command manager and the active document.
// SectionLinksTest builds on it, calling this SetUp first and this TearDown last.
class SectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Take both saves the options and resets them, so it must run once per Restore; a second
        // Take in between would save the reset values as if they were the user's.
        saved.Take();
        savedUnit = MeasurementUnit();
        // The expected summaries print margins as 1" and 0.5", so the unit may not depend on what
        // was set before.
        SetMeasurementUnit(1);  // inches
        commands::CreateCommandManager();
    }
    void TearDown() override {
        // The active document goes first, while the command manager still exists; the tests own
        // their documents in locals, which have ended by now.
        docwindow::SetActiveDocument(nullptr);
        commands::DestroyCommandManager();
        SetMeasurementUnit(savedUnit);
        saved.Restore();
    }
    // Reads RTF held in memory into a new document that the caller owns. A failed read is reported
    // but does not end the test, which is why callers go on to check the section count or the
    // texts they need.
    std::unique_ptr<model::TDoc> Read(const std::string& rtf) {
        auto doc = std::make_unique<model::TDoc>(false);
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        EXPECT_TRUE(files::ReadRtf(open));
        // The tests use the sections' firstParagraph and lastParagraph, so the ranges are rebuilt
        // before the document is handed out.
        doc->RebuildSectionRanges();
        return doc;
    }
    SavedBoardOptions saved;
    int savedUnit = 0;
    // As a member it is constructed before SetUp and destroyed after TearDown, so it covers all
    // reading and layout in a test.
    rtf_testing::FixedFonts fonts;
};

// Pins the full text for a section that begins with \sbknone. It shares a page with Section 1, so
// the summary has to explain whose margins and headers the page shows instead of offering header
// links.
TEST_F(SectionsTest, TheSummaryOfASecondSectionAfterAContinuousBreak) {
    auto doc = Read(kTwoSections);
    ASSERT_EQ(doc->SectionCount(), 2);
    // The section index counts from 0, so 1 is "Section 2". The mask 127 has bits 0 to 6 set, one
    // for each category tag 0 to 6, and so expands them all.
    const std::string summary = SectionTokens(panels::BuildSectionSummary(*doc, 1, 127));
    // What stands between two categories: the end of the last line, a blank line, then the rule on
    // a line of its own.
    const std::string rule = "\n\n---\n";
    // The sizes come from the RTF in twips, 1440 to the inch: 1440 gives 1", and 11906 x 16838
    // gives 210 x 297 mm. The RTF sets no header or footer distance, so 0.5" is the default. Tag
    // 46 is the link to Section 1.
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
    const std::string first = SectionTokens(panels::BuildSectionSummary(*doc, 0, 127));
    // The break is stored with the section it introduces, yet it is shown from both sides: tag 7
    // for the one before a section, tag 8 for the one after it.
    EXPECT_NE(first.find("[0:Breaks]:*\n\n[8:Continuous section break] after.\n"), std::string::npos) << first;
    // Nothing precedes the first section, so the wording for a break before it may not appear at
    // all.
    EXPECT_EQ(first.find("before."), std::string::npos);
    EXPECT_NE(first.find("\nNo own Odd Page header. [22:Create]\n"), std::string::npos) << first;
    // This check box is offered here but is absent from the text of Section 2, which starts no
    // page of its own.
    EXPECT_NE(first.find("[42:[ ]] Different header and footer on the first page of Section 1"), std::string::npos);
}

// Covers the two ways a category gets shorter: Breaks disappears when there is only one section,
// while the others shrink to their heading when their bit in the mask is 0.
TEST_F(SectionsTest, OneSectionHasNoBreaksAndCollapsedCategoriesShowOnlyTheirHeaders) {
    auto doc = Read("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard One\\par}");
    const std::string expanded = SectionTokens(panels::BuildSectionSummary(*doc, 0, 127));
    // Category 0 is left out even though its bit is set in 127, and the text then starts with
    // category 1.
    EXPECT_EQ(expanded.find("Breaks"), std::string::npos);
    EXPECT_NE(expanded.find("\n[1:(-)]*[1:Page Settings]:*\n"), std::string::npos) << expanded;
    const std::string collapsed = SectionTokens(panels::BuildSectionSummary(*doc, 0, 0));
    // A collapsed heading has the (+) glyph and loses its colon; the rules between headings stay,
    // and the text still ends with a blank line.
    EXPECT_EQ(collapsed,
              "\n[1:(+)]*[1:Page Settings]*"
              "\n\n---\n[2:(+)]*[2:Column Settings]*"
              "\n\n---\n[3:(+)]*[3:Page Numbering]*"
              "\n\n---\n[4:(+)]*[4:Line Numbers]*"
              "\n\n---\n[5:(+)]*[5:Headers/Footers]*"
              "\n\n---\n[6:(+)]*[6:Footnotes/Endnotes]*\n\n");
}

// Follows the order in which the page picks a row: a remembered click first, then the caret, and
// no row when the selection covers more than one section.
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
    // No row has been clicked for this document yet, so the caret's paragraph decides, which gives
    // row 1.
    panels::BuildSectionsPage(*panel, doc.get());
    ASSERT_EQ(panel->List->Items.Count(), 2);
    EXPECT_EQ(panel->List->GetItemIndex(), 1);
    // Refreshing without a change refills nothing.
    const int refills = panel->RefillCount;
    // The refill counter shows what the list's contents cannot: that a second build with the same
    // document leaves the filled list alone.
    panels::BuildSectionsPage(*panel, doc.get());
    EXPECT_EQ(panel->RefillCount, refills);
    // A highlighted row is remembered: the caret no longer decides.
    panel->List->SetItemIndex(0);
    // The handler is called directly in place of a mouse click. The caret is still in the second
    // section, so row 0 can only survive the rebuild if the click was remembered.
    panel->List->OnClick(panel->List);
    panels::BuildSectionsPage(*panel, doc.get());
    EXPECT_EQ(panel->List->GetItemIndex(), 0);
    // Only the first section has a break after it, so this word proves that the summary moved
    // along with the row.
    EXPECT_NE(panel->Summary->Text.find(u"after."), std::u16string::npos);
    // A second document whose selection spans both sections selects no row.
    auto other = Read(kTwoSections);
    // The remembered section belongs to the first document's view. This document has none, so its
    // selection decides, and it reaches to the last paragraph.
    other->SetSelection(0, 0, 0, 1, other->ParagraphCount() - 1);
    panels::BuildSectionsPage(*panel, other.get());
    EXPECT_EQ(panel->List->GetItemIndex(), -1);
    // The raw text is compared, codes included, so the placeholder has to be switched to grey and
    // back again.
    EXPECT_EQ(panel->Summary->Text, std::u16string(1, hyper::Grey) + u"<No section selected>" + hyper::Grey);
    docwindow::SetActiveDocument(nullptr);
    // Deleting the form here, before the locals end, takes the panel down while both documents it
    // has shown still exist.
    delete main;
}

// Stands in for the page dialogs: records what it was opened with and answers as scripted.
class ScriptedDialogs : public panels::SectionDialogs {
public:
    // Records the values the link passes in before changing any of them. Only a confirmed dialog
    // writes to the setup, setting a left margin of 2880 twips, or 2", which differs from the 1440
    // in the RTF.
    bool PageSettings(model::TDoc&, model::PageSetup& setup, int page, int& applyTo) override {
        openedPage = page;
        openedApplyTo = applyTo;
        if (ok)
            setup.leftMargin = 2880;
        return ok;
    }
    // Starts at -1 because 0 is a real page number, the one the margins link asks for; a dialog
    // that was never opened cannot pass for it.
    int openedPage = -1, openedApplyTo = -1;
    bool ok = true;
};

// Drives the links through SectionLinkAction and counts the undo history after each, since a link
// must add exactly one step, or none when it is cancelled or only moves the highlight.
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
        // The open context is given this string's bytes, so the string is a named local declared
        // before it; the block ends both before the document is used.
        const std::string rtf = kTwoSections;
        files::OpenContext open(*doc, rtf.data(), rtf.size());
        // Unlike Read, a failure here ends the test at once.
        ASSERT_TRUE(files::ReadRtf(open));
    }
    doc->RebuildSectionRanges();
    auto* panel = new panels::TSectionPanel(main);
    panel->SetParent(main);
    // Sets the highlighted section directly, as a click on its row would, so the links act on
    // Section 2 wherever the caret is.
    panels::ViewOf(*doc).section = doc->Section(1);
    panels::BuildSectionsPage(*panel, doc.get());
    ASSERT_EQ(panel->List->GetItemIndex(), 1);
    const int before = editing::OperationCount(*doc);
    // A copy, not a reference, so that the later comparison is with the margins from before any
    // link was used.
    const model::PageSetup first = doc->Section(0)->pageSetup;
    // Toggles: one step of the sections kind each.
    struct Toggle {
        int tag;
        // A pointer to member lets one loop check three different flags of the page setup.
        std::uint8_t model::PageSetup::*flag;
    } toggles[] = {{12, &model::PageSetup::mirrorMargins}, {42, &model::PageSetup::firstPage},
                   {43, &model::PageSetup::oddAndEven}};
    int steps = before;
    for (const Toggle& t : toggles) {
        const std::uint8_t was = doc->Section(1)->pageSetup.*(t.flag);
        panels::SectionLinkAction(*panel, *doc, t.tag);
        // Compared with the value read just before, so the test holds whichever way the flag
        // started.
        EXPECT_NE(doc->Section(1)->pageSetup.*(t.flag), was) << t.tag;
        // The expected count rises inside the check, so each toggle must add exactly one
        // operation. A mismatch ends the test, as the later counts would all be off too.
        ASSERT_EQ(editing::OperationCount(*doc), ++steps) << t.tag;
        EXPECT_EQ(editing::LastOperation(*doc)->kind, editing::OperationKind::FormatSections) << t.tag;
    }
    // The margins link: the dialog on its "Margins" page for this section; OK changes only it.
    ScriptedDialogs dialogs;
    // The port keeps a pointer to a local object, so it has to be set back to nullptr before the
    // test ends.
    panels::SetSectionDialogs(&dialogs);
    panels::SectionLinkAction(*panel, *doc, 11);
    EXPECT_EQ(dialogs.openedPage, 0);
    // The scope is filled in before the dialog opens; the scripted dialog leaves it as it is, so
    // OK applies to this section alone.
    EXPECT_EQ(dialogs.openedApplyTo, model::ApplyTo::ThisSection);
    EXPECT_EQ(doc->Section(1)->pageSetup.leftMargin, 2880);
    EXPECT_EQ(doc->Section(0)->pageSetup.leftMargin, first.leftMargin);
    EXPECT_EQ(editing::OperationCount(*doc), ++steps);
    // Cancelled: nothing changes.
    dialogs.ok = false;
    // The paper format link opens the same dialog on page 1, where the margins link uses page 0.
    // The answer is now false, so the count must stay where it was.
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

// The page on a shown main window with the document active, layout and the RTF copies of stories
// installed, and every message box answered from a script (No when it runs out) and recorded.
class SectionLinksTest : public SectionsTest {
protected:
    // The base class runs first, so the command manager and the reset options are there before the
    // window and panel are made.
    void SetUp() override {
        SectionsTest::SetUp();
        layout::InstallParagraphLineHooks();
        layout::InstallPaginationHooks();
        files::InstallPasteTransfer();
        editing::InstallPageSettings();
        // Stands in for every message box, so no test waits for a user. It captures this, and
        // TearDown therefore has to remove it before the fixture is destroyed.
        MessageDlgHook = [this](const TMessageDlgInfo& info) -> std::optional<int> {
            messages.push_back(info.Text);
            optional.push_back(info.OptionalMessage);
            // With no answer left the box returns 7, No, so a test that scripts nothing declines
            // each question.
            if (answers.empty())
                return 7;
            const int answer = answers.front();
            // Answers are used up from the front, in the order in which the boxes appear.
            answers.erase(answers.begin());
            return answer;
        };
        app = std::make_unique<TApp>();
        main = new TForm(nullptr);
        main->SetBounds(0, 0, 300, 600);
        app->MainWindowForm = main;
        main->Show();
        panel = new panels::TSectionPanel(main);
        panel->SetParent(main);
        panel->SetBounds(0, 0, 250, 500);
    }
    void TearDown() override {
        docwindow::SetActiveDocument(nullptr);
        // The form goes before the application object that refers to it, and after the active
        // document has been cleared.
        delete main;
        app.reset();
        MessageDlgHook = nullptr;
        editing::SetPasteTransfer(nullptr);
        // Comes last, undoing the base's SetUp once the window and the hooks set above are gone.
        SectionsTest::TearDown();
    }
    // The document read, active, in Print Layout view, with section `row` highlighted.
    std::unique_ptr<model::TDoc> Open(const std::string& rtf, int row) {
        auto doc = Read(rtf);
        doc->viewMode = 0;
        docwindow::SetActiveDocument(doc.get());
        // Set before the page is built, so the list selects this section and not the one with the
        // caret.
        panels::ViewOf(*doc).section = doc->Section(row);
        panels::BuildSectionsPage(*panel, doc.get());
        EXPECT_EQ(panel->List->GetItemIndex(), row);
        // The caller has to keep the result for as long as it clicks links, because the active
        // document is only a pointer to it.
        return doc;
    }
    std::string Summary(model::TDoc& doc, int row) {
        // Which header a page uses is known only once all pages are laid out, and the notes in the
        // summary depend on that.
        doc.CompletePagination();
        return SectionTokens(panels::BuildSectionSummary(doc, row, 127));
    }
    testing_support::GuiHarness gui;
    std::unique_ptr<TApp> app;
    TForm* main = nullptr;
    panels::TSectionPanel* panel = nullptr;
    // Runs parallel to the optional message numbers: entry i of both lists describes the same box.
    std::vector<std::string> messages;
    std::vector<std::uint8_t> optional;
    // Button codes still to be given, first one next: 6 is Yes, 7 is No.
    std::vector<int> answers;
};

// The text of a header or footer story, paragraphs joined by "|"; "(none)" without one.
std::string StoryText(model::TDoc& doc, std::uint32_t object) {
    int first = 0, last = 0;
    // Object 0 means that the slot has no story; an object without a range is reported the same
    // way.
    if (!object || !doc.GetHeaderFooterRange(object, first, last))
        return "(none)";
    std::string text;
    for (int p = first; p <= last; ++p) {
        std::u16string line;
        // The end stops one short of the paragraph's length to leave out its mark: "Top text" has
        // length 9 with the mark, so the range ends at 8. The max keeps the end from falling below
        // 0.
        doc.GetRangeTextW(model::DocRange{{p, 0, 0, 0}, {p, std::max(0, doc.ParLength(p) - 1), 0, 0}}, 0, line);
        text += (p > first ? "|" : "") + WideToUtf8(line);
    }
    return text;
}

// Two sections on a page each, odd and even pages alike; the first has a header for every page
// and a First Page header that no page shows (its section has no first-page headers).
const char kHeaded[] =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt1440\\margb1440"
    "\\sectd{\\header\\pard Top text\\par}{\\headerf\\pard First\\par}\\pard One\\par\\sect"
    "\\sectd\\sbkpage\\pard Two\\par}";

// Takes one header slot of Section 2 from inherited to own and back to inherited, then undoes the
// deletion, checking the story, the link offered and the undo count at each stage.
TEST_F(SectionLinksTest, HeaderLinksAskFirstCopyTheInheritedHeaderAndDeleteItInOneStepEach) {
    auto doc = Open(kHeaded, 1);
    model::TSection& second = *doc->Section(1);
    const std::uint32_t top = doc->Section(0)->headerFooter[model::HeaderSlot::Header];
    ASSERT_EQ(StoryText(*doc, top), "Top text");
    ASSERT_NE(Summary(*doc, 1).find("The Odd pages of Section 2 are currently using the Odd Page header of "
                                    "[46:Section 1]. [24:Create own Odd Page header for Section 2]."),
              std::string::npos);
    THintInfo hint;
    ASSERT_TRUE(panel->Summary->OnLinkHint);
    // The hint handler is called directly with the tag, so no mouse movement is needed.
    panel->Summary->OnLinkHint(hint, 24, 0);
    EXPECT_EQ(hint.Text, "Click to create own header for highlighted section");
    const int before = editing::OperationCount(*doc);

    // An Even Page header while odd and even pages are alike: asked first; No changes nothing.
    panel->LinkClick(18);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"All the document sections have different headers/footers on odd and even "
                               "pages\""),
              std::string::npos);
    EXPECT_EQ(second.headerFooter[model::HeaderSlot::EvenHeader], 0u);
    EXPECT_EQ(second.pageSetup.oddAndEven, 0);
    EXPECT_EQ(editing::OperationCount(*doc), before);

    // "Create own": a copy of the inherited header, edited at once on the section's page.
    panel->LinkClick(24);
    const std::uint32_t own = second.headerFooter[model::HeaderSlot::Header];
    ASSERT_NE(own, 0u);
    // A different object from the inherited one: were it shared, editing Section 2's header would
    // change Section 1's as well.
    ASSERT_NE(own, top);
    EXPECT_EQ(StoryText(*doc, own), "Top text");
    EXPECT_EQ(StoryText(*doc, top), "Top text");
    ASSERT_EQ(editing::OperationCount(*doc), before + 1);
    EXPECT_EQ(editing::LastOperation(*doc)->kind, editing::OperationKind::FormatSections);
    // A document without a window is laid out again only when asked; "View / Edit" then
    // edits it on the section's page.
    doc->ResetPageLayout();
    panel->LinkClick(23);
    EXPECT_EQ(doc->editedHeaderFooter, own);
    // Each section has a page of its own here, so the edited page shows that the section's own
    // page was chosen and not the first one.
    EXPECT_EQ(doc->GetSectionOfPage(doc->editedHeaderFooterPage), &second);
    EXPECT_NE(Summary(*doc, 1).find("\nOdd Page header. [23:View\u00A0/\u00A0Edit] or [25:Delete]\n"),
              std::string::npos) << Summary(*doc, 1);

    // Delete: editing ends, the section takes the first section's header again, one step.
    panel->LinkClick(25);
    EXPECT_FALSE(doc->IsEditingHeaderFooter());
    EXPECT_EQ(second.headerFooter[model::HeaderSlot::Header], 0u);
    EXPECT_EQ(editing::OperationCount(*doc), before + 2);
    EXPECT_EQ(editing::LastOperation(*doc)->kind, editing::OperationKind::FormatSections);
    EXPECT_NE(Summary(*doc, 1).find("[24:Create own Odd Page header for Section 2]"), std::string::npos);
    doc->Undo(false);
    // Undo restores the same object number, and its text must still be there, so deleting the
    // header may not lose the story while the step can be undone.
    EXPECT_EQ(second.headerFooter[model::HeaderSlot::Header], own);
    EXPECT_EQ(StoryText(*doc, own), "Top text");
    // The Even Page question is still the only box: creating, editing and deleting ask nothing.
    EXPECT_EQ(messages.size(), 1u) << messages.back();
}

TEST_F(SectionLinksTest, AHeaderNoPageShowsIsNotedOfferedAsAPreviewAndNotCreated) {
    auto doc = Open(kHeaded, 0);
    model::TSection& first = *doc->Section(0);
    const std::uint32_t firstPage = first.headerFooter[model::HeaderSlot::FirstHeader];
    ASSERT_EQ(StoryText(*doc, firstPage), "First");
    // The summary notes it, in grey, once the document is laid out as pages.
    EXPECT_NE(Summary(*doc, 0).find("\nFirst Page header. [35:View\u00A0/\u00A0Edit] or [37:Delete]"
                                    "\n~*Note:* currently, none of the document pages use this header.~"),
              std::string::npos);
    // The summary says which headers exist but does not quote their text.
    EXPECT_EQ(Summary(*doc, 0).find("Top text"), std::string::npos);
    // A note would start with the grey code right after the line break, so its absence there means
    // that no note follows.
    EXPECT_EQ(SectionTokens(panels::BuildSectionSummary(*doc, 0, 127)).find("Odd Page header. [23:View\u00A0/\u00A0Edit]"
                                                                        " or [25:Delete]\n~"),
              std::string::npos)
        << "a header a page shows has no note";
    // Viewing it offers a preview (optional message 44); the preview holds its text.
    panel->LinkClick(35);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(optional[0], 44);
    EXPECT_NE(messages[0].find("Currently, none of the document pages use this header."), std::string::npos);
    EXPECT_NE(messages[0].find("Would you like to preview the contents of this header in a separate window?"),
              std::string::npos);
    EXPECT_FALSE(doc->IsEditingHeaderFooter());
    std::unique_ptr<model::TDoc> preview = panels::HeaderFooterPreviewDocument(*doc, first, firstPage);
    ASSERT_NE(preview, nullptr);
    std::u16string text;
    preview->GetRangeTextW(model::DocRange{{0, 0, 0, 0}, {0, preview->ParLength(0), 0, 0}}, 0, text);
    // The range runs to the paragraph's full length, mark included, so only the first five
    // characters are compared.
    EXPECT_EQ(WideToUtf8(text).substr(0, 5), "First");
    EXPECT_EQ(preview->Section(0)->pageSetup.pageWidth, first.pageSetup.pageWidth);

    // An Even Page header of a section whose only page is odd: the option switched on (one
    // step), the header made and undone with its message, nothing left to redo.
    const int before = editing::OperationCount(*doc);
    // Yes to switching on the option. The refusal that follows is a second box, which makes three
    // messages in all counting the preview question.
    answers = {6};
    panel->LinkClick(18);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2],
              "This header cannot be created because currently no page of the required type belongs to Section "
              "1.\rPlease create the required page type for Section 1, and try again.");
    EXPECT_EQ(first.pageSetup.oddAndEven, 1);
    EXPECT_EQ(first.headerFooter[model::HeaderSlot::EvenHeader], 0u);
    EXPECT_EQ(editing::OperationCount(*doc), before + 1);
    // Operations are counted from 0: with n steps before, the new one has index n. Being both the
    // last done and the last in the list, it leaves nothing after it to redo.
    EXPECT_EQ(editing::HistoryOf(*doc).lastDone, before);
    EXPECT_FALSE(doc->IsEditingHeaderFooter());
}

// Stands in for the dialogs port: whether the Columns dialog was opened for the section alone.
class ColumnsDialogPort : public commands::DialogsPort {
public:
    bool Installed() const override { return true; }
    bool ShowColumnsDialog(model::TDoc&) override {
        // The flag is read during the call because it is set only while the link's command runs;
        // the test finds it cleared again afterwards.
        sectionOnly = (commands::CommandManager().flags & commands::CommandFlag::SectionFromPanel) != 0;
        ++opened;
        return false;
    }
    bool sectionOnly = false;
    int opened = 0;
};

TEST_F(SectionLinksTest, TheColumnsLinkOpensTheDialogForTheSectionAlone) {
    ColumnsDialogPort port;
    commands::InstallDialogsPort(&port);
    auto doc = Open(kTwoSections, 1);
    panel->LinkClick(9);
    // Removed before the checks, so a failed ASSERT cannot leave the port pointing at a local that
    // has ended.
    commands::InstallDialogsPort(nullptr);
    ASSERT_EQ(port.opened, 1);
    EXPECT_TRUE(port.sectionOnly);
    EXPECT_EQ(commands::CommandManager().flags & commands::CommandFlag::SectionFromPanel, 0u);
}

TEST_F(SectionLinksTest, PointingAtARowShowsItsSectionForTheMoment) {
    auto doc = Open(kHeaded, 0);
    const std::uint32_t savedFlags = Options().ViewFlags;
    Options().ViewFlags |= 0x200u;
    // Rows are aimed at by height: y = row + 1 is just inside the second row, y = 1 just inside
    // the first.
    const int row = panel->List->ItemHeight();
    panel->List->Hover(4, row + 1);
    ASSERT_NE(doc->highlight.state, 0);
    // Both conditions end the test when they fail, because the next line dereferences the
    // fragment.
    ASSERT_NE(doc->highlight.fragment, nullptr);
    const model::DocRange shown = doc->highlight.fragment->GetRange(0);
    const model::TSection& second = *doc->Section(1);
    EXPECT_EQ(shown.start.paragraph, second.firstParagraph);
    EXPECT_EQ(shown.start.offset, 0);
    EXPECT_EQ(shown.end.paragraph, second.lastParagraph);
    // The end is the full length of the last paragraph, so the highlight covers the whole section.
    EXPECT_EQ(shown.end.offset, doc->ParLength(second.lastParagraph));
    // Below the last row, or with the previews switched off, the highlight ends.
    panel->List->Hover(4, 5 * row + 1);
    EXPECT_EQ(doc->highlight.state, 0);
    // Brings the highlight back first, so that the next check has something to end.
    panel->List->Hover(4, 1);
    ASSERT_NE(doc->highlight.state, 0);
    // A program in the background shows none.
    app->Active = false;
    panel->List->Hover(4, 1);
    EXPECT_EQ(doc->highlight.state, 0);
    app->Active = true;
    // The application is active again and the pointer is on a row, so only the cleared bit can be
    // what ends the highlight.
    Options().ViewFlags &= ~0x200u;
    panel->List->Hover(4, 1);
    EXPECT_EQ(doc->highlight.state, 0);
    // Put back here because SavedBoardOptions does not cover ViewFlags.
    Options().ViewFlags = savedFlags;
}

// Cursor and hint depend on the tag alone, so no document or window is needed. Category headings
// and check boxes have cursor 1 and no hint; the other links have cursor 20.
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
    // Header and footer tags run from 18 in groups of four, one group per kind, with the action as
    // remainder: 29 = 18 + 4 * 2 + 3 is kind 2, delete. Section tags run from 46, so 48 is index
    // 2, Section 3.
    for (const Case& c : cases) {
        EXPECT_EQ(panels::SectionLinkCursor(c.tag), c.cursor) << c.tag;
        EXPECT_EQ(panels::SectionLinkHint(c.tag), c.hint) << c.tag;
    }
}

}  // namespace
