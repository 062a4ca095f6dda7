/*
 * Runs ffmpeg as one encoder of an export and watches it through the growth of its output file.
 * runFfmpegExport launches it with the list from ffmpegExportArguments and then polls in slices,
 * looking for a cancel request, growth or a stall. expectedExportBytes gives the size that growth
 * is measured against, so its bit rates have to match those in the arguments.
 */
#include "export/ffmpeg_export.h"

#include <algorithm>
#include <chrono>

#include "base/file_size.h"
#include "base/ticks.h"
#include "encoders/ffmpeg_process.h"

namespace zelk {

std::vector<std::wstring> ffmpegExportArguments(const EncodeRequest& request, bool useNvenc) {
    std::vector<std::wstring> arguments = {L"-n", L"-ss", std::to_wstring(request.startSeconds),
                                           L"-i", request.source};
    // "-t" takes a length, not an end time: 30 to 90 gives "-t 60".
    if (request.endSeconds != 0) {
        const std::int64_t duration =
            static_cast<std::int64_t>(request.endSeconds) - request.startSeconds;
        arguments.insert(arguments.end(), {L"-t", std::to_wstring(duration)});
    }
    arguments.insert(arguments.end(), {L"-map", L"0:v:0", L"-map", L"0:a:0?", L"-c:v"});
    if (useNvenc) {
        arguments.push_back(L"h264_nvenc");
    } else {
        arguments.insert(arguments.end(), {L"libx264", L"-preset", L"veryfast"});
    }
    arguments.insert(arguments.end(),
                     {L"-b:v", L"1250k", L"-pix_fmt", L"yuv420p", L"-c:a", L"aac", L"-b:a", L"96k",
                      L"-movflags", L"+faststart", request.output});
    return arguments;
}

std::uint64_t expectedExportBytes(const EncodeRequest& request) {
    const std::int64_t start = static_cast<std::int64_t>(request.startSeconds) * kTicksPerSecond;
    const std::int64_t end = request.endSeconds != 0
                                 ? static_cast<std::int64_t>(request.endSeconds) * kTicksPerSecond
                                 : request.sourceTicks;
    // Also covers an open end with an unknown source length, where end is 0.
    if (end <= start) {
        return 0;
    }
    // Ticks / 1000 leaves 10,000 units per second, which the last divisor takes out again;
    // dividing first keeps the product smaller. 60 s give 600,000 * 1,346,000 / 8 / 10,000 =
    // 10,095,000 bytes.
    return static_cast<std::uint64_t>((end - start) / 1000) * (1'250'000 + 96'000) / 8 / 10'000;
}

bool runFfmpegExport(FfmpegProcess& process, const std::wstring& ffmpeg,
                     const EncodeRequest& request, bool useNvenc, ExportControl& control,
                     const FfmpegWatchdog& watchdog) {
    using Clock = std::chrono::steady_clock;
    if (!process.launch(ffmpeg, ffmpegExportArguments(request, useNvenc))) {
        process.stop(0);
        return false;
    }
    const std::uint64_t expected = expectedExportBytes(request);
    const auto stall = std::chrono::milliseconds(watchdog.stallMilliseconds);
    std::uint64_t largest = 0;
    Clock::time_point lastGrowth = Clock::now();
    while (!process.exited(watchdog.sliceMilliseconds)) {
        if (control.cancelRequested) {
            process.stop(0);
            return false;
        }
        std::uint64_t size = 0;
        // A size that cannot be read counts as no growth, so an output that does not appear runs
        // into the stall limit too.
        if (readFileSize(request.output, size) && size > largest) {
            largest = size;
            lastGrowth = Clock::now();
            if (expected > 0) {
                // Capped at 990 because the expected size is an estimate, which the real file can
                // pass before ffmpeg has ended.
                control.progressPermille =
                    static_cast<std::int32_t>(std::min<std::uint64_t>(990, size * 1000 / expected));
            }
        } else if (Clock::now() - lastGrowth >= stall) {
            process.stop(0);  // terminates it
            return false;
        }
    }
    return process.stop(0);
}

}  // namespace zelk
