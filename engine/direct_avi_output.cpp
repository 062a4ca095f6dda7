#include "engine/direct_avi_output.h"

#include <algorithm>

#include "encoders/jpeg_encoder.h"
#include "encoders/jpeg_frames.h"
#include "engine/encoder_kind.h"
#include "engine/recording_files.h"

namespace zelk {

namespace {

constexpr std::int64_t kSecond = 10'000'000;
// "Long ago": the first frame of every file is followed by a checkpoint.
constexpr std::int64_t kNoCheckpoint = -kSecond;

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

// The sound up to the start of frame period n of the timeline. The files hold
// as many video chunks as periods, except where one late frame stood for
// more periods than it was written (at most 60 copies, so that a suspended
// machine does not fill the disk with one picture); the sound of those lost
// periods is drained and dropped, so that picture and sound stay together
// for the rest of the recording.
void DirectAviOutput::writeAudioUntilPeriod(std::int64_t n) {
    const std::int64_t timelineTarget = audioTarget(n);
    const std::int64_t fileTarget =
        std::min(timelineTarget, audioTarget(n - lostPeriods_) + discardedAudio_);
    writer_.writeAudioUntil(mix_, fileTarget);
    std::uint8_t scratch[kAviAudioChunkFrames * mixBytesPerFrame];
    while (mix_.readPos() < timelineTarget) {
        const std::int64_t count =
            std::min<std::int64_t>(timelineTarget - mix_.readPos(), kAviAudioChunkFrames);
        mix_.drainTo(count, scratch);
        discardedAudio_ += count;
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
    // The sound up to the start of this frame goes first, so that a split
    // leaves each file with the sound of its own pictures.
    if (hasAudio_) {
        writeAudioUntilPeriod(n);
    }
    if (writer_.position() > environment_.limits.fileBytes ||
        writer_.indexBytes() > environment_.limits.indexBytes) {
        startNextFile();
    }
    std::int32_t copies = repeat;
    writeJpegFrames(frame.bits, frame.width, frame.height, kJpegQualityRecording,
                    FrameSink{copies, writer_});
    // The periods this frame ends the timeline at: duration is the start of
    // period `next`, rounded down to 100 ns.
    const std::int64_t next = (duration * fps_ + kSecond - 1) / kSecond;
    lostPeriods_ += std::max<std::int64_t>(0, next - n - repeat);
    if (presentation - lastCheckpoint_ > kSecond - 1) {
        // The file on disk stays a playable AVI whatever happens to the process.
        if (writer_.videoFrames > 0) {
            writer_.checkpoint();
        }
        lastCheckpoint_ = presentation;
    }
}

void DirectAviOutput::finishOutput(std::int64_t, std::int64_t n) {
    if (hasAudio_) {
        writeAudioUntilPeriod(n);
    }
    writer_.finish();
    confirmAviSaved(session_.path, files());
}

void DirectAviOutput::closeOutput() {
    writer_.close();
    mix_ = MixBuffer();
}

}  // namespace zelk
