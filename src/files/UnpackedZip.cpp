#include "files/UnpackedZip.h"

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "files/XmlReader.h"
#include "files/Zip.h"
#include "files/ZipFormat.h"
#include "framework/CodePages.h"
#include "framework/FileUtils.h"
#include "framework/Streams.h"
#include "platform/Nls.h"

using namespace zipformat;

TZipLimits ZipLimits;

namespace {

constexpr std::size_t kInflateChunk = 65536;
// Declared sizes are not trusted for more than this much memory up front.
constexpr std::uint32_t kReserveLimit = 64u << 20;

int CompareKeys(std::u16string_view a, std::u16string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = FoldAscii(a[i]), y = FoldAscii(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Hands the entry's bytes to sink in chunks; false when the entry breaks a limit, its data is
// damaged or truncated, it inflates to more or fewer bytes than declared, or its CRC differs.
using ChunkSink = std::function<bool(const std::uint8_t* data, std::size_t count)>;

std::u16string Number(std::uint64_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

std::u16string Megabytes(std::uint64_t bytes) { return Number(std::max<std::uint64_t>(bytes >> 20, 1)) + u" MB"; }

// False, with the limit noted on the archive, when the entry would break one.
bool WithinLimits(TUnpackedZip& zip, const TZipEntry& entry) {
    const TZipLimits& limits = ZipLimits;
    if (entry.Size > limits.MaxEntrySize)
        zip.LimitReached = u"one of its parts would unpack to more than " + Megabytes(limits.MaxEntrySize);
    else if (zip.InflatedTotal + entry.Size > limits.MaxTotalSize)
        zip.LimitReached = u"its parts would unpack to more than " + Megabytes(limits.MaxTotalSize) + u" in all";
    else if (entry.Size > limits.RatioFloor &&
             entry.Size / std::max<std::uint32_t>(entry.CompressedSize, 1) > limits.MaxRatio)
        zip.LimitReached = u"one of its parts would unpack to more than " + Number(limits.MaxRatio) +
                           u" times its packed size";
    else
        return true;
    return false;
}

bool InflateEntry(TUnpackedZip& zip, const TZipEntry& entry, const ChunkSink& sink) {
    if (!WithinLimits(zip, entry))
        return false;
    std::uint32_t crc = 0;
    if (!entry.Deflated) {
        if (entry.CompressedSize != entry.Size)
            return false;
        for (std::size_t done = 0; done < entry.Size;) {
            const std::size_t n = std::min<std::size_t>(entry.Size - done, kInflateChunk);
            crc = ZipCrc32(crc, entry.Data + done, n);
            if (!sink(entry.Data + done, n))
                return false;
            done += n;
        }
    } else {
        z_stream z{};
        if (inflateInit2(&z, -15) != Z_OK)
            return false;
        // The mapped data is read-only; zlib only reads through next_in.
        z.next_in = const_cast<Bytef*>(entry.Data);
        z.avail_in = entry.CompressedSize;
        auto chunk = std::make_unique<std::uint8_t[]>(kInflateChunk);
        std::uint64_t produced = 0;
        bool ok = true;
        for (;;) {
            z.next_out = chunk.get();
            z.avail_out = kInflateChunk;
            const int ret = inflate(&z, Z_NO_FLUSH);
            const std::size_t got = kInflateChunk - z.avail_out;
            produced += got;
            if ((ret != Z_OK && ret != Z_STREAM_END) || produced > entry.Size) {
                ok = false;  // damaged, truncated (Z_BUF_ERROR) or longer than declared
                break;
            }
            crc = ZipCrc32(crc, chunk.get(), got);
            if (got > 0 && !sink(chunk.get(), got)) {
                ok = false;
                break;
            }
            if (ret == Z_STREAM_END)
                break;
        }
        inflateEnd(&z);
        if (!ok || produced != entry.Size)
            return false;
    }
    if (crc != entry.Crc)
        return false;
    zip.InflatedTotal += entry.Size;
    return true;
}

}  // namespace

std::u16string SafeZipEntryName(std::u16string_view name) {
    if (name.empty() || name[0] == u'/' || name[0] == u'\\')
        return {};
    std::u16string result;
    result.reserve(name.size());
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t stop = start;
        while (stop < name.size() && name[stop] != u'/' && name[stop] != u'\\')
            ++stop;
        const std::u16string_view part = name.substr(start, stop - start);
        if (part == u"..")
            return {};
        if (part.find(u':') != std::u16string_view::npos || part.find(u'\0') != std::u16string_view::npos)
            return {};
        if (!part.empty() && part != u".") {
            if (!result.empty())
                result += u'/';
            result += part;
        }
        if (stop == name.size())
            break;
        start = stop + 1;
    }
    // A name ending in a separator stays a folder name.
    if (!result.empty() && (name.back() == u'/' || name.back() == u'\\'))
        result += u'/';
    return result;
}

TUnpackedZip::TUnpackedZip(HANDLE file, const std::u16string& prefix) : Prefix(prefix) {
    LARGE_INTEGER size{};
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size) || size.QuadPart < kEndRecordSize)
        return;
    mapping_ = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping_)
        return;
    view_ = static_cast<const std::uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
    if (!view_)
        return;
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    try {
        List();
    } catch (const std::exception&) {
        // Out of memory while listing: what was listed stays usable.
    }
    std::stable_sort(items_.begin(), items_.end(),
                     [](const Item& a, const Item& b) { return CompareKeys(a.Key, b.Key) < 0; });
    // A name listed twice keeps its first entry, so every reader of the archive sees one part.
    items_.erase(std::unique(items_.begin(), items_.end(),
                             [](const Item& a, const Item& b) { return CompareKeys(a.Key, b.Key) == 0; }),
                 items_.end());
}

TUnpackedZip::~TUnpackedZip() {
    if (view_)
        UnmapViewOfFile(view_);
    if (mapping_)
        CloseHandle(mapping_);
}

void TUnpackedZip::List() {
    const std::uint8_t* const base = view_;
    const std::uint64_t size = size_;
    if (Get32(base) != kLocalSignature)
        return;
    // The end record is the last signature whose record and comment fit in the file.
    std::uint64_t end = 0;
    bool found = false;
    const std::uint64_t lowest = size > kEndRecordSize + kMaxCommentLength ? size - kEndRecordSize - kMaxCommentLength : 0;
    for (std::uint64_t at = size - kEndRecordSize;; --at) {
        if (Get32(base + at) == kEndSignature && at + kEndRecordSize + Get16(base + at + 20) <= size) {
            end = at;
            found = true;
            break;
        }
        if (at == lowest)
            break;
    }
    if (!found)
        return;
    const std::uint32_t count = Get16(base + end + 10);
    std::uint64_t offset = Get32(base + end + 16);
    items_.reserve(std::min<std::uint64_t>(count, size / kCentralHeaderSize));
    for (std::uint32_t i = 0; i < count; ++i) {
        if (offset + kCentralHeaderSize > size)
            return;
        const std::uint8_t* record = base + offset;
        if (Get32(record) != kCentralSignature)
            return;
        const std::uint16_t flags = Get16(record + 8);
        const std::uint16_t method = Get16(record + 10);
        if ((flags & kFlagEncrypted) || (method != 0 && method != 8))
            return;
        const std::uint16_t nameLength = Get16(record + 28);
        const std::uint64_t next = offset + kCentralHeaderSize + nameLength + Get16(record + 30) + Get16(record + 32);
        if (next > size)
            return;
        offset = next;

        const std::uint64_t local = Get32(record + 42);
        if (local + kLocalHeaderSize > size || Get32(base + local) != kLocalSignature)
            return;
        const std::uint64_t data = local + kLocalHeaderSize + Get16(base + local + 26) + Get16(base + local + 28);
        TZipEntry entry;
        entry.Crc = Get32(record + 16);
        entry.CompressedSize = Get32(record + 20);
        entry.Size = Get32(record + 24);
        entry.Deflated = method != 0;
        if (data + entry.CompressedSize > size)
            return;
        entry.Data = base + data;

        // The central record's name is the one every other reader uses.
        const std::string_view raw(reinterpret_cast<const char*>(record + kCentralHeaderSize), nameLength);
        const std::u16string name =
            SafeZipEntryName((flags & kZipFlagUtf8) ? Utf8ToWide(raw) : AnsiToWideCP(raw, GetOEMCP()));
        if (name.empty() || name.back() == u'/' || entry.Size == 0)
            continue;
        items_.push_back(Item{Prefix + name, entry});
    }
}

int TUnpackedZip::IndexOf(std::u16string_view key) const {
    const auto it = std::lower_bound(items_.begin(), items_.end(), key,
                                     [](const Item& item, std::u16string_view k) { return CompareKeys(item.Key, k) < 0; });
    if (it == items_.end() || CompareKeys(it->Key, key) != 0)
        return -1;
    return static_cast<int>(it - items_.begin());
}

bool ExtractZipEntry(TUnpackedZip& zip, const std::u16string& key, const std::u16string& target) {
    const int index = zip.IndexOf(key);
    if (index < 0)
        return false;
    TZipEntry& entry = zip.Entry(index);
    if (target.empty() && entry.Extracted)
        return true;
    const std::u16string& path = target.empty() ? zip.Key(index) : target;
    if (target.empty() && !zip.Prefix.empty()) {
        // Names are cleaned when listed; this guards the prefix itself ending without "/".
        std::u16string folder = ExpandFileNameW(zip.Prefix);
        if (folder.back() != u'/')
            folder += u'/';
        if (!ExpandFileNameW(path).starts_with(folder))
            return false;
    }
    const std::u16string folder = ExtractFilePathW(path);
    if (!folder.empty() && !ForceFolders(folder))
        return false;
    try {
        TFileStream stream(path, fmCreate);
        const bool ok = InflateEntry(zip, entry, [&stream](const std::uint8_t* data, std::size_t count) {
            return stream.Write(data, static_cast<int>(count)) == static_cast<int>(count);
        });
        if (!ok) {
            stream.Discard();
            return false;
        }
        stream.Commit();
    } catch (const std::exception&) {
        return false;
    }
    if (target.empty())
        entry.Extracted = true;
    return true;
}

bool ReadZipEntry(TUnpackedZip& zip, const std::u16string& key, std::string& data) {
    const int index = zip.IndexOf(key);
    if (index < 0)
        return false;
    std::string result;
    try {
        const TZipEntry& entry = zip.Entry(index);
        if (zip.ReadTotal + entry.Size > ZipLimits.MaxReadTotal) {
            zip.LimitReached = u"its text parts would unpack to more than " + Megabytes(ZipLimits.MaxReadTotal);
            return false;
        }
        result.reserve(std::min<std::uint32_t>(entry.Size, kReserveLimit));
        if (!InflateEntry(zip, entry, [&result](const std::uint8_t* chunk, std::size_t count) {
                result.append(reinterpret_cast<const char*>(chunk), count);
                return true;
            }))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    zip.ReadTotal += result.size();
    // The parts read whole are XML, which may come as UTF-16.
    XmlToUtf8(result);
    data = std::move(result);
    return true;
}
