// Writing compound files: the bytes of streams awaiting Commit, and the layout of a version 3
// file (512-byte sectors) with its FAT, DIFAT, MiniFAT, mini stream and a balanced directory.
// Internal to the ole area.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ole/CompoundFile.h"

namespace platform::cfb {

// The bytes of one stream being written. Small streams stay in memory; past a threshold they
// move to an unnamed file in the private temporary folder, which goes away with the buffer.
class StreamBuffer {
public:
    StreamBuffer() = default;
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    ULONGLONG Size() const { return size_; }
    // Writing past the end fills the gap with zeros. FALSE with the last error set.
    BOOL WriteAt(ULONGLONG position, const void* data, std::size_t count);
    // Exactly `count` bytes inside the stream, or FALSE.
    BOOL ReadAt(ULONGLONG position, void* data, std::size_t count) const;
    BOOL SetSize(ULONGLONG size);

private:
    BOOL Spill();

    std::vector<BYTE> memory_;
    HANDLE spill_ = nullptr;
    ULONGLONG size_ = 0;
};

struct WriterStream {
    std::u16string name;
    std::shared_ptr<StreamBuffer> data;
};

// Writes a compound file holding `streams` in its root storage into `file` from its current
// position. An HRESULT of the STG_E_* family on failure.
HRESULT WriteCompoundFile(HANDLE file, const std::vector<WriterStream>& streams);

// The STG_E_* code for the last error of a failed file call.
HRESULT StgErrorFromLastError(HRESULT otherwise);

}  // namespace platform::cfb
