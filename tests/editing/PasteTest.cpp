/*
 * Drives the paste command from a scripted clipboard, a file, dropped bytes or a single character
 * into small documents and compares text, tables, shapes, formats and undo history with what is
 * expected. The clipboard offers formats in a given order, one is chosen, a transfer object reads
 * its data into a document of its own, and the content then goes into the target as an undoable
 * operation. Clipboard, transfer, host and font services are installed through free functions, so
 * tests that replace one with a local object put the old one back. Later tests cover picture sizes
 * and random pastes into corpus documents.
 */
#include "editing/Paste.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <tuple>

#include "../files/LayoutFonts.h"
#include "DocInvariants.h"
#include "EditingFakes.h"
#include "FakeFonts.h"
#include "editing/fields/FieldIndex.h"
#include "editing/fields/FieldUpdate.h"
#include "editing/UndoHistory.h"
#include "editing/Formatting.h"
#include "TableFixtures.h"
#include "editing/DeleteText.h"
#include "../files/PictureFixtures.h"
#include "../files/RtfTestSupport.h"
#include "files/DocSave.h"
#include "files/RtfWriter.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "editing/tables/TableSelection.h"
#include "platform/testing/Testing.h"
#include "platform/Keyboard.h"
#include "platform/Metafile.h"
#include "platform/Gdi.h"
#include "model/FieldInstructions.h"
#include "editing/DocumentInsertion.h"
#include "layout/Lines.h"
#include "editing/Typing.h"
#include "files/PasteTransfer.h"
#include "model/DocObjects.h"
#include "model/DocGraphic.h"
#include "model/Shapes.h"

namespace ClipFormat = editing::ClipFormat;
using editing::PasteArguments;
using editing::TPasteData;

namespace {

// Numbers the scripted clipboard hands out for the formats known by name. Windows gives registered
// formats numbers from 0xC000 up, so these cannot meet the predefined ones in ClipFormat.
constexpr std::uint32_t kRtf = 0xC001, kHtml = 0xC002, kNonWhole = 0xC003, kColumnBlock = 0xC004, kDescriptor = 0xC005;

// A clipboard that offers what the test puts on it.
class ScriptedClipboard : public editing::PasteClipboard {
public:
    // Set to false, the clipboard behaves as if another program held it.
    bool opens = true;
    // Independent of the data below: nothing derives one from the other, so a test sets both to
    // describe one clipboard.
    int contentKind = editing::ClipContent::Nothing;
    // A vector of pairs rather than a map, because the order in which formats are offered is part
    // of what the choice is tested on.
    std::vector<std::pair<std::uint32_t, std::string>> data;  // in the clipboard's order
    std::vector<std::u16string> files;
    // Open counts refused attempts too, so the two counters are comparable in tests where the
    // clipboard opens.
    int openCount = 0, closeCount = 0;

    bool Open(int) override {
        ++openCount;
        return opens;
    }
    void Close() override { ++closeCount; }
    int ContentKind() override { return contentKind; }
    std::vector<std::uint32_t> Formats() override {
        std::vector<std::uint32_t> out;
        for (const auto& entry : data)
            out.push_back(entry.first);
        return out;
    }
    // Maps the names the paste code asks for to the numbers above; 0 means the name is unknown
    // here.
    std::uint32_t NamedFormat(std::string_view name) override {
        if (name == editing::kRtfFormatName)
            return kRtf;
        if (name == editing::kHtmlFormatName)
            return kHtml;
        if (name == editing::kNonWholeWordsFormatName)
            return kNonWhole;
        if (name == editing::kColumnBlockFormatName)
            return kColumnBlock;
        if (name == editing::kFileDescriptorFormatName)
            return kDescriptor;
        return 0;
    }
    // An entry with an empty string still counts as present. The marks for non-whole words and
    // column blocks rely on that: they are offered with no bytes, and being there is their whole
    // message. For an absent format the output string is left untouched.
    bool GetData(std::uint32_t format, std::string& out) override {
        for (const auto& entry : data)
            if (entry.first == format) {
                out = entry.second;
                return true;
            }
        return false;
    }
    std::vector<std::u16string> Files() override { return files; }
    bool HistoryItem(std::uint32_t&, std::string&) override { return false; }
};

// A 2 x 3 pixel, 24-bit BMP file.
std::string SmallBmp() {
    std::string bmp("BM", 2);
    auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    // In order: file size, reserved, offset of the pixels, size of the info header, width and
    // height.
    for (std::uint32_t v : {78u, 0u, 54u, 40u, 2u, 3u})
        le32(v);
    // One plane and 24 bits a pixel, two bytes each. The length is passed because the literal
    // contains zero bytes.
    bmp += std::string("\x01\0\x18\0", 4);
    // The remaining six header fields stay zero, which brings the headers to 2 + 24 + 4 + 24 = 54
    // bytes.
    for (int i = 0; i < 6; ++i)
        le32(0);
    bmp += std::string(24, '\x7f');
    return bmp;
}

// The RTF of a floating 3 x 3 pixel picture at (100, 200)-(400, 500) twips, wrapped through text.
std::string FloatingPictureRtf() {
    // Picture data in RTF is written as two hex digits a byte. The result is a bare shape group
    // without the surrounding rtf group, so callers embed it in a document; the five closing
    // braces end the picture, the value, the property, the shape instructions and the shape.
    std::string hex;
    for (unsigned char c : picture_fixtures::PngBytes(3, 3)) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return "{\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright400\\shpbottom500\\shpwr3"
           "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + hex + "}}}}}";
}

// Hands every call to the real readers and notes whether the transfer document carried the
// values-into-cells mark when it was opened.
class MarkSeeingTransfer : public editing::PasteTransfer {
public:
    // Keeps a reference, so the wrapped transfer must outlive this object.
    explicit MarkSeeingTransfer(editing::PasteTransfer& inner) : inner_(inner) {}
    bool Open(model::TDoc& transfer, std::string_view data, int format, const std::vector<std::u16string>& names,
              int& paragraphs) override {
        // Read before the call goes on, because what matters is whether the mark is already set
        // when the reader starts.
        valuesIntoCells.push_back(transfer.Switch(67));
        return inner_.Open(transfer, data, format, names, paragraphs);
    }
    bool OpenFile(model::TDoc& transfer, const std::u16string& path, int& format,
                  const std::vector<std::u16string>& names, int& paragraphs) override {
        return inner_.OpenFile(transfer, path, format, names, paragraphs);
    }
    std::string RangeAsRtf(model::TDoc& document, const model::DocRange& range) override {
        return inner_.RangeAsRtf(document, range);
    }
    std::u16string TextOf(model::TDoc& document) override { return inner_.TextOf(document); }
    bool HtmlReaderRegistered() override { return inner_.HtmlReaderRegistered(); }
    // One entry for each Open, in calling order; the test clears it before a paste to see that
    // paste's readings alone.
    std::vector<bool> valuesIntoCells;

private:
    editing::PasteTransfer& inner_;
};

class PasteTest : public editing_test::EditingTest {
protected:
    // Real readers are combined with a scripted clipboard, so the tests cover the whole way from
    // bytes to document. Text deletion is installed as well, for pastes that replace a selection.
    void SetUp() override {
        EditingTest::SetUp();
        files::InstallPasteTransfer();
        editing::SetPasteClipboard(&clipboard);
        editing::InstallPaste();
        editing::InstallTextDeletion();
    }
    void TearDown() override {
        // The clipboard is a member of the fixture and dies with it, so the global pointer is
        // cleared first; the transfer is taken out likewise.
        editing::SetPasteClipboard(nullptr);
        editing::SetPasteTransfer(nullptr);
        EditingTest::TearDown();
    }

    // Without data this is the ordinary paste from the clipboard; tests fill in a command, a
    // source or a format to change that.
    static void RunPaste(model::TDoc& doc, const TPasteData& data = {}) {
        PasteArguments args;
        args.data = data;
        doc.PerformOperation(editing::EditAction::Paste, &args);
    }
    // Writes each main-story paragraph followed by a bar. The paragraph end is part of the text as
    // code 2, so a paragraph "a" reads "a\x02|". Notes and headers are left out.
    static std::string MainText(model::TDoc& doc) {
        std::string text;
        for (int p = 0; p <= doc.GetStoryEnd(model::Story::Main); ++p)
            text += std::string(doc.Paragraph(p)->PlainText().View()) + "|";
        return text;
    }

    ScriptedClipboard clipboard;
};

TEST_F(PasteTest, FormatChoiceFollowsTheClipboardAndTheReaders) {
    // The rows pin the order of preference. RTF wins even when it is offered last, HTML is passed
    // over for text when no reader for it is registered, and a bitmap is taken before an enhanced
    // metafile listed ahead of it. A format asked for beats RTF if it is there.
    const struct {
        std::vector<std::uint32_t> formats;
        bool plain, htmlReader;
        std::uint32_t asked, expected;
    } cases[] = {
        {{ClipFormat::Text, kHtml, kRtf}, false, true, 0, kRtf},
        {{kHtml, ClipFormat::Text}, false, true, 0, kHtml},
        {{kHtml, ClipFormat::Text}, false, false, 0, ClipFormat::Text},
        {{ClipFormat::Text, ClipFormat::UnicodeText}, true, false, 0, ClipFormat::UnicodeText},
        {{ClipFormat::EnhancedMetafile, ClipFormat::Bitmap}, false, false, 0, ClipFormat::Bitmap},
        {{ClipFormat::EnhancedMetafile}, false, false, 0, ClipFormat::EnhancedMetafile},
        {{ClipFormat::Dib, ClipFormat::MetafilePicture}, false, false, 0, ClipFormat::Dib},
        {{kRtf, ClipFormat::Text}, false, false, ClipFormat::Text, ClipFormat::Text},
        {{kRtf}, false, false, ClipFormat::Text, kRtf},  // asked for but absent: chosen as usual
        {{}, false, true, 0, 0},
    };
    for (const auto& c : cases) {
        // A fresh clipboard for each row. All entries carry the same short data, because the
        // choice is expected to follow from the formats and not from their bytes.
        ScriptedClipboard offer;
        for (std::uint32_t format : c.formats)
            offer.data.emplace_back(format, "x");
        EXPECT_EQ(editing::ChoosePasteFormat(offer, c.plain, c.asked, c.htmlReader), c.expected)
            << testing::PrintToString(c.formats);
    }
}

TEST_F(PasteTest, ClipboardContentGoesInAtTheCaretAndUndoesToTheOriginal) {
    // The same RTF appears with and without the non-whole-word mark: without it "XY" arrives as "a
    // XY b", with it as "aXYb". A paragraph end or a CR LF pair splits the target, so "a" ends the
    // first paragraph and "b" the last. The Unicode text is given as UTF-16 bytes, with an
    // explicit length because of the zeros.
    const struct {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::string>> data;
        int kind;
        std::string expected;
    } cases[] = {
        // "&Smart Cut && Paste" is on: whole words get a space at each joint.
        {"rtf", {{ClipFormat::Text, "plain"}, {kRtf, "{\\rtf1 {\\b X}Y}"}}, editing::ClipContent::Rtf, "a XY b\x02|"},
        {"rtf of part of a word", {{kRtf, "{\\rtf1 {\\b X}Y}"}, {kNonWhole, ""}}, editing::ClipContent::Rtf,
         "aXYb\x02|"},
        {"rtf paragraphs", {{kRtf, "{\\rtf1 X\\par Y}"}, {kNonWhole, ""}}, editing::ClipContent::Rtf,
         "aX\x02|Yb\x02|"},
        {"text", {{ClipFormat::Text, "t1\r\nt2"}, {kNonWhole, ""}}, editing::ClipContent::Text, "at1\x02|t2b\x02|"},
        {"unicode text", {{ClipFormat::UnicodeText, std::string("u\0v\0", 4)}}, editing::ClipContent::Text,
         "a uv b\x02|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.data = c.data;
        clipboard.contentKind = c.kind;
        auto doc = MakeTextDoc({"ab"});
        doc->cursor = {0, 1};
        const auto before = editing_test::Snapshot(*doc);
        RunPaste(*doc);
        EXPECT_EQ(MainText(*doc), c.expected);
        // Each Open needs its Close: Windows keeps other programs out of the clipboard for as long
        // as one has it open.
        EXPECT_EQ(clipboard.openCount, clipboard.closeCount);
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

// Pasted paragraphs of one format keep it, each of them, whatever the paragraph at the caret has:
// the indented second paragraph once took the plain format of the paragraph it went into.
TEST_F(PasteTest, PastedParagraphsOfOneFormatAllKeepIt) {
    // The first three paragraphs are indented by 720; \pard resets the indent before "four", which
    // has no paragraph end of its own and therefore joins the "ab" already there.
    clipboard.data = {{kRtf, "{\\rtf1 \\pard\\li720 one\\par two\\par three\\par\\pard four}"}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    auto doc = MakeTextDoc({"ab"});
    const auto before = editing_test::Snapshot(*doc);
    RunPaste(*doc);
    ASSERT_EQ(MainText(*doc), "one\x02|two\x02|three\x02|four ab\x02|");
    // Paragraphs 0 to 2 came in whole and carry 720. Paragraph 3 is the one that joins pasted and
    // old text, and it has no indent.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(p)->format, model::ParAttr::LeftIndent), p < 3 ? 720 : 0) << p;
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

// While the command manager asks for it (a drop), the pasted text stays selected: formatted or
// plain, at the caret or over a selection; other pastes leave a caret after it.
TEST_F(PasteTest, PastedTextStaysSelectedWhenAskedFor) {
    // The expected range can be traced from the text. Pasting "t1" and "t2" as environment at
    // offset 1 of "ab" gives "at1" and "t2b", so the selection runs from offset 1 of paragraph 0
    // to offset 2 of paragraph 1. In the row that does not ask, both ends of the expected range
    // are equal.
    const struct {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::string>> data;
        int kind;
        bool asked;
        std::int32_t command;
        editing_test::CellSpan selection;  // an empty span: a caret
        model::DocRange selected;          // an empty range: no selection
    } cases[] = {
        {"rtf at the caret", {{kRtf, "{\\rtf1 {\\b X}Y}"}, {kNonWhole, ""}}, editing::ClipContent::Rtf, true,
         editing::PasteCommand::Paste, {0, 1, 0, 1}, {{0, 1}, {0, 3}}},
        {"rtf paragraphs over a selection", {{kRtf, "{\\rtf1 X\\par Y}"}, {kNonWhole, ""}},
         editing::ClipContent::Rtf, true, editing::PasteCommand::Paste, {0, 0, 0, 1}, {{0, 0}, {1, 1}}},
        {"text as environment", {{ClipFormat::Text, "t1\r\nt2"}, {kNonWhole, ""}}, editing::ClipContent::Text, true,
         editing::PasteCommand::AsEnvironment, {0, 1, 0, 1}, {{0, 1}, {1, 2}}},
        {"text over a selection", {{ClipFormat::Text, "t"}, {kNonWhole, ""}}, editing::ClipContent::Text, true,
         editing::PasteCommand::Paste, {0, 0, 0, 2}, {{0, 0}, {0, 1}}},
        {"not asked", {{kRtf, "{\\rtf1 X}"}, {kNonWhole, ""}}, editing::ClipContent::Rtf, false,
         editing::PasteCommand::Paste, {0, 1, 0, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.data = c.data;
        clipboard.contentKind = c.kind;
        host.pastedTextStaysSelected = c.asked;
        auto doc = MakeTextDoc({"ab"});
        // Tells a caret from a selection by the offsets alone, which suits the rows above. A span
        // over two paragraphs with equal offsets would be taken for a caret.
        if (c.selection.o0 == c.selection.o1)
            doc->cursor = {c.selection.p0, c.selection.o0};
        else
            editing_test::SelectSpans(*doc, {c.selection});
        const auto before = editing_test::Snapshot(*doc);
        TPasteData data;
        data.command = c.command;
        RunPaste(*doc, data);
        // An expected range whose ends coincide stands for "nothing selected".
        if (model::PositionsEqual(c.selected.start, c.selected.end)) {
            EXPECT_FALSE(doc->HasSelection());
        } else {
            ASSERT_TRUE(doc->HasSelection()) << MainText(*doc);
            EXPECT_EQ(doc->selection->Count(), 1);
            const model::DocRange got = doc->selection->GetRange(0);
            // Compares paragraph and offset of both ends in one go, so that a failure prints all
            // four numbers. Further fields of a position are not looked at.
            EXPECT_EQ(std::make_tuple(got.start.paragraph, got.start.offset, got.end.paragraph, got.end.offset),
                      std::make_tuple(c.selected.start.paragraph, c.selected.start.offset,
                                      c.selected.end.paragraph, c.selected.end.offset))
                << MainText(*doc);
        }
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
    host.pastedTextStaysSelected = false;
}

// A metafile alone on the clipboard, enhanced or Windows, becomes an enhanced-metafile picture of
// its frame's size; data that is no metafile pastes nothing.
TEST_F(PasteTest, AMetafileOnTheClipboardBecomesAPictureOfItsFramesSize) {
    const RECT frame{0, 0, 2540, 1270};  // 1 x 0.5 inch in 0.01 mm
    // No file name keeps the metafile in memory, and no reference device means the screen is used.
    HDC recorder = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(recorder, nullptr);
    Rectangle(recorder, 0, 0, 96, 48);
    HENHMETAFILE emf = CloseEnhMetaFile(recorder);
    ASSERT_NE(emf, nullptr);
    // Asked without a buffer, the function returns the size needed; the second call then fills a
    // string of that length. The conversion to a Windows metafile further down follows the same
    // two steps.
    std::string emfBytes(GetEnhMetaFileBits(emf, 0, nullptr), '\0');
    ASSERT_EQ(GetEnhMetaFileBits(emf, static_cast<UINT>(emfBytes.size()), reinterpret_cast<BYTE*>(emfBytes.data())),
              emfBytes.size());
    std::string wmfBytes(GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, nullptr), '\0');
    ASSERT_FALSE(wmfBytes.empty());
    GetWinMetaFileBits(emf, static_cast<UINT>(wmfBytes.size()), reinterpret_cast<BYTE*>(wmfBytes.data()), MM_ANISOTROPIC,
                       nullptr);
    // Both byte copies have been taken by now, so the handle is no longer needed.
    DeleteEnhMetaFile(emf);
    // A Windows metafile comes as its file: with the placeable header that gives its box (1440
    // units an inch).
    std::string placeable;
    // Appends the lowest bytes of a number, least significant first, as the header's 2-byte and
    // 4-byte fields need.
    auto le = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            placeable += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    // The box goes from 0, 0 to 1440, 720 at 1440 units an inch, which is 1 by 0.5 inch, the same
    // size as the frame above. All fields together take 22 bytes.
    le(0x9AC6CDD7u, 4), le(0, 2), le(0, 2), le(0, 2), le(1440, 2), le(720, 2), le(1440, 2), le(0, 4), le(0, 2);
    wmfBytes = placeable + wmfBytes;
    const struct {
        std::uint32_t format;
        std::string bytes;
        bool pasted;
    } cases[] = {
        {ClipFormat::EnhancedMetafile, emfBytes, true},
        {ClipFormat::MetafilePicture, wmfBytes, true},
        {ClipFormat::EnhancedMetafile, "no metafile", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        clipboard.data = {{c.format, c.bytes}};
        clipboard.contentKind = editing::ClipContent::Picture;
        auto doc = MakeTextDoc({"ab"});
        doc->cursor = {0, 1};
        const auto before = editing_test::Snapshot(*doc);
        RunPaste(*doc);
        // Unreadable data must leave no trace: no shape in the document and no entry in the undo
        // history.
        if (!c.pasted) {
            EXPECT_EQ(doc->shapes.Count(), 0);
            EXPECT_EQ(editing::LastOperation(*doc), nullptr);
            continue;
        }
        ASSERT_EQ(doc->shapes.Count(), 1);
        // The document lists its shapes by handle number; the lookup turns a number into an object
        // and checks that it is a shape.
        auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc->shapes.GetInt(0)),
                                                               model::ModelObjectKind::Shape);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->Picture().Kind(), model::GraphicKind::Metafile);
        // One inch is 1440 twips and half an inch 720. The tolerance of 30 equals two pixels at
        // the 15 twips a pixel used in the picture tests below.
        EXPECT_NEAR(shape->Props().naturalWidth, 1440, 30);
        EXPECT_NEAR(shape->Props().naturalHeight, 720, 30);
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

TEST_F(PasteTest, PasteAsEnvironmentTakesTextPlainAndPicturesAsThey) {
    // In the first row the text wins although RTF is offered before it. In the second the
    // metafile's single byte could not be read, but the bitmap beside it is preferred, and it
    // shows in the text as one character with code 10.
    const struct {
        std::vector<std::pair<std::uint32_t, std::string>> data;
        int kind;
        const char* expected;
    } cases[] = {
        {{{kRtf, "{\\rtf1 {\\b bold}}"}, {ClipFormat::Text, "bold"}, {kNonWhole, ""}}, editing::ClipContent::Rtf,
         "abold"},
        {{{ClipFormat::EnhancedMetafile, "?"}, {ClipFormat::Bitmap, SmallBmp()}}, editing::ClipContent::Picture,
         "a\x0a"},
    };
    for (const auto& c : cases) {
        clipboard.data = c.data;
        clipboard.contentKind = c.kind;
        auto doc = MakeTextDoc({"ab"});
        doc->cursor = {0, 1};
        const auto before = editing_test::Snapshot(*doc);
        TPasteData data;
        data.command = editing::PasteCommand::AsEnvironment;
        RunPaste(*doc, data);
        // Compares the beginning only, since the "b" behind the caret follows the pasted part.
        EXPECT_EQ(Text(*doc, 0).substr(0, std::string(c.expected).size()), c.expected);
        // Text takes the caret's formatting: no bold tag arrives.
        EXPECT_EQ(std::string(doc->Paragraph(0)->Stream().View()).find(std::string("\0\x02\x01", 3)), std::string::npos);
        if (c.kind == editing::ClipContent::Picture) {
            const auto shapes = doc->shapes.Count();
            ASSERT_EQ(shapes, 1);
        }
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

TEST_F(PasteTest, NothingReadableRecordsNothing) {
    const struct {
        bool opens;
        std::vector<std::pair<std::uint32_t, std::string>> data;
    } cases[] = {
        {false, {{kRtf, "{\\rtf1 X}"}}},  // the clipboard cannot be opened
        {true, {}},                        // nothing on it
        {true, {{kRtf, "{\\rtf1 }"}}},     // an empty result
    };
    for (const auto& c : cases) {
        clipboard.opens = c.opens;
        // In the first row the data would be readable; the refused Open alone is what stops that
        // paste.
        clipboard.data = c.data;
        clipboard.contentKind = editing::ClipContent::Rtf;
        auto doc = MakeTextDoc({"ab"});
        const auto before = editing_test::Snapshot(*doc);
        RunPaste(*doc);
        EXPECT_TRUE(editing_test::Snapshot(*doc) == before);
        EXPECT_EQ(editing::LastOperation(*doc), nullptr);
        // A paste that finds nothing stays silent instead of reporting an error.
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST_F(PasteTest, ATablePastedMidParagraphStartsOnAParagraphOfItsOwn) {
    // A table cannot begin inside a paragraph of text, so "a" is cut off into a paragraph before
    // it.
    clipboard.data = {{kRtf, "{\\rtf1 \\trowd\\cellx1000\\cellx2000\\intbl x\\cell y\\cell\\row}"}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    auto doc = MakeTextDoc({"ab"});
    doc->cursor = {0, 1};
    const auto before = editing_test::Snapshot(*doc);
    RunPaste(*doc);
    // Guards the indexed checks that follow: with fewer paragraphs they would reach beyond the
    // document.
    ASSERT_GE(doc->ParagraphCount(), 4);
    EXPECT_EQ(Text(*doc, 0), "a");
    EXPECT_FALSE(doc->IsInTable(0));
    EXPECT_TRUE(doc->IsInTable(1));
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

TEST_F(PasteTest, NotesOfThePastedTextJoinTheTargetsNoteStory) {
    clipboard.data = {{kRtf, "{\\rtf1 x{\\footnote \\chftn first}y{\\footnote \\chftn second}z}"}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    auto doc = MakeTextDoc({"ab"});
    doc->cursor = {0, 1};
    const auto before = editing_test::Snapshot(*doc);
    RunPaste(*doc);
    ASSERT_EQ(doc->StoryCount(model::Story::Footnotes), 2);
    // Note paragraphs lie behind the main story, so their indices depend on how many paragraphs
    // the paste left there. The start is therefore looked up after the paste.
    const int start = doc->GetStoryStart(model::Story::Footnotes);
    // The two notes must arrive in the order of their references in the text.
    EXPECT_NE(std::string(doc->Paragraph(start)->PlainText().View()).find("first"), std::string::npos);
    EXPECT_NE(std::string(doc->Paragraph(start + 1)->PlainText().View()).find("second"), std::string::npos);
    EXPECT_EQ(editing_test::ObjectsOfKind(*doc, model::FieldKind::NoteReference).size(), 2u);
    EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    EXPECT_TRUE(editing_test::DocumentConsistent(*doc));

    // Into a note: the body text stays; the note goes, the break ends a paragraph, the table
    // is flattened.
    clipboard.data = {{kRtf, "{\\rtf1 p{\\footnote \\chftn inner}q\\sect r\\par"
                             "\\trowd\\cellx1000\\cellx2000\\intbl c1\\cell c2\\cell\\row}"}};
    // The index from above still holds, because the undo and redo round ended in the same pasted
    // state.
    doc->cursor = {start, 1};
    const auto beforeNote = editing_test::Snapshot(*doc);
    const int paragraphs = doc->ParagraphCount();
    RunPaste(*doc);
    // Two references are still all there are: the note inside the pasted text brought neither a
    // reference nor its text.
    EXPECT_EQ(editing_test::ObjectsOfKind(*doc, model::FieldKind::NoteReference).size(), 2u);
    std::string noteText;
    for (int p = start; p <= doc->GetStoryEnd(model::Story::Footnotes); ++p) {
        EXPECT_FALSE(doc->IsInTable(p));
        noteText += std::string(doc->Paragraph(p)->PlainText().View());
    }
    // What has to survive is the readable text. "pq" in one piece shows that dropping the note
    // between the two letters left no gap, and the cells' contents appear as ordinary paragraphs.
    for (const char* kept : {"pq", "r", "c1", "c2"})
        EXPECT_NE(noteText.find(kept), std::string::npos) << kept;
    EXPECT_EQ(noteText.find("inner"), std::string::npos);
    EXPECT_EQ(noteText.find('\x03'), std::string::npos);
    EXPECT_GT(doc->ParagraphCount(), paragraphs);
    EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
    // However much was converted on the way in, a single undo has to take it all back.
    doc->Undo(true);
    EXPECT_TRUE(editing_test::Snapshot(*doc) == beforeNote);
}

TEST_F(PasteTest, PastedStylesMatchByNameAndNewOnesAreAdded) {
    clipboard.data = {{kRtf, "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1 Quote;}{\\s2 Fresh;}}"
                             "\\pard\\s1 q\\par\\pard\\s2 f\\par}"}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    auto doc = MakeTextDoc({"ab"});
    editing_test::AddStyle(*doc, u"Normal", -1);
    // AddStyle appends, so the count before the call is the index the new style gets.
    const int quote = doc->styleList->Count();
    editing_test::AddStyle(*doc, u"Quote", 0);
    const int styles = doc->styleList->Count();
    doc->cursor = {0, 0};
    const auto before = editing_test::Snapshot(*doc);
    RunPaste(*doc);
    ASSERT_EQ(Text(*doc, 0), "q");
    ASSERT_EQ(Text(*doc, 1), "f");
    // The target's own Quote is used, found through its name; the number the style has in the RTF
    // plays no part.
    EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::Style), quote);
    // Two of the three styles were known, so the list grows by one, and Fresh sits at the old
    // count. Its paragraph must refer to that new index.
    ASSERT_EQ(doc->styleList->Count(), styles + 1);
    EXPECT_EQ((*doc->styleList)[styles].baseName, u"Fresh");
    EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(1)->format, model::ParAttr::Style), styles);
    // The added style belongs to the operation: undo takes it out of the list again, and redo
    // brings it back.
    doc->UndoAll();
    EXPECT_EQ(doc->styleList->Count(), styles);
    EXPECT_TRUE(editing_test::Snapshot(*doc) == before);
    doc->RedoAll();
    EXPECT_EQ(doc->styleList->Count(), styles + 1);
}

// The lists pasted paragraphs name come along (undoably), and a section handed over by its break
// brings its header; the headers of the section that stays behind do not.
TEST_F(PasteTest, PastedListsAndTheHeadersOfPastedSectionsComeAlong) {
    // The paragraph names its list by way of an override, number 4, that points to list 9. After
    // the paste the list is recognised by 9.
    clipboard.data = {{kRtf, "{\\rtf1{\\*\\listtable{\\list\\listid9{\\listlevel\\levelnfc0}}}"
                             "{\\*\\listoverridetable{\\listoverride\\listid9\\listoverridecount0\\ls4}}"
                             "{\\header top}\\pard\\ls4 item\\par a\\sect{\\header later}b\\par}"}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    auto doc = MakeTextDoc({"xy"});
    doc->cursor = {0, 1};
    const auto before = editing_test::Snapshot(*doc);
    const std::size_t lists = doc->lists.size();
    RunPaste(*doc);
    // "x" and "item" share one paragraph now, with a space added between the words, and that
    // paragraph takes over the list of the pasted one.
    ASSERT_EQ(Text(*doc, 0).substr(0, 6), "x item");
    // The paragraph format stores a list as a handle in an integer attribute; this turns it back
    // into a pointer, or nullptr when the handle names no list.
    auto listOf = [&](int paragraph) {
        return model::ListFromHandle(
            static_cast<std::uint32_t>(model::GetParFormatAttr(doc->Paragraph(paragraph)->format, model::ParAttr::List)));
    };
    ASSERT_NE(listOf(0), nullptr);
    EXPECT_EQ(listOf(0)->listId, 9);
    ASSERT_EQ(doc->lists.size(), lists + 1);
    // The list the paragraph refers to must be the very object the target document holds, not one
    // left behind with the transfer document.
    EXPECT_EQ(doc->lists.back().get(), listOf(0));
    // The section break in the pasted text divides the target: what comes before it becomes
    // section 0 and brings "top" along.
    ASSERT_EQ(doc->SectionCount(), 2);
    const auto* header = model::LookupModelObjectAs<model::TField>(
        doc->Section(0)->headerFooter[model::HeaderSlot::Header], model::ModelObjectKind::Field);
    ASSERT_NE(header, nullptr);
    model::DocRange range;
    ASSERT_TRUE(editing::GetFieldRange(*doc, *header, range));
    EXPECT_EQ(doc->GetStoryOfParagraph(range.start.paragraph), model::Story::HeadersFooters);
    EXPECT_NE(std::string(doc->Paragraph(range.start.paragraph)->PlainText().View()).find("top"), std::string::npos);
    std::string headers;
    // The check for p >= 0 ends the loop at once if there is no such story and its start comes
    // back negative.
    for (int p = doc->GetStoryStart(model::Story::HeadersFooters); p >= 0 && p <= doc->GetStoryEnd(model::Story::HeadersFooters); ++p)
        headers += std::string(doc->Paragraph(p)->PlainText().View());
    EXPECT_EQ(headers.find("later"), std::string::npos);
    EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    // After undoing and redoing, the paragraph and the document's list still have to meet in the
    // same object.
    EXPECT_EQ(listOf(0), doc->lists.back().get());
    EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
}

// A pasted list equal to the list just before it continues that list; one that differs keeps its
// own. Undo takes both the paste and the joining back.
TEST_F(PasteTest, APastedListContinuesAnEqualListNextToIt) {
    const std::string equal = "{\\rtf1{\\*\\listtable{\\list\\listid9{\\listlevel\\levelnfc0}}}"
                              "{\\*\\listoverridetable{\\listoverride\\listid9\\listoverridecount0\\ls4}}"
                              "\\pard\\ls4 item\\par}";
    // Same list number as above but another number style, so a comparison by number alone would
    // wrongly join the two.
    const std::string lettered = "{\\rtf1{\\*\\listtable{\\list\\listid9{\\listlevel\\levelnfc4}}}"
                                 "{\\*\\listoverridetable{\\listoverride\\listid9\\listoverridecount0\\ls4}}"
                                 "\\pard\\ls4 item\\par}";
    auto listOf = [](model::TDoc& doc, int paragraph) {
        return model::ListFromHandle(
            static_cast<std::uint32_t>(model::GetParFormatAttr(doc.Paragraph(paragraph)->format, model::ParAttr::List)));
    };
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "equal lists" : "different number styles");
        clipboard.contentKind = editing::ClipContent::Rtf;
        auto doc = MakeTextDoc({"a", "b"});
        const auto before = editing_test::Snapshot(*doc);
        clipboard.data = {{kRtf, equal}, {kNonWhole, ""}};
        // The first paste goes in before "b", which pushes "b" to paragraph 2; the second then
        // goes in before "b" again. The two items thus end up side by side at 1 and 2. The
        // non-whole-word mark keeps spaces out of it.
        doc->cursor = {1, 0};
        RunPaste(*doc);
        ASSERT_EQ(MainText(*doc).substr(0, 9), "a\x02|item\x02|");
        // Remembered as a pointer: joining is tested by identity, and the first item must keep
        // this list in both cases.
        model::TAutoList* first = listOf(*doc, 1);
        ASSERT_NE(first, nullptr);
        clipboard.data = {{kRtf, same ? equal : lettered}, {kNonWhole, ""}};
        doc->cursor = {2, 0};
        RunPaste(*doc);
        ASSERT_EQ(MainText(*doc).substr(0, 15), "a\x02|item\x02|item\x02|");
        ASSERT_NE(listOf(*doc, 2), nullptr);
        EXPECT_EQ(listOf(*doc, 2) == first, same);
        EXPECT_EQ(listOf(*doc, 1), first);
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
        // Checked again because the step above undid and redid everything, joining included.
        EXPECT_EQ(listOf(*doc, 2) == first, same);
    }
}

// Pasted into an empty document (or over the whole main story), a file's section settings come
// along: page setup, columns, note settings and the last section's header; into text they do not.
TEST_F(PasteTest, AnEmptyDocumentTakesThePastedSectionSettings) {
    clipboard.data = {{kRtf, "{\\rtf1\\paperw12240\\margl2000\\cols2\\ftnnruc{\\header H}body\\par}"}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty" : "text");
        auto doc = empty ? MakeDoc(1) : MakeTextDoc({"ab"});
        // Copies of the target's settings before the paste; later they serve both as the expected
        // values for the document with text and as the state undo has to restore.
        const model::PageSetup setup = doc->Section(0)->pageSetup;
        const model::SectionFormat format = doc->Section(0)->format;
        const model::NoteSettings notes = doc->Section(0)->footnotes;
        doc->cursor = {0, 0};
        const auto before = editing_test::Snapshot(*doc);
        RunPaste(*doc);
        ASSERT_NE(Text(*doc, 0).find("body"), std::string::npos);
        const model::TSection& section = *doc->Section(0);
        const auto* header = model::LookupModelObjectAs<model::TField>(section.headerFooter[model::HeaderSlot::Header],
                                                                       model::ModelObjectKind::Field);
        if (empty) {
            // These are the numbers from the RTF: a left margin of 2000 and two columns. The note
            // setting arrives as number format 1.
            EXPECT_EQ(section.pageSetup.leftMargin, 2000);
            EXPECT_EQ(section.format.columnCount, 2);
            EXPECT_EQ(section.footnotes.numberFormat, 1);
            ASSERT_NE(header, nullptr);
            model::DocRange range;
            ASSERT_TRUE(editing::GetFieldRange(*doc, *header, range));
            EXPECT_EQ(Text(*doc, range.start.paragraph), "H");
        } else {
            EXPECT_EQ(section.pageSetup.leftMargin, setup.leftMargin);
            EXPECT_EQ(section.format.columnCount, format.columnCount);
            EXPECT_EQ(header, nullptr);
        }
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
        // The helper before this ends with everything redone, so the operations are undone once
        // more to look at the section's settings directly.
        doc->UndoAll();
        EXPECT_EQ(doc->Section(0)->pageSetup.leftMargin, setup.leftMargin);
        EXPECT_EQ(doc->Section(0)->format.columnCount, format.columnCount);
        EXPECT_EQ(doc->Section(0)->footnotes, notes);
        EXPECT_EQ(doc->Section(0)->headerFooter[model::HeaderSlot::Header], 0u);
    }
}

// A clip of the clip library takes its place's size, language and paragraph indents; held with
// Ctrl it keeps its own.
TEST_F(PasteTest, AClipTakesOnTheFormattingOfItsPlace) {
    class ClipHost : public editing_test::RecordingHost {
    public:
        bool keep = false;
        bool InsertingClip() override { return true; }
        bool ClipKeepsItsFormatting() override { return keep; }
    } clipHost;
    // The host answers for this test that a clip is being inserted; being local, it has to be
    // replaced again at the end.
    editing::SetEditingHost(&clipHost);
    clipboard.data = {{kRtf, "{\\rtf1\\pard\\li720\\fs40\\lang1033 one\\par\\pard\\li720\\fs40 two\\par}"}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        clipHost.keep = keep;
        auto doc = MakeTextDoc({"ab"});
        // The place has its own size 24, language 1031 and indent 360, each different from the
        // clip's 40, 1033 and 720, so every value shows where it came from.
        model_test::Load(*doc->Paragraph(0), model_test::Stream()
                                                 .Tag(model::CharSlot::Size, 24)
                                                 .Tag(model::CharSlot::Language, 1031)
                                                 .Text("ab")
                                                 .End());
        model::SetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::LeftIndent, 360);
        doc->cursor = {0, 0};
        const auto before = editing_test::Snapshot(*doc);
        RunPaste(*doc);
        ASSERT_EQ(Text(*doc, 0), "one");
        // The range covers the three letters of "one", the first pasted paragraph.
        const model::CharFormat pasted = editing::RangeCharAttrs(*doc, {{0, 0}, {0, 3}});
        EXPECT_EQ(pasted[model::CharSlot::Size], keep ? 40 : 24);
        EXPECT_EQ(pasted[model::CharSlot::Language], keep ? 1033 : 1031);
        EXPECT_EQ(model::GetParFormatAttr(doc->Paragraph(0)->format, model::ParAttr::LeftIndent), keep ? 720 : 360);
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
    // The local host goes out of scope here, and the global pointer must not keep pointing to it.
    editing::SetEditingHost(&host);
}

// Text read as plain text goes in as text wherever it comes from, line breaks kept; a
// plain-text source gives InsertDocument its input text and moves nothing.
TEST_F(PasteTest, PlainTextGoesInAsTextWithItsLineBreaks) {
    clipboard.data = {{editing::ClipFormat::Text, std::string("one\r\ntwo")}};
    // The kind says there is nothing on the clipboard, yet the text offered still has to go in.
    clipboard.contentKind = editing::ClipContent::Nothing;
    auto doc = MakeTextDoc({"ab"});
    doc->cursor = {0, 2};
    const auto before = editing_test::Snapshot(*doc);
    RunPaste(*doc);
    ASSERT_EQ(doc->GetStoryEnd(model::Story::Main), 1);
    EXPECT_EQ(Text(*doc, 0), "ab one");
    EXPECT_EQ(Text(*doc, 1), "two");
    EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);

    auto source = MakeTextDoc({"p\x07q", "r"});
    // Marking the source as plain text is what selects the other path: InsertDocument returns 1
    // and fills the string, instead of moving paragraphs.
    source->documentFormat = model::DocFormat::PlainText;
    const int styles = doc->styleList ? doc->styleList->Count() : 0;
    std::string block;
    EXPECT_EQ(editing::InsertDocument(*doc, *source, 1, block), 1);
    // The break inside a paragraph comes out as code 11 and a paragraph end as CR LF, with none
    // after the last paragraph.
    EXPECT_EQ(block, "p\x0bq\r\nr");
    EXPECT_EQ(doc->styleList ? doc->styleList->Count() : 0, styles);
}

TEST_F(PasteTest, APictureFileBecomesAPictureShape) {
    // A folder of this run alone: runs of the suite side by side must not share the files.
    const testing_support::TempFolder temp;
    const std::filesystem::path& folder = temp.Path();
    // The signature and the header chunk up to its last field, 8 + 8 + 13 = 29 bytes, with width 2
    // and height 3. There is no pixel data; the header is enough to make a shape.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x02\0\0\0", 29);
    const auto file = folder / "dot.png";
    std::ofstream(file, std::ios::binary) << png;
    auto doc = MakeTextDoc({"ab"});
    doc->cursor = {0, 1};
    const auto before = editing_test::Snapshot(*doc);
    editing::InsertFileAsPaste(*doc, file.u16string(), 0);
    // The literal is written in two parts because "b" is a hex digit and would otherwise be read
    // as part of the escape.
    EXPECT_EQ(Text(*doc, 0), "a\x0a" "b");
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

TEST_F(PasteTest, ValuesAreDealtOutToTheSelectedCells) {
    // Tabs separate the values of the first row, one for each of three cells. In the second, two
    // paragraphs meet two selected rows of two cells, so the values start over in the second row.
    const struct {
        std::vector<std::pair<std::uint32_t, std::string>> data;
        std::vector<std::string> rows;
        std::vector<editing_test::CellSpan> selection;
        const char* after;
    } cases[] = {
        {{{ClipFormat::Text, "a\tb\tc"}}, {"x|y|z"}, {{0, 0, 2, -1}}, "a|b|c\n"},
        {{{kRtf, "{\\rtf1 one\\par two}"}}, {"p|q", "r|s"}, {{0, 0, 1, -1}, {3, 0, 4, -1}},
         "one|two\none|two\n"},
    };
    // Wraps the transfer SetUp installed, so the real readers do the work while the marks are
    // noted.
    MarkSeeingTransfer readers(*editing::CurrentPasteTransfer());
    editing::SetPasteTransfer(&readers);
    for (const auto& c : cases) {
        clipboard.data = c.data;
        clipboard.contentKind = c.data.front().first == kRtf ? editing::ClipContent::Rtf : editing::ClipContent::Text;
        auto doc = editing_test::MakeTableDoc(c.rows);
        editing_test::SelectSpans(*doc, c.selection);
        const auto before = editing_test::Snapshot(*doc);
        readers.valuesIntoCells.clear();
        RunPaste(*doc);
        // The first reading chooses the mode; the one that deals the values out knows it.
        EXPECT_EQ(std::count(readers.valuesIntoCells.begin(), readers.valuesIntoCells.end(), true), 1)
            << "the reader knows the values go into cells";
        EXPECT_EQ(editing_test::DescribeTable(*doc, 0), c.after);
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
    // Puts a transfer back that does not depend on the local wrapper.
    files::InstallPasteTransfer();
}

TEST_F(PasteTest, InATableTextGoesIntoTheCellAndAWholeTableAddsRows) {
    // In the descriptions a bar separates cells, a slash the paragraphs within one cell and a line
    // end the rows. Text is inserted behind "a" inside its cell, while a table with as many
    // columns goes in as a row above the caret's.
    const struct {
        std::string rtf;
        const char* after;
    } cases[] = {
        {"{\\rtf1 one\\par two}", "aone/two|b\nc|d\n"},
        {"{\\rtf1 \\trowd\\cellx1000\\cellx2000\\intbl x\\cell y\\cell\\row}",
         "x|y\na|b\nc|d\n"},
    };
    for (const auto& c : cases) {
        clipboard.data = {{kRtf, c.rtf}, {kNonWhole, ""}};
        clipboard.contentKind = editing::ClipContent::Rtf;
        auto doc = editing_test::MakeTableDoc({"a|b", "c|d"});
        doc->cursor = {0, 1};
        const auto before = editing_test::Snapshot(*doc);
        RunPaste(*doc);
        EXPECT_EQ(editing_test::DescribeTable(*doc, 0), c.after);
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

// A 2-row table pasted as new columns goes into the first two rows at the caret's column, each
// cell as wide as it was; a table with fewer rows gets rows copied from its last one first.
TEST_F(PasteTest, NewColumnsGoIntoTheRowsAtTheCaretsColumn) {
    // The cell borders at 500 and 1500 make the first column 500 wide and the second 1000, so the
    // widths show which column is which.
    const std::string rtf = "{\\rtf1 \\trowd\\cellx500\\cellx1500\\intbl x\\cell y\\cell\\row"
                            "\\trowd\\cellx500\\cellx1500\\intbl z\\cell w\\cell\\row}";
    // The third row puts the caret at the row end, so the columns are appended. Its table has one
    // row for two pasted ones; the copied second row begins with two empty cells, which gives
    // "||z|w".
    const struct {
        std::vector<std::string> rows;
        int caretCell;
        const char* after;
    } cases[] = {
        {{"a|b", "c|d", "e|f", "g|h", "i|j"}, 1, "a|x|y|b\nc|z|w|d\ne|f\ng|h\ni|j\n"},
        {{"a|b", "c|d"}, 0, "x|y|a|b\nz|w|c|d\n"},
        {{"a|b"}, 2, "a|b|x|y\n||z|w\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        clipboard.data = {{kRtf, rtf}};
        clipboard.contentKind = editing::ClipContent::Rtf;
        auto doc = editing_test::MakeTableDoc(c.rows);
        // The caret in the first row's cell c.caretCell (the row end for 2).
        doc->cursor = {c.caretCell, 0};
        const auto before = editing_test::Snapshot(*doc);
        TPasteData data;
        data.command = editing::PasteCommand::NewColumns;
        RunPaste(*doc, data);
        EXPECT_EQ(editing_test::DescribeTable(*doc, 0), c.after);
        const model::TTableRow* row = doc->GetRowProps(0);
        ASSERT_NE(row, nullptr);
        const int at = c.caretCell;
        // A cell stores its right edge, so its width is that edge less its left one. Both new
        // cells must keep the widths they had in the copied table.
        EXPECT_EQ(row->record.cells[at].right - row->CellLeft(at), 500);
        EXPECT_EQ(row->record.cells[at + 1].right - row->CellLeft(at + 1), 1000);
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

// Paste cells overwrites from the caret's cell on, each overwritten cell keeping its right edge,
// adding the cells and rows the table lacks; a whole table pasted over selected cells deals its
// cells out, repeating them.
TEST_F(PasteTest, ClipboardCellsOverwriteTheTablesCells) {
    const std::string rtf = "{\\rtf1 \\trowd\\cellx500\\cellx1500\\clshdng5000\\intbl x\\cell y\\cell\\row"
                            "\\trowd\\cellx500\\cellx1500\\intbl z\\cell w\\cell\\row}";
    clipboard.data = {{kRtf, rtf}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    {
        auto doc = editing_test::MakeTableDoc({"a|b"});
        doc->cursor = {1, 0};
        const auto before = editing_test::Snapshot(*doc);
        TPasteData data;
        data.command = editing::PasteCommand::Cells;
        RunPaste(*doc, data);
        // The caret is in "b": "x" overwrites it, "y" needs a third column, and the second pasted
        // row needs a new row whose first cell stays empty.
        EXPECT_EQ(editing_test::DescribeTable(*doc, 0), "a|x|y\n|z|w\n");
        const model::TTableRow* row = doc->GetRowProps(0);
        ASSERT_NE(row, nullptr);
        // The overwritten cell keeps its edge at 2000 instead of taking the copied width of 500.
        // The added cell brings its own width of 1000, so it ends at 3000.
        EXPECT_EQ(row->record.cells[1].right, 2000);
        EXPECT_EQ(row->record.cells[2].right, 3000);
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
    {
        auto doc = editing_test::MakeTableDoc({"a|b|c", "d|e|f"});
        // The spans cover the three cells of each row, and paragraph 3 between them is the row
        // end. Four values fill six cells row by row and begin again after "w", which yields x, y,
        // z and then w, x, y.
        editing_test::SelectSpans(*doc, {{0, 0, 2, -1}, {4, 0, 6, -1}});
        const auto before = editing_test::Snapshot(*doc);
        RunPaste(*doc);
        EXPECT_EQ(editing_test::DescribeTable(*doc, 0), "x|y|z\nw|x|y\n");
        const model::TTableRow* row = doc->GetRowProps(0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->record.cells[0].right, 1000);
        EXPECT_EQ(row->CellCount(), 3);
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

// A table pasted at a caret in a table goes in by what was copied of it: cells overwrite, a
// column onto the first row becomes a new column, whole rows go in above.
TEST_F(PasteTest, WhatWasCopiedOfATableDecidesHowItGoesIn) {
    // The same one-cell table with each kind of mark, and the caret in "b". Kind 0 overwrites "b",
    // 1 adds a cell before it in the first row only, and 2 puts a row above. Without a mark the
    // table is treated like whole rows.
    const struct {
        const char* selectionType;
        const char* after;
    } cases[] = {
        {"{\\tblseltype0}", "a|x\nc|d\n"},
        {"{\\tblseltype1}", "a|x|b\nc|d\n"},
        {"{\\tblseltype2}", "x\na|b\nc|d\n"},
        {"", "x\na|b\nc|d\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        clipboard.data = {{kRtf, std::string("{\\rtf1") + c.selectionType + "\\trowd\\cellx1000\\intbl x\\cell\\row}"}};
        clipboard.contentKind = editing::ClipContent::Rtf;
        auto doc = editing_test::MakeTableDoc({"a|b", "c|d"});
        doc->cursor = {1, 0};
        const auto before = editing_test::Snapshot(*doc);
        RunPaste(*doc);
        EXPECT_EQ(editing_test::DescribeTable(*doc, 0), c.after);
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

// Cells copied onto a selection of whole rows go over the selected cells; the table keeps its
// shape and what follows it.
TEST_F(PasteTest, CopiedCellsGoOverSelectedRows) {
    clipboard.data = {{kRtf, "{\\rtf1{\\tblseltype0}\\trowd\\cellx1000\\cellx2000\\intbl x\\cell y\\cell\\row}"}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    // The second row with its row end, or up to the start of the text after the table (which
    // went over the table's end and left it broken).
    for (const editing_test::CellSpan rows : {editing_test::CellSpan{3, 0, 5, -1}, editing_test::CellSpan{3, 0, 6, 0}}) {
        auto doc = editing_test::MakeTableDoc({"a|b", "c|d"});
        // In this table the second row's cells are paragraphs 3 and 4, its row end is 5 and the
        // text behind the table is 6. Both spans have to give the same result.
        editing_test::SelectSpans(*doc, {rows});
        const auto before = editing_test::Snapshot(*doc);
        RunPaste(*doc);
        EXPECT_EQ(editing_test::DescribeTable(*doc, 0), "a|b\nx|y\n");
        EXPECT_EQ(MainText(*doc).substr(MainText(*doc).rfind("after")), "after\x02|");
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

// Whole rows copied onto a selection of whole rows replace the selected rows: as many rows come
// in as were copied, whatever their cells, and the rows around them and the text after the
// table stay.
TEST_F(PasteTest, CopiedRowsReplaceTheSelectedRows) {
    // Rows as bare RTF without the enclosing group, so that the cases can put one or two of them
    // together.
    const std::string xy = "\\trowd\\cellx1000\\cellx2000\\intbl x\\cell y\\cell\\row";
    const std::string zw = "\\trowd\\cellx1000\\cellx2000\\intbl z\\cell w\\cell\\row";
    const std::string three = "\\trowd\\cellx500\\cellx1000\\cellx1500\\intbl p\\cell q\\cell r\\cell\\row";
    // Each row of the table takes three paragraphs, so the rows begin at 0, 3 and 6 and the text
    // after the table is 9. A span that ends at offset 0 of paragraph 6 or 9 merely touches what
    // follows, and that must not be replaced.
    const struct {
        const char* name;
        const char* selectionType;
        std::string rows;
        editing_test::CellSpan selection;
        const char* after;
    } cases[] = {
        {"one over one", "2", xy, {3, 0, 5, -1}, "a|b\nx|y\ne|f\n"},
        {"one over two", "2", xy, {3, 0, 8, -1}, "a|b\nx|y\n"},
        {"two over one", "2", xy + zw, {0, 0, 2, -1}, "x|y\nz|w\nc|d\ne|f\n"},
        {"other cells", "2", three, {3, 0, 5, -1}, "a|b\np|q|r\ne|f\n"},
        {"table over table", "3", xy + zw, {0, 0, 8, -1}, "x|y\nz|w\n"},
        {"ending at the next row's start", "2", xy, {3, 0, 6, 0}, "a|b\nx|y\ne|f\n"},
        {"ending at the start of the text after the table", "2", xy, {6, 0, 9, 0}, "a|b\nc|d\nx|y\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.data = {{kRtf, std::string("{\\rtf1{\\tblseltype") + c.selectionType + "}" + c.rows + "}"}};
        clipboard.contentKind = editing::ClipContent::Rtf;
        auto doc = editing_test::MakeTableDoc({"a|b", "c|d", "e|f"});
        editing_test::SelectSpans(*doc, {c.selection});
        const auto before = editing_test::Snapshot(*doc);
        RunPaste(*doc);
        EXPECT_EQ(editing_test::DescribeTable(*doc, 0), c.after);
        // Cuts out the last paragraph. The text ends with a bar, so the search starts one
        // character before it and finds the bar that closes the previous paragraph. Anything
        // merged into "after" would show.
        EXPECT_EQ(MainText(*doc).substr(MainText(*doc).rfind('|', MainText(*doc).size() - 2) + 1), "after\x02|");
        EXPECT_FALSE(doc->HasSelection());
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
    // Asked to, the paste leaves the new rows selected.
    host.pastedTextStaysSelected = true;
    // One selected row is replaced by two, which then fill paragraphs 3 to 8. The selection ends
    // at 7, the second cell of the last new row, and not at its row end.
    clipboard.data = {{kRtf, "{\\rtf1{\\tblseltype2}" + xy + zw + "}"}};
    auto doc = editing_test::MakeTableDoc({"a|b", "c|d"});
    editing_test::SelectSpans(*doc, {{3, 0, 5, -1}});
    RunPaste(*doc);
    EXPECT_EQ(editing_test::DescribeTable(*doc, 0), "a|b\nx|y\nz|w\n");
    ASSERT_TRUE(doc->HasSelection());
    EXPECT_EQ(doc->selection->GetRange(0).start.paragraph, 3);
    EXPECT_EQ(doc->selection->Last().end.paragraph, 7);  // a row's last cell, as row selections end
    EXPECT_EQ(editing::GetTableSelectionKind(*doc), editing::TableSelectionKind::WholeRows);
    host.pastedTextStaysSelected = false;
}

// A row holds at most 63 cells. New columns add every cell of the clipboard's row; pasted cells
// overwrite the row from the caret's cell on and add only those that reach past its end.
TEST_F(PasteTest, CellsBeyondTheRowLimitAreRefused) {
    // Builds a one-row table with the given number of cells, each 100 wide: for two cells the
    // borders are at 100 and 200.
    auto row = [](int cells) {
        std::string rtf = "{\\rtf1 \\trowd";
        for (int i = 1; i <= cells; ++i)
            rtf += "\\cellx" + std::to_string(i * 100);
        rtf += "\\intbl ";
        for (int i = 0; i < cells; ++i)
            rtf += "x\\cell ";
        return rtf + "\\row}";
    };
    // The numbers stand on either side of the limit: 2 + 62 makes 64 and is refused, 2 + 61 makes
    // 63 and goes in. Overwriting from the second cell keeps one old cell, so 63 pasted ones are
    // too many and 62 fit; from the first cell 62 simply replace both.
    const struct {
        const char* name;
        std::int32_t command;
        int cells;
        int caret;  // paragraph of the caret in "a|b": 0 the first cell, 1 the second
        int after;  // cells in the row afterwards, 0 when refused
    } cases[] = {
        {"new columns, 2 + 62", editing::PasteCommand::NewColumns, 62, 0, 0},
        {"new columns, 2 + 61", editing::PasteCommand::NewColumns, 61, 0, 63},
        {"cells from the first, 62 over 2", editing::PasteCommand::Cells, 62, 0, 62},
        {"cells from the second, 1 + 63", editing::PasteCommand::Cells, 63, 1, 0},
        {"cells from the second, 1 + 62", editing::PasteCommand::Cells, 62, 1, 63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.data = {{kRtf, row(c.cells)}};
        clipboard.contentKind = editing::ClipContent::Rtf;
        auto doc = editing_test::MakeTableDoc({"a|b"});
        doc->cursor = {c.caret, 0};
        const auto before = editing_test::Snapshot(*doc);
        // Emptied for each case, so that the count below refers to this paste alone.
        host.messages.clear();
        TPasteData data;
        data.command = c.command;
        RunPaste(*doc, data);
        if (c.after == 0) {
            // A refusal gives one message and must come before anything is changed: the document
            // is as it was and nothing can be undone.
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0], "This operation would exceed the maximum number of columns in a table row.");
            EXPECT_TRUE(editing_test::Snapshot(*doc) == before);
            EXPECT_EQ(editing::LastOperation(*doc), nullptr);
            continue;
        }
        EXPECT_TRUE(host.messages.empty());
        ASSERT_NE(doc->GetRowProps(0), nullptr);
        EXPECT_EQ(doc->GetRowProps(0)->CellCount(), c.after);
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

TEST_F(PasteTest, ACopiedRangeTravelsThroughRtfInMemory) {
    // The fixture does not install the typing routines, and this test needs them for the
    // CopyRangeTo action.
    editing::InstallTyping();
    // The second range runs from "world" across the paragraph end to the "a" of "abcd". Inserted
    // at the very start, it puts "world" in a paragraph of its own and the "a" in front of "hello
    // world"; the source text stays as it was.
    const struct { model::DocRange range; model::DocPosition target; const char* expected; } cases[] = {
        {{{0, 0}, {0, 5}}, {1, 2}, "hello world\x02|abhellocd\x02|"},
        {{{0, 6}, {1, 1}}, {0, 0}, "world\x02|ahello world\x02|abcd\x02|"},
    };
    for (const auto& c : cases) {
        auto doc = MakeTextDoc({"hello world", "abcd"});
        const auto before = editing_test::Snapshot(*doc);
        // Taken before the action and compared after it: copying a range must leave this count
        // unchanged.
        const int saves = files::InternalRtfSaveCount();
        editing::CopyRangeArguments args;
        args.range = c.range;
        args.target = c.target;
        doc->PerformOperation(editing::EditAction::CopyRangeTo, &args);
        EXPECT_EQ(MainText(*doc), c.expected);
        EXPECT_EQ(files::InternalRtfSaveCount(), saves);
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

// Whole words dropped or duplicated with smart spacing (flag 0x40) get a space on each side
// where they land, copied (through RTF) or moved; without the flag the joints stay as they are.
TEST_F(PasteTest, WholeWordsCopiedOrMovedBetweenWordsGetTheirSpaces) {
    editing::InstallTyping();
    const int smart = editing::DeleteFlag::SmartSpacing, move = editing::TypingFlag::Move;
    // The offsets refer to the text before the move: "alpha" is 0 to 5, "beta" 6 to 10, "gamma"
    // ends at 16 and "delta" starts at 17. The last row shows what the flag does: without it the
    // space behind "alpha" stays at the front and the word sticks to "delta".
    const struct {
        const char* name;
        model::DocRange range;
        model::DocPosition target;
        int flags;
        const char* expected;
    } cases[] = {
        {"moved between two words", {{0, 0}, {0, 5}}, {0, 17}, smart | move, "beta gamma alpha delta\x02|"},
        {"moved to the start of a word", {{0, 0}, {0, 5}}, {0, 11}, smart | move, "beta alpha gamma delta\x02|"},
        {"copied to the end of a word", {{0, 6}, {0, 10}}, {0, 16}, smart, "alpha beta gamma beta delta\x02|"},
        {"moved without smart spacing", {{0, 0}, {0, 5}}, {0, 17}, move, " beta gamma alphadelta\x02|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = MakeTextDoc({"alpha beta gamma delta"});
        const auto before = editing_test::Snapshot(*doc);
        editing::CopyRangeArguments args;
        args.range = c.range;
        args.target = c.target;
        args.flags = c.flags;
        doc->PerformOperation(editing::EditAction::CopyRangeTo, &args);
        EXPECT_EQ(MainText(*doc), c.expected);
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

TEST_F(PasteTest, AFloatingPictureArrivesWithItsAnchor) {
    std::string hex;
    for (unsigned char c : picture_fixtures::PngBytes(3, 3)) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    clipboard.data = {{kRtf, "{\\rtf1 a{\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright400\\shpbottom500\\shpwr3"
                             "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + hex + "}}}}}b}"}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    auto doc = MakeTextDoc({"xy"});
    doc->cursor = {0, 1};
    const auto before = editing_test::Snapshot(*doc);
    RunPaste(*doc);
    // A floating shape has no character of its own in the text; it hangs on an anchor object, and
    // the anchor refers to it by handle.
    const auto anchors = editing_test::ObjectsOfKind(*doc, model::FieldKind::ShapeAnchor);
    ASSERT_EQ(anchors.size(), 1u);
    auto* shape = model::LookupModelObjectAs<model::TShape>(anchors[0]->shape, model::ModelObjectKind::Shape);
    ASSERT_NE(shape, nullptr) << "the anchor names a live shape";
    // The shape was read into the transfer document and must belong to the target now.
    EXPECT_EQ(shape->Document(), doc.get());
    EXPECT_EQ(shape->Props().rect.left, 100);
    EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);

    // Pasted again on the same page, the copy lands 180 twips right and down.
    RunPaste(*doc);
    const auto both = editing_test::ObjectsOfKind(*doc, model::FieldKind::ShapeAnchor);
    ASSERT_EQ(both.size(), 2u);
    std::vector<int> lefts, tops;
    for (const model::TField* anchor : both) {
        auto* placed = model::LookupModelObjectAs<model::TShape>(anchor->shape, model::ModelObjectKind::Shape);
        ASSERT_NE(placed, nullptr);
        lefts.push_back(placed->Props().rect.left);
        tops.push_back(placed->Props().rect.top);
    }
    // The order in which anchors are listed is not what is tested, so the positions are sorted
    // first. With 180 added, left goes from 100 to 280 and top from 200 to 380.
    std::sort(lefts.begin(), lefts.end());
    std::sort(tops.begin(), tops.end());
    EXPECT_EQ(lefts, (std::vector<int>{100, 280}));
    EXPECT_EQ(tops, (std::vector<int>{200, 380}));
}

TEST_F(PasteTest, AColumnBlockGoesLineByLineAtTheCaretsColumn) {
    const struct {
        std::vector<const char*> paragraphs;
        model::DocPosition caret;
        const char* expected;
    } cases[] = {
        {{"abcd", "efgh", "ijkl"}, {0, 2}, "ab1cd\x02|ef2gh\x02|ij3kl\x02|"},
        {{"abcd", "ef"}, {0, 3}, "abc1d\x02|ef2\x02|3\x02|"},  // a short line takes the text at its end
        {{"first", "last"}, {1, 2}, "first\x02|la1st\x02|2\x02|3\x02|"},  // lines missing at the end are added
    };
    for (const auto& c : cases) {
        // The empty column-block entry turns the same three lines of text from paragraphs into a
        // block: each line goes into the next paragraph, at the column where the caret stands.
        clipboard.data = {{ClipFormat::Text, "1\r\n2\r\n3"}, {kColumnBlock, ""}};
        clipboard.contentKind = editing::ClipContent::Text;
        auto doc = MakeDoc(static_cast<int>(c.paragraphs.size()));
        for (std::size_t i = 0; i < c.paragraphs.size(); ++i)
            model_test::Load(*doc->Paragraph(static_cast<int>(i)), model_test::Stream().Text(c.paragraphs[i]).End());
        doc->cursor = c.caret;
        const auto before = editing_test::Snapshot(*doc);
        RunPaste(*doc);
        EXPECT_EQ(MainText(*doc), c.expected);
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

TEST_F(PasteTest, EveryRangeOfAMultipleSelectionTakesThePaste) {
    clipboard.data = {{kRtf, "{\\rtf1 {\\b X}}"}, {kNonWhole, ""}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    auto doc = MakeTextDoc({"ab cd", "ef"});
    // The three ranges hold "a" and "c" in the first paragraph and "f" in the second. Each is
    // replaced by the same "X", and the text between them remains.
    editing_test::SelectSpans(*doc, {{0, 0, 0, 1}, {0, 3, 0, 4}, {1, 1, 1, 2}});
    const auto before = editing_test::Snapshot(*doc);
    RunPaste(*doc);
    EXPECT_EQ(MainText(*doc), "Xb Xd\x02|eX\x02|");
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

// A range inside one table takes the paste in each cell it meets, and no cell end goes; a
// multiple selection mixes such ranges with ranges inside one cell.
TEST_F(PasteTest, ARangeInsideATableTakesThePasteCellByCell) {
    // The cells are paragraphs 0 and 1, then 3 and 4. The span from offset 1 of paragraph 3 to
    // offset 1 of paragraph 4 holds the "f" and the "g", so each of the two cells loses one letter
    // and gains an "X". Where no text is given, only the shape of the table is checked.
    const struct {
        const char* name;
        std::string rtf;
        std::vector<editing_test::CellSpan> selection;
        const char* after;
    } cases[] = {
        {"two ranges, one across two cells", "{\\rtf1 {\\b X}}", {{0, 0, 0, 1}, {3, 1, 4, 1}}, "Xb|cd\neX|Xh\n"},
        {"paragraphs into part of one cell", "{\\rtf1 one\\par two}", {{1, 0, 1, 1}}, "ab|one/twod\nef|gh\n"},
        {"a table flattened into part of a cell",
         "{\\rtf1 \\trowd\\cellx1000\\cellx2000\\intbl x\\cell y\\cell\\row}", {{0, 1, 0, 2}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.data = {{kRtf, c.rtf}, {kNonWhole, ""}};
        clipboard.contentKind = editing::ClipContent::Rtf;
        auto doc = editing_test::MakeTableDoc({"ab|cd", "ef|gh"});
        editing_test::SelectSpans(*doc, c.selection);
        const auto before = editing_test::Snapshot(*doc);
        RunPaste(*doc);
        if (c.after)
            EXPECT_EQ(editing_test::DescribeTable(*doc, 0), c.after);
        // The table keeps its two rows of two cells.
        EXPECT_EQ(editing::TableRowStarts(*doc, 0).size(), 2u);
        EXPECT_EQ(doc->GetRowProps(0)->CellCount(), 2);
        EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

// The table modes drop the selection and work at the caret.
TEST_F(PasteTest, TableModesStartAtTheCaret) {
    clipboard.data = {{kRtf, "{\\rtf1 XY}"}, {kNonWhole, ""}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    auto doc = editing_test::MakeTableDoc({"ab|cd"});
    editing_test::SelectSpans(*doc, {{0, 0, 0, 1}});
    // Set after the selection, since both count here: the "a" is selected, but the text has to go
    // in at offset 1 without replacing it.
    doc->cursor = {0, 1};
    const auto before = editing_test::Snapshot(*doc);
    TPasteData data;
    data.command = editing::PasteCommand::CellContents;
    RunPaste(*doc, data);
    EXPECT_EQ(editing_test::DescribeTable(*doc, 0), "aXYb|cd\n");
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

// A clip's fields that show computed results are updated where the clip lands; other pastes
// keep the results they bring.
TEST_F(PasteTest, AClipsComputedFieldsAreUpdatedInTheirNewPlace) {
    class ClipHost : public editing_test::RecordingHost {
    public:
        bool clip = false;
        bool InsertingClip() override { return clip; }
        // Keeping the clip's formatting leaves the field's result as the one thing that can differ
        // between the two rounds.
        bool ClipKeepsItsFormatting() override { return true; }
    } clipHost;
    editing::InstallFieldUpdate();
    editing::SetEditingHost(&clipHost);
    clipboard.data = {{kRtf, "{\\rtf1 {\\field{\\*\\fldinst TITLE}{\\fldrslt old}}}"}, {kNonWhole, ""}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    for (const bool clip : {true, false}) {
        SCOPED_TRACE(clip);
        clipHost.clip = clip;
        auto doc = MakeTextDoc({"ab"});
        // The title is what the pasted field computes, so "Report" in the text shows that it was
        // updated, and "old" that the stored result was kept.
        doc->properties.title = u"Report";
        doc->cursor = {0, 1};
        const auto before = editing_test::Snapshot(*doc);
        RunPaste(*doc);
        EXPECT_EQ(MainText(*doc), clip ? "aReportb\x02|" : "aoldb\x02|");
        // The update belongs to the paste: both together must be one entry in the history.
        EXPECT_EQ(editing::OperationCount(*doc), 1);
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
    editing::SetEditingHost(&host);
}

TEST_F(PasteTest, SymbolInstructionEscapesTheFontAndMarksUnicode) {
    const struct { std::int32_t code; std::u16string font, expected; } cases[] = {
        {0xF020, u"Wingdings", u"SYMBOL 61472 \\f \"Wingdings\" \\u"},
        {65, u"Sym\"bol\\x", u"SYMBOL 65 \\f \"Sym\\\"bol\\\\x\""},
        {128, u"A", u"SYMBOL 128 \\f \"A\" \\u"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editing::SymbolFieldInstruction(c.code, c.font), c.expected);
}

TEST_F(PasteTest, APrivateUseCharacterOfASymbolFontBecomesASymbolField) {
    auto doc = MakeTextDoc({"ab"});
    doc->cursor = {0, 1};
    const auto before = editing_test::Snapshot(*doc);
    TPasteData data;
    // With this source the character and the font come from the paste data, and the clipboard,
    // left empty here, is not needed.
    data.source = editing::PasteSource::Character;
    data.character = 0xF04A;
    data.fontName = u"Wingdings";
    RunPaste(*doc, data);
    const auto fields = editing_test::ObjectsOfKind(*doc, model::FieldKind::Field);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->fieldCode, model::FieldCode::Symbol);
    // 0xF04A is 61440 + 74, hence 61514.
    EXPECT_EQ(fields[0]->instruction, u"SYMBOL 61514 \\f \"Wingdings\" \\u");
    editing_test::ExpectUndoAllAndRedoAll(*doc, before);
}

TEST_F(PasteTest, AnOrdinaryCharacterSwitchesItsFontToItsCodePagesCharacterSet) {
    editing_test::FakeFonts fonts;
    // The tests choose fonts through this fake, so the results do not depend on the fonts
    // installed on the machine.
    editing::SetFontChoiceServices(&fonts);
    const std::int32_t times = fonts.Font(u"Times New Roman");
    // The second number is the Windows character set expected for the font after the paste.
    const struct { std::int32_t code; std::int32_t charset; } cases[] = {
        {0x00E9, 0},    // Western
        {0x0416, 204},  // Cyrillic
        {0x03A9, 161},  // Greek
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto doc = MakeTextDoc({"ab"});
        // The paragraph starts with a font tag, so the font around the caret is known and has the
        // default character set.
        model_test::Load(*doc->Paragraph(0),
                         model_test::Stream().Tag(model::CharSlot::Font, static_cast<std::uint32_t>(times)).Text("ab").End());
        doc->cursor = {0, 1};
        const auto before = editing_test::Snapshot(*doc);
        TPasteData data;
        data.source = editing::PasteSource::Character;
        data.character = c.code;
        RunPaste(*doc, data);
        // "a", the new character, "b" and the paragraph end make four: the character went in by
        // itself, without a field or spaces.
        EXPECT_EQ(doc->Paragraph(0)->Length(), 4);
        const model::CharFormat inserted = editing::RangeCharAttrs(*doc, {{0, 1}, {0, 2}});
        EXPECT_EQ(inserted[model::CharSlot::Font], fonts.Font(u"Times New Roman", c.charset));
        // The text around it keeps its font.
        EXPECT_EQ(editing::RangeCharAttrs(*doc, {{0, 2}, {0, 3}})[model::CharSlot::Font], times);
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
    // A character from the keyboard takes the keyboard layout's code page when that holds it:
    // a guillemet typed on a Russian layout is Cyrillic text, pasted otherwise Western.
    const HKL previous = GetKeyboardLayout(0);
    // Loading the layout makes the test independent of the user's settings; the layout active
    // before was noted, to be restored at the end.
    const HKL russian = LoadKeyboardLayoutW(u"00000419", 0);
    ASSERT_NE(russian, nullptr);
    ASSERT_NE(ActivateKeyboardLayout(russian, 0), nullptr);
    // The same character is inserted twice, and only the origin differs: 204 is expected when it
    // was typed, 0 when not.
    for (const std::uint8_t fromKeyboard : {1, 0}) {
        SCOPED_TRACE(fromKeyboard);
        auto doc = MakeTextDoc({"ab"});
        model_test::Load(*doc->Paragraph(0),
                         model_test::Stream().Tag(model::CharSlot::Font, static_cast<std::uint32_t>(times)).Text("ab").End());
        doc->cursor = {0, 1};
        TPasteData data;
        data.source = editing::PasteSource::Character;
        data.character = 0x00AB;
        data.fromKeyboard = fromKeyboard;
        RunPaste(*doc, data);
        EXPECT_EQ(editing::RangeCharAttrs(*doc, {{0, 1}, {0, 2}})[model::CharSlot::Font],
                  fonts.Font(u"Times New Roman", fromKeyboard ? 204 : 0));
    }
    // The active layout and the font services would both carry over into the tests that follow;
    // the services also point to a local object.
    ActivateKeyboardLayout(previous, 0);
    editing::SetFontChoiceServices(nullptr);
}

// Plain text from the clipboard is typed in the language the clipboard names (a primary
// language alone gets its default sublanguage), whether at the caret or over a selection; a
// clipboard that names none leaves the caret's language, and formatted text keeps its own.
TEST_F(PasteTest, PastedPlainTextTakesTheClipboardsLanguage) {
    const std::int32_t caret = model::DefaultCharFormat()[model::CharSlot::Language];
    // The clipboard gives a language as a 32-bit number, lowest byte first.
    auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
                           static_cast<char>(v >> 24)};
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::string>> data;
        int contentKind;
        bool overSelection;
        std::int32_t expected;
    };
    // The second row offers the bare primary language 7, German; with its default sublanguage that
    // becomes 0x0407. The last row has a language both in the RTF and on the clipboard, and the
    // RTF's 1043 must win.
    const std::vector<Case> cases = {
        {"French locale at the caret", {{ClipFormat::Text, "mot"}, {ClipFormat::Locale, le32(0x040C)}},
         editing::ClipContent::Text, false, 0x040C},
        {"primary German over a selection", {{ClipFormat::Text, "mot"}, {ClipFormat::Locale, le32(7)}},
         editing::ClipContent::Text, true, 0x0407},
        {"no locale", {{ClipFormat::Text, "mot"}}, editing::ClipContent::Text, false, caret},
        {"formatted text keeps its own", {{kRtf, "{\\rtf1\\lang1043 mot\\par}"}, {ClipFormat::Locale, le32(0x040C)}},
         editing::ClipContent::Rtf, false, 1043},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.data = c.data;
        clipboard.contentKind = c.contentKind;
        auto doc = MakeTextDoc({"ab xy"});
        if (c.overSelection)
            editing_test::SelectSpans(*doc, {{0, 3, 0, 5}});
        else
            doc->cursor = {0, 3};
        RunPaste(*doc);
        const std::string text = Text(*doc, 0);
        // The position is searched for, because a space may have been added in front of the word.
        const auto at = static_cast<int>(text.find("mot"));
        ASSERT_GE(at, 0) << text;
        EXPECT_EQ(editing::RangeCharAttrs(*doc, {{0, at}, {0, at + 3}})[model::CharSlot::Language], c.expected);
    }
}

// A document with a default language gives it to pasted text; a file descriptor on the clipboard
// goes in as a link to the file it names.
TEST_F(PasteTest, PastedTextTakesTheDocumentsLanguageAndADescriptorBecomesALink) {
    clipboard.data = {{kRtf, "{\\rtf1\\lang1033 word\\par}"}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    auto doc = MakeTextDoc({"ab"});
    // The document prefers 1031 while the pasted text says 1033, so the result shows which one
    // counts.
    doc->defaultLanguage = 1031;
    doc->cursor = {0, 2};
    RunPaste(*doc);
    ASSERT_NE(Text(*doc, 0).find("word"), std::string::npos);
    // "word" follows "ab" and an added space, so it fills offsets 3 to 7.
    EXPECT_EQ(editing::RangeCharAttrs(*doc, {{0, 3}, {0, 7}})[model::CharSlot::Language], 1031);

    // The descriptor's data ends with a line break; the address checked below must come out
    // without it.
    clipboard.data = {{kDescriptor, std::string("C:\\docs\\plan.txt\r\n")}};
    clipboard.contentKind = editing::ClipContent::Text;
    auto linked = MakeTextDoc({"ab"});
    linked->cursor = {0, 2};
    const auto before = editing_test::Snapshot(*linked);
    RunPaste(*linked);
    const auto links = editing_test::ObjectsOfKind(*linked, model::FieldKind::Field);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->fieldCode, model::FieldCode::Hyperlink);
    std::u16string address, bookmark;
    // Takes the field's instruction apart again, so that the address is compared as a path and not
    // in its escaped form.
    model::ParseHyperlinkArgs(links[0]->instruction, address, bookmark);
    EXPECT_EQ(address, u"C:\\docs\\plan.txt");
    EXPECT_NE(Text(*linked, 0).find("plan.txt"), std::string::npos);
    editing_test::ExpectUndoAllAndRedoAll(*linked, before);
}

TEST_F(PasteTest, FilesOnTheClipboardPasteOneByOneAndUndoTogether) {
    const testing_support::TempFolder temp;
    const std::filesystem::path& folder = temp.Path();
    const auto first = folder / "one.txt", second = folder / "two.txt";
    std::ofstream(first) << "first";
    std::ofstream(second) << "second";
    clipboard.contentKind = editing::ClipContent::Files;
    // The list itself carries no bytes here; the names are fetched through the clipboard's
    // Files().
    clipboard.data = {{ClipFormat::FileList, ""}};
    clipboard.files = {first.u16string(), second.u16string()};
    auto doc = MakeTextDoc({"ab"});
    doc->cursor = {0, 1};
    const auto before = editing_test::Snapshot(*doc);
    RunPaste(*doc);
    // Each file's text is pasted behind the one before and gets its own space, which puts "first"
    // and "second" between "a" and "b" in the order of the list.
    EXPECT_EQ(MainText(*doc), "a first second b\x02|");
    doc->Undo(true);
    EXPECT_TRUE(editing_test::Snapshot(*doc) == before) << "one undo removes both";
    doc->Redo();
    EXPECT_EQ(MainText(*doc), "a first second b\x02|");

    // A list that names no files gives way to the bitmap beside it.
    clipboard.files.clear();
    clipboard.data = {{ClipFormat::FileList, ""}, {ClipFormat::Bitmap, SmallBmp()}};
    auto pictureDoc = MakeTextDoc({"ab"});
    pictureDoc->cursor = {0, 1};
    RunPaste(*pictureDoc);
    EXPECT_EQ(Text(*pictureDoc, 0), "a\x0a" "b");
}

// Text that opens empty gives way to a device-independent bitmap beside it (unless a format was
// asked for), and a pasted picture takes the character format of its place.
TEST_F(PasteTest, EmptyTextGivesWayToABitmapThatTakesTheFormatOfItsPlace) {
    // The third row differs from the second in one point, the format asked for. There the empty
    // text has to be the answer, so the bitmap is left alone and nothing is recorded.
    const struct {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::string>> data;
        int kind;
        std::uint32_t asked;
        bool picture;
    } cases[] = {
        {"empty rtf", {{kRtf, "{\\rtf1 }"}, {ClipFormat::Dib, SmallBmp()}}, editing::ClipContent::Rtf, 0, true},
        {"empty text", {{ClipFormat::Text, ""}, {ClipFormat::Dib, SmallBmp()}}, editing::ClipContent::Text, 0, true},
        {"text asked for", {{ClipFormat::Text, ""}, {ClipFormat::Dib, SmallBmp()}}, editing::ClipContent::Text,
         ClipFormat::Text, false},
        {"a bitmap alone", {{ClipFormat::Bitmap, SmallBmp()}}, editing::ClipContent::Picture, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.data = c.data;
        clipboard.contentKind = c.kind;
        auto doc = MakeTextDoc({"ab"});
        model::CharFormat bold;
        // Clears all attributes first, so that the formatting call below changes bold and size and
        // leaves the others.
        model::ClearCharAttrs(bold);
        bold[model::CharSlot::Bold] = 1;
        bold[model::CharSlot::Size] = 36;
        const model::DocRange all{{0, 0, 0, 0}, {0, 2, 0, 0}};
        editing::FormatCharacters(*doc, nullptr, &all, bold, 0);
        doc->cursor = {0, 1};
        // Taken after the formatting, which is an edit made by the test and not part of what the
        // paste is measured against.
        const auto before = editing_test::Snapshot(*doc);
        TPasteData data;
        data.clipboardFormat = c.asked;
        RunPaste(*doc, data);
        if (!c.picture) {
            EXPECT_EQ(doc->shapes.Count(), 0);
            EXPECT_EQ(editing::LastOperation(*doc), nullptr);
            continue;
        }
        ASSERT_EQ(Text(*doc, 0), "a\x0a" "b");
        // The picture is the character between offsets 1 and 2, so its format is read at the
        // position just behind it.
        const model::CharFormat picture = editing::CharFormatAt(*doc, model::DocPosition{0, 2});
        EXPECT_EQ(picture[model::CharSlot::Bold], 1);
        EXPECT_EQ(picture[model::CharSlot::Size], 36);
        editing_test::ExpectUndoAllAndRedoAll(*doc, before);
    }
}

// Content that is floating shapes alone goes in as their anchors at the caret, leaves the
// selected text in place and makes the pasted shapes the selected ones; undo gives the old
// selection of shapes back.
TEST_F(PasteTest, PastedFloatingShapesBecomeTheSelectedShapes) {
    clipboard.data = {{kRtf, "{\\rtf1 " + FloatingPictureRtf() + "\\par}"}};
    clipboard.contentKind = editing::ClipContent::Rtf;
    auto doc = MakeTextDoc({"xy", "z"});
    // The first paragraph's text is selected. An ordinary paste would replace it; shapes without
    // text must not.
    doc->SetSelection(0, 0, 0, 2, 0);
    doc->cursor = {0, 2};
    const auto before = editing_test::Snapshot(*doc);
    RunPaste(*doc);
    EXPECT_EQ(MainText(*doc), "xy\x02|z\x02|") << "the text stays and no paragraph is added";
    const auto anchors = editing_test::ObjectsOfKind(*doc, model::FieldKind::ShapeAnchor);
    ASSERT_EQ(anchors.size(), 1u);
    // The anchor and the document's shape selection have to name the same shape.
    EXPECT_EQ(doc->selectedShapes, std::vector<std::uint32_t>{static_cast<std::uint32_t>(anchors[0]->shape)});
    EXPECT_FALSE(doc->HasSelection());
    EXPECT_TRUE(editing_test::DocumentConsistent(*doc));
    doc->Undo(true);
    EXPECT_TRUE(editing_test::Snapshot(*doc) == before);
    // Nothing was selected among the shapes before the paste, so the restored list is empty.
    EXPECT_TRUE(doc->selectedShapes.empty());

    // Among text, a floating shape is an ordinary paste: the text comes too.
    clipboard.data = {{kRtf, "{\\rtf1 a" + FloatingPictureRtf() + "b}"}};
    auto mixed = MakeTextDoc({"xy"});
    mixed->cursor = {0, 1};
    RunPaste(*mixed);
    // The two letters stand next to each other in the text although the shape was between them,
    // because its anchor takes up no character.
    EXPECT_NE(Text(*mixed, 0).find("ab"), std::string::npos);
    EXPECT_TRUE(mixed->selectedShapes.empty());
}

TEST_F(PasteTest, PicturesFitTheirAreaWithoutGrowing) {
    // A pixel counts as 15 twips. 2000 pixels are 30000 twips, and 9000 of them make 30 percent;
    // the height of 15000 would allow 60, but the smaller scale is used for both directions.
    const struct { int pixelsX, pixelsY, areaX, areaY, expected; } cases[] = {
        {2000, 1000, 9000, 9000, 30},
        {100, 100, 9000, 9000, 100},   // never enlarged
        {0, 1000, 9000, 9000, 77},     // no width: left alone
        {1000, 0, 9000, 9000, 77},
    };
    auto doc = MakeDoc();
    for (const auto& c : cases) {
        model::TShape shape(doc.get());
        shape.Props().naturalWidth = c.pixelsX * 15;
        shape.Props().naturalHeight = c.pixelsY * 15;
        // 77 is a value no calculation here gives, so finding it again shows that the scales were
        // not touched. The 100-pixel picture would fit in any case, and its scale is set to 100.
        shape.Props().scaleX = shape.Props().scaleY = 77;
        editing::FitPictureToArea(*doc, shape, c.areaX, c.areaY);
        EXPECT_EQ(shape.Props().scaleX, c.expected);
        EXPECT_EQ(shape.Props().scaleY, c.expected);
    }
}

// The room for a picture is the page between its margins until the paragraph is laid out;
// then it is the width of the box that holds it, so a picture in a table cell fits the cell.
TEST_F(PasteTest, ThePictureAreaIsTheCellOnceTheParagraphIsLaidOut) {
    // Layout needs fonts to measure with; they are declared before the document and so outlive it.
    testing_support::LayoutFonts fonts;
    auto doc = MakeDoc();
    doc->cursor = model::DocPosition{0, 0, 0, 0};
    ASSERT_EQ(0, doc->InsertTable(1, 3, false, nullptr));
    const model::PageSetup& page = doc->Section(0)->pageSetup;
    const int textWidth = page.pageWidth - page.leftMargin - page.rightMargin;
    // Nothing is laid out yet, so the caret's cell is not known and the whole page between the
    // margins counts, in width and in height.
    EXPECT_EQ(editing::GetPictureArea(*doc).first, textWidth);
    EXPECT_EQ(editing::GetPictureArea(*doc).second, page.pageHeight - page.topMargin - page.bottomMargin);
    // Dropping any layout and paginating anew gives the paragraphs their lines, from which the
    // cell's width can be read.
    doc->DiscardLayout();
    doc->CompletePagination();
    const int cell = editing::GetPictureArea(*doc).first;
    EXPECT_GT(cell, 0);
    // Three cells share the text width, so one gets a third of it at most; the 1 allows for
    // rounding.
    EXPECT_LT(cell, textWidth / 3 + 1);
    // The document's last paragraph lies behind the table, and there the full width applies again.
    doc->cursor = model::DocPosition{doc->ParagraphCount() - 1, 0, 0, 0};
    EXPECT_EQ(editing::GetPictureArea(*doc).first, textWidth);
}

// Beside a drop cap the picture fits the paragraph's text, not the box of the large letters.
TEST_F(PasteTest, ThePictureAreaBesideADropCapIsTheParagraphs) {
    testing_support::LayoutFonts fonts;
    const std::string rtf = "{\\rtf1 {\\pard\\dropcapli3\\dropcapt1 W\\par}\\pard hat a day\\par}";
    model::TDoc doc(true);
    {
        // The reading context lives in a block of its own: reading, then the fix-ups after
        // loading, and it is gone before the document is laid out.
        files::OpenContext open(doc, rtf.data(), rtf.size());
        ASSERT_TRUE(files::ReadRtf(open));
        files::RunPostLoadFixUps(open);
    }
    doc.CompletePagination();
    // Makes sure the first line really is the box of the large letter; without it the width below
    // would prove nothing.
    ASSERT_TRUE(layout::LineAt(*doc.Paragraph(0), 0)->IsDropCap());
    doc.cursor = model::DocPosition{0, 2, 0, 0};
    const model::PageSetup& page = doc.Section(0)->pageSetup;
    EXPECT_EQ(editing::GetPictureArea(doc).first, page.pageWidth - page.leftMargin - page.rightMargin);
    doc.DiscardLayout();
}

// A picture file wider than the text between the margins goes in shrunk to that width, both
// ways alike; a small one keeps its size.
TEST_F(PasteTest, AnInsertedPictureIsShrunkToTheRoomAtTheCaret) {
    const testing_support::TempFolder temp;
    const struct {
        int pixelsX, pixelsY;
        bool shrunk;
    } cases[] = {{1000, 50, true}, {20, 30, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixelsX);
        // The width is part of the file name, so the two cases do not write to the same file.
        const auto path = temp.Path() / ("wide" + std::to_string(c.pixelsX) + ".png");
        std::ofstream(path, std::ios::binary) << picture_fixtures::PngBytes(c.pixelsX, c.pixelsY);
        auto doc = MakeTextDoc({"ab"});
        doc->cursor = {0, 1};
        // Asked before the paste, at the place where the picture will go, so the expected scale
        // follows from the page settings and not from a fixed number.
        const auto [width, height] = editing::GetPictureArea(*doc);
        ASSERT_GT(width, 0);
        TPasteData data;
        data.source = editing::PasteSource::File;
        data.filePath = path.u16string();
        RunPaste(*doc, data);
        ASSERT_EQ(doc->shapes.Count(), 1);
        const auto* shape = model::LookupModelObjectAs<model::TShape>(static_cast<std::uint32_t>(doc->shapes.GetInt(0)),
                                                                      model::ModelObjectKind::Shape);
        ASSERT_NE(shape, nullptr);
        // 1000 pixels are 15000 twips; with a room of 9000, say, the scale would be 60, rounded
        // down as an integer division. The picture's 50 pixels of height set no limit. At 20 by 30
        // pixels nothing needs shrinking and the scale is 100.
        const int scale = c.shrunk ? width * 100 / (c.pixelsX * 15) : 100;
        EXPECT_EQ(shape->Props().scaleX, scale);
        EXPECT_EQ(shape->Props().scaleY, scale);
    }
}

TEST_F(PasteTest, PictureFilesAreKnownByTheirSignatureFirst) {
    const testing_support::TempFolder temp;
    const std::filesystem::path& folder = temp.Path();
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x02\0\0\0", 29);
    // A PNG under the name of a JPEG: the bytes at its start decide, not the extension.
    const auto disguised = folder / "photo.jpg";
    std::ofstream(disguised, std::ios::binary) << png;
    EXPECT_EQ(editing::PictureTypeOfFile(disguised.u16string()), editing::PictureFormat::Png);
    // The extension counts regardless of case, and one that belongs to no picture gives Unknown.
    EXPECT_EQ(editing::PictureFormatOfExtension(u"a.JPEG"), editing::PictureFormat::Jpeg);
    EXPECT_EQ(editing::PictureFormatOfExtension(u"a.txt"), editing::PictureFormat::Unknown);

    auto doc = MakeDoc();
    model::TShape* shape = editing::LoadPictureShape(*doc, disguised.u16string(), editing::PictureFormat::Detect, 0);
    ASSERT_NE(shape, nullptr);
    // 2 by 3 pixels at 15 twips each.
    EXPECT_EQ(shape->Props().naturalWidth, 30);
    EXPECT_EQ(shape->Props().naturalHeight, 45);

    // Bitmaps and GIFs are kept as PNG.
    const std::string bmp = SmallBmp();
    const std::string gif("GIF89a\x01\0\x01\0\x80\0\0\xff\xff\xff\0\0\0!\xf9\x04\x01\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02" "D\x01\0;", 43);
    // The bitmap measures 2 by 3 pixels and the GIF 1 by 1, so the expected sizes are 30 by 45 and
    // 15 by 15. The conversion changes the kind and must keep the size.
    for (const auto& [name, bytes, width, height] :
         {std::tuple{"picture.bmp", bmp, 30, 45}, std::tuple{"picture.gif", gif, 15, 15}}) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        model::TShape* converted = editing::LoadPictureShape(*doc, (folder / name).u16string(), 6, 0);
        ASSERT_NE(converted, nullptr) << name;
        EXPECT_EQ(converted->Picture().Kind(), model::GraphicKind::Png) << name;
        EXPECT_EQ(converted->Props().naturalWidth, width) << name;
        EXPECT_EQ(converted->Props().naturalHeight, height) << name;
    }

    // A file that is not there gives no shape and one message with its path. That the count is 1
    // also shows that the pictures loaded before reported nothing.
    EXPECT_EQ(editing::LoadPictureShape(*doc, (folder / "missing.png").u16string(), 6, 0), nullptr);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Error opening picture \"" + (folder / "missing.png").string() + "\".");

    // 10,000 pixels square: in colour it is larger than a bitmap may be and could never be drawn,
    // so the user's insertion is refused; with a palette it fits.
    for (const auto& [name, colourType, fits] : {std::tuple{"colour.png", '\x02', false}, std::tuple{"palette.png", '\x03', true}}) {
        const std::string header = picture_fixtures::PngHeaderBytes(10000, 10000, colourType);
        // Only the header is written: the decision has to be made from the dimensions and the
        // colour type, before any pixels are read.
        std::ofstream(folder / name, std::ios::binary) << header;
        host.messages.clear();
        model::TShape* big = editing::LoadPictureShape(*doc, (folder / name).u16string(), editing::PictureFormat::Detect, 0);
        EXPECT_EQ(big != nullptr, fits) << name;
        // Refusal and message go together: either a shape and silence, or no shape and one
        // message.
        EXPECT_EQ(host.messages.size(), fits ? 0u : 1u) << name;
        // A document's reader keeps it all the same, so that saving the document keeps it too.
        EXPECT_NE(editing::MakePictureShape(*doc, std::string(), header, editing::PictureFormat::Detect), nullptr) << name;
    }
    // A JPEG of that size is read in colour: refused too.
    const std::string jpeg = picture_fixtures::BigJpegBytes();
    std::ofstream(folder / "photo10k.jpg", std::ios::binary) << jpeg;
    host.messages.clear();
    EXPECT_EQ(editing::LoadPictureShape(*doc, (folder / "photo10k.jpg").u16string(), editing::PictureFormat::Detect, 0), nullptr);
    EXPECT_EQ(host.messages.size(), 1u);
    // A reader keeps it, at the size its header gives.
    const auto kept = editing::MakePictureShape(*doc, std::string(), jpeg, editing::PictureFormat::Detect);
    ASSERT_NE(kept, nullptr);
    // The size comes from the JPEG's header, 10000 pixels at 15 twips.
    EXPECT_EQ(kept->Props().naturalWidth, 10000 * 15);
    EXPECT_EQ(kept->Picture().Kind(), model::GraphicKind::Jpeg);
}

// Several paragraphs pasted at the start of the main story's last paragraph, with a note story
// right after it: the note bodies stay where they were.
TEST_F(PasteTest, SeveralParagraphsIntoTheLastMainParagraphLeaveTheNotesAlone) {
    const std::string path = testing_support::CorpusPath("rtf") + "/pandoc/footnote.rtf";
    // The corpus may be absent on a machine; the test is then skipped instead of failing.
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no corpus file " << path;
    rtf_testing::FixedFonts fonts;
    editing::InstallTyping();
    const std::string bytes = testing_support::ReadFile(path);
    model::TDoc doc(false);
    {
        files::OpenContext open(doc, bytes.data(), bytes.size());
        ASSERT_TRUE(files::ReadRtf(open));
        files::RunPostLoadFixUps(open);
    }
    // Brings all paragraph streams into their normal form before the snapshot. The same is done
    // after the undo, so that the comparison does not trip over different spellings of the same
    // content.
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        model::NormalizeParagraphStream(*doc.Paragraph(p));
    const int last = doc.GetStoryEnd(model::Story::Main);
    ASSERT_GT(last, 0);
    ASSERT_GT(doc.StoryCount(model::Story::Footnotes), 0);
    files::SaveOptions options;
    options.wholeDocument = false;
    // The fragment is the first paragraph including its end, since the range stops at the start of
    // the second. A paste with a paragraph end is what makes the last main paragraph split.
    options.range = {{0, 0, 0, 0}, {1, 0, 0, 0}};
    TMemory memory;
    // Directs the save into the memory object, whose bytes are then pasted as dropped data;
    // neither a file nor the clipboard is involved.
    options.toMemory = true;
    options.memory = &memory;
    ASSERT_EQ(files::SaveDocument(doc, options), 0);
    const auto original = editing_test::Snapshot(doc);
    TPasteData data;
    data.source = editing::PasteSource::DroppedData;
    data.droppedData = std::string(memory.View());
    doc.cursor = {last, 0, 0, 0};
    RunPaste(doc, data);
    // The main story has to have grown, otherwise the check on the notes would pass without
    // anything having happened.
    ASSERT_GT(doc.GetStoryEnd(model::Story::Main), last);
    EXPECT_TRUE(editing_test::DocumentConsistent(doc));
    // A note's body that begins in the main story would mean that the border between the stories
    // was put in the wrong place by the inserted paragraphs.
    for (const model::TField* body : editing_test::ObjectsOfKind(doc, model::FieldKind::NoteBody)) {
        model::DocRange range;
        ASSERT_TRUE(editing::GetFieldRange(doc, *body, range));
        EXPECT_NE(doc.GetStoryOfParagraph(range.start.paragraph), model::Story::Main);
    }
    doc.Undo(true);
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        model::NormalizeParagraphStream(*doc.Paragraph(p));
    const auto undone = editing_test::Snapshot(doc);
    EXPECT_TRUE(undone == original) << editing_test::SnapshotDifference(undone, original);
}

// Random fragments of corpus documents pasted back into them, at the caret, over selections and
// into cells: the document stays whole, and undoing everything gives back the original (taking
// each fragment out by saving it must not change the tables' row records either).
TEST_F(PasteTest, RandomPastesOfCorpusFragmentsUndoToTheOriginal) {
    const std::string root = testing_support::CorpusPath("rtf");
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "no corpus at " << root;
    // Fonts and the typing and table selection routines are needed on top of what the fixture
    // installs, because the fragments reach into text and tables alike.
    rtf_testing::FixedFonts fonts;
    editing::InstallTyping();
    editing::InstallTableSelection();
    // A fixed seed gives the same steps on each run with the same standard library, so a failing
    // step can be reached again from its number.
    std::mt19937 random{20261215};
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (const char* name : {"pandoc/footnote.rtf", "rtfparserkit/testStyles.rtf", "pandoc/table_simple.rtf",
                             "pandoc/table_nested.rtf", "pandoc/table_error_codes.rtf"}) {
        SCOPED_TRACE(name);
        const std::string bytes = testing_support::ReadFile(root + "/" + name);
        model::TDoc doc(false);
        {
            files::OpenContext open(doc, bytes.data(), bytes.size());
            ASSERT_TRUE(files::ReadRtf(open));
            files::RunPostLoadFixUps(open);
        }
        for (int p = 0; p < doc.ParagraphCount(); ++p)
            model::NormalizeParagraphStream(*doc.Paragraph(p));
        ASSERT_TRUE(editing_test::DocumentConsistent(doc));
        const auto original = editing_test::Snapshot(doc);
        std::string lastStep;
        for (int step = 0; step < 120; ++step) {
            const int last = doc.GetStoryEnd(model::Story::Main);
            // Picks a paragraph of the main story and an offset in it. The last code of a
            // paragraph, its end, is excluded, and an empty one gives offset 0.
            auto position = [&] {
                const int paragraph = uniform(0, last);
                return model::DocPosition{paragraph, uniform(0, std::max(0, doc.ParLength(paragraph) - 1)), 0, 0};
            };
            model::DocPosition a = position(), b = position();
            if (model::ComparePositions(b, a) < 0)
                std::swap(a, b);
            // Keeps fragments short: they span three paragraphs at most. From paragraph 3 an end
            // in 5 is kept, while an end in 9 is moved to the start of 4.
            if (b.paragraph > a.paragraph + 2)
                b = {a.paragraph + 1, 0, 0, 0};
            if (b.paragraph > last)
                b = {last, std::max(0, doc.ParLength(last) - 1), 0, 0};
            files::SaveOptions options;
            options.wholeDocument = false;
            options.range = {a, b};
            TMemory memory;
            options.toMemory = true;
            options.memory = &memory;
            // A range that cannot be saved gives nothing to paste, so the step is passed over.
            if (files::SaveDocument(doc, options) != 0)
                continue;
            TPasteData data;
            data.source = editing::PasteSource::DroppedData;
            data.droppedData = std::string(memory.View());
            // One number picks the kind of step: 0 a plain paste, 1 a paste over a selection, 2
            // one with the AtCaret option, 3 an undo, 4 a redo, and 5 to 9 the special commands.
            // Undo and redo between pastes also test histories that are partly undone.
            const int mode = uniform(0, 9);
            data.command = mode == 5   ? editing::PasteCommand::CellContents
                           : mode == 6 ? editing::PasteCommand::NewColumns
                           : mode == 7 ? editing::PasteCommand::Cells
                           : mode == 8 ? editing::PasteCommand::NewRows
                           : mode == 9 ? editing::PasteCommand::AsEnvironment
                                       : editing::PasteCommand::Paste;
            // Each step starts without a selection and with the caret at a new random place; mode
            // 1 then selects from there to just before the paragraph's end.
            model::ResetFragment(*doc.selection);
            doc.cursor = position();
            if (mode == 1) {
                const model::DocPosition end{doc.cursor.paragraph, doc.ParLength(doc.cursor.paragraph) - 1, 0, 0};
                doc.selection->SetSingleRange(doc.cursor.paragraph, doc.cursor.offset, end.paragraph, end.offset);
            } else if (mode == 2) {
                data.options = editing::PasteOption::AtCaret;
            }
            lastStep = "step " + std::to_string(step) + " mode " + std::to_string(mode);
            if (mode == 3)
                doc.Undo(true);
            else if (mode == 4)
                doc.Redo();
            else {
                // The snapshot is compared byte for byte, so the streams are normalised before it
                // is taken, and again after the undo.
                for (int p = 0; p < doc.ParagraphCount(); ++p)
                    model::NormalizeParagraphStream(*doc.Paragraph(p));
                const auto pre = editing_test::Snapshot(doc);
                // If the last operation is the same after the paste, nothing was recorded. Undoing
                // would then take back an earlier step, so the loop goes on to the next one.
                const auto* lastOp = editing::LastOperation(doc);
                RunPaste(doc, data);
                if (editing::LastOperation(doc) == lastOp)
                    continue;
                doc.Undo(true);
                for (int p = 0; p < doc.ParagraphCount(); ++p)
                    model::NormalizeParagraphStream(*doc.Paragraph(p));
                const auto post = editing_test::Snapshot(doc);
                // Each paste undoes to the bytes it started from.
                ASSERT_TRUE(post == pre) << lastStep << ": " << editing_test::SnapshotDifference(post, pre);
                // Puts the paste back, so that the document keeps changing and later steps work on
                // the results of earlier ones.
                doc.Redo();
            }
            model::ResetFragment(*doc.selection);
            // Checked after undo and redo steps as well as after pastes, so damage is noticed at
            // the step that caused it.
            ASSERT_TRUE(editing_test::DocumentConsistent(doc)) << lastStep;
            for (const model::TField* body : editing_test::ObjectsOfKind(doc, model::FieldKind::NoteBody))
                ASSERT_NE(doc.GetStoryOfParagraph(body->range.start.paragraph), model::Story::Main)
                    << lastStep << ": a note's text in the main story";
        }
        // Beyond the single undos, the whole history must lead back to the loaded document, and
        // redoing it all must end in a consistent one.
        doc.UndoAll();
        for (int p = 0; p < doc.ParagraphCount(); ++p)
            model::NormalizeParagraphStream(*doc.Paragraph(p));
        const auto undone = editing_test::Snapshot(doc);
        EXPECT_TRUE(undone == original) << editing_test::SnapshotDifference(undone, original);
        doc.RedoAll();
        EXPECT_TRUE(editing_test::DocumentConsistent(doc));
    }
}

}  // namespace
