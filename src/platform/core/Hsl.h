// Colours as hue, saturation and luminance, each from 0 to 1 (the hue a fraction of the colour
// circle, red at 0): the colour dialog's hue and luminance fields and the luminance changes of
// drawing colours read from documents.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/Types.h"

namespace platform {

struct HslColor {
    double h = 0, s = 0, l = 0;
};

inline HslColor HslOfColor(COLORREF c) {
    const double r = GetRValue(c) / 255.0, g = GetGValue(c) / 255.0, b = GetBValue(c) / 255.0;
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    HslColor out;
    out.l = (high + low) / 2;
    if (high > low) {
        const double d = high - low;
        out.s = out.l <= 0.5 ? d / (high + low) : d / (2 - high - low);
        if (high == r)
            out.h = (g - b) / d + (g < b ? 6 : 0);
        else if (high == g)
            out.h = (b - r) / d + 2;
        else
            out.h = (r - g) / d + 4;
        out.h /= 6;
    }
    return out;
}

inline COLORREF ColorOfHsl(const HslColor& v) {
    const auto channel = [](double p, double q, double t) {
        t = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
        if (t < 1.0 / 6)
            return p + (q - p) * 6 * t;
        if (t < 0.5)
            return q;
        if (t < 2.0 / 3)
            return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    double r = v.l, g = v.l, b = v.l;
    if (v.s > 0) {
        const double q = v.l < 0.5 ? v.l * (1 + v.s) : v.l + v.s - v.l * v.s;
        const double p = 2 * v.l - q;
        r = channel(p, q, v.h + 1.0 / 3);
        g = channel(p, q, v.h);
        b = channel(p, q, v.h - 1.0 / 3);
    }
    const auto byte = [](double x) { return static_cast<BYTE>(std::clamp<long>(std::lround(x * 255), 0, 255)); };
    return RGB(byte(r), byte(g), byte(b));
}

}  // namespace platform
