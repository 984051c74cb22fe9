// Linked pictures stay links while fuzzing: a fuzzed address must not reach the network.
#pragma once

#include "files/LinkedPictures.h"

inline void KeepLinkedPicturesOffline() {
    static const bool done = [] {
        files::LinkedPictureOptions options;
        options.download = false;
        files::SetLinkedPictureOptions(options);
        return true;
    }();
    (void)done;
}
