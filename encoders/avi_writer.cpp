#include "encoders/avi_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "base/failure.h"
#include "base/mix_buffer.h"

namespace zelk {

// The index entries go to the file straight from memory.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr std::uint32_t kFlagInterleaved = 0x100;
constexpr std::uint32_t kFlagHasIndex = 0x10;
constexpr std::uint32_t kAudioBytesPerSecond = 192'000;
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;
constexpr std::int32_t kMaxDimension = 65'535;  // the frame rectangle holds 16-bit values
constexpr std::int32_t kMaxFps = 1'000'000;     // at least one microsecond per frame

// Little-endian header bytes with RIFF lists that are sized when they end.
class HeaderBuilder {
public:
    void u16(std::uint16_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value));
        u16(static_cast<std::uint16_t>(value >> 16));
    }
    void fourcc(const char* code) { bytes_.insert(bytes_.end(), code, code + 4); }
    void zeros(int count) { bytes_.insert(bytes_.end(), static_cast<std::size_t>(count), 0); }

    // "LIST", size, type; returns where the size goes.
    std::uint32_t beginList(const char* type) {
        fourcc("LIST");
        const std::uint32_t sizeAt = offset();
        u32(0);
        fourcc(type);
        return sizeAt;
    }
    // The size counts from the list type to the end of the list.
    void endList(std::uint32_t sizeAt) { patch(sizeAt, offset() - (sizeAt + 4)); }

    void patch(std::uint32_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    std::uint32_t offset() const { return static_cast<std::uint32_t>(bytes_.size()); }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

struct VideoFormat {
    const char* codec;         // stream handler and bitmap compression
    std::uint16_t bitCount;    // bits per pixel of the bitmap header
    std::uint32_t frameBytes;  // image size and suggested buffer size
    std::uint32_t riffSize;    // placeholder of the RIFF size
    std::uint32_t moviSize;    // placeholder of the movie list size
};

struct HeaderLayout {
    std::vector<std::uint8_t> bytes;
    std::uint32_t totalFramesPos = 0;
    std::uint32_t videoLengthPos = 0;
    std::uint32_t audioLengthPos = 0;  // 0 without audio
    std::uint32_t moviPos = 0;
};

bool validFormat(std::int32_t width, std::int32_t height, std::int32_t fps) {
    if (width < 1 || width > kMaxDimension || height < 1 || height > kMaxDimension || fps < 1 ||
        fps > kMaxFps) {
        return false;
    }
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(width) * height * 3;
    return frameBytes <= std::numeric_limits<std::uint32_t>::max();
}

// A hint for players only; an 8K recording at 60 frames per second would not
// fit, so the field saturates rather than wraps.
std::uint32_t saturate32(std::uint64_t value) {
    return value > std::numeric_limits<std::uint32_t>::max()
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(value);
}

void writeStreamHeaderCommon(HeaderBuilder& out) {
    out.u32(0);  // flags
    out.u16(0);  // priority
    out.u16(0);  // language
    out.u32(0);  // initial frames
}

HeaderLayout buildHeader(std::int32_t width, std::int32_t height, std::int32_t fps, bool hasAudio,
                         const VideoFormat& video) {
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    const auto rate = static_cast<std::uint32_t>(fps);
    HeaderLayout layout;
    HeaderBuilder out;

    out.fourcc("RIFF");
    out.u32(video.riffSize);
    out.fourcc("AVI ");
    const std::uint32_t hdrl = out.beginList("hdrl");

    out.fourcc("avih");
    out.u32(56);
    out.u32(1'000'000 / rate);  // microseconds per frame
    out.u32(saturate32(static_cast<std::uint64_t>(video.frameBytes) * rate +
                       (hasAudio ? kAudioBytesPerSecond : 0)));  // maximum bytes per second
    out.u32(0);                                                  // padding granularity
    out.u32(kFlagInterleaved);                                   // flags
    layout.totalFramesPos = out.offset();
    out.u32(0);                 // total frames
    out.u32(0);                 // initial frames
    out.u32(hasAudio ? 2 : 1);  // streams
    out.u32(video.frameBytes);  // suggested buffer size
    out.u32(w);                 // width
    out.u32(h);                 // height
    out.zeros(16);              // reserved

    const std::uint32_t videoList = out.beginList("strl");
    out.fourcc("strh");
    out.u32(56);
    out.fourcc("vids");
    out.fourcc(video.codec);  // handler
    writeStreamHeaderCommon(out);
    out.u32(1);     // scale
    out.u32(rate);  // rate
    out.u32(0);     // start
    layout.videoLengthPos = out.offset();
    out.u32(0);                              // length
    out.u32(video.frameBytes);               // suggested buffer size
    out.u32(kUnknownSize);                   // quality
    out.u32(0);                              // sample size
    out.u16(0);                              // frame left
    out.u16(0);                              // frame top
    out.u16(static_cast<std::uint16_t>(w));  // frame right
    out.u16(static_cast<std::uint16_t>(h));  // frame bottom
    out.fourcc("strf");
    out.u32(40);
    out.u32(40);                // biSize
    out.u32(w);                 // biWidth
    out.u32(h);                 // biHeight, positive
    out.u16(1);                 // biPlanes
    out.u16(video.bitCount);    // biBitCount
    out.fourcc(video.codec);    // biCompression
    out.u32(video.frameBytes);  // biSizeImage
    out.zeros(16);              // resolution, colours used, colours important
    out.endList(videoList);

    if (hasAudio) {
        const std::uint32_t audioList = out.beginList("strl");
        out.fourcc("strh");
        out.u32(56);
        out.fourcc("auds");
        out.u32(0);  // handler
        writeStreamHeaderCommon(out);
        out.u32(4);                     // scale: one sample frame of 4 bytes
        out.u32(kAudioBytesPerSecond);  // rate: rate / scale = 48 000 frames per second
        out.u32(0);                     // start
        layout.audioLengthPos = out.offset();
        out.u32(0);                         // length
        out.u32(kAviAudioSuggestedBuffer);  // suggested buffer size
        out.u32(kUnknownSize);              // quality
        out.u32(4);                         // sample size
        out.zeros(8);                       // frame rectangle
        out.fourcc("strf");
        out.u32(16);
        out.u16(1);                     // wFormatTag: PCM
        out.u16(2);                     // nChannels
        out.u32(48'000);                // nSamplesPerSec
        out.u32(kAudioBytesPerSecond);  // nAvgBytesPerSec
        out.u16(4);                     // nBlockAlign
        out.u16(16);                    // wBitsPerSample
        out.endList(audioList);
    }
    out.endList(hdrl);

    out.fourcc("LIST");
    out.u32(video.moviSize);
    layout.moviPos = out.offset();
    out.fourcc("movi");
    layout.bytes = out.take();
    return layout;
}

HeaderLayout mjpegHeader(std::int32_t width, std::int32_t height, std::int32_t fps, bool hasAudio) {
    const auto frameBytes =
        static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 3;
    return buildHeader(width, height, fps, hasAudio, {"MJPG", 24, frameBytes, 0, 0});
}

}  // namespace

std::vector<std::uint8_t> aviFileHeader(std::int32_t width, std::int32_t height, std::int32_t fps,
                                        bool hasAudio) {
    if (!validFormat(width, height, fps)) {
        fail(kMessageAviFormat);
    }
    return mjpegHeader(width, height, fps, hasAudio).bytes;
}

std::vector<std::uint8_t> streamingAviHeader(std::int32_t width, std::int32_t height,
                                             std::int32_t fps, bool hasAudio) {
    if (!validFormat(width, height, fps)) {
        fail(kMessageAviFormat);
    }
    const auto frameBytes =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(width) * height * 3 / 2);
    return buildHeader(width, height, fps, hasAudio,
                       {"NV12", 12, frameBytes, kUnknownSize, kUnknownSize})
        .bytes;
}

AviWriter::AviWriter() : AviWriter(FileStreamOpener(openFileStream)) {}

AviWriter::AviWriter(FileStreamOpener opener) : opener_(std::move(opener)) {}

AviWriter::~AviWriter() {
    close();
}

void AviWriter::open(const std::wstring& path, std::int32_t width, std::int32_t height,
                     std::int32_t fps, bool hasAudio) {
    if (file_ && headerWritten_) {
        finish();
    }
    if (file_) {
        file_->close();  // what is left of an open that failed half-way
        file_.reset();
    }
    framesOnDisk_ = 0;
    committer_.reset();
    noCommitter_ = false;
    if (!validFormat(width, height, fps)) {
        fail(kMessageAviFormat);
    }
    frameSize_ = {width, height};
    index_.clear();
    videoFrames = 0;
    audioFrames = 0;
    audioLengthPos_ = 0;
    largestAudioChunk_ = 0;
    headerWritten_ = false;
    broken_ = false;

    file_ = opener_(path);
    if (!file_) {
        fail(kMessageAviOpen);
    }
    HeaderLayout layout = mjpegHeader(width, height, fps, hasAudio);
    if (file_->write(layout.bytes.data(), layout.bytes.size()) != layout.bytes.size()) {
        fail(kMessageAviWrite);
    }
    header_ = std::move(layout.bytes);
    totalFramesPos_ = layout.totalFramesPos;
    videoLengthPos_ = layout.videoLengthPos;
    audioLengthPos_ = layout.audioLengthPos;
    moviPos_ = layout.moviPos;
    dataEnd_ = header_.size();
    checkpointEnd_ = dataEnd_;
    checkpointVideoFrames_ = 0;
    checkpointAudioFrames_ = 0;
    headerWritten_ = true;
}

std::uint64_t AviWriter::position() {
    return currentPosition();
}

std::uint64_t AviWriter::currentPosition() {
    std::uint64_t offset = 0;
    if (!file_ || !file_->getPosition(offset)) {
        fail(kMessageAviPosition);
    }
    return offset;
}

void AviWriter::writeChunk(const char* id, const void* data, std::uint32_t length) {
    if (!file_ || !headerWritten_ || broken_) {
        fail(kMessageAviWrite);
    }
    const std::uint64_t start = currentPosition();
    const std::uint64_t padded = length + (length & 1u);
    // Every offset and size of the format is 32-bit: refuse the chunk that
    // would make the finished file (with its index) unrepresentable.
    const std::uint64_t finishedSize =
        start + 8 + padded + 8 + (index_.size() + 1) * sizeof(AviIndexEntry);
    if (finishedSize - 8 > std::numeric_limits<std::uint32_t>::max()) {
        fail(kMessageAviTooLarge);
    }

    AviIndexEntry entry;
    std::memcpy(entry.id, id, 4);
    entry.flags = kAviKeyFrame;
    entry.offset = static_cast<std::uint32_t>(start - moviPos_);
    entry.length = length;
    index_.push_back(entry);

    std::uint8_t head[8];
    std::memcpy(head, id, 4);
    std::memcpy(head + 4, &length, 4);
    static constexpr std::uint8_t pad = 0;
    const bool written = file_->write(head, 8) == 8 &&
                         (length == 0 || file_->write(data, length) == length) &&
                         ((length & 1u) == 0 || file_->write(&pad, 1) == 1);
    if (!written) {
        // The torn chunk is not part of the file: finish writes the index over it.
        index_.pop_back();
        broken_ = true;
        fail(kMessageAviWrite);
    }
    dataEnd_ = start + 8 + padded;
    if (id[2] == 'w' && id[3] == 'b') {
        largestAudioChunk_ = std::max(largestAudioChunk_, length);
    }
}

void AviWriter::writeAudioUntil(MixBuffer& mix, std::int64_t target) {
    std::uint8_t pcm[kAviAudioChunkFrames * 4];
    while (mix.readPos() < target) {
        const auto count = static_cast<std::uint32_t>(
            std::min<std::int64_t>(target - mix.readPos(), kAviAudioChunkFrames));
        drain(mix, count, pcm);
        writeChunk("01wb", pcm, count * 4);
        audioFrames += count;
    }
}

void AviWriter::patch(std::uint32_t position, std::uint32_t value) {
    const std::uint64_t saved = currentPosition();
    if (!file_->setPosition(position)) {
        breakOff(kMessageAviSeek);
    }
    if (file_->write(&value, 4) != 4) {
        breakOff(kMessageAviWrite);
    }
    if (!file_->setPosition(saved)) {
        breakOff(kMessageAviSeek);
    }
}

void AviWriter::flushAndCommit() {
    if (!file_->flush() || !file_->commit()) {
        breakOff(kMessageAviCommit);
    }
}

void AviWriter::breakOff(const wchar_t* message) {
    broken_ = true;
    fail(message);
}

// After a failed write or seek the stream may stand anywhere; the file ends
// where the last whole chunk ends.
void AviWriter::standAtDataEnd() {
    if (currentPosition() != dataEnd_ && !file_->setPosition(dataEnd_)) {
        breakOff(kMessageAviSeek);
    }
}

void AviWriter::patchCounters() {
    patch(totalFramesPos_, videoFrames);
    patch(videoLengthPos_, videoFrames);
    if (audioLengthPos_ != 0) {
        patch(audioLengthPos_, audioFrames);
    }
}

void AviWriter::patchSuggestedAudioBuffer() {
    if (audioLengthPos_ != 0 && largestAudioChunk_ > kAviAudioSuggestedBuffer) {
        patch(audioLengthPos_ + 4, largestAudioChunk_);
    }
}

AviHeaderPatches AviWriter::checkpointPatches(const AviCheckpointClaim& claim) const {
    const auto end = static_cast<std::uint32_t>(claim.end);
    AviHeaderPatches patches = {{moviPos_ - 4, end - moviPos_},
                                {totalFramesPos_, claim.videoFrames},
                                {videoLengthPos_, claim.videoFrames}};
    if (audioLengthPos_ != 0) {
        patches.emplace_back(audioLengthPos_, claim.audioFrames);
        if (claim.largestAudioChunk > kAviAudioSuggestedBuffer) {
            patches.emplace_back(audioLengthPos_ + 4, claim.largestAudioChunk);
        }
    }
    patches.emplace_back(4, end - 8);
    return patches;
}

AviHeaderBytes AviWriter::checkpointHeader(const AviCheckpointClaim& claim) const {
    AviHeaderBytes header = header_;
    for (const auto& [position, value] : checkpointPatches(claim)) {
        std::memcpy(header.data() + position, &value, sizeof value);
    }
    return header;
}

void AviWriter::markCheckpointed(const AviCheckpointClaim& claim) {
    checkpointEnd_ = claim.end;
    checkpointVideoFrames_ = claim.videoFrames;
    framesOnDisk_ = claim.videoFrames;
    checkpointAudioFrames_ = claim.audioFrames;
}

void AviWriter::checkpoint() {
    if (!file_ || !headerWritten_ || videoFrames == 0) {
        return;
    }
    if (background_ && !noCommitter_) {
        checkpointInBackground();
        if (committer_) {
            return;
        }
    }
    // The chunks reach the disk before the header claims them, so a crash at
    // any moment leaves a header that describes only durable data.
    flushAndCommit();
    standAtDataEnd();
    // Everything up to here is durable: whichever header a failure below
    // leaves (the old or the new one), the file holds what it claims.
    const AviCheckpointClaim claim{dataEnd_, videoFrames, audioFrames, largestAudioChunk_};
    markCheckpointed(claim);
    for (const auto& [position, value] : checkpointPatches(claim)) {
        patch(position, value);
    }
    flushAndCommit();
}

void AviWriter::checkpointInBackground() {
    if (!committer_) {
        std::unique_ptr<FileSideChannel> channel = file_->openSideChannel();
        if (channel) {
            try {
                committer_ = std::make_unique<AviCommitter>(std::move(channel));
            } catch (const std::system_error&) {
            }
        }
        if (!committer_) {
            noCommitter_ = true;
            return;
        }
    }
    // The one under way will be followed by the next one due; until then
    // the header on disk describes less, never more, than is durable.
    if (committer_->busy()) {
        return;
    }
    collectCommit();
    // The chunks go to the system here; the committer makes them durable
    // before it writes the header that claims them.
    if (!file_->flush()) {
        breakOff(kMessageAviCommit);
    }
    standAtDataEnd();
    const AviCheckpointClaim claim{dataEnd_, videoFrames, audioFrames, largestAudioChunk_};
    committer_->start(claim, checkpointHeader(claim));
}

void AviWriter::collectCommit() {
    if (!committer_) {
        return;
    }
    const std::optional<AviCommitOutcome> outcome = committer_->takeOutcome();
    if (!outcome) {
        return;
    }
    if (outcome->durable) {
        markCheckpointed(outcome->claim);
    }
    if (!outcome->failure.empty()) {
        fail(outcome->failure);
    }
}

void AviWriter::settleCommits() {
    if (!committer_) {
        return;
    }
    committer_->wait();
    collectCommit();
    committer_.reset();
}

void AviWriter::restoreCheckpoint() {
    // Best effort: every step writes over bytes the file already has, so a
    // full disk does not stop it.
    if (!file_->truncate(checkpointEnd_)) {
        return;
    }
    dataEnd_ = checkpointEnd_;
    // What was cut is no longer part of the file: a later finish (the
    // owner's close tries again) indexes exactly the checkpoint's chunks.
    const std::uint64_t kept = checkpointEnd_ - moviPos_;
    index_.erase(std::find_if(index_.begin(), index_.end(),
                              [kept](const AviIndexEntry& entry) { return entry.offset >= kept; }),
                 index_.end());
    videoFrames = checkpointVideoFrames_;
    audioFrames = checkpointAudioFrames_;
    const bool any = checkpointVideoFrames_ > 0;
    const auto end = static_cast<std::uint32_t>(checkpointEnd_);
    try {
        patch(moviPos_ - 4, any ? end - moviPos_ : 0);
        patch(totalFramesPos_, checkpointVideoFrames_);
        patch(videoLengthPos_, checkpointVideoFrames_);
        if (audioLengthPos_ != 0) {
            patch(audioLengthPos_, checkpointAudioFrames_);
        }
        patch(totalFramesPos_ - 4, kFlagInterleaved);
        patch(4, any ? end - 8 : 0);
        flushAndCommit();
    } catch (const Failure&) {
    }
}

void AviWriter::flush() {
    if (!file_) {
        return;
    }
    settleCommits();
    flushAndCommit();
}

void AviWriter::finish() {
    if (!file_) {
        return;
    }
    if (!headerWritten_) {
        // open failed half-way: there is no AVI to complete.
        file_->close();
        file_.reset();
        fail(kMessageAviClose);
    }
    // The header is the writer's alone again, and describes what the last
    // background checkpoint made durable.
    try {
        settleCommits();
    } catch (const Failure&) {
        committer_.reset();
        throw;
    }
    try {
        standAtDataEnd();
        const auto end = static_cast<std::uint32_t>(dataEnd_);
        // The index first, made durable while the header still describes the
        // last checkpoint; only then does the header claim chunks and index.
        const auto indexSize = static_cast<std::uint32_t>(indexBytes());
        std::uint8_t head[8];
        std::memcpy(head, "idx1", 4);
        std::memcpy(head + 4, &indexSize, 4);
        if (file_->write(head, 8) != 8 ||
            (indexSize != 0 && file_->write(index_.data(), indexSize) != indexSize)) {
            fail(kMessageAviWrite);
        }
        if (!commitOnlyAtFinish_) {
            flushAndCommit();
        }
        patch(moviPos_ - 4, end - moviPos_);
        patchCounters();
        patchSuggestedAudioBuffer();
        patch(totalFramesPos_ - 4, kFlagInterleaved | kFlagHasIndex);
        patch(4, end + 8 + indexSize - 8);
        flushAndCommit();
    } catch (const Failure&) {
        // A partial index would read as bogus frames, and a half-patched
        // header would claim what the file lacks.
        restoreCheckpoint();
        throw;
    }

    framesOnDisk_ = videoFrames;
    const bool closed = file_->close();
    file_.reset();
    if (!closed) {
        fail(kMessageAviClose);
    }
}

void AviWriter::close() {
    if (file_) {
        try {
            finish();
        } catch (...) {
            // The data written so far stays as the last checkpoint described it.
            committer_.reset();
            if (file_) {
                file_->close();
                file_.reset();
            }
        }
    }
    std::vector<AviIndexEntry>().swap(index_);
}

}  // namespace zelk
