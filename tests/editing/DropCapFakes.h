// A stand-in for the font measurements drop caps are sized with.
#pragma once

#include <string_view>

#include "editing/DropCaps.h"
#include "model/Document.h"

namespace editing_test {

// Fonts whose metrics grow with the size: ascent 0.8, descent 0.2 and internal leading 0.1 of
// the em, capitals 0.7 of the em tall and standing on the baseline.
class LinearMeasurer : public editing::DropCapMeasurer {
public:
    bool Line(const model::CharFormat& format, LineMetrics& out) override {
        const int em = format[model::CharSlot::Size] * 10;
        out = {em * 8 / 10, em * 2 / 10, em / 10, 0};
        return true;
    }
    bool Glyphs(const model::CharFormat& format, std::u16string_view, int& above, int& below) override {
        above = format[model::CharSlot::Size] * 7;
        below = 0;
        return true;
    }
};

}  // namespace editing_test
