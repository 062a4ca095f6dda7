#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/command_line.h"

namespace zelk {

// Which video encoder the recording command line asks ffmpeg for. X264 is a
// test aid for machines without an NVIDIA card (see nvencTestEncoder).
enum class PipeVideoEncoder { Nvenc, X264 };

// The options every launch puts in front of the caller's arguments: ffmpeg
// must never read the console and only report errors (to the null device).
std::vector<std::wstring> ffmpegCommonArguments();

// The recording encoder's arguments after the common ones: an AVI stream on
// standard input, H.264 (NVENC), AAC at 128 kbit/s when hasAudio, written to
// output as a fragmented MP4 (a fragment at least every second) with the
// packets flushed as they come.
std::vector<std::wstring> nvencArguments(const std::wstring& output, std::int64_t bitRate,
                                         bool hasAudio,
                                         PipeVideoEncoder encoder = PipeVideoEncoder::Nvenc);

// The arguments of the NVENC test after the common ones: one black 640 × 360
// frame encoded with h264_nvenc, the output discarded. Exit code 0 means the
// ffmpeg and the card can record.
std::vector<std::wstring> nvencTestArguments();

// The complete Windows command line (commandLine): the quoted exe, the common
// arguments, then the arguments.
std::wstring buildCommandLine(const std::wstring& exe, const std::vector<std::wstring>& arguments);

// The video encoder startNvencEncode asks for: always NVENC on Windows. On
// Linux ZELK_TEST_NVENC_AS_X264=1 in the environment selects libx264, so that
// the NVENC path can be exercised end to end on machines without the card.
PipeVideoEncoder nvencTestEncoder();

// How long a pipe write may make no progress before ffmpeg counts as hung:
// the same limit as the wait for ffmpeg to finish the MP4.
constexpr int kPipeStallMilliseconds = 20'000;

// The external ffmpeg process of an NVENC recording: started with an
// anonymous pipe as its standard input (256 KiB buffer) and the null device
// for its output; the owner streams the AVI into the pipe and stops it at the
// end. Nothing is raised: every operation answers true or false.
//
// The methods are virtual so that the recording output can be driven by a
// fake in tests.
class FfmpegProcess {
public:
    FfmpegProcess();
    FfmpegProcess(const FfmpegProcess&) = delete;
    FfmpegProcess& operator=(const FfmpegProcess&) = delete;
    // Closes the input and waits up to 3 s (then terminates), like the
    // recording's release after a failure, when stop was not called.
    virtual ~FfmpegProcess();

    // Creates the pipe and starts exe with the common arguments followed by
    // arguments; true when the process runs. The pipe's write end may be open
    // even when this answers false; stop closes it.
    virtual bool launch(const std::wstring& exe, const std::vector<std::wstring>& arguments);

    // launch with the recording encoder's arguments.
    bool startNvencEncode(const std::wstring& ffmpeg, const std::wstring& output,
                          std::int64_t bitRate, bool hasAudio);

    // Writes size bytes into the pipe, waiting while ffmpeg falls behind.
    // False for a failed or short write, or without a pipe: ffmpeg has stopped
    // reading. A write that makes no progress for the stall limit ends the
    // process (exit code 1) and answers false, so that a hung encoder can
    // never hold the recording.
    virtual bool write(const void* data, std::size_t size);

    // The stall limit of write; kPipeStallMilliseconds unless changed.
    void setStallLimit(int milliseconds) { stallMilliseconds_ = milliseconds; }

    // Ends the input, waits at most timeoutMilliseconds and terminates the
    // process (exit code 1) if it is still running; true only when ffmpeg
    // ended with exit code 0. False when no process runs.
    virtual bool stop(int timeoutMilliseconds);

    // A process was started and not stopped yet.
    virtual bool running() const;

    // Waits at most timeoutMilliseconds for the process to end without
    // stopping it; true when it has ended (stop then reads its exit code at
    // once) or when no process runs.
    virtual bool exited(int timeoutMilliseconds);

private:
    // The platform's process and pipe handles (`process`, `pipeWrite`).
    struct Handles;
    std::unique_ptr<Handles> handles_;
    int stallMilliseconds_ = kPipeStallMilliseconds;
};

// The NVENC test of a chosen ffmpeg: started with the test arguments, its
// input closed at once, waited for at most timeoutMilliseconds and ended when
// it is still running then. True only for exit code 0 in time.
constexpr int kNvencTestMilliseconds = 10'000;
bool runNvencTest(FfmpegProcess& process, const std::wstring& ffmpeg,
                  int timeoutMilliseconds = kNvencTestMilliseconds);

}  // namespace zelk
