/*
 * Supplies the export's platform pieces on Windows by passing each call on to the file system, the
 * ffmpeg runner, Media Foundation or a Win32 call. The object behind platformExport is created on
 * the first call and holds no data of its own.
 */
#include <windows.h>

#include "base/file_system.h"
#include "base/unique_handle_win32.h"
#include "encoders/ffmpeg_process.h"
#include "export/export_job.h"
#include "export/ffmpeg_export.h"
#include "export/transcode_mf_win32.h"

namespace zelk {

namespace {

class Win32ExportPlatform final : public ExportPlatform {
public:
    FileSystem& files() override { return platformFileSystem(); }
    std::uint32_t processId() override { return GetCurrentProcessId(); }
    std::uint64_t tickCount() override { return GetTickCount64(); }
    bool runFfmpegExport(const std::wstring& ffmpeg, const EncodeRequest& request, bool useNvenc,
                         ExportControl& control) override {
        FfmpegProcess process;
        // The zelk:: is needed: inside the class the plain name finds this method, which hides the
        // free function.
        return zelk::runFfmpegExport(process, ffmpeg, request, useNvenc, control);
    }
    bool transcode(const EncodeRequest& request, bool hardware, ExportControl& control) override {
        return transcodeWithMediaFoundation(request, hardware, control);
    }
    std::int64_t sourceTicks(const std::wstring& source) override {
        return mediaDurationWithMediaFoundation(source);
    }
    bool processRunning(std::uint32_t processId) override {
        UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
        if (!process) {
            // No such process is ERROR_INVALID_PARAMETER; access denied means
            // it runs.
            return GetLastError() != ERROR_INVALID_PARAMETER;
        }
        // A process object can outlive its process while a handle to it is open, so a successful
        // open proves nothing yet. The zero wait times out while the process still runs.
        return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
    }
};

}  // namespace

ExportPlatform& platformExport() {
    static Win32ExportPlatform platform;
    return platform;
}

}  // namespace zelk
