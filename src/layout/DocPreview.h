// The first page of a document file as a picture, without a window: the extended open dialog's
// preview, the clip library's preview and the template list. The file is read into a private
// hidden document and its first page painted by the view painter into a bitmap.
#pragma once

#include <memory>
#include <string>

#include "platform/Types.h"

class TBitmap;

namespace model {
class TDoc;
}

namespace layout {

// Reads a file into a fresh hidden document without asking anything (a file held by another
// program is not offered for copying, an unknown format fails) and leaves the program's
// encryption state exactly as it found it. The file layer installs it at start-up; unwired,
// every load fails.
using PreviewLoader = bool (*)(model::TDoc& document, const std::u16string& path, int format);
void SetPreviewLoader(PreviewLoader loader);

// The main window's temporary status text, shown for the time a preview loads. The shell's
// status bar installs it at start-up; unwired, nothing is shown.
using PreviewStatusText = void (*)(const std::u16string* text);  // null pops the text pushed
void SetPreviewStatusText(PreviewStatusText show);

// The smallest preview bitmap, pixels.
inline constexpr int kMinPreviewWidth = 100;
inline constexpr int kMinPreviewHeight = 100;

// Paints page 1 of a document that has no window into the bitmap at its size: Print Layout,
// the page filling the width (fitToWidth) or at zoom per cent. A document laid out already keeps its
// pages unless relayout asks for a fresh layout (its text changed since). False for an empty bitmap.
// pageAt, when given, is where the page's top left corner lands in the bitmap.
bool PaintDocumentFirstPage(model::TDoc& doc, TBitmap& bitmap, bool fitToWidth, bool relayout,
                            const POINT* pageAt = nullptr, int zoom = 100);

class TDocPreviewer {
public:
    TDocPreviewer() = default;
    ~TDocPreviewer();
    TDocPreviewer(const TDocPreviewer&) = delete;
    TDocPreviewer& operator=(const TDocPreviewer&) = delete;

    // Frees a document held before, then reads the file (format 7 and more: detect). False,
    // holding nothing, when it cannot be read.
    bool Load(const std::u16string& fileName, int format = 7);
    // Paints page 1 of the held document. Without fitToWidth the bitmap is sized to the page
    // plus 20 pixels each way (at least the minimum preview size); with it, the bitmap keeps its
    // size and the page fills its width. False when no document is held.
    bool PaintFirstPage(TBitmap& bitmap, bool fitToWidth);
    void Clear();

    bool Loaded() const { return loaded_; }
    model::TDoc* Document() const { return document_.get(); }

private:
    std::unique_ptr<model::TDoc> document_;
    bool loaded_ = false;
};

}  // namespace layout
