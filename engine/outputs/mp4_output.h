#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "base/file_system.h"
#include "base/mix_buffer.h"
#include "encoders/file_stream.h"
#include "encoders/mp4_writer.h"
#include "engine/outputs/backup_avi.h"
#include "engine/outputs/direct_avi_output.h"
#include "engine/outputs/recording_output.h"
#include "engine/session/session.h"
#include "engine/session/settings.h"

namespace zelk {

// Starts the body on a thread of its own; raises std::system_error when the
// system cannot create one.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// What the MP4 outputs touch besides their encoder, replaceable in tests.
struct Mp4OutputEnvironment {
    AviLimits limits;             // when the backup starts its next part
    FileSystem* files = nullptr;  // null: the platform's
    FileStreamOpener openStream;  // backup files; empty: the runtime library's
    std::function<std::unique_ptr<Mp4Writer>()> createWriter;  // empty: createMp4Writer
    ThreadStarter startThread;                                 // empty: std::thread
    std::function<std::int64_t()> clock;                       // empty: clockNow
    // How often a frame that waits for the MP4 open looks up from the wait to
    // take the sound that arrived meanwhile.
    int waitSliceMilliseconds = 5;
};

// Frames are held for the MP4 open up to this many NV12 bytes; beyond, and
// always in eco mode, a frame waits for the open.
constexpr std::size_t kMaxQueuedVideoBytes = 3'145'728;

// Audio trails the clock by kAudioLag and goes to the MP4 in blocks of 1 024 frames.
constexpr std::int64_t kMp4AudioBlockFrames = 1'024;

// The sound kept while the MP4 open is pending: at most 30 s.
constexpr std::int64_t kMaxPendingAudioFrames = 30 * mixRate;

// What finishing an MP4 recording still writes (RecordingOutput::finishBytes)
// after `samples` samples at the given video bit rate, with its backup.
std::uint64_t mp4FinishBytes(std::int64_t samples, std::int64_t bitRate, const AviWriter& backup);

// After a failure of an MP4 recording whose writer has been released: an MP4
// that its writer still finished and that verifies gets its final name like
// a normal one (Session::published), the backup parts stay. Never raises.
void publishAfterFailure(Session& session, BackupAvi& backup, FileSystem& files);

// The MP4 through the platform's MP4 writer (Mp4Writer: the system's media
// framework on Windows, libavformat on Linux). The writer is opened on a thread
// of its own while the recording already runs: frames and sound are held
// meanwhile and written once it is ready. A low-rate AVI backup is written
// beside it from the first frame and deleted once the MP4 has been verified.
class Mp4WriterOutput final : public RecordingOutput {
public:
    // Starts the MP4 open for the session's path and opens the first backup
    // part. The open sets session.mp4EncoderStarted once the platform encoder
    // has started.
    Mp4WriterOutput(Session& session, const Settings& settings, std::int32_t width,
                    std::int32_t height, bool hasAudio, Mp4OutputEnvironment environment = {});
    ~Mp4WriterOutput() override;
    Mp4WriterOutput(const Mp4WriterOutput&) = delete;
    Mp4WriterOutput& operator=(const Mp4WriterOutput&) = delete;

    OutputKind kind() const override { return OutputKind::PlatformMp4; }
    void emitFrame(const FrameBuffer& frame, std::int64_t n, std::int64_t presentation,
                   std::int64_t duration, std::int32_t repeat, std::int64_t elapsed) override;
    void pumpAudio(std::int64_t elapsed) override;
    bool drainPending(bool wait) override;
    void finishOutput(std::int64_t duration, std::int64_t n) override;
    void writeSoundToEnd(std::int64_t duration, std::int64_t n) noexcept override;
    MixBuffer& mix() override { return mix_; }
    std::uint64_t finishBytes() const override;
    void closeOutput() override;

    // While a frame waits for the MP4 open the recording loop stands still;
    // this reads the audio sources into the mix meanwhile, so that the sound
    // of a long open is kept like the rest.
    void keepAudioWhileWaiting(std::function<void()> readSources);

    // For tests: what is held for the writer, and the backup.
    std::size_t queuedFrames() const { return queue_.size(); }
    std::int64_t queuedAudioFrames() const { return pendingAudioFrames_; }
    bool openPending() const { return pending_ != nullptr; }
    // The open has completed (its result may not be taken yet).
    bool openDone() const { return !pending_ || pending_->done(); }
    const BackupAvi& backup() const { return backup_; }

private:
    struct QueuedFrame {
        std::int64_t time;
        std::int64_t duration;
        std::vector<std::uint8_t> nv12;
    };
    struct QueuedAudio {
        std::int64_t position;  // 48 kHz frame of its first sample
        std::vector<std::uint8_t> pcm;
    };

    // The asynchronous open: its thread and its result.
    class PendingOpen {
    public:
        ~PendingOpen() { join(); }
        void run(const std::function<void()>& open);
        bool done() const { return done_.load(std::memory_order_acquire); }
        // Waits at most the given time; true once the open has completed.
        bool waitFor(int milliseconds);
        void join();

        std::thread thread;
        std::optional<Failure> failure;

    private:
        std::atomic<bool> done_{false};
        std::mutex lock_;
        std::condition_variable completed_;
    };

    void startOpen(const std::wstring& path, std::int32_t fps, bool hardware);
    // drainPending, holding the sound that arrives during a wait up to the
    // 48 kHz position holdLimit.
    bool takeOpen(bool wait, std::int64_t holdLimit);
    void waitForOpen(std::int64_t holdLimit);
    void writeQueued();
    void writeQueuedAudio(QueuedAudio& block);
    void holdAudio(std::int64_t elapsed, std::int64_t holdLimit);
    void writeMixBlock(std::int64_t count);
    std::int64_t now() const;
    void noteElapsed(std::int64_t elapsed);
    FileSystem& files() const;

    Session& session_;
    // The partial file counts as being written until the output closes.
    std::unique_ptr<WriterMark> beingWritten_;
    const std::int32_t width_;
    const std::int32_t height_;
    const bool hasAudio_;
    const bool eco_;
    const std::int32_t fps_;
    const std::size_t frameBytes_;
    Mp4OutputEnvironment environment_;
    MixBuffer mix_;
    BackupAvi backup_;
    // Declared before pending_: the open's thread uses the writer, and the
    // pending result is dropped (joining that thread) before the writer goes.
    std::unique_ptr<Mp4Writer> writer_;
    std::unique_ptr<PendingOpen> pending_;
    std::optional<Failure> openFailure_;
    std::deque<QueuedFrame> queue_;
    std::deque<QueuedAudio> pendingAudio_;
    std::int64_t pendingAudioFrames_ = 0;
    std::function<void()> readSources_;
    // The recording's elapsed time at the last call that told it, and the
    // clock then: a wait for the open goes on from there.
    std::int64_t lastElapsed_ = 0;
    std::int64_t lastClock_ = 0;
    // End of the timeline after the last frame.
    std::int64_t timelineEnd_ = 0;
    // Samples handed to the writer (or held for it), for the size of its index.
    std::int64_t videoSamples_ = 0;
    std::int64_t audioBlocks_ = 0;
};

}  // namespace zelk
