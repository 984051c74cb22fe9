/*
 * Wraps GDI bitmaps, both device-independent (DIB) and device-dependent, in reference-counted
 * images that several bitmap objects can share until one of them is about to change. Most
 * conversions go through CopyBitmap, which draws the old pixels into a newly made bitmap and
 * rewrites the description passed in, and then through NewImage, which swaps the shared image for
 * a fresh one. GDI lets a bitmap be selected into only one device context at a time, so canvases
 * with a live context stand in one common list and can be made to let go of a handle before it is
 * used elsewhere. Reading BMP data runs against a count of the bytes left and replaces the picture
 * only at the end; writing always goes through a DIB.
 */
#include "framework/graphics/Bitmaps.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/Exceptions.h"

namespace {

// Holds the canvases that own a live device context: CreateHandle adds one, FreeContext takes it
// off. Being a local static, the list exists at its first use, whatever the order of static
// initialisation.
std::vector<TBitmapCanvas*>& ContextCanvases() {
    static std::vector<TBitmapCanvas*> canvases;
    return canvases;
}

// BITMAPINFO with room for a full colour table or the three masks.
struct InfoBuffer {
    // The header and the table must stay adjacent and in this order, because Info() passes the
    // struct to GDI as a BITMAPINFO.
    BITMAPINFOHEADER header{};
    RGBQUAD colors[256]{};
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(this); }
    // With BI_BITFIELDS the three masks lie straight after the header, where the colour table
    // would otherwise start.
    DWORD* Masks() { return reinterpret_cast<DWORD*>(colors); }
};

// Indexed by the enum's value, so the table has to keep the enum's order. 16 appears twice because
// a 15-bit pixel also takes up 16 bits.
int BitsOf(TPixelFormat format) {
    static const int kBits[] = {0, 1, 4, 8, 16, 16, 24, 32};
    return kBits[format];
}

// GetObjectW fills a whole DIBSECTION only for a DIB section; for a device-dependent bitmap it
// returns the smaller size of a BITMAP.
bool IsDibSection(HBITMAP handle) {
    DIBSECTION ds;
    return handle && GetObjectW(handle, sizeof ds, &ds) == static_cast<int>(sizeof ds);
}

// For a device-dependent bitmap only dsBm is filled and the header stays zero, so dsBmih.biSize ==
// 0 is the sign of such a bitmap throughout. A null handle gives an all-zero description.
DIBSECTION Describe(HBITMAP handle) {
    DIBSECTION ds{};
    if (handle && GetObjectW(handle, sizeof ds, &ds) < static_cast<int>(sizeof ds))
        ds.dsBmih = BITMAPINFOHEADER{};
    return ds;
}

// A DIB's colour table can be read only through a context the DIB is selected into. If it cannot
// be selected, for instance because another context still holds it, the result is 0 entries.
UINT ColorTableOf(HBITMAP dib, RGBQUAD* table, UINT count) {
    HDC dc = CreateCompatibleDC(ScreenDC());
    HGDIOBJ old = SelectObject(dc, dib);
    UINT n = old ? GetDIBColorTable(dc, 0, count, table) : 0;
    if (old)
        SelectObject(dc, old);
    DeleteDC(dc);
    return n;
}

// The table must have room for 256 entries. The fields are set one by one because a PALETTEENTRY
// starts with red and an RGBQUAD with blue.
UINT PaletteToTable(HPALETTE palette, RGBQUAD* table) {
    PALETTEENTRY entries[256];
    UINT n = GetPaletteEntries(palette, 0, 256, entries);
    for (UINT i = 0; i < n; ++i)
        table[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    return n;
}

void Put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers on raw bitmaps

void RaisePictureTooLarge() { throw EAbort("The picture is too large to open."); }

// The negative height tells GDI that the first row in memory is the top one; a positive height
// would mean bottom-up rows.
BITMAPINFO TopDownRgbInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Rounds a row up to a whole number of alignment units, given in bits, and returns bytes. For
// width 5 at 24 bits and alignment 32: 120 + 31 = 151, less 151 % 32 = 23 gives 128 bits, so 16
// bytes. The 64-bit arithmetic keeps large widths from overflowing.
std::int64_t BytesPerScanline(std::int64_t width, int bitsPerPixel, int alignment) {
    std::int64_t bits = width * bitsPerPixel + alignment - 1;
    return (bits - bits % alignment) / 8;
}

// The caller owns the new palette. No colours give null, and more than 256 are cut to 256.
HPALETTE PaletteFromColorTable(const RGBQUAD* table, int count) {
    if (count <= 0)
        return nullptr;
    count = std::min(count, 256);
    // LOGPALETTE already contains one entry, so this is one entry more than needed.
    std::vector<unsigned char> buffer(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<std::size_t>(count));
    auto palette = reinterpret_cast<LOGPALETTE*>(buffer.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(count);
    for (int i = 0; i < count; ++i)
        palette->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    return CreatePalette(palette);
}

// Goes through a colour table, so entry flags are not carried over and at most 256 colours are
// kept. An empty palette gives null, as does a null one.
HPALETTE CopyPalette(HPALETTE palette) {
    if (!palette)
        return nullptr;
    RGBQUAD table[256];
    UINT n = PaletteToTable(palette, table);
    return PaletteFromColorTable(table, static_cast<int>(n));
}

// Made once and shared by all images, so it must not be deleted; code that frees or copies
// palettes compares against this handle first.
HPALETTE SystemPalette() {
    static HPALETTE palette = [] {
        static const COLORREF kVga[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                          0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                                          0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
        RGBQUAD table[16];
        // A COLORREF holds blue in its high byte and red in its low one: 0x000080 becomes blue 0,
        // green 0, red 0x80, a dark red.
        for (int i = 0; i < 16; ++i)
            table[i] = RGBQUAD{static_cast<BYTE>(kVga[i] >> 16), static_cast<BYTE>(kVga[i] >> 8),
                               static_cast<BYTE>(kVga[i]), 0};
        return PaletteFromColorTable(table, 16);
    }();
    return palette;
}

// Gives the sizes a caller needs for header and pixel buffers. An 8-bit bitmap needs 40 + 4 * 256
// = 1064 header bytes, a BI_BITFIELDS one 40 + 12 = 52, other depths above 8 just 40.
void GetDIBSizes(HBITMAP bitmap, DWORD& headerSize, DWORD& imageSize) {
    DIBSECTION ds = Describe(bitmap);
    int bits = ds.dsBmih.biSize ? ds.dsBmih.biBitCount : ds.dsBm.bmPlanes * ds.dsBm.bmBitsPixel;
    if (bits <= 8)
        headerSize = 40 + 4 * (1u << bits);
    else if (ds.dsBmih.biCompression == BI_BITFIELDS)
        headerSize = 52;
    else
        headerSize = 40;
    imageSize = static_cast<DWORD>(BytesPerScanline(ds.dsBm.bmWidth, bits, 32) * std::abs(ds.dsBm.bmHeight));
}

// A colour count of 2, 16 or 256 selects 1, 4 or 8 bits; other values keep the bitmap's own depth.
// Aborts if the handle is null or does not name a bitmap.
void InitBitmapInfoHeader(HBITMAP bitmap, BITMAPINFOHEADER& header, int colorCount) {
    DIBSECTION ds{};
    if (!bitmap || GetObjectW(bitmap, sizeof ds, &ds) < static_cast<int>(sizeof(BITMAP)))
        RaiseAbort();
    header = BITMAPINFOHEADER{};
    // For a device-dependent bitmap GetObjectW leaves the DIB header at zero, so the size has to
    // come from the BITMAP part.
    if (ds.dsBmih.biSize >= 40) {
        header = ds.dsBmih;
    } else {
        header.biWidth = ds.dsBm.bmWidth;
        header.biHeight = ds.dsBm.bmHeight;
    }
    header.biSize = 40;
    header.biPlanes = 1;
    switch (colorCount) {
    case 2: header.biBitCount = 1; break;
    case 16: header.biBitCount = 4; break;
    case 256: header.biBitCount = 8; break;
    default: header.biBitCount = static_cast<WORD>(ds.dsBm.bmPlanes * ds.dsBm.bmBitsPixel); break;
    }
    if (header.biSizeImage == 0)
        header.biSizeImage =
            static_cast<DWORD>(BytesPerScanline(header.biWidth, header.biBitCount, 32) * std::abs(header.biHeight));
}

// The info block must have room for the colour table or masks behind the header, and bits for the
// whole image; GetDIBSizes gives both sizes. The count of 0 passed on keeps the bitmap's own
// depth.
bool GetDIB(HBITMAP bitmap, HPALETTE palette, BITMAPINFO* info, void* bits) {
    InitBitmapInfoHeader(bitmap, info->bmiHeader, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HPALETTE oldPalette = nullptr;
    if (palette) {
        oldPalette = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(std::abs(info->bmiHeader.biHeight)), bits, info,
                         DIB_RGB_COLORS);
    if (oldPalette)
        SelectPalette(dc, oldPalette, FALSE);
    DeleteDC(dc);
    return rows != 0;
}

// On entry dib describes the bitmap wanted; once one is made, dib describes what was really
// created. Without a source the result is a blank picture. The source and both palettes stay the
// caller's. Null comes back for an empty or oversized picture or when GDI cannot create it, so
// callers have to cope with a null handle.
HBITMAP CopyBitmap(HBITMAP source, HPALETTE sourcePalette, HPALETTE newPalette, TCanvas* canvas, DIBSECTION& dib) {
    int width = dib.dsBmih.biSize ? dib.dsBmih.biWidth : dib.dsBm.bmWidth;
    int height = dib.dsBmih.biSize ? std::abs(dib.dsBmih.biHeight) : std::abs(dib.dsBm.bmHeight);
    if (!source && (width == 0 || height == 0))
        return nullptr;
    DIBSECTION sourceDesc{};
    if (source) {
        // The source is selected into a context of its own further down, which fails while a
        // canvas still holds it.
        FreeBitmapContexts(source);
        if (GetObjectW(source, sizeof sourceDesc, &sourceDesc) < 24)
            RaiseAbort();
    }
    if (width <= 0 || height <= 0 || width > kMaxBitmapDimension || height > kMaxBitmapDimension)
        return nullptr;
    HDC screen = ScreenDC();
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP result = nullptr;
    // The header decides the kind made: a filled one gives a DIB section, an empty one a
    // device-dependent bitmap, which is monochrome for one plane of one bit and otherwise has the
    // screen's format.
    if (dib.dsBmih.biSize >= 40) {
        InfoBuffer info;
        info.header = dib.dsBmih;
        info.header.biSize = 40;
        // The sign of the height is kept, so a top-down picture stays top-down; only a height of 0
        // is filled in.
        info.header.biHeight = info.header.biHeight ? info.header.biHeight : height;
        info.header.biPlanes = 1;
        if (info.header.biBitCount == 0)
            info.header.biBitCount = 32;
        int bits = info.header.biBitCount;
        if (bits <= 8) {
            UINT entries = 0;
            // A monochrome device bitmap has no colour table to read, so black (entry 0, already
            // zero) and white are set by hand. Otherwise the new palette goes before the source's
            // own table.
            if (bits == 1 && source && !IsDibSection(source)) {
                info.colors[1] = RGBQUAD{255, 255, 255, 0};
                entries = 2;
            } else if (newPalette) {
                entries = PaletteToTable(newPalette, info.colors);
            } else if (source && IsDibSection(source)) {
                entries = ColorTableOf(source, info.colors, 256);
            }
            if (entries == 0) {
                // Nothing to take the colours from (a true-colour source without a palette):
                // black and white for two colours, else the standard colours, never all black.
                if (bits == 1) {
                    info.colors[0] = RGBQUAD{0, 0, 0, 0};
                    info.colors[1] = RGBQUAD{255, 255, 255, 0};
                    entries = 2;
                } else {
                    entries = PaletteToTable(SystemPalette(), info.colors);
                }
            }
            // A palette may hold more colours than the depth can index: 256 entries for a 4-bit
            // picture are cut to 16.
            info.header.biClrUsed = std::min<UINT>(entries, 1u << bits);
            // Also noted in dib, because the count is needed again after the new bitmap has been
            // described.
            dib.dsBmih.biClrUsed = info.header.biClrUsed;
        } else {
            info.header.biClrUsed = 0;
            if (info.header.biCompression == BI_BITFIELDS) {
                DWORD* masks = info.Masks();
                std::copy_n(dib.dsBitfields, 3, masks);
                // With no masks given, 16 bits get the 5-6-5 layout and 32 bits get 8-8-8.
                if (!masks[0] && !masks[1] && !masks[2]) {
                    masks[0] = bits == 16 ? 0xF800 : 0xFF0000;
                    masks[1] = bits == 16 ? 0x07E0 : 0xFF00;
                    masks[2] = bits == 16 ? 0x001F : 0xFF;
                }
            } else {
                info.header.biCompression = BI_RGB;
            }
        }
        // A size carried over from the old picture need not fit the new dimensions; 0 leaves it to
        // the platform to work out.
        info.header.biSizeImage = 0;
        void* pixels = nullptr;
        result = CreateDIBSection(screen, info.Info(), DIB_RGB_COLORS, &pixels, nullptr, 0);
    } else if (dib.dsBm.bmPlanes == 1 && dib.dsBm.bmBitsPixel == 1) {
        result = CreateBitmap(width, height, 1, 1, nullptr);
    } else {
        result = CreateCompatibleBitmap(screen, width, height);
    }
    if (result) {
        HGDIOBJ old = SelectObject(dc, result);
        if (newPalette) {
            SelectPalette(dc, newPalette, FALSE);
            RealizePalette(dc);
        }
        // The whole area is filled before the copy, so whatever the source does not cover shows
        // the canvas's brush, or white without a canvas.
        if (canvas) {
            const COLORREF text = ResolveColor(canvas->Font()->Color());
            const COLORREF back = ResolveColor(canvas->Brush()->Color());
            // A two-colour picture made on a canvas shows in the canvas's font and brush colours;
            // the table goes in first so that the background fill below takes the brush's entry.
            if (dib.dsBmih.biSize >= 40 && dib.dsBmih.biBitCount == 1) {
                const RGBQUAD table[2] = {{GetBValue(text), GetGValue(text), GetRValue(text), 0},
                                          {GetBValue(back), GetGValue(back), GetRValue(back), 0}};
                SetDIBColorTable(dc, 0, 2, table);
            }
            RECT all{0, 0, width, height};
            ::FillRect(dc, &all, canvas->Brush()->GetHandle());
            // When a monochrome source is copied into a colour bitmap, GDI gives its 0 bits the
            // destination's text colour and its 1 bits the destination's background colour.
            SetTextColor(dc, text);
            SetBkColor(dc, back);
        } else {
            PatBlt(dc, 0, 0, width, height, WHITENESS);
        }
        if (source) {
            HDC sourceDc = CreateCompatibleDC(screen);
            HGDIOBJ oldSource = SelectObject(sourceDc, source);
            if (sourcePalette) {
                SelectPalette(sourceDc, sourcePalette, FALSE);
                RealizePalette(sourceDc);
            }
            // For the opposite case, colour into monochrome, the source context's background
            // colour counts: pixels equal to it become 1, the others 0.
            if (canvas) {
                SetTextColor(sourceDc, ResolveColor(canvas->Font()->Color()));
                SetBkColor(sourceDc, ResolveColor(canvas->Brush()->Color()));
            }
            // Copies at the source's own size without scaling. Going from 10x10 to 6x20 keeps the
            // left 6 columns, and rows 10 to 19 keep the fill.
            BitBlt(dc, 0, 0, sourceDesc.dsBm.bmWidth, std::abs(sourceDesc.dsBm.bmHeight), sourceDc, 0, 0, SRCCOPY);
            SelectObject(sourceDc, oldSource);
            DeleteDC(sourceDc);
        }
        // Deselected before it is handed out, since the caller will want to select it into another
        // context.
        SelectObject(dc, old);
        // Saved before the next statement overwrites dib. A 4-bit picture with 5 colours may come
        // back described with 16, and is then set to 5 again.
        DWORD used = dib.dsBmih.biSize >= 40 && dib.dsBmih.biBitCount <= 8 ? dib.dsBmih.biClrUsed : 0;
        dib = Describe(result);
        // The platform pads colour tables to the full 2^bits; the picture keeps its own count.
        if (used && dib.dsBmih.biClrUsed > used)
            dib.dsBmih.biClrUsed = used;
    }
    DeleteDC(dc);
    return result;
}

// ---------------------------------------------------------------------------------------------
// TBitmapImage

void TBitmapImage::FreeHandle() {
    // Handle and DIBHandle can name the same GDI object. That one is left to the destructor, so it
    // is not deleted twice.
    if (Handle && Handle != DIBHandle) {
        // GDI does not delete a bitmap that is still selected into a context, so the canvases must
        // release it first.
        FreeBitmapContexts(Handle);
        DeleteObject(Handle);
    }
    if (MaskHandle) {
        FreeBitmapContexts(MaskHandle);
        DeleteObject(MaskHandle);
    }
    // The shared system palette has to outlive the single image.
    if (Palette && Palette != SystemPalette())
        DeleteObject(Palette);
    Handle = nullptr;
    MaskHandle = nullptr;
    Palette = nullptr;
}

TBitmapImage::~TBitmapImage() {
    if (DIBHandle) {
        FreeBitmapContexts(DIBHandle);
        DeleteObject(DIBHandle);
    }
}

// ---------------------------------------------------------------------------------------------
// Bitmap canvases

TBitmapCanvas::~TBitmapCanvas() { FreeContext(); }

// Builds a memory context with the bitmap and its palette selected and hands it to the canvas.
// With no pixels yet, the context is made without a bitmap of its own.
void TBitmapCanvas::CreateHandle() {
    if (!bitmap_)
        return;
    bitmap_->HandleNeeded();
    HBITMAP handle = bitmap_->image_->Handle;
    // Another bitmap object may share this image and have the handle selected in its canvas; it
    // has to let go before it can be selected here.
    if (handle)
        FreeBitmapContexts(handle);
    // Must come after the contexts are freed and before the selection below: reading a DIB's
    // colour table selects the DIB into a temporary context.
    bitmap_->PaletteNeeded();
    HDC dc = CreateCompatibleDC(ScreenDC());
    oldBitmap_ = handle ? SelectObject(dc, handle) : nullptr;
    oldPalette_ = nullptr;
    if (HPALETTE palette = bitmap_->image_->Palette) {
        oldPalette_ = SelectPalette(dc, palette, TRUE);
        RealizePalette(dc);
    }
    SetHandle(dc);
    ContextCanvases().push_back(this);
}

// Puts the former bitmap and palette back, which frees the picture's handle for other contexts,
// and then deletes the context. Does nothing if there is none, so it may be called repeatedly. The
// canvas can make a new context later through CreateHandle.
void TBitmapCanvas::FreeContext() {
    HDC dc = CurrentHandle();
    if (!dc)
        return;
    if (oldBitmap_)
        SelectObject(dc, oldBitmap_);
    if (oldPalette_)
        SelectPalette(dc, oldPalette_, TRUE);
    // The canvas forgets the handle before the context goes, so it is not left with a deleted one.
    SetHandle(nullptr);
    DeleteDC(dc);
    oldBitmap_ = nullptr;
    oldPalette_ = nullptr;
    auto& list = ContextCanvases();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void FreeAllBitmapContexts() {
    auto& list = ContextCanvases();
    // Ends because FreeContext takes the canvas off the list, which it does only while the canvas
    // has a handle. A canvas must therefore not be listed without a live context.
    while (!list.empty())
        list.back()->FreeContext();
}

// Makes the canvases that hold this bitmap or mask, or whose image refers to it, give up their
// context. Call it before selecting the handle elsewhere or deleting it.
void FreeBitmapContexts(HGDIOBJ bitmapHandle) {
    auto& list = ContextCanvases();
    // Runs backwards because FreeContext erases from this same list; the bounds check covers the
    // case that it shrank by more than one entry.
    for (std::size_t i = list.size(); i-- > 0;) {
        if (i >= list.size())
            continue;
        TBitmapCanvas* canvas = list[i];
        TBitmapImage* image = canvas->Bitmap() ? canvas->Bitmap()->Image() : nullptr;
        // The context's current bitmap is asked as well, since the image's handle may have changed
        // after the context was made.
        if (image && (image->Handle == bitmapHandle || image->MaskHandle == bitmapHandle ||
                      GetCurrentObject(canvas->CurrentHandle(), OBJ_BITMAP) == bitmapHandle))
            canvas->FreeContext();
    }
}

// ---------------------------------------------------------------------------------------------
// TBitmap

TBitmap::TBitmap() {
    image_ = new TBitmapImage;
    image_->DIB.dsBmih.biSize = 40;  // new pictures are DIBs: their pixels can be reached directly
    image_->Reference();
}

TBitmap::~TBitmap() {
    // The context goes first, so that the bitmap is no longer selected when the image is released.
    FreeContext();
    image_->ReleaseImage();
    delete canvas_;
}

void TBitmap::FreeContext() {
    if (canvas_)
        canvas_->FreeContext();
}

// Takes ownership of the handle and palette and gives up this object's share of the old image.
// With a filled DIB header the handle also serves as DIBHandle. The mask and palette flags are
// cleared because they belonged to the old image. It does not report the change; callers do that
// where it is needed.
void TBitmap::NewImage(HBITMAP handle, HPALETTE palette, const DIBSECTION& dib) {
    auto fresh = new TBitmapImage;
    fresh->Handle = handle;
    fresh->Palette = palette;
    fresh->DIB = dib;
    if (dib.dsBmih.biSize >= 40)
        fresh->DIBHandle = handle;
    fresh->Reference();
    FreeContext();
    image_->ReleaseImage();
    image_ = fresh;
    maskValid_ = false;
    noPalette_ = false;
}

// Leaves the caller's handle and palette alone and installs copies. The description is taken by
// value because CopyBitmap rewrites it, and callers pass the description of the image being
// replaced. The system palette is passed on as it is.
void TBitmap::CopyImage(HBITMAP handle, HPALETTE palette, DIBSECTION dib) {
    FreeContext();
    HPALETTE copy = palette == SystemPalette() ? palette : CopyPalette(palette);
    HBITMAP fresh = CopyBitmap(handle, palette, copy, canvas_, dib);
    NewImage(fresh, copy, dib);
}

// Assigning another bitmap copies no pixels: both objects then refer to one image, and Unshare
// makes a private copy when either is about to change.
void TBitmap::Assign(TPersistent* source) {
    if (!source) {
        DIBSECTION empty{};
        // An empty picture is still described as a DIB, so a later SetSize creates a DIB section.
        empty.dsBmih.biSize = 40;
        NewImage(nullptr, nullptr, empty);
    } else if (auto other = dynamic_cast<TBitmap*>(source)) {
        if (other == this)
            return;
        FreeContext();
        other->image_->Reference();
        image_->ReleaseImage();
        image_ = other->image_;
        TransparentColor = other->TransparentColor;
        maskValid_ = false;
        noPalette_ = other->noPalette_;
    } else {
        TGraphic::Assign(source);
        return;
    }
    PaletteModified = image_->Palette != nullptr;
    Changed(this);
}

// The pixels may differ now, so the mask no longer fits; MaskHandleNeeded rebuilds it at the next
// request.
void TBitmap::Changed(TObject* sender) {
    maskCurrent_ = false;
    TGraphic::Changed(sender);
}

// Called by the canvas before it draws, so that drawing does not show up in other bitmaps sharing
// the image.
void TBitmap::Changing() { Unshare(); }

// Must run before the pixels are changed. A shared image is copied; an unshared one only loses its
// separate DIB copy, which DIBNeeded makes again on request.
void TBitmap::Unshare() {
    if (image_->RefCount() > 1) {
        HandleNeeded();
        CopyImage(image_->Handle, image_->Palette, image_->DIB);
    } else if (image_->DIBHandle && image_->DIBHandle != image_->Handle) {
        // A DIB copy of a device-dependent bitmap no longer matches once the bitmap changes.
        FreeBitmapContexts(image_->DIBHandle);
        DeleteObject(image_->DIBHandle);
        image_->DIBHandle = nullptr;
    }
}

// The canvas is made on first use and belongs to the bitmap, which deletes it in its destructor.
// Its two events are tied back to Changing and Changed, so drawing unshares the image first and
// marks the mask stale afterwards.
TCanvas* TBitmap::GetCanvas() {
    if (!canvas_) {
        canvas_ = new TBitmapCanvas(this);
        canvas_->OnChange = [this](TObject* sender) { Changed(sender); };
        canvas_->OnChanging = [this](TObject*) { Changing(); };
    }
    return canvas_;
}

// Returns 1 for a device-dependent bitmap and 0 for a DIB. Before any handle exists, the header
// size in the description decides, so a new empty bitmap counts as a DIB.
int TBitmap::HandleType() const {
    if ((image_->Handle && image_->Handle != image_->DIBHandle) || (!image_->DIBHandle && image_->DIB.dsBmih.biSize == 0))
        return 1;
    return 0;
}

bool TBitmap::IsMonochrome() const { return image_->DIB.dsBm.bmPlanes == 1 && image_->DIB.dsBm.bmBitsPixel == 1; }

TPixelFormat TBitmap::PixelFormat() const {
    if (HandleType() == 1)
        return pfDevice;
    switch (image_->DIB.dsBmih.biBitCount) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    // Both 15-bit and 16-bit formats store 16 bits per pixel; the six-bit green mask 0x07E0 tells
    // 5-6-5 apart from 5-5-5.
    case 16: return image_->DIB.dsBmih.biCompression == BI_BITFIELDS && image_->DIB.dsBitfields[1] == 0x07E0 ? pf16bit : pf15bit;
    case 24: return pf24bit;
    // An empty bitmap without a bit count also lands here, in line with CopyBitmap, which turns a
    // count of 0 into 32.
    default: return pf32bit;
    }
}

// Creates nothing: Handle stays null if there is no DIB either, so callers have to test it.
void TBitmap::HandleNeeded() {
    if (!image_->Handle)
        image_->Handle = image_->DIBHandle;
}

// Frees the context so that the caller can select the handle, and unshares so that changes made
// through it stay in this bitmap. The image still owns the handle.
HBITMAP TBitmap::GetHandle() {
    FreeContext();
    HandleNeeded();
    Unshare();
    return image_->Handle;
}

// Gives a device-dependent bitmap a DIB copy next to it. image_->DIB is left as it was and goes on
// describing the device bitmap, so code that needs the copy's layout has to describe DIBHandle
// itself.
void TBitmap::DIBNeeded() {
    if (!image_->Handle || image_->DIBHandle)
        return;
    PaletteNeeded();
    DIBSECTION dib = image_->DIB;
    if (dib.dsBmih.biSize == 0) {
        dib.dsBmih.biSize = 40;
        dib.dsBmih.biWidth = dib.dsBm.bmWidth;
        dib.dsBmih.biHeight = dib.dsBm.bmHeight;
        dib.dsBmih.biPlanes = 1;
        dib.dsBmih.biBitCount = static_cast<WORD>(dib.dsBm.bmPlanes * dib.dsBm.bmBitsPixel);
    }
    image_->DIBHandle = CopyBitmap(image_->Handle, image_->Palette, image_->Palette, nullptr, dib);
}

// Builds the palette on demand from the DIB's colour table, 16 entries for a 4-bit picture.
// noPalette_ remembers a fruitless attempt, so it is not repeated until the image is replaced.
void TBitmap::PaletteNeeded() {
    if (noPalette_ || image_->Palette)
        return;
    if (image_->DIBHandle && image_->DIB.dsBmih.biBitCount <= 8) {
        RGBQUAD table[256];
        UINT n = ColorTableOf(image_->DIBHandle, table, 1u << image_->DIB.dsBmih.biBitCount);
        image_->Palette = PaletteFromColorTable(table, static_cast<int>(n));
    }
    // The screen always has at least as many colours as any picture here: no halftone palette.
    if (!image_->Palette)
        noPalette_ = true;
}

HPALETTE TBitmap::GetPalette() {
    PaletteNeeded();
    return image_->Palette;
}

// Takes ownership of the palette passed in.
void TBitmap::SetPalette(HPALETTE palette) {
    if (palette == image_->Palette)
        return;
    HandleNeeded();
    // A new palette needs a redrawn copy, so that the pixels are matched to the new colours. A
    // shared image needs one as well, even for a null palette, because the other owners keep the
    // old one. Otherwise only the palette handle is swapped.
    if (image_->Handle && (palette || image_->RefCount() > 1)) {
        DIBSECTION dib = image_->DIB;
        HBITMAP fresh = CopyBitmap(image_->Handle, image_->Palette, palette, canvas_, dib);
        NewImage(fresh, palette, dib);
    } else {
        if (image_->Palette && image_->Palette != SystemPalette())
            DeleteObject(image_->Palette);
        image_->Palette = palette;
    }
    PaletteModified = true;
    Changed(this);
}

// An explicit colour wins; by default it is the bottom left pixel, or white for a monochrome or
// empty picture. All three results carry a mark in the top byte, which MakeMask strips before
// comparing colours. Reading the pixel goes through the canvas and may leave the bitmap selected
// in its context.
TColor TBitmap::GetTransparentColor() {
    if (TransparentColor != clDefaultTransparent)
        return static_cast<TColor>(ResolveColor(TransparentColor) | 0x02000000);
    if (IsMonochrome() || GetWidth() == 0 || GetHeight() == 0)
        return 0x02FFFFFF;
    return static_cast<TColor>(GetCanvas()->GetPixel(0, GetHeight() - 1) | 0x02000000);
}

// Takes ownership of the handle, unlike SetHandleWithPalette, but keeps the palette the bitmap
// already had.
void TBitmap::SetHandle(HBITMAP handle) {
    if (handle == image_->Handle)
        return;
    FreeContext();
    DIBSECTION dib = Describe(handle);
    HPALETTE palette = nullptr;
    // As sole owner, the palette is moved out and the old image's field cleared, so that it does
    // not go away with that image. Other owners of a shared image still need theirs, so it is
    // copied.
    if (image_->RefCount() == 1) {
        palette = image_->Palette;
        image_->Palette = nullptr;
    } else if (image_->Palette) {
        palette = image_->Palette == SystemPalette() ? image_->Palette : CopyPalette(image_->Palette);
    }
    NewImage(handle, palette, dib);
    Changed(this);
}

// Works on copies, so the caller keeps both the handle and the palette.
void TBitmap::SetHandleWithPalette(HBITMAP handle, HPALETTE palette) {
    FreeContext();
    CopyImage(handle, palette, Describe(handle));
    PaletteModified = image_->Palette != nullptr;
    Changed(this);
}

// Crops or extends the picture without scaling it; added area gets the canvas's brush, or white if
// no canvas has been made. With a width or height of 0 CopyBitmap returns null, which empties the
// picture but keeps its format in the description for the next size.
void TBitmap::SetSize(int width, int height) {
    if (width == GetWidth() && height == GetHeight())
        return;
    HandleNeeded();
    DIBSECTION dib = image_->DIB;
    dib.dsBm.bmWidth = width;
    dib.dsBm.bmHeight = height;
    dib.dsBmih.biWidth = width;
    dib.dsBmih.biHeight = dib.dsBmih.biHeight < 0 ? -height : height;
    // An empty device-dependent bitmap has no format yet, so it is given a colour one.
    if (dib.dsBmih.biSize == 0 && dib.dsBm.bmPlanes == 0) {
        dib.dsBm.bmPlanes = 1;
        dib.dsBm.bmBitsPixel = 32;
    }
    CopyImage(image_->Handle, image_->Palette, dib);
    Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    // An empty bitmap goes on even if the format matches, so that the format is written down for
    // later.
    if (format == PixelFormat() && !GetEmpty())
        return;
    if (format == pfDevice) {
        SetHandleType(1);
        return;
    }
    DIBSECTION dib{};
    dib.dsBmih.biSize = 40;
    dib.dsBmih.biWidth = GetWidth();
    dib.dsBmih.biHeight = GetHeight();
    dib.dsBmih.biPlanes = 1;
    dib.dsBmih.biBitCount = static_cast<WORD>(BitsOf(format));
    HPALETTE palette = image_->Palette;
    HPALETTE temporary = nullptr;
    // 4 bits use the fixed 16 colours. For 8 bits a halftone palette is made just for this call:
    // the image receives a copy, and the original is deleted at the end.
    if (format == pf4bit) {
        palette = SystemPalette();
    } else if (format == pf8bit) {
        temporary = palette = CreateHalftonePalette(ScreenDC());
    }
    // 15 bits need no masks, because BI_RGB with 16 bits per pixel already means 5-5-5.
    if (format == pf16bit) {
        dib.dsBmih.biCompression = BI_BITFIELDS;
        dib.dsBitfields[0] = 0xF800;
        dib.dsBitfields[1] = 0x07E0;
        dib.dsBitfields[2] = 0x001F;
    }
    if (GetEmpty()) {
        image_->DIB = dib;  // made later, at the first SetSize
    } else {
        HBITMAP source = GetHandle();
        HPALETTE copy = palette ? (palette == SystemPalette() ? palette : CopyPalette(palette)) : nullptr;
        HBITMAP fresh = CopyBitmap(source, image_->Palette, copy, canvas_, dib);
        NewImage(fresh, copy, dib);
    }
    if (temporary)
        DeleteObject(temporary);
    PaletteModified = image_->Palette != nullptr;
    Changed(this);
}

void TBitmap::SetMonochrome(bool monochrome) {
    if (monochrome == IsMonochrome())
        return;
    HandleNeeded();
    // The empty DIB header makes CopyBitmap choose a device-dependent bitmap, so this also turns a
    // DIB into one.
    DIBSECTION dib{};
    dib.dsBm.bmWidth = GetWidth();
    dib.dsBm.bmHeight = GetHeight();
    dib.dsBm.bmPlanes = 1;
    dib.dsBm.bmBitsPixel = monochrome ? 1 : 32;
    CopyImage(image_->Handle, image_->Palette, dib);
    Changed(this);
}

void TBitmap::SetHandleType(int type) {
    if (type == HandleType())
        return;
    // With no pixels to convert, only the header size is set; HandleType reads it, and CopyBitmap
    // later chooses the kind by it.
    if (!image_->Handle && !image_->DIBHandle) {
        image_->DIB.dsBmih.biSize = type == 0 ? 40 : 0;
        return;
    }
    HandleNeeded();
    DIBSECTION dib = image_->DIB;
    if (type == 1) {
        if (image_->Handle != image_->DIBHandle)
            return;
        // Clearing the header asks CopyBitmap for a device-dependent bitmap; one bit per pixel is
        // kept so that a monochrome picture stays monochrome.
        dib.dsBmih = BITMAPINFOHEADER{};
        if (dib.dsBm.bmBitsPixel != 1)
            dib.dsBm.bmBitsPixel = 32;
    } else {
        DIBNeeded();
        dib = image_->DIB;
        // DIBNeeded does not update the image's description, so the header is filled in here from
        // the BITMAP part.
        if (dib.dsBmih.biSize == 0) {
            dib.dsBmih.biSize = 40;
            dib.dsBmih.biWidth = dib.dsBm.bmWidth;
            dib.dsBmih.biHeight = dib.dsBm.bmHeight;
            dib.dsBmih.biBitCount = static_cast<WORD>(dib.dsBm.bmPlanes * dib.dsBm.bmBitsPixel);
        }
    }
    CopyImage(image_->Handle, image_->Palette, dib);
    Changed(this);
}

namespace {

// A monochrome bitmap in which the pixels of the colour are white and all others black.
HBITMAP MakeMask(HBITMAP source, int width, int height, TColor color) {
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    HDC maskDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    // An all-black mask means that no pixel is transparent.
    if (color == clNoTransparent || !source) {
        PatBlt(maskDc, 0, 0, width, height, BLACKNESS);
    } else {
        HDC sourceDc = CreateCompatibleDC(nullptr);
        HGDIOBJ oldSource = SelectObject(sourceDc, source);
        // Copying to a monochrome bitmap turns pixels of this background colour white, so the blit
        // does the comparison. The top byte is dropped because it holds a mark, not a colour.
        SetBkColor(sourceDc, static_cast<COLORREF>(color) & 0xFFFFFF);
        BitBlt(maskDc, 0, 0, width, height, sourceDc, 0, 0, SRCCOPY);
        SelectObject(sourceDc, oldSource);
        DeleteDC(sourceDc);
    }
    SelectObject(maskDc, oldMask);
    DeleteDC(maskDc);
    return mask;
}

}  // namespace

// Replaces the picture itself by its mask for the colour, which leaves a monochrome
// device-dependent bitmap. Bitmaps that shared the old image keep theirs.
void TBitmap::Mask(TColor color) {
    FreeContext();
    HandleNeeded();
    FreeBitmapContexts(image_->Handle);
    // clNoTransparent is passed on unresolved, because MakeMask recognises it by its value.
    HBITMAP mask = MakeMask(image_->Handle, GetWidth(), GetHeight(), color == clNoTransparent ? color : static_cast<TColor>(ResolveColor(color)));
    HPALETTE palette = image_->Palette ? CopyPalette(image_->Palette) : nullptr;
    NewImage(mask, palette, Describe(mask));
    Changed(this);
}

// maskValid_ is cleared when the image is replaced, maskCurrent_ when the pixels change; the mask
// is reused only if both still hold.
void TBitmap::MaskHandleNeeded() {
    if (maskValid_ && maskCurrent_)
        return;
    if (image_->MaskHandle) {
        FreeBitmapContexts(image_->MaskHandle);
        DeleteObject(image_->MaskHandle);
        image_->MaskHandle = nullptr;
    }
    TColor color = GetTransparentColor();
    // Needed after the colour has been found, since reading the corner pixel may have selected the
    // bitmap into the canvas's context again, and MakeMask has to select it into its own.
    FreeContext();
    HandleNeeded();
    image_->MaskHandle = MakeMask(image_->Handle, GetWidth(), GetHeight(), color);
    maskValid_ = maskCurrent_ = true;
}

HBITMAP TBitmap::GetMaskHandle() {
    MaskHandleNeeded();
    return image_->MaskHandle;
}

// Row 0 is the top row whatever the storage order. A device-dependent bitmap is turned into a DIB
// for good. A row out of range or an empty picture gives null, and the pointer is good only as
// long as this DIB exists.
void* TBitmap::GetScanLine(int row) {
    if (HandleType() == 1)
        SetHandleType(0);
    DIBNeeded();
    // GDI may hold back drawing calls in a batch; they must be finished before the pixels are
    // touched directly.
    GdiFlush();
    const DIBSECTION& dib = image_->DIB;
    if (!image_->DIBHandle || row < 0 || row >= GetHeight())
        return nullptr;
    DIBSECTION live = Describe(image_->DIBHandle);
    auto bits = static_cast<std::uint8_t*>(live.dsBm.bmBits);
    std::int64_t stride = BytesPerScanline(dib.dsBm.bmWidth, live.dsBmih.biBitCount, 32);
    // A positive height means bottom-up storage: in a picture 10 rows high, row 0 is stored as row
    // 9.
    std::int64_t stored = live.dsBmih.biHeight > 0 ? GetHeight() - 1 - row : row;
    return bits + stored * stride;
}

void TBitmap::GetScanLines(std::vector<std::uint8_t*>& rows) {
    rows.resize(static_cast<std::size_t>(GetHeight()));
    for (int y = 0; y < GetHeight(); ++y)
        rows[static_cast<std::size_t>(y)] = static_cast<std::uint8_t*>(GetScanLine(y));
}

void TBitmap::Draw(TCanvas* canvas, const RECT& rect) {
    HandleNeeded();
    if (!image_->Handle)
        return;
    canvas->RequiredState(csAllValid);
    HDC dest = canvas->CurrentHandle();
    if (!dest)
        return;
    PaletteNeeded();
    HPALETTE oldPalette = nullptr;
    if (image_->Palette) {
        oldPalette = SelectPalette(dest, image_->Palette, TRUE);
        RealizePalette(dest);
    }
    // Otherwise shrinking would combine the dropped rows and columns with the kept ones, which
    // spoils colours.
    if (!IsMonochrome())
        SetStretchBltMode(dest, COLORONCOLOR);
    // The mask has to be ready before the source context is asked for, because building it frees
    // the canvas's context.
    if (GetTransparent())
        MaskHandleNeeded();
    GetCanvas()->RequiredState(csHandleValid);
    HDC source = canvas_->CurrentHandle();
    const int w = GetWidth(), h = GetHeight();
    if (GetTransparent()) {
        HDC maskDc = CreateCompatibleDC(nullptr);
        HGDIOBJ oldMask = SelectObject(maskDc, image_->MaskHandle);
        // The mask is as large as the picture, so both are read from their top left corner.
        MaskedTransparentCopy(dest, rect, source, RECT{0, 0, w, h}, maskDc, POINT{0, 0});
        SelectObject(maskDc, oldMask);
        DeleteDC(maskDc);
    } else {
        StretchBlt(dest, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, source, 0, 0, w, h,
                   SRCCOPY);
    }
    if (oldPalette)
        SelectPalette(dest, oldPalette, TRUE);
}

// ---------------------------------------------------------------------------------------------
// BMP reading and writing

void TBitmap::ReadDIB(TStream& stream, std::int64_t count) {
    // The header, table and pixel reads go through this, so count stays the number of bytes left
    // and a size beyond it aborts before anything is read.
    auto take = [&](void* buffer, std::int64_t n) {
        if (n < 0 || n > count)
            RaiseAbort();  // the header promises more than the data holds
        stream.ReadBuffer(buffer, static_cast<int>(n));
        count -= n;
    };
    std::uint32_t headerSize = 0;
    DWORD masks[3] = {};
    take(&headerSize, 4);
    BITMAPINFOHEADER header{};
    // The 12-byte header is the old core format, with 16-bit fields and three-byte colour entries.
    bool core = headerSize == 12;
    if (core) {
        std::uint16_t fields[4];
        take(fields, 8);
        header.biWidth = fields[0];
        header.biHeight = static_cast<std::int16_t>(fields[1]);
        header.biPlanes = fields[2];
        header.biBitCount = fields[3];
    } else {
        // Later headers (V4, V5) extend the 40-byte one; the masks sit right after its 40 bytes.
        if (headerSize < 40 || headerSize > 124)
            RaiseAbort();
        // The four size bytes are already read, so rest begins at header offset 4: the remaining
        // 36 bytes complete the 40-byte header, and the masks at offset 40 are at rest + 36.
        std::vector<unsigned char> rest(headerSize - 4);
        take(rest.data(), headerSize - 4);
        std::memcpy(reinterpret_cast<unsigned char*>(&header) + 4, rest.data(), 36);
        if (headerSize >= 52)
            std::memcpy(masks, rest.data() + 36, 12);
    }
    // Whatever header was read, it continues as a plain 40-byte one, the only size InfoBuffer has
    // room for.
    header.biSize = 40;
    const int bits = header.biBitCount;
    // Widened before taking the absolute value, because the smallest 32-bit height has no positive
    // counterpart in 32 bits.
    const std::int64_t width = header.biWidth, height = std::abs(static_cast<std::int64_t>(header.biHeight));
    if (header.biPlanes != 1)
        RaiseAbort();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        RaiseAbort();
    if (width <= 0 || height <= 0)
        RaiseAbort();
    if (width > kMaxBitmapDimension || height > kMaxBitmapDimension)
        RaisePictureTooLarge();
    const std::int64_t imageBytes = BytesPerScanline(width, bits, 32) * height;
    if (static_cast<std::uint64_t>(imageBytes) > kMaxBitmapBytes)
        RaisePictureTooLarge();
    const DWORD compression = header.biCompression;
    if (compression == BI_BITFIELDS) {
        if (bits != 16 && bits != 32)
            RaiseAbort();
        // A 40-byte header does not include the masks; they follow it as separate data.
        if (headerSize == 40)
            take(masks, 12);
    } else if (!(compression == BI_RGB || (compression == BI_RLE8 && bits == 8) || (compression == BI_RLE4 && bits == 4))) {
        RaiseAbort();
    }

    // Colours used: all of them for 0, at most what the bit count can index (and 256).
    std::uint64_t declared = header.biClrUsed;
    if (declared == 0 && bits <= 8)
        declared = 1u << bits;
    // Above 8 bits a table is optional and serves only as a palette.
    std::uint64_t colors = std::min<std::uint64_t>(declared, bits <= 8 ? (1u << bits) : 256u);
    InfoBuffer info;
    const int entrySize = core ? 3 : 4;
    std::vector<unsigned char> table(static_cast<std::size_t>(colors) * entrySize);
    take(table.data(), static_cast<std::int64_t>(table.size()));
    // Table entries beyond what we keep are skipped, within the data.
    std::int64_t extra = static_cast<std::int64_t>(std::min<std::uint64_t>((declared - colors) * entrySize, 1ull << 40));
    // For an 8-bit picture declaring 300 colours, 256 are kept and 44 * 4 = 176 bytes are skipped.
    // The cap of 1 << 40 keeps the later arithmetic in range.
    if (extra > count)
        RaiseAbort();
    stream.Seek(extra, soFromCurrent);
    count -= extra;
    for (std::uint64_t i = 0; i < colors; ++i)
        info.colors[i] = RGBQUAD{table[i * entrySize], table[i * entrySize + 1], table[i * entrySize + 2], 0};
    header.biClrUsed = static_cast<DWORD>(colors);

    HBITMAP handle = nullptr;
    HPALETTE palette = nullptr;
    info.header = header;
    if (compression == BI_RLE4 || compression == BI_RLE8) {
        // The packed size does not follow from the dimensions, so the header's value is used,
        // limited to the bytes left; if it is 0, all that remains is taken.
        std::int64_t size = header.biSizeImage ? std::min<std::int64_t>(header.biSizeImage, count) : count;
        std::vector<unsigned char> data(static_cast<std::size_t>(size));
        take(data.data(), size);
        info.header.biSizeImage = static_cast<DWORD>(size);
        HDC dc = CreateCompatibleDC(ScreenDC());
        // A new memory context has a monochrome bitmap selected, and CreateDIBitmap follows the
        // context's format. A one-pixel screen bitmap makes the decoded picture a colour one.
        HBITMAP colour = CreateCompatibleBitmap(ScreenDC(), 1, 1);
        HGDIOBJ old = SelectObject(dc, colour);
        if (colors) {
            palette = PaletteFromColorTable(info.colors, static_cast<int>(colors));
            SelectPalette(dc, palette, FALSE);
            RealizePalette(dc);
        }
        // The platform decodes the runs with bounds checks; damaged runs make it fail.
        handle = CreateDIBitmap(dc, &info.header, CBM_INIT, data.data(), info.Info(), DIB_RGB_COLORS);
        SelectObject(dc, old);
        DeleteObject(colour);
        DeleteDC(dc);
        if (!handle) {
            if (palette)
                DeleteObject(palette);
            RaiseAbort();
        }
    } else {
        if (compression == BI_BITFIELDS)
            std::copy_n(masks, 3, info.Masks());
        info.header.biSizeImage = 0;
        void* pixels = nullptr;
        handle = CreateDIBSection(ScreenDC(), info.Info(), DIB_RGB_COLORS, &pixels, nullptr, 0);
        if (!handle)
            RaiseAbort();
        // At most the section's own size is read, whatever the header's image size says.
        std::int64_t n = std::min(imageBytes, count);
        // Nothing owns the section yet, so it has to be deleted here if reading fails. Pixel data
        // that ends early is accepted, since n is limited to what is left.
        try {
            take(pixels, n);
        } catch (...) {
            DeleteObject(handle);
            throw;
        }
        // Up to 8 bits the colours are in the section's own table, from which PaletteNeeded builds
        // a palette when one is asked for.
        if (colors && bits > 8)
            palette = PaletteFromColorTable(info.colors, static_cast<int>(colors));
    }
    AdoptDIB(handle, palette, bits, static_cast<DWORD>(colors));
    Changed(this);
}

// Takes ownership of both handles. Up to 8 bits the picture's own colour count replaces the one
// the platform reports; decoded run-length pictures are device-dependent, have no header and are
// left alone. Callers still have to call Changed.
void TBitmap::AdoptDIB(HBITMAP handle, HPALETTE palette, int bits, DWORD colorsUsed) {
    DIBSECTION described = Describe(handle);
    if (described.dsBmih.biSize && bits <= 8)
        described.dsBmih.biClrUsed = colorsUsed;
    NewImage(handle, palette, described);
    PaletteModified = palette != nullptr;
}

// Replaces the picture by a new DIB and returns pointers to its rows, top row first, for the
// caller to fill. Takes ownership of the palette, and deletes it if the section cannot be made.
void TBitmap::NewPixels(int width, int height, int bits, const RGBQUAD* colors, int colorCount, HPALETTE palette,
                        std::vector<std::uint8_t*>& rows) {
    FreeContext();
    InfoBuffer info;
    info.header.biSize = 40;
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bits);
    info.header.biCompression = BI_RGB;
    // Limited to what the depth can index, so 300 colours at 4 bits become 16. Without colours, or
    // above 8 bits, it is 0 and nothing is copied.
    const int count = bits <= 8 && colors ? std::clamp(colorCount, 0, 1 << bits) : 0;
    std::copy_n(colors, count, info.colors);
    info.header.biClrUsed = static_cast<DWORD>(count);
    void* pixels = nullptr;
    HBITMAP handle = CreateDIBSection(ScreenDC(), info.Info(), DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!handle) {
        if (palette)
            DeleteObject(palette);
        RaisePictureTooLarge();
    }
    AdoptDIB(handle, palette, bits, static_cast<DWORD>(count));
    GetScanLines(rows);
    Changed(this);
}

// A stream with nothing left empties the bitmap instead of failing. Of the 14-byte file header
// only the two letters are checked; the rest is passed over.
void TBitmap::LoadFromStream(TStream& stream) {
    FreeContext();
    std::int64_t count = stream.GetSize() - stream.GetPosition();
    if (count <= 0) {
        Assign(nullptr);
        return;
    }
    unsigned char fileHeader[14];
    if (count < 14)
        RaiseAbort();
    stream.ReadBuffer(fileHeader, 14);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        RaiseAbort();
    // A damaged picture leaves the bitmap as it was: the image is only replaced at the end.
    ReadDIB(stream, count - 14);
}

void TBitmap::LoadFromResourceName(const char* name) {
    // A bitmap resource has no 14-byte file header, so its data goes to ReadDIB from the first
    // byte.
    TResourceStream stream(name, RT_BITMAP);
    FreeContext();
    if (stream.GetSize() <= 0)
        RaiseAbort();  // no such resource
    ReadDIB(stream, stream.GetSize());
}

void TBitmap::SaveToStream(TStream& stream) {
    HandleNeeded();
    DIBNeeded();
    if (!image_->DIBHandle)
        return;
    // Describes the actual DIB, since for a device-dependent bitmap image_->DIB tells nothing
    // about the copy's layout.
    DIBSECTION dib = Describe(image_->DIBHandle);
    RGBQUAD table[256];
    UINT entries = 0;
    if (dib.dsBmih.biBitCount <= 8) {
        // The picture's own colour count, so that a 5-colour picture is written with 5 entries and
        // not with a padded table; 0 means no limit of its own.
        DWORD kept = image_->DIB.dsBmih.biSize ? image_->DIB.dsBmih.biClrUsed : 0;
        entries = ColorTableOf(image_->DIBHandle, table, kept ? std::min<DWORD>(kept, 256) : 256);
        if (!entries && image_->Palette && !image_->Halftone)
            entries = PaletteToTable(image_->Palette, table);
    }
    const bool masks = dib.dsBmih.biBitCount > 8 && dib.dsBmih.biCompression == BI_BITFIELDS;
    if (masks && !dib.dsBitfields[0] && !dib.dsBitfields[1] && !dib.dsBitfields[2]) {
        bool sixteen = dib.dsBmih.biBitCount == 16;
        dib.dsBitfields[0] = sixteen ? 0xF800 : 0xFF0000;
        dib.dsBitfields[1] = sixteen ? 0x07E0 : 0xFF00;
        dib.dsBitfields[2] = sixteen ? 0x001F : 0xFF;
    }
    BITMAPINFOHEADER header = dib.dsBmih;
    header.biSize = 40;
    // The count in the header must match the entries written, as a reader finds the end of the
    // table by it.
    if (entries)
        header.biClrUsed = entries;
    const std::int64_t imageBytes = BytesPerScanline(dib.dsBm.bmWidth, header.biBitCount, 32) * std::abs(header.biHeight);
    header.biSizeImage = static_cast<DWORD>(imageBytes);
    // Position of the pixels from the start of the file: with 256 colours 14 + 40 + 0 + 1024 =
    // 1078.
    const std::uint32_t offset = 14 + 40 + (masks ? 12 : 0) + 4 * entries;
    std::string out;
    out.reserve(offset);
    // Written low byte first, this comes out as the letters BM that LoadFromStream looks for.
    Put16(out, 0x4D42);
    Put32(out, static_cast<std::uint32_t>(offset + imageBytes));
    Put32(out, 0);
    Put32(out, offset);
    out.append(reinterpret_cast<const char*>(&header), 40);
    if (masks)
        out.append(reinterpret_cast<const char*>(dib.dsBitfields), 12);
    out.append(reinterpret_cast<const char*>(table), 4 * entries);
    // Pending drawing has to reach the pixel memory before it is read below.
    GdiFlush();
    stream.WriteBuffer(out.data(), static_cast<int>(out.size()));
    stream.WriteBuffer(dib.dsBm.bmBits, static_cast<int>(imageBytes));
}

// ---------------------------------------------------------------------------------------------
// Canvas operations that need bitmaps

void TCanvas::CopyReplacingColor(const RECT& destination, TBitmap* bitmap, const RECT& sourceRect, TColor color) {
    if (!bitmap)
        return;
    // Has to come before the context is requested: on a bitmap's canvas the change may copy a
    // shared image and drop the context.
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    HDC dest = CurrentHandle();
    std::unique_ptr<TBitmap> temporary;
    HDC maskDc = nullptr;
    HGDIOBJ oldMask = nullptr;
    // For the bitmap's own transparent colour its cached mask will do. For another colour a
    // temporary bitmap, sharing the image at first, is turned into the mask, and the bitmap itself
    // keeps its picture.
    if (color == bitmap->TransparentColor) {
        maskDc = CreateCompatibleDC(nullptr);
        oldMask = SelectObject(maskDc, bitmap->GetMaskHandle());
    } else {
        temporary = std::make_unique<TBitmap>();
        temporary->Assign(bitmap);
        temporary->Mask(color);
        temporary->GetCanvas()->RequiredState(csHandleValid);
    }
    HDC mask = maskDc ? maskDc : temporary->GetCanvas()->CurrentHandle();
    const int dw = destination.right - destination.left, dh = destination.bottom - destination.top;
    const int sw = sourceRect.right - sourceRect.left, sh = sourceRect.bottom - sourceRect.top;
    // Asked for only after the mask is made, because making it frees the context that holds this
    // bitmap.
    bitmap->GetCanvas()->RequiredState(csHandleValid);
    HDC source = bitmap->GetCanvas()->CurrentHandle();
    // With a clear brush there is no colour to put in, so pixels of the replaced colour are simply
    // left out.
    if (Brush()->Style() == bsClear) {
        MaskedTransparentCopy(dest, destination, source, sourceRect, mask, POINT{sourceRect.left, sourceRect.top});
    } else {
        StretchBlt(dest, destination.left, destination.top, dw, dh, source, sourceRect.left, sourceRect.top, sw, sh,
                   SRCCOPY);
        // Black text on a white background makes the one-bit mask arrive as pure black and white,
        // which the raster operation below relies on.
        COLORREF oldText = SetTextColor(dest, 0);
        COLORREF oldBack = SetBkColor(dest, 0xFFFFFF);
        // Where the mask is white the brush is painted; elsewhere the destination stays.
        StretchBlt(dest, destination.left, destination.top, dw, dh, mask, sourceRect.left, sourceRect.top, sw, sh,
                   0x00E20746);
        SetTextColor(dest, oldText);
        SetBkColor(dest, oldBack);
    }
    if (maskDc) {
        // The mask belongs to the bitmap's image, so it is only deselected here, not deleted.
        SelectObject(maskDc, oldMask);
        DeleteDC(maskDc);
    }
    Changed();
}
