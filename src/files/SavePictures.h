// Names for saving the pictures of a selection one after another ("Picture1.png",
// "Chart7.png", "Chart8.png" ...) and free numbered names for clips.
#pragma once

#include <cstdint>
#include <string>

namespace model {
class TDoc;
class TDocGraphic;
}

namespace files {

// Extensions of the picture types of the "Save Picture As" dialog, types 0 to 5 (filter index
// less one); empty outside.
std::u16string PictureTypeExtension(int type);

// The program-wide memory of picture names: a pattern with a number and an extension, the
// counter and the number of digits it is padded to.
class PictureNaming {
public:
    // Advances the counter and returns the next name: the pattern filled with the counter and
    // the extension (with its dot).
    std::u16string Next(const std::u16string& extension);
    // Takes up the name the user chose (without folder and extension): a name ending in a
    // number continues from that number; a single picture saved through the dialog brings back
    // the default pattern; any other name becomes the pattern, numbered from 1 after a dialog.
    void Learn(const std::u16string& chosenName, bool withDialog, bool singlePicture);

    const std::u16string& Prefix() const { return prefix_; }
    std::int32_t Counter() const { return counter_; }

private:
    std::u16string prefix_ = u"Picture";
    std::int32_t counter_ = 0;
    int digits_ = 0;
};

// Writes the picture as a file of the picture type (0 BMP, 1 EMF, 2 WMF, 3 JPEG, 4 GIF, 5 PNG):
// a picture already held in that form is copied as it is, any other is converted (bitmaps for
// the 8-bit forms reduced to a palette when they have few enough colours). False, and no file
// left behind, when the picture cannot be decoded or the file cannot be written.
bool ExportPicture(model::TDocGraphic& picture, const std::u16string& path, int type);

// Saves one picture under the next picture name: through the "Save Picture As" dialog (false
// when cancelled), or without it in the folder of the previous picture, skipping names that
// exist. A file that cannot be written is reported ("Cannot create file") and gives false.
bool SavePictureAs(model::TDoc& document, model::TDocGraphic& picture, bool withDialog, bool singlePicture);
// The Save Pictures command: the first selected picture through the dialog, the others after it
// without; false when none was saved.
bool SavePictures(model::TDoc& document);
// Forgets the names, folder and type of the pictures saved before (tests).
void ResetPictureSaving();

// The first path folder + the pattern's "%d" filled with 1, 2, ... + extension that names no
// existing file; empty when none up to a large number is free.
std::u16string MakeFreeClipName(const std::u16string& folder, const std::u16string& pattern,
                                const std::u16string& extension);

}  // namespace files
