/*
 * Records synthetic frames and a tone through the output that pipes a stream to ffmpeg, then
 * checks the resulting files with ffprobe and ffmpeg. A test opens an output on the fixture's
 * session, lets record() drive it as a recording would, closes it and looks at the published MP4
 * or the AVI backup. The reader of the pipe is the installed ffmpeg, a fake that captures the
 * bytes, or a shell script that fails in a chosen way. The partial path is remembered at the
 * start, because the session's own path changes once the MP4 is published.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/failure.h"
#include "base/text.h"
#include "engine/outputs/nvenc_pipe_output.h"
#include "engine/outputs/recording_files.h"
#include "tests/support/avi_reader.h"
#include "tests/support/ffprobe_linux.h"
#include "tests/support/mp4_output_fakes.h"
#include "tests/support/mp4_timing_linux.h"
#include "tests/support/pipe_stream.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;
// Times are counted in units of 100 ns, so one second is 10,000,000 of them.
constexpr std::int64_t kSecond = 10'000'000;

// The ffmpeg on the PATH as a full path: the launcher runs exactly the file
// it is given, as the settings name it.
std::wstring ffmpegOnPath() {
    // An unset PATH falls back to /usr/bin.
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin";
    std::size_t start = 0;
    // The bound includes the size itself, so an empty last entry still gets its turn. With
    // "/usr/local/bin:/usr/bin" the pieces start at 0 and 15; after the second, start is 24, past
    // the length of 23, and the loop ends.
    while (start <= folders.size()) {
        // find() gives npos when no colon is left; the minimum turns that into the end of the
        // text, so the last folder is cut like the others.
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / "ffmpeg";
        if (access(candidate.c_str(), X_OK) == 0) {
            return fromUtf8(candidate.string());
        }
        start = end + 1;
    }
    // An empty result means no folder had an executable ffmpeg; SetUp() asserts against it.
    return {};
}

// The NVENC pipe against Debian's ffmpeg. Without an NVIDIA card the
// recording command line asks for libx264 instead (ZELK_TEST_NVENC_AS_X264);
// everything else is what a recording with NVENC does.
class NvencPipeOnLinux : public ::testing::Test {
protected:
    // A skip returns from here before anything is set up and the test body does not run, but
    // TearDown() still does, so it has to cope with a null output.
    void SetUp() override {
        if (!test::ffmpegToolsAvailable()) {
            GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
        }
        setenv("ZELK_TEST_NVENC_AS_X264", "1", 1);
        settings.saveFolder = folder.path();
        settings.fps = 30;
        settings.hardware = true;
        settings.ffmpegPath = ffmpegOnPath();
        ASSERT_FALSE(settings.ffmpegPath.empty());
        session.path = makeRecordingPath(settings.saveFolder, false);
        partial = session.path;
    }

    // The output goes first, so the variable stays set for as long as an output exists.
    void TearDown() override {
        output.reset();
        unsetenv("ZELK_TEST_NVENC_AS_X264");
    }

    // Start of slot n; the division drops the remainder. At 30 fps slot 1 starts at 333,333 and
    // slot 60 at exactly 20,000,000, so errors do not add up.
    std::int64_t slotTime(std::int64_t n) const { return n * kSecond / settings.fps; }

    // Drives the open output for the given number of frames. The loop runs one step past the last
    // frame to mix the sound up to that frame's end, then leaves before painting. For 45 frames
    // the last position is 15,000,000 × 48,000 / 10,000,000 = 72,000 samples.
    void record(std::int64_t frames) {
        FrameStorage storage(320, 240);
        std::int64_t mixed = 0;
        for (std::int64_t n = 0; n <= frames; ++n) {
            const std::int64_t position = slotTime(n) * mixRate / kSecond;
            test::mixTone(output->mix(), mixed, position);
            mixed = position;
            if (n == frames) {
                break;
            }
            test::paintFrame(storage.view(), static_cast<int>(n));
            output->emitFrame(storage.view(), n, slotTime(n), slotTime(n + 1), 1, slotTime(n));
        }
        output->finishOutput(slotTime(frames), frames);
    }

    // A shell script that stands in for ffmpeg.
    std::wstring script(const char* name, const std::string& body) {
        const std::wstring path = folder.file(fromUtf8(name));
        test::writeFile(path, "#!/bin/sh\n" + body + "\n");
        // The launcher executes the file directly, so it needs the execute permission as well as
        // its first line.
        fs::permissions(test::toPath(path), fs::perms::owner_all);
        return path;
    }

    // Derived from the partial path, which stays put when publishing changes session.path.
    std::wstring backupPath() const {
        return backupPartsFor(partial).backupBase + kBackupMarker + L".avi";
    }

    test::TempFolder folder;
    Session session;
    Settings settings;
    std::wstring partial;
    // Declared last and so destroyed first, before the session, settings and folder it was opened
    // on.
    std::unique_ptr<RecordingOutput> output;
};

TEST_F(NvencPipeOnLinux, FfmpegTurnsTheStreamIntoOneVerifiedMp4) {
    output = openMp4Output(session, settings, 320, 240, true);
    ASSERT_EQ(output->kind(), OutputKind::NvencPipe);
    record(60);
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
    EXPECT_EQ(video->readFrames, 60);
    EXPECT_EQ(audio->codecName, "aac");
    EXPECT_EQ(audio->sampleRate, 48'000);
    EXPECT_EQ(audio->channels, 2);
    // Sound and picture may end up to one frame, 1/30 s, apart.
    EXPECT_NEAR(audio->duration, video->duration, 1.0 / 30) << probe.output;
    // 60 slots at 30 fps make 2.0 s.
    test::expectRecordingTiming(final, 2.0);
    const test::DecodeResult decoded = test::decodeFile(final);
    EXPECT_TRUE(decoded.clean()) << decoded.errors;
}

// Our reader checks what the output writes; Debian's ffmpeg then reads the
// same bytes through a pipe with the recording's own options.
TEST_F(NvencPipeOnLinux, DebianFfmpegReadsTheStreamAsOurReaderSeesIt) {
    test::PipeScript pipe;
    NvencPipeEnvironment environment;
    // No child runs here: the fake collects what the output writes in pipe.stream, which is then
    // used twice, by the parser and by ffmpeg.
    environment.createProcess = [&pipe] { return std::make_unique<test::FakeFfmpeg>(pipe); };
    output = openMp4Output(session, settings, 320, 240, true, environment);
    record(45);
    output->closeOutput();

    const test::PipeStream stream = test::parsePipeStream(pipe.stream, 320, 240, 30, true);
    ASSERT_EQ(stream.error, "");
    EXPECT_EQ(stream.videoChunks, 45u);
    // 45 frames at 30 fps last 1.5 s, and 1.5 × 48,000 is 72,000.
    EXPECT_EQ(stream.audioFrames, 72'000u);
    EXPECT_EQ(stream.chunks.front().id, "00db") << "the first frame leads";

    const std::wstring captured = folder.file(L"stream.avi");
    ASSERT_TRUE(test::writeFile(captured, pipe.stream));
    const std::wstring encoded = folder.file(L"from-pipe.mp4");
    // Standard input carries the stream, so -nostdin keeps ffmpeg from taking its bytes for key
    // commands. With -v error, anything on the error output is a real complaint.
    std::string command = "cat '" + toUtf8(captured) + "' | ffmpeg -nostdin -v error";
    for (const std::wstring& argument :
         nvencArguments(encoded, nvencBitRate(320, 240), true, PipeVideoEncoder::X264)) {
        // Single quotes keep the shell from splitting or expanding an argument.
        command += " '" + toUtf8(argument) + "'";
    }
    const test::ProcessResult ran = test::runProcess({L"sh", L"-c", fromUtf8(command)});
    // The exit status of a shell pipeline is that of its last command, here ffmpeg and not cat.
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.err, "") << "ffmpeg had nothing to complain about";
    const test::ProbeResult probe = test::probeFile(encoded);
    ASSERT_TRUE(probe.ok) << probe.output;
    ASSERT_TRUE(probe.first("video"));
    EXPECT_EQ(probe.first("video")->readFrames, 45);
    ASSERT_TRUE(probe.first("audio"));
    // The recorder completes what ffmpeg wrote, as at the end of a recording.
    completeWrittenMp4(encoded, platformFileSystem());
    // AAC ends on a whole frame of 1 024 samples.
    EXPECT_NEAR(static_cast<double>(test::decodedAudioFrames(encoded)), 72'000.0, 1024.0);
}

TEST_F(NvencPipeOnLinux, AReaderThatFailsLeavesPlayableBackups) {
    struct Case {
        const char* name;
        std::string body;
        std::wstring message;
    };
    // The first script takes the whole stream and fails at the end, so finishOutput() has to
    // report it; the second is gone before it reads anything, so the failure meets the output
    // while it is still writing.
    const Case cases[] = {
        {"exits with 1 after the stream", "cat >/dev/null\nexit 1", kMessageNvencFailed},
        {"stops reading at once", "exit 0", kMessageNvencStoppedAtStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case records under a new path, so the files of the case before cannot satisfy its
        // checks.
        session.path = makeRecordingPath(settings.saveFolder, false);
        partial = session.path;
        settings.ffmpegPath = script(c.name[0] == 'e' ? "exit1.sh" : "gone.sh", c.body);
        std::wstring message;
        try {
            output = openMp4Output(session, settings, 320, 240, true);
            ASSERT_EQ(output->kind(), OutputKind::NvencPipe);
            record(120);
        } catch (const Failure& failure) {
            message = failure.message;
        }
        EXPECT_EQ(message, c.message);
        // The backup is read only after the output is destroyed, which is what finishes the AVI.
        output.reset();
        // Neither script writes an MP4, so this file comes from the recorder's side and has to
        // survive the failure.
        EXPECT_TRUE(test::fileExists(partial));
        if (!test::fileExists(backupPath())) {
            // ffmpeg went before the first frame: a backup without a frame
            // is deleted, there is nothing to play.
            EXPECT_EQ(c.message, kMessageNvencStoppedAtStart);
            continue;
        }
        const test::AviContents part = test::readAviContents(test::readFile(backupPath()));
        ASSERT_TRUE(part.valid);
        EXPECT_EQ(part.flags, 0x110u) << "finished when the output closed";
        ASSERT_FALSE(part.frames.empty()) << "a backup without a frame is deleted";
        const test::ProbeResult probe = test::probeFile(backupPath());
        ASSERT_TRUE(probe.ok) << probe.output;
        ASSERT_TRUE(probe.first("video") && probe.first("audio")) << probe.output;
        EXPECT_EQ(probe.first("video")->codecName, "mjpeg");
        EXPECT_EQ(probe.first("video")->frameRate, "2/1");
        EXPECT_EQ(probe.first("audio")->codecName, "pcm_s16le");
        const test::DecodeResult decoded = test::decodeFile(backupPath());
        EXPECT_TRUE(decoded.clean()) << decoded.errors;
        // Only this case has a fixed length, since its script reads to the end: 120 frames at 30
        // fps are 4 s, which gives 8 pictures at 2 per second and 192,000 samples. How far the
        // other case gets depends on when its process exits.
        if (c.message == kMessageNvencFailed) {
            EXPECT_EQ(probe.first("video")->readFrames, 8);
            EXPECT_EQ(test::decodedAudioFrames(backupPath()), 4 * 48'000) << "all of the sound";
        }
    }
}

}  // namespace
}  // namespace zelk
