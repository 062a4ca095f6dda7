// The recording indicator's picture at IslandScale 125 (80 × 37 pixels at UI
// scale 1, 120 × 56 at 150 %) beside a memset of the same buffer, in the same
// run. The picture is only redrawn when something visible changes: at most
// every 16 ms during the 470 ms state animation and 10 times a second while
// the bars move; the share of a core both cost is printed after the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_ratio.h"
#include "overlays/indicator_picture.h"
#include "overlays/indicator_placement.h"

namespace {

zelk::IndicatorLook recordingLook(double uiScale) {
    const zelk::PixelSize size = zelk::indicatorSize(125, uiScale);
    zelk::IndicatorLook look;
    look.width = size.width;
    look.height = size.height;
    look.mode = zelk::IndicatorMode::Recording;
    look.progress = 0.8;  // growing, with the bars fading in: every layer drawn
    look.barPhase = 3;
    look.alphaPercent = 95;
    return look;
}

void renderAt(benchmark::State& state, double uiScale) {
    const zelk::IndicatorLook look = recordingLook(uiScale);
    std::vector<std::uint8_t> pixels(std::size_t(look.width) * look.height * 4);
    std::int32_t phase = 0;
    for (auto _ : state) {
        zelk::IndicatorLook frame = look;
        frame.barPhase = phase++ & 7;
        zelk::renderIndicator(frame, pixels.data(), look.width * 4);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

void memsetAt(benchmark::State& state, double uiScale) {
    const zelk::IndicatorLook look = recordingLook(uiScale);
    std::vector<std::uint8_t> pixels(std::size_t(look.width) * look.height * 4);
    int value = 0;
    for (auto _ : state) {
        std::memset(pixels.data(), value++ & 0xFF, pixels.size());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

void BM_Indicator125(benchmark::State& state) {
    renderAt(state, 1.0);
}
void BM_Memset125(benchmark::State& state) {
    memsetAt(state, 1.0);
}
void BM_Indicator125At150(benchmark::State& state) {
    renderAt(state, 1.5);
}
void BM_Memset125At150(benchmark::State& state) {
    memsetAt(state, 1.5);
}

BENCHMARK(BM_Indicator125);
BENCHMARK(BM_Memset125);
BENCHMARK(BM_Indicator125At150);
BENCHMARK(BM_Memset125At150);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    zelk::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime per frame against a memset of the same buffer (lower is better):\n");
    const char* pairs[][2] = {{"BM_Indicator125", "BM_Memset125"},
                              {"BM_Indicator125At150", "BM_Memset125At150"}};
    for (const auto& pair : pairs) {
        const double ours = reporter.timeOf(pair[0]);
        const double memset = reporter.timeOf(pair[1]);
        if (ours > 0 && memset > 0) {
            std::printf("  %-22s %.1fx the memset (%.1f us per frame)\n", pair[0], ours / memset,
                        ours * 1e6);
            // 62.5 frames a second while the state animation runs, 10 while
            // the bars move.
            std::printf("  %-22s %.3f %% of a core while animating, %.4f %% with moving bars\n", "",
                        ours * 62.5 * 100, ours * 10 * 100);
        }
    }
    benchmark::Shutdown();
    return 0;
}
