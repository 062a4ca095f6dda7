#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/failure.h"
#include "base/ticks.h"
#include "engine/outputs/nvenc_pipe_output.h"
#include "engine/outputs/recording_files.h"
#include "engine/session/session_platform.h"
#include "tests/support/avi_reader.h"
#include "tests/support/decode_check.h"
#include "tests/support/mp4_output_fakes.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// The NVENC output with the stand-in for ffmpeg as a real child that takes
// its input and never reads it (on either platform's launcher).
class NvencPipeStall : public ::testing::Test {
protected:
    void SetUp() override {
        apartment = defaultSessionPlatform().initializeApartment();
        settings.saveFolder = folder.path();
        settings.fps = 30;
        settings.hardware = true;
        settings.ffmpegPath = test::builtProgram(L"zelk_fake_ffmpeg");
        session.path = makeRecordingPath(settings.saveFolder, false);
        partial = session.path;
    }

    void TearDown() override {
        output.reset();
        if (apartment >= 0) {
            defaultSessionPlatform().uninitializeApartment();
        }
    }

    std::int64_t slotTime(std::int64_t n) const { return framesToTicks(n, settings.fps); }

    std::wstring backupPath() const {
        return backupPartsFor(partial).backupBase + kBackupMarker + L".avi";
    }

    HResult apartment = -1;
    test::TempFolder folder;
    Session session;
    Settings settings;
    std::wstring partial;
    std::unique_ptr<RecordingOutput> output;
};

// The recording ends with the NVENC message after the stall limit instead of
// hanging, ffmpeg is ended, and the backup keeps the picture and the sound
// recorded so far.
TEST_F(NvencPipeStall, AHungEncoderEndsTheRecordingWithItsBackupKept) {
    NvencPipeEnvironment environment;
    environment.createProcess = [] {
        return std::make_unique<test::HungFfmpeg>(test::builtProgram(L"zelk_fake_ffmpeg"));
    };
    std::wstring message;
    try {
        output = openMp4Output(session, settings, 64, 48, true, environment);
        ASSERT_EQ(output->kind(), OutputKind::NvencPipe);
        FrameStorage storage(64, 48);
        std::int64_t mixed = 0;
        for (std::int64_t n = 0; n < 300; ++n) {
            const std::int64_t position = ticksToFrames(slotTime(n + 1), mixRate);
            test::mixTone(output->mix(), mixed, position);
            mixed = position;
            test::paintFrame(storage.view(), static_cast<int>(n));
            output->emitFrame(storage.view(), n, slotTime(n), slotTime(n + 1), 1, slotTime(n));
        }
    } catch (const Failure& failure) {
        message = failure.message;
    }
    EXPECT_EQ(message, kMessageNvencStopped);
    output.reset();
    const test::AviContents part = test::readAviContents(test::readFile(backupPath()));
    ASSERT_TRUE(part.valid);
    EXPECT_EQ(part.flags, 0x110u);
    EXPECT_FALSE(part.frames.empty());
    EXPECT_GT(part.audioFrames, 0u) << "the sound up to the stall";
    test::expectDecodesCleanly(backupPath());
}

}  // namespace
}  // namespace zelk
