#include <windows.h>
// After windows.h, which it builds on.
#include <mmsystem.h>

#include "base/clock.h"
#include "base/sleep.h"
#include "base/ticks.h"
#include "base/unique_handle_win32.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace zelk {

// Sleep() waits for the next system tick, 15.6 ms by default, which would
// make every 1 to 6 ms pause of the loop a 16 ms one. A high-resolution
// waitable timer (Windows 10 1803 and later) keeps its own due time without
// raising the timer rate of the whole system; older systems get the 1 ms
// system timer for as long as the recording runs.
struct PreciseSleep::State {
    UniqueHandle timer;
    bool raisedPeriod = false;
};

PreciseSleep::PreciseSleep() : state_(std::make_unique<State>()) {
    state_->timer.reset(CreateWaitableTimerExW(
        nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    if (!state_->timer) {
        state_->raisedPeriod = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
}

PreciseSleep::~PreciseSleep() {
    if (state_->raisedPeriod) {
        timeEndPeriod(1);
    }
}

void PreciseSleep::sleepMilliseconds(int milliseconds) {
    if (state_->timer) {
        LARGE_INTEGER due{};
        due.QuadPart = -static_cast<LONGLONG>(milliseconds) * kTicksPerMillisecond;  // relative
        if (SetWaitableTimerEx(state_->timer.get(), &due, 0, nullptr, nullptr, nullptr, 0) &&
            WaitForSingleObject(state_->timer.get(), INFINITE) == WAIT_OBJECT_0) {
            return;
        }
    }
    Sleep(static_cast<DWORD>(milliseconds));
}

void PreciseSleep::sleepUntil(std::int64_t time) {
    const std::int64_t wait = time - clockNow();
    if (wait <= 0) {
        return;
    }
    if (state_->timer) {
        LARGE_INTEGER due{};
        due.QuadPart = -static_cast<LONGLONG>(wait);  // relative, 100-ns units
        if (SetWaitableTimerEx(state_->timer.get(), &due, 0, nullptr, nullptr, nullptr, 0) &&
            WaitForSingleObject(state_->timer.get(), INFINITE) == WAIT_OBJECT_0) {
            return;
        }
    }
    // The 1 ms system timer: whole milliseconds, rounded up so that the due
    // time has come when the caller wakes.
    Sleep(static_cast<DWORD>((wait + 9'999) / 10'000));
}

}  // namespace zelk
