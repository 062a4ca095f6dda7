#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "encoders/mp4_writer.h"

namespace zelk {

// Runs the samples and the finalisation of another writer on a thread of its
// own, in the order they were written. A writer that encodes inside its
// write calls (libavcodec's x264) would otherwise spend the recording
// thread's time, which the adaptive rate reads as the machine being
// overloaded. Each sample is filled at once: a video frame straight into
// memory the inner writer lends (so that it reaches the encoder without a
// copy), else into a buffer of our own that the thread copies from; at most
// `maxQueued` samples wait, after that a write waits for the encoder. A
// failure on the thread is raised by the next write or by finalize.
class BackgroundMp4Writer final : public Mp4Writer {
public:
    BackgroundMp4Writer(std::unique_ptr<Mp4Writer> inner, std::size_t maxQueued = 4);
    ~BackgroundMp4Writer() override;
    BackgroundMp4Writer(const BackgroundMp4Writer&) = delete;
    BackgroundMp4Writer& operator=(const BackgroundMp4Writer&) = delete;

    HResult enterThread() override { return inner_->enterThread(); }
    void leaveThread() override { inner_->leaveThread(); }
    HResult startFramework() override { return inner_->startFramework(); }
    void create(const std::wstring& path, std::int32_t width, std::int32_t height, std::int32_t fps,
                bool hasAudio, bool hardware) override;
    EncoderKind encoder() override { return inner_->encoder(); }
    bool begun() const override { return inner_->begun(); }
    void writeVideo(const SampleFill& fill, std::int64_t time, std::int64_t duration) override;
    void writeAudio(std::int32_t count, const SampleFill& fill, std::int64_t time,
                    std::int64_t duration) override;
    void finalize() override;
    void release() override;

private:
    struct Sample {
        bool video = false;
        std::int32_t count = 0;
        std::vector<std::uint8_t> bytes;
        std::unique_ptr<LentVideoFrame> lent;  // instead of bytes, when the writer lends
        std::int64_t time = 0;
        std::int64_t duration = 0;
    };

    void writeInner(Sample& sample);
    std::vector<std::uint8_t> takeSpareFrame();
    void keepSpareFrame(std::vector<std::uint8_t> bytes);
    void enqueue(Sample sample);
    // Waits until every queued sample has been written, then raises a
    // failure the thread met.
    void waitIdle();
    void stopThread();
    void run();

    std::unique_ptr<Mp4Writer> inner_;
    std::size_t maxQueued_;
    std::size_t videoBytes_ = 0;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Sample> queue_;
    // Frame buffers the thread has written, for the next frames: a recording
    // would otherwise allocate and free a frame's size 30 times a second on
    // two threads, which leaves the allocator's heaps growing for minutes.
    std::vector<std::vector<std::uint8_t>> spareFrames_;
    bool busy_ = false;
    bool stopping_ = false;
    std::optional<Failure> failure_;
    std::thread thread_;
};

}  // namespace zelk
