#pragma once

#include <cstdint>

#include "base/frame_buffer.h"
#include "base/mix_buffer.h"

namespace zelk {

// Which container a recording goes to.
enum class OutputKind {
    DirectAvi,    // MJPEG and PCM straight into the AVI recording
    PlatformMp4,  // H.264 and AAC through the platform encoder, with an AVI backup
    NvencPipe,    // H.264 from an ffmpeg process fed over a pipe, with an AVI backup
};

// The files of one recording, fed by the recording loop on the session
// thread. Times are in 100-ns units on the recording's timeline.
class RecordingOutput {
public:
    virtual ~RecordingOutput() = default;

    virtual OutputKind kind() const = 0;

    // One captured frame. n is the number of frame periods emitted before it;
    // presentation and duration are the start of this frame and the new end
    // of the timeline; repeat is how many periods a constant-rate container
    // writes it for; elapsed is the wall time since the first capture.
    virtual void emitFrame(const FrameBuffer& frame, std::int64_t n, std::int64_t presentation,
                           std::int64_t duration, std::int32_t repeat, std::int64_t elapsed) = 0;

    // Called once per loop pass after the first frame when the recording has
    // sound; only outputs that write audio on their own clock use it.
    virtual void pumpAudio(std::int64_t elapsed) {}

    // For an output that is opened asynchronously: whether it is ready, and
    // (with wait) blocks until it is, writing what was queued meanwhile.
    virtual bool drainPending(bool wait) { return true; }

    // Writes the audio up to the end of the last frame, completes and
    // verifies the container and gives it its final name.
    virtual void finishOutput(std::int64_t duration, std::int64_t n) = 0;

    // How many bytes finishing the files still needs beyond what they hold
    // now: the indexes written at the end and what is held for the last
    // fragment or chunk. The full-disk rule keeps this much free.
    virtual std::uint64_t finishBytes() const { return 0; }

    // The recording failed (the screen went away, a device or one of the
    // output's own files): writes the sound up to the end of the last frame
    // (duration, n as for finishOutput) into every file of the output that
    // still takes data, as finishOutput would, so that each file left behind
    // ends with picture and sound together. Never raises; closeOutput then
    // completes the files as far as they got.
    virtual void writeSoundToEnd(std::int64_t duration, std::int64_t n) noexcept = 0;

    // The recording's sound: the audio sources mix into it, the output drains it.
    virtual MixBuffer& mix() = 0;

    // Releases everything the output holds, also after a failure; never raises
    // and may be called more than once.
    virtual void closeOutput() = 0;
};

}  // namespace zelk
