// List previews: the row plan for simple and outline lists, the picture bullet's box with its
// limits, the sample numbers, the bulleted levels' own formats, the formats of the styles tied
// to the levels, and the metrics of a preview that does not fit.
#include "panels/ListPreview.h"

#include <gtest/gtest.h>

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "docwindow/ActiveDocument.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"
#include "model/Styles.h"
#include "panels/ListGallery.h"

namespace {

TEST(ListPreviewTest, RowsGapsAndTheFirstItemFollowTheRectangle) {
    struct Case {
        int height, lineHeight, rows;
        bool outline;
        int highlighted;
        int expectRows;
        bool cramped;
        int top, bottom, first;
        bool wholeRows = false;
    };
    const Case cases[] = {
        // A simple list in 80 pixels with H 16: two rows, no spare room.
        {80, 16, panels::kRowsAsFit, false, panels::kNoHighlightedLevel, 2, false, 0, 0, 0},
        // An outline list fitting four rows with level 6 highlighted starts at item 3.
        {4 * 32 + 14, 16, panels::kRowsAsFit, true, 5, 4, false, 0, 0, 3},
        // Room to spare: the bottom gap takes half, the top the rest.
        {2 * 2 * 16 + 14 + 2 * 2 * 5, 16, panels::kRowsAsFit, false, panels::kNoHighlightedLevel, 2, false, 3, 2, 0},
        // Too low for two rows: cramped, the highlighted level comes first.
        {40, 16, panels::kRowsAsFit, true, 7, 2, true, 0, 0, 7},
        // Late levels never leave rows empty at the end.
        {9 * 32 + 14, 16, panels::kRowsAsFit, true, 8, 9, false, 0, 0, 0},
        {100, 16, 1, true, 4, 1, false, 14, 13, 4},
        // Whole rows only (a bullet gallery cell 44 pixels high): one item, not a second one cut
        // off at the bottom; where two fit, two as before.
        {44, 16, panels::kRowsAsFit, false, panels::kNoHighlightedLevel, 1, true, 0, 0, 0, true},
        {80, 16, panels::kRowsAsFit, false, panels::kNoHighlightedLevel, 2, false, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        const panels::ListPreviewRows plan =
            panels::PlanListPreviewRows(c.height, c.lineHeight, c.rows, c.outline, c.highlighted, c.wholeRows);
        EXPECT_EQ(plan.rows, c.expectRows) << c.height;
        EXPECT_EQ(plan.cramped, c.cramped) << c.height;
        EXPECT_EQ(plan.topGap, c.top) << c.height;
        EXPECT_EQ(plan.bottomGap, c.bottom) << c.height;
        EXPECT_EQ(plan.halfRow, c.top + c.lineHeight + c.bottom) << c.height;
        EXPECT_EQ(plan.first, c.first) << c.height;
        if (c.wholeRows) {
            EXPECT_LE(7 + 2 * plan.halfRow * plan.rows, c.height) << "the last item ends inside the rectangle";
        }
    }
}

TEST(ListPreviewTest, PictureBulletsKeepTheirProportionsWithinTheirLimits) {
    // 94 half-points are 63 pixels at 96 dots per inch, of which 85 % are 54; 71 half-points give
    // 47 pixels and 40 after the 85 %.
    const RECT box{0, 0, 60, 60};
    struct Case {
        int width, height, halfPoints;
        unsigned flags;
        SIZE expect;
    };
    const Case cases[] = {
        {1200, 600, 71, 0, {60, 30}},
        {1200, 600, 71, panels::ListPreviewFlag::SingleBullet, {54, 27}},
        {300, 300, 24, 0, {14, 14}},
        {300, 300, 1, 0, {2, 2}},
    };
    for (const Case& c : cases) {
        const SIZE size = panels::GetPictureBulletSize(c.width, c.height, c.halfPoints, c.flags, box);
        EXPECT_EQ(size.cx, c.expect.cx) << c.halfPoints << " " << c.flags;
        EXPECT_EQ(size.cy, c.expect.cy) << c.halfPoints << " " << c.flags;
    }
}

TEST(ListPreviewTest, SampleTextsUseStartNumbersAndLegalArabicNumbers) {
    panels::LoadListGallery(true);
    EXPECT_EQ(panels::ListLevelSampleText(panels::GalleryList(10), 0), u"I.");
    EXPECT_EQ(panels::ListLevelSampleText(panels::GalleryList(16), 2), u"1.1.1.");
    // "Section %1.%2": legal, so the upper-roman article number shows in arabic, the level's own
    // leading-zero number keeps its style.
    EXPECT_EQ(panels::ListLevelSampleText(panels::GalleryList(18), 1), u"Section 1.01");
    EXPECT_EQ(panels::ListPlaceholderSample(panels::GalleryList(18), 1, 0), u"1");
    EXPECT_EQ(panels::ListPlaceholderSample(panels::GalleryList(18), 1, 2), u"");
    panels::FreeListGallery();
}

TEST(ListPreviewTest, BulletedLevelsKeepBoldAndItalicOffUnlessTheySetThem) {
    model::TAutoList list;
    list.levels[0].numberStyle = model::ListNumberStyle::Bullet;
    list.levels[0].charFormat = model::AllMixedCharFormat();
    list.levels[0].charFormat[model::CharSlot::Size] = 40;
    model::CharFormat base = model::DefaultCharFormat();
    base[model::CharSlot::Bold] = 1;
    base[model::CharSlot::Italic] = 1;
    const model::CharFormat bullet = panels::GetLevelCharFormat(list, 0, base);
    EXPECT_EQ(bullet[model::CharSlot::Bold], 0);
    EXPECT_EQ(bullet[model::CharSlot::Italic], 0);
    EXPECT_EQ(bullet[model::CharSlot::Size], 40);
    list.levels[0].numberStyle = model::ListNumberStyle::Decimal;
    EXPECT_EQ(panels::GetLevelCharFormat(list, 0, base)[model::CharSlot::Bold], 1);
}

// A level takes the formatting of the style tied to it, the style's own over its ancestors';
// while a style is edited, a name of another style still means that style, and the edited
// style's own name means the copy with its pending changes.
TEST(ListPreviewTest, ALevelTakesTheFormattingOfTheStyleTiedToIt) {
    model::TDoc doc(true);
    doc.InitNewDocument();
    model::TStyleList& styles = *doc.styleList;
    auto add = [&](const char16_t* name, std::int32_t basedOn, int slot) {
        auto style = std::make_unique<model::TStyle>(&styles);
        style->baseName = style->displayName = name;
        style->basedOn = basedOn;
        style->format = model::AllMixedCharFormat();
        style->format[slot] = 1;
        const std::int32_t index = styles.Add(std::move(style));
        model::SetParFormatAttr(styles[index].parFormat, model::ParAttr::Style, index);
        return index;
    };
    const std::int32_t parent = add(u"Parent", -1, model::CharSlot::Italic);
    add(u"Tied", parent, model::CharSlot::Bold);
    const std::int32_t other = add(u"Other", -1, model::CharSlot::Strike);
    model::TAutoList list;
    panels::TGenerateListPreviewOptions options;
    options.names = {{u"Tied", 0}};
    docwindow::SetActiveDocument(&doc);
    model::CharFormat base = panels::GetLevelBaseFormat(list, 0, options);
    EXPECT_EQ(base[model::CharSlot::Bold], 1) << "the tied style's own formatting";
    EXPECT_EQ(base[model::CharSlot::Italic], 1) << "and its ancestor's";

    auto edited = model::TStyle::CreateCopy(&styles, styles[other]);
    model::SetParFormatAttr(edited->parFormat, model::ParAttr::Style, other);
    edited->format[model::CharSlot::Underline] = 1;
    options.style = edited.get();
    base = panels::GetLevelBaseFormat(list, 0, options);
    EXPECT_EQ(base[model::CharSlot::Bold], 1) << "another style's name still means that style";
    EXPECT_NE(base[model::CharSlot::Underline], 1);
    options.names = {{u"Other", 0}};
    base = panels::GetLevelBaseFormat(list, 0, options);
    EXPECT_EQ(base[model::CharSlot::Underline], 1) << "the edited copy with its pending change";
    EXPECT_EQ(base[model::CharSlot::Strike], 1);
    docwindow::SetActiveDocument(nullptr);
}

TEST(ListPreviewTest, AnOutlineListInAFewRowsReportsItsFullSize) {
    panels::LoadListGallery(true);
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(200, 300);
    panels::TListPreviewMetrics metrics;
    panels::TGenerateListPreviewOptions options;
    const RECT small{0, 0, 200, 80};
    panels::GenerateListPreview(&panels::GalleryList(16), 5, nullptr, RGB(255, 255, 255), &metrics, options, 0,
                                panels::kRowsAsFit, small, *target.GetCanvas());
    EXPECT_EQ(metrics.overflow, 1);
    EXPECT_GT(metrics.height, 80);
    EXPECT_GT(metrics.offset, 0);
    EXPECT_EQ(metrics.offset % 2, 0);

    // A simple list fits and says so; "(None)" and "(No list)" report nothing.
    panels::GenerateListPreview(&panels::GalleryList(8), panels::kNoHighlightedLevel, nullptr, RGB(255, 255, 255),
                                &metrics, options, 0, panels::kRowsAsFit, RECT{0, 0, 200, 120}, *target.GetCanvas());
    EXPECT_EQ(metrics.overflow, 0);
    EXPECT_EQ(metrics.width, 200);
    EXPECT_EQ(metrics.height, 120);
    for (model::TAutoList* none : {static_cast<model::TAutoList*>(nullptr), panels::MixedListValue()}) {
        metrics.height = 7;
        panels::GenerateListPreview(none, 0, nullptr, RGB(255, 255, 255), &metrics, options,
                                    panels::ListPreviewFlag::DefaultMarker, panels::kRowsAsFit, small,
                                    *target.GetCanvas());
        EXPECT_EQ(metrics.height, 0);
    }
    panels::FreeListGallery();
}

}  // namespace
