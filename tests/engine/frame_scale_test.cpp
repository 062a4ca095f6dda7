#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/capture/frame_scale.h"

namespace zelk {
namespace {

// A BGRX picture filled by a function of (x, y).
struct Picture {
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint8_t> bytes;

    template <typename F>
    Picture(std::int32_t w, std::int32_t h, F pixel) : width(w), height(h), bytes(w * h * 4) {
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                const std::uint32_t bgr = pixel(x, y);
                std::uint8_t* p = &bytes[(y * w + x) * 4];
                p[0] = bgr & 0xFF;
                p[1] = (bgr >> 8) & 0xFF;
                p[2] = (bgr >> 16) & 0xFF;
                p[3] = 0x5A;  // must never reach the frame
            }
        }
    }
    BgrxImage image() const { return {bytes.data(), width, height, width * 4}; }
};

std::uint32_t at(const FrameBuffer& frame, std::int32_t x, std::int32_t y) {
    const std::uint8_t* p = frame.row(y) + x * 3;
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

TEST(FrameScaleTest, UnscaledCopyDropsTheFourthByteAndClips) {
    const Picture picture(4, 2, [](int x, int y) { return 0x010203u * (x + 1) + y; });
    FrameStorage storage(5, 3);
    const FrameBuffer frame = storage.view();
    copyBgrx(picture.image(), frame, 2, 1);  // the right column falls off
    EXPECT_EQ(at(frame, 2, 1), 0x010203u);
    EXPECT_EQ(at(frame, 4, 2), 0x030609u + 1);
    EXPECT_EQ(at(frame, 1, 1), 0u);
    EXPECT_EQ(at(frame, 2, 0), 0u);
}

struct FlatCase {
    std::int32_t sourceWidth;
    std::int32_t sourceHeight;
    Placement dest;
};

class FlatColourTest : public ::testing::TestWithParam<FlatCase> {};

TEST_P(FlatColourTest, FlatAreasKeepTheirExactColour) {
    const FlatCase& c = GetParam();
    const Picture picture(c.sourceWidth, c.sourceHeight, [](int, int) { return 0xC86432u; });
    FrameStorage storage(c.dest.x + c.dest.width + 1, c.dest.y + c.dest.height + 1);
    const FrameBuffer frame = storage.view();
    for (ScaleFilter filter : {ScaleFilter::Smooth, ScaleFilter::Fast}) {
        BgrxScaler scaler;
        scaler.scale(picture.image(), frame, c.dest, filter);
        for (std::int32_t y = 0; y < c.dest.height; y += 7) {
            for (std::int32_t x = 0; x < c.dest.width; x += 5) {
                ASSERT_EQ(at(frame, c.dest.x + x, c.dest.y + y), 0xC86432u) << x << "," << y;
            }
        }
        EXPECT_EQ(at(frame, c.dest.x + c.dest.width - 1, c.dest.y + c.dest.height - 1), 0xC86432u);
        // Nothing outside the destination is written.
        EXPECT_EQ(at(frame, c.dest.x + c.dest.width, c.dest.y), 0u);
        EXPECT_EQ(at(frame, c.dest.x, c.dest.y + c.dest.height), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FlatColourTest,
                         ::testing::Values(FlatCase{1920, 1080, {0, 0, 1280, 720}},
                                           FlatCase{2560, 1440, {0, 0, 1920, 1080}},
                                           FlatCase{1280, 1024, {190, 0, 900, 720}},
                                           FlatCase{1920, 1080, {0, 0, 1366, 768}},
                                           FlatCase{3840, 2160, {0, 0, 960, 540}},
                                           FlatCase{640, 480, {160, 0, 960, 720}},
                                           FlatCase{7, 3, {1, 1, 5, 2}},
                                           FlatCase{1000, 100, {3, 2, 90, 9}}));

// The exact mean of the covered source area, in floating point.
double areaMean(const Picture& picture, int channel, double left, double top, double right,
                double bottom) {
    double sum = 0;
    for (int y = static_cast<int>(top); y < bottom; ++y) {
        const double h = std::min<double>(y + 1, bottom) - std::max<double>(y, top);
        for (int x = static_cast<int>(left); x < right; ++x) {
            const double w = std::min<double>(x + 1, right) - std::max<double>(x, left);
            sum += w * h * picture.bytes[(y * picture.width + x) * 4 + channel];
        }
    }
    return sum / ((right - left) * (bottom - top));
}

struct RatioCase {
    std::int32_t sourceWidth;
    std::int32_t sourceHeight;
    std::int32_t width;
    std::int32_t height;
    double tolerance;  // the 7-bit row weights limit the precision of long sums
};

class AreaAverageTest : public ::testing::TestWithParam<RatioCase> {};

TEST_P(AreaAverageTest, MatchesTheExactAreaMean) {
    const RatioCase& c = GetParam();
    std::uint32_t seed = 12345;
    const Picture noise(c.sourceWidth, c.sourceHeight, [&](int, int) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 8) & 0xFFFFFF;
    });
    FrameStorage storage(c.width, c.height);
    BgrxScaler scaler;
    scaler.scale(noise.image(), storage.view(), {0, 0, c.width, c.height}, ScaleFilter::Smooth);
    const double sx = static_cast<double>(c.sourceWidth) / c.width;
    const double sy = static_cast<double>(c.sourceHeight) / c.height;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const std::uint8_t* pixel = storage.view().row(y) + x * 3;
            for (int channel = 0; channel < 3; ++channel) {
                const double expected =
                    areaMean(noise, channel, x * sx, y * sy, (x + 1) * sx, (y + 1) * sy);
                ASSERT_NEAR(pixel[channel], expected, c.tolerance)
                    << x << "," << y << " channel " << channel;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ratios, AreaAverageTest,
                         ::testing::Values(RatioCase{192, 108, 128, 72, 1.5},  // 1.5: two columns
                                           RatioCase{137, 77, 97, 55, 1.5},    // up to four
                                           RatioCase{240, 120, 60, 30, 1.5},   // 4:1
                                           RatioCase{250, 60, 22, 5, 3.0},     // more than four
                                           RatioCase{32, 18, 45, 25, 1.5}));   // enlarged

TEST(FrameScaleTest, SmoothAveragesTheCoveredArea) {
    // Columns 0, 90, 180 into two: [0, 1.5) and [1.5, 3).
    const Picture ramp(3, 1, [](int x, int) { return static_cast<std::uint32_t>(90 * x); });
    FrameStorage storage(2, 1);
    BgrxScaler scaler;
    scaler.scale(ramp.image(), storage.view(), {0, 0, 2, 1}, ScaleFilter::Smooth);
    EXPECT_NEAR(static_cast<int>(at(storage.view(), 0, 0) & 0xFF), 30, 1);
    EXPECT_NEAR(static_cast<int>(at(storage.view(), 1, 0) & 0xFF), 150, 1);

    // Black and white one-pixel stripes halved become grey, in both directions.
    const Picture stripes(8, 8, [](int x, int y) { return ((x + y) % 2) ? 0xFFFFFFu : 0u; });
    FrameStorage half(4, 4);
    scaler.scale(stripes.image(), half.view(), {0, 0, 4, 4}, ScaleFilter::Smooth);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_NEAR(static_cast<int>(at(half.view(), x, y) >> 8 & 0xFF), 128, 1);
        }
    }
}

TEST(FrameScaleTest, FastTakesThePixelUnderEachCentre) {
    const Picture ramp(4, 4, [](int x, int y) { return static_cast<std::uint32_t>(x * 16 + y); });
    FrameStorage storage(2, 2);
    BgrxScaler scaler;
    scaler.scale(ramp.image(), storage.view(), {0, 0, 2, 2}, ScaleFilter::Fast);
    EXPECT_EQ(at(storage.view(), 0, 0), 1u * 16 + 1);
    EXPECT_EQ(at(storage.view(), 1, 1), 3u * 16 + 3);
}

TEST(FrameScaleTest, ChangedSizesAndFiltersRebuildTheTables) {
    const Picture grey(16, 16, [](int, int) { return 0x404040u; });
    const Picture white(12, 6, [](int, int) { return 0xFFFFFFu; });
    FrameStorage storage(8, 8);
    BgrxScaler scaler;
    scaler.scale(grey.image(), storage.view(), {0, 0, 8, 8}, ScaleFilter::Smooth);
    scaler.scale(white.image(), storage.view(), {0, 0, 8, 4}, ScaleFilter::Smooth);
    EXPECT_EQ(at(storage.view(), 7, 3), 0xFFFFFFu);
    EXPECT_EQ(at(storage.view(), 7, 4), 0x404040u);
    scaler.scale(grey.image(), storage.view(), {0, 0, 3, 8}, ScaleFilter::Fast);
    EXPECT_EQ(at(storage.view(), 2, 0), 0x404040u);
}

TEST(FrameScaleTest, DestinationOutsideTheFrameWritesNothing) {
    const Picture white(4, 4, [](int, int) { return 0xFFFFFFu; });
    FrameStorage storage(4, 4);
    BgrxScaler scaler;
    scaler.scale(white.image(), storage.view(), {2, 2, 4, 4}, ScaleFilter::Smooth);
    scaler.scale(white.image(), storage.view(), {-1, 0, 2, 2}, ScaleFilter::Fast);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(at(storage.view(), x, y), 0u);
        }
    }
}

}  // namespace
}  // namespace zelk
