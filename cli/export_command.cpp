#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

#include "base/file_system.h"
#include "cli/capture_options.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/signals.h"
#include "cli/terminal_text.h"
#include "engine/outputs/complete_recording.h"
#include "export/export_job.h"
#include "library/gallery_filter.h"

namespace zelk::cli {

namespace {

constexpr const wchar_t* kMessageThreadFailed = L"Не удалось запустить обработку.";
constexpr int kPollMs = 100;

struct ExportOptions {
    ExportJob job;
    bool progress = false;
};

bool parseSeconds(const std::wstring& text, std::int32_t& seconds) {
    double value = 0;
    // "90" passes and "1.5" does not. NaN differs from its own floor and infinity fails the range
    // test, so the cast below is well defined.
    if (!parseNumber(text, value) || value != std::floor(value) ||
        value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    seconds = static_cast<std::int32_t>(value);
    return true;
}

// Empty on success, else the reason for the usage text.
std::wstring parseOptions(const std::vector<std::wstring>& args, ExportOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == L"--start" || arg == L"--end") {
            std::int32_t& field =
                arg == L"--start" ? options.job.startSeconds : options.job.endSeconds;
            // A negative time is no place in the video (the copy would start
            // with that many seconds of nothing).
            if (!hasValue || !parseSeconds(args[++i], field) || field < 0) {
                return L"Параметру " + arg + L" нужно целое число секунд, не меньше 0.";
            }
        } else if (arg == L"--ffmpeg") {
            if (!hasValue || args[i + 1].empty()) {
                return L"Параметру --ffmpeg нужен путь к ffmpeg.";
            }
            options.job.ffmpegPath = args[++i];
        } else if (arg == L"--hardware") {
            options.job.hardware = true;
        } else if (arg == L"--progress") {
            options.progress = true;
        } else if (!arg.empty() && arg.front() != L'-' && options.job.sourcePath.empty()) {
            options.job.sourcePath = arg;
        } else {
            return L"Неизвестный параметр команды export: " + quotedForTerminal(arg);
        }
    }
    if (options.job.sourcePath.empty()) {
        return L"Команде export нужен путь к записи.";
    }
    // The gallery's rule for the range: an end, when given, after the start.
    if (options.job.endSeconds != 0 && options.job.endSeconds <= options.job.startSeconds) {
        return kMessageTrimRange;
    }
    return {};
}

// Why path cannot be exported, or empty. Links are followed.
std::wstring sourceProblem(const std::wstring& path) {
    if (!platformFileSystem().exists(path)) {
        return L"Запись для экспорта не найдена: " + quotedForTerminal(path);
    }
    if (!openReadOnly(path)) {
        return L"Экспортировать можно только файл записи, а «" + quotedForTerminal(path) +
               L"» — не обычный файл или его не удалось открыть для чтения.";
    }
    return {};
}

// After a failed export: why no encoder could read the source, when it is
// no recording at all (empty, or neither AVI nor MP4); empty otherwise, as
// the failure may then have any cause.
std::wstring foreignSource(const std::wstring& path) {
    std::unique_ptr<CheckedFile> file = openReadOnly(path);
    std::uint64_t size = 0;
    if (!file || !file->size(size)) {
        return {};
    }
    const RecordingCheck check = checkCompleteRecording(*file, size, path);
    return check.foreign ? L"\n\nИсходник не похож на запись. " + check.problem : L"";
}

}  // namespace

int exportCommand(const std::vector<std::wstring>& args) {
    ExportOptions options;
    const std::wstring reason = parseOptions(args, options);
    if (!reason.empty()) {
        return usageError(reason);
    }
    // The source must be a recording on disk: a missing file has nothing to
    // save, and a FIFO or a device would hold the encoders for ever.
    if (const std::wstring problem = sourceProblem(options.job.sourcePath); !problem.empty()) {
        printErr(problem);
        return kExitFailed;
    }
    if (const std::wstring failure = preparePlatform(); !failure.empty()) {
        printErr(failure);
        return kExitFailed;
    }

    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    installStopSignals(stop);
    std::thread thread;
    try {
        thread = std::thread([&] { runExport(options.job, [&](bool, bool) { finished = true; }); });
    } catch (const std::system_error&) {
        removeStopSignals();
        printErr(kMessageThreadFailed);
        return kExitFailed;
    }
    std::int32_t shown = -1;
    while (!finished) {
        if (stop) {
            cancelExport();
        }
        const std::int32_t permille = exportControl().progressPermille;
        if (options.progress && permille >= 0 && permille / 10 != shown) {
            shown = permille / 10;
            printErr(std::to_wstring(shown) + L"%");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    thread.join();
    removeStopSignals();

    const std::wstring result = takeExportResult();
    if (result.empty()) {
        printErr(kMessageExportFailed + foreignSource(options.job.sourcePath));
        return kExitFailed;
    }
    if (options.progress && shown != 100) {
        printErr(L"100%");
    }
    printOut(quotedForTerminal(result));
    return kExitOk;
}

}  // namespace zelk::cli
