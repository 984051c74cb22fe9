// The X11 back end's conversions that need no connection: text between UTF-16 and the UTF-8
// of X properties, keyboard layout names, window frame arithmetic, the resource database's
// DPI and the clamping of rectangles to X coordinates.
#include "platform/backend/x11/X11Conversions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/Nls.h"
#include "platform/User.h"

namespace platform::backend {

std::string Utf8(const std::u16string& text) {
    if (text.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Layout names from the server's _XKB_RULES_NAMES: "us,de" with variants ",nodeadkeys".
std::vector<std::string> LayoutNames(const std::string& layouts, const std::string& variants) {
    auto split = [](const std::string& s) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (size_t comma; (comma = s.find(',', start)) != std::string::npos; start = comma + 1)
            parts.push_back(s.substr(start, comma - start));
        parts.push_back(s.substr(start));
        return parts;
    };
    std::vector<std::string> names, l = split(layouts), v = split(variants);
    for (size_t i = 0; i < l.size(); ++i)
        if (!l[i].empty())
            names.push_back(i < v.size() && !v[i].empty() ? l[i] + "(" + v[i] + ")" : l[i]);
    return names;
}

// Windows whose frame and caption the window manager draws; the rest draw their own border,
// if any, and are either undecorated or override-redirect.
bool FramedStyle(DWORD style) {
    return !(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION;
}

RECT Shrink(const RECT& r, const RECT& by) {
    return {r.left + by.left, r.top + by.top, std::max(r.left + by.left, r.right - by.right),
            std::max(r.top + by.top, r.bottom - by.bottom)};
}

RECT Grow(const RECT& r, const RECT& by) {
    return {r.left - by.left, r.top - by.top, r.right + by.right, r.bottom + by.bottom};
}

int DpiFromResources(const char* resources, int otherwise) {
    // One "name:\tvalue" a line; only a line that is Xft.dpi itself counts.
    for (const char* line = resources; line && *line;) {
        if (std::strncmp(line, "Xft.dpi:", 8) == 0) {
            // xrdb keeps "96.5" as written; read without the locale's decimal mark.
            const char* at = line + 8;
            while (*at == ' ' || *at == '\t')
                ++at;
            long value = 0;
            for (; *at >= '0' && *at <= '9' && value < 10000; ++at)
                value = value * 10 + (*at - '0');
            if (*at == '.' && at[1] >= '5' && at[1] <= '9')
                ++value;
            return value >= 48 && value <= 480 ? static_cast<int>(value) : otherwise;
        }
        line = std::strchr(line, '\n');
        if (line)
            ++line;
    }
    return otherwise;
}

int DpiFromScreenSize(int pixels, int millimetres) {
    // Monitors report their size in whole millimetres, and some report nonsense (a projector's
    // 160 × 90 "centimetres", 0, or a TV's 1 mm): the measured resolution only picks the nearest
    // of the usual interface scales, and one far outside them counts as unknown.
    if (pixels <= 0 || millimetres <= 0)
        return 96;
    const double measured = pixels * 25.4 / millimetres;
    if (measured < 48 || measured > 480)
        return 96;
    const int steps[] = {96, 120, 144, 192, 240, 288};
    int best = steps[0];
    for (int step : steps)
        if (std::abs(measured - step) < std::abs(measured - best))
            best = step;
    return best;
}

RECT ClampToX11(const RECT& r) {
    auto clamp = [](long v, long lo, long hi) { return std::clamp(v, lo, hi); };
    LONG left = clamp(r.left, SHRT_MIN, SHRT_MAX), top = clamp(r.top, SHRT_MIN, SHRT_MAX);
    LONG width = clamp(static_cast<long>(r.right) - r.left, 1, SHRT_MAX);
    LONG height = clamp(static_cast<long>(r.bottom) - r.top, 1, SHRT_MAX);
    return {left, top, left + width, top + height};
}

std::u16string Utf8ToUtf16(const char* text, int length) {
    std::u16string out;
    for (int i = 0; i < length;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        if (i + extra >= length)
            break;
        std::uint32_t code = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        for (int k = 1; k <= extra; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += extra + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

}  // namespace platform::backend
