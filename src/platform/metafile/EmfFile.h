// The binary form of enhanced metafiles: the handle object, checked reading of records and a
// writer that builds them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Metafile.h"
#include "platform/core/HandleTable.h"

namespace platform::metafile {

inline constexpr DWORD kErrorInvalidData = 13;  // Windows' ERROR_INVALID_DATA

// An enhanced metafile's bytes: the header record first, EMR_EOF last, checked on the way in.
class EnhMetafileObject : public HandleObject {
public:
    std::vector<BYTE> bytes;
    ENHMETAHEADER Header() const;
};

// The header record of an enhanced metafile's bytes. The fields after szlMillimeters (pixel
// format, OpenGL, szlMicrometers) come in two later extensions of the header: each is read only
// when it ends within the record and before the description and pixel format the record holds;
// otherwise it reads as zero.
ENHMETAHEADER ReadEnhMetaHeader(const BYTE* data, std::size_t size);
// The reference device's pixels per 0.01 mm across and down: from szlMicrometers, else from
// szlMillimeters; a header with neither, or with values past 2540 dpi, counts as a 96 dpi screen.
void ReferencePixelsPerHimetric(const ENHMETAHEADER& header, double& x, double& y);

std::shared_ptr<EnhMetafileObject> GetEnhMetafile(HENHMETAFILE hemf);
// Null (with the last error set) when the bytes fail CheckEnhMetafile.
HENHMETAFILE AddEnhMetafile(std::vector<BYTE> bytes);

// A metafile's bytes for a caller's buffer, as the Get…Bits calls give them: with no buffer
// the size needed; 0 (ERROR_INSUFFICIENT_BUFFER) when the buffer is too small.
UINT CopyBitsOut(const std::vector<BYTE>& bytes, UINT size, void* data);

// Checks the header (type, signature, sizes within the data and the cap) and that the records
// after it chain to the end. Gives the usable length: the header's byte count.
bool CheckEnhMetafile(const BYTE* data, std::size_t size, std::size_t* length);

// One record, with reads that never leave it. Out-of-range reads give 0; callers check Fits()
// for everything they use.
struct RecordView {
    DWORD type = 0;
    const BYTE* p = nullptr;
    DWORD size = 0;

    bool Fits(std::uint64_t offset, std::uint64_t length) const { return offset + length <= size; }
    DWORD U32(std::uint64_t offset) const {
        DWORD v = 0;
        if (Fits(offset, 4))
            std::memcpy(&v, p + offset, 4);
        return v;
    }
    LONG I32(std::uint64_t offset) const { return static_cast<LONG>(U32(offset)); }
    WORD U16(std::uint64_t offset) const {
        WORD v = 0;
        if (Fits(offset, 2))
            std::memcpy(&v, p + offset, 2);
        return v;
    }
    SHORT I16(std::uint64_t offset) const { return static_cast<SHORT>(U16(offset)); }
    float F32(std::uint64_t offset) const {
        float v = 0;
        if (Fits(offset, 4))
            std::memcpy(&v, p + offset, 4);
        return v;
    }
    POINT Point(std::uint64_t offset) const { return {I32(offset), I32(offset + 4)}; }
    RECT Rect(std::uint64_t offset) const { return {I32(offset), I32(offset + 4), I32(offset + 8), I32(offset + 12)}; }
};

// Calls f(record) for each record from the header on; stops when f returns false. Returns false
// when a record's size is malformed (under 8, not a multiple of 4, or past the end).
template <typename F>
bool ForEachRecord(const BYTE* data, std::size_t length, F f) {
    std::size_t offset = 0;
    while (offset < length) {
        if (length - offset < 8)
            return false;
        RecordView record;
        std::memcpy(&record.type, data + offset, 4);
        std::memcpy(&record.size, data + offset + 4, 4);
        if (record.size < 8 || record.size % 4 != 0 || record.size > length - offset)
            return false;
        record.p = data + offset;
        offset += record.size;
        if (!f(record))
            return true;
    }
    return true;
}

// Builds records into a byte vector; End() pads to 4 bytes and writes the size.
class RecordWriter {
public:
    void Begin(DWORD type) {
        start_ = bytes_.size();
        U32(type);
        U32(0);
    }
    void End() {
        while ((bytes_.size() - start_) % 4)
            bytes_.push_back(0);
        DWORD size = static_cast<DWORD>(bytes_.size() - start_);
        std::memcpy(bytes_.data() + start_ + 4, &size, 4);
        ++records_;
    }
    void U32(DWORD v) { Raw(&v, 4); }
    void I32(LONG v) { Raw(&v, 4); }
    void U16(WORD v) { Raw(&v, 2); }
    void F32(float v) { Raw(&v, 4); }
    void Point(POINT p) { I32(p.x), I32(p.y); }
    void Rect(const RECT& r) { I32(r.left), I32(r.top), I32(r.right), I32(r.bottom); }
    void Raw(const void* data, std::size_t n) {
        auto b = static_cast<const BYTE*>(data);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    // Offset of the next byte from the start of the open record.
    DWORD Here() const { return static_cast<DWORD>(bytes_.size() - start_); }
    void PatchU32(DWORD offsetInRecord, DWORD v) { std::memcpy(bytes_.data() + start_ + offsetInRecord, &v, 4); }

    std::vector<BYTE>& Bytes() { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }
    DWORD Records() const { return records_; }

private:
    std::vector<BYTE> bytes_;
    std::size_t start_ = 0;
    DWORD records_ = 0;
};

// Object slots, handed out lowest free first as both formats number them. The freed slots wait
// in a min-heap, so a metafile of many thousand objects costs a logarithm per object instead of
// a scan over every slot in use.
class SlotTable {
public:
    std::size_t Take() {
        std::size_t slot = used_.size();
        if (!free_.empty()) {
            std::pop_heap(free_.begin(), free_.end(), std::greater<>());
            slot = free_.back();
            free_.pop_back();
        } else {
            used_.push_back(false);
        }
        used_[slot] = true;
        return slot;
    }
    void Free(std::size_t slot) {
        if (slot >= used_.size() || !used_[slot])
            return;
        used_[slot] = false;
        free_.push_back(slot);
        std::push_heap(free_.begin(), free_.end(), std::greater<>());
    }
    bool Used(std::size_t slot) const { return slot < used_.size() && used_[slot]; }
    std::size_t Size() const { return used_.size(); }

private:
    std::vector<bool> used_;
    std::vector<std::size_t> free_;  // a min-heap of the slots below Size() not in use
};

// EMR_EXTCREATEFONTINDIRECTW, padded to the 320-byte LOGFONTPANOSE readers expect.
void WriteFontRecord(RecordWriter& w, DWORD index, const LOGFONTW& log);

// The reference device's size in pixels and micrometres; null means the screen. False for a
// handle that is no DC.
bool ReferenceDevice(HDC reference, SIZE& pixels, SIZE& micrometers);

// What the header says besides the counts.
struct EmfHeaderFields {
    RECT bounds{0, 0, -1, -1};
    RECT frame{0, 0, -1, -1};
    DWORD handles = 1;
    SIZE device;
    SIZE micrometers;
    std::u16string description;
};
// The whole file: the header, the body's records and an EOF record.
std::vector<BYTE> AssembleEmf(RecordWriter& body, const EmfHeaderFields& fields);

// A region's rectangles as RGNDATA bytes (header and rectangles).
std::vector<BYTE> RegionDataBytes(const std::vector<RECT>& rects);
// The rectangles of RGNDATA bytes at data..data+size; false when the counts do not fit.
bool ParseRegionData(const BYTE* data, std::uint64_t size, std::vector<RECT>& rects);

// Bytes a DIB's pixels take (BI_RGB and BI_BITFIELDS: rows × stride; compressed: biSizeImage),
// and of its header plus colour table; false for headers no bitmap can have.
bool DibSizes(const BITMAPINFOHEADER& header, UINT usage, std::uint64_t& infoBytes, std::uint64_t& bitsBytes);

}  // namespace platform::metafile
