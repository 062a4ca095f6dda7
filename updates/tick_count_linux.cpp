/*
 * Milliseconds since boot, including time spent suspended; 5 s and 250,000,000 ns give 5250.
 */
#include <time.h>

#include "updates/deployment.h"

namespace updates {

std::uint64_t tickCount() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
}

}  // namespace updates
