// Compound files: our writer against python3-olefile, our reader against olefile on the
// corpus's Word files, damaged files, Commit-only replacement, share modes and property sets.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "platform/Storage.h"
#include "platform/testing/OutsideTools.h"
#include "platform/testing/Testing.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

constexpr DWORD kCreate = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;  // 0x1012
// Streams and sub-storages are opened with this even when the file itself is opened shared,
// because COM wants STGM_SHARE_EXCLUSIVE for elements inside a storage.
constexpr DWORD kReadExclusive = STGM_READ | STGM_SHARE_EXCLUSIVE;
// The shared corpus may be open for writing in a running copy of the program meanwhile: reading
// it there must not ask for the file to itself.
constexpr DWORD kReadSharedFile = STGM_READ | STGM_SHARE_DENY_NONE;

using testing_support::Widen;

// UTF-16 to UTF-8 for one- and two-byte characters. U+00DC, for example, gives 0xC0 | 3 = 0xC3 and
// 0x80 | 0x1C = 0x9C. A control character in front of a name, as property-set streams have, passes
// through as one byte.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));  // names here stay below U+0800
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Repeatable filler from a linear congruential generator: the same size and seed give the same
// bytes, so a stream can be checked without keeping a copy. Unsigned overflow wraps by definition,
// and the byte comes from bits 23 to 30 because the low bits of such a generator repeat quickly.
std::string Pattern(std::size_t size, unsigned seed) {
    std::string out(size, '\0');
    unsigned x = seed;
    for (auto& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 23);
    }
    return out;
}

// Every stream below a storage, by path with "/" between the parts.
void ReadAll(IStorage* storage, const std::string& prefix, std::map<std::string, std::string>& out) {
    IEnumSTATSTG* list = nullptr;
    // A failed ASSERT leaves only this function, not the test. The caller then goes on with
    // whatever out holds so far, so the comparison after the call matters too.
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, &list), S_OK);
    STATSTG stat;
    while (list->Next(1, &stat, nullptr) == S_OK) {
        std::string path = prefix + Narrow(stat.pwcsName);
        if (stat.type == STGTY_STORAGE) {
            IStorage* sub = nullptr;
            ASSERT_EQ(storage->OpenStorage(stat.pwcsName.c_str(), nullptr, kReadExclusive, nullptr, 0, &sub), S_OK);
            ReadAll(sub, path + "/", out);
            sub->Release();
            continue;
        }
        IStream* stream = nullptr;
        ASSERT_EQ(storage->OpenStream(stat.pwcsName.c_str(), nullptr, kReadExclusive, 0, &stream), S_OK) << path;
        // The size reported by the enumeration sets the buffer, and a single Read has to fill it.
        // An empty stream must also read as S_OK, with 0 bytes.
        std::string bytes(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
        ULONG read = 0;
        EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
        EXPECT_EQ(read, bytes.size()) << path;
        out[path] = bytes;
        stream->Release();
    }
    list->Release();
}

// Creates the stream or, since kCreate holds STGM_CREATE, replaces one of the same name. Nothing
// reaches the target file until the storage is committed.
void WriteStream(IStorage* storage, const char16_t* name, const std::string& bytes) {
    IStream* stream = nullptr;
    ASSERT_EQ(storage->CreateStream(name, kCreate, 0, 0, &stream), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
    EXPECT_EQ(written, bytes.size());
    stream->Release();
}

// The python3-olefile of Debian, run on a file: what list.txt says and the streams' bytes.
struct OlefileView {
    std::map<std::string, std::string> streams;
    // Numbers are kept as decimal text and strings as the hex of their bytes, the form OurSummary
    // produces as well.
    std::map<std::string, std::string> meta;
};

// The interpreter that has olefile, and olefile's module file: a dump kept in the cache is
// another olefile's once that file changes.
struct Olefile {
    std::string python, module;
};

const Olefile* FindOlefile() {
    // The search runs once in the process, and a result of "none" is kept as well. The pointer
    // handed out refers to this static, so it stays valid for later callers.
    static const std::optional<Olefile> found = [] () -> std::optional<Olefile> {
        for (const char* python : {"/usr/bin/python3", "python3"}) {
            std::string module = testing_support::RunTool(std::string(python) + " -c 'import olefile; print(olefile.__file__)'");
            if (!module.empty() && module.back() == '\n')
                module.pop_back();
            // A python without the module prints no path, so the ending and the existence of the
            // file decide whether this interpreter will do.
            if (module.ends_with(".py") && fs::exists(module))
                return Olefile{python, module};
        }
        return std::nullopt;
    }();
    return found ? &*found : nullptr;
}

// What olefile reads in each file, from one python for all the files not in the cache; none for
// a file olefile refuses.
std::vector<std::optional<OlefileView>> RunOlefile(const std::vector<std::string>& files) {
    const std::string script = QUILLORA_TEST_DATA "/storage/olefile_dump.py";
    // Dereferenced without a check: a test has to pass REQUIRE_OLEFILE before it gets here.
    const Olefile& olefile = *FindOlefile();
    TempFolder out;
    std::string command = olefile.python + " " + script;
    std::vector<std::pair<std::string, std::string>> pending;  // key, dump folder
    std::vector<std::string> dumps;
    for (const std::string& file : files) {
        // The key is built from everything that shapes a dump: the interpreter, olefile's module,
        // the dump script and the file itself. A change to the script or the file therefore asks
        // for a new dump.
        const std::string key =
            testing_support::ToolCacheKey("olefile").Text(olefile.python).Program(olefile.module).Input(script).Input(file).Hex();
        // The folder is named after the file's position, so the first file gets "0". It is passed
        // to the cache before it exists and created only when the cache has nothing.
        dumps.push_back(out.File(std::to_string(dumps.size())));
        if (testing_support::FetchCachedResult(key, dumps.back()))
            continue;
        fs::create_directories(dumps.back());
        pending.emplace_back(key, dumps.back());
        command += " '" + file + "' '" + dumps.back() + "'";
    }
    // Results go into the cache only when the whole run succeeded. After a failed run the dumps
    // that do exist are still read below, but a later run starts them again.
    if (!pending.empty() && std::system(command.c_str()) == 0)
        for (const auto& [key, dump] : pending)
            testing_support::StoreCachedResult(key, dump);
    std::vector<std::optional<OlefileView>> views;
    for (const std::string& dump : dumps) {
        std::ifstream listing(dump + "/list.txt");
        // No list means that olefile refused the file. The empty entry keeps views[i] in step with
        // files[i], which the corpus test relies on.
        if (!listing) {
            views.emplace_back();
            continue;
        }
        // Appends an empty optional and fills it in place. The reference serves this round only,
        // as the next emplace_back may move the elements.
        OlefileView& view = views.emplace_back().emplace();
        for (std::string line; std::getline(listing, line);) {
            std::vector<std::string> fields;
            std::stringstream split(line);
            // getline returns no empty last field: a meta line that ends in a tab has two fields,
            // so it matches neither form below and gives no entry.
            for (std::string field; std::getline(split, field, '\t');)
                fields.push_back(field);
            // A stream line names the .bin file in its second field and the stream's path in its
            // third; a meta line carries name and value.
            if (fields.size() == 4 && fields[0] == "stream")
                view.streams[fields[2]] = testing_support::ReadFile(dump + "/" + fields[1] + ".bin");
            else if (fields.size() == 3 && fields[0] == "meta")
                view.meta[fields[1]] = fields[2];
        }
    }
    return views;
}

bool RunOlefile(const std::string& file, OlefileView& view) {
    // The temporary vector lives until the end of this statement, so its only element can be moved
    // out. view is left alone when olefile refuses the file.
    std::optional<OlefileView> read = std::move(RunOlefile(std::vector<std::string>{file}).front());
    if (read)
        view = std::move(*read);
    return read.has_value();
}

std::string Hex(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up; a signed char would
    // give a negative index. "Ann" becomes 416e6e.
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

// What our property-set reader gives for the summary set's title, author and counts, in
// olefile's terms.
std::map<std::string, std::string> OurSummary(IStorage* storage) {
    std::map<std::string, std::string> meta;
    IPropertySetStorage* sets = nullptr;
    EXPECT_EQ(StgCreatePropSetStg(storage, 0, &sets), S_OK);
    IPropertyStorage* summary = nullptr;
    // A storage without a summary set is no failure here: the map just comes back empty.
    if (sets->Open(FMTID_SummaryInformation, kReadExclusive, &summary) == S_OK) {
        const char* names[] = {"codepage", "title", "author", "num_pages", "num_words", "num_chars"};
        PROPSPEC specs[6];
        // Runs parallel to names: title is property 2, author 4, then pages, words and characters
        // from 14 to 16. A new entry needs both lists, and the sizes and loops of 6 below, changed
        // together.
        PROPID ids[] = {PID_CODEPAGE, 2, 4, 14, 15, 16};
        for (int i = 0; i < 6; ++i)
            specs[i].propid = ids[i];
        PROPVARIANT values[6];
        // SUCCEEDED also accepts S_FALSE, the answer when the set has none of these properties.
        EXPECT_TRUE(SUCCEEDED(summary->ReadMultiple(6, specs, values)));
        // The stored type picks the conversion. A property that is absent or of another type adds
        // no entry, so looking it up later gives an empty string.
        for (int i = 0; i < 6; ++i) {
            if (values[i].vt == VT_I2)
                meta[names[i]] = std::to_string(values[i].iVal);
            else if (values[i].vt == VT_I4)
                meta[names[i]] = std::to_string(values[i].lVal);
            else if (values[i].vt == VT_LPSTR)
                meta[names[i]] = Hex(values[i].pszVal);
        }
        summary->Release();
    }
    sets->Release();
    return meta;
}

void WriteProperties(IStorage* storage, REFFMTID fmtid, const std::vector<std::pair<PROPID, PROPVARIANT>>& values) {
    IPropertySetStorage* sets = nullptr;
    ASSERT_EQ(StgCreatePropSetStg(storage, 0, &sets), S_OK);
    IPropertyStorage* set = nullptr;
    ASSERT_EQ(sets->Create(fmtid, &fmtid, PROPSETFLAG_DEFAULT, kCreate, &set), S_OK);
    for (const auto& [id, value] : values) {
        PROPSPEC spec;
        spec.propid = id;
        // Written one at a time and in list order, so an id that comes twice keeps its last value.
        // The final 2 is the first id that could be given to properties specified by name; the
        // ones here go by number.
        ASSERT_EQ(set->WriteMultiple(1, &spec, &value, 2), S_OK);
    }
    set->Release();
    sets->Release();
}

PROPVARIANT I2(SHORT v) {
    PROPVARIANT p;
    p.vt = VT_I2;
    p.iVal = v;
    return p;
}
PROPVARIANT I4(LONG v) {
    PROPVARIANT p;
    p.vt = VT_I4;
    p.lVal = v;
    return p;
}
PROPVARIANT Str(const std::string& v) {
    PROPVARIANT p;
    p.vt = VT_LPSTR;
    p.pszVal = v;
    return p;
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body.
// Checks placed above it run even where olefile is missing.
#define REQUIRE_OLEFILE()                                                                    \
    if (FindOlefile() == nullptr)                                                            \
    GTEST_SKIP() << "python3-olefile is not installed (apt-get install python3-olefile)"

TEST(StorageWriter, OlefileReadsEveryStreamAndTheSummary) {
    TempFolder folder;
    std::string path = folder.File("out.doc");
    // With 512-byte sectors, Data fills 16384 of them and WordDocument 2048. One FAT sector maps
    // 128 sectors, so these two need 144 FAT sectors, while the header has room for 109.
    const std::map<std::string, std::string> streams = {
        {"WordDocument", Pattern(1 << 20, 1)},
        {"1Table", Pattern(3 * 1024, 2)},  // below 4096: in the mini stream
        {"Data", Pattern(8 << 20, 3)},     // over 109 FAT sectors: needs the DIFAT
    };
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(Widen(path).c_str(), kCreate, 0, &storage), S_OK);
    for (const auto& [name, bytes] : streams)
        WriteStream(storage, Widen(name).c_str(), bytes);
    // The literal is split after \x9C because a hex escape takes in every hex digit that follows,
    // and the "be" of "ber" would be read as part of it. The bytes are UTF-8, as code page 65001
    // says.
    WriteProperties(storage, FMTID_SummaryInformation,
                    {{PID_CODEPAGE, I2(static_cast<SHORT>(65001))}, {2, Str("\xC3\x9C" "ber")}, {4, Str("Ann")},
                     {14, I4(3)}, {15, I4(120)}, {16, I4(700)}});
    WriteProperties(storage, FMTID_DocSummaryInformation,
                    {{PID_CODEPAGE, I2(static_cast<SHORT>(65001))}, {6, I4(9)}, {15, Str("Quill Ltd")}});
    ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    storage->Release();

    // Our reader gives back what was written.
    ASSERT_EQ(StgIsStorageFile(Widen(path).c_str()), S_OK);
    ASSERT_EQ(StgOpenStorage(Widen(path).c_str(), nullptr, kReadExclusive, nullptr, 0, &storage), S_OK);
    std::map<std::string, std::string> ours;
    ReadAll(storage, "", ours);
    for (const auto& [name, bytes] : streams)
        EXPECT_TRUE(ours[name] == bytes) << name;
    // Three streams written by hand plus one for each of the two property sets, which are stored
    // as streams of their own.
    EXPECT_EQ(ours.size(), 5u);
    auto meta = OurSummary(storage);
    EXPECT_EQ(meta["title"], Hex("\xC3\x9C" "ber"));
    EXPECT_EQ(meta["num_chars"], "700");
    storage->Release();

    REQUIRE_OLEFILE();
    OlefileView view;
    ASSERT_TRUE(RunOlefile(path, view));
    // The counts are compared first because view.streams[name] would quietly add an empty entry
    // for a name olefile did not list.
    EXPECT_EQ(view.streams.size(), ours.size());
    for (const auto& [name, bytes] : ours)
        EXPECT_TRUE(view.streams[name] == bytes) << name;
    EXPECT_EQ(view.meta["title"], Hex("\xC3\x9C" "ber"));
    EXPECT_EQ(view.meta["author"], Hex("Ann"));
    EXPECT_EQ(view.meta["num_words"], "120");
    EXPECT_EQ(view.meta["codepage"], "-535");  // 65001 as the signed 16-bit value it is stored as
}

TEST(StorageWriter, SmallAndEmptyStreamsAndManyNames) {
    TempFolder folder;
    std::string path = folder.File("many.cfb");
    std::map<std::string, std::string> streams;
    // 7919 shares no factor with 1000, so the 40 names are distinct and come in scattered order:
    // S0, S919, S838 and so on. Sizes run from 0 at i = 0 up to 4925 at i = 25, then wrap to 122.
    // Those for i = 21 to 25 reach 4096 and leave the mini stream; the others stay in it.
    for (int i = 0; i < 40; ++i)
        streams["S" + std::to_string(i * 7919 % 1000)] = Pattern(static_cast<std::size_t>(i * 197 % 5000), i);
    streams["empty"] = "";
    // The cutoff itself: only streams shorter than 4096 bytes go into the mini stream.
    streams["exactly4096"] = Pattern(4096, 99);
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(Widen(path).c_str(), kCreate, 0, &storage), S_OK);
    for (const auto& [name, bytes] : streams)
        WriteStream(storage, Widen(name).c_str(), bytes);
    // Names compare without regard to case: this replaces "empty".
    WriteStream(storage, u"EMPTY", "x");
    // The map key stays in lower case: the comparison after reading back expects the replaced
    // stream to keep its first spelling and carry the new contents.
    streams["empty"] = "x";
    ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    storage->Release();

    ASSERT_EQ(StgOpenStorage(Widen(path).c_str(), nullptr, kReadExclusive, nullptr, 0, &storage), S_OK);
    std::map<std::string, std::string> ours;
    ReadAll(storage, "", ours);
    EXPECT_EQ(ours, streams);
    IStream* stream = nullptr;
    EXPECT_EQ(storage->OpenStream(u"exactLY4096", nullptr, kReadExclusive, 0, &stream), S_OK);
    if (stream) {
        LARGE_INTEGER back;
        // Ten bytes before the end of 4096 is position 4086.
        back.QuadPart = -10;
        ULARGE_INTEGER at;
        EXPECT_EQ(stream->Seek(back, STREAM_SEEK_END, &at), S_OK);
        EXPECT_EQ(at.QuadPart, 4086u);
        char tail[20];
        ULONG read = 0;
        // Asks for 20 bytes where 10 are left. A short read at the end is still S_OK, and only the
        // count tells how much arrived.
        EXPECT_EQ(stream->Read(tail, sizeof tail, &read), S_OK);
        EXPECT_EQ(std::string(tail, read), streams["exactly4096"].substr(4086));
        // The position is now 4096, so 5000 back would land at -904, before the start of the
        // stream; the seek is refused.
        back.QuadPart = -5000;
        EXPECT_EQ(stream->Seek(back, STREAM_SEEK_CUR, &at), STG_E_INVALIDFUNCTION);
        // The stream was opened with STGM_READ, so writing is denied.
        EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
        stream->Release();
    }
    EXPECT_EQ(storage->OpenStream(u"missing", nullptr, kReadExclusive, 0, &stream), STG_E_FILENOTFOUND);
    storage->Release();

    REQUIRE_OLEFILE();
    OlefileView view;
    ASSERT_TRUE(RunOlefile(path, view));
    EXPECT_EQ(view.streams, streams);
}

// The corpus's Word 97 and Word 6 files: the streams and summary olefile reads.
TEST(StorageReader, CorpusWordFilesMatchOlefile) {
    // Stands first because RunOlefile uses the interpreter found here without checking it again.
    REQUIRE_OLEFILE();
    std::vector<std::string> files;
    for (const char* folder : {"doc", "doc6"}) {
        fs::path root = testing_support::CorpusPath(folder);
        // Either corpus folder may be absent; the test skips itself only when both together give
        // no file.
        if (!fs::exists(root))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file() && entry.path().extension() == ".doc")
                files.push_back(entry.path().string());
    }
    if (files.empty())
        GTEST_SKIP() << "the corpus holds no Word files";
    const std::vector<std::optional<OlefileView>> views = RunOlefile(files);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        SCOPED_TRACE(file);
        if (!views[i])
            continue;  // olefile refuses it too
        const OlefileView& view = *views[i];
        IStorage* storage = nullptr;
        ASSERT_EQ(StgOpenStorage(Widen(file).c_str(), nullptr, kReadSharedFile, nullptr, 0, &storage), S_OK);
        std::map<std::string, std::string> ours;
        ReadAll(storage, "", ours);
        // Equal counts plus a match for each of olefile's names rule out extra streams on our side
        // as well.
        EXPECT_EQ(ours.size(), view.streams.size());
        for (const auto& [name, bytes] : view.streams)
            EXPECT_TRUE(ours.count(name) && ours[name] == bytes) << name;
        auto meta = OurSummary(storage);
        // Compares only what olefile reports: a property it leaves out is not held against our
        // reader.
        for (const char* name : {"title", "author", "num_pages", "num_words", "num_chars"})
            if (view.meta.count(name))
                EXPECT_EQ(meta[name], view.meta.at(name)) << name;
        storage->Release();
    }
}

TEST(StorageReader, OtherFilesAreNotStorages) {
    TempFolder folder;
    struct Row {
        const char* name;
        std::string bytes;
        HRESULT isStorage;
        HRESULT open;
    } rows[] = {
        {"rtf", "{\\rtf1\\ansi Hello}", S_FALSE, STG_E_INVALIDHEADER},
        {"zip", std::string("PK\x03\x04", 4) + std::string(600, '\0'), S_FALSE, STG_E_INVALIDHEADER},
        {"empty", "", S_FALSE, STG_E_INVALIDHEADER},
    };
    // The zip row is 604 bytes long, more than a 512-byte header, so it is refused for its
    // contents and not for its length. Its four signature bytes are given with an explicit count.
    // StgIsStorageFile answers S_FALSE for a file that is something else, while a missing file is
    // an error.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::u16string path = Widen(folder.Write(row.name, row.bytes));
        EXPECT_EQ(StgIsStorageFile(path.c_str()), row.isStorage);
        IStorage* storage = nullptr;
        EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, kReadExclusive, nullptr, 0, &storage), row.open);
        // A failed open must leave the caller's pointer null, or a later Release would go through
        // a stray value.
        EXPECT_EQ(storage, nullptr);
    }
    EXPECT_EQ(StgIsStorageFile(Widen(folder.File("missing")).c_str()), STG_E_FILENOTFOUND);
}

// Every file under data/bad/storage fails cleanly: as the name's prefix says, when opened
// ("header-", "corrupt-") or when its streams or property sets are read ("stream-", "props-").
TEST(StorageReader, DamagedFilesFailCleanly) {
    // The sound file they were all made from reads whole, with either sector size.
    for (const char* file : {"storage/sound.cfb", "storage/sound-v4.cfb"}) {
        SCOPED_TRACE(file);
        IStorage* sound = nullptr;
        ASSERT_EQ(StgOpenStorage(Widen(testing_support::TestDataPath(file)).c_str(), nullptr, kReadExclusive,
                                 nullptr, 0, &sound), S_OK);
        std::map<std::string, std::string> streams;
        ReadAll(sound, "", streams);
        // The two streams cover both ways of storing data: 5000 bytes lie in ordinary sectors, 100
        // bytes in the mini stream.
        EXPECT_EQ(streams["WordDocument"].size(), 5000u);
        // The explicit length is needed because the expected bytes start with a NUL, which would
        // end a plain C string at once.
        EXPECT_EQ(streams["WordDocument"].substr(256, 3), std::string("\x00\x01\x02", 3));
        EXPECT_EQ(streams["1Table"], std::string(100, 'T'));
        EXPECT_EQ(OurSummary(sound)["title"], Hex("Title"));
        sound->Release();
    }

    fs::path folder = testing_support::TestDataPath("bad/storage");
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ++seen;
        IStorage* storage = nullptr;
        HRESULT hr = StgOpenStorage(Widen(entry.path().string()).c_str(), nullptr, kReadExclusive, nullptr, 0, &storage);
        if (name.rfind("header-", 0) == 0) {
            // Nothing was opened, so there is no storage to release before going on to the next
            // file.
            EXPECT_EQ(hr, STG_E_INVALIDHEADER);
            continue;
        }
        if (name.rfind("corrupt-", 0) == 0) {
            EXPECT_EQ(hr, STG_E_DOCFILECORRUPT);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        if (name.rfind("stream-", 0) == 0) {
            // Just one of the two streams is damaged in each of these files. The count shows that
            // OpenStream already reports the damage, before any Read, and that the other stream is
            // not refused along with it.
            int corrupt = 0;
            for (const char16_t* stream : {u"WordDocument", u"1Table"}) {
                IStream* opened = nullptr;
                HRESULT hr = storage->OpenStream(stream, nullptr, kReadExclusive, 0, &opened);
                corrupt += hr == STG_E_DOCFILECORRUPT;
                if (opened)
                    opened->Release();
            }
            EXPECT_EQ(corrupt, 1);
        } else {
            // For the "props-" files the storage itself opens without error; the damage shows only
            // when the summary set is opened.
            IPropertySetStorage* sets = nullptr;
            ASSERT_EQ(StgCreatePropSetStg(storage, 0, &sets), S_OK);
            IPropertyStorage* summary = nullptr;
            EXPECT_EQ(sets->Open(FMTID_SummaryInformation, kReadExclusive, &summary), STG_E_DOCFILECORRUPT);
            sets->Release();
        }
        storage->Release();
    }
    // Keeps the test from passing without a check when the folder is empty.
    EXPECT_GT(seen, 0);
}

TEST(StorageWriter, OnlyCommitReplacesTheTarget) {
    TempFolder folder;
    std::string path = folder.Write("doc.doc", "the previous file");
    // Released without Commit: the target stays, with no temporary file beside it.
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(Widen(path).c_str(), kCreate, 0, &storage), S_OK);
    WriteStream(storage, u"WordDocument", Pattern(3 << 20, 5));  // large enough to leave memory
    storage->Release();
    EXPECT_EQ(testing_support::ReadFile(path), "the previous file");
    // The one entry is doc.doc itself, so a forgotten temporary file would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);

    // A new file released without Commit leaves nothing at all.
    std::string fresh = folder.File("new.doc");
    ASSERT_EQ(StgCreateDocfile(Widen(fresh).c_str(), kCreate, 0, &storage), S_OK);
    WriteStream(storage, u"WordDocument", "text");
    storage->Release();
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);

    // Without STGM_CREATE an existing file is refused.
    EXPECT_EQ(StgCreateDocfile(Widen(path).c_str(), STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &storage),
              STG_E_FILEALREADYEXISTS);

    // A write that fails during Commit (the file-size limit stops it) keeps the previous file.
    int code = test_child::RunInChild([&] {
        // Without this the signal for passing the file-size limit would kill the child; ignored,
        // it lets the write fail with an error that the storage can report.
        signal(SIGXFSZ, SIG_IGN);
        IStorage* child = nullptr;
        if (StgCreateDocfile(Widen(path).c_str(), kCreate, 0, &child) != S_OK)
            return 2;
        IStream* stream = nullptr;
        std::string bytes = Pattern(512 << 10, 6);
        if (child->CreateStream(u"WordDocument", kCreate, 0, 0, &stream) != S_OK ||
            stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr) != S_OK)
            return 3;
        stream->Release();
        // 64 KiB against a stream of 512 KiB. The limit is set only after the stream's Write has
        // succeeded, so the failure falls into Commit, and it holds for the child process alone.
        rlimit limit{64 << 10, 64 << 10};
        setrlimit(RLIMIT_FSIZE, &limit);
        HRESULT hr = child->Commit(STGC_DEFAULT);
        child->Release();
        // Each step that can go wrong has its own exit code, so the parent's check shows where the
        // child stopped.
        return hr == STG_E_MEDIUMFULL ? 0 : 4;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(testing_support::ReadFile(path), "the previous file");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST(StorageSharing, ExclusiveRefusesASecondOpenHereAndElsewhere) {
    TempFolder folder;
    std::string path = folder.File("shared.doc");
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(Widen(path).c_str(), kCreate, 0, &storage), S_OK);
    WriteStream(storage, u"WordDocument", "text");
    ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    // Released so that the rows below start with a file nobody holds.
    storage->Release();

    std::u16string name = Widen(path);
    // Sharing is checked in both directions: what the first open denies against what the second
    // asks for, and the reverse. In the last row the second open merely reads, yet it is refused
    // because it denies writing while the first already has write access.
    struct Row {
        const char* name;
        DWORD first;
        DWORD second;
        HRESULT expected;
    } rows[] = {
        {"exclusive refuses a reader", kReadExclusive, STGM_READ | STGM_SHARE_DENY_NONE, STG_E_SHAREVIOLATION},
        {"deny-write admits a reader", STGM_READ | STGM_SHARE_DENY_WRITE, STGM_READ | STGM_SHARE_DENY_WRITE, S_OK},
        {"deny-write refuses a writer", STGM_READ | STGM_SHARE_DENY_WRITE,
         STGM_READWRITE | STGM_SHARE_DENY_NONE, STG_E_SHAREVIOLATION},
        {"a writer refuses deny-write", STGM_DIRECT_SWMR | STGM_READWRITE | STGM_SHARE_DENY_WRITE,
         STGM_READ | STGM_SHARE_DENY_WRITE, STG_E_SHAREVIOLATION},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        IStorage* first = nullptr;
        ASSERT_EQ(StgOpenStorage(name.c_str(), nullptr, row.first, nullptr, 0, &first), S_OK);
        IStorage* second = nullptr;
        HRESULT here = StgOpenStorage(name.c_str(), nullptr, row.second, nullptr, 0, &second);
        EXPECT_EQ(here, row.expected);
        // Let go before the child tries, so that the child meets the first open alone.
        if (second)
            second->Release();
        // The same open from another process has to give the same answer, so a share mode known
        // only inside one process would not be enough.
        int elsewhere = test_child::RunInChild([&] {
            IStorage* other = nullptr;
            HRESULT hr = StgOpenStorage(name.c_str(), nullptr, row.second, nullptr, 0, &other);
            return hr == row.expected ? 0 : 1;
        });
        EXPECT_EQ(elsewhere, 0);
        // A storage held open without shared writing cannot be replaced either.
        if ((row.first & 0x70) != STGM_SHARE_DENY_NONE) {
            // The mask 0x70 picks out the share mode: 0x10 is exclusive, 0x20 denies writing and
            // 0x40 denies nothing. The first open of every row above denies something, so this
            // check runs for each.
            IStorage* replace = nullptr;
            EXPECT_EQ(StgCreateDocfile(name.c_str(), kCreate, 0, &replace), STG_E_SHAREVIOLATION);
        }
        first->Release();
    }
    IStorage* again = nullptr;
    // An exclusive open now succeeds only if the opens above left no share lock behind.
    ASSERT_EQ(StgOpenStorage(name.c_str(), nullptr, kReadExclusive, nullptr, 0, &again), S_OK);
    again->Release();
}

TEST(PropertySets, ReadBackTypesAndRefusals) {
    TempFolder folder;
    std::string path = folder.File("props.doc");
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(Widen(path).c_str(), kCreate, 0, &storage), S_OK);
    // Property 2 is written twice on purpose: the second value replaces the first, which leaves
    // three properties to enumerate below.
    WriteProperties(storage, FMTID_SummaryInformation,
                    {{PID_CODEPAGE, I2(1252)}, {2, Str("first")}, {2, Str("Title, rewritten")}, {19, I4(-7)}});
    IPropertySetStorage* sets = nullptr;
    ASSERT_EQ(StgCreatePropSetStg(storage, 0, &sets), S_OK);
    IPropertyStorage* set = nullptr;
    GUID other{1, 2, 3, {4}};
    // An arbitrary format id is refused. The next call passes the same class id and flags, so the
    // format id alone makes the difference.
    EXPECT_EQ(sets->Create(other, nullptr, 0, kCreate, &set), STG_E_INVALIDPARAMETER);
    ASSERT_EQ(sets->Create(FMTID_DocSummaryInformation, nullptr, 0, kCreate, &set), S_OK);
    PROPSPEC spec;
    spec.propid = PID_CODEPAGE;
    PROPVARIANT wrong = I4(65001);
    EXPECT_EQ(set->WriteMultiple(1, &spec, &wrong, 2), STG_E_INVALIDPARAMETER);  // the code page is VT_I2
    set->Release();
    sets->Release();
    ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    storage->Release();

    ASSERT_EQ(StgOpenStorage(Widen(path).c_str(), nullptr, kReadExclusive, nullptr, 0, &storage), S_OK);
    ASSERT_EQ(StgCreatePropSetStg(storage, 0, &sets), S_OK);
    ASSERT_EQ(sets->Open(FMTID_SummaryInformation, kReadExclusive, &set), S_OK);
    IEnumSTATPROPSTG* list = nullptr;
    ASSERT_EQ(set->Enum(&list), S_OK);
    STATPROPSTG items[8];
    ULONG fetched = 0;
    // Eight were asked for and three exist: the enumerator hands over what it has and says S_FALSE
    // because the request was not filled.
    EXPECT_EQ(list->Next(8, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    EXPECT_EQ(items[0].propid, PID_CODEPAGE);  // the code page comes first
    EXPECT_EQ(items[1].vt, VT_LPSTR);
    EXPECT_EQ(items[2].vt, VT_I4);
    list->Release();
    PROPSPEC specs[3];
    specs[0].propid = 2;
    specs[1].propid = 19;
    specs[2].propid = 4;
    PROPVARIANT values[3];
    // Property 4 was never written. As long as one of the requested properties exists, the call is
    // S_OK and the absent one comes back as VT_EMPTY.
    EXPECT_EQ(set->ReadMultiple(3, specs, values), S_OK);
    EXPECT_EQ(values[0].pszVal, "Title, rewritten");
    EXPECT_EQ(values[1].lVal, -7);
    EXPECT_EQ(values[2].vt, VT_EMPTY);
    // With no requested property in the set, the result turns to S_FALSE, which still counts as
    // success.
    specs[0].propid = 40;
    EXPECT_EQ(set->ReadMultiple(1, specs, values), S_FALSE);
    // The set was opened for reading only.
    EXPECT_EQ(set->WriteMultiple(1, specs, values, 2), STG_E_ACCESSDENIED);
    set->Release();
    // The document summary set exists with no property but none was written to it.
    ASSERT_EQ(sets->Open(FMTID_DocSummaryInformation, kReadExclusive, &set), S_OK);
    set->Release();
    sets->Release();
    storage->Release();
}

TEST(Guids, RandomVersionFourInRegistryForm) {
    std::vector<std::u16string> seen;
    for (int i = 0; i < 32; ++i) {
        GUID guid;
        ASSERT_EQ(CoCreateGuid(&guid), S_OK);
        char16_t text[39];
        // The text has 38 characters; with the terminator it needs 39, and the return value counts
        // the terminator too.
        ASSERT_EQ(StringFromGUID2(guid, text, 39), 39);
        std::u16string s(text);
        ASSERT_EQ(s.size(), 38u);
        // Groups of 8, 4, 4, 4 and 12 digits between braces put the dashes at 9, 14, 19 and 24 and
        // the closing brace at 37. Letters must be upper case.
        for (std::size_t k = 0; k < s.size(); ++k) {
            char16_t c = s[k];
            if (k == 0)
                EXPECT_EQ(c, u'{');
            else if (k == 37)
                EXPECT_EQ(c, u'}');
            else if (k == 9 || k == 14 || k == 19 || k == 24)
                EXPECT_EQ(c, u'-');
            else
                EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << Narrow(s);
        }
        EXPECT_EQ(s[15], u'4');  // version 4
        // The first digit of the fourth group: 8, 9, A and B are the values from 1000 to 1011 in
        // binary, those whose top bits are 10.
        EXPECT_NE(std::u16string(u"89AB").find(s[20]), std::u16string::npos);  // variant 10xx
        // Each new id is compared with all earlier ones, so a generator that repeats within 32
        // calls is caught.
        for (const auto& earlier : seen)
            EXPECT_NE(earlier, s);
        seen.push_back(s);
    }
    GUID guid = FMTID_SummaryInformation;
    char16_t text[39];
    // One character short of the 39 needed: the call returns 0 and does not cut the text.
    EXPECT_EQ(StringFromGUID2(guid, text, 38), 0);
    StringFromGUID2(guid, text, 39);
    // A known id pins down the byte order: the first three groups are printed as numbers, the last
    // two byte by byte as stored.
    EXPECT_EQ(std::u16string(text), u"{F29F85E0-4FF9-1068-AB91-08002B27B3D9}");
}

}  // namespace
