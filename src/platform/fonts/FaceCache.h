// The face records of font files, kept between runs so that a start does not map and parse
// every installed font again. Each file's records are stored under its path, size and change
// time; a file whose size or time differs, or that the store does not know, is scanned anew.
#pragma once

#include <string>
#include <vector>

#include "platform/fonts/FontSet.h"

namespace platform::fonts {

struct FaceScanResult {
    std::vector<FaceInfo> faces;  // every face of every readable file, in the order asked
    int scanned = 0;              // files mapped and parsed this time (not taken from the store)
};

// Reads the faces of files through the store at storePath (a file; empty: no store), scanning
// only files the store does not hold as they are now, and writes the store again when it
// changed. A missing, damaged or foreign store counts as empty.
FaceScanResult ScanFontFiles(const std::vector<std::string>& files, const std::string& storePath);

// Where the face store of the current font world lives in the user's cache folder; empty when
// there is no private cache folder.
std::string FaceStorePath();

}  // namespace platform::fonts
