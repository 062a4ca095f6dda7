#include "export/export_job.h"

#include <mutex>
#include <optional>

#include "base/file_system.h"
#include "base/path_names.h"
#include "base/text.h"
#include "engine/outputs/recording_files.h"
#include "export/export_names.h"

namespace zelk {

namespace {

std::mutex resultLock;
std::wstring exportResult;

// Accepts the temporary file an encoder reported as written: a complete MP4
// (an exit code 0 also comes with empty files, e.g. for a start past the end).
// A rejected file is deleted so that the next encoder starts clean.
bool acceptOutput(bool encoded, const std::wstring& temporary, FileSystem& files) {
    if (encoded && verifySavedMp4(temporary, files)) {
        return true;
    }
    files.deleteFile(temporary);
    return false;
}

// Moves temporary to the first final name not taken. A move that fails while
// the name exists counts as taken; any other failure ends the search.
std::wstring renameToFinal(const ExportNames& names, FileSystem& files) {
    for (int k = 1; k <= kExportMaxNames; ++k) {
        const std::wstring target = exportFinalName(names, k);
        if (files.moveNoReplace(names.temporary, target)) {
            return target;
        }
        if (!files.exists(target)) {
            return {};
        }
    }
    return {};
}

// The temporary files that killed exports left beside the source: named for
// a process that has ended, and held by none (its ffmpeg died with it).
void removeStaleTemporaries(const std::wstring& source, ExportPlatform& platform) {
    const std::size_t nameStart = fileNameStart(source);
    const std::wstring folder =
        nameStart == 0 ? std::wstring(L".") : source.substr(0, nameStart - 1);
    const std::wstring prefix = source.substr(0, nameStart);
    FileSystem& files = platform.files();
    for (const std::wstring& name : files.listFiles(folder.empty() ? prefix : folder)) {
        const std::optional<std::uint32_t> owner = exportTemporaryOwner(name);
        if (owner && *owner != platform.processId() && !platform.processRunning(*owner)) {
            files.deleteIfUnused((nameStart == 0 ? std::wstring() : prefix) + name);
        }
    }
}

}  // namespace

ExportOutcome exportCopy(const ExportJob& job, ExportPlatform& platform,
                         ExportControl& control) noexcept {
    std::optional<ExportNames> names;
    control.progressPermille = -1;
    try {
        FileSystem& files = platform.files();
        removeStaleTemporaries(job.sourcePath, platform);
        names = exportNames(job.sourcePath, platform.processId(), platform.tickCount());
        if (!names) {
            return {};
        }
        // A temporary name that exists is never ours to delete.
        if (utf16Length(names->temporary) >= kExportMaxTemporaryUnits ||
            files.exists(names->temporary)) {
            return {};
        }
        EncodeRequest request{job.sourcePath, names->temporary, job.startSeconds, job.endSeconds};
        if (!job.ffmpegPath.empty() && job.endSeconds == 0) {
            // ffmpeg's own output goes nowhere: its share done is told by the
            // size of the copy against the length of the range.
            request.sourceTicks = platform.sourceTicks(job.sourcePath);
        }
        const auto cancelled = [&] { return control.cancelRequested.load(); };

        bool done = false;
        bool nvencUsed = false;
        if (job.hardware && !job.ffmpegPath.empty() && !cancelled()) {
            done = acceptOutput(platform.runFfmpegExport(job.ffmpegPath, request, true, control),
                                names->temporary, files);
            nvencUsed = done;
        }
        if (!done && !cancelled()) {
            files.deleteFile(names->temporary);
            done = acceptOutput(platform.transcode(request, job.hardware, control),
                                names->temporary, files);
        }
        if (!done && !job.ffmpegPath.empty() && !cancelled()) {
            files.deleteFile(names->temporary);
            done = acceptOutput(platform.runFfmpegExport(job.ffmpegPath, request, false, control),
                                names->temporary, files);
        }

        ExportOutcome outcome;
        if (done && !cancelled()) {
            outcome.path = renameToFinal(*names, files);
            outcome.nvencUsed = nvencUsed && !outcome.path.empty();
        }
        files.deleteFile(names->temporary);
        return outcome;
    } catch (...) {
        if (names) {
            try {
                platform.files().deleteFile(names->temporary);
            } catch (...) {
            }
        }
        return {};
    }
}

void runExport(const ExportJob& job, const ExportReport& report) {
    runExport(job, platformExport(), exportControl(), report);
}

void runExport(const ExportJob& job, ExportPlatform& platform, ExportControl& control,
               const ExportReport& report) {
    const ExportOutcome outcome = exportCopy(job, platform, control);
    if (!outcome.path.empty()) {
        try {
            std::lock_guard<std::mutex> lock(resultLock);
            exportResult = outcome.path;
        } catch (...) {
        }
    }
    if (report) {
        try {
            report(job.forClipboard, outcome.nvencUsed);
        } catch (...) {
        }
    }
}

std::wstring takeExportResult() {
    std::lock_guard<std::mutex> lock(resultLock);
    std::wstring taken;
    taken.swap(exportResult);
    return taken;
}

ExportControl& exportControl() {
    static ExportControl control;
    return control;
}

void cancelExport() {
    exportControl().cancelRequested = true;
}

}  // namespace zelk
