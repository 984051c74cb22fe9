/*
 * Drives the output side of saving: bytes gathered in a shared buffer, the flushes that carry them
 * to a file or memory block, and the replacing save that keeps the old file unless the writer
 * succeeds. File tests pass a lambda as the writer to FileSave, which runs it on a temporary path,
 * and then read that path back. Other tests fill a SaveFrame by hand and check the colours, fonts,
 * progress and texts derived from it. Buffer size, cipher, error handler, progress sink and
 * charset lookup are program-wide settings, so a test that changes one puts it back before it
 * ends.
 */
#include "files/WriterBuffer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>

#include "files/Encrypt.h"
#include "files/RtfReader.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "platform/Files.h"
#include "platform/testing/Testing.h"

using namespace files;
using namespace model;

namespace {

// Fills the buffer through a replace of path and reports what was written when.
struct FileSave {
    // The members initialise in this order, and path is built from folder, so folder has to stay
    // first.
    testing_support::TempFolder folder;
    std::string path = folder.File("out.bin");
    TDoc doc{true};
    SaveFrame frame;
    // The frame keeps the address of this object's own doc, so a copy of a FileSave would still
    // point at the document of the one it was copied from.
    FileSave() { frame.document = &doc; }
    int Run(const FileWriter& writer) { return SaveToFileReplacing(Utf8ToWide(path), frame, writer); }
};

// The program's own cipher and envelope come back for the tests after these.
void RestoreDefaults() {
    // Called straight after the run and before any ASSERT on its result, because a failed ASSERT
    // leaves the test at once and would carry the small buffer or the test's cipher into the next
    // one.
    InstallEncryptedWriter();
    SetWriteErrorHandler(nullptr);
    SetOutputBufferSizeForTesting(kOutputBufferMinimum);
}

}  // namespace

TEST(WriterBuffer, FlushesOnlyWhenTheFreeSpaceIsExceeded) {
    FileSave save;
    std::int64_t writtenAfterFill = -1, writtenAfterOneMore = -1;
    const int result = save.Run([&](SaveFrame& frame) {
        SetOutputBufferSizeForTesting(16);
        // 10 of the 16 bytes are taken here, which leaves 6 free for the next call.
        WriteOutputBytes("0123456789", 10, frame);
        WriteOutputBytes("abcdef", 6, frame);  // exactly the free space
        writtenAfterFill = frame.written;
        WriteOutputChar('!', frame);  // one byte more: the 16 waiting bytes go first
        writtenAfterOneMore = frame.written;
        // The word goes out low byte first, so 0x0A0D arrives in the file as 0D 0A, a CR LF.
        WriteOutputWord(0x0A0D, frame);
        return 0;
    });
    RestoreDefaults();
    ASSERT_EQ(result, 0);
    EXPECT_EQ(writtenAfterFill, 0);
    EXPECT_EQ(writtenAfterOneMore, 16);
    EXPECT_EQ(testing_support::ReadFile(save.path), "0123456789abcdef!\r\n");
}

TEST(WriterBuffer, ABlockLargerThanTheBufferGrowsItToAnEvenSize) {
    FileSave save;
    const std::string big(101, 'x');
    std::size_t sizeAfter = 0;
    const int result = save.Run([&](SaveFrame& frame) {
        SetOutputBufferSizeForTesting(16);
        WriteOutputBytes("ab", 2, frame);
        // 101 bytes can't fit in 16, so the two waiting bytes are flushed first, which makes
        // written 2. The buffer then grows to 102, the next even size, and the whole block waits
        // in it.
        WriteOutputBytes(big.data(), big.size(), frame);
        sizeAfter = OutputBufferSize();
        EXPECT_EQ(frame.written, 2);
        EXPECT_EQ(frame.waiting, 101);
        return 0;
    });
    RestoreDefaults();
    ASSERT_EQ(result, 0);
    EXPECT_EQ(sizeAfter, 102u);
    EXPECT_EQ(testing_support::ReadFile(save.path), "ab" + big);
}

TEST(WriterBuffer, EncryptedOutputKeepsTheHeaderPlainOnTheFirstFlush) {
    FileSave save;
    save.frame.options.format = model::DocFormat::Encrypted;
    SetOutputCipher([](std::uint8_t* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] ^= 0xFF;
    });
    const std::string header(kEncryptedHeaderSize, 'H');
    const int result = save.Run([&](SaveFrame& frame) {
        WriteOutputText(header, frame);
        WriteOutputText("ab", frame);
        return 0;
    });
    RestoreDefaults();
    ASSERT_EQ(result, 0);
    EXPECT_EQ(testing_support::ReadFile(save.path), header + "\x9e\x9d");
}

TEST(WriterBuffer, MemoryOutputGoesToTheOptionsBlock) {
    TDoc doc(true);
    TMemory memory;
    SaveFrame frame;
    frame.document = &doc;
    frame.options.toMemory = true;
    frame.options.memory = &memory;
    // Set beforehand to show that writing text clears it.
    frame.pendingDelimiter = true;
    WriteOutputText("abc", frame);
    WriteOutputWord(0x0A0D, frame);
    EXPECT_EQ(memory.View(), "abc\r\n");
    EXPECT_FALSE(frame.pendingDelimiter);
    // Memory output doesn't wait in the buffer: nothing is flushed here, yet the block already
    // holds all five bytes.
    EXPECT_EQ(frame.waiting, 0);
}

TEST(WriterBuffer, AFailedWriteAsksAndCancelLeavesTheOldFileWhole) {
    FileSave save;
    testing_support::WriteFile(save.path, "old contents");
    std::string asked;
    int retries = 0;
    // True asks for another try and false gives up. The count goes 1, 2, 3, so the first two calls
    // return true and the third returns false, which ends the save with result 2.
    SetWriteErrorHandler([&](const std::string& message) {
        asked = message;
        return ++retries < 3;  // Retry twice, then Cancel
    });
    save.doc.fileName = u"letter.rtf";
    const int result = save.Run([&](SaveFrame& frame) {
        WriteOutputText("new", frame);
        frame.file = nullptr;  // the handle went bad under the writer
        // The three bytes of "new" are still waiting, so this flush has something to write and
        // runs into the missing handle.
        FlushOutputBuffer(frame);
        return 0;
    });
    RestoreDefaults();
    EXPECT_EQ(result, 2);
    EXPECT_EQ(retries, 3);
    // The file being written is named, not the document's own.
    EXPECT_EQ(asked.rfind("Error writing file \"" + save.path + "\".", 0), 0u) << asked;
    EXPECT_EQ(testing_support::ReadFile(save.path), "old contents");
}

// A full disk cuts a write short after some of its bytes; once space is free, Retry writes only
// the rest, so the saved file holds each byte once.
TEST(WriterBuffer, ARetryAfterAFullDiskWritesOnlyTheMissingBytes) {
    FileSave save;
    // Consecutive numbers make the text differ along its length, so a block written twice or left
    // out would show in the comparison.
    std::string text;
    for (int i = 0; text.size() < 200000; ++i)
        text += std::to_string(i) + ' ';
    // The file size limit stands in for the disk: a write crossing it stops there.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit full = old;
    // Only the soft limit is lowered. The hard one stays, so the handler can raise the soft limit
    // again without special rights.
    full.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    // By default SIGXFSZ ends the process when a write starts at the limit. Ignored, it lets the
    // write fail with an error that reaches the handler.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    int retries = 0;
    SetWriteErrorHandler([&](const std::string&) {
        setrlimit(RLIMIT_FSIZE, &old);  // the user frees some space
        // Only the first failure is retried; a second one would return false and cancel the save.
        return ++retries == 1;
    });
    const int result = save.Run([&](SaveFrame& frame) {
        WriteOutputBytes(text.data(), text.size(), frame);
        return 0;
    });
    // Repeated here in case the handler was never called, since the limit holds for the whole
    // process.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    RestoreDefaults();
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(result, 0);
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two strings of 200,000
    // characters.
    EXPECT_TRUE(testing_support::ReadFile(save.path) == text);
}

TEST(WriterBuffer, AWriterFailureOrExceptionKeepsTheOldFile) {
    const struct {
        const char* name;
        FileWriter writer;
    } cases[] = {
        {"failure result", [](SaveFrame& frame) { WriteOutputText("partial", frame); return 2; }},
        {"exception", [](SaveFrame& frame) -> int { WriteOutputText("partial", frame); throw std::runtime_error("x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new FileSave per case gives each its own folder and frame, so nothing written by the
        // first case can reach the second.
        FileSave save;
        testing_support::WriteFile(save.path, "old contents");
        EXPECT_EQ(save.Run(c.writer), 2);
        EXPECT_EQ(testing_support::ReadFile(save.path), "old contents");
    }
    // The counterpart of the cases above: with result 0 the old contents are replaced, so the kept
    // files were not just the effect of a save that never replaces.
    FileSave save;
    testing_support::WriteFile(save.path, "old contents");
    EXPECT_EQ(save.Run([](SaveFrame& frame) { WriteOutputText("new", frame); return 0; }), 0);
    EXPECT_EQ(testing_support::ReadFile(save.path), "new");
}

TEST(WriterBuffer, CollectsUsedFontsColoursAndListsOnce) {
    const std::string rtf = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                            "\\f3 a\\cf1 b\\cf2 c\\cf1\\ul\\ulc1 d\\highlight2 e\\par}";
    TDoc doc(true);
    OpenContext open(doc, rtf.data(), rtf.size());
    ASSERT_TRUE(ReadRtf(open));
    SaveFrame frame;
    frame.document = &doc;
    CollectUsedFontsAndColors(frame);
    const std::vector<std::uint32_t> expected = {kAutoColor, 0x0000FF, 0xFF0000};
    EXPECT_EQ(frame.colors, expected);
    EXPECT_TRUE(frame.IsFontUsed(doc.defaultCharFormat[CharSlot::Font]));
    EXPECT_EQ(frame.ColorNumber(0xFF0000), 2);
    // A colour that isn't in the list gets 0, the place of the automatic colour.
    EXPECT_EQ(frame.ColorNumber(0x123456), 0);
    EXPECT_FALSE(frame.eastAsianFonts);

    // The same frame is used again to show that collecting starts afresh: red and blue from the
    // first document must be gone.
    TDoc empty(true);
    frame.document = &empty;
    CollectUsedFontsAndColors(frame);
    EXPECT_EQ(frame.colors, std::vector<std::uint32_t>{kAutoColor});
}

TEST(WriterBuffer, ProgressMovesEvery256ParagraphsOfFileSaves) {
    struct Sink : SaveProgressSink {
        std::vector<int> positions;
        void ShowProgress(const std::string&, int) override {}
        void SetProgress(int position) override { positions.push_back(position); }
        void EndProgress(bool) override {}
    } sink;
    SetSaveProgressSink(&sink);
    TDoc doc(true);
    SaveFrame frame;
    frame.document = &doc;
    // Of these only 256 and 512 are multiples of 256, so they alone reach the sink.
    for (const int counter : {255, 256, 257, 512}) {
        frame.paragraphCounter = counter;
        UpdateSaveProgress(frame);
    }
    frame.options.toMemory = true;
    // 768 is a multiple of 256 as well, so only the memory option, and after it the silent option,
    // can keep it from the sink.
    frame.paragraphCounter = 768;
    UpdateSaveProgress(frame);
    frame.options.toMemory = false;
    frame.options.silent = true;
    UpdateSaveProgress(frame);
    // The sink is a local object, so the pointer to it must not outlive the test.
    SetSaveProgressSink(nullptr);
    EXPECT_EQ(sink.positions, (std::vector<int>{256, 512}));
}

TEST(WriterBuffer, ProgressTextsNameWhatIsWritten) {
    TDoc doc(true);
    doc.fileName = u"/home/a/report.rtf";
    SaveFrame frame;
    frame.document = &doc;
    frame.options.name = u"/home/a/backup.rtf";
    EXPECT_EQ(SaveProgressText(frame), "Saving document \"/home/a/report.rtf\" ...");
    frame.options.safeCopy = true;
    EXPECT_EQ(SaveProgressText(frame), "Creating a Safe Copy for \"/home/a/backup.rtf\" ...");
    // safeCopy is still set, so this also shows that backup takes precedence when both are on.
    frame.options.backup = true;
    EXPECT_EQ(SaveProgressText(frame), "Creating backup for \"/home/a/backup.rtf\" ...");
}

TEST(WriterBuffer, CharacterSetsOfFonts) {
    // Maps font numbers to character sets for this test: 6 gives 128 and so code page 932, 7 gives
    // 161 and so 1253. Font 5, with set 2, falls to 1252 like font 0.
    SetFontCharsetLookup([](std::int32_t font) { return font == 5 ? 2 : font == 6 ? 128 : font == 7 ? 161 : 0; });
    const struct {
        std::int32_t font;
        unsigned codePage;
    } cases[] = {{0, 1252}, {5, 1252}, {6, 932}, {7, 1253}};
    for (const auto& c : cases)
        EXPECT_EQ(CharsetToCodePage(c.font), c.codePage) << c.font;

    // A used Japanese font turns the East Asian flag on.
    TDoc doc(true);
    TMemory stream;
    // The font tag comes before the character it applies to, so the "x" is text in font 6.
    AppendParagraphTag(stream, CharSlot::Font, 6);
    stream.Append("x", 1);
    doc.Paragraph(0)->SetStream(stream.Data(), stream.Size());
    SaveFrame frame;
    frame.document = &doc;
    CollectUsedFontsAndColors(frame);
    // Removed only after the collection, which needs the lookup to learn that font 6 has character
    // set 128.
    SetFontCharsetLookup(nullptr);
    EXPECT_TRUE(frame.IsFontUsed(6));
    EXPECT_TRUE(frame.eastAsianFonts);
}
