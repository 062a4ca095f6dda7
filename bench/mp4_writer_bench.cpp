// Processor time of an MP4 recording's video path: Mp4WriterFfmpeg taking
// captured 24-bit frames (toNv12 into the sample, libx264 "superfast" +
// "zerolatency" on 4 threads at the bit rate of the table, mp4 muxer) beside
// the ffmpeg program doing the same job from the same frames in a raw file
// (bgr24 in, NV12 through swscale, the same encoder settings). Each iteration is 5 s of
// video; the reported time is CPU seconds of every thread (ours) or of the
// child process (ffmpeg), so the ratio compares work, not wall time. Our side
// takes its frames from memory; ffmpeg's start-up and its reading of the raw
// file are not charged to it: each iteration also runs ffmpeg on the same
// input into the null muxer without encoding, and only the difference counts.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/frame_buffer.h"
#include "base/text.h"
#include "bench/bench_ratio.h"
#include "encoders/mp4_media_types.h"
#include "encoders/mp4_writer_ffmpeg_linux.h"

namespace {

// Records the same 150 frames once inside this process and once by running ffmpeg as a child, and
// compares the CPU time of the two. Both bodies get their pictures from makeFrames and their
// dimensions from kSizes, through the index that main registers as the benchmark argument. The
// in-process body reads the process's own usage, while the ffmpeg body first writes the pictures
// to a raw file and then reads the usage of finished children. After the run main looks the times
// up by their full benchmark names, prints one ratio per size and deletes the work folder, so the
// output files last until then.
constexpr int kSeconds = 5;
constexpr int kDistinctFrames = 15;

struct Size {
    int width;
    int height;
};

// The position here is the benchmark argument and must match kSizeNames, which main uses for the
// labels.
const Size kSizes[] = {{1280, 720}, {1920, 1080}};

// RUSAGE_SELF covers this process with its threads. RUSAGE_CHILDREN covers children that have
// ended and been waited for, so a child's time appears only after std::system has returned.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Keeps existing contents, because it is called again while files in the folder are still needed,
// as for the raw input and ffmpeg's output.
std::filesystem::path workFolder() {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zelk-mp4-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

// Desktop-like content: a gradient with a window-sized block moving across it.
std::vector<zelk::FrameStorage> makeFrames(int width, int height) {
    std::vector<zelk::FrameStorage> frames;
    for (int n = 0; n < kDistinctFrames; ++n) {
        frames.emplace_back(width, height);
        zelk::FrameBuffer frame = frames.back().view();
        // At 1920 wide the last frame starts the block at 14 * 1920 / 30 = 896 and ends it at
        // 1536, still inside the picture.
        const int left = n * width / (2 * kDistinctFrames);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = frame.row(y);
            for (int x = 0; x < width; ++x) {
                const bool block =
                    x >= left && x < left + width / 3 && y > height / 4 && y < height * 3 / 4;
                row[3 * x] = block ? 240 : static_cast<std::uint8_t>(x * 255 / width);
                row[3 * x + 1] = block ? 240 : static_cast<std::uint8_t>(y * 255 / height);
                row[3 * x + 2] = block ? 240 : static_cast<std::uint8_t>((x + y + n) & 255);
            }
        }
    }
    return frames;
}

void ourWriter(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    std::vector<zelk::FrameStorage> frames = makeFrames(size.width, size.height);
    const std::wstring path = zelk::fromUtf8((workFolder() / "ours.mp4").string());
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_SELF);
        zelk::Mp4WriterFfmpeg writer;
        zelk::createSinkWriter(writer, path, size.width, size.height, 30, false, false);
        for (int n = 0; n < kSeconds * 30; ++n) {
            // The LL suffix makes the product 64-bit; in 32 bits it would overflow from frame 215,
            // just past 7 s of video. Taking the duration as end - time spreads the rounding,
            // giving 333333, 333333, 333334 with no gap between samples.
            const std::int64_t time = n * 10'000'000LL / 30;
            const std::int64_t end = (n + 1) * 10'000'000LL / 30;
            zelk::writeVideoSample(writer, frames[n % kDistinctFrames].view(), time, end - time);
        }
        zelk::finalizeMp4(writer);
        state.SetIterationTime(cpuSeconds(RUSAGE_SELF) - before);
    }
    // Each iteration overwrites the same path, so this is the size of the last finished file.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

void ffmpegProgram(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const std::filesystem::path raw = workFolder() / "frames.bgr";
    const std::filesystem::path out = workFolder() / "ffmpeg.mp4";
    {
        std::vector<zelk::FrameStorage> frames = makeFrames(size.width, size.height);
        std::ofstream file(raw, std::ios::binary);
        for (zelk::FrameStorage& storage : frames) {
            const zelk::FrameBuffer frame = storage.view();
            for (int y = 0; y < frame.height; ++y) {
                file.write(reinterpret_cast<const char*>(frame.row(y)), frame.width * 3);
            }
        }
    }
    const std::string command =
        "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgr24 -s " + std::to_string(size.width) +
        "x" + std::to_string(size.height) + " -r 30 -stream_loop " +
        std::to_string(kSeconds * 30 / kDistinctFrames - 1) + " -i " + raw.string() +
        " -c:v libx264 -preset superfast -tune zerolatency -threads 4 -pix_fmt nv12 -b:v " +
        std::to_string(zelk::mp4VideoBitRate(size.width, size.height, 30)) + " -f mp4 " +
        out.string();
    // The same start-up, file read and demuxing, without the conversion, the
    // encoder and the MP4.
    const std::string baseline =
        command.substr(0, command.find(" -c:v libx264")) + " -c:v rawvideo -f null -";
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_CHILDREN);
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        const double between = cpuSeconds(RUSAGE_CHILDREN);
        if (std::system(baseline.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed on the baseline");
            break;
        }
        const double overhead = cpuSeconds(RUSAGE_CHILDREN) - between;
        state.SetIterationTime(std::max(0.0, between - before - overhead));
    }
    std::error_code ignored;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out, ignored));
    std::filesystem::remove(raw, ignored);
}

}  // namespace

const char* const kSizeNames[] = {"720p30", "1080p30"};

int main(int argc, char** argv) {
    for (int size = 0; size < 2; ++size) {
        for (const auto& [prefix, body] :
             {std::pair{"zelk_mp4/", &ourWriter}, std::pair{"ffmpeg/", &ffmpegProgram}}) {
            // Arg(size) reaches the body as state.range(0) and also becomes part of the
            // benchmark's name.
            benchmark::RegisterBenchmark((prefix + std::string(kSizeNames[size])).c_str(), body)
                ->Arg(size)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    zelk::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nCPU seconds per %d s of 30 fps video; ratio = ffmpeg / zelk (higher: zelk lighter)\n",
        kSeconds);
    for (int index = 0; index < 2; ++index) {
        const std::string size = kSizeNames[index];
        // The library appends the argument and the timing mode to the registered name, so the
        // lookup needs, for example, "zelk_mp4/720p30/0/manual_time".
        const std::string suffix = "/" + std::to_string(index) + "/manual_time";
        const double ours = reporter.timeOf("zelk_mp4/" + size + suffix);
        const double theirs = reporter.timeOf("ffmpeg/" + size + suffix);
        // Both times must be positive, which also keeps the division below from dividing by zero.
        if (ours > 0 && theirs > 0) {
            std::printf("  %-8s zelk %.2f s, ffmpeg %.2f s, ratio %.2fx\n", size.c_str(), ours,
                        theirs, theirs / ours);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(workFolder(), ignored);
    benchmark::Shutdown();
    return 0;
}
