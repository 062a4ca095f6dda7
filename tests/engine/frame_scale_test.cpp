#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/capture/frame_scale.h"

namespace zelk {
namespace {

// A BGRX picture filled by a function of (x, y).
struct Picture {
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint8_t> bytes;

    // pixel is called row by row from the top left; a function with state, such as the noise
    // generator, relies on that order. Its low byte becomes byte 0.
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
    // Points into bytes without a copy, so the picture must outlive the image; rows follow each
    // other without padding.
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
    // Frame pixel (4, 2) is source pixel (2, 1), hence 0x010203 × 3 + 1; source column 3 would
    // need frame column 5.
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
    // One spare column and row past the destination catch a write that runs over its edge.
    FrameStorage storage(c.dest.x + c.dest.width + 1, c.dest.y + c.dest.height + 1);
    const FrameBuffer frame = storage.view();
    for (ScaleFilter filter : {ScaleFilter::Smooth, ScaleFilter::Fast}) {
        BgrxScaler scaler;
        scaler.scale(picture.image(), frame, c.dest, filter);
        // Only every seventh row and fifth column is looked at. With 720 rows the last one visited
        // is 714, so the far corner has its own check after the loops.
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
    // Each source pixel counts by the part of it inside the area. From 1.5 to 3, pixel 1 has width
    // 0.5 and pixel 2 has width 1; dividing by the whole area turns the sum into a mean.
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
    // A fixed seed gives the same noise in each run. The unsigned product wraps at 32 bits, which
    // is well defined, and bits 8 to 31 become the pixel.
    std::uint32_t seed = 12345;
    const Picture noise(c.sourceWidth, c.sourceHeight, [&](int, int) {
        seed = seed * 1103515245 + 12345;
        return (seed >> 8) & 0xFFFFFF;
    });
    FrameStorage storage(c.width, c.height);
    BgrxScaler scaler;
    scaler.scale(noise.image(), storage.view(), {0, 0, c.width, c.height}, ScaleFilter::Smooth);
    // Source pixels per output pixel. At 192 to 128 this is 1.5, so output column 1 covers the
    // source from 1.5 to 3.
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

// The dedicated 3:2 and 2:1 passes against the general one, for each
// instruction set: every byte of every row, in both output layouts, from
// sources whose rows are padded or start off a 4-byte boundary, filled with
// noise or with only 0 and 255 (where the sums are largest). Sizes below and
// between the vector steps leave the last columns to each narrower step and
// to the scalar form; the last row and column read the source's last.
class RatioPassTest : public ::testing::TestWithParam<ScalePath> {
protected:
    void SetUp() override {
        if (!cpuRuns(GetParam())) {
            GTEST_SKIP() << "this processor lacks the instructions of the path";
        }
    }
};

// A source of exactly its rows' bytes, so that AddressSanitizer sees a read
// past the last pixel: `offset` bytes into its memory, rows `padding` bytes
// longer than their pixels.
struct PaddedSource {
    std::vector<std::uint8_t> bytes;
    BgrxImage image;

    PaddedSource(std::int32_t width, std::int32_t height, std::int32_t padding, std::int32_t offset,
                 std::uint32_t seed, bool extremes) {
        const std::int32_t stride = width * 4 + padding;
        bytes.resize(static_cast<std::size_t>(offset) +
                     static_cast<std::size_t>(stride) * (height - 1) +
                     static_cast<std::size_t>(width) * 4);
        for (auto& byte : bytes) {
            seed = seed * 1103515245 + 12345;
            const auto value = static_cast<std::uint8_t>(seed >> 16);
            byte = extremes ? (value & 1 ? 255 : 0) : value;
        }
        image = {bytes.data() + offset, width, height, stride};
    }
};

// Rows y … y + count − 1 of a scale in a layout, as their B G R bytes, made
// one at a time or (count 2) as a pair; the guard bytes after each row must
// stay.
std::vector<std::uint8_t> scaledRows(BgrxScaler& scaler, const BgrxImage& image,
                                     const Placement& dest, std::int32_t y, std::int32_t count,
                                     PixelLayout layout, bool pair) {
    const std::size_t bytes = layout == PixelLayout::Bgrx32 ? 4 : 3;
    const std::size_t used = static_cast<std::size_t>(dest.width) * bytes;
    std::vector<std::vector<std::uint8_t>> rows(count, std::vector<std::uint8_t>(used + 32, 0xA5));
    if (pair) {
        scaler.scaleRowPair(image, dest, ScaleFilter::Smooth, y, rows[0].data(), rows[1].data(),
                            layout);
    } else {
        for (std::int32_t r = 0; r < count; ++r) {
            scaler.scaleRow(image, dest, ScaleFilter::Smooth, y + r, rows[r].data(), layout);
        }
    }
    std::vector<std::uint8_t> bgr;
    for (const auto& out : rows) {
        for (std::size_t i = used; i < out.size(); ++i) {
            EXPECT_EQ(out[i], 0xA5) << "row " << y << " written past its end at " << i - used;
        }
        for (std::size_t i = 0; i < used; i += bytes) {
            bgr.insert(bgr.end(), out.begin() + i, out.begin() + i + 3);
        }
    }
    return bgr;
}

struct PassCase {
    std::int32_t sourceWidth, sourceHeight;
    std::int32_t width, height;
    ScaleRatio ratio;
};

TEST_P(RatioPassTest, GivesTheBytesOfTheGeneralPass) {
    const PassCase cases[] = {
        {1920, 1080, 1280, 720, ScaleRatio::ThreeToTwo},  // 1080p → 720p
        {2880, 1620, 1920, 1080, ScaleRatio::ThreeToTwo},
        {1920, 1080, 1280, 864, ScaleRatio::ThreeToTwo},  // rows 5:4, two each
        {1920, 1080, 1280, 540, ScaleRatio::ThreeToTwo},  // rows 2:1
        {3, 3, 2, 2, ScaleRatio::ThreeToTwo},             // the scalar form alone
        {9, 6, 6, 4, ScaleRatio::ThreeToTwo},             // an SSSE3 step, then scalar
        {27, 9, 18, 6, ScaleRatio::ThreeToTwo},           // AVX2, SSSE3 and scalar
        {51, 15, 34, 10, ScaleRatio::ThreeToTwo},
        {2560, 1440, 1280, 720, ScaleRatio::TwoToOne},  // 1440p → 720p
        {3840, 2160, 1920, 1080, ScaleRatio::TwoToOne},
        {1920, 1080, 960, 540, ScaleRatio::TwoToOne},
        {2, 2, 1, 1, ScaleRatio::TwoToOne},
        {14, 6, 7, 3, ScaleRatio::TwoToOne},   // odd: SSSE3 and scalar
        {26, 2, 13, 1, ScaleRatio::TwoToOne},  // one AVX2 step and the rest
        {42, 10, 21, 5, ScaleRatio::TwoToOne},
        // Near the ratios but not at them: the general pass.
        {1921, 1080, 1280, 720, ScaleRatio::General},
        {1920, 1080, 1280, 480, ScaleRatio::General},  // three rows for some
        {1920, 1081, 960, 540, ScaleRatio::General},
        {1920, 1080, 1366, 768, ScaleRatio::General},
        {1280, 1024, 900, 720, ScaleRatio::General},
        {7, 5, 5, 3, ScaleRatio::General},
        {250, 60, 22, 5, ScaleRatio::General},  // more than four columns: the plain loop
    };
    struct Memory {
        std::int32_t padding, offset;
        bool extremes;
    };
    const Memory memories[] = {{0, 0, false}, {12, 4, true}, {13, 3, false}};
    std::uint32_t seed = 1;
    for (const PassCase& c : cases) {
        const bool large = c.sourceWidth * c.sourceHeight > 100000;
        for (const Memory& memory : memories) {
            if (large && memory.padding == 12) {
                continue;
            }
            const PaddedSource source(c.sourceWidth, c.sourceHeight, memory.padding, memory.offset,
                                      seed++, memory.extremes);
            const Placement dest{0, 0, c.width, c.height};
            BgrxScaler general(std::nullopt);
            BgrxScaler dedicated(GetParam());
            // Single rows, then pairs of rows from each row on (a pair from
            // an odd row shares no source row at 3:2), against the general
            // pass's 24-bit rows; its 32-bit rows are checked as well.
            for (const std::int32_t count : {1, 2}) {
                for (std::int32_t y = 0; y + count <= c.height; ++y) {
                    const auto expected = scaledRows(general, source.image, dest, y, count,
                                                     PixelLayout::Bgr24, false);
                    const auto where = [&](const char* what) {
                        return ::testing::Message()
                               << what << ", " << c.sourceWidth << " × " << c.sourceHeight << " → "
                               << c.width << " × " << c.height << ", rows " << y << " … "
                               << y + count - 1 << ", stride " << source.image.stride;
                    };
                    ASSERT_EQ(scaledRows(general, source.image, dest, y, count, PixelLayout::Bgrx32,
                                         false),
                              expected)
                        << where("general, 32-bit");
                    ASSERT_EQ(scaledRows(dedicated, source.image, dest, y, count,
                                         PixelLayout::Bgr24, count == 2),
                              expected)
                        << where("24-bit");
                    ASSERT_EQ(scaledRows(dedicated, source.image, dest, y, count,
                                         PixelLayout::Bgrx32, count == 2),
                              expected)
                        << where("32-bit");
                }
            }
            EXPECT_EQ(dedicated.ratio(), c.ratio) << c.sourceWidth << " × " << c.sourceHeight
                                                  << " → " << c.width << " × " << c.height;
            EXPECT_EQ(general.ratio(), ScaleRatio::General);
        }
    }
}

TEST_P(RatioPassTest, WholeFramesHaveTheBytesOfTheGeneralPass) {
    // scale() into a letterboxed area of a 24-bit frame, the way the
    // frames made before the NV12 conversion took them.
    const PaddedSource source(1920, 1080, 0, 0, 99, false);
    const Placement dest{32, 4, 1280, 720};
    FrameStorage expected(1344, 728);
    FrameStorage actual(1344, 728);
    BgrxScaler(std::nullopt).scale(source.image, expected.view(), dest, ScaleFilter::Smooth);
    BgrxScaler(GetParam()).scale(source.image, actual.view(), dest, ScaleFilter::Smooth);
    const FrameBuffer a = expected.view();
    const FrameBuffer b = actual.view();
    EXPECT_TRUE(std::equal(a.bits, a.bits + a.byteSize(), b.bits));
}

INSTANTIATE_TEST_SUITE_P(Paths, RatioPassTest,
                         ::testing::Values(ScalePath::Scalar, ScalePath::Ssse3, ScalePath::Avx2),
                         [](const ::testing::TestParamInfo<ScalePath>& info) {
                             switch (info.param) {
                                 case ScalePath::Scalar:
                                     return std::string("Scalar");
                                 case ScalePath::Ssse3:
                                     return std::string("Ssse3");
                                 case ScalePath::Avx2:
                                     return std::string("Avx2");
                             }
                             return std::string("Unknown");
                         });

TEST(FrameScaleTest, SmoothAveragesTheCoveredArea) {
    // Columns 0, 90, 180 into two: [0, 1.5) and [1.5, 3).
    const Picture ramp(3, 1, [](int x, int) { return static_cast<std::uint32_t>(90 * x); });
    FrameStorage storage(2, 1);
    BgrxScaler scaler;
    scaler.scale(ramp.image(), storage.view(), {0, 0, 2, 1}, ScaleFilter::Smooth);
    // (0 × 1 + 90 × 0.5) / 1.5 = 30, and for the right pixel (90 × 0.5 + 180 × 1) / 1.5 = 150.
    EXPECT_NEAR(static_cast<int>(at(storage.view(), 0, 0) & 0xFF), 30, 1);
    EXPECT_NEAR(static_cast<int>(at(storage.view(), 1, 0) & 0xFF), 150, 1);

    // Black and white one-pixel stripes halved become grey, in both directions.
    const Picture stripes(8, 8, [](int x, int y) { return ((x + y) % 2) ? 0xFFFFFFu : 0u; });
    FrameStorage half(4, 4);
    scaler.scale(stripes.image(), half.view(), {0, 0, 4, 4}, ScaleFilter::Smooth);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Each 2 × 2 block has two white and two black pixels, a mean of 127.5, so 127 and 128
            // both pass.
            EXPECT_NEAR(static_cast<int>(at(half.view(), x, y) >> 8 & 0xFF), 128, 1);
        }
    }
}

TEST(FrameScaleTest, FastTakesThePixelUnderEachCentre) {
    const Picture ramp(4, 4, [](int x, int y) { return static_cast<std::uint32_t>(x * 16 + y); });
    FrameStorage storage(2, 2);
    BgrxScaler scaler;
    scaler.scale(ramp.image(), storage.view(), {0, 0, 2, 2}, ScaleFilter::Fast);
    // Output pixel 0 has its centre at 0.5 × 2 = 1 in the source and takes pixel 1; output pixel 1
    // has it at 1.5 × 2 = 3 and takes pixel 3.
    EXPECT_EQ(at(storage.view(), 0, 0), 1u * 16 + 1);
    EXPECT_EQ(at(storage.view(), 1, 1), 3u * 16 + 3);
}

TEST(FrameScaleTest, ChangedSizesAndFiltersRebuildTheTables) {
    const Picture grey(16, 16, [](int, int) { return 0x404040u; });
    const Picture white(12, 6, [](int, int) { return 0xFFFFFFu; });
    FrameStorage storage(8, 8);
    // One scaler serves all three calls: tables kept from an earlier size or filter would read or
    // write the wrong pixels.
    BgrxScaler scaler;
    scaler.scale(grey.image(), storage.view(), {0, 0, 8, 8}, ScaleFilter::Smooth);
    scaler.scale(white.image(), storage.view(), {0, 0, 8, 4}, ScaleFilter::Smooth);
    EXPECT_EQ(at(storage.view(), 7, 3), 0xFFFFFFu);
    // The second call wrote only rows 0 to 3, so row 4 keeps the grey of the first.
    EXPECT_EQ(at(storage.view(), 7, 4), 0x404040u);
    scaler.scale(grey.image(), storage.view(), {0, 0, 3, 8}, ScaleFilter::Fast);
    EXPECT_EQ(at(storage.view(), 2, 0), 0x404040u);
}

TEST(FrameScaleTest, DestinationOutsideTheFrameWritesNothing) {
    const Picture white(4, 4, [](int, int) { return 0xFFFFFFu; });
    FrameStorage storage(4, 4);
    BgrxScaler scaler;
    // A destination that lies only partly inside is refused whole, where copyBgrx clips: pixels
    // (2, 2) to (3, 3) would fit but stay 0.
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
