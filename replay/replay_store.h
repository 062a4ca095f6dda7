#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "replay/sealer.h"
#include "replay/segment_file.h"

namespace zelk {

struct ReplayStoreSegment;

// One sealed payload: where its ciphertext lies and what opens it. The nonce
// and the tag exist only here, never in the file. A record without a segment
// and with size 0 stands for an absent payload.
struct SealedRecord {
    std::shared_ptr<ReplayStoreSegment> segment;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    Nonce nonce{};
    Tag tag{};
};

// One tenth of a second: a JPEG picture and 4 800 stereo 16-bit frames of
// sound (19 200 bytes), or no sound record when the replay has no sound.
struct ReplayEntry {
    SealedRecord video;
    SealedRecord audio;
};

// A temporary file receiving payloads (ReplayStore::Segment). It is shared by
// the store and by every record pointing into it; when the last of them lets
// go, the file is closed and the system deletes it.
struct ReplayStoreSegment {
    std::unique_ptr<SegmentFile> handle;
    std::uint32_t written = 0;  // bytes so far, the offset of the next payload
};

// The last minute of the replay buffer: payloads encrypted with AES-256-GCM
// under a key that only this object holds, in delete-on-close segment files
// of 10 pushes each; in memory only a small record per payload. Used by one
// thread only.
class ReplayStore {
public:
    using Segment = ReplayStoreSegment;

    static constexpr std::size_t kMaxEntries = 600;     // 60 s at 10 entries a second
    static constexpr std::int32_t kSegmentPushes = 10;  // one second per segment file

    explicit ReplayStore(SegmentFiles& files = platformSegmentFiles());
    ReplayStore(const ReplayStore&) = delete;
    ReplayStore& operator=(const ReplayStore&) = delete;
    ~ReplayStore();

    // Makes the key: from the system's random generator, or the given sealer.
    void init();
    void init(std::unique_ptr<Sealer> sealer);

    // Adds one entry; a length of 0 gives the entry no record of that kind
    // (audioLength 0: a replay without sound). On a failure the entry is not
    // added and the message is raised.
    void push(const std::uint8_t* video, std::size_t videoLength, const std::uint8_t* audio,
              std::size_t audioLength);

    std::size_t size() const { return entries_.size(); }
    const std::deque<ReplayEntry>& entries() const { return entries_; }

    // Drops every entry and the current segment; the next push starts a new
    // segment. The key and the nonce counter stay, so no nonce repeats.
    void clear();

    // Reads and authenticates one record into buffer (resized to its size).
    // An absent record gives an empty buffer. On a failure the buffer is
    // emptied and the message raised.
    void open(const SealedRecord& record, std::vector<std::uint8_t>& buffer);

    std::uint64_t nonceCounter() const { return nonceCounter_; }
    const std::shared_ptr<Segment>& currentSegment() const { return currentSegment_; }

private:
    SealedRecord seal(const std::uint8_t* data, std::size_t size);
    void startSegmentIfDue();

    SegmentFiles& files_;
    std::deque<ReplayEntry> entries_;
    std::uint64_t nonceCounter_ = 0;
    std::vector<std::uint8_t> sealBuffer_;
    // The last picture sealed into the current segment and its record, so that
    // the same picture again reuses the record instead of a second copy.
    std::vector<std::uint8_t> lastVideo_;
    SealedRecord lastVideoRecord_;
    bool hasLastVideo_ = false;
    std::shared_ptr<Segment> currentSegment_;
    std::int32_t entriesLeft_ = 0;
    // Last, so that the key goes first when the store is destroyed.
    std::unique_ptr<Sealer> sealer_;
};

// The nonce of payload number n: n as 8 bytes little-endian, then 4 zero bytes.
Nonce nonceFor(std::uint64_t number);

constexpr const wchar_t* kMessageSealFailed = L"Не удалось защитить или проверить данные повтора.";
constexpr const wchar_t* kMessageSegmentIoFailed =
    L"Ошибка буфера повтора. Проверьте свободное место на диске.";

}  // namespace zelk
