#include "engine/outputs/mp4_output.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "base/clock.h"
#include "base/text.h"
#include "base/ticks.h"
#include "encoders/mp4_media_types.h"
#include "encoders/nv12.h"

namespace zelk {

namespace {

constexpr std::int64_t kNoHoldLimit = std::numeric_limits<std::int64_t>::max();

// Start time of the 48 kHz frame at position, in 100-ns units; block times and
// durations both come from positions, so rounding never leaves a gap.
std::int64_t audioTime(std::int64_t position) {
    return framesToTicks(position, mixRate);
}

// How far the sound may be taken from the mix at elapsed: 62.5 ms behind.
std::int64_t audioTarget(std::int64_t elapsed) {
    return ticksToFrames(elapsed - kAudioLag, mixRate);
}

}  // namespace

void Mp4WriterOutput::PendingOpen::run(const std::function<void()>& open) {
    try {
        open();
    } catch (const Failure& raised) {
        failure = raised;
    } catch (...) {
        failure = Failure{kMessageOutOfResources};
    }
    {
        std::lock_guard guard(lock_);
        done_.store(true, std::memory_order_release);
    }
    completed_.notify_all();
}

bool Mp4WriterOutput::PendingOpen::waitFor(int milliseconds) {
    std::unique_lock guard(lock_);
    return completed_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                               [this] { return done_.load(std::memory_order_acquire); });
}

void Mp4WriterOutput::PendingOpen::join() {
    if (thread.joinable()) {
        thread.join();
    }
}

Mp4WriterOutput::Mp4WriterOutput(Session& session, const Settings& settings, std::int32_t width,
                                 std::int32_t height, bool hasAudio,
                                 Mp4OutputEnvironment environment)
    : session_(session),
      width_(width),
      height_(height),
      hasAudio_(hasAudio),
      eco_(settings.eco),
      fps_(settings.fps),
      frameBytes_(nv12FrameBytes(width, height)),
      environment_(std::move(environment)),
      backup_(session.path, width, height, hasAudio, environment_.limits, files(),
              environment_.openStream) {
    lastClock_ = now();
    beingWritten_ = files().markBeingWritten(session.path);
    writer_ = environment_.createWriter ? environment_.createWriter() : createMp4Writer();
    if (!writer_) {
        fail(kMessageMediaProcessing);
    }
    startOpen(session.path, settings.fps, settings.hardware);
    // The backup runs from the first frame, whatever becomes of the open.
    backup_.open();
}

Mp4WriterOutput::~Mp4WriterOutput() {
    closeOutput();
}

FileSystem& Mp4WriterOutput::files() const {
    return environment_.files ? *environment_.files : platformFileSystem();
}

std::int64_t Mp4WriterOutput::now() const {
    return environment_.clock ? environment_.clock() : clockNow();
}

void Mp4WriterOutput::noteElapsed(std::int64_t elapsed) {
    lastElapsed_ = elapsed;
    lastClock_ = now();
}

void Mp4WriterOutput::keepAudioWhileWaiting(std::function<void()> readSources) {
    readSources_ = std::move(readSources);
}

void Mp4WriterOutput::startOpen(const std::wstring& path, std::int32_t fps, bool hardware) {
    pending_ = std::make_unique<PendingOpen>();
    PendingOpen& pending = *pending_;
    Mp4Writer& writer = *writer_;
    std::function<void()> body = [this, &pending, &writer, path, fps, hardware] {
        pending.run([&] {
            openMp4Writer(writer, path, width_, height_, fps, hasAudio_, hardware,
                          {session_.mp4EncoderStarted, session_.encoder});
        });
    };
    try {
        pending.thread =
            environment_.startThread ? environment_.startThread(body) : std::thread(body);
    } catch (const std::system_error&) {
        // No thread to be had: the open runs here, before the recording goes on.
        body();
    }
}

// A wait at the end of the recording holds no sound beyond the last frame:
// the MP4 ends with its video. A wait for a frame during the recording holds
// all that arrives, since the frames after it go on from there.
bool Mp4WriterOutput::drainPending(bool wait) {
    return takeOpen(wait, ticksToFrames(timelineEnd_, mixRate));
}

bool Mp4WriterOutput::takeOpen(bool wait, std::int64_t holdLimit) {
    if (openFailure_) {
        throw *openFailure_;
    }
    if (!pending_) {
        return true;
    }
    if (!pending_->done()) {
        if (!wait) {
            return false;
        }
        waitForOpen(holdLimit);
    }
    pending_->join();
    std::optional<Failure> failure = std::move(pending_->failure);
    pending_.reset();
    if (failure) {
        openFailure_ = failure;
        // Nothing has reached the MP4: the session reports the recording as one
        // without media in its file (and removes that file); the backup parts
        // hold what was recorded and stay.
        session_.duration = 0;
        throw *failure;
    }
    writeQueued();
    return true;
}

void Mp4WriterOutput::waitForOpen(std::int64_t holdLimit) {
    const int slice = std::max(1, environment_.waitSliceMilliseconds);
    while (!pending_->waitFor(slice)) {
        if (readSources_ && hasAudio_) {
            readSources_();
            holdAudio(lastElapsed_ + (now() - lastClock_), holdLimit);
        }
    }
}

// What was held while the open ran, in time order, so that the writer's
// interleaving sees the streams as they were recorded.
void Mp4WriterOutput::writeQueued() {
    while (!queue_.empty() || !pendingAudio_.empty()) {
        const bool videoFirst =
            !queue_.empty() && (pendingAudio_.empty() ||
                                queue_.front().time <= audioTime(pendingAudio_.front().position));
        if (videoFirst) {
            const QueuedFrame& frame = queue_.front();
            writeVideoSample(*writer_, frame.nv12.data(), frame.time, frame.duration);
            queue_.pop_front();
        } else {
            QueuedAudio& block = pendingAudio_.front();
            writeQueuedAudio(block);
            pendingAudioFrames_ -= static_cast<std::int64_t>(block.pcm.size()) / mixBytesPerFrame;
            pendingAudio_.pop_front();
        }
    }
}

// A held block went into the backup when it was taken from the mix; the MP4
// gets the same PCM now.
void Mp4WriterOutput::writeQueuedAudio(QueuedAudio& block) {
    const auto count = static_cast<std::int32_t>(block.pcm.size() / mixBytesPerFrame);
    const std::int64_t time = audioTime(block.position);
    const std::int64_t duration = audioTime(block.position + count) - time;
    writer_->writeAudio(
        count,
        [&block](std::uint8_t* bytes, std::size_t size) {
            if (size != block.pcm.size()) {
                fail(kMessageMediaProcessing);
            }
            std::memcpy(bytes, block.pcm.data(), size);
        },
        time, duration);
}

// While the open is pending the sound is taken from the mix as it would be
// for the MP4 (the mix itself holds only 2 s) and kept, up to 30 s; the
// backup gets it at once.
void Mp4WriterOutput::holdAudio(std::int64_t elapsed, std::int64_t holdLimit) {
    if (!hasAudio_) {
        return;
    }
    const std::int64_t target = std::min(audioTarget(elapsed), holdLimit);
    while (target - mix_.readPos() > kMp4AudioBlockFrames - 1 &&
           pendingAudioFrames_ + kMp4AudioBlockFrames <= kMaxPendingAudioFrames) {
        QueuedAudio block{mix_.readPos(), drain(mix_, kMp4AudioBlockFrames)};
        ++audioBlocks_;
        pendingAudio_.push_back(std::move(block));
        pendingAudioFrames_ += kMp4AudioBlockFrames;
        backup_.writeAudio(pendingAudio_.back().pcm.data(), kMp4AudioBlockFrames);
    }
}

void Mp4WriterOutput::writeMixBlock(std::int64_t count) {
    ++audioBlocks_;
    const std::int64_t written = mix_.readPos();
    const std::int64_t time = audioTime(written);
    const std::int64_t duration = audioTime(written + count) - time;
    writer_->writeAudio(
        static_cast<std::int32_t>(count),
        [this, count](std::uint8_t* bytes, std::size_t size) {
            if (size != static_cast<std::size_t>(count) * mixBytesPerFrame) {
                fail(kMessageMediaProcessing);
            }
            drain(mix_, count, bytes);
            backup_.writeAudio(bytes, count);
        },
        time, duration);
}

std::uint64_t mp4FinishBytes(std::int64_t samples, std::int64_t bitRate, const AviWriter& backup) {
    // The full sample tables take at most 16 bytes a sample (size, time,
    // offset, flags); the writer holds up to a second of media for the last
    // fragment; the backup's index is written at its end too.
    constexpr std::uint64_t kTables = 64 * 1024;
    constexpr std::uint64_t kPerSample = 16;
    constexpr std::uint64_t kBackupBuffers = 1024 * 1024;
    return kTables + kPerSample * static_cast<std::uint64_t>(samples) +
           static_cast<std::uint64_t>(bitRate / 8) + backup.indexBytes() + kBackupBuffers;
}

std::uint64_t Mp4WriterOutput::finishBytes() const {
    return mp4FinishBytes(videoSamples_ + audioBlocks_, mp4VideoBitRate(width_, height_, fps_),
                          backup_.writer());
}

void publishAfterFailure(Session& session, BackupAvi& backup, FileSystem& files) {
    if (session.published || !endsWith(session.path, kPartialMp4Suffix)) {
        return;
    }
    try {
        backup.finishPart();
    } catch (const Failure&) {
        // The backup is closed later as far as it got.
    }
    const std::wstring final = publishFinishedMp4(session.path, files);
    if (!final.empty()) {
        session.path = final;
        session.published = true;
    }
}

void Mp4WriterOutput::emitFrame(const FrameBuffer& frame, std::int64_t, std::int64_t presentation,
                                std::int64_t duration, std::int32_t, std::int64_t elapsed) {
    noteElapsed(elapsed);
    ++videoSamples_;
    timelineEnd_ = duration;
    backup_.writeFrame(frame, presentation);
    const bool wait = eco_ || (queue_.size() + 1) * frameBytes_ > kMaxQueuedVideoBytes;
    const bool ready = takeOpen(wait, kNoHoldLimit);
    // The repeat count is not used: a gap in the timeline stays a gap in the MP4.
    const std::int64_t sampleDuration = duration - presentation;
    if (!ready) {
        QueuedFrame queued{presentation, sampleDuration, std::vector<std::uint8_t>(frameBytes_)};
        toNv12(frame, queued.nv12.data());
        queue_.push_back(std::move(queued));
        return;
    }
    writeVideoSample(*writer_, frame, presentation, sampleDuration);
}

void Mp4WriterOutput::pumpAudio(std::int64_t elapsed) {
    noteElapsed(elapsed);
    if (!hasAudio_) {
        return;
    }
    if (!drainPending(false)) {
        holdAudio(elapsed, kNoHoldLimit);
        return;
    }
    const std::int64_t target = audioTarget(elapsed);
    while (target - mix_.readPos() > kMp4AudioBlockFrames - 1) {
        writeMixBlock(kMp4AudioBlockFrames);
    }
}

void Mp4WriterOutput::finishOutput(std::int64_t duration, std::int64_t) {
    drainPending(true);
    if (hasAudio_) {
        // The sound up to the end of the last frame; the last block is shorter.
        const std::int64_t target = ticksToFrames(duration, mixRate);
        while (mix_.readPos() < target) {
            writeMixBlock(std::min(kMp4AudioBlockFrames, target - mix_.readPos()));
        }
    }
    finalizeMp4(*writer_);
    backup_.finishPart();
    session_.path = finishMp4(session_.path, backup_.parts(), files());
    session_.published = true;
}

// Each block goes to both files on its own: the backup keeps the sound when
// the MP4 no longer takes it (its open failed or is still under way, its
// encoder stopped), and the other way round.
void Mp4WriterOutput::writeSoundToEnd(std::int64_t duration, std::int64_t) noexcept {
    if (!hasAudio_) {
        return;
    }
    bool toMp4 = writer_ && !pending_ && !openFailure_ && writer_->begun();
    bool toBackup = true;
    const std::int64_t target = ticksToFrames(duration, mixRate);
    try {
        QueuedAudio block{0, std::vector<std::uint8_t>(kMp4AudioBlockFrames * mixBytesPerFrame)};
        while ((toMp4 || toBackup) && mix_.readPos() < target) {
            const std::int64_t count = std::min(kMp4AudioBlockFrames, target - mix_.readPos());
            block.position = mix_.readPos();
            block.pcm.resize(static_cast<std::size_t>(count) * mixBytesPerFrame);
            drain(mix_, count, block.pcm.data());
            if (toBackup) {
                try {
                    backup_.writeAudio(block.pcm.data(), count);
                } catch (...) {
                    toBackup = false;
                }
            }
            if (toMp4) {
                try {
                    writeQueuedAudio(block);
                } catch (...) {
                    toMp4 = false;
                }
            }
        }
    } catch (...) {
        // No memory for the block: the files keep the sound they got.
    }
}

void Mp4WriterOutput::closeOutput() {
    std::deque<QueuedFrame>().swap(queue_);
    std::deque<QueuedAudio>().swap(pendingAudio_);
    pendingAudioFrames_ = 0;
    // Waits for the open's thread: the writer is never released under it.
    pending_.reset();
    if (writer_) {
        try {
            releaseMp4Writer(*writer_);
        } catch (...) {
            // Release after a failure: the file stays as far as it got.
        }
        writer_.reset();
        publishAfterFailure(session_, backup_, files());
    }
    backup_.forgetParts();
    backup_.close();
    mix_ = MixBuffer();
    readSources_ = nullptr;
    beingWritten_.reset();
}

}  // namespace zelk
