#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

// The two tones of a cue, one after the other.
struct CueTones {
    double first;
    double second;
};

inline constexpr CueTones kStartCueTones{660, 990};  // rising
inline constexpr CueTones kSaveCueTones{880, 550};   // falling

inline constexpr std::uint32_t kCueSampleRate = 22050;
inline constexpr std::uint32_t kCueSamples = 3969;
inline constexpr std::uint32_t kCueToneSamples = 1984;
inline constexpr std::size_t kCueWavBytes = 44 + kCueSamples * 2;

// A complete WAV file image (PCM, mono, 16 bits, 22 050 Hz) of a cue: two
// tones, each faded in over 135 samples and out over its last 600, so the
// tones start from silence and join without a click.
std::vector<std::uint8_t> buildCueWav(CueTones tones);

// The cue for the start of a recording (true) or for a saved file (false),
// built on first use and kept.
const std::vector<std::uint8_t>& cueWav(bool startCue);

}  // namespace zelk
