#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace zelk::cli {

// Standard input read in pieces without blocking the caller for long, so that
// the replay command can watch its buffer and its input at once.
class StandardInput {
public:
    StandardInput();
    ~StandardInput();
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    // Waits up to timeoutMs for input or a wake() and appends what arrived to
    // text (also on the call that finds the end). False once the input has
    // ended (closed or unreadable); after that each call still waits, for a
    // wake() or the time.
    bool read(std::string& text, int timeoutMs);
    // Ends a read that waits now or the next one at once; safe from any
    // thread (the replay thread with a result).
    void wake();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// SIGUSR1 on Linux sets `save` (a save request from another program) and
// ends a read of the standard input that waits meanwhile; nothing on Windows,
// which has no such signal.
void installSaveSignal(std::atomic<bool>& save);
void removeSaveSignal();

}  // namespace zelk::cli
