// Canvases: drawing surfaces over a device context that own a font, a pen and a brush and select
// their Windows objects only when a drawing call needs them. Every drawing operation is
// bracketed by Changing and Changed so that owners (bitmaps) can unshare and invalidate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/graphics/Graphics.h"

class TGraphic;
class TBitmap;
class TMetafile;

// State flags.
inline constexpr std::uint8_t csHandleValid = 1;
inline constexpr std::uint8_t csFontValid = 2;
inline constexpr std::uint8_t csPenValid = 4;
inline constexpr std::uint8_t csBrushValid = 8;
inline constexpr std::uint8_t csAllValid = 15;

class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;

    TFont* Font() const { return font_.get(); }
    TPen* Pen() const { return pen_.get(); }
    TBrush* Brush() const { return brush_.get(); }
    std::uint8_t State() const { return state_; }
    // The context without making one or selecting anything; none when there is no context.
    HDC CurrentHandle() const { return handle_; }

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

    virtual void Changed();
    virtual void Changing();
    // Descendants obtain a device context here and give it to SetHandle.
    virtual void CreateHandle() {}

    void RequiredState(std::uint8_t flags);
    void SetHandle(HDC dc);
    // Hands out the context with everything selected; the caller is assumed to draw with it.
    HDC GetHandle();
    void DeselectHandles();

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(const POINT* points, int lastIndex);
    void FillRect(const RECT& rect);
    void FrameRect(const RECT& rect);
    void DrawFocusRect(const RECT& rect);
    void SetPixel(int x, int y, TColor color);
    COLORREF GetPixel(int x, int y);
    void GetClipRect(RECT& rect);
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const RECT& rect, TGraphic* graphic);
    void CopyRect(const RECT& destination, TCanvas* source, const RECT& sourceRect);
    // Copies part of a bitmap and paints its pixels of one colour with the brush (or lets the
    // destination show through them when the brush is clear).
    void CopyReplacingColor(const RECT& destination, TBitmap* bitmap, const RECT& sourceRect, TColor color);
    void TextOut(int x, int y, const std::string& text);
    void TextOutW(int x, int y, const std::u16string& text);
    // Clipped to the rectangle, which is filled with the brush unless the brush is clear.
    void TextRect(const RECT& rect, int x, int y, const std::u16string& text);
    SIZE TextExtent(const std::string& text);
    int TextWidth(const std::string& text) { return TextExtent(text).cx; }
    int TextWidthW(const std::u16string& text);
    // The height of "A" in the current font, whatever text is drawn.
    int TextHeight();
    std::u16string EllipsizeText(const std::u16string& text, int maxWidth);
    void SetFont(TFont* font) { font_->Assign(font); }
    void SetBrush(TBrush* brush) { brush_->Assign(brush); }

private:
    void ObjectChanged(TObject* sender);

    HDC handle_ = nullptr;
    std::uint8_t state_ = 0;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
};

// Records into a new enhanced metafile; the recording goes to the metafile when the canvas is
// destroyed. A metafile with no frame size gets one from its requested pixel size, or the whole
// reference device.
class TMetafileCanvas : public TCanvas {
public:
    // A null reference device is the screen.
    TMetafileCanvas(TMetafile* metafile, HDC reference);
    ~TMetafileCanvas() override;
    TMetafileCanvas(const TMetafileCanvas&) = delete;
    TMetafileCanvas& operator=(const TMetafileCanvas&) = delete;

private:
    TMetafile* metafile_;
};

// Shortens a text with "..." until measure(text) fits maxWidth; a text of which nothing fits
// becomes "..." alone. The canvas passes its own text measuring.
template <typename Measure>
std::u16string EllipsizeWith(const std::u16string& text, int maxWidth, Measure measure) {
    if (measure(text) <= maxWidth)
        return text;
    static const std::u16string kDots = u"...";
    int room = maxWidth - measure(kDots);
    std::u16string result = text;
    while (!result.empty()) {
        result.pop_back();
        if (measure(result) <= room)
            break;
    }
    return result + kDots;
}

// Draws the source except where the mask is white; the destination's text and background
// colours are the same afterwards.
void MaskedTransparentCopy(HDC destination, const RECT& destRect, HDC source, const RECT& sourceRect, HDC mask,
                           POINT maskOrigin);
