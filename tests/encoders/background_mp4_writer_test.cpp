/*
 * Checks how BackgroundMp4Writer passes samples from the calling thread to a wrapped Mp4Writer on
 * a thread of its own. Two fake writers stand in for the encoder: one takes copied samples and can
 * stall or fail on request, the other lends its own memory to be filled in place. Both write what
 * reaches them into a log owned by the test, which must outlive the writer and is therefore
 * declared first. The tests cover order, buffer reuse, lending, waiting on a full queue, and the
 * point at which failures reach the caller.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "encoders/background_mp4_writer.h"

namespace zelk {
namespace {

// Records what reaches it and on which thread; can fail a chosen sample and
// be held back to fill the queue.
class RecordingWriter final : public Mp4Writer {
public:
    // The entries of calls and threads are added together, so the same index in both describes one
    // call. hold is atomic because the test changes it while the writing thread polls it.
    struct Log {
        std::mutex lock;
        std::vector<std::string> calls;
        std::vector<std::thread::id> threads;
        std::atomic<bool> hold{false};
        // Position in calls at which a sample fails, counting create as 0; -1 matches nothing.
        int failAt = -1;
    };

    explicit RecordingWriter(Log& log) : log_(log) {}

    HResult enterThread() override { return 0; }
    void leaveThread() override {}
    HResult startFramework() override { return 0; }
    void create(const std::wstring&, std::int32_t, std::int32_t, std::int32_t, bool,
                bool) override {
        note("create");
        begun_ = true;
    }
    EncoderKind encoder() override { return EncoderKind::H264Cpu; }
    bool begun() const override { return begun_; }
    void writeVideo(const SampleFill& fill, std::int64_t time, std::int64_t) override {
        // Waits without holding the log's lock, so a held sample doesn't block others from using
        // the log.
        while (log_.hold) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // NV12 takes one and a half bytes per pixel, so 4 x 2 gives 12 bytes. The size is fixed
        // here and has to match the 4 and 2 the tests pass to create.
        std::vector<std::uint8_t> bytes(nv12FrameBytes(4, 2));
        fill(bytes.data(), bytes.size());
        sample("video " + std::to_string(time) + " " + std::to_string(bytes[0]));
    }
    void writeAudio(std::int32_t count, const SampleFill& fill, std::int64_t time,
                    std::int64_t) override {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 4);
        fill(bytes.data(), bytes.size());
        // Logs the last byte, so a fill that stops short shows up as 0.
        sample("audio " + std::to_string(time) + " " + std::to_string(bytes.back()));
    }
    void finalize() override {
        note("finalize");
        begun_ = false;
    }
    void release() override {
        note("release");
        begun_ = false;
    }

private:
    void note(const std::string& call) {
        std::lock_guard<std::mutex> guard(log_.lock);
        log_.calls.push_back(call);
        log_.threads.push_back(std::this_thread::get_id());
    }
    void sample(const std::string& call) {
        int index;
        {
            // The lock is released before note takes it again; std::mutex is not recursive, so
            // holding it across that call would deadlock.
            std::lock_guard<std::mutex> guard(log_.lock);
            index = static_cast<int>(log_.calls.size());
        }
        // A failed sample is not logged, so the count stays the same and any later sample would
        // fail as well.
        if (index == log_.failAt) {
            fail(L"Не удалось записать кадр MP4. (0x80070070)");
        }
        note(call);
    }

    Log& log_;
    bool begun_ = false;
};

// The value is captured by copy, so the returned fill stays valid after this call ends.
SampleFill filledWith(std::uint8_t value) {
    return
        [value](std::uint8_t* bytes, std::size_t size) { std::fill(bytes, bytes + size, value); };
}

TEST(BackgroundMp4Writer, WritesInOrderOnItsOwnThreadAndFinalizesLast) {
    RecordingWriter::Log log;
    BackgroundMp4Writer writer(std::make_unique<RecordingWriter>(log), 2);
    writer.create(L"x.partial.mp4", 4, 2, 30, true, false);
    for (int i = 0; i < 20; ++i) {
        writer.writeVideo(filledWith(static_cast<std::uint8_t>(i)), i, 1);
        writer.writeAudio(3, filledWith(static_cast<std::uint8_t>(100 + i)), i, 1);
    }
    writer.finalize();
    // One create, 20 pairs of samples and one finalize. Pair i sits at 1 + 2i and 2 + 2i: for i =
    // 3, entry 7 is "video 3 3" and entry 8 is "audio 3 103". Reading the log without its lock
    // relies on finalize returning only when the thread has no more to write.
    ASSERT_EQ(log.calls.size(), 42u);
    EXPECT_EQ(log.calls.front(), "create");
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(log.calls[1 + 2 * i], "video " + std::to_string(i) + " " + std::to_string(i));
        EXPECT_EQ(log.calls[2 + 2 * i],
                  "audio " + std::to_string(i) + " " + std::to_string(100 + i));
        EXPECT_NE(log.threads[1 + 2 * i], std::this_thread::get_id());
    }
    EXPECT_EQ(log.calls.back(), "finalize");
    EXPECT_FALSE(writer.begun());
}

TEST(BackgroundMp4Writer, FrameBuffersAreReusedAndKeepTheirPictures) {
    RecordingWriter::Log log;
    BackgroundMp4Writer writer(std::make_unique<RecordingWriter>(log), 2);
    writer.create(L"x.partial.mp4", 4, 2, 30, false, false);
    // A new buffer starts out zeroed; a reused one still holds an earlier
    // picture (every picture here is non-zero).
    int fresh = 0;
    for (int i = 0; i < 200; ++i) {
        writer.writeVideo(
            [&fresh, i](std::uint8_t* bytes, std::size_t size) {
                // Looks at the buffer before filling it. The count is a plain int, which relies on
                // the fill running inside writeVideo on the calling thread.
                fresh += bytes[0] == 0 ? 1 : 0;
                std::fill(bytes, bytes + size, static_cast<std::uint8_t>(1 + i % 255));
            },
            i, 1);
    }
    writer.finalize();
    // No more than can be in flight at once: the two queued, the one in the
    // encoder and the one being filled.
    EXPECT_LE(fresh, 4) << "new buffers while recording";
    ASSERT_EQ(log.calls.size(), 202u);
    // A buffer reused while its picture was still queued would show a later picture's value here;
    // frame 199 must still carry 200.
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(log.calls[1 + i],
                  "video " + std::to_string(i) + " " + std::to_string(1 + i % 255));
    }
}

// Lends its frames: what the caller fills must arrive as that same memory,
// on the writer's thread.
class LendingWriter final : public Mp4Writer {
public:
    // Only points into the log's memory and doesn't own it, so destroying a frame leaves the bytes
    // in place for the lookup.
    struct Frame final : LentVideoFrame {
        explicit Frame(std::vector<std::uint8_t>& memory) { bytes = memory.data(); }
    };
    struct Log {
        std::mutex lock;
        std::vector<std::vector<std::uint8_t>> memory;  // one per lent frame
        std::vector<std::string> calls;
        std::thread::id writerThread;
        int copies = 0;
    };

    explicit LendingWriter(Log& log) : log_(log) {}

    HResult enterThread() override { return 0; }
    void leaveThread() override {}
    HResult startFramework() override { return 0; }
    void create(const std::wstring&, std::int32_t, std::int32_t, std::int32_t, bool,
                bool) override {
        begun_ = true;
    }
    EncoderKind encoder() override { return EncoderKind::H264Cpu; }
    bool begun() const override { return begun_; }
    // The copying path; the count shows whether any frame bypassed lending.
    void writeVideo(const SampleFill&, std::int64_t, std::int64_t) override {
        std::lock_guard<std::mutex> guard(log_.lock);
        ++log_.copies;
    }
    std::unique_ptr<LentVideoFrame> lendVideoFrame() override {
        // Lending and writing can happen on different threads, and both use the memory list.
        std::lock_guard<std::mutex> guard(log_.lock);
        log_.memory.emplace_back(nv12FrameBytes(4, 2));
        return std::make_unique<Frame>(log_.memory.back());
    }
    void writeLentVideo(std::unique_ptr<LentVideoFrame> frame, std::int64_t time,
                        std::int64_t) override {
        std::lock_guard<std::mutex> guard(log_.lock);
        // Finds the frame by address, not by content, so a copy with the same picture would be
        // logged as "not lent".
        const auto lent = std::find_if(log_.memory.begin(), log_.memory.end(),
                                       [&](auto& memory) { return memory.data() == frame->bytes; });
        log_.calls.push_back("video " + std::to_string(time) + " " +
                             (lent == log_.memory.end() ? std::string("not lent")
                                                        : std::to_string(frame->bytes[5])));
        log_.writerThread = std::this_thread::get_id();
    }
    void writeAudio(std::int32_t, const SampleFill&, std::int64_t, std::int64_t) override {}
    void finalize() override { begun_ = false; }
    void release() override { begun_ = false; }

private:
    Log& log_;
    bool begun_ = false;
};

TEST(BackgroundMp4Writer, LentFramesAreFilledInPlaceAndWrittenOnTheThread) {
    LendingWriter::Log log;
    // Each loan adds an entry that is not taken back, so the 20 frames below stay well within the
    // reserved 64.
    log.memory.reserve(64);  // lent memory stays where it is
    BackgroundMp4Writer writer(std::make_unique<LendingWriter>(log), 2);
    writer.create(L"x.partial.mp4", 4, 2, 30, false, false);
    for (int i = 0; i < 20; ++i) {
        writer.writeVideo(filledWith(static_cast<std::uint8_t>(10 + i)), i, 1);
    }
    writer.finalize();
    std::lock_guard<std::mutex> guard(log.lock);
    EXPECT_EQ(log.copies, 0);
    ASSERT_EQ(log.calls.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(log.calls[i], "video " + std::to_string(i) + " " + std::to_string(10 + i));
    }
    EXPECT_NE(log.writerThread, std::this_thread::get_id());
}

// With room for two queued samples and the encoder stalled on the first, exactly three writes can
// return. The remaining three complete only after the hold is lifted.
TEST(BackgroundMp4Writer, AFullQueueMakesTheWriterWait) {
    RecordingWriter::Log log;
    BackgroundMp4Writer writer(std::make_unique<RecordingWriter>(log), 2);
    writer.create(L"x.partial.mp4", 4, 2, 30, false, false);
    log.hold = true;
    std::atomic<int> written{0};
    std::thread producer([&] {
        for (int i = 0; i < 6; ++i) {
            writer.writeVideo(filledWith(1), i, 1);
            ++written;
        }
    });
    // One sample inside the held encoder, two waiting: the fourth write waits.
    for (int i = 0; i < 5000 && written < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Must not be an ASSERT: returning early would destroy a thread that is still joinable, which
    // terminates the program.
    EXPECT_EQ(written.load(), 3);
    // Has to come before the join, since the producer is waiting for room in the queue and would
    // otherwise never end.
    log.hold = false;
    producer.join();
    writer.finalize();
    // One create, six pictures and one finalize, so no sample was dropped while waiting.
    EXPECT_EQ(log.calls.size(), 8u);
}

TEST(BackgroundMp4Writer, AFailureOnTheThreadIsRaisedByTheNextCall) {
    RecordingWriter::Log log;
    log.failAt = 3;  // create, video 0, video 1, then the third sample fails
    BackgroundMp4Writer writer(std::make_unique<RecordingWriter>(log), 4);
    writer.create(L"x.partial.mp4", 4, 2, 30, false, false);
    std::wstring message;
    try {
        // Which call raises the failure depends on timing, so the loop is far longer than the
        // queue, and finalize is inside the try as well.
        for (int i = 0; i < 1000; ++i) {
            writer.writeVideo(filledWith(1), i, 1);
        }
        writer.finalize();
    } catch (const Failure& failure) {
        message = failure.message;
    }
    EXPECT_EQ(message, L"Не удалось записать кадр MP4. (0x80070070)");
    writer.release();
    std::lock_guard<std::mutex> guard(log.lock);
    // After a failure the wrapped writer is released and not finalized, so a broken recording
    // isn't completed as if it were whole.
    EXPECT_EQ(log.calls.back(), "release");
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "finalize"), 0);
}

// The only sample fails, at index 1 right after create, so no later write can report it and
// finalize has to. The test makes no release call itself, so the "release" at the end of the log
// must come from finalize cleaning up.
TEST(BackgroundMp4Writer, FinalizeRaisesAFailureLeftOnTheThread) {
    RecordingWriter::Log log;
    log.failAt = 1;
    BackgroundMp4Writer writer(std::make_unique<RecordingWriter>(log), 4);
    writer.create(L"x.partial.mp4", 4, 2, 30, false, false);
    writer.writeVideo(filledWith(1), 0, 1);
    EXPECT_THROW(writer.finalize(), Failure);
    EXPECT_EQ(log.calls.back(), "release");
    EXPECT_FALSE(writer.begun());
}

// Unlike a failure inside the encoder, one thrown by the caller's own fill must come out of that
// same writeAudio call with its message unchanged. The line after the call is reached only when
// nothing was thrown.
TEST(BackgroundMp4Writer, AFailingFillPassesOnAtOnce) {
    RecordingWriter::Log log;
    BackgroundMp4Writer writer(std::make_unique<RecordingWriter>(log), 4);
    writer.create(L"x.partial.mp4", 4, 2, 30, false, false);
    const SampleFill failing = [](std::uint8_t*, std::size_t) { fail(L"Звук недоступен."); };
    try {
        writer.writeAudio(4, failing, 0, 1);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message, L"Звук недоступен.");
    }
    writer.release();
}

}  // namespace
}  // namespace zelk
