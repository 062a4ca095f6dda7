#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "base/unique_handle_win32.h"
#include "cli/replay_input.h"

namespace zelk::cli {

namespace {

// What the reader thread hands over. It is shared with the thread, which may
// outlive the reader object when its blocking read cannot be cancelled.
struct Pipe {
    std::mutex lock;
    std::condition_variable changed;
    std::string pending;
    bool ended = false;
    bool woken = false;      // wake() since the last read
    HANDLE input = nullptr;  // standard input, owned by the process
};

DWORD WINAPI readInput(void* parameter) {
    auto* owned = static_cast<std::shared_ptr<Pipe>*>(parameter);
    std::shared_ptr<Pipe> pipe = std::move(*owned);
    delete owned;
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        // A console, a pipe or a file alike: a blocking read that ends with
        // ERROR_BROKEN_PIPE (pipe closed), 0 bytes (end of file, Ctrl+Z) or
        // ERROR_OPERATION_ABORTED (CancelSynchronousIo).
        const BOOL read = ReadFile(pipe->input, buffer, sizeof buffer, &got, nullptr);
        std::lock_guard<std::mutex> guard(pipe->lock);
        if (!read || got == 0) {
            pipe->ended = true;
            pipe->changed.notify_all();
            return 0;
        }
        pipe->pending.append(buffer, got);
        pipe->changed.notify_all();
    }
}

}  // namespace

struct StandardInput::State {
    std::shared_ptr<Pipe> pipe = std::make_shared<Pipe>();
    UniqueHandle thread;
};

StandardInput::StandardInput() : state_(std::make_unique<State>()) {
    Pipe& pipe = *state_->pipe;
    pipe.input = GetStdHandle(STD_INPUT_HANDLE);
    if (pipe.input == nullptr || pipe.input == INVALID_HANDLE_VALUE) {
        pipe.ended = true;
        return;
    }
    auto* handOver = new std::shared_ptr<Pipe>(state_->pipe);
    state_->thread.reset(CreateThread(nullptr, 0, readInput, handOver, 0, nullptr));
    if (!state_->thread) {
        delete handOver;
        pipe.ended = true;
    }
}

StandardInput::~StandardInput() {
    if (!state_->thread) {
        return;
    }
    // The thread is most likely blocked in ReadFile; cancelling ends that
    // read. Where it cannot be cancelled the thread is left to the process's
    // exit: it holds only its share of the pipe state.
    CancelSynchronousIo(state_->thread.get());
    WaitForSingleObject(state_->thread.get(), 500);
}

bool StandardInput::read(std::string& text, int timeoutMs) {
    Pipe& pipe = *state_->pipe;
    std::unique_lock<std::mutex> guard(pipe.lock);
    // Once the input has ended only a wake-up (or the time) ends the wait.
    const bool ended = pipe.ended;
    pipe.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&pipe, ended] {
        return (!ended && (pipe.ended || !pipe.pending.empty())) || pipe.woken;
    });
    pipe.woken = false;
    text += pipe.pending;
    pipe.pending.clear();
    return !pipe.ended;
}

void StandardInput::wake() {
    Pipe& pipe = *state_->pipe;
    {
        std::lock_guard<std::mutex> guard(pipe.lock);
        pipe.woken = true;
    }
    pipe.changed.notify_all();
}

void installSaveSignal(std::atomic<bool>&) {}

void removeSaveSignal() {}

}  // namespace zelk::cli
