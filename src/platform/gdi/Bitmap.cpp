/*
 * Holds pixels in 1, 4, 8, 16, 24 or 32 bits and turns them into colours and back. Create
 * allocates a bitmap that owns its memory, while View wraps pixels owned by the caller; both fill
 * the same fields, so later code does not tell them apart. ReadRaw and WriteRaw unpack rows into
 * one 32-bit raw value per pixel and pack them again. RawFromPixel and PixelFromRaw then translate
 * raw values through the colour table (up to 8 bits) or the channel masks (16 and 32 bits). The
 * standard colour tables are built once, on first use, and shared.
 */
#include "platform/gdi/Bitmap.h"

#include <bit>
#include <cstring>
#include <new>

#include "platform/Kernel.h"

namespace platform::gdi {

namespace {

struct Channel {
    std::uint32_t mask;
    int shift;
    int bits;
};

// Derives position and width from the mask, which is taken to be one unbroken run of bits: 0x03E0
// gives shift 5 and 5 bits. A zero mask returns early because countr_zero would give 32, and
// shifting a 32-bit value by that much is undefined.
Channel MakeChannel(std::uint32_t mask) {
    if (mask == 0)
        return {0, 0, 0};
    int shift = std::countr_zero(mask);
    return {mask, shift, std::popcount(mask)};
}

// Keeps the top bits of an 8-bit value when the channel is narrower, so 0xFF in the 5-bit red of
// 5-5-5 becomes 31 and lands at 0x7C00. A channel without bits contributes nothing.
std::uint32_t Encode(const Channel& ch, std::uint32_t value8) {
    if (ch.bits == 0)
        return 0;
    std::uint32_t v = ch.bits >= 8 ? value8 << (ch.bits - 8) : value8 >> (8 - ch.bits);
    return (v << ch.shift) & ch.mask;
}

std::uint32_t Decode(const Channel& ch, std::uint32_t raw) {
    if (ch.bits == 0)
        return 0;
    std::uint32_t v = (raw & ch.mask) >> ch.shift;
    if (ch.bits >= 8)
        return v >> (ch.bits - 8);
    // Replicate the high bits into the low ones so that full scale stays full scale.
    std::uint32_t out = 0;
    int filled = 0;
    // A 5-bit 16 becomes 16, then 528 with 10 bits filled; dropping the 2 surplus bits leaves 132.
    // The full 31 gives 1023 and then 255, where a plain shift would stop at 248.
    while (filled < 8) {
        out = (out << ch.bits) | v;
        filled += ch.bits;
    }
    return out >> (filled - 8);
}

// Uncompressed 16-bit pixels are 5-5-5.
void SetDefaultMasks(BitmapFormat& format) {
    // Explicit masks of a bitfields format are kept, and a 32-bit format keeps the 8-8-8 masks it
    // was declared with.
    if (format.bitsPerPixel == 16 && !format.bitfields) {
        format.masks[0] = 0x7C00;
        format.masks[1] = 0x03E0;
        format.masks[2] = 0x001F;
    }
}

// When this holds, a 32-bit raw value already has the layout of a pixel colour, and both
// conversions can skip the channel arithmetic.
bool DefaultMasks(const BitmapFormat& f) {
    return f.masks[0] == 0xFF0000 && f.masks[1] == 0xFF00 && f.masks[2] == 0xFF;
}

std::vector<std::uint32_t> BuildHalftone() {
    std::vector<std::uint32_t> table = VgaTable();
    static const std::uint32_t kLevels[6] = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
    // The cube follows the 16 VGA colours, so level (r, g, b) sits at index 16 + 36r + 6g + b.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                table.push_back((kLevels[r] << 16) | (kLevels[g] << 8) | kLevels[b]);
    // 16 + 216 entries leave 24 free slots, filled with greys from 10 (i = 1) to 244 (i = 24).
    // Black and white are left out, as the table already has them.
    for (std::uint32_t i = 1; table.size() < 256; ++i) {
        std::uint32_t v = (i * 255 / 25) & 0xFF;
        table.push_back((v << 16) | (v << 8) | v);
    }
    return table;
}

}  // namespace

// Rounds the row up to whole alignment units, counted in bits: 3 pixels of 24 bits are 72 bits,
// which take three 32-bit units, so 12 bytes.
std::int64_t RowBytes(std::int64_t width, int bitsPerPixel, int alignBytes) {
    std::int64_t alignBits = alignBytes * 8;
    return ((width * bitsPerPixel + alignBits - 1) / alignBits) * alignBytes;
}

const std::vector<std::uint32_t>& MonoTable() {
    static const std::vector<std::uint32_t> table = {0x000000, 0xFFFFFF};
    return table;
}

const std::vector<std::uint32_t>& VgaTable() {
    static const std::vector<std::uint32_t> table = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
        0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    return table;
}

const std::vector<std::uint32_t>& HalftoneTable() {
    static const std::vector<std::uint32_t> table = BuildHalftone();
    return table;
}

// Squared distance over red, green and blue. Among equal candidates the lowest index wins, because
// only a strictly smaller distance replaces the best one. An empty table yields 0.
std::uint32_t NearestIndex(const std::vector<std::uint32_t>& table, std::uint32_t pixel) {
    pixel &= 0xFFFFFF;
    std::uint32_t best = 0;
    std::int64_t bestDistance = INT64_MAX;
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::uint32_t c = table[i] & 0xFFFFFF;
        if (c == pixel)
            return static_cast<std::uint32_t>(i);
        std::int64_t dr = static_cast<int>((c >> 16) & 0xFF) - static_cast<int>((pixel >> 16) & 0xFF);
        std::int64_t dg = static_cast<int>((c >> 8) & 0xFF) - static_cast<int>((pixel >> 8) & 0xFF);
        std::int64_t db = static_cast<int>(c & 0xFF) - static_cast<int>(pixel & 0xFF);
        std::int64_t d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<std::uint32_t>(i);
        }
    }
    return best;
}

std::shared_ptr<BitmapObject> BitmapObject::Create(int width, int height, bool topDown, BitmapFormat format) {
    // Checked before any size is computed, so the products below start from bounded, positive
    // numbers.
    if (width <= 0 || height <= 0 || width > kMaxBitmapDimension || height > kMaxBitmapDimension) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::int64_t stride = RowBytes(width, format.bitsPerPixel, format.isDib ? 4 : 2);
    std::uint64_t bytes = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height);
    if (bytes > kMaxBitmapBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->storage_.reset(static_cast<std::uint8_t*>(std::calloc(bytes ? bytes : 1, 1)));
    if (!bitmap->storage_) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // An indexed bitmap leaves here with exactly 2^bits entries: a missing table is replaced by
    // the standard one, a short one is padded with black and a long one is cut.
    if (format.bitsPerPixel <= 8) {
        std::size_t entries = std::size_t{1} << format.bitsPerPixel;
        if (format.colorTable.empty())
            format.colorTable = format.bitsPerPixel == 1 ? MonoTable()
                                : format.bitsPerPixel == 4 ? VgaTable()
                                                           : HalftoneTable();
        format.colorTable.resize(entries, 0);
    } else {
        format.colorTable.clear();
    }
    SetDefaultMasks(format);
    bitmap->width_ = width;
    bitmap->height_ = height;
    bitmap->topDown_ = topDown;
    bitmap->stride_ = stride;
    bitmap->format_ = std::move(format);
    // bits_ is what all pixel access goes through; storage_ only owns the memory.
    bitmap->bits_ = bitmap->storage_.get();
    return bitmap;
}

// storage_ stays empty, so destroying a view frees nothing. Sizes are not checked and the colour
// table is taken as given, so it may be shorter than 2^bits.
std::shared_ptr<BitmapObject> BitmapObject::View(const void* bits, int width, int height, std::int64_t stride,
                                                 bool bottomUp, BitmapFormat format) {
    auto bitmap = std::make_shared<BitmapObject>();
    SetDefaultMasks(format);
    bitmap->width_ = width;
    bitmap->height_ = height;
    bitmap->topDown_ = !bottomUp;
    bitmap->stride_ = stride;
    bitmap->format_ = std::move(format);
    // Views are only read from; the cast keeps one pixel path for both.
    bitmap->bits_ = static_cast<std::uint8_t*>(const_cast<void*>(bits));
    return bitmap;
}

std::uint32_t BitmapObject::RawMask() const {
    int bpp = format_.bitsPerPixel;
    // Shifting 1u by 32 is undefined, hence the separate case; 4 bits give 0x0F.
    return bpp >= 32 ? 0xFFFFFFFFu : ((1u << bpp) - 1);
}

std::uint32_t BitmapObject::ColorBits() const {
    if (format_.bitsPerPixel <= 8)
        return RawMask();
    if (format_.bitsPerPixel == 24)
        return 0xFFFFFF;
    return format_.masks[0] | format_.masks[1] | format_.masks[2];
}

// The top byte is dropped first, so it cannot spoil exact matches. In 5-5-5, 0xFF8000 becomes
// 0x7C00 for red plus 0x0200 for green, 0x7E00 in all.
std::uint32_t BitmapObject::RawFromPixel(std::uint32_t pixel) const {
    pixel &= 0xFFFFFF;
    switch (format_.bitsPerPixel) {
    case 1:
    case 4:
    case 8: return NearestIndex(format_.colorTable, pixel);
    case 24: return pixel;
    default:
        if (format_.bitsPerPixel == 32 && DefaultMasks(format_))
            return pixel;
        return Encode(MakeChannel(format_.masks[0]), (pixel >> 16) & 0xFF) |
               Encode(MakeChannel(format_.masks[1]), (pixel >> 8) & 0xFF) |
               Encode(MakeChannel(format_.masks[2]), pixel & 0xFF);
    }
}

std::uint32_t BitmapObject::PixelFromRaw(std::uint32_t raw) const {
    switch (format_.bitsPerPixel) {
    case 1:
    case 4:
    case 8: {
        std::uint32_t index = raw & RawMask();
        // An index past the end of a short table reads as black instead of running off the vector.
        return index < format_.colorTable.size() ? format_.colorTable[index] & 0xFFFFFF : 0;
    }
    case 24: return raw & 0xFFFFFF;
    default:
        if (format_.bitsPerPixel == 32 && DefaultMasks(format_))
            return raw & 0xFFFFFF;
        return (Decode(MakeChannel(format_.masks[0]), raw) << 16) |
               (Decode(MakeChannel(format_.masks[1]), raw) << 8) | Decode(MakeChannel(format_.masks[2]), raw);
    }
}

// Nothing is checked here: y, x and x + count must lie within the bitmap, and out must have room
// for count values. Callers clip first.
void BitmapObject::ReadRaw(int y, int x, int count, std::uint32_t* out) const {
    const std::uint8_t* row = Row(y);
    switch (format_.bitsPerPixel) {
    case 32: std::memcpy(out, row + std::int64_t{x} * 4, std::size_t(count) * 4); break;
    case 24:
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* p = row + std::int64_t(x + i) * 3;
            // Bytes lie in memory as blue, green, red.
            out[i] = p[0] | (p[1] << 8) | (std::uint32_t{p[2]} << 16);
        }
        break;
    case 16:
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* p = row + std::int64_t(x + i) * 2;
            out[i] = p[0] | (p[1] << 8);
        }
        break;
    case 8:
        for (int i = 0; i < count; ++i)
            out[i] = row[x + i];
        break;
    case 4:
        for (int i = 0; i < count; ++i) {
            int px = x + i;
            // The even pixel of each pair is in the high half of the byte.
            out[i] = (px & 1) ? row[px >> 1] & 0x0F : row[px >> 1] >> 4;
        }
        break;
    case 1:
        for (int i = 0; i < count; ++i) {
            int px = x + i;
            // The leftmost pixel is the highest bit: pixel 10 is in byte 1 and is shifted down by
            // 5.
            out[i] = (row[px >> 3] >> (7 - (px & 7))) & 1;
        }
        break;
    }
}

// The counterpart of ReadRaw, with the same unchecked range. Below 8 bits, neighbours that share a
// byte with the run keep their values, so a run may start or end in mid-byte.
void BitmapObject::WriteRaw(int y, int x, int count, const std::uint32_t* in) {
    std::uint8_t* row = Row(y);
    switch (format_.bitsPerPixel) {
    case 32: std::memcpy(row + std::int64_t{x} * 4, in, std::size_t(count) * 4); break;
    case 24:
        for (int i = 0; i < count; ++i) {
            std::uint8_t* p = row + std::int64_t(x + i) * 3;
            p[0] = in[i] & 0xFF;
            p[1] = (in[i] >> 8) & 0xFF;
            p[2] = (in[i] >> 16) & 0xFF;
        }
        break;
    case 16:
        for (int i = 0; i < count; ++i) {
            std::uint8_t* p = row + std::int64_t(x + i) * 2;
            p[0] = in[i] & 0xFF;
            p[1] = (in[i] >> 8) & 0xFF;
        }
        break;
    case 8:
        for (int i = 0; i < count; ++i)
            row[x + i] = static_cast<std::uint8_t>(in[i]);
        break;
    case 4:
        for (int i = 0; i < count; ++i) {
            int px = x + i;
            std::uint8_t& b = row[px >> 1];
            b = (px & 1) ? (b & 0xF0) | (in[i] & 0x0F) : static_cast<std::uint8_t>((b & 0x0F) | ((in[i] & 0x0F) << 4));
        }
        break;
    case 1:
        for (int i = 0; i < count; ++i) {
            int px = x + i;
            // Pixel 10 selects bit 0x20 of byte 1.
            std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (px & 7));
            if (in[i] & 1)
                row[px >> 3] |= bit;
            else
                row[px >> 3] &= static_cast<std::uint8_t>(~bit);
        }
        break;
    }
}

std::uint32_t BitmapObject::GetRaw(int x, int y) const {
    std::uint32_t v;
    ReadRaw(y, x, 1, &v);
    return v;
}

void BitmapObject::SetRaw(int x, int y, std::uint32_t raw) {
    WriteRaw(y, x, 1, &raw);
}

// The returned pointer shares ownership, so the bitmap object lives at least as long as the caller
// holds it.
std::shared_ptr<BitmapObject> GetBitmap(HBITMAP bitmap) {
    return HandleTable::Instance().GetAs<BitmapObject>(HandleValue(bitmap), HandleKind::Bitmap);
}

}  // namespace platform::gdi
