// The first page of a read document painted as the document previewer paints it (Print Layout at
// 100 %), for tests that what a reader built reaches the page.
#pragma once

#include "framework/graphics/Bitmaps.h"
#include "layout/DocPreview.h"
#include "model/Document.h"
#include "platform/testing/Pixels.h"

namespace page_painting {

inline testing_support::Image PaintFirstPage(model::TDoc& doc, int width = 1000, int height = 1300) {
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    if (!layout::PaintDocumentFirstPage(doc, bitmap, false, true))
        return {};
    return testing_support::Image::Of(bitmap.GetHandle());
}

}  // namespace page_painting
