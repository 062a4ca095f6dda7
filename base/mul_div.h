#pragma once

#include <cstdint>

namespace zelk {

// number × numerator / denominator with a 64-bit intermediate, rounded half
// away from zero; −1 when the denominator is 0 or the result does not fit in
// 32 bits. The contract of Win32 MulDiv, so that the layout math gives the
// same pixels on every platform.
constexpr std::int32_t mulDiv(std::int32_t number, std::int32_t numerator,
                              std::int32_t denominator) {
    if (denominator == 0) {
        return -1;
    }
    std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    std::int64_t divisor = denominator;
    if (divisor < 0) {
        divisor = -divisor;
        product = -product;
    }
    const std::int64_t result =
        product >= 0 ? (product + divisor / 2) / divisor : -((-product + divisor / 2) / divisor);
    if (result > INT32_MAX || result < INT32_MIN) {
        return -1;
    }
    return static_cast<std::int32_t>(result);
}

}  // namespace zelk
