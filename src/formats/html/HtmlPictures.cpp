/*
 * Finds the picture an img element refers to and loads it as a shape. LoadHtmlPicture drives the
 * work: it chooses between src and srcset, makes the result absolute, then branches on the scheme
 * to decoded data, an HTTPS download or a local file. Each step reports failure by an empty string
 * or null, which ends the load without a picture. No state is kept between calls.
 */
#include "formats/html/HtmlPictures.h"

#include <cstdlib>

#include "files/LinkedPictures.h"
#include "formats/html/HtmlCss.h"
#include "framework/Utf8.h"
#include "platform/Files.h"
#include "shell/TextHelpers.h"

namespace formats {

namespace {

// The scheme of an address ("https", "file", a drive letter …), empty when it has none.
std::u16string SchemeOf(const std::u16string& address) {
    // Digits, "+", "-" and "." count only after a first letter, and a colon must follow directly:
    // "images/a:b" stops at the slash and has no scheme, while "C:\a.png" yields "c". The result
    // is lowered so that callers can compare it with lower-case names.
    std::size_t i = 0;
    while (i < address.size() && ((address[i] >= u'a' && address[i] <= u'z') || (address[i] >= u'A' && address[i] <= u'Z') ||
                                  (i > 0 && ((address[i] >= u'0' && address[i] <= u'9') || address[i] == u'+' ||
                                             address[i] == u'-' || address[i] == u'.'))))
        ++i;
    return i > 0 && i < address.size() && address[i] == u':' ? CssLower(address.substr(0, i)) : std::u16string();
}

}  // namespace

std::u16string ChooseHtmlPictureSource(const std::u16string& src, const std::u16string& srcset) {
    std::u16string best;
    // Below any usual descriptor, so even a candidate with the value 0 can be taken.
    double bestValue = -1;
    std::size_t start = 0;
    while (start < srcset.size()) {
        std::size_t comma = srcset.find(u',', start);
        if (comma == std::u16string::npos)
            comma = srcset.size();
        const std::u16string candidate(CssTrim(std::u16string_view(srcset).substr(start, comma - start)));
        start = comma + 1;
        // The descriptor is what follows the last space. The candidate is trimmed, so that space
        // can't be its last character.
        const std::size_t space = candidate.find_last_of(u' ');
        if (candidate.empty())
            continue;
        // CssTrim returns a view into the temporary substring, so it has to be copied to a string
        // within the same expression.
        const std::u16string url = space == std::u16string::npos ? candidate : std::u16string(CssTrim(candidate.substr(0, space)));
        double value = 1;
        if (space != std::u16string::npos) {
            std::u16string descriptor = candidate.substr(space + 1);
            if (!descriptor.empty())
                descriptor.pop_back();  // the w or x
            std::string narrow;
            for (const char16_t c : descriptor)
                narrow += c < 128 ? static_cast<char>(c) : '?';
            // Only the number counts, whether it is a width or a density; text without a number
            // reads as 0. A candidate without a descriptor keeps the 1 set above.
            value = std::strtod(narrow.c_str(), nullptr);
        }
        // The strict comparison keeps the first of equal candidates. "a.png 1x, b.png 2x" gives
        // b.png.
        if (!url.empty() && value > bestValue) {
            bestValue = value;
            best = url;
        }
    }
    return best.empty() ? std::u16string(CssTrim(src)) : best;
}

std::u16string ResolveHtmlPictureAddress(const std::u16string& source, const std::u16string& sourceUrl) {
    if (source.empty())
        return {};
    // Returned before the "%20" replacement below, so the data stays untouched. Only the first
    // five characters are lowered, as such an address can be very long.
    if (CssLower(source.substr(0, 5)) == u"data:")
        return source;
    std::u16string address;
    // Must come before the test for a single leading "/", which would otherwise take the host for
    // a path.
    if (source.compare(0, 2, u"//") == 0) {
        address = u"https:" + source;
    } else if (!SchemeOf(source).empty()) {
        address = source;
    } else if (!sourceUrl.empty() && !SchemeOf(sourceUrl).empty()) {
        // The colon is known to exist, because SchemeOf found a scheme. pathStart then moves
        // behind the host: for "//host/dir/page.html" it is the slash before "dir", or the end of
        // the address when no slash follows the host.
        const std::size_t schemeEnd = sourceUrl.find(u':') + 1;
        std::size_t pathStart = schemeEnd;
        if (sourceUrl.compare(schemeEnd, 2, u"//") == 0) {
            pathStart = sourceUrl.find(u'/', schemeEnd + 2);
            if (pathStart == std::u16string::npos)
                pathStart = sourceUrl.size();
        }
        if (source[0] == u'/') {
            address = sourceUrl.substr(0, pathStart) + source;
        } else {
            // The query and fragment go first, so that a slash inside them isn't taken for the end
            // of a folder.
            std::u16string base = sourceUrl.substr(0, sourceUrl.find_first_of(u"?#"));
            const std::size_t slash = base.rfind(u'/');
            // A last slash before pathStart belongs to the "//" in front of the host, so the page
            // has no path and gets a "/". Otherwise the page name is cut off: "a.png" on
            // "//host/dir/page.html" becomes "//host/dir/a.png". Segments such as "../" are left
            // as they are.
            base = slash == std::u16string::npos || slash < pathStart ? base + u"/" : base.substr(0, slash + 1);
            address = base + source;
        }
    } else if (source[0] == u'/') {
        address = source;  // an absolute local path
    } else {
        return {};  // relative, and no page to resolve it against
    }
    for (std::size_t at = address.find(u"%20"); at != std::u16string::npos; at = address.find(u"%20", at + 1))
        address.replace(at, 3, u" ");
    return address;
}

// An address without a scheme can only be an absolute local path here, since a relative source
// without a page has already come back empty.
std::unique_ptr<model::TShape> LoadHtmlPicture(model::TDoc& document, const HtmlPictureRequest& request) {
    const std::u16string address =
        ResolveHtmlPictureAddress(ChooseHtmlPictureSource(request.src, request.srcset), request.sourceUrl);
    if (address.empty())
        return nullptr;
    const std::u16string scheme = SchemeOf(address);
    if (scheme == u"data") {
        // Only base64 data is read. The marker has 8 characters, hence the + 8 and - 8 below.
        const std::size_t marker = address.find(u";base64,");
        if (marker == std::u16string::npos)
            return nullptr;
        std::string data;
        data.reserve(address.size() - marker - 8);
        for (std::size_t i = marker + 8; i < address.size(); ++i) {
            // Such a character can't belong to base64 and would be changed by the narrowing to
            // char.
            if (address[i] >= 128)
                return nullptr;
            data += static_cast<char>(address[i]);
        }
        DecodeBase64(data);
        return files::LoadPictureBytes(document, data.data(), data.size());
    }
    if (scheme == u"https") {
        if (!request.download)
            return nullptr;
        const std::string file = files::DownloadPictureToTempFile(address);
        if (file.empty())
            return nullptr;
        std::unique_ptr<model::TShape> shape = files::LoadPictureShape(document, file);
        // The temporary file is needed until the shape has been loaded from it, and is removed
        // whether or not that gave a shape.
        DeleteFileA(file.c_str());
        return shape;
    }
    // A scheme of one character is a drive letter and goes on as a local path.
    if (!scheme.empty() && scheme != u"file" && scheme.size() != 1)
        return nullptr;  // http and other schemes are not fetched
    const std::string file = files::LocalPictureFile(address);
    return file.empty() ? nullptr : files::LoadPictureShape(document, file);
}

}  // namespace formats
