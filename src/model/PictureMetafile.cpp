/*
 * Turns the bytes of an enhanced metafile into a handle, giving null for empty or oversized input.
 */
#include "model/PictureMetafile.h"

#include "platform/Metafile.h"

namespace model {

HENHMETAFILE MetafileFromBytes(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > kMaxMetafileBytes) return nullptr;
    return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
}

}  // namespace model
