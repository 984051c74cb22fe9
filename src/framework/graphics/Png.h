// PNG pictures: TPNGImage reads every colour type, depth and Adam7 interlacing into an ordinary
// bitmap (alpha flattened onto white, gAMA applied) and writes 1-, 4- and 8-bit bitmaps as
// palette images and everything else as 8-bit RGB. Deflate is zlib's.
//
// PNG files come from documents and from users: the header's size is capped before anything is
// allocated, row sizes are worked out in 64 bits, palettes are cut to 256 entries or padded with
// black, and a short or damaged data stream leaves the remaining rows blank.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Bitmaps.h"

class TPNGImage;
class TChunkList;

// Largest picture read from a file: per side and in pixels.
inline constexpr std::int64_t kMaxPngDimension = 32767;
inline constexpr std::int64_t kMaxPngPixels = std::int64_t{1} << 28;

// Whether a picture of this header (size, bit depth, colour type) can be read: within the caps
// above and small enough for the one bitmap it is read into at the depth it is read at.
bool PngFitsBitmap(std::int64_t width, std::int64_t height, int depth, int colorType);

class TChunk : public TObject {
public:
    explicit TChunk(TChunkList* list);
    TChunkList* List() const { return list_; }
    TMemoryStream& Data() { return data_; }
    const std::string& Type() const { return type_; }
    // Set by whoever makes the chunk from a registry entry.
    void SetType(const char* type) { type_.assign(type, 4); }

    virtual void Decode() {}
    // Length, type, data and the CRC-32 over type and data; a type whose fourth letter is lower
    // case (a private, safe-to-copy chunk) is not written.
    virtual void SaveToStream(TStream& stream);

protected:
    TChunkList* list_;
    TMemoryStream data_;
    std::string type_;
};

using TChunkFactory = TChunk* (*)(TChunkList*);

class TChunkIHDR : public TChunk {
public:
    explicit TChunkIHDR(TChunkList* list);
    std::uint32_t Width() const;
    std::uint32_t Height() const;
    int BitDepth() const;
    int ColorType() const;
    int Interlace() const;
    void Set(std::uint32_t width, std::uint32_t height, int depth, int colorType);
};

class TChunkIDAT : public TChunk {
public:
    using TChunk::TChunk;
    void Decode() override;
};

class TChunkPLTE : public TChunk {
public:
    using TChunk::TChunk;
    ~TChunkPLTE() override;
    HPALETTE Palette = nullptr;
};

class TChunkGAMA : public TChunk {
public:
    explicit TChunkGAMA(TChunkList* list);
    void Decode() override;
    std::uint8_t GammaTable[256];
};

class TChunkTRNS : public TChunk {
public:
    using TChunk::TChunk;
};

class TChunkIEND : public TChunk {
public:
    using TChunk::TChunk;
};

// The program-wide registry of chunk types, in the order IEND, IHDR, gAMA, IDAT, PLTE, tRNS.
class TChunkClasses : public TObject {
public:
    struct Entry {
        char type[4];
        TChunkFactory create;
    };
    TChunkClasses();
    // The first entry whose type matches the 4 bytes exactly; null when none does.
    const Entry* Find(const char* type) const;
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};
const TChunkClasses& ChunkClasses();

// The chunks of one read or write, in file order; owns them.
class TChunkList : public TObject {
public:
    explicit TChunkList(TPNGImage* image) : image_(image) {}
    TPNGImage* Image() const { return image_; }
    std::vector<std::unique_ptr<TChunk>>& Chunks() { return chunks_; }
    // The first chunk of the type, or null.
    TChunk* Find(const char* type) const;
    // Set while decoding when a gAMA chunk came before the image data.
    const std::uint8_t* Gamma = nullptr;

private:
    TPNGImage* image_;
    std::vector<std::unique_ptr<TChunk>> chunks_;
};

class TPNGImage : public TBitmap {
public:
    const TGraphicClass* GraphicClass() const override { return GraphicClassOf<TPNGImage>(); }
    // Raises the silent abort for a file that is not a usable PNG.
    void LoadFromStream(TStream& stream) override;
    // Bitmaps other than 1, 4 and 8 bits per pixel become 24-bit first (the bitmap changes).
    void SaveToStream(TStream& stream) override;

private:
    friend class TChunkIDAT;
    void DecodeImage(TChunkList& list, const TMemoryStream& data);
};

// Registers "png" with the picture file formats (idempotent).
void RegisterPngFormat();
