#include "engine/outputs/nvenc_pipe_output.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "base/ticks.h"
#include "encoders/avi_writer.h"
#include "encoders/mp4_writer.h"
#include "encoders/nv12.h"

namespace zelk {

namespace {

constexpr std::int64_t kMinBitRate = 1'200'000;
constexpr std::int64_t kMaxBitRate = 8'500'000;

}  // namespace

std::int64_t nvencBitRate(std::int32_t width, std::int32_t height) {
    const std::int64_t bitRate = std::int64_t{width} * height * 4;
    return std::clamp(bitRate, kMinBitRate, kMaxBitRate);
}

NvencPipeOutput::NvencPipeOutput(Session& session, const Settings& settings, std::int32_t width,
                                 std::int32_t height, bool hasAudio,
                                 std::unique_ptr<FfmpegProcess> process,
                                 const Mp4OutputEnvironment& environment)
    : session_(session),
      width_(width),
      height_(height),
      fps_(settings.fps),
      hasAudio_(hasAudio),
      frameBytes_(nv12FrameBytes(width, height)),
      fileSystem_(environment.files),
      process_(std::move(process)),
      backup_(session.path, width, height, hasAudio, environment.limits, files(),
              environment.openStream),
      partialPath_(session.path) {
    beingWritten_ = files().markBeingWritten(session.path);
    try {
        flushes_ = std::make_unique<PeriodicCommit>([this] { return flushWritten(); });
    } catch (const std::system_error&) {
        // No thread to be had: the file is left to the system, as ffmpeg leaves it.
    }
    try {
        backup_.open();
        nv12_.resize(frameBytes_);
        const std::vector<std::uint8_t> header =
            streamingAviHeader(width_, height_, fps_, hasAudio_);
        writePipe(header.data(), header.size());
    } catch (...) {
        // The recording never gets this output to close: end ffmpeg here.
        process_->stop(kNvencAbandonMilliseconds);
        throw;
    }
}

NvencPipeOutput::~NvencPipeOutput() {
    closeOutput();
}

FileSystem& NvencPipeOutput::files() const {
    return fileSystem_ ? *fileSystem_ : platformFileSystem();
}

int NvencPipeOutput::flushWritten() {
    if (!flushed_) {
        // Opened only once ffmpeg has written to it: before, the recorder's
        // handle could keep an ffmpeg that shares nothing from opening it.
        flushed_ = files().openToFlush(partialPath_);
        if (!flushed_) {
            return 0;
        }
    }
    return flushed_->flush() ? 0 : 1;
}

void NvencPipeOutput::stopFlushes() {
    flushes_.reset();
    flushed_.reset();
}

void NvencPipeOutput::writePipe(const void* data, std::size_t size) {
    // A failed or short write means ffmpeg has stopped reading.
    if (!process_ || !process_->write(data, size)) {
        pipeBroken_ = true;
        fail(backup_.slotsCovered() <= 1 ? kMessageNvencStoppedAtStart : kMessageNvencStopped);
    }
}

void NvencPipeOutput::writeChunkHeader(const char* id, std::uint32_t size) {
    std::uint8_t head[8];
    std::memcpy(head, id, 4);
    for (int i = 0; i < 4; ++i) {
        head[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    writePipe(head, sizeof(head));
}

void NvencPipeOutput::writePipeAudio(const std::uint8_t* pcm, std::int64_t position,
                                     std::int64_t count) {
    lost_.keep(position, count, [this, pcm](std::int64_t offset, std::int64_t kept) {
        const auto bytes = static_cast<std::uint32_t>(kept * mixBytesPerFrame);
        writeChunkHeader("01wb", bytes);
        writePipe(pcm + offset * mixBytesPerFrame, bytes);
    });
}

void NvencPipeOutput::writeAudioUntil(std::int64_t time) {
    const std::int64_t target = ticksToFrames(time, mixRate);
    std::uint8_t pcm[kPipeAudioChunkFrames * mixBytesPerFrame];
    while (mix_.readPos() < target) {
        const std::int64_t count = std::min(kPipeAudioChunkFrames, target - mix_.readPos());
        const std::int64_t position = mix_.readPos();
        drain(mix_, count, pcm);
        // The backup first: should ffmpeg have gone, the sound is still kept.
        backup_.writeAudio(pcm, count);
        writePipeAudio(pcm, position, count);
    }
}

// Each chunk goes to both on its own: the backup keeps the sound when ffmpeg
// no longer reads, and ffmpeg (which completes the MP4 once its input ends)
// gets it when the backup's disk failed.
void NvencPipeOutput::writeSoundToEnd(std::int64_t duration, std::int64_t) noexcept {
    if (!hasAudio_) {
        return;
    }
    bool toPipe = process_ && !pipeBroken_;
    bool toBackup = true;
    const std::int64_t target = ticksToFrames(duration, mixRate);
    std::uint8_t pcm[kPipeAudioChunkFrames * mixBytesPerFrame];
    while ((toPipe || toBackup) && mix_.readPos() < target) {
        const std::int64_t count = std::min(kPipeAudioChunkFrames, target - mix_.readPos());
        const std::int64_t position = mix_.readPos();
        drain(mix_, count, pcm);
        if (toBackup) {
            try {
                backup_.writeAudio(pcm, count);
            } catch (...) {
                toBackup = false;
            }
        }
        if (toPipe) {
            try {
                writePipeAudio(pcm, position, count);
            } catch (...) {
                toPipe = false;
            }
        }
    }
}

void NvencPipeOutput::emitFrame(const FrameBuffer& frame, std::int64_t n, std::int64_t presentation,
                                std::int64_t duration, std::int32_t repeat, std::int64_t) {
    backup_.writeFrame(frame, presentation);
    toNv12(frame, nv12_.data());
    // ffmpeg reads a constant-rate stream: a late frame stands for every
    // period it covers.
    for (std::int32_t copy = 0; copy < repeat; ++copy) {
        writeChunkHeader("00db", static_cast<std::uint32_t>(frameBytes_));
        writePipe(nv12_.data(), nv12_.size());
        ++framesPiped_;
    }
    // Periods beyond the copies (at most 60) are not in the stream: their
    // sound is left out of it too, so that ffmpeg keeps picture and sound
    // together for the rest of the recording.
    const std::int64_t next = ticksToFramesRoundedUp(duration, fps_);
    const std::int64_t shown = n + repeat;
    if (next > shown) {
        lost_.lose(shown * mixRate / fps_, next * mixRate / fps_);
    }
    if (hasAudio_) {
        writeAudioUntil(presentation - kAudioLag);
    }
    if (flushes_) {
        // The disk may have lost what ffmpeg wrote: the recording ends here
        // rather than go on into a file that does not keep it.
        if (flushes_->failure() != 0) {
            fail(kMessageMp4WriteFailed);
        }
        flushes_->request();
    }
}

void NvencPipeOutput::finishOutput(std::int64_t duration, std::int64_t) {
    if (hasAudio_) {
        writeAudioUntil(duration);
    }
    // The end of the input makes ffmpeg complete the MP4.
    const bool exitedCleanly = process_ && process_->stop(kNvencFinishMilliseconds);
    process_.reset();
    const bool flushFailed = flushes_ && flushes_->failure() != 0;
    stopFlushes();
    if (!exitedCleanly) {
        fail(kMessageNvencFailed);
    }
    if (flushFailed) {
        fail(kMessageMp4WriteFailed);
    }
    backup_.finishPart();
    session_.path = finishMp4(session_.path, backup_.parts(), files());
    session_.published = true;
}

std::uint64_t NvencPipeOutput::finishBytes() const {
    // ffmpeg's AAC frames are 1 024 sound frames each.
    return mp4FinishBytes(framesPiped_ + mix_.readPos() / 1024, nvencBitRate(width_, height_),
                          backup_.writer());
}

void NvencPipeOutput::closeOutput() {
    std::vector<std::uint8_t>().swap(nv12_);
    stopFlushes();
    if (process_) {
        // Closes the pipe, waits a little for ffmpeg and ends it if needed.
        process_->stop(kNvencAbandonMilliseconds);
        process_.reset();
        // An ffmpeg that failed after finishing its file leaves a playable MP4.
        publishAfterFailure(session_, backup_, files());
    }
    backup_.forgetParts();
    backup_.close();
    mix_ = MixBuffer();
    beingWritten_.reset();
}

std::unique_ptr<RecordingOutput> openMp4Output(Session& session, const Settings& settings,
                                               std::int32_t width, std::int32_t height,
                                               bool hasAudio, NvencPipeEnvironment environment) {
    if (settings.hardware && !settings.ffmpegPath.empty()) {
        std::unique_ptr<FfmpegProcess> process = environment.createProcess
                                                     ? environment.createProcess()
                                                     : std::make_unique<FfmpegProcess>();
        if (process && process->startNvencEncode(settings.ffmpegPath, session.path,
                                                 nvencBitRate(width, height), hasAudio)) {
            session.mp4Route = Mp4Route::FfmpegPipe;
            return std::make_unique<NvencPipeOutput>(session, settings, width, height, hasAudio,
                                                     std::move(process), environment.mp4);
        }
        // No ffmpeg to be had (a pipe it left open is closed with it): the
        // media framework writes the MP4, without a word to the user.
    }
    session.mp4Route = Mp4Route::MediaFramework;
    return std::make_unique<Mp4WriterOutput>(session, settings, width, height, hasAudio,
                                             std::move(environment.mp4));
}

}  // namespace zelk
