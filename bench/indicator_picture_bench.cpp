// The recording indicator's picture at IslandScale 125 (80 × 37 pixels at UI
// scale 1, 120 × 56 at 150 %). No other program draws this picture, so there
// is no peer to compare with: the run prints the time per picture and the
// share of a core it costs, since the picture is only redrawn when something
// visible changes: at most every 16 ms during the 470 ms state animation and
// 10 times a second while the bars move.
#include <benchmark/benchmark.h>

#include <cstdio>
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

void BM_Indicator125(benchmark::State& state) {
    renderAt(state, 1.0);
}
void BM_Indicator125At150(benchmark::State& state) {
    renderAt(state, 1.5);
}

BENCHMARK(BM_Indicator125);
BENCHMARK(BM_Indicator125At150);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    zelk::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime per picture and the share of a core it costs:\n");
    for (const char* name : {"BM_Indicator125", "BM_Indicator125At150"}) {
        const double ours = reporter.timeOf(name);
        if (ours > 0) {
            // 62.5 pictures a second while the state animation runs, 10 while
            // the bars move.
            std::printf(
                "  %-22s %.1f us per picture: %.3f %% of a core while animating, %.4f %% "
                "with moving bars\n",
                name, ours * 1e6, ours * 62.5 * 100, ours * 10 * 100);
        }
    }
    benchmark::Shutdown();
    return 0;
}
