#include <signal.h>
#include <unistd.h>

#include <string>

#include "base/text.h"
#include "cli/signals.h"

namespace zelk::cli {

namespace {

std::atomic<std::atomic<bool>*> target{nullptr};
std::atomic<int> received{0};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler stores into it");
static_assert(std::atomic<int>::is_always_lock_free, "the handler counts in it");

// Made before the handler runs: it may only write bytes that exist.
std::string savingNotice;

void onSignal(int number) {
    const int count = received.fetch_add(1) + 1;
    if (count >= 3) {
        // The third asks to abort: the default action ends the process.
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    if (std::atomic<bool>* stop = target.load()) {
        stop->store(true);
    }
    if (count == 2) {
        [[maybe_unused]] const ssize_t written =
            write(STDERR_FILENO, savingNotice.data(), savingNotice.size());
    }
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal finishes the file the same way.
    sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

void installStopSignals(std::atomic<bool>& stop) {
    savingNotice = toUtf8(kMessageStillSaving) + "\n";
    received = 0;
    target = &stop;
    setHandler(onSignal);
}

void removeStopSignals() {
    setHandler(SIG_DFL);
    target = nullptr;
}

}  // namespace zelk::cli
