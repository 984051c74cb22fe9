/*
 * Checks, stores, reads and builds enhanced metafiles kept as plain bytes behind a handle.
 * AddEnhMetafile runs CheckEnhMetafile before it makes a handle, so later readers can count on at
 * least 88 header bytes and an EOF record. The public calls at the end turn the handle back into a
 * shared object through GetEnhMetafile or remove it from the table. In the other direction,
 * AssembleEmf puts a header in front of records that a RecordWriter already holds. The region
 * helpers use the same reader and writer for bare RGNDATA, without record framing.
 */
#include "platform/metafile/EmfFile.h"

#include <algorithm>
#include <cstddef>

#include "platform/Kernel.h"

namespace platform::metafile {

namespace {

constexpr DWORD kMinHeaderSize = 88;  // the header up to szlMillimeters

}  // namespace

// Copies the fixed 88 bytes, then takes each extension only if it ends at or below a limit that
// shrinks as offsets become known. Null data leaves nSize at 0, so the limit is 0 and an all-zero
// header comes back.
ENHMETAHEADER ReadEnhMetaHeader(const BYTE* data, std::size_t size) {
    ENHMETAHEADER header{};
    if (data)
        std::memcpy(&header, data, std::min<std::size_t>(size, kMinHeaderSize));
    // Where the header's own fields must end: within the record and the data, and before the
    // description and the pixel format that follow them in the record.
    std::uint64_t limit = std::min<std::uint64_t>(header.nSize, size);
    // With a description at offset 88 the limit becomes 88, below the 100 where the first
    // extension ends, so text is not read as pixel format fields.
    if (header.nDescription != 0 && header.offDescription != 0)
        limit = std::min<std::uint64_t>(limit, header.offDescription);
    const auto fits = [&](std::size_t end) { return end <= limit; };
    constexpr std::size_t kExtension1 = offsetof(ENHMETAHEADER, szlMicrometers);  // pixel format, OpenGL
    constexpr std::size_t kExtension2 = sizeof(ENHMETAHEADER);                      // szlMicrometers
    header.cbPixelFormat = header.offPixelFormat = header.bOpenGL = 0;
    header.szlMicrometers = {};
    if (!fits(kExtension1))
        return header;
    std::memcpy(&header.cbPixelFormat, data + kMinHeaderSize, kExtension1 - kMinHeaderSize);
    // The offset just read can show that these fields were not fields at all: at 88 the pixel
    // format itself lies there, so all three are cleared. At 100 they stand, but szlMicrometers,
    // ending at 108, is left out.
    if (header.cbPixelFormat != 0 && header.offPixelFormat != 0) {
        limit = std::min<std::uint64_t>(limit, header.offPixelFormat);
        if (!fits(kExtension1)) {
            header.cbPixelFormat = header.offPixelFormat = header.bOpenGL = 0;
            return header;
        }
    }
    if (fits(kExtension2))
        std::memcpy(&header.szlMicrometers, data + kExtension1, kExtension2 - kExtension1);
    return header;
}

ENHMETAHEADER EnhMetafileObject::Header() const { return ReadEnhMetaHeader(bytes.data(), bytes.size()); }

void ReferencePixelsPerHimetric(const ENHMETAHEADER& header, double& x, double& y) {
    // One unit is 0.01 mm, which is 10 micrometres or a hundredth of a millimetre. 1920 pixels
    // over 508000 micrometres give about 0.0378, the same as 96 / 2540. A size that is zero or
    // negative in both fields gives 0, which the range check below replaces, for both axes
    // together.
    const auto scale = [](LONG pixels, LONG micrometers, LONG millimeters) {
        return micrometers > 0 ? pixels * 10.0 / micrometers : millimeters > 0 ? pixels / (millimeters * 100.0) : 0.0;
    };
    x = scale(header.szlDevice.cx, header.szlMicrometers.cx, header.szlMillimeters.cx);
    y = scale(header.szlDevice.cy, header.szlMicrometers.cy, header.szlMillimeters.cy);
    // Up to 2540 dpi; other values are damage, read as the screen's 96 dpi.
    if (!(x > 1e-4 && x <= 1) || !(y > 1e-4 && y <= 1))
        x = y = 96 / 2540.0;
}

// The returned pointer shares ownership, so the bytes outlive a deletion of the handle while a
// caller still works on them. Callers need not set an error of their own when it is null.
std::shared_ptr<EnhMetafileObject> GetEnhMetafile(HENHMETAFILE hemf) {
    auto object = HandleTable::Instance().GetAs<EnhMetafileObject>(HandleValue(hemf), HandleKind::EnhMetafile);
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

UINT CopyBitsOut(const std::vector<BYTE>& bytes, UINT size, void* data) {
    UINT total = static_cast<UINT>(bytes.size());
    if (!data)
        return total;
    // Nothing is copied in part; a larger buffer still gets, and reports, just the metafile's own
    // length.
    if (size < total) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, bytes.data(), total);
    return total;
}

HENHMETAFILE AddEnhMetafile(std::vector<BYTE> bytes) {
    std::size_t length = 0;
    if (!CheckEnhMetafile(bytes.data(), bytes.size(), &length)) {
        SetLastError(kErrorInvalidData);
        return nullptr;
    }
    // Trailing bytes go, so the stored size equals the header's nBytes and that is what
    // GetEnhMetaFileBits reports.
    bytes.resize(length);
    auto object = std::make_shared<EnhMetafileObject>();
    object->bytes = std::move(bytes);
    std::uintptr_t value = HandleTable::Instance().Add(HandleKind::EnhMetafile, std::move(object));
    if (!value) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return MakeHandle<HENHMETAFILE>(value);
}

bool CheckEnhMetafile(const BYTE* data, std::size_t size, std::size_t* length) {
    if (!data || size < kMinHeaderSize || size > kMaxMetafileBytes)
        return false;
    RecordView header{0, data, static_cast<DWORD>(size)};
    DWORD type = header.U32(0), nSize = header.U32(4), signature = header.U32(40), nBytes = header.U32(48);
    if (type != EMR_HEADER || signature != ENHMETA_SIGNATURE || nSize < kMinHeaderSize || nSize % 4 != 0 ||
        nSize > size)
        return false;
    // A header that claims more bytes than there are is refused; trailing bytes are ignored.
    if (nBytes < nSize || nBytes > size || nBytes % 4 != 0)
        return false;
    // ForEachRecord returns true both when the visitor stops it and when the data simply runs out,
    // so this flag is what tells that an EOF record was reached.
    bool sawEof = false;
    bool chained = ForEachRecord(data, nBytes, [&](const RecordView& record) {
        sawEof = record.type == EMR_EOF;
        return !sawEof;
    });
    if (!chained || !sawEof)
        return false;
    *length = nBytes;
    return true;
}

void WriteFontRecord(RecordWriter& w, DWORD index, const LOGFONTW& log) {
    w.Begin(EMR_EXTCREATEFONTINDIRECTW);
    w.U32(index);
    w.Raw(&log, sizeof log);
    // Zeros fill what follows the LOGFONTW, so the record is 8 + 4 + 320 = 332 bytes.
    std::vector<BYTE> rest(320 - sizeof log, 0);
    w.Raw(rest.data(), rest.size());
    w.End();
}

bool ReferenceDevice(HDC reference, SIZE& pixels, SIZE& micrometers) {
    HDC screen = reference ? nullptr : CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    HDC ref = reference ? reference : screen;
    pixels = {GetDeviceCaps(ref, HORZRES), GetDeviceCaps(ref, VERTRES)};
    // At least 1, because both values are divisors below and a bad handle may report 0.
    int dpiX = std::max(GetDeviceCaps(ref, LOGPIXELSX), 1), dpiY = std::max(GetDeviceCaps(ref, LOGPIXELSY), 1);
    // There are 25400 micrometres to the inch: 1920 pixels at 96 dpi make 508000. The product is
    // 64-bit since it would pass a 32-bit LONG above 84546 pixels.
    micrometers = {static_cast<LONG>(std::int64_t{pixels.cx} * 25400 / dpiX),
                   static_cast<LONG>(std::int64_t{pixels.cy} * 25400 / dpiY)};
    // Only the DC created here is deleted; a caller's reference stays open.
    if (screen)
        DeleteDC(screen);
    if (pixels.cx <= 0 || pixels.cy <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

// Appends the EOF record to the caller's body, so a body can be assembled only once. This must
// precede the header, whose record count includes it.
std::vector<BYTE> AssembleEmf(RecordWriter& body, const EmfHeaderFields& f) {
    body.Begin(EMR_EOF);
    body.U32(0);   // no palette
    body.U32(16);  // where it would be
    body.U32(20);  // this record's size, repeated at its end
    body.End();
    RecordWriter header;
    header.Begin(EMR_HEADER);
    header.Rect(f.bounds);
    header.Rect(f.frame);
    header.U32(ENHMETA_SIGNATURE);
    header.U32(0x10000);
    header.U32(0);  // nBytes, below
    // The extra one is the header record itself.
    header.U32(body.Records() + 1);
    header.U16(static_cast<WORD>(std::min<DWORD>(f.handles, 0xFFFF)));
    header.U16(0);
    header.U32(static_cast<DWORD>(f.description.size()));
    // The description follows the fixed header directly. Its length field counts UTF-16 units,
    // while Raw below needs twice that in bytes.
    header.U32(f.description.empty() ? 0 : sizeof(ENHMETAHEADER));
    header.U32(0);  // palette entries
    header.I32(f.device.cx);
    header.I32(f.device.cy);
    // Rounds to the nearest millimetre: 1499 gives 1 and 1500 gives 2.
    header.I32((f.micrometers.cx + 500) / 1000);
    header.I32((f.micrometers.cy + 500) / 1000);
    header.U32(0);  // no pixel format, no OpenGL
    header.U32(0);
    header.U32(0);
    header.I32(f.micrometers.cx);
    header.I32(f.micrometers.cy);
    header.Raw(f.description.data(), f.description.size() * 2);
    header.End();
    std::vector<BYTE> bytes = std::move(header.Bytes());
    bytes.insert(bytes.end(), body.Bytes().begin(), body.Bytes().end());
    DWORD total = static_cast<DWORD>(bytes.size());
    // Offset 48 is nBytes, known only once header, padding and body are joined.
    std::memcpy(bytes.data() + 48, &total, 4);
    return bytes;
}

std::vector<BYTE> RegionDataBytes(const std::vector<RECT>& rects) {
    RecordWriter w;
    RECT box{0, 0, 0, 0};
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        // The first rectangle seeds the box; starting from the zero box would stretch it to the
        // origin. An empty list keeps the zero box.
        box = i == 0 ? r
                     : RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                            std::max(box.bottom, r.bottom)};
    }
    w.U32(32);
    w.U32(RDH_RECTANGLES);
    w.U32(static_cast<DWORD>(rects.size()));
    w.U32(static_cast<DWORD>(rects.size() * sizeof(RECT)));
    w.Rect(box);
    for (const RECT& r : rects)
        w.Rect(r);
    return std::move(w.Bytes());
}

bool ParseRegionData(const BYTE* data, std::uint64_t size, std::vector<RECT>& rects) {
    RecordView view{0, data, static_cast<DWORD>(std::min<std::uint64_t>(size, kMaxMetafileBytes))};
    if (!view.Fits(0, 32))
        return false;
    DWORD headerSize = view.U32(0), count = view.U32(8);
    // The 64-bit product matters: a count of 0x10000000 times 16 would wrap to 0 in 32 bits and
    // pass. Checking before reserve also bounds the allocation by the data, and a failure leaves
    // rects untouched.
    if (headerSize < 32 || !view.Fits(headerSize, std::uint64_t{count} * 16))
        return false;
    rects.clear();
    rects.reserve(count);
    for (DWORD i = 0; i < count; ++i)
        rects.push_back(view.Rect(headerSize + std::uint64_t{i} * 16));
    return true;
}

bool DibSizes(const BITMAPINFOHEADER& h, UINT usage, std::uint64_t& infoBytes, std::uint64_t& bitsBytes) {
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024 || h.biWidth <= 0 || h.biWidth > kMaxBitmapDimension ||
        h.biHeight == 0 || h.biHeight < -kMaxBitmapDimension || h.biHeight > kMaxBitmapDimension)
        return false;
    switch (h.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    // Up to 8 bits, a biClrUsed of 0 means the full table, so an 8-bit DIB with a 40-byte header
    // takes 40 + 256 * 4 = 1064 bytes. BI_BITFIELDS stores three masks instead, and other deep
    // formats may carry an optional table.
    std::uint64_t colors = 0;
    if (h.biBitCount <= 8)
        colors = h.biClrUsed ? std::min<std::uint64_t>(h.biClrUsed, 1u << h.biBitCount) : (1u << h.biBitCount);
    else if (h.biCompression == BI_BITFIELDS)
        colors = 3;
    else
        colors = std::min<std::uint64_t>(h.biClrUsed, 256);
    // DIB_PAL_COLORS tables hold 16-bit palette indices instead of 4-byte colours.
    std::uint64_t entry = (usage == DIB_PAL_COLORS && h.biBitCount <= 8) ? 2 : 4;
    infoBytes = h.biSize + colors * entry;
    std::uint64_t rows = static_cast<std::uint64_t>(h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight);
    if (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS) {
        // Rows are padded to 4 bytes: 5 pixels of 24 bits are 15 bytes and take 16.
        std::uint64_t stride = ((std::uint64_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
        bitsBytes = stride * rows;
    } else if ((h.biCompression == BI_RLE8 && h.biBitCount == 8) || (h.biCompression == BI_RLE4 && h.biBitCount == 4)) {
        bitsBytes = h.biSizeImage;
    } else {
        return false;
    }
    return bitsBytes <= kMaxBitmapBytes;
}

}  // namespace platform::metafile

using namespace platform;
using namespace platform::metafile;

BOOL DeleteEnhMetaFile(HENHMETAFILE hemf) {
    if (!HandleTable::Instance().Remove(HandleValue(hemf), HandleKind::EnhMetafile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// The stored bytes are copied and checked again, so the new handle is independent of the old one.
HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE hemf, const char16_t* fileName) {
    auto object = GetEnhMetafile(hemf);
    if (!object)
        return nullptr;
    if (fileName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return AddEnhMetafile(object->bytes);
}

UINT GetEnhMetaFileBits(HENHMETAFILE hemf, UINT size, BYTE* data) {
    auto object = GetEnhMetafile(hemf);
    return object ? CopyBitsOut(object->bytes, size, data) : 0;
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
    if (!data || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::size_t length = 0;
    // Checking first gives the length, so trailing bytes are never copied.
    if (!CheckEnhMetafile(data, size, &length)) {
        SetLastError(kErrorInvalidData);
        return nullptr;
    }
    return AddEnhMetafile(std::vector<BYTE>(data, data + length));
}

UINT GetEnhMetaFileHeader(HENHMETAFILE hemf, UINT size, ENHMETAHEADER* header) {
    auto object = GetEnhMetafile(hemf);
    if (!object)
        return 0;
    ENHMETAHEADER full = object->Header();
    // A file with an 88-byte header reports 88, not the full structure size. Unlike CopyBitsOut, a
    // short buffer here gets as much as fits.
    UINT stored = std::min<UINT>(full.nSize, sizeof full);
    if (!header)
        return stored;
    UINT n = std::min(size, stored);
    std::memcpy(header, &full, n);
    return n;
}

// GDI_ERROR marks a bad handle, while 0 means no usable palette. With no buffer the full count is
// returned, otherwise the number copied: 16 of 256 when count is 16.
UINT GetEnhMetaFilePaletteEntries(HENHMETAFILE hemf, UINT count, PALETTEENTRY* entries) {
    auto object = GetEnhMetafile(hemf);
    if (!object)
        return GDI_ERROR;
    // The palette rides in the EOF record.
    UINT found = 0;
    const auto& bytes = object->bytes;
    ForEachRecord(bytes.data(), bytes.size(), [&](const RecordView& r) {
        if (r.type != EMR_EOF)
            return true;
        // The offset counts from the start of the EOF record, and each entry takes 4 bytes. A
        // count or range that fails the check leaves found at 0.
        DWORD n = r.U32(8), offset = r.U32(12);
        if (n == 0 || n > 4096 || !r.Fits(offset, std::uint64_t{n} * 4))
            return false;
        found = n;
        if (entries)
            std::memcpy(entries, r.p + offset, std::min(count, n) * 4);
        return false;
    });
    return entries ? std::min(count, found) : found;
}
