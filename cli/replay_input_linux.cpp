#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "cli/replay_input.h"

namespace zelk::cli {

struct StandardInput::State {
    bool ended = false;
};

StandardInput::StandardInput() : state_(std::make_unique<State>()) {}

StandardInput::~StandardInput() = default;

bool StandardInput::read(std::string& text, int timeoutMs) {
    if (state_->ended) {
        return false;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&input, 1, timeoutMs);
    if (ready < 0) {
        // A signal (a save or stop request) cut the wait short.
        return errno == EINTR;
    }
    if (ready == 0) {
        return true;
    }
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    if (got <= 0) {
        state_->ended = true;
        return false;
    }
    text.append(buffer, static_cast<std::size_t>(got));
    return true;
}

namespace {

std::atomic<std::atomic<bool>*> saveTarget{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler stores into it");

void onSaveSignal(int) {
    if (std::atomic<bool>* save = saveTarget.load()) {
        save->store(true);
    }
}

void setSaveHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
}

}  // namespace

void installSaveSignal(std::atomic<bool>& save) {
    saveTarget = &save;
    setSaveHandler(onSaveSignal);
    // main holds SIGUSR1 back until this handler is there; a request that
    // came meanwhile is delivered now.
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGUSR1);
    ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

void removeSaveSignal() {
    // Ignored rather than the default (which ends the process): a late
    // request after the end changes nothing.
    setSaveHandler(SIG_IGN);
    saveTarget = nullptr;
}

}  // namespace zelk::cli
