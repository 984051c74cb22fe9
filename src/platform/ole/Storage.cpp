// The storage calls: opened compound files (read only, streams read lazily from the file) and
// new ones (streams gathered until Commit writes the whole file through the platform's
// create-for-replace helper).
#include <algorithm>
#include <cstring>

#include "platform/ole/CompoundFile.h"
#include "platform/ole/CompoundFileWriter.h"
#include "platform/ole/StorageObjects.h"

namespace platform::cfb {

// Works out the new position for both kinds of stream. A negative or overflowing result is refused
// and leaves result as it was; one past the end is accepted. From position 10 with
// STREAM_SEEK_CUR, a move of -4 gives 6 and a move of -11 fails.
bool SeekPosition(ULONGLONG current, ULONGLONG size, LARGE_INTEGER move, DWORD origin, ULONGLONG& result) {
    LONGLONG base = 0;
    switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(current); break;
    case STREAM_SEEK_END: base = static_cast<LONGLONG>(size); break;
    default: return false;
    }
    LONGLONG to = 0;
    if (__builtin_add_overflow(base, move.QuadPart, &to) || to < 0)
        return false;
    result = static_cast<ULONGLONG>(to);
    return true;
}

namespace {

// A std::u16string can't be built from a null pointer, so a null name becomes an empty one and
// goes through the same checks as other names.
std::u16string TakeName(const char16_t* name) { return name ? std::u16string(name) : std::u16string(); }

// The low two bits of a mode are its access: 0 reads, 1 writes, 2 does both. Writing alone also
// asks for read access, since the file's structure has to be read in either case.
DWORD AccessOf(DWORD mode) { return (mode & 3) != 0 ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ; }

DWORD ShareOf(DWORD mode) {
    // The bits 0x70 hold one number, not separate flags. It names what others are denied, while
    // CreateFileW wants what they are allowed, so denying writes becomes FILE_SHARE_READ. A mode
    // without sharing bits denies nothing.
    switch (mode & 0x70) {
    case STGM_SHARE_EXCLUSIVE: return 0;
    case STGM_SHARE_DENY_WRITE: return FILE_SHARE_READ;
    case STGM_SHARE_DENY_READ: return FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
}

// Access 3 is no defined value, nor is sharing above STGM_SHARE_DENY_NONE; sharing 0 passes.
bool ValidMode(DWORD mode) { return (mode & 3) != 3 && (mode & 0x70) <= STGM_SHARE_DENY_NONE; }

STATSTG StatOf(const Entry& entry, DWORD flags, DWORD mode) {
    STATSTG stat;
    if ((flags & STATFLAG_NONAME) == 0)
        stat.pwcsName = entry.name;
    stat.type = entry.type == kTypeStream ? STGTY_STREAM : STGTY_STORAGE;
    // The size is given for streams only: in the root's directory entry the format uses that field
    // for the mini stream.
    if (entry.type == kTypeStream)
        stat.cbSize.QuadPart = entry.size;
    stat.ctime = entry.ctime;
    stat.mtime = entry.mtime;
    stat.clsid = entry.clsid;
    stat.grfStateBits = entry.stateBits;
    stat.grfMode = mode;
    return stat;
}

// ---------------------------------------------------------------------------------------------
// Opened files.

class ReadStream : public RefCounted<IStream> {
public:
    // The file is shared with the storage and its other streams, so a stream stays usable after
    // its storage is released. The extents are looked up once, by OpenStream, and serve every
    // Read.
    ReadStream(std::shared_ptr<CompoundFile> file, DWORD entry, std::vector<Extent> extents, DWORD mode)
        : file_(std::move(file)), entry_(entry), extents_(std::move(extents)), mode_(mode) {}

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
        if (read != nullptr)
            *read = 0;
        if (buffer == nullptr && count > 0)
            return STG_E_INVALIDPOINTER;
        ULONGLONG size = Size();
        // Reading at or past the end succeeds with a count of 0, and a read across the end is cut
        // short: at position 90 of 100, asking for 20 bytes gives 10. Callers have to look at the
        // count, not just the result.
        if (position_ >= size)
            return S_OK;
        ULONG take = static_cast<ULONG>(std::min<ULONGLONG>(count, size - position_));
        if (!file_->ReadStream(extents_, position_, buffer, take))
            return STG_E_READFAULT;
        position_ += take;
        if (read != nullptr)
            *read = take;
        return S_OK;
    }
    HRESULT Write(const void*, ULONG, ULONG* written) override {
        if (written != nullptr)
            *written = 0;
        return STG_E_ACCESSDENIED;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        ULONGLONG to = 0;
        if (!SeekPosition(position_, Size(), move, origin, to))
            return STG_E_INVALIDFUNCTION;
        position_ = to;
        if (position != nullptr)
            position->QuadPart = to;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT Stat(STATSTG* stat, DWORD flags) override {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        *stat = StatOf(file_->Entries()[entry_], flags, mode_);
        return S_OK;
    }

private:
    ULONGLONG Size() const { return file_->Entries()[entry_].size; }

    std::shared_ptr<CompoundFile> file_;
    DWORD entry_;
    std::vector<Extent> extents_;
    DWORD mode_;
    ULONGLONG position_ = 0;
};

// A storage in an opened file is the shared CompoundFile and the number of a directory entry.
// Nested storages and streams are made from the same file object, so the file isn't opened again
// for them. Creating a stream, or opening an element for writing, returns STG_E_ACCESSDENIED.
class ReadStorage : public RefCounted<IStorage> {
public:
    ReadStorage(std::shared_ptr<CompoundFile> file, DWORD entry, DWORD mode)
        : file_(std::move(file)), entry_(entry), mode_(mode) {}

    HRESULT CreateStream(const char16_t*, DWORD, DWORD, DWORD, IStream** stream) override {
        if (stream != nullptr)
            *stream = nullptr;
        return STG_E_ACCESSDENIED;
    }
    HRESULT OpenStream(const char16_t* name, void*, DWORD mode, DWORD, IStream** stream) override {
        if (stream == nullptr)
            return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        DWORD id = kNoStream;
        HRESULT hr = FindElement(name, mode, kTypeStream, id);
        if (hr != S_OK)
            return hr;
        std::vector<Extent> extents;
        hr = file_->StreamExtents(id, extents);
        if (hr != S_OK)
            return hr;
        *stream = new ReadStream(file_, id, std::move(extents), mode);
        return S_OK;
    }
    HRESULT OpenStorage(const char16_t* name, IStorage*, DWORD mode, void*, DWORD, IStorage** storage) override {
        if (storage == nullptr)
            return STG_E_INVALIDPOINTER;
        *storage = nullptr;
        DWORD id = kNoStream;
        HRESULT hr = FindElement(name, mode, kTypeStorage, id);
        if (hr != S_OK)
            return hr;
        *storage = new ReadStorage(file_, id, mode);
        return S_OK;
    }
    HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** elements) override {
        if (elements == nullptr)
            return STG_E_INVALIDPOINTER;
        std::vector<STATSTG> items;
        for (DWORD id : file_->Entries()[entry_].children)
            items.push_back(StatOf(file_->Entries()[id], STATFLAG_DEFAULT, 0));
        *elements = new ElementList(std::move(items));
        return S_OK;
    }
    HRESULT Commit(DWORD) override { return S_OK; }  // nothing is ever changed
    HRESULT Stat(STATSTG* stat, DWORD flags) override {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        *stat = StatOf(file_->Entries()[entry_], flags, mode_);
        return S_OK;
    }

private:
    // An element of this storage to open for reading.
    HRESULT FindElement(const char16_t* name, DWORD mode, BYTE type, DWORD& id) const {
        // The order decides the error: a bad mode first, then a request to write, then a missing
        // name. An element of the other type counts as missing, so OpenStream with a storage's
        // name gives STG_E_FILENOTFOUND. Callers may use id only after S_OK.
        if (!ValidMode(mode))
            return STG_E_INVALIDFLAG;
        if ((mode & 3) != 0)
            return STG_E_ACCESSDENIED;
        id = file_->Find(entry_, TakeName(name));
        if (id == kNoStream || file_->Entries()[id].type != type)
            return STG_E_FILENOTFOUND;
        return S_OK;
    }

    std::shared_ptr<CompoundFile> file_;
    DWORD entry_;
    DWORD mode_;
};

// ---------------------------------------------------------------------------------------------
// New files.

// What a new storage and its streams share. Reverted once the storage is released: streams
// still held then refuse every call.
struct Docfile {
    std::u16string target;
    HANDLE replace = nullptr;  // the temporary file beside the target; closing it removes it
    std::vector<WriterStream> streams;
    bool reverted = false;

    ~Docfile() { Revert(); }
    // Can run twice, from ~WriteStorage and again from ~Docfile; setting replace to null means the
    // handle is closed once. Open streams share their buffers, so clearing the list frees just
    // those that no stream holds.
    void Revert() {
        if (replace != nullptr)
            CloseHandle(replace);
        replace = nullptr;
        streams.clear();
        reverted = true;
    }
};

// A stream of a new file. Its bytes are in a StreamBuffer shared with the Docfile's entry, so
// Commit sees what was written without any flush. Two streams opened under one name see each
// other's writes, but each has its own position.
class WriteStream : public RefCounted<IStream> {
public:
    WriteStream(std::shared_ptr<Docfile> doc, std::u16string name, std::shared_ptr<StreamBuffer> data, DWORD mode)
        : doc_(std::move(doc)), name_(std::move(name)), data_(std::move(data)), mode_(mode) {}

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
        if (read != nullptr)
            *read = 0;
        // Asked on every call, since the storage can be released between any two of them.
        if (doc_->reverted)
            return STG_E_REVERTED;
        if (buffer == nullptr && count > 0)
            return STG_E_INVALIDPOINTER;
        if (position_ >= data_->Size())
            return S_OK;
        ULONG take = static_cast<ULONG>(std::min<ULONGLONG>(count, data_->Size() - position_));
        if (!data_->ReadAt(position_, buffer, take))
            return STG_E_READFAULT;
        position_ += take;
        if (read != nullptr)
            *read = take;
        return S_OK;
    }
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
        if (written != nullptr)
            *written = 0;
        if (doc_->reverted)
            return STG_E_REVERTED;
        if ((mode_ & 3) == 0)
            return STG_E_ACCESSDENIED;
        if (buffer == nullptr && count > 0)
            return STG_E_INVALIDPOINTER;
        // position_ has 64 bits and Seek keeps it below 2^63, so the sum can't wrap. At position
        // 0xFFFFFFF0, 15 more bytes fit and 16 don't. The test comes before the write, so a
        // refused call changes nothing.
        if (position_ + count > 0xFFFFFFFFull)
            return STG_E_MEDIUMFULL;  // the most a version 3 stream holds
        if (!data_->WriteAt(position_, buffer, count))
            return StgErrorFromLastError(STG_E_MEDIUMFULL);
        position_ += count;
        if (written != nullptr)
            *written = count;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        if (doc_->reverted)
            return STG_E_REVERTED;
        ULONGLONG to = 0;
        if (!SeekPosition(position_, data_->Size(), move, origin, to))
            return STG_E_INVALIDFUNCTION;
        position_ = to;
        if (position != nullptr)
            position->QuadPart = to;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER size) override {
        if (doc_->reverted)
            return STG_E_REVERTED;
        if ((mode_ & 3) == 0)
            return STG_E_ACCESSDENIED;
        if (size.QuadPart > 0xFFFFFFFFull)
            return STG_E_MEDIUMFULL;
        // The position stays where it is. After shrinking it may lie past the end, where Read
        // gives nothing, so a caller that starts over has to Seek as well.
        return data_->SetSize(size.QuadPart) ? S_OK : StgErrorFromLastError(STG_E_MEDIUMFULL);
    }
    HRESULT Stat(STATSTG* stat, DWORD flags) override {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        if (doc_->reverted)
            return STG_E_REVERTED;
        *stat = STATSTG{};
        if ((flags & STATFLAG_NONAME) == 0)
            stat->pwcsName = name_;
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = data_->Size();
        stat->grfMode = mode_;
        return S_OK;
    }

private:
    std::shared_ptr<Docfile> doc_;
    std::u16string name_;
    std::shared_ptr<StreamBuffer> data_;
    DWORD mode_;
    ULONGLONG position_ = 0;
};

// The root of a new file, and what decides its lifetime. Streams keep the Docfile in memory, but
// releasing this object reverts it, so whatever wasn't committed by then is lost. The order of use
// is to create and fill the streams, Commit, then release.
class WriteStorage : public RefCounted<IStorage> {
public:
    explicit WriteStorage(std::shared_ptr<Docfile> doc) : doc_(std::move(doc)) {}
    ~WriteStorage() override { doc_->Revert(); }

    HRESULT CreateStream(const char16_t* name, DWORD mode, DWORD, DWORD, IStream** stream) override {
        if (stream == nullptr)
            return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        std::u16string wanted = TakeName(name);
        if (!IsValidName(wanted))
            return STG_E_INVALIDNAME;
        if (!ValidMode(mode) || (mode & 3) == 0)
            return STG_E_INVALIDFLAG;
        auto data = std::make_shared<StreamBuffer>();
        auto it = FindStream(wanted);
        if (it != doc_->streams.end()) {
            // With STGM_CREATE the existing entry gets a new buffer. A WriteStream opened earlier
            // keeps the old one, and what it writes from then on no longer reaches the file.
            if ((mode & STGM_CREATE) == 0)
                return STG_E_FILEALREADYEXISTS;
            it->data = data;
        } else {
            doc_->streams.push_back({wanted, data});
        }
        *stream = new WriteStream(doc_, wanted, data, mode);
        return S_OK;
    }
    HRESULT OpenStream(const char16_t* name, void*, DWORD mode, DWORD, IStream** stream) override {
        if (stream == nullptr)
            return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        // Read access is accepted here, unlike in CreateStream; the stream then refuses Write and
        // SetSize.
        if (!ValidMode(mode))
            return STG_E_INVALIDFLAG;
        auto it = FindStream(TakeName(name));
        if (it == doc_->streams.end())
            return STG_E_FILENOTFOUND;
        *stream = new WriteStream(doc_, it->name, it->data, mode);
        return S_OK;
    }
    HRESULT OpenStorage(const char16_t*, IStorage*, DWORD, void*, DWORD, IStorage** storage) override {
        if (storage != nullptr)
            *storage = nullptr;
        return STG_E_FILENOTFOUND;  // new files hold streams only
    }
    HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** elements) override {
        if (elements == nullptr)
            return STG_E_INVALIDPOINTER;
        std::vector<STATSTG> items;
        for (const WriterStream& s : doc_->streams) {
            STATSTG stat;
            stat.pwcsName = s.name;
            stat.type = STGTY_STREAM;
            stat.cbSize.QuadPart = s.data->Size();
            items.push_back(stat);
        }
        *elements = new ElementList(std::move(items));
        return S_OK;
    }
    // Writes the whole file beside the target and renames it over the target; on any failure
    // the temporary file goes and the target stays as it was.
    HRESULT Commit(DWORD) override {
        // The first Commit uses the temporary file that StgCreateDocfile made. A later one finds
        // null, makes a new one and writes all the streams again.
        if (doc_->replace == nullptr) {
            doc_->replace = CreateFileForReplaceW(doc_->target.c_str());
            if (doc_->replace == INVALID_HANDLE_VALUE) {
                // INVALID_HANDLE_VALUE isn't null: left in place, it would be closed by Revert and
                // taken for a usable file by the next Commit.
                doc_->replace = nullptr;
                return StgErrorFromLastError(STG_E_WRITEFAULT);
            }
        }
        HANDLE replace = doc_->replace;
        // Taken out of the Docfile before it is written, so that a later Revert doesn't close a
        // handle this call has already dealt with.
        doc_->replace = nullptr;
        HRESULT hr = WriteCompoundFile(replace, doc_->streams);
        if (hr != S_OK) {
            // CloseHandle may change the last error, so the one left by the write is kept for the
            // caller.
            DWORD error = GetLastError();
            CloseHandle(replace);
            SetLastError(error);
            return hr;
        }
        return CommitFileReplace(replace) ? S_OK : StgErrorFromLastError(STG_E_WRITEFAULT);
    }
    HRESULT Stat(STATSTG* stat, DWORD flags) override {
        if (stat == nullptr)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        if ((flags & STATFLAG_NONAME) == 0)
            stat->pwcsName = doc_->target;
        stat->type = STGTY_STORAGE;
        stat->grfMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        return S_OK;
    }

private:
    std::vector<WriterStream>::iterator FindStream(const std::u16string& name) {
        return std::find_if(doc_->streams.begin(), doc_->streams.end(),
                            [&](const WriterStream& s) { return CompareNames(s.name, name) == 0; });
    }

    std::shared_ptr<Docfile> doc_;
};

}  // namespace

}  // namespace platform::cfb

using namespace platform::cfb;

HRESULT StgIsStorageFile(const char16_t* name) {
    if (name == nullptr)
        return STG_E_INVALIDNAME;
    // Sharing both ways lets the check work on a file that is already open for writing elsewhere,
    // provided that its holder shares it too.
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return StgErrorFromLastError(STG_E_FILENOTFOUND);
    BYTE start[8] = {};
    DWORD read = 0;
    BOOL ok = ReadFile(file, start, sizeof start, &read, nullptr);
    CloseHandle(file);
    if (!ok)
        return STG_E_READFAULT;
    // A file shorter than the eight signature bytes is simply no storage file: S_FALSE, not an
    // error.
    return read == sizeof start && std::memcmp(start, kSignature, sizeof start) == 0 ? S_OK : S_FALSE;
}

HRESULT StgOpenStorage(const char16_t* name, IStorage*, DWORD mode, void*, DWORD, IStorage** storage) {
    if (storage == nullptr)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (name == nullptr)
        return STG_E_INVALIDNAME;
    // Transacted mode isn't offered, and STGM_CREATE doesn't fit a file that must already exist.
    // Write access passes, but it only affects how the file is opened; the resulting storage is
    // read only in every mode.
    if (!ValidMode(mode) || (mode & (STGM_CREATE | STGM_TRANSACTED)) != 0)
        return STG_E_INVALIDFLAG;
    HANDLE file = CreateFileW(name, AccessOf(mode), ShareOf(mode), nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return StgErrorFromLastError(STG_E_FILENOTFOUND);
    // Shared from the start, since the storage passes it on to each stream and nested storage it
    // opens. The root storage is directory entry 0.
    auto compound = std::make_shared<CompoundFile>();
    HRESULT hr = compound->Open(FileSource(file));
    if (hr != S_OK)
        return hr;
    *storage = new ReadStorage(std::move(compound), 0, mode);
    return S_OK;
}

HRESULT StgCreateDocfile(const char16_t* name, DWORD mode, DWORD, IStorage** storage) {
    if (storage == nullptr)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (name == nullptr || *name == 0)
        return STG_E_INVALIDNAME;
    if (!ValidMode(mode) || (mode & 3) == 0 || (mode & STGM_TRANSACTED) != 0)
        return STG_E_INVALIDFLAG;
    // Without STGM_CREATE an existing target is refused. With it, the old file stays in place
    // until Commit renames the new one over it.
    if ((mode & STGM_CREATE) == 0 && GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES)
        return STG_E_FILEALREADYEXISTS;
    auto doc = std::make_shared<Docfile>();
    doc->target = name;
    // Made now and not left to Commit, so a failure to create the temporary file is reported
    // before the caller has written anything.
    doc->replace = CreateFileForReplaceW(name);
    if (doc->replace == INVALID_HANDLE_VALUE) {
        // Set to null before doc goes away, as ~Docfile would otherwise try to close the invalid
        // handle.
        doc->replace = nullptr;
        return StgErrorFromLastError(STG_E_WRITEFAULT);
    }
    *storage = new WriteStorage(std::move(doc));
    return S_OK;
}
