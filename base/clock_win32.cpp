/*
 * Scales the performance counter by its frequency, which is fixed at boot. At 3 MHz a reading of
 * 4,500,000 gives 10,000,000 + 5,000,000 = 15,000,000 ticks, or 1.5 seconds.
 */
#include <windows.h>

#include "base/clock.h"

namespace zelk {

namespace {

std::int64_t counterFrequency() {
    // Read once; the static's initialisation is thread-safe.
    static const std::int64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return static_cast<std::int64_t>(value.QuadPart);
    }();
    return frequency;
}

}  // namespace

std::int64_t clockNow() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return ticksToHundredNs(counter.QuadPart, counterFrequency());
}

}  // namespace zelk
