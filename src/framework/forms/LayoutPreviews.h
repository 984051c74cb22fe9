// The small preview pictures of the picture wrapping styles (0-6) and positions (0-8): the
// "CAT" silhouette among bars of text, drawn large, then resampled to the preview size.
#pragma once

#include "framework/graphics/Bitmaps.h"

// The colours of the active colour palette that the previews use; the document model sets the
// source when its palette changes. The defaults are a white page with black and grey ink.
struct TLayoutPreviewColors {
    TColor PageBackground = 0xFFFFFF;
    TColor Picture = 0x000000;
    TColor TextLines = 0xA0A0A0;
    TColor PageBorder = 0x808080;
};
using TLayoutPreviewColorSource = TLayoutPreviewColors (*)();
void SetLayoutPreviewColorSource(TLayoutPreviewColorSource source);

// Preview sizes at 96 pixels per inch; scaled to the screen when the previews are built.
inline constexpr int kWrapPreviewSize = 36;
inline constexpr int kPositionPreviewWidth = 40;
inline constexpr int kPositionPreviewHeight = 56;

// Makes every missing preview (wrapping styles 6 down to 0, then positions 8 down to 0).
void BuildLayoutPreviews();
void FreeLayoutPreviews();
// Null until built.
TBitmap* WrapStylePreview(int style);
TBitmap* PositionPreview(int position);

// The large drawings before resampling, for the builders and tests.
void DrawWrapStyle(int style, TBitmap* silhouette, TBitmap* target);
void DrawPosition(int position, TBitmap* silhouette, TBitmap* target);
