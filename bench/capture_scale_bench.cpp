// The X11 capture's scaling of a 1920 × 1080 screen (32-bit BGRX, as XShm
// delivers it) into the 1280 × 720 24-bit frame, beside libyuv doing the same
// job: ARGBScale (box filter for the smooth mode, no filter for eco mode) and
// ARGBToRGB24 to reach the frame's 24-bit layout. The unscaled copy is
// compared with ARGBToRGB24 alone. One thread each; the run ends with the
// speed ratios of each pair.
#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

#include <cstdio>
#include <random>
#include <vector>

#include "base/frame_buffer.h"
#include "bench/bench_ratio.h"
#include "engine/capture/frame_scale.h"

namespace {

constexpr std::int32_t kSourceWidth = 1920;
constexpr std::int32_t kSourceHeight = 1080;
constexpr std::int32_t kWidth = 1280;
constexpr std::int32_t kHeight = 720;

struct Screen {
    std::vector<std::uint8_t> bytes;
    zelk::BgrxImage image;

    Screen() : bytes(static_cast<std::size_t>(kSourceWidth) * kSourceHeight * 4) {
        // A desktop-like picture: flat windows, gradients and noisy photos.
        std::mt19937 random(7);
        for (std::int32_t y = 0; y < kSourceHeight; ++y) {
            std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * kSourceWidth * 4;
            for (std::int32_t x = 0; x < kSourceWidth; ++x) {
                const bool noisy = (x / 128 + y / 128) % 4 == 0;
                row[4 * x] = noisy ? static_cast<std::uint8_t>(random()) : x & 0xFF;
                row[4 * x + 1] = noisy ? static_cast<std::uint8_t>(random()) : y & 0xFF;
                row[4 * x + 2] = noisy ? static_cast<std::uint8_t>(random()) : 0xC0;
                row[4 * x + 3] = 0xFF;
            }
        }
        image = {bytes.data(), kSourceWidth, kSourceHeight, kSourceWidth * 4};
    }
};

const Screen& screen() {
    static const Screen instance;
    return instance;
}

void zelkScale(benchmark::State& state, zelk::ScaleFilter filter) {
    zelk::FrameStorage storage(kWidth, kHeight);
    const zelk::FrameBuffer frame = storage.view();
    zelk::BgrxScaler scaler;
    for (auto _ : state) {
        scaler.scale(screen().image, frame, {0, 0, kWidth, kHeight}, filter);
        benchmark::DoNotOptimize(frame.bits);
        benchmark::ClobberMemory();
    }
}

void libyuvScale(benchmark::State& state, libyuv::FilterMode filter) {
    zelk::FrameStorage storage(kWidth, kHeight);
    const zelk::FrameBuffer frame = storage.view();
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        libyuv::ARGBScale(screen().bytes.data(), kSourceWidth * 4, kSourceWidth, kSourceHeight,
                          scaled.data(), kWidth * 4, kWidth, kHeight, filter);
        libyuv::ARGBToRGB24(scaled.data(), kWidth * 4, frame.bits, frame.stride, kWidth, kHeight);
        benchmark::DoNotOptimize(frame.bits);
        benchmark::ClobberMemory();
    }
}

void zelkCopy(benchmark::State& state) {
    zelk::FrameStorage storage(kSourceWidth, kSourceHeight);
    const zelk::FrameBuffer frame = storage.view();
    for (auto _ : state) {
        zelk::copyBgrx(screen().image, frame, 0, 0);
        benchmark::DoNotOptimize(frame.bits);
        benchmark::ClobberMemory();
    }
}

void libyuvCopy(benchmark::State& state) {
    zelk::FrameStorage storage(kSourceWidth, kSourceHeight);
    const zelk::FrameBuffer frame = storage.view();
    for (auto _ : state) {
        libyuv::ARGBToRGB24(screen().bytes.data(), kSourceWidth * 4, frame.bits, frame.stride,
                            kSourceWidth, kSourceHeight);
        benchmark::DoNotOptimize(frame.bits);
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(zelkScale, smooth, zelk::ScaleFilter::Smooth)->Name("zelk/smooth");
BENCHMARK_CAPTURE(libyuvScale, box, libyuv::kFilterBox)->Name("libyuv/box+ARGBToRGB24");
BENCHMARK_CAPTURE(zelkScale, fast, zelk::ScaleFilter::Fast)->Name("zelk/fast");
BENCHMARK_CAPTURE(libyuvScale, none, libyuv::kFilterNone)->Name("libyuv/none+ARGBToRGB24");
BENCHMARK(zelkCopy)->Name("zelk/copy");
BENCHMARK(libyuvCopy)->Name("libyuv/ARGBToRGB24");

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
    for (const auto& pair : pairs) {
        const double ours = reporter.timeOf(pair[0]);
        const double theirs = reporter.timeOf(pair[1]);
        if (ours > 0 && theirs > 0) {
            std::printf("  %-12s vs %-26s %.2fx\n", pair[0], pair[1], theirs / ours);
        }
    }
    benchmark::Shutdown();
    return 0;
}
