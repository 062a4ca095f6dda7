/*
 * Runs a supplied commit function on a background thread, so request() only sets a flag and never
 * waits for the commit itself. One mutex guards the flags and the first error, and one condition
 * variable wakes both the worker and finish(), which commits on its caller's thread.
 */
#include "encoders/periodic_commit.h"

#include <chrono>

namespace zelk {

namespace {

std::int64_t steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

PeriodicCommit::PeriodicCommit(std::function<int()> commit, int intervalMs)
    : commit_(std::move(commit)), intervalMs_(intervalMs), thread_([this] { run(); }) {}

PeriodicCommit::~PeriodicCommit() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PeriodicCommit::request() {
    const std::int64_t now = steadyMilliseconds();
    {
        std::lock_guard guard(lock_);
        // With an interval of 1000, a request accepted at 5000 makes one at 5400 vanish, not wait;
        // one at 6000 passes if nothing is pending or running.
        if (now - lastRequestMs_ < intervalMs_ || committing_ || wanted_) {
            return;
        }
        wanted_ = true;
        lastRequestMs_ = now;
    }
    changed_.notify_all();
}

bool PeriodicCommit::finish() {
    {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return !committing_; });
        wanted_ = false;
    }
    note(commit_());
    return failure() == 0;
}

int PeriodicCommit::failure() {
    std::lock_guard guard(lock_);
    return failure_;
}

void PeriodicCommit::setInterval(int milliseconds) {
    std::lock_guard guard(lock_);
    intervalMs_ = milliseconds;
}

void PeriodicCommit::note(int error) {
    std::lock_guard guard(lock_);
    // The first nonzero error sticks, so a later success cannot hide it from finish().
    if (failure_ == 0) {
        failure_ = error;
    }
}

void PeriodicCommit::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return wanted_ || stopping_; });
        // Tested before wanted_, so destruction drops a commit that has not started.
        if (stopping_) {
            return;
        }
        wanted_ = false;
        committing_ = true;
        // Released during the commit so request() can return at once; committing_ makes finish()
        // wait meanwhile.
        guard.unlock();
        const int error = commit_();
        guard.lock();
        if (failure_ == 0) {
            failure_ = error;
        }
        committing_ = false;
        changed_.notify_all();
    }
}

}  // namespace zelk
