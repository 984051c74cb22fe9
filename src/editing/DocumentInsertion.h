// Bringing a second (hidden) document into the edited one: its main story as a formatted block
// for the caller to insert, its notes, styles and objects moved over; pictures from files as
// picture shapes; and the room a picture has at the cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "model/Document.h"

namespace model {
class TShape;
}

namespace editing {

// The whole main-story paragraphs of a document read as a fragment (those that end with an
// end code), not counting an open last one.
int WholeMainParagraphs(const model::TDoc& source);

// Moves what source holds into target: block receives the first `paragraphs` main paragraphs
// (and the open text of the next one); styles are matched by name (a style target lacks is
// added), note bodies go to the start of target's note stories, objects move over. Returns the
// paragraph ends in block; an empty source gives an empty block.
// A plain-text source gives its text instead (IsPlainTextSource), as 8-bit input for
// InsertPlainText: paragraphs end in 13 10 and line breaks stay line breaks.
int InsertDocument(model::TDoc& target, model::TDoc& source, int paragraphs, std::string& block);
bool IsPlainTextSource(const model::TDoc& source);

// Picture formats of files.
namespace PictureFormat {
enum : int { Bmp = 0, Emf = 1, Wmf = 2, Jpeg = 3, Gif = 4, Png = 5, Detect = 6, Unknown = 255 };
}  // namespace PictureFormat

// By the first bytes of a file (PNG, GIF, JPEG, BMP and metafile signatures; an enhanced
// metafile's sits at byte 40); Unknown when none fits.
int PictureFormatOfSignature(std::string_view head);
// By the extension, without regard to case; Unknown for others.
int PictureFormatOfExtension(std::u16string_view path);
// Detect: the signature, else the extension. Unknown for a file that is no picture.
int PictureTypeOfFile(const std::u16string& path);

namespace LoadPictureFlag {
enum : int { NoMessage = 1, KeepFileData = 2, KeepProperty120 = 4 };
}  // namespace LoadPictureFlag
// A picture shape of the file, added to the document; null when the file is missing or no
// format loads it ("Error opening picture ..." unless NoMessage).
model::TShape* LoadPictureShape(model::TDoc& document, const std::u16string& path, int format, int flags);

// A picture shape of the file (its bytes read by the caller; the path may be empty) in any format
// above, not yet added to the document and without a locked aspect ratio; null when no format
// reads the bytes. Every reader of pictures loads through this. With drawableOnly, a picture too
// large for the bitmap it is drawn through is refused too (what the user inserts); readers keep
// such a picture, so that saving the document does not lose it.
std::unique_ptr<model::TShape> MakePictureShape(model::TDoc& document, const std::string& path,
                                                const std::string& bytes, int format, bool drawableOnly = false);

// Whether the bytes are a PNG or JPEG picture too large for the bitmap it would be drawn through:
// such a picture cannot be shown, but a document keeps it.
bool PictureTooLargeToDraw(const std::string& bytes);

// A picture shape of file data in memory (bitmaps and GIFs kept as PNG), added to the
// document; null when the data is not a picture of that format.
model::TShape* PictureShapeFromBytes(model::TDoc& document, const std::string& bytes, int format);

// Width and height (twips) a picture has at the cursor: the page between its margins.
std::pair<int, int> GetPictureArea(model::TDoc& document);
// Reduces both scales of the shape so that it fits the area; never enlarges. A picture without
// size is left alone.
void FitPictureToArea(model::TDoc& document, model::TShape& shape, int width, int height);

}  // namespace editing
