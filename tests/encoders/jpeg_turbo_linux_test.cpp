// What the TurboJPEG encoder writes on Linux: the quality percentage reaches
// the quantisation tables as it is, and chroma is subsampled 4:2:0 like the
// Windows encoder's default. (The Windows side cannot be checked under Wine,
// which ignores "ImageQuality".)
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/frame_buffer.h"
#include "encoders/jpeg_encoder.h"
#include "tests/encoders/jpeg_markers.h"

namespace zelk {
namespace {

using Bytes = std::vector<std::uint8_t>;

FrameStorage noisyFrame() {
    FrameStorage storage(96, 64);
    const FrameBuffer frame = storage.view();
    std::mt19937 random(5);
    for (std::int32_t y = 0; y < frame.height; ++y) {
        for (std::int32_t x = 0; x < 3 * frame.width; ++x) {
            frame.row(y)[x] = static_cast<std::uint8_t>(random());
        }
    }
    return storage;
}

TEST(JpegTurbo, QualityPercentageScalesTheQuantisers) {
    // libjpeg scales its standard tables by 200 − 2 q percent above q = 50:
    // the first luminance entry (16) becomes 5 at 84, 10 at 70 and 1 at 100.
    FrameStorage storage = noisyFrame();
    struct Case {
        std::int32_t quality;
        int firstQuantiser;
    };
    std::size_t previousSize = 0;
    for (const Case c : {Case{70, 10}, Case{84, 5}, Case{100, 1}}) {
        const Bytes jpeg = encodeJpeg(storage.view(), c.quality);
        const auto info = test::parseJpeg(jpeg);
        ASSERT_TRUE(info.error.empty()) << info.error;
        EXPECT_EQ(info.firstLumaQuantiser, c.firstQuantiser) << "quality " << c.quality;
        EXPECT_GT(jpeg.size(), previousSize) << "quality " << c.quality;
        previousSize = jpeg.size();
    }
}

TEST(JpegTurbo, ARefusedImageCarriesTheLibrarysText) {
    // TurboJPEG takes qualities 0 to 100 and names what it refused.
    FrameStorage storage = noisyFrame();
    try {
        encodeJpeg(storage.view(), 101, [](const std::uint8_t*, std::uint32_t) {
            ADD_FAILURE() << "an image was handed over";
        });
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message,
                  std::wstring(kMessageJpegMedia) + L" (tjCompress2(): Invalid argument)");
    }
}

TEST(JpegTurbo, BaselineWithChromaSubsampledBothWays) {
    FrameStorage storage = noisyFrame();
    const auto info = test::parseJpeg(encodeJpeg(storage.view(), kJpegQualityRecording));
    ASSERT_TRUE(info.error.empty()) << info.error;
    EXPECT_EQ(info.frameMarker, 0xC0);
    EXPECT_EQ(info.precision, 8);
    ASSERT_EQ(info.sampling.size(), 3u);
    EXPECT_EQ(info.sampling[0].horizontal, 2);
    EXPECT_EQ(info.sampling[0].vertical, 2);
    for (int c = 1; c < 3; ++c) {
        EXPECT_EQ(info.sampling[c].horizontal, 1);
        EXPECT_EQ(info.sampling[c].vertical, 1);
    }
}

}  // namespace
}  // namespace zelk
