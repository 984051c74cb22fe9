/*
 * Checks a drawing canvas by reading back what it leaves behind: pixels, measured widths, state
 * bits and the objects selected into its device context. Drawing goes to the canvas a TBitmap
 * hands out, except in the event case, which attaches a canvas of its own to a memory context.
 * Lazy selection runs through the cases: a pen, brush or font enters the context when an operation
 * needs it, and changing it takes the old handle out again.
 */
#include "framework/graphics/Canvas.h"

#include <gtest/gtest.h>

#include "framework/graphics/Bitmaps.h"

namespace {

TEST(Canvas, EllipsizeKeepsFittingTextAndFallsBackToDots) {
    // At 10 units a character, "Hello..." measures exactly 80 and is accepted, so a text as wide
    // as the limit counts as fitting. The dots alone measure 30 and still come back for a limit of
    // 20, so the result can be wider than maxWidth.
    auto measure = [](const std::u16string& text) { return static_cast<int>(text.size()) * 10; };
    struct Row {
        const char* name;
        std::u16string text;
        int maxWidth;
        std::u16string expected;
    };
    const Row rows[] = {
        {"fits", u"Hello", 50, u"Hello"},
        {"cut", u"Hello world", 80, u"Hello..."},
        {"nothing fits", u"Hello", 20, u"..."},
        {"empty", u"", 0, u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EllipsizeWith(row.text, row.maxWidth, measure), row.expected);
    }
}

// The box face: every advance is one em, so widths are arithmetic.
class CanvasText : public ::testing::Test {
protected:
    // A negative height gives the em itself, here 10 pixels, so "abc" measures 30.
    CanvasText() {
        bitmap.SetSize(200, 40);
        canvas = bitmap.GetCanvas();
        canvas->Font()->SetName("Quillora Box");
        canvas->Font()->SetHeight(-10);
    }
    TBitmap bitmap;
    TCanvas* canvas;
};

TEST_F(CanvasText, MeasuresAndEllipsizes) {
    EXPECT_EQ(canvas->TextWidth("abc"), 30);
    EXPECT_EQ(canvas->TextWidthW(u"abcd"), 40);
    EXPECT_EQ(canvas->TextHeight(), canvas->TextExtent("A").cy);
    EXPECT_GT(canvas->TextHeight(), 0);
    EXPECT_EQ(canvas->EllipsizeText(u"Hello", 50), u"Hello");
    EXPECT_EQ(canvas->EllipsizeText(u"Hello world", 80), u"Hello...");
    EXPECT_EQ(canvas->EllipsizeText(u"Hello", 20), u"...");
}

TEST_F(CanvasText, ChangedFontIsUsedFromTheNextCallOn) {
    canvas->TextOutW(0, 0, u"a");
    HFONT first = canvas->Font()->GetHandle();
    EXPECT_EQ(GetCurrentObject(canvas->CurrentHandle(), OBJ_FONT), first);
    // The first handle has to leave the context as soon as the height changes, before anything is
    // drawn again. The measurement below then uses the new font: two characters of 20 pixels make
    // 40.
    canvas->Font()->SetHeight(-20);
    EXPECT_NE(GetCurrentObject(canvas->CurrentHandle(), OBJ_FONT), first);
    EXPECT_EQ(canvas->TextWidthW(u"ab"), 40);
}

TEST_F(CanvasText, TextRectFillsUnlessTheBrushIsClear) {
    canvas->Brush()->SetColor(0x00FF00);
    canvas->TextRect(RECT{0, 0, 100, 20}, 0, 0, u"");
    EXPECT_EQ(canvas->GetPixel(50, 10), 0x00FF00u);
    // The second rectangle covers the untouched right half, so white at (150, 10) shows that the
    // clear brush left the bitmap's initial colour alone.
    canvas->Brush()->SetStyle(bsClear);
    canvas->FillRect(RECT{0, 0, 1, 1});  // a clear brush paints nothing
    canvas->TextRect(RECT{100, 0, 200, 20}, 100, 0, u"");
    EXPECT_EQ(canvas->GetPixel(150, 10), 0xFFFFFFu);
}

TEST(Canvas, ObjectsAreSelectedLazilyAndDroppedWhenChanged) {
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    TCanvas* canvas = bitmap.GetCanvas();
    canvas->FillRect(RECT{0, 0, 4, 4});
    // Filling needs a brush but no pen, so of these two bits just the brush's is set.
    EXPECT_EQ(canvas->State() & (csBrushValid | csPenValid), csBrushValid);
    HDC dc = canvas->CurrentHandle();
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), canvas->Brush()->GetHandle());
    // Windows does not delete a brush properly while it is selected, so a change puts the stock
    // null brush in its place.
    canvas->Brush()->SetColor(clRed);
    EXPECT_EQ(canvas->State() & csBrushValid, 0);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(NULL_BRUSH));
    canvas->LineTo(3, 3);
    EXPECT_NE(canvas->State() & csPenValid, 0);
    EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
}

TEST(Canvas, ClearBrushDrawsTransparentBackgrounds) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    TCanvas* canvas = bitmap.GetCanvas();
    canvas->Brush()->SetStyle(bsClear);
    canvas->RequiredState(csAllValid);
    EXPECT_EQ(GetBkMode(canvas->CurrentHandle()), TRANSPARENT);
    // Giving a clear brush a colour makes it solid again, which turns the background mode to
    // opaque.
    canvas->Brush()->SetColor(0x00FF00);
    canvas->RequiredState(csAllValid);
    EXPECT_EQ(GetBkMode(canvas->CurrentHandle()), OPAQUE);
    EXPECT_EQ(GetBkColor(canvas->CurrentHandle()), 0x00FF00u);
}

TEST(Canvas, DrawingIsBracketedByChangingAndChanged) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    TCanvas canvas;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap.GetHandle());
    canvas.SetHandle(dc);
    std::string log;
    canvas.OnChanging = [&](TObject*) { log += "<"; };
    canvas.OnChange = [&](TObject*) { log += ">"; };
    canvas.SetPixel(0, 0, clRed);
    canvas.GetPixel(0, 0);
    canvas.MoveTo(1, 1);
    canvas.GetHandle();
    // SetPixel accounts for the full pair. Reading a pixel and moving the pen position draw
    // nothing, and GetHandle adds the lone opening mark, since its caller may draw with the
    // handle.
    EXPECT_EQ(log, "<><");
    // The canvas outlives the context here, so it has to let go of it before DeleteDC.
    canvas.SetHandle(nullptr);
    EXPECT_EQ(canvas.State(), 0);
    DeleteDC(dc);
}

TEST(Canvas, SystemColourChangeDeselectsLiveCanvases) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    bitmap.GetCanvas()->FillRect(RECT{0, 0, 1, 1});
    ASSERT_NE(bitmap.GetCanvas()->State() & csBrushValid, 0);
    FreeSysColorObjects();
    EXPECT_EQ(bitmap.GetCanvas()->State() & csBrushValid, 0);
}

TEST(Canvas, CopyReplacingColorPaintsOrRevealsTheKeyColour) {
    TBitmap glyph;
    glyph.SetSize(2, 1);
    glyph.GetCanvas()->SetPixel(0, 0, 0x00FF00);  // the colour to replace
    glyph.GetCanvas()->SetPixel(1, 0, clRed);
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "clear brush" : "solid brush");
        TBitmap target;
        target.SetSize(2, 1);
        TCanvas* canvas = target.GetCanvas();
        canvas->Brush()->SetColor(0x0000AA);
        canvas->FillRect(RECT{0, 0, 2, 1});
        // The target starts as 0x0000AA and the brush is 0xAA0000, so pixel 0 tells the modes
        // apart: a solid brush paints over the key colour, a clear one leaves the target visible.
        // The colour is set before the style, because setting it afterwards would make the brush
        // solid again.
        canvas->Brush()->SetColor(0xAA0000);
        if (clear)
            canvas->Brush()->SetStyle(bsClear);
        // The context is brought up to date before its colours are noted, so a later lazy
        // selection of the brush can't be mistaken for a change made by the copy.
        canvas->RequiredState(csAllValid);
        COLORREF text = GetTextColor(canvas->CurrentHandle()), back = GetBkColor(canvas->CurrentHandle());
        canvas->CopyReplacingColor(RECT{0, 0, 2, 1}, &glyph, RECT{0, 0, 2, 1}, 0x00FF00);
        EXPECT_EQ(canvas->GetPixel(0, 0), clear ? 0x0000AAu : 0xAA0000u);
        EXPECT_EQ(canvas->GetPixel(1, 0), static_cast<COLORREF>(clRed));
        EXPECT_EQ(GetTextColor(canvas->CurrentHandle()), text);
        EXPECT_EQ(GetBkColor(canvas->CurrentHandle()), back);
    }
}

}  // namespace
