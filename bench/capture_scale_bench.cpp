// The X11 capture's scaling of a 1920 × 1080 screen (32-bit BGRX, as XShm
// delivers it) into the 1280 × 720 24-bit frame, beside libyuv doing the same
// job: ARGBScale (box filter for the smooth mode, no filter for eco mode) and
// ARGBToRGB24 to reach the frame's 24-bit layout. The unscaled copy is
// compared with ARGBToRGB24 alone. One thread each, warm (one screen that
// stays in the cache) and cold (a ring of distinct screens twice the size of
// the last-level cache, as a recording reads the image the capture has just
// written); the run ends with the speed ratios of each pair.
#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/frame_buffer.h"
#include "bench/bench_ratio.h"
#include "bench/cold_input.h"
#include "engine/capture/frame_scale.h"

namespace {

// Both axes shrink by 1.5, so three source pixels fall on two output pixels and no picture edge is
// cut or padded.
constexpr std::int32_t kSourceWidth = 1920;
constexpr std::int32_t kSourceHeight = 1080;
constexpr std::int32_t kWidth = 1280;
constexpr std::int32_t kHeight = 720;

struct Screen {
    std::vector<std::uint8_t> bytes;
    zelk::BgrxImage image;

    explicit Screen(int n) : bytes(static_cast<std::size_t>(kSourceWidth) * kSourceHeight * 4) {
        // A desktop-like picture: flat windows, gradients and noisy photos.
        std::mt19937 random(7 + n);
        for (std::int32_t y = 0; y < kSourceHeight; ++y) {
            std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * kSourceWidth * 4;
            for (std::int32_t x = 0; x < kSourceWidth; ++x) {
                const bool noisy = ((x + 8 * n) / 128 + y / 128) % 4 == 0;
                row[4 * x] = noisy ? static_cast<std::uint8_t>(random()) : (x + n) & 0xFF;
                row[4 * x + 1] = noisy ? static_cast<std::uint8_t>(random()) : y & 0xFF;
                row[4 * x + 2] = noisy ? static_cast<std::uint8_t>(random()) : 0xC0;
                row[4 * x + 3] = 0xFF;
            }
        }
        image = {bytes.data(), kSourceWidth, kSourceHeight, kSourceWidth * 4};
    }
};

const std::vector<Screen>& ring() {
    static const std::vector<Screen> screens = [] {
        std::vector<Screen> made;
        const int count =
            zelk::bench::coldRingFrames(std::size_t{kSourceWidth} * kSourceHeight * 4);
        for (int n = 0; n < count; ++n) {
            made.emplace_back(n);
        }
        return made;
    }();
    return screens;
}

// Warm: always the first screen; cold: the next one of the ring each time.
const Screen& screen(bool cold, std::int64_t n) {
    return ring()[cold ? static_cast<std::size_t>(n) % ring().size() : 0];
}

void zelkScale(benchmark::State& state, zelk::ScaleFilter filter, bool cold) {
    zelk::FrameStorage storage(kWidth, kHeight);
    const zelk::FrameBuffer frame = storage.view();
    zelk::BgrxScaler scaler;
    std::int64_t n = 0;
    for (auto _ : state) {
        scaler.scale(screen(cold, n++).image, frame, {0, 0, kWidth, kHeight}, filter);
        benchmark::DoNotOptimize(frame.bits);
        benchmark::ClobberMemory();
    }
}

void libyuvScale(benchmark::State& state, libyuv::FilterMode filter, bool cold) {
    zelk::FrameStorage storage(kWidth, kHeight);
    const zelk::FrameBuffer frame = storage.view();
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(kWidth) * kHeight * 4);
    std::int64_t n = 0;
    for (auto _ : state) {
        libyuv::ARGBScale(screen(cold, n++).bytes.data(), kSourceWidth * 4, kSourceWidth,
                          kSourceHeight, scaled.data(), kWidth * 4, kWidth, kHeight, filter);
        libyuv::ARGBToRGB24(scaled.data(), kWidth * 4, frame.bits, frame.stride, kWidth, kHeight);
        benchmark::DoNotOptimize(frame.bits);
        benchmark::ClobberMemory();
    }
}

void zelkCopy(benchmark::State& state, bool cold) {
    zelk::FrameStorage storage(kSourceWidth, kSourceHeight);
    const zelk::FrameBuffer frame = storage.view();
    std::int64_t n = 0;
    for (auto _ : state) {
        zelk::copyBgrx(screen(cold, n++).image, frame, 0, 0);
        benchmark::DoNotOptimize(frame.bits);
        benchmark::ClobberMemory();
    }
}

void libyuvCopy(benchmark::State& state, bool cold) {
    zelk::FrameStorage storage(kSourceWidth, kSourceHeight);
    const zelk::FrameBuffer frame = storage.view();
    std::int64_t n = 0;
    for (auto _ : state) {
        libyuv::ARGBToRGB24(screen(cold, n++).bytes.data(), kSourceWidth * 4, frame.bits,
                            frame.stride, kSourceWidth, kSourceHeight);
        benchmark::DoNotOptimize(frame.bits);
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(zelkScale, smooth, zelk::ScaleFilter::Smooth, true)->Name("zelk/smooth/cold");
BENCHMARK_CAPTURE(libyuvScale, box, libyuv::kFilterBox, true)->Name("libyuv/box+ARGBToRGB24/cold");
BENCHMARK_CAPTURE(zelkScale, fast, zelk::ScaleFilter::Fast, true)->Name("zelk/fast/cold");
BENCHMARK_CAPTURE(libyuvScale, none, libyuv::kFilterNone, true)
    ->Name("libyuv/none+ARGBToRGB24/cold");
BENCHMARK_CAPTURE(zelkCopy, copy, true)->Name("zelk/copy/cold");
BENCHMARK_CAPTURE(libyuvCopy, copy, true)->Name("libyuv/ARGBToRGB24/cold");
BENCHMARK_CAPTURE(zelkScale, smooth, zelk::ScaleFilter::Smooth, false)->Name("zelk/smooth/warm");
BENCHMARK_CAPTURE(libyuvScale, box, libyuv::kFilterBox, false)->Name("libyuv/box+ARGBToRGB24/warm");
BENCHMARK_CAPTURE(zelkScale, fast, zelk::ScaleFilter::Fast, false)->Name("zelk/fast/warm");
BENCHMARK_CAPTURE(libyuvScale, none, libyuv::kFilterNone, false)
    ->Name("libyuv/none+ARGBToRGB24/warm");
BENCHMARK_CAPTURE(zelkCopy, copy, false)->Name("zelk/copy/warm");
BENCHMARK_CAPTURE(libyuvCopy, copy, false)->Name("libyuv/ARGBToRGB24/warm");

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    zelk::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nSpeed against libyuv (higher is faster), 1920x1080 -> 1280x720:\n");
    const char* pairs[][2] = {{"zelk/smooth", "libyuv/box+ARGBToRGB24"},
                              {"zelk/fast", "libyuv/none+ARGBToRGB24"},
                              {"zelk/copy", "libyuv/ARGBToRGB24"}};
    for (const char* temperature : {"/cold", "/warm"}) {
        for (const auto& pair : pairs) {
            const std::string ours = std::string(pair[0]) + temperature;
            const std::string theirs = std::string(pair[1]) + temperature;
            reporter.printRatio(ours, theirs, ("of " + theirs).c_str());
        }
    }
    benchmark::Shutdown();
    return 0;
}
