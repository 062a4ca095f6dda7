// toNv12 at 1920 × 1080 beside libyuv on the same frame, one thread each.
// Debian's libyuv has no RGB24ToNV12, so its side is RGB24ToI420 followed by
// MergeUVPlane, the two calls a program would make to get NV12 from it.
// libyuv rounds differently (its own coefficients), so only the speed is
// compared; our paths are first checked to give exactly the reference bytes.
// At the end the run prints each of our paths as a speed ratio against libyuv,
// and against the memory traffic itself: memcpy reading the same 6.2 MB of
// pixels and writing the 3.1 MB of the NV12 frame, the floor any conversion
// pays.
#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/frame_buffer.h"
#include "bench/bench_ratio.h"
#include "encoders/nv12.h"

namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;

struct Input {
    zelk::FrameStorage storage{kWidth, kHeight};
    zelk::FrameBuffer frame = storage.view();
    std::vector<std::uint8_t> expected;

    Input() {
        // A screen-like picture: flat areas, gradients and noise.
        std::mt19937 random(42);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            std::uint8_t* row = frame.row(y);
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const bool noisy = (x / 64 + y / 64) % 3 == 0;
                row[3 * x] = noisy ? static_cast<std::uint8_t>(random()) : x & 0xFF;
                row[3 * x + 1] = noisy ? static_cast<std::uint8_t>(random()) : y & 0xFF;
                row[3 * x + 2] = noisy ? static_cast<std::uint8_t>(random()) : (x + y) & 0xFF;
            }
        }
        expected.resize(zelk::nv12FrameBytes(kWidth, kHeight));
        zelk::toNv12Reference(frame.bits, frame.stride, expected.data(), kWidth, kHeight);
    }
};

const Input& input() {
    static const Input instance;
    return instance;
}

void zelkPath(benchmark::State& state, zelk::Nv12Path path) {
    if (!zelk::nv12PathSupported(path)) {
        state.SkipWithError("path not supported by this processor");
        return;
    }
    const Input& in = input();
    std::vector<std::uint8_t> output(zelk::nv12FrameBytes(kWidth, kHeight));
    zelk::toNv12WithPath(path, in.frame.bits, in.frame.stride, output.data(), kWidth, kHeight);
    if (output != in.expected) {
        state.SkipWithError("output differs from the reference");
        return;
    }
    for (auto _ : state) {
        zelk::toNv12WithPath(path, in.frame.bits, in.frame.stride, output.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.frame.byteSize()));
}

void zelkBest(benchmark::State& state) {
    const Input& in = input();
    std::vector<std::uint8_t> output(zelk::nv12FrameBytes(kWidth, kHeight));
    for (auto _ : state) {
        zelk::toNv12(in.frame, output.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    if (output != in.expected) {
        state.SkipWithError("output differs from the reference");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.frame.byteSize()));
}

void libyuvRgb24ToNv12(benchmark::State& state) {
    const Input& in = input();
    std::vector<std::uint8_t> output(zelk::nv12FrameBytes(kWidth, kHeight));
    const int halfWidth = kWidth / 2;
    const int halfHeight = kHeight / 2;
    std::vector<std::uint8_t> u(static_cast<std::size_t>(halfWidth) * halfHeight);
    std::vector<std::uint8_t> v(u.size());
    std::uint8_t* luma = output.data();
    std::uint8_t* chroma = output.data() + static_cast<std::size_t>(kWidth) * kHeight;
    for (auto _ : state) {
        libyuv::RGB24ToI420(in.frame.bits, in.frame.stride, luma, kWidth, u.data(), halfWidth,
                            v.data(), halfWidth, kWidth, kHeight);
        libyuv::MergeUVPlane(u.data(), halfWidth, v.data(), halfWidth, chroma, kWidth, halfWidth,
                             halfHeight);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.frame.byteSize()));
}

// Two copies into the NV12-sized buffer: every input byte read once, every
// output byte written (the second time from cache).
void memcpyTraffic(benchmark::State& state) {
    const Input& in = input();
    const std::size_t outBytes = zelk::nv12FrameBytes(kWidth, kHeight);
    std::vector<std::uint8_t> output(outBytes);
    for (auto _ : state) {
        std::memcpy(output.data(), in.frame.bits, outBytes);
        std::memcpy(output.data(), in.frame.bits + outBytes, in.frame.byteSize() - outBytes);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.frame.byteSize()));
}

BENCHMARK(memcpyTraffic)->Name("memcpy/6.2MB-in-3.1MB-out");
BENCHMARK(libyuvRgb24ToNv12)->Name("libyuv/RGB24ToI420+MergeUVPlane/1920x1080");
BENCHMARK(zelkBest)->Name("zelk/toNv12/1920x1080");
BENCHMARK_CAPTURE(zelkPath, avx2, zelk::Nv12Path::Avx2)->Name("zelk/avx2/1920x1080");
BENCHMARK_CAPTURE(zelkPath, ssse3, zelk::Nv12Path::Ssse3)->Name("zelk/ssse3/1920x1080");
BENCHMARK_CAPTURE(zelkPath, scalar, zelk::Nv12Path::Scalar)->Name("zelk/scalar/1920x1080");

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    zelk::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("libyuv/RGB24ToI420+MergeUVPlane/1920x1080");
    const double floor = reporter.timeOf("memcpy/6.2MB-in-3.1MB-out");
    const double ours = reporter.timeOf("zelk/toNv12/1920x1080");
    if (floor > 0 && ours > 0) {
        std::printf("\ntoNv12 reaches %.0f %% of the memcpy bandwidth of the same traffic\n",
                    100.0 * floor / ours);
    }
    benchmark::Shutdown();
    return 0;
}
