// GUIDs from getrandom, with the version-4 and variant bits set as random GUIDs carry them.
#include "platform/Guid.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {

// Writes the 16 bytes with Data1, Data2 and Data3 low byte first, whatever the host's byte order,
// then Data4 unchanged. Data1 0x00112233 becomes 33 22 11 00.
void GuidToBytes(REFGUID guid, BYTE bytes[16]) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>(guid.Data1 >> (8 * i));
    bytes[4] = static_cast<BYTE>(guid.Data2);
    bytes[5] = static_cast<BYTE>(guid.Data2 >> 8);
    bytes[6] = static_cast<BYTE>(guid.Data3);
    bytes[7] = static_cast<BYTE>(guid.Data3 >> 8);
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = guid.Data4[i];
}

GUID GuidFromBytes(const BYTE bytes[16]) {
    GUID guid;
    // Each byte is widened to DWORD before its shift, since a byte of 0x80 or more shifted by 24
    // would not fit the int it promotes to.
    guid.Data1 = static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
                 (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24);
    guid.Data2 = static_cast<WORD>(bytes[4] | (bytes[5] << 8));
    guid.Data3 = static_cast<WORD>(bytes[6] | (bytes[7] << 8));
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return guid;
}

}  // namespace platform

HRESULT CoCreateGuid(GUID* guid) {
    if (guid == nullptr)
        return E_INVALIDARG;
    BYTE bytes[16];
    std::size_t got = 0;
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the rest is
    // asked for until all 16 are there.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return E_FAIL;
        }
        got += static_cast<std::size_t>(n);
    }
    *guid = platform::GuidFromBytes(bytes);
    // The top four bits of Data3 become 4 and the top two of Data4[0] become binary 10: 0xABCD
    // turns into 0x4BCD, and 0xFF into 0xBF.
    guid->Data3 = static_cast<WORD>((guid->Data3 & 0x0FFF) | 0x4000);
    guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

int StringFromGUID2(REFGUID guid, char16_t* buffer, int size) {
    // 32 hex digits, four hyphens, two braces and the NUL. The return value counts the NUL too; a
    // smaller buffer gets nothing written.
    constexpr int kLength = 39;
    if (buffer == nullptr || size < kLength)
        return 0;
    static const char kHex[] = "0123456789ABCDEF";
    int at = 0;
    auto put = [&](unsigned long long value, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            buffer[at++] = static_cast<char16_t>(kHex[(value >> (4 * i)) & 15]);
    };
    buffer[at++] = u'{';
    put(guid.Data1, 8);
    buffer[at++] = u'-';
    put(guid.Data2, 4);
    buffer[at++] = u'-';
    put(guid.Data3, 4);
    buffer[at++] = u'-';
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    buffer[at++] = u'-';
    for (int i = 2; i < 8; ++i)
        put(guid.Data4[i], 2);
    buffer[at++] = u'}';
    buffer[at++] = 0;
    return at;
}
