#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/frame_buffer.h"
#include "encoders/avi_writer.h"
#include "encoders/file_stream.h"
#include "engine/outputs/direct_avi_output.h"
#include "engine/outputs/recording_files.h"
#include "engine/sound/lost_sound.h"

namespace zelk {

constexpr const wchar_t* kMessageBackupWrite =
    L"Ошибка записи резервного AVI. Проверьте свободное место на диске.";

// Backup frames go into half-second slots: two frames per second of timeline.
constexpr std::int32_t kBackupFps = 2;
constexpr std::int64_t kBackupSlot = 5'000'000;
// A long gap in the timeline is bridged by at most this many copies.
constexpr std::int32_t kMaxBackupCopies = 8;
constexpr std::int64_t kBackupSlotFrames = 24'000;  // 48 kHz frames per slot

// The low-rate MJPEG AVI written beside an MP4 recording: two frames per
// second and all of the sound, split into parts (" — резерв.avi",
// " — резерв 2.avi", …) at the AVI limits, checkpointed once per second of
// recorded time. A failed encoder thus still leaves a playable recording.
class BackupAvi {
public:
    // Nothing is created yet; open reserves and opens the first part.
    BackupAvi(const std::wstring& partialPath, std::int32_t width, std::int32_t height,
              bool hasAudio, AviLimits limits, FileSystem& files, FileStreamOpener openStream);
    BackupAvi(const BackupAvi&) = delete;
    BackupAvi& operator=(const BackupAvi&) = delete;
    // close(): also when the output that owns it failed to open.
    ~BackupAvi();

    void open();

    // The frame at this presentation time, once per half-second slot; the
    // slots a gap skipped are filled with copies of it (at most 8).
    void writeFrame(const FrameBuffer& frame, std::int64_t presentation);

    // The next count 48 kHz stereo frames of the recording's sound (16-bit
    // PCM, all of it in order from the start) as one audio chunk, less the
    // sound of slots a long gap left without their pictures.
    void writeAudio(const std::uint8_t* pcm, std::int64_t count);

    // Finishes the current part (index written, header complete).
    void finishPart();

    // Finishes the current part if one is open (with the sound held for the
    // next frame, as finishPart), closing it silently when that fails, and
    // deletes it when it holds no frame (a recording that failed
    // before its first frame leaves no backup that looks like a recording).
    // Never raises.
    void close();

    // Forgets the list of parts; the files on disk stay.
    void forgetParts() { parts_ = BackupParts{}; }

    // Half-second slots of the timeline that the backup's pictures cover.
    std::int64_t slotsCovered() const { return nextBackup_; }

    AviWriter& writer() { return writer_; }
    const AviWriter& writer() const { return writer_; }
    BackupParts& parts() { return parts_; }
    const BackupParts& parts() const { return parts_; }

private:
    template <typename Body>
    void namingTheBackup(const Body& body);
    void writeFrameOnce(const FrameBuffer& frame, std::int64_t presentation);
    void writeAudioOnce(const std::uint8_t* pcm, std::int64_t count);
    void openPart();
    std::int64_t heldFrom() const;
    void writeHeldAudio();
    void writeKept(const std::uint8_t* pcm, std::int64_t position, std::int64_t count);

    const std::int32_t width_;
    const std::int32_t height_;
    const bool hasAudio_;
    const AviLimits limits_;
    FileSystem& files_;
    BackupParts parts_;
    AviWriter writer_;
    // The part being written (or the last one).
    std::wstring current_;
    std::int64_t nextBackup_ = 0;
    std::int64_t lastBackupCheckpoint_;
    std::int64_t audioPosition_ = 0;  // 48 kHz frames of the sound handed in so far
    LostSound lost_;
    std::vector<std::uint8_t> held_;  // the newest sound, waiting for the next frame
};

}  // namespace zelk
