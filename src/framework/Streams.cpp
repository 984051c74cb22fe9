/*
 * Moves bytes between files, memory and resources behind one Read, Write and Seek interface, on
 * which the TStream helpers are built. A file stream made with fmCreate writes to a replacement
 * file, and Close or Commit decides whether it takes the target's place. Both clear handle_ before
 * giving the handle away, so it is closed once. Memory streams share memory_, size_ and position_,
 * and TMemoryStream adds a capacity that SetCapacity keeps in step with the block.
 */
#include "framework/Streams.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "framework/CodePages.h"
#include "framework/Exceptions.h"
#include "framework/FileUtils.h"

// ---- TStream

std::int64_t TStream::GetSize() {
    std::int64_t position = Seek(0, soFromCurrent);
    std::int64_t size = Seek(0, soFromEnd);
    Seek(position, soFromBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int count) {
    if (count > 0 && Read(buffer, count) < count)
        RaiseAbort();
}

void TStream::WriteBuffer(const void* buffer, int count) {
    if (count > 0 && Write(buffer, count) < count)
        RaiseAbort();
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    constexpr std::int64_t kMaxChunk = 61440;
    // GetSize puts the position back where MoveTo left it, so the copy starts at byte 0.
    if (count == 0) {
        source.MoveTo(0);
        count = source.GetSize();
    }
    if (count <= 0)
        return 0;
    std::vector<char> buffer(static_cast<std::size_t>(std::min(count, kMaxChunk)));
    // 100000 bytes go as 61440 and then 38560. When a chunk falls short the abort leaves the
    // earlier chunks already written.
    for (std::int64_t left = count; left > 0;) {
        int chunk = static_cast<int>(std::min(left, kMaxChunk));
        source.ReadBuffer(buffer.data(), chunk);
        WriteBuffer(buffer.data(), chunk);
        left -= chunk;
    }
    return count;
}

// ---- TFileStream

namespace {

DWORD AccessOfMode(int mode) {
    switch (mode & 3) {
        case fmOpenRead: return GENERIC_READ;
        case fmOpenWrite: return GENERIC_WRITE;
        default: return GENERIC_READ | GENERIC_WRITE;
    }
}

DWORD SharingOfMode(int mode) {
    // No sharing bits at all, like fmShareExclusive, means that nobody else may open the file.
    switch (mode & 0xF0) {
        case fmShareDenyWrite: return FILE_SHARE_READ;
        case fmShareDenyRead: return FILE_SHARE_WRITE;
        case fmShareDenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE;
        default: return 0;
    }
}

bool IsMissingFileError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

}  // namespace

TFileStream::TFileStream(const std::u16string& fileName, int mode) {
    // fmCreate has all the access and sharing bits set, so it is compared as a whole before the
    // masks are applied.
    if (mode == fmCreate) {
        handle_ = CreateFileForReplaceW(fileName.c_str());
        if (handle_ == INVALID_HANDLE_VALUE)
            RaiseAbort();
        replacing_ = true;
        // The destructor compares against this count instead of zero, so a stream created and
        // finished inside a destructor that runs during unwinding still commits.
        uncaughtAtCreate_ = std::uncaught_exceptions();
        return;
    }
    handle_ = CreateFileW(fileName.c_str(), AccessOfMode(mode), SharingOfMode(mode), nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE && !IsMissingFileError(GetLastError()))
        throw Exception("Cannot open file \"" + WideToUtf8(fileName) + "\".");
}

TFileStream::~TFileStream() {
    // A failed replacement goes unreported here, since Close ignores the result; callers that must
    // know call Commit first.
    Close(!failed_ && std::uncaught_exceptions() <= uncaughtAtCreate_);
}

void TFileStream::Close(bool commit) {
    if (handle_ == INVALID_HANDLE_VALUE)
        return;
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (replacing_ && commit)
        CommitFileReplace(handle);  // closes the handle whatever the outcome
    else
        CloseHandle(handle);  // for a replacing stream this throws the temporary file away
}

// A second call on an fmCreate stream finds no handle and raises the abort, as does a call after
// Discard.
void TFileStream::Commit() {
    if (!replacing_) {
        Close(false);
        return;
    }
    if (handle_ == INVALID_HANDLE_VALUE)
        RaiseAbort();
    if (failed_) {
        Close(false);
        RaiseAbort();
    }
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CommitFileReplace(handle))
        RaiseAbort();
}

void TFileStream::Discard() {
    Close(false);
}

void TFileStream::SetStreamSize(std::int64_t newSize) {
    // SetEndOfFile cuts or extends the file at the file pointer, so the pointer moves first and
    // stays at newSize.
    Seek(newSize, soFromBeginning);
    if (handle_ != INVALID_HANDLE_VALUE)
        SetEndOfFile(handle_);
}

int TFileStream::Read(void* buffer, int count) {
    if (handle_ == INVALID_HANDLE_VALUE || count <= 0)
        return 0;
    DWORD read = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(count), &read, nullptr))
        return 0;
    return static_cast<int>(read);
}

int TFileStream::Write(const void* buffer, int count) {
    if (handle_ == INVALID_HANDLE_VALUE || count <= 0)
        return 0;
    DWORD written = 0;
    if (!WriteFile(handle_, buffer, static_cast<DWORD>(count), &written, nullptr))
        written = 0;
    // The flag is never reset: one short write bars the replacement even if later writes succeed.
    if (static_cast<int>(written) < count)
        failed_ = true;
    return static_cast<int>(written);
}

std::int64_t TFileStream::Seek(std::int64_t offset, int origin) {
    if (handle_ == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER position{};
    // The soFrom constants have the same values as FILE_BEGIN, FILE_CURRENT and FILE_END, so
    // origin passes straight through.
    if (!SetFilePointerEx(handle_, distance, &position, static_cast<DWORD>(origin)))
        return -1;
    return position.QuadPart;
}

// ---- TCustomMemoryStream

void TCustomMemoryStream::SetPointer(void* memory, int size) {
    memory_ = memory;
    size_ = size;
}

int TCustomMemoryStream::Read(void* buffer, int count) {
    if (position_ < 0 || count < 0 || position_ >= size_)
        return 0;
    int n = static_cast<int>(std::min<std::int64_t>(count, size_ - position_));
    if (n > 0)
        std::memcpy(buffer, static_cast<const char*>(memory_) + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, int origin) {
    switch (origin) {
        case soFromBeginning: position_ = offset; break;
        case soFromCurrent: position_ += offset; break;
        case soFromEnd: position_ = size_ + offset; break;
        default: break;
    }
    return position_;
}

// ---- TMemoryStream

TMemoryStream::~TMemoryStream() {
    std::free(memory_);
}

// newCapacity comes back rounded: 1 becomes 8192 and 8193 becomes 16384. The sum is done in 64
// bits so that it cannot overflow before the INT_MAX check.
void* TMemoryStream::Realloc(int& newCapacity) {
    if (newCapacity > 0) {
        std::int64_t rounded = (static_cast<std::int64_t>(newCapacity) + kGrowStep - 1) / kGrowStep * kGrowStep;
        if (rounded > INT_MAX)
            RaiseOutOfMemory();
        newCapacity = static_cast<int>(rounded);
    } else {
        newCapacity = 0;
    }
    if (newCapacity == capacity_)
        return memory_;
    if (newCapacity == 0) {
        std::free(memory_);
        return nullptr;
    }
    void* block = std::realloc(memory_, static_cast<std::size_t>(newCapacity));
    if (!block)
        RaiseOutOfMemory();
    return block;
}

void TMemoryStream::SetCapacity(int n) {
    // Realloc raises before either assignment, so memory_ and capacity_ still describe the old
    // block after a failure.
    memory_ = Realloc(n);
    capacity_ = n;
}

void TMemoryStream::Reserve(int n) {
    SetCapacity(std::max(n, size_));
}

void TMemoryStream::Reset() {
    SetCapacity(0);
    size_ = 0;
    position_ = 0;
}

void TMemoryStream::SetStreamSize(std::int64_t newSize) {
    int n = static_cast<int>(std::clamp<std::int64_t>(newSize, 0, INT_MAX));
    int old = size_;
    SetCapacity(n);
    // Growth within the present capacity may uncover bytes from an earlier, longer content, so the
    // new part is zeroed.
    if (n > old)
        std::memset(static_cast<char*>(memory_) + old, 0, static_cast<std::size_t>(n - old));
    size_ = n;
    if (position_ > n)
        position_ = n;
}

int TMemoryStream::Write(const void* buffer, int count) {
    if (position_ < 0 || count < 0)
        return 0;
    std::int64_t end = position_ + count;
    // This also refuses an empty write at position 0, where memory_ may still be null.
    if (end <= 0 || end > INT_MAX)
        return 0;
    if (end > size_) {
        if (end > capacity_)
            SetCapacity(static_cast<int>(end));
        // A write past the end leaves no stale bytes in the gap.
        if (position_ > size_)
            std::memset(static_cast<char*>(memory_) + size_, 0, static_cast<std::size_t>(position_ - size_));
        size_ = static_cast<int>(end);
    }
    std::memcpy(static_cast<char*>(memory_) + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

// ---- TResourceStream

TResourceStream::TResourceStream(const char* name, const char* type) {
    std::size_t size = 0;
    const void* data = LoadResourceData(name, type, size);
    // The stream points at the resource itself, without a copy. A resource too large for an int
    // size is treated like a missing one.
    if (data && size <= static_cast<std::size_t>(INT_MAX))
        SetPointer(const_cast<void*>(data), static_cast<int>(size));  // never written
}
