#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "base/frame_buffer.h"
#include "base/ticks.h"
#include "engine/outputs/recording_output.h"
#include "engine/session/session.h"
#include "engine/session/settings.h"

namespace zelk {

// The screen capture as the loop sees it: a fixed frame buffer of the output
// size that every grab fills.
class LoopCapture {
public:
    virtual ~LoopCapture() = default;
    virtual FrameBuffer frame() = 0;
    // The capture made during start-up (GDI scales it in the fast mode).
    virtual bool grabFirstFrame() { return grabFrame(); }
    // True when a frame was captured and the followed game is still in front.
    virtual bool grabFrame() = 0;
    // Desktop updates counted by desktop duplication since the last call.
    virtual std::uint32_t takeDesktopUpdates() { return 0; }
};

// One running audio source that mixes its waiting packets into the
// recording's mix buffer; closed when destroyed.
class LoopAudioSource {
public:
    virtual ~LoopAudioSource() = default;
    virtual void read(std::int64_t t0, bool muted) = 0;
    // The 48 kHz position on the recording's timeline up to which the device
    // has handed its sound over; a source that cannot tell is always there.
    virtual std::int64_t heardUntil() const { return INT64_MAX; }
};

// The game's present counter; stops its trace when destroyed.
class LoopPresents {
public:
    virtual ~LoopPresents() = default;
    virtual std::uint32_t takePresents() = 0;
};

// Everything a recording needs from the machine, created in the order the
// loop asks for it, so that tests drive the loop on a fake clock.
class RecordingPlatform {
public:
    virtual ~RecordingPlatform() = default;
    virtual std::int64_t now() = 0;
    virtual void sleepMilliseconds(int milliseconds) = 0;
    // Until now() reads `time`; the machine's own wait ends on the time
    // itself, this one on the next whole millisecond after it.
    virtual void sleepUntil(std::int64_t time) {
        const std::int64_t wait = time - now();
        if (wait > 0) {
            sleepMilliseconds(static_cast<int>((wait + 9'999) / 10'000));
        }
    }
    // The frame buffer and the capture, reset for the settings' monitor.
    virtual std::unique_ptr<LoopCapture> openCapture(Session& session, const Settings& settings,
                                                     std::int32_t width, std::int32_t height) = 0;
    // The first frame is there: tell the main window.
    virtual void recordingStarted(Session& session) = 0;
    virtual std::wstring makeRecordingPath(const std::wstring& saveFolder, bool avi) = 0;
    virtual std::unique_ptr<RecordingOutput> openOutput(Session& session, const Settings& settings,
                                                        std::int32_t width, std::int32_t height,
                                                        bool hasAudio) = 0;
    // Opened and started, mixing into the output's mix buffer.
    virtual std::unique_ptr<LoopAudioSource> openAudioSource(bool loopback,
                                                             RecordingOutput& output) = 0;
    virtual std::unique_ptr<LoopPresents> startPresents(std::uint32_t pid) = 0;
    virtual bool readFileSize(const std::wstring& path, std::uint64_t& bytes) = 0;
    // Free bytes on the volume of the recording's file; false when unknown
    // (the full-disk rule then stays out of the way).
    virtual bool readFreeSpace(const std::wstring& path, std::uint64_t& bytes) { return false; }
};

// The full-disk rule: a recording ends itself, the normal way, once the free
// space of its volume (read about once a second) falls below this reserve —
// a fixed margin, twice what finishing its files still needs (their indexes
// and what is held for the last fragment, RecordingOutput::finishBytes),
// and three seconds at the rate the free space fell over the last second.
constexpr std::uint64_t kDiskMargin = 8ull * 1024 * 1024;
constexpr std::uint64_t finishReserve(std::uint64_t finishBytes, std::uint64_t fallPerSecond) {
    return kDiskMargin + 2 * finishBytes + 3 * fallPerSecond;
}

// Pacing counters of one recording. They are plain increments, so the loop
// keeps them always.
struct LoopStatistics {
    // Lateness of each captured frame after its slot became due, in buckets
    // of 100 µs; the last bucket takes everything from 100 ms on.
    static constexpr std::int64_t kBucketWidth = 1'000;
    static constexpr std::size_t kBuckets = 1'001;
    std::array<std::uint32_t, kBuckets> lateness{};
    std::int64_t maxLateness = 0;
    std::int64_t captures = 0;        // frames taken after the first one
    std::int64_t periods = 0;         // frame periods on the timeline
    std::int64_t droppedPeriods = 0;  // periods skipped because a frame came late
    std::int64_t sleeps = 0;
    std::int64_t halfRateWindows = 0;  // adaptive windows that ended with the rate halved
    std::int64_t soundFrames = -1;     // 48 kHz frames written at the end; -1 when it did not end

    // Upper edge of the bucket that holds the given fraction (0…1) of the
    // captures, in 100-ns units; 0 without captures.
    std::int64_t latenessPercentile(double fraction) const;
};

// The counters of the last recording that ended in this process.
void publishLoopStatistics(const LoopStatistics& statistics);
LoopStatistics lastLoopStatistics();

// The adaptive rate's state across its one-second windows.
struct AdaptiveState {
    bool halfRate = false;
    std::int32_t drops = 0;
    std::int64_t busy = 0;
    std::int64_t lastCheck = 0;
    std::int32_t calm = 0;
    std::int32_t overloaded = 0;
    std::int32_t peakGameFps = 0;
    bool presentsSeen = false;
};

constexpr std::int64_t kAdaptiveWindow = toTicks(std::chrono::seconds(1));

// One adaptive decision at elapsed (the window has passed), given the game's
// presents and the desktop updates since the last one.
void adaptiveStep(AdaptiveState& state, std::int64_t elapsed, std::uint32_t presents,
                  std::uint32_t desktopUpdates, std::uint32_t gamePid);

// The session's rate while halved: 30 → 15, 15 → 8.
constexpr std::int32_t halvedFps(std::int32_t fps) {
    return (fps + 1) / 2;
}

// Start time of frame slot n, always computed from n so that nothing drifts.
constexpr std::int64_t slotTime(std::int64_t n, std::int32_t fps) {
    return framesToTicks(n, fps);
}

// Where one captured frame goes on the timeline, given the periods already
// emitted (n) and the wall time at which its slot was taken.
struct FrameSlot {
    std::int64_t target = 0;        // the frame slot the capture stands for
    std::int64_t dropped = 0;       // periods skipped because the capture came late
    std::int32_t drops = 0;         // what the adaptive window counts of them (at most 99)
    std::int64_t presentation = 0;  // start of the frame
    std::int64_t next = 0;          // the next frame slot
    std::int64_t duration = 0;      // end of the timeline after this frame
    std::int32_t repeat = 0;        // periods a constant-rate container writes (at most 60)
};

// n = 0 is the frame captured during start-up, always at slot 0.
FrameSlot planSlot(std::int64_t n, std::int64_t elapsed, std::int32_t fps, bool halfRate);

// The whole recording: start-up, the paced loop, the end and the release.
void runRecording(Session& session, const Settings& settings, RecordingPlatform& platform,
                  LoopStatistics& statistics);

constexpr const wchar_t* kMessageGameGoneBeforeStart = L"Игра свернулась до начала записи.";

}  // namespace zelk
