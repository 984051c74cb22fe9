// The Word binary reader's text: pieces of both widths, code-page segments and their fonts,
// characters and their codes, drop caps from the paragraph runs, the section break before the
// end and the sections' own properties, each from a file built in memory.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../files/RtfTestSupport.h"
#include "../../files/PictureFixtures.h"
#include "WordTestSupport.h"
#include "formats/winword/WordPictures.h"
#include "formats/winword/WordSections.h"
#include "formats/winword/WordStories.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Paragraph.h"
#include "model/Section.h"
#include "model/Tables.h"
#include "model/Shapes.h"
#include "model/DocGraphic.h"
#include "model/ObjectHandles.h"
#include "model/ParagraphTags.h"

using namespace formats;
using namespace word_testing;

namespace {

constexpr int kPlcfsed = 0xCA, kPlcfbtePapx = 0x102, kClx = 0x1A2;
constexpr std::uint32_t kTextFc = kFibSize;

// A CLX of pieces given as (CP count, fc, 8-bit, prm), after the grpprls that odd prms name.
struct Piece {
    std::uint32_t count, fc;
    bool eightBit;
    std::uint16_t prm = 0;
};
std::string Clx(const std::vector<Piece>& pieces, const std::vector<std::string>& grpprls = {}) {
    std::string clx;
    for (const std::string& grpprl : grpprls)
        clx += std::string("\x01", 1) + Le16(static_cast<std::uint16_t>(grpprl.size())) + grpprl;
    std::string cps = Le32(0), pcds;
    std::uint32_t cp = 0;
    for (const Piece& piece : pieces) {
        cp += piece.count;
        cps += Le32(cp);
        pcds += Le16(0) + Le32(piece.eightBit ? (piece.fc * 2) | 0x40000000u : piece.fc) + Le16(piece.prm);
    }
    const std::string plc = cps + pcds;
    return clx + std::string("\x02", 1) + Le32(static_cast<std::uint32_t>(plc.size())) + plc;
}

std::string Utf16(const std::u16string& text) {
    std::string bytes;
    for (const char16_t c : text)
        bytes += Le16(c);
    return bytes;
}

// A Word 97 file whose "WordDocument" holds bytes after the FIB and whose pieces are given.
WordFile Pieces(const std::string& bytes, const std::vector<Piece>& pieces, const std::vector<std::string>& grpprls = {}) {
    WordFile file = Word97("");
    file.streams["0Table"].clear();
    file.text = bytes;
    std::uint32_t count = 0;
    for (const Piece& piece : pieces)
        count += piece.count;
    file.Set32(0x4C, count);
    file.AddTable(kClx, Clx(pieces, grpprls));
    return file;
}

struct Read {
    model::TDoc doc{true};
    files::OpenContext open{doc, "", 0};
    IStorage* storage = nullptr;
    bool ok = false;
    ~Read() {
        if (storage)
            storage->Release();
    }
};

class WordStories : public ::testing::Test {
protected:
    // switchOn: a document switch set before the read (-1 none).
    std::unique_ptr<Read> ReadFile(const WordFile& file, int switchOn = -1) {
        auto read = std::make_unique<Read>();
        if (switchOn >= 0)
            read->doc.SetSwitch(switchOn, true);
        const std::string path = Write(temp, "text" + std::to_string(++count) + ".doc", file);
        EXPECT_EQ(StgOpenStorage(Utf8ToWide(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0,
                                 &read->storage),
                  S_OK);
        read->open.wordStorage = read->storage;
        read->ok = ReadWordDoc(read->open);
        return read;
    }

    testing_support::TempFolder temp;
    rtf_testing::FixedFonts fonts;
    int count = 0;
};

using rtf_testing::Plain;

// The font slot in effect at each character of the paragraph.
std::vector<std::int32_t> FontsByCharacter(const model::TPar& par, std::int32_t font) {
    std::vector<std::int32_t> fonts;
    model::ForEachParagraphTag(par, [&](int, int chars, int type, std::uint32_t value) {
        fonts.resize(static_cast<std::size_t>(chars), font);
        if (type == model::CharSlot::Font)
            font = static_cast<std::int32_t>(value);
        return true;
    });
    fonts.resize(static_cast<std::size_t>(par.Length()), font);
    return fonts;
}

}  // namespace

TEST_F(WordStories, PiecesOfBothWidthsAndTheirCodePages) {
    // "ab" 8-bit, then "cd" and a paragraph mark in UTF-16.
    auto mixed = ReadFile(Pieces("ab" + Utf16(u"cd\r"), {{2, kTextFc, true}, {3, kTextFc + 2, false}}));
    ASSERT_TRUE(mixed->ok);
    EXPECT_EQ(Plain(*mixed->doc.Paragraph(0)), "abcd\x02");

    // Cyrillic and Latin letters: two segments, the first in the font's Cyrillic face; a CJK
    // character no single-byte page holds goes in as a UTF-16 tag.
    auto scripts = ReadFile(Pieces(Utf16(u"\u0416\u0436\u00E9\u4E2D\r"), {{5, kTextFc, false}}));
    ASSERT_TRUE(scripts->ok);
    model::TPar& par = *scripts->doc.Paragraph(0);
    EXPECT_EQ(Plain(par), std::string("\xC6\xE6\xE9\x11\x02"));
    const std::vector<std::int32_t> charFonts = FontsByCharacter(par, scripts->doc.defaultCharFormat[model::CharSlot::Font]);
    ASSERT_EQ(charFonts.size(), 5u);
    EXPECT_EQ(model::FontCharsetOf(charFonts[0]), 204);
    EXPECT_EQ(model::FontCharsetOf(charFonts[1]), 204);
    EXPECT_EQ(model::FontCharsetOf(charFonts[2]), 0);
    EXPECT_EQ(par.WideText().substr(0, 4), u"\u0416\u0436\u00E9\u4E2D");

    // A dagger, which no page of the table holds, keeps its Western byte as 8-bit text has it;
    // an en dash stays a special character.
    auto western = ReadFile(Pieces(Utf16(u"\u2020\u2013\r"), {{3, kTextFc, false}}));
    ASSERT_TRUE(western->ok);
    EXPECT_EQ(Plain(*western->doc.Paragraph(0)), "\x86\x0E\x02");
}

TEST_F(WordStories, PiecePropertyModifiers) {
    // "ab" plain, "cd" bold through a Prm0 (isprm 0x55, sprmCFBold), "ef" italic through the
    // CLX's first grpprl.
    EXPECT_EQ(Word97SprmOfIsprm(0x55), 0x0835);
    EXPECT_EQ(Word97SprmOfIsprm(0x01), 0);
    auto read = ReadFile(Pieces("abcdef\r", {{2, kTextFc, true}, {2, kTextFc + 2, true, 0x55 << 1 | 1 << 8},
                                            {3, kTextFc + 4, true, 0 << 1 | 1}},
                                {Le16(0x0836) + "\x01"}));
    ASSERT_TRUE(read->ok);
    const model::TPar& par = *read->doc.Paragraph(0);
    EXPECT_EQ(Plain(par), "abcdef\x02");
    // One letter per character: B or I where the attribute is on.
    std::string bold, italic;
    bool isBold = false, isItalic = false;
    const auto fill = [&](int to) {
        while (static_cast<int>(bold.size()) < to) {
            bold += isBold ? 'B' : '-';
            italic += isItalic ? 'I' : '-';
        }
    };
    model::ForEachParagraphTag(par, [&](int, int chars, int type, std::uint32_t value) {
        fill(chars);
        if (type == model::CharSlot::Bold)
            isBold = value == 1;
        if (type == model::CharSlot::Italic)
            isItalic = value == 1;
        return true;
    });
    fill(6);
    EXPECT_EQ(bold, "--BB--");
    EXPECT_EQ(italic, "----II");
}

TEST_F(WordStories, CharacterCodes) {
    const std::string text = "a\x0b" "b\x1e" "c\x1f" "d\x96" "e\x97" "f\xA0" "g\x01\x05\x08h\r";
    auto read = ReadFile(Pieces(text, {{static_cast<std::uint32_t>(text.size()), kTextFc, true}}));
    ASSERT_TRUE(read->ok);
    EXPECT_EQ(Plain(*read->doc.Paragraph(0)), "a\x07" "b\x0c" "c\x0f" "d\x0e" "e\x0d" "f\x0b" "gh\x02");

    // Page and column breaks, which a fragment or a table cell cannot hold, and field marks of
    // a run without the special-character flag: the instruction goes, the result stays.
    struct Row {
        int switchOn;
        const char* plain;
    } rows[] = {
        {-1, "a\x08" "b\x06" "cresd\x02"},
        {model::DocSwitch::FragmentLoad, "a\x07" "b\x07" "cresd\x02"},
        {model::DocSwitch::TargetInTable, "a\x07" "b\x07" "cresd\x02"},
    };
    const std::string breaks = "a\x0c" "b\x0e" "c\x13junk\x14res\x15" "d\r";
    for (const Row& row : rows) {
        auto broken = ReadFile(Pieces(breaks, {{static_cast<std::uint32_t>(breaks.size()), kTextFc, true}}), row.switchOn);
        ASSERT_TRUE(broken->ok);
        EXPECT_EQ(Plain(*broken->doc.Paragraph(0)), row.plain) << row.switchOn;
    }
}

TEST_F(WordStories, DropCapJoinsTheNextParagraph) {
    // The text at 1536 and, on page 4 of "WordDocument", the paragraph runs: the first paragraph
    // has a dropped capital of three lines, the second none.
    const std::string text = "D\rrop cap\r";
    std::string page(512, '\0');
    const std::string fcs = Le32(kTextFc) + Le32(kTextFc + 2) + Le32(kTextFc + 10);
    page.replace(0, fcs.size(), fcs);
    page[12] = static_cast<char>(0x1E0 / 2);  // BX 0: its PAPX; BX 1 stays 0 (no properties)
    const std::string papx = std::string(1, '\x03') + Le16(0) + Le16(0x442C) + Le16(1 | 3 << 3);
    page.replace(0x1E0, papx.size(), papx);
    page[511] = 2;
    WordFile file = Pieces(text + std::string(512 - text.size(), '\0') + page, {{10, kTextFc, true}});
    file.AddTable(kPlcfbtePapx, Le32(kTextFc) + Le32(kTextFc + 10) + Le32(4));
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    ASSERT_EQ(read->doc.ParagraphCount(), 2);
    const model::TPar& par = *read->doc.Paragraph(0);
    EXPECT_EQ(Plain(par), "Drop cap\x02");
    EXPECT_TRUE(par.flags & model::ParFlag::DropCap);
    ASSERT_GE(par.Stream().Size(), model::kTagSize);
    ASSERT_EQ(model::TagTypeAt(par.Stream().Data(), 0), model::TagType::ObjectStart);
    const model::TField* dropCap = model::FieldFromHandle(model::TagValueAt(par.Stream().Data(), 0));
    ASSERT_NE(dropCap, nullptr);
    EXPECT_EQ(dropCap->kind, model::FieldKind::DropCap);
    EXPECT_EQ(dropCap->dropCap->lines, 3);

    // A page whose run count reaches past its fcs and offsets gives no runs; the text stays.
    WordFile damaged = file;
    damaged.text[512 + 511 - 0] = static_cast<char>(200);
    auto plain = ReadFile(damaged);
    ASSERT_TRUE(plain->ok);
    EXPECT_EQ(Plain(*plain->doc.Paragraph(0)), "D\x02");
}

TEST_F(WordStories, EachParagraphTakesItsStyleCharacters) {
    // A bold heading style and Normal; the first paragraph run names the heading, the second
    // has no properties (Normal). The character run spans both paragraphs without properties.
    const std::string text = "Head\rBody\r";
    std::string papx(512, '\0');
    const std::string fcs = Le32(kTextFc) + Le32(kTextFc + 5) + Le32(kTextFc + 10);
    papx.replace(0, fcs.size(), fcs);
    papx[12] = static_cast<char>(0x1E0 / 2);
    papx.replace(0x1E0, 3, std::string(1, '\x01') + Le16(1));
    papx[511] = 2;
    std::string chpx(512, '\0');
    const std::string charFcs = Le32(kTextFc) + Le32(kTextFc + 10);
    chpx.replace(0, charFcs.size(), charFcs);
    chpx[511] = 1;
    WordFile file = Pieces(text + std::string(512 - text.size(), '\0') + papx + chpx, {{10, kTextFc, true}});
    file.AddTable(kPlcfbtePapx, Le32(kTextFc) + Le32(kTextFc + 10) + Le32(4));
    file.AddTable(0xFA, Le32(kTextFc) + Le32(kTextFc + 10) + Le32(5));
    file.AddTable(0xA2, StyleSheet({Std(0, 1, 4095, u"Normal", "", ""),
                                    Std(1, 1, 0, u"heading 1", "", Le16(0x0835) + "\x01" + Le16(0x4A43) + Le16(32))}));
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    ASSERT_GE(read->doc.ParagraphCount(), 2);
    const auto lastValue = [](const model::TPar& par, int slot, std::int32_t none) {
        std::int32_t value = none;
        model::ForEachParagraphTag(par, [&](int, int, int type, std::uint32_t v) {
            if (type == slot)
                value = static_cast<std::int32_t>(v);
            return true;
        });
        return value;
    };
    const model::CharFormat& defaults = read->doc.defaultCharFormat;
    EXPECT_EQ(lastValue(*read->doc.Paragraph(0), model::CharSlot::Bold, defaults[model::CharSlot::Bold]), 1);
    EXPECT_EQ(lastValue(*read->doc.Paragraph(0), model::CharSlot::Size, defaults[model::CharSlot::Size]), 32);
    EXPECT_EQ(lastValue(*read->doc.Paragraph(1), model::CharSlot::Bold, defaults[model::CharSlot::Bold]), 0);
    EXPECT_EQ(lastValue(*read->doc.Paragraph(1), model::CharSlot::Size, defaults[model::CharSlot::Size]), 20);
}

// Text marked as Far East: the run's East Asian font when it names one, else the file's first
// font of a Far East character set; unmarked text keeps its font.
TEST_F(WordStories, FarEastTextTakesAnEastAsianFont) {
    const std::string text = "abc\r";
    std::string chpx(512, '\0');
    const std::string fcs = Le32(kTextFc) + Le32(kTextFc + 1) + Le32(kTextFc + 2) + Le32(kTextFc + 4);
    chpx.replace(0, fcs.size(), fcs);
    chpx[16] = static_cast<char>(0x1E0 / 2);
    chpx[17] = static_cast<char>(0x1F0 / 2);
    chpx.replace(0x1E0, 4, std::string(1, '\x03') + Le16(0x286F) + "\x01");
    chpx.replace(0x1F0, 8, std::string(1, '\x07') + Le16(0x286F) + "\x01" + Le16(0x4A50) + Le16(2));
    chpx[511] = 3;
    WordFile file = Pieces(text + std::string(512 - text.size(), '\0') + chpx, {{4, kTextFc, true}});
    file.AddTable(0xFA, Le32(kTextFc) + Le32(kTextFc + 4) + Le32(4));
    const auto ffn = [](const std::u16string& name, std::uint8_t charset) {
        std::string body = std::string(1, '\0') + Le16(400) + std::string(1, static_cast<char>(charset)) +
                           std::string(1, '\0') + std::string(34, '\0');
        for (const char16_t c : name + std::u16string(1, u'\0'))
            body += Le16(c);
        return std::string(1, static_cast<char>(body.size())) + body;
    };
    file.AddTable(0x112, Le32(3) + ffn(u"Arial", 0) + ffn(u"MS Mincho", 128) + ffn(u"SimSun", 134));
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    const model::TPar& par = *read->doc.Paragraph(0);
    const std::vector<std::int32_t> charFonts = FontsByCharacter(par, read->doc.defaultCharFormat[model::CharSlot::Font]);
    ASSERT_GE(charFonts.size(), 3u);
    EXPECT_EQ(model::FontCharsetOf(charFonts[0]), 128);
    EXPECT_EQ(model::FontCharsetOf(charFonts[1]), 134);
    EXPECT_NE(model::FontCharsetOf(charFonts[2]), 128);
    EXPECT_NE(model::FontCharsetOf(charFonts[2]), 134);
}

TEST_F(WordStories, SectionBreakBeforeTheEnd) {
    WordFile file = Pieces("abc\x0c", {{4, kTextFc, true}});
    // Two sections: the second starts at CP 4, after the break.
    file.AddTable(kPlcfsed, Le32(0) + Le32(4) + Le32(5) + std::string(24, '\0'));
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    EXPECT_EQ(read->doc.SectionCount(), 1);
    ASSERT_EQ(read->doc.ParagraphCount(), 1);
    EXPECT_EQ(Plain(*read->doc.Paragraph(0)), "abc\x02");

    // A break inside the text starts a second section.
    WordFile inside = Pieces("ab\x0c" "cd\r", {{6, kTextFc, true}});
    inside.AddTable(kPlcfsed, Le32(0) + Le32(3) + Le32(6) + std::string(24, '\0'));
    auto two = ReadFile(inside);
    ASSERT_TRUE(two->ok);
    EXPECT_EQ(two->doc.SectionCount(), 2);
    EXPECT_EQ(Plain(*two->doc.Paragraph(0)), "ab\x03");
    EXPECT_EQ(Plain(*two->doc.Paragraph(1)), "cd\x02");

    // A fragment holds no section break: the mark ends its paragraph.
    auto fragment = ReadFile(inside, model::DocSwitch::FragmentLoad);
    ASSERT_TRUE(fragment->ok);
    EXPECT_EQ(fragment->doc.SectionCount(), 1);
    EXPECT_EQ(Plain(*fragment->doc.Paragraph(0)), "ab\x02");
    EXPECT_EQ(Plain(*fragment->doc.Paragraph(1)), "cd\x02");
}

// A section listed in the section table gives the document its settings (an insertion takes
// them); a file without the table gives only defaults and says so.
TEST_F(WordStories, TheSettingsReadMarkIsSetOnlyWhenTheSectionTableListsTheSection) {
    WordFile listed = Pieces("ab\r", {{3, kTextFc, true}});
    listed.AddTable(kPlcfsed, Le32(0) + Le32(3) + Le16(0) + Le32(0xFFFFFFFF) + Le16(0) + Le32(0));
    auto withTable = ReadFile(listed);
    ASSERT_TRUE(withTable->ok);
    ASSERT_EQ(withTable->doc.SectionCount(), 1);
    EXPECT_EQ(withTable->doc.Section(0)->settingsRead, 1);

    auto withoutTable = ReadFile(Pieces("ab\r", {{3, kTextFc, true}}));
    ASSERT_TRUE(withoutTable->ok);
    ASSERT_EQ(withoutTable->doc.SectionCount(), 1);
    EXPECT_EQ(withoutTable->doc.Section(0)->settingsRead, 0);
}

TEST_F(WordStories, SectionsTakeTheirOwnProperties) {
    // Two sections, each with a SEPX behind the text.
    const std::string text = "ab\x0c" "cd\r";
    const std::string first = Le16(0x301D) + std::string("\x02", 1)        // landscape
                              + Le16(0xB01F) + Le16(16838)                 // page width
                              + Le16(0x300E) + std::string("\x02", 1)      // lower Roman page numbers
                              + Le16(0x5015) + Le16(200)                   // line-numbering step out of range
                              + Le16(0x3011) + std::string("\x01", 1) + Le16(0x501C) + Le16(7);  // restart at 7
    const std::string second = Le16(0x3009) + std::string("\x00", 1)      // continuous
                               + Le16(0x500B) + Le16(2)                    // three columns
                               + Le16(0x501B) + Le16(4)                    // line numbers from 5
                               + Le16(0x9023) + Le16(static_cast<std::uint16_t>(-2000))  // exact top margin
                               + Le16(0x5040) + Le16(2);                   // footnotes in lower Roman
    const std::uint32_t firstAt = kTextFc + static_cast<std::uint32_t>(text.size());
    const std::uint32_t secondAt = firstAt + 2 + static_cast<std::uint32_t>(first.size());
    WordFile file = Pieces(text + Le16(static_cast<std::uint16_t>(first.size())) + first +
                               Le16(static_cast<std::uint16_t>(second.size())) + second,
                           {{6, kTextFc, true}});
    auto sed = [](std::uint32_t fcSepx) { return Le16(0) + Le32(fcSepx) + Le16(0) + Le32(0); };
    file.AddTable(kPlcfsed, Le32(0) + Le32(3) + Le32(6) + sed(firstAt) + sed(secondAt));
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    ASSERT_EQ(read->doc.SectionCount(), 2);
    const model::TSection& one = *read->doc.Section(0);
    const model::TSection& two = *read->doc.Section(1);
    const int footnoteFormat = one.footnotes.numberFormat;

    EXPECT_EQ(one.pageSetup.orientation, 1);
    EXPECT_EQ(one.pageSetup.pageWidth, 16838);
    EXPECT_EQ(one.pageNumberFormat, 3);
    EXPECT_EQ(one.pageNumberStart, 7);
    EXPECT_EQ(one.pageSetup.lineNumberInterval, 0);
    EXPECT_EQ(one.format.columnCount, 1);
    // The break kind is that of the section behind the break.
    EXPECT_EQ(one.format.breakKind, model::SectionBreakKind::Continuous);

    EXPECT_EQ(two.pageSetup.orientation, 0);
    EXPECT_EQ(two.pageSetup.pageWidth, 12240);
    EXPECT_EQ(two.pageSetup.topMargin, 2000);
    EXPECT_EQ(two.pageSetup.leftMargin, 1800);
    EXPECT_EQ(two.pageSetup.firstLineNumber, 5);
    EXPECT_EQ(two.pageNumberStart, -1);
    EXPECT_EQ(two.format.columnCount, 3);
    EXPECT_EQ(two.footnotes.numberFormat, 2);
    EXPECT_EQ(one.footnotes.numberFormat, footnoteFormat);
}

TEST(WordSections, NumberStylesMapBothWays) {
    const std::pair<int, int> cases[] = {{0, 0}, {1, 4}, {2, 3}, {3, 2}, {4, 1}, {9, 0}, {-1, 0}};
    for (const auto& [style, nfc] : cases) {
        EXPECT_EQ(formats::NumberStyleToNfc(style), nfc) << style;
        if (style >= 0 && style <= 4) {
            EXPECT_EQ(formats::NumberStyleToNfc(nfc), style) << nfc;
        }
    }
}

namespace {

// A file of one table row: its first paragraph (up to the first end) is a cell paragraph, its
// second the row's end defining the cells of defTable; any others are plain paragraphs.
WordFile TableRowFile(const std::string& text, const std::string& defTable, const std::vector<std::uint32_t>& ends) {
    const std::string inTable = Le16(0x2416) + "\x01";
    const std::string rowPapx = Le16(0) + inTable + Le16(0x2417) + "\x01" + Le16(0xD608) +
                                Le16(static_cast<std::uint16_t>(defTable.size() + 1)) + defTable + std::string(1, '\0');
    const std::string cellPapx = Le16(0) + inTable + std::string(1, '\0');
    std::string page(512, '\0');
    std::string fcs = Le32(kTextFc);
    for (const std::uint32_t end : ends)
        fcs += Le32(kTextFc + end);
    page.replace(0, fcs.size(), fcs);
    page[fcs.size()] = static_cast<char>(0x1E0 / 2);
    page[fcs.size() + 13] = static_cast<char>(0x180 / 2);
    page.replace(0x1E0, 1, std::string(1, static_cast<char>(cellPapx.size() / 2)));
    page.replace(0x1E1, cellPapx.size(), cellPapx);
    page.replace(0x180, 1, std::string(1, static_cast<char>(rowPapx.size() / 2)));
    page.replace(0x181, rowPapx.size(), rowPapx);
    page[511] = static_cast<char>(ends.size());
    const auto count = static_cast<std::uint32_t>(text.size());
    WordFile file = Pieces(text + std::string(512 - text.size(), '\0') + page, {{count, kTextFc, true}});
    file.AddTable(kPlcfbtePapx, Le32(kTextFc) + Le32(kTextFc + count) + Le32(4));
    return file;
}

// The bookmarks the reader made, in its order.
std::vector<const model::TField*> Bookmarks(const Read& read) {
    std::vector<const model::TField*> bookmarks;
    for (const auto& object : read.open.objects)
        if (object->kind == model::FieldKind::Bookmark)
            bookmarks.push_back(object.get());
    return bookmarks;
}

}  // namespace

TEST_F(WordStories, BookmarksTakeTheirPlaces) {
    WordFile file = Pieces("abc\rdef\r", {{8, kTextFc, true}});
    // Three starts: at 1 (ends at 3), at 4 (ends with the text), and one whose end index is out
    // of range; ends are given in CP order.
    file.AddTable(0x14A, Le32(1) + Le32(4) + Le32(5) + Le32(9) + Le16(0) + Le16(0) + Le16(1) + Le16(0) + Le16(7) +
                             Le16(0));
    file.AddTable(0x152, Le32(3) + Le32(8) + Le32(9));
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    const std::vector<const model::TField*> bookmarks = Bookmarks(*read);
    ASSERT_EQ(bookmarks.size(), 2u);
    EXPECT_EQ(bookmarks[0]->range.start.paragraph, 0);
    EXPECT_EQ(bookmarks[0]->range.start.offset, 1);
    EXPECT_EQ(bookmarks[0]->range.end.paragraph, 0);
    EXPECT_EQ(bookmarks[0]->range.end.offset, 3);
    // The end behind the last paragraph mark stays in the last paragraph.
    EXPECT_EQ(bookmarks[1]->range.start.paragraph, 1);
    EXPECT_EQ(bookmarks[1]->range.start.offset, 0);
    EXPECT_EQ(bookmarks[1]->range.end.paragraph, 1);
    EXPECT_EQ(bookmarks[1]->range.end.offset, 4);
}

TEST_F(WordStories, FieldsBecomeObjectsAroundTheirResults) {
    // A HYPERLINK with its result, a PAGE without a separator, an empty result, and a field
    // inside another's instruction.
    const std::string text = "\x13 HYPERLINK \"http://a.example/\" \x14go\x15 p\x13 PAGE \x15 e\x13 DATE \x14\x15"
                             " \x13 IF \x13 PAGE \x15 = 1 \"x\" \x14y\x15\r";
    WordFile file = Pieces(text, {{static_cast<std::uint32_t>(text.size()), kTextFc, true}});
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    EXPECT_EQ(Plain(*read->doc.Paragraph(0)), "go p  e  y\x02");
    std::vector<std::pair<int, int>> ranges;
    std::vector<int> codes;
    for (const auto& object : read->open.objects) {
        if (object->kind != model::FieldKind::Field)
            continue;
        codes.push_back(object->fieldCode);
        ranges.emplace_back(object->range.start.offset, object->range.end.offset);
    }
    ASSERT_EQ(codes.size(), 4u);
    EXPECT_EQ(codes[0], 88);
    EXPECT_EQ(ranges[0], std::make_pair(0, 2));
    EXPECT_EQ(codes[1], model::FieldCode::Page);
    EXPECT_EQ(ranges[1], std::make_pair(4, 5));  // a space as its result
    EXPECT_EQ(codes[2], model::FieldCode::Date);
    EXPECT_EQ(ranges[2], std::make_pair(7, 8));
    // The outer IF only: the PAGE of its instruction makes no object.
    EXPECT_EQ(ranges[3], std::make_pair(9, 10));
}

TEST_F(WordStories, TheFieldTableNamesFieldsOfOtherLanguages) {
    const std::string text = "\x13 SEITE \x14" "1\x15\r";
    WordFile file = Pieces(text, {{static_cast<std::uint32_t>(text.size()), kTextFc, true}});
    // Begin (PAGE, 33), separator and end marks.
    file.AddTable(0x11A, Le32(0) + Le32(8) + Le32(10) + Le32(11) + std::string("\x13\x21\x14\x00\x15\x00", 6));
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    ASSERT_EQ(read->open.objects.size(), 1u);
    EXPECT_EQ(read->open.objects[0]->fieldCode, model::FieldCode::Page);
    EXPECT_EQ(Plain(*read->doc.Paragraph(0)), "1\x02");

    // Without the table the keyword names no field: the result stays as text.
    WordFile bare = Pieces(text, {{static_cast<std::uint32_t>(text.size()), kTextFc, true}});
    auto plain = ReadFile(bare);
    ASSERT_TRUE(plain->ok);
    EXPECT_TRUE(plain->open.objects.empty());
    EXPECT_EQ(Plain(*plain->doc.Paragraph(0)), "1\x02");
}

// A main text with a footnote reference, the footnote story and a header story whose footnote
// separator is Word's empty one; the note and header characters 2 come from special pieces.
WordFile NotesAndHeaders() {
    const std::string main = "ab\x02" "c\r", notes = "\x02 note\r\r\r", headers = "\x03\rhdr\r\r\r";
    const std::uint16_t special = 0x75 << 1 | 1 << 8;  // sprmCFSpec on
    WordFile file = Pieces(main + notes + headers, {{2, kTextFc, true},
                                                    {1, kTextFc + 2, true, special},
                                                    {2, kTextFc + 3, true},
                                                    {1, kTextFc + 5, true, special},
                                                    {16, kTextFc + 6, true}});
    file.Set32(0x4C, static_cast<std::uint32_t>(main.size()));
    file.Set32(0x50, static_cast<std::uint32_t>(notes.size()));
    file.Set32(0x54, static_cast<std::uint32_t>(headers.size()));
    file.AddTable(0xAA, Le32(2) + Le32(5) + Le16(1));           // the reference, numbered
    file.AddTable(0xB2, Le32(0) + Le32(7) + Le32(9));           // its text, then the closing mark
    std::string hdd;
    for (const int cp : {0, 2, 2, 2, 2, 2, 2, 2, 7, 7, 7, 7, 7, 8})  // separators, then section 0
        hdd += Le32(static_cast<std::uint32_t>(cp));
    file.AddTable(0xF2, hdd);
    return file;
}

TEST_F(WordStories, NotesAndHeadersGoToTheirStories) {
    auto read = ReadFile(NotesAndHeaders());
    ASSERT_TRUE(read->ok);
    model::TDoc& doc = read->doc;
    ASSERT_EQ(doc.StoryCount(model::Story::Footnotes), 1);
    ASSERT_EQ(doc.StoryCount(model::Story::HeadersFooters), 1);
    EXPECT_EQ(Plain(*doc.Paragraph(0)), "ab\x10" "c\x02");
    EXPECT_EQ(Plain(*doc.Paragraph(doc.GetStoryStart(model::Story::Footnotes))), "\x10 note\x02");
    EXPECT_EQ(Plain(*doc.Paragraph(doc.GetStoryStart(model::Story::HeadersFooters))), "hdr\x02");
    const model::TField *reference = nullptr, *body = nullptr, *header = nullptr;
    for (const auto& object : read->open.objects) {
        (object->kind == model::FieldKind::NoteReference ? reference
         : object->kind == model::FieldKind::NoteBody    ? body
         : object->kind == model::FieldKind::HeaderFooter ? header
                                                           : body) = object.get();
    }
    ASSERT_TRUE(reference && body && header);
    EXPECT_TRUE(reference->flags & model::FieldFlag::AutoNumber);
    EXPECT_EQ(reference->linked, body);
    EXPECT_EQ(body->linked, reference);
    EXPECT_EQ(reference->range.start.offset, 2);
    EXPECT_EQ(reference->range.end.offset, 3);
    EXPECT_EQ(doc.Section(0)->headerFooter[model::HeaderSlot::Header], header->Handle());
    // The two-character footnote separator leaves the footnotes without a separator line.
    EXPECT_EQ(doc.noteSeparators, 2);

    // A note text without its reference mark fails the read.
    WordFile orphan = NotesAndHeaders();
    orphan.Set32(0xAE, 0);
    EXPECT_FALSE(ReadFile(orphan)->ok);
}

TEST_F(WordStories, SymbolFieldWithoutResultShowsItsCharacter) {
    const std::string text = "a\x13 SYMBOL 183 \\f \"Symbol\" \\s 10 \x15" "b\r";
    auto read = ReadFile(Pieces(text, {{static_cast<std::uint32_t>(text.size()), kTextFc, true}}));
    ASSERT_TRUE(read->ok);
    const model::TPar& par = *read->doc.Paragraph(0);
    EXPECT_EQ(Plain(par), "a\xB7" "b\x02");
    ASSERT_EQ(read->open.objects.size(), 1u);
    EXPECT_EQ(read->open.objects[0]->fieldCode, model::FieldCode::Symbol);
    // The character in the named font, the text around it in the run's.
    const std::int32_t symbol = model::FontManager->FindDocFontByName(u"Symbol");
    ASSERT_GE(symbol, 0);
    const std::vector<std::int32_t> fonts = FontsByCharacter(par, read->doc.defaultCharFormat[model::CharSlot::Font]);
    EXPECT_NE(fonts[0], symbol);
    EXPECT_EQ(fonts[1], symbol);
    EXPECT_NE(fonts[2], symbol);
}

TEST_F(WordStories, PrivateBookmarksActAndGo) {
    WordFile file = Pieces("abc\rdef\r", {{8, kTextFc, true}});
    // The caret's place, a collapsed heading at the second paragraph, and an ordinary bookmark.
    std::string names = Le16(0xFFFF) + Le16(3) + Le16(0);
    for (const std::u16string name : {u"_CursorPos_1_2", u"_collapsedh_1", u"keep"}) {
        names += Le16(static_cast<std::uint16_t>(name.size()));
        for (const char16_t c : name)
            names += Le16(c);
    }
    file.AddTable(0x142, names);
    file.AddTable(0x14A, Le32(0) + Le32(4) + Le32(5) + Le32(9) + Le16(0) + Le16(0) + Le16(1) + Le16(0) + Le16(2) + Le16(0));
    file.AddTable(0x152, Le32(1) + Le32(5) + Le32(6) + Le32(9));
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    EXPECT_EQ(read->open.caretParagraph, 1);
    EXPECT_EQ(read->open.caretOffset, 2);
    EXPECT_NE(model::GetParFormatAttr(read->doc.Paragraph(0)->format, model::ParAttr::Collapsed), 1);
    EXPECT_EQ(model::GetParFormatAttr(read->doc.Paragraph(1)->format, model::ParAttr::Collapsed), 1);
    ASSERT_EQ(read->open.objects.size(), 1u);
    EXPECT_EQ(read->open.objects[0]->instruction, u"keep");
}

TEST_F(WordStories, TableInsideACellGivesItsParagraphsToTheCell) {
    // The third paragraph mark ends a row of a table inside a cell: it gives no paragraph.
    const std::string text = "a\rb\r\rc\r";
    std::string page(512, '\0');
    const std::string fcs = Le32(kTextFc) + Le32(kTextFc + 2) + Le32(kTextFc + 4) + Le32(kTextFc + 5) + Le32(kTextFc + 7);
    page.replace(0, fcs.size(), fcs);
    page[20 + 13 * 2] = static_cast<char>(0x1E0 / 2);
    const std::string papx = std::string(1, '\x03') + Le16(0) + Le16(0x244C) + std::string("\x01\x00", 2);
    page.replace(0x1E0, papx.size(), papx);
    page[511] = 4;
    WordFile file = Pieces(text + std::string(512 - text.size(), '\0') + page, {{7, kTextFc, true}});
    file.AddTable(kPlcfbtePapx, Le32(kTextFc) + Le32(kTextFc + 7) + Le32(4));
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    ASSERT_EQ(read->doc.ParagraphCount(), 4);
    EXPECT_EQ(Plain(*read->doc.Paragraph(1)), "b\x02");
    EXPECT_EQ(Plain(*read->doc.Paragraph(2)), "c\x02");
}

TEST_F(WordStories, HorizontallyMergedCellsJoinTheCellBefore) {
    // Three cells at 0-1000-2000-3000, the second continuing the first; the row-end paragraph
    // defines them.
    const std::string text = "a\x07\x07" "b\x07\x07";
    std::string defTable = std::string(1, '\x03') + Le16(0) + Le16(1000) + Le16(2000) + Le16(3000);
    defTable += std::string(20, '\0') + Le16(0x0002) + std::string(18, '\0') + std::string(20, '\0');
    const WordFile file = TableRowFile(text, defTable, {5, 6});
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    ASSERT_GE(read->doc.ParagraphCount(), 3);
    EXPECT_EQ(Plain(*read->doc.Paragraph(0)), "a\x04");
    EXPECT_EQ(Plain(*read->doc.Paragraph(1)), "b\x04");
    ASSERT_EQ(Plain(*read->doc.Paragraph(2)), "\x05");
    const model::TTableRow* row = model::TableRowFromHandle(model::TagValueAt(read->doc.Paragraph(2)->Stream().Data(), 0));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->record.cellCount, 2);
    EXPECT_EQ(row->record.cells[0].right, 2000);
    EXPECT_EQ(row->record.cells[1].right, 3000);
}

// A bookmark around a whole row ends at the row mark, and one begins there: the row's end keeps
// both tags, the end with the cell's text and the start with the paragraph after the row.
TEST_F(WordStories, BookmarksAtTheRowMarkKeepTheirTags) {
    const std::string text = "a\x07\x07x\r";
    const std::string defTable = std::string(1, '\x01') + Le16(0) + Le16(1000) + std::string(20, '\0');
    WordFile file = TableRowFile(text, defTable, {2, 3, 5});
    // "row" from 0 to the row mark, "after" from the row mark to the end of "x".
    file.AddTable(0x14A, Le32(0) + Le32(2) + Le32(6) + Le16(0) + Le16(0) + Le16(1) + Le16(0));
    file.AddTable(0x152, Le32(2) + Le32(4) + Le32(6));
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    const std::vector<const model::TField*> bookmarks = Bookmarks(*read);
    ASSERT_EQ(bookmarks.size(), 2u);
    // Per bookmark, the paragraphs of its start and end tags.
    std::map<const model::TField*, std::pair<std::vector<int>, std::vector<int>>> tags;
    for (int p = 0; p < read->doc.ParagraphCount(); ++p)
        model::ForEachParagraphTag(*read->doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (type == model::TagType::ObjectStart)
                tags[model::FieldFromHandle(value)].first.push_back(p);
            else if (type == model::TagType::ObjectEnd)
                tags[model::FieldFromHandle(value)].second.push_back(p);
            return true;
        });
    ASSERT_GE(read->doc.ParagraphCount(), 3);
    EXPECT_EQ(Plain(*read->doc.Paragraph(1)), "\x05") << "the row's end holds only its mark";
    EXPECT_EQ(tags[bookmarks[0]], std::make_pair(std::vector<int>{0}, std::vector<int>{0}));
    EXPECT_EQ(tags[bookmarks[1]], std::make_pair(std::vector<int>{2}, std::vector<int>{2}));
    EXPECT_EQ(bookmarks[1]->range.start.paragraph, 2);
    EXPECT_EQ(bookmarks[1]->range.start.offset, 0);
}

// "a", marks picture marks, "b": each mark's character run is special and names the PICF at 0
// of the data stream; the picture is a Windows metafile of nothing but its header and end, its
// goal size 1440 by 720 scaled by mx and my.
// pieceSprms, when given, are the text piece's property modifiers.
WordFile PictureMarksFile(int marks, std::uint16_t mx = 0, std::uint16_t my = 0, const std::string& pieceSprms = "") {
    const std::string text = "a" + std::string(static_cast<std::size_t>(marks), '\x01') + "b\r";
    const std::uint32_t count = static_cast<std::uint32_t>(marks);
    std::string page(512, '\0');
    const std::string fcs = Le32(kTextFc) + Le32(kTextFc + 1) + Le32(kTextFc + 1 + count) + Le32(kTextFc + count + 3);
    page.replace(0, fcs.size(), fcs);
    page[16 + 1] = static_cast<char>(0x100 / 2);
    const std::string chpx = Le16(0x0855) + "\x01" + Le16(0x6A03) + Le32(0);
    page[0x100] = static_cast<char>(chpx.size());
    page.replace(0x101, chpx.size(), chpx);
    page[511] = 3;
    std::string padded = text + std::string(1024 - text.size(), '\0');
    padded.replace(512, 512, page);
    const std::uint16_t prm = pieceSprms.empty() ? 0 : 1;
    WordFile file = Pieces(padded, {{static_cast<std::uint32_t>(text.size()), kTextFc, true, prm}},
                           pieceSprms.empty() ? std::vector<std::string>{} : std::vector<std::string>{pieceSprms});
    file.AddTable(0xFA, Le32(kTextFc) + Le32(kTextFc + static_cast<std::uint32_t>(text.size())) + Le32(4));
    const std::string wmf = Le16(1) + Le16(9) + Le16(0x300) + Le32(12) + Le16(0) + Le32(3) + Le16(0) + Le32(3) + Le16(0);
    std::string picf(68, '\0');
    picf.replace(0, 4, Le32(static_cast<std::uint32_t>(68 + wmf.size())));
    picf.replace(4, 2, Le16(68));
    picf.replace(6, 6, Le16(8) + Le16(2000) + Le16(1000));  // mm 8 and its extents
    picf.replace(28, 8, Le16(1440) + Le16(720) + Le16(mx) + Le16(my));
    file.streams["Data"] = picf + wmf;
    return file;
}

TEST_F(WordStories, InlineMetafilePictureTakesItsGoalSize) {
    WordFile file = PictureMarksFile(1, 50000, 5);
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    EXPECT_EQ(Plain(*read->doc.Paragraph(0)), "a\x0a" "b\x02");
    ASSERT_EQ(read->doc.shapes.Count(), 1);
    auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(read->doc.shapes.GetInt(0)),
                                                            model::ModelObjectKind::Shape);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Picture().Kind(), model::GraphicKind::Metafile);
    EXPECT_EQ(shape->Props().wrapMode, model::wmInline);
    EXPECT_EQ(shape->Props().naturalWidth, 1440);
    EXPECT_EQ(shape->Props().naturalHeight, 720);
    EXPECT_EQ(shape->Props().scaleX, 1000);  // mx 50000 is cut to 1000 %
    EXPECT_EQ(shape->Props().scaleY, 1);     // my 5 rounds up to 1 %

    // An OLE object's picture gives no shape.
    WordFile ole = file;
    const std::string oleChpx = Le16(0x0855) + "\x01" + Le16(0x6A03) + Le32(0) + Le16(0x080A) + "\x01";
    ole.text[512 + 0x100] = static_cast<char>(oleChpx.size());
    ole.text.replace(512 + 0x101, oleChpx.size(), oleChpx);
    auto oleRead = ReadFile(ole);
    ASSERT_TRUE(oleRead->ok);
    EXPECT_EQ(oleRead->doc.shapes.Count(), 0);
}

// A picture-scale modifier of the piece holding the mark wins over the picture header's scale.
TEST_F(WordStories, PieceModifiersScaleThePicture) {
    auto read = ReadFile(PictureMarksFile(1, 1000, 1000, Le16(0xCE01) + "\x04" + Le16(500) + Le16(2000)));
    ASSERT_TRUE(read->ok);
    ASSERT_EQ(read->doc.shapes.Count(), 1);
    auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(read->doc.shapes.GetInt(0)),
                                                            model::ModelObjectKind::Shape);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Props().scaleX, 50);
    EXPECT_EQ(shape->Props().scaleY, 200);
}

// A damaged file may name one picture from thousands of marks: it is converted and stored once,
// every mark's shape sharing that data.
TEST_F(WordStories, APictureManyMarksNameIsConvertedOnce) {
    constexpr int kMarks = 300;
    WordFile file = PictureMarksFile(kMarks);
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    ASSERT_EQ(read->doc.shapes.Count(), kMarks);
    std::set<std::string> files;
    int loaded = 0;
    for (int i = 0; i < kMarks; ++i) {
        auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(read->doc.shapes.GetInt(i)),
                                                                model::ModelObjectKind::Shape);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->Picture().Kind(), model::GraphicKind::Metafile);
        EXPECT_EQ(shape->Props().naturalWidth, 1440);
        files.insert(shape->Picture().FileName());
        loaded += !shape->Picture().IsUnloaded();
    }
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(loaded, 1);  // the others decode when first painted
}

// A PNG drawn object anchored at CP 1 of "a\x08b\r" (a special piece), square-wrapped, with the
// drawing records that name its picture, and the same anchor inside a SHAPE field when asked.
WordFile DrawnPicture(bool inShapeField) {
    const std::string text = inShapeField ? std::string("\x13 SHAPE \x14\x08\x15" "b\r") : std::string("a\x08" "b\r");
    const std::uint32_t anchorCp = inShapeField ? 9 : 1;
    const std::uint16_t special = 0x75 << 1 | 1 << 8;
    WordFile file = Pieces(text, {{anchorCp, kTextFc, true},
                                  {1, kTextFc + anchorCp, true, special},
                                  {static_cast<std::uint32_t>(text.size()) - anchorCp - 1, kTextFc + anchorCp + 1, true}});
    const auto record = [](std::uint16_t head, std::uint16_t type, const std::string& body) {
        return Le16(head) + Le16(type) + Le32(static_cast<std::uint32_t>(body.size())) + body;
    };
    const std::string png = picture_fixtures::PngBytes(4, 4);
    const std::string blip = record(0x6E0 << 4, 0xF01E, std::string(17, '\0') + png);
    std::string fbse(36, '\0');
    fbse.replace(20, 4, Le32(static_cast<std::uint32_t>(blip.size())));
    const std::string bse = record(0x0002, 0xF007, fbse + blip);
    const std::string dgg = record(0x000F, 0xF000, record(0x000F, 0xF001, bse));
    const std::string fsp = record(75 << 4 | 2, 0xF00A, Le32(1025) + Le32(0));
    const std::string properties = record(1 << 4 | 3, 0xF00B, Le16(0x4104) + Le32(1));
    const std::string dg = record(0x000F, 0xF002, record(0x000F, 0xF003, record(0x000F, 0xF004, fsp + properties)));
    file.AddTable(0x22A, dgg + dg);
    // The anchor: spid 1025, 1000 x 500 twips at (100, 200), wr 2 (square).
    file.AddTable(0x1DA, Le32(anchorCp) + Le32(anchorCp + 1) + Le32(1025) + Le32(100) + Le32(200) + Le32(1100) +
                             Le32(700) + Le16(2 << 5) + Le32(0));
    return file;
}

TEST_F(WordStories, DrawnPictureFloatsInItsAnchorOrStaysInlineInAShapeField) {
    for (const bool inShapeField : {false, true}) {
        SCOPED_TRACE(inShapeField ? "in a SHAPE field" : "floating");
        auto read = ReadFile(DrawnPicture(inShapeField));
        ASSERT_TRUE(read->ok);
        ASSERT_EQ(read->doc.shapes.Count(), 1);
        auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(read->doc.shapes.GetInt(0)),
                                                                model::ModelObjectKind::Shape);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->Picture().Kind(), model::GraphicKind::Png);
        EXPECT_EQ(shape->Props().naturalWidth, 1000);
        EXPECT_EQ(shape->Props().naturalHeight, 500);
        const model::TField* anchor = nullptr;
        for (const auto& object : read->open.objects)
            if (object->kind == model::FieldKind::ShapeAnchor)
                anchor = object.get();
        if (inShapeField) {
            EXPECT_EQ(shape->Props().wrapMode, model::wmInline);
            EXPECT_EQ(anchor, nullptr);
        } else {
            EXPECT_EQ(shape->Props().wrapMode, model::wmSquare);
            EXPECT_EQ(shape->Props().rect.left, 100);
            EXPECT_EQ(shape->Props().rect.bottom, 700);
            ASSERT_NE(anchor, nullptr);
            EXPECT_EQ(anchor->shape, shape->Handle());
            EXPECT_EQ(Plain(*read->doc.Paragraph(0)), "ab\x02");
        }
    }
}

TEST_F(WordStories, TextBoxComesIntoTheTextAtItsAnchor) {
    // Main text "a", the anchor, "b"; the text-box story holds "box" and its closing mark.
    const std::string text = std::string("a\x08" "b\r") + "box\r\r";
    const std::uint16_t special = 0x75 << 1 | 1 << 8;
    WordFile file = Pieces(text, {{1, kTextFc, true}, {1, kTextFc + 1, true, special}, {7, kTextFc + 2, true}});
    file.Set32(0x4C, 4);
    file.Set32(0x64, 5);
    file.AddTable(0x25A, Le32(0) + Le32(4) + std::string(22, '\0'));
    const auto record = [](std::uint16_t head, std::uint16_t type, const std::string& body) {
        return Le16(head) + Le16(type) + Le32(static_cast<std::uint32_t>(body.size())) + body;
    };
    // A text-box shape (type 202) whose text is text box 0.
    const std::string fsp = record(202 << 4 | 2, 0xF00A, Le32(1025) + Le32(0));
    const std::string properties = record(1 << 4 | 3, 0xF00B, Le16(128) + Le32(0x10000));
    file.AddTable(0x22A, record(0x000F, 0xF002, record(0x000F, 0xF004, fsp + properties)));
    file.AddTable(0x1DA, Le32(1) + Le32(2) + Le32(1025) + std::string(16, '\0') + Le16(2 << 5) + Le32(0));
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    ASSERT_GE(read->doc.ParagraphCount(), 2);
    EXPECT_EQ(Plain(*read->doc.Paragraph(0)), "abox\x02");
    EXPECT_EQ(Plain(*read->doc.Paragraph(1)), "b\x02");
    EXPECT_EQ(read->doc.shapes.Count(), 0);
}

TEST_F(WordStories, SymbolRunBecomesASymbolField) {
    // "a", a special "(" whose run names the symbol 0xB7 of font 0, "b".
    const std::string text = "a(b\r";
    std::string page(512, '\0');
    const std::string fcs = Le32(kTextFc) + Le32(kTextFc + 1) + Le32(kTextFc + 2) + Le32(kTextFc + 4);
    page.replace(0, fcs.size(), fcs);
    page[16 + 1] = static_cast<char>(0x100 / 2);
    const std::string chpx = Le16(0x6A09) + Le16(0) + Le16(0xB7);
    page[0x100] = static_cast<char>(chpx.size());
    page.replace(0x101, chpx.size(), chpx);
    page[511] = 3;
    WordFile file = Pieces(text + std::string(512 - text.size(), '\0') + page, {{4, kTextFc, true}});
    file.AddTable(0xFA, Le32(kTextFc) + Le32(kTextFc + 4) + Le32(4));
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    model::TPar& par = *read->doc.Paragraph(0);
    EXPECT_EQ(Plain(par), std::string("a") + char(model::CharCode::WideChar) + "b\x02");
    EXPECT_EQ(par.WideText()[1], u'\uF0B7');
    ASSERT_EQ(read->open.objects.size(), 1u);
    const model::TField& field = *read->open.objects[0];
    EXPECT_EQ(field.fieldCode, model::FieldCode::Symbol);
    EXPECT_EQ(field.range.start.offset, 1);
    EXPECT_EQ(field.range.end.offset, 2);
    EXPECT_TRUE(field.instruction.starts_with(u"SYMBOL 183"));
}

TEST_F(WordStories, InlineHorizontalRuleGetsTheStandardLine) {
    // The picture mark's PICF is followed by a shape container whose properties make it a
    // horizontal rule; no picture data follows.
    const std::string text = "a\x01" "b\r";
    std::string page(512, '\0');
    const std::string fcs = Le32(kTextFc) + Le32(kTextFc + 1) + Le32(kTextFc + 2) + Le32(kTextFc + 4);
    page.replace(0, fcs.size(), fcs);
    page[16 + 1] = static_cast<char>(0x100 / 2);
    const std::string chpx = Le16(0x0855) + "\x01" + Le16(0x6A03) + Le32(0);
    page[0x100] = static_cast<char>(chpx.size());
    page.replace(0x101, chpx.size(), chpx);
    page[511] = 3;
    WordFile file = Pieces(text + std::string(512 - text.size(), '\0') + page, {{4, kTextFc, true}});
    file.AddTable(0xFA, Le32(kTextFc) + Le32(kTextFc + 4) + Le32(4));
    const auto record = [](std::uint16_t head, std::uint16_t type, const std::string& body) {
        return Le16(head) + Le16(type) + Le32(static_cast<std::uint32_t>(body.size())) + body;
    };
    const std::string container =
        record(0x000F, 0xF004, record(2 << 4 | 3, 0xF00B, Le16(948) + Le32(1) + Le16(385) + Le32(0x0000FF)));
    std::string picf(68, '\0');
    picf.replace(0, 4, Le32(static_cast<std::uint32_t>(68 + container.size())));
    picf.replace(4, 2, Le16(68));
    picf.replace(6, 2, Le16(0x64));
    picf.replace(28, 8, Le16(4000) + Le16(30) + Le16(1000) + Le16(1000));
    file.streams["Data"] = picf + container;
    auto read = ReadFile(file);
    ASSERT_TRUE(read->ok);
    ASSERT_EQ(read->doc.shapes.Count(), 1);
    auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(read->doc.shapes.GetInt(0)),
                                                            model::ModelObjectKind::Shape);
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->IsHorizontalRule());
    EXPECT_EQ(shape->Props().GetProp(385), 0x0000FF);
    EXPECT_EQ(shape->Picture().Kind(), model::GraphicKind::Png);
    EXPECT_EQ(Plain(*read->doc.Paragraph(0)), "a\x0a" "b\x02");
}

// A bitmap BLIP becomes PNG; a bitmap that does not load gives no picture.
TEST(WordBlips, BitmapsBecomePng) {
    // Two pixels of 24 bits, red and blue, in one row padded to eight bytes.
    std::string dib = Le32(40) + Le32(2) + Le32(1) + Le16(1) + Le16(24) + Le32(0) + Le32(8) + Le32(2835) +
                      Le32(2835) + Le32(0) + Le32(0) + std::string("\x00\x00\xFF\xFF\x00\x00\x00\x00", 8);
    auto blip = [](std::uint16_t instance, const std::string& data) {
        const std::string body = std::string(instance == 0x7A8 ? 17 : 33, '\x01') + data;
        return Le16(static_cast<std::uint16_t>(instance << 4)) + Le16(0xF01F) +
               Le32(static_cast<std::uint32_t>(body.size())) + body;
    };
    for (const std::uint16_t instance : {0x7A8, 0x7A9}) {
        const std::string record = blip(instance, dib);
        const std::string png =
            WordBlipData(reinterpret_cast<const std::uint8_t*>(record.data()), record.size(), 30, 15);
        ASSERT_EQ(png.substr(0, 4), "\x89PNG") << instance;
        auto image = model::LoadPngFromMemory(png.data(), png.size());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetWidth(), 2);
        EXPECT_EQ(image->GetHeight(), 1);
    }
    // A header that is no bitmap's, and one cut short.
    for (const std::string& damaged : {std::string(40, '\xFF'), dib.substr(0, 10)}) {
        const std::string record = blip(0x7A8, damaged);
        EXPECT_TRUE(WordBlipData(reinterpret_cast<const std::uint8_t*>(record.data()), record.size(), 30, 15).empty());
    }
}
