#include "layout/print/TwoSidePrint.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/graphics/Bitmaps.h"
#include "framework/graphics/ImageHelpers.h"
#include "framework/controls/Panels.h"
#include "framework/graphics/Pictures.h"
#include "framework/graphics/Png.h"
#include "framework/controls/StdCtrls.h"
#include "framework/base/Utils.h"
#include "platform/Gdi.h"

namespace layout {

const char16_t kTwoSidedTip[] =
    u"Depending on your printer's make and model and on the current printing mode (portrait or landscape), you might "
    u"also need to rotate the stack of pages through 180 degrees before reinserting it into the input tray. To find "
    u"out about your printer's specific behavior, we suggest that you first print short test documents both in "
    u"portrait and landscape mode.";

namespace {

// A picture as 24-bit pixels, top row first.
struct Pixels {
    int width = 0;
    int height = 0;
    int stride = 0;
    SIZE design{};  // the size at 96 dpi: the picture may be a copy drawn for a finer screen
    std::vector<BYTE> bytes;
    BYTE* At(int x, int y) { return bytes.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3; }
};

Pixels LoadPixels(const char* resource) {
    TPNGImage png;
    Pixels pixels;
    pixels.design = LoadPngResourceForUi(resource, &png);
    pixels.width = png.GetWidth();
    pixels.height = png.GetHeight();
    pixels.stride = (pixels.width * 3 + 3) & ~3;
    pixels.bytes.resize(static_cast<std::size_t>(pixels.stride) * pixels.height);
    BITMAPINFO info = TopDownRgbInfo(pixels.width, pixels.height);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, png.GetHandle(), 0, static_cast<UINT>(pixels.height), pixels.bytes.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return pixels;
}

void DrawOver(Pixels& base, Pixels& overlay, int left, int top) {
    if (overlay.width <= 0 || overlay.height <= 0) return;
    BYTE key[3];
    std::memcpy(key, overlay.At(overlay.width - 1, overlay.height - 1), 3);
    for (int y = 0; y < overlay.height; ++y) {
        const int by = top + y;
        if (by < 0 || by >= base.height) continue;
        for (int x = 0; x < overlay.width; ++x) {
            const int bx = left + x;
            if (bx < 0 || bx >= base.width) continue;
            const BYTE* from = overlay.At(x, y);
            if (std::memcmp(from, key, 3) != 0) std::memcpy(base.At(bx, by), from, 3);
        }
    }
}

}  // namespace

void ComposeTwoSidedPicture(TBitmap* picture, int bits) {
    const bool output = (bits & (32 | 64)) != 0;
    Pixels base = LoadPixels(output ? "DPLXMAIN2" : "DPLXMAIN1");
    for (int i = 0; i < 7; ++i) {
        if (!(bits & (1 << i))) continue;
        const std::string name = "DPLX" + std::to_string(i + 1);
        Pixels overlay = LoadPixels(name.c_str());
        // The top-left overlays sit one 96-dpi pixel in, whichever copy was drawn.
        const int inset = std::max(1, MulDiv(1, base.width, std::max(1, static_cast<int>(base.design.cx))));
        if (i == 5 || i == 6)
            DrawOver(base, overlay, inset, inset);
        else
            DrawOver(base, overlay, base.width - overlay.width, base.height - overlay.height);
    }
    const int width = ScaleForUi(base.design.cx), height = ScaleForUi(base.design.cy);
    BITMAPINFO info = TopDownRgbInfo(width, height);
    void* bits24 = nullptr;
    HBITMAP result = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits24, nullptr, 0);
    if (!result) return;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, result);
    BITMAPINFO source = TopDownRgbInfo(base.width, base.height);
    SetStretchBltMode(dc, HALFTONE);
    StretchDIBits(dc, 0, 0, width, height, 0, 0, base.width, base.height, base.bytes.data(), &source, DIB_RGB_COLORS,
                  SRCCOPY);
    GdiFlush();
    SelectObject(dc, old);
    DeleteDC(dc);
    picture->SetHandle(result);
}

TTwoSidePrintFrm::TTwoSidePrintFrm(TComponent* owner, const std::u16string& printer, int sheets, int step,
                                   const TwoSidedCode& code)
    : TStdDlgForm(owner) {
    Caption = TwoSidedStepCaption(printer);
    const int margin = ScaleForUi(10);
    Picture = new TImage(this);
    Picture->SetName("Picture");
    Picture->SetParent(this);
    TBitmap composed;
    ComposeTwoSidedPicture(&composed,
                           step == 0 ? kPictureStep1 : code.PrintsOnFrontSide() ? kPictureStep2FaceUp : kPictureStep2FaceDown);
    Picture->Picture()->Assign(&composed);
    Picture->SetBounds(margin, margin, composed.GetWidth(), composed.GetHeight());

    const int textLeft = margin * 2 + composed.GetWidth();
    const int textWidth = ScaleForUi(260);
    MessageLabel = new TLabel(this);
    MessageLabel->SetName("MessageLabel");
    MessageLabel->SetParent(this);
    MessageLabel->SetAutoSize(false);
    MessageLabel->SetBounds(textLeft, margin, textWidth, composed.GetHeight());
    MessageLabel->SetTextW(TwoSidedStepText(step, sheets, code));

    int bottom = margin * 2 + composed.GetHeight();
    if (step == 1) {
        TipButton = new TButton(this);
        TipButton->SetName("TipButton");
        TipButton->SetParent(this);
        TipButton->SetText("Important &Tip...");
        TipButton->SetBounds(textLeft, bottom - ScaleForUi(6), ScaleForUi(120), ScaleForUi(25));
        TipButton->OnClick = [](TObject*) { ShowTwoSidedInformation(kTwoSidedTip); };
        bottom += ScaleForUi(30);
    }
    SetClientWidth(textLeft + textWidth + margin);
    SetClientHeight(bottom + ScaleForUi(40));
    ButtonRow->CreateButtons();
}

bool ShowTwoSidedStepDialog(const std::u16string& printer, int sheets, int step, const TwoSidedCode& code) {
    TTwoSidePrintFrm form(nullptr, printer, sheets, step, code);
    return form.RunModal() == mrOk;
}

}  // namespace layout
