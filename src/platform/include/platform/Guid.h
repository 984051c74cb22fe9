// Globally unique identifiers (ole32): new random ones and their registry-style text.
#pragma once

#include "platform/Types.h"  // GUID, HRESULT

using CLSID = GUID;
using FMTID = GUID;
using REFGUID = const GUID&;
using REFCLSID = const GUID&;
using REFFMTID = const GUID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

// A random (version 4) GUID from the kernel's random source; E_FAIL when it cannot be read.
HRESULT CoCreateGuid(GUID* guid);

// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case with its terminator and returns
// the units written (39), or 0 when `size` is smaller than that.
int StringFromGUID2(REFGUID guid, char16_t* buffer, int size);

// The 16 bytes of a GUID as compound files and property sets store it (the first three fields
// little-endian), and back.
namespace platform {
void GuidToBytes(REFGUID guid, BYTE bytes[16]);
GUID GuidFromBytes(const BYTE bytes[16]);
}  // namespace platform
