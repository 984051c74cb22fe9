#include <gtest/gtest.h>

#include <cstdint>

#include <cstring>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/testing/Pixels.h"

using testing_support::ExpectFilled;
using testing_support::Image;
using testing_support::MemoryDc;

namespace {

using namespace testing_support::colours;

// A BITMAPINFO with room for a full colour table (or the three masks).
struct Info {
    BITMAPINFOHEADER header{};
    RGBQUAD colors[256]{};

    Info(int width, int height, int bits, DWORD compression = BI_RGB) {
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(bits);
        header.biCompression = compression;
        colors[0] = {0, 0, 0, 0};
        colors[1] = {0, 0, 255, 0};  // red
        colors[2] = {255, 0, 0, 0};  // blue
        colors[3] = {255, 255, 255, 0};
    }
    BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

TEST(DibTest, SectionsOfEveryDepthAndOrientationHoldWhatIsDrawn) {
    for (int bits : {1, 4, 8, 16, 24, 32})
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(std::to_string(bits) + (topDown ? " top-down" : " bottom-up"));
            Info info(3, topDown ? -2 : 2, bits);
            if (bits == 1)
                info.colors[1] = {255, 255, 255, 0};
            void* pixels = nullptr;
            HBITMAP bitmap = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &pixels, nullptr, 0);
            ASSERT_NE(bitmap, nullptr);
            ASSERT_NE(pixels, nullptr);
            HDC dc = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(dc, bitmap);
            COLORREF ink = bits == 1 ? W : R;
            SetPixelV(dc, 2, 0, ink);
            EXPECT_EQ(GetPixel(dc, 2, 0), ink);
            EXPECT_EQ(GetPixel(dc, 2, 1), K);

            // Row 0 is the top row: the first row in memory for top-down, the last for bottom-up.
            DIBSECTION ds{};
            ASSERT_EQ(GetObjectW(bitmap, sizeof ds, &ds), static_cast<int>(sizeof ds));
            EXPECT_EQ(ds.dsBm.bmBits, pixels);
            EXPECT_EQ(ds.dsBmih.biHeight, topDown ? -2 : 2);
            const auto* firstRow = static_cast<const std::uint8_t*>(pixels);
            const std::uint8_t* topRow = topDown ? firstRow : firstRow + ds.dsBm.bmWidthBytes;
            const std::uint8_t* otherRow = topDown ? firstRow + ds.dsBm.bmWidthBytes : firstRow;
            EXPECT_NE(std::memcmp(topRow, otherRow, static_cast<std::size_t>(ds.dsBm.bmWidthBytes)), 0);

            // GetDIBits converts to 32 bits, top row first when asked for top-down.
            Info out(3, -2, 32);
            std::uint32_t values[6] = {};
            EXPECT_EQ(GetDIBits(dc, bitmap, 0, 2, values, out.get(), DIB_RGB_COLORS), 2);
            EXPECT_EQ(values[2] & 0xFFFFFF, bits == 1 ? 0xFFFFFFu : 0xFF0000u);
            EXPECT_EQ(values[5] & 0xFFFFFF, 0u);
            SelectObject(dc, old);
            DeleteDC(dc);
            DeleteObject(bitmap);
        }
}

TEST(DibTest, BitFieldsSectionsUseTheirMasks) {
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header = Info(1, 1, 16, BI_BITFIELDS).header;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetPixelV(dc, 0, 0, RGB(0, 255, 0));
    std::uint16_t value;
    std::memcpy(&value, pixels, 2);
    EXPECT_EQ(value, 0x07E0);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST(DibTest, UntrustedHeadersAreRefusedBeforeAllocating) {
    struct Row {
        const char* name;
        LONG width, height;
        int bits;
        WORD planes;
        DWORD compression;
    } rows[] = {
        {"zero width", 0, 4, 32, 1, BI_RGB},
        {"zero height", 4, 0, 32, 1, BI_RGB},
        {"negative width", -4, 4, 32, 1, BI_RGB},
        {"width above the cap", 40000, 1, 1, 1, BI_RGB},
        {"most negative height", 1, INT32_MIN, 1, 1, BI_RGB},
        {"width × height × bits beyond 32 bits", 32767, 32767, 32, 1, BI_RGB},
        {"above the picture-memory limit", 20000, 20000, 8, 1, BI_RGB},
        {"odd depth", 4, 4, 7, 1, BI_RGB},
        {"two planes", 4, 4, 8, 2, BI_RGB},
        {"run-length section", 4, 4, 8, 1, BI_RLE8},
        {"bit fields on 24 bits", 4, 4, 24, 1, BI_BITFIELDS},
        {"unknown compression", 4, 4, 8, 1, 99},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Info info(row.width, row.height, row.bits, row.compression);
        info.header.biPlanes = row.planes;
        void* pixels = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &pixels, nullptr, 0), nullptr);
        EXPECT_EQ(pixels, nullptr);
        EXPECT_NE(GetLastError(), 0u);
    }
}

TEST(DibTest, ColoursUsedIsClampedToWhatTheDepthCanIndex) {
    // The header claims 1000 colours for a 1-bit image: only two entries are read.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
    } info{};
    info.header = Info(2, 1, 1).header;
    info.header.biClrUsed = 1000;
    info.colors[1] = {0, 0, 255, 0};
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RGBQUAD table[256];
    EXPECT_EQ(GetDIBColorTable(dc, 0, 256, table), 2u);
    EXPECT_EQ(table[1].rgbRed, 255);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST(DibTest, RunLengthBitmapsDecodeAndMalformedOnesAreRefused) {
    // A 4×2 RLE8 picture: bottom row red, top row blue with its last pixel skipped.
    const std::vector<std::uint8_t> good = {4, 1, 0, 0, 3, 2, 0, 1};
    Info info(4, 2, 8, BI_RLE8);
    info.header.biSizeImage = static_cast<DWORD>(good.size());
    HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP bitmap = CreateDIBitmap(screen, &info.header, CBM_INIT, good.data(), info.get(), DIB_RGB_COLORS);
    ASSERT_NE(bitmap, nullptr);
    Image image = Image::Of(bitmap);
    EXPECT_TRUE(ExpectFilled(image, {0, 1, 4, 2}, R));
    EXPECT_TRUE(ExpectFilled(image, {0, 0, 3, 1}, B));
    EXPECT_EQ(image.At(3, 0), K);

    const std::vector<std::vector<std::uint8_t>> malformed = {
        {5, 1, 0, 1},                     // a run past the row
        {0, 0, 0, 0, 0, 0, 1, 1, 0, 1},   // a run past the last row
        {0, 2, 0, 9, 1, 1},               // a delta past the end
        {0, 6, 1, 1},                     // a literal longer than the row and the data
    };
    for (const auto& data : malformed) {
        SCOPED_TRACE(::testing::PrintToString(data));
        Info bad(4, 2, 8, BI_RLE8);
        bad.header.biSizeImage = static_cast<DWORD>(data.size());
        EXPECT_EQ(CreateDIBitmap(screen, &bad.header, CBM_INIT, data.data(), bad.get(), DIB_RGB_COLORS), nullptr);
        // Into an existing bitmap: refused, and the bitmap is left exactly as it was.
        EXPECT_EQ(SetDIBits(screen, bitmap, 0, 2, data.data(), bad.get(), DIB_RGB_COLORS), 0);
        EXPECT_TRUE(ExpectFilled(Image::Of(bitmap), {0, 1, 4, 2}, R));
        MemoryDc target(4, 2, W);
        EXPECT_EQ(StretchDIBits(target.dc(), 0, 0, 4, 2, 0, 0, 4, 2, data.data(), bad.get(), DIB_RGB_COLORS, SRCCOPY), 0);
        EXPECT_TRUE(ExpectFilled(target.Snapshot(), {0, 0, 4, 2}, W));
    }
    // Run-length data needs its size.
    Info sizeless(4, 2, 8, BI_RLE8);
    EXPECT_EQ(CreateDIBitmap(screen, &sizeless.header, CBM_INIT, good.data(), sizeless.get(), DIB_RGB_COLORS), nullptr);
    DeleteObject(bitmap);
    DeleteDC(screen);
}

TEST(DibTest, StretchDibitsAndSetDibitsToDeviceReadRowsBottomUp) {
    // A bottom-up 24-bit 2×2 DIB: the first row in memory is the bottom one (red, red).
    Info info(2, 2, 24);
    const std::uint8_t pixels[16] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
    MemoryDc dc(2, 2, W);
    ASSERT_EQ(StretchDIBits(dc.dc(), 0, 0, 2, 2, 0, 0, 2, 2, pixels, info.get(), DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(GetPixel(dc.dc(), 0, 1), R);
    EXPECT_EQ(GetPixel(dc.dc(), 1, 1), R);
    EXPECT_EQ(GetPixel(dc.dc(), 0, 0), B);
    EXPECT_EQ(GetPixel(dc.dc(), 1, 0), K);

    // The image size in the header is not trusted: the rows are read from the dimensions.
    info.header.biSizeImage = 0x40000000;
    MemoryDc again(2, 2, W);
    ASSERT_EQ(StretchDIBits(again.dc(), 0, 0, 2, 2, 0, 0, 2, 2, pixels, info.get(), DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(GetPixel(again.dc(), 0, 1), R);
    info.header.biSizeImage = 0;

    // Only the top scan line (scan 1) is supplied.
    MemoryDc band(2, 2, W);
    ASSERT_EQ(SetDIBitsToDevice(band.dc(), 0, 0, 2, 2, 0, 0, 1, 1, pixels + 8, info.get(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(GetPixel(band.dc(), 0, 0), B);
    EXPECT_EQ(GetPixel(band.dc(), 1, 0), K);
    EXPECT_EQ(GetPixel(band.dc(), 0, 1), W);

    // Extreme rectangles from damaged pictures are refused, not overflowed (the sanitizer build
    // catches any overflow here).
    const int extremes[][8] = {
        {0, 0, 2, 2, 0, INT32_MIN, 2, INT32_MAX},
        {0, 0, 2, 2, INT32_MAX, 0, INT32_MAX, 2},
        {INT32_MAX, 0, INT32_MAX, 2, 0, 0, 2, 2},
        {0, INT32_MIN, 2, INT32_MIN, 0, 0, 2, 2},
    };
    for (const auto& r : extremes) {
        MemoryDc far(2, 2, W);
        EXPECT_EQ(StretchDIBits(far.dc(), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], pixels, info.get(),
                                DIB_RGB_COLORS, SRCCOPY), 0);
        EXPECT_EQ(GetPixel(far.dc(), 0, 0), W);
    }
}

TEST(DibTest, GetDibitsDescribesAndConverts) {
    MemoryDc dc(3, 2, R);
    Info query(0, 0, 0);
    ASSERT_NE(GetDIBits(dc.dc(), dc.bitmap(), 0, 0, nullptr, query.get(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(query.header.biWidth, 3);
    EXPECT_EQ(query.header.biBitCount, 32);

    // Down to 8 bits: the bitmap has no table of that depth, so the halftone palette is used.
    Info out(3, 2, 8);
    std::uint8_t indexes[8] = {};
    ASSERT_EQ(GetDIBits(dc.dc(), dc.bitmap(), 0, 2, indexes, out.get(), DIB_RGB_COLORS), 2);
    const RGBQUAD& entry = out.colors[indexes[0]];
    EXPECT_EQ(entry.rgbRed, 255);
    EXPECT_EQ(entry.rgbGreen, 0);
    EXPECT_EQ(indexes[3], 0);  // row padding is zero
}

TEST(DibTest, BitmapBitsRoundTripForDeviceBitmaps) {
    const std::uint8_t rows[4] = {0x80, 0x00, 0x40, 0x00};  // 2 rows of a 2-pixel mono bitmap, word aligned
    HBITMAP mono = CreateBitmap(2, 2, 1, 1, rows);
    ASSERT_NE(mono, nullptr);
    Image image = Image::Of(mono);
    EXPECT_EQ(image.At(0, 0), W);
    EXPECT_EQ(image.At(1, 1), W);
    EXPECT_EQ(image.At(1, 0), K);
    std::uint8_t back[4] = {};
    EXPECT_EQ(GetBitmapBits(mono, sizeof back, back), 4);
    EXPECT_EQ(std::memcmp(back, rows, 4), 0);
    DeleteObject(mono);
    EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), nullptr);
    EXPECT_NE(CreateBitmap(0, 0, 1, 1, nullptr), nullptr);  // the stock 1×1 bitmap
}

}  // namespace

namespace {

using namespace testing_support::colours;

TEST(DibTest, CopyImageCopiesResizesOrReturnsTheOriginal) {
    MemoryDc dc(2, 2, R);
    SetPixelV(dc.dc(), 1, 1, B);
    HANDLE same = CopyImage(dc.bitmap(), IMAGE_BITMAP, 0, 0, LR_COPYRETURNORG | LR_CREATEDIBSECTION);
    EXPECT_EQ(same, dc.bitmap());

    auto copy = static_cast<HBITMAP>(CopyImage(dc.bitmap(), IMAGE_BITMAP, 4, 4, LR_DEFAULTCOLOR));
    ASSERT_NE(copy, nullptr);
    BITMAP info{};
    GetObjectW(copy, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 4);
    EXPECT_EQ(info.bmBits, nullptr);  // a device bitmap
    Image image = Image::Of(copy);
    EXPECT_TRUE(ExpectFilled(image, {0, 0, 2, 2}, R));
    EXPECT_TRUE(ExpectFilled(image, {2, 2, 4, 4}, B));

    // To monochrome: white stays white, everything else becomes black.
    SetPixelV(dc.dc(), 0, 0, W);
    auto mono = static_cast<HBITMAP>(CopyImage(dc.bitmap(), IMAGE_BITMAP, 0, 0, LR_MONOCHROME));
    Image monoImage = Image::Of(mono);
    EXPECT_EQ(monoImage.At(0, 0), W);
    EXPECT_EQ(monoImage.At(1, 0), K);
    // Deleting the original is refused while a DC holds it.
    HANDLE kept = CopyImage(dc.bitmap(), IMAGE_BITMAP, 0, 0, LR_COPYDELETEORG);
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(GetObjectType(dc.bitmap()), OBJ_BITMAP);
    DeleteObject(kept);
    DeleteObject(copy);
    DeleteObject(mono);
}

}  // namespace
