#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/mix_buffer.h"
#include "encoders/ffmpeg_process.h"
#include "encoders/periodic_commit.h"
#include "engine/outputs/backup_avi.h"
#include "engine/outputs/mp4_output.h"
#include "engine/outputs/recording_output.h"
#include "engine/session/session.h"
#include "engine/session/settings.h"
#include "engine/sound/lost_sound.h"

namespace zelk {

// What the NVENC output touches besides the MP4 output's environment (which
// it hands on when it falls back to the media framework).
struct NvencPipeEnvironment {
    Mp4OutputEnvironment mp4;
    std::function<std::unique_ptr<FfmpegProcess>()> createProcess;  // empty: FfmpegProcess
};

// Bit rate asked of NVENC: 4 bits per pixel and second, within 1.2 … 8.5 Mbit/s.
std::int64_t nvencBitRate(std::int32_t width, std::int32_t height);

// Audio chunks on the pipe hold at most this many 48 kHz frames.
constexpr std::int64_t kPipeAudioChunkFrames = 2'048;

// The MP4 written by an ffmpeg process with NVENC: an endless AVI stream of
// NV12 frames and PCM goes into its standard input, with the same low-rate
// AVI backup beside the file as the media framework's MP4 has.
class NvencPipeOutput final : public RecordingOutput {
public:
    // process runs ffmpeg for the session's path already. Opens the first
    // backup part and writes the stream header to the pipe.
    NvencPipeOutput(Session& session, const Settings& settings, std::int32_t width,
                    std::int32_t height, bool hasAudio, std::unique_ptr<FfmpegProcess> process,
                    const Mp4OutputEnvironment& environment = {});
    ~NvencPipeOutput() override;
    NvencPipeOutput(const NvencPipeOutput&) = delete;
    NvencPipeOutput& operator=(const NvencPipeOutput&) = delete;

    OutputKind kind() const override { return OutputKind::NvencPipe; }
    void emitFrame(const FrameBuffer& frame, std::int64_t n, std::int64_t presentation,
                   std::int64_t duration, std::int32_t repeat, std::int64_t elapsed) override;
    void finishOutput(std::int64_t duration, std::int64_t n) override;
    void writeSoundToEnd(std::int64_t duration, std::int64_t n) noexcept override;
    MixBuffer& mix() override { return mix_; }
    std::uint64_t finishBytes() const override;
    void closeOutput() override;

    const BackupAvi& backup() const { return backup_; }

private:
    void writePipe(const void* data, std::size_t size);
    void writeChunkHeader(const char* id, std::uint32_t size);
    // The sound up to this timeline position, into the pipe and the backup.
    void writeAudioUntil(std::int64_t time);
    // count frames of the sound from the 48 kHz position as "01wb" chunks on
    // the pipe, less the sound of periods the stream does not show.
    void writePipeAudio(const std::uint8_t* pcm, std::int64_t position, std::int64_t count);
    FileSystem& files() const;
    // On the flush thread: makes what ffmpeg wrote so far durable.
    int flushWritten();
    // Ends the flushes and lets go of the file, before it is checked.
    void stopFlushes();

    Session& session_;
    // The partial file counts as being written until the output closes.
    std::unique_ptr<WriterMark> beingWritten_;
    const std::int32_t width_;
    const std::int32_t height_;
    const std::int32_t fps_;
    const bool hasAudio_;
    const std::size_t frameBytes_;
    FileSystem* const fileSystem_;
    std::unique_ptr<FfmpegProcess> process_;
    MixBuffer mix_;
    BackupAvi backup_;
    std::vector<std::uint8_t> nv12_;
    LostSound lost_;  // of the pipe; the backup keeps its own
    std::int64_t framesPiped_ = 0;
    bool pipeBroken_ = false;  // a write failed: ffmpeg no longer reads
    // ffmpeg's file, made durable once a second at most through a handle of
    // the recorder's own, opened once ffmpeg has written to it (and only
    // where ffmpeg shares it). Used by the flush thread alone.
    const std::wstring partialPath_;
    std::unique_ptr<CheckedFile> flushed_;
    std::unique_ptr<PeriodicCommit> flushes_;
};

// The output of an MP4 recording: the NVENC pipe when hardware encoding is on
// and an ffmpeg is configured and starts, otherwise (silently) the media
// framework's MP4.
std::unique_ptr<RecordingOutput> openMp4Output(Session& session, const Settings& settings,
                                               std::int32_t width, std::int32_t height,
                                               bool hasAudio,
                                               NvencPipeEnvironment environment = {});

constexpr const wchar_t* kMessageNvencStopped =
    L"NVENC остановился. Проверьте драйвер NVIDIA и резервную запись AVI.";
// ffmpeg went within the first half second (the backup holds no more than
// the first picture): there is no recording, in the backup or anywhere else,
// to point at.
constexpr const wchar_t* kMessageNvencStoppedAtStart =
    L"NVENC не запустился: ffmpeg завершился в самом начале записи. Проверьте драйвер NVIDIA и "
    L"выбранный ffmpeg.";
constexpr const wchar_t* kMessageNvencFailed =
    L"Ошибка NVENC. Проверьте резервное видео AVI в папке за сегодня.";

// How long ffmpeg may take to finish the MP4 once its input has ended, and
// how long a recording that failed waits for it before ending it.
constexpr int kNvencFinishMilliseconds = 20'000;
constexpr int kNvencAbandonMilliseconds = 3'000;

}  // namespace zelk
