// The hyperlink text box: line building at spaces and inside long words, the background code
// taking effect on its own line, links with ids and hints, inactive links, clicks that need the
// press and the release on one link, the drag threshold and link hints asked for again.

#include "../AppFixture.h"

#include <string>
#include <vector>

#include "framework/controls/HyperBox.h"
#include "framework/forms/Hints.h"
#include "framework/controls/ScrollBarEx.h"
#include "platform/Gdi.h"
#include "platform/GdiText.h"
#include "platform/gdi/RecordingDc.h"
#include "platform/testing/GuiHarness.h"

namespace app_tests {
namespace {

// Each test gets a fresh 300 by 200 box on the main form, lays text out with Lay, then reads Lines
// and Links, sends mouse messages through Send, or paints into a recording device context.
// Positions and expected breaks are computed from the box's own metrics, so the tests do not
// depend on one font size.
class HyperBoxTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        box = new THyperBox(main);
        box->SetParent(main);
        box->SetBounds(0, 0, 300, 200);
        box->VisibleLines = 10;
        box->EnsureWindow();
        // Packs link and click kind into one number, so order and kind can be compared together:
        // link 2 with kind 1 is stored as 21. The packing stays readable as long as kind is below
        // 10.
        box->OnLinkClick = [this](THyperBoxHLink* link, POINT, int kind) { clicks.push_back(link->Id * 10 + kind); };
    }
    // Measures with the box's font in a memory device context, so expected widths follow the font
    // in use. The old font is selected back before the context is deleted, because the font handle
    // belongs to the box.
    int Width(const std::u16string& text) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, box->Font.GetHandle());
        SIZE size{};
        GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        DeleteDC(dc);
        return size.cx;
    }
    // Lays the text out so that the room for text is the width given.
    void Lay(const std::u16string& text, int room) {
        box->Text = text;
        // LayoutText takes the whole width with both side margins, so they are added here to leave
        // exactly room pixels for text.
        box->LayoutText(room + 2 * HyperBoxMeasures.TextMargin);
    }
    // Start counts from 1, hence the minus 1 before substr. The slices come from the raw text, so
    // control codes such as \r show up in the results.
    std::vector<std::u16string> LineTexts() {
        std::vector<std::u16string> texts;
        for (const THyperBoxLine& line : box->Lines)
            texts.push_back(box->Text.substr(static_cast<std::size_t>(line.Start - 1), static_cast<std::size_t>(line.Length)));
        return texts;
    }
    // The client point in the middle of a character (0-based index into the text).
    POINT PointOf(std::size_t index) {
        // Finds the line whose range holds the index. An index outside every line, including npos
        // from a failed search, falls through to the recorded failure below.
        for (std::size_t row = 0; row < box->Lines.size(); ++row) {
            const THyperBoxLine& line = box->Lines[row];
            std::size_t first = static_cast<std::size_t>(line.Start - 1);
            if (index < first || index >= first + static_cast<std::size_t>(line.Length))
                continue;
            // Text starts after the margin and the line's indent; the widths of the characters
            // before it are added, then half of its own. The row is counted from the first line
            // without regard to TopLine, so the point is right only while the box is scrolled to
            // the top.
            int x = HyperBoxMeasures.TextMargin + line.Indent();
            for (std::size_t k = first; k < index; ++k)
                x += line.Widths[k - first];
            return {x + line.Widths[index - first] / 2,
                    box->Padding + static_cast<int>(row) * box->GetLineHeight() + box->GetLineHeight() / 2};
        }
        ADD_FAILURE() << "no character " << index;
        return {0, 0};
    }
    // Uses the first occurrence, so a caption looked up here must not appear earlier in the text,
    // not even inside a hint.
    POINT PointOfText(const std::u16string& text) { return PointOf(box->Text.find(text)); }
    // SendMessageW returns after the box has handled the message; the queue is then drained so
    // that posted follow-ups are done before the test checks anything.
    void Send(UINT msg, POINT p, WPARAM keys = 0) {
        SendMessageW(box->Handle(), msg, keys, MAKELPARAM(p.x, p.y));
        app->DrainMessages();
    }

    THyperBox* box = nullptr;
    std::vector<int> clicks;
};

TEST_F(HyperBoxTest, LinesBreakAtSpacesInsideLongWordsAndNeverStall) {
    // The room ends one character into "ccc", so the break goes back to the last space, and that
    // space stays on the first line.
    Lay(u"aaa bbb ccc", Width(u"aaa bbb c"));
    EXPECT_EQ(LineTexts(), (std::vector<std::u16string>{u"aaa bbb ", u"ccc"}));

    // A word longer than the room breaks before the first character that no longer fits.
    Lay(u"mmmmmmmmmm", 5 * Width(u"m") - 1);
    EXPECT_EQ(LineTexts(), (std::vector<std::u16string>{u"mmmm", u"mmmm", u"mm"}));

    // A box narrower than one character still takes a character a line.
    Lay(u"abc", 1);
    EXPECT_EQ(LineTexts(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
    // Lay adds the margins back, so LayoutText gets a total width of 1 and the room left for text
    // is 1 less both margins.
    Lay(u"abc", 1 - 2 * HyperBoxMeasures.TextMargin);
    EXPECT_EQ(LineTexts().size(), 3u);

    // Code 13 ends the line after itself; a rule stands on a line of its own.
    Lay(u"a\rb\x11" u"c", 500);
    EXPECT_EQ(LineTexts(), (std::vector<std::u16string>{u"a\r", u"b", u"\x11", u"c"}));
}

// Indented lines are painted from their indent, so they break that much earlier: indented
// (also bold) text never passes the right edge.
TEST_F(HyperBoxTest, IndentedLinesBreakInsideTheRoom) {
    const int room = Width(u"aaa bbb ccc ddd");
    // \x14 and \x15 are tried alone and nested, since each gives an indent. The last text has no
    // spaces, so it goes through the break inside a word.
    for (const char16_t* text : {u"\x14" u"aaa bbb ccc ddd eee fff\x14", u"\x15\x0c" u"aaa bbb ccc ddd eee fff\x0c\x15",
                                 u"\x14\x15" u"aaa bbb ccc ddd eee fff\x15\x14", u"\x14" u"mmmmmmmmmmmmmmmmmmmmmmmmm\x14"}) {
        Lay(text, room);
        // With a single line the loop below would say nothing about wrapping, so the test stops
        // here in that case.
        ASSERT_GT(box->Lines.size(), 1u);
        for (const THyperBoxLine& line : box->Lines) {
            EXPECT_GT(line.Indent(), 0);
            // Width does not include the indent, so the two are added before comparing with the
            // room.
            EXPECT_LE(line.Indent() + line.Width, room) << box->Text.substr(static_cast<std::size_t>(line.Start - 1), static_cast<std::size_t>(line.Length)).size();
        }
    }
}

TEST_F(HyperBoxTest, ABackgroundAtALinesStartPaintsThatLineAndTheFollowingOnes) {
    box->BackColor = RGB(255, 255, 255);
    // The colour is a decimal COLORREF between two \x10 codes: 12632256 is 192 * 65536 + 192 * 256
    // + 192, which the recording shows as #C0C0C0.
    Lay(u"one\rtwo\r\x10" u"12632256\x10three\rfour", 500);
    ASSERT_EQ(box->Lines.size(), 4u);
    HDC dc = platform::gdi::CreateRecordingDC(300, 200);
    box->PaintContent(dc);
    int lh = box->GetLineHeight();
    // Builds the exact record expected for one row: a fill over the full 300 pixels, one line
    // height tall, starting below the padding.
    auto strip = [&](int row, const char* colour) {
        int y = box->Padding + row * lh;
        return "FillRect 0," + std::to_string(y) + ",300," + std::to_string(y + lh) + " solid " + colour;
    };
    std::vector<std::string> lines = platform::gdi::RecordedLines(dc);
    DeleteDC(dc);
    auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has(strip(1, "#FFFFFF")));
    EXPECT_TRUE(has(strip(2, "#C0C0C0")));
    // Row 3 has no code of its own; it carries on the colour set in row 2.
    EXPECT_TRUE(has(strip(3, "#C0C0C0")));
    // Later in a line the colour waits for the next line.
    Lay(u"one \x10" u"12632256\x10two\rthree", 500);
    EXPECT_EQ(box->Lines[0].State.BackColor, RGB(255, 255, 255));
    EXPECT_EQ(box->Lines[1].State.BackColor, RGB(192, 192, 192));
}

TEST_F(HyperBoxTest, ALinksIdAndHintAreNotPainted) {
    // The second link is written out by hand: \x01 on both sides, the id between \x02 and \x03,
    // the hint between two \x04.
    Lay(u"Paper. " + hyper::MakeLink(10, u"Change...") + u" \x01\x02" u"7\x03\x04tip\x04Go\x01", 500);
    HDC dc = platform::gdi::CreateRecordingDC(300, 200);
    box->PaintContent(dc);
    std::string painted;
    // Keeps the text between the first and last quote of each text call and ends it with a bar, so
    // the expected string also shows where one run stops and the next begins.
    for (const std::string& line : platform::gdi::RecordedLines(dc))
        if (line.rfind("ExtTextOut", 0) == 0)
            painted += line.substr(line.find('\'') + 1, line.rfind('\'') - line.find('\'') - 1) + "|";
    DeleteDC(dc);
    EXPECT_EQ(painted, "Paper. |Change...| |Go|");
}

TEST_F(HyperBoxTest, LinksCarryIdsAndHintsAndAnInactiveLinkIsText) {
    // The middle link stands between \x05 codes instead of \x01, which makes it inactive; it still
    // takes a place in Links, so the count is 3.
    std::u16string text = u"A " + hyper::MakeLink(7, 42, u"two") + u" \x05\x02" u"9\x03\x04tip\x04" u"dead\x05 " +
                          hyper::MakeLink(3, u"three");
    Lay(text, 500);
    ASSERT_EQ(box->Links.size(), 3u);
    EXPECT_EQ(box->Links[0].Id, 7);
    EXPECT_EQ(box->Links[0].Id2, 42);
    EXPECT_TRUE(box->Links[1].Inactive);
    EXPECT_EQ(box->Links[1].Hint, "tip");
    EXPECT_EQ(box->LinkAt(PointOfText(u"two")), &box->Links[0]);
    EXPECT_EQ(box->LinkAt(PointOfText(u"A")), nullptr);

    // Hints: both ids reach the owner, and a shown hint asks again after 300 ms.
    std::vector<int> asked;
    box->OnLinkHint = [&](THintInfo& info, std::int32_t id, std::int32_t id2) {
        asked = {id, id2};
        info.Text = "a hint";
    };
    THintInfo info;
    info.ClientCursor = PointOfText(u"two");
    // The text is filled in beforehand, so the checks can tell whether the box replaced or cleared
    // it.
    info.Text = "the control's hint";
    box->Deliver(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(asked, (std::vector<int>{7, 42}));
    EXPECT_EQ(info.AskAgainAfter, 300);
    EXPECT_EQ(info.Data, &box->Links[0]);
    asked.clear();
    THintInfo over;
    over.ClientCursor = PointOfText(u"dead");
    over.Text = "the control's hint";
    box->Deliver(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&over));
    // Over the inactive link the owner is not asked, and the prefilled text is emptied even though
    // the link carries the hint "tip".
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(over.Text, "") << "no hint by default";

    // The inactive link is drawn in the text colour and fires nothing.
    int hotChanges = 0;
    box->OnHotChange = [&](TObject*) { ++hotChanges; };
    Send(WM_MOUSEMOVE, PointOfText(u"dead"));
    Send(WM_LBUTTONDOWN, PointOfText(u"dead"), MK_LBUTTON);
    Send(WM_LBUTTONUP, PointOfText(u"dead"));
    EXPECT_EQ(hotChanges, 0);
    EXPECT_TRUE(clicks.empty());
    // An unusual colour, so that #010203 in the recording can be traced to TextColor, while the
    // active link must still be drawn in blue.
    box->TextColor = RGB(1, 2, 3);
    Lay(text, 500);
    HDC dc = platform::gdi::CreateRecordingDC(300, 200);
    box->PaintContent(dc);
    // Guards against a recording without "dead", in which case the colour check would never run.
    bool found = false;
    for (const std::string& line : platform::gdi::RecordedLines(dc))
        if (line.find("'dead'") != std::string::npos) {
            found = true;
            EXPECT_NE(line.find("#010203"), std::string::npos) << line;
        } else if (line.find("'two'") != std::string::npos) {
            EXPECT_NE(line.find("#0000FF"), std::string::npos) << line;
        }
    DeleteDC(dc);
    EXPECT_TRUE(found);
}

TEST_F(HyperBoxTest, AClickNeedsThePressAndTheReleaseOnOneLink) {
    Lay(hyper::MakeLink(1, u"one") + u" " + hyper::MakeLink(2, u"two"), 500);
    Send(WM_MOUSEMOVE, PointOfText(u"one"));
    Send(WM_LBUTTONDOWN, PointOfText(u"one"), MK_LBUTTON);
    // The press was on "one" and the release comes on "two", so neither link may report a click.
    Send(WM_MOUSEMOVE, PointOfText(u"two"), MK_LBUTTON);
    Send(WM_LBUTTONUP, PointOfText(u"two"));
    EXPECT_TRUE(clicks.empty());
    Send(WM_LBUTTONDOWN, PointOfText(u"two"), MK_LBUTTON);
    Send(WM_LBUTTONUP, PointOfText(u"two"));
    // Windows sends the second press of a double click as WM_LBUTTONDBLCLK. The whole sequence
    // must give 20 for the plain click and then 21 for the double one.
    Send(WM_LBUTTONDBLCLK, PointOfText(u"two"), MK_LBUTTON);
    Send(WM_LBUTTONUP, PointOfText(u"two"));
    EXPECT_EQ(clicks, (std::vector<int>{20, 21}));
}

TEST_F(HyperBoxTest, DraggingALinkStartsAtFivePixels) {
    Lay(hyper::MakeLink(1, u"a long link text"), 500);
    box->DraggableLinks = true;
    std::vector<POINT> drags;
    int ends = 0;
    box->OnLinkDrag = [&](THyperBoxHLink*, int x, int y) { drags.push_back({x, y}); };
    box->OnEndDrag = [&](TObject*) { ++ends; };
    POINT p = PointOfText(u"long");
    Send(WM_MOUSEMOVE, p);
    Send(WM_LBUTTONDOWN, p, MK_LBUTTON);
    // Four pixels from the press is still a click in progress; the fifth pixel turns it into a
    // drag.
    Send(WM_MOUSEMOVE, {p.x + 4, p.y}, MK_LBUTTON);
    EXPECT_FALSE(box->Dragging());
    Send(WM_MOUSEMOVE, {p.x + 5, p.y}, MK_LBUTTON);
    EXPECT_TRUE(box->Dragging());
    // Link 1 with kind 0 gives 10, and it is reported when the drag starts, before the button is
    // released.
    EXPECT_EQ(clicks, (std::vector<int>{10})) << "the pending click comes first";
    Send(WM_MOUSEMOVE, {p.x + 9, p.y}, MK_LBUTTON);
    // OnLinkDrag fires once at the start; further moves in the same drag do not repeat it.
    EXPECT_EQ(drags.size(), 1u);
    Send(WM_LBUTTONUP, {p.x + 9, p.y});
    EXPECT_FALSE(box->Dragging());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(clicks.size(), 1u) << "no click at the end of a drag";
}

TEST_F(HyperBoxTest, DraggingBeyondTheBoxScrollsItOnTheTimer) {
    std::u16string text;
    for (int i = 0; i < 20; ++i)
        text += hyper::MakeLink(i, u"line") + u"\r";
    box->VisibleLines = 5;
    box->DraggableLinks = true;
    box->OnLinkDrag = [](THyperBoxHLink*, int, int) {};
    int scrolls = 0;
    box->OnAutoScroll = [&](TObject*) { ++scrolls; };
    Lay(text, 200);
    box->SetTopLine(10);
    // This is the middle of the first visible row, worked out directly because PointOf does not
    // allow for scrolling.
    POINT p{20, box->Padding + box->GetLineHeight() / 2};
    Send(WM_MOUSEMOVE, p);
    Send(WM_LBUTTONDOWN, p, MK_LBUTTON);
    // Six pixels are past the drag threshold, and the drag has to be running before the timer
    // steps below.
    Send(WM_MOUSEMOVE, {p.x, p.y + 6}, MK_LBUTTON);
    ASSERT_TRUE(box->Dragging());
    int lh = box->GetLineHeight();
    // The timer message carries no position, so the real cursor is moved, in screen coordinates.
    // Three line heights above the box scroll three lines, from 10 to 7.
    POINT above = box->ClientToScreenPoint({p.x, -3 * lh});
    SetCursorPos(above.x, above.y);
    // The timer message is delivered by hand, so the test does not wait for real time and knows
    // the exact number of ticks.
    box->Deliver(WM_TIMER, 1);
    EXPECT_EQ(box->TopLine(), 7);
    POINT below = box->ClientToScreenPoint({p.x, box->Height() + 2});
    SetCursorPos(below.x, below.y);
    for (int i = 0; i < 20; ++i)
        box->Deliver(WM_TIMER, 1);
    // Twenty lines with five visible put the last possible top line at 20 - 5 = 15.
    EXPECT_EQ(box->TopLine(), 15) << "not beyond the last page";
    // One tick above plus twenty below: the event also fires on ticks where the top line is
    // already at its limit.
    EXPECT_EQ(scrolls, 21);
    Send(WM_LBUTTONUP, p);
}

TEST_F(HyperBoxTest, MoreLinesThanFitShowTheScrollBarAndClampTheTopLine) {
    std::u16string text;
    for (int i = 0; i < 20; ++i)
        text += u"line\r";
    box->VisibleLines = 5;
    box->SetTopLine(0);
    Lay(text, 200);
    // The \r after the last "line" does not open an empty line, so the count is 20 and not 21.
    EXPECT_EQ(box->Lines.size(), 20u);
    EXPECT_TRUE(box->ScrollBar()->Visible);
    // The scroll bar takes its width out of the layout, so the text wraps before it.
    EXPECT_EQ(box->LayoutWidth(), 200 - GetSystemMetrics(SM_CXVSCROLL));
    box->SetTopLine(40);
    EXPECT_EQ(box->TopLine(), 15);
    // Moving the bar itself must move the text too, not just the other way round.
    box->ScrollBar()->SetPosition(3);
    EXPECT_EQ(box->TopLine(), 3);
    Lay(u"short", 200);
    EXPECT_FALSE(box->ScrollBar()->Visible);
    // The top line was 3 before; a text that fits brings it back to 0.
    EXPECT_EQ(box->TopLine(), 0);
}

TEST_F(HyperBoxTest, TheWindowShowsTheOffScreenPictureInsideItsTwoToneFrame) {
    // The form has to be visible, or UpdateWindow would have nothing to paint.
    main->Show();
    box->BackColor = RGB(250, 250, 240);
    box->Text = u"one\r\x10" u"255\x10two";
    box->LayoutText();
    InvalidateRect(box->Handle(), nullptr, FALSE);
    UpdateWindow(box->Handle());
    HBITMAP shot = testing_support::GuiHarness::SnapshotClient(box->Handle());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shot);
    int lh = box->GetLineHeight();
    // On the left the frame is dark grey outside and darker inside. On the right the outermost
    // column has the background colour and the one before it is light grey.
    EXPECT_EQ(GetPixel(dc, 0, 50), RGB(128, 128, 128));
    EXPECT_EQ(GetPixel(dc, 1, 50), RGB(64, 64, 64));
    EXPECT_EQ(GetPixel(dc, 299, 50), RGB(250, 250, 240));
    EXPECT_EQ(GetPixel(dc, 298, 50), RGB(192, 192, 192));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(250, 250, 240));
    // 255 as a COLORREF is pure red, since red is the low byte. The pixel lies far right of the
    // short text, which shows that the fill covers the row and not just the letters.
    EXPECT_EQ(GetPixel(dc, 290, box->Padding + lh + 1), RGB(255, 0, 0)) << "the second line's background";
    // The bitmap must be out of the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shot);
}

}  // namespace
}  // namespace app_tests
