// Pixel-property checks for painting tests: instead of golden images, a test states what a
// rectangle must hold. A failing check adds a test failure and writes the actual image as PNG
// (its path is in the message).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Gdi.h"

namespace platform::gdi {
class BitmapObject;
}

namespace testing_support {

// Short names for the pure colours painting tests use most.
namespace colours {
inline constexpr COLORREF K = RGB(0, 0, 0);
inline constexpr COLORREF W = RGB(255, 255, 255);
inline constexpr COLORREF R = RGB(255, 0, 0);
inline constexpr COLORREF G = RGB(0, 255, 0);
inline constexpr COLORREF B = RGB(0, 0, 255);
inline constexpr COLORREF C = RGB(0, 255, 255);
}  // namespace colours

// A snapshot of a bitmap's or DC surface's pixels.
class Image {
public:
    static Image Of(HDC hdc);
    static Image Of(HBITMAP bitmap);

    int Width() const { return width_; }
    int Height() const { return height_; }
    COLORREF At(int x, int y) const { return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)]; }
    bool Valid() const { return width_ > 0; }
    RECT Bounds() const { return {0, 0, width_, height_}; }
    // Writes the image as PNG into the test output folder; returns the path.
    std::string Save(const std::string& name) const;

private:
    static Image From(const platform::gdi::BitmapObject& bitmap);

    int width_ = 0;
    int height_ = 0;
    std::vector<COLORREF> pixels_;
};

// A memory DC over a fresh top-down DIB section, filled with one colour; frees both.
class MemoryDc {
public:
    MemoryDc(int width, int height, COLORREF fill = RGB(255, 255, 255), int bitsPerPixel = 32);
    ~MemoryDc();
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    void* bits() const { return bits_; }
    Image Snapshot() const { return Image::Of(dc_); }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

// Every pixel of rect is colour (each channel within tolerance).
bool ExpectFilled(const Image& image, const RECT& rect, COLORREF colour, int tolerance = 0);
// Every pixel of rect is one of the colours.
bool ExpectOnly(const Image& image, const RECT& rect, std::initializer_list<COLORREF> colours);
// Pixels of the colour in rect (the whole image by default).
int CountPixels(const Image& image, COLORREF colour);
int CountPixels(const Image& image, const RECT& rect, COLORREF colour);

}  // namespace testing_support
