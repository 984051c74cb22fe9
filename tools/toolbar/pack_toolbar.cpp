// pack_toolbar: turns the rendered strip of toolbar pictures (square pictures side by side, opaque
// on white: 24 pixels high for "TOOLBARIMAGES", 36 or 48 for the sets drawn for finer screens)
// into the palette PNG the program stores, with the program's own octree quantizer and no
// dithering, and for the 24-pixel strip writes a review sheet of every picture at 20, 24 and 28
// pixels as the program's resampler shows them.
//
// usage: pack_toolbar STRIP.png TOOLBARIMAGES.png [REVIEW.png]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/graphics/Png.h"
#include "framework/graphics/Quantize.h"
#include "framework/graphics/Resample.h"
#include "framework/Streams.h"
#include "framework/Utf8.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "pack_toolbar: error: %s\n", message.c_str());
    std::exit(1);
}

std::u16string Path(const char* path) { return Utf8ToWide(path); }

void Save(TBitmap& bitmap, const char* path) {
    TPNGImage png;
    png.Assign(&bitmap);
    TFileStream out(Path(path), fmCreate);
    png.SaveToStream(out);
}

// At most 256 colours, each pixel to its nearest palette entry.
std::unique_ptr<TBitmap> Quantize(TBitmap& strip) {
    std::set<std::uint32_t> colors;
    const int width = strip.GetWidth(), height = strip.GetHeight();
    for (int y = 0; y < height; ++y) {
        auto row = static_cast<const std::uint8_t*>(strip.GetScanLine(y));
        for (int x = 0; x < width; ++x)
            colors.insert(row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16);
    }
    std::vector<PALETTEENTRY> palette;
    if (colors.size() <= 256) {
        for (std::uint32_t c : colors)
            palette.push_back(PALETTEENTRY{static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), 0});
    } else {
        TColorQuantizer quantizer(256);
        quantizer.AddBitmap(&strip);
        std::vector<RGBQUAD> table;
        quantizer.GetColorTable(table);
        for (const RGBQUAD& q : table)
            palette.push_back(PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
        // The background stays exactly white: the entry nearest to it becomes white.
        std::size_t nearest = 0;
        int best = 1 << 30;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            const int d = (255 - palette[i].peRed) + (255 - palette[i].peGreen) + (255 - palette[i].peBlue);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        palette[nearest] = PALETTEENTRY{255, 255, 255, 0};
    }
    auto result = std::make_unique<TBitmap>();
    result->SetPixelFormat(pf8bit);
    result->SetSize(width, height);
    result->SetPalette(PaletteFromEntries(palette));
    TColorLookup lookup(palette);
    for (int y = 0; y < height; ++y) {
        auto source = static_cast<const std::uint8_t*>(strip.GetScanLine(y));
        auto target = static_cast<std::uint8_t*>(result->GetScanLine(y));
        for (int x = 0; x < width; ++x)
            target[x] = static_cast<std::uint8_t>(lookup.Lookup(source[x * 3 + 2], source[x * 3 + 1], source[x * 3]));
    }
    return result;
}

// Every picture at 20, 24 and 28 pixels, 24 to a row, one block per size, on a grey ground.
void WriteReviewSheet(TBitmap& packed, const char* path) {
    TBitmap strip;
    strip.Assign(&packed);
    strip.SetPixelFormat(pf24bit);
    const int count = strip.GetWidth() / 24;
    const int perRow = 24, gap = 4;
    const int sizes[] = {20, 24, 28};
    const int rows = (count + perRow - 1) / perRow;
    int height = gap;
    for (int size : sizes)
        height += rows * (size + gap) + 2 * gap;
    const int width = gap + perRow * (28 + gap);
    TBitmap sheet;
    sheet.SetPixelFormat(pf24bit);
    sheet.SetSize(width, height);
    std::vector<std::uint8_t*> to, from;
    sheet.GetScanLines(to);
    strip.GetScanLines(from);
    for (std::uint8_t* row : to)
        std::memset(row, 0xA0, static_cast<std::size_t>(width) * 3);
    int top = gap;
    for (int size : sizes) {
        for (int i = 0; i < count; ++i) {
            PixelRows source{24, 24, {}}, target{size, size, {}};
            const int x = gap + (i % perRow) * (28 + gap), y = top + (i / perRow) * (size + gap);
            for (int r = 0; r < 24; ++r)
                source.Rows.push_back(from[static_cast<std::size_t>(r)] + i * 24 * 3);
            for (int r = 0; r < size; ++r)
                target.Rows.push_back(to[static_cast<std::size_t>(y + r)] + x * 3);
            if (size == 24)
                for (int r = 0; r < 24; ++r)
                    std::memcpy(target.Rows[static_cast<std::size_t>(r)], source.Rows[static_cast<std::size_t>(r)], 24 * 3);
            else
                ResamplePixels(source, target, false);
        }
        top += rows * (size + gap) + 2 * gap;
    }
    Save(sheet, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: pack_toolbar STRIP.png TOOLBARIMAGES.png [REVIEW.png]\n");
        return 2;
    }
    TPNGImage rendered;
    try {
        TFileStream in(Path(argv[1]), fmOpenRead);
        rendered.LoadFromStream(in);
    } catch (...) {
        Fail(std::string("cannot read ") + argv[1]);
    }
    TBitmap strip;
    strip.Assign(&rendered);
    strip.SetPixelFormat(pf24bit);
    const int side = strip.GetHeight();
    if (side < 24 || strip.GetWidth() <= 0 || strip.GetWidth() % side != 0)
        Fail("the strip must be at least 24 pixels high and a multiple of its height wide");
    if (argc == 4 && side != 24)
        Fail("the review sheet is made from the 24-pixel strip");
    std::unique_ptr<TBitmap> packed = Quantize(strip);
    Save(*packed, argv[2]);
    if (argc == 4)
        WriteReviewSheet(*packed, argv[3]);
    return 0;
}
