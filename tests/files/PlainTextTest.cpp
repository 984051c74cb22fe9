// Plain text files: finding the encoding, the File Conversion question, reading the corpus's
// text files in every reader encoding, line ends, and writing text back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CorpusText.h"
#include "FileFlowTestSupport.h"
#include "RtfTestSupport.h"
#include "files/DocFormats.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/PlainText.h"
#include "model/CompoundFragment.h"
#include "platform/testing/Testing.h"

using namespace files;

namespace {

namespace fs = std::filesystem;

// Answers the File Conversion dialog from a queue (no answer: Cancel) and records the proposals.
class ConversionFlow : public flow_testing::ScriptedFlow {
public:
    using ScriptedFlow::ScriptedFlow;
    bool TextConversionDialog(model::TDoc&, TextConversionRecord& record) override {
        proposals.push_back(record.encoding);
        if (choices.empty())
            return false;
        const int choice = choices.front();
        choices.pop_front();
        if (choice < 0)
            return true;  // OK on the proposal
        record.encoding = choice;
        return true;
    }
    std::vector<int> proposals;
    std::deque<int> choices;
};

class PlainTextTest : public ::testing::Test {
protected:
    PlainTextTest() : flow(temp.Path().string()) {
        fs::create_directories(temp.Path() / "tmp");
        ForgetLastTextAnswer();
    }
    ~PlainTextTest() override { ForgetLastTextAnswer(); }

    bool Open(model::TDoc& doc, const std::string& path) {
        DocOpeningOptions options;
        options.fileName = Utf8ToWide(testing_support::OpenableCopy(temp, path));
        options.format = 7;
        options.complete = true;
        const bool ok = OpenDocument(doc, options);
        format = options.format;
        return ok;
    }
    std::string Save(model::TDoc& doc, const std::string& name, int encoding, int lineEnds) {
        doc.textEncoding = encoding;
        doc.lineBreaks = static_cast<std::uint8_t>(lineEnds);
        const std::string path = temp.File(name);
        EXPECT_EQ(SaveToFile(doc, Utf8ToWide(path)), 0);
        return testing_support::ReadFile(path);
    }

    testing_support::TempFolder temp;
    ConversionFlow flow;
    rtf_testing::FixedFonts fonts;
    int format = -1;
};

}  // namespace

TEST(PlainTextEncoding, Utf8TestIsBoundedAndAcceptsFourByteSequences) {
    struct Case {
        std::string bytes;
        bool atEnd;
        bool utf8;
        bool high;
    } cases[] = {
        {"plain", true, true, false},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", true, true, true},  // emoji: a four-byte lead
        {"caf\xE9 and", true, false, true},                  // 1252 e acute before ASCII
        {"end \xE2\x82", true, false, true},                 // cut off at the end of the file
        {"end \xE2\x82", false, true, true},                 // cut off at the end of the window
        {"\x80", true, false, true},
        {"\xC0\x80", true, false, true},                     // overlong
    };
    for (const Case& c : cases) {
        bool high = false;
        EXPECT_EQ(IsLooseUtf8(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), c.atEnd, high),
                  c.utf8)
            << c.bytes;
        EXPECT_EQ(high, c.high) << c.bytes;
    }
    // Decoding: pairs for four-byte sequences, U+FFFD for one bad byte, the old 3+3 halves kept.
    const std::string bytes = "a\xF0\x9F\x98\x80\x80" "bc\xED\xA0\xBD\xED\xB8\x80\xE2";
    EXPECT_EQ(DecodeText(0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
              u"a\U0001F600\uFFFDbc\U0001F600\uFFFD");
}

TEST(PlainTextEncoding, GuessScoresLettersAndPrefersTheSystemPageAmongEquals) {
    const std::string ascii = "The quick brown fox";
    const auto* data = reinterpret_cast<const std::uint8_t*>(ascii.data());
    // ASCII letters weigh nothing above the Cyrillic threshold but still count.
    EXPECT_EQ(ScoreCodePage(5, data, ascii.size()), 0);
    EXPECT_EQ(ScoreCodePage(6, reinterpret_cast<const std::uint8_t*>("eeee"), 4), 19310);
    EXPECT_EQ(ScoreCodePage(6, reinterpret_cast<const std::uint8_t*>("Ee12"), 4), 19310);
    EXPECT_EQ(ScoreCodePage(5, reinterpret_cast<const std::uint8_t*>("\xE0\xC0"), 2), 16380);
    EXPECT_EQ(ScoreCodePage(4, reinterpret_cast<const std::uint8_t*>("1234"), 4), 0);
    // Nothing scores: all equal, so the system's page (or 1252) is taken.
    EXPECT_EQ(GuessTextCodePage(reinterpret_cast<const std::uint8_t*>("1234"), 4), SystemTextEncoding());
}

// Every reader encoding of the corpus is found, asked about only where the bytes leave doubt,
// and reads as its reference text.
TEST_F(PlainTextTest, CorpusFilesReadInTheirEncodings) {
    const std::string root = testing_support::CorpusPath("txt/made/");
    if (!fs::exists(root))
        GTEST_SKIP() << "no corpus";
    struct Case {
        const char* file;
        int proposal;  // -2: no question
        int encoding;
        int lineEnds;
    } cases[] = {
        {"central-cp1250.txt", 4, 4, 0},
        {"cyrillic-cp1251.txt", 5, 5, 0},
        {"russian-cp1251.txt", 5, 5, 0},
        {"western-cp1252.txt", 6, 6, 0},
        {"greek-cp1253.txt", 7, 7, 0},
        {"turkish-cp1254.txt", 8, 8, 0},
        {"hebrew-cp1255.txt", 9, 9, 0},
        {"arabic-cp1256.txt", 10, 10, 0},
        {"baltic-cp1257.txt", 11, 11, 0},
        {"unicode-utf16le-bom.txt", 2, 2, 0},
        {"unicode-utf16be-bom.txt", 3, 3, 0},
        {"unicode-utf8-bom.txt", -2, 1, 0},
        {"unicode-utf8.txt", 0, 0, 0},
        {"russian-utf8.txt", 0, 0, 0},
        {"lineends-crlf.txt", -2, 0, 0},
        {"lineends-cr.txt", -2, 0, 1},
        {"lineends-lf.txt", -2, 0, 2},
        {"lineends-lfcr.txt", -2, 0, 3},
        {"lineends-mixed.txt", -2, 0, 0},
        {"long-line.txt", -2, 0, 0},
        {"empty.txt", -2, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        flow.proposals.clear();
        flow.choices = {-1};
        model::TDoc doc(true);
        ASSERT_TRUE(Open(doc, root + c.file));
        EXPECT_EQ(format, 6);
        if (c.proposal == -2)
            EXPECT_TRUE(flow.proposals.empty());
        else
            EXPECT_EQ(flow.proposals, std::vector<int>{c.proposal});
        EXPECT_EQ(doc.textEncoding, c.encoding);
        EXPECT_EQ(doc.lineBreaks, c.lineEnds);
        std::string expected = testing_support::ReadFile(root + c.file + ".expected.txt");
        if (expected.rfind("\xEF\xBB\xBF", 0) == 0)
            expected.erase(0, 3);
        if (expected.empty())
            expected = "\n";  // one empty paragraph
        EXPECT_EQ(corpus_text::DocumentText(doc), expected);
    }
}

// The answer is remembered for the file; Cancel fails the read without a message and forgets it.
TEST_F(PlainTextTest, ReopeningReusesTheAnswerAndCancelClearsIt) {
    const std::string path = temp.Write("note.txt", "na\xEFve caf\xE9\r\n");
    {
        model::TDoc doc(true);
        flow.choices = {8};
        ASSERT_TRUE(Open(doc, path));
        EXPECT_EQ(doc.textEncoding, 8);
    }
    {
        model::TDoc doc(true);
        ASSERT_TRUE(Open(doc, path));
        EXPECT_EQ(doc.textEncoding, 8);
        EXPECT_EQ(flow.proposals.size(), 1u);
    }
    ForgetLastTextAnswer();
    {
        model::TDoc doc(true);
        EXPECT_FALSE(Open(doc, path));  // no choice queued: Cancel
        EXPECT_TRUE(flow.messages.empty());
    }
    model::TDoc doc(true);
    EXPECT_FALSE(Open(doc, path));  // asked again: the cancelled answer was not kept
    EXPECT_EQ(flow.proposals.size(), 3u);
}

// Hidden loads (previews) and memory sources take the detected encoding without a question.
TEST_F(PlainTextTest, HiddenLoadsAskNothing) {
    const std::string bytes = "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0\r\n";
    DocOpeningOptions options;
    options.fileName = Utf8ToWide(temp.Write("ru.txt", bytes));
    options.withoutQuestions = true;
    model::TDoc hidden(true);
    ASSERT_TRUE(OpenDocument(hidden, options));
    model::TDoc memory(true);
    DocOpeningOptions fromMemory;
    fromMemory.source = OpenSource::Memory;
    fromMemory.format = 6;
    fromMemory.buffer = bytes.data();
    fromMemory.bufferSize = bytes.size();
    ASSERT_TRUE(OpenDocument(memory, fromMemory));
    EXPECT_TRUE(flow.proposals.empty());
    EXPECT_EQ(hidden.textEncoding, 5);
    EXPECT_EQ(memory.textEncoding, 5);
}

TEST_F(PlainTextTest, SpecialCharactersAndNul) {
    static constexpr char kBytes[] = "a\tb\x0B" "c\x0C" "d\x01" "e\x1F" "f\r\ng\0h";
    const std::string path = temp.Write("s.txt", std::string(kBytes, sizeof kBytes - 1));
    model::TDoc doc(true);
    ASSERT_TRUE(Open(doc, path));
    ASSERT_GE(doc.ParagraphCount(), 2);
    const std::u16string first = doc.Paragraph(0)->WideText();
    EXPECT_EQ(first, std::u16string(u"a\tb") + char16_t(model::CharCode::LineBreak) + u"c" +
                         char16_t(model::CharCode::PageBreak) + u"de" + char16_t(model::CharCode::OptionalHyphen) +
                         u"f" + char16_t(model::CharCode::ParagraphEnd));
    EXPECT_EQ(doc.Paragraph(1)->WideText().substr(0, 1), u"g");
    EXPECT_EQ(doc.Paragraph(1)->WideText().find(u'h'), std::u16string::npos);
}

// A long UTF-8 text whose ASCII runs go in whole reads every character once, across the reader's
// buffer refills, with the multi-byte characters, tabs and line ends between the runs in place.
TEST_F(PlainTextTest, LongUtf8TextReadsWholeAcrossBufferRefills) {
    const char* const pieces[] = {"caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\t", "plain words", "~{\\}"};
    std::string file;
    std::vector<std::string> lines;
    for (int line = 0; line < 4000; ++line) {
        std::string text;
        for (int i = 0; i <= line % 7; ++i)
            text += std::string(pieces[(line + i) % 6]) + std::string(static_cast<std::size_t>(line % 13), 'x');
        file += text + "\r\n";
        lines.push_back(text);
    }
    flow.choices = {-1};  // UTF-8, as proposed
    model::TDoc doc(true);
    ASSERT_TRUE(Open(doc, temp.Write("long.txt", file)));
    EXPECT_EQ(doc.textEncoding, 0);
    ASSERT_EQ(doc.ParagraphCount(), 4000);
    for (int i = 0; i < 4000; ++i) {
        ASSERT_EQ(doc.Paragraph(i)->WideText(),
                  Utf8ToWide(lines[static_cast<std::size_t>(i)]) + char16_t(model::CharCode::ParagraphEnd))
            << "line " << i;
    }
}

// Files in each encoding and line-end code come back as they were written.
TEST_F(PlainTextTest, WritingRoundTripsEncodingsAndLineEnds) {
    const std::string source = temp.Write("in.txt", "caf\xC3\xA9\tone\r\n\xE2\x82\xAC two \xF0\x9F\x98\x80\r\nthree");
    struct Case {
        int encoding;
        int lineEnds;
        std::string bytes;
    } cases[] = {
        {0, 2, "caf\xC3\xA9\tone\n\xE2\x82\xAC two \xF0\x9F\x98\x80\nthree"},
        {1, 0, "\xEF\xBB\xBF" "caf\xC3\xA9\tone\r\n\xE2\x82\xAC two \xF0\x9F\x98\x80\r\nthree"},
        {2, 1, std::string("\xFF\xFE" "c\0a\0f\0\xE9\0\t\0o\0n\0e\0\r\0\xAC\x20 \0t\0w\0o\0 \0\x3D\xD8\x00\xDE\r\0t\0h\0r\0e\0e\0", 48)},
        {3, 3, std::string("\xFE\xFF\0c\0a\0f\0\xE9\0\t\0o\0n\0e\0\n\0\r\x20\xAC\0 \0t\0w\0o\0 \xD8\x3D\xDE\x00\0\n\0\r\0t\0h\0r\0e\0e", 52)},
        {6, 0, "caf\xE9\tone\r\n\x80 two ?\r\nthree"},
        {5, 2, "caf?\tone\n\x88 two ?\nthree"},
    };
    flow.choices = {-1};
    model::TDoc doc(true);
    ASSERT_TRUE(Open(doc, source));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const std::string written = Save(doc, "out" + std::to_string(c.encoding) + ".txt", c.encoding, c.lineEnds);
        EXPECT_EQ(written, c.bytes);
        if (c.encoding > 3)
            continue;
        flow.choices = {-1};
        ForgetLastTextAnswer();
        model::TDoc again(true);
        ASSERT_TRUE(Open(again, temp.File("out" + std::to_string(c.encoding) + ".txt")));
        EXPECT_EQ(corpus_text::DocumentText(again), corpus_text::DocumentText(doc));
        EXPECT_EQ(again.lineBreaks, c.lineEnds);
    }
}

// A text file opened and saved unchanged comes back byte for byte, its last line end (or the
// lack of one) and its kind of line end included.
TEST_F(PlainTextTest, UnchangedFilesSaveByteForByte) {
    const std::string files[] = {
        "one\r\ntwo\r\n", "one\ntwo\n", "one\rtwo\r", "one\ntwo", "one\n\n", "one\r\n\r\ntwo\r\n\r\n",
        "\xEF\xBB\xBFone\r\n", "\n", "one",
    };
    int n = 0;
    for (const std::string& bytes : files) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        const std::string name = "same" + std::to_string(n++) + ".txt";
        flow.choices = {-1};
        ForgetLastTextAnswer();
        model::TDoc doc(true);
        ASSERT_TRUE(Open(doc, temp.Write(name, bytes)));
        EXPECT_EQ(Save(doc, "saved-" + name, doc.textEncoding, doc.lineBreaks), bytes);
    }
}

// Marks that are no text of their own, a note reference and an optional hyphen, leave no control
// character behind in a text file.
TEST_F(PlainTextTest, NoteMarksAndOptionalHyphensLeaveNoControlCharacters) {
    model::TDoc doc(true);
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\ansi Text\\chftn{\\footnote \\chftn  A note.}\\par pre\\-fix\\par}"));
    doc.documentFormat = model::DocFormat::PlainText;
    EXPECT_EQ(Save(doc, "marks.txt", 0, 2), "Text\nprefix");
}

// The bytes 1252 leaves undefined come back unchanged when saved in 1252.
TEST_F(PlainTextTest, UndefinedCp1252BytesSurviveARoundTrip) {
    const std::string path = testing_support::CorpusPath("txt/made/cp1252-undefined-bytes.txt");
    if (!fs::exists(path))
        GTEST_SKIP() << "no corpus";
    flow.choices = {6};
    model::TDoc doc(true);
    ASSERT_TRUE(Open(doc, path));
    EXPECT_EQ(Save(doc, "back.txt", 6, doc.lineBreaks), testing_support::ReadFile(path));
}

// Damaged text files load without reading past their data.
TEST_F(PlainTextTest, BadFilesLoad) {
    for (const char* name : {"txt-binary-garbage.txt", "txt-invalid-utf8.txt", "txt-utf16-odd-length.txt"}) {
        const std::string path = testing_support::CorpusPath(std::string("bad/made/") + name);
        if (!fs::exists(path))
            GTEST_SKIP() << "no corpus";
        for (int choice : {-1, 0, 2, 3, 6}) {
            flow.choices = {choice};
            ForgetLastTextAnswer();
            model::TDoc doc(true);
            EXPECT_TRUE(Open(doc, path)) << name << " " << choice;
        }
    }
}

namespace {

// The saving question with the "TxtEncoding" setting and the sample it is shown.
class SavingQuestionFlow : public flow_testing::ScriptedFlow {
public:
    using ScriptedFlow::ScriptedFlow;
    int TxtEncoding() override { return setting; }
    bool TextConversionDialog(model::TDoc&, TextConversionRecord& record) override {
        ++asked;
        mode = record.mode;
        proposedEncoding = record.encoding;
        proposedLineEnds = record.lineEnds;
        sample.assign(static_cast<const char16_t*>(record.sample), record.sampleSize / sizeof(char16_t));
        if (!answer)
            return false;
        record.encoding = 3;
        record.lineEnds = LineEnd::Cr;
        return true;
    }
    int setting = -1;
    bool answer = true;
    int asked = 0, mode = -1, proposedEncoding = -1, proposedLineEnds = -1;
    std::u16string sample;
};

}  // namespace

// With "TxtEncoding" -1 the question shows the text to be saved with the document's codes and
// OK stores the choice; Cancel leaves the document as it was; any other setting asks nothing.
TEST(PlainTextSavingQuestion, AsksOnlyWhenTheSettingSaysSoAndStoresTheChoice) {
    testing_support::TempFolder temp;
    SavingQuestionFlow flow(temp.Path().string());
    rtf_testing::FixedFonts fonts;
    model::TDoc doc(true);
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1 First line\\par Second line\\par Third\\par}"));
    doc.textEncoding = 6;
    doc.lineBreaks = LineEnd::Lf;

    model::TCompoundFragment selection;
    selection.SetSingleRange(0, 6, 1, 6);
    ASSERT_TRUE(ChooseTextEncoding(doc, &selection));
    EXPECT_EQ(flow.mode, 1);
    EXPECT_EQ(flow.proposedEncoding, 6);
    EXPECT_EQ(flow.proposedLineEnds, LineEnd::Lf);
    EXPECT_EQ(flow.sample, u"line\rSecond\r");
    EXPECT_EQ(doc.textEncoding, 3);
    EXPECT_EQ(doc.lineBreaks, LineEnd::Cr);

    ASSERT_TRUE(ChooseTextEncoding(doc, nullptr));
    EXPECT_EQ(flow.sample.substr(0, 23), u"First line\rSecond line\r");

    flow.answer = false;
    doc.textEncoding = 6;
    EXPECT_FALSE(ChooseTextEncoding(doc, nullptr));
    EXPECT_EQ(doc.textEncoding, 6);

    flow.setting = 7;
    flow.asked = 0;
    EXPECT_TRUE(ChooseTextEncoding(doc, nullptr));
    EXPECT_EQ(flow.asked, 0);
    EXPECT_EQ(doc.textEncoding, 6);

}

// The saving question's sample is the text the file will hold: a table's cells on one line
// joined by tabs, and the list labels before their items.
TEST(PlainTextSavingQuestion, TheSampleIsWhatTheFileHolds) {
    testing_support::TempFolder temp;
    SavingQuestionFlow flow(temp.Path().string());
    rtf_testing::FixedFonts fonts;
    model::TDoc doc(true);
    const std::string bullet = "{\\*\\pn\\pnlvlblt{\\pntxtb \\'b7}}";
    const std::string numbered = "{\\*\\pn\\pnlvl1\\pnstart1{\\pntxta )}}";
    ASSERT_TRUE(flow_testing::LoadRtf(doc, "{\\rtf1\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl A\\cell B\\cell C\\cell"
                                           "\\row\\pard" + bullet + "Dot\\par\\pard" + numbered + "One\\par\\pard" +
                                           numbered + "Two\\par\\pard End\\par}"));
    ASSERT_TRUE(ChooseTextEncoding(doc, nullptr));
    EXPECT_NE(flow.sample.find(u"A\tB\tC\r"), std::u16string::npos) << WideToUtf8(flow.sample);
    EXPECT_NE(flow.sample.find(u"Dot\r"), std::u16string::npos) << WideToUtf8(flow.sample);
    EXPECT_NE(flow.sample.find(u"\r1) One\r2) Two\r"), std::u16string::npos) << WideToUtf8(flow.sample);

    doc.documentFormat = model::DocFormat::PlainText;
    doc.textEncoding = TextEncoding::Utf8;
    doc.lineBreaks = LineEnd::Cr;
    const std::string path = temp.File("out.txt");
    ASSERT_EQ(SaveToFile(doc, Utf8ToWide(path)), 0);
    std::u16string written = Utf8ToWide(testing_support::ReadFile(path));
    while (!written.empty() && written.back() == u'\r')
        written.pop_back();
    std::u16string sample = flow.sample;
    while (!sample.empty() && sample.back() == u'\r')
        sample.pop_back();
    EXPECT_EQ(sample, written);
}
