// The fuzz targets of the document readers keep linked pictures as links: a fuzzed address must
// not reach the network.
#pragma once

#include "files/LinkedPictures.h"

inline void KeepLinkedPicturesOffline() {
    static const bool offline = [] {
        files::LinkedPictureOptions options;
        options.download = false;
        files::SetLinkedPictureOptions(options);
        return true;
    }();
    (void)offline;
}
