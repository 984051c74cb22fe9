// The Index dialog's live preview: an index built with the dialog's options from a sample of
// index entries that comes with the program, painted into a picture.
#pragma once

#include <memory>
#include <string>

class TBitmap;

namespace model {
class TDoc;
}

namespace dialogs {

// The sample document with an index built from code (an INDEX field code) at its end and the
// sample text before it removed, its page widthPixels wide (less a 10-pixel border each side)
// and as tall as a page may be. Null when the sample cannot be read.
std::unique_ptr<model::TDoc> BuildIndexPreviewDocument(const std::u16string& code, int widthPixels);
// Paints the top of the sample's first page into the picture at its present size.
bool PaintIndexPreview(model::TDoc& sample, TBitmap& picture);

}  // namespace dialogs
