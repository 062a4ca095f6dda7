// Whole capture of one frame on X11 — XShm read of a 1920 × 1080 screen,
// area-averaged to 1280 × 720 BGR24, pointer drawn — beside ffmpeg's x11grab
// doing the same (XShm, its pointer, scale=flags=area to bgr24, null output).
// Both are timed in CPU seconds per frame of their own process (the X
// server's share of the copy is the same for both and left out); ffmpeg's
// start-up is taken off by subtracting a one-frame run. Uses DISPLAY, or an
// Xvfb started for the run.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_ratio.h"
#include "engine/capture/screen_capture.h"
#include "engine/session/session.h"
#include "engine/session/settings.h"

namespace {

constexpr int kFfmpegFrames = 300;

// Stays at -1 when an existing display is used, so main stops only a server that was started here.
pid_t startedServer = -1;

// Makes sure DISPLAY is set, starting Xvfb if need be. With -displayfd the server picks a free
// display number and writes it to the pipe once it accepts connections, so reading the number also
// waits for the server to be ready.
bool ensureDisplay() {
    if (const char* name = std::getenv("DISPLAY"); name && *name) {
        return true;
    }
    int channel[2];
    if (pipe(channel) != 0) {
        return false;
    }
    startedServer = fork();
    if (startedServer == 0) {
        close(channel[0]);
        const std::string fd = std::to_string(channel[1]);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
              "-nolisten", "tcp", static_cast<char*>(nullptr));
        // Reached only when execl failed. Leaving at once keeps the child from running the
        // benchmarks a second time; its end of the pipe closes and the parent reads no number.
        _exit(127);
    }
    // While the parent held this end open, a server that died early would never show up as end of
    // file.
    close(channel[1]);
    std::string number;
    pollfd wait{channel[0], POLLIN, 0};
    char c = 0;
    // Waits up to 15 seconds for each byte and stops at the newline, at end of file or on a
    // timeout. "99" and a newline become the display ":99".
    while (poll(&wait, 1, 15000) > 0 && read(channel[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(channel[0]);
    if (number.empty()) {
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

double processCpu() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// Counts only children that have been waited for; std::system does that before it returns, so
// ffmpeg's time is in by then.
double childrenCpu() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec * 1e-6;
}

void zelkCapture(benchmark::State& state) {
    zelk::Settings settings;
    settings.monitorRect = {0, 0, 1920, 1080};
    settings.height = 720;
    settings.cursor = true;
    zelk::Session session;
    auto capture = zelk::createRecordingCapture(settings);
    // One frame is grabbed untimed, so that work done only for the first one stays out of the
    // average.
    zelk::grabFrame(session, *capture, settings);
    for (auto _ : state) {
        const double start = processCpu();
        zelk::grabFrame(session, *capture, settings);
        state.SetIterationTime(processCpu() - start);
    }
}

// CPU seconds of one complete ffmpeg run, or -1 if it failed. DISPLAY must be set, as a null
// pointer can't become a std::string; main calls ensureDisplay first.
double ffmpegRun(int frames) {
    const std::string command =
        "ffmpeg -nostdin -v error -f x11grab -draw_mouse 1 -framerate 240 -video_size 1920x1080 "
        "-i " +
        std::string(std::getenv("DISPLAY")) + " -frames:v " + std::to_string(frames) +
        " -vf scale=1280:720:flags=area,format=bgr24 -f null - >/dev/null 2>&1";
    const double start = childrenCpu();
    if (std::system(command.c_str()) != 0) {
        return -1;
    }
    return childrenCpu() - start;
}

void ffmpegCapture(benchmark::State& state) {
    for (auto _ : state) {
        const double startup = ffmpegRun(1);
        // One frame more than is divided by, because the start-up run has taken one itself. With
        // 0.2 s and 1.7 s, 1.5 s / 300 gives 5 ms per frame.
        const double full = ffmpegRun(kFfmpegFrames + 1);
        if (startup < 0 || full < 0) {
            state.SkipWithError("ffmpeg with x11grab did not run");
            return;
        }
        state.SetIterationTime((full - startup) / kFfmpegFrames);
    }
}

// The fixed iteration counts become part of the reported names.
BENCHMARK(ffmpegCapture)->Name("ffmpeg/x11grab+scale=area")->UseManualTime()->Iterations(3);
BENCHMARK(zelkCapture)->Name("zelk/X11 capture")->UseManualTime()->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!ensureDisplay()) {
        std::fprintf(stderr, "no X display and no Xvfb: nothing to measure\n");
        return 1;
    }
    zelk::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These are full names with their suffixes: after a change of the iteration counts above,
    // timeOf would find nothing and the summary line would silently be missing.
    const double ffmpeg = reporter.timeOf("ffmpeg/x11grab+scale=area/iterations:3/manual_time");
    const double ours = reporter.timeOf("zelk/X11 capture/iterations:300/manual_time");
    if (ffmpeg > 0 && ours > 0) {
        std::printf("\nCPU per frame: zelk %.2f ms, ffmpeg %.2f ms; zelk needs %.2fx less\n",
                    ours * 1e3, ffmpeg * 1e3, ffmpeg / ours);
    }
    benchmark::Shutdown();
    // The check matters: kill with -1 would signal every process this user may signal.
    if (startedServer > 0) {
        kill(startedServer, SIGTERM);
        waitpid(startedServer, nullptr, 0);
    }
    return 0;
}
