#include "layout/LineBidi.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>

#include "model/Paragraph.h"

namespace layout {

namespace {

// Characters whose direction is right to left, and the controls that open right-to-left text.
bool IsRightToLeft(char16_t c) {
    if (U16_IS_SURROGATE(c))
        return c == 0xD802 || c == 0xD803 || c == 0xD83A || c == 0xD83B;  // the planes' right-to-left blocks
    switch (u_charDirection(c)) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_RIGHT_TO_LEFT_ISOLATE: return true;
    default: return false;
    }
}

}  // namespace

std::vector<int> LineVisualOrder(model::TPar& par, int first, int count) {
    // Plain ASCII lines (the usual case) are left to right without building the UTF-16 text.
    if (first < 0 || count <= 0 || first + count > par.Length())
        return {};
    const std::uint8_t* plain = par.PlainText().Data() + first;
    if (std::all_of(plain, plain + count, [](std::uint8_t b) { return b < 0x80 && b != model::CharCode::WideChar; }))
        return {};
    const std::u16string& text = par.WideText();
    if (first < 0 || count <= 0 || static_cast<std::size_t>(first) + static_cast<std::size_t>(count) > text.size())
        return {};
    bool rightToLeft = false;
    for (int i = first; i < first + count && !rightToLeft; ++i)
        rightToLeft = IsRightToLeft(text[static_cast<std::size_t>(i)]);
    if (!rightToLeft)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(text.size());
    UBiDi* paragraph = ubidi_openSized(length, 0, &status);
    UBiDi* line = ubidi_openSized(count, 0, &status);
    ubidi_setPara(paragraph, text.data(), length, UBIDI_LTR, nullptr, &status);
    ubidi_setLine(paragraph, first, first + count, line, &status);
    std::vector<int32_t> logicalOf(static_cast<std::size_t>(count));
    ubidi_getVisualMap(line, logicalOf.data(), &status);
    ubidi_close(line);
    ubidi_close(paragraph);
    if (U_FAILURE(status))
        return {};
    std::vector<int> place(static_cast<std::size_t>(count), 0);
    for (int v = 0; v < count; ++v) {
        const int32_t logical = logicalOf[static_cast<std::size_t>(v)];
        if (logical >= 0 && logical < count)
            place[static_cast<std::size_t>(logical)] = v;
    }
    return place;
}

}  // namespace layout
