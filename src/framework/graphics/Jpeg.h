// JPEG pictures over libjpeg: TJPEGImage keeps the file's compressed bytes (shared between
// assigned copies, written back unchanged) and decodes them into a 24-bit bitmap on first use.
// Assigning a bitmap compresses it. Colour, greyscale and CMYK files load; the file's resolution
// is kept.
#pragma once

#include <cstdint>
#include <string>

#include "framework/graphics/Bitmaps.h"

// Largest picture decoded from a file: per side and in pixels.
inline constexpr std::int64_t kMaxJpegDimension = 32767;
inline constexpr std::int64_t kMaxJpegPixels = std::int64_t{1} << 28;

// The picture's size in pixels from the file's header, without decoding it; false for a damaged
// file.
bool ReadJpegSize(const std::string& bytes, int& width, int& height);

class TJPEGData : public TSharedImage {
public:
    std::string Bytes;
    int Width = 0, Height = 0;
    int PixelsPerInchX = 0, PixelsPerInchY = 0;  // 0 when the file gives none
};

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;
    const TGraphicClass* GraphicClass() const override { return GraphicClassOf<TJPEGImage>(); }

    // Quality for compressing assigned bitmaps, 1..100.
    int CompressionQuality = 90;

    const std::string& Bytes() const { return data_->Bytes; }
    int PixelsPerInchX() const { return data_->PixelsPerInchX; }
    int PixelsPerInchY() const { return data_->PixelsPerInchY; }

    void Assign(TPersistent* source) override;
    void AssignTo(TPersistent* destination) override;
    void Draw(TCanvas* canvas, const RECT& rect) override;
    bool GetEmpty() override { return data_->Bytes.empty(); }
    int GetWidth() override { return data_->Width; }
    int GetHeight() override { return data_->Height; }
    HPALETTE GetPalette() override { return nullptr; }
    // The decoded picture, owned by the image.
    TBitmap* GetBitmap();
    // Reads to the end of the stream and decodes; a damaged or oversized file raises the silent
    // abort and leaves the image as it was.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // Compresses a bitmap (converted to 24 bits on a copy) into this image.
    void Compress(TBitmap* bitmap);

private:
    void Adopt(TJPEGData* data, TBitmap* decoded);
    TJPEGData* data_ = nullptr;
    TBitmap* bitmap_ = nullptr;
};

// Registers "jpeg" and "jpg" with the picture file formats (idempotent).
void RegisterJpegFormat();
