/*
 * Supplies the export's platform pieces on Linux by passing each call on to the file system, the
 * ffmpeg runner, the libav transcoder or a POSIX call. platformExport hands out one shared object
 * that holds no data of its own.
 */
#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "base/file_system.h"
#include "encoders/ffmpeg_process.h"
#include "export/export_job.h"
#include "export/ffmpeg_export.h"
#include "export/transcode_libav_linux.h"

namespace zelk {

namespace {

class LinuxExportPlatform final : public ExportPlatform {
public:
    FileSystem& files() override { return platformFileSystem(); }
    std::uint32_t processId() override { return static_cast<std::uint32_t>(::getpid()); }
    std::uint64_t tickCount() override {
        timespec now{};
        // The monotonic clock does not jump when the wall clock is set. 12 s and 345,678,901 ns
        // give 12,345.
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
               static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
    }
    bool runFfmpegExport(const std::wstring& ffmpeg, const EncodeRequest& request, bool useNvenc,
                         ExportControl& control) override {
        FfmpegProcess process;
        return zelk::runFfmpegExport(process, ffmpeg, request, useNvenc, control);
    }
    bool transcode(const EncodeRequest& request, bool hardware, ExportControl& control) override {
        // hardware goes no further: transcodeWithLibav is not given it.
        return transcodeWithLibav(request, control);
    }
    std::int64_t sourceTicks(const std::wstring& source) override {
        return mediaDurationTicks(source);
    }
    // Signal 0 delivers nothing and just checks that the process exists. Id 0 is refused first,
    // because kill would take it as the caller's own process group.
    bool processRunning(std::uint32_t processId) override {
        // EPERM: it runs, as another user's process.
        return processId > 0 && (::kill(static_cast<pid_t>(processId), 0) == 0 || errno != ESRCH);
    }
};

}  // namespace

ExportPlatform& platformExport() {
    static LinuxExportPlatform platform;
    return platform;
}

}  // namespace zelk
