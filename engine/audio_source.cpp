#include "engine/audio_source.h"

namespace zelk {

std::wstring sourceMessage(bool loopback) {
    return std::wstring(loopback ? computerSoundMessage : microphoneMessage);
}

void startSource(AudioSource& source) {
    source.stream->start();
}

void readSource(AudioSource& source, MixBuffer& mix, std::int64_t t0, bool muted) {
    AudioPacket packet;
    while (source.stream->nextPacket(packet)) {
        const std::int64_t now = source.clock() - t0;
        const std::int64_t pos = placePacket(source.nextPos, packet.time - t0, now, packet.frames,
                                             source.format.rate, packet.timestampError);
        if (!muted && packet.data != nullptr && !packet.silent) {
            mix.mixPacket(source.format, packet.data, packet.frames, pos);
        }
        source.stream->releasePacket(packet);
        packet = AudioPacket{};
    }
}

void closeSource(std::unique_ptr<AudioSource>& source) {
    source.reset();
}

}  // namespace zelk
