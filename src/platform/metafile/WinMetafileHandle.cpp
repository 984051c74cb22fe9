// Windows metafile handles: the bytes of a WMF in a handle, for METAFILEPICT on the clipboard.
// Only the standard header is checked here; the bytes are validated record by record when
// converted (SetWinMetaFileBits).

#include <vector>

#include "platform/Metafile.h"
#include "platform/core/HandleTable.h"
#include "platform/metafile/EmfFile.h"

namespace platform::metafile {
namespace {

class WinMetafileObject : public HandleObject {
public:
    std::vector<BYTE> bytes;
};

constexpr UINT kWmfHeaderBytes = 18;
constexpr UINT kMaxWmfBytes = 256u << 20;

}  // namespace
}  // namespace platform::metafile

using namespace platform;
using namespace platform::metafile;

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) {
    if (!data || size < kWmfHeaderBytes || size > kMaxWmfBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<WinMetafileObject>();
    object->bytes.assign(data, data + size);
    std::uintptr_t value = HandleTable::Instance().Add(HandleKind::Metafile, std::move(object));
    if (!value) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return MakeHandle<HMETAFILE>(value);
}

UINT GetMetaFileBitsEx(HMETAFILE hmf, UINT size, void* data) {
    auto object = HandleTable::Instance().GetAs<WinMetafileObject>(HandleValue(hmf), HandleKind::Metafile);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return CopyBitsOut(object->bytes, size, data);
}

BOOL DeleteMetaFile(HMETAFILE hmf) {
    if (!HandleTable::Instance().Remove(HandleValue(hmf), HandleKind::Metafile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
