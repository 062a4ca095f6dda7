#pragma once

#include <atomic>

namespace zelk::cli {

// Ctrl+C, SIGINT, SIGTERM and SIGHUP (and on Windows the console's close, log-off and
// shut-down events) set `stop` instead of killing the process, so that the
// recording finishes its file. A second Ctrl+C ends the process at once.
void installStopSignals(std::atomic<bool>& stop);

// The file is finished: a console that is closing may end the process now.
// Also forgets the flag.
void removeStopSignals();

}  // namespace zelk::cli
