// Compound files (structured storage) and their property sets, as the ole32 calls the program
// makes. The reader and writer are our own: version 3 (512-byte sectors) and version 4 (4096)
// are read; version 3 is written.
//
// Objects are reference counted: each call that hands one out gives the caller one reference,
// which Release gives back. Names are UTF-16.
//
// Files read are untrusted: every sector chain, the directory tree and every stream size is
// checked, and a damaged file gives STG_E_DOCFILECORRUPT (or STG_E_INVALIDHEADER for a bad
// header), never a crash. Streams are read from the file as they are read, not loaded whole.
//
// A storage made by StgCreateDocfile is written on Commit only: its file is built beside the
// target and renamed over it, so the target is either the previous file or the whole new one.
// Released without Commit, it leaves the target as it was. Streams awaiting Commit are kept in
// memory or, when large, in unnamed files of the private temporary folder.
//
// A storage opened by StgOpenStorage is read only, whatever access it was opened with: read and
// write access only holds the file against other writers as its share mode says.
#pragma once

#include <string>

#include "platform/Guid.h"
#include "platform/Kernel.h"

// Access and sharing of StgOpenStorage, StgCreateDocfile, OpenStream and CreateStream. Share
// modes are the file's share modes (see CreateFileW): they hold in this process and in others.
inline constexpr DWORD STGM_DIRECT = 0x00000000;
inline constexpr DWORD STGM_READ = 0x00000000;
inline constexpr DWORD STGM_WRITE = 0x00000001;
inline constexpr DWORD STGM_READWRITE = 0x00000002;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr DWORD STGM_CREATE = 0x00001000;
inline constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
inline constexpr DWORD STGM_TRANSACTED = 0x00010000;
inline constexpr DWORD STGM_DIRECT_SWMR = 0x00400000;  // accepted; every storage is direct

inline constexpr DWORD STGC_DEFAULT = 0;

inline constexpr DWORD STGTY_STORAGE = 1;
inline constexpr DWORD STGTY_STREAM = 2;

inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

constexpr HRESULT StgError(DWORD code) { return static_cast<HRESULT>(0x80030000u | code); }
inline constexpr HRESULT STG_E_INVALIDFUNCTION = StgError(0x0001);
inline constexpr HRESULT STG_E_FILENOTFOUND = StgError(0x0002);
inline constexpr HRESULT STG_E_PATHNOTFOUND = StgError(0x0003);
inline constexpr HRESULT STG_E_ACCESSDENIED = StgError(0x0005);
inline constexpr HRESULT STG_E_INVALIDHANDLE = StgError(0x0006);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = StgError(0x0008);
inline constexpr HRESULT STG_E_INVALIDPOINTER = StgError(0x0009);
inline constexpr HRESULT STG_E_NOMOREFILES = StgError(0x0012);
inline constexpr HRESULT STG_E_WRITEFAULT = StgError(0x001D);
inline constexpr HRESULT STG_E_READFAULT = StgError(0x001E);
inline constexpr HRESULT STG_E_SHAREVIOLATION = StgError(0x0020);
inline constexpr HRESULT STG_E_LOCKVIOLATION = StgError(0x0021);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = StgError(0x0050);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = StgError(0x0057);
inline constexpr HRESULT STG_E_MEDIUMFULL = StgError(0x0070);
inline constexpr HRESULT STG_E_INVALIDHEADER = StgError(0x00FB);
inline constexpr HRESULT STG_E_INVALIDNAME = StgError(0x00FC);
inline constexpr HRESULT STG_E_INVALIDFLAG = StgError(0x00FF);
inline constexpr HRESULT STG_E_REVERTED = StgError(0x0102);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = StgError(0x0109);

// What Stat and EnumElements tell about an element.
struct STATSTG {
    std::u16string pwcsName;  // empty with STATFLAG_NONAME
    DWORD type = 0;           // STGTY_*
    ULARGE_INTEGER cbSize{};
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode = 0;
    DWORD grfLocksSupported = 0;
    CLSID clsid;
    DWORD grfStateBits = 0;
    DWORD reserved = 0;
};

class IStream {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Reads up to `count` bytes; fewer only at the end of the stream. `read` may be null.
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
    // A position before the start gives STG_E_INVALIDFUNCTION; past the end is allowed.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

protected:
    virtual ~IStream() = default;
};

class IEnumSTATSTG {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // S_OK when all `count` were fetched, S_FALSE when fewer.
    virtual HRESULT Next(ULONG count, STATSTG* elements, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;

protected:
    virtual ~IEnumSTATSTG() = default;
};

class IStorage {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Names compare as compound files compare them: without regard to case.
    virtual HRESULT CreateStream(const char16_t* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                 IStream** stream) = 0;
    virtual HRESULT OpenStream(const char16_t* name, void* reserved1, DWORD mode, DWORD reserved2,
                               IStream** stream) = 0;
    virtual HRESULT OpenStorage(const char16_t* name, IStorage* priority, DWORD mode, void* exclude,
                                DWORD reserved, IStorage** storage) = 0;
    virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** elements) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

protected:
    virtual ~IStorage() = default;
};

// S_OK for a compound file, S_FALSE for any other file, STG_E_FILENOTFOUND and the like when it
// cannot be read.
HRESULT StgIsStorageFile(const char16_t* name);
HRESULT StgOpenStorage(const char16_t* name, IStorage* priority, DWORD mode, void* exclude, DWORD reserved,
                       IStorage** storage);
// Needs STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE: without STGM_CREATE an existing
// file gives STG_E_FILEALREADYEXISTS. The target is checked for replacing now and again at
// Commit (read-only: STG_E_ACCESSDENIED; open elsewhere without shared writing:
// STG_E_SHAREVIOLATION).
HRESULT StgCreateDocfile(const char16_t* name, DWORD mode, DWORD reserved, IStorage** storage);

// ---------------------------------------------------------------------------------------------
// Property sets: the summary information and document summary information of a compound file.
// Properties are named by id only. Strings stay in the set's code page (property 1); a
// reader converts them.

using PROPID = ULONG;
using VARTYPE = WORD;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_LPSTR = 30;

inline constexpr ULONG PRSPEC_PROPID = 1;
inline constexpr PROPID PID_CODEPAGE = 1;
inline constexpr DWORD PROPSETFLAG_DEFAULT = 0;

inline constexpr FMTID FMTID_SummaryInformation = {
    0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
inline constexpr FMTID FMTID_DocSummaryInformation = {
    0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};

struct PROPSPEC {
    ULONG ulKind = PRSPEC_PROPID;  // names are not supported
    PROPID propid = 0;
};

// Only the types below carry a value. A property of another type reads as its type with no
// value; ReadMultiple gives VT_EMPTY for it.
struct PROPVARIANT {
    VARTYPE vt = VT_EMPTY;
    SHORT iVal = 0;       // VT_I2
    LONG lVal = 0;        // VT_I4
    std::string pszVal;   // VT_LPSTR: the bytes in the set's code page, without the terminator
};

struct STATPROPSTG {
    PROPID propid = 0;
    VARTYPE vt = VT_EMPTY;
};

class IEnumSTATPROPSTG {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT Next(ULONG count, STATPROPSTG* properties, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;

protected:
    virtual ~IEnumSTATPROPSTG() = default;
};

class IPropertyStorage {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // S_FALSE when none of the properties exists.
    virtual HRESULT ReadMultiple(ULONG count, const PROPSPEC* specs, PROPVARIANT* values) = 0;
    // Only VT_I2, VT_I4 and VT_LPSTR are written, the code page as VT_I2; id 0 and ids from
    // 0x80000000 are refused. The set's stream is rewritten at once.
    virtual HRESULT WriteMultiple(ULONG count, const PROPSPEC* specs, const PROPVARIANT* values,
                                  PROPID firstNameId) = 0;
    virtual HRESULT Enum(IEnumSTATPROPSTG** properties) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;

protected:
    virtual ~IPropertyStorage() = default;
};

class IPropertySetStorage {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Only the two summary sets are known; other FMTIDs give STG_E_INVALIDPARAMETER.
    virtual HRESULT Create(REFFMTID fmtid, const CLSID* clsid, DWORD flags, DWORD mode,
                           IPropertyStorage** properties) = 0;
    virtual HRESULT Open(REFFMTID fmtid, DWORD mode, IPropertyStorage** properties) = 0;

protected:
    virtual ~IPropertySetStorage() = default;
};

// The property sets of a storage (which keeps its own reference meanwhile).
HRESULT StgCreatePropSetStg(IStorage* storage, DWORD reserved, IPropertySetStorage** sets);
