// The pixel store behind every bitmap handle, memory DC and screen surface.
//
// Inside the GDI code a colour is a "pixel colour" 0x00RRGGBB (the byte order of a BGRX
// buffer), while callers pass COLORREF 0x00BBGGRR. A "raw" value is what a pixel holds in its
// own format: a colour-table index up to 8 bits, the packed 16-bit value, or 0x00RRGGBB for
// 24 and 32 bits. Raster operations work on raw values, as GDI's do.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/Gdi.h"
#include "platform/core/HandleTable.h"

namespace platform::gdi {

constexpr std::uint32_t ToPixel(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF ToColorRef(std::uint32_t p) {
    return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

struct BitmapFormat {
    int bitsPerPixel = 32;
    bool isDib = false;  // a DIB section (colour table used as is) or device-dependent
    bool bitfields = false;
    std::uint32_t masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};  // red, green, blue
    std::vector<std::uint32_t> colorTable;                    // pixel colours, up to 2^bits
};

class BitmapObject : public HandleObject {
public:
    // Allocates zeroed pixels. Null when the size is out of range or memory runs out (the
    // last error is set). A DIB's rows are 4-byte aligned, a device bitmap's 2-byte aligned.
    static std::shared_ptr<BitmapObject> Create(int width, int height, bool topDown, BitmapFormat format);
    // Reads pixels the caller keeps (a packed DIB): nothing is copied, and the view must not
    // outlive the memory. stride > 0; rows are top-down unless bottomUp.
    static std::shared_ptr<BitmapObject> View(const void* bits, int width, int height, std::int64_t stride,
                                              bool bottomUp, BitmapFormat format);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Bpp() const { return format_.bitsPerPixel; }
    bool IsDib() const { return format_.isDib; }
    bool TopDown() const { return topDown_; }
    bool IsMonoDdb() const { return !format_.isDib && format_.bitsPerPixel == 1; }
    std::int64_t Stride() const { return stride_; }
    std::uint64_t ImageBytes() const { return static_cast<std::uint64_t>(stride_) * height_; }
    const BitmapFormat& Format() const { return format_; }
    BitmapFormat& MutableFormat() { return format_; }
    std::uint8_t* Bits() { return bits_; }  // the first byte in memory (bottom row if bottom-up)
    const std::uint8_t* Bits() const { return bits_; }

    // Row y counted from the top.
    std::uint8_t* Row(int y) { return bits_ + RowOffset(y); }
    const std::uint8_t* Row(int y) const { return bits_ + RowOffset(y); }

    std::uint32_t RawFromPixel(std::uint32_t pixel) const;
    std::uint32_t PixelFromRaw(std::uint32_t raw) const;
    std::uint32_t RawMask() const;
    // The bits of a raw value that carry colour (not the alpha or padding bits that raster
    // operations may set): two raw values of the same colour agree on these.
    std::uint32_t ColorBits() const;
    void ReadRaw(int y, int x, int count, std::uint32_t* out) const;
    void WriteRaw(int y, int x, int count, const std::uint32_t* in);
    std::uint32_t GetRaw(int x, int y) const;
    void SetRaw(int x, int y, std::uint32_t raw);
    std::uint32_t GetPixelColor(int x, int y) const { return PixelFromRaw(GetRaw(x, y)) & 0xFFFFFF; }

    // Selection bookkeeping: a bitmap is selected into one DC at a time (stock bitmaps aside).
    bool isStock = false;
    int selectedCount = 0;
    SIZE dimension;  // SetBitmapDimensionEx, in 0.1 mm

private:
    std::int64_t RowOffset(int y) const {
        return topDown_ ? stride_ * y : stride_ * (static_cast<std::int64_t>(height_) - 1 - y);
    }

    int width_ = 0;
    int height_ = 0;
    bool topDown_ = true;
    std::int64_t stride_ = 0;
    BitmapFormat format_;
    // calloc'd: a large picture's pages cost memory only once something is drawn on them.
    struct FreeStorage {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<std::uint8_t[], FreeStorage> storage_;
    std::uint8_t* bits_ = nullptr;
};

// Bytes per row: 4-byte aligned for DIBs, 2-byte aligned for device bitmaps; 64-bit maths.
std::int64_t RowBytes(std::int64_t width, int bitsPerPixel, int alignBytes);

// The nearest colour-table entry (exact matches first), as GDI maps colours onto palettes.
std::uint32_t NearestIndex(const std::vector<std::uint32_t>& table, std::uint32_t pixel);

// The standard tables: black and white, the 16 VGA colours, and the 256-colour halftone
// palette (VGA colours, a 6×6×6 cube and greys).
const std::vector<std::uint32_t>& MonoTable();
const std::vector<std::uint32_t>& VgaTable();
const std::vector<std::uint32_t>& HalftoneTable();

std::shared_ptr<BitmapObject> GetBitmap(HBITMAP bitmap);

}  // namespace platform::gdi
