/*
 * Loads pictures from resources, paints glyphs from a shared strip, converts between metafiles,
 * bitmaps and JPEG pictures, lightens and rotates bitmaps, and reads indexed text tables. Most
 * bitmap work first forces a known pixel format, then changes rows through GetScanLine and ends
 * with Changed to announce the result. Metafile conversions to pixels all pass through
 * RenderMetafileToBitmap. Text lookups work on a view of the raw table, whose index is checked
 * against the table's size before any entry is read.
 */
#include "framework/graphics/ImageHelpers.h"

#include "platform/Metafile.h"
#include "platform/PixelArt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/base/Utils.h"
#include "framework/FileUtils.h"
#include "framework/graphics/Jpeg.h"
#include "framework/graphics/Png.h"
#include "framework/graphics/Quantize.h"
#include "framework/graphics/Resample.h"
#include "framework/StringLists.h"


// Tenths of the way from a channel's value to 255. With 7, a value of 100 becomes 100 + 7 * 155 /
// 10 = 208.
int LightenFactor = 7;

namespace {

std::unique_ptr<TPNGImage>& StripHolder() {
    static std::unique_ptr<TPNGImage> strip;
    return strip;
}

// Copies the bytes because a table entry need not be aligned for a 32-bit read. There is no range
// check here: callers must know that four bytes exist at this offset.
std::uint32_t U32At(std::string_view bytes, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The entry count of a text table, or 0 when the table is too short for its own index.
std::uint32_t TextCount(std::string_view table) {
    if (table.size() < 4)
        return 0;
    // Held in 64 bits so that n * 8 cannot wrap for a huge count. Each entry needs eight index
    // bytes, four in the list of ids and four in the list of positions after it.
    const std::uint64_t n = U32At(table, 0);
    return 4 + n * 8 <= table.size() ? static_cast<std::uint32_t>(n) : 0;
}

std::string TextAt(std::string_view table, std::uint32_t count, std::uint32_t index) {
    const std::uint32_t entry = U32At(table, 4 + 4 * static_cast<std::size_t>(count) + 4 * index);
    // The upper 22 bits are the offset from the start of the table and the lower 10 the length, at
    // most 1023 bytes. An entry of 20485 is 20 * 1024 + 5: five bytes at offset 20.
    const std::size_t offset = entry >> 10, length = entry & 1023;
    // The offset is tested first so that the subtraction cannot wrap below zero. An entry that
    // points outside the table yields an empty string.
    if (offset > table.size() || length > table.size() - offset)
        return std::string();
    return std::string(table.substr(offset, length));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pictures from resources

void LoadPngResource(const char* name, TPNGImage* picture) {
    TResourceStream stream(name, "PNG");
    picture->LoadFromStream(stream);
}

// Prefers a finer drawing, named with the suffix _150 or _200, when the interface is scaled above
// 100 percent. The returned size is in 100 percent units and not the picture's own: a
// 48-pixel-wide _150 picture reports 32. A scale of 125 tries 150 and then 200, and the plain name
// is the last resort.
SIZE LoadPngResourceForUi(const char* name, TPNGImage* picture) {
    const int wanted = ScaleForUi(100);
    if (wanted > 100) {
        for (int percent : {wanted <= 150 ? 150 : 200, 200}) {
            const std::string finer = std::string(name) + "_" + std::to_string(percent);
            if (!FindResourceA(nullptr, finer.c_str(), "PNG"))
                continue;
            LoadPngResource(finer.c_str(), picture);
            return SIZE{MulDiv(picture->GetWidth(), 100, percent), MulDiv(picture->GetHeight(), 100, percent)};
        }
    }
    LoadPngResource(name, picture);
    return SIZE{picture->GetWidth(), picture->GetHeight()};
}

void LoadJpegResource(const char* name, TJPEGImage* picture) {
    TResourceStream stream(name, "JPEG");
    picture->LoadFromStream(stream);
}

// Turns every failure into false, including an exception while reading or writing. An empty
// resource is refused before the target file is opened, and Commit is reached only after the whole
// write has succeeded.
bool SaveResourceToFile(const char* name, const char* type, const std::u16string& path) {
    try {
        TResourceStream resource(name, type);
        if (resource.Size() <= 0)
            return false;
        TFileStream file(path, fmCreate);
        file.WriteBuffer(resource.Memory(), resource.Size());
        file.Commit();
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Glyphs

TPNGImage* SharedGlyphs() {
    auto& strip = StripHolder();
    if (!strip) {
        // Loaded into a local first: if loading raises, the holder stays empty and the next call
        // tries again instead of returning a half-read strip.
        auto loaded = std::make_unique<TPNGImage>();
        LoadPngResource("SHAREDGLYPHS", loaded.get());
        strip = std::move(loaded);
    }
    return strip.get();
}

// Takes ownership of the strip and deletes the previous one, so pointers obtained earlier from
// SharedGlyphs become invalid. Passing null makes the next SharedGlyphs load the resource again.
void SetSharedGlyphs(TPNGImage* strip) { StripHolder().reset(strip); }

void SharedGlyphCell(int glyph, int& x, int& width) {
    if (glyph < 22) {
        x = 16 * glyph;
        width = 16;
    } else {
        // The first 22 cells are 16 wide and the later ones 21. The 110 makes the two runs meet:
        // glyph 22 starts at 21 * 22 - 110 = 352, which is also 22 * 16.
        x = 21 * glyph - 110;
        width = 21;
    }
}

void PaintSharedGlyph(int glyph, TBitmap* bitmap, TColor color) {
    int x, width;
    SharedGlyphCell(glyph, x, width);
    TPNGImage* strip = SharedGlyphs();
    auto draw = [&](TBitmap* target) {
        target->SetPixelFormat(pf24bit);
        target->SetSize(width, 16);
        TCanvas* canvas = target->GetCanvas();
        canvas->Brush()->SetColor(color);
        canvas->CopyReplacingColor(RECT{0, 0, width, 16}, strip, RECT{x, 0, x + width, 16}, kGlyphKeyColor);
    };
    // Set before either path because the enlarged copy below writes three bytes per pixel straight
    // into the rows.
    bitmap->SetPixelFormat(pf24bit);
    if (ScreenPixelsPerInch == 96) {
        draw(bitmap);
        return;
    }
    // The glyphs are drawn pixel by pixel for 96 dpi: other screens get them enlarged (or reduced)
    // as pixel art, never resampled, so their edges stay as sharp as the drawing's.
    TBitmap cell;
    draw(&cell);
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * 16);
    for (int y = 0; y < 16; ++y) {
        const auto* row = static_cast<const std::uint8_t*>(cell.GetScanLine(y));
        // Rows hold blue, green, red, so blue lands in the low byte of the packed value. The loop
        // that writes the enlarged rows unpacks in the same order, and the two must stay matched.
        for (int x = 0; x < width; ++x)
            pixels.push_back(row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16);
    }
    const int toWidth = ScaleToScreenDpi(width), toHeight = ScaleToScreenDpi(16);
    pixels = platform::EnlargePixelArt(std::move(pixels), width, 16, toWidth, toHeight);
    bitmap->SetSize(toWidth, toHeight);
    for (int y = 0; y < toHeight; ++y) {
        auto* row = static_cast<std::uint8_t*>(bitmap->GetScanLine(y));
        for (int x = 0; x < toWidth; ++x) {
            const std::uint32_t pixel = pixels[static_cast<std::size_t>(y) * toWidth + x];
            row[3 * x] = pixel & 0xFF;
            row[3 * x + 1] = (pixel >> 8) & 0xFF;
            row[3 * x + 2] = (pixel >> 16) & 0xFF;
        }
    }
    bitmap->Changed(bitmap);
}

// ---------------------------------------------------------------------------------------------
// Metafiles and bitmaps

void RenderMetafileToBitmap(HENHMETAFILE metafile, TBitmap* bitmap, int width, int height) {
    // A width of 0 asks for the metafile's own size in device pixels and replaces the given height
    // too. If that size cannot be determined, the call ends in the silent abort.
    if (width == 0) {
        if (!MetafileDevicePixelSize(metafile, width, height))
            RaiseAbort();
    }
    // Tiny or negative sizes are raised to one pixel, so there is a surface to draw on.
    width = std::max(width, 1);
    height = std::max(height, 1);
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(width, height);
    TCanvas* canvas = bitmap->GetCanvas();
    // The area is painted white first, since a metafile draws only what it recorded and need not
    // cover its whole frame.
    const RECT whole{0, 0, width, height};
    ::FillRect(canvas->GetHandle(), &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PlayEnhMetaFile(canvas->GetHandle(), metafile, &whole);
    bitmap->Changed(bitmap);
    ReduceBitmapToPalette(bitmap);
}

// Any exception, including the abort for an unknown size, becomes a null handle.
HBITMAP MetafileToBitmapHandle(HENHMETAFILE metafile, int width, int height) {
    try {
        TBitmap bitmap;
        RenderMetafileToBitmap(metafile, &bitmap, width, height);
        return static_cast<HBITMAP>(CopyImage(bitmap.GetHandle(), IMAGE_BITMAP, 0, 0, LR_COPYRETURNORG));
    } catch (...) {
        return nullptr;
    }
}

// Unlike MetafileToBitmapHandle, this lets exceptions reach the caller. The picture is then left
// as it was, because it is assigned only after rendering has succeeded.
void MetafileToJpeg(HENHMETAFILE metafile, TJPEGImage* picture, int width, int height) {
    TBitmap bitmap;
    RenderMetafileToBitmap(metafile, &bitmap, width, height);
    picture->Assign(&bitmap);
}

HENHMETAFILE BitmapToMetafile(TBitmap* bitmap) {
    const int width = bitmap->GetWidth(), height = bitmap->GetHeight();
    TMetafile metafile;
    metafile.SetSizeInPixels(width, height);
    {
        TMetafileCanvas canvas(&metafile, nullptr);  // finishes the recording when it goes
        const RECT whole{0, 0, width, height};
        // Transparent pixels are recorded as white. The mask reduces the transparent colour to its
        // plain RGB part, without marker bits above it.
        if (bitmap->GetTransparent()) {
            canvas.Brush()->SetColor(clWhite);
            canvas.CopyReplacingColor(whole, bitmap, whole, bitmap->GetTransparentColor() & 0xFFFFFF);
        } else {
            canvas.Draw(0, 0, bitmap);
        }
    }
    // Must come after the inner block, whose end destroys the canvas and completes the recording.
    // The handle then belongs to the caller.
    return metafile.ReleaseHandle();
}

// ---------------------------------------------------------------------------------------------
// Colours and bitmaps

int LightenChannel(int value) { return value + LightenFactor * (255 - value) / 10; }

// A system colour is resolved first, so the result is a plain RGB value that no longer follows the
// system colours. With the default factor black becomes 0xB2B2B2, as 7 * 255 / 10 is 178.
TColor LightenColor(TColor color) {
    const COLORREF rgb = ResolveColor(color);
    return static_cast<TColor>(LightenChannel(rgb & 0xFF) | LightenChannel((rgb >> 8) & 0xFF) << 8 |
                               LightenChannel((rgb >> 16) & 0xFF) << 16);
}

void LightenBitmap(TBitmap* bitmap, int factor) {
    bitmap->SetPixelFormat(pf24bit);
    const int saved = LightenFactor;
    // LightenChannel reads the factor from the global, so it is borrowed while the table is built
    // and put back before any bitmap row is touched.
    LightenFactor = factor;
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(std::clamp(LightenChannel(i), 0, 255));
    LightenFactor = saved;
    // Counts only the pixel bytes, leaving any padding at the end of a row alone. One table serves
    // all three channels, so their order does not matter.
    const int bytes = bitmap->GetWidth() * 3;
    for (int y = 0; y < bitmap->GetHeight(); ++y) {
        auto row = static_cast<std::uint8_t*>(bitmap->GetScanLine(y));
        for (int i = 0; i < bytes; ++i)
            row[i] = table[row[i]];
    }
    bitmap->Changed(bitmap);
}

// Turns the picture counter-clockwise: the pixel at column j of row i moves to column i of row
// width - 1 - j, so the top right corner becomes the top left. The old bitmap is deleted and the
// caller's pointer replaced, so it must own a bitmap made with new, and other pointers to it
// become invalid.
void RotateBitmap90(TBitmap*& bitmap) {
    auto rotated = std::make_unique<TBitmap>();
    // Assigning before resizing carries over the format and the other properties, so that the rows
    // of both bitmaps can be copied byte for byte.
    rotated->Assign(bitmap);
    const int width = bitmap->GetWidth(), height = bitmap->GetHeight();
    rotated->SetSize(height, width);
    const TPixelFormat format = bitmap->PixelFormat();
    if ((format == pf8bit || format == pf24bit) && rotated->PixelFormat() == format) {
        const int size = format == pf8bit ? 1 : 3;
        for (int i = 0; i < height; ++i) {
            auto source = static_cast<const std::uint8_t*>(bitmap->GetScanLine(i));
            for (int j = 0; j < width; ++j) {
                auto target = static_cast<std::uint8_t*>(rotated->GetScanLine(width - 1 - j));
                std::memcpy(target + i * size, source + j * size, static_cast<std::size_t>(size));
            }
        }
        rotated->Changed(rotated.get());
    }
    delete bitmap;
    bitmap = rotated.release();
}

// ---------------------------------------------------------------------------------------------
// Text tables

std::string LookupResourceText(std::string_view table, std::uint32_t id) {
    // The binary search relies on ids stored in ascending unsigned order. A table too short for
    // its index counts as empty and gives an empty string, the same answer as an unknown id.
    const std::uint32_t count = TextCount(table);
    std::uint32_t low = 0, high = count;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const std::uint32_t value = U32At(table, 4 + 4 * static_cast<std::size_t>(middle));
        if (value == id)
            return TextAt(table, count, middle);
        if (value < id)
            low = middle + 1;
        else
            high = middle;
    }
    return std::string();
}

void LoadResourceTextList(std::string_view table, TStrings* list) {
    list->Clear();
    const std::uint32_t count = TextCount(table);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The id travels in the object slot as a number dressed as a pointer. Callers must convert
        // it back and never dereference or free it.
        const std::uintptr_t id = U32At(table, 4 + 4 * static_cast<std::size_t>(i));
        list->AddObject(TextAt(table, count, i), reinterpret_cast<void*>(id));
    }
}

// The view refers to the resource's bytes without copying them. A missing resource gives an empty
// view, which the lookup functions treat as a table without entries.
std::string_view ResourceTextTable(const char* name) {
    std::size_t size = 0;
    const void* data = LoadResourceData(name, RT_RCDATA, size);
    return data ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
}

bool MetafileDevicePixelSize(HENHMETAFILE metafile, int& width, int& height) {
    ENHMETAHEADER header{};
    if (!GetEnhMetaFileHeader(metafile, sizeof header, &header) || header.szlMillimeters.cx <= 0 ||
        header.szlMillimeters.cy <= 0)
        return false;
    // The frame is in hundredths of a millimetre, hence the factor 100. A frame 10000 wide is 100
    // mm; on a device of 1920 pixels over 480 mm that makes 10000 * 1920 / 48000 = 400 pixels.
    // Both outputs stay untouched when the function returns false.
    width = MulDiv(header.rclFrame.right - header.rclFrame.left, header.szlDevice.cx, header.szlMillimeters.cx * 100);
    height = MulDiv(header.rclFrame.bottom - header.rclFrame.top, header.szlDevice.cy, header.szlMillimeters.cy * 100);
    return true;
}
