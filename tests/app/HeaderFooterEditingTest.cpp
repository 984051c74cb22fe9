// Header and footer editing in the running program, on a real document of two sections with
// first-page, even and odd headers: the toolbars on screen while it starts, a double click into
// page 1's first-page header, and the View menu's Header & Footer.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ProgramWorld.h"
#include "commands/Command.h"
#include "commands/CommandBar.h"
#include "commands/CommandBarComboBox.h"
#include "commands/ContextToolbars.h"
#include "framework/Classes.h"
#include "editing/EditingEntry.h"
#include "editing/SymbolsAndEnvelopes.h"
#include "editing/fields/FieldIndex.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/Lines.h"
#include "model/FormatRecords.h"
#include "model/Paragraph.h"
#include "model/Styles.h"
#include "platform/Time.h"
#include "platform/core/Input.h"
#include "shell/BackgroundWork.h"
#include "shell/mainwindow/StatusBar.h"

namespace {

class HeaderFooterEditing : public app_tests::ProgramWorld {
protected:
    std::string OpenCorpusDocument() { return CopyOfCorpus("doc/wv/complex_sections.doc"); }
};

using app_tests::CursorParagraphText;
using app_tests::Type;

std::string StatusPosition() { return WideToUtf8(MainForm->StatusBar->Panels[0].text); }


// Every toolbar the band shows has painted itself: buttons on its background. The Help toolbar
// stands stretched at the end of the row and the Header & Footer toolbar comes after it; both
// are placed while the band is on screen.
TEST_F(HeaderFooterEditing, EveryToolbarOnTheBandPaintsItselfAlsoWhenPlacedLater) {
    const std::string path = OpenCorpusDocument();
    Run(
        [&](model::TDoc&) {
            commands::TCommandBarBand* band = MainForm->Band;
            auto expectPainted = [&](const char* when) {
                for (int j = 0; j < static_cast<int>(band->Bars.size()); ++j) {
                    commands::TCommandBar* bar = band->Bars[static_cast<std::size_t>(j)];
                    if (bar->Visible && bar->HasWindow() && bar->Width() > 8)
                        EXPECT_GT(app_tests::ColoursOnScreen(bar->Handle()).size(), 1u) << when << ": toolbar " << j;
                }
            };
            SetWindowPos(MainForm->Handle(), nullptr, 0, 0, 1000, 700, SWP_NOZORDER | SWP_NOMOVE);
            Settle();
            ASSERT_TRUE(band->Bars[commands::kHelpToolbar]->Visible);
            expectPainted("started");
            commands::CommandManager().ExecuteCommand(7200);
            Settle();
            ASSERT_TRUE(band->Bars[commands::kHeaderFooterToolbar]->Visible);
            expectPainted("editing a header");
        },
        {Utf8ToWide(path)});
}

// A double click on the end of page 1's first-page header enters that header with the caret
// where it was clicked; typed text goes into the header and shows there, and the status bar
// gives the first section.
TEST_F(HeaderFooterEditing, ADoubleClickEntersTheFirstPageHeaderWhereItWasClicked) {
    const std::string path = OpenCorpusDocument();
    Run(
        [&](model::TDoc& document) {
            document.CompletePagination();
            Settle();
            docwindow::TDocForm* form = docwindow::DocFormOf(document);
            auto* page = document.pages.GetAs<layout::TPage>(0);
            ASSERT_NE(page->HeaderBox, nullptr);
            const std::uint32_t firstPageHeader = page->HeaderObject;
            // Halfway across the page on the header's first line: right of its text.
            const RECT area = page->HeaderBox->ScreenBounds;
            const POINT inHeader = form->DocToClient(
                layout::MapBoxScreenPointToAncestor(page->HeaderBox, POINT{(area.right - area.left) / 2, 4}, nullptr));
            gui.DoubleClick(form->Handle(), inHeader);
            Settle();
            ASSERT_TRUE(document.IsEditingHeaderFooter());
            EXPECT_EQ(document.editedHeaderFooter, firstPageHeader);
            EXPECT_EQ(document.editedHeaderFooterPage, 0);
            EXPECT_EQ(CursorParagraphText(document), "Section 1, header");
            EXPECT_EQ(document.cursor.offset, 17) << "the caret stands where the line was clicked";

            Type(document, "XYZ");
            Settle();
            EXPECT_EQ(CursorParagraphText(document), "Section 1, headerXYZ");
            int first = 0, last = 0;
            ASSERT_TRUE(document.GetHeaderFooterRange(firstPageHeader, first, last));
            EXPECT_TRUE(document.cursor.paragraph >= first && document.cursor.paragraph <= last)
                << "typed inside the header's story";
            page = document.pages.GetAs<layout::TPage>(0);
            ASSERT_NE(page->HeaderBox, nullptr);
            bool shown = false;
            if (TList* lines = layout::CollectLinesInAreas(*page->HeaderBox, 0xFF)) {
                for (int i = 0; i < lines->Count(); ++i)
                    shown = shown || lines->GetAs<layout::TLine>(i)->Par->index == document.cursor.paragraph;
                ReleaseList(lines);
            }
            EXPECT_TRUE(shown) << "the edited line is laid out in the page's header";
            EXPECT_NE(StatusPosition().find("Sec 1/2"), std::string::npos) << StatusPosition();
        },
        {Utf8ToWide(path)});
}

// View > Header & Footer enters the header the cursor's page shows (page 1's first-page header)
// and leaves it again; the empty stories entering creates leave the document unchanged, while
// typing in the header changes it.
TEST_F(HeaderFooterEditing, TheViewMenuEntersThePagesHeaderWithoutChangingTheDocument) {
    const std::string path = OpenCorpusDocument();
    Run(
        [&](model::TDoc& document) {
            document.CompletePagination();
            Settle();
            const std::uint32_t firstPageHeader = document.pages.GetAs<layout::TPage>(0)->HeaderObject;
            commands::TCommandManager& manager = commands::CommandManager();
            manager.ExecuteCommand(7200);
            Settle();
            ASSERT_TRUE(document.IsEditingHeaderFooter());
            EXPECT_EQ(document.editedHeaderFooter, firstPageHeader);
            EXPECT_EQ(CursorParagraphText(document), "Section 1, header");
            EXPECT_FALSE(document.Modified());
            EXPECT_NE(StatusPosition().find("Sec 1/2"), std::string::npos) << StatusPosition();
            manager.ExecuteCommand(7200);
            Settle();
            EXPECT_FALSE(document.IsEditingHeaderFooter());
            EXPECT_FALSE(document.Modified());

            manager.ExecuteCommand(7200);
            Settle();
            Type(document, "Q");
            Settle();
            EXPECT_EQ(CursorParagraphText(document), "QSection 1, header");
            EXPECT_TRUE(document.Modified());
            document.Undo(true);
            EXPECT_FALSE(document.Modified()) << "undone back to the entry";
        },
        {Utf8ToWide(path)});
}

// Leaving the header by View > Header & Footer shows the body active at once: its first line,
// drawn lightened while the header is edited, looks as it did before.
TEST_F(HeaderFooterEditing, LeavingByTheViewMenuShowsTheBodyActiveAtOnce) {
    const std::string path = OpenCorpusDocument();
    Run(
        [&](model::TDoc& document) {
            document.CompletePagination();
            Settle();
            docwindow::TDocForm* form = docwindow::DocFormOf(document);
            ASSERT_EQ(document.GetStoryOfParagraph(0), model::Story::Main);
            model::DocPosition at{0, 0, 0, -1};
            ASSERT_TRUE(document.EnsurePositionLaidOut(at, false));
            layout::TLine* line = layout::LineAt(*document.Paragraph(0), at.line);
            ASSERT_TRUE(line && line->Box);
            auto pixels = [&] {
                const POINT origin = layout::MapBoxScreenPointToAncestor(line->Box, POINT{0, 0}, nullptr);
                const POINT from = form->DocToClient(POINT{origin.x, origin.y + document.TwipsToPixelsY(line->Top)});
                std::vector<COLORREF> out;
                HDC dc = GetDC(form->Handle());
                for (int y = from.y; y < from.y + layout::GetLinePixelHeight(*line); ++y)
                    for (int x = from.x; x < from.x + 300; ++x)
                        out.push_back(GetPixel(dc, x, y));
                ReleaseDC(form->Handle(), dc);
                return out;
            };
            const std::vector<COLORREF> active = pixels();
            commands::TCommandManager& manager = commands::CommandManager();
            manager.ExecuteCommand(7200);
            Settle();
            ASSERT_TRUE(document.IsEditingHeaderFooter());
            EXPECT_NE(pixels(), active) << "the body is drawn lightened";
            manager.ExecuteCommand(7200);
            Settle();
            ASSERT_FALSE(document.IsEditingHeaderFooter());
            EXPECT_EQ(pixels(), active) << "the body is drawn active again";
        },
        {Utf8ToWide(path)});
}

// Entering the header by the View menu, switching to the footer and leaving again each move the
// caret to another story: the style box reads the style at the new caret at once, before any
// key is typed there.
TEST_F(HeaderFooterEditing, TheStyleBoxFollowsTheCaretIntoTheOtherStory) {
    const std::string path = OpenCorpusDocument();
    Run(
        [&](model::TDoc& document) {
            document.CompletePagination();
            Settle();
            auto styleBox = [] {
                for (commands::TCommandBar* bar : MainForm->Band->Bars)
                    if (auto* box = dynamic_cast<commands::TCommandBarComboBox*>(bar->FindCommandControl(209050)))
                        return WideToUtf8(box->GetTextW());
                return std::string("(no box)");
            };
            auto styleAtCaret = [&] {
                const int style = model::GetParFormatAttr(document.Paragraph(document.cursor.paragraph)->format,
                                                          model::ParAttr::Style);
                const model::TStyle& named = (*document.styleList)[style];
                return WideToUtf8(named.displayName.empty() ? named.baseName : named.displayName);
            };
            commands::TCommandManager& manager = commands::CommandManager();
            const std::string bodyStyle = styleAtCaret();
            ASSERT_EQ(styleBox(), bodyStyle);
            manager.ExecuteCommand(7200);
            Settle();
            ASSERT_TRUE(document.IsEditingHeaderFooter());
            ASSERT_NE(styleAtCaret(), bodyStyle);
            EXPECT_EQ(styleBox(), styleAtCaret()) << "entered by the View menu";
            manager.ExecuteCommand(7350);
            Settle();
            EXPECT_EQ(styleBox(), styleAtCaret()) << "switched to the footer";
            manager.ExecuteCommand(7200);
            Settle();
            ASSERT_FALSE(document.IsEditingHeaderFooter());
            EXPECT_EQ(styleBox(), bodyStyle) << "left by the View menu";
        },
        {Utf8ToWide(path)});
}

using app_tests::Key;
void CtrlTap(BYTE vk) {
    Key(VK_CONTROL, false);
    Key(vk, false);
    Key(vk, true);
    Key(VK_CONTROL, true);
}

// Ctrl+End and Ctrl+Home while a header is edited stay in that header, and the status bar
// counts its lines from the header's own start.
TEST_F(HeaderFooterEditing, CtrlEndAndTheLineNumberKeepToTheEditedHeader) {
    const std::string path = OpenCorpusDocument();
    Run(
        [&](model::TDoc& document) {
            document.CompletePagination();
            Settle();
            commands::CommandManager().ExecuteCommand(7200);
            Settle();
            ASSERT_TRUE(document.IsEditingHeaderFooter());
            const std::uint32_t header = document.editedHeaderFooter;
            int first = 0, last = 0;
            ASSERT_TRUE(document.GetHeaderFooterRange(header, first, last));
            ASSERT_GT(first, document.GetStoryStart(model::Story::HeadersFooters)) << "not the story's first object";

            CtrlTap(VK_END);
            Settle();
            EXPECT_EQ(document.editedHeaderFooter, header);
            EXPECT_EQ(document.cursor.paragraph, last);
            EXPECT_EQ(document.cursor.offset, document.ParLength(last) - 1);
            CtrlTap(VK_HOME);
            Settle();
            EXPECT_EQ(document.editedHeaderFooter, header);
            EXPECT_EQ(document.cursor.paragraph, first);
            EXPECT_EQ(document.cursor.offset, 0);
            const std::string position = WideToUtf8(MainForm->StatusBar->Panels[1].text);
            EXPECT_NE(position.find("  Line 1  Col 1"), std::string::npos) << position;
        },
        {Utf8ToWide(path)});
}

// The post-actions keep the cursor in the headers and footers of its page. Outside header and
// footer editing, a cursor asked for inside that story lands on the first line of the page's
// header and the selection is dropped. While a header is edited and, after a re-layout, the page
// being edited shows another header (here: the last page, in the second section), that header
// becomes the one edited and the cursor goes to its start.
TEST_F(HeaderFooterEditing, ThePostActionsKeepTheCursorInTheHeadersAndFootersOfItsPage) {
    const std::string path = OpenCorpusDocument();
    Run(
        [&](model::TDoc& document) {
            document.CompletePagination();
            Settle();
            ASSERT_GE(document.pages.Count(), 2);
            const layout::TPage* firstPage = document.pages.GetAs<layout::TPage>(0);
            const int lastIndex = document.pages.Count() - 1;
            const layout::TPage* lastPage = document.pages.GetAs<layout::TPage>(lastIndex);
            ASSERT_NE(firstPage->HeaderObject, 0u);
            ASSERT_NE(lastPage->HeaderObject, 0u);
            ASSERT_NE(firstPage->HeaderObject, lastPage->HeaderObject);
            int firstStart = 0, firstEnd = 0, lastStart = 0, lastEnd = 0;
            ASSERT_TRUE(document.GetHeaderFooterRange(firstPage->HeaderObject, firstStart, firstEnd));
            ASSERT_TRUE(document.GetHeaderFooterRange(lastPage->HeaderObject, lastStart, lastEnd));

            // Step 4: not editing; the last page's header asked for while the cursor is on page 1.
            document.cursor = model::DocPosition{0, 0, 0, 0};
            model::TPostActions& record = document.GetPostActions();
            record.cursor = model::DocPosition{lastStart, 3, 0, 0};
            record.selection->SetSingleRange(lastStart, 0, lastStart, 3);
            document.ApplyPostActions();
            EXPECT_FALSE(document.IsEditingHeaderFooter());
            EXPECT_EQ(document.cursor.paragraph, firstStart);
            EXPECT_EQ(document.cursor.offset, 0);
            EXPECT_FALSE(document.HasSelection());
            EXPECT_EQ(CursorParagraphText(document), "Section 1, header");

            // Step 7: page 1's first-page header is edited; the page being edited turns out to
            // show the second section's header after a re-layout.
            commands::CommandManager().ExecuteCommand(7200);
            Settle();
            ASSERT_TRUE(document.IsEditingHeaderFooter());
            ASSERT_EQ(document.editedHeaderFooter, firstPage->HeaderObject);
            // Entering made the missing stories: the pages and ranges are taken again.
            ASSERT_EQ(document.pages.Count(), lastIndex + 1);
            lastPage = document.pages.GetAs<layout::TPage>(lastIndex);
            ASSERT_TRUE(document.GetHeaderFooterRange(lastPage->HeaderObject, lastStart, lastEnd));
            document.editedHeaderFooterPage = lastIndex;
            model::TPostActions& again = document.GetPostActions();
            again.firstPage = 0;
            again.cursor = model::DocPosition{document.cursor.paragraph, 2, 0, 0};
            document.ApplyPostActions();
            ASSERT_TRUE(document.IsEditingHeaderFooter());
            EXPECT_EQ(document.editedHeaderFooterPage, lastIndex);
            EXPECT_EQ(document.editedHeaderFooter, lastPage->HeaderObject);
            EXPECT_EQ(document.cursor.paragraph, lastStart);
            EXPECT_EQ(document.cursor.offset, 0);
            commands::CommandManager().ExecuteCommand(7200);
            Settle();
            EXPECT_FALSE(document.IsEditingHeaderFooter());
        },
        {Utf8ToWide(path)});
}

}  // namespace

// A file opened with "page N of M" in its header counts its pages once laid out: the count the
// header shows is the document's, not 0, without the user touching anything.
TEST_F(HeaderFooterEditing, AnOpenedFileCountsItsPagesForItsHeader) {
    const std::u16string file = FileInWorld("counted.rtf",
        R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\froman Times New Roman;}})"
        R"({\header\pard\plain page {\field{\*\fldinst PAGE }{\fldrslt 1}} of )"
        R"({\field{\*\fldinst NUMPAGES }{\fldrslt 1}}\par})"
        R"(\pard\plain one\page two\page three\par})");
    Run([&](model::TDoc& document) {
        for (int i = 0; i < 20 && !document.PaginatedToEnd(); ++i) {
            platform::VirtualClock::Advance(kLayoutQuietMs + 1);
            Settle();
        }
        ASSERT_EQ(document.pages.Count(), 3);
        platform::VirtualClock::Advance(kFieldRefreshQuietMs + 1);
        Settle();
        EXPECT_EQ(editing::FieldIndexOf(document).storedPages, 3);
    }, {file});
}

namespace {

// The text of a header or footer story as the document holds it now.
std::string StoryText(model::TDoc& document, std::uint32_t object) {
    int first = 0, last = -1;
    std::string text;
    if (document.GetHeaderFooterRange(object, first, last))
        for (int p = first; p <= last; ++p) {
            const model::TPar& paragraph = *document.Paragraph(p);
            text.append(reinterpret_cast<const char*>(paragraph.PlainText().Data()),
                        static_cast<std::size_t>(paragraph.PlainText().Size()));
        }
    return text;
}

// Restarting the numbering while the second section's footer is edited shows the new number in
// that footer at once, not the page's old one until something else lays the page out again.
TEST_F(HeaderFooterEditing, ANumberingRestartShowsInTheEditedFooterAtOnce) {
    const std::u16string file = FileInWorld("restart.rtf",
        R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\froman Times New Roman;}})"
        R"({\footer\pard\plain page {\field{\*\fldinst PAGE }{\fldrslt 1}}\par})"
        R"(\pard\plain one\sect\sectd\sbknext\pard\plain two\par})");
    Run([&](model::TDoc& document) {
        document.CompletePagination();
        Settle();
        ASSERT_EQ(document.pages.Count(), 2);
        std::uint32_t header = 0, footer = 0;
        ASSERT_TRUE(document.GetPageHeaderFooter(1, header, footer));
        ASSERT_NE(footer, 0u);
        document.EnterHeaderFooter(footer, 1);
        Settle();
        ASSERT_NE(StoryText(document, footer).find("page 2"), std::string::npos) << StoryText(document, footer);

        editing::SetPageNumberingArguments arguments;
        arguments.numbering.start = 5;
        document.PerformOperation(editing::EditAction::SetPageNumbering, &arguments);
        platform::VirtualClock::Advance(kLayoutQuietMs + 1);
        Settle();
        ASSERT_EQ(document.Section(1)->pageNumberStart, 5);
        EXPECT_NE(StoryText(document, footer).find("page 5"), std::string::npos) << StoryText(document, footer);
        // Undone, the footer goes back to the page's old number.
        document.Undo(true);
        platform::VirtualClock::Advance(kLayoutQuietMs + 1);
        Settle();
        ASSERT_EQ(document.Section(1)->pageNumberStart, -1);
        EXPECT_NE(StoryText(document, footer).find("page 2"), std::string::npos) << StoryText(document, footer);
    }, {file});
}

}  // namespace
