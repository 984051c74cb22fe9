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
// A picture shape made from the file, or from the data in memory when given (not yet added to
// the document), in any picture format the program inserts (PNG, JPEG, GIF, BMP, WMF, EMF), when
// the codecs decode it; null otherwise. Every reader of outside documents loads through this.
std::unique_ptr<model::TShape> LoadPictureShape(model::TDoc& doc, const std::string& file, const void* data = nullptr,
                                                std::size_t size = 0);

// The services above for other readers of outside documents. The local file that an address
// ("file:", a drive or a plain path) names when it is a regular file within the size cap, else
// empty.
std::string LocalPictureFile(const std::u16string& address);
// The same for picture data in memory.
std::unique_ptr<model::TShape> LoadPictureBytes(model::TDoc& document, const void* data, std::size_t size);
// Fetches an http or https address into a new temporary file with the installed downloader and
// the size and time caps; the file's name, or empty (and no file) when the transfer failed.
std::string DownloadPictureToTempFile(const std::u16string& address);

}  // namespace files
