#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base/frame_buffer.h"
#include "encoders/nv12.h"

namespace zelk {
namespace {

struct Bgr {
    std::uint8_t b, g, r;
};

// A frame in exactly as many bytes as its rows need, so that AddressSanitizer
// sees a read past the last pixel.
struct TestFrame {
    std::int32_t width;
    std::int32_t height;
    std::int32_t stride;
    std::vector<std::uint8_t> bytes;

    TestFrame(std::int32_t w, std::int32_t h, std::int32_t s)
        : width(w), height(h), stride(s), bytes(static_cast<std::size_t>(s) * (h - 1) + 3 * w) {}

    void set(std::int32_t x, std::int32_t y, Bgr colour) {
        std::uint8_t* p = bytes.data() + static_cast<std::size_t>(y) * stride + 3 * x;
        p[0] = colour.b;
        p[1] = colour.g;
        p[2] = colour.r;
    }
    void fill(Bgr colour) {
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                set(x, y, colour);
            }
        }
    }
    FrameBuffer view() { return {bytes.data(), width, height, stride}; }
};

// Uniform bytes, or only 0 and 255 where the sums are largest: the values
// where a saturating vector multiply would first go wrong.
void fillRandom(TestFrame& frame, std::uint32_t seed, bool extremes) {
    std::mt19937 random(seed);
    for (auto& byte : frame.bytes) {
        const auto value = static_cast<std::uint8_t>(random());
        byte = extremes ? (value & 1 ? 255 : 0) : value;
    }
}

// Output with guard bytes after the frame: nothing may be written there.
constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;

std::vector<std::uint8_t> makeOutput(std::int32_t width, std::int32_t height) {
    return std::vector<std::uint8_t>(nv12FrameBytes(width, height) + kGuard, kGuardByte);
}

void expectGuardIntact(const std::vector<std::uint8_t>& output) {
    for (std::size_t i = output.size() - kGuard; i < output.size(); ++i) {
        ASSERT_EQ(output[i], kGuardByte) << "written past the frame at " << i;
    }
}

std::vector<std::uint8_t> reference(TestFrame& frame) {
    auto output = makeOutput(frame.width, frame.height);
    toNv12Reference(frame.bytes.data(), frame.stride, output.data(), frame.width, frame.height);
    return output;
}

std::string describeMismatch(const std::vector<std::uint8_t>& expected,
                             const std::vector<std::uint8_t>& actual, std::int32_t width,
                             std::int32_t height) {
    const std::size_t lumaBytes = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            const bool luma = i < lumaBytes;
            const std::size_t offset = luma ? i : i - lumaBytes;
            return std::string(luma ? "luma" : "chroma") + " row " +
                   std::to_string(offset / width) + " byte " + std::to_string(offset % width) +
                   ": expected " + std::to_string(expected[i]) + ", got " +
                   std::to_string(actual[i]);
        }
    }
    return "identical";
}

TEST(Nv12Reference, KnownColours) {
    // BT.601 limited range: the textbook values of the primaries.
    struct Case {
        const char* name;
        Bgr colour;
        std::uint8_t y, u, v;
    };
    const Case cases[] = {
        {"white", {255, 255, 255}, 235, 128, 128}, {"black", {0, 0, 0}, 16, 128, 128},
        {"red", {0, 0, 255}, 82, 90, 240},         {"green", {0, 255, 0}, 144, 54, 34},
        {"blue", {255, 0, 0}, 41, 240, 110},       {"grey", {128, 128, 128}, 126, 128, 128},
    };
    for (const Case& c : cases) {
        TestFrame frame(4, 2, frameStride(4));
        frame.fill(c.colour);
        const auto output = reference(frame);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(output[i], c.y) << c.name;
        }
        for (int i = 8; i < 12; i += 2) {
            EXPECT_EQ(output[i], c.u) << c.name;
            EXPECT_EQ(output[i + 1], c.v) << c.name;
        }
        expectGuardIntact(output);
    }
}

TEST(Nv12Reference, ChromaAveragesTheFourPixelsOfABlock) {
    // Left block: one red pixel among three black; right block all black.
    TestFrame frame(4, 2, frameStride(4));
    frame.fill({0, 0, 0});
    frame.set(1, 1, {0, 0, 255});
    const auto output = reference(frame);
    EXPECT_EQ(output[5], 82);  // luma of row 1, column 1
    // (−38 × 255 + 131 584) >> 10 and (112 × 255 + 131 584) >> 10.
    EXPECT_EQ(output[8], 119);
    EXPECT_EQ(output[9], 156);
    EXPECT_EQ(output[10], 128);
    EXPECT_EQ(output[11], 128);
}

// The same pixels as 32-bit BGRX, as the screen delivers them: the fourth
// byte random (the conversion must ignore it), each row as much longer than
// 4 × width as the 24-bit row is longer than 3 × width, and again exactly as
// many bytes as the rows need.
std::vector<std::uint8_t> asBgrx(const TestFrame& frame, std::int32_t& stride) {
    stride = 4 * frame.width + (frame.stride - 3 * frame.width);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * (frame.height - 1) +
                                    4 * static_cast<std::size_t>(frame.width));
    std::mt19937 random(static_cast<std::uint32_t>(frame.width * 31 + frame.height));
    for (std::int32_t y = 0; y < frame.height; ++y) {
        for (std::int32_t x = 0; x < frame.width; ++x) {
            const std::uint8_t* in =
                frame.bytes.data() + static_cast<std::size_t>(y) * frame.stride + 3 * x;
            std::uint8_t* out = bytes.data() + static_cast<std::size_t>(y) * stride + 4 * x;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = static_cast<std::uint8_t>(random());
        }
    }
    return bytes;
}

// Every path from 24-bit frames and from the same pixels in 32 bits: both
// must give the bytes of the 24-bit reference.
class Nv12PathTest : public ::testing::TestWithParam<std::tuple<zelk::Nv12Path, PixelLayout>> {
protected:
    void SetUp() override {
        if (!cpuRuns(path())) {
            GTEST_SKIP() << "this processor lacks the instructions of the path";
        }
    }

    Nv12Path path() const { return std::get<0>(GetParam()); }

    std::vector<std::uint8_t> convert(TestFrame& frame) {
        auto output = makeOutput(frame.width, frame.height);
        if (std::get<1>(GetParam()) == PixelLayout::Bgrx32) {
            std::int32_t stride = 0;
            const std::vector<std::uint8_t> bgrx = asBgrx(frame, stride);
            toNv12BgrxWithPath(path(), bgrx.data(), stride, output.data(), frame.width,
                               frame.height);
        } else {
            toNv12WithPath(path(), frame.bytes.data(), frame.stride, output.data(), frame.width,
                           frame.height);
        }
        return output;
    }
};

TEST_P(Nv12PathTest, WhiteAndBlackFrames) {
    struct Case {
        Bgr colour;
        std::uint8_t y;
    };
    for (const Case c : {Case{{255, 255, 255}, 235}, Case{{0, 0, 0}, 16}}) {
        TestFrame frame(96, 6, frameStride(96));
        frame.fill(c.colour);
        const auto output = convert(frame);
        const std::size_t lumaBytes = 96 * 6;
        for (std::size_t i = 0; i < lumaBytes; ++i) {
            ASSERT_EQ(output[i], c.y) << "luma byte " << i;
        }
        for (std::size_t i = lumaBytes; i < nv12FrameBytes(96, 6); ++i) {
            ASSERT_EQ(output[i], 128) << "chroma byte " << i - lumaBytes;
        }
        expectGuardIntact(output);
    }
}

TEST_P(Nv12PathTest, CornersOfTheColourCubeMatchTheReference) {
    // The eight colours with every channel at 0 or 255 give the largest and
    // smallest chroma sums a block can have (pure blue and yellow for U, red
    // and cyan for V), so the intermediate sums are at their limits. Each
    // frame is one colour in one half and its opposite in the other, so the
    // blocks on the seam mix them too.
    for (std::uint32_t corner = 0; corner < 8; ++corner) {
        const auto level = [corner](std::uint32_t bit) -> std::uint8_t {
            return corner & bit ? 255 : 0;
        };
        const Bgr colour{level(1), level(2), level(4)};
        const Bgr opposite{static_cast<std::uint8_t>(255 - colour.b),
                           static_cast<std::uint8_t>(255 - colour.g),
                           static_cast<std::uint8_t>(255 - colour.r)};
        TestFrame frame(98, 6, frameStride(98));
        for (std::int32_t y = 0; y < frame.height; ++y) {
            for (std::int32_t x = 0; x < frame.width; ++x) {
                frame.set(x, y, x < 49 ? colour : opposite);
            }
        }
        const auto expected = reference(frame);
        const auto actual = convert(frame);
        ASSERT_EQ(expected, actual)
            << "corner " << corner << ": "
            << describeMismatch(expected, actual, frame.width, frame.height);
    }
}

TEST_P(Nv12PathTest, RandomFramesMatchTheReference) {
    // Widths around the 16- and 32-pixel steps of the vector paths, so that
    // every mix of vector steps and scalar remainder runs (and the first and
    // last step of a row, which load differently); the 1920 × 1080 frame is
    // the one recordings use most.
    struct Size {
        std::int32_t width, height;
    };
    const Size sizes[] = {{2, 2},   {6, 4},   {14, 2},    {16, 2},     {18, 4},
                          {30, 2},  {32, 2},  {34, 6},    {48, 2},     {62, 4},
                          {64, 2},  {66, 2},  {96, 2},    {98, 10},    {128, 4},
                          {130, 2}, {318, 8}, {640, 360}, {1280, 720}, {1920, 1080}};
    std::uint32_t seed = 1;
    for (const Size size : sizes) {
        for (const bool extremes : {false, true}) {
            TestFrame frame(size.width, size.height, frameStride(size.width));
            fillRandom(frame, seed++, extremes);
            const auto expected = reference(frame);
            const auto actual = convert(frame);
            ASSERT_EQ(expected, actual)
                << size.width << " × " << size.height << (extremes ? " (0/255)" : "") << ": "
                << describeMismatch(expected, actual, size.width, size.height);
        }
    }
}

TEST_P(Nv12PathTest, OddStridesMatchTheReference) {
    // Rows that do not start on a multiple of 4 (or even 2) bytes: the vector
    // loads are unaligned and the stride is taken as given.
    struct Case {
        std::int32_t width, height, stride;
    };
    const Case cases[] = {{2, 2, 7},    {16, 4, 49},  {32, 2, 97},
                          {34, 4, 103}, {66, 6, 201}, {100, 4, 333}};
    std::uint32_t seed = 100;
    for (const Case c : cases) {
        TestFrame frame(c.width, c.height, c.stride);
        fillRandom(frame, seed++, false);
        const auto expected = reference(frame);
        const auto actual = convert(frame);
        ASSERT_EQ(expected, actual)
            << c.width << " × " << c.height << " stride " << c.stride << ": "
            << describeMismatch(expected, actual, c.width, c.height);
    }
}

TEST_P(Nv12PathTest, OddSizesMatchTheReference) {
    // An odd last column or row belongs to no 2 × 2 block: it gets its luma
    // and no chroma, as in the reference, whatever the vector steps did
    // before it. Some with strides that are not a multiple of 4 as well.
    struct Case {
        std::int32_t width, height, stride;
    };
    const Case cases[] = {{1, 1, 3},         {3, 1, 9},    {1, 3, 5},     {3, 3, 11},
                          {17, 5, 51},       {33, 3, 100}, {35, 7, 105},  {63, 2, 189},
                          {65, 5, 197},      {97, 9, 291}, {129, 3, 389}, {641, 361, 1923},
                          {1919, 1079, 5757}};
    std::uint32_t seed = 200;
    for (const Case c : cases) {
        for (const bool extremes : {false, true}) {
            TestFrame frame(c.width, c.height, c.stride);
            fillRandom(frame, seed++, extremes);
            const auto expected = reference(frame);
            const auto actual = convert(frame);
            ASSERT_EQ(expected, actual) << c.width << " × " << c.height << " stride " << c.stride
                                        << (extremes ? " (0/255)" : "") << ": "
                                        << describeMismatch(expected, actual, c.width, c.height);
            expectGuardIntact(actual);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Nv12PathTest,
    ::testing::Combine(::testing::Values(zelk::Nv12Path::Scalar, zelk::Nv12Path::Ssse3,
                                         zelk::Nv12Path::Avx2),
                       ::testing::Values(PixelLayout::Bgr24, PixelLayout::Bgrx32)),
    [](const ::testing::TestParamInfo<std::tuple<zelk::Nv12Path, PixelLayout>>& info) {
        const char* layout = std::get<1>(info.param) == PixelLayout::Bgrx32 ? "Bgrx" : "Bgr";
        switch (std::get<0>(info.param)) {
            case zelk::Nv12Path::Scalar:
                return std::string("Scalar") + layout;
            case zelk::Nv12Path::Ssse3:
                return std::string("Ssse3") + layout;
            case zelk::Nv12Path::Avx2:
                return std::string("Avx2") + layout;
        }
        return std::string("Unknown");
    });

TEST(Nv12, FrameBufferAndPlainPointerFormsGiveTheReference) {
    // The forms the MP4 writer calls: the best path the processor has.
    for (const std::int32_t width : {2, 34, 1280}) {
        const std::int32_t height = 4;
        TestFrame frame(width, height, frameStride(width));
        fillRandom(frame, 7u + width, false);
        const auto expected = reference(frame);

        auto fromPointer = makeOutput(width, height);
        toNv12(frame.bytes.data(), fromPointer.data(), width, height);
        EXPECT_EQ(expected, fromPointer) << width;

        TestFrame odd(width, height, 3 * width + 1);
        for (std::int32_t y = 0; y < height; ++y) {
            std::copy_n(frame.bytes.data() + static_cast<std::size_t>(y) * frame.stride, 3 * width,
                        odd.bytes.data() + static_cast<std::size_t>(y) * odd.stride);
        }
        auto fromView = makeOutput(width, height);
        toNv12(odd.view(), fromView.data());
        EXPECT_EQ(expected, fromView) << width << " with stride " << odd.stride;

        std::int32_t stride = 0;
        std::vector<std::uint8_t> bgrx = asBgrx(frame, stride);
        auto fromBgrx = makeOutput(width, height);
        toNv12(FrameBuffer{bgrx.data(), width, height, stride, PixelLayout::Bgrx32},
               fromBgrx.data());
        EXPECT_EQ(expected, fromBgrx) << width << " from 32-bit pixels";
    }
}

TEST(Nv12, RowPairsOfMadePicturesMatchTheReference) {
    // The form a picture made two rows at a time is converted with: each pair
    // of 32-bit rows on its own, odd widths with their last column's luma.
    std::uint32_t seed = 300;
    for (const Nv12Path path : {Nv12Path::Scalar, Nv12Path::Ssse3, Nv12Path::Avx2}) {
        if (!cpuRuns(path)) {
            continue;
        }
        for (const std::int32_t width : {1, 2, 15, 16, 34, 63, 64, 1280, 1281}) {
            for (const bool extremes : {false, true}) {
                TestFrame frame(width, 2, 3 * width + 5);
                fillRandom(frame, seed++, extremes);
                const auto expected = reference(frame);
                std::int32_t stride = 0;
                const std::vector<std::uint8_t> bgrx = asBgrx(frame, stride);
                auto actual = makeOutput(width, 2);
                toNv12BgrxRowPair(path, bgrx.data(), bgrx.data() + stride, actual.data(),
                                  actual.data() + width, actual.data() + 2 * width, width);
                ASSERT_EQ(expected, actual) << "path " << static_cast<int>(path) << ", width "
                                            << width << (extremes ? " (0/255)" : "") << ": "
                                            << describeMismatch(expected, actual, width, 2);
            }
        }
    }
}

TEST(Nv12, FrameBytes) {
    EXPECT_EQ(nv12FrameBytes(1920, 1080), 3110400u);
    EXPECT_EQ(nv12FrameBytes(2, 2), 6u);
}

}  // namespace
}  // namespace zelk
