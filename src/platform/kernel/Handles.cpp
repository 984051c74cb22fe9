/*
 * Closes a handle by looking up its kind and removing it only if that kind is accepted here;
 * others, such as the search handles FindClose ends, fail with ERROR_INVALID_HANDLE.
 */
#include "platform/Kernel.h"
#include "platform/core/HandleTable.h"

using platform::HandleKind;

BOOL CloseHandle(HANDLE handle) {
    auto& table = platform::HandleTable::Instance();
    auto value = platform::HandleValue(handle);
    HandleKind kind = table.KindOf(value);
    switch (kind) {
    case HandleKind::File:
    case HandleKind::FileMapping:
    case HandleKind::Thread:
    case HandleKind::Event:
    case HandleKind::Mutex:
        if (table.Remove(value, kind))
            return TRUE;
        break;
    default:
        break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
