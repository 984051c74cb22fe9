// Text output with the box face, whose glyphs fill whole pixel cells: at em 20 every glyph is
// a 20 × 20 square (16 rows above the baseline, 4 below), "p" only the lower 4 rows and "É"
// only the upper 16. Positions and colours can then be checked pixel by pixel.
#include <gtest/gtest.h>

#include "platform/GdiText.h"
#include "platform/User.h"
#include "platform/gdi/RecordingDc.h"
#include "platform/testing/Pixels.h"
#include "FontTesting.h"

using namespace font_testing;
using namespace testing_support::colours;
using testing_support::ExpectFilled;
using testing_support::ExpectOnly;

namespace {

constexpr COLORREF Y = RGB(255, 255, 0);

struct BoxDc : FontDc {
    BoxDc() : FontDc(MakeLogFont(u"Quillora Box", -20), 120, 60) {}
};

TEST(TextOut, BoxGlyphsFillTheirCells) {
    BoxDc f;
    ASSERT_TRUE(TextOutW(f.dc(), 4, 4, u"Hp\u00C9", 3));
    auto image = f.Snapshot();
    EXPECT_TRUE(ExpectFilled(image, {4, 4, 24, 24}, K));   // H: the whole cell
    EXPECT_TRUE(ExpectFilled(image, {24, 4, 44, 20}, W));  // p: nothing above the baseline
    EXPECT_TRUE(ExpectFilled(image, {24, 20, 44, 24}, K));
    EXPECT_TRUE(ExpectFilled(image, {44, 4, 64, 20}, K));  // É: nothing below it
    EXPECT_TRUE(ExpectFilled(image, {44, 20, 64, 24}, W));
    EXPECT_EQ(testing_support::CountPixels(image, K), 20 * 20 + 20 * 4 + 20 * 16);
}

// Explicit advances place every glyph; the DC's font is not asked again.
TEST(TextOut, ExplicitAdvancesPlaceTheGlyphs) {
    BoxDc f;
    const int dx[3] = {24, 30, 20};
    ASSERT_TRUE(ExtTextOutW(f.dc(), 0, 0, 0, nullptr, u"HHH", 3, dx));
    auto image = f.Snapshot();
    EXPECT_TRUE(ExpectFilled(image, {0, 0, 20, 20}, K));
    EXPECT_TRUE(ExpectFilled(image, {20, 0, 24, 20}, W));
    EXPECT_TRUE(ExpectFilled(image, {24, 0, 44, 20}, K));
    EXPECT_TRUE(ExpectFilled(image, {44, 0, 54, 20}, W));
    EXPECT_TRUE(ExpectFilled(image, {54, 0, 74, 20}, K));
}

TEST(TextOut, AlignmentMovesTheReferencePoint) {
    const struct {
        const char* name;
        UINT align;
        RECT cell;  // where "H" drawn at (48, 24) lands
    } rows[] = {
        {"top left", TA_TOP | TA_LEFT, {48, 24, 68, 44}},
        {"baseline", TA_BASELINE, {48, 8, 68, 28}},
        {"bottom right", TA_BOTTOM | TA_RIGHT, {28, 4, 48, 24}},
        {"centre", TA_CENTER, {38, 24, 58, 44}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BoxDc f;
        SetTextAlign(f.dc(), row.align);
        ASSERT_TRUE(TextOutW(f.dc(), 48, 24, u"H", 1));
        auto image = f.Snapshot();
        EXPECT_TRUE(ExpectFilled(image, row.cell, K));
        EXPECT_EQ(testing_support::CountPixels(image, K), 400);
    }
}

TEST(TextOut, UpdateCurrentPositionRunsOn) {
    BoxDc f;
    SetTextAlign(f.dc(), TA_UPDATECP);
    MoveToEx(f.dc(), 8, 8, nullptr);
    TextOutW(f.dc(), 0, 0, u"H", 1);
    TextOutA(f.dc(), 0, 0, "HH", 2);
    POINT p;
    GetCurrentPositionEx(f.dc(), &p);
    EXPECT_EQ(p.x, 8 + 3 * 20);
    EXPECT_TRUE(ExpectFilled(f.Snapshot(), {8, 8, 68, 28}, K));
}

TEST(TextOut, ColoursBackgroundsAndClipping) {
    {
        SCOPED_TRACE("text colour, transparent background: spaces stay white");
        BoxDc f;
        SetTextColor(f.dc(), R);
        SetBkMode(f.dc(), TRANSPARENT);
        TextOutW(f.dc(), 0, 0, u" H", 2);
        auto image = f.Snapshot();
        EXPECT_TRUE(ExpectFilled(image, {0, 0, 20, 20}, W));
        EXPECT_TRUE(ExpectFilled(image, {20, 0, 40, 20}, R));
    }
    {
        SCOPED_TRACE("opaque background fills the text cells");
        BoxDc f;
        SetBkMode(f.dc(), OPAQUE);
        SetBkColor(f.dc(), Y);
        TextOutW(f.dc(), 0, 0, u"  ", 2);
        auto image = f.Snapshot();
        EXPECT_TRUE(ExpectFilled(image, {0, 0, 40, 20}, Y));
        EXPECT_TRUE(ExpectFilled(image, {40, 0, 120, 60}, W));
    }
    {
        SCOPED_TRACE("ETO_OPAQUE fills the rectangle; ETO_CLIPPED keeps glyphs inside it");
        BoxDc f;
        SetBkColor(f.dc(), Y);
        RECT r{4, 4, 28, 12};
        ExtTextOutW(f.dc(), 0, 0, ETO_OPAQUE | ETO_CLIPPED, &r, u"HH", 2, nullptr);
        auto image = f.Snapshot();
        EXPECT_TRUE(ExpectFilled(image, r, K));
        EXPECT_TRUE(ExpectFilled(image, {0, 0, 120, 4}, W));
        EXPECT_TRUE(ExpectFilled(image, {0, 12, 120, 60}, W));
    }
    {
        SCOPED_TRACE("the DC's clip region");
        BoxDc f;
        IntersectClipRect(f.dc(), 0, 0, 8, 60);
        TextOutW(f.dc(), 0, 0, u"H", 1);
        auto image = f.Snapshot();
        EXPECT_TRUE(ExpectFilled(image, {0, 0, 8, 20}, K));
        EXPECT_TRUE(ExpectFilled(image, {8, 0, 120, 60}, W));
    }
}

// Blank coverage between glyphs is passed over in blocks: the ink on either side of a long blank
// stretch, and clip edges that fall inside or beside it at any pixel, keep every pixel.
TEST(TextOut, InkAcrossBlankStretchesAndClipEdges) {
    const RECT clips[] = {{0, 0, 120, 60}, {3, 0, 63, 60}, {1, 0, 61, 60}, {21, 0, 67, 60}, {9, 0, 80, 60}};
    for (const RECT& clip : clips) {
        SCOPED_TRACE(testing::Message() << "clip " << clip.left << ".." << clip.right);
        BoxDc f;
        IntersectClipRect(f.dc(), clip.left, clip.top, clip.right, clip.bottom);
        TextOutW(f.dc(), 1, 0, u"H  H", 4);  // ink at x 1-20 and 61-80, blank between
        auto image = f.Snapshot();
        int expected = 0;
        for (const RECT cell : {RECT{1, 0, 21, 20}, RECT{61, 0, 81, 20}}) {
            RECT inside{};
            if (IntersectRect(&inside, &cell, &clip)) {
                EXPECT_TRUE(ExpectFilled(image, inside, K));
                expected += (inside.right - inside.left) * (inside.bottom - inside.top);
            }
        }
        EXPECT_EQ(testing_support::CountPixels(image, K), expected);
    }
}

// Underline and strike-out run under the spaces too; at em 20 the underline is the row two
// below the baseline and the strike-out the row six above it.
TEST(TextOut, UnderlineAndStrikeOut) {
    LOGFONTW log = MakeLogFont(u"Quillora Box", -20);
    log.lfUnderline = 1;
    log.lfStrikeOut = 1;
    FontDc f(log, 120, 60);
    TextOutW(f.dc(), 0, 0, u"  ", 2);
    auto image = f.Snapshot();
    EXPECT_TRUE(ExpectFilled(image, {0, 18, 40, 19}, K));
    EXPECT_TRUE(ExpectFilled(image, {0, 10, 40, 11}, K));
    EXPECT_EQ(testing_support::CountPixels(image, K), 80);
}

// Escapement 900 writes upwards: the baseline turns to the vertical and the cell with it.
TEST(TextOut, EscapementTurnsTheText) {
    LOGFONTW log = MakeLogFont(u"Quillora Box", -20);
    log.lfEscapement = 900;
    FontDc f(log, 120, 60);
    TextOutW(f.dc(), 30, 50, u"H\u00C9", 2);
    auto image = f.Snapshot();
    EXPECT_TRUE(ExpectFilled(image, {30, 30, 50, 50}, K));  // H: the whole cell, above (30, 50)
    EXPECT_TRUE(ExpectFilled(image, {30, 10, 46, 30}, K));  // É: left of the baseline at x 46
    EXPECT_TRUE(ExpectFilled(image, {46, 10, 50, 30}, W));
    EXPECT_EQ(testing_support::CountPixels(image, K), 400 + 320);
}

// Anti-aliased edges blend towards the text colour; nothing strays outside the cell.
TEST(TextOut, RealFaceStaysInsideItsCell) {
    FontDc f(u"Liberation Serif", -32, FW_NORMAL, false);
    FontDc* fp = &f;
    SetTextColor(fp->dc(), B);
    TextOutW(fp->dc(), 2, 2, u"Wg", 2);
    auto image = fp->Snapshot();
    SIZE size = fp->Extent(u"Wg");
    int ink = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if (image.At(x, y) != W) {
                ++ink;
                EXPECT_TRUE(x >= 2 && x < 2 + size.cx + 2 && y >= 2 && y < 2 + size.cy) << x << "," << y;
                EXPECT_EQ(GetBValue(image.At(x, y)), 255) << "blends between white and blue only";
            }
    EXPECT_GT(ink, 50);
}

TEST(TextOut, RecordingShowsTextAdvancesFontAndColour) {
    HDC dc = platform::gdi::CreateRecordingDC(64, 64);
    LOGFONTW log = MakeLogFont(u"Quillora Box", -16);  // 16 px advances
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, R);
    const int dx[2] = {20, 18};
    ExtTextOutW(dc, 10, 20, 0, nullptr, u"Hi", 2, dx);
    TextOutA(dc, 1, 2, "\x80!", 2);
    std::vector<std::string> expected = {
        "ExtTextOut 10,20 'Hi' dx=20,18 font=Quillora Box/-16 #FF0000",
        "ExtTextOut 1,2 '\xE2\x82\xAC!' dx=16,16 font=Quillora Box/-16 #FF0000",
    };
    EXPECT_EQ(platform::gdi::RecordedLines(dc), expected);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

// Right-to-left runs of a call are shown in display order, their advances with them; measuring
// and ETO_IGNORELANGUAGE keep the stored order.
TEST(TextOut, RightToLeftRunsAreShownInDisplayOrder) {
    HDC dc = platform::gdi::CreateRecordingDC(64, 64);
    LOGFONTW log = MakeLogFont(u"Quillora Box", -16);
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ old = SelectObject(dc, font);
    const int dx[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const struct {
        const char16_t* text;
        UINT options;
        const char* recorded;
    } rows[] = {
        {u"abc \u05D0\u05D1\u05D2 123", 0,
         "'abc 123 \xD7\x92\xD7\x91\xD7\x90' dx=1,2,3,4,9,10,11,8,7,6,5"},
        {u"abc \u05D0\u05D1\u05D2 123", ETO_IGNORELANGUAGE,
         "'abc \xD7\x90\xD7\x91\xD7\x92 123' dx=1,2,3,4,5,6,7,8,9,10,11"},
        {u"\u05D0(\u05D1)", 0, "'(\xD7\x91)\xD7\x90' dx=4,3,2,1"},  // brackets face the other way
        {u"abc (d) 12", 0, "'abc (d) 12' dx=1,2,3,4,5,6,7,8,9,10"},
    };
    for (const auto& row : rows) {
        const std::u16string text = row.text;
        platform::gdi::ClearRecording(dc);
        ASSERT_TRUE(ExtTextOutW(dc, 0, 0, row.options, nullptr, text.data(), static_cast<UINT>(text.size()), dx));
        const std::vector<std::string> lines = platform::gdi::RecordedLines(dc);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].substr(15, lines[0].find(" font=") - 15), std::string(row.recorded));  // after "ExtTextOut 0,0 "
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size));
        EXPECT_EQ(size.cx, 16 * static_cast<int>(text.size()));
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

// Extreme advances move glyphs far off; the rest of the text is simply not on the surface.
TEST(TextOut, ExtremeAdvancesStayHarmless) {
    BoxDc f;
    const int dx[3] = {20, 0x3FFFFFFF, -0x3FFFFFFF};
    ASSERT_TRUE(ExtTextOutW(f.dc(), 0, 0, 0, nullptr, u"HHH", 3, dx));
    auto image = f.Snapshot();
    EXPECT_TRUE(ExpectFilled(image, {0, 0, 40, 20}, K));
    EXPECT_EQ(testing_support::CountPixels(image, K), 800);
}

TEST(TextOut, BadCallsFail) {
    BoxDc f;
    EXPECT_FALSE(TextOutW(f.dc(), 0, 0, nullptr, 3));
    EXPECT_FALSE(TextOutW(f.dc(), 0, 0, u"x", -1));
    EXPECT_TRUE(TextOutW(f.dc(), 0, 0, u"", 0));
    HDC stale = CreateCompatibleDC(nullptr);
    DeleteDC(stale);
    EXPECT_FALSE(TextOutW(stale, 0, 0, u"x", 1));
}

}  // namespace
