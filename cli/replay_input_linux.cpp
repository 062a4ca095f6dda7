#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "base/unique_fd_linux.h"
#include "cli/replay_input.h"

namespace zelk::cli {

namespace {

// The write end of the reader's wake-up pipe, for the save signal's handler.
std::atomic<int> wakeTarget{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads it");

void poke(int fd) {
    if (fd >= 0) {
        const char byte = 1;
        // Non-blocking: a full pipe already wakes the reader.
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
}

}  // namespace

// A pipe beside standard input: a byte in it ends the wait of a read, so
// that a save's result or a signal is acted on at once.
struct StandardInput::State {
    bool ended = false;
    UniqueFd wakeRead;
    UniqueFd wakeWrite;
};

StandardInput::StandardInput() : state_(std::make_unique<State>()) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        state_->wakeRead.reset(ends[0]);
        state_->wakeWrite.reset(ends[1]);
        wakeTarget = ends[1];
    }
}

StandardInput::~StandardInput() {
    wakeTarget = -1;
}

void StandardInput::wake() {
    poke(state_->wakeWrite.get());
}

bool StandardInput::read(std::string& text, int timeoutMs) {
    // Once the input has ended only a wake-up (or the time) ends the wait.
    pollfd waits[2] = {{state_->wakeRead.get(), POLLIN, 0},
                       {state_->ended ? -1 : STDIN_FILENO, POLLIN, 0}};
    const int ready = ::poll(waits, 2, timeoutMs);
    if (ready < 0) {
        // A signal (a save or stop request) cut the wait short.
        return !state_->ended && errno == EINTR;
    }
    if (waits[0].revents != 0) {
        char drained[64];
        while (::read(state_->wakeRead.get(), drained, sizeof drained) > 0) {
        }
    }
    if (state_->ended) {
        return false;
    }
    if ((waits[1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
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
    const int saved = errno;
    poke(wakeTarget.load());
    errno = saved;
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
