// Capture to NV12 from the 32-bit pixels the screen capture delivers,
// beside libyuv doing the same job from the same frames, one thread each:
//   1080p preset of a 1080p screen: toNv12 of the 32-bit frame  vs ARGBToNV12
//   720p preset of a 1080p screen (3:2): the capture's frame made on demand,
//       scaled (area average) and converted two rows at a time
//                                    vs ARGBScale (box filter, the area
//                                       average) + ARGBToNV12
//   the same from a 1440p screen: 720p (2:1) and 1080p (4:3, the general
//       scaling pass), for information
// and against memcpy of the same bytes (every input byte read, every output
// byte written), the floor any conversion pays. Each runs warm (one frame
// that stays in the cache) and cold (a ring of distinct frames twice the size
// of the last-level cache, read from sysfs), as a recording reads the image
// the capture has just written. libyuv rounds differently (its own
// coefficients, averaged chroma), so only the speed is compared; our outputs
// are first checked against the reference.
//
// Targets, on cold input from the 1080p screen: ours ≥ 1.25× as fast as
// libyuv, and at most 1.3× the time of the memcpy. The run exits 1 when one
// is missed.
#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/frame_buffer.h"
#include "bench/bench_ratio.h"
#include "bench/cold_input.h"
#include "encoders/nv12.h"
#include "engine/capture/composed_frame.h"
#include "engine/capture/frame_scale.h"

namespace {

// Distinct screen-like frames of one size: flat areas, gradients and noise,
// shifted per frame.
struct Screens {
    std::int32_t width;
    std::int32_t height;
    std::vector<std::vector<std::uint8_t>> frames;

    Screens(std::int32_t w, std::int32_t h) : width(w), height(h) {
        const std::size_t frameBytes = std::size_t{4} * w * h;
        const int count = zelk::bench::coldRingFrames(frameBytes);
        std::mt19937 random(42);
        for (int n = 0; n < count; ++n) {
            std::vector<std::uint8_t> bytes(frameBytes);
            for (std::int32_t y = 0; y < height; ++y) {
                std::uint8_t* row = bytes.data() + std::size_t{4} * width * y;
                for (std::int32_t x = 0; x < width; ++x) {
                    const bool noisy = ((x + n * 8) / 64 + y / 64) % 3 == 0;
                    row[4 * x] = noisy ? static_cast<std::uint8_t>(random()) : (x + n) & 0xFF;
                    row[4 * x + 1] = noisy ? static_cast<std::uint8_t>(random()) : y & 0xFF;
                    row[4 * x + 2] = noisy ? static_cast<std::uint8_t>(random()) : (x + y) & 0xFF;
                    row[4 * x + 3] = 0xFF;
                }
            }
            frames.push_back(std::move(bytes));
        }
    }
    const std::uint8_t* at(std::int64_t n) const { return frames[n % frames.size()].data(); }
    std::size_t frameBytes() const { return std::size_t{4} * width * height; }
    zelk::BgrxImage image(std::int64_t n) const { return {at(n), width, height, width * 4}; }
};

const Screens& screens1080() {
    static const Screens instance(1920, 1080);
    return instance;
}

const Screens& screens1440() {
    static const Screens instance(2560, 1440);
    return instance;
}

// Warm: always the first frame; cold: the next frame of the ring each time.
std::int64_t frameIndex(bool cold, std::int64_t iteration) {
    return cold ? iteration : 0;
}

zelk::FrameBuffer bgrxFrame(const Screens& screens, std::int64_t n) {
    return {const_cast<std::uint8_t*>(screens.at(n)), screens.width, screens.height,
            screens.width * 4, zelk::PixelLayout::Bgrx32};
}

void zelkUnscaled(benchmark::State& state, const Screens& screens, bool cold) {
    const std::int32_t width = screens.width;
    const std::int32_t height = screens.height;
    std::vector<std::uint8_t> output(zelk::nv12FrameBytes(width, height));
    std::vector<std::uint8_t> expected(output.size());
    zelk::toNv12BgrxReference(screens.at(0), width * 4, expected.data(), width, height);
    zelk::toNv12(bgrxFrame(screens, 0), output.data());
    if (output != expected) {
        state.SkipWithError("output differs from the reference");
        return;
    }
    std::int64_t n = 0;
    for (auto _ : state) {
        zelk::toNv12(bgrxFrame(screens, frameIndex(cold, n++)), output.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

void libyuvUnscaled(benchmark::State& state, const Screens& screens, bool cold) {
    const std::int32_t width = screens.width;
    const std::int32_t height = screens.height;
    std::vector<std::uint8_t> output(zelk::nv12FrameBytes(width, height));
    std::uint8_t* luma = output.data();
    std::uint8_t* chroma = luma + std::size_t{1} * width * height;
    std::int64_t n = 0;
    for (auto _ : state) {
        libyuv::ARGBToNV12(screens.at(frameIndex(cold, n++)), width * 4, luma, width, chroma, width,
                           width, height);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

// What the recording does for a scaled frame: the capture hands its image
// over, the NV12 conversion makes the frame two rows at a time.
void zelkScaled(benchmark::State& state, const Screens& screens, zelk::OutputSize size, bool cold) {
    zelk::ComposedFrame composed(size);
    const zelk::Placement dest{0, 0, size.width, size.height};
    std::vector<std::uint8_t> output(zelk::nv12FrameBytes(size.width, size.height));
    {
        // The same bytes as the general scaling pass into a 24-bit frame and
        // the conversion of that.
        zelk::FrameStorage storage(size.width, size.height);
        zelk::BgrxScaler(std::nullopt)
            .scale(screens.image(0), storage.view(), dest, zelk::ScaleFilter::Smooth);
        std::vector<std::uint8_t> expected(output.size());
        zelk::toNv12Reference(storage.view().bits, storage.view().stride, expected.data(),
                              size.width, size.height);
        composed.setPicture(screens.image(0), dest, zelk::ScaleFilter::Smooth);
        zelk::toNv12(composed.frame(), output.data());
        if (output != expected) {
            state.SkipWithError("output differs from the reference");
            return;
        }
    }
    std::int64_t n = 0;
    for (auto _ : state) {
        composed.setPicture(screens.image(frameIndex(cold, n++)), dest, zelk::ScaleFilter::Smooth);
        zelk::toNv12(composed.frame(), output.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

void libyuvScaled(benchmark::State& state, const Screens& screens, zelk::OutputSize size,
                  bool cold) {
    std::vector<std::uint8_t> scaled(std::size_t{4} * size.width * size.height);
    std::vector<std::uint8_t> output(zelk::nv12FrameBytes(size.width, size.height));
    std::uint8_t* luma = output.data();
    std::uint8_t* chroma = luma + std::size_t{1} * size.width * size.height;
    std::int64_t n = 0;
    for (auto _ : state) {
        libyuv::ARGBScale(screens.at(frameIndex(cold, n++)), screens.width * 4, screens.width,
                          screens.height, scaled.data(), size.width * 4, size.width, size.height,
                          libyuv::kFilterBox);
        libyuv::ARGBToNV12(scaled.data(), size.width * 4, luma, size.width, chroma, size.width,
                           size.width, size.height);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

// Every byte of the 32-bit frame read once and the NV12 frame's bytes
// written: copies into an output of the NV12 size until the input is used up.
void memcpyTraffic(benchmark::State& state, const Screens& screens, zelk::OutputSize size,
                   bool cold) {
    const std::size_t outBytes = zelk::nv12FrameBytes(size.width, size.height);
    const std::size_t inBytes = screens.frameBytes();
    std::vector<std::uint8_t> output(outBytes);
    std::int64_t n = 0;
    for (auto _ : state) {
        const std::uint8_t* in = screens.at(frameIndex(cold, n++));
        for (std::size_t done = 0; done < inBytes; done += outBytes) {
            std::memcpy(output.data(), in + done, std::min(outBytes, inBytes - done));
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

struct Pair {
    std::string ours;
    std::string libyuv;
    std::string memcpy;
    bool target;  // the issue's: from a 1080p screen
};

std::vector<Pair> registerAll() {
    struct Job {
        const char* screen;  // "1080p"
        const Screens& (*screens)();
        zelk::OutputSize size;
        const char* preset;  // "720p"
        bool target;
    };
    const Job jobs[] = {{"1080p", screens1080, {1920, 1080}, "1080p", true},
                        {"1080p", screens1080, {1280, 720}, "720p", true},
                        {"1440p", screens1440, {1280, 720}, "720p", false},
                        {"1440p", screens1440, {1920, 1080}, "1080p", false}};
    std::vector<Pair> pairs;
    for (const bool cold : {true, false}) {
        const std::string temperature = cold ? "/cold" : "/warm";
        const auto add = [&](const std::string& name, auto body) {
            benchmark::RegisterBenchmark((name + temperature).c_str(), body)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(1.0)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
            return name + temperature;
        };
        for (const Job& job : jobs) {
            const auto screens = job.screens;
            const zelk::OutputSize size = job.size;
            const bool unscaled = size.width == screens().width;
            char traffic[64];
            std::snprintf(traffic, sizeof traffic, "memcpy/%.1fMB-to-%.1fMB",
                          screens().frameBytes() / 1e6,
                          zelk::nv12FrameBytes(size.width, size.height) / 1e6);
            const std::string from = std::string("/") + job.screen + "-to-" + job.preset;
            Pair pair;
            pair.target = job.target;
            pair.memcpy =
                add(traffic, [=](benchmark::State& s) { memcpyTraffic(s, screens(), size, cold); });
            if (unscaled) {
                pair.libyuv = add("libyuv/ARGBToNV12" + from,
                                  [=](benchmark::State& s) { libyuvUnscaled(s, screens(), cold); });
                pair.ours = add("zelk/toNv12" + from,
                                [=](benchmark::State& s) { zelkUnscaled(s, screens(), cold); });
            } else {
                pair.libyuv =
                    add("libyuv/ARGBScale-box+ARGBToNV12" + from,
                        [=](benchmark::State& s) { libyuvScaled(s, screens(), size, cold); });
                pair.ours = add("zelk/scaled-toNv12" + from,
                                [=](benchmark::State& s) { zelkScaled(s, screens(), size, cold); });
            }
            pairs.push_back(pair);
        }
    }
    return pairs;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Pair> pairs = registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::printf("cold rings of frames twice the last-level cache (%.0f MB)\n",
                zelk::bench::lastLevelCacheBytes() / 1048576.0);
    zelk::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double load[3] = {0, 0, 0};
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) {
            load[0] = load[1] = load[2] = 0;
        }
        std::fclose(file);
    }
    std::printf("\nload average %.2f %.2f %.2f; medians of 3 repetitions\n", load[0], load[1],
                load[2]);
    bool met = true;
    for (const Pair& pair : pairs) {
        const double ours = reporter.timeOf(pair.ours);
        const double theirs = reporter.timeOf(pair.libyuv);
        const double floor = reporter.timeOf(pair.memcpy);
        const bool cold = pair.ours.find("/cold") != std::string::npos;
        const bool target = cold && pair.target;
        if (ours <= 0 || theirs <= 0 || floor <= 0) {
            std::printf("  %-38s did not run\n", pair.ours.c_str());
            met = met && !target;
            continue;
        }
        const bool fast = theirs / ours >= 1.25;
        const bool near = ours / floor <= 1.3;
        std::printf(
            "  %-38s %7.1f us: %.2fx as fast as libyuv (%.1f us), %.2fx the memcpy (%.1f us)%s\n",
            pair.ours.c_str(), ours * 1e6, theirs / ours, theirs * 1e6, ours / floor, floor * 1e6,
            target ? (fast && near ? "  [targets met]" : "  [TARGET MISSED]") : "");
        if (target) {
            met = met && fast && near;
        }
    }
    std::printf(
        "targets on cold input from the 1080p screen: >= 1.25x libyuv and <= 1.3x "
        "memcpy: %s\n",
        met ? "met" : "MISSED");
    benchmark::Shutdown();
    return met ? 0 : 1;
}
