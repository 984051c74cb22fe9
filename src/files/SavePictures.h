// Names for saving the pictures of a selection one after another ("Picture1.png",
// "Chart7.png", "Chart8.png" ...) and free numbered names for clips.
#pragma once

#include <cstdint>
#include <string>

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

// The first path folder + the pattern's "%d" filled with 1, 2, ... + extension that names no
// existing file; empty when none up to a large number is free.
std::u16string MakeFreeClipName(const std::u16string& folder, const std::u16string& pattern,
                                const std::u16string& extension);

}  // namespace files
