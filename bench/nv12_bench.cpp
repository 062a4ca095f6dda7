// Capture to NV12 at 1080p, from the 32-bit pixels the screen capture
// delivers, beside libyuv doing the same job from the same frames, one thread
// each:
//   1080p preset: toNv12 of the 32-bit frame       vs ARGBToNV12
//   720p preset:  the capture's frame made on demand, scaled (area average)
//                 and converted two rows at a time  vs ARGBScale (box filter,
//                 the area average) + ARGBToNV12
// and against memcpy of the same bytes (every input byte read, every output
// byte written), the floor any conversion pays. Each runs warm (one frame
// that stays in the cache) and cold (a ring of distinct frames twice the size
// of the last-level cache, read from sysfs), as a recording reads the image
// the capture has just written. libyuv rounds differently (its own
// coefficients, averaged chroma), so only the speed is compared; our outputs
// are first checked against the reference.
//
// Targets, on cold input: ours ≥ 1.25× as fast as libyuv, and at most 1.3×
// the time of the memcpy. The run exits 1 when one is missed.
#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 4;
constexpr zelk::OutputSize kScaled{1280, 720};

// Distinct screen-like frames: flat areas, gradients and noise, shifted per
// frame.
struct Screens {
    std::vector<std::vector<std::uint8_t>> frames;

    explicit Screens(int count) {
        std::mt19937 random(42);
        for (int n = 0; n < count; ++n) {
            std::vector<std::uint8_t> bytes(kFrameBytes);
            for (std::int32_t y = 0; y < kHeight; ++y) {
                std::uint8_t* row = bytes.data() + std::size_t{kWidth} * 4 * y;
                for (std::int32_t x = 0; x < kWidth; ++x) {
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
};

const Screens& screens() {
    static const Screens instance(zelk::bench::coldRingFrames(kFrameBytes));
    return instance;
}

// Warm: always the first frame; cold: the next frame of the ring each time.
std::int64_t frameIndex(bool cold, std::int64_t iteration) {
    return cold ? iteration : 0;
}

zelk::FrameBuffer bgrxFrame(const std::uint8_t* bits) {
    return {const_cast<std::uint8_t*>(bits), kWidth, kHeight, kWidth * 4,
            zelk::PixelLayout::Bgrx32};
}

void zelkUnscaled(benchmark::State& state, bool cold) {
    std::vector<std::uint8_t> output(zelk::nv12FrameBytes(kWidth, kHeight));
    std::vector<std::uint8_t> expected(output.size());
    zelk::toNv12BgrxReference(screens().at(0), kWidth * 4, expected.data(), kWidth, kHeight);
    zelk::toNv12(bgrxFrame(screens().at(0)), output.data());
    if (output != expected) {
        state.SkipWithError("output differs from the reference");
        return;
    }
    std::int64_t n = 0;
    for (auto _ : state) {
        zelk::toNv12(bgrxFrame(screens().at(frameIndex(cold, n++))), output.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

void libyuvUnscaled(benchmark::State& state, bool cold) {
    std::vector<std::uint8_t> output(zelk::nv12FrameBytes(kWidth, kHeight));
    std::uint8_t* luma = output.data();
    std::uint8_t* chroma = luma + std::size_t{kWidth} * kHeight;
    std::int64_t n = 0;
    for (auto _ : state) {
        libyuv::ARGBToNV12(screens().at(frameIndex(cold, n++)), kWidth * 4, luma, kWidth, chroma,
                           kWidth, kWidth, kHeight);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

// What the recording does for a 720p frame of a 1080p screen: the capture
// hands its image over, the NV12 conversion makes the frame two rows at a
// time.
void zelkScaled(benchmark::State& state, bool cold) {
    zelk::ComposedFrame composed(kScaled);
    const zelk::Placement dest{0, 0, kScaled.width, kScaled.height};
    std::vector<std::uint8_t> output(zelk::nv12FrameBytes(kScaled.width, kScaled.height));
    {
        // The same bytes as scaling into a 24-bit frame and converting that.
        zelk::FrameStorage storage(kScaled.width, kScaled.height);
        zelk::BgrxScaler scaler;
        scaler.scale({screens().at(0), kWidth, kHeight, kWidth * 4}, storage.view(), dest,
                     zelk::ScaleFilter::Smooth);
        std::vector<std::uint8_t> expected(output.size());
        zelk::toNv12Reference(storage.view().bits, storage.view().stride, expected.data(),
                              kScaled.width, kScaled.height);
        composed.setPicture({screens().at(0), kWidth, kHeight, kWidth * 4}, dest,
                            zelk::ScaleFilter::Smooth);
        zelk::toNv12(composed.frame(), output.data());
        if (output != expected) {
            state.SkipWithError("output differs from the reference");
            return;
        }
    }
    std::int64_t n = 0;
    for (auto _ : state) {
        composed.setPicture({screens().at(frameIndex(cold, n++)), kWidth, kHeight, kWidth * 4},
                            dest, zelk::ScaleFilter::Smooth);
        zelk::toNv12(composed.frame(), output.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

void libyuvScaled(benchmark::State& state, bool cold) {
    std::vector<std::uint8_t> scaled(std::size_t{kScaled.width} * kScaled.height * 4);
    std::vector<std::uint8_t> output(zelk::nv12FrameBytes(kScaled.width, kScaled.height));
    std::uint8_t* luma = output.data();
    std::uint8_t* chroma = luma + std::size_t{kScaled.width} * kScaled.height;
    std::int64_t n = 0;
    for (auto _ : state) {
        libyuv::ARGBScale(screens().at(frameIndex(cold, n++)), kWidth * 4, kWidth, kHeight,
                          scaled.data(), kScaled.width * 4, kScaled.width, kScaled.height,
                          libyuv::kFilterBox);
        libyuv::ARGBToNV12(scaled.data(), kScaled.width * 4, luma, kScaled.width, chroma,
                           kScaled.width, kScaled.width, kScaled.height);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

// Every byte of the 32-bit frame read once and the NV12 frame's bytes
// written: copies into an output of the NV12 size until the input is used up.
void memcpyTraffic(benchmark::State& state, bool cold, std::size_t outBytes) {
    std::vector<std::uint8_t> output(outBytes);
    std::int64_t n = 0;
    for (auto _ : state) {
        const std::uint8_t* in = screens().at(frameIndex(cold, n++));
        for (std::size_t done = 0; done < kFrameBytes; done += outBytes) {
            std::memcpy(output.data(), in + done, std::min(outBytes, kFrameBytes - done));
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

const std::size_t kNv12Bytes = zelk::nv12FrameBytes(kWidth, kHeight);
const std::size_t kScaledNv12Bytes = zelk::nv12FrameBytes(kScaled.width, kScaled.height);

struct Pair {
    const char* ours;
    const char* libyuv;
    const char* memcpy;
};

const Pair kPairs[] = {
    {"zelk/toNv12/1080p/cold", "libyuv/ARGBToNV12/1080p/cold", "memcpy/8.3MB-to-3.1MB/cold"},
    {"zelk/scaled-toNv12/720p/cold", "libyuv/ARGBScale-box+ARGBToNV12/720p/cold",
     "memcpy/8.3MB-to-1.4MB/cold"},
    {"zelk/toNv12/1080p/warm", "libyuv/ARGBToNV12/1080p/warm", "memcpy/8.3MB-to-3.1MB/warm"},
    {"zelk/scaled-toNv12/720p/warm", "libyuv/ARGBScale-box+ARGBToNV12/720p/warm",
     "memcpy/8.3MB-to-1.4MB/warm"},
};

void registerAll() {
    for (const bool cold : {true, false}) {
        const std::string temperature = cold ? "/cold" : "/warm";
        const auto add = [&](const std::string& name, auto body) {
            benchmark::RegisterBenchmark((name + temperature).c_str(), body)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(1.0)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true);
        };
        add("memcpy/8.3MB-to-3.1MB",
            [cold](benchmark::State& s) { memcpyTraffic(s, cold, kNv12Bytes); });
        add("libyuv/ARGBToNV12/1080p", [cold](benchmark::State& s) { libyuvUnscaled(s, cold); });
        add("zelk/toNv12/1080p", [cold](benchmark::State& s) { zelkUnscaled(s, cold); });
        add("memcpy/8.3MB-to-1.4MB",
            [cold](benchmark::State& s) { memcpyTraffic(s, cold, kScaledNv12Bytes); });
        add("libyuv/ARGBScale-box+ARGBToNV12/720p",
            [cold](benchmark::State& s) { libyuvScaled(s, cold); });
        add("zelk/scaled-toNv12/720p", [cold](benchmark::State& s) { zelkScaled(s, cold); });
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::printf("cold ring: %d frames of %.1f MB (last-level cache %.0f MB)\n",
                static_cast<int>(screens().frames.size()), kFrameBytes / 1e6,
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
    for (const Pair& pair : kPairs) {
        const double ours = reporter.timeOf(pair.ours);
        const double theirs = reporter.timeOf(pair.libyuv);
        const double floor = reporter.timeOf(pair.memcpy);
        if (ours <= 0 || theirs <= 0 || floor <= 0) {
            std::printf("  %-30s did not run\n", pair.ours);
            met = met && std::string(pair.ours).find("/cold") == std::string::npos;
            continue;
        }
        const bool cold = std::string(pair.ours).find("/cold") != std::string::npos;
        const bool fast = theirs / ours >= 1.25;
        const bool near = ours / floor <= 1.3;
        std::printf(
            "  %-30s %7.1f us: %.2fx as fast as libyuv (%.1f us), %.2fx the memcpy (%.1f us)%s\n",
            pair.ours, ours * 1e6, theirs / ours, theirs * 1e6, ours / floor, floor * 1e6,
            cold ? (fast && near ? "  [targets met]" : "  [TARGET MISSED]") : "");
        if (cold) {
            met = met && fast && near;
        }
    }
    std::printf("targets on cold input: >= 1.25x libyuv and <= 1.3x memcpy: %s\n",
                met ? "met" : "MISSED");
    benchmark::Shutdown();
    return met ? 0 : 1;
}
