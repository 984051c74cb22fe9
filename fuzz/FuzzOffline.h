// Fuzzed documents keep their linked pictures as links: no fuzzed address may reach the network.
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
