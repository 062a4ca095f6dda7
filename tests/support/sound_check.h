#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk::test {

// What the tests' tone looks like once a file's sound is read back: ffmpeg's
// sine source plays at 1/8 of full scale, and its mono to stereo step takes
// 3 dB off (4 096 / √2). AAC overshoots a pure tone by up to 13 %.
struct SoundCheckLimits {
    std::int32_t toneAmplitude = 2'896;
    double margin = 0.2;                // a sample above amplitude × (1 + margin) was summed twice
    std::int64_t settleFrames = 4'800;  // the first 100 ms may hold anything
    std::int64_t minHoleFrames = 48;    // 1 ms of exact zeros is a hole
    // Zeros the end may hold: none for PCM, the padding of its last frame for
    // AAC (1 024 frames).
    std::int64_t endPadding = 0;
};

// Holes, doubles and the late start in the sound of a recording of a steady
// tone (48 kHz stereo, 16-bit). Positions are 48 kHz frames from the start.
struct SoundCheck {
    std::int64_t frames = 0;
    std::int64_t leadingSilence = 0;   // frames before the tone is first heard (all: never)
    std::int64_t trailingSilence = 0;  // exact zeros at the very end
    std::int64_t holes = 0;            // runs of zeros after the start, the end's excluded
    std::int64_t holeFrames = 0;
    std::int64_t longestHole = 0;
    std::int64_t firstHole = -1;
    std::int64_t doubles = 0;  // runs of samples above the tone's amplitude + margin
    std::int64_t doubledFrames = 0;
    std::int64_t firstDouble = -1;
    std::int32_t peak = 0;

    // Exact digital silence (leading, holes, trailing) as a share of the sound.
    double silencePercent() const;
    // One line with every figure, for failure messages and reports.
    std::string describe() const;
};

// samples: interleaved stereo.
SoundCheck checkSound(const std::vector<std::int16_t>& samples,
                      const SoundCheckLimits& limits = {});
// pcm: 16-bit little-endian stereo bytes, as the AVI chunks hold them.
SoundCheck checkSoundBytes(const std::string& pcm, const SoundCheckLimits& limits = {});

// The rules a recording of a tone that was already playing must keep: the
// tone within 100 ms of the start, no hole and nothing summed twice after it.
// Empty when they hold, else what broke them.
std::string soundFaults(const SoundCheck& check, const SoundCheckLimits& limits = {});

}  // namespace zelk::test
