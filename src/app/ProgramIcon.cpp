// The program's icon: the document picture rendered at build time ("QLPROGRAMICON", a PNG
// with an alpha channel), made into the application's icon so that every main window shows it.
// The framework's PNG reader blends transparency on white, which suits pictures on pages but
// not an icon on a task bar, so the few PNG rows of the icon are read here with their alpha.
#include "app/ProgramHooks.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/App.h"
#include "framework/Zlib.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/User.h"

namespace app {

namespace {

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<unsigned char>(bytes[at + 3]);
}

int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // rows top down, 4 bytes a pixel
};

// An 8-bit RGBA PNG without interlacing; nothing for any other kind.
std::optional<RgbaImage> ReadRgbaPng(std::string_view png) {
    if (png.size() < 33 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n")
        return std::nullopt;
    RgbaImage image;
    std::string compressed;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = BigEndian32(png, at);
        if (length > png.size() - at - 12)
            return std::nullopt;
        const std::string_view type = png.substr(at + 4, 4), data = png.substr(at + 8, length);
        if (type == "IHDR") {
            if (length < 13 || data[8] != 8 || data[9] != 6 || data[12] != 0)
                return std::nullopt;
            image.width = static_cast<int>(BigEndian32(data, 0));
            image.height = static_cast<int>(BigEndian32(data, 4));
        } else if (type == "IDAT") {
            compressed.append(data);
        }
        at += 12 + length;
    }
    if (image.width <= 0 || image.height <= 0 || image.width > 256 || image.height > 256)
        return std::nullopt;
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    const std::optional<std::string> raw = ZlibInflate(compressed.data(), compressed.size());
    if (!raw || raw->size() < (stride + 1) * image.height)
        return std::nullopt;
    image.rgba.assign(stride * image.height, 0);
    for (int y = 0; y < image.height; ++y) {
        const int filter = static_cast<unsigned char>((*raw)[y * (stride + 1)]);
        const auto* in = reinterpret_cast<const std::uint8_t*>(raw->data()) + y * (stride + 1) + 1;
        std::uint8_t* row = image.rgba.data() + y * stride;
        const std::uint8_t* up = y > 0 ? row - stride : nullptr;
        for (std::size_t x = 0; x < stride; ++x) {
            const int a = x >= 4 ? row[x - 4] : 0, b = up ? up[x] : 0, c = up && x >= 4 ? up[x - 4] : 0;
            const int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? Paeth(a, b, c) : 0;
            row[x] = static_cast<std::uint8_t>(in[x] + predicted);
        }
    }
    return image;
}

// An icon of the picture: a 32-bit colour bitmap whose alpha the desktop uses, and an empty mask.
HICON IconOf(const RgbaImage& image) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!color || !bits)
        return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        out[i] = image.rgba[i + 2];
        out[i + 1] = image.rgba[i + 1];
        out[i + 2] = image.rgba[i];
        out[i + 3] = image.rgba[i + 3];
    }
    HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
    ICONINFO icon{};
    icon.fIcon = TRUE;
    icon.hbmMask = mask;
    icon.hbmColor = color;
    HICON made = CreateIconIndirect(&icon);
    DeleteObject(mask);
    DeleteObject(color);
    return made;
}

}  // namespace

void InstallProgramIcon() {
    HRSRC resource = FindResourceA(nullptr, "QLPROGRAMICON", "PNG");
    if (!resource || !App)
        return;
    const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, resource)));
    if (const std::optional<RgbaImage> image = ReadRgbaPng(std::string_view(data, SizeofResource(nullptr, resource)))) {
        App->Icon = IconOf(*image);
        // The application window's taskbar button shows the program's icon too.
        SendMessageW(App->Handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(App->Icon));
    }
}

}  // namespace app
