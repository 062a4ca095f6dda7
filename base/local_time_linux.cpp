/*
 * Splits a single real-time clock reading into local calendar fields and milliseconds.
 */
#include <time.h>

#include "base/local_time.h"

namespace zelk {

LocalTime localTimeNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return {static_cast<unsigned>(local.tm_year + 1900),   static_cast<unsigned>(local.tm_mon + 1),
            static_cast<unsigned>(local.tm_mday),          static_cast<unsigned>(local.tm_hour),
            static_cast<unsigned>(local.tm_min),           static_cast<unsigned>(local.tm_sec),
            static_cast<unsigned>(now.tv_nsec / 1'000'000)};
}

}  // namespace zelk
