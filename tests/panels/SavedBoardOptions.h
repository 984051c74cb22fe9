// The Control Board's fields of the options, set to their defaults for a test and put back
// after it.
#pragma once

#include <array>
#include <cstdint>

#include "shell/settings/Options.h"

namespace panels_tests {

struct SavedBoardOptions {
    std::array<std::uint8_t, 2> board{}, cats{};
    std::int32_t width[2]{}, page[2]{};
    std::uint32_t off = 0, second = 0;
    void Take() {
        TOptions& o = Options();
        board = o.ControlBoard, cats = o.CBCats, off = o.DisabledCBPages, second = o.SecondBoardPages;
        for (int i = 0; i < 2; ++i)
            width[i] = o.CBWidth[i], page[i] = o.CBPage[i], o.CBWidth[i] = 0, o.CBPage[i] = 0;
        o.ControlBoard = {1, 0}, o.CBCats = {255, 255}, o.DisabledCBPages = 0, o.SecondBoardPages = 0;
    }
    void Restore() {
        TOptions& o = Options();
        o.ControlBoard = board, o.CBCats = cats, o.DisabledCBPages = off, o.SecondBoardPages = second;
        for (int i = 0; i < 2; ++i)
            o.CBWidth[i] = width[i], o.CBPage[i] = page[i];
    }
};

}  // namespace panels_tests
