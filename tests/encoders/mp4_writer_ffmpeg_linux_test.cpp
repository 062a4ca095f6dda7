/*
 * Drives the FFmpeg-based MP4 writer from creation to finished file and judges the result with
 * ffprobe and ffmpeg rather than by the writer's own state. Painted frames and a generated tone go
 * through the same free functions for video samples, audio blocks, finalising and release, in that
 * order. writeRecording supplies the timeline for most of the tests, and decoded pixels show
 * whether colours survived. The failure tests compare whole messages, made of a step's text and
 * FFmpeg's cause, and need no external tools.
 */
#include "encoders/mp4_writer_ffmpeg_linux.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/audio_format.h"
#include "base/mix_buffer.h"
#include "base/text.h"
#include "encoders/av_error_linux.h"
#include "encoders/mp4_writer.h"
#include "encoders/nv12.h"
#include "engine/outputs/recording_files.h"
#include "engine/session/session.h"
#include "tests/support/failure_of.h"
#include "tests/support/ffprobe_linux.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

using test::TempFolder;

// Times and durations here are in units of 100 ns, so one second is 10,000,000.
constexpr std::int64_t kSecond = 10'000'000;

using test::failureOf;

// A frame whose top half is red on the left and blue on the right, with a
// white bar moving down the lower half so that the encoder has motion to code.
void paintFrame(FrameBuffer frame, std::int32_t n) {
    // The modulus keeps all 16 rows of the bar inside the lower half. At height 360 the bar starts
    // at 180 + (8 n) % 164: 180 for frame 0, 344 is never reached, and frame 21 wraps round to
    // 184. The height must be above 33, or the modulus is no longer positive.
    const std::int32_t bar = frame.height / 2 + (n * 8) % (frame.height / 2 - 16);
    for (std::int32_t y = 0; y < frame.height; ++y) {
        std::uint8_t* row = frame.row(y);
        for (std::int32_t x = 0; x < frame.width; ++x) {
            // Three bytes per pixel in the order blue, green, red. The upper half is the same in
            // every frame, which is what lets the colour checks sample it at any frame index.
            std::uint8_t* p = row + 3 * x;
            const bool white = y >= bar && y < bar + 16;
            const bool left = x < frame.width / 2;
            p[0] = white ? 255 : (left ? 0 : 255);  // blue
            p[1] = white ? 255 : 0;                 // green
            p[2] = white ? 255 : (left ? 255 : 0);  // red
        }
    }
}

// A 440 Hz tone at half scale, mixed in 10 ms packets as a capture source would.
void mixTone(MixBuffer& mix, std::int64_t from, std::int64_t count) {
    std::vector<float> packet(static_cast<std::size_t>(count) * 2);
    for (std::int64_t i = 0; i < count; ++i) {
        // The phase comes from the absolute position `from + i`, not from the index in the packet,
        // so the tone runs on without a jump between blocks.
        const float s =
            0.5f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(from + i) / 48'000.0f);
        packet[2 * i] = s;
        packet[2 * i + 1] = s;
    }
    // The packet is interleaved stereo float at 48 kHz and holds `count` frames, the same number
    // that the caller then writes as one audio block.
    mix.mixPacket(SampleFormat{2, 4, 48'000, true}, packet.data(), count, from);
}

// The name labels parameterised tests and is what gtest prints; tests that only need the sizes and
// the rate pass an empty one.
struct Preset {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::int32_t fps;
};

// gtest finds this overload by argument lookup, so it has to stay in the namespace of Preset.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Preset& value, std::ostream* out) {
    *out << value.name;
}

// Writes `seconds` of frames and sound the way the recording output does:
// audio in 1 024-frame blocks trailing the video, the rest at the end.
// Every other frame goes through the queued-block path.
void writeRecording(Mp4Writer& writer, const Preset& preset, std::int32_t seconds, bool withAudio) {
    FrameStorage storage(preset.width, preset.height);
    std::vector<std::uint8_t> block(nv12FrameBytes(preset.width, preset.height));
    MixBuffer mix;
    // Audio frames written so far. It gives both the next block's start time and the tone's phase,
    // so the two cannot drift apart.
    std::int64_t written = 0;
    const std::int64_t frames = static_cast<std::int64_t>(seconds) * preset.fps;

    const auto audioBlock = [&](std::int64_t count) {
        // The duration is the difference of two rounded times, not a rounded length, so blocks
        // meet exactly and no error builds up. Blocks of 1024 start at 0, 213333, 426666 and
        // 640000, with durations 213333, 213333 and 213334.
        const std::int64_t time = written * kSecond / 48'000;
        const std::int64_t duration = (written + count) * kSecond / 48'000 - time;
        // The tone has to be in the mix before the block is written, because writeAudioBlock takes
        // its sound from there.
        mixTone(mix, written, count);
        writeAudioBlock(writer, time, duration, static_cast<std::int32_t>(count), mix, nullptr);
        written += count;
    };

    for (std::int64_t n = 0; n < frames; ++n) {
        // Same rule for video: at 30 fps the frames start at 0, 333333, 666666 and 1000000, and
        // the third lasts one unit longer.
        const std::int64_t time = n * kSecond / preset.fps;
        const std::int64_t end = (n + 1) * kSecond / preset.fps;
        paintFrame(storage.view(), static_cast<std::int32_t>(n));
        // Even frames are handed over as BGR, odd ones are converted to NV12 first. Which path a
        // decoded frame took can be told from its index.
        if (n % 2 == 0) {
            writeVideoSample(writer, storage.view(), time, end - time);
        } else {
            toNv12(storage.view(), block.data());
            writeVideoSample(writer, block.data(), time, end - time);
        }
        if (withAudio) {
            // Sound trails the end of the current frame by 62.5 ms, or 3000 audio frames. At 30
            // fps the first target is negative and writes nothing; after the third frame it is
            // 1800, so one block of 1024 goes out and 776 frames wait. Only whole blocks are
            // written here.
            const std::int64_t target = (end - 625'000) * 48'000 / kSecond;
            while (target - written > 1023) {
                audioBlock(1024);
            }
        }
    }
    if (withAudio) {
        // Brings the sound up to the end of the video, with a shorter last block if needed. Five
        // seconds at 30 fps make 240000 audio frames: 236544 were written in the loop, so three
        // full blocks and one of 384 follow.
        const std::int64_t target = frames * kSecond / preset.fps * 48'000 / kSecond;
        while (written < target) {
            audioBlock(std::min<std::int64_t>(1024, target - written));
        }
    }
}

// One decoded frame as RGB24, through ffmpeg.
std::string decodedFrame(const std::wstring& path, std::int32_t index) {
    // The index counts from 0. The comma in the filter is escaped because a bare one would
    // separate two filters, and "-" sends the raw pixels to standard output. A bad exit code is
    // only noted, so callers must check the size before they index the result.
    const test::ProcessResult result =
        test::runProcess({L"ffmpeg", L"-v", L"error", L"-i", path, L"-vf",
                          L"select=eq(n\\," + std::to_wstring(index) + L")", L"-frames:v", L"1",
                          L"-f", L"rawvideo", L"-pix_fmt", L"rgb24", L"-"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

void expectColour(const std::string& rgb, const Preset& preset, std::int32_t x, std::int32_t y,
                  int r, int gr, int b) {
    // The rows are packed, without the padding that FrameBuffer rows can have, so the offset uses
    // the width alone.
    const std::size_t at = (static_cast<std::size_t>(y) * preset.width + x) * 3;
    // An ASSERT here leaves only this helper; the calling test carries on.
    ASSERT_LT(at + 2, rgb.size());
    // The cast is needed because char may be signed, and 255 would then compare as -1. The
    // tolerance of 12 allows for lossy coding and the conversion to YUV and back.
    EXPECT_NEAR(static_cast<std::uint8_t>(rgb[at]), r, 12) << "x " << x << " y " << y;
    EXPECT_NEAR(static_cast<std::uint8_t>(rgb[at + 1]), gr, 12) << "x " << x << " y " << y;
    EXPECT_NEAR(static_cast<std::uint8_t>(rgb[at + 2]), b, 12) << "x " << x << " y " << y;
}

class Mp4WriterPresets : public ::testing::TestWithParam<Preset> {
protected:
    // A skip in SetUp also keeps the test body from running, so the tests can assume that both
    // tools are present.
    void SetUp() override {
        if (!test::ffmpegToolsAvailable()) {
            GTEST_SKIP() << "ffprobe and ffmpeg are needed to check the files";
        }
    }
    TempFolder folder;
};

TEST_P(Mp4WriterPresets, FiveSecondsProbeAndDecodeCleanly) {
    const Preset& preset = GetParam();
    // Spaces and Cyrillic letters in the name check the path conversion along with the writing.
    const std::wstring path = folder.file(L"Зелк 2024-05-01 10-00-00.partial.mp4");
    Mp4WriterFfmpeg writer;
    Session session;
    openMp4Writer(writer, path, preset.width, preset.height, preset.fps, true, true,
                  {session.mp4EncoderStarted, session.encoder});
    EXPECT_EQ(session.encoder.load(), static_cast<std::int32_t>(EncoderKind::H264Cpu));
    EXPECT_TRUE(writer.begun());
    writeRecording(writer, preset, 5, true);
    finalizeMp4(writer);
    // Finalising alone ends the begun state; the release after it must cope with a file that is
    // already complete.
    EXPECT_FALSE(writer.begun());
    releaseMp4Writer(writer);

    EXPECT_TRUE(verifySaved(path));
    const test::ProbeResult probe = test::probeFile(path);
    ASSERT_TRUE(probe.ok) << probe.output;
    ASSERT_EQ(probe.streams.size(), 2u) << probe.output;
    const test::ProbedStream* video = probe.first("video");
    const test::ProbedStream* audio = probe.first("audio");
    ASSERT_TRUE(video && audio) << probe.output;
    EXPECT_EQ(video->codecName, "h264");
    EXPECT_EQ(video->width, preset.width);
    EXPECT_EQ(video->height, preset.height);
    EXPECT_EQ(video->frameRate, std::to_string(preset.fps) + "/1");
    // An exact count, for example 150 at 30 fps: a frame dropped or held back in the encoder at
    // the end would show here.
    EXPECT_EQ(video->readFrames, 5 * preset.fps);
    EXPECT_EQ(audio->codecName, "aac");
    EXPECT_EQ(audio->sampleRate, 48'000);
    EXPECT_EQ(audio->channels, 2);
    const double period = 1.0 / preset.fps;
    // One frame period of tolerance. AAC codes 1024 samples at a time, and 240000 is not a
    // multiple of that, so the two streams cannot be expected to end on the same instant.
    EXPECT_NEAR(video->duration, 5.0, period) << probe.output;
    EXPECT_NEAR(audio->duration, video->duration, period) << probe.output;

    const test::DecodeResult decode = test::decodeFile(path);
    EXPECT_TRUE(decode.clean()) << decode.errors;

    // Chroma in the right order and the right place: red stays red.
    const std::string rgb = decodedFrame(path, 10);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(preset.width) * preset.height * 3);
    // The points lie in the middle of the red and blue areas, (480, 270) and (1440, 270) at 1080p,
    // far from the edge between them and from the moving bar. Swapped chroma planes would exchange
    // the two colours.
    expectColour(rgb, preset, preset.width / 4, preset.height / 4, 255, 0, 0);
    expectColour(rgb, preset, preset.width * 3 / 4, preset.height / 4, 0, 0, 255);
}

// The lambda turns each preset's name into the test's suffix, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Mp4, Mp4WriterPresets,
                         ::testing::Values(Preset{"p1080p30", 1920, 1080, 30},
                                           Preset{"p720p30", 1280, 720, 30},
                                           Preset{"p720p15", 1280, 720, 15},
                                           Preset{"p540p15", 960, 540, 15}),
                         [](const auto& info) { return std::string(info.param.name); });

class Mp4WriterFfmpegFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::ffmpegToolsAvailable()) {
            GTEST_SKIP() << "ffprobe and ffmpeg are needed to check the files";
        }
    }
    TempFolder folder;
    // Initialised from `folder`, so it has to be declared after it.
    std::wstring path = folder.file(L"a.partial.mp4");
};

TEST_F(Mp4WriterFfmpegFile, WithoutAudioThereIsOnlyTheVideoStream) {
    Mp4WriterFfmpeg writer;
    createSinkWriter(writer, path, 640, 360, 15, false, false);
    writeRecording(writer, Preset{"", 640, 360, 15}, 1, false);
    // The refused audio block must not spoil the writer: the file is still finalised afterwards
    // and must hold all 15 video frames.
    EXPECT_EQ(failureOf([&] {
                  MixBuffer mix;
                  writeAudioBlock(writer, 0, 213'333, 1024, mix, nullptr);
              }),
              std::wstring(kMessageMediaProcessing) + avErrorSuffix(AVERROR(EINVAL)));
    finalizeMp4(writer);

    const test::ProbeResult probe = test::probeFile(path);
    ASSERT_TRUE(probe.ok) << probe.output;
    ASSERT_EQ(probe.streams.size(), 1u);
    EXPECT_EQ(probe.streams[0].codecName, "h264");
    EXPECT_EQ(probe.streams[0].readFrames, 15);
}

TEST_F(Mp4WriterFfmpegFile, ReleaseWithoutFinalizeStillCompletesTheFile) {
    {
        // The inner scope destroys the writer before the file is examined, and finalizeMp4 is left
        // out on purpose: release alone has to leave a playable file with all 2 * 15 = 30 frames.
        Mp4WriterFfmpeg writer;
        createSinkWriter(writer, path, 640, 360, 15, true, false);
        writeRecording(writer, Preset{"", 640, 360, 15}, 2, true);
        releaseMp4Writer(writer);
        EXPECT_FALSE(writer.begun());
    }
    EXPECT_TRUE(verifySaved(path));
    const test::ProbeResult probe = test::probeFile(path);
    ASSERT_TRUE(probe.ok) << probe.output;
    EXPECT_EQ(probe.first("video")->readFrames, 30);
    EXPECT_TRUE(test::decodeFile(path).clean());
}

TEST_F(Mp4WriterFfmpegFile, GapsInTheTimelineStayGaps) {
    Mp4WriterFfmpeg writer;
    createSinkWriter(writer, path, 640, 360, 15, false, false);
    FrameStorage storage(640, 360);
    paintFrame(storage.view(), 0);
    // Frames at slots 0, 1 and then 14 (a stall of 12 periods): 15 periods.
    for (std::int64_t n : {0, 1, 14}) {
        const std::int64_t time = n * kSecond / 15;
        writeVideoSample(writer, storage.view(), time, (n + 1) * kSecond / 15 - time);
    }
    finalizeMp4(writer);
    const test::ProbeResult probe = test::probeFile(path);
    ASSERT_TRUE(probe.ok) << probe.output;
    EXPECT_EQ(probe.first("video")->readFrames, 3);
    // The last frame starts at 14/15 s and lasts one period, so the stream ends at 1 s. Had the
    // gap been closed up, three frames would last only 0.2 s.
    EXPECT_NEAR(probe.first("video")->duration, 1.0, 1.0 / 15) << probe.output;
}

TEST_F(Mp4WriterFfmpegFile, PlanarEncoderInputKeepsTheColours) {
    // mpeg4 takes only I420: the NV12 chroma is split on the way, the same
    // path libopenh264 needs where x264 is missing.
    Mp4WriterFfmpeg writer({"mpeg4"});
    const Preset preset{"", 640, 360, 15};
    createSinkWriter(writer, path, preset.width, preset.height, preset.fps, true, false);
    EXPECT_EQ(writer.videoEncoderName(), "mpeg4");
    writeRecording(writer, preset, 1, true);
    finalizeMp4(writer);
    EXPECT_TRUE(test::decodeFile(path).clean());
    // Frame 3 is odd, so it reached the writer as an NV12 block; the preset test looks at frame
    // 10, which came as BGR.
    const std::string rgb = decodedFrame(path, 3);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(preset.width) * preset.height * 3);
    expectColour(rgb, preset, preset.width / 4, preset.height / 4, 255, 0, 0);
    expectColour(rgb, preset, preset.width * 3 / 4, preset.height / 4, 0, 0, 255);
}

TEST_F(Mp4WriterFfmpegFile, ProtocolLikeNameIsAPlainFile) {
    // Without care libavformat would take "pipe:1" as standard output.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The name must be passed as a relative one to begin with "pipe:", so the working directory is
    // moved instead. It belongs to the whole process and is set back before the file is probed by
    // its full path.
    std::filesystem::current_path(test::toPath(folder.path()));
    {
        Mp4WriterFfmpeg writer;
        createSinkWriter(writer, L"pipe:1", 640, 360, 15, false, false);
        writeRecording(writer, Preset{"", 640, 360, 15}, 1, false);
        finalizeMp4(writer);
    }
    std::filesystem::current_path(previous);
    const test::ProbeResult probe = test::probeFile(folder.file(L"pipe:1"));
    EXPECT_TRUE(probe.ok) << probe.output;
}

// The user reads FFmpeg's words for the cause, never a 0xFFFFFFxx number.
TEST(Mp4WriterFfmpegFailures, TheCauseIsFfmpegsTextNotANumber) {
    EXPECT_EQ(avErrorSuffix(AVERROR(ENOSPC)), L" (No space left on device)");
    EXPECT_EQ(avErrorSuffix(AVERROR_ENCODER_NOT_FOUND), L" (Encoder not found)");
    // The list names the encoders to try. An unknown name causes no error here, only when the sink
    // writer is created.
    Mp4WriterFfmpeg writer({"no-such-encoder"});
    TempFolder folder;
    EXPECT_EQ(failureOf([&] {
                  createSinkWriter(writer, folder.file(L"a.partial.mp4"), 640, 360, 30, true,
                                   false);
              }),
              std::wstring(kMessageLibavH264Unavailable) + L" (Encoder not found)");
}

TEST(Mp4WriterFfmpegFailures, EachStepHasItsMessage) {
    TempFolder folder;
    // Each case breaks one thing: the target folder does not exist, no usable encoder is listed,
    // or the width is odd, which 4:2:0 chroma does not allow. The last two share the message and
    // differ only in FFmpeg's cause.
    const struct {
        const char* name;
        std::wstring path;
        std::vector<std::string> encoders;
        std::int32_t width;
        std::wstring message;
    } cases[] = {
        {"missing folder",
         folder.file(L"нет/a.partial.mp4"),
         {"libx264"},
         640,
         std::wstring(kMessageLibavMp4CreateFailed) + avErrorSuffix(AVERROR(ENOENT))},
        {"no H.264 encoder",
         folder.file(L"b.partial.mp4"),
         {"no-such-encoder"},
         640,
         std::wstring(kMessageLibavH264Unavailable) + avErrorSuffix(AVERROR_ENCODER_NOT_FOUND)},
        {"odd width",
         folder.file(L"c.partial.mp4"),
         {"libx264"},
         641,
         std::wstring(kMessageLibavH264Unavailable) + avErrorSuffix(AVERROR(EINVAL))},
    };
    for (const auto& c : cases) {
        Mp4WriterFfmpeg writer(c.encoders);
        const std::wstring message =
            failureOf([&] { createSinkWriter(writer, c.path, c.width, 360, 30, true, false); });
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(message.find(L"Windows"), std::wstring::npos) << "FFmpeg's, not Windows' parts";
        EXPECT_FALSE(writer.begun()) << c.name;
        releaseMp4Writer(writer);  // after a failed creation: nothing to finalise
    }
}

TEST(Mp4WriterFfmpegFailures, FullDiskIsReportedNotSwallowed) {
    // /dev/full accepts the open and fails every write with ENOSPC; libavformat
    // buffers, so the failure shows at whichever step first reaches the disk.
    Mp4WriterFfmpeg writer;
    std::wstring message;
    // Any of the three calls may be the one that throws, so they share one try block. If none
    // does, `message` stays empty and matches none of the accepted texts.
    try {
        createSinkWriter(writer, L"/dev/full", 640, 360, 15, true, false);
        writeRecording(writer, Preset{"", 640, 360, 15}, 2, true);
        finalizeMp4(writer);
    } catch (const Failure& failure) {
        message = failure.message;
    }
    const std::wstring suffix = avErrorSuffix(AVERROR(ENOSPC));
    EXPECT_TRUE(message == kMessageMp4WriteFailed + suffix ||
                message == kMessageMp4FinalizeFailed + suffix ||
                message == kMessageMp4BeginFailed + suffix)
        << toUtf8(message);
    // Runs while the device still refuses every write: release must neither throw nor leave the
    // writer begun.
    releaseMp4Writer(writer);
    EXPECT_FALSE(writer.begun());
}

TEST(Mp4WriterFfmpegFailures, SamplesBeforeCreationAreRefused) {
    Mp4WriterFfmpeg writer;
    std::vector<std::uint8_t> block(nv12FrameBytes(640, 360));
    EXPECT_EQ(failureOf([&] { writeVideoSample(writer, block.data(), 0, 1); }),
              std::wstring(kMessageMediaProcessing) + avErrorSuffix(AVERROR(EINVAL)));
    // Finalising without a file is refused as well, but under its own step's message, while the
    // cause is the same EINVAL.
    EXPECT_EQ(failureOf([&] { finalizeMp4(writer); }),
              std::wstring(kMessageMp4FinalizeFailed) + avErrorSuffix(AVERROR(EINVAL)));
}

TEST(Mp4WriterFfmpegOpen, ReportsTheCpuEncoderAndStartsNothing) {
    TempFolder folder;
    Mp4WriterFfmpeg writer;
    Session session;
    openMp4Writer(writer, folder.file(L"a.partial.mp4"), 640, 360, 15, false, false,
                  {session.mp4EncoderStarted, session.encoder});
    // The plain number is deliberate in effect: renumbering EncoderKind would pass the comparison
    // in the preset test but fail here.
    EXPECT_EQ(session.encoder.load(), 3);
    EXPECT_EQ(writer.videoEncoderName(), "libx264");
    EXPECT_EQ(identifyEncoder(writer), EncoderKind::H264Cpu);
    releaseMp4Writer(writer);
}

}  // namespace
}  // namespace zelk
