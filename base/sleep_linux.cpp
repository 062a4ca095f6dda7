#include <errno.h>
#include <time.h>

#include "base/sleep.h"
#include "base/ticks.h"

namespace zelk {

// Linux timers are already precise to well under a millisecond.
struct PreciseSleep::State {};

PreciseSleep::PreciseSleep() = default;
PreciseSleep::~PreciseSleep() = default;

void PreciseSleep::sleepMilliseconds(int milliseconds) {
    timespec remaining{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
    }
}

void PreciseSleep::sleepUntil(std::int64_t time) {
    // clockNow reads CLOCK_MONOTONIC: an absolute wait on it ends on the
    // due time itself, however long the call took to start.
    const timespec due{static_cast<time_t>(time / kTicksPerSecond),
                       static_cast<long>(time % kTicksPerSecond * 100)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

}  // namespace zelk
