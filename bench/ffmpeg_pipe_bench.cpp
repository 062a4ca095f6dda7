// Throughput of the NVENC pipe: FfmpegProcess::write (SIGPIPE blocked around
// each write, short writes continued) beside a bare write() loop into the
// same kind of pipe, both feeding the test stand-in that drops its input.
// Frames are 1920 x 1080 NV12 (3 110 400 bytes), as a 1080p recording sends.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <climits>
#include <string>
#include <vector>

#include "base/text.h"
#include "encoders/ffmpeg_process.h"

// Both benchmarks start the same helper program with its input on a pipe, push one constant frame
// per iteration and report bytes per second. One goes through FfmpegProcess, the other sets up
// pipe, child and write loop by hand. Each ends its child after the timed loop, so start and
// shutdown stay out of the figures. The hand-made version passes environ on, because posix_spawn
// takes the child's environment as an argument.
extern char** environ;

namespace {

// One byte of luma per pixel plus half a byte of chroma: 2 073 600 + 1 036 800.
constexpr std::size_t kFrameBytes = 1920 * 1080 * 3 / 2;

// Finds the helper from the running executable, so the working directory does not matter:
// /b/bench/x leads to /b/zelk_fake_ffmpeg.
std::string fakeFfmpeg() {
    char self[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    // readlink adds no terminator, so its returned length sets the string's size; a failure gives
    // an empty path.
    std::string path(self, length > 0 ? static_cast<std::size_t>(length) : 0);
    path = path.substr(0, path.find_last_of('/'));  // <build>/bench
    path = path.substr(0, path.find_last_of('/'));  // <build>
    return path + "/zelk_fake_ffmpeg";
}

void ffmpegProcessWrite(benchmark::State& state) {
    std::vector<char> frame(kFrameBytes, 0x5A);
    zelk::FfmpegProcess process;
    if (!process.launch(zelk::fromUtf8(fakeFfmpeg()), {L"--mode", L"discard"})) {
        state.SkipWithError("zelk_fake_ffmpeg could not be started");
        return;
    }
    for (auto _ : state) {
        if (!process.write(frame.data(), frame.size())) {
            state.SkipWithError("write failed");
            break;
        }
    }
    process.stop(5000);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
// Wall time is used because a writer blocked on a full pipe burns no CPU time.
BENCHMARK(ffmpegProcessWrite)->UseRealTime();

void bareWrite(benchmark::State& state) {
    std::vector<char> frame(kFrameBytes, 0x5A);
    int ends[2];
    // Close-on-exec keeps the write end out of the child. If the child held a copy, it would never
    // see the end of its input.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    // A frame is almost twelve times this capacity, so the writer has to wait for the reader
    // within each frame.
    fcntl(ends[1], F_SETPIPE_SZ, 262'144);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    std::string exe = fakeFfmpeg();
    std::vector<std::string> words = {exe, "-nostdin", "-loglevel", "error", "--mode", "discard"};
    std::vector<char*> argv;
    for (std::string& word : words) {
        // These pointers lead into the strings of words, which must stay unchanged until the
        // spawn.
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    int spawned = posix_spawn(&child, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the read end still open here, a write to a full pipe would block forever once the child
    // had died.
    close(ends[0]);
    if (spawned != 0) {
        close(ends[1]);
        state.SkipWithError("zelk_fake_ffmpeg could not be started");
        return;
    }
    for (auto _ : state) {
        std::size_t done = 0;
        while (done < frame.size()) {
            ssize_t written = write(ends[1], frame.data() + done, frame.size() - done);
            if (written <= 0) {
                break;
            }
            // write may take only part of the frame, so the next call continues behind what was
            // accepted.
            done += static_cast<std::size_t>(written);
        }
    }
    // Must come before waitpid: the child sees the end of its input only when this end is closed.
    close(ends[1]);
    int status = 0;
    waitpid(child, &status, 0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFrameBytes));
}
BENCHMARK(bareWrite)->UseRealTime();

}  // namespace
