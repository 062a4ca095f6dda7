#pragma once

#include <cstdint>

#include "base/ticks.h"

namespace zelk {

// Monotonic time in 100-ns units; every engine time stamp uses it.
std::int64_t clockNow();

// counter / frequency × 10 000 000 + (counter mod frequency) × 10 000 000 / frequency:
// the split keeps the product from overflowing for any counter value.
constexpr std::int64_t ticksToHundredNs(std::int64_t counter, std::int64_t frequency) {
    return counter / frequency * kTicksPerSecond +
           counter % frequency * kTicksPerSecond / frequency;
}

}  // namespace zelk
