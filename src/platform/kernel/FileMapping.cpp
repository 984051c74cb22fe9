// Read-only file mappings over mmap.
//
// A mapping holds its file object, so the descriptor (and its share locks) outlive the file
// handle as on Windows; each view holds its mapping until it is unmapped. A file cut short by
// someone else while mapped raises SIGBUS on access to the lost pages: only map files opened
// without FILE_SHARE_WRITE when that matters.
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/kernel/FileNames.h"
#include "platform/kernel/FileObject.h"

namespace {

using platform::FileObject;

// Ties a file to the number of bytes that may be viewed. CreateFileMappingW makes sure `size` is
// not zero and not larger than the file was at that moment.
class MappingObject : public platform::HandleObject {
public:
    MappingObject(std::shared_ptr<FileObject> file, ULONGLONG size) : file(std::move(file)), size(size) {}
    std::shared_ptr<FileObject> file;
    ULONGLONG size;
};

// View offsets must be multiples of this. An offset of 4096 is refused even where mmap with 4 KiB
// pages would accept it.
constexpr ULONGLONG kAllocationGranularity = 64 * 1024;

// UnmapViewOfFile receives only an address, while munmap also needs the length, so the length is
// remembered per view.
struct View {
    std::size_t length;
    std::shared_ptr<MappingObject> mapping;
};

// Guards the map returned by Views(); hold it for each lookup, insert and erase.
std::mutex g_viewsMutex;
std::map<const void*, View>& Views() {
    static std::map<const void*, View> views;
    return views;
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES*, DWORD protect, DWORD maxSizeHigh, DWORD maxSizeLow,
                          const char16_t* name) {
    if (protect != PAGE_READONLY || name != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);  // only unnamed read-only mappings exist here
        return nullptr;
    }
    auto object = platform::FileFromHandle(file);
    if (!object)
        return nullptr;
    if (!(object->Access() & GENERIC_READ)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat st;
    if (fstat(object->Fd(), &st) != 0) {
        SetLastError(LastErrorFromErrno(errno));
        return nullptr;
    }
    auto fileSize = static_cast<ULONGLONG>(st.st_size);
    // The size arrives in two halves: high 1 and low 0 give 4 GiB.
    ULONGLONG size = (static_cast<ULONGLONG>(maxSizeHigh) << 32) | maxSizeLow;
    // Zero asks for the whole file. An empty file is refused because mmap cannot map zero bytes.
    if (size == 0) {
        if (fileSize == 0) {
            SetLastError(ERROR_FILE_INVALID);
            return nullptr;
        }
        size = fileSize;
    } else if (size > fileSize) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a read-only mapping cannot grow its file
        return nullptr;
    }
    auto mapping = std::make_shared<MappingObject>(std::move(object), size);
    SetLastError(ERROR_SUCCESS);
    return platform::MakeHandle<HANDLE>(
        platform::HandleTable::Instance().Add(platform::HandleKind::FileMapping, std::move(mapping)));
}

void* MapViewOfFile(HANDLE mappingHandle, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    auto mapping = platform::HandleTable::Instance().GetAs<MappingObject>(platform::HandleValue(mappingHandle),
                                                                           platform::HandleKind::FileMapping);
    if (!mapping) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (access != FILE_MAP_READ) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    ULONGLONG offset = (static_cast<ULONGLONG>(offsetHigh) << 32) | offsetLow;
    if (offset % kAllocationGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // Testing the offset first keeps the subtraction from wrapping below zero, and comparing
    // `bytes` with the remainder avoids an overflow in offset + bytes. With size 100000 and offset
    // 65536, up to 34464 bytes may be viewed.
    if (offset >= mapping->size || bytes > mapping->size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Zero bytes means everything from the offset to the end of the mapping.
    std::size_t length = bytes ? bytes : static_cast<std::size_t>(mapping->size - offset);
    void* base = mmap(nullptr, length, PROT_READ, MAP_SHARED, mapping->file->Fd(), static_cast<off_t>(offset));
    if (base == MAP_FAILED) {
        SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : LastErrorFromErrno(errno));
        return nullptr;
    }
    std::lock_guard lock(g_viewsMutex);
    Views()[base] = View{length, std::move(mapping)};
    return base;
}

BOOL UnmapViewOfFile(const void* base) {
    View view;
    {
        std::lock_guard lock(g_viewsMutex);
        // Only the exact address returned by MapViewOfFile is found; a pointer into the middle of
        // a view is refused.
        auto it = Views().find(base);
        if (it == Views().end())
            return platform::Fail(ERROR_INVALID_ADDRESS);
        // The entry must leave the map before munmap runs. Once the range is unmapped, another
        // thread's MapViewOfFile may get the same address, and a later erase would drop that new
        // entry. The moved-out view also holds its mapping until the function returns, so the last
        // reference is released after munmap and outside the lock.
        view = std::move(it->second);
        Views().erase(it);
    }
    munmap(const_cast<void*>(base), view.length);
    return TRUE;
}
