// One 1280 × 720 frame at quality 84 through writeJpegFrames, beside a bare
// tjCompress2 call on the same frame, in the same run.
//
// The bare call is TurboJPEG used as directly as it can be: one compressor
// made once, TurboJPEG allocating the output and the caller freeing it, the
// same pixel format, pitch, subsampling, quality and flags. Our side adds what
// a recording pays per frame: a compressor made and destroyed for the frame
// (no state is kept between frames), the call through the encoder interface
// and one "00dc" chunk appended by an AviWriter. The writer's stream is a null
// sink that only counts bytes, so that the disk does not enter the comparison;
// the same through a real temporary file is measured beside it.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "base/frame_buffer.h"
#include "base/text.h"
#include "bench/bench_ratio.h"
#include "encoders/avi_writer.h"
#include "encoders/file_stream.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/jpeg_frames.h"

namespace {

constexpr std::int32_t kWidth = 1280;
constexpr std::int32_t kHeight = 720;
constexpr std::int32_t kQuality = zelk::kJpegQualityRecording;

// A screen-like picture: flat panels, gradients and blocks of noise.
struct Input {
    zelk::FrameStorage storage{kWidth, kHeight};
    zelk::FrameBuffer frame = storage.view();

    Input() {
        std::mt19937 random(7);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            std::uint8_t* row = frame.row(y);
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const int panel = (x / 160 + y / 120) % 4;
                std::uint8_t* p = row + 3 * x;
                if (panel == 0) {
                    p[0] = p[1] = p[2] = static_cast<std::uint8_t>(random());
                } else if (panel == 1) {
                    p[0] = 240, p[1] = 240, p[2] = 240;
                } else {
                    p[0] = static_cast<std::uint8_t>(x / 5);
                    p[1] = static_cast<std::uint8_t>(y / 3);
                    p[2] = static_cast<std::uint8_t>(panel * 60);
                }
            }
        }
    }
};

const Input& input() {
    static const Input instance;
    return instance;
}

class NullStream final : public zelk::FileStream {
public:
    std::size_t write(const void*, std::size_t size) override {
        position_ += size;
        return size;
    }
    bool getPosition(std::uint64_t& offset) override {
        offset = position_;
        return true;
    }
    bool setPosition(std::uint64_t offset) override {
        position_ = offset;
        return true;
    }
    bool flush() override { return true; }
    bool commit() override { return true; }
    bool close() override { return true; }

private:
    std::uint64_t position_ = 0;
};

void bareTjCompress2(benchmark::State& state) {
    const Input& in = input();
    tjhandle compressor = tjInitCompress();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        if (tjCompress2(compressor, in.frame.bits, kWidth, in.frame.stride, kHeight, TJPF_BGR,
                        &jpeg, &size, TJSAMP_420, kQuality, 0) != 0) {
            state.SkipWithError(tjGetErrorStr2(compressor));
            break;
        }
        benchmark::DoNotOptimize(jpeg);
        bytes = static_cast<std::int64_t>(size);
        tjFree(jpeg);
    }
    tjDestroy(compressor);
    state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}

// A fresh writer every 512 frames keeps the in-memory index (and a real file)
// from growing without bound over a long run.
void throughWriter(benchmark::State& state, zelk::FileStreamOpener opener,
                   const std::wstring& path) {
    const Input& in = input();
    auto writer = std::make_unique<zelk::AviWriter>(opener);
    writer->open(path, kWidth, kHeight, 15, false);
    std::int32_t repeat = 1;
    std::int64_t frames = 0;
    for (auto _ : state) {
        zelk::writeJpegFrames(in.frame.bits, kWidth, kHeight, kQuality,
                              zelk::FrameSink{repeat, *writer});
        if (++frames % 512 == 0) {
            state.PauseTiming();
            writer = std::make_unique<zelk::AviWriter>(opener);
            writer->open(path, kWidth, kHeight, 15, false);
            state.ResumeTiming();
        }
    }
    state.counters["jpeg_bytes"] =
        writer->index().empty() ? 0.0 : static_cast<double>(writer->index().back().length);
}

void writeJpegFramesNullSink(benchmark::State& state) {
    throughWriter(
        state, [](const std::wstring&) { return std::make_unique<NullStream>(); }, L"null.avi");
}

void writeJpegFramesTempFile(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("zelk-jpeg-bench-" + std::to_string(static_cast<long>(::getpid())) + ".avi");
    throughWriter(state, zelk::FileStreamOpener{zelk::openFileStream},
                  zelk::fromUtf8(path.string()));
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Only what writeJpegFrames adds to the bare call, without the encode: a
// compressor made and destroyed, and one chunk of the image's size appended
// through the writer. On a busy machine the two encodes above differ by more
// than this from run to run; this number bounds the real overhead.
void perFrameExtras(benchmark::State& state) {
    const Input& in = input();
    tjhandle compressor = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(compressor, in.frame.bits, kWidth, in.frame.stride, kHeight, TJPF_BGR, &jpeg, &size,
                TJSAMP_420, kQuality, 0);
    tjDestroy(compressor);
    auto writer = std::make_unique<zelk::AviWriter>(
        [](const std::wstring&) { return std::make_unique<NullStream>(); });
    writer->open(L"null.avi", kWidth, kHeight, 15, false);
    std::int64_t frames = 0;
    for (auto _ : state) {
        tjhandle fresh = tjInitCompress();
        benchmark::DoNotOptimize(fresh);
        tjDestroy(fresh);
        writer->writeChunk("00dc", jpeg, static_cast<std::uint32_t>(size));
        writer->videoFrames += 1;
        if (++frames % 4096 == 0) {
            state.PauseTiming();
            writer->close();
            writer->open(L"null.avi", kWidth, kHeight, 15, false);
            state.ResumeTiming();
        }
    }
    tjFree(jpeg);
}

BENCHMARK(bareTjCompress2)
    ->Name("turbojpeg/tjCompress2/1280x720/q84")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(writeJpegFramesNullSink)
    ->Name("zelk/writeJpegFrames+null/1280x720/q84")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(writeJpegFramesTempFile)
    ->Name("zelk/writeJpegFrames+file/1280x720/q84")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(perFrameExtras)->Name("zelk/extras-only/1280x720/q84")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    zelk::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Whole against whole only: each of our encodes against the bare call;
    // the extras alone are a part, given as a time of their own.
    const std::string peer = "turbojpeg/tjCompress2/1280x720/q84";
    std::printf("\nSpeed against %s (higher is faster):\n", peer.c_str());
    reporter.printRatio("zelk/writeJpegFrames+null/1280x720/q84", peer, "of the bare call");
    reporter.printRatio("zelk/writeJpegFrames+file/1280x720/q84", peer, "of the bare call");
    const double extras = reporter.timeOf("zelk/extras-only/1280x720/q84");
    if (extras > 0) {
        std::printf(
            "  what writeJpegFrames adds per frame (compressor made and destroyed, one "
            "chunk): %.1f us\n",
            extras * 1e6);
    }
    benchmark::Shutdown();
    return 0;
}
