/*
 * Implements a growable byte buffer, a separate program-wide output buffer, and the wiping of wide
 * texts. TMemory changes its size mostly through SetSize, which enlarges the block in Grow and
 * frees it at 0; the typed append methods lay their values out as bytes and hand them to Append.
 * The block may move when it grows, so a pointer from Data() holds just until the next call that
 * can enlarge, replace or free it. Loading reads a file straight into the block, and saving goes
 * through a file that replaces the target at the end. The output buffer has its own storage and
 * grows in OutputAppend.
 */
#include "framework/Memory.h"

#include <string.h>

#include <cstdlib>
#include <cstring>

#include "framework/Exceptions.h"
#include "framework/SystemInterface.h"
#include "framework/Utf8.h"
#include "platform/Kernel.h"

namespace {

constexpr int kMaxBufferSize = 1 << 30;

// Gives 64 for n = 64 and 128 for n = 100. Grow checks the limit first: 2^30 is 64 × 2^24, so the
// doubling reaches it without overflowing an int.
int CapacityFor(int n) {
    int capacity = 64;
    while (capacity < n)
        capacity *= 2;
    return capacity;
}

}  // namespace

TMemory::~TMemory() { std::free(data_); }

void TMemory::Grow(int n) {
    if (n < 0 || n > kMaxBufferSize)
        RaiseOutOfMemory();
    int capacity = CapacityFor(n);
    auto* block = static_cast<std::uint8_t*>(std::realloc(data_, static_cast<std::size_t>(capacity)));
    // A failed realloc leaves the old block valid, so data_ and capacity_ are replaced after this
    // test and not before.
    if (!block)
        RaiseOutOfMemory();
    data_ = block;
    capacity_ = capacity;
}

void TMemory::SetSize(int n) {
    if (n == 0) {
        std::free(data_);
        data_ = nullptr;
        size_ = capacity_ = 0;
        return;
    }
    // A negative count is sent to Grow as well, which raises. Shrinking to a size above 0 keeps
    // the block, and bytes gained by growing are not initialised.
    if (n > capacity_ || n < 0)
        Grow(n);
    size_ = n;
}

void TMemory::Attach(void* block, int n) {
    std::free(data_);
    data_ = static_cast<std::uint8_t*>(block);
    // The capacity is exactly n here, not a 64 × 2^k step; the next growth returns to those steps.
    size_ = capacity_ = n;
    // A block may come with size 0; it is freed at once, so that an empty buffer holds no block.
    if (n == 0) {
        std::free(data_);
        data_ = nullptr;
    }
}

void TMemory::Trim() {
    // Size 130 in a capacity of 256 leaves 126 bytes over and is trimmed; size 100 in 128 leaves
    // 28 and stays.
    if (size_ == 0 || capacity_ - size_ < 64)
        return;
    void* block = std::malloc(static_cast<std::size_t>(size_));
    if (!block)
        return;
    std::memcpy(block, data_, static_cast<std::size_t>(size_));
    Attach(block, size_);
}

void TMemory::Assign(const TMemory& other) {
    if (&other != this)
        SetData(other.data_, other.size_);
}

void TMemory::SetData(const void* data, int n) {
    // The source may overlap this buffer as long as n is above 0 and fits the present capacity,
    // since the block then stays where it is and memmove copes with the overlap.
    SetSize(n);
    if (n > 0)
        std::memmove(data_, data, static_cast<std::size_t>(n));
}

void TMemory::SetString(std::string_view text) { SetData(text.data(), static_cast<int>(text.size())); }

void TMemory::SetWideString(std::u16string_view text) {
    SetData(text.data(), static_cast<int>(text.size() * sizeof(char16_t)));
}

void TMemory::AppendByte(std::uint8_t b) {
    // The short path for byte-by-byte building: no call is made while there is room.
    if (size_ < capacity_) {
        data_[size_++] = b;
        return;
    }
    int at = size_;
    SetSize(size_ + 1);
    data_[at] = b;
}

void TMemory::AppendWord(std::uint16_t w) {
    // Low byte first whatever the machine's own order: 0x1234 is stored as 34 12.
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)};
    Append(bytes, 2);
}

void TMemory::AppendWordAndByte(std::uint16_t w, std::uint8_t b) {
    std::uint8_t bytes[3] = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8), b};
    Append(bytes, 3);
}

void TMemory::AppendTwoWords(std::uint16_t w1, std::uint16_t w2) {
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(w1), static_cast<std::uint8_t>(w1 >> 8),
                             static_cast<std::uint8_t>(w2), static_cast<std::uint8_t>(w2 >> 8)};
    Append(bytes, 4);
}

void TMemory::AppendInt(std::int32_t i) {
    // Shifting the unsigned value keeps the sign out of it: -2 becomes FE FF FF FF.
    auto u = static_cast<std::uint32_t>(i);
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                             static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    Append(bytes, 4);
}

void TMemory::Append(const void* data, int n) {
    if (n <= 0)
        return;
    // Added as long long, because size_ + n could overflow an int before the limit is compared.
    if (static_cast<long long>(size_) + n > kMaxBufferSize)
        RaiseOutOfMemory();
    int at = size_;
    if (size_ + n <= capacity_)
        size_ += n;
    else
        SetSize(size_ + n);
    // The source must lie outside this buffer: growing may have freed the block it pointed into.
    // AppendMemory handles the buffer itself for that reason.
    std::memcpy(data_ + at, data, static_cast<std::size_t>(n));
}

void TMemory::AppendString(std::string_view text) { Append(text.data(), static_cast<int>(text.size())); }

void TMemory::AppendWideString(std::u16string_view text) {
    Append(text.data(), static_cast<int>(text.size() * sizeof(char16_t)));
}

void TMemory::AppendMemory(const TMemory& other) {
    // Appending a buffer to itself: the source may move when the block grows.
    if (&other == this) {
        // The old size is kept first, as it is both the length to copy and the place to copy to.
        int n = size_;
        SetSize(size_ + n);
        std::memcpy(data_ + n, data_, static_cast<std::size_t>(n));
        return;
    }
    Append(other.data_, other.size_);
}

void TMemory::Insert(const void* data, int position, int n) {
    if (n <= 0)
        return;
    int old = size_;
    SetSize(size_ + n);
    // The tail moves up before the gap is filled: 2 bytes put at position 1 of 5 move bytes 1..4
    // to 3..6. The position must lie in 0..Size, and the data outside this buffer.
    std::memmove(data_ + position + n, data_ + position, static_cast<std::size_t>(old - position));
    std::memmove(data_ + position, data, static_cast<std::size_t>(n));
}

void TMemory::Delete(int position, int n) {
    if (n <= 0)
        return;
    // Deleting 3 bytes at position 2 of 10 moves the last 5 down from 5 to 2. The block is kept
    // even when nothing remains.
    std::memmove(data_ + position, data_ + position + n, static_cast<std::size_t>(size_ - position - n));
    size_ -= n;
}

// ---- The shared output buffer

namespace {

std::uint8_t* g_output = nullptr;
std::size_t g_outputLength = 0;
std::size_t g_outputCapacity = 0;

void OutputAppend(const void* data, std::size_t n) {
    // Works without InitOutputBuffer too: realloc of a null block allocates, and the capacity then
    // starts at 32768.
    if (g_outputLength + n > g_outputCapacity) {
        std::size_t capacity = g_outputCapacity ? g_outputCapacity : 32768;
        while (capacity < g_outputLength + n)
            capacity *= 2;
        auto* block = static_cast<std::uint8_t*>(std::realloc(g_output, capacity));
        if (!block)
            RaiseOutOfMemory();
        g_output = block;
        g_outputCapacity = capacity;
    }
    std::memcpy(g_output + g_outputLength, data, n);
    g_outputLength += n;
}

}  // namespace

void InitOutputBuffer() {
    // A block that has grown is kept for the next text; just the length goes back to 0.
    if (!g_output) {
        g_output = static_cast<std::uint8_t*>(std::malloc(32768));
        if (!g_output)
            RaiseOutOfMemory();
        g_outputCapacity = 32768;
    }
    g_outputLength = 0;
}

void AppendOutputByte(std::uint8_t b) { OutputAppend(&b, 1); }

void AppendOutputWord(std::uint16_t w) {
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)};
    OutputAppend(bytes, 2);
}

void AppendOutputText(std::string_view text) { OutputAppend(text.data(), text.size()); }

void SetOutputLength(std::size_t length) {
    // Can shorten the text but not lengthen it, since bytes beyond the length were not written for
    // this text.
    if (length <= g_outputLength)
        g_outputLength = length;
}

std::size_t OutputLength() { return g_outputLength; }

std::string OutputText() {
    if (!g_output)
        return {};
    return std::string(reinterpret_cast<const char*>(g_output), g_outputLength);
}

// ---- Files

namespace {

// Closes a handle when the scope ends.
struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};

[[noreturn]] void RaiseFileError(const char* what, const std::u16string& fileName) {
    throw Exception(std::string(what) + " \"" + WideToUtf8(fileName) + "\".");
}

}  // namespace

void TMemory::LoadFromFile(const std::u16string& fileName) {
    // Others may read the file meanwhile, but not write it.
    HandleCloser file{OpenExistingFileW(fileName, GENERIC_READ, FILE_SHARE_READ)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        // Read before any other system call can replace the error code.
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            SetSize(0);
            return;
        }
        RaiseFileError("Cannot open file", fileName);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.handle, &size))
        RaiseFileError("Cannot read file", fileName);
    // Compared in 64 bits before the size is narrowed to an int.
    if (size.QuadPart > kMaxBufferSize)
        RaiseOutOfMemory();
    int n = static_cast<int>(size.QuadPart);
    SetSize(n);
    int done = 0;
    while (done < n) {
        DWORD read = 0;
        // One read may deliver less than asked for, so it goes on from done. Zero bytes before n
        // means the file ended early and counts as a failure.
        if (!ReadFile(file.handle, data_ + done, static_cast<DWORD>(n - done), &read, nullptr) || read == 0) {
            // Drops the partly filled block, so that a caller who catches the exception does not
            // find half a file.
            SetSize(0);
            RaiseFileError("Cannot read file", fileName);
        }
        done += static_cast<int>(read);
    }
}

void TMemory::SaveToFile(const std::u16string& fileName) const {
    HANDLE file = CreateFileForReplaceW(fileName.c_str());
    if (file == INVALID_HANDLE_VALUE)
        RaiseAbort();
    int done = 0;
    // An empty buffer skips the loop and still commits, which leaves an empty file.
    while (done < size_) {
        DWORD written = 0;
        if (!WriteFile(file, data_ + done, static_cast<DWORD>(size_ - done), &written, nullptr) || written == 0) {
            CloseHandle(file);  // throws the temporary file away; the old file stays
            RaiseAbort();
        }
        done += static_cast<int>(written);
    }
    if (!CommitFileReplace(file))
        RaiseAbort();
}

void WipeWideText(std::u16string& text) {
    // The wiping must come before clear(), which sets the size to 0 and would leave no characters
    // to cover.
    if (!text.empty())
        explicit_bzero(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}
