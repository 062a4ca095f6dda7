#pragma once

#include <windows.h>

#include "library/export_request.h"

namespace zelk {

// The program's one export thread: runs the export job and posts its end
// to the main window (kMessageExportFinished), where the library collects
// its result.
class ProgramExports {
public:
    explicit ProgramExports(HWND mainWindow);
    ProgramExports(const ProgramExports&) = delete;
    ProgramExports& operator=(const ProgramExports&) = delete;

    ExportRunner& runner() { return runner_; }
    bool runs() const { return runner_.held(); }
    // The exit path: a running ffmpeg is terminated and the transcoder
    // stops, so the join returns at once; the unfinished copy is dropped.
    void stopAndJoin();

private:
    ThreadExportRunner runner_;
};

}  // namespace zelk
