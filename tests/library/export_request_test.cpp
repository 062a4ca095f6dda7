/*
 * Checks that ThreadExportRunner works on one job at a time and gives out each result once. The
 * fake job waits until the test sets `release`, which keeps the runner busy for as long as needed,
 * then fills its slot and sets `reported`. The runner's second callback takes the slot's content
 * when the test collects.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "library/export_request.h"

namespace zelk {
namespace {

// The export job as the real one behaves: works on its thread, leaves its
// result in a slot and reports once.
struct FakeJob {
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    bool reported = false;
    std::wstring slot;
    ExportRequest seen;

    void run(const ExportRequest& request) {
        std::unique_lock<std::mutex> hold(lock);
        seen = request;
        // The limit keeps a test that stops early from hanging in the runner's destructor.
        changed.wait_for(hold, std::chrono::seconds(30), [&] { return release; });
        slot = request.sourcePath + L" — Telegram.mp4";
        reported = true;
        changed.notify_all();
    }
};

TEST(ThreadExportRunner, RunsOneJobAtATimeAndHandsOverItsResultOnce) {
    // Declared before the runner and so destroyed after it, because the job's thread still uses it
    // while the runner's destructor waits.
    FakeJob job;
    ThreadExportRunner runner([&](const ExportRequest& r) { job.run(r); },
                              [&] { return std::exchange(job.slot, {}); });
    EXPECT_FALSE(runner.held());
    EXPECT_EQ(runner.collect(), L"");
    ASSERT_TRUE(runner.start({L"rec", true, L"ff", 3, 9, true}));
    EXPECT_TRUE(runner.held());
    EXPECT_FALSE(runner.start(ExportRequest{L"other", false, L"", 0, 0, false}));
    {
        std::lock_guard<std::mutex> hold(job.lock);
        job.release = true;
    }
    job.changed.notify_all();
    {
        std::unique_lock<std::mutex> hold(job.lock);
        ASSERT_TRUE(
            job.changed.wait_for(hold, std::chrono::seconds(30), [&] { return job.reported; }));
    }
    EXPECT_TRUE(runner.held());  // until collected
    EXPECT_EQ(runner.collect(), L"rec — Telegram.mp4");
    EXPECT_FALSE(runner.held());
    EXPECT_EQ(job.seen.startSeconds, 3);
    EXPECT_EQ(job.seen.endSeconds, 9);
    EXPECT_TRUE(job.seen.forClipboard);
    EXPECT_EQ(job.seen.ffmpegPath, L"ff");
    EXPECT_EQ(runner.collect(), L"");
    // The next job may start now; the destructor waits for it.
    job.release = true;
    // `release` is still set, so this job ends without waiting.
    EXPECT_TRUE(runner.start(ExportRequest{L"next", false, L"", 0, 0, false}));
}

}  // namespace
}  // namespace zelk
