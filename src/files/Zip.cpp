/*
 * Writes ZIP archives entry by entry and, through ZipFolder, packs a whole folder. AddFile and
 * AddMemory supply a chunk reader to AddEntry, which picks a unique name and has WriteEntry write
 * the header, the data and then the patched CRC and sizes, while the central directory grows in
 * memory. Open must come first, and Close appends the directory and commits the file; a failed
 * entry makes Close discard the archive instead. The globals hold settings for ZipFolder, the
 * progress receiver and one pending buffer that can stand in for a file's contents on disk.
 */
#include "files/Zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "files/ZipFormat.h"
#include "framework/CodePages.h"
#include "framework/Exceptions.h"
#include "framework/FileUtils.h"
#include "framework/Streams.h"
#include "platform/Nls.h"
#include "platform/ServicePorts.h"

// When not empty, ZipFolder writes this as the first entry, "mimetype", stored without
// compression.
std::string ZipMimeType;
// Paired by index with ZipSubstituteSources: the file at the first path is read from the second,
// but keeps its own entry name. Surplus items in the longer list are ignored.
std::vector<std::u16string> ZipSubstitutedPaths;
std::vector<std::u16string> ZipSubstituteSources;
bool ZipStorePictures = false;
bool ZipShowProgress = true;

using namespace zipformat;

namespace {

constexpr std::uint16_t kVersion = 20;
// Values that would need ZIP64 records, which these archives never have.
constexpr std::uint64_t kMax32 = 0xFFFFFFFEu;
// A count of 0xFFFF in the end record signals ZIP64, so 65534 entries is the most that can be
// written.
constexpr std::int32_t kMaxEntries = 0xFFFE;
// 1980-01-01 00:00, the earliest MS-DOS time stamp.
constexpr WORD kDosDate1980 = 0x21;

// Not owned; it must stay valid while archives are written, or be set back to null, which turns
// progress and error messages off.
IZipFeedback* g_feedback = nullptr;
std::u16string g_pendingPath;
std::unique_ptr<TMemory> g_pendingBuffer;

std::u16string Folded(std::u16string_view s) {
    std::u16string result(s);
    for (char16_t& c : result)
        c = FoldAscii(c);
    return result;
}

// Packs local time into the two MS-DOS words. The year has seven bits counted from 1980, hence the
// limit of 2107, and seconds are halved to fit five bits: 13:45:31 gives 13 << 11 | 45 << 5 | 15 =
// 0x6DAF.
void DosNow(WORD& date, WORD& time) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    if (now.wYear < 1980 || now.wYear > 2107) {
        date = kDosDate1980;
        time = 0;
        return;
    }
    date = static_cast<WORD>(((now.wYear - 1980) << 9) | (now.wMonth << 5) | now.wDay);
    time = static_cast<WORD>((now.wHour << 11) | (now.wMinute << 5) | (now.wSecond / 2));
}

void DosTimeOfFile(HANDLE file, WORD& date, WORD& time) {
    FILETIME written{}, local{};
    if (!GetFileTime(file, nullptr, nullptr, &written) || !FileTimeToLocalFileTime(&written, &local) ||
        !FileTimeToDosDateTime(&local, &date, &time)) {
        date = kDosDate1980;
        time = 0;
    }
}

// A cursor over bytes it does not own; the buffer must live until the entry is written.
struct MemoryChunks {
    const std::uint8_t* data;
    std::size_t left;
};

// Chunk readers return the number of bytes delivered, 0 at the end and a negative number on error.
// WriteEntry relies on that difference to tell a finished entry from a broken one.
int ReadMemoryChunk(void* context, std::uint8_t* buffer, int count) {
    auto* chunks = static_cast<MemoryChunks*>(context);
    const std::size_t n = std::min<std::size_t>(chunks->left, static_cast<std::size_t>(count));
    std::memcpy(buffer, chunks->data, n);
    chunks->data += n;
    chunks->left -= n;
    return static_cast<int>(n);
}

int ReadFileChunk(void* context, std::uint8_t* buffer, int count) {
    DWORD read = 0;
    if (!ReadFile(static_cast<HANDLE>(context), buffer, static_cast<DWORD>(count), &read, nullptr))
        return -1;
    return static_cast<int>(read);
}

// Hands the buffer over once: moving it out leaves g_pendingBuffer null, so a later request for
// the same path reads the disk. The path must match exactly; on a mismatch the buffer stays
// pending.
std::unique_ptr<TMemory> TakePendingEntry(const std::u16string& path) {
    if (!g_pendingBuffer || g_pendingPath != path)
        return nullptr;
    g_pendingPath.clear();
    return std::move(g_pendingBuffer);
}

// Every file under folder (sub-folders included), as full paths.
void CollectFiles(const std::u16string& folder, std::vector<std::u16string>& files) {
    // The folder must end in a slash, because the pattern and the paths are made by plain joining;
    // the recursive call adds one for that reason.
    TSearchRecW search;
    if (FindFirstW(folder + u"*.*", faHidden | faDirectory, search) != 0)
        return;
    do {
        const std::u16string path = folder + search.Name;
        if (search.Attr & faDirectory)
            CollectFiles(path + u"/", files);
        else if (!(search.Attr & faSysFile))
            files.push_back(path);
    } while (FindNextW(search) == 0);
    FindCloseW(search);
}

bool IsPicture(const std::u16string& path) {
    return HasFileExtW(path, ".png") || HasFileExtW(path, ".jpeg") || HasFileExtW(path, ".jpg");
}

}  // namespace

// Start with 0 and pass each result back in: feeding the pieces in order gives the CRC of the
// whole. A length of zero returns crc unchanged.
std::uint32_t ZipCrc32(std::uint32_t crc, const void* data, std::size_t length) {
    const auto* p = static_cast<const Bytef*>(data);
    // zlib takes 32-bit lengths on some builds; feed it in bounded steps.
    while (length > 0) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(length, 1u << 30));
        crc = static_cast<std::uint32_t>(crc32(crc, p, n));
        p += n;
        length -= n;
    }
    return crc;
}

void SetZipFeedback(IZipFeedback* feedback) { g_feedback = feedback; }
QUILLORA_SERVICE_PORT(SetZipFeedback, g_feedback != nullptr);

// Replaces any earlier pending buffer, as there is room for just one. AddFile compares the path
// with its source, which in ZipFolder is the path after substitution.
void SetPendingZipEntry(const std::u16string& path, std::unique_ptr<TMemory> buffer) {
    g_pendingPath = path;
    g_pendingBuffer = std::move(buffer);
}

bool HasPendingZipEntry() { return g_pendingBuffer != nullptr; }

// Leaves the substitution lists, the two switches and the feedback pointer as they are.
void DoneZip() {
    ZipMimeType.clear();
    g_pendingPath.clear();
    g_pendingBuffer.reset();
}

bool ForceFolders(const std::u16string& folder) {
    std::u16string path = folder;
    // The length test keeps a lone "/" from being trimmed to nothing.
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    if (path.empty())
        return true;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::size_t slash = path.rfind(u'/');
    // Parents come first: "a/b/c" recurses to "a/b" and then "a" before creating anything. A slash
    // at position 0 ends the recursion at the root.
    if (slash != std::u16string::npos && slash > 0 && !ForceFolders(path.substr(0, slash)))
        return false;
    return CreateDirectoryW(path.c_str(), nullptr) ||
           (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// ---------------------------------------------------------------------------------------------
// Writing

TZipFile::TZipFile() : Deflater(std::make_unique<z_stream_s>()) {}

// A stream still here means Close was not reached, so the unfinished archive is discarded. Close
// resets the stream, which makes this a no-op afterwards.
TZipFile::~TZipFile() {
    if (Stream)
        Stream->Discard();
}

// Also restarts an object already in use: an archive not yet closed is discarded, and the names,
// directory and failure mark are cleared.
bool TZipFile::Open(const std::u16string& path) {
    if (Stream)
        Stream->Discard();
    Stream.reset();
    Path = path;
    EntryCount = 0;
    Failed = false;
    Names.clear();
    folded_.clear();
    CentralDirectory.Clear();
    try {
        Stream = std::make_unique<TFileStream>(path, fmCreate);
    } catch (const std::exception&) {
        Stream.reset();
        return false;
    }
    return true;
}

// Compares folded names, so two names that fold alike count as duplicates. The number goes before
// the extension: "a/b.txt" becomes "a/b (2).txt", then "a/b (3).txt".
std::u16string TZipFile::UniqueName(const std::u16string& name) const {
    if (!folded_.contains(Folded(name)))
        return name;
    const std::size_t slash = name.rfind(u'/');
    const std::size_t dot = name.rfind(u'.');
    // A dot before the last slash belongs to a folder: "a.b/c" has no extension and becomes "a.b/c
    // (2)".
    const bool hasExt = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
    const std::u16string stem = hasExt ? name.substr(0, dot) : name;
    const std::u16string ext = hasExt ? name.substr(dot) : std::u16string();
    for (int k = 2;; ++k) {
        const std::string number = std::to_string(k);
        std::u16string candidate = stem + u" (" + std::u16string(number.begin(), number.end()) + u")" + ext;
        if (!folded_.contains(Folded(candidate)))
            return candidate;
    }
}

// Write takes and returns an int, so large blocks go in steps of 1 GiB. A short write counts as
// failure.
bool TZipFile::WriteOut(const void* data, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        const int n = static_cast<int>(std::min<std::size_t>(count, 1u << 30));
        if (Stream->Write(p, n) != n)
            return false;
        p += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Runs deflate over the pending input, writing OutBuffer whenever it fills; with Z_FINISH until
// the stream ends.
bool TZipFile::FlushDeflater(int flush) {
    z_stream_s& z = *Deflater;
    for (;;) {
        const int ret = deflate(&z, flush);
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR)
            return false;
        // With Z_NO_FLUSH a partly filled buffer is left for the next call to add to; only the
        // final Z_FINISH call writes the remainder.
        if (z.avail_out == 0 || ret == Z_STREAM_END) {
            if (!WriteOut(OutBuffer, kZipBufferSize - z.avail_out))
                return false;
            z.next_out = OutBuffer;
            z.avail_out = kZipBufferSize;
        }
        if (ret == Z_STREAM_END)
            return true;
        if (flush == Z_NO_FLUSH && z.avail_in == 0)
            return true;
        if (ret == Z_BUF_ERROR && z.avail_in == 0 && flush != Z_FINISH)
            return true;
    }
}

bool TZipFile::WriteEntry(const std::u16string& name, WORD dosDate, WORD dosTime, DWORD attributes,
                          std::int64_t size, ChunkReader read, void* context) {
    // Taken and cleared at once, so the choice holds for this entry only, even if writing it
    // fails.
    const bool stored = StoreNext;
    StoreNext = false;
    const std::int64_t start = Stream->GetPosition();
    if (start < 0 || static_cast<std::uint64_t>(start) > kMax32 || EntryCount >= kMaxEntries)
        return false;
    LocalHeaderOffset = static_cast<std::uint32_t>(start);

    std::string encoded;
    std::uint16_t flags = stored ? 0 : kZipFlagMaxCompression;
    if (std::any_of(name.begin(), name.end(), [](char16_t c) { return c > 127; })) {
        encoded = WideToUtf8(name);
        flags |= kZipFlagUtf8;
    } else {
        encoded.assign(name.begin(), name.end());  // the OEM page agrees with ASCII
    }
    if (encoded.size() > 0xFFFF)
        return false;
    const auto nameLength = static_cast<std::uint16_t>(encoded.size());
    const std::uint16_t method = stored ? kZipMethodStored : kZipMethodDeflated;

    // CRC and sizes are zero for now, since they are known only after the data has been read; the
    // header goes out first to hold their place.
    EntryFields fields{kVersion, flags, method, dosTime, dosDate, 0, 0, 0, nameLength};
    std::uint8_t local[kLocalHeaderSize] = {};
    Put32(local, kLocalSignature);
    PutEntryFields(local + 4, fields);
    if (!WriteOut(local, sizeof local) || !WriteOut(encoded.data(), encoded.size()))
        return false;

    z_stream_s& z = *Deflater;
    z = z_stream_s{};
    // Negative window bits make zlib produce raw deflate data without its own header and trailer,
    // which is what a ZIP entry holds.
    if (!stored && deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    z.next_out = OutBuffer;
    z.avail_out = kZipBufferSize;

    const bool progress = ZipShowProgress && g_feedback;
    if (progress)
        g_feedback->BeginProgress(size, g_feedback->ShortenStatusText(u"Zipping file \"" + name + u"\" ..."));
    std::uint32_t crc = 0;
    std::uint64_t totalIn = 0, totalOut = 0;
    bool ok = true;
    std::uint8_t chunk[kZipBufferSize];
    for (;;) {
        const int n = read(context, chunk, kZipBufferSize);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // The CRC covers the uncompressed bytes, for stored and deflated entries alike.
        crc = ZipCrc32(crc, chunk, static_cast<std::size_t>(n));
        totalIn += static_cast<std::uint64_t>(n);
        if (stored) {
            ok = WriteOut(chunk, static_cast<std::size_t>(n));
        } else {
            z.next_in = chunk;
            z.avail_in = static_cast<uInt>(n);
            ok = FlushDeflater(Z_NO_FLUSH);
        }
        if (!ok || totalIn > kMax32) {
            ok = false;
            break;
        }
        if (progress)
            g_feedback->SetProgress(static_cast<std::int64_t>(totalIn));
    }
    if (!stored) {
        if (ok) {
            z.next_in = nullptr;
            z.avail_in = 0;
            ok = FlushDeflater(Z_FINISH);
        }
        // Read before deflateEnd, while the stream state is still valid.
        totalOut = z.total_out;
        deflateEnd(&z);
    } else {
        totalOut = totalIn;
    }
    if (progress)
        g_feedback->EndProgress();
    if (!ok || totalOut > kMax32)
        return false;

    fields.crc = crc;
    fields.compressedSize = static_cast<std::uint32_t>(totalOut);
    fields.size = static_cast<std::uint32_t>(totalIn);
    std::uint8_t central[kCentralHeaderSize] = {};
    Put32(central, kCentralSignature);
    Put16(central + 4, kVersion);
    PutEntryFields(central + 6, fields);
    Put32(central + 38, attributes);
    Put32(central + 42, LocalHeaderOffset);
    // Reached only once the data is written, so a failure up to here leaves no directory record
    // for the entry.
    CentralDirectory.Append(central, sizeof central);
    CentralDirectory.Append(encoded.data(), static_cast<int>(encoded.size()));

    // The local header's CRC and sizes (offsets 14-25) are patched in place.
    PutEntryFields(local + 4, fields);
    // Back to the end afterwards: the next entry starts at the current position, and Close takes
    // that position as the directory's offset.
    if (Stream->Seek(LocalHeaderOffset + 14, soFromBeginning) < 0 || !WriteOut(local + 14, 12) ||
        Stream->Seek(0, soFromEnd) < 0)
        return false;
    ++EntryCount;
    return true;
}

// Turns exceptions from writing into a plain false. Failed then stays set until Open, because the
// stream may hold half an entry. The name is recorded only on success.
bool TZipFile::AddEntry(const std::u16string& entryName, WORD dosDate, WORD dosTime, DWORD attributes,
                        std::int64_t size, ChunkReader read, void* context) {
    const std::u16string name = UniqueName(entryName);
    bool ok = false;
    try {
        ok = WriteEntry(name, dosDate, dosTime, attributes, size, read, context);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        Failed = true;
        return false;
    }
    Names.push_back(name);
    folded_.insert(Folded(name));
    return true;
}

bool TZipFile::AddFile(const std::u16string& source, const std::u16string& entryName) {
    if (!Stream)
        return false;
    // Opened even when a pending buffer supplies the contents, because the time stamp and
    // attributes still come from the file. If opening fails, the buffer remains pending.
    HANDLE file = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (g_feedback)
            g_feedback->ShowError(u"Cannot open file \"" + source + u"\".");
        Failed = true;
        return false;
    }
    WORD dosDate, dosTime;
    DosTimeOfFile(file, dosDate, dosTime);
    DWORD attributes = GetFileAttributesW(source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        attributes = FILE_ATTRIBUTE_ARCHIVE;
    bool ok;
    if (std::unique_ptr<TMemory> pending = TakePendingEntry(source)) {
        MemoryChunks chunks{pending->Data(), static_cast<std::size_t>(pending->Size())};
        ok = AddEntry(entryName, dosDate, dosTime, attributes, pending->Size(), ReadMemoryChunk, &chunks);
    } else {
        // The size serves only the progress display; the entry's real size is counted from the
        // bytes read.
        LARGE_INTEGER size{};
        GetFileSizeEx(file, &size);
        ok = AddEntry(entryName, dosDate, dosTime, attributes, size.QuadPart, ReadFileChunk, file);
    }
    CloseHandle(file);
    return ok;
}

bool TZipFile::AddMemory(std::string_view data, const std::u16string& entryName) {
    if (!Stream)
        return false;
    WORD dosDate, dosTime;
    DosNow(dosDate, dosTime);
    MemoryChunks chunks{reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
    return AddEntry(entryName, dosDate, dosTime, FILE_ATTRIBUTE_ARCHIVE, static_cast<std::int64_t>(data.size()),
                    ReadMemoryChunk, &chunks);
}

bool TZipFile::Close() {
    if (!Stream)
        return false;
    bool ok = !Failed;
    try {
        // The directory starts where the last entry ended. This must be taken before anything more
        // is written, since the end record stores it.
        const std::int64_t offset = Stream->GetPosition();
        const auto size = static_cast<std::uint64_t>(CentralDirectory.Size());
        ok = ok && offset >= 0 && static_cast<std::uint64_t>(offset) + size <= kMax32 && EntryCount <= kMaxEntries;
        if (ok) {
            std::uint8_t end[kEndRecordSize] = {};
            Put32(end, kEndSignature);
            Put16(end + 8, static_cast<std::uint32_t>(EntryCount));
            Put16(end + 10, static_cast<std::uint32_t>(EntryCount));
            Put32(end + 12, static_cast<std::uint32_t>(size));
            Put32(end + 16, static_cast<std::uint32_t>(offset));
            ok = WriteOut(CentralDirectory.Data(), size) && WriteOut(end, sizeof end);
        }
        if (ok)
            Stream->Commit();
        else
            Stream->Discard();
    } catch (const std::exception&) {
        ok = false;
        Stream->Discard();
    }
    // With the stream gone, a second Close returns false and the Add methods refuse until Open is
    // called again.
    Stream.reset();
    CentralDirectory.Clear();
    return ok;
}

bool ZipFolder(const std::u16string& folder, const std::u16string& archivePath) {
    TZipFile zip;
    if (!zip.Open(archivePath))
        return false;
    std::u16string base = folder;
    if (base.empty() || base.back() != u'/')
        base += u'/';
    bool ok = true;
    if (!ZipMimeType.empty()) {
        zip.StoreNext = true;
        ok = zip.AddMemory(ZipMimeType, u"mimetype");
    }
    std::vector<std::u16string> files;
    CollectFiles(base, files);
    // Sorting makes the entry order independent of the order in which the file system lists the
    // files.
    std::sort(files.begin(), files.end());
    for (const std::u16string& path : files) {
        if (!ok)
            break;
        std::u16string source = path;
        for (std::size_t i = 0; i < ZipSubstitutedPaths.size() && i < ZipSubstituteSources.size(); ++i)
            if (ZipSubstitutedPaths[i] == path) {
                source = ZipSubstituteSources[i];
                break;
            }
        zip.StoreNext = ZipStorePictures && IsPicture(path);
        // The entry name is the path below the folder, with the substitute's name left out: with
        // base "t/", "t/x/a.xml" becomes "x/a.xml".
        ok = zip.AddFile(source, path.substr(base.size()));
    }
    // Close stands first so that it runs even after a failure; with the operands swapped, a false
    // ok would skip it.
    return zip.Close() && ok;
}
