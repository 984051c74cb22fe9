// Reads arbitrary bytes as a compound file: the tables and directory, every stream whole, and
// the summary property sets. An error result is fine; a crash, a hang or a sanitizer report is
// a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ole/CompoundFile.h"
#include "platform/ole/PropertySet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 22))
        return 0;
    platform::cfb::CompoundFile file;
    if (file.Open(platform::cfb::MemorySource(data, size)) != S_OK)
        return 0;
    std::vector<BYTE> bytes;
    for (DWORD id = 0; id < file.Entries().size(); ++id) {
        const auto& entry = file.Entries()[id];
        std::vector<platform::cfb::Extent> extents;
        if (entry.type != platform::cfb::kTypeStream || file.StreamExtents(id, extents) != S_OK)
            continue;
        // A stream passing its checks fits in its chain, and so in the input.
        bytes.resize(static_cast<std::size_t>(entry.size));
        if (!file.ReadStream(extents, 0, bytes.data(), bytes.size()))
            continue;
        for (const FMTID& fmtid : {FMTID_SummaryInformation, FMTID_DocSummaryInformation}) {
            platform::cfb::PropertySet set;
            platform::cfb::ParsePropertySet(bytes.data(), bytes.size(), fmtid, set);
        }
    }
    return 0;
}
