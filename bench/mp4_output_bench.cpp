// What the MP4 recording output adds to the encoder, in processor time of
// every thread (the opening thread and libx264's included): 5 s of 720p at
// 30 fps through
//   encoder     — Mp4WriterFfmpeg fed NV12 frames converted beforehand,
//   conversion  — the same writer converting each captured frame (toNv12),
//   output      — Mp4WriterOutput: conversion, the asynchronous open
//                 with its queue, and the MJPEG backup at 2 frames per second
//                 with its checkpoints.
// The ratios against "encoder" show the share of conversion and backup.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/frame_buffer.h"
#include "base/text.h"
#include "bench/bench_ratio.h"
#include "encoders/mp4_writer_ffmpeg_linux.h"
#include "encoders/nv12.h"
#include "engine/outputs/mp4_output.h"
#include "engine/outputs/recording_files.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
// 150 frames, so the 15 distinct ones are shown ten times over.
constexpr int kFrames = 5 * kFps;
constexpr int kDistinctFrames = 15;
// Times are in units of 100 ns.
constexpr std::int64_t kSecond = 10'000'000;

// RUSAGE_SELF adds up user and system time of all threads in the process, so work handed to
// encoder threads is counted too. Only differences between two calls are meaningful.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Deletes whatever an earlier run or benchmark left behind, so it must be called before the caller
// writes anything and not again while its files are needed.
std::filesystem::path workFolder() {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zelk-mp4-output-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Desktop-like content: a gradient with a window-sized block moving across it.
std::vector<zelk::FrameStorage> makeFrames() {
    std::vector<zelk::FrameStorage> frames;
    for (int n = 0; n < kDistinctFrames; ++n) {
        frames.emplace_back(kWidth, kHeight);
        zelk::FrameBuffer frame = frames.back().view();
        // The block moves right by about 42 pixels a frame. In frame 14 it starts at 597 and ends
        // at 1023, still inside the 1280 pixels.
        const int left = n * kWidth / (2 * kDistinctFrames);
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = frame.row(y);
            for (int x = 0; x < kWidth; ++x) {
                const bool block =
                    x >= left && x < left + kWidth / 3 && y > kHeight / 4 && y < kHeight * 3 / 4;
                row[3 * x] = block ? 240 : static_cast<std::uint8_t>(x * 255 / kWidth);
                row[3 * x + 1] = block ? 240 : static_cast<std::uint8_t>(y * 255 / kHeight);
                // Adding n changes this byte everywhere outside the block, so no two frames of the
                // set share the same background.
                row[3 * x + 2] = block ? 240 : static_cast<std::uint8_t>((x + y + n) & 255);
            }
        }
    }
    return frames;
}

// Computed from the index each time, so rounding does not build up: 0, 333333, 666666, 1000000.
// Slot lengths therefore vary by one unit, and callers take the difference of two slot times
// instead of a fixed length.
std::int64_t slotTime(std::int64_t n) {
    return n * kSecond / kFps;
}

void encoder(benchmark::State& state) {
    std::vector<zelk::FrameStorage> frames = makeFrames();
    std::vector<std::vector<std::uint8_t>> nv12;
    for (zelk::FrameStorage& frame : frames) {
        // Converted ahead of the timed loop, so the baseline holds no conversion cost.
        nv12.emplace_back(zelk::nv12FrameBytes(kWidth, kHeight));
        zelk::toNv12(frame.view(), nv12.back().data());
    }
    const std::wstring path = zelk::fromUtf8((workFolder() / "encoder.mp4").string());
    for (auto _ : state) {
        // Read before the writer exists, so that opening the file and the encoder counts as well
        // as the frames.
        const double before = cpuSeconds();
        zelk::Mp4WriterFfmpeg writer;
        zelk::createSinkWriter(writer, path, kWidth, kHeight, kFps, false, false);
        for (int n = 0; n < kFrames; ++n) {
            zelk::writeVideoSample(writer, nv12[n % kDistinctFrames].data(), slotTime(n),
                                   slotTime(n + 1) - slotTime(n));
        }
        // Finishing the file belongs to the measured work, so it comes before the second clock
        // reading.
        zelk::finalizeMp4(writer);
        state.SetIterationTime(cpuSeconds() - before);
    }
}

void conversion(benchmark::State& state) {
    std::vector<zelk::FrameStorage> frames = makeFrames();
    const std::wstring path = zelk::fromUtf8((workFolder() / "conversion.mp4").string());
    for (auto _ : state) {
        const double before = cpuSeconds();
        zelk::Mp4WriterFfmpeg writer;
        zelk::createSinkWriter(writer, path, kWidth, kHeight, kFps, false, false);
        for (int n = 0; n < kFrames; ++n) {
            // Passing the captured frame instead of NV12 bytes is the only difference from the
            // encoder benchmark's loop, so the gap between the two times is the conversion.
            zelk::writeVideoSample(writer, frames[n % kDistinctFrames].view(), slotTime(n),
                                   slotTime(n + 1) - slotTime(n));
        }
        zelk::finalizeMp4(writer);
        state.SetIterationTime(cpuSeconds() - before);
    }
}

void output(benchmark::State& state) {
    std::vector<zelk::FrameStorage> frames = makeFrames();
    const std::wstring folder = zelk::fromUtf8(workFolder().string());
    zelk::Settings settings;
    settings.saveFolder = folder;
    settings.fps = kFps;
    for (auto _ : state) {
        zelk::Session session;
        // The path is made anew for each iteration and before the clock is read, so choosing a
        // name is not charged to the output.
        session.path = zelk::makeRecordingPath(folder, false);
        const double before = cpuSeconds();
        {
            // The inner scope destroys the output before the clock is read again, so whatever its
            // destructor does is included.
            zelk::Mp4WriterOutput mp4(session, settings, kWidth, kHeight, false);
            for (int n = 0; n < kFrames; ++n) {
                mp4.emitFrame(frames[n % kDistinctFrames].view(), n, slotTime(n), slotTime(n + 1),
                              1, slotTime(n));
            }
            mp4.drainPending(true);
            // Comes after the pending frames are drained; the end time is slotTime(150) =
            // 50000000, exactly 5 s.
            mp4.finishOutput(slotTime(kFrames), kFrames);
        }
        state.SetIterationTime(cpuSeconds() - before);
        std::error_code ignored;
        // Done after the time is recorded, so deleting costs nothing in the result. The error code
        // overload keeps a failed delete from throwing and ending the run.
        std::filesystem::remove(zelk::toUtf8(session.path), ignored);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // UseManualTime makes the library report what SetIterationTime was given; otherwise it would
    // show its own clock, and the processor time of the other threads would be lost.
    benchmark::RegisterBenchmark("encoder/720p30", encoder)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("conversion/720p30", conversion)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("output/720p30", output)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    // Collects the results while the benchmarks run, so the ratios can only be printed afterwards.
    zelk::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // "Speed" here is the encoder's time over each one's: 0.91x = 10 % more work.
    reporter.printRatios("encoder/720p30");
    benchmark::Shutdown();
    return 0;
}
