/*
 * Tests how a document position gets a page and how the view scrolls to a caret, a selection or a
 * plain rectangle. Most view tests follow one order: fill the document, set the window size,
 * complete the pagination, arrange the pages, then scroll and compare the offset in pixels. Small
 * service objects stand in for the application to count repaints or switch an option. With five
 * one-line paragraphs to a page, paragraph p lies on page p / 5, which the expected page numbers
 * rely on. The last test needs no document, as it feeds numbers straight into the scroll
 * computation.
 */
#include "layout/CaretScrolling.h"

#include <memory>

#include "LayoutFixture.h"
#include "layout/BoxWalk.h"
#include "layout/Boxes.h"
#include "layout/Pagination.h"
#include "layout/ViewArrange.h"
#include "model/CompoundFragment.h"
#include "model/DocObjects.h"
#include "platform/Keyboard.h"
#include "platform/Time.h"

namespace {

using namespace layout;

// Documents of one-line paragraphs on pages that hold five lines each.
class CaretScrollingTest : public layout_test::LayoutTest {
protected:
    // Lays out a sample line only to learn its height, from which Paragraphs later derives the
    // page height.
    CaretScrollingTest() {
        InstallPaginationHooks();
        InstallViewHooks();
        lineHeight_ = Line(Lay("aa", 9000), 0).Height;
        doc_->Paragraph(0)->Reformat(false, 0);
    }
    // The services installed by a test are locals that are gone by now, so the pointer is cleared
    // before anything else runs. The pages are cleared ahead of the trim so that their boxes are
    // in the pools when these are emptied.
    ~CaretScrollingTest() override {
        model::SetDocumentServices(nullptr);
        doc_->ClearPages();
        TrimBoxPools();
    }
    // Only adds paragraphs up to the count; a document that already has more keeps them.
    void Paragraphs(int count) {
        while (doc_->StoryCount(model::Story::Main) < count)
            doc_->AppendParagraph(model::Story::Main);
        for (int i = 0; i < count; ++i)
            model_test::Load(*doc_->Paragraph(i), model_test::Stream().Text("aa").End());
        model::PageSetup& setup = doc_->Section(0)->pageSetup;
        // The text area is exactly five lines high. The setup is written directly, so the page
        // metrics have to be recomputed afterwards.
        setup.pageHeight = setup.topMargin + setup.bottomMargin + 5 * lineHeight_;
        doc_->RecomputePageMetrics();
    }
    std::int32_t lineHeight_ = 0;
};

TEST_F(CaretScrollingTest, PositionsAreLaidOutOnDemandInDoublingSteps) {
    Paragraphs(200);
    model::DocPosition position{123, 1, 0, 0};
    ASSERT_TRUE(doc_->EnsurePositionLaidOut(position, false));
    // Paragraph 123 is the fourth on page 24, as 24 * 5 = 120.
    EXPECT_EQ(position.page, 123 / 5);
    EXPECT_EQ(position.line, 0);
    EXPECT_FALSE(doc_->PaginatedToEnd());
    // The whole text would take 40 pages. Having fewer shows that the layout stopped soon after
    // the wanted position instead of running to the end.
    EXPECT_LT(doc_->pages.Count(), 200 / 5);
}

TEST_F(CaretScrollingTest, APositionNoPageShowsEndsWithoutAPlace) {
    Paragraphs(3);  // one page: an even-page header is never used
    model::TPar* header = doc_->AppendParagraph(model::Story::HeadersFooters);
    model_test::Load(*header, model_test::Stream().Text("even").End());
    auto field = std::make_unique<model::TField>();
    field->kind = model::FieldKind::HeaderFooter;
    // The story's end is used as the index of its last paragraph, the header just appended. The
    // field's range runs from there to the start of the next paragraph.
    const int p = doc_->GetStoryEnd(model::Story::HeadersFooters);
    field->range = model::DocRange{{p, 0, 0, 0}, {p + 1, 0, 0, 0}};
    // The handle is read before the field moves into the document, since the local pointer is
    // empty after that.
    doc_->Section(0)->headerFooter[model::HeaderSlot::EvenHeader] = field->Handle();
    doc_->AdoptObject(std::move(field));

    // Page and line start at 7, so the -1 values below must have been written by the call.
    model::DocPosition position{p, 0, 7, 7};
    EXPECT_FALSE(doc_->EnsurePositionLaidOut(position, false));
    EXPECT_EQ(position.page, -1);
    EXPECT_EQ(position.line, -1);
    EXPECT_TRUE(doc_->PaginatedToEnd());
}

TEST_F(CaretScrollingTest, StepPositionBack) {
    Paragraphs(2);
    model::DocPosition position{0, 0, 0, 0};
    // At the start of the document there is nowhere to go: the call reports false and leaves the
    // position as it was.
    EXPECT_FALSE(doc_->StepPositionBack(position));
    EXPECT_EQ(position.paragraph, 0);
    position = model::DocPosition{1, 0, 0, 0};
    EXPECT_TRUE(doc_->StepPositionBack(position));
    EXPECT_EQ(position.paragraph, 0);
    // Stepping back over a paragraph start lands one short of the previous paragraph's length, not
    // on the length itself.
    EXPECT_EQ(position.offset, doc_->ParLength(0) - 1);
}

class CountingServices : public model::DocumentServices {
public:
    // A call to update the rulers is taken as the sign that a repaint has run.
    void UpdateRulers(model::TDoc&, bool) override { ++repaints; }
    int repaints = 0;
};

TEST_F(CaretScrollingTest, ScheduledRepaintsWaitForTheIdlePass) {
    platform::ScopedVirtualClock clock;
    CountingServices services;
    model::SetDocumentServices(&services);
    // Even a delay of 0 does not repaint at once; the request waits for RunScheduledRepaint, which
    // uses it up, so the second call finds nothing to do.
    doc_->ScheduleRepaint(0);
    EXPECT_EQ(services.repaints, 0);
    EXPECT_TRUE(doc_->RunScheduledRepaint());
    EXPECT_EQ(services.repaints, 1);
    EXPECT_FALSE(doc_->RunScheduledRepaint());

    doc_->ScheduleRepaint(100);
    // 50 of the 100 milliseconds have passed, so the request is not due but has to stay pending.
    // After 60 more, 110 have passed and it runs.
    clock.Advance(50);
    EXPECT_FALSE(doc_->RunScheduledRepaint());
    clock.Advance(60);
    EXPECT_TRUE(doc_->RunScheduledRepaint());
    EXPECT_EQ(services.repaints, 2);
}

// With the spotlight on, a cursor moving to text outside the lit range paints the view again at
// once; moving within it does not.
TEST_F(CaretScrollingTest, TheSpotlightFollowsTheCursor) {
    Paragraphs(4);
    doc_->arrangement.paintViewSize = SIZE{400, 300};
    doc_->CompletePagination();
    doc_->ArrangePages();
    CountingServices services;
    model::SetDocumentServices(&services);
    // The cursor is placed while the spotlight is still off, so the counter starts at 0 for the
    // moves that follow.
    doc_->SetCursor(0, 0, 0, 0);
    doc_->spotlight = 1;
    ASSERT_TRUE(doc_->IsSpotlightActive());
    doc_->SetCursor(0, 1, 0, 0);
    EXPECT_EQ(services.repaints, 0);
    doc_->SetCursor(2, 0, 0, 0);
    EXPECT_EQ(services.repaints, 1);
    doc_->spotlight = 0;
    doc_->SetCursor(3, 0, 0, 0);
    EXPECT_EQ(services.repaints, 1);
}

TEST_F(CaretScrollingTest, ScrollModesBottomAndCentre) {
    doc_->arrangement.paintViewSize = SIZE{400, 300};
    // The canvas and caret are set by hand, with no pages laid out. At 5000 pixels the canvas is
    // tall enough that clamping does not touch the expected values.
    doc_->arrangement.canvas = SIZE{400, 5000};
    doc_->caret.metrics = model::CaretMetrics{2, 20, 0, 0};
    doc_->caret.position = POINT{100, 1000};
    doc_->scroll = POINT{0, 900};
    doc_->ScrollToCaret(ScrollMode::Bottom);
    // The caret's bottom plus the slack lands on the window's lower edge, although the caret was
    // already in view 100 pixels below the top.
    EXPECT_EQ(doc_->scroll.y, 1000 + 20 + kCaretSlackY - 300);

    // Centre: the caret's bottom goes to the middle, but a caret in the upper half stays put.
    doc_->scroll = POINT{0, 900};
    // The caret stands 1000 - 900 = 100 pixels down, above the middle at 150, so nothing moves. At
    // 1150 it stands 250 pixels down and the view follows.
    doc_->ScrollToCaret(ScrollMode::Centre);
    EXPECT_EQ(doc_->scroll.y, 900);
    doc_->caret.position = POINT{100, 1150};
    doc_->ScrollToCaret(ScrollMode::Centre);
    EXPECT_EQ(doc_->scroll.y, 1150 + 20 + kCaretSlackY + 4 - 150);
}

// Scrolling up to a caret as tall as its line puts the line's top in view, not a few pixels of
// it above the window (the limit taken from the grown bottom used to cut into the text).
TEST_F(CaretScrollingTest, ScrollingUpToTheCaretShowsItsLineWhole) {
    Paragraphs(12);
    doc_->arrangement.paintViewSize = SIZE{800, 300};
    doc_->CompletePagination();
    doc_->ArrangePages();
    model::DocPosition position{7, 0, 0, 0};
    // Fills in the position's page and line. The line number is needed below to find the laid-out
    // line, so this has to come before it is used.
    ASSERT_TRUE(doc_->EnsurePositionLaidOut(position, false));
    doc_->cursor = position;
    const TLine& line = *LineAt(*doc_->Paragraph(7), position.line);
    ASSERT_NE(line.Box, nullptr);
    // Top of the line on the canvas: the origin of its box mapped all the way up, plus the line's
    // own offset converted from twips.
    const int lineTop = MapBoxScreenPointToAncestor(line.Box, POINT{0, 0}, nullptr).y + doc_->TwipsToPixelsY(line.Top);
    doc_->caret.metrics = model::CaretMetrics{2, doc_->TwipsToPixelsY(line.Height), 0, 0};
    doc_->caret.position = POINT{100, lineTop};
    doc_->scroll = POINT{0, doc_->arrangement.canvas.cy - 300};
    ASSERT_GT(doc_->scroll.y, lineTop + 40);  // the line lies above the view
    doc_->ScrollToCaret(ScrollMode::Normal);
    // The two bounds belong together: the first forbids cutting off the line's top, the second
    // forbids scrolling much further up than needed.
    EXPECT_LE(doc_->scroll.y, lineTop);
    EXPECT_GE(doc_->scroll.y, lineTop - 2 * kCaretSlackY);
}

// Show more selections: a range in view that goes on below the window moves the view down by
// 90 % of its height; otherwise the view goes to the hidden range nearest below the window, or,
// with none below, the nearest one above. The cursor never moves.
TEST_F(CaretScrollingTest, ShowingMoreSelectionsStepsThroughTheHiddenRanges) {
    Paragraphs(60);
    doc_->arrangement.paintViewSize = SIZE{800, 300};
    doc_->CompletePagination();
    doc_->ArrangePages();
    // Replaces the selection with the first range and adds the others behind it in the order
    // given.
    const auto select = [&](std::initializer_list<int> paragraphs) {
        bool first = true;
        for (int p : paragraphs) {
            const model::DocRange range{{p, 0, 0, 0}, {p, 2, 0, 0}};
            if (first)
                doc_->selection->SetSingleRange(p, 0, p, 2);
            else
                model::InsertFragmentRange(*doc_->selection, doc_->selection->Count(), range);
            first = false;
        }
    };
    const auto shown = [&](int p) { return doc_->IsRangeVisible(model::DocRange{{p, 0, 0, 0}, {p, 2, 0, 0}}); };
    doc_->cursor = model::DocPosition{1, 0, 0, 0};

    doc_->scroll = POINT{0, 0};
    // One range over paragraphs 0 to 30 reaches from the first page to the seventh, far below a
    // 300-pixel window.
    doc_->selection->SetSingleRange(0, 0, 30, 2);
    ASSERT_FALSE(doc_->IsSelectionOffScreen());
    ASSERT_TRUE(doc_->IsSelectionFullyVisible());  // partly visible counts as visible
    doc_->ScrollToNextSelected();
    EXPECT_EQ(doc_->scroll.y, 300 * 9 / 10);

    // Paragraph 25 is listed after 40 but lies nearer to the window, so distance and not list
    // order must decide. The next step then goes on to 40.
    select({1, 40, 25});
    doc_->scroll = POINT{0, 0};
    EXPECT_FALSE(doc_->IsSelectionFullyVisible());
    EXPECT_FALSE(doc_->IsSelectionOffScreen());
    doc_->ScrollToNextSelected();
    EXPECT_TRUE(shown(25));
    EXPECT_FALSE(shown(1));
    doc_->ScrollToNextSelected();
    EXPECT_TRUE(shown(40));

    // Nothing below: the nearest above the window.
    select({2, 20});
    // Deliberately past the end; clamping brings it to the lowest valid scroll position, which
    // leaves both ranges above the window.
    doc_->scroll = POINT{0, doc_->arrangement.canvas.cy};
    doc_->scroll = doc_->ClampScrollPos(doc_->scroll);
    EXPECT_TRUE(doc_->IsSelectionOffScreen());
    doc_->ScrollToNextSelected();
    EXPECT_TRUE(shown(20));
    EXPECT_FALSE(shown(2));
    EXPECT_EQ(doc_->cursor.paragraph, 1);
    EXPECT_EQ(doc_->cursor.offset, 0);

    // Everything in view: the view stays.
    select({20});
    const POINT before = doc_->scroll;
    EXPECT_TRUE(doc_->IsSelectionFullyVisible());
    doc_->ScrollToNextSelected();
    EXPECT_EQ(doc_->scroll.y, before.y);
}

TEST_F(CaretScrollingTest, FormatFontsForTheCaretAndItsScripts) {
    model::CharFormat format = doc_->defaultCharFormat;
    format[model::CharSlot::Size] = 40;
    const FormatFontMetrics plain = SelectFormatFont(*doc_, format, FormatFontFlag::ScreenAtZoom | FormatFontFlag::ScriptFont);
    ASSERT_NE(plain.font, nullptr);
    ASSERT_NE(plain.scriptFont, nullptr);
    EXPECT_LT(plain.scriptFont->metrics.tmAscent, plain.ascent);
    format[model::CharSlot::SmallCaps] = 1;
    const FormatFontMetrics small = SelectFormatFont(*doc_, format, FormatFontFlag::ScreenAtZoom | FormatFontFlag::SmallCaps);
    EXPECT_LT(small.ascent, plain.ascent);
    // The selected font must also become the font manager's current one, as later measuring may
    // depend on it.
    EXPECT_EQ(model::FontManager->CurrentSharedFont(), small.font);
    // The same format is measured again, so only the zoom can account for the larger ascent.
    doc_->SetZoomPercent(200);
    const FormatFontMetrics zoomed = SelectFormatFont(*doc_, format, FormatFontFlag::ScreenAtZoom | FormatFontFlag::SmallCaps);
    EXPECT_GT(zoomed.ascent, small.ascent);
}

class AnticipatingServices : public model::DocumentServices {
public:
    bool AnticipatoryScrolling() override { return on; }
    bool on = false;
};

// With anticipatory scrolling on, the cursor keys (End, Home, arrows) scroll a third of the
// window beyond the caret; other moves (a click, Page Down) and the option off scroll just
// enough.
TEST_F(CaretScrollingTest, AnticipatoryScrollingKeepsContextForCursorKeys) {
    Paragraphs(60);
    doc_->arrangement.paintViewSize = SIZE{800, 300};
    doc_->CompletePagination();
    doc_->ArrangePages();
    AnticipatingServices services;
    model::SetDocumentServices(&services);
    const auto scrolledTo = [&](bool on, int reason) {
        services.on = on;
        // The scroll is reset before and after the move to paragraph 0, so that every measurement
        // starts from the same cursor and view, whatever the previous one left behind.
        doc_->scroll = POINT{0, 0};
        doc_->MoveCursorTo(model::DocPosition{0, 0, 0, 0}, 1, 0);
        doc_->scroll = POINT{0, 0};
        doc_->MoveCursorTo(model::DocPosition{30, 0, 0, 0}, 1, reason);
        // The request for context holds for one move only; if it stayed set, the next plain scroll
        // would overshoot too.
        EXPECT_FALSE(doc_->caret.keepContext);
        return doc_->scroll.y;
    };
    const long plain = scrolledTo(false, VK_DOWN);
    ASSERT_GT(plain, 0);
    // A third of the 300-pixel window is about 100 pixels, less a share of the caret's height, so
    // a gain of more than 60 leaves room for the font in use.
    for (int key : {VK_END, VK_HOME, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN})
        EXPECT_GT(scrolledTo(true, key), plain + 60) << key;
    for (const int reason : {0, static_cast<int>(VK_NEXT)})
        EXPECT_EQ(scrolledTo(true, reason), plain) << reason;
}

TEST(ComputeScrollOriginFor, EdgesContextAndClamping) {
    ScrollOriginInput in;
    in.client = SIZE{400, 300};
    in.canvas = SIZE{1000, 2000};
    in.scroll = POINT{100, 500};
    in.rect = RECT{150, 900, 160, 920};
    // The window ends at 500 + 300 = 800 and the rectangle at 920, so the view moves down by 120
    // to 620.
    EXPECT_EQ(ComputeScrollOriginFor(in).y, 920 - 300);  // below: scroll by the overhang
    in.keepContext = true;
    // The context adds a third of the window height left over by the rectangle: 280 / 3 = 93,
    // giving 713.
    EXPECT_EQ(ComputeScrollOriginFor(in).y, 920 - 300 + (300 - 20) / 3);
    in.keepContext = false;
    in.rect = RECT{20, 100, 30, 120};
    // A rectangle above and to the left puts its own left and top edges on the window's edges,
    // with nothing added.
    const POINT up = ComputeScrollOriginFor(in);
    EXPECT_EQ(up.x, 20);
    EXPECT_EQ(up.y, 100);
    in.mode = ScrollMode::HorizontalSlack;
    EXPECT_EQ(ComputeScrollOriginFor(in).x, 0);  // 20 − 80, clamped
    // The rectangle touches the canvas's far corner, so the result is the largest scroll possible:
    // 1000 - 400 = 600 and 2000 - 300 = 1700.
    in.rect = RECT{990, 1990, 1000, 2000};
    in.mode = ScrollMode::Normal;
    const POINT far = ComputeScrollOriginFor(in);
    EXPECT_EQ(far.x, 600);
    EXPECT_EQ(far.y, 1700);
}

}  // namespace
