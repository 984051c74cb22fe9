// Every damaged or hostile file of the corpus through the open flow with all the readers: it
// opens as the format it is, or it is refused with a reason of the kind it deserves. None opens
// as plain text unless it is text, where a later save would write text over the document.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../files/FileFlowTestSupport.h"
#include "../files/RtfTestSupport.h"
#include "files/DocOpen.h"
#include "files/DocSave.h"
#include "files/ReaderStyles.h"
#include "files/UnpackedZip.h"
#include "files/Zip.h"
#include "formats/WriReader.h"
#include "formats/docx/DocxReader.h"
#include "formats/odt/OdtReader.h"
#include "formats/winword/WordRead.h"
#include "formats/winword/WordWrite.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/testing/Testing.h"

namespace {

namespace fs = std::filesystem;
namespace DocFormat = model::DocFormat;

// What opening a file gives: a format it opened as, or the start of the refusal's sentence.
struct BadFileOutcome {
    // Stays -1 for a refusal. The corpus test looks at reason first and compares the format only
    // when reason is null, so a row needs one of the two, not both.
    int format = -1;
    const char* reason = nullptr;
};

// These stop where the detail of the single case begins. The corpus test looks for them right
// after the blank line of the message, so a change to the wording of a refusal has to be made here
// too.
constexpr const char* kBadDamaged = "The file is damaged: ";
constexpr const char* kBadEncrypted = "The document is protected by a password (";
constexpr const char* kBadTooLarge = "The document is too large to open: ";
constexpr const char* kBadTooDeep = "The document is nested too deeply: ";
constexpr const char* kBadVersion = "The file was written by a version this program cannot read: ";
constexpr const char* kBadNotADocument = "The file is not a document this program reads: ";

BadFileOutcome Opens(int format) { return {format, nullptr}; }
// The pointer is kept as it is, not copied, and the table lives as long as the program: pass a
// literal or one of the constants above, never the c_str() of a temporary string.
BadFileOutcome Refused(const char* reason) { return {-1, reason}; }

// The keys are the paths as the manifest spells them, with "bad/" in front. The test walks the
// manifest and looks each path up here, so a new file in the corpus needs its row, or the test
// fails and tells what the file did.
const std::map<std::string, BadFileOutcome>& BadFileOutcomes() {
    // Built once, at the first call. The test calls this function once for find() and again for
    // end(); the two iterators can be compared because both come from this one map.
    static const std::map<std::string, BadFileOutcome> table = {
        {"bad/made/doc-fib-bad-clx.doc", Refused(kBadDamaged)},
        {"bad/made/doc-fib-huge-ccptext.doc", Opens(DocFormat::Doc)},
        {"bad/made/doc-fib-nfib-100.doc", Refused(kBadVersion)},
        {"bad/made/doc-ole-no-worddocument.doc", Refused(kBadNotADocument)},
        {"bad/made/doc-png-signature.doc", Refused(kBadNotADocument)},
        {"bad/made/doc-truncated-512.doc", Refused(kBadDamaged)},
        {"bad/made/doc-truncated-half.doc", Refused(kBadDamaged)},
        // Empty files are empty text: nothing is lost by opening them so.
        {"bad/made/doc-zero-length.doc", Opens(DocFormat::PlainText)},
        {"bad/made/docx-bad-crc.docx", Opens(DocFormat::Docx)},
        {"bad/made/docx-billion-laughs.docx", Opens(DocFormat::Docx)},
        {"bad/made/docx-external-entity.docx", Opens(DocFormat::Docx)},
        {"bad/made/docx-inflate-20mb.docx", Refused(kBadTooLarge)},
        // Opened, the text before the cut could be saved over the whole document.
        {"bad/made/docx-malformed-xml.docx", Refused("The file is damaged: its document text (word/document.xml) is cut off.")},
        {"bad/made/docx-no-content-types.docx", Refused(kBadDamaged)},
        {"bad/made/docx-no-document-part.docx", Refused(kBadDamaged)},
        {"bad/made/docx-not-zip.docx", Opens(DocFormat::PlainText)},  // text named .docx
        {"bad/made/docx-path-traversal.docx", Opens(DocFormat::Docx)},
        {"bad/made/docx-truncated.docx", Refused(kBadDamaged)},
        {"bad/made/docx-zero-length.docx", Opens(DocFormat::PlainText)},
        {"bad/made/odt-billion-laughs.odt", Opens(DocFormat::Odt)},
        {"bad/made/odt-encrypted.odt", Refused(kBadEncrypted)},
        {"bad/made/odt-mimetype-newline.odt", Refused(kBadDamaged)},
        {"bad/made/odt-no-content.odt", Refused(kBadDamaged)},
        {"bad/made/odt-zero-length.odt", Opens(DocFormat::PlainText)},
        {"bad/made/rtf-bad-hex.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-deep-nesting.rtf", Refused(kBadTooDeep)},
        {"bad/made/rtf-extra-close.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-fonttbl-garbage.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-header-only.rtf", Opens(DocFormat::PlainText)},  // five bytes of text
        {"bad/made/rtf-huge-bin.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-huge-numbers.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-long-token.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-many-cells.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-nul-bytes.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-truncated.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-unbalanced-open.rtf", Opens(DocFormat::Rtf)},
        {"bad/made/rtf-utf16le.rtf", Opens(DocFormat::PlainText)},  // UTF-16 text of RTF source
        {"bad/made/rtf-zero-length.rtf", Opens(DocFormat::PlainText)},
        {"bad/made/txt-binary-garbage.txt", Opens(DocFormat::PlainText)},
        {"bad/made/txt-invalid-utf8.txt", Opens(DocFormat::PlainText)},
        {"bad/made/txt-utf16-odd-length.txt", Opens(DocFormat::PlainText)},
        {"bad/made/wri-129-bytes.wri", Refused(kBadNotADocument)},
        {"bad/made/wri-bad-pointers.wri", Refused(kBadDamaged)},
        {"bad/made/wri-truncated.wri", Refused(kBadDamaged)},
        {"bad/made/wri-zero-length.wri", Opens(DocFormat::PlainText)},
        {"bad/pandoc/image.rtf", Opens(DocFormat::Rtf)},
        {"bad/poi/bug53475-password-is-pass.docx", Refused(kBadEncrypted)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIFuzzer-6709287337197568.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIHWPFFuzzer-5074346559012864.doc", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIHWPFFuzzer-5418937293340672.doc", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIHWPFFuzzer-5440721166139392.doc", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIHWPFFuzzer-6610789829836800.doc", Opens(DocFormat::Doc)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-4791943399604224.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-5166796835258368.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-5313273089884160.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-5564805011079168.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-5569740188549120.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-6061520554164224.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-6442791109263360.docx", Refused(kBadDamaged)},
        {"bad/poi/clusterfuzz-testcase-minimized-POIXWPFFuzzer-6733884933668864.docx", Opens(DocFormat::Docx)},
        {"bad/poi/crash-517626e815e0afa9decd0ebb6d1dee63fb9907dd.docx", Refused(kBadDamaged)},
        {"bad/poi/ExternalEntityInText.docx", Opens(DocFormat::Docx)},  // the entity is dropped
        {"bad/poi/password_password_cryptoapi.doc", Refused(kBadEncrypted)},
        {"bad/poi/password_tika_binaryrc4.doc", Refused(kBadEncrypted)},
        {"bad/poi/PasswordProtected.doc", Refused(kBadEncrypted)},
        {"bad/poi/truncated62886.docx", Refused(kBadDamaged)},
        {"bad/poi/word2.doc", Refused(kBadVersion)},
        {"bad/poi/zero-length.docx", Opens(DocFormat::Docx)},
        {"bad/ucf/ucf-textEmphasise.odt", Refused("The file is damaged: its document text (content.xml) is cut off.")},
        {"bad/word-extractor/bad-xml.docx", Opens(DocFormat::Docx)},
        {"bad/word-extractor/badfile-01-bad-header.doc", Refused(kBadDamaged)},
        {"bad/wv/95-password1.doc", Refused(kBadEncrypted)},
        {"bad/wv/97-password1.doc", Refused(kBadEncrypted)},
    };
    // Handing out the static map by reference is sound, as it outlives the call. A copy would make
    // the find() and end() of two calls belong to different maps.
    return table;
}

// Opens files with the Word, DOCX, ODT and Write readers registered, in a temporary folder of its
// own. The registrations outlast the fixture object, so the destructor takes them out again. The
// scripted flow collects the messages a user would be shown, and the tests judge a refusal or a
// report by them.
class BadCorpus : public ::testing::Test {
protected:
    // The flow is given the folder's path, so folder must be constructed before it. The order of
    // the members below sees to that, not the order written here.
    BadCorpus() : flow(folder.Path().string()) {
        fs::create_directories(folder.Path() / "tmp");
        // Four readers, for the four formats the destructor lists. Nothing is registered for RTF
        // and plain text, though the table expects files to open as both. A reader added here has
        // to be added to the destructor's list as well.
        formats::RegisterWordReader();
        formats::RegisterDocxReader();
        formats::RegisterOdtReader();
        formats::RegisterWriReader();
    }
    ~BadCorpus() override {
        // A null reader takes the format's entry away, so a later test in the same program does
        // not start with readers it never registered.
        for (int format : {DocFormat::Doc, DocFormat::Docx, DocFormat::Odt, DocFormat::Write})
            files::RegisterDocumentReader(format, nullptr);
    }

    // The file opened as the user opens it (its format found from its bytes), after the flow's
    // earlier messages were cleared; its first paragraph must be the kept text.
    void OpenKeepingText(const std::string& path, model::TDoc& doc) {
        // The callers expect exactly one message afterwards. One left from an earlier file would
        // spoil that count.
        flow.messages.clear();
        files::DocOpeningOptions options;
        options.fileName = Utf8ToWide(path);
        options.format = 7;
        // A failed ASSERT returns from this helper only, not from the test that called it. That is
        // why the callers ask HasFatalFailure() before they go on.
        ASSERT_TRUE(files::OpenDocument(doc, options));
        // Ten characters are the length of "Kept text.", so whatever a reader may add after it in
        // the paragraph does not matter here.
        EXPECT_EQ(doc.Paragraph(0)->WideText().substr(0, 10), u"Kept text.");
    }

    // Declared first because flow's constructor uses its path. Members are destroyed in reverse
    // order, so the folder also goes last, after the flow that was given it.
    testing_support::TempFolder folder;
    flow_testing::ScriptedFlow flow;
    rtf_testing::FixedFonts fonts;
};

// The path is the first column of the tab-separated manifest. Rows of the other folders, such as
// "doc/" or "odt/", are passed over, and the order of the manifest is kept.
std::vector<std::string> BadCorpusFiles() {
    std::vector<std::string> paths;
    std::istringstream lines(testing_support::ReadFile(testing_support::CorpusPath("MANIFEST.tsv")));
    std::string line;
    // Drops the first line, the column headings, before the rows are read.
    std::getline(lines, line);
    // A row that begins "bad/wv/97-password1.doc" and a tab gives just that path, the key used in
    // the table. In a row without a tab find() gives npos, and substr then keeps the whole line.
    while (std::getline(lines, line))
        if (line.starts_with("bad/"))
            paths.push_back(line.substr(0, line.find('\t')));
    return paths;
}

TEST_F(BadCorpus, EachFileOpensAsItsFormatOrIsRefusedWithItsReason) {
    // Without the corpus the test counts as skipped instead of failed, so the program can still be
    // run where the files are not at hand.
    if (!fs::exists(testing_support::CorpusPath("MANIFEST.tsv")))
        GTEST_SKIP() << "no corpus";
    for (const std::string& name : BadCorpusFiles()) {
        SCOPED_TRACE(name);
        // Opening locks the file: a copy keeps other test programs reading the corpus free.
        const std::string copy = folder.File(fs::path(name).filename().string());
        // The copy keeps the file's name and extension but loses its folders, so files of one name
        // from two folders share a path. Without overwrite_existing, copy_file would throw at the
        // second of them.
        fs::copy_file(testing_support::CorpusPath(name), copy, fs::copy_options::overwrite_existing);
        flow.messages.clear();
        // A new document for each file: nothing of one file's text or styles can be taken for the
        // result of the next.
        model::TDoc doc(true);
        files::DocOpeningOptions options;
        options.fileName = Utf8ToWide(copy);
        // The field works both ways. This value goes in, and after a successful open it holds the
        // format found, which is what the row is compared with below.
        options.format = 7;
        const bool opened = files::OpenDocument(doc, options);
        const auto expected = BadFileOutcomes().find(name);
        // What happened, in words, for the failure output: the format if it opened, else the last
        // message, or a note that there was none. back() may be called only on a list that is not
        // empty, hence the middle case.
        const std::string got = opened ? "opens as format " + std::to_string(options.format)
                                       : flow.messages.empty() ? std::string("refused without a message")
                                                               : flow.messages.back();
        // Reported with what the file did, so the row can be written from the output. The walk
        // goes on, and one run names every file without a row, unless an assertion below ends it
        // sooner.
        if (expected == BadFileOutcomes().end()) {
            ADD_FAILURE() << "not in the table; " << got;
            continue;
        }
        // No reason means the row was made by Opens(). The format counts as much as the success: a
        // damaged .docx that opened as plain text would fail here.
        if (!expected->second.reason) {
            EXPECT_TRUE(opened) << got;
            EXPECT_EQ(options.format, expected->second.format);
            continue;
        }
        EXPECT_FALSE(opened);
        // Has to be an ASSERT, because messages[0] is read next and the list may be empty. It ends
        // the whole test, so the files after this one are not tried in that run.
        ASSERT_EQ(flow.messages.size(), 1u);
        // The message starts with a sentence on the file, then a blank line, then the reason. With
        // "\n\n" in the search, the reason must begin its paragraph, and words further on in it
        // cannot match by chance.
        EXPECT_NE(flow.messages[0].find("\n\n" + std::string(expected->second.reason)), std::string::npos)
            << flow.messages[0];
    }
}

// How a stream of a compound file is broken: its chain of sectors turned back to its first
// sector, or its size set far past what its chain holds.
enum class StreamBreak { Loop, Oversize };

// Breaks the named stream of the compound file held in bytes; false when there is none. Small
// files only: the FAT's sectors are all listed in the header.
bool BreakStream(std::string& bytes, std::u16string_view name, StreamBreak how) {
    // Numbers in a compound file are little-endian and may lie at any offset of the string. memcpy
    // avoids a misaligned read, but takes the bytes in the order of the machine, so this needs a
    // little-endian one.
    const auto u32 = [&bytes](std::size_t at) {
        std::uint32_t value;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    const auto put = [&bytes](std::size_t at, std::uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); };
    // Byte 30 of the header holds the sector size as a power of two: 9 gives 512 bytes, and so 128
    // four-byte entries in each sector of a table.
    const std::size_t sector = std::size_t{1} << static_cast<std::uint8_t>(bytes[30]);
    const std::size_t perSector = sector / 4;
    // The header takes up the room of one sector, so sector 0 starts one sector into the file.
    // With 512-byte sectors, sector 3 starts at 2048.
    const auto offset = [sector](std::uint32_t id) { return (std::size_t{id} + 1) * sector; };
    // Where the FAT keeps the number of the sector after id. The header lists the FAT's own
    // sectors from byte 76. With 128 entries a sector, id 200 is found through the second one
    // listed, at byte 80, in its entry 72, which is 288 bytes in.
    const auto fatEntry = [&](std::uint32_t id) { return offset(u32(76 + 4 * (id / perSector))) + 4 * (id % perSector); };
    // Follows a chain from its first sector until a reserved mark, such as the end of the chain,
    // and gives the ids in order. The table to follow is passed in, so one walk serves the FAT and
    // the mini FAT. The cap on the count ends the walk if the chain never does.
    const auto chain = [&](std::uint32_t start, const std::function<std::size_t(std::uint32_t)>& entry) {
        std::vector<std::uint32_t> ids;
        for (std::uint32_t id = start; id < 0xFFFFFFFAu && ids.size() < 100000; id = u32(entry(id)))
            ids.push_back(id);
        return ids;
    };
    // Byte 60 of the header names the first sector of the mini FAT, which is itself chained
    // through the ordinary FAT. In a file without one the list is empty, and at() in the next
    // function throws if it is asked for an entry.
    const std::vector<std::uint32_t> miniFat = chain(u32(60), fatEntry);
    const auto miniEntry = [&](std::uint32_t id) { return offset(miniFat.at(id / perSector)) + 4 * (id % perSector); };
    // Directory names are stored in UTF-16, so the name is compared as raw bytes, two for each
    // unit: "1Table" is 12 bytes.
    const std::string wanted(reinterpret_cast<const char*>(name.data()), name.size() * 2);
    // The directory starts at the sector named at byte 48 and may run over several sectors. Its
    // entries are 128 bytes each, four to a sector of 512, with the name at the start of the
    // entry.
    for (std::uint32_t directory : chain(u32(48), fatEntry))
        for (std::size_t entry = offset(directory); entry < offset(directory) + sector; entry += 128) {
            // The zero after the name makes it a match of the whole name: looking for "1Table"
            // does not stop at an entry whose name only begins so.
            if (bytes.compare(entry, wanted.size(), wanted) != 0 || bytes[entry + wanted.size()] != 0)
                continue;
            // The entry's first sector and its size in bytes. The size also decides which of the
            // two tables holds the chain, see below.
            const std::uint32_t start = u32(entry + 116), size = u32(entry + 120);
            if (how == StreamBreak::Oversize) {
                // Just under 2 GiB, so still positive as a signed 32-bit number. The chain is left
                // alone and ends long before this many bytes.
                put(entry + 120, 0x7FFFFF00u);
            } else {
                // Streams under 4 KiB live in the mini stream, with their own table of sectors.
                const std::function<std::size_t(std::uint32_t)> entryOf =
                    size < 4096 ? std::function<std::size_t(std::uint32_t)>(miniEntry) : fatEntry;
                // The stream must have at least one sector: back() and front() have nothing to
                // give for an empty chain.
                const std::vector<std::uint32_t> ids = chain(start, entryOf);
                // The last entry held the end mark and now names the first sector, so a chain 5,
                // 6, 7 goes on to 5 again and never ends. A chain of one sector points to itself.
                put(entryOf(ids.back()), ids.front());
            }
            return true;
        }
    return false;
}

// Damaged streams of Word files, package parts in UTF-16 and folders named as documents, each
// through the open flow as a user's open: the message names what is wrong, or the file opens.
TEST_F(BadCorpus, DamagedStreamsUtf16PartsAndFoldersAreToldOrRead) {
    // Needed only to make the sound .doc. The fixture's destructor takes out readers, not writers,
    // so the test removes this one itself once the file is saved.
    formats::RegisterWordWriter();
    model::TDoc source(true);
    ASSERT_TRUE(flow_testing::LoadRtf(source, "{\\rtf1\\ansi Some words of a Word file.\\par}"));
    const std::string word = folder.File("sound.doc");
    files::SaveOptions save;
    save.format = DocFormat::Doc;
    ASSERT_EQ(files::SaveDocument(source, save, Utf8ToWide(word)), files::SaveResult::Ok);
    files::RegisterDocumentWriter(DocFormat::Doc, nullptr);
    // Kept in memory as the pattern for the broken files. Each case damages its own copy, so no
    // file carries the damage of another.
    const std::string sound = testing_support::ReadFile(word);

    // EXPECT and not ASSERT, because a lambda that returns a value cannot leave through ASSERT's
    // plain return. Should the stream be missing, the failure is noted with the file's name.
    const auto broken = [&](const std::string& name, std::u16string_view stream, StreamBreak how) {
        std::string bytes = sound;
        EXPECT_TRUE(BreakStream(bytes, stream, how)) << name;
        return folder.Write(name, bytes);
    };
    // A DOCX whose parts are UTF-16 of either byte order, with a character outside the BMP.
    const std::u16string text = u"Grüße in UTF-16 \U0001D11E.";
    // Writes the smallest package this test needs, the content types and the document part, both
    // in the same UTF-16 byte order. The reader has to decode each of them before it can find any
    // text.
    const auto utf16Docx = [&](const std::string& name, bool bigEndian) {
        const auto encode = [bigEndian](const std::u16string& xml) {
            std::string bytes;
            // The byte order mark goes first, then each unit as two bytes: "ü" (00FC) becomes FC
            // 00 in little-endian and 00 FC in big-endian. The character outside the BMP is two
            // units, D834 and DD1E. Their bytes are swapped within each unit, while the units keep
            // their order.
            for (char16_t unit : u"\uFEFF" + xml) {
                const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
                // The braces build a string of exactly these two characters. A zero byte, which
                // nearly every unit of the markup has, is kept and does not end the string.
                bytes += bigEndian ? std::string{high, low} : std::string{low, high};
            }
            return bytes;
        };
        const std::string path = folder.File(name);
        TZipFile zip;
        zip.Open(Utf8ToWide(path));
        zip.AddMemory(encode(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
                             u"package/2006/content-types\"><Override PartName=\"/word/document.xml\" ContentType=\""
                             u"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"),
                      u"[Content_Types].xml");
        zip.AddMemory(encode(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><w:document xmlns:w=\"http://schemas."
                             u"openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>" + text +
                             u"</w:t></w:r></w:p></w:body></w:document>"),
                      u"word/document.xml");
        // Closed before the path is given back, as the archive's directory is written at its end
        // and the package cannot be read without it.
        zip.Close();
        return path;
    };
    // A real folder whose name ends like a document's. The open has to notice this before it tries
    // to read bytes.
    const auto folderNamed = [&](const std::string& name) {
        fs::create_directories(folder.Path() / name);
        return folder.File(name);
    };
    const std::string damagedWord = "The file is damaged: the sectors of its stream \"";
    struct Case {
        std::string path;
        std::string message;  // empty: opens
    };
    // The files are made while this list is filled, so all of them exist before the first is
    // opened.
    const std::vector<Case> cases = {
        {broken("word-loop.doc", u"WordDocument", StreamBreak::Loop), damagedWord + "WordDocument\" loop or end"},
        {broken("word-oversize.doc", u"WordDocument", StreamBreak::Oversize), damagedWord + "WordDocument\" loop or end"},
        {broken("table-loop.doc", u"1Table", StreamBreak::Loop), damagedWord + "1Table\" loop or end"},
        {broken("table-oversize.doc", u"1Table", StreamBreak::Oversize), damagedWord + "1Table\" loop or end"},
        {utf16Docx("utf16le.docx", false), ""},
        {utf16Docx("utf16be.docx", true), ""},
        {folderNamed("folder.docx"), "Cannot open file \"" + folder.File("folder.docx") + "\".\n\nIt is a folder, not a file."},
        {folderNamed("folder.doc"), "Cannot open file \"" + folder.File("folder.doc") + "\".\n\nIt is a folder, not a file."},
        {folderNamed("folder.odt"), "Cannot open file \"" + folder.File("folder.odt") + "\".\n\nIt is a folder, not a file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        flow.messages.clear();
        model::TDoc doc(true);
        files::DocOpeningOptions options;
        options.fileName = Utf8ToWide(c.path);
        options.format = 7;
        const bool opened = files::OpenDocument(doc, options);
        // No message expected means the file must open. The cases of this kind are the two UTF-16
        // packages, so the format can be named outright below.
        if (c.message.empty()) {
            ASSERT_TRUE(opened) << (flow.messages.empty() ? "" : flow.messages[0]);
            EXPECT_EQ(options.format, DocFormat::Docx);
            // size() counts UTF-16 units, two of them for the character outside the BMP, so the
            // comparison covers the text to its final full stop.
            EXPECT_EQ(doc.Paragraph(0)->WideText().substr(0, text.size()), text);
            continue;
        }
        EXPECT_FALSE(opened);
        ASSERT_EQ(flow.messages.size(), 1u);
        EXPECT_NE(flow.messages[0].find(c.message), std::string::npos) << flow.messages[0];
    }
}

// A DOCX and an ODT of one paragraph, "Kept text.", in the style of that id (none when empty),
// with the styles part given.
void WriteStyledPackages(const std::string& docx, const std::string& odt, const std::string& docxStyles,
                         const std::string& odtStyles, const std::string& style) {
    TZipFile zip;
    zip.Open(Utf8ToWide(docx));
    // No relationships part is written. These overrides are all that names the two parts and says
    // what kind each is.
    zip.AddMemory("<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                  "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                  "wordprocessingml.document.main+xml\"/><Override PartName=\"/word/styles.xml\" ContentType=\""
                  "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>",
                  u"[Content_Types].xml");
    // With "S8" the paragraph gets a w:pStyle of that value. With an empty style the whole w:pPr
    // is left out, not written with an empty name.
    zip.AddMemory("<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
                  "2006/main\"><w:body><w:p>" +
                      (style.empty() ? std::string() : "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>") +
                      "<w:r><w:t>Kept text.</w:t></w:r></w:p></w:body></w:document>",
                  u"word/document.xml");
    zip.AddMemory(docxStyles, u"word/styles.xml");
    zip.Close();
    TZipFile odtZip;
    odtZip.Open(Utf8ToWide(odt));
    // OpenDocument wants its mimetype as the first entry of the package and uncompressed, so this
    // is set just before that part is added and no part may go before it.
    odtZip.StoreNext = true;
    odtZip.AddMemory("application/vnd.oasis.opendocument.text", u"mimetype");
    odtZip.AddMemory(odtStyles, u"styles.xml");
    odtZip.AddMemory("<?xml version=\"1.0\"?><office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:"
                     "xmlns:office:1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
                     "<office:text><text:p" +
                         (style.empty() ? std::string() : " text:style-name=\"" + style + "\"") +
                         ">Kept text.</text:p></office:text></office:body></office:document-content>",
                     u"content.xml");
    odtZip.Close();
}

// A styles part past what a package may unpack into memory is left out, and the open says so
// once the text is there, for DOCX and ODT alike.
TEST_F(BadCorpus, AStylesPartOverTheLimitsIsLeftOutAndTold) {
    // The limits are shared by the whole program. They are saved when this object is made, before
    // the line that lowers them, and its destructor puts them back even when an ASSERT leaves the
    // test early.
    struct RestoreLimits {
        const TZipLimits saved = ZipLimits;
        ~RestoreLimits() { ZipLimits = saved; }
    } restore;
    ZipLimits.MaxReadTotal = 256 << 10;
    // Here and in the next test a file opens and a message about it is still expected, and both
    // turn this off first. The tests of refusals leave it as it is.
    flow.silent = false;
    std::string docxStyles = "<?xml version=\"1.0\"?><w:styles xmlns:w=\"http://schemas.openxmlformats.org/"
                             "wordprocessingml/2006/main\">";
    std::string odtStyles = "<?xml version=\"1.0\"?><office:document-styles xmlns:office=\"urn:oasis:names:tc:"
                            "opendocument:xmlns:office:1.0\" xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:"
                            "style:1.0\"><office:styles>";
    // The shortest entry is 78 bytes in the DOCX sheet and 55 in the ODT one, so 8000 of them make
    // at least 624,000 and 440,000 bytes, well past the limit of 262,144.
    for (int i = 0; i < 8000; ++i) {
        docxStyles += "<w:style w:type=\"paragraph\" w:styleId=\"S" + std::to_string(i) + "\"><w:name w:val=\"Style " +
                      std::to_string(i) + "\"/></w:style>";
        odtStyles += "<style:style style:name=\"S" + std::to_string(i) + "\" style:family=\"paragraph\"/>";
    }
    docxStyles += "</w:styles>";
    odtStyles += "</office:styles></office:document-styles>";
    // Guards the test itself: with fewer styles or a higher limit nothing would be left out, and
    // the cause would be hard to see from the message checks below.
    ASSERT_GT(docxStyles.size(), ZipLimits.MaxReadTotal);
    ASSERT_GT(odtStyles.size(), ZipLimits.MaxReadTotal);

    const std::string docx = folder.File("styles.docx"), odt = folder.File("styles.odt");
    WriteStyledPackages(docx, odt, docxStyles, odtStyles, "");

    for (const std::string& path : {docx, odt}) {
        SCOPED_TRACE(path);
        model::TDoc doc(true);
        OpenKeepingText(path, doc);
        // Stops when the helper's ASSERT failed, since the document did not open and the checks of
        // the message would only add noise.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(flow.messages.size(), 1u);
        // Compared whole, not searched. The limit of 256 KiB set above is told as 1 MB.
        EXPECT_EQ(flow.messages[0], "Document \"" + path + "\" was opened with changes:\n\nIts styles were left out: "
                                    "its text parts would unpack to more than 1 MB.");
    }
}

// A style sheet past the most styles a document keeps gives its first styles only, in every
// reader, and the open says the rest were left out; the text stays.
TEST_F(BadCorpus, StylesPastTheLimitAreLeftOutAndTold) {
    // The number is also written out as "Style 8" and "S8" further down, so those have to change
    // with it.
    constexpr int kStyles = 8;
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}";
    std::string docxStyles = "<?xml version=\"1.0\"?><w:styles xmlns:w=\"http://schemas.openxmlformats.org/"
                             "wordprocessingml/2006/main\">";
    std::string odtStyles = "<?xml version=\"1.0\"?><office:document-styles xmlns:office=\"urn:oasis:names:tc:"
                            "opendocument:xmlns:office:1.0\" xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:"
                            "style:1.0\"><office:styles>";
    for (int i = 1; i <= kStyles; ++i) {
        const std::string n = std::to_string(i);
        rtf += "{\\s" + n + "\\b Style " + n + ";}";
        docxStyles += "<w:style w:type=\"paragraph\" w:styleId=\"S" + n + "\"><w:name w:val=\"Style " + n + "\"/></w:style>";
        odtStyles += "<style:style style:name=\"S" + n + "\" style:display-name=\"Style " + n +
                     "\" style:family=\"paragraph\"/>";
    }
    // The first brace closes the style sheet. The paragraph uses the last style, one past the
    // limit, so its text must survive the loss of its own style.
    rtf += "}\\pard\\s" + std::to_string(kStyles) + " Kept text.\\par}";
    docxStyles += "</w:styles>";
    odtStyles += "</office:styles></office:document-styles>";

    const std::string rtfPath = folder.File("styles.rtf"), docPath = folder.File("styles.doc");
    const std::string docx = folder.File("styles.docx"), odt = folder.File("styles.odt");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is opened.
    std::ofstream(rtfPath, std::ios::binary) << rtf;
    {
        formats::RegisterWordWriter();
        model::TDoc source(true);
        ASSERT_TRUE(flow_testing::LoadRtf(source, rtf));
        // Makes sure the source really holds all eight styles. Otherwise the .doc saved from it
        // could miss the last one for a reason other than the limit.
        ASSERT_GE(source.styleList->FindByDisplayName(u"Style 8"), 0);
        files::SaveOptions save;
        save.format = DocFormat::Doc;
        ASSERT_EQ(files::SaveDocument(source, save, Utf8ToWide(docPath)), files::SaveResult::Ok);
        files::RegisterDocumentWriter(DocFormat::Doc, nullptr);
    }
    WriteStyledPackages(docx, odt, docxStyles, odtStyles, "S8");

    // Made after the .doc was loaded and saved, while the limit was still at its usual value.
    // Lowered sooner, it would cut the source's own styles. The old value comes back however the
    // test ends.
    struct RestoreLimit {
        const std::int32_t saved = files::MaxFileStyles;
        ~RestoreLimit() { files::MaxFileStyles = saved; }
    } restore;
    // Normal and the first four of the RTF's sheet; the first five of the others.
    files::MaxFileStyles = 5;
    flow.silent = false;
    for (const std::string& path : {rtfPath, docPath, docx, odt}) {
        SCOPED_TRACE(path);
        model::TDoc doc(true);
        OpenKeepingText(path, doc);
        if (HasFatalFailure())
            return;
        const model::TStyleList& styles = *doc.styleList;
        // The .doc's sheet starts with the built-in styles its writer puts first.
        if (path != docPath) {
            // The RTF sheet lists Normal first, which takes one of the five places: Style 4 is its
            // last kept and Style 5 the first dropped. The DOCX and ODT sheets start at Style 1,
            // so there it is 5 and 6.
            const bool sheetHasNormal = path == rtfPath;
            EXPECT_GE(styles.FindByDisplayName(sheetHasNormal ? u"Style 4" : u"Style 5"), 0);
            EXPECT_LT(styles.FindByDisplayName(sheetHasNormal ? u"Style 5" : u"Style 6"), 0);
        }
        // Holds for the .doc as well: wherever its cut falls among the built-in styles and the
        // eight, the last one is past it.
        EXPECT_LT(styles.FindByDisplayName(u"Style 8"), 0);
        ASSERT_EQ(flow.messages.size(), 1u);
        EXPECT_EQ(flow.messages[0], "Document \"" + path + "\" was opened with changes:\n\nIts styles after the first 5 "
                                    "were left out: no document keeps more.");
    }
}

}  // namespace
