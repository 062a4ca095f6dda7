#include "replay/replay_save.h"

#include <cstdint>
#include <vector>

#include "encoders/avi_writer.h"
#include "engine/mix_buffer.h"
#include "replay/replay.h"
#include "replay/replay_store.h"

namespace zelk {

namespace {

// Entries of a still picture share one record: the same file, offset, nonce
// and tag give the same plain bytes, so a record that was just opened and
// authenticated is not read and decrypted again.
bool sameRecord(const SealedRecord& a, const SealedRecord& b) {
    return a.segment == b.segment && a.offset == b.offset && a.size == b.size &&
           a.nonce == b.nonce && a.tag == b.tag;
}

void openRecord(ReplayStore& store, const SealedRecord& record, std::vector<std::uint8_t>& bytes) {
    try {
        store.open(record, bytes);
    } catch (const Failure& failure) {
        throw ReplayBufferFailure{failure};
    }
}

}  // namespace

void writeReplayAvi(ReplayStore& store, const std::wstring& path, OutputSize size, bool hasAudio,
                    const FileStreamOpener& streams, const std::function<void()>& betweenEntries) {
    AviWriter writer(streams);
    writer.open(path, size.width, size.height, kReplayFps, hasAudio);
    std::vector<std::uint8_t> picture;
    std::vector<std::uint8_t> sound;
    const SealedRecord* opened = nullptr;
    for (const ReplayEntry& entry : store.entries()) {
        if (opened == nullptr || !sameRecord(*opened, entry.video)) {
            opened = nullptr;
            openRecord(store, entry.video, picture);
            opened = &entry.video;
        }
        writer.writeChunk("00dc", picture.data(), static_cast<std::uint32_t>(picture.size()));
        writer.videoFrames += 1;
        if (entry.audio.segment) {
            openRecord(store, entry.audio, sound);
            writer.writeChunk("01wb", sound.data(), static_cast<std::uint32_t>(sound.size()));
            writer.audioFrames += static_cast<std::uint32_t>(sound.size() / mixBytesPerFrame);
        }
        if (betweenEntries) {
            betweenEntries();
        }
    }
    writer.finish();
}

}  // namespace zelk
