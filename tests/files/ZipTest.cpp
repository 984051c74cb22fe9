/*
 * Exercises the ZIP writer, the archive listing and the entry readers against archives on disk.
 * Well-formed archives come from the writer and are checked by outside tools, while odd or damaged
 * ones are assembled byte by byte by BuildZip and then listed, extracted or read. Listing pairs an
 * open file handle with its TUnpackedZip, so a test reads through it while it is in scope. The
 * options, limits and substitution lists are globals: a test sets them before the call they
 * affect, and the fixture puts them back afterwards.
 */
#include "files/Zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "files/UnpackedZip.h"
#include "files/XmlReader.h"
#include "framework/Utf8.h"
#include "platform/testing/Testing.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempFolder;

std::u16string W(const std::string& text) { return Utf8ToWide(text); }

// Negative window bits make zlib write a bare deflate stream with no zlib header or checksum,
// which is the form a ZIP entry holds.
std::string RawDeflate(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case length, so a single deflate call with Z_FINISH can
    // complete the stream. The string is then cut to total_out.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Writes the low byte first, so 0x04034B50 in four bytes comes out as 50 4B 03 04. The count must
// not exceed 4, as a shift by 32 or more is undefined for a 32-bit value.
void Put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// Starts from the highest byte and shifts down to the lowest, the reverse of Put. The cast to an
// unsigned byte keeps values from 0x80 up from being sign-extended into the result. There is no
// bounds check, so the caller must know that the field lies inside the string.
std::uint32_t Get(const std::string& in, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(in[at + static_cast<std::size_t>(i)]);
    return value;
}

// Builds archives the way other programs (or attackers) do, with every field under the test's
// control.
// Everything a source gives, to its end.
std::string Drain(TXmlSource& source) {
    std::string out;
    char piece[1000];
    // A read of zero bytes ends the loop and does not tell a clean end from a failure, so the
    // tests ask Failed() after draining.
    while (const std::size_t n = source.Read(piece, sizeof piece))
        out.append(piece, n);
    return out;
}

using Damage = std::function<void(std::string& stored, std::uint32_t& crc, std::uint32_t& size)>;
// One entry for BuildZip. The data is given uncompressed, and BuildZip works out the deflated
// form, CRC and size from it, so an entry without a damage hook is consistent.
struct RawEntry {
    RawEntry(std::string name, std::string data, bool deflate = true, std::uint16_t flags = 0, Damage damage = {})
        : name(std::move(name)), data(std::move(data)), deflate(deflate), flags(flags), damage(std::move(damage)) {}
    std::string name;
    std::string data;  // uncompressed
    bool deflate = true;
    std::uint16_t flags = 0;
    // Applied after the fields are computed.
    Damage damage;
};

std::string BuildZip(const std::vector<RawEntry>& entries, const std::string& comment = "") {
    std::string out, central;
    for (const RawEntry& e : entries) {
        std::string stored = e.deflate ? RawDeflate(e.data) : e.data;
        std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                             static_cast<uInt>(e.data.size())));
        std::uint32_t size = static_cast<std::uint32_t>(e.data.size());
        // The hook changes local copies before any header is written. Both the local and the
        // central header therefore carry the same altered CRC and size, and the compressed length
        // below is taken from the altered bytes. A truncated stream is thus declared with its
        // truncated length, and only inflating it shows the damage.
        if (e.damage)
            e.damage(stored, crc, size);
        // Taken before the local header is appended, because the central record must point at the
        // start of that header. For entries a.txt holding "A" and b.txt holding "B" the offsets
        // are 0 and 38: 30 bytes of header, 5 of name and 3 of deflated data.
        const auto offset = static_cast<std::uint32_t>(out.size());
        // The local and central headers share this run of 26 bytes in the same order, so it is
        // built once and used in both. With its 4-byte signature the local header is 30 bytes
        // long.
        std::string fields;
        Put(fields, 20, 2);
        Put(fields, e.flags, 2);
        Put(fields, e.deflate ? 8 : 0, 2);
        Put(fields, 0, 4);  // time and date
        Put(fields, crc, 4);
        Put(fields, static_cast<std::uint32_t>(stored.size()), 4);
        Put(fields, size, 4);
        Put(fields, static_cast<std::uint32_t>(e.name.size()), 2);
        Put(fields, 0, 2);
        Put(out, 0x04034B50, 4);
        out += fields + e.name + stored;
        Put(central, 0x02014B50, 4);
        Put(central, 20, 2);
        central += fields;
        // These 10 zero bytes plus the offset bring the central record to 46 bytes before the
        // name: 4 for the signature, 2 for a version, 26 shared, 10 and 4.
        central.append(2 + 2 + 2 + 4, '\0');  // comment length, disk, attributes
        Put(central, offset, 4);
        central += e.name;
    }
    const auto cdOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    Put(out, 0x06054B50, 4);
    Put(out, 0, 4);
    // The format holds the entry count twice, once for this disk and once for the whole archive.
    // They are equal in a single-disk archive.
    Put(out, static_cast<std::uint32_t>(entries.size()), 2);
    Put(out, static_cast<std::uint32_t>(entries.size()), 2);
    Put(out, static_cast<std::uint32_t>(central.size()), 4);
    Put(out, cdOffset, 4);
    Put(out, static_cast<std::uint32_t>(comment.size()), 2);
    return out + comment;
}

// The central records of an archive without a comment: name, flags, method, size.
struct CentralRecord {
    std::string name;
    std::uint32_t flags, method, size;
};

std::vector<CentralRecord> CentralRecords(const std::string& zip) {
    std::vector<CentralRecord> records;
    // With no comment the end record is exactly the last 22 bytes. With a comment this would point
    // into the wrong place, and each field read from it would be garbage.
    const std::size_t end = zip.size() - 22;
    std::size_t at = Get(zip, end + 16, 4);
    for (std::uint32_t i = 0; i < Get(zip, end + 10, 2); ++i) {
        const std::uint32_t nameLength = Get(zip, at + 28, 2);
        records.push_back({zip.substr(at + 46, nameLength), Get(zip, at + 8, 2), Get(zip, at + 10, 2), Get(zip, at + 24, 4)});
        // Steps over the fixed 46 bytes and the name alone, so it works only while central records
        // have no extra field and no comment of their own.
        at += 46 + nameLength;
    }
    return records;
}

// A listing of an archive file, holding the file open while it lives.
class Listing {
public:
    Listing(const std::string& path, const std::string& prefix)
        : file_(CreateFileW(W(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr)),
          zip_(file_, W(prefix)) {}
    ~Listing() {
        // CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null, so that is the
        // value to test before closing.
        if (file_ != INVALID_HANDLE_VALUE)
            CloseHandle(file_);
    }
    TUnpackedZip& Zip() { return zip_; }
    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        for (int i = 0; i < zip_.Count(); ++i)
            keys.push_back(WideToUtf8(zip_.Key(i)));
        return keys;
    }
    // A failed read marks the test as failed but does not stop it. The caller then gets whatever
    // is in data, and a comparison that follows may fail as well.
    std::string Read(const std::string& key) {
        std::string data;
        EXPECT_TRUE(ReadZipEntry(zip_, W(key), data)) << key;
        return data;
    }

private:
    // Must stay declared before zip_: members are initialised in declaration order, and zip_ is
    // built from this handle.
    HANDLE file_;
    TUnpackedZip zip_;
};

// Merges the error stream into the output so that a failing tool's message reaches the assertion
// text. The status is the raw value from pclose, where 0 means a normal exit with code 0, and it
// is -1 when the pipe could not be opened.
std::string Run(const std::string& command, int& status) {
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        status = pclose(pipe);
    } else {
        status = -1;
    }
    return output;
}

// Other programs must accept what we write: Info-ZIP's tester and Python's zipfile, which also
// decodes the names and checks every CRC.
void ExpectOthersAccept(const std::string& path, const std::vector<std::string>& names) {
    int status = 0;
    if (fs::exists("/usr/bin/unzip")) {
        const std::string output = Run("/usr/bin/unzip -t '" + path + "'", status);
        EXPECT_EQ(status, 0) << output;
    } else {
        std::printf("unzip is not installed: skipping the unzip -t check\n");
    }
    // Names come back joined with "|", so the names under test must not contain that character.
    // The path is put between single quotes for the shell and must not contain one either. Any
    // warning Python prints would also land in the output and break the comparison.
    const std::string output = Run(
        "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; "
        "sys.stdout.buffer.write('|'.join(i.filename for i in z.infolist()).encode())\" '" + path + "'", status);
    ASSERT_EQ(status, 0) << output;
    std::string expected;
    for (const std::string& name : names)
        expected += (expected.empty() ? "" : "|") + name;
    EXPECT_EQ(output, expected);
}

class RecordingFeedback : public IZipFeedback {
public:
    void ShowError(const std::u16string& text) override { errors.push_back(WideToUtf8(text)); }
    void BeginProgress(std::int64_t maximum, const std::u16string& text) override {
        // Text and maximum are joined into one string so that a test can compare both at once, as
        // in "... of 8" for an 8-byte file.
        progress.push_back(WideToUtf8(text) + " of " + std::to_string(maximum));
    }
    void SetProgress(std::int64_t position) override { last = position; }
    void EndProgress() override { progress.push_back("end"); }
    std::vector<std::string> errors, progress;
    std::int64_t last = 0;
};

// Each test gets a new temporary folder and a new recorder, while the settings it changes are
// global and would leak into the next test without TearDown.
class ZipTest : public ::testing::Test {
protected:
    void SetUp() override { SetZipFeedback(&feedback); }
    void TearDown() override {
        // The recorder is a member of the fixture and dies with it, so the global pointer has to
        // be cleared first.
        SetZipFeedback(nullptr);
        DoneZip();
        ZipStorePictures = false;
        ZipShowProgress = true;
        ZipSubstitutedPaths.clear();
        ZipSubstituteSources.clear();
        ZipLimits = TZipLimits{};
    }
    std::string Write(const std::string& name, const std::string& bytes) { return folder.Write(name, bytes); }

    TempFolder folder;
    RecordingFeedback feedback;
};

TEST_F(ZipTest, WrittenArchivesAreReadByOtherTools) {
    std::string big;
    for (int i = 0; i < 5000; ++i)
        big += "<w:p><w:r><w:t>paragraph " + std::to_string(i) + "</w:t></w:r></w:p>";
    const std::string types = Write("types.xml", "<Types/>");
    const std::string document = Write("document.xml", big);
    const std::string accented = Write("accent.txt", "caf\xC3\xA9");
    // The file on disk is empty on purpose. Reading "<from-memory/>" back from word/styles.xml
    // shows that the pending buffer was used in place of the file, and the check after AddFile
    // shows that the buffer was consumed.
    const std::string pending = Write("pending.xml", "");
    const std::string archive = folder.File("out.docx");

    TZipFile zip;
    ASSERT_TRUE(zip.Open(W(archive)));
    EXPECT_TRUE(zip.AddFile(W(types), u"[Content_Types].xml"));
    EXPECT_TRUE(zip.AddFile(W(document), u"word/document.xml"));
    EXPECT_TRUE(zip.AddFile(W(accented), u"m\u00E9dia/caf\u00E9.txt"));
    zip.StoreNext = true;
    EXPECT_TRUE(zip.AddFile(W(types), u"stored.xml"));
    auto buffer = std::make_unique<TMemory>();
    buffer->SetString("<from-memory/>");
    SetPendingZipEntry(W(pending), std::move(buffer));
    EXPECT_TRUE(zip.AddFile(W(pending), u"word/styles.xml"));
    EXPECT_FALSE(HasPendingZipEntry());
    EXPECT_TRUE(zip.Close());
    EXPECT_EQ(zip.EntryCount, 5);

    const std::string bytes = ReadFile(archive);
    struct Expected {
        const char* name;
        std::uint32_t flags, method;
    };
    // Bit 0x0800 marks a name as UTF-8, so it is expected just on the accented one. That literal
    // is split after \xA9 because a hex escape takes in all the hex digits that follow, and the d
    // of "dia" is one.
    const Expected expected[] = {{"[Content_Types].xml", 0x0002, 8},
                                 {"word/document.xml", 0x0002, 8},
                                 {"m\xC3\xA9" "dia/caf\xC3\xA9.txt", 0x0802, 8},
                                 {"stored.xml", 0, 0},
                                 {"word/styles.xml", 0x0002, 8}};
    const auto records = CentralRecords(bytes);
    // Has to stop the test on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(records[i].name, expected[i].name);
        EXPECT_EQ(records[i].flags, expected[i].flags);
        EXPECT_EQ(records[i].method, expected[i].method);
    }
    // The document text is 233,890 bytes long, so the whole archive has to stay under 46,778.
    EXPECT_LT(bytes.size(), big.size() / 5);  // really deflated
    ASSERT_FALSE(feedback.progress.empty());
    EXPECT_EQ(feedback.progress[0], "Zipping file \"[Content_Types].xml\" ... of 8");

    ExpectOthersAccept(archive, {"[Content_Types].xml", "word/document.xml", "m\xC3\xA9" "dia/caf\xC3\xA9.txt",
                                 "stored.xml", "word/styles.xml"});
    Listing listing(archive, "/x/");
    EXPECT_EQ(listing.Read("/x/word/document.xml"), big);
    EXPECT_EQ(listing.Read("/X/WORD/Styles.xml"), "<from-memory/>");  // part names ignore ASCII case
    EXPECT_EQ(listing.Read("/x/m\xC3\xA9" "dia/caf\xC3\xA9.txt"), "caf\xC3\xA9");
}

TEST_F(ZipTest, TakenNamesGetANumber) {
    const std::string source = Write("a.png", "png");
    const std::string archive = folder.File("dup.zip");
    TZipFile zip;
    ASSERT_TRUE(zip.Open(W(archive)));
    // Names are compared without regard to case, while the new name keeps the case it was given.
    // IMAGE1.PNG clashes with image1.png and then with "image1 (2).png", so it becomes "IMAGE1
    // (3).PNG".
    for (const char16_t* name : {u"media/image1.png", u"media/image1.png", u"media/IMAGE1.PNG", u"README", u"README",
                                 u"v.1/noext"}) {
        EXPECT_TRUE(zip.AddFile(W(source), name));
    }
    EXPECT_TRUE(zip.AddFile(W(source), u"v.1/noext"));
    EXPECT_TRUE(zip.Close());
    // The number goes before the extension. A dot in a folder name does not start one, so
    // v.1/noext gets its number at the end instead of after the "v".
    const std::vector<std::u16string> expected = {u"media/image1.png", u"media/image1 (2).png",
                                                  u"media/IMAGE1 (3).PNG", u"README",
                                                  u"README (2)", u"v.1/noext", u"v.1/noext (2)"};
    EXPECT_EQ(zip.Names, expected);
    ExpectOthersAccept(archive, {"media/image1.png", "media/image1 (2).png", "media/IMAGE1 (3).PNG", "README",
                                 "README (2)", "v.1/noext", "v.1/noext (2)"});
}

TEST_F(ZipTest, ZipFolderPacksAPreparedTree) {
    const fs::path tree = folder.Path() / "book";
    fs::create_directories(tree / "OEBPS" / "images");
    // An empty folder gets no entry: the archive is expected to hold just the five files.
    fs::create_directories(tree / "empty");
    Write("book/OEBPS/content.opf", "<package/>");
    Write("book/OEBPS/images/cover.PNG", std::string(3000, 'p'));
    Write("book/OEBPS/zero.txt", "");
    Write("book/META-INF/container.xml", "original");
    const std::string replacement = Write("replacement.xml", "<container/>");
    // The two lists run in parallel: the source at an index replaces the path at the same index,
    // so they must be filled together. The text "original" must not turn up in the archive.
    ZipSubstitutedPaths.push_back(W((tree / "META-INF/container.xml").string()));
    ZipSubstituteSources.push_back(W(replacement));
    ZipMimeType = "application/epub+zip";
    ZipStorePictures = true;

    const std::string archive = folder.File("book.epub");
    ASSERT_TRUE(ZipFolder(W(tree.string()), W(archive)));
    const std::string bytes = ReadFile(archive);
    // The mimetype entry opens the file, stored, so its text stands at offset 38.
    EXPECT_EQ(Get(bytes, 6, 2), 0u);
    EXPECT_EQ(Get(bytes, 8, 2), 0u);
    // The 28 bytes are the 8 of the name and the 20 of the text. Finding them side by side right
    // after the 30-byte header also proves that there is no extra field between them.
    EXPECT_EQ(bytes.substr(30, 28), "mimetypeapplication/epub+zip");

    const auto records = CentralRecords(bytes);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[1].name, "META-INF/container.xml");
    EXPECT_EQ(records[3].name, "OEBPS/images/cover.PNG");
    // 3000 equal letters would deflate very well, so method 0 here comes from ZipStorePictures,
    // and it holds for an upper-case extension too.
    EXPECT_EQ(records[3].method, 0u);
    EXPECT_EQ(records[4].name, "OEBPS/zero.txt");
    EXPECT_EQ(records[4].size, 0u);
    ExpectOthersAccept(archive, {"mimetype", "META-INF/container.xml", "OEBPS/content.opf", "OEBPS/images/cover.PNG",
                                 "OEBPS/zero.txt"});

    // The zero-length entry is not listed.
    Listing listing(archive, "");
    // Keys are sorted without regard to case. In plain byte order "OEBPS" would come before
    // "mimetype".
    EXPECT_EQ(listing.Keys(), (std::vector<std::string>{"META-INF/container.xml", "mimetype", "OEBPS/content.opf",
                                                         "OEBPS/images/cover.PNG"}));
    EXPECT_EQ(listing.Read("META-INF/container.xml"), "<container/>");
}

TEST_F(ZipTest, AFailedEntryLeavesNoArchive) {
    const std::string archive = Write("old.zip", "the old archive");
    TZipFile zip;
    ASSERT_TRUE(zip.Open(W(archive)));
    EXPECT_FALSE(zip.AddFile(W(folder.File("missing.xml")), u"missing.xml"));
    EXPECT_TRUE(zip.Failed);
    EXPECT_FALSE(zip.Close());
    // The earlier file at the target path has to survive with its bytes intact when packing fails.
    EXPECT_EQ(ReadFile(archive), "the old archive");
    // One message for the entry that failed. The failing Close must not add a second one for the
    // same cause.
    ASSERT_EQ(feedback.errors.size(), 1u);
    EXPECT_EQ(feedback.errors[0], "Cannot open file \"" + folder.File("missing.xml") + "\".");

    EXPECT_FALSE(zip.Open(W(folder.File("no/such/folder/a.zip"))));
    EXPECT_FALSE(ZipFolder(W(folder.File("no-such-tree")), W(folder.File("no/such/folder/b.zip"))));

    // A folder with an unreadable file: the first failure stops the packing.
    fs::create_directories(folder.Path() / "tree");
    // The tree holds a readable file as well as the locked one, so a partly packed archive would
    // be possible, and none may remain.
    Write("tree/a.txt", "a");
    const std::string locked = Write("tree/b.txt", "b");
    fs::permissions(locked, fs::perms::none);
    if (getuid() != 0) {  // root reads it anyway
        EXPECT_FALSE(ZipFolder(W(folder.File("tree")), W(folder.File("tree.zip"))));
        EXPECT_FALSE(fs::exists(folder.File("tree.zip")));
    }
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(ZipTest, TheEntryCountMustFitSixteenBits) {
    const std::string archive = folder.File("many.zip");
    ZipShowProgress = false;
    TZipFile zip;
    ASSERT_TRUE(zip.Open(W(archive)));
    bool allAdded = true;
    for (int i = 0; i < 65534 && allAdded; ++i) {
        // Set again in each round because the flag is used up by one entry.
        zip.StoreNext = true;
        allAdded = zip.AddMemory("x", u"e" + W(std::to_string(i)));
    }
    EXPECT_TRUE(allAdded);
    zip.StoreNext = true;
    // 65,534 entries are accepted and the 65,535th is refused. In the format a count of 0xFFFF is
    // the marker for ZIP64, so it cannot stand for a real number of entries.
    EXPECT_FALSE(zip.AddMemory("x", u"one-too-many"));
    EXPECT_FALSE(zip.Close());
    EXPECT_FALSE(fs::exists(archive));
}

TEST_F(ZipTest, ListingRefusesUnsafeNamesAndSkipsFoldersAndEmptyEntries) {
    // Of two entries with the same name the first is kept, so good.txt must read "good".
    // Backslashes count as separators and "." segments drop out, which turns win\.\sub\file.txt
    // into win/sub/file.txt.
    const std::string archive = Write(
        "evil.zip", BuildZip({{"good.txt", "good"},
                              {"dir/", ""},
                              {"zero.txt", ""},
                              {"../x", "escape"},
                              {"/etc/x", "absolute"},
                              {"a/../../y", "escape"},
                              {"c:evil", "drive"},
                              {"..\\z", "escape"},
                              {"win\\.\\sub\\file.txt", "backslashes"},
                              {"good.txt", "second copy"},
                              {"caf\xC3\xA9.txt", "utf8", true, 0x0800}}));
    fs::create_directories(folder.Path() / "out");
    const std::string prefix = folder.File("out") + "/";
    Listing listing(archive, prefix);
    EXPECT_EQ(listing.Keys(),
              (std::vector<std::string>{prefix + "caf\xC3\xA9.txt", prefix + "good.txt", prefix + "win/sub/file.txt"}));
    for (int i = 0; i < listing.Zip().Count(); ++i)
        EXPECT_TRUE(ExtractZipEntry(listing.Zip(), listing.Zip().Key(i)));
    EXPECT_EQ(ReadFile(prefix + "good.txt"), "good");
    EXPECT_EQ(ReadFile(prefix + "win/sub/file.txt"), "backslashes");
    // These are the places, next to "out", where ../x, a/../../y and ..\z would land if the parent
    // segments were followed.
    EXPECT_FALSE(fs::exists(folder.Path() / "x"));
    EXPECT_FALSE(fs::exists(folder.Path() / "y"));
    EXPECT_FALSE(fs::exists(folder.Path() / "z"));

    struct Row {
        std::u16string name, safe;
    };
    // An empty result means that the name is refused. "a/.." is refused even though it would not
    // leave the folder, while "..a" passes because only a whole segment of two dots counts. The
    // name with a NUL is built with an explicit length, as it would otherwise end after the "a".
    const Row names[] = {{u"a/b", u"a/b"}, {u"./a//b/", u"a/b/"}, {u"a/..", u""}, {u"..a/b..", u"..a/b.."},
                         {u"\\x", u""},    {std::u16string(u"a\0b", 3), u""},        {u"", u""}};
    for (const Row& row : names)
        EXPECT_EQ(SafeZipEntryName(row.name), row.safe) << WideToUtf8(row.name);
}

TEST_F(ZipTest, DamagedEntriesFailExtractionAndLeaveNoFile) {
    const std::string text(200000, 'a');
    struct Row {
        const char* name;
        bool deflate;
        Damage damage;
    };
    // Each row spoils one thing. In the corrupt stream the first byte 0xFF asks for block type 3,
    // which deflate reserves, so inflating fails at once. The size rows declare 200,001 or 199,999
    // for 200,000 real bytes, and the last two size rows declare 536,870,912 and 4,294,967,280.
    const Row rows[] = {
        {"truncated deflate stream", true, [](std::string& s, std::uint32_t&, std::uint32_t&) { s.resize(s.size() / 2); }},
        {"corrupt deflate stream", true, [](std::string& s, std::uint32_t&, std::uint32_t&) { s.assign(s.size(), '\xFF'); }},
        {"wrong CRC", true, [](std::string&, std::uint32_t& crc, std::uint32_t&) { crc ^= 1; }},
        {"declared size too large", true, [](std::string&, std::uint32_t&, std::uint32_t& size) { size += 1; }},
        {"declared size too small", true, [](std::string&, std::uint32_t&, std::uint32_t& size) { size -= 1; }},
        {"stored sizes disagree", false, [](std::string&, std::uint32_t&, std::uint32_t& size) { size -= 1; }},
        {"ratio of a bomb", true, [](std::string& s, std::uint32_t&, std::uint32_t& size) { size = 1u << 29; }},
        {"over the entry limit", true, [](std::string& s, std::uint32_t&, std::uint32_t& size) { size = 0xFFFFFFF0u; }},
        // Every byte and the right CRC, but the stream stops after an empty block, before its end.
        {"deflate stream without its last block", true, [&text](std::string& s, std::uint32_t&, std::uint32_t&) {
             z_stream z{};
             deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
             std::string out(text.size() + 1024, '\0');
             z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
             z.avail_in = static_cast<uInt>(text.size());
             z.next_out = reinterpret_cast<Bytef*>(out.data());
             z.avail_out = static_cast<uInt>(out.size());
             // A sync flush writes out all the input and then an empty stored block without the
             // final-block bit. The output is complete, yet the inflater never sees the end of the
             // stream.
             deflate(&z, Z_SYNC_FLUSH);
             out.resize(out.size() - z.avail_out);
             deflateEnd(&z);
             s = out;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string archive = Write("damaged.zip", BuildZip({{"part.xml", text, row.deflate, 0, row.damage}}));
        Listing listing(archive, folder.File("out") + "/");
        // Damage inside an entry does not keep it out of the listing. It has to be found when the
        // entry is read.
        ASSERT_EQ(listing.Zip().Count(), 1);
        const std::string target = folder.File("target.xml");
        EXPECT_FALSE(ExtractZipEntry(listing.Zip(), listing.Zip().Key(0), W(target)));
        EXPECT_FALSE(fs::exists(target));
        // The caller's string may change only on success, so a known value is put in to show that
        // it was left alone.
        std::string data = "untouched";
        EXPECT_FALSE(ReadZipEntry(listing.Zip(), listing.Zip().Key(0), data));
        EXPECT_EQ(data, "untouched");
        // Read as it is inflated, the entry is refused at once or breaks off.
        if (std::unique_ptr<TXmlSource> source = OpenZipXmlEntry(listing.Zip(), listing.Zip().Key(0))) {
            Drain(*source);
            EXPECT_TRUE(source->Failed());
        }
    }
}

// An XML entry read as it is inflated gives the bytes ReadZipEntry gives, UTF-16 made UTF-8
// whatever piece a character or surrogate pair falls across, and counts against the budget.
TEST_F(ZipTest, XmlEntriesReadAsTheyAreInflated) {
    // Writes each unit as two bytes in the chosen order, so U+00E9 is E9 00 in little-endian and
    // 00 E9 in big-endian, with a byte order mark in front if asked for.
    const auto utf16 = [](std::u16string_view text, bool little, bool mark) {
        std::string bytes = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
        for (const char16_t unit : text) {
            const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
            bytes += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        return bytes;
    };
    // The root's name sets where the 64 KiB pieces fall: between the halves of a pair for two.
    const auto text = [](std::u16string_view root) {
        std::u16string t = u"<" + std::u16string(root) + u">";
        // Each round adds 8 bytes, with the pair's halves at offsets 4 and 6. With root "dd" and a
        // mark the rounds start at byte 10, and 65,536 - 10 leaves 6 when divided by 8, so the
        // first 64 KiB ends between the halves. "ddd" without a mark also starts at 10. "d" with a
        // mark starts at 8, so its cut falls between rounds.
        for (int i = 0; i < 40000; ++i)
            t += u"a\u00E9\U0001F600";
        return t + u"\xD800x</" + std::u16string(root) + u">";
    };
    // The last entry ends in a single extra byte, which is half a UTF-16 unit, so the reader also
    // meets input of odd length.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"utf8.xml", std::string(300000, 'u')},
        {"le.xml", utf16(text(u"dd"), true, true)},
        {"be.xml", utf16(text(u"ddd"), false, false)},
        {"odd.xml", utf16(text(u"d"), true, false) + "<"},
    };
    std::vector<RawEntry> built;
    for (const auto& [name, bytes] : entries)
        built.emplace_back(name, bytes);
    const std::string archive = Write("xml.zip", BuildZip(built));
    Listing listing(archive, folder.File("out") + "/");
    for (const auto& [name, bytes] : entries) {
        SCOPED_TRACE(name);
        const std::u16string key = listing.Zip().Prefix + W(name);
        std::string whole;
        ASSERT_TRUE(ReadZipEntry(listing.Zip(), key, whole));
        // Taken after ReadZipEntry, which counts against the budget as well, so the checks below
        // see just what the sources add.
        const std::uint64_t counted = listing.Zip().ReadTotal;
        std::unique_ptr<TXmlSource> source = OpenZipXmlEntry(listing.Zip(), key);
        ASSERT_TRUE(source);
        EXPECT_EQ(Drain(*source), whole);
        EXPECT_FALSE(source->Failed());
        // The budget counts inflated bytes before conversion to UTF-8. For le.xml that is 320,024:
        // 160,011 units of two bytes and the 2-byte mark.
        EXPECT_EQ(listing.Zip().ReadTotal, counted + bytes.size());
        // With false as the last argument the entry is read without being counted, so the total
        // has to stay as it was.
        std::unique_ptr<TXmlSource> again = OpenZipXmlEntry(listing.Zip(), key, false);
        EXPECT_EQ(Drain(*again), whole);
        EXPECT_EQ(listing.Zip().ReadTotal, counted + bytes.size());
    }
    // Sets the limit to exactly what has been used, so that the next counted entry must be refused
    // when it is opened.
    ZipLimits.MaxReadTotal = listing.Zip().ReadTotal;
    EXPECT_FALSE(OpenZipXmlEntry(listing.Zip(), listing.Zip().Prefix + u"utf8.xml"));
    EXPECT_TRUE(listing.Zip().LimitReached.starts_with(u"its text parts would unpack to more than"));
}

// A part of a few KB may not expand past the caps: a zero-filled megabyte entry deflates about
// a thousand times and is refused before anything reaches memory or disk; ordinary text passes.
TEST_F(ZipTest, HighlyCompressedEntriesAreRefused) {
    std::string prose;
    // The multiplication by 7919 and the remainder scatter the numbers, which keeps the text from
    // compressing like a plain repeat. The loop needs about 98,000 rounds to pass 3 MB, so the
    // product stays near 780 million and fits an int.
    for (int i = 0; prose.size() < (3u << 20); ++i)
        prose += "paragraph " + std::to_string(i * 7919 % 100003) + " of plain words; ";
    const struct { const char* name; std::string data; bool read; } rows[] = {
        {"zeros", std::string(3u << 20, '\0'), false},
        {"one letter", std::string(3u << 20, 'a'), false},
        {"prose", prose, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string archive = Write("bomb.zip", BuildZip({{"part.xml", row.data, true}}));
        Listing listing(archive, folder.File("out") + "/");
        ASSERT_EQ(listing.Zip().Count(), 1);
        const std::string target = folder.File("target.xml");
        // Row.read is the expected result for the file and the memory path alike, and a refused
        // entry must leave neither a file nor any data.
        EXPECT_EQ(ExtractZipEntry(listing.Zip(), listing.Zip().Key(0), W(target)), row.read);
        EXPECT_EQ(fs::exists(target), row.read);
        std::string data;
        EXPECT_EQ(ReadZipEntry(listing.Zip(), listing.Zip().Key(0), data), row.read);
        EXPECT_EQ(data.size(), row.read ? row.data.size() : 0u);
    }
}

TEST_F(ZipTest, TotalInflatedSizeIsCapped) {
    const std::string archive =
        Write("two.zip", BuildZip({{"a.xml", std::string(1000, 'a')}, {"b.xml", std::string(1000, 'b')}}));
    // The first 1000 bytes fit under 1500, and the second entry would bring the total to 2000.
    ZipLimits.MaxTotalSize = 1500;
    Listing listing(archive, "");
    std::string data;
    EXPECT_TRUE(ReadZipEntry(listing.Zip(), u"a.xml", data));
    EXPECT_FALSE(ReadZipEntry(listing.Zip(), u"b.xml", data));
}

// What is read into memory has a budget of its own, which extraction to files does not touch;
// the limit reached is kept, in words, for the refusal.
TEST_F(ZipTest, TextReadIntoMemoryHasABudget) {
    const std::string archive = Write(
        "three.zip", BuildZip({{"a.xml", std::string(1000, 'a')}, {"b.xml", std::string(1000, 'b')}, {"c.png", std::string(1000, 'c')}}));
    ZipLimits.MaxReadTotal = 1500;
    Listing listing(archive, folder.File("out") + "/");
    std::string data;
    // Extracted first on purpose. If these 1000 bytes counted against the 1500, reading a.xml next
    // would already fail.
    EXPECT_TRUE(ExtractZipEntry(listing.Zip(), listing.Zip().Prefix + u"c.png", W(folder.File("c.png"))));
    EXPECT_TRUE(ReadZipEntry(listing.Zip(), listing.Zip().Prefix + u"a.xml", data));
    EXPECT_TRUE(listing.Zip().LimitReached.empty());
    EXPECT_FALSE(ReadZipEntry(listing.Zip(), listing.Zip().Prefix + u"b.xml", data));
    // The 1500-byte limit appears as 1 MB in the message.
    EXPECT_EQ(listing.Zip().LimitReached, u"its text parts would unpack to more than 1 MB");
}

TEST_F(ZipTest, ListingSurvivesDamagedDirectories) {
    const std::string good = BuildZip({{"a.txt", "A"}, {"b.txt", "B"}});
    // The directory offset stands 6 bytes before the end of an archive without a comment. Here it
    // is 76, for two local entries of 38 bytes each.
    const std::size_t cd = Get(good, good.size() - 6, 4);
    // Changes the low byte of the total count, which stands 12 bytes before the end. The count for
    // this disk, two bytes earlier, keeps its old value of 2.
    auto withCount = [&](std::uint32_t count) {
        std::string bytes = good;
        bytes[bytes.size() - 12] = static_cast<char>(count);
        return bytes;
    };
    auto withCentral = [&](std::uint32_t offset) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[bytes.size() - 6 + static_cast<std::size_t>(i)] = static_cast<char>(offset >> (8 * i));
        return bytes;
    };
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> both = {"a.txt", "b.txt"};
    // Records read before the damage are kept, so a wrong count still lists both files and a
    // broken second record leaves the first. The comment row holds the end record's own signature,
    // which must not be taken for the record itself. Cutting 10 bytes leaves that signature in
    // place with just 12 of the record's 22 bytes.
    const Row rows[] = {
        {"empty file", "", {}},
        {"not an archive", "just some text that is long enough to hold an end record", {}},
        {"archive with a comment", BuildZip({{"a.txt", "A"}, {"b.txt", "B"}}, "a comment PK\x05\x06 inside"), both},
        {"count beyond the records", withCount(9), both},
        {"directory outside the file", withCentral(0x7FFFFFF0), {}},
        {"second record damaged", [&] {
             std::string bytes = good;
             bytes[cd + 46 + 5] = 'X';  // the second central signature
             return bytes;
         }(),
         {"a.txt"}},
        {"end record missing", good.substr(0, good.size() - 10), {}},
        {"cut in the middle", good.substr(0, cd + 20), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Listing listing(Write("listed.zip", row.bytes), "");
        EXPECT_EQ(listing.Keys(), row.keys);
    }
}

TEST_F(ZipTest, ExtractingWithoutTargetHappensOnce) {
    // Only the outer folder is made here, so the extraction has to create word/ by itself.
    fs::create_directories(folder.Path() / "tmp");
    const std::string prefix = folder.File("tmp") + "/";
    Listing listing(Write("once.zip", BuildZip({{"word/document.xml", "<w:document/>"}})), prefix);
    const std::u16string key = W(prefix + "word/document.xml");
    EXPECT_TRUE(ExtractZipEntry(listing.Zip(), key));
    EXPECT_EQ(ReadFile(prefix + "word/document.xml"), "<w:document/>");
    fs::remove(prefix + "word/document.xml");
    // The listing remembers that the entry has been extracted and reports success without writing
    // it again, even though the file is gone.
    EXPECT_TRUE(ExtractZipEntry(listing.Zip(), key));
    EXPECT_FALSE(fs::exists(prefix + "word/document.xml"));
    EXPECT_FALSE(ExtractZipEntry(listing.Zip(), W(prefix + "word/other.xml")));
    // With a target it is written again.
    EXPECT_TRUE(ExtractZipEntry(listing.Zip(), key, W(folder.File("copy.xml"))));
    EXPECT_EQ(ReadFile(folder.File("copy.xml")), "<w:document/>");
}

// Matches the extension exactly, with its dot and its case. A missing folder gives an empty list
// instead of an exception, so callers check for emptiness themselves.
std::vector<std::string> CorpusFiles(const std::string& folder, const std::string& extension) {
    std::vector<std::string> files;
    const fs::path root = testing_support::CorpusPath(folder);
    if (!fs::exists(root))
        return files;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file() && item.path().extension() == extension)
            files.push_back(item.path().string());
    // Directory iteration has no fixed order. Sorting makes each run visit the files in the same
    // sequence.
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(ZipTest, CorpusPackagesOpenAndTheirMainPartsParse) {
    struct Kind {
        const char* folder;
        const char* extension;
        const char* part;
        const char* root;
    };
    const Kind kinds[] = {{"docx", ".docx", "word/document.xml", "w:document"},
                          {"odt", ".odt", "content.xml", "office:document"}};
    for (const Kind& kind : kinds) {
        const auto files = CorpusFiles(kind.folder, kind.extension);
        // Without this check a missing corpus would let the loop run zero times and the test pass.
        EXPECT_FALSE(files.empty()) << kind.folder;
        for (const std::string& path : files) {
            SCOPED_TRACE(path);
            Listing listing(path, "");
            std::string part;
            ASSERT_TRUE(ReadZipEntry(listing.Zip(), W(kind.part), part));
            TXML* root = ParseXml(part);
            EXPECT_TRUE(root->Name.starts_with(kind.root)) << root->Name;  // ODT: "-content" or a single document
            EXPECT_GT(root->Count(), 0);
            // ParseXml hands over a tree that the caller must free. ClearXmlAttrs is a separate
            // call, made here after every document.
            FreeXmlTree(root);
            ClearXmlAttrs();
        }
    }
}

// Damaged and hostile packages: whatever the outcome, no crash, nothing written outside the
// extraction folder, and every listed XML part either fails to extract or parses.
TEST_F(ZipTest, BadCorpusPackagesAreHandled) {
    std::vector<std::string> files = CorpusFiles("bad", ".docx");
    const auto odt = CorpusFiles("bad", ".odt");
    files.insert(files.end(), odt.begin(), odt.end());
    EXPECT_FALSE(files.empty());
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const TempFolder scratch;
        // Two levels deep, so that a name climbing one or two folders would still land inside
        // scratch, where the walk below finds it.
        const fs::path inside = scratch.Path() / "a" / "b";
        fs::create_directories(inside);
        Listing listing(path, inside.string() + "/");
        for (int i = 0; i < listing.Zip().Count(); ++i) {
            const std::u16string key = listing.Zip().Key(i);
            // The listing's prefix is a real folder, so a key is also the path of the extracted
            // file. Parsing comes second in the condition, so it is tried only on files that were
            // written.
            if (ExtractZipEntry(listing.Zip(), key) && key.ends_with(u".xml")) {
                FreeXmlTree(ParseXml(ReadFile(WideToUtf8(key))));
                ClearXmlAttrs();
            }
        }
        for (const auto& item : fs::recursive_directory_iterator(scratch.Path())) {
            if (!item.is_directory()) {
                // Searching backwards from position 0 can match only at the start, so a result of
                // 0 means that the path begins with the extraction folder.
                EXPECT_EQ(item.path().string().rfind(inside.string(), 0), 0u) << item.path();
            }
        }
    }
    // This one is listed but not extracted, so the prefix is just text in front of the names and
    // nothing is written there.
    Listing traversal(testing_support::CorpusPath("bad/made/docx-path-traversal.docx"), "/tmp/q/");
    for (const std::string& key : traversal.Keys())
        EXPECT_EQ(key.find(".."), std::string::npos) << key;
    // Ordinary parts of the same package must still be listed, so refusing a bad name does not
    // drop the whole archive.
    EXPECT_GE(traversal.Zip().IndexOf(u"/tmp/q/word/document.xml"), 0);
}

}  // namespace
