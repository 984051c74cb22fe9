/*
 * Checks fonts, pens and brushes as light wrappers around shared records that hold the Windows
 * handles. Objects with the same description meet in one record, a handle is made on request, and
 * the last release deletes it. The remaining cases cover change events, adopted handles, system
 * colours and the screen resolution. Resolution and system colours are global to the process, so
 * the tests that alter them also put them back.
 */
#include "framework/graphics/Graphics.h"

#include <gtest/gtest.h>

#include "../ScreenPpiScope.h"
#include "platform/gdi/DeviceContext.h"

namespace {

TEST(GraphicsObjects, FontSizeConvertsThroughScreenResolution) {
    ScreenPpiScope ppi(96);
    TFont font;
    font.SetSize(10);
    // 10 points at 96 pixels per inch are 10 * 96 / 72 = 13.3, rounded to 13 and negated to mean
    // em height. Going back, 13 * 72 / 96 = 9.75 rounds to 10, so the size survives the trip.
    EXPECT_EQ(font.Height(), -13);
    EXPECT_EQ(font.Size(), 10);
}

TEST(GraphicsObjects, EqualFontsShareOneHandleAndColourDoesNotSplitThem) {
    TFont a, b;
    a.SetName("Liberation Serif");
    b.SetName("Liberation Serif");
    a.SetHeight(-17);
    b.SetHeight(-17);
    ASSERT_EQ(a.Resource(), b.Resource());
    HFONT handle = a.GetHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(b.GetHandle(), handle);
    // A Windows font has no colour, so TFont keeps it outside the shared record: changing b must
    // neither split the handle nor recolour a.
    b.SetColor(clRed);
    EXPECT_EQ(b.GetHandle(), handle);
    EXPECT_EQ(a.Color(), clWindowText);
}

TEST(GraphicsObjects, LastReleaseDeletesTheWindowsObject) {
    HFONT first;
    {
        // The inner scope ends the font's life before the handle is looked at. This needs a
        // description no other live font uses, or the record would stay and the handle with it.
        TFont font;
        font.SetName("DejaVu Sans");
        font.SetHeight(-31);
        first = font.GetHandle();
        ASSERT_EQ(GetObjectType(first), OBJ_FONT);
    }
    EXPECT_EQ(GetObjectType(first), 0u);
    // Asking for the same description again must make a fresh font, not return the deleted handle.
    TFont again;
    again.SetName("DejaVu Sans");
    again.SetHeight(-31);
    EXPECT_EQ(GetObjectType(again.GetHandle()), OBJ_FONT);
}

TEST(GraphicsObjects, OnChangeFiresOnlyForRealChanges) {
    TFont font;
    TPen pen;
    TBrush brush;
    int changes = 0;
    auto count = [&](TObject*) { ++changes; };
    font.OnChange = pen.OnChange = brush.OnChange = count;

    font.SetStyle(fsBold);
    font.SetStyle(fsBold);
    font.SetName("");  // an empty name leaves the face
    font.SetColor(font.Color());
    pen.SetWidth(-1);  // ignored
    pen.SetWidth(1);   // already 1
    brush.SetColor(clWhite);
    // The one change is the first SetStyle(fsBold). The brush is white from the start, so setting
    // clWhite adds nothing.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(pen.Width(), 1);
}

TEST(GraphicsObjects, ClearBrushIsWhiteAndBecomesSolidWithAColour) {
    TBrush brush;
    brush.SetColor(clRed);
    // Clearing discards the red, and setting a colour afterwards makes the brush solid. Code that
    // wants a clear brush therefore has to set the style last.
    brush.SetStyle(bsClear);
    EXPECT_EQ(brush.Style(), bsClear);
    EXPECT_EQ(brush.Color(), clWhite);
    brush.SetColor(clRed);
    EXPECT_EQ(brush.Style(), bsSolid);
    EXPECT_EQ(brush.Color(), clRed);
}

TEST(GraphicsObjects, AssignSharesTheRecordAndCopiesFontColour) {
    TFont a, b;
    a.SetHeight(-21);
    a.SetColor(0x123456);
    b.Assign(&a);
    // Sharing the record carries the height over, but the colour has to be copied on its own
    // because it isn't part of the record.
    EXPECT_EQ(b.Resource(), a.Resource());
    EXPECT_EQ(b.Color(), 0x123456);
    TPen p, q;
    p.SetColor(clRed);
    q.Assign(&p);
    EXPECT_EQ(q.Resource(), p.Resource());
}

TEST(GraphicsObjects, AdoptedFontKeepsItsDescription) {
    LOGFONTW lf;
    lf.lfHeight = -19;
    lf.lfWeight = 700;
    lf.lfItalic = 1;
    lf.lfUnderline = 2;  // only exactly 1 counts
    std::u16string face = u"Liberation Mono";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT handle = CreateFontIndirectW(&lf);
    ASSERT_NE(handle, nullptr);
    TFont font;
    font.SetHandle(handle);
    EXPECT_EQ(font.Height(), -19);
    // Weight 700 reads as bold and italic 1 as italic, while the underline value of 2 is left out
    // of the style.
    EXPECT_EQ(font.Style(), fsBold | fsItalic);
    EXPECT_EQ(font.Name(), "Liberation Mono");
    EXPECT_EQ(font.GetHandle(), handle);
}

TEST(GraphicsObjects, DefaultFaceIsTheMessageFont) {
    TFont font;
    font.SetName("Default");
    LOGFONTW lf;
    ASSERT_EQ(GetObjectW(font.GetHandle(), sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(std::u16string(lf.lfFaceName), MessageFontFace());
}

TEST(GraphicsObjects, SystemColourPensFollowAColourChange) {
    platform::ResetSysColors();
    TPen shadow, plain;
    shadow.SetColor(clBtnShadow);
    plain.SetColor(0x102030);
    HPEN plainHandle = plain.GetHandle();
    // The handle has to exist before the colour changes, or the test couldn't tell a refreshed pen
    // from one created afterwards.
    shadow.GetHandle();
    int index = COLOR_BTNSHADOW;
    COLORREF newShadow = 0x0000AA;
    SetSysColors(1, &index, &newShadow);
    FreeSysColorObjects();
    LOGPEN lp;
    ASSERT_GT(GetObjectW(shadow.GetHandle(), sizeof lp, &lp), 0);
    EXPECT_EQ(lp.lopnColor, newShadow);
    // The plain pen keeps its handle, so the refresh is limited to pens that use a system colour.
    EXPECT_EQ(plain.GetHandle(), plainHandle);
    platform::ResetSysColors();
}

TEST(GraphicsObjects, KeyHashRotatesAndMixesBytes) {
    const unsigned char key[3] = {1, 2, 3};
    // ((1 rol 5) ^ 2) rol 5 ^ 3 = ((32 ^ 2) << 5) ^ 3
    EXPECT_EQ(TResourceMan::HashKey(key, 3), ((34u << 5) ^ 3u));
    EXPECT_EQ(ResolveColor(clSystemColor | COLOR_WINDOW), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(ResolveColor(0x123456), 0x123456u);
}

}  // namespace

// The back end learns the screen's resolution only once it has started, after the static start-up
// read it: reading it again brings the resolution and the message font new fonts take.
TEST(GraphicsObjects, ReadingTheScreenAgainFollowsItsResolution) {
    // Restoring in the destructor brings back 96 however the block is left, so later tests don't
    // inherit the finer screen.
    struct AtResolution {
        explicit AtResolution(int dpi) {
            platform::gdi::SetScreenDpi(dpi);
            ReadScreenResolution();
        }
        ~AtResolution() {
            platform::gdi::SetScreenDpi(96);
            ReadScreenResolution();
        }
    };
    const int height96 = MessageFontHeight();
    {
        AtResolution screen(192);
        EXPECT_EQ(ScreenPixelsPerInch, 192);
        EXPECT_EQ(MessageFontHeight(), 2 * height96);
        // Made after the resolution was read again, so it starts with the doubled message font
        // height.
        TFont font;
        EXPECT_EQ(font.Height(), 2 * height96);
        font.SetSize(9);
        // 9 points at 192 pixels per inch are 9 * 192 / 72 = 24 pixels.
        EXPECT_EQ(font.Height(), -24);
    }
    EXPECT_EQ(ScreenPixelsPerInch, 96);
    EXPECT_EQ(MessageFontHeight(), height96);
}
