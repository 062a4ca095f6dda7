#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "overlays/cue_sounds.h"

namespace zelk {
namespace {

std::int16_t sampleAt(const std::vector<std::uint8_t>& wav, std::size_t i) {
    return static_cast<std::int16_t>(wav[44 + 2 * i] | (wav[45 + 2 * i] << 8));
}

// Frequency from the zero crossings of samples [first, last).
double crossingFrequency(const std::vector<std::uint8_t>& wav, std::size_t first,
                         std::size_t last) {
    std::size_t crossings = 0;
    std::size_t firstCrossing = 0;
    std::size_t lastCrossing = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
        if ((sampleAt(wav, i - 1) < 0) != (sampleAt(wav, i) < 0)) {
            if (crossings == 0) {
                firstCrossing = i;
            }
            lastCrossing = i;
            ++crossings;
        }
    }
    // Two crossings per period between the first and the last crossing.
    return (crossings - 1) / 2.0 * kCueSampleRate / double(lastCrossing - firstCrossing);
}

// Power at one frequency over samples [first, last) (Goertzel).
double powerAt(const std::vector<std::uint8_t>& wav, std::size_t first, std::size_t last,
               double frequency) {
    const double coefficient = 2 * std::cos(2 * 3.14159265358979 * frequency / kCueSampleRate);
    double s1 = 0, s2 = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double s = sampleAt(wav, i) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

TEST(CueWav, HeaderIsAMonoPcmWaveOf7982Bytes) {
    const std::uint8_t expected[44] = {
        'R',  'I',  'F', 'F', 0x26, 0x1F, 0,   0,                       // 7974
        'W',  'A',  'V', 'E', 'f',  'm',  't', ' ', 16, 0, 0, 0, 1, 0,  // PCM
        1,    0,                                                        // mono
        0x22, 0x56, 0,   0,                                             // 22050 Hz
        0x44, 0xAC, 0,   0,                                             // 44100 bytes per second
        2,    0,    16,  0,                                             // block align, bits
        'd',  'a',  't', 'a', 0x02, 0x1F, 0,   0,                       // 7938
    };
    for (const bool start : {true, false}) {
        const std::vector<std::uint8_t>& wav = cueWav(start);
        ASSERT_EQ(wav.size(), 7982u);
        EXPECT_EQ(std::memcmp(wav.data(), expected, 44), 0);
    }
}

TEST(CueWav, TonesRiseForStartAndFallForSave) {
    struct Case {
        bool start;
        double first, second;
    };
    for (const Case c : {Case{true, 660, 990}, Case{false, 880, 550}}) {
        const std::vector<std::uint8_t>& wav = cueWav(c.start);
        // The steady middle of each tone, by zero crossings…
        EXPECT_NEAR(crossingFrequency(wav, 135, 1384), c.first, c.first * 0.005);
        EXPECT_NEAR(crossingFrequency(wav, 1984 + 135, 1984 + 1384), c.second, c.second * 0.005);
        // …and each tone holds its own frequency, not the other's.
        EXPECT_GT(powerAt(wav, 0, 1984, c.first), 100 * powerAt(wav, 0, 1984, c.second));
        EXPECT_GT(powerAt(wav, 1984, 3968, c.second), 100 * powerAt(wav, 1984, 3968, c.first));
    }
}

TEST(CueWav, EachToneFadesInAndOutWithoutAClick) {
    for (const bool start : {true, false}) {
        const std::vector<std::uint8_t>& wav = cueWav(start);
        int loudest = 0;
        for (std::size_t i = 0; i < kCueSamples; ++i) {
            const double d = static_cast<double>(i % kCueToneSamples);
            const double envelope = std::min({1.0, d / 135, (kCueToneSamples - d) / 600});
            const int magnitude = std::abs(sampleAt(wav, i));
            ASSERT_LE(magnitude, envelope * 6800) << "sample " << i;
            loudest = std::max(loudest, magnitude);
        }
        EXPECT_GE(loudest, 6790);
        // Both tones start from silence; the join is quiet on both sides.
        EXPECT_EQ(sampleAt(wav, 0), 0);
        EXPECT_EQ(sampleAt(wav, 1984), 0);
        EXPECT_LE(std::abs(sampleAt(wav, 1983)), 12);
        EXPECT_LE(std::abs(sampleAt(wav, 1985)), 6800 / 135 + 1);
        EXPECT_LE(std::abs(sampleAt(wav, 3967)), 12);
        // The fade-in really rises: louder at its end than at its start.
        int early = 0, late = 0;
        for (std::size_t i = 0; i < 30; ++i) {
            early = std::max(early, std::abs(sampleAt(wav, i)));
            late = std::max(late, std::abs(sampleAt(wav, 120 + i)));
        }
        EXPECT_LT(early * 3, late);
    }
}

TEST(CueWav, BuiltOnceAndKept) {
    EXPECT_EQ(&cueWav(true), &cueWav(true));
    EXPECT_EQ(cueWav(true), buildCueWav(kStartCueTones));
    EXPECT_NE(cueWav(true), cueWav(false));
}

}  // namespace
}  // namespace zelk
