#pragma once

#include <atomic>

namespace zelk::cli {

// Ctrl+C, SIGINT, SIGTERM and SIGHUP (and on Windows the console's close, log-off and
// shut-down events) set `stop` instead of killing the process, so that the
// recording finishes its file. A second one says on standard error that the
// file is being saved and how to abort; only a third ends the process at once
// (a second press soon after the first is a common impatience, not a wish to
// lose the recording).
void installStopSignals(std::atomic<bool>& stop);

constexpr const wchar_t* kMessageStillSaving =
    L"Файл сохраняется, подождите. Ещё одно нажатие Ctrl+C прервёт работу без сохранения.";

// The file is finished: a console that is closing may end the process now.
// Also forgets the flag.
void removeStopSignals();

}  // namespace zelk::cli
