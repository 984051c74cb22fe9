// DrawText with the box face at em 10 (every character 10 wide, lines 10 high), checked through
// the recording DC's text-outs and, for prefix underlines, pixels.
#include <gtest/gtest.h>

#include "platform/GdiText.h"
#include "platform/gdi/RecordingDc.h"
#include "platform/testing/Pixels.h"
#include "FontTesting.h"

using namespace font_testing;
using namespace testing_support::colours;
using testing_support::ExpectFilled;

namespace {

// A recording DC with the box face selected.
class BoxRecording {
public:
    // A negative height asks for the em size rather than the cell height, so -10 gives an em of
    // 10. The font that was selected before is kept for the destructor.
    explicit BoxRecording(LONG em = -10) {
        dc_ = platform::gdi::CreateRecordingDC(200, 100);
        LOGFONTW log = MakeLogFont(u"Quillora Box", em);
        font_ = CreateFontIndirectW(&log);
        old_ = SelectObject(dc_, font_);
    }
    // The order matters: the old font goes back first, so that the box font is no longer selected
    // when it is deleted, and the DC goes last because the first step still needs it.
    ~BoxRecording() {
        SelectObject(dc_, old_);
        DeleteObject(font_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    std::vector<std::string> Lines() const { return platform::gdi::RecordedLines(dc_); }
    // Text-outs as "x,y 'text'" only.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& line : Lines()) {
            // The last quote is searched for, so a quote inside the text does not cut it short.
            auto quote = line.rfind('\'');
            // Drops the 11 characters before the position and everything after the closing quote,
            // such as the advances. With the quote at index 18, 18 + 1 - 11 = 8 characters remain,
            // as in "0,0 'aa'".
            out.push_back(line.substr(11, quote + 1 - 11));
        }
        return out;
    }

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ old_;
};

TEST(DrawText, CalcRectWrapsWordsThatDoNotFit) {
    // The rectangle starts at 5,5, so the expected edges are 5 plus the measured size. "aa bb"
    // needs 50: at a width of 35 only "aa" fits, which gives a right edge of 5 + 20 = 25 and two
    // lines, 20 high. A tab runs to the stop at 80, so "a\tb" ends at 90 and the right edge is 95.
    const struct {
        const char* name;
        const char16_t* text;
        LONG width;
        UINT flags;
        RECT expected;
        int height;
    } rows[] = {
        {"between one and two words", u"aa bb", 35, DT_WORDBREAK, {5, 5, 25, 25}, 20},
        {"both words fit", u"aa bb", 60, DT_WORDBREAK, {5, 5, 55, 15}, 10},
        {"no word break: one line", u"aa bb", 35, 0, {5, 5, 55, 15}, 10},
        {"a word longer than the line widens it", u"aaaa b", 25, DT_WORDBREAK, {5, 5, 45, 25}, 20},
        {"edit controls cut long words", u"aaaa", 25, DT_WORDBREAK | DT_EDITCONTROL, {5, 5, 25, 25}, 20},
        {"spaces at the break are dropped", u"aa    bb", 35, DT_WORDBREAK, {5, 5, 25, 25}, 20},
        {"line breaks", u"a\r\nbbb\nc", 100, 0, {5, 5, 35, 35}, 30},
        {"single line ignores them", u"a\r\nbbb", 100, DT_SINGLELINE, {5, 5, 45, 15}, 10},
        {"prefix takes no room", u"&File", 100, 0, {5, 5, 45, 15}, 10},
        {"no prefix", u"&File", 100, DT_NOPREFIX, {5, 5, 55, 15}, 10},
        {"tabs expand to eight average widths", u"a\tb", 200, DT_EXPANDTABS, {5, 5, 95, 15}, 10},
        {"empty text is one empty line", u"", 100, 0, {5, 5, 5, 15}, 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BoxRecording r;
        // The bottom of 99 lies far below any of the texts, so the expected bottom can only come
        // from the call.
        RECT rect{5, 5, 5 + row.width, 99};
        EXPECT_EQ(DrawTextW(r.dc(), row.text, -1, &rect, row.flags | DT_CALCRECT), row.height);
        EXPECT_EQ(rect.left, row.expected.left);
        EXPECT_EQ(rect.top, row.expected.top);
        EXPECT_EQ(rect.right, row.expected.right);
        EXPECT_EQ(rect.bottom, row.expected.bottom);
        EXPECT_TRUE(r.Lines().empty()) << "measuring draws nothing";
    }
}

TEST(DrawText, DrawsEachLineWhereItBelongs) {
    // In the 30 by 30 rectangle "ab" is 20 wide and 10 high: centred it starts at (30 - 20) / 2 =
    // 5, at the right at 10, and vertically centred at 10.
    const struct {
        const char* name;
        const char16_t* text;
        UINT flags;
        std::vector<std::string> texts;
        // The result runs from the top of the rectangle to the bottom of the text, not just over
        // the text: 10 + 10 = 20 when centred vertically, 20 + 10 = 30 at the bottom.
        int result;
    } rows[] = {
        {"wrapped lines", u"aa bb", DT_WORDBREAK, {"0,0 'aa'", "0,10 'bb'"}, 20},
        {"centred", u"ab", DT_CENTER, {"5,0 'ab'"}, 10},
        {"right", u"ab", DT_RIGHT, {"10,0 'ab'"}, 10},
        {"single line, centred both ways", u"ab", DT_SINGLELINE | DT_CENTER | DT_VCENTER, {"5,10 'ab'"}, 20},
        {"single line at the bottom", u"ab", DT_SINGLELINE | DT_BOTTOM, {"0,20 'ab'"}, 30},
        {"prefix shown as the letter", u"&File", 0, {"0,0 'File'"}, 10},
        {"double ampersand", u"A&&B", 0, {"0,0 'A&B'"}, 10},
        {"no prefix", u"&File", DT_NOPREFIX, {"0,0 '&File'"}, 10},
        {"prefix only draws no text", u"&File", DT_PREFIXONLY, {}, 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BoxRecording r;
        RECT rect{0, 0, 30, 30};
        EXPECT_EQ(DrawTextW(r.dc(), row.text, -1, &rect, row.flags), row.result);
        EXPECT_EQ(r.Texts(), row.texts);
    }
}

TEST(DrawText, AnEndEllipsisCutsOnlyWhatDoesNotFit) {
    const struct {
        const char* name;
        const char16_t* text;
        UINT flags;
        std::vector<std::string> texts;
    } rows[] = {
        {"fits", u"abcdef", DT_SINGLELINE | DT_END_ELLIPSIS, {"0,0 'abcdef'"}},
        {"too long", u"abcdefgh", DT_SINGLELINE | DT_END_ELLIPSIS, {"0,0 'abc...'"}},
        {"without the flag", u"abcdefgh", DT_SINGLELINE, {"0,0 'abcdefgh'"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BoxRecording r;
        // Six characters fill the width of 60 exactly and still count as fitting. Eight need 80;
        // the three dots take 30, which leaves room for three letters.
        RECT rect{0, 0, 60, 30};
        DrawTextW(r.dc(), row.text, -1, &rect, row.flags);
        EXPECT_EQ(r.Texts(), row.texts);
    }
}

TEST(DrawText, TabsDrawAsSpacesWithTheirAdvance) {
    BoxRecording r;
    RECT rect{0, 0, 200, 30};
    DrawTextW(r.dc(), u"a\tb", 3, &rect, DT_EXPANDTABS | DT_NOCLIP);
    ASSERT_EQ(r.Lines().size(), 1u);
    // "a" ends at 10 and the next tab stop is at 80, so the space that stands for the tab advances
    // 70.
    EXPECT_NE(r.Lines()[0].find("'a b' dx=10,70,10"), std::string::npos) << r.Lines()[0];
}

// "É" fills only above the baseline (rows 0-15 at em 20), so a prefix underline shows below it.
TEST(DrawText, PrefixUnderlinesTheNextLetter) {
    const struct {
        const char* name;
        UINT flags;
        bool underlined;
    } rows[] = {{"prefix", 0, true}, {"hidden prefix", DT_HIDEPREFIX, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // At em 20 each letter is 20 wide, so the two letters cover columns 0 to 39.
        FontDc f(MakeLogFont(u"Quillora Box", -20), 80, 40);
        RECT rect{0, 0, 80, 40};
        DrawTextW(f.dc(), u"&\u00C9\u00C9", -1, &rect, row.flags);
        auto image = f.Snapshot();
        EXPECT_TRUE(ExpectFilled(image, {0, 0, 40, 16}, K));
        // The underline is the single row 18 under the first letter. The next two checks show that
        // the rows between letter and line stay white and that the line does not run on under the
        // second letter.
        EXPECT_TRUE(ExpectFilled(image, {0, 18, 20, 19}, row.underlined ? K : W));
        EXPECT_TRUE(ExpectFilled(image, {0, 16, 20, 18}, W));
        EXPECT_TRUE(ExpectFilled(image, {20, 16, 80, 40}, W));
    }
}

TEST(DrawText, ClipsToTheRectangleUnlessAskedNot) {
    for (UINT flags : {0u, static_cast<UINT>(DT_NOCLIP)}) {
        FontDc f(MakeLogFont(u"Quillora Box", -20), 80, 40);
        RECT rect{0, 0, 30, 40};
        // "HH" is 40 wide in a rectangle of 30, so columns 30 to 39 are black only when clipping
        // is off.
        DrawTextW(f.dc(), u"HH", 2, &rect, flags);
        auto image = f.Snapshot();
        EXPECT_TRUE(ExpectFilled(image, {0, 0, 30, 20}, K));
        EXPECT_TRUE(ExpectFilled(image, {30, 0, 40, 20}, flags ? K : W)) << flags;
    }
}

TEST(DrawText, ByteTextThroughTheCodePage) {
    BoxRecording r;
    RECT rect{0, 0, 100, 30};
    // Byte 0x80 is the euro sign in the Windows Latin code page, and the recording shows it as
    // three UTF-8 bytes. The ampersand is taken as a prefix here too and is not drawn.
    EXPECT_EQ(DrawTextA(r.dc(), "&\x80 1", -1, &rect, 0), 10);
    EXPECT_EQ(r.Texts(), std::vector<std::string>{"0,0 '\xE2\x82\xAC 1'"});
}

TEST(DrawText, BadArguments) {
    BoxRecording r;
    RECT rect{0, 0, 10, 10};
    // A missing rectangle, missing text with a positive length and a deleted DC each give 0, which
    // a caller can tell from a drawn line's height.
    EXPECT_EQ(DrawTextW(r.dc(), u"x", 1, nullptr, 0), 0);
    EXPECT_EQ(DrawTextW(r.dc(), nullptr, 3, &rect, 0), 0);
    // Creating and deleting a DC gives a handle that was once valid, rather than a made-up value.
    HDC stale = CreateCompatibleDC(nullptr);
    DeleteDC(stale);
    EXPECT_EQ(DrawTextW(stale, u"x", 1, &rect, 0), 0);
}

}  // namespace
