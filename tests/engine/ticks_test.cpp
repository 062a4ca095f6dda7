#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "base/ticks.h"

namespace zelk {
namespace {

static_assert(kTicksPerSecond == 10'000'000);
static_assert(toTicks(std::chrono::milliseconds(62)) == 620'000);
static_assert(toTicks(std::chrono::nanoseconds(199)) == 1, "finer durations are cut");

struct FrameCase {
    std::int64_t ticks;
    std::int64_t rate;
    std::int64_t cut;
    std::int64_t roundedUp;
    std::int64_t nearest;
};

// 30 fps and 48 kHz at the edges of a frame: exactly on it, just after it,
// half-way, and a negative time (the sound target before the lag has passed).
TEST(Ticks, FramesOfATimeAreCutRoundedUpOrRoundedToTheNearest) {
    const FrameCase cases[] = {
        {0, 30, 0, 0, 0},
        {333'333, 30, 0, 1, 1},
        {333'334, 30, 1, 2, 1},
        {166'666, 30, 0, 1, 0},
        {166'667, 30, 0, 1, 1},
        {10'000'000, 48'000, 48'000, 48'000, 48'000},
        {10'000'001, 48'000, 48'000, 48'001, 48'000},
        {-625'000, 48'000, -3'000, -2'999, -2'999},
        {-1, 48'000, 0, 0, 0},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ticks << " ticks at " << c.rate);
        EXPECT_EQ(ticksToFrames(c.ticks, c.rate), c.cut);
        EXPECT_EQ(ticksToFramesRoundedUp(c.ticks, c.rate), c.roundedUp);
        EXPECT_EQ(ticksToNearestFrames(c.ticks, c.rate), c.nearest);
    }
}

TEST(Ticks, FrameStartsComeFromTheFrameNumberAndSurviveTheRoundTrip) {
    EXPECT_EQ(framesToTicks(1, 30), 333'333);
    EXPECT_EQ(framesToTicks(30, 30), kTicksPerSecond) << "no drift after a second";
    EXPECT_EQ(framesToTicks(1'024, 48'000), 213'333);
    // Ten hours of 48 kHz sound: no overflow on the way.
    const std::int64_t frames = 10LL * 3'600 * 48'000;
    EXPECT_EQ(ticksToFrames(framesToTicks(frames, 48'000), 48'000), frames);
}

}  // namespace
}  // namespace zelk
