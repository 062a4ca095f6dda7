#include "engine/direct_avi_output.h"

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

DirectAviOutput::~DirectAviOutput() { closeOutput(); }

FileSystem& DirectAviOutput::files() const {
    return environment_.files ? *environment_.files : platformFileSystem();
}

// The 48 kHz sample position where frame period n starts.
std::int64_t DirectAviOutput::audioTarget(std::int64_t n) const { return n * mixRate / fps_; }

void DirectAviOutput::startNextFile() {
    writer_.finish();
    const LocalTime now = environment_.localTime ? environment_.localTime() : localTimeNow();
    session_.path = makeRecordingPath(saveFolder_, true, now, files());
    writer_.open(session_.path, width_, height_, fps_, hasAudio_);
    lastCheckpoint_ = kNoCheckpoint;
}

void DirectAviOutput::emitFrame(const FrameBuffer& frame, std::int64_t n,
                                std::int64_t presentation, std::int64_t, std::int32_t repeat,
                                std::int64_t) {
    // The sound up to the start of this frame goes first, so that a split
    // leaves each file with the sound of its own pictures.
    if (hasAudio_) {
        writer_.writeAudioUntil(mix_, audioTarget(n));
    }
    if (writer_.position() > environment_.limits.fileBytes ||
        writer_.indexBytes() > environment_.limits.indexBytes) {
        startNextFile();
    }
    std::int32_t copies = repeat;
    writeJpegFrames(frame.bits, frame.width, frame.height, kJpegQualityRecording,
                    FrameSink{copies, writer_});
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
        writer_.writeAudioUntil(mix_, audioTarget(n));
    }
    writer_.finish();
    confirmAviSaved(session_.path, files());
}

void DirectAviOutput::closeOutput() {
    writer_.close();
    mix_ = MixBuffer();
}

}  // namespace zelk
