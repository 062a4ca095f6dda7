/*
 * Hands the thread runner two callbacks: one runs an export on its thread and posts the end to the
 * main window, the other fetches the result.
 */
#include "app/export_runner_win32.h"

#include "base/app_messages.h"
#include "export/export_job.h"

namespace zelk {

namespace {

// The export thread's body: the job, then its end message to window.
void exportOnThread(HWND window, const ExportRequest& request) {
    const ExportJob job{request.sourcePath,   request.hardware,   request.ffmpegPath,
                        request.startSeconds, request.endSeconds, request.forClipboard};
    runExport(job, [window](bool forClipboard, bool nvencUsed) {
        PostMessageW(window, kMessageExportFinished, forClipboard ? 1 : 0, nvencUsed ? 1 : 0);
    });
}

}  // namespace

ProgramExports::ProgramExports(HWND mainWindow)
    : runner_([mainWindow](const ExportRequest& request) { exportOnThread(mainWindow, request); },
              [] { return takeExportResult(); }) {}

void ProgramExports::stopAndJoin() {
    if (!runner_.held()) {
        return;
    }
    // Cancelled before collecting: collect waits for the thread, which would otherwise work
    // through the rest of the export.
    cancelExport();
    runner_.collect();
}

}  // namespace zelk
