#include "shell/BackgroundWork.h"

#include <gtest/gtest.h>

#include "../files/LayoutFonts.h"
#include "../model/DocBuilder.h"
#include "editing/fields/FieldResults.h"
#include "model/Paragraph.h"
#include "shell/settings/OptionBits.h"
#include "shell/settings/Options.h"
#include "shell/settings/OptionsHolder.h"

namespace {

TEST(MiddleButtonScrolling, FivePercentOfTheOffsetBeyondSixteenPixels) {
    const std::pair<int, int> rows[] = {{0, 0}, {10, 0}, {-16, 0}, {17, 0}, {20, 1},
                                        {100, 5}, {-100, -5}, {39, 1}, {-39, -1}, {400, 20}};
    for (const auto& [offset, delta] : rows)
        EXPECT_EQ(MiddleButtonScrollDelta(offset), delta) << offset;
    const POINT step = MiddleButtonScrollStep(POINT{110, 300}, POINT{100, 200});
    EXPECT_EQ(step.x, 0);  // 10 pixels to the side: no sideways scroll
    EXPECT_EQ(step.y, 5);  // 100 below: 5 pixels down per tick
}

TEST(BackgroundLayout, WaitsForQuietAndForTheDragToEnd) {
    auto doc = model_test::MakeDoc({"a", "b"});
    ASSERT_FALSE(doc->PaginatedToEnd());
    EXPECT_FALSE(BackgroundLayoutStep(*doc, kLayoutQuietMs - 1, false));
    EXPECT_FALSE(BackgroundLayoutStep(*doc, 100000, true));
    EXPECT_EQ(doc->pages.Count(), 0);
}

// A requested re-layout needs no quiet but waits for a drag; it drops every page, lays out the
// cursor's paragraph, keeps the cursor, and the pages follow in later steps.
TEST(BackgroundLayout, ARequestedRelayoutStartsAfreshAtTheCursor) {
    testing_support::LayoutFonts fonts;
    auto doc = model_test::MakeDoc({"a", "b", "c"});
    for (int i = 0; i < 400; ++i)  // several pages
        model_test::Load(*doc->AppendParagraph(model::Story::Main), model_test::Stream().Text("line").End());
    for (int i = 0; i < 500 && !doc->PaginatedToEnd(); ++i)
        BackgroundLayoutStep(*doc, 100000, false);
    ASSERT_TRUE(doc->PaginatedToEnd());
    const int pages = doc->pages.Count();
    ASSERT_GT(pages, 3);
    doc->cursor = model::DocPosition{1, 1, 0, 0};
    RequestRelayoutAtCursor(*doc);
    EXPECT_FALSE(BackgroundLayoutStep(*doc, 100000, true));
    EXPECT_TRUE(doc->PaginatedToEnd());
    EXPECT_TRUE(BackgroundLayoutStep(*doc, 0, false));
    EXPECT_FALSE(RelayoutAtCursorRequested(*doc));
    EXPECT_FALSE(doc->PaginatedToEnd());
    EXPECT_LT(doc->pages.Count(), pages) << "the pages are laid out again from the first";
    EXPECT_GT(doc->Paragraph(1)->LineCount(), 0);
    EXPECT_EQ(doc->cursor.paragraph, 1);
    EXPECT_EQ(doc->cursor.offset, 1);
    for (int i = 0; i < 500 && !doc->PaginatedToEnd(); ++i)
        BackgroundLayoutStep(*doc, 100000, false);
    EXPECT_TRUE(doc->PaginatedToEnd());
    EXPECT_EQ(doc->pages.Count(), pages);
}

// The layout timer runs while this holds: it must end once the pages are done or capped, and
// page-dependent fields pending in draft view wait for the page view.
TEST(BackgroundLayout, HasWorkUntilThePagesAndFieldsAreDone) {
    testing_support::LayoutFonts fonts;
    auto doc = model_test::MakeDoc({"a", "b"});
    EXPECT_TRUE(BackgroundLayoutHasWork(*doc)) << "pages to build";
    for (int i = 0; i < 50 && !doc->PaginatedToEnd(); ++i)
        BackgroundLayoutStep(*doc, 100000, false);
    ASSERT_TRUE(doc->PaginatedToEnd());
    doc->SetSwitch(editing::FieldFlag::ResultsPending, false);
    EXPECT_FALSE(BackgroundLayoutHasWork(*doc));

    doc->SetSwitch(editing::FieldFlag::ResultsPending, true);
    EXPECT_TRUE(BackgroundLayoutHasWork(*doc)) << "fields to refresh in page view";
    doc->viewMode = 1;
    EXPECT_FALSE(BackgroundLayoutHasWork(*doc)) << "fields wait for the page view";
    doc->viewMode = 0;
    BackgroundLayoutStep(*doc, kFieldRefreshQuietMs, false);
    EXPECT_FALSE(BackgroundLayoutHasWork(*doc));

    RequestRelayoutAtCursor(*doc);
    EXPECT_TRUE(BackgroundLayoutHasWork(*doc)) << "a requested re-layout";
    BackgroundLayoutStep(*doc, 0, false);
    EXPECT_FALSE(RelayoutAtCursorRequested(*doc));

    auto capped = model_test::MakeDoc({"a"});
    capped->pagination.backgroundCapped = 1;
    ASSERT_FALSE(capped->PaginatedToEnd());
    EXPECT_FALSE(BackgroundLayoutHasWork(*capped)) << "nothing more past the page cap";
}

}  // namespace

namespace {

TEST(BackgroundLayout, PageCountTextStopsAtTheLimit) {
    auto doc = model_test::MakeDoc({"a"});
    doc->pagination.completePageCount = 12;
    EXPECT_EQ(PageCountText(*doc), u"12");  // the remembered count while laid out again
    doc->pagination.backgroundCapped = 1;
    EXPECT_EQ(PageCountText(*doc), u"1000+ ");
}

}  // namespace

namespace {

int preloads = 0;

TEST(OverusedWordsPreload, RunsAfterFiveQuietSecondsWithWordCompletionUntilTheDataIsAskedFor) {
    const std::uint32_t savedFlags = Options().EditFlags;
    SetOverusedWordsPreloader([] { ++preloads; });
    struct Row {
        const char* name;
        bool completion;
        std::uint64_t quiet;
        bool requested;
        bool runs;
    };
    const Row rows[] = {
        {"quiet long enough", true, 5000, false, true},
        {"not yet quiet", true, 4999, false, false},
        {"word completion off", false, 60000, false, false},
        {"data already asked for", true, 60000, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        preloads = 0;
        Options().EditFlags = row.completion ? savedFlags | option_bits::kEditVivirUded : savedFlags & ~option_bits::kEditVivirUded;
        GetOptionsHolder().SetOverusedWordsRequested(row.requested);
        EXPECT_EQ(PreloadOverusedWordsStep(row.quiet), row.runs);
        EXPECT_EQ(preloads, row.runs ? 1 : 0);
    }
    SetOverusedWordsPreloader(nullptr);
    GetOptionsHolder().SetOverusedWordsRequested(false);
    EXPECT_FALSE(PreloadOverusedWordsStep(60000));
    Options().EditFlags = savedFlags;
}

}  // namespace
