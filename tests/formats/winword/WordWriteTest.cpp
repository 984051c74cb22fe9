// The Word binary writer: documents are written and read again with the program's own Word
// reader as the oracle; the FIB, the formatting pages and a failed save are checked directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <vector>
#include <sstream>
#include <map>
#include <memory>
#include <string>

#include "../../files/CorpusPages.h"
#include "../../files/CorpusText.h"
#include "../../files/FileFlowTestSupport.h"
#include "../../files/LayoutFonts.h"
#include "../../files/ModelDump.h"
#include "../../files/RtfTestSupport.h"
#include "WordTestSupport.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/RtfReader.h"
#include "files/WriterBuffer.h"
#include "formats/winword/WordDates.h"
#include "formats/winword/WordRead.h"
#include "formats/winword/WordWrite.h"
#include "formats/winword/WordWriteProps.h"
#include "formats/winword/WordWriteTables.h"
#include "formats/winword/WordWriteText.h"
#include "framework/DateTime.h"
#include "framework/Utf8.h"
#include "model/Borders.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Lists.h"
#include "model/Paragraph.h"
#include "model/ObjectHandles.h"
#include "model/ParagraphTags.h"
#include "model/Section.h"
#include "model/Shapes.h"
#include "model/DocGraphic.h"
#include "model/Styles.h"
#include "model/TabStops.h"
#include "model/Tables.h"
#include "platform/Storage.h"
#include "platform/testing/OutsideTools.h"
#include "platform/testing/Testing.h"

using namespace formats;
namespace C = model::CharSlot;
namespace PA = model::ParAttr;

namespace {

// Loads a corpus RTF file through the RTF reader and the same fix-ups that ReadDoc runs, so that
// an original and its copy are compared in the same state. A failed read is reported with the path
// but does not stop the test, and the document is returned as far as it was filled.
std::unique_ptr<model::TDoc> ReadRtfFile(const std::string& path) {
    // The context is given a pointer into this string, so the string is declared before it and
    // outlives it.
    const std::string bytes = testing_support::ReadFile(testing_support::CorpusPath(path));
    auto doc = std::make_unique<model::TDoc>(true);
    files::OpenContext open(*doc, bytes.data(), bytes.size());
    EXPECT_TRUE(files::ReadRtf(open)) << path;
    files::RunPostLoadFixUps(open);
    return doc;
}

// Saves the document as a Word file and returns the writer's result: 0 when the file was written,
// 2 when it was made to fail at the step given in failAt. With failAt left at 0 no failure is
// forced, which is how the round trip tests use it.
int WriteDoc(model::TDoc& doc, const std::string& path, int failAt = 0) {
    files::SaveFrame frame;
    frame.document = &doc;
    frame.targetPath = Utf8ToWide(path);
    // Fills in what the save needs to know of the document, such as the used lists that the list
    // test checks. It reads the frame, so the document must already be set in it, and it has to
    // run before the writer is called.
    files::CollectUsedFontsAndColors(frame);
    return WriteWordDocFailingAt(frame, failAt);
}

// Reads a written file back with the program's Word reader and the fix-ups. If the storage does
// not open, the failure is recorded and an empty document returned, so a caller may dereference
// the result in every case. A caller that passes caret gets the paragraph in x and the offset in
// y.
std::unique_ptr<model::TDoc> ReadDoc(const std::string& path, POINT* caret = nullptr) {
    auto doc = std::make_unique<model::TDoc>(true);
    IStorage* storage = nullptr;
    EXPECT_EQ(StgOpenStorage(Utf8ToWide(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &storage),
              S_OK);
    if (!storage)
        return doc;
    {
        // The bytes come from the storage, hence the empty buffer of length 0. The context keeps
        // the storage pointer, so it lives in a block that ends before the storage is released
        // below.
        files::OpenContext open(*doc, "", 0);
        open.wordStorage = storage;
        open.format = model::DocFormat::Doc;
        EXPECT_TRUE(formats::ReadWordDoc(open)) << path;
        files::RunPostLoadFixUps(open);
        // The caret is copied while the context still exists, since it is held there and not in
        // the document.
        if (caret)
            *caret = {open.caretParagraph, open.caretOffset};
    }
    storage->Release();
    return doc;
}

// Returns the whole content of one named stream of a compound file. A stream that does not exist
// gives an empty string, which the tests use to show that "Data" or "0Table" was not written, so
// an empty result does not tell a missing stream from one without content.
std::string StreamBytes(const std::string& path, const char16_t* name) {
    IStorage* storage = nullptr;
    EXPECT_EQ(StgOpenStorage(Utf8ToWide(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &storage),
              S_OK);
    std::string out;
    IStream* stream = nullptr;
    // Structured storage opens a stream in exclusive mode only, even where the storage itself is
    // shared for reading, so the two sharing modes here differ on purpose.
    if (storage && storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) == S_OK) {
        char buffer[4096];
        ULONG read = 0;
        // Takes blocks of up to 4096 bytes and appends the number actually read, not the size of
        // the buffer. The loop ends at the first read that gives no bytes or another result than
        // S_OK.
        while (stream->Read(buffer, sizeof buffer, &read) == S_OK && read > 0)
            out.append(buffer, read);
        stream->Release();
    }
    if (storage)
        storage->Release();
    return out;
}

// Reads a little-endian 16-bit value: the bytes EC A5 give 0xA5EC. The casts to an unsigned byte
// are needed because a plain char may be signed, and then 0xEC would be extended to a negative
// number and spoil the upper bits. The caller makes sure that both bytes lie inside the string.
std::uint32_t At16(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}
// Two 16-bit halves, the low one first: 00 06 00 00 gives 0x0600, which is 1536.
std::uint32_t At32(const std::string& b, std::size_t at) { return At16(b, at) | At16(b, at + 2) << 16; }

// The main text's characters, each with the basic formatting in force at it.
std::string FormattedText(model::TDoc& doc) {
    // The result reads like "{Arial b1 i0 s32 u0}Title": a group in braces at the start of a
    // paragraph's text and wherever one of the five properties changes. Comparing two such strings
    // shows a lost run boundary as well as a wrong value.
    std::string out;
    for (int p = 0; p < doc.ParagraphCount(); ++p) {
        // Notes, headers and other stories are passed over, so a difference there does not show in
        // this string; the tests that care about them look at them directly.
        if (doc.GetStoryOfParagraph(p) != model::Story::Main)
            continue;
        model::TPar& par = *doc.Paragraph(p);
        const std::u16string& wide = par.WideText();
        model::CharFormat last{};
        model::ClearCharAttrs(last);
        for (std::size_t k = 0; k < wide.size(); ++k) {
            model::CharFormat f;
            doc.GetCharAttrsInParagraph(p, static_cast<int>(k), f);
            // The test for k == 0 opens a group at the first character whatever the cleared format
            // holds. Fonts are compared by name and not by number, so two entries of the font list
            // that share a name do not start a new group.
            if (k == 0 || f[C::Bold] != last[C::Bold] || f[C::Italic] != last[C::Italic] ||
                f[C::Size] != last[C::Size] || f[C::Underline] != last[C::Underline] ||
                model::FontManager->DocFont(f[C::Font]).name != model::FontManager->DocFont(last[C::Font]).name)
                out += "{" + WideToUtf8(model::FontManager->DocFont(f[C::Font]).name) + " b" + std::to_string(f[C::Bold]) + " i" + std::to_string(f[C::Italic]) + " s" +
                       std::to_string(f[C::Size]) + " u" + std::to_string(f[C::Underline]) + "}";
            last = f;
            out += WideToUtf8(std::u16string(1, wide[k]));
        }
        // A paragraph without characters still gives a line, so a paragraph lost or added in the
        // copy shifts the rest and is seen.
        out += "\n";
    }
    return out;
}

// Shared setup of the tests that write whole files. The test framework makes a new object for
// every test, so each test has a temporary folder of its own and file names such as "out.doc" can
// be used again without tests disturbing one another.
class WordWrite : public ::testing::Test {
protected:
    // Declared before the folder, so the fonts are set up first and taken down last.
    testing_support::LayoutFonts fonts;
    testing_support::TempFolder temp;
};

// The original is the RTF reader's model and the copy comes from the file just written, so a
// difference can come from the writer or from the Word reader. Each turn of the loop writes to the
// same path, so the writer also has to replace the file of the turn before.
TEST_F(WordWrite, CorpusRtfRoundTripsThroughTheReader) {
    for (const char* path : {"rtf/pandoc/formatting.rtf", "rtf/pandoc/heading.rtf", "rtf/pandoc/unicode.rtf", "rtf/rtfparserkit/testEncodingParse.rtf"}) {
        SCOPED_TRACE(path);
        auto original = ReadRtfFile(path);
        const std::string out = temp.File("out.doc");
        ASSERT_EQ(WriteDoc(*original, out), 0);
        auto copy = ReadDoc(out);
        EXPECT_EQ(corpus_text::DocumentText(*copy), corpus_text::DocumentText(*original));
        EXPECT_EQ(FormattedText(*copy), FormattedText(*original));
    }
}

// Takes the lines that begin with "Style " out of a model dump, so that two dumps are compared by
// their other lines and a difference in the style lists alone does not count. Every kept line gets
// its newline back, so both sides end in the same way.
std::string WithoutStyles(const std::string& dump) {
    std::istringstream in(dump);
    std::string line, out;
    while (std::getline(in, line))
        if (!line.starts_with("Style "))
            out += line + "\n";
    return out;
}

// The corpus files that load: read, written and read again.
std::vector<std::string> LoadingCorpusFiles() {
    // Each manifest line has its columns separated by tabs with the path first. Without lines in
    // the manifest the list stays empty, and the test that uses it is skipped instead of passing
    // without having checked a file.
    std::vector<std::string> files;
    std::istringstream manifest(testing_support::ReadFile(testing_support::CorpusPath("MANIFEST.tsv")));
    std::string line;
    while (std::getline(manifest, line)) {
        const std::string path = line.substr(0, line.find('\t'));
        // The tabs around the word make it match a whole column, not a part of a path or remark.
        // The extension test keeps files of other kinds out, since ReadCorpusFile knows only two
        // readers.
        if (line.find("\tloads\t") != std::string::npos && (path.ends_with(".doc") || path.ends_with(".rtf")))
            files.push_back(path);
    }
    return files;
}

// What the files below hold that a Word file written by this program does not give back the
// same: borders of no line keeping a colour, metafiles (written as PNG), note
// numbers that the Word reader wraps in objects of their own, a last paragraph with text but no
// mark, which gets one, and headers or footers of the first section that are one empty paragraph, which show
// nothing and are left out (ThreeColFoot, watermark, test04, Bug60942, Word6_sections2).
const std::set<std::string> kModelExceptions = {
    "rtf/libreoffice/copypaste-footnote.rtf", "rtf/libreoffice/invalid-hex.rtf", "rtf/pandoc/footnote.rtf",
    "rtf/pandoc/link.rtf", "rtf/pandoc/table_error_codes.rtf", "rtf/pandoc/table_nested.rtf",
    "rtf/pandoc/table_nested_malformed_itap.rtf", "rtf/pandoc/table_simple.rtf", "rtf/pandoc/unicode.rtf",
    "rtf/rtfparserkit/test10001Encoding.rtf", "rtf/rtfparserkit/test10007Encoding.rtf",
    "rtf/rtfparserkit/test874Encoding.rtf", "rtf/rtfparserkit/testEncodingParse.rtf", "rtf/rtfparserkit/testHex.rtf",
    "rtf/rtfparserkit/testJapaneseJisEncoding.rtf", "rtf/rtfparserkit/testJapaneseJisEncodingTwoFonts.rtf",
    "rtf/rtfparserkit/testJapaneseUtf8Encoding.rtf", "rtf/rtfparserkit/testNegativeUnicode.rtf",
    "rtf/rtfparserkit/testSpecialChars.rtf", "rtf/rtfparserkit/testStyles.rtf",
    "rtf/rtfparserkit/testTurkishEncoding.rtf", "rtf/rtfparserkit/testUnicode.rtf", 
   
    "doc/poi/rasp.doc", "doc/poi/ThreeColFoot.doc", "doc/poi/watermark.doc", "doc/word-extractor/test04.doc",
    "doc6/poi/Bug60942.doc", "doc6/poi/Word6_sections2.doc", 
    "doc/word-extractor/test09.doc", "doc/word-extractor/test13.doc",
    // The mark of a paragraph before a table is written in the paragraph style's format.
    "doc/word-extractor/test07.doc",
    "doc/wv/russian.doc", "doc/wv/simpledoc_mix_of_8_and_16_bit_chars.doc",
    "doc6/poi/52117.doc", "doc6/poi/Bug60936.doc", 
    "doc6/poi/Bug60942b.doc", "doc6/poi/word95err.doc",
};

// Picks the reader by the file's extension. The two branches treat failure differently: an RTF
// file that does not load is reported as a test failure and its document still returned, while a
// Word file that does not load gives null without a failure, so the caller decides whether to skip
// or to assert.
std::unique_ptr<model::TDoc> ReadCorpusFile(const std::string& path) {
    if (path.ends_with(".rtf"))
        return ReadRtfFile(path);
    bool ok = false;
    auto doc = word_testing::ReadWordFile(testing_support::CorpusPath(path), ok);
    // The move is needed because a unique pointer cannot be copied, and as an operand of the
    // conditional expression the local variable would not be moved by itself.
    return ok ? std::move(doc) : nullptr;
}

// A long text is read a slice at a time: paragraphs across a slice's end, and one whose mark is
// a slice's last character, keep their text, style and formatting, in 8-bit and in 16-bit text.
TEST_F(WordWrite, TextLongerThanASliceReadsBackWhole) {
    // The two passes put slice ends in different places. In 8-bit text every paragraph is 512
    // bytes with its mark, so a megabyte ends exactly on a mark. In 16-bit text the escape of six
    // source characters becomes one letter, which leaves 507 characters or 1,014 bytes a
    // paragraph, so a megabyte ends inside one.
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16-bit" : "8-bit");
        std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0\\fs24 Normal;}"
                          "{\\s1\\b\\fs32 heading 1;}}";
        // 4,200 paragraphs of 512 bytes make 2,150,400 bytes, a little over two megabytes of 8-bit
        // text, so more than one slice end is crossed there. The 16-bit text takes about twice as
        // many bytes and crosses more of them.
        for (int i = 0; i < 4200; ++i) {
            // 511 characters and the mark: 2,048 paragraphs fill a megabyte of 8-bit text.
            std::string text = "Paragraph " + std::to_string(i) + (wide ? " \\u945? " : " ");
            while (text.size() < 511) text += "words and more ";
            // The loop above overshoots, as it adds 15 characters at a time: "Paragraph 0 " has
            // 12, and 34 additions bring it to 522. Cutting to 511 gives all paragraphs the same
            // source length whatever the number of digits. The escape stands near the front, so
            // the cut cannot split it.
            text.resize(511);
            // Every third paragraph is a bold heading of another size. A paragraph read with its
            // neighbour's properties after a slice end therefore changes both the list of styles
            // and the formatted text.
            rtf += i % 3 == 0 ? "\\pard\\plain\\s1\\b\\fs32 " : "\\pard\\plain\\s0\\fs24 ";
            rtf += text + "\\par\r\n";
        }
        rtf += "}";
        auto original = std::make_unique<model::TDoc>(true);
        {
            // The context points into rtf, which stays alive beyond this block; the context itself
            // ends before the document is written.
            files::OpenContext open(*original, rtf.data(), rtf.size());
            ASSERT_TRUE(files::ReadRtf(open));
            files::RunPostLoadFixUps(open);
        }
        const std::string out = temp.File(wide ? "wide.doc" : "narrow.doc");
        ASSERT_EQ(WriteDoc(*original, out), 0);
        auto copy = ReadDoc(out);
        // One style number for each paragraph, joined into a string. A single comparison then
        // covers all 4,200 paragraphs, and a shift by one paragraph shows as a difference.
        auto styles = [](model::TDoc& doc) {
            std::string out;
            for (int p = 0; p < doc.ParagraphCount(); ++p)
                out += std::to_string(model::GetParFormatAttr(doc.Paragraph(p)->format, PA::Style)) + " ";
            return out;
        };
        EXPECT_EQ(copy->ParagraphCount(), original->ParagraphCount());
        EXPECT_EQ(styles(*copy), styles(*original));
        EXPECT_EQ(corpus_text::DocumentText(*copy), corpus_text::DocumentText(*original));
        EXPECT_EQ(FormattedText(*copy), FormattedText(*original));
    }
}

// The widest check of the writer: it takes every corpus file that loads, writes it, reads it back
// and compares the visible text and the dump of the model. The text must agree for all files,
// while the dump may differ for those named in kModelExceptions.
TEST_F(WordWrite, CorpusFilesReadBackToTheSameModel) {
    const std::vector<std::string> files = LoadingCorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::unique_ptr<model::TDoc> original = ReadCorpusFile(path);
        if (!original)
            continue;  // a file only the open flow's other routes read
        const std::string out = temp.File("out.doc");
        ASSERT_EQ(WriteDoc(*original, out), 0);
        // The file was written before the loop below changes the original. The tab stops found in
        // the copy are therefore the writer's own work, and the loop only brings the original to
        // the form the file is expected to have.
        auto copy = ReadDoc(out);
        // The file holds a tab stop at the left indent of every hanging list paragraph.
        for (int p = 0; p < original->ParagraphCount(); ++p)
            original->Paragraph(p)->format = WithListTabStop(original->Paragraph(p)->format);
        // This comparison has no exceptions. It goes through Normalize because the copy may hold
        // marks that the original lacks, for example the one a last paragraph without a mark gets.
        EXPECT_EQ(corpus_text::Normalize(corpus_text::DocumentText(*copy)),
                  corpus_text::Normalize(corpus_text::DocumentText(*original)));
        // Reduced to a yes or no, so a failure does not print two complete dumps. To see them, set
        // DUMP to the file's path as the manifest gives it, which writes both to the paths below.
        const bool same = WithoutStyles(model_dump::DumpModel(*copy)) == WithoutStyles(model_dump::DumpModel(*original));
        // A listed file may differ without failing. With SHOW_SAME set, a listed file whose dumps
        // agree is named in the output, so its entry in the list can be dropped.
        if (!kModelExceptions.contains(path))
            EXPECT_TRUE(same);
        else if (same && std::getenv("SHOW_SAME"))
            std::printf("now the same: %s\n", path.c_str());
        // The first file gets the original, with the list tab stops already added, and the second
        // the copy, so comparing the two shows just what made the check above fail.
        if (const char* only = std::getenv("DUMP"); only && path == only) {
            std::ofstream("/tmp/i91_a.txt") << model_dump::DumpModel(*original);
            std::ofstream("/tmp/i91_b.txt") << model_dump::DumpModel(*copy);
        }
    }
}

// Checks the header of the smallest file, an empty document, byte by byte, since the reader's
// success alone would not show fields that it ignores. With a single paragraph mark as text, the
// counts are all known in advance.
TEST_F(WordWrite, FibHoldsTheFixedValuesAndTheTextCounts) {
    model::TDoc doc(true);
    const std::string out = temp.File("empty.doc");
    ASSERT_EQ(WriteDoc(doc, out), 0);
    const std::string word = StreamBytes(out, u"WordDocument");
    // The text starts at 1536, so a shorter stream has no complete header and the reads below
    // would run past its end.
    ASSERT_GE(word.size(), 1536u);
    EXPECT_EQ(At16(word, 0x00), 0xA5ECu);
    EXPECT_EQ(At16(word, 0x02), 0xC1u);
    EXPECT_EQ(At16(word, 0x06), 0x409u);
    EXPECT_EQ(At16(word, 0x0A), 0x1200u);
    EXPECT_EQ(At16(word, 0x0C), 0x65u);
    // The text's start and end: one 8-bit character takes one byte, so the end is 1536 + 1. TextOf
    // relies on the second field to know where the text stops.
    EXPECT_EQ(At32(word, 0x18), 1536u);
    EXPECT_EQ(At32(word, 0x1C), 1537u);  // one paragraph mark, 8-bit
    // The counts give the places of the parts that follow them: 14 values of 2 bytes from 0x22 end
    // at 0x3E, 22 values of 4 bytes from 0x40 end at 0x98, and 0xA4 pairs of 8 bytes from 0x9A end
    // at 0x5BA, where the next count is checked. A wrong count would make a reader look for
    // everything behind it in the wrong place.
    EXPECT_EQ(At16(word, 0x20), 14u);
    EXPECT_EQ(At16(word, 0x3E), 22u);
    // The header names the length of its own stream, which is known only once everything has been
    // put in it, so this also shows that the field is filled in after the last page.
    EXPECT_EQ(At32(word, 0x40), word.size());
    EXPECT_EQ(At32(word, 0x4C), 1u);
    EXPECT_EQ(At32(word, 0x50), 0u);  // no notes, headers or closing paragraph
    EXPECT_EQ(At32(word, 0x54), 0u);
    EXPECT_EQ(At32(word, 0x60), 0u);
    EXPECT_EQ(At32(word, 0x74), 1u);
    EXPECT_EQ(At32(word, 0x80), 1u);
    EXPECT_EQ(At32(word, 0x8C), 1u);
    EXPECT_EQ(At16(word, 0x98), 0xA4u);
    EXPECT_EQ(static_cast<std::uint8_t>(word[0x3FA]), 0x02);
    EXPECT_EQ(static_cast<std::uint8_t>(word[0x3FC]), 0xD9);
    EXPECT_EQ(At16(word, 0x5BA), 2u);
    EXPECT_EQ(At16(word, 0x5BC), 0x10Cu);
    // The line-validity page.
    const std::size_t lvc = At32(StreamBytes(out, u"1Table"), At32(word, 0x34A) + 8) * 512;
    // The page's number was taken from the table stream: the pair at 0x34A points to a list that
    // starts with two 4-byte limits, hence the 8, and then gives the number. Pages are 512 bytes
    // long, so the number times 512 is the place in "WordDocument".
    ASSERT_GE(word.size(), lvc + 512);
    EXPECT_EQ(static_cast<std::uint8_t>(word[lvc + 8]), 0xFE);
    // The last four bytes of the page; its last byte, at 511, is the number of runs, 1 for this
    // one paragraph.
    EXPECT_EQ(word.substr(lvc + 508, 4), std::string("\x02\x01\x01\x01", 4));
    // The tables go to "1Table", in agreement with the flags checked at 0x0A. The other table
    // stream and "Data" read as empty, as nothing in this document needs them.
    EXPECT_FALSE(StreamBytes(out, u"1Table").empty());
    EXPECT_TRUE(StreamBytes(out, u"Data").empty());
    EXPECT_TRUE(StreamBytes(out, u"0Table").empty());
}

// Makes the writer fail at each of its steps 1 to 6 in turn. After every failure the file at the
// target must have its old bytes and the document its old number of styles, as the writer adds
// styles of its own for the time of a save and must take them out on this way too.
TEST_F(WordWrite, AFailedWriteLeavesTheOldFileWhole) {
    auto doc = ReadRtfFile("rtf/pandoc/formatting.rtf");
    const std::string out = temp.File("old.doc");
    const std::string old = "the file that was there before";
    // The unnamed stream is destroyed at the end of the statement, so the file is written out and
    // closed before the writer touches it.
    std::ofstream(out, std::ios::binary) << old;
    const std::int32_t styles = doc->styleList->Count();
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(WriteDoc(*doc, out, step), 2);
        EXPECT_EQ(testing_support::ReadFile(out), old);
        EXPECT_EQ(doc->styleList->Count(), styles);
    }
    // The same document is saved once more without a failure. That shows the six broken attempts
    // left nothing behind that stops a later save, and that the comparison with the old content
    // could have failed.
    EXPECT_EQ(WriteDoc(*doc, out), 0);
    EXPECT_NE(testing_support::ReadFile(out), old);
}

// Encoded properties read back through the reader's sprm application.
class WordEncoding : public ::testing::Test {
protected:
    // The members depend on one another in this order: the context takes the document and the
    // reader takes the context. Members are built in the order of their declaration and destroyed
    // in reverse, so moving one of these lines up or down can leave a reference to something that
    // does not exist yet.
    testing_support::TempFolder temp;
    model::TDoc doc{true};
    files::SaveFrame frame;
    // Held by pointer because it can be made only after SetUp has put the document in the frame,
    // and because a test can end it early, as the one with the huge properties does before it
    // releases the storage.
    std::unique_ptr<WordWriteContext> writer;
    files::OpenContext open{doc, "", 0};
    WordReadContext reader{open};

    void SetUp() override {
        frame.document = &doc;
        writer = std::make_unique<WordWriteContext>(frame);
        // No file header is read here to tell the reader which format it deals with, so the flag
        // is set by hand to match the 16-bit sprm codes that the encoder writes.
        reader.word97 = true;
    }
    // Encodes a character format and applies the bytes to a fresh staging area, returning what the
    // reader made of them. Slots left mixed in the format write nothing: a background colour alone
    // gives three bytes below. With bytes given, the caller also gets the encoded form to compare.
    model::CharFormat Chars(const model::CharFormat& format, WordBuffer* bytes = nullptr) {
        WordBuffer chpx;
        EncodeChpx(format, model::AllMixedCharFormat(), *writer, chpx);
        if (bytes)
            *bytes = chpx;
        ChpStaging staging;
        ApplyChpSprms(chpx.data(), chpx.size(), staging, reader);
        return staging.format;
    }
    // The paragraph counterpart of Chars. The encoded properties begin with the two bytes of the
    // style number, which are no sprm, so they are skipped when applying; the copy handed out in
    // bytes still has them. Borders are not in the returned staging but in reader.sprms, which
    // lives on in the fixture.
    PapStaging Pars(const model::ParFormat& format, bool heading = false, WordBuffer* bytes = nullptr) {
        WordBuffer papx;
        EncodePapx(format, model::AllMixedParFormat(), 0, heading, *writer, papx);
        if (bytes)
            *bytes = papx;
        PapStaging staging;
        ApplyPapSprms(papx.data() + 2, papx.size() - 2, staging, PapMode::Style, reader);
        return staging;
    }
};

TEST_F(WordEncoding, CharacterSlotsReadBackEqual) {
    // One slot with one value for each case. The background colour stands here twice because it
    // has two encodings, a highlight for one of the fixed colours and shading for any other;
    // vertical alignment is tried with both of its raised and lowered values.
    const std::pair<int, std::int32_t> cases[] = {
        {C::Size, 28},      {C::Bold, 1},       {C::Italic, 1},          {C::Strike, 1},    {C::DoubleStrike, 1},
        {C::Underline, 3},  {C::SmallCaps, 1},  {C::AllCaps, 1},         {C::Shadow, 1},    {C::Outline, 1},
        {C::Emboss, 1},     {C::Engrave, 1},    {C::TextColor, 0x123456}, {C::VertAlign, 1}, {C::VertAlign, 2},
        {C::HorzScale, 150}, {C::Spacing, -40}, {C::VertPos, 3},         {C::Kerning, 24},  {C::Language, 1031},
        {C::BackColor, 0x00FFFF}, {C::BackColor, 0x030201}, {C::UnderlineColor, 0x0000FF}};
    for (const auto& [slot, value] : cases) {
        SCOPED_TRACE(slot);
        model::CharFormat f = model::AllMixedCharFormat();
        // The other slots stay mixed, so the value read back can only come from the one sprm that
        // was written.
        f[slot] = value;
        EXPECT_EQ(Chars(f)[slot], value);
    }
    model::CharFormat f = model::AllMixedCharFormat();
    WordBuffer bytes;
    f[C::BackColor] = 0x00FFFF;  // yellow: a highlight
    Chars(f, &bytes);
    // Exactly one sprm: 0C 2A is the code 0x2A0C in little-endian order, and 7 is the index of
    // yellow. The exact comparison also shows that no shading is written beside the highlight.
    EXPECT_EQ(bytes, (WordBuffer{0x0C, 0x2A, 7}));
    f[C::BackColor] = 0x030201;  // RGB(1,2,3): shading
    Chars(f, &bytes);
    // The colour is none of the highlight colours, so the first sprm must be the shading one,
    // 0xCA71. Only its code is looked at; the loop above has already shown that the value
    // survives.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 0xCA71);
}

TEST_F(WordEncoding, ParagraphAttributesReadBackEqual) {
    // As for characters, one attribute at a time over a format that is otherwise mixed. The space
    // before of -20 is the automatic one, which has to come back as -20 and not as the number of
    // twips that is written for it.
    const std::pair<int, std::int32_t> cases[] = {
        {PA::FirstIndent, -360}, {PA::LeftIndent, 720},   {PA::RightIndent, 144}, {PA::Alignment, 3},
        {PA::KeepWithNext, 1},   {PA::KeepTogether, 1},   {PA::PageBreakBefore, 1}, {PA::WidowControl, 0},
        {PA::NoHyphenation, 1},  {PA::SpaceBefore, 240},  {PA::SpaceAfter, 120},  {PA::SpaceBefore, -20},
        {PA::ContextualSpacing, 1}, {PA::SuppressLineNumbers, 1}, {PA::OutlineLevel, 2}, {PA::Shading, 0x112233}};
    for (const auto& [attr, value] : cases) {
        SCOPED_TRACE(attr);
        model::ParFormat f = model::AllMixedParFormat();
        model::SetParFormatAttr(f, attr, value);
        EXPECT_EQ(model::GetParFormatAttr(Pars(f).par, attr), value);
    }
    model::ParFormat f = model::AllMixedParFormat();
    // Line spacing takes two attributes that are written in one sprm, so they are tested as a
    // pair: 360 as a multiple is one and a half lines, with 240 to the line.
    model::SetParFormatAttr(f, PA::LineSpacing, 360);
    model::SetParFormatAttr(f, PA::LineSpacingMultiple, 1);
    const PapStaging lines = Pars(f);
    EXPECT_EQ(model::GetParFormatAttr(lines.par, PA::LineSpacing), 360);
    EXPECT_EQ(model::GetParFormatAttr(lines.par, PA::LineSpacingMultiple), 1);
    // Automatic space before is 280 with the automatic flag; a heading style keeps no outline level.
    f = model::AllMixedParFormat();
    model::SetParFormatAttr(f, PA::SpaceBefore, -20);
    WordBuffer bytes;
    Pars(f, false, &bytes);
    // Traced: 0 0 is the style number, 13 A4 the code 0xA413 with the operand 18 01, which is
    // 0x0118 or 280, and 5B 24 the code 0x245B with operand 1, the automatic flag. Programs that
    // ignore the flag still find a usable distance in the first sprm.
    EXPECT_EQ(bytes, (WordBuffer{0, 0, 0x13, 0xA4, 0x18, 0x01, 0x5B, 0x24, 1}));
    f = model::AllMixedParFormat();
    model::SetParFormatAttr(f, PA::OutlineLevel, 0);
    Pars(f, true, &bytes);
    // Only the style number is left. The outline level of a heading follows from the style itself,
    // so the encoder leaves it out when told that the style is a heading.
    EXPECT_EQ(bytes.size(), 2u);
    // A paragraph without shading under a shaded style says so; with nothing below it says nothing.
    model::ParFormat shadedStyle = model::AllMixedParFormat();
    model::SetParFormatAttr(shadedStyle, PA::Shading, 0x112233);
    f = model::AllMixedParFormat();
    model::SetParFormatAttr(f, PA::Shading, static_cast<std::int32_t>(model::kAutoColor));
    bytes.clear();
    // Here the format is encoded against a shaded style and not against a mixed one. The encoder
    // has to write the absence of shading explicitly, since a reader that finds nothing keeps what
    // the style gives.
    EncodePapx(f, shadedStyle, 0, false, *writer, bytes);
    PapStaging unshaded;
    // The staging starts with the style's shading, as it would for a paragraph of that style.
    // Without this line the check below would pass even if nothing had been written.
    unshaded.par = shadedStyle;
    ApplyPapSprms(bytes.data() + 2, bytes.size() - 2, unshaded, PapMode::Style, reader);
    EXPECT_EQ(static_cast<COLORREF>(model::GetParFormatAttr(unshaded.par, PA::Shading)), model::kAutoColor);
    // The same format over a mixed base: there is no shading below to cancel, so nothing but the
    // two bytes of the style number may appear.
    Pars(f, false, &bytes);
    EXPECT_EQ(bytes.size(), 2u);
}

TEST(WordBorders, Brc80HoldsWidthTypeColourAndSpacing) {
    const auto border = [](std::int32_t width, std::int32_t style, COLORREF color, std::int32_t spacing) {
        return model::Border{width, style, color, spacing, {}};
    };
    // The 32 bits hold, from the lowest byte up, the width in eighths of a point, the type, the
    // colour index and the space in points. In the first case 15 twips are 6 eighths, the type is
    // 1, the automatic colour is 0 and 80 twips are 4 points: 0x04000106. In the third, 20 twips
    // give 8, type 27 is stored as 15, black is 1 and the space is 1 point.
    const std::pair<model::Border, std::uint32_t> cases[] = {
        {border(15, 1, model::kAutoColor, 80), 0x04000106u},
        {border(30, 26, 0x0000FF, 0), 0x00060E0Cu},  // type 26 as 14, red is colour 6
        {border(20, 27, 0x000000, 20), 0x01010F08u},
        // No line is all zeros, not the nil form, whose space bits other readers take for padding.
        {border(15, model::kBorderNone, 0x0000FF, 80), 0u}};
    for (const auto& [b, expected] : cases) {
        SCOPED_TRACE(b.style);
        EXPECT_EQ(EncodeBrc80(b), expected);
    }
    WordBuffer out;
    // A border without a line adds no sprm at all, unlike the 80-series form above, which has a
    // fixed place and has to be filled with zeros.
    AppendBrcSprm(border(15, model::kBorderNone, 0, 0), 0xC64E, out);
    EXPECT_TRUE(out.empty());
    AppendBrcSprm(border(30, 26, 0x123456, 40), 0xC64E, out);
    // Traced: 4E C6 is the code 0xC64E, 8 the length of what follows, 56 34 12 0 the exact colour,
    // 12 the width of 30 twips in eighths of a point, 26 the type, here not replaced by 14, and 2
    // the space of 40 twips in points.
    EXPECT_EQ(out, (WordBuffer{0x4E, 0xC6, 8, 0x56, 0x34, 0x12, 0, 12, 26, 2, 0}));
}

TEST_F(WordEncoding, BordersAndTabsReadBackEqual) {
    model::BorderSet set;
    model::InitBorderSet(set);
    // The three borders cover three ways of writing: an automatic colour, a type that the older
    // form cannot hold, and a colour that it cannot hold. The right border is left as it was set
    // up, to show that it stays without a line.
    set.top = {15, 1, model::kAutoColor, 80, {}};
    set.left = {30, 26, 0x0000FF, 40, {}};
    set.bottom = {20, 3, 0x123456, 20, {}};  // not a standard colour: the exact one follows
    model::ParFormat f = model::AllMixedParFormat();
    // The attribute holds a number that stands for the whole set, not the borders themselves, so
    // the set must be complete before it is interned.
    model::SetParFormatAttr(f, PA::Borders, model::InternBorderSet(set));
    WordBuffer bytes;
    Pars(f, false, &bytes);
    // The reader gathers borders beside the paragraph format. The flag tells that at least one
    // border sprm was met; without it the values looked at below could be left over defaults.
    ASSERT_TRUE(reader.sprms.bordersApplied);
    const model::BorderSet& back = reader.sprms.borders;
    EXPECT_EQ(back.top.style, 1);
    // Widths go through eighths of a point and back. The values chosen are multiples of 2.5 twips,
    // so they survive exactly: 15 twips are 6 eighths, and 6 eighths are 15 twips.
    EXPECT_EQ(back.top.width, 15);
    EXPECT_EQ(back.top.spacing, 80);
    EXPECT_EQ(back.left.width, 30);
    EXPECT_EQ(back.left.color, 0x0000FFu);
    EXPECT_EQ(back.bottom.color, 0x123456u);
    EXPECT_EQ(back.bottom.style, 3);
    EXPECT_EQ(back.right.style, model::kBorderNone);
    // The left border's type in the 80-series sprm (after the istd and the top sprm).
    EXPECT_EQ(bytes[2 + 6 + 2 + 1], 14);

    // Tab stops: a paragraph's own stops, and a paragraph without the stops of its style.
    model::TTabTable stops, styleStops;
    // Both tables have a stop at 720 and differ in the other one, at 2880 and at 4320. A paragraph
    // with the first table over a style with the second must therefore keep one stop, add one and
    // delete one.
    model::AddTabStop(stops, model::PackTabStop(720, 0, 0));
    model::AddTabStop(stops, model::PackTabStop(2880, 2, 1));
    model::AddTabStop(styleStops, model::PackTabStop(720, 0, 0));
    model::AddTabStop(styleStops, model::PackTabStop(4320, 3, 0));
    // Interned tables are compared by their numbers below, which works because equal tables get
    // the same number.
    const std::int32_t own = model::InternTabTable(stops), inherited = model::InternTabTable(styleStops);
    // Encodes a paragraph's stops as the difference from its style's, applies that difference to a
    // format that already has the style's stops, and returns the table that results. Both sides
    // must start from the same base, as the file holds only additions and deletions.
    const auto tabsOver = [&](std::int32_t tabs, std::int32_t styleTabs) {
        model::ParFormat format = model::AllMixedParFormat(), base = model::AllMixedParFormat();
        model::SetParFormatAttr(format, PA::Tabs, tabs);
        model::SetParFormatAttr(base, PA::Tabs, styleTabs);
        WordBuffer papx;
        EncodePapx(format, base, 0, false, *writer, papx);
        PapStaging staging;
        // This puts the inherited stops in place before the sprms are applied; a deletion would
        // otherwise have nothing to delete, and a missing one would go unnoticed.
        model::SetParFormatAttr(staging.par, PA::Tabs, styleTabs);
        ApplyPapSprms(papx.data() + 2, papx.size() - 2, staging, PapMode::Piece, reader);
        return model::GetParFormatAttr(staging.par, PA::Tabs);
    };
    // The four cases: stops over none, stops over others, none over inherited ones, where all must
    // be deleted, and the second case with the roles exchanged. The number 0 stands for no tab
    // stops.
    EXPECT_EQ(tabsOver(own, 0), own);
    EXPECT_EQ(tabsOver(own, inherited), own);
    EXPECT_EQ(tabsOver(0, inherited), 0);
    EXPECT_EQ(tabsOver(inherited, own), inherited);
}

TEST_F(WordEncoding, CharacterPagesShareBlocksAndOverflow) {
    const WordBuffer bold{0x35, 0x08, 1};
    // Three runs of two or four bytes of file positions that join up: each one starts where the
    // one before it ends, so the page needs four limits for three runs.
    AddChpxToFkp(1536, 1540, {}, *writer);
    AddChpxToFkp(1540, 1544, bold, *writer);
    AddChpxToFkp(1544, 1548, bold, *writer);
    const std::uint8_t* page = writer->chpxPage.bytes;
    EXPECT_EQ(writer->chpxPage.runs, 3);
    // The page starts with one 4-byte limit more than it has runs, so for three runs the list of
    // blocks begins at 4 × 4 = 16, with one byte for each run.
    EXPECT_EQ(page[16 + 0], 0);          // an empty CHPX has no block
    EXPECT_NE(page[16 + 1], 0);
    EXPECT_EQ(page[16 + 1], page[16 + 2]);  // one block for both
    // Runs with distinct properties fill the page; the run that does not fit starts a new one.
    std::uint32_t fc = 1548;
    // Every turn adds a run with a value of its own, so no block can be shared and the page must
    // fill up. The loop ends as soon as a finished page has been put into chpxPages, and the run
    // that caused it is by then in the new page.
    for (int i = 0; writer->chpxPages.empty(); ++i, fc += 2)
        AddChpxToFkp(fc, fc + 2, WordBuffer{0x43, 0x4A, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)},
                     *writer);
    ASSERT_EQ(writer->chpxPages.size(), 512u);
    // The loop's step has moved fc on once more after the last call, so the run that did not fit
    // began at fc - 2. The new page must start with it and hold nothing else, which shows that the
    // run was neither lost nor put in both pages.
    EXPECT_EQ(ReadU32(writer->chpxPage.bytes), fc - 2);
    EXPECT_EQ(writer->chpxPage.runs, 1);
}

TEST_F(WordEncoding, HugeParagraphPropertiesGoToData) {
    const std::string out = temp.File("huge.doc");
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(Utf8ToWide(out).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                               &storage),
              S_OK);
    // The properties that are moved out go to a stream of this storage, so the encoder needs one
    // even though no document is written here.
    writer->storage = storage;
    WordBuffer big(2, 0), small(2, 0);
    // Filled with whole three-byte sprms after the two bytes of style number, up to 482 bytes, and
    // then cut to 481. Together with the 480 bytes of the other buffer this tests both sides of
    // the limit: 481 bytes are moved out, 480 stay.
    while (big.size() < 481)
        big.insert(big.end(), {0x06, 0x24, 1});
    big.resize(481, 0);
    while (small.size() < 480)
        small.push_back(0);
    WordBuffer first = big, second = big, kept = small;
    StoreHugePapx(first, *writer);
    StoreHugePapx(second, *writer);
    StoreHugePapx(kept, *writer);
    // What is left in the page is the style number in 2 bytes, the code 0x6646 in 2 and the offset
    // in 4.
    EXPECT_EQ(first.size(), 8u);
    EXPECT_EQ(first[2] | first[3] << 8, 0x6646);
    EXPECT_EQ(first, second);  // the same offset
    EXPECT_EQ(kept, small);
    // The stored block is a 2-byte length and the 479 bytes that follow the style number. The
    // position shows that it was stored once, although two paragraphs asked for it.
    EXPECT_EQ(writer->data.position, 2u + 479u);
    // The writer holds a stream inside the storage, so it has to go before the storage is
    // released.
    writer.reset();
    storage->Release();
}

}  // namespace

namespace {

TEST_F(WordWrite, SectionsReadBackWithTheirColumnsAndDefaults) {
    model::TDoc doc(true);
    ASSERT_GE(doc.SectionCount(), 1);
    model::TSection& section = *doc.Section(0);
    // The values are chosen to be told apart when they come back: the header distance is the
    // default and the footer distance is not, which the check of the raw section properties at the
    // end depends on.
    section.pageSetup.headerDistance = 720;
    section.pageSetup.footerDistance = 500;
    section.pageNumberStart = -1;
    section.pageNumberFormat = 3;  // i
    section.pageSetup.firstPage = 1;
    section.footnotes.numberFormat = 2;
    section.footnotes.startNumber = 5;
    section.endnotes.restart = 1;
    section.format.columnCount = 3;
    section.format.equalWidths = 0;
    // The space after the last column has no neighbour to separate it from. It is set to 0 here
    // and left out of the comparison below.
    const int widths[] = {2000, 3000, 2500}, spaces[] = {300, 400, 0};
    for (int c = 0; c < 3; ++c) {
        section.format.columns[c].width = widths[c];
        section.format.columns[c].spaceAfter = spaces[c];
    }
    const std::string out = temp.File("columns.doc");
    ASSERT_EQ(WriteDoc(doc, out), 0);
    auto copy = ReadDoc(out);
    ASSERT_GE(copy->SectionCount(), 1);
    const model::TSection& read = *copy->Section(0);
    EXPECT_EQ(read.format.columnCount, 3);
    EXPECT_EQ(read.format.equalWidths, 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(read.format.columns[c].width, widths[c]) << c;
        if (c < 2)
            EXPECT_EQ(read.format.columns[c].spaceAfter, spaces[c]) << c;
    }
    EXPECT_EQ(read.pageSetup.pageWidth, section.pageSetup.pageWidth);
    EXPECT_EQ(read.pageSetup.leftMargin, section.pageSetup.leftMargin);
    EXPECT_EQ(read.pageSetup.footerDistance, 500);
    EXPECT_EQ(read.pageNumberStart, -1);
    EXPECT_EQ(read.pageNumberFormat, 3);
    EXPECT_EQ(read.pageSetup.firstPage, 1);
    // Compares the whole set of footnote settings at once, where the endnotes are compared field
    // by field because of their position.
    EXPECT_EQ(read.footnotes, section.footnotes);
    // The endnotes' position belongs to the document properties, not to the section.
    EXPECT_EQ(read.endnotes.numberFormat, section.endnotes.numberFormat);
    EXPECT_EQ(read.endnotes.startNumber, section.endnotes.startNumber);
    EXPECT_EQ(read.endnotes.restart, section.endnotes.restart);
    // The SEPX holds no header distance (the default) and no numbering restart.
    const std::string word = StreamBytes(out, u"WordDocument");
    const std::string table = StreamBytes(out, u"1Table");
    // The section table has two 4-byte text positions for its one section, hence the 8, and then
    // an entry whose offset of the properties comes after 2 bytes. With more sections the 8 would
    // have to grow by 4 for each.
    const std::uint32_t sepx = At32(table, At32(word, 0xCA) + 8 + 2);
    // The block starts with its length in 2 bytes, which is not part of the properties.
    const std::string sprms = word.substr(sepx + 2, At16(word, sepx));
    // The three codes searched for, low byte first, are 0xB017 for the header distance, 0xB018 for
    // the footer distance and 0x3011 for the numbering restart. Only the second may be there,
    // since 500 differs from the default and must be stated.
    EXPECT_EQ(sprms.find(std::string("\x17\xB0", 2)), std::string::npos);
    EXPECT_NE(sprms.find(std::string("\x18\xB0", 2)), std::string::npos);
    EXPECT_EQ(sprms.find(std::string("\x11\x30", 2)), std::string::npos);
}

}  // namespace

namespace {

// The writer's three character styles take numbers 10-12 in the sheet, read back as character
// styles with their formats, and are gone from the document after the save.
TEST_F(WordWrite, WriterStylesAreCharacterStylesTenToTwelve) {
    // The check goes three ways: the document after the save, the raw style sheet in the file, and
    // the styles that the reader makes of it. Each finds something the others cannot, for instance
    // a style left behind in the document.
    auto doc = ReadRtfFile("rtf/pandoc/formatting.rtf");
    // Only the slots set here are part of the two formats. Bold on the endnote format alone tells
    // the two apart after reading, so exchanged styles would be noticed.
    doc->footnoteReferenceFormat = model::AllMixedCharFormat();
    doc->footnoteReferenceFormat[C::VertAlign] = 1;
    doc->endnoteReferenceFormat = model::AllMixedCharFormat();
    doc->endnoteReferenceFormat[C::VertAlign] = 1;
    doc->endnoteReferenceFormat[C::Bold] = 1;
    const std::int32_t styles = doc->styleList->Count();
    const std::string out = temp.File("styles.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    ASSERT_EQ(doc->styleList->Count(), styles);
    // The count alone would not show a writer that removed the wrong entries, so the remaining
    // styles are checked to be paragraph styles.
    for (std::int32_t s = 0; s < styles; ++s)
        EXPECT_FALSE((*doc->styleList)[s].characterStyle);

    const std::string word = StreamBytes(out, u"WordDocument");
    const std::string table = StreamBytes(out, u"1Table");
    const std::string sheet = table.substr(At32(word, 0xA2), At32(word, 0xA6));
    const std::size_t cstd = At16(sheet, 2);
    ASSERT_GE(cstd, 15u);
    std::vector<std::size_t> entry;  // the offset of each STD's length word
    // The entries start at 22: a 2-byte length and the 20 bytes of the sheet's header. Each entry
    // begins at an even offset with its own length in 2 bytes, and that length does not count the
    // filler byte, so the position is rounded up before every entry.
    for (std::size_t at = 22, i = 0; i < cstd; ++i) {
        at += at % 2;
        entry.push_back(at);
        at += 2 + At16(sheet, at);
    }
    // Entries 13 and 14 belong to the fixed part of the sheet and are empty, stored as a length of
    // 0 and nothing else.
    EXPECT_EQ(At16(sheet, entry[13]), 0u);
    EXPECT_EQ(At16(sheet, entry[14]), 0u);
    // The built-in numbers of the three styles in the order of their entries: Default Paragraph
    // Font, Footnote Reference and Endnote Reference.
    const std::uint32_t ids[] = {65, 38, 42};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // The 2 skips the entry's length word, so the offsets below count from the start of the
        // style's own data.
        const std::size_t std = entry[10 + static_cast<std::size_t>(k)] + 2;
        EXPECT_EQ(At16(sheet, std), 0x4000u | ids[k]);  // with the flag that its UPX is present
        EXPECT_EQ(At16(sheet, std + 2) & 0x0F, 2u);                  // character style
        // The upper 12 bits name the style it is based on, where 0xFFF means none. The first style
        // stands alone and the two others name entry 10, which is that first style. In the same
        // way the last check of the loop finds each style named as its own successor.
        EXPECT_EQ(At16(sheet, std + 2) >> 4, k == 0 ? 0xFFFu : 10u);  // based on Default Paragraph Font
        EXPECT_EQ(At16(sheet, std + 4) & 0x0F, 1u);                  // one UPX
        EXPECT_EQ(At16(sheet, std + 4) >> 4, 10u + static_cast<std::uint32_t>(k));
    }

    // Opened by hand and not with ReadDoc, because the character styles are kept in the context,
    // which ReadDoc does not hand out. No fix-ups run here, so this is the reader's direct result.
    auto back = std::make_unique<model::TDoc>(true);
    IStorage* storage = nullptr;
    ASSERT_EQ(StgOpenStorage(Utf8ToWide(out).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &storage),
              S_OK);
    {
        files::OpenContext open(*back, "", 0);
        open.wordStorage = storage;
        open.format = model::DocFormat::Doc;
        ASSERT_TRUE(formats::ReadWordDoc(open));
        // A reference into the context, so all checks on it stand inside this block, before the
        // context ends and the storage is released.
        const model::TStyleList& characters = open.characterStyles;
        const std::int32_t footnote = characters.FindByBaseName(u"Footnote Reference");
        const std::int32_t endnote = characters.FindByBaseName(u"Endnote Reference");
        const std::int32_t paragraphFont = characters.FindByBaseName(u"Default Paragraph Font");
        ASSERT_GE(footnote, 0);
        ASSERT_GE(endnote, 0);
        ASSERT_GE(paragraphFont, 0);
        // The based-on number is an index into this list, not the entry number in the file, so it
        // is compared with the index just found.
        EXPECT_EQ(characters[footnote].basedOn, paragraphFont);
        EXPECT_EQ(characters[footnote].format[C::VertAlign], 1);
        EXPECT_EQ(characters[endnote].format[C::VertAlign], 1);
        EXPECT_EQ(characters[endnote].format[C::Bold], 1);
        // The document's paragraph styles stay paragraph styles.
        EXPECT_EQ(back->styleList->Count(), styles);
    }
    storage->Release();
}

// Lists in use read back with their levels, and the paragraphs keep their lists and levels; the
// file names list n by n + 0xFFFF.
TEST_F(WordWrite, ListsReadBackWithTheirLevels) {
    for (const char* name : {"rtf/pandoc/list_simple.rtf", "rtf/pandoc/list_complex.rtf"}) {
        SCOPED_TRACE(name);
        auto doc = ReadRtfFile(name);
        const std::string out = temp.File("lists.doc");
        // The frame is filled here and not in WriteDoc because the test needs its list of used
        // lists to compare with the file.
        files::SaveFrame frame;
        frame.document = doc.get();
        frame.targetPath = Utf8ToWide(out);
        files::CollectUsedFontsAndColors(frame);
        ASSERT_FALSE(frame.usedLists.empty());
        ASSERT_EQ(WriteWordDoc(frame), 0);
        const std::string word = StreamBytes(out, u"WordDocument");
        const std::string table = StreamBytes(out, u"1Table");
        // The list table starts with the number of lists in 2 bytes, and the number of the first
        // list follows directly. With the rule given above, list 1 becomes 1 + 0xFFFF = 0x10000.
        const std::string lists = table.substr(At32(word, 0x2E2), At32(word, 0x2E6));
        ASSERT_EQ(At16(lists, 0), frame.usedLists.size());
        EXPECT_EQ(At32(lists, 2), 0x10000u);

        auto back = ReadDoc(out);
        ASSERT_EQ(back->ParagraphCount(), doc->ParagraphCount());
        int listed = 0;
        for (int p = 0; p < doc->ParagraphCount(); ++p) {
            SCOPED_TRACE(p);
            const model::ParFormat& before = doc->Paragraph(p)->format;
            const model::ParFormat& after = back->Paragraph(p)->format;
            const model::TAutoList* a = model::ListFromHandle(static_cast<std::uint32_t>(model::GetParFormatAttr(before, PA::List)));
            const model::TAutoList* b = model::ListFromHandle(static_cast<std::uint32_t>(model::GetParFormatAttr(after, PA::List)));
            // Either both paragraphs belong to a list or neither does. The check has to stop the
            // test, as both pointers are used below.
            ASSERT_EQ(a != nullptr, b != nullptr);
            if (!a)
                continue;
            ++listed;
            EXPECT_EQ(model::GetParFormatAttr(after, PA::ListLevel), model::GetParFormatAttr(before, PA::ListLevel));
            ASSERT_EQ(a->singleLevel, b->singleLevel);
            // Levels beyond the used ones are not compared: a single-level list does not need the
            // rest.
            for (int l = 0; l < a->UsedLevels(); ++l) {
                SCOPED_TRACE(l);
                EXPECT_EQ(b->levels[l].numberText, a->levels[l].numberText);
                EXPECT_EQ(b->levels[l].start, a->levels[l].start);
                EXPECT_EQ(b->levels[l].numberStyle, a->levels[l].numberStyle);
                EXPECT_EQ(b->levels[l].follower, a->levels[l].follower);
                EXPECT_EQ(model::GetParFormatAttr(b->levels[l].parFormat, PA::LeftIndent),
                          model::GetParFormatAttr(a->levels[l].parFormat, PA::LeftIndent));
            }
        }
        // Without this, files whose paragraphs had all lost their lists before the save would pass
        // without a single level being compared.
        EXPECT_GT(listed, 0);
    }
}

// The document settings read back from the DOP.
TEST_F(WordWrite, DocumentSettingsReadBackEqual) {
    auto doc = ReadRtfFile("rtf/pandoc/formatting.rtf");
    ASSERT_GT(doc->SectionCount(), 0);
    // In the model these settings belong to a section, while the file keeps them once for the
    // document, so they are set in the first section and looked for there again.
    model::TSection& first = *doc->Section(0);
    first.pageSetup.oddAndEven = 1;
    first.pageSetup.mirrorMargins = 1;
    // Footnotes and endnotes get different values in the same fields. If the writer or the reader
    // took one group for the other, the values would come back exchanged and not merely equal.
    first.footnotes.position = 1;
    first.footnotes.restart = 2;
    first.footnotes.startNumber = 5;
    first.footnotes.numberFormat = 2;
    first.endnotes.restart = 1;
    first.endnotes.startNumber = 3;
    first.endnotes.position = 3;
    first.endnotes.numberFormat = 4;
    doc->autoHyphenation = 1;
    doc->hyphenateCapitals = 1;
    doc->defaultTabWidth = 567;
    doc->hyphenationZone = 300;
    doc->hyphenationLimit = 3;
    doc->defaultLanguage = 1031;
    // The file keeps a date packed into 32 bits without seconds. Starting from such a packed value
    // makes sure that the date can be stored exactly, and it is compared in packed form again
    // after reading.
    doc->properties.created = DttmToDateTime(0x0E8A1C2Bu);
    doc->properties.modified = doc->properties.created;
    doc->properties.words = 1234;
    doc->properties.characters = 5678;
    doc->properties.charactersWithSpaces = 6789;
    doc->properties.pages = 7;
    doc->SetZoomAndLayoutMode(150, 2);
    const std::string out = temp.File("dop.doc");
    // The revision date is the time of saving, which the document's own file also gives it.
    platform::ScopedVirtualClock clock;
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    const TDateTime saved = EncodeDate(2024, 1, 15) + EncodeTime(9, 0, 0, 0);
    // The save replaces the modified date that was set above, both in the document in memory and
    // in the file; the creation date stays as it was.
    EXPECT_EQ(doc->properties.modified, saved);
    auto back = ReadDoc(out);
    EXPECT_EQ(back->properties.modified, saved);
    const model::TSection& b = *back->Section(0);
    EXPECT_EQ(b.pageSetup.oddAndEven, 1);
    EXPECT_EQ(b.pageSetup.mirrorMargins, 1);
    EXPECT_EQ(b.footnotes.position, 1);
    EXPECT_EQ(b.footnotes.restart, 2);
    EXPECT_EQ(b.footnotes.startNumber, 5);
    EXPECT_EQ(b.footnotes.numberFormat, 2);
    EXPECT_EQ(b.endnotes.restart, 1);
    EXPECT_EQ(b.endnotes.startNumber, 3);
    EXPECT_EQ(b.endnotes.position, 3);
    EXPECT_EQ(b.endnotes.numberFormat, 4);
    EXPECT_EQ(back->autoHyphenation, 1);
    EXPECT_EQ(back->hyphenateCapitals, 1);
    EXPECT_EQ(back->defaultTabWidth, 567);
    EXPECT_EQ(back->hyphenationZone, 300);
    EXPECT_EQ(back->hyphenationLimit, 3);
    EXPECT_EQ(back->defaultLanguage, 1031);
    EXPECT_EQ(DateTimeToDttm(back->properties.created), 0x0E8A1C2Bu);
    EXPECT_EQ(back->properties.words, 1234);
    EXPECT_EQ(back->properties.characters, 5678);
    EXPECT_EQ(back->properties.charactersWithSpaces, 6789);
    EXPECT_EQ(back->properties.pages, 7);
    EXPECT_EQ(back->Zoom(), 150);
    EXPECT_EQ(back->pageLayoutMode, 2);
}

TEST_F(WordWrite, FontTableStartsWithTimesNewRomanAndSymbol) {
    if (!model::FontManager)
        GTEST_SKIP() << "no font manager";
    model::TDoc doc(true);
    // Sets a known font as the default, so the table's first entry does not depend on the machine
    // the test runs on. Symbol is then expected in the table although no text uses it.
    const std::int32_t times = model::FontManager->FindOrAddDocFont(u"Times New Roman", model::kUnspecifiedCharset, false);
    doc.defaultCharFormat[C::Font] = times;
    const std::string out = temp.File("fonts.doc");
    ASSERT_EQ(WriteDoc(doc, out), 0);
    const std::string word = StreamBytes(out, u"WordDocument");
    const std::string table = StreamBytes(out, u"1Table");
    const std::string fonts = table.substr(At32(word, 0x112), At32(word, 0x116));
    ASSERT_GE(fonts.size(), 4u);
    EXPECT_EQ(At16(fonts, 0), 2u);
    std::vector<std::u16string> names;
    // The entries follow a header of 4 bytes. The first byte of each is the length of the rest of
    // the entry, so the next one starts at that length plus 1.
    for (std::size_t at = 4; at < fonts.size(); at += static_cast<std::uint8_t>(fonts[at]) + 1u) {
        std::u16string name;
        // The name starts 40 bytes into the entry and is 16-bit text that ends with a zero. The
        // bound on c keeps the loop inside the table if that zero is not there.
        for (std::size_t c = at + 40; c + 1 < fonts.size() && At16(fonts, c) != 0; c += 2)
            name += static_cast<char16_t>(At16(fonts, c));
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Times New Roman", u"Symbol"}));
    // The style sheet has the fixed entries.
    const std::string sheet = table.substr(At32(word, 0xA2), At32(word, 0xA6));
    // The 20 bytes of the sheet's header are what the character style test counts on when it
    // starts at 22, and the 15 fixed entries are the least that any document gets.
    EXPECT_EQ(At16(sheet, 0), 20u);
    EXPECT_GE(At16(sheet, 2), 15u);
}

}  // namespace

namespace {

// Saving as Word 97-2003 through the save dispatcher over the document's own open file: the
// file is replaced, held again, and reads back to the same text and basic formatting.
TEST(WordWriteFlow, SavingOverTheOpenFileReplacesIt) {
    // Goes through the registered reader and writer and not through the functions called by the
    // other tests, because the special case lies between them: the document keeps its file open
    // while the save has to replace that same file.
    testing_support::TempFolder temp;
    std::filesystem::create_directories(temp.Path() / "tmp");
    flow_testing::ScriptedFlow flow(temp.Path().string());
    rtf_testing::FixedFonts fonts;
    formats::RegisterWordReader();
    formats::RegisterWordWriter();
    for (const char* name : {"doc/poi/simple.doc", "doc/wv/italic.doc"}) {
        SCOPED_TRACE(name);
        const std::string path = testing_support::CorpusPath(name);
        const std::string copy = temp.File(std::filesystem::path(path).filename().string());
        // Works on a copy because the test writes over the file that it opens.
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        // The corpus is read-only; its copy is saved over, as the user's own file would be.
        std::filesystem::permissions(copy, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        files::DocOpeningOptions options;
        options.fileName = Utf8ToWide(copy);
        std::string text, formatted;
        {
            model::TDoc doc(true);
            ASSERT_TRUE(files::OpenDocument(doc, options));
            text = corpus_text::DocumentText(doc);
            files::SaveOptions save;
            // The format is named explicitly, and the target is the very path that the document
            // was opened from.
            save.format = model::DocFormat::Doc;
            EXPECT_EQ(files::SaveDocument(doc, save, Utf8ToWide(copy)), files::SaveResult::Ok);
        }
        // The document of the block above is gone by now and with it its hold on the file. If the
        // bytes were still those of the corpus file, the save would have reported success without
        // replacing anything, and the text would agree for the wrong reason.
        EXPECT_NE(testing_support::ReadFile(copy), testing_support::ReadFile(path));
        model::TDoc doc(true);
        ASSERT_TRUE(files::OpenDocument(doc, options));
        EXPECT_EQ(corpus_text::DocumentText(doc), text);
    }
    // The registration is shared by the whole program, so it is taken back for the tests that run
    // afterwards.
    files::RegisterDocumentWriter(model::DocFormat::Doc, nullptr);
    files::RegisterDocumentReader(model::DocFormat::Doc, nullptr);
}

}  // namespace

namespace {

TEST_F(WordWrite, PropertySetsHoldUtf8StringsAndTheApplication) {
    // The same properties are saved as an ordinary file and as a backup. In the backup no revision
    // number may be written, although the document has one, and the empty version leaves its
    // property out.
    for (const bool backup : {false, true}) {
        SCOPED_TRACE(backup);
        model::TDoc doc(true);
        // A letter beyond ASCII is needed here: with plain letters the string would look the same
        // in any code page and UTF-8 could not be told from it.
        doc.properties.title = u"\u00DCber";
        doc.properties.revision = 7;
        doc.properties.version = backup ? u"" : u"2.1 draft";  // an empty one is not written
        const std::string out = temp.File(backup ? "side.doc" : "props.doc");
        files::SaveFrame frame;
        frame.document = &doc;
        frame.targetPath = Utf8ToWide(out);
        frame.options.backup = backup;
        ASSERT_EQ(WriteWordDoc(frame), 0);
        // Prints the code page, title, application, revision and version in one line. The code
        // page is stored as a signed 16-bit number, so 65001 is kept as -535 and the mask brings
        // it back.
        const std::string script =
            "import olefile,sys\n"
            "f=olefile.OleFileIO(sys.argv[1])\n"
            "m=f.get_metadata()\n"
            "v=f.getproperties('\\x05DocumentSummaryInformation').get(29)\n"
            "print(m.codepage & 0xFFFF, m.title.decode('utf-8'), m.creating_application.decode(), m.revision_number, v)\n";
        // The system's python has the distribution's olefile package.
        const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        // The error output is joined to the normal one, so a missing module shows up in the result
        // and can be told from a wrong answer. The script stands inside double quotes, which is
        // why it uses single quotes only.
        const std::string command = python + " -c \"" + script + "\" '" + out + "' 2>&1";
        std::string result;
        // Where the command cannot be started, the result stays empty and the comparison below
        // fails.
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, pipe))
                result += buffer;
            pclose(pipe);
        }
        // Checked by an independent reader where python3-olefile is installed.
        if (result.find("No module named") == std::string::npos)
            EXPECT_EQ(result, std::string("65001 \u00DCber Quillora Word Processor 4.2.2.2 ") +
                                  (backup ? "None None" : "b'7' b'2.1 draft'") + "\n");
        auto copy = ReadDoc(out);
        EXPECT_EQ(copy->properties.title, u"\u00DCber");
        EXPECT_EQ(copy->properties.version, doc.properties.version);
    }
}

}  // namespace

namespace {

// Makes a document from RTF given as a string, with the same steps as ReadRtfFile. The string
// belongs to the caller and outlives the context. On failure the RTF itself is printed, as there
// is no path to name.
std::unique_ptr<model::TDoc> RtfDoc(const std::string& rtf) {
    auto doc = std::make_unique<model::TDoc>(true);
    files::OpenContext open(*doc, rtf.data(), rtf.size());
    EXPECT_TRUE(files::ReadRtf(open)) << rtf;
    files::RunPostLoadFixUps(open);
    return doc;
}

// The text's bytes as the piece table places them, and whether they are 8-bit.
struct WrittenText {
    // The two streams are kept whole, since the tests that use this also look up tables in them.
    std::string word, table;
    std::uint32_t pieceFc = 0;
    std::string bytes;
};

// Finds the text through the piece table, as a reader would, and cuts it out up to the end that
// the header gives. It expects a single piece and looks at the first only. All stories are in the
// bytes, one after the other, starting with the main text.
WrittenText TextOf(const std::string& path) {
    WrittenText out;
    out.word = StreamBytes(path, u"WordDocument");
    out.table = StreamBytes(path, u"1Table");
    const std::uint32_t clx = At32(out.word, 0x1A2);
    // Steps over the parts of the piece table: 1 byte of type, 4 of length, two text positions of
    // 4 bytes each and 2 bytes at the start of the piece's entry.
    out.pieceFc = At32(out.table, clx + 1 + 4 + 8 + 2);
    const bool eightBit = out.pieceFc & 0x40000000u;
    // For 8-bit text bit 30 is set and the rest is twice the file offset: 0x40000C00 without the
    // bit is 0xC00, and half of that is 0x600 or 1536. For 16-bit text the value is the offset
    // itself.
    const std::uint32_t start = eightBit ? (out.pieceFc & ~0x40000000u) / 2 : out.pieceFc;
    out.bytes = out.word.substr(start, At32(out.word, 0x1C) - start);
    return out;
}

}  // namespace

TEST_F(WordWrite, TextIsEightBitUnlessACharacterNeedsMore) {
    // The expected strings with zero bytes are given with their length, since the text would
    // otherwise end at the first zero. Some literals are split because a hexadecimal escape would
    // take a following b or c as another digit.
    const struct {
        const char* rtf;
        bool unicode;
        std::string text;  // the bytes of the main text
    } cases[] = {
        {"{\\rtf1\\ansi plain\\par}", false, "plain\r"},
        {"{\\rtf1\\ansi a\\emdash b\\endash c\\par}", false, "a\x97" "b\x96" "c\r"},
        {"{\\rtf1\\ansi caf\\'e9\\par}", false, "caf\xE9\r"},
        {"{\\rtf1\\ansi \\'80 5\\par}", true, std::string("\xAC\x20 \0" "5\0\r\0", 8)},
        {"{\\rtf1\\ansi a\\u8194?b\\par}", true, std::string("a\0\x02\x20" "b\0\r\0", 8)},
        {"{\\rtf1\\ansi one\\sect two\\par}", false, "one\x0Ctwo\r"},
        // A byte beyond ASCII under a font of another code page, and an instruction beyond ASCII.
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial;}}{\\f1 \\'e0}\\par}", true,
         std::string("\x30\x04\r\0", 4)},
        {"{\\rtf1\\ansi{\\field{\\*\\fldinst REF caf\\u233?}{\\fldrslt x}}\\par}", true,
         std::string("\x13\0 \0R\0E\0F\0 \0c\0a\0f\0\xE9\0 \0\x14\0x\0\x15\0\r\0", 30)},
    };
    // One character decides for the whole text: a euro sign makes the 5 and the paragraph mark
    // 16-bit too, while dashes and an accented letter keep one byte each. The euro sign needs the
    // wide form here although the code page has a byte for it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        auto doc = RtfDoc(c.rtf);
        const std::string out = temp.File("text.doc");
        ASSERT_EQ(WriteDoc(*doc, out), 0);
        const WrittenText text = TextOf(out);
        // Both values stand for the same place, 1536; the second is that offset doubled, with the
        // bit for 8-bit text.
        EXPECT_EQ(text.pieceFc, c.unicode ? 0x600u : 0x40000C00u);
        EXPECT_EQ(text.bytes, c.text);
        auto copy = ReadDoc(out);
        EXPECT_EQ(corpus_text::DocumentText(*copy), corpus_text::DocumentText(*doc));
    }
}

// Under a document language that is not the program's (\deflang), text in the program's own
// language carries no language of its own in the model; the file must still say it.
TEST_F(WordWrite, TextInTheProgramsLanguageKeepsItUnderAnotherDefault) {
    const std::int32_t program = model::DefaultCharFormat()[model::CharSlot::Language];
    // If the program's language were the one used as the document's default, there would be no
    // difference to keep and the test would show nothing.
    ASSERT_NE(program, 2057);
    auto doc = RtfDoc("{\\rtf1\\ansi\\deflang2057 Own {\\lang" + std::to_string(program) + " mine} own\\par\\lang" +
                      std::to_string(program) + " Mine\\par}");
    // Checks the starting point on the second paragraph, so a reader that had already lost the
    // language is not blamed on the writer.
    ASSERT_EQ(doc->GetLanguageAt(1, 1), program);
    const std::string out = temp.File("language.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    auto copy = ReadDoc(out);
    // The points give the offset in x and the paragraph in y. They fall into the three parts of
    // the first paragraph, default language, program's language and default again, and into the
    // second paragraph.
    for (const POINT at : {POINT{1, 0}, POINT{6, 0}, POINT{10, 0}, POINT{1, 1}})
        EXPECT_EQ(copy->GetLanguageAt(at.y, at.x), doc->GetLanguageAt(at.y, at.x)) << at.y << ":" << at.x;
}

TEST_F(WordWrite, FieldsHaveTheirMarksAndTableEntriesButIndexEntriesNone) {
    auto doc = RtfDoc("{\\rtf1\\ansi a{\\field{\\*\\fldinst PAGE }{\\fldrslt 1}}b"
                      "{\\field{\\*\\fldinst XE \"entry\"}{\\fldrslt }}c\\par}");
    const std::string out = temp.File("fields.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    const WrittenText text = TextOf(out);
    // The index entry has a start and an end mark but no separator, as it shows no result; the
    // page field has all three marks.
    EXPECT_EQ(text.bytes, "a\x13 PAGE \x14" "1\x15" "b\x13 XE \"entry\" \x15" "c\r");
    // One entry per mark of the PAGE field: CPs 1, 8, 10, the text's CP count, then the FLDs.
    const std::string plc = text.table.substr(At32(text.word, 0x11A), At32(text.word, 0x11E));
    // Four text positions of 4 bytes and three entries of 2 make 22 bytes. The positions count
    // from the start of the text: the letter a is 0, the start mark 1, the six characters of the
    // instruction 2 to 7, the separator 8, the result 9 and the end mark 10.
    ASSERT_EQ(plc.size(), 4u * 4 + 3 * 2);
    EXPECT_EQ(At32(plc, 0), 1u);
    EXPECT_EQ(At32(plc, 4), 8u);
    EXPECT_EQ(At32(plc, 8), 10u);
    EXPECT_EQ(At32(plc, 12), At32(text.word, 0x4C));
    EXPECT_EQ(plc.substr(16), std::string("\x13\x21\x94\xFF\x95\x80", 6));
    // The index entry's marks are hidden: sprmCFFldVanish is in a character run.
    EXPECT_NE(text.word.find(std::string("\x02\x08\x01", 3), 2048), std::string::npos);
    auto copy = ReadDoc(out);
    // The dump of the copy is searched for the index entry, since a comparison of visible text
    // cannot show whether a hidden one was kept.
    EXPECT_NE(model_dump::DumpModel(*copy).find("{0:4:"), std::string::npos);
    EXPECT_EQ(corpus_text::DocumentText(*copy), corpus_text::DocumentText(*doc));
}

TEST_F(WordWrite, CollapsedHeadingsAreMarkedWithNumberedBookmarks) {
    // The second pass has a bookmark that already uses the first name. The writer must then go on
    // to the next number, as two bookmarks of one name could not be told apart.
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken);
        auto doc = RtfDoc(std::string("{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0 heading 1;}}") +
                          (taken ? "{\\*\\bkmkstart _collapsedh_1}{\\*\\bkmkend _collapsedh_1}" : "") +
                          "intro\\par\\pard\\s1\\outlinelevel0 Title\\par\\pard body\\par}");
        model::TPar& heading = *doc->Paragraph(1);
        // The flag that the heading is collapsed is set in the model directly, together with the
        // outline level it goes with.
        model::SetParFormatAttr(heading.format, PA::OutlineLevel, 0);
        model::SetParFormatAttr(heading.format, PA::Collapsed, 1);
        const std::string out = temp.File("collapsed.doc");
        ASSERT_EQ(WriteDoc(*doc, out), 0);
        const std::string word = StreamBytes(out, u"WordDocument");
        const std::string names = StreamBytes(out, u"1Table").substr(At32(word, 0x142), At32(word, 0x146));
        const std::u16string expected = taken ? u"_collapsedh_2" : u"_collapsedh_1";
        // The name table holds 16-bit text, so the expected name is turned into its bytes before
        // the search.
        const std::string wide(reinterpret_cast<const char*>(expected.data()), expected.size() * 2);
        EXPECT_NE(names.find(wide), std::string::npos);
        auto copy = ReadDoc(out);
        // Holds in both passes: whichever number the bookmark got, the reader has to put the flag
        // back on the heading.
        EXPECT_EQ(model::GetParFormatAttr(copy->Paragraph(1)->format, PA::Collapsed), 1);
        // A bookmark of the document with such a name marks its own paragraph.
        if (!taken)
            EXPECT_NE(model::GetParFormatAttr(copy->Paragraph(0)->format, PA::Collapsed), 1);
    }
}

// The writing target has no place in the format: a bookmark named after it, before the last
// paragraph mark, carries it to the reader, which takes it out again. Copies and a reached
// target keep none; the document's own bookmarks stay in their order around it.
TEST_F(WordWrite, TheWritingTargetTravelsInAPrivateBookmark) {
    // Each case names the state of the target and whether its bookmark is expected. The copy has
    // the same progress as the first case, so only the save flag can make the difference there.
    struct Case {
        const char* name;
        std::int32_t progress;
        bool copy;
        bool kept;
    } cases[] = {{"own file", 3, false, true}, {"copy", 3, true, false}, {"reached", model::TWritingTarget::kReached, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document has a bookmark of its own in the middle of the text, so the writer must fit
        // its private one in without disturbing it.
        auto doc = RtfDoc("{\\rtf1\\ansi one {\\*\\bkmkstart mark}two{\\*\\bkmkend mark} three\\par four\\par}");
        doc->writingTarget.amount = 800;
        doc->writingTarget.kind = 1;
        doc->writingTarget.baseline = 42;
        doc->writingTarget.progress = c.progress;
        files::SaveFrame frame;
        frame.document = doc.get();
        const std::string out = temp.File("target.doc");
        frame.targetPath = Utf8ToWide(out);
        if (c.copy)
            frame.options.flags |= files::SaveFlag::Copy;
        files::CollectUsedFontsAndColors(frame);
        ASSERT_EQ(WriteWordDocFailingAt(frame, 0), 0);
        const std::string word = StreamBytes(out, u"WordDocument");
        const std::string names = StreamBytes(out, u"1Table").substr(At32(word, 0x142), At32(word, 0x146));
        // The name carries the values themselves: kind 1, amount 800 and baseline 42. The reader
        // needs nothing else to restore the target.
        const std::u16string name = u"_WritingTarget_1_800_42";
        EXPECT_EQ(names.find(std::string(reinterpret_cast<const char*>(name.data()), name.size() * 2)) != std::string::npos,
                  c.kept);
        auto copy = ReadDoc(out);
        // Without the bookmark the copy has no target, which shows as an amount of 0.
        EXPECT_EQ(copy->writingTarget.amount, c.kept ? 800 : 0);
        if (c.kept) {
            EXPECT_EQ(copy->writingTarget.kind, 1);
            EXPECT_EQ(copy->writingTarget.baseline, 42);
        }
        // Only the document's own bookmark is left, where it was, and the text is whole.
        const std::string dump = model_dump::DumpModel(*copy);
        EXPECT_EQ(dump.find("_WritingTarget_"), std::string::npos);
        EXPECT_NE(dump.find("mark"), std::string::npos);
        EXPECT_EQ(corpus_text::DocumentText(*copy), corpus_text::DocumentText(*doc));
    }
}

// Other programs open what we write: olefile finds exactly our streams, LibreOffice the text of
// the original.
TEST_F(WordWrite, OtherProgramsReadOurFiles) {
    // The order counts: copy number i belongs to entry i, and the pages and texts are looked up by
    // that number further down.
    static const char* const kFiles[] = {"doc/poi/simple.doc",       "doc/poi/footnote.doc", "doc/poi/endingnote.doc",
                                         "doc/poi/hyperlink.doc",    "doc/wv/complex_sections.doc", "doc/wv/Specials.doc",
                                         "rtf/pandoc/bookmark.rtf",  "rtf/pandoc/heading.rtf",
                                         "doc/poi/PngPicture.doc",   "doc/wv/pics.doc",
                                         "doc/poi/simple-table.doc", "doc/poi/table-merges.doc"};
    if (!std::filesystem::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    std::vector<std::string> names;
    for (const char* file : kFiles) {
        auto doc = ReadCorpusFile(file);
        ASSERT_TRUE(doc) << file;
        names.push_back("copy" + std::to_string(names.size()));
        ASSERT_EQ(WriteDoc(*doc, temp.File(names.back() + ".doc")), 0);
        // With KEEP set, the copies are also placed outside the temporary folder, which goes away
        // with the test, so they can be opened by hand.
        if (std::getenv("KEEP"))
            std::filesystem::copy_file(temp.File(names.back() + ".doc"), "/tmp/i91_" + names.back() + ".doc",
                                       std::filesystem::copy_options::overwrite_existing);
    }
    // The check runs only where the package can be imported; elsewhere the test goes on with the
    // next program.
    if (std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") == 0) {
        const std::string listing = temp.File("streams.txt");
        const std::string command = "/usr/bin/python3 -c \"import olefile,sys; print(sorted('/'.join(e) for e in "
                                    "olefile.OleFileIO(sys.argv[1]).listdir()))\" '" +
                                    temp.File("copy1.doc") + "' > '" + listing + "'";
        // The listing is made of copy1, the footnote document. It must show the two property sets,
        // the table stream and the text, and nothing else, so a "Data" stream without need would
        // be noticed too.
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(testing_support::ReadFile(listing),
                  "['\\x05DocumentSummaryInformation', '\\x05SummaryInformation', '1Table', 'WordDocument']\n");
    }
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice is not installed";
    // LibreOffice's text of the original is the reference: its text export leaves notes and
    // headers out, as it does for ours.
    std::vector<std::string> copies, texts;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The originals get numbered names because the converted files of both sets land in one
        // folder, where names from different corpus folders could meet. The extension is kept so
        // that the kind of file can still be seen from it.
        const std::string from = testing_support::CorpusPath(kFiles[i]);
        const std::string original = temp.File("orig" + std::to_string(i) + from.substr(from.rfind('.')));
        std::filesystem::copy_file(from, original);
        copies.push_back(temp.File(names[i] + ".doc"));
        texts.insert(texts.end(), {copies.back(), original});
    }
    // All copies and originals are converted in one call, so the slow program is started once for
    // the texts and once more for the pages.
    ASSERT_TRUE(testing_support::ConvertWithLibreOffice(texts, "txt:Text (encoded):UTF8", temp.File("out")));
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(kFiles[i]);
        const std::string converted = temp.File("out/" + names[i] + ".txt");
        ASSERT_TRUE(std::filesystem::exists(converted));
        const std::string reference = testing_support::ReadFile(temp.File("out/orig" + std::to_string(i) + ".txt"));
        // Compares what one program shows of the two files, not what the file ought to show.
        // Things that this program leaves out or changes on both sides thus do not count as
        // differences.
        EXPECT_EQ(corpus_text::VisibleText(testing_support::ReadFile(converted)), corpus_text::VisibleText(reference));
    }
    // Laid out as PDF, our copies take the pages the manifest gives the originals (one more or
    // less beyond two pages).
    if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0)
        return;
    ASSERT_TRUE(testing_support::ConvertWithLibreOffice(copies, "pdf", temp.File("pdf")));
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(kFiles[i]);
        // An original without a known number of pages is passed over, since there is nothing to
        // compare its copy with.
        const int expected = corpus_pages::ManifestPages(kFiles[i]);
        if (expected <= 0)
            continue;
        ASSERT_NO_FATAL_FAILURE(corpus_pages::ExpectPdfPages(temp.File("pdf/" + names[i] + ".pdf"), expected));
    }
}

namespace {

// The picture as hexadecimal digits, the form in which RTF holds it, so it can be pasted into a
// picture group. Tests that need the bytes turn the digits back in pairs.
constexpr const char* kTinyPng =
    "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000d49444154789c63f8cf0004ff01070001ffe2"
    "239e590000000049454e44ae426082";

// The first shape of the document's main text.
model::TShape* FirstShape(model::TDoc& doc) {
    // Looks through the paragraphs in order and returns at the first tag that leads to a shape, or
    // null when there is none. The callback asks for further tags only as long as nothing has been
    // found, so a later shape does not replace the first.
    for (int p = 0; p < doc.ParagraphCount(); ++p) {
        model::TShape* found = nullptr;
        model::ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (type == model::TagType::Shape)
                found = model::LookupModelObjectAs<model::TShape>(value, model::ModelObjectKind::Shape);
            return !found;
        });
        if (found)
            return found;
    }
    return nullptr;
}

// Returns the offset of the picture's block in "Data", or 0xFFFFFFFF when no run names a picture.
// The search starts at 1536, behind the header, and takes the first match, so it suits documents
// with one picture.
std::uint32_t PicfLocation(const std::string& word) {
    // The picture's run carries sprmCPicLocation with the PICF's place in "Data".
    const std::size_t at = word.find(std::string("\x03\x6A", 2), 1536);
    return at == std::string::npos ? 0xFFFFFFFFu : At32(word, at + 2);
}

}  // namespace

TEST_F(WordWrite, InlinePicturesKeepTheirDataSizeAndScale) {
    // The two scales differ from 100 and from each other, so a scale that is lost or exchanged
    // between width and height is noticed.
    auto doc = RtfDoc(std::string("{\\rtf1\\ansi a{\\pict\\pngblip\\picw2\\pich1\\picwgoal1440\\pichgoal720\\picscalex50"
                                  "\\picscaley200 ") + kTinyPng + "}b\\par}");
    model::TShape* shape = FirstShape(*doc);
    ASSERT_TRUE(shape);
    const std::string out = temp.File("picture.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    const std::string word = StreamBytes(out, u"WordDocument");
    EXPECT_TRUE(At16(word, 0x0A) & FibFlag::HasPicture);
    const std::string data = StreamBytes(out, u"Data");
    const std::uint32_t picf = PicfLocation(word);
    // The block's header takes 68 bytes; the fields read below all lie within it.
    ASSERT_LT(picf + 68, data.size());
    // The block begins with its own length. This document has one picture, so the block must reach
    // exactly to the end of the stream.
    EXPECT_EQ(At32(data, picf), data.size() - picf);
    // The unscaled size stands first, in twips, and the scales after it in thousandths: 50 percent
    // is 500 and 200 percent is 2000.
    EXPECT_EQ(At16(data, picf + 28), 1440u);
    EXPECT_EQ(At16(data, picf + 30), 720u);
    EXPECT_EQ(At16(data, picf + 32), 500u);
    EXPECT_EQ(At16(data, picf + 34), 2000u);
    // The PNG is stored as it was, whole.
    std::string png;
    for (std::size_t i = 0; kTinyPng[i]; i += 2)
        png += static_cast<char>(std::stoi(std::string(kTinyPng + i, 2), nullptr, 16));
    // The picture data comes last in its block, so it is the end of the stream. Equal bytes show
    // that it was not decoded and encoded again.
    EXPECT_EQ(data.substr(data.size() - png.size()), png);
    auto copy = ReadDoc(out);
    model::TShape* again = FirstShape(*copy);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Picture().Kind(), model::GraphicKind::Png);
    EXPECT_EQ(again->Props().scaleX, 50);
    EXPECT_EQ(again->Props().scaleY, 200);
    EXPECT_EQ(again->Props().naturalWidth, 1440);
    // The copy's picture is compared through the file that its graphic keeps, which covers the way
    // through the reader as well.
    EXPECT_EQ(testing_support::ReadFile(again->Picture().FileName()), png);
}

TEST_F(WordWrite, PicturesBeyondTheLargestGoalAreScaledDown) {
    auto doc = RtfDoc(std::string("{\\rtf1\\ansi {\\pict\\pngblip\\picw2\\pich1 ") + kTinyPng + "}\\par}");
    model::TShape* shape = FirstShape(*doc);
    ASSERT_TRUE(shape);
    // The size is set in the model because the test needs one beyond the limit of the format, not
    // a large picture.
    shape->Props().naturalWidth = 30000;
    shape->Props().naturalHeight = 40000;
    shape->Props().scaleX = shape->Props().scaleY = 100;
    const std::string out = temp.File("large.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    const std::string data = StreamBytes(out, u"Data");
    const std::uint32_t picf = PicfLocation(StreamBytes(out, u"WordDocument"));
    ASSERT_LT(picf + 68, data.size());
    // The height is cut to the largest size, 31680, and the width by the same factor: 30000 ×
    // 31680 / 40000 = 23760, which keeps the proportions. The scale makes up for it, so the
    // picture is still shown at about its real size.
    EXPECT_EQ(At16(data, picf + 28), 23760u);
    EXPECT_EQ(At16(data, picf + 30), 31680u);
    EXPECT_EQ(At16(data, picf + 32), 1263u);  // 1000 × 40000 / 31680
    EXPECT_EQ(At16(data, picf + 34), 1263u);
}

TEST_F(WordWrite, AnInlineRuleIsAShapeWithoutPictureData) {
    auto doc = RtfDoc(std::string("{\\rtf1\\ansi {\\pict\\pngblip\\picw2\\pich1 ") + kTinyPng + "}\\par}");
    model::TShape* shape = FirstShape(*doc);
    ASSERT_TRUE(shape);
    model::TShapeProps& props = shape->Props();
    // The rule is made from a loaded picture by changing its properties. The height is set before
    // the defaults for lines are filled in, and the check of IsHorizontalRule below makes sure
    // that the shape really counts as a rule before it is written.
    props.SetProp(model::spHeightHR, 1);  // too thin: written as the usual 30
    model::SetDefaultHorizontalLineProps(props);
    props.naturalWidth = 4000;
    ASSERT_TRUE(shape->IsHorizontalRule());
    const std::string out = temp.File("rule.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    const std::string data = StreamBytes(out, u"Data");
    const std::uint32_t picf = PicfLocation(StreamBytes(out, u"WordDocument"));
    ASSERT_LT(picf + 84, data.size());
    // The length at the start of the block is used to find its end, where the checks below look
    // for the anchor.
    const std::uint32_t size = At32(data, picf);
    ASSERT_LE(picf + size, data.size());
    EXPECT_EQ(At16(data, picf + 28), 4000u);
    EXPECT_EQ(At16(data, picf + 30), 30u);
    // The drawing record follows the 68 bytes of header. A record's type stands 2 bytes after its
    // start, so it is at 70; the record inside it starts 8 bytes later, at 76.
    EXPECT_EQ(At16(data, picf + 70), 0xF004u);
    EXPECT_EQ(At16(data, picf + 76), 2u | 1u << 4);  // FSP of instance 1 (a rectangle), no picture type
    // The block ends with the client anchor that marks a rule, and holds no BLIP.
    EXPECT_EQ(At32(data, picf + size - 4), 0x80000000u);
    // 1E F0 is the type 0xF01E of a stored PNG, low byte first. The shape came from a PNG, so
    // finding none shows that the picture was left out for the rule.
    EXPECT_EQ(data.substr(picf, size).find(std::string("\x1E\xF0", 2)), std::string::npos);
    auto copy = ReadDoc(out);
    model::TShape* again = FirstShape(*copy);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->IsHorizontalRule());
}

TEST_F(WordWrite, AFloatingPictureGetsItsDrawingGroupAndAnchor) {
    if (!std::filesystem::exists(testing_support::CorpusPath("doc/poi/PngPicture.doc")))
        GTEST_SKIP() << "no corpus";
    auto doc = ReadCorpusFile("doc/poi/PngPicture.doc");
    ASSERT_TRUE(doc);
    // Counts the anchors of the original first. The numbers expected below, such as two shapes and
    // the number 1026, hold for a document with exactly one floating shape.
    int anchors = 0;
    for (int p = 0; p < doc->ParagraphCount(); ++p)
        model::ForEachParagraphTag(*doc->Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            const model::TField* field = type == model::TagType::ObjectStart ? model::FieldFromHandle(value) : nullptr;
            anchors += field && field->kind == model::FieldKind::ShapeAnchor;
            return true;
        });
    ASSERT_EQ(anchors, 1);
    const std::string out = temp.File("floating.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    const std::string word = StreamBytes(out, u"WordDocument");
    const std::string table = StreamBytes(out, u"1Table");
    // The pair at 0x22A points to the drawing data in the table stream: the group data that all
    // drawings share, and behind it the drawing of the main text.
    const std::string dgg = table.substr(At32(word, 0x22A), At32(word, 0x22E));
    ASSERT_GE(dgg.size(), 48u);
    // Each record has a header of 8 bytes with the type in its third and fourth. The outer record
    // starts at 0 and the inner one at 8, so the types are at 2 and 10 and the inner one's values
    // begin at 16.
    EXPECT_EQ(At16(dgg, 2), 0xF000u);
    // FDGG: spidMax, cidcl, cspSaved, cdgSaved, then the one FIDCL {1, 3}.
    EXPECT_EQ(At16(dgg, 10), 0xF006u);
    EXPECT_EQ(At32(dgg, 16), 4096u);
    EXPECT_EQ(At32(dgg, 20), 2u);
    EXPECT_EQ(At32(dgg, 24), 2u);
    EXPECT_EQ(At32(dgg, 28), 1u);
    EXPECT_EQ(At32(dgg, 32), 1u);
    EXPECT_EQ(At32(dgg, 36), 3u);
    // The main drawing's FDG: instance 1, csp 2, spidCur 1026.
    const std::size_t dg = 8 + At32(dgg, 4) + 1;
    // The drawing starts behind the group record, which has 8 bytes of header and the length it
    // states, and one more byte that stands between the two.
    ASSERT_GE(dgg.size(), dg + 24);
    EXPECT_EQ(At16(dgg, dg + 2), 0xF002u);
    EXPECT_EQ(At16(dgg, dg + 8), 1u << 4);
    EXPECT_EQ(At16(dgg, dg + 10), 0xF008u);
    // Two shapes are counted although one is visible: the drawing has a shape of its own that
    // stands for the group, 1025, and the picture is 1026.
    EXPECT_EQ(At32(dgg, dg + 16), 2u);
    EXPECT_EQ(At32(dgg, dg + 20), 1026u);
    // The anchor's FSPA names shape 1026, whose properties give picture 1.
    const std::string spa = table.substr(At32(word, 0x1DA), At32(word, 0x1DE));
    // One anchor: two text positions of 4 bytes and an entry of 26. The entry follows the
    // positions and starts with the number of the shape, which ties the place in the text to the
    // drawing.
    ASSERT_EQ(spa.size(), 8u + 26);
    EXPECT_EQ(At32(spa, 8), 1026u);
    // The property 0x4104 with the value 1 names the first stored picture. Without it the shape
    // would be there but show nothing.
    EXPECT_NE(dgg.find(std::string("\x04\x41\x01\x00\x00\x00", 6)), std::string::npos);
    auto copy = ReadDoc(out);
    EXPECT_EQ(WithoutStyles(model_dump::DumpModel(*copy)), WithoutStyles(model_dump::DumpModel(*doc)));
}

TEST_F(WordWrite, FontsThatSymbolFieldsNameAreInTheFontTable) {
    if (!model::FontManager)
        GTEST_SKIP() << "no font manager";
    // The text itself does not use the font; its name occurs only in the field's instruction. The
    // writer has to look into the instruction to find it.
    auto doc = RtfDoc("{\\rtf1\\ansi a{\\field{\\*\\fldinst SYMBOL 74 \\\\f \"Wingdings\" \\\\s 12}{\\fldrslt J}}\\par}");
    const std::string out = temp.File("symbol.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    const std::string word = StreamBytes(out, u"WordDocument");
    const std::string fonts = StreamBytes(out, u"1Table").substr(At32(word, 0x112), At32(word, 0x116));
    const std::u16string name = u"Wingdings";
    EXPECT_NE(fonts.find(std::string(reinterpret_cast<const char*>(name.data()), name.size() * 2)), std::string::npos);
}

TEST_F(WordWrite, AFieldEndingAfterTheLastMarkGetsAMarkOfItsOwn) {
    auto doc = RtfDoc("{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link\\par}}}");
    const std::string out = temp.File("link.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    const WrittenText text = TextOf(out);
    // The paragraph ends inside the field, so the field's end mark would stand behind the last
    // paragraph mark. Text must end with a paragraph mark, so the writer adds one after the end
    // mark.
    EXPECT_EQ(text.bytes, "\x13 HYPERLINK \"x\" \x14link\r\x15\r");
    auto copy = ReadDoc(out);
    // The additional mark makes an empty paragraph in the copy, which Normalize takes out of the
    // comparison.
    EXPECT_EQ(corpus_text::Normalize(corpus_text::DocumentText(*copy)), "link");
}

TEST_F(WordWrite, NoteTablesEndWithTheirStoriesCounts) {
    if (!std::filesystem::exists(testing_support::CorpusPath("doc/poi/footnote.doc")))
        GTEST_SKIP() << "no corpus";
    auto doc = ReadCorpusFile("doc/poi/footnote.doc");
    ASSERT_TRUE(doc);
    const std::string out = temp.File("notes.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    const std::string word = StreamBytes(out, u"WordDocument");
    const std::string table = StreamBytes(out, u"1Table");
    // Footnotes at 0xB2 with their count at 0x50, endnotes at 0x212 with theirs at 0x60.
    for (const auto& [plc, count] : {std::pair{0xB2, 0x50}, std::pair{0x212, 0x60}}) {
        // Each pair gives the place and the length of a list of text positions, one for the start
        // of each note's text and the closing ones.
        const std::string texts = table.substr(At32(word, plc), At32(word, plc + 4));
        ASSERT_GE(texts.size(), 12u);
        EXPECT_GT(At32(word, count), 0u);
        // The last position must be the number of characters in the story, or the last note would
        // end too early or reach into the next story. The check on the count before it rules out
        // that both are 0.
        EXPECT_EQ(At32(texts, texts.size() - 4), At32(word, count));
    }
}

namespace {

// The list levels' bullet pictures of a document, in list and level order.
std::vector<model::TShape*> BulletPictures(const model::TDoc& doc) {
    // A level that names a picture which cannot be found gives a null entry, so the number of
    // entries shows how many levels name one. Callers check an entry before they use it.
    std::vector<model::TShape*> pictures;
    for (const auto& list : doc.lists)
        for (const model::TListLevel& level : list->levels)
            if (level.pictureBullet)
                pictures.push_back(model::LookupModelObjectAs<model::TShape>(level.pictureBullet, model::ModelObjectKind::Shape));
    return pictures;
}

int CountBookmarks(const model::TDoc& doc) {
    // Counts the starts of bookmarks in all stories, so one left open is counted as well, and
    // private ones that the reader failed to remove would raise the number.
    int count = 0;
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        model::ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            const model::TField* field = type == model::TagType::ObjectStart ? model::FieldFromHandle(value) : nullptr;
            count += field && field->kind == model::FieldKind::Bookmark;
            return true;
        });
    return count;
}

}  // namespace

// Picture bullets travel as hidden pictures inside a private bookmark at the end of the text and
// the caret as an empty private bookmark; neither stays in the text read back, and a copy keeps
// no caret.
TEST_F(WordWrite, PictureBulletsAndTheCaretTravelAsPrivateBookmarks) {
    auto doc = RtfDoc(std::string("{\\rtf1\\ansi{\\*\\listpicture{\\pict\\pngblip\\picw2\\pich1 ") + kTinyPng +
                      "}}{\\*\\listtable{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc23\\levelstartat1"
                      "\\levelpicture0{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}\\fi-360\\li720}\\listid7}}"
                      "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}"
                      "\\pard\\ls1\\fi-360\\li720 one\\par\\pard two\\par}");
    const std::vector<model::TShape*> bullets = BulletPictures(*doc);
    ASSERT_EQ(bullets.size(), 1u);
    ASSERT_TRUE(bullets[0]);
    // Paragraph 1, offset 2: the caret lies inside the second paragraph, so it differs from the
    // place where a newly opened document would have it.
    doc->cursor = {1, 2};
    // Both saves use the same document, one after the other. If the first left its private
    // bookmarks or pictures in it, the comparison with the document in the second pass would show
    // them.
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy);
        const std::string out = temp.File(copy ? "copy.doc" : "bullets.doc");
        files::SaveFrame frame;
        frame.document = doc.get();
        frame.targetPath = Utf8ToWide(out);
        frame.options.saveCaretPosition = true;
        frame.options.flags = copy ? files::SaveFlag::Copy : 0;
        files::CollectUsedFontsAndColors(frame);
        ASSERT_EQ(WriteWordDoc(frame), 0);
        POINT caret{};
        auto back = ReadDoc(out, &caret);
        EXPECT_EQ(corpus_text::DocumentText(*back), corpus_text::DocumentText(*doc));
        // The pictures are found in the list levels only. A shape in the text would mean that the
        // hidden carrier had stayed there.
        EXPECT_EQ(FirstShape(*back), nullptr);
        EXPECT_EQ(CountBookmarks(*back), 0);
        const std::vector<model::TShape*> again = BulletPictures(*back);
        ASSERT_EQ(again.size(), 1u);
        ASSERT_TRUE(again[0]);
        EXPECT_EQ(testing_support::ReadFile(again[0]->Picture().FileName()),
                  testing_support::ReadFile(bullets[0]->Picture().FileName()));
        // ReadDoc gives the paragraph in x and the offset in y. For the copy both keep the values
        // that mean no caret was found, -1 and 0.
        EXPECT_EQ(caret.x, copy ? -1 : 1);
        EXPECT_EQ(caret.y, copy ? 0 : 2);
    }
}

// The first section's header that is one empty paragraph needs no header story; one with text
// is written and read back.
TEST_F(WordWrite, TheHeaderStoryIsWrittenOnlyForHeadersThatHoldSomething) {
    struct Case {
        const char* header;
        bool written;
    };
    // The two headers differ only in their text, so the number of header characters in the file
    // depends on nothing else.
    for (const Case& c : {Case{"\\pard\\par", false}, Case{"\\pard top\\par", true}}) {
        SCOPED_TRACE(c.header);
        auto doc = RtfDoc(std::string("{\\rtf1\\ansi{\\header ") + c.header + "}a\\par}");
        ASSERT_GT(doc->SectionCount(), 0);
        const std::string out = temp.File("header.doc");
        ASSERT_EQ(WriteDoc(*doc, out), 0);
        const std::string word = StreamBytes(out, u"WordDocument");
        // The field at 0x54 counts the characters of the header story; 0 means that the story is
        // not in the file at all.
        EXPECT_EQ(At32(word, 0x54) != 0, c.written);
        auto back = ReadDoc(out);
        EXPECT_EQ(back->Section(0)->headerFooter[model::HeaderSlot::Header] != 0, c.written);
    }
}

namespace {

// The main text's paragraphs as plain text, one line each, without their marks.
std::string MainText(model::TDoc& doc) {
    std::string out;
    // The end of the story is its last paragraph and belongs to the range, hence the comparison
    // with "less than or equal".
    for (int p = doc.GetStoryStart(model::Story::Main); p <= doc.GetStoryEnd(model::Story::Main); ++p) {
        std::u16string text = doc.Paragraph(p)->WideText();
        // Takes off whatever control characters stand at the end, so paragraph, section and cell
        // marks look alike here. Control characters inside the text are kept.
        while (!text.empty() && text.back() < 32)
            text.pop_back();
        out += WideToUtf8(text) + "\n";
    }
    return out;
}

}  // namespace

// Saving a range writes only its text, and only the headers of the sections it overlaps.
TEST_F(WordWrite, ARangeWritesItsTextAndTheHeadersOfItsSections) {
    auto doc = RtfDoc("{\\rtf1\\ansi{\\header \\pard first\\par}one\\par two three\\sect"
                      "{\\header \\pard second\\par}four five\\par six\\par}");
    ASSERT_EQ(doc->SectionCount(), 2);
    struct Case {
        model::DocRange range;
        const char* text;
        const char* header;
    };
    // The first range starts after the o of "one" and ends after the r of "three", both in the
    // first section. The second runs from "five" to the end of "six" in the second section. Each
    // expected text ends with an empty line for the paragraph that closes the written document.
    for (const Case& c : {Case{{{0, 1}, {1, 7}}, "ne\ntwo thr\n\n", "first"}, Case{{{2, 5}, {3, 3}}, "five\nsix\n\n", "second"}}) {
        SCOPED_TRACE(c.text);
        const std::string out = temp.File("range.doc");
        files::SaveFrame frame;
        frame.document = doc.get();
        frame.targetPath = Utf8ToWide(out);
        // The range counts only when the whole document is not asked for.
        frame.options.wholeDocument = false;
        frame.options.range = c.range;
        files::CollectUsedFontsAndColors(frame);
        ASSERT_EQ(WriteWordDoc(frame), 0);
        auto back = ReadDoc(out);
        EXPECT_EQ(MainText(*back), c.text);
        // Each range lies in one section, so the file has one, and its header must be that
        // section's own and not the first one in the document.
        ASSERT_EQ(back->SectionCount(), 1);
        const std::uint32_t header = back->Section(0)->headerFooter[model::HeaderSlot::Header];
        const model::TField* story = model::FieldFromHandle(header);
        ASSERT_TRUE(story);
        std::u16string text = back->Paragraph(story->range.start.paragraph)->WideText();
        // The header is reached through its handle, whose range names the paragraph that holds it.
        // Only the beginning is compared, as the paragraph's mark follows the text.
        EXPECT_EQ(WideToUtf8(text.substr(0, std::string_view(c.header).size())), c.header);
    }
}

namespace {

int RowEnds(model::TDoc& doc) {
    // The number of rows in the main text, counted by their end marks, so a row that was left open
    // does not count.
    int rows = 0;
    for (int p = doc.GetStoryStart(model::Story::Main); p <= doc.GetStoryEnd(model::Story::Main); ++p)
        model::ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t) {
            rows += type == model::TagType::RowEnd;
            return true;
        });
    return rows;
}

}  // namespace

// A range that ends with a table cell gets the rest of the cell's row (its end with the row's
// cells) and a paragraph after the table; the save flags that leave the last row open write
// neither.
TEST_F(WordWrite, ARangeEndingInACellGetsTheRestOfItsRow) {
    auto doc = RtfDoc("{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\intbl one\\cell two\\cell\\row\\pard after\\par}");
    ASSERT_EQ(RowEnds(*doc), 1);
    struct Case {
        std::uint32_t flags;
        int rows;
    };
    // The first case asks for a complete file, the two others set one flag each that leaves the
    // row open, and both must have the same effect here.
    for (const Case& c : {Case{0, 1}, Case{files::SaveFlag::NoParAfterRow, 0}, Case{files::SaveFlag::LastRowOpen, 0}}) {
        SCOPED_TRACE(c.flags);
        const std::string out = temp.File("row.doc");
        files::SaveFrame frame;
        frame.document = doc.get();
        frame.targetPath = Utf8ToWide(out);
        frame.options.wholeDocument = false;
        frame.options.flags = c.flags;
        // Covers the first cell's paragraph with its mark and nothing of the second cell, so the
        // second cell and the end of the row can only come from the writer.
        frame.options.range = {{0, 0}, {0, doc->Paragraph(0)->Length()}};
        files::CollectUsedFontsAndColors(frame);
        ASSERT_EQ(WriteWordDoc(frame), 0);
        auto back = ReadDoc(out);
        EXPECT_EQ(RowEnds(*back), c.rows);
        EXPECT_EQ(MainText(*back).substr(0, 3), "one");
        if (!c.rows)
            continue;
        // The last paragraph of the text must be outside the table, since a document cannot end
        // with a table row.
        const model::TPar& last = *back->Paragraph(back->GetStoryEnd(model::Story::Main));
        EXPECT_NE(model::GetParFormatAttr(last.format, PA::InTable), 1);
        // LibreOffice, an independent reader, finds the table row with both cells and a
        // paragraph after the table.
        if (std::system("command -v soffice >/dev/null 2>&1") != 0)
            continue;
        // The flat form of the format is one XML file, so it can be searched as text without
        // unpacking.
        ASSERT_TRUE(testing_support::ConvertWithLibreOffice({out}, "fodt", temp.File("out")));
        const std::string odt = testing_support::ReadFile(temp.File("out/row.fodt"));
        const std::size_t row = odt.find("<table:table-row");
        ASSERT_NE(row, std::string::npos) << odt;
        const std::size_t end = odt.find("</table:table-row>", row);
        const std::string cells = odt.substr(row, end - row);
        EXPECT_NE(cells.find(">one<"), std::string::npos) << cells;
        std::size_t count = 0;
        // Each opening tag of a cell is counted within the part that belongs to the row. Two cells
        // show that the row was closed with the cell that the range had left out.
        for (std::size_t at = cells.find("<table:table-cell"); at != std::string::npos; at = cells.find("<table:table-cell", at + 1))
            ++count;
        EXPECT_EQ(count, 2u) << cells;
        // Looks for a paragraph behind the end of the table. If there is no table at all, the
        // inner search finds nothing and neither does the outer one, so the check fails as it
        // should.
        EXPECT_NE(odt.find("<text:p", odt.find("</table:table>")), std::string::npos);
    }
}

namespace {

// The positions of a paragraph's tab stops, each followed by a space, such as "720 2000 ". A
// paragraph whose stops are mixed or that has none gives an empty string, so the two cannot be
// told apart here.
std::string TabStops(model::TDoc& doc, int paragraph) {
    std::string out;
    const model::ParFormat& format = doc.Paragraph(paragraph)->format;
    if (model::IsParFormatAttrMixed(format, PA::Tabs))
        return out;
    if (const model::TTabTable* stops = model::TabManager().GetTabTable(model::GetParFormatAttr(format, PA::Tabs)))
        for (int i = 0; i < stops->Count(); ++i)
            out += std::to_string(model::UnpackTabStop(stops->Stop(i)).position) + " ";
    return out;
}

}  // namespace

// A list paragraph with a hanging indent is written with a tab stop at its left indent, once;
// other paragraphs keep their stops as they are.
TEST_F(WordWrite, HangingListParagraphsGetATabStopAtTheirIndent) {
    auto doc = RtfDoc("{\\rtf1\\ansi{\\*\\listtable{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc0"
                      "\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid7}}"
                      "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}"
                      "\\pard\\ls1\\fi-360\\li720 hanging\\par\\pard\\ls1\\fi-360\\li720\\tx720\\tx2000 kept\\par"
                      "\\pard\\ls1\\fi360\\li720 first\\par\\pard\\fi-360\\li720 plain\\par}");
    // In the order of the paragraphs: a hanging list paragraph gets the stop, one that already has
    // it gets no second, one whose first line is indented to the right gets none, and neither does
    // a hanging paragraph outside a list.
    const char* const expected[] = {"720 ", "720 2000 ", "", ""};
    // Makes sure before the save that the model has no such stops of its own, so those found
    // afterwards were added by the writer.
    for (int p = 0; p < 4; ++p)
        ASSERT_EQ(TabStops(*doc, p), p == 1 ? "720 2000 " : "") << p;
    const std::string out = temp.File("listtabs.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    auto back = ReadDoc(out);
    ASSERT_GE(back->ParagraphCount(), 4);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(TabStops(*back, p), expected[p]) << p;
}

// Headers and footers keep their bookmarks: one around header text, one a footer leaves open.
TEST_F(WordWrite, BookmarksInHeadersAndFootersReadBack) {
    for (const char* rtf : {"{\\rtf1\\ansi{\\header\\pard {\\*\\bkmkstart top}head{\\*\\bkmkend top} line\\par}"
                            "{\\*\\bkmkstart body}body{\\*\\bkmkend body}\\par}",
                            "{\\rtf1\\ansi{\\footer\\pard foot{\\*\\bkmkstart open}\\par}body\\par}"}) {
        SCOPED_TRACE(rtf);
        auto doc = RtfDoc(rtf);
        // Guards against an RTF reader that drops the bookmarks; the two counts below would then
        // agree at 0.
        ASSERT_GT(CountBookmarks(*doc), 0);
        const std::string out = temp.File("headmarks.doc");
        ASSERT_EQ(WriteDoc(*doc, out), 0);
        auto back = ReadDoc(out);
        EXPECT_EQ(CountBookmarks(*back), CountBookmarks(*doc));
        // The count alone does not show where the bookmarks stand, so the complete models are
        // compared as well, except for the styles.
        EXPECT_EQ(WithoutStyles(model_dump::DumpModel(*back)), WithoutStyles(model_dump::DumpModel(*doc)));
    }
}

namespace {

// The floating shapes of the document in the order of their anchors.
std::vector<model::TShape*> AnchoredShapes(const model::TDoc& doc) {
    // An anchor whose shape cannot be found gives a null entry, so the place in the list still
    // matches the anchor's place in the text.
    std::vector<model::TShape*> shapes;
    for (int p = 0; p < doc.ParagraphCount(); ++p)
        model::ForEachParagraphTag(*doc.Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            const model::TField* field = type == model::TagType::ObjectStart ? model::FieldFromHandle(value) : nullptr;
            if (field && field->kind == model::FieldKind::ShapeAnchor)
                shapes.push_back(model::LookupModelObjectAs<model::TShape>(field->shape, model::ModelObjectKind::Shape));
            return true;
        });
    return shapes;
}

}  // namespace

// The drawing lists floating shapes from the lowest to the highest whatever their anchors' order,
// with a tight shape's own wrap polygon; a floating horizontal line stays one.
TEST_F(WordWrite, FloatingShapesKeepTheirStackingWrapPolygonsAndRules) {
    const std::string picture = std::string("{\\sp{\\sn pib}{\\sv {\\pict\\pngblip ") + kTinyPng + "}}}";
    // The first anchor has the higher shape and the second the lower one, so the order in the text
    // and the order of the drawing are opposite. Only the first has tight wrapping and a polygon.
    // Of the four points in the RTF the last repeats the first, and the model keeps three.
    auto doc = RtfDoc("{\\rtf1\\ansi a{\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright400\\shpbottom500\\shpwr4\\shpz1"
                      "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pWrapPolygonVertices}{\\sv 8;4;(0,0);(21600,0);(10800,-300);(0,0)}}" +
                      picture + "}}b{\\shp{\\*\\shpinst\\shpleft600\\shptop200\\shpright900\\shpbottom500\\shpwr2\\shpz0"
                      "{\\sp{\\sn shapeType}{\\sv 75}}" + picture + "}}c\\par}");
    std::vector<model::TShape*> shapes = AnchoredShapes(*doc);
    ASSERT_EQ(shapes.size(), 2u);
    ASSERT_TRUE(shapes[0] && shapes[1]);
    ASSERT_EQ(shapes[0]->Props().wrapPolygon.size(), 3u);
    ASSERT_GT(shapes[0]->Props().zOrder, shapes[1]->Props().zOrder);
    // The second shape becomes a horizontal line only after loading. It needs its flag, the
    // defaults for lines, a fill colour and a graphic made from that colour.
    model::TShapeProps& rule = shapes[1]->Props();
    rule.SetProp(model::spHorizRule, 1);
    model::SetDefaultHorizontalLineProps(rule);
    rule.SetProp(model::spFillColor, 0x0000FF);
    ASSERT_TRUE(shapes[1]->MakeSolidColorGraphic());

    const std::string out = temp.File("floating2.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    auto back = ReadDoc(out);
    const std::vector<model::TShape*> again = AnchoredShapes(*back);
    ASSERT_EQ(again.size(), 2u);
    ASSERT_TRUE(again[0] && again[1]);
    // The absolute numbers of the stacking order may change; what must hold is which of the two
    // lies above the other.
    EXPECT_GT(again[0]->Props().zOrder, again[1]->Props().zOrder);
    EXPECT_EQ(again[0]->Props().wrapMode, model::wmTight);
    const std::vector<POINT>& polygon = again[0]->Props().wrapPolygon;
    ASSERT_EQ(polygon.size(), 3u);
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        EXPECT_EQ(polygon[i].x, shapes[0]->Props().wrapPolygon[i].x) << i;
        EXPECT_EQ(polygon[i].y, shapes[0]->Props().wrapPolygon[i].y) << i;
    }
    EXPECT_TRUE(again[1]->IsHorizontalRule());
    EXPECT_EQ(again[1]->Props().wrapMode, model::wmSquare);
    EXPECT_EQ(again[1]->Props().GetProp(model::spFillColor), 0x0000FF);
    // The shape had no polygon of its own, so none may be made up for it on the way through the
    // file.
    EXPECT_TRUE(again[1]->Props().wrapPolygon.empty());
}

namespace {

// The operands that follow every occurrence of a sprm code in the bytes (the first count bytes
// after the code).
std::vector<std::string> SprmOperands(const std::string& bytes, std::uint16_t code, std::size_t count) {
    std::vector<std::string> found;
    // The code is stored with its low byte first: 0x2407 is searched for as 07 24.
    const std::string key{static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
    // This is a plain search for the two bytes and does not follow the structure of the property
    // lists, so it is meant for small files in which the code has no other reason to occur.
    // Matches too close to the end for all operand bytes are left out.
    for (std::size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1))
        if (at + 2 + count <= bytes.size())
            found.push_back(bytes.substr(at + 2, count));
    return found;
}

}  // namespace

// A note's reference mark carries the writer's reference style of its kind (sprmCIstd first in
// its CHPX), so other programs show it in the reference format; our own reader still reads the
// notes back.
TEST_F(WordWrite, NoteNumbersCarryTheirReferenceStyle) {
    // One footnote and one endnote, each with its mark in the text and again at the start of the
    // note. The marks are raised directly in the RTF, and the style has to be written in addition
    // to that.
    auto doc = RtfDoc("{\\rtf1\\ansi a{\\super\\chftn}{\\footnote \\pard{\\super\\chftn} foot}"
                      " b{\\super\\chftn}{\\footnote\\ftnalt \\pard{\\super\\chftn} end} c\\par}");
    const std::string out = temp.File("notes.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    const std::string word = StreamBytes(out, u"WordDocument");
    // Footnote Reference is style 11, Endnote Reference style 12; the block stores the length
    // byte before the CHPX, whose first sprm is the style.
    const auto styled = [&](int istd) {
        // Searches for the style's sprm, 0x4A30, followed by the style number in 2 bytes, low byte
        // first.
        return word.find(std::string("\x30\x4A", 2) + static_cast<char>(istd) + '\0') != std::string::npos;
    };
    EXPECT_TRUE(styled(11));
    EXPECT_TRUE(styled(12));
    // The notes read back in their own stories.
    auto back = ReadDoc(out);
    // The first string collects the footnotes and the second the endnotes; the comparison used as
    // an index is 0 or 1. A note read into the wrong story would therefore be missing from its
    // string.
    std::string stories[2];
    for (int p = 0; p < back->ParagraphCount(); ++p) {
        const int story = back->GetStoryOfParagraph(p);
        if (story == model::Story::Footnotes || story == model::Story::Endnotes)
            stories[story == model::Story::Endnotes] += std::string(back->Paragraph(p)->PlainText().View());
    }
    EXPECT_NE(stories[0].find("foot"), std::string::npos);
    EXPECT_NE(stories[1].find("end"), std::string::npos);
}

namespace {

// The CHPX (its grpprl) of the character at file position fc, from the CHPX pages the bin table
// of "1Table" lists; empty when no run covers it.
std::string ChpxAt(const std::string& word, const std::string& table, std::uint32_t fc) {
    const std::string plc = table.substr(At32(word, 0xFA), At32(word, 0xFE));
    // For n pages the list has n + 1 limits and n page numbers of 4 bytes each, 8n + 4 bytes in
    // all, so the size less 4 and divided by 8 gives n.
    const std::size_t pages = (plc.size() - 4) / 8;
    for (std::size_t i = 0; i < pages; ++i) {
        // The page numbers stand behind all the limits. Every page is looked at in turn, and the
        // limits inside it decide; those of the list itself are not used.
        const std::string fkp = word.substr(At32(plc, 4 * (pages + 1) + 4 * i) * 512, 512);
        const std::size_t runs = static_cast<std::uint8_t>(fkp[511]);
        for (std::size_t r = 0; r < runs; ++r) {
            // A run covers its start but not its end, so a position on a boundary belongs to the
            // later run.
            if (fc < At32(fkp, 4 * r) || fc >= At32(fkp, 4 * (r + 1)))
                continue;
            // One byte for each run follows the limits and gives half the offset of the run's
            // block in the page. With 3 runs these bytes are at 16 to 18. The value 0 means that
            // the run has no properties, and otherwise the block begins with its length.
            const std::size_t at = 2 * static_cast<std::uint8_t>(fkp[4 * (runs + 1) + r]);
            return at ? fkp.substr(at + 1, static_cast<std::uint8_t>(fkp[at])) : std::string();
        }
    }
    return {};
}

}  // namespace

// The automatic number at the start of a note's text carries its kind's reference style, as
// the reference in the text does, and keeps its own look against the style's: the number of
// this file is not raised, while the style raises it.
TEST_F(WordWrite, TheNumberInANotesTextCarriesTheReferenceStyle) {
    std::unique_ptr<model::TDoc> doc = ReadCorpusFile("doc/poi/footnote.doc");
    if (!doc)
        GTEST_SKIP() << "no corpus";
    // Raises the reference style, so that it differs from the number in this file. Only then does
    // the number need a property that sets it back, which the last check looks for.
    doc->footnoteReferenceFormat[C::VertAlign] = 1;
    const std::string out = temp.File("note-number.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    const WrittenText text = TextOf(out);
    const std::uint32_t ccpText = At32(text.word, 0x4C);
    const bool eightBit = text.pieceFc & 0x40000000u;
    // The footnote story follows the main text; its first character is the number (0x02).
    ASSERT_EQ(text.bytes.at(eightBit ? ccpText : 2 * ccpText), '\x02');
    // The place in the file is the start of the text at 1536 plus the characters of the main text,
    // each taking one byte or two depending on the form of the text.
    const std::string chpx = ChpxAt(text.word, text.table, 1536 + ccpText * (eightBit ? 1 : 2));
    // The style has to come first: a reader that applies the properties in order would otherwise
    // let the style override the number's own ones.
    EXPECT_EQ(chpx.substr(0, 4), std::string("\x30\x4A\x0B\x00", 4)) << "sprmCIstd 11 first";
    EXPECT_NE(chpx.find(std::string("\x48\x2A\x00", 3)), std::string::npos) << "sprmCIss 0: not raised";
}

// A drop cap's letter is a paragraph of its own that takes the paragraph's page break; the text
// after it does not break the page again (a reader honouring both would leave the letter alone
// on a page), and our reader breaks the page once.
TEST_F(WordWrite, ADropCapParagraphBreaksThePageOnce) {
    auto doc = RtfDoc("{\\rtf1\\ansi Before\\par\\pard\\pagebb\\dropcapli3\\dropcapt1 W\\par"
                      "\\pard\\pagebb ord goes on\\par}");
    // Makes sure that the letter was recognised as a drop cap when it was loaded, as the rule
    // tested here depends on that.
    ASSERT_TRUE(doc->Paragraph(1)->flags & model::ParFlag::DropCap);
    const std::string out = temp.File("drop-cap.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    const std::string word = StreamBytes(out, u"WordDocument");
    int breaks = 0;
    // Counts only the operands that switch the page break on; one that switches it off would not
    // break the page and is no fault.
    for (const std::string& operand : SprmOperands(word, 0x2407, 1))
        breaks += operand == "\x01";
    EXPECT_EQ(breaks, 1);
    // The drop cap's own sprm must be there once, for the letter and not for the text after it.
    EXPECT_EQ(SprmOperands(word, 0x442C, 2).size(), 1u) << "one paragraph is the drop cap";
    // Read back, the page starts once, before the paragraph with the drop cap.
    auto back = ReadDoc(out);
    // Counted in the model that the reader makes, which may join the letter and its text, so the
    // test looks at the number of breaks and not at the paragraph.
    int pageBreaks = 0;
    for (int p = 0; p < back->ParagraphCount(); ++p)
        pageBreaks += model::GetParFormatAttr(back->Paragraph(p)->format, model::ParAttr::PageBreakBefore) == 1;
    EXPECT_EQ(pageBreaks, 1);
}

// Every row of a table gives the table's indent, the smallest over its rows (sprmTWidthIndent);
// shaded cells get their nearest colour index too (sprmTDefTableShd80) while the exact colour
// still reads back.
TEST_F(WordWrite, TableRowsGiveTheTableIndentAndIndexedShading) {
    auto doc = RtfDoc("{\\rtf1\\ansi{\\colortbl;\\red255\\green255\\blue0;\\red1\\green2\\blue3;}"
                      "\\trowd\\trleft400\\trgaph108\\clcbpat1\\cellx2000\\cellx4000\\intbl a\\cell b\\cell\\row"
                      "\\trowd\\trleft-200\\trgaph108\\cellx2000\\clcbpat2\\cellx4000\\intbl c\\cell d\\cell\\row"
                      "\\pard after\\par}");
    // The indents of the two rows as the model has them, in the order of the rows. The second is
    // the smaller one and is what both rows are expected to state in the file.
    std::vector<std::int32_t> own;
    for (int p = 0; p < doc->ParagraphCount(); ++p)
        model::ForEachParagraphTag(*doc->Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (type == model::TagType::RowEnd)
                own.push_back(TableIndentOfRow(model::TableRowFromHandle(value)->record));
            return true;
        });
    ASSERT_EQ(own.size(), 2u);
    // The test would show nothing if both rows had the same indent or if the smallest stood in the
    // first row, since a writer that took the first row's value would pass.
    ASSERT_LT(own[1], own[0]);
    const std::string out = temp.File("table.doc");
    ASSERT_EQ(WriteDoc(*doc, out), 0);
    const std::string word = StreamBytes(out, u"WordDocument");
    const auto indents = SprmOperands(word, 0xF661, 3);
    ASSERT_EQ(indents.size(), 2u);
    for (const std::string& operand : indents) {
        EXPECT_EQ(operand[0], 3);  // twips
        // Read as a signed number, because the row starts to the left of the margin and its indent
        // is negative.
        EXPECT_EQ(static_cast<std::int16_t>(At16(operand, 1)), own[1]);
    }
    // Yellow is index 7 in the first row's first cell; RGB 1,2,3 nearest black (1) in the second
    // row's second cell, after an unshaded one.
    const auto shading = SprmOperands(word, 0xD609, 5);
    // The operand is a length byte and 2 bytes for each cell, with the index of the background
    // starting at bit 5. Yellow is 7 × 32 = 0xE0, and black 1 × 32 = 0x20.
    ASSERT_EQ(shading.size(), 2u);
    // The first row stops after its last shaded cell, so the length is 2 and only three bytes
    // belong to it; the other two of the five read are whatever follows. In the second row the
    // unshaded first cell has to be written as zeros to keep the place of the second.
    EXPECT_EQ(shading[0].substr(0, 3), std::string("\x02\xE0\x00", 3));
    EXPECT_EQ(shading[1], std::string("\x04\x00\x00\x20\x00", 5));
    auto back = ReadDoc(out);
    std::vector<COLORREF> colours;
    for (int p = 0; p < back->ParagraphCount(); ++p)
        model::ForEachParagraphTag(*back->Paragraph(p), [&](int, int, int type, std::uint32_t value) {
            if (type == model::TagType::RowEnd)
                for (const model::TableRowRecord& row = model::TableRowFromHandle(value)->record;
                     const model::TableCell& cell : std::span(row.cells, static_cast<std::size_t>(row.cellCount)))
                    if (cell.shading != model::kAutoColor)
                        colours.push_back(cell.shading);
            return true;
        });
    // The exact colours come back, not the nearest standard ones, so the reader took them from the
    // fuller form and not from the indexed one.
    EXPECT_EQ(colours, (std::vector<COLORREF>{RGB(255, 255, 0), RGB(1, 2, 3)}));
}

// The text of the main story's paragraphs that hold any, each character after the font, bold
// and size in force at it where they change; paragraph, cell and row marks are left out.
std::vector<std::string> VisibleFormats(model::TDoc& doc) {
    // Unlike FormattedText, this leaves out empty paragraphs and the format of marks, since it is
    // also used on files converted by another program, which may treat these differently.
    std::vector<std::string> lines;
    for (int p = 0; p < doc.ParagraphCount(); ++p) {
        if (doc.GetStoryOfParagraph(p) != model::Story::Main)
            continue;
        const std::u16string& wide = doc.Paragraph(p)->WideText();
        std::string line, last;
        for (std::size_t k = 0; k < wide.size(); ++k) {
            // Skipped before the format is read, so a mark whose format differs from the text does
            // not start a new group.
            if (wide[k] == model::CharCode::ParagraphEnd || wide[k] == model::CharCode::CellEnd ||
                wide[k] == model::CharCode::RowEnd)
                continue;
            model::CharFormat f;  // the format after a character is its own
            doc.GetCharAttrsInParagraph(p, static_cast<int>(k) + 1, f);
            const std::string format = "{" + WideToUtf8(model::FontManager->DocFont(f[C::Font]).name) + " b" +
                                       std::to_string(f[C::Bold]) + " s" + std::to_string(f[C::Size]) + "}";
            // Both strings start empty for each paragraph, so every line begins with a group and
            // can be compared without the lines before it.
            if (format != last)
                line += format;
            last = format;
            line += WideToUtf8(std::u16string(1, wide[k]));
        }
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// The paragraph before a table keeps its fonts, sizes and bold, in our reader and in LibreOffice,
// which shows such a paragraph's text in the wrong format when its mark has a format of its own.
// An empty paragraph there keeps its mark's format.
TEST_F(WordWrite, TheParagraphBeforeATableKeepsItsFormatting) {
    // The four cases differ in how the mark's format relates to the text: the same throughout,
    // different from the last run, the same as the last run only, and a mark without text. The
    // last one must stay at the end, as the checks of the empty paragraph's size take the last
    // copy.
    const char* const kHeadings[] = {
        "\\pard\\f1\\fs36\\b Heading before\\par",                   // one format, the mark's too
        "\\pard plain {\\f1\\fs36\\b Heading} before\\f1\\b\\par",  // the mark in another format
        "\\pard plain \\f1\\fs36\\b Heading before\\par",             // the mark in the last run's
        "\\pard\\f1\\fs72\\b\\par",                                  // an empty paragraph
    };
    // The copies and the expected formats are kept beyond the loop and belong together by their
    // index, so that the conversion below can handle all files in one call.
    std::vector<std::string> copies;
    std::vector<std::vector<std::string>> expected;
    for (const char* heading : kHeadings) {
        SCOPED_TRACE(heading);
        auto doc = RtfDoc(std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}") + heading +
                          "\\trowd\\cellx2000\\cellx4000\\pard\\intbl\\plain a\\cell b\\cell\\row"
                          "\\trowd\\cellx2000\\cellx4000\\pard\\intbl\\plain c\\cell d\\cell\\row"
                          "\\pard\\plain after\\par}");
        copies.push_back(temp.File("before" + std::to_string(copies.size()) + ".doc"));
        ASSERT_EQ(WriteDoc(*doc, copies.back()), 0);
        expected.push_back(VisibleFormats(*doc));
        EXPECT_EQ(VisibleFormats(*ReadDoc(copies.back())), expected.back());
    }
    // The size at offset 1 of the first paragraph, which is the position after its mark and so
    // gives the mark's own format. For the empty paragraph that is the only format there is.
    const auto emptyMarkSize = [](model::TDoc& doc) {
        model::CharFormat f;
        doc.GetCharAttrsInParagraph(0, 1, f);
        return f[C::Size];
    };
    // VisibleFormats leaves empty paragraphs out, so the size of the empty one, 72, is checked
    // here by itself.
    EXPECT_EQ(emptyMarkSize(*ReadDoc(copies.back())), 72);
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice is not installed";
    // LibreOffice's RTF of each copy, read by our RTF reader, shows what LibreOffice made of it.
    ASSERT_TRUE(testing_support::ConvertWithLibreOffice(copies, "rtf", temp.File("out")));
    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(kHeadings[i]);
        const std::string converted = temp.File("out/before" + std::to_string(i) + ".rtf");
        ASSERT_TRUE(std::filesystem::exists(converted));
        // Reads the converted file with the RTF reader. The comparison is with the formats of the
        // original document, not with those of the copy read back.
        auto seen = RtfDoc(testing_support::ReadFile(converted));
        EXPECT_EQ(VisibleFormats(*seen), expected[i]);
        // Only the last copy starts with an empty paragraph; in the others the first paragraph has
        // text, and its size is already part of the comparison above.
        if (i + 1 == copies.size())
            EXPECT_EQ(emptyMarkSize(*seen), 72);
    }
}
