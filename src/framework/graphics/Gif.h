// GIF pictures: TGIFImage reads GIF87a and GIF89a files of one or more frames, keeping each
// frame's LZW data as read and decoding it into a bitmap only when asked; it writes GIF87a files
// without extensions, reducing true-colour frames to 256 colours first.
//
// Reading never reports a damaged file: it keeps the frames read before the damage. Frame sizes
// are capped per frame and over the whole file, so that a small file cannot ask for gigabytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/graphics/Bitmaps.h"

class TGIFImage;

// Largest frame, and largest sum over all frames, in pixels.
inline constexpr std::int64_t kMaxGifFramePixels = std::int64_t{1} << 28;
inline constexpr std::int64_t kMaxGifTotalPixels = std::int64_t{1} << 28;
inline constexpr std::size_t kMaxGifFrames = 65536;

using TGIFColorTable = std::array<std::array<std::uint8_t, 3>, 256>;  // red, green, blue

// The global colour table, shared between images assigned from each other.
class TGIFData : public TSharedImage {
public:
    std::uint8_t BitsPerPixel = 0;
    int ColorCount = 0;
    TGIFColorTable Colors{};
};

// A frame's codes grow from the size the file gives them rather than in the general stream's
// 8 KB steps, so that thousands of tiny frames cost what their data does.
class TFrameDataStream : public TMemoryStream {
protected:
    void* Realloc(int& newCapacity) override;
};

// One frame's data: the LZW minimum code size, the sub-blocks and the terminator, as in the file.
class TGIFItem : public TSharedImage {
public:
    TFrameDataStream Data;
    std::uint16_t Width = 0, Height = 0;
    std::uint8_t Flags = 0;
    std::uint8_t BitsPerPixel = 0;
    int ColorCount = 0;
    TGIFColorTable Colors{};

protected:
    void FreeHandle() override { Data.Reset(); }
};

// An extension block read before a frame: graphic control (0), plain text (1), application (2)
// or comment (3), with the bytes of its first block.
struct TExtension {
    std::uint8_t Kind = 0;
    std::string Bytes;
};

class TGIFFrame : public TPersistent {
public:
    explicit TGIFFrame(TGIFImage* image);
    ~TGIFFrame() override;

    TGIFItem* Item() const { return item_; }
    int Left = 0, Top = 0;
    bool Interlaced = false;
    bool OwnTable = false;
    std::vector<TExtension> Extensions;

    void NewItem();
    // The decoded picture, decoded from the data on first use.
    TBitmap* GetBitmap();
    int GetWidth();
    int GetHeight();
    bool HasData() const { return item_->Data.Size() > 0; }
    bool HasBitmap() const { return bitmap_ && !bitmap_->GetEmpty(); }
    void Assign(TPersistent* source) override;
    void AssignTo(TPersistent* destination) override;
    // The frame as a BMP file in memory; raises the silent abort for colour bits outside 1..8.
    std::string Decode();
    // The same pixels decoded straight into bitmap.
    void DecodeInto(TBitmap& bitmap);
    // Compresses the bitmap into the data (the bitmap becomes 24-bit, as when it is counted).
    void Encode();
    void DropBitmap();

private:
    int DecodedDepth() const;
    void DecodedColors(int depth, RGBQUAD (&table)[256]) const;
    friend class TGIFImage;
    TGIFImage* image_;
    TBitmap* bitmap_ = nullptr;
    TGIFItem* item_ = nullptr;
};

class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    const TGraphicClass* GraphicClass() const override { return GraphicClassOf<TGIFImage>(); }

    TGIFData* Data() const { return data_; }
    int CurrentIndex = -1;
    int ScreenWidth = 0, ScreenHeight = 0;

    void NewImage();
    void Assign(TPersistent* source) override;
    void AssignTo(TPersistent* destination) override;
    void Draw(TCanvas* canvas, const RECT& rect) override;
    int Count() const { return static_cast<int>(frames_.size()); }
    TGIFFrame* Frame(int index) const { return frames_[static_cast<std::size_t>(index)].get(); }
    TBitmap* GetBitmap();
    bool GetEmpty() override;
    HPALETTE GetPalette() override;
    int GetWidth() override;
    int GetHeight() override;
    virtual int AddFrame(TGraphic* graphic);
    void UpdateScreenSize();
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void EncodeFrames(bool redecode);

private:
    void ReadFrame(TStream& stream, TGIFFrame& frame, std::int64_t& totalPixels);
    TGIFData* data_ = nullptr;
    std::vector<std::unique_ptr<TGIFFrame>> frames_;
};

// LZW-compresses pixels of depth 1, 4 or 8 (rows top first, each row packed as in a DIB) into
// data: the minimum code size, the sub-blocks and the terminator.
void EncodeGifPixels(const std::vector<const std::uint8_t*>& rows, int width, int depth, TStream& data);

// Registers "gif" with the picture file formats (idempotent).
void RegisterGifFormat();
