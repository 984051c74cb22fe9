// Reading compound files. Everything in the file is untrusted: sector ids are checked against
// the file's sector count, every chain is bounded by that count (a longer chain must repeat a
// sector, so it is a cycle), the directory tree may reach each entry once only, and a stream
// must fit in its chain.
#include "platform/ole/CompoundFile.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

namespace platform::cfb {

namespace {

// Maps one unit to one unit, so the length of a name does not change. Surrogates, and letters
// whose capital lies outside the BMP, are returned as they are.
char16_t UpperUnit(char16_t c) {
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    UChar32 upper = u_toupper(c);
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

// The size is taken once, at construction; if that fails it stays 0 and reads of one byte or more
// are refused. ReadAt moves the handle's file pointer and then reads from it, so calls on the same
// handle must not overlap.
class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(HANDLE file) : file_(file) {
        LARGE_INTEGER size{};
        if (GetFileSizeEx(file_, &size) && size.QuadPart > 0)
            size_ = static_cast<ULONGLONG>(size.QuadPart);
    }
    ~FileByteSource() override { CloseHandle(file_); }
    ULONGLONG Size() const override { return size_; }
    bool ReadAt(ULONGLONG offset, void* buffer, std::size_t count) override {
        // Written as a subtraction because offset + count could wrap around. With a size of 100,
        // offset 90 and count 20, 20 > 10 refuses the read.
        if (offset > size_ || count > size_ - offset)
            return false;
        LARGE_INTEGER to{};
        to.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN))
            return false;
        auto* out = static_cast<BYTE*>(buffer);
        while (count > 0) {
            // ReadFile takes a 32-bit count, so large reads go in pieces of at most 1 GiB.
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
            DWORD read = 0;
            // A successful read of 0 bytes means the end of the file, which can happen if it
            // shrank after the size was taken. Without this test the loop would not end.
            if (!ReadFile(file_, out, chunk, &read, nullptr) || read == 0)
                return false;
            out += read;
            count -= read;
        }
        return true;
    }

private:
    HANDLE file_;
    ULONGLONG size_ = 0;
};

// Keeps only the pointer, so the memory must outlive the source.
class MemoryByteSource : public ByteSource {
public:
    MemoryByteSource(const void* data, std::size_t size) : data_(static_cast<const BYTE*>(data)), size_(size) {}
    ULONGLONG Size() const override { return size_; }
    bool ReadAt(ULONGLONG offset, void* buffer, std::size_t count) override {
        if (offset > size_ || count > size_ - offset)
            return false;
        // memcpy must not be given a null pointer even for zero bytes, and an empty source may
        // have one.
        if (count > 0)
            std::memcpy(buffer, data_ + offset, count);
        return true;
    }

private:
    const BYTE* data_;
    std::size_t size_;
};

FILETIME GetTime(const BYTE* p) {
    FILETIME t;
    t.dwLowDateTime = Get32(p);
    t.dwHighDateTime = Get32(p + 4);
    return t;
}

// Appends a run to the extents, joining it to the last one when it follows on in the file.
void AddRun(std::vector<Extent>& extents, ULONGLONG streamOffset, ULONGLONG fileOffset, ULONGLONG length) {
    // Both offsets must follow on: {0, 1024, 64} and a run at stream offset 64, file offset 1088
    // become {0, 1024, 128}. Callers add runs in stream order, and ReadStream's binary search
    // depends on that order.
    if (!extents.empty()) {
        Extent& last = extents.back();
        if (last.fileOffset + last.length == fileOffset && last.streamOffset + last.length == streamOffset) {
            last.length += length;
            return;
        }
    }
    extents.push_back({streamOffset, fileOffset, length});
}

}  // namespace

// Length decides first, so "b" comes before "aa"; "Data" and "DATA" compare equal.
int CompareNames(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = UpperUnit(a[i]);
        char16_t y = UpperUnit(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool IsValidName(const std::u16string& name) {
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    return name.find_first_of(u"/\\:!") == std::u16string::npos;
}

std::unique_ptr<ByteSource> FileSource(HANDLE file) { return std::make_unique<FileByteSource>(file); }

std::unique_ptr<ByteSource> MemorySource(const void* data, std::size_t size) {
    return std::make_unique<MemoryByteSource>(data, size);
}

// The order matters, as each step uses what the earlier ones filled in: the FAT is located through
// the header, the directory is chained through the FAT, and the mini tables start from the root
// entry. The first failure ends the sequence and is returned.
HRESULT CompoundFile::Open(std::unique_ptr<ByteSource> source) {
    source_ = std::move(source);
    HRESULT hr = ReadHeader();
    if (hr == S_OK)
        hr = ReadFat();
    if (hr == S_OK)
        hr = ReadDirectory();
    if (hr == S_OK)
        hr = CheckTree();
    if (hr == S_OK)
        hr = ReadMiniTables();
    return hr;
}

HRESULT CompoundFile::ReadHeader() {
    header_.assign(512, 0);
    if (source_->Size() < 512 || !source_->ReadAt(0, header_.data(), 512))
        return STG_E_INVALIDHEADER;
    const BYTE* h = header_.data();
    if (std::memcmp(h, kSignature, 8) != 0 || Get16(h + 28) != 0xFFFE)
        return STG_E_INVALIDHEADER;
    version_ = Get16(h + 26);
    WORD shift = Get16(h + 30);
    // Only two pairs are accepted: version 3 with 512-byte sectors (1 << 9) and version 4 with
    // 4096-byte sectors (1 << 12).
    if (!((version_ == 3 && shift == 9) || (version_ == 4 && shift == 12)))
        return STG_E_INVALIDHEADER;
    // The mini sector shift must be 6, as 1 << 6 is the kMiniSectorSize of 64 that the rest of the
    // code takes as fixed.
    if (Get16(h + 32) != 6 || Get32(h + 56) != kMiniStreamCutoff)
        return STG_E_INVALIDHEADER;
    sectorSize_ = 1u << shift;
    // The header fills one whole sector, and the sectors after it are counted rounding up. A file
    // of 1300 bytes with 512-byte sectors has (788 + 511) / 512 = 2 of them.
    ULONGLONG size = source_->Size();
    if (size < sectorSize_)
        return STG_E_INVALIDHEADER;
    // A last sector cut short still counts; reading past the end of the file fails later.
    sectorCount_ = (size - sectorSize_ + sectorSize_ - 1) / sectorSize_;
    // Ids above kMaxRegSect include markers such as kEndOfChain. With the cap, an id below
    // sectorCount_ cannot be one of them.
    if (sectorCount_ > kMaxRegSect)
        sectorCount_ = kMaxRegSect;
    fatSectors_ = Get32(h + 44);
    firstDir_ = Get32(h + 48);
    firstMiniFat_ = Get32(h + 60);
    miniFatSectors_ = Get32(h + 64);
    firstDifat_ = Get32(h + 68);
    difatSectors_ = Get32(h + 72);
    // The counts are compared with the size of the file before ReadFat reserves memory and walks
    // chains by them.
    if (fatSectors_ == 0 || fatSectors_ > sectorCount_ || difatSectors_ > sectorCount_ ||
        miniFatSectors_ > sectorCount_)
        return STG_E_DOCFILECORRUPT;
    return S_OK;
}

HRESULT CompoundFile::ReadFat() {
    const DWORD perSector = sectorSize_ / 4;
    std::vector<DWORD> fatSectors;
    fatSectors.reserve(fatSectors_);
    // The first 109 ids are in the header from byte 76 on, and end exactly at its end: 76 + 4 *
    // 109 = 512.
    for (DWORD i = 0; i < kHeaderDifatEntries && fatSectors.size() < fatSectors_; ++i)
        fatSectors.push_back(Get32(header_.data() + 76 + 4 * i));
    // The DIFAT chain: each sector holds perSector - 1 FAT sector ids and the next DIFAT sector.
    DWORD next = firstDifat_;
    std::vector<BYTE> sector(sectorSize_);
    for (DWORD walked = 0; fatSectors.size() < fatSectors_; ++walked) {
        // The walk is bounded by the DIFAT count in the header, so a chain that loops back ends
        // here.
        if (walked >= difatSectors_ || next >= sectorCount_)
            return STG_E_DOCFILECORRUPT;
        // Sector n starts at (n + 1) * sectorSize_, because the header takes the place before
        // sector 0.
        if (!source_->ReadAt((static_cast<ULONGLONG>(next) + 1) * sectorSize_, sector.data(), sectorSize_))
            return STG_E_DOCFILECORRUPT;
        for (DWORD i = 0; i + 1 < perSector && fatSectors.size() < fatSectors_; ++i)
            fatSectors.push_back(Get32(sector.data() + 4 * i));
        next = Get32(sector.data() + sectorSize_ - 4);
    }
    // ReadSectors does not compare ids with sectorCount_, so that is done here. It also refuses
    // free-sector markers among the ids the header counts as used.
    for (DWORD id : fatSectors)
        if (id >= sectorCount_)
            return STG_E_DOCFILECORRUPT;
    std::vector<BYTE> bytes;
    if (!ReadSectors(fatSectors, bytes))
        return STG_E_DOCFILECORRUPT;
    fat_.resize(bytes.size() / 4);
    for (std::size_t i = 0; i < fat_.size(); ++i)
        fat_[i] = Get32(bytes.data() + 4 * i);
    return S_OK;
}

// Serves both the FAT and the mini FAT. The limit is the number of sectors that exist, which can
// differ from the number of entries in the table, so both are tested before table[id] is read. A
// start of kEndOfChain gives an empty chain and S_OK; callers that need data check for that
// themselves.
HRESULT CompoundFile::Chain(const std::vector<DWORD>& table, DWORD start, ULONGLONG limit,
                            std::vector<DWORD>& chain) const {
    chain.clear();
    for (DWORD id = start; id != kEndOfChain; id = table[id]) {
        if (id >= limit || id >= table.size() || chain.size() >= limit)
            return STG_E_DOCFILECORRUPT;
        chain.push_back(id);
    }
    return S_OK;
}

// Reads whole sectors, joining neighbours into one read. The last sector of the file may be cut
// short; what is missing reads as zeros.
bool CompoundFile::ReadSectors(const std::vector<DWORD>& chain, std::vector<BYTE>& out) {
    out.assign(chain.size() * static_cast<std::size_t>(sectorSize_), 0);
    const ULONGLONG fileSize = source_->Size();
    std::size_t i = 0;
    while (i < chain.size()) {
        std::size_t run = 1;
        // Chain 5, 6, 7, 9 takes two reads: one of three sectors and one of a single sector.
        while (i + run < chain.size() && chain[i + run] == chain[i] + run)
            ++run;
        ULONGLONG offset = (static_cast<ULONGLONG>(chain[i]) + 1) * sectorSize_;
        ULONGLONG length = static_cast<ULONGLONG>(run) * sectorSize_;
        // Only a sector that begins inside the file may be cut short; one that begins at or past
        // the end is an error.
        if (offset >= fileSize)
            return false;
        length = std::min(length, fileSize - offset);
        if (!source_->ReadAt(offset, out.data() + i * sectorSize_, static_cast<std::size_t>(length)))
            return false;
        i += run;
    }
    return true;
}

HRESULT CompoundFile::ReadDirectory() {
    std::vector<DWORD> chain;
    if (Chain(fat_, firstDir_, sectorCount_, chain) != S_OK || chain.empty())
        return STG_E_DOCFILECORRUPT;
    std::vector<BYTE> bytes;
    if (!ReadSectors(chain, bytes))
        return STG_E_DOCFILECORRUPT;
    // The chain is not empty, so there is at least one sector of entries and entries_[0] exists.
    const std::size_t count = bytes.size() / kDirEntrySize;
    entries_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE* d = bytes.data() + i * kDirEntrySize;
        Entry& e = entries_[i];
        e.type = d[66];
        // An unused slot keeps its place in the vector, because the sibling and child ids are
        // positions in it.
        if (e.type == kTypeEmpty)
            continue;
        // The length is in bytes and includes the terminator, which the loop leaves out: 22 bytes
        // give 10 characters, and the largest value, 64, gives 31.
        WORD nameBytes = Get16(d + 64);
        if (nameBytes > 64 || (nameBytes & 1) != 0)
            return STG_E_DOCFILECORRUPT;
        for (WORD k = 0; k + 2 < nameBytes; k += 2)
            e.name.push_back(static_cast<char16_t>(Get16(d + k)));
        e.left = Get32(d + 68);
        e.right = Get32(d + 72);
        e.child = Get32(d + 76);
        e.clsid = GuidFromBytes(d + 80);
        e.stateBits = Get32(d + 96);
        e.ctime = GetTime(d + 100);
        e.mtime = GetTime(d + 108);
        e.start = Get32(d + 116);
        e.size = Get32(d + 120);
        // Version 3 files may leave garbage in the high half of the size.
        if (version_ == 4)
            e.size |= static_cast<ULONGLONG>(Get32(d + 124)) << 32;
    }
    if (entries_[0].type != kTypeRoot)
        return STG_E_DOCFILECORRUPT;
    return S_OK;
}

// Walks each storage's tree in order with explicit stacks, so neither a deep tree nor a loop
// can exhaust the call stack; an entry met twice is a loop or a shared subtree.
HRESULT CompoundFile::CheckTree() {
    // One set of marks serves the whole file, so an entry that two storages claim is refused too.
    // The root is marked at once and cannot appear as a child.
    std::vector<bool> seen(entries_.size(), false);
    seen[0] = true;
    std::vector<DWORD> storages{0};
    std::vector<DWORD> stack;
    // Marks an entry as reached. It fails for an id outside the directory, an entry met before,
    // and a type other than storage or stream. As each entry passes only once, the loops below
    // must end.
    auto reach = [&](DWORD id) {
        if (id >= entries_.size() || seen[id])
            return false;
        BYTE type = entries_[id].type;
        if (type != kTypeStorage && type != kTypeStream)
            return false;
        seen[id] = true;
        return true;
    };
    while (!storages.empty()) {
        DWORD storage = storages.back();
        storages.pop_back();
        std::vector<DWORD> children;
        DWORD at = entries_[storage].child;
        stack.clear();
        // Goes down the left links, takes the entry on top of the stack, then turns to its right
        // link. An entry 2 with left 1 and right 3 yields 1, 2, 3. Storages found on the way are
        // queued and their own trees walked later.
        while (at != kNoStream || !stack.empty()) {
            while (at != kNoStream) {
                if (!reach(at))
                    return STG_E_DOCFILECORRUPT;
                stack.push_back(at);
                at = entries_[at].left;
            }
            at = stack.back();
            stack.pop_back();
            children.push_back(at);
            if (entries_[at].type == kTypeStorage)
                storages.push_back(at);
            at = entries_[at].right;
        }
        entries_[storage].children = std::move(children);
    }
    return S_OK;
}

// The root entry's start and size describe the mini stream, a chain of regular sectors that holds
// the contents of small streams.
HRESULT CompoundFile::ReadMiniTables() {
    const Entry& root = entries_[0];
    if (root.size > 0) {
        // The chain must cover the root's size. StreamExtents relies on this when it indexes
        // miniStream_ with a mini sector below miniSectorCount_.
        if (Chain(fat_, root.start, sectorCount_, miniStream_) != S_OK ||
            root.size > static_cast<ULONGLONG>(miniStream_.size()) * sectorSize_)
            return STG_E_DOCFILECORRUPT;
        miniSectorCount_ = (root.size + kMiniSectorSize - 1) / kMiniSectorSize;
    }
    // Without a mini FAT the table stays empty, and Chain then refuses any mini sector id.
    if (miniFatSectors_ > 0 && firstMiniFat_ != kEndOfChain) {
        std::vector<DWORD> chain;
        std::vector<BYTE> bytes;
        if (Chain(fat_, firstMiniFat_, sectorCount_, chain) != S_OK || !ReadSectors(chain, bytes))
            return STG_E_DOCFILECORRUPT;
        miniFat_.resize(bytes.size() / 4);
        for (std::size_t i = 0; i < miniFat_.size(); ++i)
            miniFat_[i] = Get32(bytes.data() + 4 * i);
    }
    return S_OK;
}

// Looks through the direct children only, ignoring case as CompareNames does. The scan is linear
// and does not depend on the order in which the file links them. A stream has no children, so the
// result is kNoStream.
DWORD CompoundFile::Find(DWORD storage, const std::u16string& name) const {
    if (storage >= entries_.size())
        return kNoStream;
    for (DWORD id : entries_[storage].children)
        if (CompareNames(entries_[id].name, name) == 0)
            return id;
    return kNoStream;
}

// The entry must be a valid index into Entries(). An empty stream gives no extents, and its start
// sector is not looked at.
HRESULT CompoundFile::StreamExtents(DWORD entry, std::vector<Extent>& extents) const {
    extents.clear();
    const Entry& e = entries_[entry];
    if (e.size == 0)
        return S_OK;
    std::vector<DWORD> chain;
    // Streams of fewer than 4096 bytes are in the mini stream; one of exactly 4096 is in regular
    // sectors.
    if (e.size < kMiniStreamCutoff) {
        if (Chain(miniFat_, e.start, miniSectorCount_, chain) != S_OK ||
            e.size > static_cast<ULONGLONG>(chain.size()) * kMiniSectorSize)
            return STG_E_DOCFILECORRUPT;
        ULONGLONG offset = 0;
        for (DWORD mini : chain) {
            // Translates a mini sector to its place in the file. With 512-byte sectors, mini
            // sector 10 is at 640 in the mini stream, 128 bytes into its second sector; if that is
            // sector 7, the file offset is 8 * 512 + 128 = 4224.
            ULONGLONG inMini = static_cast<ULONGLONG>(mini) * kMiniSectorSize;
            ULONGLONG sector = miniStream_[inMini / sectorSize_];
            ULONGLONG length = std::min<ULONGLONG>(kMiniSectorSize, e.size - offset);
            AddRun(extents, offset, (sector + 1) * sectorSize_ + inMini % sectorSize_, length);
            offset += length;
            // A chain may be longer than its stream. Stopping here keeps the surplus from adding
            // runs of length zero.
            if (offset == e.size)
                break;
        }
        return S_OK;
    }
    if (Chain(fat_, e.start, sectorCount_, chain) != S_OK ||
        e.size > static_cast<ULONGLONG>(chain.size()) * sectorSize_)
        return STG_E_DOCFILECORRUPT;
    ULONGLONG offset = 0;
    for (DWORD sector : chain) {
        // The last piece is only as long as what remains: 700 bytes in 512-byte sectors give 512
        // and 188.
        ULONGLONG length = std::min<ULONGLONG>(sectorSize_, e.size - offset);
        AddRun(extents, offset, (static_cast<ULONGLONG>(sector) + 1) * sectorSize_, length);
        offset += length;
        if (offset == e.size)
            break;
    }
    return S_OK;
}

// Expects extents as StreamExtents makes them, in stream order and without gaps. On false, part of
// the buffer may already have been written.
bool CompoundFile::ReadStream(const std::vector<Extent>& extents, ULONGLONG position, void* buffer,
                              std::size_t count) {
    auto* out = static_cast<BYTE*>(buffer);
    // Finds the first extent that starts after the position; the one before it is where the read
    // begins. With extents at 0 and 512, position 600 selects the second, 88 bytes in.
    auto it = std::upper_bound(extents.begin(), extents.end(), position,
                               [](ULONGLONG pos, const Extent& x) { return pos < x.streamOffset; });
    // With extents that start at 0 this happens only when there are none, and then only a read of
    // nothing succeeds.
    if (it == extents.begin())
        return count == 0;
    --it;
    while (count > 0) {
        if (it == extents.end())
            return false;
        ULONGLONG into = position - it->streamOffset;
        // Fails when the position is past the end of the last extent. For later extents the
        // position is exactly at their start, so this offset is 0.
        if (into >= it->length)
            return false;
        std::size_t take = static_cast<std::size_t>(std::min<ULONGLONG>(count, it->length - into));
        if (!source_->ReadAt(it->fileOffset + into, out, take))
            return false;
        out += take;
        count -= take;
        position += take;
        ++it;
    }
    return true;
}

}  // namespace platform::cfb
