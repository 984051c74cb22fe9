/*
 * Owns a memory context and a 32-bit DIB section that is drawn on both through GDI and by direct
 * writes to its memory. Construction makes only the context; AllocateBits must follow before the
 * writing routines do anything, since nearly all state they share (the pixel pointer, the size and
 * the clip rectangle) is set there. Each direct write first limits its coordinates, then flushes
 * GDI, then stores converted colours.
 */
#include "framework/graphics/ServiceBitmap.h"

#include <algorithm>

#include "framework/graphics/Resample.h"
#include "platform/User.h"

TServiceBitmap* ServiceBitmap = nullptr;

namespace {

// The dots of one period lie at the first count offsets. With period 8 and offsets 0 and 3 the
// dots fall on 0, 3, 8, 11, 16 and so on.
struct DashPattern {
    int period;
    int count;
    int offsets[4];
};

const DashPattern& PatternOf(int pattern) {
    static const DashPattern kPatterns[5] = {
        {2, 1, {0}}, {3, 1, {0}}, {5, 1, {0}}, {8, 2, {0, 3}}, {8, 4, {0, 1, 3, 4}},
    };
    return kPatterns[pattern >= 0 && pattern <= 4 ? pattern : 0];
}

// Dots along one line, in the coordinate that runs along it. low/high bound the clip span
// (high exclusive); write(position) stores one dot.
template <typename Write>
void DottedRun(int from, int to, int low, int high, int phase, int pattern, Write write) {
    const DashPattern& p = PatternOf(pattern);
    // Moves the start back to where phase + x is a multiple of the period, so the dots do not
    // shift when the line's start does. From 12 with phase 1 and period 5, 13 % 5 = 3 gives 9;
    // that dot lies before the line and is skipped, and the next are 14 and 19.
    int start = std::max(from, low);
    // The remainder truncates toward zero, so a negative sum moves the start to the next period.
    start -= (phase + start) % p.period;
    int end = to >= high ? high - 1 : to;
    for (int x = start; x <= end; x += p.period) {
        for (int i = 0; i < p.count; ++i) {
            int dot = x + p.offsets[i];
            if (dot >= low && dot >= from && (i == 0 || dot <= end))
                write(dot);
        }
    }
}

}  // namespace

TServiceBitmap::TServiceBitmap() {
    HDC screen = ScreenDC();
    Width = GetSystemMetrics(SM_CXSCREEN) + 32;
    Height = GetSystemMetrics(SM_CYSCREEN) + 32;
    dc_ = CreateCompatibleDC(screen);
    SetBkMode(dc_, TRANSPARENT);
    SetHalftoneStretchMode(dc_);
    // The context's original bitmap is kept so that the destructor can select it back.
    oldBitmap_ = GetCurrentObject(dc_, OBJ_BITMAP);
}

TServiceBitmap::~TServiceBitmap() {
    if (dc_) {
        // A bitmap cannot be deleted while it is selected in a context, so the original goes back
        // in before the DIB is released.
        SelectObject(dc_, oldBitmap_);
        DeleteDC(dc_);
    }
    if (dib_)
        DeleteObject(dib_);
}

void TServiceBitmap::AllocateBits() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = Width;
    // The negative height makes the rows run top-down, so row y starts at bits_ + y * Width.
    info.bmiHeader.biHeight = -Height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Multiplying from 4ull keeps the product out of int range trouble: 1952 by 1112 pixels take
    // 8682496 bytes.
    info.bmiHeader.biSizeImage = static_cast<DWORD>(4ull * static_cast<unsigned>(Width) * static_cast<unsigned>(Height));
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib)
        return;  // the old bitmap stays; callers never paint before a successful allocation
    HGDIOBJ replaced = SelectObject(dc_, dib);
    // On a later call the replaced object is the previous DIB and is freed here, which also ends
    // the life of pointers taken from Bits(). The context's original bitmap must survive for the
    // destructor.
    if (replaced && replaced != oldBitmap_)
        DeleteObject(replaced);
    dib_ = dib;
    bits_ = static_cast<std::uint32_t*>(bits);
    Clip = RECT{0, 0, Width, Height};
}

std::uint32_t TServiceBitmap::ToDibColor(TColor color) {
    // Red and blue change places and the top byte is dropped: 0x00112233 becomes 0x00332211.
    auto c = static_cast<std::uint32_t>(color);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

void TServiceBitmap::ClipToBitmap(RECT& rect) const {
    // Without an overlap the rectangle comes out with right below left or bottom below top, so
    // callers test for that as FillArea does.
    rect.left = std::max(rect.left, Clip.left);
    rect.top = std::max(rect.top, Clip.top);
    rect.right = std::min(rect.right, Clip.right);
    rect.bottom = std::min(rect.bottom, Clip.bottom);
}

// The clip rectangle is public and painters set it freely: the direct writes also keep to the
// bitmap itself.
RECT TServiceBitmap::SafeClip() const {
    return RECT{std::max(Clip.left, 0), std::max(Clip.top, 0), std::min(Clip.right, Width),
                std::min(Clip.bottom, Height)};
}

// Mind the argument order: the colour stands in the middle and bottom comes before right. Right
// and bottom are exclusive.
void TServiceBitmap::FillArea(int left, int top, TColor color, int bottom, int right) {
    if (!bits_)
        return;
    RECT r{left, top, right, bottom};
    ClipToBitmap(r);
    RECT safe = SafeClip();
    r = RECT{std::max(r.left, safe.left), std::max(r.top, safe.top), std::min(r.right, safe.right),
             std::min(r.bottom, safe.bottom)};
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // GDI may still hold batched drawing for this bitmap; it has to land before memory is written
    // directly.
    GdiFlush();
    std::uint32_t value = ToDibColor(color);
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* row = bits_ + static_cast<std::size_t>(y) * Width;
        std::fill(row + r.left, row + r.right, value);
    }
}

void TServiceBitmap::FrameArea(int left, int top, TColor color, int bottom, int right) {
    // Four strips one pixel thick, all inside the rectangle; each is clipped on its own.
    FillArea(left, top, color, top + 1, right);
    FillArea(left, top, color, bottom, left + 1);
    FillArea(right - 1, top, color, bottom, right);
    FillArea(left, bottom - 1, color, bottom, right);
}

void TServiceBitmap::SetPixel(int x, int y, TColor color) {
    if (!bits_ || x < 0 || x >= Width || y < 0 || y >= Height)
        return;
    GdiFlush();
    bits_[static_cast<std::size_t>(y) * Width + x] = ToDibColor(color);
}

void TServiceBitmap::DrawDottedHLine(int x1, int x2, int y, TColor color, int pattern) {
    RECT clip = SafeClip();
    // DottedRun limits only the coordinate along the line, so the other one is checked here. Both
    // x1 and x2 belong to the line.
    if (!bits_ || y < clip.top || y >= clip.bottom || std::max(x1, clip.left) >= clip.right || x2 < clip.left)
        return;
    GdiFlush();
    std::uint32_t value = ToDibColor(color);
    std::uint32_t* row = bits_ + static_cast<std::size_t>(y) * Width;
    DottedRun(x1, x2, clip.left, clip.right, HorzPhase, pattern, [&](int x) { row[x] = value; });
}

void TServiceBitmap::DrawDottedVLine(int x, int y1, int y2, TColor color, int pattern) {
    RECT clip = SafeClip();
    if (!bits_ || x < clip.left || x >= clip.right || std::max(y1, clip.top) >= clip.bottom || y2 < clip.top)
        return;
    GdiFlush();
    std::uint32_t value = ToDibColor(color);
    DottedRun(y1, y2, clip.top, clip.bottom, VertPhase, pattern,
              [&](int y) { bits_[static_cast<std::size_t>(y) * Width + x] = value; });
}
