#pragma once

#include <chrono>
#include <cstdint>
#include <ratio>

namespace zelk {

// The engine's unit of time is the tick, 100 ns: the unit of clockNow, of
// every time stamp on a recording's timeline and of the media framework's
// sample times. Engine code keeps times as plain counts (std::int64_t) and
// converts through these names only.
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
inline constexpr std::int64_t kTicksPerMillisecond = kTicksPerSecond / 1'000;

// A duration as a count of ticks; a finer duration is cut toward zero.
template <typename Rep, typename Period>
constexpr std::int64_t toTicks(std::chrono::duration<Rep, Period> duration) {
    using Tick = std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>;
    return std::chrono::duration_cast<Tick>(duration).count();
}

// The time at which the frame-th frame of a stream of rate frames (or sound
// frames) per second begins: frame × 10 000 000 / rate, cut toward zero.
constexpr std::int64_t framesToTicks(std::int64_t frames, std::int64_t rate) {
    return frames * kTicksPerSecond / rate;
}

// How many whole frames of rate per second fit into ticks (cut toward zero).
constexpr std::int64_t ticksToFrames(std::int64_t ticks, std::int64_t rate) {
    return ticks * rate / kTicksPerSecond;
}

// The same, a frame begun counting as a whole one (for a positive ticks).
constexpr std::int64_t ticksToFramesRoundedUp(std::int64_t ticks, std::int64_t rate) {
    return (ticks * rate + kTicksPerSecond - 1) / kTicksPerSecond;
}

// The same, to the nearest frame (half a frame up, for a positive ticks).
constexpr std::int64_t ticksToNearestFrames(std::int64_t ticks, std::int64_t rate) {
    return (ticks * rate + kTicksPerSecond / 2) / kTicksPerSecond;
}

}  // namespace zelk
