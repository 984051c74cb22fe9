// The writer lays a file out in one pass before writing anything: the sectors of the large
// streams, the mini stream, the MiniFAT, the directory, the FAT and the DIFAT follow each other
// in that order, each in one contiguous run, so the file is written front to back.
#include "platform/ole/CompoundFileWriter.h"

#include <algorithm>
#include <cstring>

namespace platform::cfb {

namespace {

// Lays out and writes a version 3 compound file from a list of stream buffers. A StreamBuffer
// keeps its bytes in a vector until it grows past a threshold, then in a temporary file behind the
// same offsets. WriteCompoundFile derives the start sectors from the stream sizes, builds the
// tables and the directory tree in memory, and passes them through Output, which gathers them into
// large writes. The destination is never sought in, so the order of the writes must match the
// order in which start sectors were handed out. Failed file calls report through the last error,
// which becomes an STG_E_* code at the end.
constexpr DWORD kSector = 512;
// A sector id takes 4 bytes, so one sector of a FAT, MiniFAT or DIFAT holds 128 of them.
constexpr DWORD kIdsPerSector = kSector / 4;
// The tests against this use >, so a stream of exactly 1 MiB still stays in memory and one more
// byte moves it to a file.
constexpr std::size_t kSpillThreshold = 1u << 20;
constexpr std::size_t kWriteChunk = 1u << 20;

// Units needed to hold value, rounded up: 513 bytes in 512-byte units give 1024 / 512 = 2, and 0
// gives 0. The unit must not be zero.
ULONGLONG Ceil(ULONGLONG value, ULONGLONG unit) { return (value + unit - 1) / unit; }

BOOL SeekTo(HANDLE file, ULONGLONG position) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
}

// Collects output into large writes.
class Output {
public:
    // Put never lets the buffer pass kWriteChunk and clear() keeps the capacity, so this one
    // reservation lasts for the whole file.
    explicit Output(HANDLE file) : file_(file) { buffer_.reserve(kWriteChunk); }
    // True means the bytes were accepted, not that they reached the file: up to a chunk less one
    // byte can wait in the buffer until Flush, and no destructor writes it out.
    bool Put(const void* data, std::size_t count) {
        const auto* p = static_cast<const BYTE*>(data);
        while (count > 0) {
            std::size_t take = std::min(count, kWriteChunk - buffer_.size());
            buffer_.insert(buffer_.end(), p, p + take);
            p += take;
            count -= take;
            // Flushing the moment the buffer is full leaves room for the next round. With a full
            // buffer `take` would be 0 and the loop would not advance.
            if (buffer_.size() == kWriteChunk && !Flush())
                return false;
        }
        return true;
    }
    bool Fill(BYTE value, std::size_t count) {
        // One block of at most 1 MiB is reused for longer runs. A count of 0 makes an empty block
        // and the loop is skipped.
        std::vector<BYTE> fill(std::min(count, kWriteChunk), value);
        while (count > 0) {
            std::size_t take = std::min(count, fill.size());
            if (!Put(fill.data(), take))
                return false;
            count -= take;
        }
        return true;
    }
    bool PutIds(const std::vector<DWORD>& ids) {
        std::vector<BYTE> bytes(ids.size() * 4);
        for (std::size_t i = 0; i < ids.size(); ++i)
            Put32(bytes.data() + 4 * i, ids[i]);
        return Put(bytes.data(), bytes.size());
    }
    bool Flush() {
        if (buffer_.empty())
            return true;
        DWORD written = 0;
        // A short write counts as a failure, because everything after it would land in the wrong
        // sector. The size fits a DWORD since the buffer holds at most 1 MiB.
        if (!WriteFile(file_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &written, nullptr) ||
            written != buffer_.size())
            return false;
        buffer_.clear();
        return true;
    }
    // Copies a stream and pads it to `unit` bytes with zeros.
    bool PutStream(const StreamBuffer& data, std::size_t unit) {
        std::vector<BYTE> chunk;
        for (ULONGLONG at = 0; at < data.Size();) {
            // Reading in pieces keeps a spilled stream from being loaded whole: no more than 1 MiB
            // of it is held here at a time.
            std::size_t take = static_cast<std::size_t>(std::min<ULONGLONG>(kWriteChunk, data.Size() - at));
            chunk.resize(take);
            if (!data.ReadAt(at, chunk.data(), take) || !Put(chunk.data(), take))
                return false;
            at += take;
        }
        // 1000 bytes in units of 512 need 2 units, so 1024 - 1000 = 24 zeros follow. A stream that
        // ends on a boundary, or an empty one, gets none.
        return Fill(0, static_cast<std::size_t>(Ceil(data.Size(), unit) * unit - data.Size()));
    }

private:
    HANDLE file_;
    std::vector<BYTE> buffer_;
};

// One directory entry before it is turned into bytes. The links are indexes into the node vector
// and serve unchanged as entry ids in the file, because entries are written in vector order.
struct Node {
    std::u16string name;
    BYTE type = kTypeStream;
    BYTE color = 1;  // 0 red, 1 black
    DWORD left = kNoStream;
    DWORD right = kNoStream;
    DWORD child = kNoStream;
    // A sector number for a large stream, a mini sector number for a small one. An empty stream
    // has no sectors and keeps this end mark.
    DWORD start = kEndOfChain;
    ULONGLONG size = 0;
};

// Builds a balanced tree over ids sorted by name: the middle is the root of each range. Depths
// then differ by at most one, so colouring the nodes on the deepest level red, when that level
// is not full, gives every path the same number of black nodes.
DWORD BuildTree(std::vector<Node>& nodes, const std::vector<DWORD>& sorted, std::size_t from, std::size_t to,
                int depth, int redDepth) {
    // The range is half open, so an empty one means there is no child on that side.
    if (from >= to)
        return kNoStream;
    // With four ids the root is index 2, the left side gets two ids and the right side one, so the
    // extra node always falls to the left.
    std::size_t mid = from + (to - from) / 2;
    DWORD id = sorted[mid];
    // A redDepth of -1 matches no depth and leaves the whole tree black.
    nodes[id].color = depth == redDepth ? 0 : 1;
    nodes[id].left = BuildTree(nodes, sorted, from, mid, depth + 1, redDepth);
    nodes[id].right = BuildTree(nodes, sorted, mid + 1, to, depth + 1, redDepth);
    return id;
}

void PutEntry(BYTE* d, const Node& node) {
    std::memset(d, 0, kDirEntrySize);
    // The name field is the 64 bytes before its length: room for 31 UTF-16 units and the
    // terminating zero that the memset supplies.
    for (std::size_t i = 0; i < node.name.size(); ++i)
        Put16(d + 2 * i, static_cast<WORD>(node.name[i]));
    // The length is in bytes and includes the terminator, so the 10 letters of "Root Entry" give
    // 22. An unused entry has length 0.
    Put16(d + 64, static_cast<WORD>(node.name.empty() ? 0 : (node.name.size() + 1) * 2));
    d[66] = node.type;
    d[67] = node.color;
    Put32(d + 68, node.left);
    Put32(d + 72, node.right);
    Put32(d + 76, node.child);
    Put32(d + 116, node.start);
    Put32(d + 120, static_cast<DWORD>(node.size));
}

}  // namespace

// Call this straight after the failed file call, before another call can change the last error.
// Codes without a case of their own give `otherwise`.
HRESULT StgErrorFromLastError(HRESULT otherwise) {
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND: return STG_E_FILENOTFOUND;
    case ERROR_PATH_NOT_FOUND: return STG_E_PATHNOTFOUND;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return STG_E_ACCESSDENIED;
    case ERROR_SHARING_VIOLATION: return STG_E_SHAREVIOLATION;
    case ERROR_LOCK_VIOLATION: return STG_E_LOCKVIOLATION;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return STG_E_FILEALREADYEXISTS;
    case ERROR_DISK_FULL: return STG_E_MEDIUMFULL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return STG_E_INSUFFICIENTMEMORY;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE: return STG_E_INVALIDNAME;
    default: return otherwise;
    }
}

StreamBuffer::~StreamBuffer() {
    // Closing the handle is what finally frees the spill file, which was already deleted by name.
    // Copying is disabled, so one buffer owns the handle.
    if (spill_ != nullptr)
        CloseHandle(spill_);
}

// The spill file is deleted as soon as it is open, so nothing is left behind whatever happens
// to the process; the open handle keeps its contents.
BOOL StreamBuffer::Spill() {
    char folder[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof folder, folder);
    // When the folder does not fit, the call returns the size it needs, so a length of at least
    // the buffer size also means failure.
    if (length == 0 || length >= sizeof folder)
        return FALSE;
    // Another attempt is made only when the name is already taken. Other errors end the search at
    // once.
    for (int attempt = 0; attempt < 8; ++attempt) {
        GUID guid;
        char16_t text[40];
        if (CoCreateGuid(&guid) != S_OK || StringFromGUID2(guid, text, 40) == 0)
            return FALSE;
        std::string name = std::string(folder) + ".stg";
        // The GUID text is 38 characters with its braces; indexes 1 to 36 keep what stands between
        // them.
        for (int i = 1; i < 37; ++i)
            name.push_back(static_cast<char>(text[i]));
        // CREATE_NEW refuses an existing file, and sharing for deletion lets the name be removed
        // while this handle stays open.
        HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW, 0,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return FALSE;
        }
        DeleteFileA(name.c_str());
        DWORD written = 0;
        if (!memory_.empty() &&
            (!WriteFile(file, memory_.data(), static_cast<DWORD>(memory_.size()), &written, nullptr) ||
             written != memory_.size())) {
            CloseHandle(file);
            return FALSE;
        }
        // The handle is taken over after the copy has succeeded, so a failed spill leaves the
        // stream intact in memory.
        spill_ = file;
        // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
        std::vector<BYTE>().swap(memory_);
        return TRUE;
    }
    return FALSE;
}

BOOL StreamBuffer::WriteAt(ULONGLONG position, const void* data, std::size_t count) {
    // A write of no bytes does not extend the stream, even when the position lies past its end.
    if (count == 0)
        return TRUE;
    ULONGLONG end = position + count;
    // The sum wraps when position and count together pass 64 bits, and is then smaller than the
    // position.
    if (end < position) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The move to a file comes before any byte changes, so its failure leaves the old contents and
    // size.
    if (spill_ == nullptr && end > kSpillThreshold && !Spill())
        return FALSE;
    if (spill_ == nullptr) {
        // While the stream is in memory, memory_.size() equals size_. Growing with zeros fills a
        // gap between the old end and the position.
        if (end > memory_.size())
            memory_.resize(static_cast<std::size_t>(end), 0);
        std::memcpy(memory_.data() + position, data, count);
    } else {
        if (!SeekTo(spill_, position))
            return FALSE;
        const auto* p = static_cast<const BYTE*>(data);
        while (count > 0) {
            // WriteFile takes a 32-bit count, so longer writes go in pieces of at most 1 GiB.
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(spill_, p, chunk, &written, nullptr) || written != chunk)
                return FALSE;
            p += chunk;
            count -= chunk;
        }
    }
    // Reached once all bytes are written, so a write that fails halfway does not change Size().
    size_ = std::max(size_, end);
    return TRUE;
}

BOOL StreamBuffer::ReadAt(ULONGLONG position, void* data, std::size_t count) const {
    // Comparing with size_ - position avoids a sum that could wrap. Reading 0 bytes right at the
    // end is allowed.
    if (position > size_ || count > size_ - position)
        return FALSE;
    if (spill_ == nullptr) {
        if (count > 0)
            std::memcpy(data, memory_.data() + position, count);
        return TRUE;
    }
    // Although const, a read moves the spill handle's one file position, so calls on the same
    // buffer must not overlap.
    if (!SeekTo(spill_, position))
        return FALSE;
    auto* p = static_cast<BYTE*>(data);
    while (count > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD read = 0;
        if (!ReadFile(spill_, p, chunk, &read, nullptr))
            return FALSE;
        if (read == 0) {
            // Written as a gap past the end of the spill file: zeros.
            std::memset(p, 0, count);
            return TRUE;
        }
        p += read;
        count -= read;
    }
    return TRUE;
}

BOOL StreamBuffer::SetSize(ULONGLONG size) {
    // A buffer that has spilled stays in its file, even when it is later cut below the threshold.
    if (spill_ == nullptr && size > kSpillThreshold && !Spill())
        return FALSE;
    if (spill_ == nullptr) {
        memory_.resize(static_cast<std::size_t>(size), 0);
    } else if (!SeekTo(spill_, size) || !SetEndOfFile(spill_)) {
        return FALSE;
    }
    size_ = size;
    return TRUE;
}

// Sizes are taken once, at the start, and the layout depends on them, so the buffers must not
// change until this returns.
HRESULT WriteCompoundFile(HANDLE file, const std::vector<WriterStream>& streams) {
    // Entry 0 is the root; the streams follow in the order they were created.
    std::vector<Node> nodes(streams.size() + 1);
    nodes[0].name = u"Root Entry";
    nodes[0].type = kTypeRoot;
    ULONGLONG sectors = 0;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        ULONGLONG size = streams[i].data->Size();
        if (size > 0xFFFFFFFFull)
            return STG_E_MEDIUMFULL;  // version 3 sizes are 32-bit
        Node& node = nodes[i + 1];
        node.name = streams[i].name;
        node.size = size;
        // A stream exactly at the cutoff counts as large. The later tests that chain and write the
        // streams must split them the same way.
        if (size >= kMiniStreamCutoff) {
            node.start = static_cast<DWORD>(sectors);
            // The running total is the next free sector: after a stream of 10000 bytes the next
            // large one starts 20 sectors further on.
            sectors += Ceil(size, kSector);
        }
    }
    // Mini sectors are counted from 0 on their own, as positions inside the mini stream and not in
    // the file.
    ULONGLONG miniSectors = 0;
    for (Node& node : nodes)
        if (node.type == kTypeStream && node.size > 0 && node.size < kMiniStreamCutoff) {
            node.start = static_cast<DWORD>(miniSectors);
            miniSectors += Ceil(node.size, kMiniSectorSize);
        }
    const ULONGLONG miniStreamStart = sectors;
    const ULONGLONG miniStreamSectors = Ceil(miniSectors * kMiniSectorSize, kSector);
    const ULONGLONG miniFatStart = miniStreamStart + miniStreamSectors;
    const ULONGLONG miniFatSectors = Ceil(miniSectors, kIdsPerSector);
    const ULONGLONG dirStart = miniFatStart + miniFatSectors;
    // The root entry is always there, so the directory takes at least one sector.
    const ULONGLONG dirSectors = Ceil(nodes.size() * kDirEntrySize, kSector);
    const ULONGLONG fatStart = dirStart + dirSectors;
    ULONGLONG fatSectors = 0;
    ULONGLONG difatSectors = 0;
    // The FAT also has to cover its own sectors and those of the DIFAT, so the counts are repeated
    // until they settle. With fatStart 128 the first round gives 1 FAT sector, the second sees 129
    // sectors and gives 2, and the third sees 130, still 2, and stops.
    for (;;) {
        ULONGLONG total = fatStart + fatSectors + difatSectors;
        ULONGLONG fat = Ceil(total, kIdsPerSector);
        // The last id of a DIFAT sector links to the next one, which leaves 127 for FAT sectors.
        ULONGLONG difat = fat > kHeaderDifatEntries ? Ceil(fat - kHeaderDifatEntries, kIdsPerSector - 1) : 0;
        if (fat == fatSectors && difat == difatSectors)
            break;
        fatSectors = fat;
        difatSectors = difat;
    }
    const ULONGLONG difatStart = fatStart + fatSectors;
    const ULONGLONG total = difatStart + difatSectors;
    // Ids from this value up are reserved for marks such as end of chain, so no real sector may
    // reach them.
    if (total >= kMaxRegSect)
        return STG_E_MEDIUMFULL;
    // The root entry stands for the mini stream. Without small streams it keeps a size of 0 and
    // the end mark.
    if (miniSectors > 0) {
        nodes[0].start = static_cast<DWORD>(miniStreamStart);
        nodes[0].size = miniSectors * kMiniSectorSize;
    }

    // The FAT fills whole sectors, so the ids past the last real sector stay marked free.
    std::vector<DWORD> fat(fatSectors * kIdsPerSector, kFreeSect);
    // Links a contiguous run: start 5 and count 3 set entry 5 to 6, entry 6 to 7 and entry 7 to
    // the end mark. A count of 0 touches nothing.
    auto chainRun = [&](ULONGLONG start, ULONGLONG count) {
        for (ULONGLONG i = 0; i < count; ++i)
            fat[start + i] = i + 1 < count ? static_cast<DWORD>(start + i + 1) : kEndOfChain;
    };
    for (const Node& node : nodes)
        if (node.type == kTypeStream && node.size >= kMiniStreamCutoff)
            chainRun(node.start, Ceil(node.size, kSector));
    chainRun(miniStreamStart, miniStreamSectors);
    chainRun(miniFatStart, miniFatSectors);
    chainRun(dirStart, dirSectors);
    // FAT and DIFAT sectors carry marks instead of links, as a reader finds them through the
    // header and the DIFAT.
    for (ULONGLONG i = 0; i < fatSectors; ++i)
        fat[fatStart + i] = kFatSect;
    for (ULONGLONG i = 0; i < difatSectors; ++i)
        fat[difatStart + i] = kDifSect;

    std::vector<DWORD> miniFat(miniFatSectors * kIdsPerSector, kFreeSect);
    for (const Node& node : nodes)
        if (node.type == kTypeStream && node.size > 0 && node.size < kMiniStreamCutoff) {
            ULONGLONG count = Ceil(node.size, kMiniSectorSize);
            for (ULONGLONG i = 0; i < count; ++i)
                miniFat[node.start + i] = i + 1 < count ? static_cast<DWORD>(node.start + i + 1) : kEndOfChain;
        }

    std::vector<DWORD> sorted;
    // Ids are sorted instead of nodes, so node i + 1 still belongs to stream i when the data is
    // written. The root is not part of its own tree.
    for (DWORD i = 1; i < nodes.size(); ++i)
        sorted.push_back(i);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](DWORD a, DWORD b) { return CompareNames(nodes[a].name, nodes[b].name) < 0; });
    int levels = 0;
    // Finds the fewest levels that hold all names: 5 streams need 3, since 2 levels hold 3 nodes
    // and 3 hold 7. That tree is not full, so depth 2 becomes red.
    while ((std::size_t{1} << levels) - 1 < sorted.size())
        ++levels;
    bool full = sorted.size() == (std::size_t{1} << levels) - 1;
    nodes[0].child = BuildTree(nodes, sorted, 0, sorted.size(), 0, full ? -1 : levels - 1);
    nodes[0].color = 1;

    // The header fills one sector's length ahead of sector 0, so sector n begins (n + 1) * 512
    // bytes after the point where writing started.
    BYTE header[kSector];
    std::memset(header, 0, sizeof header);
    std::memcpy(header, kSignature, 8);
    Put16(header + 24, 0x003E);
    Put16(header + 26, 3);
    Put16(header + 28, 0xFFFE);
    // The sector sizes are given as powers of two, 2^9 = 512 here and 2^6 = 64 on the next line,
    // and must agree with kSector and kMiniSectorSize.
    Put16(header + 30, 9);
    Put16(header + 32, 6);
    Put32(header + 44, static_cast<DWORD>(fatSectors));
    Put32(header + 48, static_cast<DWORD>(dirStart));
    Put32(header + 56, kMiniStreamCutoff);
    Put32(header + 60, miniFatSectors > 0 ? static_cast<DWORD>(miniFatStart) : kEndOfChain);
    Put32(header + 64, static_cast<DWORD>(miniFatSectors));
    Put32(header + 68, difatSectors > 0 ? static_cast<DWORD>(difatStart) : kEndOfChain);
    Put32(header + 72, static_cast<DWORD>(difatSectors));
    // The header lists the first FAT sectors itself; the DIFAT loop below goes on with index
    // kHeaderDifatEntries.
    for (DWORD i = 0; i < kHeaderDifatEntries; ++i)
        Put32(header + 76 + 4 * i, i < fatSectors ? static_cast<DWORD>(fatStart + i) : kFreeSect);

    Output out(file);
    bool ok = out.Put(header, sizeof header);
    for (std::size_t i = 0; ok && i < streams.size(); ++i)
        if (nodes[i + 1].size >= kMiniStreamCutoff)
            ok = out.PutStream(*streams[i].data, kSector);
    // Padding to a mini sector puts the next small stream exactly at the mini sector number it was
    // given.
    for (std::size_t i = 0; ok && i < streams.size(); ++i)
        if (nodes[i + 1].size > 0 && nodes[i + 1].size < kMiniStreamCutoff)
            ok = out.PutStream(*streams[i].data, kMiniSectorSize);
    // Completes the last sector of the mini stream: 9 mini sectors are 576 bytes, so 448 zeros
    // bring it to 1024.
    if (ok)
        ok = out.Fill(0, static_cast<std::size_t>(miniStreamSectors * kSector - miniSectors * kMiniSectorSize));
    ok = ok && out.PutIds(miniFat);
    if (ok) {
        std::vector<BYTE> dir(dirSectors * kSector, 0);
        // Directory sectors are written whole, so slots after the last node become empty entries
        // with no links.
        for (std::size_t i = 0; i < dir.size() / kDirEntrySize; ++i) {
            Node empty;
            empty.type = kTypeEmpty;
            empty.color = 0;
            PutEntry(dir.data() + i * kDirEntrySize, i < nodes.size() ? nodes[i] : empty);
        }
        ok = out.Put(dir.data(), dir.size());
    }
    ok = ok && out.PutIds(fat);
    for (ULONGLONG d = 0; ok && d < difatSectors; ++d) {
        std::vector<DWORD> ids(kIdsPerSector, kFreeSect);
        for (ULONGLONG i = 0; i + 1 < kIdsPerSector; ++i) {
            // Each DIFAT sector carries on 127 FAT sectors after the one before; slots with no FAT
            // sector stay free.
            ULONGLONG fatIndex = kHeaderDifatEntries + d * (kIdsPerSector - 1) + i;
            if (fatIndex < fatSectors)
                ids[i] = static_cast<DWORD>(fatStart + fatIndex);
        }
        ids[kIdsPerSector - 1] = d + 1 < difatSectors ? static_cast<DWORD>(difatStart + d + 1) : kEndOfChain;
        ok = out.PutIds(ids);
    }
    // What is still in the buffer reaches the file here, so the result is not known before this
    // call.
    ok = ok && out.Flush();
    return ok ? S_OK : StgErrorFromLastError(STG_E_WRITEFAULT);
}

}  // namespace platform::cfb
