#include "layout/PaintLines.h"
#include "layout/LineBidi.h"

#include <algorithm>
#include <cstring>

#include "LayoutFixture.h"
#include "layout/Boxes.h"
#include "layout/Measure.h"
#include "layout/ParLines.h"
#include "model/Borders.h"
#include "model/Colors.h"
#include "model/DocObjects.h"
#include "model/TabStops.h"
#include "model/ProofingCache.h"
#include "model/DocGraphic.h"
#include "model/Shapes.h"
#include "platform/gdi/RecordingDc.h"
#include "platform/testing/Pixels.h"

namespace {

using namespace layout;
using namespace model;
using layout_test::LayoutTest;
using model_test::Stream;

// The box face at 12 pt is 16 pixels an em at 100 %.
constexpr int kEmPx = 16;

class PaintLines : public LayoutTest {
protected:
    PaintLines() { recorder_ = platform::gdi::CreateRecordingDC(800, 200); }
    ~PaintLines() override {
        DisplayOptions() = TDisplayOptions{};
        SetViewPaint(nullptr);
        DeleteDC(recorder_);
    }

    // The recorded calls of painting line 0 of a paragraph laid out from stream.
    std::vector<std::string> PaintFirstLine(const Stream& stream, int x = 0, int y = 0, int width = kUnlimitedWidth) {
        TPar& par = Lay(stream, width);
        platform::gdi::ClearRecording(recorder_);
        PaintLine(Line(par, 0), recorder_, x, y);
        return platform::gdi::RecordedLines(recorder_);
    }
    static std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    // The rectangles of solid fills in that colour, as "l,t,r,b".
    static std::vector<std::string> Fills(const std::vector<std::string>& lines, const std::string& color) {
        std::vector<std::string> out;
        for (const std::string& line : Starting(lines, "FillRect "))
            if (line.find("solid " + color) != std::string::npos)
                out.push_back(line.substr(9, line.find(' ', 9) - 9));
        return out;
    }

    HDC recorder_ = nullptr;
};

TEST_F(PaintLines, RunsAreDrawnWithTheLineScreenWidths) {
    struct Case {
        const char* name;
        int zoom;
        Stream stream;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"one run", 100, Stream().Text("ab cd").End(),
         {"ExtTextOut 10,5 'ab cd' dx=16,16,16,16,16 font=Quillora Box/-16 #000000"}},
        {"double zoom", 200, Stream().Text("ab").End(), {"ExtTextOut 10,5 'ab' dx=32,32 font=Quillora Box/-32 #000000"}},
        {"a colour tag splits the run", 100, Stream().Text("ab").Tag(CharSlot::TextColor, 0x0000FF).Text("c").End(),
         {"ExtTextOut 10,5 'ab' dx=16,16 font=Quillora Box/-16 #000000",
          "ExtTextOut 42,5 'c' dx=16 font=Quillora Box/-16 #FF0000"}},
        {"the paragraph mark is not text", 100, Stream().Text("a").End(),
         {"ExtTextOut 10,5 'a' dx=16 font=Quillora Box/-16 #000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc_->SetZoomPercent(c.zoom);
        EXPECT_EQ(Starting(PaintFirstLine(c.stream, 10, 5), "ExtTextOut"), c.texts);
    }
}

// An undo may shorten a paragraph before the layout reaches its lines again: a line reaching
// past the text's end shows none of what the buffer held there before.
TEST_F(PaintLines, ALineThatOutlivedItsTextShowsNothingPastTheTextEnd) {
    TPar& par = Lay(Stream().Text("ab cd").End(), kUnlimitedWidth);
    par.PlainText().SetSize(2);
    platform::gdi::ClearRecording(recorder_);
    PaintLine(Line(par, 0), recorder_, 0, 0);
    const auto texts = Starting(platform::gdi::RecordedLines(recorder_), "ExtTextOut");
    ASSERT_FALSE(texts.empty());
    for (const std::string& text : texts)
        EXPECT_EQ(text.find("cd"), std::string::npos) << text;
    EXPECT_EQ(texts[0].rfind("ExtTextOut 0,0 'ab", 0), 0u) << texts[0];
}

TEST_F(PaintLines, TextStartsAtTheIndentAndSharesTheBaseline) {
    SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::LeftIndent, 720);  // 48 pixels
    const auto texts = Starting(PaintFirstLine(Stream().Text("a").Tag(CharSlot::Size, 48).Text("B").End()), "ExtTextOut");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("ExtTextOut 48,", 0), 0u) << texts[0];
    // The 24-point run's top is one 12-point ascent higher than the small run's.
    const int smallTop = std::stoi(texts[0].substr(texts[0].find(',') + 1));
    const int bigTop = std::stoi(texts[1].substr(texts[1].find(',') + 1));
    EXPECT_LT(bigTop, smallTop);
    EXPECT_EQ(texts[1].rfind("ExtTextOut 64,", 0), 0u) << texts[1];
}

TEST_F(PaintLines, DimmedTextIsLightGreyWhateverItsColour) {
    struct Case {
        const char* name;
        bool headerEdited, spotlight;
        int spotFrom, spotTo;  // paragraphs lit by the spotlight
        const char* color;
    };
    const Case cases[] = {
        {"active", false, false, 0, 0, "#FF0000"},
        {"main text while a header is edited", true, false, 0, 0, "#C0C0C0"},
        {"outside the spotlight", false, true, 1, 2, "#C0C0C0"},
        {"inside the spotlight", false, true, 0, 0, "#FF0000"},
    };
    TViewPaint view;
    SetViewPaint(&view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc_->editedHeaderFooter = c.headerEdited ? 1 : 0;
        doc_->spotlight = c.spotlight ? 1 : 0;
        view.spotlight = c.spotlight;
        view.spotlightRange.start.paragraph = c.spotFrom;
        view.spotlightRange.end.paragraph = c.spotTo;
        const auto texts = Starting(PaintFirstLine(Stream().Tag(CharSlot::TextColor, 0x0000FF).Text("ab").End()), "ExtTextOut");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(c.color), std::string::npos) << texts[0];
    }
    EXPECT_EQ(GetTextColor(CharFormat{}, true, kAutoColor), 0xC0C0C0u);
}

TEST_F(PaintLines, TextColourFollowsItsBackground) {
    CharFormat state = DefaultCharFormat();
    state[CharSlot::TextColor] = static_cast<std::int32_t>(kAutoColor);
    EXPECT_EQ(GetTextColor(state, false, kAutoColor), 0u);
    EXPECT_EQ(GetTextColor(state, false, 0x000000), 0xFFFFFFu);  // automatic text on black
    EXPECT_EQ(GetTextColor(state, false, 0xFFFF00), 0u);
    state[CharSlot::TextColor] = 0x00FF00;
    EXPECT_EQ(GetTextColor(state, false, 0x000000), 0x00FF00u);
}

TEST_F(PaintLines, UnderlinesByKind) {
    struct Case {
        const char* name;
        int kind;
        std::vector<std::string> bars;  // black fills, "l,t,r,b"
    };
    // Box face at 12 pt: ascent 13 pixels, so the single underline is 1 pixel thick 1 pixel
    // below the baseline; the text runs from x 0 and every character is 16 pixels.
    const Case cases[] = {
        {"single spans spaces", 1, {"0,14,80,15"}},
        {"words only skip spaces", 2, {"0,14,32,15", "48,14,80,15"}},
        {"double", 3, {"0,14,80,15", "0,16,80,17"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = PaintFirstLine(Stream().Tag(CharSlot::Underline, static_cast<std::uint32_t>(c.kind)).Text("ab cd").End());
        EXPECT_EQ(Fills(lines, "#000000"), c.bars);
    }
}

TEST_F(PaintLines, UnderlinesTakeTheColourTheirTextIsDrawnIn) {
    struct Case {
        const char* name;
        std::int32_t underlineColor, shading;
        bool dimmed;
        const char* color;
    } cases[] = {
        {"automatic", static_cast<std::int32_t>(kAutoColor), -1, false, "#000000"},
        {"automatic on black shading", static_cast<std::int32_t>(kAutoColor), 0x000000, false, "#FFFFFF"},
        {"its own colour", 0x0000FF, -1, false, "#FF0000"},
        {"dimmed", 0x0000FF, -1, true, "#C0C0C0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc_->editedHeaderFooter = c.dimmed ? 1 : 0;
        SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::Shading, c.shading);
        const auto lines = PaintFirstLine(
            Stream().Tag(CharSlot::Underline, 1).Tag(CharSlot::UnderlineColor, static_cast<std::uint32_t>(c.underlineColor)).Text("ab").End());
        EXPECT_EQ(Fills(lines, c.color), (std::vector<std::string>{"0,14,32,15"}));
    }
    SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::Shading, -1);
    doc_->editedHeaderFooter = 0;
}

TEST_F(PaintLines, DottedUnderlineKeepsItsDotsWhileScrolling) {
    const Stream stream = Stream().Tag(CharSlot::Underline, 4).Text("abcd").End();
    const auto still = Fills(PaintFirstLine(stream, 0), "#000000");
    ASSERT_FALSE(still.empty());
    // Scrolled 3 pixels right, the line stands 3 pixels further left and so do its dots.
    doc_->scroll.x = 3;
    const auto scrolled = Fills(PaintFirstLine(stream, -3), "#000000");
    auto left = [](const std::string& r) { return std::stoi(r); };
    std::vector<int> a, b;
    for (const auto& r : still)
        a.push_back(left(r));
    for (const auto& r : scrolled)
        b.push_back(left(r) + 3);
    // Every dot that is whole in both pictures is at the same document x.
    for (int x : a) {
        if (x > 3 && x < 60) {
            EXPECT_NE(std::find(b.begin(), b.end(), x), b.end()) << x;
        }
    }
}

TEST_F(PaintLines, StrikethroughBars) {
    const auto single = Fills(PaintFirstLine(Stream().Tag(CharSlot::Strike, 1).Text("ab").End()), "#000000");
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], "0,9,32,10");  // 70 % of the 13-pixel ascent below the top
    const auto twice = Fills(PaintFirstLine(Stream().Tag(CharSlot::DoubleStrike, 1).Text("ab").End()), "#000000");
    EXPECT_EQ(twice, (std::vector<std::string>{"0,7,32,8", "0,9,32,10"}));
}

TEST_F(PaintLines, FormattingMarks) {
    DisplayOptions().formattingMarks = true;
    struct Case {
        const char* name;
        Stream stream;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"spaces as middle dots, paragraph mark", Stream().Text("a b").End(),
         {"ExtTextOut 0,0 'a' dx=16 font=Quillora Box/-16 #000000",
          "ExtTextOut 16,0 '\xC2\xB7' dx=16 font=Quillora Box/-16 #000000",
          "ExtTextOut 32,0 'b' dx=16 font=Quillora Box/-16 #000000",
          "ExtTextOut 48,0 '\xC2\xB6' dx=16 font=Quillora Box/-16 #000000"}},
        {"no-break space as a degree sign", Stream().Text("a").Tag(TagType::Special, CharCode::NonBreakingSpace).End(),
         {"ExtTextOut 0,0 'a' dx=16 font=Quillora Box/-16 #000000",
          "ExtTextOut 16,0 '\xC2\xB0' dx=16 font=Quillora Box/-16 #000000",
          "ExtTextOut 32,0 '\xC2\xB6' dx=16 font=Quillora Box/-16 #000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Starting(PaintFirstLine(c.stream), "ExtTextOut"), c.texts);
    }
    // Printing never shows marks.
    doc_->SetSwitch(DocSwitch::PrinterDrawing, true);
    EXPECT_EQ(Starting(PaintFirstLine(Stream().Text("a b").End()), "ExtTextOut"),
              (std::vector<std::string>{"ExtTextOut 0,0 'a b' dx=16,16,16 font=Quillora Box/-16 #000000"}));
}

// The line-break mark stands right of the line's last character whatever the alignment: in a
// centred line the break has no room of its own and the arrow once covered the character.
TEST_F(PaintLines, TheLineBreakMarkNeverCoversTheLastCharacter) {
    DisplayOptions().formattingMarks = true;
    for (int alignment : {0, 1, 2}) {
        SCOPED_TRACE(alignment);
        model::TPar& par = *doc_->Paragraph(0);
        model_test::Load(par, Stream().Text("ab").Tag(TagType::Special, CharCode::LineBreak).Text("cd").End());
        SetParFormatAttr(par.format, ParAttr::Alignment, alignment);
        par.Reformat(true, 4800);
        platform::gdi::ClearRecording(recorder_);
        PaintLine(Line(par, 0), recorder_, 0, 0);
        const auto lines = platform::gdi::RecordedLines(recorder_);
        const auto texts = Starting(lines, "ExtTextOut");
        ASSERT_FALSE(texts.empty());
        // "ExtTextOut x,y 'ab' ...": the text ends two 16-pixel cells after x.
        const int textRight = std::stoi(texts[0].substr(11)) + 32;
        const auto fills = Starting(lines, "FillRect ");
        ASSERT_FALSE(fills.empty()) << "the arrow is drawn";
        for (const std::string& fill : fills)
            EXPECT_GE(std::stoi(fill.substr(9)), textRight) << fill;
    }
}

TEST_F(PaintLines, SpecialCharactersWithoutMarks) {
    const auto texts = Starting(PaintFirstLine(Stream()
                                                   .Text("a")
                                                   .Tag(TagType::Special, CharCode::NonBreakingSpace)
                                                   .Tag(TagType::Special, CharCode::NonBreakingHyphen)
                                                   .Text("b")
                                                   .End()),
                                "ExtTextOut");
    EXPECT_EQ(texts, (std::vector<std::string>{"ExtTextOut 0,0 'a -b' dx=16,16,16,16 font=Quillora Box/-16 #000000"}));
}

TEST_F(PaintLines, OptionalHyphenShowsOnlyAtTheLineEnd) {
    // In the middle of the line it is invisible.
    auto texts = Starting(PaintFirstLine(Stream().Text("ab").Tag(TagType::Special, CharCode::OptionalHyphen).Text("cd").End()),
                          "ExtTextOut");
    EXPECT_EQ(texts, (std::vector<std::string>{"ExtTextOut 0,0 'ab' dx=16,16 font=Quillora Box/-16 #000000",
                                               "ExtTextOut 32,0 'cd' dx=16,16 font=Quillora Box/-16 #000000"}));
    // Ending a line it is drawn as "-".
    TPar& par = Lay(Stream().Text("abcd").Tag(TagType::Special, CharCode::OptionalHyphen).Text("efgh").End(), 1200);
    ASSERT_GE(par.LineCount(), 2);
    const TLine& first = Line(par, 0);
    ASSERT_EQ(first.CharAt(first.CharCount - 1), CharCode::OptionalHyphen);
    platform::gdi::ClearRecording(recorder_);
    PaintLine(Line(par, 0), recorder_, 0, 0);
    texts = Starting(platform::gdi::RecordedLines(recorder_), "ExtTextOut");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].rfind("ExtTextOut 64,0 '-'", 0), 0u) << texts[1];
}

// A hyphen that automatic hyphenation adds stands against its syllable, on screen as in print,
// also where the line is stretched to the margin.
TEST_F(PaintLines, AnAutomaticHyphenStandsAgainstItsSyllable) {
    layout_test::FakeHyphenation hyphenation;
    layout::SetHyphenationService(&hyphenation);
    doc_->autoHyphenation = 1;
    doc_->hyphenationZone = 0;
    for (const int alignment : {0, 3}) {
        SCOPED_TRACE(alignment);
        SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::Alignment, alignment);
        TPar& par = Lay("aa hyphenation", 1200);
        ASSERT_GE(par.LineCount(), 2);
        TLine& line = Line(par, 1);
        ASSERT_TRUE(line.Flags & LineFlag::Hyphenated);
        platform::gdi::ClearRecording(recorder_);
        PaintLine(line, recorder_, 10, 0);
        const auto texts = Starting(platform::gdi::RecordedLines(recorder_), "ExtTextOut");
        ASSERT_EQ(texts.size(), 2u);
        // "hyph" takes four ems from x 10; the hyphen follows at once.
        EXPECT_EQ(texts[0].rfind("ExtTextOut 10,0 'hyph'", 0), 0u) << texts[0];
        EXPECT_EQ(texts[1].rfind("ExtTextOut " + std::to_string(10 + 4 * kEmPx) + ",0 '-'", 0), 0u) << texts[1];
    }
}

TEST_F(PaintLines, TabMarkLeadersAndBarTabs) {
    DisplayOptions().formattingMarks = true;
    auto lines = PaintFirstLine(Stream().Text("a").Tag(TagType::Special, CharCode::Tab).Text("b").End());
    // The tab runs from 16 to the default stop at 720 twips (48 pixels): a 12-pixel arrow centred.
    const auto arrow = Fills(lines, "#000000");
    ASSERT_EQ(arrow.size(), 3u);
    EXPECT_EQ(arrow[0], "26,6,38,7");
    DisplayOptions() = TDisplayOptions{};

    struct Case {
        const char* name;
        TabLeader leader;
        std::string text;  // the leader's text-out
    };
    // A stop at 1200 twips (80 pixels) leaves 64 pixels after "a": four 16-pixel characters.
    const Case cases[] = {
        {"dots", tlDots, "ExtTextOut 16,0 '....' dx=16,16,16,16 font=Quillora Box/-16 #000000"},
        {"hyphens", tlHyphens, "ExtTextOut 16,0 '----' dx=16,16,16,16 font=Quillora Box/-16 #000000"},
        {"underscores, one more and clipped", tlUnderline,
         "ExtTextOut 16,0 '_____' dx=16,16,16,16,16 font=Quillora Box/-16 #000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTabTable table;
        AddTabStop(table, PackTabStop(1200, taLeft, c.leader));
        SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::Tabs, InternTabTable(table));
        const auto texts = Starting(PaintFirstLine(Stream().Text("a").Tag(TagType::Special, CharCode::Tab).Text("b").End()), "ExtTextOut");
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[1], c.text);
    }

    // A bar tab inverts a bar of 20 twips (at least a pixel) across the line, at the stop.
    TTabTable bars;
    AddTabStop(bars, PackTabStop(1440, taBar, tlNone));
    SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::Tabs, InternTabTable(bars));
    lines = PaintFirstLine(Stream().Text("a").End(), 4, 0);
    EXPECT_EQ(Starting(lines, "InvertRect"), (std::vector<std::string>{"InvertRect 100,0,101,16"}));
}

TEST_F(PaintLines, ParagraphBordersByPlaceInTheGroup) {
    BorderSet set;
    InitBorderSet(set);
    for (Border* b : {&set.top, &set.bottom, &set.left}) {
        b->style = kBorderSingle;
        b->width = 30;  // 2 pixels
        b->color = 0x0000FF;
        b->spacing = 0;
    }
    TPar& par = *doc_->Paragraph(0);
    SetParFormatAttr(par.format, ParAttr::Borders, InternBorderSet(set));
    Lay(Stream().Text("aaaa bbbb").End(), 1200);
    ASSERT_EQ(par.LineCount(), 2);
    auto paint = [&](int index) {
        platform::gdi::ClearRecording(recorder_);
        PaintLine(Line(par, index), recorder_, 0, 0);
        return Fills(platform::gdi::RecordedLines(recorder_), "#FF0000");
    };
    // The left border on every line; the top on the first line only, the bottom on the last.
    const auto first = paint(0), last = paint(1);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(first[0].substr(first[0].size() - 2), ",2");  // a 2-pixel band at the top
    EXPECT_EQ(first[1].substr(0, 4), "-2,0");                // the left band outside the text
    EXPECT_NE(last[0], first[0]);
    EXPECT_EQ(last[1].substr(0, 4), "-2,0");
}

// The text runs to the right indent: the right border stands outside it, as the left one does
// outside the left indent, so neither crosses a character.
TEST_F(PaintLines, SideBordersStandOutsideTheText) {
    BorderSet set;
    InitBorderSet(set);
    for (Border* b : {&set.left, &set.right}) {
        b->style = kBorderSingle;
        b->width = 30;    // 2 pixels
        b->spacing = 30;  // 2 pixels
        b->color = 0x0000FF;
    }
    TPar& par = *doc_->Paragraph(0);
    SetParFormatAttr(par.format, ParAttr::Borders, InternBorderSet(set));
    SetParFormatAttr(par.format, ParAttr::RightIndent, 300);  // the text ends 20 pixels in
    Lay(Stream().Text("ab").End(), 2700);
    TBox* box = NewLayoutBox(nullptr, BoxKind::Box, doc_.get());
    box->Bounds = RECT{0, 0, 3000, 1440};  // 200 pixels, the text from 0 to 180
    box->PlaceLine(Line(par, 0));
    PaintLine(Line(par, 0), recorder_, 0, 0);
    std::vector<std::string> bands;  // "left,top,right" of each band
    for (const std::string& fill : Fills(platform::gdi::RecordedLines(recorder_), "#FF0000"))
        bands.push_back(fill.substr(0, fill.rfind(',')));
    // Each 4 pixels out: the left from -4 to -2, the right from 182 to 184.
    EXPECT_EQ(bands, (std::vector<std::string>{"-4,0,-2", "182,0,184"}));
    ReleaseLayoutBox(box);
}

// Beside a shape standing amid the text, each piece of a row is shaded over its own gap: the
// second piece's shading must not cover the first piece's text nor the shape between them,
// both stand below the paragraph's space before, and the first starts at the paragraph's edge
// whatever its first-line indent.
TEST_F(PaintLines, ShadingOfAPieceBesideAShapeCoversOnlyItsGap) {
    const int lineHeight = Line(Lay("a", 2400), 0).Height;
    TPar& par = *doc_->Paragraph(0);
    SetParFormatAttr(par.format, ParAttr::Shading, 0x000000);
    SetParFormatAttr(par.format, ParAttr::SpaceBefore, 240);  // 16 pixels
    SetParFormatAttr(par.format, ParAttr::FirstIndent, 150);  // 10 pixels
    model_test::Load(par, Stream().Text("aa bb cc dd").End());
    par.Reformat(true, 3000);
    TWrapContext wrap;
    const RECT shape{1680, 0, 1920, 240 + lineHeight};  // from 112 to 128 pixels
    wrap.Exclusions.Append(&shape, sizeof shape);
    wrap.Y = 0;
    FormatParagraphLines(par, 0, 3000, &wrap);
    ASSERT_GE(par.LineCount(), 2);
    ASSERT_EQ(Line(par, 0).Row, Line(par, 1).Row);
    TBox* box = NewLayoutBox(nullptr, BoxKind::Box, doc_.get());
    box->Bounds = RECT{0, 0, 3000, 4 * lineHeight};  // 200 pixels
    box->PlaceLine(Line(par, 0));
    box->PlaceLine(Line(par, 1));
    auto shading = [&](int index) {
        platform::gdi::ClearRecording(recorder_);
        PaintLine(Line(par, index), recorder_, 0, 0);
        const auto fills = Fills(platform::gdi::RecordedLines(recorder_), "#000000");
        return fills.empty() ? std::string() : fills[0].substr(0, fills[0].rfind(','));
    };
    EXPECT_EQ(shading(0), "0,16,112");
    EXPECT_EQ(shading(1), "128,16,200");
    ReleaseLayoutBox(box);
}

TEST_F(PaintLines, CharacterBackgroundCoversItsCharacters) {
    const auto lines = PaintFirstLine(Stream().Text("a").Tag(CharSlot::BackColor, 0x00FFFF).Text("bc").Tag(CharSlot::BackColor, kAutoColor).Text("d").End());
    const auto fills = Fills(lines, "#FFFF00");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].substr(0, 6), "16,0,4");  // from b's left edge to d's
    EXPECT_NE(fills[0].find(",48,"), std::string::npos) << fills[0];
}

TEST_F(PaintLines, ParagraphShadingFillsTheBorderBox) {
    TPar& par = *doc_->Paragraph(0);
    SetParFormatAttr(par.format, ParAttr::Shading, 0x000000);
    SetParFormatAttr(par.format, ParAttr::LeftIndent, 150);   // 10 pixels
    SetParFormatAttr(par.format, ParAttr::RightIndent, 300);  // 20 pixels
    Lay(Stream().Text("ab").End(), 2400);
    TBox* box = NewLayoutBox(nullptr, BoxKind::Box, doc_.get());
    box->Bounds = RECT{0, 0, 3000, 1440};  // 200 pixels
    box->Insets = RECT{150, 0, 150, 0};
    box->PlaceLine(Line(par, 0));
    PaintLine(Line(par, 0), recorder_, 15, 0);  // the box's left edge at 5
    const auto lines = platform::gdi::RecordedLines(recorder_);
    // From the inset plus the left indent to the inset plus the right indent from the box's right.
    const auto fills = Fills(lines, "#000000");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].substr(0, fills[0].find(',', 3)), "25,0");
    EXPECT_NE(fills[0].find(",175,"), std::string::npos) << fills[0];
    // Automatic text on the black shading turns white.
    const auto texts = Starting(lines, "ExtTextOut");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("#FFFFFF"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[0].rfind("ExtTextOut 25,", 0), 0u) << texts[0];
    ReleaseLayoutBox(box);
}

TEST_F(PaintLines, FieldShadingByOption) {
    TField date;
    date.fieldCode = FieldCode::Date;
    TField link;
    link.fieldCode = FieldCode::Hyperlink;
    const Stream stream = Stream()
                              .Text("a")
                              .Tag(TagType::ObjectStart, date.Handle())
                              .Text("bc")
                              .Tag(TagType::ObjectEnd, date.Handle())
                              .Tag(TagType::ObjectStart, link.Handle())
                              .Text("d")
                              .Tag(TagType::ObjectEnd, link.Handle())
                              .End();
    struct Case {
        const char* name;
        int option;
        bool marks;
        bool paper;
        std::vector<std::string> fills;  // grey blended with the white page
    };
    const Case cases[] = {
        {"always", 1, false, false, {"16,0,48,16"}},
        {"never", 0, true, false, {}},
        {"when selected, marks hidden", 2, false, false, {}},
        {"when selected, marks shown", 2, true, false, {"16,0,48,16"}},
        // Shading marks fields on the screen: paper never shows it.
        {"always, printed", 1, false, true, {}},
        {"when selected, marks shown, printed", 2, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayOptions().fieldShading = c.option;
        DisplayOptions().formattingMarks = c.marks;
        doc_->SetSwitch(model::DocSwitch::PrinterDrawing, c.paper);
        EXPECT_EQ(Fills(PaintFirstLine(stream), "#DFDFDF"), c.fills);
    }
    doc_->SetSwitch(model::DocSwitch::PrinterDrawing, false);
    // A line without shaded fields stops asking.
    DisplayOptions().fieldShading = 1;
    TPar& par = Lay(Stream().Text("ab").End(), kUnlimitedWidth);
    ASSERT_TRUE(Line(par, 0).Flags & LineFlag::MayHoldShadedFields);
    PaintLine(Line(par, 0), recorder_, 0, 0);
    EXPECT_FALSE(Line(par, 0).Flags & LineFlag::MayHoldShadedFields);
}

// A field running over several lines (a table of contents) is shaded on every one of them,
// also on lines without a tag of its own and on lines whose first field is an unshaded link,
// and also when that link starts where the table starts (a first entry that wraps).
TEST_F(PaintLines, AFieldOverSeveralLinesIsShadedOnEachLine) {
    // The fields holding a position, innermost first, as the field engine's index answers.
    class Index final : public DocObjectIndex {
    public:
        std::vector<TField*> fields;
        void Update(TDoc&) override {}
        TField* FindBookmark(TDoc&, std::u16string_view) override { return nullptr; }
        TField* ObjectAt(TDoc& document, const DocPosition& position, int kind) override {
            std::vector<TField*> around;
            ObjectsAt(document, position, kind, around);
            return around.empty() ? nullptr : around.front();
        }
        void ObjectsAt(TDoc&, const DocPosition& position, int kind, std::vector<TField*>& out) override {
            for (TField* field : fields)
                if (field->kind == kind && RangeContainsPosition(position, field->range))
                    out.push_back(field);
            std::sort(out.begin(), out.end(), [](const TField* a, const TField* b) {
                const int start = ComparePositions(a->range.start, b->range.start);
                return start != 0 ? start > 0 : ComparePositions(a->range.end, b->range.end) < 0;
            });
        }
    };
    Index index;
    SetDocObjectIndex(&index);
    struct Uninstall {
        ~Uninstall() { SetDocObjectIndex(nullptr); }
    } uninstall;
    DisplayOptions().fieldShading = 1;
    TField toc, link;
    toc.fieldCode = FieldCode::Toc;
    link.fieldCode = FieldCode::Hyperlink;
    index.fields = {&toc, &link};
    const struct {
        const char* name;
        const char* before;  // text before the table
        const char* head;    // the table's text before the link
        std::vector<std::string> lines;
        std::vector<std::vector<std::string>> fills;
    } cases[] = {
        {"a link inside the table", "x ", "aa dd ", {"x ", "aa ", "dd ", "bb ", "cc|"},
         {{}, {"0,0,48,16"}, {"0,0,48,16"}, {"0,0,48,16"}, {"0,0,32,16"}}},
        {"a link starting with the table", "", "", {"bb ", "ee ", "cc|"},
         {{"0,0,48,16"}, {"0,0,48,16"}, {"0,0,32,16"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = static_cast<int>(std::strlen(c.before)), head = static_cast<int>(std::strlen(c.head));
        const bool wraps = head == 0;  // the link's text then runs over two lines
        const int linkEnd = before + head + (wraps ? 6 : 3);
        toc.range = {{0, before}, {0, linkEnd + 2}};
        link.range = {{0, before + head}, {0, linkEnd}};
        TPar& par = Lay(Stream()
                            .Text(c.before)
                            .Tag(TagType::ObjectStart, toc.Handle())
                            .Text(c.head)
                            .Tag(TagType::ObjectStart, link.Handle())
                            .Text(wraps ? "bb ee " : "bb ")
                            .Tag(TagType::ObjectEnd, link.Handle())
                            .Text("cc")
                            .Tag(TagType::ObjectEnd, toc.Handle())
                            .End(),
                        720);
        ASSERT_EQ(LineTexts(par), c.lines);
        std::vector<std::vector<std::string>> fills;
        for (int i = 0; i < par.LineCount(); ++i) {
            platform::gdi::ClearRecording(recorder_);
            PaintLine(Line(par, i), recorder_, 0, 0);
            fills.push_back(Fills(platform::gdi::RecordedLines(recorder_), "#DFDFDF"));
        }
        EXPECT_EQ(fills, c.fills);
    }
}

TEST_F(PaintLines, BookmarkBrackets) {
    TField span, point;
    span.kind = point.kind = FieldKind::Bookmark;
    const Stream stream = Stream()
                              .Text("a")
                              .Tag(TagType::ObjectStart, span.Handle())
                              .Text("bc")
                              .Tag(TagType::ObjectEnd, span.Handle())
                              .Tag(TagType::ObjectStart, point.Handle())
                              .Tag(TagType::ObjectEnd, point.Handle())
                              .Text("d")
                              .End();
    auto lefts = [](const std::vector<std::string>& rects) {
        std::vector<int> out;
        for (const auto& r : rects)
            out.push_back(std::stoi(r));
        return out;
    };
    // Marks off: nothing.
    auto lines = PaintFirstLine(stream);
    EXPECT_TRUE(Fills(lines, "#000000").empty());
    // Bookmark marks: an opening bracket at b (x 16) with its serifs to the right, a closing one
    // ending at c (x 48) with its serifs to the left; the point bookmark has no brackets.
    DisplayOptions().formattingMarks = true;
    lines = PaintFirstLine(stream);
    EXPECT_EQ(lefts(Fills(lines, "#000000")), (std::vector<int>{16, 16, 16, 47, 46, 46}));
    EXPECT_TRUE(Fills(lines, "#FF7F7F").empty());
    // Shown point bookmarks: a red I-bar blended with the page at 48.
    DisplayOptions().showPointBookmarks = true;
    lines = PaintFirstLine(stream);
    EXPECT_EQ(lefts(Fills(lines, "#FF7F7F")), (std::vector<int>{48, 47, 47}));
}

TEST_F(PaintLines, SymbolFieldSetsTheFontOfItsNextCharacterOnly) {
    TField symbol;
    symbol.fieldCode = FieldCode::Symbol;
    symbol.instruction = u"SYMBOL 61 \\f \"Liberation Serif\"";
    const auto texts = Starting(PaintFirstLine(Stream()
                                                   .Tag(TagType::ObjectStart, symbol.Handle())
                                                   .Text("=")
                                                   .Tag(TagType::ObjectEnd, symbol.Handle())
                                                   .Text("b")
                                                   .End()),
                                "ExtTextOut");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("font=Liberation Serif/"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("font=Quillora Box/"), std::string::npos) << texts[1];
}

TEST_F(PaintLines, SelectionRectanglesGoToTheViewRegion) {
    TPar& par = Lay(Stream().Text("abcd").End(), kUnlimitedWidth);
    doc_->SetSelection(0, 1, 0, 3, 0);
    TViewPaint view;
    view.selection = CreateRectRgn(0, 0, 0, 0);
    SetViewPaint(&view);
    PaintLine(Line(par, 0), recorder_, 100, 10);
    RECT box{};
    GetRgnBox(view.selection, &box);
    EXPECT_EQ(box.left, 116);
    EXPECT_EQ(box.right, 148);
    EXPECT_EQ(box.top, 10);
    EXPECT_GT(box.bottom, 10);
    // Nothing is collected outside a view paint or when painting for a printer.
    SetRectRgn(view.selection, 0, 0, 0, 0);
    doc_->SetSwitch(DocSwitch::PrinterDrawing, true);
    PaintLine(Line(par, 0), recorder_, 100, 10);
    EXPECT_EQ(GetRgnBox(view.selection, &box), NULLREGION);
    DeleteObject(view.selection);
}

TEST_F(PaintLines, HeaderSelectionOnlyWhereTheHeaderIsEdited) {
    TPar& header = *doc_->AppendParagraph(Story::HeadersFooters);
    model_test::Load(header, Stream().Text("abcd").End());
    header.Reformat(true, kUnlimitedWidth);
    TPage* page = NewLayoutPage(*doc_);
    doc_->pages.Add(page);
    TBox* area = AddLayoutBox(*page, BoxKind::Box);
    area->PlaceLine(Line(header, 0));
    doc_->SetSelection(header.index, 1, 0, 3, header.index);
    TViewPaint view;
    view.selection = CreateRectRgn(0, 0, 0, 0);
    SetViewPaint(&view);
    struct Case {
        const char* name;
        std::uint32_t edited;
        int page;
        bool selected;
    };
    const Case cases[] = {
        {"edited on this page", 1, 0, true},
        {"edited on another page", 1, 1, false},
        {"main text edited", 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc_->editedHeaderFooter = c.edited;
        doc_->editedHeaderFooterPage = c.page;
        SetRectRgn(view.selection, 0, 0, 0, 0);
        PaintLine(Line(header, 0), recorder_, 0, 0);
        RECT box{};
        EXPECT_EQ(GetRgnBox(view.selection, &box) != NULLREGION, c.selected);
    }
    doc_->editedHeaderFooter = 0;
    doc_->pages.Remove(page);
    ReleaseLayoutBox(page);
    DeleteObject(view.selection);
}

TEST_F(PaintLines, LinesOutsideTheUpdateRegionAreSkipped) {
    TPar& par = Lay(Stream().Text("ab").End(), kUnlimitedWidth);
    TViewPaint view;
    view.update = CreateRectRgn(0, 100, 800, 200);
    SetViewPaint(&view);
    platform::gdi::ClearRecording(recorder_);
    PaintLine(Line(par, 0), recorder_, 0, 0);
    EXPECT_TRUE(platform::gdi::RecordedLines(recorder_).empty());
    PaintLine(Line(par, 0), recorder_, 0, 100);
    EXPECT_FALSE(Starting(platform::gdi::RecordedLines(recorder_), "ExtTextOut").empty());
    DeleteObject(view.update);
}

TEST_F(PaintLines, ListNumberEndsWhereTheTextStarts) {
    TPar& par = *doc_->Paragraph(0);
    auto* number = new TPar(doc_.get());
    number->flags |= ParFlag::Auxiliary;
    model_test::Load(*number, Stream().Text("1.").Tag(TagType::Special, CharCode::Tab).End());
    par.SetListNumberParagraph(number);
    const ParFormat numberFormat = number->format;
    const auto texts = Starting(PaintFirstLine(Stream().Text("ab").End(), 10, 0), "ExtTextOut");
    // The number borrowed the owner's format and placement only for the paint.
    EXPECT_TRUE(ParFormatsEqual(number->format, numberFormat));
    EXPECT_EQ(LineAt(*number, 0)->Box, nullptr);
    // "1." and its tab fill the 48 pixels up to the first default stop, where "ab" starts.
    EXPECT_EQ(texts, (std::vector<std::string>{"ExtTextOut 10,0 '1.' dx=16,16 font=Quillora Box/-16 #000000",
                                               "ExtTextOut 58,0 'ab' dx=16,16 font=Quillora Box/-16 #000000"}));
    // With marks shown the number's own paragraph end is not drawn over the text's first letter:
    // the one mark stands after "ab".
    DisplayOptions().formattingMarks = true;
    std::vector<std::string> marks;
    for (const std::string& text : Starting(PaintFirstLine(Stream().Text("ab").End(), 10, 0), "ExtTextOut"))
        if (text.find("'\xC2\xB6'") != std::string::npos)
            marks.push_back(text.substr(0, text.find(' ', 11)));
    EXPECT_EQ(marks, std::vector<std::string>{"ExtTextOut 90,0"});
    DisplayOptions().formattingMarks = false;
    // The number of a dimmed paragraph is dimmed with it.
    doc_->editedHeaderFooter = 1;
    for (const std::string& text : Starting(PaintFirstLine(Stream().Text("ab").End(), 10, 0), "ExtTextOut"))
        EXPECT_NE(text.find("#C0C0C0"), std::string::npos) << text;
}

TEST_F(PaintLines, LineNumbersByTheCountingStep) {
    PageSetup& setup = doc_->Section(0)->pageSetup;
    setup.lineNumberInterval = 5;
    setup.lineNumberDistance = 0;  // a single column: 360 twips, 24 pixels
    // Numbers stand at the text column's left, not at the paragraph's indent; the owner's space
    // before moves them down with its text.
    SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::LeftIndent, 720);
    SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::SpaceBefore, 120);  // 8 pixels
    TPar& par = Lay(Stream().Text("ab").End(), kUnlimitedWidth);
    struct Case {
        int number;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {10, {"ExtTextOut 44,8 '10' dx=16,16 font=Quillora Box/-16 #000000",
              "ExtTextOut 148,8 'ab' dx=16,16 font=Quillora Box/-16 #000000"}},
        {7, {"ExtTextOut 148,8 'ab' dx=16,16 font=Quillora Box/-16 #000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Line(par, 0).LineNumber = c.number;
        platform::gdi::ClearRecording(recorder_);
        PaintLine(Line(par, 0), recorder_, 100, 0);
        EXPECT_EQ(Starting(platform::gdi::RecordedLines(recorder_), "ExtTextOut"), c.texts);
    }
}

TEST_F(PaintLines, CollapseButtonOfHeadings) {
    TPar& heading = *doc_->Paragraph(0);
    TPar& body = *doc_->AppendParagraph(Story::Main);
    SetParFormatAttr(heading.format, ParAttr::OutlineLevel, 0);
    SetParFormatAttr(body.format, ParAttr::OutlineLevel, 9);
    model_test::Load(body, Stream().Text("x").End());
    body.Reformat(true, kUnlimitedWidth);
    struct Case {
        const char* name;
        bool collapsed, marked;
        int bars;  // red bars inside the frame
    };
    const Case cases[] = {
        {"collapsed: plus", true, false, 2},
        {"marked heading: minus", false, true, 1},
        {"neither: no button", false, false, 0},
    };
    TViewPaint view;
    SetViewPaint(&view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetParFormatAttr(heading.format, ParAttr::Collapsed, c.collapsed ? 1 : 0);
        view.markedHeading = c.marked ? &heading : nullptr;
        const auto lines = PaintFirstLine(Stream().Text("ab").End(), 40, 0);
        EXPECT_EQ(Starting(lines, "FrameRect").size(), c.bars ? 1u : 0u);
        EXPECT_EQ(Fills(lines, "#FF0000").size(), static_cast<std::size_t>(c.bars));
    }
    // The last paragraph has nothing to collapse.
    SetParFormatAttr(body.format, ParAttr::Collapsed, 1);
    platform::gdi::ClearRecording(recorder_);
    PaintLine(Line(body, 0), recorder_, 40, 0);
    EXPECT_TRUE(Starting(platform::gdi::RecordedLines(recorder_), "FrameRect").empty());
}

TEST_F(PaintLines, InlinePictureStandsOnTheBaseline) {
    TShape shape(doc_.get());
    ASSERT_TRUE(shape.Picture().SetSolidColor(0x0000FF));
    shape.Props().naturalWidth = 480;  // 32 x 16 pixels
    shape.Props().naturalHeight = 240;
    const auto lines = PaintFirstLine(Stream().Text("a").Tag(TagType::Shape, shape.Handle()).Text("b").End(), 0, 10);
    EXPECT_EQ(shape.Picture().paintCount, 1);
    // The picture's 16 pixels set the line's ascent: its bottom and the text's baseline meet at 26.
    EXPECT_EQ(lines, (std::vector<std::string>{"ExtTextOut 0,13 'a' dx=16 font=Quillora Box/-16 #000000",
                                                "StretchBlt 16,10,32,16 from 0,0,1,1 SRCCOPY",
                                                "ExtTextOut 48,13 'b' dx=16 font=Quillora Box/-16 #000000"}));
}

TEST_F(PaintLines, SpellingMarksZigzagUnderErrors) {
    TPar& par = Lay(Stream().Text("ab cd").End(), kUnlimitedWidth);
    RefreshSpellCache(par);
    ExtendCheckedRange(par, 0, par.Length());
    AddSpellMark(par, 3, 5, 255);
    platform::gdi::ClearRecording(recorder_);
    PaintLine(Line(par, 0), recorder_, 0, 0);
    const auto pixels = Starting(platform::gdi::RecordedLines(recorder_), "SetPixel");
    EXPECT_EQ(pixels.size(), 32u);  // one pixel for each x under "cd"
    // Not in a preview painted straight into a picture (a file or font preview)...
    doc_->arrangement.paintDirectly = true;
    platform::gdi::ClearRecording(recorder_);
    PaintLine(Line(par, 0), recorder_, 0, 0);
    EXPECT_TRUE(Starting(platform::gdi::RecordedLines(recorder_), "SetPixel").empty());
    doc_->arrangement.paintDirectly = false;
    // ...nor in print preview or for a printer, and not when the option is off.
    DisplayOptions().spellingMarks = false;
    platform::gdi::ClearRecording(recorder_);
    PaintLine(Line(par, 0), recorder_, 0, 0);
    EXPECT_TRUE(Starting(platform::gdi::RecordedLines(recorder_), "SetPixel").empty());
}

// A line checked on its own, apart from the checked start of its paragraph, shows its marks,
// including the part of a mark that began on the line before; a line outside every checked part
// shows none.
TEST_F(PaintLines, SpellingMarksOfALineCheckedAlone) {
    TPar& par = Lay(Stream().Text("ab cd ef gh").End(), 1200);
    ASSERT_GE(par.LineCount(), 2);
    const TLine& second = Line(par, 1);
    const int from = second.CharOffset;
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(par.PlainText().Data()) + from, 5), "ef gh");
    RefreshSpellCache(par);
    ExtendCheckedRange(par, from, from + second.CharCount);
    AddSpellMark(par, 0, 2, 255);            // "ab", on the unchecked first line
    AddSpellMark(par, 3, from + 5, 255);     // from "cd" to the end of "gh"
    AddSpellMark(par, from, from + 2, 255);  // "ef"
    auto pixels = [&](int line) {
        platform::gdi::ClearRecording(recorder_);
        PaintLine(Line(par, line), recorder_, 0, 0);
        return Starting(platform::gdi::RecordedLines(recorder_), "SetPixel").size();
    };
    EXPECT_EQ(pixels(1), 16u * 5 + 16u * 2);  // under "ef gh" and again under "ef"
    EXPECT_EQ(pixels(0), 0u);
}

}  // namespace

namespace {

using namespace layout;
using namespace model;
using model_test::Stream;

class PaintLineFonts : public layout_test::LayoutTest {
protected:
    PaintLineFonts() { recorder_ = platform::gdi::CreateRecordingDC(400, 100); }
    ~PaintLineFonts() override { DeleteDC(recorder_); }

    struct TextOut {
        int x = 0, y = 0;
        std::string text, font;
    };
    std::vector<TextOut> Paint(const Stream& stream) {
        TPar& par = Lay(stream, kUnlimitedWidth);
        platform::gdi::ClearRecording(recorder_);
        PaintLine(Line(par, 0), recorder_, 0, 20);
        std::vector<TextOut> out;
        for (const std::string& line : platform::gdi::RecordedLines(recorder_)) {
            if (line.rfind("ExtTextOut ", 0) != 0)
                continue;
            TextOut t;
            t.x = std::stoi(line.substr(11));
            t.y = std::stoi(line.substr(line.find(',') + 1));
            const auto q1 = line.find('\''), q2 = line.find('\'', q1 + 1);
            t.text = line.substr(q1 + 1, q2 - q1 - 1);
            const auto f = line.find("font=");
            t.font = line.substr(f + 5, line.find(" #", f) - f - 5);
            out.push_back(t);
        }
        return out;
    }
    HDC recorder_ = nullptr;
};

TEST_F(PaintLineFonts, CapitalsAndShiftedText) {
    // Small capitals: lower-case letters upper-cased at 80 %, the rest at full size.
    auto outs = Paint(Stream().Tag(CharSlot::SmallCaps, 1).Text("aB").End());
    ASSERT_EQ(outs.size(), 2u);
    EXPECT_EQ(outs[0].text, "A");
    EXPECT_EQ(outs[0].font, "Quillora Box/-13");
    EXPECT_EQ(outs[1].text, "B");
    EXPECT_EQ(outs[1].font, "Quillora Box/-16");
    EXPECT_GT(outs[0].y, outs[1].y);  // both stand on the baseline
    // All capitals keep the size.
    outs = Paint(Stream().Tag(CharSlot::AllCaps, 1).Text("ab").End());
    ASSERT_EQ(outs.size(), 1u);
    EXPECT_EQ(outs[0].text, "AB");

    // Superscript and subscript at 65 %, raised above and lowered below the normal text.
    outs = Paint(Stream()
                     .Text("a")
                     .Tag(CharSlot::VertAlign, 1)
                     .Text("b")
                     .Tag(CharSlot::VertAlign, 2)
                     .Text("c")
                     .Tag(CharSlot::VertAlign, 0)
                     .End());
    ASSERT_EQ(outs.size(), 3u);
    EXPECT_EQ(outs[1].font, "Quillora Box/-10");
    EXPECT_EQ(outs[2].font, "Quillora Box/-10");
    // Unshifted, the small text's top would stand near y 25 (baseline 33 less its ascent).
    EXPECT_EQ(outs[0].y, 20);
    EXPECT_LT(outs[1].y, 23);
    EXPECT_GT(outs[2].y, 25);
}

// Capitals follow the language of their run, in the code page of the run's font: a Turkish i
// is İ where the font's page has it and I where it has not, never another letter of the page;
// letters kept as UTF-16 are capitals as well.
TEST_F(PaintLineFonts, CapitalsFollowTheLanguageOfTheirRunInTheFontsPage) {
    const std::int32_t turkishFont = manager_.FindOrAddDocFont(u"Quillora Box", 162, false);
    const struct {
        const char* name;
        std::int32_t font;
        std::int32_t language;
        const char* lower;
        const char* shown;
    } cases[] = {
        {"Turkish in a Western font", box_, 0x041F, "istanbul", "AB ISTANBUL"},
        {"Turkish in a Turkish font", turkishFont, 0x041F, "istanbul", "AB \xC4\xB0STANBUL"},
        {"English in a Turkish font", turkishFont, 0x0409, "\xFDi", "AB II"},  // a dotless i first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The language changes within the line.
        const auto outs = Paint(Stream()
                                    .Tag(CharSlot::AllCaps, 1)
                                    .Text("ab ")
                                    .Tag(CharSlot::Font, c.font)
                                    .Tag(CharSlot::Language, c.language)
                                    .Text(c.lower)
                                    .End());
        std::string shown;
        for (const auto& out : outs)
            shown += out.text;
        EXPECT_EQ(shown, c.shown);
    }
    // Letters no single-byte page holds are kept as UTF-16 and shown in capitals too.
    const auto outs = Paint(Stream()
                                .Tag(CharSlot::AllCaps, 1)
                                .Tag(TagType::Wide, 0x0561)
                                .Tag(TagType::Wide, 0x0562)
                                .Text("a")
                                .End());
    std::string shown;
    for (const auto& out : outs)
        shown += out.text;
    EXPECT_EQ(shown, "\xD4\xB1\xD4\xB2" "A");  // Armenian capitals ayb and ben
}

TEST_F(PaintLineFonts, BreaksShowTheirLabelsWithMarksOnly) {
    DisplayOptions().formattingMarks = true;
    auto outs = Paint(Stream().Tag(TagType::Special, CharCode::PageBreak).End());
    ASSERT_FALSE(outs.empty());
    EXPECT_EQ(outs[0].text, "Page Break");
    outs = Paint(Stream().Tag(TagType::Special, CharCode::ColumnBreak).End());
    ASSERT_FALSE(outs.empty());
    EXPECT_EQ(outs[0].text, "Column Break");
    DisplayOptions() = TDisplayOptions{};
    EXPECT_TRUE(Paint(Stream().Tag(TagType::Special, CharCode::PageBreak).End()).empty());
}

TEST_F(PaintLineFonts, NoteNumberWithoutTextShowsAQuestionMark) {
    const auto outs = Paint(Stream().Text("a").Tag(TagType::Special, CharCode::NoteNumber).End());
    ASSERT_EQ(outs.size(), 2u);
    EXPECT_EQ(outs[1].text, "?");
    EXPECT_EQ(outs[1].x, 16);
}

}  // namespace

namespace {

using namespace layout;
using namespace model;
using model_test::Stream;

using PaintLineEffects = PaintLineFonts;

TEST_F(PaintLineEffects, RelievedTextIsDrawnSeveralTimes) {
    struct Case {
        const char* name;
        int slot;
        std::vector<std::string> outs;  // "x,y colour" of each text-out, the text top at 20
    };
    const Case cases[] = {
        {"shadow: grey one pixel down-right first", CharSlot::Shadow, {"1,21 #C0C0C0", "0,20 #000000"}},
        {"emboss: grey, then the text up-left", CharSlot::Emboss, {"0,20 #808080", "-1,19 #000000"}},
        {"engrave: grey, then the text down-right", CharSlot::Engrave, {"0,20 #808080", "1,21 #000000"}},
        {"outline: eight neighbours, then the page colour",
         CharSlot::Outline,
         {"-1,19 #000000", "0,19 #000000", "1,19 #000000", "-1,20 #000000", "1,20 #000000", "-1,21 #000000",
          "0,21 #000000", "1,21 #000000", "0,20 #FFFFFF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPar& par = Lay(Stream().Tag(static_cast<std::uint32_t>(c.slot), 1).Text("a").End(), kUnlimitedWidth);
        platform::gdi::ClearRecording(recorder_);
        PaintLine(Line(par, 0), recorder_, 0, 20);
        std::vector<std::string> outs;
        for (const std::string& line : platform::gdi::RecordedLines(recorder_))
            if (line.rfind("ExtTextOut ", 0) == 0)
                outs.push_back(line.substr(11, line.find(' ', 11) - 11) + " " + line.substr(line.rfind(' ') + 1));
        EXPECT_EQ(outs, c.outs);
    }
}

// Right-to-left words read from the right across the runs they are stored in: the second
// Hebrew word stands left of the first, and the space between them between the two.
TEST_F(PaintLines, RightToLeftWordsAreOrderedAcrossRuns) {
    const auto texts = Starting(PaintFirstLine(layout_test::LatinThenHebrewWords(), 10, 5), "ExtTextOut");
    auto xOf = [&](const std::string& piece) {
        for (const std::string& line : texts)
            if (line.find(piece) != std::string::npos)
                return std::stoi(line.substr(11));
        ADD_FAILURE() << "no call draws " << piece;
        return -1;
    };
    EXPECT_EQ(xOf("'ab '"), 10);
    EXPECT_EQ(xOf("\xD7\x93\xD7\x92"), 10 + 3 * 16) << "the second word, shown right to left";
    EXPECT_EQ(xOf("' '"), 10 + 5 * 16);
    EXPECT_EQ(xOf("\xD7\x91\xD7\x90"), 10 + 6 * 16);
    // A line of left-to-right text keeps its stored order.
    EXPECT_TRUE(layout::LineVisualOrder(*doc_->Paragraph(0), 0, 2).empty());
    TPar& latin = Lay(Stream().Text("abc").End(), kUnlimitedWidth);
    EXPECT_TRUE(layout::LineVisualOrder(latin, 0, 3).empty());
}

}  // namespace

namespace {

// Marks drawn over a right-to-left word follow the word where it is shown: the first Hebrew word
// (stored 3-4) stands at 6 and 7 of "ab דג בא", not where it is stored.
TEST_F(PaintLines, StrikeUnderlineAndBackgroundFollowRightToLeftWords) {
    const Stream stream = Stream()
                              .Text("ab ")
                              .Tag(CharSlot::Strike, 1)
                              .Tag(CharSlot::Underline, 1)
                              .Tag(CharSlot::BackColor, 0x00FF00)
                              .Tag(model::TagType::Wide, u'\u05D0')
                              .Tag(model::TagType::Wide, u'\u05D1')
                              .Tag(CharSlot::Strike, 0)
                              .Tag(CharSlot::Underline, 0)
                              .Tag(CharSlot::BackColor, static_cast<std::uint32_t>(kAutoColor))
                              .Text(" ")
                              .Tag(model::TagType::Wide, u'\u05D2')
                              .Tag(model::TagType::Wide, u'\u05D3')
                              .End();
    const auto lines = PaintFirstLine(stream);
    for (const std::string& rect : Fills(lines, "#000000"))
        EXPECT_EQ(rect.substr(0, 3), "96,") << "a bar under the shown word: " << rect;
    EXPECT_EQ(Fills(lines, "#000000").size(), 2u) << "the strike and the underline";
    EXPECT_EQ(Fills(lines, "#00FF00"), (std::vector<std::string>{"96,0,128,16"}));
}

}  // namespace

// An accent the code page has no byte for follows its letter as a wide character; it is drawn in
// one call with the letter, so the font's mark positioning sets it on the letter, the same as the
// letter's own accented form.
TEST_F(PaintLines, AnAccentStoredAfterItsLetterIsDrawnOnIt) {
    // Drawn together: the letter leaves its run for the accent's; a colour between them keeps
    // them apart.
    const auto texts = Starting(PaintFirstLine(Stream().Text("xe").Tag(TagType::Wide, 0x0301).Text("y").End()), "ExtTextOut");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].rfind("ExtTextOut 0,0 'x' dx=16 ", 0), 0u) << texts[0];
    EXPECT_EQ(texts[1].rfind("ExtTextOut 16,0 'e\xCC\x81' dx=16,", 0), 0u) << texts[1];
    const auto apart = Starting(
        PaintFirstLine(Stream().Text("xe").Tag(CharSlot::TextColor, 0x0000FF).Tag(TagType::Wide, 0x0301).End()), "ExtTextOut");
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_EQ(apart[0].rfind("ExtTextOut 0,0 'xe' ", 0), 0u) << apart[0];

    // In capitals, the letter taken into the accent's run is read in its font's page and
    // capitalised by its language in that page, never by another language's page.
    const std::int32_t turkishFont = manager_.FindOrAddDocFont(u"Quillora Box", 162, false);
    const struct {
        const char* name;
        std::int32_t font;
        std::int32_t language;
        const char* letter;
        const char* shown;
    } capitals[] = {
        // The page has no İ: I, as a plain i shows.
        {"Turkish in a Western font", box_, 0x041F, "i", "I\xCC\x81"},
        {"Turkish in a Turkish font", turkishFont, 0x041F, "i", "\xC4\xB0\xCC\x81"},
        {"English in a Turkish font", turkishFont, 0x0409, "\xFD", "I\xCC\x81"},  // a dotless i
    };
    for (const auto& c : capitals) {
        SCOPED_TRACE(c.name);
        const auto capital = Starting(PaintFirstLine(Stream()
                                                         .Tag(CharSlot::AllCaps, 1)
                                                         .Tag(CharSlot::Font, c.font)
                                                         .Tag(CharSlot::Language, c.language)
                                                         .Text(c.letter)
                                                         .Tag(TagType::Wide, 0x0301)
                                                         .End()),
                                      "ExtTextOut");
        ASSERT_EQ(capital.size(), 1u);
        EXPECT_EQ(capital[0].rfind("ExtTextOut 0,0 '" + std::string(c.shown) + "' ", 0), 0u) << capital[0];
    }

    // On a page, in Liberation Serif at 72 pt, the accent's ink stands where the accented
    // letter's does, within a pixel.
    UseFont(serif_);
    auto accentColumns = [&](const Stream& stream) {
        TPar& par = Lay(stream, kUnlimitedWidth);
        testing_support::MemoryDc page(200, 200, RGB(255, 255, 255));
        PaintLine(Line(par, 0), page.dc(), 10, 10);
        const testing_support::Image image = page.Snapshot();
        // The accent is the ink above the letter, whose top stands some 50 pixels down.
        int left = image.Width(), right = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < image.Width(); ++x)
                if (image.At(x, y) != RGB(255, 255, 255)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::pair{left, right};
    };
    const auto composed = accentColumns(Stream().Tag(CharSlot::Size, 144).Text("\xE9").End());
    const auto decomposed = accentColumns(Stream().Tag(CharSlot::Size, 144).Text("e").Tag(TagType::Wide, 0x0301).End());
    ASSERT_GE(composed.second, 0);
    EXPECT_NEAR(decomposed.first, composed.first, 1);
    EXPECT_NEAR(decomposed.second, composed.second, 1);
}
