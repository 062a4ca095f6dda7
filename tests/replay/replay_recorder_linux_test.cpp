/*
 * Records replays on the fake clock, saves each to a real AVI file and has ffprobe and ffmpeg
 * judge the result. The test parameter is the name of a scenario, which adjusts the run, sets the
 * moment of the save and states how many frames the file must hold. The audio length and the
 * duration are derived from that one number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/replay/replay_run.h"
#include "tests/support/ffprobe_linux.h"

namespace zelk {
namespace {

using test::kSecondTicks;
using test::ReplayRun;

// Saved replays as players see them: ffprobe and ffmpeg read every frame and
// every sample, and the length the container states matches.
class ReplayFileCheck : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so a machine without the tools
        // reports a skip and not a pass.
        if (!test::ffmpegToolsAvailable()) {
            GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
        }
    }
};

struct Scenario {
    const char* name;
    std::function<void(ReplayRun&)> arrange;
    double saveAt;
    std::int64_t frames;  // expected in the file
};

// Ticks come ten a second from 0, so 3.0 s reaches tick 30: 31 frames without sound, 29 with it,
// as the last two still wait for theirs. At 70 s the buffer is at its limit of 600. At 6.0 s, 61 -
// 2 = 59, so the stall costs no frame.
const Scenario kScenarios[] = {
    {"three_seconds", [](ReplayRun&) {}, 3.0, 29},
    {"seventy_seconds", [](ReplayRun&) {}, 70.0, 600},
    {"no_sound",
     [](ReplayRun& run) {
         run.settings.sound = false;
         run.settings.mic = false;
     },
     3.0, 31},
    {"stall",
     [](ReplayRun& run) { run.at(2.0, [&run] { run.machine.clock += 2 * kSecondTicks; }); }, 6.0,
     59},
};

TEST_P(ReplayFileCheck, FfprobeAndFfmpegAcceptTheSavedReplay) {
    const Scenario* scenario = nullptr;
    for (const Scenario& candidate : kScenarios) {
        if (std::string(candidate.name) == GetParam()) {
            scenario = &candidate;
        }
    }
    // Catches a name in the list of test values that has no scenario.
    ASSERT_NE(scenario, nullptr);
    ReplayRun run;
    // Small enough to be stored unscaled, so the file must have these same dimensions.
    run.settings.monitorRect = {0, 0, 320, 180};
    scenario->arrange(run);
    run.saveAt(scenario->saveAt);
    run.run(scenario->saveAt + 0.5);
    ASSERT_EQ(run.paths.size(), 1u) << test::toPath(run.replay.replayError);

    const test::ProbeResult probe = test::probeFile(run.paths[0]);
    ASSERT_TRUE(probe.ok) << probe.output;
    EXPECT_EQ(probe.formatName, "avi");
    const test::ProbedStream* video = probe.first("video");
    ASSERT_NE(video, nullptr) << probe.output;
    EXPECT_EQ(video->codecName, "mjpeg");
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 180);
    EXPECT_EQ(video->frameRate, "10/1");
    EXPECT_EQ(video->headerFrames, scenario->frames);
    EXPECT_EQ(video->readFrames, scenario->frames);
    // Half a frame is 0.05 s, so a length that is one frame off fails.
    EXPECT_NEAR(probe.duration, scenario->frames / 10.0, 0.051);
    const test::ProbedStream* audio = probe.first("audio");
    if (run.settings.sound || run.settings.mic) {
        ASSERT_NE(audio, nullptr) << probe.output;
        EXPECT_EQ(audio->codecName, "pcm_s16le");
        EXPECT_EQ(audio->sampleRate, 48'000);
        EXPECT_EQ(audio->channels, 2);
        // 48000 / 10 = 4800 samples per frame; 29 frames need 139200.
        EXPECT_EQ(audio->headerFrames, scenario->frames * 4'800);
        EXPECT_EQ(test::decodedAudioFrames(run.paths[0]), scenario->frames * 4'800);
    } else {
        EXPECT_EQ(audio, nullptr) << probe.output;
        EXPECT_EQ(probe.streams.size(), 1u);
    }
    const test::DecodeResult decoded = test::decodeFile(run.paths[0]);
    EXPECT_TRUE(decoded.clean()) << decoded.errors;
}

INSTANTIATE_TEST_SUITE_P(Saves, ReplayFileCheck,
                         ::testing::Values("three_seconds", "seventy_seconds", "no_sound", "stall"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // This becomes part of the test's name, where GoogleTest takes only
                             // letters, digits and underscores.
                             return std::string(info.param);
                         });

}  // namespace
}  // namespace zelk
