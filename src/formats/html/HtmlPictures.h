// Pictures of clipboard HTML: choosing the source of an img element and loading it from a data
// address, a local file or (when the user allows it) the web over HTTPS.
#pragma once

#include <memory>
#include <string>

#include "model/Document.h"
#include "model/Shapes.h"

namespace formats {

struct HtmlPictureRequest {
    std::u16string src;
    std::u16string srcset;
    std::u16string sourceUrl;  // the page's address, for relative sources
    bool download = false;     // web pictures may be fetched
};

// The srcset candidate with the largest descriptor, else src.
std::u16string ChooseHtmlPictureSource(const std::u16string& src, const std::u16string& srcset);
// The absolute address a source stands for: "//host/…" takes https, a relative source is
// resolved against the page's address (nothing without one), "%20" becomes a space. Data
// addresses come back as they are.
std::u16string ResolveHtmlPictureAddress(const std::u16string& source, const std::u16string& sourceUrl);
// A picture shape of the document (not yet added), or null when there is none to load.
std::unique_ptr<model::TShape> LoadHtmlPicture(model::TDoc& document, const HtmlPictureRequest& request);

}  // namespace formats
