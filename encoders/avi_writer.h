#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "encoders/avi_committer.h"
#include "encoders/file_stream.h"

namespace zelk {

class MixBuffer;

// One entry of the "idx1" index; the same 16 bytes in memory and in the file.
struct AviIndexEntry {
    char id[4];
    std::uint32_t flags;   // always kAviKeyFrame
    std::uint32_t offset;  // file offset of the chunk's id minus the offset of "movi"
    std::uint32_t length;  // data length without the pad byte
};
static_assert(sizeof(AviIndexEntry) == 16);

constexpr std::uint32_t kAviKeyFrame = 0x10;

// The sizes of an empty file: where the first chunk starts.
constexpr std::uint32_t kAviHeaderBytes = 224;
constexpr std::uint32_t kAviHeaderBytesWithAudio = 324;

// Most sample frames in one "01wb" chunk (16 384 bytes, the audio stream's
// suggested buffer size).
constexpr std::uint32_t kAviAudioChunkFrames = 4096;
// The audio stream's suggested buffer size unless a larger chunk is written
// (a saved replay's tenths of a second are 19 200 bytes).
constexpr std::uint32_t kAviAudioSuggestedBuffer = 16'384;

// Where the recording output starts the next file: every 32-bit offset of the
// format then stays far below 4 GiB.
constexpr std::uint64_t kAviSplitFileBytes = 1'800'000'000;
constexpr std::uint64_t kAviSplitIndexBytes = 8'000'000;

struct AviFrameSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Writes an AVI 1.0 file with one MJPEG video stream and optionally one
// 48 kHz 16-bit stereo PCM stream. The index stays in memory until finish;
// checkpoint makes the file on disk a playable AVI without index meanwhile.
// Failures raise zelk::Failure with the user's message.
class AviWriter {
public:
    AviWriter();
    explicit AviWriter(FileStreamOpener opener);
    ~AviWriter();  // close()
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Creates or truncates path and writes the header. A file still open is
    // finished first.
    void open(const std::wstring& path, std::int32_t width, std::int32_t height, std::int32_t fps,
              bool hasAudio);
    // Appends one chunk ("00dc" JPEG frame, "01wb" PCM) and its index entry.
    // Leaves videoFrames and audioFrames to the caller. Refused (with the
    // write message) once a write, seek, flush or commit of this file has
    // failed: the stream may then stand anywhere, and a chunk written there
    // would tear the movie list. finish still completes what the file holds.
    void writeChunk(const char* id, const void* data, std::uint32_t length);
    // Drains mix into "01wb" chunks of at most 4 096 frames until its read
    // position reaches target (a 48 kHz frame number); counts audioFrames.
    void writeAudioUntil(MixBuffer& mix, std::int64_t target);
    // Overwrites the 32-bit value at a file offset and returns to where the
    // stream stood.
    void patch(std::uint32_t position, std::uint32_t value);
    // Header sizes patched and everything forced to disk, no index: the file
    // plays as it is if the process dies now. Nothing while videoFrames is 0.
    // With background commits the chunks are handed to the system here and
    // the rest happens on the committer's thread; a checkpoint that finds the
    // previous one still running is skipped, and a failure of one is raised
    // by the next checkpoint, flush or finish.
    void checkpoint();
    // Checkpoints made durable on a thread of their own where the stream
    // offers a side channel into its file (on the caller's thread otherwise),
    // so that a slow disk never holds the writer up. Set before open.
    void commitInBackground(bool on) { background_ = on; }
    // For a file that nobody reads before it is finished (a saved replay,
    // published under its name only once verified): finish commits once, at
    // its end, instead of making the index durable first.
    void commitOnlyAtFinish(bool on) { commitOnlyAtFinish_ = on; }
    // Forces the written data to disk.
    void flush();
    // Writes the index, completes the header and closes the file. Until the
    // index is durable the header stays the last checkpoint's; should the
    // index fail (a full disk), the file is cut back to that checkpoint, so it
    // is always either exactly the last checkpoint's or the finished one.
    void finish();
    // finish() when a file is open, closing silently if that fails; frees the
    // index. The destructor calls it.
    void close();

    bool isOpen() const { return file_ != nullptr; }
    // The stream's position: the file size so far, before the index. Raises
    // "Ошибка позиции в файле AVI." when it cannot be read.
    std::uint64_t position();
    // Bytes the index will take in the file ("idx1" data).
    std::uint64_t indexBytes() const { return index_.size() * sizeof(AviIndexEntry); }
    const std::vector<AviIndexEntry>& index() const { return index_; }
    std::uint32_t moviPos() const { return moviPos_; }
    AviFrameSize frameSize() const { return frameSize_; }
    bool hasAudio() const { return audioLengthPos_ != 0; }
    // Video frames the file on disk holds for certain: those of the last
    // checkpoint, or all of them once finished. Kept after the file closes,
    // 0 again at the next open.
    std::uint32_t framesOnDisk() const { return framesOnDisk_; }

    // "00dc" chunks written; the frame encoder adds 1 after each one it writes.
    std::uint32_t videoFrames = 0;
    // 48 kHz stereo sample frames in the "01wb" chunks.
    std::uint32_t audioFrames = 0;

private:
    void patchCounters();
    void patchSuggestedAudioBuffer();
    // The header fields a checkpoint claiming this writes.
    AviHeaderPatches checkpointPatches(const AviCheckpointClaim& claim) const;
    // The header as it was written at open, with those fields in place.
    AviHeaderBytes checkpointHeader(const AviCheckpointClaim& claim) const;
    void checkpointInBackground();
    // Takes the committer's last outcome: what it made durable counts as
    // checkpointed, and its failure is raised.
    void collectCommit();
    // Waits for the committer and ends its thread; raises its failure.
    void settleCommits();
    void markCheckpointed(const AviCheckpointClaim& claim);
    // After a failed finish: the file as the last checkpoint left it.
    void restoreCheckpoint();
    std::uint64_t currentPosition();
    void standAtDataEnd();
    void flushAndCommit();
    // Raises message and refuses every later chunk of this file.
    [[noreturn]] void breakOff(const wchar_t* message);

    FileStreamOpener opener_;
    std::unique_ptr<FileStream> file_;
    std::vector<AviIndexEntry> index_;
    bool headerWritten_ = false;
    bool broken_ = false;  // see writeChunk
    std::uint32_t moviPos_ = 0;
    std::uint32_t totalFramesPos_ = 0;
    std::uint32_t videoLengthPos_ = 0;
    std::uint32_t audioLengthPos_ = 0;
    // The largest "01wb" chunk: players size their audio buffer by the
    // header's suggestion, which must not be below it.
    std::uint32_t largestAudioChunk_ = 0;
    // What the last checkpoint made durable (the header's state on disk).
    std::uint64_t checkpointEnd_ = 0;
    std::uint32_t checkpointVideoFrames_ = 0;
    std::uint32_t checkpointAudioFrames_ = 0;
    std::uint32_t framesOnDisk_ = 0;
    // End of the last chunk written whole: a failed write may leave the
    // stream beyond it, in the middle of a torn chunk.
    std::uint64_t dataEnd_ = 0;
    AviFrameSize frameSize_;
    AviHeaderBytes header_;  // as open wrote it
    bool background_ = false;
    bool commitOnlyAtFinish_ = false;
    // Started at the first background checkpoint of a file, ended by finish.
    std::unique_ptr<AviCommitter> committer_;
    bool noCommitter_ = false;  // the stream has no side channel, or no thread could start
};

// The header of a file written by AviWriter::open, up to and including
// "movi": 224 bytes, or 324 with audio. Sizes and counters hold their
// placeholders (0).
std::vector<std::uint8_t> aviFileHeader(std::int32_t width, std::int32_t height, std::int32_t fps,
                                        bool hasAudio);

// The header of the endless AVI stream fed to ffmpeg through a pipe: NV12
// video of width × height × 3 / 2 bytes per frame, optional PCM audio, RIFF
// and "movi" sizes 0xFFFFFFFF, no index.
std::vector<std::uint8_t> streamingAviHeader(std::int32_t width, std::int32_t height,
                                             std::int32_t fps, bool hasAudio);

// Messages of the writer.
constexpr const wchar_t* kMessageAviOpen = L"Не удалось открыть файл AVI.";
constexpr const wchar_t* kMessageAviWrite = L"Ошибка записи AVI. Проверьте свободное место.";
constexpr const wchar_t* kMessageAviPosition = L"Ошибка позиции в файле AVI.";
constexpr const wchar_t* kMessageAviSeek = L"Ошибка сохранения AVI.";
constexpr const wchar_t* kMessageAviCommit =
    L"Не удалось записать видео на диск. Проверьте свободное место.";
constexpr const wchar_t* kMessageAviClose = L"Не удалось завершить AVI.";
// A frame size or rate the header fields cannot hold (sizes 1…65 535, rate 1…1 000 000).
constexpr const wchar_t* kMessageAviFormat = L"Размер или частота кадров не подходят для AVI.";
// A chunk that would take the finished file past the 4 GiB that 32-bit offsets reach.
constexpr const wchar_t* kMessageAviTooLarge = L"Файл AVI достиг предельного размера.";

}  // namespace zelk
