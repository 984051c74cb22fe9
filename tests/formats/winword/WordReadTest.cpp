// The Word binary reader's frame: streams and FIB of both generations, the DOP buffer, the
// encrypted refusal, the properties-only stop, the progress maximum, the shared corpus through
// the open flow, and damaged files that must fail cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../files/FileFlowTestSupport.h"
#include "../../files/RtfTestSupport.h"
#include "WordTestSupport.h"
#include "files/DocOpen.h"
#include "formats/winword/WordRead.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "platform/Storage.h"
#include "platform/testing/Testing.h"

using namespace formats;
using namespace word_testing;
namespace fs = std::filesystem;

namespace {

// A storage that records the streams opened through it.
class RecordingStorage : public IStorage {
public:
    // The wrapper takes no reference of its own on the inner storage, so whoever holds that
    // reference must keep it until the wrapper is no longer used.
    explicit RecordingStorage(IStorage* inner) : inner_(inner) {}
    // The reference counts are the inner storage's. Release therefore does not delete the wrapper,
    // whose life is that of the unique_ptr in Direct.
    ULONG AddRef() override { return inner_->AddRef(); }
    ULONG Release() override { return inner_->Release(); }
    HRESULT CreateStream(const char16_t* name, DWORD mode, DWORD r1, DWORD r2, IStream** stream) override {
        return inner_->CreateStream(name, mode, r1, r2, stream);
    }
    HRESULT OpenStream(const char16_t* name, void* r1, DWORD mode, DWORD r2, IStream** stream) override {
        // The name is noted before the inner call, so a stream that turns out to be missing is
        // listed too, in the order of the requests.
        opened.push_back(WideToUtf8(name));
        return inner_->OpenStream(name, r1, mode, r2, stream);
    }
    // The caller gets the inner child storage unwrapped, so streams opened inside it do not show
    // up in the list.
    HRESULT OpenStorage(const char16_t* name, IStorage* priority, DWORD mode, void* exclude, DWORD reserved,
                        IStorage** storage) override {
        return inner_->OpenStorage(name, priority, mode, exclude, reserved, storage);
    }
    HRESULT EnumElements(DWORD r1, void* r2, DWORD r3, IEnumSTATSTG** elements) override {
        return inner_->EnumElements(r1, r2, r3, elements);
    }
    HRESULT Commit(DWORD flags) override { return inner_->Commit(flags); }
    HRESULT Stat(STATSTG* stat, DWORD flags) override { return inner_->Stat(stat, flags); }
    std::vector<std::string> opened;

private:
    IStorage* inner_;
};

// The main story's text, paragraphs joined by "|", without control codes.
std::string MainPlainText(const model::TDoc& doc) {
    std::string text;
    // GetStoryEnd is the story's last paragraph, not one past it. The bar goes before each
    // paragraph but the first, so "zero|" means that an empty paragraph follows "zero".
    for (int p = doc.GetStoryStart(model::Story::Main); p <= doc.GetStoryEnd(model::Story::Main); ++p) {
        const TMemory& plain = doc.Paragraph(p)->PlainText();
        if (p > doc.GetStoryStart(model::Story::Main))
            text += '|';
        for (int i = 0; i < plain.Size(); ++i)
            if (plain.Data()[i] >= 32)
                text += static_cast<char>(plain.Data()[i]);
    }
    return text;
}

// Keeps what the open flow reports to the progress bar, for the tests to look at afterwards.
// Maxima and positions go into separate lists, so which position belongs to which maximum is not
// recorded.
class ProgressFlow : public flow_testing::ScriptedFlow {
public:
    using ScriptedFlow::ScriptedFlow;
    void ShowProgress(const std::u16string&, std::int64_t maximum) override { maxima.push_back(maximum); }
    void SetProgress(std::int64_t position) override { positions.push_back(position); }
    std::vector<std::int64_t> maxima, positions;
};

// Offers two ways to read a file: ReadDirect calls the reader alone and keeps its context and the
// list of opened streams, while Open goes through the open flow with its messages and progress.
// The reader is registered for the life of each test.
class WordRead : public ::testing::Test {
protected:
    WordRead() : flow(temp.Path().string()) {
        fs::create_directories(temp.Path() / "tmp");
        RegisterWordReader();
    }
    // The registration lives outside the fixture, so it has to be undone here or it would still be
    // in force for tests that run later in the same process.
    ~WordRead() override { files::RegisterDocumentReader(files::DocFormat::Doc, nullptr); }

    // Reads a file straight through the reader, with the context kept for a look inside.
    struct Direct {
        model::TDoc doc{true};
        // Built from doc, so doc must stay declared before it.
        files::OpenContext open{doc, "", 0};
        // Holds the one reference that StgOpenStorage gives out; null when the file could not be
        // opened.
        IStorage* inner = nullptr;
        std::unique_ptr<RecordingStorage> storage;
        std::unique_ptr<WordReadContext> context;
        bool ok = false;
        // The context holds streams of the storage, so it goes first. Left to the members' own
        // destruction it would go after the body, when the inner storage has already been
        // released.
        ~Direct() {
            context.reset();
            if (inner)
                inner->Release();
        }
    };
    // The result is not null even on failure. If the storage cannot be opened, ok is false and
    // context is null, so a test must assert ok before it looks into the context.
    std::unique_ptr<Direct> ReadDirect(const std::string& path, bool propertiesOnly = false) {
        auto direct = std::make_unique<Direct>();
        EXPECT_EQ(StgOpenStorage(Utf8ToWide(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0,
                                 &direct->inner),
                  S_OK);
        if (!direct->inner)
            return direct;
        direct->storage = std::make_unique<RecordingStorage>(direct->inner);
        // The reader gets the wrapper instead of the inner storage, which is what makes its stream
        // requests visible to the tests.
        direct->open.wordStorage = direct->storage.get();
        direct->open.fileName = Utf8ToWide(path);
        // The switch has to be in the document before ReadWordDocument runs, as it decides how far
        // the read goes.
        direct->doc.SetSwitch(model::DocSwitch::PropertiesOnly, propertiesOnly);
        direct->context = std::make_unique<WordReadContext>(direct->open);
        direct->ok = ReadWordDocument(*direct->context);
        return direct;
    }
    // Opens the path that OpenableCopy returns, so messages of the flow name that path and not the
    // one passed in.
    bool Open(model::TDoc& doc, const std::string& path) {
        files::DocOpeningOptions options;
        options.fileName = Utf8ToWide(testing_support::OpenableCopy(temp, path));
        options.format = 7;
        return files::OpenDocument(doc, options);
    }

    // Must stay declared before flow, whose constructor is given this folder's path.
    testing_support::TempFolder temp;
    ProgressFlow flow;
    rtf_testing::FixedFonts fonts;
};

TEST_F(WordRead, TableStreamFollowsTheFibFlag) {
    // fWhichTblStm clear: "0Table" is read although "1Table" holds another piece table.
    WordFile file = Word97("zero\r");
    // Its piece table is a good one under the other name, so a reader that picked the wrong stream
    // would still succeed, and the text "first" would give it away.
    WordFile other = Word97("first\r", "1Table");
    file.streams["1Table"] = other.streams["1Table"];
    auto direct = ReadDirect(Write(temp, "zero.doc", file));
    ASSERT_TRUE(direct->ok);
    EXPECT_EQ(MainPlainText(direct->doc), "zero|");
    // The summary property sets come through the storage as streams of their own.
    EXPECT_EQ(direct->storage->opened,
              (std::vector<std::string>{"WordDocument", "0Table", "Data", "\x05SummaryInformation",
                                        "\x05" "DocumentSummaryInformation"}));

    // Now the stream not chosen holds three bytes of filler, too few to be of use if it were read.
    other.streams["0Table"] = std::string(3, 'x');
    direct = ReadDirect(Write(temp, "one.doc", other));
    ASSERT_TRUE(direct->ok);
    EXPECT_EQ(MainPlainText(direct->doc), "first|");
    // No "Data" stream: the tables are read all the same.
    EXPECT_EQ(direct->context->dataStream.stream, nullptr);

    // A missing table stream fails the read.
    WordFile missing = Word97("text\r");
    missing.streams.clear();
    // A usable piece table stands under the name the flag does not select, so the read fails for
    // want of "0Table" instead of falling back to "1Table".
    missing.streams["1Table"] = missing.Clx();
    EXPECT_FALSE(ReadDirect(Write(temp, "missing.doc", missing))->ok);
}

TEST_F(WordRead, DopIsCutTo500BytesAndZeroFilled) {
    for (const std::uint32_t length : {600u, 200u}) {
        SCOPED_TRACE(length);
        WordFile file = Word97("a\r");
        std::string& table = file.streams["0Table"];
        // The offset is taken before the filler is appended, so the settings lie behind the piece
        // table and leave it intact.
        const std::uint32_t at = static_cast<std::uint32_t>(table.size());
        table += std::string(length, '\x5A');
        file.Set32(0x192, at);
        file.Set32(0x196, length);
        auto direct = ReadDirect(Write(temp, "dop.doc", file));
        ASSERT_TRUE(direct->ok);
        const std::uint8_t* dop = direct->context->dop;
        // A length of 600 fills the buffer up to its last byte and the rest is dropped. With 200,
        // exactly 200 bytes carry the filler, and the last byte of the buffer must be 0.
        EXPECT_EQ(std::count(dop, dop + kDopSize, 0x5A), std::min<std::uint32_t>(length, kDopSize));
        EXPECT_EQ(dop[kDopSize - 1], length >= kDopSize ? 0x5A : 0);
    }
}

TEST_F(WordRead, PropertiesOnlyStopsBeforeTheText) {
    auto direct = ReadDirect(Write(temp, "props.doc", Word97("text\r")), true);
    ASSERT_TRUE(direct->ok);
    // Stopping early counts as success. The one paragraph is empty, and with no second one there
    // is no bar in the text either.
    EXPECT_EQ(direct->doc.ParagraphCount(), 1);
    EXPECT_EQ(MainPlainText(direct->doc), "");
}

// Each failure gives the open flow its reason, in the user's words.
TEST_F(WordRead, FibTablesOutsideTheirStreamFailCleanly) {
    const std::u16string tableOutside = u"a table of its Word text lies outside the stream that holds it";
    struct Row {
        const char* name;
        // Offset of an fc in the FIB; its lcb stands four bytes further on, and the loop below
        // sets both.
        int field;
        // The wrapping row adds 0xFFFFFFF0 and 0x20, which is 0x10 in 32 bits: a bounds check on
        // the 32-bit sum would take that range for one inside the stream.
        std::uint32_t fc, lcb;
        std::u16string reason;
    } rows[] = {
        {"style sheet past the end", 0xA2, 0, 0x10000, tableOutside},
        {"huge lcb", 0xFA, 8, 0xFFFFFFF0u, tableOutside},
        {"fc + lcb wraps 32 bits", 0x102, 0xFFFFFFF0u, 0x20, tableOutside},
        {"DOP past the end", 0x192, 0x7FFFFFFF, 10, u"its document settings lie outside the stream that holds them"},
        {"CLX past the end", 0x1A2, 12, 0x1000, tableOutside},
        {"CLX without its piece table", 0x1A2, 0, 4, u"its piece table is cut short"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh file, so the reason it gets can come from no other damage
        // than its own.
        WordFile file = Word97("text\r");
        file.Set32(row.field, row.fc);
        file.Set32(row.field + 4, row.lcb);
        const auto direct = ReadDirect(Write(temp, "bad.doc", file));
        EXPECT_FALSE(direct->ok);
        EXPECT_EQ(direct->open.refusal.kind, files::RefusalKind::Damaged);
        EXPECT_EQ(direct->open.refusal.detail, row.reason);
    }
    // Pieces whose text lies outside "WordDocument", and a main story far longer than the file.
    WordFile piece = Word97("text\r");
    std::string& clx = piece.streams["0Table"];
    // Offset 15 is the fc of the first piece, after 1 byte of type, 4 of length, two character
    // positions of 4 bytes and 2 bytes of flags. The bit 0x40000000 marks 8-bit text, whose offset
    // is half the remaining value: 0x3FFFFFF0 / 2 = 0x1FFFFFF8, far past the end of this small
    // file.
    clx.replace(15, 4, Le32(0x3FFFFFF0u | 0x40000000u));
    const auto outside = ReadDirect(Write(temp, "piece.doc", piece));
    EXPECT_FALSE(outside->ok);
    EXPECT_EQ(outside->open.refusal.detail, u"a range of its text lies past the end of the file");
    // Field instructions are not text, nested or not; marks past the depth limit read as text.
    auto fields = ReadDirect(Write(temp, "fields.doc", Word97("a\x13 REF x \x13 PAGE \x14" "9\x15\x14r\x15 b\x15\r")));
    ASSERT_TRUE(fields->ok);
    // The nested field's result "9" belongs to the outer field's instruction and goes with it,
    // while the outer result "r" stays. The last end mark closes no field and leaves nothing
    // visible. The literal is split before the 9 because "\x149" would be read as one escape.
    EXPECT_EQ(MainPlainText(fields->doc), "ar b|");
    WordFile longer = Word97("text\r");
    longer.Set32(0x4C, 0x7FFFFFFF);
    EXPECT_TRUE(ReadDirect(Write(temp, "long.doc", longer))->ok);  // the piece table bounds the text
    WordFile word6 = Word97("text\r");
    // The same file dressed as Word 6, with its text starting at kFibSize and the length of its
    // main story at 0x34. The excessive length that the Word 97 file above survives must fail the
    // read here.
    word6.Set16(0, kWord6Ident);
    word6.Set32(0x18, kFibSize);
    word6.Set32(0x34, 0x7FFFFFFF);
    EXPECT_FALSE(ReadDirect(Write(temp, "long6.doc", word6))->ok);
}

TEST_F(WordRead, Word6ReadsEveryTableFromWordDocument) {
    for (const char* name : {"doc6/poi/Word6.doc", "doc6/poi/Word6_sections.doc", "doc6/poi/52117.doc"}) {
        const std::string path = testing_support::CorpusPath(name);
        if (!fs::exists(path))
            GTEST_SKIP() << "no corpus";
        SCOPED_TRACE(name);
        auto direct = ReadDirect(path);
        ASSERT_TRUE(direct->ok);
        EXPECT_FALSE(direct->context->word97);
        // Equal pointers mean one stream object serves all three roles, which agrees with the
        // single open in the list below.
        EXPECT_EQ(direct->context->tableStream.stream, direct->context->wordStream.stream);
        EXPECT_EQ(direct->context->dataStream.stream, direct->context->wordStream.stream);
        EXPECT_EQ(direct->storage->opened, std::vector<std::string>{"WordDocument"});
    }
    // Reached just when the corpus is there, since the skip in the loop leaves the whole test.
    model::TDoc doc(true);
    ASSERT_TRUE(Open(doc, testing_support::CorpusPath("doc6/poi/Word6.doc")));
    EXPECT_EQ(MainPlainText(doc), "The quick brown fox jumps over the lazy dog");
}

// Refused with the reader's message, which names the password scheme.
TEST_F(WordRead, EncryptedFilesAreRefusedOnce) {
    const std::pair<const char*, const char*> files[] = {
        {"bad/poi/password_password_cryptoapi.doc", "Word 97-2003 RC4 CryptoAPI encryption"},
        {"bad/poi/password_tika_binaryrc4.doc", "Word 97-2003 RC4 encryption"},
        {"bad/poi/PasswordProtected.doc", "Word 97-2003 RC4 encryption"},
        {"bad/wv/95-password1.doc", "Word 6/95 XOR obfuscation"},
        {"bad/wv/97-password1.doc", "Word 97-2003 RC4 encryption"}};
    for (const auto& [name, scheme] : files) {
        const std::string path = testing_support::CorpusPath(name);
        if (!fs::exists(path))
            GTEST_SKIP() << "no corpus";
        SCOPED_TRACE(name);
        flow.messages.clear();
        auto direct = ReadDirect(path);
        EXPECT_FALSE(direct->ok);
        // Nothing past the FIB is read but, in a Word 97 file, the table stream's first bytes,
        // the unenciphered version of its encryption header that names the scheme.
        std::vector<std::string> streams = direct->storage->opened;
        // One table stream is tolerated, and just as the second of two. Any further stream leaves
        // the list longer than one name and fails the comparison.
        if (streams.size() == 2 && (streams[1] == "0Table" || streams[1] == "1Table"))
            streams.pop_back();
        EXPECT_EQ(streams, std::vector<std::string>{"WordDocument"});
        EXPECT_EQ(MainPlainText(direct->doc), "");
        // Lets go of the context and the storage before the same file is opened again through the
        // flow.
        direct.reset();
        // Through the open flow: the reader's message alone.
        flow.messages.clear();
        model::TDoc doc(true);
        EXPECT_FALSE(Open(doc, path));
        ASSERT_EQ(flow.messages.size(), 1u);
        // The message names the copy in the temporary folder's "corpus" directory, not the file in
        // the corpus itself.
        const std::string opened = (temp.Path() / "corpus" / fs::path(path).filename()).string();
        EXPECT_EQ(flow.messages[0], "Document \"" + opened +
                                        "\" cannot be opened because Quillora doesn't support MS Word encrypted "
                                        "documents.\n\nThe document is protected by a password (" +
                                        scheme + "), which this program cannot open.");
    }
}

TEST_F(WordRead, ProgressMaximumCountsTheStories) {
    flow.silent = false;
    // The file holds just these 4 characters, paragraph mark included. The other stories exist as
    // counts in the FIB, so the maximum must come from there and not from the text read.
    WordFile file = Word97("abc\r");
    file.Set32(0x50, 10);  // ccpFtn
    file.Set32(0x54, 20);  // ccpHdd
    file.Set32(0x5C, 40);  // ccpAtn: not counted
    file.Set32(0x60, 30);  // ccpEdn
    model::TDoc doc(true);
    ASSERT_TRUE(Open(doc, Write(temp, "progress.doc", file)));
    // The sum is 64; with the annotations it would be 104. The list is searched because other
    // steps of the open flow may report maxima of their own.
    EXPECT_NE(std::find(flow.maxima.begin(), flow.maxima.end(), 4 + 10 + 20 + 30), flow.maxima.end());
}

// A file saved whole holds its text in one piece: the bar still moves along its paragraphs.
TEST_F(WordRead, ProgressMovesAlongTheParagraphsOfOnePiece) {
    flow.silent = false;
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "paragraph\r";
    model::TDoc doc(true);
    ASSERT_TRUE(Open(doc, Write(temp, "paragraphs.doc", Word97(text))));
    // 300 paragraphs of 10 characters, marks included, make 3000: the bar counts characters, not
    // paragraphs.
    const std::int64_t total = static_cast<std::int64_t>(text.size());
    ASSERT_NE(std::find(flow.maxima.begin(), flow.maxima.end(), total), flow.maxima.end());
    std::vector<std::int64_t> inside;
    // Positions at 0 and at the total are left out, as a bar that jumps from start to end would
    // report those as well.
    for (const std::int64_t position : flow.positions)
        if (position > 0 && position < total)
            inside.push_back(position);
    // 50 steps for 300 paragraphs leave the reader free to report every few paragraphs instead of
    // each one.
    EXPECT_GE(inside.size(), 50u);
    EXPECT_TRUE(std::is_sorted(inside.begin(), inside.end()));
}

// Every Word file of the corpus opens through the open flow; every damaged Word file ends in a
// clean failure or a document, and the damaged files of our own table fail.
TEST_F(WordRead, CorpusOpensAndDamagedFilesFailCleanly) {
    std::ifstream manifest(testing_support::CorpusPath("MANIFEST.tsv"));
    if (!manifest)
        GTEST_SKIP() << "no corpus";
    std::string line;
    int opened = 0, damaged = 0;
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        // Columns used here: 0 is the path, 1 the format and 4 the expected outcome. Shorter rows
        // are passed over.
        if (fields.size() < 5 || (fields[1] != "doc" && fields[1] != "doc6"))
            continue;
        // A Word 95 file whose identifier (0xA699) the Word binary test does not accept.
        if (fields[0] == "doc6/poi/Bug51944.doc")
            continue;
        const std::string path = testing_support::CorpusPath(fields[0]);
        SCOPED_TRACE(fields[0]);
        model::TDoc doc(true);
        const bool ok = Open(doc, path);
        if (fields[4] == "loads") {
            EXPECT_TRUE(ok);
            // Counts the rows tried, whether or not they opened; a failure is reported by the line
            // above.
            ++opened;
        } else if (fields[4] == "no-crash") {
            // Nothing is asked of ok here: coming back from Open at all is what these rows test.
            ++damaged;
        }
    }
    // The lower bounds keep the test from passing on a manifest that yields few or no Word rows.
    EXPECT_GT(opened, 70);
    EXPECT_GT(damaged, 5);
    for (const fs::directory_entry& entry : fs::directory_iterator(testing_support::TestDataPath("winword/bad"))) {
        SCOPED_TRACE(entry.path().string());
        model::TDoc doc(true);
        EXPECT_FALSE(Open(doc, entry.path().string()));
    }
}

TEST_F(WordRead, CorpusTextComesFromThePieceTable) {
    const struct {
        const char* name;
        const char* start;
    } rows[] = {
        {"doc/poi/simple.doc", "This is a simple file created with Word 97-SR2."},
        {"doc/poi/SampleDoc.doc", "I am a test document|This is page 1"},
        {"doc6/poi/Word6.doc", "The quick brown fox"},
        {"doc/poi/hyperlink.doc", "Before text; Hyperlink text; after text"},
    };
    for (const auto& row : rows) {
        const std::string path = testing_support::CorpusPath(row.name);
        if (!fs::exists(path))
            GTEST_SKIP() << "no corpus";
        SCOPED_TRACE(row.name);
        model::TDoc doc(true);
        ASSERT_TRUE(Open(doc, path));
        // Searching backwards from position 0 can match at the very start alone, so this is a test
        // for a prefix.
        EXPECT_EQ(MainPlainText(doc).rfind(row.start, 0), 0u) << MainPlainText(doc);
        EXPECT_EQ(doc.documentFormat, files::DocFormat::Doc);
    }
}

// A PLC of n entries holds n + 1 character positions of 4 bytes, then the n entries. Its count is
// thus (size - 4) / (4 + entry size), and 0 for a buffer too short for one position.
TEST(WordPlc, CountsAndEntries) {
    EXPECT_EQ(PlcCount(0, 2), 0);
    EXPECT_EQ(PlcCount(3, 2), 0);
    EXPECT_EQ(PlcCount(4, 2), 0);
    // 27 bytes: (27 - 4) / 6 is 3, and the 5 bytes left over are ignored.
    EXPECT_EQ(PlcCount(4 + 6 * 3 + 5, 2), 3);  // truncated division
    // One entry: the positions 0 and 10, then the two bytes 0xAB 0xCD at offset 8.
    const WordBuffer plc{0, 0, 0, 0, 10, 0, 0, 0, 0xAB, 0xCD};
    EXPECT_EQ(PlcCp(plc, 1), 10);
    // Position 2 would take bytes 8 to 11, but the buffer ends after byte 9.
    EXPECT_EQ(PlcCp(plc, 2), 0);  // outside the buffer
    ASSERT_NE(PlcEntry(plc, 1, 2, 0), nullptr);
    EXPECT_EQ(*PlcEntry(plc, 1, 2, 0), 0xAB);
    // The arguments are count, entry size and index, so index 1 is past a count of one.
    EXPECT_EQ(PlcEntry(plc, 1, 2, 1), nullptr);
    // A count of 2 would mean three positions and move the first entry to offset 12, beyond the 10
    // bytes.
    EXPECT_EQ(PlcEntry(plc, 2, 2, 0), nullptr);  // a count larger than the buffer
}

}  // namespace
