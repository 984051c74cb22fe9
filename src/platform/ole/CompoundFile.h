// The compound-file format: reading the sector tables and directory of a file with every check
// an outside file needs, and the facts the writer shares with the reader. Internal to the ole
// area; the calls the program makes are in "platform/Storage.h".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Storage.h"

namespace platform::cfb {

inline constexpr DWORD kMaxRegSect = 0xFFFFFFFA;
inline constexpr DWORD kDifSect = 0xFFFFFFFC;
inline constexpr DWORD kFatSect = 0xFFFFFFFD;
inline constexpr DWORD kEndOfChain = 0xFFFFFFFE;
inline constexpr DWORD kFreeSect = 0xFFFFFFFF;
inline constexpr DWORD kNoStream = 0xFFFFFFFF;

inline constexpr DWORD kMiniStreamCutoff = 4096;
inline constexpr DWORD kMiniSectorSize = 64;
inline constexpr DWORD kHeaderDifatEntries = 109;
inline constexpr DWORD kDirEntrySize = 128;
inline constexpr std::size_t kMaxNameLength = 31;  // UTF-16 units, without the terminator

inline constexpr BYTE kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

inline constexpr BYTE kTypeEmpty = 0;
inline constexpr BYTE kTypeStorage = 1;
inline constexpr BYTE kTypeStream = 2;
inline constexpr BYTE kTypeRoot = 5;

// Little-endian fields.
inline DWORD Get32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}
inline WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}
inline void Put16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

// Orders names as compound-file directories do: shorter first, then by upper-cased UTF-16 units.
int CompareNames(const std::u16string& a, const std::u16string& b);
// A name a stream or storage may have: 1 to 31 units, none of '/', '\\', ':', '!'.
bool IsValidName(const std::u16string& name);

// Where the bytes of a compound file come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual ULONGLONG Size() const = 0;
    // Exactly `count` bytes, or false.
    virtual bool ReadAt(ULONGLONG offset, void* buffer, std::size_t count) = 0;
};

// Reads through a file handle, which it owns and closes.
std::unique_ptr<ByteSource> FileSource(HANDLE file);
// Reads from memory it does not own.
std::unique_ptr<ByteSource> MemorySource(const void* data, std::size_t size);

// A run of a stream that lies in one piece in the file.
struct Extent {
    ULONGLONG streamOffset = 0;
    ULONGLONG fileOffset = 0;
    ULONGLONG length = 0;
};

struct Entry {
    std::u16string name;
    BYTE type = kTypeEmpty;
    DWORD left = kNoStream;
    DWORD right = kNoStream;
    DWORD child = kNoStream;
    CLSID clsid;
    DWORD stateBits = 0;
    FILETIME ctime;
    FILETIME mtime;
    DWORD start = kEndOfChain;
    ULONGLONG size = 0;
    std::vector<DWORD> children;  // a storage's elements in directory order
};

// An opened compound file: its tables are read and checked by Open, its streams only when
// they are read.
class CompoundFile {
public:
    // S_OK; STG_E_INVALIDHEADER when the header is not a compound file's; STG_E_DOCFILECORRUPT
    // when a table, chain or the directory is damaged; STG_E_READFAULT when reading fails.
    HRESULT Open(std::unique_ptr<ByteSource> source);

    const std::vector<Entry>& Entries() const { return entries_; }
    // The element of a storage with that name, or kNoStream.
    DWORD Find(DWORD storage, const std::u16string& name) const;
    // The runs of a stream, checked against its chain; STG_E_DOCFILECORRUPT when the chain is
    // damaged or shorter than the stream.
    HRESULT StreamExtents(DWORD entry, std::vector<Extent>& extents) const;
    // Reads `count` bytes of a stream from `position`, which the caller has kept inside it.
    bool ReadStream(const std::vector<Extent>& extents, ULONGLONG position, void* buffer, std::size_t count);

private:
    HRESULT ReadHeader();
    HRESULT ReadFat();
    HRESULT ReadDirectory();
    HRESULT CheckTree();
    HRESULT ReadMiniTables();
    HRESULT Chain(const std::vector<DWORD>& table, DWORD start, ULONGLONG limit, std::vector<DWORD>& chain) const;
    bool ReadSectors(const std::vector<DWORD>& chain, std::vector<BYTE>& out);

    std::unique_ptr<ByteSource> source_;
    DWORD sectorSize_ = 512;
    int version_ = 3;
    ULONGLONG sectorCount_ = 0;
    DWORD fatSectors_ = 0;
    DWORD firstDir_ = kEndOfChain;
    DWORD firstMiniFat_ = kEndOfChain;
    DWORD miniFatSectors_ = 0;
    DWORD firstDifat_ = kEndOfChain;
    DWORD difatSectors_ = 0;
    std::vector<BYTE> header_;
    std::vector<DWORD> fat_;
    std::vector<DWORD> miniFat_;
    std::vector<DWORD> miniStream_;  // the regular sectors holding the mini stream
    ULONGLONG miniSectorCount_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace platform::cfb
