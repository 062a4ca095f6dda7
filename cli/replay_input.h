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

    // Waits up to timeoutMs for input and appends what arrived to text (also
    // on the call that finds the end). False once the input has ended: closed
    // or unreadable.
    bool read(std::string& text, int timeoutMs);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// SIGUSR1 on Linux sets `save` (a save request from another program); nothing
// on Windows, which has no such signal.
void installSaveSignal(std::atomic<bool>& save);
void removeSaveSignal();

}  // namespace zelk::cli
