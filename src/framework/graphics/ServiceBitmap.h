// The one program-wide off-screen bitmap through which windows paint flicker-free: a 32-bit
// top-down DIB section at least as large as the screen, with a memory context for GDI drawing
// and routines that write pixels straight into its memory, clipped to a clip rectangle.
#pragma once

#include <cstdint>

#include "framework/graphics/Graphics.h"

class TServiceBitmap : public TObject {
public:
    // Width and height are the screen's plus a margin of 32; the DIB comes with AllocateBits.
    TServiceBitmap();
    ~TServiceBitmap() override;

    // Makes the DIB section of Width × Height, selects it and resets the clip rectangle. The
    // main window sets Width and Height before calling it again to grow the bitmap.
    void AllocateBits();

    HDC DC() const { return dc_; }
    HBITMAP DibHandle() const { return dib_; }
    std::uint32_t* Bits() const { return bits_; }
    std::uint32_t Pixel(int x, int y) const { return bits_[static_cast<std::size_t>(y) * Width + x]; }

    int Width = 0;
    int Height = 0;
    RECT Clip{};
    int HorzPhase = 0;
    int VertPhase = 0;

    void ClipToBitmap(RECT& rect) const;
    void FillArea(int left, int top, TColor color, int bottom, int right);
    void FillBox(int left, int top, TColor color, int height, int width) {
        FillArea(left, top, color, top + height, left + width);
    }
    void FillRect(const RECT& r, TColor color) { FillArea(r.left, r.top, color, r.bottom, r.right); }
    void FrameArea(int left, int top, TColor color, int bottom, int right);
    void FrameBox(int left, int top, TColor color, int height, int width) {
        FrameArea(left, top, color, top + height, left + width);
    }
    void FrameRect(const RECT& r, TColor color) { FrameArea(r.left, r.top, color, r.bottom, r.right); }
    // Ignores the clip rectangle: only the bitmap's bounds hold.
    void SetPixel(int x, int y, TColor color);
    // Patterns 0-4 (others as 0); the dots stay put relative to the phase while x1 and the
    // clip rectangle move.
    void DrawDottedHLine(int x1, int x2, int y, TColor color, int pattern);
    void DrawDottedVLine(int x, int y1, int y2, TColor color, int pattern);

    // The colour 0x00BBGGRR as the DIB's 0x00RRGGBB.
    static std::uint32_t ToDibColor(TColor color);

private:
    RECT SafeClip() const;
    HDC dc_ = nullptr;
    HBITMAP dib_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    std::uint32_t* bits_ = nullptr;
};

// The instance the shell creates at start-up; none before that.
extern TServiceBitmap* ServiceBitmap;
