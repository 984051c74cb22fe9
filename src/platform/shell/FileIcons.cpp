// File-type icons: the shared-mime-info globs, then the icon themes' PNG files.
#include <fnmatch.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Shell.h"
#include "platform/User.h"
#include "platform/core/Ascii.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The order is the precedence: the user's folder first, then the system ones as listed. HOME
// counts only when XDG_DATA_HOME is unset or not absolute, and relative entries are dropped.
std::vector<std::string> DataFolders() {
    std::vector<std::string> folders;
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home == '/')
        folders.emplace_back(home);
    else if (const char* user = std::getenv("HOME"); user && *user == '/')
        folders.push_back(std::string(user) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // For "/a:/b" the pieces start at 0 and 3, then start becomes 6, past the length 5, and the
    // loop ends. An empty piece, as after a trailing colon, is skipped below.
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/')
            folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

// Keeps empty parts, so that a field stays at its index: "50::x" gives three parts. The result has
// at least one part, even for an empty line.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = line.find(separator, start);
        parts.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

}  // namespace

// Tries each glob of each data folder and keeps the best match: the highest weight, then the
// longest pattern. For "a.tar.gz" at equal weights "*.tar.gz" with 8 characters beats "*.gz" with
// 4. Empty when nothing matches.
std::string MimeTypeOfFileName(const std::string& fileName) {
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    std::string base = fileName.substr(fileName.find_last_of('/') + 1);
    if (base.empty())
        return {};
    const std::string lowered = LowerAscii(base);
    std::string best;
    // Starts below zero so that a glob of weight 0 can still win.
    int bestWeight = -1;
    std::size_t bestLength = 0;
    for (const auto& folder : DataFolders()) {
        std::ifstream in(folder + "/mime/globs2");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            auto parts = Split(line, ':');
            if (parts.size() < 3 || parts[1].empty() || parts[2].empty() || parts[2] == "__NOGLOBS__")
                continue;
            // A line reads weight:type:pattern, with optional flags as a fourth field. The flag
            // "cs" makes the pattern match the name as written, so "*.C" does not take "a.c";
            // otherwise both sides are lowered.
            int weight = std::atoi(parts[0].c_str());
            bool caseSensitive = parts.size() > 3 && parts[3].find("cs") != std::string::npos;
            const std::string& pattern = parts[2];
            bool match = caseSensitive ? fnmatch(pattern.c_str(), base.c_str(), 0) == 0
                                       : fnmatch(LowerAscii(pattern).c_str(), lowered.c_str(), 0) == 0;
            if (!match)
                continue;
            // An earlier folder keeps a tie: it overrides the ones after it.
            if (weight > bestWeight || (weight == bestWeight && pattern.size() > bestLength)) {
                best = parts[1];
                bestWeight = weight;
                bestLength = pattern.size();
            }
        }
    }
    return best;
}

// Lists icon names from the most specific to the most general, the order in which LoadFileTypeIcon
// tries them. "text/x-python" gives "text-x-python", then a name from generic-icons if there is
// one, then "text-x-generic". A type without a slash gives none.
std::vector<std::string> IconNamesOfMimeType(const std::string& mimeType) {
    std::vector<std::string> names;
    std::size_t slash = mimeType.find('/');
    if (mimeType.empty() || slash == std::string::npos)
        return names;
    // Drops repeats, as the generic-icons name is often the same as the "-x-generic" one added
    // last.
    auto add = [&](const std::string& name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    std::string own = mimeType;
    std::replace(own.begin(), own.end(), '/', '-');
    add(own);
    for (const auto& folder : DataFolders()) {
        std::ifstream in(folder + "/mime/generic-icons");
        std::string line;
        bool found = false;
        while (!found && std::getline(in, line)) {
            std::size_t colon = line.find(':');
            if (colon != std::string::npos && line.compare(0, colon, mimeType) == 0 && colon == mimeType.size()) {
                add(line.substr(colon + 1));
                found = true;
            }
        }
        // The first folder that names the type decides, so a user's entry overrides the system's.
        if (found)
            break;
    }
    add(mimeType.substr(0, slash) + "-x-generic");
    return names;
}

std::string FindThemeIconFile(const std::string& iconName, int size) {
    // The name becomes a file name inside a context folder; a slash would lead out of that folder.
    if (iconName.empty() || iconName.find('/') != std::string::npos || iconName[0] == '.')
        return {};
    const std::string sizeFolder = std::to_string(size) + "x" + std::to_string(size);
    // The theme counts more than the folder: Adwaita is searched in all data folders before
    // hicolor, the common fallback theme. Only the exact size is looked up, so 32 means "32x32".
    for (const char* theme : {"Adwaita", "hicolor"}) {
        for (const auto& folder : DataFolders()) {
            fs::path root = fs::path(folder) / "icons" / theme / sizeFolder;
            // With an error code the file system calls do not throw, and a folder that cannot be
            // read counts as absent.
            std::error_code error;
            if (!fs::is_directory(root, error))
                continue;
            // Context folders in a fixed order, so the same icon is found every time.
            std::vector<fs::path> contexts;
            for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
                contexts.push_back(it->path());
            std::sort(contexts.begin(), contexts.end());
            for (const auto& context : contexts) {
                fs::path file = context / (iconName + ".png");
                if (fs::is_regular_file(file, error))
                    return file.string();
            }
        }
    }
    return {};
}

// Finds the picture by type, scales it, and converts it to a colour bitmap plus a one-bit mask for
// the icon. Null when the size is out of range, no icon is found or a step fails; each successful
// call makes a new icon.
HICON LoadFileTypeIcon(const std::string& fileName, int size) {
    if (size <= 0 || size > 256)
        return nullptr;
    std::string file;
    for (const auto& name : IconNamesOfMimeType(MimeTypeOfFileName(fileName))) {
        file = FindThemeIconFile(name, size);
        if (!file.empty())
            break;
    }
    if (file.empty())
        return nullptr;
    cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
    // Cairo reports a failed load through the status of the surface, not through a null pointer,
    // and the failed surface is still destroyed.
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return nullptr;
    }
    // Any picture size is drawn into a size × size ARGB surface.
    cairo_surface_t* square = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(square);
    int width = cairo_image_surface_get_width(png), height = cairo_image_surface_get_height(png);
    // Width and height are scaled separately to fill the square: a 48 × 48 picture at size 32 is
    // scaled by about 0.67.
    if (width > 0 && height > 0)
        cairo_scale(cr, static_cast<double>(size) / width, static_cast<double>(size) / height);
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Drawing must be flushed before the pixels are read directly from memory.
    cairo_surface_flush(square);
    const unsigned char* data = cairo_image_surface_get_data(square);
    const int stride = cairo_image_surface_get_stride(square);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // For size 20 this is (35 / 16) * 2 = 4 bytes, room for 32 pixels; for size 16 it is 2.
    const int maskStride = ((size + 15) / 16) * 2;  // monochrome rows are word-aligned
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(maskStride) * size, 0);
    if (color && bits) {
        auto* out = static_cast<std::uint32_t*>(bits);
        for (int y = 0; y < size; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < size; ++x) {
                std::uint32_t pixel = row[x];
                std::uint32_t alpha = pixel >> 24;
                std::uint32_t value = 0;
                // The mask knows only visible or not, so the alpha is cut at half. A transparent
                // pixel gets its mask bit set and the colour 0, which leaves the background as it
                // is.
                if (alpha < 128) {
                    // The leftmost pixel is the highest bit: x = 10 goes to byte 1, bit 0x80 >> 2
                    // = 0x20.
                    mask[static_cast<std::size_t>(y) * maskStride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                } else {
                    // Cairo keeps premultiplied colour: the opaque colour is restored.
                    auto channel = [&](int shift) { return std::min<std::uint32_t>(255, ((pixel >> shift) & 0xFF) * 255 / alpha); };
                    // A channel stored as 64 at alpha 128 becomes 64 * 255 / 128 = 127. Alpha is
                    // at least 128 here, so the division is never by zero. The top byte stays 0,
                    // as the mask carries the transparency.
                    value = (channel(16) << 16) | (channel(8) << 8) | channel(0);
                }
                out[static_cast<std::size_t>(y) * size + x] = value;
            }
        }
    }
    // Only now, because `data` points into the square surface.
    cairo_surface_destroy(square);
    cairo_surface_destroy(png);
    if (!color)
        return nullptr;
    HBITMAP maskBitmap = CreateBitmap(size, size, 1, 1, mask.data());
    ICONINFO icon{};
    icon.fIcon = TRUE;
    icon.hbmMask = maskBitmap;
    icon.hbmColor = color;
    HICON result = maskBitmap ? CreateIconIndirect(&icon) : nullptr;
    // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it succeeded.
    if (maskBitmap)
        DeleteObject(maskBitmap);
    DeleteObject(color);
    return result;
}

}  // namespace platform
