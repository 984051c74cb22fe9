// Pictures: the abstract TGraphic, the shared-image base of copy-on-write picture data, the
// registry of picture file extensions, the TPicture holder and metafiles.
//
// TMetafile holds a platform enhanced metafile: it reads and checks enhanced and Windows
// metafiles (with or without the placeable header), shares them between assigned copies and
// writes them in either kind.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "framework/graphics/Canvas.h"
#include "framework/Streams.h"
#include "platform/Metafile.h"

class TGraphic;

// A graphic class: how to make an empty instance and how to recognise one.
struct TGraphicClass {
    TGraphic* (*Create)();
    bool (*IsInstance)(const TGraphic* graphic);
};

class TGraphic : public TPersistent {
public:
    TNotifyEvent OnChange;

    virtual const TGraphicClass* GraphicClass() const = 0;
    virtual void Changed(TObject* sender);
    virtual void Draw(TCanvas* canvas, const RECT& rect) = 0;
    virtual bool GetEmpty() = 0;
    virtual int GetHeight() = 0;
    virtual HPALETTE GetPalette() { return nullptr; }
    virtual bool GetTransparent() { return transparent_; }
    virtual int GetWidth() = 0;
    virtual void SetPalette(HPALETTE) {}
    virtual void SetTransparent(bool value);
    virtual void LoadFromFile(const std::u16string& path);
    virtual void SaveToFile(const std::u16string& path);
    // Reads from the stream's position to its end.
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;

    bool PaletteModified = false;

protected:
    bool transparent_ = false;
};

template <typename T>
const TGraphicClass* GraphicClassOf() {
    static const TGraphicClass kClass{[]() -> TGraphic* { return new T; },
                                      [](const TGraphic* g) { return g && typeid(*g) == typeid(T); }};
    return &kClass;
}

// Image data shared by graphics assigned to each other; the last ReleaseImage frees it.
class TSharedImage : public TObject {
public:
    void Reference() { ++refCount_; }
    void ReleaseImage();
    int RefCount() const { return refCount_; }

protected:
    virtual void FreeHandle() {}

private:
    int refCount_ = 0;
};

class TFileFormats : public TObject {
public:
    // Extension in lower case without the dot.
    void Register(const std::string& extension, const TGraphicClass* graphicClass);
    // Case-blind; the last registration of an extension wins.
    const TGraphicClass* Find(const std::string& extension) const;

private:
    struct Entry {
        std::string extension;
        const TGraphicClass* graphicClass;
    };
    std::vector<Entry> entries_;
};

// The program-wide registry: "wmf", "emf" and "bmp" from the start; the picture codecs register
// their own extensions.
TFileFormats& FileFormats();

class TPicture : public TPersistent {
public:
    ~TPicture() override;
    TNotifyEvent OnChange;

    TGraphic* Graphic() const { return graphic_; }
    // Keeps a copy of the given graphic (of its class); none empties the picture.
    void SetGraphic(TGraphic* graphic);
    void ForceType(const TGraphicClass* graphicClass);
    TBitmap* GetBitmap();
    int GetWidth() const { return graphic_ ? graphic_->GetWidth() : 0; }
    int GetHeight() const { return graphic_ ? graphic_->GetHeight() : 0; }
    // Picks the class by the extension; the old graphic is replaced only when loading succeeds.
    // An extension that no class is registered for raises Exception and keeps the old graphic.
    void LoadFromFile(const std::u16string& path);
    void Assign(TPersistent* source) override;
    void AssignTo(TPersistent* destination) override;
    virtual void Changed();

private:
    void Adopt(TGraphic* graphic);
    TGraphic* graphic_ = nullptr;
};

// Metafile sizes are in hundredths of a millimetre. The image owns its metafile and palette.
class TMetafileImage : public TSharedImage {
public:
    HENHMETAFILE Handle = nullptr;
    HPALETTE Palette = nullptr;
    int Width = 0;
    int Height = 0;
    std::uint16_t Inch = 0;  // units per inch of a placeable Windows metafile; 0 for an enhanced one
    int RequestedWidth = 0;  // pixels, kept only while there is no handle
    int RequestedHeight = 0;

protected:
    void FreeHandle() override;
};

class TMetafile : public TGraphic {
public:
    TMetafile();
    ~TMetafile() override;
    const TGraphicClass* GraphicClass() const override { return GraphicClassOf<TMetafile>(); }

    bool Enhanced = true;
    TMetafileImage* Image() const { return image_; }

    void Assign(TPersistent* source) override;
    // Plays the metafile so that its frame fills the rectangle.
    void Draw(TCanvas* canvas, const RECT& rect) override;
    bool GetEmpty() override { return image_ == nullptr; }
    int GetWidth() override;
    int GetHeight() override;
    // Made from the metafile's own palette the first time; kept in the image.
    HPALETTE GetPalette() override;
    int FrameWidth() const { return image_->Width; }
    int FrameHeight() const { return image_->Height; }
    void SetFrameWidth(int value);
    void SetFrameHeight(int value);
    void SetSizeInPixels(int width, int height);
    // Takes ownership of the enhanced metafile; one whose header cannot be read raises the silent
    // abort and stays the caller's.
    void SetHandle(HENHMETAFILE handle);
    HENHMETAFILE Handle() const { return image_ ? image_->Handle : nullptr; }
    // The caller owns the returned metafile; this one keeps none.
    HENHMETAFILE ReleaseHandle();
    // Raises the silent abort for damaged data; the metafile then keeps what it had.
    void LoadFromStream(TStream& stream) override;
    // Enhanced records when Enhanced is set, else a placeable Windows metafile.
    void SaveToStream(TStream& stream) override;
    void Unshare();

private:
    void NewImage();
    TMetafileImage* image_ = nullptr;
};

// The 22-byte header of a placeable Windows metafile.
struct PlaceableHeader {
    std::uint32_t Key = 0x9AC6CDD7;
    std::int16_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    std::uint16_t Inch = 0;
};
// The 22 bytes with the checksum: the exclusive-or of the ten 16-bit words before it.
std::string EncodePlaceableHeader(const PlaceableHeader& header);
std::uint16_t PlaceableChecksum(const unsigned char* header);

