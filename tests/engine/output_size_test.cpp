#include <gtest/gtest.h>

#include "engine/capture/output_size.h"

namespace zelk {
namespace {

struct SizeCase {
    Rect monitor;
    std::int32_t height;
    OutputSize expected;
};

class RecordingOutputSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RecordingOutputSizeTest, FitsTheTargetHeightWithoutEnlarging) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(recordingOutputSize(c.monitor, c.height), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RecordingOutputSizeTest,
    ::testing::Values(SizeCase{{0, 0, 1920, 1080}, 720, {1280, 720}},
                      SizeCase{{0, 0, 2560, 1440}, 1080, {1920, 1080}},
                      SizeCase{{0, 0, 1280, 1024}, 720, {900, 720}},
                      SizeCase{{0, 0, 1280, 1024}, 1080, {1280, 1024}},
                      SizeCase{{0, 0, 1080, 1920}, 720, {720, 1280}},
                      SizeCase{{0, 0, 1280, 720}, 1080, {1280, 720}},
                      // Virtual-screen coordinates left of the primary monitor.
                      SizeCase{{-1920, 0, 0, 1080}, 540, {960, 540}},
                      // Ultra-wide: the long side limit decides.
                      SizeCase{{0, 0, 3440, 1440}, 1080, {1920, 804}},
                      // Odd sizes are made even (encoders need even sides).
                      SizeCase{{0, 0, 1366, 768}, 1080, {1366, 768}},
                      SizeCase{{0, 0, 1365, 767}, 1080, {1364, 766}},
                      SizeCase{{0, 0, 1, 1}, 720, {2, 2}},
                      // A rectangle with nothing in it still gives a frame the
                      // encoders accept; the capture reports the screen.
                      SizeCase{{100, 100, 100, 100}, 720, {2, 2}},
                      SizeCase{{0, 0, -5, 10}, 720, {2, 2}}));

TEST(ReplayOutputSizeTest, UsesItsOwnLimits) {
    EXPECT_EQ(fitOutputSize({0, 0, 1920, 1080}, 720, 1280), (OutputSize{1280, 720}));
    EXPECT_EQ(fitOutputSize({0, 0, 1920, 1080}, 540, 960), (OutputSize{960, 540}));
    EXPECT_EQ(fitOutputSize({0, 0, 1280, 1024}, 720, 1280), (OutputSize{900, 720}));
}

}  // namespace
}  // namespace zelk
