/*
 * Draws page thumbnails into small bitmaps and judges them by their pixels. The fixture gives four
 * palette elements pure colours that cannot be confused, so a pixel's colour tells background,
 * paper, marked text, greyed text and frame apart. Tests change the shared page setup or section
 * format, call Draw, and measure the returned image with Pages, Bounds, RunLength or CountPixels.
 * Expected positions are mostly worked out from the page found in the image, so they hold wherever
 * the page lands in the rectangle.
 */
#include "model/PageThumbnail.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/Canvas.h"
#include "model/Colors.h"
#include "model/Section.h"
#include "platform/testing/Pixels.h"

namespace model {
namespace {

using testing_support::CountPixels;
using testing_support::Image;

// Must differ from the four element colours: Pages and the blank-thumbnail test take a pixel of
// this colour as not drawn on.
constexpr COLORREF kBrush = RGB(0, 0, 255);
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kPaper = RGB(255, 255, 255);
// Pure green in spite of the name. It is given to palette element 7 and separates text outside the
// marked part from marked text.
constexpr COLORREF kGrey = RGB(0, 255, 0);
constexpr COLORREF kBorder = RGB(255, 0, 0);

// Distinct palette colours for the four elements the thumbnail uses, restored afterwards.
class Thumbnail : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 4; ++i) {
            saved[i] = ColorManager().ActivePalette().Color(kElements[i]);
            ColorManager().ActivePalette()[kElements[i]].SetColor(kColours[i]);
        }
        InitPageSetup(setup);
        // With 1440 on each side the text area is 12240 - 2880 = 9360 wide and 15840 - 2880 =
        // 12960 high. The tests repeat these numbers as literals when they convert to pixels.
        setup.pageWidth = 12240;
        setup.pageHeight = 15840;
        setup.leftMargin = setup.rightMargin = setup.topMargin = setup.bottomMargin = 1440;
        format.columnCount = 2;
    }
    void TearDown() override {
        for (int i = 0; i < 4; ++i)
            ColorManager().ActivePalette()[kElements[i]].SetColor(saved[i]);
    }

    Image Draw(int width, int height, const SectionFormat* withFormat, const PageNumberMark* mark, int applyTo,
               int flags = 0, const EnvelopeThumbnail& envelope = {}) {
        TBitmap bitmap;
        bitmap.SetSize(width, height);
        // Set before drawing, because whatever the pages leave free is expected to come out in
        // this colour.
        bitmap.GetCanvas()->Brush()->SetColor(kBrush);
        DrawPageThumbnail(*bitmap.GetCanvas(), RECT{0, 0, width, height}, setup, withFormat, mark, applyTo, flags,
                          envelope);
        return Image::Of(bitmap.GetHandle());
    }

    // The horizontal runs of non-brush pixels on row y, as [left, right).
    static std::vector<std::pair<int, int>> Pages(const Image& image, int y) {
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < image.Width(); ++x) {
            if (image.At(x, y) == kBrush)
                continue;
            // A run goes on only if the last one ended exactly at x. Drawn pixels at 3, 4 and 8
            // give [3, 5) and [8, 9).
            if (runs.empty() || runs.back().second != x)
                runs.push_back({x, x + 1});
            else
                runs.back().second = x + 1;
        }
        return runs;
    }
    // The bounding box of the pixels of one colour inside rect.
    static RECT Bounds(const Image& image, const RECT& rect, COLORREF colour) {
        // The box starts inside out so that the first match sets all four sides. Without a match
        // it stays that way, so callers must not take its width or height unless the colour is
        // present.
        RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                if (image.At(x, y) == colour) {
                    box = {std::min<int>(box.left, x), std::min<int>(box.top, y), std::max<int>(box.right, x + 1),
                           std::max<int>(box.bottom, y + 1)};
                }
        return box;
    }
    // The ink run starting at or after x on row y: its length.
    static int RunLength(const Image& image, int x, int y, COLORREF colour) {
        // Counting begins exactly at x, so another colour at that pixel gives 0.
        int n = 0;
        while (x + n < image.Width() && image.At(x + n, y) == colour)
            ++n;
        return n;
    }

    // Entry i here is painted with entry i of kColours, and the fixture's loops run to 4, so both
    // arrays must keep the same order and length.
    static constexpr int kElements[4] = {ceAutoText, cePageBackground, cePageBorder, 7};
    static constexpr COLORREF kColours[4] = {kInk, kPaper, kBorder, kGrey};
    COLORREF saved[4]{};
    PageSetup setup;
    SectionFormat format;
};

// INT32_MIN in a size or margin, or 0x80 in the mirror byte, stands for a value that is mixed.
// Such a setup, a page without width or too narrow a rectangle must leave the whole thumbnail
// blank. Facing pages need more room than one page.
TEST_F(Thumbnail, MixedOrTooSmallShowsOnlyTheBrush) {
    struct Row {
        const char* name;
        void (*change)(PageSetup&);
        int width, height;
    } rows[] = {
        {"mixed width", [](PageSetup& s) { s.pageWidth = INT32_MIN; }, 120, 150},
        {"mixed height", [](PageSetup& s) { s.pageHeight = INT32_MIN; }, 120, 150},
        {"mixed left margin", [](PageSetup& s) { s.leftMargin = INT32_MIN; }, 120, 150},
        {"mixed bottom margin", [](PageSetup& s) { s.bottomMargin = INT32_MIN; }, 120, 150},
        {"mixed mirror byte", [](PageSetup& s) { s.mirrorMargins = 0x80; }, 120, 150},
        {"rectangle of 20 pixels", [](PageSetup&) {}, 20, 150},
        {"facing pages in 24 pixels", [](PageSetup& s) { s.mirrorMargins = 1; }, 24, 150},
        {"page without size", [](PageSetup& s) { s.pageWidth = 0; }, 120, 150},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        row.change(setup);
        const Image image = Draw(row.width, row.height, nullptr, nullptr, ApplyTo::WholeDocument, 1);
        // Equality with the full area means that not one pixel was drawn: 20 * 150 = 3000 for the
        // narrow rectangle.
        EXPECT_EQ(CountPixels(image, kBrush), row.width * row.height);
    }
}

TEST_F(Thumbnail, MirroredMarginsShowFacingPagesWithInsideAndOutsideNumbers) {
    // Unequal margins, four to one, make an exchange of left and right visible in the image.
    setup.leftMargin = 2880;
    setup.rightMargin = 720;
    struct Row {
        const char* name;
        std::uint8_t mirror;
        bool withFormat;
        std::uint8_t alignment;
        std::vector<bool> numberAtRight;  // per page drawn
    } rows[] = {
        {"inside on facing pages", 1, false, 3, {true, false}},
        {"outside on facing pages", 1, false, 4, {false, true}},
        {"inside on a single page", 0, false, 3, {true}},
        {"outside on a single page", 0, false, 4, {false}},
        {"a section format shows one page", 1, true, 3, {true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setup.mirrorMargins = row.mirror;
        format.columnCount = 1;
        const PageNumberMark mark{1, row.alignment};
        const Image image = Draw(200, 150, row.withFormat ? &format : nullptr, &mark, ApplyTo::WholeDocument);
        const auto pages = Pages(image, 75);
        // Must stop the test on a mismatch, since the code below indexes both lists by page.
        ASSERT_EQ(pages.size(), row.numberAtRight.size());
        if (pages.size() == 2)
            EXPECT_EQ(pages[1].first - pages[0].second, 5);
        const RECT all = Bounds(image, image.Bounds(), kPaper);
        // Page units per pixel, rounded down. A page 144 pixels high would give 15840 / 144 = 110,
        // making the 2880 margin 26 pixels and the 720 margin 6.
        const int scale = 15840 / (all.bottom - all.top);
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const auto [left, right] = pages[p];
            // The left page of a pair has its margins exchanged: its text starts after the
            // narrow margin.
            const bool exchanged = pages.size() == 2 && p == 0;
            // The search ends at the bottom margin so that the page number's ink does not widen
            // the text's box.
            const RECT text = Bounds(image, RECT{left, all.top, right, all.bottom - 1440 / scale}, kInk);
            EXPECT_NEAR(text.left - left, (exchanged ? 720 : 2880) / scale, 1) << p;
            // The number's mark: the only ink in the bottom margin.
            const RECT number = Bounds(image, RECT{left, all.bottom - 1440 / scale + 1, right, all.bottom}, kInk);
            // The mark keeps this size whether one or two pages are drawn; it does not shrink with
            // the page.
            EXPECT_EQ(number.right - number.left, 2);
            EXPECT_EQ(number.bottom - number.top, 3);
            // Inside means the edge next to the other page: right on the left page, left on the
            // right page. A single page behaves like the left one here, although its margins are
            // not exchanged.
            EXPECT_EQ(number.left > (left + right) / 2, row.numberAtRight[p]) << p;
        }
    }
}

// Ink shows the part the settings apply to and grey the text around it. From this point forward
// greys the first fifth; this section also greys text after the marked block. A mixed column count
// draws no text at all.
TEST_F(Thumbnail, TextBlocksFollowApplyToAndColumns) {
    enum Format { None, OneColumn, TwoColumns, MixedColumns };
    struct Row {
        const char* name;
        int applyTo;
        Format withFormat;
        int lineBetween;
        bool greyTop, inkTop, inkBelow, greyBelow;
        bool columnLine, shortened;
    } rows[] = {
        {"whole document", ApplyTo::WholeDocument, None, 0, false, true, true, false, false, true},
        {"this point forward", ApplyTo::ThisPointForward, None, 0, true, false, true, false, false, true},
        {"this section", ApplyTo::ThisSection, None, 0, true, false, true, true, false, true},
        {"one marked column keeps full lines", ApplyTo::WholeDocument, OneColumn, 1, false, true, true, false, false, false},
        {"mixed column count", ApplyTo::WholeDocument, MixedColumns, 1, false, false, false, false, false, false},
        {"two columns with a line", ApplyTo::WholeDocument, TwoColumns, 1, false, true, true, false, true, false},
        {"two columns, flag not exactly 1", ApplyTo::WholeDocument, TwoColumns, 2, false, true, true, false, false, false},
        {"columns only in the marked part", ApplyTo::ThisPointForward, TwoColumns, 1, true, false, true, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // INT32_MIN marks a mixed column count. For None the value does not matter, because no
        // format is passed to Draw.
        format.columnCount = row.withFormat == OneColumn ? 1 : row.withFormat == MixedColumns ? INT32_MIN : 2;
        format.lineBetween = row.lineBetween;
        const Image image = Draw(120, 150, row.withFormat == None ? nullptr : &format, nullptr, row.applyTo);
        const RECT page = Bounds(image, image.Bounds(), kPaper);
        const int scale = 15840 / (page.bottom - page.top);
        // The right edge is scaled from the page's left in one step; subtracting a rounded margin
        // from the page's right could be a pixel off.
        const int left = page.left + 1440 / scale, right = page.left + (12240 - 1440) / scale;
        const int top = page.top + 1440 / scale;
        const int a = (15840 - 2880) / scale;
        // Two rows between this rectangle and the one below belong to neither, so the border
        // between the blocks cannot upset the counts. With a text height of 117, a / 5 is 23: this
        // one covers rows 0 to 24 and the other starts at row 27.
        const RECT firstFifth{left, top, right, top + a / 5 + 2};
        const RECT below{left, top + a / 5 + 4, right, top + a};
        EXPECT_EQ(CountPixels(image, firstFifth, kGrey) > 0, row.greyTop);
        EXPECT_EQ(CountPixels(image, firstFifth, kInk) > 0, row.inkTop);
        EXPECT_EQ(CountPixels(image, below, kInk) > 0, row.inkBelow);
        EXPECT_EQ(CountPixels(image, below, kGrey) > 0, row.greyBelow);
        // The marked block's first line; between two columns, the row after it holds ink only
        // where the line between them runs.
        const int y0 = row.applyTo == ApplyTo::WholeDocument ? top : below.top;
        const int middle = (left + right) / 2;
        // The window is one row high and lies between two text lines, so ink in it can come only
        // from the line between the columns. That line needs two columns and a flag of exactly 1.
        EXPECT_EQ(CountPixels(image, RECT{middle - 3, y0 + 1, middle + 3, y0 + 2}, kInk) > 0, row.columnLine);
        // A paragraph's last line (row 4 of every 6) is 6 pixels shorter than the others.
        if (row.withFormat != MixedColumns && row.withFormat != TwoColumns) {
            // Two columns are left out because the gap between them would end the run early, and a
            // mixed count has no lines to measure.
            const int full = RunLength(image, left, y0, kInk);
            EXPECT_EQ(full, right - left);
            EXPECT_EQ(RunLength(image, left, y0 + 4, kInk), row.shortened ? full - 6 : full);
        }
    }
}

// The delivery address position is given in ten-thousandths of the page: 4000 and 5000 put it 40%
// across and 50% down.
TEST_F(Thumbnail, EnvelopeDrawsAddressesAndStamp) {
    setup.pageWidth = 13680;
    setup.pageHeight = 5940;
    const EnvelopeThumbnail shown{false, 500, 500, 4000, 5000};
    EnvelopeThumbnail omitted = shown;
    omitted.omitReturnAddress = true;
    // The cast gives both pointers the same type, without which the braced list's type could not
    // be deduced.
    for (const EnvelopeThumbnail* envelope : {&shown, static_cast<const EnvelopeThumbnail*>(&omitted)}) {
        SCOPED_TRACE(envelope->omitReturnAddress ? "return address omitted" : "return address shown");
        const PageNumberMark mark{1, 1};
        const Image image = Draw(200, 120, &format, &mark, ApplyTo::WholeDocument,
                                 ThumbnailFlag::Envelope | ThumbnailFlag::Frame, *envelope);
        const RECT page = Bounds(image, image.Bounds(), kPaper);
        const int w = page.right - page.left, h = page.bottom - page.top;
        // The frame: one pixel outside the page all round.
        EXPECT_EQ(CountPixels(image, kBorder), 2 * (w + 2) + 2 * h);
        // The right and bottom bounds are exclusive and so already lie one pixel outside, while
        // the top left corner needs the -1.
        EXPECT_EQ(image.At(page.left - 1, page.top - 1), kBorder);
        EXPECT_EQ(image.At(page.right, page.bottom), kBorder);
        // The stamp.
        const int side = (w + h) / 16, stampRight = page.right - w / 20, stampTop = page.top + h / 20;
        // On a page of 190 by 82 pixels the side would be 272 / 16 = 17, set in 9 pixels from the
        // right and 4 from the top.
        EXPECT_TRUE(testing_support::ExpectFilled(image, RECT{stampRight - side, stampTop, stampRight, stampTop + side}, kInk));
        EXPECT_EQ(image.At(stampRight, stampTop), kPaper);
        // The delivery block's first line, then every third row.
        const int dx = page.left + w * 4000 / 10000 + 1, dy = page.top + h * 5000 / 10000 + 1;
        // A line is half the page wide unless the page's right edge cuts it shorter.
        EXPECT_EQ(RunLength(image, dx, dy, kInk), std::min<int>(w / 2, page.right - dx));
        EXPECT_EQ(image.At(dx, dy - 1), kPaper);
        EXPECT_EQ(image.At(dx, dy + 3), kInk);
        EXPECT_EQ(image.At(dx, dy + 1), kPaper);
        // The return block: lines only when not omitted; no page-number mark on an envelope.
        const RECT returnArea{page.left, page.top, page.left + w / 3, page.top + h / 3};
        EXPECT_EQ(CountPixels(image, returnArea, kInk) > 0, !envelope->omitReturnAddress);
        // A page number mark was passed to Draw, so an empty strip below the delivery block shows
        // that envelopes leave it out.
        EXPECT_EQ(CountPixels(image, RECT{page.left, dy + h / 3 + 2, page.right, page.bottom}, kInk), 0);
    }
}

}  // namespace
}  // namespace model
