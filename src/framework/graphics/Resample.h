// Image resampling for interface pictures: a separable Mitchell–Netravali filter with optional
// near-white snapping and 3 × 3 sharpening, plus the integer scaling of pixel measures to the
// screen's resolution. TBitmap's ResampleInto, CreateResized and StretchInto live in
// Resample.cpp on top of the row-pointer core below.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/graphics/Graphics.h"

// value × ScreenPixelsPerInch / 96, truncated toward zero.
int ScaleToScreenDpi(int value);
void ScaleToScreenDpiInPlace(int& value);
// HALFTONE stretching with the brush origin kept as it was.
void SetHalftoneStretchMode(HDC dc);

float MitchellFilter(float x);

// 24-bit pixels (blue, green, red) reached through row pointers, top row first.
struct PixelRows {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t*> Rows;
};

// Resamples the whole source into the whole destination; both hold 24-bit pixels and the
// destination has its final size. A one-pixel destination across a wider source takes the
// average of the source's pixels in that direction rather than dividing by a zero scale.
void ResamplePixels(const PixelRows& source, const PixelRows& destination, bool sharpen);
// The 3 × 3 sharpening (weights summing to 16) of packed 24-bit rows, written into destination.
void SharpenPixels(const std::vector<std::uint8_t>& copy, const PixelRows& destination);
