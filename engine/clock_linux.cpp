/*
 * Reads the monotonic clock in 100-ns units, so setting the wall clock never shifts it.
 */
#include <time.h>

#include "engine/clock.h"

namespace zelk {

std::int64_t clockNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 10'000'000 + now.tv_nsec / 100;
}

}  // namespace zelk
