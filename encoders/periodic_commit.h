#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace zelk {

// Makes a file durable off its writing thread, no more often than once an
// interval: the writer asks after each write, a thread of its own commits.
// The first commit that fails is kept with its error code: a system may
// report a write it lost only once, so a later commit that passes does not
// make the file whole again.
class PeriodicCommit {
public:
    // commit answers 0, or the platform's error code of its failure (errno,
    // the Windows error). Starts the thread; raises std::system_error when
    // there is none to be had.
    explicit PeriodicCommit(std::function<int()> commit, int intervalMs = 1000);
    // Waits for a commit under way.
    ~PeriodicCommit();
    PeriodicCommit(const PeriodicCommit&) = delete;
    PeriodicCommit& operator=(const PeriodicCommit&) = delete;

    // After a write: a commit starts on the thread unless one ran less than
    // the interval ago or is still under way.
    void request();
    // Waits for a commit under way, then commits on the calling thread.
    // False when this one or any before it failed.
    bool finish();
    // 0, or the error code of the first commit that failed.
    int failure();
    void setInterval(int milliseconds);

private:
    void run();
    void note(int error);

    std::function<int()> commit_;
    int intervalMs_;
    std::int64_t lastRequestMs_ = -1'000'000;

    std::mutex lock_;
    std::condition_variable changed_;
    bool wanted_ = false;
    bool committing_ = false;
    bool stopping_ = false;
    int failure_ = 0;
    std::thread thread_;  // last: starts once everything it uses exists
};

}  // namespace zelk
