#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace zelk {

class FileSystem;

// One export request, captured by value by the export thread.
struct ExportJob {
    std::wstring sourcePath;  // the recording to export
    bool hardware = false;    // the Hardware setting at request time
    std::wstring ffmpegPath;  // the tested ffmpeg, empty when none
    std::int32_t startSeconds = 0;
    std::int32_t endSeconds = 0;  // 0: to the end of the video
    bool forClipboard = false;    // requested by the clipboard copy
};

// What every encoder of an export is asked for: the source, the file to
// write and the range in whole seconds (end 0 = to the end).
struct EncodeRequest {
    std::wstring source;
    std::wstring output;
    std::int32_t startSeconds = 0;
    std::int32_t endSeconds = 0;
    // The source's length in 100 ns when known (0: unknown), for the progress
    // of an encoder that cannot tell it.
    std::int64_t sourceTicks = 0;
};

// Shared between the export thread and whoever watches it.
struct ExportControl {
    // Set by the program's exit (and Ctrl+C in zelk-cli): a running ffmpeg is
    // terminated, the transcoder stops, and the job ends without a result.
    std::atomic<bool> cancelRequested{false};
    // The share of the current encoder's work done, 0…1000; −1 while unknown.
    std::atomic<std::int32_t> progressPermille{-1};
};

// The platform pieces the export runs on; fakes stand in for them in tests.
class ExportPlatform {
public:
    virtual ~ExportPlatform() = default;
    virtual FileSystem& files() = 0;
    virtual std::uint32_t processId() = 0;
    // Milliseconds since the system started (GetTickCount64).
    virtual std::uint64_t tickCount() = 0;
    // ffmpeg with NVENC or x264; true when it ended with exit code 0.
    virtual bool runFfmpegExport(const std::wstring& ffmpeg, const EncodeRequest& request,
                                 bool useNvenc, ExportControl& control) = 0;
    // The platform's own transcoder (the system's media framework on Windows); true when
    // the output was written and finalised. It deletes its output on failure.
    virtual bool transcode(const EncodeRequest& request, bool hardware, ExportControl& control) = 0;
    // The source's length in 100 ns, 0 when it cannot be read.
    virtual std::int64_t sourceTicks(const std::wstring& source) { return 0; }
    // Whether a process of this id runs (or may run: when it cannot be told).
    virtual bool processRunning(std::uint32_t processId) { return true; }
};

// The platform's pieces: the real file system, processes and transcoder.
ExportPlatform& platformExport();

struct ExportOutcome {
    std::wstring path;  // the finished copy; empty after a failure
    bool nvencUsed = false;
};

// The export itself: derives the names, tries NVENC through ffmpeg, the
// platform transcoder and x264 through ffmpeg in this order, accepts an
// encoder's file only when it is a complete MP4 ("moov" and "mdat"), and
// renames it to the first free final name without ever replacing a file.
// Nothing is raised; no temporary file is left behind. First it removes the
// temporary files of exports that were killed: those in the source's folder
// whose process has ended and that no process holds open.
ExportOutcome exportCopy(const ExportJob& job, ExportPlatform& platform,
                         ExportControl& control) noexcept;

// Told exactly once per job, after exportResult has been set (on success).
// On Windows the caller posts kMessageExportFinished (wParam forClipboard, lParam
// nvencUsed) from it.
using ExportReport = std::function<void(bool forClipboard, bool nvencUsed)>;

// The export thread's body: exportCopy on the platform with the process's
// control block, the result into exportResult, then report. Raises nothing.
void runExport(const ExportJob& job, const ExportReport& report);
void runExport(const ExportJob& job, ExportPlatform& platform, ExportControl& control,
               const ExportReport& report);

// The path of the last finished copy, handed over once: the slot is empty
// afterwards. Read only after the export thread has been joined.
std::wstring takeExportResult();

// What the user is told when an export ends without a copy (the failure box
// of the clipboard copy and the gallery, the error text of zelk-cli export).
constexpr const wchar_t* kMessageExportFailed =
    L"Не удалось подготовить MP4. Проверьте длительность, свободное место и поддержку кодека. "
    L"Исходник сохранён.";

// The process's control block, used by runExport(job, report).
ExportControl& exportControl();

// For the program's exit: stops a running export (ffmpeg is terminated) so
// that its thread can be joined at once. It stays set: later exports of this
// process end without a result.
void cancelExport();

}  // namespace zelk
