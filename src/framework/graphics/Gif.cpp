/*
 * Loads, decodes, encodes and saves GIF images. Loading splits a stream into frames and keeps each
 * frame's compressed data as it stands in the file; the pixels are decoded when a frame's bitmap
 * is first asked for. Pictures assigned from other graphics take the opposite path: they are held
 * as bitmaps and compressed when the image is saved. Compressed data with its colours, and the
 * image's common colour table, sit in reference-counted objects that several frames or images may
 * share, so a frame takes a new item before it stores different data. Decoding sends the codes
 * through a bit reader and a string table into a sink that knows the row order.
 */
#include "framework/graphics/Gif.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/Exceptions.h"
#include "framework/graphics/Quantize.h"

namespace {

constexpr int kMaxCodes = 4096;

// The smallest b ≥ 0 with 2^b ≥ count, so 1 gives 0, 5 gives 3 and 256 gives 8. The callers pass
// at most 256, far below the point where the shift would overflow.
int Log2(int count) {
    int bits = 0;
    while ((1 << bits) < count)
        ++bits;
    return bits;
}

// The smallest b ≥ 1 with 2^b ≥ count.
int TableBits(int count) { return std::max(1, Log2(count)); }

// Returns −1 at the end of the stream, which keeps the end distinct from a byte of value 0.
int ReadByte(TStream& stream) {
    std::uint8_t b;
    return stream.Read(&b, 1) == 1 ? b : -1;
}

// Skips data sub-blocks until a length of 0 or the stream's end.
void SkipSubBlocks(TStream& stream) {
    // The test is for a length above 0, so the terminator and the −1 of an ended stream both stop
    // the loop.
    for (int length = ReadByte(stream); length > 0; length = ReadByte(stream))
        stream.Seek(length, soFromCurrent);
}

// Codes packed least-significant bit first across the sub-blocks that follow the code size byte.
class CodeReader {
public:
    // The reader keeps the pointer only, so the data must outlive it. The data must begin at the
    // first sub-block's length byte, after the code size.
    CodeReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // −1 when the data ends.
    int Read(int width) {
        // At most 11 bits are left over before a byte is added, since codes are at most 12 bits
        // wide; the accumulator therefore holds no more than 19 of its 32 bits. A 9-bit code takes
        // two bytes and leaves 7 bits for the next one.
        while (bits_ < width) {
            if (blockLeft_ == 0) {
                // The position stays on the terminator, so further reads that need more bits also
                // return −1.
                if (pos_ >= size_ || data_[pos_] == 0)
                    return -1;
                blockLeft_ = data_[pos_++];
            }
            if (pos_ >= size_)
                return -1;
            // Later bytes go above the bits still waiting, because the first code lies in the
            // lowest bits.
            accumulator_ |= std::uint32_t{data_[pos_++]} << bits_;
            bits_ += 8;
            --blockLeft_;
        }
        int code = static_cast<int>(accumulator_ & ((1u << width) - 1));
        accumulator_ >>= width;
        bits_ -= width;
        return code;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    int blockLeft_ = 0;
    std::uint32_t accumulator_ = 0;
    int bits_ = 0;
};

// Places decoded pixels into rows (top first), in GIF row order (interlaced or not).
class PixelSink {
public:
    // The rows are kept by reference, so the vector must outlive the sink. Put combines pixels
    // into bytes with OR at depths 1 and 4, so those rows have to start as zeros.
    PixelSink(const std::vector<std::uint8_t*>& rows, int width, int height, int depth, bool interlaced)
        : rows_(rows), width_(width), height_(height), depth_(depth), interlaced_(interlaced) {
        if (interlaced_)
            NextPass(0);
    }
    bool Done() const { return y_ >= height_; }
    void Put(int value) {
        // A decoded string may run past the last pixel; the surplus is dropped here, since y_ no
        // longer names a row.
        if (Done())
            return;
        // Codes can carry more bits than the bitmap's depth; the mask keeps an excess value from
        // spilling into neighbouring pixels.
        value &= (1 << depth_) - 1;
        std::uint8_t* row = rows_[static_cast<std::size_t>(y_)];
        // The leftmost pixel takes the high-order bits of a byte: at depth 4, x = 0 is shifted by
        // 4 and x = 1 by 0; at depth 1, x = 0 lands in bit 7.
        if (depth_ == 8)
            row[x_] = static_cast<std::uint8_t>(value);
        else if (depth_ == 4)
            row[x_ / 2] = static_cast<std::uint8_t>(row[x_ / 2] | value << (x_ % 2 ? 0 : 4));
        else
            row[x_ / 8] = static_cast<std::uint8_t>(row[x_ / 8] | value << (7 - x_ % 8));
        if (++x_ < width_)
            return;
        x_ = 0;
        if (!interlaced_) {
            ++y_;
            return;
        }
        // With a height of 5 the rows are filled in the order 0, 4, 2, 1, 3: each time the step
        // passes the last row, the next pass begins at its own start row.
        y_ += kStep[pass_];
        if (y_ >= height_)
            NextPass(pass_ + 1);
    }

private:
    void NextPass(int pass) {
        // A pass whose first row lies below a small image is skipped: at a height of 3, the pass
        // starting at row 4 has nothing to fill. After the last pass y_ becomes the height, which
        // is what Done tests.
        for (pass_ = pass; pass_ < 4; ++pass_)
            if (kStart[pass_] < height_) {
                y_ = kStart[pass_];
                return;
            }
        y_ = height_;
    }
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    const std::vector<std::uint8_t*>& rows_;
    int width_, height_, depth_;
    bool interlaced_;
    int x_ = 0, y_ = 0, pass_ = 0;
};

// Expands the data, a code size byte followed by sub-blocks, into the sink until the image is
// full, the data ends or a code makes no sense. It raises nothing for bad codes; pixels placed
// before the stop remain. Each table entry is a shorter string (prefix) plus one last pixel
// (suffix), so strings are unwound backwards through a stack.
void DecodeLzw(const std::string& data, int colorBits, PixelSink& sink) {
    if (data.empty())
        return;
    auto bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    int minimum = bytes[0];
    // A code size outside 2 to 9 is clamped so that the table sizes stay valid, but then just the
    // literals that directly follow clear codes are drawn; the first other code ends the decoding.
    const bool damaged = minimum < 2 || minimum > 9;
    minimum = std::clamp(minimum, 2, 9);
    const int clear = 1 << minimum, end = clear + 1;
    std::vector<std::uint16_t> prefix(kMaxCodes);
    std::vector<std::uint8_t> suffix(kMaxCodes), stack(kMaxCodes + 1);
    // The codes clear and clear + 1 are reserved. With a code size of 2 the literals are 0 to 3,
    // clear is 4, end is 5, the first table entry is 6 and codes start 3 bits wide.
    int width = minimum + 1, next = clear + 2;
    int previous = -1, previousFirst = 0;
    bool full = false;
    CodeReader reader(bytes + 1, data.size() - 1);
    (void)colorBits;
    while (!sink.Done()) {
        int code = reader.Read(width);
        if (code < 0 || code == end)
            return;
        if (code == clear) {
            width = minimum + 1;
            next = clear + 2;
            full = false;
            // Several clear codes in a row count as one. The code after them must be a literal, as
            // the table is empty again.
            do
                code = reader.Read(width);
            while (code == clear);
            if (code < 0 || code >= clear)
                return;
            sink.Put(code);
            // The first code after a clear adds no table entry, since there is no earlier string
            // to extend.
            previous = previousFirst = code;
            continue;
        }
        if (damaged)
            return;
        if (previous < 0) {  // data that does not start with a clear code
            if (code >= clear)
                return;
            sink.Put(code);
            previous = previousFirst = code;
            continue;
        }
        int top = 0, current = code;
        // A code equal to next names the entry that this very step is about to add. Its string
        // must be the previous string followed by that string's own first pixel. With code size 2,
        // the codes 4, 1, 6 give 1 and then 1 1, so three equal pixels.
        if (code >= next) {
            if (code > next || full)
                return;
            stack[static_cast<std::size_t>(top++)] = static_cast<std::uint8_t>(previousFirst);
            current = previous;
        }
        // Follows the prefixes from the last pixel to the first. The checks keep the walk inside
        // the filled part of the table and the stack within its size.
        while (current >= clear) {
            if (top >= kMaxCodes || current >= next)
                return;
            stack[static_cast<std::size_t>(top++)] = suffix[static_cast<std::size_t>(current)];
            current = prefix[static_cast<std::size_t>(current)];
        }
        stack[static_cast<std::size_t>(top++)] = static_cast<std::uint8_t>(current);
        // The chain ends at the string's first pixel, which also completes the new entry: previous
        // string plus this pixel.
        const int first = current;
        while (top > 0)
            sink.Put(stack[static_cast<std::size_t>(--top)]);
        if (!full) {
            prefix[static_cast<std::size_t>(next)] = static_cast<std::uint16_t>(previous);
            suffix[static_cast<std::size_t>(next)] = static_cast<std::uint8_t>(first);
            // The width grows as soon as the next free code no longer fits: at 3 bits, adding
            // entry 7 makes next 8, so the following code has 4 bits. At 12 bits the table is full
            // instead, and codes are read without adding entries until a clear code.
            if (++next == 1 << width) {
                if (width < 12)
                    ++width;
                else
                    full = true;
            }
        }
        previous = code;
        previousFirst = first;
    }
}

// A colour table as the file holds it: 2^bits entries, the ones beyond count black.
void AppendColorTable(std::string& out, const TGIFColorTable& colors, int count, int bits) {
    for (int i = 0; i < (1 << bits); ++i)
        for (int c = 0; c < 3; ++c)
            out.push_back(static_cast<char>(i < count ? colors[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] : 0));
}

// A BMP file in memory, read back for encoding.
struct ParsedBmp {
    int width = 0, height = 0, depth = 0;
    std::vector<RGBQUAD> table;
    std::vector<const std::uint8_t*> rows;  // top first
};

// Finds the colour table and the rows of a BMP. The row pointers lead into the string passed in,
// so it must stay alive and unchanged while the result is used.
ParsedBmp ParseBmp(const std::string& bmp) {
    ParsedBmp parsed;
    // A file header of 14 bytes and an info header of 40 are the least the fixed offsets below
    // need.
    if (bmp.size() < 54)
        RaiseAbort();
    auto u32 = [&bmp](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, bmp.data() + at, 4);
        return v;
    };
    const std::uint32_t offset = u32(10), headerSize = u32(14);
    parsed.width = static_cast<std::int32_t>(u32(18));
    const std::int32_t height = static_cast<std::int32_t>(u32(22));
    parsed.height = std::abs(height);
    parsed.depth = static_cast<std::uint8_t>(bmp[28]);
    // A count of 0 means the full table for the depth, so 256 at 8 bits; a count too large for the
    // depth is treated the same way.
    std::uint32_t colours = u32(46);
    if (colours == 0 || colours > (1u << parsed.depth))
        colours = 1u << parsed.depth;
    // The table ends early if the file does, so it may hold fewer entries than the depth allows;
    // Encode fills the missing ones with black.
    for (std::uint32_t i = 0; i < colours && 14 + headerSize + 4 * (i + 1) <= bmp.size(); ++i) {
        RGBQUAD q;
        std::memcpy(&q, bmp.data() + 14 + headerSize + 4 * i, 4);
        parsed.table.push_back(q);
    }
    const std::int64_t stride = BytesPerScanline(parsed.width, parsed.depth, 32);
    // Checked before any row pointer is made, since the pointers are read later without further
    // tests. The sum is formed in 64 bits.
    if (offset + stride * parsed.height > static_cast<std::int64_t>(bmp.size()))
        RaiseAbort();
    for (int y = 0; y < parsed.height; ++y) {
        // A positive height means the bottom row is stored first: of 3 rows, the top one is stored
        // row 2. A negative height means the rows are already top first.
        const int stored = height > 0 ? parsed.height - 1 - y : y;
        parsed.rows.push_back(reinterpret_cast<const std::uint8_t*>(bmp.data()) + offset + stored * stride);
    }
    return parsed;
}

// The qualified call bypasses virtual dispatch, so a derived bitmap class cannot substitute its
// own output for the one ParseBmp is to read.
std::string SaveBmp(TBitmap& bitmap) {
    TMemoryStream stream;
    bitmap.TBitmap::SaveToStream(stream);
    return stream.Bytes();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// LZW encoding

void EncodeGifPixels(const std::vector<const std::uint8_t*>& rows, int width, int depth, TStream& data) {
    // The codes stay below 4096, so less than a quarter of the slots are ever taken and the search
    // for a free slot always ends.
    constexpr int kSlots = 17777;
    struct Entry {
        int prefix = -1;
        int pixel = 0;
        int code = 0;
    };
    std::vector<Entry> table(kSlots);
    // Two colours still use a code size of 2, the smallest the format allows, and so start at 3
    // bits. Depth 4 starts at 5 bits and depth 8 at 9, in each case one bit more than the literals
    // for the reserved codes.
    const int initialWidth = depth == 1 ? 3 : depth + 1;
    const int clear = 1 << (initialWidth - 1), end = clear + 1;
    int codeWidth = initialWidth, next = clear + 2;

    std::string out;
    std::string block;
    std::uint32_t accumulator = 0;
    int bits = 0;
    // Puts the length in front of the collected bytes. It must not run on an empty block, because
    // a length of 0 would end the data.
    auto flushBlock = [&]() {
        out.push_back(static_cast<char>(block.size()));
        out += block;
        block.clear();
    };
    auto emit = [&](int code) {
        accumulator |= static_cast<std::uint32_t>(code) << bits;
        bits += codeWidth;
        // Whole bytes leave from the low end, so at most 7 bits wait between codes. A block is
        // closed at 255 bytes, the largest number its length byte can express.
        while (bits >= 8) {
            block.push_back(static_cast<char>(accumulator & 0xFF));
            accumulator >>= 8;
            bits -= 8;
            if (block.size() == 255)
                flushBlock();
        }
    };
    auto reset = [&]() {
        std::fill(table.begin(), table.end(), Entry{});
        codeWidth = initialWidth;
        next = clear + 2;
    };

    // The code size byte is one less than the first code width; DecodeLzw adds the one back.
    out.push_back(static_cast<char>(initialWidth - 1));
    emit(clear);
    int prefix = -1, length = 0;
    std::uint32_t hash = 0;
    // The current string is carried across row ends, since the format treats the image as one run
    // of pixels.
    for (const std::uint8_t* row : rows) {
        for (int x = 0; x < width; ++x) {
            int pixel = depth == 8 ? row[x] : depth == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15 : (row[x / 8] >> (7 - x % 8)) & 1;
            if (prefix < 0) {
                prefix = pixel;
                length = 1;
                // The hash starts anew from a single pixel. For pixel 1 it is 1204; if another 1
                // follows, the search starts at slot (1 + 1 + 5) × 1204 = 8428.
                hash = 301u * static_cast<std::uint32_t>(pixel) + 903u;
                continue;
            }
            const std::uint32_t first = ((static_cast<std::uint32_t>(pixel) + static_cast<std::uint32_t>(length) + 5u) * hash) % kSlots;
            std::uint32_t slot = first;
            // The hash merely picks where to begin; prefix and pixel decide the match. Strings
            // with the same start slot move on to the next free one, wrapping at the end.
            while (table[slot].prefix >= 0 && !(table[slot].prefix == prefix && table[slot].pixel == pixel))
                slot = (slot + 1) % kSlots;
            if (table[slot].prefix >= 0) {
                prefix = table[slot].code;
                ++length;
                // The start slot is carried on rather than the slot found, so a string's hash
                // depends on its pixels and not on collisions.
                hash = first;
                continue;
            }
            emit(prefix);
            table[slot] = Entry{prefix, pixel, next};
            const int added = next++;
            prefix = pixel;
            length = 1;
            hash = 301u * static_cast<std::uint32_t>(pixel) + 903u;
            // The decoder adds each entry one code later than this loop, so the width grows after
            // code 2^width is assigned, not before. At 3 bits, assigning 8 here switches to 4
            // bits; the decoder has by then added 7 and switches at the same code.
            if (added >= 1 << codeWidth) {
                ++codeWidth;
            } else if (added > 4093) {
                // Assigning 4094 ends this table before the 12-bit codes run out. The pending
                // pixel goes out first, then the clear code, both still at the old width; reset
                // must come after them. With no prefix left, the next pixel starts a new string.
                emit(pixel);
                emit(clear);
                reset();
                prefix = -1;
            }
        }
    }
    // The last string is still pending after the loop, unless the table was reset on the final
    // pixel or there were no pixels.
    if (prefix >= 0)
        emit(prefix);
    emit(end);
    // Remaining bits form a last byte with zeros above them, and the empty block pushed afterwards
    // ends the data.
    if (bits > 0)
        block.push_back(static_cast<char>(accumulator & 0xFF));
    if (!block.empty())
        flushBlock();
    out.push_back(0);
    data.WriteBuffer(out.data(), static_cast<int>(out.size()));
}

// ---------------------------------------------------------------------------------------------
// Frames

void* TFrameDataStream::Realloc(int& newCapacity) {
    // A request for no memory frees the block. newCapacity is also the result: the caller learns
    // from it the size really allocated.
    if (newCapacity <= 0) {
        newCapacity = 0;
        std::free(memory_);
        return nullptr;
    }
    // Doubling past the first request keeps a large frame's many small writes linear.
    if (Capacity() > 0 && newCapacity > Capacity())
        newCapacity = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{Capacity()} * 2, newCapacity, INT_MAX));
    if (newCapacity == Capacity())
        return memory_;
    // If this fails, the old block is left untouched and memory_ still points to it when the
    // exception is raised.
    void* block = std::realloc(memory_, static_cast<std::size_t>(newCapacity));
    if (!block)
        RaiseOutOfMemory();
    return block;
}

// Gives the frame an item at once, so the other methods can use item_ without testing it.
TGIFFrame::TGIFFrame(TGIFImage* image) : image_(image) { NewItem(); }

TGIFFrame::~TGIFFrame() {
    delete bitmap_;
    if (item_)
        item_->ReleaseImage();
}

// Gives up this frame's reference instead of clearing the item, as another frame may still use it.
// Position and table ownership start over too, which is why Encode swaps the item by itself.
void TGIFFrame::NewItem() {
    if (item_)
        item_->ReleaseImage();
    item_ = new TGIFItem;
    item_->Reference();
    Left = Top = 0;
    OwnTable = false;
}

void TGIFFrame::DropBitmap() {
    delete bitmap_;
    bitmap_ = nullptr;
}

// Decodes on first use and keeps the result. The frame owns the bitmap, and the pointer is valid
// until DropBitmap runs. A frame without data gets an empty bitmap, never a null pointer.
TBitmap* TGIFFrame::GetBitmap() {
    if (HasBitmap())
        return bitmap_;
    DropBitmap();
    bitmap_ = new TBitmap;
    if (HasData())
        DecodeInto(*bitmap_);
    return bitmap_;
}

// Rounds the bits up to a bitmap depth: 1 stays 1, 2 to 4 become 4, 5 to 8 become 8, so a 3-bit
// frame decodes at 4 bits. Other values raise EAbort.
int TGIFFrame::DecodedDepth() const {
    const int bits = item_->BitsPerPixel;
    const int depth = bits == 1 ? 1 : bits >= 2 && bits <= 4 ? 4 : bits >= 5 && bits <= 8 ? 8 : 0;
    if (!depth)
        RaiseAbort();
    return depth;
}

// Fills every entry of the depth. A frame of 8 colours decoded at 4 bits has entries 8 to 15 grey,
// so an index beyond its table still has a defined colour. The file stores red first, RGBQUAD blue
// first.
void TGIFFrame::DecodedColors(int depth, RGBQUAD (&table)[256]) const {
    for (int i = 0; i < (1 << depth); ++i) {
        if (i < item_->ColorCount && i < 256) {
            const auto& c = item_->Colors[static_cast<std::size_t>(i)];
            table[i] = RGBQUAD{c[2], c[1], c[0], 0};
        } else {
            table[i] = RGBQUAD{0x80, 0x80, 0x80, 0};
        }
    }
}

void TGIFFrame::DecodeInto(TBitmap& bitmap) {
    const int depth = DecodedDepth();
    const int width = item_->Width, height = item_->Height;
    if (width == 0 || height == 0)
        return;
    RGBQUAD table[256];
    DecodedColors(depth, table);
    std::vector<std::uint8_t*> rows;
    bitmap.NewPixels(width, height, depth, table, 1 << depth, nullptr, rows);
    PixelSink sink(rows, width, height, depth, Interlaced);
    DecodeLzw(item_->Data.Bytes(), item_->BitsPerPixel, sink);
}

// Asking for the size of a frame that has data decodes it. The test beforehand spares an entirely
// empty frame from having a bitmap made for it.
int TGIFFrame::GetWidth() { return !bitmap_ && !HasData() ? 0 : GetBitmap()->GetWidth(); }
int TGIFFrame::GetHeight() { return !bitmap_ && !HasData() ? 0 : GetBitmap()->GetHeight(); }

// Decodes into a BMP file in memory, independently of the frame's own bitmap, which is neither
// used nor created. A frame of zero width or height gives an empty string.
std::string TGIFFrame::Decode() {
    const int depth = DecodedDepth();
    const int width = item_->Width, height = item_->Height;
    if (width == 0 || height == 0)
        return std::string();
    const std::int64_t stride = BytesPerScanline(width, depth, 32);
    const std::int64_t imageSize = stride * height;
    std::string bmp = PaletteBmpHeader(width, height, depth, imageSize);
    RGBQUAD table[256];
    DecodedColors(depth, table);
    // Blue ends up in the lowest byte, so the little-endian bytes are blue, green, red, 0.
    for (int i = 0; i < (1 << depth); ++i)
        AppendLE32(bmp, table[i].rgbBlue | table[i].rgbGreen << 8 | std::uint32_t{table[i].rgbRed} << 16);
    const std::size_t header = bmp.size();
    // The new bytes are zero, as the sink's OR needs; pixels that cut-off data never reaches stay
    // at index 0. The row pointers are taken after this, since resizing may move the string.
    bmp.resize(header + static_cast<std::size_t>(imageSize));
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(height));
    auto* pixels = reinterpret_cast<std::uint8_t*>(bmp.data() + header);
    // The sink wants rows from the top, the file stores them from the bottom: of 3 rows, row 0
    // starts two strides into the pixels.
    for (int y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)] = pixels + (height - 1 - y) * stride;
    PixelSink sink(rows, width, height, depth, Interlaced);
    DecodeLzw(item_->Data.Bytes(), item_->BitsPerPixel, sink);
    return bmp;
}

// Compresses the frame's bitmap into a new item. An exception before the item is swapped leaves
// the old one in place.
void TGIFFrame::Encode() {
    TBitmap* source = GetBitmap();
    const TPixelFormat format = source->PixelFormat();
    std::string bmp;
    if (format == pf1bit || format == pf4bit || format == pf8bit) {
        bmp = SaveBmp(*source);
    } else {
        TBitmap copy;
        // The colours are reduced on a copy, so the bitmap that the frame shows keeps its own.
        copy.Assign(source);
        std::unique_ptr<TBitmap> reduced(QuantizeBitmap(&copy, 7));
        bmp = SaveBmp(*reduced);
    }
    TBitmap counted;
    counted.Assign(source);
    // Counting real colours at 24 bits ignores palette entries that no pixel uses. The table size
    // is the next power of two from 2 to 256, so 5 colours give 8.
    counted.SetPixelFormat(pf24bit);
    std::vector<std::uint32_t> colours;
    CollectColors(&counted, colours);
    int tableSize = 2;
    while (tableSize < 256 && tableSize < static_cast<int>(colours.size()))
        tableSize *= 2;
    if (colours.empty())
        tableSize = 256;

    ParsedBmp parsed = ParseBmp(bmp);
    if (parsed.depth != 1 && parsed.depth != 4 && parsed.depth != 8)
        RaiseAbort();
    // The table must cover every index the pixels use, wherever the used entries lie.
    int highest = 0;
    for (const std::uint8_t* row : parsed.rows)
        for (int x = 0; x < parsed.width; ++x) {
            int v = parsed.depth == 8   ? row[x]
                    : parsed.depth == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                        : (row[x / 8] >> (7 - x % 8)) & 1;
            highest = std::max(highest, v);
        }
    // Few colours may still use high indices: 5 colours with 200 as the highest index raise the
    // size from 8 to 256. An index is at most 255, so 256 is never exceeded.
    while (tableSize <= highest)
        tableSize *= 2;

    // The old item may be shared with a frame copied by Assign, so it is replaced, not
    // overwritten. Left and Top are kept.
    auto item = new TGIFItem;
    item->Reference();
    item_->ReleaseImage();
    item_ = item;
    item->ColorCount = tableSize;
    for (int i = 0; i < tableSize; ++i) {
        RGBQUAD q = i < static_cast<int>(parsed.table.size()) ? parsed.table[static_cast<std::size_t>(i)] : RGBQUAD{};
        item->Colors[static_cast<std::size_t>(i)] = {q.rgbRed, q.rgbGreen, q.rgbBlue};
    }
    EncodeGifPixels(parsed.rows, parsed.width, parsed.depth, item->Data);
    item->BitsPerPixel = static_cast<std::uint8_t>(TableBits(tableSize));
    item->Width = static_cast<std::uint16_t>(parsed.width);
    item->Height = static_cast<std::uint16_t>(parsed.height);
    TGIFData* global = image_->Data();
    // The first frame encoded while the image has no common table provides it and needs no table
    // of its own; frames encoded after that carry their own.
    if (global->ColorCount == 0) {
        global->ColorCount = item->ColorCount;
        global->BitsPerPixel = item->BitsPerPixel;
        global->Colors = item->Colors;
        OwnTable = false;
    } else {
        OwnTable = true;
    }
    // The screen only grows here; UpdateScreenSize works it out afresh.
    image_->ScreenWidth = std::max(image_->ScreenWidth, Left + parsed.width);
    image_->ScreenHeight = std::max(image_->ScreenHeight, Top + parsed.height);
}

void TGIFFrame::Assign(TPersistent* source) {
    if (!source) {
        NewItem();
        DropBitmap();
    } else if (auto frame = dynamic_cast<TGIFFrame*>(source)) {
        if (frame == this)
            return;
        // The new reference is taken before the old one is released, so the item survives even if
        // both frames already share it.
        frame->item_->Reference();
        item_->ReleaseImage();
        item_ = frame->item_;
        // A frame without its own table depends on its image's common one. In another image that
        // table may differ, so the copy has to bring its colours along; TGIFImage::Assign reverses
        // this where the table is shared as well.
        OwnTable = frame->image_ == image_ ? frame->OwnTable : true;
        Left = frame->Left;
        Top = frame->Top;
        Interlaced = frame->Interlaced;
        DropBitmap();
        if (frame->bitmap_) {
            bitmap_ = new TBitmap;
            bitmap_->Assign(frame->bitmap_);
        }
    } else if (auto graphic = dynamic_cast<TGraphic*>(source)) {
        // The frame now has a bitmap but no compressed data; EncodeFrames later recognises such
        // frames by that.
        NewItem();
        DropBitmap();
        if (!graphic->GetEmpty()) {
            bitmap_ = new TBitmap;
            bitmap_->Assign(graphic);
        }
    } else {
        TPersistent::Assign(source);
    }
    image_->UpdateScreenSize();
}

void TGIFFrame::AssignTo(TPersistent* destination) {
    if (dynamic_cast<TGIFFrame*>(destination) || dynamic_cast<TGIFImage*>(destination))
        destination->Assign(this);
    else if (auto graphic = dynamic_cast<TGraphic*>(destination))
        graphic->Assign(GetBitmap());
    else
        TPersistent::AssignTo(destination);
}

// ---------------------------------------------------------------------------------------------
// The image

TGIFImage::TGIFImage() { NewImage(); }

TGIFImage::~TGIFImage() {
    frames_.clear();
    if (data_)
        data_->ReleaseImage();
}

void TGIFImage::NewImage() {
    if (data_)
        data_->ReleaseImage();
    data_ = new TGIFData;
    data_->Reference();
    frames_.clear();
    CurrentIndex = -1;
}

void TGIFImage::Assign(TPersistent* source) {
    if (!source) {
        NewImage();
        Changed(this);
    } else if (auto other = dynamic_cast<TGIFImage*>(source)) {
        if (other == this)
            return;
        // Copies share the compressed data and the common table. The reference is taken before
        // anything is released; the object that NewImage creates is then given up for the other
        // image's.
        other->data_->Reference();
        NewImage();
        data_->ReleaseImage();
        data_ = other->data_;
        for (const auto& frame : other->frames_) {
            auto copy = std::make_unique<TGIFFrame>(this);
            copy->item_->BitsPerPixel = frame->item_->BitsPerPixel;
            TGIFFrame* added = copy.get();
            // The frame joins the list before its Assign, because that call measures the screen
            // over the frames in the list.
            frames_.push_back(std::move(copy));
            added->Assign(frame.get());
            // The frame's Assign has marked the table as its own because the images differ; with
            // data_ shared, the source's setting is right again.
            added->OwnTable = frame->OwnTable;
        }
        // Copied after the loop, as each frame's Assign has recomputed the screen size.
        ScreenWidth = other->ScreenWidth;
        ScreenHeight = other->ScreenHeight;
        CurrentIndex = other->CurrentIndex;
        Changed(this);
    } else if (auto bitmap = dynamic_cast<TBitmap*>(source)) {
        NewImage();
        AddFrame(bitmap);
        Changed(this);
    } else {
        TGraphic::Assign(source);
    }
}

void TGIFImage::AssignTo(TPersistent* destination) {
    if (dynamic_cast<TGIFImage*>(destination))
        destination->Assign(this);
    else if (auto graphic = dynamic_cast<TGraphic*>(destination))
        graphic->Assign(GetEmpty() ? nullptr : GetBitmap());
    else
        TGraphic::AssignTo(destination);
}

void TGIFImage::Draw(TCanvas* canvas, const RECT& rect) {
    if (CurrentIndex >= 0 && CurrentIndex < Count())
        canvas->StretchDraw(rect, Frame(CurrentIndex)->GetBitmap());
}

TBitmap* TGIFImage::GetBitmap() {
    // Assigning an empty bitmap creates one blank frame, so the caller gets a bitmap even from an
    // image without frames.
    if (frames_.empty()) {
        TBitmap empty;
        Assign(&empty);
    }
    const int index = CurrentIndex >= 0 && CurrentIndex < Count() ? CurrentIndex : 0;
    return Frame(index)->GetBitmap();
}

// A lone frame with neither a bitmap nor data also counts as empty. As in GetBitmap, an invalid
// index means the first frame.
bool TGIFImage::GetEmpty() {
    if (frames_.empty())
        return true;
    TGIFFrame* frame = Frame(CurrentIndex >= 0 && CurrentIndex < Count() ? CurrentIndex : 0);
    return !frame->bitmap_ && !frame->HasData();
}

HPALETTE TGIFImage::GetPalette() { return frames_.empty() ? nullptr : GetBitmap()->GetPalette(); }

// The size is that of the current frame, not of the screen, and an invalid index gives 0 rather
// than falling back to the first frame.
int TGIFImage::GetWidth() {
    return GetEmpty() || CurrentIndex < 0 || CurrentIndex >= Count() ? 0 : Frame(CurrentIndex)->GetWidth();
}

int TGIFImage::GetHeight() {
    return GetEmpty() || CurrentIndex < 0 || CurrentIndex >= Count() ? 0 : Frame(CurrentIndex)->GetHeight();
}

// The frame is in the list before it receives the picture, so the screen size computed by its
// Assign includes it.
int TGIFImage::AddFrame(TGraphic* graphic) {
    frames_.push_back(std::make_unique<TGIFFrame>(this));
    CurrentIndex = Count() - 1;
    frames_.back()->Assign(graphic);
    return CurrentIndex;
}

void TGIFImage::UpdateScreenSize() {
    int width = 0, height = 0;
    for (const auto& frame : frames_) {
        // Sizes come from the item where no bitmap exists, so measuring decodes nothing. A frame
        // at Left 10 with a width of 50 needs a screen of 60.
        const bool decoded = frame->bitmap_ != nullptr;
        const int w = decoded ? frame->bitmap_->GetWidth() : frame->item_->Width;
        const int h = decoded ? frame->bitmap_->GetHeight() : frame->item_->Height;
        width = std::max(width, frame->Left + w);
        height = std::max(height, frame->Top + h);
    }
    ScreenWidth = width;
    ScreenHeight = height;
}

void TGIFImage::ReadFrame(TStream& stream, TGIFFrame& frame, std::int64_t& totalPixels) {
    TGIFItem& item = *frame.item_;
    std::uint8_t d[9];
    stream.ReadBuffer(d, 9);
    // Numbers are stored low byte first: the bytes 44 and 1 make 300.
    frame.Left = d[0] | d[1] << 8;
    frame.Top = d[2] | d[3] << 8;
    int width = d[4] | d[5] << 8, height = d[6] | d[7] << 8;
    item.Flags = d[8];
    frame.Interlaced = (d[8] & 0x40) != 0;
    // The low three bits hold the table's bits less one: 7 means 8 bits, 256 colours and 768
    // bytes. Without a table the item keeps the bits that LoadFromStream set from the common one.
    if (d[8] & 0x80) {
        item.BitsPerPixel = static_cast<std::uint8_t>((d[8] & 7) + 1);
        frame.OwnTable = true;
        item.ColorCount = 1 << item.BitsPerPixel;
        stream.ReadBuffer(item.Colors.data(), 3 * item.ColorCount);
    } else {
        frame.OwnTable = false;
        item.ColorCount = 0;
    }
    // The data as it stands in the file; a sub-block cut off by the end of the file ends it, and
    // the frame decodes what came before.
    const int minimum = ReadByte(stream);
    if (minimum < 0)
        RaiseAbort();
    const std::uint8_t codeSize = static_cast<std::uint8_t>(minimum);
    item.Data.WriteBuffer(&codeSize, 1);
    std::uint8_t block[256];
    for (;;) {
        int length = ReadByte(stream);
        if (length < 0)
            break;
        block[0] = static_cast<std::uint8_t>(length);
        if (length == 0) {
            item.Data.WriteBuffer(block, 1);
            break;
        }
        // The block is stored with its length byte in front, as DecodeLzw and SaveToStream expect,
        // and a failed read counts as no bytes. If the data is shorter than its length says,
        // CodeReader stops at the end.
        const int got = std::max(0, stream.Read(block + 1, length));
        item.Data.WriteBuffer(block, got + 1);
        if (got != length)
            break;
    }
    // A missing width or height is taken from the screen, before the limits below are applied to
    // it.
    if (width == 0)
        width = ScreenWidth;
    if (height == 0)
        height = ScreenHeight;
    // The limits are checked before any pixel memory is allocated, for this frame and for the sum
    // over all frames. The product is formed in 64 bits so that it cannot overflow.
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    if (width > kMaxBitmapDimension || height > kMaxBitmapDimension || pixels > kMaxGifFramePixels ||
        totalPixels + pixels > kMaxGifTotalPixels)
        RaiseAbort();
    totalPixels += pixels;
    item.Width = static_cast<std::uint16_t>(width);
    item.Height = static_cast<std::uint16_t>(height);
    // The item gets a copy of the common colours, so that decoding needs nothing beyond the item.
    if (!frame.OwnTable) {
        item.ColorCount = data_->ColorCount;
        item.Colors = data_->Colors;
    }
    // In a graphic control block, bit 0 of the flags at byte 1 says that byte 4 is the transparent
    // index. That colour becomes white in the item alone; the common table is unchanged. The first
    // block that names a valid index decides.
    for (const TExtension& e : frame.Extensions) {
        if (e.Kind != 0 || e.Bytes.size() < 5)
            continue;
        const int index = static_cast<std::uint8_t>(e.Bytes[4]);
        if ((e.Bytes[1] & 1) && index < item.ColorCount) {
            item.Colors[static_cast<std::size_t>(index)] = {255, 255, 255};
            break;
        }
    }
}

void TGIFImage::LoadFromStream(TStream& stream) {
    NewImage();
    if (stream.GetSize() - stream.GetPosition() > 0) {
        try {
            char head[6];
            stream.ReadBuffer(head, 6);
            // The three letters are accepted in either case, and the version after them is not
            // examined.
            if (std::toupper(static_cast<unsigned char>(head[0])) != 'G' ||
                std::toupper(static_cast<unsigned char>(head[1])) != 'I' ||
                std::toupper(static_cast<unsigned char>(head[2])) != 'F')
                RaiseAbort();
            std::uint8_t screen[7];
            stream.ReadBuffer(screen, 7);
            ScreenWidth = screen[0] | screen[1] << 8;
            ScreenHeight = screen[2] | screen[3] << 8;
            data_->BitsPerPixel = static_cast<std::uint8_t>((screen[4] & 7) + 1);
            if (screen[4] & 0x80) {
                data_->ColorCount = 1 << data_->BitsPerPixel;
                stream.ReadBuffer(data_->Colors.data(), 3 * data_->ColorCount);
            }
            std::int64_t totalPixels = 0;
            int b = ReadByte(stream);
            // Each round reads the extensions before an image and then the image itself. A zero
            // byte, the trailer, the end of the stream or the frame limit ends the loop.
            while (b > 0 && b != ';' && frames_.size() < kMaxGifFrames) {
                std::vector<TExtension> extensions;
                while (b == '!') {
                    TExtension e;
                    const int label = ReadByte(stream);
                    std::size_t fixed = 0;
                    if (label == 0xF9) {
                        e.Kind = 0;
                        // The fixed part includes the block's own size byte: 1 + 4 + a terminator
                        // for graphic control, 1 + 12 for plain text and 1 + 11 for application
                        // blocks.
                        fixed = 6;
                    } else if (label == 0xFE) {
                        e.Kind = 3;
                    } else if (label == 0x01) {
                        e.Kind = 1;
                        fixed = 13;
                    } else if (label == 0xFF) {
                        e.Kind = 2;
                        fixed = 12;
                    } else {
                        RaiseAbort();
                    }
                    e.Bytes.resize(fixed);
                    if (fixed)
                        stream.ReadBuffer(e.Bytes.data(), static_cast<int>(fixed));
                    // The 6 bytes of a graphic control block already include its terminator, so
                    // skipping here would swallow the block that follows.
                    if (label != 0xF9)
                        SkipSubBlocks(stream);
                    extensions.push_back(std::move(e));
                    b = ReadByte(stream);
                    if (b < 0)
                        b = ';';
                }
                if (b != ',')
                    break;
                auto frame = std::make_unique<TGIFFrame>(this);
                if (data_->ColorCount > 0) {
                    const int bits = Log2(data_->ColorCount);
                    if (data_->ColorCount < 2 || data_->ColorCount > 256 || (1 << bits) != data_->ColorCount)
                        RaiseAbort();
                    frame->item_->BitsPerPixel = static_cast<std::uint8_t>(bits);
                }
                // The extensions must be in place first, because ReadFrame looks among them for
                // the transparent index. The frame joins the list after a complete read, so an
                // exception leaves no partial frame behind.
                frame->Extensions = std::move(extensions);
                ReadFrame(stream, *frame, totalPixels);
                frames_.push_back(std::move(frame));
                // Stray zero bytes between blocks are passed over.
                do
                    b = ReadByte(stream);
                while (b == 0);
                if (b < 0)
                    b = ';';
                if (b != '!' && b != ',' && b != ';')
                    break;
            }
        } catch (...) {
            // A damaged file keeps the frames read before the damage.
        }
    }
    // The first frame is decoded at once, outside the handler above: if that raises, the image is
    // emptied and the caller gets the exception, instead of a later paint.
    if (!frames_.empty()) {
        CurrentIndex = 0;
        try {
            frames_.front()->GetBitmap();
        } catch (...) {
            frames_.clear();
            CurrentIndex = -1;
            throw;
        }
    }
    PaletteModified = true;
    Changed(this);
}

// Frames that already have data are passed over, so loaded frames are not compressed again. With
// redecode, a bitmap without a palette is replaced by the decoded result, so it shows the reduced
// colours.
void TGIFImage::EncodeFrames(bool redecode) {
    for (auto& frame : frames_) {
        if (frame->HasData())
            continue;
        frame->Encode();
        if (redecode && !frame->GetBitmap()->GetPalette()) {
            frame->DropBitmap();
            try {
                frame->GetBitmap();
            } catch (const EAbort&) {
            }
        }
    }
}

void TGIFImage::SaveToStream(TStream& stream) {
    try {
        // Must come before the header, since encoding may create the common table that the header
        // describes.
        EncodeFrames(false);
        std::string out = "GIF87a";
        UpdateScreenSize();
        AppendLE16(out, static_cast<std::uint32_t>(ScreenWidth));
        AppendLE16(out, static_cast<std::uint32_t>(ScreenHeight));
        const int globalCount = data_->ColorCount;
        const int globalBits = TableBits(globalCount);
        // Bit 7 announces the table, and its bits less one appear twice: as the colour resolution
        // and as the table size. 256 colours give 128 + 112 + 7 = 247. The two zeros that follow
        // are the background index and the aspect ratio.
        out.push_back(static_cast<char>(globalCount > 0 ? 0x80 + 16 * (globalBits - 1) + (globalBits - 1) : 0));
        out.push_back(0);
        out.push_back(0);
        // A table always holds 2^bits entries in the file: a shorter one is padded with black.
        if (globalCount > 0)
            AppendColorTable(out, data_->Colors, globalCount, globalBits);
        stream.WriteBuffer(out.data(), static_cast<int>(out.size()));
        for (auto& frame : frames_) {
            const TGIFItem& item = *frame->item_;
            out = ",";
            for (int v : {frame->Left, frame->Top, static_cast<int>(item.Width), static_cast<int>(item.Height)})
                AppendLE16(out, static_cast<std::uint32_t>(v));
            const int bits = TableBits(item.ColorCount);
            // A frame with 16 colours of its own gets 0x80 + 3; the reader turns the 3 back into 4
            // bits.
            std::uint8_t flags = frame->OwnTable ? static_cast<std::uint8_t>(0x80 + bits - 1) : 0;
            if (frame->Interlaced)
                flags |= 0x40;
            out.push_back(static_cast<char>(flags));
            if (frame->OwnTable)
                AppendColorTable(out, item.Colors, item.ColorCount, bits);
            stream.WriteBuffer(out.data(), static_cast<int>(out.size()));
            // The stored data already contains the code size byte and the block lengths, so it is
            // written unchanged.
            if (item.Data.Size() > 0)
                stream.WriteBuffer(item.Data.Memory(), item.Data.Size());
        }
        stream.WriteBuffer(";", 1);
    } catch (...) {
        // The stream keeps what was written before the failure.
    }
}

void RegisterGifFormat() { FileFormats().Register("gif", GraphicClassOf<TGIFImage>()); }

namespace {
// The initialiser registers the format during static initialisation; the constant exists for that
// side effect.
const bool kGifRegistered = (RegisterGifFormat(), true);
}
