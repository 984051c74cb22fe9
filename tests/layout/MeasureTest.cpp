#include "layout/Measure.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "layout/Clusters.h"
#include "layout/Boxes.h"
#include "model/Shapes.h"
#include "model/TabStops.h"
#include "model/Tables.h"
#include "platform/Nls.h"

namespace {

using namespace layout;
using namespace model;
using layout_test::LayoutTest;
using model_test::Stream;

using Measure = LayoutTest;

using layout_test::kEm;

TEST_F(Measure, BoxFaceWidthsAndBreaksAreArithmetic) {
    struct Case {
        const char* name;
        Stream stream;
        int width;  // twips
        int leftIndent;
        std::vector<std::string> lines;
        int firstStart, firstEnd;  // x of line 0's start and after its last character
    };
    const Case cases[] = {
        {"break after a space", Stream().Text("aaaa bbbb cccc").End(), 2400, 0, {"aaaa bbbb ", "cccc|"}, 0, 10 * kEm},
        {"word longer than the line", Stream().Text("abcdefghijkl").End(), 1200, 0, {"abcde", "fghij", "kl|"}, 0, 5 * kEm},
        {"trailing spaces hang", Stream().Text("aaaa    bbbb").End(), 1200, 0, {"aaaa    ", "bbbb|"}, 0, 8 * kEm},
        {"break after a hyphen", Stream().Text("aaa-bbbb").End(), 1200, 0, {"aaa-", "bbbb|"}, 0, 4 * kEm},
        {"no-break space holds",
         Stream().Text("aa").Tag(TagType::Special, CharCode::NonBreakingSpace).Text("bb cc").End(), 1200, 0,
         {"aa\x0B" "bb ", "cc|"}, 0, 6 * kEm},
        {"left indent", Stream().Text("aaaa bbbb").End(), 1680, 480, {"aaaa ", "bbbb|"}, 2 * kEm, 7 * kEm},
        {"unlimited width", Stream().Text("aaaa bbbb cccc").End(), kUnlimitedWidth, 0, {"aaaa bbbb cccc|"}, 0, 15 * kEm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::LeftIndent, c.leftIndent);
        TPar& par = Lay(c.stream, c.width);
        EXPECT_EQ(LineTexts(par), c.lines);
        ASSERT_GT(par.LineCount(), 0);
        const TLine& first = Line(par, 0);
        EXPECT_EQ(first.X(0), c.firstStart);
        EXPECT_EQ(first.X(first.CharCount), c.firstEnd);
        int bytes = 0;
        for (int i = 0; i < par.LineCount(); ++i)
            bytes += Line(par, i).StreamLength;
        EXPECT_EQ(bytes, par.Stream().Size());
    }
}

TEST_F(Measure, SpecialCharacterWidths) {
    struct Case {
        std::uint8_t code;
        int width;
    };
    const Case cases[] = {
        {CharCode::EmSpace, kEm}, {CharCode::EnSpace, kEm / 2}, {CharCode::QuarterEmSpace, kEm / 4},
        {CharCode::NonBreakingSpace, kEm}, {CharCode::EmDash, kEm}, {CharCode::NonBreakingHyphen, kEm},
        {CharCode::OptionalHyphen, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        TPar& par = Lay(Stream().Text("a").Tag(TagType::Special, c.code).Text("b").End(), kUnlimitedWidth);
        EXPECT_EQ(Advance(Line(par, 0), 1), c.width);
    }
    // Character spacing in twips is added to every character.
    TPar& spaced = Lay(Stream().Tag(CharSlot::Spacing, 30).Text("ab").End(), kUnlimitedWidth);
    EXPECT_EQ(Advance(Line(spaced, 0), 0), kEm + 32);
}

TEST_F(Measure, SmallCapitalsMeasureLowerCaseAt80Percent) {
    TPar& par = Lay(Stream().Tag(CharSlot::SmallCaps, 1).Text("aA1b").End(), kUnlimitedWidth);
    const TLine& line = Line(par, 0);
    const int small = kEm * 8 / 10;
    EXPECT_EQ(Advance(line, 0), small);
    EXPECT_EQ(Advance(line, 1), kEm);
    EXPECT_EQ(Advance(line, 2), kEm);
    EXPECT_EQ(Advance(line, 3), small);
}

TEST_F(Measure, SuperscriptAndSubscriptMeasureAtTheirPaintedSize) {
    for (int vertical : {1, 2}) {
        SCOPED_TRACE(vertical);
        TPar& par = Lay(Stream().Text("a").Tag(CharSlot::VertAlign, vertical).Text("ab").Tag(CharSlot::SmallCaps, 1)
                            .Text("aA").End(),
                        kUnlimitedWidth);
        const TLine& line = Line(par, 0);
        EXPECT_EQ(Advance(line, 0), kEm);
        EXPECT_EQ(Advance(line, 1), kEm * 65 / 100);
        EXPECT_EQ(Advance(line, 2), kEm * 65 / 100);
        EXPECT_EQ(Advance(line, 3), kEm * 52 / 100) << "small capitals in a script";
        EXPECT_EQ(Advance(line, 4), kEm * 65 / 100);
    }
}

class MeasureTabs : public LayoutTest {
protected:
    // One explicit stop in paragraph 0's format.
    void SetStop(int position, TabAlignment alignment) {
        TTabTable table;
        AddTabStop(table, PackTabStop(position, alignment, tlNone));
        SetParFormatAttr(doc_->Paragraph(0)->format, ParAttr::Tabs, InternTabTable(table));
    }
    // x of the first character after the tab.
    int TextStart(const std::string& after) {
        TPar& par = Lay(Stream().Tag(TagType::Special, CharCode::Tab).Text(after).End(), 9360);
        return Line(par, 0).X(1);
    }
};

TEST_F(MeasureTabs, AlignedStops) {
    struct Case {
        const char* name;
        int stop;
        TabAlignment alignment;
        std::string text;
        int start;
    };
    const int stop = TwipsToLayout(2400);
    const Case cases[] = {
        {"left", 2400, taLeft, "bb", stop},
        {"right", 2400, taRight, "bb", stop - 2 * kEm},
        {"centre", 2400, model::taCenter, "bb", stop - kEm},
        // The text is longer than twice the room before the stop: it stays where the tab is.
        {"centre, too long", 240, model::taCenter, "bbbb", 0},
        {"decimal on its separator", 2400, taDecimal, "12.5", stop - 2 * kEm},
        {"decimal without separator acts as right", 2400, taDecimal, "125", stop - 3 * kEm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetStop(c.stop, c.alignment);
        EXPECT_EQ(TextStart(c.text), c.start);
    }
}

TEST_F(MeasureTabs, DefaultStopsAndTheHangingIndent) {
    // Default stops every 720 twips.
    EXPECT_EQ(TextStart("b"), TwipsToLayout(720));
    // A hanging first line tabs to the left indent before any default stop.
    TPar& par = *doc_->Paragraph(0);
    SetParFormatAttr(par.format, ParAttr::LeftIndent, 1000);
    SetParFormatAttr(par.format, ParAttr::FirstIndent, -1000);
    EXPECT_EQ(TextStart("b"), TwipsToLayout(1000));
}

}  // namespace

namespace {

using namespace layout;
using namespace model;
using model_test::Stream;

using MeasureScreen = layout_test::LayoutTest;

TEST_F(MeasureScreen, ListNumberStandsBeforeTheFirstLineOnly) {
    TPar& par = *doc_->Paragraph(0);
    auto* number = new TPar(doc_.get());
    number->flags |= ParFlag::Auxiliary;
    model_test::Load(*number, Stream().Text("1.").Tag(TagType::Special, CharCode::Tab).End());
    par.SetListNumberParagraph(number);
    Lay("aaaa bbbb", 1680);
    ASSERT_EQ(LineTexts(par), (std::vector<std::string>{"aaaa ", "bbbb|"}));
    EXPECT_EQ(Line(par, 0).X(0), TwipsToLayout(720));  // "1." and a tab to the first default stop
    EXPECT_EQ(Line(par, 1).X(0), 0);
}

TEST_F(MeasureScreen, PictureBulletsTakeTheNumberPictureScale) {
    const struct {
        std::int32_t natural, font, scale;
    } cases[] = {{2040, 240, 10}, {240, 240, 85}, {0, 240, 100}, {1, 0x7FFFFFFF, 0x7FFF}, {240, -5, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(NumberPictureScale(c.natural, c.font), c.scale) << c.natural << " " << c.font;

    TShape bullet(doc_.get());
    bullet.Props().naturalWidth = 1000;
    bullet.Props().naturalHeight = 2040;
    bullet.Props().scaleX = bullet.Props().scaleY = 300;  // the bullet's own scales do not count
    TPar number(doc_.get());
    number.flags |= ParFlag::Auxiliary;
    model_test::Load(number, Stream().Tag(TagType::Shape, bullet.Handle()).End());
    number.Reformat(true, kUnlimitedWidth);
    ASSERT_GE(number.LineCount(), 1);
    // 12 pt: 85 % of 240 twips is a scale of 10 on a 2040-twip picture.
    EXPECT_EQ(Advance(Line(number, 0), 0), TwipsToLayout(100));
    EXPECT_GE(Line(number, 0).Ascent, TwipsToLayout(204));
    number.Reformat(false, 0);

    TPar plain(doc_.get());
    model_test::Load(plain, Stream().Tag(TagType::Shape, bullet.Handle()).End());
    plain.Reformat(true, kUnlimitedWidth);
    EXPECT_EQ(Advance(Line(plain, 0), 0), TwipsToLayout(3000));
    plain.Reformat(false, 0);
}

TEST_F(MeasureScreen, ScreenWidthsFollowTheZoom) {
    struct Case {
        int zoom;
        std::vector<int> x;  // GetCharXInLine for indexes 0..3, in 100 % pixels
    };
    // 12-pt box characters are 16 pixels at 100 % and 24 at 150 %. At 33 % the screen has 31
    // pixels an inch, 5.12 pixels a character: whole pixels of 5, read back as 15 at 100 %.
    const Case cases[] = {{100, {0, 16, 32, 48}}, {150, {0, 16, 32, 48}}, {33, {0, 15, 30, 45}}};
    TPar& par = Lay("abc", kUnlimitedWidth);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        doc_->SetZoomPercent(c.zoom);
        TLine& line = Line(par, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(GetCharXInLine(line, i), c.x[i]) << i;
        EXPECT_TRUE(line.Flags & LineFlag::ScreenWidthsValid);
    }
}

// At a zoom the screen widths come from the characters measured at the screen size, reconciled
// so that every position stays within a pixel of its layout place; widths taken only from the
// scaled layout positions would follow the layout's rounding instead of the screen font.
TEST_F(MeasureScreen, ScreenWidthsAreMeasuredAtTheScreenSizeAndStayWithinAPixel) {
    TPar& par = Lay(Stream().Tag(CharSlot::Font, static_cast<std::uint32_t>(serif_)).Text("Illuminating minimal willow fill").End(),
                    kUnlimitedWidth);
    int measuredDiffers = 0;
    for (int zoom : {75, 110, 133, 175}) {
        SCOPED_TRACE(zoom);
        doc_->SetZoomPercent(zoom);
        TLine& line = Line(par, 0);
        EnsureLineScreenWidths(line);
        const auto* widths = reinterpret_cast<const std::uint16_t*>(static_cast<const std::uint8_t*>(par.ScreenWidths()) + 4);
        const int screenZoom = doc_->ZoomedPpiX() * 100 / 96;
        auto target = [&](int i) { return static_cast<int>(static_cast<std::int64_t>(line.X(i)) * screenZoom / 1600); };
        int x = static_cast<int>((static_cast<std::int64_t>(line.X(0)) * screenZoom + 800) / 1600);
        for (int i = 1; i < line.CharCount; ++i) {
            x += widths[i - 1];
            EXPECT_LE(std::abs(x - target(i)), 1) << i;
            measuredDiffers += widths[i - 1] != target(i) - target(i - 1);
        }
    }
    EXPECT_GT(measuredDiffers, 0);
}

// A line printed at 300 pixels an inch or more takes its widths from the layout's positions
// without measuring; a paper preview at screen size still measures, and the screen gets its
// measured widths back after printing.
TEST_F(MeasureScreen, PrintedLinesTakeTheLayoutPositionsAndTheScreenItsMeasuredWidthsBack) {
    TPar& par = Lay(Stream().Tag(CharSlot::Font, static_cast<std::uint32_t>(serif_)).Text("Illuminating minimal willow fill").End(),
                    kUnlimitedWidth);
    TLine& line = Line(par, 0);
    auto widths = [&] {
        EnsureLineScreenWidths(line);
        const auto* w = reinterpret_cast<const std::uint16_t*>(static_cast<const std::uint8_t*>(par.ScreenWidths()) + 4);
        return std::vector<int>(w, w + line.CharCount);
    };
    auto fromLayout = [&] {
        const int zoom = doc_->ZoomedPpiX() * 100 / 96;
        std::vector<int> w;
        int previous = static_cast<int>((static_cast<std::int64_t>(line.X(0)) * zoom + 800) / 1600);
        for (int i = 1; i <= line.CharCount; ++i) {
            const int current = static_cast<int>(static_cast<std::int64_t>(line.X(i)) * zoom / 1600);
            w.push_back(current - previous);
            previous = current;
        }
        return w;
    };
    doc_->SetZoomPercent(133);
    const std::vector<int> screen = widths();
    ASSERT_NE(screen, fromLayout());  // measuring decides some pixels

    doc_->SetSwitch(DocSwitch::PrinterDrawing, true);
    EXPECT_EQ(widths(), screen);  // a paper preview at the screen's size
    doc_->SetZoomPercent(625);    // 600 pixels an inch
    EXPECT_EQ(widths(), fromLayout());
    doc_->SetSwitch(DocSwitch::PrinterDrawing, false);
    doc_->SetZoomPercent(133);
    EXPECT_EQ(widths(), screen);
}

}  // namespace

namespace {

using namespace layout;
using namespace model;
using model_test::Stream;

using MeasureShapes = layout_test::LayoutTest;

TEST_F(MeasureShapes, HorizontalRulesSpanTheirShareOfTheLine) {
    struct Case {
        const char* name;
        int percent, width, height, align;
        int expectedWidth, expectedHeight, start;
    };
    const Case cases[] = {
        {"half the width, centred", 500, 0, 40, 1, 2400, 140, TwipsToLayout(1200)},
        {"percent 5 falls back to the width", 5, 1200, 40, 2, 1200, 140, TwipsToLayout(3600)},
        {"tiny width takes it all; height out of range", 0, 20, 40000, 0, 4800, 130, 0},
        {"width beyond the line is limited", 0, 9000, 0, 7, 4800, 130, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShape rule(doc_.get());
        rule.Props().SetProp(spHorizRule, 1);
        rule.Props().SetProp(spPctHR, c.percent);
        rule.Props().SetProp(spWidthHR, c.width);
        if (c.height)
            rule.Props().SetProp(spHeightHR, c.height);
        rule.Props().SetProp(spAlignHR, c.align);
        TPar& par = Lay(Stream().Tag(TagType::Shape, rule.Handle()).Text("ab").End(), 4800);
        ASSERT_GE(par.LineCount(), 2);  // text after a rule goes to the next line
        const TLine& line = Line(par, 0);
        EXPECT_TRUE(line.Flags & LineFlag::HorizontalRule);
        EXPECT_EQ(Advance(line, 0), TwipsToLayout(c.expectedWidth));
        EXPECT_EQ(line.Ascent, TwipsToLayout(c.expectedHeight));
        EXPECT_EQ(line.Descent, 0);
        EXPECT_EQ(line.X(0), c.start);
        par.Reformat(false, 0);
    }
}

TEST_F(MeasureShapes, PicturesMeasureAtTheirScales) {
    TShape picture(doc_.get());
    picture.Props().naturalWidth = 1500;
    picture.Props().naturalHeight = 600;
    picture.Props().scaleX = 50;
    picture.Props().scaleY = 200;
    TPar& par = Lay(Stream().Text("a").Tag(TagType::Shape, picture.Handle()).Text("b").End(), 9360);
    const TLine& line = Line(par, 0);
    EXPECT_EQ(Advance(line, 1), TwipsToLayout(750));
    EXPECT_EQ(line.Ascent, TwipsToLayout(1200));  // the picture stands on the baseline
    EXPECT_LT(line.TextAscent, line.Ascent);
    par.Reformat(false, 0);
}

}  // namespace

namespace {

using namespace layout;
using namespace model;
using model_test::Stream;

using MeasureKerning = layout_test::LayoutTest;

TEST_F(MeasureKerning, PairsAreKernedFromTheThresholdOn) {
    // Liberation Serif at 12 pt: A 185, V 185 units; the pair "AV" kerns by -264/2048 em.
    UseFont(serif_);
    struct Case {
        int threshold;  // half-points, 0 none
        int advanceOfA;
    };
    for (const Case& c : {Case{0, 185}, Case{16, 185 - 33}, Case{24, 185 - 33}, Case{26, 185}}) {
        SCOPED_TRACE(c.threshold);
        TPar& par = Lay(Stream().Tag(CharSlot::Kerning, static_cast<std::uint32_t>(c.threshold)).Text("AV").End(),
                        kUnlimitedWidth);
        EXPECT_EQ(Advance(Line(par, 0), 0), c.advanceOfA);
    }
}

}  // namespace

namespace {

using namespace layout;
using namespace model;
using model_test::Stream;

using MeasureAlone = layout_test::LayoutTest;

TEST_F(MeasureAlone, RulesAndPicturesFittedToThePageStandAlone) {
    PageSetup& page = doc_->Section(0)->pageSetup;
    page.pageHeight = 15840;
    page.topMargin = page.bottomMargin = 1440;
    TShape picture(doc_.get());
    picture.Props().naturalWidth = 9000;
    picture.Props().naturalHeight = 26000;
    picture.Props().fitToPage = 1;
    TShape rule(doc_.get());
    rule.Props().SetProp(spHorizRule, 1);
    Stream stream;
    stream.Text("a").Tag(TagType::Shape, picture.Handle()).Text("b").Tag(TagType::Shape, rule.Handle()).Text("c").End();
    TPar& par = Lay(stream, 9360);
    ASSERT_EQ(LineTexts(par), (std::vector<std::string>{"a", "\n", "b", "\n", "c|"}));
    const std::uint16_t alone = LineFlag::ScaledPicture | LineFlag::HorizontalRule;
    const std::uint16_t expected[] = {0, LineFlag::ScaledPicture, 0, LineFlag::HorizontalRule, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Line(par, i).Flags & alone, expected[i]) << i;
    // The smaller of width and free height decides: 12960 / 26000 of the height.
    EXPECT_EQ(picture.Props().fitScale, 49);
    EXPECT_EQ(Advance(Line(par, 1), 0), TwipsToLayout(9000 * 49 / 100));
    EXPECT_EQ(Line(par, 1).Ascent, TwipsToLayout(26000 * 49 / 100));
    par.Reformat(false, 0);
}

TEST_F(MeasureAlone, APictureFittedToThePageInACellLeavesRoomForTheRowsMargins) {
    PageSetup& page = doc_->Section(0)->pageSetup;
    page.pageHeight = 15840;
    page.topMargin = page.bottomMargin = 1440;
    ASSERT_EQ(doc_->InsertTable(1, 1, false, nullptr), 0);
    ASSERT_TRUE(doc_->IsInTable(0));
    TTableRow* row = doc_->GetRowProps(0);
    ASSERT_NE(row, nullptr);
    TShape picture(doc_.get());
    picture.Props().naturalWidth = 9000;
    picture.Props().naturalHeight = 26000;
    picture.Props().fitToPage = 1;
    TPar& cell = *doc_->Paragraph(0);
    const std::string text = Stream().Tag(TagType::Shape, picture.Handle()).bytes + model_test::StreamOf(cell);
    struct Case {
        std::int32_t top, bottom, scale;
    } cases[] = {{200, 300, 47}, {0, 0, 49}, {-5000, 0, 49}, {0x7FFFFFFF, 0x7FFFFFFF, 0}};
    for (const Case& c : cases) {
        row->record.margins[CellSide::Top] = c.top;
        row->record.margins[CellSide::Bottom] = c.bottom;
        cell.SetStream(text.data(), static_cast<int>(text.size()));
        cell.Reformat(true, 9360);
        EXPECT_EQ(picture.Props().fitScale, c.scale) << c.top << " " << c.bottom;  // 12460 / 26000 for the first
        EXPECT_TRUE(Line(cell, 0).Flags & LineFlag::ScaledPicture);
        EXPECT_FALSE(IsScaledPictureLineInMainText(Line(cell, 0), nullptr));  // a cell is not main text
    }
    cell.Reformat(false, 0);
}

TEST_F(MeasureAlone, ScaledPictureLinesInMainTextOfASingleColumn) {
    TShape picture(doc_.get());
    picture.Props().naturalWidth = 20000;
    picture.Props().naturalHeight = 100;
    picture.Props().fitToPage = 1;
    TPar& par = Lay(Stream().Tag(TagType::Shape, picture.Handle()).Text("a").End(), 9360);
    ASSERT_EQ(par.LineCount(), 2);
    TBox* column = NewLayoutBox(nullptr, BoxKind::Box, doc_.get());
    column->BoxFlags = BoxFlag::Column;
    TBox* inner = AddLayoutBox(*column, BoxKind::Box);
    EXPECT_TRUE(IsScaledPictureLineInMainText(Line(par, 0), nullptr));
    EXPECT_TRUE(IsScaledPictureLineInMainText(Line(par, 0), inner));
    EXPECT_FALSE(IsScaledPictureLineInMainText(Line(par, 1), inner));  // text only
    column->ColumnIndex = 1;
    EXPECT_FALSE(IsScaledPictureLineInMainText(Line(par, 0), inner));
    ReleaseLayoutBox(column);
    par.Reformat(false, 0);
}


// Wide characters are measured as a shaped run: Arabic letters at the widths of their joining
// forms (the face that has them filling in for the document's Latin face), a vowel sign inside
// its consonant's cluster at 0, so the caret neither stops nor lands between them.
class MeasureShaped : public LayoutTest {
protected:
    TPar& LayWide(const std::u16string& text) {
        UseFont(serif_);
        Stream stream;
        for (char16_t c : text)
            stream.Tag(TagType::Wide, c);
        return Lay(stream.End(), kUnlimitedWidth);
    }
};

TEST_F(MeasureShaped, JoiningFormsAndClustersMeasureAsDrawn) {
    const char16_t beh = u'\u0628';
    const int alone = Advance(Line(LayWide(std::u16string(1, beh)), 0), 0);
    TPar& joined = LayWide(std::u16string(3, beh));
    const TLine& line = Line(joined, 0);
    EXPECT_GT(alone, 0);
    EXPECT_GT(Advance(line, 1), 0);
    EXPECT_NE(Advance(line, 1), alone) << "the medial form is measured, not the isolated one";

    if (access("/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf", R_OK) != 0)
        GTEST_SKIP() << "Noto Devanagari is not installed";
    TPar& ki = LayWide(u"\u0915\u093F\u0915\u093F");  // two clusters of consonant and vowel sign
    const TLine& kiLine = Line(ki, 0);
    EXPECT_GT(Advance(kiLine, 0), 0);
    EXPECT_EQ(Advance(kiLine, 1), 0);
    EXPECT_EQ(CharIndexAtX(kiLine, kiLine.X(1)), 2) << "a click between the clusters goes between them";
    EXPECT_EQ(StepCluster(ki, 0, 1, ki.Length() - 1), 2);
    EXPECT_EQ(StepCluster(ki, 4, -1, ki.Length() - 1), 2);
    EXPECT_EQ(StepCluster(ki, 2, -1, ki.Length() - 1), 0);
}

// Text bytes of a font whose character set is not Western measure through the font's code page.
// Measured from the per-font table or, where a character shapes with its neighbours, as a run,
// they must measure exactly as the same characters stored as UTF-16, which are always shaped
// as a run: Cyrillic (each letter its own advance) and Hebrew (letters shaped together).
TEST_F(MeasureShaped, WideFontBytesMeasureAsTheirCharactersShapedTogether) {
    const struct {
        const char* name;
        int charset;
        UINT codePage;
        std::string bytes;
    } cases[] = {
        {"Cyrillic", 204, 1251, "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0"},
        {"Hebrew", 177, 1255, "\xF9\xEC\xE5\xED \xF2\xE5\xEC\xED"},
        {"Greek", 161, 1253, "\xE3\xE5\xE9\xDC \xF3\xEF\xF5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t font =
            manager_.FindOrAddDocFont(u"Quillora Test " + std::u16string(c.name, c.name + std::strlen(c.name)),
                                      c.charset, false);
        ASSERT_TRUE(NeedsWideMeasuring(font));
        std::u16string text(c.bytes.size(), u'\0');
        ASSERT_EQ(MultiByteToWideChar(c.codePage, MB_PRECOMPOSED, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                      text.data(), static_cast<int>(text.size())),
                  static_cast<int>(text.size()));
        UseFont(font);
        std::vector<int> fromBytes;
        const TLine& byteLine = Line(Lay(Stream().Text(c.bytes).End(), kUnlimitedWidth), 0);
        for (std::size_t i = 0; i < text.size(); ++i)
            fromBytes.push_back(Advance(byteLine, static_cast<int>(i)));
        Stream wide;
        for (char16_t u : text)
            wide.Tag(TagType::Wide, u);
        const TLine& wideLine = Line(Lay(wide.End(), kUnlimitedWidth), 0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            EXPECT_GT(fromBytes[i], 0) << i;
            EXPECT_EQ(fromBytes[i], Advance(wideLine, static_cast<int>(i))) << i;
        }
    }
}

// Capitals shown for stored lower-case letters in a font measured through its code page take
// the capitals' widths, as they are painted: in a font of the default character set (as DOCX
// font tables often leave it) and in a Cyrillic one.
TEST_F(MeasureShaped, AllCapitalsOfCodePageFontsMeasureAsTheCapitals) {
    const struct {
        const char* name;
        int charset;
        std::string lower, upper;
    } cases[] = {
        {"Default", 1, "[Page Header text]", "[PAGE HEADER TEXT]"},
        {"Cyrillic", 204, "\xEF\xF0\xE8\xE2\xE5\xF2 x", "\xCF\xD0\xC8\xC2\xC5\xD2 X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t font = manager_.FindOrAddDocFont(
            u"Quillora Test Caps " + std::u16string(c.name, c.name + std::strlen(c.name)), c.charset, false);
        ASSERT_TRUE(NeedsWideMeasuring(font));
        UseFont(font);
        std::vector<int> stored;
        const TLine& upper = Line(Lay(Stream().Text(c.upper).End(), kUnlimitedWidth), 0);
        for (int i = 0; i < static_cast<int>(c.upper.size()); ++i)
            stored.push_back(Advance(upper, i));
        const TLine& shown = Line(Lay(Stream().Tag(CharSlot::AllCaps, 1).Text(c.lower).End(), kUnlimitedWidth), 0);
        for (int i = 0; i < static_cast<int>(c.lower.size()); ++i)
            EXPECT_EQ(Advance(shown, i), stored[static_cast<std::size_t>(i)]) << i;
    }
}

}  // namespace
