/*
 * Exercises the fix-ups that run on a document after it has been read. In the usual path an RTF
 * string is read into a new TDoc, RunPostLoadFixUps changes that document in place, and the test
 * checks the fields, formats, borders and text that result. Some tests leave the reader out: they
 * build a TDoc by hand and call one fix-up directly, passing an OpenContext with empty input where
 * a context is needed. Fields are looked up through an index that is rebuilt at each look-up,
 * because loading and fix-ups can add or remove them. The font charset lookup and the linked
 * picture options live outside the document, so the tests that change them put them back before
 * checking results.
 */
#include "files/PostLoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "editing/fields/FieldIndex.h"
#include "files/LinkedPictures.h"
#include "files/RtfReader.h"
#include "files/RtfWriter.h"
#include "model/DocObjects.h"
#include "model/FieldInstructions.h"
#include "model/Document.h"
#include "model/Lists.h"
#include "model/NumberStyles.h"
#include "model/Paragraph.h"
#include "model/Shapes.h"
#include "model/Styles.h"
#include "model/Tables.h"
#include "PictureFixtures.h"
#include "platform/testing/LoopbackHttp.h"
#include "platform/testing/Testing.h"

using namespace files;
using namespace model;
using picture_fixtures::Hex;
using picture_fixtures::PngBytes;

namespace {

// Reads RTF and runs the fix-ups with the given names in use.
std::unique_ptr<TDoc> Load(const std::string& rtf, std::vector<std::u16string> namesInUse = {},
                           bool closeRows = false) {
    auto doc = std::make_unique<TDoc>(true);
    OpenContext open(*doc, rtf.data(), rtf.size());
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one. After a failed read the fix-ups therefore still run, and the test goes on
    // with whatever was read.
    EXPECT_TRUE(ReadRtf(open));
    // Both settings are made after reading and before the fix-ups, so they affect the second step
    // alone.
    open.namesInUse = std::move(namesInUse);
    open.closeUnterminatedRows = closeRows;
    RunPostLoadFixUps(open);
    return doc;
}

std::vector<TField*> Objects(TDoc& doc, int kind) {
    // The index is not assumed to be current: without the rebuild, a field removed or added by a
    // fix-up could be reported wrongly. The returned pointers refer to the document's own fields,
    // so they are usable just as long as the document is.
    editing::RebuildFieldIndex(doc);
    std::vector<TField*> out;
    for (const editing::IndexedObject& entry : editing::FieldIndexOf(doc).objects)
        if (entry.field->kind == kind)
            out.push_back(entry.field);
    return out;
}


// The text is copied before the end of the statement, while the result of PlainText() that the
// view may refer to still exists. Control characters are part of it: the tests below see 0x04 at
// the end of a cell, 0x05 in a row end and 0x0A for a picture.
std::string ParPlain(TDoc& doc, int paragraph) { return std::string(doc.Paragraph(paragraph)->PlainText().View()); }

}  // namespace

TEST(PostLoad, ClashingBookmarksAreRenamedAndReferencesFollow) {
    // Each case gives the bookmark in the file, the names already taken and the name expected
    // afterwards. In the last one the name has 40 characters and the suffix "_qlr1" needs 5, so 35
    // characters of the name are kept.
    const struct { const char* name; std::vector<std::u16string> inUse; const char16_t* renamed; } cases[] = {
        {"a", {u"a"}, u"a_qlr1"},
        {"a", {u"a", u"a_qlr1"}, u"a_qlr2"},           // the first free number
        {"note_qlr7", {u"note_qlr7"}, u"note_qlr1"},   // an earlier suffix is replaced
        {"b_qlr0", {u"b_qlr0"}, u"b_qlr0_qlr1"},       // 0 is no suffix of ours
        {"a", {u"other"}, u"a"},
        {"abcdefghijabcdefghijabcdefghijabcdefghij", {u"abcdefghijabcdefghijabcdefghijabcdefghij"},
         u"abcdefghijabcdefghijabcdefghijabcde_qlr1"},  // kept within 40 characters
    };
    for (const auto& c : cases) {
        const std::string name = c.name;
        // The four backslashes become two in the RTF, which the reader takes as one literal
        // backslash. The instruction in the document is thus "PAGEREF a \h", and after renaming
        // "PAGEREF a_qlr1 \h".
        auto doc = Load("{\\rtf1 {\\*\\bkmkstart " + name + "}x{\\*\\bkmkend " + name + "}"
                        "{\\field{\\*\\fldinst PAGEREF " + name + " \\\\h}{\\fldrslt 1}}"
                        "{\\field{\\*\\fldinst HYPERLINK \\\\l \"" + name + "\"}{\\fldrslt go}}}",
                        c.inUse);
        // Stopping here on a wrong count keeps the element access below within bounds.
        const std::vector<TField*> bookmarks = Objects(*doc, FieldKind::Bookmark);
        ASSERT_EQ(bookmarks.size(), 1u) << name;
        EXPECT_EQ(bookmarks[0]->instruction, c.renamed) << name;
        const std::vector<TField*> fields = Objects(*doc, FieldKind::Field);
        ASSERT_EQ(fields.size(), 2u);
        EXPECT_EQ(fields[0]->instruction, u"PAGEREF " + std::u16string(c.renamed) + u" \\h") << name;
        std::u16string address, target;
        // The hyperlink is compared by its parsed target and not by its whole instruction, so the
        // check does not depend on how the rewritten argument is quoted or spaced.
        ParseHyperlinkArgs(fields[1]->instruction, address, target);
        EXPECT_EQ(target, c.renamed) << name;
    }
}

// A SHAPE field only wraps the shape drawn as its result: the field goes after the load, the
// result stays in the text, and other fields are left alone.
TEST(PostLoad, ShapeFieldsGoAndLeaveTheirResult) {
    auto doc = Load("{\\rtf1 a{\\field{\\*\\fldinst SHAPE  \\\\* MERGEFORMAT}{\\fldrslt drawn}}b"
                    "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}");
    const std::vector<TField*> fields = Objects(*doc, FieldKind::Field);
    // Two fields were read and one is left. Its code, checked next, shows that it is the PAGE
    // field and not the SHAPE one.
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->fieldCode, 33);
    // Eight characters are "a", "drawn", "b" and the page result "1". Cutting there leaves out
    // whatever ends the paragraph.
    EXPECT_EQ(ParPlain(*doc, 0).substr(0, 8), "adrawnb1");
}

TEST(PostLoad, CellBordersAreNormalised) {
    const Border thin{10, 1, kAutoColor, 0, {}};
    // The first two numbers of a border are its width and style. Widths are brought into the range
    // 10 to 120, so 3 becomes 10 and 200 becomes 120, while 30 stays. A border that is explicitly
    // none keeps both its width and its style; one with width and style 0 counts as unset and
    // becomes none when there is no default.
    const struct { Border border; const Border* fallback; std::int32_t width, style; } cases[] = {
        {{3, 1, 0, 0, {}}, nullptr, 10, 1},
        {{200, 1, 0, 0, {}}, nullptr, 120, 1},
        {{30, 7, 0, 0, {}}, nullptr, 30, 1},   // dashed and the rest draw single
        {{30, kBorderNone, 0, 0, {}}, nullptr, 30, kBorderNone},
        {{0, 0, 0, 0, {}}, nullptr, 0, kBorderNone},
        {{0, 0, 0, 0, {}}, &thin, 10, 1},      // an unset border takes the default
    };
    for (const auto& c : cases) {
        // The function changes the border it is given, and the cases are const, so it works on a
        // copy.
        Border border = c.border;
        NormalizeCellBorder(border, c.fallback);
        EXPECT_EQ(border.width, c.width);
        EXPECT_EQ(border.style, c.style);
    }
    // Through a load: the widths of the cells of a table read from RTF.
    auto doc = Load("{\\rtf1 \\trowd\\clbrdrt\\brdrs\\brdrw3\\cellx1000\\clbrdrt\\brdrs\\brdrw200\\cellx2000"
                    "\\intbl a\\cell b\\cell\\row}");
    // The row is found through a paragraph index. Paragraph 0 is the first cell, and its row's
    // properties hold all cells of the row.
    TTableRow* row = doc->GetRowProps(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->record.cells[0].borders[CellSide::Top].width, 10);
    EXPECT_EQ(row->record.cells[1].borders[CellSide::Top].width, 120);

    // Sides a cell leaves unset take the row's borders: outer ones on the table's outside, the
    // inner ones between cells and rows.
    doc = Load("{\\rtf1 \\trowd\\trbrdrt\\brdrs\\brdrw20\\trbrdrl\\brdrs\\brdrw20\\trbrdrb\\brdrs\\brdrw20"
               "\\trbrdrr\\brdrs\\brdrw20\\trbrdrh\\brdrs\\brdrw15\\trbrdrv\\brdrs\\brdrw15"
               "\\clbrdrl\\brdrnone\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row"
               "\\trowd\\trbrdrt\\brdrs\\brdrw20\\trbrdrb\\brdrs\\brdrw20\\trbrdrh\\brdrs\\brdrw15"
               "\\cellx1000\\cellx2000\\intbl c\\cell d\\cell\\row}");
    TTableRow* first = doc->GetRowProps(0);
    ASSERT_NE(first, nullptr);
    const TableCell* a = first->record.cells;
    EXPECT_EQ(a[0].borders[CellSide::Left].style, kBorderNone);  // the cell's own "none" stays
    EXPECT_EQ(a[0].borders[CellSide::Top].width, 20);
    // The edge between the two cells takes the row's inner vertical border of 15, while the right
    // edge of the second cell is on the outside and takes 20. The bottom is 15 as well, because
    // another row follows.
    EXPECT_EQ(a[0].borders[CellSide::Right].width, 15);
    EXPECT_EQ(a[1].borders[CellSide::Right].width, 20);
    EXPECT_EQ(a[1].borders[CellSide::Bottom].width, 15);
    // The last paragraph lies outside the table, so the one before it is the end of the second
    // row.
    TTableRow* second = doc->GetRowProps(doc->ParagraphCount() - 2);
    ASSERT_NE(second, nullptr);
    // Different row objects are needed here: if both look-ups gave the first row, the checks below
    // would say nothing about the second.
    ASSERT_NE(second, first);
    // In the second row the two sides are swround: the top faces the first row and takes the inner
    // 15, the bottom is the table's outer edge and takes 20.
    EXPECT_EQ(second->record.cells[0].borders[CellSide::Top].width, 15);
    EXPECT_EQ(second->record.cells[0].borders[CellSide::Bottom].width, 20);
    EXPECT_EQ(second->record.cells[0].borders[CellSide::Left].style, kBorderNone);  // the row has none
    // Saved and read again, the cell without a left border still has none.
    auto again = Load(WriteRtfToString(*doc));
    ASSERT_NE(again->GetRowProps(0), nullptr);
    // The row has a left border of 20 for unset sides, so the cell's "none" must be told apart
    // from "unset" when it is saved and read.
    EXPECT_EQ(again->GetRowProps(0)->record.cells[0].borders[CellSide::Left].style, kBorderNone);
    // This shows that the borders came through the round trip at all; a file that had lost them
    // would also pass the check for "none".
    EXPECT_EQ(again->GetRowProps(0)->record.cells[0].borders[CellSide::Top].width, 20);
}

TEST(PostLoad, UnterminatedRowsLoseTheirTableMark) {
    // The input stops inside the second cell, with no \cell for "b" and no \row. The last argument
    // turns on closeUnterminatedRows for the fix-ups.
    auto doc = Load("{\\rtf1 \\trowd\\cellx1000\\cellx2000\\intbl a\\cell b", {}, true);
    for (int i = 0; i < doc->ParagraphCount(); ++i)
        EXPECT_FALSE(doc->IsInTable(i)) << i;
    // The paragraph leaves the table but its text is not touched, so the cell end 0x04 stays
    // behind the "a".
    EXPECT_EQ(ParPlain(*doc, 0), "a\x04");
}

// A file that ends right after a row leaves the paragraph a reader opens after it outside the
// table, in the main text as in a note.
TEST(PostLoad, AStoryEndingWithARowEndsOutsideTheTable) {
    // Both stories end with \row: the footnote with a table of one cell, the main text with one of
    // two cells. The footnote's story has its own paragraphs, so it needs the same treatment as
    // the main text.
    auto doc = Load("{\\rtf1 before\\par{\\footnote note\\par\\trowd\\cellx1000\\intbl n\\cell\\row}"
                    "\\pard\\par\\trowd\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row}");
    for (const int story : {Story::Main, Story::Footnotes}) {
        SCOPED_TRACE(story);
        // The story end is the index of its last paragraph, not one past it. The assertion that
        // follows makes sure that the paragraph before it belongs to the same story.
        const int last = doc->GetStoryEnd(story);
        ASSERT_GT(last, doc->GetStoryStart(story));
        EXPECT_TRUE(doc->IsRowEndParagraph(last - 1));
        EXPECT_FALSE(doc->IsInTable(last));
    }
}

TEST(PostLoad, ClosingARowKeepsTheTextOfItsLastParagraph) {
    TDoc doc(true);
    TPar& par = *doc.Paragraph(0);
    const std::string text = "tail";
    // The stream is replaced by the four letters alone, without an end character, which is the
    // state of a paragraph cut off by the end of the input.
    par.SetStream(text.data(), static_cast<int>(text.size()));
    SetParFormatAttr(par.format, ParAttr::InTable, 1);
    CloseTableRow(doc, 0);
    // One paragraph has become three: the cell, the row end and a paragraph after the table. The
    // cell end 0x04 is added behind "tail" and does not overwrite its last letter.
    ASSERT_EQ(doc.ParagraphCount(), 3);
    EXPECT_EQ(ParPlain(doc, 0), "tail\x04");
    EXPECT_EQ(ParPlain(doc, 1), "\x05");
    EXPECT_TRUE(doc.IsRowEndParagraph(1));
    ASSERT_NE(doc.GetRowProps(1), nullptr);
    EXPECT_EQ(doc.GetRowProps(1)->CellCount(), 1);
    EXPECT_FALSE(doc.IsInTable(2));
    EXPECT_EQ(ParPlain(doc, 2), "\x02");
}

TEST(PostLoad, SymbolFontBulletsMoveToThePrivateArea) {
    // Font 7 reports charset 2, the symbol charset, and other fonts report 0. The two lists below
    // differ in their font alone, so the charset decides the outcome.
    SetFontCharsetLookup([](std::int32_t font) { return font == 7 ? 2 : 0; });
    TDoc doc(true);
    for (const std::int32_t font : {7, 3}) {
        auto list = std::make_unique<TAutoList>();
        TListLevel& level = list->Level(0);
        level.numberStyle = ListNumberStyle::Bullet;
        level.numberText = u"\u00B7";
        level.charFormat[CharSlot::Font] = font;
        // With all paragraph attributes mixed, the indents have no value yet. The zeros checked at
        // the end must therefore come from the fix-up.
        level.parFormat = AllMixedParFormat();
        doc.lists.push_back(std::move(list));
    }
    OpenContext open(doc, "", 0);
    FixUpSymbolBullets(open);
    SetFontCharsetLookup(nullptr);
    // The symbol font's bullet moves up by 0xF000, from 00B7 to F0B7, in the private use area. The
    // list with font 3 keeps its character.
    EXPECT_EQ(doc.lists[0]->Level(0).numberText, u"\uF0B7");
    EXPECT_EQ(doc.lists[1]->Level(0).numberText, u"\u00B7");
    EXPECT_EQ(GetParFormatAttr(doc.lists[0]->Level(0).parFormat, ParAttr::LeftIndent), 0);
    EXPECT_EQ(GetParFormatAttr(doc.lists[0]->Level(0).parFormat, ParAttr::FirstIndent), 0);
}

TEST(PostLoad, LinkedLocalPicturesReplaceTheirPlaceholder) {
    testing_support::TempFolder folder;
    const std::string picture = folder.Write("p.png", PngBytes(4, 2));
    // The name ends in .png but the content is text, so a test of the extension alone would accept
    // it.
    const std::string notPicture = folder.Write("t.png", "plain text, not a picture");
    auto field = [](const std::string& path) {
        return "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + path + "\"}{\\fldrslt }}";
    };
    auto linked = Load("{\\rtf1 " + field(picture) + "}");
    EXPECT_TRUE(Objects(*linked, FieldKind::Field).empty());
    // The field is gone with its instruction, and a single character is left, the one that carries
    // the picture.
    ASSERT_EQ(linked->Paragraph(0)->Length(), 1);
    // The character itself does not hold the picture. The value stored at its position in the
    // stream is a handle, which the look-up turns into the shape, or null when the kind does not
    // match.
    const std::uint8_t* s = linked->Paragraph(0)->Stream().Data();
    auto* shape = LookupModelObjectAs<TShape>(TagValueAt(s, 0), ModelObjectKind::Shape);
    ASSERT_NE(shape, nullptr);
    // Natural sizes are in twips at 15 to the pixel, so a width of 4 pixels gives 60.
    EXPECT_EQ(shape->Props().naturalWidth, 60);

    // Missing files, folders and files that are no pictures keep the field and its placeholder.
    for (const std::string& path : {folder.File("missing.png"), folder.Path().string(), notPicture}) {
        auto kept = Load("{\\rtf1 " + field(path) + "}");
        const std::vector<TField*> fields = Objects(*kept, FieldKind::Field);
        ASSERT_EQ(fields.size(), 1u) << path;
        // This is the code of the INCLUDEPICTURE field, which stays so that the link is not lost
        // when the picture cannot be loaded now.
        EXPECT_EQ(fields[0]->fieldCode, 67);
        EXPECT_EQ(ParPlain(*kept, 0), "\x0A") << path;
    }
}

// A reader keeps a picture that is only too large to draw, with its data and the size its header
// gives, so that saving keeps it; one that cannot be decoded at all is left out.
TEST(PostLoad, PicturesTooLargeToDrawAreKeptAndUndecodableOnesLeftOut) {
    // The two PNGs of 10000 by 10000 differ in their last argument, 2 for colour and 3 for
    // palette. The colour one is over the drawing limit and is kept undecoded. The palette one is
    // within it, so decoding is tried, fails for lack of picture data, and nothing is returned.
    // The limit thus does not depend on width and height alone.
    const struct { const char* name; std::string bytes; GraphicKind kind; int width; } cases[] = {
        {"big JPEG", picture_fixtures::BigJpegBytes(), GraphicKind::Jpeg, 10000},
        {"big colour PNG", picture_fixtures::PngHeaderBytes(10000, 10000, 2), GraphicKind::Png, 10000},
        {"small PNG without a picture", picture_fixtures::PngHeaderBytes(16, 16, 2), GraphicKind::None, 0},
        {"palette PNG that fits, without a picture", picture_fixtures::PngHeaderBytes(10000, 10000, 3),
         GraphicKind::None, 0},
    };
    TDoc doc(true);
    for (const auto& c : cases) {
        const std::unique_ptr<TShape> shape = LoadPictureBytes(doc, c.bytes.data(), c.bytes.size());
        // GraphicKind::None stands for a null result. A mismatch ends the test, so the shape is
        // not used below unless it exists.
        ASSERT_EQ(shape != nullptr, c.kind != GraphicKind::None) << c.name;
        if (!shape)
            continue;
        EXPECT_EQ(shape->Picture().Kind(), c.kind) << c.name;
        // A kept picture has its size from the header: 10000 pixels times 15 gives 150000 twips.
        EXPECT_EQ(shape->Props().naturalWidth, c.width * 15) << c.name;
    }
}

TEST(PostLoad, PlaceholdersAreAllWhiteInTheirOuterThirds) {
    TShape white(nullptr);
    // White and black have equal colour parts, so the test does not depend on the order of red and
    // blue.
    ASSERT_TRUE(white.Picture().SetSolidColor(0xFFFFFF));
    EXPECT_TRUE(IsPicturePlaceholder(white.Picture()));
    TShape black(nullptr);
    ASSERT_TRUE(black.Picture().SetSolidColor(0));
    EXPECT_FALSE(IsPicturePlaceholder(black.Picture()));
}

TEST(PostLoad, LinkedPicturesDownloadOverHttpsWithinTheirLimits) {
    using testing_support::LoopbackHttpsServer;
    // This is declared before the servers and outside the inner scopes, so it stays in force for
    // all the loads in the test.
    testing_support::TrustLoopbackAuthority trust;
    const std::string png = PngBytes(4, 2);
    // Each document has two fields with the same address, which makes it visible whether a
    // repeated picture is fetched once or twice. The "x" keeps the two results apart in the text.
    auto load = [](const std::string& url) {
        const std::string field = "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + url + "\"}{\\fldrslt }}";
        return Load("{\\rtf1 " + field + "x" + field + "}");
    };
    {
        LoopbackHttpsServer server(LoopbackHttpsServer::Reply("image/png", png));
        auto doc = load(server.Url("/p.png"));
        EXPECT_TRUE(Objects(*doc, FieldKind::Field).empty());
        EXPECT_EQ(ParPlain(*doc, 0), "\x0Ax\x0A");
        EXPECT_EQ(server.Requests(), 1);  // one download per address and load

        // A plain http address is not fetched: both fields and their placeholders stay.
        std::string plain = server.Url("/p.png");
        // The five letters of "https" are replaced by the four of "http"; host, port and path stay
        // the same. A request would therefore reach the same server, and its unchanged count shows
        // that no further one was served.
        plain.replace(0, 5, "http");
        auto kept = load(plain);
        EXPECT_EQ(Objects(*kept, FieldKind::Field).size(), 2u);
        EXPECT_EQ(server.Requests(), 1);
    }
    // The options are read before the first change, so that what is restored later is what was in
    // force before.
    const LinkedPictureOptions defaults = GetLinkedPictureOptions();
    LinkedPictureOptions small = defaults;
    // No PNG fits in 16 bytes: its signature takes 8 and its header chunk another 25.
    small.maxBytes = 16;
    // In each case both fields must stay. The declared type and the content are checked
    // separately, and the 404 is refused although its body is a valid picture. The last reply
    // states no length, so the cap has to be applied to the bytes as they are received.
    const struct { std::string response; int delayMs; LinkedPictureOptions options; } refused[] = {
        {LoopbackHttpsServer::Reply("text/html", png), 0, defaults},  // not declared a picture
        {LoopbackHttpsServer::Reply("image/png", "not a png"), 0, defaults},
        {"HTTP/1.0 404 Not Found\r\nContent-Type: image/png\r\n\r\n" + png, 0, defaults},
        {LoopbackHttpsServer::Reply("image/png", png), 0, small},  // over the size cap
        {"HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n" + png, 0, small},  // no length given
    };
    for (const auto& c : refused) {
        LoopbackHttpsServer server(c.response, c.delayMs);
        SetLinkedPictureOptions(c.options);
        auto doc = load(server.Url("/p.png"));
        // The options are put back straight after the load, before the check and before the next
        // case sets its own.
        SetLinkedPictureOptions(defaults);
        EXPECT_EQ(Objects(*doc, FieldKind::Field).size(), 2u) << c.response.substr(0, 40);
    }
    // The reply is delayed by 2000 ms against a limit of 100 ms. The wide gap keeps the outcome
    // the same on a slow machine.
    LoopbackHttpsServer slow(LoopbackHttpsServer::Reply("image/png", png), 2000);
    LinkedPictureOptions quick = defaults;
    quick.timeoutMs = 100;
    SetLinkedPictureOptions(quick);
    auto late = load(slow.Url("/p.png"));
    SetLinkedPictureOptions(defaults);
    EXPECT_EQ(Objects(*late, FieldKind::Field).size(), 2u);
}

TEST(PostLoad, PendingPictureBulletsTakeTheListPictureOfTheirNumber) {
    // Picture data inside \pict is written as hexadecimal digits, so the bytes are converted
    // before they go into the RTF.
    const std::string png = Hex(PngBytes(2, 2));
    // The list table comes before the pictures it names.
    auto doc = Load("{\\rtf1 {\\*\\listtable{\\list\\listid5{\\listlevel\\levelnfc23\\levelpicture1}"
                    "{\\listlevel\\levelnfc23\\levelpicture7}}}"
                    "{\\*\\listoverridetable{\\listoverride\\listid5\\listoverridecount0\\ls1}}"
                    "{\\*\\listpicture{\\pict\\pngblip " + png + "}{\\pict\\pngblip " + png + "}}x}");
    ASSERT_EQ(doc->shapes.Count(), 2);
    // The values start at 1 because 0 is the expected answer for the second level. Starting at 0
    // would let that check pass even if list 5 had not been found.
    std::uint32_t bullets[2] = {1, 1};
    for (const auto& list : doc->lists)
        if (list->listId == 5) {
            bullets[0] = list->levels[0].pictureBullet;
            bullets[1] = list->levels[1].pictureBullet;
        }
    // Picture numbers count from 0, so \levelpicture1 means the second of the two pictures. The
    // level holds the handle of the shape, not the number from the file.
    EXPECT_EQ(bullets[0], static_cast<std::uint32_t>(doc->shapes.GetInt(1)));
    EXPECT_EQ(bullets[1], 0u);  // no seventh picture
}

TEST(PostLoad, PictureFramesGetTheirLayoutDefaults) {
    // The aspect ratio is locked when the file leaves it out only for RTF and encrypted
    // documents; the other formats always say.
    const struct { std::int32_t wrap; bool behind; bool polygon; int format; bool locked; } cases[] = {
        {wmSquare, false, false, model::DocFormat::Rtf, true},
        {wmTight, true, true, model::DocFormat::Encrypted, true},
        {wmNone, true, false, model::DocFormat::Docx, false},
    };
    for (const auto& c : cases) {
        TDoc doc(true);
        // The document takes over the shape and gives back a plain pointer, which is valid while
        // the document exists.
        TShape* shape = doc.AddShape(std::make_unique<TShape>(&doc));
        TShapeProps& props = shape->Props();
        props.wrapMode = c.wrap;
        // The flag is set in all cases; afterwards it is gone for square wrapping and kept for the
        // other two.
        props.SetProp(spBehindDocument, 1);
        // The second point repeats the first and the last one closes the outline, so {0,0} and
        // {5,5} remain. That outline survives for tight wrapping and is emptied in the other
        // cases.
        props.wrapPolygon = {{0, 0}, {0, 0}, {5, 5}, {0, 0}};
        OpenContext open(doc, "", 0);
        open.format = c.format;
        FixUpShapesAfterLoad(open);
        EXPECT_EQ(props.GetProp(spShapeType), kPictureFrameShape);
        EXPECT_EQ(props.HasProp(spBehindDocument), c.behind) << c.wrap;
        EXPECT_EQ(props.HasProp(spLockAspectRatio), c.locked) << c.format;
        EXPECT_EQ(props.GetProp(spLayoutInCell), 1);
        // Repeated points and a closing point go.
        EXPECT_EQ(props.wrapPolygon.size(), c.polygon ? 2u : 0u) << c.wrap;
    }
}

TEST(PostLoad, ShapesKnowTheParagraphHoldingThem) {
    const std::string png = picture_fixtures::Hex(picture_fixtures::PngBytes(3, 3));
    // The floating frame is a shape of type 75 with its picture given as the pib property. This
    // tests a second way for a picture to come in, beside the plain \pict used further down.
    const std::string frame = "{\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright400\\shpbottom500\\shpwr2"
                              "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + png + "}}}}}";
    auto doc = Load("{\\rtf1 \\pard a\\par \\pard b" + frame + "c\\par \\pard d{\\pict\\pngblip " + png + "}\\par}");
    ASSERT_EQ(doc->shapes.Count(), 2);
    std::vector<int> held;
    for (int i = 0; i < doc->shapes.Count(); ++i) {
        auto* shape = model::LookupModelObjectAs<TShape>(static_cast<std::uint32_t>(doc->shapes.GetInt(i)),
                                                         model::ModelObjectKind::Shape);
        ASSERT_NE(shape, nullptr);
        ASSERT_NE(shape->anchorParagraph, nullptr);
        // The pointer and the index are two records of the same anchor and must agree, so code
        // that moves paragraphs has to keep both up to date.
        EXPECT_EQ(shape->anchorParagraph, doc->Paragraph(shape->anchorIndex));
        held.push_back(shape->anchorIndex);
    }
    // The order in which shapes are registered is not part of what is tested, so the indexes are
    // sorted before comparing.
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<int>{1, 2}));  // the floating frame in "bc", the inline picture after "d"
}

TEST(PostLoad, StylesNameTheirListsAndParagraphsFollowTheirStyles) {
    const std::string lists = "{\\*\\listtable{\\list\\listid9{\\listlevel\\levelnfc0}}}"
                              "{\\*\\listoverridetable{\\listoverride\\listid9\\listoverridecount0\\ls4}}";
    auto doc = Load("{\\rtf1 " + lists + "{\\stylesheet{\\s0 Normal;}{\\s1\\ls4\\ilvl2\\lang1031 Listed;}"
                    "{\\s2\\ls7 Dangling;}}\\pard\\s1 x\\par\\pard\\s2 y}");
    const TStyleList& styles = *doc->styleList;
    const std::int32_t listed = styles.FindStyle(u"Listed"), dangling = styles.FindStyle(u"Dangling");
    ASSERT_GE(listed, 0);
    ASSERT_GE(dangling, 0);
    // The file names a list by its override number, here \ls4. After the fix-up the attribute
    // holds a handle to the list itself, and the override leads to list id 9.
    const std::int32_t handle = GetParFormatAttr(styles[listed].parFormat, ParAttr::List);
    ASSERT_NE(ListFromHandle(static_cast<std::uint32_t>(handle)), nullptr);
    EXPECT_EQ(ListFromHandle(static_cast<std::uint32_t>(handle))->listId, 9);
    // The language 1031 given with the style is not kept: the attribute ends up as mixed.
    EXPECT_EQ(styles[listed].format[CharSlot::Language], kMixed);
    EXPECT_EQ(GetParFormatAttr(styles[dangling].parFormat, ParAttr::List), 0);  // override 7 does not exist
    // The paragraph has no \ls or \ilvl of its own, so both its list and level 2 come from its
    // style.
    EXPECT_EQ(GetParFormatAttr(doc->Paragraph(0)->format, ParAttr::List), handle);
    EXPECT_EQ(GetParFormatAttr(doc->Paragraph(0)->format, ParAttr::ListLevel), 2);
    EXPECT_EQ(GetParFormatAttr(doc->Paragraph(1)->format, ParAttr::List), 0);

    // Headings carry their outline level to their paragraphs.
    TStyle& heading = (*doc->styleList)[dangling];
    // Outline levels count from 0, so id 3 gives level 2. The fix-up is run a second time on a
    // document already loaded, and the paragraph using this style takes over the new value.
    heading.builtInId = 3;
    OpenContext open(*doc, "", 0);
    FixUpStylesAfterLoad(open);
    EXPECT_EQ(GetParFormatAttr(heading.parFormat, ParAttr::OutlineLevel), 2);
    EXPECT_EQ(GetParFormatAttr(doc->Paragraph(1)->format, ParAttr::OutlineLevel), 2);
}

TEST(PostLoad, OldStyleNumberingJoinsConsecutiveParagraphs) {
    const std::string numbered = "{\\*\\pn\\pnlvl1\\pnstart1{\\pntxta )}}";
    const std::string bullet = "{\\*\\pn\\pnlvlblt{\\pntxtb \\'b7}}";
    auto doc = Load("{\\rtf1 \\pard" + numbered + "a\\par\\pard" + numbered + "b\\par\\pard c\\par"
                    "\\pard" + bullet + "d\\par\\pard e\\par\\pard" + bullet + "f}");
    auto listOf = [&](int paragraph) {
        return ListFromHandle(static_cast<std::uint32_t>(GetParFormatAttr(doc->Paragraph(paragraph)->format, ParAttr::List)));
    };
    ASSERT_NE(listOf(0), nullptr);
    EXPECT_EQ(listOf(0), listOf(1));  // one run, one list: numbering goes on
    // The first character is a zero that marks the place of the number of level 0. The string is
    // built from a count and a character because a literal starting with a zero would be taken as
    // empty.
    EXPECT_EQ(listOf(0)->levels[0].numberText, std::u16string(1, u'\0') + u")");
    ASSERT_NE(listOf(3), nullptr);
    // Paragraph 4 has no bullet and stands between the two, yet no second bullet list is made.
    // With the numbered list that leaves two in all.
    EXPECT_EQ(listOf(3), listOf(5));  // equal bullet lists are one
    EXPECT_EQ(doc->lists.size(), 2u);
}

TEST(PostLoad, MergedCellsShareBordersAndHeaderRowsFollowMerges) {
    const std::string top = "\\clbrdrt\\brdrs\\brdrw30", bottom = "\\clbrdrb\\brdrs\\brdrw50";
    // The first row is a header and starts a vertical merge with a top border of 30. The second
    // continues the merge, has a bottom border of 50, an edge at 1002 and no header mark. The
    // third is an ordinary row.
    auto doc = Load("{\\rtf1 \\trowd\\trhdr\\clvmgf" + top + "\\cellx1000\\cellx2000\\intbl a\\cell b\\cell\\row"
                    "\\trowd\\clvmrg" + bottom + "\\cellx1002\\cellx2000\\intbl \\cell c\\cell\\row"
                    "\\trowd\\cellx1000\\cellx2000\\intbl d\\cell e\\cell\\row}");
    std::vector<TTableRow*> rows;
    DocRange range{};
    doc->GetTableRows(0, rows, range);
    ASSERT_EQ(rows.size(), 3u);
    const TableCell& start = rows[0]->record.cells[0];
    const TableCell& covered = rows[1]->record.cells[0];
    EXPECT_EQ(start.borders[CellSide::Bottom].width, 50);  // from the last cell it covers
    EXPECT_EQ(covered.borders[CellSide::Top].width, 30);   // the start's borders
    EXPECT_EQ(covered.right, 1000);                        // snapped to the column edge
    // The second row does not say that it is a header. It becomes one because a merged cell cannot
    // be split between header and body; the third row, outside the merge, does not.
    EXPECT_EQ(rows[1]->record.headerRow, 1);               // continues the header's merge
    EXPECT_EQ(rows[2]->record.headerRow, 0);

    // A row marked as header after an ordinary row is not one.
    auto late = Load("{\\rtf1 \\trowd\\cellx1000\\intbl a\\cell\\row\\trowd\\trhdr\\cellx1000\\intbl b\\cell\\row}");
    late->GetTableRows(0, rows, range);
    // The vector still held three rows from the first document, so a size of 2 also shows that the
    // call starts it afresh.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->record.headerRow, 0);
}

TEST(PostLoad, NoteReferenceStylesGiveTheNoteMarkFormats) {
    // The style name is written in an unusual mix of cases, so the match must ignore case.
    auto doc = Load("{\\rtf1 {\\stylesheet{\\s0 Normal;}{\\*\\cs5\\b\\super footnote REFERENCE;}}x}");
    EXPECT_EQ(doc->footnoteReferenceFormat[CharSlot::Bold], 1);
    EXPECT_EQ(doc->footnoteReferenceFormat[CharSlot::VertAlign], 1);
    // There is no endnote reference style in the file, and the footnote's format must not spill
    // over to endnotes.
    EXPECT_NE(doc->endnoteReferenceFormat[CharSlot::Bold], 1);
}

// The text each note mark of a kind covers, by paragraph.
std::vector<std::pair<int, std::string>> MarkTexts(TDoc& doc, int kind) {
    std::vector<std::pair<int, std::string>> out;
    for (TField* object : Objects(doc, kind)) {
        const DocRange& range = object->range;
        // A mark that runs over several paragraphs has no single text to cut out and is passed
        // over.
        if (range.start.paragraph != range.end.paragraph)
            continue;
        const std::string plain = ParPlain(doc, range.start.paragraph);
        // Offsets serve as positions in the plain text with the end excluded, so 4 to 5 gives the
        // one character at 4. This holds as long as each character takes one position in both.
        out.emplace_back(range.start.paragraph,
                         plain.substr(range.start.offset, range.end.offset - range.start.offset));
    }
    return out;
}

TEST(PostLoad, NoteReferenceStyleRunsBecomeNoteMarks) {
    // A footnote whose reference and number carry the reference style, and a run in that style
    // that is no reference.
    auto doc = Load("{\\rtf1 {\\stylesheet{\\s0 Normal;}{\\*\\cs15\\super Footnote Reference;}}"
                    "Text{\\cs15\\super\\chftn{\\footnote\\pard{\\cs15\\super\\chftn} Note.}} after "
                    "{\\cs15 x}y\\par}");
    ASSERT_EQ(doc->StoryCount(Story::Footnotes), 1);
    // The reference mark keeps its object, which still covers the mark alone.
    const auto references = MarkTexts(*doc, FieldKind::NoteReference);
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0].second, "\x10");
    // The note's number and the styled main-text run get note-number objects.
    const auto numbers = MarkTexts(*doc, FieldKind::NoteNumber);
    ASSERT_EQ(numbers.size(), 2u);
    const int note = doc->GetStoryStart(Story::Footnotes);
    // Pairs sort by paragraph first, so the main text in paragraph 0 comes before the note. The
    // "y" right after the styled "x" is not covered, which shows that the mark ends with the run.
    std::vector<std::pair<int, std::string>> expected = {{0, "x"}, {note, "\x10"}};
    auto sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
}

// A reference with a custom mark takes in the superscript run before it; a numbered one and a
// custom mark without superscript keep the character they cover.
TEST(PostLoad, CustomMarkReferencesStartWithTheirSuperscriptRun) {
    // The three references are a custom mark with superscript, a numbered one and a custom mark
    // without. The first widens from "b" to the whole run "ab", but not to "Text" before it; the
    // last stays at "c".
    auto doc = Load("{\\rtf1 {\\stylesheet{\\s0 Normal;}{\\*\\cs15\\super Footnote Reference;}}"
                    "Text{\\super ab{\\footnote\\pard Custom.}} then "
                    "{\\cs15\\super\\chftn{\\footnote\\pard{\\cs15\\super\\chftn} Numbered.}}"
                    " and c{\\footnote\\pard Plain.}\\par}");
    ASSERT_EQ(doc->StoryCount(Story::Footnotes), 3);
    auto references = MarkTexts(*doc, FieldKind::NoteReference);
    std::sort(references.begin(), references.end());
    std::vector<std::string> texts;
    for (const auto& [paragraph, text] : references)
        texts.push_back(text);
    // The texts alone are sorted for the comparison, and 0x10 comes before the letters.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"\x10", "ab", "c"}));
}

TEST(PostLoad, NoNoteMarksWithoutNotes) {
    // The run "x" has the same reference style as in the test above, where it became a note
    // number. Here no note exists, so the style alone must not make one.
    auto doc = Load("{\\rtf1 {\\stylesheet{\\s0 Normal;}{\\*\\cs15\\super Footnote Reference;}}{\\cs15 x}y\\par}");
    EXPECT_TRUE(Objects(*doc, FieldKind::NoteNumber).empty());
}
