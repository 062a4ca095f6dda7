/*
 * Tests two sound helpers that both count in stereo frames. checkSound gets a fresh tone with
 * known damage each time and has to report holes, doubled stretches and silence at either end.
 * LostSound collects lost ranges and then passes on only the parts of a block outside them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/sound/lost_sound.h"
#include "tests/support/sound_check.h"

namespace zelk {
namespace {

// 1 s of the tests' 997 Hz tone at the checker's amplitude, interleaved stereo.
std::vector<std::int16_t> tone() {
    std::vector<std::int16_t> samples;
    for (int k = 0; k < 48'000; ++k) {
        // 997 and 48'000 share no factor, so the exact sine values never repeat as a cycle within
        // the second.
        const auto v =
            static_cast<std::int16_t>(2'896 * std::sin(2 * 3.14159265358979 * 997 * k / 48'000.0));
        samples.push_back(v);
        samples.push_back(v);
    }
    return samples;
}

// Both numbers are frames, hence the factor 2. The range must lie inside the samples.
void zero(std::vector<std::int16_t>& samples, int from, int count) {
    std::fill(samples.begin() + 2 * from, samples.begin() + 2 * (from + count), 0);
}

TEST(SoundCheck, FindsHolesDoublesAndTheLateStart) {
    const test::SoundCheck clean = test::checkSound(tone());
    EXPECT_EQ(test::soundFaults(clean), "") << clean.describe();
    EXPECT_EQ(clean.frames, 48'000);

    std::vector<std::int16_t> holes = tone();
    zero(holes, 10'000, 96);  // 2 ms
    // 1 ms is 48 frames, so 47 is one short.
    zero(holes, 20'000, 47);  // under 1 ms: not a hole
    zero(holes, 1'000, 200);  // within the first 100 ms: allowed
    const test::SoundCheck holed = test::checkSound(holes);
    EXPECT_EQ(holed.holes, 1);
    EXPECT_EQ(holed.holeFrames, 96);
    EXPECT_EQ(holed.firstHole, 10'000);

    std::vector<std::int16_t> doubled = tone();
    for (int k = 30'000; k < 30'240; ++k) {  // 5 ms summed with itself, slightly shifted
        doubled[2 * k] = static_cast<std::int16_t>(doubled[2 * k] + doubled[2 * k - 2]);
        doubled[2 * k + 1] = doubled[2 * k];
    }
    const test::SoundCheck twice = test::checkSound(doubled);
    EXPECT_GT(twice.doubles, 0);
    // The first altered frame is 30'000; anything earlier would be a false find.
    EXPECT_GE(twice.firstDouble, 30'000);
    EXPECT_NE(test::soundFaults(twice), "");

    std::vector<std::int16_t> late = tone();
    zero(late, 0, 9'600);       // 200 ms before the tone
    zero(late, 47'000, 1'000);  // and silence at the end
    const test::SoundCheck started = test::checkSound(late);
    EXPECT_GE(started.leadingSilence, 9'600);
    // The 12 frames of tolerance are 0.25 ms, about a quarter of the tone's period.
    EXPECT_LT(started.leadingSilence, 9'612);
    EXPECT_EQ(started.trailingSilence, 1'000);
    EXPECT_EQ(started.holes, 0);
    EXPECT_NE(test::soundFaults(started), "");
}

TEST(LostSound, LeavesOutTheLostStretchesWhereverTheyFall) {
    LostSound lost;
    lost.lose(100, 200);
    lost.lose(200, 250);  // joins the one before
    lost.lose(400, 500);
    // Ends are exclusive: 100 + 50 + 100.
    EXPECT_EQ(lost.lostFrames(), 250);
    const auto kept = [&lost](std::int64_t position, std::int64_t count) {
        std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
        // Offsets are relative to position, not to the whole recording.
        lost.keep(position, count, [&pieces](std::int64_t offset, std::int64_t n) {
            pieces.emplace_back(offset, n);
        });
        return pieces;
    };
    using Pieces = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(kept(0, 50), (Pieces{{0, 50}}));
    EXPECT_EQ(kept(50, 100), (Pieces{{0, 50}}));
    EXPECT_EQ(kept(150, 50), Pieces{});
    // Frames 200 to 500 lose everything before 250 and from 400 on, which leaves 150 frames at
    // offset 50.
    EXPECT_EQ(kept(200, 300), (Pieces{{50, 150}}));
    EXPECT_EQ(kept(500, 10), (Pieces{{0, 10}}));
}

}  // namespace
}  // namespace zelk
