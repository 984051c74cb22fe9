// Word binary property modifiers: sprm lengths of both generations, the walkers, and what the
// paragraph, table, character, section and picture sprms set, from small hand-built grpprls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/OpenContext.h"
#include "formats/winword/WordRead.h"
#include "formats/winword/WordSprms.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/Styles.h"
#include "model/TabStops.h"

using namespace formats;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The fixture gives each test a new in-memory document, an open context on it and a Word read
// context, since GoogleTest builds a fresh fixture object per test. Two helpers run a byte string
// through the apply functions and hand back what was staged. The read context carries state from
// one call to the next, such as the generation flag, the font map, open fields and piece settings,
// so within one test the order of the calls matters.
class WordSprms : public ::testing::Test {
protected:
    // Declaration order is construction order: open takes doc and context takes open, so these
    // three members must stay in this sequence.
    model::TDoc doc{true};
    files::OpenContext open{doc, "", 0};
    WordReadContext context{open};

    // The default mode, Style, reads sprms from the first byte. With PapMode::Paragraph the first
    // two bytes are a little-endian style number and the sprms begin after them, so {7, 0} means
    // style 7 with no sprms. The generation flag stays in the context after the call.
    PapStaging Paragraph(const Bytes& sprms, bool word97 = true, PapMode mode = PapMode::Style) {
        context.word97 = word97;
        PapStaging staging;
        ApplyPapSprms(sprms.data(), sprms.size(), staging, mode, context);
        return staging;
    }
    // Like Paragraph, this leaves word97 set to its own argument, so a test that then calls an
    // apply function directly has to set the flag again itself.
    ChpStaging Character(const Bytes& sprms, bool word97 = true) {
        context.word97 = word97;
        ChpStaging staging;
        ApplyChpSprms(sprms.data(), sprms.size(), staging, context);
        return staging;
    }
};

// Attributes read this way are either kUnset, when no sprm touched them, or the staged value. For
// Tabs, Borders and List that value is an index or handle to be looked up elsewhere.
std::int32_t Attr(const PapStaging& s, int n) { return model::GetParFormatAttr(s.par, n); }

TEST_F(WordSprms, LengthsOfBothGenerations) {
    // A Word 97 code is two bytes, low byte first, and its top three bits give the operand size:
    // 0x35, 0x08 is 0x0835, whose top bits are 0, so one operand byte and length 3. A Word 6 code
    // is a single byte without such bits, so its length depends on the code: 20 takes four operand
    // bytes and gives 5.
    struct Row {
        const char* name;
        bool word97;
        Bytes sprm;
        // This counts the code, any count bytes and the operand. For 0xD608 the 16-bit count is
        // one more than the bytes after it, so 0x012C gives 2 + 2 + 299 = 303, which is 0x12C + 3.
        // Word 6 code 188 follows the same rule with a one-byte code, hence count + 2.
        std::size_t length;
    } rows[] = {
        {"spra 0", true, {0x35, 0x08, 1}, 3},
        {"spra 1", true, {0x00, 0x26, 1}, 3},
        {"spra 2", true, {0x43, 0x4A, 0, 0}, 4},
        {"spra 3", true, {0x12, 0x64, 0, 0, 0, 0}, 6},
        {"spra 4", true, {0x0E, 0x84, 0, 0}, 4},
        {"spra 5", true, {0x13, 0xA4, 0, 0}, 4},
        {"spra 6, one-byte count", true, {0x4D, 0xC6, 10}, 13},
        {"spra 7", true, {0x03, 0xF2, 0, 0, 0}, 5},
        {"tab changes, plain count", true, {0x15, 0xC6, 5}, 8},
        // Count 255: 4 x 2 deletions + 3 x 1 addition + 3.
        {"tab changes, count 255", true, {0x15, 0xC6, 255, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 2 + 14},
        {"table definition, 16-bit count", true, {0x08, 0xD6, 0x2C, 0x01}, 0x12C + 3},
        {"Word 6 code 20", false, {20}, 5},
        {"Word 6 code 187", false, {187}, 13},
        {"Word 6 variable", false, {68, 4}, 6},
        {"Word 6 code 188", false, {188, 0x10, 0x00}, 0x10 + 2},
        {"Word 6 code 190", false, {190, 0x05, 0x01}, 0x105 + 2},
        {"Word 6 tab changes", false, {23, 3}, 5},
        {"Word 6 undescribed code", false, {60}, 1},
        {"Word 6 unlisted high code", false, {250}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same first byte means different things in the two generations, so the flag has to be
        // set before each length is asked for.
        context.word97 = row.word97;
        // The limit passed is 1000 and not the size of the row, because several rows declare more
        // bytes than they spell out, such as 303 for the table definition.
        EXPECT_EQ(SprmLength(row.sprm.data(), 1000, context), row.length);
    }
    // A sprm that needs more than the buffer holds answers a length past it.
    context.word97 = true;
    // 40 deletions at four bytes each would need 160 bytes, but the buffer ends right after the
    // deletion count.
    const Bytes cut{0x15, 0xC6, 255, 40};
    EXPECT_GT(SprmLength(cut.data(), cut.size(), context), cut.size());
}

TEST_F(WordSprms, WalkersStopAtTheEnd) {
    auto count = [&](const Bytes& grpprl, bool word97) {
        context.word97 = word97;
        int n = 0;
        // The generation goes in twice, through the context for the lengths and as an argument for
        // the walk. Both come from one parameter, so they cannot disagree.
        WalkSprms(grpprl.data(), grpprl.size(), context, word97, [&](const std::uint8_t*, std::size_t) { ++n; });
        return n;
    };
    EXPECT_EQ(count({0x35, 0x08, 1, 0x36}, true), 1);           // odd length: the last byte is no code
    EXPECT_EQ(count({0x35, 0x08, 1, 0x36, 0x08, 1}, true), 2);
    // 0x4A43 needs four bytes and three are there, so the callback is not called even once: a cut
    // sprm is dropped whole instead of being handed over short.
    EXPECT_EQ(count({0x43, 0x4A, 24}, true), 0);                // crosses the end
    EXPECT_EQ(count({85, 1, 86}, false), 1);                    // Word 6 walks to the last byte
    EXPECT_EQ(count({85, 1, 86, 1}, false), 2);
}

TEST_F(WordSprms, ParagraphAndTableSprms) {
    struct Row {
        const char* name;
        Bytes sprms;
        bool word97;
        // Each check receives the staging after the whole byte string has been applied, so a row
        // can put several sprms in sequence and test what they give together.
        std::function<void(const PapStaging&)> check;
    } rows[] = {
        {"sprmPJc 4 gives left", {0x03, 0x24, 4}, true, [](auto& s) { EXPECT_EQ(Attr(s, model::ParAttr::Alignment), 0); }},
        {"sprmTDxaAbs -8: a positioned table on the right", {0x00, 0x54, 0, 0, 0x0E, 0x94, 0xF8, 0xFF}, true,
         [](auto& s) {
             // The operand 0xF8, 0xFF is -8 as a signed 16-bit number. It is a code for a side and
             // not a distance, so it sets rowSide and leaves the alignment 0 from the sprm before
             // it.
             EXPECT_EQ(s.rowAlign, 0);
             EXPECT_EQ(s.rowSide, 2);
         }},
        {"sprmTDxaAbs 1440 is a measured place, no side", {0x0E, 0x94, 0xA0, 0x05}, true,
         [](auto& s) { EXPECT_EQ(s.rowSide, kUnset); }},
        {"sprmPJc 2", {0x03, 0x24, 2}, true, [](auto& s) { EXPECT_EQ(Attr(s, model::ParAttr::Alignment), 2); }},
        {"toggle 129 kept as 127", {0x05, 0x24, 129}, true,
         [](auto& s) { EXPECT_EQ(Attr(s, model::ParAttr::KeepTogether), 127); }},
        {"automatic space before", {0x5B, 0x24, 1}, true,
         [](auto& s) { EXPECT_EQ(Attr(s, model::ParAttr::SpaceBefore), -20); }},
        {"automatic space before cleared", {0x5B, 0x24, 1, 0x5B, 0x24, 0}, true,
         [](auto& s) { EXPECT_EQ(Attr(s, model::ParAttr::SpaceBefore), 0); }},
        {"sprmPIlvl 9 gives 0", {0x0A, 0x26, 9}, true, [](auto& s) { EXPECT_EQ(Attr(s, model::ParAttr::ListLevel), 0); }},
        {"sprmPIlvl 3", {0x0A, 0x26, 3}, true, [](auto& s) { EXPECT_EQ(Attr(s, model::ParAttr::ListLevel), 3); }},
        {"indents and line spacing", {0x0F, 0x84, 0xD0, 0x02, 0x11, 0x84, 0x98, 0xFE, 0x12, 0x64, 0x68, 0x01, 1, 0}, true,
         [](auto& s) {
             // The operands are signed words, low byte first: 0x02D0 is 720 and 0xFE98 is -360.
             // The line spacing sprm holds two words, the amount 0x0168 = 360 and the multiple
             // flag 1.
             EXPECT_EQ(Attr(s, model::ParAttr::LeftIndent), 720);
             EXPECT_EQ(Attr(s, model::ParAttr::FirstIndent), -360);
             EXPECT_EQ(Attr(s, model::ParAttr::LineSpacing), 360);
             EXPECT_EQ(Attr(s, model::ParAttr::LineSpacingMultiple), 1);
         }},
        {"Word 6 right indent and numbering level", {16, 0x40, 0x01, 13, 3}, false,
         [](auto& s) {
             EXPECT_EQ(Attr(s, model::ParAttr::RightIndent), 320);
             // The operand counts levels from one and the attribute from zero, so 3 is stored as
             // 2.
             EXPECT_EQ(Attr(s, model::ParAttr::ListLevel), 2);
         }},
        {"sprmTCellBrcType 200 gives style 1",
         {0x08, 0xD6, 6, 0, 1, 0, 0, 0x40, 0x06, 0x62, 0xD6, 4, 200, 3, 0, 28}, true,
         [](auto& s) {
             // The table definition comes first and gives one cell. The four type bytes then stand
             // for top, left, bottom and right: 200 and 28 both fall back to style 1, while 3 is
             // kept.
             EXPECT_EQ(s.cells[0].borders[Side::Top].style, 1);
             EXPECT_EQ(s.cells[0].borders[Side::Left].style, 3);
             EXPECT_EQ(s.cells[0].borders[Side::Right].style, 1);
         }},
        {"sprmTDefTable with fewer TCs than cells",
         // Two cells, edges 0, 1000, 2000, one TC: merged-with-above, vertical alignment 2.
         {0x08, 0xD6, 28, 0, 2, 0, 0, 0xE8, 0x03, 0xD0, 0x07, 0x20 | 0x00, 0x01, 0, 0, 0x08, 0, 1, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0},
         true,
         [](auto& s) {
             EXPECT_EQ(s.cellCount, 2);
             EXPECT_EQ(s.edges[2], 2000);
             // The flag word of the TC is 0x0120. Bit 5 (0x20) is the merge with the cell above,
             // and bits 7 and 8 hold the vertical alignment: 0x100 >> 7 = 2.
             EXPECT_EQ(s.cells[0].mergedAbove, 1);
             EXPECT_EQ(s.cells[0].verticalAlign, 2);
             EXPECT_EQ(s.cells[0].borders[Side::Top].width, 20);
             // A cell without a TC keeps kUnset rather than zero, so it can still be told from a
             // cell whose values were given as zero.
             EXPECT_EQ(s.cells[1].borders[Side::Top].style, kUnset);
             EXPECT_EQ(s.cells[1].mergedAbove, kUnset);
         }},
        {"sprmTDefTable of 200 cells is cut to 63", [] {
             // The two count bytes start as zero because the size is known only after the edges
             // are added. 200 cells need 201 edges, and edge i is simply i.
             Bytes b{0x08, 0xD6, 0, 0, 200};
             for (int i = 0; i <= 200; ++i)
                 b.insert(b.end(), {static_cast<std::uint8_t>(i), 0});
             // The buffer is 5 + 402 = 407 bytes long, so the count is 404 = 0x194, stored as 0x94
             // and 0x01. It follows the count + 3 rule for the length of this sprm.
             b[2] = static_cast<std::uint8_t>((b.size() - 3) & 0xFF);
             b[3] = static_cast<std::uint8_t>((b.size() - 3) >> 8);
             return b;
         }(), true, [](auto& s) {
             EXPECT_EQ(s.cellCount, 63);
             // 63 cells have 64 edges, so index 63 is the closing edge of the last cell kept, and
             // its value shows that the edges were cut and not shifted.
             EXPECT_EQ(s.edges[63], 63);
         }},
        {"sprmTVertMerge 3 sets both flags", {0x2B, 0xD6, 2, 5, 3}, true,
         [](auto& s) {
             // No table definition precedes this sprm: cell 5 takes the flags although no cell
             // count has been staged.
             EXPECT_EQ(s.cells[5].mergedAbove, 1);
             EXPECT_EQ(s.cells[5].mergeRestart, 1);
         }},
        {"sprmTVertMerge past the cells changes nothing", {0x2B, 0xD6, 2, 200, 3}, true,
         [](auto& s) { EXPECT_EQ(s.cells[62].mergedAbove, kUnset); }},
        {"sprmTVertAlign and padding cut to the cells", {0x2C, 0xD6, 3, 60, 255, 1, 0x32, 0xD6, 6, 61, 255, 0x3, 3, 0x64, 0},
         true,
         [](auto& s) {
             // The operand names cells 60 up to 255. Cell 59 lies before the range, and cell 62 is
             // the last one there is, so these two checks cover both ends of the cut.
             EXPECT_EQ(s.cells[59].verticalAlign, kUnset);
             EXPECT_EQ(s.cells[62].verticalAlign, 1);
             EXPECT_EQ(s.cellPadding[62][0], 100);  // left
             EXPECT_EQ(s.cellPadding[62][1], 100);  // top
             // The side mask 0x3 picks two sides, so the remaining ones must stay kUnset even
             // though the same width of 100 is at hand.
             EXPECT_EQ(s.cellPadding[62][2], kUnset);
         }},
        {"insert, delete and widen cells",
         // Cells at 0-100-200; insert 2 of 50 at 1; delete cell 0; widen the new first cell to 80.
         {0x08, 0xD6, 8, 0, 2, 0, 0, 100, 0, 200, 0, 0x21, 0x76, 1, 2, 50, 0, 0x22, 0x56, 0, 1, 0x23, 0x76, 0, 1, 80, 0},
         true,
         [](auto& s) {
             // The edges go from 0, 100, 200 to 0, 100, 150, 200, 300 after the insert, then to 0,
             // 50, 100, 200 once cell 0 is gone. Widening the first cell from 50 to 80 moves every
             // later edge by 30, which gives 0, 80, 130, 230.
             ASSERT_EQ(s.cellCount, 3);
             EXPECT_EQ(s.edges[0], 0);
             EXPECT_EQ(s.edges[1], 80);
             EXPECT_EQ(s.edges[2], 130);
             EXPECT_EQ(s.edges[3], 230);
         }},
        {"gap and left edge", {0x08, 0xD6, 6, 0, 1, 0, 0, 100, 0, 0x02, 0x96, 10, 0, 0x01, 0x96, 50, 0}, true,
         [](auto& s) {
             EXPECT_EQ(s.gapHalf, 10);
             // Edge 0 ends at 50 - 10 = 40 while edge 1 ends at 100 + 50 = 150. The half gap thus
             // moves the outer left edge alone, and the left-edge sprm moves the whole row.
             EXPECT_EQ(s.edges[0], 40);
             EXPECT_EQ(s.edges[1], 150);
         }},
        {"table width in fiftieths only", {0x14, 0xF6, 2, 0x88, 0x13, 0x14, 0xF6, 3, 1, 1}, true,
         [](auto& s) { EXPECT_EQ(s.tableWidth, 0); }},
        {"cell shading from old SHDs", {0x09, 0xD6, 4, 0x02 | (1 << 10) & 0xFF, (1 << 10) >> 8, 3 << 5, 0}, true,
         [](auto& s) {
             // The first SHD is the word 0x0402: foreground 2 in the low five bits and pattern 1
             // from bit 10 up, so the solid foreground colour is taken. The second is 3 << 5,
             // background 3 with pattern 0, so the background is taken. In the row, & binds
             // tighter than |, which makes the first byte 0x02.
             EXPECT_EQ(s.cellShading[0], static_cast<std::int32_t>(WordIcoColor(2)));
             EXPECT_EQ(s.cellShading[1], static_cast<std::int32_t>(WordIcoColor(3)));
         }},
        // Shading is taken only with an automatic foreground and no pattern.
        {"Word 97 paragraph shading", {0x4D, 0xC6, 10, 0, 0, 0, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0}, true,
         [](auto& s) { EXPECT_EQ(Attr(s, model::ParAttr::Shading), 0x00FF00); }},
        {"Word 97 patterned shading ignored", {0x4D, 0xC6, 10, 0, 0, 0, 0xFF, 0x00, 0xFF, 0x00, 0x00, 2, 0}, true,
         [](auto& s) { EXPECT_EQ(Attr(s, model::ParAttr::Shading), kUnset); }},
        {"Word 6 paragraph shading", {47, 6 << 5, 0}, false,
         [](auto& s) { EXPECT_EQ(Attr(s, model::ParAttr::Shading), 0x0000FF); }},
        {"Word 6 shading with a foreground ignored", {47, 6 << 5 | 1, 0}, false,
         [](auto& s) { EXPECT_EQ(Attr(s, model::ParAttr::Shading), kUnset); }},
        {"table borders of both widths",
         // Six BRC80s (the fifth, inside horizontal, is 1 pt single), then an 8-byte top border.
         {0x05, 0xD6, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0,
          0x13, 0xD6, 8, 0x11, 0x22, 0x33, 0, 4, 3, 0, 0},
         true,
         [](auto& s) {
             // The later sprm carries just one 8-byte border and replaces the top one, so entry 4
             // from the first sprm has to survive. Its width byte 8 is in eighths of a point: 8 /
             // 8 = 1 pt = 20 twips.
             EXPECT_EQ(s.tableBorders[4].width, 20);
             EXPECT_EQ(s.tableBorders[4].style, 1);
             EXPECT_EQ(s.tableBorders[0].style, 3);
             EXPECT_EQ(s.tableBorders[0].color, 0x332211u);
         }},
        {"Word 6 table borders", {187, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2 | 1 << 3, 0}, false,
         [](auto& s) {
             // The twelve operand bytes are six 2-byte borders and the last one is 2 | 1 << 3 =
             // 0x0A: width code 2 in the low three bits gives 30, and line type 1 sits in the two
             // bits above.
             EXPECT_EQ(s.tableBorders[5].width, 30);
             EXPECT_EQ(s.tableBorders[5].style, 1);
         }},
        {"cell and table shading from new SHDs and border colours",
         // Cell 0 solid red foreground, cell 1 clear with a green background; table shading grey.
         {0x12, 0xD6, 20, 0xFF, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0,
          0x60, 0xD6, 10, 0, 0, 0, 0xFF, 0x80, 0x80, 0x80, 0, 0, 0,
          0x1D, 0xD6, 8, 0x01, 0x02, 0x03, 0, 0x04, 0x05, 0x06, 0},
         true,
         [](auto& s) {
             // Each SHD here has ten bytes: a foreground, a background and a pattern word. Pattern
             // 1 takes the foreground, pattern 0 the background.
             EXPECT_EQ(s.cellShading[0], 0x0000FF);
             EXPECT_EQ(s.cellShading[1], 0x00FF00);
             EXPECT_EQ(s.tableShading, 0x808080);
             // The border colour sprm holds one four-byte colour per cell for a single side. The
             // second colour, bytes 4, 5, 6, goes to cell 1, and red is the lowest byte, hence
             // 0x060504.
             EXPECT_EQ(s.cells[1].borders[Side::Right].color, 0x060504u);
             EXPECT_EQ(s.cells[0].borders[Side::Top].color, static_cast<COLORREF>(kUnset));
         }},
        {"row values", {0x00, 0x54, 1, 0, 0x03, 0x34, 1, 0x04, 0x34, 1, 0x07, 0x94, 0x10, 0xFF, 0x17, 0x24, 1,
                        0x2C, 0x44, 0x02, 0x01, 0x2F, 0x84, 0x90, 0x00},
         true,
         [](auto& s) {
             EXPECT_EQ(s.rowAlign, 1);
             EXPECT_EQ(s.cantSplit, 1);
             EXPECT_EQ(s.headerRow, 1);
             // 0xFF10 is -240, and the sign has to be kept: in Word a negative row height is an
             // exact height and a positive one a minimum.
             EXPECT_EQ(s.rowHeight, -240);
             EXPECT_EQ(s.rowEnd, 1);
             EXPECT_EQ(s.dropCap, 0x0102);
             EXPECT_EQ(s.dropCapDistance, 144);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row gets a new staging but shares the document and the context, so a row that
        // needs a table definition must carry it in its own bytes.
        row.check(Paragraph(row.sprms, row.word97));
    }
}

TEST_F(WordSprms, BorderOperands) {
    struct Row {
        const char* name;
        model::Border border;
        std::int32_t width, style;
        COLORREF color;
        std::int32_t spacing;
    };
    // The bytes are width, line type, colour index and spacing. Width 8 is 1 pt = 20 twips, colour
    // 6 is red, and a spacing of 4 points is 80 twips.
    const std::uint8_t brc80[] = {8, 3, 6, 4};
    const std::uint8_t ones[] = {0xFF, 0xFF, 0xFF, 0xFF};
    const std::uint8_t zero[] = {0, 0, 0, 0};
    // The longer form starts with a four-byte colour. Then width 4 gives half a point = 10 twips,
    // type 40 lies above 27 and falls back to 1, and a spacing of 2 points is 40 twips.
    const std::uint8_t brc[] = {0x11, 0x22, 0x33, 0x00, 4, 40, 2, 0};
    // A Word 6 border packs everything into 16 bits: width code in bits 0 to 2, type in bits 3 and
    // 4, colour index from bit 6, spacing from bit 11. So 7 | 1 << 6 | 2 << 11 has colour 1
    // (black) and 2 points = 40 twips. Codes 6 and 7 are not widths but line styles, both 15 wide,
    // and colour index 0 is automatic.
    const Row rows[] = {
        {"BRC80", DecodeBrc80(brc80), 20, 3, 0x0000FF, 80},
        {"BRC80 all ones", DecodeBrc80(ones), 0, 255, model::kAutoColor, 0},
        // Line type 0 draws no line: it reads as no border, as the nil form does.
        {"BRC80 zero", DecodeBrc80(zero), 0, 255, model::kAutoColor, 0},
        {"8-byte BRC, type above 27", DecodeBrc(brc), 10, 1, 0x332211, 40},
        {"Word 6 code 7", DecodeBrc6(7 | 1 << 6 | 2 << 11), 15, 22, 0x000000, 40},
        {"Word 6 code 6", DecodeBrc6(6), 15, 6, model::kAutoColor, 0},
        {"Word 6 code 2 type 1", DecodeBrc6(2 | 1 << 3), 30, 1, model::kAutoColor, 0},
        {"Word 6 all ones", DecodeBrc6(0xFFFF), 0, 255, model::kAutoColor, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.border.width, row.width);
        EXPECT_EQ(row.border.style, row.style);
        EXPECT_EQ(row.border.color, row.color);
        EXPECT_EQ(row.border.spacing, row.spacing);
    }
}

TEST_F(WordSprms, ParagraphBorderSetLooksAtEveryBorder) {
    // Only a bottom border: the other four are none.
    PapStaging s = Paragraph({0x26, 0x64, 8, 1, 0, 0});
    // The attribute holds an index into a shared store of border sets, where 0 means that the
    // paragraph has no borders. This is why the set is fetched before any single border can be
    // tested.
    const std::int32_t index = Attr(s, model::ParAttr::Borders);
    ASSERT_GT(index, 0);
    const model::BorderSet set = model::GetBorderSet(index);
    EXPECT_EQ(set.bottom.style, 1);
    for (const model::Border* none : {&set.left, &set.top, &set.right, &set.between})
        EXPECT_EQ(none->style, model::kBorderNone);
    // An explicit zero left border beside a real bottom border keeps the bottom border.
    s = Paragraph({0x25, 0x64, 0, 0, 0, 0, 0x26, 0x64, 8, 1, 0, 0});
    // The empty left border comes before the real one, so a decision made from the first border
    // found would lose the bottom border.
    ASSERT_GT(Attr(s, model::ParAttr::Borders), 0);
    EXPECT_EQ(model::GetBorderSet(Attr(s, model::ParAttr::Borders)).bottom.style, 1);
    // Only empty borders: no border set.
    EXPECT_EQ(Attr(Paragraph({0x25, 0x64, 0, 0, 0, 0}), model::ParAttr::Borders), 0);
}

TEST_F(WordSprms, TabChanges) {
    // Add 720 left, 1440 right with dots, and a bar tab that is not added.
    PapStaging s = Paragraph({0x0D, 0xC6, 11, 0, 3, 0xD0, 0x02, 0xA0, 0x05, 0x40, 0x06, 0x00, 0x02 | 1 << 3, 6});
    // The attribute is a handle into the shared tab manager. The pointer must be checked before
    // use, and so must the count before stops are read by index.
    const model::TTabTable* tabs = model::TabManager().GetTabTable(Attr(s, model::ParAttr::Tabs));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->Count(), 2);
    // The descriptor 0x02 | 1 << 3 is 0x0A: the low three bits are the alignment, 2, and the next
    // three the leader, 1.
    EXPECT_EQ(model::UnpackTabStop(tabs->Stop(1)).alignment, 2);
    EXPECT_EQ(model::UnpackTabStop(tabs->Stop(1)).leader, 1);
    // With tolerances, starting from the staged table: 1440 ± 100 goes, 2000 is added.
    context.word97 = true;
    // The deletion is at 0x05B0 = 1456 with a tolerance of 100, so it covers 1356 to 1556. The
    // stop at 1440 is removed without being an exact match, and 720 lies outside the range.
    const Bytes remove{0x15, 0xC6, 9, 1, 0xB0, 0x05, 100, 0, 1, 0xD0, 0x07, 0};
    // The staging of the first call is passed on instead of a new one, because the changes must
    // build on the tabs already staged there.
    ApplyPapSprms(remove.data(), remove.size(), s, PapMode::Piece, context);
    // The handle is read again after the second sprm, since the changed stops may be in another
    // table than the one the earlier pointer refers to.
    tabs = model::TabManager().GetTabTable(Attr(s, model::ParAttr::Tabs));
    ASSERT_EQ(tabs->Count(), 2);
    EXPECT_EQ(model::UnpackTabStop(tabs->Stop(0)).position, 720);
    EXPECT_EQ(model::UnpackTabStop(tabs->Stop(1)).position, 2000);
}

TEST_F(WordSprms, Word6NumberingAndListOverrides) {
    // ANLD: arabic (0), one character before, one after, bold set, start 3, text "(" ")".
    const Bytes anld = [] {
        Bytes b{12, 22, 0, 1, 1, 0x10, 0x08, 0, 0, 0, 0, 0, 3, 0};
        // The fixed part of an ANLD is 20 bytes and its text follows directly. With the code and
        // count bytes before it the text starts at index 22, so the padding has to be added before
        // the brackets.
        b.resize(2 + 20, 0);
        b.insert(b.end(), {'(', ')'});
        // The count leaves out the code and itself: 24 - 2 = 22, made of the 20 fixed bytes and
        // two characters.
        b[1] = static_cast<std::uint8_t>(b.size() - 2);
        return b;
    }();
    PapStaging s = Paragraph(anld, false);
    ASSERT_EQ(doc.lists.size(), 1u);
    // The ANLD creates a list in the document as a side effect, and the paragraph attribute merely
    // refers to it by handle.
    const model::TListLevel& level = doc.lists[0]->levels[0];  // level still unset: level 0
    EXPECT_EQ(level.textBefore, u"(");
    EXPECT_EQ(level.textAfter, u")");
    EXPECT_EQ(level.start, 3);
    EXPECT_EQ(level.charFormat[model::CharSlot::Bold], 1);
    EXPECT_EQ(static_cast<std::uint32_t>(Attr(s, model::ParAttr::List)), doc.lists[0]->Handle());

    // A text count past the operand is cut to it.
    Bytes longText = anld;
    // Index 3 is the length of the text before the number. 200 characters are asked for and two
    // are there, so both brackets land in textBefore.
    longText[3] = 200;
    Paragraph(longText, false);
    EXPECT_EQ(doc.lists.back()->levels[0].textBefore, u"()");

    // After sprmPNLvlAnm 12 an ANLD is ignored, in later grpprls too, until the next level.
    const std::size_t lists = doc.lists.size();
    // The effect of 12 outlives this staging because it is kept in the context, which the next
    // call shares. The list count is therefore compared across separate calls.
    Paragraph({13, 12}, false);
    Paragraph(anld, false);
    EXPECT_EQ(doc.lists.size(), lists);
    // A level other than 12 lifts the block, and the same ANLD adds exactly one list again.
    Paragraph({13, 1}, false);
    Paragraph(anld, false);
    EXPECT_EQ(doc.lists.size(), lists + 1);

    // List overrides: ilfo 0 is no list (it takes a paragraph out of its style's list), an
    // unknown one changes nothing; a known one copies the level.
    auto list = std::make_unique<model::TAutoList>();
    // The stored number is one less than the operand that finds it: operand 5 matches 4, which
    // leaves operand 0 free to mean no list.
    list->overrideNumbers.push_back(4);
    // Everything starts as mixed, so the left indent set next is the one attribute the level has
    // to give to the paragraph.
    list->levels[0].parFormat = model::AllMixedParFormat();
    model::SetParFormatAttr(list->levels[0].parFormat, model::ParAttr::LeftIndent, 360);
    // The handle must be read before the list is moved into the document, as the local pointer is
    // empty afterwards.
    const std::uint32_t handle = list->Handle();
    doc.lists.push_back(std::move(list));
    EXPECT_EQ(Attr(Paragraph({0x0B, 0x46, 0, 0}), model::ParAttr::List), 0);
    EXPECT_EQ(Attr(Paragraph({0x0B, 0x46, 9, 0}), model::ParAttr::List), kUnset);
    s = Paragraph({0x0B, 0x46, 5, 0});
    EXPECT_EQ(static_cast<std::uint32_t>(Attr(s, model::ParAttr::List)), handle);
    EXPECT_EQ(Attr(s, model::ParAttr::LeftIndent), 360);
}

TEST_F(WordSprms, HugePapxNeedsItsDataAndCannotNameItself) {
    // Without a data stream the read fails.
    EXPECT_THROW(Paragraph({0x45, 0x66, 0, 0, 0, 0}), WordReadError);
    // Inside a huge PAPX, another one is ignored (the data stream is never reached).
    context.sprms.inHugePapx = true;
    // Ignoring the sprm skips just its own six bytes: the alignment sprm behind it is still
    // applied.
    EXPECT_EQ(Attr(Paragraph({0x45, 0x66, 0, 0, 0, 0, 0x03, 0x24, 1}), model::ParAttr::Alignment), 1);
    context.sprms.inHugePapx = false;
}

TEST_F(WordSprms, CharacterSprms) {
    namespace C = model::CharSlot;
    struct Row {
        const char* name;
        Bytes sprms;
        bool word97;
        // The slot is where the result is expected, which need not match the kind of sprm:
        // highlight and character shading both end up in BackColor.
        int slot;
        // Some values are converted and not copied. A position of -7 half-points gives -3, so the
        // division cuts toward zero, and the primary language 9 becomes the full identifier 1033.
        // Scales of 0 and 0x02BC = 700 are refused, while 0x0258 = 600 still passes.
        std::int32_t value;
    } rows[] = {
        {"bold 129 twice is unset", {0x35, 0x08, 129, 0x35, 0x08, 129}, true, C::Bold, kUnset},
        {"bold 129", {0x35, 0x08, 129}, true, C::Bold, 129},
        {"scale 0 ignored", {0x52, 0x48, 0, 0}, true, C::HorzScale, kUnset},
        {"scale 700 ignored", {0x52, 0x48, 0xBC, 0x02}, true, C::HorzScale, kUnset},
        {"scale 600 kept", {0x52, 0x48, 0x58, 0x02}, true, C::HorzScale, 600},
        {"underline 5 becomes single", {0x3E, 0x2A, 5}, true, C::Underline, 1},
        {"underline 3 kept", {0x3E, 0x2A, 3}, true, C::Underline, 3},
        {"language 9", {0x6D, 0x48, 9, 0}, true, C::Language, 1033},
        {"Word 6 language 9", {97, 9, 0}, false, C::Language, 1033},
        {"position -7 half-points", {0x45, 0x48, 0xF9, 0xFF}, true, C::VertPos, -3},
        {"Word 6 position -7", {101, 0xF9}, false, C::VertPos, -3},
        {"ico 17 automatic", {0x42, 0x2A, 17}, true, C::TextColor, static_cast<std::int32_t>(model::kAutoColor)},
        {"ico 6 red", {0x42, 0x2A, 6}, true, C::TextColor, 0x0000FF},
        {"highlight low bits", {0x0C, 0x2A, 0x20 | 7}, true, C::BackColor, 0x00FFFF},
        {"size", {0x43, 0x4A, 24, 0}, true, C::Size, 24},
        {"font outside the map", {0x4F, 0x4A, 5, 0}, true, C::Font, model::DefaultCharFormat()[C::Font]},
        {"Word 6 bold", {85, 1}, false, C::Bold, 1},
        {"colour as COLORREF", {0x70, 0x68, 0x11, 0x22, 0x33, 0}, true, C::TextColor, 0x332211},
        {"underline colour", {0x77, 0x68, 1, 2, 3, 0}, true, C::UnderlineColor, 0x030201},
        {"shading with an automatic foreground", {0x71, 0xCA, 10, 0, 0, 0, 0xFF, 0x44, 0x55, 0x66, 0, 0, 0}, true,
         C::BackColor, 0x665544},
        {"patterned shading ignored", {0x71, 0xCA, 10, 0, 0, 0, 0xFF, 0x44, 0x55, 0x66, 0, 1, 0}, true, C::BackColor,
         kUnset},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Character(row.sprms, row.word97).format[row.slot], row.value);
    }
    // Symbols and picture locations set the special-character flag.
    context.fontMap = {7, 8};
    ChpStaging s = Character({0x09, 0x6A, 1, 0, 0x41, 0xF0});
    EXPECT_EQ(s.symbol, 1 + 0xF041 * 65536);
    EXPECT_EQ(s.format[C::Font], 8);
    EXPECT_EQ(s.special, 1);
    s = Character({74, 3, 0, 0, 0x41}, false);
    // The symbol packs two values: the font number of the file, here 0, in the low half and the
    // character in the high half. The mapped font goes to the Font slot separately.
    EXPECT_EQ(s.symbol, 0x41 * 65536);
    EXPECT_EQ(s.format[C::Font], 7);
    s = Character({0x03, 0x6A, 0x10, 0x20, 0, 0});
    // The operand is a 32-bit offset, low byte first: 0x10, 0x20, 0, 0 is 0x2010.
    EXPECT_EQ(s.pictureLocation, 0x2010);
    EXPECT_EQ(s.special, 1);
}

TEST_F(WordSprms, CharacterStyles) {
    // Without character styles nothing happens.
    EXPECT_EQ(Character({0x30, 0x4A, 3, 0}).format[model::CharSlot::CharStyle], kUnset);
    auto style = std::make_unique<model::TStyle>(&open.characterStyles);
    // Clearing first leaves every attribute unset, so the style supplies italic and nothing else.
    // Without it the Bold check below would not show that a style passes on just what it sets.
    model::ClearCharAttrs(style->format);
    style->format[model::CharSlot::Italic] = 1;
    // The sprm operand is matched against this number from the file and not against the position
    // in the list.
    style->importId = 3;
    open.characterStyles.Add(std::move(style));
    const ChpStaging s = Character({0x30, 0x4A, 3, 0});
    EXPECT_EQ(s.format[model::CharSlot::Italic], 1);
    EXPECT_EQ(s.format[model::CharSlot::Bold], kUnset);
    EXPECT_EQ(s.format[model::CharSlot::CharStyle], 3);
}

// A paragraph's leading istd picks the last style with that number (none: style 0) and starts
// from its format; sprmPInTable marks the read for the table fix-up unless the target takes no
// tables.
TEST_F(WordSprms, ParagraphStartsFromItsStyleAndMarksTables) {
    model::TStyleList& styles = *doc.styleList;
    // The returned value is the style's place in the list, which is what the Style attribute
    // stores, while importId is the number used in the file.
    auto add = [&](std::int32_t importId, std::int32_t alignment) {
        auto style = std::make_unique<model::TStyle>(&styles);
        model::ClearCharAttrs(style->format);
        style->parFormat = model::AllMixedParFormat();
        model::SetParFormatAttr(style->parFormat, model::ParAttr::Alignment, alignment);
        style->importId = importId;
        return styles.Add(std::move(style));
    };
    // Two styles share the number 7 with different alignments, so both the index and the alignment
    // show which one was picked.
    add(7, 1);
    const std::int32_t last = add(7, 2);
    PapStaging s = Paragraph({7, 0}, true, PapMode::Paragraph);
    EXPECT_EQ(Attr(s, model::ParAttr::Style), last);
    EXPECT_EQ(Attr(s, model::ParAttr::Alignment), 2);
    EXPECT_EQ(Attr(Paragraph({99, 0}, true, PapMode::Paragraph), model::ParAttr::Style), 0);
    // A first-line indent alone gives a left indent of 0 in a paragraph, not in a style.
    s = Paragraph({7, 0, 0x11, 0x84, 0x98, 0xFE}, true, PapMode::Paragraph);
    EXPECT_EQ(Attr(s, model::ParAttr::LeftIndent), 0);
    EXPECT_EQ(Attr(Paragraph({0x11, 0x84, 0x98, 0xFE}), model::ParAttr::LeftIndent), kUnset);

    EXPECT_EQ(Attr(Paragraph({0x16, 0x24, 1}), model::ParAttr::InTable), 1);
    EXPECT_TRUE(open.repairTables);
    // The flag is put back by hand because the same open context serves the next call, which has
    // to prove that it leaves the flag alone.
    open.repairTables = false;
    doc.SetSwitch(model::DocSwitch::NoTables, true);
    EXPECT_EQ(Attr(Paragraph({24, 1}, false), model::ParAttr::InTable), kUnset);
    EXPECT_FALSE(open.repairTables);
}

// Inside a piece's modifiers a character style lies over the paragraph style's characters; the
// Hyperlink style inside a table of contents gives no formatting, only its number.
TEST_F(WordSprms, CharacterStylesInPiecesAndContents) {
    model::TStyleList& styles = *doc.styleList;
    auto paragraphStyle = std::make_unique<model::TStyle>(&styles);
    model::ClearCharAttrs(paragraphStyle->format);
    paragraphStyle->format[model::CharSlot::Bold] = 1;
    paragraphStyle->parFormat = model::AllMixedParFormat();
    // The index is kept because the piece state below names the paragraph style by its place in
    // the list, not by a file number.
    const std::int32_t bold = styles.Add(std::move(paragraphStyle));
    auto charStyle = [&](std::int32_t importId, std::int32_t builtIn) {
        auto style = std::make_unique<model::TStyle>(&open.characterStyles);
        model::ClearCharAttrs(style->format);
        style->format[model::CharSlot::Italic] = 1;
        style->importId = importId;
        style->builtInId = builtIn;
        open.characterStyles.Add(std::move(style));
    };
    charStyle(3, -1);
    charStyle(4, 85);

    // Both fields are needed: the flag says that a piece is being read, and the index says whose
    // characters lie beneath the character style. Bold then comes from the paragraph style and
    // italic from the character style.
    context.sprms.inPiece = true;
    context.sprms.paragraphStyle = bold;
    ChpStaging s = Character({0x30, 0x4A, 3, 0});
    EXPECT_EQ(s.format[model::CharSlot::Bold], 1);
    EXPECT_EQ(s.format[model::CharSlot::Italic], 1);
    context.sprms.inPiece = false;
    // The paragraph style is still named in the context, so it is the flag alone that decides
    // whether bold is mixed in.
    EXPECT_EQ(Character({0x30, 0x4A, 3, 0}).format[model::CharSlot::Bold], kUnset);

    // The same style gives its italic while no field is open, which shows that the next result
    // comes from the open field and not from the style.
    EXPECT_EQ(Character({0x30, 0x4A, 4, 0}).format[model::CharSlot::Italic], 1);
    // The open fields are an array with a separate count, so the entry has no effect until the
    // count covers it.
    context.sprms.openFieldTypes[0] = 13;
    context.sprms.openFieldCount = 1;
    s = Character({0x30, 0x4A, 4, 0});
    EXPECT_EQ(s.format[model::CharSlot::Italic], kUnset);
    EXPECT_EQ(s.format[model::CharSlot::CharStyle], 4);

    context.fontMap = {7, 8};
    // The East Asian font goes through the same font map, but is staged in a field of its own.
    EXPECT_EQ(Character({0x50, 0x4A, 1, 0}).eastAsianFont, 8);
}

TEST_F(WordSprms, ToggleResolution) {
    model::CharFormat target = model::DefaultCharFormat();
    target[model::CharSlot::Bold] = 1;
    target[model::CharSlot::Italic] = 0;
    model::CharFormat style = model::DefaultCharFormat();
    style[model::CharSlot::Strike] = 1;
    ChpStaging source;
    // All slots are made unset first, so the four assigned next are the ones that can change the
    // target.
    FillUnset(source);
    source.format[model::CharSlot::Bold] = 129;
    source.format[model::CharSlot::Italic] = 129;
    source.format[model::CharSlot::Strike] = 128;
    source.format[model::CharSlot::Size] = 40;
    // 129 flips what the target already holds, so bold goes from 1 to 0 and italic from 0 to 1.
    // 128 takes the value of the style, here strike 1. An ordinary value such as size 40 is copied
    // over.
    ResolveCharToggles(target, source, style);
    EXPECT_EQ(target[model::CharSlot::Bold], 0);
    EXPECT_EQ(target[model::CharSlot::Italic], 1);
    EXPECT_EQ(target[model::CharSlot::Strike], 1);
    EXPECT_EQ(target[model::CharSlot::Size], 40);
}

TEST_F(WordSprms, SectionAndPictureSprms) {
    SepStaging s;
    const Bytes sprms{0x0B, 0x50, 1, 0,  0x21, 0xB0, 0x38, 0xFF, 0x1F, 0xB0, 0xD0, 0x2F,
                      0x03, 0xF2, 1, 0xA0, 0x05, 0x03, 0xF2, 64, 1, 0};
    context.word97 = true;
    ApplySepSprms(sprms.data(), sprms.size(), s, context);
    // The file stores the number of columns less one, so operand 1 means two columns.
    EXPECT_EQ(s.values[Sep::ColumnCount], 2);
    EXPECT_EQ(s.values[Sep::LeftMargin], -200);
    EXPECT_EQ(s.values[Sep::PageWidth], 12240);
    EXPECT_EQ(s.columns[1].width, 1440);
    // The second width names column 64, one past the last index, and must be dropped instead of
    // landing in the last column.
    EXPECT_EQ(s.columns[63].width, kUnset);
    const Bytes word6{144, 2, 0, 166, 0x40, 0x01};
    context.word97 = false;
    ApplySepSprms(word6.data(), word6.size(), s, context);
    // The same staging is used again, so the Word 6 sprms overwrite the earlier values: 2 + 1 = 3
    // columns and a margin of 0x0140 = 320.
    EXPECT_EQ(s.values[Sep::ColumnCount], 3);
    EXPECT_EQ(s.values[Sep::LeftMargin], 320);

    PicStaging pic{kUnset, kUnset};
    const Bytes scale{0x01, 0xCE, 4, 0xE8, 0x03, 0xF4, 0x01};
    context.word97 = true;
    ApplyPicSprm(scale.data(), scale.size(), pic, context);
    // The two words after the count are the horizontal and then the vertical scale: 0x03E8 = 1000
    // and 0x01F4 = 500. They differ so that a swap would show.
    EXPECT_EQ(pic.scaleX, 1000);
    EXPECT_EQ(pic.scaleY, 500);
}

}  // namespace
