// Panels, images, bevels, paint boxes and speed buttons: their layout, opacity and painting
// (recorded and read back as pixels) and the speed button's mouse handling.
#include <gtest/gtest.h>

#include "../AppFixture.h"
#include "../ScreenPpiScope.h"
#include "framework/graphics/Bitmaps.h"
#include "framework/controls/Panels.h"
#include "platform/GdiText.h"
#include "platform/gdi/RecordingDc.h"

namespace app_tests {
namespace {

// rfind with position 0 compares at the start of the line only. An empty prefix keeps every line.
std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// Rectangles are compared as text, so a failed check prints both in a readable form.
std::string Text(const RECT& r) {
    return platform::gdi::RectText(r);
}

// x and y of a recorded "Name x,y,..." line.
POINT At(const std::string& line) {
    std::size_t space = line.find(' ');
    int x = std::stoi(line.substr(space + 1));
    int y = std::stoi(line.substr(line.find(',', space) + 1));
    return {x, y};
}

// A recording DC the control paints itself on, as its parent hands one over.
class Recorder {
public:
    Recorder(int width, int height) : dc_(platform::gdi::CreateRecordingDC(width, height)) {}
    ~Recorder() { DeleteDC(dc_); }
    // Returns the lines of this one paint, as older ones are dropped first. The pixels are not
    // reset, so a test that looks for untouched places calls Clear before. The DC travels in the
    // WPARAM of WM_PAINT.
    std::vector<std::string> Paint(TControl* control) {
        platform::gdi::ClearRecording(dc_);
        control->Deliver(WM_PAINT, reinterpret_cast<WPARAM>(dc_));
        return platform::gdi::RecordedLines(dc_);
    }
    COLORREF Pixel(int x, int y) const { return GetPixel(dc_, x, y); }
    void Clear(COLORREF colour) {
        // Larger than any DC created in these tests; the part outside is clipped.
        RECT all{0, 0, 400, 400};
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc_, &all, brush);
        DeleteObject(brush);
    }

private:
    HDC dc_;
};

using PanelsTest = AppTest;

TEST_F(PanelsTest, APanelLaysItsChildrenOutInsideItsBevelsAndBorder) {
    auto* panel = new TPanel(main);
    panel->SetBounds(10, 10, 200, 100);
    panel->SetParent(main);
    auto* child = new TWinControl(panel);
    child->SetParent(panel);
    child->SetAlign(alClient);
    panel->SetBevelInner(bvRaised);
    panel->SetBevelWidth(2);
    panel->SetBorderWidth(3);
    // The inset is the outer bevel of 2, the inner bevel of 2 and the border of 3, together 7 on
    // each side: 200 - 7 = 193 and 100 - 7 = 93.
    EXPECT_EQ(Text(child->BoundsRect()), Text(RECT{7, 7, 193, 93}));
    panel->SetBevelInner(bvNone);
    // Without the inner bevel 2 + 3 = 5 remain. The child follows at once, with no call to lay it
    // out again.
    EXPECT_EQ(Text(child->BoundsRect()), Text(RECT{5, 5, 195, 95}));
    EXPECT_EQ(panel->ControlTraits, ctContainer | ctCaptureMouse | ctClicks | ctOpaque | ctDoubleClicks);

    // A single border is the sunken client edge of a new window; the children stay.
    panel->EnsureWindow();
    // The new border needs a new window, so a handle fetched before SetBorderStyle is no longer
    // the panel's.
    HWND before = panel->Handle();
    panel->SetBorderStyle(1);
    EXPECT_NE(GetWindowLongPtrW(panel->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    EXPECT_NE(panel->Handle(), before);
    EXPECT_EQ(panel->Children().size(), 1u);
}

TEST_F(PanelsTest, APanelPaintsItsBevelsAndCentresItsCaptionWithTabsExpanded) {
    auto* panel = new TPanel(main);
    panel->SetBounds(0, 0, 200, 60);
    panel->SetParent(main);
    panel->SetText("A\tB");
    Recorder rec(200, 60);
    auto lines = rec.Paint(panel);
    // The raised outer bevel: highlight top-left, shadow bottom-right.
    EXPECT_EQ(rec.Pixel(0, 30), GetSysColor(COLOR_BTNHIGHLIGHT));
    // 199 is the last column and 59 the last row, so these pixels lie on the bevel itself, while
    // (5, 5) is inside it and clear of the caption.
    EXPECT_EQ(rec.Pixel(199, 30), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(rec.Pixel(100, 59), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(rec.Pixel(5, 5), GetSysColor(COLOR_BTNFACE));

    auto texts = Starting(lines, "ExtTextOut");
    ASSERT_FALSE(texts.empty()) << Lines(lines);
    // No tab may reach the text output: it has to be turned into a distance before the pieces are
    // drawn.
    for (const std::string& t : texts)
        EXPECT_EQ(t.find('\t'), std::string::npos) << t;
    // Centred both ways: as far from the left as the text's end is from the right.
    HDC dc = GetDC(panel->Handle());
    // The caption is measured with the panel's own font and with tabs expanded, since the expected
    // position depends on its exact width. A caption 40 wide would start at (200 - 40) / 2 = 80.
    // One pixel of tolerance allows for rounding.
    panel->Canvas.Font()->Assign(&panel->Font);
    SelectObject(dc, panel->Font.GetHandle());
    RECT extent{0, 0, 0, 0};
    DrawTextW(dc, u"A\tB", 3, &extent, DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE);
    ReleaseDC(panel->Handle(), dc);
    POINT first = At(texts.front());
    EXPECT_NEAR(first.x, (200 - extent.right) / 2, 1) << Lines(texts);
    EXPECT_NEAR(first.y, (60 - extent.bottom) / 2, 1) << Lines(texts);
}

TEST_F(PanelsTest, BevelShapesDrawTheirLines) {
    auto* bevel = new TBevel(main);
    bevel->SetBounds(0, 0, 50, 20);
    bevel->SetParent(main);
    bevel->SetShape(bsTopLine);
    Recorder rec(50, 20);
    // Blue is none of the bevel's colours, so every pixel that is still blue was left alone by the
    // paint.
    rec.Clear(RGB(0, 0, 255));
    rec.Paint(bevel);
    // Lowered: the shadow above the highlight, exactly two rows.
    for (int x : {0, 25, 49}) {
        // Both ends and the middle are checked, so the line has to run over the full width.
        EXPECT_EQ(rec.Pixel(x, 0), GetSysColor(COLOR_BTNSHADOW));
        EXPECT_EQ(rec.Pixel(x, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
        EXPECT_EQ(rec.Pixel(x, 2), RGB(0, 0, 255));
    }
    EXPECT_EQ(rec.Pixel(25, 19), RGB(0, 0, 255));

    // A box: both colours around the rectangle, raised the other way round.
    bevel->Style = 1;
    bevel->SetShape(bsBox);
    rec.Clear(RGB(0, 0, 255));
    rec.Paint(bevel);
    EXPECT_EQ(rec.Pixel(0, 10), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(rec.Pixel(49, 10), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(rec.Pixel(25, 19), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(rec.Pixel(25, 10), RGB(0, 0, 255));

    // A rectangle is framed with the canvas brush, whatever the style.
    bevel->SetShape(bsRect);
    bevel->Canvas.Brush()->SetColor(clRed);
    auto lines = rec.Paint(bevel);
    // The whole recording is compared, so the frame has to be the only thing drawn.
    EXPECT_EQ(lines, (std::vector<std::string>{"FrameRect 0,0,50,20 solid #FF0000"}));
}

TEST_F(PanelsTest, AnImageIsCentredSizedAndOpaqueAsItsPictureAllows) {
    auto* image = new TImage(main);
    image->SetBounds(0, 0, 20, 20);
    image->SetParent(main);
    TBitmap picture;
    picture.SetPixelFormat(pf24bit);
    picture.SetSize(40, 40);
    image->SetCenter(true);
    image->Picture()->SetGraphic(&picture);
    // A picture of 40 centred in 20 starts at (20 - 40) / 2 = -10 and ends at 30. It covers the
    // whole control, which is what makes the image opaque.
    EXPECT_EQ(Text(image->PictureRect()), Text(RECT{-10, -10, 30, 30}));
    EXPECT_NE(image->ControlTraits & ctOpaque, 0);
    Recorder rec(20, 20);
    // The empty prefix keeps the full recording; its last line is the copy of the picture. The
    // negative origin shows that it is cut off by the control, not scaled down.
    auto blits = Starting(rec.Paint(image), "");
    ASSERT_FALSE(blits.empty());
    EXPECT_EQ(At(blits.back()).x, -10) << Lines(blits);
    EXPECT_EQ(At(blits.back()).y, -10) << Lines(blits);

    // Stretched: a halftone copy of the client's size drawn at its corner.
    image->SetStretch(true);
    auto stretched = rec.Paint(image);
    ASSERT_FALSE(stretched.empty());
    // Only the part before " SRC" is compared. The source is 20 by 20 as well, not 40 by 40, so
    // the scaling was done beforehand.
    EXPECT_EQ(stretched.back().substr(0, stretched.back().find(" SRC")), "StretchBlt 0,0,20,20 from 0,0,20,20")
        << Lines(stretched);
    // Stretching would fill the control with any picture, so it is switched off before the size
    // decides about opacity again.
    image->SetStretch(false);

    // One pixel smaller than the control: not opaque; AutoSize takes the picture's size.
    picture.SetSize(19, 20);
    image->Picture()->SetGraphic(&picture);
    // 19 columns leave one of the 20 uncovered. What lies behind must be painted there, so the
    // image may not claim to be opaque.
    EXPECT_EQ(image->ControlTraits & ctOpaque, 0);
    image->SetAutoSize(true);
    EXPECT_EQ(image->Width(), 19);
    EXPECT_EQ(image->Height(), 20);
    // The control has shrunk to the picture, so nothing is left uncovered and the trait returns.
    EXPECT_NE(image->ControlTraits & ctOpaque, 0);
    image->Picture()->SetGraphic(nullptr);
    EXPECT_EQ(image->ControlTraits & ctOpaque, 0);
}

TEST_F(PanelsTest, AnImageWithoutAPictureDrawsItsIcon) {
    auto* image = new TImage(main);
    image->SetBounds(0, 0, 32, 32);
    image->SetParent(main);
    Recorder rec(32, 32);
    // A white ground shows whether anything was drawn: it must survive the first paint and give
    // way to the icon in the second.
    rec.Clear(RGB(255, 255, 255));
    rec.Paint(image);
    EXPECT_EQ(rec.Pixel(16, 16), RGB(255, 255, 255)) << "nothing to draw";
    // LoadIconW returns a shared icon, so the test does not destroy it.
    image->Icon = LoadIconW(nullptr, IDI_QUESTION);  // a system icon: drawn by the system
    rec.Paint(image);
    EXPECT_NE(rec.Pixel(4, 16), RGB(255, 255, 255));
}

TEST_F(PanelsTest, APaintBoxHandsItsCanvasToItsEvent) {
    auto* box = new TPaintBox(main);
    box->SetBounds(0, 0, 30, 30);
    box->SetParent(main);
    box->Color = clRed;
    int painted = 0;
    // The handler relies on a canvas that is already bound to the DC and has its brush set to the
    // box's colour; it fills without choosing either.
    box->OnPaint = [&](TObject* sender) {
        ++painted;
        auto* self = static_cast<TPaintBox*>(sender);
        EXPECT_EQ(self->Canvas.Brush()->Color(), clRed);
        self->Canvas.FillRect({0, 0, 30, 30});
    };
    Recorder rec(30, 30);
    rec.Paint(box);
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(rec.Pixel(15, 15), RGB(255, 0, 0));
}

// Mouse messages are delivered straight to the button, in its own coordinates: x from 0 to 59 and
// y from 0 to 23 are inside. The handler only counts clicks.
class SpeedButtonTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        button = new TSpeedButton(main);
        button->SetBounds(20, 20, 60, 24);
        button->SetParent(main);
        button->OnClick = [this](TObject*) { ++clicks; };
    }
    void Mouse(UINT msg, int x, int y) {
        // On release the left button is no longer down, so its flag is missing from the key state,
        // as in a real message.
        button->Deliver(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    TSpeedButton* button = nullptr;
    int clicks = 0;
};

TEST_F(SpeedButtonTest, ClicksOnlyWhenReleasedInside) {
    Mouse(WM_LBUTTONDOWN, 5, 5);
    // State 0 is up, 1 is pressed by the mouse and 2 is held down through SetDown.
    EXPECT_EQ(button->State(), 1);
    // 100 lies beyond the width of 60. The press is only suspended: coming back presses the button
    // again, and the place of the release decides about the click.
    Mouse(WM_MOUSEMOVE, 100, 5);
    EXPECT_EQ(button->State(), 0) << "dragged out";
    Mouse(WM_MOUSEMOVE, 6, 6);
    EXPECT_EQ(button->State(), 1) << "back in";
    Mouse(WM_MOUSEMOVE, -3, 40);
    Mouse(WM_LBUTTONUP, -3, 40);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button->State(), 0);

    Mouse(WM_LBUTTONDOWN, 5, 5);
    Mouse(WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->State(), 0);

    // A button held down stays down through a press.
    button->SetDown(true);
    EXPECT_EQ(button->State(), 2);
    Mouse(WM_LBUTTONDOWN, 5, 5);
    Mouse(WM_MOUSEMOVE, 100, 5);
    EXPECT_EQ(button->State(), 2);
    Mouse(WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(button->State(), 2);
    EXPECT_EQ(clicks, 2);
    button->SetDown(false);
    EXPECT_EQ(button->State(), 0);

    // The right button does not press it.
    button->Deliver(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(button->State(), 0);
}

TEST_F(SpeedButtonTest, ADownClassicButtonIsCheckeredAndItsCaptionMoves) {
    button->SetText("Go");
    Recorder rec(60, 24);
    auto up = Starting(rec.Paint(button), "ExtTextOut");
    // The position of the caption in the raised state is the reference for the later comparisons
    // in this test.
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(rec.Pixel(10, 10), GetSysColor(COLOR_BTNFACE));

    button->SetDown(true);
    auto lines = rec.Paint(button);
    auto down = Starting(lines, "ExtTextOut");
    ASSERT_EQ(down.size(), 1u);
    // The pressed look moves the caption one pixel right and one down.
    EXPECT_EQ(At(down[0]).x, At(up[0]).x + 1);
    EXPECT_EQ(At(down[0]).y, At(up[0]).y + 1);
    ASSERT_FALSE(Starting(lines, "DrawFrameControl").empty());
    EXPECT_EQ(Starting(lines, "DrawFrameControl")[0],
              "DrawFrameControl 0,0,60,24 type=4 state=" + std::to_string(DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | DFCS_PUSHED));
    // The pattern alternates by pixel: where x + y is even, as at (10, 10) and (11, 11), it has
    // the highlight colour, and where it is odd, as at (11, 10), the face colour.
    EXPECT_EQ(rec.Pixel(10, 10), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(rec.Pixel(11, 10), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(rec.Pixel(11, 11), GetSysColor(COLOR_BTNHIGHLIGHT));

    // Without the press offset the caption stays.
    button->NoPressOffset = true;
    down = Starting(rec.Paint(button), "ExtTextOut");
    EXPECT_EQ(At(down[0]).x, At(up[0]).x);

    // An owner-drawn glyph shares the centre with the caption, the glyph on the right.
    button->SetDown(false);
    RECT glyphRect{};
    // The handler returns the width it used. The layout adds the spacing to it and moves the
    // caption left by half of the sum, so that both stay centred together. The rectangle is the
    // button less 2 pixels on each side.
    button->OnDrawGlyph = [&](TObject*, const RECT& rect, POINT) {
        glyphRect = rect;
        return 10;
    };
    auto withGlyph = Starting(rec.Paint(button), "ExtTextOut");
    ASSERT_EQ(withGlyph.size(), 1u);
    EXPECT_EQ(At(withGlyph[0]).x, At(up[0]).x - (SpeedButtonGlyphSpacing + 10) / 2);
    EXPECT_EQ(platform::gdi::RectText(glyphRect), "2,2,58,22") << "inside the classic frame";
}

TEST_F(SpeedButtonTest, AFlatButtonTracksTheMouse) {
    button->SetFlat(true);
    // A flat button lets its parent show through, so it may not be opaque.
    EXPECT_EQ(button->ControlTraits & ctOpaque, 0);
    Recorder rec(60, 24);
    EXPECT_TRUE(Starting(rec.Paint(button), "DrawEdge").empty()) << "nothing without the mouse";

    // The edge appears only between the enter and leave messages.
    button->Deliver(CM_MOUSEENTER);
    EXPECT_TRUE(button->MouseInControl());
    auto edges = Starting(rec.Paint(button), "DrawEdge");
    ASSERT_EQ(edges.size(), 1u);
    button->Deliver(CM_MOUSELEAVE);
    EXPECT_FALSE(button->MouseInControl());

    // Released over itself, the button finds the mouse in it again.
    POINT over = button->ClientToScreenPoint({10, 10});
    // On release the button looks up where the cursor really is, so the cursor has to be moved as
    // well; the coordinates in the messages would not be enough.
    SetCursorPos(over.x, over.y);
    Mouse(WM_LBUTTONDOWN, 10, 10);
    Mouse(WM_LBUTTONUP, 10, 10);
    EXPECT_TRUE(button->MouseInControl());
    EXPECT_EQ(clicks, 1);
    // Far outside the button, which covers 20 to 80 by 20 to 44 on the main form. No leave message
    // is sent: TrackMouseOver has to notice it from the cursor position.
    POINT away = main->ClientToScreenPoint({300, 200});
    SetCursorPos(away.x, away.y);
    button->TrackMouseOver();
    EXPECT_FALSE(button->MouseInControl());
}

TEST_F(SpeedButtonTest, TheDropDownArrowBoxFollowsTheScreenResolution) {
    for (int ppi : {96, 120}) {
        SCOPED_TRACE(ppi);
        ScreenPpiScope scope(ppi);
        button->SetFlat(true);
        button->DropDownArrow = true;
        Recorder rec(60, 24);
        rec.Paint(button);
        // Starts inside out, so the first pixel found sets all four sides. Right and bottom are
        // exclusive, hence the + 1. If no pixel is found the width is negative and the checks
        // fail.
        RECT box{1000, 1000, -1, -1};
        // The button has no caption here, so the arrow is all that is drawn in the text colour.
        const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 60; ++x)
                if (rec.Pixel(x, y) == ink) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        const int a = ppi == 96 ? 7 : 9;  // 8 at 120 ppi, made odd
        EXPECT_EQ(box.right - box.left, a);
        // For 7 this is 7 - 3 = 4 rows, for 9 it is 9 - 4 = 5.
        EXPECT_EQ(box.bottom - box.top, a - a / 2) << "the lower half of the box";
        // Centred with the caption's spacing in the flat button's inner rectangle (1, 1, 59, 23),
        // the box's top half left empty.
        EXPECT_EQ(box.left, 59 - (58 - 4 - a) / 2 - a);
        // At 96 ppi the left side is 59 - 23 - 7 = 29 and the top 8 + 3 = 11; at 120 ppi they are
        // 59 - 22 - 9 = 28 and 7 + 4 = 11. The divisions drop the remainder, so the order of the
        // terms matters.
        EXPECT_EQ(box.top, (24 - a) / 2 + a / 2);
    }
}

}  // namespace
}  // namespace app_tests
