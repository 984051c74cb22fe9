// Bitmaps and DIBs: creation, bit access and the DIB transfer calls.
//
// DIB headers come from pictures in documents and on the clipboard, so nothing in them is
// trusted: sizes are computed in 64 bits, dimensions and pixel memory are capped before
// anything is allocated, the colours-used count is clamped to what the bit depth can index,
// uncompressed bits are read for exactly the rows the header describes, and run-length data
// is decoded with bounds checks.
#include <algorithm>
#include <cstring>

#include "platform/Kernel.h"
#include "platform/gdi/Blit.h"
#include "platform/gdi/MetaSink.h"
#include "platform/gdi/RecordingDc.h"
#include "platform/gdi/Rle.h"

namespace platform::gdi {

namespace {

// Values that ParseDib has checked. The row direction lives in bottomUp alone, so height and
// stride are both positive once parsing succeeds, whatever the sign of biHeight was.
struct Dib {
    int width = 0;
    int height = 0;  // absolute
    bool bottomUp = true;
    DWORD compression = BI_RGB;
    BitmapFormat format;
    std::int64_t stride = 0;
    std::uint64_t imageBytes = 0;  // uncompressed size
    DWORD compressedBytes = 0;     // RLE: biSizeImage
};

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Flattens the DC's palette into 0x00RRGGBB values, the layout that colorTable uses. With no DC or
// no palette the table is empty, and ParseDib then turns each palette index into 0, which is
// black.
std::vector<std::uint32_t> PaletteTable(const DeviceContext* dc) {
    std::vector<std::uint32_t> table;
    if (dc && dc->state.paletteObject)
        for (const PALETTEENTRY& e : dc->state.paletteObject->entries)
            table.push_back((std::uint32_t{e.peRed} << 16) | (e.peGreen << 8) | e.peBlue);
    return table;
}

// Checks a DIB header and fills dib with its geometry, masks and colour table. In memory the
// header comes first, then three masks if a short header uses BI_BITFIELDS, then the colours.
// Colours are appended, so dib must be freshly constructed. On failure the last error is set and
// dib may be partly filled, so callers drop it.
bool ParseDib(const BITMAPINFO* info, UINT usage, const DeviceContext* dc, Dib& dib) {
    if (!info)
        return Fail(ERROR_INVALID_PARAMETER);
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 4096 || h.biPlanes != 1)
        return Fail(ERROR_INVALID_PARAMETER);
    // Widened before negating, since the lowest 32-bit height, -2147483648, has no positive
    // counterpart in 32 bits. It becomes 2147483648 here and then fails the dimension cap.
    std::int64_t absHeight = h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight;
    if (h.biWidth <= 0 || h.biWidth > kMaxBitmapDimension || absHeight == 0 || absHeight > kMaxBitmapDimension)
        return Fail(ERROR_INVALID_PARAMETER);
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Fail(ERROR_INVALID_PARAMETER);
    switch (h.biCompression) {
    case BI_RGB: break;
    case BI_RLE8:
        if (bpp != 8 || h.biHeight < 0)
            return Fail(ERROR_INVALID_PARAMETER);
        break;
    case BI_RLE4:
        if (bpp != 4 || h.biHeight < 0)
            return Fail(ERROR_INVALID_PARAMETER);
        break;
    case BI_BITFIELDS:
        if (bpp != 16 && bpp != 32)
            return Fail(ERROR_INVALID_PARAMETER);
        break;
    default: return Fail(ERROR_NOT_SUPPORTED);
    }
    dib.width = h.biWidth;
    dib.height = static_cast<int>(absHeight);
    dib.bottomUp = h.biHeight > 0;
    dib.compression = h.biCompression;
    dib.stride = RowBytes(dib.width, bpp, 4);
    dib.imageBytes = static_cast<std::uint64_t>(dib.stride) * static_cast<std::uint64_t>(dib.height);
    if (dib.imageBytes > kMaxBitmapBytes)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    dib.compressedBytes = h.biSizeImage;
    dib.format.bitsPerPixel = bpp;
    dib.format.isDib = true;
    const auto* after = reinterpret_cast<const std::uint8_t*>(info) + h.biSize;
    if (h.biCompression == BI_BITFIELDS) {
        // Masks follow a 40-byte header; larger headers carry them inside.
        const auto* masks = h.biSize >= 52 ? reinterpret_cast<const std::uint8_t*>(info) + 40 : after;
        std::memcpy(dib.format.masks, masks, sizeof dib.format.masks);
        dib.format.bitfields = true;
        if (h.biSize < 52)
            after += 12;
        if (!dib.format.masks[0] && !dib.format.masks[1] && !dib.format.masks[2])
            return Fail(ERROR_INVALID_PARAMETER);
    }
    if (bpp <= 8) {
        std::uint32_t maxColors = 1u << bpp;
        // Zero means a full table. The clamp keeps a large count from reading on past the table:
        // at 8 bits, 300 becomes 256 while 20 stays 20.
        std::uint32_t used = h.biClrUsed == 0 ? maxColors : std::min<std::uint32_t>(h.biClrUsed, maxColors);
        if (usage == DIB_PAL_COLORS) {
            std::vector<std::uint32_t> palette = PaletteTable(dc);
            const auto* indexes = reinterpret_cast<const WORD*>(after);
            for (std::uint32_t i = 0; i < used; ++i) {
                WORD index;
                // Copied out as bytes because the table follows a header of varying length and may
                // not be aligned for WORD.
                std::memcpy(&index, indexes + i, sizeof index);
                dib.format.colorTable.push_back(index < palette.size() ? palette[index] : 0);
            }
        } else {
            for (std::uint32_t i = 0; i < used; ++i) {
                RGBQUAD q;
                std::memcpy(&q, after + std::size_t(i) * 4, sizeof q);
                dib.format.colorTable.push_back((std::uint32_t{q.rgbRed} << 16) | (q.rgbGreen << 8) | q.rgbBlue);
            }
        }
        // Fills up a short table with black so that each value a pixel can hold has an entry. With
        // 20 colours at 8 bits, indexes 20 to 255 become black.
        dib.format.colorTable.resize(maxColors, 0);
    }
    return true;
}

// Pixels of a DIB as a bitmap seen from the top, with a mask of the pixels the data set (only
// run-length data leaves pixels unset).
struct DibPixels {
    std::shared_ptr<BitmapObject> bitmap;
    std::vector<std::uint8_t> written;  // empty: all set
};

// rows: how many rows `bits` holds (uncompressed data may be a band of scan lines).
bool LoadDibPixels(const Dib& dib, const void* bits, int rows, DibPixels& out) {
    if (!bits)
        return Fail(ERROR_INVALID_PARAMETER);
    if (dib.compression == BI_RLE8 || dib.compression == BI_RLE4) {
        // The header's own size is the only bound on the stream that DecodeRle gets, so a missing
        // biSizeImage is refused.
        if (dib.compressedBytes == 0 || dib.compressedBytes > kMaxBitmapBytes)
            return Fail(ERROR_INVALID_PARAMETER);
        RleImage image;
        if (!DecodeRle(static_cast<const std::uint8_t*>(bits), dib.compressedBytes, dib.format.bitsPerPixel, dib.width,
                       dib.height, image))
            return Fail(ERROR_INVALID_PARAMETER);
        BitmapFormat format = dib.format;
        // The decoder gives one byte per pixel for both encodings, so 4-bit data becomes an 8-bit
        // bitmap too, and its 16 colours are padded to 256 to match.
        format.bitsPerPixel = 8;
        format.colorTable.resize(256, 0);
        auto bitmap = BitmapObject::Create(dib.width, dib.height, true, format);
        if (!bitmap)
            return false;
        for (int y = 0; y < dib.height; ++y)
            std::memcpy(bitmap->Row(y), image.indices.data() + std::size_t(y) * dib.width, std::size_t(dib.width));
        out.bitmap = bitmap;
        out.written = std::move(image.written);
        return true;
    }
    // The view lies over the caller's memory, so rows has to be a count that bits really holds;
    // LoadScanBand passes the clamped number of lines. The memory must stay valid as long as
    // out.bitmap is used.
    out.bitmap = BitmapObject::View(bits, dib.width, rows, dib.stride, dib.bottomUp, dib.format);
    return true;
}

// Loads the pixels of the scan lines [start, start + lines) (all of them for run-length
// data) and gives the image row that the loaded bitmap's first row holds.
bool LoadScanBand(const Dib& dib, const void* bits, UINT start, UINT& lines, DibPixels& pixels, int& firstRow) {
    bool rle = dib.compression == BI_RLE8 || dib.compression == BI_RLE4;
    // Run-length data is decoded from its start, so the caller's band is widened to the entire
    // image. As lines is a reference, SetDIBits and DrawDib then return the full height.
    if (rle) {
        start = 0;
        lines = static_cast<UINT>(dib.height);
    }
    if (start >= static_cast<UINT>(dib.height) || lines == 0)
        return false;
    // Subtracting start from the height avoids an overflow in start + lines for huge counts. With
    // height 100 and start 90, a request for 4294967295 lines becomes 10.
    lines = std::min<UINT>(lines, static_cast<UINT>(dib.height) - start);
    // Scan lines count from the bottom for bottom-up DIBs and from the top for top-down ones.
    firstRow = rle || !dib.bottomUp ? static_cast<int>(start) : dib.height - static_cast<int>(start + lines);
    // For a bottom-up image of height 100, start 10 and 20 lines give firstRow 70: the band is
    // image rows 70 to 89, and row 0 of the loaded bitmap is image row 70.
    return LoadDibPixels(dib, bits, static_cast<int>(lines), pixels);
}

// Copies rows of a DIB into a bitmap through the colour tables, skipping unset pixels.
void CopyIntoBitmap(const DibPixels& pixels, int srcRow0, BitmapObject& target, int dstRow0, int rows) {
    const BitmapObject& src = *pixels.bitmap;
    RawConverter convert(src, target);
    int width = std::min(src.Width(), target.Width());
    std::vector<std::uint32_t> line(static_cast<std::size_t>(width)), old(static_cast<std::size_t>(width));
    for (int r = 0; r < rows; ++r) {
        int sy = srcRow0 + r, dy = dstRow0 + r;
        // Rows outside either bitmap are skipped and are not an error, so a DIB taller than the
        // target just loses the rows that do not fit.
        if (sy < 0 || sy >= src.Height() || dy < 0 || dy >= target.Height())
            continue;
        src.ReadRaw(sy, 0, width, line.data());
        convert.Convert(line.data(), line.data(), width);
        if (!pixels.written.empty()) {
            // Unset pixels are put back from the target's own raw values after the conversion,
            // because those are already in the target's format and must not be converted again.
            target.ReadRaw(dy, 0, width, old.data());
            const std::uint8_t* set = pixels.written.data() + std::size_t(sy) * src.Width();
            for (int x = 0; x < width; ++x)
                if (!set[x])
                    line[std::size_t(x)] = old[std::size_t(x)];
        }
        target.WriteRaw(dy, 0, width, line.data());
    }
}

// A memory DC passes on the format of its selected bitmap if that is monochrome or a DIB,
// including the DIB's colour table and row order. In the other cases, and with no DC at all, the
// default BitmapFormat is used.
std::shared_ptr<BitmapObject> CompatibleBitmap(const DeviceContext* dc, int width, int height) {
    BitmapFormat format;
    bool topDown = true;
    if (dc && dc->surface && dc->kind == DcKind::Memory) {
        const BitmapObject& current = *dc->surface;
        if (current.IsMonoDdb()) {
            format.bitsPerPixel = 1;
        } else if (current.IsDib()) {
            format = current.Format();
            topDown = current.TopDown();
        }
    }
    return BitmapObject::Create(width, height, topDown, format);
}

}  // namespace

}  // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

// The pixels in bits are copied in one block, so they must cover ImageBytes with rows at the new
// bitmap's stride, top row first. A null bits skips the copy. An empty size gives the default
// bitmap, but only after the other parameters have passed.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width < 0 || height < 0 || planes != 1 ||
        (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 &&
         bitsPerPixel != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0)
        return DefaultBitmap();
    BitmapFormat format;
    format.bitsPerPixel = static_cast<int>(bitsPerPixel);
    auto bitmap = BitmapObject::Create(width, height, true, format);
    if (!bitmap)
        return nullptr;
    if (bits)
        std::memcpy(bitmap->Bits(), bits, bitmap->ImageBytes());
    return AddBitmap(bitmap);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    auto dc = GetDc(hdc);
    if (!dc)
        return nullptr;
    if (width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0)
        return DefaultBitmap();
    return AddBitmap(CompatibleBitmap(dc.get(), width, height));
}

// Creates a DIB whose pixels the caller can reach directly through *bits. The pointer is cleared
// first, so each early return leaves it null, and it is filled only once the handle exists. It
// refers to the bitmap's own memory, so it must not be used after the bitmap is gone.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    if (bits)
        *bits = nullptr;
    // A null hdc is allowed, since the DC only supplies the palette for DIB_PAL_COLORS; a handle
    // that is given must resolve.
    auto dc = hdc ? GetDc(hdc) : nullptr;
    if (hdc && !dc)
        return nullptr;
    if (section) {
        SetLastError(ERROR_NOT_SUPPORTED);  // sections over file mappings are not used here
        return nullptr;
    }
    Dib dib;
    if (!ParseDib(info, usage, dc.get(), dib))
        return nullptr;
    if (dib.compression == BI_RLE8 || dib.compression == BI_RLE4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = BitmapObject::Create(dib.width, dib.height, !dib.bottomUp, dib.format);
    HBITMAP handle = AddBitmap(bitmap);
    if (handle && bits)
        *bits = bitmap->Bits();
    return handle;
}

// Writes a band of DIB rows into an existing bitmap: ParseDib reads the header, LoadScanBand finds
// the pixels and their place, and CopyIntoBitmap converts them to the target's format. The result
// is the number of lines after clamping, or 0 on failure. It also counts lines that fell outside
// the target.
int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    auto target = GetBitmap(bitmap);
    auto dc = hdc ? GetDc(hdc) : nullptr;
    if (!target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    Dib dib;
    if (!ParseDib(info, usage, dc.get(), dib))
        return 0;
    DibPixels pixels;
    int firstRow = 0;
    if (!LoadScanBand(dib, bits, start, lines, pixels, firstRow))
        return 0;
    CopyIntoBitmap(pixels, 0, *target, firstRow, static_cast<int>(lines));
    return static_cast<int>(lines);
}

// Makes a bitmap in the DC's format, taking only the width and height from header; info describes
// the pixels in bits and can have another depth. Without CBM_INIT neither bits nor info is read.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
    auto dc = hdc ? GetDc(hdc) : nullptr;
    if (hdc && !dc)
        return nullptr;
    if (!header || header->biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::int64_t absHeight = header->biHeight < 0 ? -std::int64_t{header->biHeight} : header->biHeight;
    if (header->biWidth <= 0 || absHeight == 0 || header->biWidth > kMaxBitmapDimension ||
        absHeight > kMaxBitmapDimension) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = CompatibleBitmap(dc.get(), header->biWidth, static_cast<int>(absHeight));
    if (!bitmap)
        return nullptr;
    HBITMAP handle = AddBitmap(bitmap);
    if (!handle)
        return nullptr;
    if (init & CBM_INIT) {
        // A picture that cannot be decoded gives no bitmap at all, never a partial one.
        if (!info || SetDIBits(hdc, handle, 0, static_cast<UINT>(absHeight), bits, info, usage) == 0) {
            // Saved before DeleteObject, which might change it. If no error was recorded, the
            // caller still gets a nonzero one.
            DWORD error = GetLastError();
            DeleteObject(handle);
            SetLastError(error ? error : ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    return handle;
}

// Copies rows out in the format that info asks for, or only fills in info. With biBitCount 0 just
// the header is written. With a depth but null bits, the header, masks and colour table are
// completed and 1 is returned. Otherwise the result is the number of rows copied. The caller must
// leave room behind the header for the table: 256 entries of 4 bytes at 8 bits, or of 2 bytes with
// DIB_PAL_COLORS.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    auto source = GetBitmap(bitmap);
    if (!source || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = info->bmiHeader;
    auto* after = reinterpret_cast<std::uint8_t*>(info) + h.biSize;
    if (h.biBitCount == 0) {
        // Describe the bitmap only.
        const BitmapFormat& f = source->Format();
        h.biWidth = source->Width();
        h.biHeight = source->Height();
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(source->Bpp());
        h.biCompression = f.bitfields ? BI_BITFIELDS : BI_RGB;
        h.biSizeImage = static_cast<DWORD>(RowBytes(source->Width(), source->Bpp(), 4) * source->Height());
        h.biClrUsed = 0;
        return 1;
    }
    BitmapFormat format;
    format.isDib = true;
    format.bitsPerPixel = h.biBitCount;
    if (format.bitsPerPixel != 1 && format.bitsPerPixel != 4 && format.bitsPerPixel != 8 &&
        format.bitsPerPixel != 16 && format.bitsPerPixel != 24 && format.bitsPerPixel != 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (h.biCompression == BI_BITFIELDS) {
        if (format.bitsPerPixel != 16 && format.bitsPerPixel != 32) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        auto* masks = reinterpret_cast<DWORD*>(h.biSize >= 52 ? reinterpret_cast<std::uint8_t*>(info) + 40 : after);
        DWORD m[3];
        std::memcpy(m, masks, sizeof m);
        // All-zero masks are replaced with defaults: 16-bit pixels get five red, six green and
        // five blue bits, 32-bit pixels one byte for each. The choice is written back so that the
        // caller can interpret the pixels.
        if (!m[0] && !m[1] && !m[2]) {
            if (format.bitsPerPixel == 16) {
                m[0] = 0xF800;
                m[1] = 0x07E0;
                m[2] = 0x001F;
            } else {
                m[0] = 0xFF0000;
                m[1] = 0xFF00;
                m[2] = 0xFF;
            }
            std::memcpy(masks, m, sizeof m);
        }
        std::copy_n(m, 3, format.masks);
        format.bitfields = true;
    } else if (h.biCompression != BI_RGB) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    if (format.bitsPerPixel <= 8) {
        // At equal depth the source's own table is handed out. Otherwise a standard table for the
        // depth takes its place, and RawConverter maps the pixels to it.
        const BitmapFormat& f = source->Format();
        if (f.bitsPerPixel == format.bitsPerPixel)
            format.colorTable = f.colorTable;
        else
            format.colorTable = format.bitsPerPixel == 1 ? MonoTable() : format.bitsPerPixel == 4 ? VgaTable()
                                                                                                 : HalftoneTable();
        format.colorTable.resize(std::size_t{1} << format.bitsPerPixel, 0);
        for (std::size_t i = 0; i < format.colorTable.size(); ++i) {
            if (usage == DIB_PAL_COLORS) {
                WORD index = static_cast<WORD>(i);
                std::memcpy(after + i * 2, &index, 2);
            } else {
                std::uint32_t c = format.colorTable[i];
                RGBQUAD q;
                q.rgbRed = (c >> 16) & 0xFF;
                q.rgbGreen = (c >> 8) & 0xFF;
                q.rgbBlue = c & 0xFF;
                std::memcpy(after + i * 4, &q, 4);
            }
        }
        h.biClrUsed = 0;
    }
    int width = source->Width(), height = source->Height();
    // The sign the caller put in biHeight selects the row order of the output and is kept when the
    // real height is stored. Zero counts as bottom-up.
    bool bottomUp = h.biHeight >= 0;
    std::int64_t stride = RowBytes(width, format.bitsPerPixel, 4);
    h.biWidth = width;
    h.biHeight = bottomUp ? height : -height;
    h.biPlanes = 1;
    h.biSizeImage = static_cast<DWORD>(stride * height);
    // Comes after the header and table are complete, so a first call with null bits tells the
    // caller biSizeImage, the room that all rows need.
    if (!bits)
        return 1;
    if (start >= static_cast<UINT>(height))
        return 0;
    int n = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(height) - start));
    if (n <= 0)
        return 0;
    auto view = BitmapObject::View(bits, width, n, stride, bottomUp, format);
    // Image row that the view's first row receives. With height 100, start 10 and 20 lines,
    // bottom-up output begins at row 70 and top-down output at row 10.
    int base = bottomUp ? height - static_cast<int>(start) - n : static_cast<int>(start);
    RawConverter convert(*source, *view);
    std::vector<std::uint32_t> line(std::size_t(width), 0);
    for (int r = 0; r < n; ++r) {
        source->ReadRaw(base + r, 0, width, line.data());
        convert.Convert(line.data(), line.data(), width);
        view->WriteRaw(r, 0, width, line.data());
        // Padding bytes at the end of a row are left as zero for reproducible output.
        std::uint8_t* row = view->Row(r);
        // Whole bytes that the pixels occupy. Ten 1-bit pixels use 2 bytes of a 4-byte row, so the
        // last 2 are cleared.
        std::int64_t used = (std::int64_t{width} * format.bitsPerPixel + 7) / 8;
        std::memset(row + used, 0, std::size_t(stride - used));
    }
    return n;
}

// Draws a DIB (a band of its scan lines for uncompressed data) into a DC.
static int DrawDib(HDC hdc, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                   UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop,
                   const char* what) {
    // Shared by SetDIBitsToDevice and StretchDIBits. The log line and the metafile record come
    // before ParseDib, so a picture whose header or data is then refused has already been noted
    // there.
    auto dc = GetDc(hdc);
    if (!dc)
        return 0;
    // Rectangles far outside any surface or image (damaged pictures) are refused before the
    // coordinate arithmetic can overflow.
    constexpr std::int64_t kLimit = std::int64_t{1} << 28;
    for (std::int64_t v : {std::int64_t{x}, std::int64_t{y}, std::int64_t{width}, std::int64_t{height},
                           std::int64_t{x} + width, std::int64_t{y} + height, std::int64_t{xSrc},
                           std::int64_t{ySrc}, std::int64_t{srcWidth}, std::int64_t{srcHeight}})
        if (v < -kLimit || v > kLimit) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    Record(*dc, [&] {
        return std::string(what) + " " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) +
               "," + std::to_string(height) + " from " + std::to_string(xSrc) + "," + std::to_string(ySrc) + "," +
               std::to_string(srcWidth) + "," + std::to_string(srcHeight) + " " + RopText(rop);
    });
    // A metafile keeps whole images only; a band of scan lines is not recorded.
    if (dc->meta && info && startScan == 0 && std::int64_t{lines} >= std::abs(std::int64_t{info->bmiHeader.biHeight}) &&
        !Meta(*dc, {.op = MetaOp::StretchDIBits, .rect = {x, y, x + width, y + height}, .rop = rop,
                    .sourceRect = {xSrc, ySrc, srcWidth, srcHeight}, .bits = bits, .info = info, .usage = usage}))
        return 0;
    Dib dib;
    if (!ParseDib(info, usage, dc.get(), dib))
        return 0;
    DibPixels pixels;
    int viewTop = 0;  // the image row that the loaded bitmap's first row holds
    if (!LoadScanBand(dib, bits, startScan, lines, pixels, viewTop))
        return 0;
    // The source rectangle's y is measured from the bottom for bottom-up DIBs.
    int top = dib.bottomUp ? dib.height - ySrc - srcHeight : ySrc;
    BlitSource source;
    source.bitmap = pixels.bitmap.get();
    source.bkColor = dc->state.bkColor;
    source.x = xSrc;
    source.y = top - viewTop;
    source.width = srcWidth;
    source.height = srcHeight;
    // Both corners are mapped and the size is taken from their difference, so the DC's scaling
    // carries over to the width and height given to Blit.
    POINT d0 = dc->ToSurface(dc->ToDevice(x, y));
    POINT d1 = dc->ToSurface(dc->ToDevice(x + width, y + height));
    if (!pixels.written.empty()) {
        // Pixels a run-length stream skipped stay as they are: blit through a mask of the set ones.
        BitmapFormat mono;
        mono.bitsPerPixel = 1;
        // Run-length images are loaded whole, so viewTop is 0 and mask and bitmap share the same
        // coordinates. This is why the mask can take source.x and source.y as its own origin.
        auto mask = BitmapObject::Create(dib.width, dib.height, true, mono);
        if (!mask)
            return 0;
        for (int r = 0; r < dib.height; ++r)
            for (int c = 0; c < dib.width; ++c)
                if (pixels.written[std::size_t(r) * dib.width + c])
                    mask->SetRaw(c, r, 1);
        if (srcWidth == width && srcHeight == height) {
            BlitMask blitMask{mask.get(), source.x, source.y};
            // MAKEROP4 joins two operations: rop where the mask is 1, and the one that leaves the
            // destination as it is where the mask is 0.
            if (!Blit(*dc, d0.x, d0.y, d1.x - d0.x, d1.y - d0.y, &source, MAKEROP4(rop, 0x00AA0029), &blitMask))
                return 0;
            return static_cast<int>(lines);
        }
    }
    if (!Blit(*dc, d0.x, d0.y, d1.x - d0.x, d1.y - d0.y, &source, rop, nullptr))
        return 0;
    return static_cast<int>(lines);
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
    // Compared while still unsigned, because a value such as 0xFFFFFFFF would turn into -1 in the
    // cast below.
    if (width > static_cast<DWORD>(kMaxBitmapDimension) || height > static_cast<DWORD>(kMaxBitmapDimension)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int w = static_cast<int>(width), h = static_cast<int>(height);
    return DrawDib(hdc, x, y, w, h, xSrc, ySrc, w, h, startScan, lines, bits, info, usage, SRCCOPY,
                   "SetDIBitsToDevice");
}

// Draws from a whole image and not a band: DrawDib gets start 0 and the full height as line count,
// which also meets its condition for recording in a metafile. On success the result is the height
// of the source rectangle, not the number of lines loaded.
int StretchDIBits(HDC hdc, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::int64_t absHeight = info->bmiHeader.biHeight < 0 ? -std::int64_t{info->bmiHeader.biHeight}
                                                           : info->bmiHeader.biHeight;
    if (absHeight > kMaxBitmapDimension) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The top byte of rop is masked off because MAKEROP4 in DrawDib puts its second operation
    // there; flag bits left in it, such as CAPTUREBLT, would mix with that code.
    int result = DrawDib(hdc, x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, 0, static_cast<UINT>(absHeight),
                         bits, info, usage, rop & 0x00FFFFFF, "StretchDIBits");
    return result ? std::abs(srcHeight) : 0;
}

// Copies pixels out at the bitmap's own stride, top row first, and returns the number of bytes
// written. A null bits asks only for the total size.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
    auto object = GetBitmap(bitmap);
    if (!object || size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::uint64_t total = object->ImageBytes();
    if (!bits)
        return static_cast<LONG>(total);
    // The limit may cut a row: with a stride of 4, three rows and a size of 10, the chunks are 4,
    // 4 and 2 bytes.
    std::uint64_t n = std::min<std::uint64_t>(total, static_cast<std::uint64_t>(size));
    auto* out = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < object->Height() && n > 0; ++y) {
        std::uint64_t chunk = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(object->Stride()));
        std::memcpy(out, object->Row(y), chunk);
        out += chunk;
        n -= chunk;
    }
    return static_cast<LONG>(out - static_cast<std::uint8_t*>(bits));
}

// The reverse of GetBitmapBits, with the same row layout. A short size changes only the first
// rows, and input beyond ImageBytes is ignored. Stock bitmaps are refused, so their pixels cannot
// be changed this way.
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
    auto object = GetBitmap(bitmap);
    if (!object || !bits || object->isStock) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::uint64_t n = std::min<std::uint64_t>(object->ImageBytes(), size);
    const auto* in = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < object->Height() && n > 0; ++y) {
        std::uint64_t chunk = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(object->Stride()));
        std::memcpy(object->Row(y), in, chunk);
        in += chunk;
        n -= chunk;
    }
    return static_cast<LONG>(in - static_cast<const std::uint8_t*>(bits));
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size) {
    auto object = GetBitmap(bitmap);
    if (!object || !size) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *size = object->dimension;
    return TRUE;
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors) {
    auto dc = GetDc(hdc);
    if (!dc || !colors || !dc->surface->IsDib() || dc->surface->Bpp() > 8)
        return 0;
    const auto& table = dc->surface->Format().colorTable;
    if (start >= table.size())
        return 0;
    // Limits the count to what remains from start on: with 256 entries, start 250 and count 10
    // give 6. The check of start above keeps the subtraction from wrapping.
    UINT n = std::min<UINT>(count, static_cast<UINT>(table.size()) - start);
    for (UINT i = 0; i < n; ++i) {
        std::uint32_t c = table[start + i];
        colors[i].rgbRed = (c >> 16) & 0xFF;
        colors[i].rgbGreen = (c >> 8) & 0xFF;
        colors[i].rgbBlue = c & 0xFF;
        colors[i].rgbReserved = 0;
    }
    return n;
}

// Replaces table entries without touching pixels, so pixels that already hold such an index take
// on the new colour. The table keeps its size; entries that would go past its end are dropped, and
// the result tells how many were stored.
UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors) {
    auto dc = GetDc(hdc);
    if (!dc || !colors || !dc->surface->IsDib() || dc->surface->Bpp() > 8)
        return 0;
    auto& table = dc->surface->MutableFormat().colorTable;
    if (start >= table.size())
        return 0;
    UINT n = std::min<UINT>(count, static_cast<UINT>(table.size()) - start);
    for (UINT i = 0; i < n; ++i)
        table[start + i] = (std::uint32_t{colors[i].rgbRed} << 16) | (colors[i].rgbGreen << 8) | colors[i].rgbBlue;
    return n;
}

// Copies a bitmap, scaled if another size is given, by blitting it through a temporary memory DC.
// A zero width or height means the source's own. The result is a new handle, or the original one
// when LR_COPYRETURNORG is set and format kind and size already match.
HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT flags) {
    auto source = GetBitmap(static_cast<HBITMAP>(image));
    if (type != IMAGE_BITMAP || !source || width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0)
        width = source->Width();
    if (height == 0)
        height = source->Height();
    BitmapFormat format;
    bool topDown = true;
    if (flags & LR_MONOCHROME) {
        format.bitsPerPixel = 1;
    } else if (flags & LR_CREATEDIBSECTION) {
        format = source->Format();
        format.isDib = true;
        topDown = source->TopDown();
    } else if (source->IsMonoDdb()) {
        format.bitsPerPixel = 1;
    }
    bool sameKind = format.bitsPerPixel == source->Bpp() && format.isDib == source->IsDib();
    // Returns before LR_COPYDELETEORG is looked at, so the handle given back is still alive.
    if ((flags & LR_COPYRETURNORG) && sameKind && width == source->Width() && height == source->Height())
        return image;
    auto copy = BitmapObject::Create(width, height, topDown, format);
    if (!copy)
        return nullptr;
    // Drawn through a memory DC with the default colours: mono 0 and 1 become black and white.
    HBITMAP handle = AddBitmap(copy);
    HDC hdc = handle ? CreateCompatibleDC(nullptr) : nullptr;
    auto dc = hdc ? GetDc(hdc) : nullptr;
    if (!dc || !SelectBitmap(*dc, handle)) {
        // The DC goes first, since it may still hold the bitmap that is deleted next.
        if (hdc)
            DeleteDC(hdc);
        DeleteObject(handle);
        return nullptr;
    }
    dc->state.stretchMode = COLORONCOLOR;
    BlitSource from;
    from.bitmap = source.get();
    from.width = source->Width();
    from.height = source->Height();
    Blit(*dc, 0, 0, width, height, &from, SRCCOPY, nullptr);
    DeleteDC(hdc);
    // An original that is still selected somewhere is kept, even though the caller asked for its
    // deletion.
    if ((flags & LR_COPYDELETEORG) && source->selectedCount == 0)
        DeleteObject(image);
    return handle;
}
