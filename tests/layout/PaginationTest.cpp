#include "layout/Pagination.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "framework/base/Utils.h"
#include "layout/BoxLayout.h"
#include "layout/BoxWalk.h"
#include "layout/PaintBoxes.h"
#include "model/DocObjects.h"
#include "model/Shapes.h"

namespace {

using namespace layout;
using model::TSection;
namespace Break = model::SectionBreakKind;
namespace Slot = model::HeaderSlot;

// Documents of one-word paragraphs (one line each in the box face) on pages whose text area
// holds a given number of lines.
class PaginationTest : public layout_test::LayoutTest {
protected:
    PaginationTest() {
        InstallPaginationHooks();
        lineHeight_ = Line(Lay("aa", 9000), 0).Height;
        doc_->Paragraph(0)->Reformat(false, 0);
    }
    ~PaginationTest() override {
        doc_->ClearPages();
        TrimBoxPools();
    }

    // A new document in place of the fixture's, with count paragraphs of main text.
    void Fresh(int count, std::int32_t font = -1) {
        doc_->ClearPages();
        doc_ = std::make_unique<model::TDoc>(true);
        UseFont(font >= 0 ? font : box_);
        doc_->defaultCharFormat[model::CharSlot::Size] = 24;
        doc_->defaultCharFormat[model::CharSlot::Kerning] = 0;
        if (count > 0)
            MainText(count);
    }
    // Main text of count paragraphs; a paragraph listed in breaks closes a section.
    void MainText(int count, const std::vector<int>& breaks = {}) {
        while (doc_->StoryCount(model::Story::Main) < count)
            doc_->AppendParagraph(model::Story::Main);
        size_t next = 0;
        for (int i = 0; i < count; ++i) {
            model_test::Stream stream;
            stream.Text("aa");
            if (next < breaks.size() && breaks[next] == i) {
                TSection* section = doc_->Section(static_cast<int>(next));
                stream.Tag(model::TagType::SectionBreak, section->Handle());
                ++next;
            } else {
                stream.End();
            }
            model_test::Load(*doc_->Paragraph(i), stream);
        }
    }
    TSection* AddSection() {
        auto* section = new TSection(doc_.get());
        section->Init();
        doc_->InsertSection(doc_->SectionCount(), section);
        return section;
    }
    void SetLinesPerPage(TSection& section, int lines) {
        section.pageSetup.pageHeight = section.pageSetup.topMargin + section.pageSetup.bottomMargin + lines * lineHeight_;
    }
    std::uint32_t HeaderFooterStory(const char* text) { return layout_test::HeaderFooterStory(*doc_, text); }
    TPage* Page(int i) { return GetPage(*doc_, i); }
    // The page holding the paragraph's first line, -1 when it is not placed.
    int PageOf(int paragraph) {
        const model::TPar& par = *doc_->Paragraph(paragraph);
        if (par.LineCount() == 0 || !Line(par, 0).Box)
            return -1;
        TPage* page = PageOfBox(*Line(par, 0).Box);
        return page ? page->PageNumber : -1;
    }
    std::vector<int> FirstPages(int paragraphs) {
        std::vector<int> pages;
        for (int i = 0; i < paragraphs; ++i)
            pages.push_back(PageOf(i));
        return pages;
    }
    static std::vector<TBox*> SectionBlocks(TPage& page) {
        std::vector<TBox*> blocks;
        for (int i = 0; i < page.Count(); ++i)
            if (page.SubBox(i)->BoxFlags & BoxFlag::SectionBlock)
                blocks.push_back(page.SubBox(i));
        return blocks;
    }

    std::int32_t lineHeight_ = 0;
};

TEST_F(PaginationTest, PagesHoldWhatTheirTextAreaFits) {
    struct Case {
        const char* name;
        int linesPerPage, paragraphs;
        std::vector<int> pageBreakBefore;
        int pages;
    };
    const Case cases[] = {
        {"one page", 5, 3, {}, 1},
        {"exactly full", 4, 8, {}, 2},
        {"one line over", 4, 9, {}, 3},
        {"page break before", 10, 4, {2}, 2},
        {"break on a page's first line does not add one", 2, 5, {2, 3}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(c.paragraphs);
        SetLinesPerPage(*doc_->Section(0), c.linesPerPage);
        for (int p : c.pageBreakBefore)
            model::SetParFormatAttr(doc_->Paragraph(p)->format, model::ParAttr::PageBreakBefore, 1);
        doc_->CompletePagination();
        EXPECT_TRUE(doc_->PaginatedToEnd());
        EXPECT_EQ(doc_->pages.Count(), c.pages);
        EXPECT_EQ(doc_->pagination.completePageCount, c.pages);
        for (int p = 0; p < c.paragraphs; ++p)
            EXPECT_GE(PageOf(p), 0) << p;
        for (int p : c.pageBreakBefore)
            EXPECT_EQ(PageOf(p), PageOf(p - 1) + 1) << p;
        // The main text starts at the top margin.
        const TLine& first = Line(*doc_->Paragraph(0), 0);
        EXPECT_EQ(MapBoxPointToPage(first.Box, POINT{0, first.Top}).y, 1440);
    }
}

TEST_F(PaginationTest, PaginatesLazilyAndCompletesOnce) {
    MainText(10);
    SetLinesPerPage(*doc_->Section(0), 2);
    doc_->Paginate(0, 1);
    EXPECT_EQ(doc_->pages.Count(), 2);
    EXPECT_FALSE(doc_->PaginatedToEnd());
    EXPECT_EQ(PageOf(4), -1);  // nothing laid out past what was asked for

    doc_->CompletePagination();
    ASSERT_EQ(doc_->pages.Count(), 5);
    EXPECT_TRUE(doc_->PaginatedToEnd());
    EXPECT_TRUE(doc_->pagination.startedLate);  // this run went on from page 2
    TPage* kept = Page(4);
    doc_->CompletePagination();
    EXPECT_EQ(doc_->pages.Count(), 5);
    EXPECT_EQ(Page(4), kept);

    // Repaginating from page 3 keeps the pages before it and ends the same way.
    TPage* before = Page(2);
    doc_->Paginate(3, 2147483647);
    EXPECT_EQ(Page(2), before);
    EXPECT_EQ(doc_->pages.Count(), 5);
    EXPECT_EQ(FirstPages(10), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4}));

    doc_->ResetPageLayout();
    EXPECT_FALSE(doc_->PaginatedToEnd());
    EXPECT_EQ(doc_->pages.Count(), 0);
    EXPECT_EQ(PageOf(0), -1);
    doc_->CompletePagination();
    EXPECT_EQ(doc_->pagination.completePageCount, 5);
    EXPECT_FALSE(doc_->pagination.startedLate);
}

TEST_F(PaginationTest, BackgroundSlicesGiveTheSamePagesAsOneRun) {
    MainText(23, {9});
    TSection* second = AddSection();
    doc_->Section(0)->format.breakKind = Break::OddPage;
    SetLinesPerPage(*doc_->Section(0), 3);
    SetLinesPerPage(*second, 2);
    doc_->CompletePagination();
    const int count = doc_->pages.Count();
    const std::vector<int> whole = FirstPages(23);

    doc_->ClearPages();
    int calls = 0;
    while (PaginateInBackground(*doc_, 0, 1))
        ASSERT_LT(++calls, 100);
    EXPECT_TRUE(doc_->PaginatedToEnd());
    EXPECT_EQ(doc_->pages.Count(), count);
    EXPECT_EQ(FirstPages(23), whole);
    EXPECT_FALSE(PaginateInBackground(*doc_, 50));  // nothing left to do

    // Waiting input ends a slice after one call however much time is left, and the slices
    // still reach the end.
    doc_->ClearPages();
    static int asked;
    asked = 0;
    const auto waiting = [] { return ++asked > 0; };
    calls = 0;
    while (PaginateInBackground(*doc_, 10000, 1, waiting)) {
        ASSERT_EQ(asked, calls + 1) << "asked once a call";
        ASSERT_LT(++calls, 100);
    }
    EXPECT_GT(calls, 3);
    EXPECT_EQ(FirstPages(23), whole);
}

// Laying out again from a page keeps the old pages below it when a rebuilt page ends where its
// old one ended and nothing below changed; otherwise they are built again. Either way the pages
// are the ones a layout from scratch gives.
TEST_F(PaginationTest, RelayoutKeepsThePagesBelowOnlyWhileTheyStillHold) {
    const std::string wraps(400, 'a');  // one word far wider than the column: several lines
    struct Case {
        const char* name;
        std::function<void(model::TDoc&)> edit;
        bool kept;
    };
    const auto retext = [](model::TDoc& doc, int p, const std::string& text) {
        model_test::Load(*doc.Paragraph(p), model_test::Stream().Text(text).End());
    };
    const Case cases[] = {
        {"same height on page 2", [&](model::TDoc& doc) { retext(doc, 5, "bb"); }, true},
        {"taller on page 2", [&](model::TDoc& doc) { retext(doc, 5, "aa " + wraps); }, false},
        {"an edited paragraph further down",
         [&](model::TDoc& doc) {
             retext(doc, 5, "bb");
             retext(doc, 30, "aa " + wraps);
         },
         false},
        {"a paragraph inserted further down",
         [&](model::TDoc& doc) {
             retext(doc, 5, "bb");
             auto* paragraph = new model::TPar(&doc);
             model_test::Load(*paragraph, model_test::Stream().Text("cc").End());
             doc.InsertParagraph(30, model::Story::Main, paragraph);
         },
         false},
        {"the page size changed", [&](model::TDoc& doc) { doc.Section(0)->pageSetup.pageWidth += 20; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(40);
        SetLinesPerPage(*doc_->Section(0), 4);
        doc_->CompletePagination();
        ASSERT_EQ(doc_->pages.Count(), 10);
        TPage* below = Page(6);
        c.edit(*doc_);
        // As an edit lays out again: from the page before the change to a few pages past it.
        doc_->Paginate(0, 3);
        EXPECT_EQ(Page(6) == below, c.kept);
        EXPECT_EQ(doc_->PaginatedToEnd(), c.kept);
        doc_->CompletePagination();
        const int paragraphs = doc_->StoryCount(model::Story::Main);
        const std::vector<int> pages = FirstPages(paragraphs);
        const int count = doc_->pages.Count();
        doc_->ClearPages();
        doc_->CompletePagination();
        EXPECT_EQ(doc_->pages.Count(), count);
        EXPECT_EQ(FirstPages(paragraphs), pages);
    }
}

// A line grown taller on page 2 leaves the page ending where it ended, so page 3 is kept; the
// heading at its top was tried at the foot of page 2 (where it would take its space before) and
// must come back with the spacing of the page top, else it draws over the line below it.
TEST_F(PaginationTest, AHeadingTriedAtTheFootOfTheEditedPageKeepsItsPageTopSpacing) {
    struct Lines {
        std::int32_t top, height, before;
        bool operator==(const Lines&) const = default;
    };
    const auto lines = [&] {
        std::vector<Lines> all;
        for (int p = 0; p < doc_->StoryCount(model::Story::Main); ++p) {
            const TLine& line = Line(*doc_->Paragraph(p), 0);
            all.push_back(Lines{line.Top, line.Height, line.SpaceBefore});
        }
        return all;
    };
    Fresh(12);
    TSection& section = *doc_->Section(0);
    SetLinesPerPage(section, 4);
    section.pageSetup.pageHeight += lineHeight_ / 2;
    model::SetParFormatAttr(doc_->Paragraph(8)->format, model::ParAttr::SpaceBefore, lineHeight_);
    doc_->CompletePagination();
    ASSERT_EQ(PageOf(8), 2);
    TPage* third = Page(2);

    model::TPar& taller = *doc_->Paragraph(7);
    model::SetParFormatAttr(taller.format, model::ParAttr::LineSpacingMultiple, 0);
    model::SetParFormatAttr(taller.format, model::ParAttr::LineSpacing, -(lineHeight_ + lineHeight_ / 4));
    taller.Reformat(false, 0);
    doc_->Paginate(0, 2);
    doc_->CompletePagination();
    ASSERT_EQ(Line(taller, 0).Height, lineHeight_ + lineHeight_ / 4);
    ASSERT_EQ(Page(2), third);  // the case where the old page stays
    const TLine& heading = Line(*doc_->Paragraph(8), 0);
    EXPECT_EQ(heading.SpaceBefore, 0);
    EXPECT_EQ(Line(*doc_->Paragraph(9), 0).Top, heading.Top + heading.Height);
    const std::vector<Lines> edited = lines();
    doc_->ClearPages();
    doc_->CompletePagination();
    EXPECT_EQ(edited, lines());
}

// A paragraph split over pages by page breaks, typed into on each of its pages and laid out again
// as an edit does (from the page of its first line), keeps every line on its page.
TEST_F(PaginationTest, TypingInAParagraphSplitByPageBreaksKeepsEachLineOnItsPage) {
    const auto paragraph = [](const std::string& one, const std::string& two, const std::string& three) {
        return model_test::Stream()
            .Text(one)
            .Tag(model::TagType::Special, model::CharCode::PageBreak)
            .Text(two)
            .Tag(model::TagType::Special, model::CharCode::PageBreak)
            .Text(three)
            .End();
    };
    const std::vector<std::vector<std::string>> edits = {
        {"Onxe.", "Two.", "Three."}, {"One.", "Twxo.", "Three."}, {"One.", "Two.", "Thxree."}};
    for (const std::vector<std::string>& edit : edits) {
        SCOPED_TRACE(edit[0] + edit[1] + edit[2]);
        Fresh(1);
        model_test::Load(*doc_->Paragraph(0), paragraph("One.", "Two.", "Three."));
        doc_->CompletePagination();
        ASSERT_EQ(doc_->pages.Count(), 3);
        model_test::Load(*doc_->Paragraph(0), paragraph(edit[0], edit[1], edit[2]));
        doc_->Paginate(0, 8);
        doc_->CompletePagination();
        ASSERT_EQ(doc_->pages.Count(), 3);
        const model::TPar& par = *doc_->Paragraph(0);
        ASSERT_EQ(par.LineCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const TLine& line = Line(par, i);
            ASSERT_NE(line.Box, nullptr) << "line " << i;
            EXPECT_EQ(PageOfBox(*line.Box), Page(i)) << "line " << i;
            EXPECT_EQ(line.Box->LineAt(line.BoxIndex), &line) << "line " << i;
        }
    }
}

TEST_F(PaginationTest, BackgroundPaginationStopsAtItsCap) {
    MainText(kBackgroundPageCap + 5);
    SetLinesPerPage(*doc_->Section(0), 1);
    while (PaginateInBackground(*doc_, 1000)) {
    }
    EXPECT_EQ(doc_->pages.Count(), kBackgroundPageCap);
    EXPECT_TRUE(doc_->pagination.backgroundCapped);
    EXPECT_FALSE(doc_->PaginatedToEnd());
    doc_->CompletePagination();  // asked for explicitly, pagination goes on
    EXPECT_EQ(doc_->pages.Count(), kBackgroundPageCap + 5);
    EXPECT_FALSE(doc_->pagination.backgroundCapped);
}

TEST_F(PaginationTest, OddAndEvenSectionStartsInsertBlankPages) {
    // The first section fills `pages` pages, so the second starts on page index `pages` unless
    // its break asks for the other kind of page number. Odd and even go by the number the page
    // shows: the first section may start its numbering elsewhere, and a second section that
    // restarts its numbering shows its start number wherever it begins, so no blank page is left
    // for it.
    struct Case {
        std::uint8_t breakKind;
        int pages;
        int firstStart, secondStart;  // page numbering starts, -1 to continue
        bool blank;
    };
    const Case cases[] = {
        {Break::EvenPage, 2, -1, -1, true},  {Break::EvenPage, 1, -1, -1, false}, {Break::OddPage, 1, -1, -1, true},
        {Break::OddPage, 2, -1, -1, false},  {Break::NextPage, 1, -1, -1, false}, {Break::NextPage, 2, -1, -1, false},
        {Break::OddPage, 1, 2, -1, false},   {Break::EvenPage, 1, 2, -1, true},   {Break::OddPage, 2, 4, -1, true},
        {Break::OddPage, 1, -1, 1, false},   {Break::EvenPage, 2, -1, 1, false},  {Break::OddPage, 2, -1, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.breakKind) << " after " << c.pages << " numbered from "
                                        << c.firstStart << ", then " << c.secondStart);
        Fresh(0);
        TSection* second = AddSection();
        MainText(2 * c.pages + 1, {2 * c.pages - 1});
        doc_->Section(0)->format.breakKind = c.breakKind;
        doc_->Section(0)->pageNumberStart = c.firstStart;
        second->pageNumberStart = c.secondStart;
        SetLinesPerPage(*doc_->Section(0), 2);
        SetLinesPerPage(*second, 2);
        doc_->Section(0)->headerFooter[Slot::Header] = HeaderFooterStory("h");
        doc_->CompletePagination();
        const int start = c.pages + (c.blank ? 1 : 0);
        EXPECT_EQ(PageOf(2 * c.pages), start);
        ASSERT_EQ(doc_->pages.Count(), start + 1);
        if (c.blank) {
            TPage& blank = *Page(c.pages);
            EXPECT_EQ(blank.Count(), 0);
            EXPECT_EQ(blank.HeaderObject, 0u);
            EXPECT_EQ(blank.HeaderBox, nullptr);
        }
        EXPECT_NE(Page(start)->HeaderObject, 0u);
        EXPECT_EQ(Page(start)->Section, second);
        if (c.breakKind != Break::NextPage && c.secondStart < 0)
            EXPECT_EQ(ShownPageNumber(*doc_, start) & 1, c.breakKind == Break::OddPage ? 1 : 0);
    }
}

// Each section knows the pages its text is laid out on: a page shared by a continuous break
// counts for both sections, a blank page before an odd start for the section it follows, and
// pagination taken up again from a later page keeps what the pages before it gave.
TEST_F(PaginationTest, SectionsKnowTheirPages) {
    Fresh(0);
    TSection* second = AddSection();
    TSection* third = AddSection();
    // Section 0: paragraphs 0-3 (pages 0-1); section 1 after a continuous break: paragraphs 4-5
    // (pages 1-2); section 2 after an odd-page break: paragraphs 6-7, after a blank page 3.
    MainText(8, {3, 5});
    TSection& first = *doc_->Section(0);
    first.format.breakKind = Break::Continuous;
    second->format.breakKind = Break::OddPage;
    for (TSection* section : {&first, second, third})
        SetLinesPerPage(*section, 3);
    doc_->CompletePagination();
    EXPECT_EQ(FirstPages(8), (std::vector<int>{0, 0, 0, 1, 1, 2, 4, 4}));
    const std::pair<int, int> expected[] = {{0, 1}, {1, 3}, {4, 4}};
    auto check = [&] {
        for (int s = 0; s < 3; ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(doc_->Section(s)->firstPage, expected[s].first);
            EXPECT_EQ(doc_->Section(s)->lastPage, expected[s].second);
        }
    };
    check();
    doc_->Paginate(2, INT_MAX);
    check();
    // Only the first page: the later sections are not reached yet. (Laid out again over pages that
    // still hold, pagination would keep them, so the pages go first.)
    doc_->ClearPages();
    doc_->Paginate(0, 0);
    EXPECT_EQ(doc_->Section(0)->lastPage, 0);
    EXPECT_LT(doc_->Section(2)->firstPage, 0);
}

TEST_F(PaginationTest, HeadersFollowFirstAndEvenPagesAndAreInherited) {
    // Section 0: paragraphs 0-4 on pages 0-2; section 1: paragraphs 5-8 on pages 3-4.
    TSection* second = AddSection();
    MainText(9, {4});
    TSection& first = *doc_->Section(0);
    SetLinesPerPage(first, 2);
    SetLinesPerPage(*second, 2);
    second->pageSetup.pageWidth = 15840;
    first.pageSetup.firstPage = 1;
    first.pageSetup.oddAndEven = 1;
    const std::uint32_t firstHeader = HeaderFooterStory("first");
    const std::uint32_t header = HeaderFooterStory("odd");
    const std::uint32_t evenHeader = HeaderFooterStory("even");
    const std::uint32_t footer = HeaderFooterStory("foot");
    first.headerFooter[Slot::FirstHeader] = firstHeader;
    first.headerFooter[Slot::Header] = header;
    first.headerFooter[Slot::EvenHeader] = evenHeader;
    first.headerFooter[Slot::Footer] = footer;
    second->pageSetup.oddAndEven = 1;  // and no objects of its own
    const std::uint32_t secondEven = HeaderFooterStory("second even");
    second->headerFooter[Slot::EvenHeader] = secondEven;

    doc_->CompletePagination();
    ASSERT_EQ(doc_->pages.Count(), 5);
    struct Expect {
        std::uint32_t header, footer;
        TSection* section;
    };
    const Expect expected[] = {
        {firstHeader, 0, &first},  // first page: first-page slots, and no first-page footer
        {evenHeader, 0, &first},
        {header, footer, &first},
        {secondEven, 0, second},   // index 3: an even page number
        {header, footer, second},  // inherited from the first section
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        TPage& page = *Page(i);
        EXPECT_EQ(page.HeaderObject, expected[i].header);
        EXPECT_EQ(page.FooterObject, expected[i].footer);
        EXPECT_EQ(page.Section, expected[i].section);
        EXPECT_EQ(page.Width(), i < 3 ? 12240 : 15840);
        // The header box spans from the header distance to the top margin, where text starts.
        ASSERT_NE(page.HeaderBox, nullptr);
        EXPECT_EQ(page.HeaderBox->Bounds.top, 720);
        EXPECT_EQ(page.HeaderBox->Bounds.bottom, 1440);
        if (page.FooterBox) {
            EXPECT_EQ(page.FooterBox->Bounds.bottom, page.Height() - 720);
            EXPECT_EQ(page.SubBox(page.Count() - 1), page.FooterBox);
        }
    }
    EXPECT_EQ(FirstPages(9), (std::vector<int>{0, 0, 1, 1, 2, 3, 3, 4, 4}));
    // The model asks the pages which header and footer they show.
    doc_->editedHeaderFooter = footer;
    doc_->editedHeaderFooterPage = 4;
    doc_->RefreshEditedHeaderFooter();
    EXPECT_EQ(doc_->editedHeaderFooter, footer);
    doc_->editedHeaderFooterPage = 3;
    doc_->RefreshEditedHeaderFooter();
    EXPECT_EQ(doc_->editedHeaderFooter, 0u);

    // Numbering restarted at 1 in the second section: its pages show 1 and 2, and the parity of
    // those numbers chooses the headers, as the labels of header editing name them.
    doc_->editedHeaderFooter = 0;
    second->pageNumberStart = 1;
    doc_->ClearPages();
    doc_->CompletePagination();
    ASSERT_EQ(doc_->pages.Count(), 5);
    const int shown[] = {1, 2, 3, 1, 2};
    const std::uint32_t headers[] = {firstHeader, evenHeader, header, header, secondEven};
    const char* labels[] = {"Section 1 First Page Header", "Section 1 Even Page Header", "Section 1 Odd Page Header",
                            "Section 2 Odd Page Header", "Section 2 Even Page Header"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ShownPageNumber(*doc_, i), shown[i]);
        EXPECT_EQ(Page(i)->HeaderObject, headers[i]);
        EXPECT_EQ(HeaderFooterLabel(*doc_, *Page(i), false), labels[i]);
    }
}

TEST_F(PaginationTest, TallHeadersAndFootersPushTheTextAreaInwards) {
    struct Case {
        int headerLines, footerLines;
    };
    for (const Case& c : {Case{1, 1}, Case{4, 0}, Case{0, 4}, Case{4, 4}}) {
        SCOPED_TRACE(testing::Message() << c.headerLines << "/" << c.footerLines);
        Fresh(40);
        TSection& section = *doc_->Section(0);
        SetLinesPerPage(section, 10);
        const std::int32_t height = section.pageSetup.pageHeight;
        auto story = [&](int lines) {
            std::string text;
            for (int i = 0; i < lines; ++i)
                text += i ? " hh" : "hh";
            return lines ? HeaderFooterStory(text.c_str()) : 0u;
        };
        section.headerFooter[Slot::Header] = story(c.headerLines);
        section.headerFooter[Slot::Footer] = story(c.footerLines);
        // Stories of several words wrap one word a line in a narrow text area.
        section.pageSetup.leftMargin = section.pageSetup.rightMargin = (12240 - 800) / 2;
        doc_->RecomputePageMetrics();
        doc_->CompletePagination();
        const std::int32_t top = std::max(1440, 720 + c.headerLines * lineHeight_);
        const std::int32_t bottom = std::min(height - 1440, height - 720 - c.footerLines * lineHeight_);
        const int perPage = (bottom - top) / lineHeight_;
        EXPECT_EQ(doc_->pages.Count(), (40 + perPage - 1) / perPage);
        const TLine& first = Line(*doc_->Paragraph(0), 0);
        EXPECT_EQ(MapBoxPointToPage(first.Box, POINT{0, first.Top}).y, top);
        if (c.footerLines) {
            EXPECT_EQ(Page(0)->FooterBox->Bounds.top, bottom);
            EXPECT_EQ(Page(0)->FooterBox->Bounds.bottom, std::max(height - 720, bottom + c.footerLines * lineHeight_));
        }
    }
}

// A page field in a header: the story's text becomes the page number of the page laid out.
std::vector<int> numberedPages;
void WritePageNumber(model::TDoc& document, std::uint32_t object, int pageNumber, TSection*) {
    model::DocRange range{};
    ASSERT_TRUE(model::DocObjectRange(document, object, range));
    numberedPages.push_back(pageNumber);
    model_test::Load(*document.Paragraph(range.start.paragraph),
                     model_test::Stream().Text(std::to_string(pageNumber)).End());
}

TEST_F(PaginationTest, PageFieldsOfAHeaderBeingEditedGoBackAfterPagination) {
    MainText(6);
    SetLinesPerPage(*doc_->Section(0), 2);
    const std::uint32_t header = HeaderFooterStory("x");
    doc_->Section(0)->headerFooter[Slot::Header] = header;
    const int story = doc_->GetStoryStart(model::Story::HeadersFooters);
    numberedPages.clear();
    SetPageFieldUpdater(&WritePageNumber);
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        model_test::Load(*doc_->Paragraph(story), model_test::Stream().Text("x").End());
        doc_->editedHeaderFooter = editing ? header : 0;
        doc_->editedHeaderFooterPage = editing ? 1 : -1;
        doc_->ClearPages();
        doc_->CompletePagination();
        EXPECT_EQ(model_test::PlainOf(*doc_->Paragraph(story)), editing ? "x\x02" : "3\x02");
    }
    SetPageFieldUpdater(nullptr);
    doc_->editedHeaderFooter = 0;
    EXPECT_EQ(numberedPages, (std::vector<int>{1, 2, 3, 1, 2, 3}));
}

TEST_F(PaginationTest, ATableRunsOnAcrossPagesRowByRow) {
    doc_->cursor = model::DocPosition{0, 0, 0, 0};
    const int first = doc_->InsertTable(12, 2, false, nullptr);
    SetLinesPerPage(*doc_->Section(0), 5);
    doc_->CompletePagination();
    EXPECT_TRUE(doc_->PaginatedToEnd());
    EXPECT_GE(doc_->pages.Count(), 3);
    int previous = 0;
    for (int row = 0; row < 12; ++row) {
        SCOPED_TRACE(row);
        const int p = first + 3 * row;  // two cells and the row end
        const int page = PageOf(p);
        ASSERT_GE(page, previous);
        EXPECT_EQ(PageOf(p + 1), page);
        previous = page;
    }
    // The paragraph after the table closes the last page.
    const int closing = PageOf(doc_->GetStoryEnd(model::Story::Main));
    EXPECT_GE(closing, previous);
    EXPECT_EQ(closing, doc_->pages.Count() - 1);
}

TEST_F(PaginationTest, ColumnsOfAContinuousSectionAreBalanced) {
    struct Case {
        int columns;
        std::vector<int> lines;
    };
    const Case cases[] = {{1, {7}}, {2, {4, 3}}, {3, {3, 3, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        Fresh(0);
        AddSection();
        MainText(8, {6});
        TSection& first = *doc_->Section(0);
        first.format.breakKind = Break::Continuous;
        first.format.columnCount = c.columns;
        first.format.lineBetween = 1;
        SetLinesPerPage(first, 20);
        doc_->CompletePagination();
        ASSERT_EQ(doc_->pages.Count(), 1);
        const std::vector<TBox*> blocks = SectionBlocks(*Page(0));
        ASSERT_EQ(blocks.size(), 2u);
        TBox& block = *blocks[0];
        ASSERT_EQ(block.Count(), c.columns);
        for (int i = 0; i < c.columns; ++i)
            EXPECT_EQ(CountLinesInAreas(*block.SubBox(i), kMainTextMask), c.lines[i]) << i;
        // The next section goes on right below the balanced block; a single column keeps a
        // little room below its text.
        EXPECT_EQ(block.Height(), c.lines[0] * lineHeight_ + (c.columns == 1 ? kTextBlockSlack : 0));
        EXPECT_EQ(block.Reserved, c.columns > 1 ? c.lines[0] * lineHeight_ : 0);  // the line between
        EXPECT_EQ(blocks[1]->Bounds.top, block.Bounds.bottom);
        EXPECT_EQ(PageOf(7), 0);
    }
}

// Page counts from the measuring contract alone: Liberation Serif at em 256 has ascent 228,
// descent 55 and external leading 11, so a 12 pt line is (228 + 55 + 11) × 240 / 256 twips,
// rounded: 276; double spacing doubles it. Every paragraph is one short line.
TEST_F(PaginationTest, PageCountsFollowTheFontArithmetic) {
    constexpr std::int32_t kLine = (294 * 240 + 128) / 256;
    struct Paper {
        std::int32_t width, height;
    };
    const Paper letter{12240, 15840}, a4{11906, 16838};
    struct Case {
        const char* name;
        Paper paper;
        int spacing;  // 240ths of a line
        int paragraphs;
        std::vector<int> pageBreakBefore;
    };
    const Case cases[] = {
        {"Letter single", letter, 240, 100, {}},
        {"A4 single", a4, 240, 100, {}},
        {"Letter double", letter, 480, 50, {}},
        {"A4 double, two full pages", a4, 480, 50, {}},
        {"Letter single with page breaks", letter, 240, 120, {10, 60, 61}},
        {"A4 double with a page break", a4, 480, 40, {24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(c.paragraphs, serif_);
        model::PageSetup& setup = doc_->Section(0)->pageSetup;
        setup.pageWidth = c.paper.width;
        setup.pageHeight = c.paper.height;
        doc_->RecomputePageMetrics();
        for (int p = 0; p < c.paragraphs; ++p) {
            model::ParFormat& format = doc_->Paragraph(p)->format;
            model::SetParFormatAttr(format, model::ParAttr::LineSpacing, c.spacing);
            model::SetParFormatAttr(format, model::ParAttr::LineSpacingMultiple, 1);
        }
        for (int p : c.pageBreakBefore)
            model::SetParFormatAttr(doc_->Paragraph(p)->format, model::ParAttr::PageBreakBefore, 1);
        const int perPage = (c.paper.height - 2 * 1440) / (kLine * c.spacing / 240);
        int pages = 1, onPage = 0;
        for (int p = 0; p < c.paragraphs; ++p) {
            const bool breaks = std::find(c.pageBreakBefore.begin(), c.pageBreakBefore.end(), p) != c.pageBreakBefore.end();
            if (onPage == perPage || (breaks && onPage > 0))
                ++pages, onPage = 0;
            ++onPage;
        }
        doc_->CompletePagination();
        EXPECT_EQ(doc_->pages.Count(), pages);
        EXPECT_EQ(Line(*doc_->Paragraph(0), 0).Height, kLine * c.spacing / 240);
    }
}

// Main paragraph 1 refers to an endnote of one line placed at the end of the document.
class EndnoteTest : public PaginationTest {
protected:
    EndnoteTest() {
        MainText(3);
        doc_->Section(0)->endnotes.position = 3;
        auto reference = std::make_unique<model::TField>();
        reference->kind = model::FieldKind::NoteReference;
        reference->endnote = 1;
        reference->range = model::DocRange{{1, 0, 0, 0}, {1, 1, 0, 0}};
        auto body = std::make_unique<model::TField>();
        body->kind = model::FieldKind::NoteBody;
        body->endnote = 1;
        body->linked = reference.get();
        model::TPar* note = doc_->AppendParagraph(model::Story::Endnotes);
        model_test::Load(*note, model_test::Stream()
                                    .Tag(model::TagType::ObjectStart, body->Handle())
                                    .Text("nn")
                                    .Tag(model::TagType::ObjectEnd, body->Handle())
                                    .End());
        note_ = doc_->GetStoryStart(model::Story::Endnotes);
        body->range = model::DocRange{{note_, 0, 0, 0}, {note_ + 1, 0, 0, 0}};
        doc_->AdoptObject(std::move(reference));
        doc_->AdoptObject(std::move(body));
    }
    int note_ = 0;
};

TEST_F(EndnoteTest, EndnotesFollowTheEndOfTheText) {
    struct Case {
        int linesPerPage, notePage, pages;
    };
    // Three lines of text; the note needs its line and the separator's 270 twips.
    const Case cases[] = {{6, 0, 1}, {3, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linesPerPage);
        doc_->ClearPages();
        SetLinesPerPage(*doc_->Section(0), c.linesPerPage);
        doc_->CompletePagination();
        EXPECT_TRUE(doc_->PaginatedToEnd());
        EXPECT_EQ(doc_->pages.Count(), c.pages);
        ASSERT_EQ(PageOf(note_), c.notePage);
        const TBox* area = Line(*doc_->Paragraph(note_), 0).Box->Parent;
        EXPECT_EQ(area->AreaKind, AreaKind::Endnotes);
        EXPECT_EQ(area->Insets.top, kNoteSeparatorTwips);
        if (c.notePage == 0)
            EXPECT_GE(area->Bounds.top, 3 * lineHeight_);  // below the text in the column
    }
}

TEST_F(EndnoteTest, SectionEndnotesStandAtTheEndOfTheSectionThatShowsThem) {
    // Sections 0-1 | 2, the first ending with a continuous break; the note refers from 1.
    AddSection();
    MainText(3, {1});
    TSection& first = *doc_->Section(0);
    first.format.breakKind = Break::Continuous;
    first.endnotes.position = 0;
    SetLinesPerPage(first, 10);
    auto top = [&](int paragraph) {
        const TLine& line = Line(*doc_->Paragraph(paragraph), 0);
        return MapBoxPointToPage(line.Box, POINT{0, line.Top}).y;
    };
    for (const bool passesOn : {false, true}) {
        SCOPED_TRACE(passesOn);
        first.pageSetup.noEndnotesHere = passesOn;
        doc_->ClearPages();
        doc_->CompletePagination();
        ASSERT_EQ(PageOf(note_), 0);
        EXPECT_EQ(top(note_) < top(2), !passesOn);
        EXPECT_GT(top(note_), top(1));
    }
}

TEST_F(EndnoteTest, PaginationEndsWhenNothingMoreCanBePlaced) {
    // Pages too short for the note separator: the note can never be placed.
    doc_->Section(0)->pageSetup.pageHeight = 2880 + 200;
    doc_->CompletePagination();
    EXPECT_TRUE(doc_->PaginatedToEnd());
    EXPECT_EQ(doc_->pages.Count(), 3);  // one line of text a page, no empty pages after them
    EXPECT_EQ(PageOf(2), 2);
    EXPECT_EQ(PageOf(note_), -1);
}

// Main paragraph 1 refers to footnote 5, whose body is one line; a page holds two lines of
// text and the note with its separator.
class FootnoteTest : public PaginationTest {
protected:
    void Build(bool withNote, std::uint8_t restart, bool twoSections) {
        Fresh(0);
        if (twoSections)
            AddSection();
        MainText(4, twoSections ? std::vector<int>{1} : std::vector<int>{});
        TSection& first = *doc_->Section(0);
        first.format.breakKind = Break::Continuous;
        first.pageSetup.pageHeight = 2880 + 3 * lineHeight_ + kNoteSeparatorTwips;
        for (int i = 0; i < doc_->SectionCount(); ++i)
            doc_->Section(i)->footnotes.restart = restart;
        if (!withNote)
            return;
        model::TPar* note = doc_->AppendParagraph(model::Story::Footnotes);
        model_test::Load(*note, model_test::Stream().Text("nn").End());
        note_ = doc_->GetStoryStart(model::Story::Footnotes);
        body_.kind = model::FieldKind::NoteBody;
        body_.range = model::DocRange{{note_, 0, 0, 0}, {note_ + 1, 0, 0, 0}};
        mark_.kind = model::FieldKind::NoteReference;
        mark_.linked = &body_;
        mark_.number = 5;
        model_test::Stream stream;
        stream.Text("b").Tag(model::TagType::ObjectStart, mark_.Handle()).Text("5").Tag(model::TagType::ObjectEnd, mark_.Handle());
        if (twoSections)
            stream.Tag(model::TagType::SectionBreak, first.Handle());
        else
            stream.End();
        model_test::Load(*doc_->Paragraph(1), stream);
    }
    ~FootnoteTest() override { doc_->ClearPages(); }  // before the fields go
    model::TField body_, mark_;
    int note_ = 0;
};

TEST_F(FootnoteTest, FootnotesSitAtThePageFootAndNumbersRestartAsSet) {
    struct Case {
        std::uint8_t restart;
        std::int32_t secondPageNumber;
    };
    for (const Case& c : {Case{0, 6}, Case{2, 1}}) {
        SCOPED_TRACE(int(c.restart));
        Build(true, c.restart, false);
        doc_->CompletePagination();
        ASSERT_EQ(doc_->pages.Count(), 2);
        ASSERT_EQ(PageOf(note_), 0);
        EXPECT_EQ(Page(0)->NextFootnote, 6);
        EXPECT_EQ(Page(1)->NextFootnote, c.secondPageNumber);
        // The note area ends at the column's foot, the text area taking the room above it.
        const TBox* notes = Line(*doc_->Paragraph(note_), 0).Box->Parent;
        ASSERT_EQ(notes->AreaKind, AreaKind::Footnotes);
        EXPECT_EQ(notes->Bounds.bottom, notes->Parent->Height());
        EXPECT_EQ(notes->Parent->SubBox(notes->Parent->Count() - 1), notes);
    }
}

TEST_F(FootnoteTest, AnAutomaticReferenceTakesTheNumberOfItsPlaceInItsSectionsFormat) {
    Build(true, 0, false);
    mark_.flags = model::FieldFlag::AutoNumber;
    doc_->Section(0)->footnotes.startNumber = 3;
    doc_->Section(0)->footnotes.numberFormat = 2;  // lower-case roman
    doc_->CompletePagination();
    EXPECT_EQ(mark_.number, 3);
    EXPECT_EQ(mark_.numberText, u"iii");
    EXPECT_EQ(Page(0)->NextFootnote, 4);
}

TEST_F(FootnoteTest, AContinuousBreakStartsANewPageAfterASectionsFootnotes) {
    for (const bool withNote : {false, true}) {
        SCOPED_TRACE(withNote);
        Build(withNote, 0, true);
        doc_->CompletePagination();
        EXPECT_EQ(PageOf(2), withNote ? 1 : 0);
        EXPECT_EQ(doc_->Section(0)->bottomFootnotesMark, withNote);
    }
}

// Mixed documents on small pages: sections of every break kind and one to three columns,
// page breaks and paragraphs of several lines. Pagination always ends, and every line of the
// text stands on exactly one page, in text order.
TEST_F(PaginationTest, EveryMixedDocumentEndsWithAllItsTextPlacedInOrder) {
    std::uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Fresh(0);
        const int paragraphs = 6 + next(20);
        std::vector<int> breaks;
        for (int p = 1; p < paragraphs - 1; ++p)
            if (next(4) == 0)
                breaks.push_back(p);
        for (size_t i = 0; i < breaks.size(); ++i)
            AddSection();
        MainText(paragraphs, breaks);
        for (int p = 0; p < paragraphs; ++p) {
            if (static_cast<size_t>(std::count(breaks.begin(), breaks.end(), p)) == 0) {
                std::string text = "aa";
                for (int w = next(12); w > 0; --w)
                    text += " bb";
                model_test::Load(*doc_->Paragraph(p), model_test::Stream().Text(text).End());
            }
            if (next(8) == 0)
                model::SetParFormatAttr(doc_->Paragraph(p)->format, model::ParAttr::PageBreakBefore, 1);
        }
        for (int i = 0; i < doc_->SectionCount(); ++i) {
            TSection& section = *doc_->Section(i);
            section.format.breakKind = static_cast<std::uint8_t>(next(4));
            section.format.columnCount = 1 + next(3);
            SetLinesPerPage(section, 1 + next(6));
        }
        doc_->CompletePagination();
        ASSERT_TRUE(doc_->PaginatedToEnd());
        int lastPage = 0;
        for (int p = 0; p < paragraphs; ++p) {
            const model::TPar& par = *doc_->Paragraph(p);
            ASSERT_GT(par.LineCount(), 0) << p;
            for (int i = 0; i < par.LineCount(); ++i) {
                const TLine& line = Line(par, i);
                ASSERT_NE(line.Box, nullptr) << p << "/" << i;
                const int page = PageOfBox(*line.Box)->PageNumber;
                ASSERT_GE(page, lastPage) << p << "/" << i;
                lastPage = page;
            }
        }
        EXPECT_EQ(lastPage, doc_->pages.Count() - 1);
    }
}

// A floating shape anchored in paragraph 5 of ten, the text wrapping above and below it.
class ShapePaginationTest : public PaginationTest, public model::ParagraphObjects {
protected:
    ShapePaginationTest() {
        model::SetParagraphObjects(this);
        MainText(10);
        model_test::Load(*doc_->Paragraph(5), model_test::Stream()
                                                   .Text("aa")
                                                   .Tag(model::TagType::ObjectStart, kAnchor)
                                                   .Tag(model::TagType::ObjectEnd, kAnchor)
                                                   .End());
        shape_.Props().wrapMode = model::wmTopBottom;
        shape_.Props().rect = RECT{0, 0, 1000, lineHeight_};
        doc_->shapes.AddInt(static_cast<std::int32_t>(shape_.Handle()));
        doc_->ShapesChanged();
    }
    ~ShapePaginationTest() override {
        doc_->ClearPages();
        doc_->shapes.Clear();
        model::SetParagraphObjects(nullptr);
    }
    model::DocObjectFacts ObjectFacts(std::uint32_t field) override {
        model::DocObjectFacts facts;
        if (field == kAnchor) {
            facts.kind = model::DocObjectKind::ShapeAnchor;
            facts.shape = shape_.Handle();
        }
        return facts;
    }
    bool IsHorizontalRule(std::uint32_t) override { return false; }
    void ShapePlaced(std::uint32_t, model::TPar&, int, std::uint32_t) override {}

    // The shape anchored in a new header/footer story of text instead of in the main text.
    std::uint32_t AnchoringStory(const char* text) {
        model_test::Load(*doc_->Paragraph(5), model_test::Stream().Text("aa").End());
        const std::uint32_t story = HeaderFooterStory(text);
        model_test::Load(*doc_->Paragraph(doc_->GetStoryEnd(model::Story::HeadersFooters)),
                         model_test::Stream()
                             .Text(text)
                             .Tag(model::TagType::ObjectStart, kAnchor)
                             .Tag(model::TagType::ObjectEnd, kAnchor)
                             .End());
        return story;
    }

    static constexpr std::uint32_t kAnchor = 4;
    model::TShape shape_{nullptr};
};

TEST_F(ShapePaginationTest, AFloatingShapeGoesOnThePageOfItsAnchor) {
    SetLinesPerPage(*doc_->Section(0), 4);
    doc_->CompletePagination();
    ASSERT_TRUE(doc_->PaginatedToEnd());
    const int anchorPage = PageOf(5);
    ASSERT_GE(anchorPage, 1);
    for (int i = 0; i < doc_->pages.Count(); ++i)
        EXPECT_EQ(Page(i)->Shapes->Contains(&shape_), i == anchorPage) << i;
    // The shape takes a line's room on its page: its page's last line moves on.
    EXPECT_EQ(anchorPage, 1);
    EXPECT_EQ(PageOf(6), 1);
    EXPECT_EQ(PageOf(7), 2);

    doc_->viewMode = 1;
    doc_->DiscardLayout();
    doc_->CompletePagination();
    ASSERT_EQ(doc_->pages.Count(), 1);
    EXPECT_EQ(Page(0)->Height(), kDraftPageHeightWithShapes);
}

TEST_F(ShapePaginationTest, AFooterPushedUpTakesItsShapesAlong) {
    TSection& section = *doc_->Section(0);
    SetLinesPerPage(section, 10);
    // Four words wrap one a line in the narrow text area: the footer reaches below its distance
    // from the page's foot and moves up.
    section.pageSetup.leftMargin = section.pageSetup.rightMargin = (12240 - 800) / 2;
    const std::uint32_t footer = AnchoringStory("hh hh hh hh");
    section.headerFooter[Slot::Footer] = footer;
    doc_->RecomputePageMetrics();
    doc_->CompletePagination();
    TPage& page = *Page(0);
    ASSERT_NE(page.FooterBox, nullptr);
    ASSERT_LT(page.FooterBox->Bounds.bottom, page.Height() - section.pageSetup.footerDistance + 1);
    ASSERT_GT(page.FooterBox->Bounds.bottom - page.FooterBox->Bounds.top, section.pageSetup.bottomMargin - 720);
    ASSERT_TRUE(page.Shapes && page.Shapes->Contains(&shape_));
    const RECT measured = shape_.rect;
    // Painting lays the footer out again where it stands: the shape stays where pagination put it.
    LayoutHeaderFooter(page, footer);
    EXPECT_EQ(shape_.rect.top, measured.top);
    EXPECT_EQ(shape_.rect.bottom, measured.bottom);
    EXPECT_LE(shape_.rect.bottom, page.Height());
}

// A picture of the header reaching down into the text area pushes the body's text below it.
TEST_F(ShapePaginationTest, TheBodyFlowsAroundAHeaderPicture) {
    TSection& section = *doc_->Section(0);
    SetLinesPerPage(section, 10);
    section.headerFooter[Slot::Header] = AnchoringStory("hh");
    shape_.anchorStory = model::Story::HeadersFooters;
    shape_.Props().rect = RECT{0, 0, 1000, 1500};
    doc_->CompletePagination();
    ASSERT_TRUE(Page(0)->Shapes && Page(0)->Shapes->Contains(&shape_));
    ASSERT_GT(shape_.rect.bottom, section.pageSetup.topMargin);
    const TLine& first = Line(*doc_->Paragraph(0), 0);
    EXPECT_GE(MapBoxPointToPage(first.Box, POINT{0, first.Top}).y, shape_.rect.bottom);

    // Behind the text it leaves the text where it was.
    shape_.Props().wrapMode = model::wmNone;
    doc_->DiscardLayout();
    doc_->CompletePagination();
    const TLine& again = Line(*doc_->Paragraph(0), 0);
    EXPECT_EQ(MapBoxPointToPage(again.Box, POINT{0, again.Top}).y, section.pageSetup.topMargin);
}

TEST(BalancingSearch, FindsTheLowestHeightAndEndsThoughTriesRestart) {
    // fits: the section ends in the block from this height on; restartAt: tries at this height
    // always ask for a restart.
    struct Case {
        const char* name;
        std::int32_t height, fits, restartAt;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"plain", 1000, 377, -1, 377},
        {"a height that keeps restarting counts as too low", 1000, 377, 500, 501},
        {"restart below the answer", 1000, 377, 250, 377},
        {"every try restarts", 1000, 1, 0, 1000},
        {"nothing lower", 1, 1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBalancingSearch search(c.height);
        int tries = 0;
        for (std::int32_t h = 0; search.NextHeight(h); ++tries) {
            ASSERT_LT(tries, 200);
            int result = h >= c.fits ? PageBlockResult::SectionEnded : PageBlockResult::PageDone;
            if (c.restartAt == 0 || h == c.restartAt)
                result = PageBlockResult::Restart;
            search.Report(h, result);
        }
        EXPECT_EQ(search.Height(), c.expected);
    }
}

TEST_F(PaginationTest, DraftViewPagesAreTallAndHaveNoHeaders) {
    MainText(30);
    SetLinesPerPage(*doc_->Section(0), 2);
    doc_->Section(0)->headerFooter[Slot::Header] = HeaderFooterStory("h");
    doc_->viewMode = 1;
    doc_->CompletePagination();
    ASSERT_EQ(doc_->pages.Count(), 1);
    TPage& page = *Page(0);
    EXPECT_EQ(page.Height(), kDraftPageHeight);
    EXPECT_EQ(page.HeaderObject, 0u);
    std::int32_t gap = 0, widest = 0;
    doc_->GetLayoutExtent(gap, widest);
    EXPECT_EQ(widest, 9360);
    EXPECT_EQ(page.Width(), 2 * gap + widest);
    EXPECT_EQ(doc_->pagination.printLayoutPageCount, 0);
    // The gap beside the text grows with a large interface font, as the rulers do.
    const UiMetrics metrics = GetUiMetrics();
    SetUiMetrics(metrics.pixelsPerInch, 26);
    std::int32_t largeGap = 0;
    doc_->GetLayoutExtent(largeGap, widest);
    SetUiMetrics(metrics.pixelsPerInch, metrics.fontHeight);
    EXPECT_NEAR(largeGap, 2 * gap, 1);  // a font twice the usual height
}

TEST_F(PaginationTest, DraftViewPagesWidenForWideShapes) {
    doc_->viewMode = 1;
    model::TShape inlineShape(doc_.get()), floating(doc_.get());
    inlineShape.Props().naturalWidth = 6000;
    inlineShape.Props().scaleX = 200;  // 12000 wide
    floating.Props().wrapMode = model::wmSquare;
    floating.Props().rect = RECT{-500, 0, 10500, 100};
    std::int32_t gap = 0, widest = 0;
    for (const auto& [shape, expected] : {std::pair{&floating, 11000}, std::pair{&inlineShape, 12000}}) {
        doc_->shapes.AddInt(static_cast<std::int32_t>(shape->Handle()));
        doc_->GetLayoutExtent(gap, widest);
        EXPECT_EQ(widest, expected);
    }
    doc_->shapes.Clear();
}

// Mirrored margins exchange left and right on left-hand pages: those showing an even number,
// which a section restarting its numbering decides.
TEST_F(PaginationTest, MirroredMarginsSwapOnEvenNumberedPages) {
    model::PageSetup setup;
    model::InitPageSetup(setup);
    setup.leftMargin = 2000;
    setup.rightMargin = 1000;
    std::int32_t left = 0, right = 0;
    GetPageMargins(setup, 2, left, right);
    EXPECT_EQ(left, 2000);
    setup.mirrorMargins = 1;
    GetPageMargins(setup, 1, left, right);
    EXPECT_EQ(left, 2000);
    GetPageMargins(setup, 2, left, right);
    EXPECT_EQ(left, 1000);
    EXPECT_EQ(right, 2000);

    // Laid out: three pages numbered from 2 put the wide margin on the right of pages 0 and 2.
    Fresh(0);
    MainText(5);
    TSection& section = *doc_->Section(0);
    SetLinesPerPage(section, 2);
    section.pageSetup.mirrorMargins = 1;
    section.pageSetup.leftMargin = 2000;
    section.pageSetup.rightMargin = 1000;
    for (int start : {-1, 2}) {
        SCOPED_TRACE(start);
        section.pageNumberStart = start;
        doc_->ClearPages();
        doc_->CompletePagination();
        ASSERT_EQ(doc_->pages.Count(), 3);
        for (int i = 0; i < 3; ++i) {
            const bool leftHand = (ShownPageNumber(*doc_, i) & 1) == 0;
            EXPECT_EQ(leftHand, start < 0 ? i == 1 : i != 1) << i;
            const TLine& line = Line(*doc_->Paragraph(2 * i), 0);
            const TBox* column = FindColumnBox(line.Box);
            ASSERT_NE(column, nullptr);
            EXPECT_EQ(column->Insets.left, leftHand ? 1000 : 2000) << i;
        }
    }
}

}  // namespace
