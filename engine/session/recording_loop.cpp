#include "engine/session/recording_loop.h"

#include <algorithm>
#include <mutex>

#include "base/encoder_kind.h"
#include "base/failure.h"
#include "base/mix_buffer.h"
#include "base/ticks.h"
#include "engine/capture/output_size.h"
#include "engine/outputs/mp4_output.h"

namespace zelk {

namespace {

constexpr int kAudioPollMs = 2;
constexpr std::int64_t kMaxDropsPerFrame = 99;
constexpr std::int64_t kMaxRepeat = 60;
constexpr std::int64_t kOverloadPercent = 78;
constexpr std::int32_t kMaxCalmDrops = 2;
// The NVENC pipe's file holds more than its 48-byte header once ffmpeg has
// produced its first packet: only then is the encoder known to run.
constexpr std::uint64_t kNvencHeaderBytes = 48;

std::mutex statisticsLock;
LoopStatistics lastStatistics;

void countLateness(LoopStatistics& statistics, std::int64_t lateness) {
    lateness = std::max<std::int64_t>(lateness, 0);
    const auto bucket =
        std::min<std::size_t>(static_cast<std::size_t>(lateness / LoopStatistics::kBucketWidth),
                              LoopStatistics::kBuckets - 1);
    ++statistics.lateness[bucket];
    statistics.maxLateness = std::max(statistics.maxLateness, lateness);
}

// The parts of a recording, released in their fixed order whatever happened:
// the present trace, the output's files, the microphone, the computer sound,
// and last the capture with its frame buffer.
struct RecordingParts {
    std::unique_ptr<LoopCapture> capture;
    std::unique_ptr<RecordingOutput> output;
    std::unique_ptr<LoopAudioSource> loopback;
    std::unique_ptr<LoopAudioSource> microphone;
    std::unique_ptr<LoopPresents> presents;

    RecordingParts() = default;
    RecordingParts(const RecordingParts&) = delete;
    RecordingParts& operator=(const RecordingParts&) = delete;
    ~RecordingParts() { release(); }

    void release() {
        presents.reset();
        if (output) {
            output->closeOutput();
        }
        output.reset();
        microphone.reset();
        loopback.reset();
        capture.reset();
    }
};

class Recording {
public:
    Recording(Session& session, const Settings& settings, RecordingPlatform& platform,
              LoopStatistics& statistics)
        : session_(session), settings_(settings), platform_(platform), statistics_(statistics) {}

    void run() {
        start();
        try {
            loop();
            end();
        } catch (...) {
            endSoundAfterFailure();
            throw;
        }
    }

private:
    void start() {
        const OutputSize size = recordingOutputSize(settings_.monitorRect, settings_.height);
        parts_.capture = platform_.openCapture(session_, settings_, size.width, size.height);
        if (!parts_.capture->grabFirstFrame()) {
            fail(kMessageGameGoneBeforeStart);
        }
        t0_ = platform_.now();
        frameDuration_ = framesToTicks(1, settings_.fps);
        platform_.recordingStarted(session_);
        hasAudio_ = settings_.sound || settings_.mic;
        session_.fps = settings_.fps;
        session_.path = platform_.makeRecordingPath(settings_.saveFolder, settings_.avi);
        parts_.output =
            platform_.openOutput(session_, settings_, size.width, size.height, hasAudio_);
        if (settings_.sound) {
            parts_.loopback = platform_.openAudioSource(true, *parts_.output);
        }
        if (settings_.mic) {
            parts_.microphone = platform_.openAudioSource(false, *parts_.output);
            session_.micActive = true;
        }
        if (settings_.adaptive) {
            parts_.presents = platform_.startPresents(settings_.gamePid);
        }
    }

    void readAudio() {
        if (parts_.loopback) {
            parts_.loopback->read(t0_, session_.soundMuted);
        }
        if (parts_.microphone) {
            parts_.microphone->read(t0_, session_.micMuted);
        }
    }

    // The devices hand their packets over 10 to 30 ms after the fact, and the
    // timeline ends up to a frame period after the last capture: the sound up
    // to its end is waited for, but never longer than the writers' lag after
    // that end (a loopback device delivers nothing at all while the computer
    // is silent).
    void awaitLastSound() {
        const std::int64_t end = ticksToFrames(duration_, mixRate);
        const std::int64_t deadline = t0_ + duration_ + kAudioLag;
        readAudio();
        while (!heardUntil(end) && platform_.now() < deadline) {
            platform_.sleepMilliseconds(kAudioPollMs);
            readAudio();
        }
    }

    // A recording that fails (the screen went away, a device or a file) ends
    // its files' sound as the stop would: the sound still owed up to the end
    // of the last frame is waited for within the same bound and written into
    // every file that still takes it. The failure itself passes on unchanged.
    void endSoundAfterFailure() noexcept {
        if (!parts_.output) {
            return;
        }
        if (hasAudio_) {
            try {
                awaitLastSound();
            } catch (...) {
                // A source that fails has nothing more to give: the mix holds
                // what the devices delivered.
            }
        }
        parts_.output->writeSoundToEnd(duration_, n_);
        statistics_.soundFrames = parts_.output->mix().readPos();
    }

    bool heardUntil(std::int64_t position) const {
        for (const auto* source : {parts_.loopback.get(), parts_.microphone.get()}) {
            if (source && source->heardUntil() < position) {
                return false;
            }
        }
        return true;
    }

    void loop() {
        RecordingOutput& output = *parts_.output;
        const bool pumpsAudio = hasAudio_ && output.kind() == OutputKind::PlatformMp4;
        do {
            const std::int64_t frameStart = platform_.now();
            const std::int64_t elapsed = frameStart - t0_;
            if (hasAudio_) {
                readAudio();
                if (pumpsAudio && n_ > 0) {
                    output.pumpAudio(elapsed);
                }
            }
            const std::int64_t due = slotTime(n_, settings_.fps);
            if (due > elapsed) {
                // Nothing to do before the next frame, or before the next
                // block of sound the MP4 takes by the clock: one wake-up
                // each, not a nap every few milliseconds.
                // A block still due after the pump above cannot be taken
                // now (the MP4 open holds no more): it waits for the frame.
                const std::int64_t sound = pumpsAudio && n_ > 0 ? nextSoundBlock(output) : due;
                const std::int64_t wake = sound > elapsed ? std::min(due, sound) : due;
                platform_.sleepUntil(t0_ + wake);
                ++statistics_.sleeps;
                continue;
            }
            if (!emitSlot(elapsed, frameStart, due)) {
                break;
            }
        } while ((!session_.stopRequested || duration_ < frameDuration_) && !diskAlmostFull_);
    }

    // The elapsed time at which the mix holds the next whole block of sound
    // for an output that takes it by the clock (kAudioLag behind it).
    static std::int64_t nextSoundBlock(RecordingOutput& output) {
        const std::int64_t frames = output.mix().readPos() + kMp4AudioBlockFrames;
        return (frames * kTicksPerSecond + mixRate - 1) / mixRate + kAudioLag;
    }

    // One due frame slot; false when the followed game left the foreground.
    bool emitSlot(std::int64_t elapsed, std::int64_t frameStart, std::int64_t due) {
        const std::int32_t fps = settings_.fps;
        if (n_ > 0) {
            if (!parts_.capture->grabFrame()) {
                duration_ = slotTime(n_, fps);
                return false;
            }
            ++statistics_.captures;
            countLateness(statistics_, elapsed - due);
        }
        const FrameSlot slot = planSlot(n_, elapsed, fps, adaptive_.halfRate);
        if (settings_.adaptive) {
            adaptive_.drops += slot.drops;
        }
        statistics_.droppedPeriods += slot.dropped;
        const std::int64_t presentation = slot.presentation;

        // The timeline (duration_, n_) moves on only once the frame is in the
        // files: a failed frame is not part of the recording.
        parts_.output->emitFrame(parts_.capture->frame(), n_, presentation, slot.duration,
                                 slot.repeat, elapsed);
        duration_ = slot.duration;
        n_ = slot.next;
        statistics_.periods = n_;
        session_.duration = duration_;
        adaptive_.busy += std::max<std::int64_t>(0, platform_.now() - frameStart);

        if (nextSizeCheck_ <= presentation) {
            refreshSize();
            checkFreeSpace();
            nextSizeCheck_ = presentation + toTicks(std::chrono::seconds(1));
        }
        if (settings_.adaptive && elapsed - adaptive_.lastCheck > kAdaptiveWindow - 1) {
            const std::uint32_t presents = parts_.presents ? parts_.presents->takePresents() : 0;
            adaptiveStep(adaptive_, elapsed, presents, parts_.capture->takeDesktopUpdates(),
                         settings_.gamePid);
            session_.fps = adaptive_.halfRate ? halvedFps(fps) : fps;
            if (adaptive_.halfRate) {
                ++statistics_.halfRateWindows;
            }
        }
        return true;
    }

    void refreshSize() {
        std::uint64_t bytes = 0;
        if (platform_.readFileSize(session_.path, bytes)) {
            session_.bytesWritten = bytes;
        }
        if (parts_.output->kind() == OutputKind::NvencPipe &&
            session_.bytesWritten > kNvencHeaderBytes) {
            session_.encoder = static_cast<std::int32_t>(EncoderKind::NvidiaNvenc);
        }
    }

    // Ends the recording the normal way while there is still room to finish
    // its files (finishReserve).
    void checkFreeSpace() {
        std::uint64_t free = 0;
        if (!platform_.readFreeSpace(session_.path, free)) {
            return;
        }
        const std::uint64_t fall = lastFree_ > free ? lastFree_ - free : 0;
        lastFree_ = free;
        if (free < finishReserve(parts_.output->finishBytes(), fall)) {
            diskAlmostFull_ = true;
            session_.message = kMessageDiskAlmostFull;
        }
    }

    void end() {
        parts_.output->drainPending(true);
        if (hasAudio_) {
            awaitLastSound();
        }
        parts_.output->finishOutput(duration_, n_);
        statistics_.soundFrames = parts_.output->mix().readPos();
        parts_.presents.reset();
        parts_.release();
        refreshFinalSize();
    }

    // The finished file (the last one of a split recording) for the statistics line.
    void refreshFinalSize() {
        std::uint64_t bytes = 0;
        if (platform_.readFileSize(session_.path, bytes)) {
            session_.bytesWritten = bytes;
        }
    }

    Session& session_;
    const Settings& settings_;
    RecordingPlatform& platform_;
    LoopStatistics& statistics_;
    RecordingParts parts_;
    AdaptiveState adaptive_;
    bool hasAudio_ = false;
    std::int64_t t0_ = 0;
    std::int64_t frameDuration_ = 0;
    std::int64_t n_ = 0;
    std::int64_t duration_ = 0;
    std::int64_t nextSizeCheck_ = 0;
    std::uint64_t lastFree_ = 0;
    bool diskAlmostFull_ = false;
};

}  // namespace

FrameSlot planSlot(std::int64_t n, std::int64_t elapsed, std::int32_t fps, bool halfRate) {
    FrameSlot slot;
    slot.target = n == 0 ? 0 : std::max(n, ticksToFrames(elapsed, fps));
    slot.dropped = slot.target - n;
    slot.drops = static_cast<std::int32_t>(std::min(slot.dropped, kMaxDropsPerFrame));
    const std::int64_t count = halfRate ? 2 : 1;
    slot.presentation = slotTime(slot.target, fps);
    slot.next = slot.target + count;
    slot.duration = slotTime(slot.next, fps);
    slot.repeat = static_cast<std::int32_t>(std::min(slot.dropped + count, kMaxRepeat));
    return slot;
}

std::int64_t LoopStatistics::latenessPercentile(double fraction) const {
    std::uint64_t total = 0;
    for (std::uint32_t count : lateness) {
        total += count;
    }
    if (total == 0) {
        return 0;
    }
    const auto wanted = static_cast<std::uint64_t>(fraction * static_cast<double>(total) + 0.5);
    std::uint64_t seen = 0;
    for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
        seen += lateness[bucket];
        if (seen >= std::max<std::uint64_t>(wanted, 1)) {
            return bucket + 1 < kBuckets ? static_cast<std::int64_t>(bucket + 1) * kBucketWidth
                                         : maxLateness;
        }
    }
    return maxLateness;
}

void publishLoopStatistics(const LoopStatistics& statistics) {
    std::lock_guard lock(statisticsLock);
    lastStatistics = statistics;
}

LoopStatistics lastLoopStatistics() {
    std::lock_guard lock(statisticsLock);
    return lastStatistics;
}

void adaptiveStep(AdaptiveState& state, std::int64_t elapsed, std::uint32_t presents,
                  std::uint32_t desktopUpdates, std::uint32_t gamePid) {
    const std::int64_t window = elapsed - state.lastCheck;
    const std::int64_t load = state.busy * 100 / window;
    std::int64_t gameFps = 0;
    if (presents > 0) {
        gameFps = presents * kTicksPerSecond / window;
        state.presentsSeen = true;
    } else if (!state.presentsSeen && gamePid != 0) {
        // Without presents from the trace, the desktop's own update rate
        // stands in for the game's frame rate.
        gameFps = desktopUpdates * kTicksPerSecond / window;
    }
    bool overloaded = load > kOverloadPercent || state.drops > kMaxCalmDrops;
    if (gameFps >= 10) {
        state.peakGameFps =
            std::max(state.peakGameFps,
                     static_cast<std::int32_t>(std::min<std::int64_t>(gameFps, INT32_MAX)));
        if (state.peakGameFps >= 20 && gameFps * 4 < std::int64_t{state.peakGameFps} * 3) {
            overloaded = true;
        }
    } else if (gameFps > 0 && state.peakGameFps >= 20) {
        overloaded = true;
    }
    if (overloaded) {
        ++state.overloaded;
        state.calm = 0;
        if (state.overloaded >= 2) {
            state.halfRate = true;
        }
    } else {
        ++state.calm;
        state.overloaded = 0;
        if (state.calm >= 4) {
            state.halfRate = false;
        }
    }
    state.lastCheck = elapsed;
    state.drops = 0;
    state.busy = 0;
}

void runRecording(Session& session, const Settings& settings, RecordingPlatform& platform,
                  LoopStatistics& statistics) {
    statistics = LoopStatistics{};
    try {
        Recording recording(session, settings, platform, statistics);
        recording.run();
    } catch (...) {
        publishLoopStatistics(statistics);
        throw;
    }
    publishLoopStatistics(statistics);
}

}  // namespace zelk
