#include <windows.h>

#include "cli/console.h"
#include "cli/signals.h"

namespace zelk::cli {

namespace {

std::atomic<std::atomic<bool>*> target{nullptr};
std::atomic<bool> finished{false};
std::atomic<int> interrupts{0};

// Windows ends the process once the handler of a close, log-off or shut-down
// event returns (and after 5 s at the latest), so for those the handler waits
// for the file to be finished.
constexpr int kCloseWaitMs = 4'500;

BOOL WINAPI onConsoleEvent(DWORD event) {
    std::atomic<bool>* stop = target.load();
    if (!stop) {
        return FALSE;
    }
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: {
            // The third Ctrl+C falls through to the default: the process ends.
            const int count = interrupts.fetch_add(1) + 1;
            if (count >= 3) {
                return FALSE;
            }
            stop->store(true);
            if (count == 2) {
                // The handler runs on a thread of its own: the console may be written.
                printErr(kMessageStillSaving);
            }
            return TRUE;
        }
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            stop->store(true);
            for (int waited = 0; waited < kCloseWaitMs && !finished.load(); waited += 50) {
                Sleep(50);
            }
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void installStopSignals(std::atomic<bool>& stop) {
    finished = false;
    interrupts = 0;
    target = &stop;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void removeStopSignals() {
    finished = true;
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    target = nullptr;
}

}  // namespace zelk::cli
