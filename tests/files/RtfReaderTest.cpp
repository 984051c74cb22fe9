#include "files/RtfReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/ParagraphTags.h"
#include "model/TabStops.h"
#include "platform/testing/Testing.h"
#include "RtfTestSupport.h"

using namespace files;
using namespace model;

namespace {

struct Loaded {
    std::unique_ptr<TDoc> doc = std::make_unique<TDoc>(true);
    bool ok = false;
    RtfDocumentSettings settings;
};

Loaded Read(const std::string& rtf) {
    Loaded result;
    OpenContext open(*result.doc, rtf.data(), rtf.size());
    result.ok = ReadRtf(open);
    return result;
}

std::string Render(const TPar& par) { return rtf_testing::RenderStream(par); }

std::string Plain(const TPar& par) { return std::string(par.PlainText().View()); }

std::int32_t ParAttr0(const Loaded& l, int attr) { return GetParFormatAttr(l.doc->Paragraph(0)->format, attr); }

}  // namespace

TEST(RtfReader, TextGroupsAndAttributeTags) {
    const struct { const char* rtf; const char* first; } cases[] = {
        {"{\\rtf1 Hello}", "Hello"},
        {"{\\rtf1 {\\b bold} plain}", "<2:1>bold<2:0> plain"},
        {"{\\rtf1 \\B1 x\\b0 y}", "<2:1>x<2:0>y"},
        {"{\\rtf1 \\b\\b1 x}", "<2:1>x"},  // toggles act only on a change
        {"{\\rtf1 \\foo12 x}", "x"},
        {"{\\rtf1 a\r\nb\nc}", "abc"},
        {"{\\rtf1 a\\u8212?b}", "a<23:13>b"},
        {"{\\rtf1 \\uc2\\u8212??b}", "<23:13>b"},
        {"{\\rtf1 \\uc2\\u8212\\'97\\'97b}", "<23:13>b"},
        {"{\\rtf1 \\u8212{\\fs20 x}?b}", "<23:13>b"},  // a group is passed over without counting
        {"{\\rtf1 {\\u8212}?}", "<23:13>?"},  // the skip ends with its group
        {"{\\rtf1 \\u20320?x}", "<24:20320>x"},
        {"{\\rtf1 \\u-4064?}", "<24:61472>"},
        {"{\\rtf1 \\u233?}", "\xE9"},
        {"{\\rtf1 \\'93quoted\\'94}", "\x93quoted\x94"},
        {"{\\rtf1 a\\'09b\\'0ac}", "a<23:9>bc"},
        {"{\\rtf1 a\\-b\\_c\\~d\\\\\\{\\}\\|}", "a<23:15>b<23:12>c<23:11>d\\{}"},
        {"{\\rtf1 a\tb\x96" "c}", "a<23:9>b<23:14>c"},
        {"{\\rtf1 \\tab\\line\\emdash\\endash\\chftn\\bullet\\lquote}", "<23:9><23:7><23:13><23:14><23:16>\x95\x91"},
        {"{\\rtf1 a{\\deleted gone}b\\deleted c\\deleted0 d}", "abd"},
        {"{\\rtf1 {\\*\\unknown skipped{x}}{\\info{\\title t}{\\author a\\par b}}x}", "x"},
        {"{\\rtf1 {\\pict\\bin5 }}}}}}x}", "x"},
        {"{\\rtf1 \\bin-3 x}", "x"},
        {"{\\rtf1 \\bin99999 x}", ""},
        {"{\\rtf1 x}trailing", "x"},
    };
    for (const auto& c : cases) {
        const Loaded l = Read(c.rtf);
        EXPECT_TRUE(l.ok) << c.rtf;
        EXPECT_EQ(Render(*l.doc->Paragraph(0)), c.first) << c.rtf;
    }
}

// The entries of a table of contents do not take the colour and underline their "Hyperlink"
// character style gives them; elsewhere that style's formatting stays.
TEST(RtfReader, TocEntriesLeaveOutTheirHyperlinkStyle) {
    const std::string head = "{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}{\\stylesheet{\\*\\cs15\\ul\\cf1 Hyperlink;}}";
    const std::string entry = "{\\fldrslt {\\cs15\\ul\\cf1\\b Entry}}}\\par}";
    const Loaded toc = Read(head + "{\\field{\\*\\fldinst TOC \\\\o}" + entry);
    ASSERT_TRUE(toc.ok);
    const std::string inToc = Render(*toc.doc->Paragraph(0));
    EXPECT_NE(inToc.find("<8:15>"), std::string::npos) << inToc;  // the style itself stays
    EXPECT_NE(inToc.find("<2:1>"), std::string::npos) << inToc;   // what the style does not give
    EXPECT_EQ(inToc.find("<6:1>"), std::string::npos) << inToc;
    EXPECT_EQ(inToc.find("<15:"), std::string::npos) << inToc;
    const Loaded link = Read(head + "{\\field{\\*\\fldinst HYPERLINK \"https://e.org\"}" + entry);
    ASSERT_TRUE(link.ok);
    const std::string inLink = Render(*link.doc->Paragraph(0));
    EXPECT_NE(inLink.find("<6:1>"), std::string::npos) << inLink;
}

TEST(RtfReader, ParagraphEndsCarryFormatsAndTags) {
    const Loaded l = Read("{\\rtf1 \\pard\\qc\\b one\\par two\\\nthree{\\pard four\\par}five}");
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.doc->ParagraphCount(), 4);
    EXPECT_EQ(Render(*l.doc->Paragraph(0)), "<2:1>one<23:2>");
    EXPECT_EQ(Render(*l.doc->Paragraph(1)), "<2:1>two<23:2>");  // each paragraph repeats its tags
    EXPECT_EQ(Plain(*l.doc->Paragraph(1)), "two\x02");
    EXPECT_EQ(Render(*l.doc->Paragraph(2)), "<2:1>threefour<23:2>");
    EXPECT_EQ(GetParFormatAttr(l.doc->Paragraph(1)->format, ParAttr::Alignment), 1);
    EXPECT_EQ(GetParFormatAttr(l.doc->Paragraph(2)->format, ParAttr::Alignment), 0);
    // Paragraph properties are group-scoped: the centring comes back after the group.
    EXPECT_EQ(GetParFormatAttr(l.doc->Paragraph(3)->format, ParAttr::Alignment), 1);
    EXPECT_EQ(Render(*l.doc->Paragraph(3)), "<2:1>five");
}

TEST(RtfReader, CharacterWords) {
    const struct { const char* words; int slot; std::int32_t value; } cases[] = {
        {"\\fs24", CharSlot::Size, 24}, {"\\i", CharSlot::Italic, 1}, {"\\striked1", CharSlot::DoubleStrike, 1},
        {"\\ul", CharSlot::Underline, 1}, {"\\uldb", CharSlot::Underline, 3}, {"\\ulthldash", CharSlot::Underline, 55},
        {"\\super", CharSlot::VertAlign, 1}, {"\\sub", CharSlot::VertAlign, 2}, {"\\expnd2", CharSlot::Spacing, 10},
        {"\\expndtw-7", CharSlot::Spacing, -7}, {"\\up5", CharSlot::VertPos, 2}, {"\\dn5", CharSlot::VertPos, -2},
        {"\\up2147483647", CharSlot::VertPos, 1584}, {"\\dn2147483647", CharSlot::VertPos, -1584},
        {"\\charscalex150", CharSlot::HorzScale, 150}, {"\\lang1031", CharSlot::Language, 1031},
        {"\\lang9", CharSlot::Language, 1033}, {"\\cf1", CharSlot::TextColor, 0x0000FF},
        {"\\cf7", CharSlot::TextColor, static_cast<std::int32_t>(kAutoColor)}, {"\\cf-1", CharSlot::TextColor, static_cast<std::int32_t>(kAutoColor)},
        {"\\highlight2", CharSlot::BackColor, 0xFF0000}, {"\\cs3", CharSlot::CharStyle, 3},
    };
    for (const auto& c : cases) {
        const std::string rtf = std::string("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}") + c.words + " x}";
        const Loaded l = Read(rtf);
        EXPECT_EQ(Render(*l.doc->Paragraph(0)), "<" + std::to_string(c.slot) + ":" + std::to_string(c.value) + ">x") << c.words;
    }
    // Sizes and scales outside their ranges leave the slot alone.
    for (const char* ignored : {"\\fs1", "\\fs2001", "\\charscalex0", "\\charscalex601"})
        EXPECT_EQ(Render(*Read(std::string("{\\rtf1 ") + ignored + " x}").doc->Paragraph(0)), "x") << ignored;
}

TEST(RtfReader, PlainRestoresDefaultsAndAlwaysTagsTheLanguage) {
    const Loaded l = Read("{\\rtf1 \\b\\i x\\plain y}");
    const std::int32_t lang = l.doc->defaultCharFormat[CharSlot::Language];
    EXPECT_EQ(Render(*l.doc->Paragraph(0)), "<2:1><3:1>x<2:0><3:0><22:" + std::to_string(lang) + ">y");
}

struct ClampCase {
    const char* rtf;
    int attr;  // ParAttr, or -1 for the checks below
    std::int32_t expected;
};

class RtfClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(RtfClamp, ValueIsClampedOrReplaced) {
    const ClampCase& c = GetParam();
    const Loaded l = Read(c.rtf);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(ParAttr0(l, c.attr), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Paragraph, RtfClamp, ::testing::Values(
    ClampCase{"{\\rtf1 \\sl0 x}", ParAttr::LineSpacing, 240},
    ClampCase{"{\\rtf1 \\sl1000 x}", ParAttr::LineSpacing, 240},
    ClampCase{"{\\rtf1 \\sl-300\\slmult1 x}", ParAttr::LineSpacingMultiple, 0},
    ClampCase{"{\\rtf1 \\sl360\\slmult1 x}", ParAttr::LineSpacingMultiple, 1},
    ClampCase{"{\\rtf1 \\sbauto1 x}", ParAttr::SpaceBefore, -20},
    ClampCase{"{\\rtf1 \\sbauto1\\sbauto0 x}", ParAttr::SpaceBefore, 0},
    ClampCase{"{\\rtf1 \\sb120\\sbauto0 x}", ParAttr::SpaceBefore, 120},
    ClampCase{"{\\rtf1 \\outlinelevel12 x}", ParAttr::OutlineLevel, 9},
    ClampCase{"{\\rtf1 \\outlinelevel-1 x}", ParAttr::OutlineLevel, 9},
    ClampCase{"{\\rtf1 \\outlinelevel3 x}", ParAttr::OutlineLevel, 3},
    ClampCase{"{\\rtf1 \\ilvl15 x}", ParAttr::ListLevel, 8},
    ClampCase{"{\\rtf1 \\ilvl-2 x}", ParAttr::ListLevel, 0},
    ClampCase{"{\\rtf1 \\li99999 x}", ParAttr::LeftIndent, 32767},
    ClampCase{"{\\rtf1 \\fi-99999 x}", ParAttr::FirstIndent, -32767}));

TEST(RtfReader, DocumentAndSectionClamps) {
    EXPECT_EQ(Read("{\\rtf1 \\deftab0 x}").doc->defaultTabWidth, 720);
    EXPECT_EQ(Read("{\\rtf1 \\deftab-5 x}").doc->defaultTabWidth, 720);
    EXPECT_EQ(Read("{\\rtf1 \\deftab360 x}").doc->defaultTabWidth, 360);
    EXPECT_EQ(Read("{\\rtf1 \\cols100 x}").doc->Section(0)->format.columnCount, 64);
    EXPECT_EQ(Read("{\\rtf1 \\cols0 x}").doc->Section(0)->format.columnCount, 1);
    const Loaded cols = Read("{\\rtf1 \\cols3\\colno5\\colw999 x}");
    EXPECT_EQ(cols.doc->Section(0)->format.columns[2].width, 999);
    EXPECT_EQ(cols.doc->Section(0)->format.equalWidths, 0);
    EXPECT_EQ(Read("{\\rtf1 \\ftnstart0 x}").doc->Section(0)->footnotes.startNumber, 1);
    EXPECT_EQ(Read("{\\rtf1 \\aftnstart99999 x}").doc->Section(0)->endnotes.startNumber, 16383);
    EXPECT_EQ(Read("{\\rtf1 \\linestarts0 x}").doc->Section(0)->pageSetup.firstLineNumber, 1);
    EXPECT_EQ(Read("{\\rtf1 \\linemod101 x}").doc->Section(0)->pageSetup.lineNumberInterval, 0);
    EXPECT_EQ(Read("{\\rtf1 x}").doc->Section(0)->pageSetup.noEndnotesHere, 1);
    EXPECT_EQ(Read("{\\rtf1 \\endnhere x}").doc->Section(0)->pageSetup.noEndnotesHere, 0);
    // The break kind belongs to the section before; the first section has none.
    const std::uint8_t firstKind = Read("{\\rtf1 x}").doc->Section(0)->format.breakKind;
    EXPECT_EQ(Read("{\\rtf1 \\sbkodd x}").doc->Section(0)->format.breakKind, firstKind);
    const Loaded two = Read("{\\rtf1 a\\sect\\sbkeven b}");
    ASSERT_EQ(two.doc->SectionCount(), 2);
    EXPECT_EQ(two.doc->Section(0)->format.breakKind, SectionBreakKind::EvenPage);
    EXPECT_EQ(Render(*two.doc->Paragraph(0)), "a<25:" + std::to_string(static_cast<std::int32_t>(two.doc->Section(0)->Handle())) + ">");
}

TEST(RtfReader, TabsAndBordersBecomeParagraphTables) {
    const Loaded l = Read("{\\rtf1 \\tqc\\tldot\\tx2880\\tx720{\\b\\tb1440 x}\\brdrb\\brdrs\\brdrw15 y\\par}");
    ASSERT_TRUE(l.ok);
    const TTabTable* tabs = TabManager().GetTabTable(ParAttr0(l, ParAttr::Tabs));
    ASSERT_NE(tabs, nullptr);
    // The bar tab set inside the group went with it; the two stops before it stay, sorted.
    ASSERT_EQ(tabs->Count(), 2);
    EXPECT_EQ(UnpackTabStop(tabs->Stop(0)).position, 720);
    EXPECT_EQ(UnpackTabStop(tabs->Stop(1)).position, 2880);
    EXPECT_EQ(UnpackTabStop(tabs->Stop(1)).alignment, 1);
    EXPECT_EQ(UnpackTabStop(tabs->Stop(1)).leader, 1);
    const BorderSet borders = GetBorderSet(ParAttr0(l, ParAttr::Borders));
    EXPECT_EQ(borders.bottom.style, 1);
    EXPECT_EQ(borders.bottom.width, 15);
    EXPECT_EQ(borders.top.style, kBorderNone);
}

TEST(RtfReader, TableRowsAndCells) {
    {
        // A cell without a definition gets one 720 twips wide at the row's end.
        const Loaded l = Read("{\\rtf1 \\trowd\\trleft100\\cellx1000\\intbl a\\cell b\\cell\\row}");
        ASSERT_TRUE(l.ok);
        ASSERT_GE(l.doc->ParagraphCount(), 3);
        EXPECT_EQ(Plain(*l.doc->Paragraph(0)), "a\x04");
        EXPECT_EQ(Plain(*l.doc->Paragraph(2)), "\x05");
        const std::uint8_t* s = l.doc->Paragraph(2)->Stream().Data();
        ASSERT_EQ(TagTypeAt(s, 0), TagType::RowEnd);
        const TTableRow* row = TableRowFromHandle(TagValueAt(s, 0));
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->CellCount(), 2);
        EXPECT_EQ(row->record.cells[0].right, 1000);
        EXPECT_EQ(row->record.cells[1].right, 1720);
        EXPECT_EQ(row->record.left, 100);
    }
    {
        // Missing cell ends are supplied; the 64th cell of a row ends a paragraph instead.
        std::string rtf = "{\\rtf1 \\trowd\\cellx500\\cellx900\\intbl a\\row ";
        for (int i = 0; i < 64; ++i)
            rtf += "c\\cell ";
        rtf += "\\row}";
        const Loaded l = Read(rtf);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(Plain(*l.doc->Paragraph(0)), "a\x04");
        EXPECT_EQ(Plain(*l.doc->Paragraph(1)), "\x04");
        EXPECT_EQ(Plain(*l.doc->Paragraph(2)), "\x05");
        EXPECT_EQ(Plain(*l.doc->Paragraph(3 + 62)), "c\x04");
        EXPECT_EQ(Plain(*l.doc->Paragraph(3 + 63)), "c\x02");
        const TTableRow* row = TableRowFromHandle(TagValueAt(l.doc->Paragraph(3 + 64)->Stream().Data(), 0));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->CellCount(), 63);
        EXPECT_EQ(row->record.cells[62].right, 31680);  // capped edge
    }
    {
        // More than 63 definitions: the rest are ignored; clamps on edges and paddings.
        std::string rtf = "{\\rtf1 \\trowd\\trrh-99999\\trpaddl-5\\clpadt99999";
        for (int i = 1; i <= 70; ++i)
            rtf += "\\cellx" + std::to_string(i * 100000);
        rtf += "\\intbl x\\cell\\row}";
        const Loaded l = Read(rtf);
        ASSERT_TRUE(l.ok);
        const TTableRow* row = TableRowFromHandle(TagValueAt(l.doc->Paragraph(l.doc->ParagraphCount() - 2)->Stream().Data(), 0));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->CellCount(), 63);
        EXPECT_EQ(row->record.height, -31680);
        EXPECT_EQ(row->record.margins[0], 0);
        EXPECT_EQ(row->record.cells[0].margins[1], 31680);
        EXPECT_EQ(row->record.cells[0].right, 31680);
    }
}

// The older horizontal merge: a "clmrg" cell joins the cell before it, which then reaches to its
// edge. An empty one leaves nothing; the text of another follows the first cell's.
TEST(RtfReader, HorizontallyMergedCellsJoinTheCellBefore) {
    const struct {
        const char* rtf;
        std::vector<std::string> paragraphs;  // up to the first row's end
        std::vector<std::int32_t> edges;
    } cases[] = {
        {"\\trowd\\clmgf\\cellx2000\\clmrg\\cellx4000\\cellx6000\\intbl A\\cell\\cell C\\cell\\row",
         {"A\x04", "C\x04", "\x05"}, {4000, 6000}},
        {"\\trowd\\clmgf\\cellx2000\\clmrg\\cellx4000\\clmrg\\cellx6000\\intbl A\\cell\\cell\\cell\\row",
         {"A\x04", "\x05"}, {6000}},
        {"\\trowd\\cellx1000\\clmgf\\cellx2000\\clmrg\\cellx4000\\intbl A\\cell B\\cell C\\cell\\row",
         {"A\x04", "B\x02", "C\x04", "\x05"}, {1000, 4000}},
        // An empty joined cell before a joined cell with text stays as a paragraph of the one cell.
        {"\\trowd\\clmgf\\cellx2000\\clmrg\\cellx4000\\clmrg\\cellx6000\\intbl A\\cell\\cell C\\cell\\row",
         {"A\x02", "\x02", "C\x04", "\x05"}, {6000}},
        // A lone "clmrg" joins as well; on the first cell it continues nothing.
        {"\\trowd\\clmrg\\cellx2000\\clmrg\\cellx4000\\intbl A\\cell\\cell\\row", {"A\x04", "\x05"}, {4000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        const Loaded l = Read(std::string("{\\rtf1 ") + c.rtf + " after\\par}");
        ASSERT_TRUE(l.ok);
        std::vector<std::string> paragraphs;
        for (int p = 0; p < l.doc->ParagraphCount() && paragraphs.size() < c.paragraphs.size(); ++p)
            paragraphs.push_back(Plain(*l.doc->Paragraph(p)));
        EXPECT_EQ(paragraphs, c.paragraphs);
        const int rowEnd = static_cast<int>(c.paragraphs.size()) - 1;
        const TTableRow* row = TableRowFromHandle(TagValueAt(l.doc->Paragraph(rowEnd)->Stream().Data(), 0));
        ASSERT_NE(row, nullptr);
        std::vector<std::int32_t> edges;
        for (int i = 0; i < row->CellCount(); ++i)
            edges.push_back(row->record.cells[i].right);
        EXPECT_EQ(edges, c.edges);
    }
    // A second row that keeps the first one's definition is joined the same way, and a bookmark
    // in a joined empty cell keeps its place.
    const Loaded l = Read("{\\rtf1 \\trowd\\clmgf\\cellx2000\\clmrg\\cellx4000\\intbl A\\cell\\cell\\row"
                          "\\intbl B\\cell{\\*\\bkmkstart m}{\\*\\bkmkend m}\\cell\\row\\pard after\\par}");
    ASSERT_TRUE(l.ok);
    std::vector<std::string> paragraphs;
    for (int p = 0; p < 5; ++p)
        paragraphs.push_back(Plain(*l.doc->Paragraph(p)));
    EXPECT_EQ(paragraphs, (std::vector<std::string>{"A\x04", "\x05", "B\x02", "\x04", "\x05"}));
    for (const int rowEnd : {1, 4}) {
        const TTableRow* row = TableRowFromHandle(TagValueAt(l.doc->Paragraph(rowEnd)->Stream().Data(), 0));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->CellCount(), 1);
        EXPECT_EQ(row->record.cells[0].right, 4000);
    }
}

// Headers, footers and notes hold tables of their own, as the main text does.
TEST(RtfReader, TablesInHeadersFootersAndNotesStayTables) {
    const Loaded l = Read(
        "{\\rtf1{\\header\\trowd\\cellx2000\\cellx4000\\intbl h1\\cell h2\\cell\\row\\pard head\\par}"
        "{\\footerf\\trowd\\cellx3000\\intbl f1\\cell\\row}"
        " body{\\footnote \\trowd\\cellx1500\\cellx3000\\intbl n1\\cell n2\\cell\\row\\pard\\chftn note}\\par}");
    ASSERT_TRUE(l.ok);
    const TDoc& doc = *l.doc;
    for (const int story : {Story::HeadersFooters, Story::Footnotes}) {
        SCOPED_TRACE(story);
        std::vector<std::string> cells;
        int rows = 0;
        for (int p = doc.GetStoryStart(story); p <= doc.GetStoryEnd(story); ++p) {
            const std::string plain = Plain(*doc.Paragraph(p));
            if (plain.find('\x04') != std::string::npos) {
                EXPECT_TRUE(doc.IsInTable(p)) << plain;
                cells.push_back(plain.substr(0, plain.find('\x04')));
            }
            if (doc.IsRowEndParagraph(p))
                ++rows;
        }
        const std::vector<std::string> expected =
            story == Story::Footnotes ? std::vector<std::string>{"n1", "n2"} : std::vector<std::string>{"h1", "h2", "f1"};
        EXPECT_EQ(cells, expected);
        EXPECT_EQ(rows, story == Story::Footnotes ? 1 : 2);
        // Each story's last paragraph stands outside its table.
        EXPECT_FALSE(doc.IsInTable(doc.GetStoryEnd(story)));
    }
}

// A header or note begins in the character format in effect where its group starts.
TEST(RtfReader, HeadersAndNotesStartInTheFormatAroundThem) {
    const Loaded l = Read("{\\rtf1\\fs30\\b x{\\header head\\par}{\\footnote note}\\par}");
    ASSERT_TRUE(l.ok);
    for (const int story : {Story::HeadersFooters, Story::Footnotes}) {
        SCOPED_TRACE(story);
        const std::string first = Render(*l.doc->Paragraph(l.doc->GetStoryStart(story)));
        const std::string text = story == Story::Footnotes ? "note" : "head";
        const std::size_t at = first.find(text);
        ASSERT_NE(at, std::string::npos) << first;
        EXPECT_NE(first.rfind("<" + std::to_string(CharSlot::Bold) + ":1>", at), std::string::npos) << first;
        EXPECT_NE(first.rfind("<" + std::to_string(CharSlot::Size) + ":30>", at), std::string::npos) << first;
    }
}

TEST(RtfReader, BreaksInTablesBecomeLineBreaks) {
    const Loaded l = Read("{\\rtf1 a\\page b\\column\\intbl c\\page}");
    EXPECT_EQ(Render(*l.doc->Paragraph(0)), "a<23:8>b<23:6>c<23:7>");
}

TEST(RtfReader, DamagedInputFailsCleanly) {
    std::string deep = "{\\rtf1 ";
    deep += std::string(200000, '{');
    EXPECT_FALSE(Read(deep).ok);
    // Unclosed groups at the end of the data are not damage.
    const Loaded open = Read("{\\rtf1 {\\b x");
    EXPECT_TRUE(open.ok);
    EXPECT_EQ(Render(*open.doc->Paragraph(0)), "<2:1>x");
    for (const char* tail : {"{\\rtf1 \\", "{\\rtf1 \\'", "{\\rtf1 \\'4", "{\\rtf1 \\u", "{\\rtf1 \\u65", "{\\", ""})
        EXPECT_TRUE(Read(tail).ok) << tail;
}

TEST(RtfReader, BadFilesLoadWithoutCrashing) {
    // Every file that ever broke the reader stays here.
    const char* files[] = {"deep-groups.rtf", "bin-past-end.rtf", "bin-negative.rtf", "hex-cut.rtf",
                           "unicode-skip-braces.rtf", "huge-numbers.rtf", "cells-overflow.rtf"};
    for (const char* name : files) {
        const std::string bytes = testing_support::ReadFile(testing_support::TestDataPath(std::string("bad/") + name));
        ASSERT_FALSE(bytes.empty()) << name;
        const Loaded l = Read(bytes);
        EXPECT_GE(l.doc->ParagraphCount(), 1) << name;
    }
}

TEST(RtfReader, ReadsThroughTheRefilledWindow) {
    // Text, control words and hex runs that straddle the 64 KiB window come out whole.
    std::string rtf = "{\\rtf1 ";
    std::string expected;
    for (int i = 0; i < 12000; ++i) {
        rtf += "ab\\'e9{\\b c}\\u8212?";
        expected += "ab\xe9" "c\x0d";
    }
    rtf += "}";
    TDoc doc(true);
    std::size_t at = 0;
    OpenContext open(doc, [&](std::uint8_t* out, int n) {
        const int take = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::min(n, 777)), rtf.size() - at));
        std::memcpy(out, rtf.data() + at, static_cast<std::size_t>(take));
        at += static_cast<std::size_t>(take);
        return take;
    });
    ASSERT_TRUE(ReadRtf(open));
    EXPECT_EQ(Plain(*doc.Paragraph(0)), expected);
}

TEST(RtfReader, ReadErrorFails) {
    TDoc doc(true);
    int calls = 0;
    OpenContext open(doc, [&](std::uint8_t* out, int n) {
        if (calls++ > 0)
            return -1;
        const std::string head = "{\\rtf1 " + std::string(70000, 'x');
        const int take = std::min(n, static_cast<int>(head.size()));
        std::memcpy(out, head.data(), static_cast<std::size_t>(take));
        return take;
    });
    EXPECT_FALSE(ReadRtf(open));
    TDoc failing(true);
    OpenContext never(failing, [](std::uint8_t*, int) { return -1; });
    EXPECT_FALSE(ReadRtf(never));
}

TEST(OpenContextServices, LanguagesAndPlainRuns) {
    EXPECT_EQ(MapReaderLanguage(7), 1031);
    EXPECT_EQ(MapReaderLanguage(255), 1279);
    EXPECT_EQ(MapReaderLanguage(1031), 1031);
    EXPECT_EQ(MapReaderLanguage(0), DefaultCharFormat()[CharSlot::Language]);
    const std::uint8_t bytes[] = {'a', 'b', 0xE9, 0x96, 'c'};
    EXPECT_EQ(ScanPlainByteRun(bytes, 5), 3);
    EXPECT_EQ(ScanPlainByteRun(bytes, 2), 2);
    EXPECT_EQ(ScanPlainByteRun(bytes + 3, 2), 0);
}

TEST(RtfReader, DropCapHoldsTheFirstLetterAndTheParagraphGoesOn) {
    TDoc doc(true);
    const std::string rtf = "{\\rtf1 {\\pard\\dropcapli3\\dropcapt1\\dxfrtext100 W\\par}\\pard ord\\par x\\par}";
    OpenContext open(doc, rtf.data(), rtf.size());
    ASSERT_TRUE(ReadRtf(open));
    ASSERT_EQ(open.objects.size(), 1u);
    const TField& cap = *open.objects.front();
    EXPECT_EQ(cap.kind, FieldKind::DropCap);
    EXPECT_EQ(cap.dropCap->lines, 3);
    EXPECT_EQ(cap.dropCap->distance, 100);
    const std::string handle = std::to_string(static_cast<std::int32_t>(cap.Handle()));
    EXPECT_EQ(Render(*doc.Paragraph(0)), "<29:" + handle + ">W<30:" + handle + ">ord<23:2>");
    EXPECT_TRUE(doc.Paragraph(0)->flags & ParFlag::DropCap);
    EXPECT_EQ(Plain(*doc.Paragraph(1)), "x\x02");
    // In a table there is no drop cap.
    EXPECT_EQ(Plain(*Read("{\\rtf1 \\dropcapt1\\intbl W\\par}").doc->Paragraph(0)), "W\x02");
}

TEST(RtfReader, InstalledTextServicesDecidePagesAndMacText) {
    RtfTextServices services;
    services.codePageOfChar = [](char16_t c) -> unsigned { return c >= 0x400 && c < 0x500 ? 1251u : 1252u; };
    services.macRomanToAnsi = [](char* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (bytes[i] == 'a')
                bytes[i] = 'A';
    };
    SetRtfTextServices(services);
    // Without a font of the Cyrillic character set the character keeps its UTF-16 value.
    EXPECT_EQ(Render(*Read("{\\rtf1 \\u1046?\\u233?}").doc->Paragraph(0)), "<24:1046>\xE9");
    EXPECT_EQ(Render(*Read("{\\rtf1 \\mac abc\\'61}").doc->Paragraph(0)), "AbcA");
    // Characters given by their Unicode value are no Mac bytes: they stay as they are.
    EXPECT_EQ(Render(*Read("{\\rtf1 \\mac a\\u97?\\rquote}").doc->Paragraph(0)), "Aa\x92");
    SetRtfTextServices({});
}

// Notes with a mark of their own take no number: the numbered ones around them count on, on
// one line and across lines, in lower-case roman numbers as in automatic numbering.
TEST(RtfReader, CustomMarkNotesLeaveTheNumberingAlone) {
    rtf_testing::FixedFonts fonts;
    const struct { const char* name; const char* body; } cases[] = {
        {"one line", "a\\chftn{\\footnote \\chftn A}b\\chftn{\\footnote \\chftn B}c*{\\footnote * C}"
                     "d\\chftn{\\footnote \\chftn D}\\par"},
        {"a line each", "a\\chftn{\\footnote \\chftn A}\\par b\\chftn{\\footnote \\chftn B}\\par"
                        "c*{\\footnote * C}\\par d\\chftn{\\footnote \\chftn D}\\par"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = Read(std::string("{\\rtf1 \\ftnnrlc ") + c.body + "}");
        ASSERT_TRUE(loaded.ok);
        TDoc& doc = *loaded.doc;
        doc.CompletePagination();
        std::vector<std::u16string> numbers;
        for (int p = doc.GetStoryStart(Story::Main); p <= doc.GetStoryEnd(Story::Main); ++p)
            ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
                if (const TField* mark = FieldFromHandle(value);
                    type == TagType::ObjectStart && mark && mark->kind == FieldKind::NoteReference &&
                    (mark->flags & FieldFlag::AutoNumber))
                    numbers.push_back(mark->numberText);
                return true;
            });
        EXPECT_EQ(numbers, (std::vector<std::u16string>{u"i", u"ii", u"iii"}));
    }
}

TEST(RtfReader, RowsAreBounded) {
    // A row end with no cell at all is passed over.
    const Loaded empty = Read("{\\rtf1 a\\row b}");
    EXPECT_EQ(Render(*empty.doc->Paragraph(0)), "ab");
    std::string rtf = "{\\rtf1 \\trowd\\cellx100 ";
    for (int i = 0; i < kMaxRtfRows + 3; ++i)
        rtf += "\\cell\\row";
    const Loaded many = Read(rtf + "}");
    ASSERT_TRUE(many.ok);
    const int last = many.doc->ParagraphCount() - 1;
    EXPECT_EQ(Plain(*many.doc->Paragraph(last - 2)), "\x04");
    EXPECT_EQ(Plain(*many.doc->Paragraph(last - 1)), "\x02");  // the row end became a paragraph end
}

namespace {
// The text of the first paragraph as the characters it shows, without its end.
std::u16string FirstText(const std::string& rtf) {
    const Loaded loaded = Read(rtf);
    std::u16string text = loaded.doc->Paragraph(0)->WideText();
    if (!text.empty() && text.back() == CharCode::ParagraphEnd)
        text.pop_back();
    return text;
}

const std::string kCjkFonts =
    "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset128 Mincho;}{\\f2\\fcharset129 Batang;}"
    "{\\f3\\fcharset134 SimSun;}{\\f4\\fcharset136 MingLiU;}}";
}  // namespace

TEST(RtfReader, DoubleByteFontsReadLeadAndTrailBytePairs) {
    rtf_testing::FixedFonts fonts;
    const struct { std::string rtf; std::u16string text; } cases[] = {
        {kCjkFonts + "\\f1\\'92\\'86\\'9a\\'a0}", u"\u4E2D\u570B"},
        // 0x96 would be an en dash in a Western font; here it leads a kanji.
        {kCjkFonts + "\\f1 a\\'96\\'7b b}", u"a\u672C b"},
        // A trail byte in the ASCII range may be written as it is, even after a line break.
        {kCjkFonts + "\\f1\\'83\r\nV}", u"\u30B7"},
        {kCjkFonts + "\\f1 \x93\xFA\xB1}", u"\u65E5\uFF71"},  // raw bytes, half-width katakana
        {kCjkFonts + "\\f2\\'c7\\'d1\\f3\\'d6\\'d0\\f4\\'a4\\'a4}", u"\uD55C\u4E2D\u4E2D"},
        {kCjkFonts + "\\f1\\uc2\\u26085\\'93\\'fa x}", u"\u65E5 x"},  // the fallback pair is passed over
        {kCjkFonts + "\\f0\\'92}", u"\u2019"},  // single-byte fonts are unchanged
        // Fonts without a character set of their own follow the document's code page.
        {"{\\rtf1\\ansicpg936{\\fonttbl{\\f0 A;}{\\f1\\fcharset1 B;}{\\f2\\fcharset0 C;}}\\f0\\'d6\\'d0\\f1\\'d6\\'d0\\f2\\'d6}",
         u"\u4E2D\u4E2D\u00D6"},
        {kCjkFonts + "\\f1{\\f0 a}\\'82\\'a0}", u"a\u3042"},  // the page comes back with the group
        {"{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset128 Osaka;}{\\f1\\fcharset78 Hira;}}\\f0\\'82\\'a8\\f1\\'93\\'c7}",
         u"\u304A\u8AAD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstText(c.rtf), c.text) << c.rtf;
}

TEST(RtfReader, BrokenDoubleByteCharactersBecomeTheStandIn) {
    rtf_testing::FixedFonts fonts;
    const struct { std::string rtf; std::u16string text; } cases[] = {
        // A lead byte never pairs across a group or a control word, or survives the end.
        {kCjkFonts + "\\f1{\\'82}A}", u"\u30FBA"},
        {kCjkFonts + "\\f1\\'82\\b A}", u"\u30FBA"},
        {kCjkFonts + "\\f1 x\\'82}", u"x\u30FB"},
        // A trail byte that makes no character with its lead is read on its own.
        {kCjkFonts + "\\f1\\'82\\'30\\'82\\'a0}", u"\u30FB0\u3042"},
        {kCjkFonts + "\\f1\\'85\\'40}", u"\u30FB"},  // well formed, but no character: one stand-in
        {kCjkFonts + "\\f2\\'c7 k}", u"? k"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstText(c.rtf), c.text) << c.rtf;
}

TEST(RtfReader, StringsInDoubleByteFontsUseTheirPage) {
    rtf_testing::FixedFonts fonts;
    const std::string rtf = kCjkFonts + "\\f1{\\*\\bkmkstart \\'82\\'a0}x{\\*\\bkmkend \\'82\\'a0}"
                                        "{\\f0{\\*\\bkmkstart \\'82}y{\\*\\bkmkend \\'82}}}";
    TDoc doc(true);
    OpenContext open(doc, rtf.data(), rtf.size());
    ASSERT_TRUE(ReadRtf(open));
    std::vector<std::u16string> names;
    for (const auto& object : open.objects)
        names.push_back(object->instruction);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"\u3042", u"\u201A"}));
}

// The marks a paste sets on its transfer document decide what the reader may build.
TEST(RtfReader, PasteTargetMarksKeepTextAndDropWhatTheTargetCannotHold) {
    const std::string rtf =
        "{\\rtf1 a{\\footnote \\chftn note}b\\sect c\\par"
        "\\trowd\\cellx1000\\cellx2000\\intbl x\\cell y\\cell\\row"
        "{\\header head}\\pard d\\column e\\page f}";
    const struct { std::vector<int> marks; bool notes, sections, tables, headers; } cases[] = {
        {{}, true, true, true, true},
        {{DocSwitch::FragmentLoad, DocSwitch::ShapesInlineOnly, DocSwitch::NoTables}, false, false, false, false},
        {{DocSwitch::TargetInTable, DocSwitch::NoTables}, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.marks));
        Loaded l;
        for (int mark : c.marks)
            l.doc->SetSwitch(mark, true);
        OpenContext open(*l.doc, rtf.data(), rtf.size());
        ASSERT_TRUE(ReadRtf(open));
        std::string text;
        bool notes = false, sections = false, tables = false, headers = false;
        for (const auto& object : open.objects) {
            notes = notes || object->kind == FieldKind::NoteReference;
            headers = headers || object->kind == FieldKind::HeaderFooter;
        }
        for (int p = 0; p < l.doc->ParagraphCount(); ++p) {
            const std::string plain = Plain(*l.doc->Paragraph(p));
            sections = sections || plain.find('\x03') != std::string::npos;
            tables = tables || l.doc->IsInTable(p) || plain.find('\x04') != std::string::npos;
            if (l.doc->GetStoryOfParagraph(p) == Story::Main)
                text += plain;
        }
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(sections, c.sections);
        EXPECT_EQ(tables, c.tables);
        EXPECT_EQ(headers, c.headers);
        // The body text survives every time.
        for (const char* kept : {"a", "b", "c", "x", "y", "d", "e", "f"})
            EXPECT_NE(text.find(kept), std::string::npos) << kept;
        if (!c.tables) {
            EXPECT_NE(text.find("d\x07" "e"), std::string::npos) << "a column break in a cell target is a line break";
            EXPECT_NE(text.find("e\x07" "f"), std::string::npos) << "so is a page break";
        } else {
            EXPECT_NE(text.find("e\x08" "f"), std::string::npos);
        }
    }
}

// A file that ends before the brace closing the document was cut short: the reading notes it
// for the user, and a whole file, or one with bytes after its end, gives no such note.
TEST(RtfReader, AFileCutShortIsNotedAsSuch) {
    const struct {
        const char* rtf;
        bool cut;
    } cases[] = {
        {"{\\rtf1 Whole.\\par}", false},
        {"{\\rtf1 Whole.\\par}\r\n\r\n", false},
        {"{\\rtf1 Cut {\\b inside", true},
        {"{\\rtf1 Cut after a group {\\b bold} and", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        TDoc doc(true);
        OpenContext open(doc, c.rtf, std::strlen(c.rtf));
        ReadRtf(open);
        ASSERT_EQ(open.changes.size(), c.cut ? 1u : 0u);
        if (c.cut)
            EXPECT_NE(open.changes[0].find(u"cut short"), std::u16string::npos);
    }
}
