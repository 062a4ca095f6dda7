/*
 * Records short MP4 files through the real output class and inspects the results with external
 * tools. The fixture's record() plays the part of the recording loop: it mixes a tone, pumps
 * audio, emits painted frames and then finishes. One test uses the default writer and expects a
 * single playable MP4; the other puts in a writer that fails at the end and expects the AVI backup
 * to hold the whole recording. Both call closeOutput() before they probe a file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "base/failure.h"
#include "base/text.h"
#include "engine/outputs/mp4_output.h"
#include "engine/outputs/recording_files.h"
#include "tests/support/avi_reader.h"
#include "tests/support/ffprobe_linux.h"
#include "tests/support/mp4_output_fakes.h"
#include "tests/support/mp4_timing_linux.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// Times count units of 100 ns, so one second is ten million.
constexpr std::int64_t kSecond = 10'000'000;

// The media framework's MP4 on Linux (libavformat and libx264 behind the
// writer interface) driven as the recording loop drives it, checked with
// Debian's ffprobe and ffmpeg.
class Mp4OutputOnLinux : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests need no check of
        // their own for the tools.
        if (!test::ffmpegToolsAvailable()) {
            GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
        }
        settings.saveFolder = folder.path();
        settings.fps = 30;
        session.path = makeRecordingPath(settings.saveFolder, false);
        // A successful finish changes session.path to the final name; this copy keeps the first
        // name, from which the backup's name is derived.
        partial = session.path;
    }

    // Computed from n each time, not summed, so the rounding never adds up: at 30 fps slot 1 is
    // 333 333 and slot 3 exactly 1 000 000.
    std::int64_t slotTime(std::int64_t n) const { return n * kSecond / settings.fps; }

    // Mixes only the part from the last position on, then moves that position forward; the maximum
    // keeps an earlier time from moving it back.
    void soundUntil(std::int64_t time) {
        const std::int64_t position = time * mixRate / kSecond;
        test::mixTone(output->mix(), mixed, position);
        mixed = std::max(mixed, position);
    }

    // frames periods of pictures and a tone, then the end of the recording.
    void record(std::int64_t frames) {
        FrameStorage storage(320, 240);
        for (std::int64_t n = 0; n < frames; ++n) {
            // The sound up to the slot's time must be in the mix before pumpAudio takes it out.
            soundUntil(slotTime(n));
            if (n > 0) {
                output->pumpAudio(slotTime(n));
            }
            test::paintFrame(storage.view(), static_cast<int>(n));
            output->emitFrame(storage.view(), n, slotTime(n), slotTime(n + 1), 1, slotTime(n));
        }
        // Waits for the writer's open and writes the queued frames, so that finishOutput meets an
        // empty queue.
        output->drainPending(true);
        // The last frame lasts until the next slot, so the tone must reach that far too: 90 frames
        // end at 3 s, not at slot 89.
        soundUntil(slotTime(frames));
        output->finishOutput(slotTime(frames), frames);
    }

    std::wstring backupPath() const {
        return backupPartsFor(partial).backupBase + kBackupMarker + L".avi";
    }

    test::TempFolder folder;
    Session session;
    Settings settings;
    std::wstring partial;
    std::int64_t mixed = 0;
    std::unique_ptr<Mp4WriterOutput> output;
};

TEST_F(Mp4OutputOnLinux, ThreeSecondsBecomeOneVerifiedMp4) {
    output = std::make_unique<Mp4WriterOutput>(session, settings, 320, 240, true);
    record(90);
    output->closeOutput();

    const std::wstring final = backupPartsFor(partial).backupBase + L".mp4";
    EXPECT_EQ(session.path, final);
    EXPECT_FALSE(test::fileExists(partial));
    EXPECT_FALSE(test::fileExists(backupPath()));
    const test::ProbeResult probe = test::probeFile(final);
    ASSERT_TRUE(probe.ok) << probe.output;
    const test::ProbedStream* video = probe.first("video");
    const test::ProbedStream* audio = probe.first("audio");
    ASSERT_TRUE(video && audio) << probe.output;
    EXPECT_EQ(video->codecName, "h264");
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 240);
    EXPECT_EQ(video->frameRate, "30/1");
    EXPECT_EQ(video->readFrames, 90);
    EXPECT_EQ(audio->codecName, "aac");
    EXPECT_EQ(audio->sampleRate, 48'000);
    EXPECT_EQ(audio->channels, 2);
    // Picture and sound may differ from 3 s, and from each other, by one frame period at most.
    EXPECT_NEAR(video->duration, 3.0, 1.0 / 30);
    EXPECT_NEAR(audio->duration, video->duration, 1.0 / 30) << probe.output;
    test::expectRecordingTiming(final, 3.0);
    const test::DecodeResult decoded = test::decodeFile(final);
    EXPECT_TRUE(decoded.clean()) << decoded.errors;
}

TEST_F(Mp4OutputOnLinux, AnMp4ThatFailsLeavesABackupWithTwoFramesPerSecondAndAllTheSound) {
    test::WriterScript script;
    script.finalizeFailure = L"Не удалось завершить MP4. Файл может быть повреждён.";
    Mp4OutputEnvironment environment;
    environment.createWriter = [&script] { return std::make_unique<test::FakeMp4Writer>(script); };
    output = std::make_unique<Mp4WriterOutput>(session, settings, 320, 240, true, environment);
    // The script fails only the finalize, so the exception comes from finishOutput, after all 120
    // frames have been emitted and the backup has received them.
    EXPECT_THROW(record(120), Failure);
    output->closeOutput();

    const test::ProbeResult probe = test::probeFile(backupPath());
    ASSERT_TRUE(probe.ok) << probe.output;
    const test::ProbedStream* video = probe.first("video");
    const test::ProbedStream* audio = probe.first("audio");
    ASSERT_TRUE(video && audio) << probe.output;
    EXPECT_EQ(video->codecName, "mjpeg");
    EXPECT_EQ(video->frameRate, "2/1");
    // 120 frames at 30 fps are 4 s, which makes 8 pictures at two per second.
    EXPECT_EQ(video->readFrames, 8);
    EXPECT_EQ(audio->codecName, "pcm_s16le");
    EXPECT_EQ(audio->sampleRate, 48'000);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(test::decodedAudioFrames(backupPath()), 4 * 48'000);
    const test::DecodeResult decoded = test::decodeFile(backupPath());
    EXPECT_TRUE(decoded.clean()) << decoded.errors;
}

}  // namespace
}  // namespace zelk
