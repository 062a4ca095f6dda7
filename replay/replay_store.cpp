#include "replay/replay_store.h"

#include <cstring>
#include <limits>

#include "base/failure.h"

namespace zelk {

Nonce nonceFor(std::uint64_t number) {
    Nonce nonce{};
    for (std::size_t i = 0; i < 8; ++i) {
        nonce[i] = static_cast<std::uint8_t>(number >> (8 * i));
    }
    return nonce;
}

ReplayStore::ReplayStore(SegmentFiles& files) : files_(files) {}

ReplayStore::~ReplayStore() {
    // The key first, then the files: dropping the last references closes
    // each segment and the system deletes it.
    sealer_.reset();
    lastVideoRecord_ = SealedRecord{};
    currentSegment_.reset();
    entries_.clear();
}

void ReplayStore::init() {
    init(makeSealer());
}

void ReplayStore::init(std::unique_ptr<Sealer> sealer) {
    if (!sealer) {
        fail(kMessageEncryptionUnavailable);
    }
    sealer_ = std::move(sealer);
}

void ReplayStore::startSegmentIfDue() {
    if (entriesLeft_ > 0) {
        --entriesLeft_;
        return;
    }
    // entriesLeft_ stays 0 until a file exists, so a failed creation is tried
    // again by the next push. The previous segment lives on in its records.
    auto segment = std::make_shared<Segment>();
    segment->handle = files_.create();
    currentSegment_ = std::move(segment);
    lastVideo_.clear();
    lastVideoRecord_ = SealedRecord{};
    hasLastVideo_ = false;
    entriesLeft_ = kSegmentPushes - 1;
}

SealedRecord ReplayStore::seal(const std::uint8_t* data, std::size_t size) {
    if (!sealer_) {
        fail(kMessageEncryptionUnavailable);
    }
    Segment& segment = *currentSegment_;
    // Offsets and sizes are 32-bit: a payload that would not fit behind the
    // ones already in the file cannot be stored.
    if (size > std::numeric_limits<std::uint32_t>::max() - segment.written) {
        fail(kMessageSegmentIoFailed);
    }
    SealedRecord record;
    record.segment = currentSegment_;
    record.offset = segment.written;
    record.size = static_cast<std::uint32_t>(size);
    // The counter moves on before sealing, so that even a failed attempt never
    // leaves its nonce for reuse under this key.
    record.nonce = nonceFor(++nonceCounter_);
    sealBuffer_.resize(size);
    if (!sealer_->seal(record.nonce, data, size, sealBuffer_.data(), record.tag)) {
        fail(kMessageSealFailed);
    }
    if (!segment.handle->writeAt(record.offset, sealBuffer_.data(), size)) {
        fail(kMessageSegmentIoFailed);
    }
    segment.written += record.size;
    return record;
}

void ReplayStore::push(const std::uint8_t* video, std::size_t videoLength,
                       const std::uint8_t* audio, std::size_t audioLength) {
    startSegmentIfDue();

    ReplayEntry entry;
    if (videoLength > 0) {
        const bool samePicture = !entries_.empty() && hasLastVideo_ &&
                                 lastVideo_.size() == videoLength &&
                                 std::memcmp(lastVideo_.data(), video, videoLength) == 0;
        if (samePicture) {
            // The same segment, offset, size, nonce and tag: nothing is written.
            entry.video = lastVideoRecord_;
        } else {
            // Copied first and sealed from the copy: the cipher then reads
            // bytes the copy has just brought into the cache.
            hasLastVideo_ = false;
            lastVideo_.assign(video, video + videoLength);
            entry.video = seal(lastVideo_.data(), videoLength);
            lastVideoRecord_ = entry.video;
            hasLastVideo_ = true;
        }
    }
    if (audioLength > 0) {
        entry.audio = seal(audio, audioLength);
    }

    if (entries_.size() == kMaxEntries) {
        entries_.pop_front();
    }
    entries_.push_back(std::move(entry));
}

void ReplayStore::clear() {
    entries_.clear();
    currentSegment_.reset();
    lastVideo_.clear();
    lastVideoRecord_ = SealedRecord{};
    hasLastVideo_ = false;
    entriesLeft_ = 0;
}

void ReplayStore::open(const SealedRecord& record, std::vector<std::uint8_t>& buffer) {
    buffer.resize(record.size);
    if (!record.segment) {
        buffer.clear();
        return;
    }
    if (!sealer_) {
        buffer.clear();
        fail(kMessageEncryptionUnavailable);
    }
    if (!record.segment->handle->readAt(record.offset, buffer.data(), record.size)) {
        buffer.clear();
        fail(kMessageSegmentIoFailed);
    }
    if (!sealer_->open(record.nonce, buffer.data(), record.size, record.tag)) {
        // Nothing of a payload that failed its check is handed on.
        buffer.clear();
        fail(kMessageSealFailed);
    }
}

}  // namespace zelk
