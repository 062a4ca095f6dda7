/*
 * Synthesizes the two cues as WAV images in memory: a 44-byte header, then 3969 samples of 16
 * bits. The put helpers append each field to one growing buffer, so the order of the calls is the
 * file layout. The finished images are cached, and callers get references to them.
 */
#include "overlays/cue_sounds.h"

#include <algorithm>
#include <cmath>

namespace zelk {

namespace {

// Low byte first, as RIFF requires whatever the host's byte order.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void putTag(std::vector<std::uint8_t>& out, const char tag[4]) {
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

std::vector<std::uint8_t> buildCueWav(CueTones tones) {
    constexpr std::uint32_t kDataBytes = kCueSamples * 2;
    std::vector<std::uint8_t> out;
    out.reserve(kCueWavBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 7982 - 8 = 7974.
    put32(out, static_cast<std::uint32_t>(kCueWavBytes - 8));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);                  // chunk size
    put16(out, 1);                   // wFormatTag: PCM
    put16(out, 1);                   // nChannels
    put32(out, kCueSampleRate);      // nSamplesPerSec
    put32(out, kCueSampleRate * 2);  // nAvgBytesPerSec
    put16(out, 2);                   // nBlockAlign
    put16(out, 16);                  // wBitsPerSample
    putTag(out, "data");
    put32(out, kDataBytes);
    for (std::uint32_t i = 0; i < kCueSamples; ++i) {
        const double frequency = i < kCueToneSamples ? tones.first : tones.second;
        // The position restarts at sample 1984, so the second tone begins at phase zero. The last
        // sample, 3968, has d = 0 and is silent.
        const double d = i % kCueToneSamples;
        const double envelope = std::min({1.0, d / 135, (kCueToneSamples - d) / 600});
        const double value =
            envelope * 6800 * std::sin(frequency * d * 6.283185307 / kCueSampleRate);
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
    }
    return out;
}

const std::vector<std::uint8_t>& cueWav(bool startCue) {
    static const std::vector<std::uint8_t> start = buildCueWav(kStartCueTones);
    static const std::vector<std::uint8_t> save = buildCueWav(kSaveCueTones);
    return startCue ? start : save;
}

}  // namespace zelk
