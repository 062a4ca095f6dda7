#include "engine/backup_avi.h"

#include <algorithm>
#include <utility>

#include "encoders/jpeg_encoder.h"
#include "encoders/jpeg_frames.h"
#include "engine/mix_buffer.h"

namespace zelk {

namespace {

constexpr std::int64_t kSecond = 10'000'000;
// "Long ago": the first frame of every part is followed by a checkpoint.
constexpr std::int64_t kNoCheckpoint = -kSecond;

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
      lastBackupCheckpoint_(kNoCheckpoint) {}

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
    const std::int64_t slot = presentation / kBackupSlot;
    if (slot < nextBackup_) {
        return;
    }
    if (writer_.position() > limits_.fileBytes || writer_.indexBytes() > limits_.indexBytes) {
        writer_.finish();
        openPart();
    }
    std::int32_t copies =
        static_cast<std::int32_t>(std::min<std::int64_t>(slot - nextBackup_ + 1, kMaxBackupCopies));
    writeJpegFrames(frame.bits, frame.width, frame.height, kJpegQualityRecording,
                    FrameSink{copies, writer_});
    nextBackup_ = slot + 1;
    if (presentation - lastBackupCheckpoint_ > kSecond - 1) {
        // The part on disk stays a playable AVI whatever happens to the
        // encoder or the process.
        writer_.checkpoint();
        lastBackupCheckpoint_ = presentation;
    }
}

void BackupAvi::writeAudio(const std::uint8_t* pcm, std::int64_t count) {
    if (count <= 0) {
        return;
    }
    writer_.writeChunk("01wb", pcm, static_cast<std::uint32_t>(count * mixBytesPerFrame));
    writer_.audioFrames += static_cast<std::uint32_t>(count);
}

void BackupAvi::finishPart() {
    if (writer_.isOpen()) {
        writer_.finish();
    }
}

void BackupAvi::close() {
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
