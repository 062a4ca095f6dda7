#include <signal.h>

#include "cli/signals.h"

namespace zelk::cli {

namespace {

std::atomic<std::atomic<bool>*> target{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler stores into it");

void onSignal(int) {
    if (std::atomic<bool>* stop = target.load()) {
        stop->store(true);
    }
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // The first signal asks the recording to finish; the handler then steps
    // aside, so that a second Ctrl+C ends a process that does not react.
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal finishes the file the same way.
    sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

void installStopSignals(std::atomic<bool>& stop) {
    target = &stop;
    setHandler(onSignal);
}

void removeStopSignals() {
    setHandler(SIG_DFL);
    target = nullptr;
}

}  // namespace zelk::cli
