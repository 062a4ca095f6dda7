#include "engine/outputs/backup_avi.h"

#include <algorithm>
#include <utility>

#include "base/failure.h"
#include "base/mix_buffer.h"
#include "base/ticks.h"
#include "encoders/jpeg_encoder.h"
#include "encoders/jpeg_frames.h"

namespace zelk {

namespace {

// "Long ago": the first frame of every part is followed by a checkpoint.
constexpr std::int64_t kNoCheckpoint = -kTicksPerSecond;

}  // namespace

BackupAvi::BackupAvi(const std::wstring& partialPath, std::int32_t width, std::int32_t height,
                     bool hasAudio, AviLimits limits, FileSystem& files,
                     FileStreamOpener openStream)
    : width_(width),
      height_(height),
      hasAudio_(hasAudio),
      limits_(limits),
      files_(files),
      parts_(backupPartsFor(partialPath)),
      writer_(openStream ? std::move(openStream) : FileStreamOpener(openFileStream)),
      lastBackupCheckpoint_(kNoCheckpoint) {
    writer_.commitInBackground(true);
}

BackupAvi::~BackupAvi() {
    close();
}

void BackupAvi::open() {
    openPart();
}

void BackupAvi::openPart() {
    current_ = reserveBackupPart(parts_, files_);
    writer_.open(current_, width_, height_, kBackupFps, hasAudio_);
    lastBackupCheckpoint_ = kNoCheckpoint;
}

void BackupAvi::writeFrame(const FrameBuffer& frame, std::int64_t presentation) {
    namingTheBackup([&] { writeFrameOnce(frame, presentation); });
}

// The AVI writer's messages about space name the AVI; in an MP4 recording
// the user must see that it was the backup beside the MP4 that failed.
template <typename Body>
void BackupAvi::namingTheBackup(const Body& body) {
    try {
        body();
    } catch (const Failure& failure) {
        if (failure.message == kMessageAviWrite || failure.message == kMessageAviCommit) {
            fail(kMessageBackupWrite);
        }
        throw;
    }
}

void BackupAvi::writeFrameOnce(const FrameBuffer& frame, std::int64_t presentation) {
    const std::int64_t slot = presentation / kBackupSlot;
    if (slot < nextBackup_) {
        return;
    }
    if (writer_.position() > limits_.fileBytes || writer_.indexBytes() > limits_.indexBytes) {
        writer_.finish();
        openPart();
    }
    const std::int64_t slots = slot - nextBackup_ + 1;
    std::int32_t copies =
        static_cast<std::int32_t>(std::min<std::int64_t>(slots, kMaxBackupCopies));
    if (slots > copies) {
        // The copies stand for the first slots of the gap; the sound of the
        // slots after them is left out, so that the rest of the part keeps
        // picture and sound together.
        lost_.lose((nextBackup_ + copies) * kBackupSlotFrames, (slot + 1) * kBackupSlotFrames);
    }
    writeJpegFrames(frame, kJpegQualityRecording, FrameSink{copies, writer_});
    nextBackup_ = slot + 1;
    writeHeldAudio();
    if (presentation - lastBackupCheckpoint_ > kTicksPerSecond - 1) {
        // The part on disk stays a playable AVI whatever happens to the
        // encoder or the process.
        writer_.checkpoint();
        lastBackupCheckpoint_ = presentation;
    }
}

// Sound that no copy of the next frame can show unless the gap is a long
// one: slots beyond the 8 that a late frame's copies cover.
std::int64_t BackupAvi::heldFrom() const {
    return (nextBackup_ + kMaxBackupCopies) * kBackupSlotFrames;
}

void BackupAvi::writeAudio(const std::uint8_t* pcm, std::int64_t count) {
    namingTheBackup([&] { writeAudioOnce(pcm, count); });
}

void BackupAvi::writeAudioOnce(const std::uint8_t* pcm, std::int64_t count) {
    if (count <= 0) {
        return;
    }
    const std::int64_t position = audioPosition_;
    audioPosition_ += count;
    // Sound far beyond the last frame (the MP4 takes it by the clock, also
    // while the loop stands still) waits for the next frame to tell whether
    // its slots are shown.
    const std::int64_t direct = std::clamp<std::int64_t>(heldFrom() - position, 0, count);
    writeKept(pcm, position, direct);
    if (direct < count) {
        held_.insert(held_.end(), pcm + direct * mixBytesPerFrame, pcm + count * mixBytesPerFrame);
        // Whatever frame comes next stands for the slot of the sound taken
        // last, or a later one: anything held more than two slots before
        // that is lost with its pictures in any case.
        const auto keep = static_cast<std::size_t>(2 * kBackupSlotFrames * mixBytesPerFrame);
        if (held_.size() > keep) {
            const std::size_t drop = held_.size() - keep;
            held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(drop));
        }
    }
}

void BackupAvi::writeHeldAudio() {
    if (held_.empty()) {
        return;
    }
    const auto count = static_cast<std::int64_t>(held_.size() / mixBytesPerFrame);
    writeKept(held_.data(), audioPosition_ - count, count);
    held_.clear();
}

void BackupAvi::writeKept(const std::uint8_t* pcm, std::int64_t position, std::int64_t count) {
    lost_.keep(position, count, [this, pcm](std::int64_t offset, std::int64_t kept) {
        writer_.writeChunk("01wb", pcm + offset * mixBytesPerFrame,
                           static_cast<std::uint32_t>(kept * mixBytesPerFrame));
        writer_.audioFrames += static_cast<std::uint32_t>(kept);
    });
}

void BackupAvi::finishPart() {
    namingTheBackup([&] {
        if (writer_.isOpen()) {
            writeHeldAudio();
            writer_.finish();
        }
    });
}

void BackupAvi::close() {
    if (writer_.isOpen()) {
        try {
            writeHeldAudio();  // as finishPart: the end of a failed recording
        } catch (...) {
        }
    }
    writer_.close();
    // What reached the disk counts: on a full disk a frame may have gone no
    // further than the stream's buffer.
    if (!current_.empty() && writer_.framesOnDisk() == 0) {
        files_.deleteFile(current_);
        if (!parts_.backupParts.empty() && parts_.backupParts.back() == current_) {
            parts_.backupParts.pop_back();
        }
    }
    current_.clear();
}

}  // namespace zelk
