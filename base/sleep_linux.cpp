#include <errno.h>
#include <time.h>

#include "base/sleep.h"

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

}  // namespace zelk
