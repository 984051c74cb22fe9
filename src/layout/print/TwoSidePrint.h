// The step dialog of manual two-sided printing and the illustrations of the two-sided dialogs:
// the base picture of the printer with the overlays that a code's bits name, composed and sized
// for the interface.
#pragma once

#include <string>

#include "framework/forms/BaseForms.h"
#include "layout/print/TwoSidedPrinting.h"

class TBitmap;
class TImage;
class TLabel;
class TButton;

namespace layout {

// Bits of the illustrations: 1 printed on the upper face, 2 on the lower face (both: a duplex
// printer), 4 and 8 the stack put back blank side up or down, 16 a stack in the input tray,
// 32 and 64 a sheet delivered on the output tray (64) with its print on top (32).
inline constexpr int kPictureNonDuplex = 1;
inline constexpr int kPictureDuplex = 3;
inline constexpr int kPictureFrontSide = 1;
inline constexpr int kPictureReverseSide = 2;
inline constexpr int kPictureOutputFaceUp = 96;
inline constexpr int kPictureOutputFaceDown = 64;
inline constexpr int kPictureStep1 = 16;
inline constexpr int kPictureStep2FaceUp = 20;
inline constexpr int kPictureStep2FaceDown = 24;

// Builds the illustration for bits 0-6 into picture as a 24-bit bitmap: the base "DPLXMAIN2"
// when bit 5 or 6 is set, else "DPLXMAIN1"; over it, for each set bit i, "DPLX<i+1>" with its
// bottom-right pixel's colour transparent, at (1, 1) for bits 5 and 6 and against the base's
// bottom-right corner for the others; then sized for the interface.
void ComposeTwoSidedPicture(TBitmap* picture, int bits);

extern const char16_t kTwoSidedTip[];

// The step dialog: step 0 asks for blank sheets, step 1 to put the printed stack back.
class TTwoSidePrintFrm : public TStdDlgForm {
public:
    TTwoSidePrintFrm(TComponent* owner, const std::u16string& printer, int sheets, int step, const TwoSidedCode& code);
    TImage* Picture = nullptr;
    TLabel* MessageLabel = nullptr;
    TButton* TipButton = nullptr;  // step 1 only
};


}  // namespace layout
