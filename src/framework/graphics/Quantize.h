// Reducing 24-bit pictures to palettes: exactly, when a picture has at most 256 colours
// (ReduceBitmapToPalette), or approximately with an octree quantizer, a cached nearest-colour
// lookup and serpentine Sierra error diffusion (QuantizeBitmap).
//
// Colours here are 24-bit pixel values as a DIB stores them: 0x00RRGGBB (blue in the low byte).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/base/Bytes.h"
#include "framework/graphics/Bitmaps.h"

// A palette of exactly these entries (LOGPALETTE version 0x300).
HPALETTE PaletteFromEntries(const std::vector<PALETTEENTRY>& entries);

// The 14-byte file header and 40-byte BITMAPINFOHEADER of a bottom-up BMP in memory of 1, 4
// or 8 bits per pixel whose colour table (2^depth entries) and pixels follow.
std::string PaletteBmpHeader(int width, int height, int depth, std::int64_t imageSize);

// Exchanges the low and the third byte: pixel value <-> colour value.
std::uint32_t SwapRedBlue(std::uint32_t color);

// Adds the distinct pixel values of a 24-bit bitmap to list: rows from the bottom up, each from
// right to left, stopping after the row in which the list first holds more than 256 values.
// A transparent bitmap also gets white.
void CollectColors(TBitmap* bitmap, std::vector<std::uint32_t>& list);

// Makes the bitmap 24-bit; when it then has at most 256 colours it becomes a 1-, 4- or 8-bit
// bitmap of exactly those colours in ascending order. Transparent pixels become white.
void ReduceBitmapToPalette(TBitmap* bitmap);

// A new 8-bit bitmap owned by the caller with a palette of 2^(bits + 1) entries chosen by the
// octree (black and white for bits 0), dithered from 64 colours up. The source becomes 24-bit.
// A progress callback, when given, hears the number of rows done after each row.
TBitmap* QuantizeBitmap(TBitmap* bitmap, int bits, const std::function<void(int rowsDone)>& progress = {});

class TOctreeNode : public TObject {
public:
    ~TOctreeNode() override;
    bool Leaf = false;
    std::uint32_t PixelCount = 0;
    std::uint32_t RedSum = 0, GreenSum = 0, BlueSum = 0;
    TOctreeNode* Next = nullptr;  // the next reducible node of the same level
    std::array<TOctreeNode*, 8> Children{};
};

class TColorQuantizer : public TObject {
public:
    explicit TColorQuantizer(int maxColors) : maxColors_(maxColors) {}
    ~TColorQuantizer() override { delete root_; }
    void AddColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // Rows from the bottom up, pixels left to right; the leaves never exceed the maximum.
    void AddBitmap(TBitmap* bitmap);
    // Leaves depth first as (blue, green, red, 0) averages.
    void GetColorTable(std::vector<RGBQUAD>& table) const;
    int LeafCount() const { return leafCount_; }

private:
    void Add(TOctreeNode*& slot, std::uint8_t red, std::uint8_t green, std::uint8_t blue, int level);
    // False when nothing is left to merge.
    bool Reduce();

    TOctreeNode* root_ = nullptr;
    int leafCount_ = 0;
    std::array<TOctreeNode*, 8> reducible_{};
    int maxColors_;
};

// Nearest palette entry by the sum of absolute channel differences, cached per 15-bit colour.
class TColorLookup : public TObject {
public:
    explicit TColorLookup(const std::vector<PALETTEENTRY>& palette);
    int Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, PALETTEENTRY* chosen = nullptr);

private:
    static int CacheIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        return (blue >> 3) * 1024 + (green >> 3) * 32 + (red >> 3);
    }
    std::vector<PALETTEENTRY> palette_;
    std::vector<std::int16_t> cache_;
};

// Serpentine error diffusion with the three-row Sierra filter (weights in 32nds).
class TDitherer : public TObject {
public:
    TDitherer(int width, bool noDither, TColorLookup* lookup);
    int Dither(std::uint8_t red, std::uint8_t green, std::uint8_t blue, PALETTEENTRY* chosen = nullptr);
    void NextRow();
    int X() const { return x_; }
    int Direction() const { return direction_; }

private:
    int& Cell(int channel, int row, int offset) {
        return errors_[static_cast<std::size_t>(channel * 3 + rowOrder_[row])][static_cast<std::size_t>(x_ + 2 + offset)];
    }
    int direction_ = 1;
    int x_ = 0;
    int width_;
    TColorLookup* lookup_;
    bool noDither_;
    std::vector<std::vector<int>> errors_;  // per channel: current, next and the row after
    std::array<int, 3> rowOrder_{0, 1, 2};
};
