/*
 * Turns 24-bit pictures into palette pictures along two routes. The exact route gathers the
 * distinct pixel values, sorts them, builds a complete BMP in memory and has the bitmap load it.
 * The approximate route grows an octree from the pixels, averages its leaves into a palette and
 * maps each pixel through a cached nearest-colour lookup, spreading the error when enough colours
 * are asked for. Both force the bitmap to 24 bits first, because rows are read as three bytes per
 * pixel: blue, green, red.
 */
#include "framework/graphics/Quantize.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <unordered_set>

#include "framework/Exceptions.h"

namespace {

std::uint32_t PixelValue(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (std::uint32_t{p[2]} << 16); }

}  // namespace

HPALETTE PaletteFromEntries(const std::vector<PALETTEENTRY>& entries) {
    // LOGPALETTE already holds one entry, so the buffer has room for one more than is copied.
    std::vector<unsigned char> buffer(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * entries.size());
    auto palette = reinterpret_cast<LOGPALETTE*>(buffer.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(entries.size());
    std::copy(entries.begin(), entries.end(), palette->palPalEntry);
    return CreatePalette(palette);
}

std::string PaletteBmpHeader(int width, int height, int depth, std::int64_t imageSize) {
    // Headers take 14 + 40 bytes and the colour table four bytes per entry: depth 4 gives 54 + 64
    // = 118.
    const std::uint32_t offset = 54 + 4 * (1u << depth);
    std::string bmp = "BM";
    AppendLE32(bmp, static_cast<std::uint32_t>(imageSize + offset));
    AppendLE32(bmp, 0);
    AppendLE32(bmp, offset);
    for (std::uint32_t v : {40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
        AppendLE32(bmp, v);
    AppendLE16(bmp, 1);
    AppendLE16(bmp, static_cast<std::uint32_t>(depth));
    // The last two zeros are the colour counts; zero colours used means a full table of 2^depth
    // entries, so the caller must pad the table to that length.
    for (std::uint32_t v : {0u, static_cast<std::uint32_t>(imageSize), 0u, 0u, 0u, 0u})
        AppendLE32(bmp, v);
    return bmp;
}

// Its own inverse: 0x00112233 becomes 0x00332211 and back, with the high byte and green untouched.
std::uint32_t SwapRedBlue(std::uint32_t color) {
    return (color & 0xFF00FF00u) | ((color & 0xFF) << 16) | ((color >> 16) & 0xFF);
}

void CollectColors(TBitmap* bitmap, std::vector<std::uint32_t>& list) {
    // Seeded from the list, so values it already holds are not added again.
    std::unordered_set<std::uint32_t> seen(list.begin(), list.end());
    const int width = bitmap->GetWidth();
    for (int y = bitmap->GetHeight() - 1; y >= 0; --y) {
        auto row = static_cast<const std::uint8_t*>(bitmap->GetScanLine(y));
        for (int x = width - 1; x >= 0; --x) {
            std::uint32_t value = PixelValue(row + x * 3);
            if (seen.insert(value).second)
                list.push_back(value);
        }
        if (list.size() > 256)
            break;
    }
    // White is added even if no pixel has it, since transparent pixels are mapped to it later.
    // This can raise 256 colours to 257, and ReduceBitmapToPalette then leaves the bitmap at 24
    // bits.
    if (bitmap->GetTransparent() && seen.insert(0xFFFFFF).second)
        list.push_back(0xFFFFFF);
}

void ReduceBitmapToPalette(TBitmap* bitmap) {
    bitmap->SetPixelFormat(pf24bit);
    std::vector<std::uint32_t> colors;
    CollectColors(bitmap, colors);
    if (colors.size() > 256 || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
        return;
    // The binary search in indexOf depends on this order, and the table is written in it.
    std::sort(colors.begin(), colors.end());
    // 2 colours fit depth 1, 3 to 16 take depth 4, and 17 or more take depth 8.
    const int depth = colors.size() <= 2 ? 1 : colors.size() <= 16 ? 4 : 8;
    const int width = bitmap->GetWidth(), height = bitmap->GetHeight();
    const std::int64_t stride = BytesPerScanline(width, depth, 32);
    const std::int64_t imageSize = stride * height;
    std::uint32_t transparent = 0x1000000;  // matches no pixel
    // The transparent colour has red in its low byte while pixel values have blue there, so it is
    // swapped before comparing.
    if (bitmap->GetTransparent())
        transparent = SwapRedBlue(static_cast<std::uint32_t>(bitmap->GetTransparentColor()) & 0xFFFFFF);

    std::string bmp = PaletteBmpHeader(width, height, depth, imageSize);
    // Written little-endian, each value gives the blue, green, red, zero bytes of a BMP colour
    // entry; unused entries are black.
    for (int i = 0; i < (1 << depth); ++i)
        AppendLE32(bmp, i < static_cast<int>(colors.size()) ? colors[static_cast<std::size_t>(i)] : 0);
    auto indexOf = [&colors](std::uint32_t value) {
        // lower_bound gives the exact index only because every value looked up is in the list,
        // including the white that replaces the transparent colour.
        return static_cast<int>(std::lower_bound(colors.begin(), colors.end(), value) - colors.begin());
    };
    std::string row(static_cast<std::size_t>(stride), '\0');
    for (int y = height - 1; y >= 0; --y) {
        // The 1- and 4-bit cases OR their bits in, so bits left from the previous row would
        // corrupt the indexes.
        std::fill(row.begin(), row.end(), '\0');
        auto pixels = static_cast<const std::uint8_t*>(bitmap->GetScanLine(y));
        for (int x = 0; x < width; ++x) {
            std::uint32_t value = PixelValue(pixels + x * 3);
            int index = indexOf(value == transparent ? 0xFFFFFF : value);
            // The leftmost pixel goes in the highest bits: at depth 1, x = 10 lands in byte 1,
            // shifted left by 5.
            if (depth == 8)
                row[static_cast<std::size_t>(x)] = static_cast<char>(index);
            else if (depth == 4)
                row[static_cast<std::size_t>(x / 2)] |= static_cast<char>(index << (x % 2 ? 0 : 4));
            else
                row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(index << (7 - x % 8));
        }
        bmp += row;
    }
    TMemoryStream stream;
    stream.WriteBuffer(bmp.data(), static_cast<int>(bmp.size()));
    stream.MoveTo(0);
    // The exact type is compared, so a TPNGImage takes the other branch: its own LoadFromStream
    // expects PNG data, not this BMP.
    if (typeid(*bitmap) == typeid(TBitmap)) {
        bitmap->LoadFromStream(stream);
    } else {
        // A descendant reads another format from streams.
        TBitmap plain;
        plain.LoadFromStream(stream);
        bitmap->Assign(&plain);
    }
}

TBitmap* QuantizeBitmap(TBitmap* bitmap, int bits, const std::function<void(int rowsDone)>& progress) {
    bitmap->SetPixelFormat(pf24bit);
    // bits 0 gives 2 entries and bits 7 gives 256, the most that 8-bit pixels can index. Entries
    // the quantizer does not fill stay black.
    std::vector<PALETTEENTRY> palette(static_cast<std::size_t>(1) << (bits + 1), PALETTEENTRY{0, 0, 0, 0});
    if (bits > 0) {
        TColorQuantizer quantizer(static_cast<int>(palette.size()));
        quantizer.AddBitmap(bitmap);
        std::vector<RGBQUAD> table;
        quantizer.GetColorTable(table);
        for (std::size_t i = 0; i < table.size() && i < palette.size(); ++i)
            palette[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    } else {
        palette[1] = PALETTEENTRY{255, 255, 255, 0};
    }
    const int width = bitmap->GetWidth(), height = bitmap->GetHeight();
    auto result = std::make_unique<TBitmap>();
    result->SetPixelFormat(pf8bit);
    result->SetSize(width, height);
    result->SetPalette(PaletteFromEntries(palette));
    if (width <= 0 || height <= 0)
        return result.release();
    TColorLookup lookup(palette);
    // Below bits 5, that is up to 32 colours, each pixel just takes its nearest entry.
    TDitherer ditherer(width, bits < 5, &lookup);
    for (int y = 0; y < height; ++y) {
        auto source = static_cast<const std::uint8_t*>(bitmap->GetScanLine(y));
        auto target = static_cast<std::uint8_t*>(result->GetScanLine(y));
        for (int i = 0; i < width; ++i) {
            // Read before Dither, which moves the position on. Every second row runs from right to
            // left, so the loop counter is not the column.
            const int x = ditherer.X();
            const std::uint8_t* p = source + x * 3;
            target[x] = static_cast<std::uint8_t>(ditherer.Dither(p[2], p[1], p[0]));
        }
        if (progress)
            progress(y + 1);
        ditherer.NextRow();
    }
    return result.release();
}

// ---------------------------------------------------------------------------------------------
// Octree

TOctreeNode::~TOctreeNode() {
    // Deletes the whole subtree, so whoever deletes a child separately must null its slot, as
    // Reduce does.
    for (TOctreeNode* child : Children)
        delete child;
}

// Adds without merging, so the leaf count can pass the maximum here; AddBitmap does the merging.
void TColorQuantizer::AddColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    Add(root_, red, green, blue, 0);
}

// The slot is taken by reference so that a new node is linked straight into its parent, or into
// root_.
void TColorQuantizer::Add(TOctreeNode*& slot, std::uint8_t red, std::uint8_t green, std::uint8_t blue, int level) {
    if (!slot) {
        slot = new TOctreeNode;
        // After eight levels all eight bits of each channel are used up, so a level 8 leaf holds a
        // single colour. Shallower nodes go to the front of their level's reducible list.
        if (level == 8) {
            slot->Leaf = true;
            ++leafCount_;
        } else {
            slot->Next = reducible_[static_cast<std::size_t>(level)];
            reducible_[static_cast<std::size_t>(level)] = slot;
        }
    }
    TOctreeNode* node = slot;
    // Nodes merged by Reduce are leaves too, so the descent can end at any level.
    if (node->Leaf) {
        ++node->PixelCount;
        node->RedSum += red;
        node->GreenSum += green;
        node->BlueSum += blue;
        return;
    }
    const int bit = 0x80 >> level;
    // One bit of each channel picks the child: for red 200, green 100, blue 50, level 0 gives 4
    // and level 1 gives 4 + 2 = 6.
    const int child = ((red & bit) ? 4 : 0) + ((green & bit) ? 2 : 0) + ((blue & bit) ? 1 : 0);
    Add(node->Children[static_cast<std::size_t>(child)], red, green, blue, level + 1);
}

bool TColorQuantizer::Reduce() {
    // Takes the deepest level that has a reducible node. Nothing below it is reducible, so the
    // node's children are all leaves and their sums are complete.
    int level = 7;
    while (level > 0 && !reducible_[static_cast<std::size_t>(level)])
        --level;
    TOctreeNode* node = reducible_[static_cast<std::size_t>(level)];
    if (!node)
        return false;
    reducible_[static_cast<std::size_t>(level)] = node->Next;
    int children = 0;
    for (TOctreeNode*& child : node->Children) {
        if (!child)
            continue;
        node->PixelCount += child->PixelCount;
        node->RedSum += child->RedSum;
        node->GreenSum += child->GreenSum;
        node->BlueSum += child->BlueSum;
        delete child;
        child = nullptr;
        ++children;
    }
    node->Leaf = true;
    // The node becomes a leaf and its children go: three children lower the count by 2, a single
    // child by 0. Hence AddBitmap may need several calls.
    leafCount_ += 1 - children;
    return true;
}

void TColorQuantizer::AddBitmap(TBitmap* bitmap) {
    const int width = bitmap->GetWidth();
    for (int y = bitmap->GetHeight() - 1; y >= 0; --y) {
        auto row = static_cast<const std::uint8_t*>(bitmap->GetScanLine(y));
        for (int x = 0; x < width; ++x) {
            Add(root_, row[x * 3 + 2], row[x * 3 + 1], row[x * 3], 0);
            while (leafCount_ > maxColors_ && Reduce()) {
            }
        }
    }
}

void TColorQuantizer::GetColorTable(std::vector<RGBQUAD>& table) const {
    // A lambda cannot name itself, so it is passed to itself for the recursion.
    auto walk = [&table](const TOctreeNode* node, auto& self) -> void {
        if (!node)
            return;
        if (node->Leaf) {
            const std::uint32_t n = node->PixelCount;
            table.push_back(n ? RGBQUAD{static_cast<BYTE>(node->BlueSum / n), static_cast<BYTE>(node->GreenSum / n),
                                        static_cast<BYTE>(node->RedSum / n), 0}
                              : RGBQUAD{0, 0, 0, 0});
            return;
        }
        for (const TOctreeNode* child : node->Children)
            self(child, self);
    };
    walk(root_, walk);
}

// ---------------------------------------------------------------------------------------------
// Nearest colour and dithering

TColorLookup::TColorLookup(const std::vector<PALETTEENTRY>& palette) : palette_(palette), cache_(32768, -1) {
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        std::int16_t& cell = cache_[static_cast<std::size_t>(CacheIndex(palette_[i].peRed, palette_[i].peGreen, palette_[i].peBlue))];
        // The first entry in a cell wins. Later colours in that cell get it without a distance
        // search.
        if (cell < 0)
            cell = static_cast<std::int16_t>(i);
    }
}

// A cell covers 8 x 8 x 8 colours, and the first one searched decides the answer for all of them,
// so results can depend on the order of calls.
int TColorLookup::Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, PALETTEENTRY* chosen) {
    std::int16_t& cell = cache_[static_cast<std::size_t>(CacheIndex(red, green, blue))];
    if (cell < 0) {
        int best = 0, bestDistance = 1 << 30;
        for (std::size_t i = 0; i < palette_.size(); ++i) {
            const PALETTEENTRY& e = palette_[i];
            int distance = std::abs(e.peRed - red) + std::abs(e.peGreen - green) + std::abs(e.peBlue - blue);
            // The strict comparison keeps the lowest index on a tie. The starting distance is far
            // above the largest possible, 3 x 255 = 765.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<int>(i);
            }
        }
        cell = static_cast<std::int16_t>(best);
    }
    if (chosen)
        *chosen = palette_.empty() ? PALETTEENTRY{} : palette_[static_cast<std::size_t>(cell)];
    return cell;
}

TDitherer::TDitherer(int width, bool noDither, TColorLookup* lookup)
    : width_(width), lookup_(lookup), noDither_(noDither) {
    // Three rows for each of three channels. The four extra cells give two spare ones at each end,
    // so offsets of -2 to 2 stay in bounds at the first and last pixel.
    if (!noDither_)
        errors_.assign(9, std::vector<int>(static_cast<std::size_t>(width) + 4, 0));
}

int TDitherer::Dither(std::uint8_t red, std::uint8_t green, std::uint8_t blue, PALETTEENTRY* chosen) {
    PALETTEENTRY picked{};
    if (noDither_) {
        int index = lookup_->Lookup(red, green, blue, &picked);
        x_ += direction_;
        if (chosen)
            *chosen = picked;
        return index;
    }
    int wanted[3] = {red, green, blue};
    // Errors are stored in 32nds, and 16 is added for rounding: a stored 48 raises the channel by
    // 2.
    for (int c = 0; c < 3; ++c)
        wanted[c] = std::clamp(wanted[c] + (Cell(c, 0, 0) + 16) / 32, 0, 255);
    int index = lookup_->Lookup(static_cast<std::uint8_t>(wanted[0]), static_cast<std::uint8_t>(wanted[1]),
                                static_cast<std::uint8_t>(wanted[2]), &picked);
    const int got[3] = {picked.peRed, picked.peGreen, picked.peBlue};
    const int d = direction_;
    for (int c = 0; c < 3; ++c) {
        const int e = wanted[c] - got[c];
        // The ten weights add up to 32, so the whole error is passed on. Multiplying by d mirrors
        // the filter on right-to-left rows, keeping the shares of the current row on pixels still
        // to come.
        Cell(c, 0, d) += 5 * e;
        Cell(c, 0, 2 * d) += 3 * e;
        Cell(c, 1, -2 * d) += 2 * e;
        Cell(c, 1, -d) += 4 * e;
        Cell(c, 1, 0) += 5 * e;
        Cell(c, 1, d) += 4 * e;
        Cell(c, 1, 2 * d) += 2 * e;
        Cell(c, 2, -d) += 2 * e;
        Cell(c, 2, 0) += 3 * e;
        Cell(c, 2, d) += 2 * e;
    }
    // Must follow the spreading, because Cell works relative to x_.
    x_ += direction_;
    if (chosen)
        *chosen = picked;
    return index;
}

void TDitherer::NextRow() {
    direction_ = -direction_;
    // Starts at the end where the previous row finished: with width 10, the second row begins at
    // 9.
    x_ = direction_ > 0 ? 0 : width_ - 1;
    if (noDither_)
        return;
    // The finished row is cleared and then rotated to the back, from {0, 1, 2} to {1, 2, 0}, so it
    // serves as the empty third row and no errors need copying.
    for (int c = 0; c < 3; ++c)
        std::fill(errors_[static_cast<std::size_t>(c * 3 + rowOrder_[0])].begin(),
                  errors_[static_cast<std::size_t>(c * 3 + rowOrder_[0])].end(), 0);
    std::rotate(rowOrder_.begin(), rowOrder_.begin() + 1, rowOrder_.end());
}
