#pragma once

#include <cstdint>
#include <memory>

namespace zelk {

// Sleeps of a few milliseconds that really last about that long, for the
// recording loop's pacing. Holds whatever the platform needs for that while
// it exists; use it on one thread.
class PreciseSleep {
public:
    PreciseSleep();
    ~PreciseSleep();
    PreciseSleep(const PreciseSleep&) = delete;
    PreciseSleep& operator=(const PreciseSleep&) = delete;

    void sleepMilliseconds(int milliseconds);
    // Until the clockNow clock reads `time` (100-ns units); at once when it
    // has passed.
    void sleepUntil(std::int64_t time);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zelk
