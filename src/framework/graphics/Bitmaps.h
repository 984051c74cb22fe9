// Raster pictures: TBitmap over a DIB section (or a device-dependent bitmap on request), shared
// copy-on-write between assigned bitmaps, with a lazily made canvas, palette and transparency
// mask; BMP reading and writing; and helpers on raw bitmap handles.
//
// BMP data comes from documents and the clipboard: every size read from a header is checked
// with 64-bit arithmetic against the dimension cap and the picture-memory limit before anything
// is allocated, and reads never go past the data the stream really holds.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/graphics/Canvas.h"
#include "framework/graphics/Pictures.h"

class TBitmapImage : public TSharedImage {
public:
    ~TBitmapImage() override;
    HBITMAP Handle = nullptr;
    HBITMAP MaskHandle = nullptr;
    HPALETTE Palette = nullptr;
    HBITMAP DIBHandle = nullptr;
    DIBSECTION DIB{};  // header size 0: device-dependent; 40: a DIB
    bool Halftone = false;

protected:
    void FreeHandle() override;
};

// Pixel formats.
enum TPixelFormat : int {
    pfDevice = 0,
    pf1bit = 1,
    pf4bit = 2,
    pf8bit = 3,
    pf15bit = 4,
    pf16bit = 5,
    pf24bit = 6,
    pf32bit = 7,
};

class TBitmapCanvas;

class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    const TGraphicClass* GraphicClass() const override { return GraphicClassOf<TBitmap>(); }

    TColor TransparentColor = clDefaultTransparent;
    TBitmapImage* Image() const { return image_; }

    void Assign(TPersistent* source) override;
    void Changed(TObject* sender) override;
    void Changing();
    void Unshare();
    TCanvas* GetCanvas();
    void Draw(TCanvas* canvas, const RECT& rect) override;
    bool GetEmpty() override { return !image_->Handle && !image_->DIBHandle; }
    int GetWidth() override { return image_->DIB.dsBm.bmWidth; }
    int GetHeight() override { return std::abs(image_->DIB.dsBm.bmHeight); }
    int HandleType() const;
    bool IsMonochrome() const;
    TPixelFormat PixelFormat() const;

    // The bitmap handle, unshared and out of the canvas, ready for drawing elsewhere.
    virtual HBITMAP GetHandle();
    virtual HBITMAP GetMaskHandle();
    HPALETTE GetPalette() override;
    void SetPalette(HPALETTE palette) override;
    TColor GetTransparentColor();
    // Adopts the handle: the bitmap deletes it when done.
    void SetHandle(HBITMAP handle);
    // Copies the bitmap; the caller keeps its handle and palette.
    void SetHandleWithPalette(HBITMAP handle, HPALETTE palette);
    void SetSize(int width, int height);
    void SetPixelFormat(TPixelFormat format);
    void SetMonochrome(bool monochrome);
    virtual void SetHandleType(int type);
    // Replaces the image by its monochrome mask: pixels of the colour white, all others black.
    void Mask(TColor color);
    // Rows counted from the top whatever the DIB's orientation; a device-dependent bitmap is
    // turned into a DIB first so that writes through the pointer are what gets drawn.
    void* GetScanLine(int row);
    void GetScanLines(std::vector<std::uint8_t*>& rows);

    // A fresh picture of that size at 1, 4, 8 or 24 bits a pixel, every pixel 0, made as the one
    // DIB section the bitmap keeps, so that a decoder writes its rows (top first) straight into
    // it; pages never written cost no memory. Up to 8 bits, colors is the colour table; the
    // palette (may be null) is adopted. Refuses, with a message, what the platform cannot make.
    void NewPixels(int width, int height, int bits, const RGBQUAD* colors, int colorCount, HPALETTE palette,
                   std::vector<std::uint8_t*>& rows);

    void LoadFromStream(TStream& stream) override;
    // An RT_BITMAP resource: a DIB without the file header.
    void LoadFromResourceName(const char* name);
    void SaveToStream(TStream& stream) override;

    // Resampling (Resample.cpp). Both bitmaps hold 24-bit pixels.
    static void ResampleInto(TBitmap* source, TBitmap* destination, bool sharpen);
    // A new bitmap owned by the caller.
    static TBitmap* CreateResized(TBitmap* source, int width, int height, bool sharpen);
    static void StretchInto(TBitmap* source, TBitmap* destination);

    // Makes sure of the bitmap handle (the DIB when there is no other).
    void HandleNeeded();
    void DIBNeeded();
    void PaletteNeeded();
    void MaskHandleNeeded();

private:
    void NewImage(HBITMAP handle, HPALETTE palette, const DIBSECTION& dib);
    // Takes a new DIB section (and palette) as the image; up to 8 bits, colorsUsed entries.
    void AdoptDIB(HBITMAP handle, HPALETTE palette, int bits, DWORD colorsUsed);
    void CopyImage(HBITMAP handle, HPALETTE palette, DIBSECTION dib);
    void FreeContext();
    void ReadDIB(TStream& stream, std::int64_t count);

    TBitmapImage* image_ = nullptr;
    TBitmapCanvas* canvas_ = nullptr;
    bool noPalette_ = false;
    bool maskCurrent_ = false;
    bool maskValid_ = false;
    friend class TBitmapCanvas;
};

// Draws into its bitmap through a memory context that lives while one window message is handled.
class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
    ~TBitmapCanvas() override;
    void CreateHandle() override;
    void FreeContext();
    TBitmap* Bitmap() const { return bitmap_; }

private:
    TBitmap* bitmap_;
    HGDIOBJ oldBitmap_ = nullptr;
    HPALETTE oldPalette_ = nullptr;
};

// Every bitmap canvas gives up its context, last first (after each window message, at exit).
void FreeAllBitmapContexts();
// Bitmap canvases whose bitmap uses the handle give up their contexts.
void FreeBitmapContexts(HGDIOBJ bitmapHandle);

// The header of a top-down 24-bit RGB DIB section of the size.
BITMAPINFO TopDownRgbInfo(int width, int height);
// ((width × bits + alignment − 1) rounded down to the alignment) / 8, in 64 bits.
std::int64_t BytesPerScanline(std::int64_t width, int bitsPerPixel, int alignment);
// Refuses a picture beyond the size caps: the silent abort, carrying a message for whoever
// reports why the picture is missing.
[[noreturn]] void RaisePictureTooLarge();
// The one routine behind every conversion: a new bitmap described by dib (in/out), with the
// source's pixels copied unscaled into its top-left corner.
HBITMAP CopyBitmap(HBITMAP source, HPALETTE sourcePalette, HPALETTE newPalette, TCanvas* canvas, DIBSECTION& dib);
HPALETTE CopyPalette(HPALETTE palette);
HPALETTE PaletteFromColorTable(const RGBQUAD* table, int count);
// The 16 standard VGA colours; never deleted.
HPALETTE SystemPalette();
// Header size (40 + table, or 52 with bit fields) and image size of a bitmap, for printing.
void GetDIBSizes(HBITMAP bitmap, DWORD& headerSize, DWORD& imageSize);
// colorCount 0 keeps the bitmap's own depth; 2, 16 and 256 ask for 1, 4 and 8 bits. An
// unreadable handle raises the silent abort.
void InitBitmapInfoHeader(HBITMAP bitmap, BITMAPINFOHEADER& header, int colorCount);
// The header, colour table (room for 256 entries) and bits of all rows, as a printer takes them.
// bits must hold the image size that GetDIBSizes gives.
bool GetDIB(HBITMAP bitmap, HPALETTE palette, BITMAPINFO* info, void* bits);
