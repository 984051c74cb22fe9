#include "files/UnpackedZip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "files/XmlReader.h"
#include "files/Zip.h"
#include "files/ZipFormat.h"
#include "framework/CodePages.h"
#include "framework/FileUtils.h"
#include "framework/Streams.h"
#include "platform/Nls.h"
#include "platform/core/Utf8.h"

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

// An entry's bytes a piece at a time, checked as they come: the size and CRC once the last
// byte is given (then counted as inflated on the archive).
class EntryInflater {
public:
    EntryInflater(TUnpackedZip& zip, const TZipEntry& entry, bool counted) : zip_(zip), entry_(entry), counted_(counted) {}
    ~EntryInflater() {
        if (zOpen_)
            inflateEnd(&z_);
    }
    EntryInflater(const EntryInflater&) = delete;
    EntryInflater& operator=(const EntryInflater&) = delete;

    // False, with the limit noted on the archive, when the entry would break one.
    bool Open() {
        if (!WithinLimits(zip_, entry_))
            return false;
        if (!entry_.Deflated)
            return entry_.CompressedSize == entry_.Size;
        if (inflateInit2(&z_, -15) != Z_OK)
            return false;
        zOpen_ = true;
        // The mapped data is read-only; zlib only reads through next_in.
        z_.next_in = const_cast<Bytef*>(entry_.Data);
        z_.avail_in = entry_.CompressedSize;
        return true;
    }

    // Up to size bytes; 0 at the end, and once the data turned out damaged, truncated, longer
    // or shorter than declared or its CRC differs (Failed then says so).
    std::size_t Read(std::uint8_t* out, std::size_t size) {
        if (ended_ || size == 0)
            return 0;
        std::size_t got = 0;
        if (!entry_.Deflated) {
            got = std::min<std::size_t>(entry_.Size - produced_, size);
            std::memcpy(out, entry_.Data + produced_, got);
            produced_ += got;
            if (produced_ == entry_.Size)
                ended_ = true;
        } else {
            z_.next_out = out;
            z_.avail_out = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
            // A call may use up input (a block header, an empty block) without giving output;
            // 0 bytes must mean the end or a fault, never a pause.
            int ret;
            do
                ret = inflate(&z_, Z_NO_FLUSH);
            while (ret == Z_OK && z_.next_out == out && z_.avail_in > 0);
            got = static_cast<std::size_t>(z_.next_out - out);
            produced_ += got;
            if (ret == Z_OK && got == 0)
                ret = Z_BUF_ERROR;  // the input ended before the stream did
            if ((ret != Z_OK && ret != Z_STREAM_END) || produced_ > entry_.Size) {
                // Damaged, truncated (Z_BUF_ERROR) or longer than declared.
                ended_ = failed_ = true;
                return 0;
            }
            ended_ = ret == Z_STREAM_END;
        }
        crc_ = ZipCrc32(crc_, out, got);
        if (ended_) {
            failed_ = produced_ != entry_.Size || crc_ != entry_.Crc;
            if (!failed_ && counted_)
                zip_.InflatedTotal += entry_.Size;
            if (failed_)
                return 0;
        }
        return got;
    }

    bool Failed() const { return failed_; }
    std::uint32_t Size() const { return entry_.Size; }

private:
    TUnpackedZip& zip_;
    const TZipEntry& entry_;
    const bool counted_;
    z_stream z_{};
    bool zOpen_ = false;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
    bool ended_ = false, failed_ = false;
};

bool InflateEntry(TUnpackedZip& zip, const TZipEntry& entry, const ChunkSink& sink) {
    EntryInflater in(zip, entry, true);
    if (!in.Open())
        return false;
    auto chunk = std::make_unique<std::uint8_t[]>(kInflateChunk);
    while (const std::size_t got = in.Read(chunk.get(), kInflateChunk))
        if (!sink(chunk.get(), got))
            return false;
    return !in.Failed();
}

// An entry's XML as UTF-8 as it is inflated; UTF-16 is made UTF-8 as XmlToUtf8 makes it.
class ZipXmlSource : public TXmlSource {
public:
    ZipXmlSource(TUnpackedZip& zip, const TZipEntry& entry, bool counted) : in_(zip, entry, counted) {}
    bool Open() { return in_.Open(); }

    std::size_t Read(char* buffer, std::size_t size) override {
        if (!sniffed_) {
            Sniff();
            if (!utf16_) {
                out_.swap(raw_);
                raw_.clear();
            }
        }
        if (outAt_ == out_.size()) {
            if (!utf16_)
                return in_.Read(reinterpret_cast<std::uint8_t*>(buffer), size);
            out_.clear();
            outAt_ = 0;
            while (out_.empty())
                if (!Convert())
                    return 0;
        }
        const std::size_t n = std::min(size, out_.size() - outAt_);
        std::memcpy(buffer, out_.data() + outAt_, n);
        outAt_ += n;
        return n;
    }
    bool Failed() const override { return in_.Failed(); }
    std::size_t Size() const override { return in_.Size(); }

private:
    // Reads raw bytes onto raw_; false at the end.
    bool Pull() {
        const std::size_t old = raw_.size();
        raw_.resize(old + kInflateChunk);
        const std::size_t got = in_.Read(reinterpret_cast<std::uint8_t*>(raw_.data() + old), kInflateChunk);
        raw_.resize(old + got);
        return got > 0;
    }

    void Sniff() {
        sniffed_ = true;
        while (raw_.size() < 2 && Pull()) {
        }
        if (raw_.size() < 2)
            return;
        const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(raw_[i]); };
        if (byte(0) == 0xFF && byte(1) == 0xFE)
            utf16_ = little_ = true, rawAt_ = 2;
        else if (byte(0) == 0xFE && byte(1) == 0xFF)
            utf16_ = true, rawAt_ = 2;
        else if (byte(0) == '<' && byte(1) == 0)
            utf16_ = little_ = true;
        else if (byte(0) == 0 && byte(1) == '<')
            utf16_ = true;
    }

    // Makes UTF-8 of the whole units read so far, keeping a unit that may pair with the next;
    // false once nothing is left.
    bool Convert() {
        const bool more = Pull();
        const auto byte = [this](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(raw_[i])); };
        const auto unit = [&](std::size_t i) -> char32_t {
            return little_ ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
        };
        std::size_t at = rawAt_;
        for (; at + 1 < raw_.size(); at += 2) {
            char32_t code = unit(at);
            if (code >= 0xD800 && code < 0xDC00) {
                if (at + 3 >= raw_.size() && more)
                    break;  // its partner may come next
                if (at + 3 < raw_.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
                    at += 2;
                } else {
                    code = 0xFFFD;
                }
            } else if (code >= 0xD800 && code < 0xE000) {
                code = 0xFFFD;
            }
            platform::AppendUtf8(out_, code);
        }
        raw_.erase(0, at);
        rawAt_ = 0;
        return more || !out_.empty();
    }

    EntryInflater in_;
    bool sniffed_ = false, utf16_ = false, little_ = false;
    std::string raw_, out_;
    std::size_t rawAt_ = 0, outAt_ = 0;
};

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

std::unique_ptr<TXmlSource> OpenZipXmlEntry(TUnpackedZip& zip, const std::u16string& key, bool counted) {
    const int index = zip.IndexOf(key);
    if (index < 0)
        return nullptr;
    const TZipEntry& entry = zip.Entry(index);
    if (counted && zip.ReadTotal + entry.Size > ZipLimits.MaxReadTotal) {
        zip.LimitReached = u"its text parts would unpack to more than " + Megabytes(ZipLimits.MaxReadTotal);
        return nullptr;
    }
    auto source = std::make_unique<ZipXmlSource>(zip, entry, counted);
    if (!source->Open())
        return nullptr;
    if (counted)
        zip.ReadTotal += entry.Size;
    return source;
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
