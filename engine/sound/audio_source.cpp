/*
 * Moves captured sound from a device stream into the mix buffer and carries on when the device is
 * lost. A read takes the waiting packets, places them by capture time and mixes them, while
 * nextPos and covered carry the placement over to the next read.
 */
#include "engine/sound/audio_source.h"

#include "base/diagnostics_log.h"
#include "base/failure.h"

namespace zelk {

std::wstring sourceMessage(bool loopback) {
    return std::wstring(loopback ? computerSoundMessage : microphoneMessage);
}

void startSource(AudioSource& source) {
    source.stream->start();
    source.stream->awaitFirstSound();
}

namespace {

// The default device of the source's kind, opened again after its device
// went away; false while there is none yet.
bool reopenSource(AudioSource& source) {
    if (!source.reopen) {
        fail(source.message);
    }
    const std::int64_t now = source.clock();
    if (now < source.nextReopen) {
        return false;
    }
    // Set before the attempt, so that a failed one also waits out the interval: after a try at 5 s
    // the next comes no earlier than 6 s.
    source.nextReopen = now + kReopenInterval;
    if (!source.reportedLost) {
        source.reportedLost = true;
        logEvent("sound.lost", {logText("message", source.message)});
    }
    try {
        std::unique_ptr<AudioSource> fresh = source.reopen();
        // Started before it replaces the old stream: if opening or starting raises a Failure, the
        // source keeps its lost stream and a later read tries again.
        fresh->stream->start();
        source.stream = std::move(fresh->stream);
        source.format = fresh->format;
    } catch (const Failure&) {
        return false;
    }
    source.reportedLost = false;
    logEvent("sound.reconnected", {logNumber("rate", source.format.rate),
                                   logNumber("channels", source.format.channels)});
    // The new device's packets are placed by their own time stamps; what the
    // old one covered stays covered.
    source.nextPos = -1;
    return true;
}

}  // namespace

void readSource(AudioSource& source, MixBuffer& mix, std::int64_t t0, bool muted) {
    if (source.timelineZero != t0) {
        source.timelineZero = t0;
        source.nextPos = -1;
        source.covered = -1;
    }
    if (source.stream->lost() && !reopenSource(source)) {
        return;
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
        // A packet skipped here has already advanced the timeline, so later sound keeps its
        // position.
        if (!muted && packet.data != nullptr && !packet.silent) {
            mixPlaced(mix, source.format, packet.data, packet.frames, placement);
        }
        // Released only after mixing, since data may point into the stream's own buffer.
        source.stream->releasePacket(packet);
        // A stream may leave flags untouched, as the PulseAudio one does, so the last packet's
        // values must not carry over.
        packet = AudioPacket{};
    }
    if (source.stream->lost()) {
        reopenSource(source);  // the first try at once
    }
}

void closeSource(std::unique_ptr<AudioSource>& source) {
    source.reset();
}

}  // namespace zelk
