/*
 * Starts and closes an audio stream and drains its waiting packets into the mix, placing each by
 * its time relative to the shared start t0.
 */
#include "engine/audio_source.h"

namespace zelk {

std::wstring sourceMessage(bool loopback) {
    return std::wstring(loopback ? computerSoundMessage : microphoneMessage);
}

void startSource(AudioSource& source) {
    source.stream->start();
}

void readSource(AudioSource& source, MixBuffer& mix, std::int64_t t0, bool muted) {
    // A new t0 makes the kept positions meaningless, so both go back to -1 before any packet is
    // placed.
    if (source.timelineZero != t0) {
        source.timelineZero = t0;
        source.nextPos = -1;
        source.covered = -1;
    }
    AudioPacket packet;
    while (source.stream->nextPacket(packet)) {
        const std::int64_t now = source.clock() - t0;
        SourceTimeline timeline{source.nextPos, source.covered};
        const PacketPlacement placement =
            placeOnTimeline(timeline, packet.time - t0, now, packet.frames, source.format.rate,
                            packet.timestampError);
        source.nextPos = timeline.nextPos;
        source.covered = timeline.covered;
        // Muted, silent or empty packets are still placed and released; only their mixing is
        // skipped.
        if (!muted && packet.data != nullptr && !packet.silent) {
            mixPlaced(mix, source.format, packet.data, packet.frames, placement);
        }
        source.stream->releasePacket(packet);
        packet = AudioPacket{};
    }
}

void closeSource(std::unique_ptr<AudioSource>& source) {
    source.reset();
}

}  // namespace zelk
