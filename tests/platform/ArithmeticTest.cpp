/*
 * Checks MulDiv against a table of operands: quotients round to the nearest integer with halves
 * going away from zero, and -1 reports a zero divisor or a result that does not fit an int.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/Kernel.h"

namespace {

TEST(MulDiv, RoundsHalvesAwayFromZeroAndReportsFailure) {
    struct Row {
        int a, b, c, expected;
    } rows[] = {
        {1, 1, 2, 1},     {-1, 1, 2, -1},   {1, -1, 2, -1},  {-1, -1, -2, -1},  // halves
        {1, 1, 3, 0},     {2, 1, 3, 1},     {-2, 1, 3, -1},  {10, 100, 200, 5},
        {1440, 25400, 144000, 254},         {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // 64-bit product
        {5, 7, 0, -1},                      {INT_MAX, 2, 1, -1},                   // zero divisor, overflow
    };
    for (const auto& r : rows) {
        EXPECT_EQ(MulDiv(r.a, r.b, r.c), r.expected) << r.a << " " << r.b << " " << r.c;
    }
}

}  // namespace
