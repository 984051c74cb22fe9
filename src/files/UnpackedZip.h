// Reading ZIP archives: TUnpackedZip maps an archive and lists its entries, ExtractZipEntry
// unpacks one. Archives read are untrusted: names that would leave the target folder are
// refused, every offset is checked against the file, and inflation is bounded and must give
// exactly the declared bytes with the declared CRC.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/XmlReader.h"
#include "framework/Classes.h"
#include "platform/Kernel.h"

// Bounds for reading untrusted archives; tests lower them.
struct TZipLimits {
    std::uint32_t MaxEntrySize = 256u << 20;
    std::uint64_t MaxTotalSize = 2ull << 30;  // per archive, over all extractions
    // Entries above RatioFloor bytes may be at most MaxRatio times their compressed size, runs
    // of zeros as much as any other data: real parts stay far below, bombs go far above.
    std::uint32_t MaxRatio = 200;
    std::uint32_t RatioFloor = 1u << 20;
    // What may be read into memory per archive (the XML parts the readers parse whole): every
    // real document fits, an entry that expands within the ratio to hundreds of megabytes not.
    std::uint64_t MaxReadTotal = 64ull << 20;
};
extern TZipLimits ZipLimits;

struct TZipEntry {
    const std::uint8_t* Data = nullptr;  // inside the mapped archive
    std::uint32_t CompressedSize = 0;
    std::uint32_t Size = 0;
    std::uint32_t Crc = 0;
    bool Deflated = false;
    bool Extracted = false;
};

// The listed entries of an archive, sorted by key (ASCII letters compared without case, as
// package part names are). A key is the prefix followed by the entry name; folders, empty
// entries and unsafe names are not listed. A damaged central directory ends the listing with
// what was found so far; an empty file or one not starting with a local header lists nothing.
class TUnpackedZip : public TObject {
public:
    // file stays the caller's; the mapping keeps the file's data while the object lives.
    TUnpackedZip(HANDLE file, const std::u16string& prefix);
    ~TUnpackedZip() override;

    int Count() const { return static_cast<int>(items_.size()); }
    const std::u16string& Key(int index) const { return items_[static_cast<std::size_t>(index)].Key; }
    TZipEntry& Entry(int index) { return items_[static_cast<std::size_t>(index)].Entry; }
    // −1 when absent.
    int IndexOf(std::u16string_view key) const;

    const std::u16string Prefix;
    // Bytes inflated so far, against ZipLimits.MaxTotalSize, and read into memory so far,
    // against ZipLimits.MaxReadTotal.
    std::uint64_t InflatedTotal = 0;
    std::uint64_t ReadTotal = 0;
    // The limit an entry was refused by, in the user's words; empty while none was reached.
    std::u16string LimitReached;

private:
    struct Item {
        std::u16string Key;
        TZipEntry Entry;
    };

    void List();

    HANDLE mapping_ = nullptr;
    const std::uint8_t* view_ = nullptr;
    std::uint64_t size_ = 0;
    std::vector<Item> items_;
};

// Unpacks the entry of key to target, or to the key's own path when target is empty (then only
// once: an entry already extracted gives true at once). False when the key is not listed, or
// the data is damaged, truncated, over the limits or fails its CRC; no partial file is left.
bool ExtractZipEntry(TUnpackedZip& zip, const std::u16string& key, const std::u16string& target = {});
// Inflates the entry of key into data, with the same checks.
bool ReadZipEntry(TUnpackedZip& zip, const std::u16string& key, std::string& data);

// The entry's XML read as it is inflated, with ReadZipEntry's checks: the limits when it is
// opened (null, with the limit noted, when one is broken; null too when absent), the size and
// CRC as it ends (the source then breaks off: Failed). UTF-16 comes out as UTF-8. counted, it
// counts against the archive's read limit as ReadZipEntry does; a second reading of an entry
// counted once is not.
std::unique_ptr<TXmlSource> OpenZipXmlEntry(TUnpackedZip& zip, const std::u16string& key, bool counted = true);

// The entry name made safe for extraction: "\" becomes "/", "." parts and repeated "/" go;
// empty when the name is absolute or holds "..", a colon or a NUL.
std::u16string SafeZipEntryName(std::u16string_view name);
