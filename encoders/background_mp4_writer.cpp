/*
 * Puts a bounded queue and one worker thread between the caller and inner_. Writes build a Sample
 * on the calling thread and pass it to enqueue; run takes samples in order and hands them to
 * inner_ through writeInner. The queue, the spare buffers and the busy, stopping and failure
 * states are shared under lock_, and changed_ signals their changes. The thread exists only
 * between create and stopThread; without it, writes go directly to inner_.
 */
#include "encoders/background_mp4_writer.h"

#include <cstring>

namespace zelk {

// A limit of 0 becomes 1, since enqueue waits for a size below the limit and no size is below 0.
BackgroundMp4Writer::BackgroundMp4Writer(std::unique_ptr<Mp4Writer> inner, std::size_t maxQueued)
    : inner_(std::move(inner)), maxQueued_(maxQueued == 0 ? 1 : maxQueued) {}

BackgroundMp4Writer::~BackgroundMp4Writer() {
    // Joins first: destroying a joinable std::thread terminates the program, and run uses the
    // other members.
    stopThread();
}

void BackgroundMp4Writer::create(const std::wstring& path, std::int32_t width, std::int32_t height,
                                 std::int32_t fps, bool hasAudio, bool hardware) {
    inner_->create(path, width, height, fps, hasAudio, hardware);
    videoBytes_ = nv12FrameBytes(width, height);
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
}

void BackgroundMp4Writer::writeVideo(const SampleFill& fill, std::int64_t time,
                                     std::int64_t duration) {
    Sample sample;
    sample.video = true;
    // Runs on the calling thread, possibly while the worker is inside a write of inner_.
    sample.lent = inner_->lendVideoFrame();
    if (sample.lent) {
        fill(sample.lent->bytes, videoBytes_);
    } else {
        sample.bytes = takeSpareFrame();
        // A recycled buffer of the right size is left as it is; an empty one is allocated here.
        sample.bytes.resize(videoBytes_);
        fill(sample.bytes.data(), sample.bytes.size());
    }
    sample.time = time;
    sample.duration = duration;
    enqueue(std::move(sample));
}

void BackgroundMp4Writer::writeAudio(std::int32_t count, const SampleFill& fill, std::int64_t time,
                                     std::int64_t duration) {
    Sample sample;
    sample.count = count;
    // Four bytes per count, so 1024 gives 4096; a negative count gives an empty buffer but is
    // itself passed on unchanged.
    sample.bytes.resize(static_cast<std::size_t>(count > 0 ? count : 0) * 4);
    fill(sample.bytes.data(), sample.bytes.size());
    sample.time = time;
    sample.duration = duration;
    enqueue(std::move(sample));
}

std::vector<std::uint8_t> BackgroundMp4Writer::takeSpareFrame() {
    std::lock_guard<std::mutex> guard(lock_);
    if (spareFrames_.empty()) {
        return {};
    }
    std::vector<std::uint8_t> bytes = std::move(spareFrames_.back());
    spareFrames_.pop_back();
    return bytes;
}

// With the lock held.
void BackgroundMp4Writer::keepSpareFrame(std::vector<std::uint8_t> bytes) {
    // As many as can be in flight: the queued ones, the one being written and
    // the one being filled. So no more frames live than the queue allows.
    if (bytes.capacity() >= videoBytes_ && spareFrames_.size() < maxQueued_ + 2) {
        // With a limit of 4, up to 6 buffers are kept. The capacity test also drops the empty
        // vector of a lent frame.
        spareFrames_.push_back(std::move(bytes));
    }
}

void BackgroundMp4Writer::writeInner(Sample& sample) {
    if (sample.lent) {
        inner_->writeLentVideo(std::move(sample.lent), sample.time, sample.duration);
        return;
    }
    const SampleFill copy = [&sample](std::uint8_t* out, std::size_t size) {
        // The smaller size bounds the copy, so neither buffer is overrun.
        std::memcpy(out, sample.bytes.data(),
                    size < sample.bytes.size() ? size : sample.bytes.size());
    };
    if (sample.video) {
        inner_->writeVideo(copy, sample.time, sample.duration);
    } else {
        inner_->writeAudio(sample.count, copy, sample.time, sample.duration);
    }
}

void BackgroundMp4Writer::enqueue(Sample sample) {
    if (!thread_.joinable()) {
        // Not created: the inner writer answers as it would on its own.
        writeInner(sample);
        return;
    }
    std::unique_lock<std::mutex> guard(lock_);
    // A failure must end this wait too: the worker then takes no more samples, so a full queue
    // would never gain room.
    changed_.wait(guard, [this] { return queue_.size() < maxQueued_ || failure_; });
    if (failure_) {
        throw *failure_;
    }
    queue_.push_back(std::move(sample));
    changed_.notify_all();
}

void BackgroundMp4Writer::waitIdle() {
    std::unique_lock<std::mutex> guard(lock_);
    // An empty queue is not enough, as the last sample leaves it before being written.
    changed_.wait(guard, [this] { return (queue_.empty() && !busy_) || failure_; });
    if (failure_) {
        throw *failure_;
    }
}

void BackgroundMp4Writer::finalize() {
    if (thread_.joinable()) {
        try {
            waitIdle();
        } catch (const Failure&) {
            stopThread();
            inner_->release();
            throw;
        }
        // Joined first, so that inner_ is finalized with no write running beside it.
        stopThread();
    }
    inner_->finalize();
}

void BackgroundMp4Writer::release() {
    stopThread();
    inner_->release();
}

void BackgroundMp4Writer::stopThread() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    // Joined without the lock, which run needs to finish.
    thread_.join();
    std::lock_guard<std::mutex> guard(lock_);
    queue_.clear();
    std::vector<std::vector<std::uint8_t>>().swap(spareFrames_);
    // Lets a later create start a thread that does not stop at once.
    stopping_ = false;
}

void BackgroundMp4Writer::run() {
    for (;;) {
        Sample sample;
        {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [this] { return !queue_.empty() || stopping_; });
            // On a stop the samples still waiting are written first, unless a
            // failure has already ended the file.
            if (queue_.empty() || failure_) {
                return;
            }
            sample = std::move(queue_.front());
            queue_.pop_front();
            // Set in the same locked step as the pop, so waitIdle cannot see an idle moment in
            // between.
            busy_ = true;
        }
        // Wakes a writer waiting for room before the slow write begins.
        changed_.notify_all();
        std::optional<Failure> failed;
        try {
            writeInner(sample);
        } catch (const Failure& failure) {
            failed = failure;
        } catch (...) {
            // An exception leaving the thread function would terminate the program, so unknown
            // ones become a Failure as well.
            failed = Failure{kMessageMediaProcessing};
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            busy_ = false;
            if (failed && !failure_) {
                failure_ = std::move(failed);
            }
            if (sample.video) {
                keepSpareFrame(std::move(sample.bytes));
            }
        }
        changed_.notify_all();
    }
}

}  // namespace zelk
