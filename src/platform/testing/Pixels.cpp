#include "platform/testing/Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/PngWriter.h"

namespace testing_support {

namespace {

std::string Hex(COLORREF c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return buffer;
}

std::string RectString(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

bool Close(COLORREF a, COLORREF b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

std::string FailureName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "image";
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// Clamps a rectangle to the image; a check on pixels outside the image is a test error.
bool Clamp(const Image& image, const RECT& rect, RECT& out) {
    out = {std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, image.Width()),
           std::min<LONG>(rect.bottom, image.Height())};
    if (out.left != rect.left || out.top != rect.top || out.right != rect.right || out.bottom != rect.bottom) {
        ADD_FAILURE() << "rectangle " << RectString(rect) << " is outside the " << image.Width() << "x"
                      << image.Height() << " image";
        return false;
    }
    return true;
}

}  // namespace

Image Image::From(const platform::gdi::BitmapObject& bitmap) {
    Image image;
    image.width_ = bitmap.Width();
    image.height_ = bitmap.Height();
    for (int y = 0; y < image.height_; ++y)
        for (int x = 0; x < image.width_; ++x)
            image.pixels_.push_back(platform::gdi::ToColorRef(bitmap.GetPixelColor(x, y)));
    return image;
}

Image Image::Of(HDC hdc) {
    auto dc = platform::gdi::GetDc(hdc);
    if (!dc) {
        ADD_FAILURE() << "not a DC";
        return {};
    }
    return From(*dc->surface);
}

Image Image::Of(HBITMAP handle) {
    auto bitmap = platform::gdi::GetBitmap(handle);
    if (!bitmap) {
        ADD_FAILURE() << "not a bitmap";
        return {};
    }
    return From(*bitmap);
}

std::string Image::Save(const std::string& name) const {
    const char* outputs = std::getenv("TEST_UNDECLARED_OUTPUTS_DIR");
    // One folder a user: another user's run may have made the shared temporary folder's first.
    std::filesystem::path folder = outputs ? std::filesystem::path(outputs)
                                           : std::filesystem::temp_directory_path() /
                                                 ("quillora-test-output-" + std::to_string(getuid()));
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    platform::gdi::BitmapFormat format;
    format.bitsPerPixel = 32;
    auto bitmap = platform::gdi::BitmapObject::Create(width_, height_, true, format);
    if (!bitmap)
        return {};
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            bitmap->SetRaw(x, y, platform::gdi::ToPixel(At(x, y)));
    std::string path = (folder / (name + ".png")).string();
    std::string bytes = platform::gdi::EncodePng(*bitmap);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return {};
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

MemoryDc::MemoryDc(int width, int height, COLORREF fill, int bitsPerPixel) {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bitsPerPixel);
    if (bitsPerPixel <= 8) {
        // A grey ramp plus the pure colours tests use most.
        int n = 1 << bitsPerPixel;
        for (int i = 0; i < n; ++i) {
            BYTE v = static_cast<BYTE>(n == 1 ? 0 : i * 255 / (n - 1));
            info.colors[i] = {v, v, v, 0};
        }
        if (n >= 16) {
            info.colors[1] = {0, 0, 255, 0};
            info.colors[2] = {0, 255, 0, 0};
            info.colors[3] = {255, 0, 0, 0};
        }
    }
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits_, nullptr, 0);
    EXPECT_NE(bitmap_, nullptr);
    old_ = SelectObject(dc_, bitmap_);
    HBRUSH brush = CreateSolidBrush(fill);
    RECT all{0, 0, width, height};
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
}

MemoryDc::~MemoryDc() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
}

bool ExpectFilled(const Image& image, const RECT& rect, COLORREF colour, int tolerance) {
    RECT r;
    if (!Clamp(image, rect, r))
        return false;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (!Close(image.At(x, y), colour, tolerance)) {
                ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << Hex(image.At(x, y)) << ", expected "
                              << Hex(colour) << " throughout " << RectString(rect) << "; image saved to "
                              << image.Save(FailureName());
                return false;
            }
    return true;
}

bool ExpectOnly(const Image& image, const RECT& rect, std::initializer_list<COLORREF> colours) {
    RECT r;
    if (!Clamp(image, rect, r))
        return false;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (std::find(colours.begin(), colours.end(), image.At(x, y)) == colours.end()) {
                std::string allowed;
                for (COLORREF c : colours)
                    allowed += " " + Hex(c);
                ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << Hex(image.At(x, y)) << ", allowed:"
                              << allowed << " in " << RectString(rect) << "; image saved to "
                              << image.Save(FailureName());
                return false;
            }
    return true;
}

int CountPixels(const Image& image, COLORREF colour) {
    return CountPixels(image, image.Bounds(), colour);
}

int CountPixels(const Image& image, const RECT& rect, COLORREF colour) {
    RECT r;
    if (!Clamp(image, rect, r))
        return -1;
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            count += image.At(x, y) == colour;
    return count;
}

}  // namespace testing_support
