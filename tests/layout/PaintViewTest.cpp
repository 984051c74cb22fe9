/*
 * Paints small documents into an off-screen bitmap and reads single pixels back, comparing them
 * with colours converted to the bitmap's own pixel layout. PaintView is given null for both
 * arguments, so the view's size comes from the document's arrangement and the result lands in the
 * global ServiceBitmap, which a mixin swaps for the life of a test. One fixture adds two blank
 * pages by hand, the other paginates real text. The overlay and dimming functions are also called
 * directly on filled rectangles, which pins down the arithmetic and patterns that the whole-view
 * tests then look for. Hooks, services and providers are global, so they have to be in place
 * before a paint and gone before their objects die.
 */
#include "layout/PaintView.h"

#include <vector>

#include "LayoutFixture.h"
#include "layout/ParLines.h"
#include "framework/graphics/ServiceBitmap.h"
#include "layout/Boxes.h"
#include "layout/ViewServices.h"
#include "layout/Lines.h"
#include "layout/BoxWalk.h"
#include "model/CompoundFragment.h"
#include "layout/Pagination.h"
#include "layout/PaintBoxes.h"
#include "layout/ViewArrange.h"
#include "model/CaretBitmap.h"
#include "model/Colors.h"
#include "model/Shapes.h"
#include "platform/User.h"

namespace {

using namespace layout;

// The shared off-screen bitmap the shell makes at start-up.
class WithServiceBitmap {
public:
    // The old pointer is kept before the global is replaced, and the pixel memory must exist
    // before the first fill or paint writes to it.
    WithServiceBitmap() : saved_(ServiceBitmap) {
        ServiceBitmap = &bitmap_;
        bitmap_.AllocateBits();
    }
    // The global is put back before bitmap_ is destroyed, because members are destroyed after this
    // body has run.
    ~WithServiceBitmap() { ServiceBitmap = saved_; }

private:
    TServiceBitmap* saved_;
    TServiceBitmap bitmap_;
};

// A COLORREF holds red in its low byte, so an expected colour must be converted before it can be
// compared with a raw pixel.
std::uint32_t Dib(COLORREF c) { return TServiceBitmap::ToDibColor(static_cast<TColor>(c)); }

class PaintViewTest : public layout_test::LayoutTest, public WithServiceBitmap {
protected:
    PaintViewTest() {
        InstallBoxHooks();
        // The tests draw without a window; 900 by 600 pixels is the view that the later position
        // checks count on.
        doc_->arrangement.paintViewSize = SIZE{900, 600};
        doc_->SetSwitch(model::DocSwitch::PaginatedToEnd, true);
        for (int i = 0; i < 2; ++i) {
            TPage* page = NewLayoutPage(*doc_);
            // Page bounds are in twips, 1440 to the inch, so this is 8.5 by 11 inches.
            page->Bounds = RECT{0, 0, 12240, 15840};
            doc_->pages.Add(page);
        }
        // Arranging comes after both pages are added. The drop caret test reads ScreenBounds
        // before its first paint, so the places must be known by the end of the constructor.
        doc_->ArrangePages();
    }
    // A test may have installed a services object from its own stack, already gone when this runs,
    // so the global pointer is cleared before the document is touched again.
    ~PaintViewTest() override {
        model::SetDocumentServices(nullptr);
        doc_->ClearPages();
        TrimBoxPools();
    }
    // The top byte of a 32-bit pixel carries no colour and is masked off so that it cannot upset a
    // comparison with Dib.
    std::uint32_t At(int x, int y) { return ServiceBitmap->Pixel(x, y) & 0xFFFFFF; }
};

TEST_F(PaintViewTest, DeskPagesAndBordersGoIntoTheOffScreenBitmap) {
    doc_->PaintView(nullptr, nullptr);
    model::TColorPalette& palette = model::ColorManager().ActivePalette();
    const RECT page = doc_->pages.GetAs<TPage>(0)->ScreenBounds;
    EXPECT_EQ(At(page.left + 20, page.top + 20), Dib(palette.Color(model::cePageBackground)));
    // The border lies just outside the page bounds: column left - 1 is border, and left - 5 is
    // already the space between pages.
    EXPECT_EQ(At(page.left - 1, page.top + 20), Dib(palette.Color(model::cePageBorder)));
    EXPECT_EQ(At(page.left - 5, page.top + 20), Dib(palette.Color(model::ceInterpageSpace)));
    // The running mark must be down again after a paint, or the next one would be turned away as
    // nested.
    EXPECT_FALSE(ViewPaintRunning());
}

// A print preview paints in the fixed colours; the panels drawn between paints go on with the
// palette that was in force before, whichever it was.
TEST_F(PaintViewTest, APreviewPaintLeavesThePaletteItFound) {
    model::TColorManager& colors = model::ColorManager();
    colors.UseUserPalette();
    doc_->printPreview = 1;
    doc_->PaintView(nullptr, nullptr);
    EXPECT_EQ(&colors.ActivePalette(), &colors.UserPalette());
    // The second round starts from the other palette with the preview off. A paint that always
    // ended on one fixed palette would pass one round and fail the other.
    colors.UseDefaultPalette();
    doc_->printPreview = 0;
    doc_->PaintView(nullptr, nullptr);
    EXPECT_EQ(&colors.ActivePalette(), &colors.GetDefaultPalette());
    colors.UseUserPalette();
}

TEST_F(PaintViewTest, TheEditedShapeShowsItsWrapOutlineAndHandles) {
    TPage& page = *doc_->pages.GetAs<TPage>(0);
    model::TShape shape(doc_.get());
    shape.rect = RECT{1440, 1440, 2880, 2880};  // one inch square, an inch from the corner
    shape.Props().wrapMode = model::wmTight;  // only a tight or through wrap has an outline
    shape.anchorParagraph = doc_->Paragraph(0);
    layout::FormatParagraphLines(*shape.anchorParagraph, 0, 9000, nullptr);  // an anchor laid out
    ASSERT_NE(page.Shapes, nullptr);  // every layout page comes with its (owned) shape list
    // The list takes the address of a local shape, so it must be emptied before the test returns.
    page.Shapes->Add(&shape);
    doc_->selectedShapes = {shape.Handle()};
    doc_->caret.editedShape = shape.Handle();
    model::TColorPalette& palette = model::ColorManager().ActivePalette();
    const COLORREF autoText = palette.Color(model::ceAutoText);
    // The handles take their fill from the automatic text colour. An unusual blue makes a handle
    // pixel impossible to mistake for paper or outline.
    const COLORREF handleFill = RGB(10, 20, 200);
    palette[model::ceAutoText].SetColor(handleFill);
    doc_->PaintView(nullptr, nullptr);
    const RECT at = page.ScreenBounds;
    // The shape runs from one to two inches on both axes, so its top-right corner is at (2 * inch,
    // inch) from the page corner.
    const int inch = doc_->TwipsToPixelsX(1440);
    // A handle on the top-right wrap point, none on the last point (the top-left corner).
    EXPECT_EQ(At(at.left + 2 * inch, at.top + inch), Dib(handleFill));
    EXPECT_NE(At(at.left + inch, at.top + inch), Dib(handleFill));
    // Counts red pixels down the shape's right edge, leaving out ten rows at both ends to stay
    // clear of the handles. If an inch were 96 pixels, 76 rows would be read and the count would
    // have to lie between 6 and 75.
    int red = 0;
    for (int y = at.top + inch + 10; y < at.top + 2 * inch - 10; ++y)
        red += At(at.left + 2 * inch, y) == Dib(RGB(255, 0, 0));
    EXPECT_GT(red, 5);
    EXPECT_LT(red, inch - 20);  // dotted, not solid

    shape.Props().wrapMode = model::wmSquare;  // edited but wrapped square: no outline
    // The same pixel is read after a fresh paint, so this also shows that the earlier handle does
    // not linger in the bitmap.
    doc_->PaintView(nullptr, nullptr);
    EXPECT_NE(At(at.left + 2 * inch, at.top + inch), Dib(handleFill));
    shape.Props().wrapMode = model::wmTight;
    doc_->caret.editedShape = 0;  // selected but not edited: no outline
    doc_->PaintView(nullptr, nullptr);
    EXPECT_NE(At(at.left + 2 * inch, at.top + inch), Dib(handleFill));
    // The palette belongs to the colour manager and not to this document, so the changed entry is
    // put back by hand.
    palette[model::ceAutoText].SetColor(autoText);
    page.Shapes->Clear();
    doc_->selectedShapes.clear();
}

// The drop caret of a text drag is part of the view: every paint draws it where it was set, in
// the caret's look (inverted paper), the same on a second paint, and none paints it once hidden.
TEST_F(PaintViewTest, TheDropCaretIsPaintedWhereItIsSetAndNowhereOnceHidden) {
    model::CaretFontMetrics font;
    // With a line extent of 20 the caret covers rows 80 to 99 below the page top, which is why row
    // 99 is ink and row 100 is paper.
    font.lineExtent = 20;
    model::BuildCaretBitmapFor(model::TextCursorOptions{}, model::CharFormat{}, font, doc_->caret.metrics,
                               model::CaretFlag::Draw);
    const RECT page = doc_->pages.GetAs<TPage>(0)->ScreenBounds;
    const COLORREF paper = model::ColorManager().ActivePalette().Color(model::cePageBackground);
    // Inversion flips the three colour bytes and the mask drops the fourth: white paper, 0xFFFFFF,
    // would give black ink, 0.
    const std::uint32_t ink = Dib(~paper & 0xFFFFFF);
    doc_->caret.position = POINT{page.left + 60, page.top + 80};
    // The drop caret takes its place from the caret position at this call; moving the caret
    // afterwards must not carry it along.
    doc_->ShowDropCaret();
    doc_->caret.position = POINT{page.left + 200, page.top + 300};  // the real caret moved on
    // Painting twice matters because the caret is an inversion: applied again to its own result,
    // it would turn back into paper.
    for (int paint = 0; paint < 2; ++paint) {
        doc_->PaintView(nullptr, nullptr);
        EXPECT_EQ(At(page.left + 60, page.top + 80), ink) << paint;
        EXPECT_EQ(At(page.left + 60, page.top + 99), ink) << paint;
        EXPECT_EQ(At(page.left + 60, page.top + 100), Dib(paper)) << paint;
        EXPECT_EQ(At(page.left + 200, page.top + 300), Dib(paper)) << paint;
    }
    // Moved: the new place only.
    doc_->ShowDropCaret();
    doc_->PaintView(nullptr, nullptr);
    EXPECT_EQ(At(page.left + 60, page.top + 80), Dib(paper));
    EXPECT_EQ(At(page.left + 200, page.top + 300), ink);
    doc_->HideDropCaret();
    doc_->PaintView(nullptr, nullptr);
    EXPECT_EQ(At(page.left + 200, page.top + 300), Dib(paper));
}

// Asks for a second paint from inside a callback of the first and counts how many callbacks the
// inner paint makes. The outer call raises calls to 1 and before is 1; if the inner paint returns
// at once, calls is still 1 and nestedCalls becomes 0.
class ReentrantServices : public model::DocumentServices {
public:
    explicit ReentrantServices(model::TDoc& doc) : doc_(doc) {}
    bool GetTextArea(model::TDoc&, HWND&, RECT&) override {
        ++calls;
        if (!nested) {
            // Set before the inner paint, so that a paint which did call back here would not
            // recurse without end.
            nested = true;
            const int before = calls;
            doc_.PaintView(nullptr, nullptr);  // a paint requested while one runs
            nestedCalls = calls - before;
        }
        return false;
    }
    model::TDoc& doc_;
    bool nested = false;
    int calls = 0;
    // Starts at -1 so that a callback that was never reached cannot pass for an inner paint that
    // made no calls.
    int nestedCalls = -1;
};

TEST_F(PaintViewTest, APaintStartedDuringAPaintReturnsAtOnce) {
    ReentrantServices services(*doc_);
    model::SetDocumentServices(&services);
    doc_->PaintView(nullptr, nullptr);
    // Proves that the outer paint did reach the callback, without which the test would say nothing
    // about nesting.
    EXPECT_TRUE(services.nested);
    EXPECT_EQ(services.nestedCalls, 0);
    EXPECT_FALSE(ViewPaintRunning());
}

TEST_F(PaintViewTest, OverlayBlendingKeepsTextVisibleAndPatternsFollowThePhase) {
    // Twelve columns hold two full periods of the six-pixel hatch, and the second row lets the y
    // term of the pattern be checked.
    const RECT area{0, 0, 12, 2};
    auto fill = [&](COLORREF color) { ServiceBitmap->FillRect(area, static_cast<TColor>(color)); };
    // Light selection colour: white takes the colour, black is darkened by two thirds of 255.
    const COLORREF light = RGB(200, 220, 240);
    fill(RGB(255, 255, 255));
    // One black pixel on white plays the part of text: after blending it must still differ from
    // its background.
    ServiceBitmap->SetPixel(3, 0, 0);
    BlendOverlayRect(area, Overlay::Selection, light, 0);
    EXPECT_EQ(At(0, 0), Dib(light));
    // Black comes out as (30, 50, 70), well below the (200, 220, 240) around it.
    EXPECT_EQ(At(3, 0), Dib(RGB(200 - 170, 220 - 170, 240 - 170)));
    // Dark colour: the selection inverts.
    fill(RGB(255, 255, 255));
    ServiceBitmap->SetPixel(3, 0, 0);
    BlendOverlayRect(area, Overlay::Selection, RGB(0, 0, 128), 0);
    EXPECT_EQ(At(0, 0), Dib(RGB(0, 0, 128)));
    EXPECT_EQ(At(3, 0), Dib(RGB(255, 255, 255)));
    // Hatching and checkerboard count x + y + phase.
    for (int phase : {0, 1}) {
        // Both patterns are blended into what is already there, so the area is made white again
        // before each one.
        fill(RGB(255, 255, 255));
        // On row 1 with phase 0 the coloured columns are 0, 5, 6 and 11; with phase 1 they are 4,
        // 5, 10 and 11. The stripes are two pixels wide and move one column left as the phase
        // grows by one.
        BlendOverlayRect(area, Overlay::LockedRanges, light, phase);
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(At(x, 1) == Dib(light), (x + 1 + phase) % 6 <= 1) << x << " " << phase;
        fill(RGB(255, 255, 255));
        // On row 0 the odd columns are coloured with phase 0 and the even ones with phase 1.
        BlendOverlayRect(area, Overlay::FindResults, light, phase);
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(At(x, 0) == Dib(light), (x + phase) % 2 == 1) << x << " " << phase;
    }
    // The weak channels are lifted to 208 and the strong one is kept: 0 and 120 both become 208,
    // 255 stays.
    EXPECT_EQ(LightOverlayColor(RGB(0, 120, 255)), RGB(208, 208, 255));
}

TEST_F(PaintViewTest, SpotlightGreysOutsideTheBand) {
    const RECT area{0, 0, 40, 4};
    ServiceBitmap->FillRect(area, static_cast<TColor>(RGB(30, 60, 90)));
    SpotlightBand band;
    // The band covers row 1 alone, since the bottom of a RECT is exclusive; row 0 is dimmed and
    // row 1 keeps its colour.
    band.band = RECT{0, 1, 40, 2};
    DimOutsideBand(area, band);  // no level: grey without darkening
    // The grey is the plain mean of the channels: (30 + 60 + 90) / 3 = 60.
    EXPECT_EQ(At(5, 0), Dib(RGB(60, 60, 60)));
    EXPECT_EQ(At(5, 1), Dib(RGB(30, 60, 90)));
    band.level = 4;
    // An empty band spares no row. At level 4 white falls to a third, 255 / 3 = 85.
    band.band = RECT{};
    ServiceBitmap->FillRect(area, static_cast<TColor>(RGB(255, 255, 255)));
    DimOutsideBand(area, band);
    EXPECT_EQ(At(5, 3), Dib(RGB(85, 85, 85)));
    // Blur: white beyond the row's ends, so an all-white row stays at the level's grey.
    band.blur = true;
    ServiceBitmap->FillRect(area, static_cast<TColor>(RGB(255, 255, 255)));
    DimOutsideBand(area, band);
    // Column 0 is read because the blur there reaches past the row's end; a dark border would pull
    // it below 85.
    EXPECT_EQ(At(0, 2), Dib(RGB(85, 85, 85)));
}

// Lays out real text. The constructor makes no pages: a test loads its paragraphs first and then
// completes the pagination, since the pages depend on the text.
class PaintedTextTest : public layout_test::LayoutTest, public WithServiceBitmap {
protected:
    PaintedTextTest() {
        InstallPaginationHooks();
        InstallViewHooks();
        doc_->arrangement.paintViewSize = SIZE{900, 600};
    }
    ~PaintedTextTest() override {
        doc_->ClearPages();
        TrimBoxPools();
    }
};

TEST_F(PaintedTextTest, TheSelectionIsBlendedOverThePaintedLine) {
    model_test::Load(*doc_->Paragraph(0), model_test::Stream().Text("aaaa bbbb").End());
    doc_->CompletePagination();
    ASSERT_EQ(doc_->pages.Count(), 1);
    const RECT page = doc_->pages.GetAs<TPage>(0)->ScreenBounds;
    ASSERT_GT(page.right, page.left);
    // The probe sits two pixels inside the text area's top-left corner, within the first selected
    // letters.
    const int x = page.left + doc_->TwipsToPixelsX(doc_->Section(0)->pageSetup.leftMargin) + 2;
    const int y = page.top + doc_->TwipsToPixelsY(doc_->Section(0)->pageSetup.topMargin) + 2;
    model::TColorPalette& palette = model::ColorManager().ActivePalette();

    doc_->PaintView(nullptr, nullptr);
    const std::uint32_t plain = ServiceBitmap->Pixel(x, y) & 0xFFFFFF;
    // A control pixel in the top margin, above the text, which the selection must leave alone.
    const std::uint32_t margin = ServiceBitmap->Pixel(x, page.top + 3) & 0xFFFFFF;
    EXPECT_EQ(margin, Dib(palette.Color(model::cePageBackground)));
    doc_->SetSelection(0, 0, 0, 4, 0);
    doc_->PaintView(nullptr, nullptr);
    // The probe may fall on ink or on paper, so the test asks for a change and not for a certain
    // colour.
    EXPECT_NE(ServiceBitmap->Pixel(x, y) & 0xFFFFFF, plain);
    EXPECT_EQ(ServiceBitmap->Pixel(x, page.top + 3) & 0xFFFFFF, margin);
}

TEST_F(PaintedTextTest, OccurrencesOfTheSelectedWordGetTheCheckerboard) {
    model_test::Load(*doc_->Paragraph(0), model_test::Stream().Text("alpha beta alpha").End());
    doc_->CompletePagination();
    doc_->SetSelection(0, 0, 0, 5, 0);
    doc_->FindSelectedWordOccurrences();
    doc_->PaintView(nullptr, nullptr);
    const int w = ServiceBitmap->Width, h = 600;
    // The pixels are copied because the next paint draws into the same bitmap. The selection is in
    // both paints, so it drops out of the difference and the occurrence marks remain.
    std::vector<std::uint32_t> before(ServiceBitmap->Bits(), ServiceBitmap->Bits() + static_cast<std::size_t>(w) * h);
    // The search works in steps, and the loop goes on until a step returns false.
    while (doc_->SearchWordOccurrences())
        doc_->occurrences.lastBatch = 0;
    ASSERT_TRUE(doc_->AreOccurrencesShown());
    doc_->PaintView(nullptr, nullptr);
    int changed = 0, offPattern = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ServiceBitmap->Pixel(x, y) != before[static_cast<std::size_t>(y) * w + x]) {
                ++changed;
                // With phase 0 the checkerboard colours the pixels where x + y is odd, so a change
                // on an even sum is off the pattern.
                offPattern += (x + y) % 2 == 0;
            }
    // A lower bound on the changes keeps the pattern check from passing on two identical pictures.
    EXPECT_GT(changed, 20);
    EXPECT_EQ(offPattern, 0);
}

TEST_F(PaintedTextTest, LockedRangesAreHatchedAlongTheDiagonals) {
    model_test::Load(*doc_->Paragraph(0), model_test::Stream().Text("locked text here").End());
    doc_->CompletePagination();
    doc_->PaintView(nullptr, nullptr);
    const int w = ServiceBitmap->Width, h = 600;
    std::vector<std::uint32_t> before(ServiceBitmap->Bits(), ServiceBitmap->Bits() + static_cast<std::size_t>(w) * h);
    // Static, because a lambda without captures can still reach it.
    static model::TCompoundFragment* locked = nullptr;
    locked = model::AcquireFragment();
    locked->SetSingleRange(0, 0, 0, 6);
    SetLockedRangesProvider([](model::TDoc&) -> const model::TCompoundFragment* { return locked; });
    doc_->PaintView(nullptr, nullptr);
    // The provider goes before the fragment is released, so that no later paint can ask for a
    // released fragment.
    SetLockedRangesProvider(nullptr);
    model::ReleaseFragment(locked);
    int changed = 0, offPattern = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ServiceBitmap->Pixel(x, y) != before[static_cast<std::size_t>(y) * w + x]) {
                ++changed;
                // The hatch colours sums whose remainder by 6 is 0 or 1; equal sums of x and y lie
                // on one diagonal.
                offPattern += (x + y) % 6 > 1;
            }
    EXPECT_GT(changed, 10);
    EXPECT_EQ(offPattern, 0);
}

// Supplies a dimming of 4, at which white paper outside the lit band turns to grey 85.
class DarkSpotlight : public ViewServices {
public:
    SpotlightSettings GetSpotlightSettings() override {
        SpotlightSettings settings;
        settings.dimming = 4;
        return settings;
    }
};

TEST_F(PaintedTextTest, TheSpotlightLightsTheCursorLineAndDimsTheRest) {
    model_test::Load(*doc_->Paragraph(0), model_test::Stream().Text("first").End());
    doc_->AppendParagraph(model::Story::Main);
    model_test::Load(*doc_->Paragraph(1), model_test::Stream().Text("second").End());
    doc_->CompletePagination();
    DarkSpotlight services;
    SetViewServices(&services);
    doc_->spotlight = 1;
    doc_->SetCursor(1, 0, 0, 0);
    doc_->PaintView(nullptr, nullptr);
    // The spotlight and the services are reset before the checks, because a failed ASSERT returns
    // from the test at once and would leave a pointer to a dead local.
    doc_->spotlight = 0;
    SetViewServices(nullptr);
    const TLine& lit = *LineAt(*doc_->Paragraph(1), 0);
    const POINT origin = MapBoxScreenPointToAncestor(lit.Box, POINT{0, 0}, nullptr);
    // The line's top and height are in twips within its box, so half the height is added and
    // converted before the box's screen origin is applied.
    const int litY = origin.y + doc_->TwipsToPixelsY(lit.Top + lit.Height / 2);
    const RECT page = doc_->pages.GetAs<TPage>(0)->ScreenBounds;
    const std::uint32_t paper = Dib(model::ColorManager().ActivePalette().Color(model::cePageBackground));
    // 300 pixels to the right of the box's origin is past the short words, so bare paper is read
    // and not ink.
    EXPECT_EQ(ServiceBitmap->Pixel(origin.x + 300, litY) & 0xFFFFFF, paper);
    // The dimmed probe, 150 pixels lower, must still be on the page and within the 600 rows of the
    // view.
    ASSERT_LT(litY + 150, std::min<int>(page.bottom, 600));
    EXPECT_EQ(ServiceBitmap->Pixel(origin.x + 300, litY + 150) & 0xFFFFFF, Dib(RGB(85, 85, 85)));
}

class CentredSpotlight : public ViewServices {
public:
    SpotlightSettings GetSpotlightSettings() override {
        SpotlightSettings settings;
        settings.dimming = 2;
        settings.centreVertically = true;
        return settings;
    }
};

// A spotlight kept in the middle: the pages get half the view's height of room above them, a
// caret move only asks for a re-centre, and the next paint scrolls the lit line to the middle.
TEST_F(PaintedTextTest, ACentredSpotlightPaintsTheLitLineInTheMiddleOfTheView) {
    model_test::Load(*doc_->Paragraph(0), model_test::Stream().Text("line").End());
    for (int i = 1; i < 60; ++i) {
        doc_->AppendParagraph(model::Story::Main);
        model_test::Load(*doc_->Paragraph(i), model_test::Stream().Text("line").End());
    }
    doc_->CompletePagination();
    doc_->ArrangePages();
    // Taken before the spotlight is turned on, so that the later difference is the added room
    // alone.
    const RECT plain = doc_->GetPageRect(0);
    CentredSpotlight services;
    SetViewServices(&services);
    doc_->spotlight = 1;
    doc_->ArrangePages();
    EXPECT_EQ(doc_->GetPageRect(0).top - plain.top, 300) << "half of the 600-pixel view";
    doc_->ScrollTo(0, 0);
    doc_->SetCursor(45, 0, 0, 0);
    doc_->ScrollToCaret(0);
    EXPECT_EQ(doc_->scroll.y, 0) << "only a request";
    // ScrollToCaret leaves this mark instead of moving the view; the paint below carries out the
    // scroll and clears it.
    EXPECT_TRUE(BoxPaintState(*doc_).SpotlightRecentre);
    doc_->PaintView(nullptr, nullptr);
    EXPECT_FALSE(BoxPaintState(*doc_).SpotlightRecentre);
    const TLine& lit = *LineAt(*doc_->Paragraph(45), 0);
    const POINT origin = MapBoxScreenPointToAncestor(lit.Box, POINT{0, 0}, nullptr);
    // The mapped origin does not take the scroll into account, so the offset is subtracted to get
    // the row within the view.
    const int middle = origin.y + doc_->TwipsToPixelsY(lit.Top + lit.Height / 2) - doc_->scroll.y;
    // Half of 600 is 300; two pixels are allowed for rounding twips to pixels.
    EXPECT_NEAR(middle, 300, 2);
    doc_->spotlight = 0;
    SetViewServices(nullptr);
}

}  // namespace
