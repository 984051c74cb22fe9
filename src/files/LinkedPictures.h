// Linked pictures: INCLUDEPICTURE fields whose picture is missing or only a placeholder are
// resolved after loading. Documents come from outside, so only http and https addresses are
// fetched (through the installed downloader, with a size cap and a time-out), only regular
// local files are read, and only content the picture codecs accept becomes a picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/OpenContext.h"
#include "model/DocGraphic.h"
#include "model/Shapes.h"

namespace files {

// Fetches an http or https address into targetFile: false when the transfer failed, took longer
// than timeoutMs, or the body was larger than maxBytes.
using PictureDownloader = bool (*)(const std::string& url, const std::string& targetFile, std::int64_t maxBytes,
                                   int timeoutMs);

// INCLUDEPICTURE fields of one document beyond this stay as they are.
inline constexpr std::size_t kMaxLinkedPictures = 1000;

struct LinkedPictureOptions {
    bool download = true;  // the load/save option to download linked pictures
    std::int64_t maxBytes = 32 << 20;
    int timeoutMs = 15000;
    PictureDownloader downloader = nullptr;  // null: the platform's http client
};
void SetLinkedPictureOptions(const LinkedPictureOptions& options);
const LinkedPictureOptions& GetLinkedPictureOptions();

// The picture is all white in its top and bottom thirds (what a reader shows for a picture it
// could not have): then the link is worth resolving.
bool IsPicturePlaceholder(model::TDocGraphic& picture);
// Takes the field's tags out of the text and frees it; what it enclosed stays.
void UnlinkIncludePictureField(OpenContext& context, model::TField& field);
void ResolveLinkedPictures(OpenContext& context);
// A picture shape made from the file, when the codecs decode it; null otherwise. Readers load
// the pictures of their packages through it.
std::unique_ptr<model::TShape> LoadPictureShape(model::TDoc& doc, const std::string& file);

}  // namespace files
