#include "engine/outputs/direct_avi_output.h"

#include <algorithm>

#include "base/encoder_kind.h"
#include "base/ticks.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/jpeg_frames.h"
#include "engine/outputs/recording_files.h"

namespace zelk {

namespace {

// "Long ago": the first frame of every file is followed by a checkpoint.
constexpr std::int64_t kNoCheckpoint = -kTicksPerSecond;

}  // namespace

DirectAviOutput::DirectAviOutput(Session& session, const Settings& settings, std::int32_t width,
                                 std::int32_t height, bool hasAudio,
                                 DirectAviEnvironment environment)
    : session_(session),
      saveFolder_(settings.saveFolder),
      width_(width),
      height_(height),
      fps_(settings.fps),
      hasAudio_(hasAudio),
      environment_(std::move(environment)),
      writer_(environment_.openStream ? environment_.openStream : FileStreamOpener(openFileStream)),
      lastCheckpoint_(kNoCheckpoint) {
    writer_.commitInBackground(true);
    writer_.open(session_.path, width_, height_, fps_, hasAudio_);
    session_.encoder = static_cast<std::int32_t>(EncoderKind::MjpegCpu);
}

DirectAviOutput::~DirectAviOutput() {
    closeOutput();
}

FileSystem& DirectAviOutput::files() const {
    return environment_.files ? *environment_.files : platformFileSystem();
}

// The 48 kHz sample position where frame period n starts.
std::int64_t DirectAviOutput::audioTarget(std::int64_t n) const {
    return n * mixRate / fps_;
}

// The sound up to the 48 kHz position target, in chunks of at most 4 096
// frames, leaving out the sound of periods the file does not show.
void DirectAviOutput::writeAudioUntil(std::int64_t target) {
    std::uint8_t pcm[kAviAudioChunkFrames * mixBytesPerFrame];
    while (mix_.readPos() < target) {
        const std::int64_t position = mix_.readPos();
        const std::int64_t count = std::min<std::int64_t>(target - position, kAviAudioChunkFrames);
        mix_.drainTo(count, pcm);
        lost_.keep(position, count, [this, &pcm](std::int64_t offset, std::int64_t kept) {
            writer_.writeChunk("01wb", pcm + offset * mixBytesPerFrame,
                               static_cast<std::uint32_t>(kept * mixBytesPerFrame));
            writer_.audioFrames += static_cast<std::uint32_t>(kept);
        });
    }
}

void DirectAviOutput::startNextFile() {
    writer_.finish();
    const LocalTime now = environment_.localTime ? environment_.localTime() : localTimeNow();
    session_.path = makeRecordingPath(saveFolder_, true, now, files());
    writer_.open(session_.path, width_, height_, fps_, hasAudio_);
    lastCheckpoint_ = kNoCheckpoint;
}

void DirectAviOutput::emitFrame(const FrameBuffer& frame, std::int64_t n, std::int64_t presentation,
                                std::int64_t duration, std::int32_t repeat, std::int64_t) {
    // The sound goes in front of the frames it belongs to, but 62.5 ms behind
    // them, as in the MP4: the devices hand their packets over 10 to 30 ms
    // after the fact, so the sound right up to this frame has not all arrived
    // yet. The end of the recording drains the rest.
    if (hasAudio_) {
        writeAudioUntil(std::max<std::int64_t>(0, audioTarget(n) - kAudioLagFrames));
    }
    // The sound a split would still owe this file counts toward its size.
    const std::uint64_t owed = hasAudio_ ? static_cast<std::uint64_t>(std::max<std::int64_t>(
                                               0, audioTarget(n) - mix_.readPos())) *
                                               mixBytesPerFrame
                                         : 0;
    if (writer_.position() + owed > environment_.limits.fileBytes ||
        writer_.indexBytes() > environment_.limits.indexBytes) {
        // Each file carries the sound of its own pictures.
        if (hasAudio_) {
            writeAudioUntil(audioTarget(n));
        }
        startNextFile();
    }
    std::int32_t copies = repeat;
    writeJpegFrames(frame, kJpegQualityRecording, FrameSink{copies, writer_});
    // The periods this frame ends the timeline at: duration is the start of
    // period `next`, rounded down to 100 ns. A frame late by more periods than
    // it was written for (at most 60 copies, so that a suspended machine does
    // not fill the disk with one picture) leaves the periods after its copies
    // out of the file, and their sound with them.
    const std::int64_t next = ticksToFramesRoundedUp(duration, fps_);
    const std::int64_t shown = n + repeat;
    if (next > shown) {
        lostPeriods_ += next - shown;
        lost_.lose(audioTarget(shown), audioTarget(next));
    }
    if (presentation - lastCheckpoint_ > kTicksPerSecond - 1) {
        // The file on disk stays a playable AVI whatever happens to the process.
        if (writer_.videoFrames > 0) {
            writer_.checkpoint();
        }
        lastCheckpoint_ = presentation;
    }
}

void DirectAviOutput::finishOutput(std::int64_t, std::int64_t n) {
    if (hasAudio_) {
        writeAudioUntil(audioTarget(n));
    }
    writer_.finish();
    confirmAviSaved(session_.path, files());
    session_.published = true;
}

std::uint64_t DirectAviOutput::finishBytes() const {
    // The index, and what the stream buffer holds.
    return writer_.indexBytes() + 1024 * 1024;
}

void DirectAviOutput::writeSoundToEnd(std::int64_t, std::int64_t n) noexcept {
    if (!hasAudio_) {
        return;
    }
    try {
        writeAudioUntil(audioTarget(n));
    } catch (...) {
        // The file takes nothing more (a full disk, a failed split): it keeps
        // the sound it got.
    }
}

void DirectAviOutput::closeOutput() {
    writer_.close();
    mix_ = MixBuffer();
}

}  // namespace zelk
