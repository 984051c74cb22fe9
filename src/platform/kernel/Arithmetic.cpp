/*
 * Scales an integer by a fraction through a 64-bit product, rounding to nearest; -1 reports a zero
 * denominator or an out-of-range result, but can also be a genuine quotient.
 */
#include <climits>
#include <cstdint>

#include "platform/Kernel.h"

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // |number × numerator| < 2^62, so the product and the added half cannot overflow.
    std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    std::int64_t divisor = denominator;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    // Halves round away from zero: 5 × 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives -3.
    const std::int64_t half = divisor / 2;
    const std::int64_t result = product >= 0 ? (product + half) / divisor : -((-product + half) / divisor);
    if (result > INT_MAX || result < INT_MIN) return -1;
    return static_cast<int>(result);
}
