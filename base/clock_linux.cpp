/*
 * Reads CLOCK_MONOTONIC, so setting the system's date or time does not move the stamps.
 */
#include <time.h>

#include "base/clock.h"
#include "base/ticks.h"

namespace zelk {

std::int64_t clockNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return toTicks(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace zelk
