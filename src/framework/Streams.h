// Byte streams: the abstract TStream with its checked transfers, file streams over platform file
// handles, growable memory streams and read-only views of the program's resources.
//
// Read, Write and Seek never raise. The checked operations (ReadBuffer, WriteBuffer, CopyFrom)
// raise the silent abort (EAbort) when fewer bytes than asked were transferred.
#pragma once

#include <cstdint>
#include <string>

#include "framework/Classes.h"
#include "platform/Kernel.h"

class TComponent;

inline constexpr int soFromBeginning = 0;
inline constexpr int soFromCurrent = 1;
inline constexpr int soFromEnd = 2;

class TStream : public TObject {
public:
    virtual void SetStreamSize(std::int64_t newSize) {}
    virtual int Read(void* buffer, int count) = 0;
    virtual int Write(const void* buffer, int count) = 0;
    // Returns the new position, or −1 when the stream cannot seek there.
    virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;

    std::int64_t GetPosition() { return Seek(0, soFromCurrent); }
    void MoveTo(std::int64_t position) { Seek(position, soFromBeginning); }
    std::int64_t GetSize();

    void ReadBuffer(void* buffer, int count);
    void WriteBuffer(const void* buffer, int count);
    // Copies count bytes from source's position on; 0 copies the whole source from its start.
    // Returns the number of bytes copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
    // Reads a form resource from the position on into root (created from the resource's class
    // when null) and returns it.
    TComponent* ReadFormData(TComponent* root);
};

// File open modes: the low two bits are the access, bits 4–7 the sharing; fmCreate creates
// (or replaces) the file.
inline constexpr int fmOpenRead = 0x0000;
inline constexpr int fmOpenWrite = 0x0001;
inline constexpr int fmOpenReadWrite = 0x0002;
inline constexpr int fmShareExclusive = 0x0010;
inline constexpr int fmShareDenyWrite = 0x0020;
inline constexpr int fmShareDenyRead = 0x0030;
inline constexpr int fmShareDenyNone = 0x0040;
inline constexpr int fmCreate = 0xFFFF;

// Opening a file that does not exist (or lies in a folder that does not exist) gives a stream
// with Handle INVALID_HANDLE_VALUE that reads nothing and has size 0. A file that exists but
// cannot be opened (permissions, a conflicting share mode) raises Exception, so that a caller
// never mistakes it for an empty file and later overwrites it.
//
// fmCreate never truncates the target in place: the stream writes a temporary file beside it
// that replaces the target as one whole. The replacement happens at Commit, or when the stream
// is destroyed normally; a stream destroyed by an exception's unwinding, or after a short write,
// or after Discard, leaves the old file untouched. A target that cannot be created raises the
// silent abort.
class TFileStream : public TStream {
public:
    TFileStream(const std::u16string& fileName, int mode);
    ~TFileStream() override;

    HANDLE Handle() const { return handle_; }

    void SetStreamSize(std::int64_t newSize) override;
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;

    // For fmCreate streams: puts the written file in place of the target and closes the stream.
    // Raises the silent abort when that fails or when an earlier write fell short; the old file
    // is then kept. On other streams it only closes the handle.
    void Commit();
    // For fmCreate streams: throws the written data away and closes the stream.
    void Discard();

private:
    void Close(bool commit);

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool replacing_ = false;
    bool failed_ = false;
    int uncaughtAtCreate_ = 0;
};

// A stream over a block of memory it does not own. Positions may lie beyond the data.
class TCustomMemoryStream : public TStream {
public:
    void* Memory() const { return memory_; }
    int Size() const { return size_; }
    std::int64_t Position() const { return position_; }

    // Points the stream at a block (not owned) of size bytes.
    void SetPointer(void* memory, int size);
    int Read(void* buffer, int count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;

protected:
    void* memory_ = nullptr;
    int size_ = 0;
    std::int64_t position_ = 0;
};

// A memory stream that owns its block and grows it in steps of 8,192 bytes.
class TMemoryStream : public TCustomMemoryStream {
public:
    static constexpr int kGrowStep = 8192;

    TMemoryStream() = default;
    ~TMemoryStream() override;

    int Capacity() const { return capacity_; }
    // Makes room for n bytes without changing Size.
    void Reserve(int n);
    // Capacity 0 (the block is freed), Size 0, Position 0.
    void Reset();

    void SetStreamSize(std::int64_t newSize) override;
    int Write(const void* buffer, int count) override;

    // The whole content as bytes.
    std::string Bytes() const { return std::string(static_cast<const char*>(memory_), static_cast<std::size_t>(size_)); }

protected:
    // Rounds a positive capacity up to a multiple of kGrowStep and reallocates; 0 frees the
    // block. Out of memory raises EOutOfMemory and leaves the block as it was.
    virtual void* Realloc(int& newCapacity);

private:
    void SetCapacity(int n);

    int capacity_ = 0;
};

// A read-only view of one of the program's resources; a missing resource gives an empty stream.
class TResourceStream : public TCustomMemoryStream {
public:
    TResourceStream(const char* name, const char* type);
    // Writes nothing and reports 0.
    int Write(const void* buffer, int count) override { return 0; }
};
