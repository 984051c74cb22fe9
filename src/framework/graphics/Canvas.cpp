/*
 * Draws lines, shapes, pictures and text on a device context, with a bit in state_ for the context
 * and one for each of font, pen and brush now selected. A drawing call announces the change, lets
 * RequiredState supply the missing bits, calls GDI and announces the end. Editing a font, pen or
 * brush clears its bit through ObjectChanged, so the next call that needs it selects it afresh. A
 * list shared by the canvases lets one hook deselect them all. A masked copy built from raster
 * operations and a canvas that records a metafile complete the set.
 */
#include "framework/graphics/Canvas.h"

#include <algorithm>
#include <vector>

#include "framework/graphics/Pictures.h"
#include "platform/GdiText.h"

namespace {

// Every live canvas, walked when the system colours change.
std::vector<TCanvas*>& LiveCanvases() {
    // Built on first use, so a canvas constructed during static initialisation already finds the
    // list.
    static std::vector<TCanvas*> canvases;
    return canvases;
}

// Clearing the selection bits is enough: the next drawing call runs RequiredState, which resolves
// the colours again.
void DeselectAllCanvases() {
    for (TCanvas* canvas : LiveCanvases())
        canvas->DeselectHandles();
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

TCanvas::TCanvas()
    : font_(std::make_unique<TFont>()), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {
    // One handler serves all three objects; ObjectChanged tells them apart by the sender's
    // address.
    auto hook = [this](TObject* sender) { ObjectChanged(sender); };
    font_->OnChange = hook;
    pen_->OnChange = hook;
    brush_->OnChange = hook;
    LiveCanvases().push_back(this);
    SetDeselectAllCanvasesHook(&DeselectAllCanvases);
}

TCanvas::~TCanvas() {
    // Must run while font_, pen_ and brush_ still exist, so that the context lets go of their
    // handles before they are destroyed. The context itself is not deleted here.
    SetHandle(nullptr);
    auto& live = LiveCanvases();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void TCanvas::Changed() {
    if (OnChange)
        OnChange(this);
}

void TCanvas::Changing() {
    if (OnChanging)
        OnChanging(this);
}

// A changed object is only deselected; the next operation that needs it selects it again.
void TCanvas::ObjectChanged(TObject* sender) {
    if (!handle_)
        return;
    if (sender == font_.get() && (state_ & csFontValid)) {
        // A stock object takes the place of the changed one, so the context no longer holds a
        // handle that its owner may replace.
        SelectObject(handle_, GetStockObject(SYSTEM_FONT));
        state_ &= static_cast<std::uint8_t>(~csFontValid);
    } else if (sender == pen_.get() && (state_ & csPenValid)) {
        SelectObject(handle_, GetStockObject(BLACK_PEN));
        state_ &= static_cast<std::uint8_t>(~csPenValid);
    } else if (sender == brush_.get() && (state_ & csBrushValid)) {
        SelectObject(handle_, GetStockObject(NULL_BRUSH));
        state_ &= static_cast<std::uint8_t>(~csBrushValid);
    }
}

void TCanvas::RequiredState(std::uint8_t flags) {
    // Only missing bits are worked on. With state 3 (context and font), LineTo asks for 5 (context
    // and pen), which leaves 4: just the pen is selected.
    std::uint8_t needed = flags & static_cast<std::uint8_t>(~state_);
    if (!needed)
        return;
    if (needed & csHandleValid) {
        // The override is expected to call SetHandle, which sets csHandleValid; the base version
        // does nothing, so handle_ can still be null.
        CreateHandle();
        if (!handle_)
            return;  // nothing to draw on: no other state can be made good
    }
    if (needed & csFontValid) {
        SelectObject(handle_, font_->GetHandle());
        SetTextColor(handle_, ResolveColor(font_->Color()));
    }
    if (needed & csPenValid) {
        SelectObject(handle_, pen_->GetHandle());
        SetROP2(handle_, R2_COPYPEN);
    }
    if (needed & csBrushValid) {
        HBRUSH brush = brush_->GetHandle();
        UnrealizeObject(brush);
        SelectObject(handle_, brush);
        COLORREF color = ResolveColor(brush_->Color());
        if (brush_->Style() != bsSolid) {
            // The gaps of a non-solid brush stay transparent, and the background colour is the
            // complement with the top byte cleared: 0x0000FF gives 0xFFFF00.
            SetBkColor(handle_, ~color & 0xFFFFFF);
            SetBkMode(handle_, TRANSPARENT);
        } else {
            SetBkColor(handle_, color);
            SetBkMode(handle_, OPAQUE);
        }
    }
    state_ |= needed;
}

// The old context gets its stock objects back but is not deleted; that is left to whoever made it.
// Deselecting also clears the object bits, so the new context has them selected on demand. Null
// leaves the canvas without a context.
void TCanvas::SetHandle(HDC dc) {
    if (dc == handle_)
        return;
    if (handle_) {
        DeselectHandles();
        state_ &= static_cast<std::uint8_t>(~csHandleValid);
    }
    handle_ = dc;
    if (dc)
        state_ |= csHandleValid;
}

HDC TCanvas::GetHandle() {
    // Changing is raised here, but no Changed follows once the caller has drawn.
    Changing();
    RequiredState(csAllValid);
    return handle_;
}

void TCanvas::DeselectHandles() {
    // One set bit is enough to put back all three stock objects; with none set there is nothing to
    // undo.
    if (handle_ && (state_ & (csFontValid | csPenValid | csBrushValid))) {
        SelectObject(handle_, GetStockObject(BLACK_PEN));
        SelectObject(handle_, GetStockObject(NULL_BRUSH));
        SelectObject(handle_, GetStockObject(SYSTEM_FONT));
        state_ &= static_cast<std::uint8_t>(~(csFontValid | csPenValid | csBrushValid));
    }
}

void TCanvas::MoveTo(int x, int y) {
    RequiredState(csHandleValid);
    MoveToEx(handle_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
    // Comes before RequiredState because a listener may drop or replace the context; the state is
    // then made good on the one that will be drawn on.
    Changing();
    RequiredState(csHandleValid | csPenValid);
    ::LineTo(handle_, x, y);
    Changed();
}

// Takes the index of the last point, not a count: three points are passed as 2.
void TCanvas::Polyline(const POINT* points, int lastIndex) {
    Changing();
    RequiredState(csHandleValid | csPenValid | csBrushValid);
    ::Polyline(handle_, points, lastIndex + 1);
    Changed();
}

void TCanvas::FillRect(const RECT& rect) {
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::FillRect(handle_, &rect, brush_->GetHandle());
    Changed();
}

void TCanvas::FrameRect(const RECT& rect) {
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::FrameRect(handle_, &rect, brush_->GetHandle());
    Changed();
}

// Windows draws this rectangle by XOR, so a second call with the same rectangle removes it.
void TCanvas::DrawFocusRect(const RECT& rect) {
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    ::DrawFocusRect(handle_, &rect);
    Changed();
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    Changing();
    RequiredState(csHandleValid | csPenValid);
    SetPixelV(handle_, x, y, ResolveColor(color));
    Changed();
}

COLORREF TCanvas::GetPixel(int x, int y) {
    RequiredState(csHandleValid);
    return ::GetPixel(handle_, x, y);
}

void TCanvas::GetClipRect(RECT& rect) {
    RequiredState(csHandleValid);
    GetClipBox(handle_, &rect);
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    if (!graphic || graphic->GetEmpty())
        return;
    Changing();
    RequiredState(csHandleValid);
    // A monochrome bitmap copied to a colour context takes its colours from the context's text and
    // background colours, so both are set before the graphic draws.
    SetBkColor(handle_, ResolveColor(brush_->Color()));
    SetTextColor(handle_, ResolveColor(font_->Color()));
    graphic->Draw(this, RECT{x, y, x + graphic->GetWidth(), y + graphic->GetHeight()});
    Changed();
}

void TCanvas::StretchDraw(const RECT& rect, TGraphic* graphic) {
    if (!graphic)
        return;
    Changing();
    RequiredState(csAllValid);
    graphic->Draw(this, rect);
    Changed();
}

void TCanvas::CopyRect(const RECT& destination, TCanvas* source, const RECT& sourceRect) {
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    // The source is only read, so its Changing is not raised. Its brush sets the background
    // colour, which decides the white pixels when a colour source is copied to a monochrome
    // destination.
    source->RequiredState(csHandleValid | csBrushValid);
    StretchBlt(handle_, destination.left, destination.top, Width(destination), Height(destination),
               source->handle_, sourceRect.left, sourceRect.top, Width(sourceRect), Height(sourceRect), SRCCOPY);
    Changed();
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    TextOutA(handle_, x, y, text.data(), static_cast<int>(text.size()));
    Changed();
}

void TCanvas::TextOutW(int x, int y, const std::u16string& text) {
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    ::TextOutW(handle_, x, y, text.data(), static_cast<int>(text.size()));
    Changed();
}

void TCanvas::TextRect(const RECT& rect, int x, int y, const std::u16string& text) {
    Changing();
    RequiredState(csHandleValid | csFontValid | csBrushValid);
    UINT options = ETO_CLIPPED | (brush_->Style() != bsClear ? ETO_OPAQUE : 0);
    ExtTextOutW(handle_, x, y, options, &rect, text.data(), static_cast<UINT>(text.size()), nullptr);
    Changed();
}

SIZE TCanvas::TextExtent(const std::string& text) {
    // Stays zero if the measurement fails.
    SIZE size{};
    RequiredState(csHandleValid | csFontValid);
    GetTextExtentPoint32A(handle_, text.data(), static_cast<int>(text.size()), &size);
    return size;
}

int TCanvas::TextWidthW(const std::u16string& text) {
    SIZE size{};
    // GetHandle raises Changing and selects everything, so measuring here notifies listeners,
    // unlike TextExtent.
    GetTextExtentPoint32W(GetHandle(), text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

int TCanvas::TextHeight() { return TextExtent("A").cy; }

std::u16string TCanvas::EllipsizeText(const std::u16string& text, int maxWidth) {
    // With 10 units a letter, 15 for the dots and a limit of 50, "ABCDEF" (60) has room for 35 and
    // is cut to "ABC...".
    return EllipsizeWith(text, maxWidth, [this](const std::u16string& t) { return TextWidthW(t); });
}

void MaskedTransparentCopy(HDC destination, const RECT& destRect, HDC source, const RECT& sourceRect, HDC mask,
                           POINT maskOrigin) {
    const int dw = Width(destRect), dh = Height(destRect), sw = Width(sourceRect), sh = Height(sourceRect);
    if (dw == sw && dh == sh) {
        // MaskBlt takes the mask as a bitmap: lend the mask context a dummy for the call.
        HBITMAP dummy = CreateCompatibleBitmap(source, 1, 1);
        // A bitmap can be selected into only one context at a time, so the mask is taken out and
        // comes back as the return value.
        auto maskBitmap = static_cast<HBITMAP>(SelectObject(mask, dummy));
        MaskBlt(destination, destRect.left, destRect.top, dw, dh, source, sourceRect.left, sourceRect.top,
                maskBitmap, maskOrigin.x, maskOrigin.y, 0xCCAA0029);
        // The dummy must leave the context before it can be deleted.
        SelectObject(mask, maskBitmap);
        DeleteObject(dummy);
        return;
    }
    HDC work = CreateCompatibleDC(nullptr);
    HBITMAP workBitmap = CreateCompatibleBitmap(source, sw, sh);
    HGDIOBJ oldWork = SelectObject(work, workBitmap);
    StretchBlt(work, 0, 0, sw, sh, mask, maskOrigin.x, maskOrigin.y, sw, sh, SRCCOPY);
    // SRCERASE keeps the source where the mask is black and gives 0 where it is white, ready for
    // the XOR below.
    StretchBlt(work, 0, 0, sw, sh, source, sourceRect.left, sourceRect.top, sw, sh, SRCERASE);
    // Stretching a monochrome mask turns its 0 bits into the text colour and its 1 bits into the
    // background colour; the AND needs exactly black and white.
    COLORREF oldText = SetTextColor(destination, 0);
    COLORREF oldBack = SetBkColor(destination, 0xFFFFFF);
    // Take destination 0x112233 and source 0x445566. Under black mask the AND gives 0 and the XOR
    // puts in 0x445566; under white the AND keeps 0x112233 and the XOR with 0 leaves it.
    StretchBlt(destination, destRect.left, destRect.top, dw, dh, mask, maskOrigin.x, maskOrigin.y, sw, sh, SRCAND);
    StretchBlt(destination, destRect.left, destRect.top, dw, dh, work, 0, 0, sw, sh, SRCINVERT);
    SetTextColor(destination, oldText);
    SetBkColor(destination, oldBack);
    SelectObject(work, oldWork);
    DeleteObject(workBitmap);
    DeleteDC(work);
}

// ---------------------------------------------------------------------------------------------
// TMetafileCanvas

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC reference) : metafile_(metafile) {
    HDC device = reference ? reference : ScreenDC();
    // Both pixel sizes are read first: setting a frame size clears the requested size.
    const int widthPx = metafile->GetWidth(), heightPx = metafile->GetHeight();
    const int mmX = GetDeviceCaps(device, HORZSIZE), mmY = GetDeviceCaps(device, VERTSIZE);
    const int resX = GetDeviceCaps(device, HORZRES), resY = GetDeviceCaps(device, VERTRES);
    // Frame sizes are in hundredths of a millimetre. On a device 320 mm and 1600 pixels wide, a
    // 400-pixel picture gets 400 × 32000 / 1600 = 8000, or 80 mm; with no pixel width it gets the
    // full 32000.
    if (metafile->FrameWidth() == 0)
        metafile->SetFrameWidth(widthPx && resX > 0 ? MulDiv(widthPx, mmX * 100, resX) : mmX * 100);
    if (metafile->FrameHeight() == 0)
        metafile->SetFrameHeight(heightPx && resY > 0 ? MulDiv(heightPx, mmY * 100, resY) : mmY * 100);
    const RECT frame{0, 0, metafile->FrameWidth(), metafile->FrameHeight()};
    SetHandle(CreateEnhMetaFileW(reference, nullptr, &frame, nullptr));
}

TMetafileCanvas::~TMetafileCanvas() {
    HDC recorder = CurrentHandle();
    // Closing the recorder ends its context, so the canvas must deselect its objects and forget
    // the handle first; otherwise the base destructor would still use it.
    SetHandle(nullptr);
    if (!recorder)
        return;
    HENHMETAFILE finished = CloseEnhMetaFile(recorder);
    if (!finished)
        return;
    // An exception leaving a destructor would end the program, so a refusal is absorbed and the
    // recording deleted.
    try {
        metafile_->SetHandle(finished);
    } catch (...) {
        // The metafile refused it and so never owned it.
        DeleteEnhMetaFile(finished);
    }
}
