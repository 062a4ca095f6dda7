// Frames written by writeJpegFrames into a real AVI file, checked with
// Debian's ffprobe and ffmpeg: the MJPEG stream a player sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/frame_buffer.h"
#include "base/text.h"
#include "encoders/avi_writer.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/jpeg_frames.h"
#include "tests/support/ffprobe_linux.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// 320 divides by 16, so paint has 20 whole bar positions, and 240 splits evenly into halves of 120
// rows.
constexpr std::int32_t kWidth = 320;
constexpr std::int32_t kHeight = 240;

// Top half bright red, bottom half dark blue; a moving bar tells the frames
// apart.
void paint(FrameBuffer frame, int n) {
    // Row 0 counts as the top of the picture here. The upright test rests on that: a flip anywhere
    // between buffer and player would swap red and blue.
    for (std::int32_t y = 0; y < frame.height; ++y) {
        for (std::int32_t x = 0; x < frame.width; ++x) {
            std::uint8_t* p = frame.row(y) + 3 * x;
            // The bar is 16 pixels wide and wraps around. At width 320, n = 0 covers columns 0 to
            // 15, n = 6 covers columns 96 to 111, and n = 20 is back at the left edge.
            const bool bar = x / 16 == n % (frame.width / 16);
            const bool top = y < frame.height / 2;
            // Bytes are in blue, green, red order: the bar is white, the top half (0, 0, 230) and
            // the bottom half (120, 0, 0).
            p[0] = bar ? 255 : top ? 0 : 120;
            p[1] = bar ? 255 : 0;
            p[2] = bar ? 255 : top ? 230 : 0;
        }
    }
}

class JpegAvi : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::ffmpegToolsAvailable()) {
            GTEST_SKIP() << "ffprobe/ffmpeg are not installed";
        }
    }
    test::TempFolder folder;
};

TEST_F(JpegAvi, PlayersDecodeEveryRepeatedFrame) {
    const std::wstring path = folder.file(L"кадры.avi");
    FrameStorage storage(kWidth, kHeight);
    std::uint32_t expectedFrames = 0;
    {
        // The writer lives in its own scope, so it is finished and destroyed before another
        // process opens the file.
        AviWriter writer;
        writer.open(path, kWidth, kHeight, 15, false);
        // The repeats add up to 16 frames from seven pictures. The 0 still uses up a picture
        // number but must add no frame.
        const std::int32_t repeats[] = {1, 3, 0, 2, 1, 8, 1};
        int n = 0;
        for (std::int32_t repeat : repeats) {
            paint(storage.view(), n++);
            writeJpegFrames(storage.view().bits, kWidth, kHeight, kJpegQualityRecording,
                            FrameSink{repeat, writer});
            expectedFrames += repeat;
        }
        ASSERT_EQ(writer.videoFrames, expectedFrames);
        writer.finish();
    }

    const test::ProbeResult probe = test::probeFile(path);
    ASSERT_TRUE(probe.ok) << probe.output;
    const test::ProbedStream* video = probe.first("video");
    ASSERT_NE(video, nullptr) << probe.output;
    EXPECT_EQ(video->codecName, "mjpeg");
    EXPECT_EQ(video->width, kWidth);
    EXPECT_EQ(video->height, kHeight);
    // Both counts must be 16, with repeated frames counted one by one.
    EXPECT_EQ(video->headerFrames, expectedFrames);
    EXPECT_EQ(video->readFrames, expectedFrames);

    const test::DecodeResult decoded = test::decodeFile(path);
    EXPECT_TRUE(decoded.clean()) << decoded.errors;
}

TEST_F(JpegAvi, FirstFrameIsUprightInThePlayer) {
    const std::wstring path = folder.file(L"upright.avi");
    FrameStorage storage(kWidth, kHeight);
    paint(storage.view(), 0);
    {
        AviWriter writer;
        writer.open(path, kWidth, kHeight, 15, false);
        std::int32_t repeat = 1;
        writeJpegFrames(storage.view().bits, kWidth, kHeight, kJpegQualityRecording,
                        FrameSink{repeat, writer});
        writer.finish();
    }
    const std::wstring raw = folder.file(L"frame.bgr");
    // ffmpeg unpacks the first frame to bare blue-green-red bytes without row padding, so the file
    // must hold exactly 320 × 240 × 3 = 230400 bytes.
    const test::ProcessResult result =
        test::runProcess({L"ffmpeg", L"-v", L"error", L"-i", path, L"-frames:v", L"1", L"-f",
                          L"rawvideo", L"-pix_fmt", L"bgr24", L"-y", raw});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string bytes = test::readFile(raw);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kWidth) * kHeight * 3);
    // Raw rows run from the top without gaps: pixel(200, 20) starts at byte (20 × 320 + 200) × 3 =
    // 19800.
    auto pixel = [&](int x, int y) {
        return reinterpret_cast<const std::uint8_t*>(bytes.data()) +
               (static_cast<std::size_t>(y) * kWidth + x) * 3;
    };
    // Well away from the bar in columns 0…15.
    const std::uint8_t* top = pixel(200, 20);
    const std::uint8_t* bottom = pixel(200, kHeight - 20);
    // The limits sit well inside the painted 230 and 120, which leaves room for JPEG loss and the
    // colour conversion.
    EXPECT_GT(top[2], 180) << "top is not red";
    EXPECT_LT(top[0], 60);
    EXPECT_GT(bottom[0], 80) << "bottom is not blue";
    EXPECT_LT(bottom[2], 60);
}

}  // namespace
}  // namespace zelk
